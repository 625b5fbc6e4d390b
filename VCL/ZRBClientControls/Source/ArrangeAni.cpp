/*
 * Creates the parts of the box once, then moves them between three looks: hidden, counting and
 * failed. The constructor loads the pictures and builds the parts, SetHost gives them a parent,
 * and Start sizes, places and runs them. The end of the count-down calls CountdownFinished, which
 * shows the failed picture and turns on FRestartTimer; its tick calls Restart, which enters Start
 * again with the seconds kept in FSeconds. Stop leaves this circle from either half. The derived
 * classes supply the layout and paint the background.
 */
#include "ArrangeAni.h"

#include <cstdio>

#include "ZuPubUtils.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

// The index is padded to two digits, so "Ani" and 3 give "Ani\03.png".
std::string Numbered(const char *Folder, int Index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s\\%.2d.png", Folder, Index);
    return name;
}

// An image control showing a picture file, sized to it, hidden.
TImage *PictureImage(TComponent *Owner, const std::string &FileName)
{
    auto *image = new TImage(Owner);
    image->SetVisible(false);
    image->SetAutoSize(true);
    if (std::shared_ptr<TGraphic> g = LoadPngPicture(FileName))
        image->Picture()->SetGraphic(g.get());
    return image;
}

} // namespace

TArrangeAniBase::TArrangeAniBase(TComponent *AOwner, const TLayout &Layout) : TCustomControl(AOwner), FLayout(Layout)
{
    SetVisible(false);
    DoubleBuffered = true;
    FSkinPath = zu::GetAppPath(Layout.Folder);
    FBackImage = PictureImage(this, FSkinPath + "Back.png");

    FAniPicture.Interval = FrameInterval;
    // A frame whose file is missing is still added, so the loop keeps all 15 steps.
    for (int i = 0; i < FrameCount; ++i) {
        TPngAnimationFrame f;
        f.OffsetX = Layout.FrameOffset.X;
        f.OffsetY = Layout.FrameOffset.Y;
        f.Ticks = 1;
        f.Png = LoadPngPicture(FSkinPath + Numbered("Ani", i));
        FAniPicture.Frames.push_back(std::move(f));
    }
    FAnimation = new TTemplatePngAnimation(this);
    FAnimation->CreateTimer(ThreadTimerMgr());
    FAnimation->Loop = true;
    FAnimation->SetPicture(FAniPicture);

    FTimerBack = LoadPngPicture(FSkinPath + "TimerBack.png");
    for (int i = 0; i < 10; ++i)
        FTimerDigits[size_t(i)] = LoadPngPicture(FSkinPath + Numbered("Num", i));
    FCountdown = new TTemplateTimerNumber(this);
    FCountdown->CreateTimer(ThreadTimerMgr());
    FCountdown->SetLayout(Layout.FirstDigit.X, Layout.FirstDigit.Y, 11, 19, 2, 2);
    FCountdown->SetPictures(FTimerBack, FTimerDigits);
    FCountdown->OnFinish = [this](TObject *) { CountdownFinished(); };

    FFailedImage = PictureImage(this, FSkinPath + "Failed.png");

    FRestartTimer = std::make_unique<TPluginThreadTimer>(ThreadTimerMgr());
    FRestartTimer->SetInterval(RestartDelay);
    FRestartTimer->SetOnTimer([this](TObject *) { Restart(); });
}

// The parts (owned components) have gone with their timers before this runs.
TArrangeAniBase::~TArrangeAniBase() = default;

void TArrangeAniBase::SetHost(TWinControl *Control)
{
    FHost = Control;
    SetParent(Control);
    FFailedImage->SetParent(this);
    FAnimation->SetParent(this);
    FCountdown->SetParent(this);
    // With no parent the image does not show by itself; it holds the picture and its size, and
    // TArrangeAni::Paint draws it.
    FBackImage->SetParent(FLayout.BackIsChild ? this : nullptr);
    // a background child lies under the frames and the count-down
    if (FLayout.BackIsChild)
        FBackImage->SendToBack();
}

// What shows follows from the state of the parts, so Start must set the count-down and the
// animation going before it passes true. A count of 1 or more shows the digits; at 0 the failed
// picture takes their place.
void TArrangeAniBase::ShowParts(bool Show)
{
    SetVisible(Show);
    FBackImage->SetVisible(Show);
    if (!Show) {
        FCountdown->SetVisible(false);
        FFailedImage->SetVisible(false);
        FAnimation->SetVisible(false);
        return;
    }
    FCountdown->SetVisible(FCountdown->CurrentValue() >= 1);
    FFailedImage->SetVisible(!FCountdown->Visible());
    FAnimation->SetVisible(FAnimation->Playing());
}

// The box takes its size from the background picture, and the parts stay hidden while they are
// moved. A count below 1 changes nothing, so a run already going on continues.
void TArrangeAniBase::Start(int32_t Seconds)
{
    if (Seconds < 1)
        return;
    SetBounds(Left(), Top(), FBackImage->Width(), FBackImage->Height());
    FSeconds = Seconds;
    ShowParts(false);
    FBackImage->SetBounds(0, 0, FBackImage->Width(), FBackImage->Height());
    FCountdown->SetBounds(FLayout.CountdownPos.X, FLayout.CountdownPos.Y, FCountdown->Width(), FCountdown->Height());
    TPoint failed = FLayout.FailedPos;
    // Centred on the size just set: a box 200 wide and a picture 80 wide give a left edge of 60.
    if (FLayout.CentreFailed)
        failed = TPoint{(Width() - FFailedImage->Width()) / 2, (Height() - FFailedImage->Height()) / 2};
    FFailedImage->SetBounds(failed.X, failed.Y, FFailedImage->Width(), FFailedImage->Height());
    FAnimation->Play(TPoint{0, 0});
    FCountdown->StartCount(Seconds, 0, 0);
    ShowParts(true);
}

// Turning the restart timer off as well keeps a box stopped during the failed second from coming
// back.
void TArrangeAniBase::Stop()
{
    FRestartTimer->SetEnabled(false);
    FAnimation->Stop(false);
    FCountdown->Stop(false);
    ShowParts(false);
}

// Stop has to come first: it hides every part and turns FRestartTimer off, and the lines after it
// undo just that for the background, the failed picture and the timer.
void TArrangeAniBase::CountdownFinished()
{
    Stop();
    SetVisible(true);
    FBackImage->SetVisible(true);
    FFailedImage->SetVisible(true);
    FRestartTimer->SetEnabled(true);
}

void TArrangeAniBase::Restart()
{
    // Turned off here so that one failure leads to one restart.
    FRestartTimer->SetEnabled(false);
    Start(FSeconds);
}

// ---------------------------------------------------------------- TArrangeAni

TArrangeAni::TArrangeAni(TComponent *AOwner)
    : TArrangeAniBase(AOwner, TLayout{"Skin\\Arrange\\", {10, 22}, {99, 46}, {130, 11}, false, {30, 50}, false})
{
}

void TArrangeAni::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    if (TGraphic *back = FBackImage->Picture()->Graphic())
        Canvas()->Draw(0, 0, back);
}

// Rounds the window's corners once, at the first resize that finds a parent and the exact size of
// the background picture. Earlier sizes are passed over, because FRegionSet would otherwise fix
// the shape at the wrong size.
void TArrangeAni::Resize()
{
    TArrangeAniBase::Resize();
    if (!Parent() || FRegionSet || Width() != FBackImage->Width() ||
        Height() != FBackImage->Height() || Width() <= 0)
        return;
    // A region leaves out its right and bottom edges, hence the 1 added to both. The window owns
    // the region after this call, so it is not deleted here.
    win::SetWindowRgn(Handle(), win::CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 11, 11), 1);
    FRegionSet = true;
}

void TArrangeAni::WndProc(TMessage &Message)
{
    // The inherited handling runs first because the test below changes the answer it leaves in
    // Result.
    TArrangeAniBase::WndProc(Message);
    // the box drags by its client area
    if (Message.Msg == win::WM_NCHITTEST && Message.Result == win::HTCLIENT)
        Message.Result = win::HTCAPTION;
}

// ---------------------------------------------------------------- TArrangeAni2

TArrangeAni2::TArrangeAni2(TComponent *AOwner)
    : TArrangeAniBase(AOwner,
                      TLayout{"Skin\\QuickRush\\Arrange\\", {27, 13}, {149, 33}, {130, 16}, true, {0, 0}, true})
{
    SetColor(clWhite);
}

void TArrangeAni2::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}
