// GIF pictures: still and animated files written with giflib's encoder
// (frames, delays, disposal, transparency, interlaced rows, loop count), the
// picture registry, and damaged files that raise and leave the image as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <gif_lib.h>

#include "TestUtil.h"
#include "vcl/Gif.h"
#include "vcl/Graphics.h"

using namespace vcl;

namespace {

// Palette of the fixtures: 0 red, 1 green, 2 blue, 3 white.
const GifColorType Colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
// The same four colours in the same order, as a frame's surface holds them: alpha in the top byte,
// then red, green and blue. A see-through pixel has a top byte of 0.
constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

struct TGifFrame
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Pixels; // Width x Height indexes, rows top-down
    int Delay = 0;               // hundredths of a second
    int Disposal = DISPOSAL_UNSPECIFIED;
    int Transparent = NO_TRANSPARENT_COLOR;
    bool Interlace = false;
};

// Write callback for giflib, which hands back the string given to EGifOpen as UserData. Returning
// the full count tells the encoder that everything was written.
int Append(GifFileType *Gif, const GifByteType *Data, int Count)
{
    static_cast<std::string *>(Gif->UserData)->append(reinterpret_cast<const char *>(Data), size_t(Count));
    return Count;
}

// A GIF file of the frames on a W x H screen; Loop >= 0 adds the loop
// extension.
std::string MakeGif(int W, int H, const std::vector<TGifFrame> &Frames, int Loop = -1)
{
    std::string out;
    int err = 0;
    GifFileType *gif = EGifOpen(&out, Append, &err);
    EXPECT_NE(gif, nullptr);
    // The extension blocks written below belong to GIF89a, so that version is asked for before the
    // header goes out.
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(4, Colors);
    EXPECT_EQ(EGifPutScreenDesc(gif, W, H, 2, 0, map), GIF_OK);
    // The encoder keeps its own copy of the map, so this one can be freed at once.
    GifFreeMapObject(map);
    if (Loop >= 0) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        // The loop count is stored low byte first after the sub-block number 1; a Loop of 300
        // would give 1, 44, 1.
        const uint8_t count[3] = {1, uint8_t(Loop & 0xFF), uint8_t(Loop >> 8)};
        EGifPutExtensionBlock(gif, 3, count);
        EGifPutExtensionTrailer(gif);
    }
    for (const TGifFrame &f : Frames) {
        GraphicsControlBlock gcb{f.Disposal, false, f.Delay, f.Transparent};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // A graphics control block applies to the image that follows it, so it has to be written
        // before the image descriptor.
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext), GIF_OK);
        EXPECT_EQ(EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlace, nullptr), GIF_OK);
        std::vector<int> rows;
        if (f.Interlace) {
            // The encoder stores lines in the order they are handed over, so the four interlace
            // passes are laid out here. For 11 rows the order is 0, 8, then 4, then 2, 6, 10, then
            // 1, 3, 5, 7, 9.
            for (int p = 0; p < 4; ++p)
                for (int y = (int[]){0, 4, 2, 1}[p]; y < f.Height; y += (int[]){8, 8, 4, 2}[p])
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.Height; ++y)
                rows.push_back(y);
        }
        for (int y : rows) {
            // EGifPutLine takes a writable buffer, so each row is copied out of the const frame.
            std::vector<GifPixelType> line(f.Pixels.begin() + y * f.Width, f.Pixels.begin() + (y + 1) * f.Width);
            EXPECT_EQ(EGifPutLine(gif, line.data(), f.Width), GIF_OK);
        }
    }
    // Closing writes the trailer byte and frees the handle, so the string is complete only after
    // this call.
    EXPECT_EQ(EGifCloseFile(gif, &err), GIF_OK);
    return out;
}

TGifFrame Solid(int Left, int Top, int W, int H, uint8_t Index)
{
    TGifFrame f;
    f.Left = Left;
    f.Top = Top;
    f.Width = W;
    f.Height = H;
    f.Pixels.assign(size_t(W * H), Index);
    return f;
}

// Coordinates are those of the whole screen, not of the frame's own rectangle, since a frame's
// surface holds the composed picture.
uint32_t Px(const TGIFImage &G, int Frame, int X, int Y)
{
    return G.Frames(Frame)->Surface().Row(Y)[X];
}

void WriteFile(const std::string &Name, const std::string &Bytes)
{
    std::ofstream(Name, std::ios::binary) << Bytes;
}


void Load(TGIFImage &G, const std::string &Bytes)
{
    G.LoadFromBytes(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size());
}

} // namespace

TEST(Gif, StillPictureThroughThePictureRegistry)
{
    TGifFrame f = Solid(0, 0, 4, 3, 3);
    // On a white picture 4 pixels wide, index 0 is (0, 0), index 5 is (1, 1) and index 11 is (3,
    // 2), the places checked below.
    f.Pixels[0] = 0;
    f.Pixels[5] = 1;
    f.Pixels[11] = 2;
    kit::TempDir dir;
    // The upper-case extension checks that the registry finds the class without regard to case.
    const std::string file = dir.File("still.GIF");
    WriteFile(file, MakeGif(4, 3, {f}));

    TPicture pic;
    pic.LoadFromFile(file);
    auto *g = dynamic_cast<TGIFImage *>(pic.Graphic());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(pic.Width(), 4);
    EXPECT_EQ(pic.Height(), 3);
    EXPECT_EQ(g->FrameCount(), 1);
    EXPECT_FALSE(g->Animated());
    EXPECT_FALSE(g->Transparent());
    // No loop extension was written, and that counts as playing once.
    EXPECT_EQ(g->LoopCount(), 1);
    EXPECT_EQ(Px(*g, 0, 0, 0), Red);
    EXPECT_EQ(Px(*g, 0, 1, 1), Green);
    EXPECT_EQ(Px(*g, 0, 3, 2), Blue);
    EXPECT_EQ(Px(*g, 0, 2, 0), White);
    EXPECT_THROW(g->SetWidth(8), EInvalidGraphicOperation);
    EXPECT_THROW(g->Frames(1), EInvalidGraphicOperation);
    EXPECT_NE(TPicture::GraphicFilter().find("*.gif"), std::string::npos);

    // Drawn onto a canvas; saved as the same bytes.
    TBitmap b;
    b.SetSize(6, 5);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(TRect(0, 0, 6, 5));
    // Drawn at an offset of (1, 1), the blue pixel (3, 2) lands on (4, 3), and the canvas outside
    // the picture stays black.
    b.Canvas()->Draw(1, 1, g);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(4, 3), clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clBlack);
    TStringStream saved("");
    g->SaveToStream(&saved);
    EXPECT_EQ(saved.DataString(), kit::ReadAll(file));
}

TEST(Gif, AnimationFramesAreComposedWithTheirDelaysAndDisposal)
{
    TGifFrame back = Solid(0, 0, 4, 4, 0); // red, stays
    back.Delay = 10;
    back.Disposal = DISPOSE_DO_NOT;
    TGifFrame square = Solid(1, 1, 2, 2, 1); // green, then cleared to the background
    square.Delay = 25;
    square.Disposal = DISPOSE_BACKGROUND;
    TGifFrame dot = Solid(0, 0, 2, 2, 2); // blue with a transparent pixel, then undone
    // Pixel 3 of this 2 x 2 frame is (1, 1). Its index is white in the palette, so it would show
    // as white if transparency were ignored.
    dot.Pixels[3] = 3;
    dot.Transparent = 3;
    dot.Disposal = DISPOSE_PREVIOUS;
    TGifFrame last = Solid(3, 3, 1, 1, 3); // white
    TGIFImage g;
    Load(g, MakeGif(4, 4, {back, square, dot, last}, 0));

    ASSERT_EQ(g.FrameCount(), 4);
    EXPECT_TRUE(g.Animated());
    EXPECT_EQ(g.LoopCount(), 0);
    // The file holds hundredths of a second and FrameDelay answers milliseconds: 10 becomes 100
    // and 25 becomes 250.
    EXPECT_EQ(g.FrameDelay(0), 100);
    EXPECT_EQ(g.FrameDelay(1), 250);
    EXPECT_EQ(g.FrameDelay(2), 0);
    EXPECT_EQ(Px(g, 0, 2, 2), Red);
    EXPECT_EQ(Px(g, 1, 2, 2), Green);
    EXPECT_EQ(Px(g, 1, 0, 0), Red);
    // The square's place was cleared: see-through, but for the new dot.
    EXPECT_EQ(Px(g, 2, 0, 0), Blue);
    EXPECT_EQ(Px(g, 2, 1, 1) >> 24, 0u) << "the dot's transparent pixel shows the cleared square";
    EXPECT_EQ(Px(g, 2, 2, 2) >> 24, 0u);
    EXPECT_EQ(Px(g, 2, 3, 3), Red);
    // The dot is undone: the frame before it comes back, plus the new pixel.
    EXPECT_EQ(Px(g, 3, 0, 0), Red);
    // Undoing the dot brings back the screen as it was after the square had been cleared, so the
    // hole is still there.
    EXPECT_EQ(Px(g, 3, 2, 2) >> 24, 0u);
    EXPECT_EQ(Px(g, 3, 3, 3), White);
    EXPECT_TRUE(g.Transparent());

    int changes = 0;
    g.OnChange = [&](TObject *) { ++changes; };
    g.SetFrameIndex(3);
    // Setting the index it already has must not raise a second OnChange.
    g.SetFrameIndex(3);
    EXPECT_EQ(changes, 1);
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(clBlack);
    b.Canvas()->FillRect(TRect(0, 0, 4, 4));
    b.Canvas()->Draw(0, 0, &g);
    EXPECT_EQ(b.Canvas()->Pixels(3, 3), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(2, 2), clBlack) << "transparent pixels leave the canvas";
    EXPECT_THROW(g.SetFrameIndex(4), EInvalidGraphicOperation);

    TGIFImage copy;
    copy.Assign(&g);
    EXPECT_EQ(copy.FrameCount(), 4);
    EXPECT_EQ(copy.FrameIndex(), 3);
    EXPECT_EQ(Px(copy, 1, 2, 2), Green);
}

TEST(Gif, InterlacedRowsAndFramesPastTheScreenLandRight)
{
    TGifFrame f = Solid(0, 0, 2, 11, 0);
    // Each row's colour follows from its number, so a misplaced row shows. If the stored order
    // were kept, row 8, which is red, would land on row 1, where green is expected.
    for (int y = 0; y < 11; ++y)
        f.Pixels[size_t(y * 2)] = f.Pixels[size_t(y * 2 + 1)] = uint8_t(y % 4);
    f.Interlace = true;
    // It covers columns 1 to 5 and rows 9 to 12, of which the 2 x 11 screen shows only column 1 in
    // rows 9 and 10.
    TGifFrame wide = Solid(1, 9, 5, 4, 2); // reaches past the right and bottom edges
    TGIFImage g;
    Load(g, MakeGif(2, 11, {f, wide}));
    const uint32_t want[4] = {Red, Green, Blue, White};
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(Px(g, 0, 0, y), want[y % 4]) << "row " << y;
    EXPECT_EQ(Px(g, 1, 1, 10), Blue);
    EXPECT_EQ(Px(g, 1, 0, 10), want[10 % 4]);
}

TEST(Gif, DamagedFilesRaiseAndLeaveTheImageAsItWas)
{
    const std::string good = MakeGif(3, 2, {Solid(0, 0, 3, 2, 1), Solid(0, 0, 1, 1, 2)});
    std::string noMap = MakeGif(3, 2, {Solid(0, 0, 3, 2, 1)});
    // Byte 10 follows the 6-byte signature and the two 16-bit sizes; its top bit says that a
    // global colour table is present.
    noMap[10] = char(noMap[10] & 0x7F); // no global colour table: its bytes now read as blocks
    std::string huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF); // 65535 x 65535 screen
    struct Case
    {
        const char *Name;
        std::string Bytes;
    };
    // The first 13 bytes are the signature and the 7-byte screen descriptor. The shortest cut
    // takes off just the trailer, so a file whose frames are all complete must still be refused.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not a GIF", "GIX" + good.substr(3)},
        {"header only", good.substr(0, 13)},
        {"cut in the first frame", good.substr(0, good.size() / 2)},
        {"cut before the trailer", good.substr(0, good.size() - 1)},
        {"no colour table", noMap},
        {"huge screen", huge},
    };
    // A 2 x 2 blue picture differs in size from the 3 x 2 fixtures, so anything kept from a failed
    // load would show. It is loaded once and has to outlast every case.
    TGIFImage g;
    Load(g, MakeGif(2, 2, {Solid(0, 0, 2, 2, 2)}));
    for (const Case &c : cases) {
        try {
            Load(g, c.Bytes);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EInvalidGraphic &e) {
            // Finding the text at position 0 makes this a test for the prefix; the rest of the
            // message may vary.
            EXPECT_EQ(std::string(e.what()).rfind("GIF image is not valid: ", 0), 0u) << c.Name << ": " << e.what();
        }
        EXPECT_EQ(g.Width(), 2) << c.Name;
        ASSERT_EQ(g.FrameCount(), 1) << c.Name;
        EXPECT_EQ(Px(g, 0, 1, 1), Blue) << c.Name;
    }

    // A picture keeps its graphic when a damaged file fails to load.
    kit::TempDir dir;
    WriteFile(dir.File("good.gif"), good);
    // The header takes 13 bytes and the four-colour table 12, so 20 bytes end inside the table.
    WriteFile(dir.File("bad.gif"), good.substr(0, 20));
    TPicture pic;
    pic.LoadFromFile(dir.File("good.gif"));
    EXPECT_THROW(pic.LoadFromFile(dir.File("bad.gif")), EInvalidGraphic);
    ASSERT_NE(dynamic_cast<TGIFImage *>(pic.Graphic()), nullptr);
    // Two frames show that the graphic is still the one from good.gif.
    EXPECT_EQ(static_cast<TGIFImage *>(pic.Graphic())->FrameCount(), 2);
}
