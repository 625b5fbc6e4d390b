// The default skin's main window: the own-user panel's background (sliced,
// so it stretches with the left column) and the logo drawn on the frame
// under the caption: a fanned hand of three cards beside a bar in the
// accent colour.
#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Fill;
using art::Pal;

// A card of W x H at (X, Y) with a pip of Ink in its middle.
void Card(win::TSurface &S, int X, int Y, int W, int H, uint32_t Ink)
{
    art::Box(S, X, Y, W, H, Pal("Surface"), Pal("Border"));
    art::Disc(S, X + W / 2, Y + H / 2, W / 5, Ink);
}

void PaintMainWindowArt(std::vector<art::TArtImage> &Images)
{
    // the panel: a light card with a hairline frame and a tinted head band
    win::TSurface panel(24, 100);
    art::Box(panel, 0, 0, 24, 100, Pal("Surface"), Pal("BorderLight"));
    Fill(panel, 1, 1, 23, 8, Pal("AccentTint"));
    Images.push_back({"MainSelfInfo.png", panel});

    // the logo: 180 x 44
    win::TSurface logo(180, 44);
    Fill(logo, 0, 0, 180, 44, Pal("Window"), 0);
    Card(logo, 4, 8, 22, 30, 0x001C1CC8);
    Card(logo, 16, 5, 22, 30, Pal("Text"));
    Card(logo, 28, 2, 22, 30, 0x001C1CC8);
    art::Box(logo, 58, 12, 116, 20, Pal("Accent"), Pal("AccentPressed"));
    for (int i = 0; i < 4; ++i)
        Fill(logo, 66 + i * 26, 19, 84 + i * 26, 25, Pal("Surface"));
    Images.push_back({"MainLogo.png", logo});
}

} // namespace

GH_SKIN_ART_FAMILY(MainWindow, PaintMainWindowArt);
