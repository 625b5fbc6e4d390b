// Points the sanitizers of sanitizer builds at the suppression files beside
// this file: lsan.supp (memory the desktop's system libraries keep for the
// life of the process or lose on their own, those libraries only) and
// ubsan.supp (their objects seen by our type checks). Compiled into each
// program that loads those libraries; options given in the environment
// still win.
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
