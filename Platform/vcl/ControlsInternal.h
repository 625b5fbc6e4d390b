// What the Controls units (Controls.cpp, ControlsWinControl.cpp) share and
// nobody else uses.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// The graphic control that holds the mouse capture through its parent's
// window (SetCaptureControl); null when a window holds it itself.
extern TControl *CaptureControl;
// Receives exceptions raised inside window procedures (SetWindowExceptionHandler).
extern TExceptionHandler WindowExceptionHandler;
// The control whose window is being created on this thread: the first
// messages reach it before the window knows its control.
extern thread_local TWinControl *CreationControl;
// The window property that names a window's control.
extern const char *const ControlProp;

} // namespace vcl
