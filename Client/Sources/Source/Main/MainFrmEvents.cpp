// The main window's server events, timers, tray icon and exit: it keeps the
// session with the Login and Bulletin servers alive, acts on a forced
// log-out and on bulletin notices, lives in the tray when "closed", opens
// the platform's web pages, and runs the confirmed exit.
#include "MainFrm.h"

#include <exception>
#include <vector>

#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "MsgBox.h"
#include "NotifyFrm.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinMenu.h"
#include "win/WinTray.h"

using namespace vcl;

namespace {

constexpr unsigned SessionTimerInterval = 30000;
constexpr unsigned TerminateInterval = 6000;
constexpr unsigned BalloonTime = 5000;
constexpr uint32_t LogOutWaitMs = 1000;

// What the own-user panel's buttons say while their modules are not part
// of this version: a click is never answered by nothing.
const char *const SelfInfoLaterText = "个人信息面板将在以后的版本中提供。";
const char *const BossKeyLaterText = "老板键设置将在以后的版本中提供。";

zu::THvNetBusiness *Gateway()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// Runs one request of the gateway; a server list without a server reaches
// here and only costs this one request.
template <class F> void SafeSend(const char *Place, F Send)
{
    try {
        Send();
    } catch (const std::exception &) {
        zu::Swallowed(Place);
    }
}

// Sets a flag for its own lifetime.
class TFlagScope
{
public:
    explicit TFlagScope(bool &Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &FFlag;
};

// One step of the confirmed exit: a step that fails is reported and the
// exit goes on with the next, so that the program ends whatever one step
// met on its way (a page that cannot let go of the focus, a plug-in that
// throws while it closes).
template <class F> void ExitStep(TObject *Sender, F Step)
{
    try {
        Step();
    } catch (...) {
        Application->HandleException(Sender);
    }
}

TMenuItem *NewItem(TComponent *Owner, const char *Caption, TNotifyEvent OnClick = nullptr)
{
    auto *item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    item->OnClick = std::move(OnClick);
    return item;
}

// The page frames on a game list's layer (the list frame is its child).
void CloseFramesOn(TWinControl *Layer)
{
    if (!Layer)
        return;
    for (int i = Layer->ControlCount() - 1; i >= 0; --i)
        if (auto *frame = dynamic_cast<TBaseFrame *>(Layer->Controls(i)))
            frame->CloseFrame();
}

} // namespace

// ================================================================ creation

void TMainForm::CreateEventControls()
{
    KeepAliveTimer = new TTimer(this);
    KeepAliveTimer->SetEnabled(false);
    KeepAliveTimer->SetInterval(SessionTimerInterval);
    KeepAliveTimer->SetOnTimer([this](TObject *Sender) { KeepAliveTimerTimer(Sender); });
    BullentinLoginTimer = new TTimer(this);
    BullentinLoginTimer->SetEnabled(false);
    BullentinLoginTimer->SetInterval(SessionTimerInterval);
    BullentinLoginTimer->SetOnTimer([this](TObject *Sender) { BullentinLoginTimerTimer(Sender); });
    TerminateTimer = new TTimer(this);
    TerminateTimer->SetEnabled(false);
    TerminateTimer->SetInterval(TerminateInterval);
    TerminateTimer->SetOnTimer([this](TObject *Sender) { TerminateTimerTimer(Sender); });

    TrayPopupMenu = new TPopupMenu(this);
    TrayPopupMenu->OnPopup = [this](TObject *Sender) { TrayPopupMenuPopup(Sender); };
    TMenuItem *settings = NewItem(this, "系统设置(&C)");
    DisplayCloseHintItem =
        NewItem(this, "显示关闭窗口提示(&H)", [this](TObject *Sender) { DisplayCloseHintItemClick(Sender); });
    DisplayCloseHintItem->AutoCheck = true;
    DisplayCloseHintItem->SetChecked(true);
    settings->Add(DisplayCloseHintItem);
    TrayPopShowItem = NewItem(this, "显示窗口(&S)", [this](TObject *Sender) { TrayPopShowItemClick(Sender); });
    TrayPopHideItem = NewItem(this, "隐藏窗口(&H)", [this](TObject *Sender) { TrayPopHideItemClick(Sender); });
    TrayPopExitItem = NewItem(this, "退出程序(&X)", [this](TObject *Sender) { TrayPopExitItemClick(Sender); });
    for (TMenuItem *item : {settings, NewItem(this, "-"), TrayPopShowItem, TrayPopHideItem, NewItem(this, "-"),
                            TrayPopExitItem})
        TrayPopupMenu->Items()->Add(item);

    TrayIcon = new TTrayIcon(this);
    TrayIcon->SetHint(Application->Title);
    TrayIcon->SetPopupMenu(TrayPopupMenu);
    TrayIcon->OnMouseDown = [this](TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        TrayIconMouseDown(Sender, Button, Shift, X, Y);
    };

    OXWindow->OnClickCloseBtn = [this](TObject *Sender) { OXWindowClickCloseBtn(Sender); };
    OXWindow->OnClickMinBtn = [this](TObject *Sender) { OXWindowClickMinBtn(Sender); };
    OnCloseQuery = [this](TObject *Sender, bool &CanClose) { FormCloseQuery(Sender, CanClose); };
    OnClose = [this](TObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };

    WebsiteAction->OnExecute = [this](TObject *Sender) { WebsiteActionExecute(Sender); };
    ShopAction->OnExecute = [this](TObject *Sender) { ShopActionExecute(Sender); };
    ChargeAction->OnExecute = [this](TObject *Sender) { ChargeActionExecute(Sender); };
    RankAction->OnExecute = [this](TObject *Sender) { RankActionExecute(Sender); };
    ForumAction->OnExecute = [this](TObject *Sender) { ForumActionExecute(Sender); };
    ExitAction->OnExecute = [this](TObject *Sender) { ExitActionExecute(Sender); };

    if (web::TBrowser *engine = AdWebBrowser->Browser())
        engine->OnDownloadComplete = [this](web::TBrowser &) { AdWebBrowserDownloadComplete(AdWebBrowser); };
    AdBannerImage->OnClick = [this](TObject *Sender) { AdBannerImageClick(Sender); };
    VipLevelImage->OnClick = [this](TObject *Sender) { VipLevelImageClick(Sender); };
    MsgCountButton->OnClick = [this](TObject *Sender) { MsgCountClick(Sender); };
    MsgCountLabel->OnClick = [this](TObject *Sender) { MsgCountClick(Sender); };
    BossKeyButton->OnClick = [this](TObject *Sender) { BossKeyButtonClick(Sender); };
    SelfInfoButton->OnClick = [this](TObject *Sender) { SelfInfoButtonClick(Sender); };
    SelfInfoDropDownButton->OnClick = [this](TObject *Sender) { SelfInfoButtonClick(Sender); };

    // The reason of a forced log-out shows in a notice while the program
    // counts down to its end.
    ShowForceOfflineNotice = [](const std::string &Text) { ShowForceOfflineNotify(Text); };
}

void TMainForm::InitEventDispatcher()
{
    EventDisper = std::make_unique<zu::THvNetEventDisper>();
    EventDisper->OnLoginForceOffline = [this](uint32_t UserId, uint32_t SessionId, zu::TStr Text1,
                                              zu::TStr Text2) { OnLoginForceOffline(UserId, SessionId, Text1, Text2); };
    EventDisper->OnBulletinBroadNotify = [this](const zu::TIntegerArray &AreaIds, uint32_t SessionId,
                                                uint32_t NoticeId, zu::TStr Text) {
        OnBulletinBroadNotify(AreaIds, SessionId, NoticeId, Text);
    };
}

void TMainForm::InstallSystemCommandFilter()
{
    RemovePopupStyle(Handle());
    win::GetSystemMenu(Handle(), true);
    Application->OnMessage = [this](win::MSG &Msg, bool &Handled) { AppMessage(Msg, Handled); };
}

void TMainForm::InitTrayIcon()
{
    TrayIcon->SetIcon(Application->Icon());
    TrayIcon->SetVisible(true);
    // A tray in the notices' corner that the work area does not leave out
    // (no room reserved for it): a notice standing there would take the
    // player's click on the icon.
    SetNoticeKeepClear([this, alive = TTracker(this)](TRect &Area) {
        win::RECT icon{};
        if (alive.Deleted() || !TrayIcon->Visible() ||
            !win::Shell_NotifyIconGetRect(TrayIcon->Handle(), vcl::TTrayIcon::IconId, &icon))
            return false;
        Area = TRect(icon.left, icon.top, icon.right, icon.bottom);
        return true;
    });
}

void TMainForm::StartSessionTimers()
{
    KeepAliveTimer->SetEnabled(true);
    BullentinLoginTimer->SetEnabled(true);
    BullentinLoginTimerTimer(BullentinLoginTimer);
}

void TMainForm::StartMsgCount()
{
    const TMainFormCompanions &companions = MainFormCompanions();
    zu::THvNetBusiness *gateway = Gateway();
    if (companions.StartMsgCount && gateway)
        companions.StartMsgCount(gateway->SelfInfo->GetUserID(), [this](int Count) { MsgCountChanged(Count); });
}

void TMainForm::DoneEventDispatcher()
{
    SetNoticeKeepClear(nullptr);
    EventDisper.reset();
    Application->OnMessage = nullptr;
    KeepAliveTimer->SetEnabled(false);
    BullentinLoginTimer->SetEnabled(false);
    TerminateTimer->SetEnabled(false);
}

void TMainForm::UpdateTrayMenuItems()
{
    if (!TrayPopShowItem)
        return;
    const bool onScreen = Visible() && !Application->IsMinimized();
    TrayPopShowItem->SetEnabled(!onScreen);
    TrayPopHideItem->SetEnabled(Visible());
}

// ============================================================ server pushes

void TMainForm::OnLoginForceOffline(uint32_t UserId, uint32_t SessionId, const std::string &,
                                    const std::string &Text2)
{
    // From the player's Yes on the orderly exit runs to its end (its log-out
    // wait serves the pushes too): no notice over it.
    if ((IsQuitPageVisible && IsQuitPageVisible()) || TerminateTimer->Enabled() || ExitUnderWay)
        return;
    zu::THvNetBusiness *gateway = Gateway();
    if (!gateway || UserId != gateway->SelfInfo->GetUserID() || SessionId != gateway->LoginSessionId)
        return;
    SetHallVisible(false);
    ForcedOffline = true;
    CloseSessionWindows();
    if (ShowForceOfflineNotice)
        ShowForceOfflineNotice(Text2);
    TerminateTimer->SetEnabled(true);
}

void TMainForm::OnBulletinBroadNotify(const std::vector<int32_t> &AreaIds, uint32_t SessionId, uint32_t NoticeId,
                                      const std::string &Text)
{
    zu::THvNetBusiness *gateway = Gateway();
    if (AreaIds.empty() || !gateway || SessionId != gateway->BulletinSessionId || NoticeId == LastBulletinNoticeId)
        return;
    LastBulletinNoticeId = NoticeId;
    BroadcastSystemNotice(AreaIds, Text);
}

// ================================================================== timers

void TMainForm::KeepAliveTimerTimer(TObject *)
{
    if (IsQuitPageVisible && IsQuitPageVisible())
        return;
    if (zu::THvNetBusiness *gateway = Gateway()) {
        SafeSend("TMainForm::KeepAliveTimerTimer login", [gateway] { gateway->SendLoginKeepAlive(); });
        SafeSend("TMainForm::KeepAliveTimerTimer bulletin", [gateway] { gateway->SendBulletinKeepAlive(); });
    }
}

void TMainForm::BullentinLoginTimerTimer(TObject *)
{
    if (IsQuitPageVisible && IsQuitPageVisible())
        return;
    zu::THvNetBusiness *gateway = Gateway();
    if (gateway && gateway->BulletinSessionId == 0)
        SafeSend("TMainForm::BullentinLoginTimerTimer", [gateway] { gateway->SendBulletinAuth(gateway->SelfInfo->GetUserID()); });
}

void TMainForm::TerminateTimerTimer(TObject *)
{
    QuitApplication();
}

// ============================================================ frame and tray

void TMainForm::OXWindowClickCloseBtn(TObject *)
{
    // Without an icon in the tray a hidden window could never come back:
    // it is minimized instead.
    if (!TrayIcon->Visible()) {
        Application->Minimize();
        UpdateTrayMenuItems();
        return;
    }
    if (HvUserConfigMgr && HvUserConfigMgr->DisplayCloseHint()) {
        TrayIcon->BalloonTitle = "提示信息";
        TrayIcon->BalloonHint = "平台已经缩小到托盘区域，单击此图标可以再次打开！\r"
                                "(关闭此提示请在\"托盘菜单->系统设置\"中更改设置)";
        TrayIcon->BalloonTimeout = BalloonTime;
        // a desktop without a notification service shows no balloon: the
        // hint shows in the client's own notice instead, beside the icon it
        // asks the user to click rather than over it
        if (!TrayIcon->ShowBalloonHint()) {
            win::RECT icon{};
            if (win::Shell_NotifyIconGetRect(TrayIcon->Handle(), vcl::TTrayIcon::IconId, &icon)) {
                const TRect avoid(icon.left, icon.top, icon.right, icon.bottom);
                ShowMessageNotify(TrayIcon->BalloonTitle, TrayIcon->BalloonHint, &avoid);
            } else {
                ShowMessageNotify(TrayIcon->BalloonTitle, TrayIcon->BalloonHint);
            }
        }
    }
    SetHallVisible(false);
}

void TMainForm::OXWindowClickMinBtn(TObject *)
{
    Application->Minimize();
    UpdateTrayMenuItems();
}

void TMainForm::FormCloseQuery(TObject *, bool &CanClose)
{
    CanClose = ExitConfirmed;
    if (!CanClose && !ExitUnderWay)
        OXWindowClickCloseBtn(this);
}

void TMainForm::FormClose(TObject *, TCloseAction &)
{
    if (ExitConfirmed)
        RunExitSequence();
}

void TMainForm::TrayIconMouseDown(TObject *, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft || SessionEnding())
        return;
    // brought back as every way brings it, the keyboard on what answers
    SetHallVisible(true);
}

void TMainForm::TrayPopupMenuPopup(TObject *)
{
    DisplayCloseHintItem->SetChecked(!HvUserConfigMgr || HvUserConfigMgr->DisplayCloseHint());
    UpdateTrayMenuItems();
}

void TMainForm::DisplayCloseHintItemClick(TObject *)
{
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetDisplayCloseHint(DisplayCloseHintItem->Checked());
}

void TMainForm::TrayPopShowItemClick(TObject *)
{
    if (ExitUnderWay)
        return;
    SetHallVisible(true);
}

void TMainForm::TrayPopHideItemClick(TObject *)
{
    // as the boss key hides it: with its windows
    SetHallVisible(false, true);
}

void TMainForm::TrayPopExitItemClick(TObject *)
{
    // the player's own question shows at once, the hall away or not
    const TFlagScope opens(FPlayerOpens);
    ExitAction->Execute();
}

// ======================================================= web pages and panel

void TMainForm::WebsiteActionExecute(TObject *)
{
    zu::OpenURL(GetUrl("Website"));
}

void TMainForm::ShopActionExecute(TObject *)
{
    zu::OpenURL(GetUrl("Shop"));
}

void TMainForm::ChargeActionExecute(TObject *)
{
    zu::OpenURL(GetUrl("Charge"));
}

void TMainForm::RankActionExecute(TObject *)
{
    OpenUrlInHomepage(GetUrl("Rank"), false);
}

void TMainForm::ForumActionExecute(TObject *)
{
    zu::OpenURL(GetUrl("Forum"));
}

void TMainForm::AdWebBrowserDownloadComplete(TObject *)
{
    AdBannerLayerList->SetActiveLayer(AdWebLayer);
}

void TMainForm::AdBannerImageClick(TObject *)
{
    OpenUrlInHomepage(GetUrl("Website"), false);
}

void TMainForm::VipLevelImageClick(TObject *)
{
    zu::OpenURL(GetUrl("RegVip"));
}

void TMainForm::MsgCountClick(TObject *)
{
    OpenUrlInHomepage(GetUrl("UserMsgCenter"), true);
}

void TMainForm::BossKeyButtonClick(TObject *)
{
    if (ShowBossKeyDialog) {
        const TPageWait wait(nullptr); // the window's own dialog, no page's
        ShowBossKeyDialog();
    } else {
        InfoMessage(BossKeyLaterText, 5);
    }
}

void TMainForm::SelfInfoButtonClick(TObject *)
{
    if (MainFormCompanions().ShowSelfInfoPopup)
        MainFormCompanions().ShowSelfInfoPopup();
    else
        InfoMessage(SelfInfoLaterText, 5);
}

void TMainForm::MsgCountChanged(int Count)
{
    MsgCountLabel->SetCaption(Format("(%d)", Count));
}

// =================================================================== exit

void TMainForm::ExitActionExecute(TObject *)
{
    // a second Exit (the tray's, say) while the exit already runs, the quit
    // page standing
    if (ExitUnderWay || ExitAsking)
        return;
    int answer = mrNo;
    {
        // cleared however the question ends: a box that failed must not
        // leave every later Exit doing nothing
        const TFlagScope asking(ExitAsking);
        // the window's own question: a page that closes while it stands (its
        // connection drops) leaves it to the player
        const TPageWait wait(nullptr);
        answer = AskMessage("确实要退出平台?", mtConfirmation, mbYesNo, 1, 0);
    }
    if (answer != mrYes)
        return;
    ExitUnderWay = true;
    ExitStep(this, [this] { SetHallVisible(false); });
    ExitStep(this, [this] { CloseSessionWindows(); });
    ExitStep(this, [this] {
        const std::string closeAd = GetUrl("CloseAd");
        if (!closeAd.empty() && ShowQuitPage)
            ShowQuitPage(closeAd);
    });
    ExitConfirmed = true;
    ExitStep(this, [this] { Close(); });
    QuitApplication();
}

void TMainForm::RunExitSequence()
{
    if (ExitSequenceRun)
        return;
    ExitSequenceRun = true;
    if (zu::THvNetBusiness *gateway = Gateway()) {
        SafeSend("TMainForm::RunExitSequence login", [gateway] { gateway->SendLoginLogOut(); });
        SafeSend("TMainForm::RunExitSequence bulletin", [gateway] { gateway->SendBulletinLogOut(); });
    }
    ExitStep(this, [] { WaitWithMessages(LogOutWaitMs); });
    if (UnregisterBossKey)
        ExitStep(this, [this] { UnregisterBossKey(); });
    for (TWinControl *layer : {static_cast<TWinControl *>(BattleGameListLayer), static_cast<TWinControl *>(CardGameListLayer),
                               static_cast<TWinControl *>(WebGameListLayer), static_cast<TWinControl *>(ServiceListLayer)})
        ExitStep(this, [layer] { CloseFramesOn(layer); });
    // page by page: one page that fails to close leaves the others to close
    for (uint8_t kind = 0; kind < PageKindCount; ++kind)
        ExitStep(this, [this, kind] { ClosePage(kind); });
    QuitApplication();
}

void TMainForm::CloseSessionWindows()
{
    // what stands now; hiding one may make or free others
    std::vector<TCustomForm *> standing;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm *form = Screen->Forms(i);
        if (form != this && form->Visible() && !form->Parent() && !dynamic_cast<TNotifyForm *>(form))
            standing.push_back(form);
    }
    for (TCustomForm *form : standing) {
        bool still = false;
        for (int i = 0; i < Screen->FormCount() && !still; ++i)
            still = Screen->Forms(i) == form;
        if (!still)
            continue;
        ExitStep(this, [form] {
            // a modal one's loop ends with Cancel once this message is done
            if (form->FormState() & fsModal)
                form->ModalResult = mrCancel;
            form->Hide();
        });
    }
}

// ========================================================= message filter

void TMainForm::AppMessage(win::MSG &Msg, bool &Handled)
{
    if (Msg.message != win::WM_SYSCOMMAND)
        return;
    // Only the application's own window and this one: another form's
    // system commands (Alt+F4 on a chat window) stay that form's.
    if (Msg.hwnd != Application->Handle() && Msg.hwnd != Handle())
        return;
    if (Msg.wParam == win::SC_MINIMIZE) {
        Application->Minimize();
        return;
    }
    if (Msg.wParam == win::SC_RESTORE) {
        Application->Restore();
        return;
    }
    win::SendMessageA(Handle(), Msg.message, Msg.wParam, Msg.lParam);
    Handled = true;
}
