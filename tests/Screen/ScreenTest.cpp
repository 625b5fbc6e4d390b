// The on-screen presenter on a real X server, with and without a window
// manager: pixels, shapes, input, moves, popups, and the start without a
// display.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ScreenKit.h"
#include "TestUtil.h"
#include "vcl/GbkText.h"
#include "win/WinButton.h"
#include "win/WinDialogs.h"
#include "win/WinEdit.h"
#include "win/WinMenu.h"
#include "win/WinDesktopX11.h"
#include "win/WinPresenter.h"
#include "win/WinStatic.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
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

// Wnd is the active window and has the desktop's keyboard focus.
bool ActiveWithTheFocus(Display *D, HWND Wnd)
{
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(D, &f, &revert);
    return GetActiveWindow() == Wnd && f == ScreenWindowId(Wnd);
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

// The script of the lost-release test, run by a timer inside the move loop.
struct TLostReleaseScript
{
    Display *X = nullptr;
    int Step = 0;
    int Ticks = 0;
    bool Escaped = false;
};
TLostReleaseScript *GLostRelease = nullptr;

bool PointerGrabbedElsewhere(Display *D);

void LostReleaseTick(HWND, UINT, UINT_PTR, DWORD)
{
    TLostReleaseScript &s = *GLostRelease;
    ++s.Ticks;
    if (s.Step == 0 && GetCapture() && PointerGrabbedElsewhere(s.X)) {
        // Another call of our own connection ends the grab (as SDL does
        // whenever one of its windows is entered or focused), and the
        // button goes up outside our windows before we grab again.
        XUngrabPointer(DesktopDisplay(), CurrentTime);
        XSync(DesktopDisplay(), False);
        FakeMove(s.X, 900, 800);
        FakeButton(s.X, 1, false);
        XSync(s.X, False);
        s.Step = 1;
        s.Ticks = 0;
    } else if (s.Step == 1 && s.Ticks > 250 && GetCapture()) {
        // still waiting for a release that has happened: end it by the key
        s.Escaped = true;
        InjectKey(VK_ESCAPE, true);
        InjectKey(VK_ESCAPE, false);
        s.Step = 2;
    }
}

TEST_P(ScreenTest, AMoveEndsWhenItsReleaseWentElsewhere)
{
    HWND w = MakeForm("Lost", WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 150, 300, 200, 0x00E0E0E0);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    const int cy = 150 + GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
    TLostReleaseScript script;
    script.X = X();
    GLostRelease = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, LostReleaseTick);
    FakeMove(X(), 300, cy);
    FakeButton(X(), 1, true);
    const bool ended = PumpUntil([&] { return script.Step >= 1 && GetCapture() == nullptr; });
    KillTimer(nullptr, timer);
    GLostRelease = nullptr;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(script.Escaped);
    // the move ended where the button went up
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 800);
    EXPECT_EQ(r.top, 150 + 800 - cy);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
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

// The script of the keyboard menu test, run by a timer inside the menu's
// loop: once the menu is on the screen and the desktop's focus has settled
// where it should be, the keys are typed through the server; the menu is
// ended by hand only when they do not end it.
struct TMenuKeyScript
{
    Display *X = nullptr;
    std::vector<unsigned long> Keys;
    ::Window Expected = 0; // where the desktop's focus should be while the menu is open (0: the menu's own window)
    std::chrono::steady_clock::time_point Until{};
    bool Typed = false;
    bool TimedOut = false;
    ::Window FocusWhileOpen = 0;
    ::Window MenuWindowId = 0;
};
TMenuKeyScript *GMenuKeys = nullptr;

void MenuKeyTick(HWND, UINT, UINT_PTR, DWORD)
{
    TMenuKeyScript &s = *GMenuKeys;
    const auto now = std::chrono::steady_clock::now();
    std::vector<HWND> open = GetOpenMenuWindows();
    if (!s.Typed) {
        XWindowAttributes a{};
        if (open.size() != 1 || !ScreenWindowId(open[0]) ||
            !XGetWindowAttributes(s.X, ScreenWindowId(open[0]), &a) || a.map_state != IsViewable)
            return;
        s.MenuWindowId = ScreenWindowId(open[0]);
        const ::Window expected = s.Expected ? s.Expected : ScreenWindowId(open[0]);
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(s.X, &f, &revert);
        if (f != expected && now < s.Until)
            return;
        s.FocusWhileOpen = f;
        FakeType(s.X, s.Keys);
        s.Typed = true;
        s.Until = now + std::chrono::seconds(5);
        return;
    }
    if (!open.empty() && now >= s.Until) {
        s.TimedOut = true; // the keys went elsewhere
        EndMenu();
    }
}

// A menu opened while no window of ours is on the screen (the tray's menu
// over the hidden hall) takes the keys: its window holds the desktop's
// focus while it is open, Escape, an underlined letter or the arrows typed
// on the keyboard answer it, and the focus goes back to the other program's
// window that had it. With a window of ours shown and active, that window
// keeps the focus and the menu reads the keys through it.
TEST_P(ScreenTest, AMenuTakesTheKeysWhenNoWindowOfOursHoldsThem)
{
    struct TCase
    {
        const char *Name;
        bool HallShown;
        std::vector<unsigned long> Keys;
        UINT Chosen;
    };
    const TCase cases[] = {
        {"no window of ours shown, Escape", false, {XK_Escape}, 0},
        {"no window of ours shown, underlined letter", false, {XK_x}, 12},
        {"no window of ours shown, arrows and Return", false, {XK_Down, XK_Down, XK_Return}, 12},
        {"a window of ours shown and active, Escape", true, {XK_Escape}, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool hallShown = c.HallShown;
        // another program's window has the keyboard, the pointer over it
        const ::Window other = XCreateSimpleWindow(X(), DefaultRootWindow(X()), 500, 500, 300, 200, 0, 0, 0xFFFFFF);
        XMapWindow(X(), other);
        XSync(X(), False);
        ASSERT_TRUE(PumpUntil([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(X(), other, &a) && a.map_state == IsViewable;
        }));
        XSetInputFocus(X(), other, RevertToParent, CurrentTime);
        FakeMove(X(), 650, 600);
        XSync(X(), False);
        HWND hall = MakeForm("Hall", WS_POPUP | WS_CAPTION, 100, 100, 300, 200, Red);
        if (hallShown) {
            ShowWindow(hall, SW_SHOW);
            ASSERT_TRUE(WaitShown(hall));
            ASSERT_TRUE(PumpUntil([&] { return ActiveWithTheFocus(X(), hall); }));
        } else {
            ASSERT_EQ(GetActiveWindow(), nullptr);
        }
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 11, "&Show");
        AppendMenuA(menu, MF_STRING, 12, "E&xit");

        TMenuKeyScript script;
        script.X = X();
        script.Keys = c.Keys;
        script.Expected = hallShown ? ScreenWindowId(hall) : 0;
        script.Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        GMenuKeys = &script;
        UINT_PTR timer = SetTimer(nullptr, 0, 20, MenuKeyTick);
        const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, hall, nullptr);
        KillTimer(nullptr, timer);
        GMenuKeys = nullptr;
        EXPECT_EQ(chosen, c.Chosen);
        EXPECT_TRUE(script.Typed);
        EXPECT_FALSE(script.TimedOut) << "the keys did not answer the menu";
        if (hallShown) {
            EXPECT_EQ(script.FocusWhileOpen, ScreenWindowId(hall));
            EXPECT_TRUE(PumpUntil([&] { return ActiveWithTheFocus(X(), hall); }, 5000));
        } else {
            EXPECT_EQ(script.FocusWhileOpen, script.MenuWindowId) << "the menu's window did not hold the focus";
            EXPECT_EQ(GetActiveWindow(), nullptr);
            ::Window f = 0;
            EXPECT_TRUE(PumpUntil(
                [&] {
                    int revert = 0;
                    XGetInputFocus(X(), &f, &revert);
                    return f == other;
                },
                5000))
                << std::hex << "focus on " << f << ", the other program's window " << other;
        }
        DestroyMenu(menu);
        DestroyWindow(hall);
        XDestroyWindow(X(), other);
        XSync(X(), False);
        PumpUntil([&] { return ScreenWindowId(hall) == 0; });
    }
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

// A press on a control that captures the pointer, and its release lost to
// another client while something of our own connection had ended the grab
// (SDL ungrabs whenever one of its windows gains the focus): the capture
// must not stay behind, or every later move goes to that control and the
// one under the pointer never sees it (no hover look, no hint).
TEST_P(ScreenTest, HoverReachesTheControlUnderThePointerAfterAReleaseElsewhere)
{
    HWND form = MakeForm("Hover", WS_POPUP, 100, 100, 400, 200, Red);
    HWND catcher = CreateWindowExA(0, "ScreenForm0000FF", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, form, 0,
                                   nullptr, nullptr);
    WNDPROC catcherProc = MakeObjectInstance([](HWND W, UINT Msg, WPARAM WP, LPARAM L) -> LRESULT {
        if (Msg == WM_LBUTTONDOWN)
            SetCapture(W);
        else if (Msg == WM_LBUTTONUP && GetCapture() == W)
            ReleaseCapture();
        return DefWindowProcA(W, Msg, WP, L);
    });
    SetWindowLongPtrA(catcher, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(catcherProc));
    TMoveRecorder target(CreateWindowExA(0, "ScreenForm0000FF", "", WS_CHILD | WS_VISIBLE, 200, 10, 150, 100, form, 0,
                                         nullptr, nullptr));
    ShowWindow(form, SW_SHOW);
    ASSERT_TRUE(WaitShown(form));
    FakeMove(X(), 160, 135);
    FakeButton(X(), 1, true);
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == catcher && PointerGrabbedElsewhere(X()); }));
    XUngrabPointer(DesktopDisplay(), CurrentTime);
    XSync(DesktopDisplay(), False);
    FakeMove(X(), 900, 700);
    FakeButton(X(), 1, false);
    XSync(X(), False);
    // back over the form: the control under the pointer hears the moves
    EXPECT_TRUE(MoveUntilHeard(X(), target, 300, 110, 350, 150))
        << "capture " << GetCapture() << " catcher " << catcher << " moves " << target.Moves.size();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    DestroyWindow(catcher);
    FreeObjectInstance(catcherProc);
}

// Where a window stands in the screen's stacking order (its frame's place
// under a window manager): higher is nearer the top, -1 when not found.
int StackPlace(Display *D, unsigned long Xid)
{
    ::Window w = Xid, root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    for (;;) {
        if (!XQueryTree(D, w, &root, &parent, &kids, &n))
            return -1;
        if (kids)
            XFree(kids);
        if (parent == root)
            break;
        w = parent;
    }
    if (!XQueryTree(D, root, &root, &parent, &kids, &n))
        return -1;
    int place = -1;
    for (unsigned i = 0; i < n; ++i)
        if (kids[i] == w)
            place = static_cast<int>(i);
    if (kids)
        XFree(kids);
    return place;
}

// The window the window manager holds active (its _NET_ACTIVE_WINDOW on the
// root), 0 when it names none.
unsigned long WmActiveWindow(Display *D)
{
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        active = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return active;
}

HWND GRepainted = nullptr;
void RepaintTick(HWND, UINT, UINT_PTR, DWORD)
{
    InvalidateRect(GRepainted, nullptr, TRUE);
}

// A modal box whose owner is not on the screen (hidden, or none), shown
// while the window it blocks keeps repainting: the box stays above the
// blocked window and is seen.
TEST_P(ScreenTest, ABoxStaysAboveTheRepaintingWindowItBlocks)
{
    HWND main = MakeForm("Busy", WS_POPUP | WS_CAPTION, 100, 100, 500, 400, Red);
    ShowWindow(main, SW_SHOW);
    ASSERT_TRUE(WaitShown(main));
    GRepainted = main;
    UINT_PTR timer = SetTimer(nullptr, 0, 15, RepaintTick);
    constexpr COLORREF green = 0x00FF00;
    HWND hiddenOwner = MakeForm("Owner", WS_POPUP, 0, 0, 10, 10, green);
    HWND box = MakeForm("Box", WS_POPUP | WS_CAPTION, 250, 200, 200, 120, green);
    SetWindowLongPtrA(box, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(hiddenOwner));
    EnableWindow(main, FALSE);
    ShowWindow(box, SW_SHOW);
    ASSERT_TRUE(WaitShown(box));
    const unsigned long boxId = ScreenWindowId(box), mainId = ScreenWindowId(main);
    ::Window above = 0;
    EXPECT_TRUE(PumpUntil([&] { return XGetTransientForHint(X(), boxId, &above) && above == mainId; }))
        << "transient for " << above;
    EXPECT_TRUE(PumpUntil([&] { return StackPlace(X(), boxId) > StackPlace(X(), mainId); }))
        << StackPlace(X(), boxId) << " over " << StackPlace(X(), mainId);
    constexpr TPixel greenPixel = 0xFF00FF00u;
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(X(), 350, 280) == greenPixel; }));
    // a later repaint of the blocked window does not cover it
    const unsigned long presents = ScreenPresentLog(main).Presents;
    EXPECT_TRUE(PumpUntil([&] { return ScreenPresentLog(main).Presents >= presents + 5; }));
    EXPECT_EQ(ScreenPixel(X(), 350, 280), greenPixel);
    KillTimer(nullptr, timer);
    GRepainted = nullptr;
    EnableWindow(main, TRUE);
    DestroyWindow(box);
    DestroyWindow(hiddenOwner);
}

// A click on a window under another one raises it, and the menu that the
// click opens (a topmost popup: the skin's, which the desktop manages, and
// the window system's own, which it does not) shows in front of it.
TEST_P(ScreenTest, AMenuOpenedByAClickThatRaisesItsWindowShowsInFront)
{
    const auto FocusOn = [&](HWND Wnd) { return ActiveWithTheFocus(X(), Wnd); };
    constexpr COLORREF blue = 0xFF0000, green = 0x00FF00;
    constexpr TPixel greenPixel = 0xFF00FF00u;
    const DWORD menuStyles[] = {WS_EX_TOPMOST, WS_EX_TOPMOST | WS_EX_TOOLWINDOW};
    for (DWORD menuStyle : menuStyles) {
        SCOPED_TRACE(menuStyle);
        HWND main = MakeForm("Main", WS_POPUP | WS_CAPTION, 100, 100, 600, 400, Red);
        ShowWindow(main, SW_SHOW);
        ASSERT_TRUE(WaitShown(main));
        ASSERT_TRUE(PumpUntil([&] { return FocusOn(main); }));
        HWND other = MakeForm("Other", WS_POPUP | WS_CAPTION, 150, 150, 500, 300, blue);
        ShowWindow(other, SW_SHOW);
        ASSERT_TRUE(WaitShown(other));
        const unsigned long mainId = ScreenWindowId(main), otherId = ScreenWindowId(other);
        ASSERT_TRUE(PumpUntil([&] { return FocusOn(other) && StackPlace(X(), otherId) > StackPlace(X(), mainId); }))
            << StackPlace(X(), otherId) << " over " << StackPlace(X(), mainId);
        // The click counts only once the window manager is done with the new
        // window: until it names it active, its own raise and focus of that
        // window may still come, after the click's, and cover the window the
        // click raised. (The input focus above may be the presenter's.)
        if (GetParam()) {
            ASSERT_TRUE(PumpUntil([&] { return WmActiveWindow(X()) == otherId; }))
                << std::hex << WmActiveWindow(X()) << " active, not " << otherId;
        }
        // the click's activation and the menu come before the presenter's next turn
        SetActiveWindow(main);
        HWND menu = MakeForm("", WS_POPUP, 200, 250, 120, 80, green, menuStyle);
        ShowWindow(menu, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(WaitShown(menu));
        const unsigned long menuId = ScreenWindowId(menu);
        EXPECT_TRUE(PumpUntil([&] { return StackPlace(X(), mainId) > StackPlace(X(), otherId); }));
        EXPECT_TRUE(PumpUntil([&] {
            return StackPlace(X(), menuId) > StackPlace(X(), mainId) && ScreenPixel(X(), 250, 280) == greenPixel;
        })) << StackPlace(X(), menuId) << " over " << StackPlace(X(), mainId) << " pixel " << std::hex
            << ScreenPixel(X(), 250, 280);
        DestroyWindow(menu);
        DestroyWindow(other);
        DestroyWindow(main);
        PumpUntil([&] { return ScreenWindowId(main) == 0; });
    }
}

// A notice that stays on top (a room's welcome note counting down) and a
// window opened and activated after it (the table's game window): the
// notice stays above it on the desktop, as in the window order, and both
// are seen where they do not overlap.
TEST_P(ScreenTest, ANoticeStaysAboveAWindowActivatedAfterIt)
{
    constexpr COLORREF green = 0x00FF00, blue = 0xFF0000;
    HWND main = MakeForm("Hall", WS_POPUP | WS_CAPTION, 100, 100, 600, 450, Red);
    ShowWindow(main, SW_SHOW);
    ASSERT_TRUE(WaitShown(main));
    HWND note = MakeForm("Note", WS_POPUP | WS_CAPTION, 300, 250, 200, 100, green, WS_EX_TOPMOST);
    ShowWindow(note, SW_SHOW);
    ASSERT_TRUE(WaitShown(note));
    HWND game = MakeForm("Game", WS_POPUP | WS_CAPTION, 250, 200, 300, 250, blue);
    ShowWindow(game, SW_SHOW);
    SetActiveWindow(game);
    ASSERT_TRUE(WaitShown(game));
    if (!GetParam()) { // a window manager may hand the focus on as it likes
        ASSERT_EQ(GetActiveWindow(), game);
    }
    ASSERT_EQ(GetTopLevelWindows().front(), note);
    const unsigned long noteId = ScreenWindowId(note), gameId = ScreenWindowId(game), mainId = ScreenWindowId(main);
    constexpr TPixel greenPixel = 0xFF00FF00u, bluePixel = 0xFF0000FFu;
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(X(), 270, 420) == bluePixel; }))
        << std::hex << ScreenPixel(X(), 270, 420);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(X(), 400, 300) == greenPixel; }))
        << std::hex << ScreenPixel(X(), 400, 300);
    EXPECT_GT(StackPlace(X(), noteId), StackPlace(X(), gameId));
    EXPECT_GT(StackPlace(X(), gameId), StackPlace(X(), mainId));
    DestroyWindow(game);
    DestroyWindow(note);
    DestroyWindow(main);
}

// The hall comes back: its window shown and active, the windows that stood
// over it shown after it without activation and put over it in their order,
// the keyboard on the top one, and the program asks to be the foreground:
// the desktop stacks them as the program does, whatever a window manager
// did with the windows mapped without activation.
TEST_P(ScreenTest, TheForegroundBringsOurWindowsInTheirOrder)
{
    constexpr COLORREF green = 0x00FF00, blue = 0xFF0000;
    HWND main = MakeForm("Hall", WS_POPUP | WS_CAPTION, 100, 100, 600, 450, Red);
    HWND lower = MakeForm("Lower", WS_POPUP | WS_CAPTION, 150, 150, 300, 200, green);
    HWND upper = MakeForm("Upper", WS_POPUP | WS_CAPTION, 250, 250, 300, 200, blue);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ShowWindow(main, SW_SHOW);
        ASSERT_TRUE(WaitShown(main));
        for (HWND h : {lower, upper}) {
            ShowWindow(h, SW_SHOWNOACTIVATE);
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        SetForegroundWindow(upper);
        ASSERT_TRUE(WaitShown(lower));
        ASSERT_TRUE(WaitShown(upper));
        const unsigned long mainId = ScreenWindowId(main), lowerId = ScreenWindowId(lower),
                            upperId = ScreenWindowId(upper);
        EXPECT_TRUE(PumpUntil([&] {
            return StackPlace(X(), upperId) > StackPlace(X(), lowerId) &&
                   StackPlace(X(), lowerId) > StackPlace(X(), mainId) && ActiveWithTheFocus(X(), upper);
        })) << "stack places: hall " << StackPlace(X(), mainId) << ", lower " << StackPlace(X(), lowerId)
            << ", upper " << StackPlace(X(), upperId);
        for (HWND h : {upper, lower, main})
            ShowWindow(h, SW_HIDE);
        PumpUntil([] { return true; });
    }
    DestroyWindow(upper);
    DestroyWindow(lower);
    DestroyWindow(main);
}

// The desktop raises and focuses a window that a box blocks (a window
// manager's click-to-raise on the hall under a chat's box): the box that
// answers comes over it again, with the keyboard.
TEST_P(ScreenTest, TheBoxComesBackOverTheBlockedWindowTheDesktopRaised)
{
    constexpr COLORREF green = 0x00FF00, blue = 0xFF0000;
    HWND main = MakeForm("Hall", WS_POPUP | WS_CAPTION, 100, 100, 600, 450, Red);
    HWND chat = MakeForm("Chat", WS_POPUP | WS_CAPTION, 150, 150, 300, 250, green);
    HWND box = MakeForm("Box", WS_POPUP | WS_CAPTION, 200, 200, 160, 90, blue);
    ShowWindow(main, SW_SHOW);
    ASSERT_TRUE(WaitShown(main));
    ShowWindow(chat, SW_SHOW);
    ASSERT_TRUE(WaitShown(chat));
    LendModalOwner(box, chat);
    EnableWindow(main, FALSE);
    EnableWindow(chat, FALSE);
    ShowWindow(box, SW_SHOW);
    SetActiveWindow(box);
    ASSERT_TRUE(WaitShown(box));
    const unsigned long mainId = ScreenWindowId(main), boxId = ScreenWindowId(box);
    const auto boxOnTop = [&] {
        return StackPlace(X(), boxId) > StackPlace(X(), mainId) && ActiveWithTheFocus(X(), box);
    };
    ASSERT_TRUE(PumpUntil(boxOnTop));
    if (GetParam()) {
        // as a click on it: the manager raises and focuses the hall
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = mainId;
        e.xclient.message_type = XInternAtom(X(), "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(X(), DefaultRootWindow(X()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XRaiseWindow(X(), mainId);
        XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
    }
    XSync(X(), False);
    EXPECT_TRUE(PumpUntil(boxOnTop)) << "stack places: hall " << StackPlace(X(), mainId) << ", box "
                                     << StackPlace(X(), boxId);
    EndModalOwnerLoan(box, nullptr);
    DestroyWindow(box);
    DestroyWindow(chat);
    DestroyWindow(main);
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

// WM_NAME as any client reads it: its text in UTF-8, or "<TYPE>" when the
// property has a type that readers do not decode.
std::string ReadWmName(Display *D, unsigned long Xid)
{
    XTextProperty p{};
    if (!XGetWMName(D, Xid, &p) || !p.value)
        return "<none>";
    std::string text;
    const Atom utf8 = XInternAtom(D, "UTF8_STRING", False), compound = XInternAtom(D, "COMPOUND_TEXT", False);
    if (p.encoding == utf8 && p.format == 8)
        text.assign(reinterpret_cast<const char *>(p.value), p.nitems);
    else if ((p.encoding == XA_STRING || p.encoding == compound) && p.format == 8) {
        char **list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(D, &p, &list, &count) == Success && count == 1)
            text = list[0];
        else
            text = "<undecodable>";
        if (list)
            XFreeStringList(list);
    } else {
        char *name = XGetAtomName(D, p.encoding);
        text = std::string("<") + (name ? name : "?") + ">";
        if (name)
            XFree(name);
    }
    XFree(p.value);
    return text;
}

TEST_P(ScreenTest, TitlesAreGivenInAWindowNameEveryClientReads)
{
    HWND w = MakeForm("Lobby", WS_POPUP, 100, 100, 200, 100, Red);
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(WaitShown(w));
    EXPECT_TRUE(PumpUntil([&] { return ReadWmName(X(), ScreenWindowId(w)) == "Lobby"; }))
        << ReadWmName(X(), ScreenWindowId(w));
    const std::string hall = reinterpret_cast<const char *>(u8"游戏大厅");
    SetWindowTextA(w, vcl::Utf8ToGbk(hall).c_str());
    SyncScreen();
    EXPECT_TRUE(PumpUntil([&] { return ReadWmName(X(), ScreenWindowId(w)) == hall; }))
        << ReadWmName(X(), ScreenWindowId(w));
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

// A window manager maps a new window on its own time, and the presenter's
// focus request for it is refused until then. Meanwhile the manager may give
// the focus back to another window of ours (its fallback for a window of
// ours that closed just before); that is not the player's choice, and the
// new window takes the focus once it is mapped. The test plays that window
// manager itself, so only on the bare server.
class ScreenWithoutWm : public ScreenTest
{
protected:
    // A main window, and a question over it that holds the focus.
    void ShowMainAndQuestion(HWND &Main, HWND &Question)
    {
        Main = MakeForm("Main", WS_POPUP | WS_CAPTION, 100, 100, 600, 400, Red);
        ShowWindow(Main, SW_SHOW);
        ASSERT_TRUE(WaitShown(Main));
        Question = MakeForm("Question", WS_POPUP | WS_CAPTION, 200, 150, 300, 150, 0xFF0000);
        ShowWindow(Question, SW_SHOW);
        ASSERT_TRUE(WaitShown(Question));
        ASSERT_TRUE(PumpUntil([&] { return ActiveWithTheFocus(X(), Question); }));
    }
    // Plays a window manager on the bare server from now on: the map
    // requests come to the test, which maps what it likes when it likes.
    void TakeTheMaps()
    {
        XWindowAttributes rootAttributes{};
        ASSERT_TRUE(XGetWindowAttributes(X(), DefaultRootWindow(X()), &rootAttributes));
        RootEvents = rootAttributes.your_event_mask;
        XSelectInput(X(), DefaultRootWindow(X()), RootEvents | SubstructureRedirectMask);
        ASSERT_EQ(TakeClientError(X()), 0) << "another client manages the windows";
    }
    void GiveTheMapsBack()
    {
        XSelectInput(X(), DefaultRootWindow(X()), RootEvents);
        XSync(X(), True);
    }
    // The question goes and a box comes at once; BoxId is the box's X
    // window, once its map request has reached the manager.
    void SwapQuestionForBox(HWND Question, HWND &Box, ::Window &BoxId)
    {
        DestroyWindow(Question);
        Box = MakeForm("Box", WS_POPUP | WS_CAPTION, 250, 200, 300, 150, 0x00FF00);
        ShowWindow(Box, SW_SHOW);
        BoxId = 0;
        ASSERT_TRUE(PumpUntil([&] {
            XEvent e;
            while (!BoxId && XCheckTypedEvent(X(), MapRequest, &e))
                if (e.xmaprequest.window == ScreenWindowId(Box))
                    BoxId = e.xmaprequest.window;
            return BoxId != 0;
        }));
    }

    // A main window and a question over it; then the test plays the
    // manager, the question goes and a box comes at once (BoxId: its X
    // window, its map request taken).
    void BoxUnderOurManager(HWND &Main, HWND &Box, ::Window &BoxId)
    {
        HWND question = nullptr;
        ShowMainAndQuestion(Main, question);
        if (HasFatalFailure())
            return;
        TakeTheMaps();
        if (HasFatalFailure())
            return;
        SwapQuestionForBox(question, Box, BoxId);
    }

    long RootEvents = 0;
};

TEST_P(ScreenWithoutWm, AWindowActivatedBeforeTheDesktopMapsItTakesTheFocusOnceMapped)
{
    const auto focusOn = [&](HWND Wnd) { return ActiveWithTheFocus(X(), Wnd); };
    // The question goes (the focus falls back to the root) and a box comes
    // at once. The map request reaches the manager; the pump turn that sent
    // it gave the box the focus too, which the server refused.
    HWND main = nullptr, box = nullptr;
    ::Window boxId = 0;
    BoxUnderOurManager(main, box, boxId);
    if (HasFatalFailure())
        return;
    const ::Window mainId = ScreenWindowId(main);
    EXPECT_EQ(GetActiveWindow(), box);
    // the manager's fallback focus, then the map: the presenter reads them in that order
    XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
    XMapWindow(X(), boxId);
    XSync(X(), False);
    EXPECT_TRUE(PumpUntil([&] { return focusOn(box); })) << "active " << GetActiveWindow() << ", box " << box;

    GiveTheMapsBack();
    DestroyWindow(box);
    DestroyWindow(main);
}

// The window manager's fallback focus for a window of ours that closed may
// reach the presenter after the program has activated a new window (a
// refusal shown as soon as the server answered) and before the desktop has
// heard of it. That focus was chosen without the new window, so it does not
// take the activation from it: the new window gets the keyboard.
TEST_P(ScreenWithoutWm, AFallbackFocusOlderThanANewActivationLeavesItInPlace)
{
    const auto focusOn = [&](HWND Wnd) { return ActiveWithTheFocus(X(), Wnd); };
    HWND main = nullptr, question = nullptr;
    ShowMainAndQuestion(main, question);
    if (HasFatalFailure())
        return;

    // The question goes: the program activates the main window again and
    // gives it the focus.
    DestroyWindow(question);
    ASSERT_TRUE(PumpUntil([&] { return focusOn(main); }));
    // The manager's fallback, late: the focus leaves the main window and
    // comes back to it, after the presenter's last request.
    const ::Window mainId = ScreenWindowId(main);
    XSetInputFocus(X(), None, RevertToNone, CurrentTime);
    XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
    XSync(X(), False);
    // Before the presenter reads it, the program shows and activates a box.
    HWND box = MakeForm("Box", WS_POPUP | WS_CAPTION, 250, 200, 300, 150, 0x00FF00);
    ShowWindow(box, SW_SHOW);
    ASSERT_EQ(GetActiveWindow(), box);
    EXPECT_TRUE(PumpUntil([&] { return focusOn(box); }, 5000))
        << "active " << GetActiveWindow() << ", box " << box << ", main " << main;

    // The player's own choice afterwards still counts.
    XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
    XSync(X(), False);
    EXPECT_TRUE(PumpUntil([&] { return focusOn(main); }, 5000));
    DestroyWindow(box);
    DestroyWindow(main);
}

// A reparenting window manager may map a new window inside its frame before
// it maps the frame. The window's map then reaches the presenter while the
// window cannot take the focus yet (it is mapped, but its frame is not), and
// the focus request made for it is refused once more; no map of the window
// follows when the frame shows. The window still takes the focus once it is
// viewable, wherever the manager's fallback left the focus meanwhile.
TEST_P(ScreenWithoutWm, AWindowMappedBeforeItsFrameTakesTheFocusOnceViewable)
{
    const auto focusOn = [&](HWND Wnd) { return ActiveWithTheFocus(X(), Wnd); };
    const auto mapState = [&](::Window Xid) {
        XWindowAttributes a{};
        return XGetWindowAttributes(X(), Xid, &a) ? a.map_state : -1;
    };
    for (const bool fallbackOnMain : {true, false}) {
        SCOPED_TRACE(fallbackOnMain ? "fallback focus on the main window" : "fallback focus on no window");
        HWND main = nullptr, box = nullptr;
        ::Window boxId = 0;
        BoxUnderOurManager(main, box, boxId);
        if (HasFatalFailure())
            return;
        const ::Window root = DefaultRootWindow(X()), mainId = ScreenWindowId(main);
        // The manager's frame, not shown yet; its fallback focus for the
        // question that went; then the box is mapped inside the frame.
        const ::Window frame = XCreateSimpleWindow(X(), root, 240, 180, 320, 180, 0, 0, 0);
        XReparentWindow(X(), boxId, frame, 10, 20);
        if (fallbackOnMain)
            XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
        else
            XSetInputFocus(X(), None, RevertToNone, CurrentTime);
        XMapWindow(X(), boxId);
        XSync(X(), False);
        // The presenter's next turn reads the box's map (its connection has
        // it once a round trip of its own is answered) and asks the focus
        // for the box again, while the frame still hides it.
        XSync(DesktopDisplay(), False);
        PumpUntil([] { return true; });
        EXPECT_EQ(mapState(boxId), IsUnviewable);
        EXPECT_FALSE(focusOn(box));

        XMapWindow(X(), frame); // the frame shows, and the box with it
        XSync(X(), False);
        EXPECT_EQ(mapState(boxId), IsViewable);
        EXPECT_EQ(GetActiveWindow(), box);
        EXPECT_TRUE(PumpUntil([&] { return focusOn(box); }, 5000))
            << "active " << GetActiveWindow() << ", box " << box << ", main " << main;
        // and the desktop's focus counts again: the player's choice afterwards is taken
        XSetInputFocus(X(), mainId, RevertToParent, CurrentTime);
        XSync(X(), False);
        EXPECT_TRUE(PumpUntil([&] { return focusOn(main); }, 5000));

        GiveTheMapsBack();
        DestroyWindow(box);
        DestroyWindow(main);
        SyncScreen();
        XDestroyWindow(X(), frame);
        XSync(X(), True);
    }
}

// Windows shown in one turn reach the desktop bottom first, and windows
// hidden in one turn leave it top first: an owned window (a modal dialog
// over the main window, a question over that) never stands there without
// the windows under it, however long the desktop takes to make each one.
// On the bare server the maps and unmaps come in the order they were asked.
TEST_P(ScreenWithoutWm, OwnedWindowsComeAfterAndGoBeforeTheirOwners)
{
    constexpr COLORREF green = 0x00FF00, blue = 0xFF0000;
    HWND main = MakeForm("Main", WS_POPUP | WS_CAPTION, 100, 100, 600, 400, Red);
    HWND dialog = MakeForm("Dialog", WS_POPUP | WS_CAPTION, 200, 150, 400, 250, green);
    HWND question = MakeForm("Question", WS_POPUP | WS_CAPTION, 300, 200, 200, 120, blue);
    SetWindowLongPtrA(dialog, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(main));
    SetWindowLongPtrA(question, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(dialog));
    const ::Window root = DefaultRootWindow(X());
    XWindowAttributes rootAttributes{};
    ASSERT_TRUE(XGetWindowAttributes(X(), root, &rootAttributes));
    XSelectInput(X(), root, rootAttributes.your_event_mask | SubstructureNotifyMask);
    XSync(X(), True);
    // the desktop windows of ours that were mapped (or unmapped), in order
    const auto seen = [&](int Type, std::vector<HWND> &Order) {
        XEvent e;
        while (XCheckTypedWindowEvent(X(), root, Type, &e)) {
            const ::Window w = Type == MapNotify ? e.xmap.window : e.xunmap.window;
            if (e.xany.send_event)
                continue; // the withdrawal's own notice to the desktop
            for (HWND h : {main, dialog, question})
                if (ScreenWindowId(h) == w)
                    Order.push_back(h);
        }
    };

    ShowWindow(main, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    ShowWindow(question, SW_SHOW);
    ASSERT_EQ(GetTopLevelWindows().front(), question);
    std::vector<HWND> mapped;
    EXPECT_TRUE(PumpUntil([&] {
        seen(MapNotify, mapped);
        return mapped.size() >= 3;
    }));
    EXPECT_EQ(mapped, (std::vector<HWND>{main, dialog, question})) << "mapped bottom first";

    ShowWindow(main, SW_HIDE);
    ShowWindow(dialog, SW_HIDE);
    ShowWindow(question, SW_HIDE);
    std::vector<HWND> unmapped;
    EXPECT_TRUE(PumpUntil([&] {
        seen(UnmapNotify, unmapped);
        return unmapped.size() >= 3;
    }));
    EXPECT_EQ(unmapped, (std::vector<HWND>{question, dialog, main})) << "unmapped top first";

    XSelectInput(X(), root, rootAttributes.your_event_mask);
    XSync(X(), True);
    DestroyWindow(question);
    DestroyWindow(dialog);
    DestroyWindow(main);
}

INSTANTIATE_TEST_SUITE_P(Desktop, ScreenWithoutWm, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool> &) { return "Bare"; });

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
