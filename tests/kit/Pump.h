// The user-interface thread's pump for tests: serves the calls that worker
// threads queue for the main thread until a condition holds.
#pragma once

#include <functional>

namespace kit {

// Serves vcl::CheckSynchronize until Condition holds or MaxIterations rounds
// have passed. Each round waits at most 10 ms for a queued call (it wakes at
// once when one arrives), so the bound is a safety net, never a timing.
// Returns Condition() at the end. Call it on the main thread.
bool PumpUntil(const std::function<bool()> &Condition, int MaxIterations = 1000);

} // namespace kit
