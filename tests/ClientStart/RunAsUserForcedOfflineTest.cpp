// The forced log-out as a player meets it, on the real GameHall under a
// private X server, with and without a window manager: the account "kicked"
// is forced out by the demo server as soon as its hall is up, while the
// card-game guide greets the new player. The hall and every window of the
// player go together (the guide is never left alone on the screen), and the
// client ends by itself with code 0. Every wait is bounded.
#include <fstream>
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

const std::string GuideTitle = kit::Utf8("游戏指引");

// Whether the program has ended, without collecting its exit status (its
// Wait does that): it is gone or a zombie.
bool Ended(pid_t Pid)
{
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

class RunAsUserForcedOffline : public TDesktopRun
{
};

TEST_P(RunAsUserForcedOffline, TheGuideGoesWithTheHallAndTheClientEnds)
{
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "kicked", true);
    ASSERT_TRUE(Screen.Client->Started());
    const auto outputs = [this] { return Outputs(); };
    const std::string shot = kit::GoldenOutDir() + (GetParam() ? "/run-kicked-wm-" : "/run-kicked-");
    const Window dialog = Screen.WaitLoginDialog();
    ASSERT_NE(dialog, 0u) << outputs();
    Screen.PointAt(dialog, 40, 10);
    TypeKeys(Screen.X, "kicked");
    PressKey(Screen.X, XK_Tab);
    TypeKeys(Screen.X, "demo123");
    PressKey(Screen.X, XK_Return);
    const pid_t pid = Screen.Client->Pid();
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, AppTitle).empty() || Ended(pid); }, 20))
        << outputs();

    // Until the client ends: the guide never stands without the hall (two
    // looks in a row, as one window may go a moment before the other).
    int alone = 0, looks = 0;
    bool sawAlone = false, shotTaken = false;
    kit::WaitUntil(
        [&] {
            const bool hall = !WindowsTitled(Screen.X, AppTitle).empty();
            const bool guide = !WindowsTitled(Screen.X, GuideTitle).empty();
            alone = guide && !hall ? alone + 1 : 0;
            if (alone >= 2 && !sawAlone) {
                sawAlone = true;
                kit::WritePng(shot + "guide-left-alone.png", Screen.Capture(DefaultRootWindow(Screen.X)));
            }
            // the screen a little after the log-in, for a person to look at
            if (++looks == 20 && !shotTaken) {
                shotTaken = true;
                kit::WritePng(shot + "after-log-in.png", Screen.Capture(DefaultRootWindow(Screen.X)));
            }
            return Ended(pid);
        },
        60);
    EXPECT_FALSE(sawAlone) << "the guide stood alone on the screen after the hall went\n" << outputs();
    EXPECT_EQ(Screen.Client->Wait(), 0) << outputs();
    // it was forced out: its bulletin log-in brought the push
    EXPECT_NE(Servers.Platform.Output().find("received 0x8001"), std::string::npos) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserForcedOffline, ::testing::Values(false, true),
                         [](const auto &Info) { return Info.param ? std::string("UnderOpenbox") : std::string("Bare"); });

} // namespace
