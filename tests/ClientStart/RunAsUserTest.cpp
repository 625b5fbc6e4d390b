// The client run as a user runs it: the local platform server and the demo
// web server on loopback, then the GameHall program on a copy of the demo
// installation, on a private X server. The client's first window must show
// on the screen, and SIGTERM must end the client cleanly; typed input logs
// in, and two clients on displays of their own play the demo card game
// together. Every wait is bounded; without Xvfb the screen tests are skipped.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "web/WebHttp.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros (None, Success, Status) clash with
// names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

TEST(RunAsUser, TheFirstWindowShowsAndSigtermEndsTheClient)
{
    kit::TXvfb xvfb;
    if (!xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    const std::unique_ptr<TProgram> started = servers.StartClient();
    TProgram &client = *started;
    ASSERT_TRUE(client.Started());
    Display *display = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(display, nullptr);
    const std::string &title = AppTitle;
    const bool shown = kit::WaitUntil(
        [&] { return CountWindowsTitled(display, title) == 1 || !client.Running(); }, 20);
    EXPECT_TRUE(shown && client.Running()) << client.Output();
    EXPECT_EQ(CountWindowsTitled(display, title), 1) << client.Output();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.Output(); // the sanitizers' reports would make it fail
    // the server drops the ended client's windows when it has read the end
    // of its connection, which may come after our next request
    EXPECT_TRUE(kit::WaitUntil([&] { return CountWindowsTitled(display, title) == 0; }, 5));
    XCloseDisplay(display);
}

// The user's road to the hall: the login dialog shows with the account box
// focused and the advertisement in its banner; typing the demo account's name, Tab, its password and Enter logs
// in to the local platform server, which then serves the word filter and
// the four catalogues; then the main window shows, the server's broadcast
// slides up in the corner, and the boss key hides and shows the hall.
TEST(RunAsUser, TypingTheDemoAccountLogsIn)
{
    kit::TXvfb xvfb;
    if (!xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    const std::unique_ptr<TProgram> started = servers.StartClient();
    TProgram &client = *started;
    ASSERT_TRUE(client.Started());
    Display *display = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(display, nullptr);
    const std::string &title = AppTitle;
    Window dialog = 0;
    kit::WaitUntil([&] { return (dialog = FirstOf(WindowsTitled(display, title))) != 0 || !client.Running(); }, 20);
    ASSERT_NE(dialog, 0u) << client.Output();

    // The banner shows the demo web server's advertisement page through the
    // browser engine: a point left of the page's text is grey while the page
    // loads, then the page's blue (the engine's first page can take seconds
    // on a loaded machine).
    auto isBlue = [&](int X, int Y) {
        XImage *image = XGetImage(display, dialog, X, Y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const unsigned red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
        return blue > 150 && red < 100;
    };
    EXPECT_TRUE(kit::WaitUntil([&] { return isBlue(20, 45) || !client.Running(); }, 50) && client.Running())
        << client.Output();
    // The hall's self-update runs first: the login button turns from grey
    // to blue when it is done.
    EXPECT_TRUE(kit::WaitUntil([&] { return isBlue(150, 250) || !client.Running(); }, 50) && client.Running())
        << client.Output();

    // Without a window manager the keyboard follows the pointer: put it on
    // the dialog's caption.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x + 40, y + 10, CurrentTime);
    XSync(display, False);
    TypeKeys(display, "demo");
    PressKey(display, XK_Tab);
    TypeKeys(display, "demo123");
    PressKey(display, XK_Return);
    const bool served = kit::WaitUntil(
        [&] { return platform.Output().find("received 0x3023") != std::string::npos || !client.Running(); }, 20);
    const std::string log = platform.Output();
    EXPECT_TRUE(served) << log << client.Output();
    // the log-in, the word filter and the battle, card, web and service catalogues, in this order
    size_t at = 0;
    for (const char *request : {"received 0x2001", "received 0x3101", "received 0x3001", "received 0x3005",
                                "received 0x3019", "received 0x3023"}) {
        at = log.find(request, at);
        EXPECT_NE(at, std::string::npos) << request << "\n" << log;
        if (at == std::string::npos)
            break;
    }
    // the login dialog gives way to the main window, at least 1024 x 720
    Window main = 0;
    const bool mainShown = kit::WaitUntil(
        [&] {
            const std::vector<Window> windows = WindowsTitled(display, title);
            main = windows.size() == 1 && windows.front() != dialog ? windows.front() : 0;
            return main != 0 || !client.Running();
        },
        20);
    ASSERT_TRUE(mainShown && main != 0) << client.Output();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(display, main, &attrs));
    EXPECT_GE(attrs.width, 1024);
    EXPECT_GE(attrs.height, 720);

    // the demo server's broadcast slides up as a notice, 160 pixels wide,
    // in the bottom-right corner
    auto noticeShown = [&] {
        Window rootRet = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        bool found = false;
        if (XQueryTree(display, DefaultRootWindow(display), &rootRet, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                XWindowAttributes a{};
                found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                        a.width == 160 && a.height > 0 && a.height <= 110 &&
                        a.x + a.width > DisplayWidth(display, 0) / 2 && a.y > DisplayHeight(display, 0) / 2;
            }
            XFree(children);
        }
        return found;
    };
    EXPECT_TRUE(kit::WaitUntil([&] { return noticeShown() || !client.Running(); }, 20) && client.Running())
        << client.Output();

    // the boss key, Alt + Q from the X server, hides the hall and shows it again
    auto mapState = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, main, &a) ? a.map_state : -1;
    };
    auto bossKey = [&] { PressAlt(display, XK_q); };
    bossKey();
    EXPECT_TRUE(kit::WaitUntil([&] { return mapState() == IsUnmapped || !client.Running(); }, 20)) << client.Output();
    bossKey();
    EXPECT_TRUE(kit::WaitUntil([&] { return mapState() == IsViewable || !client.Running(); }, 20)) << client.Output();

    EXPECT_TRUE(client.Running()) << client.Output();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.Output();
    XCloseDisplay(display);
}

// The main road as two players walk it, each on a display of his own: both
// log in to the local platform server, open the demo game's area for players
// among themselves from the card list, answer the table-rule question, sit
// at the first table, and the demo game starts in both game windows: each
// player's first draw reaches the card server as a move of the game.
// The on-screen keyboard under the password box: every key inside the
// dialog, the Enter key's caption whole, and a click on Enter logs in with
// the password typed.
TEST(RunAsUser, TheOnScreenKeyboardShowsWholeAndItsEnterKeyLogsIn)
{
    TPlayerScreen screen;
    if (!screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    screen.Client = servers.StartClientOn(screen.Xvfb.Display(), "demo");
    screen.X = XOpenDisplay(screen.Xvfb.Display().c_str());
    ASSERT_TRUE(screen.Client->Started() && screen.X);
    const Window dialog = screen.WaitLoginDialog();
    ASSERT_NE(dialog, 0u) << screen.Client->Output();
    screen.PointAt(dialog, 40, 10);
    TypeKeys(screen.X, "demo");
    PressKey(screen.X, XK_Tab);
    TypeKeys(screen.X, "demo123");

    // the keys' faces (the demo pictures' colour), once the keyboard shows
    constexpr uint32_t KeyFace = 0xECF2F8;
    win::TSurface image;
    std::vector<TPatch> keys;
    kit::WaitUntil(
        [&] {
            image = screen.Capture(dialog);
            keys = PatchesOf(image, KeyFace, 100);
            return keys.size() >= 51 || !screen.Running();
        },
        20);
    kit::WritePng(kit::GoldenOutDir() + "/run-login-keyboard.png", image);
    ASSERT_EQ(keys.size(), 51u) << screen.Client->Output();
    for (const TPatch &k : keys) {
        EXPECT_GT(k.Left, 0);
        EXPECT_LT(k.Right, image.Width());
        EXPECT_LT(k.Bottom, image.Height());
    }
    // Enter: the key at the bottom right
    TPatch enter = keys.front();
    for (const TPatch &k : keys)
        if (k.Bottom > enter.Bottom || (k.Bottom == enter.Bottom && k.Right > enter.Right))
            enter = k;
    // its caption (the keys' orange) whole in its lower half: "Enter" is
    // some 30 pixels wide
    int first = image.Width(), last = -1;
    for (int y = (enter.Top + enter.Bottom) / 2; y < enter.Bottom; ++y)
        for (int x = enter.Left; x < enter.Right; ++x) {
            const uint32_t p = image.Row(y)[x] & 0xFFFFFF;
            const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (r > 200 && g > 60 && g < 190 && b < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    EXPECT_GE(last - first + 1, 24) << "the Enter caption spans " << first << ".." << last << " in "
                                     << enter.Left << ".." << enter.Right;
    screen.Click(dialog, (enter.Left + enter.Right) / 2, enter.Bottom - 6);
    EXPECT_TRUE(screen.WaitMain(dialog)) << screen.Client->Output();
    screen.Client->Signal(SIGTERM);
    EXPECT_EQ(screen.Client->Wait(), 0) << screen.Client->Output();
}

TEST(RunAsUser, TwoClientsSitAtOneTableAndTheDemoGameStartsInBoth)
{
    TTwoPlayers players;
    if (!players.HaveDisplays())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_NO_FATAL_FAILURE(players.LogInBoth());
    TProgram &platform = players.Servers.Platform;
    auto &seats = players.Seats;

    const std::string ruleTitle = kit::Utf8("规则设置"), tableTitle = kit::Utf8("第1号桌");
    std::pair<int, int> taken{-100, -100}; // the chair the first player clicked
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        // the card list: expand the demo game, then open its second area
        // the areas' row appears under the game: its icon replaces the list's plain background
        ASSERT_TRUE(screen.ExpandNodeAndWaitChange(43, 303, 87, 343)) << players.Outputs();
        screen.Click(screen.Main, 140, 343);
        // entering the room asks for a table rule once: Escape declines
        const Window rules = screen.WaitWindow(ruleTitle);
        ASSERT_NE(rules, 0u) << players.Outputs();
        screen.PointAt(rules, 60, 10);
        PressKey(screen.X, XK_Escape);
        ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(screen.X, ruleTitle).empty(); })) << players.Outputs();
        // each player takes a chair of the first table the other did not take
        std::vector<std::pair<int, int>> chairs;
        win::TSurface image;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            chairs = FirstTableChairs(image);
            std::erase_if(chairs, [&](const auto &C) {
                return std::abs(C.first - taken.first) < 20 && std::abs(C.second - taken.second) < 20;
            });
            return !chairs.empty() || !screen.Running();
        })) << players.Outputs();
        ASSERT_FALSE(chairs.empty()) << players.Outputs();
        // the room as the player sees it, for a look at the page's layout
        kit::WritePng(kit::GoldenOutDir() + "/run-card-room-" + seat.Account + ".png", image);
        taken = chairs.front();
        screen.Click(screen.Main, taken.first, taken.second);
        ASSERT_NE(screen.WaitWindow(tableTitle), 0u) << players.Outputs();
    }
    const std::string started = "game started in room 20322 at table 100, players ";
    ASSERT_TRUE(players.WaitLogged(started)) << players.Outputs();
    const std::string seated = players.LoggedAfter(started);
    EXPECT_TRUE(seated == "10001,10002" || seated == "10002,10001") << platform.Output();

    // Each player's Draw is a move of the running game at the card server.
    ASSERT_NO_FATAL_FAILURE(players.BothDrawOnce(tableTitle, 100));

    players.EndBoth();
}

// Two players in one battle room, each on a display of his own: both open
// the LAN battle game's area from the battle list, enter its free room and
// see each other there with their virtual addresses; a chat line of one
// shows at the other; both press start, and the demo LAN games, started
// with the LAN hook, see each other through the room's game server.
TEST(RunAsUser, TwoClientsMeetInABattleRoomAndTheirLanGamesSeeEachOther)
{
    TTwoPlayers players;
    if (!players.HaveDisplays())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_NO_FATAL_FAILURE(players.LogInBoth());
    TProgram &platform = players.Servers.Platform;
    auto &seats = players.Seats;
    TPlayerScreen &first = players.First, &second = players.Second;
    const auto shot = [&](TSeat &Seat, const std::string &Step) {
        kit::WritePng(kit::GoldenOutDir() + "/run-battle-" + Step + "-" + Seat.Account + ".png",
                      Seat.Screen.Capture(Seat.Screen.Main));
    };
    for (TSeat &seat : seats)
        ASSERT_TRUE(seat.Screen.EnterLanFreeRoom(platform, seat.Account, [&] { shot(seat, "1-hall"); }))
            << players.Outputs();
    // Each sees the other, and a line of the first reaches the second.
    first.PointAt(first.Main, 420, 940);
    first.Click(first.Main, 420, 940);
    TypeKeys(first.X, "hello");
    PressKey(first.X, XK_Return);
    EXPECT_TRUE(kit::WaitUntil([&] {
        return platform.Output().find("battle: demo chats in room 900111") != std::string::npos;
    })) << players.Outputs();
    // the line shows in both rooms' chat panes (its first line's place)
    for (TSeat &seat : seats)
        EXPECT_TRUE(kit::WaitUntil([&] {
            const win::TSurface pane = seat.Screen.Capture(seat.Screen.Main);
            for (int y = 145; y < 165; ++y)
                for (int x = 380; x < 600; ++x)
                    if ((pane.Row(y)[x] & 0xFFFFFFu) != 0xFFFFFFu)
                        return true;
            return false;
        })) << seat.Account;
    for (TSeat &seat : seats)
        shot(seat, "2-room");
    // Both start the game: the demo LAN games find each other.
    for (TSeat &seat : seats)
        seat.Screen.Click(seat.Screen.Main, RoomGameStartX, RoomButtonsY);
    EXPECT_TRUE(kit::WaitUntil([&] {
        return first.Client->Output().find("seen 10.1.39.18") != std::string::npos &&
               second.Client->Output().find("seen 10.1.39.17") != std::string::npos;
    })) << players.Outputs();
    // Each room told the server its player's game runs.
    for (TSeat &seat : seats)
        EXPECT_TRUE(kit::WaitUntil([&] {
            return platform.Output().find(std::string("battle: ") + seat.Account + " fight state 1") !=
                   std::string::npos;
        })) << seat.Account << "\n" << players.Outputs();
    // Each game's window is closed as its player closes it: the room tells
    // the server the game is over.
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        const Window root = DefaultRootWindow(screen.X);
        kit::WritePng(kit::GoldenOutDir() + "/run-battle-3-game-" + seat.Account + ".png", screen.Capture(root));
        const Window game = screen.WaitWindow(std::string("BattleLan - ") + seat.Account);
        ASSERT_NE(game, 0u) << players.Outputs();
        screen.CloseWindow(game);
        EXPECT_TRUE(kit::WaitUntil([&] {
            return platform.Output().find(std::string("battle: ") + seat.Account + " fight state 0") !=
                   std::string::npos;
        })) << players.Outputs();
    }
    players.EndBoth();
}

// Two players in the demo game's big room, each on a display of his own:
// both open it from the card list, see the game's introduction page and
// press its play button; while the server arranges them the arrange
// animation shows; then both sit at one table and the demo game starts in
// both game windows, each player's first draw reaching the card server.
TEST(RunAsUser, TwoClientsAskToPlayInTheBigRoomAndAreArrangedAtOneTable)
{
    TTwoPlayers players;
    if (!players.HaveDisplays())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_NO_FATAL_FAILURE(players.LogInBoth());
    TProgram &platform = players.Servers.Platform;
    auto &seats = players.Seats;
    std::pair<int, int> play[2];

    // Each opens the big room (the demo game's third area) and finds the
    // introduction page's play button.
    for (size_t i = 0; i < 2; ++i) {
        TSeat &seat = seats[i];
        TPlayerScreen &screen = seat.Screen;
        ASSERT_TRUE(screen.ExpandNodeAndWaitChange(43, 303, 87, 343)) << players.Outputs();
        screen.Click(screen.Main, 140, 363);
        win::TSurface image;
        std::vector<TPatch> buttons;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            buttons = PatchesOf(image, BigRoomPlayButton, 2000);
            return !buttons.empty() || !screen.Running();
        }, 60)) << players.Outputs();
        ASSERT_FALSE(buttons.empty()) << players.Outputs();
        kit::WritePng(kit::GoldenOutDir() + "/run-big-room-" + seat.Account + ".png", image);
        play[i] = {buttons[0].CenterX(), buttons[0].CenterY()};
    }
    // Both ask to play; the first sees the arrange animation while waiting.
    for (size_t i = 0; i < 2; ++i) {
        seats[i].Screen.Click(seats[i].Screen.Main, play[i].first, play[i].second);
        ASSERT_TRUE(players.WaitLogged(std::string("user ") + seats[i].UserId + " waits to be arranged"))
            << players.Outputs();
    }
    kit::WritePng(kit::GoldenOutDir() + "/run-big-room-arranging.png", players.First.Capture(players.First.Main));
    const std::string started = "game started at table 0, players ";
    ASSERT_TRUE(players.WaitLogged(started, 30)) << players.Outputs();
    EXPECT_EQ(players.LoggedAfter(started), "10001,10002") << platform.Output();

    // The game window opens for both; each player's draw is a move of the game.
    ASSERT_NO_FATAL_FAILURE(players.BothDrawOnce(kit::Utf8("第1号桌"), 0, [](TSeat &Seat, Window Game) {
        kit::WritePng(kit::GoldenOutDir() + "/run-big-room-game-" + Seat.Account + ".png", Seat.Screen.Capture(Game));
    }));

    players.EndBoth();
}

// A new player (the guide switched on, as the demo installation ships it)
// logs in: the card-game guide shows its page over the main window; its
// button for the demo game's practice area closes it and enters that area
// at the card server; then the badge in the main window's corner animates,
// and a click on it brings the guide back.
TEST(RunAsUser, TheGuideGreetsANewPlayerAndLeadsIntoACardArea)
{
    TPlayerScreen player;
    if (!player.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    player.Client = servers.StartClientOn(player.Xvfb.Display(), "newcomer", true);
    ASSERT_TRUE(player.Client->Started());
    player.X = XOpenDisplay(player.Xvfb.Display().c_str());
    ASSERT_NE(player.X, nullptr);
    const auto outputs = [&] { return "platform:\n" + platform.Output() + "\nclient:\n" + player.Client->Output(); };
    ASSERT_TRUE(player.LogIn("demo")) << outputs();

    const std::string guideTitle = kit::Utf8("游戏指引");
    const Window guide = player.WaitWindow(guideTitle);
    ASSERT_NE(guide, 0u) << outputs();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(player.X, guide, &attrs));
    EXPECT_EQ(attrs.width, 848);
    EXPECT_EQ(attrs.height, 616);
    // the page's blue once the engine has drawn it
    const bool drawn = kit::WaitUntil([&] {
        const unsigned long p = player.Pixel(guide, 20, 300);
        return p == 0x2B5F9E || !player.Running();
    }, 50);
    Screenshot(player.X, guide, 0, 0, 848, 616, "RunGuidePage");
    ASSERT_TRUE(drawn) << std::hex << player.Pixel(guide, 20, 300) << "\n" << outputs();

    // "进入高低牌练习场": the guide closes and the practice area opens
    player.Click(guide, 424, 335);
    EXPECT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, guideTitle).empty() || !player.Running(); }))
        << outputs();
    EXPECT_TRUE(kit::WaitUntil([&] {
        return platform.Output().find("card area 2031: user 10001 logs in") != std::string::npos || !player.Running();
    }, 20)) << outputs();
    // entering the room asks for a table rule once: Escape declines
    const std::string ruleTitle = kit::Utf8("规则设置");
    const Window rules = player.WaitWindow(ruleTitle);
    ASSERT_NE(rules, 0u) << outputs();
    player.PointAt(rules, 60, 10);
    PressKey(player.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, ruleTitle).empty(); })) << outputs();
    EXPECT_TRUE(player.Running()) << outputs();

    // the badge: 100 x 110 at 30 from the right and 60 from the bottom
    ASSERT_TRUE(XGetWindowAttributes(player.X, player.Main, &attrs));
    const int badgeLeft = attrs.width - 130, badgeTop = attrs.height - 170;
    const std::vector<unsigned long> first =
        Screenshot(player.X, player.Main, badgeLeft, badgeTop, 100, 110, "RunBadgeFirst");
    ASSERT_FALSE(first.empty());
    std::vector<unsigned long> later;
    const bool animates = kit::WaitUntil([&] {
        later = Screenshot(player.X, player.Main, badgeLeft, badgeTop, 100, 110, "RunBadgeLater");
        return (!later.empty() && later != first) || !player.Running();
    }, 20);
    EXPECT_TRUE(animates && player.Running()) << outputs();
    Screenshot(player.X, player.Main, 0, 0, attrs.width, attrs.height, "RunMainWindow");

    // a click on the badge's lower part shows the guide again, once no
    // notice of the log-in stands over it (they stay on top in the corner)
    EXPECT_TRUE(kit::WaitUntil(
        [&] { return ShownAt(player.X, player.Main, badgeLeft + 50, badgeTop + 98) || !player.Running(); }));
    player.Click(player.Main, badgeLeft + 50, badgeTop + 98);
    EXPECT_NE(player.WaitWindow(guideTitle), 0u) << outputs();

    player.Client->Signal(SIGTERM);
    EXPECT_EQ(player.Client->Wait(), 0) << outputs();
}

TEST(RunAsUser, WithoutADisplayTheClientSaysSo)
{
    kit::TempDir dir;
    const char *old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    TProgram client({GH_GAMEHALL_EXE, GH_DEMO_INSTALL_DIR}, dir.File("client.log"));
    const int code = client.Wait();
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(code, 1);
    EXPECT_NE(client.Output().find("no display"), std::string::npos) << client.Output();
}

TEST(RunAsUser, TheDemoWebServerAnswersEveryUrlOfTheDemoInstallation)
{
    kit::TempDir dir;
    TProgram web({GH_DEMO_WEB_SERVER_EXE, "--port", "0"}, dir.File("web.log"));
    ASSERT_TRUE(kit::WaitUntil([&] { return web.ListeningPort("port") > 0; })) << web.Output();
    const int port = web.ListeningPort("port");

    // Every key of the demo URL table names a page of the site.
    std::ifstream urls(std::string(GH_DEMO_INSTALL_DIR) + "/Urls.ini");
    std::string line;
    int keys = 0;
    while (std::getline(urls, line)) {
        const size_t slash = line.find("18080/");
        if (slash == std::string::npos)
            continue;
        std::string page = line.substr(slash + 5);
        while (!page.empty() && (page.back() == '\r' || page.back() == ' '))
            page.pop_back();
        ++keys;
        std::string body;
        EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page, body), web::THttpResult::Ok)
            << page;
        // The hall's version list is the update site's signed list.
        if (page.rfind("/update/", 0) == 0) {
            EXPECT_NE(body.find("[UnpackVersion]"), std::string::npos) << page;
            EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page + ".sig", body),
                      web::THttpResult::Ok);
            continue;
        }
        if (page == "/GetMsgCount") {
            // the message count: a number that changes from one fetch to the next
            std::string again;
            ASSERT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page + "?UserID=10001", again),
                      web::THttpResult::Ok);
            EXPECT_FALSE(body.empty());
            EXPECT_EQ(body.find_first_not_of("0123456789"), std::string::npos) << body;
            EXPECT_EQ(again, std::to_string(std::stoi(body) + 1));
            continue;
        }
        if (page == "/TipsScript.ini") {
            // the tips: ini text with the three sections
            for (const char *section : {"[Public]", "[CardGame]", "[BattleGame]"})
                EXPECT_NE(body.find(section), std::string::npos) << section;
            continue;
        }
        EXPECT_NE(body.find("<html"), std::string::npos) << page;
    }
    // every key the client reads, the self-info panel's ten links among them;
    // the exchange service and the free-bean claim are the platform server's
    EXPECT_EQ(keys, 39);
    // Nothing outside the site folder is served.
    for (const char *path : {"/%2e%2e/CMakeLists.txt", "/..%2fCMakeLists.txt", "/no-such-page.html"}) {
        std::string body;
        EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + path, body),
                  web::THttpResult::HttpStatus)
            << path;
    }
}

} // namespace
