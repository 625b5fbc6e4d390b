#include "SmallHornFrm.h"

#include <algorithm>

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

// The line of the remaining count: its words, the gap the red count fills
// and where it stands in the design.
const char *const CountPrefix = "您还可输入";
const char *const CountGap = "    ";
const char *const CountSuffix = "个字符";
constexpr int CountLineLeft = 23;
constexpr int CountLineTop = 104;

void SetLineFont(TFont *Font, TColor Color)
{
    Font->SetName("宋体");
    Font->SetHeight(-12);
    Font->SetColor(Color);
}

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
    LeftCharCountLabel->SetTransparent(true);
    // In the line's own font, so that it stands on the line whatever the
    // form's font is.
    LeftCharCountLabel->SetParentFont(false);
    SetLineFont(LeftCharCountLabel->Font(), clRed);
    LeftCharCountLabel->SetCaption(std::to_string(MaxChars));
    PlaceCountLabel(true);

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
    // The memo is the dialog's one input: every showing starts in it, not
    // on the button that ended the last one.
    SetActiveControl(MsgMemo);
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

TPoint TSmallHornFrm::DesignShift() const
{
    // As the frame moved the designed controls: its client area's corner
    // against the design's (10, 40).
    TRect r;
    OXWindow->GetFrameClientRect(r);
    return TPoint{r.Left - 10, r.Top - 40};
}

void TSmallHornFrm::CountLineLayout(int &LabelLeft, int &SuffixLeft) const
{
    TBitmap measure;
    measure.SetSize(1, 1);
    TCanvas *c = measure.Canvas();
    SetLineFont(c->Font(), clBlack);
    const int gapLeft = CountLineLeft + c->TextWidth(CountPrefix);
    const int gap = c->TextWidth(CountGap);
    const int count = LeftCharCountLabel->Width();
    // The count centred in the gap; a count wider than the gap pushes the
    // rest of the line to the right rather than covering it.
    LabelLeft = gapLeft + std::max(0, (gap - count) / 2);
    SuffixLeft = std::max(gapLeft + gap, LabelLeft + count);
}

void TSmallHornFrm::PlaceCountLabel(bool Designing)
{
    int labelLeft = 0, suffixLeft = 0;
    CountLineLayout(labelLeft, suffixLeft);
    // While the form is being built the designed place is set and the frame
    // moves it with the other controls; afterwards the move is added here.
    const TPoint shift = Designing ? TPoint{0, 0} : DesignShift();
    LeftCharCountLabel->SetLeft(labelLeft + shift.X);
    LeftCharCountLabel->SetTop(CountLineTop + shift.Y);
    OXWindow->Invalidate();
}

void TSmallHornFrm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    const TPoint s = DesignShift();
    SetLineFont(Canvas->Font(), clBlack);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->TextOut(23 + s.X, 53 + s.Y, BalanceText());
    Canvas->TextOut(23 + s.X, 70 + s.Y, FeeText());
    // "您还可输入    个字符", the red count label in its gap.
    int labelLeft = 0, suffixLeft = 0;
    CountLineLayout(labelLeft, suffixLeft);
    const int top = CountLineTop + s.Y;
    const int height = Canvas->TextHeight(CountPrefix);
    const int left = CountLineLeft + s.X;
    Canvas->TextOut(left, top, CountPrefix);
    FCountPrefixRect = TRect(left, top, left + Canvas->TextWidth(CountPrefix), top + height);
    Canvas->TextOut(suffixLeft + s.X, top, CountSuffix);
    FCountSuffixRect = TRect(suffixLeft + s.X, top, suffixLeft + s.X + Canvas->TextWidth(CountSuffix), top + height);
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
    PlaceCountLabel(false);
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
