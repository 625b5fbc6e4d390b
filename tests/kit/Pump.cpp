#include "Pump.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "vcl/Thread.h"

namespace kit {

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

bool WaitUntil(const std::function<bool()> &Condition, int PollMs)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitBoundSeconds());
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return Condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
    }
    return true;
}

} // namespace kit
