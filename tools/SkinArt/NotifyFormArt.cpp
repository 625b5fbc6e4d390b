// The default skin's notice background, 160 x 110: an accent header band
// with a bell on the left and the close cross on the right (where the skin's
// CloseButtonBounds say), a light body for the text, a hairline frame.
#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Fill;
using art::Pal;

constexpr int GW = 160, GH = 110, GBand = 26;

void Bell(win::TSurface &S, int X, int Y, uint32_t Ink)
{
    Fill(S, X + 5, Y, X + 7, Y + 2, Ink);
    Fill(S, X + 3, Y + 2, X + 9, Y + 4, Ink);
    Fill(S, X + 2, Y + 4, X + 10, Y + 9, Ink);
    Fill(S, X, Y + 9, X + 12, Y + 11, Ink);
    Fill(S, X + 5, Y + 11, X + 7, Y + 13, Ink);
}

void Cross(win::TSurface &S, int X, int Y, uint32_t Ink)
{
    for (int i = 3; i < 11; ++i) {
        art::Px(S, X + i, Y + i, Ink);
        art::Px(S, X + i + 1, Y + i, Ink);
        art::Px(S, X + 13 - i, Y + i, Ink);
        art::Px(S, X + 14 - i, Y + i, Ink);
    }
}

void PaintNotifyFormArt(std::vector<art::TArtImage> &Images)
{
    win::TSurface s(GW, GH);
    Fill(s, 0, 0, GW, GH, Pal("Surface"));
    Fill(s, 0, 0, GW, GBand, Pal("Accent"));
    Fill(s, 0, GBand, GW, GBand + 1, Pal("AccentPressed"));
    Bell(s, 8, 6, Pal("Surface"));
    Cross(s, 140, 6, Pal("Surface"));
    art::Frame(s, 0, 0, GW, GH, Pal("Border"));
    Images.push_back({"NotifyForm.png", s});
}

} // namespace

GH_SKIN_ART_FAMILY(NotifyForm, PaintNotifyFormArt);
