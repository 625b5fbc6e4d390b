// A container filled with one colour whose corners are rounded, with a
// smoothed edge, to a radius of 0 to 20 pixels.
#pragma once

#include <string>

#include "vcl/Controls.h"

namespace ox {

class TOXCustomRoundPanel : public vcl::TCustomControl
{
public:
    explicit TOXCustomRoundPanel(vcl::TComponent *AOwner);
    VCL_CLASS(TOXCustomRoundPanel)

    int Curvature() const { return FCurvature; }
    // Clamped to 0..20.
    void SetCurvature(int Value);

    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;

private:
    int FCurvature = 7;
};

class TOXRoundPanel : public TOXCustomRoundPanel
{
public:
    explicit TOXRoundPanel(vcl::TComponent *AOwner) : TOXCustomRoundPanel(AOwner) {}
    VCL_CLASS(TOXRoundPanel)
};

} // namespace ox
