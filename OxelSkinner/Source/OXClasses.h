// Bases of the engine's windowed controls: the engine's own inner margin
// (TPadding), a custom control whose client rectangle is shrunk by its
// padding, and the base of the layers a layer list stacks.
#pragma once

#include <memory>
#include <string>

#include "vcl/Controls.h"

namespace ox {

// Sent by a skinned window frame, depth first, to every control inside it
// when its form is activated or deactivated (WParam and LParam 0).
enum : win::UINT { CM_OXWINDOWACTIVATE = 0xB501, CM_OXWINDOWDEACTIVATE = 0xB502 };

class TPadding : public vcl::TPersistent
{
public:
    explicit TPadding(vcl::TControl *AOwner);
    VCL_CLASS(TPadding)

    int Left() const { return FValues[0]; }
    int Top() const { return FValues[1]; }
    int Right() const { return FValues[2]; }
    int Bottom() const { return FValues[3]; }
    void SetLeft(int V) { SetValue(0, V); }
    void SetTop(int V) { SetValue(1, V); }
    void SetRight(int V) { SetValue(2, V); }
    void SetBottom(int V) { SetValue(3, V); }
    // Index 0..3: Left, Top, Right, Bottom; a new value fires Changed.
    void SetValue(int Index, int Value);
    vcl::TControl *Owner() const { return FOwner; }

    vcl::TNotifyEvent OnChange;

    virtual void Changed();
    virtual void InitDefaults();

protected:
    void AssignTo(vcl::TPersistent *Dest) override;
    vcl::TPersistent *GetOwner() const override { return FOwner; }

private:
    vcl::TControl *FOwner;
    int FValues[4] = {0, 0, 0, 0};
};

class TOXCustomControl : public vcl::TCustomControl
{
public:
    explicit TOXCustomControl(vcl::TComponent *AOwner);
    ~TOXCustomControl() override;
    VCL_CLASS(TOXCustomControl)

    TPadding *Padding() const { return FPadding.get(); }
    // Copies the values (and fires the padding's change).
    void SetPadding(TPadding *Value) { FPadding->Assign(Value); }
    void AdjustClientRect(vcl::TRect &Rect) override;

    using vcl::TCustomControl::Canvas;

private:
    std::unique_ptr<TPadding> FPadding;
};

class TOXCustomLayer : public TOXCustomControl
{
public:
    explicit TOXCustomLayer(vcl::TComponent *AOwner);
    VCL_CLASS(TOXCustomLayer)

    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    void AdjustClientRect(vcl::TRect &Rect) override;

    virtual int GetIndex() { return 0; }
    virtual void SetIndex(int) {}
    virtual void PrepareLabelCanvas();
    virtual void GetLabelRect(vcl::TRect &Rect);
    virtual void PaintLabel();

    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;

private:
    int FBorderWidth = 0;
};

} // namespace ox
