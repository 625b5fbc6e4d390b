// Window-system behaviour a skinned shell relies on: the size message of a
// restore, the system character up the parent chain, window icons, the
// application's activation told to every top-level window, owned windows
// above their owner.
#include "WinKit.h"

using namespace win;
using wtest::WinFixture;
using Strings = std::vector<std::string>;

namespace {

class WinShell : public WinFixture
{
protected:
    // Logs "Tag:WM_NAME=wParam" for Msg on each of Windows.
    void LogParam(const std::vector<HWND> &Windows, UINT Msg)
    {
        for (HWND h : Windows)
            Handlers[h] = [this, h, Msg](UINT M, WPARAM W, LPARAM, LRESULT &) {
                if (M == Msg)
                    Seen.push_back(Tags[h] + "=" + std::to_string(W));
                return false;
            };
    }
    Strings Seen;
};

constexpr DWORD FramedPopup = WS_POPUP | WS_CAPTION | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;

TEST_F(WinShell, LeavingTheMinimizedStateTellsTheSizeStateEvenWhenTheRectangleStays)
{
    struct Case
    {
        const char *Name;
        std::vector<int> Before; // show commands before the minimize
        WPARAM Expected;
    };
    const Case cases[] = {
        {"restored", {SW_SHOW}, SIZE_RESTORED},
        {"maximized", {SW_SHOW, SW_MAXIMIZE}, SIZE_MAXIMIZED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        HWND a = Make("A", FramedPopup, 10, 10, 200, 100);
        for (int cmd : c.Before)
            ShowWindow(a, cmd);
        ShowWindow(a, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(a));
        LogParam({a}, WM_SIZE);
        ShowWindow(a, SW_RESTORE);
        EXPECT_FALSE(IsIconic(a));
        ASSERT_FALSE(Seen.empty());
        EXPECT_EQ(Seen.back(), "A=" + std::to_string(c.Expected));
        Seen.clear();
        DestroyWindow(a);
    }
}

TEST_F(WinShell, SystemCharactersClimbToTheTopLevelWindow)
{
    HWND top = Make("Top", FramedPopup | WS_VISIBLE, 0, 0, 300, 200);
    HWND mid = Make("Mid", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, top);
    HWND low = Make("Low", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, mid);
    SetFocus(low);
    Pump();
    Take();
    InjectKey(VK_MENU, true);
    InjectKey(VK_SPACE, true);
    InjectKey(VK_SPACE, false);
    InjectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(Take({"WM_SYSCHAR", "WM_SYSCOMMAND"}),
              (Strings{"Low:WM_SYSCHAR", "Mid:WM_SYSCHAR", "Top:WM_SYSCHAR", "Top:WM_SYSCOMMAND"}));
}

TEST_F(WinShell, WindowsKeepABigAndASmallIcon)
{
    HWND a = Make("A", FramedPopup, 0, 0, 100, 100);
    auto icon = [](int N) { return static_cast<LPARAM>(N); };
    EXPECT_EQ(SendMessageA(a, WM_SETICON, ICON_BIG, icon(11)), 0);
    EXPECT_EQ(SendMessageA(a, WM_SETICON, ICON_BIG, icon(12)), icon(11)); // the old one
    EXPECT_EQ(SendMessageA(a, WM_GETICON, ICON_BIG, 0), icon(12));
    EXPECT_EQ(SendMessageA(a, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageA(a, WM_GETICON, ICON_SMALL2, 0), icon(12)); // the big one stands in
    SendMessageA(a, WM_SETICON, ICON_SMALL, icon(13));
    EXPECT_EQ(SendMessageA(a, WM_GETICON, ICON_SMALL2, 0), icon(13));
    EXPECT_EQ(SendMessageA(a, WM_SETICON, ICON_BIG, 0), icon(12));
    EXPECT_EQ(SendMessageA(a, WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(WinShell, EveryTopLevelWindowHearsTheApplicationsActivation)
{
    HWND hidden = Make("Hidden", FramedPopup, 0, 0, 10, 10);
    HWND a = Make("A", FramedPopup, 0, 0, 100, 100);
    HWND b = Make("B", FramedPopup, 50, 50, 100, 100);
    HWND child = Make("Child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
    LogParam({hidden, a, b, child}, WM_ACTIVATEAPP);
    ShowWindow(a, SW_SHOW);
    std::sort(Seen.begin() + 1, Seen.end());
    EXPECT_EQ(Seen, (Strings{"A=1", "B=1", "Hidden=1"})); // the activated window first
    Seen.clear();
    ShowWindow(b, SW_SHOW); // activation moves inside the application: nothing
    EXPECT_TRUE(Seen.empty());
    ShowWindow(b, SW_HIDE);
    ShowWindow(a, SW_HIDE); // the last shown window goes: the application is inactive
    std::sort(Seen.begin() + 1, Seen.end());
    EXPECT_EQ(Seen, (Strings{"A=0", "B=0", "Hidden=0"}));
}

TEST_F(WinShell, OwnedWindowsStayAboveTheirOwner)
{
    HWND owner = Make("Owner", FramedPopup | WS_VISIBLE, 0, 0, 300, 300);
    HWND owned = Make("Owned", FramedPopup | WS_VISIBLE, 20, 20, 100, 100, owner);
    HWND other = Make("Other", FramedPopup | WS_VISIBLE, 40, 40, 100, 100);
    SetActiveWindow(other);
    EXPECT_EQ(GetTopLevelWindows().front(), other);
    SetActiveWindow(owner); // the owner comes up with what it owns above it
    std::vector<HWND> order = GetTopLevelWindows();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ((std::vector<HWND>{order[0], order[1], order[2]}), (std::vector<HWND>{owned, owner, other}));
    SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    order = GetTopLevelWindows();
    auto at = [&](HWND h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    EXPECT_LT(at(owned), at(owner)); // never below its owner
}

} // namespace
