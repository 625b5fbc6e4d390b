// The big room page (page kind 4 of the main window): one card area whose
// server seats the players itself. The page logs in to the area's card
// server step by step, lets the server pick the room and enters it, shows
// the game's introduction page, and when the player asks to play (the
// introduction page closes its window, or a click on the table) sends one
// sit request. The server queues the player (result 210: the arrange
// animation runs meanwhile), arranges a table and announces the game with
// the table's users; the page shows them on its one table and starts the
// game plug-in through TBigRoomCardGameLoader.
//
// Life cycle as the card room page's: the main window shows the progress
// page, calls OpenFrame, SetAreaInfo and LoginServer; a failed step closes
// both pages. Handlers wait inside the page (WaitStep and CloseFrame pump
// messages, questions are modal), so after each wait a handler checks that
// the page still lives and is still open before it touches anything.
//
// What the server sends is checked before use: the table count is capped,
// a chair index outside the table stops the seating, the face index is the
// table skin's to check. Chairs hold the user's record weakly: a new
// arranged game replaces the users and every chair is cleared first.
//
// The people side (BigRoomCardTableListFraUsers.cpp) shares its rules with
// the card room's. It differs where a big room has no room of its own to
// talk in: the user list, the room tree and the system pane stay hidden
// (the menus, the plug-in and the notices still use them), there is no room
// chat, and a private chat starts from a typed user name that the server
// looks up, or from the recent partners in the right column.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BigRoomCardGameLoader.h"
#include "CardAreaFra.h"
#include "CardLevels.h"
#include "CardRecentChatUserForArea.h"
#include "CardRoomHost.h"
#include "ChatFrm.h"
#include "ZRBCardTableControl.h"
#include "ZRBControlListView.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/Edits.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"

namespace ox {
class TOXButton;
}
class TArrangeAni;
class TZRBListView;
class TZRBWebBrowser;
class TOxelRichEdit;
class TRichEditChatBox;
class TCardPrivateChats;

// The big room page of the main window (kind 4), its host the main window.
TBaseFrame *MakeBigRoomPage(vcl::TComponent *Owner);

constexpr int BigRoomPageKind = pkBigRoom;

class TBigRoomCardTableListFrame : public TCardAreaFrame
{
public:
    static constexpr uint32_t MaxTables = 64;
    // How long CloseFrame waits for the introduction page to empty.
    static constexpr win::DWORD BlankPageWaitMs = 2000;
    // The arrange animation's count-down and its width.
    static constexpr int32_t ArrangeSeconds = 30;
    static constexpr int ArrangeWidth = 300;
    // Result codes of the card server.
    static constexpr int32_t ResultNeedBeans = 201;
    static constexpr int32_t ResultQueued = 210;

    explicit TBigRoomCardTableListFrame(vcl::TComponent *AOwner);
    ~TBigRoomCardTableListFrame() override;
    VCL_CLASS(TBigRoomCardTableListFrame)

    // ---- operations of the main window
    void InitFrame() override;
    void DoneFrame() override;
    void OpenFrame() override;
    void CloseFrame() override;
    void ApplySkin() override;
    void SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                     const zu::TCardAreaInfo &Area) override;

    // ---- the room and the table
    // A click on a chair of the table (also the introduction page's request
    // to play and the rematch question's Yes).
    void ChairClick(vcl::TObject *Sender, TZRBCustomCardTableControl *Table, TZRBChair *Chair);
    // The introduction page asked to close its window: it asks to play.
    void GameIntroWindowClosing(bool &Cancel);
    void SendSit(int32_t TableNumber, int32_t Chair, const std::string &Password);
    void SendStandUp(int32_t TableNumber, int32_t Chair);
    bool StartTableGame(const std::vector<zu::TCardUserInfo> &Users, int32_t Value);
    void WMGameClosed() override;

    // ---- ICardGamePage
    void KickUser(uint32_t UserId) override;
    void OpenVipLink() override { UIMRegVipClick(nullptr); }
    void BrowseZone(uint32_t UserId) override;
    void UIMRegVipClick(vcl::TObject *Sender);

    // ---- people: the user list and its menu, the recent partners, private
    // chats, the small horn and the system pane (BigRoomCardTableListFraUsers.cpp)
    static constexpr int UserColumnCount = 16;
    // The row of User's id takes User as its record's base part.
    void UpdateUserInfo(const zu::TBaseUserInfo &User) override;
    // The name of the last level whose threshold the score (or the beans,
    // when levels follow beans) reaches; empty when none.
    std::string LevelName(int64_t Score, int64_t Beans) const;
    void FillUserMenu(const zu::TCardUserInfo &User);
    // How the page opens its menus at a screen point (tests replace it).
    std::function<void(vcl::TPopupMenu *Menu, int X, int Y)> PopupMenuAt = [](vcl::TPopupMenu *Menu, int X, int Y) {
        Menu->Popup(X, Y);
    };
    void UserListViewMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // The own row in the skin's selection colours.
    void UserListViewCustomDrawItem(vcl::TCustomListView *Sender, vcl::TListItem *Item, vcl::TCustomDrawState State,
                                    bool &DefaultDraw);
    // A right click on a chair of the table (X, Y in the table's pixels).
    void RightClickChair(int X, int Y, TZRBCustomCardTableControl *Table, TZRBChair *Chair);
    void UserListViewRecentChatMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                         int Y);
    void RCMChatClick(vcl::TObject *Sender);
    void UIMBrowseZoneClick(vcl::TObject *Sender);
    void ChatUserNameEditKeyDown(vcl::TObject *Sender, win::WORD &Key, vcl::TShiftState Shift);
    void ChatUserNameEditMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                   int Y);
    void SendChatMsgButtonClick(vcl::TObject *Sender);
    void SmallHornButtonClick(vcl::TObject *Sender);
    // A click in the system pane: a link under the caret opens in the
    // desktop's browser (http and https only).
    void SysRichEditClick(vcl::TObject *Sender);
    void RefreshUserCountTimerTimer(vcl::TObject *Sender);
    void TimerShowTipsTimer(vcl::TObject *Sender);
    // Opens (or finds) the private chat with a peer, Text added as the own
    // message (IsOwn) or the peer's.
    void OpenChatWith(bool IsOwn, uint32_t PeerId, const std::string &PeerName, const std::string &Text);
    TChatForm *FindChatForm(uint32_t PeerId) const;
    // A user list row's text as shown (column 0 the caption).
    std::string UserCellText(int Row, int Column) const;
    // The record a row owns (null past the rows).
    const zu::TCardUserInfo *RowUser(int Row) const;
    // The system pane's text, one line a paragraph.
    std::string SystemText() const;
    // The text a room node shows: its name and its user count.
    std::string RoomNodeText(vcl::TTreeNode *Node) const;
    // The user of the menu opened last; null once an item used it.
    const zu::TCardUserInfo *MenuUser() const { return FMenuUser.get(); }
    const TRecentChatUserItem &RecentChatPartner() const { return FRecentPartner; }
    TCardRecentChatUserForAreaMgr *RecentChats() const { return FRecentChats.get(); }
    const TRoomChatColors &ChatColors() const { return FChatColors; }

    // ---- helpers
    zu::TCardUserInfo *GetSelfUser() const;
    zu::TCardUserInfo *FindUser(uint32_t UserId) const;
    // The room's one table: the control whose index plus the room's base is 0.
    TZRBCustomCardTableControl *Table() const;
    TZRBChair *TableChair(int Chair) const;
    int32_t ShownTableNumber(int32_t Number) const;
    std::string DisplayName(const zu::TCardUserInfo &User) const;
    bool Anonymous() const { return FCurrentRule.Flags[4] != 0; }

    // ---- state, read by the main window and the tests
    uint32_t OwnUserId() const { return FOwnUserId; }
    TBigRoomCardGameLoader *Loader() const { return FLoader.get(); }
    TArrangeAni *ArrangeAni() const { return FArrangeAni; }
    // The introduction page's address of the room entered.
    const std::string &GameIntroUrl() const { return FGameIntroUrl; }

    // ---- controls
    vcl::TLabel *TitleLabel;
    ox::TOXButton *ExitHallButton;
    ox::TOXButton *SmallHornButton;
    vcl::TPanel *TableListBeveler;
    TZRBControlListView *TableListView;
    TZRBWebBrowser *WebBrowserGameIntro;
    TZRBCardTableCtrlSkin *ZRBCardTableCtrlSkin;
    // Hidden: the room's users, its room tree and the system pane. The
    // people side's controls are made after the page's first layout: null
    // until then.
    TZRBListView *UserListView = nullptr;
    vcl::TTreeView *RoomListTreeView;
    TOxelRichEdit *SysRichEdit = nullptr;
    // The right column: the private chat line over the recent partners.
    vcl::TPanel *RecentChatBeveler = nullptr;
    vcl::TLabel *ChatUserLabel = nullptr;
    vcl::TEdit *ChatUserNameEdit = nullptr;
    ox::TOXButton *SendChatMsgButton = nullptr;
    vcl::TPanel *SendChatMsgBeveler = nullptr;
    vcl::TLabel *RecentChatLabel = nullptr;
    TZRBListView *UserListViewRecentChat = nullptr;
    vcl::TPopupMenu *UserInfoMenu = nullptr;
    vcl::TMenuItem *UIMUserName = nullptr, *UIMNickName = nullptr, *UIMBean = nullptr, *UIMEscape = nullptr,
                   *UIMScore = nullptr, *UIMRegVip = nullptr, *UIMBrowseZone = nullptr;
    vcl::TPopupMenu *RecentChatMenu = nullptr;
    vcl::TMenuItem *RCMChat = nullptr;
    vcl::TTimer *RefreshUserCountTimer;
    vcl::TTimer *TimerShowTips;
    vcl::TTimer *TimerCheckTimeout;

    void LayoutPage();

protected:
    void Resize() override;
    TCardGameLoader *GameLoader() const override { return FLoader.get(); }
    vcl::TTreeView *RoomTree() const override { return RoomListTreeView; }

private:
    // Dispatcher handlers.
    void OnCardAuth(int32_t Result, const std::string &Message, uint32_t NeedAreaPassword);
    void OnCardGetRoomList(int32_t Result, const std::string &Message,
                           const std::vector<zu::TCardRoomServerInfo> &Rooms, const zu::TCardRoomRuleAry &Rules,
                           int32_t RoomId);
    void OnCardEnterRoom(int32_t Result, const std::string &Message, const std::vector<zu::TCardUserInfo> &Users,
                         const std::vector<zu::TCardTabMstStateMini> &TableStates);
    void OnCardUserSit(int32_t Result, const std::string &Message, bool Sit, int32_t TableNumber, int32_t Chair);
    void OnCardUserReadyNotify(uint32_t UserId);
    void OnCardGameStateNotify(int32_t TableNumber, uint32_t State);
    void OnCardCleanTableNotify(int32_t TableNumber);
    void OnCardForceLeaveNotify(uint32_t ById, const std::string &Reason, uint32_t Code);
    void OnCardPluginData(int32_t TableNumber, uint32_t Len, const void *Data);
    void OnCardScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, int32_t TableNumber);
    void OnCardBeginGameNotify(uint32_t Value, bool Gaming, const std::vector<zu::TCardUserInfo> &Users);
    void OnCardUserKick(int32_t Result, const std::string &Message);
    void OnCardFindChatUser(int32_t Result, const std::string &Message, const zu::TBaseUserInfo &User);
    void OnCardChat(uint32_t RoomId, uint32_t FromId, uint32_t ToId, const std::string &FromName,
                    const std::string &ToName, const std::string &Text);
    void OnCardUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts);
    void OnCardUpdateUserInfoNotify(const zu::TBaseUserInfo &User);
    void OnCardSysMsgNotify(const std::string &Text);
    void OnCardBroadcast(int32_t Result, const std::string &Message);
    void OnCardBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text);

    // People (BigRoomCardTableListFraUsers.cpp).
    void InitPeopleSide();
    void OpenPeopleSide();
    void ClosePeopleSide();
    void LayoutRightColumn(int Left, int Top, int Width, int Height);
    void FillUserList(const std::vector<zu::TCardUserInfo> &Users);
    std::shared_ptr<zu::TCardUserInfo> RowRecord(uint32_t UserId) const;
    void FillUserRow(vcl::TListItem *Item, const zu::TCardUserInfo &User);
    vcl::TListItem *FindUserRow(uint32_t UserId) const;
    // The score report's part for the list: balances and games of the rows.
    void ScoreReportRows(const std::vector<uint8_t> &Records);
    void RecentChatsChanged(const TRecentChatUserItem *Items, int Count);
    void AppendWelcomeLine();
    void ClearSysPane();
    // The room record a room node owns (null for the area's node).
    static zu::TCardRoomServerInfo *NodeRoom(const vcl::TTreeNode *Node);

    // Rooms.
    void BuildRoomTree(const std::vector<zu::TCardRoomServerInfo> &Rooms);

    // The table.
    void BuildTables(const std::vector<zu::TCardTabMstStateMini> &TableStates);
    void LoadTableSkin();
    void EmptyTable();
    void ClearChairs();
    void StopGame();
    void PlaceArrangeAni();
    void StartArrangeAni();
    void StopArrangeAni();
    std::shared_ptr<zu::TCardUserInfo> UserPtr(uint32_t UserId) const;

    uint32_t FOwnUserId = uint32_t(-1);
    std::vector<std::shared_ptr<zu::TCardUserInfo>> FPreviousUsers;
    std::string FGameIntroUrl;
    std::unique_ptr<TBigRoomCardGameLoader> FLoader;
    TArrangeAni *FArrangeAni = nullptr;
    // People.
    // The rows' records: those of the users array where it lists the user,
    // so that an update of a row is the update of the record the page reads.
    std::vector<std::shared_ptr<zu::TCardUserInfo>> FRowUsers;
    std::unique_ptr<zu::TCardUserInfo> FMenuUser;
    TRecentChatUserItem FRecentPartner;
    std::unique_ptr<TCardPrivateChats> FChats;
    std::unique_ptr<TCardRecentChatUserForAreaMgr> FRecentChats;
    TRoomChatColors FChatColors{};
    int FRightTable = -1, FRightChair = -1; // of the last right click
};
