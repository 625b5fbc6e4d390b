/*
 * Brings the calling thread's windows, input, screen model and pointer back to a known start, then
 * initializes and resets vcl::Application.
 */
#include "UiReset.h"

#include "vcl/Forms.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace kit {

void ResetUiThread()
{
    win::ResetThreadWindows();
    win::SetInputThread(win::GetCurrentThreadId());
    win::ResetScreenModel();
    win::SetCursorPos(1000, 760);
    vcl::Application->Initialize();
    vcl::Application->Reset();
}

} // namespace kit
