/*
 * Draws a button whose look comes from a skin holding one picture, font and caption per state.
 * Mouse events set FHovered and FPressed and request a repaint; State turns them and Enabled into
 * an index, and Paint looks that index up in the skin.
 */
#include "ZRBPictureButton.h"

using namespace vcl;

namespace {

bool ValidState(int State)
{
    return State >= 0 && State < PictureButtonStateCount;
}

} // namespace

// ================================================================ TZRBPictureButtonSkin

TZRBPictureButtonSkin::TZRBPictureButtonSkin()
{
    for (int i = 0; i < PictureButtonStateCount; ++i) {
        Pictures[size_t(i)] = std::make_unique<TPicture>();
        Fonts[size_t(i)] = std::make_unique<TFont>();
    }
}

TZRBPictureButtonSkin::~TZRBPictureButtonSkin() = default;

TPicture *TZRBPictureButtonSkin::GetPicture(int State) const
{
    // An index out of range gives nil, which GetGraphic passes on.
    return ValidState(State) ? Pictures[size_t(State)].get() : nullptr;
}

TGraphic *TZRBPictureButtonSkin::GetGraphic(int State) const
{
    TPicture *p = GetPicture(State);
    return p ? p->Graphic() : nullptr;
}

TFont *TZRBPictureButtonSkin::GetFont(int State) const
{
    return ValidState(State) ? Fonts[size_t(State)].get() : nullptr;
}

std::string TZRBPictureButtonSkin::GetCaption(int State) const
{
    return ValidState(State) ? Captions[size_t(State)] : std::string();
}

TPoint TZRBPictureButtonSkin::GetCaptionPos(int State) const
{
    return ValidState(State) ? CaptionPos[size_t(State)] : TPoint{};
}

// ================================================================ TZRBPictureButton

TZRBPictureButton::TZRBPictureButton(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // The parent must paint beneath, as a picture may leave parts of the button uncovered.
    ControlStyle &= ~csOpaque;
}

void TZRBPictureButton::SetSkin(TZRBPictureButtonSkin *Value)
{
    FSkin = Value;
    if (!Value)
        return;
    // Only the state 0 picture sets the size; the others are drawn at the same corner without
    // resizing the button.
    if (TGraphic *g = Value->GetGraphic(0); g && !g->Empty())
        SetBounds(Left(), Top(), g->Width(), g->Height());
    Invalidate();
}

int TZRBPictureButton::State() const
{
    // Order is priority: a disabled button gives 3 even while pressed, and a pressed one gives 2
    // even while hovered.
    if (!Enabled())
        return 3;
    if (FPressed)
        return 2;
    return FHovered ? 1 : 0;
}

void TZRBPictureButton::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        FHovered = true;
        Invalidate();
        break;
    case CM_MOUSELEAVE:
        // FPressed is left alone, so a button held down still draws as pressed after the mouse
        // moves off.
        FHovered = false;
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(Message);
}

void TZRBPictureButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // A graphic control has no window to take the focus, so the parent gets it.
    if (Parent() && Parent()->CanFocus())
        Parent()->SetFocus();
    if (Button == mbLeft) {
        FPressed = true;
        Invalidate();
    }
}

void TZRBPictureButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft) {
        FPressed = false;
        Invalidate();
    }
}

void TZRBPictureButton::Paint()
{
    if (!Visible() || !FSkin)
        return;
    const int state = State();
    TCanvas *c = Canvas();
    if (TGraphic *g = FSkin->GetGraphic(state); g && !g->Empty())
        c->Draw(0, 0, g);
    const std::string caption = FSkin->GetCaption(state);
    if (caption.empty())
        return;
    c->Font()->Assign(FSkin->GetFont(state));
    // A clear brush keeps the text from painting a box over the picture.
    c->Brush()->SetStyle(bsClear);
    const TPoint at = FSkin->GetCaptionPos(state);
    c->TextOut(at.X, at.Y, caption);
}
