/* A hook library for the hook loader's tests: the probe game looks for this
   symbol to tell whether it was preloaded. */
__attribute__((visibility("default"))) int gh_battle_probe_hook = 1;
