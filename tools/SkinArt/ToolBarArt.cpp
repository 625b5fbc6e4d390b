// The default skin's tool bars: the background tile, the separator, the
// hover and down highlighters, and the icons of the main window's tool bar
// (32 x 32) and of the home page's browser bar (16 x 16), each icon three
// frames wide: normal, hot, disabled, rendered from the art sources.
#include <string>
#include <vector>

#include "ControlArtDraw.h"
#include "SkinArt.h"
#include "SvgArt.h"

namespace {

using art::Fill;
using art::Pal;

// One row per icon, three frames across: normal, hot (a little brighter)
// and disabled (grey), each rendered from its art source.
win::TSurface IconRows(const std::vector<std::string> &Icons, int N)
{
    win::TSurface s(3 * N, int(Icons.size()) * N);
    Fill(s, 0, 0, s.Width(), s.Height(), Pal("Face"), 0);
    for (size_t r = 0; r < Icons.size(); ++r) {
        const win::TSurface icon = art::RenderIcon(Icons[r], N);
        art::DrawOver(s, icon, 0, int(r) * N);
        art::DrawOver(s, art::Brightened(icon, 18), N, int(r) * N);
        art::DrawOver(s, art::Greyed(icon), 2 * N, int(r) * N);
    }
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
    // Website, Shop, Charge, Rank, Forum, Exit
    Images.push_back({"MainToolBarIcons.png",
                      IconRows({"internet-web-browser", "package-x-generic", "list-add", "x-office-spreadsheet",
                                "internet-group-chat", "system-log-out"},
                               32)});
    // Back, Forward, Stop, Refresh, HomePage
    Images.push_back({"HomeToolBarIcons.png",
                      IconRows({"go-previous", "go-next", "process-stop", "view-refresh", "go-home"}, 16)});
}

} // namespace

GH_SKIN_ART_FAMILY(ToolBar, PaintToolBarArt);
