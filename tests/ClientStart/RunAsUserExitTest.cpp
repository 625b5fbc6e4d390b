// The way out as a player takes it after a battle game: into the LAN battle
// game's free room, start the demo LAN game (the hall minimises itself for
// it), close the game (the hall comes back by itself), then the tool bar's
// Exit and Yes in its question: the client logs out at both servers and ends
// with code 0, with or without a window manager on the display. Every wait
// is bounded; without Xvfb the test is skipped.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros (None, Success, Status) clash with
// names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// Parameter: whether a window manager (openbox) runs on the display; it is
// the one that minimises and restores windows as a desktop does.
class RunAsUserExit : public TDesktopRun
{
};

TEST_P(RunAsUserExit, AfterABattleGameAndARestoredHallExitEndsTheClient)
{
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    TProgram &platform = Servers.Platform;
    TProgram &client = *Screen.Client;
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-exit-wm-" : "/run-exit-";
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();

    ASSERT_TRUE(Screen.EnterLanFreeRoom(platform, "demo")) << outputs();
    kit::WritePng(kit::GoldenOutDir() + step + "1-room.png", Screen.Capture(Screen.Main));
    // The game starts and the hall gets out of its way.
    const Window game = Screen.StartLanGame(platform, "demo");
    ASSERT_NE(game, 0u) << outputs();
    EXPECT_TRUE(kit::WaitUntil([&] { return Screen.MapState(Screen.Main) != IsViewable || !Screen.Running(); }))
        << outputs();
    // The player closes the game: the room tells the server it is over.
    Screen.CloseWindow(game);
    EXPECT_TRUE(kit::WaitUntil([&] {
        return platform.Output().find("battle: demo fight state 0") != std::string::npos || !Screen.Running();
    })) << outputs();
    // The hall comes back by itself once the game is over: without a window
    // manager nothing else could bring it back.
    ASSERT_TRUE(kit::WaitUntil([&] { return Screen.MapState(Screen.Main) == IsViewable || !Screen.Running(); }))
        << outputs();
    ASSERT_TRUE(Screen.Running()) << outputs();
    // drawn again: the tool bar's ground is no longer black
    EXPECT_TRUE(kit::WaitUntil([&] { return Screen.Pixel(Screen.Main, 700, 20) != 0 || !Screen.Running(); }))
        << outputs();
    kit::WritePng(kit::GoldenOutDir() + step + "2-restored.png", Screen.Capture(Screen.Main));

    // Exit, Yes: both servers hear the log-outs and the client ends by itself.
    ASSERT_TRUE(Screen.ExitByToolBar()) << outputs();
    EXPECT_EQ(client.Wait(), 0) << outputs();
    for (const char *logout : {"received 0x2002", "received 0x8003"})
        EXPECT_NE(platform.Output().find(logout), std::string::npos) << logout << "\n" << outputs();
    EXPECT_EQ(client.Output().find("Cannot focus"), std::string::npos) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
