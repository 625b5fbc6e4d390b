// The seat-arranging box that the big room and the rush pages show while the
// server looks for seats: a background, a looping frame animation and a
// two-digit count-down of the seconds left. When the count-down runs out
// before the page stops the box, a failed picture shows for one second and
// the box starts again with the same seconds, until the page calls Stop.
//
// TArrangeAni: pictures in "Skin\Arrange\", a rounded window that drags by
// its client area, its background drawn by its own paint. TArrangeAni2:
// pictures in "Skin\QuickRush\Arrange\" (the quick-rush result popup), a
// plain rectangle, its background a child image.
//
// Each folder holds "Back.png", "Ani\00.png" to "Ani\14.png",
// "TimerBack.png", "Num\00.png" to "Num\09.png" and "Failed.png"; a missing
// file leaves its picture empty.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ZRCPngAnimation.h"
#include "ZRCTimerNumber.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

class TArrangeAniBase : public vcl::TCustomControl
{
public:
    static constexpr int FrameCount = 15;
    static constexpr int32_t FrameInterval = 66;
    static constexpr win::DWORD RestartDelay = 1000;

    ~TArrangeAniBase() override;
    VCL_CLASS(TArrangeAniBase)

    void SetHost(vcl::TWinControl *Control);
    vcl::TWinControl *Host() const { return FHost; }
    // Nothing for Seconds < 1.
    void Start(int32_t Seconds);
    void Stop();

    const std::string &SkinPath() const { return FSkinPath; }
    int32_t Seconds() const { return FSeconds; }
    vcl::TImage *BackImage() const { return FBackImage; }
    vcl::TImage *FailedImage() const { return FFailedImage; }
    TTemplatePngAnimation *Animation() const { return FAnimation; }
    TTemplateTimerNumber *Countdown() const { return FCountdown; }
    TPluginThreadTimer *RestartTimer() const { return FRestartTimer.get(); }

protected:
    struct TLayout
    {
        const char *Folder;
        vcl::TPoint FrameOffset;
        vcl::TPoint CountdownPos;
        vcl::TPoint FirstDigit;
        bool CentreFailed;
        vcl::TPoint FailedPos;
        bool BackIsChild;
    };
    TArrangeAniBase(vcl::TComponent *AOwner, const TLayout &Layout);

    void ShowParts(bool Show);
    void CountdownFinished();
    void Restart();

    TLayout FLayout;
    vcl::TWinControl *FHost = nullptr;
    std::string FSkinPath;
    vcl::TImage *FBackImage = nullptr;
    TPngAnimationPic FAniPicture;
    TTemplatePngAnimation *FAnimation = nullptr;
    std::shared_ptr<vcl::TGraphic> FTimerBack;
    std::array<std::shared_ptr<vcl::TGraphic>, 10> FTimerDigits;
    TTemplateTimerNumber *FCountdown = nullptr;
    vcl::TImage *FFailedImage = nullptr;
    std::unique_ptr<TPluginThreadTimer> FRestartTimer;
    int32_t FSeconds = 0;
};

class TArrangeAni : public TArrangeAniBase
{
public:
    explicit TArrangeAni(vcl::TComponent *AOwner);
    VCL_CLASS(TArrangeAni)

    bool RegionSet() const { return FRegionSet; }
    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override;
    void Resize() override;

private:
    bool FRegionSet = false;
};

class TArrangeAni2 : public TArrangeAniBase
{
public:
    explicit TArrangeAni2(vcl::TComponent *AOwner);
    VCL_CLASS(TArrangeAni2)

protected:
    void Paint() override;
};
