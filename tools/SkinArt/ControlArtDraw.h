// Small pixel-drawing helpers for the images of the buttons, tool buttons,
// tool bars, page controls and progress bars: straight-alpha B G R A
// surfaces, palette colours, boxes with cut corners and simple glyphs.
#pragma once

#include <cstdlib>
#include <string_view>

#include "SkinPalette.h"
#include "win/WinGdi.h"

namespace art {

inline uint32_t Pal(std::string_view Name)
{
    uint32_t C = 0;
    PaletteColor(Name, C);
    return C;
}

inline void Px(win::TSurface &S, int X, int Y, uint32_t Color, uint8_t Alpha = 255)
{
    if (X >= 0 && Y >= 0 && X < S.Width() && Y < S.Height())
        S.Row(Y)[X] = win::ColorToPixel(win::COLORREF(Color), Alpha);
}

// Right and bottom excluded.
inline void Fill(win::TSurface &S, int X0, int Y0, int X1, int Y1, uint32_t Color, uint8_t Alpha = 255)
{
    for (int y = Y0; y < Y1; ++y)
        for (int x = X0; x < X1; ++x)
            Px(S, x, y, Color, Alpha);
}

inline void Frame(win::TSurface &S, int X0, int Y0, int X1, int Y1, uint32_t Color)
{
    Fill(S, X0, Y0, X1, Y0 + 1, Color);
    Fill(S, X0, Y1 - 1, X1, Y1, Color);
    Fill(S, X0, Y0, X0 + 1, Y1, Color);
    Fill(S, X1 - 1, Y0, X1, Y1, Color);
}

// A filled box with a one-pixel border and its four corner pixels left
// transparent, so it reads as slightly rounded over any background.
inline void Box(win::TSurface &S, int X, int Y, int W, int H, uint32_t Face, uint32_t Border)
{
    Fill(S, X, Y, X + W, Y + H, Face);
    Frame(S, X, Y, X + W, Y + H, Border);
    for (int cx : {X, X + W - 1})
        for (int cy : {Y, Y + H - 1})
            Px(S, cx, cy, Border, 0);
}

inline void Line(win::TSurface &S, int X0, int Y0, int X1, int Y1, uint32_t Color)
{
    const int dx = std::abs(X1 - X0), sx = X0 < X1 ? 1 : -1, dy = -std::abs(Y1 - Y0), sy = Y0 < Y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Px(S, X0, Y0, Color);
        if (X0 == X1 && Y0 == Y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            X0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            Y0 += sy;
        }
    }
}

inline void Disc(win::TSurface &S, int Cx, int Cy, int R, uint32_t Color)
{
    for (int y = -R; y <= R; ++y)
        for (int x = -R; x <= R; ++x)
            if (x * x + y * y <= R * R + R / 2)
                Px(S, Cx + x, Cy + y, Color);
}

inline void Ring(win::TSurface &S, int Cx, int Cy, int R, uint32_t Color)
{
    for (int y = -R; y <= R; ++y)
        for (int x = -R; x <= R; ++x) {
            const int d = x * x + y * y;
            if (d <= R * R + R / 2 && d >= (R - 1) * (R - 1) + (R - 1) / 2)
                Px(S, Cx + x, Cy + y, Color);
        }
}

// A solid triangle pointing in Dir ('l', 'r', 'u', 'd') with its centre at
// (Cx, Cy) and half-size N.
inline void Arrow(win::TSurface &S, int Cx, int Cy, int N, char Dir, uint32_t Color)
{
    for (int i = 0; i <= N; ++i)
        for (int j = -i; j <= i; ++j) {
            const int a = i - N / 2;
            switch (Dir) {
            case 'l':
                Px(S, Cx + a, Cy + j, Color);
                break;
            case 'r':
                Px(S, Cx - a, Cy + j, Color);
                break;
            case 'u':
                Px(S, Cx + j, Cy + a, Color);
                break;
            default:
                Px(S, Cx + j, Cy - a, Color);
                break;
            }
        }
}

} // namespace art
