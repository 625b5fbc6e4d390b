// The screen model: monitors, screen metrics and the work area, the cursor
// position, and the version and locale answers. Tests and the presenter set
// the model; the window system and the class library read it.
#pragma once

#include <optional>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinTypes.h"

namespace win {

// ---------------------------------------------------------------- screen model

// Monitors, screen size and work area as a model that tests (and the
// presenter) set. The default is one 1024 x 768 monitor whose work area
// leaves 30 pixels for a task bar at the bottom.
struct TMonitorInfo
{
    RECT Monitor;
    RECT WorkArea;
    bool Primary = false;
};
void SetScreenModel(const std::vector<TMonitorInfo> &Monitors);
void ResetScreenModel();
std::vector<TMonitorInfo> GetMonitors();

enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
    SM_CMONITORS = 80,
    SM_XVIRTUALSCREEN = 76,
    SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78,
    SM_CYVIRTUALSCREEN = 79
};
int GetSystemMetrics(int Index);

enum : UINT { SPI_GETWORKAREA = 0x0030 };
BOOL SystemParametersInfoA(UINT Action, UINT Param, void *Value, UINT WinIni);

enum : DWORD { MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1, MONITOR_DEFAULTTONEAREST = 2 };
using HMONITOR = int; // 1-based index into the model; 0 for none
HMONITOR MonitorFromPoint(POINT P, DWORD Flags);
HMONITOR MonitorFromRect(const RECT *R, DWORD Flags);
BOOL GetMonitorInfoA(HMONITOR Monitor, TMonitorInfo *Info);

// Cursor position (screen coordinates), settable by tests and the presenter.
BOOL GetCursorPos(POINT *P);
BOOL SetCursorPos(int X, int Y);

// ---------------------------------------------------------------- version and locale

enum : DWORD { VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2 };
struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    char szCSDVersion[128] = {};
};
// Answers an NT system of version 6.1 (which the skin engine codes as 0),
// unless a test sets another answer.
BOOL GetVersionExA(OSVERSIONINFOA *Info);
void SetVersionAnswer(const OSVERSIONINFOA *Info); // null restores the default

using LCID = DWORD;
// 2052 (Chinese, PRC) unless a test sets another.
LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();
void SetSystemLocale(LCID Locale);

} // namespace win
