// The default skin's page controls and progress bars: the page body's
// border pieces, the game list's four image headers (with their lists'
// icons) and the shared text header (three frames each: normal, hot,
// active), and the progress bar's groove and selection.
#include "ControlArtDraw.h"
#include "SkinArt.h"
#include "SvgArt.h"

namespace {

using art::Fill;
using art::Pal;

constexpr int HeaderW = 48, HeaderH = 26, TextW = 60, TextH = 24;

// Header frames: a tab with its top corners cut; the active one is joined
// to the body (no bottom line) and carries an accent line on top.
void Tab(win::TSurface &S, int X, int Y, int W, int H, int State)
{
    const uint32_t face = State == 2 ? Pal("Surface") : State == 1 ? Pal("FaceHover") : Pal("Face");
    art::Box(S, X, Y, W, H + 1, face, Pal("Border"));
    if (State == 2)
        Fill(S, X + 1, Y, X + W - 1, Y + 2, Pal("Accent"));
    else
        Fill(S, X, Y + H - 1, X + W, Y + H, Pal("Border"));
    Fill(S, X, Y + H, X + W, Y + H + 1, face, 0);
}

void PaintPageControlArt(std::vector<art::TArtImage> &Images)
{
    // Border pieces, 4 x 4 each, left to right: TopLeft, TopRight, TopCenter,
    // Left, Right, BottomLeft, BottomRight, BottomCenter.
    win::TSurface border(32, 4);
    Fill(border, 0, 0, 32, 4, Pal("Surface"));
    Fill(border, 0, 0, 4, 1, Pal("Border")); // top-left
    Fill(border, 0, 0, 1, 4, Pal("Border"));
    Fill(border, 4, 0, 8, 1, Pal("Border")); // top-right
    Fill(border, 7, 0, 8, 4, Pal("Border"));
    Fill(border, 8, 0, 12, 1, Pal("Border"));  // top
    Fill(border, 12, 0, 13, 4, Pal("Border")); // left
    Fill(border, 19, 0, 20, 4, Pal("Border")); // right
    Fill(border, 20, 3, 24, 4, Pal("Border")); // bottom-left
    Fill(border, 20, 0, 21, 4, Pal("Border"));
    Fill(border, 24, 3, 28, 4, Pal("Border")); // bottom-right
    Fill(border, 27, 0, 28, 4, Pal("Border"));
    Fill(border, 28, 3, 32, 4, Pal("Border")); // bottom
    Images.push_back({"PageBorder.png", border});

    // The game list's headers: one row each, with the list's icon (battle,
    // cards, web, services), brighter on the hot frame.
    const char *const listIcons[4] = {"input-gaming", "applications-games", "applications-internet", "help-browser"};
    constexpr int iconSize = 20;
    win::TSurface heads(3 * HeaderW, 4 * HeaderH);
    for (int r = 0; r < 4; ++r) {
        const win::TSurface icon = art::RenderIcon(listIcons[r], iconSize);
        for (int f = 0; f < 3; ++f) {
            const int x = f * HeaderW, y = r * HeaderH;
            Tab(heads, x, y, HeaderW, HeaderH, f);
            art::DrawOver(heads, f == 1 ? art::Brightened(icon, 18) : icon, x + (HeaderW - iconSize) / 2,
                          y + (HeaderH - iconSize) / 2 + 1);
        }
    }
    Images.push_back({"GameListHeaders.png", heads});

    win::TSurface text(3 * TextW, TextH);
    for (int f = 0; f < 3; ++f)
        Tab(text, f * TextW, 0, TextW, TextH, f);
    Images.push_back({"PageTextHeader.png", text});

    // Progress bar: groove (0,0,12,12, sliced by 3) and selection (12,0,4,4).
    win::TSurface bar(16, 12);
    Fill(bar, 0, 0, 16, 12, Pal("Track"), 0);
    art::Box(bar, 0, 0, 12, 12, Pal("Track"), Pal("Border"));
    Fill(bar, 12, 0, 16, 4, Pal("Accent"));
    Fill(bar, 12, 0, 16, 1, Pal("AccentHover"));
    Images.push_back({"ProgressBar.png", bar});
}

} // namespace

GH_SKIN_ART_FAMILY(PageControl, PaintPageControlArt);
