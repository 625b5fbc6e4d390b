// The default skin's tool bars: the background tile, the separator, the
// hover and down highlighters, and the icons of the main window's tool bar
// (32 x 32) and of the home page's browser bar (16 x 16), each icon three
// frames wide: normal, hot, disabled.
#include <functional>

#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Fill;
using art::Pal;

using TIcon = std::function<void(win::TSurface &, int X, int Y, int N, uint32_t Ink)>;

// Icons drawn in an N x N square at (X, Y).
void Globe(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    const int c = N / 2, r = N / 2 - 2;
    art::Ring(S, X + c, Y + c, r, C);
    art::Line(S, X + 2, Y + c, X + N - 3, Y + c, C);
    art::Line(S, X + c, Y + 2, X + c, Y + N - 3, C);
}

void Cart(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    art::Frame(S, X + N / 5, Y + N / 4, X + N - N / 6, Y + N * 2 / 3, C);
    art::Disc(S, X + N / 3, Y + N - N / 5, N / 12 + 1, C);
    art::Disc(S, X + N * 3 / 4, Y + N - N / 5, N / 12 + 1, C);
}

void Coin(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    art::Disc(S, X + N / 2, Y + N / 2, N / 2 - 3, C);
    Fill(S, X + N / 2 - 1, Y + N / 4, X + N / 2 + 1, Y + N * 3 / 4, Pal("Surface"));
}

void Bars(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    const int w = N / 5;
    for (int i = 0; i < 3; ++i)
        Fill(S, X + 2 + i * (w + 2), Y + N - 2 - (i + 1) * N / 4, X + 2 + i * (w + 2) + w, Y + N - 2, C);
}

void Bubble(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    art::Frame(S, X + 2, Y + 3, X + N - 2, Y + N * 2 / 3, C);
    art::Line(S, X + N / 3, Y + N * 2 / 3, X + N / 4, Y + N - 3, C);
}

void Cross(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    for (int d = 0; d < 2; ++d) {
        art::Line(S, X + 3 + d, Y + 3, X + N - 4 + d, Y + N - 4, C);
        art::Line(S, X + N - 4 + d, Y + 3, X + 3 + d, Y + N - 4, C);
    }
}

TIcon Pointing(char Dir)
{
    return [Dir](win::TSurface &S, int X, int Y, int N, uint32_t C) {
        art::Arrow(S, X + N / 2, Y + N / 2, N / 3, Dir, C);
    };
}

void Square(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    Fill(S, X + N / 4, Y + N / 4, X + N - N / 4, Y + N - N / 4, C);
}

void Circle(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    art::Ring(S, X + N / 2, Y + N / 2, N / 2 - 2, C);
    art::Arrow(S, X + N - 4, Y + N / 2, 2, 'd', C);
}

void House(win::TSurface &S, int X, int Y, int N, uint32_t C)
{
    art::Arrow(S, X + N / 2, Y + N / 3, N / 3, 'u', C);
    Fill(S, X + N / 4, Y + N / 2, X + N - N / 4, Y + N - 2, C);
}

// One row per icon, three frames across.
win::TSurface IconRows(const std::vector<TIcon> &Icons, int N)
{
    win::TSurface s(3 * N, int(Icons.size()) * N);
    Fill(s, 0, 0, s.Width(), s.Height(), Pal("Face"), 0);
    for (size_t r = 0; r < Icons.size(); ++r)
        for (int f = 0; f < 3; ++f)
            Icons[r](s, f * N, int(r) * N, N, f == 0 ? Pal("Text") : f == 1 ? Pal("Accent") : Pal("DisabledText"));
    return s;
}

void PaintToolBarArt(std::vector<art::TArtImage> &Images)
{
    // Parts: background tile (0,0,8,8), separator (8,0,2,24), hover
    // highlighter (10,0,12,12), down highlighter (22,0,12,12).
    win::TSurface parts(34, 24);
    Fill(parts, 0, 0, 34, 24, Pal("Face"), 0);
    Fill(parts, 0, 0, 8, 8, Pal("Face"));
    Fill(parts, 0, 7, 8, 8, Pal("BorderLight"));
    Fill(parts, 8, 2, 9, 22, Pal("BorderLight"));
    Fill(parts, 9, 2, 10, 22, Pal("Surface"));
    art::Box(parts, 10, 0, 12, 12, Pal("AccentTint"), Pal("BorderHover"));
    art::Box(parts, 22, 0, 12, 12, Pal("FacePressed"), Pal("BorderHover"));
    Images.push_back({"ToolBarParts.png", parts});
    Images.push_back({"MainToolBarIcons.png", IconRows({Globe, Cart, Coin, Bars, Bubble, Cross}, 32)});
    Images.push_back({"HomeToolBarIcons.png", IconRows({Pointing('l'), Pointing('r'), Square, Circle, House}, 16)});
}

} // namespace

GH_SKIN_ART_FAMILY(ToolBar, PaintToolBarArt);
