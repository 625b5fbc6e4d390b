// Skin values, painters, item sizes and the look of popups (golden images).
#include "MenuKit.h"

#include "GoldenImage.h"
#include "OXUtils.h"
#include "vcl/ActnList.h"
#include "win/WinFont.h"
#include "win/WinMenu.h"
#include "win/WinPresenter.h"

using namespace ox;
using namespace win;

namespace mtest {
namespace {

// Checks how the loaded skin decides the menu painter, the item sizes and the pixels of an opened
// popup. A typical test loads a skin, builds items in Holder, opens them with Open and reads
// either the geometry of the bar or a Shot of its window. No tracking loop is run, so selection is
// set by hand. Bars use the items in Holder and some items use Actions, so a test that opens
// several popups empties Bars before it replaces Holder.
class MenuSkin : public MenuFixture
{
protected:
    // Releases users before what they use: bars, then the item tree they show, then the actions
    // linked to its items. Left to the destructor, members would go in reverse order of
    // declaration, actions first.
    void TearDown() override
    {
        Bars.clear();
        Holder.reset();
        Actions.clear();
        MenuFixture::TearDown();
    }

    // A popup of every item state, opened at (X, Y) outside any tracking:
    //   &Normal | &Selected | &Disabled | Sub &menu > | - | &Checked  Ctrl+K | &Radio (group 1)
    TOXPopupMenuBar *StatesPopup(int X, int Y)
    {
        Holder = std::make_unique<TOXPopupMenu>(nullptr);
        // The order of the calls fixes the indices the tests use: 0 Normal, 1 Selected, 2
        // Disabled, 3 Sub menu, 4 separator, 5 Checked, 6 Radio.
        TOXMenuItemObjects *items = Holder->Items();
        AddItem(items, "&Normal", "normal");
        AddItem(items, "&Selected", "selected");
        AddItem(items, "&Disabled", "disabled", false);
        TOXMenuItemObject *sub = AddItem(items, "Sub &menu", "sub", false);
        AddItem(sub->Items(), "Inner", "inner");
        AddItem(items, "-", "", false);
        TOXMenuItemObject *checked = items->AddItem();
        checked->SetAction(NewAction("&Checked", true, 0, vcl::ShortCut('K', vcl::ssCtrl)));
        TOXMenuItemObject *radio = items->AddItem();
        radio->SetAction(NewAction("&Radio", true, 1, 0));
        return Open(items, X, Y);
    }

    // The vector holds pointers, so an action keeps its address when Actions grows and the
    // returned pointer stays valid until TearDown. A Key of 0 means no shortcut.
    vcl::TAction *NewAction(const std::string &Caption, bool Checked, int Group, vcl::TShortCut Key)
    {
        auto a = std::make_unique<vcl::TAction>(nullptr);
        a->SetCaption(Caption);
        a->SetChecked(Checked);
        a->SetGroupIndex(Group);
        a->SetShortCut(Key);
        a->OnExecute = [](vcl::TObject *) {};
        Actions.push_back(std::move(a));
        return Actions.back().get();
    }

    TOXPopupMenuBar *Open(TOXMenuItemObjects *Items, int X, int Y)
    {
        // Restarting the random sequence at each opening makes any random numbers drawn for the
        // popup repeatable, which golden images and pixel comparisons between two popups need.
        vcl::SetRandSeed(777);
        Bars.push_back(std::make_unique<TOXPopupMenuBar>(nullptr));
        Bars.back()->OpenAt(Items, true, 0, vcl::TPoint{X, Y});
        return Bars.back().get();
    }

    static TSurface Shot(TOXPopupMenuBar *Bar)
    {
        // Paints what is still invalid before the capture; without it a selection changed just
        // before could be missing from the picture.
        UpdateWindow(Bar->Handle());
        TSurface s;
        CaptureWindow(Bar->Handle(), s);
        return s;
    }

    static TSurface Crop(const TSurface &S, int X, int Y, int W, int H)
    {
        TSurface r(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                r.Row(y)[x] = S.Row(Y + y)[X + x];
        return r;
    }

    std::unique_ptr<TOXPopupMenu> Holder;
    std::vector<std::unique_ptr<TOXPopupMenuBar>> Bars;
    std::vector<std::unique_ptr<vcl::TAction>> Actions;
};

// ---------------------------------------------------------------- skin values

TEST_F(MenuSkin, MenuStyleSelectsThePainterInAnyLetterCase)
{
    // Only the full name BlurGlass, in any casing, picks the blur painter; Glass alone ends with
    // the classical one.
    struct Case
    {
        const char *Style;
        const char *Painter;
    } cases[] = {{"BlurGlass", "TOXBlurGlassMenuSkinner"}, {"blurglass", "TOXBlurGlassMenuSkinner"},
                 {"CLASSICAL", "TOXClassicalMenuSkinner"}, {"Glass", "TOXClassicalMenuSkinner"},
                 {"", "TOXClassicalMenuSkinner"},          {"<missing>", "TOXClassicalMenuSkinner"}};
    for (const auto &c : cases) {
        LoadSkin("Classical", false, {{"MenuStyle", c.Style}});
        EXPECT_EQ(GetMenuSkinner()->ClassName(), c.Painter) << c.Style;
    }
}

TEST_F(MenuSkin, ANewSkinReplacesThePainterOnlyWhenTheStyleChanges)
{
    LoadSkin("Classical");
    TOXMenuSkinner *first = GetMenuSkinner();
    EXPECT_EQ(first->PopupBorderWidth(), 2);
    LoadSkin("Classical", true);
    EXPECT_EQ(GetMenuSkinner(), first);
    LoadSkin("BlurGlass");
    // The address would prove nothing here, since a new object may get the memory of a freed one;
    // the class name and the border, 3 instead of 2, do.
    EXPECT_EQ(GetMenuSkinner()->ClassName(), "TOXBlurGlassMenuSkinner");
    EXPECT_EQ(GetMenuSkinner()->PopupBorderWidth(), 3);
}

TEST_F(MenuSkin, ValuesAreReadUnderSystemMenuAndMissingKeysGiveZero)
{
    LoadSkin("BlurGlass", true);
    const TOXMenuSkinValues &v = GetMenuSkinCacher()->Values();
    EXPECT_EQ(v.MenuStyle, msBlurGlass);
    EXPECT_EQ(v.MenuItemDisabledTextColor, RGB(128, 128, 128));
    EXPECT_EQ(v.MenuItemTextLeftMargin, 24);
    EXPECT_EQ(v.MenuItemSeparatorHeight, 7);
    EXPECT_TRUE(v.MenuPopupShowShadow);
    EXPECT_EQ(v.MenuPopupBdrRigBottInnerColor, RGB(200, 200, 200));
    EXPECT_EQ(v.MenuPopupIconBarBackColor, RGB(220, 225, 235));
    EXPECT_EQ(v.MenuItemSelectedBackDotColor, RGB(90, 140, 220));
    EXPECT_EQ(v.MenuPopupBackColorAdjustHigh, 250);

    // Well formed, but with none of the menu keys. Values of the skin loaded above, such as the
    // margin of 24, must not survive into this one.
    LoadSkinXml("<?xml version=\"1.0\"?><Skin><System><Other A=\"1\"/></System></Skin>");
    const TOXMenuSkinValues &d = GetMenuSkinCacher()->Values();
    EXPECT_EQ(d.MenuStyle, msClassical);
    EXPECT_EQ(d.MenuItemTextColor, 0);
    EXPECT_EQ(d.MenuItemHeight, 0);
    EXPECT_EQ(d.MenuItemTextLeftMargin, 0);
    EXPECT_FALSE(d.MenuPopupShowShadow);
    EXPECT_EQ(d.MenuPopupIconBarBackColor, 0);
    EXPECT_EQ(d.MenuPopupBackColorAdjustLow, 0);
}

TEST_F(MenuSkin, TheModuleIsCountedAndComesBackAfterItsLastFinalization)
{
    vcl::TFont *font = GetMenuFont();
    ASSERT_NE(font, nullptr);
    // The menu font exists before this call, so the pair only raises the count and lowers it
    // again; the unchanged font pointer shows that nothing was rebuilt.
    InitializeOXMenu();
    FinalizeOXMenu();
    EXPECT_EQ(GetMenuFont(), font); // still the first initialization's
    EXPECT_NE(GetMenuSkinCacher(), nullptr);
}

TEST_F(MenuSkin, MenuFontFollowsTheSystemAndLocaleRule)
{
    // A font match may return a substitute, so only an exact hit counts. Where the font is absent,
    // the test expects the system menu font instead.
    auto installed = [](const char *Name) {
        TFontMatch m;
        return MatchFont(Name, false, false, DEFAULT_CHARSET, m) && m.Exact;
    };
    const LOGFONTA screen = MenuFont();
    struct Case
    {
        DWORD Major, Minor;
        LCID Locale;
    } cases[] = {{5, 1, 1033}, {6, 1, 2052}, {6, 1, 1033}};
    for (const auto &c : cases) {
        OSVERSIONINFOA v;
        v.dwPlatformId = VER_PLATFORM_WIN32_NT;
        v.dwMajorVersion = c.Major;
        v.dwMinorVersion = c.Minor;
        SetVersionAnswer(&v);
        SetSystemLocale(c.Locale);
        SetupMenuFont();
        vcl::TFont *f = GetMenuFont();
        std::string expected = screen.lfFaceName;
        // -1 means that no point size is expected. The system font is given by lfHeight, so Height
        // is compared in that case.
        int size = -1;
        if (c.Major == 5 && installed("Tahoma")) {
            expected = "Tahoma";
            size = 8;
        } else if (c.Locale == 2052 && installed("宋体")) {
            expected = "宋体";
            size = 9;
        }
        EXPECT_EQ(f->Name(), expected) << c.Major << "." << c.Minor << " " << c.Locale;
        if (size > 0)
            EXPECT_EQ(f->Size(), size);
        else
            EXPECT_EQ(f->Height(), screen.lfHeight);
        EXPECT_TRUE(f->Style().Empty());
        EXPECT_EQ(f->Color(), vcl::clBlack);
    }
    // The faked answers outlast the test, so they are replaced and the font is set up again;
    // otherwise later tests would use the last case's font.
    SetVersionAnswer(nullptr);
    SetSystemLocale(2052);
    SetupMenuFont();
}

// ---------------------------------------------------------------- sizes and arrangement

TEST_F(MenuSkin, ItemWidthCountsTheLeftMarginTwiceAndIsOfTheForm3kPlus1)
{
    LoadSkin("Classical", false, {{"MenuItemTextLeftMargin", "20"}, {"MenuItemTextRightMargin", "10"}});
    Holder = std::make_unique<TOXPopupMenu>(nullptr);
    AddItem(Holder->Items(), "ABCDE", "five"); // 30 pixels in the test font
    TOXMenuItemObject *keyed = Holder->Items()->AddItem();
    keyed->SetAction(NewAction("AB", false, 0, vcl::ShortCut('K', vcl::ssCtrl)));
    AddItem(Holder->Items(), "-", "", false);
    AddItem(Holder->Items(), "X", "x");
    TOXPopupMenuBar *bar = Open(Holder->Items(), 10, 10);
    TOXMenuItem *item = bar->GetMenuItem(0);
    EXPECT_EQ(item->TextRect.Left, 20);
    EXPECT_EQ(item->TextRect.Right, 50);
    EXPECT_EQ(item->ShortCutRect, vcl::TRect());
    // 20 + 10 + (20 + 30) = 80, raised to 82
    item->UpdateBounds();
    // Widths of the form 3k + 1 are 79, 82, 85 and so on, so 80 goes up to 82 = 3 * 27 + 1. Below,
    // 103 = 3 * 34 + 1 already fits.
    EXPECT_EQ(item->Width(), 82);
    EXPECT_EQ(item->Height(), 20);
    // text centred in the item height: (20 - 13) / 2 + 1
    EXPECT_EQ(item->TextRect.Top, 4);
    // "Ctrl+K" is 36 pixels: 20 + 10 + (20 + 12) + 36 + 5 = 103, raised to 103
    TOXMenuItem *k = bar->GetMenuItem(1);
    k->UpdateBounds();
    // Only measured so far: the rectangle starts at 0 and holds the size of the text, 36 by 13.
    EXPECT_EQ(k->ShortCutRect, vcl::TRect(0, 4, 36, 17));
    EXPECT_EQ(k->Width(), 103);
    // a separator takes the separator height
    bar->GetMenuItem(2)->UpdateBounds();
    EXPECT_EQ(bar->GetMenuItem(2)->Height(), 7);
    // the bar: every item as wide as the widest, border 2 around
    bar->ArrangeItemsGuarded();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
        EXPECT_EQ(bar->GetMenuItem(i)->Width(), 103);
    // 103 plus a border of 2 on both sides. The last item starts below the border and three items:
    // 2 + 20 + 20 + 7 = 49.
    EXPECT_EQ(bar->Width(), 107);
    EXPECT_EQ(bar->Height(), 20 + 20 + 7 + 20 + 4);
    EXPECT_EQ(bar->GetMenuItem(3)->Top(), 2 + 47);
}

TEST_F(MenuSkin, SuperfluousSeparatorsAreHidden)
{
    Holder = std::make_unique<TOXPopupMenu>(nullptr);
    const char *captions[] = {"-", "One", "-", "-", "Two", "-"};
    for (const char *c : captions)
        AddItem(Holder->Items(), c, "", std::string(c) != "-");
    // A hidden item is nothing to separate, so the separator before it still counts as trailing
    // and has to go.
    TOXMenuItemObject *hidden = AddItem(Holder->Items(), "Hidden", "hidden");
    hidden->SetVisible(false);
    TOXPopupMenuBar *bar = Open(Holder->Items(), 10, 10);
    std::string shown;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
        if (bar->GetMenuItem(i)->Visible())
            shown += bar->GetMenuItem(i)->Caption() + "|";
    EXPECT_EQ(shown, "One|-|Two|");
    EXPECT_EQ(bar->Height(), 2 + 20 + 7 + 20 + 2);
}

TEST_F(MenuSkin, APopupWhoseItemsAreAllHiddenIsOnlyItsBorder)
{
    for (const char *style : {"Classical", "BlurGlass"}) {
        LoadSkin(style);
        // The old bar was opened on items of the old Holder, so it must go before the next line
        // frees them.
        Bars.clear();
        Holder = std::make_unique<TOXPopupMenu>(nullptr);
        AddItem(Holder->Items(), "A", "a")->SetVisible(false);
        AddItem(Holder->Items(), "B", "b")->SetVisible(false);
        TOXPopupMenuBar *bar = Open(Holder->Items(), 10, 10);
        const int b = bar->MenuBorderWidth;
        EXPECT_EQ(bar->Width(), 2 * b) << style;
        // The blur style adds one row: a border of 3 gives 2 * 3 + 1 = 7, a classical border of 2
        // gives 4.
        EXPECT_EQ(bar->Height(), 2 * b + (std::string(style) == "BlurGlass" ? 1 : 0)) << style;
    }
}

// ---------------------------------------------------------------- looks

TEST_F(MenuSkin, ClassicalItemsInEveryState)
{
    OwnerForm();
    TOXPopupMenuBar *bar = StatesPopup(20, 20);
    bar->GetMenuItem(1)->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(bar), "oxmenu_classical_states"));
    // the selection moves; a disabled item never shows as selected
    bar->GetMenuItem(5)->SetSelected(true);
    EXPECT_FALSE(bar->GetMenuItem(1)->Selected());
    // A copy of the pixels, because the next selection repaints the window; the last golden match
    // compares this copy, not a new shot.
    const TSurface checkedSelected = Shot(bar);
    bar->GetMenuItem(2)->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(bar), "oxmenu_classical_disabled_selected"));
    bar->GetMenuItem(5)->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(checkedSelected, "oxmenu_classical_checked_selected"));
}

TEST_F(MenuSkin, BlurGlassItemsInEveryStateOverAKnownScreen)
{
    LoadSkin("BlurGlass");
    OwnerForm(); // silver at (300, 20); the desktop elsewhere
    // The popup starts 50 pixels left of the form's edge at 300, so its background takes in
    // desktop as well as form. Moving either changes the golden images.
    TOXPopupMenuBar *bar = StatesPopup(250, 60);
    bar->GetMenuItem(1)->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(bar), "oxmenu_blurglass_states"));
    bar->GetMenuItem(5)->SetSelected(true);
    EXPECT_TRUE(kit::GoldenMatch(Shot(bar), "oxmenu_blurglass_checked_selected"));
}

TEST_F(MenuSkin, ClassicalWithoutIconBarWhenTheLeftMarginIsSmall)
{
    LoadSkin("Classical", false, {{"MenuItemTextLeftMargin", "4"}});
    TOXPopupMenuBar *bar = StatesPopup(20, 20);
    const TSurface s = Shot(bar);
    // the background fill covers the whole item: no icon bar colour anywhere
    const TPixel back = ColorToPixel(RGB(250, 250, 250), 255);
    const TPixel icon = ColorToPixel(RGB(220, 225, 235), 255);
    for (int y = 2; y < s.Height() - 2; ++y)
        for (int x = 2; x < s.Width() - 2; ++x)
            ASSERT_NE(s.Row(y)[x], icon) << x << "," << y;
    EXPECT_EQ(s.Row(3)[2], back);
}

TEST_F(MenuSkin, LatticeSqueezesColoursIntoLowAndHigh)
{
    OwnerForm();
    // Each call opens a fresh popup at the same place with the same seed, so two results differ
    // only through the limits. The pixel comes from the prepared background bitmap, not from the
    // window.
    auto latticeAt = [&](const std::map<std::string, std::string> &O, int X, int Y) {
        LoadSkin("BlurGlass", false, O);
        Bars.clear();
        Holder = std::make_unique<TOXPopupMenu>(nullptr);
        AddItem(Holder->Items(), "Some item", "a");
        AddItem(Holder->Items(), "Another", "b");
        TOXPopupMenuBar *bar = Open(Holder->Items(), 280, 40);
        return bar->BackBitmap()->Canvas()->Pixels(X, Y);
    };
    using O = std::map<std::string, std::string>;
    // A channel c fitted linearly into low..high stays c for 0..255 and becomes 255 - c for
    // 255..0, so 200 pairs with 55 and the sums below are 255. Limits of -40 and 900 must act like
    // 0 and 255.
    const O plain{{"BlurGlass.MenuPopupBackColorAdjustLow", "0"}, {"BlurGlass.MenuPopupBackColorAdjustHigh", "255"}};
    const O inverted{{"BlurGlass.MenuPopupBackColorAdjustLow", "255"}, {"BlurGlass.MenuPopupBackColorAdjustHigh", "0"}};
    const O clamped{{"BlurGlass.MenuPopupBackColorAdjustLow", "-40"},
                    {"BlurGlass.MenuPopupBackColorAdjustHigh", "900"}};
    // Columns 1, 4 and 22 are 1 + 3k for k = 0, 1 and 7, the left column of a square; p + 1 and
    // row 5 give its opposite corner.
    for (int p : {1, 4, 22}) {
        const vcl::TColor a = latticeAt(plain, p, 4);
        const vcl::TColor b = latticeAt(inverted, p, 4);
        int ar, ag, ab, br, bg, bb;
        SplitRGB(a, ar, ag, ab);
        SplitRGB(b, br, bg, bb);
        EXPECT_EQ(ar + br, 255);
        EXPECT_EQ(ag + bg, 255);
        EXPECT_EQ(ab + bb, 255);
        EXPECT_EQ(latticeAt(clamped, p, 4), a);
        // squares are 2 x 2 on a 3-pixel pitch
        EXPECT_EQ(latticeAt(plain, p + 1, 5), a);
    }
}

TEST_F(MenuSkin, ARepaintedSelectionCostsNoNewCapture)
{
    LoadSkin("BlurGlass");
    OwnerForm();
    TOXPopupMenuBar *bar = StatesPopup(250, 60);
    const TSurface before = Shot(bar);
    // what lies under the popup changes; the prepared background does not
    Form->SetColor(vcl::clRed);
    // Painted at once, so the form is already red when the items are drawn again; a fresh capture
    // would bring that red into the second shot.
    Form->Repaint();
    bar->GetMenuItem(1)->SetSelected(true);
    bar->GetMenuItem(1)->SetSelected(false);
    bar->Invalidate();
    EXPECT_EQ(Shot(bar), before);
}

} // namespace
} // namespace mtest
