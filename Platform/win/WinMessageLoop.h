// The message loops running on a thread, one inside another.
#pragma once

#include <functional>

namespace win {

// The message loops running on the calling thread, one inside another
// (the application's own loop, a modal form's, a message box's, a popup
// menu's tracking, a handler that serves messages while it waits). Each
// loop counts itself for as long as it runs with a TMessageLoopScope, so
// that work which must not happen under a handler that is still running
// (freeing what that handler may touch when its wait returns) can wait
// until only the outermost loop runs.
int MessageLoopDepth();
// Runs on the calling thread each time a loop's scope ends, after the count
// went down: what waited for the nested loops is taken up again. One per
// thread; null removes it.
void SetMessageLoopEndHook(std::function<void()> Hook);

class TMessageLoopScope
{
public:
    TMessageLoopScope();
    ~TMessageLoopScope();
    TMessageLoopScope(const TMessageLoopScope &) = delete;
    TMessageLoopScope &operator=(const TMessageLoopScope &) = delete;
};

} // namespace win
