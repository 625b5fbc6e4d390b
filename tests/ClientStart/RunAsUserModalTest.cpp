// Modal windows as a new player meets them at log-in, by clicks on the real
// GameHall under a private X server, with and without a window manager: the
// player enters the practice area from the card-game guide and leaves; at
// his next log-in the guide greets him again while the hall reopens that
// area. The guide and the room's table-rule dialog never stand at the same
// time, and the rule dialog (modal) always stands above the main window it
// blocks and above the room's welcome note. Every wait is bounded.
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

// The titles within W (itself and a few levels down: a window manager's
// frame holds the window it decorates).
void TitlesWithin(Display *D, Window W, int Depth, std::vector<std::string> &Titles)
{
    if (std::string title = TitleOf(D, W); !title.empty())
        Titles.push_back(title);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (Depth == 0 || !XQueryTree(D, W, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i)
        TitlesWithin(D, children[i], Depth - 1, Titles);
    if (children)
        XFree(children);
}

// The place of the first viewable top-level window (or frame) holding a
// window whose title begins with Prefix, bottom to top; -1 when none shows.
int StackPlace(Display *D, const std::string &Prefix)
{
    const std::vector<Window> windows = ViewableWindows(D);
    for (size_t i = 0; i < windows.size(); ++i) {
        std::vector<std::string> titles;
        TitlesWithin(D, windows[i], 3, titles);
        for (const std::string &t : titles)
            if (t.rfind(Prefix, 0) == 0)
                return static_cast<int>(i);
    }
    return -1;
}

const std::string GuideTitle = kit::Utf8("游戏指引");
const std::string RuleTitle = kit::Utf8("规则设置");
const std::string NoteTitle = kit::Utf8("提示信息(");

// What the screen shows at each look: a fault seen at two looks in a row
// is kept in Fault (within one change of the screen, as one window goes
// while the next comes, a look may fall between the two).
struct TStackWatch
{
    Display *D;
    std::string Fault;
    bool SawRule = false;
    std::string Last;

    void Look()
    {
        const int guide = StackPlace(D, GuideTitle), rule = StackPlace(D, RuleTitle),
                  main = StackPlace(D, AppTitle), note = StackPlace(D, NoteTitle);
        std::string seen;
        if (rule >= 0) {
            SawRule = true;
            if (guide >= 0)
                seen = "the guide and the table-rule dialog show at the same time";
            else if (main >= 0 && rule < main)
                seen = "the table-rule dialog stands below the main window it blocks";
            else if (note >= 0 && rule < note)
                seen = "the table-rule dialog stands below the welcome note it blocks";
        }
        if (Fault.empty() && !seen.empty() && seen == Last) {
            Fault = seen;
            Screenshot(D, DefaultRootWindow(D), 0, 0, DisplayWidth(D, DefaultScreen(D)),
                       DisplayHeight(D, DefaultScreen(D)), "run-modal-fault");
        }
        Last = seen;
    }
};

// At the second log-in the guide's "进入高低牌练习场" enters the practice
// area while the guide stands modal: the room's rule dialog must come only
// once the guide has gone (it used to come, two runs in five, while the
// guide still stood, when the room's log-in was answered inside the guide's
// page close request).
class RunAsUserModal : public TDesktopRun
{
};

TEST_P(RunAsUserModal, TheGuideAndTheReopenedRoomsRuleDialogTakeTurnsAboveTheHall)
{
    TProgram &platform = Servers.Platform;
    const std::string step = GetParam() ? "run-modal-wm-" : "run-modal-";

    // The first log-in: the guide's "进入高低牌练习场" enters the practice
    // area, whose table-rule question is declined; then Exit.
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "newcomer", true);
    ASSERT_TRUE(Screen.Client->Started());
    const auto outputs = [this] { return Outputs(); };
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    Window guide = Screen.WaitWindow(GuideTitle);
    ASSERT_NE(guide, 0u) << outputs();
    // every look at the screen checks the stacking
    TStackWatch watch{Screen.X, "", false, ""};
    const auto clickPractice = [&](Window Guide, const std::string &Shot) {
        // the page's blue once the engine has drawn it
        if (!kit::WaitUntil([&] {
                watch.Look();
                return Screen.Pixel(Guide, 20, 300) == 0x2B5F9E || !Screen.Running();
            }, 50))
            return false;
        kit::WritePng(kit::GoldenOutDir() + "/" + step + Shot + ".png", Screen.Capture(DefaultRootWindow(Screen.X)));
        Screen.Click(Guide, 424, 335);
        return kit::WaitUntil([&] {
            watch.Look();
            return WindowsTitled(Screen.X, GuideTitle).empty() || !Screen.Running();
        }) && Screen.Running();
    };
    ASSERT_TRUE(clickPractice(guide, "1-guide")) << watch.Fault << "\n" << outputs();
    ASSERT_TRUE(kit::WaitUntil([&] {
        return platform.Output().find("card area 2031: user 10001 enters room") != std::string::npos ||
               !Screen.Running();
    })) << outputs();
    Window rules = Screen.WaitWindow(RuleTitle);
    ASSERT_NE(rules, 0u) << outputs();
    Screen.PointAt(rules, 60, 10);
    PressKey(Screen.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, RuleTitle).empty() || !Screen.Running(); }))
        << outputs();
    ASSERT_TRUE(Screen.ExitByToolBar()) << outputs();
    ASSERT_EQ(Screen.Client->Wait(), 0) << outputs();

    // The next log-in on the same installation: the guide greets him and
    // the hall reopens the practice area.
    Screen.Client = std::make_unique<TProgram>(
        std::vector<std::string>{GH_GAMEHALL_EXE, Servers.Dir.Path() + "/newcomer"}, Servers.Dir.File("newcomer2.log"));
    ASSERT_TRUE(Screen.Client->Started());
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    guide = 0;
    ASSERT_TRUE(kit::WaitUntil([&] {
        watch.Look();
        return (guide = FirstOf(WindowsTitled(Screen.X, GuideTitle))) != 0 || !Screen.Running();
    })) << outputs();
    ASSERT_NE(guide, 0u) << outputs();
    const bool closed = clickPractice(guide, "2-guide-again");
    EXPECT_EQ(watch.Fault, "") << outputs();
    ASSERT_TRUE(closed) << outputs();
    rules = 0;
    ASSERT_TRUE(kit::WaitUntil([&] {
        watch.Look();
        return (rules = FirstOf(WindowsTitled(Screen.X, RuleTitle))) != 0 || !Screen.Running();
    })) << outputs();
    ASSERT_NE(rules, 0u) << outputs();
    // the rule dialog a while longer: the welcome note may come meanwhile
    WaitAtMost(3, [&] {
        watch.Look();
        return !Screen.Running();
    });
    kit::WritePng(kit::GoldenOutDir() + "/" + step + "3-rules.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    EXPECT_TRUE(watch.SawRule);
    EXPECT_EQ(watch.Fault, "") << outputs();
    Screen.PointAt(rules, 60, 10);
    PressKey(Screen.X, XK_Escape);
    EXPECT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, RuleTitle).empty() || !Screen.Running(); }))
        << outputs();
    EXPECT_TRUE(Screen.Running()) << outputs();
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserModal, ::testing::Values(false, true),
                         [](const auto &Info) { return Info.param ? std::string("UnderOpenbox") : std::string("Bare"); });

} // namespace
