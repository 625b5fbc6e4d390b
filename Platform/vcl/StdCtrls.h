// The class library's standard controls over the platform's button class
// (TButton, TCheckBox, TRadioButton) and the ones it draws itself (TGroupBox,
// TLabel). The button controls are windows of class "Button" subclassed by
// the control: clicks come back from the window as BN_CLICKED, reflected by
// the parent to the control.
#pragma once

#include <string>

#include "vcl/Controls.h"
#include "win/WinButton.h"
#include "win/WinStatic.h"

namespace vcl {

using TLeftRight = TAlignment; // taLeftJustify or taRightJustify
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Draws Text in R of Canvas with the platform's DrawText (Canvas's font and
// colours), embossed in the button shadow and highlight colours when not
// Enabled (the label's disabled look).
void DrawControlText(TCanvas *Canvas, const std::string &Text, TRect &R, win::UINT Flags, bool Enabled);

// ---------------------------------------------------------------- button controls

class TButtonControl : public TWinControl
{
public:
    explicit TButtonControl(TComponent *AOwner);
    VCL_CLASS(TButtonControl)
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    virtual bool GetChecked() const { return false; }
    virtual void SetChecked(bool) {}
    // Sends the control's font to its window.
    void SendFont();
    bool ClicksDisabled = false;
    bool FWordWrap = false;
};

// A push button. Return presses the button that is "active": the focused
// button, or the Default one while the focus is on something that is not a
// button; Escape presses the Cancel button. A click sets the parent form's
// ModalResult to the button's.
class TButton : public TButtonControl
{
public:
    explicit TButton(TComponent *AOwner);
    VCL_CLASS(TButton)
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel = false;
    int ModalResult = 0;
    void Click() override;
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void SetButtonStyle(bool ADefault);
    bool FDefault = false;
    bool FActive = false;
};

class TCustomCheckBox : public TButtonControl
{
public:
    explicit TCustomCheckBox(TComponent *AOwner);
    VCL_CLASS(TCustomCheckBox)
    bool Checked() const { return GetChecked(); }
    void SetChecked(bool Value) override;
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState Value);
    bool AllowGrayed = false;
    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight Value);
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    bool GetChecked() const override { return FState == cbChecked; }
    // Unchecked goes to grayed (when allowed) or checked, checked to
    // unchecked, grayed to checked.
    virtual void Toggle();
    TCheckBoxState FState = cbUnchecked;
    TLeftRight FAlignment = taRightJustify;
};

class TCheckBox : public TCustomCheckBox
{
public:
    explicit TCheckBox(TComponent *AOwner) : TCustomCheckBox(AOwner) {}
    VCL_CLASS(TCheckBox)
};

// Checking a radio button unchecks every other radio button of its parent.
class TRadioButton : public TButtonControl
{
public:
    explicit TRadioButton(TComponent *AOwner);
    VCL_CLASS(TRadioButton)
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) override;
    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight Value);
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    bool GetChecked() const override { return FChecked; }
    bool FChecked = false;
    TLeftRight FAlignment = taRightJustify;
};

// ---------------------------------------------------------------- group box

class TCustomGroupBox : public TCustomControl
{
public:
    explicit TCustomGroupBox(TComponent *AOwner);
    VCL_CLASS(TCustomGroupBox)
    void AdjustClientRect(TRect &Rect) override;
    void WndProc(TMessage &Message) override;

protected:
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox
{
public:
    explicit TGroupBox(TComponent *AOwner) : TCustomGroupBox(AOwner) {}
    VCL_CLASS(TGroupBox)
};

// ---------------------------------------------------------------- label

// Text drawn on the parent. With AutoSize the label takes the size of its
// text (keeping its right edge for taRightJustify); "&x" underlines x and,
// with a FocusControl, its accelerator focuses that control.
class TCustomLabel : public TGraphicControl
{
public:
    explicit TCustomLabel(TComponent *AOwner);
    ~TCustomLabel() override;
    VCL_CLASS(TCustomLabel)

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    TWinControl *FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl *Value);
    bool Transparent() const { return !(ControlStyle & csOpaque); }
    void SetTransparent(bool Value);
    void WndProc(TMessage &Message) override;
    void Loaded() override;

protected:
    void Paint() override;
    virtual void DoDrawText(TRect &Rect, win::UINT Flags);
    virtual void AdjustBounds();
    void Notification(TComponent *AComponent, TOperation Operation) override;

    bool FAutoSize = true;
    bool FWordWrap = false;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FShowAccelChar = true;
    TWinControl *FFocusControl = nullptr;
};

class TLabel : public TCustomLabel
{
public:
    explicit TLabel(TComponent *AOwner) : TCustomLabel(AOwner) {}
    VCL_CLASS(TLabel)
};

// ---------------------------------------------------------------- static text

// Text in a window of the platform's "Static" class.
class TStaticText : public TWinControl
{
public:
    explicit TStaticText(TComponent *AOwner);
    VCL_CLASS(TStaticText)
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    TAlignment FAlignment = taLeftJustify;
    bool FShowAccelChar = true;
};

} // namespace vcl
