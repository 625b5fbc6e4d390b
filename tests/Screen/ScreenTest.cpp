// The on-screen presenter on a real X server, with and without a window
// manager: pixels, shapes, input, moves, popups, and the start without a
// display.
#include <algorithm>
#include <cstdlib>

#include "ScreenKit.h"
#include "TestUtil.h"
#include "vcl/GbkText.h"
#include "win/WinButton.h"
#include "win/WinDialogs.h"
#include "win/WinEdit.h"
#include "win/WinPresenter.h"
#include "win/WinStatic.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

using namespace win;

namespace stest {
namespace {

constexpr COLORREF Red = 0x0000FF;   // COLORREF is 0x00BBGGRR
constexpr TPixel RedPixel = 0xFFFF0000u; // BGRA in memory

TPixel ScreenPixel(Display *D, int X, int Y)
{
    TSurface s;
    return ReadScreen(D, RECT{X, Y, X + 1, Y + 1}, s) ? s.Row(0)[0] : 0;
}

TEST_P(ScreenTest, FormOfControlsShowsOurComposedPixels)
{
    RegisterButtonClass();
    RegisterEditClass();
    RegisterStaticClass();
    HWND form = MakeForm("Controls", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 80, 320, 200, 0x00C0E0F0);
    CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 100, 30, form, 1, nullptr, nullptr);
    CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "text", WS_CHILD | WS_VISIBLE, 10, 50, 200, 24, form, 2, nullptr,
                    nullptr);
    CreateWindowExA(0, "Static", "label", WS_CHILD | WS_VISIBLE, 10, 90, 200, 20, form, 3, nullptr, nullptr);
    ShowWindow(form, SW_SHOW);
    ASSERT_TRUE(WaitShown(form));
    RECT wr;
    GetWindowRect(form, &wr);
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(X(), wr) == 0; })) << Mismatches(X(), wr) << " pixels differ";
    RECT xr;
    ASSERT_TRUE(XWindowRect(X(), ScreenWindowId(form), xr));
    EXPECT_EQ(xr.left, 100);
    EXPECT_EQ(xr.top, 80);
    EXPECT_EQ(xr.right, 420);
    EXPECT_EQ(xr.bottom, 280);

    // a change to one control reaches the screen as well
    SetWindowTextA(GetDlgItem(form, 3), "changed");
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(X(), wr) == 0; })) << Mismatches(X(), wr) << " pixels differ";
}

TEST_P(ScreenTest, ShapedWindowLeavesItsCornersClear)
{
    HWND w = MakeForm("Shaped", WS_POPUP, 200, 200, 200, 120, Red);
    SetWindowRgn(w, CreateRoundRectRgn(0, 0, 201, 121, 60, 60), FALSE);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    const std::pair<int, int> corners[] = {{201, 201}, {398, 201}, {201, 318}, {398, 318}};
    // the window's pixels and its shape reach the server in requests of
    // their own: wait for the whole picture, then say what differs
    EXPECT_TRUE(PumpUntil([&] {
        for (auto [x, y] : corners)
            if (ScreenPixel(X(), x, y) != 0xFF000000u)
                return false;
        return ScreenPixel(X(), 300, 260) == RedPixel && ScreenPixel(X(), 300, 200) == RedPixel &&
               ScreenPixel(X(), 200, 260) == RedPixel;
    }));
    for (auto [x, y] : corners)
        EXPECT_EQ(ScreenPixel(X(), x, y), 0xFF000000u) << x << "," << y;
    // the edges between the corners are the window's
    EXPECT_EQ(ScreenPixel(X(), 300, 200), RedPixel);
    EXPECT_EQ(ScreenPixel(X(), 200, 260), RedPixel);
}

TEST_P(ScreenTest, SyntheticClickPressesAButton)
{
    RegisterButtonClass();
    HWND form = MakeForm("Click", WS_POPUP, 300, 300, 200, 100, 0x00808080);
    CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE, 20, 20, 100, 40, form, 7, nullptr, nullptr);
    int clicks = 0;
    WNDPROC counting = MakeObjectInstance([&](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg == WM_COMMAND && LOWORD(W) == 7 && HIWORD(W) == BN_CLICKED)
            ++clicks;
        return DefWindowProcA(Wnd, Msg, W, L);
    });
    SetWindowLongPtrA(form, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(counting));
    ShowWindow(form, SW_SHOW);
    ASSERT_TRUE(WaitShown(form));
    FakeMove(X(), 370, 340);
    FakeButton(X(), 1, true);
    FakeButton(X(), 1, false);
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 370);
    EXPECT_EQ(p.y, 340);
    DestroyWindow(form);
    FreeObjectInstance(counting);
}

TEST_P(ScreenTest, TypedAsciiAndChineseReachAnEdit)
{
    RegisterEditClass();
    HWND form = MakeForm("Type", WS_POPUP, 100, 100, 300, 80, 0x00FFFFFF);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 280, 24, form, 1,
                                nullptr, nullptr);
    ShowWindow(form, SW_SHOW);
    SetFocus(edit);
    ASSERT_TRUE(WaitShown(form));
    // the desktop's focus is on the form before anything is typed
    ASSERT_TRUE(PumpUntil([&] {
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(X(), &f, &revert);
        return f == ScreenWindowId(form);
    }));
    FakeType(X(), {XK_a, XK_B, XK_c, XK_space, XK_1, 0x1004E2D, 0x1006587});
    std::string want = "aBc 1中文";
    EXPECT_TRUE(PumpUntil([&] { return GetWindowText(edit) == want; }))
        << kit::Utf8(GetWindowText(edit)) << " instead of " << kit::Utf8(want);
}

TEST_P(ScreenTest, DraggingTheCaptionMovesTheDesktopWindow)
{
    HWND w = MakeForm("Drag", WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 150, 300, 200, 0x00E0E0E0);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    int cy = 150 + GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
    FakeMove(X(), 300, cy);
    FakeButton(X(), 1, true);
    for (int i = 1; i <= 5; ++i)
        FakeMove(X(), 300 + 20 * i, cy + 18 * i);
    FakeButton(X(), 1, false);
    RECT want{300, 240, 600, 440}, ours{}, theirs{};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowRect(w, &ours);
        return XWindowRect(X(), ScreenWindowId(w), theirs) && EqualRect(&ours, &want) && EqualRect(&theirs, &want) &&
               GetCapture() == nullptr;
    })) << "ours " << ours.left << "," << ours.top << " desktop " << theirs.left << "," << theirs.top;
}

TEST_P(ScreenTest, PopupDoesNotTakeTheFocus)
{
    HWND form = MakeForm("Main", WS_POPUP | WS_CAPTION, 100, 100, 300, 200, 0x00E0E0E0);
    ShowWindow(form, SW_SHOW);
    ASSERT_TRUE(WaitShown(form));
    auto focusOn = [&](HWND Wnd) {
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(X(), &f, &revert);
        return f == ScreenWindowId(Wnd);
    };
    ASSERT_TRUE(PumpUntil([&] { return focusOn(form); }));
    HWND popup = MakeForm("", WS_POPUP, 150, 150, 120, 160, 0x00FFFFFF, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(WaitShown(popup));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(X(), ScreenWindowId(popup), &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_TRUE(PumpUntil([&] { return focusOn(form) && ScreenPixel(X(), 200, 200) == 0xFFFFFFFFu; }));
    EXPECT_EQ(GetActiveWindow(), form);

}

TEST_P(ScreenTest, HidingAndMinimisingFollowTheWindow)
{
    HWND w = MakeForm("Shown", WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX, 100, 100, 200, 100, Red);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    auto state = [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(X(), ScreenWindowId(w), &a) ? a.map_state : -1;
    };
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return state() == IsUnmapped; }));
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return state() == IsViewable && ScreenPixel(X(), 150, 150) == RedPixel; }))
        << state() << " " << std::hex << ScreenPixel(X(), 150, 150) << " iconic " << IsIconic(w);
    ShowWindow(w, SW_HIDE);
    EXPECT_TRUE(PumpUntil([&] { return state() == IsUnmapped; }));
    unsigned long id = ScreenWindowId(w);
    DestroyWindow(w);
    // the presenter lets the desktop window go, and the server has done so
    // once it took in the presenter's request
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return ScreenWindowId(w) == 0 && !XGetWindowAttributes(X(), id, &a);
    }));
    EXPECT_EQ(ScreenWindowId(w), 0u);
    EXPECT_EQ(TakeClientError(X()), BadWindow);
}

// The WM_MOUSEMOVE positions a window hears, kept while the object lives;
// the window goes with the object (it must not outlive its procedure).
struct TMoveRecorder
{
    explicit TMoveRecorder(HWND Wnd)
        : Wnd(Wnd), Proc(MakeObjectInstance([this](HWND W, UINT Msg, WPARAM WP, LPARAM L) -> LRESULT {
              if (Msg == WM_MOUSEMOVE)
                  Moves.push_back(POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
              return DefWindowProcA(W, Msg, WP, L);
          }))
    {
        SetWindowLongPtrA(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Proc));
    }
    ~TMoveRecorder()
    {
        if (IsWindow(Wnd))
            DestroyWindow(Wnd);
        FreeObjectInstance(Proc);
    }
    bool Heard(int X, int Y) const
    {
        return std::any_of(Moves.begin(), Moves.end(), [&](const POINT &P) { return P.x == X && P.y == Y; });
    }

    HWND Wnd;
    std::vector<POINT> Moves;
    WNDPROC Proc;
};

// Moves the pointer to (X, Y) on the screen until the window at (Left, Top)
// hears of it. On a busy machine the desktop can take the move before a
// grab is in place; the pointer then steps off the point and back.
bool MoveUntilHeard(Display *D, const TMoveRecorder &Recorder, int Left, int Top, int X, int Y)
{
    int rounds = 0;
    FakeMove(D, X, Y);
    return PumpUntil([&] {
        if (Recorder.Heard(X - Left, Y - Top))
            return true;
        if (++rounds % 50 == 0)
            FakeMove(D, X + (rounds / 50) % 2, Y);
        return false;
    });
}

// Whether another client holds the pointer: a grab of the test's own fails.
bool PointerGrabbedElsewhere(Display *D)
{
    const int rc =
        XGrabPointer(D, DefaultRootWindow(D), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (rc == GrabSuccess)
        XUngrabPointer(D, CurrentTime);
    XSync(D, False);
    return rc == AlreadyGrabbed;
}

TEST_P(ScreenTest, CaptureFollowsThePointerOutsideOurWindows)
{
    HWND w = MakeForm("Capture", WS_POPUP, 100, 100, 200, 100, Red);
    TMoveRecorder recorder(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    SetCapture(w);
    SyncScreen();
    EXPECT_TRUE(MoveUntilHeard(X(), recorder, 100, 100, 900, 700));
    // released: the pointer is free for other programs again (the server
    // may take another client's request before our release)
    ReleaseCapture();
    SyncScreen();
    EXPECT_TRUE(PumpUntil([&] { return !PointerGrabbedElsewhere(X()); }));
}

// The server ends a pointer grab by itself when the grab window stops being
// viewable (a window manager reparenting it does so): while the capture
// lasts, the grab comes back and moves outside our windows still arrive.
TEST_P(ScreenTest, ACaptureOutlivesTheServerEndingItsGrab)
{
    HWND w = MakeForm("Regrab", WS_POPUP, 100, 100, 200, 100, Red);
    TMoveRecorder recorder(w);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    auto grabbedElsewhere = [&] { return PointerGrabbedElsewhere(X()); };
    SetCapture(w);
    SyncScreen();
    ASSERT_TRUE(PumpUntil(grabbedElsewhere));
    // the window leaves the screen for a moment behind our back
    const unsigned long id = ScreenWindowId(w);
    XUnmapWindow(X(), id);
    XSync(X(), False);
    XMapWindow(X(), id);
    XSync(X(), False);
    EXPECT_TRUE(PumpUntil(grabbedElsewhere));
    EXPECT_TRUE(MoveUntilHeard(X(), recorder, 100, 100, 950, 750));
    ReleaseCapture();
    SyncScreen();
    EXPECT_TRUE(PumpUntil([&] { return !grabbedElsewhere(); }));
}

TEST_P(ScreenTest, LayeredOpacityIsGivenToTheDesktop)
{
    HWND w = MakeForm("Layered", WS_POPUP, 100, 100, 200, 100, Red);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    EXPECT_FALSE(ScreenHasCompositor());
    EXPECT_FALSE(SetScreenWindowOpacity(w, 128)); // no compositor: shown opaque
    auto opacity = [&]() -> long {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        long v = -1;
        if (XGetWindowProperty(X(), ScreenWindowId(w), XInternAtom(X(), "_NET_WM_WINDOW_OPACITY", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
            data) {
            v = static_cast<long>(*reinterpret_cast<unsigned long *>(data) & 0xFFFFFFFFul); // 32-bit data comes as longs
            XFree(data);
        }
        return v;
    };
    EXPECT_TRUE(PumpUntil([&] { return opacity() == 0x80808080L; })) << std::hex << opacity();
    SetScreenWindowOpacity(w, 255);
    EXPECT_TRUE(PumpUntil([&] { return opacity() == -1; }));
    EXPECT_EQ(ScreenPixel(X(), 150, 150), RedPixel);
}

// Only what was drawn goes to the desktop, and all of it does: a look with
// nothing drawn presents nothing, a small invalid area presents itself.
TEST_P(ScreenTest, OnlyWhatIsPaintedIsPresentedAndItReachesTheScreen)
{
    const COLORREF back = 0x00C0E0F0;
    HWND w = MakeForm("Damage", WS_POPUP, 100, 100, 300, 200, back);
    COLORREF paint = back;
    WNDPROC proc = MakeObjectInstance([&](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg != WM_PAINT)
            return DefWindowProcA(Wnd, Msg, W, L);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        FillRect(dc, &ps.rcPaint, paint);
        EndPaint(Wnd, &ps);
        return 0;
    });
    SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    RECT wr;
    GetWindowRect(w, &wr);
    ASSERT_TRUE(PumpUntil([&] { return Mismatches(X(), wr) == 0; })) << Mismatches(X(), wr) << " pixels differ";
    SyncScreen();
    const unsigned long presents = ScreenPresentLog(w).Presents;
    EXPECT_GT(presents, 0u);
    SyncScreen();
    EXPECT_EQ(ScreenPresentLog(w).Presents, presents); // nothing drawn, nothing presented

    paint = Red;
    RECT small{20, 30, 60, 50};
    InvalidateRect(w, &small, TRUE);
    UpdateWindow(w);
    SyncScreen();
    const TScreenPresentLog log = ScreenPresentLog(w);
    EXPECT_EQ(log.Presents, presents + 1);
    ASSERT_EQ(log.LastRects.size(), 1u);
    EXPECT_TRUE(EqualRect(&log.LastRects[0], &small));
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(X(), 100 + 40, 100 + 40) == RedPixel; }));
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(X(), wr) == 0; })) << Mismatches(X(), wr) << " pixels differ";

    // drawn outside a paint, through a context of the window: shown as well
    HDC dc = GetDC(w);
    RECT corner{250, 150, 260, 160};
    FillRect(dc, &corner, 0x00FF0000);
    ReleaseDC(w, dc);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(X(), 100 + 255, 100 + 155) == 0xFF0000FFu; }));
    EXPECT_TRUE(PumpUntil([&] { return Mismatches(X(), wr) == 0; })) << Mismatches(X(), wr) << " pixels differ";
    DestroyWindow(w);
    FreeObjectInstance(proc);
}

TEST_P(ScreenTest, ScreenModelIsTheDisplays)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    RECT wa;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    EXPECT_LE(wa.right - wa.left, 1280);
    EXPECT_GT(wa.right - wa.left, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktop, ScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &I) { return I.param ? "Openbox" : "Bare"; });

// ---------------------------------------------------------------- no display

TEST(ScreenStart, WithoutADisplayTheProgramSaysSoAndExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            std::exit(StartScreenOrExplain());
        },
        ::testing::ExitedWithCode(1), "^no display: DISPLAY is not set");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":4711", 1);
            std::exit(StartScreenOrExplain());
        },
        ::testing::ExitedWithCode(1), "^no display: cannot open X display \":4711\"");
    EXPECT_FALSE(ScreenPresenterRunning());
}

} // namespace
} // namespace stest
