// The class library's timer component and the hidden utility windows that
// components use to receive messages; the bevel, the panel, the image and
// the shape.
#pragma once

#include <memory>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// A hidden window whose messages go to Method (until DeallocateHWnd).
win::HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(win::HWND Wnd);

// Fires OnTimer every Interval milliseconds on the thread that created it,
// from the message loop (so never inside its own OnTimer), while Enabled,
// Interval > 0 and OnTimer is set. Intervals under 10 ms count as 10.
class TTimer : public TComponent
{
public:
    explicit TTimer(TComponent *AOwner);
    ~TTimer() override;
    VCL_CLASS(TTimer)
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    win::UINT Interval() const { return FInterval; }
    void SetInterval(win::UINT Value);
    void SetOnTimer(TNotifyEvent Value);
    const TNotifyEvent &OnTimer() const { return FOnTimer; }

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage &Message);
    win::HWND FWindow = nullptr;
    bool FEnabled = true;
    win::UINT FInterval = 1000;
    TNotifyEvent FOnTimer;
};

} // namespace vcl

namespace vcl {

// ---------------------------------------------------------------- bevels, panels, images, shapes

// Draws Width nested one-pixel frames, top and left in TopColor, bottom and
// right in BottomColor, and leaves Rect inside them.
void Frame3D(TCanvas *Canvas, TRect &Rect, TColor TopColor, TColor BottomColor, int Width);

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl
{
public:
    explicit TBevel(TComponent *AOwner);
    VCL_CLASS(TBevel)
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;
using TBorderStyle = TFormBorderStyle; // bsNone or bsSingle

// A container with an outer and an inner bevel, a border of its colour
// between them, and a caption in the middle.
class TCustomPanel : public TCustomControl
{
public:
    explicit TCustomPanel(TComponent *AOwner);
    VCL_CLASS(TCustomPanel)
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel Value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);
    TBevelWidth BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(TBevelWidth Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    void AdjustClientRect(TRect &Rect) override;
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void Paint() override;

private:
    void Changed();
    TAlignment FAlignment = taCenter;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    TBevelWidth FBevelWidth = 1;
    int FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel
{
public:
    explicit TPanel(TComponent *AOwner) : TCustomPanel(AOwner) {}
    VCL_CLASS(TPanel)
};

// Shows its picture: at its natural size from the top-left, centred,
// stretched to the control, or scaled keeping its proportions (Proportional
// only shrinks, unless Stretch is set too). Canvas draws into the picture's
// bitmap (made the control's size when the picture is empty).
class TImage : public TGraphicControl
{
public:
    explicit TImage(TComponent *AOwner);
    ~TImage() override;
    VCL_CLASS(TImage)
    TPicture *Picture() const { return FPicture.get(); }
    void SetPicture(TPicture *Value) { FPicture->Assign(Value); }
    // Raises EInvalidOperation when the picture holds a graphic that is not a bitmap.
    TCanvas *Canvas();
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Where the picture goes in the control.
    TRect DestRect();

protected:
    void Paint() override;
    void PictureChanged();

private:
    std::unique_ptr<TPicture> FPicture;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
    bool FDrawing = false;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl
{
public:
    explicit TShape(TComponent *AOwner);
    VCL_CLASS(TShape)
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);
    TPen *Pen() const { return FPen.get(); }
    TBrush *Brush() const { return FBrush.get(); }
    void SetPen(TPen *Value) { FPen->Assign(Value); }
    void SetBrush(TBrush *Value) { FBrush->Assign(Value); }

protected:
    void Paint() override;

private:
    TShapeType FShape = stRectangle;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
};

} // namespace vcl
