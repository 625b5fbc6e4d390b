// A popup menu as a player opens it, with and without a window manager: at
// a practice table the game window stands over the hall, and a right click
// on the room's user list raises the hall and opens the user's menu in
// front of it, while the game window, which the hall owns, stays over the
// hall and takes its clicks. Every wait is bounded; without Xvfb the test
// is skipped.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: it brings in Xlib, whose macros (None, Success, Status) clash with
// names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// The card list's expander of the demo game and its practice room's row;
// the card room's user list, its first row and the rows' height.
constexpr int MenuListX = 43, MenuDemoGameRow = 303, MenuPracticeRow = MenuDemoGameRow + 20;
constexpr int MenuUserListX = 1100, MenuUserListTop = 186, MenuUserRowHeight = 19;

class RunAsUserMenu : public TDesktopRun
{
};

TEST_P(RunAsUserMenu, AUserMenuOpensInFrontOfTheHallTheClickRaised)
{
    Screen.Client = Servers.StartClientOn(Screen.Xvfb.Display(), "demo");
    ASSERT_TRUE(Screen.Client->Started());
    const auto outputs = [this] { return Outputs(); };
    const std::string step = GetParam() ? "/run-menu-wm-" : "/run-menu-";
    ASSERT_TRUE(Screen.LogIn("demo")) << outputs();
    ASSERT_TRUE(Screen.ExpandNodeAndWaitChange(MenuListX, MenuDemoGameRow, 87, MenuPracticeRow + 20)) << outputs();
    ASSERT_TRUE(Screen.EnterCardRoom(MenuPracticeRow)) << outputs();
    const Window game = Screen.SitAtFirstTable();
    ASSERT_NE(game, 0u) << outputs();
    ASSERT_TRUE(kit::WaitUntil([&] {
        return StackPlaceOf(Screen.X, game) > StackPlaceOf(Screen.X, Screen.Main) || !Screen.Running();
    })) << outputs();

    // the rows in turn until one has a menu (the player's own has none)
    Window menu = 0;
    for (int row = 0; row < 4 && !menu && Screen.Running(); ++row) {
        const std::vector<Window> before = ViewableWindows(Screen.X);
        Screen.RightClick(Screen.Main, MenuUserListX, MenuUserListTop + row * MenuUserRowHeight);
        WaitAtMost(10, [&] {
            for (Window w : ViewableWindows(Screen.X))
                if (std::find(before.begin(), before.end(), w) == before.end() && TitleOf(Screen.X, w).empty())
                    menu = w;
            return menu != 0 || !Screen.Running();
        });
    }
    ASSERT_NE(menu, 0u) << outputs();
    // the menu stands over the hall the click raised, and the game window
    // the hall owns stays over the hall
    EXPECT_TRUE(kit::WaitUntil([&] {
        return StackPlaceOf(Screen.X, menu) > StackPlaceOf(Screen.X, Screen.Main) || !Screen.Running();
    })) << StackPlaceOf(Screen.X, menu) << " under " << StackPlaceOf(Screen.X, Screen.Main) << "\n"
        << outputs();
    EXPECT_GT(StackPlaceOf(Screen.X, game), StackPlaceOf(Screen.X, Screen.Main)) << outputs();
    kit::WritePng(kit::GoldenOutDir() + step + "user-menu.png", Screen.Capture(DefaultRootWindow(Screen.X)));
    Screen.PointAt(menu, 40, 12);
    PressKey(Screen.X, XK_Escape);
    EXPECT_TRUE(kit::WaitUntil([&] { return Screen.MapState(menu) != IsViewable || !Screen.Running(); }))
        << outputs();
    // the game window, still over the hall, takes the click on its Draw
    EXPECT_GT(StackPlaceOf(Screen.X, game), StackPlaceOf(Screen.X, Screen.Main));
    constexpr int MenuDrawX = 412, MenuDrawY = 302;
    const win::TSurface shown = Screen.Capture(game);
    Screen.Click(game, MenuDrawX, MenuDrawY);
    EXPECT_TRUE(kit::WaitUntil([&] { return !SameImage(Screen.Capture(game), shown) || !Screen.Running(); }, 20))
        << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserMenu, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
