/*
 * Puts a window into its shown or hidden state and keeps the menu settings of the process.
 * AnimateWindow checks the request, lets SetWindowPos do the whole change, then calls the hook
 * that SetAnimateWindowHook stored under HookLock. The settings are separate atomics, so
 * MenuParametersInfo and ResetMenuParameters take no lock; a reset running beside a reader can be
 * seen half done.
 */
#include "win/WinAnimate.h"

#include <atomic>
#include <mutex>

namespace win {

namespace {

std::mutex HookLock;
TAnimateWindowHook AnimateHook;

constexpr UINT DefaultShowDelay = 400;
std::atomic<UINT> MenuShowDelay{DefaultShowDelay};
std::atomic<bool> MenuAnimation{true};
std::atomic<bool> MenuFade{false};
std::atomic<bool> SelectionFade{false};

// Writes a full BOOL, not a one-byte bool, because that is the type callers pass for these
// actions; a null Value gives false and writes nothing.
bool GetFlag(const std::atomic<bool> &Flag, void *Value)
{
    if (!Value)
        return false;
    *static_cast<BOOL *>(Value) = Flag.load() ? TRUE : FALSE;
    return true;
}

} // namespace

BOOL AnimateWindow(HWND Wnd, DWORD Time, DWORD Flags)
{
    if (!IsWindow(Wnd))
        return FALSE;
    if ((Flags & AW_BLEND) && (Flags & AW_CENTER))
        return FALSE;
    const bool hide = (Flags & AW_HIDE) != 0;
    const bool visible = (GetWindowLongA(Wnd, GWL_STYLE) & WS_VISIBLE) != 0;
    // The two must agree: hiding needs a visible window (true, true), showing a hidden one (false,
    // false).
    if (hide != visible)
        return FALSE;
    UINT swp = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    if (hide)
        swp |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
    else
        swp |= SWP_SHOWWINDOW | ((Flags & AW_ACTIVATE) ? 0u : static_cast<UINT>(SWP_NOACTIVATE));
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, swp);
    TAnimateWindowHook hook;
    {
        // The hook is copied under the lock and called after it, so a hook that installs another
        // one does not deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> g(HookLock);
        hook = AnimateHook;
    }
    if (hook)
        hook(Wnd, Time, Flags);
    return TRUE;
}

TAnimateWindowHook SetAnimateWindowHook(TAnimateWindowHook Hook)
{
    std::lock_guard<std::mutex> g(HookLock);
    TAnimateWindowHook old = std::move(AnimateHook);
    AnimateHook = std::move(Hook);
    return old;
}

bool MenuParametersInfo(UINT Action, UINT Param, void *Value)
{
    switch (Action) {
    case SPI_GETMENUSHOWDELAY:
        if (!Value)
            return false;
        *static_cast<UINT *>(Value) = MenuShowDelay.load();
        return true;
    case SPI_SETMENUSHOWDELAY:
        MenuShowDelay = Param;
        return true;
    case SPI_GETMENUANIMATION:
        return GetFlag(MenuAnimation, Value);
    case SPI_SETMENUANIMATION:
        MenuAnimation = Value != nullptr;
        return true;
    case SPI_GETMENUFADE:
        return GetFlag(MenuFade, Value);
    case SPI_SETMENUFADE:
        MenuFade = Value != nullptr;
        return true;
    case SPI_GETSELECTIONFADE:
        return GetFlag(SelectionFade, Value);
    case SPI_SETSELECTIONFADE:
        SelectionFade = Value != nullptr;
        return true;
    }
    return false;
}

void ResetMenuParameters()
{
    MenuShowDelay = DefaultShowDelay;
    MenuAnimation = true;
    MenuFade = false;
    SelectionFade = false;
}

} // namespace win
