// The on-screen presenter's desktop windows: one borderless SDL window per
// shown top-level window, its X properties (title, transient owner,
// opacity, size hints), its shape, its pixels, and showing, stacking and
// activation, all brought in step by Sync.
#include "win/WinPresenterSdlInternal.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "win/WinDamage.h"
#include "win/WinGbkText.h"
#include "win/WinMenu.h"
#include "win/WinPresenter.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>

namespace win::screen {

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

// The title in WM_NAME (SDL writes _NET_WM_NAME right, but types WM_NAME
// with the locale's charset name, which no reader decodes): compound text,
// or plain Latin-1 where that holds it, the way every client and window
// manager reads it; UTF8_STRING when the locale cannot make compound text.
void SetWmName(TOsWindow &O)
{
    std::string utf8 = GbkToUtf8(O.Title);
    char *list[] = {utf8.data()};
    XTextProperty prop{};
    const int rc = Xutf8TextListToTextProperty(GScreen->Dpy, list, 1, XStdICCTextStyle, &prop);
    if (rc == Success && prop.value) {
        XSetWMName(GScreen->Dpy, O.Xid, &prop);
        XSetWMIconName(GScreen->Dpy, O.Xid, &prop);
    } else {
        const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
        const int n = static_cast<int>(utf8.size());
        XChangeProperty(GScreen->Dpy, O.Xid, XA_WM_NAME, AtomOf("UTF8_STRING"), 8, PropModeReplace, bytes, n);
        XChangeProperty(GScreen->Dpy, O.Xid, XA_WM_ICON_NAME, AtomOf("UTF8_STRING"), 8, PropModeReplace, bytes, n);
    }
    if (prop.value)
        XFree(prop.value);
}

void DestroyOs(TOsWindow &O)
{
    GScreen->BySdlId.erase(SDL_GetWindowID(O.Sdl));
    GScreen->ByXid.erase(O.Xid);
    if (GScreen->FocusAwaitsMap == O.Xid)
        GScreen->FocusAwaitsMap = 0;
    SDL_DestroyWindow(O.Sdl);
    O.Sdl = nullptr;
}

// SDL asks the input extension for its windows' pointer moves (along with
// touch), and the server then sends it those in place of the core moves we
// read in root coordinates: with no button held and no grab of ours, no
// move reached us, so hover looks and hints never came. The window's
// selection of the extension's events is cleared; we read the core ones.
void UseCoreInput(::Window Xid)
{
    if (!GScreen->HasXi)
        return;
    XIEventMask masks[2] = {{XIAllDevices, 0, nullptr}, {XIAllMasterDevices, 0, nullptr}};
    TXErrorTrap trap; // a server of the first version of the extension refuses it
    XISelectEvents(GScreen->Dpy, Xid, masks, 2);
    trap.Result();
}

// A window's map does not always make it viewable: a reparenting window
// manager may map it inside its frame before it maps the frame, and the
// focus can go to it only once both are. The server tells when a window
// becomes viewable by its visibility events, which SDL does not select:
// they are added to its selection.
void WatchViewable(::Window Xid)
{
    XWindowAttributes a{};
    if (XGetWindowAttributes(GScreen->Dpy, Xid, &a))
        XSelectInput(GScreen->Dpy, Xid, a.your_event_mask | VisibilityChangeMask);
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
    O.Topmost = !O.Popup && (ex & WS_EX_TOPMOST);
    if (O.Topmost)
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
    if (O.Xid)
        UseCoreInput(O.Xid);
    if (O.Xid)
        WatchViewable(O.Xid);
    if (O.Xid)
        SetWmName(O);
    O.Rect = R;
    GScreen->BySdlId[SDL_GetWindowID(O.Sdl)] = Wnd;
    GScreen->ByXid[O.Xid] = Wnd;
    return true;
}

// The desktop window a window stays above under a window manager: its
// nearest owner shown on the desktop. A window with none, shown while
// windows of ours are disabled (a modal box owned by a hidden window or by
// none), stays above the topmost window it blocks: a window manager would
// otherwise be free to leave it under the blocked one, which then looks
// hung.
::Window TransientTargetOf(HWND Wnd, const std::vector<HWND> &Tops)
{
    for (HWND o = GetWindow(Wnd, GW_OWNER); o; o = GetWindow(o, GW_OWNER)) {
        auto it = GScreen->Windows.find(o);
        if (it != GScreen->Windows.end() && it->second.Shown && !it->second.Popup)
            return it->second.Xid;
    }
    if (!IsWindowEnabled(Wnd))
        return 0;
    for (HWND t : Tops) {
        if (t == Wnd || IsWindowEnabled(t))
            continue;
        auto it = GScreen->Windows.find(t);
        if (it != GScreen->Windows.end() && it->second.Shown && !it->second.Iconic && !it->second.Popup)
            return it->second.Xid;
    }
    return 0;
}

void SyncTransient(TOsWindow &O, ::Window Target)
{
    if (O.Popup || Target == O.TransientFor)
        return;
    O.TransientFor = Target;
    if (Target)
        XSetTransientForHint(GScreen->Dpy, O.Xid, Target);
    else
        XDeleteProperty(GScreen->Dpy, O.Xid, XA_WM_TRANSIENT_FOR);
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
        XShapeCombineMask(GScreen->Dpy, O.Xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rects;
    for (const auto &band : shape->Bands())
        for (const auto &sp : band.Spans)
            rects.push_back(XRectangle{static_cast<short>(sp.first), static_cast<short>(band.Top),
                                       static_cast<unsigned short>(sp.second - sp.first),
                                       static_cast<unsigned short>(band.Bottom - band.Top)});
    XShapeCombineRectangles(GScreen->Dpy, O.Xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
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
    XChangeProperty(GScreen->Dpy, O.Xid, AtomOf("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&zero), 1);
}

// Mapping, moving and stacking go through Xlib directly: SDL's own calls
// wait for the server's answer without a bound (a window manager that is
// still starting never gives it) or poll with delays.
void ShowOs(TOsWindow &O, bool Activate)
{
    if (!Activate && GScreen->HasWm)
        SetUserTimeZero(O);
    XMapRaised(GScreen->Dpy, O.Xid);
    O.Shown = true;
    O.Iconic = false;
    O.FullFrame = true;
    if (Activate)
        GScreen->Refocus = true;
}

void HideOs(TOsWindow &O)
{
    XWithdrawWindow(GScreen->Dpy, O.Xid, DefaultScreen(GScreen->Dpy));
    if (GScreen->FocusAwaitsMap == O.Xid)
        GScreen->FocusAwaitsMap = 0;
    O.Shown = false;
    O.Iconic = false;
}

// The active window holds the keyboard focus when it is shown.
bool HoldsTheKeyboard(HWND Act)
{
    auto it = GScreen->Windows.find(Act);
    return it != GScreen->Windows.end() && it->second.Shown && !it->second.Iconic && !it->second.Popup;
}

// The first level of the menu that runs while no shown window of ours is
// active (0: none, or such a window is there): it holds the keyboard focus
// for the menu's time. Its first level stays open as long as the menu.
::Window MenuKeyboardWindow(HWND Act)
{
    if (HoldsTheKeyboard(Act))
        return 0;
    const std::vector<HWND> levels = GetOpenMenuWindows();
    if (levels.empty())
        return 0;
    auto it = GScreen->Windows.find(levels.front());
    return it != GScreen->Windows.end() && it->second.Shown ? it->second.Xid : 0;
}

// Gives the keyboard focus to a menu that needs it (see MenuFocus) and
// gives it back when the menu ends: to the active window when it is shown,
// else to the other program's window that had it, unless the focus has
// moved on meanwhile. True while the menu holds the focus.
bool SyncMenuFocus(HWND Act)
{
    TScreenState &sc = *GScreen;
    const ::Window menu = MenuKeyboardWindow(Act);
    if (menu == sc.MenuFocus)
        return menu != 0;
    if (menu) {
        int revert = 0;
        if (!sc.MenuFocus)
            XGetInputFocus(sc.Dpy, &sc.FocusBefore, &revert);
        sc.MenuFocus = menu;
        TXErrorTrap trap;
        sc.FocusGiven = menu;
        sc.FocusSerial = NextRequest(sc.Dpy);
        XSetInputFocus(sc.Dpy, menu, RevertToParent, CurrentTime);
        trap.Result();
        return true;
    }
    sc.MenuFocus = 0;
    const ::Window before = sc.FocusBefore;
    sc.FocusBefore = None;
    if (HoldsTheKeyboard(Act)) {
        sc.Refocus = true;
        return false;
    }
    // The menu's window has gone and the focus with it (back to the root).
    ::Window now = None;
    int revert = 0;
    XGetInputFocus(sc.Dpy, &now, &revert);
    const bool fellBack = now == None || now == PointerRoot || now == sc.Root;
    if (fellBack && !sc.ByXid.count(before)) {
        TXErrorTrap trap; // that window may be gone too
        XSetInputFocus(sc.Dpy, before, RevertToParent, CurrentTime);
        trap.Result();
    }
    return false;
}

// Order: our shown windows, top first, as the window order has them.
void SyncActivation(const std::vector<::Window> &Order)
{
    HWND act = GetActiveWindow();
    if (SyncMenuFocus(act))
        return;
    if (act == GScreen->Active && !GScreen->Refocus)
        return;
    bool changed = act != GScreen->Active;
    const bool reraise = std::exchange(GScreen->Reraise, false);
    GScreen->Refocus = false;
    GScreen->Active = act;
    auto it = GScreen->Windows.find(act);
    if (it == GScreen->Windows.end() || !it->second.Shown || it->second.Iconic || it->second.Popup)
        return;
    TOsWindow &o = it->second;
    if ((changed || reraise) && GScreen->HasWm) {
        // The newly active window comes to the front of the desktop, and
        // our windows above it (a menu it just opened, topmost windows)
        // come along, nearest first: raised alone it would cover them.
        XRaiseWindow(GScreen->Dpy, o.Xid);
        for (auto above = std::find(Order.begin(), Order.end(), o.Xid); above != Order.end() && above != Order.begin();)
            XRaiseWindow(GScreen->Dpy, *--above);
    } else if ((changed || reraise) && !Order.empty()) {
        // Without a window manager nothing else keeps the order: our windows
        // come above the other programs' in the window order's own stacking,
        // which may keep windows staying on top above the activated one, and
        // a menu the activating click opened above its window.
        XRaiseWindow(GScreen->Dpy, Order.front());
        std::vector<::Window> ids(Order);
        XRestackWindows(GScreen->Dpy, ids.data(), static_cast<int>(ids.size()));
        GScreen->Stack = Order;
    }
    TXErrorTrap trap;
    GScreen->FocusGiven = o.Xid;
    GScreen->FocusSerial = NextRequest(GScreen->Dpy);
    XSetInputFocus(GScreen->Dpy, o.Xid, RevertToParent, CurrentTime);
    GScreen->FocusAwaitsMap = trap.Result() == BadMatch ? o.Xid : 0;
}

void SyncStacking(const std::vector<::Window> &Order)
{
    if (Order == GScreen->Stack)
        return;
    GScreen->Stack = Order;
    if (Order.size() > 1) {
        std::vector<::Window> ids(Order);
        XRestackWindows(GScreen->Dpy, ids.data(), static_cast<int>(ids.size()));
    }
}

void ApplyOpacity(TOsWindow &O)
{
    auto it = GScreen->Opacity.find(O.Wnd);
    Atom prop = AtomOf("_NET_WM_WINDOW_OPACITY");
    if (it == GScreen->Opacity.end() || it->second == 255) {
        XDeleteProperty(GScreen->Dpy, O.Xid, prop);
        return;
    }
    unsigned long value = static_cast<unsigned long>(it->second) * 0xFFFFFFFFul / 255;
    XChangeProperty(GScreen->Dpy, O.Xid, prop, XA_CARDINAL, 32, PropModeReplace,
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
    TScreenState &sc = *GScreen;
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
    const auto wanted = [&](HWND H, RECT &R) {
        GetWindowRect(H, &R);
        return GetWindowThreadProcessId(H, nullptr) == sc.Thread && IsWindowVisible(H) && WidthOf(R) > 0 &&
               HeightOf(R) > 0;
    };
    // Windows leave the desktop top first and come onto it bottom first, so
    // that no window stands there without the windows it shows above: an
    // owned window (a modal dialog over the main window) would otherwise
    // show alone while its owner's desktop window is still being made, or
    // stay alone a moment after its owner went.
    for (HWND h : tops) {
        RECT r;
        auto found = sc.Windows.find(h);
        if (found != sc.Windows.end() && found->second.Shown && !wanted(h, r))
            HideOs(found->second);
    }
    std::vector<::Window> order; // top first
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        const HWND h = *top;
        if (GetWindowThreadProcessId(h, nullptr) != sc.Thread)
            continue;
        RECT r;
        bool want = wanted(h, r);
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
            SetWmName(o);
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
        // a window that stops or starts staying on top (a modal window
        // lowers those it blocks for its loop) leaves or joins that layer
        if (const bool topmost = !o.Popup && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
            topmost != o.Topmost) {
            SDL_SetWindowAlwaysOnTop(o.Sdl, topmost ? SDL_TRUE : SDL_FALSE);
            o.Topmost = topmost;
        }
        SyncTransient(o, TransientTargetOf(h, tops));
        if (!o.Shown || o.Iconic)
            ShowOs(o, h == active);
        Present(o);
        order.insert(order.begin(), o.Xid);
    }
    SyncStacking(order);
    if (const DWORD asks = ForegroundAsks(); asks != sc.ForegroundAsks) {
        sc.ForegroundAsks = asks;
        if (sc.HasWm)
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                XRaiseWindow(sc.Dpy, *it);
        sc.Refocus = true;
    }
    SyncActivation(order);
    SyncPointerGrab();
    SyncCursor();
    XFlush(sc.Dpy);
}

} // namespace win::screen
