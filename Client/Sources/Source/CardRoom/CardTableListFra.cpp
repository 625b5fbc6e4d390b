/*
 * Builds the card room page, lays it out, and opens and closes it against the card server. The
 * constructor makes the fixed controls with their timers switched off. OpenFrame then clears what
 * an earlier opening left, makes the dispatcher and the game loader, and starts two of the timers.
 * Server events reach the page's OnCard handlers through that dispatcher, some with arguments
 * dropped or converted on the way. CloseFrame undoes this in a fixed order: waits end first, then
 * timers and connection, then the game, and last the tables, users and dispatcher. FOpened guards
 * both calls and tells a handler resuming after a wait whether the page is still open.
 */
#include "CardTableListFra.h"

#include <algorithm>
#include <utility>

#include "BaseFrm.h"
#include "CardRecentChatUserForArea.h"
#include "CardRoomPeople.h"
#include "CardTableListFraInternal.h"
#include "ChatFrm.h"
#include "ClientUtils.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXWindow.h"
#include "OxelRichEdit.h"
#include "RichEditChatBox.h"
#include "ZRBWebBrowser.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace cardpage;

// ---------------------------------------------------------------- module-wide settings

void SetCardTableRuleDialogs(TCardTableRuleDialogs Dialogs)
{
    // RuleDialogs returns a reference to the one shared set, so this replaces both dialogs
    // together; a member left empty in Dialogs is empty afterwards too.
    RuleDialogs() = std::move(Dialogs);
}

// Only the codes listed have a text. An empty result means that the code is unknown here, and
// RefusalReason relies on this to fall back to the server's message alone.
std::string SitResultText(int32_t Code)
{
    // The names of the balance and the score are read on each call, so a text always carries the
    // names set at that moment.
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

namespace cardpage {

// The set lives in a function-local static: it is made on first use, whichever module asks first,
// and all pages share it. Callers get a reference, so a change made through it holds for the next
// dialog of every page.
TCardTableRuleDialogs &RuleDialogs()
{
    static TCardTableRuleDialogs dialogs;
    return dialogs;
}

// Code 223 with the message "m" gives the level text, a comma and "m"; a code without a text, such
// as 1, gives just "m".
std::string RefusalReason(int32_t Code, const std::string &Message)
{
    const std::string text = SitResultText(Code);
    return text.empty() ? Message : text + "," + Message;
}

} // namespace cardpage

// ---------------------------------------------------------------- construction

TCardTableListFrame::TCardTableListFrame(TComponent *AOwner)
    : TCardAreaFrame(AOwner, CardRoomPageKind),
      TitleLabel(new TLabel(this)),
      ExitHallButton(new ox::TOXButton(this)),
      SmallHornButton(new ox::TOXButton(this)),
      RapidSitButton(new ox::TOXButton(this)),
      GameRuleSettingsButton(new ox::TOXButton(this)),
      TableListView(new TZRBControlListView(this)),
      ZRBCardTableCtrlSkin(new TZRBCardTableCtrlSkin(this)),
      UserListView(new TZRBListView(this)),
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

    // Each entry holds a button, its component name, its caption and its left position; the
    // positions are 90 apart, from 320 to 590.
    PlaceTitleBar(TitleLabel, {{ExitHallButton, "ExitHallButton", "关闭房间(&X)", 320},
                               {SmallHornButton, "SmallHornButton", "小喇叭(&S)", 410},
                               {RapidSitButton, "RapidSitButton", "快速入座(&R)", 500},
                               {GameRuleSettingsButton, "GameRuleSettingsButton", "规则设置(&L)", 590}});
    ExitHallButton->OnClick = [this](TObject *Sender) { ExitHallButtonClick(Sender); };
    RapidSitButton->OnClick = [this](TObject *Sender) { RapidSitButtonClick(Sender); };
    GameRuleSettingsButton->OnClick = [this](TObject *Sender) { GameRuleSettingsButtonClick(Sender); };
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
    // The event brings no node, so the tree's selected node is taken as the one clicked.
    RoomListTreeView->OnDblClick = [this](TObject *) { SwitchRoom(RoomListTreeView->Selected()); };
    RoomListTreeView->OnCustomDrawItem = [this](TCustomTreeView *, TTreeNode *Node, TCustomDrawState State,
                                                bool &DefaultDraw) {
        RoomListTreeViewCustomDrawItem(Node, State, DefaultDraw);
    };
    // The callback also gets null, once the mouse leaves the tree, and that takes the highlight
    // off the last node.
    cardpeople::TrackHotNode(RoomListTreeView, [this](TTreeNode *Node) { SetHotNode(Node); });

    AdWebBrowser->SetName("AdWebBrowser");
    AdWebBrowser->SetParent(this);
    AdWebBrowser->SetBounds(584, 272, 216, 156);
    AdWebBrowser->Loaded();

    SysRichEdit->SetName("SysRichEdit");
    SysRichEdit->SetParent(this);
    SysRichEdit->SetBounds(0, 432, 800, 128);
    SysRichEdit->SetReadOnly(true);
    // System lines are written through this box, while SystemText and the layout use the edit
    // control itself.
    FSysBox = std::make_unique<TRichEditChatBox>(SysRichEdit);

    RefreshUserCountTimer->SetEnabled(false);
    RefreshUserCountTimer->SetInterval(10000);
    // Every 10 seconds, while enabled, this asks the server for the rooms' user counts. Without a
    // connection object the tick does nothing.
    RefreshUserCountTimer->SetOnTimer([this](TObject *) {
        try {
            if (zu::THvNetBusiness *b = Business())
                b->SendCardGetUserNum();
        } catch (const std::exception &) {
            // A send that throws ends the polling, so a broken connection does not raise the same
            // error every 10 seconds.
            RefreshUserCountTimer->SetEnabled(false);
        }
    });
    TimerShowTips->SetEnabled(false);
    TimerShowTips->SetInterval(5000);
    TimerCheckTimeout->SetEnabled(false);
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *Sender) { TimerCheckTimeoutTimer(Sender); });
    TimerCheckShowForms->SetEnabled(false);
    TimerCheckShowForms->SetInterval(100);
    // Works as a one-shot. The timer is switched off before the rule dialog opens, because a modal
    // dialog pumps messages and the next tick, 100 ms later, would open a second one. The page may
    // be closed or freed while the dialog is up, so the tracker is asked first and FOpened, a
    // member, is read only if the page still lives.
    TimerCheckShowForms->SetOnTimer([this](TObject *) {
        TimerCheckShowForms->SetEnabled(false);
        const TTracker alive(this);
        GameRuleSettingsButtonClick(GameRuleSettingsButton);
        // the room's boxes, held for the question, once it is answered
        if (!alive.Deleted() && FOpened)
            ShowHeldInforms();
    });
    // The chat bar, the list tabs and the recent-chat list are null until the people side is made,
    // so the page is laid out again afterwards to place them.
    InitPeopleSide();
    LayoutPage();
}

// ---------------------------------------------------------------- layout

namespace {

// The page's fixed measures: the title bar's height, the right column's
// width, the room panel's and the system pane's heights, and the gap
// between the parts.
constexpr int TitleBarHeight = 28;
constexpr int RightColumnWidth = 216;
constexpr int RoomPanelHeight = 156;
constexpr int SysPaneHeight = 128;
constexpr int PartGap = 4;
// Taken out of the system pane's 128, not added to it: on a page of full height the text keeps
// 102.
constexpr int ChatBarHeight = 26;
// The strip of the two list tabs over the user list.
constexpr int ListTabHeight = 20;

} // namespace

// At 800 by 560 the pane starts at 432 and the chat bar at 534. The right column starts at 584,
// with the room panel from 272 to 428 and the user list from 48 to 268. The tables get 580 by 400.
// Every height and width is held at zero or more, so a tiny page yields empty parts, not negative
// sizes.
void TCardTableListFrame::LayoutPage()
{
    const int w = std::max(0, Width()), h = std::max(0, Height());
    // the system pane along the bottom, the whole width
    const int sysTop = std::max(TitleBarHeight, h - SysPaneHeight);
    // the chat bar under the pane
    const int barTop = std::max(sysTop, h - ChatBarHeight);
    SysRichEdit->SetBounds(0, sysTop, w, std::max(0, barTop - sysTop));
    LayoutChatBar(0, barTop, w);
    // the right column: the user list over the room panel (or the
    // advertisement in its place)
    const int rightLeft = std::max(0, w - RightColumnWidth);
    // On a short page the room panel keeps its space before the user list does. At height 200 the
    // pane starts at 72, the room panel takes 28 to 68, and the list is left with a height of 0.
    const int roomTop = std::max(TitleBarHeight, sysTop - PartGap - RoomPanelHeight);
    const int roomHeight = std::max(0, sysTop - PartGap - roomTop);
    // the two list tabs over the user list and the recent-chat list, which
    // share one place
    const int listTop = std::min(TitleBarHeight + ListTabHeight, std::max(TitleBarHeight, roomTop - PartGap));
    // A layout can run before the people side exists, when the tabs and the recent-chat list are
    // still null.
    if (UserListTabLabel && RecentChatTabLabel) {
        UserListTabLabel->SetBounds(rightLeft + 4, TitleBarHeight + 2, 60, ListTabHeight - 4);
        RecentChatTabLabel->SetBounds(rightLeft + 70, TitleBarHeight + 2, 72, ListTabHeight - 4);
    }
    UserListView->SetBounds(rightLeft, listTop, w - rightLeft, std::max(0, roomTop - PartGap - listTop));
    if (UserListViewRecentChat)
        UserListViewRecentChat->SetBounds(rightLeft, listTop, w - rightLeft, std::max(0, roomTop - PartGap - listTop));
    RoomListRoundPanel->SetBounds(rightLeft, roomTop, w - rightLeft, roomHeight);
    // The tree is a child of the panel, so its bounds are relative to the panel and must follow
    // the panel's new size.
    RoomListTreeView->SetBounds(0, 0, RoomListRoundPanel->Width(), RoomListRoundPanel->Height());
    // Gets the same rectangle as the room panel; which of the two is seen depends on their
    // visibility alone.
    AdWebBrowser->SetBounds(rightLeft, roomTop, w - rightLeft, roomHeight);
    // the tables in what is left
    TableListView->SetBounds(0, TitleBarHeight, std::max(0, rightLeft - PartGap),
                             std::max(0, sysTop - PartGap - TitleBarHeight));
}

void TCardTableListFrame::Resize()
{
    LayoutPage();
    TBaseFrame::Resize();
}

// The resets are explicit because members are destroyed in reverse order of declaration:
// FGameTable would go before FLoader, while the game could still read the table through it.
TCardTableListFrame::~TCardTableListFrame()
{
    // Handlers waiting inside the page (a log-in step, a question) track it:
    // they learn it is gone before anything of it is torn down.
    RevokeTrackers();
    // The game first: it reads the table and the users.
    FLoader.reset();
    FDisper.reset();
    FGameTable->Table = nullptr;
}

// ---------------------------------------------------------------- main window operations

void TCardTableListFrame::OpenFrame()
{
    // A second call on an open page changes nothing, so a running log-in or game is not reset.
    if (FOpened)
        return;
    FOpened = true;
    FFirstEntry = true;
    // The page can be opened again after CloseFrame, so requests still pending from the last time
    // must not count as pending now.
    FStandPending = false;
    FSitPending = false;
    FInRoom = false;
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({RoomListTreeView, SysRichEdit, TableListView});
    // The hot node points into the tree, so it is dropped before the nodes are freed; a repaint in
    // between would otherwise compare against a dead node.
    FHotNode = nullptr;
    RoomListTreeView->Items()->Clear();
    ClearUsers();
    SysRichEdit->Clear();

    // A fresh dispatcher for each opening. Its callbacks capture the page, so it must not outlive
    // it; CloseFrame and the destructor both reset it.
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
    // One event answers both sitting down and standing up: a nonzero SitKind means sit. The notice
    // about other users below is converted the same way.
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
    // the room first, then the user, as the enter notice has them
    d.OnCardLeaveRoomNotify = [this](uint32_t, uint32_t UserId) { OnCardLeaveRoomNotify(UserId); };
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

    // Counting starts now, so the first tip comes only after a full interval and not right at
    // opening.
    FTipTick = Now();
    FLastSitTick = Now();
    FChatTick = 0;
    // Only these two timers start with the page; the user count timer and the rule dialog's timer
    // stay off here.
    TimerShowTips->SetEnabled(true);
    TimerCheckTimeout->SetEnabled(true);
    OpenPeopleSide();
}

void TCardTableListFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before the waits are ended below, so that a handler resuming from its wait or
    // question finds the page closed and returns.
    FOpened = false;
    FInRoom = false;
    FSteps.Disarm();
    // Its boxes, questions and dialogs go with it, answered as Cancel.
    EndPageWaits(this);
    // Focus is asked for only when the page is visible and has a window handle, since a control
    // without them cannot take it.
    if (Visible() && HandleAllocated()) {
        try {
            SetFocus();
        } catch (const std::exception &) {
            // a page that cannot take the focus closes all the same
        }
    }
    // All four timers stop before the connection closes and the tables go, so no later tick works
    // on a closed page.
    TimerShowTips->SetEnabled(false);
    TimerCheckTimeout->SetEnabled(false);
    RefreshUserCountTimer->SetEnabled(false);
    TimerCheckShowForms->SetEnabled(false);
    // The exchange dialog this page opened goes with the page: nothing
    // would follow its trade for a room that is gone.
    if (std::exchange(FExchangeOpened, false) && Host)
        Host->CloseExchangeDialog();
    // So do its boxes counting down (the room's welcome).
    ClosePageBoxes();
    if (zu::THvNetBusiness *b = Business())
        b->CloseCardConnection();
    // The game stops before the tables and users it reads go.
    FLoader.reset();
    // The table view keeps a pointer to a table control, so it is cleared before
    // TableListView->Clear removes the controls.
    FGameTable->Table = nullptr;
    FHotNode = nullptr;
    RoomListTreeView->Items()->Clear();
    ClosePeopleSide();
    ClearUsers();
    TableListView->Clear();
    FRoomRules.clear();
    // Dropped last, after everything its callbacks could touch is already in its closed state.
    FDisper.reset();
}

void TCardTableListFrame::ApplySkin()
{
    TBaseFrame::ApplySkin();
    ReadUserListSelectColors(clHighlight, clHighlightText);
}

void TCardTableListFrame::SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                      const zu::TCardAreaInfo &Area)
{
    StoreAreaInfo(Caption, Game, Area);
    // ServerSeatMode reads the stored game record, so the area info has to be stored first. In
    // that mode the quick-seat button is hidden.
    RapidSitButton->SetVisible(!ServerSeatMode());
}

// ---------------------------------------------------------------- messages

void TCardTableListFrame::AppendSystemLine(const std::string &Text, uint32_t Color)
{
    ::AppendSystemLine(FSysBox.get(), Text, Color);
}

std::string TCardTableListFrame::SystemText() const
{
    return SysRichEdit->GetPlainTextA(0);
}
