#include "vcl/Tracker.h"

#include <mutex>

namespace vcl {

namespace {
// Guards the making and dropping of an object's shared state: a worker may
// track an object (that is sure to live) while its own thread revokes or
// tracks it too. Taken once per object and per revocation, never by Deleted.
std::mutex GLifeLock;
} // namespace

std::shared_ptr<TTrackable::TLife> TTrackable::Life() const
{
    std::lock_guard lk(GLifeLock);
    if (!FLife)
        FLife = std::make_shared<TLife>();
    return FLife;
}

void TTrackable::RevokeTrackers()
{
    std::shared_ptr<TLife> life;
    {
        std::lock_guard lk(GLifeLock);
        life.swap(FLife);
    }
    if (life)
        life->Gone.store(true, std::memory_order_release);
}

} // namespace vcl
