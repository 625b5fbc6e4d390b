// The tool button: cells by state and row, unscaled at the upper-left
// corner over the parent's background, the caption, mouse and latching,
// accelerators and the action link.
#include "CtrlKit.h"
#include "OXToolButton.h"
#include "vcl/ActnList.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

class ToolButton : public CtrlFixture
{
protected:
    // The button is exactly as large as its 16 x 14 cell, so no part is left uncovered until a
    // test resizes it. Parent serves as both owner and parent, which means the form frees the
    // button.
    TOXToolButton *Put(TWinControl *Parent, int X, int Y, const std::string &Caption, const std::string &Name,
                       const std::string &Key = "Test.Tool")
    {
        auto *b = new TOXToolButton(Parent);
        b->SetName(Name);
        b->SetBounds(X, Y, 16, 14);
        b->SetFrameWidth(16);
        b->SetFrameHeight(14);
        b->SetNamePathStr(Key);
        b->SetCaption(Caption);
        b->SetParent(Parent);
        b->OnClick = [this](TObject *S) { Log.push_back(static_cast<TComponent *>(S)->Name()); };
        return b;
    }
};

TEST_F(ToolButton, Defaults)
{
    TOXToolButton b(nullptr);
    EXPECT_EQ(b.Width(), 24);
    EXPECT_EQ(b.Height(), 23);
    EXPECT_EQ(b.FrameWidth(), 24);
    EXPECT_EQ(b.FrameHeight(), 23);
    EXPECT_EQ(b.FrameRow(), 1);
    EXPECT_TRUE(b.ShowCaption());
    EXPECT_FALSE(b.TabStop);
    EXPECT_TRUE(b.DoubleBuffered);
    EXPECT_EQ(b.NamePathStr(), "");
    EXPECT_EQ(b.ControlStyle, TControlStyle(csCaptureMouse));
    // Row 0 is refused. The row is already 1 here, so this shows that 0 is not stored.
    b.SetFrameRow(0);
    EXPECT_EQ(b.FrameRow(), 1);
    b.SetFrameRow(2);
    EXPECT_EQ(b.FrameRow(), 2);
}

TEST_F(ToolButton, CellsByStateAndTheUncoveredPartShowsTheParent)
{
    TForm *f = NewForm(130, 50);
    auto *normal = Put(f, 5, 5, "", "normal");
    auto *hot = Put(f, 25, 5, "", "hot");
    auto *pressed = Put(f, 45, 5, "a", "pressed");
    auto *latched = Put(f, 65, 5, "a", "latched");
    latched->SetStyle(bsCheck);
    latched->SetDown(true);
    auto *off = Put(f, 85, 5, "a", "off");
    off->SetEnabled(false);
    auto *row2 = Put(f, 105, 5, "", "row2");
    row2->SetFrameRow(2);
    auto *big = Put(f, 5, 25, "", "big");
    big->SetBounds(5, 25, 40, 20); // larger than its 16 x 14 cell
    auto *keyed = Put(f, 50, 25, "", "keyed", "Test.ToolKeyed");
    auto *none = Put(f, 70, 25, "", "none", "");
    (void)normal;
    (void)none;
    f->Show();
    MoveTo(hot, 3, 3);
    Press(pressed, 3, 3);
    EXPECT_FALSE(pressed->Focused()); // a press never takes the focus
    // The shot falls between press and release, because the golden image has to hold the pressed
    // state.
    TSurface s = Shot(f);
    EXPECT_TRUE(kit::GoldenMatch(s, "oxtoolbutton_states"));
    Release(pressed, 3, 3);
    // Right of and below the cell: the form's colour.
    EXPECT_EQ(PixelToColor(s.Row(25 + 5)[5 + 30]), PixelToColor(s.Row(1)[1]));
    // Column 3, row 17 of the button lies below the 14 rows of the cell but inside the height of
    // 20.
    EXPECT_EQ(PixelToColor(s.Row(25 + 17)[5 + 3]), PixelToColor(s.Row(1)[1]));
    EXPECT_EQ(PixelToColor(s.Row(25 + 5)[5 + 5]), ctrltest::FrameColor(0));
    // Moving the big button repaints it: still no stale pixels.
    big->SetBounds(60, 25, 40, 20);
    // This button spans x 50 to 65 and would overlap the moved one, which now starts at 60.
    keyed->SetVisible(false);
    TSurface moved = Shot(f);
    // x is 90 here, right of the moved cell (60 to 75) and of the button at 70 to 85, so only the
    // background can show.
    EXPECT_EQ(PixelToColor(moved.Row(25 + 5)[60 + 30]), PixelToColor(s.Row(1)[1]));
}

TEST_F(ToolButton, ClicksLatchesAndGroups)
{
    TForm *f = NewForm(130, 30);
    auto *a = Put(f, 5, 5, "&a", "a");
    auto *b = Put(f, 25, 5, "b", "b");
    auto *c = Put(f, 45, 5, "c", "c");
    for (auto *r : {a, b})
        r->SetStyle(bsRadio);
    c->SetStyle(bsCheck);
    f->Show();
    Click(a, 3, 3);
    Click(b, 3, 3);
    // Both radio buttons share a parent, so latching b lets a go without a click of its own.
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());
    Click(c, 3, 3);
    Click(c, 3, 3);
    // The second click on a bsCheck button undoes the first.
    EXPECT_FALSE(c->Down());
    // Dragged off before the release: no click.
    Press(c, 3, 3);
    // x 40 is outside the 16 pixel width, so this release neither latches the button nor adds to
    // the log.
    Release(c, 40, 3);
    EXPECT_FALSE(c->Down());
    // The caption's accelerator clicks an enabled tool button.
    Key('A');
    EXPECT_EQ(Log, (std::vector<std::string>{"a", "b", "c", "c", "a"}));
}

TEST_F(ToolButton, ActionLinkTiesEnabledCheckedAndIsDroppedWhenFreed)
{
    TForm *f = NewForm(130, 30);
    auto *b = Put(f, 5, 5, "", "t");
    // Without the logging handler, the click has only the action to run.
    b->OnClick = nullptr;
    b->SetStyle(bsCheck);
    auto *act = new TAction(f);
    int runs = 0;
    act->OnExecute = [&](TObject *) { ++runs; };
    b->SetAction(act);
    act->SetChecked(true);
    // The button follows the action's checked state without any click.
    EXPECT_TRUE(b->Down());
    act->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(b->State(), bstDisabled);
    act->SetEnabled(true);
    f->Show();
    Click(b, 3, 3);
    EXPECT_EQ(runs, 1);
    // The form owns the action, but it is deleted early. The button has to drop its pointer, or
    // the next click would reach freed memory.
    delete act;
    EXPECT_EQ(b->Action(), nullptr);
    Click(b, 3, 3);
    EXPECT_EQ(runs, 1);
}

} // namespace
