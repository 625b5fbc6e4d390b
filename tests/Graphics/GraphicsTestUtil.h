// Small helpers of the graphics suite: pictures of surfaces as text rows.
#pragma once

#include <string>
#include <vector>

#include "vcl/Graphics.h"
#include "win/WinGdi.h"

namespace gt {

// One character per pixel: '.' for Background, '#' for Pen, 'o' for Brush,
// '?' for anything else.
inline std::vector<std::string> Picture(const win::TSurface &S, win::COLORREF Background, win::COLORREF Pen,
                                        win::COLORREF Brush = 0xFFFFFFFF)
{
    std::vector<std::string> rows;
    for (int y = 0; y < S.Height(); ++y) {
        std::string r;
        for (int x = 0; x < S.Width(); ++x) {
            win::COLORREF c = win::PixelToColor(S.Row(y)[x]);
            r += c == Background ? '.' : c == Pen ? '#' : c == Brush ? 'o' : '?';
        }
        rows.push_back(r);
    }
    return rows;
}

// A white bitmap of the given size with a black pen and a red brush.
inline void Prepare(vcl::TBitmap &B, int W, int H)
{
    B.SetSize(W, H);
    B.Canvas()->Brush()->SetColor(vcl::clWhite);
    B.Canvas()->FillRect(vcl::Rect(0, 0, W, H));
    B.Canvas()->Pen()->SetColor(vcl::clBlack);
    B.Canvas()->Brush()->SetColor(vcl::clRed);
}

constexpr win::COLORREF White = 0xFFFFFF;
constexpr win::COLORREF Black = 0x000000;
constexpr win::COLORREF Red = 0x0000FF;

inline std::vector<std::string> Pic(vcl::TBitmap &B)
{
    return Picture(B.Surface(), White, Black, Red);
}

} // namespace gt
