// Another event loop's work taken into a thread's message wait (a toolkit's
// main context), so that the thread sleeps until either has something to do
// instead of looking at the other on a timer.
#pragma once

#include <functional>
#include <vector>

#include <poll.h>

namespace win {

// Prepare runs before each sleep of the thread's message wait: it adds the
// descriptors to watch to Fds and answers the milliseconds until its own
// work is due (-1: none, 0: now). Dispatch runs what is ready without
// waiting (true when anything ran, which counts as news for a loop waiting
// on its effect) whenever a look at the queue found nothing to give out, so
// any message loop serves it. Neither runs inside itself.
struct TWaitSource
{
    std::function<int(std::vector<pollfd> &Fds)> Prepare;
    std::function<bool()> Dispatch;
};

// One per thread, for the calling thread; empty functions remove it.
void SetQueueWaitSource(TWaitSource Source);

} // namespace win
