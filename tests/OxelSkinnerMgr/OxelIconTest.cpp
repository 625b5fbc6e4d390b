/*
 * Checks how TOxelIcon reads, draws, saves and copies Windows icons, using icon files assembled
 * byte by byte in memory. Image builds the bytes of one picture, Ico puts a directory in front of
 * several of them, and Load and Save pass the result through streams. Drawing is judged by pixels
 * on a canvas that Grey has filled with a known colour, so an untouched pixel can be told from a
 * drawn one. The directory and the image headers hold separate sizes, and some tests make them
 * disagree on purpose.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OXOxelIcon.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

using namespace ox;

namespace {

void Put16(std::string &S, uint32_t V)
{
    S += char(V & 0xFF);
    S += char((V >> 8) & 0xFF);
}
void Put32(std::string &S, uint32_t V)
{
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

// One icon image: header, pixels bottom-up (Bpp 32: B G R A from Pixel, Bpp
// 24: B G R), then the AND mask (Mask(x, y) true = transparent).
std::string Image(int W, int H, int Bpp, const std::function<uint32_t(int, int)> &Pixel,
                  const std::function<bool(int, int)> &Mask = nullptr)
{
    std::string s;
    Put32(s, 40);
    Put32(s, uint32_t(W));
    Put32(s, uint32_t(2 * H));
    Put16(s, 1);
    Put16(s, uint32_t(Bpp));
    // Six zero fields bring the header to the 40 bytes announced in its first field: 16 written
    // above plus 24.
    for (int i = 0; i < 6; ++i)
        Put32(s, 0);
    // Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, and (72 + 31) / 32 *
    // 4 = 12 bytes, of which 9 hold colour.
    const int stride = (W * Bpp + 31) / 32 * 4;
    for (int y = H - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < W; ++x) {
            uint32_t p = Pixel(x, y);
            for (int b = 0; b < Bpp / 8; ++b)
                row += char((p >> (8 * b)) & 0xFF);
        }
        row.resize(size_t(stride), '\0');
        s += row;
    }
    const int mstride = (W + 31) / 32 * 4;
    for (int y = H - 1; y >= 0; --y) {
        std::string row(size_t(mstride), '\0');
        // The leftmost pixel takes the highest bit of its byte, so x = 2 sets 0x20.
        for (int x = 0; x < W; ++x)
            if (Mask && Mask(x, y))
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        s += row;
    }
    return s;
}

// One directory entry and its image bytes. W, H and Colors go into the directory only, so they
// need not match the header inside Data.
struct Entry
{
    int W, H, Colors;
    std::string Data;
};

std::string Ico(const std::vector<Entry> &Entries, int Type = 1)
{
    std::string s;
    Put16(s, 0);
    Put16(s, uint32_t(Type));
    Put16(s, uint32_t(Entries.size()));
    // Image data starts after the 6-byte head and 16 bytes per entry, so with two entries the
    // first image lies at 38. The second loop must append the images in the same order for the
    // offsets to hold.
    uint32_t offset = uint32_t(6 + 16 * Entries.size());
    for (const auto &e : Entries) {
        s += char(e.W);
        s += char(e.H);
        s += char(e.Colors);
        s += char(0);
        Put16(s, 1);
        Put16(s, 99); // not read: the bit count comes from the image
        Put32(s, uint32_t(e.Data.size()));
        Put32(s, offset);
        offset += uint32_t(e.Data.size());
    }
    for (const auto &e : Entries)
        s += e.Data;
    return s;
}

void Load(TOxelIcon &I, const std::string &Bytes)
{
    vcl::TStringStream ms(Bytes);
    I.LoadFromStream(&ms);
}

std::string Save(TOxelIcon &I)
{
    vcl::TMemoryStream ms;
    I.SaveToStream(&ms);
    std::string s(size_t(ms.Size()), '\0');
    ms.SetPosition(0);
    if (!s.empty())
        ms.ReadBuffer(s.data(), int64_t(s.size()));
    return s;
}

uint32_t Argb(int A, int R, int G, int B)
{
    return uint32_t(A) << 24 | uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B);
}

void Grey(vcl::TBitmap &B, int W, int H)
{
    B.SetSize(W, H);
    B.Canvas()->Brush()->SetColor(win::RGB(100, 150, 200));
    B.Canvas()->FillRect(vcl::TRect(0, 0, W, H));
}

// An opaque red image of 100 bytes: 40 of header, 3 colour rows of 16 and 3 mask rows of 4. The
// cut positions and patched bytes in later tests rely on this layout.
const std::string Red32 = Image(4, 3, 32, [](int, int) { return Argb(255, 255, 0, 0); });

TEST(OxelIcon, ReadsSizesAndDrawsTheFirstImage)
{
    std::string a = Red32;
    std::string b = Image(16, 2, 32, [](int, int) { return Argb(255, 0, 255, 0); });
    std::string c = Image(2, 9, 24, [](int, int) { return 0x0000FFu; });
    TOxelIcon icon;
    Load(icon, Ico({{4, 3, 0, a}, {16, 2, 0, b}, {2, 9, 16, c}}));
    ASSERT_EQ(icon.Items.size(), 3u);
    // The icon's size is the largest width and the largest height, taken separately: 16 comes from
    // the second image, 9 from the third.
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Height(), 9);
    EXPECT_EQ(icon.Items[0].BitCount, 32);
    EXPECT_EQ(icon.Items[2].BitCount, 24);
    EXPECT_EQ(icon.Items[2].Colors, 16);
    EXPECT_EQ(icon.ItemIndex, 0);
    vcl::TBitmap canvas;
    Grey(canvas, 20, 20);
    icon.Draw(canvas.Canvas(), vcl::TRect(1, 1, 19, 19)); // the rectangle's size is not used
    // Drawn at its own 4 x 3 size from (1, 1), the image covers columns 1 to 4 and rows 1 to 3;
    // (5, 3) and (4, 4) lie just outside.
    EXPECT_EQ(canvas.Canvas()->Pixels(1, 1), vcl::clRed);
    EXPECT_EQ(canvas.Canvas()->Pixels(4, 3), vcl::clRed);
    EXPECT_EQ(canvas.Canvas()->Pixels(5, 3), win::RGB(100, 150, 200));
    EXPECT_EQ(canvas.Canvas()->Pixels(4, 4), win::RGB(100, 150, 200));
    icon.ItemIndex = 7; // names no image: nothing
    icon.Draw(canvas.Canvas(), vcl::TRect(10, 10, 19, 19));
    EXPECT_EQ(canvas.Canvas()->Pixels(10, 10), win::RGB(100, 150, 200));
}

TEST(OxelIcon, AlphaBlendsByItsFormula)
{
    const int alphas[] = {0, 255, 128, 1};
    TOxelIcon icon;
    Load(icon, Ico({{4, 1, 0, Image(4, 1, 32, [&](int x, int) { return Argb(alphas[x], 10, 20, 250); })}}));
    vcl::TBitmap canvas;
    Grey(canvas, 6, 3);
    icon.Draw(canvas.Canvas(), vcl::TRect(1, 1, 5, 2));
    // Adding 255 before the shift makes both ends exact: alpha 0 gives (255 + 255 * d) >> 8 = d,
    // and alpha 255 gives (255 * s + 255) >> 8 = s. In between, s = 10, a = 128, d = 100 gives
    // 14235 >> 8 = 55.
    auto blend = [](int s, int a, int d) { return (s * a + 255 + (255 - a) * d) >> 8; };
    for (int x = 0; x < 4; ++x) {
        const int a = alphas[x];
        EXPECT_EQ(canvas.Canvas()->Pixels(1 + x, 1),
                  win::RGB(uint8_t(blend(10, a, 100)), uint8_t(blend(20, a, 150)), uint8_t(blend(250, a, 200))))
            << "alpha " << a;
    }
    EXPECT_EQ(canvas.Canvas()->Pixels(1, 1), win::RGB(100, 150, 200)); // alpha 0 leaves the canvas exactly
    EXPECT_EQ(canvas.Canvas()->Pixels(2, 1), win::RGB(10, 20, 250));   // alpha 255 gives the image exactly
}

TEST(OxelIcon, ImagesWithoutAlphaUseTheirMask)
{
    TOxelIcon icon;
    // At 24 bits per pixel there is no alpha byte, so the mask decides: columns 0 and 1 are drawn,
    // columns 2 and 3 leave the canvas as it was.
    Load(icon, Ico({{4, 2, 0,
                     Image(
                         4, 2, 24, [](int, int) { return 0x00FF00u; }, [](int x, int) { return x >= 2; })}}));
    vcl::TBitmap canvas;
    Grey(canvas, 8, 4);
    icon.Draw(canvas.Canvas(), vcl::TRect(0, 0, 8, 4));
    EXPECT_EQ(canvas.Canvas()->Pixels(1, 1), vcl::clLime);
    EXPECT_EQ(canvas.Canvas()->Pixels(3, 1), win::RGB(100, 150, 200));
}

TEST(OxelIcon, SavesPackedAndReadsBack)
{
    std::string a = Red32, b = Image(3, 3, 24, [](int x, int y) { return uint32_t(x * 50 + y); });
    TOxelIcon icon;
    std::string file = Ico({{4, 3, 0, a}, {3, 3, 8, b}});
    Load(icon, file);
    const std::string saved = Save(icon);
    std::string expected;
    Put16(expected, 0);
    Put16(expected, 1);
    Put16(expected, 2);
    const std::vector<std::pair<const std::string *, int>> items = {{&a, 0}, {&b, 8}};
    // Saved images lie end to end in item order: the first, 100 bytes long, starts at 38 and the
    // second at 138.
    uint32_t offset = 6 + 32;
    for (const auto &[data, colors] : items) {
        expected += char(data == &a ? 4 : 3);
        expected += char(3);
        expected += char(colors);
        expected += char(0);
        Put16(expected, 1);
        // The saved bit count is the one found in the image, not the 99 that Ico wrote into the
        // directory.
        Put16(expected, data == &a ? 32 : 24);
        Put32(expected, uint32_t(data->size()));
        Put32(expected, offset);
        offset += uint32_t(data->size());
    }
    expected += a + b;
    EXPECT_EQ(saved, expected);
    TOxelIcon back;
    Load(back, saved);
    ASSERT_EQ(back.Items.size(), 2u);
    EXPECT_EQ(back.Items[1].Data, icon.Items[1].Data);
    EXPECT_EQ(back.Items[1].Colors, 8);

    TOxelIcon none;
    EXPECT_EQ(Save(none), "");

    // Offsets count from where the stream stood when reading began.
    vcl::TStringStream ms("prefix" + file);
    ms.SetPosition(6);
    TOxelIcon shifted;
    shifted.LoadFromStream(&ms);
    EXPECT_EQ(shifted.Items.size(), 2u);
}

// A file that breaks off or contradicts itself must raise EInvalidGraphic with one fixed text.
// Images read completely before the break stay in the icon: the case cut 5 bytes into its second
// image keeps 1 item. The 10-byte image ends before offset 14, where its header would hold the bit
// count.
TEST(OxelIcon, BrokenFilesFailCleanly)
{
    const std::string good = Ico({{4, 3, 0, Red32}});
    struct Case
    {
        const char *Name;
        std::string Bytes;
        size_t ItemsKept;
    } cases[] = {
        {"empty", "", 0},
        {"short head", good.substr(0, 5), 0},
        {"type 2", Ico({{4, 3, 0, Red32}}, 2), 0},
        {"directory cut", good.substr(0, 6 + 10), 0},
        {"data cut", good.substr(0, good.size() - 1), 0},
        {"second image past the end", Ico({{4, 3, 0, Red32}, {4, 3, 0, Red32}}).substr(0, 6 + 32 + Red32.size() + 5),
         1},
        {"image smaller than its bit count field", Ico({{4, 3, 0, std::string(10, '\0')}}), 0},
    };
    for (const auto &c : cases) {
        TOxelIcon icon;
        try {
            Load(icon, c.Bytes);
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const vcl::EInvalidGraphic &e) {
            EXPECT_EQ(e.Message(), "Icon image is not valid") << c.Name;
        }
        EXPECT_EQ(icon.Items.size(), c.ItemsKept) << c.Name;
    }

    // Headers whose sizes disagree with the data are not drawn and read
    // nothing outside the image.
    std::string wide = Red32;
    wide[4] = char(0xFF); // header width 255 on 4 x 3 pixels of data
    std::string hugeHeader = Red32;
    hugeHeader[0] = char(0xF0);
    hugeHeader[1] = char(0xFF); // header size far past the data
    std::string colours = Red32;
    colours[32] = char(0xFF);
    colours[35] = char(0x7F); // an enormous used-colour count
    // Loading raises nothing for these three; the mismatch shows only in Draw, which must leave
    // the canvas at its fill colour.
    for (const std::string *img : {&wide, &hugeHeader, &colours}) {
        TOxelIcon icon;
        Load(icon, Ico({{4, 3, 0, *img}}));
        vcl::TBitmap canvas;
        Grey(canvas, 8, 8);
        icon.Draw(canvas.Canvas(), vcl::TRect(0, 0, 8, 8));
        EXPECT_EQ(canvas.Canvas()->Pixels(0, 0), win::RGB(100, 150, 200));
    }
    // An image of width 0 (the format's 256) is not drawn.
    TOxelIcon zero;
    Load(zero, Ico({{0, 3, 0, Red32}}));
    EXPECT_EQ(zero.Width(), 0);
    vcl::TBitmap canvas;
    Grey(canvas, 8, 8);
    zero.Draw(canvas.Canvas(), vcl::TRect(0, 0, 8, 8));
    EXPECT_EQ(canvas.Canvas()->Pixels(0, 0), win::RGB(100, 150, 200));
}

TEST(OxelIcon, SizesClipboardAndAssignment)
{
    TOxelIcon icon;
    Load(icon, Ico({{4, 3, 0, Red32}}));
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type to loop over.
    for (auto f : {+[](TOxelIcon &i) { i.SetWidth(5); }, +[](TOxelIcon &i) { i.SetHeight(5); }}) {
        try {
            f(icon);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::EInvalidGraphicOperation &e) {
            EXPECT_EQ(e.Message(), "Cannot change the size of an icon");
        }
    }
    win::UINT format = 0;
    win::HANDLE data = nullptr;
    EXPECT_THROW(icon.LoadFromClipboardFormat(win::CF_BITMAP, data), vcl::EInvalidGraphicOperation);
    EXPECT_THROW(icon.SaveToClipboardFormat(format, data), vcl::EInvalidGraphicOperation);
    EXPECT_EQ(data, nullptr);

    TOxelIcon copy;
    copy.Assign(&icon);
    EXPECT_EQ(copy.Items[0].Data, icon.Items[0].Data);
    EXPECT_NE(copy.Items[0].Data.data(), icon.Items[0].Data.data());

    vcl::TIcon platform;
    // A trip through the platform's icon class and back must return the image bytes unchanged.
    platform.Assign(&icon);
    EXPECT_EQ(platform.Width(), 4);
    TOxelIcon fromPlatform;
    fromPlatform.Assign(&platform);
    EXPECT_EQ(fromPlatform.Items.size(), 1u);
    EXPECT_EQ(fromPlatform.Items[0].Data, icon.Items[0].Data);

    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
    vcl::TFont font;
    EXPECT_THROW(copy.Assign(&font), vcl::Exception);
}

} // namespace
