// The one tick source: a fake clock drives win::GetTickCount, and tick
// differences wrap around at 2^32.
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "win/WinTime.h"

namespace {

TEST(Ticks, FakeClockDrivesGetTickCount)
{
    EXPECT_EQ(win::GetTickSource(), nullptr);
    {
        kit::FakeClock clock(5000);
        EXPECT_EQ(win::GetTickCount(), 5000u);
        clock.Advance(30000); // a keep-alive interval, without waiting for it
        EXPECT_EQ(win::GetTickCount(), 35000u);
        clock.Set(7);
        EXPECT_EQ(win::GetTickCount(), 7u);
        {
            kit::FakeClock inner(1);
            EXPECT_EQ(win::GetTickCount(), 1u);
        }
        EXPECT_EQ(win::GetTickCount(), 7u); // the outer clock is back
    }
    EXPECT_EQ(win::GetTickSource(), nullptr); // the real clock again
}

TEST(Ticks, DifferenceWrapsAround)
{
    kit::FakeClock clock(0xFFFFFF00u);
    const win::DWORD start = win::GetTickCount();
    clock.Advance(0x200);
    const win::DWORD now = win::GetTickCount();
    EXPECT_EQ(now, 0x100u);
    EXPECT_LT(now, start);
    EXPECT_EQ(static_cast<win::DWORD>(now - start), 0x200u);
    EXPECT_GE(static_cast<win::DWORD>(now - start), 300u); // a 300 ms time-out is due across the wrap
}

TEST(Ticks, RealClockMoves)
{
    const win::DWORD a = win::GetTickCount();
    const win::DWORD b = win::GetTickCount();
    EXPECT_LE(static_cast<win::DWORD>(b - a), 1000u);
    EXPECT_GT(win::GetUnixTime(), 1600000000);
}

} // namespace
