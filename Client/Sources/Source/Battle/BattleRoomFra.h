// The battle room page (page kind 2 of the main window): one room of a
// battle hall. It enters the room over the hall's Battle connection, lists
// the room's users with their virtual LAN addresses, follows their arrivals,
// departures and game states, carries the room chat and a system pane with
// tips, and starts the player's battle game (BattleGameStart), watching it
// once a second and reporting its state to the server.
//
// The page is closed by its close button, a forced leave, a lost connection,
// a refused or unanswered enter and by the hall; whatever closes it, nothing
// of it is touched afterwards (the host frees it after the handler running).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BattlePageFra.h"
#include "PageKinds.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ListCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"
#include "ClientUtils.h"

namespace ox {
class TOXButton;
class TOXImage;
} // namespace ox
class TOxelRichEdit;
class TZRBListView;
class TRichEditChatBox;
class TReplaceIATRoomWindow;

class TBattleRoomFrame : public TBattlePageFrame, public IBattleRoomPage, public IOwnRecordPage
{
public:
    static constexpr win::DWORD EnterTimeoutMs = 15000;
    static constexpr win::DWORD ChatIntervalMs = 3000;
    static constexpr int ChatMaxChars = 80;
    static constexpr win::DWORD TipsIntervalMs = 30000;
    static constexpr int PaneMaxLines = 1000;

    explicit TBattleRoomFrame(vcl::TComponent *AOwner);
    ~TBattleRoomFrame() override;
    VCL_CLASS(TBattleRoomFrame)

    // ---- the hall's calls
    void SetRoomInfo(uint32_t GameId, uint32_t AreaId, const std::string &GameName, const std::string &AreaName,
                     const std::string &BattleServerAddr, uint16_t BattleServerPort,
                     const zu::TBattleRoomServerInfo &Room);
    void EnterRoom(uint32_t RoomId, const std::string &Password);

    // ---- the main window's calls
    void OpenFrame() override;
    void CloseFrame() override;
    void ApplySkin() override;
    // A page freed while open (the main window going with it) closes before
    // its timers and controls go.
    void DoneFrame() override;
    bool IsBattleGameRunning() override;
    // The exchange dialog's record after a trade: the user's row takes its
    // balances; the rest of the row stays the Battle server's record.
    void UpdateUserInfo(const zu::TBaseUserInfo &User) override;

    // ---- handlers (published in the form)
    void ExitHallButtonClick(vcl::TObject *Sender);
    void GameStartButtonClick(vcl::TObject *Sender);
    void GameSetButtonClick(vcl::TObject *Sender);
    void TimerCheckDllRunningTimer(vcl::TObject *Sender);
    void TimerCheckTimeoutTimer(vcl::TObject *Sender);
    void TimerShowTipsTimer(vcl::TObject *Sender);
    void SendChatMsgButtonClick(vcl::TObject *Sender);
    void ClearRecvEditButtonClick(vcl::TObject *Sender);
    void UserListViewColumnClick(vcl::TObject *Sender, vcl::TListColumn *Column);
    // Makes the user of row Index the chat's addressee (a double click).
    void ChooseAddressee(int Index);
    void SysRichEditClick(vcl::TObject *Sender);

    // ---- the user list's look and menu
    void UserListViewCustomDrawItem(vcl::TCustomListView *Sender, vcl::TListItem *Item, vcl::TCustomDrawState State,
                                    bool &DefaultDraw);
    void UserListViewMouseDown(vcl::TObject *Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // The menu's captions for a user (before it pops up).
    void SetMenuCaptions(const zu::TBattleUserInfo &U);
    void UIMBrowseZoneClick(vcl::TObject *Sender);
    void UIMRegVipClick(vcl::TObject *Sender);
    // The user whose menu was opened last (id 0 once its zone was browsed).
    const zu::TBattleUserInfo &MenuUser() const { return FMenuUser; }
    // Pops the user menu up at a point of the screen; tests put their own
    // in place (the menu's tracking loop waits for the mouse).
    std::function<void(vcl::TPopupMenu *Menu, int X, int Y)> PopupMenuAt;
    vcl::TColor SelectBgColor() const { return FSelectBgColor; }
    vcl::TColor SelectFontColor() const { return FSelectFontColor; }

    // ---- the Battle connection's events
    void HandleEnterRoom(int32_t Result, const std::string &Msg, const std::vector<zu::TBattleUserInfo> &Users);
    void HandleEnterRoomNotify(uint32_t RoomId, uint32_t UserId, const zu::TBattleUserInfo &User);
    void HandleLeaveRoomNotify(uint32_t RoomId, uint32_t UserId);
    void HandleFightState(uint32_t RoomId, uint32_t UserId, uint8_t State);
    void HandleForceUserLeave(uint32_t RoomId, const std::string &Msg);
    void HandleChat(uint32_t RoomId, uint32_t FromUserId, uint32_t ToUserId, const std::string &FromName,
                    const std::string &ToName, const zu::TChatFontStyle &Font, const std::string &Text);
    void HandleDisconnect();

    // ---- the panes
    void AddChatLine(const std::string &From, const std::string &To, const std::string &Text,
                     const zu::TChatFontStyle &Font);
    void AddSystemLine(const std::string &Text);
    void ClearRecvEdit();
    void ClearSysEdit();

    // ---- what tests and the hall read
    const zu::TBattleRoomServerInfo &RoomInfo() const { return FRoomInfo; }
    const zu::TBattleUserInfo &SelfUser() const { return FSelfUser; }
    uint8_t FightState() const { return FFightState; }
    // The records in the order of the rows.
    const std::vector<std::unique_ptr<zu::TBattleUserInfo>> &Users() const { return FUsers; }
    // The row texts of a user (column 4 on: name, level, beans, address).
    std::vector<std::string> RowTexts(int Index) const;
    // The rich edits' plain text.
    std::string RecvText() const;
    std::string SysText() const;
    // The send box's text.
    void SetSendText(const std::string &Text);
    std::string SendText() const;
    std::string TitleText() const { return TitleLabel->Caption(); }

    // Controls (the form's published fields).
    TZRBListView *UserListView = nullptr;
    ox::TOXButton *GameSetButton = nullptr;
    ox::TOXButton *GameStartButton = nullptr;
    TOxelRichEdit *SendRichEdit = nullptr;
    ox::TOXButton *SendChatMsgButton = nullptr;
    ox::TOXButton *FontSetButton = nullptr;
    vcl::TComboBox *ToUserComboBox = nullptr;
    vcl::TFontDialog *FontDialog = nullptr;
    ox::TOXImage *OXImage1 = nullptr; // the tool bar's background
    TOxelRichEdit *SysRichEdit = nullptr;
    vcl::TTimer *TimerShowTips = nullptr;
    ox::TOXButton *ClearRecvEditButton = nullptr;
    vcl::TPopupMenu *UserInfoMenu = nullptr;
    vcl::TMenuItem *UIMUserName = nullptr, *UIMNickName = nullptr, *UIMBean = nullptr, *UIMLine1 = nullptr,
                   *UIMBrowseZone = nullptr, *UIMRegVip = nullptr, *UIMLoginID = nullptr;
    vcl::TTimer *TimerCheckDllRunning = nullptr;
    TOxelRichEdit *RecvRichEdit = nullptr;
    ox::TOXImage *TitleImage = nullptr;
    vcl::TLabel *TitleLabel = nullptr;
    ox::TOXButton *ExitHallButton = nullptr;
    vcl::TTimer *TimerCheckTimeout = nullptr;

protected:
    void Resize() override;

private:
    void Layout();
    int FindUserIndex(uint32_t UserId) const;
    void AddUserRow(const zu::TBattleUserInfo &User, bool First);
    void DeleteUserRow(int Index);
    void UpdateUserRow(int Index);
    void FillUsers(const std::vector<zu::TBattleUserInfo> &Users);
    void UpdateTitle();
    void RefreshUserRows();
    // Closes the progress page, this page and the hall (a deferred close).
    void CloseAllPages();
    void ShowStartMessage(int Outcome, const std::string &File);
    void CreateUserMenu();

    zu::TBattleRoomServerInfo FRoomInfo;
    zu::TBattleUserInfo FSelfUser;
    uint8_t FFightState = 0;
    win::DWORD FLastChatTick = 0;
    win::DWORD FTipsTick = 0;
    std::vector<std::unique_ptr<zu::TBattleUserInfo>> FUsers;
    int FSortColumn = 0;
    std::vector<uint8_t> FSortFlags;
    std::unique_ptr<zu::THvNetEventDisper> FDisper;
    TReplaceIATRoomWindow *FRoomWindow = nullptr;
    vcl::TTracker FRoomWindowLife; // whether FRoomWindow still lives
    std::unique_ptr<TRichEditChatBox> FRecvBox, FSysBox;
    uint32_t FAddresseeId = 0; // entry 1 of the addressee list
    zu::TBattleUserInfo FMenuUser;
    vcl::TColor FSelectBgColor = vcl::clHighlight, FSelectFontColor = vcl::clHighlightText;
};

