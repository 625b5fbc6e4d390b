#include "Pump.h"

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

} // namespace kit
