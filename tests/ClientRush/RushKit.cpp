/*
 * Builds the world the rush page's tests run in and drives it. SetUp starts the gateway rig and
 * the demo game, scripts the server's answers and hooks the application's idle event; MakePage and
 * EnterHall then bring up a page and take it through the log-in chain. The handlers read the
 * fixture's fields when a request arrives, so a test steers them by changing those fields
 * beforehand. Each idle turn moves the fake clock, runs the test's hook and answers boxes. A page
 * is closed first and freed later, either here or by the application, and Page turns null once
 * that is noticed.
 */
#include "RushKit.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ClientUtils.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "GoldenImage.h"
#include "PlugInKit.h"
#include "QuickRushPopupFrm.h"
#include "ZRCSynThreadTimer.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"
#include "win/WinPresenter.h"
#include "MsgBox.h"
#include "RushLingPaiDetailFrm.h"
#include "RushUserFailedFrm.h"
#include "ZRCSynThreadTimer.h"
#include "ZuPubUtils.h"
#include "vcl/Thread.h"

using namespace vcl;

namespace rushtest {

namespace {

// The connection of the latest log-in request, written by the auth handler and used by Push and
// DropRushConnection. Both therefore need a log-in to have reached the server first.
std::atomic<int> GServerConnection{0};

zu::TRushLevel Level(uint32_t Id, uint32_t Number, const std::string &Name, const std::string &Hours, uint32_t Kind)
{
    zu::TRushLevel l;
    l.BaseInfo.LevelId = Id;
    l.BaseInfo.Kind = Kind;
    l.BaseInfo.Name = Name;
    l.BaseInfo.LevelNumber = Number;
    l.BaseInfo.OpenHours = Hours;
    l.BaseInfo.UserCount1 = 3;
    l.Rule.Values[0] = 3;
    return l;
}

} // namespace

// The product and race counts are the same for every user: 7 tickets, 2 pass tokens, 1 level
// token, 4 races of which 1 passed. The hall test expects exactly these numbers on the page's
// labels, so a change here must be made there too.
zu::TRushUserInfo RushUser(uint32_t Id, const std::string &Name, uint8_t State, int32_t LevelIndex, uint32_t Table,
                           uint32_t Seat)
{
    zu::TRushUserInfo u;
    u.ExpUserInfo.BaseUserInfo.UserId = Id;
    u.ExpUserInfo.BaseUserInfo.UserName = Name;
    u.ExpUserInfo.Products = {{TicketId, 7}, {PassTokenId, 2}, {LevelTokenId, 1}};
    u.State = State;
    // An index of -1 wraps to 0xFFFFFFFF, which lies outside any level list and so reads as "no
    // level".
    u.LevelIndex = uint32_t(LevelIndex);
    u.TableValue = Table;
    u.SeatValue = Seat;
    u.RaceCount = 4;
    u.PassedRaceCount = 1;
    return u;
}

// Two levels open at all hours and a third with no hours given. The ids differ from the positions:
// Level2 is 502 but sits at index 1, and user records carry the index while queue requests carry
// the id.
std::vector<zu::TRushLevel> DemoLevels()
{
    const std::string allDay = ",0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,";
    std::vector<zu::TRushLevel> l = {Level(Level1, 1, "资格赛", allDay, 1), Level(Level2, 2, "复赛", allDay, 3),
                                     Level(Level3, 3, "决赛", "", 3)};
    // The second level alone gets a catalog, so the entry-case chooser yields 77 for it and -1 for
    // the other two.
    l[1].Catalogs.resize(1);
    l[1].Catalogs[0].CatalogId = 77;
    l[1].Catalogs[0].Name = "令牌";
    l[1].Catalogs[0].Items = {{3, LevelTokenId, 1}};
    return l;
}

void RushFixture::SetUp()
{
    FormsFixture::SetUp();
    Rig = std::make_unique<kit::TGatewayRig>();
    demo::InstallDemoGame(Rig->Dir.Path(), GH_DEMO_GAME_LIBRARY);
    Rig->LogInSelf(SelfId, "demo");
    zu::CngUserInfoName.BeanName = "游戏豆";
    zu::CngUserInfoName.CoinName = "金币";
    ListedUsers = {RushUser(SelfId, "demo", 1, -1), RushUser(OtherId, "other", 1, -1)};
    ScriptServer();
    // Stands in for the entry-case question: it notes the level asked about, picks the first
    // catalog if there is one, and lets ChooseAnswer decide whether the entry goes on.
    SetRushEnterCaseChooser([this](const zu::TRushLevel &L, int32_t &CaseId) {
        Chosen.push_back(L.BaseInfo.LevelId);
        CaseId = L.Catalogs.empty() ? -1 : int32_t(L.Catalogs[0].CatalogId);
        return ChooseAnswer;
    });

    // Runs once per idle turn of the message loop. Done stays false so that the loop keeps calling
    // it instead of sleeping until the next message; the fake clock would otherwise stand still.
    Application->OnIdle = [this](TObject *, bool &Done) {
        Done = false;
        // Comes first because the application may have freed the page since the last turn, and the
        // next line reads Page.
        ForgetFreedPage();
        if (Page && Page->Waiting() && AdvanceWhileWaiting)
            Rig->Clock.Advance(10);
        // The hook may delete the page, as the tests closing it at a wait do, so nothing after
        // this call in the turn uses Page.
        if (OnTurn)
            OnTurn();
        AnswerBoxes();
    };
}

void RushFixture::TearDown()
{
    // A released page belongs to the application, so the pointer is dropped here and not deleted a
    // second time.
    if (PageReleased)
        Page = nullptr; // freed by the release, or by the application's reset
    if (Page) {
        Page->CloseFrame();
        delete Page;
        Page = nullptr;
    }
    // The handler captures the fixture and uses Rig, so it has to go before Rig is reset below.
    Application->OnIdle = nullptr;
    // The result dialogs live for the run; each test starts without them.
    delete RushUserPrizeFormIfMade();
    delete RushUserFailedFormIfMade();
    delete RushLingPaiDetailFormIfMade();
    // Counts down because deleting a form takes it out of the screen's list and moves the later
    // ones forward.
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *info = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)))
            delete info;
    // The page's arranging box ran its timers on the shared timer thread,
    // which ends once every window with a timer has gone.
    FreeThreadTimerMgr();
    // The chooser captures this fixture and would outlive it; the global currency names set in
    // SetUp are put back for the same reason.
    SetRushEnterCaseChooser(nullptr);
    Rig.reset();
    zu::CngUserInfoName = zu::TCngUserInfoName();
    FormsFixture::TearDown();
}

// Every request is recorded, but only the rush page's own kind, or ReleasedKind when pages are
// released, closes the page. The page itself may be the caller, so it is not deleted here.
// FreePending makes a repeated request for the same page a mere record.
void RushFixture::ClosePage(int Kind)
{
    ClosedPages.push_back(Kind);
    if ((Kind == RushMatchPageKind || (ReleaseClosedPages && Kind == ReleasedKind)) && Page && !FreePending) {
        Page->StopInput(); // as the main window closes a page
        Page->CloseFrame();
        FreePending = true;
        if (ReleaseClosedPages) {
            Page->SetVisible(false);
            // The tracker is in place before the release is asked for, so ForgetFreedPage can tell
            // when the page has gone.
            PageReleased = std::make_unique<vcl::TTracker>(Page);
            Application->ReleaseLater(Page);
        }
    }
}

bool RushFixture::Closed(int Kind) const
{
    return std::find(ClosedPages.begin(), ClosedPages.end(), Kind) != ClosedPages.end();
}

// Registers one answer per request command. A handler returning an empty list leaves the request
// unanswered, which is how Script.Silent makes a step time out; only the four log-in steps consult
// it.
void RushFixture::ScriptServer()
{
    kit::TPlatformServer &s = Rig->Server;
    auto silent = [this](uint32_t Command) {
        return std::find(Script.Silent.begin(), Script.Silent.end(), Command) != Script.Silent.end();
    };
    s.On(zu::TRushAuthPacket::Command, [this, silent](const kit::TReceived &R) {
        // Noted before the silent check, so even an unanswered log-in leaves a connection that can
        // be pushed to or dropped.
        GServerConnection = R.Connection;
        std::vector<kit::TOutPacket> out;
        if (silent(zu::TRushAuthPacket::Command))
            return out;
        out.push_back(kit::MakeOut<zu::TRushAuthAckPacket>([&](zu::TRushAuthAckPacket &P) {
            P.Result = Script.AuthResult;
            P.Message = Script.AuthResult ? "账号被封" : "";
            P.Value1 = Script.NeedPassword ? 1 : 0;
        }));
        return out;
    });
    s.On(zu::TRushGetMatchInfoPacket::Command, [this, silent](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        if (silent(zu::TRushGetMatchInfoPacket::Command))
            return out;
        out.push_back(kit::MakeOut<zu::TRushGetMatchInfoAckPacket>([&](zu::TRushGetMatchInfoAckPacket &P) {
            P.Result = Script.MatchResult;
            P.Message = Script.MatchResult ? "比赛未开始" : "";
            // Fills the whole match record first; the fields set below would be overwritten if
            // this came after them.
            zu::InitRushMatch(P.Match);
            P.Match.MatchId = MatchId;
            P.Match.Name = "演示闯关赛";
            P.Match.GameKey = demo::DemoGameClassId;
            P.Match.PlayersPerTable = 2;
            P.Products.resize(3);
            P.Products[0].ProductId = TicketId;
            P.Products[0].Name = "奖券";
            P.Products[1].ProductId = PassTokenId;
            P.Products[1].Kind = 1;
            P.Products[1].Name = "闯关符";
            P.Products[2].ProductId = LevelTokenId;
            P.Products[2].Kind = 3;
            P.Products[2].Name = "复赛令牌";
        }));
        return out;
    });
    s.On(zu::TRushGetLevelListPacket::Command, [this, silent](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        if (silent(zu::TRushGetLevelListPacket::Command))
            return out;
        out.push_back(kit::MakeOut<zu::TRushGetLevelListAckPacket>([&](zu::TRushGetLevelListAckPacket &P) {
            P.Result = Script.LevelResult;
            P.Levels = Levels;
        }));
        return out;
    });
    s.On(zu::TRushGetUserListPacket::Command, [this, silent](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        if (silent(zu::TRushGetUserListPacket::Command))
            return out;
        out.push_back(kit::MakeOut<zu::TRushGetUserListAckPacket>([&](zu::TRushGetUserListAckPacket &P) {
            P.Result = Script.UserListResult;
            P.Message = Script.UserListResult ? "用户过多" : "";
            // With OwnListed off the player's own record is left out, so the hall shows while the
            // page does not yet know its user.
            for (const zu::TRushUserInfo &u : ListedUsers)
                if (Script.OwnListed || u.ExpUserInfo.BaseUserInfo.UserId != SelfId)
                    P.Users.push_back(u);
        }));
        return out;
    });
    s.On(zu::TRushGetUserCountPacket::Command, [this](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TRushGetUserCountAckPacket>([&](zu::TRushGetUserCountAckPacket &P) {
            P.Counts = Counts;
        }));
        return out;
    });
    s.On(zu::TRushEnterQueuePacket::Command, [this](const kit::TReceived &R) {
        zu::TRushEnterQueuePacket request;
        R.Decode(request);
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TRushEnterQueueAckPacket>([&](zu::TRushEnterQueueAckPacket &P) {
            P.Result = Script.EnterQueueResult;
            P.Message = Script.EnterQueueMessage;
            // Turns the requested level id into its index, e.g. 502 gives 1. An unknown id stays
            // -1 and leaves the level's record at its defaults.
            int index = -1;
            for (size_t i = 0; i < Levels.size(); ++i)
                if (Levels[i].BaseInfo.LevelId == request.Value2)
                    index = int(i);
            if (index >= 0)
                P.LevelBaseInfo = Levels[size_t(index)].BaseInfo;
            // An accepted request gives state 2 and the level's index, a refused one state 1 and
            // no level. Id 0 skips this, so the record stays empty apart from the beans.
            if (Script.EnterQueueUserId != 0)
                P.User = RushUser(Script.EnterQueueUserId, Script.EnterQueueUserId == SelfId ? "demo" : "other",
                                  Script.EnterQueueResult == 0 ? 2 : 1, Script.EnterQueueResult == 0 ? index : -1);
            // Set for every record, even an empty one, so a test can see from the value 1000
            // whether the answer's record reached the logged-in user.
            P.User.ExpUserInfo.BaseUserInfo.GameBeans = 1000;
        }));
        return out;
    });
    s.On(zu::TRushLeaveQueuePacket::Command, [this](const kit::TReceived &R) {
        zu::TRushLeaveQueuePacket request;
        R.Decode(request);
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TRushLeaveQueueAckPacket>([&](zu::TRushLeaveQueueAckPacket &P) {
            P.Result = Script.LeaveQueueResult;
            P.Message = Script.LeaveQueueResult ? "比赛中不能离开" : "";
            for (const zu::TRushLevel &l : Levels)
                if (l.BaseInfo.LevelId == request.Value2)
                    P.LevelBaseInfo = l.BaseInfo;
        }));
        return out;
    });
}

// Only opens the page and tells it the area; no log-in starts until LoginServer is called. Area id
// 9 and the area's name are expected by tests.
void RushFixture::MakePage()
{
    Form = NewForm(860, 660);
    Form->Show();
    Page = PageMaker ? PageMaker(Form) : vcl::CreateForm<TRushMatchFrame>(Form);
    Page->SetParent(Form);
    Page->SetBounds(0, 0, 847, 643);
    Page->Host = this;
    Page->OpenFrame();
    zu::TCardGameInfo game;
    game.Key = demo::DemoGameClassId;
    game.Name = "演示牌";
    game.Kind = 2;
    zu::TCardAreaInfo area;
    area.AreaId = 9;
    area.AreaName = "闯关区";
    area.ServerHost = "127.0.0.1";
    // The port is the one the local server is listening on, so the page's connection ends up at
    // the scripted handlers.
    area.ServerPort = Rig->Server.TcpPort();
    Page->SetAreaInfo("棋牌游戏", game, area);
}

void RushFixture::EnterHall()
{
    zu::TCardGameInfo game;
    game.Key = demo::DemoGameClassId;
    Page->LoginServer(game);
    // Page is checked on each turn because a failed step closes and frees it during the pump. A
    // failed assertion leaves only this method, and the calling test runs on.
    ASSERT_TRUE(PumpUntil([&] { return Page && Page->HallShown(); })) << Shown();
}

void RushFixture::ForgetFreedPage()
{
    if (PageReleased && PageReleased->Deleted()) {
        PageReleased.reset();
        FreePending = false;
        Page = nullptr;
    }
}

// Deletes a closed page on the fixture's own turn, outside the page's handlers. A released page is
// left alone, since deleting it here would free it twice.
void RushFixture::FreeClosedPages()
{
    ForgetFreedPage();
    if (PageReleased)
        return; // the application frees it
    if (FreePending) {
        FreePending = false;
        delete Page;
        Page = nullptr;
    }
}

bool RushFixture::Push(kit::TOutPacket Out)
{
    return Rig->Server.PushTcp(GServerConnection, std::move(Out));
}

void RushFixture::DropRushConnection()
{
    Rig->Server.CloseConnection(GServerConnection);
}

// Calls the tile's entry method directly, without the mouse, so it needs neither pictures nor a
// laid-out button; ClickMiddle is the way through real input.
void RushFixture::ClickLevel(int Index)
{
    TZRBRushLevelControl *tile = Page->LevelTile(Index);
    ASSERT_TRUE(tile);
    tile->DoEnterLevel();
}

void RushFixture::WriteRushPictures()
{
    auto write = [](const std::string &Folder, int Count, int Width, int Height) {
        for (int i = 0; i < Count; ++i) {
            // Names are two digits within the folder, e.g. index 1 of LevelBack gives
            // LevelBack\01.png.
            const std::string file = win::ToNativePath(
                GetRushImagePath(demo::DemoGameClassId, Folder + "\\" + (i < 10 ? "0" : "") + std::to_string(i) + ".png"));
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            ASSERT_TRUE(kit::WritePng(file, win::TSurface(Width, Height))) << file;
        }
    };
    write("LevelBack", 2, 220, 230);
    write("LevelEnter", 3, 60, 24);
    write("LevelLeave", 3, 60, 24);
    write("刷新", 4, 60, 22);
    write("退出", 4, 60, 22);
}

void RushFixture::ClickMiddle(vcl::TControl *Control)
{
    Form->Update();
    ASSERT_GT(Control->Width(), 0) << Control->Name();
    // The input call takes screen coordinates; for a control of 60 by 22 the point is 30, 11 from
    // its own corner.
    const vcl::TPoint at = Control->ClientToScreen(vcl::TPoint{Control->Width() / 2, Control->Height() / 2});
    win::InputClick(at.X, at.Y);
}

// Sends no request itself: the caller must have queued already, or the first wait fails.
void RushFixture::WaitSeatedAndPlaying(int Index)
{
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(Index)->State() == 1; })) << Shown();
    Pass(11000);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
}

// Needs a running game. Each draw but the last is followed by a wait for the next round's number,
// since drawing again before the other card has come back would act in the same round.
void RushFixture::PlayDemoRace()
{
    auto game = plugkit::Inspect(*Page->Loader()->GetPlugin());
    ASSERT_TRUE(game);
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(game->lpVtbl->Act(game.Get(), com::DEMO_ACT_DRAW, nullptr, 0), GH_S_OK);
        // No sixth round will show after the fifth draw, so the loop ends without waiting for one.
        if (round == 5)
            break;
        ASSERT_TRUE(PumpUntil([&] { return plugkit::Value(game, "Round") == std::to_string(round + 1); }))
            << plugkit::Value(game, "Round");
    }
    // Gives up the test's reference to the game before waiting for it to close, so that the test
    // does not keep the object alive.
    game.Reset();
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); })) << Shown();
}

void IntroRushFixture::SetUp()
{
    RushFixture::SetUp();
    web::SetBrowserFactory([this]() -> std::unique_ptr<web::TBrowser> {
        auto fake = std::make_unique<web::TFakeBrowser>(win::GetInstallDir());
        // A plain pointer for the test's use: the caller of the factory owns the browser, and
        // Browser is valid only while that owner keeps it.
        Browser = fake.get();
        return fake;
    });
}

// The page goes first, in the base tear-down; then the factory, which captures this fixture, is
// removed.
void IntroRushFixture::TearDown()
{
    RushFixture::TearDown();
    web::SetBrowserFactory({});
}

void IntroRushFixture::WriteIntroPage(const std::string &File)
{
    const std::string page = win::ToNativePath(GetRushImagePath(demo::DemoGameClassId, File));
    std::filesystem::create_directories(std::filesystem::path(page).parent_path());
    std::ofstream(page) << "<html><body></body></html>";
}

void QuickRushFixture::SetUp()
{
    IntroRushFixture::SetUp();
    SetQuickRushPopupShow([this](TQuickRushPopupForm &F) { Popups.push_back(F.Name()); });
}

// Page stays set after this CloseFrame, so the base tear-down closes it once more before deleting
// it.
void QuickRushFixture::TearDown()
{
    // The page closes its popups; they and their animation thread go
    // before the window system does.
    if (Page)
        Page->CloseFrame();
    FreeQuickRushPopups();
    // (the timer thread ends in the rush fixture's tear-down, after the page)
    IntroRushFixture::TearDown();
    // Removed last, as the recorder captures this fixture and writes to Popups.
    SetQuickRushPopupShow(nullptr);
}

} // namespace rushtest
