// Input: hit testing, turning mouse and key input into window messages,
// key state, hot keys, cursors and injected input.
#include "win/WinUserInternal.h"

namespace win {

namespace user {

// Zero means no thread has been chosen; InputState then falls back to the thread that injects.
std::atomic<DWORD> InputThread{0};
// Guards AsyncKeys, which injecting threads write and GetAsyncKeyState reads. The per-thread
// KeyState tables need no lock.
std::mutex AsyncKeyLock;
// Changes at injection, while a thread's KeyState changes when Convert handles the item. The two
// differ while input waits in a queue.
BYTE AsyncKeys[256] = {};

// ---------------------------------------------------------------- cursors

HCURSOR CurrentCursor = IDC_ARROW;
std::atomic<HCURSOR> NextCustomCursor{0x10000};

// ---------------------------------------------------------------- hit testing

struct THit
{
    TWindow *Wnd = nullptr;
    LRESULT Code = HTNOWHERE;
    // HitWithin leaves this null; HitTest fills it before handing a hit out.
    std::shared_ptr<TWindow> Keep; // the window may belong to another thread
};

// Finds the deepest window at screen point P by recursion. Children are tried top first and before
// their parent, and only inside the client area, so a child cannot claim a point on its parent's
// frame.
THit HitWithin(TWindow *Wnd, POINT P)
{
    POINT co = ClientOrigin(Wnd);
    RECT client{co.x, co.y, co.x + WidthOf(Wnd->Client), co.y + HeightOf(Wnd->Client)};
    if (PtInRect(&client, P)) {
        // A copy, because the WM_NCHITTEST sent further down runs window procedures, which may
        // change Children during the loop.
        std::vector<TWindow *> kids = Wnd->Children;
        for (TWindow *c : kids) {
            if (!Visible(c) || c->Destroyed || !PointInWindow(c, P))
                continue;
            if (c->Style & WS_DISABLED)
                break; // a disabled child: the point belongs to this window
            THit r = HitWithin(c, P);
            if (r.Wnd)
                return r;
        }
    }
    LRESULT code = Send(Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
    // An empty result sends the caller's loop on to the next sibling below, or to the next
    // top-level window.
    if (code == HTTRANSPARENT)
        return THit{};
    return THit{Wnd, code, nullptr};
}

THit HitTest(POINT P)
{
    for (const auto &t : TopLevelRefs()) {
        if (!Showing(t.get()) || t->Destroyed || !PointInWindow(t.get(), P))
            continue;
        // A disabled top-level window still stops the search, so the click does not fall through
        // to windows beneath. It gets no WM_NCHITTEST; HTERROR is what Convert looks for to bring
        // a blocking modal window forward.
        if (t->Style & WS_DISABLED)
            return THit{t.get(), HTERROR, t};
        THit r = HitWithin(t.get(), P);
        if (r.Wnd) {
            // The loop already holds a reference to t; a child has to be looked up by handle to
            // get one.
            r.Keep = r.Wnd == t.get() ? t : WRef(H(r.Wnd));
            if (!r.Keep)
                return THit{}; // gone while hit testing
            return r;
        }
    }
    return THit{};
}

// ---------------------------------------------------------------- input conversion

WPARAM MouseKeys(const TThreadState &S)
{
    WPARAM k = 0;
    if (S.KeyState[VK_LBUTTON] & 0x80)
        k |= MK_LBUTTON;
    if (S.KeyState[VK_RBUTTON] & 0x80)
        k |= MK_RBUTTON;
    if (S.KeyState[VK_MBUTTON] & 0x80)
        k |= MK_MBUTTON;
    if (S.KeyState[VK_SHIFT] & 0x80)
        k |= MK_SHIFT;
    if (S.KeyState[VK_CONTROL] & 0x80)
        k |= MK_CONTROL;
    return k;
}

// Works on a thread's KeyState or on AsyncKeys: 0x80 means down, 0x01 is the toggle. From 0x00, a
// press gives 0x81, the release 0x01, the next press 0x80 and its release 0x00.
void SetKey(BYTE *Keys, int Vk, bool Down)
{
    Vk &= 0xFF;
    if (Down) {
        // A repeated down of a key already held must not flip the toggle again.
        if (!(Keys[Vk] & 0x80))
            Keys[Vk] ^= 0x01; // toggle on each press
        Keys[Vk] |= 0x80;
    } else
        Keys[Vk] &= static_cast<BYTE>(~0x80);
    // A left or right modifier also updates its generic key, which MouseKeys and Convert test. The
    // recursion stops there, as generic codes match none of these checks.
    if (Vk == VK_LSHIFT || Vk == VK_RSHIFT)
        SetKey(Keys, VK_SHIFT, Down);
    if (Vk == VK_LCONTROL || Vk == VK_RCONTROL)
        SetKey(Keys, VK_CONTROL, Down);
    if (Vk == VK_LMENU || Vk == VK_RMENU)
        SetKey(Keys, VK_MENU, Down);
}

int ButtonVk(UINT Msg)
{
    switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return VK_MBUTTON;
    }
    // Moves and the wheel give 0, which callers take as "no button changed".
    return 0;
}
bool IsButtonDown(UINT Msg)
{
    return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN;
}

// The window that keeps Blocked disabled: the top shown, enabled window of
// the thread that Blocked owns (directly or through others), else the
// active window when it is shown and enabled (a modal window owned by
// none).
TWindow *BlockingWindow(TThreadState &S, TWindow *Blocked)
{
    const auto usable = [&](const TWindow *T) {
        return T && T != Blocked && T->Thread == S.Id && Showing(T) && !T->Destroyed && !T->Destroying &&
               !(T->Style & WS_DISABLED);
    };
    // Only a window of this thread is looked up here; for any other, the active window is the
    // remaining candidate.
    if (TWindow *popup = Blocked && Blocked->Thread == S.Id ? EnabledPopup(Blocked) : nullptr)
        return popup;
    TWindow *active = W(S.Active);
    return usable(active) && !active->Parent ? active : nullptr;
}

// Turns an input item into the window message it delivers (or drops it).
void Convert(TThreadState &S, TItem &It)
{
    // Set before the branches, so items that end up dropped are marked as well.
    It.Converted = true;
    // The time is taken at conversion, not injection, so double clicks are measured between
    // conversions.
    DWORD now = GetTickCount();
    It.Msg.time = now;
    It.Msg.pt = It.Pt;
    if (It.Kind == ikMouse) {
        int vk = ButtonVk(It.InputMsg);
        if (vk)
            SetKey(S.KeyState, vk, IsButtonDown(It.InputMsg));
        // The wheel goes to the focus, else to the active window; neither the pointer position nor
        // the capture matters. The lParam stays in screen coordinates.
        if (It.InputMsg == WM_MOUSEWHEEL) {
            TWindow *f = W(S.Focus);
            if (!f)
                f = W(S.Active);
            if (!f) {
                It.Dropped = true;
                return;
            }
            It.Msg.hwnd = H(f);
            It.Msg.message = WM_MOUSEWHEEL;
            It.Msg.wParam = MAKEWPARAM(static_cast<int>(MouseKeys(S)), It.Delta);
            It.Msg.lParam = MAKELPARAM(It.Pt.x, It.Pt.y);
            return;
        }
        THit hit;
        // Capture bypasses hit testing and WM_SETCURSOR. HTCLIENT makes the result a client
        // message even when the pointer is outside the window, where its client coordinates may be
        // negative.
        if (TWindow *c = W(S.Capture))
            hit = THit{c, HTCLIENT, nullptr};
        else {
            hit = HitTest(It.Pt);
            if (hit.Wnd && hit.Wnd->Thread == S.Id)
                Send(hit.Wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(H(hit.Wnd)),
                     MAKELPARAM(static_cast<int>(hit.Code), static_cast<int>(It.InputMsg)));
        }
        if (!hit.Wnd || hit.Wnd->Thread != S.Id || hit.Code == HTERROR || hit.Code == HTNOWHERE) {
            // a press on a window that a modal window blocks brings the
            // modal window forward: the player sees what waits for him
            if (hit.Wnd && hit.Wnd->Thread == S.Id && hit.Code == HTERROR && IsButtonDown(It.InputMsg))
                if (TWindow *m = BlockingWindow(S, Root(hit.Wnd))) {
                    ActivateInternal(S, m, WA_CLICKACTIVE);
                    PlaceInZOrder(m, HWND_TOP);
                }
            It.Dropped = true;
            return;
        }
        UINT msg = It.InputMsg;
        if (IsButtonDown(msg)) {
            TWindow *top = Root(hit.Wnd);
            // Asked only when the click lands outside the active top-level window; clicks within
            // it go straight on.
            if (H(top) != S.Active) {
                LRESULT ma = Send(hit.Wnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(H(top)),
                                  MAKELPARAM(static_cast<int>(hit.Code), static_cast<int>(msg)));
                // A reply of 0 counts as MA_ACTIVATE, so a procedure that returns 0 for messages
                // it does not handle still lets its window activate.
                if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0)
                    ActivateInternal(S, top, WA_CLICKACTIVE);
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) {
                    It.Dropped = true;
                    return;
                }
                // The WM_MOUSEACTIVATE handler or the activation may have destroyed the window, so
                // its handle is looked up again.
                if (!W(H(hit.Wnd))) {
                    It.Dropped = true;
                    return;
                }
            }
            // double clicks: same button, window and hit kind, within the
            // double-click time and a 4 x 4 pixel box
            bool client = hit.Code == HTCLIENT;
            // Presses on the frame can become double clicks without CS_DBLCLKS; client presses
            // need the class style.
            bool allowed = !client || (hit.Wnd->Class && (hit.Wnd->Class->Style & CS_DBLCLKS));
            // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000010
            // gives 0x110, or 272 ms.
            DWORD dt = now - S.LastClickTime;
            if (allowed && S.LastClickWnd == H(hit.Wnd) && S.LastClickMsg == msg && dt <= GetDoubleClickTime() &&
                std::abs(It.Pt.x - S.LastClickPt.x) <= 2 && std::abs(It.Pt.y - S.LastClickPt.y) <= 2) {
                msg += 2; // WM_xBUTTONDBLCLK
                // Forgetting the window makes a third quick press start a new pair instead of
                // giving a second double click.
                S.LastClickWnd = nullptr;
            } else {
                S.LastClickWnd = H(hit.Wnd);
                S.LastClickMsg = msg;
                S.LastClickTime = now;
                S.LastClickPt = It.Pt;
            }
        }
        It.Msg.hwnd = H(hit.Wnd);
        if (hit.Code == HTCLIENT) {
            POINT c = ClientOrigin(hit.Wnd);
            It.Msg.message = msg;
            It.Msg.wParam = MouseKeys(S);
            // With the client origin at (100, 50), a pointer at (130, 70) is delivered as (30,
            // 20).
            It.Msg.lParam = MAKELPARAM(It.Pt.x - c.x, It.Pt.y - c.y);
        } else {
            // Both message ranges share one order, so an offset maps them: WM_LBUTTONDOWN, 0x201 -
            // 0x200 + 0xA0, is 0xA1, WM_NCLBUTTONDOWN. Double clicks shift the same way.
            It.Msg.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            It.Msg.wParam = static_cast<WPARAM>(hit.Code);
            It.Msg.lParam = MAKELPARAM(It.Pt.x, It.Pt.y);
        }
        return;
    }
    // keys and characters go to the focus, else (as system keys) to the active window
    TWindow *target = W(S.Focus);
    bool sys = false;
    if (!target) {
        target = W(S.Active);
        sys = true;
    }
    if (It.Kind == ikKey) {
        bool down = It.InputMsg == WM_KEYDOWN;
        // Updated before the hot key and target checks, so a key that is then dropped or becomes
        // WM_HOTKEY still counts in KeyState.
        SetKey(S.KeyState, It.Vk, down);
        // A press of another key clears the flag; releases leave it, so it still holds its value
        // when Alt comes up.
        if (down)
            S.AltAlone = It.Vk == VK_MENU || It.Vk == VK_LMENU || It.Vk == VK_RMENU;
        if (down) {
            UINT mods = 0;
            if (S.KeyState[VK_MENU] & 0x80)
                mods |= MOD_ALT;
            if (S.KeyState[VK_CONTROL] & 0x80)
                mods |= MOD_CONTROL;
            if (S.KeyState[VK_SHIFT] & 0x80)
                mods |= MOD_SHIFT;
            // Modifiers must match exactly: Ctrl+Shift+F5 does not fire a hot key for Ctrl+F5.
            // This runs before the target check, so hot keys work with no focus or active window.
            // The key's release is still delivered as an ordinary key message.
            for (const THotKey &hk : S.HotKeys)
                if (hk.Vk == static_cast<UINT>(It.Vk) && hk.Mods == mods) {
                    It.Msg.hwnd = hk.Wnd;
                    It.Msg.message = WM_HOTKEY;
                    It.Msg.wParam = static_cast<WPARAM>(hk.Id);
                    It.Msg.lParam = MAKELPARAM(static_cast<int>(mods), It.Vk);
                    return;
                }
        }
        if (!target) {
            It.Dropped = true;
            return;
        }
        bool alt = (S.KeyState[VK_MENU] & 0x80) != 0;
        bool ctrl = (S.KeyState[VK_CONTROL] & 0x80) != 0;
        // Alt together with Ctrl, as AltGr produces, stays an ordinary key. VK_MENU is named
        // because on its release the Alt bit is already clear.
        if ((alt && !ctrl) || It.Vk == VK_F10 || It.Vk == VK_MENU)
            sys = true;
        if (It.Vk == VK_MENU && !down)
            sys = true;
        It.Msg.hwnd = H(target);
        // The system messages lie 4 above the plain ones: WM_KEYDOWN 0x100 becomes WM_SYSKEYDOWN
        // 0x104.
        It.Msg.message = (down ? WM_KEYDOWN : WM_KEYUP) + (sys ? 4 : 0);
        It.Msg.wParam = static_cast<WPARAM>(It.Vk);
        // The low word is the repeat count, here 1; no scan code is filled in.
        LPARAM lp = 1;
        if (alt)
            lp |= KF_ALTDOWN_BIT;
        if (!down)
            lp |= static_cast<LPARAM>(static_cast<int32_t>(0xC0000000u));
        It.Msg.lParam = lp;
        return;
    }
    // ikChar
    if (!target) {
        It.Dropped = true;
        return;
    }
    It.Msg.hwnd = H(target);
    It.Msg.message = WM_CHAR;
    // For ikChar items Vk holds the character code that InjectChar stored, not a virtual key.
    It.Msg.wParam = static_cast<WPARAM>(It.Vk & 0xFF);
    It.Msg.lParam = 1;
}

} // namespace user

using namespace user;

// ================================================================ pointer and keys

HWND WindowFromPoint(POINT P)
{
    THit h = HitTest(P);
    return H(h.Wnd);
}

// Looks at direct children only and sends no messages. Hidden and disabled children count too,
// unlike in HitTest. A point outside the client area gives null, one on no child gives Parent.
HWND ChildWindowFromPoint(HWND Parent, POINT ClientPoint)
{
    TWindow *p = W(Parent);
    if (!p)
        return nullptr;
    RECT cr{0, 0, WidthOf(p->Client), HeightOf(p->Client)};
    if (!PtInRect(&cr, ClientPoint))
        return nullptr;
    POINT sp = ClientPoint;
    ClientToScreen(Parent, &sp);
    for (TWindow *c : p->Children)
        if (!c->Destroyed && PointInWindow(c, sp))
            return H(c);
    return Parent;
}

short GetKeyState(int VirtKey)
{
    BYTE k = Me().KeyState[VirtKey & 0xFF];
    // Bit 15 makes the short negative while the key is down, so callers can test for < 0; bit 0 is
    // the toggle.
    return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

short GetAsyncKeyState(int VirtKey)
{
    std::lock_guard<std::mutex> g(AsyncKeyLock);
    // Reports just the down bit; the toggle kept in AsyncKeys is not passed on.
    return static_cast<short>((AsyncKeys[VirtKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

UINT GetDoubleClickTime()
{
    return 500;
}

namespace {
std::mutex HotKeyHookLock;
THotKeyHook HotKeyHook;
} // namespace

bool user::CallHotKeyHook(HWND Wnd, int Id, UINT Modifiers, UINT Vk, bool Register)
{
    THotKeyHook hook;
    {
        std::lock_guard<std::mutex> g(HotKeyHookLock);
        // Copied under the lock and called after its release, so a hook may call SetHotKeyHook
        // without deadlock.
        hook = HotKeyHook;
    }
    // With no hook installed, hot keys are accepted.
    return !hook || hook(Wnd, Id, Modifiers, Vk, Register);
}

void SetHotKeyHook(THotKeyHook Hook)
{
    std::lock_guard<std::mutex> g(HotKeyHookLock);
    HotKeyHook = std::move(Hook);
}

BOOL RegisterHotKey(HWND Wnd, int Id, UINT Modifiers, UINT Vk)
{
    TThreadState &s = Me();
    // Refuses a combination already taken on this thread, and a second use of the same window and
    // id.
    for (const THotKey &k : s.HotKeys)
        if ((k.Mods == Modifiers && k.Vk == Vk) || (k.Wnd == Wnd && k.Id == Id))
            return FALSE;
    // Asked before the list changes, so a refusal leaves nothing to undo.
    if (!CallHotKeyHook(Wnd, Id, Modifiers, Vk, true))
        return FALSE;
    s.HotKeys.push_back(THotKey{Wnd, Id, Modifiers, Vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND Wnd, int Id)
{
    TThreadState &s = Me();
    for (size_t i = 0; i < s.HotKeys.size(); ++i)
        if (s.HotKeys[i].Wnd == Wnd && s.HotKeys[i].Id == Id) {
            // Copied because the erase destroys the entry whose values the hook still needs.
            THotKey k = s.HotKeys[i];
            s.HotKeys.erase(s.HotKeys.begin() + static_cast<long>(i));
            CallHotKeyHook(k.Wnd, k.Id, k.Mods, k.Vk, false);
            return TRUE;
        }
    return FALSE;
}

// ================================================================ cursors

HCURSOR LoadCursorA(HINSTANCE, HCURSOR Id)
{
    switch (Id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_UPARROW:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
    case IDC_HELP:
        return Id;
    }
    return 0;
}

HCURSOR CreateCustomCursor()
{
    // The atomic increment gives concurrent callers different handles.
    return NextCustomCursor++;
}

HCURSOR SetCursor(HCURSOR Cursor)
{
    HCURSOR old = CurrentCursor;
    CurrentCursor = Cursor;
    return old;
}

HCURSOR GetCursor()
{
    return CurrentCursor;
}

// ================================================================ input injection

void SetInputThread(DWORD ThreadId)
{
    InputThread = ThreadId;
}

namespace {
std::shared_ptr<TThreadState> InputState()
{
    // Loaded once, so the test for zero and the lookup use the same value.
    DWORD t = InputThread.load();
    return StateOf(t ? t : CurrentThreadId());
}
void InjectMouse(UINT Msg, int X, int Y, int Delta)
{
    // The cursor position and AsyncKeys are updated before the push, so a thread that wakes for
    // the item already sees both.
    SetCursorPos(X, Y);
    if (int vk = ButtonVk(Msg)) {
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        SetKey(AsyncKeys, vk, IsButtonDown(Msg));
    }
    TItem it;
    it.Kind = ikMouse;
    it.InputMsg = Msg;
    it.Pt = POINT{X, Y};
    it.Delta = Delta;
    PushItem(*InputState(), std::move(it));
}
} // namespace

void InjectMouseMove(int X, int Y)
{
    InjectMouse(WM_MOUSEMOVE, X, Y, 0);
}

void InjectMouseButton(int Button, bool Down, int X, int Y)
{
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    // 0 is left, 1 right and 2 middle; other values are ignored before they can index the tables.
    if (Button < 0 || Button > 2)
        return;
    InjectMouse(Down ? downs[Button] : ups[Button], X, Y, 0);
}

void InjectMouseWheel(int Delta, int X, int Y)
{
    InjectMouse(WM_MOUSEWHEEL, X, Y, Delta);
}

void InjectKey(int Vk, bool Down)
{
    {
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        SetKey(AsyncKeys, Vk, Down);
    }
    TItem it;
    it.Kind = ikKey;
    it.InputMsg = Down ? WM_KEYDOWN : WM_KEYUP;
    it.Vk = Vk & 0xFF;
    // A key carries no position of its own; the current cursor position later becomes Msg.pt in
    // Convert.
    GetCursorPos(&it.Pt);
    PushItem(*InputState(), std::move(it));
}

void InjectChar(unsigned char Ch)
{
    // Characters leave AsyncKeys alone and do not come from InjectKey, so a typed letter needs
    // both calls to deliver a key message and a WM_CHAR through this path.
    TItem it;
    it.Kind = ikChar;
    it.InputMsg = WM_CHAR;
    it.Vk = Ch;
    GetCursorPos(&it.Pt);
    PushItem(*InputState(), std::move(it));
}

} // namespace win
