// The rush match left as a player leaves it: from the card list into the
// match, a click on the hall's 退出, then on 是 in its question: the question
// and the page go at once. Three times in a row, the match entered again
// each time, with and without a window manager on the display. Then the
// same after each of a number of races played to their result box. Every
// wait is bounded; without Xvfb the test is skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// The demo installation's exit button of the rush hall, at rest.
constexpr uint32_t RushExitRed = 0x963C3C;

// Parameter: whether a window manager (openbox) runs on the display.
class RunAsUserRushExit : public TDesktopRun
{
};

TEST_P(RunAsUserRushExit, ExitAndYesCloseTheRushPage)
{
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    TProgram &platform = Servers.Platform;
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-rush-exit-wm-" : "/run-rush-exit-";
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    // the rush game's areas in the card list
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(43, 323, 87, 343)) << outputs();
    const std::string logsIn = "rush area 2041: user 10001 logs in";
    const auto exitButtons = [&] { return PatchesOf(Screen.Capture(Screen.Main), RushExitRed, 400); };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // into the match (a click that came before the rows were drawn is
        // made again)
        const size_t before = CountIn(platform.Output(), logsIn);
        for (int attempt = 0; attempt < 3 && CountIn(platform.Output(), logsIn) == before && Screen.Running();
             ++attempt) {
            Screen.Click(Screen.Main, 140, 343);
            kit::WaitUntil([&] { return CountIn(platform.Output(), logsIn) > before || !Screen.Running(); }, 20);
        }
        ASSERT_GT(CountIn(platform.Output(), logsIn), before) << outputs();
        std::vector<TPatch> exit;
        ASSERT_TRUE(kit::WaitUntil([&] { return !(exit = exitButtons()).empty() || !Screen.Running(); }, 50) &&
                    !exit.empty())
            << outputs();
        kit::WritePng(kit::GoldenOutDir() + step + std::to_string(round) + "-hall.png", Screen.Capture(Screen.Main));

        // 退出, then 是 as soon as the question shows
        Screen.Click(Screen.Main, exit[0].CenterX(), exit[0].CenterY());
        // (found inside a window manager's frame too)
        std::vector<TPatch> buttons;
        Window ask = 0;
        kit::WaitUntil([&] {
            ask = WindowTitledFrom(Screen.X, kit::Utf8("确认信息"));
            return (ask && (buttons = ButtonsOf(Screen.Capture(ask))).size() == 2) || !Screen.Running();
        });
        if (!ask)
            kit::WritePng(kit::GoldenOutDir() + step + std::to_string(round) + "-no-question.png",
                          Screen.Capture(DefaultRootWindow(Screen.X)));
        ASSERT_TRUE(ask && buttons.size() == 2) << outputs();
        Screen.Click(ask, buttons[0].CenterX(), buttons[0].CenterY());
        EXPECT_TRUE(kit::WaitUntil([&] { return Screen.MapState(ask) != IsViewable || !Screen.Running(); }))
            << outputs();
        EXPECT_TRUE(kit::WaitUntil([&] { return exitButtons().empty() || !Screen.Running(); }, 50))
            << "the page stayed after 是\n"
            << outputs();
        kit::WritePng(kit::GoldenOutDir() + step + std::to_string(round) + "-left.png", Screen.Capture(Screen.Main));
    }
    ASSERT_TRUE(Screen.Running()) << outputs();
}

// After a race: its result box (lost, or the prize of a won race) closed,
// then 退出 and 是 at once, inside the question's count-down: the page goes
// every time. Races in a row (three unless asked for more), each entered
// again from the card list; a demo player joins the lone player after a
// short wait.
class RunAsUserRushExitAfterARace : public TDesktopRun
{
protected:
    RunAsUserRushExitAfterARace() : TDesktopRun(200) {}
    // Closes a result box by a click at (Left, Top) once it has the
    // keyboard (the program and the desktop are done with its showing: a
    // window manager still framing it lets a click made meanwhile go by),
    // and waits for it to leave the screen. A box still standing with the
    // keyboard after a while is clicked again, at most twice.
    bool CloseByClick(Window Box, int Left, int Top)
    {
        const auto within = [](int Seconds, const std::function<bool()> &Condition) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
            kit::WaitUntil([&] { return Condition() || std::chrono::steady_clock::now() > end; }, 20);
            return Condition();
        };
        const auto gone = [&] { return Screen.MapState(Box) != IsViewable || !Screen.Running(); };
        for (int attempt = 0; attempt < 3; ++attempt) {
            within(10, [&] { return HasKeyboard(Screen.X, Box) || gone(); });
            if (gone())
                return Screen.Running();
            Screen.Click(Box, Left, Top);
            if (within(10, gone))
                return Screen.Running();
        }
        return false;
    }
};


// The number after the last Prefix in Text (0 when there is none).
int LastNumberAfter(const std::string &Text, const std::string &Prefix)
{
    const size_t at = Text.rfind(Prefix);
    return at == std::string::npos ? 0 : std::atoi(Text.c_str() + at + Prefix.size());
}

// The races to play: GH_RUSH_EXIT_RACES (1 to 100) when set, else 3, which
// keeps a run near a minute; 20 is the long check.
int RaceCount()
{
    const char *given = std::getenv("GH_RUSH_EXIT_RACES");
    const int count = given ? std::atoi(given) : 0;
    return count >= 1 && count <= 100 ? count : 3;
}

TEST_P(RunAsUserRushExitAfterARace, ExitAndYesCloseTheRushPageAfterEachRace)
{
    const int races = RaceCount();
    std::printf("rush races to play: %d (GH_RUSH_EXIT_RACES)\n", races);
    RecordProperty("Races", races);
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    TProgram &platform = Servers.Platform;
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-rush-race-exit-wm-" : "/run-rush-race-exit-";
    const auto shot = [&](int Race, const std::string &What, Window W) {
        kit::WritePng(kit::GoldenOutDir() + step + std::to_string(Race) + "-" + What + ".png", Screen.Capture(W));
    };
    const Window root = DefaultRootWindow(Screen.X);
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(43, 323, 87, 343)) << outputs();
    const std::string area = "rush area 2041: ";
    const std::string logsIn = area + "user 10001 logs in";
    const std::string queues = area + "user 10001 queues on level 20411";
    const std::string starts = " of level 20411 starts";
    const auto exitButtons = [&] { return PatchesOf(Screen.Capture(Screen.Main), RushExitRed, 400); };
    int lost = 0;
    for (int race = 1; race <= races; ++race) {
        SCOPED_TRACE(race);
        // into the match
        const size_t entered = CountIn(platform.Output(), logsIn);
        for (int attempt = 0; attempt < 3 && CountIn(platform.Output(), logsIn) == entered && Screen.Running();
             ++attempt) {
            Screen.Click(Screen.Main, 140, 343);
            kit::WaitUntil([&] { return CountIn(platform.Output(), logsIn) > entered || !Screen.Running(); }, 20);
        }
        ASSERT_GT(CountIn(platform.Output(), logsIn), entered) << outputs();
        std::vector<TPatch> enter;
        ASSERT_TRUE(kit::WaitUntil([&] {
            enter = PatchesOf(Screen.Capture(Screen.Main), RushEnterGreen, 800);
            std::sort(enter.begin(), enter.end(), [](const TPatch &A, const TPatch &B) { return A.Left < B.Left; });
            return enter.size() >= 2 || !Screen.Running();
        }, 50) && enter.size() >= 2) << outputs();

        // the first level: its question (free entry) answered Yes with Enter
        const size_t queued = CountIn(platform.Output(), queues);
        const size_t started = CountIn(platform.Output(), starts);
        Screen.Click(Screen.Main, enter[0].CenterX(), enter[0].CenterY());
        const Window ask = Screen.WaitWindow(kit::Utf8("提示信息"));
        ASSERT_NE(ask, 0u) << outputs();
        Screen.PointAt(ask, 60, 10);
        PressKey(Screen.X, XK_Return);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return CountIn(platform.Output(), queues) > queued || !Screen.Running();
        }, 20)) << outputs();
        ASSERT_TRUE(kit::WaitUntil([&] {
            return CountIn(platform.Output(), starts) > started || !Screen.Running();
        }, 50)) << outputs();
        const int table = LastNumberAfter(platform.Output(), area + "table ");
        ASSERT_GT(table, 0) << outputs();

        // the race: five draws against the demo player, in the game's
        // window (named after the table's place in its level)
        const Window game = Screen.WaitWindowTitledFrom(kit::Utf8("第"));
        ASSERT_NE(game, 0u) << outputs();
        const std::string ends = area + "table " + std::to_string(table) + " ends, user ";
        ASSERT_TRUE(Screen.PlayDemoGame(platform, game, ends)) << outputs();
        const bool won = LastNumberAfter(platform.Output(), ends) == 10001;
        lost += won ? 0 : 1;

        // its result box, closed: 关闭 of the failed box (its rightmost
        // button), or the prize dialog's close button beside its green one
        if (!won) {
            Window failed = 0;
            std::vector<TPatch> buttons;
            ASSERT_TRUE(kit::WaitUntil([&] {
                for (Window w : WindowsTitled(Screen.X, kit::Utf8("提示信息")))
                    if (w != ask && !(buttons = ButtonsOf(Screen.Capture(w))).empty())
                        failed = w;
                return failed != 0 || !Screen.Running();
            }, 50) && failed) << outputs();
            shot(race, "failed", failed);
            ASSERT_TRUE(CloseByClick(failed, buttons.back().CenterX(), buttons.back().CenterY())) << outputs();
        } else {
            std::vector<TPatch> next;
            ASSERT_TRUE(kit::WaitUntil([&] {
                next = PatchesOf(Screen.Capture(root), RushEnterGreen, 800);
                std::erase_if(next, [](const TPatch &P) { return P.Right - P.Left < 110; });
                return !next.empty() || !Screen.Running();
            }, 50) && !next.empty()) << outputs();
            const Window prize = TopWindowAt(Screen.X, next[0].CenterX(), next[0].CenterY());
            ASSERT_NE(prize, 0u);
            shot(race, "prize", prize);
            // its close button: 40 x 24 at (343, 303) of its client area,
            // which fills the window
            ASSERT_TRUE(CloseByClick(prize, 363, 315)) << outputs();
        }

        // 退出, then 是 as soon as the question shows
        std::vector<TPatch> exit;
        ASSERT_TRUE(kit::WaitUntil([&] { return !(exit = exitButtons()).empty() || !Screen.Running(); }, 50) &&
                    !exit.empty())
            << outputs();
        Screen.Click(Screen.Main, exit[0].CenterX(), exit[0].CenterY());
        std::vector<TPatch> buttons;
        const Window question = Screen.WaitQuestion(kit::Utf8("确认信息"), buttons);
        if (!question)
            shot(race, "no-question", root);
        ASSERT_TRUE(question && buttons.size() == 2) << outputs();
        Screen.Click(question, buttons[0].CenterX(), buttons[0].CenterY());
        const bool asked = kit::WaitUntil([&] { return Screen.MapState(question) != IsViewable || !Screen.Running(); });
        const bool left = kit::WaitUntil([&] { return exitButtons().empty() || !Screen.Running(); }, 50);
        if (!asked || !left)
            shot(race, "stayed", root);
        ASSERT_TRUE(asked) << "the question stayed after 是\n" << outputs();
        ASSERT_TRUE(left) << "the page stayed after 是 (" << (won ? "won" : "lost") << ")\n" << outputs();
    }
    ASSERT_TRUE(Screen.Running()) << outputs();
    RecordProperty("LostRaces", lost);
}

// A race takes about a quarter of a minute on a loaded machine: twenty
// races are asked for with GH_RUSH_EXIT_RACES=20.
INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserRushExitAfterARace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserRushExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
