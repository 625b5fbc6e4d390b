// Transparency modes: how the header and the tRNS chunk choose the mode, the
// key colour, and what one row of pixels looks like drawn over a background.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;

namespace {

// No colour drawn by the cases below equals it, so a pixel that still holds it was left untouched.
constexpr uint32_t Bg = 0x336699; // surface pixel: 0xRRGGBB (B G R A in memory)

// One image with what the decoder must report about it and what it must paint. The same test body
// runs for every case, so a new mode or depth needs only a new entry.
struct TTransCase
{
    const char *Name;
    Bytes File;
    ox::TPNGTransparencyMode Mode;
    // Stays 0 for ptmNone and ptmPartial, which have no key. A 0 with ptmBit can also be a real
    // black key, or a key that no pixel can hold.
    ox::TPngColor Key;
    // Needs exactly one entry for each pixel of the image's width, because the test sizes the
    // surface from it.
    std::vector<uint32_t> Drawn; // one row drawn over Bg
};

// Builds a PNG of one row in memory. Row holds just the packed samples, the leftmost pixel in the
// highest bits: at depth 1 the byte 0x50 gives the pixels 0, 1, 0, 1.
Bytes Png(uint32_t Width, uint8_t Depth, uint8_t ColorType, const Bytes &Row,
          std::initializer_list<std::pair<const char *, Bytes>> Extra)
{
    TPngWriter W;
    W.IHDR(Width, 1, Depth, ColorType);
    // The list order is the file order. PNG wants gAMA before PLTE, PLTE before tRNS, and all of
    // them before the image data, so the cases must list them that way.
    for (auto &[Type, Data] : Extra)
        W.Chunk(Type, Data);
    W.IDATRows({Row});
    W.IEND();
    return W.Data();
}

// Two palette entries of three bytes each: index 0 is black, index 1 is red.
const Bytes BlackRed = {0, 0, 0, 255, 0, 0};

// A palette gets ptmBit when its tRNS holds a single alpha and that is 0, or one 0 among opaque
// entries; a middle alpha, several zeros or only 255 give ptmPartial. Entries past the end of tRNS
// are opaque, as index 2 is with {255, 0}. Grey and RGB images with a tRNS are keyed, and colour
// types with their own alpha channel are partial with or without one.
std::vector<TTransCase> TransparencyCases()
{
    // Low grey depths are stretched to 0..255: at depth 2 the byte 0x1B holds 0, 1, 2, 3, drawn as
    // 0, 85, 170, 255, so key 2 becomes 170. At depth 4 a sample of 3 becomes 51, or 0x33.
    // Blending is done for each channel: red 255 at alpha 128 over 51 gives 153 (0x99), green 0
    // over 102 gives 51 (0x33), and blue 0 over 153 gives 76 (0x4C).
    return {
        {"palette without tRNS draws opaque",
         Png(2, 8, 3, {0, 1}, {{"PLTE", BlackRed}}),
         ox::ptmNone,
         0,
         {0x000000, 0xFF0000}},
        // The one transparent entry is a key; an opaque entry of the same
        // colour stays visible because the key is matched by index.
        {"palette with one entry of alpha 0",
         Png(3, 8, 3, {0, 1, 2}, {{"PLTE", {0, 0, 0, 255, 0, 0, 255, 0, 0}}, {"tRNS", {255, 0}}}),
         ox::ptmBit,
         ox::PngRGB(255, 0, 0),
         {0x000000, Bg, 0xFF0000}},
        // One half-transparent entry blends; black pixels stay black.
        {"palette with one entry of alpha 128",
         Png(2, 8, 3, {0, 1}, {{"PLTE", BlackRed}, {"tRNS", {255, 128}}}),
         ox::ptmPartial,
         0,
         {0x000000, 0x99334C}},
        {"palette with several transparent entries",
         Png(3, 8, 3, {0, 1, 2}, {{"PLTE", {0, 255, 0, 0, 0, 255, 255, 255, 255}}, {"tRNS", {0, 0}}}),
         ox::ptmPartial,
         0,
         {Bg, Bg, 0xFFFFFF}},
        {"palette with an all-opaque tRNS",
         Png(2, 8, 3, {0, 1}, {{"PLTE", BlackRed}, {"tRNS", {255, 255}}}),
         ox::ptmPartial,
         0,
         {0x000000, 0xFF0000}},
        {"palette of depth 1 keyed",
         Png(4, 1, 3, {0x50}, {{"PLTE", BlackRed}, {"tRNS", {0}}}),
         ox::ptmBit,
         0,
         {Bg, 0xFF0000, Bg, 0xFF0000}},
        {"grey 1 with key 1",
         Png(4, 1, 0, {0x50}, {{"tRNS", {0, 1}}}),
         ox::ptmBit,
         ox::PngRGB(255, 255, 255),
         {0x000000, Bg, 0x000000, Bg}},
        {"grey 2 with key 2",
         Png(4, 2, 0, {0x1B}, {{"tRNS", {0, 2}}}),
         ox::ptmBit,
         ox::PngRGB(170, 170, 170),
         {0x000000, 0x555555, Bg, 0xFFFFFF}},
        {"grey 4 with key 15",
         Png(2, 4, 0, {0xF3}, {{"tRNS", {0, 15}}}),
         ox::ptmBit,
         ox::PngRGB(255, 255, 255),
         {Bg, 0x333333}},
        {"grey 4 with a key beyond the depth",
         Png(2, 4, 0, {0xF3}, {{"tRNS", {0, 16}}}),
         ox::ptmBit,
         0,
         {0xFFFFFF, 0x333333}},
        {"grey 8 with key 128",
         Png(2, 8, 0, {0x80, 0x81}, {{"tRNS", {0, 0x80}}}),
         ox::ptmBit,
         ox::PngRGB(128, 128, 128),
         {Bg, 0x818181}},
        // Through gamma, the key is the colour the keyed pixels are held in.
        {"grey 8 with key 128 and gamma",
         Png(2, 8, 0, {0x80, 0x81}, {{"gAMA", {0, 1, 0x86, 0xA0}}, {"tRNS", {0, 0x80}}}),
         ox::ptmBit,
         ox::PngRGB(0xBA, 0xBA, 0xBA),
         {Bg, 0xBBBBBB}},
        // Pixels are held at 8 bits: a 16-bit key matches on the high byte.
        {"grey 16 with key 0x1234",
         Png(3, 16, 0, {0x12, 0x34, 0x12, 0xFF, 0x13, 0x34}, {{"tRNS", {0x12, 0x34}}}),
         ox::ptmBit,
         ox::PngRGB(0x12, 0x12, 0x12),
         {Bg, Bg, 0x131313}},
        {"RGB 8 with a key",
         Png(2, 8, 2, {10, 20, 30, 10, 20, 31}, {{"tRNS", {0, 10, 0, 20, 0, 30}}}),
         ox::ptmBit,
         ox::PngRGB(10, 20, 30),
         {Bg, 0x0A141F}},
        {"RGB 16 with a key",
         Png(3, 16, 2, {10, 0, 20, 0, 30, 0, 10, 255, 20, 255, 30, 255, 11, 0, 20, 0, 30, 0},
             {{"tRNS", {10, 0, 20, 0, 30, 0}}}),
         ox::ptmBit,
         ox::PngRGB(10, 20, 30),
         {Bg, Bg, 0x0B141E}},
        {"grey with alpha",
         Png(3, 8, 4, {0x40, 0, 0x40, 128, 0x40, 255}, {}),
         ox::ptmPartial,
         0,
         {Bg, 0x3A536C, 0x404040}},
        {"RGBA",
         Png(5, 8, 6, {200, 100, 50, 0, 200, 100, 50, 1, 200, 100, 50, 128, 200, 100, 50, 254, 200, 100, 50, 255}, {}),
         ox::ptmPartial,
         0,
         {Bg, 0x346698, 0x7E6565, 0xC76433, 0xC86432}},
        {"RGBA 16",
         Png(2, 16, 6, {200, 9, 100, 9, 50, 9, 128, 9, 200, 9, 100, 9, 50, 9, 255, 0}, {}),
         ox::ptmPartial,
         0,
         {0x7E6565, 0xC86432}},
        {"RGBA ignores a tRNS chunk",
         Png(1, 8, 6, {200, 100, 50, 128}, {{"tRNS", {0, 200, 0, 100, 0, 50}}}),
         ox::ptmPartial,
         0,
         {0x7E6565}},
    };
}

TEST(PngTransparency, ModeKeyAndDrawnPixels)
{
    for (const auto &C : TransparencyCases()) {
        SCOPED_TRACE(C.Name);
        ox::TPNGImage Image;
        // A failed load leaves nothing to compare. The assertion leaves the whole test, so later
        // cases do not run either.
        ASSERT_EQ(ErrorOf([&] { LoadBytes(Image, C.File); }), "");
        EXPECT_EQ(Image.TransparencyMode(), C.Mode);
        // True for both other modes, even for a palette whose tRNS entries are all opaque.
        EXPECT_EQ(Image.GetTransparent(), C.Mode != ox::ptmNone);
        EXPECT_EQ(Image.TransparentColor(), C.Key);
        // Filled with the background first, so skipped pixels and blended ones both show against a
        // known colour.
        std::vector<uint32_t> Surface(C.Drawn.size(), Bg);
        Image.DrawPartOnto(Surface.data(), int(Surface.size()), 1, int(Surface.size()), 0, 0, 0, 0, Image.GetWidth(),
                           Image.GetHeight());
        EXPECT_EQ(Surface, C.Drawn);
    }
}

// A grey key takes 2 bytes and gets 1 here; an RGB key takes 6 and gets 4.
TEST(PngTransparency, ShortKeysAreInvalidPalettes)
{
    const std::pair<uint8_t, Bytes> Cases[] = {{0, {7}}, {2, {0, 1, 0, 2}}};
    for (auto &[ColorType, Key] : Cases) {
        // The row fits the colour type, one byte for grey and three for RGB, so the short key is
        // the only thing wrong with the file.
        Bytes File = Png(1, 8, ColorType, ColorType == 0 ? Bytes{1} : Bytes{1, 2, 3}, {{"tRNS", Key}});
        ox::TPNGImage Image;
        EXPECT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), ox::EPngInvalidPaletteText) << int(ColorType);
    }
}

} // namespace
