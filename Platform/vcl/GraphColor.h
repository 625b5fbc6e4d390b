// Colours as hue, luminance and saturation, each on the scale 0..240, and
// back. The conversion rounds to the nearest step both ways; a grey has no
// hue and reports 160.
#pragma once

#include "vcl/Graphics.h"

namespace vcl {

constexpr int HLSMax = 240;

// System colours (negative values) convert as black.
void ColorRGBToHLS(TColor Color, win::WORD &Hue, win::WORD &Luminance, win::WORD &Saturation);
// Arguments above 240 count as 240 (a hue of 240 is the same as 0).
TColor ColorHLSToRGB(win::WORD Hue, win::WORD Luminance, win::WORD Saturation);

} // namespace vcl
