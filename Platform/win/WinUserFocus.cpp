// Activation, keyboard focus and mouse capture.
#include "win/WinUserInternal.h"

namespace win {

namespace user {

// ---------------------------------------------------------------- activation and focus

void SetFocusInternal(TThreadState &S, TWindow *Wnd);

namespace {

// WM_ACTIVATEAPP goes to every top-level window of the thread (hidden ones
// too), First first.
void BroadcastActivateApp(TThreadState &S, TWindow *First, BOOL Active)
{
    // Handles are gathered under WinLock and the messages sent after it is released, because a
    // handler may destroy windows. Each handle is looked up again before its send for the same
    // reason.
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> g(WinLock);
        for (TWindow *t : TopLevel)
            if (t != First && t->Thread == S.Id && !t->Destroying)
                tops.push_back(H(t));
    }
    Send(First, WM_ACTIVATEAPP, Active, 0);
    for (HWND h : tops)
        if (TWindow *t = W(h); t && !t->Destroying)
            Send(t, WM_ACTIVATEAPP, Active, 0);
}

} // namespace

void ActivateInternal(TThreadState &S, TWindow *Wnd, WORD How)
{
    // Only top-level windows become active, so a child stands for its root.
    if (Wnd)
        Wnd = Root(Wnd);
    TWindow *old = W(S.Active);
    if (old == Wnd)
        return;
    if (old) {
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->Minimized), reinterpret_cast<LPARAM>(H(Wnd)));
    }
    if (!Wnd) {
        // Cleared before the broadcast, so handlers already see that no window is active.
        S.Active = nullptr;
        if (old)
            BroadcastActivateApp(S, old, FALSE);
        if (S.Focus)
            SetFocusInternal(S, nullptr);
        return;
    }
    // Sent only when nothing was active before; a switch between two windows of the thread skips
    // it.
    if (!old)
        BroadcastActivateApp(S, Wnd, TRUE);
    // Set before the messages below because their handlers may call SetFocus, which compares the
    // root with S.Active and would otherwise start a second activation.
    S.Active = H(Wnd);
    PlaceInZOrder(Wnd, HWND_TOP);
    Send(Wnd, WM_NCACTIVATE, TRUE, 0);
    Send(Wnd, WM_ACTIVATE, MAKEWPARAM(How, Wnd->Minimized), reinterpret_cast<LPARAM>(H(old)));
    // Focus left in the window that lost activation goes.
    if (TWindow *f = W(S.Focus))
        if (Root(f) != Wnd && S.Active == H(Wnd))
            SetFocusInternal(S, nullptr);
}

void SetFocusInternal(TThreadState &S, TWindow *Wnd)
{
    TWindow *old = W(S.Focus);
    if (old == Wnd)
        return;
    if (old) {
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(H(Wnd)), 0);
        // A focus change made by the WM_KILLFOCUS handler wins, and this older request is dropped.
        if (S.Focus != H(old)) // changed inside the handler
            return;
    }
    // Stored before WM_SETFOCUS, so GetFocus inside that handler returns the new window.
    S.Focus = H(Wnd);
    if (Wnd)
        Send(Wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(H(old)), 0);
}

// The next window to activate when Wnd goes away: its owner when it can be,
// else the top visible, enabled top-level window of the thread.
TWindow *NextActive(TWindow *Wnd)
{
    if (Wnd->Owner && Showing(Wnd->Owner) && !(Wnd->Owner->Style & WS_DISABLED) && !Wnd->Owner->Destroying)
        return Wnd->Owner;
    // Tool windows are passed over only in this fallback; an owner with that style still qualifies
    // above.
    for (const auto &t : TopLevelRefs())
        if (t.get() != Wnd && t->Thread == Wnd->Thread && Showing(t.get()) && !(t->Style & WS_DISABLED) &&
            !t->Destroying && !(t->ExStyle & WS_EX_TOOLWINDOW))
            return t.get();
    return nullptr;
}

TWindow *EnabledPopup(const TWindow *Owner)
{
    for (const auto &t : TopLevelRefs()) {
        if (t.get() == Owner || t->Thread != Owner->Thread || !Showing(t.get()) || t->Destroyed || t->Destroying ||
            (t->Style & WS_DISABLED))
            continue;
        // Follows the whole owner chain: if A owns a disabled B and B owns an enabled, showing C,
        // asking for A can yield C.
        for (const TWindow *o = t->Owner; o; o = o->Owner)
            if (o == Owner)
                return t.get();
    }
    return nullptr;
}

} // namespace user

using namespace user;

// ================================================================ focus, activation, capture

HWND SetFocus(HWND Wnd)
{
    TThreadState &s = Me();
    // Read first, since the activation below can move the focus before the old value is returned.
    HWND old = s.Focus;
    TWindow *w = W(Wnd);
    if (Wnd && (!w || w->Thread != s.Id || w->Destroyed))
        return nullptr;
    if (w) {
        TWindow *top = Root(w);
        if (H(top) != s.Active) {
            if (top->Style & WS_DISABLED)
                return nullptr;
            ActivateInternal(s, top, WA_ACTIVE);
        }
        // Activation sends WM_ACTIVATE, and its default handling may already have focused this
        // window.
        if (s.Focus == Wnd)
            return old;
    }
    SetFocusInternal(s, w);
    return old;
}

HWND GetFocus()
{
    return Me().Focus;
}

HWND SetActiveWindow(HWND Wnd)
{
    TThreadState &s = Me();
    HWND old = s.Active;
    TWindow *w = W(Wnd);
    if (Wnd && (!w || w->Thread != s.Id))
        return nullptr;
    ActivateInternal(s, w, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow()
{
    return Me().Active;
}
namespace {
std::atomic<DWORD> GForegroundAsks{0};
} // namespace

BOOL SetForegroundWindow(HWND Wnd)
{
    ++GForegroundAsks;
    // SetActiveWindow returns the previous window, so null can mean failure or that nothing was
    // active; the second test tells these apart.
    return SetActiveWindow(Wnd) != nullptr || GetActiveWindow() == Wnd;
}
DWORD ForegroundAsks()
{
    return GForegroundAsks.load();
}
HWND GetForegroundWindow()
{
    return Me().Active;
}

HWND SetCapture(HWND Wnd)
{
    TThreadState &s = Me();
    HWND old = s.Capture;
    if (old == Wnd)
        return old;
    // Replaced before the old holder is told, so its handler sees the new capture and can change
    // it again.
    s.Capture = Wnd;
    if (TWindow *o = W(old))
        Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Wnd));
    return old;
}

BOOL ReleaseCapture()
{
    TThreadState &s = Me();
    HWND old = s.Capture;
    // Cleared first, so a nested ReleaseCapture in the handler finds no holder and sends no second
    // message.
    s.Capture = nullptr;
    if (TWindow *o = W(old))
        Send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return Me().Capture;
}

} // namespace win
