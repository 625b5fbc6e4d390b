// The skinned edit: its frame in the skin's border colour, the state
// colours, the size that follows the font, the inner box placed in the
// middle and its input reaching the outer control's events.
#include "CtrlFixture.h"
#include "OXEdit.h"
#include "win/WinFont.h"

using namespace ox;
using namespace vcl;

namespace {

// Checks a skinned edit that wraps a plain inner edit box, covering size, colours, frame pixels,
// forwarded input and text properties. Values set on the outer control are mostly read back from
// the box that Edit() returns, so a broken hand-over between the two shows up. The form, the
// placing of controls and the pixel reads come from the base fixture. Tests that look at pixels,
// focus or typed input show the form first.
class OXEditTest : public ctrlfix::ControlTest
{
protected:
    // Expected heights are built on the font's own line height, so they hold for whatever face the
    // system supplies.
    static int FontCell(TControl *C) { return C->Font()->Face()->Metrics().tmHeight; }
};

TEST_F(OXEditTest, ConstructionSizesAndPlacesTheInnerBox)
{
    auto *e = new TOXEdit(Form.get());
    EXPECT_EQ(e->Width(), 120);
    EXPECT_EQ(e->Height(), 20);
    e->SetParent(Form.get()); // the parent's font: a font change
    const int h = FontCell(e);
    EXPECT_EQ(e->Height(), h + 8);
    EXPECT_EQ(e->Color(), clWhite);
    EXPECT_EQ(e->BorderWidth(), 1);
    EXPECT_TRUE(e->DoubleBuffered);
    EXPECT_EQ(e->Edit()->BorderStyle(), bsNone);
    EXPECT_EQ(e->Edit()->Parent(), e);
    Form->Show();
    // The client area is the outer size less one frame pixel at each side: 120 - 2 = 118 wide and
    // h + 8 - 2 = h + 6 high.
    EXPECT_EQ(e->ClientRect(), TRect(0, 0, 118, h + 6)) << "the frame lies outside the client area";
    // The inner box begins 3 pixels in and ends at 116, which leaves 2 of the 118 client pixels at
    // its right.
    EXPECT_EQ(e->Edit()->BoundsRect(), TRect(3, 3, 3 + 113, 3 + h)); // (Height - 2 - h) div 2 = 3

    e->SetHeight(40);
    e->Loaded();
    EXPECT_EQ(e->Height(), h + 8) << "a loaded form's height gives way to the font's";
    e->Font()->SetSize(14);
    EXPECT_EQ(e->Height(), FontCell(e) + 8) << "a font change sizes the box again";
    EXPECT_EQ(e->Edit()->Font()->Size(), 14);
}

TEST_F(OXEditTest, StateColoursFollowEnabledAndReadOnly)
{
    auto *e = Place<TOXEdit>(10, 10, 120, 20);
    Form->Show();
    EXPECT_EQ(e->StateColor(), clWhite);
    EXPECT_EQ(e->Edit()->Color(), clWhite);
    e->SetReadOnly(true);
    EXPECT_EQ(e->Edit()->Color(), ctrlfix::SkinReadOnly);
    // Read-only is still set here, so both states hold at once and the colour tells which one
    // takes precedence.
    e->SetEnabled(false);
    EXPECT_EQ(e->Edit()->Color(), ctrlfix::SkinDisable) << "disabled wins over read-only";
    e->SetReadOnly(false);
    e->SetEnabled(true);
    EXPECT_EQ(e->Edit()->Color(), clWhite);
    e->SetColor(clYellow);
    EXPECT_EQ(e->Edit()->Color(), clYellow);
}

TEST_F(OXEditTest, SkinOptionsUseTheSkinUntilAutoSetSkinIsOff)
{
    auto *e = Place<TOXEdit>(10, 10, 120, 20);
    OXEdit::TSkinOptions *o = e->SkinOptions();
    EXPECT_TRUE(o->AutoSetSkin());
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinBorder);
    // The red is kept although the getter still answers from the skin; it comes to light once
    // AutoSetSkin goes off.
    o->SetBorderColor(clRed);
    EXPECT_EQ(o->BorderColor(), ctrlfix::SkinBorder) << "the skin still decides";
    EXPECT_FALSE(o->IsColorStored(0));
    o->SetAutoSetSkin(false);
    EXPECT_EQ(o->BorderColor(), clRed);
    EXPECT_TRUE(o->IsColorStored(0));
    EXPECT_FALSE(o->IsColorStored(1)) << "DisableColor keeps its default";
    EXPECT_EQ(o->DisableColor(), clBtnFace);
    // One index past the upper end and one below zero: both give clNone instead of a colour.
    EXPECT_EQ(o->GetColor(3), clNone);
    EXPECT_EQ(o->GetColor(-1), clNone);

    o->SetReadOnlyColor(clAqua);
    e->SetReadOnly(true);
    EXPECT_EQ(e->Edit()->Color(), clAqua);

    // The red and aqua set above must not come back here. With AutoSetSkin on, the getters ignore
    // the custom colours even when no skin can answer.
    Mgr.SetActive(false); // no skin: the defaults
    o->SetAutoSetSkin(true);
    EXPECT_EQ(o->BorderColor(), 0u);
    EXPECT_EQ(o->ReadOnlyColor(), clBtnFace);
}

TEST_F(OXEditTest, FrameIsTheSkinBorderThenRingsInTheControlColour)
{
    auto *one = Place<TOXEdit>(10, 10, 60, 20);
    auto *three = Place<TOXEdit>(10, 40, 60, 24);
    auto *none = Place<TOXEdit>(10, 80, 60, 20);
    three->SetBorderWidth(3);
    three->SetColor(clYellow);
    none->SetBorderWidth(0);
    Form->Show();
    Form->Update();
    EXPECT_EQ(PixelOf(one, 0, 0), ctrlfix::SkinBorder);
    // This point lies in the last column, so it belongs to the frame even if the font makes the
    // box taller than 20.
    EXPECT_EQ(PixelOf(one, 59, 19), ctrlfix::SkinBorder);
    EXPECT_EQ(PixelOf(one, 1, 1), clWhite);
    EXPECT_EQ(PixelOf(three, 0, 0), ctrlfix::SkinBorder);
    EXPECT_EQ(PixelOf(three, 1, 1), clYellow);
    EXPECT_EQ(PixelOf(three, 2, 2), clYellow);
    // Three rings at each side take 6 pixels from both directions: 60 - 6 = 54. The height is
    // asked for because the font decides it.
    EXPECT_EQ(three->ClientRect(), TRect(0, 0, 54, three->Height() - 6));
    EXPECT_EQ(PixelOf(none, 0, 0), clWhite);
    EXPECT_EQ(none->ClientRect(), TRect(0, 0, 60, none->Height()));
}

TEST_F(OXEditTest, InputInTheInnerBoxFiresTheOuterEvents)
{
    auto *e = Place<TOXEdit>(10, 10, 120, 20);
    auto *other = Place<TOXEdit>(10, 50, 120, 20);
    std::string log;
    TObject *changeSender = nullptr;
    // A capital letter stands for an event sent by the outer control and a small one with a
    // question mark for any other sender, so one string comparison covers both order and sender.
    e->OnKeyDown = [&](TObject *S, win::WORD &, TShiftState) { log += S == e ? "D" : "d?"; };
    e->OnKeyPress = [&](TObject *S, char &K) { log += S == e ? std::string("P") + K : "p?"; };
    e->OnKeyUp = [&](TObject *S, win::WORD &, TShiftState) { log += S == e ? "U" : "u?"; };
    e->OnEnter = [&](TObject *) { log += "E"; };
    e->SetOnChange([&](TObject *S) { changeSender = S; });
    Form->Show();
    // The focus goes elsewhere first, so that focusing e is a real change and has to fire OnEnter.
    other->SetFocus();
    log.clear();
    e->SetFocus();
    EXPECT_TRUE(e->Edit()->Focused()) << "focusing the control puts the caret into the inner box";
    EXPECT_NE(log.find('E'), std::string::npos);
    log.clear();
    win::InputText("a");
    Pump();
    EXPECT_EQ(log, "DPaU");
    EXPECT_EQ(e->GetText(), "a");
    // Unlike the key events, the change event passes the inner box as its sender.
    EXPECT_EQ(changeSender, e->Edit());
}

TEST_F(OXEditTest, TextSelectionAndEditProperties)
{
    auto *e = Place<TOXEdit>(10, 10, 120, 20);
    Form->Show();
    e->SetText("登录 name");
    // Position 5 lies behind the space, as the insertion below shows: each Chinese character
    // counts as two, so 2 + 2 + 1.
    e->SetSelStart(5);
    EXPECT_EQ(e->GetSelStart(), 5);
    e->SetSelText("my ");
    EXPECT_EQ(e->GetText(), "登录 my name");
    e->SelectAll();
    // The selection length is in the unit of the string's size, not in characters.
    EXPECT_EQ(e->Edit()->SelLength(), int(e->GetText().size()));
    e->SetMaxLength(4);
    EXPECT_EQ(e->Edit()->MaxLength(), 4);
    e->SetPasswordChar('*');
    EXPECT_EQ(e->PasswordChar(), '*');
    e->SetCharCase(ecUpperCase);
    EXPECT_EQ(e->CharCase(), ecUpperCase);
    e->SetAutoSelect(false);
    EXPECT_FALSE(e->Edit()->AutoSelect);
}

TEST_F(OXEditTest, StatesAsGoldenImage)
{
    Form->SetColor(0x00F8F6F5);
    auto *normal = Place<TOXEdit>(10, 10, 130, 20);
    auto *focused = Place<TOXEdit>(10, 40, 130, 20);
    auto *readOnly = Place<TOXEdit>(10, 70, 130, 20);
    auto *disabled = Place<TOXEdit>(10, 100, 130, 20);
    auto *password = Place<TOXEdit>(10, 130, 130, 20);
    auto *thick = Place<TOXEdit>(150, 10, 130, 26);
    normal->SetText("Normal 普通");
    focused->SetText("Focused");
    readOnly->SetText("Read-only 只读");
    readOnly->SetReadOnly(true);
    disabled->SetText("Disabled 禁用");
    disabled->SetEnabled(false);
    password->SetPasswordChar('*');
    password->SetText("secret");
    thick->SetBorderWidth(3);
    thick->SetText("BorderWidth 3");
    Form->Show();
    // A VCL control can take the focus only while it is visible, so this comes after Show.
    focused->SetFocus();
    Form->Update();
    win::TSurface img;
    ASSERT_TRUE(win::CaptureWindow(Form->Handle(), img));
    EXPECT_TRUE(kit::GoldenMatch(img, "oxedit_states"));
}

} // namespace
