/*
 * Makes a label behave like a link by following the pointer. WndProc passes enter and leave
 * messages to the base class first; then MouseEntered puts the hover look into the font and
 * MouseLeft puts the saved look back, with FHovering keeping the two paired. The underline stays
 * out of the font: AdjustBounds reserves a row for it and Paint draws it there.
 */
#include "HyperLabel.h"

using namespace vcl;

void THoverStyle::SetStyle(TFontStyles Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    // Adding or removing the underline changes the height the label needs.
    if (FOwner)
        FOwner->AdjustBounds();
}

THyperLabel::THyperLabel(TComponent *AOwner) : TCustomLabel(AOwner)
{
    FHoverStyle = std::make_unique<THoverStyle>(this);
    SetBounds(0, 0, 65, 18);
    SetCursor(crHandPoint);
    SetTransparent(true);
}

void THyperLabel::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        TCustomLabel::WndProc(Message);
        if (!HasState(csDesigning))
            MouseEntered();
        return;
    case CM_MOUSELEAVE:
        TCustomLabel::WndProc(Message);
        if (!HasState(csDesigning))
            MouseLeft();
        return;
    default:
        TCustomLabel::WndProc(Message);
    }
}

void THyperLabel::MouseEntered()
{
    // A second enter without a leave would save the hover colour as the label's own, and MouseLeft
    // would then restore that.
    if (FHovering)
        return;
    FHovering = true;
    FSavedColor = Font()->Color();
    FSavedStyle = Font()->Style();
    if (FHoverStyle->Color() != clNone)
        Font()->SetColor(FHoverStyle->Color());
    // The underline is drawn as a line in the hover colour, not by the font.
    TFontStyles style = FHoverStyle->Style();
    Font()->SetStyle(style >> fsUnderline);
    Invalidate();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void THyperLabel::MouseLeft()
{
    if (!FHovering)
        return;
    FHovering = false;
    Font()->SetColor(FSavedColor);
    Font()->SetStyle(FSavedStyle);
    Invalidate();
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void THyperLabel::AdjustBounds()
{
    if (HasState(csLoading) || !AutoSize())
        return;
    TCustomLabel::AdjustBounds();
    if (FHoverStyle && FHoverStyle->Style().Contains(fsUnderline))
        SetBounds(Left(), Top(), Width(), Height() + 1);
}

void THyperLabel::Paint()
{
    TCustomLabel::Paint();
    if (!FHovering || !Enabled() || !FHoverStyle->Style().Contains(fsUnderline))
        return;
    static const win::UINT alignments[] = {win::DT_LEFT, win::DT_RIGHT, win::DT_CENTER};
    TRect r = ClientRect();
    TRect calc = r;
    // DT_CALCRECT only measures: calc takes the text's height while r keeps the client area. A
    // text 12 pixels high at the top gives y = 12, the row AdjustBounds added.
    DoDrawText(calc, win::DT_EXPANDTABS | win::DT_CALCRECT | alignments[Alignment()]);
    if (Layout() != tlTop) {
        const int dy = Layout() == tlBottom ? r.Height() - calc.Height() : (r.Height() - calc.Height()) / 2;
        r.Top += dy;
    }
    TCanvas *c = Canvas();
    c->Pen()->SetColor(FHoverStyle->Color() != clNone ? FHoverStyle->Color() : Font()->Color());
    c->Pen()->SetStyle(psSolid);
    const int y = r.Top + calc.Height();
    c->MoveTo(r.Left, y);
    c->LineTo(r.Right, y);
}
