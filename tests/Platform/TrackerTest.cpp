// vcl::TTracker: whether a component (or any trackable object) is gone,
// asked after it was freed by delete, by its owner, as a stack object or
// while it is being freed; a session revoked and tracked afresh; calls
// queued for the main thread with a tracker, dropped once their target is
// freed and run while it lives; trackers asked from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Pump.h"
#include "vcl/Component.h"
#include "vcl/Thread.h"

using vcl::TComponent;
using vcl::TThread;
using vcl::TTracker;

namespace {

// Calls OnFree from its destructor, where a handler may ask about it.
class TNotifyingComponent : public TComponent
{
public:
    using TComponent::TComponent;
    ~TNotifyingComponent() override
    {
        if (OnFree)
            OnFree();
    }
    std::function<void()> OnFree;
};

// A plain object with sessions: closing one drops the work queued for it.
class TSession : public vcl::TTrackable
{
public:
    void Close() { RevokeTrackers(); }
};

// Serves the main thread's queue until a marker queued behind everything
// else has run, so every call queued before it has had its turn.
void ServeQueuedCalls()
{
    std::atomic<bool> marker{false};
    TThread::ForceQueue(nullptr, [&] { marker = true; });
    ASSERT_TRUE(kit::PumpUntil([&] { return marker.load(); }));
}

TEST(Tracker, SaysDeletedOnceTheComponentIsFreed)
{
    auto *c = new TComponent(nullptr);
    TTracker tracker(c);
    TTracker copy = tracker;
    EXPECT_FALSE(tracker.Deleted());
    EXPECT_TRUE(copy.Exists());
    delete c;
    EXPECT_TRUE(tracker.Deleted());
    EXPECT_TRUE(copy.Deleted());
    // a tracker made later of another object at the same address is fresh
    auto *other = new TComponent(nullptr);
    EXPECT_TRUE(TTracker(other).Exists());
    EXPECT_TRUE(tracker.Deleted());
    delete other;
}

TEST(Tracker, OfNothingSaysDeleted)
{
    EXPECT_TRUE(TTracker().Deleted());
    EXPECT_TRUE(TTracker(static_cast<TComponent *>(nullptr)).Deleted());
}

TEST(Tracker, SeesComponentsFreedByTheirOwnerAndStackObjects)
{
    auto *owner = new TComponent(nullptr);
    auto *child = new TComponent(owner);
    auto *grandChild = new TComponent(child);
    TTracker childTracker(child);
    TTracker grandChildTracker(grandChild);
    TTracker ownerTracker(owner);
    delete owner;
    EXPECT_TRUE(ownerTracker.Deleted());
    EXPECT_TRUE(childTracker.Deleted());
    EXPECT_TRUE(grandChildTracker.Deleted());

    TTracker stackTracker;
    {
        TComponent onStack(nullptr);
        stackTracker = TTracker(&onStack);
        EXPECT_TRUE(stackTracker.Exists());
    }
    EXPECT_TRUE(stackTracker.Deleted());
}

TEST(Tracker, SaysDeletedToHandlersRunWhileTheComponentIsBeingFreed)
{
    auto *c = new TNotifyingComponent(nullptr);
    TTracker tracker(c);
    bool seenDeleted = false;
    c->OnFree = [&] { seenDeleted = tracker.Deleted(); };
    delete c;
    EXPECT_TRUE(seenDeleted);
}

TEST(Tracker, ARevokedSessionIsTrackedAfresh)
{
    TSession session;
    TTracker first(&session);
    session.Close();
    EXPECT_TRUE(first.Deleted());
    TTracker second(&session);
    EXPECT_TRUE(second.Exists());
    session.Close();
    EXPECT_TRUE(second.Deleted());
}

TEST(TrackedQueue, RunsOnTheMainThreadWhileTheTargetLives)
{
    auto target = std::make_unique<TComponent>(nullptr);
    const TTracker tracker(target.get());
    std::thread::id ranOn;
    std::thread worker([&] { TThread::Queue(tracker, [&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    ServeQueuedCalls();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(TrackedQueue, IsDroppedWhenTheTargetIsFreedFirst)
{
    auto *target = new TComponent(nullptr);
    const TTracker tracker(target);
    bool ran = false;
    // the worker's call waits in the queue while the main thread frees the
    // target; its turn comes afterwards
    std::thread worker([&] {
        TThread::Queue(tracker, [&] {
            ran = true;
            target->SetName("Touched"); // would touch freed memory
        });
    });
    worker.join();
    delete target;
    ServeQueuedCalls();
    EXPECT_FALSE(ran);
}

TEST(TrackedQueue, OnTheMainThreadRunsAtOnceOrNotAtAll)
{
    auto target = std::make_unique<TComponent>(nullptr);
    int ran = 0;
    TThread::Queue(TTracker(target.get()), [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    const TTracker tracker(target.get());
    target.reset();
    TThread::Queue(tracker, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    // forced onto the queue: judged when its turn comes
    auto later = std::make_unique<TComponent>(nullptr);
    TThread::ForceQueue(TTracker(later.get()), [&] { ++ran; });
    later.reset();
    ServeQueuedCalls();
    EXPECT_EQ(ran, 1);
}

TEST(TrackedQueue, ASessionClosedBeforeItsCallsRunDropsThem)
{
    TSession session;
    const TTracker tracker(&session);
    int ran = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            TThread::Queue(tracker, [&] { ++ran; });
    });
    worker.join();
    session.Close();
    const TTracker next(&session);
    TThread::ForceQueue(next, [&] { ran += 10; });
    ServeQueuedCalls();
    EXPECT_EQ(ran, 10);
}

TEST(Tracker, IsAskedFromAnotherThreadWhileTheMainThreadFreesTheObject)
{
    auto *c = new TComponent(nullptr);
    const TTracker tracker(c);
    std::atomic<bool> started{false};
    std::atomic<bool> sawDeleted{false};
    std::thread watcher([&, copy = tracker] {
        started = true;
        // bounded: the main thread frees the object right after the start
        for (long i = 0; i < 100'000'000L && !sawDeleted; ++i) {
            if (copy.Deleted())
                sawDeleted = true;
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(kit::WaitUntil([&] { return started.load(); }));
    delete c;
    watcher.join();
    EXPECT_TRUE(sawDeleted.load());
}

} // namespace
