// The progress bar: a skin background, a selection bar that fills up to
// Position (progress mode) or a segment that runs from Min to Max and starts
// over on a timer (scroll mode, for waits of unknown length), and a caption.
// Its skin values live in a cacher that re-reads them after a new skin.
#pragma once

#include <memory>
#include <string>

#include "OXSkinMgr.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

namespace ox {

class TOXCustomProgressBar;

class TOXProgressBarSkinCacher : public TSkinCacher
{
public:
    explicit TOXProgressBarSkinCacher(TOXCustomProgressBar *Control);

    vcl::TColor CaptionColor();
    vcl::TColor SelBarColor();
    int SelBarWidth();
    const TSkinImageElement &BarImage();
    const TSkinImageElement &SelBarImage();
    // Left, top, right, bottom; read after one of the accessors above.
    int Margins[4] = {0, 0, 0, 0};

protected:
    void Init() override {}
    void Reload() override;

private:
    TOXCustomProgressBar *FControl;
    vcl::TColor FCaptionColor = 0;
    vcl::TColor FSelBarColor = 0;
    int FSelBarWidth = 0;
    TSkinImageElement FBarImage;
    TSkinImageElement FSelBarImage;
};

class TOXCustomProgressBar : public vcl::TCustomControl
{
public:
    explicit TOXCustomProgressBar(vcl::TComponent *AOwner);
    ~TOXCustomProgressBar() override;
    VCL_CLASS(TOXCustomProgressBar)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    int Min() const { return FMin; }
    // Negative counts as 0; cut down to Max.
    void SetMin(int Value);
    int Max() const { return FMax; }
    // Negative counts as 0; raised to Min.
    void SetMax(int Value);
    int Position() const { return FPosition; }
    // Clamped to Min..Max when it changes.
    void SetPosition(int Value);
    void SetCaption(const std::string &Value);
    vcl::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(vcl::TAlignment Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    bool Scroll() const { return FScroll; }
    void SetScroll(bool Value);
    int ScrollInterval() const { return FScrollInterval; }
    void SetScrollInterval(int Value);
    // The moving segment's position; -1 before the first tick.
    int ScrollPosition() const { return FScrollPos; }
    bool Scrolling() const { return FTimer != nullptr; }
    TOXProgressBarSkinCacher *SkinCacher() const { return FSkinCacher.get(); }

protected:
    void Paint() override;

private:
    void StartScroll();
    void StopScroll();
    void ScrollTick(vcl::TObject *Sender);

    std::string FNamePathStr;
    std::unique_ptr<TOXProgressBarSkinCacher> FSkinCacher;
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    vcl::TAlignment FAlignment = vcl::taLeftJustify;
    int FMargin = 5;
    bool FScroll = false;
    std::unique_ptr<vcl::TTimer> FTimer;
    int FScrollPos = -1;
    int FScrollInterval = 100;
};

class TOXProgressBar : public TOXCustomProgressBar
{
public:
    explicit TOXProgressBar(vcl::TComponent *AOwner) : TOXCustomProgressBar(AOwner) {}
    VCL_CLASS(TOXProgressBar)
};

} // namespace ox
