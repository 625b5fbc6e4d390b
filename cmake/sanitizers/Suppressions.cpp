// Points the sanitizers of sanitizer builds at the suppression files beside
// this file: lsan.supp (memory the desktop's system libraries keep for the
// life of the process or lose on their own, those libraries only) and
// ubsan.supp (their objects seen by our type checks) and tsan.supp (races
// inside those libraries, which are not built with ThreadSanitizer, in the
// ThreadSanitizer build). Compiled into each
// program that loads those libraries; options given in the environment
// still win.
#if defined(GH_LSAN_SUPPRESSIONS) && defined(__SANITIZE_ADDRESS__)
// The toolkit parses its theme's style sheet (a hundred kilobytes) with
// strspn at every token, and with strict string checks each intercepted
// call measures the whole rest of the sheet: a quarter of every client
// start went there. Our own code calls neither strspn nor strcspn, so only
// those two interceptors are left out.
extern "C" const char *__asan_default_options()
{
    return "intercept_strspn=0";
}
#endif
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
#if defined(GH_TSAN_SUPPRESSIONS) && defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_options()
{
    return "suppressions=" GH_TSAN_SUPPRESSIONS;
}
#endif
