// The rush hall page (page kind 5 of the main window): one rush area, a
// level-by-level match. It logs in to the area's rush server step by step
// (authentication, match, levels, users), shows one tile per level with the
// player's tokens and the level's state, queues the player on a level and
// takes him out of the queue, keeps the match's users up to date from the
// server's notices, and starts the game of the table at which the server
// seats him (through TRushGameLoader).
//
// Life cycle as the card room page's: the main window creates the page,
// calls OpenFrame, SetAreaInfo and LoginServer; every failed step asks the
// main window to close the progress page and this page. The handlers wait
// inside (WaitStep pumps messages), so the page may be closed or freed
// while one of them waits: after every wait and every question a handler
// checks that the page still lives and is still open, and returns at once
// when not.
//
// What the server sends is checked before use: the own level index is read
// through OwnLevelIndex alone (the record holds it unsigned; anything
// outside the level list means "in no level"), a level index of a notice
// outside the list is ignored, and a table holds at most
// CardTableMaxChairs players. Texts from the server are only ever drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BaseFra.h"
#include "CardRoomHost.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "PageSteps.h"
#include "RushGameLoader.h"
#include "RushUserPrizeFrm.h"
#include "ZRBCardTableControl.h"
#include "ZRBControlListView.h"
#include "ZRBRushLevelControl.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"

class TArrangeAni;
class TOxelRichEdit;
class TRichEditChatBox;

// The rush page of the main window (kind 5), its host the main window.
TBaseFrame *MakeRushMatchPage(vcl::TComponent *Owner);
constexpr int RushMatchPageKind = pkRushMatch;

// The own user's rush states as the page uses them.
enum TRushUserState : uint8_t {
    rsFree = 1,
    rsQueued = 2,
    rsInMatch = 3,
    rsMayQueue = 4,
    rsMayQueueNoReturn = 5,
    rsPlaying = 6,
};

// The entry-case choice before a queue request: True when the player agreed;
// CaseId gets the catalog chosen (-1 when the level has none). Replaceable
// (tests); empty restores the dialogs.
using TRushEnterCaseChooser = std::function<bool(const zu::TRushLevel &Level, int32_t &CaseId)>;
void SetRushEnterCaseChooser(TRushEnterCaseChooser Chooser);

class TRushMatchFrame : public TBaseFrame, public IAreaPage
{
public:
    static constexpr win::DWORD StepTimeoutMs = 15000;
    static constexpr win::DWORD ConnCheckMs = 3000;
    static constexpr win::DWORD UserCountMs = 10000;
    static constexpr win::DWORD RefreshIntervalMs = 2000;
    // A game tip at most this often, and the chat pane cleared once it
    // holds this many lines.
    static constexpr win::DWORD TipIntervalMs = 30000;
    static constexpr int ChatPaneLineLimit = 1000;
    // The seat-arranging box: its count-down after an accepted queue
    // request, and its width; its colour is each rush page's own.
    static constexpr int32_t ArrangeSeconds = 15;
    static constexpr int ArrangeWidth = 300;

    explicit TRushMatchFrame(vcl::TComponent *AOwner) : TRushMatchFrame(AOwner, "RushMatchFrame") {}
    ~TRushMatchFrame() override;
    VCL_CLASS(TRushMatchFrame)

    ICardRoomHost *Host = nullptr;

    // ---- operations of the main window
    void OpenFrame() override;
    void CloseFrame() override;
    void SetAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                     const zu::TCardAreaInfo &Area) override;
    void LoginServer(const zu::TCardGameInfo &Game) override;
    bool IsGameRunning() override { return FLoader && FLoader->IsPluginLoaded(); }
    void SetHallVisible(bool Visible) override;
    void ShowSystemNotice(const std::string &Text) override;
    std::string CurrentServerHost() const override { return FArea.ServerHost; }
    uint16_t CurrentServerPort() const override { return FArea.ServerPort; }
    uint32_t CurrentAreaId() const override { return FArea.AreaId; }
    bool EnterFirstLevelSoon() override;

    // ---- levels
    // A tile's enter/leave button (also the result dialogs and the guide).
    void LevelEnter(vcl::TObject *Sender, TZRBRushLevelControl *Control, uint8_t State);
    // The tile of a level, by index or by level id; null when there is none.
    TZRBRushLevelControl *LevelTile(int Index) const;
    TZRBRushLevelControl *LevelTileById(uint32_t LevelId) const;
    int LevelIndexOf(uint32_t LevelId) const;
    void RefreshButtonClick();
    void ExitButtonClick();
    void SmallHornButtonClick(vcl::TObject *Sender);
    // The eight picture buttons' one click handler (RushMatchFraButtons.cpp).
    void PictureButtonClick(vcl::TObject *Sender);
    // The loader's close request (WM_CARD_GAME_CLOSE).
    void WMGameClosed();

    // ---- state, read by the tests
    bool Opened() const { return FOpened; }
    bool Waiting() const { return FSteps.Waiting(); }
    bool HallShown() const { return FHallShown; }
    win::DWORD TimeoutTick() const { return FSteps.ArmedTick(); }
    const zu::TRushMatch &Match() const { return FMatch; }
    const std::vector<zu::TRushLevel> &Levels() const { return FLevels; }
    const std::vector<uint8_t> &LevelOpen() const { return FLevelOpen; }
    const std::vector<zu::TRushUserInfo> &Users() const { return FUsers; }
    int64_t OwnUserId() const { return FOwnUserId; }
    int32_t ChosenCaseId() const { return FChosenCaseId; }
    // Position of the own user in Users (-1: not listed).
    int OwnIndex() const;
    // The own user's level as a position in Levels: -1 for no level, for a
    // user not listed, and for any value outside the list.
    int OwnLevelIndex() const;
    uint8_t OwnState() const;
    // The items the user at UserIndex holds: kind 0 sums the token kinds (2
    // and up), any other kind counts the first product of that kind.
    int64_t LevelItemCount(int UserIndex, uint32_t Kind) const;
    TRushGameLoader *Loader() const { return FLoader.get(); }
    const std::vector<zu::TCardUserInfo> &SeatUsers() const { return FSeatUsers; }
    // The entry-case line of an item ("  ● 3个令牌"); empty for kinds not shown.
    std::string FormatEnterCaseItem(const zu::TRushLevelEnterCase &Item) const;
    std::string NoticeText() const;

    // ---- controls
    vcl::TLabel *TitleLabel;
    vcl::TLabel *Label1;
    vcl::TLabel *LabelJiangquan;
    vcl::TLabel *Label3;
    vcl::TLabel *Label4;
    vcl::TLabel *SymCountLabel;
    vcl::TLabel *TokenCountLabel;
    vcl::TLabel *RaceCountLabel;
    vcl::TLabel *PassRaceCountLabel;
    TZRBControlListView *LevelListView;
    TOxelRichEdit *RecvRichEdit;
    vcl::TTimer *CheckConnectedTimer;
    vcl::TTimer *CheckEnterGameTimer;
    vcl::TTimer *TimerCheckTimeout;
    vcl::TTimer *UserCountTimer;
    vcl::TTimer *TimerShowTips;
    // The personal panel's row marks (the web rush page has a fifth).
    vcl::TImage *ArrowImage1;
    vcl::TImage *ArrowImage2;
    vcl::TImage *ArrowImage3;
    vcl::TImage *ArrowImage4;
    ox::TOXButton *SmallHornButton;
    // The picture buttons: buy and exchange and refresh in the personal
    // panel, buy, rule, prize and service below it, exit in the title bar.
    TZRBPictureButton *BuyButton = nullptr;
    TZRBPictureButton *ExchangeButton = nullptr;
    TZRBPictureButton *RefreshButton = nullptr;
    TZRBPictureButton *Buy2Button = nullptr;
    TZRBPictureButton *RuleButton = nullptr;
    TZRBPictureButton *DrawPrizeButton = nullptr;
    TZRBPictureButton *ServiceButton = nullptr;
    TZRBPictureButton *ExitButton = nullptr;
    web::TWebBrowser *WebBrowserRushAd;
    // Shows over the levels from an accepted queue request until the table
    // is found, the queue is left or a game starts.
    TArrangeAni *ArrangeAni = nullptr;

    void WndProc(vcl::TMessage &Message) override;

protected:
    // The quick and web rush pages take their own names from the start: the
    // main window makes the page of the area being entered while the page of
    // another rush kind is still open, and two components of one owner may
    // not share a name.
    TRushMatchFrame(vcl::TComponent *AOwner, const std::string &Name);
    void Resize() override;

    // What the quick and web rush pages change: their page kind, what they
    // add once the hall shows, what follows an accepted queue request (the
    // arranging box) and the end of the wait for a table (the box goes),
    // and how far down the level area the box sits.
    virtual int PageKind() const { return RushMatchPageKind; }
    virtual void HallDisplayed() {}
    virtual void QueueJoined(const zu::TRushLevelBaseInfo &Level);
    virtual void ArrangeEnded();
    virtual int ArrangeTop() const { return 200; }
    // Whether the race result comes as the first race-result notice and is
    // told by the rush prize and failed dialogs (the quick rush has its own).
    virtual bool UsesResultDialogs() const { return true; }
    void PlaceArrangeAni();
    // The width of the page's left part (the title and the levels, or the
    // intro page), left of the right column.
    int ClientPanelWidth() const;

    class TSeatView;

    // Log-in chain.
    void OnRushDisconnect();
    void OnRushAuth(int32_t Result, const std::string &Message, uint32_t NeedPassword);
    void OnRushGetMatchInfo(int32_t Result, const std::string &Message, const zu::TRushMatch &Match,
                            const zu::TProductBaseInfoAry &Products);
    void OnRushGetLevelList(int32_t Result, const std::string &Message, const std::vector<zu::TRushLevel> &Levels);
    void OnRushGetUserList(int32_t Result, const std::string &Message, const std::vector<zu::TRushUserInfo> &Users);
    void OnRushGetUserCount(const std::vector<zu::TRushLevelUserCount> &Counts);
    // Levels, queue, users and the game.
    void OnRushEnterQueue(int32_t Result, const std::string &Message, const zu::TRushLevelBaseInfo &Level,
                          const zu::TRushUserInfo &User);
    void OnRushLeaveQueue(int32_t Result, const std::string &Message, const zu::TRushLevelBaseInfo &Level);
    void OnRushRefreshUserInfo(int32_t Result, const std::string &Message, const zu::TRushUserInfo &User);
    void OnRushEnterMatchNotify(uint32_t MatchId, const zu::TRushUserInfo &User);
    void OnRushLeaveMatchNotify(uint32_t UserId);
    void OnRushUserStateNotify(uint32_t LevelIndex, uint32_t UserId, uint32_t State,
                               const zu::TRushLevelBaseInfo &Level);
    void OnRushUserBrokenNotify(uint32_t UserId);
    void OnRushRaceStateNotify(const std::vector<zu::TRushUserInfo> &List, uint32_t Starting);
    void OnRushDropRetNotify(const std::vector<zu::TRushUserInfo> &List, uint32_t Allowed);
    void OnRushPluginData(uint32_t Table, uint32_t Len, const void *Data);
    void OnRushScoreReportNotify(const std::vector<uint8_t> &Records, uint32_t Flag, uint32_t Table);
    void OnRushChat(const std::string &Text);

    // Race results, scores and broadcasts (RushMatchFraResults.cpp).
    void OnRushRaceResultNotify(const zu::TRushUserInfo &User, const std::string &Text);
    void OnRushBroadcastNotify(uint32_t SenderId, uint32_t Kind, const std::string &Text);
    void OnRushBroadcast(int32_t Result, const std::string &Message);
    // Copies the balance, game value and counters of the known users' score
    // records into their user records.
    void CopyScores(const std::vector<uint8_t> &Records);
    // False when the horn line could not be written (its sign picture is
    // missing); the pane is then as it was.
    bool AppendHornLine(const std::string &Text);
    // The level at Index as the result dialogs keep it; none outside the list.
    std::optional<TRushResultLevel> ResultLevel(int Index) const;
    // What the result dialogs call to enter a level: a click on its tile,
    // as long as this page is open.
    TRushLevelEntry ResultLevelEntry();
    void CloseResultDialogs();

    // The picture buttons and the advertising browser (RushMatchFraButtons.cpp).
    void MakePictureButtons();
    void LoadPictureButtons();
    // Places the right column: personal panel, buttons, advertising, chat.
    void PlaceRightColumn(int Right, int Top, int Height);

    // Steps.
    void MarkStep();
    void ArmTimeout();
    // Pumps until Ms passed since the step mark. False when the page was
    // closed or freed meanwhile: the caller returns at once.
    bool WaitStep(win::DWORD Ms, const vcl::TTracker &Alive);
    void LeavePage();
    void FailStep(const std::string &Text, int Seconds);
    void TimerCheckTimeoutTimer();

    // Hall.
    void ShowHall();
    void BuildLevelTiles();
    void RefreshLevelTile(int LevelIndex, int UserIndex);
    void RefreshLevelTile(int LevelIndex);
    void RefreshAllTiles();
    void SetLevelState(int LevelIndex, uint8_t State);
    // The personal panel's counters (the web rush page has a fifth).
    virtual void UpdateOwnLabels();
    void SetLevelRecord(const zu::TRushLevelBaseInfo &Level, int TileState);
    int UserIndexOf(uint32_t UserId) const;
    bool UpdateOwnUser(const zu::TRushUserInfo &User);
    void MergeUsers(const std::vector<zu::TRushUserInfo> &List);
    void SetOwnState(uint8_t State);
    // The class id of the match's game (the match's, else the game record's).
    std::string MatchClassId() const;

    // Queue and game.
    virtual void QueueOnLevel(const zu::TRushLevel &Level);
    virtual void AskLeaveQueue(uint32_t LevelId);
    std::string NeedItemsText(const std::string &Message, uint32_t LevelId) const;
    void OpenSignUp();
    void ExchangeForEntry(const std::string &Message, uint32_t LevelId);
    // Asks whether to exchange for Needed beans (Question) and opens the
    // exchange dialog on Yes; a dialog opened for the open page is closed
    // with it.
    void AskExchange(const std::string &Question, int64_t Needed);
    void PrepareSeats(const std::vector<zu::TRushUserInfo> &List);
    void StartRushGame(int OwnIdx, int Seat);
    void StopOwnGame(int OwnIdx);

    // Messages. Inform's box with a countdown closes with the page.
    void Inform(const std::string &Text, int Seconds);
    int Ask(const std::string &Text, vcl::TMsgDlgType Kind, vcl::TMsgDlgButtons Buttons, int FocusIndex,
            int Seconds);
    void AppendNoticeLine(const std::string &Text);
    // Clears the chat pane and sets its line spacing.
    void ClearChatPane();
    void TimerShowTipsTimer();
    // A link clicked in the chat pane opens in the browser.
    void RecvRichEditClick();
    // The row marks' picture ("RushArrow.png" of the match's game).
    virtual void LoadArrowImages();

    bool FOpened = false;
    bool FHallShown = false;
    bool FExchangeOpened = false; // the exchange dialog was opened for this page
    TPageMessageBoxes FPageBoxes;
    std::string FAreaCaption;
    zu::TCardGameInfo FGame;
    zu::TCardAreaInfo FArea;
    zu::TCardGameInfo FRushGameInfo;
    zu::TRushMatch FMatch;
    zu::TProductBaseInfoAry FTokens;
    std::vector<zu::TRushLevel> FLevels;
    std::vector<uint8_t> FLevelOpen;
    std::vector<zu::TRushUserInfo> FUsers;
    std::vector<TZRBRushLevelControl *> FTiles; // owned by the list view
    int64_t FOwnUserId = -1;
    int32_t FChosenCaseId = -1;
    TPageSteps FSteps;
    win::DWORD FRefreshTick = 0;
    win::DWORD FConnTick = 0;
    win::DWORD FUserCountTick = 0;
    win::DWORD FTipsTick = 0;
    std::vector<zu::TCardUserInfo> FSeatUsers;
    std::unique_ptr<TSeatView> FSeatView;
    std::unique_ptr<TZRBRushLevelCtrlSkin> FLevelSkin;
    std::unique_ptr<zu::THvNetEventDisper> FDisper;
    std::unique_ptr<TRushGameLoader> FLoader;
    std::unique_ptr<TRichEditChatBox> FRecvBox;
    std::vector<std::unique_ptr<TZRBPictureButtonSkin>> FButtonSkins;
};
