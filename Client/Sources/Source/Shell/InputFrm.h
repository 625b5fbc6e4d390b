// The value-input dialog: a prompt, one line of text and OK / Cancel. The
// game areas ask for table and room passwords with it.
#pragma once

#include <string>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "OXEdit.h"
#include "vcl/StdCtrls.h"

class TInputForm : public TBaseDialogForm
{
public:
    explicit TInputForm(vcl::TComponent *AOwner);
    VCL_CLASS(TInputForm)

    // Unless AllowEmpty, OK is enabled only while the edit holds text.
    void ValueEditChange(vcl::TObject *Sender);

    vcl::TLabel *PromptLabel;
    ox::TOXEdit *ValueEdit;
    ox::TOXButton *OkButton;
    ox::TOXButton *CancelButton;
    bool AllowEmpty = false;
};

// Asks for one line of text. On OK, Value gets the text and the answer is
// true; otherwise Value stays as it was. Password: the edit shows "*" for
// each character. MaxLength 0: no limit.
bool InputQueryEx(const std::string &Caption, const std::string &Prompt, std::string &Value, bool Password,
                  bool AllowEmpty, int MaxLength);
