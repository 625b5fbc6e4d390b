// The progress page (page kind 8 of the main window): shown while an area
// logs in to its server, while a room or level list is fetched and while a
// game's version list is downloaded. It plays a looping animation and, under
// it, a hint picture that names the step in progress.
#pragma once

#include <string>

#include "BaseFra.h"
#include "PageKinds.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

namespace ox {
class TOXImage;
}

// The page's loading animation: the frames of one skin strip played in a
// loop on a timer. The skin element "Custom.ProgressHint.Animation" is the
// first frame; the others follow it to the right, each as wide as the first;
// its keys "FrameCount" and "Interval" (ms) give their number and pace.
class TProgressAnimation : public vcl::TGraphicControl
{
public:
    static constexpr int MovieWidth = 230;
    static constexpr int MovieHeight = 300;
    static constexpr const char *SkinKey = "Custom.ProgressHint.Animation";

    explicit TProgressAnimation(vcl::TComponent *AOwner);
    ~TProgressAnimation() override;
    VCL_CLASS(TProgressAnimation)

    // Reads the frame count and pace from the skin (again after a skin change).
    void LoadFromSkin();
    // The frame on screen now, 0 .. FrameCount() - 1.
    int FrameIndex() const { return FFrameIndex; }
    // Frames the strip really holds: never more than fit in its picture.
    int FrameCount() const { return FFrameCount; }
    unsigned Interval() const;
    // Moves to the next frame (after the last: the first again).
    void NextFrame();

protected:
    void Paint() override;

private:
    vcl::TTimer *FTimer = nullptr;
    int FFrameIndex = 0;
    int FFrameCount = 1;
};

class TProgressFrame : public TBaseFrame, public IProgressPage
{
public:
    static constexpr const char *HintKeyPrefix = "Custom.ProgressHint.ImageList.";

    explicit TProgressFrame(vcl::TComponent *AOwner);
    VCL_CLASS(TProgressFrame)

    ox::TOXImage *ProgressHintImage = nullptr;
    vcl::TTimer *CalcTimer = nullptr;

    void InitFrame() override;
    void DoneFrame() override;
    void ApplySkin() override;
    void OpenFrame() override;
    void CloseFrame() override;

    // The hint picture names the step Name ("LoggingServer", "GettingVersion",
    // "GettingRoomList"...); the page counts as shown from then on.
    void SetHintImage(const std::string &Name) override;
    // True from OpenFrame or SetHintImage until CloseFrame.
    bool Shown() const { return FShown; }
    bool IsShown() const override { return FShown; }
    // The animation in the movie's place; null before InitFrame and after DoneFrame.
    TProgressAnimation *Flash() const { return FFlash; }

    // Centres the block of animation, gap and hint in the frame.
    void CenterContent();
    void FrameResize(vcl::TObject *Sender);

private:
    TProgressAnimation *FFlash = nullptr;
    bool FShown = false;
};
