/*
 * Runs the page of one battle room: the list of players, the chat, the system lines and the start
 * of the game. SetRoomInfo stores the room, OpenFrame hooks up the network events, and EnterRoom,
 * which does nothing on a page that is not open, sends the request; HandleEnterRoom then fills the
 * list and shows the page, and later notices change single rows. FUsers and the rows of
 * UserListView share their indexes and must be changed together. Timers watch the entry's time
 * limit, the running game and the tips. Closing a page can end this frame, so code that closes one
 * takes what it still needs into locals first.
 */
#include "BattleRoomFra.h"

#include <algorithm>
#include <ctime>

#include "BaseFrm.h"
#include "BattleGameStart.h"
#include "BattleHookLoader.h"
#include "FilterWordDM.h"
#include "HvConfigMgr.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXImage.h"
#include "OXWindow.h"
#include "OxelRichEdit.h"
#include "ReplaceIATWindowFrm.h"
#include "RichEditChatBox.h"
#include "SysDM.h"
#include "TipsFrm.h"
#include "ZRBListView.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"
#include "vcl/Tracker.h"
#include "vcl/WideText.h"
#include "win/WinTime.h"

using namespace vcl;

namespace {

// Used for a broken connection and also when entering the room takes too long.
const char *const LostConnection = "与对战服务器连接中断！ 请重新选择区域进入！";

// Null while there is no network manager, so callers test the result before using it.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

win::DWORD Now()
{
    return win::GetTickCount();
}

// 0 when no user information is loaded.
uint32_t SelfId()
{
    zu::THvNetBusiness *b = Business();
    return b && b->SelfInfo ? b->SelfInfo->GetUserID() : 0;
}

std::string TimeText()
{
    const std::time_t t = std::time(nullptr);
    // localtime_r fills this local value instead of the library's shared buffer. The precision in
    // the format pads with zeros: 9:05:07 becomes "09:05:07".
    std::tm tm{};
    localtime_r(&t, &tm);
    return Format("%.2d:%.2d:%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The user list's columns: caption, width, sort tag.
struct TColumnDef
{
    const char *Caption;
    int Width;
    // Equals the sub-item index of the column and is the key of the sort; -1 marks a column that
    // cannot be sorted.
    int Tag;
};
// Column 0 is the item's own blank caption, so sub-items start at column 1: 用户名 is column 4 but
// sub-item and tag 3. AddUserRow, UpdateUserRow and the sort rely on this order.
const TColumnDef Columns[] = {{"", 2, -1},         {"", 18, 0},       {"", 18, 1},       {"", 18, 2},
                              {"用户名", 55, 3}, {"等级", 45, 4}, {"游戏豆", 60, 5}, {"虚拟IP", 80, 6}};
// Tags 0 to 6 have a case in the sort's comparison; a new sortable column needs one there too.
constexpr int SortableColumns = 7;

// Reduces a 64-bit difference to -1, 0 or 1, since a large one cut down to int could change its
// sign.
int Sign(int64_t V)
{
    return V < 0 ? -1 : (V > 0 ? 1 : 0);
}

} // namespace

// ================================================================ construction

TBattleRoomFrame::TBattleRoomFrame(TComponent *AOwner) : TBattlePageFrame(AOwner)
{
    // The skin's buttons: key and caption.
    auto button = [this](TWinControl *Parent, const char *Key, const char *Caption) {
        // The frame owns the button and frees it; Parent only decides where it is shown.
        auto *b = new ox::TOXButton(this);
        b->SetParent(Parent);
        b->SetNamePathStr(Key);
        b->SetCaption(Caption);
        return b;
    };
    TitleImage = new ox::TOXImage(this);
    TitleImage->SetParent(this);
    TitleImage->SetNamePathStr("Custom.Common.ImageList.BattleTitlePanel");
    TitleLabel = new TLabel(this);
    TitleLabel->SetParent(TitleImage);
    TitleLabel->SetTransparent(true);
    ExitHallButton = button(TitleImage, "System.Button", "关闭房间(&E)");
    ExitHallButton->OnClick = [this](TObject *S) { ExitHallButtonClick(S); };

    RecvRichEdit = new TOxelRichEdit(this);
    RecvRichEdit->SetParent(this);
    RecvRichEdit->OnClick = [this](TObject *) {
        WideString text;
        std::string address;
        if (RecvRichEdit->GetLinkAtCaret(text, address) && !address.empty())
            zu::OpenURL(address);
    };

    OXImage1 = new ox::TOXImage(this);
    OXImage1->SetParent(this);
    OXImage1->SetNamePathStr("Custom.Common.ImageList.BattleStartPanel");
    ToUserComboBox = new TComboBox(this);
    ToUserComboBox->SetParent(OXImage1);
    FontSetButton = button(OXImage1, "System.Button", "字体");
    FontSetButton->OnClick = [this](TObject *) {
        // The dialog runs its own message loop, in which the room may close or this frame be
        // deleted. The tracker lets PageLives tell before any member is touched.
        const TTracker alive(this);
        bool picked = false;
        {
            const TPageWait wait(this);
            // A font picked in a dialog that ended because the page closed counts as not picked.
            picked = FontDialog->Execute() && !wait.Ended();
        }
        if (!picked || !PageLives(alive, this))
            return;
        FontDialog->Font()->SetSize(12); // whatever size was picked
        SendRichEdit->SetFont(FontDialog->Font());
        // OpenFrame reads the font from here again the next time a room is opened.
        if (HvUserConfigMgr)
            HvUserConfigMgr->SetBattleChatFont(FontDialog->Font());
    };
    ClearRecvEditButton = button(OXImage1, "System.Button", "清空");
    ClearRecvEditButton->OnClick = [this](TObject *S) { ClearRecvEditButtonClick(S); };
    GameSetButton = button(OXImage1, "Custom.BattleGameForm.SetGameButton", "游戏设置");
    GameSetButton->OnClick = [this](TObject *S) { GameSetButtonClick(S); };
    GameStartButton = button(OXImage1, "Custom.BattleGameForm.StartGameButton", "开始游戏");
    GameStartButton->Hint = "点击启动游戏";
    GameStartButton->ShowHint = true;
    GameStartButton->OnClick = [this](TObject *S) { GameStartButtonClick(S); };

    SendRichEdit = new TOxelRichEdit(this);
    SendRichEdit->SetParent(this);
    SendRichEdit->Hint = "按Enter直接发送消息";
    SendRichEdit->OnKeyDown = [this](TObject *, win::WORD &Key, TShiftState Shift) {
        // Only the bare Enter sends; with Shift, Ctrl or Alt it stays with the edit. Setting Key
        // to 0 keeps the edit from also adding a line break.
        if (Key == win::VK_RETURN && Shift == 0) {
            Key = 0;
            SendChatMsgButtonClick(SendRichEdit);
        }
    };
    SendChatMsgButton = button(this, "System.Button", "发送");
    SendChatMsgButton->Hint = "按Enter键直接发送消息";
    SendChatMsgButton->ShowHint = true;
    SendChatMsgButton->OnClick = [this](TObject *S) { SendChatMsgButtonClick(S); };
    FontDialog = new TFontDialog(this);

    UserListView = new TZRBListView(this);
    UserListView->SetParent(this);
    UserListView->ViewStyle = vsReport;
    UserListView->ReadOnly = true;
    UserListView->SetRowSelect(true);
    for (const TColumnDef &c : Columns) {
        TListColumn *col = UserListView->Columns()->Add();
        col->SetCaption(c.Caption);
        col->SetWidth(c.Width);
        col->Tag = c.Tag;
    }
    UserListView->OnColumnClick = [this](TObject *S, TListColumn *C) { UserListViewColumnClick(S, C); };
    UserListView->OnDblClick = [this](TObject *) {
        // The row under the mouse is selected first, so the double click addresses that player and
        // not the one selected earlier.
        SelectListItemAtCursor(UserListView);
        if (TListItem *item = UserListView->Selected())
            ChooseAddressee(item->Index());
    };
    UserListView->OnCustomDrawItem = [this](TCustomListView *S, TListItem *I, TCustomDrawState St, bool &D) {
        UserListViewCustomDrawItem(S, I, St, D);
    };
    UserListView->OnMouseDown = [this](TObject *S, TMouseButton B, TShiftState Sh, int X, int Y) {
        UserListViewMouseDown(S, B, Sh, X, Y);
    };
    if (SysDataModule)
        UserListView->SetSmallImages(SysDataModule->UserSmallFaceImageList);
    CreateUserMenu();

    SysRichEdit = new TOxelRichEdit(this);
    SysRichEdit->SetParent(this);
    SysRichEdit->OnClick = [this](TObject *S) { SysRichEditClick(S); };

    TimerShowTips = new TTimer(this);
    // Stays off until OpenFrame has set FTipsTick. The interval is only how often the time is
    // checked; TipsIntervalMs decides when a tip is due.
    TimerShowTips->SetEnabled(false);
    TimerShowTips->SetInterval(5000);
    TimerShowTips->SetOnTimer([this](TObject *S) { TimerShowTipsTimer(S); });
    TimerCheckDllRunning = new TTimer(this);
    // A TTimer starts enabled, so the start button follows the game even before OpenFrame; the
    // handler's test of FOpened holds back the rest.
    TimerCheckDllRunning->SetInterval(1000);
    TimerCheckDllRunning->SetOnTimer([this](TObject *S) { TimerCheckDllRunningTimer(S); });
    TimerCheckTimeout = new TTimer(this);
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *S) { TimerCheckTimeoutTimer(S); });

    // Both boxes write into edits created above, so they can only be made once those exist.
    FRecvBox = std::make_unique<TRichEditChatBox>(RecvRichEdit);
    FSysBox = std::make_unique<TRichEditChatBox>(SysRichEdit);
    SetBounds(0, 0, 760, 520);
    Layout();
}

TBattleRoomFrame::~TBattleRoomFrame()
{
    // A frame destroyed while open still has to end its waits and drop the dispatcher, whose
    // handlers capture this.
    if (FOpened)
        CloseFrame();
}

void TBattleRoomFrame::Resize()
{
    TBaseFrame::Resize();
    Layout();
}

namespace {

// The least gap between the tool bar's left buttons and its game buttons.
constexpr int ToolGap = 8;

} // namespace

void TBattleRoomFrame::Layout()
{
    // Resize can lead here before the constructor has made the list; the call at the constructor's
    // end does the full placement.
    if (!UserListView)
        return;
    // Smaller pages are laid out as if they were 400 by 300, and what does not fit is cut off.
    // With the starting size of 760 by 520, left is 452 and toolTop is 400.
    const int w = std::max(Width(), 400), h = std::max(Height(), 300);
    const int right = 300, left = w - right - 8;
    TitleImage->SetBounds(4, 0, left, 28);
    TitleLabel->SetBounds(4, 6, left - 104, 20);
    ExitHallButton->SetBounds(left - 92, 2, 90, 23);
    const int toolTop = h - 120;
    RecvRichEdit->SetBounds(4, 30, left, toolTop - 34);
    // The tool bar: its controls sit on its background picture.
    OXImage1->SetBounds(4, toolTop - 2, left, 28);
    // The game buttons keep to the right; where the bar is short (the
    // restored window) the addressee box gives way, so that 清空 keeps a
    // gap before 游戏设置.
    const int gameButtons = left - 196;
    // 110 is how far the right edge of 清空 lies beyond the box's width (60 + 50). At width 700,
    // left is 392 and gameButtons 196, so the box gets 78 and 清空 ends at 188, 8 before the game
    // buttons. At width 760 the result of 138 is held to 100.
    const int toUser = std::clamp(gameButtons - ToolGap - 110, 60, 100);
    ToUserComboBox->SetBounds(0, 2, toUser, 22);
    FontSetButton->SetBounds(toUser + 6, 2, 50, 23);
    ClearRecvEditButton->SetBounds(toUser + 60, 2, 50, 23);
    GameSetButton->SetBounds(gameButtons, 2, 96, 23);
    GameStartButton->SetBounds(left - 96, 2, 96, 23);
    SendRichEdit->SetBounds(4, toolTop + 30, left - 70, 80);
    SendChatMsgButton->SetBounds(left - 60, toolTop + 30, 64, 80);
    UserListView->SetBounds(left + 8, 4, right, h / 2);
    // The list ends at h / 2 + 4 and this pane starts 4 below it: at height 520 they cover 4 to
    // 264 and 268 to 516.
    SysRichEdit->SetBounds(left + 8, h / 2 + 8, right, h / 2 - 12);
}

// ================================================================ hall's calls

void TBattleRoomFrame::SetRoomInfo(uint32_t GameId, uint32_t AreaId, const std::string &GameName,
                                   const std::string &AreaName, const std::string &BattleServerAddr,
                                   uint16_t BattleServerPort, const zu::TBattleRoomServerInfo &Room)
{
    // The order of the values must match the order of the fields in FArea. Nothing is sent here;
    // EnterRoom does that.
    FArea = {GameId, AreaId, GameName, AreaName, BattleServerAddr, BattleServerPort};
    FRoomInfo = Room;
    // Lines of an earlier room must not show under the new one.
    ClearSysEdit();
    ClearRecvEdit();
}

void TBattleRoomFrame::EnterRoom(uint32_t RoomId, const std::string &Password)
{
    if (!FOpened)
        return;
    // Armed before the request goes out, so that an answer that never comes, or a missing
    // connection, ends in TimerCheckTimeoutTimer.
    ArmTimeout();
    if (Host) {
        Host->ShowPage(pkProgress, " 正在获取数据 ");
        Host->SetProgressHint("LoggingGameRoom");
    }
    if (zu::THvNetBusiness *b = Business())
        b->SendBattleEnterRoom(RoomId, Password);
    MarkStep();
}

// ================================================================ open and close

void TBattleRoomFrame::OpenFrame()
{
    if (FOpened)
        return;
    FOpened = true;
    // the skinned window draws these controls' scroll bars
    if (ox::TOXWindow *w = FindOXWindow(this))
        w->ReplaceScrollBars({SendRichEdit, SysRichEdit, UserListView});
    RecvRichEdit->SetReadOnly(true);
    SysRichEdit->SetReadOnly(true);
    ToUserComboBox->SetStyle(csDropDownList);
    ToUserComboBox->HandleNeeded(); // the choice then lives in the window
    ToUserComboBox->Items()->Clear();
    // Entry 0 stands for everyone and is sent as target 0. ChooseAddressee puts a single player at
    // entry 1.
    ToUserComboBox->Items()->Add("所有人");
    ToUserComboBox->SetItemIndex(0);
    // Column 6 is the one captioned 游戏豆; an empty configured name leaves that caption.
    if (!zu::CngUserInfoName.BeanName.empty())
        UserListView->Columns()->Items(6)->SetCaption(zu::CngUserInfoName.BeanName);
    // The handlers capture this, so the dispatcher lives only from here to CloseFrame.
    FDisper = std::make_unique<zu::THvNetEventDisper>();
    zu::THvNetEventDisper &d = *FDisper;
    d.OnBattleEnterRoom = [this](int32_t R, const std::string &M, const std::vector<zu::TBattleUserInfo> &U) {
        HandleEnterRoom(R, M, U);
    };
    d.OnBattleEnterRoomNotify = [this](uint32_t Room, uint32_t Id, const zu::TBattleUserInfo &U) {
        HandleEnterRoomNotify(Room, Id, U);
    };
    d.OnBattleLeaveRoomNotify = [this](uint32_t Room, uint32_t Id) { HandleLeaveRoomNotify(Room, Id); };
    d.OnBattleChat = [this](uint32_t Room, uint32_t From, uint32_t To, const std::string &FromName,
                            const std::string &ToName, const zu::TChatFontStyle &Font, const std::string &Text) {
        HandleChat(Room, From, To, FromName, ToName, Font, Text);
    };
    d.OnBattleDisconnect = [this] { HandleDisconnect(); };
    d.OnBattleForceUserLeave = [this](uint32_t Room, const std::string &M) { HandleForceUserLeave(Room, M); };
    d.OnBattleFightState = [this](uint32_t Room, uint32_t Id, uint32_t State) {
        HandleFightState(Room, Id, static_cast<uint8_t>(State));
    };
    // One flag per column, all 0, so the first click on any sortable column sorts it in descending
    // order.
    FSortFlags.assign(size_t(UserListView->Columns()->Count()), 0);
    // The chat font: the player's own.
    if (HvUserConfigMgr && HvUserConfigMgr->BattleChatFont())
        FontDialog->SetFont(HvUserConfigMgr->BattleChatFont());
    FontDialog->MinFontSize = 9;
    FontDialog->MaxFontSize = 16;
    SendRichEdit->SetFont(FontDialog->Font());
    // 0 means that nothing has been sent in this room yet, so the first message is not held back
    // by the interval.
    FLastChatTick = 0;
    // Counting starts now, so the first tip comes only after a full interval.
    FTipsTick = Now();
    TimerShowTips->SetEnabled(true);
    // A game still running from an earlier room is not reported again.
    FFightState = BattleGameRunning() ? 1 : 0;
    FRoomWindow = vcl::CreateForm<TReplaceIATRoomWindow>(Application);
    // Tells CloseFrame whether the window still exists, since the application may free it first.
    FRoomWindowLife = TTracker(FRoomWindow);
    // HandleForceUserLeave, HandleDisconnect and ExitHallButtonClick leave a signal in this
    // window; a new room starts without it.
    if (ReplaceIATWindow)
        ReplaceIATWindow->ClearSignal();
}

void TBattleRoomFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before anything else is taken down, so a handler or a second call that comes in
    // during the closing returns at its test of FOpened.
    FOpened = false;
    // Its boxes, questions and dialogs go with it, answered as Cancel.
    EndPageWaits(this);
    TimerShowTips->SetEnabled(false);
    TimerCheckDllRunning->SetEnabled(false);
    TimerCheckTimeout->SetEnabled(false);
    // Rows and FUsers are emptied together, as they share their indexes. With FSortFlags empty, a
    // click on a column head is ignored as well.
    UserListView->Items()->Clear();
    FUsers.clear();
    FSortFlags.clear();
    // The application owns the signal window too, and frees its windows
    // before the main window's pages at the end of the run.
    if (FRoomWindowLife.Exists())
        delete FRoomWindow;
    FRoomWindow = nullptr;
    FDisper.reset();
}

void TBattleRoomFrame::DoneFrame()
{
    if (FOpened)
        CloseFrame();
    TBaseFrame::DoneFrame();
}

bool TBattleRoomFrame::IsBattleGameRunning()
{
    // The button is the record of a running game: GameStartButtonClick disables it at launch, and
    // TimerCheckDllRunningTimer sets it anew on each tick. The answer can therefore lag by about a
    // second.
    return !GameStartButton->Enabled();
}

void TBattleRoomFrame::CloseAllPages()
{
    // Disarmed first, so the time limit does not strike again for an entry that is being given up.
    FSteps.Disarm();
    if (!Host) {
        CloseFrame();
        return;
    }
    // Closing the room page may free this frame, so the later calls go through a local copy and
    // not through the member.
    IBattleHost *host = Host;
    host->ClosePage(pkProgress);
    host->ClosePage(pkBattleRoom);
    host->ClosePage(pkBattleHall);
}

// ================================================================ user list

int TBattleRoomFrame::FindUserIndex(uint32_t UserId) const
{
    // The index found fits both FUsers and the list's rows. For an unknown user the result is -1,
    // which DeleteUserRow and UpdateUserRow ignore.
    for (size_t i = 0; i < FUsers.size(); ++i)
        if (FUsers[i]->BaseUserInfo.UserId == UserId)
            return static_cast<int>(i);
    return -1;
}

// Adds a blank row and a copy of the user at the same place, first or last, and only then fills
// the row, because UpdateUserRow reads both by index.
void TBattleRoomFrame::AddUserRow(const zu::TBattleUserInfo &User, bool First)
{
    auto copy = std::make_unique<zu::TBattleUserInfo>(User);
    TListItem *item = First ? UserListView->Items()->Insert(0) : UserListView->Items()->Add();
    // Eight columns need seven sub-items, 0 to 6; UpdateUserRow writes them by index, so they must
    // exist beforehand.
    for (int i = 1; i < UserListView->Columns()->Count(); ++i)
        item->SubItems()->Add("");
    if (First)
        FUsers.insert(FUsers.begin(), std::move(copy));
    else
        FUsers.push_back(std::move(copy));
    UpdateUserRow(item->Index());
}

void TBattleRoomFrame::DeleteUserRow(int Index)
{
    // Takes -1 as well, so callers can pass on the result of FindUserIndex untested.
    if (Index < 0 || Index >= static_cast<int>(FUsers.size()))
        return;
    UserListView->Items()->Item(Index)->Delete();
    FUsers.erase(FUsers.begin() + Index);
}

void TBattleRoomFrame::UpdateUserRow(int Index)
{
    if (Index < 0 || Index >= static_cast<int>(FUsers.size()) || Index >= UserListView->Items()->Count())
        return;
    const zu::TBattleUserInfo &u = *FUsers[size_t(Index)];
    TListItem *item = UserListView->Items()->Item(Index);
    const int inGame = MarkImageBase;
    const int vip = FaceImageBase;
    // An image index of -1 shows no picture. Sub-items 0 to 2 carry only pictures: the game mark,
    // the VIP icon and the face.
    item->SetSubItemImages(0, u.FightState == 1 ? inGame + 1 : -1);
    item->SetSubItemImages(1, u.VIPInfo.VIPLevel > 0 ? vip + static_cast<int>(u.VIPInfo.VIPIconIndex) : -1);
    item->SetSubItemImages(2, static_cast<int>(u.BaseUserInfo.FaceId));
    TStrings *s = item->SubItems();
    s->Put(3, u.BaseUserInfo.UserName);
    s->Put(4, u.BaseUserInfo.LevelTitle);
    s->Put(5, std::to_string(u.BaseUserInfo.GameBeans));
    s->Put(6, BattleVirtualAddress(u.AddrX, u.AddrY));
}

void TBattleRoomFrame::RefreshUserRows()
{
    // Rows are not moved after a sort; each one is rewritten from the entry of FUsers that now has
    // its index.
    for (int i = 0; i < UserListView->Items()->Count(); ++i)
        UpdateUserRow(i);
}

std::vector<std::string> TBattleRoomFrame::RowTexts(int Index) const
{
    std::vector<std::string> out;
    if (Index < 0 || Index >= UserListView->Items()->Count())
        return out;
    TStrings *s = UserListView->Items()->Item(Index)->SubItems();
    // Skips the three picture columns, leaving name, level title, beans and virtual address. An
    // index out of range gives an empty list.
    for (int i = 3; i < s->Count(); ++i)
        out.push_back(s->Strings(i));
    return out;
}

void TBattleRoomFrame::FillUsers(const std::vector<zu::TBattleUserInfo> &Users)
{
    // Hidden while it is filled, so that the list is not redrawn for every row.
    UserListView->SetVisible(false);
    UserListView->Items()->Clear();
    FUsers.clear();
    const uint32_t self = SelfId();
    for (const zu::TBattleUserInfo &u : Users) {
        const bool own = u.BaseUserInfo.UserId == self;
        // The player's own row goes to the top: A, self, B are shown as self, A, B.
        AddUserRow(u, own);
        if (own)
            FSelfUser = u;
    }
    UserListView->SetVisible(true);
}

void TBattleRoomFrame::UserListViewColumnClick(TObject *, TListColumn *Column)
{
    // Leaves out the blank first column, whose tag is -1, and clicks that come while FSortFlags is
    // empty, before OpenFrame or after CloseFrame.
    if (!Column || Column->Tag < 0 || Column->Tag >= SortableColumns || FSortFlags.size() < SortableColumns)
        return;
    FSortColumn = Column->Tag;
    uint8_t &flag = FSortFlags[size_t(FSortColumn)];
    // Each column keeps its own direction: the first click gives 1, descending, the second 0,
    // ascending, whatever was clicked in between.
    flag = flag == 1 ? 0 : 1;
    const bool descending = flag == 1;
    const int column = FSortColumn;
    // Gives a negative, zero or positive number for A before, equal to or after B in ascending
    // order.
    auto compare = [column](const zu::TBattleUserInfo &A, const zu::TBattleUserInfo &B) -> int {
        switch (column) {
        case 0:
            return int(A.FightState) - int(B.FightState);
        case 1:
            // Widened to 64 bits before subtracting, so that 1 - 2 is -1 and does not wrap round
            // in an unsigned type.
            return Sign(int64_t(A.VIPInfo.VIPIconIndex) - int64_t(B.VIPInfo.VIPIconIndex));
        case 2:
            return Sign(int64_t(A.BaseUserInfo.FaceId) - int64_t(B.BaseUserInfo.FaceId));
        case 3:
            // CompareText ignores letter case.
            return CompareText(A.BaseUserInfo.UserName, B.BaseUserInfo.UserName);
        case 4:
            // Sorts by the level number, while the column shows the level's title.
            return Sign(int64_t(A.BaseUserInfo.Level) - int64_t(B.BaseUserInfo.Level));
        case 5:
            return Sign(A.BaseUserInfo.GameBeans < B.BaseUserInfo.GameBeans   ? -1
                        : A.BaseUserInfo.GameBeans > B.BaseUserInfo.GameBeans ? 1
                                                                              : 0);
        case 6:
            // AddrX outweighs AddrY as long as AddrY stays below 256: for 1, 200 against 2, 10 the
            // result is -256 + 190 = -66, so the first comes earlier.
            return (int(A.AddrX) - int(B.AddrX)) * 256 + (int(A.AddrY) - int(B.AddrY));
        default:
            return 0;
        }
    };
    // Equal entries keep the order they had, so sorting by name and then by level leaves the names
    // in order within a level. Descending turns the test round instead of reversing the result,
    // which keeps this true both ways.
    std::stable_sort(FUsers.begin(), FUsers.end(), [&](const auto &A, const auto &B) {
        const int c = compare(*A, *B);
        return descending ? c > 0 : c < 0;
    });
    // The logged-in user stays first.
    const int own = FindUserIndex(SelfId());
    // Moves one entry to the front and shifts those before it down by one: A, B, self, C becomes
    // self, A, B, C. At 0 or -1 there is nothing to move.
    if (own > 0)
        std::rotate(FUsers.begin(), FUsers.begin() + own, FUsers.begin() + own + 1);
    RefreshUserRows();
}

void TBattleRoomFrame::UpdateTitle()
{
    const std::string title = Format("%s->%s->%s", FArea.GameName.c_str(), FArea.AreaName.c_str(), FRoomInfo.RoomName.c_str());
    TitleLabel->SetCaption(title);
    // The hint carries the full title for when the label is too narrow to show it.
    TitleLabel->Hint = title;
    TitleLabel->ShowHint = true;
}

// ================================================================ events

void TBattleRoomFrame::HandleEnterRoom(int32_t Result, const std::string &Msg,
                                       const std::vector<zu::TBattleUserInfo> &Users)
{
    // An answer that arrives after the page was closed, or that WaitStep turns down, is dropped.
    if (!FOpened || !WaitStep(10))
        return;
    if (Host)
        Host->ClosePage(pkProgress);
    if (Result != 0) {
        // Fetched before the page closes, because the frame may not outlive that; the message
        // below then uses only this local and the parameter.
        TControl *owner = Host ? Host->MessageOwner() : nullptr;
        if (Host)
            Host->ClosePage(pkBattleRoom);
        else
            CloseFrame();
        MsgInfoOwner(owner, "进入房间失败！ \r原因:" + Msg, mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // The answer has come, so the time limit for entering no longer applies.
    FSteps.Disarm();
    FillUsers(Users);
    std::string self;
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
        self = b->SelfInfo->GetUserName();
    AddSystemLine(Format("[系统消息] %s 欢迎您进入游戏房间", self.c_str()));
    UpdateTitle();
    // The page comes up only when the list, the greeting and the title are in place.
    if (Host)
        Host->ShowPage(pkBattleRoom, " 对战房间-" + FRoomInfo.RoomName + " ");
}

void TBattleRoomFrame::HandleEnterRoomNotify(uint32_t, uint32_t UserId, const zu::TBattleUserInfo &User)
{
    if (!FOpened)
        return;
    AddSystemLine(Format("[%s] 进入了房间(%s)", User.BaseUserInfo.UserName.c_str(), TimeText().c_str()));
    // A user who is already listed is replaced, not shown twice; for a new one the index is -1 and
    // nothing is deleted.
    DeleteUserRow(FindUserIndex(UserId));
    AddUserRow(User, false);
}

void TBattleRoomFrame::HandleLeaveRoomNotify(uint32_t, uint32_t UserId)
{
    const int i = FindUserIndex(UserId);
    if (!FOpened || i < 0)
        return;
    // Written before the row is deleted, since the name is read from the entry that goes with it.
    AddSystemLine(Format("[%s] 离开了房间(%s)", FUsers[size_t(i)]->BaseUserInfo.UserName.c_str(), TimeText().c_str()));
    DeleteUserRow(i);
}

void TBattleRoomFrame::HandleFightState(uint32_t, uint32_t UserId, uint8_t State)
{
    const int i = FindUserIndex(UserId);
    if (!FOpened || i < 0)
        return;
    // The row keeps its place even when the list is sorted by this state; the order changes with
    // the next click on a column head.
    FUsers[size_t(i)]->FightState = State;
    UpdateUserRow(i);
}

void TBattleRoomFrame::UpdateUserInfo(const zu::TBaseUserInfo &User)
{
    const int i = FindUserIndex(User.UserId);
    if (!FOpened || i < 0)
        return;
    // The Battle server tells no balances after the room's answer: what a
    // trade left is shown until the player enters again.
    zu::TBaseUserInfo &row = FUsers[size_t(i)]->BaseUserInfo;
    // Only the two balances are taken over from User; name, level and the rest stay as the room
    // gave them. Coins have no column of their own.
    row.GameBeans = User.GameBeans;
    row.Coins = User.Coins;
    if (FSelfUser.BaseUserInfo.UserId == User.UserId) {
        FSelfUser.BaseUserInfo.GameBeans = User.GameBeans;
        FSelfUser.BaseUserInfo.Coins = User.Coins;
    }
    UpdateUserRow(i);
}

void TBattleRoomFrame::HandleForceUserLeave(uint32_t RoomId, const std::string &Msg)
{
    // A notice that names another room than the current one is ignored.
    if (!FOpened || RoomId != FRoomInfo.RoomId)
        return;
    if (ReplaceIATWindow)
        ReplaceIATWindow->SignalForcedLeave();
    // Taken while the frame still exists; after the page closes only locals and parameters are
    // used.
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    if (Host)
        Host->ClosePage(pkBattleRoom);
    else
        CloseFrame();
    ShowInfoDlgOwner(owner, Msg, 10);
}

void TBattleRoomFrame::HandleDisconnect()
{
    if (!FOpened)
        return;
    // Signalled at once, while the closing of the pages waits for the queued call.
    if (ReplaceIATWindow)
        ReplaceIATWindow->SignalDisconnected();
    // Closing the hall takes its dispatcher out of the list the event is
    // being fired on: the pages close once the event has returned.
    IBattleHost *host = Host;
    TControl *owner = host ? host->MessageOwner() : nullptr;
    // The frame may be gone when the queued call runs. With a host only the copied pointers are
    // used; without one the tracker is asked before CloseFrame is called.
    const TTracker alive(this);
    TThread::ForceQueue(nullptr, [this, alive, host, owner] {
        if (host) {
            host->ClosePage(pkProgress);
            host->ClosePage(pkBattleRoom);
            host->ClosePage(pkBattleHall);
        } else if (!alive.Deleted()) {
            CloseFrame();
        }
        ShowInfoMsgOwner(owner, LostConnection, 10);
    });
}

void TBattleRoomFrame::TimerCheckTimeoutTimer(TObject *)
{
    if (!FSteps.Expired(EnterTimeoutMs))
        return;
    // The owner must be known before the pages go. CloseAllPages also disarms the steps, so later
    // ticks do not repeat the message while its box is open.
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    CloseAllPages();
    MsgInfoOwner(owner, LostConnection, mtInformation, MsgDlgButton(mbOK), 0, 0);
}

void TBattleRoomFrame::ExitHallButtonClick(TObject *)
{
    // Comes before the closing, which may end this frame.
    if (ReplaceIATWindow)
        ReplaceIATWindow->SignalExitHall();
    if (Host)
        Host->ClosePage(pkBattleRoom);
    else
        CloseFrame();
}

void TBattleRoomFrame::GameSetButtonClick(TObject *)
{
    if (!Host)
        return;
    // Ties the settings dialog to this page, so that CloseFrame ends it through EndPageWaits when
    // the room closes under it.
    const TPageWait wait(this);
    Host->ShowGameSettings(FArea.GameId);
}

// ================================================================ the game

void TBattleRoomFrame::GameStartButtonClick(TObject *)
{
    // The disabled button stands for a running game, so a second start is refused here however the
    // call came about.
    if (!FOpened || !GameStartButton->Enabled())
        return;
    TBattleStartInfo info;
    info.GameId = FArea.GameId;
    if (HvConfigMgr)
        HvConfigMgr->GetBattleGameParam(static_cast<int32_t>(FArea.GameId), info.Exe, info.Params);
    // FillUsers keeps the player's own entry from the room's answer in FSelfUser, and with it the
    // virtual address the game is started with.
    info.VirtualX = FSelfUser.AddrX;
    info.VirtualY = FSelfUser.AddrY;
    info.ServerAddress = FRoomInfo.GameServerHost;
    info.ServerPort = FRoomInfo.GameServerPort;
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo) {
        info.UserId = b->SelfInfo->GetUserID();
        info.UserName = b->SelfInfo->GetUserName();
    }
    info.AppPath = zu::GetAppDir();
    const TBattleStartResult r = StartBattleGame(info);
    if (r.Outcome == TBattleStartOutcome::Launched) {
        // Disabled right away and not only at the timer's next tick, so a quick second click
        // starts nothing.
        GameStartButton->SetEnabled(false);
        GameStartButton->Hint = "您已经启动游戏";
        if (Host)
            Host->Minimize();
        return;
    }
    ShowStartMessage(static_cast<int>(r.Outcome), r.File);
}

void TBattleRoomFrame::ShowStartMessage(int Outcome, const std::string &File)
{
    const TTracker alive(this);
    switch (static_cast<TBattleStartOutcome>(Outcome)) {
    case TBattleStartOutcome::NeedProgram: {
        // The message box lets events through, so the room can close under it; the settings open
        // only if the page is still there afterwards.
        const TPageWait wait(this);
        MsgDlg("请先设置游戏路径！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        if (PageLives(alive, this))
            GameSetButtonClick(this);
        break;
    }
    case TBattleStartOutcome::FileBlocked:
        MsgInfo(Format("由于支持对战的文件无法访问，游戏无法启动！\r\n请检查文件[%s]是否被防火墙拦截！", File.c_str()),
                mtInformation, MsgDlgButton(mbOK), 0, 0);
        break;
    case TBattleStartOutcome::NeedWine:
        MsgInfo(Format("游戏程序[%s]是Windows程序，需要先安装Wine才能启动！", File.c_str()), mtInformation,
                MsgDlgButton(mbOK), 0, 0);
        break;
    case TBattleStartOutcome::CopyFailed:
        MsgInfo(Format("无法在游戏目录中复制游戏程序[%s]，游戏无法启动！", File.c_str()), mtInformation,
                MsgDlgButton(mbOK), 0, 0);
        break;
    case TBattleStartOutcome::BadServerAddress:
        MsgInfo("游戏服务器地址无效，游戏无法启动！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        break;
    default: // no row, or a direct start: nothing is said
        break;
    }
}

void TBattleRoomFrame::TimerCheckDllRunningTimer(TObject *)
{
    const bool running = BattleGameRunning();
    GameStartButton->SetEnabled(!BattleGameRunning());
    GameStartButton->Hint = GameStartButton->Enabled() ? "点击启动游戏" : "您已经启动游戏";
    const uint8_t state = running ? 1 : 0;
    // Only a change goes further: when the game ends, state 0 meets FFightState 1, the own row
    // loses its mark and the server is told once. Ticks without a change send nothing.
    if (!FOpened || state == FFightState)
        return;
    FFightState = state;
    const int own = FindUserIndex(SelfId());
    if (own >= 0) {
        FUsers[size_t(own)]->FightState = state;
        UpdateUserRow(own);
    }
    if (zu::THvNetBusiness *b = Business())
        b->SendBattleFightState(state);
}

// ================================================================ chat and panes

void TBattleRoomFrame::ClearRecvEdit()
{
    // Read-only mode is lifted for the change and set again after it, so the player cannot type
    // into the pane.
    RecvRichEdit->SetReadOnly(false);
    RecvRichEdit->SetText(u"");
    RecvRichEdit->SetLineSpacing(150);
    RecvRichEdit->SetReadOnly(true);
}

void TBattleRoomFrame::ClearSysEdit()
{
    // Follows the same steps as ClearRecvEdit. It runs for a new room and also when
    // TimerShowTipsTimer finds the pane full.
    SysRichEdit->SetReadOnly(false);
    SysRichEdit->SetText(u"");
    SysRichEdit->SetLineSpacing(150);
    SysRichEdit->SetReadOnly(true);
}

void TBattleRoomFrame::ClearRecvEditButtonClick(TObject *)
{
    ClearRecvEdit();
}

void TBattleRoomFrame::AddSystemLine(const std::string &Text)
{
    AppendSystemLine(FSysBox.get(), Text);
}

// Appends one message in three parts: a grey header with picture and names, the text in the
// sender's font, and the time in grey again. Read-only mode is lifted meanwhile.
void TBattleRoomFrame::AddChatLine(const std::string &From, const std::string &To, const std::string &Text,
                                   const zu::TChatFontStyle &Font)
{
    TRichEditChatBox &box = *FRecvBox;
    box.SetReadOnly(false);
    // A failure to move the caret is only logged; the message is still added.
    try {
        box.SelectToEnd();
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("Battle chat: caret: ") + e.what());
    }
    box.SetTextStyle("宋体", 9, 0x808080, 0);
    try {
        // Without SysDataModule the picture is null.
        vcl::TPicture *sign = SysDataModule ? SysDataModule->GetSignPicture(2) : nullptr;
        box.InsertPicture(sign, "ChatPic");
        box.InsertString(Format("%s 对 %s 说: ", From.c_str(), To.c_str()));
    } catch (const std::exception &e) {
        // without the picture the header goes too
        zu::DebugLogText(std::string("Battle chat: sign picture: ") + e.what());
    }
    // The sender's font; its size held to what can be drawn.
    const int style = (Font.Bold == 1 ? 1 : 0) | (Font.Italic == 1 ? 2 : 0) | (Font.Underline == 1 ? 4 : 0) |
                      (Font.StrikeOut == 1 ? 8 : 0);
    // The style is a sum of bits, 1 bold, 2 italic, 4 underline and 8 strikeout, so bold with
    // underline is 5. A size of 200 is drawn as 72 and one of 0 as 6; an empty font name falls
    // back to 宋体.
    box.SetTextStyle(Font.Name.empty() ? std::string("宋体") : Font.Name, std::clamp<int>(Font.Size, 6, 72),
                     Font.Color, style);
    box.InsertString(Text);
    box.SetTextStyle("宋体", 9, 0x808080, 0);
    // The closing "\r" ends the line, so the next message starts on a new one.
    box.InsertString(" (" + TimeText() + ")\r");
    box.SetReadOnly(true);
}

void TBattleRoomFrame::HandleChat(uint32_t, uint32_t, uint32_t, const std::string &FromName, const std::string &ToName,
                                  const zu::TChatFontStyle &Font, const std::string &Text)
{
    if (!FOpened)
        return;
    // The filter works on wide text, so the GBK message is converted there and back. If nothing is
    // left after filtering, no line is shown at all, not even the header.
    std::string shown = Text;
    if (FilterWordModule) {
        WideString filtered;
        FilterWordModule->FilterText(GbkToWide(Text), filtered);
        shown = WideToGbk(filtered);
    }
    if (!shown.empty())
        AddChatLine(FromName, ToName, shown, Font);
}

void TBattleRoomFrame::SendChatMsgButtonClick(TObject *)
{
    if (!FOpened)
        return;
    // Trimmed before the breaks are replaced, so blank lines at either end vanish and text made
    // only of blanks counts as empty.
    std::string text = Trim(WideToGbk(SendRichEdit->GetPlainText()));
    // The pair goes first: "a\r\nb" becomes "a[BR]b", whereas replacing the single characters
    // first would give two marks for one break.
    text = StringReplace(text, "\r\n", "[BR]", {rfReplaceAll});
    text = StringReplace(text, "\r", "[BR]", {rfReplaceAll});
    text = StringReplace(text, "\n", "[BR]", {rfReplaceAll});
    if (text.empty()) {
        const TPageWait wait(this);
        MsgDlg("发送内容不能为空！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // Counts wide characters and not GBK bytes, so 中文 counts as 2. Each line break counts as the
    // four characters of its mark.
    if (static_cast<int>(GbkToWide(text).size()) > ChatMaxChars) {
        const TPageWait wait(this);
        ShowInfoDlg(Format("发送内容不能超过%d个字符！", ChatMaxChars), 3);
        return;
    }
    if (FLastChatTick != 0 && zu::GetTickDiff(FLastChatTick, Now()) < ChatIntervalMs) {
        const TPageWait wait(this);
        ShowInfoDlg(Format("%d秒内只能发送一条消息！", int(ChatIntervalMs / 1000)), 3);
        return;
    }
    // 0 is kept for "nothing sent yet", so a tick count that happens to be 0 is stored as 1.
    FLastChatTick = Now() ? Now() : 1;
    // Without a selection the index is -1, which names no entry to read below; everyone is taken
    // instead.
    if (ToUserComboBox->ItemIndex() < 0)
        ToUserComboBox->SetItemIndex(0);
    const uint32_t target = ToUserComboBox->ItemIndex() == 1 ? FAddresseeId : 0;
    const std::string toName = ToUserComboBox->Items()->Strings(ToUserComboBox->ItemIndex());
    zu::TChatFontStyle font;
    FontToRecord(FontDialog->Font(), font);
    // The sender's own line appears at once, without waiting for the server, and even when there
    // is no connection object to send through.
    AddChatLine("你", toName, text, font);
    if (zu::THvNetBusiness *b = Business())
        b->SendBattleChat(target, toName, font, text);
    // Reached only by a message that passed the checks; a refused one stays in the edit to be
    // corrected. The font is set again for the next text.
    SendRichEdit->SetText(u"");
    SendRichEdit->SetFont(FontDialog->Font());
}

void TBattleRoomFrame::ChooseAddressee(int Index)
{
    if (Index < 0 || Index >= static_cast<int>(FUsers.size()))
        return;
    const zu::TBattleUserInfo &u = *FUsers[size_t(Index)];
    // Players cannot address themselves.
    if (u.BaseUserInfo.UserId == SelfId())
        return;
    // Drops the player chosen before, so entry 1 is the one FAddresseeId belongs to.
    while (ToUserComboBox->Items()->Count() > 1)
        ToUserComboBox->Items()->Delete(1);
    ToUserComboBox->Items()->Add(u.BaseUserInfo.UserName);
    // The id is kept and not the row, because a sort gives the row's index to another player.
    FAddresseeId = u.BaseUserInfo.UserId;
    ToUserComboBox->SetItemIndex(1);
}

void TBattleRoomFrame::TimerShowTipsTimer(TObject *)
{
    if (!FOpened || zu::GetTickDiff(FTipsTick, Now()) <= TipsIntervalMs)
        return;
    // Set before a tip is looked for, so when there is none the next try also waits a full
    // interval.
    FTipsTick = Now();
    // A pane that has reached PaneMaxLines is emptied as a whole, which bounds its growth over a
    // long stay. Both panes are checked only when a tip is due.
    if (SysRichEdit->GetLineCount() >= PaneMaxLines)
        ClearSysEdit();
    if (RecvRichEdit->GetLineCount() >= PaneMaxLines)
        ClearRecvEdit();
    TTipsItem tip;
    if (FormTips && FormTips->GetBattleGameTip(static_cast<int>(FArea.GameId), tip))
        AppendTipText(FSysBox.get(), TipText(tip));
}

void TBattleRoomFrame::SysRichEditClick(TObject *)
{
    // A tip's link goes only where the browser route takes it.
    WideString text;
    std::string address;
    if (SysRichEdit->GetLinkAtCaret(text, address) && !address.empty())
        OpenTipLink(address);
}

std::string TBattleRoomFrame::RecvText() const
{
    // The edits hold wide text while the program's strings are GBK, so this and the accessors
    // below convert between the two.
    return WideToGbk(RecvRichEdit->GetPlainText());
}

std::string TBattleRoomFrame::SysText() const
{
    return WideToGbk(SysRichEdit->GetPlainText());
}

void TBattleRoomFrame::SetSendText(const std::string &Text)
{
    SendRichEdit->SetText(GbkToWide(Text));
}

std::string TBattleRoomFrame::SendText() const
{
    return WideToGbk(SendRichEdit->GetPlainText());
}
