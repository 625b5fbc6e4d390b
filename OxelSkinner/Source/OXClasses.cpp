/*
 * Carries a change of margin through to the layout of child controls. A new padding value fires
 * OnChange, which the owning control answers with Realign, and the alignment then asks
 * AdjustClientRect for the reduced rectangle. Layers take off a border width on top of that. At
 * run time a layer fills itself with its colour and lets the mouse through, while at design time
 * it shows a frame and a small index label that can be hit.
 */
#include "OXClasses.h"

#include "OXUtils.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TPadding

TPadding::TPadding(TControl *AOwner) : FOwner(AOwner)
{
    // A virtual call in a constructor stays at this class, so an InitDefaults overridden further
    // down does not run here.
    InitDefaults();
}

void TPadding::SetValue(int Index, int Value)
{
    VCL_ASSERT(Index >= 0 && Index < 4);
    if (FValues[Index] == Value)
        return;
    FValues[Index] = Value;
    Changed();
}

void TPadding::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPadding::InitDefaults()
{
    for (int &v : FValues)
        v = 0;
}

void TPadding::AssignTo(TPersistent *Dest)
{
    if (auto *p = dynamic_cast<TPadding *>(Dest)) {
        // Writing the values directly fires Changed once for the whole copy, where four SetValue
        // calls could realign the owner up to four times.
        for (int i = 0; i < 4; ++i)
            p->FValues[i] = FValues[i];
        p->Changed();
        return;
    }
    TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------- TOXCustomControl

TOXCustomControl::TOXCustomControl(TComponent *AOwner)
    : TCustomControl(AOwner), FPadding(std::make_unique<TPadding>(this))
{
    FPadding->OnChange = [this](TObject *) { Realign(); };
}

TOXCustomControl::~TOXCustomControl()
{
    FPadding.reset();
}

void TOXCustomControl::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    Rect.Left += FPadding->Left();
    Rect.Top += FPadding->Top();
    Rect.Right -= FPadding->Right();
    Rect.Bottom -= FPadding->Bottom();
}

// ---------------------------------------------------------------- TOXCustomLayer

TOXCustomLayer::TOXCustomLayer(TComponent *AOwner) : TOXCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks | csReplicatable;
    SetVisible(false);
    SetAlign(alClient);
    TabStop = false;
}

void TOXCustomLayer::SetBorderWidth(int Value)
{
    if (Value == FBorderWidth)
        return;
    FBorderWidth = Value;
    Realign();
    Invalidate();
}

void TOXCustomLayer::AdjustClientRect(TRect &Rect)
{
    // The base takes off the padding first. From 0, 0, 100, 50 with a left padding of 5 and a
    // border of 2 the result is 7, 2, 98, 48.
    TOXCustomControl::AdjustClientRect(Rect);
    Rect.Left += FBorderWidth;
    Rect.Top += FBorderWidth;
    Rect.Right -= FBorderWidth;
    Rect.Bottom -= FBorderWidth;
}

void TOXCustomLayer::CreateParams(TCreateParams &Params)
{
    TOXCustomControl::CreateParams(Params);
    // These class styles make Windows redraw the whole client area on a size change; WndProc
    // invalidates after a position change instead.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomLayer::Paint()
{
    if (HasState(csDesigning)) {
        DrawDesignFrame(this);
        PaintLabel();
        return;
    }
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}

void TOXCustomLayer::PrepareLabelCanvas()
{
    TCanvas *c = Canvas();
    c->Pen()->SetColor(clBlack);
    c->Pen()->SetStyle(psSolid);
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    c->Font()->SetName("Arial");
    c->Font()->SetCharset(win::DEFAULT_CHARSET);
    c->Font()->SetHeight(-11);
    c->Font()->SetColor(clGray);
}

void TOXCustomLayer::GetLabelRect(TRect &Rect)
{
    // The font must be selected before the text is measured. PaintLabel relies on this call too,
    // as it does not prepare the canvas itself.
    PrepareLabelCanvas();
    const std::string text = IntToStr(GetIndex());
    // The 6 extra pixels are 3 on either side, matching the x of 3 at which PaintLabel writes the
    // text.
    Rect = TRect(0, 0, Canvas()->TextWidth(text) + 6, Canvas()->TextHeight(text));
}

void TOXCustomLayer::PaintLabel()
{
    TRect r;
    GetLabelRect(r);
    Canvas()->Rectangle(r);
    // The text starts at y 0 and is as high as the box, so an opaque background would paint over
    // the frame's top and bottom lines.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextOut(3, 0, IntToStr(GetIndex()));
}

void TOXCustomLayer::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_HITTEST:
        if (HasState(csDesigning)) {
            // The cursor point comes in the low and high words, client coordinates.
            const int x = static_cast<int16_t>(Message.LParam & 0xFFFF);
            // The cast keeps the sign: a word of 0xFFFF becomes -1 and fails the test against the
            // top, where 65535 would be a different point.
            const int y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
            TRect r;
            GetLabelRect(r);
            // Just the label counts as a hit at design time, so a click elsewhere on the layer
            // does not select it through this message.
            Message.Result = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom ? 1 : 0;
            return;
        }
        break;
    case win::WM_NCHITTEST:
        if (!HasState(csDesigning)) {
            // Mouse input goes to what lies beneath the layer.
            Message.Result = win::HTTRANSPARENT;
            return;
        }
        break;
    case win::WM_WINDOWPOSCHANGED:
        TOXCustomControl::WndProc(Message);
        if (!HasState(csDestroying))
            Invalidate();
        return;
    default:
        break;
    }
    TOXCustomControl::WndProc(Message);
}

} // namespace ox
