// A player's whole session in one client, by clicks and keys on the real
// GameHall under a private X server, against the local servers: the player
// with too few beans logs in, plays a game in the practice room, tries the
// small horn and is led to the exchange, sends a private chat line, plays
// in the big room, opens the rush match, the quick rush and the web rush
// one after another, starts and closes a LAN game from the battle room,
// exchanges beans from the self-info panel and leaves by the tool bar's
// Exit. The platform server's output shows each step, and the client ends
// with code 0. Every wait is bounded; without Xvfb the test is skipped.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The card list's rows (20 pixels each): the demo game and, once it is
// expanded, its practice area and big room; below them the rush game and,
// expanded, its match, quick rush and web rush.
constexpr int ListX = 43, DemoGameRow = 303;
constexpr int PracticeRow = DemoGameRow + 20, BigRoomRow = DemoGameRow + 60;
constexpr int RushGameRow = DemoGameRow + 80;

// The account with too few beans for the horn, and its user id.
const std::string Account = "poor", Password = "poor123", UserId = "10005";

// The room's welcome note (a stay-on-top box counting down) is still up
// when the horn's question comes: the question's Yes has to reach the
// question, not the note it blocks.
TEST(RunAsUserSession, APlayersWholeSessionInOneClientEndsWithExit)
{
    TPlayerScreen screen;
    if (!screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    // a lone player: the big room seats a demo player beside him soon
    TServers servers(2000);
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    screen.Client = servers.StartClientOn(screen.Xvfb.Display(), Account);
    ASSERT_TRUE(screen.Client->Started());
    screen.X = XOpenDisplay(screen.Xvfb.Display().c_str());
    ASSERT_NE(screen.X, nullptr);
    TProgram &client = *screen.Client;
    const auto outputs = [&] { return "platform:\n" + platform.Output() + "\nclient:\n" + client.Output(); };
    const auto logged = [&](const std::string &Line) {
        return kit::WaitUntil([&] { return platform.Output().find(Line) != std::string::npos || !screen.Running(); },
                              20) &&
               platform.Output().find(Line) != std::string::npos;
    };
    const auto shot = [&](const std::string &Step, Window W) {
        kit::WritePng(kit::GoldenOutDir() + "/run-session-" + Step + ".png", screen.Capture(W));
    };

    // The log-in.
    ASSERT_TRUE(screen.LogIn(Account, Password)) << outputs();
    EXPECT_TRUE(logged("received 0x2001")) << outputs();
    shot("01-main", screen.Main);

    // The practice room: a demo player joins at the table, and the game is
    // played to its end; closing the game window leaves the table.
    ASSERT_TRUE(screen.ExpandNodeAndWaitChange(ListX, DemoGameRow, 87, PracticeRow + 20)) << outputs();
    ASSERT_TRUE(screen.EnterCardRoom(PracticeRow)) << outputs();
    ASSERT_TRUE(logged("card area 2031: user " + UserId + " enters room 20311")) << outputs();
    const Window game = screen.SitAtFirstTable();
    ASSERT_NE(game, 0u) << outputs();
    ASSERT_TRUE(logged("card area 2031: game started in room 20311")) << outputs();
    shot("02-practice-game", game);
    ASSERT_TRUE(screen.PlayDemoGame(platform, game, "card area 2031: game ended in room 20311")) << outputs();
    screen.CloseWindow(game);
    EXPECT_TRUE(logged("card area 2031: user " + UserId + " stands up from table")) << outputs();
    shot("03-practice-room", screen.Main);

    // The small horn: too few beans, the server refuses; the question that
    // follows leads to the exchange dialog, which the player leaves.
    const Window horn = screen.OpenHorn();
    EXPECT_NE(horn, 0u) << "the horn window did not show\n" << outputs();
    if (horn) {
        shot("04-horn", horn);
        screen.SendHorn(horn, "hello");
        EXPECT_TRUE(logged("card area 2031: user " + UserId + " is refused a horn in room 20311")) << outputs();
        // the question counts its seconds down in its title, its focus on
        // No: the player clicks Yes, the left one of its two buttons
        std::vector<TPatch> buttons;
        const Window question = screen.WaitQuestion(kit::Utf8("提示信息"), buttons);
        EXPECT_NE(question, 0u) << outputs();
        if (question) {
            screen.PointAt(question, 10, 5);
            shot("05-horn-question", question);
            ASSERT_EQ(buttons.size(), 2u) << "the question's buttons";
            screen.Click(question, buttons[0].CenterX(), buttons[0].CenterY());
            const Window exchange = screen.WaitExchangeDialog();
            EXPECT_NE(exchange, 0u) << outputs();
            if (exchange) {
                shot("06-horn-exchange", exchange);
                screen.PointAt(exchange, 40, 10);
                PressKey(screen.X, XK_Escape);
                EXPECT_TRUE(kit::WaitUntil([&] { return screen.MapState(exchange) != IsViewable; })) << outputs();
            }
        }
    }

    // A private chat line to a player of the room's user list.
    const Window chat = screen.OpenPrivateChat();
    EXPECT_NE(chat, 0u) << "the private chat window did not show\n" << outputs();
    if (chat) {
        shot("07-private-chat", chat);
        screen.Click(chat, 10 + 100, 256 + 40);
        TypeKeys(screen.X, "hello");
        PressKey(screen.X, XK_Return);
        EXPECT_TRUE(logged("card area 2031: user " + UserId + " talks to user ")) << outputs();
        screen.CloseWindow(chat);
    }

    // The big room: the player asks to play, is arranged with a demo
    // player, and plays the game to its end.
    screen.Click(screen.Main, 140, BigRoomRow);
    ASSERT_TRUE(logged("big room 2033: user " + UserId + " logs in")) << outputs();
    ASSERT_TRUE(screen.AskToPlayInBigRoom()) << outputs();
    ASSERT_TRUE(logged("big room 2033: user " + UserId + " waits to be arranged")) << outputs();
    ASSERT_TRUE(logged("big room 2033: game started at table")) << outputs();
    const Window bigGame = screen.WaitWindow(kit::Utf8("第1号桌"));
    ASSERT_NE(bigGame, 0u) << outputs();
    shot("08-big-room-game", bigGame);
    EXPECT_TRUE(screen.PlayDemoGame(platform, bigGame, "big room 2033: game ended at table")) << outputs();
    screen.CloseWindow(bigGame);
    EXPECT_TRUE(logged("big room 2033: user " + UserId + " stands up")) << outputs();

    // The rush match, the quick rush and the web rush, each page opened
    // from the card list while the one before is open: each logs in at its
    // area's server.
    ASSERT_TRUE(screen.ExpandNodeAndWaitChange(ListX, RushGameRow, 87, RushGameRow + 20)) << outputs();
    struct TRushPage
    {
        int Row;
        const char *Area;
    };
    for (const TRushPage &page : {TRushPage{RushGameRow + 20, "2041"}, TRushPage{RushGameRow + 40, "2042"},
                                  TRushPage{RushGameRow + 60, "2043"}}) {
        // A page still fetching its data refuses the switch with a box
        // ("正在获取数据中..."): the player closes it and clicks again.
        const std::string login = std::string("rush area ") + page.Area + ": user " + UserId + " logs in";
        const std::string refusal = kit::Utf8("提示信息");
        bool opened = false;
        for (int attempt = 0; attempt < 10 && !opened && screen.Running(); ++attempt) {
            screen.Click(screen.Main, 140, page.Row);
            kit::WaitUntil([&] {
                return platform.Output().find(login) != std::string::npos ||
                       !WindowsTitled(screen.X, refusal).empty() || !screen.Running();
            }, 20);
            opened = platform.Output().find(login) != std::string::npos;
            if (const Window box = FirstOf(WindowsTitled(screen.X, refusal)); !opened && box) {
                screen.PointAt(box, 60, 10);
                PressKey(screen.X, XK_Return);
                kit::WaitUntil([&] { return WindowsTitled(screen.X, refusal).empty() || !screen.Running(); });
            }
        }
        EXPECT_TRUE(opened) << "the rush page of area " << page.Area << " did not open\n" << outputs();
        // its page is up once the progress page gave way: until then the
        // next area asked for (the battle hall below) is refused with a box
        EXPECT_TRUE(kit::WaitUntil([&] { return !screen.ProgressShown() || !screen.Running(); }))
            << "the rush page of area " << page.Area << " stayed on its progress page\n" << outputs();
        shot(std::string("09-rush-") + page.Area, DefaultRootWindow(screen.X));
    }

    // The battle room: the LAN game starts (the hall gets out of its way),
    // the player closes it and the hall comes back by itself; the boss key
    // then hides it and shows it again.
    ASSERT_TRUE(screen.EnterLanFreeRoom(platform, Account)) << outputs();
    const Window lan = screen.StartLanGame(platform, Account);
    ASSERT_NE(lan, 0u) << outputs();
    EXPECT_TRUE(kit::WaitUntil([&] { return screen.MapState(screen.Main) != IsViewable || !screen.Running(); }))
        << outputs();
    screen.CloseWindow(lan);
    EXPECT_TRUE(logged("battle: " + Account + " fight state 0")) << outputs();
    ASSERT_TRUE(kit::WaitUntil([&] { return screen.MapState(screen.Main) == IsViewable || !screen.Running(); }))
        << outputs();
    screen.BossKey();
    EXPECT_TRUE(kit::WaitUntil([&] { return screen.MapState(screen.Main) != IsViewable || !screen.Running(); }))
        << outputs();
    screen.BossKey();
    ASSERT_TRUE(kit::WaitUntil([&] { return screen.MapState(screen.Main) == IsViewable || !screen.Running(); }))
        << outputs();
    EXPECT_TRUE(kit::WaitUntil([&] { return screen.Pixel(screen.Main, 700, 20) != 0 || !screen.Running(); }))
        << outputs();
    shot("10-restored", screen.Main);

    // The exchange from the self-info panel: 兑换 trades the coins, the
    // player is told so, and the server has the new beans.
    const Window exchange = screen.OpenExchangeFromSelfInfo();
    ASSERT_NE(exchange, 0u) << outputs();
    shot("11-exchange", exchange);
    screen.ClickExchange(exchange);
    const Window done = screen.WaitWindowTitledFrom(kit::Utf8("提示信息"));
    ASSERT_NE(done, 0u) << outputs();
    shot("12-exchanged", done);
    EXPECT_TRUE(logged("user " + UserId + " has ")) << outputs();
    screen.PointAt(done, 40, 10);
    PressKey(screen.X, XK_Return);
    // the battle room's own row shows the new beans
    EXPECT_TRUE(kit::WaitUntil([&] { return screen.MapState(done) != IsViewable || !screen.Running(); })) << outputs();
    shot("13-room-after-exchange", screen.Main);

    // Exit, Yes: both log-outs, and the client ends by itself.
    ASSERT_TRUE(screen.ExitByToolBar()) << outputs();
    EXPECT_EQ(client.Wait(), 0) << outputs();
    for (const char *logout : {"received 0x2002", "received 0x8003"})
        EXPECT_NE(platform.Output().find(logout), std::string::npos) << logout << "\n" << outputs();
}

} // namespace
