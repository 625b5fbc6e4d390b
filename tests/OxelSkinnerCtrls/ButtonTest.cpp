// The skinned push, check and radio button: frames by state, the sliced
// frame over the parent's background, caption placement, mouse, keyboard,
// default and cancel roles, radio groups and the action link.
#include "CtrlKit.h"
#include "OXButton.h"
#include "vcl/ActnList.h"

using namespace vcl;
using namespace win;
using namespace ox;
using ctrltest::CtrlFixture;

namespace {

// Fixture for the button tests. Put builds a button whose clicks append its component name to Log,
// so a test checks which buttons were clicked, and in what order, by comparing one list.
class Button : public CtrlFixture
{
protected:
    TOXButton *Put(TWinControl *Parent, int X, int Y, const std::string &Caption, const std::string &Name = "")
    {
        // The parent is also the owner, so the buttons are freed with the form and the tests do
        // not delete them.
        auto *b = new TOXButton(Parent);
        if (!Name.empty())
            b->SetName(Name);
        b->SetBounds(X, Y, 60, 22);
        b->SetCaption(Caption);
        b->SetParent(Parent);
        b->OnClick = [this](TObject *S) { Log.push_back(static_cast<TComponent *>(S)->Name()); };
        return b;
    }
};

TEST_F(Button, ConstructionDefaults)
{
    TOXButton b(nullptr);
    EXPECT_EQ(b.Width(), 75);
    EXPECT_EQ(b.Height(), 23);
    EXPECT_TRUE(b.TabStop);
    EXPECT_TRUE(b.DoubleBuffered);
    EXPECT_EQ(b.NamePathStr(), "System.Button");
    EXPECT_EQ(b.Style(), bsCommand);
    EXPECT_EQ(b.State(), bstUnset);
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(b.ControlStyle, TControlStyle(csCaptureMouse | csSetCaption));
}

TEST_F(Button, EachStateShowsItsFrame)
{
    TForm *f = NewForm(200, 110);
    auto *normal = Put(f, 5, 5, "&Normal", "normal");
    auto *def = Put(f, 70, 5, "Default", "def");
    def->SetDefault(true);
    auto *off = Put(f, 135, 5, "Off", "off");
    off->SetEnabled(false);
    auto *hot = Put(f, 5, 35, "Hot", "hot");
    auto *down = Put(f, 70, 35, "Down", "down");
    auto *focus = Put(f, 135, 35, "Focus", "focus");
    auto *keyed = Put(f, 5, 65, "Keyed", "keyed");
    keyed->SetNamePathStr("Test.KeyedButton");
    keyed->SetStyle(bsCheck);
    keyed->SetDown(true);
    auto *none = Put(f, 70, 65, "None", "none");
    none->SetNamePathStr("Test.NoSuchButton");
    auto *tiled = Put(f, 135, 65, "Tiled", "tiled");
    tiled->SetNamePathStr("Test.TiledButton");
    f->Show();
    focus->SetFocus();
    // Moving over hot first and then pressing down checks that hot gives up its hot frame when the
    // pointer leaves. The button is held pressed, with no release, until the first picture has
    // been taken.
    MoveTo(hot, 10, 10);
    Press(down, 10, 10);
    // The press focused the pressed button: give the focus back.
    EXPECT_TRUE(down->Focused());
    EXPECT_EQ(down->State(), bstDown);
    EXPECT_EQ(hot->State(), bstNormal); // left when the pointer moved on
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxbutton_states"));
    Release(down, 10, 10);
    MoveTo(hot, 10, 10);
    EXPECT_EQ(hot->State(), bstHot);
    // Focus and pointer are now on different buttons, so the second picture shows a hot frame and
    // a focused frame together.
    focus->SetFocus();
    EXPECT_TRUE(kit::GoldenMatch(Shot(f), "oxbutton_hot_focused"));
    (void)normal;
}

TEST_F(Button, PressedCaptionMovesAndDraggingOffDoesNotClick)
{
    TForm *f = NewForm(100, 40);
    auto *b = Put(f, 10, 10, "Go", "go");
    f->Show();
    Press(b, 5, 5);
    EXPECT_TRUE(b->Pressing());
    EXPECT_EQ(b->State(), bstDown);
    // The press stays in force while the pointer is away, so only the frame changes; that is what
    // lets the next move bring the down frame back.
    MoveTo(b, 70, 5); // off the button: normal frame
    EXPECT_EQ(b->State(), bstNormal);
    MoveTo(b, 5, 5); // back on: down again
    EXPECT_EQ(b->State(), bstDown);
    MoveTo(b, 70, 5);
    Release(b, 70, 5);
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(b->Pressing());
    EXPECT_FALSE(b->MouseInControl());
    Click(b, 5, 5);
    EXPECT_EQ(Log, (std::vector<std::string>{"go"}));
    // Released over the button: the normal state until the pointer moves.
    EXPECT_EQ(b->State(), bstNormal);
    MoveTo(b, 6, 6);
    EXPECT_EQ(b->State(), bstHot);
}

TEST_F(Button, ClickSetsTheFormsModalResult)
{
    TForm *f = NewForm(100, 40);
    auto *b = Put(f, 10, 10, "OK", "ok");
    b->SetModalResult(mrOk);
    f->Show();
    Click(b, 5, 5);
    EXPECT_EQ(f->ModalResult, mrOk);
}

struct KeyCase
{
    const char *What;
    int Focused; // 0 the edit-like plain control, 1 the first button, 2 the default one
    int Vk;
    std::vector<std::string> Clicks;
};

TEST_F(Button, ReturnEscapeAndSpace)
{
    const KeyCase cases[] = {
        {"Return with a plain control focused clicks the default button", 0, VK_RETURN, {"def"}},
        {"Return with another skinned button focused clicks that one", 1, VK_RETURN, {"first"}},
        {"Escape clicks the cancel button", 0, VK_ESCAPE, {"cancel"}},
        {"Space released on a focused button clicks it", 1, VK_SPACE, {"first"}},
        {"Space with a plain control focused clicks nothing", 0, VK_SPACE, {}},
    };
    // Each case gets a form of its own, and Forms.clear() removes it at the end, so the default
    // and cancel buttons of one case cannot answer the keys of the next.
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.What);
        Log.clear();
        TForm *f = NewForm(240, 60);
        auto *plain = new TCustomControl(f);
        plain->TabStop = true;
        plain->SetBounds(5, 5, 30, 20);
        plain->SetParent(f);
        auto *first = Put(f, 40, 5, "First", "first");
        auto *def = Put(f, 105, 5, "Def", "def");
        def->SetDefault(true);
        auto *cancel = Put(f, 170, 5, "Cancel", "cancel");
        cancel->SetCancel(true);
        f->Show();
        // Messages raised by showing the form are handled before the focus is set, and those of
        // the focus change before the key is sent, so the key meets a settled form.
        Pump();
        (c.Focused == 0 ? static_cast<TWinControl *>(plain) : c.Focused == 1 ? first : def)->SetFocus();
        Pump();
        Key(c.Vk);
        EXPECT_EQ(Log, c.Clicks);
        Forms.clear();
    }
}

TEST_F(Button, AcceleratorClicksOnlyAnEnabledVisibleButton)
{
    TForm *f = NewForm(200, 40);
    auto *plain = new TCustomControl(f);
    plain->TabStop = true;
    plain->SetBounds(0, 0, 5, 5);
    plain->SetParent(f);
    Put(f, 10, 10, "&Open", "open");
    auto *save = Put(f, 80, 10, "&Save", "save");
    save->SetEnabled(false);
    f->Show();
    // Focus rests on a control that is no button, so any click logged must come from the
    // accelerator. One entry in Log shows that S did nothing for the disabled button.
    plain->SetFocus();
    Key('O');
    Key('S');
    EXPECT_EQ(Log, (std::vector<std::string>{"open"}));
}

TEST_F(Button, RadioGroupKeepsOneDownAndCheckToggles)
{
    TForm *f = NewForm(240, 40);
    auto *a = Put(f, 5, 5, "A", "a");
    auto *b = Put(f, 70, 5, "B", "b");
    auto *other = Put(f, 135, 5, "C", "c");
    for (auto *r : {a, b, other})
        r->SetStyle(bsRadio);
    // a and b share the default group, while group 1 holds only this button, so setting either of
    // them down must not raise it.
    other->SetGroupIndex(1);
    other->SetDown(true);
    f->Show();
    Click(a, 5, 5);
    EXPECT_TRUE(a->Down());
    Click(b, 5, 5);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(other->Down()); // another group
    b->SetDown(false);          // the only one down stays down
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->State(), bstDown);
    Click(b, 5, 5); // a down radio button is not raised by a click
    EXPECT_TRUE(b->Down());
    // A click on a radio button that is already down still fires OnClick, hence the second "b".
    // Changes made through SetDown fire nothing, so "c" does not appear.
    EXPECT_EQ(Log, (std::vector<std::string>{"a", "b", "b"}));

    auto *check = Put(f, 5, 5, "X", "x");
    check->SetStyle(bsCheck);
    Click(check, 5, 5);
    EXPECT_TRUE(check->Down());
    Click(check, 5, 5);
    EXPECT_FALSE(check->Down());
    check->SetFocus();
    Key(VK_SPACE);
    EXPECT_TRUE(check->Down());
    Key(VK_SPACE); // Space sets a check button down, never up
    EXPECT_TRUE(check->Down());
}

TEST_F(Button, DisablingShowsTheDisabledStateAndEnablingRestoresTheLatch)
{
    TForm *f = NewForm(100, 40);
    auto *b = Put(f, 10, 10, "X", "x");
    b->SetStyle(bsCheck);
    f->Show();
    b->SetDown(true);
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), bstDisabled);
    // The latch can change while the button is disabled, but State keeps reporting bstDisabled. It
    // goes down, up and down again here, and only the last value shows once the button is enabled.
    b->SetDown(false);
    EXPECT_EQ(b->State(), bstDisabled);
    b->SetDown(true);
    b->SetEnabled(true);
    EXPECT_EQ(b->State(), bstDown);
    Click(b, 5, 5);
    EXPECT_FALSE(b->Down());
    b->SetEnabled(false);
    Click(b, 5, 5);
    EXPECT_EQ(Log, (std::vector<std::string>{"x"}));
}

TEST_F(Button, ActionLinkTiesCheckedEnabledAndIsDroppedWhenTheActionGoes)
{
    TForm *f = NewForm(100, 40);
    auto *b = Put(f, 10, 10, "X", "x");
    // Put's handler is removed so that a click is left to the action, whose runs are counted
    // below.
    b->OnClick = nullptr;
    b->SetStyle(bsCheck);
    auto *act = new TAction(f);
    act->SetCaption("Act");
    // Set before linking, so the checks after SetAction show that linking copies the current
    // caption and checked state. The later changes then show that the link keeps passing them on.
    act->SetChecked(true);
    int runs = 0;
    act->OnExecute = [&](TObject *) { ++runs; };
    b->SetAction(act);
    EXPECT_EQ(b->Caption(), "Act");
    EXPECT_TRUE(b->Down());
    act->SetChecked(false);
    EXPECT_FALSE(b->Down());
    act->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    act->SetEnabled(true);
    act->SetChecked(true);
    EXPECT_TRUE(b->Down());
    f->Show();
    Click(b, 5, 5);
    EXPECT_EQ(runs, 1);
    // The form owns the action, but a component leaves its owner's list when it is destroyed, so
    // deleting it early does not free it twice.
    delete act;
    EXPECT_EQ(b->Action(), nullptr);
    Click(b, 5, 5); // nothing left to run, nothing freed touched
    EXPECT_EQ(runs, 1);
}

} // namespace
