// The class library's button controls, group box, label and static text:
// clicks through the reflected BN_CLICKED, Default/Cancel keys and the
// modal result, check states, radio siblings, accelerators, auto-size.
#include "vcl/StdCtrls.h"
#include "StdKit.h"

using namespace vcl;
using namespace win;
using stdtest::StdFixture;

namespace {

// Fixture of all the tests here. Make builds controls, and the inherited helpers supply the form,
// the message pump and the injected mouse and key input.
class StdCtrls : public StdFixture
{
protected:
    // Parent serves as owner too, so the tests need not delete what they make. SetParent comes
    // last, when bounds and caption are already set; a test that needs state set before that has
    // to build its control by hand.
    template <class T> T *Make(TWinControl *Parent, int X, int Y, int W, int H, const std::string &Caption = "")
    {
        auto *c = new T(Parent);
        c->SetBounds(X, Y, W, H);
        c->SetCaption(Caption);
        c->SetParent(Parent);
        return c;
    }
};

TEST_F(StdCtrls, ButtonIsAButtonWindowAndClicksOnce)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 10, 10, 75, 25, "OK");
    int clicks = 0;
    b->OnClick = [&](TObject *S) {
        EXPECT_EQ(S, b);
        ++clicks;
    };
    f->Show();
    Pump();
    // The reply is masked because a push button may add other dialog-code bits, such as the one
    // for a default button.
    EXPECT_EQ(SendMessageA(b->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_BUTTON, DLGC_BUTTON);
    Click(b, 20, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Focused());
    // BM_CLICK goes straight to the window with no mouse input, yet must end in the same OnClick,
    // taking the count from 1 to 2.
    SendMessageA(b->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
}

TEST_F(StdCtrls, ButtonClickSetsTheFormsModalResult)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 10, 10, 75, 25, "Yes");
    b->ModalResult = mrYes;
    f->Show();
    Pump();
    Click(b, 5, 5);
    // The form was opened with Show, so no modal loop runs and the result can be read from the
    // form after the click.
    EXPECT_EQ(f->ModalResult, mrYes);
}

TEST_F(StdCtrls, ReturnPressesTheDefaultButtonAndEscapeTheCancelOne)
{
    TForm *f = NewForm();
    auto *ok = Make<TButton>(f, 10, 10, 75, 25, "OK");
    auto *cancel = Make<TButton>(f, 100, 10, 75, 25, "Cancel");
    auto *box = Make<TCheckBox>(f, 10, 50, 90, 17, "Box");
    ok->SetDefault(true);
    cancel->Cancel = true;
    std::vector<std::string> log;
    ok->OnClick = [&](TObject *) { log.push_back("ok"); };
    cancel->OnClick = [&](TObject *) { log.push_back("cancel"); };
    f->Show();
    // The focus has to sit on a control that is not a push button; otherwise Return would press
    // the focused button and prove nothing about the default one.
    box->SetFocus();
    Pump();
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));
    EXPECT_FALSE(box->Checked()); // the check box never saw the keys
    // with the focus on the other button, Return presses that one
    log.clear();
    cancel->SetFocus();
    Pump();
    Key(VK_RETURN);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel"}));
}

TEST_F(StdCtrls, ButtonsInsideAPanelClickAndAnswerReturn)
{
    TForm *f = NewForm();
    auto *outer = Make<TGroupBox>(f, 5, 5, 220, 120, "outer");
    auto *inner = Make<TGroupBox>(outer, 5, 20, 200, 90, "inner");
    auto *ok = Make<TButton>(inner, 10, 20, 75, 25, "OK");
    auto *box = Make<TCheckBox>(inner, 10, 55, 90, 17, "Box");
    // The default button lies two group boxes below the form, so Return has to find it through the
    // nesting and not just among the form's direct children.
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject *) { ++clicks; };
    f->Show();
    Pump();
    Click(ok, 10, 10); // the notice goes to the group box's window, then back to the button
    EXPECT_EQ(clicks, 1);
    box->SetFocus();
    Pump();
    Key(VK_RETURN);
    EXPECT_EQ(clicks, 2);
}

TEST_F(StdCtrls, DefaultLookFollowsTheFocus)
{
    TForm *f = NewForm();
    auto *ok = Make<TButton>(f, 10, 10, 75, 25, "OK");
    auto *other = Make<TButton>(f, 100, 10, 75, 25, "Other");
    auto *box = Make<TCheckBox>(f, 10, 50, 90, 17, "Box");
    ok->SetDefault(true);
    f->Show();
    // Reads the button type from the live window style, so the checks cover what the window would
    // draw and not a property of the object.
    auto kind = [](TButton *B) { return static_cast<DWORD>(GetWindowLongA(B->Handle(), GWL_STYLE)) & BS_TYPEMASK; };
    box->SetFocus();
    Pump();
    EXPECT_EQ(kind(ok), BS_DEFPUSHBUTTON);
    // No one called SetDefault on this button. It takes over the default look while it has the
    // focus, and ok must give it up so that two buttons never show it together.
    other->SetFocus();
    Pump();
    EXPECT_EQ(kind(ok), BS_PUSHBUTTON);
    EXPECT_EQ(kind(other), BS_DEFPUSHBUTTON);
    // A check box cannot be the default button, so the look has to return to ok, the one marked
    // with SetDefault.
    box->SetFocus();
    Pump();
    EXPECT_EQ(kind(ok), BS_DEFPUSHBUTTON);
    EXPECT_EQ(kind(other), BS_PUSHBUTTON);
}

TEST_F(StdCtrls, ShowModalEndsOnTheDefaultButtonsModalResult)
{
    TForm *f = NewForm();
    f->Hide();
    auto *box = Make<TCheckBox>(f, 10, 50, 90, 17, "Box"); // first: it takes the focus
    auto *ok = Make<TButton>(f, 10, 10, 75, 25, "OK");
    ok->SetDefault(true);
    ok->ModalResult = mrOk;
    box->OnClick = [](TObject *) { FAIL() << "the check box got the key"; };
    // Both key events are queued before ShowModal because that call returns only once a modal
    // result is set. The modal loop itself must pick them up; injected afterwards, they would come
    // too late.
    InjectKey(VK_RETURN, true);
    InjectKey(VK_RETURN, false);
    EXPECT_EQ(f->ShowModal(), mrOk);
}

TEST_F(StdCtrls, ButtonAcceleratorClicks)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 10, 10, 75, 25, "&Save");
    int clicks = 0;
    b->OnClick = [&](TObject *) { ++clicks; };
    auto *box = Make<TCheckBox>(f, 10, 50, 90, 17, "Box");
    f->Show();
    box->SetFocus();
    Pump();
    // The focus is on the check box, so a click on b can come only from the accelerator marked in
    // its caption.
    KeyWith('S', false, false, true);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrls, CheckBoxTogglesByMouseAndSpaceAndTellsOnClick)
{
    TForm *f = NewForm();
    auto *c = Make<TCheckBox>(f, 10, 10, 90, 17, "Check");
    int clicks = 0;
    c->OnClick = [&](TObject *) { ++clicks; };
    f->Show();
    Pump();
    Click(c, 5, 8);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(SendMessageA(c->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Space reaches the check box because the mouse click before it also moved the focus there. It
    // unchecks the box and brings the count to 2.
    Key(VK_SPACE);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(SendMessageA(c->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(clicks, 2);
    c->SetChecked(true); // from code, OnClick too
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(SendMessageA(c->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    c->SetChecked(true); // no change, no click
    EXPECT_EQ(clicks, 3);
}

TEST_F(StdCtrls, CheckBoxCyclesThroughGrayedWhenAllowed)
{
    TForm *f = NewForm();
    auto *c = Make<TCheckBox>(f, 10, 10, 90, 17, "Check");
    f->Show();
    Pump();
    std::vector<TCheckBoxState> seen;
    // Both rounds start from cbUnchecked. Without graying, three clicks give checked, unchecked,
    // checked; with it, they give grayed, checked, unchecked. The expected list is these two
    // rounds in a row.
    for (bool allow : {false, true}) {
        c->AllowGrayed = allow;
        c->SetState(cbUnchecked);
        for (int i = 0; i < 3; ++i) {
            // Moving the fake clock on keeps two clicks at the same spot from counting as a double
            // click.
            Clock.Advance(1000);
            Click(c, 5, 8);
            seen.push_back(c->State());
        }
    }
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbChecked, cbGrayed, cbChecked, cbUnchecked}));
    c->SetState(cbGrayed);
    EXPECT_EQ(SendMessageA(c->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    // Checked is true for cbChecked alone; the grayed state counts as not checked.
    EXPECT_FALSE(c->Checked());
}

TEST_F(StdCtrls, CheckStateSetBeforeTheWindowExistsReachesIt)
{
    TForm *f = NewForm();
    // Built without Make, which would attach the control at once. The state has to be set while
    // there is no parent, and so no window, and then be carried over when the window is created.
    auto *c = new TCheckBox(f);
    c->SetState(cbGrayed);
    auto *r = new TRadioButton(f);
    r->SetChecked(true);
    c->SetParent(f);
    r->SetParent(f);
    f->Show();
    EXPECT_EQ(SendMessageA(c->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendMessageA(r->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(StdCtrls, CheckBoxAcceleratorTogglesIt)
{
    TForm *f = NewForm();
    auto *c = Make<TCheckBox>(f, 10, 10, 90, 17, "&Remember");
    auto *b = Make<TButton>(f, 10, 40, 75, 25, "Go");
    f->Show();
    b->SetFocus();
    Pump();
    // Unlike a label's accelerator, this one does two things: it moves the focus from the button
    // to the check box and toggles it.
    KeyWith('R', false, false, true);
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(c->Focused());
}

TEST_F(StdCtrls, RadioButtonUnchecksItsSiblingsOnly)
{
    TForm *f = NewForm();
    Make<TButton>(f, 10, 100, 75, 25, "first"); // takes the focus when the form shows
    auto *a = Make<TRadioButton>(f, 10, 10, 90, 17, "A");
    auto *b = Make<TRadioButton>(f, 10, 30, 90, 17, "B");
    auto *g = Make<TGroupBox>(f, 110, 10, 120, 80, "G");
    auto *c = Make<TRadioButton>(g, 10, 20, 90, 17, "C");
    std::vector<std::string> log;
    // The log holds captions in the order of the clicks. Checking b unchecks a, but that adds no
    // entry, so three checks give exactly three entries.
    for (auto *r : {a, b, c})
        r->OnClick = [&log](TObject *S) { log.push_back(static_cast<TRadioButton *>(S)->Caption()); };
    f->Show();
    Pump();
    // Checked from code before the clicks, so that c is already on when a and b change. It must
    // stay on, since only radio buttons with the same parent exclude each other.
    c->SetChecked(true);
    Click(a, 5, 8);
    EXPECT_TRUE(a->Checked());
    Clock.Advance(1000);
    Click(b, 5, 8);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked()); // another parent
    EXPECT_EQ(SendMessageA(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "A", "B"}));
    // The tab stop follows the check, so Tab enters the group at its checked button.
    EXPECT_TRUE(b->TabStop);
    EXPECT_FALSE(a->TabStop);
}

TEST_F(StdCtrls, RadioButtonTakingTheFocusFromTheKeyboardIsChecked)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 10, 100, 75, 25, "first");
    auto *r = Make<TRadioButton>(f, 10, 10, 90, 17, "R");
    int clicks = 0;
    r->OnClick = [&](TObject *) { ++clicks; };
    f->Show();
    b->SetFocus();
    Pump();
    // The radio button is the only other control, so Tab lands on it. Gaining the focus this way
    // checks it and fires OnClick exactly once.
    Key(VK_TAB);
    EXPECT_TRUE(r->Focused());
    EXPECT_TRUE(r->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrls, ArrowKeysMoveToTheNextRadioButtonAndCheckIt)
{
    TForm *f = NewForm();
    auto *a = Make<TRadioButton>(f, 10, 10, 90, 17, "A");
    auto *b = Make<TRadioButton>(f, 10, 30, 90, 17, "B");
    auto *c = Make<TRadioButton>(f, 10, 50, 90, 17, "C");
    f->Show();
    a->SetChecked(true);
    a->SetFocus();
    Pump();
    // The arrows walk the siblings in the order they were made: Down goes from A to B to C, then
    // Up returns to B. Each step moves the check along with the focus.
    Key(VK_DOWN);
    EXPECT_TRUE(b->Focused());
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    Key(VK_DOWN);
    EXPECT_TRUE(c->Checked());
    Key(VK_UP);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(c->Checked());
}

TEST_F(StdCtrls, DisabledButtonIgnoresTheMouse)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 10, 10, 75, 25, "No");
    int clicks = 0;
    b->OnClick = [&](TObject *) { ++clicks; };
    // Disabled before the form is shown, so the flag must also reach the window, which the
    // IsWindowEnabled check confirms.
    b->SetEnabled(false);
    f->Show();
    Pump();
    EXPECT_FALSE(IsWindowEnabled(b->Handle()));
    Click(b, 5, 5);
    EXPECT_EQ(clicks, 0);
}

TEST_F(StdCtrls, GroupBoxLeavesRoomForItsCaption)
{
    TForm *f = NewForm();
    auto *g = Make<TGroupBox>(f, 10, 10, 150, 100, "Group");
    auto *inner = new TCustomControl(g);
    // Client alignment fills whatever the group box leaves free. Of 150x100 that is a 2 pixel
    // border plus 13 pixels of caption at the top: from 2,15 to 148,98.
    inner->SetAlign(alClient);
    inner->SetParent(g);
    f->Show();
    // the test font's cells are 13 pixels high
    EXPECT_EQ(inner->BoundsRect(), TRect(2, 13 + 2, 150 - 2, 100 - 2));
}

TEST_F(StdCtrls, GroupBoxAcceleratorFocusesItsFirstControl)
{
    TForm *f = NewForm();
    auto *b = Make<TButton>(f, 170, 10, 60, 25, "Out");
    auto *g = Make<TGroupBox>(f, 10, 10, 150, 100, "&Group");
    auto *in = Make<TCheckBox>(g, 10, 20, 90, 17, "In");
    f->Show();
    b->SetFocus();
    Pump();
    // The accelerator belongs to the group box, so it only moves the focus inside. The check box
    // there must not toggle as it would for its own accelerator.
    KeyWith('G', false, false, true);
    EXPECT_TRUE(in->Focused());
    EXPECT_FALSE(in->Checked());
}

// ---------------------------------------------------------------- label

TEST_F(StdCtrls, LabelAutoSizeFollowsTheText)
{
    TForm *f = NewForm();
    struct Case
    {
        std::string Text;
        bool Accel;
        int W, H;
    };
    // test font: 6 pixels per single-byte character, 12 per double-byte, 13 high
    const Case cases[] = {
        {"Hello", true, 30, 13}, {"&File", true, 24, 13},  {"&File", false, 30, 13},          {"", true, 6, 13},
        {"&&", true, 6, 13},     {"a\nbcd", true, 18, 26}, {"\xc4\xe3\xba\xc3", true, 24, 13}};
    // "&File" is 4 * 6 = 24 wide when the ampersand is a prefix and 5 * 6 = 30 when it is plain
    // text. An empty caption still measures one character cell. "a\nbcd" takes its longest line, 3
    // * 6 = 18, and two lines, 26. The last text is four bytes but two characters, 2 * 12 = 24.
    for (const Case &c : cases) {
        auto *l = new TLabel(f);
        l->SetLeft(10);
        l->SetShowAccelChar(c.Accel);
        l->SetParent(f);
        l->SetCaption(c.Text);
        EXPECT_EQ(l->Width(), c.W) << c.Text;
        EXPECT_EQ(l->Height(), c.H) << c.Text;
        delete l;
    }
}

TEST_F(StdCtrls, RightJustifiedLabelKeepsItsRightEdge)
{
    TForm *f = NewForm();
    auto *l = new TLabel(f);
    l->SetAlignment(taRightJustify);
    l->SetParent(f);
    l->SetCaption("abcd");
    // Set after the caption, when the label is already 4 * 6 = 24 wide, which puts the right edge
    // at 124. The shorter text is 12 wide, so the left edge has to move to 112.
    l->SetLeft(100);
    EXPECT_EQ(l->BoundsRect().Right, 124);
    l->SetCaption("ab");
    EXPECT_EQ(l->BoundsRect().Right, 124);
    EXPECT_EQ(l->Left(), 112);
}

TEST_F(StdCtrls, WordWrappedLabelGrowsDownwards)
{
    TForm *f = NewForm();
    auto *l = new TLabel(f);
    l->SetParent(f);
    l->SetWordWrap(true);
    // Six characters take 36 pixels and a seventh would need 42. No two of the four-letter words
    // fit together, so the text wraps to three lines.
    l->SetWidth(40); // six characters a line
    l->SetCaption("aaaa bbbb cccc");
    EXPECT_EQ(l->Height(), 3 * 13);
    // With auto-size off the one-line caption must leave the height at 39.
    l->SetAutoSize(false);
    l->SetCaption("x");
    EXPECT_EQ(l->Height(), 3 * 13);
}

TEST_F(StdCtrls, LabelAcceleratorFocusesItsControlUntilThatIsGone)
{
    TForm *f = NewForm();
    auto *l = Make<TLabel>(f, 10, 10, 60, 13, "&Name");
    auto *c = Make<TCheckBox>(f, 80, 10, 90, 17, "x");
    auto *b = Make<TButton>(f, 10, 60, 75, 25, "b");
    l->SetFocusControl(c);
    f->Show();
    b->SetFocus();
    Pump();
    KeyWith('N', false, false, true);
    EXPECT_TRUE(c->Focused());
    EXPECT_FALSE(c->Checked());
    // The focus moves away first, so deleting c tests only the label's link to it, which must
    // become null and not keep pointing at a deleted control.
    b->SetFocus();
    delete c;
    EXPECT_EQ(l->FocusControl(), nullptr);
    KeyWith('N', false, false, true); // nothing to focus: no fault
    EXPECT_TRUE(b->Focused());
}

TEST_F(StdCtrls, LabelTransparencyIsItsOpaqueStyle)
{
    TForm *f = NewForm();
    auto *l = Make<TLabel>(f, 10, 10, 60, 13, "t");
    EXPECT_FALSE(l->Transparent());
    // Transparent has no separate meaning here: it must read and change as the inverse of csOpaque
    // in ControlStyle.
    EXPECT_TRUE(l->ControlStyle & csOpaque);
    l->SetTransparent(true);
    EXPECT_FALSE(l->ControlStyle & csOpaque);
}

// ---------------------------------------------------------------- static text

TEST_F(StdCtrls, StaticTextIsAStaticWindowThatClicks)
{
    TForm *f = NewForm();
    auto *s = Make<TStaticText>(f, 10, 10, 80, 17, "&Static");
    int clicks = 0;
    s->OnClick = [&](TObject *) { ++clicks; };
    f->Show();
    Pump();
    // With no buffer and a size of 0 nothing is copied, so the result is 0 even though the window
    // has text. The next check reads that text in full, ampersand included.
    EXPECT_EQ(GetWindowTextA(s->Handle(), nullptr, 0), 0);
    EXPECT_EQ(GetWindowText(s->Handle()), "&Static");
    EXPECT_EQ(SendMessageA(s->Handle(), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    Click(s, 5, 5);
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------- focus of a control that goes

TEST_F(StdCtrls, DeletingTheFocusedControlLeavesTheFormNoDanglingFocus)
{
    TForm *f = NewForm();
    auto *g = new TGroupBox(f);
    g->SetParent(f);
    auto *c = new TCheckBox(f);
    // The parent is the group box while the owner is the form, so deleting the group box removes
    // the check box through its parent.
    c->SetParent(g);
    f->Show();
    c->SetFocus();
    Pump();
    // Fatal on failure, because the null checks below would prove nothing if the check box had
    // never been active.
    ASSERT_EQ(f->ActiveControl(), c);
    delete g; // holds the focused control
    EXPECT_EQ(f->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl(), nullptr);
    Pump(); // and the form goes in TearDown without touching it
}

} // namespace
