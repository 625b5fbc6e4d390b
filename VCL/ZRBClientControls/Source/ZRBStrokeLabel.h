// A label whose caption has a one-pixel outline: the room pages' section
// captions. Disabled, it looks like any disabled label (no outline).
#pragma once

#include <string>

#include "vcl/StdCtrls.h"

class TCustomStrokeLabel : public vcl::TCustomLabel
{
public:
    explicit TCustomStrokeLabel(vcl::TComponent *AOwner);
    VCL_CLASS(TCustomStrokeLabel)

    // The straight and the diagonal neighbours of the text.
    vcl::TColor StrokeColor = 0x393821;
    vcl::TColor StrokeShadowColor = 0x847539;

protected:
    void DoDrawText(vcl::TRect &Rect, win::UINT Flags) override;
};

class TZRBStrokeLabel : public TCustomStrokeLabel
{
public:
    using TCustomStrokeLabel::TCustomStrokeLabel;
    VCL_CLASS(TZRBStrokeLabel)
};
