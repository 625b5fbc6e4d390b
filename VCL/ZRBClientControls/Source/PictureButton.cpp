/*
 * Draws a button from up to four pictures and a caption, choosing the picture from the enabled,
 * pressed and hovered state. The mouse handlers set the flags and ask for a repaint, State turns
 * the flags into a picture index, and Paint draws that picture with the caption over it. Hovering
 * begins with a mouse move and ends in CheckHover, which is reached from the leave message and
 * from a timer that runs while the button is hovered.
 */
#include "PictureButton.h"

#include "win/WinScreen.h"

using namespace vcl;

namespace {

constexpr win::UINT HoverCheckMs = 200;

} // namespace

TPictureButton::TPictureButton(TComponent *AOwner)
    : TGraphicControl(AOwner), FCommPicture(std::make_unique<TPicture>()), FMovePicture(std::make_unique<TPicture>()),
      FDownPicture(std::make_unique<TPicture>()), FGrayPicture(std::make_unique<TPicture>()),
      FHoverTimer(std::make_unique<TTimer>(nullptr)), FCommFont(std::make_unique<TFont>())
{
    // The pictures may leave parts of the area uncovered, so the parent has to be painted behind
    // the button.
    ControlStyle &= ~csOpaque;
    SetBounds(Left(), Top(), 75, 25);
    // Only the normal picture sets the button's size; an empty one leaves the size alone. The
    // other three just cause a repaint.
    FCommPicture->OnChange = [this](TObject *) {
        if (HasGraphic(FCommPicture.get()))
            SetBounds(Left(), Top(), FCommPicture->Width(), FCommPicture->Height());
        Invalidate();
    };
    for (TPicture *p : {FMovePicture.get(), FDownPicture.get(), FGrayPicture.get()})
        p->OnChange = [this](TObject *) { Invalidate(); };
    FHoverTimer->SetEnabled(false);
    FHoverTimer->SetInterval(HoverCheckMs);
    FHoverTimer->SetOnTimer([this](TObject *) { CheckHover(); });
    FCommFont->SetName("宋体");
    FCommFont->SetHeight(-12);
    FCommFont->SetColor(clBlack);
}

TPictureButton::~TPictureButton()
{
    // The timer goes first, so no tick can reach CheckHover while the other members are being
    // destroyed.
    FHoverTimer.reset();
}

bool TPictureButton::HasGraphic(const TPicture *P)
{
    return P->Graphic() && !P->Graphic()->Empty();
}

// The result indexes the picture array in Paint. Disabled goes before pressed and pressed before
// hovered, and a missing picture falls back to the normal one, not to the next state: pressed and
// hovered without a down picture gives 0, not 1.
int TPictureButton::State() const
{
    if (!Enabled())
        return HasGraphic(FGrayPicture.get()) ? 3 : 0;
    if (FPressed)
        return HasGraphic(FDownPicture.get()) ? 2 : 0;
    if (FHovered)
        return HasGraphic(FMovePicture.get()) ? 1 : 0;
    return 0;
}

void TPictureButton::SetCommCaption(const std::string &Value)
{
    Canvas()->Brush()->SetStyle(bsClear);
    if (Value == FCommCaption)
        return;
    FCommCaption = Value;
    Invalidate();
}

void TPictureButton::SetCommX(int Value)
{
    if (Value == FCommX)
        return;
    FCommX = Value;
    Invalidate();
}

void TPictureButton::SetCommY(int Value)
{
    if (Value == FCommY)
        return;
    FCommY = Value;
    Invalidate();
}

void TPictureButton::SetCommSize(int Value)
{
    if (Value < 1 || Value == FCommSize)
        return;
    FCommSize = Value;
    Invalidate();
}

void TPictureButton::SetCommFont(TFont *Value)
{
    if (!Value)
        return;
    FCommFont->Assign(Value);
    Invalidate();
}

void TPictureButton::SetBUseFont(bool Value)
{
    if (Value == FBUseFont)
        return;
    FBUseFont = Value;
    Invalidate();
}

// Hovered lasts while the button is enabled and is the control under the
// cursor (its parent's control there, disabled ones included).
void TPictureButton::CheckHover()
{
    bool still = false;
    if (Enabled() && Parent()) {
        win::POINT p{0, 0};
        // If the cursor position can't be read, the button counts as left.
        if (win::GetCursorPos(&p))
            still = Parent()->ControlAtPos(Parent()->ScreenToClient(TPoint{p.x, p.y}), true) == this;
    }
    if (still)
        return;
    FHovered = false;
    // The timer has nothing to watch until MouseMove starts the next hover.
    FHoverTimer->SetEnabled(false);
    Invalidate();
}

void TPictureButton::WndProc(TMessage &Message)
{
    if (Message.Msg == CM_MOUSELEAVE && FHovered) {
        // The base class handles the message first; the cursor's real position then decides
        // whether the hover is over.
        TGraphicControl::WndProc(Message);
        CheckHover();
        return;
    }
    TGraphicControl::WndProc(Message);
}

void TPictureButton::MouseMove(TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    // Further moves within the same hover cause no repaint.
    if (FHovered)
        return;
    FHovered = true;
    FHoverTimer->SetEnabled(true);
    Invalidate();
}

void TPictureButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft) {
        FPressed = true;
        Invalidate();
    }
}

void TPictureButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    FPressed = false;
    Invalidate();
}

void TPictureButton::Paint()
{
    TPicture *pics[] = {FCommPicture.get(), FMovePicture.get(), FDownPicture.get(), FGrayPicture.get()};
    TPicture *pic = pics[State()];
    TCanvas *c = Canvas();
    if (HasGraphic(pic)) {
        // Depends on the flag and not on the picture chosen, so a button without a down picture
        // still shifts when pressed.
        if (FPressed)
            c->Draw(OffsetX, OffsetY, pic->Graphic());
        else
            c->Draw(0, 0, pic->Graphic());
    }
    if (c->TextWidth(FCommCaption) == 0)
        return;
    if (FBUseFont)
        c->Font()->Assign(FCommFont.get());
    else
        c->Font()->SetSize(FCommSize);
    // A clear brush keeps the text from filling its background over the picture.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(FCommX, FCommY, FCommCaption);
}
