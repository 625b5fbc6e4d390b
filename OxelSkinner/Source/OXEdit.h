// The skinned edit: a single-line text box whose border and state colours
// follow the skin. The control hosts an inner class-library edit box without
// a border, draws a one-pixel frame in the skin's border colour in its own
// non-client area (further rings of its BorderWidth in its own colour),
// keeps the inner box vertically centred, sizes itself to its font and
// hands text, selection and the edit properties to the inner box. Input in
// the inner box fires this control's events.
#pragma once

#include <memory>
#include <string>

#include "OXSkinOptions.h"
#include "vcl/Edits.h"

namespace ox {

class TOXCustomEdit;

namespace OXEdit {

// Colours 0 BorderColor (System.Control.ControlBorderColor, default 0),
// 1 DisableColor (ControlDisableColor, clBtnFace), 2 ReadOnlyColor
// (ControlReadOnlyColor, clBtnFace). A change recolours the owner.
class TSkinOptions : public TSkinColorOptions
{
public:
    explicit TSkinOptions(TOXCustomEdit *Owner);
    VCL_CLASS(TSkinOptions)

    TOXCustomEdit *Owner() const { return FOwner; }
    vcl::TColor BorderColor() const { return GetColor(0); }
    void SetBorderColor(vcl::TColor Value) { SetColor(0, Value); }
    vcl::TColor DisableColor() const { return GetColor(1); }
    void SetDisableColor(vcl::TColor Value) { SetColor(1, Value); }
    vcl::TColor ReadOnlyColor() const { return GetColor(2); }
    void SetReadOnlyColor(vcl::TColor Value) { SetColor(2, Value); }

protected:
    void Changed() override;
    vcl::TPersistent *GetOwner() const override;

private:
    TOXCustomEdit *FOwner;
};

} // namespace OXEdit

class TOXCustomEdit : public vcl::TWinControl
{
public:
    explicit TOXCustomEdit(vcl::TComponent *AOwner);
    ~TOXCustomEdit() override;
    VCL_CLASS(TOXCustomEdit)

    OXEdit::TSkinOptions *SkinOptions() const { return FSkinOptions.get(); }
    vcl::TEdit *Edit() const { return FEdit; }

    // The width of the frame in the non-client area: one pixel in the skin's
    // border colour, the rest in the control's colour.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    virtual void PlaceInnerEdit();
    virtual bool CanAutoSize() { return true; }
    // The state colour: DisableColor when disabled, else ReadOnlyColor when
    // read-only, else Color; given to the inner box, then a repaint.
    void UpdateColors();
    vcl::TColor StateColor() const;
    // Height := the font's cell height + 8.
    void AdjustHeight();
    void Loaded() override;

protected:
    virtual std::unique_ptr<OXEdit::TSkinOptions> CreateSkinOptions();
    void CreateParams(vcl::TCreateParams &Params) override;
    void WndProc(vcl::TMessage &Message) override;
    void PaintBorder();
    int FontHeight() const;

private:
    std::unique_ptr<OXEdit::TSkinOptions> FSkinOptions;
    vcl::TEdit *FEdit = nullptr; // owned as a component
    int FBorderWidth = 1;
};

class TOXEdit : public TOXCustomEdit
{
public:
    explicit TOXEdit(vcl::TComponent *AOwner);
    VCL_CLASS(TOXEdit)

    std::string GetText() const;
    void SetText(const std::string &Value);
    bool AutoSelect() const;
    void SetAutoSelect(bool Value);
    vcl::TEditCharCase CharCase() const;
    void SetCharCase(vcl::TEditCharCase Value);
    bool HideSelection() const;
    void SetHideSelection(bool Value);
    int MaxLength() const;
    void SetMaxLength(int Value);
    char PasswordChar() const;
    void SetPasswordChar(char Value);
    bool ReadOnly() const;
    // Then UpdateColors.
    void SetReadOnly(bool Value);
    // Kept by the inner box: the handler gets the inner box as Sender.
    const vcl::TNotifyEvent &OnChange() const;
    void SetOnChange(vcl::TNotifyEvent Value);
    // Byte positions, as the inner box counts them.
    int GetSelStart() const;
    void SetSelStart(int Value);
    void SetSelText(const std::string &Value);
    void SelectAll();
};

} // namespace ox
