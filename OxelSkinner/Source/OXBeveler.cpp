/*
 * Draws a skinned panel and keeps its children clear of the border. The property setters store a
 * value and ask for a repaint; those for border width and sides also realign the children, which
 * leads to AdjustClientRect. Paint takes the line colour from the options object, which the
 * beveler owns and which points back to it to invalidate it.
 */
#include "OXBeveler.h"

#include "OXSkinMgr.h"
#include "OXUtils.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TSkinOptions

void TOXCustomBeveler::TSkinOptions::SetAutoSetSkin(bool Value)
{
    FAutoSetSkin = Value;
    FOwner->Invalidate();
}

TColor TOXCustomBeveler::TSkinOptions::GetColor(int Index) const
{
    if (Index != 0)
        return clNone;
    if (FAutoSetSkin)
        return GetSkinMgr()->Parser()->GetColor({"System", "Control", "ControlBorderColor"}, 0);
    return FBorderColor;
}

void TOXCustomBeveler::TSkinOptions::SetColor(int Index, TColor Value)
{
    // A colour set while AutoSetSkin is on is kept, but shows only once that option is off.
    if (Index != 0 || Value == FBorderColor)
        return;
    FBorderColor = Value;
    FOwner->Invalidate();
}

// ---------------------------------------------------------------- TOXCustomBeveler

TOXCustomBeveler::TOXCustomBeveler(TComponent *AOwner)
    : TOXCustomControl(AOwner), FSkinOptions(std::make_unique<TSkinOptions>(this))
{
    ControlStyle = csAcceptsControls | csOpaque;
    SetColor(clWhite);
    SetBounds(Left(), Top(), 150, 90);
    SetBorderWidth(2);
}

TOXCustomBeveler::~TOXCustomBeveler() = default;

void TOXCustomBeveler::SetBorderWidth(int Value)
{
    if (Value == FBorderWidth)
        return;
    FBorderWidth = Value;
    Realign();
    Invalidate();
}

void TOXCustomBeveler::SetBorderSides(TBorderSides Value)
{
    if (Value == FBorderSides)
        return;
    FBorderSides = Value;
    Realign();
    Invalidate();
}

void TOXCustomBeveler::SetTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    Invalidate();
}

void TOXCustomBeveler::AdjustClientRect(TRect &Rect)
{
    // Only the chosen sides shrink the base's rectangle: with width 2 and all four sides, 0, 0,
    // 150, 90 becomes 2, 2, 148, 88.
    TOXCustomControl::AdjustClientRect(Rect);
    if (FBorderSides & bsLeft)
        Rect.Left += FBorderWidth;
    if (FBorderSides & bsTop)
        Rect.Top += FBorderWidth;
    if (FBorderSides & bsRight)
        Rect.Right -= FBorderWidth;
    if (FBorderSides & bsBottom)
        Rect.Bottom -= FBorderWidth;
}

void TOXCustomBeveler::CreateParams(TCreateParams &Params)
{
    TOXCustomControl::CreateParams(Params);
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomBeveler::Paint()
{
    TCanvas *c = Canvas();
    const int w = Width(), h = Height();
    DrawParentBackground(this, c->Handle());
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(FSkinOptions->BorderColor());
    if (!FTransparent) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(TRect(0, 0, w, h));
    }
    // The width acts here only as a switch: the lines look the same for 1 as for 10.
    if (FBorderWidth == 0)
        return;
    // LineTo leaves out its end point, so a line run to h still ends on the last row, h - 1.
    auto line = [c](int X1, int Y1, int X2, int Y2) {
        c->MoveTo(X1, Y1);
        c->LineTo(X2, Y2);
    };
    if (FBorderSides & bsLeft)
        line(0, 0, 0, h);
    if (FBorderSides & bsTop)
        line(0, 0, w, 0);
    if (FBorderSides & bsRight)
        line(w - 1, 0, w - 1, h);
    if (FBorderSides & bsBottom)
        line(0, h - 1, w, h - 1);
}

void TOXCustomBeveler::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // Claims the erase as done, since Paint fills the background itself; erasing first would
        // flicker.
        Message.Result = 1;
        return;
    case win::WM_SETFOCUS:
        // The base must take the focus before it is handed on to the first tab stop inside, nested
        // controls included.
        TOXCustomControl::WndProc(Message);
        if (TabStop)
            if (TWinControl *first = FindNextControl(nullptr, true, true, false))
                first->SetFocus();
        return;
    case win::WM_WINDOWPOSCHANGED:
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
        TOXCustomControl::WndProc(Message);
        Invalidate();
        return;
    default:
        break;
    }
    TOXCustomControl::WndProc(Message);
}

} // namespace ox
