/*
 * Passes keybd_event calls to InjectKey, as presses unless KEYEVENTF_KEYUP is set.
 */
#include "win/WinUser.h"

namespace win {

void keybd_event(BYTE Vk, BYTE, DWORD Flags, ULONG_PTR)
{
    if (Vk == 0)
        return;
    InjectKey(Vk, (Flags & KEYEVENTF_KEYUP) == 0);
}

} // namespace win
