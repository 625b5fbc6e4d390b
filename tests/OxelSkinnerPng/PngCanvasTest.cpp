// The picture as a graphic of the class library: drawing on canvases (whole
// and in part, golden images), conversions to and from bitmaps, and its
// registration with the picture container.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "PngTestUtil.h"
#include "TestUtil.h"

using namespace pngtest;

namespace {

// A background bitmap of W x H in colour B.
std::unique_ptr<vcl::TBitmap> Background(int W, int H)
{
    auto Bmp = std::make_unique<vcl::TBitmap>();
    Bmp->SetPixelFormat(vcl::pf32bit);
    Bmp->SetSize(W, H);
    Bmp->Canvas()->Brush()->SetColor(vcl::TColor(win::RGB(10, 120, 255)));
    Bmp->Canvas()->FillRect(vcl::Rect(0, 0, W, H));
    return Bmp;
}

std::vector<uint32_t> Pixels(vcl::TBitmap &Bmp)
{
    std::vector<uint32_t> Out;
    const win::TSurface &S = Bmp.Surface();
    for (int Y = 0; Y < S.Height(); ++Y)
        for (int X = 0; X < S.Width(); ++X)
            Out.push_back(S.Row(Y)[X] & 0xFFFFFF);
    return Out;
}

TEST(PngCanvas, GoldenImagesWholeAndInPart)
{
    ox::TPNGImage Image;
    LoadBytes(Image, RgbaPicture());
    // Whole, through the canvas's Draw, at (1, 1).
    auto Whole = Background(5, 3);
    Whole->Canvas()->Draw(1, 1, &Image);
    // The 3 x 2 picture covers columns 1 to 3 of rows 1 and 2. Its first and last pixels are fully
    // transparent, so the background stays at (1, 1) and (3, 2).
    EXPECT_EQ(Pixels(*Whole), (std::vector<uint32_t>{B, B, B, B, B, /**/ B, B, o, O, B, /**/ B, P, p, B, B}));
    EXPECT_TRUE(kit::GoldenMatch(Whole->Surface(), "png_draw_whole"));

    // In part: the right two columns at (0, 0), a reversed rectangle at
    // (3, 1) and a rectangle reaching past the picture at (2, 0).
    auto Part = Background(5, 3);
    Image.DrawPart(Part->Canvas(), 0, 0, vcl::Rect(1, 0, 3, 1));
    // Left 2, top 2, right 0, bottom 1 is put in order as (0, 1, 2, 2): the first two pixels of
    // the second row. They land at (3, 1) in their normal order, so a reversed rectangle does not
    // mirror.
    Image.DrawPart(Part->Canvas(), 3, 1, vcl::Rect(2, 2, 0, 1));
    // The rectangle is cut to the picture, leaving the last column. Its upper pixel goes to (2,
    // 0); its lower one is transparent and leaves (2, 1) as it was.
    Image.DrawPart(Part->Canvas(), 2, 0, vcl::Rect(2, 0, 10, 10));
    EXPECT_EQ(Pixels(*Part), (std::vector<uint32_t>{o, O, O, B, B, /**/ B, B, B, P, p, /**/ B, B, B, B, B}));
    EXPECT_TRUE(kit::GoldenMatch(Part->Surface(), "png_draw_part"));
}

TEST(PngCanvas, DrawIntoALargerRectangleIsUnscaled)
{
    ox::TPNGImage Image;
    LoadBytes(Image, RgbaPicture());
    auto Bmp = Background(5, 3);
    Image.Draw(Bmp->Canvas(), vcl::Rect(1, 0, 5, 3));
    EXPECT_EQ(Pixels(*Bmp), (std::vector<uint32_t>{B, B, o, O, B, /**/ B, P, p, B, B, /**/ B, B, B, B, B}));
    // A smaller rectangle shows the picture's top-left part.
    auto Small = Background(5, 3);
    Small->Canvas()->StretchDraw(vcl::Rect(0, 0, 2, 1), &Image);
    EXPECT_EQ(Pixels(*Small), (std::vector<uint32_t>{B, o, B, B, B, /**/ B, B, B, B, B, /**/ B, B, B, B, B}));
}

TEST(PngCanvas, DrawingKeepsToTheCanvasClipAndOrigin)
{
    ox::TPNGImage Image;
    LoadBytes(Image, TPngWriter().IHDR(3, 1, 8, 2).IDATRows({{1, 1, 1, 2, 2, 2, 3, 3, 3}}).IEND().Data());
    auto Bmp = Background(5, 2);
    win::HDC Dc = Bmp->Canvas()->Handle();
    // The order of these two calls matters, as the clip rectangle is given in logical units. Set
    // while the origin is still (0, 0), it covers device columns 0 to 2. The moved origin then
    // puts the three pixels at columns 1 to 3 of row 1, and the third is clipped. With the origin
    // moved first, the clip would move along and the third pixel would show.
    win::IntersectClipRect(Dc, 0, 0, 3, 2);
    win::SetViewportOrgEx(Dc, 1, 1, nullptr);
    Image.DrawPart(Bmp->Canvas(), 0, 0, vcl::Rect(0, 0, 3, 1));
    EXPECT_EQ(Pixels(*Bmp), (std::vector<uint32_t>{B, B, B, B, B, /**/ B, 0x010101, 0x020202, B, B}));
}

TEST(PngCanvas, KeyedPaletteOverACanvas)
{
    ox::TPNGImage Image;
    // Entries 1 and 2 are the same red, but tRNS makes entry 1 transparent and does not reach
    // entry 2. Transparency must follow the index: a test by colour would also drop the third
    // pixel.
    LoadBytes(Image, TPngWriter()
                         .IHDR(3, 1, 8, 3)
                         .Chunk("PLTE", {9, 9, 9, 255, 0, 0, 255, 0, 0})
                         .Chunk("tRNS", {255, 0})
                         .IDATRows({{0, 1, 2}})
                         .IEND()
                         .Data());
    auto Bmp = Background(3, 1);
    Bmp->Canvas()->Draw(0, 0, &Image);
    EXPECT_EQ(Pixels(*Bmp), (std::vector<uint32_t>{0x090909, B, 0xFF0000}));
}

TEST(PngCanvas, AssignToBitmapKeepsTheHeldFormat)
{
    struct TCase
    {
        const char *File;
        vcl::TPixelFormat Format;
        bool Transparent;
    };
    // In these PngSuite names the digit after "n" is the colour type and the last two are the bit
    // depth. Grey of depth 16 arrives as 8 bits, and RGBA as 24 bits without transparency, since
    // its alpha has no place there. A colour key or a keyed palette does carry over as the
    // bitmap's transparent colour.
    const TCase Cases[] = {{"basn2c08.png", vcl::pf24bit, false}, {"basn3p04.png", vcl::pf4bit, false},
                           {"basn0g01.png", vcl::pf1bit, false},  {"basn0g16.png", vcl::pf8bit, false},
                           {"basn6a08.png", vcl::pf24bit, false}, {"tbrn2c08.png", vcl::pf24bit, true},
                           {"tp1n3p08.png", vcl::pf8bit, true}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        ox::TPNGImage Image;
        LoadBytes(Image, ReadFile(kit::DataPath(std::string("pngsuite/png/") + C.File)));
        vcl::TBitmap Bmp;
        Bmp.Assign(&Image);
        EXPECT_EQ(Bmp.PixelFormat(), C.Format);
        ASSERT_EQ(Bmp.Width(), Image.Width());
        ASSERT_EQ(Bmp.Height(), Image.Height());
        EXPECT_EQ(Bmp.Transparent(), C.Transparent);
        if (C.Transparent) {
            EXPECT_EQ(vcl::ColorToRGB(Bmp.TransparentColor()), Image.TransparentColor());
        }
        // Samples every fifth row and third column, which is enough to show swapped channels,
        // flipped rows or a wrong stride. PixelToColor is needed because the surface keeps red in
        // the high byte and GetPixel returns it in the low one.
        for (int Y = 0; Y < Bmp.Height(); Y += 5)
            for (int X = 0; X < Bmp.Width(); X += 3)
                ASSERT_EQ(win::PixelToColor(Bmp.Surface().Row(Y)[X]), Image.GetPixel(X, Y)) << X << "," << Y;
    }
    // Without a header the graphic base's rules apply.
    ox::TPNGImage Empty;
    vcl::TBitmap Bmp;
    EXPECT_NO_THROW(Bmp.Assign(&Empty));
}

TEST(PngCanvas, AssignFromBitmap)
{
    // 24 bits with a fixed transparent colour: RGB with a colour key.
    vcl::TBitmap Rgb;
    Rgb.SetPixelFormat(vcl::pf24bit);
    Rgb.SetSize(2, 1);
    Rgb.Canvas()->SetPixel(0, 0, vcl::TColor(win::RGB(1, 2, 3)));
    Rgb.Canvas()->SetPixel(1, 0, vcl::TColor(win::RGB(4, 5, 6)));
    Rgb.SetTransparentColor(vcl::TColor(win::RGB(4, 5, 6)));
    Rgb.SetTransparent(true);
    ox::TPNGImage FromRgb;
    FromRgb.Assign(&Rgb);
    EXPECT_EQ(FromRgb.Header()->ColorType, 2);
    EXPECT_EQ(FromRgb.TransparencyMode(), ox::ptmBit);
    EXPECT_EQ(FromRgb.TransparentColor(), ox::PngRGB(4, 5, 6));
    EXPECT_EQ(FromRgb.GetPixel(0, 0), ox::PngRGB(1, 2, 3));

    // 8 bits: a palette of 256 entries, no tRNS without transparency.
    vcl::TBitmap Pal;
    Pal.SetPixelFormat(vcl::pf8bit);
    Pal.SetSize(2, 2);
    Pal.Canvas()->SetPixel(1, 1, vcl::clRed);
    ox::TPNGImage FromPal;
    FromPal.Assign(&Pal);
    EXPECT_EQ(FromPal.Header()->ColorType, 3);
    EXPECT_EQ(FromPal.Header()->BitDepth, 8);
    EXPECT_EQ(FromPal.Header()->PaletteCount(), 256);
    EXPECT_EQ(FromPal.TransparencyMode(), ox::ptmNone);
    EXPECT_EQ(FromPal.GetPixel(1, 1), ox::PngRGB(255, 0, 0));

    // 32 bits are held as RGB; the result writes a valid file.
    auto Bg = Background(3, 2);
    // The fourth byte of a 32-bit bitmap is not read as alpha: the picture becomes colour type 2,
    // not 6.
    ox::TPNGImage From32;
    From32.Assign(Bg.get());
    EXPECT_EQ(From32.Header()->ColorType, 2);
    EXPECT_EQ(From32.GetPixel(2, 1), ox::PngRGB(10, 120, 255));
    ox::TPNGImage Again;
    LoadBytes(Again, SaveBytes(From32));
    EXPECT_EQ(Again.GetPixel(2, 1), ox::PngRGB(10, 120, 255));

    // Other graphics are refused as the class library refuses them.
    vcl::TIcon Icon;
    EXPECT_THROW(FromRgb.Assign(&Icon), vcl::EConvertError);
}

TEST(PngCanvas, GraphicInterface)
{
    ox::TPNGImage Image;
    int Changes = 0;
    Image.OnChange = [&](vcl::TObject *) { ++Changes; };
    EXPECT_TRUE(Image.Empty());
    LoadBytes(Image, RgbaPicture());
    // A load reports one change for the whole picture, not one for each chunk.
    EXPECT_EQ(Changes, 1);
    EXPECT_FALSE(Image.Empty());
    EXPECT_TRUE(Image.Transparent());
    EXPECT_EQ(ErrorOf([&] { Image.SetSize(4, 4); }), ox::EPngCannotResizeText);
    vcl::TGraphic *G = &Image;
    EXPECT_EQ(G->Width(), 3);
    ox::TPNGImage Copy;
    // The source is passed as a plain TGraphic, so Assign has to find out at run time that it is a
    // PNG; the equal saved bytes show that a full copy was made and not a conversion through a
    // bitmap.
    Copy.Assign(G);
    EXPECT_EQ(SaveBytes(Copy), SaveBytes(Image));
}

TEST(PngCanvas, RegisteredForTheExtensionPNG)
{
    auto Make = vcl::TPicture::FindFileFormat("PNG");
    ASSERT_TRUE(Make);
    EXPECT_NE(dynamic_cast<ox::TPNGImage *>(Make().get()), nullptr);
    EXPECT_NE(vcl::TPicture::GraphicFilter().find("Portable Network Graphic (*.png)"), std::string::npos);

    kit::TempDir Dir;
    std::string Name = Dir.File("Enter.png");
    // Pointer and size come from two separate calls, which works because both return the same
    // bytes and both temporaries live until the end of this statement.
    vcl::WriteFileBytes(Name, std::string(reinterpret_cast<const char *>(RgbaPicture().data()), RgbaPicture().size()));
    vcl::TPicture Picture;
    // The picture picks the class from the file's extension. The lookup above used "PNG" and this
    // name ends in "png", so case must not matter.
    Picture.LoadFromFile(Name);
    auto *Png = dynamic_cast<ox::TPNGImage *>(Picture.Graphic());
    ASSERT_NE(Png, nullptr);
    EXPECT_EQ(Png->Width(), 3);
    // A copy into a picture goes through the registered class too.
    vcl::TPicture Other;
    Other.SetGraphic(Png);
    EXPECT_NE(dynamic_cast<ox::TPNGImage *>(Other.Graphic()), nullptr);
}

} // namespace
