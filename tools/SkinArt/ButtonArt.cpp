// The default skin's push buttons (six frames: normal, hot, down, disabled,
// default, focused), the emotion button's frames with their face, and the
// tool buttons' picture grid (columns: normal, hot, down, disabled; one row
// per button).
#include <functional>

#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace {

using art::Box;
using art::Fill;
using art::Pal;

constexpr int FrameW = 30, FrameH = 23;

struct TLook
{
    uint32_t Face, Border;
};

// Six frames; Focus draws an inner accent ring on frames 5 and 6.
win::TSurface ButtonStrip(const TLook (&Looks)[6], bool Transparent = false)
{
    // The six frames sit side by side, so frame f starts at x = f * 30 and the strip is 180 x 23.
    // The index into Looks is the frame number, so the order of the entries in the caller's table
    // matters.
    win::TSurface s(6 * FrameW, FrameH);
    for (int f = 0; f < 6; ++f) {
        const int x = f * FrameW;
        // A transparent strip has no box on its normal and disabled frames. They are filled with
        // alpha 0, so the face colour is stored but does not show, and the background behind the
        // button is seen. The skipped steps would only have drawn the box, as neither frame takes
        // the accent ring.
        if (Transparent && (f == 0 || f == 3)) {
            Fill(s, x, 0, x + FrameW, FrameH, Looks[f].Face, 0);
            continue;
        }
        Box(s, x, 0, FrameW, FrameH, Looks[f].Face, Looks[f].Border);
        // The ring lies one pixel inside the border. Right and bottom are excluded, so on a 30 x
        // 23 frame it runs over columns 1 to 28 and rows 1 to 21. It must follow Box, whose face
        // fill would cover it.
        if (f >= 4)
            art::Frame(s, x + 1, 1, x + FrameW - 1, FrameH - 1, Pal("AccentTint"));
    }
    return s;
}

using TGlyph = std::function<void(win::TSurface &, int, int, uint32_t)>;

void Person(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    // The head reaches down to Cy - 1 and the shoulders start at Cy + 1, which leaves one empty
    // row between them as the neck.
    art::Disc(S, Cx, Cy - 4, 3, C);
    Fill(S, Cx - 5, Cy + 1, Cx + 6, Cy + 6, C);
}

void Envelope(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    // Frame excludes its right edge while Line includes both ends. The frame's last column is
    // therefore Cx + 7, and the second flap line starts exactly in that corner.
    art::Frame(S, Cx - 7, Cy - 5, Cx + 8, Cy + 6, C);
    art::Line(S, Cx - 7, Cy - 5, Cx, Cy + 1, C);
    art::Line(S, Cx + 7, Cy - 5, Cx, Cy + 1, C);
}

void KeyGlyph(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    // The bow is a ring on the left and the shaft runs right from it. Two teeth hang from the
    // shaft, 3 and 2 pixels below it.
    art::Ring(S, Cx - 4, Cy, 3, C);
    Fill(S, Cx - 1, Cy, Cx + 7, Cy + 1, C);
    Fill(S, Cx + 4, Cy, Cx + 5, Cy + 4, C);
    Fill(S, Cx + 6, Cy, Cx + 7, Cy + 3, C);
}

TGlyph ArrowGlyph(char Dir)
{
    // Dir is captured by value because the returned glyph is kept in Rows long after this call has
    // ended. Half-size 4 gives a triangle 5 pixels long with a base of 9.
    return [Dir](win::TSurface &S, int Cx, int Cy, uint32_t C) { art::Arrow(S, Cx, Cy, 4, Dir, C); };
}

void Smile(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    art::Ring(S, Cx, Cy, 7, C);
    art::Px(S, Cx - 3, Cy - 2, C);
    art::Px(S, Cx + 3, Cy - 2, C);
    art::Line(S, Cx - 3, Cy + 3, Cx + 3, Cy + 3, C);
}

void ListGlyph(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    // Three bars, each 13 wide and 2 high, at a pitch of 4 rows: with Cy = 11 they cover rows 6-7,
    // 10-11 and 14-15.
    for (int i = -1; i <= 1; ++i)
        Fill(S, Cx - 6, Cy + i * 4 - 1, Cx + 7, Cy + i * 4 + 1, C);
}

void Gear(win::TSurface &S, int Cx, int Cy, uint32_t C)
{
    // The disc and two crossing bars form the body and four teeth, 17 pixels across. The hub is
    // painted last or the bars would cover it. It is opaque in the Face colour, not a hole, so it
    // looks the same on each column's background.
    art::Disc(S, Cx, Cy, 5, C);
    Fill(S, Cx - 1, Cy - 8, Cx + 2, Cy + 9, C);
    Fill(S, Cx - 8, Cy - 1, Cx + 9, Cy + 2, C);
    art::Disc(S, Cx, Cy, 2, Pal("Face"));
}

// The rows of the tool-button grid, in order (the keys name the row's top).
const struct
{
    const char *Name;
    TGlyph Glyph;
} Rows[] = {
    {"SelfInfo", Person},
    {"MsgCount", Envelope},
    {"BossKey", KeyGlyph},
    {"DropDown", ArrowGlyph('d')},
    {"SplitterL", ArrowGlyph('l')},
    {"SplitterR", ArrowGlyph('r')},
    {"Send", ArrowGlyph('r')},
    {"Emotion", Smile},
    {"AllMsg", ListGlyph},
    {"StartGame", ArrowGlyph('r')},
    {"SetGame", Gear},
};

constexpr int CellW = 24, CellH = 23;

win::TSurface ToolButtonGrid()
{
    // The height follows the table: 11 rows give a grid of 96 x 253. Adding or moving an entry in
    // Rows shifts the top of the rows after it, and whatever addresses them by position must
    // follow.
    const int rows = int(std::size(Rows));
    win::TSurface s(4 * CellW, rows * CellH);
    // Start with alpha 0 everywhere. The normal and disabled columns get no box, so only their
    // glyph pixels become opaque.
    Fill(s, 0, 0, s.Width(), s.Height(), Pal("Window"), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) {
            const int x = c * CellW, y = r * CellH;
            if (c == 1)
                Box(s, x, y, CellW, CellH, Pal("AccentTint"), Pal("BorderHover"));
            else if (c == 2)
                Box(s, x, y, CellW, CellH, Pal("FacePressed"), Pal("BorderHover"));
            const uint32_t ink = c == 3 ? Pal("DisabledText") : c == 1 ? Pal("Accent") : Pal("Text");
            // The glyph is centred at (12, 11) in its cell. In the down column it moves one pixel
            // right and down, to (13, 12), so the button seems to sink.
            Rows[r].Glyph(s, x + CellW / 2 + (c == 2 ? 1 : 0), y + CellH / 2 + (c == 2 ? 1 : 0), ink);
        }
    return s;
}

// The private chat window's emotion button has no caption: its six
// push-button frames carry the smiling face, each frame as large as the
// button (66 x 24) so the face is never stretched.
constexpr int EmotionW = 66, EmotionH = 24;

win::TSurface EmotionButtonStrip(const TLook (&Looks)[6])
{
    win::TSurface s(6 * EmotionW, EmotionH);
    for (int f = 0; f < 6; ++f) {
        const int x = f * EmotionW;
        Box(s, x, 0, EmotionW, EmotionH, Looks[f].Face, Looks[f].Border);
        if (f >= 4)
            art::Frame(s, x + 1, 1, x + EmotionW - 1, EmotionH - 1, Pal("AccentTint"));
        const uint32_t ink = f == 3 ? Pal("DisabledText") : f == 1 ? Pal("Accent") : Pal("Text");
        // The face goes on after the box and ring, centred at (33, 12) of its frame, or (34, 13)
        // when down. Its radius of 7 keeps it clear of the accent ring in both places.
        Smile(s, x + EmotionW / 2 + (f == 2 ? 1 : 0), EmotionH / 2 + (f == 2 ? 1 : 0), ink);
    }
    return s;
}

void PaintButtonArt(std::vector<art::TArtImage> &Images)
{
    // Default and focused share one look here and in the accent table, so those two frames come
    // out identical.
    const TLook plain[6] = {{Pal("Face"), Pal("Border")},
                            {Pal("FaceHover"), Pal("BorderHover")},
                            {Pal("FacePressed"), Pal("BorderHover")},
                            {Pal("DisabledFace"), Pal("BorderLight")},
                            {Pal("Face"), Pal("Accent")},
                            {Pal("Face"), Pal("Accent")}};
    const TLook accent[6] = {{Pal("Accent"), Pal("AccentPressed")},
                             {Pal("AccentHover"), Pal("AccentPressed")},
                             {Pal("AccentPressed"), Pal("AccentPressed")},
                             {Pal("DisabledFace"), Pal("BorderLight")},
                             {Pal("Accent"), Pal("Text")},
                             {Pal("Accent"), Pal("Text")}};
    // Frames 0 and 3 are drawn with alpha 0, so their entries give only the hidden colour. On the
    // focused frame the ring has the same colour as the face and vanishes, leaving the Accent
    // border to mark the focus.
    const TLook link[6] = {{Pal("Window"), Pal("Window")},           {Pal("AccentTint"), Pal("AccentTint")},
                           {Pal("FacePressed"), Pal("FacePressed")}, {Pal("Window"), Pal("Window")},
                           {Pal("Window"), Pal("AccentTint")},       {Pal("AccentTint"), Pal("Accent")}};
    Images.push_back({"Button.png", ButtonStrip(plain)});
    Images.push_back({"ButtonAccent.png", ButtonStrip(accent)});
    Images.push_back({"ButtonLink.png", ButtonStrip(link, true)});
    Images.push_back({"ToolButtons.png", ToolButtonGrid()});
    // The same looks as Button.png, so the emotion button matches the plain push buttons in each
    // state.
    Images.push_back({"EmotionButton.png", EmotionButtonStrip(plain)});
}

} // namespace

GH_SKIN_ART_FAMILY(Button, PaintButtonArt);
