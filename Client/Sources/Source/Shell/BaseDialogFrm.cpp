/*
 * Provides the common base of the message dialogs: a centred dialog window, four icons painted in
 * code and the countdown for closing by itself. The constructor fills the image list and prepares
 * a timer that is left off. Once the timer is enabled, each tick goes to AutoCloseTick, and
 * UpdateCountdownCaption shows the remaining number behind the base caption.
 */
#include "BaseDialogFrm.h"

#include <vector>

#include "vcl/SysUtils.h"

namespace {

using vcl::TCanvas;
using vcl::TColor;
using vcl::TPoint;
using vcl::TRect;

// Marks the transparent pixels, so no icon may use this colour in its own drawing.
constexpr TColor IconKey = 0x00FF00FF;
constexpr int IconSize = 32;

void Fill(TCanvas *C, TColor Color, const TRect &R)
{
    C->Brush()->SetColor(Color);
    C->FillRect(R);
}

void Disc(TCanvas *C, TColor Face, TColor Rim)
{
    C->Brush()->SetColor(Face);
    C->Pen()->SetColor(Rim);
    // Leaves a one-pixel margin inside the 32-pixel cell, which keeps the rim from being cut off.
    C->Ellipse(1, 1, 31, 31);
}

// Yellow triangle, black "!".
void DrawWarning(TCanvas *C)
{
    C->Brush()->SetColor(0x0000D0FF);
    C->Pen()->SetColor(0x00006090);
    C->Polygon({TPoint{16, 2}, TPoint{30, 29}, TPoint{1, 29}});
    Fill(C, 0x00000000, TRect(15, 10, 18, 21));
    Fill(C, 0x00000000, TRect(15, 23, 18, 26));
}

// Red disc, white cross.
void DrawError(TCanvas *C)
{
    Disc(C, 0x002020D8, 0x00101080);
    // Each step draws one row of both strokes, three pixels wide: at i = 0 they start at x 10 and
    // 19, at i = 11 at x 21 and 8, so they cross midway.
    for (int i = 0; i < 12; ++i) {
        Fill(C, 0x00FFFFFF, TRect(10 + i, 10 + i, 13 + i, 11 + i));
        Fill(C, 0x00FFFFFF, TRect(19 - i, 10 + i, 22 - i, 11 + i));
    }
}

// Blue disc, white "i".
void DrawInformation(TCanvas *C)
{
    Disc(C, 0x00D07020, 0x00803010);
    Fill(C, 0x00FFFFFF, TRect(14, 7, 18, 11));
    Fill(C, 0x00FFFFFF, TRect(14, 13, 18, 24));
    Fill(C, 0x00FFFFFF, TRect(12, 13, 14, 15));
    Fill(C, 0x00FFFFFF, TRect(12, 23, 20, 25));
}

// Green disc, white "?".
void DrawConfirmation(TCanvas *C)
{
    Disc(C, 0x0040A030, 0x00205018);
    Fill(C, 0x00FFFFFF, TRect(11, 7, 21, 10));  // top
    Fill(C, 0x00FFFFFF, TRect(9, 9, 12, 13));   // left shoulder
    Fill(C, 0x00FFFFFF, TRect(20, 9, 23, 15));  // right side
    Fill(C, 0x00FFFFFF, TRect(16, 14, 21, 17)); // turn
    Fill(C, 0x00FFFFFF, TRect(15, 16, 18, 20)); // stem
    Fill(C, 0x00FFFFFF, TRect(15, 22, 18, 25)); // dot
}

} // namespace

void AddMessageIcons(vcl::TImageList *List)
{
    using TPainter = void (*)(TCanvas *);
    // The order fixes the image indexes within the strip: 0 warning, 1 error, 2 information, 3
    // confirmation.
    const TPainter painters[] = {DrawWarning, DrawError, DrawInformation, DrawConfirmation};
    vcl::TBitmap strip;
    strip.SetSize(IconSize * 4, IconSize);
    TCanvas *c = strip.Canvas();
    Fill(c, IconKey, TRect(0, 0, IconSize * 4, IconSize));
    for (int i = 0; i < 4; ++i) {
        // The painters draw from the origin, so each gets its own bitmap, which is then copied to
        // its cell; the third lands at x 64.
        vcl::TBitmap one;
        one.SetSize(IconSize, IconSize);
        Fill(one.Canvas(), IconKey, TRect(0, 0, IconSize, IconSize));
        painters[i](one.Canvas());
        c->Draw(i * IconSize, 0, &one);
    }
    // A list of 32-pixel images splits the 128-pixel strip into four; another image width would
    // cut the icons wrongly.
    List->AddMasked(&strip, IconKey);
}

TBaseDialogForm::TBaseDialogForm(vcl::TComponent *AOwner)
    : TBaseForm(AOwner), IconImgList(new vcl::TImageList(this, 32, 32)), AutoCloseTimer(new vcl::TTimer(this))
{
    SetCaption("BaseDialogForm");
    Position = vcl::poScreenCenter;
    SetFrameKey("System.Window_Dialog");
    OXWindow->SetBorderStyle(ox::sbsDialog);
    OXWindow->SetBorderIcons(0);
    OXWindow->OnCustomDraw = [](vcl::TObject *, vcl::TCanvas *) {};
    IconImgList->SetName("IconImgList");
    AddMessageIcons(IconImgList);
    AutoCloseTimer->SetName("AutoCloseTimer");
    AutoCloseTimer->SetEnabled(false);
    AutoCloseTimer->SetInterval(1000);
    AutoCloseTimer->SetOnTimer([this](vcl::TObject *Sender) { AutoCloseTimerTimer(Sender); });
}

void TBaseDialogForm::DoCreate()
{
    TBaseForm::DoCreate();
    // Reset after the base has run, so a countdown or caption base must be set once creation is
    // done.
    Countdown = 0;
    BaseCaption.clear();
}

void TBaseDialogForm::AutoCloseTimerTimer(vcl::TObject *)
{
    AutoCloseTick();
}

void TBaseDialogForm::UpdateCountdownCaption()
{
    // Built from BaseCaption, not from the current caption, so the numbers replace each other:
    // "Notice(5)" becomes "Notice(4)", not "Notice(5)(4)".
    SetCaption(BaseCaption + vcl::Format("(%d)", Countdown));
}

void TBaseDialogForm::RepaintAll()
{
    // The window comes first and its direct children after it, so its background does not end up
    // over them.
    OXWindow->Repaint();
    for (int i = 0; i < OXWindow->ControlCount(); ++i)
        OXWindow->Controls(i)->Repaint();
}
