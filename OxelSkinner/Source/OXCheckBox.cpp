/*
 * Turns mouse, key and window messages into pressed, hot and checked flags and draws the control
 * from them. The handlers store a flag and invalidate; the drawing itself waits for Paint, which
 * reads the flags afresh. Each toggle, whatever its source, goes through SetChecked, so repainting
 * and click handling stay in one place.
 */
#include "OXCheckBox.h"

#include <algorithm>
#include <array>

#include "OXUtils.h"
#include "win/WinGdi.h"

using vcl::TCanvas;
using vcl::TColor;
using vcl::TMessage;
using vcl::TRect;

namespace ox {

namespace OXCheckBox {

namespace {

// The order is fixed by the accessors of TSkinOptions, which fetch colours by position:
// BorderColor reads entry 0, DisableColor entry 3.
constexpr std::array<TSkinColorKey, 4> CheckColors = {{
    {"ControlBorderColor", 0},
    {"CheckRadioMarkColor", 0},
    {"CheckRadioMarkBackColor", vcl::clWhite},
    {"ControlDisableColor", vcl::clBtnFace},
}};

} // namespace

TSkinOptions::TSkinOptions(TOXCustomCheckBox *Owner) : TControlSkinOptions(CheckColors, Owner) {}

TOXCustomCheckBox *TSkinOptions::Owner() const
{
    return static_cast<TOXCustomCheckBox *>(FControl);
}

} // namespace OXCheckBox

TOXCustomCheckBox::TOXCustomCheckBox(vcl::TComponent *AOwner)
    : vcl::TCustomControl(AOwner), FSkinOptions(std::make_unique<OXCheckBox::TSkinOptions>(this))
{
    // The assignment leaves out csClickEvents, so the class library does not call Click on mouse
    // up; SetChecked does that itself. Without csDoubleClicks the second press of a quick pair
    // arrives as an ordinary MouseDown and toggles again.
    ControlStyle = vcl::csCaptureMouse | vcl::csSetCaption;
    SetParentColor(true);
    SetParentFont(true);
    TabStop = true;
    SetBounds(Left(), Top(), 90, 17);
}

TOXCustomCheckBox::~TOXCustomCheckBox()
{
    FSkinOptions.reset();
}

void TOXCustomCheckBox::SetChecked(bool Value)
{
    // Equal values stop here, so Click runs once per real change and a handler that sets the same
    // value again does not recurse.
    if (FChecked == Value)
        return;
    FChecked = Value;
    Invalidate();
    // Runs last, so a handler already reads the new value from Checked.
    Click();
}

void TOXCustomCheckBox::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    Invalidate();
}

void TOXCustomCheckBox::Paint()
{
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    // Everything is composed off screen and copied in one Draw, so the steps between fill and
    // caption do not flicker.
    vcl::TBitmap buffer;
    buffer.SetSize(w, h);
    TCanvas *c = buffer.Canvas();
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(TRect(0, 0, w, h));
    if (FTransparent)
        DrawParentBackground(this, c->Handle());
    const TRect client = ClientRect();
    PaintBox(c, client);
    PaintCaption(c, client);
    Canvas()->Draw(0, 0, &buffer);
}

void TOXCustomCheckBox::PaintBox(TCanvas *C, const TRect &Client)
{
    // With the client at 0, 0 the box spans 1 to 12 across and 3 to 14 down, 11 pixels each way
    // with the right and bottom edges excluded.
    const TRect m(Client.Left + 1, Client.Top + 3, Client.Left + 12, Client.Top + 14);
    C->Pen()->SetStyle(vcl::psSolid);
    C->Pen()->SetWidth(1);
    C->Brush()->SetStyle(vcl::bsSolid);
    if (!Enabled())
        C->Brush()->SetColor(FSkinOptions->DisableColor());
    else if (FPressed && FHot)
        C->Brush()->SetColor(Color());
    else
        C->Brush()->SetColor(FSkinOptions->MarkBackColor());
    C->FillRect(m);
    C->Brush()->SetColor(FSkinOptions->BorderColor());
    // FrameRect draws with the brush, hence the brush colour set just before, and covers the
    // outermost pixel ring of the fill.
    C->FrameRect(m);
    if (!FChecked)
        return;
    C->Pen()->SetColor(Enabled() ? FSkinOptions->MarkColor() : vcl::clGrayText);
    const int x = m.Left, y = m.Top;
    // Offsets from the box corner: start x, y and end x, y. LineTo leaves out its end pixel, so
    // the first line sets (2,4), (3,5), (4,6) and (5,7). Together the six lines put three pixels
    // in each column from 2 to 8, falling to column 4 and then rising.
    const int lines[6][4] = {{2, 4, 6, 8}, {2, 5, 5, 8}, {2, 6, 5, 9}, {8, 2, 4, 6}, {8, 3, 4, 7}, {8, 4, 5, 7}};
    for (const auto &l : lines) {
        C->MoveTo(x + l[0], y + l[1]);
        C->LineTo(x + l[2], y + l[3]);
    }
}

void TOXCustomCheckBox::PaintCaption(TCanvas *C, const TRect &Client)
{
    TRect t(Client.Left + 16, Client.Top + 3, Client.Right - 1, Client.Bottom - 1);
    C->Brush()->SetStyle(vcl::bsClear);
    C->Font()->Assign(Font());
    const std::string caption = Caption();
    auto draw = [&](TRect R) {
        win::RECT r = R;
        win::DrawTextA(C->Handle(), caption.c_str(), int(caption.size()), &r, 0);
    };
    if (Enabled()) {
        draw(t);
    } else {
        // The highlight copy goes first, one pixel right and down, so the grey text drawn after it
        // lies on top and looks engraved.
        C->Font()->SetColor(vcl::clBtnHighlight);
        draw(TRect(t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1));
        C->Font()->SetColor(vcl::clGrayText);
        draw(t);
    }
    if (TabStop && Enabled() && Focused()) {
        // DrawText hides the accelerator mark, so the width is measured without it. A 40 by 13
        // caption with the client at 0, 0 gives a frame of 15, 2, 57, 17.
        const std::string s = RemoveAccelChars(caption);
        const win::SIZE size = C->TextExtent(s);
        TRect f(t.Left - 1, t.Top - 1, t.Left + size.cx + 1, t.Top + size.cy + 1);
        f.Right = std::min(f.Right, ClientWidth());
        C->Brush()->SetStyle(vcl::bsSolid);
        C->DrawFocusRect(f);
    }
}

void TOXCustomCheckBox::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != vcl::mbLeft || !Enabled())
        return;
    if (CanFocus())
        SetFocus();
    FPressed = true;
    Invalidate();
}

void TOXCustomCheckBox::MouseMove(vcl::TShiftState Shift, int X, int Y)
{
    vcl::TCustomControl::MouseMove(Shift, X, Y);
    // Whatever lies under the pointer, disabled controls included.
    const vcl::TPoint screen = ClientToScreen({X, Y});
    const bool hot = vcl::FindDragTarget(screen, true) == this;
    // While the button is held, capture keeps the moves coming from outside the control, so
    // dragging off it clears FHot and a release there does not toggle.
    if (hot != FHot) {
        FHot = hot;
        Invalidate();
    }
}

void TOXCustomCheckBox::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != vcl::mbLeft || !Enabled())
        return;
    // Cleared before SetChecked, whose click handler may look at Pressed. SetChecked also
    // repaints, so the other branch needs its own Invalidate.
    FPressed = false;
    if (FHot)
        SetChecked(!FChecked);
    else
        Invalidate();
}

void TOXCustomCheckBox::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_SIZE:
    case vcl::CM_TEXTCHANGED:
    case vcl::CM_PARENTCOLORCHANGED:
        vcl::TCustomControl::WndProc(Message);
        Invalidate();
        return;
    case win::WM_MOVE:
        vcl::TCustomControl::WndProc(Message);
        // The parent's background depends on the control's position, so a moved transparent box
        // must be drawn again.
        if (FTransparent)
            Invalidate();
        return;
    case vcl::CM_ENABLEDCHANGED:
        vcl::TCustomControl::WndProc(Message);
        // MouseUp returns early while disabled, so a press cut short by disabling would otherwise
        // leave FPressed set.
        if (!Enabled())
            FHot = FPressed = false;
        Invalidate();
        return;
    case win::WM_KEYUP:
        vcl::TCustomControl::WndProc(Message);
        if (Message.WParam == win::VK_SPACE && Focused())
            SetChecked(!FChecked);
        return;
    case vcl::CM_DIALOGCHAR:
        if (vcl::IsAccel(win::WORD(Message.WParam), Caption()) && CanFocus()) {
            SetFocus();
            SetChecked(!FChecked);
            Message.Result = 1;
            return;
        }
        break;
    case vcl::CN_COMMAND:
        // The high word is the notification code, and 0 is a button click; other codes are
        // swallowed without effect.
        if (win::HIWORD(win::DWORD(Message.WParam)) == 0)
            SetChecked(!FChecked);
        return;
    case win::WM_ERASEBKGND:
        // Paint covers the whole client area, so erasing first would only flicker; the result 1
        // reports it as done.
        if (!HasState(vcl::csDesigning)) {
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    vcl::TCustomControl::WndProc(Message);
}

} // namespace ox
