// Re-entrant critical section, as the containers and the network layer
// expect: the owning thread may enter again.
#pragma once

#include <mutex>

namespace vcl {

class TCriticalSection
{
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }
    // BasicLockable, so std::lock_guard works.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex FMutex;
};

} // namespace vcl
