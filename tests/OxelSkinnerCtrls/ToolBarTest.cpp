// The skinned tool bar: item layout by caption style, item states and their
// highlighters and icon frames, clicks through actions and handlers, the
// action freed while linked, names, and the icon table.
#include "CtrlKit.h"
#include "OXToolBar.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

// Drives a tool bar with simulated mouse input and checks item rectangles, indexes, logged calls
// and screenshots. Items made by Item log their own name when clicked, while tests that need an
// action alone clear that handler and link a TAction. Item rectangles are read only after
// ArrangeItems, or after the form was shown and shot, because clicks are aimed with them. The
// fixture's Log collects what ran, and its Clock is moved by hand to bring up hints.
class ToolBar : public CtrlFixture
{
protected:
    TOXToolBar *Put(TWinControl *Parent, int X, int Y, int W = 220, int H = 30)
    {
        auto *b = new TOXToolBar(Parent);
        b->SetBounds(X, Y, W, H);
        b->SetNamePathStr("Test.ToolBar");
        b->SetParent(Parent);
        return b;
    }
    TOXToolBarItem *Item(TOXToolBar *Bar, const std::string &Name, const std::string &Caption = "")
    {
        TOXToolBarItem *i = Bar->Items()->Add();
        i->SetName(Name);
        i->SetCaption(Caption);
        // The name is read when the click arrives, not when the handler is made. Having a handler
        // also makes the item enabled, so tests set OnClick to nullptr to take that away.
        i->OnClick = [this, i](TObject *) { Log.push_back(i->Name()); };
        return i;
    }
    // The centre of an item as last laid out.
    void ClickItem(TOXToolBar *Bar, TOXToolBarItem *I)
    {
        const TRect r = I->ItemRect;
        Click(Bar, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
};

TEST_F(ToolBar, Defaults)
{
    TOXToolBar b(nullptr);
    EXPECT_EQ(b.Width(), 180);
    EXPECT_EQ(b.Height(), 25);
    EXPECT_EQ(b.CaptionStyle(), csHideCaption);
    EXPECT_EQ(b.IconWidth(), 16);
    EXPECT_EQ(b.IconHeight(), 16);
    EXPECT_EQ(b.CaptionIconGap(), 8);
    EXPECT_EQ(b.ButtonGap(), 0);
    EXPECT_EQ(b.BtnBorderWidthX(), 4);
    EXPECT_EQ(b.BtnBorderWidthY(), 4);
    EXPECT_EQ(b.DownIndex(), -1);
    EXPECT_EQ(b.HoverIndex(), -1);
    EXPECT_TRUE(b.DoubleBuffered);
    // A negative size is cut to 0.
    b.SetIconWidth(-4);
    EXPECT_EQ(b.IconWidth(), 0);
    TOXToolBarItem *i = b.Items()->Add();
    EXPECT_TRUE(i->GetVisible());
    EXPECT_FALSE(i->GetEnabled()); // neither action nor handler
    EXPECT_EQ(i->GetToolBar(), &b);
}

TEST_F(ToolBar, LayoutByCaptionStyle)
{
    TForm *f = NewForm(600, 120);
    TOXToolBar *bar = Put(f, 0, 0, 600, 100);
    // The captions are hidden at first and add nothing to the width, but the later caption styles
    // measure them.
    for (const char *n : {"a", "b", "c", "d", "e", "f"})
        Item(bar, n, "xy");
    bar->SetIconWidth(40);
    bar->SetIconHeight(54);
    bar->SetBtnBorderWidthX(0);
    bar->SetBtnBorderWidthY(0);
    bar->SetButtonGap(30);
    bar->ArrangeItems();
    // With no borders an item is just its 40 by 54 icon, from (3, 2). The step is 40 + 30 of
    // button gap = 70, so item 2 starts at 3 + 140 = 143.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar->Items()->GetItem(i)->ItemRect, TRect(3 + 70 * i, 2, 3 + 70 * i + 40, 56)) << i;

    // The layout counts a caption as one pixel lower than the canvas's text height, hence the - 1.
    const int cw = bar->Canvas()->TextWidth("xy"), ch = bar->Canvas()->TextHeight("xy") - 1;
    bar->SetBtnBorderWidthX(4);
    bar->SetBtnBorderWidthY(4);
    bar->SetIconHeight(32); // 32 + 2 * 4 = 40
    bar->SetCaptionStyle(csAtRight);
    bar->AdjustBtnHeightToOdd = true;
    bar->ArrangeItems();
    TOXToolBarItem *a = bar->Items()->GetItem(0);
    // The width is border 4, icon 40, gap 8, caption and border 4. The height of 40 is even and
    // becomes 41.
    EXPECT_EQ(a->ItemRect, TRect(3, 2, 3 + 40 + 8 + cw + 8, 2 + 41));
    // The caption starts after the border, icon and gap, at 3 + 4 + 40 + 8 = 55, and is centred in
    // the adjusted height of 41, not in 40.
    EXPECT_EQ(a->CaptionPos, (TPoint{3 + 4 + 40 + 8, 2 + (41 - ch) / 2}));
    bar->SetIconHeight(33); // 41 stays 41
    bar->ArrangeItems();
    EXPECT_EQ(a->ItemRect.Height(), 41);

    bar->SetCaptionStyle(csAtBottom);
    bar->SetIconWidth(4); // narrower than the caption
    bar->ArrangeItems();
    // Below the icon, the wider of icon and caption sets the width, plus 4 of border on both
    // sides. The heights now add up instead: 4 + 33 + 8 + ch + 4.
    const int width = std::max(8 + 4, 8 + cw);
    EXPECT_EQ(a->ItemRect, TRect(3, 2, 3 + width, 2 + 33 + 8 + ch + 8));
    // Icon and caption are each centred over the full item width, so the narrow icon moves in from
    // the border.
    EXPECT_EQ(a->IconPos, (TPoint{3 + (width - 4) / 2, 2 + 4}));
    EXPECT_EQ(a->CaptionPos, (TPoint{3 + (width - cw) / 2, 2 + 4 + 33 + 8}));

    // A hidden item takes no place and is never hit, even where it was.
    TOXToolBarItem *b = bar->Items()->GetItem(1);
    // Copied before the item is hidden, since the next layout gives this place to its neighbour.
    const TRect old = b->ItemRect;
    b->SetVisible(false);
    bar->ArrangeItems();
    EXPECT_EQ(bar->Items()->GetItem(2)->ItemRect.Left, old.Left);
    // The hit test returns the index in the item list, which still counts the hidden item: the
    // third item is 2 although it is now second on the bar.
    EXPECT_EQ(bar->ItemAtPoint(TPoint{old.Left + 1, old.Top + 1}), 2);
}

TEST_F(ToolBar, ItemStatesInOnePicture)
{
    TForm *f = NewForm(240, 40);
    TOXToolBar *bar = Put(f, 5, 5, 230, 30);
    bar->SetCaptionStyle(csAtRight);
    bar->SetBtnBorderWidthY(2);
    bar->SetCaptionIconGap(2);
    Item(bar, "Back", "Bk");
    TOXToolBarItem *hot = Item(bar, "Forward", "Fw");
    TOXToolBarItem *checked = Item(bar, "Stop", "St"); // a one-frame icon
    checked->SetChecked(true);
    // The separator takes an index too, so the item added last is number 5.
    Item(bar, "")->SetSeparator(true);
    TOXToolBarItem *off = Item(bar, "Back2", "Off");
    off->OnClick = nullptr; // nothing to run: disabled
    TOXToolBarItem *down = Item(bar, "Stop2", "Dn");
    f->Show();
    Shot(f);
    const TRect dr = down->ItemRect;
    // The button stays down until after the picture is taken, so that the pressed look is what
    // gets compared.
    Press(bar, dr.Left + 2, dr.Top + 2);
    EXPECT_EQ(bar->DownIndex(), 5);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxtoolbar_pressed"));
    // Released before the pointer moves on, so the second picture shows hovering without a pressed
    // item.
    Release(bar, dr.Left + 2, dr.Top + 2);
    const TRect hr = hot->ItemRect;
    MoveTo(bar, hr.Left + 2, hr.Top + 2);
    EXPECT_EQ(bar->HoverIndex(), 1);
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxtoolbar_hovered"));
    MoveTo(bar, 200, 28); // no item there
    EXPECT_EQ(bar->HoverIndex(), -1);
}

TEST_F(ToolBar, ClicksThroughActionsAndHandlers)
{
    TForm *f = NewForm(240, 40);
    TOXToolBar *bar = Put(f, 5, 5);
    TOXToolBarItem *own = Item(bar, "own");
    TOXToolBarItem *act = Item(bar, "act");
    act->OnClick = nullptr;
    TOXToolBarItem *both = Item(bar, "both");
    TOXToolBarItem *none = Item(bar, "none");
    none->OnClick = nullptr;
    TOXToolBarItem *g1 = Item(bar, "g1");
    TOXToolBarItem *g2 = Item(bar, "g2");
    g1->OnClick = g2->OnClick = nullptr;

    auto *a = new TAction(f);
    a->OnExecute = [this](TObject *) { Log.push_back("action"); };
    act->SetAction(a);
    auto *disabled = new TAction(f);
    disabled->OnExecute = [this](TObject *) { Log.push_back("disabled action"); };
    disabled->SetEnabled(false);
    // An item with a disabled action still counts as enabled when it has its own handler.
    both->SetAction(disabled);
    // Two actions that behave as a radio group.
    auto *r1 = new TAction(f);
    auto *r2 = new TAction(f);
    // Each action checks itself and unchecks the other; the bar does no grouping. The lambdas
    // capture the local pointers by reference, so they may run only while this test's body does.
    r1->OnExecute = [&](TObject *) { r1->SetChecked(true), r2->SetChecked(false); };
    r2->OnExecute = [&](TObject *) { r2->SetChecked(true), r1->SetChecked(false); };
    g1->SetAction(r1);
    g2->SetAction(r2);
    f->Show();
    Shot(f);

    // The field Log holds the expected entries of a row, apart from the fixture's Log that the
    // clicks fill.
    struct
    {
        TOXToolBarItem *Item;
        bool Enabled;
        std::vector<std::string> Log;
    } rows[] = {
        {own, true, {"own"}},
        {act, true, {"action"}},
        {both, true, {"both"}}, // the action is disabled, the handler runs
        {none, false, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Item->Name());
        Log.clear();
        EXPECT_EQ(r.Item->GetEnabled(), r.Enabled);
        ClickItem(bar, r.Item);
        EXPECT_EQ(Log, r.Log);
    }
    ClickItem(bar, g2);
    // The items hold no handler, so the checked state seen here was set on the actions and is read
    // through the links.
    EXPECT_TRUE(g2->GetChecked());
    EXPECT_FALSE(g1->GetChecked());
    ClickItem(bar, g1);
    EXPECT_TRUE(g1->GetChecked());
    EXPECT_FALSE(g2->GetChecked());
    // Writing through the item reaches the action.
    g1->SetEnabled(false);
    EXPECT_FALSE(r1->Enabled());
    // The checked state can still be written after the action was disabled.
    g1->SetChecked(false);
    EXPECT_FALSE(r1->Checked());

    // Pressed on one item, released on another: nothing.
    Log.clear();
    Press(bar, own->ItemRect.Left + 1, own->ItemRect.Top + 1);
    Release(bar, act->ItemRect.Left + 1, act->ItemRect.Top + 1);
    EXPECT_TRUE(Log.empty());
}

TEST_F(ToolBar, AnActionFreedWhileLinkedIsDropped)
{
    TForm *f = NewForm(240, 40);
    TOXToolBar *bar = Put(f, 5, 5);
    TOXToolBarItem *sibling = Item(bar, "sibling");
    TOXToolBarItem *foreign = Item(bar, "foreign");
    sibling->OnClick = foreign->OnClick = nullptr;
    // The two actions differ in owner, so that dropping the link is shown not to depend on a
    // shared one.
    auto *a = new TAction(f);       // owned by the bar's owner
    auto *b = new TAction(nullptr); // owned by nobody
    a->OnExecute = b->OnExecute = [this](TObject *) { Log.push_back("ran"); };
    sibling->SetAction(a);
    foreign->SetAction(b);
    b->SetChecked(true);
    EXPECT_TRUE(foreign->GetChecked());
    f->Show();
    Shot(f);
    delete a;
    delete b;
    EXPECT_EQ(sibling->Action(), nullptr);
    EXPECT_EQ(foreign->Action(), nullptr);
    // The checked state came from the action and goes with it.
    EXPECT_FALSE(foreign->GetChecked());
    Shot(f); // paints without the actions
    // With neither action nor handler left, the clicks must run nothing; a stale link would log
    // "ran" or crash.
    ClickItem(bar, sibling);
    ClickItem(bar, foreign);
    EXPECT_TRUE(Log.empty());
}

TEST_F(ToolBar, NamesAndCaptions)
{
    TOXToolBar bar(nullptr);
    TOXToolBarItem *a = bar.Items()->Add();
    TOXToolBarItem *b = bar.Items()->Add();
    a->SetName("Back");
    try {
        // Names are compared without regard to case, so "back" clashes with "Back" and the setter
        // throws. The next line is reached only if it did not.
        b->SetName("back");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Duplicate toolbar item name");
    }
    // The refused name was not stored.
    EXPECT_EQ(b->Name(), "");
    a->SetName("BACK"); // its own name in another case
    EXPECT_EQ(a->Name(), "BACK");
    TOXToolBarItem *c = bar.Items()->Add();
    c->SetName(""); // empty names never clash
    // Declared after the bar and so destroyed before it; the link is cut at the end of the test
    // while both still exist.
    TAction act(nullptr);
    act.SetCaption("From action");
    b->SetAction(&act);
    EXPECT_EQ(b->GetDisplayName(), "From action");
    // A caption set on the item takes precedence over the action's.
    b->SetCaption("Own");
    EXPECT_EQ(b->GetDisplayName(), "Own");
    b->SetCaption(""); // empty with an action: the action's caption is kept
    EXPECT_EQ(b->Caption(), "From action");
    b->SetAction(nullptr);
}

TEST_F(ToolBar, IconsComeFromTheSkinAndGoWithIt)
{
    TOXToolBar bar(nullptr);
    bar.SetNamePathStr("Test.ToolBar");
    // The lookup ignores case as well: "BACK" finds the icon stored as "Back".
    TSkinImageElement back = bar.SkinCacher()->GetIcon("BACK");
    ASSERT_NE(back.Graphic, nullptr);
    EXPECT_EQ(back.Bounds, TRect(0, 0, 48, 16)); // "Back" came before "back"
    EXPECT_EQ(bar.SkinCacher()->GetIcon("Nothing").Graphic, nullptr);
    std::string xml = ctrltest::TestSkinXml();
    // The 8 is the length of the closing tag, so the whole element is cut out. The test skin must
    // contain it, as erase throws when the opening tag is not found.
    const size_t from = xml.find("<Icons>"), to = xml.find("</Icons>") + 8;
    xml.erase(from, to - from);
    LoadSkin(xml);
    EXPECT_EQ(bar.SkinCacher()->GetIcon("Back").Graphic, nullptr);
}

TEST_F(ToolBar, WithoutABackgroundPictureTheParentShows)
{
    TForm *f = NewForm(100, 40);
    TOXToolBar *bar = Put(f, 5, 5, 90, 30);
    bar->SetNamePathStr("Test.NoSuchBar");
    f->Show();
    TSurface s = Shot(f);
    // The first pixel lies inside the bar, which spans 5 to 95 across and 5 to 35 down, and the
    // second on the bare form. The bar has no items that could cover it.
    EXPECT_EQ(PixelToColor(s.Row(20)[50]), PixelToColor(s.Row(1)[1]));
}

TEST_F(ToolBar, TheHoveredItemsHintShowsAndFollowsThePointer)
{
    TForm *f = NewForm(240, 40);
    TOXToolBar *bar = Put(f, 5, 5);
    bar->ShowHint = true;
    TOXToolBarItem *plain = Item(bar, "plain", "Plain");
    TOXToolBarItem *acted = Item(bar, "acted");
    acted->OnClick = nullptr;
    auto *a = new TAction(f);
    a->SetCaption("Caption");
    a->OnExecute = [](TObject *) {};
    acted->SetAction(a);
    TOXToolBarItem *hinted = Item(bar, "hinted");
    hinted->OnClick = nullptr;
    auto *h = new TAction(f);
    h->SetCaption("Caption");
    h->SetHint("Action hint");
    h->OnExecute = [](TObject *) {};
    hinted->SetAction(h);
    Item(bar, "")->SetSeparator(true);
    f->Show();
    Shot(f);
    // Lets the hint delay pass on the test clock and then handles the timer. "(none)" tells a
    // missing or hidden window from one with an empty caption.
    auto shownHint = [&]() -> std::string {
        Clock.Advance(Application->HintPause);
        Pump();
        THintWindow *w = Application->HintWindow();
        return w && w->IsShowing() ? w->Caption() : std::string("(none)");
    };
    const struct
    {
        TOXToolBarItem *Item;
        const char *Hint;
    } rows[] = {{plain, "Plain"}, {acted, "Caption"}, {hinted, "Action hint"}, {plain, "Plain"}};
    // The texts show the order of choice: an action's hint comes before its caption, and an item
    // without an action shows its own caption. Coming back to the first item checks that an
    // earlier hint is replaced.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Item->Name());
        MoveTo(bar, r.Item->ItemRect.Left + 2, r.Item->ItemRect.Top + 2);
        // The bar's Hint changes with the pointer move itself, before the delay that brings up the
        // window.
        EXPECT_EQ(bar->Hint, r.Hint);
        EXPECT_EQ(shownHint(), r.Hint);
    }
    // off the items (a separator has no hint): none
    TOXToolBarItem *sep = bar->Items()->GetItem(3);
    MoveTo(bar, sep->ItemRect.Left, sep->ItemRect.Top + 2);
    EXPECT_EQ(bar->Hint, "");
    EXPECT_EQ(shownHint(), "(none)");
}

} // namespace
