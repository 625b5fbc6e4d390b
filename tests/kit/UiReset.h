// A clean user-interface thread for tests of windows and controls: no
// windows, hooks, timers or input state left from an earlier test, this
// thread taking the input, the default screen model, the pointer parked
// away from the windows, and the application reset.
#pragma once

namespace kit {

void ResetUiThread();

} // namespace kit
