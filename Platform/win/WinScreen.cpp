// The screen model behind GetSystemMetrics, the monitor functions and the
// cursor position, and the version and locale answers.
#include "win/WinScreen.h"
#include "win/WinAnimate.h"

#include <cstdint>
#include <mutex>

#include "win/WinAnimate.h"

namespace win {

namespace {

// Guards the single model below. It is not recursive, so code that holds it must not call
// GetMonitors or another function here that locks it again.
std::mutex ScreenLock;

std::vector<TMonitorInfo> DefaultMonitors()
{
    return {TMonitorInfo{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 738}, true}};
}

struct TSystemModel
{
    std::vector<TMonitorInfo> Monitors = DefaultMonitors();
    POINT Cursor;
    std::optional<OSVERSIONINFOA> Version;
    LCID Locale = 2052;
};

// The model is built on the first call, so it is ready even for code that runs during static
// initialisation. Callers hold ScreenLock while they use the reference.
TSystemModel &Model()
{
    static TSystemModel m;
    return m;
}

} // namespace

void SetScreenModel(const std::vector<TMonitorInfo> &Monitors)
{
    std::lock_guard<std::mutex> g(ScreenLock);
    // An empty list is swapped for the default, because PrimaryMonitor and GetSystemMetrics call
    // front() and need at least one monitor.
    Model().Monitors = Monitors.empty() ? DefaultMonitors() : Monitors;
}

void ResetScreenModel()
{
    std::lock_guard<std::mutex> g(ScreenLock);
    Model().Monitors = DefaultMonitors();
    // Only the monitors and the cursor are reset; a version or locale answer set earlier stays in
    // force.
    Model().Cursor = POINT{};
}

// Returns a copy, so the callers can walk the list without holding the lock while another thread
// replaces the model.
std::vector<TMonitorInfo> GetMonitors()
{
    std::lock_guard<std::mutex> g(ScreenLock);
    return Model().Monitors;
}

namespace {
TMonitorInfo PrimaryMonitor(const std::vector<TMonitorInfo> &M)
{
    for (auto &m : M)
        if (m.Primary)
            return m;
    // With no monitor marked primary the first one stands in. M must not be empty.
    return M.front();
}
} // namespace

int GetSystemMetrics(int Index)
{
    auto mons = GetMonitors();
    TMonitorInfo p = PrimaryMonitor(mons);
    RECT virt = mons.front().Monitor;
    for (auto &m : mons)
        UnionRect(&virt, &virt, &m.Monitor);
    switch (Index) {
    case SM_CXSCREEN:
        return p.Monitor.right - p.Monitor.left;
    case SM_CYSCREEN:
        return p.Monitor.bottom - p.Monitor.top;
    case SM_CXFULLSCREEN:
        return p.WorkArea.right - p.WorkArea.left;
    case SM_CYFULLSCREEN:
        // The work area less one caption height (the value of SM_CYCAPTION): 738 - 0 - 19 = 719
        // for the default monitor.
        return p.WorkArea.bottom - p.WorkArea.top - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CMONITORS:
        return static_cast<int>(mons.size());
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN:
        return virt.bottom - virt.top;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT Action, UINT Param, void *Value, UINT)
{
    // The menu settings are asked first; only an action they do not answer is looked at here.
    if (MenuParametersInfo(Action, Param, Value))
        return TRUE;
    if (Action == SPI_GETWORKAREA && Value) {
        *static_cast<RECT *>(Value) = PrimaryMonitor(GetMonitors()).WorkArea;
        return TRUE;
    }
    return FALSE;
}

HMONITOR MonitorFromPoint(POINT P, DWORD Flags)
{
    auto mons = GetMonitors();
    for (size_t i = 0; i < mons.size(); ++i)
        if (PtInRect(&mons[i].Monitor, P))
            return static_cast<HMONITOR>(i + 1);
    if (Flags == MONITOR_DEFAULTTONULL)
        return 0;
    if (Flags == MONITOR_DEFAULTTONEAREST) {
        int64_t best = INT64_MAX;
        size_t bi = 0;
        for (size_t i = 0; i < mons.size(); ++i) {
            const RECT &r = mons[i].Monitor;
            // Distance outside the monitor per axis, 0 within it. Right and bottom are exclusive,
            // hence the + 1: with right = 1024, x = 1024 is 1 pixel away.
            int64_t dx = P.x < r.left ? r.left - P.x : (P.x >= r.right ? P.x - r.right + 1 : 0);
            int64_t dy = P.y < r.top ? r.top - P.y : (P.y >= r.bottom ? P.y - r.bottom + 1 : 0);
            // Squared distances order the same as real ones. The strict comparison leaves a tie
            // with the monitor that comes first in the list.
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                bi = i;
            }
        }
        return static_cast<HMONITOR>(bi + 1);
    }
    // Reached for MONITOR_DEFAULTTOPRIMARY and for unknown flags. If no monitor is marked, 1 is
    // returned, the same choice as in PrimaryMonitor.
    for (size_t i = 0; i < mons.size(); ++i)
        if (mons[i].Primary)
            return static_cast<HMONITOR>(i + 1);
    return 1;
}

HMONITOR MonitorFromRect(const RECT *R, DWORD Flags)
{
    auto mons = GetMonitors();
    int64_t best = 0;
    HMONITOR found = 0;
    for (size_t i = 0; i < mons.size(); ++i) {
        RECT x;
        if (IntersectRect(&x, R, &mons[i].Monitor)) {
            // The largest overlap wins: a window with 300 columns on one monitor and 500 on the
            // next belongs to the second. Equal areas keep the first.
            int64_t area = int64_t(x.right - x.left) * (x.bottom - x.top);
            if (area > best) {
                best = area;
                found = static_cast<HMONITOR>(i + 1);
            }
        }
    }
    if (found)
        return found;
    // Nothing overlaps, so the centre of the rectangle and Flags decide.
    return MonitorFromPoint(POINT{(R->left + R->right) / 2, (R->top + R->bottom) / 2}, Flags);
}

BOOL GetMonitorInfoA(HMONITOR Monitor, TMonitorInfo *Info)
{
    auto mons = GetMonitors();
    if (Monitor < 1 || Monitor > static_cast<int>(mons.size()) || !Info)
        return FALSE;
    *Info = mons[Monitor - 1];
    return TRUE;
}

BOOL GetCursorPos(POINT *P)
{
    if (!P)
        return FALSE;
    std::lock_guard<std::mutex> g(ScreenLock);
    *P = Model().Cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    std::lock_guard<std::mutex> g(ScreenLock);
    Model().Cursor = POINT{X, Y};
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA *Info)
{
    // The size field must be filled in by the caller; a default-constructed structure already has
    // it.
    if (!Info || Info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA))
        return FALSE;
    std::lock_guard<std::mutex> g(ScreenLock);
    if (Model().Version) {
        *Info = *Model().Version;
        return TRUE;
    }
    OSVERSIONINFOA v;
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 7601;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    *Info = v;
    return TRUE;
}

void SetVersionAnswer(const OSVERSIONINFOA *Info)
{
    std::lock_guard<std::mutex> g(ScreenLock);
    if (Info)
        Model().Version = *Info;
    else
        Model().Version.reset();
}

LCID GetSystemDefaultLCID()
{
    std::lock_guard<std::mutex> g(ScreenLock);
    return Model().Locale;
}
LCID GetUserDefaultLCID()
{
    // Takes no lock of its own, since GetSystemDefaultLCID locks.
    return GetSystemDefaultLCID();
}
void SetSystemLocale(LCID Locale)
{
    std::lock_guard<std::mutex> g(ScreenLock);
    Model().Locale = Locale;
}

} // namespace win
