// The default skin's main window: the own-user panel's background (sliced,
// so it stretches with the left column) and the logo drawn on the frame
// under the caption: a fanned hand of three cards beside the wordmark,
// rendered from its art source.
#include "ControlArtDraw.h"
#include "SkinArt.h"
#include "SvgArt.h"

namespace {

using art::Fill;
using art::Pal;

void PaintMainWindowArt(std::vector<art::TArtImage> &Images)
{
    // the panel: a light card with a hairline frame and a tinted head band
    win::TSurface panel(24, 100);
    art::Box(panel, 0, 0, 24, 100, Pal("Surface"), Pal("BorderLight"));
    Fill(panel, 1, 1, 23, 8, Pal("AccentTint"));
    Images.push_back({"MainSelfInfo.png", panel});

    // the logo: 180 x 44, a fanned hand of cards beside the wordmark
    const win::TSurface logo = art::RenderSvg(art::SvgSourcePath("gamehall-logo"), 180, 44);
    Images.push_back({"MainLogo.png", logo});
}

} // namespace

GH_SKIN_ART_FAMILY(MainWindow, PaintMainWindowArt);
