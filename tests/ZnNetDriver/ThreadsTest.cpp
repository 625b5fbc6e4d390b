// Worker threads and processors: sleeping in slices, stop conditions, the
// worker loop, and the driver's execute and follow processors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "Pump.h"
#include "ZnThreadPsr.h"
#include "ZuDebug.h"

using namespace nettest;
using kit::PumpUntil;
using zu::TNetAddr;

namespace {

// Records the sleeps of SleepAwhile instead of sleeping.
struct SliceRecorder : zu::THvThread
{
    std::vector<int> Slices;
    int StopAfter = -1; // ask to terminate after this many slices
    void SleepSlice(int Ms) override
    {
        Slices.push_back(Ms);
        // The count is compared after the push, so the slice that triggers the stop is recorded
        // too. The default of -1 never equals a size, so by default no stop is asked for.
        if (static_cast<int>(Slices.size()) == StopAfter)
            Terminate();
    }
};

} // namespace

TEST(Threads, SleepAwhileSlices)
{
    struct Case
    {
        int Ms;
        std::vector<int> Slices;
    };
    // Above 50 ms only whole slices are expected and the remainder is dropped: 249 gives four
    // slices of 50, and 51 gives one. From 1 to 50 the value is passed on unchanged, and zero or
    // less sleeps nothing.
    const Case cases[] = {
        {120, {50, 50}}, {50, {50}}, {51, {50}}, {100, {50, 50}}, {1, {1}}, {0, {}}, {-3, {}}, {249, {50, 50, 50, 50}},
    };
    for (const auto &c : cases) {
        SliceRecorder t;
        t.SleepAwhile(c.Ms);
        EXPECT_EQ(c.Slices, t.Slices) << c.Ms;
    }
    // A stop request ends a long sleep before its next slice; a short sleep
    // has no stop check.
    SliceRecorder t;
    t.StopAfter = 2;
    // Unstopped, this would be 20 slices. The stop raised inside the second one must keep the
    // third from starting.
    t.SleepAwhile(1000);
    EXPECT_EQ((std::vector<int>{50, 50}), t.Slices);
    SliceRecorder u;
    u.Terminate();
    u.SleepAwhile(50);
    EXPECT_EQ((std::vector<int>{50}), u.Slices);
}

TEST(Threads, ShouldStopFlags)
{
    std::atomic<bool> net{false}, app{false};
    // The flags are registered by address, so the later assignments to net and app must show in
    // ShouldStop without registering again.
    zu::SetNetStoppingFlag(&net);
    zu::SetAppTerminatingFlag(&app);
    SliceRecorder t;
    EXPECT_FALSE(t.ShouldStop());
    net = true;
    EXPECT_TRUE(t.ShouldStop());
    net = false;
    app = true;
    EXPECT_TRUE(t.ShouldStop());
    app = false;
    t.Terminate();
    EXPECT_TRUE(t.ShouldStop());
    // Both flags are locals of this test, so their addresses must be withdrawn before it returns.
    zu::SetNetStoppingFlag(nullptr);
    zu::SetAppTerminatingFlag(nullptr);
}

namespace {

struct CountingProcessor : zu::THvThreadProcessor
{
    std::atomic<int> Passes{0};
    std::atomic<bool> Throw{false};
    std::atomic<bool> Progress{false};
    void Execute() override
    {
        // Counted before the possible throw, so failing passes count as well;
        // FailingPassDoesNotEndWorker waits on that.
        ++Passes;
        // Clearing Enabled reports progress and lets the worker go straight to its next pass
        // instead of sleeping the interval.
        if (Progress)
            GetSleepCtl()->Enabled = false;
        if (Throw)
            throw std::runtime_error("pass failed");
    }
};

} // namespace

TEST(Threads, ProcessorStartStop)
{
    CountingProcessor p;
    EXPECT_EQ(nullptr, p.GetThread());
    p.Stop(); // nothing to stop
    p.Start();
    auto *worker = p.GetThread();
    ASSERT_NE(nullptr, worker);
    p.Start(); // one worker only
    EXPECT_EQ(worker, p.GetThread());
    EXPECT_EQ(&p, worker->GetProcessor());
    EXPECT_TRUE(PumpUntil([&] { return p.Passes >= 3; }));
    p.Stop();
    EXPECT_EQ(nullptr, p.GetThread());
    // Once Stop has returned no pass may be running, so this count is final; the short sleep below
    // gives a leftover worker time to change it.
    int after = p.Passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(after, p.Passes.load());
}

TEST(Threads, FailingPassDoesNotEndWorker)
{
    CountingProcessor p;
    p.Throw = true;
    p.Start();
    EXPECT_TRUE(PumpUntil([&] { return p.Passes >= 5; }));
    EXPECT_TRUE(p.GetSleepCtl()->Enabled); // set again after the failure
    p.Stop();
}

// A pass that fails every time leaves one trace line per run of the same
// failure, not one per pass.
TEST(Threads, FailingPassIsTracedOncePerDistinctFailure)
{
    struct Sink : zu::IDebugSink
    {
        std::mutex Lock;
        std::vector<std::string> Texts;
        void Write(const std::string &Text) override
        {
            // Write is called from the worker thread. The test itself reads Texts without the
            // lock, which needs the worker to have ended first.
            std::lock_guard<std::mutex> hold(Lock);
            Texts.push_back(Text);
        }
    };
    struct FailingProcessor : zu::THvThreadProcessor
    {
        std::atomic<int> Passes{0};
        void Execute() override
        {
            // Passes 1 to 5 fail with one text and all later ones with another. By the twelfth
            // pass both failures have repeated, yet just two trace lines are expected.
            const int pass = ++Passes;
            throw std::runtime_error(pass <= 5 ? "no route" : "refused");
        }
        // Stops the worker while Passes and this Execute still exist; a base class destructor
        // would run only after the derived part is gone.
        ~FailingProcessor() override { Stop(); }
    };
    // The test keeps its own reference, so the texts can still be read after the sink has been
    // taken out.
    auto sink = std::make_shared<Sink>();
    zu::SetDebugSink(sink);
    zu::SetDebugEnabled(true);
    {
        FailingProcessor p;
        p.GetSleepCtl()->Interval = 1;
        p.Start();
        EXPECT_TRUE(PumpUntil([&] { return p.Passes >= 12; }));
        p.Stop();
    }
    zu::SetDebugEnabled(false);
    zu::SetDebugSink(nullptr);
    EXPECT_EQ(sink->Texts, (std::vector<std::string>{"THvTPWorkerThread::Execute: dropped no route",
                                                     "THvTPWorkerThread::Execute: dropped refused"}));
}

TEST(Threads, ProgressSkipsLongSleepAndStopEndsIt)
{
    CountingProcessor p;
    p.GetSleepCtl()->Interval = 10 * 60 * 1000;
    p.Progress = true;
    p.Start();
    // With progress every pass, the ten-minute interval is never slept.
    EXPECT_TRUE(PumpUntil([&] { return p.Passes >= 100; }));
    p.Progress = false;
    // Now the worker sleeps in slices; stopping ends it at the next slice.
    auto t0 = std::chrono::steady_clock::now();
    p.Stop();
    // The bound is loose for slow machines but far below the ten minutes that an unsliced sleep
    // would take.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(Threads, NetStoppingEndsWorkers)
{
    std::atomic<bool> stopping{false};
    zu::SetNetStoppingFlag(&stopping);
    CountingProcessor a, b;
    a.GetSleepCtl()->Interval = 10 * 60 * 1000;
    a.Start();
    b.Start();
    EXPECT_TRUE(PumpUntil([&] { return a.Passes >= 1 && b.Passes >= 1; }));
    stopping = true;
    // Both end by themselves: their pass counts stop growing.
    int pa = -1, pb = -1;
    // Each call compares the counts with those of the call before. Starting at -1 makes the first
    // call fail, so at least two samples are needed.
    EXPECT_TRUE(PumpUntil([&] {
        bool still = pa == a.Passes && pb == b.Passes;
        pa = a.Passes;
        pb = b.Passes;
        return still;
    }));
    a.Stop();
    b.Stop();
    // Cleared only after both workers have been stopped, since they look at the flag through this
    // pointer.
    zu::SetNetStoppingFlag(nullptr);
}

TEST(Threads, SynchronizeServedWhileWaitingForWorker)
{
    // The worker is inside a synchronous call when the user-interface thread
    // starts waiting for it to end; the wait must serve the call.
    struct SyncProcessor : zu::THvThreadProcessor
    {
        std::atomic<bool> Go{false}, Entered{false};
        std::atomic<int> Served{0};
        // Initialised while p is constructed, so it holds the id of the test's thread, the same
        // one that later calls Stop.
        std::thread::id Main = std::this_thread::get_id();
        std::atomic<bool> OnMain{true};
        void Execute() override
        {
            Entered = true;
            while (!Go)
                std::this_thread::yield();
            GetWorker()->DoSynchronize([this] {
                // Once false it stays false, so a single call on a wrong thread is not hidden by
                // later good ones.
                OnMain = OnMain && std::this_thread::get_id() == Main;
                ++Served;
            });
        }
    } p;
    p.Start();
    // Waits without pumping, so no synchronous call can be served here. The bound turns a worker
    // that never starts into a failed assertion instead of a hang.
    for (long i = 0; i < 100000000 && !p.Entered; ++i)
        std::this_thread::yield();
    ASSERT_TRUE(p.Entered);
    // Released only now, so the worker's synchronous call has to be served within Stop. A Stop
    // that merely joined the thread would deadlock: each side would wait for the other.
    p.Go = true;
    p.Stop();
    EXPECT_GE(p.Served.load(), 1);
    EXPECT_TRUE(p.OnMain);
}

// ---------------------------------------------------------------- driver's processors

namespace {

// Log and Threads grow together under one lock, so the same index in both describes the same
// event.
struct Recorder
{
    std::mutex M;
    std::vector<std::string> Log;
    std::vector<std::thread::id> Threads;
    void Add(std::string S)
    {
        std::lock_guard<std::mutex> g(M);
        Log.push_back(std::move(S));
        Threads.push_back(std::this_thread::get_id());
    }
    // Takes the lock itself, so code already holding M must read Log.size() directly; std::mutex
    // is not recursive.
    size_t Size()
    {
        std::lock_guard<std::mutex> g(M);
        return Log.size();
    }
};

struct FakeWork : zu::INetDriverWork
{
    explicit FakeWork(Recorder &R) : R(R) {}
    void RunUdpTasks() override { R.Add("run-udp"); }
    void RunTcpTasks() override { R.Add("run-tcp"); }
    void RunTcpReceivers() override { R.Add("run-receivers"); }
    void FinishUdpTasks() override { R.Add("done-udp"); }
    void FinishTcpTasks() override { R.Add("done-tcp"); }
    // Always work to do: the processors pass as often as they may.
    void WaitForWork(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void WakeExecute() override {}
    // True reports output, which lets the follow worker make another pass at once.
    bool WaitForOutput(int) override { return true; }
    void WakeFollow() override {}
    Recorder &R;
};

struct RecordingHandler : zu::TNetHandler
{
    explicit RecordingHandler(Recorder &R) : R(R) {}
    void OnUdpPacket(const void *Buf, int Len, const TNetAddr &) override
    {
        // The text is built from the length, so the buffer needs no terminating zero.
        R.Add("udp:" + std::string(static_cast<const char *>(Buf), static_cast<size_t>(Len)));
    }
    void OnTcpPacket(zu::TConnectionId Id, const void *Buf, int Len) override
    {
        R.Add("tcp" + std::to_string(Id) + ":" + std::string(static_cast<const char *>(Buf), static_cast<size_t>(Len)));
    }
    Recorder &R;
};

} // namespace

TEST(Threads, ExecuteProcessorSteps)
{
    Recorder r;
    FakeWork work(r);
    {
        zu::TNetDriverExecuteProcessor p(&work);
        EXPECT_EQ(1, p.GetSleepCtl()->Interval.load());
        p.Start();
        // Six entries are two full passes of three steps.
        EXPECT_TRUE(PumpUntil([&] { return r.Size() >= 6; }));
    } // freed while running: its destructor stops the worker first
    std::lock_guard<std::mutex> g(r.M);
    const std::vector<std::string> pass = {"run-udp", "run-tcp", "run-receivers"};
    // Compares whole groups of three and leaves out an incomplete last one: with 8 entries, those
    // at 6 and 7 are not checked.
    for (size_t i = 0; i + 3 <= r.Log.size(); i += 3)
        EXPECT_EQ(pass, std::vector<std::string>(r.Log.begin() + i, r.Log.begin() + i + 3));
    EXPECT_NE(std::this_thread::get_id(), r.Threads[0]);
}

TEST(Threads, FollowProcessorCallsInOrderOnPumpingThread)
{
    Recorder r;
    FakeWork work(r);
    zu::TNetIO io;
    zu::TNetDriver driver(&io);
    RecordingHandler h(r);
    h.SetDriver(&driver);
    zu::TUdpPacketCache udp(10000);
    zu::TTcpPacketCache tcp(10000);
    // Filled before Start, so the first pass finds all three packets.
    udp.Add("one", 3, TNetAddr{});
    udp.Add("two", 3, TNetAddr{});
    tcp.Add(5, "three", 5);
    zu::TNetDriverFollowProcessor p(&driver, &udp, &tcp, &work);
    EXPECT_EQ(10, p.GetSleepCtl()->Interval.load());
    p.Start();
    EXPECT_TRUE(PumpUntil([&] { return r.Size() >= 7; }));
    p.Stop();
    std::lock_guard<std::mutex> g(r.M);
    // The first pass delivers the waiting packets of each kind before that kind's finishing step,
    // which makes five entries. The second finds both caches empty and adds only the two finishing
    // steps.
    const std::vector<std::string> first = {"udp:one",  "udp:two",  "done-udp", "tcp5:three",
                                            "done-tcp", "done-udp", "done-tcp"};
    EXPECT_EQ(first, std::vector<std::string>(r.Log.begin(), r.Log.begin() + 7));
    for (auto id : r.Threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    EXPECT_EQ(0, udp.GetCount());
    EXPECT_EQ(0, tcp.GetCount());
}

// An idle follow worker makes no pass, and so no synchronous call on the
// user-interface thread, however often its wait for output runs out; the
// first output brings the next pass, and Stop still ends the wait.
TEST(Threads, FollowProcessorMakesNoPassWithoutOutput)
{
    struct IdleWork : FakeWork
    {
        using FakeWork::FakeWork;
        std::atomic<int> Waits{0};
        std::atomic<bool> Produced{false};
        bool WaitForOutput(int) override
        {
            ++Waits;
            // The exchange hands out each signal once, so setting Produced brings exactly one more
            // pass.
            return Produced.exchange(false);
        }
    };
    Recorder r;
    IdleWork work(r);
    zu::TNetIO io;
    zu::TNetDriver driver(&io);
    zu::TUdpPacketCache udp(10000);
    zu::TTcpPacketCache tcp(10000);
    zu::TNetDriverFollowProcessor p(&driver, &udp, &tcp, &work);
    p.Start();
    // The first pass runs before the first wait.
    EXPECT_TRUE(PumpUntil([&] { return work.Waits >= 50; }));
    // Two entries are the finishing steps of the first pass; 50 fruitless waits have added
    // nothing.
    EXPECT_EQ(2u, r.Size());
    work.Produced = true;
    EXPECT_TRUE(PumpUntil([&] { return r.Size() >= 4; }));
    p.Stop();
    std::lock_guard<std::mutex> g(r.M);
    // Exactly four entries: two passes, and none added by Stop.
    EXPECT_EQ((std::vector<std::string>{"done-udp", "done-tcp", "done-udp", "done-tcp"}), r.Log);
}

TEST(Threads, DatagramReachesHandlerOnUserInterfaceThread)
{
    // The whole path: listener thread, driver's cache, follow worker, handler
    // on the pumping thread.
    struct CachingDriver : zu::TNetDriver
    {
        using zu::TNetDriver::TNetDriver;
        // Only stores the datagram; the follow worker later takes it from Cache and has it
        // delivered on the pumping thread.
        void UdpData(const void *Buf, int Len, const TNetAddr &From) override { Cache.Add(Buf, Len, From); }
        zu::TUdpPacketCache Cache{10000};
    };
    WinSockScope ws;
    Recorder r;
    FakeWork work(r);
    zu::TNetIO io;
    CachingDriver driver(&io);
    RecordingHandler h(r);
    h.SetDriver(&driver);
    zu::TTcpPacketCache tcp(10000);
    int port;
    {
        // The inner block ends the hold on the port before OpenUdp has to bind it.
        HeldUdpPorts free(1);
        port = free.Base();
    }
    ASSERT_TRUE(io.OpenUdp(port, 100));
    sockaddr_in sa{};
    int len = sizeof(sa);
    // Reads the bound port back from the socket. It comes in network byte order, hence the ntohs
    // below.
    win::getsockname(io.GetUdpServer()->GetHandle(), reinterpret_cast<sockaddr *>(&sa), &len);
    zu::TNetDriverFollowProcessor p(&driver, &driver.Cache, &tcp, &work);
    p.Start();
    zu::TUdpClient peer;
    peer.SendTo("pushed", 6, 1, Loopback(ntohs(sa.sin_port)));
    bool seen = false;
    EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> g(r.M);
        // Searches the whole log, because finishing steps of passes made before the datagram
        // arrived may come first.
        for (size_t i = 0; i < r.Log.size(); ++i)
            if (r.Log[i] == "udp:pushed") {
                seen = true;
                EXPECT_EQ(std::this_thread::get_id(), r.Threads[i]);
            }
        return seen;
    }));
    p.Stop();
    io.CloseUdp();
}
