// Pictures and their format registry, JPEG images, icons, system colours,
// the screen model, and the common canvas utilities.
#include <cstdlib>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "GraphicsTestUtil.h"
#include "TestUtil.h"
#include "ZuCanvasUtils.h"
#include "vcl/Graphics.h"
#include "vcl/Jpeg.h"
#include "vcl/TestFont.h"

using namespace vcl;

namespace {

// A graphic for the registry test that draws nothing and has no size. ClassName carries the kind
// given by the factory, which shows the registration that served a file, and Loaded records that
// the stream was handed over.
class TFakeGraphic : public TGraphic
{
public:
    explicit TFakeGraphic(std::string Kind = "A") : FKind(std::move(Kind)) {}
    std::string ClassName() const override { return "TFake" + FKind; }
    void Draw(TCanvas *, const TRect &) override {}
    bool Empty() const override { return true; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream *) override { Loaded = true; }
    void SaveToStream(TStream *) override {}
    bool Loaded = false;
    std::string FKind;
};

} // namespace

// The registry is reached through static calls and outlives the TPicture, so the test takes out
// both formats it adds. The class name given at registration is the key by which each one is
// removed.
TEST(Picture, TheFormatRegisteredLastServesAnExtension)
{
    kit::TempDir dir;
    std::string path = dir.File("x.fak");
    WriteFileBytes(path, "data");
    TPicture::RegisterFileFormat("FAK", "first", "TFakeA", [] { return std::make_unique<TFakeGraphic>("A"); });
    // The same extension in other letters and with a dot must meet the first entry, or
    // LoadFromFile would not find both for x.fak.
    TPicture::RegisterFileFormat(".fak", "second", "TFakeB", [] { return std::make_unique<TFakeGraphic>("B"); });
    TPicture p;
    int changes = 0;
    p.OnChange = [&](TObject *) { ++changes; };
    p.LoadFromFile(path);
    ASSERT_NE(p.Graphic(), nullptr);
    EXPECT_EQ(p.Graphic()->ClassName(), "TFakeB");
    EXPECT_TRUE(static_cast<TFakeGraphic *>(p.Graphic())->Loaded);
    EXPECT_GE(changes, 1);
    TPicture::UnregisterGraphicClass("TFakeB");
    p.LoadFromFile(path);
    EXPECT_EQ(p.Graphic()->ClassName(), "TFakeA");
    TPicture::UnregisterGraphicClass("TFakeA");
    EXPECT_THROW(p.LoadFromFile(path), EInvalidGraphic);
    EXPECT_EQ(p.Graphic()->ClassName(), "TFakeA"); // a failed load keeps the graphic
    EXPECT_NE(TPicture::FindFileFormat("JPG"), nullptr);
    EXPECT_NE(TPicture::GraphicFilter().find("*.bmp"), std::string::npos);
}

TEST(Picture, SetGraphicCopiesAndBitmapReplaces)
{
    TBitmap b;
    gt::Prepare(b, 2, 2);
    TPicture p;
    p.SetGraphic(&b);
    ASSERT_NE(p.Graphic(), &b);
    EXPECT_EQ(p.Width(), 2);
    b.SetSize(5, 5);
    EXPECT_EQ(p.Width(), 2); // a copy, not a reference
    TJPEGImage j;
    p.SetGraphic(&j);
    EXPECT_EQ(p.Graphic()->ClassName(), "TJPEGImage");
    // Asking for Bitmap() while the picture holds another class swaps in a TBitmap and drops the
    // JPEG, so a mere look at it can lose the content.
    p.Bitmap()->SetSize(3, 1);
    EXPECT_EQ(p.Graphic()->ClassName(), "TBitmap");
    p.SetGraphic(nullptr);
    EXPECT_EQ(p.Graphic(), nullptr);
}

TEST(Jpeg, RoundTripThroughLibjpegAndBrokenData)
{
    TBitmap b;
    b.SetSize(16, 8);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(Rect(0, 0, 8, 8));
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(Rect(8, 0, 16, 8));
    TJPEGImage j;
    j.Assign(&b);
    j.CompressionQuality = 95;
    std::string data = j.SaveToBytes();
    ASSERT_GT(data.size(), 100u);
    // Every JPEG stream starts with the marker FF D8. The cast is needed because a plain char may
    // be signed, and 0xFF would compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
    TJPEGImage k;
    k.LoadFromBytes(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    EXPECT_EQ(k.Width(), 16);
    EXPECT_EQ(k.Height(), 8);
    TBitmap out;
    out.SetSize(16, 8);
    out.Canvas()->Draw(0, 0, &k);
    win::COLORREF left = ColorToRGB(out.Canvas()->Pixels(2, 4)), right = ColorToRGB(out.Canvas()->Pixels(13, 4));
    EXPECT_GT(win::GetRValue(left), 230); // lossy, but close
    EXPECT_LT(win::GetBValue(left), 25);
    EXPECT_GT(win::GetBValue(right), 230);
    EXPECT_THROW(k.SetWidth(3), EInvalidGraphicOperation);
    std::string broken = data.substr(0, 40);
    EXPECT_THROW(k.LoadFromBytes(reinterpret_cast<const uint8_t *>(broken.data()), broken.size()), EInvalidGraphic);
    EXPECT_EQ(k.Width(), 16); // unchanged
    EXPECT_THROW(k.LoadFromBytes(reinterpret_cast<const uint8_t *>("not a jpeg"), 10), EInvalidGraphic);
}

TEST(Jpeg, DecodedPixelsDrawInPartsAndReadAsScanLines)
{
    // Four flat quadrants, so the lossy codec keeps each one's colour.
    TBitmap b;
    b.SetSize(32, 32);
    const TColor quads[4] = {clRed, clLime, clBlue, clWhite};
    for (int q = 0; q < 4; ++q) {
        b.Canvas()->Brush()->SetColor(quads[q]);
        // q % 2 picks the column and q / 2 the row: q = 2 gives Rect(0, 16, 16, 32), the lower
        // left quadrant in blue.
        b.Canvas()->FillRect(Rect(16 * (q % 2), 16 * (q / 2), 16 * (q % 2) + 16, 16 * (q / 2) + 16));
    }
    TJPEGImage j;
    j.Assign(&b);
    j.CompressionQuality = 100;
    const std::string data = j.SaveToBytes();
    TJPEGImage k;
    k.LoadFromBytes(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    ASSERT_EQ(k.Bitmap()->PixelFormat(), pf24bit);
    // Accepts a difference below 24 in each channel, enough for coding loss and far too little to
    // confuse two quadrants.
    auto near = [](win::COLORREF a, TColor b) {
        win::COLORREF c = ColorToRGB(b);
        return std::abs(int(win::GetRValue(a)) - int(win::GetRValue(c))) < 24 &&
               std::abs(int(win::GetGValue(a)) - int(win::GetGValue(c))) < 24 &&
               std::abs(int(win::GetBValue(a)) - int(win::GetBValue(c))) < 24;
    };

    // Only the lower-right quarter reaches a small canvas drawn from (-16, -16).
    TBitmap small;
    small.SetSize(8, 8);
    // Pixel (4, 4) then shows picture pixel (20, 20), which lies in the white quadrant.
    small.Canvas()->Draw(-16, -16, &k);
    EXPECT_TRUE(near(ColorToRGB(small.Canvas()->Pixels(4, 4)), clWhite));
    // A clipped canvas: the picture lands only inside the clip.
    TBitmap clipped;
    clipped.SetSize(40, 40);
    clipped.Canvas()->Brush()->SetColor(clBlack);
    clipped.Canvas()->FillRect(Rect(0, 0, 40, 40));
    win::HRGN r = win::CreateRectRgn(20, 0, 24, 4);
    win::SelectClipRgn(clipped.Canvas()->Handle(), r);
    // The handle goes before anything is drawn, so the canvas must keep its clip without it.
    win::DeleteObject(r);
    clipped.Canvas()->Draw(0, 0, &k);
    EXPECT_TRUE(near(ColorToRGB(clipped.Canvas()->Pixels(21, 2)), clLime));
    EXPECT_EQ(ColorToRGB(clipped.Canvas()->Pixels(2, 2)), 0u);

    // The 24-bit rows are the drawn pixels; writing them changes the picture.
    for (int y : {2, 20}) {
        const auto *row = static_cast<const uint8_t *>(k.Bitmap()->ScanLine(y));
        for (int x : {3, 19}) {
            // A pf24bit row stores blue, green, red, so x = 3 reads bytes 9 to 11 from the last to
            // the first.
            win::COLORREF c = win::RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            EXPECT_TRUE(near(c, quads[(y / 16) * 2 + x / 16])) << x << "," << y;
        }
    }
    auto *row = static_cast<uint8_t *>(k.Bitmap()->ScanLine(5));
    row[0] = 0x11, row[1] = 0x22, row[2] = 0x33;
    // Writing through ScanLine goes past the image, so DIBChanged has to follow before the next
    // Draw is expected to show the new bytes.
    k.DIBChanged();
    TBitmap out;
    out.SetSize(2, 8);
    out.Canvas()->Draw(0, 0, &k);
    EXPECT_EQ(ColorToRGB(out.Canvas()->Pixels(0, 5)), win::RGB(0x33, 0x22, 0x11));
}

TEST(Icon, LoadsDrawsAndRefusesResizing)
{
    // One 2 x 2 32-bit image: header, colour rows (bottom-up), AND mask rows.
    std::string img;
    // Appends the value with its lowest byte first, as the icon format stores it whatever the
    // machine's own byte order.
    auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            img += char((v >> (8 * i)) & 0xFF);
    };
    auto p16 = [&](uint16_t v) {
        img += char(v & 0xFF);
        img += char(v >> 8);
    };
    // The 40-byte bitmap header. Its height is 4 for a 2-pixel image because it counts the colour
    // rows and the mask rows together.
    p32(40), p32(2), p32(4), p16(1), p16(32), p32(0), p32(0), p32(0), p32(0), p32(0), p32(0);
    p32(0xFFFF0000), p32(0x00000000); // bottom row: opaque red, transparent
    p32(0x800000FF), p32(0xFF00FF00); // top row: half blue (premultiplied would be 0x80), opaque green
    p32(0), p32(0);                   // mask rows
    std::string ico;
    auto q16 = [&](uint16_t v) {
        ico += char(v & 0xFF);
        ico += char(v >> 8);
    };
    auto q32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            ico += char((v >> (8 * i)) & 0xFF);
    };
    q16(0), q16(1), q16(1);
    ico += char(2), ico += char(2), ico += char(0), ico += char(0);
    // The image starts at byte 22, after the 6-byte header and one 16-byte entry; its size is 40 +
    // 16 + 8 = 64 bytes.
    q16(1), q16(32), q32(uint32_t(img.size())), q32(22);
    ico += img;
    TStringStream s(ico);
    TIcon icon;
    icon.LoadFromStream(&s);
    EXPECT_EQ(icon.Width(), 2);
    EXPECT_THROW(icon.SetWidth(3), EInvalidGraphicOperation);
    TBitmap b;
    gt::Prepare(b, 2, 2);
    b.Canvas()->Draw(0, 0, &icon);
    EXPECT_EQ(b.Canvas()->Pixels(0, 1), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clLime);
    // Type 2 marks a cursor, not an icon. The explicit length 6 is needed because the literal
    // begins with a zero byte.
    TStringStream bad(std::string("\0\0\2\0\1\0", 6));
    EXPECT_THROW(icon.LoadFromStream(&bad), EInvalidGraphic);
    EXPECT_EQ(icon.Width(), 2);
    TStringStream out;
    icon.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), ico);
}

TEST(SystemModel, ColoursScreenCursorVersionAndLocale)
{
    // The high byte 0xFF marks a system colour and the low byte is its index, which ColorToRGB
    // looks up on use; a change by SetSysColor therefore shows without touching the constant.
    EXPECT_EQ(clBtnFace, static_cast<TColor>(0xFF00000F));
    EXPECT_EQ(ColorToRGB(clBtnFace), win::GetSysColor(win::COLOR_BTNFACE));
    win::SetSysColor(win::COLOR_BTNFACE, win::RGB(1, 2, 3));
    EXPECT_EQ(ColorToRGB(clBtnFace), win::RGB(1, 2, 3));
    win::ResetSysColors();
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);

    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1024);
    // Two monitors side by side, each given by its bounds, its work area and whether it is
    // primary. The primary's work area ends at 994, 30 rows above its lower edge.
    win::SetScreenModel({{win::RECT{0, 0, 1280, 1024}, win::RECT{0, 0, 1280, 994}, true},
                         {win::RECT{1280, 0, 2560, 1024}, win::RECT{1280, 0, 2560, 1024}, false}});
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1280);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CMONITORS), 2);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXVIRTUALSCREEN), 2560);
    win::RECT wa;
    ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &wa, 0));
    EXPECT_EQ(wa.bottom, 994);
    // The handles count the monitors from 1 in the order given, with 0 for none. Both points at x
    // 5000 lie right of the last monitor, which ends at 2560.
    EXPECT_EQ(win::MonitorFromPoint(win::POINT{1500, 10}, win::MONITOR_DEFAULTTONULL), 2);
    EXPECT_EQ(win::MonitorFromPoint(win::POINT{5000, 10}, win::MONITOR_DEFAULTTONULL), 0);
    EXPECT_EQ(win::MonitorFromPoint(win::POINT{5000, 10}, win::MONITOR_DEFAULTTONEAREST), 2);
    // Screen model, colours and cursor are shared by the whole process, so each is put back for
    // the tests that follow.
    win::ResetScreenModel();
    win::SetCursorPos(10, 20);
    win::POINT pt;
    win::GetCursorPos(&pt);
    EXPECT_EQ(pt, (win::POINT{10, 20}));
    win::SetCursorPos(0, 0);

    win::OSVERSIONINFOA v;
    ASSERT_TRUE(win::GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
    EXPECT_GE(v.dwMajorVersion, 6u); // the skin engine's code 0
    EXPECT_EQ(win::GetSystemDefaultLCID(), 2052u);
}

TEST(CanvasUtils, FitTextToWidth)
{
    TTestFontScope font;
    TBitmap b;
    b.SetSize(10, 10);
    TCanvas *c = b.Canvas();
    struct Case
    {
        std::wstring Text;
        int Max;
        std::wstring Suffix, Expected;
    };
    // The test font is 6 px per narrow character. In the second case 7 * 6 = 42 exceeds 36, the
    // suffix takes 18, and the remaining 18 hold three characters. In the fourth the suffix alone
    // is wider than 12, so the result is the first character and as much of the suffix as fits.
    const std::vector<Case> cases = {
        {L"abcdef", 36, L"...", L"abcdef"},              // fits (36 px)
        {L"abcdefg", 36, L"...", L"abc..."},             // prefix plus suffix
        {L"\u4E2D\u6587\u5B57", 30, L"..", L"\u4E2D.."}, // double-width characters, 12 px each
        {L"abcdefg", 12, L"...", L"a."},                 // even one character and the suffix do not fit
        {L"abc", 0, L"...", L""},
        {L"", 0, L"...", L""},
    };
    for (const auto &k : cases)
        EXPECT_EQ(zu::FitTextToWidth(k.Text, c, k.Max, k.Suffix), k.Expected) << k.Max;
}

TEST(CanvasUtils, DrawOutlinedTextDrawsNineTimesAndRestoresTheCanvas)
{
    TTestFontScope font;
    TBitmap b;
    b.SetSize(12, 15);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(Rect(0, 0, 12, 15));
    b.Canvas()->Font()->SetColor(clGreen);
    // The four diagonal copies in blue come first, then the four straight ones in red, then the
    // text in black; a later copy covers an earlier one where they meet.
    zu::DrawOutlinedText(b.Canvas(), 2, 1, "I", clBlack, clRed, clBlue);
    EXPECT_EQ(b.Canvas()->Font()->Color(), clGreen);
    // The brush has to be clear while drawing, or each copy would paint its background over the
    // one before.
    EXPECT_EQ(b.Canvas()->Brush()->Style(), bsSolid);
    EXPECT_EQ(b.Canvas()->Brush()->Color(), clWhite);
    // the glyph box of "I" at (2, 1) covers x 3..6, y 3..11
    EXPECT_EQ(b.Canvas()->Pixels(3, 3), clBlack); // the text itself last
    EXPECT_EQ(b.Canvas()->Pixels(2, 3), clRed);   // drawn at (X-1, Y): edge colour wins over the corners
    EXPECT_EQ(b.Canvas()->Pixels(2, 2), clBlue);  // only the diagonal copy reaches here
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite); // the brush stayed clear
    EXPECT_TRUE(kit::GoldenMatch(b.Surface(), "outlined_text"));
}
