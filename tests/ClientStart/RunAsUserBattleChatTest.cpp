// The battle room's chat as a player types it, with and without a window
// manager: a line sent too soon after the last is refused with a box the
// player sees in front of the hall, and the refused text stays in the send
// box. Every wait is bounded; without Xvfb the test is skipped.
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

// The room's send box, and the sign of the system pane's first line, in the
// main window.
constexpr int SendBoxX = 560, SendBoxY = 955;
constexpr int WelcomeSignX = 978, WelcomeSignY = 578;
constexpr unsigned long WelcomeSignRed = 0xE00000;

class RunAsUserBattleChat : public TDesktopRun
{
};

TEST_P(RunAsUserBattleChat, ALineTooSoonIsRefusedWithABoxInFront)
{
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    TProgram &platform = Servers.Platform;
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-battlechat-wm-" : "/run-battlechat-";
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    ASSERT_TRUE(Screen.EnterLanFreeRoom(platform, "demo")) << outputs();

    const std::string chats = "battle: demo chats in room";
    // the room is ready once its welcome line shows (the system sign's red)
    ASSERT_TRUE(kit::WaitUntil([&] {
        return Screen.Pixel(Screen.Main, WelcomeSignX, WelcomeSignY) == WelcomeSignRed || !Screen.Running();
    })) << outputs();
    // (a window manager looks at a click before it lets the window have it,
    // and on a loaded machine the keys typed next can reach the window
    // first, before the click put the focus in the box: that try is made
    // again)
    for (int attempt = 0; attempt < 3 && CountIn(platform.Output(), chats) == 0 && Screen.Running(); ++attempt) {
        Screen.Click(Screen.Main, SendBoxX, SendBoxY);
        TypeKeys(Screen.X, "abc1");
        PressKey(Screen.X, XK_Return);
        WaitAtMost(10, [&] { return CountIn(platform.Output(), chats) >= 1 || !Screen.Running(); });
    }
    ASSERT_EQ(CountIn(platform.Output(), chats), 1u) << outputs();
    // the next line at once: refused, and the box that says why stands in
    // front of the hall, where the player sees it
    TypeKeys(Screen.X, "abc2");
    PressKey(Screen.X, XK_Return);
    const Window box = Screen.WaitWindowTitledFrom(kit::Utf8("提示信息"));
    ASSERT_NE(box, 0u) << outputs();
    kit::WritePng(kit::GoldenOutDir() + step + "refused.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    EXPECT_GT(StackPlaceOf(Screen.X, box), StackPlaceOf(Screen.X, Screen.Main));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(Screen.X, box, &a));
    EXPECT_GT(a.width, 100);
    EXPECT_GT(a.height, 60);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(Screen.X, box, DefaultRootWindow(Screen.X), 0, 0, &x, &y, &child);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + a.width <= 1280 && y + a.height <= 1024) << x << "," << y;
    EXPECT_EQ(CountIn(platform.Output(), chats), 1u) << outputs();
    // its OK closes it
    Screen.PointAt(box, 40, 10);
    PressKey(Screen.X, XK_Return);
    EXPECT_TRUE(kit::WaitUntil([&] { return Screen.MapState(box) != IsViewable || !Screen.Running(); })) << outputs();
    EXPECT_EQ(CountIn(platform.Output(), chats), 1u) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserBattleChat, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
