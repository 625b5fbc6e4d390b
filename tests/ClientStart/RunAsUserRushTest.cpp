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

// The demo installation's rush pictures: the tile's leave button (its enter
// button's green is the kit's).
constexpr uint32_t RushLeaveRed = 0xBE4628;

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
    TTwoPlayers players;
    if (!players.HaveDisplays())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_NO_FATAL_FAILURE(players.LogInBoth());
    auto &seats = players.Seats;
    const auto shot = [&](TSeat &Seat, const std::string &Step, Window W) {
        kit::WritePng(kit::GoldenOutDir() + "/run-rush-" + Step + "-" + Seat.Account + ".png", Seat.Screen.Capture(W));
    };

    // Each opens the rush game's areas in the card list and enters the
    // match by a double click on its area; the hall shows the level tiles,
    // the open levels' enter buttons green.
    std::vector<TPatch> enter;
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        ASSERT_TRUE(screen.ExpandNodeAndWaitChange(43, 323, 87, 343)) << players.Outputs();
        // A click on an area enters it (a second click while the page opens
        // would ask again); on a busy machine the click can come before the
        // expanded rows are drawn, so the area is clicked again (at most
        // three times) while its log-in has not come within half a minute.
        const std::string logsIn = std::string("rush area 2041: user ") + seat.UserId + " logs in";
        for (int attempt = 0; attempt < 3 && !players.Logged(logsIn) && screen.Running(); ++attempt) {
            screen.Click(screen.Main, 140, 343);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!players.Logged(logsIn) && screen.Running() && std::chrono::steady_clock::now() < deadline)
                kit::WaitUntil(
                    [&] { return players.Logged(logsIn) || std::chrono::steady_clock::now() >= deadline; }, 20);
        }
        ASSERT_TRUE(players.Logged(logsIn) && screen.Running()) << players.Outputs();
        win::TSurface image;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            enter = PatchesLeftToRight(image, RushEnterGreen, 800);
            return enter.size() >= 2 || !screen.Running();
        }, 50)) << players.Outputs();
        kit::WritePng(kit::GoldenOutDir() + "/run-rush-1-hall-" + seat.Account + ".png", image);
        ASSERT_GE(enter.size(), 2u) << players.Outputs();
    }

    // Both queue on the first level: its question (it costs nothing) is
    // answered Yes with Enter; the tile's button turns to leave.
    const std::string askTitle = kit::Utf8("提示信息");
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        screen.Click(screen.Main, enter[0].CenterX(), enter[0].CenterY());
        const Window ask = screen.WaitWindow(askTitle);
        ASSERT_NE(ask, 0u) << players.Outputs();
        shot(seat, "2-ask", ask);
        screen.PointAt(ask, 60, 10);
        PressKey(screen.X, XK_Return);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return players.Logged(std::string("rush area 2041: user ") + seat.UserId + " queues on level 20411") ||
                   !screen.Running();
        }, 20)) << players.Outputs();
        std::vector<TPatch> leave;
        ASSERT_TRUE(kit::WaitUntil([&] {
            leave = PatchesOf(screen.Capture(screen.Main), RushLeaveRed, 800);
            return !leave.empty() || !screen.Running();
        }, 50)) << players.Outputs();
        ASSERT_FALSE(leave.empty()) << players.Outputs();
        EXPECT_LT(std::abs(leave[0].CenterX() - enter[0].CenterX()), 10) << "the first level's tile";
    }
    ASSERT_TRUE(players.WaitLogged("rush area 2041: table 1 of level 20411 starts", 50)) << players.Outputs();

    // The demo game opens in both game windows; each round both draw.
    const std::string tableTitle = kit::Utf8("第1号桌");
    std::vector<Window> games;
    for (TSeat &seat : seats) {
        games.push_back(seat.Screen.WaitWindow(tableTitle));
        ASSERT_NE(games.back(), 0u) << players.Outputs();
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
                if (players.Logged(drew) || !seats[i].Screen.Running())
                    return true;
                seats[i].Screen.Click(games[i], 412, 302);
                return false;
            }, 200)) << drew << "\n" << players.Outputs();
        }
    const std::string ends = "rush area 2041: table 1 ends, user ";
    ASSERT_TRUE(players.WaitLogged(ends)) << players.Outputs();
    const std::string log = players.Servers.Platform.Output();
    const std::string passed = log.substr(log.find(ends) + ends.size(), 5);
    TSeat &winner = passed == seats[0].UserId ? seats[0] : seats[1];
    TSeat &loser = passed == seats[0].UserId ? seats[1] : seats[0];
    ASSERT_TRUE(passed == winner.UserId) << log;

    // The other sees the failed dialog.
    const Window failed = loser.Screen.WaitWindow(askTitle);
    ASSERT_NE(failed, 0u) << players.Outputs();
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
    }, 50)) << players.Outputs();
    kit::WritePng(kit::GoldenOutDir() + "/run-rush-4-prize-" + winner.Account + ".png", image);
    ASSERT_FALSE(next.empty()) << players.Outputs();
    const Window prize = TopWindowAt(screen.X, next[0].CenterX(), next[0].CenterY());
    ASSERT_NE(prize, 0u);
    screen.Click(root, next[0].CenterX(), next[0].CenterY());
    ASSERT_TRUE(kit::WaitUntil([&] { return !Viewable(screen.X, prize) || !screen.Running(); }, 20))
        << players.Outputs();
    const Window cases = screen.WaitWindow(kit::Utf8("请选择一种进入条件"));
    ASSERT_NE(cases, 0u) << players.Outputs();
    shot(winner, "5-cases", cases);
    // OK, designed at (56, 291) + (37, 12) inside the frame's designed border
    // (10 pixels, 40 at the top): the skin's border (sides and bottom alike)
    // is what the window has beyond the designed client area of 454 x 288.
    XWindowAttributes box{};
    ASSERT_TRUE(XGetWindowAttributes(screen.X, cases, &box));
    const int side = (box.width - 454) / 2, top = box.height - 288 - side;
    screen.Click(cases, 93 + side - 10, 303 + top - 40);
    ASSERT_TRUE(kit::WaitUntil([&] {
        return players.Logged(std::string("rush area 2041: user ") + winner.UserId + " queues on level 20412") ||
               !screen.Running();
    }, 20)) << players.Outputs();
    // his hall shows the second level's tile queued: its leave button
    ASSERT_TRUE(kit::WaitUntil([&] {
        image = screen.Capture(screen.Main);
        return !PatchesOf(image, RushLeaveRed, 800).empty() || !screen.Running();
    }, 50)) << players.Outputs();
    kit::WritePng(kit::GoldenOutDir() + "/run-rush-6-queued-" + winner.Account + ".png", image);
    const std::vector<TPatch> leave = PatchesOf(image, RushLeaveRed, 800);
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_GT(leave[0].Left, enter[0].Right) << "the second level's tile, right of the first";

    players.EndBoth();
}

} // namespace
