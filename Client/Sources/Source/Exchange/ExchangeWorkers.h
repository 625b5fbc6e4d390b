// The program-wide count of the exchange dialog's worker threads. A worker
// no longer wanted is aborted and left to end by itself; the shut-down
// waits (bounded) for the count to reach zero before the modules the
// workers use go.
#pragma once

#include <cstdint>

// Counts a worker in before it starts, and out as its very last act.
void ExchangeWorkerStarted();
void ExchangeWorkerEnded();
// The workers still running (aborted ones included).
int ExchangeWorkersRunning();
// Waits at most TimeoutMs for every worker to end, serving queued calls
// meanwhile on the interface thread. True when none is left.
bool WaitForExchangeWorkers(uint32_t TimeoutMs);
