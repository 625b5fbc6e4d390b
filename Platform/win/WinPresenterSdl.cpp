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
#include "win/WinPresenterSdl.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "win/WinGbkText.h"
#include "win/WinClipboard.h"
#include "win/WinDamage.h"
#include "win/WinPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "win/WinDesktopX11.h"
#include "win/WinHotKey.h"

namespace win {

namespace {

// ---------------------------------------------------------------- X errors

std::atomic<int> XErrorCode{0};
Display *OurDisplay = nullptr;
XErrorHandler OtherHandler = nullptr; // the process's handler before ours

// Xlib has one error handler per process: errors of other connections go
// on to the handler that was there before.
int RecordXError(Display *D, XErrorEvent *E)
{
    if (D != OurDisplay && OtherHandler)
        return OtherHandler(D, E);
    XErrorCode = E->error_code;
    return 0;
}

// ---------------------------------------------------------------- state

struct TOsWindow
{
    HWND Wnd = nullptr;
    SDL_Window *Sdl = nullptr;
    ::Window Xid = 0;
    bool Popup = false;
    bool Shown = false;
    bool Iconic = false;
    RECT Rect{};                   // last position and size asked of the desktop
    std::deque<POINT> PendingMoves; // asked, not yet confirmed by the desktop
    std::optional<TRegionData> Shape;
    std::string Title;
    const TSurface *Source = nullptr; // the surface last presented, and its size
    int SourceWidth = 0, SourceHeight = 0;
    bool FullFrame = true;
    unsigned long Presents = 0;
    std::vector<RECT> LastPresented;
};

struct TScreenState
{
    DWORD Thread = 0;
    SDL_Window *Anchor = nullptr; // hidden: keeps SDL's connection ours to use
    Display *Dpy = nullptr;
    ::Window Root = 0;
    bool HasWm = false;
    std::map<HWND, TOsWindow> Windows;
    std::map<Uint32, HWND> BySdlId;
    std::map<::Window, HWND> ByXid;
    std::vector<::Window> Stack; // our shown windows, top first, as last given
    HWND Active = nullptr;       // activation last given to the desktop
    bool Refocus = false;        // the desktop's focus must go back to Active
    bool FocusLost = false;
    HCURSOR Cursor = -1;
    ::Window Grab = 0; // the window holding the pointer for our capture, while known to hold it
    // A grab of ours may still be in place (a crossing event can report an
    // ungrab that a later grab of ours already replaced): release once more.
    bool GrabHeld = false;
    std::map<HWND, BYTE> Opacity; // layered windows' alpha (255 when absent)
    std::map<HCURSOR, SDL_Cursor *> Cursors;
    // typed text: the key just pressed makes its own character message
    bool KeyMakesChar = false;
    POINT LastPointer{INT32_MIN, INT32_MIN};
    std::map<::Window, TDesktopEventHandler> Foreign;
    ::Window ClipWindow = 0;
    std::string Published;    // UTF-8 text we hold on the system clipboard
    std::string PublishedBmp; // and the picture, as a BMP file
    std::vector<std::function<void()>> AtStop;
    // the watcher thread
    std::thread Watcher;
    int StopFd = -1;
    std::mutex Lock;
    std::condition_variable Cond;
    bool Pumped = false;
    bool Stopping = false;
};

std::unique_ptr<TScreenState> Screen;

Atom AtomOf(const char *Name)
{
    return XInternAtom(Screen->Dpy, Name, False);
}

// ---------------------------------------------------------------- desktop facts

// The first 32-bit item of a window property of the given type.
bool ReadLongProperty(::Window Xid, Atom Prop, Atom Type, long &Value)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(Screen->Dpy, Xid, Prop, 0, 1, False, Type, &type, &format, &count, &after, &data) ==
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
    return ReadLongProperty(Screen->Root, AtomOf("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, check) && check != 0;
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

// ---------------------------------------------------------------- keys

int VirtualKey(SDL_Keycode K)
{
    if (K >= SDLK_a && K <= SDLK_z)
        return 'A' + static_cast<int>(K - SDLK_a);
    if (K >= SDLK_0 && K <= SDLK_9)
        return '0' + static_cast<int>(K - SDLK_0);
    if (K >= SDLK_F1 && K <= SDLK_F12)
        return VK_F1 + static_cast<int>(K - SDLK_F1);
    if (K >= SDLK_KP_1 && K <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<int>(K - SDLK_KP_1);
    switch (K) {
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_LGUI:
        return VK_LWIN;
    case SDLK_RGUI:
        return VK_RWIN;
    case SDLK_APPLICATION:
        return VK_APPS;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
        return VK_SCROLL;
    case SDLK_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_SEMICOLON:
        return 0xBA;
    case SDLK_EQUALS:
        return 0xBB;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_SLASH:
        return 0xBF;
    case SDLK_BACKQUOTE:
        return 0xC0;
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    }
    return 0;
}

// Keys whose WM_KEYDOWN the message loop's TranslateMessage turns into the
// character itself; the desktop's text for them is then not sent again.
bool KeyMakesCharacter(int Vk)
{
    return (Vk >= 'A' && Vk <= 'Z') || (Vk >= '0' && Vk <= '9') ||
           (Vk >= VK_NUMPAD0 && Vk <= VK_NUMPAD9) || Vk == VK_SPACE || (Vk >= VK_MULTIPLY && Vk <= VK_DIVIDE) ||
           (Vk >= 0xBA && Vk <= 0xC0) || (Vk >= 0xDB && Vk <= 0xDE);
}

// ---------------------------------------------------------------- cursors

SDL_SystemCursor SystemCursorOf(HCURSOR C)
{
    switch (C) {
    case IDC_IBEAM:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT:
        return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO:
        return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND:
        return SDL_SYSTEM_CURSOR_HAND;
    case IDC_APPSTARTING:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

void SyncCursor()
{
    HCURSOR c = GetCursor();
    if (c == Screen->Cursor)
        return;
    Screen->Cursor = c;
    SDL_SystemCursor id = SystemCursorOf(c);
    SDL_Cursor *&slot = Screen->Cursors[static_cast<HCURSOR>(id)];
    if (!slot)
        slot = SDL_CreateSystemCursor(id);
    if (slot)
        SDL_SetCursor(slot);
}

// ---------------------------------------------------------------- desktop windows

bool IsPopup(HWND Wnd)
{
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_EXSTYLE));
    return (style & WS_POPUP) && (ex & WS_EX_TOOLWINDOW) && (ex & WS_EX_TOPMOST);
}

int WidthOf(const RECT &R)
{
    return R.right - R.left;
}
int HeightOf(const RECT &R)
{
    return R.bottom - R.top;
}

void DestroyOs(TOsWindow &O)
{
    Screen->BySdlId.erase(SDL_GetWindowID(O.Sdl));
    Screen->ByXid.erase(O.Xid);
    SDL_DestroyWindow(O.Sdl);
    O.Sdl = nullptr;
}

bool CreateOs(TOsWindow &O, HWND Wnd, const RECT &R)
{
    O = TOsWindow{};
    O.Wnd = Wnd;
    O.Popup = IsPopup(Wnd);
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_EXSTYLE));
    if (O.Popup)
        flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    else if (ex & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    // a topmost window the window manager keeps in its "above" layer
    if (!O.Popup && (ex & WS_EX_TOPMOST))
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    O.Title = GetWindowText(Wnd);
    O.Sdl = SDL_CreateWindow(GbkToUtf8(O.Title).c_str(), R.left, R.top, std::max(1, WidthOf(R)),
                             std::max(1, HeightOf(R)), flags);
    if (!O.Sdl)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(O.Sdl, &info) && info.subsystem == SDL_SYSWM_X11)
        O.Xid = info.info.x11.window;
    O.Rect = R;
    Screen->BySdlId[SDL_GetWindowID(O.Sdl)] = Wnd;
    Screen->ByXid[O.Xid] = Wnd;
    // Owned windows (dialogs) stay above their owner under a window manager.
    if (HWND owner = GetWindow(Wnd, GW_OWNER)) {
        auto it = Screen->Windows.find(owner);
        if (it != Screen->Windows.end() && it->second.Sdl)
            XSetTransientForHint(Screen->Dpy, O.Xid, it->second.Xid);
    }
    return true;
}

// The window region as the X window's bounding shape (input follows it).
void SyncShape(TOsWindow &O, bool Resized)
{
    std::optional<TRegionData> shape;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(O.Wnd, rgn) != ERROR_REGION)
        if (const TRegionData *d = RegionData(rgn))
            shape = *d;
    DeleteObject(rgn);
    if (shape == O.Shape && !(Resized && shape))
        return;
    O.Shape = shape;
    if (!shape) {
        XShapeCombineMask(Screen->Dpy, O.Xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rects;
    for (const auto &band : shape->Bands())
        for (const auto &sp : band.Spans)
            rects.push_back(XRectangle{static_cast<short>(sp.first), static_cast<short>(band.Top),
                                       static_cast<unsigned short>(sp.second - sp.first),
                                       static_cast<unsigned short>(band.Bottom - band.Top)});
    XShapeCombineRectangles(Screen->Dpy, O.Xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
}

// Copies what was drawn since the last frame (the window system's damage of
// the surface) and presents those rectangles; an untouched window costs
// nothing.
void Present(TOsWindow &O)
{
    const TSurface *src = GetWindowSurface(O.Wnd);
    SDL_Surface *dst = SDL_GetWindowSurface(O.Sdl);
    std::vector<RECT> damage;
    bool all = false;
    const bool drawn = TakeSurfaceDamage(O.Wnd, damage, all);
    if (!src || !dst || src->Empty())
        return;
    if (src != O.Source || O.SourceWidth != src->Width() || O.SourceHeight != src->Height()) {
        O.Source = src;
        O.SourceWidth = src->Width();
        O.SourceHeight = src->Height();
        O.FullFrame = true;
    }
    if (!drawn && !O.FullFrame)
        return;
    int w = std::min(src->Width(), dst->w), h = std::min(src->Height(), dst->h);
    if (O.FullFrame || all) {
        damage.assign(1, RECT{0, 0, w, h});
        O.FullFrame = false;
    }
    bool direct = dst->format->BytesPerPixel == 4 && dst->format->Rmask == 0x00FF0000u &&
                  dst->format->Gmask == 0x0000FF00u && dst->format->Bmask == 0x000000FFu;
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(dst))
        SDL_LockSurface(dst);
    for (const RECT &d : damage) {
        int x0 = std::max<int>(d.left, 0), x1 = std::min<int>(d.right, w);
        int y0 = std::max<int>(d.top, 0), y1 = std::min<int>(d.bottom, h);
        if (x0 >= x1 || y0 >= y1)
            continue;
        for (int y = y0; y < y1; ++y) {
            const TPixel *s = src->Row(y);
            auto *row =
                reinterpret_cast<uint8_t *>(dst->pixels) + static_cast<size_t>(y) * static_cast<size_t>(dst->pitch);
            if (direct)
                std::memcpy(row + static_cast<size_t>(x0) * 4, s + x0, static_cast<size_t>(x1 - x0) * 4);
            else
                SDL_ConvertPixels(x1 - x0, 1, SDL_PIXELFORMAT_ARGB8888, s + x0, (x1 - x0) * 4, dst->format->format,
                                  row + static_cast<size_t>(x0) * dst->format->BytesPerPixel, dst->pitch);
        }
        rects.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
    }
    if (SDL_MUSTLOCK(dst))
        SDL_UnlockSurface(dst);
    if (rects.empty())
        return;
    SDL_UpdateWindowSurfaceRects(O.Sdl, rects.data(), static_cast<int>(rects.size()));
    ++O.Presents;
    O.LastPresented.clear();
    for (const SDL_Rect &r : rects)
        O.LastPresented.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
}

void SetUserTimeZero(TOsWindow &O)
{
    long zero = 0;
    XChangeProperty(Screen->Dpy, O.Xid, AtomOf("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&zero), 1);
}

// Mapping, moving and stacking go through Xlib directly: SDL's own calls
// wait for the server's answer without a bound (a window manager that is
// still starting never gives it) or poll with delays.
void ShowOs(TOsWindow &O, bool Activate)
{
    if (!Activate && Screen->HasWm)
        SetUserTimeZero(O);
    XMapRaised(Screen->Dpy, O.Xid);
    O.Shown = true;
    O.Iconic = false;
    O.FullFrame = true;
    if (Activate)
        Screen->Refocus = true;
}

void HideOs(TOsWindow &O)
{
    XWithdrawWindow(Screen->Dpy, O.Xid, DefaultScreen(Screen->Dpy));
    O.Shown = false;
    O.Iconic = false;
}

void SyncActivation()
{
    HWND act = GetActiveWindow();
    if (act == Screen->Active && !Screen->Refocus)
        return;
    bool changed = act != Screen->Active;
    Screen->Refocus = false;
    Screen->Active = act;
    auto it = Screen->Windows.find(act);
    if (it == Screen->Windows.end() || !it->second.Shown || it->second.Iconic || it->second.Popup)
        return;
    TOsWindow &o = it->second;
    if (changed)
        XRaiseWindow(Screen->Dpy, o.Xid);
    TXErrorTrap trap;
    XSetInputFocus(Screen->Dpy, o.Xid, RevertToParent, CurrentTime);
    trap.Result();
}

void SyncStacking(const std::vector<::Window> &Order)
{
    if (Order == Screen->Stack)
        return;
    Screen->Stack = Order;
    if (Order.size() > 1) {
        std::vector<::Window> ids(Order);
        XRestackWindows(Screen->Dpy, ids.data(), static_cast<int>(ids.size()));
    }
}

// Capture without a button held (menus track the pointer so) needs an
// active pointer grab for the pointer's moves outside our windows to come.
void SyncPointerGrab()
{
    ::Window want = 0;
    if (HWND c = GetCapture()) {
        auto it = Screen->Windows.find(GetAncestor(c, GA_ROOT));
        if (it != Screen->Windows.end() && it->second.Shown && !it->second.Iconic)
            want = it->second.Xid;
    }
    if (want == Screen->Grab && (want || !Screen->GrabHeld))
        return;
    if (want) {
        int rc = XGrabPointer(Screen->Dpy, want, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                              GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        Screen->Grab = rc == GrabSuccess ? want : 0;
        Screen->GrabHeld = Screen->GrabHeld || rc == GrabSuccess;
    } else {
        XUngrabPointer(Screen->Dpy, CurrentTime);
        Screen->Grab = 0;
        Screen->GrabHeld = false;
    }
}

void ApplyOpacity(TOsWindow &O)
{
    auto it = Screen->Opacity.find(O.Wnd);
    Atom prop = AtomOf("_NET_WM_WINDOW_OPACITY");
    if (it == Screen->Opacity.end() || it->second == 255) {
        XDeleteProperty(Screen->Dpy, O.Xid, prop);
        return;
    }
    unsigned long value = static_cast<unsigned long>(it->second) * 0xFFFFFFFFul / 255;
    XChangeProperty(Screen->Dpy, O.Xid, prop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&value), 1);
}

// SDL gives a window the user does not size a fixed size in its size hints
// (minimum = maximum), which a window manager enforces even against the
// program: when the program sizes the window, the fixed size follows.
void FollowFixedSize(Display *Dpy, ::Window Xid, int W, int H)
{
    XSizeHints *hints = XAllocSizeHints();
    long supplied = 0;
    if (hints && XGetWMNormalHints(Dpy, Xid, hints, &supplied) && (hints->flags & PMinSize) &&
        (hints->flags & PMaxSize) && hints->min_width == hints->max_width && hints->min_height == hints->max_height) {
        hints->min_width = hints->max_width = std::max(1, W);
        hints->min_height = hints->max_height = std::max(1, H);
        XSetWMNormalHints(Dpy, Xid, hints);
    }
    if (hints)
        XFree(hints);
}

void Sync()
{
    TScreenState &sc = *Screen;
    std::vector<HWND> tops = GetTopLevelWindows();
    std::set<HWND> alive(tops.begin(), tops.end());
    for (auto it = sc.Opacity.begin(); it != sc.Opacity.end();)
        it = alive.count(it->first) ? std::next(it) : sc.Opacity.erase(it);
    for (auto it = sc.Windows.begin(); it != sc.Windows.end();) {
        if (!alive.count(it->first) || !IsWindow(it->first)) {
            DestroyOs(it->second);
            it = sc.Windows.erase(it);
        } else
            ++it;
    }
    HWND active = GetActiveWindow();
    std::vector<::Window> order;
    for (HWND h : tops) {
        if (GetWindowThreadProcessId(h, nullptr) != sc.Thread)
            continue;
        RECT r;
        GetWindowRect(h, &r);
        bool want = IsWindowVisible(h) && WidthOf(r) > 0 && HeightOf(r) > 0;
        auto found = sc.Windows.find(h);
        if (found != sc.Windows.end() && found->second.Popup != IsPopup(h)) {
            DestroyOs(found->second);
            sc.Windows.erase(found);
            found = sc.Windows.end();
        }
        if (found == sc.Windows.end()) {
            if (!want)
                continue;
            TOsWindow o;
            if (!CreateOs(o, h, r))
                continue;
            found = sc.Windows.emplace(h, std::move(o)).first;
            if (sc.Opacity.count(h))
                ApplyOpacity(found->second);
        }
        TOsWindow &o = found->second;
        if (!want) {
            if (o.Shown)
                HideOs(o);
            continue;
        }
        std::string title = GetWindowText(h);
        if (title != o.Title) {
            o.Title = title;
            SDL_SetWindowTitle(o.Sdl, GbkToUtf8(title).c_str());
        }
        bool resized = WidthOf(r) != WidthOf(o.Rect) || HeightOf(r) != HeightOf(o.Rect);
        bool moved = r.left != o.Rect.left || r.top != o.Rect.top;
        if (moved)
            o.PendingMoves.push_back(POINT{r.left, r.top});
        if (resized) {
            o.FullFrame = true;
            FollowFixedSize(sc.Dpy, o.Xid, WidthOf(r), HeightOf(r));
        }
        if (moved || resized)
            XMoveResizeWindow(sc.Dpy, o.Xid, r.left, r.top, static_cast<unsigned>(WidthOf(r)),
                              static_cast<unsigned>(HeightOf(r)));
        o.Rect = r;
        SyncShape(o, resized);
        if (IsIconic(h)) {
            if (o.Shown && !o.Iconic) {
                if (sc.HasWm)
                    XIconifyWindow(sc.Dpy, o.Xid, DefaultScreen(sc.Dpy));
                else
                    XUnmapWindow(sc.Dpy, o.Xid);
                o.Iconic = true;
            }
            continue;
        }
        if (!o.Shown || o.Iconic)
            ShowOs(o, h == active);
        Present(o);
        order.push_back(o.Xid);
    }
    SyncStacking(order);
    SyncActivation();
    SyncPointerGrab();
    SyncCursor();
    XFlush(sc.Dpy);
}

// ---------------------------------------------------------------- input

HWND WindowOfSdl(Uint32 Id)
{
    auto it = Screen->BySdlId.find(Id);
    return it == Screen->BySdlId.end() || !IsWindow(it->second) ? nullptr : it->second;
}

TOsWindow *OsOf(HWND Wnd)
{
    auto it = Screen->Windows.find(Wnd);
    return it == Screen->Windows.end() ? nullptr : &it->second;
}

void MovePointer(int X, int Y)
{
    if (Screen->LastPointer.x == X && Screen->LastPointer.y == Y)
        return;
    Screen->LastPointer = POINT{X, Y};
    InjectMouseMove(X, Y);
}

void PointerEvent(const XEvent &E)
{
    switch (E.type) {
    case MotionNotify:
        MovePointer(E.xmotion.x_root, E.xmotion.y_root);
        break;
    case ButtonPress:
    case ButtonRelease: {
        int x = E.xbutton.x_root, y = E.xbutton.y_root;
        bool down = E.type == ButtonPress;
        MovePointer(x, y);
        switch (E.xbutton.button) {
        case Button1:
            InjectMouseButton(MB_LEFT, down, x, y);
            break;
        case Button2:
            InjectMouseButton(MB_MIDDLE, down, x, y);
            break;
        case Button3:
            InjectMouseButton(MB_RIGHT, down, x, y);
            break;
        case Button4:
        case Button5:
            if (down)
                InjectMouseWheel(E.xbutton.button == Button4 ? 120 : -120, x, y);
            break;
        }
        break;
    }
    case LeaveNotify:
        // the pointer went to another client: the cursor position follows
        // (hover state is derived from positions, never from enter/leave)
        if (E.xcrossing.mode == NotifyNormal)
            MovePointer(E.xcrossing.x_root, E.xcrossing.y_root);
        [[fallthrough]];
    case EnterNotify:
        // The server ends a grab by itself when its window stops being
        // viewable (a window manager reparenting it, an unmap): the next
        // sync grabs again while the capture lasts.
        if (E.xcrossing.mode == NotifyUngrab && E.xany.window == Screen->Grab)
            Screen->Grab = 0;
        break;
    }
}

void SysWmEvent(const SDL_SysWMmsg *M)
{
    if (!M || M->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent &e = M->msg.x11.event;
    auto foreign = Screen->Foreign.find(e.xany.window);
    if (foreign != Screen->Foreign.end()) {
        auto fn = foreign->second;
        fn(e);
        return;
    }
    if (Screen->ByXid.count(e.xany.window))
        PointerEvent(e);
}

// The window manager has the window iconified (WM_STATE).
bool DesktopIconic(::Window Xid)
{
    long state = 0;
    return ReadLongProperty(Xid, AtomOf("WM_STATE"), AtomOf("WM_STATE"), state) && state == IconicState;
}

void WindowEvent(const SDL_WindowEvent &E)
{
    HWND h = WindowOfSdl(E.windowID);
    TOsWindow *o = h ? OsOf(h) : nullptr;
    if (!o)
        return;
    switch (E.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        o->FullFrame = true;
        break;
    case SDL_WINDOWEVENT_MOVED: {
        auto &pend = o->PendingMoves;
        auto mine = std::find_if(pend.begin(), pend.end(), [&](const POINT &p) { return p.x == E.data1 && p.y == E.data2; });
        if (mine != pend.end()) {
            pend.erase(pend.begin(), mine + 1);
            break;
        }
        if (!pend.empty()) {
            pend.pop_front(); // superseded on the way
            break;
        }
        // moved by the desktop (a window manager's own move)
        o->Rect.right += E.data1 - o->Rect.left;
        o->Rect.bottom += E.data2 - o->Rect.top;
        o->Rect.left = E.data1;
        o->Rect.top = E.data2;
        SetWindowPos(h, nullptr, E.data1, E.data2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    // Minimising and restoring by the desktop (a window manager's task
    // list); the server's state now decides, so that the echo of a change
    // of our own that arrives late is not taken for one.
    case SDL_WINDOWEVENT_MINIMIZED:
        if (Screen->HasWm && !o->Iconic && !IsIconic(h) && DesktopIconic(o->Xid)) {
            o->Iconic = true;
            ShowWindow(h, SW_MINIMIZE);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (Screen->HasWm && o->Iconic && IsIconic(h) && !DesktopIconic(o->Xid)) {
            o->Iconic = false;
            o->FullFrame = true;
            ShowWindow(h, SW_RESTORE);
        }
        break;
    case SDL_WINDOWEVENT_SHOWN:
        if (h == GetActiveWindow())
            Screen->Refocus = true; // focus can only go to a window once it is mapped
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (o->Popup || !IsWindowEnabled(h)) {
            Screen->Refocus = true;
            break;
        }
        if (GetActiveWindow() != h) {
            Screen->Active = h;
            SetActiveWindow(h);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Screen->FocusLost = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

void KeyEvent(const SDL_KeyboardEvent &E)
{
    int vk = VirtualKey(E.keysym.sym);
    if (E.type == SDL_KEYDOWN)
        Screen->KeyMakesChar = KeyMakesCharacter(vk) && !(E.keysym.mod & (KMOD_CTRL | KMOD_ALT));
    else
        Screen->KeyMakesChar = false;
    if (vk)
        InjectKey(vk, E.type == SDL_KEYDOWN);
}

void TextEvent(const SDL_TextInputEvent &E)
{
    bool fromKey = Screen->KeyMakesChar;
    Screen->KeyMakesChar = false;
    std::string utf8 = E.text;
    if (utf8.empty())
        return;
    if (fromKey && utf8.size() == 1)
        return; // TranslateMessage makes this one from the key
    if ((GetAsyncKeyState(VK_CONTROL) | GetAsyncKeyState(VK_MENU)) & 0x8000)
        return;
    for (char c : Utf8ToGbk(utf8))
        InjectChar(static_cast<unsigned char>(c));
}

// Our windows lost the desktop's focus: the program is deactivated unless
// the focus went to another window of ours.
void CheckFocusLeft()
{
    if (!Screen->FocusLost)
        return;
    Screen->FocusLost = false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(Screen->Dpy, &focus, &revert);
    if (Screen->ByXid.count(focus))
        return;
    if (GetActiveWindow()) {
        Screen->Active = nullptr;
        SetActiveWindow(nullptr);
    }
}

void Pump()
{
    if (!Screen)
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
        if (!Screen)
            return;
    }
    CheckFocusLeft();
    {
        std::lock_guard<std::mutex> g(Screen->Lock);
        Screen->Pumped = true;
    }
    Screen->Cond.notify_all();
}

void Idle()
{
    if (!Screen)
        return;
    Sync();
    // answers read while presenting may have brought events along
    if (XEventsQueued(Screen->Dpy, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
        WakeThread(Screen->Thread);
}

// ---------------------------------------------------------------- clipboard

} // namespace
bool OnDesktopThread();
namespace {

// The system clipboard through the CLIPBOARD selection, owned by a small
// unmapped window of ours that SDL does not know (so its requests come to
// us alone). Text goes out as UTF8_STRING (STRING and TEXT get the same
// bytes), a picture as image/bmp; incremental transfers are not made, so a
// picture larger than one X request is not served, and very large texts or
// pictures of other programs are not taken in.
void ServeSelection(const XEvent &E)
{
    Display *d = Screen->Dpy;
    if (E.type == SelectionClear) {
        Screen->Published.clear();
        Screen->PublishedBmp.clear();
        return;
    }
    if (E.type != SelectionRequest)
        return;
    const XSelectionRequestEvent &r = E.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = r.property == None ? r.target : r.property;
    Atom utf8 = AtomOf("UTF8_STRING"), targets = AtomOf("TARGETS"), text = AtomOf("TEXT"), bmp = AtomOf("image/bmp");
    const bool hasText = !Screen->Published.empty(), hasBmp = !Screen->PublishedBmp.empty();
    // What one request can carry (the request's own header aside).
    const size_t maxBytes = std::max<long>(XExtendedMaxRequestSize(d), XMaxRequestSize(d)) * 4 - 1024;
    if (r.selection != AtomOf("CLIPBOARD") || (!hasText && !hasBmp))
        reply.xselection.property = None;
    else if (r.target == targets) {
        std::vector<Atom> list{targets};
        if (hasText)
            list.insert(list.end(), {utf8, XA_STRING, text});
        if (hasBmp)
            list.push_back(bmp);
        XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(list.data()), static_cast<int>(list.size()));
    } else if (r.target == bmp && hasBmp && Screen->PublishedBmp.size() <= maxBytes) {
        const std::string &b = Screen->PublishedBmp;
        XChangeProperty(d, r.requestor, reply.xselection.property, bmp, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(b.data()), static_cast<int>(b.size()));
    } else if (hasText && (r.target == utf8 || r.target == XA_STRING || r.target == text)) {
        const std::string &t = Screen->Published;
        XChangeProperty(d, r.requestor, reply.xselection.property, r.target == text ? utf8 : r.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(t.data()),
                        static_cast<int>(t.size()));
    } else
        reply.xselection.property = None;
    TXErrorTrap trap; // the requestor may be gone already
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    trap.Result();
}

void PublishClipboard(const std::string &Gbk)
{
    if (!OnDesktopThread())
        return;
    Screen->Published = GbkToUtf8(Gbk);
    XSetSelectionOwner(Screen->Dpy, AtomOf("CLIPBOARD"), Screen->ClipWindow, CurrentTime);
    XFlush(Screen->Dpy);
}

// A change of ours: the picture comes first and replaces everything we held;
// the text, when the change put one on, follows.
void PublishBitmapClipboard(const std::string &Bmp)
{
    if (!OnDesktopThread())
        return;
    Screen->Published.clear();
    Screen->PublishedBmp = Bmp;
    if (!Bmp.empty()) {
        XSetSelectionOwner(Screen->Dpy, AtomOf("CLIPBOARD"), Screen->ClipWindow, CurrentTime);
        XFlush(Screen->Dpy);
    }
}

// Another program's clipboard in the given form (8-bit data only).
bool FetchSelection(const char *Target, std::string &Bytes)
{
    if (!OnDesktopThread())
        return false;
    Display *d = Screen->Dpy;
    ::Window owner = XGetSelectionOwner(d, AtomOf("CLIPBOARD"));
    if (owner == None || owner == Screen->ClipWindow)
        return false;
    Atom prop = AtomOf("GH_SELECTION");
    XConvertSelection(d, AtomOf("CLIPBOARD"), AtomOf(Target), prop, Screen->ClipWindow, CurrentTime);
    XFlush(d);
    // the owner is another program: its answer is waited for, within a bound
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent e;
    for (;;) {
        if (XCheckTypedWindowEvent(d, Screen->ClipWindow, SelectionNotify, &e))
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    if (e.xselection.property == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    bool ok = false;
    if (XGetWindowProperty(d, Screen->ClipWindow, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (format == 8 && type != AtomOf("INCR")) {
            Bytes.assign(reinterpret_cast<char *>(data), n);
            ok = true;
        }
        XFree(data);
    }
    return ok;
}

bool FetchClipboard(std::string &Gbk)
{
    std::string utf8;
    if (!FetchSelection("UTF8_STRING", utf8))
        return false;
    Gbk = Utf8ToGbk(utf8);
    return true;
}

bool FetchBitmapClipboard(std::string &Bmp)
{
    return FetchSelection("image/bmp", Bmp) && Bmp.compare(0, 2, "BM") == 0;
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

} // namespace

// ---------------------------------------------------------------- shared X11 side

Display *DesktopDisplay()
{
    return Screen ? Screen->Dpy : nullptr;
}

bool OnDesktopThread()
{
    return Screen && GetCurrentThreadId() == Screen->Thread;
}

TXErrorTrap::TXErrorTrap()
{
    if (Display *d = DesktopDisplay())
        XSync(d, False);
    XErrorCode = 0;
}

int TXErrorTrap::Result()
{
    if (Display *d = DesktopDisplay())
        XSync(d, False);
    return XErrorCode.exchange(0);
}

void WatchDesktopWindow(::Window Xid, TDesktopEventHandler Handler)
{
    if (Screen)
        Screen->Foreign[Xid] = std::move(Handler);
}

void UnwatchDesktopWindow(::Window Xid)
{
    if (Screen)
        Screen->Foreign.erase(Xid);
}

void AtDesktopStop(std::function<void()> Fn)
{
    if (Screen)
        Screen->AtStop.push_back(std::move(Fn));
}

// ---------------------------------------------------------------- public

bool StartScreenPresenter(std::string *Error)
{
    if (Screen)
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
    Screen = std::move(s);
    // Xlib's own handler ends the program on any error; ours records it
    OurDisplay = Screen->Dpy;
    XErrorHandler previous = XSetErrorHandler(&RecordXError);
    if (previous != &RecordXError)
        OtherHandler = previous;
    Screen->HasWm = DetectWindowManager();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_StartTextInput();
    ReadScreenModel();
    SetInputThread(Screen->Thread);
    SetPresenterHooks(&Pump, &Idle);
    Screen->ClipWindow = XCreateSimpleWindow(Screen->Dpy, Screen->Root, -10, -10, 1, 1, 0, 0, 0);
    WatchDesktopWindow(Screen->ClipWindow, &ServeSelection);
    SetClipboardLink(
        TClipboardLink{&PublishClipboard, &FetchClipboard, &PublishBitmapClipboard, &FetchBitmapClipboard});
    StartDesktopHotKeys();
    Screen->StopFd = eventfd(0, EFD_CLOEXEC);
    Screen->Watcher = std::thread(&Watch, Screen.get(), ConnectionNumber(Screen->Dpy));
    return true;
}

void StopScreenPresenter()
{
    if (!Screen)
        return;
    SetPresenterHooks(nullptr, nullptr);
    SetClipboardLink({});
    for (auto it = Screen->AtStop.rbegin(); it != Screen->AtStop.rend(); ++it)
        (*it)();
    {
        std::lock_guard<std::mutex> g(Screen->Lock);
        Screen->Stopping = true;
    }
    Screen->Cond.notify_all();
    uint64_t one = 1;
    if (write(Screen->StopFd, &one, sizeof one) < 0) {
        // the watcher also ends when the connection closes
    }
    Screen->Watcher.join();
    close(Screen->StopFd);
    for (auto &kv : Screen->Windows)
        SDL_DestroyWindow(kv.second.Sdl);
    for (auto &kv : Screen->Cursors)
        SDL_FreeCursor(kv.second);
    XDestroyWindow(Screen->Dpy, Screen->ClipWindow);
    SDL_DestroyWindow(Screen->Anchor);
    Screen.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ResetScreenModel();
}

bool ScreenPresenterRunning()
{
    return Screen != nullptr;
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
    if (Screen)
        Sync();
}

bool ScreenHasWindowManager()
{
    return Screen && Screen->HasWm;
}

bool ScreenHasCompositor()
{
    if (!Screen)
        return false;
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(Screen->Dpy));
    return XGetSelectionOwner(Screen->Dpy, AtomOf(name.c_str())) != None;
}

bool SetScreenWindowOpacity(HWND TopLevel, BYTE Alpha)
{
    if (!Screen || !IsWindow(TopLevel))
        return false;
    Screen->Opacity[TopLevel] = Alpha;
    auto it = Screen->Windows.find(TopLevel);
    if (it != Screen->Windows.end()) {
        ApplyOpacity(it->second);
        XFlush(Screen->Dpy);
    }
    return ScreenHasCompositor();
}

TScreenPresentLog ScreenPresentLog(HWND TopLevel)
{
    TScreenPresentLog log;
    if (!Screen)
        return log;
    auto it = Screen->Windows.find(TopLevel);
    if (it != Screen->Windows.end()) {
        log.Presents = it->second.Presents;
        log.LastRects = it->second.LastPresented;
    }
    return log;
}

unsigned long ScreenWindowId(HWND TopLevel)
{
    if (!Screen)
        return 0;
    auto it = Screen->Windows.find(TopLevel);
    return it == Screen->Windows.end() ? 0 : it->second.Xid;
}

} // namespace win
