// A region from a list of rectangles.
#pragma once

#include "win/WinGdi.h"

namespace win {

// The union of Count rectangles (empty ones add nothing); null for a
// negative count or a null list with a positive count. The caller owns the
// region.
HRGN ExtCreateRegion(const RECT *Rects, int Count);

} // namespace win
