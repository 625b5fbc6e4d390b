// The message boxes a player meets in the card room, by clicks on the real
// GameHall under a private X server, with and without a window manager: the
// room's welcome note, counting down in its title, is never hidden under the
// table-rule dialog that opens as the room is entered (it waits for the
// dialog and then stands in front, for the player to read), and once the
// player goes on to another area the note goes with the room's page instead
// of counting down over the next page. Every wait is bounded.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The card list, the demo card game and the rush game expanded: rows of 20
// pixels, the practice area first under the demo card game, the rush match
// first under the rush game.
constexpr int BoxesListX = 43, BoxesAreaX = 140;
constexpr int BoxesDemoGameRow = 303, BoxesPracticeRow = BoxesDemoGameRow + 20;
constexpr int BoxesRushGameRow = BoxesDemoGameRow + 80, BoxesRushRow = BoxesRushGameRow + 20;

const std::string BoxesRuleTitle = kit::Utf8("规则设置");
const std::string BoxesNoteTitle = kit::Utf8("提示信息(");

// Whether the screen shows W at its middle.
bool ShownAtItsMiddle(Display *D, Window W)
{
    XWindowAttributes a{};
    return XGetWindowAttributes(D, W, &a) && a.map_state == IsViewable && ShownAt(D, W, a.width / 2, a.height / 2);
}

// The seconds a note's title counts ("提示信息(12)": 12), 0 when it shows none.
int SecondsLeft(Display *D, Window Note)
{
    const std::string title = TitleOf(D, Note);
    if (title.rfind(BoxesNoteTitle, 0) != 0)
        return 0;
    return std::atoi(title.c_str() + BoxesNoteTitle.size());
}

class RunAsUserBoxes : public TDesktopRun
{
};

TEST_P(RunAsUserBoxes, TheWelcomeNoteIsNeverUnderTheRuleDialogAndGoesWithItsRoom)
{
    const std::string step = GetParam() ? "run-boxes-wm-" : "run-boxes-";
    const auto shot = [&](const std::string &Name) {
        kit::WritePng(kit::GoldenOutDir() + "/" + step + Name + ".png", Screen.Capture(DefaultRootWindow(Screen.X)));
    };
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    ASSERT_TRUE(Screen.LogIn("demo")) << Outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(BoxesListX, BoxesDemoGameRow, 87, BoxesPracticeRow + 20)) << Outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(BoxesListX, BoxesRushGameRow, 87, BoxesRushRow)) << Outputs();

    // The practice room: its table-rule dialog, then its welcome note.
    Screen.Click(Screen.Main, BoxesAreaX, BoxesPracticeRow);
    const Window rules = Screen.WaitWindow(BoxesRuleTitle);
    ASSERT_NE(rules, 0u) << Outputs();
    // a while with the dialog: no note may lie under it
    std::string hidden;
    WaitAtMost(3, [&] {
        if (const Window n = WindowTitledFrom(Screen.X, BoxesNoteTitle);
            n && FirstOf(WindowsTitled(Screen.X, BoxesRuleTitle)) && !ShownAtItsMiddle(Screen.X, n) &&
            hidden.empty()) {
            hidden = TitleOf(Screen.X, n);
            shot("0-hidden-note");
        }
        return !Screen.Running();
    });
    shot("1-rules");
    EXPECT_EQ(hidden, "") << "a note lay hidden under the rule dialog";
    Screen.PointAt(rules, 60, 10);
    PressKey(Screen.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(Screen.X, BoxesRuleTitle).empty() || !Screen.Running(); }))
        << Outputs();
    const Window note = Screen.WaitWindowTitledFrom(BoxesNoteTitle);
    ASSERT_NE(note, 0u) << Outputs();
    // on top at its middle, and its OK button on the screen where it stands
    const auto seen = [&] { return ShownAtItsMiddle(Screen.X, note) && ButtonsOf(Screen.Capture(note)).size() == 1; };
    const bool inFront = kit::WaitUntil([&] { return seen() || !Screen.Running(); }, 20);
    shot("2-note");
    EXPECT_TRUE(inFront && seen()) << "the welcome note is hidden";

    // The player goes on to the rush match while the note still counts
    // down: the note goes with the room's page. The note's own count is
    // the clock (the client counts it, late on a loaded machine as all it
    // does): the note went with the page when its title still counted.
    int left = SecondsLeft(Screen.X, note);
    ASSERT_GT(left, 3) << "the note counted down before the switch; the machine is too slow for this test";
    Screen.Click(Screen.Main, BoxesAreaX, BoxesRushRow);
    ASSERT_TRUE(kit::WaitUntil([&] {
        if (const int counted = SecondsLeft(Screen.X, note); counted > 0)
            left = counted;
        return Servers.Platform.Output().find("rush area 2041: user 10001 logs in") != std::string::npos ||
               !Screen.Running();
    })) << Outputs();
    ASSERT_TRUE(kit::WaitUntil([&] {
        if (const int counted = SecondsLeft(Screen.X, note); counted > 0)
            left = counted;
        return WindowTitledFrom(Screen.X, BoxesNoteTitle) == 0 || !Screen.Running();
    })) << Outputs();
    shot("3-rush");
    EXPECT_TRUE(Screen.Running()) << Outputs();
    EXPECT_GT(left, 1) << "the note stayed over the next page until its countdown ended";
    Screen.Client->Signal(SIGTERM);
    EXPECT_EQ(Screen.Client->Wait(), 0) << Outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserBoxes, ::testing::Values(false, true), [](const auto &Info) {
    return Info.param ? std::string("UnderOpenbox") : std::string("Bare");
});

} // namespace
