// The user-interface thread's pump for tests: serves the calls that worker
// threads queue for the main thread until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>

#include "PatientRounds.h"

namespace kit {

// Serves vcl::CheckSynchronize until Condition holds or the wait bound
// (WaitBoundSeconds) has passed in real time: the wait for what another
// thread does (a server, a socket, a worker), which a busy machine can hold
// up for a long while, however few or many calls it queues meanwhile.
// Returns Condition() at the end. Call it on the main thread.
bool PumpUntil(const std::function<bool()> &Condition);
// The same with a real-time bound of the caller's, for a wait that may run
// out and is then tried again.
bool PumpWithin(const std::function<bool()> &Condition, std::chrono::milliseconds Bound);
// Serves until Condition holds or MaxIterations rounds have passed: for what
// this thread's own turns bring. Each round waits at most 10 ms for a queued
// call (it wakes at once when one arrives).
bool PumpUntil(const std::function<bool()> &Condition, int MaxIterations);

// A real-time bound of a wait for another thread's event, counted from its
// start (Start, or the making of the bound): for the waits that run as turns
// of a loop the test does not own, where they are counted in time, never in
// turns.
class TRealTimeBound
{
public:
    explicit TRealTimeBound(std::chrono::milliseconds Bound = DefaultBound()) : FBound(Bound) { Start(); }
    void Start() { FEnd = std::chrono::steady_clock::now() + FBound; }
    bool Passed() const { return std::chrono::steady_clock::now() >= FEnd; }
    static std::chrono::milliseconds DefaultBound();

private:
    std::chrono::milliseconds FBound;
    std::chrono::steady_clock::time_point FEnd;
};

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
