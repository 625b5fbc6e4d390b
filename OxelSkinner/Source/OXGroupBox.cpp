/*
 * Paints a container whose frame breaks around its caption, and repaints it when a setting, its
 * position or its text changes. The setters only store a value and invalidate; Paint then reads
 * the flags, the caption and the skin's border colour afresh and lays down the background itself.
 * WndProc therefore refuses background erasing at run time, and it asks for the repaints that the
 * window class is told not to give.
 */
#include "OXGroupBox.h"

#include <array>

#include "OXUtils.h"
#include "win/WinFont.h"
#include "win/WinGdi.h"

using vcl::TCanvas;
using vcl::TMessage;
using vcl::TRect;

namespace ox {

namespace OXGroupBox {

namespace {

// The position in this table is the index that TSkinOptions passes to GetColor and SetColor, so
// the order must match those calls.
constexpr std::array<TSkinColorKey, 1> GroupColors = {{{"GroupBoxBorderColor", 0}}};

} // namespace

TSkinOptions::TSkinOptions(TOXCustomGroupBox *Control) : TControlSkinOptions(GroupColors, Control) {}

TOXCustomGroupBox *TSkinOptions::Control() const
{
    return static_cast<TOXCustomGroupBox *>(FControl);
}

} // namespace OXGroupBox

TOXCustomGroupBox::TOXCustomGroupBox(vcl::TComponent *AOwner)
    : vcl::TCustomControl(AOwner), FSkinOptions(std::make_unique<OXGroupBox::TSkinOptions>(this))
{
    ControlStyle = vcl::csAcceptsControls | vcl::csCaptureMouse | vcl::csClickEvents | vcl::csSetCaption |
                   vcl::csOpaque | vcl::csDoubleClicks | vcl::csReplicatable;
    SetBounds(Left(), Top(), 150, 90);
    DoubleBuffered = true;
}

TOXCustomGroupBox::~TOXCustomGroupBox()
{
    FSkinOptions.reset();
}

void TOXCustomGroupBox::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    Invalidate();
}

void TOXCustomGroupBox::SetFrameStyle(TOXGroupBoxFrameStyle Value)
{
    if (FFrameStyle == Value)
        return;
    FFrameStyle = Value;
    Invalidate();
}

void TOXCustomGroupBox::CreateParams(vcl::TCreateParams &Params)
{
    vcl::TCustomControl::CreateParams(Params);
    // With these class styles off, Windows does not redraw the whole window on a resize; WndProc
    // invalidates it instead.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomGroupBox::Paint()
{
    TCanvas *c = Canvas();
    const TRect cr = ClientRect();
    // This also puts back the font colour, which the disabled branch below leaves changed on the
    // canvas.
    c->Font()->Assign(Font());
    // The width is taken without accelerator marks, because DrawTextA turns the ampersand into an
    // underline that adds no width.
    const std::string shown = RemoveAccelChars(Caption());
    const int tw = c->TextWidth(shown);
    // An empty caption still sets the top edge half a line down.
    const int th = shown.empty() ? Font()->Face()->Metrics().tmHeight : c->TextHeight(shown);
    const int y0 = cr.Top + th / 2;
    TRect r(cr.Left + 10, cr.Top, cr.Right - 10, cr.Top + th);
    // In this style the caption starts at 0 and the line begins 4 pixels after it, at x = 44 for a
    // text width of 40.
    if (FFrameStyle == fsTopLine)
        r.Left = 0;

    if (FTransparent) {
        DrawParentBackground(this, c->Handle());
    } else {
        c->Brush()->SetStyle(vcl::bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(cr);
    }
    c->Pen()->SetStyle(vcl::psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(FSkinOptions->BorderColor());
    // The line runs from just left of the caption round the box and stops just right of it. With
    // Left 0 and a text width of 40 the gap is 5 to 52, and the text fills 10 to 50.
    if (FFrameStyle == fsRectangle)
        c->Polyline({{cr.Left + 5, y0},
                     {cr.Left, y0},
                     {cr.Left, cr.Bottom - 1},
                     {cr.Right - 1, cr.Bottom - 1},
                     {cr.Right - 1, y0},
                     {cr.Left + 12 + tw, y0}});
    else
        c->Polyline({{cr.Right - 1, y0}, {cr.Left + 4 + tw, y0}});

    c->Brush()->SetStyle(vcl::bsClear);
    const std::string caption = Caption();
    auto draw = [&](const TRect &R) {
        win::RECT wr = R;
        win::DrawTextA(c->Handle(), caption.c_str(), int(caption.size()), &wr, win::DT_SINGLELINE);
    };
    if (Enabled()) {
        draw(r);
    } else {
        // The highlight copy, one pixel down and right, must go first so that the shadow copy lies
        // over it and the text looks engraved.
        c->Font()->SetColor(vcl::clBtnHighlight);
        draw(TRect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1));
        c->Font()->SetColor(vcl::clBtnShadow);
        draw(r);
    }
}

void TOXCustomGroupBox::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_SIZE:
    case win::WM_MOVE:
        vcl::TCustomControl::WndProc(Message);
        if (FTransparent)
            Invalidate();
        return;
    case win::WM_WINDOWPOSCHANGED:
    case vcl::CM_ENABLEDCHANGED:
    case vcl::CM_TEXTCHANGED:
    case vcl::CM_PARENTCOLORCHANGED:
        vcl::TCustomControl::WndProc(Message);
        Invalidate();
        return;
    case win::WM_ERASEBKGND:
        if (!HasState(vcl::csDesigning)) {
            // A result of 1 tells Windows the background is done; Paint covers it, and erasing
            // first would flicker.
            Message.Result = 1;
            return;
        }
        break;
    case vcl::CM_DIALOGCHAR:
        if (vcl::IsAccel(win::WORD(Message.WParam), Caption()) && CanFocus()) {
            SetFocus();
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
