// The end of the user's session as the program's own messages: Linux asks a
// program to end with SIGTERM (log-out, shut-down, a service manager) or
// SIGHUP (its terminal went away). While the bridge runs, each such signal
// posts WM_QUERYENDSESSION and then WM_ENDSESSION (wParam TRUE) to the
// target window, so the program ends through its orderly quit on its own
// user-interface thread instead of dying in the middle of its work.
//
// The signal handler only writes one byte into a pipe (the one thing a
// handler may safely do); a small thread turns the byte into the two posts.
#pragma once

#include "win/WinUser.h"

namespace win {

// Installs the handlers of SIGTERM and SIGHUP and starts the thread. False
// when the bridge already runs or cannot start (nothing is changed then).
bool StartSessionEndBridge(HWND Target);
// Restores the former handlers and ends the thread (bounded join). Signals
// that arrived before and are not posted yet are dropped. Harmless when the
// bridge does not run.
void StopSessionEndBridge();
// Signals turned into posts since the bridge started.
int SessionEndPosts();

} // namespace win
