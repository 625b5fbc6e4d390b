// Pictures on the clipboard: bitmaps go on as CF_BITMAP and CF_DIB (a packed
// DIB in a block) and come back with their format and pixels; graphics
// without a clipboard form, an empty clipboard and a broken block raise and
// change nothing.
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vcl/Clipbrd.h"
#include "vcl/Graphics.h"
#include "vcl/Jpeg.h"
#include "win/WinClipboard.h"

using namespace vcl;

namespace {

class ClipPicture : public ::testing::Test
{
protected:
    void SetUp() override { win::ResetClipboard(); }
    void TearDown() override
    {
        win::ResetClipboard();
        EXPECT_EQ(win::LiveGlobalCount(), 0u);
    }
    TClipboard Clip;
};

// A 5 x 3 picture with a different colour in every pixel (each one a
// palette entry when the format is indexed).
void Paint(TBitmap &B, TPixelFormat Format)
{
    B.SetPixelFormat(Format);
    B.SetSize(5, 3);
    if (Format == pf8bit) {
        std::vector<TRGBQuad> pal(256);
        for (int i = 0; i < 256; ++i)
            pal[size_t(i)] = TRGBQuad{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), 0};
        B.SetPalette(pal);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int i = y * 5 + x;
            const TColor c = Format == pf8bit
                                 ? TColor(win::RGB(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)))
                                 : TColor(win::RGB(uint8_t(10 + 16 * x), uint8_t(200 - 30 * y), uint8_t(i)));
            B.Canvas()->SetPixel(x, y, c);
        }
}

void ExpectSamePixels(TBitmap &A, TBitmap &B)
{
    ASSERT_EQ(A.Width(), B.Width());
    ASSERT_EQ(A.Height(), B.Height());
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            EXPECT_EQ(A.Canvas()->Pixels(x, y), B.Canvas()->Pixels(x, y)) << x << "," << y;
}

} // namespace

TEST_F(ClipPicture, BitmapsGoOnAsBitmapAndDibAndComeBackWithTheirFormat)
{
    for (TPixelFormat format : {pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(format));
        TBitmap source;
        Paint(source, format);
        Clip.Assign(&source);
        EXPECT_TRUE(Clip.HasFormat(win::CF_BITMAP));
        EXPECT_TRUE(Clip.HasFormat(win::CF_DIB));
        EXPECT_EQ(Clip.FormatCount(), 2);

        TBitmap back;
        back.Assign(&Clip);
        EXPECT_EQ(back.PixelFormat(), format);
        ExpectSamePixels(source, back);

        TPicture picture;
        picture.Assign(&Clip);
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
        ExpectSamePixels(source, *picture.Bitmap());
    }
}

TEST_F(ClipPicture, APicturesGraphicAndAJpegGoOnAsBitmaps)
{
    TBitmap source;
    Paint(source, pf24bit);
    TPicture picture;
    picture.SetGraphic(&source);
    Clip.Assign(&picture);
    TBitmap back;
    back.Assign(&Clip);
    ExpectSamePixels(source, back);

    // A JPEG goes on as its decoded pixels and takes a bitmap back in.
    TJPEGImage jpeg;
    jpeg.Assign(&source);
    Clip.Assign(&jpeg);
    TJPEGImage fromClip;
    win::OpenClipboard(nullptr);
    fromClip.LoadFromClipboardFormat(win::CF_DIB, win::GetClipboardData(win::CF_DIB));
    win::CloseClipboard();
    ExpectSamePixels(source, *fromClip.Bitmap());
}

TEST_F(ClipPicture, OneOpeningHoldsTextAndPictureTogether)
{
    TBitmap source;
    Paint(source, pf24bit);
    Clip.Open();
    Clip.SetAsText("caption");
    Clip.Assign(&source);
    Clip.Close();
    EXPECT_EQ(Clip.AsText(), "caption");
    EXPECT_TRUE(Clip.HasFormat(win::CF_BITMAP));
    // A later change starts afresh.
    Clip.Assign(&source);
    EXPECT_FALSE(Clip.HasFormat(win::CF_TEXT));
}

TEST_F(ClipPicture, RefusalsChangeNothing)
{
    Clip.SetAsText("kept");
    TBitmap target;
    Paint(target, pf24bit);
    const TColor before = target.Canvas()->Pixels(1, 1);

    // Nothing to read: a clear error, the bitmap as it was.
    EXPECT_THROW(target.Assign(&Clip), EInvalidGraphic);
    EXPECT_EQ(target.Width(), 5);

    // A graphic without a clipboard form, and an empty bitmap.
    TIcon icon;
    EXPECT_THROW(Clip.Assign(&icon), EInvalidGraphicOperation);
    TBitmap empty;
    EXPECT_THROW(Clip.Assign(&empty), EInvalidGraphicOperation);
    EXPECT_EQ(Clip.AsText(), "kept");
    EXPECT_EQ(Clip.FormatCount(), 1);

    // Held by another thread: the block made for it is freed.
    std::thread([] { win::OpenClipboard(nullptr); }).join();
    EXPECT_THROW(Clip.Assign(&target), EClipboardException);
    win::ResetClipboard();
    EXPECT_EQ(win::LiveGlobalCount(), 0u);

    // A broken block under CF_BITMAP: EInvalidGraphic, the bitmap unchanged.
    for (const std::string &bytes : {std::string("\x28\0\0\0", 4), std::string(40, '\xFF'), std::string()}) {
        win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
        std::memcpy(win::GlobalLock(h), bytes.data(), bytes.size());
        win::GlobalUnlock(h);
        Clip.SetAsHandle(win::CF_BITMAP, h);
        EXPECT_THROW(target.Assign(&Clip), EInvalidGraphic);
        EXPECT_EQ(target.Width(), 5);
        EXPECT_EQ(target.Canvas()->Pixels(1, 1), before);
    }
}
