// The on-screen presenter's input: key mapping, cursors, the pointer grab
// that a capture holds (and releases that went elsewhere meanwhile), and
// the desktop's pointer, key, text and window events turned into the
// window system's input.
#include "win/WinPresenterSdlInternal.h"

#include <algorithm>
#include <climits>

#include "win/WinGbkText.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace win::screen {

void MovePointer(int X, int Y);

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

// The X cursor SDL shows for its system cursor, for the pointer grab (the
// pointer never lies in the grab window, so the grab names its cursor).
::Cursor GrabCursorOf(HCURSOR C)
{
    const SDL_SystemCursor id = SystemCursorOf(C);
    ::Cursor &slot = GScreen->GrabCursors[static_cast<int>(id)];
    if (slot)
        return slot;
    unsigned shape = XC_left_ptr;
    switch (id) {
    case SDL_SYSTEM_CURSOR_IBEAM:
        shape = XC_xterm;
        break;
    case SDL_SYSTEM_CURSOR_WAIT:
    case SDL_SYSTEM_CURSOR_WAITARROW:
        shape = XC_watch;
        break;
    case SDL_SYSTEM_CURSOR_CROSSHAIR:
        shape = XC_tcross;
        break;
    case SDL_SYSTEM_CURSOR_SIZENWSE:
        shape = XC_top_left_corner;
        break;
    case SDL_SYSTEM_CURSOR_SIZENESW:
        shape = XC_top_right_corner;
        break;
    case SDL_SYSTEM_CURSOR_SIZEWE:
        shape = XC_sb_h_double_arrow;
        break;
    case SDL_SYSTEM_CURSOR_SIZENS:
        shape = XC_sb_v_double_arrow;
        break;
    case SDL_SYSTEM_CURSOR_SIZEALL:
        shape = XC_fleur;
        break;
    case SDL_SYSTEM_CURSOR_NO:
        shape = XC_pirate;
        break;
    case SDL_SYSTEM_CURSOR_HAND:
        shape = XC_hand2;
        break;
    default:
        break;
    }
    slot = XCreateFontCursor(GScreen->Dpy, shape);
    return slot;
}

constexpr unsigned GrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

void SyncCursor()
{
    HCURSOR c = GetCursor();
    if (c == GScreen->Cursor)
        return;
    GScreen->Cursor = c;
    if (GScreen->Grab)
        XChangeActivePointerGrab(GScreen->Dpy, GrabMask, GrabCursorOf(c), CurrentTime);
    SDL_SystemCursor id = SystemCursorOf(c);
    SDL_Cursor *&slot = GScreen->Cursors[static_cast<HCURSOR>(id)];
    if (!slot)
        slot = SDL_CreateSystemCursor(id);
    if (slot)
        SDL_SetCursor(slot);
}

// ---------------------------------------------------------------- the capture's pointer grab

// The window system's buttons (left, right, middle) as bits of ReleaseUnseen.
constexpr int ButtonVks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr unsigned ButtonMasks[3] = {Button1Mask, Button3Mask, Button2Mask};
constexpr int ButtonIds[3] = {MB_LEFT, MB_RIGHT, MB_MIDDLE};

int ButtonIndex(unsigned XButton)
{
    return XButton == Button1 ? 0 : XButton == Button3 ? 1 : XButton == Button2 ? 2 : -1;
}

// Asks the server which buttons are really held (a round trip: every event
// sent before its answer is then queued on our side).
void NoteReleasedButtons()
{
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(GScreen->Dpy, GScreen->Root, &root, &child, &rx, &ry, &wx, &wy, &mask))
        return;
    for (int i = 0; i < 3; ++i)
        if (!(mask & ButtonMasks[i]) && (GetAsyncKeyState(ButtonVks[i]) & 0x8000)) {
            GScreen->ReleaseUnseen |= 1u << i;
            GScreen->ReleasedAt = POINT{rx, ry};
        }
}

// A pointer event says which buttons were held when it happened: a button
// the window system still holds that the event has up was released where
// no event of ours told it (another client's window, while no grab of ours
// held the pointer). Events come in order, so a release that did reach us
// was handled before.
void ReleaseButtonsUpIn(unsigned State, int X, int Y)
{
    for (int i = 0; i < 3; ++i)
        if (!(State & ButtonMasks[i]) && (GetAsyncKeyState(ButtonVks[i]) & 0x8000)) {
            GScreen->ReleaseUnseen &= ~(1u << i);
            MovePointer(X, Y);
            InjectMouseButton(ButtonIds[i], false, X, Y);
        }
}

// Releases what NoteReleasedButtons found up, once the events queued before
// its check are handled (a release among them came the usual way).
void ReleaseUnseenButtons()
{
    const unsigned bits = GScreen->ReleaseUnseen;
    GScreen->ReleaseUnseen = 0;
    for (int i = 0; i < 3; ++i)
        if ((bits & (1u << i)) && (GetAsyncKeyState(ButtonVks[i]) & 0x8000)) {
            MovePointer(GScreen->ReleasedAt.x, GScreen->ReleasedAt.y);
            InjectMouseButton(ButtonIds[i], false, GScreen->ReleasedAt.x, GScreen->ReleasedAt.y);
        }
}

// Capture without a button held (menus track the pointer so) needs an
// active pointer grab for the pointer's moves outside our windows to come.
void SyncPointerGrab()
{
    ::Window want = 0;
    if (HWND c = GetCapture()) {
        auto it = GScreen->Windows.find(GetAncestor(c, GA_ROOT));
        if (it != GScreen->Windows.end() && it->second.Shown && !it->second.Iconic)
            want = GScreen->GrabWindow;
    }
    if (want == GScreen->Grab && (want || !GScreen->GrabHeld))
        return;
    if (want) {
        int rc = XGrabPointer(GScreen->Dpy, want, False, GrabMask, GrabModeAsync, GrabModeAsync, None,
                              GrabCursorOf(GetCursor()), CurrentTime);
        GScreen->Grab = rc == GrabSuccess ? want : 0;
        GScreen->GrabHeld = GScreen->GrabHeld || rc == GrabSuccess;
        NoteReleasedButtons();
    } else {
        XUngrabPointer(GScreen->Dpy, CurrentTime);
        GScreen->Grab = 0;
        GScreen->GrabHeld = false;
    }
}

// ---------------------------------------------------------------- input

HWND WindowOfSdl(Uint32 Id)
{
    auto it = GScreen->BySdlId.find(Id);
    return it == GScreen->BySdlId.end() || !IsWindow(it->second) ? nullptr : it->second;
}

TOsWindow *OsOf(HWND Wnd)
{
    auto it = GScreen->Windows.find(Wnd);
    return it == GScreen->Windows.end() ? nullptr : &it->second;
}

void MovePointer(int X, int Y)
{
    // Unchanged only when the window system knows it there too: a click on
    // the tray's icon (outside our windows) tells it another place.
    POINT known{};
    GetCursorPos(&known);
    if (GScreen->LastPointer.x == X && GScreen->LastPointer.y == Y && known.x == X && known.y == Y)
        return;
    GScreen->LastPointer = POINT{X, Y};
    InjectMouseMove(X, Y);
}

void PointerEvent(const XEvent &E)
{
    switch (E.type) {
    case MotionNotify:
        ReleaseButtonsUpIn(E.xmotion.state, E.xmotion.x_root, E.xmotion.y_root);
        MovePointer(E.xmotion.x_root, E.xmotion.y_root);
        break;
    case ButtonPress:
    case ButtonRelease: {
        int x = E.xbutton.x_root, y = E.xbutton.y_root;
        bool down = E.type == ButtonPress;
        if (int i = ButtonIndex(E.xbutton.button); i >= 0)
            GScreen->ReleaseUnseen &= ~(1u << i); // the button speaks for itself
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
        // A grab of ours that something else ended (another call of this
        // connection, SDL's own ungrab among them) leaves the grab window
        // with NotifyUngrab: the next sync grabs again while the capture
        // lasts.
        if (E.xcrossing.mode == NotifyUngrab && E.xany.window == GScreen->Grab)
            GScreen->Grab = 0;
        break;
    }
}

// The desktop's keyboard focus, read from the server's own focus events:
// they carry the serial of our last request the server had handled, which
// tells an event made before our last XSetInputFocus from one made after.
// Our own requests are answered late: the window system may meanwhile have
// activated another window (a box shown right after the window that had
// the focus closed), and taking the answer for the desktop's choice would
// activate the old window again, leaving the box without the keyboard.
void FocusEvent(const XEvent &E)
{
    const XFocusChangeEvent &f = E.xfocus;
    // a global hot key's grab, or the focus moving inside the window
    if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyInferior || f.detail == NotifyPointer)
        return;
    const bool before = f.serial < GScreen->FocusSerial;
    if (E.type == FocusOut) {
        // the desktop took the focus from where we gave it: its return is news
        if (!before && f.window == GScreen->FocusGiven)
            GScreen->FocusGiven = 0;
        GScreen->FocusLost = true;
        return;
    }
    if (before || f.window == GScreen->FocusGiven)
        return; // older than our last request, or its answer
    if (GScreen->FocusAwaitsMap && GScreen->FocusAwaitsMap == GScreen->FocusGiven)
        return; // the window we activated takes the focus once it is shown
    // The program has activated another window since it last told the
    // desktop (a box it just showed): the desktop chose without knowing of
    // it (a window manager's fallback for a window that closed), and the
    // next sync gives the focus where the program has it.
    if (GetActiveWindow() != GScreen->Active)
        return;
    auto it = GScreen->ByXid.find(f.window);
    HWND h = it == GScreen->ByXid.end() || !IsWindow(it->second) ? nullptr : it->second;
    TOsWindow *o = h ? OsOf(h) : nullptr;
    if (!o)
        return;
    if (o->Popup || !IsWindowEnabled(h)) {
        GScreen->Refocus = true;
        if (!o->Popup)
            GScreen->Reraise = true;
        return;
    }
    // the desktop gave it the focus (a window manager's click or task list)
    GScreen->FocusGiven = f.window;
    if (GetActiveWindow() != h) {
        GScreen->Active = h;
        SetActiveWindow(h);
    }
}

// A window of ours is viewable: the server first reports its visibility
// when it becomes so (and again as windows over it come and go). A focus
// request refused while it was mapped inside a window manager's frame that
// was not shown yet is made again now: no map of the window itself follows
// the frame's.
void BecameViewable(::Window Xid)
{
    if (Xid != GScreen->FocusAwaitsMap)
        return;
    GScreen->FocusAwaitsMap = 0;
    auto it = GScreen->ByXid.find(Xid);
    if (it != GScreen->ByXid.end() && it->second == GetActiveWindow())
        GScreen->Refocus = true;
}

void SysWmEvent(const SDL_SysWMmsg *M)
{
    if (!M || M->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent &e = M->msg.x11.event;
    auto foreign = GScreen->Foreign.find(e.xany.window);
    if (foreign != GScreen->Foreign.end()) {
        auto fn = foreign->second;
        fn(e);
        return;
    }
    if ((e.type == FocusIn || e.type == FocusOut) && GScreen->ByXid.count(e.xany.window)) {
        FocusEvent(e);
        return;
    }
    if (e.type == VisibilityNotify && GScreen->ByXid.count(e.xany.window)) {
        BecameViewable(e.xvisibility.window);
        return;
    }
    if (GScreen->ByXid.count(e.xany.window) || (e.xany.window && e.xany.window == GScreen->GrabWindow))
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
        auto mine = std::find_if(pend.begin(), pend.end(), [&](const POINT &P) { return P.x == E.data1 && P.y == E.data2; });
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
        if (GScreen->HasWm && !o->Iconic && !IsIconic(h) && DesktopIconic(o->Xid)) {
            o->Iconic = true;
            ShowWindow(h, SW_MINIMIZE);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
        if (GScreen->HasWm && o->Iconic && IsIconic(h) && !DesktopIconic(o->Xid)) {
            o->Iconic = false;
            o->FullFrame = true;
            ShowWindow(h, SW_RESTORE);
        }
        break;
    case SDL_WINDOWEVENT_SHOWN:
        if (o->Xid == GScreen->FocusAwaitsMap)
            GScreen->FocusAwaitsMap = 0;
        if (h == GetActiveWindow())
            GScreen->Refocus = true; // focus can only go to a window once it is mapped
        break;
    // (the keyboard focus is read from the server's events: FocusEvent)
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

void KeyEvent(const SDL_KeyboardEvent &E)
{
    int vk = VirtualKey(E.keysym.sym);
    if (E.type == SDL_KEYDOWN)
        GScreen->KeyMakesChar = KeyMakesCharacter(vk) && !(E.keysym.mod & (KMOD_CTRL | KMOD_ALT));
    else
        GScreen->KeyMakesChar = false;
    if (vk)
        InjectKey(vk, E.type == SDL_KEYDOWN);
}

void TextEvent(const SDL_TextInputEvent &E)
{
    bool fromKey = GScreen->KeyMakesChar;
    GScreen->KeyMakesChar = false;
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
    if (!GScreen->FocusLost)
        return;
    GScreen->FocusLost = false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(GScreen->Dpy, &focus, &revert);
    if (GScreen->ByXid.count(focus))
        return;
    if (GetActiveWindow()) {
        GScreen->Active = nullptr;
        SetActiveWindow(nullptr);
    }
}

} // namespace win::screen
