// The rush hall page: construction, the main window's operations, the
// log-in chain and the hall's display. The levels, the queue and the game
// are in RushMatchFraLevels.cpp.
#include "RushMatchFra.h"

#include <algorithm>
#include <utility>

#include "ArrangeAni.h"
#include "CardRoomPeople.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "OXWindow.h"
#include "OxelRichEdit.h"
#include "RichEditChatBox.h"
#include "RushSelectEnterCaseFrm.h"
#include "RushMatchFraInternal.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace rushpage;

namespace {

// The reason is joined on behind: the server's message, the host when no address can be made from
// it, or the text of an exception.
const char *const LoginFailed = "登录棋牌服务器失败！ 请稍后重试！ \r原因: ";

} // namespace

// ---------------------------------------------------------------- construction

TRushMatchFrame::TRushMatchFrame(TComponent *AOwner, const std::string &Name)
    : TBaseFrame(AOwner),
      TitleLabel(new TLabel(this)),
      Label1(new TLabel(this)),
      LabelJiangquan(new TLabel(this)),
      Label3(new TLabel(this)),
      Label4(new TLabel(this)),
      SymCountLabel(new TLabel(this)),
      TokenCountLabel(new TLabel(this)),
      RaceCountLabel(new TLabel(this)),
      PassRaceCountLabel(new TLabel(this)),
      LevelListView(new TZRBControlListView(this)),
      RecvRichEdit(new TOxelRichEdit(this)),
      CheckConnectedTimer(new TTimer(this)),
      CheckEnterGameTimer(new TTimer(this)),
      TimerCheckTimeout(new TTimer(this)),
      UserCountTimer(new TTimer(this)),
      TimerShowTips(new TTimer(this)),
      ArrowImage1(new TImage(this)),
      ArrowImage2(new TImage(this)),
      ArrowImage3(new TImage(this)),
      ArrowImage4(new TImage(this)),
      SmallHornButton(new ox::TOXButton(this)),
      WebBrowserRushAd(new web::TWebBrowser(this)),
      FSeatView(std::make_unique<TSeatView>())
{
    SetName(Name);
    SetBounds(0, 0, 847, 643);
    SetColor(clWhite);

    TitleLabel->SetName("TitleLabel");
    TitleLabel->SetParent(this);
    TitleLabel->SetBounds(8, 6, 480, 16);
    TitleLabel->ShowHint = true;

    // Top is a row number, not a pixel position, and Right picks the value column instead of the
    // caption column.
    struct TLabelPlace
    {
        TLabel *Label;
        const char *Name;
        const char *Caption;
        int Top;
        bool Right;
    } labels[] = {
        {Label1, "Label1", "闯关符:", 0, false},
        {LabelJiangquan, "LabelJiangquan", "奖  券:", 1, false},
        {Label3, "Label3", "比赛场数:", 2, false},
        {Label4, "Label4", "过关场数:", 3, false},
        {SymCountLabel, "SymCountLabel", "0", 0, true},
        {TokenCountLabel, "TokenCountLabel", "0", 1, true},
        {RaceCountLabel, "RaceCountLabel", "0", 2, true},
        {PassRaceCountLabel, "PassRaceCountLabel", "0", 3, true},
    };
    const struct
    {
        TImage *Image;
        const char *Name;
        int Row;
    } arrows[] = {{ArrowImage1, "ArrowImage1", 0},
                  {ArrowImage2, "ArrowImage2", 1},
                  {ArrowImage3, "ArrowImage3", 2},
                  {ArrowImage4, "ArrowImage4", 3}};
    for (const auto &a : arrows) {
        a.Image->SetName(a.Name);
        a.Image->SetParent(this);
        a.Image->SetTransparent(true);
        a.Image->SetCenter(true);
        a.Image->Tag = a.Row;
    }
    for (const TLabelPlace &l : labels) {
        l.Label->SetName(l.Name);
        l.Label->SetParent(this);
        l.Label->SetCaption(l.Caption);
        l.Label->SetBounds(0, 0, 80, 14);
        // Row and column are packed into Tag for Resize: RaceCountLabel has row 2 and the right
        // column, so its Tag is 5, and 5 / 2 = 2 with the low bit set leads back to them.
        l.Label->Tag = l.Top * 2 + (l.Right ? 1 : 0);
        if (l.Right)
            l.Label->SetAlignment(taRightJustify);
    }

    LevelListView->SetName("LevelListView");
    LevelListView->SetParent(this);
    LevelListView->SetControlVertSpace(20);
    LevelListView->SetBorderSpace(20);
    LevelListView->SetColor(TColor(3289650));

    RecvRichEdit->SetName("RecvRichEdit");
    RecvRichEdit->SetParent(this);
    RecvRichEdit->SetReadOnly(true);
    RecvRichEdit->OnClick = [this](TObject *) { RecvRichEditClick(); };
    // Notices and tips are written to the pane through this box.
    FRecvBox = std::make_unique<TRichEditChatBox>(RecvRichEdit);

    SmallHornButton->SetName("SmallHornButton");
    SmallHornButton->SetParent(this);
    SmallHornButton->SetNamePathStr("System.Button");
    SmallHornButton->SetCaption("小喇叭(&S)");
    SmallHornButton->OnClick = [this](TObject *Sender) { SmallHornButtonClick(Sender); };
    MakePictureButtons();

    CheckConnectedTimer->SetEnabled(false);
    CheckConnectedTimer->SetInterval(1000);
    // The timer ticks each second, but a check goes out once ConnCheckMs has passed since
    // FConnTick. The tick is renewed before the call, so a check that fails is not repeated at the
    // next second.
    CheckConnectedTimer->SetOnTimer([this](TObject *) {
        if (!FOpened || zu::GetTickDiff(FConnTick, Now()) < ConnCheckMs)
            return;
        FConnTick = Now();
        if (zu::THvNetBusiness *b = Business())
            b->CheckRushConnection();
    });
    UserCountTimer->SetEnabled(false);
    UserCountTimer->SetInterval(1000);
    UserCountTimer->SetOnTimer([this](TObject *) {
        if (!FOpened || zu::GetTickDiff(FUserCountTick, Now()) <= UserCountMs)
            return;
        FUserCountTick = Now();
        if (zu::THvNetBusiness *b = Business())
            b->SendRushGetUserCount();
    });
    // A one-shot behind EnterFirstLevelSoon and the end of the log-in. It is switched off before
    // DoEnterLevel, so that a later tick cannot enter again, and the first tile must still be in
    // state 0 when it fires.
    CheckEnterGameTimer->SetEnabled(false);
    CheckEnterGameTimer->SetInterval(100);
    CheckEnterGameTimer->SetOnTimer([this](TObject *) {
        CheckEnterGameTimer->SetEnabled(false);
        if (TZRBRushLevelControl *first = LevelTile(0); first && first->State() == 0)
            first->DoEnterLevel();
    });
    TimerShowTips->SetEnabled(false);
    TimerShowTips->SetInterval(5000);
    TimerShowTips->SetOnTimer([this](TObject *) { TimerShowTipsTimer(); });
    TimerCheckTimeout->SetEnabled(false);
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *) { TimerCheckTimeoutTimer(); });
    FRefreshTick = Now();
    // Made last, just before the Resize that places it; PlaceArrangeAni passes over a null
    // pointer.
    ArrangeAni = new TArrangeAni(this);
    ArrangeAni->SetName("ArrangeAni");
    ArrangeAni->SetColor(4633343);
    ArrangeAni->SetHost(this);
    // Inside the constructor this runs the Resize of this class even for a derived page, so a
    // derived page with controls of its own must call Resize again.
    Resize();
}

TRushMatchFrame::~TRushMatchFrame()
{
    // Handlers waiting inside the page learn that it is gone before any of
    // it is torn down.
    RevokeTrackers();
    CloseRushEnterCaseDialogs(this);
    // After CloseFrame both are already null. The resets serve a page that is destroyed while
    // open, and they keep CloseFrame's order of the game loader before the event handlers.
    FLoader.reset();
    FDisper.reset();
}

namespace {

// The page's fixed measures: the right column's width and margin and the
// title bar's height.
constexpr int RightPanelWidth = 265;
constexpr int RightMargin = 10;
constexpr int TitleHeight = 28;

} // namespace

void TRushMatchFrame::Resize()
{
    const int w = std::max(0, Width()), h = std::max(0, Height());
    // At the initial size of 847 by 643, right is 847 - 265 - 10 = 572 and the list becomes 568
    // wide and 615 high.
    const int right = std::max(0, w - RightPanelWidth - RightMargin);
    LevelListView->SetBounds(0, TitleHeight, std::max(0, right - 4), std::max(0, h - TitleHeight));
    // Labels are found by type, not by name: any label other than TitleLabel that is placed
    // directly on the page is moved here and needs a Tag of row * 2 + column.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *l = dynamic_cast<TLabel *>(Controls(i)); l && l != TitleLabel) {
            // Tag 5 is row 2 of the value column: at the initial size its label goes to x 672 and
            // y 28 + 30 + 48 = 106.
            const int row = int(l->Tag / 2);
            l->SetBounds(right + ((l->Tag & 1) ? 100 : 12), TitleHeight + 30 + row * 24, 80, 14);
        } else if (auto *a = dynamic_cast<TImage *>(Controls(i)); a && a->Name().rfind("ArrowImage", 0) == 0) {
            // each row's mark, left of its caption
            a->SetBounds(right + 1, TitleHeight + 30 + int(a->Tag) * 24, 10, 14);
        }
    PlaceRightColumn(right, TitleHeight, h);
    // Must follow the list's SetBounds, since the box is centred from the list's position.
    PlaceArrangeAni();
    TBaseFrame::Resize();
}

// The same sum as right in Resize; the two have to change together. The list itself is 4 narrower.
int TRushMatchFrame::ClientPanelWidth() const
{
    return std::max(0, Width() - RightPanelWidth - RightMargin);
}

// Centring uses the constant ArrangeWidth, while the box keeps its own width and height.
void TRushMatchFrame::PlaceArrangeAni()
{
    // centred over the level area (or the intro page that takes its place)
    if (ArrangeAni)
        ArrangeAni->SetBounds(LevelListView->Left() + (LevelListView->Width() - ArrangeWidth) / 2,
                              LevelListView->Top() + ArrangeTop(), ArrangeAni->Width(), ArrangeAni->Height());
}

// ---------------------------------------------------------------- main window operations

void TRushMatchFrame::OpenFrame()
{
    if (FOpened)
        return;
    FOpened = true;
    // The log-in handlers accept answers while this is false, and the hall's handlers while it is
    // true; ShowHall makes the switch.
    FHallShown = false;
    // No user is known until OnRushAuth succeeds; -1 stands for that.
    FOwnUserId = -1;
    FChosenCaseId = -1;
    // The handlers below capture this page. CloseFrame destroys the object that holds them, so an
    // opening starts with a fresh set.
    FDisper = std::make_unique<zu::THvNetEventDisper>();
    FLoader = std::make_unique<TRushGameLoader>();
    // Must exist before BuildLevelTiles, which hands the tiles a plain pointer to it.
    FLevelSkin = std::make_unique<TZRBRushLevelCtrlSkin>(nullptr);
    FLevelSkin->GetUrl = [](const std::string &Key) { return GetUrl(Key); };
    zu::InitRushMatch(FMatch);
    zu::THvNetEventDisper &d = *FDisper;
    d.OnRushDisconnect = [this] { OnRushDisconnect(); };
    d.OnRushAuth = [this](int32_t Result, const std::string &Message, uint32_t NeedPassword) {
        OnRushAuth(Result, Message, NeedPassword);
    };
    d.OnRushGetMatchInfo = [this](int32_t Result, const std::string &Message, const zu::TRushMatch &M,
                                  const zu::TProductBaseInfoAry &P) { OnRushGetMatchInfo(Result, Message, M, P); };
    d.OnRushGetLevelList = [this](int32_t Result, const std::string &Message, const std::vector<zu::TRushLevel> &L,
                                  const zu::TIntegerArray &) { OnRushGetLevelList(Result, Message, L); };
    d.OnRushGetUserList = [this](int32_t Result, const std::string &Message,
                                 const std::vector<zu::TRushUserInfo> &U) { OnRushGetUserList(Result, Message, U); };
    // OnRushGetUserList asks for this answer, but nothing is done with it here.
    d.OnRushIsDropRet = [](int32_t, const std::string &) {};
    d.OnRushGetUserCount = [this](const std::vector<zu::TRushLevelUserCount> &C) { OnRushGetUserCount(C); };
    d.OnRushEnterQueue = [this](int32_t Result, const std::string &Message, const zu::TRushLevelBaseInfo &L,
                                const zu::TRushUserInfo &U) { OnRushEnterQueue(Result, Message, L, U); };
    d.OnRushLeaveQueue = [this](int32_t Result, const std::string &Message, const zu::TRushLevelBaseInfo &L) {
        OnRushLeaveQueue(Result, Message, L);
    };
    d.OnRushRefreshUserInfo = [this](int32_t Result, const std::string &Message, const zu::TRushUserInfo &U) {
        OnRushRefreshUserInfo(Result, Message, U);
    };
    d.OnRushChat = [this](uint32_t, uint32_t, const std::string &, const std::string &, const zu::TChatFontStyle &,
                          const std::string &Text) { OnRushChat(Text); };
    d.OnRushPluginData = [this](uint32_t Table, uint32_t, uint32_t Count, const void *Data) {
        OnRushPluginData(Table, Count, Data);
    };
    d.OnRushEnterMatchNotify = [this](uint32_t MatchId, const zu::TRushUserInfo &U) {
        OnRushEnterMatchNotify(MatchId, U);
    };
    d.OnRushLeaveMatchNotify = [this](uint32_t, uint32_t UserId) { OnRushLeaveMatchNotify(UserId); };
    d.OnRushUserStateNotify = [this](uint32_t LevelIndex, uint32_t UserId, uint32_t State,
                                     const zu::TRushLevelBaseInfo &L) {
        OnRushUserStateNotify(LevelIndex, UserId, State, L);
    };
    d.OnRushRaceStateNotify = [this](const std::vector<zu::TRushUserInfo> &List, uint32_t Starting) {
        OnRushRaceStateNotify(List, Starting);
    };
    d.OnRushUserBrokenNotify = [this](uint32_t UserId, const std::string &) { OnRushUserBrokenNotify(UserId); };
    d.OnRushForceLeaveNotify = [](uint32_t, const std::string &, const std::string &) {};
    d.OnRushScoreReportNotify = [this](const zu::TByteAry &Records, uint32_t Flag, uint32_t Table) {
        OnRushScoreReportNotify(Records, Flag, Table);
    };
    d.OnRushDropRetNotify = [this](const std::vector<zu::TRushUserInfo> &List, uint32_t Allowed) {
        OnRushDropRetNotify(List, Allowed);
    };
    // A page without result dialogs leaves this handler unset; ShowHall loads the prize pictures
    // under the same condition.
    if (UsesResultDialogs())
        d.OnRushRaceResultNotify = [this](const zu::TRushUserInfo &U, const std::string &Text) {
            OnRushRaceResultNotify(U, Text);
        };
    d.OnRushBroadcastNotify = [this](uint32_t SenderId, uint32_t Kind, const std::string &Text) {
        OnRushBroadcastNotify(SenderId, Kind, Text);
    };
    d.OnRushBroadcast = [this](int32_t Result, const std::string &Message, uint32_t, uint32_t,
                               const std::string &) { OnRushBroadcast(Result, Message); };
    FUserCountTick = Now();
    FTipsTick = Now();
    TimerShowTips->SetEnabled(true);
    ClearChatPane();
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({RecvRichEdit, LevelListView});
    // Runs as long as the page is open, and acts only when a step is armed and has taken longer
    // than StepTimeoutMs.
    TimerCheckTimeout->SetEnabled(true);
}

void TRushMatchFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before anything is torn down: handlers that run during the steps below see a closed
    // page and return, and a second CloseFrame does nothing.
    FOpened = false;
    FSteps.Disarm();
    // Its boxes, questions and dialogs go with it, answered as Cancel.
    EndPageWaits(this);
    if (Visible() && HandleAllocated()) {
        try {
            SetFocus();
        } catch (const std::exception &) {
            // a page that cannot take the focus closes all the same
            zu::Swallowed("TRushMatchFrame::CloseFrame");
        }
    }
    // The timers stop before the objects their handlers use are released.
    TimerCheckTimeout->SetEnabled(false);
    TimerShowTips->SetEnabled(false);
    CheckConnectedTimer->SetEnabled(false);
    CheckEnterGameTimer->SetEnabled(false);
    UserCountTimer->SetEnabled(false);
    ArrangeAni->Stop();
    // The dialogs this page opened go first: none may act or read for it.
    CloseRushEnterCaseDialogs(this);
    CloseResultDialogs();
    FPageBoxes.CloseAll();
    // Nothing would follow a trade for a hall that is gone.
    if (std::exchange(FExchangeOpened, false) && Host)
        Host->CloseExchangeDialog();
    if (zu::THvNetBusiness *b = Business())
        b->CloseRushConnection();
    // The game stops before the seats it reads go; the tiles before their skin.
    FLoader.reset();
    // The seat view holds a plain pointer to the users, dropped once the loader that read the
    // seats is gone.
    FSeatView->Users = nullptr;
    // FTiles holds plain pointers to the list's controls. Emptying it first keeps LevelTile from
    // handing out a tile that is being removed.
    FTiles.clear();
    LevelListView->Clear();
    FLevelSkin.reset();
    FDisper.reset();
}

// Has to come before LoginServer, which connects to FArea's host and port; ShowHall builds the
// title from the same three values.
void TRushMatchFrame::SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                  const zu::TCardAreaInfo &Area)
{
    FAreaCaption = Caption;
    FGame = Game;
    FArea = Area;
}

// True means that the timer was started, not that a level was entered: the first tile may be
// missing or busy when the timer fires.
bool TRushMatchFrame::EnterFirstLevelSoon()
{
    if (!FOpened || !FHallShown)
        return false;
    CheckEnterGameTimer->SetEnabled(true);
    return true;
}

void TRushMatchFrame::SetHallVisible(bool Visible)
{
    // The loader exists between OpenFrame and CloseFrame, so outside that span the call does
    // nothing.
    if (FLoader)
        FLoader->SetHallVisible(Visible);
}

void TRushMatchFrame::ShowSystemNotice(const std::string &Text)
{
    AppendSystemText(FRecvBox.get(), Text);
    if (FLoader)
        FLoader->ShowSystemNotice(Text);
}

void TRushMatchFrame::WndProc(TMessage &Message)
{
    // The game's closing message ends here and is not passed to the base class.
    if (Message.Msg == WM_CARD_GAME_CLOSE) {
        WMGameClosed();
        return;
    }
    TBaseFrame::WndProc(Message);
}

// ---------------------------------------------------------------- steps

void TRushMatchFrame::MarkStep()
{
    FSteps.Mark();
}

void TRushMatchFrame::ArmTimeout()
{
    FSteps.Arm();
}

// On false the caller must return without touching a member, since the page may have been closed
// or destroyed during the wait.
bool TRushMatchFrame::WaitStep(win::DWORD Ms, const TTracker &AliveTracker)
{
    return FSteps.Wait(Ms, FOpened, AliveTracker);
}

void TRushMatchFrame::LeavePage()
{
    FSteps.Disarm();
    if (Host) {
        ICardRoomHost *host = Host;
        // The progress page goes first. Closing this page's own kind may destroy the page, so
        // nothing that needs it follows, here or in the callers.
        host->ClosePage(ProgressPageKind);
        host->ClosePage(PageKind());
    } else {
        // Without a host there is no one to close the page, so it closes itself.
        CloseFrame();
    }
}

void TRushMatchFrame::FailStep(const std::string &Text, int Seconds)
{
    // The main window may take the page away: the message needs nothing of it.
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    LeavePage();
    ShowInfoMsgOwner(owner, Text, Seconds);
}

void TRushMatchFrame::TimerCheckTimeoutTimer()
{
    if (!FSteps.Expired(StepTimeoutMs))
        return;
    // Disarmed before the message is shown, so that a tick arriving while the box stands cannot
    // report the same timeout again.
    FSteps.Disarm();
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    LeavePage();
    MsgInfoOwner(owner, "登录闯关服务器失败，请稍后重试。", mtInformation, MsgDlgButton(mbOK), 0, 0);
}

void TRushMatchFrame::Inform(const std::string &Text, int Seconds)
{
    // A request that timed out fails with no message from the server: a box
    // without text would tell the player nothing.
    if (Text.empty())
        return;
    FPageBoxes.ShowInfo(Host ? Host->MessageOwner() : nullptr, Text, Seconds);
}

int TRushMatchFrame::Ask(const std::string &Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int FocusIndex,
                         int Seconds)
{
    // Marks the page as waiting for as long as the dialog stands; EndPageWaits in CloseFrame ends
    // such waits with Cancel. Callers must test PageLives before they use the page again.
    const TPageWait wait(this);
    return ShowMessageDlg(Host ? Host->MessageOwner() : nullptr, Text, Kind, Buttons, FocusIndex, Seconds);
}

void TRushMatchFrame::AppendNoticeLine(const std::string &Text)
{
    // The notice font: 宋体, black, size 9, bold; no sign picture. Each
    // notice ends its line.
    IChatTextBox *box = FRecvBox.get();
    // The prefix keeps the line from being empty, so back() is valid even for an empty Text.
    std::string line = "※ " + Text;
    // A text that brings its own line end gets no second one: "a" becomes "a\r", while "a\r\n"
    // stays.
    if (line.back() != '\r' && line.back() != '\n')
        line += "\r";
    box->BeginUpdate();
    // The pane is read-only for the player and is opened just for the insertion.
    box->SetReadOnly(false);
    try {
        box->SelectToEnd();
    } catch (const std::exception &) {
        // the text then goes where the caret is
        zu::Swallowed("TRushMatchFrame::AppendNoticeLine");
    }
    box->SetTextStyle("宋体", 9, 0, 1);
    box->InsertString(line);
    box->SetReadOnly(true);
    box->EndUpdate();
}

void TRushMatchFrame::ClearChatPane()
{
    // (a read-only pane takes no paragraph change)
    RecvRichEdit->SetReadOnly(false);
    RecvRichEdit->Clear();
    RecvRichEdit->SetLineSpacing(150);
    RecvRichEdit->SetReadOnly(true);
}

void TRushMatchFrame::TimerShowTipsTimer()
{
    if (!FOpened || !cardpeople::TipDue(FTipsTick, TipIntervalMs))
        return;
    // At the line limit the whole pane is emptied, notices and chat included, rather than trimmed
    // from the top.
    if (RecvRichEdit->GetLineCount() >= ChatPaneLineLimit)
        ClearChatPane();
    cardpeople::AppendGameTip(FRecvBox.get(), FGame.Key);
}

void TRushMatchFrame::RecvRichEditClick()
{
    cardpeople::OpenPaneLink(RecvRichEdit);
}

std::string TRushMatchFrame::NoticeText() const
{
    return RecvRichEdit->GetPlainTextA(0);
}

// ---------------------------------------------------------------- log-in chain

void TRushMatchFrame::LoginServer(const zu::TCardGameInfo &Game)
{
    // The log-in is a chain in which each answer sends the next request: authorisation, match
    // info, level list, user list, then ShowHall. An answer is dropped on a closed page, and a
    // failed one ends the chain through FailStep. Otherwise the answer is stored, and the step is
    // marked before the next request goes out.
    if (!FOpened)
        return;
    // The tracker lives on the stack, so it can still be asked when the page was destroyed during
    // the wait.
    const TTracker alive(this);
    ArmTimeout();
    FRushGameInfo = Game;
    MarkStep();
    if (!WaitStep(2000, alive))
        return; // closed meanwhile: no connection is opened for a page that went
    zu::THvNetBusiness *b = Business();
    zu::TNetAddr addr{};
    // A result of 0 means that host and port make no address; the message then names the host.
    if (!b || zu::MakeSockAddr(FArea.ServerHost, FArea.ServerPort, addr) == 0) {
        FailStep(std::string(LoginFailed) + FArea.ServerHost, 10);
        return;
    }
    try {
        b->SendRushAuth(addr);
    } catch (const std::exception &E) {
        FailStep(std::string(LoginFailed) + E.what(), 10);
    }
}

void TRushMatchFrame::OnRushAuth(int32_t Result, const std::string &Message, uint32_t NeedPassword)
{
    // An answer that comes after the hall is up is ignored, so it cannot run the chain a second
    // time.
    if (!FOpened || FHallShown)
        return;
    const TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    if (Result != 0) {
        FailStep(LoginFailed + Message, 10);
        return;
    }
    ArmTimeout();
    zu::THvNetBusiness *b = Business();
    // Widened to 64 bits, so that -1 for no user stays apart from any 32-bit id.
    FOwnUserId = b && b->SelfInfo ? int64_t(b->SelfInfo->GetUserID()) : -1;
    if (Host)
        Host->SetProgressHint("GettingRushMatchInfo");
    std::string password;
    if (NeedPassword) {
        // The time the player takes to type is no silence of the server;
        // a drop meanwhile is told as soon as the connection check finds it.
        FSteps.Disarm();
        FConnTick = Now();
        CheckConnectedTimer->SetEnabled(true);
        bool ok = false;
        {
            // The inner scope ends the wait mark as soon as the dialog returns, before the page is
            // tested.
            const TPageWait wait(this);
            ok = InputQueryEx("提示信息", "进入“" + FArea.AreaName + "”需要密码，请输入：", password, true, false,
                              0);
        }
        // The dialog lets other events run, and the page may have closed behind it; members are
        // used only after this test.
        if (!PageLives(alive, this))
            return;
        // A cancelled or empty entry leaves the page without an error message, as it is the
        // player's own choice.
        if (!ok || password.empty()) {
            LeavePage();
            return;
        }
        ArmTimeout();
    }
    MarkStep();
    // Asked for again because the connection object read before the password dialog may be gone by
    // now.
    if ((b = Business()) != nullptr)
        b->SendRushGetMatchInfo(password);
}

void TRushMatchFrame::OnRushGetMatchInfo(int32_t Result, const std::string &Message, const zu::TRushMatch &Match,
                                         const zu::TProductBaseInfoAry &Products)
{
    if (!FOpened || FHallShown)
        return;
    const TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    if (Result != 0) {
        FailStep(LoginFailed + Message, 10);
        return;
    }
    ArmTimeout();
    FMatch = Match;
    FTokens = Products;
    // The server's name for the ticket product replaces the caption set in the constructor. An
    // empty name keeps that caption, and the search ends at the first match.
    for (const zu::TProductBaseInfo &p : FTokens)
        if (p.ProductId == TicketProductId) {
            if (!p.Name.empty())
                LabelJiangquan->SetCaption(p.Name + ":");
            break;
        }
    if (Host)
        Host->SetProgressHint("GettingRushLevelInfo");
    MarkStep();
    if (zu::THvNetBusiness *b = Business())
        b->SendRushGetLevelList();
}

void TRushMatchFrame::OnRushGetLevelList(int32_t Result, const std::string &, const std::vector<zu::TRushLevel> &Levels)
{
    if (!FOpened || FHallShown)
        return;
    const TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    if (Result != 0) {
        FailStep("获取关次信息失败！ 请稍后重试！", 5);
        return;
    }
    ArmTimeout();
    FLevels = Levels;
    // Runs parallel to FLevels. All levels count as open until OnRushGetUserCount brings the
    // server's flag.
    FLevelOpen.assign(FLevels.size(), 1);
    if (Host)
        Host->SetProgressHint("GettingUserList");
    MarkStep();
    if (zu::THvNetBusiness *b = Business())
        b->SendRushGetUserList();
}

void TRushMatchFrame::OnRushGetUserList(int32_t Result, const std::string &Message,
                                        const std::vector<zu::TRushUserInfo> &Users)
{
    if (!FOpened || FHallShown)
        return;
    const TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    if (Result != 0) {
        FailStep("获取用户信息失败！ 请稍后重试！ \r原因: " + Message, 10);
        return;
    }
    // The last answer has come, so no silence of the server needs watching from here on.
    FSteps.Disarm();
    // Stored before ShowHall, which reads the player's own record for the labels and the tiles.
    FUsers = Users;
    ShowHall();
    // Showing the hall calls into the host and the derived page, either of which may end with this
    // page closed.
    if (!PageLives(alive, this))
        return;
    MarkStep();
    if (zu::THvNetBusiness *b = Business()) {
        b->SendRushIsDropRet();
        b->SendRushGetUserCount();
    }
    // Both ticks start now, so the first connection check and the first count request come a full
    // interval later.
    FConnTick = Now();
    CheckConnectedTimer->SetEnabled(true);
    FUserCountTick = Now();
    UserCountTimer->SetEnabled(true);
    // A visit that was waiting for this area goes straight on to the first level, through the same
    // timer as EnterFirstLevelSoon.
    if (Host && Host->TakePendingRushArea(int32_t(FArea.AreaId)))
        CheckEnterGameTimer->SetEnabled(true);
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetLastExitState(1, int32_t(FArea.AreaId));
}

void TRushMatchFrame::OnRushGetUserCount(const std::vector<zu::TRushLevelUserCount> &Counts)
{
    if (!FOpened || !FHallShown)
        return;
    // Value1 is the level's id; counts for an id that is not in FLevels are skipped. A Value4 of 0
    // closes the level, and RefreshLevelTile carries that to the tile.
    for (const zu::TRushLevelUserCount &c : Counts) {
        const int i = LevelIndexOf(c.Value1);
        if (i < 0)
            continue;
        FLevels[size_t(i)].BaseInfo.UserCount1 = c.Value2;
        FLevels[size_t(i)].BaseInfo.UserCount2 = c.Value3;
        FLevelOpen[size_t(i)] = c.Value4;
        RefreshLevelTile(i);
    }
}

void TRushMatchFrame::OnRushDisconnect()
{
    if (!FOpened)
        return;
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    LeavePage();
    ShowInfoMsgOwner(owner, "与闯关赛服务器连接中断！请重新进入！", 10);
}

// ---------------------------------------------------------------- the hall

void TRushMatchFrame::ShowHall()
{
    // Set before the host is called, so that a late log-in answer is refused while the pages
    // change.
    FHallShown = true;
    const TTracker alive(this);
    if (Host) {
        Host->ClosePage(ProgressPageKind);
        Host->ShowPage(PageKind(), " " + FMatch.Name + " ");
        Host->SetGameListVisible(true);
    }
    // Changing pages in the host may close this one, and the lines below use its members.
    if (!PageLives(alive, this))
        return;
    const std::string title = FAreaCaption + "->" + FGame.Name + "->" + FArea.AreaName;
    TitleLabel->SetCaption(title);
    TitleLabel->Hint = title;
    UpdateOwnLabels();
    LoadArrowImages();
    ClearChatPane();
    AppendNoticeLine("欢迎进入" + FMatch.Name + "\r\n");
    LoadPictureButtons();
    BuildLevelTiles();
    if (UsesResultDialogs())
        if (TRushUserPrizeForm *prize = GetRushUserPrizeForm())
            prize->LoadImages(MatchClassId());
    if (const std::string ad = GetUrl("RushAd"); !ad.empty())
        WebBrowserRushAd->Navigate(ad);
    // Follows BuildLevelTiles, which gives the tiles their level but neither the token count nor
    // the enterable flag.
    RefreshAllTiles();
    // Comes last, so that a derived page can cover or hide parts of a finished hall.
    HallDisplayed();
}

void TRushMatchFrame::LoadArrowImages()
{
    const std::string clsid = MatchClassId();
    TPicture arrow;
    try {
        if (!clsid.empty())
            arrow.LoadFromFile(GetRushImagePath(clsid, "RushArrow.png"));
    } catch (const std::exception &) {
        // the rows go without their marks
        zu::Swallowed("TRushMatchFrame::LoadArrowImages");
    }
    // When the picture cannot be loaded, or no class id is known, arrow is still empty and the
    // four marks show nothing.
    for (TImage *image : {ArrowImage1, ArrowImage2, ArrowImage3, ArrowImage4})
        image->SetPicture(&arrow);
}

void TRushMatchFrame::BuildLevelTiles()
{
    const std::string clsid = MatchClassId();
    // The skin's pictures are loaded before the first tile is made, because that tile is asked for
    // its preferred size below.
    if (FLevelSkin && !clsid.empty()) {
        FLevelSkin->SetPath(GetRushImageDir(clsid));
        FLevelSkin->LoadImages();
    }
    TPicture background;
    try {
        if (!clsid.empty())
            background.LoadFromFile(GetRoomBgImagePath(clsid));
    } catch (const std::exception &) {
        // the list keeps its plain colour
        zu::Swallowed("TRushMatchFrame::BuildLevelTiles");
    }
    LevelListView->SetBackground(&background);
    // The pointers go before the controls, in the same order as in CloseFrame.
    FTiles.clear();
    LevelListView->Clear();
    for (const zu::TRushLevel &level : FLevels) {
        auto *tile = new TZRBRushLevelControl(LevelListView);
        tile->OnEnterLevel = [this](TObject *Sender, TZRBRushLevelControl *Control, uint8_t State) {
            LevelEnter(Sender, Control, State);
        };
        // The tile keeps a plain pointer, which is why CloseFrame drops the tiles before the skin.
        tile->Skin = FLevelSkin.get();
        tile->SetLevelInfo(level);
        tile->SetState(0);
        // The first tile sets the cell size for the whole list, before any tile is added. A size
        // of zero leaves the list's own cell size.
        if (FTiles.empty()) {
            const TPoint size = tile->GetPreferredSize();
            if (size.X > 0 && size.Y > 0) {
                LevelListView->SetControlWidth(size.X);
                LevelListView->SetControlHeight(size.Y);
            }
        }
        LevelListView->AddControl(tile);
        // Tiles are added in the order of FLevels, so one index serves FLevels, FLevelOpen and
        // FTiles.
        FTiles.push_back(tile);
    }
    ArrangeAni->BringToFront();
}

// Takes any index and gives null outside the list, so the -1 of LevelIndexOf can be passed
// straight on.
TZRBRushLevelControl *TRushMatchFrame::LevelTile(int Index) const
{
    return Index >= 0 && size_t(Index) < FTiles.size() ? FTiles[size_t(Index)] : nullptr;
}

TZRBRushLevelControl *TRushMatchFrame::LevelTileById(uint32_t LevelId) const
{
    return LevelTile(LevelIndexOf(LevelId));
}

int TRushMatchFrame::LevelIndexOf(uint32_t LevelId) const
{
    for (size_t i = 0; i < FLevels.size(); ++i)
        if (FLevels[i].BaseInfo.LevelId == LevelId)
            return int(i);
    return -1;
}

// Kind 0 adds up the products whose token kind is 2 or higher; another Kind gives the count of the
// first product of that kind. With kinds 1, 2 and 3 held 5, 4 and 2 times, Kind 0 gives 6, Kind 1
// gives 5 and Kind 7 gives 0.
int64_t TRushMatchFrame::LevelItemCount(int UserIndex, uint32_t Kind) const
{
    if (UserIndex < 0 || size_t(UserIndex) >= FUsers.size())
        return 0;
    int64_t sum = 0;
    for (const zu::TUserProduct &p : FUsers[size_t(UserIndex)].ExpUserInfo.Products) {
        auto token = std::find_if(FTokens.begin(), FTokens.end(),
                                  [&](const zu::TProductBaseInfo &T) { return T.ProductId == p.ProductId; });
        // A product that the match info did not list has no known kind and is not counted.
        if (token == FTokens.end())
            continue;
        if (Kind == 0) {
            if (token->Kind >= 2)
                sum += p.Count;
        } else if (token->Kind == Kind) {
            return p.Count;
        }
    }
    return sum;
}

void TRushMatchFrame::RefreshLevelTile(int LevelIndex, int UserIndex)
{
    TZRBRushLevelControl *tile = LevelTile(LevelIndex);
    if (!tile || size_t(LevelIndex) >= FLevels.size())
        return;
    const zu::TRushLevel &level = FLevels[size_t(LevelIndex)];
    // A level without an entry in FLevelOpen counts as closed.
    tile->Enterable = size_t(LevelIndex) < FLevelOpen.size() && FLevelOpen[size_t(LevelIndex)] != 0;
    tile->TokenCount = LevelItemCount(UserIndex, level.BaseInfo.Kind);
    tile->SetLevelInfo(level);
}

void TRushMatchFrame::RefreshLevelTile(int LevelIndex)
{
    // Until the player's own record is found the tile stays unchanged, since its token count comes
    // from that record.
    const int own = OwnIndex();
    if (own >= 0)
        RefreshLevelTile(LevelIndex, own);
}

void TRushMatchFrame::RefreshAllTiles()
{
    for (size_t i = 0; i < FLevels.size(); ++i)
        RefreshLevelTile(int(i));
}

void TRushMatchFrame::SetLevelState(int LevelIndex, uint8_t State)
{
    if (TZRBRushLevelControl *tile = LevelTile(LevelIndex))
        tile->SetState(State);
}

void TRushMatchFrame::UpdateOwnLabels()
{
    const int own = OwnIndex();
    if (own < 0)
        return;
    const zu::TRushUserInfo &u = FUsers[size_t(own)];
    SymCountLabel->SetCaption(std::to_string(LevelItemCount(own, 1)));
    // Tickets are found by product id, not by kind as the count above. A player without the
    // product sees 0.
    int64_t tickets = 0;
    for (const zu::TUserProduct &p : u.ExpUserInfo.Products)
        if (p.ProductId == TicketProductId) {
            tickets = p.Count;
            break;
        }
    TokenCountLabel->SetCaption(std::to_string(tickets));
    RaceCountLabel->SetCaption(std::to_string(u.RaceCount));
    PassRaceCountLabel->SetCaption(std::to_string(u.PassedRaceCount));
}

void TRushMatchFrame::RefreshButtonClick()
{
    // A refused click does not renew FRefreshTick, so repeated clicks do not lengthen the wait.
    // The constructor sets the tick too, so a click right after the page is made can be refused as
    // well.
    if (zu::GetTickDiff(FRefreshTick, Now()) < RefreshIntervalMs) {
        const TPageWait wait(this);
        ShowInfoDlgOwner(Host ? Host->MessageOwner() : nullptr, "请不要频繁刷新！", 5);
        return;
    }
    FRefreshTick = Now();
    // The -1 kept before the log-in fails this test, so the cast below never gets a negative id.
    if (FOwnUserId > 10)
        if (zu::THvNetBusiness *b = Business())
            b->SendRushRefreshUserInfo(uint32_t(FOwnUserId));
}

void TRushMatchFrame::ExitButtonClick()
{
    const TTracker alive(this);
    const int answer = Ask("您真的要退出闯关赛吗？", mtConfirmation, mbYesNo, 1, 5);
    // When the page closes while the question stands, the question is answered as Cancel;
    // PageLives then keeps that answer from leaving a second time.
    if (!PageLives(alive, this) || answer == mrNo)
        return;
    LeavePage();
}

std::string TRushMatchFrame::MatchClassId() const
{
    // The match's own key goes first, then the game given to LoginServer, then the area's game.
    // The last is returned untested and may be empty, which callers check before they build a
    // path.
    if (zu::IsClsId(FMatch.GameKey))
        return FMatch.GameKey;
    return zu::IsClsId(FRushGameInfo.Key) ? FRushGameInfo.Key : FGame.Key;
}
