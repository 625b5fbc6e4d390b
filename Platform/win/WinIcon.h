// Icon handles: an icon picture (the bytes of an ICO file) registered under
// an id that windows carry (WM_SETICON, WM_GETICON) and the presenter can
// read back. Ids are never reused; a destroyed id answers empty data.
#pragma once

#include <string>

#include "win/WinUser.h"

namespace win {

// Registers a copy of the ICO bytes; null for empty data.
HICON CreateIconFromIcoData(const std::string &IcoData);
BOOL DestroyIcon(HICON Icon);
// The ICO bytes of a live icon; empty for null or destroyed ids.
std::string GetIconIcoData(HICON Icon);

} // namespace win
