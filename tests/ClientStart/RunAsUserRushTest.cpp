// The rush match run as its players run it: two GameHall clients, each on
// a private X server of its own, against the local platform server's rush
// match. Both open the card list, enter the match by a double click on its
// area, queue on the first level, are seated at one table and play the
// demo game by clicks in its window; the winner sees the prize dialog and
// goes on to the second level from it, the other sees the failed dialog.
// Every wait is bounded; screenshots of each step go to the test output
// folder. Without Xvfb the test is skipped.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The demo installation's rush pictures: the level tile's enter button and
// the prize dialog's button to the next level share one green; the tile's
// leave button.
constexpr uint32_t RushEnterGreen = 0x28963C;
constexpr uint32_t RushLeaveRed = 0xBE4628;

// The topmost viewable top-level window at the screen point (X, Y); 0 when none.
Window TopWindowAt(Display *D, int X, int Y)
{
    Window root = DefaultRootWindow(D), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(D, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i) { // bottom to top
        XWindowAttributes a{};
        if (XGetWindowAttributes(D, children[i], &a) && a.map_state == IsViewable && X >= a.x &&
            X < a.x + a.width && Y >= a.y && Y < a.y + a.height)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

bool Viewable(Display *D, Window W)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(D, W, &a) && a.map_state == IsViewable;
}

// The patches of Color in the window's image, left to right.
std::vector<TPatch> PatchesLeftToRight(const win::TSurface &Image, uint32_t Color, int MinPixels)
{
    std::vector<TPatch> patches = PatchesOf(Image, Color, MinPixels);
    std::sort(patches.begin(), patches.end(), [](const TPatch &A, const TPatch &B) { return A.Left < B.Left; });
    return patches;
}

TEST(RunAsUser, TwoClientsRaceInTheRushMatchAndTheWinnerGoesOn)
{
    TPlayerScreen first, second;
    if (!first.Xvfb.Ok() || !second.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    struct TSeat
    {
        TPlayerScreen &Screen;
        const char *Account;
        const char *UserId;
    } seats[] = {{first, "demo", "10001"}, {second, "guest", "10002"}};
    for (TSeat &seat : seats) {
        seat.Screen.Client = servers.StartClientOn(seat.Screen.Xvfb.Display(), seat.Account);
        ASSERT_TRUE(seat.Screen.Client->Started());
        seat.Screen.X = XOpenDisplay(seat.Screen.Xvfb.Display().c_str());
        ASSERT_NE(seat.Screen.X, nullptr);
    }
    const auto outputs = [&] {
        return "platform:\n" + platform.Output() + "\nfirst:\n" + first.Client->Output() + "\nsecond:\n" +
               second.Client->Output();
    };
    const auto logged = [&](const std::string &Line) { return platform.Output().find(Line) != std::string::npos; };
    const auto shot = [&](TSeat &Seat, const std::string &Step, Window W) {
        kit::WritePng(kit::GoldenOutDir() + "/run-rush-" + Step + "-" + Seat.Account + ".png", Seat.Screen.Capture(W));
    };
    for (TSeat &seat : seats)
        ASSERT_TRUE(seat.Screen.LogIn(seat.Account)) << seat.Account << "\n" << outputs();

    // Each opens the rush game's areas in the card list and enters the
    // match by a double click on its area; the hall shows the level tiles,
    // the open levels' enter buttons green.
    std::vector<TPatch> enter;
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        const unsigned long background = screen.Pixel(screen.Main, 87, 343);
        screen.Click(screen.Main, 43, 323);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return screen.Pixel(screen.Main, 87, 343) != background || !screen.Running();
        })) << outputs();
        // A click on an area enters it (a second click while the page opens
        // would ask again); on a busy machine the click can come before the
        // expanded rows are drawn, so the area is clicked again (at most
        // three times) while its log-in has not come within half a minute.
        const std::string logsIn = std::string("rush area 2041: user ") + seat.UserId + " logs in";
        for (int attempt = 0; attempt < 3 && !logged(logsIn) && screen.Running(); ++attempt) {
            screen.Click(screen.Main, 140, 343);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!logged(logsIn) && screen.Running() && std::chrono::steady_clock::now() < deadline)
                kit::WaitUntil([&] { return logged(logsIn) || std::chrono::steady_clock::now() >= deadline; }, 20);
        }
        ASSERT_TRUE(logged(logsIn) && screen.Running()) << outputs();
        win::TSurface image;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            enter = PatchesLeftToRight(image, RushEnterGreen, 800);
            return enter.size() >= 2 || !screen.Running();
        }, 50)) << outputs();
        kit::WritePng(kit::GoldenOutDir() + "/run-rush-1-hall-" + seat.Account + ".png", image);
        ASSERT_GE(enter.size(), 2u) << outputs();
    }

    // Both queue on the first level: its question (it costs nothing) is
    // answered Yes with Enter; the tile's button turns to leave.
    const std::string askTitle = kit::Utf8("提示信息");
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        screen.Click(screen.Main, enter[0].CenterX(), enter[0].CenterY());
        const Window ask = screen.WaitWindow(askTitle);
        ASSERT_NE(ask, 0u) << outputs();
        shot(seat, "2-ask", ask);
        screen.PointAt(ask, 60, 10);
        PressKey(screen.X, XK_Return);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return logged(std::string("rush area 2041: user ") + seat.UserId + " queues on level 20411") ||
                   !screen.Running();
        }, 20)) << outputs();
        std::vector<TPatch> leave;
        ASSERT_TRUE(kit::WaitUntil([&] {
            leave = PatchesOf(screen.Capture(screen.Main), RushLeaveRed, 800);
            return !leave.empty() || !screen.Running();
        }, 50)) << outputs();
        ASSERT_FALSE(leave.empty()) << outputs();
        EXPECT_LT(std::abs(leave[0].CenterX() - enter[0].CenterX()), 10) << "the first level's tile";
    }
    ASSERT_TRUE(kit::WaitUntil([&] { return logged("rush area 2041: table 1 of level 20411 starts"); }, 50))
        << outputs();

    // The demo game opens in both game windows; each round both draw.
    const std::string tableTitle = kit::Utf8("第1号桌");
    std::vector<Window> games;
    for (TSeat &seat : seats) {
        games.push_back(seat.Screen.WaitWindow(tableTitle));
        ASSERT_NE(games.back(), 0u) << outputs();
        shot(seat, "3-game", DefaultRootWindow(seat.Screen.X));
    }
    // A player's game takes the next round once the other's card arrived:
    // his Draw is clicked again until the server has his card (a click in a
    // round he drew already does nothing).
    for (int round = 1; round <= 5; ++round)
        for (size_t i = 0; i < 2; ++i) {
            const std::string drew = std::string("rush area 2041: user ") + seats[i].UserId + " draws in round " +
                                     std::to_string(round) + " at table 1";
            ASSERT_TRUE(kit::WaitUntil([&] {
                if (logged(drew) || !seats[i].Screen.Running())
                    return true;
                seats[i].Screen.Click(games[i], 412, 302);
                return false;
            }, 200)) << drew << "\n" << outputs();
        }
    const std::string ends = "rush area 2041: table 1 ends, user ";
    ASSERT_TRUE(kit::WaitUntil([&] { return logged(ends); }, 20)) << outputs();
    const std::string log = platform.Output();
    const std::string passed = log.substr(log.find(ends) + ends.size(), 5);
    TSeat &winner = passed == seats[0].UserId ? seats[0] : seats[1];
    TSeat &loser = passed == seats[0].UserId ? seats[1] : seats[0];
    ASSERT_TRUE(passed == winner.UserId) << log;

    // The other sees the failed dialog.
    const Window failed = loser.Screen.WaitWindow(askTitle);
    ASSERT_NE(failed, 0u) << outputs();
    shot(loser, "4-failed", DefaultRootWindow(loser.Screen.X));

    // The winner sees the prize dialog; its button to the next level (wider
    // than the tiles' enter buttons of the same green) asks for the second
    // level's entry case, and OK queues him there with the first case, the
    // level token he just won.
    TPlayerScreen &screen = winner.Screen;
    const Window root = DefaultRootWindow(screen.X);
    std::vector<TPatch> next;
    win::TSurface image;
    ASSERT_TRUE(kit::WaitUntil([&] {
        image = screen.Capture(root);
        next = PatchesOf(image, RushEnterGreen, 800);
        std::erase_if(next, [](const TPatch &P) { return P.Right - P.Left < 110; });
        return !next.empty() || !screen.Running();
    }, 50)) << outputs();
    kit::WritePng(kit::GoldenOutDir() + "/run-rush-4-prize-" + winner.Account + ".png", image);
    ASSERT_FALSE(next.empty()) << outputs();
    const Window prize = TopWindowAt(screen.X, next[0].CenterX(), next[0].CenterY());
    ASSERT_NE(prize, 0u);
    screen.Click(root, next[0].CenterX(), next[0].CenterY());
    ASSERT_TRUE(kit::WaitUntil([&] { return !Viewable(screen.X, prize) || !screen.Running(); }, 20)) << outputs();
    const Window cases = screen.WaitWindow(kit::Utf8("请选择一种进入条件"));
    ASSERT_NE(cases, 0u) << outputs();
    shot(winner, "5-cases", cases);
    // OK, designed at (56, 291) + (37, 12) inside the frame's designed border
    // (10 pixels, 40 at the top): the skin's border (sides and bottom alike)
    // is what the window has beyond the designed client area of 454 x 288.
    XWindowAttributes box{};
    ASSERT_TRUE(XGetWindowAttributes(screen.X, cases, &box));
    const int side = (box.width - 454) / 2, top = box.height - 288 - side;
    screen.Click(cases, 93 + side - 10, 303 + top - 40);
    ASSERT_TRUE(kit::WaitUntil([&] {
        return logged(std::string("rush area 2041: user ") + winner.UserId + " queues on level 20412") ||
               !screen.Running();
    }, 20)) << outputs();
    // his hall shows the second level's tile queued: its leave button
    ASSERT_TRUE(kit::WaitUntil([&] {
        image = screen.Capture(screen.Main);
        return !PatchesOf(image, RushLeaveRed, 800).empty() || !screen.Running();
    }, 50)) << outputs();
    kit::WritePng(kit::GoldenOutDir() + "/run-rush-6-queued-" + winner.Account + ".png", image);
    const std::vector<TPatch> leave = PatchesOf(image, RushLeaveRed, 800);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_GT(leave[0].Left, enter[0].Right) << "the second level's tile, right of the first";

    for (TSeat &seat : seats) {
        EXPECT_TRUE(seat.Screen.Running()) << outputs();
        seat.Screen.Client->Signal(SIGTERM);
        EXPECT_EQ(seat.Screen.Client->Wait(), 0) << outputs();
    }
}

} // namespace
