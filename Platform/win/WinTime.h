// The one tick source of the system: 32-bit milliseconds that wrap around.
// Tests replace it with a fake clock (tests/kit FakeClock) so that no test
// ever waits on wall-clock time for an interval of the system.
#pragma once

#include "win/WinTypes.h"

namespace win {

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();

// Suspends the calling thread. Real time, even under a fake clock: workers
// use it to yield between slices, never to measure an interval.
void Sleep(DWORD Milliseconds);

// Wall-clock time as seconds since 1970 (UTC), for file dates and logs.
int64_t GetUnixTime();

// A replaceable source for GetTickCount. Install with SetTickSource; nullptr
// restores the real monotonic clock.
class ITickSource
{
public:
    virtual ~ITickSource() = default;
    virtual DWORD Now() = 0;
};
void SetTickSource(ITickSource *Source);
ITickSource *GetTickSource();

} // namespace win
