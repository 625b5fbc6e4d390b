// What the WinGdi units (WinGdi.cpp, WinGdiRegion.cpp) and the text unit
// (WinFont.cpp) share and nobody else uses: the lock of the GDI tables, the
// row shapes and the block and row writers of the rasteriser.
#pragma once

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "win/WinGdi.h"

namespace win {

// Guards the system colours and every GDI object table.
extern std::mutex GdiLock;

// Half-open spans [first, second) of one row.
using SpanList = std::vector<std::pair<int, int>>;

// Row y's span [a, b) of the ellipse inscribed in [0, w) x [0, h) ({0, 0}
// when the row is empty).
std::pair<int, int> EllipseRow(int w, int h, int y);
// Row y's span of a rounded rectangle [0, w) x [0, h) with corner ellipse cw x ch.
std::pair<int, int> RoundRectRow(int w, int h, int cw, int ch, int y);
// Alternate-fill spans of a polygon, row by row, in the polygon's
// coordinates; Top is the first row's y. Only rows in [YLo, YHi) are computed.
void PolygonRows(const POINT *P, int N, int &Top, std::vector<SpanList> &Rows, int YLo = INT32_MIN,
                 int YHi = INT32_MAX);

// Fills the device rectangle [X1, X2) x [Y0, Y1) through Rop2 (alpha 0),
// clipped: the same pixels as SpanDevice on each row, the clip region walked
// band by band.
void BlockDevice(TDeviceContext &Dc, int Y0, int Y1, int X1, int X2, COLORREF Color, int Rop2);
// BlendDevice on the N pixels of row Y from X, with Coverage[i] for pixel
// X + i; the row is clipped once, not pixel by pixel.
void BlendRowDevice(TDeviceContext &Dc, int Y, int X, const uint8_t *Coverage, int N, COLORREF Color);

} // namespace win
