#include "Pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "vcl/Thread.h"

namespace kit {

namespace {
// The longest pause between two looks at a condition.
constexpr int SlowestPollMs = 40;

// The pause before the next look at a condition not met after Waited: the
// caller's own for the first tenth of a second, then a fortieth of the
// time waited so far, from 10 ms up to SlowestPollMs.
int PollAfter(std::chrono::steady_clock::duration Waited, int PollMs)
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Waited).count();
    if (waited < 100)
        return PollMs;
    const int slow = static_cast<int>(std::min<long long>(SlowestPollMs, std::max<long long>(10, waited / 40)));
    return std::max(PollMs, slow);
}
} // namespace

bool PumpUntil(const std::function<bool()> &Condition)
{
    return PumpWithin(Condition, TRealTimeBound::DefaultBound());
}

bool PumpWithin(const std::function<bool()> &Condition, std::chrono::milliseconds Bound)
{
    const TRealTimeBound bound(Bound);
    while (!bound.Passed()) {
        if (Condition())
            return true;
        vcl::CheckSynchronize(10);
    }
    return Condition();
}

std::chrono::milliseconds TRealTimeBound::DefaultBound()
{
    return std::chrono::seconds(WaitBoundSeconds());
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
        // for the length of a slow step they took a core of their own. A
        // look at the screen is a whole window's image (megabytes, fresh
        // pages each time), so the longer a step takes, the fewer looks;
        // the state is seen at most a fortieth of the wait late.
        std::this_thread::sleep_for(std::chrono::milliseconds(PollAfter(now - Start, PollMs)));
    }
    return true;
}

} // namespace kit
