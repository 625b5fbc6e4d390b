// The X11 side shared by the on-screen presenter's parts (hot keys, tray
// icons, window shapes): the presenter's own connection, a trap for X
// errors, and handlers for X windows that are not the presenter's. Only
// for sources inside win/ that include the X11 headers after ours; every
// call belongs to the thread that started the presenter.
#pragma once

#include <functional>

#include <X11/Xlib.h>

namespace win {

// The presenter's connection (null when it is not running).
Display *DesktopDisplay();
// The presenter runs and the caller is its thread.
bool OnDesktopThread();

// Counts X errors from construction to Result() instead of letting Xlib
// end the program; Result() waits for the server's answers first and gives
// the last error code (0 for none). Xlib has one error handler per process
// and other libraries of ours (the browser engine's toolkit) install their
// own, which drop errors of connections that are not theirs: the trap puts
// ours in place for its lifetime and gives the process's back at the end.
class TXErrorTrap
{
public:
    TXErrorTrap();
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap &) = delete;
    TXErrorTrap &operator=(const TXErrorTrap &) = delete;
    int Result();

private:
    XErrorHandler FPrevious = nullptr;
    XErrorHandler FOuterOther = nullptr;
};

// Events of X windows the presenter does not own (the root window for hot
// keys, tray icons, the tray's manager) go to these handlers.
using TDesktopEventHandler = std::function<void(const XEvent &)>;
void WatchDesktopWindow(::Window Xid, TDesktopEventHandler Handler);
void UnwatchDesktopWindow(::Window Xid);
// Runs when the presenter stops, before the connection closes (last added first).
void AtDesktopStop(std::function<void()> Fn);

} // namespace win
