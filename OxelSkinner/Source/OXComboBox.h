// The skinned combo box: the class library's combo box painted over with a
// two-ring frame and, for the styles with a drop-down list, a flat button
// with a small arrow, in colours that follow the skin; and an auto-complete
// that works in characters, so Chinese entries complete whole.
//
// The edit field reports and takes positions in GBK bytes; the auto-complete
// turns them into characters before it indexes the text and back before it
// sets a selection, so no text is ever cut inside a character.
#pragma once

#include <memory>
#include <string>

#include "OXSkinOptions.h"
#include "vcl/ListCtrls.h"
#include "vcl/WideText.h"

namespace ox {

class TOXCustomComboBox;

namespace OXComboBox {

// Colours 0 BorderColor (System.Control.ControlBorderColor, default 0),
// 1 ArrowColor (ComboBoxArrowColor, 0), 2 ButtonColor (ComboBoxButtonColor,
// clBtnFace), 3 DisableColor (ControlDisableColor, clBtnFace). A change
// repaints the owner.
class TSkinOptions : public TControlSkinOptions
{
public:
    explicit TSkinOptions(TOXCustomComboBox *Owner);
    VCL_CLASS(TSkinOptions)

    TOXCustomComboBox *Owner() const;
    vcl::TColor BorderColor() const { return GetColor(0); }
    void SetBorderColor(vcl::TColor Value) { SetColor(0, Value); }
    vcl::TColor ArrowColor() const { return GetColor(1); }
    void SetArrowColor(vcl::TColor Value) { SetColor(1, Value); }
    vcl::TColor ButtonColor() const { return GetColor(2); }
    void SetButtonColor(vcl::TColor Value) { SetColor(2, Value); }
    vcl::TColor DisableColor() const { return GetColor(3); }
    void SetDisableColor(vcl::TColor Value) { SetColor(3, Value); }
};

} // namespace OXComboBox

// Characters of a GBK text before byte Position (a position inside a
// character counts that character as before it).
int GbkCharsBefore(std::string_view Text, size_t Position);
// Bytes of the first Chars characters of a wide text in GBK.
size_t GbkBytesOf(std::u16string_view Text, size_t Chars);

class TOXCustomComboBox : public vcl::TCustomComboBox
{
public:
    explicit TOXCustomComboBox(vcl::TComponent *AOwner);
    ~TOXCustomComboBox() override;

    OXComboBox::TSkinOptions *SkinOptions() const { return FSkinOptions.get(); }
    // The drop-down button's width: the system's, at least 16.
    int ButtonWidth();
    // The text typed so far, as the auto-complete keeps it.
    const vcl::WideString &Filter() const { return FFilter; }

protected:
    void KeyPress(char &Key) override;
    void CloseUp() override;
    void WndProc(vcl::TMessage &Message) override;
    // Selects the first item that begins with Text and completes the field
    // with the rest of it, selected; false when there is no edit field or no
    // such item (an empty Text clears the selection and reports a change).
    bool SelectItem(const vcl::WideString &Text);
    void PaintSkin();

private:
    // The edit field's selection in characters of the field's text.
    bool EditSelection(const std::string &Text, int &Start, int &End);
    void SetEditSelection(const vcl::WideString &Text, size_t Start, size_t End);
    void SetFieldText(const vcl::WideString &Text);

    std::unique_ptr<OXComboBox::TSkinOptions> FSkinOptions;
    vcl::WideString FFilter;
    bool FLeadPending = false;
};

class TOXComboBox : public TOXCustomComboBox
{
public:
    using TOXCustomComboBox::TOXCustomComboBox;
    VCL_CLASS(TOXComboBox)
};

} // namespace ox
