// Hot keys that reach the program whichever window of the desktop has the
// focus. While the on-screen presenter runs, RegisterHotKey also grabs the
// key on the X root window (with and without Caps Lock and Num Lock), and
// the key arrives as WM_HOTKEY posted to the registering window. A key that
// another program holds is refused: RegisterHotKey answers FALSE and
// LastHotKeyError says why; so is every key in a Wayland session, whose X
// server sees keys only while one of its windows has the focus. Keys
// registered before the presenter started stay the thread's own (they
// answer synthetic input only).
#pragma once

#include <string>

namespace win {

// Links RegisterHotKey to the desktop (the presenter's start calls it).
void StartDesktopHotKeys();
// Why the last registration was refused (empty when it was not).
std::string LastHotKeyError();

} // namespace win
