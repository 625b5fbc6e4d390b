// The process's share of fontconfig. The font layer initialises it on first
// use and, for a clean exit under leak checkers, finalises it at exit.
#pragma once

namespace win {

// Another library of the process (the browser engine's toolkit) uses
// fontconfig too and keeps its caches for the life of the process: the font
// layer then leaves fontconfig initialised at exit, since finalising it
// under that library's caches aborts. Once set, it stays set.
void ShareFontconfig();

} // namespace win
