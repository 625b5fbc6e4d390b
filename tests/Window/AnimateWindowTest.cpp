/*
 * Checks that AnimateWindow takes a window straight to its final shown or hidden state while a
 * settable hook is told what was asked for, and that the menu parameters of SystemParametersInfoA
 * have defaults and can be changed. The hook only observes: the call gives the same result with
 * one set or with none. Both the hook and the parameters outlast a single call, so the fixture
 * clears them after each test, before the base class takes down its own state.
 */
#include "WinKit.h"

#include "win/WinAnimate.h"
#include "win/WinGdi.h"

using namespace win;

namespace wtest {
namespace {

class AnimateWindowTest : public WinFixture
{
protected:
    void TearDown() override
    {
        // A test's hook captures its local list by reference, so it must be gone before any later
        // animation could call it.
        SetAnimateWindowHook(nullptr);
        ResetMenuParameters();
        WinFixture::TearDown();
    }
};

TEST_F(AnimateWindowTest, ReachesTheFinalStateAtOnceAndTellsTheHook)
{
    HWND owner = Make("owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200);
    SetActiveWindow(owner);
    HWND popup = Make("popup", WS_POPUP, 10, 10, 50, 50, owner);
    std::vector<std::tuple<HWND, DWORD, DWORD, bool>> calls;
    // Visibility is read inside the hook, so the recorded true shows that the window is already
    // visible when the hook runs.
    SetAnimateWindowHook([&](HWND W, DWORD T, DWORD F) { calls.emplace_back(W, T, F, IsWindowVisible(W) != 0); });

    EXPECT_TRUE(AnimateWindow(popup, 125, AW_SLIDE | AW_VER_POSITIVE));
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(GetActiveWindow(), owner); // shown without taking the activation
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_tuple(popup, DWORD(125), DWORD(AW_SLIDE | AW_VER_POSITIVE), true));

    // showing a visible window and hiding a hidden one fail, as do invalid
    // flag mixes and handles
    EXPECT_FALSE(AnimateWindow(popup, 100, AW_BLEND));
    EXPECT_TRUE(AnimateWindow(popup, 100, AW_HIDE | AW_BLEND));
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_FALSE(AnimateWindow(popup, 100, AW_HIDE));
    EXPECT_FALSE(AnimateWindow(popup, 100, AW_BLEND | AW_CENTER));
    EXPECT_FALSE(AnimateWindow(reinterpret_cast<HWND>(uintptr_t(0xDEAD)), 100, AW_BLEND));
    // Two calls in all: the first show and the one successful hide. The refused calls never reach
    // the hook.
    EXPECT_EQ(calls.size(), 2u);

    // without a hook the call completes by itself
    SetAnimateWindowHook(nullptr);
    EXPECT_TRUE(AnimateWindow(popup, 100, AW_BLEND | AW_ACTIVATE));
    EXPECT_TRUE(IsWindowVisible(popup));
}

TEST_F(AnimateWindowTest, MenuSystemParametersHaveDefaultsAndCanBeSet)
{
    UINT delay = 0;
    // Each variable starts at the opposite of the expected default, so a query that reports
    // success without writing anything is caught.
    BOOL anim = FALSE, fade = TRUE, sel = TRUE;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &anim, 0));
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETMENUFADE, 0, &fade, 0));
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETSELECTIONFADE, 0, &sel, 0));
    EXPECT_EQ(delay, 400u);
    EXPECT_TRUE(anim);
    EXPECT_FALSE(fade);
    EXPECT_FALSE(sel);

    EXPECT_TRUE(SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 0, nullptr, 0));
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETMENUANIMATION, 0, nullptr, 0));
    // The new boolean is the pointer argument itself, not something it points to: nullptr sets
    // FALSE and 1 sets TRUE.
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETMENUFADE, 0, reinterpret_cast<void *>(1), 0));
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETSELECTIONFADE, 0, reinterpret_cast<void *>(1), 0));
    SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
    SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &anim, 0);
    SystemParametersInfoA(SPI_GETMENUFADE, 0, &fade, 0);
    SystemParametersInfoA(SPI_GETSELECTIONFADE, 0, &sel, 0);
    EXPECT_EQ(delay, 0u);
    EXPECT_FALSE(anim);
    EXPECT_TRUE(fade);
    EXPECT_TRUE(sel);

    EXPECT_FALSE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, nullptr, 0)); // nowhere to write
    RECT wa;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0)); // the others still answer
    EXPECT_FALSE(SystemParametersInfoA(0x7777, 0, &wa, 0));
}

} // namespace
} // namespace wtest
