// Painted scroll bars over a control's window scroll bars: they follow the
// control's scroll information as its content grows and shrinks, a press on
// them works the control's own bar (arrows, track, thumb), and removing or
// freeing replacers, controls and their parents in any order leaves nothing
// behind (AddressSanitizer watches every step).
#include <gtest/gtest.h>

#include <memory>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "UiReset.h"
#include "OXScrollBarReplacer.h"
#include "OXSkinMgr.h"
#include "ScrollSkin.h"
#include "vcl/Edits.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "vcl/TestFont.h"
#include "win/WinPresenter.h"

using namespace ox;
using namespace vcl;

namespace {

// Drives real controls on a form through the window messages and compares the painted bars with
// the control's own. Bars catch up while messages are handled, so a test changes the control,
// calls Pump and only then looks.
class ScrollBarReplacer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
        // A reset of the thread's windows drops its hooks too.
        ScrollBarReplacerMgr()->SetHook(false);
        // Switched off and on again, so the hook is set anew for this test even if the manager
        // still counts one from before the reset.
        ScrollBarReplacerMgr()->SetHook(true);
        Mgr.SetFileName(Skin.Path);
        Mgr.SetActive(true);
        Form.reset(CreateForm<TForm>(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetColor(clBtnFace);
        Form->SetBounds(100, 100, 300, 240);
    }
    // The list goes first, while the controls its replacers refer to still exist, and the form
    // then frees the controls. The manager must be empty before the windows are reset, so a
    // replacer left behind fails the test that left it.
    void TearDown() override
    {
        List.reset();
        Form.reset();
        EXPECT_EQ(ScrollBarReplacerMgr()->Count(), 0);
        win::ResetThreadWindows();
        Application->Reset();
    }
    // Handles messages until none is left. The limit of 10000 ends the loop should messages keep
    // producing new ones.
    void Pump()
    {
        win::MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
    }
    // The form owns the list box, so the caller does not delete it.
    TListBox *NewListBox(int Items)
    {
        auto *lb = new TListBox(Form.get());
        lb->SetBounds(10, 10, 120, 100);
        lb->SetParent(Form.get());
        for (int i = 0; i < Items; ++i)
            lb->Items()->Add("item " + IntToStr(i));
        return lb;
    }
    // Without word wrap long lines run past the right edge, which gives the horizontal bar
    // something to scroll. The form owns the memo.
    TMemo *NewMemo(int X, int Y)
    {
        auto *m = new TMemo(Form.get());
        m->SetScrollBars(ssBoth);
        m->SetWordWrap(false);
        m->SetBounds(X, Y, 130, 100);
        m->SetParent(Form.get());
        return m;
    }
    static std::string Lines(int N, int Width = 10)
    {
        std::string s;
        for (int i = 0; i < N; ++i)
            s += "line " + IntToStr(i) + std::string(size_t(Width), 'x') + "\r\n";
        return s;
    }
    // The control's own bar (screen rectangle) and whether it is shown.
    static win::SCROLLBARINFO Info(TWinControl *C, win::LONG Object)
    {
        win::SCROLLBARINFO i{};
        // The call needs the structure's size filled in beforehand. The structure starts zeroed,
        // so a failed call gives zeros and not leftovers.
        i.cbSize = sizeof i;
        win::GetScrollBarInfo(C->Handle(), Object, &i);
        return i;
    }
    // Takes the client origin as the top left corner, which suits the painted bars it is used on.
    // The result is in screen coordinates, as the simulated mouse input expects.
    static TRect ScreenRect(TControl *C)
    {
        const TPoint tl = C->ClientToScreen({0, 0});
        return TRect(tl.X, tl.Y, tl.X + C->Width(), tl.Y + C->Height());
    }
    static int Pos(TWinControl *C, int Bar) { return win::GetScrollPos(C->Handle(), Bar); }

    // Members are destroyed in reverse order: the list, the form and the manager go before the
    // skin file, and the clock and font last.
    TTestFontScope Font;
    kit::FakeClock Clock{50000};
    scrollfix::SkinFile Skin{scrollfix::ScrollBarXml("Std")};
    TOXSkinMgr Mgr{nullptr};
    std::unique_ptr<TForm> Form;
    std::unique_ptr<TOXScrollBarReplacerList> List = std::make_unique<TOXScrollBarReplacerList>();
};

TEST_F(ScrollBarReplacer, BarsFollowAListThatGrowsAndShrinks)
{
    // Three items fit into the height of 100, so the list has no scroll bar yet.
    TListBox *lb = NewListBox(3);
    Form->Show();
    List->AddControl(lb);
    TOXScrollBarReplacer *r = List->Find(lb);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->VertBar(), nullptr);
    // The bars are siblings of the control, not its children, which is why they depend on the
    // parent's life as well.
    EXPECT_EQ(r->VertBar()->Parent(), Form.get());
    EXPECT_FALSE(r->VertBar()->Visible()) << "bars start hidden";

    for (int i = 3; i < 30; ++i)
        lb->Items()->Add("item " + IntToStr(i));
    Pump();
    // Makes sure the list's own bar is shown; otherwise the comparison with its rectangle would
    // mean nothing.
    ASSERT_FALSE(Info(lb, win::OBJID_VSCROLL).rgstate[0] & win::STATE_SYSTEM_INVISIBLE);
    ASSERT_TRUE(r->VertBar()->Visible());
    EXPECT_EQ(ScreenRect(r->VertBar()), TRect(Info(lb, win::OBJID_VSCROLL).rcScrollBar));
    EXPECT_FALSE(r->HorzBar()->Visible());
    EXPECT_FALSE(r->Corner()->Visible()) << "the corner needs both bars";
    // Kept from the top position, to compare with after scrolling.
    const int thumbTop = r->VertBar()->LastInfo.xyThumbTop;

    lb->SetTopIndex(20);
    Pump();
    EXPECT_GT(r->VertBar()->LastInfo.xyThumbTop, thumbTop) << "the painted thumb moves with the list";
    EXPECT_EQ(r->VertBar()->LastInfo.xyThumbTop, Info(lb, win::OBJID_VSCROLL).xyThumbTop);

    // One item fits again, so the painted bar has to hide along with the list's own.
    lb->Items()->Clear();
    lb->Items()->Add("one");
    Pump();
    EXPECT_FALSE(r->VertBar()->Visible());
}

TEST_F(ScrollBarReplacer, MemoBarsAndCornerFollowTheText)
{
    TMemo *m = NewMemo(10, 10);
    Form->Show();
    List->AddControl(m);
    TOXScrollBarReplacer *r = List->Find(m);
    // Three short lines fit, yet ssBoth keeps both bars in place, so they show as disabled instead
    // of vanishing.
    m->SetText(Lines(3));
    Pump();
    ASSERT_TRUE(r->VertBar()->Visible());
    ASSERT_TRUE(r->HorzBar()->Visible());
    EXPECT_TRUE(r->VertBar()->LastDisabled) << "nothing to scroll: the bar is there, disabled";
    ASSERT_TRUE(r->Corner()->Visible());
    // The corner fills the square where the bars meet: right of the horizontal one and below the
    // vertical one.
    EXPECT_EQ(r->Corner()->Left(), r->HorzBar()->Left() + r->HorzBar()->Width());
    EXPECT_EQ(r->Corner()->Top(), r->VertBar()->Top() + r->VertBar()->Height());

    // Forty lines of more than 40 characters overflow in both directions, which enables both bars.
    m->SetText(Lines(40, 40));
    Pump();
    EXPECT_FALSE(r->VertBar()->LastDisabled);
    EXPECT_FALSE(r->HorzBar()->LastDisabled);
    EXPECT_EQ(r->VertBar()->LastInfo.xyThumbBottom, Info(m, win::OBJID_VSCROLL).xyThumbBottom);

    m->SetEnabled(false);
    Pump();
    EXPECT_TRUE(r->VertBar()->LastDisabled) << "a disabled control shows disabled bars";
    // Enabled again before hiding, so being invisible is the only reason left for the bar to go.
    m->SetEnabled(true);
    m->SetVisible(false);
    Pump();
    EXPECT_FALSE(r->VertBar()->Visible());
}

TEST_F(ScrollBarReplacer, ArrowsTrackAndThumbOfThePaintedBarScrollTheControl)
{
    TMemo *m = NewMemo(10, 10);
    Form->Show();
    List->AddControl(m);
    TOXScrollBarReplacer *r = List->Find(m);
    m->SetText(Lines(60));
    Pump();
    TOXEmbedScrollBar *bar = r->VertBar();
    ASSERT_TRUE(bar->Visible());
    const TRect b = ScreenRect(bar);
    // The arrow buttons are square, so the bar's width is also their length.
    const int button = bar->Width();

    // Half a button up from the bottom edge is the middle of the down arrow; one click moves the
    // memo by one line.
    win::InputClick(b.Left + button / 2, b.Bottom - button / 2); // down arrow
    Pump();
    EXPECT_EQ(Pos(m, win::SB_VERT), 1);

    const int before = bar->LastInfo.xyThumbTop;
    // The thumb starts below the up arrow, so the later clicks near the bar's ends do not land on
    // it.
    EXPECT_GT(before, button - 1);
    // Three pixels above the down arrow. At position 1 of 60 lines the thumb is still near the
    // top, so this point is on the free track.
    win::InputClick(b.Left + button / 2, b.Bottom - button - 3); // the track below the thumb
    Pump();
    EXPECT_GT(Pos(m, win::SB_VERT), 1);
    EXPECT_GT(bar->LastInfo.xyThumbTop, before) << "the painted thumb follows";

    win::InputClick(b.Left + button / 2, b.Top + button / 2); // up arrow
    Pump();
    const int afterUp = Pos(m, win::SB_VERT);

    // The thumb's edges are counted from the top of the bar, so b.Top turns their middle into a
    // screen position: edges 20 and 30 give b.Top + 25.
    const int thumbMid = b.Top + (bar->LastInfo.xyThumbTop + bar->LastInfo.xyThumbBottom) / 2;
    win::InputDrag(b.Left + button / 2, thumbMid, b.Left + button / 2, b.Bottom - button - 1, 6);
    Pump();
    // Measured from the position after the up arrow, so the scrolling done by the earlier clicks
    // does not count.
    EXPECT_GT(Pos(m, win::SB_VERT), afterUp + 10) << "dragging the painted thumb scrolls the memo";
    EXPECT_EQ(bar->LastInfo.xyThumbTop, Info(m, win::OBJID_VSCROLL).xyThumbTop);
}

TEST_F(ScrollBarReplacer, PaintedBarsOfBothStylesEnabledAndDisabled)
{
    TMemo *a = NewMemo(10, 10);
    TMemo *b = NewMemo(150, 10);
    Form->Show();
    List->AddControl(a);
    List->AddControl(b);
    a->SetText(Lines(40, 40));
    // Two lines fit, so this memo shows disabled bars beside the working ones of the first.
    b->SetText(Lines(2));
    Pump();
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "scrollbar_replaced_std"));

    scrollfix::SkinFile xp(scrollfix::ScrollBarXml("XP"));
    // The skin changes while the replacers exist, so the same bars must take on the new style
    // without being made again.
    Mgr.SetActive(false);
    Mgr.SetFileName(xp.Path);
    Mgr.SetActive(true);
    // The roles are swapped for the second picture: the first memo is disabled although its text
    // overflows, and the second one now scrolls.
    a->SetEnabled(false);
    b->SetText(Lines(30, 30));
    a->Invalidate();
    b->Invalidate();
    Pump();
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "scrollbar_replaced_xp"));
}

// The bars live in the control's parent. Without one the replacer is still made and found, but its
// bars and corner stay null, so callers must check them.
TEST_F(ScrollBarReplacer, ControlWithoutParentGetsNoBars)
{
    auto *m = new TMemo(Form.get());
    List->AddControl(m);
    TOXScrollBarReplacer *r = List->Find(m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->HorzBar(), nullptr);
    EXPECT_EQ(r->VertBar(), nullptr);
    EXPECT_EQ(r->Corner(), nullptr);
    List->AddControl(m); // a second call changes nothing
    EXPECT_EQ(List->Find(m), r);
}

TEST_F(ScrollBarReplacer, ManagerKeepsOnePairPerControl)
{
    TMemo *m = NewMemo(10, 10);
    Form->Show();
    TOXScrollBarReplacerMgr *mgr = ScrollBarReplacerMgr();
    // Both replacers are made directly, without the list, which would keep a single one for the
    // control.
    auto first = std::make_unique<TOXScrollBarReplacer>(m);
    auto second = std::make_unique<TOXScrollBarReplacer>(m);
    // The second replacer takes over the control's pair instead of adding another, so a lookup by
    // window finds the newer one.
    EXPECT_EQ(mgr->Count(), 1);
    EXPECT_EQ(mgr->FindByHandle(m->Handle()), second.get());
    // A replacer may take out the pair only if it is still its own; otherwise freeing the older
    // one would cut off the newer.
    first.reset();
    EXPECT_EQ(mgr->FindByHandle(m->Handle()), second.get()) << "the earlier replacer leaves the later one's pair";
    second.reset();
    EXPECT_EQ(mgr->FindByHandle(m->Handle()), nullptr);
    EXPECT_EQ(mgr->Count(), 0);
}

// Every order of taking things down: the replacer goes with its bars and
// corner; a control freed on its own takes its replacer out of the manager
// and its bars with it; nothing touches a freed object afterwards.
TEST_F(ScrollBarReplacer, RemovalAndFreeingInEitherOrder)
{
    enum Order { RemoveThenFree, FreeThenRemove, FreeThenDestroyList, FreeParent, FreeParentOfOwned, DestroyListFirst };
    for (Order order :
         {RemoveThenFree, FreeThenRemove, FreeThenDestroyList, FreeParent, FreeParentOfOwned, DestroyListFirst}) {
        SCOPED_TRACE(int(order));
        // Each round gets its own panel, so the children counted on it belong to this round alone.
        auto *panel = new TCustomControl(Form.get());
        panel->SetBounds(0, 0, 300, 240);
        panel->SetParent(Form.get());
        // Without an owner the memo belongs to its parent, which frees it.
        auto *m = new TMemo(order == FreeParent ? nullptr : Form.get());
        m->SetScrollBars(ssBoth);
        m->SetBounds(10, 10, 130, 100);
        m->SetParent(panel);
        Form->Show();
        List->AddControl(m);
        m->SetText(Lines(40, 40));
        Pump();
        const size_t panelChildren = size_t(panel->ControlCount());
        ASSERT_EQ(panelChildren, 4u); // the memo, two bars, the corner
        // Kept as a handle because the bar object is gone by the time it is checked.
        const win::HWND bar = List->Find(m)->VertBar()->Handle();
        switch (order) {
        case RemoveThenFree:
            List->RemoveControl(m);
            EXPECT_EQ(panel->ControlCount(), 1) << "the bars and the corner went with the replacer";
            delete m;
            break;
        case FreeThenRemove:
            // The list is not told beforehand. Freeing the control alone must clear the manager
            // and take the bars and corner off the panel.
            delete m;
            EXPECT_EQ(ScrollBarReplacerMgr()->Count(), 0);
            EXPECT_EQ(panel->ControlCount(), 0);
            List->RemoveControl(m); // the stale key is only compared
            break;
        case FreeThenDestroyList:
            delete m;
            // The list is destroyed after its control, so its clean-up must not reach into the
            // freed memo. A new list is made for the next round.
            List.reset();
            List = std::make_unique<TOXScrollBarReplacerList>();
            break;
        case FreeParent:
            delete panel; // and the memo with it
            // Set to null so that the delete at the end of the round does nothing.
            panel = nullptr;
            break;
        case FreeParentOfOwned: {
            // Fetched before the panel goes. It stays valid because the memo, and with it the
            // replacer, outlives the panel.
            TOXScrollBarReplacer *r = List->Find(m);
            delete panel; // the bars and the corner go; the memo, owned by the form, stays
            panel = nullptr;
            EXPECT_EQ(r->HorzBar(), nullptr);
            EXPECT_EQ(r->VertBar(), nullptr);
            EXPECT_EQ(r->Corner(), nullptr);
            // The memo goes on working under a new parent; its scroll messages now meet a replacer
            // whose bars are null.
            m->SetParent(Form.get());
            m->SetText(Lines(3));
            Pump();
            delete m;
            break;
        }
        case DestroyListFirst:
            List.reset();
            List = std::make_unique<TOXScrollBarReplacerList>();
            EXPECT_EQ(panel->ControlCount(), 1);
            delete m;
            break;
        }
        EXPECT_EQ(ScrollBarReplacerMgr()->Count(), 0);
        // Holds even for the orders that never call RemoveControl, so a freed control must not
        // stay counted in the list.
        EXPECT_EQ(List->Count(), 0);
        EXPECT_FALSE(win::IsWindow(bar));
        // Messages after the fact reach nothing that was freed.
        win::InputClick(120, 60);
        Pump();
        // Frees the panel in the orders that kept it; where it is already gone the pointer is
        // null.
        delete panel;
    }
}

TEST_F(ScrollBarReplacer, ClickOnABarWhoseControlWentAwayIsHarmless)
{
    TMemo *m = NewMemo(10, 10);
    Form->Show();
    // Made without the list and freed at the end of the test, before TearDown frees the memo.
    auto r = std::make_unique<TOXScrollBarReplacer>(m);
    m->SetText(Lines(40));
    Pump();
    TOXEmbedScrollBar *bar = r->VertBar();
    ASSERT_TRUE(bar->Visible());
    // The click still reaches the visible bar, which must cope with having no control to pass it
    // to.
    bar->Control = nullptr; // as if the link were already cut
    const TRect b = ScreenRect(bar);
    // Three pixels inside the bottom right of the down arrow's end, where a linked bar would
    // scroll by one line.
    win::InputClick(b.Left + 3, b.Bottom - 3);
    Pump();
    // The memo can scroll, with 40 lines, so staying at 0 shows that the press was dropped.
    EXPECT_EQ(Pos(m, win::SB_VERT), 0);
}

} // namespace
