// Small shapes the class library draws for controls and menus: the filled
// arrow of drop-down buttons and sub-menu items, and the check mark of
// checked menu items. Both draw in the canvas's pen colour and leave the
// canvas's pen and brush as they found them.
#pragma once

#include "vcl/Graphics.h"

namespace vcl {

enum TScrollDirection { sdLeft, sdRight, sdUp, sdDown };

// A filled triangle in the pen colour, Size pixels from its base to its
// tip (every pixel of the triangle with these corners, so the shape is
// symmetric at any size; size 0 is one pixel); Location is the corner of
// its bounding box nearest the origin:
//   sdDown  (X, Y), (X + Size, Y + Size), (X + 2 Size, Y)
//   sdUp    (X, Y + Size), (X + Size, Y), (X + 2 Size, Y + Size)
//   sdRight (X, Y), (X + Size, Y + Size), (X, Y + 2 Size)
//   sdLeft  (X + Size, Y), (X, Y + Size), (X + Size, Y + 2 Size)
void DrawArrow(TCanvas *Canvas, TScrollDirection Direction, TPoint Location, int Size);

// A tick in the pen colour, Size pixels thick: a short stroke from Location
// down to (X + Size, Y + Size), then a long one up to (X + 3 Size, Y - Size)
// (each drawn Size times, one pixel lower each time). With Shadow the same
// tick is drawn first one pixel right and down in clBtnHighlight, so a dark
// tick stands out on a dark face.
void DrawCheck(TCanvas *Canvas, TPoint Location, int Size, bool Shadow = true);

} // namespace vcl
