// The default skin's login dialog icons, 14 x 14 side by side: the "forgot
// password" link's padlock and the help link's question mark in a ring.
#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Fill;
using art::Pal;

constexpr int N = 14;

void Padlock(win::TSurface &S, int X, uint32_t Ink)
{
    // the shackle, then the body with its keyhole
    art::Frame(S, X + 4, 1, X + 10, 7, Ink);
    Fill(S, X + 5, 2, X + 9, 7, Pal("Surface"), 0);
    Fill(S, X + 2, 6, X + 12, 13, Ink);
    Fill(S, X + 6, 8, X + 8, 11, Pal("Surface"));
}

void Question(win::TSurface &S, int X, uint32_t Ink)
{
    art::Ring(S, X + N / 2, N / 2, N / 2 - 1, Ink);
    art::Line(S, X + 5, 4, X + 8, 4, Ink);
    art::Line(S, X + 8, 4, X + 8, 7, Ink);
    art::Line(S, X + 7, 7, X + 7, 9, Ink);
    Fill(S, X + 7, 10, X + 8, 11, Ink);
}

void PaintLoginFormArt(std::vector<art::TArtImage> &Images)
{
    win::TSurface icons(2 * N, N);
    Fill(icons, 0, 0, 2 * N, N, Pal("Surface"), 0);
    Padlock(icons, 0, Pal("Accent"));
    Question(icons, N, Pal("Accent"));
    Images.push_back({"LoginFormIcons.png", icons});
}

} // namespace

GH_SKIN_ART_FAMILY(LoginForm, PaintLoginFormArt);
