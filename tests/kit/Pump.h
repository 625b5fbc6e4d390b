// The user-interface thread's pump for tests: serves the calls that worker
// threads queue for the main thread until a condition holds.
#pragma once

#include <functional>
#include <source_location>

#include "PatientRounds.h"

namespace kit {

// Serves vcl::CheckSynchronize until Condition holds or MaxIterations rounds
// have passed. Each round waits at most 10 ms for a queued call (it wakes at
// once when one arrives), so the bound is a safety net, never a timing.
// Returns Condition() at the end. Call it on the main thread.
bool PumpUntil(const std::function<bool()> &Condition, int MaxIterations = PatientRounds);

// Polls Condition every PollMs until it holds or the wait bound has passed:
// for a state that another thread or the system reaches by itself, with no
// queued call to announce it. After the first tenth of a second it polls
// less often the longer it waits: every 10 ms at most often, every 40 ms
// at least. Returns Condition() at the end. A wait that runs out its bound
// says so on stderr, naming its caller (Where): a wait that is meant to run
// out holds its test up for the whole bound.
bool WaitUntil(const std::function<bool()> &Condition, int PollMs = 1,
               std::source_location Where = std::source_location::current());

// The bound of WaitUntil: 30 s, or the seconds GH_TEST_WAIT_SECONDS gives
// (the suites whose steps start whole programs set a longer one).
int WaitBoundSeconds();

} // namespace kit
