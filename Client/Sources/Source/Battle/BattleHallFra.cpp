/*
 * Runs one battle area's hall from log-in to room entry. After OpenFrame and SetAreaInfo,
 * LoginServer sends the log-in; HandleAuth answers a success by requesting the rooms, and
 * HandleRoomList builds the tiles and only then shows the page. FSteps guards this chain: a reply
 * is used only while a step is armed, and a one-second timer closes the hall when a step expires.
 * FRooms is the shared state, with each tile's Tag holding an index into it, so the list and the
 * tiles must change together. Dialogs can outlive the page, so code that runs after one first
 * checks that the page still lives.
 */
#include "BattleHallFra.h"

#include <ctime>

#include "BattleGameStart.h"
#include "BattleInjectMgr.h"
#include "BattleRoomFra.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "ZRBBattleRoomControl.h"
#include "ZRBControlListView.h"
#include "ZnNetManager.h"
#include "ZnWinSock.h"
#include "ZuDebug.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "vcl/Tracker.h"
#include "win/WinFiles.h"

using namespace vcl;

namespace {

// The server's text or the address is appended after this prefix, so it must stay at the front of
// the message; StepTimedOut stands alone.
const char *const LoginFailed = "登录服务器失败, 请稍后重试！ \r原因: ";
const char *const StepTimedOut = "登录服务器失败，请稍后重试。";
const char *const LoadFailed = "加载房间列表失败！ 请稍后重试！\r原因: ";
// Thrown by BuildRoomTiles as exception text, so the player sees it after the LoadFailed prefix.
const char *const NoPictures = "未找到相应的游戏房间图片文件，请重新安装大厅！";

// Null while there is no network manager, which can be so at shutdown as well; callers test the
// result before each use.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

// The log-in refused for want of beans: the exchange question, then on Yes
// the exchange dialog, which claims free beans first. Runs after the hall
// closed (it may be freed during the question): only Host is used.
void AskExchange(IBattleHost *Host, const std::string &Msg)
{
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    const std::string question = Msg + "\r\r" + "是否兑换或领取" + zu::CngUserInfoName.BeanName + "？";
    if (ShowMessageDlg(owner, question, mtInformation, mbYesNo, 1, 5) != mrYes)
        return;
    // A missing Host and a dialog that reports failure end in the same notice.
    if (!Host || !Host->ShowExchangeDialog(1, 0, true))
        ShowInfoMsgOwner(Host ? Host->MessageOwner() : nullptr, "暂时无法打开兑换窗口，请稍后再试。", 0);
}

// Unix seconds as "YYYY-MM-DD HH:mm:ss", with no time-zone shift.
std::string DateText(uint32_t Seconds)
{
    const std::time_t t = Seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions: 86400 seconds gives year 70
    // and month 0, printed as "1970-01-02 00:00:00".
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
}

// A Value of 0 means no limit. Fmt must take a string and then a %lld, FmtNone only the string:
// with the name X, 500 gives "最低X: 500" and 0 gives "最低X: 不限". The cast makes the argument match
// %lld where int64_t is a plain long.
std::string Limit(const char *Fmt, const char *FmtNone, const std::string &Name, int64_t Value)
{
    return Value != 0 ? Format(Fmt, Name.c_str(), static_cast<long long>(Value)) : Format(FmtNone, Name.c_str());
}

} // namespace

// ================================================================ construction

TBattleHallFrame::TBattleHallFrame(TComponent *AOwner) : TBattlePageFrame(AOwner)
{
    TitleLabel = new TLabel(this);
    TitleLabel->SetParent(this);
    ExitHallButton = new TButton(this);
    ExitHallButton->SetParent(this);
    ExitHallButton->SetCaption("关闭大厅(&Q)");
    ExitHallButton->OnClick = [this](TObject *S) { ExitHallButtonClick(S); };
    GameSetButton = new TButton(this);
    GameSetButton->SetParent(this);
    GameSetButton->SetCaption("游戏设置(&G)");
    GameSetButton->OnClick = [this](TObject *) {
        if (!Host)
            return;
        // Counts the settings dialog as a wait of this page, so closing the page ends the dialog
        // too.
        const TPageWait wait(this);
        Host->ShowGameSettings(FArea.GameId);
    };
    ControlListViewBattle = new TZRBControlListView(this);
    ControlListViewBattle->SetParent(this);
    ControlListViewBattle->SetControlWidth(194);
    ControlListViewBattle->SetControlHeight(150);
    ControlListViewBattle->SetControlHorzSpace(15);
    ControlListViewBattle->SetControlVertSpace(15);
    ControlListViewBattle->SetBorderSpace(30);
    ControlListViewBattle->SetColor(0x323232);
    ZRBBattleRoomSkin = new TZRBBattleRoomSkin(this);
    RefreshUserNumTimer = new TTimer(this);
    // Stays off until HandleRoomList has tiles to refresh.
    RefreshUserNumTimer->SetEnabled(false);
    RefreshUserNumTimer->SetInterval(10000);
    RefreshUserNumTimer->SetOnTimer([this](TObject *S) { RefreshUserNumTimerTimer(S); });
    TimerCheckTimeout = new TTimer(this);
    TimerCheckTimeout->SetInterval(1000);
    TimerCheckTimeout->SetOnTimer([this](TObject *S) { TimerCheckTimeoutTimer(S); });
    // Must come before the bounds are set: Resize uses CheckSpeedButton without a null test.
    CreateSpeedControls();
    SetBounds(0, 0, 760, 520);
    Resize();
}

TBattleHallFrame::~TBattleHallFrame()
{
    // A virtual call in a destructor reaches this class's own CloseFrame, while its members still
    // exist. After DoneFrame has closed the page, FOpened is false and nothing happens here.
    if (FOpened)
        CloseFrame();
}

void TBattleHallFrame::DoneFrame()
{
    if (FOpened)
        CloseFrame();
    TBaseFrame::DoneFrame();
}

void TBattleHallFrame::Resize()
{
    TBaseFrame::Resize();
    // The list is created after the title and the first two buttons, so a null list means the page
    // is still being built and there is nothing to lay out.
    if (!ControlListViewBattle)
        return;
    // The buttons hang on the right edge and the title takes what is left. At a width of 760 the
    // title runs from 8 to 448 and the buttons start at 460, 558 and 656. The list gets everything
    // below y 32, and max keeps its height from going negative on a very low page.
    TitleLabel->SetBounds(8, 8, Width() - 320, 20);
    GameSetButton->SetBounds(Width() - 300, 4, 100, 24);
    CheckSpeedButton->SetBounds(Width() - 202, 4, 96, 24);
    ExitHallButton->SetBounds(Width() - 104, 4, 100, 24);
    ControlListViewBattle->SetBounds(0, 32, Width(), std::max(0, Height() - 32));
}

void TBattleHallFrame::OpenFrame()
{
    if (FOpened)
        return;
    FOpened = true;
    // the hall looks like the page control that shows it
    if (Host)
        if (const TColor colour = Host->PageColor(); colour != clNone)
            SetColor(colour);
    // Lives only from OpenFrame to CloseFrame, because its handlers capture this page.
    FDisper = std::make_unique<zu::THvNetEventDisper>();
    ServerInfo = std::make_unique<TGetCSServerInfoObj>(this);
    FDisper->OnBattleAuth = [this](int32_t R, const std::string &M, uint32_t Need) { HandleAuth(R, M, Need); };
    FDisper->OnBattleGetRoomList = [this](int32_t R, const std::string &M,
                                          const std::vector<zu::TBattleRoomServerInfo> &Rooms) {
        HandleRoomList(R, M, Rooms);
    };
    FDisper->OnBattleUserNumNotify = [this](const zu::TU32Ary &Ids, const zu::TU32Ary &Counts) {
        HandleUserNumNotify(std::vector<uint32_t>(Ids.begin(), Ids.end()),
                            std::vector<uint32_t>(Counts.begin(), Counts.end()));
    };
}

void TBattleHallFrame::CloseFrame()
{
    if (!FOpened)
        return;
    // Cleared before anything is torn down, so a nested CloseFrame returns at once and handlers
    // that test FOpened do nothing.
    FOpened = false;
    FSteps.Disarm();
    // Its boxes, questions and dialogs go with it, answered as Cancel.
    EndPageWaits(this);
    RefreshUserNumTimer->SetEnabled(false);
    TimerCheckTimeout->SetEnabled(false);
    DisabledSpeedBtnTimer->SetEnabled(false);
    RecvUdpTimer->SetEnabled(false);
    // Goes after the timers are stopped, since its destructor closes the UDP socket that the count
    // queries use.
    ServerInfo.reset();
    if (zu::THvNetBusiness *b = Business())
        b->CloseBattleConnection();
    FDisper.reset();
}

void TBattleHallFrame::SetAreaInfo(uint32_t GameId, uint32_t AreaId, const std::string &GameName,
                                   const std::string &AreaName, const std::string &BattleServerAddr,
                                   uint16_t BattleServerPort)
{
    FArea = {GameId, AreaId, GameName, AreaName, BattleServerAddr, BattleServerPort};
    FSteps.ResetMark();
    // Tiles refer to FRooms by index, so both are emptied together; they fill again only after a
    // log-in.
    FRooms.clear();
    ControlListViewBattle->Clear();
}

// ================================================================ log-in

void TBattleHallFrame::CloseHall()
{
    FSteps.Disarm();
    if (!Host) {
        CloseFrame();
        return;
    }
    // Closing the hall page may free this object, so Host is kept in a local and no member is read
    // after the first ClosePage. Callers follow the same rule: they fetch the message owner before
    // CloseHall and touch no member afterwards.
    IBattleHost *host = Host;
    host->ClosePage(pkProgress);
    host->ClosePage(pkBattleHall);
}

void TBattleHallFrame::LoginServer()
{
    if (!FOpened)
        return;
    ArmTimeout();
    MarkStep();
    // A page closed meanwhile sends nothing: its connection would stay open.
    if (!WaitStep(2000))
        return;
    if (Host) {
        Host->ShowPage(pkProgress, " 正在获取数据 ");
        Host->SetProgressHint("LoggingGameRoom");
    }
    zu::THvNetBusiness *b = Business();
    zu::TNetAddr addr{};
    // MakeSockAddr returns 0 when it can't make an address; that ends the log-in like a missing
    // connection, with the address shown as the reason.
    if (!b || zu::MakeSockAddr(FArea.ServerAddr, FArea.ServerPort, addr) == 0) {
        TControl *owner = Host ? Host->MessageOwner() : nullptr;
        CloseHall();
        MsgInfoOwner(owner, LoginFailed + FArea.ServerAddr, mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    b->SendBattleAuth(addr);
}

void TBattleHallFrame::HandleAuth(int32_t Result, const std::string &Msg, uint32_t NeedPassword)
{
    // A reply that comes after the timeout or after the hall closed finds the step disarmed and is
    // dropped. WaitStep comes last so that only an expected reply waits, and its false result ends
    // the handler before any member is used.
    if (!FOpened || !FSteps.Armed() || !WaitStep(10))
        return;
    if (Result == 0) {
        // Gives the room list request a full time limit of its own, not what the log-in left over.
        ArmTimeout();
        RequestRoomList(NeedPassword);
        return;
    }
    // Both are saved before CloseHall, since the question and the message box run after this page
    // may be gone.
    IBattleHost *host = Host;
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    CloseHall();
    if (Result == 301) {
        AskExchange(host, Msg);
        return;
    }
    MsgInfoOwner(owner, LoginFailed + Msg, mtInformation, MsgDlgButton(mbOK), 0, 0);
}

void TBattleHallFrame::RequestRoomList(uint32_t NeedPassword)
{
    std::string password;
    if (NeedPassword != 0) {
        const TTracker alive(this);
        // The player's typing is no silence of the server.
        FSteps.Disarm();
        bool ok = false;
        {
            const TPageWait wait(this);
            ok = InputQueryEx("提示信息", Format("进入“%s”需要密码，请输入：", FArea.AreaName.c_str()), password, true,
                              false, 0);
        }
        // Closing the page answers the box as Cancel, so a false ok doesn't tell whether the
        // player cancelled or the page went. This test must come first: CloseHall below would
        // otherwise run on a page that is gone.
        if (!PageLives(alive, this))
            return;
        // An empty password counts as a cancel and leaves the hall without asking the server.
        if (!ok || password.empty()) {
            CloseHall();
            return;
        }
        // The step was disarmed while the player typed. Without arming it again HandleRoomList
        // would drop the reply, and a silent server would never time out.
        ArmTimeout();
    }
    MarkStep();
    if (Host)
        Host->SetProgressHint("GettingRoomList");
    if (zu::THvNetBusiness *b = Business())
        b->SendBattleGetRoomList(password);
}

void TBattleHallFrame::HandleRoomList(int32_t Result, const std::string &Msg,
                                      const std::vector<zu::TBattleRoomServerInfo> &Rooms)
{
    if (!FOpened || !FSteps.Armed() || !WaitStep(10))
        return;
    if (Host)
        Host->ClosePage(pkProgress);
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    if (Result != 0) {
        CloseHall();
        MsgInfoOwner(owner, LoginFailed + Msg, mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    // Ends the last step: the timeout can no longer close the hall, and a second list reply is
    // ignored.
    FSteps.Disarm();
    // BuildRoomTiles reads the member, not the parameter, so the list is stored first.
    FRooms = Rooms;
    try {
        BuildRoomTiles();
    } catch (const std::exception &e) {
        CloseHall();
        MsgInfoOwner(owner, LoadFailed + std::string(e.what()), mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    RefreshUserNumTimer->SetEnabled(true);
    CheckSpeedButtonClick(this);
    // The timer first fires after its 10-second interval, so its handler is called once by hand to
    // request the counts now.
    RefreshUserNumTimerTimer(this);
    if (Host)
        Host->ShowPage(pkBattleHall, Format(" 对战大厅-%s ", FArea.AreaName.c_str()));
    const std::string title = Format("%s->%s", FArea.GameName.c_str(), FArea.AreaName.c_str());
    TitleLabel->SetCaption(title);
    TitleLabel->Hint = title;
    TitleLabel->ShowHint = true;
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetLastExitState(2, static_cast<int32_t>(FArea.AreaId));
}

void TBattleHallFrame::BuildRoomTiles()
{
    const int32_t game = static_cast<int32_t>(FArea.GameId);
    // These pictures are required: the cause of a failure goes to the debug log, and the fixed
    // text thrown here makes HandleRoomList close the hall. The background further down is
    // optional, and its failure is only logged.
    try {
        auto load = [](const std::string &Path) {
            auto p = std::make_unique<TPicture>();
            p->LoadFromFile(Path);
            return p;
        };
        ZRBBattleRoomSkin->Background()->SetNormalImage(load(GetBattleRoomImagePath(game)).get());
        ZRBBattleRoomSkin->Background()->SetHoverImage(load(GetBattleRoomOverImagePath(game)).get());
        ZRBBattleRoomSkin->SetLockImage(load(GetBattleLockImagePath(game)).get());
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("Battle hall: tile pictures: ") + e.what());
        throw Exception(NoPictures);
    }
    try {
        ControlListViewBattle->SetBackground(
            [&] {
                auto p = std::make_unique<TPicture>();
                p->LoadFromFile(GetBattleRoomBgImagePath(game));
                return p;
            }()
                .get());
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("Battle hall: background: ") + e.what()); // the colour then
    }
    ControlListViewBattle->Clear();
    for (size_t i = 0; i < FRooms.size(); ++i) {
        const zu::TBattleRoomServerInfo &room = FRooms[i];
        auto *tile = new TZRBBattleRoomControl(ControlListViewBattle);
        try {
            tile->SetCaption(room.RoomName);
            tile->SetMaxUserCount(static_cast<int32_t>(room.MaxUserCount));
            tile->SetCurUserCount(static_cast<int32_t>(room.UserCount));
            tile->SetUserCountText(room.UserCountLabels);
            tile->SetUserCountMode(room.UserCountMode);
            tile->SetLevel(static_cast<int32_t>(room.EnterCase.Level));
            // Placeholder until a speed is measured.
            tile->SetSpeed("----");
            tile->SetLocked(!room.EnterCase.Password.empty());
            tile->SetSkin(ZRBBattleRoomSkin);
            tile->ShowHint = true;
            tile->Hint = BuildRoomHint(room);
            // The link from tile to room. Double clicks, count notices and the server query
            // replies all find the FRooms entry through it, so reordering FRooms without
            // rebuilding the tiles would point them at the wrong rooms.
            tile->Tag = static_cast<intptr_t>(i);
            tile->OnDblClick = [this](TObject *S) { RoomTileDblClick(S); };
            tile->Sizes()->SetCaptionFontSize(12);
            tile->Colors()->SetTextStrokedColor(0x003663);
            tile->Colors()->SetTextSmoothColor(0x003663);
            tile->Colors()->SetSpeedFontColor(tile->Colors()->TextFontColor());
            tile->Coords()->SetCaptionY(12);
            tile->Coords()->SetUserCountNumberX(180);
            tile->Coords()->SetSpeedNumberX(180);
            tile->Coords()->SetLevelNumberX(180);
            tile->SetParent(ControlListViewBattle);
            ControlListViewBattle->AddControl(tile);
        } catch (const std::exception &e) {
            // The failed tile is deleted here, and the new exception then stops the build, so
            // HandleRoomList closes the hall rather than show a partial list.
            delete tile;
            throw Exception("增加列表错误！");
        }
    }
    ControlListViewBattle->SetColor(0x323232);
}

std::string TBattleHallFrame::BuildRoomHint(const zu::TBattleRoomServerInfo &Room)
{
    const std::string &bean = zu::CngUserInfoName.BeanName;
    const std::string &score = zu::CngUserInfoName.ScoreName;
    const zu::TEnterBattleRoomCase &c = Room.EnterCase;
    const std::string rule = "——————————————";
    const std::vector<std::string> lines = {
        "",
        "房间进入条件 (双击进入房间)",
        rule,
        Limit("最低%s: %lld", "最低%s: 不限", bean, c.MinValue1),
        Limit("最高%s: %lld", "最高%s: 不限", bean, c.MaxValue1),
        Limit("最低游戏%s: %lld", "最低游戏%s: 不限", score, c.MinValue2),
        Limit("最高游戏%s: %lld", "最高游戏%s: 不限", score, c.MaxValue2),
        c.OpenTime ? "开启时间: " + DateText(c.OpenTime) : std::string("开启时间: 不限"),
        c.CloseTime ? "关闭时间: " + DateText(c.CloseTime) : std::string("关闭时间: 不限"),
        rule,
        Format("VIP等级: %d", int(c.VIPLevel)),
        Format("收费费率: %u豆/每次", Room.Fee),
    };
    // Every line, the empty first one included, is padded with three spaces on both sides and ends
    // in CR LF.
    std::string hint;
    for (const std::string &l : lines)
        hint += "   " + l + "   \r\n";
    return hint;
}

TZRBBattleRoomControl *TBattleHallFrame::Tile(int Index) const
{
    if (Index < 0 || Index >= ControlListViewBattle->ControlCount())
        return nullptr;
    // Gives null for a control of another class as well, so callers test one result for both
    // cases.
    return dynamic_cast<TZRBBattleRoomControl *>(ControlListViewBattle->Controls(Index));
}

int TBattleHallFrame::TileCount() const
{
    return ControlListViewBattle->ControlCount();
}

// ================================================================ counts

void TBattleHallFrame::RefreshUserNumTimerTimer(TObject *)
{
    if (!FOpened)
        return;
    // For these two games the counts are asked of the game servers themselves over UDP. Sending
    // doesn't wait for answers; RecvUdpTimer is started to collect them. For other games the
    // request goes over the battle connection and the answer comes to HandleUserNumNotify.
    if (FArea.GameId == 1103 || FArea.GameId == 1104) {
        if (ServerInfo)
            ServerInfo->SendQueries();
        RecvUdpTimer->SetEnabled(true);
        return;
    }
    if (zu::THvNetBusiness *b = Business())
        b->SendBattleGetUserNum();
}

void TBattleHallFrame::HandleUserNumNotify(const std::vector<uint32_t> &RoomIds, const std::vector<uint32_t> &Counts)
{
    if (!FOpened)
        return;
    // Ids and counts pair up by position and a surplus on either side is ignored: 3 ids with 2
    // counts update at most 2 rooms.
    const size_t n = std::min(RoomIds.size(), Counts.size());
    for (size_t i = 0; i < n; ++i) {
        for (int t = 0; t < TileCount(); ++t) {
            TZRBBattleRoomControl *tile = Tile(t);
            // A missing tile takes the index -1 and is skipped by the same range test as a stale
            // Tag. An id that matches no room changes nothing.
            const intptr_t index = tile ? tile->Tag : -1;
            if (index < 0 || static_cast<size_t>(index) >= FRooms.size() || FRooms[size_t(index)].RoomId != RoomIds[i])
                continue;
            // The stored count is updated along with the tile because RoomTileDblClick decides
            // from FRooms whether a room is full.
            FRooms[size_t(index)].UserCount = Counts[i];
            tile->SetCurUserCount(static_cast<int32_t>(Counts[i]));
            break;
        }
    }
}

void TBattleHallFrame::TimerCheckTimeoutTimer(TObject *)
{
    // Polled once a second against 15000 ms, so an expired step may be noticed up to about a
    // second late.
    if (!FSteps.Expired(StepTimeoutMs))
        return;
    TControl *owner = Host ? Host->MessageOwner() : nullptr;
    CloseHall();
    MsgInfoOwner(owner, StepTimedOut, mtInformation, MsgDlgButton(mbOK), 0, 0);
}

// ================================================================ rooms

void TBattleHallFrame::ExitHallButtonClick(TObject *)
{
    if (Host && Host->HasPage(pkBattleRoom)) {
        const TPageWait wait(this);
        MsgDlg("您正在竞技游戏房间中， 请先关闭房间。", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    CloseHall();
}

bool TBattleHallFrame::TryDirectStart(const zu::TBattleRoomServerInfo &Room)
{
    const TBattleInjectItem *row = InjectMgr->FindItem(FArea.GameId);
    // A row with another mode leaves the game to the room page, and nothing is started here.
    if (row && row->Mode != BattleModeDirect)
        return false;
    // Without a row the game is still started below, but every return then gives false, so the
    // caller goes on to open the room page too. Only a direct-mode row returns true.
    const bool direct = row != nullptr;
    TBattleStartInfo info;
    info.GameId = FArea.GameId;
    if (HvConfigMgr)
        HvConfigMgr->GetBattleGameParam(static_cast<int32_t>(FArea.GameId), info.Exe, info.Params);
    info.Exe = BattleProgramPath(info.Exe, zu::GetAppDir());
    if (info.Exe.empty() || !win::FileExists(info.Exe)) {
        const TTracker alive(this);
        const TPageWait wait(this);
        MsgDlg("请先设置游戏路径！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        // The page may have closed while the message was up, so Host is read only after this test;
        // the return value is a local and stays valid either way.
        if (PageLives(alive, this) && Host)
            Host->ShowGameSettings(FArea.GameId);
        return direct;
    }
    // Only a dotted address is put into the start arguments. Any other host is logged and no
    // process is started.
    if (!zu::IsIPAddress(Room.GameServerHost)) {
        zu::DebugLogText("Battle hall: a room's game server is no dotted address: " + Room.GameServerHost);
        return direct;
    }
    StartGameProcess(info.Exe, DirectStartArgs(info.Params, Room.GameServerHost, Room.GameServerPort));
    return direct;
}

void TBattleHallFrame::RoomTileDblClick(TObject *Sender)
{
    auto *tile = dynamic_cast<TZRBBattleRoomControl *>(Sender);
    if (!FOpened || !tile || tile->Tag < 0 || static_cast<size_t>(tile->Tag) >= FRooms.size())
        return;
    // A copy, because the questions below let messages run, and FRooms may be changed or emptied
    // before they are answered.
    const zu::TBattleRoomServerInfo room = FRooms[size_t(tile->Tag)];
    const TTracker alive(this);
    // Each question is a wait of the page: it ends with the page.
    auto ask = [this](const char *Text, TMsgDlgButtons Buttons) {
        const TPageWait wait(this);
        return MsgDlg(Text, mtInformation, Buttons, 0, 0);
    };
    if (Host && Host->HasPage(pkBattleRoom)) {
        if (ask("您已经进入一个游戏房间，是否退出？\r", mbYesNo) != mrYes)
            return;
        if (!PageLives(alive, this))
            return;
        Host->ClosePage(pkBattleRoom);
    }
    zu::THvNetBusiness *b = Business();
    const int32_t vip = b && b->SelfInfo ? b->SelfInfo->VIPInfo.VIPLevel : 0;
    // A full room turns away only players without a VIP level: at 32 of 32, level 0 is refused and
    // level 1 goes on. If there is no connection or no user info, the level counts as 0.
    if (room.UserCount >= room.MaxUserCount && vip <= 0) {
        ask("房间已满员，请更换其他房间或升级成VIP会员！", MsgDlgButton(mbOK));
        return;
    }
    std::string password;
    // The typed text isn't compared here; it is handed to EnterRoom at the end.
    if (!room.EnterCase.Password.empty()) {
        const TPageWait wait(this);
        if (!InputQueryEx("提示信息", "进入此房间需要密码，请输入：", password, true, false, 0))
            return;
        if (!PageLives(alive, this))
            return;
    }
    // The order matters: TryDirectStart can show dialogs during which the page goes, so its life
    // is tested before the Host member is read.
    if (TryDirectStart(room) || !PageLives(alive, this) || !Host)
        return;
    Host->ClosePage(pkBattleRoom);
    TBattleRoomFrame *page = Host->NewRoomPage();
    if (!page)
        return;
    // The page is given its area and room before EnterRoom is called on it.
    page->SetRoomInfo(FArea.GameId, FArea.AreaId, FArea.GameName, FArea.AreaName, FArea.ServerAddr, FArea.ServerPort, room);
    page->EnterRoom(room.RoomId, password);
}
