// The table-rule hint: shows a seated owner's rule to a player who wants to
// sit at that table and takes the table password when the owner set one.
// "同意" closes with result 1, "离开" with result 2; after ten seconds the
// dialog leaves by itself.
#pragma once

#include <string>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "OXEdit.h"
#include "ZuGlobalST.h"
#include "vcl/StdCtrls.h"

class TCardUserRuleHintForm : public TBaseDialogForm
{
public:
    explicit TCardUserRuleHintForm(vcl::TComponent *AOwner);
    VCL_CLASS(TCardUserRuleHintForm)

    // The owner's rule part of his user record.
    void Fill(const zu::TCardUserInfo &Owner);
    void PasswordEditKeyPress(vcl::TObject *Sender, char &Key);

    vcl::TLabel *GreetingLabel;
    vcl::TLabel *EnterBeanRangeLabel;
    vcl::TLabel *ExitBeanLabel;
    vcl::TLabel *LabelPasword;
    ox::TOXEdit *PasswordEdit;
    vcl::TLabel *HintTimeLabel;
    ox::TOXButton *OkButton;
    ox::TOXButton *CancelButton;

    // Seconds left before the dialog leaves by itself.
    int Count = 0;
    static constexpr int LeaveAfterSeconds = 10;

protected:
    void DoShow() override;
    void AutoCloseTick() override;

private:
    zu::TCardUserInfo FOwner;
};

// Shows the hint for the owner's rule; true when the player agreed, and then
// JoinPassword holds what he typed.
bool ConfirmCardTableRule(const zu::TCardUserInfo &Owner, std::string &JoinPassword);
