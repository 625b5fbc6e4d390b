// The on-screen presenter (see WinPresenterSdl.h). What the desktop does, measured
// on X11 with and without a window manager, and the choices that follow:
// - Window surfaces only (SDL_HINT_FRAMEBUFFER_ACCELERATION 0): presenting
//   is a shared-memory put of the changed rectangles, and SDL never
//   recreates the X window behind our back (which would lose its shape).
// - Pointer input is read from the X events themselves (root coordinates):
//   window-relative positions go stale while the program moves the window
//   under the pointer, which is what a caption drag does.
// - Without a window manager SDL gives every window it shows the keyboard
//   focus; the focus is given back to the active window after each show.
//   With one, a window shown without activation carries a user time of 0.
// - A watcher thread sleeps on the X connection and wakes the UI thread's
//   message wait when the server has something to say; the UI thread alone
//   talks to SDL and Xlib.
#include "win/WinPresenterSdlInternal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "win/WinClipboard.h"
#include "win/WinPresenter.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include "win/WinHotKey.h"

namespace win {

namespace screen {

std::unique_ptr<TScreenState> GScreen;

Atom AtomOf(const char *Name)
{
    return XInternAtom(GScreen->Dpy, Name, False);
}

namespace {

// ---------------------------------------------------------------- X errors

std::atomic<int> GXErrorCode{0};
Display *GOurDisplay = nullptr;
XErrorHandler GOtherHandler = nullptr; // the process's handler before ours

// Xlib has one error handler per process: errors of other connections go
// on to the handler that was there before.
int RecordXError(Display *D, XErrorEvent *E)
{
    if (D != GOurDisplay && GOtherHandler)
        return GOtherHandler(D, E);
    GXErrorCode = E->error_code;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- desktop facts

// The first 32-bit item of a window property of the given type.
bool ReadLongProperty(::Window Xid, Atom Prop, Atom Type, long &Value)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(GScreen->Dpy, Xid, Prop, 0, 1, False, Type, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        found = count >= 1 && format == 32;
        if (found)
            Value = *reinterpret_cast<long *>(data); // 32-bit items come as longs
        XFree(data);
    }
    return found;
}

bool DetectWindowManager()
{
    long check = 0;
    return ReadLongProperty(GScreen->Root, AtomOf("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, check) && check != 0;
}

void ReadScreenModel()
{
    std::vector<TMonitorInfo> mons;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect b, u;
        if (SDL_GetDisplayBounds(i, &b) != 0)
            continue;
        if (SDL_GetDisplayUsableBounds(i, &u) != 0)
            u = b;
        TMonitorInfo m;
        m.Monitor = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
        m.WorkArea = RECT{u.x, u.y, u.x + u.w, u.y + u.h};
        m.Primary = i == 0;
        mons.push_back(m);
    }
    if (!mons.empty())
        SetScreenModel(mons);
}

// ---------------------------------------------------------------- the pump

void Pump()
{
    if (!GScreen)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_SYSWMEVENT:
            SysWmEvent(e.syswm.msg);
            break;
        case SDL_WINDOWEVENT:
            WindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            KeyEvent(e.key);
            break;
        case SDL_TEXTINPUT:
            TextEvent(e.text);
            break;
        case SDL_DISPLAYEVENT:
            ReadScreenModel();
            break;
        }
        if (!GScreen)
            return;
    }
    CheckFocusLeft();
    {
        std::lock_guard<std::mutex> g(GScreen->Lock);
        GScreen->Pumped = true;
    }
    GScreen->Cond.notify_all();
}

void Idle()
{
    if (!GScreen)
        return;
    Sync();
    // answers read while presenting may have brought events along
    const bool queued = XEventsQueued(GScreen->Dpy, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (GScreen->ReleaseUnseen && !queued)
        ReleaseUnseenButtons();
    if (queued || GScreen->ReleaseUnseen)
        WakeThread(GScreen->Thread);
}

// ---------------------------------------------------------------- watcher

void Watch(TScreenState *S, int XFd)
{
    pollfd fds[2] = {{XFd, POLLIN, 0}, {S->StopFd, POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLHUP | POLLERR))
                return;
            continue;
        }
        {
            std::lock_guard<std::mutex> g(S->Lock);
            S->Pumped = false;
        }
        WakeThread(S->Thread);
        // until the UI thread has read it, the connection stays readable
        std::unique_lock<std::mutex> g(S->Lock);
        S->Cond.wait_for(g, std::chrono::milliseconds(50), [&] { return S->Pumped || S->Stopping; });
        if (S->Stopping)
            return;
    }
}

std::string NoDisplay(const std::string &Why)
{
    return "no display: " + Why;
}

} // namespace screen

using namespace screen;

// ---------------------------------------------------------------- shared X11 side

Display *DesktopDisplay()
{
    return GScreen ? GScreen->Dpy : nullptr;
}

bool OnDesktopThread()
{
    return GScreen && GetCurrentThreadId() == GScreen->Thread;
}

TXErrorTrap::TXErrorTrap()
{
    Display *d = DesktopDisplay();
    if (!d)
        return;
    XSync(d, False);
    GXErrorCode = 0;
    // errors of other connections meanwhile go to whoever had them
    FOuterOther = GOtherHandler;
    FPrevious = XSetErrorHandler(&RecordXError);
    if (FPrevious != &RecordXError)
        GOtherHandler = FPrevious;
}

TXErrorTrap::~TXErrorTrap()
{
    Display *d = DesktopDisplay();
    if (!d || !FPrevious)
        return;
    // the server's answers to what was sent inside the trap come to us
    XSync(d, False);
    XSetErrorHandler(FPrevious);
    GOtherHandler = FOuterOther;
}

int TXErrorTrap::Result()
{
    if (Display *d = DesktopDisplay())
        XSync(d, False);
    return GXErrorCode.exchange(0);
}

void WatchDesktopWindow(::Window Xid, TDesktopEventHandler Handler)
{
    if (GScreen)
        GScreen->Foreign[Xid] = std::move(Handler);
}

void UnwatchDesktopWindow(::Window Xid)
{
    if (GScreen)
        GScreen->Foreign.erase(Xid);
}

void AtDesktopStop(std::function<void()> Fn)
{
    if (GScreen)
        GScreen->AtStop.push_back(std::move(Fn));
}

// ---------------------------------------------------------------- public

bool StartScreenPresenter(std::string *Error)
{
    if (GScreen)
        return true;
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        if (Error)
            *Error = NoDisplay("DISPLAY is not set; an X11 display (or XWayland) is needed to show windows");
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11"); // never SDL's silent off-screen fallback
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window system's capture grabs the pointer itself; SDL's own grab
    // on a press (and its ungrab on the release) would replace ours.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (Error)
            *Error = NoDisplay(std::string("cannot open X display \"") + display + "\" (" + SDL_GetError() + ")");
        return false;
    }
    auto s = std::make_unique<TScreenState>();
    s->Anchor = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!s->Anchor || !SDL_GetWindowWMInfo(s->Anchor, &info) || info.subsystem != SDL_SYSWM_X11) {
        if (Error)
            *Error = NoDisplay(std::string("the X11 video driver did not start (") + SDL_GetError() + ")");
        if (s->Anchor)
            SDL_DestroyWindow(s->Anchor);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    s->Dpy = info.info.x11.display;
    s->Root = DefaultRootWindow(s->Dpy);
    s->Thread = GetCurrentThreadId();
    GScreen = std::move(s);
    // Xlib's own handler ends the program on any error; ours records it
    GOurDisplay = GScreen->Dpy;
    XErrorHandler previous = XSetErrorHandler(&RecordXError);
    if (previous != &RecordXError)
        GOtherHandler = previous;
    GScreen->HasWm = DetectWindowManager();
    int xiOpcode = 0, xiEvent = 0, xiError = 0;
    GScreen->HasXi = XQueryExtension(GScreen->Dpy, "XInputExtension", &xiOpcode, &xiEvent, &xiError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StartTextInput();
    ReadScreenModel();
    SetInputThread(GScreen->Thread);
    SetPresenterHooks(&Pump, &Idle);
    GScreen->ClipWindow = XCreateSimpleWindow(GScreen->Dpy, GScreen->Root, -10, -10, 1, 1, 0, 0, 0);
    // Mapped off the screen for good: a grab on it lasts until we end it
    // (its leave with NotifyUngrab tells when something else ended it).
    XSetWindowAttributes ga{};
    ga.override_redirect = True;
    ga.event_mask = LeaveWindowMask;
    GScreen->GrabWindow = XCreateWindow(GScreen->Dpy, GScreen->Root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                       CWOverrideRedirect | CWEventMask, &ga);
    XMapWindow(GScreen->Dpy, GScreen->GrabWindow);
    WatchDesktopWindow(GScreen->ClipWindow, &ServeSelection);
    SetClipboardLink(
        TClipboardLink{&PublishClipboard, &FetchClipboard, &PublishBitmapClipboard, &FetchBitmapClipboard});
    StartDesktopHotKeys();
    GScreen->StopFd = eventfd(0, EFD_CLOEXEC);
    GScreen->Watcher = std::thread(&Watch, GScreen.get(), ConnectionNumber(GScreen->Dpy));
    return true;
}

void StopScreenPresenter()
{
    if (!GScreen)
        return;
    SetPresenterHooks(nullptr, nullptr);
    SetClipboardLink({});
    for (auto it = GScreen->AtStop.rbegin(); it != GScreen->AtStop.rend(); ++it)
        (*it)();
    {
        std::lock_guard<std::mutex> g(GScreen->Lock);
        GScreen->Stopping = true;
    }
    GScreen->Cond.notify_all();
    uint64_t one = 1;
    if (write(GScreen->StopFd, &one, sizeof one) < 0) {
        // the watcher also ends when the connection closes
    }
    GScreen->Watcher.join();
    close(GScreen->StopFd);
    for (auto &kv : GScreen->Windows)
        SDL_DestroyWindow(kv.second.Sdl);
    for (auto &kv : GScreen->Cursors)
        SDL_FreeCursor(kv.second);
    XDestroyWindow(GScreen->Dpy, GScreen->ClipWindow);
    XDestroyWindow(GScreen->Dpy, GScreen->GrabWindow);
    for (auto &kv : GScreen->GrabCursors)
        XFreeCursor(GScreen->Dpy, kv.second);
    SDL_DestroyWindow(GScreen->Anchor);
    GScreen.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ResetScreenModel();
}

bool ScreenPresenterRunning()
{
    return GScreen != nullptr;
}

int StartScreenOrExplain()
{
    std::string why;
    if (StartScreenPresenter(&why))
        return 0;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

void SyncScreen()
{
    if (GScreen)
        Sync();
}

bool ScreenHasWindowManager()
{
    return GScreen && GScreen->HasWm;
}

bool ScreenHasCompositor()
{
    if (!GScreen)
        return false;
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(GScreen->Dpy));
    return XGetSelectionOwner(GScreen->Dpy, AtomOf(name.c_str())) != None;
}

bool SetScreenWindowOpacity(HWND TopLevel, BYTE Alpha)
{
    if (!GScreen || !IsWindow(TopLevel))
        return false;
    GScreen->Opacity[TopLevel] = Alpha;
    auto it = GScreen->Windows.find(TopLevel);
    if (it != GScreen->Windows.end()) {
        ApplyOpacity(it->second);
        XFlush(GScreen->Dpy);
    }
    return ScreenHasCompositor();
}

TScreenPresentLog ScreenPresentLog(HWND TopLevel)
{
    TScreenPresentLog log;
    if (!GScreen)
        return log;
    auto it = GScreen->Windows.find(TopLevel);
    if (it != GScreen->Windows.end()) {
        log.Presents = it->second.Presents;
        log.LastRects = it->second.LastPresented;
    }
    return log;
}

unsigned long ScreenWindowId(HWND TopLevel)
{
    if (!GScreen)
        return 0;
    auto it = GScreen->Windows.find(TopLevel);
    return it == GScreen->Windows.end() ? 0 : it->second.Xid;
}

} // namespace win
