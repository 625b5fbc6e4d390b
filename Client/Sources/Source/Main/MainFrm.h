// The hall's main window, created by the start-up once the player logged in.
// Its left column holds the own-user panel and the four game lists; its
// right part the tool bar, the advertisement banner and the page control
// whose pages are the page frames of nine kinds (home page, battle hall and
// room, card rooms, rush areas, progress page). The window lays itself out
// from the skin's "Custom.MainForm" keys whenever its size changes.
//
// Pages: at most one frame per kind. A page closed while one of its own
// handlers (or a nested message loop it started) still runs is detached at
// once and freed only after the message being handled, so callers never
// touch a freed frame; every caller takes a page afresh (GetPage, PageOf)
// after anything that may have closed it.
//
// Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseFra.h"
#include "BaseFrm.h"
#include "HallShellHost.h"
#include "OXBeveler.h"
#include "OXImage.h"
#include "OXLayerList.h"
#include "OXPageControl.h"
#include "OXToolBar.h"
#include "OXToolButton.h"
#include "PageKinds.h"
#include "ZuGlobalST.h"
#include "vcl/ActnList.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/TrayIcon.h"
#include "web/WebBrowserControl.h"

namespace zu {
class THvNetEventDisper;
}
class IGameListHost;
class TBattleGameListFrame;
class TCardGameListFrame;
class TWebGameListFrame;
class TServiceListFrame;

// The tab caption a page of Kind takes when none is given (with its
// spaces); empty for the card rooms, the progress page and unknown kinds.
std::string DefaultPageCaption(uint8_t Kind);

// The companions of the main window that arrive with their own modules:
// each is optional, and an unset one is simply not there.
struct TMainFormCompanions
{
    // The exchange and small-horn dialogs (owner the main window).
    std::function<void(vcl::TComponent *Owner)> CreateAuxForms;
    std::function<void()> FreeAuxForms;
    // The card-shortcut animation, parented to the window's frame.
    std::function<std::unique_ptr<ICardShortcutAni>(vcl::TComponent *Owner, vcl::TWinControl *Parent)>
        CreateCardShortcutAni;
    // The self-info popup: created with the window; laid out with the panel.
    std::function<void(vcl::TComponent *Owner)> CreateSelfInfoPopup;
    std::function<void(int Width, bool Visible)> LayoutSelfInfoPopup;
    // The own user's information panel opened from the own-user panel's
    // person button and drop-down arrow.
    std::function<void()> ShowSelfInfoPopup;
    // The message-count form: its current count, and its first request for
    // the own user (each new count goes to OnCount).
    std::function<int()> MsgCount;
    std::function<void(uint32_t UserId, std::function<void(int Count)> OnCount)> StartMsgCount;
    // The game update module: its game key, name, the cached version list of
    // a key, the version check, Uninitialize; the main window hands it its
    // three events through SetEvents.
    struct TUpdateModule
    {
        // True while the module is busy with a game (initialised).
        std::function<bool()> IsInitialized;
        // True when the cache holds the game's version list, stored less
        // than four hours ago.
        std::function<bool(const std::string &GameKey)> HasFreshVersionList;
        // Prepares the module for a game, then fetches its version list
        // after DelayMs (the answer comes through the query events).
        std::function<void(const std::string &GameKey, const std::string &GameName)> Initialize;
        std::function<void(const std::string &Url, int DelayMs)> QueryVersion;
        std::function<std::string()> GameKey;
        std::function<std::string()> GameName;
        // The hall's minimum version from the cached version list; False
        // when there is no entry or it does not parse.
        std::function<bool(const std::string &GameKey, int32_t &MinHallVersion)> ReadVersionScript;
        // True when the game needed installing or updating (KeepModule: the
        // module must stay initialised).
        std::function<bool(const std::string &GameKey, const std::string &GameName, bool &KeepModule)>
            CheckGameUpdate;
        std::function<void()> Uninitialize;
        std::function<void(std::function<void(int Position, int Size, int Kind)> OnQueryProgress,
                           std::function<void(const std::string &Message)> OnQueryError,
                           std::function<void()> OnInstalled)>
            SetEvents;
    } UpdateModule;
};
TMainFormCompanions &MainFormCompanions();

class TMainForm : public TBaseForm, public IPageHost
{
public:
    explicit TMainForm(vcl::TComponent *AOwner);
    ~TMainForm() override;
    VCL_CLASS(TMainForm)

    // ------------------------------------------------ creation and layout
    void FormCreate(vcl::TObject *Sender);
    void FormShow(vcl::TObject *Sender);
    void FormDestroy(vcl::TObject *Sender);
    void InitForm() override;
    void OXWindowResize(vcl::TObject *Sender);
    void OXWindowCustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void SetGameListVisible(bool Visible);
    void GameListSplitterButtonClick(vcl::TObject *Sender);
    void MainPageControlPageChanged(vcl::TObject *Sender);
    void GameListPageControlPageChanged(vcl::TObject *Sender);
    void UpdateSelfInfo();
    void SetBattleOnlineCount(int32_t Count);
    void SetCardOnlineCount(int32_t Count);
    void SetServerOnlineCount(int32_t Count);
    void RefreshOnlineCount();
    void CreateAuxForms();
    void FreeAuxForms();
    // Shows or hides the window (restoring a minimized one), then tells the
    // area pages and updates the tray menu. Once the session is ending the
    // window is never shown again (the boss key, the tray, a game's end).
    // WithItsWindows (on a hide): every other window of the program that
    // stands goes with it, and the next show brings them back over it in
    // their order, the keyboard on the one that answers.
    void SetHallVisible(bool Visible, bool WithItsWindows = false);
    // The left column's width for the window's width.
    int LeftListWidth() const;

    // ------------------------------------------------------------- pages
    ox::TOXLayer *FindPageTab(uint8_t Kind);
    bool HasPage(uint8_t Kind);
    bool HasBattlePage();
    bool HasCardPage();
    bool HasRushPage();
    // The frame of Kind, created (hidden, OpenFrame called) when missing;
    // null for kinds above 8 or a kind with no frame class.
    TBaseFrame *GetPage(uint8_t Kind);
    // The frame of Kind when it exists (never creates one).
    TBaseFrame *PageOf(uint8_t Kind) const { return Kind < PageKindCount ? FPages[Kind] : nullptr; }
    void ShowPage(uint8_t Kind, const std::string &Caption, bool UpdateCaption) override;
    void ClosePage(uint8_t Kind);
    void CloseAllPages();
    static uint8_t GetRoomPageKind(uint8_t GameKind, uint8_t AreaType);
    void EnterRoomPage(const std::string &Caption, const zu::TCardGameInfo &Game, const zu::TCardAreaInfo &Area);
    // The card-game guide's rush choice for an area whose rush page is open:
    // that page enters its first level. False when no open rush page of the
    // area takes it (the card list then enters the area).
    bool EnterOpenRushArea(int32_t AreaId);
    bool CanLeaveCurrentArea();
    void SetEnterRoomInfo(const std::string &Caption, const zu::TCardGameInfo &Game, const zu::TCardAreaInfo &Area);
    void ClearEnterRoomInfo();
    bool HasEnterRoomInfo() const { return !FEnterRoomGame.Key.empty(); }
    void BroadcastHallVisible(bool Visible);
    void BroadcastSystemNotice(const std::vector<int32_t> &AreaIds, const std::string &Text);
    // The game update module's events.
    void UpdateModuleQueryProgress(int Position, int Size, int Kind);
    void UpdateModuleQueryError(const std::string &Message);
    void UpdateModuleInstalled();

    // ------------------------------------------------------------ controls
    ox::TOXBeveler *AdBannerBeveler;
    ox::TOXLayerList *AdBannerLayerList;
    ox::TOXLayer *AdDefLayer;
    vcl::TImage *AdBannerImage;
    ox::TOXLayer *AdWebLayer;
    // Without a browser engine its navigation fails and the picture layer
    // stays.
    web::TWebBrowser *AdWebBrowser;
    ox::TOXToolBar *MainToolBar;
    vcl::TActionList *ActionList;
    vcl::TAction *WebsiteAction;
    vcl::TAction *ShopAction;
    vcl::TAction *ChargeAction;
    vcl::TAction *RankAction;
    vcl::TAction *ForumAction;
    vcl::TAction *ExitAction;
    ox::TOXImage *SelfInfoImage;
    vcl::TLabel *NicknameLabel;
    vcl::TImage *SelfPhotoImage;
    vcl::TImage *VipLevelImage;
    vcl::TImage *UserLevelImage;
    vcl::TLabel *MsgCountLabel;
    ox::TOXToolButton *SelfInfoDropDownButton;
    ox::TOXToolButton *SelfInfoButton;
    ox::TOXToolButton *MsgCountButton;
    ox::TOXToolButton *BossKeyButton;
    ox::TOXPageControl *GameListPageControl;
    ox::TOXLayerList *GameListLayerList;
    ox::TOXLayer *BattleGameListLayer;
    ox::TOXLayer *CardGameListLayer;
    ox::TOXLayer *WebGameListLayer;
    ox::TOXLayer *ServiceListLayer;
    ox::TOXImage *GameListTitleImage;
    vcl::TLabel *GameListTitleLabel;
    vcl::TLabel *TotalUserCountLabel;
    ox::TOXPageControl *MainPageControl;
    ox::TOXLayerList *MainLayerList;
    ox::TOXToolButton *GameListSplitterButton;

    // -------------------------------------------------------------- fields
    TBattleGameListFrame *BattleGameListFrame = nullptr;
    TCardGameListFrame *CardGameListFrame = nullptr;
    TWebGameListFrame *WebGameListFrame = nullptr;
    TServiceListFrame *ServiceListFrame = nullptr;
    std::unique_ptr<ICardShortcutAni> CardShortcutAni;
    bool GameListVisible = true;
    bool BattleListHidden = false;
    int32_t BattleOnlineCount = 0;
    int32_t CardOnlineCount = 0;
    int32_t ServerOnlineCount = 0;
    bool FirstShowDone = false;
    // Set before the first show when the card-game guide greets the player
    // modally first: the last area reopens once it closed (RestoreLastArea),
    // so that the area's own dialogs never stand modal beside the guide.
    bool LastAreaDeferred = false;
    // Reopens the area the player was in last time (nothing once the
    // session is ending).
    void RestoreLastArea();

    // The message boxes the area switch and the version check show (tests
    // answer them).
    std::function<int(const std::string &Msg, vcl::TMsgDlgType Type, vcl::TMsgDlgButtons Buttons, int FocusIndex,
                      int Seconds)>
        AskMessage;
    std::function<void(const std::string &Msg, int Seconds)> InfoMessage;

    void WndProc(vcl::TMessage &Message) override;

private:
    // Detaches a closed frame and frees it once the message being handled
    // is done (the application's deferred free).
    void ReleaseFrameLater(TBaseFrame *Frame);
    TBaseFrame *CreatePageFrame(uint8_t Kind);
    void EnterPendingRoom();
    // The four game lists, created on their layers with the main window as
    // their host; the last area restored on the first show.
    void CreateListFrames();
    void LoadAdBanner();
    // Shows the banner picture's next frame and waits its delay.
    void StepAdBanner();
    vcl::TTimer *FAdAnimTimer = nullptr;
    bool FAdBannerLoaded = false;
    bool FAdAnimStarted = false;

    // The windows put away with the hall (bottom first: those standing at
    // the hide, then those the hall showed meanwhile) and the one to have
    // the keyboard when they come back.
    std::vector<win::HWND> FHiddenWithHall;
    win::HWND FActiveWithHall = nullptr;
    win::HWND FActiveWhenHeld = nullptr; // active as the hall held a box that asked for the keyboard
    // While the hall is away what it shows on its own waits (the show hold);
    // the box the player opens from the tray shows at once.
    bool FHoldingShows = false;
    win::TShowHold FShowHoldBefore;
    bool FPlayerOpens = false;
    win::HWND FPlayerBox = nullptr;
    std::vector<win::HWND> OurTopLevelWindows() const;
    static bool ComesBackWithHall(win::HWND Wnd);
    void PutWindowsAway();
    void KeepAway(win::HWND Wnd);
    bool HoldBack(win::HWND Wnd, bool Activate);
    void EndShowHold();
    void BringWindowsBack(const std::vector<win::HWND> &Standing, win::HWND ActiveMeanwhile);
    std::array<TBaseFrame *, PageKindCount> FPages{};
    std::unique_ptr<IGameListHost> FGameListHost;
    std::string FEnterRoomCaption;
    zu::TCardGameInfo FEnterRoomGame;
    zu::TCardAreaInfo FEnterRoomArea;

    // ================================================================
    // Server events, timers, tray and exit (MainFrmEvents.cpp). The
    // creation and destruction steps above call these hooks at their
    // places.
    // ================================================================
public:
    // Constructor's end: the timers, the tray icon and its menu, and the
    // handlers of the frame buttons, the actions, the banner and the
    // own-user panel's clicks.
    void CreateEventControls();
    // FormCreate step 1: the own event dispatcher and its two events.
    void InitEventDispatcher();
    // FormCreate step 2: the popup style off, the system menu reset, the
    // application's message filter.
    void InstallSystemCommandFilter();
    // FormCreate step 10: the tray icon takes the application's icon.
    void InitTrayIcon();
    // FormCreate step 13: the keep-alive and bulletin log-in timers on, and
    // the bulletin log-in once at once.
    void StartSessionTimers();
    // FormCreate step 14: the message-count form's first request.
    void StartMsgCount();
    // FormDestroy: the dispatcher is freed; the application's message
    // filter is taken back.
    void DoneEventDispatcher();
    // The tray menu's show and hide items follow the window's visibility.
    void UpdateTrayMenuItems();

    void OnLoginForceOffline(uint32_t UserId, uint32_t SessionId, const std::string &Text1, const std::string &Text2);
    void OnBulletinBroadNotify(const std::vector<int32_t> &AreaIds, uint32_t SessionId, uint32_t NoticeId,
                               const std::string &Text);
    void KeepAliveTimerTimer(vcl::TObject *Sender);
    void BullentinLoginTimerTimer(vcl::TObject *Sender);
    void TerminateTimerTimer(vcl::TObject *Sender);
    void OXWindowClickCloseBtn(vcl::TObject *Sender);
    void OXWindowClickMinBtn(vcl::TObject *Sender);
    void FormCloseQuery(vcl::TObject *Sender, bool &CanClose);
    void FormClose(vcl::TObject *Sender, vcl::TCloseAction &Action);
    void TrayIconMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void TrayPopupMenuPopup(vcl::TObject *Sender);
    void DisplayCloseHintItemClick(vcl::TObject *Sender);
    void TrayPopShowItemClick(vcl::TObject *Sender);
    void TrayPopHideItemClick(vcl::TObject *Sender);
    void TrayPopExitItemClick(vcl::TObject *Sender);
    void WebsiteActionExecute(vcl::TObject *Sender);
    void ShopActionExecute(vcl::TObject *Sender);
    void ChargeActionExecute(vcl::TObject *Sender);
    void RankActionExecute(vcl::TObject *Sender);
    void ForumActionExecute(vcl::TObject *Sender);
    void ExitActionExecute(vcl::TObject *Sender);
    void AdWebBrowserDownloadComplete(vcl::TObject *Sender);
    void AdBannerImageClick(vcl::TObject *Sender);
    void VipLevelImageClick(vcl::TObject *Sender);
    void MsgCountClick(vcl::TObject *Sender);
    void BossKeyButtonClick(vcl::TObject *Sender);
    // The person button and the drop-down arrow: the own user's
    // information panel, or a word that it comes with a later version.
    void SelfInfoButtonClick(vcl::TObject *Sender);
    void MsgCountChanged(int Count);
    // The application's message filter: minimize and restore of the
    // application window pass; any other system command goes to this
    // window.
    void AppMessage(win::MSG &Msg, bool &Handled);
    // The forced log-out's notification: it shows the text (a later module
    // sets it; unset, nothing is shown).
    std::function<void(const std::string &Text)> ShowForceOfflineNotice;
    // Whether the quit page window is on screen (a later module sets it).
    std::function<bool()> IsQuitPageVisible;
    // Shows the quit page for Url and returns when it closed.
    std::function<void(const std::string &Url)> ShowQuitPage;
    // The boss key's module: its dialog (shown modally unless it already
    // shows) and the hot key's release with its setting stored at exit.
    std::function<void()> ShowBossKeyDialog;
    std::function<void()> UnregisterBossKey;
    // The exit sequence of a confirmed close: log-outs, the wait for them to
    // go out, the boss key, the game lists and every page, then the quit
    // routine. It runs once.
    void RunExitSequence();

    vcl::TTimer *TerminateTimer = nullptr;
    vcl::TTimer *KeepAliveTimer = nullptr;
    vcl::TTimer *BullentinLoginTimer = nullptr;
    vcl::TTrayIcon *TrayIcon = nullptr;
    vcl::TPopupMenu *TrayPopupMenu = nullptr;
    vcl::TMenuItem *DisplayCloseHintItem = nullptr;
    vcl::TMenuItem *TrayPopShowItem = nullptr;
    vcl::TMenuItem *TrayPopHideItem = nullptr;
    vcl::TMenuItem *TrayPopExitItem = nullptr;
    std::unique_ptr<zu::THvNetEventDisper> EventDisper;
    uint32_t LastBulletinNoticeId = 0;
    bool ExitConfirmed = false;
    // From the player's Yes to the exit on: the quit page's loop still
    // serves the tray, which then starts nothing (no second question or
    // exit, no hall shown again).
    bool ExitUnderWay = false;
    // While "确实要退出平台?" stands: its own box is the answer to a second
    // Exit (the tray's), which asks nothing more.
    bool ExitAsking = false;
    bool ExitSequenceRun = false;
    // From a forced log-out on: the program ends with its terminate timer.
    bool ForcedOffline = false;
    // The player's session is over (the exit under way or a forced log-out):
    // the hall is never shown again and no area opens.
    bool SessionEnding() const { return ExitUnderWay || ForcedOffline; }
    // Every other window of the player closes with the hall (a modal one as
    // Cancel); the notices in the corner stay.
    void CloseSessionWindows();
    // ================================================================
};

extern TMainForm *MainForm;
// A server online count that arrived before the main window existed.
extern int32_t PendingServerOnlineCount;
// The server's online count: to the main window, or kept pending while it
// does not exist yet. Negative counts are ignored.
void SetPlatformOnlineCount(int32_t Count);
// Whether a bulletin notice for AreaIds reaches an area page of AreaId: never
// area 0 or an empty list; every area when the list starts with 0.
bool IsAreaAddressed(uint32_t AreaId, const std::vector<int32_t> &AreaIds);

// The application's icon from "GameHall.ico" of the installation folder,
// once; nothing when the file is missing or broken.
void LoadApplicationIcon();

// True when the main window's progress page exists and reports itself
// shown.
bool IsProgressPageOpen();
