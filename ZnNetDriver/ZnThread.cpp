/*
 * Gives worker threads one stop test, which joins their own terminate request with two
 * process-wide flags, and a sleep that repeats this test between slices.
 */
#include "ZnThread.h"

#include "win/WinTime.h"

namespace zu {

namespace {
std::atomic<const std::atomic<bool> *> g_netStopping{nullptr};
std::atomic<const std::atomic<bool> *> g_appTerminating{nullptr};

// A slot that still holds null counts as not set, so workers can run before either flag is
// registered.
bool FlagSet(const std::atomic<const std::atomic<bool> *> &Slot)
{
    const std::atomic<bool> *f = Slot.load(std::memory_order_acquire);
    return f && f->load(std::memory_order_acquire);
}
} // namespace

void SetNetStoppingFlag(const std::atomic<bool> *Flag)
{
    g_netStopping.store(Flag, std::memory_order_release);
}

void SetAppTerminatingFlag(const std::atomic<bool> *Flag)
{
    g_appTerminating.store(Flag, std::memory_order_release);
}

THvThread::THvThread() : vcl::TThread(true)
{
    FreeOnTerminate = false;
}

bool THvThread::ShouldStop()
{
    return Terminated() || FlagSet(g_netStopping) || FlagSet(g_appTerminating);
}

void THvThread::DoSynchronize(const std::function<void()> &Method)
{
    Synchronize(Method);
}

void THvThread::SleepSlice(int Ms)
{
    win::Sleep(static_cast<win::DWORD>(Ms));
}

void THvThread::SleepAwhile(int Ms)
{
    // The remainder is dropped: 120 ms becomes two 50 ms slices, 100 ms in all. A sleep of 50 ms
    // or less runs without a stop check.
    if (Ms > SleepSliceMs) {
        for (int i = Ms / SleepSliceMs; i > 0; --i) {
            if (ShouldStop())
                return;
            SleepSlice(SleepSliceMs);
        }
    } else if (Ms > 0) {
        SleepSlice(Ms);
    }
}

} // namespace zu
