// The icon in the desktop's notification area (system tray), in the shape
// of Shell_NotifyIcon: add, modify and delete an icon of a window, its tip,
// and mouse messages on it sent back as the window's callback message
// (wParam the icon's id, lParam WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP...). It needs the on-screen
// presenter and a tray on the desktop (the X11 system tray protocol); when
// either is missing the call fails and LastTrayError says so (but see the
// headless presenter's tray below). A balloon
// (NIF_INFO) is shown as a desktop notification where the desktop has a
// notification service; without one the rest of the call still applies.
#pragma once

#include <string>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace win {

enum : DWORD { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : UINT { NIF_MESSAGE = 0x01, NIF_ICON = 0x02, NIF_TIP = 0x04, NIF_INFO = 0x10 };

struct NOTIFYICONDATAA
{
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    const TSurface *hIcon = nullptr; // copied; drawn scaled to the tray's slot
    char szTip[128] = {};            // GBK
    char szInfo[256] = {};           // GBK: the balloon's text
    UINT uTimeout = 0;               // the balloon's time in milliseconds (0: the desktop's choice)
    char szInfoTitle[64] = {};       // GBK
};

BOOL Shell_NotifyIconA(DWORD Message, const NOTIFYICONDATAA *Data);
// Where the tray shows an icon, in screen co-ordinates; fails while the
// tray has not placed it (or in the headless tray, until a test placed it).
BOOL Shell_NotifyIconGetRect(HWND Wnd, UINT Id, RECT *Rect);
// Why the last call failed (empty when it did not).
std::string LastTrayError();

// The headless presenter's tray: while no on-screen presenter runs, the
// icons live in a tray of the program's own, which tests read and click.
// Balloons are recorded there instead of shown.
struct TTrayIconInfo
{
    HWND Wnd = nullptr;
    UINT Id = 0;
    UINT Callback = 0;
    TSurface Picture;
    std::string Tip;       // GBK
    std::string InfoTitle; // GBK: the last balloon's title and text
    std::string Info;
    UINT InfoTimeout = 0;
    int Balloons = 0; // how many balloons were shown
    RECT Rect{};      // where the icon stands on the screen (empty: nowhere yet)
};
std::vector<TTrayIconInfo> HeadlessTrayIcons();
// A mouse message (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP...) on a
// headless tray icon, posted to its window as the desktop's tray would;
// false when there is no such icon or it has no callback message.
bool InjectTrayMouse(HWND Wnd, UINT Id, UINT MouseMessage);
// Places a headless tray icon on the screen (the desktop's tray would);
// false when there is no such icon.
bool SetHeadlessTrayIconRect(HWND Wnd, UINT Id, const RECT &Rect);
// Empties the headless tray (its balloons count as shown again).
void ResetHeadlessTray();
// Whether the headless tray's balloons count as shown (tests of a desktop
// without a notification service say false; they are recorded anyway).
void SetHeadlessTrayBalloons(bool Shown);

// Whether a balloon reaches the user: on the screen it needs the notify-send
// client and a notification service on the session's message bus (a bus
// without one shows nothing); the headless tray says what
// SetHeadlessTrayBalloons set.
bool TrayBalloonsShown();

} // namespace win
