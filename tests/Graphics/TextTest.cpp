// Text: measuring and drawing with the deterministic test font (golden images
// for the DrawText flags the skin uses), and one smoke test of real fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "GraphicsTestUtil.h"
#include "TestUtil.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/TestFont.h"
#include "win/WinFont.h"
#include "win/WinGbkText.h"

using namespace vcl;

namespace {

// A white 64 x 32 bitmap with black text and a clear brush.
void Blank(TBitmap &B, int W = 64, int H = 32)
{
    B.SetSize(W, H);
    B.Canvas()->Brush()->SetColor(clWhite);
    B.Canvas()->FillRect(Rect(0, 0, W, H));
    // The clear style comes last because the fill above needs a painting brush; text drawn
    // afterwards leaves the white around its glyphs alone.
    B.Canvas()->Brush()->SetStyle(bsClear);
    B.Canvas()->Font()->SetColor(clBlack);
}

} // namespace

// The numbers follow from the test font's cells: 6 pixels for an ASCII character, 12 for a Chinese
// one, 13 for a line. So "a中" gives 6 + 12 = 18, and the 13 splits into an ascent of 11 and a
// descent of 2.
TEST(Text, TestFontMetrics)
{
    TTestFontScope font;
    TBitmap b;
    Blank(b);
    TCanvas *c = b.Canvas();
    EXPECT_EQ(c->TextWidth("abc"), 18);
    EXPECT_EQ(c->TextWidth("中文"), 24);
    EXPECT_EQ(c->TextWidth("a中"), 18);
    EXPECT_EQ(c->TextWidth(""), 0);
    EXPECT_EQ(c->TextHeight(""), 13); // an empty text has the line height
    EXPECT_EQ(c->TextHeight("x"), 13);
    win::TEXTMETRICA tm;
    ASSERT_TRUE(win::GetTextMetricsA(c->Handle(), &tm));
    EXPECT_EQ(tm.tmAscent, 11);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    // TextOut leaves the pen at the end of the text: x becomes 3 + 2 * 6 = 15, while y stays at 4.
    c->TextOut(3, 4, "ab");
    EXPECT_EQ(c->PenPos(), Point(15, 4));
}

// The bitmap is 8 pixels wide and one line high, so columns 6 and 7 lie beyond the 6-pixel cell
// and stay white. The checked rows show the glyph box in columns 1 to 4, with edges at rows 2 and
// 10, the latter being the last row of the ascent.
TEST(Text, TextOutDrawsGlyphBoxesAndOpaqueBackground)
{
    TTestFontScope font;
    TBitmap b;
    Blank(b, 8, 13);
    // Blank left the brush clear and no style is set here, so the test also relies on SetColor
    // alone making the brush paint again.
    b.Canvas()->Brush()->SetColor(clRed); // opaque background in the brush colour
    b.Canvas()->TextOut(0, 0, "A");
    auto p = gt::Pic(b);
    EXPECT_EQ(p[0], "oooooo..");
    EXPECT_EQ(p[2], "o####o..");
    EXPECT_EQ(p[5], "o#oo#o..");
    EXPECT_EQ(p[10], "o####o..");
    EXPECT_EQ(p[12], "oooooo..");
}

TEST(Text, DrawTextCalcRect)
{
    TTestFontScope font;
    TBitmap b;
    Blank(b);
    win::HDC dc = b.Canvas()->Handle();
    struct Case
    {
        const char *Text;
        win::UINT Flags;
        // A copy of In goes into the call, and Out is what that copy must hold afterwards. A
        // bottom of 0 is fine, since DT_CALCRECT computes the bottom.
        win::RECT In, Out;
        int Height;
    };
    // Most results can be worked out in cells. "one two" needs 42 pixels and does not fit in 40,
    // so each word gets its own line: 3 * 13 = 39 high and 30 wide for "three". In "ab
    // abcdefghijk" a 30-pixel line holds five letters, giving "ab", "abcde", "fghij" and "k": 4 *
    // 13 = 52. A rectangle 2 pixels wide still takes one letter per line, 8 * 13 = 104. The tab
    // stop lies at 8 * 6 = 48, so "b" ends at 54.
    const std::vector<Case> cases = {
        {"abc", win::DT_CALCRECT | win::DT_SINGLELINE, {0, 0, 100, 100}, {0, 0, 18, 13}, 13},
        {"", win::DT_CALCRECT, {5, 5, 100, 100}, {5, 5, 5, 18}, 13},
        {"ab\r\nabcd", win::DT_CALCRECT, {0, 0, 100, 100}, {0, 0, 24, 26}, 26},
        {"ab\n", win::DT_CALCRECT, {0, 0, 100, 100}, {0, 0, 12, 13}, 13},
        // wrapped lines: as wide as the widest of them, not the rectangle
        {"one two three", win::DT_CALCRECT | win::DT_WORDBREAK, {0, 0, 40, 0}, {0, 0, 30, 39}, 39},
        {"ab\rabcd", win::DT_CALCRECT | win::DT_WORDBREAK, {0, 0, 500, 0}, {0, 0, 24, 26}, 26},
        {"abcdefgh", win::DT_CALCRECT | win::DT_WORDBREAK, {0, 0, 30, 0}, {0, 0, 48, 13}, 13},
        // the edit control's way: a word wider than the rectangle breaks
        {"abcdefgh", win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EDITCONTROL, {0, 0, 30, 0}, {0, 0, 30, 26}, 26},
        {"ab abcdefghijk",
         win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EDITCONTROL,
         {0, 0, 30, 0},
         {0, 0, 30, 52},
         52},
        {"abcdefgh", win::DT_CALCRECT | win::DT_WORDBREAK | win::DT_EDITCONTROL, {0, 0, 2, 0}, {0, 0, 6, 104}, 104},
        {"&File", win::DT_CALCRECT | win::DT_SINGLELINE, {0, 0, 100, 0}, {0, 0, 24, 13}, 13},
        {"a&&b", win::DT_CALCRECT | win::DT_SINGLELINE, {0, 0, 100, 0}, {0, 0, 18, 13}, 13},
        {"&File", win::DT_CALCRECT | win::DT_SINGLELINE | win::DT_NOPREFIX, {0, 0, 100, 0}, {0, 0, 30, 13}, 13},
        {"abcdefgh", win::DT_CALCRECT | win::DT_SINGLELINE | win::DT_END_ELLIPSIS, {0, 0, 30, 0}, {0, 0, 30, 13}, 13},
        {"中文中文", win::DT_CALCRECT | win::DT_WORDBREAK, {0, 0, 30, 0}, {0, 0, 24, 26}, 26},
        {"a\tb", win::DT_CALCRECT | win::DT_SINGLELINE | win::DT_EXPANDTABS, {0, 0, 200, 0}, {0, 0, 54, 13}, 13},
    };
    for (const auto &c : cases) {
        win::RECT r = c.In;
        // The return value is a height, not a bottom edge: the empty text starts at 5 and ends at
        // 18, yet returns 13.
        int h = win::DrawTextA(dc, c.Text, -1, &r, c.Flags);
        EXPECT_EQ(h, c.Height) << kit::Utf8(c.Text);
        EXPECT_EQ(r, c.Out) << kit::Utf8(c.Text) << " -> " << r.left << "," << r.top << "," << r.right << ","
                            << r.bottom;
    }
}

TEST(Text, DrawTextGoldenImages)
{
    TTestFontScope font;
    struct Case
    {
        // Names the golden image after a "text_" prefix, so it must be unique in this table.
        const char *Name;
        const char *Text;
        win::UINT Flags;
        win::RECT R;
    };
    using namespace win;
    // The usual rectangle leaves a 2-pixel margin in the 64 x 32 bitmap, where drawing outside it
    // would show. The "clipped" and "noclip" rectangles are 24 x 7, smaller than one 13-pixel line
    // and the 11 * 6 = 66 pixels of "Overflowing", so they differ only in what DT_NOCLIP lets
    // through.
    const std::vector<Case> cases = {
        {"left_top", "Hello", DT_LEFT | DT_TOP, {2, 2, 62, 30}},
        {"center_vcenter_single", "Hi 中", DT_CENTER | DT_VCENTER | DT_SINGLELINE, {2, 2, 62, 30}},
        {"right_vcenter_single", "Right", DT_RIGHT | DT_VCENTER | DT_SINGLELINE, {2, 2, 62, 30}},
        {"bottom_single", "Low", DT_BOTTOM | DT_SINGLELINE, {2, 2, 62, 30}},
        {"end_ellipsis", "A long caption text", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, {2, 2, 62, 30}},
        {"wordbreak", "one two three four", DT_WORDBREAK, {2, 2, 62, 30}},
        {"wordbreak_cjk_center", "中文文字换行", DT_WORDBREAK | DT_CENTER, {2, 2, 62, 30}},
        {"wordbreak_editcontrol", "http://x/abcdef", DT_WORDBREAK | DT_EDITCONTROL, {2, 2, 62, 30}},
        {"prefix", "&File a&&b", DT_SINGLELINE, {2, 2, 62, 30}},
        {"prefix_hidden", "&File", DT_SINGLELINE | DT_HIDEPREFIX, {2, 2, 62, 30}},
        {"noprefix", "&File", DT_SINGLELINE | DT_NOPREFIX, {2, 2, 62, 30}},
        {"expandtabs", "a\tb", DT_EXPANDTABS | DT_SINGLELINE, {2, 2, 62, 30}},
        {"clipped", "Overflowing", DT_SINGLELINE, {2, 2, 26, 9}},
        {"noclip", "Overflowing", DT_SINGLELINE | DT_NOCLIP, {2, 2, 26, 9}},
        {"multiline", "line1\r\nline2", 0, {2, 2, 62, 30}},
        {"rtlreading_right", "abc", DT_RTLREADING | DT_RIGHT | DT_SINGLELINE, {2, 2, 62, 30}},
    };
    for (const auto &c : cases) {
        TBitmap b;
        Blank(b);
        win::RECT r = c.R;
        win::DrawTextA(b.Canvas()->Handle(), c.Text, -1, &r, c.Flags);
        EXPECT_TRUE(kit::GoldenMatch(b.Surface(), std::string("text_") + c.Name));
    }
}

TEST(Text, StylesAndTextRect)
{
    TTestFontScope font;
    TBitmap b;
    Blank(b);
    TCanvas *c = b.Canvas();
    c->Font()->SetStyle({fsBold, fsUnderline});
    c->TextOut(2, 2, "Ab");
    c->Font()->SetStyle({fsStrikeOut});
    c->Font()->SetColor(clRed);
    c->TextOut(20, 2, "Ab");
    // TextRect needs a solid brush for its silver background. "Clipped" would run from x = 4 to 4
    // + 7 * 6 = 46, but the rectangle ends at 20. The text colour is still the red set above.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clSilver);
    c->Font()->SetStyle({});
    c->TextRect(Rect(2, 17, 20, 30), 4, 17, "Clipped");
    EXPECT_TRUE(kit::GoldenMatch(b.Surface(), "text_styles_textrect"));
}

TEST(Text, RealFontsAreFoundAndDrawCjk)
{
    for (const char *name : {"Tahoma", "Arial", "宋体"}) {
        win::TFontMatch m;
        ASSERT_TRUE(win::MatchFont(name, false, false, win::DEFAULT_CHARSET, m)) << kit::Utf8(name);
        EXPECT_FALSE(m.FileName.empty()) << kit::Utf8(name);
    }
    TBitmap b;
    Blank(b, 80, 30);
    b.Canvas()->Font()->SetName("宋体");
    b.Canvas()->Font()->SetSize(9);
    b.Canvas()->Font()->SetCharset(win::GB2312_CHARSET);
    // No TTestFontScope is set in this test. Were the test font active anyway, its boxes could
    // satisfy the loose limits below, so the test stops here.
    ASSERT_FALSE(b.Canvas()->Font()->Face()->IsTestFont());
    EXPECT_GT(b.Canvas()->TextWidth("中文"), 12);
    EXPECT_GT(b.Canvas()->TextHeight(""), 8);
    b.Canvas()->TextOut(2, 2, "中文");
    int dark = 0;
    auto &s = b.Surface();
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if ((s.Row(y)[x] & 0xFF) < 128)
                ++dark;
    EXPECT_GT(dark, 20); // real glyph strokes, not empty boxes
}

// How many mappings of File the process holds.
int MappingsOf(const std::string &File)
{
    // Linux lists one mapped region per line with the file's path at the end, hence the comparison
    // of line endings. The size check must come first, because the unsigned subtraction would wrap
    // on a line shorter than File.
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= File.size() && line.compare(line.size() - File.size(), File.size(), File) == 0)
            ++n;
    return n;
}

// Every size and style of a font reads one mapping of its file: a face
// mapping the file of its own holds a CJK collection resident once more for
// each size the forms use.
TEST(Text, FacesOfOneFontFileShareOneMapping)
{
    win::TFontMatch m;
    ASSERT_TRUE(win::MatchFont("宋体", false, false, win::GB2312_CHARSET, m));
    // Holds all 16 faces (8 heights, 2 weights) until the count, so that no mapping can go away
    // with a released face.
    std::vector<std::shared_ptr<win::TFontFace>> faces;
    for (int height : {-9, -11, -12, -13, -15, -17, -21, -27})
        for (int weight : {400, 700}) {
            win::LOGFONTA lf{};
            lf.lfHeight = height;
            lf.lfWeight = weight;
            lf.lfCharSet = win::GB2312_CHARSET;
            std::strcpy(lf.lfFaceName, "宋体");
            auto face = win::CreateFontFace(lf);
            ASSERT_TRUE(face);
            ASSERT_FALSE(face->IsTestFont());
            // Fetching a glyph makes each face really use its font data before the mappings are
            // counted.
            const win::TGlyphBitmap &g = face->Glyph(U'中');
            EXPECT_GT(g.Width, 0) << height;
            EXPECT_GT(g.Advance, 0) << height;
            faces.push_back(face);
        }
    EXPECT_EQ(MappingsOf(m.FileName), 1) << m.FileName;
}

TEST(Text, FontSizeAndHeight)
{
    // Size is in points and height in pixels at 96 per inch, negative for the character height: 8
    // * 96 / 72 = 10.67 rounds to -11, 9 gives -12, and -16 turns back into 12.
    TFont f;
    EXPECT_EQ(f.Name(), "Tahoma");
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.Height(), -11);
    f.SetSize(9);
    EXPECT_EQ(f.Height(), -12);
    f.SetHeight(-16);
    EXPECT_EQ(f.Size(), 12);
    int changes = 0;
    // Set only now, so the size changes above are not counted.
    f.OnChange = [&](TObject *) { ++changes; };
    f.SetColor(clRed);
    f.SetColor(clRed); // unchanged: no notice
    f.SetStyle({fsBold});
    EXPECT_EQ(changes, 2);
}

TEST(Text, ScreenFontsHoldOnlyInstalledFamilies)
{
    TStrings *fonts = Screen->Fonts();
    ASSERT_GT(fonts->Count(), 0) << "fontconfig lists no fonts";
    for (int i = 1; i < fonts->Count(); ++i)
        EXPECT_LT(win::AnsiCompareText(fonts->Strings(i - 1), fonts->Strings(i)), 0) << "sorted, each name once";

    // fontconfig answers any name with some font; the list knows the
    // difference between the substitute and the name asked for.
    win::TFontMatch m;
    ASSERT_TRUE(win::MatchFont("No Such Family Qx", false, false, 0, m));
    EXPECT_FALSE(m.Exact);
    EXPECT_GE(fonts->IndexOf(win::Utf8ToGbk(m.Family)), 0);
    EXPECT_LT(fonts->IndexOf("No Such Family Qx"), 0);
    // A family found by its English name is also found by its Chinese name
    // (the set-up installs this one).
    if (fonts->IndexOf("WenQuanYi Micro Hei") >= 0) {
        EXPECT_GE(fonts->IndexOf("文泉驿微米黑"), 0);
    }
    // Compares two yes-or-no answers, so a machine without the font passes too, as long as the
    // list and the matcher agree. m.Exact is read only after a successful match.
    for (const char *name : {"宋体", "SimSun"})
        EXPECT_EQ(fonts->IndexOf(name) >= 0, win::MatchFont(name, false, false, 134, m) && m.Exact) << name;

    fonts->Add("Made Up Family");
    Screen->ResetFonts();
    // The list is fetched again because the pointer in fonts dates from before the reset.
    EXPECT_LT(Screen->Fonts()->IndexOf("Made Up Family"), 0) << "read again from the system";
}
