// Fake tick source: while one exists, win::GetTickCount answers its value.
#pragma once

#include <atomic>

#include "win/WinTime.h"

namespace kit {

class FakeClock : public win::ITickSource
{
public:
    explicit FakeClock(win::DWORD Start = 1000);
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    win::DWORD Now() override { return FNow.load(); }
    void Advance(win::DWORD Milliseconds) { FNow.fetch_add(Milliseconds); }
    void Set(win::DWORD Value) { FNow.store(Value); }

private:
    std::atomic<win::DWORD> FNow;
    win::ITickSource *FPrevious;
};

} // namespace kit
