// The engine's push button: one frame of a six-frame picture strip from the
// skin, sliced to the button's size, with the caption on top. It acts as a
// command, check or radio button, answers its form's Return and Escape keys
// as the default or cancel button, and follows a linked action.
//
// The latching behaviour (hot, down and disabled states, the radio group of
// the owner's buttons with the same group index, mouse enter and leave) is
// shared with the tool button through TOXCustomLatchButton.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OXClasses.h"
#include "vcl/ActnList.h"
#include "vcl/Controls.h"

namespace ox {

enum TOXButtonStyle { bsCommand, bsCheck, bsRadio };

// Drawing states.
enum : uint8_t { bstUnset = 0, bstNormal = 1, bstHot = 2, bstDown = 3, bstDisabled = 4 };

// Draws Caption centred in (0, 0, Width, Height), one pixel right and down
// when Shifted; engraved in the system's highlight and shadow colours when
// Engraved, else once in the canvas font's colour. The brush is left clear.
void DrawButtonCaption(vcl::TCanvas *Canvas, const std::string &Caption, int Width, int Height, bool Shifted,
                       bool Engraved, win::UINT BiDiFlags = 0);

class TOXCustomLatchButton : public vcl::TCustomControl
{
public:
    explicit TOXCustomLatchButton(vcl::TComponent *AOwner);
    VCL_CLASS(TOXCustomLatchButton)

    bool Down() const { return FDown; }
    // Stores the value (and repaints) even when it does not change; a radio
    // button raises the others of its group, and a group keeps one down.
    void SetDown(bool Value);
    TOXButtonStyle Style() const { return FStyle; }
    void SetStyle(TOXButtonStyle Value) { FStyle = Value; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value) { FGroupIndex = Value; }
    uint8_t State() const { return FState; }
    bool Pressing() const { return FPressing; }
    bool MouseInControl() const { return FMouseInControl; }

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseLeave;

    void WndProc(vcl::TMessage &Message) override;

protected:
    // Whether another component of the owner belongs to this button's kind
    // of radio group (same class family and group index).
    virtual bool IsGroupPeer(vcl::TComponent *Other) const = 0;
    // The left button takes the focus when it goes down.
    virtual bool FocusOnPress() const { return false; }
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void ActionChange(vcl::TObject *Sender, bool CheckDefaults) override;
    std::unique_ptr<vcl::TControlActionLink> CreateActionLink() override;
    bool LatchedDown() const { return FStyle != bsCommand && FDown; }
    void MouseEnter();
    void MouseLeave();
    void EnabledChanged();
    // Clicks for the caption's accelerator when enabled, visible and shown.
    bool AccelClick(vcl::TMessage &Message);

    bool FDown = false;
    bool FPressing = false;
    bool FMouseInControl = false;
    TOXButtonStyle FStyle = bsCommand;
    uint8_t FState = bstUnset;
    int FGroupIndex = 0;
};

// Ties an action's Checked to the button's Down, Enabled to Enabled and
// GroupIndex to GroupIndex; each passes on only while the two are equal.
class TOXCustomButtonActionLink : public vcl::TControlActionLink
{
public:
    explicit TOXCustomButtonActionLink(TOXCustomLatchButton *Client) : vcl::TControlActionLink(Client) {}
    TOXCustomLatchButton *Button() const { return static_cast<TOXCustomLatchButton *>(Control()); }
    // The action's state as last passed on; a first link passes everything.
    bool IsCheckedLinked() const;
    bool IsGroupIndexLinked() const;
    void Remember(vcl::TBasicAction *Action);

private:
    bool FKnown = false;
    bool FChecked = false;
    int FGroupIndex = 0;
};

class TOXCustomButton : public TOXCustomLatchButton
{
public:
    explicit TOXCustomButton(vcl::TComponent *AOwner);
    VCL_CLASS(TOXCustomButton)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    // Answers the Return key now.
    bool Active() const { return FActive; }

    void Click() override;
    void WndProc(vcl::TMessage &Message) override;

    vcl::TNotifyEvent OnPaint;

protected:
    bool IsGroupPeer(vcl::TComponent *Other) const override;
    bool FocusOnPress() const override { return true; }
    void CreateWnd() override;
    void Paint() override;
    void KeyUp(win::WORD &Key, vcl::TShiftState Shift) override;

private:
    std::string FNamePathStr;
    bool FDefault = false;
    bool FCancel = false;
    bool FActive = false;
    int FModalResult = 0;
};

class TOXButton : public TOXCustomButton
{
public:
    explicit TOXButton(vcl::TComponent *AOwner) : TOXCustomButton(AOwner) {}
    VCL_CLASS(TOXButton)
};

} // namespace ox
