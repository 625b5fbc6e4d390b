// What the WinGdi units (WinGdi.cpp, WinGdiRegion.cpp) share and nobody else
// uses: the lock of the GDI tables and the row shapes.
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

} // namespace win
