/*
 * Plays picture frames by moving and repainting one control. Play needs CreateTimer and a
 * SetPicture with frames before it; each firing of the timer then runs Tick, which counts periods
 * and lets ShowFrame bring the next frame, starts over or stops. The enabled timer is itself the
 * playing state that Play, Stop and Paint check.
 */
#include "ZRCPngAnimation.h"

#include <algorithm>

using namespace vcl;

TTemplatePngAnimation::TTemplatePngAnimation(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetVisible(false);
}

TTemplatePngAnimation::~TTemplatePngAnimation()
{
    // the timer first: no firing reaches a half-freed control
    FTimer.reset();
}

void TTemplatePngAnimation::CreateTimer(TPluginThreadTimerMgr *Manager)
{
    if (FTimer)
        return;
    FTimer = std::make_unique<TPluginThreadTimer>(Manager);
    FTimer->SetInterval(TPluginThreadTimerMgr::DefaultInterval);
    FTimer->SetOnTimer([this](TObject *) { Tick(); });
}

void TTemplatePngAnimation::SetPicture(const TPngAnimationPic &Value)
{
    FPicture = Value;
    // An empty record is stored but leaves the bounds alone; Play then refuses to start.
    if (FPicture.Frames.empty())
        return;
    const std::shared_ptr<TGraphic> &first = FPicture.Frames.front().Png;
    SetBounds(Left(), Top(), first ? first->Width() : 0, first ? first->Height() : 0);
}

bool TTemplatePngAnimation::Playing() const
{
    return FTimer && FTimer->Enabled();
}

bool TTemplatePngAnimation::Play(TPoint Point)
{
    if (!FTimer || FTimer->Enabled() || FPicture.Frames.empty())
        return false;
    BasePoint = Point;
    FFrameIndex = 0;
    FFrameTicks = 0;
    const TPngAnimationFrame &f = FPicture.Frames.front();
    SetBounds(BasePoint.X + f.OffsetX, BasePoint.Y + f.OffsetY, Width(), Height());
    // a record's interval of 0 or less would spin: the timer keeps its own
    if (FPicture.Interval > 0)
        FTimer->SetInterval(win::DWORD(FPicture.Interval));
    FTimer->SetEnabled(true);
    if (OnFrameShow)
        OnFrameShow(this);
    SetVisible(true);
    Invalidate();
    return true;
}

void TTemplatePngAnimation::Stop(bool Notify)
{
    if (!FTimer || !FTimer->Enabled())
        return;
    FTimer->SetEnabled(false);
    SetVisible(false);
    // Rewound and disabled before OnFinish, so the handler can call Play again at once.
    FFrameIndex = 0;
    FFrameTicks = 0;
    if (Notify && OnFinish)
        OnFinish(this);
}

void TTemplatePngAnimation::ShowFrame(int Index)
{
    FFrameIndex = Index;
    // Hidden while it moves, and shown again at the new offset. OnFrameShow already sees the new
    // FrameIndex but still the old position.
    SetVisible(false);
    if (OnFrameShow)
        OnFrameShow(this);
    const TPngAnimationFrame &f = FPicture.Frames[size_t(Index)];
    SetBounds(BasePoint.X + f.OffsetX, BasePoint.Y + f.OffsetY, Width(), Height());
    SetVisible(true);
    Invalidate();
}

void TTemplatePngAnimation::Tick()
{
    ++FFrameTicks;
    const int count = int(FPicture.Frames.size());
    // A shorter record set during play can leave the index past its end; playback then finishes.
    if (FFrameIndex < 0 || FFrameIndex >= count) {
        Stop(true);
        return;
    }
    // With Ticks 3 the first two periods return here and the third advances; 0 and 1 both advance
    // on the first.
    if (FPicture.Frames[size_t(FFrameIndex)].Ticks > FFrameTicks)
        return;
    FFrameTicks = 0;
    if (FFrameIndex + 1 < count)
        ShowFrame(FFrameIndex + 1);
    else if (Loop)
        ShowFrame(0);
    else
        Stop(true);
}

void TTemplatePngAnimation::Paint()
{
    if (!Playing() || FFrameIndex < 0 || FFrameIndex >= int(FPicture.Frames.size()))
        return;
    if (TGraphic *g = FPicture.Frames[size_t(FFrameIndex)].Png.get())
        Canvas()->Draw(0, 0, g);
}
