// Points the sanitizers of sanitizer builds at the engine's suppression
// files beside this file: lsan.supp (the memory the WebKitGTK stack keeps
// for the life of the process, its libraries only) and ubsan.supp (its
// objects seen by our type checks). Compiled into each program that runs
// the engine; options given in the environment still win.
#ifdef GH_LSAN_SUPPRESSIONS
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" GH_LSAN_SUPPRESSIONS;
}
#endif
#ifdef GH_UBSAN_SUPPRESSIONS
extern "C" const char *__ubsan_default_options()
{
    return "suppressions=" GH_UBSAN_SUPPRESSIONS;
}
#endif
