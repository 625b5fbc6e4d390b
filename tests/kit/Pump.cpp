#include "Pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "vcl/Thread.h"

namespace kit {

namespace {
constexpr int SlowPollMs = 10;
}

bool PumpUntil(const std::function<bool()> &Condition, int MaxIterations)
{
    for (int i = 0; i < MaxIterations; ++i) {
        if (Condition())
            return true;
        vcl::CheckSynchronize(10);
    }
    return Condition();
}

int WaitBoundSeconds()
{
    static const int Bound = [] {
        const char *set = std::getenv("GH_TEST_WAIT_SECONDS");
        const int seconds = set ? std::atoi(set) : 0;
        return seconds > 0 ? seconds : 30;
    }();
    return Bound;
}

bool WaitUntil(const std::function<bool()> &Condition, int PollMs, std::source_location Where)
{
    const auto Start = std::chrono::steady_clock::now();
    const auto Deadline = Start + std::chrono::seconds(WaitBoundSeconds());
    while (!Condition()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= Deadline) {
            const bool met = Condition();
            if (!met)
                std::fprintf(stderr, "kit::WaitUntil: gave up after %d s (%s:%u)\n", WaitBoundSeconds(),
                             Where.file_name(), static_cast<unsigned>(Where.line()));
            return met;
        }
        // A state that has not come within a tenth of a second is seldom
        // a millisecond away: the conditions read the screen, the window
        // tree or a program's output, and asked a thousand times a second
        // for the length of a slow step they took a core of their own.
        const int poll = now - Start < std::chrono::milliseconds(100) ? PollMs : std::max(PollMs, SlowPollMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(poll));
    }
    return true;
}

} // namespace kit
