// The card-game guide that greets a new player after log-in, on the real
// GameHall under a private X server, with and without a window manager:
// its window comes onto the desktop with its page drawn, never as an empty
// box while the browser engine starts. Every wait is bounded.
#include <string>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

#include <X11/extensions/shape.h>

namespace {

using namespace runkit;

const std::string GuideWindowTitle = kit::Utf8("游戏指引");
// The page's blue at the guide's (20, 300), once the engine has drawn it.
constexpr unsigned long GuidePageBlue = 0x2B5F9E;

// Whether the window W shows anything on the desktop: its bounding shape
// holds at least one rectangle (a window never shaped holds its own).
bool ShapeShows(Display *D, Window W)
{
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(D, W, ShapeBounding, &count, &ordering);
    if (rects)
        XFree(rects);
    return count > 0;
}

class RunAsUserGuide : public TDesktopRun
{
};

TEST_P(RunAsUserGuide, TheGuideComesOntoTheDesktopWithItsPage)
{
    const std::string step = GetParam() ? "run-guide-wm-" : "run-guide-";
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "newcomer", true);
    ASSERT_TRUE(Screen.Client->Started());
    ASSERT_TRUE(Screen.LogIn("demo")) << Outputs();
    const Window guide = Screen.WaitWindow(GuideWindowTitle);
    ASSERT_NE(guide, 0u) << Outputs();
    // The moment it shows: once the client has drawn what it was drawing
    // then (it answered two pings, a pass of its loop apart), what it shows
    // is the page.
    ASSERT_TRUE(kit::WaitUntil([&] { return ShapeShows(Screen.X, guide) || !Screen.Running(); }, 20)) << Outputs();
    Answers(Screen.X, Screen.Main, 10);
    Answers(Screen.X, Screen.Main, 10);
    const unsigned long shown = Screen.Pixel(guide, 20, 300);
    kit::WritePng(kit::GoldenOutDir() + "/" + step + "shown.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    EXPECT_EQ(shown, GuidePageBlue) << std::hex << "the guide came onto the desktop without its page: " << shown;
    // and the page stays
    EXPECT_TRUE(kit::WaitUntil([&] { return Screen.Pixel(guide, 20, 300) == GuidePageBlue || !Screen.Running(); }))
        << Outputs();
    EXPECT_TRUE(Screen.Running()) << Outputs();
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserGuide, ::testing::Values(false, true), [](const auto &Info) {
    return Info.param ? std::string("UnderOpenbox") : std::string("Bare");
});

} // namespace
