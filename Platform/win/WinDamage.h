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

// How many times the calling thread woke from a sleep in WaitMessage.
uint64_t GetThreadWakeups();

} // namespace win
