// The skinned check box: an 11 x 11 box with a drawn tick and its caption to
// the right, in colours that follow the skin, drawn entirely by the engine.
// It keeps its own checked, pressed and hot states and toggles on a left
// click released over it, the space key, its accelerator key or a command
// notification; with Transparent it shows its parent's background.
#pragma once

#include <memory>
#include <string>

#include "OXSkinOptions.h"
#include "vcl/Controls.h"

namespace ox {

class TOXCustomCheckBox;

namespace OXCheckBox {

// Colours 0 BorderColor (System.Control.ControlBorderColor, default 0),
// 1 MarkColor (CheckRadioMarkColor, 0), 2 MarkBackColor
// (CheckRadioMarkBackColor, clWhite), 3 DisableColor (ControlDisableColor,
// clBtnFace). A change repaints the owner.
class TSkinOptions : public TControlSkinOptions
{
public:
    explicit TSkinOptions(TOXCustomCheckBox *Owner);
    VCL_CLASS(TSkinOptions)

    TOXCustomCheckBox *Owner() const;
    vcl::TColor BorderColor() const { return GetColor(0); }
    void SetBorderColor(vcl::TColor Value) { SetColor(0, Value); }
    vcl::TColor MarkColor() const { return GetColor(1); }
    void SetMarkColor(vcl::TColor Value) { SetColor(1, Value); }
    vcl::TColor MarkBackColor() const { return GetColor(2); }
    void SetMarkBackColor(vcl::TColor Value) { SetColor(2, Value); }
    vcl::TColor DisableColor() const { return GetColor(3); }
    void SetDisableColor(vcl::TColor Value) { SetColor(3, Value); }
};

} // namespace OXCheckBox

class TOXCustomCheckBox : public vcl::TCustomControl
{
public:
    explicit TOXCustomCheckBox(vcl::TComponent *AOwner);
    ~TOXCustomCheckBox() override;

    OXCheckBox::TSkinOptions *SkinOptions() const { return FSkinOptions.get(); }
    bool Checked() const { return FChecked; }
    // A new value repaints and runs the click handling (OnClick or the
    // action), also when set from code.
    void SetChecked(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool Pressed() const { return FPressed; }
    bool Hot() const { return FHot; }

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void WndProc(vcl::TMessage &Message) override;

private:
    void PaintBox(vcl::TCanvas *Canvas, const vcl::TRect &Client);
    void PaintCaption(vcl::TCanvas *Canvas, const vcl::TRect &Client);

    std::unique_ptr<OXCheckBox::TSkinOptions> FSkinOptions;
    bool FChecked = false;
    bool FTransparent = false;
    bool FPressed = false;
    bool FHot = false;
};

class TOXCheckBox : public TOXCustomCheckBox
{
public:
    using TOXCustomCheckBox::TOXCustomCheckBox;
    VCL_CLASS(TOXCheckBox)
};

} // namespace ox
