/*
 * Carries what the card area pages share: the way into an area and its rooms, the messages and
 * questions along that way, and some drawing and lookup of rooms. LoginServer sends the first
 * request, and each answer has to pass StepAnswered before the next step, through the area
 * password and the picked room to the room's page. FSteps holds the time-out state of these steps,
 * and a failure ends in FailLogin or CloseLoginPages. Waits and questions let the page be closed
 * meanwhile, so code that goes on afterwards first asks a TTracker whether the page still lives.
 */
#include "CardAreaFra.h"

#include <utility>

#include "CardRoomPeople.h"
#include "ClientUtils.h"
#include "MsgBox.h"
#include "OXButton.h"
#include "OXSkinMgr.h"
#include "RichEditChatBox.h"
#include "ZnBizNetDriver.h"
#include "ZnNetManager.h"
#include "ZnWinSock.h"

using namespace vcl;

namespace {

// Ends with "reason:", so a reason must be appended. It is a bare pointer, which is why
// LoginServer wraps it in std::string before adding e.what().
const char *const LoginFailed = "登录棋牌服务器失败！ 请稍后重试！ \r原因: ";
const char *const StepTimedOut = "登录棋牌服务器失败，请稍后重试。";
const char *const NoRoom = "未找到适合符合条件的房间，或人数已满，请更换别的游戏区域！";

// Fixed chair places of the ten- and nine-chair tables.
constexpr TPoint Chairs10[10] = {{12, 113},  {44, 37},   {162, 14},  {292, 14},  {402, 37},
                                 {430, 113}, {402, 192}, {292, 218}, {163, 218}, {44, 192}};
constexpr TPoint Chairs9[9] = {{325, 15},  {434, 79},  {434, 173}, {325, 228}, {222, 228},
                               {126, 228}, {12, 173},  {12, 79},   {126, 15}};

zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// The card connection was kept for the room and is gone now.
bool CardConnectionLost()
{
    zu::THvNetBusiness *b = Business();
    // A connection number of 0 means none is held, which is not a loss, so a page still on its way
    // in is not thrown out.
    if (!b || b->CardConnection == 0)
        return false;
    zu::TBizNetDriver *driver = b->BizDriver();
    return driver && !driver->ConnectionAlive(b->CardConnection);
}

} // namespace

TCardAreaFrame::TCardAreaFrame(TComponent *AOwner, int APageKind) : TBaseFrame(AOwner), FPageKind(APageKind) {}

TCardAreaFrame::~TCardAreaFrame() = default;

// ---------------------------------------------------------------- main window operations

bool TCardAreaFrame::IsGameRunning()
{
    const TCardGameLoader *loader = GameLoader();
    return loader && loader->IsPluginLoaded();
}

void TCardAreaFrame::SetHallVisible(bool Visible)
{
    if (TCardGameLoader *loader = GameLoader())
        loader->SetHallVisible(Visible);
}

// Shown in the page's pane and also handed to the game loader, if there is one.
void TCardAreaFrame::ShowSystemNotice(const std::string &Text)
{
    AppendSystemText(FSysBox.get(), Text);
    if (TCardGameLoader *loader = GameLoader())
        loader->ShowSystemNotice(Text);
}

// With a game running the page stays and the player is told to leave the game first.
void TCardAreaFrame::ExitHallButtonClick(TObject *)
{
    if (IsGameRunning()) {
        Ask("您正在游戏中，请先退出游戏。", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    if (Host)
        Host->ClosePage(FPageKind);
}

void TCardAreaFrame::WndProc(TMessage &Message)
{
    // Handled completely here; the base class does not see this message.
    if (Message.Msg == WM_CARD_GAME_CLOSE) {
        WMGameClosed();
        return;
    }
    TBaseFrame::WndProc(Message);
}

// Gives the page's title and buttons their common look. Buttons differ in name, caption and left
// edge only; top, width and height are fixed.
void TCardAreaFrame::PlaceTitleBar(TLabel *Title, std::initializer_list<TTitleButton> Buttons)
{
    Title->SetName("TitleLabel");
    Title->SetParent(this);
    Title->SetBounds(8, 6, 300, 16);
    Title->ShowHint = true;
    for (const TTitleButton &b : Buttons) {
        b.Button->SetName(b.Name);
        b.Button->SetParent(this);
        b.Button->SetNamePathStr("System.Button");
        b.Button->SetCaption(b.Caption);
        b.Button->SetBounds(b.Left, 2, 84, 23);
    }
}

void TCardAreaFrame::StoreAreaInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                   const zu::TCardAreaInfo &Area)
{
    FAreaCaption = Caption;
    FGame = Game;
    FArea = Area;
    // Loaded last, since the key is read from the FGame just stored.
    FLevelTable.LoadLevelTable(FGame.Key);
}

// Without a skin parser both colours keep their present values. The defaults passed in count only
// when there is a skin to be asked.
void TCardAreaFrame::ReadUserListSelectColors(TColor DefaultBackground, TColor DefaultFont)
{
    ox::TOXSkinMgr *mgr = ox::GetSkinMgr();
    if (!mgr || !mgr->Parser())
        return;
    const ox::TNamePath colors{"Custom", "CardGameForm", "CustomColor"};
    auto color = [&](const char *Name, TColor Default) {
        ox::TNamePath key = colors;
        key.push_back(Name);
        return mgr->Parser()->GetColor(key, Default);
    };
    FUserListSelectBackground = color("UserListSelectBackground", DefaultBackground);
    FUserListSelectFont = color("UserListSelectFont", DefaultFont);
}

// Sets a place only for tables with ten or nine chairs and an index in range; otherwise Coord
// keeps what the caller put in. Chair 3 stands at (292, 14) at a table for ten, but at (325, 228)
// at one for nine.
void TCardAreaFrame::CalcChairCoord(TZRBCustomCardTableControl *Table, TZRBChair *Chair, TPoint &Coord)
{
    const int count = Table->GetChairCount();
    const int index = Chair->GetIndex();
    if (count == 10 && index >= 0 && index < 10)
        Coord = Chairs10[index];
    else if (count == 9 && index >= 0 && index < 9)
        Coord = Chairs9[index];
}

// ---------------------------------------------------------------- messages

void TCardAreaFrame::Inform(const std::string &Text, int Seconds)
{
    // While the page is open and holding, messages are stored in order for ShowHeldInforms. On a
    // closed page they are shown at once, whatever the flag says.
    if (FHoldInforms && FOpened) {
        FHeldInforms.emplace_back(Text, Seconds);
        return;
    }
    FPageBoxes.ShowInfo(Host ? Host->MessageOwner() : nullptr, Text, Seconds);
}

void TCardAreaFrame::ShowHeldInforms()
{
    // The hold is lifted first, so a message that arrives while the stored ones are shown is not
    // stored again. The list is likewise emptied before the loop, which then runs over its own
    // copy.
    FHoldInforms = false;
    // They came together: one at a time, at the one place they share.
    for (const auto &[text, seconds] : std::exchange(FHeldInforms, {}))
        FPageBoxes.ShowInTurn(Host ? Host->MessageOwner() : nullptr, text, seconds);
}

// Messages still held are dropped without being shown.
void TCardAreaFrame::ClosePageBoxes()
{
    FHoldInforms = false;
    FHeldInforms.clear();
    FPageBoxes.CloseAll();
}

// The page may have been closed by the time this returns, so callers should go on with locals only
// or check first that it lives.
int TCardAreaFrame::Ask(const std::string &Text, TMsgDlgType Kind, TMsgDlgButtons Buttons, int FocusIndex,
                        int Seconds)
{
    const TPageWait wait(this);
    return ShowMessageDlg(Host ? Host->MessageOwner() : nullptr, Text, Kind, Buttons, FocusIndex, Seconds);
}

void TCardAreaFrame::AskExchange(const std::string &Text, int64_t Amount)
{
    const TTracker alive(this);
    bool opened = false;
    {
        const TPageWait wait(this);
        // Ended is asked after the question has returned, so it covers a page closed while the
        // player was thinking. The inner block ends the wait before the field below is written.
        opened = AskExchangeVia(Host, Text, Amount) && !wait.Ended();
    }
    // A dialog opened for an open page is closed with it (CloseFrame); one
    // opened after the page closed during the question is the player's own.
    if (opened && PageLives(alive, this))
        FExchangeOpened = true;
}

// Works from the host it is given and no field of the page, so it can finish after the page has
// closed. True means the exchange dialog opened.
bool TCardAreaFrame::AskExchangeVia(ICardRoomHost *AHost, const std::string &Text, int64_t Amount)
{
    TControl *owner = AHost ? AHost->MessageOwner() : nullptr;
    const std::string question = Text + "\r\r" + "是否兑换或领取" + zu::CngUserInfoName.BeanName + "？";
    if (ShowMessageDlg(owner, question, mtInformation, mbYesNo, 1, 5) != mrYes)
        return false;
    int64_t own = 0;
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo)
        own = b->SelfInfo->BaseUserInfo.GameBeans;
    // Asks for the missing part only: with 5000 needed and 1200 owned, the dialog gets 3800. The
    // balance is read after the question, and without an own record it counts as 0.
    if (AHost && AHost->ShowExchangeDialog(1, Amount - own))
        return true;
    ShowInfoMsgOwner(AHost ? AHost->MessageOwner() : nullptr, "暂时无法打开兑换窗口，请稍后再试。", 0);
    return false;
}

// ---------------------------------------------------------------- log-in steps

bool TCardAreaFrame::WaitStep(win::DWORD Ms, const TTracker &Alive)
{
    // False tells the caller to stop at once, because the page was closed or destroyed during the
    // wait.
    return FSteps.Wait(Ms, FOpened, Alive);
}

bool TCardAreaFrame::AskStepPassword(const std::string &Prompt, std::string &Password)
{
    const TTracker alive(this);
    return FSteps.AskPassword(this, Prompt, Password, FOpened, alive);
}

void TCardAreaFrame::TimerCheckTimeoutTimer(TObject *)
{
    // A connection the server closed is told within the second, whatever
    // the page waits for: a password question sends nothing that would
    // find it, and a player may type for long.
    if (CardConnectionLost()) {
        OnCardDisconnect();
        return;
    }
    if (!FSteps.Expired(StepTimeoutMs))
        return;
    // Disarmed before the failure is shown, so that the timer's next tick does not report the same
    // time-out again.
    FSteps.Disarm();
    FailLogin(StepTimedOut);
}

// Ends the attempt without a message. The second ClosePage still reads FPageKind, so closing the
// progress page must leave this object standing.
void TCardAreaFrame::CloseLoginPages()
{
    FSteps.Disarm();
    if (Host) {
        ICardRoomHost *host = Host;
        host->ClosePage(ProgressPageKind);
        host->ClosePage(FPageKind);
    } else {
        CloseFrame();
    }
}

void TCardAreaFrame::FailLogin(const std::string &Text)
{
    // The main window may take the page away: the message needs nothing of it.
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    CloseLoginPages();
    ShowInfoMsgOwner(owner, Text, 0);
}

void TCardAreaFrame::LoginServer()
{
    if (!FOpened)
        return;
    const TTracker alive(this);
    FSteps.Start();
    // A page closed during the wait sends nothing: its connection is closed.
    if (!WaitStep(2000, alive))
        return;
    // Fetched after the wait and not before it, since the connection objects may change in those
    // two seconds.
    zu::THvNetBusiness *b = Business();
    zu::TNetAddr addr{};
    // A return of 0 from MakeSockAddr means that host and port gave no usable address.
    if (!b || !b->SelfInfo || zu::MakeSockAddr(FArea.ServerHost, FArea.ServerPort, addr) == 0) {
        FailLogin(std::string(LoginFailed) + FArea.ServerHost);
        return;
    }
    try {
        b->SendCardAuth(addr);
    } catch (const std::exception &e) {
        FailLogin(std::string(LoginFailed) + e.what());
    }
}

bool TCardAreaFrame::StepAnswered(int32_t Result, const std::string &Message, const TTracker &Alive)
{
    // The cheap tests come first, so an answer to a closed page or to steps already disarmed is
    // dropped without waiting.
    if (!FOpened || !FSteps.Armed() || !WaitStep(10, Alive))
        return false;
    if (Result != 0) {
        FailLogin(LoginFailed + Message);
        return false;
    }
    return true;
}

// With no password needed this returns true and leaves Password untouched. False means the attempt
// is over, and the pages are closed already if the page still lives.
bool TCardAreaFrame::AskAreaPassword(uint32_t Need, std::string &Password, const TTracker &Alive)
{
    if (!Need)
        return true;
    const bool ok = AskStepPassword("进入“" + FArea.AreaName + "”需要密码，请输入：", Password);
    // Tested before the answer is looked at, because CloseLoginPages uses the page's fields. An
    // empty password below counts as giving up.
    if (!PageLives(Alive, this))
        return false;
    if (!ok || Password.empty()) {
        CloseLoginPages();
        return false;
    }
    return true;
}

bool TCardAreaFrame::EnterPickedRoom(int32_t RoomId, const TTracker &Alive)
{
    // -1 stands for no room picked. It is tested before the cast, which would make it 4294967295.
    if (RoomId == -1 || !FindRoomNode(static_cast<uint32_t>(RoomId))) {
        FailLogin(NoRoom);
        return false;
    }
    const bool sent = EnterRoom(static_cast<uint32_t>(RoomId));
    // EnterRoom may ask for a password and so outlast the page; this must come before any use of
    // its fields.
    if (!PageLives(Alive, this))
        return false;
    if (!sent) {
        CloseLoginPages();
        return false;
    }
    return true;
}

// A refused first entry leaves no room to show, so the page closes too. When FFirstEntry is false
// only the progress page goes and this one stays.
void TCardAreaFrame::CloseRefusedEntry()
{
    if (ICardRoomHost *host = Host) {
        host->ClosePage(ProgressPageKind);
        if (FFirstEntry)
            host->ClosePage(FPageKind);
    } else if (FFirstEntry) {
        CloseFrame();
    }
}

// Swaps the progress page for this one. The result tells whether the page survived those calls;
// without a host there is nothing to swap.
bool TCardAreaFrame::ShowEnteredRoom(const TTracker &Alive)
{
    ICardRoomHost *host = Host;
    if (!host)
        return true;
    host->ClosePage(ProgressPageKind);
    host->ShowPage(FPageKind, " 休闲大厅-" + FArea.AreaName + " ");
    host->SetGameListVisible(true);
    return PageLives(Alive, this);
}

void TCardAreaFrame::OnCardDisconnect()
{
    if (!FOpened)
        return;
    FailLogin("与棋牌服务器连接中断！请重新进入房间！");
}

// ---------------------------------------------------------------- rooms

TCardRoomNodeData *TCardAreaFrame::RoomData(const TTreeNode *Node)
{
    return Node ? Node->DataAs<TCardRoomNodeData>() : nullptr;
}

// Index gets the position stored with the node, not its place in the tree; EnterRoom uses it to
// pick the room's rule. It is left unchanged when the room is not found.
TTreeNode *TCardAreaFrame::FindRoomNode(uint32_t RoomId, int *Index) const
{
    TTreeNodes *nodes = RoomTree()->Items();
    for (int n = 0; n < nodes->Count(); ++n)
        if (const TCardRoomNodeData *data = RoomData(nodes->Item(n)); data && data->Room.RoomId == RoomId) {
            if (Index)
                *Index = static_cast<int>(data->Index);
            return nodes->Item(n);
        }
    return nullptr;
}

// False covers an unknown room, a password question given up or a page gone meanwhile, and a
// missing connection. Nothing is sent in these cases.
bool TCardAreaFrame::EnterRoom(uint32_t RoomId)
{
    int index = -1;
    TTreeNode *node = FindRoomNode(RoomId, &index);
    if (!node || index < 0)
        return false;
    // A copy, because the tree's node data may change or go while the password question is open.
    const zu::TCardRoomServerInfo room = RoomData(node)->Room;
    std::string password;
    if (!room.EnterCase.Password.empty()) {
        const TTracker alive(this);
        const bool ok = AskStepPassword("进入“" + room.RoomName + "”需要密码，请输入：", password);
        if (!PageLives(alive, this) || !ok)
            return false;
    }
    FSteps.Mark();
    // Room and rule are kept as pending before the request goes out, so they are in place when the
    // answer comes. An index past the rules, such as 5 with three of them, gives a default rule.
    FPendingRoom = room;
    FPendingRule = static_cast<size_t>(index) < FRoomRules.size() ? FRoomRules[static_cast<size_t>(index)]
                                                                  : zu::TCardRoomRule();
    zu::THvNetBusiness *b = Business();
    if (!b)
        return false;
    b->SendCardEnterRoom(RoomId, password);
    return true;
}

void TCardAreaFrame::RoomListTreeViewCustomDrawItem(TTreeNode *Node, TCustomDrawState, bool &DefaultDraw)
{
    DefaultDraw = true;
    const TCardRoomNodeData *data = RoomData(Node);
    if (!data)
        return;
    // The current room is marked only while FInRoom holds, so the id left in FCurrentRoom does not
    // mark a node otherwise.
    cardpeople::DrawRoomNode(RoomTree()->Canvas(), FInRoom && data->Room.RoomId == FCurrentRoom.RoomId,
                             Node == FHotNode);
}

void TCardAreaFrame::SetHotNode(TTreeNode *Node)
{
    cardpeople::SetHotNode(RoomTree(), FHotNode, Node);
}
