/*
 * Runs a private X server, and a window manager if asked, gives the on-screen tests their own
 * client connection to it, and compares what the server shows with the program's own composition.
 * The fixture's SetUp starts the server first, because that sets DISPLAY, and only then the
 * presenter; TearDown goes the other way. Tests send input through XTest on the client connection
 * and let PumpUntil run the thread's messages until the effect can be read back. X errors go to
 * one process-wide variable, which TakeClientError reads and clears.
 */
#include "ScreenKit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SessionBus.h"
#include "win/WinClipboard.h"
#include "win/WinPresenter.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char **environ;

namespace stest {

using namespace win;

namespace {

using Clock = std::chrono::steady_clock;

// The argument pointers refer into Argv's own strings, so nothing is copied. A failed spawn gives
// -1, which EndProcess ignores.
int SpawnWith(const std::vector<std::string> &Argv, int KeepFd)
{
    std::vector<char *> args;
    for (const std::string &a : Argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    (void)KeepFd; // inherited: made without close-on-exec
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// A timeout and a poll error both give false. A hang-up gives true, so the caller's read then
// meets the end of the stream.
bool WaitReadable(int Fd, int TimeoutMs)
{
    pollfd p{Fd, POLLIN, 0};
    return poll(&p, 1, TimeoutMs) > 0;
}

// The window manager has announced itself on the root window.
bool WmRunning(Display *D)
{
    Atom check = XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    // Asks for a single item of type WINDOW. Xlib may hand back a buffer even when the property is
    // missing or of another type, so the buffer is freed whatever the result.
    bool ok = XGetWindowProperty(D, DefaultRootWindow(D), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                 &data) == Success &&
              data && n == 1;
    if (data)
        XFree(data);
    return ok;
}

int LastClientError = 0;

// Replaces Xlib's default handler, which would end the process. Tests ask about destroyed windows
// on purpose and expect to read BadWindow afterwards. A later error overwrites an earlier one.
int ClientError(Display *, XErrorEvent *E)
{
    LastClientError = E->error_code;
    return 0;
}

} // namespace

int TakeClientError(Display *Dpy)
{
    // Errors arrive asynchronously; without this round trip one caused by the latest request could
    // still be on its way.
    XSync(Dpy, False);
    int e = LastClientError;
    LastClientError = 0;
    return e;
}

// ---------------------------------------------------------------- processes

bool HasProgram(const char *Name)
{
    const char *path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the first entry ends at 8, the second runs from 9 to
    // 13, and start becomes 14, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string file = all.substr(start, end - start) + "/" + Name;
        if (access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int Spawn(const std::vector<std::string> &Argv)
{
    return SpawnWith(Argv, -1);
}

void EndProcess(int Pid)
{
    // Also keeps -1 and 0 away from kill, which would take them as every process it may signal and
    // as the caller's own group.
    if (Pid <= 0)
        return;
    kill(Pid, SIGTERM);
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        // Reaps the child as well as testing it, so no zombie is left.
        if (waitpid(Pid, nullptr, WNOHANG) == Pid)
            return;
        poll(nullptr, 0, 5); // the process's end announces itself no other way
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
}

// ---------------------------------------------------------------- the server

TXServer::~TXServer()
{
    Stop();
}

// Error must not be null, as each failure writes to it. A failed start leaves the processes it
// launched in the fields, for Stop or the destructor to end.
bool TXServer::Start(bool WithWm, std::string *Error)
{
    // The presenter and the window manager reach for a session bus: they
    // get the test's own, whatever the calling shell has.
    kit::PrivateSessionBus();
    int fds[2];
    if (pipe(fds) != 0) {
        *Error = "pipe failed";
        return false;
    }
    // The server inherits only the write end, on which -displayfd makes it report the display
    // number it chose.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    FXvfb = SpawnWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       "-br", "-noreset"},
                      fds[1]);
    // With our copy closed, a server that dies early shows up as end of file instead of using up
    // the 20 seconds.
    close(fds[1]);
    std::string number;
    auto until = Clock::now() + std::chrono::seconds(20);
    while (FXvfb > 0 && Clock::now() < until) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        // Never passes zero or less: a negative timeout would make poll wait without limit.
        if (!WaitReadable(fds[0], std::max(1, left)))
            break;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    // "99\n" becomes "99", and the display name ":99".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        *Error = "Xvfb did not start";
        return false;
    }
    std::string name = ":" + number;
    // Must come before the window manager is spawned and the presenter started: both find the
    // server through the environment.
    setenv("DISPLAY", name.c_str(), 1);
    FClient = XOpenDisplay(name.c_str());
    if (!FClient) {
        *Error = "cannot connect to " + name;
        return false;
    }
    XSetErrorHandler(&ClientError);
    if (!WithWm)
        return true;
    XSelectInput(FClient, DefaultRootWindow(FClient), PropertyChangeMask);
    FWm = Spawn({"openbox", "--sm-disable"});
    until = Clock::now() + std::chrono::seconds(20);
    while (!WmRunning(FClient) && Clock::now() < until) {
        // The property query in WmRunning may already have moved the notice into Xlib's queue,
        // where poll cannot see it, so the wait is kept to 100 ms.
        WaitReadable(ConnectionNumber(FClient), 100);
        while (XPending(FClient)) {
            XEvent e;
            XNextEvent(FClient, &e);
        }
    }
    XSelectInput(FClient, DefaultRootWindow(FClient), NoEventMask);
    if (!WmRunning(FClient)) {
        *Error = "the window manager did not start";
        return false;
    }
    // Announced is not yet ready: while it starts, a window manager may
    // drop map requests, so a probe window is asked again until it maps.
    ::Window probe = XCreateSimpleWindow(FClient, DefaultRootWindow(FClient), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(FClient, probe, StructureNotifyMask);
    bool mapped = false;
    until = Clock::now() + std::chrono::seconds(20);
    while (!mapped && Clock::now() < until) {
        // Mapping a window that is already mapped does nothing, so each round unmaps first to make
        // a new request. Rounds last 200 ms, about 100 of them within the limit.
        XUnmapWindow(FClient, probe);
        XMapWindow(FClient, probe);
        XFlush(FClient);
        auto round = Clock::now() + std::chrono::milliseconds(200);
        while (!mapped && Clock::now() < round) {
            WaitReadable(ConnectionNumber(FClient), 20);
            XEvent e;
            while (XCheckTypedWindowEvent(FClient, probe, MapNotify, &e))
                mapped = true;
        }
    }
    XDestroyWindow(FClient, probe);
    XSync(FClient, False);
    if (!mapped) {
        *Error = "the window manager does not map windows";
        return false;
    }
    return true;
}

// The connection is closed while the server still lives, since Xlib ends the process when a
// connection breaks. The fields are reset, so the destructor's call after TearDown does nothing.
void TXServer::Stop()
{
    if (FClient) {
        XCloseDisplay(FClient);
        FClient = nullptr;
    }
    EndProcess(FWm);
    FWm = -1;
    EndProcess(FXvfb);
    FXvfb = -1;
}

// ---------------------------------------------------------------- pumping

bool PumpUntil(const std::function<bool()> &Condition, int TimeoutMs)
{
    auto until = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    // Changes on the server need not post a message here; the 20 ms timer wakes WaitMessage so
    // that Condition is tested again.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    bool ok = false;
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Tested after the queue is drained and before the deadline, so it runs at least once. A
        // condition that is true at once therefore gives exactly one turn of the pump.
        if ((ok = Condition()))
            break;
        if (Clock::now() >= until)
            break;
        WaitMessage();
    }
    KillTimer(nullptr, timer);
    return ok;
}

// ---------------------------------------------------------------- reading back

bool ReadScreen(Display *Dpy, const RECT &R, TSurface &Out)
{
    int w = R.right - R.left, h = R.bottom - R.top;
    // R must lie on the screen: otherwise the server answers with an error, ClientError records
    // it, and the null image gives false.
    XImage *img = XGetImage(Dpy, DefaultRootWindow(Dpy), R.left, R.top, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img)
        return false;
    Out.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Out.Row(y)[x] = static_cast<TPixel>(XGetPixel(img, x, y) & 0xFFFFFF) | 0xFF000000u;
    XDestroyImage(img);
    return true;
}

bool XWindowRect(Display *Dpy, unsigned long Xid, RECT &Out)
{
    XWindowAttributes a;
    if (!Xid || !XGetWindowAttributes(Dpy, Xid, &a))
        return false;
    int x = 0, y = 0;
    ::Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame; translating the window's own origin gives its place on the root.
    if (!XTranslateCoordinates(Dpy, Xid, DefaultRootWindow(Dpy), 0, 0, &x, &y, &child))
        return false;
    Out = RECT{x, y, x + a.width, y + a.height};
    return true;
}

// ---------------------------------------------------------------- XTest

void FakeMove(Display *Dpy, int X, int Y)
{
    // Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(Dpy, -1, X, Y, CurrentTime);
    XFlush(Dpy);
}

void FakeButton(Display *Dpy, int Button, bool Down)
{
    XTestFakeButtonEvent(Dpy, static_cast<unsigned>(Button), Down ? True : False, CurrentTime);
    XFlush(Dpy);
}

namespace {
// A key code with no symbols, to carry a symbol the keyboard lacks.
KeyCode SpareKeyCode(Display *Dpy)
{
    int lo = 0, hi = 0;
    XDisplayKeycodes(Dpy, &lo, &hi);
    int per = 0;
    KeySym *map = XGetKeyboardMapping(Dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    KeyCode found = 0;
    // The map holds per symbols for each code, starting at lo: with lo 8 and per 7, code 10 starts
    // at index 14. The result is 0 when every code is in use.
    for (int k = hi; k >= lo && !found; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i)
            if (map[(k - lo) * per + i] != NoSymbol)
                empty = false;
        if (empty)
            found = static_cast<KeyCode>(k);
    }
    XFree(map);
    return found;
}
} // namespace

void FakeType(Display *Dpy, const std::vector<unsigned long> &Syms)
{
    KeyCode shift = XKeysymToKeycode(Dpy, XK_Shift_L);
    for (unsigned long sym : Syms) {
        KeyCode code = XKeysymToKeycode(Dpy, sym);
        // Only A to Z get Shift: XK_B is looked up as XK_b and typed with Shift held. Other
        // symbols are sent unshifted.
        bool upper = sym >= XK_A && sym <= XK_Z;
        if (upper)
            code = XKeysymToKeycode(Dpy, sym - XK_A + XK_a);
        if (!code) {
            // the mapping stays until the server ends: every client sees it
            // change before the key that uses it
            code = SpareKeyCode(Dpy);
            KeySym s = sym;
            XChangeKeyboardMapping(Dpy, code, 1, &s, 1);
            XSync(Dpy, False);
        }
        if (upper)
            XTestFakeKeyEvent(Dpy, shift, True, CurrentTime);
        XTestFakeKeyEvent(Dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(Dpy, code, False, CurrentTime);
        if (upper)
            XTestFakeKeyEvent(Dpy, shift, False, CurrentTime);
    }
    XFlush(Dpy);
}

int Mismatches(Display *Dpy, const RECT &R)
{
    TSurface ours, theirs;
    // Our composition starts at the screen's origin while the read-back starts at R's corner: for
    // R at (100, 80), pixel (0, 0) of theirs is compared with (100, 80) of ours. Alpha is forced
    // to 255 on our side to match ReadScreen.
    ComposeScreen(ours);
    if (!ReadScreen(Dpy, R, theirs))
        return -1;
    int bad = 0;
    for (int y = 0; y < theirs.Height(); ++y)
        for (int x = 0; x < theirs.Width(); ++x)
            if (theirs.Row(y)[x] != (ours.Row(R.top + y)[R.left + x] | 0xFF000000u))
                ++bad;
    return bad;
}

// ---------------------------------------------------------------- fixture

void ScreenTest::SetUp()
{
    // A skip leaves SetUp at once and the test body does not run, but googletest still calls
    // TearDown, which then meets a server that was never started.
    if (!HasProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    if (GetParam() && !HasProgram("openbox"))
        GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    std::string error;
    ASSERT_TRUE(Server.Start(GetParam(), &error)) << error;
    ASSERT_TRUE(StartScreenPresenter(&error)) << error;
    ASSERT_EQ(ScreenHasWindowManager(), GetParam());
}

void ScreenTest::TearDown()
{
    ResetThreadWindows();
    ResetClipboard();
    // Comes before the server ends, so that the presenter does not lose its display while running.
    StopScreenPresenter();
    Server.Stop();
}

HWND ScreenTest::MakeForm(const char *Title, DWORD Style, int X, int Y, int W, int H, COLORREF Color, DWORD ExStyle)
{
    // One class per colour, registered on first use: 0x0000FF gives "ScreenForm0000FF", a name
    // that tests also use to create child windows.
    char name[32];
    std::snprintf(name, sizeof name, "ScreenForm%06X", static_cast<unsigned>(Color & 0xFFFFFF));
    WNDCLASSA c;
    if (!GetClassInfoA(nullptr, name, &c)) {
        c.lpszClassName = name;
        c.lpfnWndProc = DefWindowProcInstance();
        c.BackgroundColor = Color;
        c.style = CS_DBLCLKS;
        RegisterClassA(&c);
    }
    return CreateWindowExA(ExStyle, name, Title, Style, X, Y, W, H, nullptr, 0, nullptr, nullptr);
}

bool ScreenTest::WaitShown(HWND Wnd)
{
    int state = -1;
    bool ok = PumpUntil([&] {
        // Looked up on every turn, because the id is 0 while the window has no desktop
        // counterpart. IsViewable also requires its ancestors to be mapped, such as a window
        // manager's frame.
        unsigned long id = ScreenWindowId(Wnd);
        XWindowAttributes a;
        state = id && XGetWindowAttributes(X(), id, &a) ? a.map_state : -1;
        return state == IsViewable;
    });
    if (!ok)
        std::fprintf(stderr, "window %lx not shown (map state %d)\n", ScreenWindowId(Wnd), state);
    return ok;
}

} // namespace stest
