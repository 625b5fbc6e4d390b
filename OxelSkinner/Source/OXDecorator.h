// A list of key paths of extra skin images that the skinned window frame
// paints into one rectangle, later lines over earlier ones.
#pragma once

#include <memory>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"

namespace ox {

class TOXDecorator : public vcl::TPersistent
{
public:
    TOXDecorator();
    ~TOXDecorator() override;
    VCL_CLASS(TOXDecorator)

    // One dotted key per line.
    vcl::TStringList *NamePathStrs() const { return FNamePathStrs.get(); }
    void SetNamePathStrs(const vcl::TStrings &Value);

    // Draws the element of every line that has an image into Rect, in order.
    void Draw(vcl::TCanvas *Canvas, const vcl::TRect &Rect);

private:
    std::unique_ptr<vcl::TStringList> FNamePathStrs;
};

} // namespace ox
