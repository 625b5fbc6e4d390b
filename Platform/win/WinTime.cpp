/*
 * Serves ticks from the installed source or, with none, from the steady clock; sleeping and
 * wall-clock time do not go through the source.
 */
#include "win/WinTime.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace win {

namespace {
std::atomic<ITickSource *> g_source{nullptr};

DWORD RealTicks()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits: 4294967301 ms gives 5, so intervals must be taken as unsigned
    // differences.
    return static_cast<DWORD>(static_cast<uint64_t>(ms));
}
} // namespace

DWORD GetTickCount()
{
    ITickSource *src = g_source.load(std::memory_order_acquire);
    return src ? src->Now() : RealTicks();
}

void Sleep(DWORD Milliseconds)
{
    if (Milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

int64_t GetUnixTime()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void SetTickSource(ITickSource *Source)
{
    // Pairs with the acquire loads, so a thread that sees the source sees it fully built.
    // Ownership stays with the caller.
    g_source.store(Source, std::memory_order_release);
}

ITickSource *GetTickSource()
{
    return g_source.load(std::memory_order_acquire);
}

} // namespace win
