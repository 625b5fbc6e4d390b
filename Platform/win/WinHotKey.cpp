/*
 * Turns a hot key registration into key grabs on the X root window, and the presses that arrive
 * there back into WM_HOTKEY messages. StartDesktopHotKeys installs HotKeyHook, which translates
 * the virtual key and its modifiers, grabs the key and remembers it in Grabs; OnRootEvent looks
 * each press up in that list. The root window is watched when the list gets its first entry. At
 * the desktop's stop the hook goes first, so that no registration can come in while the grabs are
 * undone.
 */
#include "win/WinHotKey.h"

#include <cstdlib>
#include <vector>

#include "win/WinUser.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "win/WinDesktopX11.h"

namespace win {

namespace {

struct TGrab
{
    HWND Wnd;
    int Id;
    UINT Mods;
    UINT Vk;
    KeyCode Code;
    unsigned XMods;
};

std::vector<TGrab> Grabs; // the presenter's thread only
std::string LastError;

// The lock keys change the modifier state without making another key.
constexpr unsigned LockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Only these bits take part in the comparison: Ctrl with Num Lock on arrives as ControlMask |
// Mod2Mask and is compared as ControlMask.
constexpr unsigned KeyMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Relies on runs of consecutive codes on both sides: VK_F1 + 4 becomes XK_F1 + 4, which is F5.
// NoSymbol means there is no counterpart, and HotKeyHook then refuses the key.
KeySym KeySymOf(UINT Vk)
{
    if (Vk >= 'A' && Vk <= 'Z')
        return XK_a + (Vk - 'A');
    if (Vk >= '0' && Vk <= '9')
        return XK_0 + (Vk - '0');
    if (Vk >= VK_F1 && Vk <= VK_F1 + 23)
        return XK_F1 + (Vk - VK_F1);
    if (Vk >= VK_NUMPAD0 && Vk <= VK_NUMPAD9)
        return XK_KP_0 + (Vk - VK_NUMPAD0);
    switch (Vk) {
    case VK_SPACE:
        return XK_space;
    case VK_RETURN:
        return XK_Return;
    case VK_ESCAPE:
        return XK_Escape;
    case VK_TAB:
        return XK_Tab;
    case VK_BACK:
        return XK_BackSpace;
    case VK_LEFT:
        return XK_Left;
    case VK_RIGHT:
        return XK_Right;
    case VK_UP:
        return XK_Up;
    case VK_DOWN:
        return XK_Down;
    case VK_HOME:
        return XK_Home;
    case VK_END:
        return XK_End;
    case VK_PRIOR:
        return XK_Prior;
    case VK_NEXT:
        return XK_Next;
    case VK_INSERT:
        return XK_Insert;
    case VK_DELETE:
        return XK_Delete;
    case VK_PAUSE:
        return XK_Pause;
    case VK_SNAPSHOT:
        return XK_Print;
    }
    return NoSymbol;
}

unsigned XModsOf(UINT Mods)
{
    unsigned m = 0;
    if (Mods & MOD_ALT)
        m |= Mod1Mask;
    if (Mods & MOD_CONTROL)
        m |= ControlMask;
    if (Mods & MOD_SHIFT)
        m |= ShiftMask;
    if (Mods & MOD_WIN)
        m |= Mod4Mask;
    return m;
}

// X treats each modifier combination as a grab of its own, so each lock variant has to be undone
// separately.
void Ungrab(Display *D, const TGrab &G)
{
    for (unsigned v : LockVariants)
        XUngrabKey(D, G.Code, G.XMods | v, DefaultRootWindow(D));
}

void OnRootEvent(const XEvent &E)
{
    if (E.type != KeyPress)
        return;
    unsigned mods = E.xkey.state & KeyMods;
    for (const TGrab &g : Grabs)
        if (g.Code == E.xkey.keycode && g.XMods == mods) {
            PostMessageA(g.Wnd, WM_HOTKEY, static_cast<WPARAM>(g.Id),
                         MAKELPARAM(static_cast<int>(g.Mods), static_cast<int>(g.Vk)));
            return;
        }
}

// A false answer always comes with LastError set.
bool HotKeyHook(HWND Wnd, int Id, UINT Mods, UINT Vk, bool Register)
{
    Display *d = DesktopDisplay();
    if (!d || !OnDesktopThread())
        return true; // the thread's own table answers synthetic input
    if (!Register) {
        for (size_t i = 0; i < Grabs.size(); ++i)
            if (Grabs[i].Wnd == Wnd && Grabs[i].Id == Id) {
                Ungrab(d, Grabs[i]);
                XFlush(d);
                Grabs.erase(Grabs.begin() + static_cast<long>(i));
                break;
            }
        return true;
    }
    LastError.clear();
    // Under Wayland the X server sees the keys only while one of its own
    // windows has the focus: a grab there would be no global key.
    if (const char *wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        LastError = "the desktop (Wayland) gives no global keys";
        return false;
    }
    KeySym sym = KeySymOf(Vk);
    // XKeysymToKeycode answers 0 for a keysym that no key produces, so both failures end in the
    // same test.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
        LastError = "the key is not on this keyboard";
        return false;
    }
    TGrab g{Wnd, Id, Mods, Vk, code, XModsOf(Mods)};
    // XGrabKey reports a refusal as a later X error, not as a return value: the trap has to exist
    // before the first grab.
    TXErrorTrap trap;
    for (unsigned v : LockVariants)
        XGrabKey(d, code, g.XMods | v, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    if (trap.Result() != 0) {
        // Some variants may have been granted before one failed; all are released so that no
        // half-registered key stays behind.
        Ungrab(d, g);
        XSync(d, False);
        LastError = "the key is held by another program";
        return false;
    }
    if (Grabs.empty())
        WatchDesktopWindow(DefaultRootWindow(d), &OnRootEvent);
    Grabs.push_back(g);
    return true;
}

} // namespace

void StartDesktopHotKeys()
{
    SetHotKeyHook(&HotKeyHook);
    AtDesktopStop([] {
        SetHotKeyHook(nullptr);
        if (Display *d = DesktopDisplay()) {
            for (const TGrab &g : Grabs)
                Ungrab(d, g);
            UnwatchDesktopWindow(DefaultRootWindow(d));
        }
        Grabs.clear();
    });
}

std::string LastHotKeyError()
{
    return LastError;
}

} // namespace win
