// The card room page (page kind 3 of the main window): one card area of a
// card game. It logs in to the area's card server step by step, shows the
// area's rooms and enters one, builds the room's tables with their chairs,
// seats the room's users, sends the sit, stand, ready, kick and invite
// requests and runs the game plug-in of the table at which the own user
// sits (through TCardGameLoader).
//
// Life cycle: the main window creates the page, shows the progress page,
// calls OpenFrame, SetAreaInfo and LoginServer; every failure of the log-in
// asks the main window to close the progress page and this page. The log-in
// waits inside its handlers (WaitStep pumps messages), so the page may be
// closed, or even freed, while one of its own handlers waits: every handler
// checks after each wait and each modal question that the page still lives
// and is still open, and returns at once when not. The main window is asked
// to free a page only after the handler running returned (ICardRoomHost).
//
// What the server sends is held to what the page can show: the table count
// of a room is capped at MaxTables and the chairs of a table at
// CardTableMaxChairs before anything is built, and a table or chair number
// outside the room is ignored. An enter-room answer whose user list lacks
// the own user puts the own user first from the session record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CardAreaFra.h"
#include "CardGameLoader.h"
#include "CardLevels.h"
#include "CardRoomHost.h"
#include "CardUserRates.h"
#include "ZRBCardTableControl.h"
#include "ZRBControlListView.h"
#include "ZRBListView.h"
#include "ZRBStrokeLabel.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Edits.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"

namespace ox {
class TOXButton;
}
class TOxelRichEdit;
class TRichEditChatBox;
class TZRBWebBrowser;
class TChatForm;
class TCardRecentChatUserForAreaMgr;
struct TRecentChatUserItem;
class TZRCPictureView;
class TZRCPopupBox;
class TSmallHornFrm;
class TCardPrivateChats;

// The table-rule settings of the card log-in answer: whether players may set
// rules for their own table, the {min, max} ranges of entry minimum, entry
// maximum, leave-below and rate, and the defaults taken from them.
struct TCardTableRuleSettings
{
    bool OwnRulesAllowed = false;
    uint32_t DefaultRate = 0;
    uint32_t DefaultEntryMin = 0;
    uint32_t DefaultEntryMax = 0;
    uint32_t DefaultLeaveBelow = 0;
    std::array<uint32_t, 8> Values{}; // the ranges, as the answer carries them
};

// The table-rule dialogs the page opens. Edit lets the player set the own
// table rule; Confirm shows the rule of a table's owner before sitting there
// and may ask for its password (JoinPassword); False: do not sit.
struct TCardTableRuleDialogs
{
    std::function<void(const TCardTableRuleSettings &Settings, zu::TCardUserFirstEnterTableRule &Rule)> Edit;
    std::function<bool(const zu::TCardUserInfo &OwnerRule, std::string &JoinPassword)> Confirm;
};
// Replaces the dialogs (tests, the rule dialogs' module); empty members
// restore the plain ones: no editing, and a password question for a table
// whose owner set one.
void SetCardTableRuleDialogs(TCardTableRuleDialogs Dialogs);

// The text of a refusal code; empty for codes without one.
std::string SitResultText(int32_t Code);

class TCardTableListFrame : public TCardAreaFrame
{
public:
    // More tables than this in one room are not built.
    static constexpr uint32_t MaxTables = 1000;

    explicit TCardTableListFrame(vcl::TComponent *AOwner);
    ~TCardTableListFrame() override;
    VCL_CLASS(TCardTableListFrame)

    // ---- operations of the main window
    void OpenFrame() override;
    void CloseFrame() override;
    void ApplySkin() override;
    void SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                     const zu::TCardAreaInfo &Area) override;

    // ---- rooms
    // A double click on a room node.
    void SwitchRoom(vcl::TTreeNode *Node);

    // ---- tables and seats
    void SitDown(vcl::TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair);
    void ReadyClick(vcl::TObject *Sender, TZRBCustomCardTableControl *Table);
    void RapidSitButtonClick(vcl::TObject *Sender);
    void GameRuleSettingsButtonClick(vcl::TObject *Sender);
    void SendSitRequest(TZRBCustomCardTableControl *Table, int ChairIndex);
    void SendStandUp(int32_t TableNumber, int32_t ChairIndex);
    void StartTableGame(TZRBCustomCardTableControl *Table);
    void WMGameClosed() override;
    // The user menu's invite item for a user of the room.
    bool CanInvite(uint32_t UserId) const;
    void InviteUser(uint32_t UserId);

    // ---- people: the user list, chat, private chats, the small horn, the
    // system pane's tips and messages (CardTableListFraUsers.cpp,
    // CardTableListFraChat.cpp)
    static constexpr int MaxChatChars = 80;
    static constexpr win::DWORD ChatIntervalMs = 3000;
    // The tag of each user list column, in column order.
    static constexpr int UserColumnTags[12] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14};
    void TimerShowTipsTimer(vcl::TObject *Sender);
    // A click in the system pane: a link under the caret opens in the
    // desktop's browser (http and https only).
    void SysRichEditClick(vcl::TObject *Sender);
    void ClearSysPane();
    void UserListViewColumnClick(vcl::TObject *Sender, vcl::TListColumn *Column);
    // Sorts by the tag (its direction toggled first), the own user first.
    void SortUsers(int Tag);
    bool SortAscending(int Tag) const;
    void UserListViewMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // The own user's row in the skin's selection colours, whatever is selected.
    void UserListViewCustomDrawItem(vcl::TCustomListView *Sender, vcl::TListItem *Item, vcl::TCustomDrawState State,
                                    bool &DefaultDraw);
    // Fills the user menu's items for User (kept as the menu user).
    void FillUserMenu(const zu::TCardUserInfo &User);
    void UIMChatClick(vcl::TObject *Sender);
    // The recent-chat list: its rows follow the recent chat manager; a right
    // click on a row keeps that partner for the menu (RCMChat).
    void RecentChatChanged(const TRecentChatUserItem *Items, int Count);
    void UserListViewRecentChatMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                         int Y);
    // Keeps the partner of a recent-chat row for its menu; False for a row
    // without one.
    bool PrepareRecentChatMenu(int Row);
    void RCMChatClick(vcl::TObject *Sender);
    // Shows the user list (False) or the recent-chat list (True) and focuses it.
    void ShowRecentChatList(bool Recent);
    bool RecentChatListShown() const;
    void UIMRegVipClick(vcl::TObject *Sender);
    void UIMBrowseZoneClick(vcl::TObject *Sender);
    void UIMInviteUserClick(vcl::TObject *Sender);
    void SendBtnClick(vcl::TObject *Sender);
    void EmotionBtnClick(vcl::TObject *Sender);
    // The mouse left the shield panel or one of its check boxes: the panel
    // hides when the mouse is outside it.
    void ShieldPanelMouseLeft();
    TZRCPictureView *EmotionPicker() const { return FPictureView; }
    // The picture of emotion Index (0..89), null when there is none; the
    // system data module's unless set.
    std::function<vcl::TBitmap *(int Index)> EmotionBitmap;
    void SmallHornButtonClick(vcl::TObject *Sender);
    // Opens (or finds) the private chat with a peer; a received message
    // (ByMenu False) is dropped while private chats are shielded.
    void OpenChatWith(bool ByMenu, uint32_t PeerId, const std::string &Text, const std::string &PeerName);
    TChatForm *FindChatForm(uint32_t PeerId) const;
    // The texts of a user list row as shown (for the tests and the menu).
    std::string UserCellText(int Row, int Column) const;
    const zu::TCardUserInfo *MenuUser() const { return FMenuUser.get(); }
    // The chat colours read from the skin at opening.
    const std::array<vcl::TColor, 8> &ChatColors() const { return FChatColors; }
    TCardRecentChatUserForAreaMgr *RecentChats() const { return FRecentChats.get(); }

    // ---- ICardGamePage
    void KickUser(uint32_t UserId) override;
    void OpenVipLink() override;
    void BrowseZone(uint32_t UserId) override;

    // ---- helpers
    zu::TCardUserInfo *GetSelfUser() const;
    // The base part of the listed user's record with User's id becomes User
    // and the row is redrawn (a server's notice, or the exchange dialog
    // after a trade changed the own balances).
    void UpdateUserInfo(const zu::TBaseUserInfo &User) override;
    zu::TCardUserInfo *FindUser(uint32_t UserId) const;
    TZRBCustomCardTableControl *TableControl(int32_t TableNumber) const;
    TZRBChair *TableChair(int32_t TableNumber, int32_t Chair) const;
    int32_t TableNumber(int TableIndex) const;
    int32_t ShownTableNumber(int32_t Number) const;
    bool ServerSeatMode() const { return FGame.Value8 != 0; } // the game record's seat-mode flag

    // ---- state, read by the main window and the tests
    const TCardTableRuleSettings &RuleSettings() const { return FRuleSettings; }
    zu::TCardUserFirstEnterTableRule OwnTableRule;
    TCardGameLoader *Loader() const { return FLoader.get(); }
    // The system pane's text, one line a paragraph ("\r\n" between them).
    std::string SystemText() const;
    // The text a room node shows: its name and its user count.
    std::string RoomNodeText(const zu::TCardRoomServerInfo &Room) const;

    // ---- controls
    vcl::TLabel *TitleLabel;
    ox::TOXButton *ExitHallButton;
    ox::TOXButton *SmallHornButton;
    ox::TOXButton *RapidSitButton;
    ox::TOXButton *GameRuleSettingsButton;
    TZRBControlListView *TableListView;
    TZRBCardTableCtrlSkin *ZRBCardTableCtrlSkin;
    TZRBListView *UserListView;
    vcl::TPanel *RoomListRoundPanel;
    vcl::TTreeView *RoomListTreeView;
    // In the room panel's place: shown unless the room tree is.
    TZRBWebBrowser *AdWebBrowser;
    TOxelRichEdit *SysRichEdit;
    vcl::TTimer *RefreshUserCountTimer;
    vcl::TTimer *TimerShowTips;
    vcl::TTimer *TimerCheckTimeout;
    vcl::TTimer *TimerCheckShowForms;
    // The chat bar under the system pane.
    // Made after the page's first layout: null until then.
    vcl::TPanel *ChatBarPanel = nullptr;
    vcl::TEdit *InputOXComboBox = nullptr;
    ox::TOXButton *SendBtn = nullptr;
    ox::TOXButton *EmotionBtn = nullptr;
    ox::TOXButton *HornBtn = nullptr;
    ox::TOXButton *ShieldTalkBtn = nullptr;
    vcl::TPanel *ShieldTalkPopPanel = nullptr;
    vcl::TCheckBox *ShieldPlayerChatCheckBox = nullptr; // "屏蔽玩家聊天"
    vcl::TCheckBox *ShieldPrivateChatCheckBox = nullptr; // "屏蔽私聊"
    vcl::TCheckBox *ShieldSysMsgCheckBox = nullptr;
    vcl::TCheckBox *ShieldHornCheckBox = nullptr;
    // The recent-chat list in the user list's place, and the two tab labels
    // above them that switch between the lists.
    TZRBListView *UserListViewRecentChat = nullptr;
    TZRBStrokeLabel *UserListTabLabel = nullptr;   // "用户列表"
    TZRBStrokeLabel *RecentChatTabLabel = nullptr; // "最近联系人"
    vcl::TPopupMenu *RecentChatMenu = nullptr;
    vcl::TMenuItem *RCMChat = nullptr;
    vcl::TPopupMenu *UserInfoMenu = nullptr;
    vcl::TMenuItem *UIMChat = nullptr, *UIMUserName = nullptr, *UIMNickName = nullptr, *UIMBean = nullptr,
                   *UIMEscape = nullptr, *UIMScore = nullptr, *UIMTableNum = nullptr, *UIMInviteUser = nullptr,
                   *UIMRegVip = nullptr, *UIMBrowseZone = nullptr;

    // The page's parts fill whatever the page is given: the system pane
    // along the bottom, the user list over the room panel (or the
    // advertisement) in a right column, the tables in the rest.
    void LayoutPage();

protected:
    void Resize() override;
    TCardGameLoader *GameLoader() const override { return FLoader.get(); }
    vcl::TTreeView *RoomTree() const override { return RoomListTreeView; }

private:
    class TTableView;

    // Dispatcher handlers.
    void OnCardAuth(int32_t Result, const std::string &Message, uint32_t NeedAreaPassword,
                    const zu::TCardAuthPairList &Settings);
    void OnCardGetRoomList(int32_t Result, const std::string &Message,
                           const std::vector<zu::TCardRoomServerInfo> &Rooms, const zu::TCardRoomRuleAry &Rules,
                           int32_t RoomId);
    void OnCardEnterRoom(int32_t Result, const std::string &Message, const std::vector<zu::TCardUserInfo> &Users,
                         const std::vector<zu::TCardTabMstStateMini> &TableStates);
    void OnCardUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts);
    void OnCardUserSit(int32_t Result, const std::string &Message, bool Sit, int32_t TableNumber, int32_t ChairIndex,
                       const zu::TCardUserFirstEnterTableRule &Rule);
    void OnCardUserSitNotify(uint32_t UserId, bool Sit, int32_t TableNumber, int32_t ChairIndex,
                             const zu::TCardUserFirstEnterTableRule &Rule);
    void OnCardUserReadyNotify(uint32_t UserId);
    void OnCardGameStateNotify(int32_t TableNumber, uint32_t State);
    void OnCardCleanTableNotify(int32_t TableNumber);
    void OnCardForceLeaveNotify(uint32_t ById, const std::string &Reason, uint32_t Code);
    void OnCardUserKick(int32_t Result, const std::string &Message);
    void OnCardInviteUser(uint32_t FromId, const std::string &Text);
    void OnCardPluginData(int32_t TableNumber, uint32_t Len, const void *Data);
    void OnCardScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, int32_t TableNumber);
    void OnCardEnterRoomNotify(const zu::TCardUserInfo &User);
    void OnCardLeaveRoomNotify(uint32_t UserId);
    void OnCardUpdateUserInfoNotify(const zu::TBaseUserInfo &User);
    void OnCardChat(uint32_t RoomId, uint32_t FromId, uint32_t ToId, const std::string &FromName,
                    const std::string &ToName, const std::string &Text);
    void OnCardSysMsgNotify(const std::string &Text);
    void OnCardBroadcast(int32_t Result, const std::string &Message);
    void OnCardBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text);

    // People (CardTableListFraUsers.cpp, CardTableListFraChat.cpp).
    void InitPeopleSide();
    void InitRecentChatList();
    void OpenPeopleSide();
    void ClosePeopleSide();
    void LayoutChatBar(int Left, int Top, int Width);
    // Rebuilds the user list's rows from the users, the own user first.
    void FillUserList();
    void FillUserRow(vcl::TListItem *Item, const zu::TCardUserInfo &User);
    // Every row's texts again (seats change the table column).
    void RefreshUserRows();
    void RemoveUserRow(uint32_t UserId);
    void AppendChatLine(const std::string &FromName, const std::string &ToName, bool Public, const std::string &Text);
    void AppendHornLine(const std::string &Text);
    // Text with its emotion codes as pictures, in the current style.
    void InsertEmotionText(const std::string &Text);
    // The chat line takes the keyboard focus when it can.
    void FocusChatLine();
    void FreeChatForm(uint32_t PeerId);

    // Rooms.
    void BuildRoomTree(const std::vector<zu::TCardRoomServerInfo> &Rooms);
    void RefreshRoomNodes();

    // Tables.
    void BuildTables(const std::vector<zu::TCardTabMstStateMini> &TableStates);
    void LoadTableSkin();
    // Shows User in the chair his record names: name and face (hidden in
    // an anonymous room unless Own), his state and the chair's link to the
    // record. The one place a seated user is drawn, for the room's users on
    // entering, a user entering later and every sit notice.
    void SeatUser(const std::shared_ptr<zu::TCardUserInfo> &User, bool Own);
    void MarkOwnChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair);
    void ClearChair(TZRBCustomCardTableControl *Table, TZRBChair *Chair);
    void ResetOwnSeat();
    void StopGame();
    bool SitRefused();
    std::string DisplayName(const zu::TCardUserInfo &User) const;
    std::shared_ptr<zu::TCardUserInfo> UserPtr(uint32_t UserId) const;
    void ClearUsers();

    // Messages.
    // A system line of the pane (black unless told).
    void AppendSystemLine(const std::string &Text, uint32_t Color = 0);
    // Why the room has no tables and no game: its library lies outside the
    // installation.
    std::string GameOutsideText() const;

    // FUsers holds the own user first.
    TCardTableRuleSettings FRuleSettings;
    win::DWORD FChatTick = 0;
    std::unique_ptr<TCardGameLoader> FLoader;
    std::unique_ptr<TTableView> FGameTable;
    std::array<bool, 16> FSortAscending{}; // per tag + 1 (-1 .. 14)
    std::shared_ptr<zu::TCardUserInfo> FMenuUser;
    std::shared_ptr<TRecentChatUserItem> FMenuPartner; // the recent-chat menu's partner
    std::unique_ptr<TCardPrivateChats> FChats;
    std::unique_ptr<TCardRecentChatUserForAreaMgr> FRecentChats;
    TZRCPictureView *FPictureView = nullptr; // the emotion picker, made on first use
    TZRCPopupBox *FPopupBox = nullptr;
    std::array<vcl::TColor, 8> FChatColors{};
};
