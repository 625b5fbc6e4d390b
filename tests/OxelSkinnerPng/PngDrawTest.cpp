// Drawing a picture whole or in part onto a 32-bit surface: golden pixels of
// an RGBA picture with alpha 0, 128 and 255 over a background, and the
// normalising and cutting of source rectangles in every mode.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;

namespace {

struct TSurface
{
    int W, H;
    std::vector<uint32_t> Px;
    TSurface(int Width, int Height) : W(Width), H(Height), Px(size_t(Width) * Height, B) {}
};

struct TDrawCase
{
    const char *Name;
    int X, Y;
    int L, T, R, Bo;
    std::vector<uint32_t> Want; // 5 x 3 surface
};

TEST(PngDraw, GoldenPixelsWholeAndInPart)
{
    ox::TPNGImage Image;
    LoadBytes(Image, RgbaPicture());
    ASSERT_EQ(Image.TransparencyMode(), ox::ptmPartial);
    const TDrawCase Cases[] = {
        {"whole at (1, 1)", 1, 1, 0, 0, 3, 2, {B, B, B, B, B, /**/ B, B, o, O, B, /**/ B, P, p, B, B}},
        {"whole at the origin", 0, 0, 0, 0, 3, 2, {B, o, O, B, B, /**/ P, p, B, B, B, /**/ B, B, B, B, B}},
        {"right column at (4, 0)", 4, 0, 2, 0, 3, 2, {B, B, B, B, O, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
        {"reversed rectangle", 0, 1, 3, 2, 1, 0, {B, B, B, B, B, /**/ o, O, B, B, B, /**/ p, B, B, B, B}},
        {"rectangle past the picture", 0, 0, 1, 1, 10, 10, {p, B, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
        {"negative corner becomes 0", 2, 0, -5, -5, 2, 1, {B, B, B, o, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
        {"cut by the surface's left and top",
         -1,
         -1,
         0,
         0,
         3,
         2,
         {p, B, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
        {"cut by the surface's right and bottom",
         3,
         2,
         0,
         0,
         3,
         2,
         {B, B, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, o}},
        {"empty rectangle", 0, 0, 1, 1, 1, 2, {B, B, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
        {"rectangle wholly outside", 0, 0, 3, 0, 6, 2, {B, B, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TSurface S(5, 3);
        Image.DrawPartOnto(S.Px.data(), S.W, S.H, S.W, C.X, C.Y, C.L, C.T, C.R, C.Bo);
        EXPECT_EQ(S.Px, C.Want);
    }
}

TEST(PngDraw, BlendRuleAtEveryAlpha)
{
    // new = (src * a + 255 + (255 - a) * old) div 256: alpha 0 keeps the
    // background exactly, alpha 255 gives the source exactly.
    for (int A : {0, 1, 127, 128, 254, 255}) {
        ox::TPNGImage Image;
        LoadBytes(Image, TPngWriter().IHDR(1, 1, 8, 6).IDATRows({{255, 0, 77, uint8_t(A)}}).IEND().Data());
        uint32_t Px = 0xFF00FF80; // its alpha byte is left alone
        Image.DrawPartOnto(&Px, 1, 1, 1, 0, 0, 0, 0, 1, 1);
        auto Ch = [&](int Src, int Old) { return uint32_t((Src * A + 255 + (255 - A) * Old) / 256); };
        EXPECT_EQ(Px, 0xFF000000u | (Ch(255, 0) << 16) | (Ch(0, 255) << 8) | Ch(77, 128)) << A;
    }
}

TEST(PngDraw, OpaqueAndKeyedModesAreCutToo)
{
    // Palette picture 2 x 1 with entry 1 transparent: a rectangle reaching
    // past the picture draws only what the picture has.
    Bytes Keyed = TPngWriter()
                      .IHDR(2, 1, 8, 3)
                      .Chunk("PLTE", {1, 2, 3, 4, 5, 6})
                      .Chunk("tRNS", {255, 0})
                      .IDATRows({{0, 1}})
                      .IEND()
                      .Data();
    Bytes Opaque = TPngWriter().IHDR(2, 1, 8, 2).IDATRows({{1, 2, 3, 4, 5, 6}}).IEND().Data();
    for (auto *File : {&Keyed, &Opaque}) {
        ox::TPNGImage Image;
        LoadBytes(Image, *File);
        TSurface S(4, 1);
        Image.DrawPartOnto(S.Px.data(), S.W, S.H, S.W, 1, 0, -3, 0, 9, 7);
        uint32_t Second = File == &Keyed ? B : 0x040506;
        EXPECT_EQ(S.Px, (std::vector<uint32_t>{B, 0x010203, Second, B}));
    }
}

TEST(PngDraw, NothingWithoutPixels)
{
    ox::TPNGImage Image;
    TSurface S(2, 2);
    Image.DrawPartOnto(S.Px.data(), S.W, S.H, S.W, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(S.Px, std::vector<uint32_t>(4, B));
}

} // namespace
