/*
 * Keeps one mutex-guarded count of running workers and lets a thread wait, up to a time limit,
 * until it is zero. Any thread may call in; the waiting loop adapts to the thread it runs on.
 */
#include "ExchangeWorkers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "vcl/Thread.h"

namespace {

std::mutex GWorkersLock;
std::condition_variable GWorkersDone;
int GWorkers = 0;

} // namespace

void ExchangeWorkerStarted()
{
    std::lock_guard lk(GWorkersLock);
    ++GWorkers;
}

void ExchangeWorkerEnded()
{
    std::lock_guard lk(GWorkersLock);
    --GWorkers;
    GWorkersDone.notify_all();
}

int ExchangeWorkersRunning()
{
    std::lock_guard lk(GWorkersLock);
    return GWorkers;
}

bool WaitForExchangeWorkers(uint32_t TimeoutMs)
{
    // The end time is fixed once, so the slices of at most 50 ms below cannot add up to more than
    // the time-out. With TimeoutMs 0 the count is still read once before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (ExchangeWorkersRunning() == 0)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // wakes as soon as a worker queues its result or ends
        if (vcl::IsMainThread()) {
            vcl::CheckSynchronize(static_cast<win::DWORD>(std::min<long long>(left, 50)));
        } else {
            std::unique_lock lk(GWorkersLock);
            GWorkersDone.wait_for(lk, std::chrono::milliseconds(std::min<long long>(left, 50)),
                                  [] { return GWorkers == 0; });
        }
    }
}
