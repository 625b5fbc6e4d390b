/*
 * Runs the page of a card area where the server arranges the game and the player sees one table.
 * OpenFrame wires the network events, and the answers then drive the login: OnCardAuth requests
 * the room list, OnCardGetRoomList enters a room, and OnCardEnterRoom fills the users and tables.
 * A wish to play goes through ChairClick and SendSit; OnCardBeginGameNotify later seats the
 * players and starts the plug-in through FLoader. These steps share FUsers, FCurrentRoom and the
 * two pending flags. Code that may pump messages has to check through a TTracker that the page
 * still exists before it goes on.
 */
#include "BigRoomCardTableListFra.h"

#include <algorithm>
#include <utility>

#include "ArrangeAni.h"
#include "BaseFrm.h"
#include "CardRoomPeople.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXWindow.h"
#include "OxelRichEdit.h"
#include "RichEditChatBox.h"
#include "ZRBListView.h"
#include "SysDM.h"
#include "ZRBWebBrowser.h"
#include "ZnNetManager.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "web/WebBrowser.h"
#include "win/WinFiles.h"
#include "win/WinTime.h"

using namespace vcl;

namespace {

// The arrange animation's colour (red in the low byte).
constexpr TColor ArrangeColor = 0x9E7151;

// The hour-glass while a game starts.
class TWaitCursor
{
public:
    // Tying the cursor to an object's lifetime restores it on every way out of StartTableGame,
    // exceptions included.
    TWaitCursor() { zu::SetWaitCursor(); }
    ~TWaitCursor() { zu::RestoreCursor(); }
};

// Null before the network manager or its business object exists, so callers test the result each
// time.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// The tick count wraps to 0 after about 49.7 days, so elapsed time is taken with GetTickDiff and
// not by comparing two ticks.
win::DWORD Now()
{
    return win::GetTickCount();
}

// The logged-in user's own display name and face.
std::string SelfDisplayName()
{
    zu::THvNetBusiness *b = Business();
    if (!b || !b->SelfInfo)
        return {};
    // A nickname made of blanks trims to nothing and gives way to the user name. DisplayName
    // applies the same rule to the other players.
    const std::string nick = Trim(b->SelfInfo->BaseUserInfo.NickName);
    return nick.empty() ? b->SelfInfo->BaseUserInfo.UserName : nick;
}

} // namespace

// ---------------------------------------------------------------- the main window's page

namespace {

// Hands each request on unchanged to the main window's host, which it points to but does not own.
class TMainFormBigRoomHost : public ICardRoomHost
{
public:
    explicit TMainFormBigRoomHost(ICardRoomHost *Main) : FMain(Main) {}
    void ClosePage(int Kind) override { FMain->ClosePage(Kind); }
    void ShowPage(int Kind, const std::string &Caption) override { FMain->ShowPage(Kind, Caption); }
    void SetProgressHint(const std::string &Name) override { FMain->SetProgressHint(Name); }
    void SetGameListVisible(bool Visible) override { FMain->SetGameListVisible(Visible); }
    TControl *MessageOwner() override { return FMain->MessageOwner(); }
    bool ShowExchangeDialog(int HintKind, int64_t Beans) override { return FMain->ShowExchangeDialog(HintKind, Beans); }
    void CloseExchangeDialog() override { FMain->CloseExchangeDialog(); }

private:
    ICardRoomHost *FMain;
};

} // namespace

TBaseFrame *MakeBigRoomPage(TComponent *Owner)
{
    // Made on the first call and shared by all later pages, so it outlives them.
    // MainFormCardRoomHost is asked only that once: its result must be valid by then and stay
    // valid.
    static TMainFormBigRoomHost host(MainFormCardRoomHost());
    auto *page = CreateForm<TBigRoomCardTableListFrame>(Owner);
    page->Host = &host;
    return page;
}

// ---------------------------------------------------------------- construction

TBigRoomCardTableListFrame::TBigRoomCardTableListFrame(TComponent *AOwner)
    : TCardAreaFrame(AOwner, BigRoomPageKind),
      TitleLabel(new TLabel(this)),
      ExitHallButton(new ox::TOXButton(this)),
      SmallHornButton(new ox::TOXButton(this)),
      TableListBeveler(new TPanel(this)),
      TableListView(new TZRBControlListView(this)),
      WebBrowserGameIntro(new TZRBWebBrowser(this)),
      ZRBCardTableCtrlSkin(new TZRBCardTableCtrlSkin(this)),
      RoomListTreeView(new TTreeView(this)),
      RefreshUserCountTimer(new TTimer(this)),
      TimerShowTips(new TTimer(this)),
      TimerCheckTimeout(new TTimer(this))
{
    SetName("BigRoomCardTableListFrame");
    SetBounds(0, 0, 800, 560);

    PlaceTitleBar(TitleLabel, {{ExitHallButton, "ExitHallButton", "关闭房间(&X)", 320},
                               {SmallHornButton, "SmallHornButton", "小喇叭(&S)", 410}});
    ExitHallButton->OnClick = [this](TObject *Sender) { ExitHallButtonClick(Sender); };

    TableListBeveler->SetName("TableListBeveler");
    TableListBeveler->SetParent(this);
    TableListBeveler->SetCaption("");
    TableListBeveler->SetBounds(0, 28, 580, 532);
    TableListView->SetName("TableListView");
    TableListView->SetParent(TableListBeveler);
    TableListView->SetBounds(0, 0, 580, 532);
    TableListView->SetVisible(false); // the introduction page stands in its place
    WebBrowserGameIntro->SetName("WebBrowserGameIntro");
    WebBrowserGameIntro->SetParent(TableListBeveler);
    WebBrowserGameIntro->SetBounds(0, 0, 580, 532);
    // The introduction page asks to play through its script (window.close).
    WebBrowserGameIntro->UIProperties()->EnableScripting = true;
    WebBrowserGameIntro->UIProperties()->Apply();
    WebBrowserGameIntro->Loaded();
    // Without a browser no handler is attached, and the introduction page then has no way to ask
    // for a game.
    if (web::TBrowser *browser = WebBrowserGameIntro->Browser())
        browser->OnWindowClosing = [this](web::TBrowser &, const web::TPageFields &, bool &Cancel) {
            GameIntroWindowClosing(Cancel);
        };
    ZRBCardTableCtrlSkin->SetName("ZRBCardTableCtrlSkin");

    // The user list, the room tree and the system pane are the page's data;
    // they stay hidden.
    RoomListTreeView->SetName("RoomListTreeView");
    RoomListTreeView->SetParent(this);
    RoomListTreeView->SetBounds(584, 28, 216, 0);
    RoomListTreeView->SetVisible(false);

    // Two timers wait: this one until a room is entered, TimerShowTips until OpenFrame.
    // TimerCheckTimeout runs from construction on.
    RefreshUserCountTimer->SetEnabled(false);
    RefreshUserCountTimer->SetInterval(10000);
    TimerShowTips->SetEnabled(false);
    TimerShowTips->SetInterval(5000);
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *Sender) { TimerCheckTimeoutTimer(Sender); });
    TimerCheckTimeout->SetEnabled(true);
    InitPeopleSide();
    LayoutPage();
}

TBigRoomCardTableListFrame::~TBigRoomCardTableListFrame()
{
    // Handlers waiting inside the page learn it is gone before anything of
    // it is torn down.
    RevokeTrackers();
    // Covers a page destroyed without CloseFrame. After a CloseFrame that ran to its end both are
    // already null and nothing happens here.
    FLoader.reset();
    FDisper.reset();
}

void TBigRoomCardTableListFrame::InitFrame()
{
    TBaseFrame::InitFrame();
    if (FArrangeAni)
        return;
    // Made without an owner, so DoneFrame has to delete it. The test above lets InitFrame run
    // again without leaking a second one.
    FArrangeAni = new TArrangeAni(nullptr);
    FArrangeAni->SetColor(ArrangeColor);
    FArrangeAni->SetHost(TableListBeveler);
}

void TBigRoomCardTableListFrame::DoneFrame()
{
    delete FArrangeAni;
    // PlaceArrangeAni, StartArrangeAni and StopArrangeAni test this pointer, so they may still be
    // called after DoneFrame.
    FArrangeAni = nullptr;
    TBaseFrame::DoneFrame();
}

namespace {

constexpr int TitleBarHeight = 28;
constexpr int RightColumnWidth = 216;

} // namespace

// Splits the page into the table area and a fixed right column with a gap of 2. At 800 by 560 the
// right part starts at 800 - 216 = 584, the table area is 584 by 532, and the right column begins
// at 586 and is 214 wide. The max calls keep sizes from going negative on a page narrower than the
// column or lower than the title bar.
void TBigRoomCardTableListFrame::LayoutPage()
{
    const int w = std::max(0, Width()), h = std::max(0, Height());
    const int rightLeft = std::max(0, w - RightColumnWidth);
    TableListBeveler->SetBounds(0, TitleBarHeight, rightLeft, std::max(0, h - TitleBarHeight));
    TableListView->SetBounds(0, 0, TableListBeveler->Width(), TableListBeveler->Height());
    WebBrowserGameIntro->SetBounds(0, 0, TableListBeveler->Width(), TableListBeveler->Height());
    LayoutRightColumn(rightLeft + 2, TitleBarHeight, std::max(0, w - rightLeft - 2), std::max(0, h - TitleBarHeight));
    PlaceArrangeAni();
}

void TBigRoomCardTableListFrame::Resize()
{
    LayoutPage();
    TBaseFrame::Resize();
}

// ---------------------------------------------------------------- main window operations

void TBigRoomCardTableListFrame::OpenFrame()
{
    // A second call while the page is open must not replace the dispatcher and loader that are in
    // use.
    if (FOpened)
        return;
    FOpened = true;
    // This value means that the own user is not known yet. OnCardAuth replaces it, and GetSelfUser
    // returns null until then.
    FOwnUserId = uint32_t(-1);
    FFirstEntry = true;
    FStandPending = false;
    FSitPending = false;
    FInRoom = false;
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({UserListView, RoomListTreeView, SysRichEdit, TableListView});
    TableListView->CenterSingle = true;
    RoomListTreeView->Items()->Clear();
    FUsers.clear();
    FPreviousUsers.clear();

    // The callbacks below capture this page, which is why CloseFrame and the destructor both drop
    // the dispatcher. A new one is made for each opening.
    FDisper = std::make_unique<zu::THvNetEventDisper>();
    FLoader = std::make_unique<TBigRoomCardGameLoader>(this);
    zu::THvNetEventDisper &d = *FDisper;
    d.OnCardDisconnect = [this] { OnCardDisconnect(); };
    d.OnCardAuth = [this](int32_t Result, const std::string &Message, uint32_t NeedPassword,
                          const zu::TCardAuthPairList &) { OnCardAuth(Result, Message, NeedPassword); };
    d.OnCardGetRoomList = [this](int32_t Result, const std::string &Message,
                                 const std::vector<zu::TCardRoomServerInfo> &Rooms, const zu::TCardRoomRuleAry &Rules,
                                 int32_t RoomId) { OnCardGetRoomList(Result, Message, Rooms, Rules, RoomId); };
    d.OnCardEnterRoom = [this](int32_t Result, const std::string &Message, const std::vector<zu::TCardUserInfo> &Users,
                               const zu::TIntegerArray &, const std::vector<zu::TCardTabMstStateMini> &States) {
        OnCardEnterRoom(Result, Message, Users, States);
    };
    // SitKind repeats the first argument of SendCardUserSit: SendSit passes 1 and SendStandUp
    // passes 0.
    d.OnCardUserSit = [this](int32_t Result, const std::string &Message, uint32_t SitKind, int32_t Table, int32_t Chair,
                             const zu::TCardUserFirstEnterTableRule &) {
        OnCardUserSit(Result, Message, SitKind != 0, Table, Chair);
    };
    d.OnCardPluginData = [this](uint32_t Table, uint32_t, uint32_t Count, const void *Data) {
        OnCardPluginData(static_cast<int32_t>(Table), Count, Data);
    };
    d.OnCardUserReadyNotify = [this](uint32_t UserId) { OnCardUserReadyNotify(UserId); };
    d.OnCardForceLeaveNotify = [this](uint32_t ById, const std::string &, const std::string &Reason, uint32_t Code) {
        OnCardForceLeaveNotify(ById, Reason, Code);
    };
    d.OnCardGameStateNotify = [this](uint32_t Table, uint32_t State) {
        OnCardGameStateNotify(static_cast<int32_t>(Table), State);
    };
    d.OnCardScoreReportNotify = [this](const zu::TByteAry &Records, uint32_t Flag, uint32_t Table) {
        OnCardScoreReportNotify(Records, Flag, static_cast<int32_t>(Table));
    };
    d.OnCardCleanTableNotify = [this](uint32_t Table) { OnCardCleanTableNotify(static_cast<int32_t>(Table)); };
    d.OnCardBeginGameNotify = [this](uint32_t Value, uint32_t Gaming, const std::vector<zu::TCardUserInfo> &Users) {
        OnCardBeginGameNotify(Value, Gaming != 0, Users);
    };
    OpenPeopleSide();

    // Starting the interval here means that a click on a chair within SitIntervalMs of opening is
    // already refused as too frequent.
    FLastSitTick = Now();
    FTipTick = Now();
    TimerShowTips->SetEnabled(true);
    TimerCheckTimeout->SetEnabled(true);
}

void TBigRoomCardTableListFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before anything below can pump messages: handlers that arrive during the waits test
    // FOpened and return, and a nested CloseFrame does nothing.
    FOpened = false;
    FInRoom = false;
    FSteps.Disarm();
    // Its boxes, questions and dialogs go with it, answered as Cancel.
    EndPageWaits(this);
    // Emptying the introduction page waits for up to BlankPageWaitMs, and the page may be deleted
    // meanwhile. A false result therefore leaves at once, without touching a member.
    const TTracker alive(this);
    if (Visible() && HandleAllocated()) {
        // The introduction page empties before the page goes.
        if (!FSteps.EmptyWebPage(WebBrowserGameIntro, BlankPageWaitMs, alive))
            return;
        try {
            SetFocus();
        } catch (const std::exception &) {
            // a page that cannot take the focus closes all the same
            zu::Swallowed("TBigRoomCardTableListFrame::CloseFrame");
        }
    }
    TimerShowTips->SetEnabled(false);
    RefreshUserCountTimer->SetEnabled(false);
    // The exchange dialog this page opened goes with the page: nothing
    // would follow its trade for a room that is gone.
    if (std::exchange(FExchangeOpened, false) && Host)
        Host->CloseExchangeDialog();
    // So do its boxes counting down (the room's welcome).
    ClosePageBoxes();
    // The connection closes while the dispatcher still exists; the dispatcher itself is released
    // at the very end, after the users and rooms.
    if (zu::THvNetBusiness *b = Business())
        b->CloseCardConnection();
    StopArrangeAni();
    // The game stops before the users it was given go.
    FLoader.reset();
    RoomListTreeView->Items()->Clear();
    ClosePeopleSide();
    TableListView->Clear();
    FUsers.clear();
    FPreviousUsers.clear();
    FRoomRules.clear();
    FDisper.reset();
}

void TBigRoomCardTableListFrame::ApplySkin()
{
    TBaseFrame::ApplySkin();
    ReadUserListSelectColors(0, 0);
}

void TBigRoomCardTableListFrame::SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                             const zu::TCardAreaInfo &Area)
{
    StoreAreaInfo(Caption, Game, Area);
    // The recent partners are kept per area: known from here on.
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo && FRecentChats)
        FRecentChats->Open(static_cast<int32_t>(b->SelfInfo->GetUserID()), static_cast<int32_t>(FArea.AreaId));
}

void TBigRoomCardTableListFrame::OnCardAuth(int32_t Result, const std::string &Message, uint32_t NeedAreaPassword)
{
    // First answer of the login. StepAnswered deals with a failed result; on false the chain ends
    // here and no room list is requested.
    const TTracker alive(this);
    if (!StepAnswered(Result, Message, alive))
        return;
    FSteps.Arm();
    zu::THvNetBusiness *b = Business();
    // GetSelfUser searches FUsers by this id, so the seat, kick and game handlers depend on it
    // being set before a room is entered.
    FOwnUserId = b && b->SelfInfo ? b->SelfInfo->GetUserID() : uint32_t(-1);
    if (Host)
        Host->SetProgressHint("GettingRoomList");
    std::string password;
    // The question can keep the page waiting. When it gives no password to go on with, the room
    // list is not requested.
    if (!AskAreaPassword(NeedAreaPassword, password, alive))
        return;
    FSteps.Mark();
    // Fetched again and not taken from b, since the pointer read before the password question may
    // be out of date by now.
    if (zu::THvNetBusiness *bb = Business())
        bb->SendCardGetRoomList(password);
}

zu::TCardRoomServerInfo *TBigRoomCardTableListFrame::NodeRoom(const TTreeNode *Node)
{
    // Null for a node without room data, such as the root made in BuildRoomTree. The result points
    // into the node's own data and is invalid once the tree is cleared.
    TCardRoomNodeData *data = RoomData(Node);
    return data ? &data->Room : nullptr;
}

void TBigRoomCardTableListFrame::BuildRoomTree(const std::vector<zu::TCardRoomServerInfo> &Rooms)
{
    RoomListTreeView->Items()->Clear();
    TTreeNode *root = RoomListTreeView->Items()->AddChild(nullptr, FArea.AreaName);
    root->SetImageIndex(0);
    for (size_t i = 0; i < Rooms.size(); ++i) {
        TTreeNode *node = RoomListTreeView->Items()->AddChild(root, cardpeople::RoomNodeText(Rooms[i]));
        node->SetImageIndex(0);
        // The number i + 1 is the room's index in FRoomRules, where entry 0 is a blank: the first
        // room gets 1, the third gets 3. The node owns this data, so clearing the tree frees it.
        node->SetOwnedData(std::make_unique<TCardRoomNodeData>(Rooms[i], i + 1));
    }
    root->SetExpanded(true);
}

void TBigRoomCardTableListFrame::OnCardGetRoomList(int32_t Result, const std::string &Message,
                                                   const std::vector<zu::TCardRoomServerInfo> &Rooms,
                                                   const zu::TCardRoomRuleAry &Rules, int32_t RoomId)
{
    const TTracker alive(this);
    if (!StepAnswered(Result, Message, alive))
        return;
    FSteps.Arm();
    BuildRoomTree(Rooms);
    // Entry 0 stays empty; entry i+1 belongs to the i-th room.
    FRoomRules.assign(1, zu::TCardRoomRule());
    // Rules is expected in the same order as Rooms, because the tree nodes find their rule by
    // position and not by room id.
    FRoomRules.insert(FRoomRules.end(), Rules.begin(), Rules.end());
    if (!EnterPickedRoom(RoomId, alive))
        return;
    // BuildRoomTree has thrown the old nodes away. If a room was entered before this list came,
    // its node is selected again, provided the new list still has it.
    if (FInRoom)
        if (TTreeNode *node = FindRoomNode(FCurrentRoom.RoomId))
            RoomListTreeView->SetSelected(node);
    if (Host)
        Host->SetProgressHint("LoggingGameRoom");
}

void TBigRoomCardTableListFrame::OnCardEnterRoom(int32_t Result, const std::string &Message,
                                                 const std::vector<zu::TCardUserInfo> &Users,
                                                 const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    // Takes the page from a requested room to an entered one. FPendingRoom describes the request
    // and becomes FCurrentRoom only on success, so a refusal leaves the current room's data as it
    // was.
    if (!FOpened)
        return;
    const TTracker alive(this);
    if (!WaitStep(10, alive))
        return;
    // Taken into locals while the page surely exists, as the refusal path closes the page before
    // it shows its message.
    ICardRoomHost *host = Host;
    TControl *owner = host ? host->MessageOwner() : nullptr;
    if (Result != 0) {
        FSteps.Disarm();
        // The text and the amount are built before CloseRefusedEntry for the same reason, and the
        // method returns right after the message.
        const std::string text = "无法进入“" + FPendingRoom.RoomName + "”！\r原因:" + Message;
        const int64_t needed = FPendingRoom.EnterCase.MinValue1;
        CloseRefusedEntry();
        // The page may be gone once the question is answered.
        if (Result == ResultNeedBeans)
            AskExchange(Message, needed);
        else
            ShowInfoMsgOwner(owner, text, 0);
        return;
    }
    FSteps.Disarm();
    StopArrangeAni();
    // A game left from the previous room must end before FCurrentRoom and FUsers change under it.
    StopGame();
    FCurrentRoom = FPendingRoom;
    FCurrentRule = FPendingRule;
    // From here on ChairClick accepts requests; it refuses them while this is false.
    FInRoom = true;
    if (zu::THvNetBusiness *b = Business())
        b->CardRoomId = FCurrentRoom.RoomId;
    const std::string title = FAreaCaption + "->" + FGame.Name + "->" + FArea.AreaName + "->" + FCurrentRoom.RoomName;
    TitleLabel->SetCaption(title);
    TitleLabel->Hint = title;
    RefreshUserCountTimer->SetEnabled(true);

    FPreviousUsers.clear();
    // FUsers holds the records through shared pointers while the chairs keep weak ones. Dropping
    // the list thus expires a chair's Data unless another holder remains, and code that reads a
    // chair has to lock it first.
    FUsers.clear();
    for (const zu::TCardUserInfo &u : Users)
        FUsers.push_back(std::make_shared<zu::TCardUserInfo>(u));
    FillUserList(Users);

    // The entry's boxes show in turn once it is done.
    HoldInforms();
    BuildTables(TableStates);

    // The game's introduction page: a file of the game's own folder, its
    // class id checked on the way (an unknown one gives no page).
    FGameIntroUrl.clear();
    // For key "abc" and area 7 the page is Image\abc\Web7\index1.html below the game's folder. An
    // empty result at any stage leaves FGameIntroUrl empty, and the browser is then not navigated.
    const std::string dir = GetGameDir(FGame.Key);
    if (!dir.empty() && !GetTableImagePath(FGame.Key).empty()) {
        const std::string file = win::SafeJoinPath(
            dir, "Image\\" + FGame.Key + "\\Web" + std::to_string(FArea.AreaId) + "\\index1.html");
        if (!file.empty())
            FGameIntroUrl = web::LocalFileUrl(file);
    }
    if (!FGameIntroUrl.empty())
        WebBrowserGameIntro->Navigate(FGameIntroUrl);

    // Showing the room can end with the page closed or deleted, so on false neither the welcome
    // nor the last state is handled.
    if (!ShowEnteredRoom(alive))
        return;
    AppendWelcomeLine();
    if (!FCurrentRoom.WelcomeText.empty())
        Inform(FCurrentRoom.WelcomeText, 15);
    ShowHeldInforms();
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetLastExitState(1, static_cast<int32_t>(FArea.AreaId));
}

// ---------------------------------------------------------------- the table

zu::TCardUserInfo *TBigRoomCardTableListFrame::FindUser(uint32_t UserId) const
{
    // The raw pointer lasts only as long as something holds the record. Code that may pump
    // messages should keep the shared pointer from UserPtr instead.
    return UserPtr(UserId).get();
}

std::shared_ptr<zu::TCardUserInfo> TBigRoomCardTableListFrame::UserPtr(uint32_t UserId) const
{
    for (const auto &u : FUsers)
        if (u->BaseUserInfo.UserId == UserId)
            return u;
    return nullptr;
}

zu::TCardUserInfo *TBigRoomCardTableListFrame::GetSelfUser() const
{
    // Without this test a listed user whose id equals the "unknown" value would be taken for the
    // player.
    return FOwnUserId == uint32_t(-1) ? nullptr : FindUser(FOwnUserId);
}

std::string TBigRoomCardTableListFrame::DisplayName(const zu::TCardUserInfo &User) const
{
    const std::string nick = Trim(User.BaseUserInfo.NickName);
    return nick.empty() ? User.BaseUserInfo.UserName : nick;
}

// Finds the table whose server number, TableIndex plus the room's TableBase, is 0. With a base of
// 0 that is index 0; with a base above 0 none matches and the result is null. The sum is made in
// 64 bits so that it cannot overflow.
TZRBCustomCardTableControl *TBigRoomCardTableListFrame::Table() const
{
    for (int i = 0; i < TableListView->ControlCount(); ++i)
        if (auto *t = dynamic_cast<TZRBCustomCardTableControl *>(TableListView->Controls(i)))
            if (int64_t(t->TableIndex) + int64_t(FCurrentRoom.TableBase) == 0)
                return t;
    return nullptr;
}

// Chair numbers come from the server, so they are checked here against the table's chair count.
// Callers get null for a number outside it, or when there is no table.
TZRBChair *TBigRoomCardTableListFrame::TableChair(int Chair) const
{
    TZRBCustomCardTableControl *t = Table();
    if (!t || Chair < 0 || Chair >= t->GetChairCount())
        return nullptr;
    return t->GetChair(Chair);
}

// Turns a server number into the one shown, counted from 1: number 5 with base 2 shows as 5 - 2 +
// 1 = 4. A negative number, as in the record of a user without a seat, shows as 0.
int32_t TBigRoomCardTableListFrame::ShownTableNumber(int32_t Number) const
{
    if (Number < 0)
        return 0;
    return int32_t(int64_t(Number) - int64_t(FCurrentRoom.TableBase) + 1);
}

void TBigRoomCardTableListFrame::LoadTableSkin()
{
    // An area may have pictures of its own; without an image key it uses those of the game.
    const std::string &id = FArea.ImageKey.empty() ? FGame.Key : FArea.ImageKey;
    ZRBCardTableCtrlSkin->ShowTableNum = false;
    ZRBCardTableCtrlSkin->SetUserFaceImageList(SysDataModule ? SysDataModule->UserBigFaceImageList : nullptr);
    try {
        TZRBCardTableCtrlSkin *skin = ZRBCardTableCtrlSkin;
        const std::pair<std::string, TPicture *> pictures[] = {
            {GetBigRoomTableImagePath(id), skin->TableWaitingImage()},
            {GetBigRoomTableGamingImagePath(id), skin->TableGamingImage()},
            {GetBigRoomChairImagePath(id), skin->ChairImage()},
            {GetBigRoomReadyImagePath(id), skin->ReadyImage()},
            {GetReadyBtnImagePath(id), skin->ReadyBtnNormalImage()},
            {GetReadyBtnHoverImagePath(id), skin->ReadyBtnHoverImage()},
        };
        // The first picture that fails ends the loading of those after it. The exception stops in
        // this method, so BuildTables goes on with whatever was loaded.
        for (const auto &[path, picture] : pictures)
            picture->LoadFromFile(path);
        skin->LockImage()->SetGraphic(nullptr);
        TPicture background;
        background.LoadFromFile(GetRoomBgImagePath(id));
        TableListView->SetBackground(&background);
        TableListView->OverlayPicture()->LoadFromFile(GetBigRoomLogoImagePath(id));
    } catch (const std::exception &E) {
        zu::DebugSend(std::string("big room: a table picture did not load: ") + E.what());
        Inform("未找到相应的游戏房间图片文件，请重新下载游戏！");
    }
}

void TBigRoomCardTableListFrame::BuildTables(const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    LoadTableSkin();
    // The server's count is unsigned and the setter takes an int: a value above INT32_MAX is
    // capped, as it would otherwise turn negative.
    TableListView->SetUserCount(static_cast<int>(std::min<uint32_t>(FCurrentRoom.UserCount, INT32_MAX)));
    TableListView->Clear();
    // Both counts come from the server, and the caps keep a huge value from creating that many
    // controls or chairs.
    const uint32_t count = std::min(FCurrentRoom.TableCount, MaxTables);
    const int chairs = static_cast<int>(std::min<uint32_t>(FGame.ChairCount, CardTableMaxChairs));
    for (uint32_t i = 0; i < count; ++i) {
        auto *t = new TZRBCardTableControl(TableListView);
        t->SetParent(TableListView);
        t->OnClickChair = [this](TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair) {
            ChairClick(Sender, Table, Chair);
        };
        t->OnCalcChairCoord = [this](TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair, TPoint &Coord) {
            CalcChairCoord(Table, Chair, Coord);
        };
        t->OnRightClickChair = [this](int X, int Y, TZRBCustomCardTableControl *Table, TZRBChair *Chair) {
            RightClickChair(X, Y, Table, Chair);
        };
        t->SetSkin(ZRBCardTableCtrlSkin);
        t->SetChairCount(chairs);
        // Only the low byte counts: 0x0101 marks a running game, 0x0100 does not. A table beyond
        // the end of the states list starts as not running.
        t->SetGaming(i < TableStates.size() && (TableStates[i].Value2 & 0xFF) != 0);
        t->TableIndex = static_cast<int>(i);
        t->SetShowReadyButton(false);
        t->SetShowChairs(true);
        if (i == 0) {
            // The first table sets the cell size for the whole list. It is measured after the skin
            // and the chair count are set and before it is added.
            const TPoint size = t->GetPreferredSize();
            TableListView->SetControlWidth(size.X);
            TableListView->SetControlHeight(size.Y);
        }
        TableListView->AddControl(t);
    }
}

// Clears the chairs but leaves the user records alone, unlike EmptyTable. OnCardBeginGameNotify
// needs this: its records already hold the new seats, which EmptyTable could set back to -1.
void TBigRoomCardTableListFrame::ClearChairs()
{
    TZRBCustomCardTableControl *t = Table();
    if (!t)
        return;
    for (int c = 0; c < t->GetChairCount(); ++c) {
        TZRBChair *chair = t->GetChair(c);
        chair->Clear();
        chair->Highlightable = true;
        chair->Data.reset();
    }
}

// Ends the game on the table: the chairs are cleared and the users who sat there lose their seat
// in their own records too. After this the player's Table and Chair are normally -1, so a caller
// that still needs them must read them first.
void TBigRoomCardTableListFrame::EmptyTable()
{
    TZRBCustomCardTableControl *t = Table();
    if (!t)
        return;
    t->SetGaming(false);
    t->SetShowReadyButton(false);
    for (int c = 0; c < t->GetChairCount(); ++c) {
        TZRBChair *chair = t->GetChair(c);
        if (chair->IsEmpty())
            continue;
        // A record may have expired when the user list was replaced; the chair is cleared all the
        // same.
        if (std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock()) {
            user->State = 0;
            user->Table = -1;
            user->Chair = -1;
        }
        chair->Clear();
        chair->Highlightable = true;
        chair->Data.reset();
    }
}

void TBigRoomCardTableListFrame::StopGame()
{
    // The loader object stays, so the next arranged game can use it again; only CloseFrame and the
    // destructor release it.
    if (FLoader && FLoader->IsPluginLoaded())
        FLoader->StopGame();
}

void TBigRoomCardTableListFrame::PlaceArrangeAni()
{
    // LayoutPage already calls this from the constructor, before InitFrame has made the animation.
    if (FArrangeAni)
        FArrangeAni->SetLeft((TableListBeveler->Width() - ArrangeWidth) / 2), FArrangeAni->SetTop(20);
}

void TBigRoomCardTableListFrame::StartArrangeAni()
{
    if (!FArrangeAni)
        return;
    // Stopping first makes a repeated queued answer start the full ArrangeSeconds again, in the
    // current middle of the table area.
    FArrangeAni->Stop();
    PlaceArrangeAni();
    FArrangeAni->Start(ArrangeSeconds);
}

void TBigRoomCardTableListFrame::StopArrangeAni()
{
    if (FArrangeAni)
        FArrangeAni->Stop();
}

// ---------------------------------------------------------------- asking to play

void TBigRoomCardTableListFrame::GameIntroWindowClosing(bool &Cancel)
{
    // The introduction page stays whatever it asked; its close is the
    // player's wish to play.
    Cancel = true;
    // A close from a hidden page, or from one without an entered room, is no wish to play.
    if (!FOpened || !FInRoom || !Visible())
        return;
    web::TBrowser *browser = WebBrowserGameIntro->Browser();
    // A page that has not loaded far enough yet is ignored as well.
    if (!browser || browser->ReadyState() < web::TReadyState::Interactive)
        return;
    TZRBCustomCardTableControl *t = Table();
    // Chair 0 merely carries the request; the seat really played comes with OnCardBeginGameNotify.
    // The table and the chair may be null here, which ChairClick tests.
    ChairClick(WebBrowserGameIntro, t, TableChair(0));
}

void TBigRoomCardTableListFrame::ChairClick(TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    // The two pending flags allow one request at a time: further clicks are dropped without a
    // message until the flag is cleared.
    if (!FOpened || !FInRoom || FStandPending || FSitPending || !Table || !Chair)
        return;
    if (IsGameRunning()) {
        Ask("请先关闭游戏窗口再就坐！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // A click refused here does not change FLastSitTick, so impatient clicking does not prolong
    // the wait.
    if (zu::GetTickDiff(FLastSitTick, Now()) < SitIntervalMs) {
        Ask("请不要频繁就坐。", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    FLastSitTick = Now();
    // The server's table number is the index plus the room's TableBase, the sum that Table()
    // compares with 0. An occupied chair sends nothing, though the interval has started anew.
    if (Chair->IsEmpty())
        SendSit(int32_t(int64_t(Table->TableIndex) + FCurrentRoom.TableBase), Chair->GetIndex(), "");
}

void TBigRoomCardTableListFrame::SendSit(int32_t TableNumber, int32_t Chair, const std::string &Password)
{
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    // Set only once there is a connection to send through. Without one no answer would come to
    // clear the flag, and ChairClick would stay blocked.
    FSitPending = true;
    zu::TCardUserFirstEnterTableRule rule;
    rule.HasRule = 0;
    rule.Password = Password;
    rule.JoinPassword = Password;
    b->SendCardUserSit(1, uint32_t(TableNumber), uint32_t(Chair), rule);
}

void TBigRoomCardTableListFrame::SendStandUp(int32_t TableNumber, int32_t Chair)
{
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    // Blocks ChairClick until OnCardUserSit brings the answer or the table is cleaned. The answer
    // is matched against the seat in the player's record, so the numbers passed in should be the
    // ones stored there.
    FStandPending = true;
    b->SendCardUserSit(0, uint32_t(TableNumber), uint32_t(Chair), zu::TCardUserFirstEnterTableRule());
}

void TBigRoomCardTableListFrame::OnCardUserSit(int32_t Result, const std::string &Message, bool Sit,
                                               int32_t TableNumber, int32_t Chair)
{
    if (!FOpened)
        return;
    TZRBCustomCardTableControl *t = Table();
    if (!t)
        return;
    // An answer needs a chair that exists, with one exception: a refused sit may name none. Chair
    // -1 is thus accepted with a failed sit but ignored with a successful one or with a stand-up.
    if (!(TableChair(Chair) || (Result != 0 && Sit)))
        return;
    zu::TCardUserInfo *self = GetSelfUser();
    // A stand-up matters only when it concerns the player's own seat.
    if (!Sit && (!self || self->Table != TableNumber || self->Chair != Chair))
        return;
    if (Sit)
        FSitPending = false;
    else
        FStandPending = false;
    // A successful sit just clears its flag, since the chairs are filled by OnCardBeginGameNotify.
    // A successful stand-up empties the whole table.
    if (Result == 0) {
        if (!Sit)
            EmptyTable();
        return;
    }
    if (Sit) {
        // ResultQueued is no failure: the player waits to be arranged, and the animation runs
        // until the game begins. FSitPending is already false then, so another request is possible
        // after the interval.
        if (Result == ResultNeedBeans)
            AskExchange(Message, FCurrentRoom.EnterCase.MinValue1);
        else if (Result == ResultQueued)
            StartArrangeAni();
        else
            Inform("无法就坐！\r原因:" + Message);
    } else {
        Inform("站起过程中出现错误！\r原因:" + Message);
    }
}

// ---------------------------------------------------------------- the arranged game

void TBigRoomCardTableListFrame::OnCardBeginGameNotify(uint32_t Value, bool Gaming,
                                                       const std::vector<zu::TCardUserInfo> &Users)
{
    if (!FOpened)
        return;
    // A notice that does not list the player is dropped before any state changes.
    if (std::none_of(Users.begin(), Users.end(),
                     [&](const zu::TCardUserInfo &U) { return U.BaseUserInfo.UserId == FOwnUserId; }))
        return;
    // The old records are kept until the end of this method, where they show who has left since
    // the last notice.
    FPreviousUsers = std::move(FUsers);
    FUsers.clear();
    // A user the rows list keeps his one record, rewritten with the notice's.
    for (const zu::TCardUserInfo &u : Users) {
        // Sharing one record between the user row and FUsers lets a later change of state or seat
        // reach both.
        std::shared_ptr<zu::TCardUserInfo> record = RowRecord(u.BaseUserInfo.UserId);
        if (!record) {
            FUsers.push_back(std::make_shared<zu::TCardUserInfo>(u));
            continue;
        }
        *record = u;
        if (vcl::TListItem *row = FindUserRow(u.BaseUserInfo.UserId))
            FillUserRow(row, *record);
        FUsers.push_back(std::move(record));
    }
    // Held as a shared pointer because StartTableGame can pump messages, and a handler may replace
    // FUsers meanwhile.
    const std::shared_ptr<zu::TCardUserInfo> self = UserPtr(FOwnUserId);
    TZRBCustomCardTableControl *t = Table();
    if (!self || !t)
        return;
    t->SetGaming(Gaming);
    // The chairs show the new table only: none keeps a user of the last one.
    ClearChairs();
    // Read before StartTableGame, which changes the answer. A fresh plug-in gets its users with
    // StartGame; only one that was already running needs the update at the end.
    const bool wasLoaded = IsGameRunning();
    const TTracker alive(this);
    if (!wasLoaded) {
        StopArrangeAni();
        // The arranged game settles the request to sit, even if OnCardUserSit has not cleared the
        // flag.
        FSitPending = false;
        TZRBChair *own = TableChair(self->Chair);
        if (!own) {
            zu::DebugSend("big room: the own chair of the arranged game is outside the table");
            return;
        }
        t->SetShowReadyButton(false);
        own->Highlightable = true;
        if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
            own->SetFaceIndex(int(b->SelfInfo->BaseUserInfo.FaceId));
        own->SetUserName(SelfDisplayName());
        own->SetState(1);
        own->Data = self;
        // Starting can fail or outlive the page, and in both cases the other chairs must not be
        // touched.
        if (!StartTableGame(Users, int32_t(Value)) || !PageLives(alive, this))
            return;
    } else if (TZRBChair *own = TableChair(self->Chair)) {
        if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
            own->SetFaceIndex(int(b->SelfInfo->BaseUserInfo.FaceId));
        own->SetUserName(SelfDisplayName());
        own->SetState(1);
        own->Data = self;
    }
    // In an anonymous room the other players get an empty name and face 0. The player's own chair,
    // filled above, keeps the real ones.
    const bool hidden = Anonymous();
    for (const std::shared_ptr<zu::TCardUserInfo> &u : FUsers) {
        if (u->BaseUserInfo.UserId == FOwnUserId)
            continue;
        TZRBChair *chair = TableChair(u->Chair);
        if (!chair) {
            zu::DebugSend("big room: a chair of the arranged game is outside the table");
            break;
        }
        chair->Highlightable = false;
        chair->SetState(1);
        chair->SetUserName(hidden ? std::string() : DisplayName(*u));
        chair->SetFaceIndex(hidden ? 0 : int(u->BaseUserInfo.FaceId));
        chair->Data = u;
    }
    // Tells a running plug-in who changed: with users 1, 2, 3 before and 1, 2, 4 now, it removes 3
    // and then sends the full list 1, 2, 4.
    if (wasLoaded && FLoader) {
        for (const auto &old : FPreviousUsers)
            if (!FindUser(old->BaseUserInfo.UserId))
                FLoader->RemoveUser(int32_t(old->BaseUserInfo.UserId));
        std::vector<zu::TCardUserInfo> all;
        for (const auto &u : FUsers)
            all.push_back(*u);
        FLoader->SendUserList(all);
    }
}

bool TBigRoomCardTableListFrame::StartTableGame(const std::vector<zu::TCardUserInfo> &Users, int32_t Value)
{
    zu::TCardUserInfo *self = GetSelfUser();
    // These two cases return without a message and without sending a stand-up; the failures caught
    // below do both.
    if (!self || !FLoader)
        return false;
    TWaitCursor wait;
    try {
        // Reset first, so that a room without a video host does not inherit the address of an
        // earlier one.
        FLoader->VideoAddr = zu::TNetAddr{};
        if (!FCurrentRoom.VideoServerHost.empty())
            zu::MakeSockAddr(FCurrentRoom.VideoServerHost, FCurrentRoom.VideoServerPort, FLoader->VideoAddr);
        FLoader->StartGame(Handle(), static_cast<int32_t>(FArea.AreaId), Value, Users, FGame.Key, *self);
        // Sent after StartGame, as it is meant for the plug-in that call starts.
        if (!FCurrentRoom.PluginStartText.empty())
            FLoader->SendPluginData("7@" + FCurrentRoom.PluginStartText, 0);
        return true;
    } catch (const std::exception &E) {
        zu::DebugSend(std::string("big room: the game did not start: ") + E.what());
        // Copied out of the record so that the stand-up does not depend on it while the cleanup
        // runs.
        const int32_t table = self->Table, chair = self->Chair;
        // The server still has the player seated, so the seat is given back. Each cleanup has its
        // own try: a failed send must not keep the game from being stopped or the player from
        // being told.
        try {
            SendStandUp(table, chair);
        } catch (...) {
            zu::Swallowed("TBigRoomCardTableListFrame::StartTableGame stand up");
        }
        try {
            StopGame();
        } catch (...) {
            zu::Swallowed("TBigRoomCardTableListFrame::StartTableGame stop");
        }
        Inform("启动游戏失败，请重新下载游戏！", 5);
        return false;
    }
}

void TBigRoomCardTableListFrame::WMGameClosed()
{
    // The seat is given up while the record still holds it. Without an own record nothing is sent,
    // but the game is stopped all the same.
    if (zu::TCardUserInfo *self = GetSelfUser())
        SendStandUp(self->Table, self->Chair);
    StopGame();
}

// The table number is ignored, as the page shows a single table.
void TBigRoomCardTableListFrame::OnCardGameStateNotify(int32_t, uint32_t State)
{
    TZRBCustomCardTableControl *t = Table();
    if (!FOpened || !t)
        return;
    // Any value but 0 marks the table as running, yet the chairs below react only to 0 and 1.
    t->SetGaming(State != 0);
    for (int c = 0; c < t->GetChairCount(); ++c) {
        TZRBChair *chair = t->GetChair(c);
        std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
        if (chair->IsEmpty() || !user)
            continue;
        // The end of a game takes chairs from 3 back to 1, and its start takes those in state 2,
        // set by OnCardUserReadyNotify, to 3. Chairs in another state stay as they are, and chair
        // and record change together.
        if (State == 0 && chair->State() == 3) {
            chair->SetState(1);
            user->State = 1;
        } else if (State == 1 && chair->State() == 2) {
            chair->SetState(3);
            user->State = 3;
        }
    }
    t->SetShowReadyButton(false);
}

void TBigRoomCardTableListFrame::OnCardUserReadyNotify(uint32_t UserId)
{
    zu::TCardUserInfo *user = FindUser(UserId);
    // A ready notice for someone without a seat has no chair to mark.
    if (!FOpened || !user || user->Table == -1 || user->Chair == -1)
        return;
    TZRBChair *chair = TableChair(user->Chair);
    if (!chair)
        return;
    user->State = 2;
    chair->Highlightable = false;
    chair->SetState(2);
}

void TBigRoomCardTableListFrame::OnCardCleanTableNotify(int32_t TableNumber)
{
    if (!FOpened)
        return;
    const zu::TCardUserInfo *self = GetSelfUser();
    // Must be found out before EmptyTable, which can set the player's own Table to -1, after which
    // the comparison would fail.
    const bool mine = self && self->Table == TableNumber;
    EmptyTable();
    if (!mine)
        return;
    StopGame();
    // The seat is gone, so an answer to an earlier stand-up would no longer match in
    // OnCardUserSit. A flag left set would block the new request below.
    FStandPending = false;
    const TTracker alive(this);
    const int answer = Ask("有玩家退出，游戏结束，是否重新匹配？", mtInformation, mbYesNo, 1, 5);
    // The question waits for the player, and the page may be gone when it returns.
    if (!PageLives(alive, this) || answer != mrYes)
        return;
    // Asks through the table's last chair. The checks in ChairClick still apply, so this too is
    // refused within SitIntervalMs of the last request.
    if (TZRBCustomCardTableControl *t = Table(); t && t->GetChairCount() > 0)
        ChairClick(nullptr, t, t->GetChair(t->GetChairCount() - 1));
}

void TBigRoomCardTableListFrame::OnCardForceLeaveNotify(uint32_t ById, const std::string &Reason, uint32_t Code)
{
    if (!FOpened)
        return;
    // Done before the message, so the table is empty and the game has ended while the player reads
    // it.
    EmptyTable();
    StopGame();
    std::string text = Reason;
    // With ById 0 the system did it, and code 231 speaks of the room while other codes speak of
    // the seat. A notice from a user shows the reason alone.
    if (ById == 0)
        text = std::string("系统") + (Code == 231 ? " 强制您离开房间！ \r原因: " : " 强制您离开座位！ \r原因: ") + Reason;
    // These two codes offer the bean exchange, with the pending room's minimum as the amount
    // needed.
    if (Code == 201 || Code == 231)
        AskExchange(text, FPendingRoom.EnterCase.MinValue1);
    else
        Inform(text);
}

void TBigRoomCardTableListFrame::OnCardPluginData(int32_t TableNumber, uint32_t Len, const void *Data)
{
    const zu::TCardUserInfo *self = GetSelfUser();
    // Data for other tables is dropped. The length is capped because the loader takes a signed
    // count.
    if (FOpened && self && TableNumber == self->Table && FLoader)
        FLoader->SendGameData(static_cast<int32_t>(std::min<uint32_t>(Len, INT32_MAX)), Data);
}

void TBigRoomCardTableListFrame::OnCardScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag,
                                                         int32_t TableNumber)
{
    if (!FOpened)
        return;
    // The user rows take in a report from any table; the plug-in gets it only when it is about the
    // player's own.
    ScoreReportRows(Records);
    const zu::TCardUserInfo *self = GetSelfUser();
    if (self && TableNumber == self->Table && FLoader)
        FLoader->SendScoreReport(Records, static_cast<uint8_t>(Flag));
}

// ---------------------------------------------------------------- the plug-in's page operations

void TBigRoomCardTableListFrame::KickUser(uint32_t UserId)
{
    const zu::TCardUserInfo *self = GetSelfUser();
    const zu::TCardUserInfo *user = FindUser(UserId);
    // Both must sit at the same table on different chairs. Comparing pointers is enough to rule
    // out kicking oneself, because both come from the one record FUsers holds for an id.
    if (!self || !user || user == self || user->Table < 0 || user->Chair < 0 || self->Table != user->Table ||
        self->Chair < 0 || self->Chair == user->Chair)
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendCardUserKick(*user);
}

void TBigRoomCardTableListFrame::UIMRegVipClick(TObject *)
{
    OpenUrlInHomepage(GetUrl("RegVip"), true);
}

void TBigRoomCardTableListFrame::BrowseZone(uint32_t UserId)
{
    const std::string url = GetUrl("BrowseZone");
    if (url.empty())
        return;
    // The placeholder in the configured address is matched without regard to case and replaced by
    // the id, so user 42 puts 42 in its place.
    OpenUrlInHomepage(StringReplace(url, "{ZoneLoginID}", std::to_string(UserId), rfIgnoreCase), true);
}
