// Points the leak checker of sanitizer builds at lsan.supp beside this file:
// the memory the SVG renderer's libraries keep for the life of the process.
// Compiled into each program that renders the art sources; options given in
// the environment still win.
#ifdef GH_SKINART_LSAN_SUPPRESSIONS
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" GH_SKINART_LSAN_SUPPRESSIONS;
}
#endif
