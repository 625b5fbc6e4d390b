// Points the leak checker of sanitizer builds at this suite's suppression
// file (lsan.supp beside this file), which names only the WebKitGTK stack's
// libraries.
#ifdef GH_LSAN_SUPPRESSIONS
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" GH_LSAN_SUPPRESSIONS;
}
#endif
