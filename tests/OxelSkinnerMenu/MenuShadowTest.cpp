// The drop shadow strips of popups.
#include "MenuKit.h"

#include "GoldenImage.h"
#include "vcl/GraphColor.h"
#include "win/WinPresenter.h"

using namespace ox;
using namespace win;

namespace mtest {
namespace {

class MenuShadow : public MenuFixture
{
protected:
    // The bar shows the holder's items, so it goes first. Both must be gone before the base class
    // resets the windows, which would otherwise happen ahead of the members' destruction.
    void TearDown() override
    {
        Bar.reset();
        Holder.reset();
        MenuFixture::TearDown();
    }

    // A form of one colour under the popup, which opens at (40, 40).
    TOXPopupMenuBar *OpenOver(vcl::TColor Under, bool Shadow = true)
    {
        // The skin must be loaded before the bar is created, since its shadow value decides
        // whether the bar gets strips at all.
        LoadSkin("Classical", Shadow);
        Form.reset(vcl::CreateForm<vcl::TForm>(nullptr));
        Form->SetBorderStyle(vcl::bsNone);
        Form->SetBounds(0, 0, 300, 300);
        Form->SetColor(Under);
        Form->Show();
        // The form is painted before the popup opens, because the strips are computed from the
        // colours lying under them.
        UpdateWindow(Form->Handle());
        Holder = std::make_unique<TOXPopupMenu>(nullptr);
        AddItem(Holder->Items(), "First", "first");
        AddItem(Holder->Items(), "Second", "second");
        Bar = std::make_unique<TOXPopupMenuBar>(nullptr);
        Bar->OpenAt(Holder->Items(), true, 0, vcl::TPoint{40, 40});
        return Bar.get();
    }

    static TSurface Screen()
    {
        TSurface s;
        ComposeScreen(s);
        return s;
    }

    std::unique_ptr<TOXPopupMenu> Holder;
    std::unique_ptr<TOXPopupMenuBar> Bar;
};

TEST_F(MenuShadow, StripsLieAlongTheRightAndBottomEdges)
{
    TOXPopupMenuBar *bar = OpenOver(vcl::clWhite);
    ASSERT_NE(bar->RightShadow(), nullptr);
    ASSERT_NE(bar->BottomShadow(), nullptr);
    const vcl::TRect b = bar->BoundsRect();
    // The strips are 4 pixels thick and do not overlap; the bottom one takes the shared corner. A
    // popup from (40, 40) to (140, 90) has its right strip from (140, 44) to (144, 90) and its
    // bottom strip from (44, 90) to (144, 94).
    EXPECT_EQ(bar->RightShadow()->BoundsRect(), vcl::TRect(b.Right, b.Top + 4, b.Right + 4, b.Bottom));
    EXPECT_EQ(bar->BottomShadow()->BoundsRect(), vcl::TRect(b.Left + 4, b.Bottom, b.Right + 4, b.Bottom + 4));
    EXPECT_TRUE(IsWindowVisible(bar->RightShadow()->Handle()));
    EXPECT_TRUE(IsWindowVisible(bar->BottomShadow()->Handle()));
    // closing hides them with the popup
    bar->CloseSubMenus();
    // The strips are only hidden, not freed, so their handles can still be asked for.
    EXPECT_FALSE(IsWindowVisible(bar->RightShadow()->Handle()));
    EXPECT_FALSE(IsWindowVisible(bar->BottomShadow()->Handle()));
}

TEST_F(MenuShadow, DarkensByLuminanceFadingOutwardAndCutsTheTopCorner)
{
    TOXPopupMenuBar *bar = OpenOver(vcl::clWhite);
    vcl::TCanvas *r = bar->RightShadow()->Bitmap()->Canvas();
    const int h = bar->RightShadow()->Height();
    // Luminance runs from 0 to 240 on this scale, and white is 240.
    auto lum = [](vcl::TColor C) {
        WORD hh, l, s;
        vcl::ColorRGBToHLS(C, hh, l, s);
        return int(l);
    };
    // next to the popup, below the lighter top end: 240 - 58
    EXPECT_EQ(lum(r->Pixels(0, 10)), 182);
    // 182 of 240 scaled to 255 is 193.4, which gives 193 in each channel of a grey.
    EXPECT_EQ(r->Pixels(0, 10), RGB(193, 193, 193));
    // 15 per pixel outward
    EXPECT_EQ(lum(r->Pixels(1, 10)), 240 - 43);
    // Three pixels out, the darkening is 58 - 3 * 15 = 13. The last row is used because it is far
    // from the lighter top end.
    EXPECT_EQ(lum(r->Pixels(3, h - 1)), 240 - 13);
    // the lighter top end: 10 per row above the strip's width
    EXPECT_EQ(lum(r->Pixels(0, 0)), 240 - 58 + 40);
    // the top corner is cut: x > y untouched
    EXPECT_EQ(r->Pixels(3, 0), vcl::clWhite);
    EXPECT_EQ(r->Pixels(1, 0), vcl::clWhite);
    // the bottom strip is cut at both ends
    vcl::TCanvas *b = bar->BottomShadow()->Bitmap()->Canvas();
    const int w = bar->BottomShadow()->Width();
    EXPECT_EQ(b->Pixels(0, 1), vcl::clWhite);
    EXPECT_EQ(b->Pixels(w - 1, 1), vcl::clWhite);
    // In the bottom strip the distance from the popup is y, so row 0 is darkened by 58 and row 3
    // by 13. The middle column keeps clear of both cut ends.
    EXPECT_EQ(lum(b->Pixels(w / 2, 0)), 182);
    EXPECT_EQ(lum(b->Pixels(w / 2, 3)), 240 - 13);
}

TEST_F(MenuShadow, DarkPixelsKeepTheirColour)
{
    // This colour has a luminance of about 24, less than the 58 taken next to the popup. The
    // outermost column takes only 13 and must stay unchanged too, so dark pixels are left alone
    // rather than clamped at black.
    TOXPopupMenuBar *bar = OpenOver(RGB(20, 20, 30));
    vcl::TCanvas *r = bar->RightShadow()->Bitmap()->Canvas();
    for (int y = 0; y < bar->RightShadow()->Height(); ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(r->Pixels(x, y), RGB(20, 20, 30)) << x << "," << y;
}

TEST_F(MenuShadow, ShadowOverAKnownComposedScreen)
{
    OpenOver(vcl::clWhite);
    // a patterned window under part of the shadow
    auto *patch = vcl::CreateForm<vcl::TForm>(nullptr);
    std::unique_ptr<vcl::TForm> keep(patch);
    patch->SetBorderStyle(vcl::bsNone);
    patch->SetColor(RGB(200, 120, 60));
    patch->SetBounds(80, 60, 100, 100);
    patch->Show();
    // The patch has to be on top and painted before the popup is opened again, so that the new
    // strips are computed over it.
    BringWindowToTop(patch->Handle());
    UpdateWindow(patch->Handle());
    Bar->SetVisible(false);
    Bar->CloseSubMenus();
    // The first bar's strips were made over plain white, so a fresh bar is opened at the same
    // place.
    Bar.reset();
    Bar = std::make_unique<TOXPopupMenuBar>(nullptr);
    Bar->OpenAt(Holder->Items(), true, 0, vcl::TPoint{40, 40});
    // The strips are raised above the patch, which was brought to the top earlier.
    BringWindowToTop(Bar->RightShadow()->Handle());
    BringWindowToTop(Bar->BottomShadow()->Handle());
    UpdateWindow(Bar->Handle());
    const TSurface s = Screen();
    const vcl::TRect b = Bar->BoundsRect();
    // The extra 10 pixels on the right and bottom hold the 4 of the strip and 6 of its
    // surroundings.
    TSurface part(b.Width() + 10, b.Height() + 10);
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            part.Row(y)[x] = s.Row(b.Top + y)[b.Left + x];
    // the patch shows beyond the strips' ends, and lies under them
    EXPECT_EQ(s.Row(b.Bottom + 6)[b.Right + 6], ColorToPixel(RGB(200, 120, 60), 255));
    // The patch starts at (80, 60). The popup must reach past both values for its strips to cross
    // the patch, or the golden image would prove little.
    EXPECT_GT(b.Right, 80);
    EXPECT_GT(b.Bottom, 60);
    EXPECT_TRUE(kit::GoldenMatch(part, "oxmenu_shadow"));
}

TEST_F(MenuShadow, NoShadowWindowWithoutTheSkinValue)
{
    // Counting live windows also finds a strip that was created but is not returned by the
    // accessors.
    const size_t before = LiveWindowCount();
    TOXPopupMenuBar *bar = OpenOver(vcl::clWhite, false);
    EXPECT_EQ(bar->RightShadow(), nullptr);
    EXPECT_EQ(bar->BottomShadow(), nullptr);
    // the form and the popup only
    EXPECT_EQ(LiveWindowCount(), before + 2);
}

TEST_F(MenuShadow, AShadowBelongsOnlyToAPopupBar)
{
    vcl::TForm f(nullptr);
    ExpectMenuAssertion([&] { TOXShadowWindow s(&f); }, 1772);
    // The constructor fails after naming the form as owner, and it must not leave an entry in the
    // form's component list.
    EXPECT_EQ(f.ComponentCount(), 0);
}

TEST_F(MenuShadow, TheStripLetsGoOfAFreedPopup)
{
    TOXPopupMenuBar *bar = OpenOver(vcl::clWhite);
    TOXPopupMenuBar other(nullptr);
    // The strip belongs to another bar that stays alive, so it outlives the popup it is attached
    // to below.
    auto *s = new TOXShadowWindow(&other, 1);
    s->SetControl(bar);
    EXPECT_EQ(s->Control(), bar);
    Bar.reset();
    // The popup was freed while still attached. The strip must clear its pointer and hide, as it
    // has nothing left to follow.
    EXPECT_EQ(s->Control(), nullptr);
    EXPECT_FALSE(s->Visible());
}

} // namespace
} // namespace mtest
