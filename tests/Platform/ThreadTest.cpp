// vcl::TThread: start, cooperative stop, bounded join, synchronous calls
// onto the main thread (the test's own thread), and exceptions that never
// leave a thread body.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Pump.h"
#include "vcl/Thread.h"

namespace {

// A thread whose body is a lambda.
class TLambdaThread : public vcl::TThread
{
public:
    // Passing true creates the thread suspended, so a test can set OnTerminate, Destroyed or
    // AfterFree before Start lets the body run.
    explicit TLambdaThread(std::function<void(TLambdaThread &)> Body) : vcl::TThread(true), FBody(std::move(Body)) {}
    // Ends the thread while FBody and BodyDone still exist. Members are destroyed before the base
    // destructor runs, so waiting there would be too late for a body still using them.
    ~TLambdaThread() override { TerminateAndWait(); }
    using vcl::TThread::SetReturnValue;
    using vcl::TThread::WaitTerminated;
    // Must be set before Start. While it is null, TFlagThread's destructor reports nothing.
    std::atomic<bool> *Destroyed = nullptr;
    // Set when the body has returned (before the thread's own ending).
    vcl::TEvent BodyDone;

protected:
    void Execute() override
    {
        // A local object's destructor does the signalling, so BodyDone is set even when FBody
        // leaves by an exception.
        struct Done
        {
            vcl::TEvent &Event;
            ~Done() { Event.SetEvent(); }
        } done{BodyDone};
        FBody(*this);
    }

private:
    std::function<void(TLambdaThread &)> FBody;
};

// Reports its own destruction through a flag outside the object, which a test can poll without
// touching a thread that may already be deleted.
class TFlagThread : public TLambdaThread
{
public:
    using TLambdaThread::TLambdaThread;
    ~TFlagThread() override
    {
        if (Destroyed)
            Destroyed->store(true);
    }
};

// Collects what reaches the thread exception handler during a test.
class ExceptionLog
{
public:
    ExceptionLog()
    {
        // The handler captures this, so it must not stay installed beyond this object's life; the
        // previous one is kept for the destructor to put back.
        FPrevious = vcl::SetThreadExceptionHandler([this](vcl::TThread *, std::exception_ptr e) {
            try {
                // An exception_ptr cannot be read directly: rethrowing it here is what gives
                // access to the message.
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                std::lock_guard lk(FLock);
                FMessages.push_back(ex.what());
            }
        });
    }
    ~ExceptionLog() { vcl::SetThreadExceptionHandler(FPrevious); }
    std::vector<std::string> Messages()
    {
        // The copy is made under the lock, so a test can compare it while another thread may still
        // be adding messages.
        std::lock_guard lk(FLock);
        return FMessages;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FMessages;
    vcl::TThreadExceptionHandler FPrevious;
};

TEST(Thread, TheTestThreadIsTheMainThread)
{
    EXPECT_TRUE(vcl::IsMainThread());
    EXPECT_TRUE(vcl::SetMainThread());
    // Starts as true, so the test passes only if the thread really ran and both calls returned
    // false. SetMainThread is reached only when IsMainThread has said no.
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = vcl::IsMainThread() || vcl::SetMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileItPumps)
{
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    std::atomic<bool> after{false};
    TLambdaThread worker([&](TLambdaThread &self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] {
                ranOn = std::this_thread::get_id();
                ++calls;
            });
        // Synchronize returned only after the call ran.
        after = calls.load() == 3;
    });
    worker.Start();
    // The test thread has to pump here: each Synchronize holds the worker until its call has run
    // on this thread.
    ASSERT_TRUE(kit::PumpUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(ranOn, mainId);
    EXPECT_TRUE(after.load());
}

TEST(Thread, CallsOfSeveralThreadsAllRunOnTheMainThread)
{
    const std::thread::id mainId = std::this_thread::get_id();
    int total = 0; // touched only on the main thread
    bool allOnMain = true;
    // All three threads run this body, and its captures refer to the same variables. With 100
    // calls each, total reaches 300 without a lock, because the increments happen on one thread.
    auto body = [&](TLambdaThread &self) {
        for (int i = 0; i < 100; ++i)
            self.Synchronize([&] {
                ++total;
                allOnMain = allOnMain && std::this_thread::get_id() == mainId;
            });
    };
    TLambdaThread a(body), b(body), c(body);
    a.Start();
    b.Start();
    c.Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return a.Finished() && b.Finished() && c.Finished(); }));
    EXPECT_EQ(total, 300);
    EXPECT_TRUE(allOnMain);
}

TEST(Thread, PumpUntilEndsWhenTheBoundExpires)
{
    int asked = 0;
    EXPECT_FALSE(kit::PumpUntil(
        [&] {
            ++asked;
            return false;
        },
        3));
    EXPECT_EQ(asked, 4); // once per round and once at the end
    // With a bound of 0 only the final question is left, and a condition that already holds still
    // gives true.
    EXPECT_TRUE(kit::PumpUntil([] { return true; }, 0));
}

TEST(Thread, SynchronizeOnTheMainThreadRunsAtOnce)
{
    int calls = 0;
    // No thread object is needed here. The count is checked without any pumping, so the call must
    // have run inside Synchronize itself.
    vcl::TThread::Synchronize(nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(Thread, WaitForOnTheMainThreadServesSynchronize)
{
    std::atomic<int> calls{0};
    TLambdaThread worker([&](TLambdaThread &self) { self.Synchronize([&] { ++calls; }); });
    worker.Start();
    // Without serving the call this would never end.
    EXPECT_TRUE(worker.WaitFor(win::INFINITE));
    EXPECT_EQ(calls.load(), 1);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterStart)
{
    std::atomic<bool> ran{false};
    TLambdaThread worker([&](TLambdaThread &) { ran = true; });
    EXPECT_FALSE(worker.Started());
    EXPECT_TRUE(worker.WaitFor(0)); // nothing to wait for
    EXPECT_FALSE(ran.load());
    worker.Start();
    worker.Start(); // a second start changes nothing
    EXPECT_TRUE(worker.WaitFor());
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(worker.Finished());
}

TEST(Thread, TerminateWakesTheBodyAndWaitForIsBounded)
{
    // Shows that the body has been entered, so the short wait below times out on a running thread
    // and not on one still starting.
    std::atomic<bool> waiting{false};
    TLambdaThread worker([&](TLambdaThread &self) {
        waiting = true;
        // A false result means 60 seconds passed without a request to stop, and the loop waits
        // again. Terminate ends the wait early, so the test never sits through that time.
        while (!self.WaitTerminated(60000)) {
        }
        self.SetReturnValue(7);
    });
    worker.Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return waiting.load(); }));
    EXPECT_FALSE(worker.WaitFor(5)); // still running: the bound expires
    EXPECT_FALSE(worker.Finished());
    worker.Terminate();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_TRUE(worker.WaitFor());
    EXPECT_EQ(worker.ReturnValue(), 7);
}

TEST(Thread, ExceptionOfTheBodyIsStoredAndReported)
{
    // Declared before the worker and therefore destroyed after it: the thread has ended before the
    // previous handler is put back.
    ExceptionLog log;
    bool onTerminate = false;
    TLambdaThread worker([](TLambdaThread &) { throw vcl::Exception("body failed"); });
    worker.OnTerminate = [&](vcl::TObject *) { onTerminate = true; };
    worker.Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return worker.Finished(); }));
    ASSERT_TRUE(worker.FatalException() != nullptr);
    // Rethrowing the stored pointer checks that the exception kept its type, not just that
    // something was stored.
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), vcl::Exception);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"body failed"});
    EXPECT_TRUE(onTerminate); // OnTerminate still ran, on the main thread
}

TEST(Thread, ExceptionOfASynchronizedCallReachesTheCaller)
{
    ExceptionLog log;
    std::atomic<bool> caught{false};
    TLambdaThread worker([&](TLambdaThread &self) {
        try {
            // The lambda throws on the main thread, yet the exception comes out of Synchronize in
            // the worker. Since the body catches it there, it is neither stored as fatal nor
            // logged.
            self.Synchronize([] { throw std::runtime_error("ui failed"); });
        } catch (const std::runtime_error &e) {
            caught = std::string(e.what()) == "ui failed";
        }
    });
    worker.Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return worker.Finished(); }));
    EXPECT_TRUE(caught.load());
    EXPECT_TRUE(worker.FatalException() == nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(Thread, QueuedCallsRunWhenServedAndCanBeRemoved)
{
    ExceptionLog log;
    std::vector<int> order;
    TLambdaThread worker([&](TLambdaThread &self) {
        self.Queue([&] { order.push_back(1); });
        self.Queue([] { throw vcl::Exception("queued failed"); });
        self.Queue([&] { order.push_back(2); });
    });
    worker.Start();
    // Waits on the event instead of pumping, because pumping would serve the queue and spoil the
    // check that nothing has run yet.
    ASSERT_EQ(worker.BodyDone.WaitFor(10000), vcl::wrSignaled);
    EXPECT_TRUE(order.empty()); // nothing runs until the main thread serves
    // One call serves the whole queue. The second entry throws, which goes to the handler and does
    // not stop the third, so order becomes 1, 2. The next CheckSynchronize finds nothing and
    // returns false.
    EXPECT_TRUE(vcl::CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"queued failed"});
    EXPECT_FALSE(vcl::CheckSynchronize());

    TLambdaThread dropped([&](TLambdaThread &self) { self.Queue([&] { order.push_back(3); }); });
    dropped.Start();
    ASSERT_EQ(dropped.BodyDone.WaitFor(10000), vcl::wrSignaled);
    // Removes the call queued by this thread before its turn comes, so 3 is never added and order
    // keeps its two entries.
    vcl::TThread::RemoveQueuedEvents(&dropped);
    EXPECT_FALSE(vcl::CheckSynchronize());
    EXPECT_EQ(order.size(), 2u);
}

TEST(Thread, CheckSynchronizeOffTheMainThreadRaises)
{
    bool raised = false;
    std::thread([&] {
        // Caught inside the lambda, since an exception leaving a std::thread function ends the
        // whole process.
        try {
            vcl::CheckSynchronize();
        } catch (const vcl::EThread &) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
}

TEST(Thread, FreeOnTerminateDeletesItself)
{
    std::atomic<bool> destroyed{false};
    auto *worker = new TFlagThread([](TLambdaThread &) {});
    worker->Destroyed = &destroyed;
    worker->FreeOnTerminate = true;
    // From here on the thread may delete itself at any moment, so the test looks only at its own
    // flag and never at the pointer.
    worker->Start();
    EXPECT_TRUE(kit::PumpUntil([&] { return destroyed.load(); }));
}

// Records the end of the whole object: a class's own operator delete runs
// after every destructor, the base's included.
class TFreedThread : public TLambdaThread
{
public:
    using TLambdaThread::TLambdaThread;
    // Static, because the count has to outlive the object whose release it records.
    static inline std::atomic<int> Freed{0};
    static void *operator new(size_t Size) { return ::operator new(Size); }
    static void operator delete(void *Object)
    {
        ::operator delete(Object);
        ++Freed;
    }
};

TEST(Thread, AfterFreeRunsOnceTheWholeObjectIsGone)
{
    TFreedThread::Freed = 0;
    // -1 means AfterFree has not run. The wait below accepts any count from 0 up, so a call made
    // too early would store 0 and fail the comparison with 1.
    std::atomic<int> freedSeen{-1};
    std::atomic<bool> afterFreeThread{false};
    auto *worker = new TFreedThread([](TLambdaThread &) {});
    const std::thread::id main = std::this_thread::get_id();
    worker->AfterFree = [&] {
        // the thread first: the test reads it once it sees the count
        afterFreeThread = std::this_thread::get_id() != main;
        freedSeen = TFreedThread::Freed.load();
    };
    worker->FreeOnTerminate = true;
    worker->Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return freedSeen.load() >= 0; }));
    EXPECT_EQ(freedSeen.load(), 1);
    EXPECT_TRUE(afterFreeThread.load());
}

TEST(Thread, AfterFreeFailingIsReportedAndAThreadKeptIgnoresIt)
{
    ExceptionLog log;
    std::atomic<bool> ran{false};
    auto *worker = new TLambdaThread([](TLambdaThread &) {});
    worker->AfterFree = [&] {
        ran = true;
        throw std::runtime_error("after free failed");
    };
    worker->FreeOnTerminate = true;
    worker->Start();
    // Waits for the message and not for ran, which is set before the throw and so before the
    // failure is logged.
    ASSERT_TRUE(kit::PumpUntil([&] { return log.Messages().size() == 1; }));
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"after free failed"});

    // a thread its owner frees never calls it
    bool kept = false;
    {
        // FreeOnTerminate is not set here, so the end of the block destroys the thread; kept is
        // checked only after that.
        TLambdaThread owned([](TLambdaThread &) {});
        owned.AfterFree = [&] { kept = true; };
        owned.Start();
        ASSERT_TRUE(owned.WaitFor(10000));
    }
    EXPECT_FALSE(kept);
}

TEST(Thread, WakeUpHookSeesQueuedCalls)
{
    std::atomic<int> wakes{0};
    // The count is atomic because the hook may be called from the worker. The previous hook is put
    // back before the count goes out of scope.
    auto previous = vcl::SetWakeMainThread([&] { ++wakes; });
    TLambdaThread worker([&](TLambdaThread &self) { self.Synchronize([] {}); });
    worker.Start();
    ASSERT_TRUE(kit::PumpUntil([&] { return worker.Finished(); }));
    vcl::SetWakeMainThread(previous);
    // Only a lower bound is checked, as the number of wake-ups for one call is not fixed.
    EXPECT_GE(wakes.load(), 1);
}

TEST(Event, SignalsAndResets)
{
    // The first argument selects manual reset, the second the initial state: this event starts
    // unset and, once set, satisfies every wait until ResetEvent.
    vcl::TEvent manual(true, false);
    EXPECT_EQ(manual.WaitFor(0), vcl::wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), vcl::wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), vcl::wrSignaled); // stays set
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), vcl::wrTimeout);

    vcl::TEvent automatic(false, true);
    EXPECT_EQ(automatic.WaitFor(0), vcl::wrSignaled);
    EXPECT_EQ(automatic.WaitFor(0), vcl::wrTimeout); // reset by the wait

    // The signal may come before or after the wait begins. The event holds it until a wait takes
    // it, so the unbounded wait ends either way.
    std::thread setter([&] { automatic.SetEvent(); });
    EXPECT_EQ(automatic.WaitFor(win::INFINITE), vcl::wrSignaled);
    setter.join();
}

} // namespace
