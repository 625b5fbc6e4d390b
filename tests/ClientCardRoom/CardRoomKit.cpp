/*
 * Runs the card room page's tests from end to end: it scripts a local server's packet answers,
 * builds the page on a form and drives both from the application's idle handler. SetUp starts the
 * rig and installs the idle turn, MakePage points a page at the rig's port, and EnterFirstRoom
 * logs it in. The script, the page pointer and the recorded lists are shared by the server
 * handlers, the idle turn and the test body. Push and the helpers built on it work only after a
 * log-in, because the authentication handler notes the connection they send on.
 */
#include "CardRoomKit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DemoGameInstall.h"
#include "DemoTableArt.h"
#include "MsgBox.h"
#include "SmallHornFrm.h"
#include "vcl/Thread.h"
#include "vcl/WideText.h"

using namespace vcl;

namespace cardroom {

namespace fs = std::filesystem;

namespace {

// The server-side connection the page's card log-in came on.
std::atomic<int> GServerConnection{0};

// The counts are fixed at 3 of 100, which is what the log-in test reads back in the tree as
// "(3/100)".
zu::TCardRoomServerInfo Room(uint32_t Id, const std::string &Name, uint32_t Base, uint32_t Tables,
                             const std::string &Password, const std::string &Welcome)
{
    zu::TCardRoomServerInfo r;
    r.RoomId = Id;
    r.RoomName = Name;
    r.TableBase = Base;
    r.TableCount = Tables;
    r.UserCount = 3;
    r.UserLimit = 100;
    r.WelcomeText = Welcome;
    r.EnterCase.Password = Password;
    return r;
}

} // namespace

// A negative Table means the user is not seated, and State is then forced to 0 whatever the caller
// passed: table 101 with state 1 keeps 1, table -1 gets 0.
zu::TCardUserInfo RoomUser(uint32_t Id, const std::string &Name, int32_t Table, int32_t Chair, uint8_t State)
{
    zu::TCardUserInfo u;
    u.BaseUserInfo.UserId = Id;
    u.BaseUserInfo.UserName = Name;
    u.BaseUserInfo.FaceId = Id % 7;
    u.Table = Table;
    u.Chair = Chair;
    u.State = Table >= 0 ? State : 0;
    return u;
}

void CardRoomFixture::SetUp()
{
    FormsFixture::SetUp();
    Rig = std::make_unique<kit::TGatewayRig>();
    demo::InstallDemoGame(Rig->Dir.Path(), GH_DEMO_GAME_LIBRARY);
    for (const auto &[name, bytes] : demo::BuildTableImages()) {
        const fs::path file = fs::path(Rig->Dir.Path()) / "Games" / "Demo" / "Image" / demo::DemoTableClassId / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    Rig->LogInSelf(SelfId, "demo").BaseUserInfo.FaceId = 3;
    zu::CngUserInfoName.BeanName = "游戏豆";
    zu::CngUserInfoName.ScoreName = "积分";
    ScriptServer();

    // The order within a turn matters. A page the application has freed must be forgotten before
    // Page is read, and the test's OnTurn runs before the boxes are answered so that it can still
    // see and act on an open dialog.
    Application->OnIdle = [this](TObject *, bool &Done) {
        // Leaving Done false asks for further idle turns even when no message arrives, which keeps
        // the waits moving.
        Done = false;
        ForgetFreedPage();
        // The clock moves only while the page itself waits, 10 ms a turn, so a 2000 ms wait takes
        // 200 turns if nothing else advances it.
        if (Page && Page->Waiting())
            Rig->Clock.Advance(10);
        if (OnTurn)
            OnTurn();
        AnswerBoxes();
    };
}

void CardRoomFixture::TearDown()
{
    if (PageReleased)
        Page = nullptr; // freed by the release, or by the application's reset
    if (Page) {
        Page->CloseFrame();
        delete Page;
        Page = nullptr;
    }
    // The handler uses Rig and this, so it has to go before Rig is reset below.
    Application->OnIdle = nullptr;
    // Modeless boxes still showing belong to the application: none is left
    // for the next test. Nor is the small horn, which the main window frees
    // when it closes: its frame holds pictures of this test's skin.
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (TCustomForm *f = Screen->Forms(i);
            dynamic_cast<TMessageInfoForm *>(f) || dynamic_cast<TSmallHornFrm *>(f))
            delete f;
    // A test's rule dialogs may capture its local variables by reference, so they must not outlive
    // the test.
    SetCardTableRuleDialogs({});
    Rig.reset();
    zu::CngUserInfoName = zu::TCngUserInfoName();
    FormsFixture::TearDown();
}

// Every call is recorded, but only the card room kind acts on the page. FreePending makes a second
// request harmless: the page is stopped and closed once and queued for freeing once.
void CardRoomFixture::ClosePage(int Kind)
{
    ClosedPages.push_back(Kind);
    if (Kind == CardRoomPageKind && Page && !FreePending) {
        Page->StopInput(); // as the main window closes a page
        Page->CloseFrame();
        FreePending = true;
        if (ReleaseClosedPages) {
            Page->SetVisible(false);
            // The tracker has to exist before the release, since it is how ForgetFreedPage learns
            // that the application deleted the page.
            PageReleased = std::make_unique<vcl::TTracker>(Page);
            Application->ReleaseLater(Page);
        }
    }
}

void CardRoomFixture::DropConnections()
{
    for (int c : Rig->Server.OpenConnections())
        Rig->Server.CloseConnection(c);
}

void CardRoomFixture::ShowPage(int Kind, const std::string &Caption)
{
    ShownPages.emplace_back(Kind, Caption);
}

bool CardRoomFixture::Closed(int Kind) const
{
    return std::find(ClosedPages.begin(), ClosedPages.end(), Kind) != ClosedPages.end();
}

void CardRoomFixture::ScriptServer()
{
    kit::TPlatformServer &s = Rig->Server;
    s.On(zu::TCardAuthPacket::Command, [this](const kit::TReceived &R) {
        // Push and CardConnection use the connection of the latest authentication, so a new log-in
        // redirects them.
        GServerConnection = R.Connection;
        AuthTick = Rig->Clock.Now();
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardAuthAckPacket>([&](zu::TCardAuthAckPacket &P) {
            P.Result = Script.AuthResult;
            P.Message = Script.AuthResult ? "账号被封" : "";
            P.Value1 = Script.AreaPassword ? 1 : 0;
            P.AuthPairs.Value = Script.RulesAllowed ? 1 : 0;
            P.AuthPairs.Pairs = {100, 100000, 1000, 2000000, 0, 500, 1, 10};
        }));
        return out;
    });
    s.On(zu::TCardGetRoomListPacket::Command, [this](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardGetRoomListAckPacket>([&](zu::TCardGetRoomListAckPacket &P) {
            P.Result = Script.RoomListResult;
            P.Message = Script.RoomListResult ? "服务器维护" : "";
            // The second room's password only has to be non-empty for the page to ask for one. The
            // enter-room handler never compares what was typed, so "pw" enters as well as "yes"
            // would.
            P.Rooms = {Room(1, "新手房", TableBase, Script.TableCount, "", "欢迎光临新手房"),
                       Room(2, "密码房", 200, 3, "yes", "")};
            P.Rooms[0].EnterCase.MinValue1 = FirstRoomBeans;
            // One rule per room, in the order of Rooms; the second room keeps the default rule.
            P.Rules.resize(2);
            P.Rules[0] = Script.FirstRoomRule;
            P.RoomId = Script.OfferedRoom;
        }));
        return out;
    });
    s.On(zu::TCardEnterRoomPacket::Command, [this](const kit::TReceived &R) {
        zu::TCardEnterRoomPacket request;
        R.Decode(request);
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardEnterRoomAckPacket>([&](zu::TCardEnterRoomAckPacket &P) {
            P.Result = Script.EnterResult;
            P.Message = Script.EnterMessage;
            // A refusal is still sent, but with no users and no table states.
            if (P.Result != 0)
                return;
            P.Users = Script.Others;
            if (Script.OwnUserListed) {
                P.Users.push_back(RoomUser(SelfId, "demo", Script.OwnTable, Script.OwnChair)); // listed last on purpose
                P.Users.back().BaseUserInfo.GameBeans = Script.OwnBeans;
            }
            // The number of states follows the requested room: 3 for room 2, as its record says.
            // For the first room the cap of 2000 limits only this answer; the room list still
            // announces the full Script.TableCount.
            const uint32_t tables = request.RoomId == 2 ? 3 : std::min<uint32_t>(Script.TableCount, 2000);
            P.TableStates.resize(tables);
            // These are indexes from 0, not table numbers: index 2 in the first room is table 102.
            // Indexes past the end are ignored.
            for (uint32_t t : Script.GamingTables)
                if (t < tables)
                    P.TableStates[t].Value2 = 1;
        }));
        return out;
    });
    s.On(zu::TCardBroadcastPacket::Command, [this](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardBroadcastAckPacket>([&](zu::TCardBroadcastAckPacket &P) {
            P.Result = Script.HornResult;
            P.Message = Script.HornMessage;
            P.GameBeans = Script.HornBeans;
        }));
        return out;
    });
    s.On(zu::TCardUserSitPacket::Command, [this](const kit::TReceived &R) {
        zu::TCardUserSitPacket request;
        R.Decode(request);
        std::vector<kit::TOutPacket> out;
        if (!request.SitKind && Script.CleanBeforeStandAck)
            out.push_back(kit::MakeOut<zu::TCardCleanTableNotifyPacket>(
                [&](zu::TCardCleanTableNotifyPacket &P) { P.Value1 = static_cast<uint32_t>(request.Table); }));
        // A zero SitKind is a stand request, which succeeds whatever SitResult says; the script
        // can refuse only a sit.
        out.push_back(kit::MakeOut<zu::TCardUserSitAckPacket>([&](zu::TCardUserSitAckPacket &P) {
            P.Result = request.SitKind ? Script.SitResult : 0;
            P.Message = request.SitKind ? Script.SitMessage : "";
            P.Table = request.Table;
            P.Chair = request.Chair;
            // Chair -1 asks the server to choose, and the answer then names the scripted place, by
            // default table 103, chair 2. Any other request gets its own table and chair back.
            if (request.SitKind && request.Chair == -1) {
                P.Table = Script.PickTable;
                P.Chair = Script.PickChair;
            }
            P.Rule = request.Rule;
        }));
        return out;
    });
}

// Page is overwritten, so an earlier page must be gone before this is called again. A level file
// for the game has to be written beforehand, because the page already holds its level table on
// return.
void CardRoomFixture::MakePage(uint32_t Chairs, bool ServerSeats)
{
    Form = NewForm(820, 600);
    Form->Show();
    Page = vcl::CreateForm<TCardTableListFrame>(Form);
    Page->SetParent(Form);
    Page->Host = this;
    Page->OpenFrame();
    zu::TCardGameInfo game;
    game.Key = demo::DemoGameClassId;
    game.Name = "演示牌";
    game.ChairCount = Chairs;
    game.Value8 = ServerSeats ? 1 : 0;
    zu::TCardAreaInfo area;
    area.AreaId = 7;
    area.AreaName = "测试区";
    area.ServerHost = "127.0.0.1";
    area.ServerPort = Rig->Server.TcpPort();
    Page->SetAreaInfo("演示牌", game, area);
}

void CardRoomFixture::EnterFirstRoom()
{
    // Taken before the log-in starts, so that AuthTick minus LoginStart measures the wait before
    // authentication.
    LoginStart = Rig->Clock.Now();
    Page->LoginServer();
    // A refused log-in frees the page, hence the null check; on failure the last box's text is
    // printed. The assertion leaves only this helper, so the caller runs on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(PumpUntil([&] { return Page && Page->InRoom(); })) << (Messages.empty() ? "" : Messages.back());
    // the entry ends with the table-rule question 100 ms later, which lets
    // the room's boxes show
    Rig->Clock.Advance(100);
    PumpUntil([&] { return !Page || !Page->BoxesHeld(); });
}

void CardRoomFixture::ForgetFreedPage()
{
    if (PageReleased && PageReleased->Deleted()) {
        PageReleased.reset();
        FreePending = false;
        Page = nullptr;
    }
}

// With a tracker set, the application owns the freeing and deleting here would free the page
// twice. Otherwise this is where a page closed by ClosePage is deleted.
void CardRoomFixture::FreeClosedPages()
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

int CardRoomFixture::CardConnection() const
{
    return GServerConnection;
}

bool CardRoomFixture::Push(kit::TOutPacket Out)
{
    return Rig->Server.PushTcp(GServerConnection, std::move(Out));
}

bool CardRoomFixture::SysHas(const std::string &Text) const
{
    return PageSystemText().find(Text) != std::string::npos;
}

// Replaces the whole file on each call, so Text must hold all the entries wanted, with their own
// line ends.
void CardRoomFixture::WriteUrls(const std::string &Text)
{
    std::ofstream(Rig->Dir.Path() + "/Urls.ini", std::ios::binary | std::ios::trunc) << "[URL]\r\n" << Text;
}

bool CardRoomFixture::PushChat(uint32_t RoomId, uint32_t From, const std::string &FromName, uint32_t To,
                               const std::string &ToName, const std::string &Text)
{
    return Push(kit::MakeOut<zu::TCardChatPacket>([&](zu::TCardChatPacket &P) {
        P.RoomId = RoomId;
        P.FromUserId = From;
        P.FromUserName = FromName;
        P.ToUserId = To;
        P.ToUserName = ToName;
        P.Text = Text;
    }));
}

// Marker must not be in the pane yet: the wait is a substring search and would succeed at once on
// older text.
void CardRoomFixture::Flush(const std::string &Marker)
{
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardSysMsgNotifyPacket>([&](zu::TCardSysMsgNotifyPacket &P) {
        P.Text = Marker;
    })));
    ASSERT_TRUE(WaitSys(Marker));
}

// Needs a TTestWordFilter alive, or the second text would not come out starred. Texts that must
// not show cannot be waited for, so their absence is checked only after Flush has proved that the
// earlier pushes were handled.
void CardRoomFixture::CheckHornBroadcasts(uint32_t From, const std::string &Marker)
{
    struct Case
    {
        uint32_t Kind;
        const char *Text;
        const char *Shown; // empty: nothing
    } cases[] = {
        {4001, "喇叭一", "喇叭一"},
        {4000, "喇叭二 笨蛋", "喇叭二 *"},
        {4002, "喇叭三", ""},
        {4001, "出售外挂", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBroadcastNotifyPacket>([&](zu::TCardBroadcastNotifyPacket &P) {
            P.Value1 = From;
            P.Value2 = c.Kind;
            P.Text = c.Text;
        })));
        if (*c.Shown) {
            EXPECT_TRUE(WaitSys(c.Shown));
        }
    }
    Flush(Marker);
    EXPECT_FALSE(SysHas("喇叭三"));
    EXPECT_FALSE(SysHas("外挂"));
}

std::vector<uint8_t> ScoreRecord(uint32_t UserId, int64_t Beans, int64_t Points, uint32_t Wins, uint32_t Losses,
                                 uint32_t Draws)
{
    // The id is widened to 8 bytes at offset 0, beans and points follow at 8 and 16, and the three
    // 4-byte counts start at 40. Bytes 24 to 39 and 52 to 55 stay zero.
    std::vector<uint8_t> r(56, 0);
    const int64_t id = UserId;
    std::memcpy(&r[0], &id, 8);
    std::memcpy(&r[8], &Beans, 8);
    std::memcpy(&r[16], &Points, 8);
    std::memcpy(&r[40], &Wins, 4);
    std::memcpy(&r[44], &Losses, 4);
    std::memcpy(&r[48], &Draws, 4);
    return r;
}

zu::TCardUserInfo Player(uint32_t Id, const std::string &Name, int64_t Beans, int64_t Score, int32_t Table,
                         int32_t Chair)
{
    zu::TCardUserInfo u = RoomUser(Id, Name, Table, Chair);
    u.BaseUserInfo.GameBeans = Beans;
    u.Score = Score;
    return u;
}

TTestWordFilter::TTestWordFilter() : FFilter(std::make_unique<TFilterWordModule>()), FOld(FilterWordModule)
{
    FilterWordModule = FFilter.get();
    FFilter->SetRules(vcl::GbkToWide("10|笨蛋\r\n11|外挂|出售"));
}

TTestWordFilter::~TTestWordFilter()
{
    // The destructor body runs before FFilter is destroyed, so the global never points at a freed
    // module. Nested filters must end in reverse order of creation.
    FilterWordModule = FOld;
}

bool CardRoomFixture::WaitSys(const std::string &Text)
{
    return PumpUntil([&] { return SysHas(Text); });
}

// ClickHorn does not return until the dialog is done, so the typing and sending are left to an
// idle turn installed beforehand. The ModalResult test keeps later turns from pressing send again
// on a dialog that is already closing. The test's own OnTurn is suspended meanwhile and put back
// afterwards.
void CardRoomFixture::SendHorn(const std::string &Text)
{
    auto previous = OnTurn;
    OnTurn = [this, Text] {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<TSmallHornFrm *>(Screen->Forms(i)); f && f->Visible() && !f->ModalResult) {
                f->MsgMemo->SetText(Text);
                f->SendButtonClick(f->SendButton);
            }
    };
    ClickHorn();
    OnTurn = previous;
}

// Table is the number counted from the room's base, such as 101, not an index. The server's answer
// arrives later, so the caller has to pump before checking the result.
void CardRoomFixture::SitAt(int32_t Table, int32_t Chair)
{
    Page->SitDown(nullptr, Page->TableControl(Table), Page->TableChair(Table, Chair));
}

} // namespace cardroom
