/*
 * Builds a fixed-layout panel of labels, a progress bar and buttons, and fills it from the
 * session's self-info record and the configured value names. One instance lives in the global
 * SelfInfoPopupForm, which CreateSelfInfoPopup sets and the destructor clears.
 * ConnectSelfInfoPopup hands three hooks to the hall shell host, and the layout and show hooks do
 * nothing until the form exists. Captions and values are filled separately, and opening the panel
 * reads both again.
 */
#include "SelfInfoPopupFrm.h"

#include <climits>
#include <cstdio>

#include "ClientUtils.h"
#include "HallShellHost.h"
#include "MsgBox.h"
#include "ZnNetManager.h"
#include "ZuGlobalDef.h"
#include "win/WinShell.h"

using namespace vcl;

TSelfInfoPopupForm *SelfInfoPopupForm = nullptr;
std::function<bool(int HintKind, int64_t BeanCount)> ShowExchangeDialog;
const char *const NoExchangeDialogText = "暂时无法打开兑换窗口，请稍后再试。";

namespace {

constexpr int GPanelWidth = 298;
constexpr int GPanelHeight = 162;

// Null while the net manager or its business object is missing, and also when the business holds
// no record, so callers test the result. The pointer is borrowed; the business keeps ownership.
zu::THvSelfInfo *SelfInfo()
{
    if (zu::NetManager && zu::NetManager->Business)
        return zu::NetManager->Business->SelfInfo.get();
    return nullptr;
}

// Drops the space byte only, so "A B" becomes "AB" while tabs and full-width spaces stay.
std::string RemoveBlanks(const std::string &Text)
{
    std::string out;
    for (char c : Text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

TSelfInfoPopupForm::TSelfInfoPopupForm(TComponent *AOwner) : TBaseFrame(AOwner)
{
    SetBounds(0, 0, GPanelWidth, GPanelHeight);
    SetColor(TColor(0xFFFFFF));
    auto label = [this](const char *Name, const char *Caption, int L, int T, int W) {
        auto *l = new TLabel(this);
        l->SetName(Name);
        l->SetParent(this);
        l->SetTransparent(true);
        l->SetBounds(L, T, W, 14);
        l->SetCaption(Caption);
        return l;
    };
    Label5 = label("Label5", "昵称:", 8, 8, 50);
    NickNameLabel = label("NickNameLabel", "", 60, 8, 90);
    Label7 = label("Label7", "等级:", 152, 8, 40);
    LevelNameLabel = label("LevelNameLabel", "", 194, 8, 100);
    Label9 = label("Label9", "经验值:", 8, 27, 50);
    ExpProgressBar = new ox::TOXProgressBar(this);
    ExpProgressBar->SetName("ExpProgressBar");
    ExpProgressBar->SetParent(this);
    ExpProgressBar->SetBounds(60, 25, 230, 16);
    ExpProgressBar->SetNamePathStr("Custom.Common.ProgressBarSelfInfo");
    ExpProgressBar->SetAlignment(taCenter);
    BeanLbl = label("BeanLbl", "游戏豆:", 8, 46, 50);
    BeanLabel = label("BeanLabel", "", 60, 46, 90);
    GoldLbl = label("GoldLbl", "Zarbo币:", 152, 46, 56);
    GoldLabel = label("GoldLabel", "", 210, 46, 84);
    LabelJiangquan = label("LabelJiangquan", "奖券:", 8, 64, 50);
    JiangquanCountLabel = label("JiangquanCountLabel", "", 60, 64, 90);

    OnLinkBtnClick = new TAction(this);
    OnLinkBtnClick->SetName("OnLinkBtnClick");
    OnLinkBtnClick->OnExecute = [this](TObject *Sender) { OnLinkBtnClickExecute(Sender); };

    // Button points at the form member that receives the new control, so one loop can fill all
    // eleven. For the link buttons Name is also the key their click handler looks the address up
    // by, so renaming one changes the page it opens.
    struct TLink
    {
        ox::TOXButton **Button;
        const char *Name, *Caption;
    };
    const TLink links[] = {
        {&ChangePhotoBtn, "ChangePhotoBtn", "更换形象"},   {&ChangeFaceBtn, "ChangeFaceBtn", "更换头像"},
        {&ChangePwdBtn, "ChangePwdBtn", "修改密码"},       {&CofferBtn, "CofferBtn", "保险箱"},
        {&MyFriendBtn, "MyFriendBtn", "我的好友"},         {&MyProductBtn, "MyProductBtn", "我的物品"},
        {&MyUnionBtn, "MyUnionBtn", "我的公会"},           {&ExchangeBeanBtn, "ExchangeBeanBtn", "兑换金币"},
        {&PromoteInfoBtn, "PromoteInfoBtn", "推广信息"},   {&ChargeBtn, "ChargeBtn", "充值"},
        {&ExchangePrizeBtn, "ExchangePrizeBtn", "现金券兑换奖品"},
    };
    // three columns of link buttons under the values
    int index = 0;
    for (const TLink &link : links) {
        auto *b = new ox::TOXButton(this);
        b->SetName(link.Name);
        b->SetParent(this);
        b->SetNamePathStr("Custom.MainForm.SelfInfoPanel.LinkButton");
        b->SetCaption(link.Caption);
        b->TabStop = false;
        // Columns are 97 apart and rows 20. The last button, index 10, gets left 4 + 1 * 97 = 101
        // and top 82 + 3 * 20 = 142, so it ends at 161, just inside the panel height of 162.
        b->SetBounds(4 + (index % 3) * 97, 82 + (index / 3) * 20, 94, 19);
        *link.Button = b;
        ++index;
    }
    // Has to follow the loop above, because LinkButtons() copies the member pointers and they are
    // set only there.
    for (ox::TOXButton *b : LinkButtons())
        b->OnClick = [this](TObject *Sender) { OnLinkBtnClickExecute(Sender); };
    ExchangeBeanBtn->OnClick = [this](TObject *Sender) { ExchangeBeanBtnClick(Sender); };
}

TSelfInfoPopupForm::~TSelfInfoPopupForm()
{
    // Another instance being destroyed leaves the global alone. The hooks test it for null before
    // they touch the panel.
    if (SelfInfoPopupForm == this)
        SelfInfoPopupForm = nullptr;
}

std::vector<ox::TOXButton *> TSelfInfoPopupForm::LinkButtons() const
{
    return {ChangePhotoBtn, ChangeFaceBtn, ChangePwdBtn,   CofferBtn, MyFriendBtn,     MyProductBtn,
            MyUnionBtn,     PromoteInfoBtn, ChargeBtn,     ExchangePrizeBtn};
}

// If the user's record is not there yet, the value labels stay empty until a later fill.
void TSelfInfoPopupForm::InitFrame()
{
    SetVisible(false);
    FillCaptions();
    FillValues();
}

void TSelfInfoPopupForm::DoneFrame() {}

void TSelfInfoPopupForm::PaintFrame()
{
    // a hairline round the panel, over the window's background
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Pen()->SetColor(TColor(0xC5BBB4));
    Canvas()->Rectangle(0, 0, Width(), Height());
}

void TSelfInfoPopupForm::FillCaptions()
{
    const zu::TCngUserInfoName &names = zu::CngUserInfoName;
    GoldLbl->SetCaption(names.CoinName + ":");
    BeanLbl->SetCaption(names.BeanName + ":");
    // without a voucher name from the server the captions stay as made
    const std::string voucher = SelfInfo() ? SelfInfo()->VoucherName : std::string();
    if (!voucher.empty()) {
        LabelJiangquan->SetCaption(voucher + ":");
        // The label above keeps the blanks of the voucher name; only the button's caption loses
        // them.
        ExchangePrizeBtn->SetCaption(RemoveBlanks(voucher) + "兑换奖品");
    }
    ExchangeBeanBtn->SetCaption("兑换" + names.BeanName);
}

// Without a record it returns at once, so earlier figures stay on show and are not cleared.
void TSelfInfoPopupForm::FillValues()
{
    zu::THvSelfInfo *self = SelfInfo();
    if (!self)
        return;
    const zu::TBaseUserInfo &user = self->BaseUserInfo;
    JiangquanCountLabel->SetCaption(std::to_string(self->VoucherCount));
    NickNameLabel->SetCaption(user.NickName);
    LevelNameLabel->SetCaption(user.LevelTitle + "(" + std::to_string(user.Level) + ")");
    // The text shows the figures as received; the clamping and scaling below affect only the bar.
    ExpProgressBar->SetCaption(std::to_string(user.Experience) + " / " + std::to_string(self->NextLevelExperience));
    // the bar counts in int: large values are scaled down together, and a
    // value outside 0..next (a server's odd figure) stays inside the bar
    int64_t next = std::max<int64_t>(0, self->NextLevelExperience);
    // The bound next was raised to at least 0 first because std::clamp is undefined when the upper
    // bound is below the lower. Experience 500 with next 300 gives 300, and -5 gives 0.
    int64_t experience = std::clamp<int64_t>(user.Experience, 0, next);
    // Halving both keeps their ratio up to rounding. With next 5,000,000,000 and experience
    // 2,500,000,000, two passes give 1,250,000,000 and 625,000,000, which fit an int.
    while (next > INT_MAX) {
        next /= 2;
        experience /= 2;
    }
    ExpProgressBar->SetMin(0);
    ExpProgressBar->SetMax(int(next));
    ExpProgressBar->SetPosition(int(experience));
    BeanLabel->SetCaption(std::to_string(user.GameBeans));
    GoldLabel->SetCaption(std::to_string(user.Coins));
}

void TSelfInfoPopupForm::PlaceUnder(int PanelLeft, int PanelBottom, int PanelW)
{
    // Only the outer bounds change; the labels and buttons are not laid out again for another
    // width.
    SetBounds(PanelLeft, PanelBottom + 7, PanelW, Height());
}

// One handler serves all link buttons because the sender's component name is the key. A sender
// that is no component, or a name with an empty address, does nothing.
void TSelfInfoPopupForm::OnLinkBtnClickExecute(TObject *Sender)
{
    auto *button = dynamic_cast<TComponent *>(Sender);
    if (!button)
        return;
    const std::string url = GetUrl(button->Name());
    if (!url.empty())
        OpenUrlInHomepage(url, true);
}

void TSelfInfoPopupForm::ExchangeBeanBtnClick(TObject *)
{
    // The first test keeps an unset function from being called, which would throw
    // std::bad_function_call. An unset hook and one that returns false both end in the message.
    if (ShowExchangeDialog && ShowExchangeDialog(0, 10000))
        return;
    ShowInfoMsgOwner(this, NoExchangeDialogText, 0);
}

void TSelfInfoPopupForm::PhotoImageClick(TObject *)
{
    // The key is fixed here, not taken from the sender, and the address opens in the browser, not
    // through the homepage call the link buttons use.
    const std::string url = GetUrl("ChangePhoto");
    if (!url.empty())
        win::OpenUrlInBrowser(url);
}

void CreateSelfInfoPopup(TWinControl *Parent)
{
    // A repeated call keeps the existing form and only refreshes its captions, asks for a
    // self-info update and sets the parent again.
    if (!SelfInfoPopupForm)
        SelfInfoPopupForm = CreateForm<TSelfInfoPopupForm>(Application);
    SelfInfoPopupForm->FillCaptions();
    HallShellHost().UpdateSelfInfo();
    SelfInfoPopupForm->SetParent(Parent);
}

void ConnectSelfInfoPopup()
{
    TSelfInfoPanelHooks hooks;
    hooks.Create = [](TWinControl *Parent) { CreateSelfInfoPopup(Parent); };
    hooks.Layout = [](int PanelLeft, int PanelBottom, int Width, bool Visible) {
        if (!SelfInfoPopupForm)
            return;
        // The position is updated even when the panel is to be hidden, so it is already in place
        // when next opened.
        SelfInfoPopupForm->PlaceUnder(PanelLeft, PanelBottom, Width);
        // shown only from the panel's buttons; hidden with the panel
        if (!Visible)
            SelfInfoPopupForm->SetVisible(false);
    };
    // Works as a toggle. A visible panel is just hidden; a hidden one is refilled before it is
    // shown, so old figures do not appear, and is then raised above its siblings.
    hooks.Show = [] {
        if (!SelfInfoPopupForm)
            return;
        if (SelfInfoPopupForm->Visible()) {
            SelfInfoPopupForm->SetVisible(false);
            return;
        }
        SelfInfoPopupForm->FillCaptions();
        SelfInfoPopupForm->FillValues();
        SelfInfoPopupForm->SetVisible(true);
        SelfInfoPopupForm->BringToFront();
    };
    HallShellHost().OfferSelfInfoPanel(std::move(hooks));
}
