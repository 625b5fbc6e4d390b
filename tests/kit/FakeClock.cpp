/*
 * Swaps the global tick source for the clock's lifetime, so nested clocks must end in reverse
 * order.
 */
#include "FakeClock.h"

namespace kit {

FakeClock::FakeClock(win::DWORD Start) : FNow(Start), FPrevious(win::GetTickSource())
{
    win::SetTickSource(this);
}

FakeClock::~FakeClock()
{
    win::SetTickSource(FPrevious);
}

} // namespace kit
