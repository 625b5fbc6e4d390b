// UDP tasks: the resend schedule on the fake clock, answers matched to their
// request and their server, pushed datagrams into the cache.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "DriverFixture.h"
#include "Pump.h"
#include "vcl/Thread.h"

using namespace zu;
using namespace tasktest;

namespace {

// Keeps what a completion callback saw, copied by value so that a test can check it after the
// callback has returned. Calls counts the runs: 0 means the callback has not run, and 2 would show
// a second delivery.
struct DoneRecord
{
    int Calls = 0;
    bool GotReply = false;
    Bytes Reply;
    TNetAddr From;
    std::thread::id Thread;
};

// The returned callback holds R by reference, so the record has to stay in scope for as long as
// the task can still call back.
TUdpTaskEvent UdpRecord(DoneRecord &R)
{
    return [&R](TUdpTask *T) {
        ++R.Calls;
        R.GotReply = T->GotReply();
        // Copies the whole reply buffer. A Size of 0 makes an empty range, so a task that timed
        // out leaves Reply empty.
        const auto *b = static_cast<const uint8_t *>(T->Reply->GetMemory());
        R.Reply.assign(b, b + T->Reply->Size());
        R.From = T->ReplyFrom;
        // Lets a test compare the thread that ran the callback with its own.
        R.Thread = std::this_thread::get_id();
    };
}

// Most tests here drive the driver by hand: SendUdpTask queues, RunUdpTasks makes one
// send-or-finish pass, and FinishUdpTasks runs the callbacks. Time moves only through FClock, so
// intervals are exact, while real datagrams travel between FServer and FLocalPort.
class UdpTaskTest : public DriverFixture
{
protected:
    // Runs passes of the UDP executor until the first pending task holds an
    // answer (the listener thread matches it on its own).
    bool WaitForAnswer()
    {
        return RunUntil(
            [this] {
                // The count and the reply are read under one lock, because the listener thread may
                // be filling in the answer at that moment.
                TSyncLock lock(FDriver->UdpTasks().Tasks());
                auto &tasks = FDriver->UdpTasks().Tasks();
                // Count is tested first so that an empty list never reaches GetTask(0). Only the
                // first task is looked at, so a test that waits here must have its request at the
                // head of the list.
                return tasks.Count() > 0 && tasks.GetTask(0)->Reply->Size() > 0;
            },
            nullptr);
    }
    int Pending() { return FDriver->UdpTasks().Count(); }
    // Counts tasks that have ended but whose callbacks still wait for FinishUdpTasks. The lock is
    // held for the read, as with the pending list.
    int Done()
    {
        TSyncLock lock(FDriver->DoneUdpTasks());
        return FDriver->DoneUdpTasks().Count();
    }
    UdpPeer FServer;
};

TEST_F(UdpTaskTest, SixSendsThreeSecondsApartThenTimeOut)
{
    DoneRecord r;
    auto packet = UdpRequest(0x2001, 0x1234, "hello");
    // The bytes are copied before the packet is moved into the driver, since the test cannot read
    // them from it afterwards.
    const Bytes wire(packet->GetBuffer(), packet->GetBuffer() + packet->GetLength());
    FDriver->SendUdpTask(std::move(packet), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);

    Bytes got;
    // With the start as 0, the copies leave at 0, 3000, 6000, 9000, 12000 and 15000 ms. Each round
    // ends 3000 ms after its send, so the loop leaves the clock at 18000.
    for (int send = 1; send <= 6; ++send) {
        SCOPED_TRACE(send);
        FDriver->RunUdpTasks();
        ASSERT_TRUE(FServer.Recv(got, 2000));
        EXPECT_EQ(got, wire);
        // Nothing more may be waiting: one pass sends one copy, not several.
        EXPECT_EQ(FServer.DrainCount(), 0);
        FClock.Advance(2999);
        FDriver->RunUdpTasks();
        EXPECT_EQ(FServer.DrainCount(), 0) << "no copy before the interval";
        FClock.Advance(1);
    }
    // 3000 ms after the sixth copy the request has timed out.
    FDriver->RunUdpTasks();
    EXPECT_EQ(FServer.DrainCount(), 0);
    // The pass that finds the time-out moves the task from the pending list to the done list. No
    // seventh copy goes out.
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(Done(), 1);
    EXPECT_EQ(r.Calls, 0) << "callbacks run only on the follow pass";
    FDriver->FinishUdpTasks();
    EXPECT_EQ(r.Calls, 1);
    EXPECT_FALSE(r.GotReply);
    EXPECT_EQ(Done(), 0);
}

// A count of 0 is raised to one send and an interval of 500 ms to 1000. That is why the pass at
// 999 ms still finds the task pending and the pass at 1000 ms ends it.
TEST_F(UdpTaskTest, CountAndIntervalAreClamped)
{
    DoneRecord r;
    FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), true, UdpRecord(r), this, 0, 500);
    FDriver->RunUdpTasks();
    Bytes got;
    ASSERT_TRUE(FServer.Recv(got));
    FClock.Advance(999);
    FDriver->RunUdpTasks();
    EXPECT_EQ(Pending(), 1) << "the interval is at least 1000 ms";
    FClock.Advance(1);
    FDriver->RunUdpTasks();
    EXPECT_EQ(Pending(), 0) << "one send only";
    EXPECT_EQ(FServer.DrainCount(), 0);
}

TEST_F(UdpTaskTest, FirstSendIsNeverDelayedByALowTickCount)
{
    // The first three ticks are below the 3000 ms interval, so a plain "now minus zero" test would
    // hold the first copy back. 0xFFFFFFF0 is 16 ticks before the DWORD counter wraps to 0.
    for (win::DWORD start : {0u, 1u, 2999u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        FClock.Set(start);
        FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), true, nullptr, this, 6, 3000);
        FDriver->RunUdpTasks();
        Bytes got;
        EXPECT_TRUE(FServer.Recv(got));
        // Removes this round's request, which would otherwise still be pending when the next round
        // changes the clock and sends its own.
        FDriver->CancelUdpTasksOf(this);
    }
}

TEST_F(UdpTaskTest, AnswerStopsTheCopies)
{
    DoneRecord r;
    FDriver->SendUdpTask(UdpRequest(0x2001, 0x55, "q"), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);
    Bytes got;
    for (int send = 0; send < 3; ++send) {
        // The first copy goes out without waiting, so the three copies leave at 0, 3000 and 6000
        // ms.
        if (send > 0)
            FClock.Advance(3000);
        FDriver->RunUdpTasks();
        ASSERT_TRUE(FServer.Recv(got));
    }
    // Between the third and the fourth copy.
    FClock.Advance(1500);
    const Bytes answer = UdpFrame(0x9000, 0x55, "answer");
    FServer.SendTo(answer, FLocalPort);
    // The answer has to be matched before the clock reaches 9000 ms. Otherwise the next pass could
    // send the fourth copy while the listener thread is still at work.
    ASSERT_TRUE(WaitForAnswer());
    FClock.Advance(1500);
    FDriver->RunUdpTasks();
    EXPECT_EQ(FServer.DrainCount(), 0) << "no fourth copy";
    EXPECT_EQ(Pending(), 0);
    FDriver->FinishUdpTasks();
    ASSERT_EQ(r.Calls, 1);
    EXPECT_TRUE(r.GotReply);
    // The reply is the complete frame with its header, not just the body text.
    EXPECT_EQ(r.Reply, answer);
    EXPECT_TRUE(SameSockAddr(r.From, FServer.Addr()));
}

TEST_F(UdpTaskTest, FirstOfTwoAnswersIsTheAnswer)
{
    DoneRecord r;
    FDriver->SendUdpTask(UdpRequest(0x2001, 0x66, ""), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);
    FDriver->RunUdpTasks();
    const Bytes first = UdpFrame(0x9000, 0x66, "first");
    FServer.SendTo(first, FLocalPort);
    FServer.SendTo(UdpFrame(0x9000, 0x66, "second"), FLocalPort);
    // A push after both shows that both were handled.
    FServer.SendTo(UdpFrame(0x2004, 0, "push"), FLocalPort);
    // The push is sent last, so once it is in the cache the two answers before it have been dealt
    // with and the checks below do not race the listener.
    ASSERT_TRUE(RunUntil([this] { return FDriver->UdpCache().GetCount() == 1; }, nullptr));
    FDriver->RunUdpTasks();
    FDriver->FinishUdpTasks();
    ASSERT_EQ(r.Calls, 1);
    EXPECT_EQ(r.Reply, first);
    EXPECT_EQ(FDriver->UdpCache().GetCount(), 1) << "the duplicate answer is not queued as a push";
}

TEST_F(UdpTaskTest, AnswerFromAnotherAddressIsIgnored)
{
    DoneRecord r;
    FDriver->SendUdpTask(UdpRequest(0x2001, 0x77, ""), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);
    FDriver->RunUdpTasks();
    UdpPeer stranger; // same host, another port
    // Uses the right sequence number, so only the sender's address tells it from the real answer.
    // It is sent first: were it accepted, it would be kept as the reply and the comparison at the
    // end would fail.
    stranger.SendTo(UdpFrame(0x9000, 0x77, "forged"), FLocalPort);
    const Bytes real = UdpFrame(0x9000, 0x77, "real");
    FServer.SendTo(real, FLocalPort);
    ASSERT_TRUE(WaitForAnswer());
    FDriver->RunUdpTasks();
    FDriver->FinishUdpTasks();
    ASSERT_EQ(r.Calls, 1);
    EXPECT_EQ(r.Reply, real);
}

// A damaged copy with the right sequence number and sender does not end the
// request: it is dropped, and the request keeps resending until the real
// answer comes.
TEST_F(UdpTaskTest, DamagedAnswerIsDroppedAndTheRealOneFollows)
{
    // The same undamaged frame is the source of each damaged copy and, later, the real answer.
    const Bytes good = UdpFrame(0x9000, 0x7A, "real answer");
    struct TCase
    {
        const char *Name;
        // Changes its argument in place, so it is given a copy of the good frame.
        std::function<void(Bytes &)> Damage;
    };
    const TCase Cases[] = {
        {"body byte", [](Bytes &B) { B.back() ^= 0x40; }},
        {"header checksum", [](Bytes &B) { B[16] ^= 0x01; }},
        {"body length beyond the datagram", [](Bytes &B) {
             // Makes the length field larger than the datagram. The checksum over the first 16
             // bytes is then computed again, so that the frame passes the header check and is
             // refused for its length alone.
             B[12] = 0xFF;
             const uint32_t Crc = PacketCRC32(B.data(), 16);
             // Stores the checksum low byte first: 0x11223344 becomes 44 33 22 11 in bytes 16 to
             // 19.
             for (int I = 0; I < 4; ++I)
                 B[16 + I] = static_cast<uint8_t>(Crc >> (8 * I));
         }},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        DoneRecord r;
        FDriver->SendUdpTask(UdpRequest(0x2001, 0x7A, ""), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);
        FDriver->RunUdpTasks();
        Bytes got;
        ASSERT_TRUE(FServer.Recv(got));
        Bytes bad = good;
        C.Damage(bad);
        FServer.SendTo(bad, FLocalPort);
        // Marks the point at which the damaged frame has been handled: the push follows it, so its
        // arrival in the cache means the listener is past both.
        FServer.SendTo(UdpFrame(0x2004, 0, "push"), FLocalPort);
        ASSERT_TRUE(RunUntil([this] { return FDriver->UdpCache().GetCount() == 1; }, nullptr));
        FDriver->RunUdpTasks();
        EXPECT_EQ(Pending(), 1) << "still waiting";
        // The damaged answer must not have touched the schedule, so the second copy is due exactly
        // one interval after the first.
        FClock.Advance(3000);
        FDriver->RunUdpTasks();
        ASSERT_TRUE(FServer.Recv(got)) << "resent";
        FServer.SendTo(good, FLocalPort);
        ASSERT_TRUE(WaitForAnswer());
        FDriver->RunUdpTasks();
        FDriver->FinishUdpTasks();
        ASSERT_EQ(r.Calls, 1);
        EXPECT_TRUE(r.GotReply);
        EXPECT_EQ(r.Reply, good);
        // The next case waits for a count of 1 and would go on at once if this round's push were
        // still in the cache.
        FDriver->UdpCache().Clear();
    }
}

TEST_F(UdpTaskTest, AnswerWithAnotherSequenceIsDropped)
{
    DoneRecord r;
    // One send and a 1000 ms interval let a single step of the clock end the request, so the
    // missing match shows up as a time-out.
    FDriver->SendUdpTask(UdpRequest(0x2001, 0x88, ""), FServer.Addr(), true, UdpRecord(r), this, 1, 1000);
    FDriver->RunUdpTasks();
    FServer.SendTo(UdpFrame(0x9000, 0x89, "other"), FLocalPort);
    FServer.SendTo(UdpFrame(0x2004, 0, "push"), FLocalPort);
    ASSERT_TRUE(RunUntil([this] { return FDriver->UdpCache().GetCount() == 1; }, nullptr));
    FClock.Advance(1000);
    FDriver->RunUdpTasks();
    FDriver->FinishUdpTasks();
    ASSERT_EQ(r.Calls, 1);
    EXPECT_FALSE(r.GotReply);
    EXPECT_EQ(FDriver->UdpCache().GetCount(), 1) << "an unmatched answer is dropped, not queued";
}

TEST_F(UdpTaskTest, ShortDatagramsAreDroppedBeforeTheCache)
{
    // 24 bytes is the shortest length that is kept. The short datagram goes first, so when the
    // longer one is in the cache the 23-byte one has already been refused. The contents are
    // filler, which shows that length alone decides here.
    Bytes d23(23, 0x11), d24(24, 0x22);
    FServer.SendTo(d23, FLocalPort);
    FServer.SendTo(d24, FLocalPort);
    ASSERT_TRUE(RunUntil([this] { return FDriver->UdpCache().GetCount() >= 1; }, nullptr));
    EXPECT_EQ(FDriver->UdpCache().GetCount(), 1);
    auto p = FDriver->UdpCache().Pop();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Length, 24);
    EXPECT_TRUE(SameSockAddr(p->From, FServer.Addr()));
}

TEST_F(UdpTaskTest, CacheHoldsTenThousand)
{
    const Bytes push = UdpFrame(0x2004, 0, "p");
    // Calls the receive routine directly, so no datagram can get lost in a socket buffer. The call
    // numbered 10001 finds the cache full and adds nothing.
    for (int i = 0; i < 10001; ++i)
        FDriver->UdpData(push.data(), static_cast<int>(push.size()), FServer.Addr());
    EXPECT_EQ(FDriver->UdpCache().GetCount(), 10000);
    // Taking one out leaves 9999, and the next datagram fills that place again: a full cache
    // refuses new data only until there is room.
    ASSERT_TRUE(FDriver->UdpCache().Pop());
    FDriver->UdpData(push.data(), static_cast<int>(push.size()), FServer.Addr());
    EXPECT_EQ(FDriver->UdpCache().GetCount(), 10000);
}

TEST_F(UdpTaskTest, RequestWithoutAnswerGoesOutCountTimesAtOnce)
{
    DoneRecord r;
    auto packet = UdpRequest(0x2005, 0, "bye");
    const Bytes wire(packet->GetBuffer(), packet->GetBuffer() + packet->GetLength());
    // With false for the expected answer, the count of 6 means six copies in a single pass. The
    // 3000 ms interval plays no part, as the clock is never moved.
    FDriver->SendUdpTask(std::move(packet), FServer.Addr(), false, UdpRecord(r), this, 6, 3000);
    FDriver->RunUdpTasks();
    std::vector<Bytes> got;
    ASSERT_TRUE(RunUntil(
        [&] {
            FServer.DrainCount(&got);
            return got.size() >= 6;
        },
        nullptr));
    EXPECT_EQ(got.size(), 6u);
    for (const Bytes &g : got)
        EXPECT_EQ(g, wire);
    FDriver->FinishUdpTasks();
    EXPECT_EQ(r.Calls, 1);
    // No answer came, yet GotReply is true: for a request that expects none, it reports that the
    // sending succeeded.
    EXPECT_TRUE(r.GotReply);
}

TEST_F(UdpTaskTest, UnresolvedServerFailsWithoutSending)
{
    for (bool expectAck : {true, false}) {
        DoneRecord r;
        // The host part is 0 while the port is a real one, so anything sent by mistake could still
        // reach FServer and be counted below.
        FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), TNetAddr{0, static_cast<uint32_t>(FServer.Port())}, expectAck,
                             UdpRecord(r), this, 6, 3000);
        FDriver->RunUdpTasks();
        FDriver->FinishUdpTasks();
        // Failure is reported through the callback as well, exactly once, whether or not an answer
        // was expected.
        EXPECT_EQ(r.Calls, 1);
        EXPECT_FALSE(r.GotReply);
    }
    EXPECT_EQ(FServer.DrainCount(), 0);
}

TEST_F(UdpTaskTest, CancelRemovesPendingAndFinishedWithoutCallbacks)
{
    DoneRecord mine, other;
    // Only the addresses of these two variables matter: they tell the owners apart.
    int ownerA = 0, ownerB = 0;
    FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), false, UdpRecord(mine), &ownerA, 1, 1000);
    FDriver->RunUdpTasks(); // finished, waiting for its callback
    FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), true, UdpRecord(mine), &ownerA, 6, 3000);
    FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), false, UdpRecord(other), &ownerB, 1, 1000);
    // Owner A now has one finished and one pending task, and both must go. Owner B's task stays
    // and completes in the next pass.
    FDriver->CancelUdpTasksOf(&ownerA);
    FDriver->RunUdpTasks();
    FDriver->FinishUdpTasks();
    EXPECT_EQ(mine.Calls, 0);
    EXPECT_EQ(other.Calls, 1);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(UdpTaskTest, CallbackMayCancelAndQueue)
{
    int owner = 0;
    int calls = 0;
    FDriver->SendUdpTask(
        UdpRequest(0x2001, 0, ""), FServer.Addr(), false,
        [&](TUdpTask *T) {
            ++calls;
            // The cancel comes while FinishUdpTasks is working through finished tasks, and the
            // second task queued below belongs to the same owner. The running task has to survive
            // until its callback returns.
            FDriver->CancelUdpTasksOf(&owner); // its own owner
            EXPECT_TRUE(T->GotReply());        // still alive
            // Queues a follow-up only on the first run, so a wrongly repeated callback shows as a
            // count of 2 and does not keep feeding the queue.
            if (calls == 1)
                FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), false, nullptr, &owner, 1, 1000);
        },
        &owner, 1, 1000);
    FDriver->SendUdpTask(UdpRequest(0x2001, 0, ""), FServer.Addr(), false, nullptr, &owner, 1, 1000);
    FDriver->RunUdpTasks();
    FDriver->FinishUdpTasks();
    EXPECT_EQ(calls, 1);
    // No RunUdpTasks follows the callback, so the new task is still waiting to be sent.
    EXPECT_EQ(Pending(), 1) << "the task queued by the callback";
}

TEST_F(UdpTaskTest, WorkersDeliverOnTheUserInterfaceThread)
{
    DoneRecord r;
    // From here the driver's own workers make the passes, so the test calls neither RunUdpTasks
    // nor FinishUdpTasks.
    FDriver->Start();
    FDriver->SendUdpTask(UdpRequest(0x2001, 0x99, ""), FServer.Addr(), true, UdpRecord(r), this, 6, 3000);
    Bytes got;
    ASSERT_TRUE(FServer.Recv(got));
    FServer.SendTo(UdpFrame(0x9000, 0x99, "ok"), FLocalPort);
    // The callback arrives only while this thread pumps, which is why the test waits here and does
    // not simply block.
    ASSERT_TRUE(kit::PumpUntil([&] { return r.Calls == 1; }));
    EXPECT_TRUE(r.GotReply);
    EXPECT_EQ(r.Thread, std::this_thread::get_id());
    FDriver->Stop();
}

// A datagram that is dropped still wakes the execute worker. When that
// wake-up lands just as the worker begins its wait, the next one (the real
// answer's) must still reach it and not wait for the worker's time-out.
TEST_F(UdpTaskTest, AWakeUpAsTheWorkerLiesDownDoesNotSwallowTheNext)
{
    // the wake socket, without the workers: this test makes the passes
    FDriver->Start();
    FDriver->FollowProcessor().Stop();
    FDriver->ExecuteProcessor().Stop();
    // A wait of 0 ms takes any wake-up left from starting and stopping, so the test begins with
    // none queued.
    FDriver->WaitForWork(0);
    EXPECT_FALSE(FDriver->WakeQueued());
    int early = 0;
    // The hook runs inside WaitForWork, which places the wake-up at the very start of the wait.
    // The counter limits it to the first call.
    FDriver->OnWaitForWork = [&] {
        if (early++ == 0)
            FDriver->WakeExecute(); // the dropped answer's wake-up
    };
    FDriver->WaitForWork(0);
    FDriver->OnWaitForWork = nullptr;
    EXPECT_EQ(early, 1);
    FDriver->WakeExecute(); // the real answer's
    EXPECT_TRUE(FDriver->WakeQueued());
    // taken by the next wait, and the one after that is heard again
    FDriver->WaitForWork(0);
    // The wait must both take the wake-up and clear its mark, so that the next WakeExecute can
    // queue again.
    EXPECT_FALSE(FDriver->WakeQueued());
    FDriver->WakeExecute();
    EXPECT_TRUE(FDriver->WakeQueued());
}

} // namespace
