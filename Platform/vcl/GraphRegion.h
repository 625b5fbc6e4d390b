// A window region from a picture: every pixel that is not (close to) the
// key colour belongs to it, so a window shaped by it shows the picture's
// figure without its background.
#pragma once

#include "vcl/Graphics.h"
#include "win/WinGdi.h"

namespace vcl {

// The region of Graphic's pixels that differ from Key by more than
// Tolerance: a pixel is background when (|dR| + |dG| + |dB|) div 3 <=
// Tolerance. Null for a graphic without width or height (or none); an empty
// region when every pixel is background. The caller owns the region. The
// graphic is read as 24-bit pixels (a bitmap through a copy of its own, so
// the caller's keeps its format; any other graphic drawn on black).
win::HRGN CreateRegionFromGraphic(TGraphic *Graphic, TColor Key, int Tolerance);

} // namespace vcl
