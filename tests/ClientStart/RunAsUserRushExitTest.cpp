// The rush match left as a player leaves it: from the card list into the
// match, a click on the hall's 退出, then on 是 in its question: the question
// and the page go at once. Three times in a row, the match entered again
// each time, with and without a window manager on the display. Every wait
// is bounded; without Xvfb the test is skipped.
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

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserRushExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
