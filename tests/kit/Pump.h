// The user-interface thread's pump for tests: serves the calls that worker
// threads queue for the main thread until a condition holds.
#pragma once

#include <functional>

namespace kit {

// The bound of a wait for something that is bound to come: rounds of at most
// 10 ms each. Only a broken test reaches it, so it is generous: a machine
// busy with a whole parallel test run can be slow by seconds.
constexpr int PatientRounds = 3000;

// Serves vcl::CheckSynchronize until Condition holds or MaxIterations rounds
// have passed. Each round waits at most 10 ms for a queued call (it wakes at
// once when one arrives), so the bound is a safety net, never a timing.
// Returns Condition() at the end. Call it on the main thread.
bool PumpUntil(const std::function<bool()> &Condition, int MaxIterations = PatientRounds);

// Polls Condition every PollMs until it holds or 30 s have passed: for a
// state that another thread or the system reaches by itself, with no queued
// call to announce it. Returns Condition() at the end.
bool WaitUntil(const std::function<bool()> &Condition, int PollMs = 1);

} // namespace kit
