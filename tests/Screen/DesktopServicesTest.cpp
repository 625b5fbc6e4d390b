// The desktop services behind the on-screen presenter: the system clipboard,
// global hot keys and the tray icon, each against another X client.
#include <atomic>
#include <cstring>
#include <thread>

#include <poll.h>

#include "RecordingLauncher.h"
#include "ScreenKit.h"
#include "SessionBus.h"
#include "TestUtil.h"
#include "vcl/Clipbrd.h"
#include "vcl/GbkText.h"
#include "vcl/Graphics.h"
#include "win/WinClipboard.h"
#include "win/WinHotKey.h"
#include "win/WinMenu.h"
#include "win/WinProcess.h"
#include "win/WinTray.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace win;

namespace stest {
namespace {

class DesktopServicesTest : public ScreenTest
{
protected:
    // A window that records the messages it is sent or posted.
    HWND MakeRecorder()
    {
        Recorder = MakeObjectInstance([this](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
            if (Msg == WM_HOTKEY || Msg >= WM_APP)
                Got.push_back({Msg, W, L});
            return DefWindowProcA(Wnd, Msg, W, L);
        });
        HWND w = MakeForm("Recorder", WS_POPUP, 0, 0, 10, 10, 0);
        SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Recorder));
        return w;
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        if (Recorder)
            FreeObjectInstance(Recorder);
    }
    struct TGot
    {
        UINT Msg;
        WPARAM W;
        LPARAM L;
    };
    std::vector<TGot> Got;
    WNDPROC Recorder = nullptr;
};

// ---------------------------------------------------------------- clipboard

// Another X client asks for the clipboard as UTF-8 text (or another form).
bool ReadOtherClipboard(Display *D, std::string &Utf8, const char *Target = "UTF8_STRING")
{
    ::Window w = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(D, "GH_TEST_CLIP", False);
    XConvertSelection(D, XInternAtom(D, "CLIPBOARD", False), XInternAtom(D, Target, False), prop, w, CurrentTime);
    XFlush(D);
    XEvent e;
    bool answered = PumpUntil([&] { return XCheckTypedWindowEvent(D, w, SelectionNotify, &e) == True; });
    bool ok = false;
    if (answered && e.xselection.property == prop) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(D, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data) ==
                Success &&
            data) {
            Utf8.assign(reinterpret_cast<char *>(data), n);
            XFree(data);
            ok = true;
        }
    }
    XDestroyWindow(D, w);
    return ok;
}

// Another X client that owns the clipboard and serves its text or its
// picture (on a thread of its own, as a separate program would).
class TOtherOwner
{
public:
    explicit TOtherOwner(std::string Utf8, std::string Bmp = {}) : FText(std::move(Utf8)), FBmp(std::move(Bmp))
    {
        FDisplay = XOpenDisplay(nullptr);
        FWindow = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(FDisplay, XInternAtom(FDisplay, "CLIPBOARD", False), FWindow, CurrentTime);
        XSync(FDisplay, False);
        FThread = std::thread([this] { Serve(); });
    }
    ~TOtherOwner()
    {
        FStop = true;
        FThread.join();
        XCloseDisplay(FDisplay);
    }

private:
    void Serve()
    {
        Atom utf8 = XInternAtom(FDisplay, "UTF8_STRING", False);
        Atom targets = XInternAtom(FDisplay, "TARGETS", False);
        Atom bmp = XInternAtom(FDisplay, "image/bmp", False);
        while (!FStop) {
            pollfd p{ConnectionNumber(FDisplay), POLLIN, 0};
            poll(&p, 1, 20);
            while (XPending(FDisplay)) {
                XEvent e;
                XNextEvent(FDisplay, &e);
                if (e.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent &r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                if (r.target == targets) {
                    Atom list[] = {targets, utf8, XA_STRING};
                    XChangeProperty(FDisplay, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char *>(list), 3);
                } else if (r.target == bmp && !FBmp.empty()) {
                    XChangeProperty(FDisplay, r.requestor, r.property, bmp, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(FBmp.data()),
                                    static_cast<int>(FBmp.size()));
                } else if (!FText.empty() && (r.target == utf8 || r.target == XA_STRING)) {
                    XChangeProperty(FDisplay, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(FText.data()),
                                    static_cast<int>(FText.size()));
                } else
                    reply.xselection.property = None;
                XSendEvent(FDisplay, r.requestor, False, NoEventMask, &reply);
                XFlush(FDisplay);
            }
        }
    }
    std::string FText;
    std::string FBmp;
    Display *FDisplay = nullptr;
    ::Window FWindow = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
};

TEST_P(DesktopServicesTest, ClipboardTextGoesOutAsUtf8)
{
    HWND w = MakeForm("Clip", WS_POPUP, 0, 0, 10, 10, 0);
    std::string gbk = "复制 copy";
    ASSERT_TRUE(SetClipboardText(w, gbk));
    std::string got;
    ASSERT_TRUE(ReadOtherClipboard(X(), got));
    EXPECT_EQ(got, vcl::GbkToUtf8(gbk));
    // our own text is not taken back in as another program's
    std::string back;
    ASSERT_TRUE(GetClipboardText(w, back));
    EXPECT_EQ(back, gbk);
    EXPECT_EQ(GetClipboardOwner(), w);
}

TEST_P(DesktopServicesTest, ClipboardTextOfAnotherProgramComesInAsGbk)
{
    HWND w = MakeForm("Clip", WS_POPUP, 0, 0, 10, 10, 0);
    ASSERT_TRUE(SetClipboardText(w, "ours"));
    std::string gbk = "粘贴 paste";
    TOtherOwner other(vcl::GbkToUtf8(gbk));
    std::string got;
    ASSERT_TRUE(GetClipboardText(w, got));
    EXPECT_EQ(got, gbk) << kit::Utf8(got);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
}

// A 3 x 2 picture, every pixel its own colour.
void PaintSmall(vcl::TBitmap &B, int Seed)
{
    B.SetPixelFormat(vcl::pf24bit);
    B.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            B.Canvas()->SetPixel(x, y, vcl::TColor(RGB(BYTE(40 * x + Seed), BYTE(90 * y), BYTE(Seed))));
}

void ExpectSamePixels(vcl::TBitmap &A, vcl::TBitmap &B)
{
    ASSERT_EQ(A.Width(), B.Width());
    ASSERT_EQ(A.Height(), B.Height());
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            EXPECT_EQ(A.Canvas()->Pixels(x, y), B.Canvas()->Pixels(x, y)) << x << "," << y;
}

TEST_P(DesktopServicesTest, ClipboardPicturesTravelAsBmpFiles)
{
    MakeForm("Clip", WS_POPUP, 0, 0, 10, 10, 0);
    ASSERT_TRUE(SetClipboardText(nullptr, "old text"));
    vcl::TClipboard clip;
    vcl::TBitmap ours;
    PaintSmall(ours, 7);
    clip.Assign(&ours);

    // Another program gets the picture as a BMP file, and no stale text.
    std::string bmp, text;
    ASSERT_TRUE(ReadOtherClipboard(X(), bmp, "image/bmp"));
    vcl::TBitmap got;
    got.LoadFromBytes(reinterpret_cast<const uint8_t *>(bmp.data()), bmp.size());
    ExpectSamePixels(ours, got);
    EXPECT_FALSE(ReadOtherClipboard(X(), text));

    // Another program's picture comes in as a bitmap.
    vcl::TBitmap theirs;
    PaintSmall(theirs, 200);
    TOtherOwner other("", theirs.SaveToBytes());
    vcl::TBitmap in;
    in.Assign(&clip);
    ExpectSamePixels(theirs, in);
    EXPECT_TRUE(clip.HasFormat(CF_DIB));
    EXPECT_FALSE(clip.HasFormat(CF_TEXT));
}

// ---------------------------------------------------------------- hot keys

TEST_P(DesktopServicesTest, GrabbedHotKeyArrivesWhereverTheFocusIs)
{
    HWND w = MakeRecorder();
    ASSERT_TRUE(RegisterHotKey(w, 5, MOD_CONTROL | MOD_ALT, 'K')) << LastHotKeyError();
    // the key is ours on the desktop now: another client cannot take it
    KeyCode k = XKeysymToKeycode(X(), XK_k);
    XGrabKey(X(), k, ControlMask | Mod1Mask, DefaultRootWindow(X()), False, GrabModeAsync, GrabModeAsync);
    EXPECT_EQ(TakeClientError(X()), BadAccess);
    KeyCode ctrl = XKeysymToKeycode(X(), XK_Control_L), alt = XKeysymToKeycode(X(), XK_Alt_L);
    for (KeyCode c : {ctrl, alt, k})
        XTestFakeKeyEvent(X(), c, True, CurrentTime);
    for (KeyCode c : {k, alt, ctrl})
        XTestFakeKeyEvent(X(), c, False, CurrentTime);
    XFlush(X());
    ASSERT_TRUE(PumpUntil([&] { return !Got.empty(); }));
    EXPECT_EQ(Got[0].Msg, static_cast<UINT>(WM_HOTKEY));
    EXPECT_EQ(Got[0].W, 5u);
    EXPECT_EQ(Got[0].L, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'K'));

    // given back on unregistering: another client can take it once the
    // server has the release, which may come after that client's request
    ASSERT_TRUE(UnregisterHotKey(w, 5));
    int error = -1;
    EXPECT_TRUE(PumpUntil([&] {
        XGrabKey(X(), k, ControlMask | Mod1Mask, DefaultRootWindow(X()), False, GrabModeAsync, GrabModeAsync);
        return (error = TakeClientError(X())) == 0;
    })) << "X error " << error;
}

TEST_P(DesktopServicesTest, HotKeyHeldByAnotherProgramIsRefused)
{
    HWND w = MakeRecorder();
    KeyCode j = XKeysymToKeycode(X(), XK_j);
    XGrabKey(X(), j, ControlMask | ShiftMask, DefaultRootWindow(X()), False, GrabModeAsync, GrabModeAsync);
    ASSERT_EQ(TakeClientError(X()), 0);
    EXPECT_FALSE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, 'J'));
    EXPECT_EQ(LastHotKeyError(), "the key is held by another program");
    // nothing is left registered: the same id is free for another key
    EXPECT_TRUE(RegisterHotKey(w, 1, MOD_CONTROL | MOD_SHIFT, 'L')) << LastHotKeyError();
}

// What a library that takes Xlib's one error handler after the presenter
// started does with errors of connections that are not its own (the browser
// engine's toolkit drops them).
int DropOthersErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Two halls on one desktop: the first holds Alt+Q, and the second one's
// browser engine took the error handler before its log-in registers the
// key. The second is refused and says why; the library keeps its handler.
TEST_P(DesktopServicesTest, AKeyAnotherHallHoldsIsRefusedWhoeverHasTheErrorHandler)
{
    HWND w = MakeRecorder();
    KeyCode q = XKeysymToKeycode(X(), XK_q);
    XGrabKey(X(), q, Mod1Mask, DefaultRootWindow(X()), False, GrabModeAsync, GrabModeAsync);
    ASSERT_EQ(TakeClientError(X()), 0);
    const XErrorHandler before = XSetErrorHandler(&DropOthersErrors);
    const bool registered = RegisterHotKey(w, 3, MOD_ALT, 'Q');
    const std::string why = LastHotKeyError();
    const XErrorHandler after = XSetErrorHandler(before);
    EXPECT_FALSE(registered);
    EXPECT_EQ(why, "the key is held by another program");
    EXPECT_EQ(after, &DropOthersErrors);
    // once the first gives it back, the key is ours
    XUngrabKey(X(), q, Mod1Mask, DefaultRootWindow(X()));
    XSync(X(), False);
    EXPECT_TRUE(RegisterHotKey(w, 3, MOD_ALT, 'Q')) << LastHotKeyError();
}

TEST_P(DesktopServicesTest, AWaylandSessionGivesNoGlobalKeys)
{
    HWND w = MakeRecorder();
    const char *old = std::getenv("WAYLAND_DISPLAY");
    const std::string keep = old ? old : "";
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    const bool registered = RegisterHotKey(w, 2, MOD_ALT, 'Q');
    const std::string why = LastHotKeyError();
    if (old)
        ::setenv("WAYLAND_DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(registered);
    EXPECT_EQ(why, "the desktop (Wayland) gives no global keys");
    // nothing was grabbed: another client may take the key
    KeyCode q = XKeysymToKeycode(X(), XK_q);
    XGrabKey(X(), q, Mod1Mask, DefaultRootWindow(X()), False, GrabModeAsync, GrabModeAsync);
    EXPECT_EQ(TakeClientError(X()), 0);
}

// ---------------------------------------------------------------- tray

constexpr UINT TrayMsg = WM_APP + 1;

NOTIFYICONDATAA IconData(HWND W)
{
    NOTIFYICONDATAA n;
    n.hWnd = W;
    n.uID = 9;
    n.uFlags = NIF_MESSAGE | NIF_TIP;
    n.uCallbackMessage = TrayMsg;
    std::strcpy(n.szTip, "大厅");
    return n;
}

// The one window that carries the embedding information (our icon).
::Window FindEmbedded(Display *D)
{
    Atom info = XInternAtom(D, "_XEMBED_INFO", False);
    std::vector<::Window> todo{DefaultRootWindow(D)};
    while (!todo.empty()) {
        ::Window at = todo.back();
        todo.pop_back();
        ::Window rootRet = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(D, at, &rootRet, &parent, &kids, &n))
            continue;
        for (unsigned i = 0; i < n; ++i) {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(D, kids[i], info, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data) {
                XFree(data);
                ::Window found = kids[i];
                XFree(kids);
                return found;
            }
            todo.push_back(kids[i]);
        }
        if (kids)
            XFree(kids);
    }
    return 0;
}

TEST_P(DesktopServicesTest, WithoutATrayAddingAnIconFails)
{
    HWND w = MakeRecorder();
    NOTIFYICONDATAA n = IconData(w);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &n));
    EXPECT_EQ(LastTrayError(), "no system tray on this desktop");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &n));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &n));
}

TEST_P(DesktopServicesTest, TrayIconDocksAndAnswersClicks)
{
    if (!HasProgram("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    if (!HasProgram("notify-send") || kit::PrivateSessionBus().empty())
        GTEST_SKIP() << "notify-send or dbus-daemon is missing (scripts/setup installs libnotify-bin and dbus-daemon)";
    int tray = Spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "100",
                      "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    Atom sel = XInternAtom(X(), "_NET_SYSTEM_TRAY_S0", False);
    // (a tray program's start-up takes seconds on a loaded machine: the
    // kit's whole bound)
    ASSERT_TRUE(PumpUntil([&] { return XGetSelectionOwner(X(), sel) != None; })) << "the tray did not start";
    HWND w = MakeRecorder();
    TSurface icon(16, 16);
    icon.Fill(0xFF00FF00u);
    NOTIFYICONDATAA n = IconData(w);
    n.uFlags |= NIF_ICON;
    n.hIcon = &icon;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &n)) << LastTrayError();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &n));

    // embedded: our icon window is inside the tray and shown
    RECT r{};
    ::Window iconWindow = 0;
    ASSERT_TRUE(PumpUntil([&] {
        iconWindow = FindEmbedded(X());
        ::Window rootRet = 0, parent = 0, *kids = nullptr;
        unsigned count = 0;
        if (!iconWindow || !XQueryTree(X(), iconWindow, &rootRet, &parent, &kids, &count))
            return false;
        if (kids)
            XFree(kids);
        XWindowAttributes a;
        return parent != rootRet && XGetWindowAttributes(X(), iconWindow, &a) && a.map_state == IsViewable &&
               XWindowRect(X(), iconWindow, r) && r.right - r.left >= 16;
    })) << "the icon was not docked";
    // and the platform tells where the tray put it
    RECT placed{};
    ASSERT_TRUE(Shell_NotifyIconGetRect(w, 9, &placed)) << LastTrayError();
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.top, r.top);
    EXPECT_EQ(placed.right, r.right);
    EXPECT_EQ(placed.bottom, r.bottom);
    RECT none{};
    EXPECT_FALSE(Shell_NotifyIconGetRect(w, 10, &none));
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    FakeMove(X(), cx, cy);
    FakeButton(X(), 1, true);
    FakeButton(X(), 1, false);
    FakeButton(X(), 3, true);
    FakeButton(X(), 3, false);
    ASSERT_TRUE(PumpUntil([&] { return Got.size() >= 4; }));
    std::vector<LPARAM> want{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Got[i].Msg, TrayMsg);
        EXPECT_EQ(Got[i].W, 9u);
        EXPECT_EQ(Got[i].L, want[i]);
    }

    // A balloon becomes a desktop notification where the session's bus has
    // a notification service; a bus with nobody to show it (the test's own
    // bus, as under a bare window manager) is no service, and the hall is
    // told that the balloon did not show.
    n.uFlags = NIF_INFO;
    std::strcpy(n.szInfoTitle, "消息");
    std::strcpy(n.szInfo, "新的邀请");
    {
        kit::RecordingLauncher launcher;
        EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &n));
        EXPECT_TRUE(launcher.Calls.empty());
        EXPECT_FALSE(TrayBalloonsShown());
    }
    {
        kit::TBusNameOwner service("org.freedesktop.Notifications");
        ASSERT_TRUE(service.Owns());
        kit::RecordingLauncher launcher;
        EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &n));
        EXPECT_TRUE(TrayBalloonsShown());
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].Program, "notify-send");
        EXPECT_EQ(launcher.Calls[0].Args,
                  (std::vector<std::string>{"--", vcl::GbkToUtf8("消息"), vcl::GbkToUtf8("新的邀请")}));
    }

    // the icon window goes: the server hears of it after the presenter's
    // own connection has sent its request, so the test waits for it
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &n));
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return !XGetWindowAttributes(X(), iconWindow, &a);
    }));
    EXPECT_EQ(TakeClientError(X()), BadWindow);
    EndProcess(tray);
}

// The script of the tray menu test, run by a timer inside the menu's loop.
struct TTrayMenuScript
{
    Display *X = nullptr;
    int Step = 0;
    int Ticks = 0;
    bool SubOpenedByHover = false;
    bool Gave = false;
};
TTrayMenuScript *GTrayScript = nullptr;

void TrayMenuTick(HWND, UINT, UINT_PTR, DWORD)
{
    TTrayMenuScript &s = *GTrayScript;
    ++s.Ticks;
    std::vector<HWND> open = GetOpenMenuWindows();
    RECT r{};
    auto itemCentre = [&](HWND Menu, int Index, int &X, int &Y) {
        if (!GetMenuWindowItemRect(Menu, Index, &r))
            return false;
        X = (r.left + r.right) / 2;
        Y = (r.top + r.bottom) / 2;
        return true;
    };
    int x = 0, y = 0;
    switch (s.Step) {
    case 0: // the menu is on the screen: the pointer goes over its first item
        if (open.size() == 1 && ScreenWindowId(open[0]) && itemCentre(open[0], 0, x, y)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(s.X, ScreenWindowId(open[0]), &a) && a.map_state == IsViewable) {
                FakeMove(s.X, x - 3, y);
                FakeMove(s.X, x, y);
                s.Step = 1;
                s.Ticks = 0;
            }
        }
        break;
    case 1: // resting there opens the sub-menu, without a click
        if (open.size() == 2) {
            s.SubOpenedByHover = true;
            s.Step = 2;
        } else if (s.Ticks > 150)
            s.Step = 2;
        break;
    case 2: // one click on the sub-menu's item chooses it
        if (open.size() == 2 && itemCentre(open[1], 0, x, y)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(s.X, ScreenWindowId(open[1]), &a) && a.map_state == IsViewable) {
                FakeMove(s.X, x, y);
                FakeButton(s.X, 1, true);
                FakeButton(s.X, 1, false);
                s.Step = 3;
                s.Ticks = 0;
            }
        } else if (open.size() < 2) {
            EndMenu();
            s.Step = 4;
        }
        break;
    case 3:
        if (s.Ticks > 150) {
            s.Gave = true; // the click went nowhere
            EndMenu();
            s.Step = 4;
        }
        break;
    }
}

TEST_P(DesktopServicesTest, TrayMenuOpensItsSubMenuOnHoverAndTakesTheFirstClick)
{
    if (!HasProgram("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    int tray = Spawn({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "100",
                      "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    Atom sel = XInternAtom(X(), "_NET_SYSTEM_TRAY_S0", False);
    // (a tray program's start-up takes seconds on a loaded machine: the
    // kit's whole bound)
    ASSERT_TRUE(PumpUntil([&] { return XGetSelectionOwner(X(), sel) != None; })) << "the tray did not start";
    HWND w = MakeRecorder();
    TSurface icon(16, 16);
    icon.Fill(0xFF00FF00u);
    NOTIFYICONDATAA n = IconData(w);
    n.uFlags |= NIF_ICON;
    n.hIcon = &icon;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &n)) << LastTrayError();
    ::Window iconWindow = 0;
    RECT r{};
    ASSERT_TRUE(PumpUntil([&] {
        iconWindow = FindEmbedded(X());
        XWindowAttributes a;
        return iconWindow && XGetWindowAttributes(X(), iconWindow, &a) && a.map_state == IsViewable &&
               XWindowRect(X(), iconWindow, r) && r.right - r.left >= 16;
    })) << "the icon was not docked";
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 11, "Hint");
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Settings");
    AppendMenuA(menu, MF_STRING, 12, "Show");
    AppendMenuA(menu, MF_STRING, 13, "Exit");
    // A right click on the icon; the menu opens where the release was.
    FakeMove(X(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    FakeButton(X(), 3, true);
    FakeButton(X(), 3, false);
    ASSERT_TRUE(PumpUntil([&] { return !Got.empty() && Got.back().L == WM_RBUTTONUP; }));
    TTrayMenuScript script;
    script.X = X();
    GTrayScript = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, TrayMenuTick);
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD, r.left, r.bottom, 0, w, nullptr);
    KillTimer(nullptr, timer);
    GTrayScript = nullptr;
    EXPECT_TRUE(script.SubOpenedByHover);
    EXPECT_FALSE(script.Gave);
    EXPECT_EQ(chosen, 11u);
    DestroyMenu(menu);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &n));
    EndProcess(tray);
}

// A click on the icon tells where the pointer is, though the icon is none
// of our windows: the tray's menu opens at the icon, not where the pointer
// was last seen over one of ours (the hall's close box at the top, whose
// click hid the hall under the pointer: no crossing event tells that it
// left). Back over our window at that same place, the pointer is known
// there again.
TEST_P(DesktopServicesTest, AClickOnTheTrayIconTellsWhereThePointerIs)
{
    if (!HasProgram("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    int tray = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100",
                      "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    Atom sel = XInternAtom(X(), "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(PumpUntil([&] { return XGetSelectionOwner(X(), sel) != None; })) << "the tray did not start";
    HWND w = MakeRecorder();
    NOTIFYICONDATAA n = IconData(w);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &n)) << LastTrayError();
    RECT r{};
    ASSERT_TRUE(PumpUntil([&] {
        ::Window icon = FindEmbedded(X());
        XWindowAttributes a;
        return icon && XGetWindowAttributes(X(), icon, &a) && a.map_state == IsViewable &&
               XWindowRect(X(), icon, r) && r.right - r.left >= 16;
    })) << "the icon was not docked";

    // the pointer last seen over a window of ours at the top right
    HWND top = MakeForm("Top", WS_POPUP, 1100, 0, 180, 40, RGB(0, 0, 200));
    ShowWindow(top, SW_SHOW);
    ASSERT_TRUE(WaitShown(top));
    const POINT over{1180, 15};
    POINT at{};
    FakeMove(X(), over.x, over.y);
    ASSERT_TRUE(PumpUntil([&] { return GetCursorPos(&at) && at.x == over.x && at.y == over.y; }));
    // the window goes from under the pointer
    ShowWindow(top, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return !XGetWindowAttributes(X(), ScreenWindowId(top), &a) || a.map_state != IsViewable;
    }));

    // a right click on the icon
    const POINT icon{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    FakeMove(X(), icon.x, icon.y);
    FakeButton(X(), 3, true);
    FakeButton(X(), 3, false);
    ASSERT_TRUE(PumpUntil([&] { return !Got.empty() && Got.back().L == WM_RBUTTONUP; }));
    GetCursorPos(&at);
    EXPECT_EQ(at.x, icon.x);
    EXPECT_EQ(at.y, icon.y);

    // and back to the very place over our window, shown again
    ShowWindow(top, SW_SHOW);
    ASSERT_TRUE(WaitShown(top));
    FakeMove(X(), over.x, over.y);
    EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&at) && at.x == over.x && at.y == over.y; }, 5000))
        << at.x << "," << at.y;
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &n));
    DestroyWindow(top);
    EndProcess(tray);
}

INSTANTIATE_TEST_SUITE_P(Bare, DesktopServicesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool> &) { return "Bare"; });

} // namespace
} // namespace stest
