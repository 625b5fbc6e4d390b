// A control that paints the one skin image element named by its key path,
// over its parent's background.
#pragma once

#include <string>

#include "OXClasses.h"

namespace ox {

class TOXImage : public TOXCustomControl
{
public:
    explicit TOXImage(vcl::TComponent *AOwner);
    VCL_CLASS(TOXImage)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    void AdjustClientRect(vcl::TRect &Rect) override;

    // Design time: the placeholder. Run time: the element over the parent's
    // background, or the parent's background alone when the key names no image.
    void PaintImage(vcl::TCanvas *ACanvas);

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;
    vcl::TNotifyEvent OnPaint;

    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;

private:
    std::string FNamePathStr;
    int FBorderWidth = 0;
};

} // namespace ox
