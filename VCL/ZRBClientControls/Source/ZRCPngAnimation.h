// A windowless control that plays a list of picture frames on the animation
// timer thread: each frame stays a number of timer periods at its own offset
// from the base point, once or in a loop. It is as large as the first frame
// (the size does not change per frame) and draws nothing while stopped.
#pragma once

#include <memory>

#include "ZRCPicConfigGlobalST.h"
#include "ZRCSynThreadTimer.h"
#include "vcl/Controls.h"

class TTemplatePngAnimation : public vcl::TGraphicControl
{
public:
    explicit TTemplatePngAnimation(vcl::TComponent *AOwner);
    ~TTemplatePngAnimation() override;
    VCL_CLASS(TTemplatePngAnimation)

    // Makes the timer (disabled, 1000 ms) once; later calls change nothing.
    void CreateTimer(TPluginThreadTimerMgr *Manager);
    TPluginThreadTimer *Timer() const { return FTimer.get(); }

    // Takes a copy of the record; with frames, the control takes the first
    // frame's size (0 x 0 when it has no picture).
    void SetPicture(const TPngAnimationPic &Value);
    const TPngAnimationPic &Picture() const { return FPicture; }

    // Starts at frame 0 placed at Point + its offset: False (and nothing
    // changes) while playing, without frames or without a timer.
    bool Play(vcl::TPoint Point);
    // While playing: stops, hides, rewinds, then OnFinish when Notify.
    void Stop(bool Notify);
    bool Playing() const;

    // One timer period: advances when the frame's ticks are used up.
    void Tick();

    vcl::TPoint BasePoint{0, 0};
    bool Loop = false;
    int FrameIndex() const { return FFrameIndex; }
    int FrameTicks() const { return FFrameTicks; }

    vcl::TNotifyEvent OnFrameShow;
    vcl::TNotifyEvent OnFinish;

protected:
    void Paint() override;

private:
    void ShowFrame(int Index);

    TPngAnimationPic FPicture;
    std::unique_ptr<TPluginThreadTimer> FTimer;
    int FFrameIndex = 0;
    int FFrameTicks = 0;
};
