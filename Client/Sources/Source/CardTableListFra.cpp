/*
 * Runs a card room page: logs in to the card server, lists rooms, draws tables and users, and ties
 * the player's seat to the card game. OpenFrame connects the network events to the handlers, and
 * each login answer sends the next request: authentication, room list, room entry. FUsers owns the
 * user records, the own one first; chairs refer to them weakly, and FGameTable shows the game its
 * table. Waits and dialogs process messages, so the page can close or be freed meanwhile; steps
 * that continue afterwards check a weak copy of FAlive, then FOpened.
 */
#include "CardTableListFra.h"

#include <algorithm>
#include <cstring>

#include "BaseFrm.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXSkinMgr.h"
#include "OXWindow.h"
#include "OxelRichEdit.h"
#include "RichEditChatBox.h"
#include "SysDM.h"
#include "ZRBWebBrowser.h"
#include "ZnNetManager.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/IniFiles.h"
#include "win/WinFiles.h"
#include "win/WinTime.h"

using namespace vcl;

namespace {

// Looked up again for each use instead of being kept. Null means there is no network session, and
// callers have to test for it before sending.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// Milliseconds that wrap round to 0 after about 49.7 days, so two readings are compared through
// zu::GetTickDiff and not with a plain less-than.
win::DWORD Now()
{
    return win::GetTickCount();
}

const char *const LoginFailed = "登录棋牌服务器失败！ 请稍后重试！ \r原因: ";
const char *const StepTimedOut = "登录棋牌服务器失败，请稍后重试。";
const char *const NoRoom = "未找到适合符合条件的房间，或人数已满，请更换别的游戏区域！";

// The room tree: the current room's background and the hovered room's text.
constexpr TColor CurrentRoomColor = 0xE7DDBD;
constexpr TColor HotRoomColor = 0x506496;

// The room rule's flag of an anonymous room: other users' names and faces
// are hidden.
bool IsAnonymous(const zu::TCardRoomRule &Rule)
{
    return Rule.Flags[4] != 0;
}

// The room rule's flag that switches the chair menus and the lock picture off.
bool NoChairMenus(const zu::TCardRoomRule &Rule)
{
    return Rule.Flags[3] != 0;
}

// The hour-glass while a slow step runs.
class TWaitCursor
{
public:
    // Tying the cursor to a scope restores it on each way out, exceptions included. Copying is
    // forbidden so that one set is matched by one restore.
    TWaitCursor() { zu::SetWaitCursor(); }
    ~TWaitCursor() { zu::RestoreCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The gaming state of a table as the enter-room answer carries it (after
// the table's number; then its seated and chair counts).
bool TableGaming(const zu::TCardTabMstStateMini &State)
{
    return State.Value2 != 0;
}

// Both dialogs may be unset: without Confirm, SendSitRequest falls back to PlainConfirm, and
// without Edit the rule settings button does nothing.
TCardTableRuleDialogs GRuleDialogs;

bool PlainConfirm(const zu::TCardUserInfo &Owner, std::string &JoinPassword)
{
    if (!Owner.HasPassword)
        return true;
    std::string typed = JoinPassword;
    if (!InputQueryEx("提示信息", "本桌设置了密码，请输入：", typed, true, false, 0))
        return false;
    JoinPassword = typed;
    return true;
}

// The table-rule part of a user record from the rule he sat down with.
void CopyRule(zu::TCardUserInfo &User, const zu::TCardUserFirstEnterTableRule &Rule)
{
    User.HasRule = Rule.HasRule;
    // Only the fact that a password exists is kept in the user record, not the password itself.
    User.HasPassword = Rule.Password.empty() ? 0 : 1;
    User.Rate = Rule.Rate;
    User.EntryMin = Rule.EntryMin;
    User.EntryMax = Rule.EntryMax;
    User.LeaveBelow = Rule.LeaveBelow;
}

// Copied byte by byte because a field inside a received record need not lie on an eight-byte
// boundary. The bytes are taken in the machine's own order.
int64_t ReadI64(const uint8_t *P)
{
    int64_t V = 0;
    std::memcpy(&V, P, sizeof V);
    return V;
}

uint32_t ReadU32(const uint8_t *P)
{
    uint32_t V = 0;
    std::memcpy(&V, P, sizeof V);
    return V;
}

// Fixed chair places of the ten- and nine-chair tables.
constexpr TPoint Chairs10[10] = {{12, 113},  {44, 37},   {162, 14},  {292, 14},  {402, 37},
                                 {430, 113}, {402, 192}, {292, 218}, {163, 218}, {44, 192}};
// Entry n is the place of chair n. Both tables run clockwise: the ten-chair one starts in the
// middle of the left side, this one at the right of the top row with (325, 15) and ends on its
// left with (126, 15).
constexpr TPoint Chairs9[9] = {{325, 15},  {434, 79},  {434, 173}, {325, 228}, {222, 228},
                               {126, 228}, {12, 173},  {12, 79},   {126, 15}};

} // namespace

// ---------------------------------------------------------------- module-wide tables

std::vector<TCardLevel> CardLevels;
// CardLevels and this switch are shared by the whole program and replaced together on each load,
// so they describe the area that was set last.
bool CardLevelRelateScore = true;

void SetCardTableRuleDialogs(TCardTableRuleDialogs Dialogs)
{
    GRuleDialogs = std::move(Dialogs);
}

// Reads the levels in file order from keys numbered from 1, such as Level1Score and Level1Name. A
// missing file leaves the table empty with the score relation on, so nothing of the previous
// game's levels remains.
void LoadCardLevelFile(const std::string &FileName)
{
    CardLevels.clear();
    CardLevelRelateScore = true;
    if (!win::FileExists(FileName))
        return;
    TIniFile ini(FileName);
    int count = ini.ReadInteger("Level", "LevelCount", 0);
    // The count comes from the file and drives the loop below; a value outside 0 to 1000 is taken
    // as no levels at all, not cut to the limit.
    if (count < 0 || count > 1000)
        count = 0;
    CardLevelRelateScore = ini.ReadBool("Level", "LevelRelateScore", true);
    for (int i = 1; i <= count; ++i) {
        TCardLevel level;
        const std::string score = ini.ReadString("Level", "Level" + std::to_string(i) + "Score", "0");
        // A threshold that is not a number counts as 0 instead of raising an exception.
        level.Threshold = StrToInt64Def(score, 0);
        level.Name = ini.ReadString("Level", "Level" + std::to_string(i) + "Name", "");
        // The lowest level starts at the bottom whatever the file says, so that even a negative
        // score reaches a level.
        if (i == 1)
            level.Threshold = -2147483647;
        CardLevels.push_back(level);
    }
}

void LoadCardLevelTable(const std::string &ClsId)
{
    CardLevels.clear();
    CardLevelRelateScore = true;
    // The file name comes from the server's game record: only a well-formed
    // class id names a file, so nothing else can lead the path elsewhere.
    if (!zu::IsClsId(ClsId))
        return;
    const std::string server = GetInprocServerPath(ClsId);
    if (server.empty())
        return;
    // ExtractFilePath keeps the trailing separator, which is why the class id can be appended
    // below without one.
    const std::string dir = ExtractFilePath(server);
    if (dir.empty() || !win::DirectoryExists(dir))
        return;
    LoadCardLevelFile(dir + ClsId + ".ini");
}

// Turns a refusal code into words, using the configured names for beans and score. An unknown code
// gives an empty string, and RefusalReason depends on that to show the server's message alone.
std::string SitResultText(int32_t Code)
{
    const std::string &beans = zu::CngUserInfoName.BeanName;
    const std::string &score = zu::CngUserInfoName.ScoreName;
    switch (Code) {
    case 215: return "不够本桌桌主设置的最小" + beans;
    case 217: return "超出本桌桌主设置的最大" + beans;
    case 219: return "不够本桌桌主设置的最小" + score;
    case 221: return "超出本桌桌主设置的最大" + score;
    case 223: return "不够本桌桌主设置的平台最小等级";
    case 225: return "不够本桌桌主设置的VIP最小等级";
    case 227: return "与本桌桌主设置的本桌密码不对";
    case 231: return "本房间系统固定间隔时间收费后您已无余额，请充值";
    default: return std::string();
    }
}

namespace {

// Reason text of a refusal: the code's text, "," and the server's message,
// or the message alone.
std::string RefusalReason(int32_t Code, const std::string &Message)
{
    const std::string text = SitResultText(Code);
    return text.empty() ? Message : text + "," + Message;
}

} // namespace

// ---------------------------------------------------------------- the exchange question

namespace {

const char *const NoExchange = "暂时无法打开兑换窗口，请稍后再试。";

// Needs nothing of the page: a page closed by the answer's handler may be
// freed while the question is open.
void AskExchangeVia(ICardRoomHost *Host, const std::string &Text, int64_t Amount)
{
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    const std::string question =
        Text + "\r\r" + "是否兑换或领取" + zu::CngUserInfoName.BeanName + "？";
    if (ShowMessageDlg(owner, question, mtInformation, mbYesNo, 1, 5) != mrYes)
        return;
    // The balance is read after the question is answered, so a change made while it was open
    // counts. The dialog gets the missing part: with Amount 1000 and 300 beans owned it is 700.
    int64_t own = 0;
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
        own = b->SelfInfo->BaseUserInfo.GameBeans;
    // A missing host and a host that could not open the dialog end in the same message.
    if (!Host || !Host->ShowExchangeDialog(1, Amount - own))
        ShowInfoMsgOwner(Host ? Host->MessageOwner() : nullptr, NoExchange, 0);
}

} // namespace

// ---------------------------------------------------------------- the table the game sees

// The own table as the card game loader reads it: the chairs' users, never
// a record the page has freed (the chairs hold weak references).
class TCardTableListFrame::TTableView : public ICardGameTable
{
public:
    // With no table set the view reports index 0 and no chairs, so a reader finds no users instead
    // of following a dead pointer.
    int GetTableIndex() const override { return Table ? Table->TableIndex : 0; }
    int GetChairCount() const override { return Table ? Table->GetChairCount() : 0; }
    const zu::TCardUserInfo *GetChairUser(int Chair) const override
    {
        if (!Table || Chair < 0 || Chair >= Table->GetChairCount())
            return nullptr;
        TZRBChair *c = Table->GetChair(Chair);
        if (c->IsEmpty())
            return nullptr;
        // The shared pointer made here ends with the statement; the record lives on because FUsers
        // owns it. The result therefore holds only until that user leaves the room or ClearUsers
        // runs.
        return c->Data.lock().get();
    }
    // Set by StartTableGame and not owned. It must be null before TableListView is cleared, since
    // clearing takes away the control it points to.
    TZRBCustomCardTableControl *Table = nullptr;
};

// ---------------------------------------------------------------- construction

TCardTableListFrame::TCardTableListFrame(TComponent *AOwner)
    : TBaseFrame(AOwner),
      TitleLabel(new TLabel(this)),
      ExitHallButton(new ox::TOXButton(this)),
      SmallHornButton(new ox::TOXButton(this)),
      RapidSitButton(new ox::TOXButton(this)),
      GameRuleSettingsButton(new ox::TOXButton(this)),
      TableListView(new TZRBControlListView(this)),
      ZRBCardTableCtrlSkin(new TZRBCardTableCtrlSkin(this)),
      UserListView(new TListView(this)),
      RoomListRoundPanel(new TPanel(this)),
      RoomListTreeView(new TTreeView(this)),
      AdWebBrowser(new TZRBWebBrowser(this)),
      SysRichEdit(new TOxelRichEdit(this)),
      RefreshUserCountTimer(new TTimer(this)),
      TimerShowTips(new TTimer(this)),
      TimerCheckTimeout(new TTimer(this)),
      TimerCheckShowForms(new TTimer(this)),
      FGameTable(std::make_unique<TTableView>())
{
    SetName("CardTableListFrame");
    SetBounds(0, 0, 800, 560);

    TitleLabel->SetName("TitleLabel");
    TitleLabel->SetParent(this);
    TitleLabel->SetBounds(8, 6, 300, 16);
    TitleLabel->ShowHint = true;

    struct TButtonPlace
    {
        ox::TOXButton *Button;
        const char *Name;
        const char *Caption;
        int Left;
    } buttons[] = {
        {ExitHallButton, "ExitHallButton", "关闭房间(&X)", 320},
        {SmallHornButton, "SmallHornButton", "小喇叭(&S)", 410},
        {RapidSitButton, "RapidSitButton", "快速入座(&R)", 500},
        {GameRuleSettingsButton, "GameRuleSettingsButton", "规则设置(&L)", 590},
    };
    // The four buttons differ only in name, caption and left edge; the rest of their layout is
    // shared here.
    for (const TButtonPlace &b : buttons) {
        b.Button->SetName(b.Name);
        b.Button->SetParent(this);
        b.Button->SetNamePathStr("System.Button");
        b.Button->SetCaption(b.Caption);
        b.Button->SetBounds(b.Left, 2, 84, 23);
    }
    ExitHallButton->OnClick = [this](TObject *Sender) { ExitHallButtonClick(Sender); };
    RapidSitButton->OnClick = [this](TObject *Sender) { RapidSitButtonClick(Sender); };
    GameRuleSettingsButton->OnClick = [this](TObject *Sender) { GameRuleSettingsButtonClick(Sender); };
    // Stays hidden until OnCardAuth learns whether the server allows players their own table
    // rules.
    GameRuleSettingsButton->SetVisible(false);

    TableListView->SetName("TableListView");
    TableListView->SetParent(this);
    TableListView->SetBounds(0, 28, 580, 400);
    TableListView->SetControlWidth(200);
    TableListView->SetControlHeight(200);
    ZRBCardTableCtrlSkin->SetName("ZRBCardTableCtrlSkin");

    UserListView->SetName("UserListView");
    UserListView->SetParent(this);
    UserListView->SetBounds(584, 28, 216, 240);

    RoomListRoundPanel->SetName("RoomListRoundPanel");
    RoomListRoundPanel->SetParent(this);
    RoomListRoundPanel->SetCaption("房间列表");
    RoomListRoundPanel->SetBounds(584, 272, 216, 156);
    RoomListRoundPanel->SetVisible(false);
    RoomListTreeView->SetName("RoomListTreeView");
    RoomListTreeView->SetParent(RoomListRoundPanel);
    RoomListTreeView->SetBounds(0, 0, 216, 156);
    RoomListTreeView->SetVisible(false); // with its panel, shown in place of the advertisement
    // Selected may be null or the area's root node; SwitchRoom ignores both.
    RoomListTreeView->OnDblClick = [this](TObject *) { SwitchRoom(RoomListTreeView->Selected()); };
    RoomListTreeView->OnCustomDrawItem = [this](TCustomTreeView *, TTreeNode *Node, TCustomDrawState State,
                                                bool &DefaultDraw) {
        RoomListTreeViewCustomDrawItem(Node, State, DefaultDraw);
    };
    RoomListTreeView->OnMouseMove = [this](TObject *, TShiftState, int X, int Y) {
        SetHotNode(RoomListTreeView->GetNodeAt(X, Y));
    };
    RoomListTreeView->OnMouseLeave = [this](TObject *) { SetHotNode(nullptr); };

    AdWebBrowser->SetName("AdWebBrowser");
    AdWebBrowser->SetParent(this);
    AdWebBrowser->SetBounds(584, 272, 216, 156);
    AdWebBrowser->Loaded();

    SysRichEdit->SetName("SysRichEdit");
    SysRichEdit->SetParent(this);
    SysRichEdit->SetBounds(0, 432, 800, 128);
    SysRichEdit->SetReadOnly(true);
    FSysBox = std::make_unique<TRichEditChatBox>(SysRichEdit);

    // Asks for the rooms' user counts every ten seconds, but only once OnCardEnterRoom has
    // switched it on. The answers arrive in OnCardUserNumNotify.
    RefreshUserCountTimer->SetEnabled(false);
    RefreshUserCountTimer->SetInterval(10000);
    RefreshUserCountTimer->SetOnTimer([this](TObject *) {
        try {
            if (zu::THvNetBusiness *b = Business())
                b->SendCardGetUserNum();
        } catch (const std::exception &) {
            // A failed request switches the timer off, so that the same failure does not come back
            // every ten seconds.
            RefreshUserCountTimer->SetEnabled(false);
        }
    });
    TimerShowTips->SetEnabled(false);
    TimerShowTips->SetInterval(5000);
    TimerCheckTimeout->SetEnabled(false);
    // Looks at the step clock once a second, so a timeout is noticed up to about a second after
    // the limit.
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *Sender) { TimerCheckTimeoutTimer(Sender); });
    // Works as a one-shot: the handler switches the timer off before it opens the rule dialog. The
    // dialog processes messages, and with the timer still on, further ticks would open it again on
    // top of itself.
    TimerCheckShowForms->SetEnabled(false);
    TimerCheckShowForms->SetInterval(100);
    TimerCheckShowForms->SetOnTimer([this](TObject *) {
        TimerCheckShowForms->SetEnabled(false);
        GameRuleSettingsButtonClick(GameRuleSettingsButton);
    });
}

// Destroying FAlive makes the weak copies expire, which is how a wait or dialog still on the stack
// learns that the page is gone.
TCardTableListFrame::~TCardTableListFrame()
{
    *FAlive = false;
    // The game first: it reads the table and the users.
    FLoader.reset();
    // The event handlers capture this page, so the dispatcher holding them goes before the members
    // they use.
    FDisper.reset();
    FGameTable->Table = nullptr;
}

// ---------------------------------------------------------------- main window operations

void TCardTableListFrame::OpenFrame()
{
    // A second call while the page is open changes nothing; running on would drop the users and
    // replace the live dispatcher and loader.
    if (FOpened)
        return;
    FOpened = true;
    // While this is set, a refused room entry closes the whole page; SwitchRoom clears it, since a
    // later refusal leaves a room to stay in.
    FFirstEntry = true;
    FStandPending = false;
    FSitPending = false;
    FInRoom = false;
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({RoomListTreeView, SysRichEdit, TableListView});
    // Forgotten before the nodes are cleared, because it points at one of them.
    FHotNode = nullptr;
    RoomListTreeView->Items()->Clear();
    FRooms.clear();
    ClearUsers();
    SysRichEdit->Clear();

    // A new dispatcher for each opening. Its handlers convert the unsigned table numbers and kinds
    // of the protocol to the signed numbers and flags used in the page; a sit kind of 1 means
    // sitting down, 0 standing up.
    FDisper = std::make_unique<zu::THvNetEventDisper>();
    FLoader = std::make_unique<TCardGameLoader>(this);
    zu::THvNetEventDisper &d = *FDisper;
    d.OnCardDisconnect = [this] { OnCardDisconnect(); };
    d.OnCardAuth = [this](int32_t Result, const std::string &Message, uint32_t NeedPassword,
                          const zu::TCardAuthPairList &Settings) { OnCardAuth(Result, Message, NeedPassword, Settings); };
    d.OnCardGetRoomList = [this](int32_t Result, const std::string &Message,
                                 const std::vector<zu::TCardRoomServerInfo> &Rooms, const zu::TCardRoomRuleAry &Rules,
                                 int32_t RoomId) { OnCardGetRoomList(Result, Message, Rooms, Rules, RoomId); };
    d.OnCardEnterRoom = [this](int32_t Result, const std::string &Message, const std::vector<zu::TCardUserInfo> &Users,
                               const zu::TIntegerArray &, const std::vector<zu::TCardTabMstStateMini> &States) {
        OnCardEnterRoom(Result, Message, Users, States);
    };
    d.OnCardUserSit = [this](int32_t Result, const std::string &Message, uint32_t SitKind, int32_t Table, int32_t Chair,
                             const zu::TCardUserFirstEnterTableRule &Rule) {
        OnCardUserSit(Result, Message, SitKind != 0, Table, Chair, Rule);
    };
    d.OnCardUserKick = [this](int32_t Result, const std::string &Message) { OnCardUserKick(Result, Message); };
    d.OnCardPluginData = [this](uint32_t Table, uint32_t, uint32_t Count, const void *Data) {
        OnCardPluginData(static_cast<int32_t>(Table), Count, Data);
    };
    d.OnCardEnterRoomNotify = [this](uint32_t, uint32_t, const zu::TCardUserInfo &User) {
        OnCardEnterRoomNotify(User);
    };
    d.OnCardLeaveRoomNotify = [this](uint32_t UserId, uint32_t) { OnCardLeaveRoomNotify(UserId); };
    d.OnCardUserNumNotify = [this](const zu::TU32Ary &Ids, const zu::TU32Ary &Counts) {
        OnCardUserNumNotify(Ids, Counts);
    };
    d.OnCardUserReadyNotify = [this](uint32_t UserId) { OnCardUserReadyNotify(UserId); };
    d.OnCardUserSitNotify = [this](uint32_t UserId, uint32_t SitKind, int32_t Table, int32_t Chair,
                                   const zu::TCardUserFirstEnterTableRule &Rule) {
        OnCardUserSitNotify(UserId, SitKind != 0, Table, Chair, Rule);
    };
    d.OnCardForceLeaveNotify = [this](uint32_t ById, const std::string &, const std::string &Reason, uint32_t Code) {
        OnCardForceLeaveNotify(ById, Reason, Code);
    };
    d.OnCardGameStateNotify = [this](uint32_t Table, uint32_t State) {
        OnCardGameStateNotify(static_cast<int32_t>(Table), State);
    };
    d.OnCardScoreReportNotify = [this](const zu::TByteAry &Records, uint32_t Flag, uint32_t Table) {
        OnCardScoreReportNotify(Records, Flag, static_cast<int32_t>(Table));
    };
    d.OnCardInviteUser = [this](uint32_t FromId, uint32_t, const std::string &Text) { OnCardInviteUser(FromId, Text); };
    d.OnCardCleanTableNotify = [this](uint32_t Table) { OnCardCleanTableNotify(static_cast<int32_t>(Table)); };
    d.OnCardSysMsgNotify = [this](uint32_t, const std::string &Text) { AppendSystemLine(Text, 255); };

    FTipTick = Now();
    // Counting from the opening means that the pause between two sit attempts also applies to the
    // first one.
    FLastSitTick = Now();
    FChatTick = 0;
    TimerShowTips->SetEnabled(true);
    TimerCheckTimeout->SetEnabled(true);
}

void TCardTableListFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before anything else: a WaitStep further up the stack ends its loop on it, and the
    // steps that test it after a dialog give up.
    FOpened = false;
    FInRoom = false;
    FStepTick = 0;
    if (Visible() && HandleAllocated()) {
        try {
            SetFocus();
        } catch (const std::exception &) {
            // a page that cannot take the focus closes all the same
        }
    }
    TimerShowTips->SetEnabled(false);
    TimerCheckTimeout->SetEnabled(false);
    RefreshUserCountTimer->SetEnabled(false);
    TimerCheckShowForms->SetEnabled(false);
    if (zu::THvNetBusiness *b = Business())
        b->CloseCardConnection();
    // The game stops before the tables and users it reads go.
    FLoader.reset();
    // The view is emptied before TableListView is cleared, so it does not keep a pointer to a
    // control that has gone.
    FGameTable->Table = nullptr;
    FHotNode = nullptr;
    // The nodes go before FRooms because the Data of a room node points at a record in it.
    RoomListTreeView->Items()->Clear();
    FRooms.clear();
    ClearUsers();
    TableListView->Clear();
    FRoomRules.clear();
    FDisper.reset();
}

void TCardTableListFrame::ApplySkin()
{
    TBaseFrame::ApplySkin();
    if (ox::TOXSkinMgr *mgr = ox::GetSkinMgr(); mgr && mgr->Parser()) {
        const ox::TNamePath colors{"Custom", "CardGameForm", "CustomColor"};
        // Looks up one named colour below the shared skin path; the default serves when the skin
        // has none. Without a skin parser both members keep the values they had.
        auto color = [&](const char *Name, TColor Default) {
            ox::TNamePath key = colors;
            key.push_back(Name);
            return mgr->Parser()->GetColor(key, Default);
        };
        FUserListSelectBackground = color("UserListSelectBackground", clHighlight);
        FUserListSelectFont = color("UserListSelectFont", clHighlightText);
    }
}

void TCardTableListFrame::SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                      const zu::TCardAreaInfo &Area)
{
    FAreaCaption = Caption;
    FGame = Game;
    FArea = Area;
    // Quick seating picks a chair for the player, which makes no sense where the server assigns
    // the seats.
    RapidSitButton->SetVisible(!ServerSeatMode());
    LoadCardLevelTable(FGame.Key);
}

void TCardTableListFrame::SetHallVisible(bool Visible)
{
    // The loader exists only between OpenFrame and CloseFrame, so a call on a closed page has to
    // be let through without effect.
    if (FLoader)
        FLoader->SetHallVisible(Visible);
}

void TCardTableListFrame::ShowSystemNotice(const std::string &Text)
{
    AppendSystemText(FSysBox.get(), Text);
    if (FLoader)
        FLoader->ShowSystemNotice(Text);
}

void TCardTableListFrame::ExitHallButtonClick(TObject *)
{
    // A running game keeps the page open; the player must leave the game first, which brings
    // WMGameClosed and the stand-up request.
    if (IsGameRunning()) {
        Ask("您正在游戏中，请先退出游戏。", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    if (Host)
        Host->ClosePage(CardRoomPageKind);
}

// The window handle given to StartGame is this page's, and the game's closing message is taken
// here and not passed on. Other messages go to the base class.
void TCardTableListFrame::WndProc(TMessage &Message)
{
    if (Message.Msg == WM_CARD_GAME_CLOSE) {
        WMGameClosed();
        return;
    }
    TBaseFrame::WndProc(Message);
}

// ---------------------------------------------------------------- log-in steps

void TCardTableListFrame::StartStep()
{
    const win::DWORD now = Now();
    // Zero in FStepTick means that no step is running, so a clock that happens to read 0 is stored
    // as 1.
    FStepTick = now ? now : 1;
    FWaitTick = now;
}

// Processes messages until Ms have passed since FWaitTick, not since the call. An answer that took
// 300 ms therefore passes a 10 ms wait without entering the loop. False means the page was closed
// or freed, and then the caller must return without touching a member.
bool TCardTableListFrame::WaitStep(win::DWORD Ms, const std::weak_ptr<bool> &Alive)
{
    ++FWaitDepth;
    while (FOpened && zu::GetTickDiff(FWaitTick, Now()) < Ms && !Application->Terminated()) {
        Application->HandleMessage();
        if (Alive.expired())
            return false; // freed while waiting: nothing of it may be touched
    }
    --FWaitDepth;
    return FOpened;
}

bool TCardTableListFrame::AskStepPassword(const std::string &Prompt, std::string &Password)
{
    // The time the player takes to type is no silence of the server: the
    // step's clock is stopped and goes on from where it stood.
    std::weak_ptr<bool> alive = FAlive;
    const win::DWORD paused = FStepTick;
    // Example: a step started at 1000 and the dialog opens at 4000, so 3000 ms are spent. If it
    // closes at 34000, the start is set to 31000 and the step again has 3000 ms behind it.
    const win::DWORD spent = paused ? zu::GetTickDiff(paused, Now()) : 0;
    FStepTick = 0;
    const bool ok = InputQueryEx("提示信息", Prompt, Password, true, false, 0);
    if (alive.expired())
        return false;
    // The clock goes on only if it ran before, the page is still open and no other step has
    // started it meanwhile.
    if (paused && FOpened && FStepTick == 0) {
        const win::DWORD resumed = Now() - spent;
        FStepTick = resumed ? resumed : 1;
    }
    return ok;
}

void TCardTableListFrame::TimerCheckTimeoutTimer(TObject *)
{
    if (FStepTick == 0 || zu::GetTickDiff(FStepTick, Now()) <= StepTimeoutMs)
        return;
    // Stopped before the failure is shown: the message box processes messages, and the next tick
    // must not report the same timeout again.
    FStepTick = 0;
    FailLogin(StepTimedOut);
}

void TCardTableListFrame::CloseLoginPages()
{
    FStepTick = 0;
    if (Host) {
        // Closing the first page may already take this object away, so the second call goes
        // through a local pointer and not through the member.
        ICardRoomHost *host = Host;
        host->ClosePage(ProgressPageKind);
        host->ClosePage(CardRoomPageKind);
    } else {
        CloseFrame();
    }
}

void TCardTableListFrame::FailLogin(const std::string &Text)
{
    // The main window may take the page away: the message needs nothing of it.
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    CloseLoginPages();
    ShowInfoMsgOwner(owner, Text, 0);
}

// First step of the login. It waits two seconds while messages are still processed, then sends the
// authentication; the server's answer continues in OnCardAuth. An address that cannot be made or a
// failed send ends the login with a message.
void TCardTableListFrame::LoginServer()
{
    if (!FOpened)
        return;
    std::weak_ptr<bool> alive = FAlive;
    StartStep();
    if (!WaitStep(2000, alive))
        return;
    zu::THvNetBusiness *b = Business();
    zu::TNetAddr addr{};
    // MakeSockAddr returns 0 when host and port give no usable address; the host's text then
    // serves as the reason shown.
    if (!b || !b->SelfInfo || zu::MakeSockAddr(FArea.ServerHost, FArea.ServerPort, addr) == 0) {
        FailLogin(std::string(LoginFailed) + FArea.ServerHost);
        return;
    }
    try {
        b->SendCardAuth(addr);
    } catch (const std::exception &E) {
        FailLogin(std::string(LoginFailed) + E.what());
    }
}

// The common gate of the login answers. A stopped clock means that the step has timed out or is
// waiting in a password question, so the answer is dropped. After false the caller returns at
// once, since the page may be closed or gone.
bool TCardTableListFrame::StepAnswered(int32_t Result, const std::string &Message, const std::weak_ptr<bool> &Alive)
{
    if (!FOpened || FStepTick == 0 || !WaitStep(10, Alive))
        return false;
    if (Result != 0) {
        FailLogin(LoginFailed + Message);
        return false;
    }
    return true;
}

void TCardTableListFrame::OnCardAuth(int32_t Result, const std::string &Message, uint32_t NeedAreaPassword,
                                     const zu::TCardAuthPairList &Settings)
{
    std::weak_ptr<bool> alive = FAlive;
    if (!StepAnswered(Result, Message, alive))
        return;
    FRuleSettings = TCardTableRuleSettings();
    FRuleSettings.OwnRulesAllowed = Settings.Value != 0;
    FRuleSettings.Values = Settings.Pairs;
    // {min, max} of entry minimum, entry maximum, leave-below and rate: an
    // own rule starts as wide as the ranges allow.
    FRuleSettings.DefaultEntryMin = Settings.Pairs[0];
    // Index 3 is the upper end of the second pair, while the other three defaults take the lower
    // end of theirs at 0, 4 and 6. With entry ranges of 0 to 500 and 100 to 9000, an own rule
    // starts as 0 to 9000.
    FRuleSettings.DefaultEntryMax = Settings.Pairs[3];
    FRuleSettings.DefaultLeaveBelow = Settings.Pairs[4];
    FRuleSettings.DefaultRate = Settings.Pairs[6];
    // Starting from an empty rule also drops the join password remembered from an earlier login.
    OwnTableRule = zu::TCardUserFirstEnterTableRule();
    OwnTableRule.Rate = FRuleSettings.DefaultRate;
    OwnTableRule.EntryMin = FRuleSettings.DefaultEntryMin;
    OwnTableRule.EntryMax = FRuleSettings.DefaultEntryMax;
    OwnTableRule.LeaveBelow = FRuleSettings.DefaultLeaveBelow;
    GameRuleSettingsButton->SetVisible(FRuleSettings.OwnRulesAllowed);
    if (ServerSeatMode() && FRuleSettings.OwnRulesAllowed) {
        // The room list and the advertisement share one place on the page, so one is hidden before
        // the other is shown.
        AdWebBrowser->SetVisible(false);
        RoomListRoundPanel->SetVisible(true);
        RoomListTreeView->SetVisible(true);
    }

    // The room list is a step of its own and gets the full timeout again, counted from here.
    StartStep();
    if (Host)
        Host->SetProgressHint("GettingRoomList");
    std::string password;
    if (NeedAreaPassword) {
        const bool ok = AskStepPassword("进入“" + FArea.AreaName + "”需要密码，请输入：", password);
        if (alive.expired() || !FOpened)
            return;
        // A cancelled question and an empty password both end the login quietly: the player chose
        // it, so no error is shown.
        if (!ok || password.empty()) {
            CloseLoginPages();
            return;
        }
    }
    if (zu::THvNetBusiness *b = Business())
        b->SendCardGetRoomList(password);
}

void TCardTableListFrame::BuildRoomTree(const std::vector<zu::TCardRoomServerInfo> &Rooms)
{
    FHotNode = nullptr;
    RoomListTreeView->Items()->Clear();
    FRooms.clear();
    // The root is made without Data; drawing, refreshing and switching recognise by this that it
    // is no room.
    TTreeNode *root = RoomListTreeView->Items()->AddChild(nullptr, FArea.AreaName);
    for (const zu::TCardRoomServerInfo &room : Rooms) {
        // Each record is allocated on its own, so the address stored in its node stays valid while
        // the list of pointers grows.
        FRooms.push_back(std::make_unique<zu::TCardRoomServerInfo>(room));
        RoomListTreeView->Items()->AddChildObject(root, RoomNodeText(room), FRooms.back().get());
    }
    root->SetExpanded(true);
}

// Follows the same rules as cardpeople::RoomNodeText: mode 0 shows a plain "35/200", other modes
// use the room's labels. A change to one has to be made in the other if both are to show alike.
std::string TCardTableListFrame::RoomNodeText(const zu::TCardRoomServerInfo &Room) const
{
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(Room.UserCount, INT32_MAX));
    std::string users;
    if (Room.UserCountMode == 0) {
        users = std::to_string(Room.UserCount) + "/" + std::to_string(Room.UserLimit);
    } else {
        uint8_t mode = Room.UserCountMode;
        users = zu::GetUserCountText(count, mode, Room.UserCountLabels);
    }
    return Room.RoomName + " (" + users + ")";
}

// The node texts follow the rooms' records: the counts change, the
// drawing only picks the font.
void TCardTableListFrame::RefreshRoomNodes()
{
    TTreeNodes *nodes = RoomListTreeView->Items();
    for (int n = 0; n < nodes->Count(); ++n)
        if (const auto *room = static_cast<const zu::TCardRoomServerInfo *>(nodes->Item(n)->Data))
            nodes->Item(n)->SetText(RoomNodeText(*room));
    RoomListTreeView->Invalidate();
}

void TCardTableListFrame::RoomListTreeViewCustomDrawItem(TTreeNode *Node, TCustomDrawState, bool &DefaultDraw)
{
    // The tree still draws the node itself; only the font and brush it draws with are changed
    // here.
    DefaultDraw = true;
    const auto *room = Node ? static_cast<const zu::TCardRoomServerInfo *>(Node->Data) : nullptr;
    if (!room)
        return;
    TCanvas *canvas = RoomListTreeView->Canvas();
    // FInRoom is tested first because before the first entry FCurrentRoom names no room that was
    // entered.
    if (FInRoom && room->RoomId == FCurrentRoom.RoomId) {
        canvas->Font()->SetStyle(TFontStyles{fsBold});
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(CurrentRoomColor);
    }
    // Comes after the current room's settings, so a hovered current room keeps its background and
    // gets the hover text colour.
    if (Node == FHotNode) {
        canvas->Font()->SetStyle(TFontStyles{fsBold});
        canvas->Font()->SetColor(HotRoomColor);
    }
}

void TCardTableListFrame::SetHotNode(TTreeNode *Node)
{
    // Mouse moves arrive in great numbers; repainting only when the node changes keeps the tree
    // from flickering.
    if (Node == FHotNode)
        return;
    FHotNode = Node;
    RoomListTreeView->Invalidate();
}

void TCardTableListFrame::OnCardGetRoomList(int32_t Result, const std::string &Message,
                                            const std::vector<zu::TCardRoomServerInfo> &Rooms,
                                            const zu::TCardRoomRuleAry &Rules, int32_t RoomId)
{
    std::weak_ptr<bool> alive = FAlive;
    if (!StepAnswered(Result, Message, alive))
        return;
    StartStep();
    BuildRoomTree(Rooms);
    FRoomRules = Rules;
    // The value -1 has to be caught before the cast, which would turn it into 4294967295 and
    // search for that id.
    if (RoomId == -1 || !FindRoomNode(static_cast<uint32_t>(RoomId))) {
        FailLogin(NoRoom);
        return;
    }
    const bool sent = EnterRoom(static_cast<uint32_t>(RoomId));
    if (alive.expired() || !FOpened)
        return;
    // Nothing was sent, for example because the room's password question was cancelled, so no
    // answer will come and the login ends here.
    if (!sent) {
        CloseLoginPages();
        return;
    }
    // Searched again instead of kept from above, because a password question in EnterRoom
    // processes messages and the tree may have been rebuilt.
    if (TTreeNode *node = FindRoomNode(static_cast<uint32_t>(RoomId)))
        RoomListTreeView->SetSelected(node);
    if (Host)
        Host->SetProgressHint("LoggingGameRoom");
}

// Finds the record by its id first and then the node whose Data is that very record. Index
// receives the position in FRooms, which EnterRoom also uses for the matching entry in FRoomRules.
TTreeNode *TCardTableListFrame::FindRoomNode(uint32_t RoomId, int *Index) const
{
    for (size_t i = 0; i < FRooms.size(); ++i)
        if (FRooms[i]->RoomId == RoomId) {
            if (Index)
                *Index = static_cast<int>(i);
            TTreeNodes *nodes = RoomListTreeView->Items();
            for (int n = 0; n < nodes->Count(); ++n)
                if (nodes->Item(n)->Data == FRooms[i].get())
                    return nodes->Item(n);
        }
    return nullptr;
}

bool TCardTableListFrame::EnterRoom(uint32_t RoomId)
{
    int index = -1;
    TTreeNode *node = FindRoomNode(RoomId, &index);
    if (!node || index < 0)
        return false;
    // A copy, because the record in FRooms can be replaced while the password question is open.
    const zu::TCardRoomServerInfo room = *FRooms[static_cast<size_t>(index)];
    std::string password;
    // A password in the room's record only tells that the question is needed; what the player
    // typed goes to the server with the request.
    if (!room.EnterCase.Password.empty()) {
        std::weak_ptr<bool> alive = FAlive;
        const bool ok = AskStepPassword("进入“" + room.RoomName + "”需要密码，请输入：", password);
        if (alive.expired() || !FOpened || !ok)
            return false;
    }
    // Restarts the short wait of OnCardEnterRoom but leaves FStepTick alone, so the timeout of the
    // login step keeps running.
    FWaitTick = Now();
    // Kept apart from FCurrentRoom until the server agrees; after a refusal the page goes on with
    // the room and rule it had.
    FPendingRoom = room;
    // Rules belong to rooms by position. A room past the end of the rule list gets a default rule.
    FPendingRule = static_cast<size_t>(index) < FRoomRules.size() ? FRoomRules[static_cast<size_t>(index)]
                                                                  : zu::TCardRoomRule();
    zu::THvNetBusiness *b = Business();
    if (!b)
        return false;
    b->SendCardEnterRoom(RoomId, password);
    return true;
}

void TCardTableListFrame::SwitchRoom(TTreeNode *Node)
{
    if (!FOpened || !Node || !Node->Data)
        return;
    // Entering another room rebuilds the tables, and the game reads one of them, so it has to be
    // closed first.
    if (IsGameRunning()) {
        Ask("请先关闭游戏窗口再切换房间！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    const auto *room = static_cast<const zu::TCardRoomServerInfo *>(Node->Data);
    if (FInRoom && room->RoomId == FCurrentRoom.RoomId)
        return;
    // From now on a refusal closes only the progress page, and the player stays in the room he is
    // in.
    FFirstEntry = false;
    std::weak_ptr<bool> alive = FAlive;
    const bool sent = EnterRoom(room->RoomId);
    if (alive.expired() || !FOpened || !sent)
        return;
    if (Host) {
        Host->ShowPage(ProgressPageKind, " 正在获取数据 ");
        Host->SetProgressHint("LoggingGameRoom");
    }
}

void TCardTableListFrame::OnCardEnterRoom(int32_t Result, const std::string &Message,
                                          const std::vector<zu::TCardUserInfo> &Users,
                                          const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    // The step clock is not asked for here, unlike in StepAnswered: a switch from one room to
    // another starts no step, so its answer would be dropped.
    if (!FOpened)
        return;
    std::weak_ptr<bool> alive = FAlive;
    if (!WaitStep(10, alive))
        return;
    ICardRoomHost *host = Host;
    if (Result != 0) {
        FStepTick = 0;
        // Owner, text and amount are taken before a page is closed, since this object and
        // FPendingRoom may not outlive the closing.
        TControl *owner = host ? host->MessageOwner() : nullptr;
        const std::string text = "无法进入“" + FPendingRoom.RoomName + "”！\r原因:" + RefusalReason(Result, Message);
        const int64_t amount = FPendingRoom.EnterCase.MinValue1;
        if (host) {
            host->ClosePage(ProgressPageKind);
            if (FFirstEntry)
                host->ClosePage(CardRoomPageKind);
        } else if (FFirstEntry) {
            CloseFrame();
        }
        // The page may be gone once the question is answered: it asks
        // through the host alone.
        if (Result == 201)
            AskExchangeVia(host, Message, amount);
        else
            ShowInfoMsgOwner(owner, text, 0);
        return;
    }
    FStepTick = 0;
    // The game of the room left stops with the room; its tables go below.
    StopGame();
    // The answer was positive, so the room becomes the current one. This precedes BuildTables,
    // which needs its table count and base number, and FInRoom lets the user and seat notices
    // through from here on.
    FCurrentRoom = FPendingRoom;
    FCurrentRule = FPendingRule;
    FInRoom = true;
    if (zu::THvNetBusiness *b = Business())
        b->CardRoomId = FCurrentRoom.RoomId;
    const std::string title = FGame.Name + "->" + FArea.AreaName;
    TitleLabel->SetCaption(title);
    TitleLabel->Hint = title;
    RefreshUserCountTimer->SetEnabled(true);

    // The users, the own one first: from the list, or from the session
    // record when the server left it out.
    ClearUsers();
    zu::THvNetBusiness *b = Business();
    const uint32_t selfId = b && b->SelfInfo ? b->SelfInfo->GetUserID() : 0;
    // The own record goes to the front because GetSelfUser, SeatUser and OnCardLeaveRoomNotify
    // rely on finding it there; the loop below adds the others and leaves it out.
    auto own = std::find_if(Users.begin(), Users.end(),
                            [&](const zu::TCardUserInfo &U) { return U.BaseUserInfo.UserId == selfId; });
    if (own != Users.end()) {
        FUsers.push_back(std::make_shared<zu::TCardUserInfo>(*own));
    } else {
        auto self = std::make_shared<zu::TCardUserInfo>();
        if (b && b->SelfInfo) {
            self->BaseUserInfo = b->SelfInfo->BaseUserInfo;
            self->VIPInfo = b->SelfInfo->VIPInfo;
        }
        // Minus one in both fields means not seated; TableChair finds no chair for it.
        self->Table = -1;
        self->Chair = -1;
        FUsers.push_back(self);
        zu::DebugSend("card room: the own user was missing from the room's user list");
    }
    for (const zu::TCardUserInfo &u : Users)
        if (u.BaseUserInfo.UserId != selfId)
            FUsers.push_back(std::make_shared<zu::TCardUserInfo>(u));
    AppendSystemLine(" " + FUsers[0]->BaseUserInfo.UserName + " 欢迎您进入游戏房间");

    // The users must be in FUsers by now, because building the tables also puts the seated ones on
    // their chairs.
    BuildTables(TableStates);
    RoomListTreeView->Invalidate(); // the current room is drawn bold

    if (host) {
        host->ClosePage(ProgressPageKind);
        host->ShowPage(CardRoomPageKind, " 休闲大厅-" + FArea.AreaName + " ");
        host->SetGameListVisible(true);
        // The host's page calls may have closed or freed this page, so this is checked before
        // members are used again.
        if (alive.expired() || !FOpened)
            return;
    }
    // Hidden when OnCardAuth put the room list in its place, and then no advertisement is loaded.
    if (AdWebBrowser->Visible())
        if (const std::string url = GetUrl("CardRoomAd"); !url.empty())
            AdWebBrowser->SetURL(url);
    if (!FCurrentRoom.WelcomeText.empty())
        ShowInfoMsgOwner(host ? host->MessageOwner() : nullptr, FCurrentRoom.WelcomeText, 15);
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetLastExitState(1, static_cast<int32_t>(FArea.AreaId));
    // The rule dialog is opened by the timer and not from here, so this handler has returned
    // before the dialog starts to process messages. Where own rules are not allowed the tick does
    // nothing.
    TimerCheckShowForms->SetEnabled(true);
}

void TCardTableListFrame::OnCardUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts)
{
    // The two lists belong together by position, so an entry missing its partner is left out. Ids
    // that match no listed room have no effect.
    for (size_t i = 0; i < RoomIds.size() && i < Counts.size(); ++i)
        for (auto &room : FRooms)
            if (room->RoomId == RoomIds[i])
                room->UserCount = Counts[i];
    RefreshRoomNodes();
}

void TCardTableListFrame::OnCardDisconnect()
{
    if (!FOpened)
        return;
    FailLogin("与棋牌服务器连接中断！请重新进入房间！");
}

// ---------------------------------------------------------------- users

void TCardTableListFrame::ClearUsers()
{
    // Lets go of the records, and with them the chairs' weak references expire. The game must have
    // stopped before, because TTableView hands it plain pointers to these records.
    FUsers.clear();
}

// Null until a room has been entered and again after ClearUsers, so callers have to test it.
zu::TCardUserInfo *TCardTableListFrame::GetSelfUser() const
{
    return FUsers.empty() ? nullptr : FUsers.front().get();
}

std::shared_ptr<zu::TCardUserInfo> TCardTableListFrame::UserPtr(uint32_t UserId) const
{
    for (const auto &u : FUsers)
        if (u->BaseUserInfo.UserId == UserId)
            return u;
    return nullptr;
}

// The plain pointer is good only while FUsers keeps the record; it must not be used again after a
// dialog or a wait.
zu::TCardUserInfo *TCardTableListFrame::FindUser(uint32_t UserId) const
{
    return UserPtr(UserId).get();
}

std::string TCardTableListFrame::DisplayName(const zu::TCardUserInfo &User) const
{
    // Trimming only decides whether there is a nickname: one of blanks alone falls back to the
    // user name, any other is shown with its blanks as it came.
    const std::string nick = Trim(User.BaseUserInfo.NickName);
    return nick.empty() ? User.BaseUserInfo.UserName : User.BaseUserInfo.NickName;
}

void TCardTableListFrame::OnCardEnterRoomNotify(const zu::TCardUserInfo &User)
{
    // A user already listed is skipped, the own one included, so FUsers keeps one record per id.
    if (!FInRoom || FindUser(User.BaseUserInfo.UserId))
        return;
    auto user = std::make_shared<zu::TCardUserInfo>(User);
    FUsers.push_back(user);
    SeatUser(user, false);
}

void TCardTableListFrame::OnCardLeaveRoomNotify(uint32_t UserId)
{
    // The own record stays even if the notice names it, because the front of FUsers has to remain
    // the own user.
    if (!FInRoom || FUsers.empty() || FUsers.front()->BaseUserInfo.UserId == UserId)
        return;
    auto it = std::find_if(FUsers.begin(), FUsers.end(),
                           [&](const auto &U) { return U->BaseUserInfo.UserId == UserId; });
    if (it == FUsers.end())
        return;
    // The chair is cleared only if it still refers to this user; somebody else may have taken it
    // since.
    if (TZRBChair *chair = TableChair((*it)->Table, (*it)->Chair); chair && chair->Data.lock() == *it)
        ClearChair(chair->Table(), chair);
    FUsers.erase(it);
}

// ---------------------------------------------------------------- tables

int32_t TCardTableListFrame::TableNumber(int TableIndex) const
{
    // The server numbers tables from the room's base, the page from 0. With a base of 100, index 3
    // is number 103, and ShownTableNumber turns 103 into 4 for the player.
    return TableIndex + static_cast<int32_t>(FCurrentRoom.TableBase);
}

int32_t TCardTableListFrame::ShownTableNumber(int32_t Number) const
{
    if (Number < 0)
        return 0;
    return Number - static_cast<int32_t>(FCurrentRoom.TableBase) + 1;
}

TZRBCustomCardTableControl *TCardTableListFrame::TableControl(int32_t Number) const
{
    // Subtracted in 64 bits, so that -1 for an unseated user or a huge number from the server
    // cannot wrap round into a valid index.
    const int64_t index = int64_t(Number) - int64_t(FCurrentRoom.TableBase);
    if (index < 0 || index >= TableListView->ControlCount())
        return nullptr;
    // Compares the TableIndex stored in each control and does not rely on its position in the
    // list.
    for (int i = 0; i < TableListView->ControlCount(); ++i)
        if (auto *t = dynamic_cast<TZRBCustomCardTableControl *>(TableListView->Controls(i));
            t && t->TableIndex == index)
            return t;
    return nullptr;
}

TZRBChair *TCardTableListFrame::TableChair(int32_t Number, int32_t Chair) const
{
    // Callers may pass the -1 of a user without a seat, or unchecked numbers from the server: both
    // give null.
    TZRBCustomCardTableControl *t = TableControl(Number);
    if (!t || Chair < 0 || Chair >= t->GetChairCount())
        return nullptr;
    return t->GetChair(Chair);
}

std::string TCardTableListFrame::GameOutsideText() const
{
    return "游戏“" + FGame.Name + "”的程序不在本平台的安装目录中，无法显示游戏桌子，也无法开始游戏，请重新安装该游戏！";
}

void TCardTableListFrame::LoadTableSkin()
{
    // The pictures come from the area's own image key when it has one, otherwise from the game's.
    const std::string &id = FArea.ImageKey.empty() ? FGame.Key : FArea.ImageKey;
    ZRBCardTableCtrlSkin->SetUserFaceImageList(SysDataModule ? SysDataModule->UserBigFaceImageList : nullptr);
    // A game registered outside the installation (a copy of an installation
    // names the original folder) is refused: the room says why, in words.
    if (IsGameOutsideInstallDir(id) || IsGameOutsideInstallDir(FGame.Key)) {
        const std::string why = GameOutsideText();
        AppendSystemLine(why, 255);
        Inform(why);
        return;
    }
    try {
        TZRBCardTableCtrlSkin *skin = ZRBCardTableCtrlSkin;
        const std::pair<std::string, TPicture *> pictures[] = {
            {GetTableImagePath(id), skin->TableWaitingImage()},
            {GetTableGamingImagePath(id), skin->TableGamingImage()},
            {GetChairImagePath(id), skin->ChairImage()},
            {GetReadyImagePath(id), skin->ReadyImage()},
            {GetReadyBtnImagePath(id), skin->ReadyBtnNormalImage()},
            {GetReadyBtnHoverImagePath(id), skin->ReadyBtnHoverImage()},
            {ServerSeatMode() || NoChairMenus(FCurrentRule) ? std::string() : GetLockImagePath(id), skin->LockImage()},
        };
        for (const auto &[path, picture] : pictures) {
            // Only an empty lock path clears its picture, so a lock left from the previous room
            // disappears. The other paths are loaded as they are.
            if (!path.empty() || picture != skin->LockImage())
                picture->LoadFromFile(path);
            else
                picture->SetGraphic(nullptr); // a room without locks shows none
        }
        TPicture background;
        background.LoadFromFile(GetRoomBgImagePath(id));
        TableListView->SetBackground(&background);
    } catch (const std::exception &) {
        // The first file that fails ends the loading, but not the room entry: the exception stops
        // here and BuildTables still makes the tables.
        Inform("未找到相应的游戏房间图片文件，请重新下载游戏！");
    }
}

void TCardTableListFrame::CalcChairCoord(TZRBCustomCardTableControl *Table, TZRBChair *Chair, TPoint &Coord)
{
    const int count = Table->GetChairCount();
    const int index = Chair->GetIndex();
    // For other chair counts Coord stays as the table control passed it in, so its own place for
    // the chair is used.
    if (count == 10 && index >= 0 && index < 10)
        Coord = Chairs10[index];
    else if (count == 9 && index >= 0 && index < 9)
        Coord = Chairs9[index];
}

void TCardTableListFrame::BuildTables(const std::vector<zu::TCardTabMstStateMini> &TableStates)
{
    LoadTableSkin();
    // Emptied before the old controls are cleared, so the view does not point at a removed table.
    FGameTable->Table = nullptr;
    TableListView->Clear();
    // Counts from the server are held to what a room can show before
    // anything is made.
    const uint32_t count = std::min(FCurrentRoom.TableCount, MaxTables);
    const int chairs = static_cast<int>(std::min<uint32_t>(FGame.ChairCount, CardTableMaxChairs));
    const bool server = ServerSeatMode();
    for (uint32_t i = 0; i < count; ++i) {
        auto *t = new TZRBCardTableControl(TableListView);
        t->SetParent(TableListView);
        t->OnClickChair = [this](TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair) {
            SitDown(Sender, Table, Chair);
        };
        t->OnClickReadyBtn = [this](TObject *Sender, TZRBCustomCardTableControl *Table) { ReadyClick(Sender, Table); };
        t->OnCalcChairCoord = [this](TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair, TPoint &Coord) {
            CalcChairCoord(Table, Chair, Coord);
        };
        t->SetSkin(ZRBCardTableCtrlSkin);
        t->SetChairCount(chairs);
        // A table beyond the end of the state list starts as not gaming.
        t->SetGaming(i < TableStates.size() && TableGaming(TableStates[i]));
        t->TableIndex = static_cast<int>(i);
        t->SetShowReadyButton(server);
        t->SetShowChairs(!server);
        // The tables share one skin and one chair count, so the first one's preferred size sets
        // the cell size for all of them.
        if (i == 0) {
            const TPoint size = t->GetPreferredSize();
            TableListView->SetControlWidth(size.X);
            TableListView->SetControlHeight(size.Y);
        }
        TableListView->AddControl(t);
    }
    for (size_t r = 0; r < FUsers.size(); ++r)
        SeatUser(FUsers[r], r == 0);
}

void TCardTableListFrame::SeatUser(const std::shared_ptr<zu::TCardUserInfo> &User, bool First)
{
    TZRBChair *chair = TableChair(User->Table, User->Chair);
    if (!chair)
        return;
    // In an anonymous room the others appear without a name and with face 0; the own user still
    // sees himself.
    const bool hidden = IsAnonymous(FCurrentRule) && !First;
    chair->SetUserName(hidden ? std::string() : DisplayName(*User));
    chair->SetFaceIndex(hidden ? 0 : static_cast<int>(User->BaseUserInfo.FaceId));
    chair->Highlightable = false;
    chair->Data = User;
    // State 1 is seated, 2 ready and 3 playing, as the sit, ready and game state handlers set
    // them. Another value leaves the chair's state alone.
    if (User->State >= 1 && User->State <= 3)
        chair->SetState(User->State);
}

// Fills the chair from the session record instead of the room's user list, so the own name and
// face show in an anonymous room too. The chair then refers to the front of FUsers like the others
// refer to theirs.
void TCardTableListFrame::MarkOwnChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    Table->SetShowReadyButton(false);
    Chair->Highlightable = true;
    zu::THvNetBusiness *b = Business();
    if (b && b->SelfInfo) {
        const zu::TBaseUserInfo &self = b->SelfInfo->BaseUserInfo;
        Chair->SetFaceIndex(static_cast<int>(self.FaceId));
        const std::string nick = Trim(self.NickName);
        Chair->SetUserName(nick.empty() ? self.UserName : self.NickName);
    }
    Chair->SetState(1);
    if (!FUsers.empty())
        Chair->Data = FUsers.front();
}

// Empties the chair only. The user's State, Table and Chair are left alone, so a caller whose user
// stays in the room has to reset them as well.
void TCardTableListFrame::ClearChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    Chair->Clear();
    Chair->Highlightable = true;
    Chair->Data.reset();
    Table->SetShowReadyButton(ServerSeatMode());
}

void TCardTableListFrame::ResetOwnSeat()
{
    if (zu::TCardUserInfo *self = GetSelfUser()) {
        self->State = 0;
        self->Table = -1;
        self->Chair = -1;
        // Without HasRule the page no longer treats the record as a table owner's; its password
        // flag and limits may stay, since they are looked at only for a user with a rule.
        self->HasRule = 0;
    }
}

// The loader itself stays for the next table; only the running game ends.
void TCardTableListFrame::StopGame()
{
    if (FLoader)
        FLoader->StopGame();
}

// ---------------------------------------------------------------- sitting

bool TCardTableListFrame::SitRefused()
{
    if (IsGameRunning()) {
        Ask("请先关闭游戏窗口再更换座位！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return true;
    }
    // The callers set FLastSitTick only after this test has passed, so impatient clicks that are
    // refused do not lengthen the pause.
    if (zu::GetTickDiff(FLastSitTick, Now()) < SitIntervalMs) {
        Inform("请不要频繁就坐。");
        return true;
    }
    return false;
}

void TCardTableListFrame::SitDown(TObject *, TZRBCustomCardTableControl *Table, TZRBChair *Chair)
{
    // While a sit or stand request is unanswered a further click is dropped, so two requests for
    // seats cannot cross. In server seat mode only ReadyClick may ask for one.
    if (!FInRoom || ServerSeatMode() || FSitPending || FStandPending || !Table || !Chair)
        return;
    if (SitRefused())
        return;
    FLastSitTick = Now();
    if (!Chair->IsEmpty())
        return;
    const int chairIndex = Chair->GetIndex();
    // A player who already has a seat changes places with two requests: stand up first, then sit,
    // without waiting for the first answer.
    if (zu::TCardUserInfo *self = GetSelfUser(); self && self->Table >= 0 && self->Chair >= 0)
        SendStandUp(self->Table, self->Chair);
    SendSitRequest(Table, chairIndex);
}

void TCardTableListFrame::ReadyClick(TObject *, TZRBCustomCardTableControl *Table)
{
    if (!FInRoom || !ServerSeatMode() || FSitPending || FStandPending || !Table)
        return;
    if (SitRefused())
        return;
    FLastSitTick = Now();
    // Minus one stands for no particular chair, as the server assigns it; in the request it goes
    // out as 4294967295.
    SendSitRequest(Table, -1);
}

void TCardTableListFrame::SendSitRequest(TZRBCustomCardTableControl *Table, int ChairIndex)
{
    // Computed before the rule dialog, because the table control may be gone when it returns.
    const int32_t number = TableNumber(Table->TableIndex);
    for (int i = 0; i < Table->GetChairCount(); ++i) {
        std::shared_ptr<zu::TCardUserInfo> owner = Table->GetChair(i)->Data.lock();
        // The first seated user with a rule counts as the table's owner, and the loop ends after
        // asking about him.
        if (!owner || !owner->HasRule)
            continue;
        // The dialog works on a copy, since the owner may leave and his record be freed while it
        // is open.
        const zu::TCardUserInfo rule = *owner;
        std::string join = OwnTableRule.JoinPassword;
        std::weak_ptr<bool> alive = FAlive;
        const bool ok = GRuleDialogs.Confirm ? GRuleDialogs.Confirm(rule, join) : PlainConfirm(rule, join);
        if (alive.expired() || !FOpened || !ok)
            return;
        // Remembered, so the next table with a password offers the same one first.
        OwnTableRule.JoinPassword = join;
        break;
    }
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    FSitPending = true;
    b->SendCardUserSit(1, static_cast<uint32_t>(number), static_cast<uint32_t>(ChairIndex), OwnTableRule);
}

// Standing up is the same request with kind 0 and an empty rule. Sitting is blocked until the
// answer or a cleaned table resets FStandPending.
void TCardTableListFrame::SendStandUp(int32_t TableNumber, int32_t ChairIndex)
{
    zu::THvNetBusiness *b = Business();
    if (!b)
        return;
    FStandPending = true;
    b->SendCardUserSit(0, static_cast<uint32_t>(TableNumber), static_cast<uint32_t>(ChairIndex),
                       zu::TCardUserFirstEnterTableRule());
}

void TCardTableListFrame::RapidSitButtonClick(TObject *)
{
    if (!FInRoom)
        return;
    // Takes the first table in list order that is not gaming, has a free chair and no owner's
    // password. A rule without a password does not exclude it: SitDown leads to the usual
    // confirmation.
    for (int i = 0; i < TableListView->ControlCount(); ++i) {
        auto *t = dynamic_cast<TZRBCustomCardTableControl *>(TableListView->Controls(i));
        if (!t || t->Gaming())
            continue;
        int free = 0;
        TZRBChair *first = nullptr;
        bool locked = false;
        for (int c = 0; c < t->GetChairCount(); ++c) {
            TZRBChair *chair = t->GetChair(c);
            if (std::shared_ptr<zu::TCardUserInfo> u = chair->Data.lock(); u && !chair->IsEmpty()) {
                if (u->HasRule && u->HasPassword)
                    locked = true;
            } else if (chair->IsEmpty()) {
                ++free;
                if (!first)
                    first = chair;
            }
        }
        if (locked || free == 0 || !first)
            continue;
        TableListView->ScrollToControl(t);
        SitDown(nullptr, t, first);
        return;
    }
    ShowInfoMsgOwner(Host ? Host->MessageOwner() : nullptr, "没有找到合适座位，请稍候重试！", 5);
}

void TCardTableListFrame::GameRuleSettingsButtonClick(TObject *)
{
    if (!FRuleSettings.OwnRulesAllowed || !GRuleDialogs.Edit)
        return;
    // Edited as a copy because the page, and OwnTableRule with it, may be freed while the dialog
    // is open. Only if the page is still open is the copy stored.
    zu::TCardUserFirstEnterTableRule rule = OwnTableRule;
    std::weak_ptr<bool> alive = FAlive;
    GRuleDialogs.Edit(FRuleSettings, rule);
    if (alive.expired() || !FOpened)
        return;
    OwnTableRule = rule;
}

void TCardTableListFrame::OnCardUserSit(int32_t Result, const std::string &Message, bool Sit, int32_t Number,
                                        int32_t ChairIndex, const zu::TCardUserFirstEnterTableRule &Rule)
{
    if (!FInRoom)
        return;
    TZRBChair *chair = TableChair(Number, ChairIndex);
    // A refused sit may come without a valid chair, as after ReadyClick, and still needs its
    // message below. The other cases work on the chair and need one.
    if (!chair && (Result == 0 || !Sit))
        return;
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    zu::TCardUserInfo *self = GetSelfUser();
    if (!self)
        return;
    // A stand answer for a seat the own user no longer holds is out of date and must not clear the
    // seat he has now.
    if (!Sit && (self->Table != Number || self->Chair != ChairIndex))
        return;
    if (Sit)
        FSitPending = false;
    else
        FStandPending = false;

    if (Result == 0 && Sit) {
        CopyRule(*self, Rule);
        MarkOwnChair(table, chair);
        // Table, chair and state are stored before the game starts, because StartGame is given
        // this record.
        self->Table = Number;
        self->Chair = ChairIndex;
        self->State = 1;
        StartTableGame(table);
    } else if (Result == 0) {
        // The chair may have been cleared already or taken by another user, so it is emptied only
        // if it still holds the own record.
        if (chair->Data.lock().get() == self)
            ClearChair(table, chair);
        ResetOwnSeat();
    } else if (Sit) {
        if (Result == 201)
            AskExchange(Message, FCurrentRoom.EnterCase.MinValue1);
        else if (Result == 210)
            Inform("已经接受您的请求，请稍等，在下一个时刻将给您安排座位游戏,请不要离开本房间");
        else
            Inform("此座位无法就坐！\r原因:" + RefusalReason(Result, Message));
    } else {
        Inform("站起过程中出现错误！\r原因:" + Message);
    }
}

void TCardTableListFrame::OnCardUserSitNotify(uint32_t UserId, bool Sit, int32_t Number, int32_t ChairIndex,
                                              const zu::TCardUserFirstEnterTableRule &Rule)
{
    if (!FInRoom)
        return;
    TZRBChair *chair = TableChair(Number, ChairIndex);
    TZRBCustomCardTableControl *table = TableControl(Number);
    std::shared_ptr<zu::TCardUserInfo> user = UserPtr(UserId);
    if (!chair || !table || !user)
        return;
    // The own user gets these notices too, next to the answer in OnCardUserSit; whichever comes
    // first seats him and starts the game.
    const bool own = user.get() == GetSelfUser();
    const bool hidden = IsAnonymous(FCurrentRule) && !own;
    if (Sit) {
        CopyRule(*user, Rule);
        user->State = 1;
        user->Table = Number;
        user->Chair = ChairIndex;
        chair->Highlightable = false;
        chair->SetState(1);
        chair->SetUserName(hidden ? std::string() : DisplayName(*user));
        chair->SetFaceIndex(hidden ? 0 : static_cast<int>(user->BaseUserInfo.FaceId));
        chair->Data = user;
        if (own) {
            FSitPending = false;
            MarkOwnChair(table, chair);
            StartTableGame(table);
        } else if (const zu::TCardUserInfo *self = GetSelfUser();
                   self && Number == self->Table && IsGameRunning()) {
            FLoader->SendUser(*user);
        }
    } else {
        user->State = 0;
        user->Table = -1;
        user->Chair = -1;
        user->HasRule = 0;
        ClearChair(table, chair);
        if (IsGameRunning())
            FLoader->RemoveUser(static_cast<int32_t>(UserId));
    }
}

void TCardTableListFrame::OnCardUserReadyNotify(uint32_t UserId)
{
    zu::TCardUserInfo *user = FindUser(UserId);
    // Only a seated user becomes ready; a late notice cannot put one who is already playing back
    // to ready.
    if (!user || user->State != 1)
        return;
    TZRBChair *chair = TableChair(user->Table, user->Chair);
    if (!chair)
        return;
    user->State = 2;
    chair->Highlightable = false;
    // In server seat mode the chairs are not shown, so only the user's record changes.
    if (!ServerSeatMode())
        chair->SetState(2);
}

void TCardTableListFrame::OnCardGameStateNotify(int32_t Number, uint32_t State)
{
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    // Any state but 0 shows the table as gaming. Chairs follow in two steps only: state 1 moves
    // ready users to playing, state 0 moves playing users back to seated. A user who was merely
    // seated at the start stays so.
    table->SetGaming(State != 0);
    if (!ServerSeatMode())
        for (int i = 0; i < table->GetChairCount(); ++i) {
            TZRBChair *chair = table->GetChair(i);
            std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
            if (!user || chair->IsEmpty())
                continue;
            if (State == 0 && chair->State() == 3) {
                chair->SetState(1);
                user->State = 1;
            } else if (State == 1 && chair->State() == 2) {
                chair->SetState(3);
                user->State = 3;
            }
        }
    table->SetShowReadyButton(ServerSeatMode());
}

void TCardTableListFrame::OnCardCleanTableNotify(int32_t Number)
{
    TZRBCustomCardTableControl *table = TableControl(Number);
    if (!table)
        return;
    // Known before the chairs are cleared: the own record goes with its chair.
    const zu::TCardUserInfo *self = GetSelfUser();
    // The second test covers a game still running at this table after the own record has lost its
    // seat.
    const bool ownTable = (self && self->Table == Number) || (IsGameRunning() && FGameTable->Table == table);
    for (int i = 0; i < table->GetChairCount(); ++i) {
        TZRBChair *chair = table->GetChair(i);
        std::shared_ptr<zu::TCardUserInfo> user = chair->Data.lock();
        // Chairs without a living user record are passed over, since there is no seat to reset.
        if (!user || chair->IsEmpty())
            continue;
        user->State = 0;
        user->Table = -1;
        user->Chair = -1;
        user->HasRule = 0;
        ClearChair(table, chair);
    }
    table->SetShowReadyButton(ServerSeatMode());
    if (ownTable) {
        Inform("有人退出该游戏，请重新点击空座进入游戏", 5);
        StopGame();
        // A stand request still out is answered for a seat the own user
        // no longer holds, and would be ignored: nothing is pending now.
        FStandPending = false;
    }
}

void TCardTableListFrame::OnCardForceLeaveNotify(uint32_t ById, const std::string &Reason, uint32_t Code)
{
    zu::TCardUserInfo *self = GetSelfUser();
    if (self)
        if (TZRBChair *chair = TableChair(self->Table, self->Chair))
            ClearChair(chair->Table(), chair);
    // Seat and game are given up before a message is shown, so that events handled while it is
    // open already find the player standing.
    ResetOwnSeat();
    StopGame();
    // A nonzero id means that a user asked for it, and the reason is shown as received. Zero is
    // the system, whose code picks the wording and possibly the exchange question.
    if (ById != 0) {
        Inform(Reason);
        return;
    }
    const std::string text = SitResultText(static_cast<int32_t>(Code));
    const std::string reason = Reason + text;
    const std::string what = Code == 231 ? "离开房间" : "离开座位";
    const std::string message = "系统 强制您" + what + "！ \r原因: " + reason;
    // Both codes lead to the exchange question, which counts with the room's minimum.
    if (Code == 201 || Code == 231)
        AskExchange(message, FCurrentRoom.EnterCase.MinValue1);
    else
        Inform(message);
}

// ---------------------------------------------------------------- the game

void TCardTableListFrame::StartTableGame(TZRBCustomCardTableControl *Table)
{
    zu::TCardUserInfo *self = GetSelfUser();
    // One game at a time: the own sit answer and the own sit notice may
    // both arrive for the same seat.
    if (!self || !FLoader || FLoader->IsPluginLoaded())
        return;
    TWaitCursor wait;
    try {
        // Cleared first, so that a room without a video server does not inherit the address of the
        // previous one.
        FLoader->VideoAddr = zu::TNetAddr{};
        if (!FCurrentRoom.VideoServerHost.empty())
            zu::MakeSockAddr(FCurrentRoom.VideoServerHost, FCurrentRoom.VideoServerPort, FLoader->VideoAddr);
        // The game reads its table and the seated users through this view, so it is set before
        // StartGame.
        FGameTable->Table = Table;
        FLoader->StartGame(Handle(), static_cast<int32_t>(FArea.AreaId), TableNumber(Table->TableIndex),
                           FGameTable.get(), FGame.Key, *self);
        if (!FCurrentRoom.PluginStartText.empty())
            FLoader->SendPluginData("7@" + FCurrentRoom.PluginStartText, 0);
    } catch (const std::exception &E) {
        zu::DebugSend(std::string("card room: the game did not start: ") + E.what());
        // Each part of the clean-up has its own try: a failed stand-up request must not keep the
        // half-started game from being stopped, nor the message from being shown.
        try {
            SendStandUp(self->Table, self->Chair);
        } catch (...) {
        }
        try {
            StopGame();
        } catch (...) {
        }
        Inform(IsGameOutsideInstallDir(FGame.Key) ? GameOutsideText() : std::string("启动游戏失败，请重新下载游戏！"), 5);
    }
}

// The player closed the game window: his seat is given back to the server, then the game is
// unloaded. The own record keeps the seat until the server's answer or notice arrives.
void TCardTableListFrame::WMGameClosed()
{
    if (zu::TCardUserInfo *self = GetSelfUser(); self && self->Table >= 0 && self->Chair >= 0)
        SendStandUp(self->Table, self->Chair);
    StopGame();
}

void TCardTableListFrame::OnCardPluginData(int32_t Number, uint32_t Len, const void *Data)
{
    zu::TCardUserInfo *self = GetSelfUser();
    // Data for another table, or without a running game to take it, is dropped.
    if (!self || Number != self->Table || !IsGameRunning())
        return;
    // An oversized block is dropped whole; cutting it would hand the game a damaged message.
    if (Len > static_cast<uint32_t>(TCardGameLoader::MaxGameData))
        return;
    FLoader->SendGameData(static_cast<int32_t>(Len), Data);
}

void TCardTableListFrame::OnCardScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, int32_t Number)
{
    const size_t size = TCardGameLoader::ScoreRecordSize;
    // Steps through whole records only, so an incomplete one at the end is ignored. The furthest
    // read below ends at byte 52, so ScoreRecordSize must not be smaller than that.
    for (size_t at = 0; at + size <= Records.size(); at += size) {
        const uint8_t *r = Records.data() + at;
        zu::TCardUserInfo *user = FindUser(static_cast<uint32_t>(ReadI64(r)));
        if (!user)
            continue;
        user->Score = ReadI64(r + 16);
        user->BaseUserInfo.GameBeans = ReadI64(r + 8);
        user->Wins = ReadU32(r + 40);
        user->Losses = ReadU32(r + 44);
        user->Draws = ReadU32(r + 48);
        zu::THvNetBusiness *b = Business();
        // The session's balance is kept in step because AskExchangeVia works out the missing
        // amount from it.
        if (user == GetSelfUser() && b && b->SelfInfo)
            b->SelfInfo->BaseUserInfo.GameBeans = user->BaseUserInfo.GameBeans;
    }
    const zu::TCardUserInfo *self = GetSelfUser();
    // The game receives the records as they came, and only those of its own table.
    if (self && Number == self->Table && IsGameRunning())
        FLoader->SendScoreReport(Records, static_cast<uint8_t>(Flag));
}

// ---------------------------------------------------------------- kick and invite

void TCardTableListFrame::KickUser(uint32_t UserId)
{
    if (ServerSeatMode())
        return;
    zu::TCardUserInfo *self = GetSelfUser();
    zu::TCardUserInfo *user = FindUser(UserId);
    // Only another player at the own table can be kicked, and both must hold a seat. Anything else
    // is ignored without a message.
    if (!self || !user || user == self || self->Table < 0 || self->Chair < 0 || user->Chair < 0 ||
        user->Table != self->Table || user->Chair == self->Chair)
        return;
    if (zu::THvNetBusiness *b = Business())
        b->SendCardUserKick(*user);
}

void TCardTableListFrame::OnCardUserKick(int32_t Result, const std::string &Message)
{
    // Code -1 brings the server's message, 206 adds an offer to upgrade the membership, and other
    // codes pass silently.
    if (Result == -1) {
        Inform(Message);
    } else if (Result == 206) {
        std::weak_ptr<bool> alive = FAlive;
        const int answer = Ask(Message + "\r\r是否升级VIP会员？", mtInformation, mbYesNo, 1, 5);
        // the answer to a kick opens the page in the default browser
        if (!alive.expired() && answer == mrYes)
            if (const std::string url = GetUrl("RegVip"); !url.empty())
                zu::OpenURL(url);
    }
}

void TCardTableListFrame::OpenVipLink()
{
    OpenUrlInHomepage(GetUrl("RegVip"), false);
}

void TCardTableListFrame::BrowseZone(uint32_t UserId)
{
    const std::string url = GetUrl("BrowseZone");
    if (url.empty())
        return;
    // The configured address carries a placeholder, replaced wherever it occurs by the user's
    // number: for user 12345, "id={ZoneLoginID}" becomes "id=12345".
    OpenUrlInHomepage(vcl::StringReplace(url, "{ZoneLoginID}", std::to_string(UserId), vcl::rfReplaceAll), false);
}

// Inviting needs an own seat at a table that is not gaming, and a user in the room who has no
// table. InviteUser asks again, as things may have changed since a menu was opened.
bool TCardTableListFrame::CanInvite(uint32_t UserId) const
{
    if (ServerSeatMode())
        return false;
    const zu::TCardUserInfo *self = GetSelfUser();
    const zu::TCardUserInfo *user = FindUser(UserId);
    if (!self || !user || user == self || user->Table >= 0)
        return false;
    TZRBCustomCardTableControl *table = TableControl(self->Table);
    return self->Table >= 0 && table && !table->Gaming();
}

void TCardTableListFrame::InviteUser(uint32_t UserId)
{
    const zu::TCardUserInfo *self = GetSelfUser();
    if (!CanInvite(UserId) || !self)
        return;
    const std::string text = "[" + DisplayName(*self) + "]邀请您进入第" +
                             std::to_string(ShownTableNumber(self->Table)) + "桌游戏, 是否同意？";
    if (zu::THvNetBusiness *b = Business())
        b->SendCardInviteUser(UserId, text);
}

void TCardTableListFrame::OnCardInviteUser(uint32_t FromId, const std::string &Text)
{
    const zu::TCardUserInfo *from = FindUser(FromId);
    // The inviter has to be known and seated here, because the invitation itself names no table;
    // the seat offered is the first empty chair at his.
    if (!from)
        return;
    TZRBCustomCardTableControl *table = TableControl(from->Table);
    if (!table)
        return;
    int chair = -1;
    for (int i = 0; i < table->GetChairCount() && chair < 0; ++i)
        if (table->GetChair(i)->IsEmpty())
            chair = i;
    if (chair < 0)
        return;
    // Only numbers are carried over the question; the control and the inviter's record may be gone
    // when it is answered.
    const int32_t number = from->Table;
    std::weak_ptr<bool> alive = FAlive;
    const int answer = Ask(Text, mtConfirmation, mbYesNo, 1, 5);
    if (alive.expired() || !FOpened || answer != mrYes)
        return;
    // The room may have changed while the question was open.
    TZRBChair *target = TableChair(number, chair);
    if (!target)
        return;
    TableListView->ScrollToControl(target->Table());
    // SitDown repeats the usual checks, so a chair taken during the question is not asked for.
    SitDown(nullptr, target->Table(), target);
}

// ---------------------------------------------------------------- messages

void TCardTableListFrame::Inform(const std::string &Text, int Seconds)
{
    ShowInfoMsgOwner(Host ? Host->MessageOwner() : nullptr, Text, Seconds);
}

// Blocks until the question is answered and processes messages meanwhile. A caller that goes on
// using the page must first test its weak copy of FAlive.
int TCardTableListFrame::Ask(const std::string &Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int FocusIndex,
                             int Seconds)
{
    return ShowMessageDlg(Host ? Host->MessageOwner() : nullptr, Text, Kind, Buttons, FocusIndex, Seconds);
}

void TCardTableListFrame::AppendSystemLine(const std::string &Text, uint32_t Color)
{
    ::AppendSystemLine(FSysBox.get(), Text, Color);
}

void TCardTableListFrame::AskExchange(const std::string &Text, int64_t Amount)
{
    AskExchangeVia(Host, Text, Amount);
}

std::string TCardTableListFrame::SystemText() const
{
    return SysRichEdit->GetPlainTextA(0);
}
