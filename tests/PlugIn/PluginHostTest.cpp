// The plug-in host against the demo card game: creation and initialisation,
// every host command as the game received it, every callback as the host
// received it, the game's window, and the user record.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FilterWordDM.h"
#include "PlugInKit.h"
#include "PluginWindows.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/Forms.h"
#include "vcl/Thread.h"
#include "win/WinGdi.h"
#include "win/WinScreen.h"
#include "win/WinUser.h"

using namespace plugkit;
using namespace com;

namespace {

class PluginHostTest : public TPlugInInstallTest
{
protected:
    void SetUp() override
    {
        TPlugInInstallTest::SetUp();
        Filter.SetRules(vcl::GbkToWide("10|bad"));
        FOldFilter = FilterWordModule;
        FilterWordModule = &Filter;
        Plugin = std::make_shared<TPlugin>();
        Self = MakeUser(4242, "owner", 2, 1, "  ");
        FillPluginUserInfo(Self, SelfRecord);
        Plugin->LoadPlugin(DemoClsid, -5, "第3号桌", SelfRecord, Events, 77);
        Game = Inspect(*Plugin);
        ASSERT_TRUE(Game);
    }
    void TearDown() override
    {
        Game.Reset();
        Plugin.reset();
        // Releases the plug-in queued from inside its own calls.
        while (vcl::CheckSynchronize(0)) {
        }
        FilterWordModule = FOldFilter;
        TPlugInInstallTest::TearDown();
    }
    com::HRESULT Act(int Action, const char *Text = nullptr, int32_t Arg = 0)
    {
        return Game->lpVtbl->Act(Game.Get(), Action, Text, Arg);
    }
    std::vector<uint8_t> Last() { return Received(Game).back(); }

    TFilterWordModule Filter;
    std::shared_ptr<TRecordingEvent> Events = std::make_shared<TRecordingEvent>();
    std::shared_ptr<TPlugin> Plugin;
    zu::TCardUserInfo Self;
    TPluginUserInfo SelfRecord{};
    com::TComPtr<com::IDemoGameInspect> Game;

private:
    TFilterWordModule *FOldFilter = nullptr;
};

// The brief's layout is part of the contract: the same 20 bytes on every
// build, so a plug-in built for another word size reads what the host wrote.
TEST(PluginUserBrief, IsTwentyBytesOfFiveWordsOnEveryBuild)
{
    EXPECT_EQ(sizeof(TPluginUserBrief), 20u);
    EXPECT_EQ(offsetof(TPluginUserBrief, UserId), 0u);
    EXPECT_EQ(offsetof(TPluginUserBrief, NickName), 4u);
    EXPECT_EQ(offsetof(TPluginUserBrief, Value9), 8u);
    EXPECT_EQ(offsetof(TPluginUserBrief, Reserved1), 12u);
    EXPECT_EQ(offsetof(TPluginUserBrief, Reserved2), 16u);
    EXPECT_EQ(sizeof(TPluginUserInfo), 198u);
    EXPECT_EQ(UC_BRIEF_POINTER(uint32_t(0x12345678)), reinterpret_cast<const void *>(uintptr_t(0x12345678)));
}

TEST_F(PluginHostTest, TheBriefsAddressesFitInThirtyTwoBitsAndReachTheHostsCopy)
{
    const auto *record = reinterpret_cast<const uint8_t *>(&Plugin->GetUserInfo());
    EXPECT_LT(uint64_t(reinterpret_cast<uintptr_t>(record)) + sizeof(TPluginUserInfo), uint64_t(1) << 32);
    // what the game read through the brief's addresses
    EXPECT_EQ(Value(Game, "OwnId"), "4242");
    EXPECT_EQ(Value(Game, "BriefNick"), "owner");
    // a second load keeps the copy where it is and takes the new record
    zu::TCardUserInfo other = MakeUser(77, "second", 1, 0, "nick");
    TPluginUserInfo otherRecord{};
    FillPluginUserInfo(other, otherRecord);
    auto again = std::make_shared<TPlugin>();
    again->LoadPlugin(DemoClsid, 9, "x", otherRecord, Events, 1);
    com::TComPtr<com::IDemoGameInspect> second = Inspect(*again);
    ASSERT_TRUE(second);
    EXPECT_EQ(Value(second, "OwnId"), "77");
    EXPECT_EQ(Value(second, "BriefNick"), "nick");
    EXPECT_EQ(std::memcmp(&again->GetUserInfo(), &otherRecord, sizeof otherRecord), 0);
    second.Reset();
    again.reset();
    while (vcl::CheckSynchronize(0)) {
    }
}

TEST_F(PluginHostTest, CreatesAndInitialisesOnce)
{
    EXPECT_EQ(Value(Game, "Calls"), "123"); // GetInfo, SetHost, Initialize, once each, in order
    EXPECT_EQ(Value(Game, "Version"), "10");
    EXPECT_EQ(Value(Game, "Key"), "-5"); // widened with its sign
    EXPECT_EQ(Value(Game, "Caption"), "第3号桌");
    EXPECT_EQ(Value(Game, "OwnId"), "4242");
    EXPECT_EQ(Value(Game, "BriefNick"), "owner"); // the blank nickname became the user name
    EXPECT_EQ(Value(Game, "BriefValue9"), std::to_string(0xABCD));
    // The brief points into the host's own copy of the record.
    char at[32];
    std::snprintf(at, sizeof at, "%p",
                  static_cast<const void *>(reinterpret_cast<const uint8_t *>(&Plugin->GetUserInfo()) + 2));
    EXPECT_EQ(Value(Game, "BriefUserIdAt"), at);
    EXPECT_EQ(std::memcmp(&Plugin->GetUserInfo(), &SelfRecord, sizeof SelfRecord), 0);
    EXPECT_EQ(Plugin->GetTag(), 77);
    // Once set up, the game says it is ready, which asks the host for the players.
    EXPECT_EQ(Events->Calls, (std::vector<std::string>{"SendData -5 4242"}));
    ASSERT_EQ(Events->Data.size(), 1u);
    EXPECT_EQ(Hex(Events->Data[0]), Hex({7}));
}

// Every command of the host as the game received it, byte for byte.
TEST_F(PluginHostTest, HostCommandsAsTheGameSawThem)
{
    TPluginUserInfo other;
    FillPluginUserInfo(MakeUser(99, "other", 1), other);
    std::vector<uint8_t> otherBytes(reinterpret_cast<uint8_t *>(&other), reinterpret_cast<uint8_t *>(&other) + 198);
    auto bytes = [](std::initializer_list<uint8_t> L) { return std::vector<uint8_t>(L); };
    std::vector<uint8_t> userList{9};
    AddU32(userList, 1);
    userList.insert(userList.end(), otherBytes.begin(), otherBytes.end());
    std::vector<uint8_t> removed{12};
    AddI64(removed, -2);
    std::vector<uint8_t> rush{23};
    AddU32(rush, 7);
    AddU32(rush, 9);
    std::vector<uint8_t> game{3};
    AddU32(game, 99);
    AddU32(game, 1);
    AddText(game, "P");
    AddText(game, "D\x05");

    struct Case
    {
        const char *Name;
        std::function<void()> Send;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {"empty user list", [&] { Plugin->SendUserList(0, nullptr); }, bytes({9, 0, 0, 0, 0})},
        {"one user", [&] { Plugin->SendUserList(1, &other); }, userList},
        {"user removed", [&] { Plugin->SendRemoveUser(-2); }, removed},
        {"rush level", [&] { Plugin->SendRushLevel(7, 9); }, rush},
        {"game data", [&] { Plugin->SendData(int32_t(game.size()), game.data()); }, game},
        {"hall visible", [&] { Plugin->SendData(2, bytes({26, 1}).data()); }, bytes({26, 1})},
        {"system notice", [&] { Plugin->SendData(5, bytes({25, 2, 0, 'h', 'i'}).data()); }, bytes({25, 2, 0, 'h', 'i'})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Send();
        EXPECT_EQ(Hex(Last()), Hex(c.Expected));
    }
    EXPECT_EQ(Value(Game, "Players"), "99@1");
    EXPECT_EQ(Value(Game, "RushLevel"), "7:9");
    EXPECT_EQ(Value(Game, "HallVisible"), "1");
    EXPECT_EQ(Value(Game, "Notice"), "hi");
}

TEST_F(PluginHostTest, UserListIsClampedTo200)
{
    std::vector<TPluginUserInfo> many(250);
    for (size_t i = 0; i < many.size(); ++i)
        FillPluginUserInfo(MakeUser(uint32_t(i + 1), "u" + std::to_string(i), int32_t(i % 4)), many[i]);
    Plugin->SendUserList(250, many.data());
    const std::vector<uint8_t> got = Last();
    ASSERT_EQ(got.size(), 5u + 200u * 198u);
    EXPECT_EQ(Hex(std::vector<uint8_t>(got.begin(), got.begin() + 5)), Hex({9, 200, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(&got[5 + 199 * 198], &many[199], 198), 0);
}

// Every callback of the game as the host received it.
TEST_F(PluginHostTest, GameCallbacksAsTheHostSawThem)
{
    // The game plays only with its own user at the table.
    Plugin->SendUserList(1, &SelfRecord);
    const int card = 0; // filled below from the game's own send
    (void)card;

    auto header = [](uint8_t First, uint32_t A, uint32_t B, uint8_t Kind) {
        std::vector<uint8_t> b{First};
        AddU32(b, A);
        AddU32(b, B);
        b.push_back(Kind);
        return b;
    };
    std::vector<uint8_t> broadcast = header(3, 4242, 0, 'B');
    AddText(broadcast, "hi all");
    std::vector<uint8_t> password = header(3, 4242, 0, 5);
    password.resize(38, 0);
    password.push_back(6);
    AddText(password, "secret");
    password.resize(71, 0);
    std::vector<uint8_t> kick = header(3, 4242, 0, 6);
    AddU32(kick, 77);
    std::vector<uint8_t> vip = header(3, 4242, 0, 7);
    std::vector<uint8_t> browse = header(3, 4242, 0, 8);
    AddU32(browse, 88);
    std::vector<uint8_t> video{4, 2};
    AddI64(video, 4242);
    AddU32(video, 2);
    AddU32(video, 20);
    for (int i = 0; i < 20; ++i)
        video.push_back(uint8_t(i == 5 || i == 12 ? 1 : i));

    struct Case
    {
        int Action;
        const char *Text;
        int32_t Arg;
        std::vector<uint8_t> Expected;
    } cases[] = {
        {DEMO_ACT_READY, nullptr, 0, {7}},
        {DEMO_ACT_BROADCAST, "hi all", 0, broadcast},
        {DEMO_ACT_PASSWORD, "secret", 0, password},
        {DEMO_ACT_KICK, nullptr, 77, kick},
        {DEMO_ACT_VIP, nullptr, 0, vip},
        {DEMO_ACT_BROWSE, nullptr, 88, browse},
        {DEMO_ACT_VIDEO, nullptr, 20, video},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Action);
        Events->Data.clear();
        Events->Calls.clear();
        ASSERT_EQ(Act(c.Action, c.Text, c.Arg), GH_S_OK);
        ASSERT_EQ(Events->Data.size(), 1u);
        EXPECT_EQ(Hex(Events->Data[0], 100), Hex(c.Expected, 100));
        EXPECT_EQ(Events->Calls.at(0), "SendData -5 4242");
    }

    // A move: [3][own id][round 1]['P']['D'][card].
    Events->Data.clear();
    ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    ASSERT_EQ(Events->Data.size(), 1u);
    std::vector<uint8_t> move = header(3, 4242, 1, 'P');
    move.push_back('D');
    move.push_back(Events->Data[0].back());
    EXPECT_EQ(Hex(Events->Data[0]), Hex(move));
    EXPECT_GE(Events->Data[0].back(), 1);
    EXPECT_LE(Events->Data[0].back(), 13);

    // The three that answer.
    Events->Calls.clear();
    EXPECT_EQ(Act(DEMO_ACT_FILTER, "a bad word"), GH_S_OK);
    EXPECT_EQ(Value(Game, "Filtered"), "a * word");
    EXPECT_EQ(Value(Game, "FilteredLen"), "8");
    EXPECT_EQ(Act(DEMO_ACT_HALL_PATH), GH_S_OK);
    EXPECT_EQ(Value(Game, "HallPath"), zu::GetAppDir());
    EXPECT_EQ(Act(DEMO_ACT_FACE_LIST), GH_S_OK);
    EXPECT_EQ(Value(Game, "FaceList"), "0"); // no system data module here
    EXPECT_EQ(Act(DEMO_ACT_CLOSE), GH_S_OK);
    EXPECT_EQ(Events->Calls, (std::vector<std::string>{"FilterText", "GetHallPath", "GetFaceImageList", "RequestClose -5"}));
}

TEST_F(PluginHostTest, CallbacksAfterTheSinkIsDroppedDoNothing)
{
    Events->Calls.clear();
    Plugin->ClearEvent();
    EXPECT_EQ(Act(DEMO_ACT_READY), GH_S_OK);
    EXPECT_EQ(Act(DEMO_ACT_CLOSE), GH_S_OK);
    EXPECT_TRUE(Events->Calls.empty());
}

TEST_F(PluginHostTest, ASinkThatRaisesGivesTheGameAFailureResult)
{
    struct TThrowing : IPluginEvent
    {
        void RequestClose(TPlugin *, int64_t) override { throw vcl::Exception("boom"); }
    };
    auto plugin = std::make_shared<TPlugin>();
    plugin->LoadPlugin(DemoClsid, 1, "t", SelfRecord, std::make_shared<TThrowing>(), 1);
    auto game = Inspect(*plugin);
    // The dropped exception leaves a trace naming the host call.
    struct TLines : zu::IDebugSink
    {
        std::vector<std::string> Texts;
        void Write(const std::string &Text) override { Texts.push_back(Text); }
    };
    auto lines = std::make_shared<TLines>();
    zu::SetDebugSink(lines);
    zu::SetDebugEnabled(true);
    const uint64_t before = zu::SwallowedCount();
    EXPECT_EQ(uint32_t(game->lpVtbl->Act(game.Get(), DEMO_ACT_CLOSE, nullptr, 0)), uint32_t(GH_E_UNEXPECTED));
    zu::SetDebugEnabled(false);
    zu::SetDebugSink(nullptr);
    EXPECT_EQ(zu::SwallowedCount() - before, 1u);
    EXPECT_EQ(lines->Texts, std::vector<std::string>{"RequestClose: dropped boom"});
}

TEST_F(PluginHostTest, AFailingCommandRaisesAtTheSender)
{
    // The game answers an empty command with a failure result.
    EXPECT_THROW(Plugin->SendData(0, nullptr), com::EOleSysError);
}

TEST_F(PluginHostTest, TheGameDrawsInItsOwnWindow)
{
    uintptr_t handle = 0;
    Game->lpVtbl->GetWindow(Game.Get(), &handle);
    win::HWND wnd = reinterpret_cast<win::HWND>(handle);
    ASSERT_TRUE(win::IsWindow(wnd));
    EXPECT_TRUE(win::IsWindowVisible(wnd));
    EXPECT_EQ(win::GetWindowText(wnd), "第3号桌");

    Plugin->SendUserList(1, &SelfRecord);
    win::UpdateWindow(wnd);
    win::HDC dc = win::GetDC(wnd);
    EXPECT_EQ(win::GetPixel(dc, 4, 4), win::COLORREF(0x3C7A2E)); // the felt
    EXPECT_EQ(win::GetPixel(dc, 400, 290), win::COLORREF(0x2080E0)); // the draw button
    win::ReleaseDC(wnd, dc);

    // A click on the button draws a card; the close box asks the host to close.
    Events->Data.clear();
    win::SendMessageA(wnd, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(400, 280));
    ASSERT_EQ(Events->Data.size(), 1u);
    EXPECT_EQ(Events->Data[0].at(9), 'P');
    win::SendMessageA(wnd, win::WM_CLOSE, 0, 0);
    EXPECT_EQ(Events->Calls.back(), "RequestClose -5");
    EXPECT_TRUE(win::IsWindow(wnd)); // the host decides

    // Unloading takes the window with the game.
    Game.Reset();
    Plugin->UnloadPlugin();
    EXPECT_FALSE(win::IsWindow(wnd));
}

// A decided round's cards stay face up, each until its player draws again.
TEST_F(PluginHostTest, ARoundsCardsStayFaceUpUntilTheNextDraw)
{
    TPluginUserInfo other;
    FillPluginUserInfo(MakeUser(99, "other", 1), other);
    Plugin->SendUserList(1, &SelfRecord);
    Plugin->SendUserList(1, &other);
    ASSERT_EQ(Value(Game, "Players"), "99@1,4242@2");
    auto theirs = [&](uint32_t Round, uint8_t Card) {
        std::vector<uint8_t> move{3};
        AddU32(move, 99);
        AddU32(move, Round);
        AddText(move, "PD");
        move.push_back(Card);
        Plugin->SendData(int32_t(move.size()), move.data());
    };
    Events->Data.clear();
    ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    ASSERT_EQ(Events->Data.size(), 1u);
    const int mine = Events->Data[0].back();
    theirs(1, 5);
    EXPECT_EQ(Value(Game, "Round"), "2");
    EXPECT_EQ(Value(Game, "Cards"), "5," + std::to_string(mine));

    uintptr_t handle = 0;
    Game->lpVtbl->GetWindow(Game.Get(), &handle);
    win::HWND wnd = reinterpret_cast<win::HWND>(handle);
    win::UpdateWindow(wnd);
    win::HDC dc = win::GetDC(wnd);
    EXPECT_EQ(win::GetPixel(dc, 88, 190), win::COLORREF(0xFFFFFF));  // a card's face, not its back
    EXPECT_EQ(win::GetPixel(dc, 202, 190), win::COLORREF(0xFFFFFF));
    win::ReleaseDC(wnd, dc);

    // The next draw replaces the drawer's own card only.
    Events->Data.clear();
    ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    EXPECT_EQ(Value(Game, "Cards"), "5," + std::to_string(Events->Data.at(0).back()));
    EXPECT_EQ(Value(Game, "Round"), "2");
}

// The window's own controls: the close box leaves the table as closing the
// window does; after a game the button under the cards plays again (ready
// for the next game) and the game waits, Draw refused, until the table's
// server says the next game begins.
TEST_F(PluginHostTest, TheWindowClosesByItsBoxAndAFinishedGameIsPlayedAgain)
{
    TPluginUserInfo other;
    FillPluginUserInfo(MakeUser(99, "other", 1), other);
    Plugin->SendUserList(1, &SelfRecord);
    Plugin->SendUserList(1, &other);
    uintptr_t handle = 0;
    Game->lpVtbl->GetWindow(Game.Get(), &handle);
    win::HWND wnd = reinterpret_cast<win::HWND>(handle);
    auto pixel = [&](int X, int Y) {
        win::UpdateWindow(wnd);
        win::HDC dc = win::GetDC(wnd);
        const win::COLORREF c = win::GetPixel(dc, X, Y);
        win::ReleaseDC(wnd, dc);
        return c;
    };
    auto click = [&](int X, int Y) { win::SendMessageA(wnd, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(X, Y)); };
    auto fromServer = [&](std::vector<uint8_t> Data) { Plugin->SendData(int32_t(Data.size()), Data.data()); };

    // the close box shows at the top right and asks the host to close
    EXPECT_EQ(pixel(444, 30), win::COLORREF(0xB03020));
    Events->Calls.clear();
    click(452, 24);
    ASSERT_FALSE(Events->Calls.empty());
    EXPECT_EQ(Events->Calls.back(), "RequestClose -5");

    // a whole game: five rounds, the other player drawing after each draw
    for (uint32_t round = 1; round <= 5; ++round) {
        ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK) << round;
        std::vector<uint8_t> move{3};
        AddU32(move, 99);
        AddU32(move, round);
        AddText(move, "PD");
        move.push_back(1);
        fromServer(move);
    }
    ASSERT_EQ(Value(Game, "Winner"), "owner");
    EXPECT_EQ(Act(DEMO_ACT_DRAW), GH_S_FALSE);
    EXPECT_EQ(pixel(400, 290), win::COLORREF(0x808080)); // Draw, greyed
    EXPECT_EQ(pixel(300, 290), win::COLORREF(0x2080E0)); // Again beside it
    // a click too many on Draw starts nothing
    Events->Data.clear();
    click(400, 280);
    EXPECT_TRUE(Events->Data.empty());

    // Again: the game data 'R' of the own user, a fresh game that waits
    click(300, 280);
    ASSERT_EQ(Events->Data.size(), 1u);
    const std::vector<uint8_t> &again = Events->Data[0];
    ASSERT_EQ(again.size(), 10u);
    EXPECT_EQ(again[0], 3);
    EXPECT_EQ(again[1] | again[2] << 8 | again[3] << 16 | again[4] << 24, 4242);
    EXPECT_EQ(again[9], 'R');
    EXPECT_EQ(Value(Game, "Waiting"), "1");
    EXPECT_EQ(Value(Game, "Winner"), "");
    EXPECT_EQ(Value(Game, "Round"), "1");
    EXPECT_EQ(Value(Game, "Cards"), "0,0");
    EXPECT_EQ(pixel(400, 290), win::COLORREF(0x808080)); // Draw, greyed
    EXPECT_NE(pixel(300, 290), win::COLORREF(0x2080E0)); // Again gone
    Events->Data.clear();
    EXPECT_EQ(Act(DEMO_ACT_DRAW), GH_S_FALSE);
    click(400, 280);
    click(300, 280);
    EXPECT_TRUE(Events->Data.empty());

    // the server's start of the next game: Draw again
    std::vector<uint8_t> begins{3};
    AddU32(begins, 0);
    AddU32(begins, 0);
    begins.push_back('S');
    fromServer(begins);
    EXPECT_EQ(Value(Game, "Waiting"), "0");
    EXPECT_EQ(pixel(400, 290), win::COLORREF(0x2080E0));
    EXPECT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    EXPECT_EQ(Value(Game, "Round"), "1");
    // a start while a game runs changes nothing
    fromServer(begins);
    EXPECT_NE(Value(Game, "Cards"), "0,0");
}

TEST_F(PluginHostTest, UnloadFromInsideACallbackWaitsUntilTheGameReturned)
{
    struct TUnloading : IPluginEvent
    {
        std::weak_ptr<TPlugin> Target;
        void RequestClose(TPlugin *P, int64_t) override
        {
            P->UnloadPlugin();
            Unloaded = !P->IsLoaded();
        }
        bool Unloaded = false;
    };
    auto sink = std::make_shared<TUnloading>();
    auto plugin = std::make_shared<TPlugin>();
    plugin->LoadPlugin(DemoClsid, 1, "t", SelfRecord, sink, 1);
    auto game = Inspect(*plugin);
    EXPECT_EQ(game->lpVtbl->Act(game.Get(), DEMO_ACT_CLOSE, nullptr, 0), GH_S_OK);
    EXPECT_TRUE(sink->Unloaded);
    game.Reset();
    EXPECT_TRUE(vcl::CheckSynchronize(0)); // the queued release runs now
}

// A game window opens centred over the hall's main window while that shows,
// else in the middle of the work area, and always inside the work area.
TEST(PluginWindowPlaceTest, GameWindowsOpenOverTheHallWindowOrMidScreen)
{
    win::RECT work{};
    ASSERT_TRUE(win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &work, 0));
    const int workW = int(work.right - work.left), workH = int(work.bottom - work.top);
    ASSERT_GT(workW, 600);
    ASSERT_GT(workH, 400);
    std::unique_ptr<vcl::TForm> main(vcl::CreateForm<vcl::TForm>(nullptr));
    struct Case
    {
        const char *Name;
        bool MainShows;
        int Left, Top, Width, Height; // the main window's, from the work area's corner
        int CentreX, CentreY;         // the game window's centre, from the work area's corner (-1: middle)
    } cases[] = {
        {"no hall window", false, 0, 0, 0, 0, -1, -1},
        {"over the hall window", true, 40, 30, 560, 380, 40 + 280, 30 + 190},
        {"hall window at the corner", true, -200, -150, 300, 200, -2, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.MainShows) {
            main->SetBounds(int(work.left) + c.Left, int(work.top) + c.Top, c.Width, c.Height);
            main->Show();
            vcl::Application->SetMainForm(main.get());
        }
        TPluginWindows windows;
        uintptr_t handle = 0;
        auto proc = [](void *, uintptr_t, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
        ASSERT_EQ(windows.CreateWindow("game", 200, 120, proc, nullptr, &handle), GH_S_OK);
        win::RECT r{};
        win::GetWindowRect(windows.WindowOf(handle), &r);
        vcl::Application->SetMainForm(nullptr);
        main->Hide();
        const int w = int(r.right - r.left), h = int(r.bottom - r.top);
        EXPECT_GE(w, 200);
        EXPECT_GE(h, 120);
        if (c.CentreX == -1) {
            EXPECT_NEAR(int(r.left) + w / 2, int(work.left) + workW / 2, 1);
            EXPECT_NEAR(int(r.top) + h / 2, int(work.top) + workH / 2, 1);
        } else if (c.CentreX == -2) {
            EXPECT_EQ(r.left, work.left);
            EXPECT_EQ(r.top, work.top);
        } else {
            EXPECT_NEAR(int(r.left) + w / 2, int(work.left) + c.CentreX, 1);
            EXPECT_NEAR(int(r.top) + h / 2, int(work.top) + c.CentreY, 1);
        }
    }
}

// The game window is owned by the hall window the player sat down from:
// when the hall is clicked (activated) again, the game window stays above
// it in the window order, which the desktop follows.
TEST(PluginWindowPlaceTest, AGameWindowStaysAboveTheHallThatActivates)
{
    std::unique_ptr<vcl::TForm> hall(vcl::CreateForm<vcl::TForm>(nullptr));
    hall->SetBounds(20, 20, 600, 400);
    hall->Show();
    win::SetActiveWindow(hall->Handle());
    TPluginWindows windows;
    uintptr_t handle = 0;
    auto proc = [](void *, uintptr_t, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    ASSERT_EQ(windows.CreateWindow("game", 200, 120, proc, nullptr, &handle), GH_S_OK);
    const win::HWND game = windows.WindowOf(handle);
    EXPECT_EQ(win::GetWindow(game, win::GW_OWNER), hall->Handle());
    win::ShowWindow(game, win::SW_SHOW);
    win::SetActiveWindow(game);
    win::SetActiveWindow(hall->Handle());
    const std::vector<win::HWND> tops = win::GetTopLevelWindows();
    const auto place = [&](win::HWND W) { return std::find(tops.begin(), tops.end(), W) - tops.begin(); };
    EXPECT_LT(place(game), place(hall->Handle()));
    windows.DestroyAll();
    hall->Hide();
}

TEST(PluginUserInfoTest, RecordLayout)
{
    zu::TCardUserInfo u = MakeUser(uint32_t(-3), "abcdefghijklmnopqrstuvwxy", 0x105, 2, "");
    u.BaseUserInfo.LevelTitle = "级别";
    u.BaseUserInfo.GameBeans = 0x0102030405060708;
    u.Wins = 11;
    u.Drops = 15;
    u.VIPInfo.VIPLevel = 0x203;
    u.VIPInfo.Value2 = "vip";
    TPluginUserInfo r;
    FillPluginUserInfo(u, r);
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&r);
    EXPECT_EQ(b[0], 0x05); // low byte of the chair
    EXPECT_EQ(b[1], 1);
    int64_t id;
    std::memcpy(&id, b + 2, 8);
    EXPECT_EQ(id, -3); // sign-extended
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 10)), "abcdefghijklmnopqrs"); // 19 and a zero
    EXPECT_EQ(b[29], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 30)), "abcdefghijklmnopqrs"); // empty nick: the name
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 59)), "级别");
    EXPECT_EQ(b[99], 0x08);
    EXPECT_EQ(b[106], 0x01);
    EXPECT_EQ(b[131], 11);
    EXPECT_EQ(b[147], 15);
    EXPECT_EQ(b[151], 0x03);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 152)), "vip");
    EXPECT_EQ(b[192], 0);
    EXPECT_EQ(b[193], 0);
    EXPECT_EQ(b[194], 10);
    EXPECT_EQ(b[195] | b[196] | b[197], 0);
}

} // namespace
