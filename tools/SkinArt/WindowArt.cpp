// The default skin's window frame, drawn as 24-bit bitmaps because the frame
// draws its border and caption buttons from bitmaps only:
//
// - Window.bmp (24 x 64): the title bar in three pieces, active (rows 0..29)
//   and inactive (rows 30..59): a 2-pixel stripe on top (accent while
//   active), the bar's face, a separator on its last row and the outer line
//   at the left and right; then a 4 x 4 strip of the side and bottom pieces
//   (left, right, bottom-left, bottom-right, bottom-centre), which do not
//   change with activation.
// - WindowButtons.bmp (112 x 88): one row per caption button (minimize,
//   maximize, restore, close), each four 28 x 22 frames wide: normal, hot,
//   pressed, disabled. Magenta is the key colour: the title bar shows
//   through it, so one strip serves the active and the inactive bar.
#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Fill;
using art::Pal;

constexpr int TitleHeight = 30;
constexpr int PieceWidth = 8;
constexpr int Side = 4;
constexpr int ButtonWidth = 28;
constexpr int ButtonHeight = 22;

constexpr uint32_t Key = 0xFF00FF;       // magenta, 0x00BBGGRR
constexpr uint32_t CloseHot = 0x2311E8;  // red (232, 17, 35)
constexpr uint32_t ClosePressed = 0x1F0FB0;
constexpr uint32_t White = 0xFFFFFF;

// One state of the title bar across the three top pieces (24 pixels wide:
// left, centre, right); the centre piece is tiled to the frame's width.
void TitleRow(win::TSurface &S, int Y, bool Active)
{
    const int W = 3 * PieceWidth;
    Fill(S, 0, Y, W, Y + TitleHeight, Pal(Active ? "Surface" : "Face"));
    Fill(S, 0, Y, W, Y + 2, Pal(Active ? "Accent" : "Border"));
    Fill(S, 0, Y + TitleHeight - 1, W, Y + TitleHeight, Pal("BorderLight"));
    Fill(S, 0, Y + 2, 1, Y + TitleHeight, Pal("Border"));
    Fill(S, W - 1, Y + 2, W, Y + TitleHeight, Pal("Border"));
}

void SidePieces(win::TSurface &S, int Y)
{
    const uint32_t Line = Pal("Border"), Face = Pal("Window");
    Fill(S, 0, Y, S.Width(), Y + Side, Face);
    Fill(S, 0, Y, 1, Y + Side, Line);                    // left: outer line on the left
    Fill(S, 2 * Side - 1, Y, 2 * Side, Y + Side, Line);  // right: on the right
    Fill(S, 2 * Side, Y, 2 * Side + 1, Y + Side, Line);  // bottom-left: left and bottom
    Fill(S, 2 * Side, Y + Side - 1, 3 * Side, Y + Side, Line);
    Fill(S, 4 * Side - 1, Y, 4 * Side, Y + Side, Line);  // bottom-right: right and bottom
    Fill(S, 3 * Side, Y + Side - 1, 4 * Side, Y + Side, Line);
    Fill(S, 4 * Side, Y + Side - 1, 5 * Side, Y + Side, Line); // bottom-centre: bottom
}

enum TGlyph { gMin, gMax, gRestore, gClose };

// A 10 x 10 glyph in C with its top-left at (X, Y) on the button's Face.
void Glyph(win::TSurface &S, TGlyph G, int X, int Y, uint32_t C, uint32_t Face)
{
    switch (G) {
    case gMin:
        Fill(S, X, Y + 8, X + 10, Y + 9, C);
        break;
    case gMax:
        art::Frame(S, X, Y, X + 10, Y + 10, C);
        Fill(S, X, Y + 1, X + 10, Y + 2, C);
        break;
    case gRestore:
        // The front square hides the back one's corner.
        art::Frame(S, X + 2, Y, X + 10, Y + 8, C);
        Fill(S, X, Y + 2, X + 8, Y + 10, Face);
        art::Frame(S, X, Y + 2, X + 8, Y + 10, C);
        break;
    case gClose:
        for (int d = 0; d < 2; ++d) {
            art::Line(S, X + d, Y, X + 8 + d, Y + 8, C);
            art::Line(S, X + 8 + d, Y, X + d, Y + 8, C);
        }
        break;
    }
}

void ButtonRow(win::TSurface &S, int Row, TGlyph G)
{
    const int Y = Row * ButtonHeight;
    for (int State = 0; State < 4; ++State) {
        const int X = State * ButtonWidth;
        uint32_t Face = Key, Ink = Pal("Text");
        if (State == 1)
            Face = G == gClose ? CloseHot : Pal("FaceHover");
        else if (State == 2)
            Face = G == gClose ? ClosePressed : Pal("FacePressed");
        else if (State == 3)
            Ink = Pal("DisabledText");
        if (G == gClose && (State == 1 || State == 2))
            Ink = White;
        Fill(S, X, Y, X + ButtonWidth, Y + ButtonHeight, Face);
        Glyph(S, G, X + (ButtonWidth - 10) / 2, Y + (ButtonHeight - 10) / 2, Ink, Face);
    }
}

void PaintWindowArt(std::vector<art::TArtImage> &Images)
{
    art::TArtImage Frame{"Window.bmp", win::TSurface(3 * PieceWidth, 2 * TitleHeight + Side)};
    TitleRow(Frame.Pixels, 0, true);
    TitleRow(Frame.Pixels, TitleHeight, false);
    SidePieces(Frame.Pixels, 2 * TitleHeight);
    Images.push_back(std::move(Frame));

    art::TArtImage Buttons{"WindowButtons.bmp", win::TSurface(4 * ButtonWidth, 4 * ButtonHeight)};
    ButtonRow(Buttons.Pixels, 0, gMin);
    ButtonRow(Buttons.Pixels, 1, gMax);
    ButtonRow(Buttons.Pixels, 2, gRestore);
    ButtonRow(Buttons.Pixels, 3, gClose);
    Images.push_back(std::move(Buttons));
}

} // namespace

GH_SKIN_ART_FAMILY(Window, PaintWindowArt);
