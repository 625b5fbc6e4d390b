/*
 * Plays a looping skin strip above a hint picture and keeps the two centred as one block when the
 * frame changes size. InitFrame creates the animation and DoneFrame deletes it; layout and skin
 * changes test FFlash, so they also work outside that span. LoadFromSkin settles the frame count
 * and pace, the timer then drives NextFrame, and Paint looks the skin element up afresh and draws
 * the part the frame index selects.
 */
#include "ProgressFra.h"

#include <algorithm>

#include "OXImage.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"

using namespace vcl;

namespace {

constexpr unsigned DefaultInterval = 100;
// A skin cannot make the page spin the message loop, nor freeze it.
constexpr int MinInterval = 15;
constexpr int MaxInterval = 10000;

int SkinInteger(const std::string &Key, int Default)
{
    return ox::GetSkinMgr()->Parser()->GetInteger(ox::SplitNamePath(Key), Default);
}

} // namespace

// ---------------------------------------------------------------- animation

TProgressAnimation::TProgressAnimation(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, MovieWidth, MovieHeight);
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this](TObject *) { NextFrame(); });
}

TProgressAnimation::~TProgressAnimation() = default;

void TProgressAnimation::LoadFromSkin()
{
    const ox::TSkinImageElement e = ox::GetSkinMgr()->Parser()->GetImageElementStr(SkinKey);
    int count = std::max(1, SkinInteger(std::string(SkinKey) + ".FrameCount", 1));
    const int w = e.Bounds.Width();
    // The picture's width limits the count the skin claims: with a first frame from 0 to 230 in a
    // picture 1000 wide, 1000 / 230 gives 4 frames even if FrameCount says 9. An empty picture or
    // a width of zero or less means one frame, which also keeps the division away from a zero
    // divisor.
    if (ox::IsGraphicEmpty(e.Graphic) || w <= 0)
        count = 1;
    else
        count = std::min(count, std::max(1, (e.Graphic->Width() - e.Bounds.Left) / w));
    FFrameCount = count;
    // A new skin may hold fewer frames than the index has already reached; starting over keeps the
    // index below the count.
    if (FFrameIndex >= FFrameCount)
        FFrameIndex = 0;
    const int interval = SkinInteger(std::string(SkinKey) + ".Interval", int(DefaultInterval));
    FTimer->SetInterval(unsigned(std::clamp(interval, MinInterval, MaxInterval)));
    // A single picture has nothing to play.
    FTimer->SetEnabled(FFrameCount > 1);
    Invalidate();
}

unsigned TProgressAnimation::Interval() const
{
    return FTimer->Interval();
}

void TProgressAnimation::NextFrame()
{
    // The count is at least 1, so the remainder is always defined; with 4 frames, index 3 goes
    // back to 0.
    FFrameIndex = (FFrameIndex + 1) % FFrameCount;
    Invalidate();
}

void TProgressAnimation::Paint()
{
    const ox::TSkinImageElement e = ox::GetSkinMgr()->Parser()->GetImageElementStr(SkinKey);
    if (ox::IsGraphicEmpty(e.Graphic))
        return;
    TRect src = e.Bounds;
    // Each frame lies one frame width further right: if the first spans 10 to 240, frame 2 is
    // shifted by 460 and read from 470 to 700.
    const int shift = FFrameIndex * src.Width();
    src.Left += shift;
    src.Right += shift;
    ox::DrawGraphicRect(Canvas(), TRect(0, 0, src.Width(), src.Height()), e.Graphic, src);
}

// ---------------------------------------------------------------- page

TProgressFrame::TProgressFrame(TComponent *AOwner) : TBaseFrame(AOwner)
{
    // the form resource
    SetBounds(0, 0, 720, 575);
    ProgressHintImage = new ox::TOXImage(this);
    ProgressHintImage->SetParent(this);
    ProgressHintImage->SetBounds(256, 412, 209, 25);
    ProgressHintImage->SetNamePathStr(std::string(HintKeyPrefix) + "LoggingArea");
    // the form's calculation timer: it has no handler and does nothing
    CalcTimer = new TTimer(this);
    CalcTimer->SetEnabled(false);
    OnResize = [this](TObject *Sender) { FrameResize(Sender); };
}

void TProgressFrame::InitFrame()
{
    FFlash = new TProgressAnimation(this);
    FFlash->SetParent(this);
    FFlash->SetBounds(FFlash->Left(), FFlash->Top(), TProgressAnimation::MovieWidth,
                      TProgressAnimation::MovieHeight);
    FFlash->LoadFromSkin();
    DoubleBuffered = true;
    CenterContent();
}

void TProgressFrame::DoneFrame()
{
    delete FFlash;
    // Null tells CenterContent and ApplySkin, which can still be called, that there is no
    // animation to touch.
    FFlash = nullptr;
}

void TProgressFrame::ApplySkin()
{
    if (FFlash)
        FFlash->LoadFromSkin();
}

void TProgressFrame::OpenFrame()
{
    TBaseFrame::OpenFrame();
    FShown = true;
}

void TProgressFrame::CloseFrame()
{
    TBaseFrame::CloseFrame();
    FShown = false;
}

void TProgressFrame::SetHintImage(const std::string &Name)
{
    ProgressHintImage->SetNamePathStr(HintKeyPrefix + Name);
    CenterContent();
    FShown = true;
}

void TProgressFrame::CenterContent()
{
    // C++ division rounds toward zero, as the layout wants for small frames.
    const int width = Width(), height = Height();
    const int w = ProgressHintImage->Width(), h = ProgressHintImage->Height();
    const int fw = FFlash ? FFlash->Width() : 0, fh = FFlash ? FFlash->Height() : 0;
    const int block = fh + h + 15;
    // Half the height left over goes above the block, and the fixed offset then lifts the hint by
    // 20. For a frame 575 high, an animation of 300 and a hint of 25, block is 340 and hintTop is
    // 340 + 117 - 25 - 20 = 412; the animation then starts at 412 - 300 - 15 = 97.
    const int hintTop = block + (height - block) / 2 - h - 20;
    ProgressHintImage->SetBounds((width - w) / 2 + 5, hintTop, w, h);
    if (FFlash)
        FFlash->SetBounds((width - fw) / 2 - 10, hintTop - fh - 15, fw, fh);
}

void TProgressFrame::FrameResize(TObject *)
{
    CenterContent();
}
