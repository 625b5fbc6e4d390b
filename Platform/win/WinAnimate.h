// Window animation (AnimateWindow) and the menu settings among the system
// parameters: the sub-menu show delay, the selection fade, menu animation
// and menu fade.
//
// The window system itself does not animate: AnimateWindow puts the window
// into its final state at once (shown or hidden, activated when asked) and
// then tells the installed animation hook, so an on-screen presenter can
// play the slide or fade over that final state. Without a hook the call
// simply completes.
#pragma once

#include <functional>

#include "win/WinTypes.h"
#include "win/WinUser.h"

namespace win {

enum : DWORD {
    AW_HOR_POSITIVE = 0x00000001,
    AW_HOR_NEGATIVE = 0x00000002,
    AW_VER_POSITIVE = 0x00000004,
    AW_VER_NEGATIVE = 0x00000008,
    AW_CENTER = 0x00000010,
    AW_HIDE = 0x00010000,
    AW_ACTIVATE = 0x00020000,
    AW_SLIDE = 0x00040000,
    AW_BLEND = 0x00080000
};

// FALSE for an invalid window, for showing a visible window or hiding a
// hidden one, and for AW_BLEND together with AW_CENTER; else the window
// reaches its final state and the hook is told (Time in milliseconds).
BOOL AnimateWindow(HWND Wnd, DWORD Time, DWORD Flags);
using TAnimateWindowHook = std::function<void(HWND Wnd, DWORD Time, DWORD Flags)>;
// Installs the hook for every thread; returns the previous one.
TAnimateWindowHook SetAnimateWindowHook(TAnimateWindowHook Hook);

// System parameters of menus. The GET actions write to Value: a UINT for
// the show delay (milliseconds), a BOOL for the others. The SET actions
// take the delay in Param and a flag in Value (non-null is on), as the
// platform does. Defaults: 400 ms, menu animation on, menu fade and
// selection fade off.
enum : UINT {
    SPI_GETMENUSHOWDELAY = 0x006A,
    SPI_SETMENUSHOWDELAY = 0x006B,
    SPI_GETMENUANIMATION = 0x1002,
    SPI_SETMENUANIMATION = 0x1003,
    SPI_GETMENUFADE = 0x1012,
    SPI_SETMENUFADE = 0x1013,
    SPI_GETSELECTIONFADE = 0x1014,
    SPI_SETSELECTIONFADE = 0x1015
};
// SystemParametersInfoA hands these actions here; false for any other.
bool MenuParametersInfo(UINT Action, UINT Param, void *Value);
// Back to the defaults (tests).
void ResetMenuParameters();

} // namespace win
