// What the demo installation's drawn pictures share: a picture painted over
// a key colour that becomes transparent, and the pen and brush settings
// their painting repeats.
#pragma once

#include <functional>
#include <string>

#include "vcl/Graphics.h"

namespace demo {

// Painted over this colour, which becomes fully transparent.
constexpr vcl::TColor KeyColor = 0xFF00FF;

// A picture of W x H drawn by Paint onto the key colour (or onto Opaque's
// colour, which stays), as PNG bytes with alpha.
std::string Picture(int W, int H, const std::function<void(vcl::TCanvas *)> &Paint, bool Opaque = false);

void Pen(vcl::TCanvas *C, vcl::TColor Color, int Width = 1);
// A solid brush of Color.
void Fill(vcl::TCanvas *C, vcl::TColor Color);

} // namespace demo
