// What an on-screen presenter needs to do no more than the windows ask for:
// the parts of a top-level surface drawn since it last looked, and how often
// a thread woke up to look at its queue.
#pragma once

#include <cstdint>
#include <vector>

#include "win/WinUser.h"

namespace win {

// What may have been drawn on a top-level window's surface since the last
// call (surface coordinates): the area of every device context released
// since and of those still open (every drawing on a window goes through
// one). All is set instead when the whole surface is new to the caller.
// False when nothing was drawn. Call it on the window's thread.
bool TakeSurfaceDamage(HWND TopLevel, std::vector<RECT> &Rects, bool &All);

// A context of the window's client area that draws only within Area
// (client coordinates) from the start: all it may have drawn is Area, which
// is all a presenter shows again for it, however long it stays open (a
// windowless control's canvas on its parent's window). Release it with
// ReleaseDC.
HDC GetDCWithin(HWND Wnd, const RECT &Area);

// How many times the calling thread woke from a sleep in WaitMessage.
uint64_t GetThreadWakeups();

} // namespace win
