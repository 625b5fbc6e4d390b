// The skinned group box: a container that draws a one-pixel frame with its
// caption set into the top edge, in a border colour that follows the skin
// (System.Control.GroupBoxBorderColor) unless the form fixes its own. The
// frame is a full rectangle or only a top line; a transparent box shows its
// parent's background.
#pragma once

#include <memory>
#include <string>

#include "OXSkinOptions.h"
#include "vcl/Controls.h"

namespace ox {

class TOXCustomGroupBox;

namespace OXGroupBox {

// One colour: 0 BorderColor (System.Control.GroupBoxBorderColor, default 0).
// A change repaints the box.
class TSkinOptions : public TControlSkinOptions
{
public:
    explicit TSkinOptions(TOXCustomGroupBox *Control);
    VCL_CLASS(TSkinOptions)

    TOXCustomGroupBox *Control() const;
    vcl::TColor BorderColor() const { return GetColor(0); }
    void SetBorderColor(vcl::TColor Value) { SetColor(0, Value); }
};

} // namespace OXGroupBox

enum TOXGroupBoxFrameStyle { fsRectangle = 0, fsTopLine = 1 };

class TOXCustomGroupBox : public vcl::TCustomControl
{
public:
    explicit TOXCustomGroupBox(vcl::TComponent *AOwner);
    ~TOXCustomGroupBox() override;

    OXGroupBox::TSkinOptions *SkinOptions() const { return FSkinOptions.get(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TOXGroupBoxFrameStyle FrameStyle() const { return FFrameStyle; }
    void SetFrameStyle(TOXGroupBoxFrameStyle Value);

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void WndProc(vcl::TMessage &Message) override;

private:
    std::unique_ptr<OXGroupBox::TSkinOptions> FSkinOptions;
    bool FTransparent = false;
    TOXGroupBoxFrameStyle FFrameStyle = fsRectangle;
};

class TOXGroupBox : public TOXCustomGroupBox
{
public:
    using TOXCustomGroupBox::TOXCustomGroupBox;
    VCL_CLASS(TOXGroupBox)
};

} // namespace ox
