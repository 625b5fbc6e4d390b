// The skinned check box: toggling by mouse, space, accelerator and command
// notification, the states it paints, and its skin colours.
#include "CtrlFixture.h"
#include "OXCheckBox.h"
#include "vcl/StdCtrls.h"

using namespace ox;
using namespace vcl;

namespace {

// All boxes from NewCheck add to the same Clicks, so a test with several boxes counts their clicks
// together. The count starts at 0 in each test, because every test gets a fixture object of its
// own.
class OXCheckBoxTest : public ctrlfix::ControlTest
{
protected:
    TOXCheckBox *NewCheck(int X, int Y, const std::string &Caption, int W = 120)
    {
        auto *c = Place<TOXCheckBox>(X, Y, W, 17);
        c->SetCaption(Caption);
        c->OnClick = [this](TObject *) { ++Clicks; };
        return c;
    }
    // In screen coordinates, 6 pixels in from the left edge and halfway down the 17 pixels of
    // height; it is not the middle of the width.
    static TPoint Centre(TControl *C) { return C->ClientToScreen({6, 8}); }
    int Clicks = 0;
};

TEST_F(OXCheckBoxTest, DefaultsAndSkinColours)
{
    // Created directly and not through Place, which would replace the default size checked here.
    auto *c = new TOXCheckBox(Form.get());
    EXPECT_EQ(c->Width(), 90);
    EXPECT_EQ(c->Height(), 17);
    EXPECT_TRUE(c->TabStop);
    EXPECT_TRUE(c->ParentColor());
    EXPECT_FALSE(c->Checked());
    OXCheckBox::TSkinOptions *o = c->SkinOptions();
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinBorder);
    EXPECT_EQ(o->MarkColor(), ctrlfix::SkinMark);
    EXPECT_EQ(o->MarkBackColor(), ctrlfix::SkinMarkBack);
    EXPECT_EQ(o->DisableColor(), ctrlfix::SkinDisable);
    // Without the automatic skin colours the options fall back to their own defaults.
    o->SetAutoSetSkin(false);
    EXPECT_EQ(o->MarkBackColor(), clWhite);
    // An index behind the four colours gives clNone and does not throw.
    EXPECT_EQ(o->GetColor(4), clNone);
    delete c;
}

TEST_F(OXCheckBoxTest, CheckedFromCodeClicksOnlyOnAChange)
{
    TOXCheckBox *c = NewCheck(10, 10, "Option");
    c->SetChecked(true);
    EXPECT_EQ(Clicks, 1);
    // Setting the value it already has is no change and so raises no OnClick.
    c->SetChecked(true);
    EXPECT_EQ(Clicks, 1);
    c->SetChecked(false);
    EXPECT_EQ(Clicks, 2);
}

TEST_F(OXCheckBoxTest, ClickReleasedOverTheBoxToggles)
{
    TOXCheckBox *c = NewCheck(10, 10, "Option");
    Form->Show();
    const TPoint p = Centre(c);
    // The input is only queued here; the box reacts once Pump has run.
    win::InputClick(p.X, p.Y);
    Pump();
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(c->Focused());
    EXPECT_EQ(Clicks, 1);

    // Pressed, dragged off and released outside: no toggle.
    win::InjectMouseMove(p.X, p.Y);
    win::InjectMouseButton(win::MB_LEFT, true, p.X, p.Y);
    Pump();
    EXPECT_TRUE(c->Pressed());
    EXPECT_TRUE(c->Hot());
    // From client point (6, 8) this leads to (206, 108), well outside a box of 120 x 17.
    win::InjectMouseMove(p.X + 200, p.Y + 100);
    Pump();
    // Hot follows the pointer and drops as soon as it leaves, while Pressed belongs to the mouse
    // button and is checked once that is up.
    EXPECT_FALSE(c->Hot());
    win::InjectMouseButton(win::MB_LEFT, false, p.X + 200, p.Y + 100);
    Pump();
    EXPECT_FALSE(c->Pressed());
    // Still checked from the first click, and the count has not moved either.
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(Clicks, 1);
}

TEST_F(OXCheckBoxTest, KeyboardAcceleratorAndCommand)
{
    TOXCheckBox *c = NewCheck(10, 10, "&Remember me");
    TOXCheckBox *other = NewCheck(10, 40, "Other");
    Form->Show();
    c->SetFocus();
    win::InputKeyPress(win::VK_SPACE);
    Pump();
    EXPECT_TRUE(c->Checked()) << "space toggles the focused box";
    other->SetFocus();
    win::InputKeyPress(win::VK_SPACE);
    Pump();
    EXPECT_TRUE(c->Checked()) << "not the box without the focus";

    other->SetFocus();
    // A result of 1 means the character was taken. The lower-case r matches the R of the caption,
    // so letter case does not count. The box was checked by the space key, so this unchecks it.
    EXPECT_EQ(c->Perform(CM_DIALOGCHAR, 'r'), 1);
    EXPECT_FALSE(c->Checked());
    EXPECT_TRUE(c->Focused()) << "the accelerator gives the focus";
    // A character that is not the accelerator gives 0 and leaves the state alone.
    EXPECT_EQ(c->Perform(CM_DIALOGCHAR, 'x'), 0);
    EXPECT_FALSE(c->Checked());

    other->SetFocus();
    win::InputShortCut('R', false, false, true);
    Pump();
    EXPECT_TRUE(c->Checked()) << "Alt and the accelerator letter";

    // The high word holds the notification code, and 0 is the button click, so this toggles from
    // checked to unchecked.
    c->Perform(CN_COMMAND, 0);
    EXPECT_FALSE(c->Checked());
    // Notification code 1 is not a click and must change nothing.
    c->Perform(CN_COMMAND, 1u << 16);
    EXPECT_FALSE(c->Checked());
}

TEST_F(OXCheckBoxTest, DisabledBoxIgnoresInput)
{
    TOXCheckBox *c = NewCheck(10, 10, "&Option");
    c->SetEnabled(false);
    Form->Show();
    const TPoint p = Centre(c);
    win::InputClick(p.X, p.Y);
    Pump();
    EXPECT_FALSE(c->Checked());
    // The result 0 leaves the character free for another control, although it matches the caption.
    EXPECT_EQ(c->Perform(CM_DIALOGCHAR, 'o'), 0);
    EXPECT_FALSE(c->Checked());
}

// A parent that paints a pattern, to show what a transparent box lets through.
class TStripes : public TCustomControl
{
public:
    // The flag marks the control as one that can hold others; the transparent box is placed on it.
    explicit TStripes(TComponent *AOwner) : TCustomControl(AOwner) { ControlStyle |= csAcceptsControls; }

protected:
    void Paint() override
    {
        for (int y = 0; y < Height(); y += 4) {
            // Bands of 4 pixels: those starting at 0, 8, 16 get 0x00FFE8D0, and those starting at
            // 4, 12, 20 get the other colour.
            Canvas()->Brush()->SetColor(y % 8 ? 0x00E0F0FF : 0x00FFE8D0);
            Canvas()->FillRect(TRect(0, y, Width(), y + 4));
        }
    }
};

TEST_F(OXCheckBoxTest, StatesAsGoldenImage)
{
    Form->SetColor(0x00F8F6F5);
    NewCheck(10, 10, "Unchecked 未选");
    NewCheck(10, 30, "Checked 已选")->SetChecked(true);
    TOXCheckBox *focused = NewCheck(10, 50, "&Focused");
    TOXCheckBox *disabled = NewCheck(10, 70, "Disabled 禁用");
    disabled->SetChecked(true);
    disabled->SetEnabled(false);
    TOXCheckBox *pressed = NewCheck(10, 90, "Pressed");
    TOXCheckBox *longOne = NewCheck(10, 110, "A caption much longer than its box", 100);
    auto *stripes = Place<TStripes>(150, 10, 140, 60);
    // Built by hand because its parent is the striped control.
    auto *clear = new TOXCheckBox(Form.get());
    clear->SetBounds(10, 10, 120, 17);
    clear->SetParent(stripes);
    clear->SetCaption("Transparent");
    clear->SetTransparent(true);
    clear->SetChecked(true);
    Form->Show();
    focused->SetFocus();
    const TPoint p = Centre(pressed);
    win::InjectMouseMove(p.X, p.Y);
    win::InjectMouseButton(win::MB_LEFT, true, p.X, p.Y);
    Pump();
    // Stops here if the press did not arrive, since the picture would then show the wrong state.
    ASSERT_TRUE(pressed->Pressed());
    // Carries out pending painting now, so the capture does not get an outdated picture.
    Form->Update();
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "oxcheckbox_states"));
    // The button stays down until the picture is taken. Letting go over the box also toggles it,
    // which no longer matters then.
    win::InjectMouseButton(win::MB_LEFT, false, p.X, p.Y);
    Pump();

    longOne->SetFocus();
    Form->Update();
    ASSERT_TRUE(win::CaptureWindow(longOne->Handle(), img));
    // The focus rectangle's right edge stops at the client width.
    EXPECT_TRUE(kit::GoldenMatch(img, "oxcheckbox_long_focused"));

    // Only a move is made and nothing of the box itself changes, so its background has to be
    // fetched anew for the new place.
    clear->SetLeft(14);
    Form->Update();
    ASSERT_TRUE(win::CaptureWindow(clear->Handle(), img));
    // Row 0 of the box lies on row 10 of the stripes, in the band from 8 to 11, and that band has
    // this colour.
    EXPECT_EQ(win::PixelToColor(img.Row(0)[60]), 0x00FFE8D0u) << "the stripes under the box after a move";
}

} // namespace
