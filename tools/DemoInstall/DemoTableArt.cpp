/*
 * Draws the table view's pictures (tables, chairs, ready signs, lock, room background and logo)
 * and returns them as pairs of relative path and image bytes. BuildTableImages picks sizes and
 * colours and calls one drawing function per picture, each of which paints through a lambda given
 * to Picture. Table and Chair work out their shapes from the size passed in, which lets them serve
 * both the plain set and the larger one under BR/. Shapes are painted from back to front, so
 * reordering the calls changes what stays visible.
 */
#include "DemoTableArt.h"

#include <functional>

#include "DemoArtKit.h"
#include "vcl/Graphics.h"

namespace demo {

namespace {

using vcl::TCanvas;
using win::RGB;

// A round card table seen from above: a wooden rim round the felt, with a
// faint ring on the felt; a game in play has three cards dealt on it.
std::string Table(int W, int H, vcl::TColor Felt, vcl::TColor FeltEdge, bool Cards)
{
    return Picture(W, H, [=](TCanvas *c) {
        Pen(c, RGB(70, 40, 20));
        Fill(c, RGB(128, 78, 40));
        c->RoundRect(0, 0, W, H, H / 2, H / 2);
        Pen(c, FeltEdge);
        Fill(c, Felt);
        c->RoundRect(8, 8, W - 8, H - 8, H / 2 - 12, H / 2 - 12);
        c->Brush()->SetStyle(vcl::bsClear);
        // Both extents come to H / 2, which makes the ring a circle: for 128 x 96 it spans x 40 to
        // 88 and y 24 to 72.
        c->Ellipse(W / 2 - H / 4, H / 4, W / 2 + H / 4, H - H / 4);
        if (!Cards)
            return;
        for (int i = 0; i < 3; ++i) {
            // Three 16-pixel cards at steps of 14 span 44 pixels, hence the start 22 left of the
            // middle: on a 128-wide table they run from x = 42 to 86. Each card overlaps the one
            // before by two pixels, and the middle one sits three pixels higher.
            const int x = W / 2 - 22 + i * 14, y = H / 2 - 13 + (i == 1 ? -3 : 0);
            Pen(c, RGB(90, 90, 90));
            Fill(c, RGB(250, 250, 245));
            c->RoundRect(x, y, x + 16, y + 24, 4, 4);
            Pen(c, i == 1 ? RGB(20, 20, 20) : RGB(200, 30, 30));
            Fill(c, i == 1 ? RGB(20, 20, 20) : RGB(200, 30, 30));
            c->Ellipse(x + 5, y + 9, x + 11, y + 15);
        }
    });
}

// A chair from above: seat and backrest (the back faces the table's edge).
std::string Chair(int S)
{
    return Picture(S, S, [=](TCanvas *c) {
        Pen(c, RGB(80, 48, 24));
        Fill(c, RGB(96, 58, 30));
        c->RoundRect(3, 1, S - 3, S / 4 + 2, 4, 4);
        Fill(c, RGB(160, 104, 58));
        // The seat is painted second and covers the backrest's lower edge: for S = 28 the backrest
        // ends at y = 9 and the seat begins at 7. It keeps the backrest's pen for its rim.
        c->RoundRect(2, S / 4, S - 2, S - 1, 8, 8);
        Pen(c, RGB(190, 136, 86));
        c->MoveTo(6, S / 4 + 4);
        c->LineTo(S - 6, S / 4 + 4);
    });
}

// Draws a tick in a square of side S whose top left corner is (X, Y). With (4, 4) and S = 8 the
// stroke runs (4, 8), (6, 10), (12, 5). The pen is left one pixel wide but still in the tick's
// colour.
void CheckMark(TCanvas *C, int X, int Y, int S, vcl::TColor Color)
{
    Pen(C, Color, 2);
    C->MoveTo(X, Y + S / 2);
    C->LineTo(X + S / 3, Y + S - 2);
    C->LineTo(X + S, Y + 1);
    Pen(C, Color, 1);
}

std::string Ready()
{
    return Picture(16, 16, [](TCanvas *c) {
        Pen(c, RGB(20, 110, 40));
        Fill(c, RGB(46, 170, 70));
        c->Ellipse(0, 0, 16, 16);
        CheckMark(c, 4, 4, 8, RGB(255, 255, 255));
    });
}

std::string ReadyButton(bool Hover)
{
    return Picture(64, 26, [=](TCanvas *c) {
        Pen(c, RGB(150, 80, 10));
        Fill(c, Hover ? RGB(252, 186, 80) : RGB(232, 146, 40));
        c->RoundRect(0, 0, 64, 26, 10, 10);
        Pen(c, Hover ? RGB(255, 222, 150) : RGB(246, 186, 110));
        c->MoveTo(6, 2);
        c->LineTo(58, 2);
        CheckMark(c, 25, 7, 14, RGB(255, 255, 255));
    });
}

std::string Lock()
{
    return Picture(18, 22, [](TCanvas *c) {
        Pen(c, RGB(120, 120, 128), 2);
        c->Brush()->SetStyle(vcl::bsClear);
        // The shackle is a whole ellipse; the body painted after it from y = 9 hides the lower
        // part.
        c->Ellipse(4, 1, 14, 15);
        Pen(c, RGB(130, 96, 20));
        Fill(c, RGB(226, 184, 64));
        c->RoundRect(1, 9, 17, 22, 4, 4);
        Pen(c, RGB(60, 40, 10));
        Fill(c, RGB(60, 40, 10));
        c->Ellipse(7, 12, 11, 16);
        c->Rectangle(8, 15, 10, 19);
    });
}

// A dark floor that tiles seamlessly: a diamond lattice on a 48-pixel cell.
std::string RoomBackground()
{
    return Picture(
        48, 48,
        [](TCanvas *c) {
            // The border takes the fill's colour, since a visible rim would show as a grid once
            // the picture is repeated.
            Pen(c, RGB(50, 50, 50));
            Fill(c, RGB(50, 50, 50));
            c->Rectangle(0, 0, 48, 48);
            Pen(c, RGB(62, 62, 64));
            // The diamond touches the middle of each side, so its lines continue in the
            // neighbouring tiles. The coordinate 48 lies just past the last pixel, 47, and matches
            // 0 in the next tile.
            c->MoveTo(0, 24);
            c->LineTo(24, 0);
            c->LineTo(48, 24);
            c->LineTo(24, 48);
            c->LineTo(0, 24);
        },
        true);
}

// The big room's overlay: a panel with a fan of cards above the population
// text the list view writes under it.
std::string RoomLogo()
{
    return Picture(80, 90, [](TCanvas *c) {
        Pen(c, RGB(30, 30, 34));
        Fill(c, RGB(70, 74, 86));
        c->RoundRect(0, 0, 80, 90, 14, 14);
        for (int i = 0; i < 4; ++i) {
            // The cards start at x = 14, 26, 38 and 50, each covering the right ten pixels of the
            // one before. Every second card hangs four pixels lower, so the fan ends at y = 56 and
            // leaves the rest of the panel free.
            const int x = 14 + i * 12, y = 18 + (i % 2) * 4;
            Pen(c, RGB(90, 90, 90));
            Fill(c, RGB(250, 250, 245));
            c->RoundRect(x, y, x + 22, y + 34, 4, 4);
            Fill(c, i % 2 ? RGB(20, 20, 20) : RGB(200, 30, 30));
            c->Ellipse(x + 7, y + 12, x + 15, y + 20);
        }
    });
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildTableImages()
{
    // Green felt marks an idle table and blue one in play, in both sizes.
    const vcl::TColor felt = RGB(38, 124, 66), feltEdge = RGB(22, 84, 44);
    const vcl::TColor playing = RGB(32, 96, 136), playingEdge = RGB(18, 62, 92);
    return {
        {"Table.png", Table(128, 96, felt, feltEdge, false)},
        {"TableGaming.png", Table(128, 96, playing, playingEdge, true)},
        {"Chair.png", Chair(28)},
        {"Ready.png", Ready()},
        {"ReadyBtn.png", ReadyButton(false)},
        {"ReadyBtnHover.png", ReadyButton(true)},
        {"Lock.png", Lock()},
        {"RoomBg.png", RoomBackground()},
        {"BR/Table.png", Table(184, 128, felt, feltEdge, false)},
        {"BR/TableGaming.png", Table(184, 128, playing, playingEdge, true)},
        {"BR/Chair.png", Chair(32)},
        {"BR/Ready.png", Ready()},
        {"BR/RoomLogo.png", RoomLogo()},
    };
}

} // namespace demo
