// The scroll-bar skin values and both painters: the style and colour keys
// with their defaults, the cache's reload after a new skin, and every arrow,
// track and thumb state of both styles as golden images.
#include <gtest/gtest.h>

#include <memory>

#include "GoldenImage.h"
#include "OXOxelBitmap.h"
#include "OXScrollBarSkinner.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "ScrollSkin.h"

using namespace ox;
using vcl::TRect;

namespace {

constexpr vcl::TColor Backdrop = 0xFF00FF; // magenta: what the painters leave shows

// Tests call Load first and then read Cacher or hand it to a painter. One Cacher serves the whole
// test, so values kept from an earlier skin would show up after a second Load.
class ScrollBarPainters : public ::testing::Test
{
protected:
    // Switches the manager to a freshly written skin. File keeps the container on disk until the
    // next Load or the end of the test.
    void Load(const std::string &Xml)
    {
        File = std::make_unique<scrollfix::SkinFile>(Xml);
        // Going inactive, changing the name and going active again makes every Load a complete
        // change of skin, also when one is already active.
        Mgr.SetActive(false);
        Mgr.SetFileName(File->Path);
        Mgr.SetActive(true);
    }
    // Sets format, size and contents anew, so a bitmap can be cleared and reused between two
    // drawings.
    static void Clear(vcl::TBitmap &B, int W, int H)
    {
        B.SetPixelFormat(vcl::pf24bit);
        B.SetSize(W, H);
        B.Canvas()->Brush()->SetColor(Backdrop);
        B.Canvas()->FillRect(TRect(0, 0, W, H));
    }
    // Every element of one style: for each thickness (even and odd), a
    // horizontal row and a vertical column of the four arrows normal and
    // disabled, a track and thumbs long and short (with and without grip).
    win::TSurface Sheet(uint8_t Style)
    {
        // The painter comes from the argument and not from the skin's own style, so one loaded
        // skin serves the sheets of both styles.
        auto p = CreateScrollBarSkinner(Style, &Cacher);
        vcl::TBitmap b;
        // The rows end at x 161 and y 121, left of the columns that start at x 200; the last
        // column ends at x 312. A larger thickness or another element needs these sums checked
        // again.
        Clear(b, 340, 230);
        vcl::TCanvas *c = b.Canvas();
        int y = 4;
        for (int t : {17, 16, 12}) {
            int x = 4;
            for (uint8_t state : {sbsNormal, sbsArrowDisabled})
                for (uint8_t dir : {sbdLeft, sbdRight, sbdUp, sbdDown}) {
                    p->DrawArrowButton(c, TRect(x, y, x + t, y + t), sbkHorizontal, dir, state);
                    x += t + 3;
                }
            // The second row starts 3 pixels below the arrows: a track and a thumb 60 pixels long,
            // then a thumb of 14 that is too short for a grip.
            p->DrawTrack(c, TRect(4, y + t + 3, 64, y + 2 * t + 3), sbkHorizontal, sbsNormal);
            p->DrawThumb(c, TRect(68, y + t + 3, 128, y + 2 * t + 3), sbkHorizontal);
            p->DrawThumb(c, TRect(132, y + t + 3, 146, y + 2 * t + 3), sbkHorizontal);
            // the same vertically, in a column on the right
            const int vx = 200 + (t == 17 ? 0 : t == 16 ? 50 : 100);
            p->DrawTrack(c, TRect(vx, 4, vx + t, 54), sbkVertical, sbsNormal);
            p->DrawThumb(c, TRect(vx, 58, vx + t, 118), sbkVertical);
            p->DrawThumb(c, TRect(vx, 122, vx + t, 136), sbkVertical);
            // The arrows stand 20 pixels apart, which leaves a gap even at thickness 17. All four
            // directions are drawn with the vertical kind here, as the row above does with the
            // horizontal one.
            p->DrawArrowButton(c, TRect(vx, 140, vx + t, 140 + t), sbkVertical, sbdUp, sbsNormal);
            p->DrawArrowButton(c, TRect(vx, 160, vx + t, 160 + t), sbkVertical, sbdDown, sbsArrowDisabled);
            p->DrawArrowButton(c, TRect(vx, 180, vx + t, 180 + t), sbkVertical, sbdLeft, sbsNormal);
            p->DrawArrowButton(c, TRect(vx, 200, vx + t, 200 + t), sbkVertical, sbdRight, sbsArrowDisabled);
            // A band uses 2 * t + 3 pixels, which leaves 9 free below it: the bands start at y 4,
            // 50 and 94.
            y += 2 * t + 12;
        }
        return b.Surface();
    }

    // Declared first and so destroyed last, after Cacher and the skin file.
    TOXSkinMgr Mgr{nullptr};
    std::unique_ptr<scrollfix::SkinFile> File;
    TOXScrollBarSkinCacher Cacher;
};

TEST(ScrollBarStyle, OnlyExactNamesChooseAStyle)
{
    // The comparison minds case and spaces: "xp" and "XP " fall back to the standard style just as
    // an empty or unknown name does.
    const std::pair<const char *, uint8_t> cases[] = {
        {"Std", sbStyleStd}, {"XP", sbStyleXP}, {"xp", sbStyleStd}, {"", sbStyleStd}, {"XP ", sbStyleStd},
        {"Flat", sbStyleStd}};
    for (const auto &[text, style] : cases)
        EXPECT_EQ(ScrollBarStyleFromStr(text), style) << text;
}

TEST_F(ScrollBarPainters, CacheReadsTheKeysAndReloadsWithANewSkin)
{
    Load(scrollfix::ScrollBarXml("XP"));
    EXPECT_EQ(Cacher.GetStyle(), sbStyleXP);
    // A copy, so it has to be fetched again after the next Load.
    TScrollBarColors c = Cacher.GetColors();
    EXPECT_EQ(c.MainColor, win::RGB(200, 206, 214));
    EXPECT_EQ(c.ArrowColor, win::RGB(70, 78, 90));
    EXPECT_EQ(c.CornerColor, win::RGB(222, 226, 232));

    Load(scrollfix::ScrollBarXml("", false)); // no style, no colours
    EXPECT_EQ(Cacher.GetStyle(), sbStyleStd);
    c = Cacher.GetColors();
    // Colours absent from the skin read as 0, not as the values of the skin loaded before.
    for (vcl::TColor v : {c.MainColor, c.LightColor, c.DarkColor, c.ArrowColor, c.BackBarColor, c.CornerColor})
        EXPECT_EQ(v, 0u);
}

// A colour of 0 is black, so the button must cover its whole rectangle in black, with no backdrop
// left, and the thumb drawn over its corner must not show either.
TEST_F(ScrollBarPainters, SkinWithoutColoursPaintsBlack)
{
    Load(scrollfix::ScrollBarXml("Std", false));
    auto p = CreateScrollBarSkinner(Cacher.GetStyle(), &Cacher);
    vcl::TBitmap b;
    Clear(b, 20, 20);
    p->DrawArrowButton(b.Canvas(), TRect(0, 0, 20, 20), sbkVertical, sbdUp, sbsNormal);
    p->DrawThumb(b.Canvas(), TRect(0, 0, 10, 10), sbkVertical);
    // The assertion stops at the first wrong pixel, which avoids up to 400 failures for one cause.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(b.Canvas()->Pixels(x, y), vcl::clBlack) << x << "," << y;
}

TEST_F(ScrollBarPainters, StdArrowNarrowerThanFivePixelsIsItsTip)
{
    Load(scrollfix::ScrollBarXml("Std"));
    auto p = CreateScrollBarSkinner(sbStyleStd, &Cacher);
    vcl::TBitmap b;
    Clear(b, 4, 4);
    p->DrawArrowButton(b.Canvas(), TRect(0, 0, 4, 4), sbkHorizontal, sbdRight, sbsNormal);
    // Counts pixels of the skin's ArrowColor, so the test fixes the size of the arrow but not its
    // place.
    int arrow = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            arrow += b.Canvas()->Pixels(x, y) == win::RGB(70, 78, 90);
    EXPECT_EQ(arrow, 1);
}

TEST_F(ScrollBarPainters, DisabledArrowIsTheNormalOneGreyedAndLightened)
{
    for (const char *style : {"Std", "XP"}) {
        Load(scrollfix::ScrollBarXml(style));
        auto p = CreateScrollBarSkinner(Cacher.GetStyle(), &Cacher);
        vcl::TBitmap normal, disabled;
        Clear(normal, 16, 16);
        Clear(disabled, 16, 16);
        p->DrawArrowButton(normal.Canvas(), TRect(0, 0, 16, 16), sbkVertical, sbdDown, sbsNormal);
        p->DrawArrowButton(disabled.Canvas(), TRect(0, 0, 16, 16), sbkVertical, sbdDown, sbsArrowDisabled);
        // The expected picture is made from the normal button by the same two steps, grey first
        // and then 40 brighter, over the whole button and not just its arrow.
        TOxelBitmap expected;
        expected.Assign(&normal);
        expected.Grayscale(chAll);
        expected.ChangeBrightness(40, chAll);
        // Drawn back into a bitmap prepared like the other two, so that the surfaces differ in
        // nothing but their pixels.
        vcl::TBitmap e;
        Clear(e, 16, 16);
        expected.Draw(e.Canvas(), TRect(0, 0, 16, 16));
        EXPECT_EQ(disabled.Surface(), e.Surface()) << style;
    }
}

TEST_F(ScrollBarPainters, XPOddThicknessKeepsItsFirstRowOrColumn)
{
    Load(scrollfix::ScrollBarXml("XP"));
    auto p = CreateScrollBarSkinner(sbStyleXP, &Cacher);
    vcl::TBitmap b;
    Clear(b, 17, 17);
    // At thickness 17 the horizontal thumb leaves row 0 alone and starts at row 1; the vertical
    // track below does the same with column 0.
    p->DrawThumb(b.Canvas(), TRect(0, 0, 17, 17), sbkHorizontal);
    for (int x = 0; x < 17; ++x)
        EXPECT_EQ(b.Canvas()->Pixels(x, 0), Backdrop);
    EXPECT_NE(b.Canvas()->Pixels(0, 1), Backdrop);
    // Without this the thumb's pixels would still be there when column 0 is checked.
    Clear(b, 17, 17);
    p->DrawTrack(b.Canvas(), TRect(0, 0, 17, 17), sbkVertical, sbsNormal);
    for (int y = 0; y < 17; ++y)
        EXPECT_EQ(b.Canvas()->Pixels(0, y), Backdrop);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), win::RGB(241, 243, 245));
}

TEST_F(ScrollBarPainters, XPThumbHasAGripOnlyWhenLongAndThickEnough)
{
    Load(scrollfix::ScrollBarXml("XP"));
    auto p = CreateScrollBarSkinner(sbStyleXP, &Cacher);
    // The grip's colour is mixed from the skin's LightColor and DarkColor, so it has to change
    // along with those values in ScrollBarXml.
    const vcl::TColor grip = BlendColors(win::RGB(232, 235, 239), win::RGB(150, 158, 170), 10);
    // Paints a vertical thumb of the given size and counts the pixels in the grip's colour. The
    // frame can hold that colour too, so the checks use limits and not zero.
    auto gripPixels = [&](int W, int H) {
        vcl::TBitmap b;
        Clear(b, W, H);
        p->DrawThumb(b.Canvas(), TRect(0, 0, W, H), sbkVertical);
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += b.Canvas()->Pixels(x, y) == grip;
        return n;
    };
    EXPECT_GT(gripPixels(16, 40), 20);
    EXPECT_LT(gripPixels(16, 15), 3); // only the frame's corner pixel
    // Long enough but only 10 pixels thick, so thickness alone rules the grip out.
    EXPECT_LT(gripPixels(10, 40), 3);
}

TEST_F(ScrollBarPainters, EveryElementOfBothStyles)
{
    Load(scrollfix::ScrollBarXml("Std"));
    EXPECT_TRUE(kit::GoldenMatch(Sheet(sbStyleStd), "scrollbar_std_elements"));
    // Drawn with the Std skin still loaded: both sheets share the same six colours and differ only
    // by painter.
    EXPECT_TRUE(kit::GoldenMatch(Sheet(sbStyleXP), "scrollbar_xp_elements"));
}

} // namespace
