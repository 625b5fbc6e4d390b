#include "SmallHornFrm.h"

#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "MsgBox.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "vcl/SysUtils.h"
#include "vcl/WideText.h"

using namespace vcl;

namespace {

TSmallHornFrm *GSmallHornForm = nullptr;

} // namespace

TSmallHornFrm *SmallHornForm()
{
    if (!GSmallHornForm && !Quitting && Application)
        GSmallHornForm = CreateForm<TSmallHornFrm>(Application);
    return GSmallHornForm;
}

TSmallHornFrm::TSmallHornFrm(TComponent *AOwner)
    : TBaseDialogForm(AOwner),
      MsgMemo(new TMemo(this)),
      LeftCharCountLabel(new TLabel(this)),
      Label2(new TLabel(this)),
      SendButton(new ox::TOXButton(this)),
      CancelButton(new ox::TOXButton(this))
{
    SetName("SmallHornFrm");
    SetCaption("小喇叭");
    SetDesignSize(400, 321);
    Position = poScreenCenter;
    OXWindow->OnCustomDraw = [this](TObject *Sender, TCanvas *Canvas) { OXWindowCustomDraw(Sender, Canvas); };

    MsgMemo->SetName("MsgMemo");
    MsgMemo->SetParent(OXWindow);
    MsgMemo->SetBounds(23, 128, 354, 121);
    MsgMemo->SetColor(clWhite);
    MsgMemo->Font()->SetName("宋体");
    MsgMemo->Font()->SetHeight(-12);
    MsgMemo->SetMaxLength(MaxBytes);
    MsgMemo->OnChange = [this](TObject *Sender) { MsgMemoChange(Sender); };

    LeftCharCountLabel->SetName("LeftCharCountLabel");
    LeftCharCountLabel->SetParent(OXWindow);
    LeftCharCountLabel->SetLeft(86);
    LeftCharCountLabel->SetTop(110);
    LeftCharCountLabel->SetTransparent(true);
    LeftCharCountLabel->Font()->SetColor(clRed);
    LeftCharCountLabel->SetCaption(std::to_string(MaxChars));

    Label2->SetName("Label2");
    Label2->SetParent(OXWindow);
    Label2->SetBounds(23, 256, 354, 16);
    Label2->SetTransparent(true);
    Label2->SetCaption("注意：小喇叭信息将在本房间及房间中游戏界面聊天信息区显示");

    SendButton->SetName("SendButton");
    SendButton->SetParent(OXWindow);
    SendButton->SetNamePathStr("System.Button");
    SendButton->SetCaption("发送");
    SendButton->SetBounds(216, 282, 75, 23);
    SendButton->OnClick = [this](TObject *Sender) { SendButtonClick(Sender); };
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(OXWindow);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("取消");
    CancelButton->SetBounds(302, 282, 75, 23);
    CancelButton->OnClick = [this](TObject *Sender) { CancelButtonClick(Sender); };
}

TSmallHornFrm::~TSmallHornFrm()
{
    if (GSmallHornForm == this)
        GSmallHornForm = nullptr;
}

int TSmallHornFrm::ShowModal()
{
    if (Visible())
        return mrCancel;
    return TBaseDialogForm::ShowModal();
}

std::string TSmallHornFrm::BalanceText() const
{
    return "您当前拥有 " + std::to_string(Balance) + " " + zu::CngUserInfoName.BeanName;
}

std::string TSmallHornFrm::FeeText() const
{
    return "每条信息收费 " + std::to_string(HornFee) + " " + zu::CngUserInfoName.BeanName + "，发送成功后自动扣除。";
}

void TSmallHornFrm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    Canvas->Font()->SetName("宋体");
    Canvas->Font()->SetHeight(-12);
    Canvas->Font()->SetColor(clBlack);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->TextOut(23, 53, BalanceText());
    Canvas->TextOut(23, 70, FeeText());
    Canvas->TextOut(23, 104, "您还可输入    个字符");
}

void TSmallHornFrm::MsgMemoChange(TObject *)
{
    if (FChanging)
        return;
    WideString text = GbkToWide(MsgMemo->Text());
    int left = MaxChars - static_cast<int>(text.size());
    if (left < 0) {
        text.resize(MaxChars);
        FChanging = true;
        MsgMemo->SetText(WideToGbk(text));
        MsgMemo->SetSelStart(static_cast<int>(MsgMemo->Text().size()));
        FChanging = false;
        left = 0;
    }
    LeftCharCountLabel->SetCaption(std::to_string(left));
}

void TSmallHornFrm::SendButtonClick(TObject *)
{
    const std::string text = MsgMemo->Text();
    if (text.empty()) {
        ShowMessageDlg(this, "发送内容不能为空", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    std::string filtered = text;
    if (FilterWordModule) {
        WideString result;
        FilterWordModule->FilterText(GbkToWide(text), result);
        filtered = WideToGbk(result);
    }
    if (filtered.empty()) {
        ShowMessageDlg(this, "您输入的内容含有非法字符，不能发送", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    zu::THvNetBusiness *b = zu::NetManager ? zu::NetManager->Business.get() : nullptr;
    if (b && b->SelfInfo) {
        const uint32_t self = b->SelfInfo->GetUserID();
        if (Mode == 1)
            b->SendCardBroadcast(self, HornKind, filtered);
        else if (Mode == 2)
            b->SendRushBroadcast(self, HornKind, filtered);
    }
    ModalResult = mrOk;
}

void TSmallHornFrm::CancelButtonClick(TObject *)
{
    ModalResult = mrCancel;
}
