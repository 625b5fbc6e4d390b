/*
 * Shows a player the conditions of a table's owner and asks him to agree, with a password if the
 * table has one, before a countdown declines for him. ConfirmCardTableRule creates the form, fills
 * it from the owner's data and runs it modally. Showing the form starts the countdown, which ends
 * in the same result as the leave button. The labels and the password key filter come from the
 * table-rule dialog.
 */
#include "CardUserRuleHintFrm.h"

#include <memory>

#include "CardTableRuleFrm.h"
#include "ZuGlobalDef.h"
#include "vcl/SysUtils.h"

namespace {

// How much shorter the dialog is without the password row.
constexpr int PasswordRowHeight = 50;

} // namespace

TCardUserRuleHintForm::TCardUserRuleHintForm(vcl::TComponent *AOwner)
    : TBaseDialogForm(AOwner),
      GreetingLabel(PlaceRuleLabel(this, OXWindow, "GreetingLabel", "您好：", 26, 52, 300)),
      EnterBeanRangeLabel(PlaceRuleLabel(this, OXWindow, "EnterBeanRangeLabel", "", 40, 74, 300)),
      ExitBeanLabel(PlaceRuleLabel(this, OXWindow, "ExitBeanLabel", "", 40, 94, 300)),
      LabelPasword(PlaceRuleLabel(this, OXWindow, "LabelPasword", "输入就坐密码", 40, 124, 90)),
      PasswordEdit(new ox::TOXEdit(this)),
      HintTimeLabel(PlaceRuleLabel(this, OXWindow, "HintTimeLabel", "", 26, 168, 100)),
      OkButton(new ox::TOXButton(this)),
      CancelButton(new ox::TOXButton(this))
{
    SetCaption("提示");
    SetDesignSize(352, 210);
    PasswordEdit->SetName("PasswordEdit");
    PasswordEdit->SetParent(OXWindow);
    PasswordEdit->SetBounds(136, 120, 120, 21);
    PasswordEdit->SetMaxLength(6);
    PasswordEdit->OnKeyPress = [this](vcl::TObject *Sender, char &Key) { PasswordEditKeyPress(Sender, Key); };
    PasswordEdit->SetTabOrder(0);
    OkButton->SetName("OkButton");
    OkButton->SetParent(OXWindow);
    OkButton->SetNamePathStr("System.Button");
    OkButton->SetCaption("同意");
    // Here the two buttons differ in their modal result, so ConfirmCardTableRule needs no extra
    // flag.
    OkButton->SetModalResult(vcl::mrOk);
    OkButton->SetDefault(true);
    OkButton->SetBounds(166, 164, 75, 23);
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(OXWindow);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("离开");
    CancelButton->SetModalResult(vcl::mrCancel);
    CancelButton->SetCancel(true);
    CancelButton->SetBounds(252, 164, 75, 23);
}

void TCardUserRuleHintForm::Fill(const zu::TCardUserInfo &Owner)
{
    FOwner = Owner;
    const std::string Bean = zu::CngUserInfoName.BeanName;
    // The casts give the variadic call the exact type that %u expects.
    EnterBeanRangeLabel->SetCaption(vcl::Format("本桌就坐携带%s需大于%u少于%u；", Bean.c_str(), unsigned(Owner.EntryMin),
                                                unsigned(Owner.EntryMax)));
    ExitBeanLabel->SetCaption(
        vcl::Format("低于%u%s自动退出桌子；游戏倍数%u。", unsigned(Owner.LeaveBelow), Bean.c_str(), unsigned(Owner.Rate)));
    // Without a password the row is hidden and what lies below moves up to close the gap: the
    // buttons go from top 164 to 114. The shift is relative to the current position, so a second
    // Fill on the same form would move everything again.
    if (!Owner.HasPassword) {
        LabelPasword->SetVisible(false);
        PasswordEdit->SetVisible(false);
        // The list type is spelled out because label and button pointers have no common type to
        // deduce.
        for (vcl::TControl *C : std::initializer_list<vcl::TControl *>{HintTimeLabel, OkButton, CancelButton})
            C->SetTop(C->Top() - PasswordRowHeight);
        SetHeight(Height() - PasswordRowHeight);
    }
}

void TCardUserRuleHintForm::PasswordEditKeyPress(vcl::TObject *, char &Key)
{
    FilterPasswordKey(Key);
}

void TCardUserRuleHintForm::DoShow()
{
    TBaseDialogForm::DoShow();
    Count = LeaveAfterSeconds;
    // Called once directly so that the label shows the full count as soon as the form appears, not
    // after the first timer interval. Count has to be set before this.
    AutoCloseTick();
    AutoCloseTimer->SetEnabled(true);
}

// Shows the count, then lowers it, and closes on the call that finds it used up. Starting from 3,
// the calls show 3, 2 and 1, and the fourth closes the dialog.
void TCardUserRuleHintForm::AutoCloseTick()
{
    if (Count <= 0) {
        AutoCloseTimer->SetEnabled(false);
        // Running out of time counts as declining, exactly like the leave button.
        ModalResult = vcl::mrCancel;
        return;
    }
    HintTimeLabel->SetCaption(vcl::Format("%d秒后离开", Count));
    --Count;
}

// JoinPassword is written only on agreement and keeps its old value otherwise. The text is read
// while the form still exists, since the form is destroyed on return.
bool ConfirmCardTableRule(const zu::TCardUserInfo &Owner, std::string &JoinPassword)
{
    std::unique_ptr<TCardUserRuleHintForm> Form(vcl::CreateForm<TCardUserRuleHintForm>(vcl::Application));
    Form->Fill(Owner);
    if (Form->ShowModal() != vcl::mrOk)
        return false;
    JoinPassword = Form->PasswordEdit->GetText();
    return true;
}
