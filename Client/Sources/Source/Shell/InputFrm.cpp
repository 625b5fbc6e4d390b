/*
 * Asks for one line of text in a modal dialog. The constructor builds the controls as components
 * of the form, so they are freed with it, and ties the edit's change event to ValueEditChange,
 * which switches the OK button. InputQueryEx fills a fresh form, runs it and copies the text back
 * only after OK.
 */
#include "InputFrm.h"

#include <memory>

TInputForm::TInputForm(vcl::TComponent *AOwner)
    : TBaseDialogForm(AOwner),
      PromptLabel(new vcl::TLabel(this)),
      ValueEdit(new ox::TOXEdit(this)),
      OkButton(new ox::TOXButton(this)),
      CancelButton(new ox::TOXButton(this))
{
    SetCaption("输入");
    SetDesignSize(332, 175);
    // designed places, the frame's client area starting at (10, 40)
    PromptLabel->SetName("PromptLabel");
    PromptLabel->SetParent(OXWindow);
    PromptLabel->SetAutoSize(false);
    PromptLabel->SetTransparent(true);
    PromptLabel->SetBounds(26, 56, 281, 13);
    PromptLabel->ShowHint = true;
    ValueEdit->SetName("ValueEdit");
    ValueEdit->SetParent(OXWindow);
    ValueEdit->SetBounds(26, 78, 281, 21);
    ValueEdit->SetOnChange([this](vcl::TObject *Sender) { ValueEditChange(Sender); });
    OkButton->SetName("OkButton");
    OkButton->SetParent(OXWindow);
    OkButton->SetNamePathStr("System.Button");
    OkButton->SetCaption("确定");
    OkButton->SetModalResult(vcl::mrOk);
    OkButton->SetDefault(true);
    OkButton->SetBounds(146, 124, 75, 23);
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(OXWindow);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("取消");
    CancelButton->SetModalResult(vcl::mrCancel);
    CancelButton->SetCancel(true);
    CancelButton->SetBounds(232, 124, 75, 23);
    ValueEdit->SetTabOrder(0);
}

void TInputForm::ValueEditChange(vcl::TObject *)
{
    // With AllowEmpty set the button is left as it is, not switched back on, so the flag has to be
    // set before the first call.
    if (!AllowEmpty)
        OkButton->SetEnabled(!ValueEdit->GetText().empty());
}

bool InputQueryEx(const std::string &Caption, const std::string &Prompt, std::string &Value, bool Password,
                  bool AllowEmpty, int MaxLength)
{
    std::unique_ptr<TInputForm> form(vcl::CreateForm<TInputForm>(vcl::Application));
    form->SetCaption(Caption);
    form->PromptLabel->SetCaption(Prompt);
    // The label has a fixed size, 281 by 13, so the hint carries a prompt too long for it.
    form->PromptLabel->Hint = Prompt;
    form->AllowEmpty = AllowEmpty;
    form->ValueEdit->SetMaxLength(MaxLength);
    if (Password)
        form->ValueEdit->SetPasswordChar('*');
    form->ValueEdit->SetText(Value);
    // Settles the OK button for the starting text: an empty Value without AllowEmpty opens with OK
    // disabled.
    form->ValueEditChange(form->ValueEdit);
    if (form->ShowModal() != vcl::mrOk)
        return false;
    Value = form->ValueEdit->GetText();
    return true;
}
