// The picture's own operations: pixels, size, copies, the chunk registry,
// the gamma tables and pictures made from bitmap pixels.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;

namespace {

// Codes the position into the colour, so a pixel read from the wrong place shows. Red is the low
// byte of X, and blue is X >> 8 because 400 columns do not fit one byte: columns 44 and 300 both
// have red 44, but blue 0 and 1.
Bytes Rgb400x20()
{
    std::vector<Bytes> Rows(20, Bytes(400 * 3));
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 400; ++X) {
            Rows[Y][3 * X] = uint8_t(X);
            Rows[Y][3 * X + 1] = uint8_t(Y);
            Rows[Y][3 * X + 2] = uint8_t(X >> 8);
        }
    return TPngWriter().IHDR(400, 20, 8, 2).IDATRows(Rows, 0).IEND().Data();
}

TEST(PngApi, GetPixelInsideAndOutside)
{
    ox::TPNGImage Image;
    LoadBytes(Image, Rgb400x20());
    EXPECT_EQ(Image.GetPixel(300, 10), ox::PngRGB(300 & 255, 10, 1));
    // The nearest misses on the four sides: 400 is the first column past the right edge, 20 the
    // first row past the bottom. Once a header is loaded, reading outside gives 0 and does not
    // throw.
    for (auto [X, Y] : {std::pair{400, 10}, {-1, 0}, {0, -1}, {0, 20}})
        EXPECT_EQ(Image.GetPixel(X, Y), 0u) << X << "," << Y;
}

TEST(PngApi, SetPixelStoresColourOrNearestEntry)
{
    ox::TPNGImage Rgb;
    LoadBytes(Rgb, Rgb400x20());
    Rgb.SetPixel(5, 5, ox::PngRGB(1, 2, 3));
    EXPECT_EQ(Rgb.GetPixel(5, 5), ox::PngRGB(1, 2, 3));
    Rgb.SetPixel(400, 5, ox::PngRGB(1, 2, 3)); // outside: nothing

    ox::TPNGImage Pal;
    LoadBytes(Pal, TPngWriter()
                       .IHDR(2, 1, 4, 3)
                       .Chunk("PLTE", {0, 0, 0, 250, 10, 10, 10, 250, 10})
                       .IDATRows({{0x00}})
                       .IEND()
                       .Data());
    // The palette cannot hold (200, 40, 30), so the write picks an entry. Entry 1 is off by 50, 30
    // and 20, while black is off by 200, 40 and 30 and entry 2 by 190, 210 and 20.
    Pal.SetPixel(1, 0, ox::PngRGB(200, 40, 30));
    EXPECT_EQ(HeldPixel(*Pal.Header(), 1, 0), 1u);
    EXPECT_EQ(Pal.GetPixel(1, 0), ox::PngRGB(250, 10, 10));
    // At depth 4 both pixels share one byte, so SetPixel must change its own nibble and leave the
    // neighbour's.
    EXPECT_EQ(HeldPixel(*Pal.Header(), 0, 0), 0u);

    ox::TPNGImage Grey;
    LoadBytes(Grey, TPngWriter().IHDR(1, 1, 4, 0).IDATRows({{0x00}}).IEND().Data());
    // Grey of depth 4 has 16 levels, 17 apart: 100 is 15 away from entry 5 (85) and 2 away from
    // entry 6.
    Grey.SetPixel(0, 0, ox::PngRGB(100, 100, 100)); // nearest ramp level is 102 (entry 6)
    EXPECT_EQ(HeldPixel(*Grey.Header(), 0, 0), 6u);
    EXPECT_EQ(Grey.GetPixel(0, 0), ox::PngRGB(102, 102, 102));
}

TEST(PngApi, SizeIsFixedAndEmptyPicturesHaveNoHeader)
{
    ox::TPNGImage Image;
    EXPECT_TRUE(Image.GetEmpty());
    EXPECT_EQ(Image.GetWidth(), 0);
    EXPECT_EQ(Image.GetHeight(), 0);
    EXPECT_FALSE(Image.GetTransparent());
    // With no header the size reads 0, but reading a pixel throws. ErrorOf returns the exception's
    // text, or an empty string when nothing was thrown.
    EXPECT_EQ(ErrorOf([&] { Image.GetPixel(0, 0); }), ox::EPngNoHeaderText);
    EXPECT_EQ(ErrorOf([&] { Image.SetWidth(5); }), ox::EPngCannotResizeText);
    EXPECT_EQ(ErrorOf([&] { Image.SetHeight(5); }), ox::EPngCannotResizeText);
    LoadBytes(Image, Rgb400x20());
    EXPECT_FALSE(Image.GetEmpty());
    EXPECT_EQ(Image.GetWidth(), 400);
    EXPECT_EQ(Image.GetHeight(), 20);
    EXPECT_EQ(ErrorOf([&] { Image.SetWidth(5); }), ox::EPngCannotResizeText);
}

TEST(PngApi, AssignPNGMakesAnIndependentCopy)
{
    ox::TPNGImage Source;
    // The source carries several kinds of state to copy: interlacing, a gamma of 45000, an extra
    // chunk and a colour key of (1, 2, 3), which is also its first pixel. With Adam7 a 2 x 1
    // picture has pixel 0 in pass 1 and pixel 1 in pass 6; the other passes are empty and have no
    // rows.
    LoadBytes(Source, TPngWriter()
                          .IHDR(2, 1, 8, 2, 1)
                          .Chunk("gAMA", {0, 0, 0xAF, 0xC8})
                          .Chunk("tRNS", {0, 1, 0, 2, 0, 3})
                          .Chunk("vpAg", {1})
                          .IDATRows({{1, 2, 3}, {200, 100, 50}}) // passes 1 and 6
                          .IEND()
                          .Data());
    Source.Filters = ox::FilterBit(ox::pfSub);
    ox::TPNGImage Copy;
    Copy.AssignPNG(Source);
    EXPECT_EQ(Copy.InterlaceMethod, 1);
    EXPECT_EQ(Copy.Filters, ox::FilterBit(ox::pfSub));
    EXPECT_EQ(Copy.GammaTable(), Source.GammaTable());
    EXPECT_EQ(Copy.Chunks().Count(), Source.Chunks().Count());
    EXPECT_EQ(Copy.TransparencyMode(), ox::ptmBit);
    EXPECT_EQ(Copy.TransparentColor(), Source.TransparentColor());
    EXPECT_EQ(SaveBytes(Copy), SaveBytes(Source));
    // If the two pictures shared their pixel storage, this write would show in Source too and both
    // reads would be equal.
    Copy.SetPixel(0, 0, ox::PngRGB(9, 9, 9));
    EXPECT_NE(Source.GetPixel(0, 0), Copy.GetPixel(0, 0));
}

TEST(PngApi, ChunksAssignOnlyFromTheirOwnClass)
{
    ox::TPNGImage Image;
    ox::TChunk_gAMA Gamma(&Image);
    ox::TChunk_tRNS Trns(&Image);
    ox::TChunk Plain(&Image);
    EXPECT_EQ(ErrorOf([&] { Gamma.Assign(Trns); }), ox::EPngChunksNotCompatibleText);
    // Being the base class is not enough: a plain TChunk refuses a gAMA chunk as well.
    EXPECT_EQ(ErrorOf([&] { Plain.Assign(Gamma); }), ox::EPngChunksNotCompatibleText);
    ox::TChunk_gAMA Other(&Image);
    Other.Gamma = 45455;
    EXPECT_EQ(ErrorOf([&] { Gamma.Assign(Other); }), "");
    EXPECT_EQ(Gamma.Gamma, 45455u);
}

TEST(PngApi, RegisteredChunkClassesAreUsedByType)
{
    // RegisterChunk gets the class and no object, so the type is also offered as a static
    // function; the virtual GetName answers for a chunk that already exists.
    struct TChunk_abCd : ox::TChunk
    {
        using TChunk::TChunk;
        static std::string ClassChunkName() { return "abCd"; }
        std::string GetName() const override { return "abCd"; }
    };
    ox::RegisterChunk<TChunk_abCd>();
    ox::TPNGImage Image;
    // IHDR is item 0, which makes the two chunks under test items 1 and 2. In PNG a capital first
    // letter marks a critical chunk, yet the unknown "ABCD" is kept and does not stop the load.
    LoadBytes(Image, TPngWriter().IHDR(1, 1, 8, 0).Chunk("abCd", {1}).Chunk("ABCD", {2}).IDATRows({{0}}).IEND().Data());
    EXPECT_NE(dynamic_cast<TChunk_abCd *>(Image.Chunks().Item(1)), nullptr);
    // Types compare case-sensitively: "ABCD" is an unknown chunk.
    EXPECT_EQ(typeid(*Image.Chunks().Item(2)), typeid(ox::TChunk));
    EXPECT_EQ(Image.Chunks().Item(2)->GetName(), "ABCD");
}

TEST(PngApi, GammaTables)
{
    ox::TPNGImage Image;
    for (int I = 0; I < 256; ++I)
        ASSERT_EQ(Image.GammaTable()[I], I);
    // Gamma 1.0: each entry is round(255 * (i / 255) ^ (1 / 2.2)).
    Image.InitializeGamma(100000);
    // 0 and 255 stay fixed under any positive exponent. For 128, 128 / 255 is 0.502, its power 1 /
    // 2.2 is 0.731, and times 255 that is 186.4, rounded to 186.
    EXPECT_EQ(Image.GammaTable()[0], 0);
    EXPECT_EQ(Image.GammaTable()[128], 186);
    EXPECT_EQ(Image.GammaTable()[255], 255);
    // The curve is not one to one: 254 and 255 both become 255. The inverse therefore cannot
    // always give back I; the rule is that its answer maps forward to the same output again.
    for (int I = 0; I < 256; ++I)
        EXPECT_EQ(Image.GammaTable()[Image.InverseTable()[Image.GammaTable()[I]]], Image.GammaTable()[I]) << I;
    // 1 / 2.2 as a file gamma is (almost) the identity.
    Image.InitializeGamma(45455);
    EXPECT_EQ(Image.GammaTable()[100], 100);
    // Loading resets the tables.
    LoadBytes(Image, TPngWriter().IHDR(1, 1, 8, 0).IDATRows({{0}}).IEND().Data());
    EXPECT_EQ(Image.GammaTable()[128], 128);
}

TEST(PngApi, PicturesFromBitmapPixels)
{
    // 24-bit with a transparent colour: RGB of depth 8 with a colour key.
    const uint8_t Rows24[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 1, 2, 3, 0, 0};
    // A row is 6 bytes of pixels in the order blue, green, red and 2 bytes of padding, hence the
    // stride of 8. The bytes 1, 2, 3 are RGB (3, 2, 1), the transparent colour, found at (0, 0)
    // and (1, 1).
    ox::TPNGImage Rgb;
    Rgb.AssignPixels(2, 2, 24, Rows24, 8, nullptr, true, ox::PngRGB(3, 2, 1));
    EXPECT_EQ(Rgb.Header()->ColorType, 2);
    EXPECT_EQ(Rgb.Header()->BitDepth, 8);
    EXPECT_EQ(Rgb.TransparencyMode(), ox::ptmBit);
    EXPECT_EQ(Rgb.TransparentColor(), ox::PngRGB(3, 2, 1));
    EXPECT_EQ(Rgb.GetPixel(1, 0), ox::PngRGB(6, 5, 4));
    std::vector<uint32_t> S(4, 0xABCDEF);
    Rgb.DrawPartOnto(S.data(), 2, 2, 2, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(S, (std::vector<uint32_t>{0xABCDEF, 0x060504, 0x090807, 0xABCDEF}));

    // 4-bit with a colour table: a palette of 16 entries, alpha 255 before
    // the first entry of the transparent colour and 0 for it.
    std::vector<ox::TPngQuad> Table(16);
    for (int I = 0; I < 16; ++I)
        Table[I] = ox::TPngQuad{uint8_t(I), uint8_t(I), uint8_t(I * 2), 0};
    const uint8_t Rows4[] = {0x12, 0, 0, 0};
    ox::TPNGImage Pal;
    Pal.AssignPixels(2, 1, 4, Rows4, 4, Table.data(), true, ox::PngRGB(4, 2, 2));
    EXPECT_EQ(Pal.Header()->ColorType, 3);
    EXPECT_EQ(Pal.Header()->BitDepth, 4);
    EXPECT_EQ(Pal.Header()->PaletteCount(), 16);
    auto *Trns = Pal.Chunks().ItemFromClass<ox::TChunk_tRNS>();
    ASSERT_NE(Trns, nullptr);
    // Palette entries past the end of tRNS count as opaque, so the chunk can stop at entry 2 and
    // needs 3 bytes, not 16.
    EXPECT_EQ(Trns->Data(), (Bytes{255, 255, 0}));
    EXPECT_EQ(Pal.TransparencyMode(), ox::ptmBit);
    std::vector<std::string> Names;
    for (int I = 0; I < Pal.Chunks().Count(); ++I)
        Names.push_back(Pal.Chunks().Item(I)->GetName());
    EXPECT_EQ(Names, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));

    // An empty bitmap is refused with its own text, and the picture stays.
    for (auto [W, H] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
        try {
            Pal.AssignPixels(W, H, 24, Rows24, 8, nullptr, false, 0);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::Exception &E) {
            EXPECT_STREQ(E.what(), ox::EPngEmptyBitmapText);
        }
        // A 24-bit source would give colour type 2; still finding 3 shows that a refused size
        // leaves the old picture in place.
        EXPECT_EQ(Pal.Header()->ColorType, 3);
    }

    // Both write files that read back the same.
    for (auto *P : {&Rgb, &Pal}) {
        ox::TPNGImage Again;
        LoadBytes(Again, SaveBytes(*P));
        EXPECT_EQ(Again.Header()->ImageData(), P->Header()->ImageData());
        EXPECT_EQ(Again.TransparencyMode(), ox::ptmBit);
        EXPECT_EQ(Again.TransparentColor(), P->TransparentColor());
    }
}

} // namespace

namespace {

TEST(PngApi, LogicalPaletteOfGreyAndPalettePictures)
{
    ox::TPNGImage Pal;
    LoadBytes(Pal, TPngWriter().IHDR(1, 1, 8, 3).Chunk("PLTE", {1, 2, 3, 4, 5, 6}).IDATRows({{1}}).IEND().Data());
    const auto *P = Pal.GetPalette();
    ASSERT_NE(P, nullptr);
    // PLTE stores red first and the quad blue first, so 4, 5, 6 turns round. Entries past the
    // file's two are zero.
    EXPECT_EQ((*P)[1], (ox::TPngQuad{6, 5, 4, 0}));
    EXPECT_EQ((*P)[2], ox::TPngQuad{});
    EXPECT_EQ(Pal.GetPalette(), P); // kept

    ox::TPNGImage Grey;
    LoadBytes(Grey, TPngWriter().IHDR(1, 1, 1, 0).IDATRows({{0}}).IEND().Data());
    ASSERT_NE(Grey.GetPalette(), nullptr);
    EXPECT_EQ((*Grey.GetPalette())[1], (ox::TPngQuad{255, 255, 255, 0}));

    ox::TPNGImage Rgb;
    LoadBytes(Rgb, TPngWriter().IHDR(1, 1, 8, 2).IDATRows({{1, 2, 3}}).IEND().Data());
    EXPECT_EQ(Rgb.GetPalette(), nullptr);
}

} // namespace

TEST(PngApi, ClipboardFormatIsTheDrawnBitmap)
{
    ox::TPNGImage Image;
    LoadBytes(Image, Rgb400x20());
    win::UINT Format = 0;
    win::HANDLE Data = nullptr;
    Image.SaveToClipboardFormat(Format, Data);
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Format, win::CF_BITMAP);

    // Read back: the same pixels, no transparency.
    ox::TPNGImage Back;
    Back.LoadFromClipboardFormat(Format, Data);
    // Loading does not take over the handle, so the caller frees it; the live count at the end
    // checks that nothing is left.
    win::GlobalFree(Data);
    EXPECT_EQ(Back.Width(), 400);
    EXPECT_EQ(Back.Height(), 20);
    EXPECT_EQ(Back.TransparencyMode(), ox::ptmNone);
    for (auto [X, Y] : {std::pair{0, 0}, {300, 10}, {399, 19}})
        EXPECT_EQ(Back.GetPixel(X, Y), Image.GetPixel(X, Y)) << X << "," << Y;

    // An empty picture has nothing to give; a foreign format is refused.
    ox::TPNGImage Empty;
    EXPECT_THROW(Empty.SaveToClipboardFormat(Format, Data), vcl::Exception);
    EXPECT_THROW(Back.LoadFromClipboardFormat(win::CF_TEXT, nullptr), vcl::EInvalidGraphic);
    EXPECT_EQ(Back.Width(), 400);
    EXPECT_EQ(win::LiveGlobalCount(), 0u);
}
