// One way to ask "is it still there?" after a call that may free an object:
// an event handler that ran, a nested message loop, a call queued from a
// worker thread for the user-interface thread.
//
//     vcl::TTracker self(this);
//     if (OnClick) OnClick(this);
//     if (self.Deleted()) return; // the handler freed us: touch nothing
//
// An object that can be tracked derives from TTrackable; every component
// does (TComponent), and so can any other class (a network session, a
// channel read by a thread). The object tells its trackers when it is freed,
// the same moment it sends its free notifications. Trackers are cheap
// values: the state they share with the object is made the first time the
// object is tracked, and a copy costs one reference count.
//
// Threads: a tracker may be made and asked on any thread, but only while
// the object is sure to live (on the thread that frees it, or before a
// worker starts); copies go anywhere, and Deleted() may be asked anywhere. A call queued for the user-interface thread with a
// tracker (TThread::Queue(Tracker, ...)) is dropped there when its target is
// gone by then.
#pragma once

#include <atomic>
#include <memory>

namespace vcl {

class TTracker;

class TTrackable
{
public:
    TTrackable() = default;
    TTrackable(const TTrackable &) = delete;
    TTrackable &operator=(const TTrackable &) = delete;

protected:
    // Tells the trackers made so far that the object is gone.
    ~TTrackable() { RevokeTrackers(); }

    // Tells the trackers made so far that the object is gone, earlier than
    // its destructor: when freeing starts, or when the object closes a
    // session whose pending work must be dropped. Trackers made afterwards
    // watch the object afresh.
    void RevokeTrackers();

private:
    friend class TTracker;
    struct TLife
    {
        std::atomic<bool> Gone{false};
    };
    std::shared_ptr<TLife> Life() const;

    mutable std::shared_ptr<TLife> FLife;
};

class TTracker
{
public:
    // Tracks nothing: Deleted() answers true.
    TTracker() = default;
    // Tracks Object (null tracks nothing).
    explicit TTracker(const TTrackable *Object) : FLife(Object ? Object->Life() : nullptr) {}

    // True once the tracked object is freed (or stopped its session), and
    // for a tracker of nothing.
    bool Deleted() const { return !FLife || FLife->Gone.load(std::memory_order_acquire); }
    bool Exists() const { return !Deleted(); }

private:
    std::shared_ptr<const TTrackable::TLife> FLife;
};

} // namespace vcl
