// What the card room page (kind 3) and the big room page (kind 4) share:
// one card area whose card server they log in to step by step, its room
// tree, the room entered, its users, the step clock with its time-out, the
// page's messages and the exchange question, and the game plug-in's place
// in the hall. Each page builds its own controls (their order is the
// page's) and hands the shared part its room tree and game loader.
//
// The log-in waits inside its handlers (WaitStep pumps messages, questions
// are modal), so the page may be closed, or even freed, while one of its
// own handlers waits: every handler checks after each wait and each modal
// question that the page still lives and is still open, and returns at
// once when not. The host is asked to free a page only after the handler
// running returned (ICardRoomHost).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "BaseFra.h"
#include "CardGameLoader.h"
#include "CardLevels.h"
#include "CardRoomHost.h"
#include "MsgBox.h"
#include "PageSteps.h"
#include "ZRBCardTableControl.h"
#include "ZnNetBusiness.h"
#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"
#include "vcl/Tracker.h"

namespace ox {
class TOXButton;
}
class TRichEditChatBox;

// What a room node of the room tree owns: the room's record and its place
// in the room list (the index of its rule). The area's node owns none.
struct TCardRoomNodeData : public vcl::TTreeNodeData
{
    TCardRoomNodeData(const zu::TCardRoomServerInfo &ARoom, size_t AIndex) : Room(ARoom), Index(AIndex) {}
    zu::TCardRoomServerInfo Room;
    size_t Index = 0;
};

class TCardAreaFrame : public TBaseFrame, public ICardGamePage, public IAreaPage, public IOwnRecordPage
{
public:
    static constexpr win::DWORD StepTimeoutMs = 15000;
    static constexpr win::DWORD SitIntervalMs = 2000;
    static constexpr win::DWORD TipIntervalMs = 30000;
    static constexpr int SysPaneLineLimit = 1000;
    static constexpr int64_t HornFee = 5000;

    // PageKind: the page's kind of the main window, which a failed log-in
    // and the close button ask the host to close.
    TCardAreaFrame(vcl::TComponent *AOwner, int APageKind);
    ~TCardAreaFrame() override;
    VCL_CLASS(TCardAreaFrame)

    ICardRoomHost *Host = nullptr;

    // ---- operations of the main window
    void LoginServer() override;
    bool IsGameRunning() override;
    void SetHallVisible(bool Visible) override;
    void ShowSystemNotice(const std::string &Text) override;
    std::string CurrentServerHost() const override { return FArea.ServerHost; }
    uint16_t CurrentServerPort() const override { return FArea.ServerPort; }
    uint32_t CurrentAreaId() const override { return FArea.AreaId; }
    void ExitHallButtonClick(vcl::TObject *Sender);
    void WndProc(vcl::TMessage &Message) override;
    // The loader's close request (WM_CARD_GAME_CLOSE).
    virtual void WMGameClosed() = 0;

    // ---- rooms
    // Asks the room's password when it has one and sends the enter request;
    // False when nothing was sent (no such room, no password, the page
    // closed meanwhile).
    bool EnterRoom(uint32_t RoomId);
    vcl::TTreeNode *FindRoomNode(uint32_t RoomId, int *Index = nullptr) const;
    // Sets the tree canvas's font and background for a room node: the
    // current room bold on its own colour, the hovered room bold.
    void RoomListTreeViewCustomDrawItem(vcl::TTreeNode *Node, vcl::TCustomDrawState State, bool &DefaultDraw);
    // The room node under the mouse (drawn highlighted).
    vcl::TTreeNode *HotRoomNode() const { return FHotNode; }

    // ---- state, read by the main window and the tests
    bool Opened() const { return FOpened; }
    bool InRoom() const { return FInRoom; }
    bool Waiting() const { return FSteps.Waiting(); }
    // The room's boxes wait for its entry's table-rule question (HoldInforms).
    bool BoxesHeld() const { return FHoldInforms; }
    bool SitPending() const { return FSitPending; }
    bool StandPending() const { return FStandPending; }
    win::DWORD StepTick() const { return FSteps.ArmedTick(); }
    const zu::TCardRoomServerInfo &CurrentRoom() const { return FCurrentRoom; }
    const zu::TCardRoomRule &CurrentRule() const { return FCurrentRule; }
    // The level table of the page's game, loaded by SetAreaInfo.
    const TCardLevelTable &LevelTable() const { return FLevelTable; }
    const std::vector<std::shared_ptr<zu::TCardUserInfo>> &Users() const { return FUsers; }
    // The skin's colours of the user list's selected row.
    vcl::TColor UserListSelectBackground() const { return FUserListSelectBackground; }
    vcl::TColor UserListSelectFont() const { return FUserListSelectFont; }

protected:
    // The page's game loader (null while none is made) and its room tree.
    virtual TCardGameLoader *GameLoader() const = 0;
    virtual vcl::TTreeView *RoomTree() const = 0;
    // The room a node of the room tree stands for (null for the area's node).
    static TCardRoomNodeData *RoomData(const vcl::TTreeNode *Node);
    void SetHotNode(vcl::TTreeNode *Node);

    // The title bar: the title label, then the skinned buttons to its right.
    struct TTitleButton
    {
        ox::TOXButton *Button;
        const char *Name;
        const char *Caption;
        int Left;
    };
    void PlaceTitleBar(vcl::TLabel *Title, std::initializer_list<TTitleButton> Buttons);
    // Stores the area's caption and records and loads the game's levels.
    void StoreAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game, const zu::TCardAreaInfo &Area);
    // The skin's selection colours of the user list, the defaults where the
    // skin has none.
    void ReadUserListSelectColors(vcl::TColor DefaultBackground, vcl::TColor DefaultFont);
    // Places the chairs of the ten- and nine-chair tables.
    static void CalcChairCoord(TZRBCustomCardTableControl *Table, TZRBChair *Chair, vcl::TPoint &Coord);

    // ---- log-in steps
    // Pumps messages until Ms passed since the wait tick. False when the
    // page was closed or freed meanwhile: the caller returns at once
    // without touching the page (Alive, the page's tracker, tells it
    // whether it still may).
    bool WaitStep(win::DWORD Ms, const vcl::TTracker &Alive);
    // Asks an area or room password; the step limit stands still while the
    // question is open. The caller checks afterwards whether the page lives.
    bool AskStepPassword(const std::string &Prompt, std::string &Password);
    // The wait of an answered step, then its result: False (the log-in
    // failed, or the page went) ends the handler.
    bool StepAnswered(int32_t Result, const std::string &Message, const vcl::TTracker &Alive);
    // The area's password when the server wants one (Need not 0). False
    // ends the handler: the page went, or the player gave none and the
    // log-in pages are closed.
    bool AskAreaPassword(uint32_t Need, std::string &Password, const vcl::TTracker &Alive);
    // Enters the room the server picked after the room list; False ends the
    // handler (no such room fails the log-in, a request not sent closes its
    // pages, or the page went).
    bool EnterPickedRoom(int32_t RoomId, const vcl::TTracker &Alive);
    // A refused enter: the progress page closes, and the page too when this
    // was its first room.
    void CloseRefusedEntry();
    // The room entered: the progress page gives way to this page with the
    // area's caption and the game list shows. False when the page went
    // meanwhile.
    bool ShowEnteredRoom(const vcl::TTracker &Alive);
    void TimerCheckTimeoutTimer(vcl::TObject *Sender);
    void CloseLoginPages();
    void FailLogin(const std::string &Text);
    void OnCardDisconnect();

    // ---- messages
    // A modeless information box; one with a countdown closes with the page.
    // While the boxes are held it waits, and shows when they are let go.
    void Inform(const std::string &Text, int Seconds = 0);
    // A room's entry holds its boxes (the room's welcome, missing pictures)
    // until the table-rule question that follows it was answered: a modal
    // dialog stands above the windows shown before it, and they are there to
    // be read.
    void HoldInforms() { FHoldInforms = true; }
    // Shows the held boxes in their order and holds no more.
    void ShowHeldInforms();
    // The page's boxes end with it: the held ones are dropped, those
    // counting down close (CloseFrame).
    void ClosePageBoxes();
    int Ask(const std::string &Text, vcl::TMsgDlgType Kind, vcl::TMsgDlgButtons Buttons, int FocusIndex,
            int Seconds);
    // Asks whether to exchange for Amount beans (Text first) and opens the
    // exchange dialog on Yes; a dialog opened for the open page is closed
    // with it. The page may be freed while the question is open.
    void AskExchange(const std::string &Text, int64_t Amount);
    // The question through the host alone: Yes opens the exchange dialog
    // for Amount beans less the own ones. Needs nothing of the page: a page
    // closed by the answer's handler may be freed while the question is
    // open. True when the dialog opened.
    static bool AskExchangeVia(ICardRoomHost *AHost, const std::string &Text, int64_t Amount);

    bool FOpened = false;
    bool FInRoom = false;
    bool FExchangeOpened = false; // the exchange dialog was opened for this page
    TPageMessageBoxes FPageBoxes; // Inform's boxes with a countdown: closed with the page
    bool FHoldInforms = false;
    std::vector<std::pair<std::string, int>> FHeldInforms; // {text, seconds}
    std::string FAreaCaption;
    zu::TCardGameInfo FGame;
    zu::TCardAreaInfo FArea;
    zu::TCardRoomRuleAry FRoomRules;
    zu::TCardRoomServerInfo FCurrentRoom;
    zu::TCardRoomRule FCurrentRule;
    zu::TCardRoomServerInfo FPendingRoom;
    zu::TCardRoomRule FPendingRule;
    TCardLevelTable FLevelTable;
    bool FFirstEntry = true;
    bool FStandPending = false;
    bool FSitPending = false;
    std::vector<std::shared_ptr<zu::TCardUserInfo>> FUsers;
    win::DWORD FTipTick = 0;
    win::DWORD FLastSitTick = 0;
    TPageSteps FSteps;
    std::unique_ptr<zu::THvNetEventDisper> FDisper;
    std::unique_ptr<TRichEditChatBox> FSysBox; // writes into the system pane
    vcl::TTreeNode *FHotNode = nullptr;
    vcl::TColor FUserListSelectBackground = vcl::clHighlight;
    vcl::TColor FUserListSelectFont = vcl::clHighlightText;

private:
    const int FPageKind;
};
