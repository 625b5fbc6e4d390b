// The platform server killed while a card room's wait stands, on the real
// GameHall under a private X server, with and without a window manager: the
// table-rule dialog that opens as the room is entered goes with the room's
// page, and the drop message stands alone in front with the keyboard
// focus. Every wait is bounded.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The card list and the demo card game expanded: rows of 20 pixels, the
// practice area first under the demo card game.
constexpr int WaitsListX = 43, WaitsAreaX = 140;
constexpr int WaitsDemoGameRow = 303, WaitsPracticeRow = WaitsDemoGameRow + 20;

const std::string WaitsRuleTitle = kit::Utf8("规则设置");
const std::string WaitsDropTitle = kit::Utf8("提示信息");

class RunAsUserWaits : public TDesktopRun
{
};

TEST_P(RunAsUserWaits, TheRuleDialogGoesWithItsPageWhenTheServerDies)
{
    const std::string step = GetParam() ? "run-waits-wm-" : "run-waits-";
    const auto shot = [&](const std::string &Name) {
        kit::WritePng(kit::GoldenOutDir() + "/" + step + Name + ".png", Screen.Capture(DefaultRootWindow(Screen.X)));
    };
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    ASSERT_TRUE(Screen.LogIn("demo")) << Outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(WaitsListX, WaitsDemoGameRow, 87, WaitsPracticeRow + 20))
        << Outputs();

    // The practice room: its table-rule dialog stands.
    Screen.Click(Screen.Main, WaitsAreaX, WaitsPracticeRow);
    const Window rules = Screen.WaitWindow(WaitsRuleTitle);
    ASSERT_NE(rules, 0u) << Outputs();
    shot("1-rules");

    // The platform server dies.
    Servers.Platform.Signal(SIGKILL);
    const Window drop = Screen.WaitWindow(WaitsDropTitle);
    ASSERT_NE(drop, 0u) << Outputs();
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, WaitsRuleTitle).empty() || !Screen.Running(); }))
        << Outputs();
    // the drop message in front and with the keyboard
    const bool focused = kit::WaitUntil([&] { return HasKeyboard(Screen.X, drop) || !Screen.Running(); }, 10);
    shot("2-drop");
    EXPECT_TRUE(Screen.Running()) << Outputs();
    EXPECT_TRUE(WindowsTitled(Screen.X, WaitsRuleTitle).empty()) << "the rule dialog stayed";
    EXPECT_TRUE(focused && HasKeyboard(Screen.X, drop)) << "the drop message has no keyboard focus";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(Screen.X, drop, &a));
    EXPECT_TRUE(ShownAt(Screen.X, drop, a.width / 2, a.height / 2)) << "the drop message is not in front";
    // Return answers it: it had the keyboard
    PressKey(Screen.X, XK_Return);
    EXPECT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, WaitsDropTitle).empty() || !Screen.Running(); }))
        << Outputs();
    shot("3-home");
    EXPECT_TRUE(Screen.Running()) << Outputs();
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserWaits, ::testing::Values(false, true), [](const auto &Info) {
    return Info.param ? std::string("UnderOpenbox") : std::string("Bare");
});

} // namespace
