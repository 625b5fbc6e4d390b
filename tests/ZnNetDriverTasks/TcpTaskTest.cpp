// TCP tasks, kept connections and their receivers against loopback servers
// the tests play, with the passes driven by hand and time by the fake clock.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "DriverFixture.h"
#include "Pump.h"

using namespace zu;
using namespace tasktest;

namespace {

// What a callback saw, copied out so that a test can check it after the task is gone. Calls stays
// 0 until the callback runs, which is how tests tell "not yet" and "dropped" from "failed".
struct TcpRecord
{
    int Calls = 0;
    bool GotReply = false;
    bool SocketError = false;
    int ErrorCode = 0;
    Bytes Reply;
    TConnectionId Connection = 0;
    std::thread::id Thread;
    // Extra work to do inside the callback, while the task still exists.
    std::function<void(TTcpTask *)> Then;
};

// The callback holds a reference to R, so the record must outlive the task or the task must be
// dropped first.
TTcpTaskEvent Record(TcpRecord &R)
{
    return [&R](TTcpTask *T) {
        ++R.Calls;
        R.GotReply = T->GotReply();
        R.SocketError = T->SocketError;
        R.ErrorCode = T->ErrorCode;
        const auto *b = static_cast<const uint8_t *>(T->Reply->GetMemory());
        // Copies the bytes, because the reply's memory belongs to the task.
        R.Reply.assign(b, b + T->Reply->Size());
        R.Connection = T->GetConnectionId();
        R.Thread = std::this_thread::get_id();
        // Runs last, so the record is already filled in if this drops the connection.
        if (R.Then)
            R.Then(T);
    };
}

Bytes Concat(Bytes A, const Bytes &B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Stands in for the driver's worker threads: Pass makes one task pass and one receiver pass on the
// test's own thread, which makes the order of events repeatable. FinishTcpTasks is kept out of
// Pass, so a test can move the sockets along without running the finishing step, and look at the
// tasks in between.
class TcpTaskTest : public DriverFixture
{
protected:
    void Pass()
    {
        FDriver->RunTcpTasks();
        FDriver->RunTcpReceivers();
    }
    // Passes (and the follow pass for TCP) until the record saw its callback.
    bool RunUntilDone(TcpRecord &R)
    {
        return RunUntil([&] { return R.Calls > 0; },
                        [this] {
                            Pass();
                            FDriver->FinishTcpTasks();
                        });
    }
    // Passes until the server side has a whole request; returns it.
    Bytes ServerReads(TcpPeer &Peer)
    {
        Bytes message;
        // Passes run until the first bytes show. ReadMessage then waits without any pass, so the
        // request must be handed to the socket in full by then.
        EXPECT_TRUE(RunUntil([&] { return Peer.Readable(); }, [this] { Pass(); }));
        EXPECT_TRUE(Peer.ReadMessage(message));
        return message;
    }
    // A one-shot request to the listener; the server side is accepted.
    TcpPeer Open(TcpRecord &R, uint32_t Sequence, uint32_t ReplyTimeout = 30000)
    {
        FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, Sequence, "req"), true, this, Record(R),
                               ReplyTimeout);
        // One pass is enough to start the connect, which the listener can then accept. If nobody
        // connected, the peer comes back invalid.
        Pass();
        return TcpPeer(FListener.Accept());
    }
    // A connection kept after its first answer, as after a log-in.
    TConnectionId OpenKept(TcpPeer &Peer)
    {
        TcpRecord login;
        // The connection has to be kept from inside the callback: one that nobody kept goes away
        // with its task, and afterwards it would be too late.
        login.Then = [this](TTcpTask *T) { FDriver->KeepConnection(T->GetConnectionId()); };
        Peer = Open(login, 1);
        Bytes request = ServerReads(Peer);
        // An empty body is answer enough; the matching sequence number is what ends the request.
        Peer.Write(TcpFrame(0x9000, SequenceOf(request), {}));
        EXPECT_TRUE(RunUntilDone(login));
        EXPECT_TRUE(login.GotReply);
        return login.Connection;
    }
    int Pending() { return FDriver->TcpTasks().Count(); }
    TcpListener FListener;
};

TEST_F(TcpTaskTest, ByteByByteDeliveryReassemblesMessages)
{
    TcpRecord r;
    TcpPeer peer = Open(r, 0x42);
    ASSERT_TRUE(peer.Valid());
    Bytes request = ServerReads(peer);
    EXPECT_EQ(SequenceOf(request), 0x42u);

    // The push has sequence 0 and the answer has the request's 0x42. That difference sends the
    // first to the cache and the second to the task.
    const Bytes push = TcpFrame(0x3101, 0, {1, 2, 3});
    const Bytes answer = TcpFrame(0x9000, 0x42, {9, 8, 7, 6, 5});
    // The frames are 23 and 25 bytes, so 48 single bytes go out with three passes after each.
    // Every split inside a header, inside a body and between the two messages is met on the way.
    for (uint8_t byte : Concat(push, answer)) {
        peer.Write({byte});
        for (int i = 0; i < 3; ++i)
            Pass();
    }
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_TRUE(r.GotReply);
    EXPECT_FALSE(r.SocketError);
    EXPECT_EQ(r.Reply, answer);
    // The cache holds the push whole, header included, marked with the connection it came in on.
    auto queued = FDriver->TcpCache().Pop();
    ASSERT_TRUE(queued);
    EXPECT_EQ(Bytes(queued->GetData(), queued->GetData() + queued->Length), push);
    EXPECT_EQ(queued->ConnectionId, r.Connection);
    // Nobody kept the connection: it went with its task.
    EXPECT_FALSE(FDriver->HasConnection(r.Connection));
    EXPECT_TRUE(peer.SeesClose());
}

TEST_F(TcpTaskTest, BadHeadersEndTheConnection)
{
    struct Case
    {
        const char *Label;
        Bytes Header;
    };
    Bytes badCrc = TcpHeader(0x9000, 5, 4);
    // Byte 12 is the first byte of the header checksum, behind the three 4-byte fields it covers.
    badCrc[12] ^= 0xFF;
    // 131073 is one more than the largest body taken by BodiesUpToTheLimitAreAccepted. The last
    // two lengths are negative when read as signed 32-bit numbers, so a signed comparison with the
    // upper limit alone would let them through.
    const Case cases[] = {
        {"header checksum", badCrc},
        {"body of 131073 bytes", TcpHeader(0x9000, 5, 131073)},
        {"top bit set", TcpHeader(0x9000, 5, 0x80000000u)},
        {"all bits set", TcpHeader(0x9000, 5, 0xFFFFFFFFu)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        TcpRecord r;
        TcpPeer peer = Open(r, 5);
        ASSERT_TRUE(peer.Valid());
        ServerReads(peer);
        // No body follows, so the connection has to end on the header alone and not wait for the
        // bytes it announces.
        peer.Write(c.Header);
        ASSERT_TRUE(RunUntilDone(r));
        EXPECT_FALSE(r.GotReply);
        EXPECT_TRUE(r.SocketError);
        EXPECT_TRUE(peer.SeesClose());
        EXPECT_EQ(FDriver->TcpReceivers().Count(), 0);
    }
}

TEST_F(TcpTaskTest, BodiesUpToTheLimitAreAccepted)
{
    // No body at all, the smallest one, and exactly the limit.
    for (size_t size : {size_t(0), size_t(1), size_t(131072)}) {
        SCOPED_TRACE(size);
        TcpRecord r;
        TcpPeer peer = Open(r, 6);
        ServerReads(peer);
        Bytes body(size);
        for (size_t i = 0; i < size; ++i)
            body[i] = static_cast<uint8_t>(i * 7);
        const Bytes answer = TcpFrame(0x9000, 6, body);
        peer.Write(answer);
        ASSERT_TRUE(RunUntilDone(r));
        EXPECT_TRUE(r.GotReply);
        EXPECT_FALSE(r.SocketError);
        EXPECT_EQ(r.Reply, answer);
    }
}

TEST_F(TcpTaskTest, ReplyTimeOutOnTheFakeClock)
{
    TcpRecord r;
    TcpPeer peer = Open(r, 7);
    ServerReads(peer); // the request is out: waiting for the answer
    // The limit itself still counts as in time: at 30000 ms the task is waiting, and at 30001 it
    // ends.
    FClock.Advance(30000);
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_EQ(Pending(), 1) << "not before 30000 ms have passed";
    FClock.Advance(1);
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_FALSE(r.GotReply);
    // A time-out leaves both flags false, which tells it apart from a connection that broke.
    EXPECT_FALSE(r.SocketError);
    EXPECT_TRUE(peer.SeesClose()) << "the task's own connection goes with it";
}

TEST_F(TcpTaskTest, PeerCloseSetsSocketError)
{
    TcpPeer peer;
    const TConnectionId id = OpenKept(peer);
    // Zero stands for no connection.
    ASSERT_NE(id, 0u);
    // A request waiting for its answer when the server goes away.
    TcpRecord waiting;
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 21, "x"), true, this, Record(waiting), 30000);
    ServerReads(peer);
    // The request has been read but not answered, so the task is waiting for its reply when the
    // connection ends.
    peer.Close();
    ASSERT_TRUE(RunUntilDone(waiting));
    EXPECT_FALSE(waiting.GotReply);
    EXPECT_TRUE(waiting.SocketError);
    // The next request on it fails the same way.
    TcpRecord next;
    // The caller may still hold the id of a broken connection. A request on it must end through
    // its callback with an error, not sit until the reply time-out.
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 22, "y"), true, this, Record(next), 30000);
    ASSERT_TRUE(RunUntilDone(next));
    EXPECT_FALSE(next.GotReply);
    EXPECT_TRUE(next.SocketError);
}

TEST_F(TcpTaskTest, TwoRequestsOnOneConnectionGoOneAfterTheOther)
{
    TcpPeer peer;
    const TConnectionId id = OpenKept(peer);
    TcpRecord first, second;
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 31, "a"), true, this, Record(first), 30000);
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 32, "b"), true, this, Record(second), 30000);
    Bytes got = ServerReads(peer);
    EXPECT_EQ(SequenceOf(got), 31u);
    // Fifty passes give the second request ample chance to go out too early.
    for (int i = 0; i < 50; ++i)
        Pass();
    EXPECT_FALSE(peer.Readable()) << "the second request waits for the first answer";
    peer.Write(TcpFrame(0x9000, 31, {1}));
    ASSERT_TRUE(RunUntilDone(first));
    EXPECT_TRUE(first.GotReply);
    // Both tasks share the connection, so an answer to 31 must not finish 32.
    EXPECT_EQ(second.Calls, 0);
    got = ServerReads(peer);
    EXPECT_EQ(SequenceOf(got), 32u);
    peer.Write(TcpFrame(0x9000, 32, {2}));
    ASSERT_TRUE(RunUntilDone(second));
    EXPECT_TRUE(second.GotReply);
    EXPECT_TRUE(FDriver->HasConnection(id)) << "a kept connection stays";
}

TEST_F(TcpTaskTest, AnswerOnAnotherConnectionIsNotTaken)
{
    TcpRecord a, b;
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, 41, "a"), true, this, Record(a), 30000);
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, 42, "b"), true, this, Record(b), 30000);
    Pass();
    TcpPeer p1(FListener.Accept()), p2(FListener.Accept());
    Bytes r1 = ServerReads(p1), r2 = ServerReads(p2);
    // The order of accepting says nothing about which task connected first, so the peers are
    // matched by the sequence number each one read.
    TcpPeer &peerA = SequenceOf(r1) == 41 ? p1 : p2;
    TcpPeer &peerB = SequenceOf(r1) == 41 ? p2 : p1;
    // B's server answers A's number first, then its own.
    peerB.Write(TcpFrame(0x9000, 41, {0xBB}));
    peerB.Write(TcpFrame(0x9000, 42, {0xB2}));
    // B's connection carried the 41 ahead of the 42, so once b is done the stray answer has been
    // read and passed over. Had sequence numbers alone decided, it would have finished a.
    ASSERT_TRUE(RunUntilDone(b));
    EXPECT_TRUE(b.GotReply);
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_EQ(a.Calls, 0);
    // A different body from the stray one, so the comparison shows which connection the reply came
    // from.
    const Bytes real = TcpFrame(0x9000, 41, {0xAA});
    peerA.Write(real);
    ASSERT_TRUE(RunUntilDone(a));
    EXPECT_EQ(a.Reply, real);
}

TEST_F(TcpTaskTest, RequestWithoutAnswerFinishesOnceSent)
{
    TcpRecord r;
    // With false for the answer wanted, the task is done when its bytes are out; the server writes
    // nothing in this test.
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3002, 51, "fire"), false, this, Record(r), 30000);
    Pass();
    TcpPeer peer(FListener.Accept());
    ASSERT_TRUE(RunUntilDone(r));
    // For such a request the flag means success, not that a reply arrived.
    EXPECT_TRUE(r.GotReply);
    Bytes got;
    ASSERT_TRUE(peer.ReadMessage(got));
    EXPECT_EQ(SequenceOf(got), 51u);
}

TEST_F(TcpTaskTest, KeptReceiverKeepsReadingAfterAPushAheadOfTheAnswer)
{
    TcpRecord r;
    TcpPeer peer = Open(r, 61);
    ServerReads(peer);
    Pass();
    ASSERT_EQ(FDriver->TcpReceivers().Count(), 1); // the request's own reader
    TConnectionId id = 0;
    {
        // The id is needed before any callback has run, so it is read from the task itself, with
        // the list locked while it is looked at.
        TSyncLock lock(FDriver->TcpTasks().Tasks());
        id = FDriver->TcpTasks().Tasks().GetTask(0)->GetConnectionId();
    }
    FDriver->KeepConnection(id);
    const Bytes push1 = TcpFrame(0x5101, 0, {1}), push2 = TcpFrame(0x5102, 0, {2});
    // Push, answer and push go out in one write, so they may arrive together. The reader has to
    // deliver the answer and then carry on with the push behind it, although the task it began
    // with is finished.
    peer.Write(Concat(Concat(push1, TcpFrame(0x9000, 61, {3})), push2));
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_TRUE(r.GotReply);
    // Two and not three: the answer goes to its task, not into the cache.
    ASSERT_TRUE(RunUntil([&] { return FDriver->TcpCache().GetCount() == 2; }, [this] { Pass(); }));
    EXPECT_EQ(FDriver->TcpReceivers().Count(), 1);
    EXPECT_TRUE(FDriver->HasConnection(id));
    auto first = FDriver->TcpCache().Pop();
    EXPECT_EQ(Bytes(first->GetData(), first->GetData() + first->Length), push1);
}

// A kept connection that pushes faster than the user-interface thread takes
// messages out: once the cache is full in bytes the connection is not read
// any further (the peer waits in TCP), and every message arrives after
// draining, none lost.
TEST_F(TcpTaskTest, FullCacheStopsReadingAndDropsNothing)
{
    // Each message below is a 20-byte header and 1000 bytes of body, so the twelve come to 12240
    // bytes against a limit of 3000.
    FDriver->TcpCache().SetMaxBytes(3000);
    TcpRecord r;
    TcpPeer peer = Open(r, 62);
    ServerReads(peer);
    Pass();
    TConnectionId id = 0;
    {
        TSyncLock lock(FDriver->TcpTasks().Tasks());
        id = FDriver->TcpTasks().Tasks().GetTask(0)->GetConnectionId();
    }
    FDriver->KeepConnection(id);
    // Ends the first request, so that from here on the kept connection has pushes alone to read.
    peer.Write(TcpFrame(0x9000, 62, {}));
    ASSERT_TRUE(RunUntilDone(r));
    const int Count = 12;
    Bytes all;
    for (int i = 0; i < Count; ++i)
        all = Concat(all, TcpFrame(0x5100 + i, 0, Bytes(1000, static_cast<uint8_t>(i))));
    peer.Write(all);
    // Passes until the reading stops: the cache holds what fits and one
    // more message at most.
    int stable = 0;
    // The cache must stay full for 20 rounds in a row; a single full reading could fall in the
    // middle of a message being added.
    ASSERT_TRUE(RunUntil(
        [&] {
            const bool full = !FDriver->TcpCache().HasRoom();
            stable = full ? stable + 1 : 0;
            return stable >= 20;
        },
        [this] { Pass(); }));
    // Room is checked before a message is read, not against its size, so the total may pass the
    // limit by one message: 3000 + 1020.
    EXPECT_LE(FDriver->TcpCache().GetBytes(), 3000 + 1020);
    EXPECT_LT(FDriver->TcpCache().GetCount(), Count);
    // Draining lets the rest in, in order.
    std::vector<uint32_t> commands;
    ASSERT_TRUE(RunUntil(
        [&] {
            // The command's two low bytes are enough, since 0x5100 to 0x510B fit in 16 bits.
            // Emptying the cache inside the condition makes room for the pass that follows.
            while (auto p = FDriver->TcpCache().Pop())
                commands.push_back(static_cast<uint8_t>(p->GetData()[0]) | static_cast<uint8_t>(p->GetData()[1]) << 8);
            return commands.size() == static_cast<size_t>(Count);
        },
        [this] { Pass(); }));
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(commands[static_cast<size_t>(i)], 0x5100u + static_cast<uint32_t>(i));
    EXPECT_TRUE(FDriver->ConnectionAlive(id));
    EXPECT_EQ(FDriver->TcpCache().GetBytes(), 0);
}

TEST_F(TcpTaskTest, DropConnectionLeavesNoIdBehind)
{
    // Zero names no connection, so this must do nothing rather than raise.
    FDriver->DropConnection(0); // nothing
    TcpPeer peer;
    const TConnectionId id = OpenKept(peer);
    TcpRecord pending;
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 71, "x"), true, this, Record(pending), 30000);
    ServerReads(peer);
    // Dropped while a request waits for its answer: the task, the receiver and the socket have to
    // go together.
    FDriver->DropConnection(id);
    EXPECT_FALSE(FDriver->HasConnection(id));
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(FDriver->TcpReceivers().Count(), 0);
    EXPECT_TRUE(peer.SeesClose());
    // Further rounds would bring out a callback that had been queued before the drop.
    for (int i = 0; i < 5; ++i) {
        Pass();
        FDriver->FinishTcpTasks();
    }
    EXPECT_EQ(pending.Calls, 0) << "dropped without callbacks";
    // The old id names nothing: a request on it fails at once.
    TcpRecord stale;
    // Unlike the dropped task, a new request on the dead id does get its callback, so its sender
    // is told.
    FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 72, "y"), true, this, Record(stale), 30000);
    ASSERT_TRUE(RunUntilDone(stale));
    EXPECT_FALSE(stale.GotReply);
    EXPECT_TRUE(stale.SocketError);
}

TEST_F(TcpTaskTest, CallbackMayDropItsOwnConnection)
{
    TcpRecord r;
    // Dropping a connection deletes its tasks, but the one whose callback is running must last
    // until the callback returns. Reading Reply after the drop checks that.
    r.Then = [this](TTcpTask *T) {
        FDriver->DropConnection(T->GetConnectionId());
        EXPECT_GT(T->Reply->Size(), 0); // the task itself is still there
    };
    TcpPeer peer = Open(r, 81);
    ServerReads(peer);
    peer.Write(TcpFrame(0x9000, 81, {1, 2}));
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_TRUE(r.GotReply);
    EXPECT_FALSE(FDriver->HasConnection(r.Connection));
    EXPECT_TRUE(peer.SeesClose());
}

TEST_F(TcpTaskTest, CancelDeletesTasksWithoutCallbacks)
{
    // The owner is compared by address alone; the values of these two are not used.
    int ownerA = 0, ownerB = 0;
    TcpRecord a, b;
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, 91, ""), true, &ownerA, Record(a), 30000);
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, 92, ""), false, &ownerB, Record(b), 30000);
    Pass();
    TcpPeer p1(FListener.Accept()), p2(FListener.Accept());
    FDriver->CancelTcpTasksOf(&ownerA);
    // b wants no answer and finishes by itself. Running it to the end also gives a the rounds in
    // which a wrongly kept callback would show.
    ASSERT_TRUE(RunUntilDone(b));
    EXPECT_EQ(a.Calls, 0);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(TcpTaskTest, ConnectFailures)
{
    // Taking the address of a listener that is then closed gives a port where nobody listens, so
    // the connect is refused.
    TNetAddr refused;
    {
        TcpListener gone;
        refused = gone.Addr();
    }
    TcpRecord r;
    FDriver->SendTcpToAddr(refused, TcpRequest(0x3001, 1, ""), true, this, Record(r), 30000);
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_FALSE(r.GotReply);
    EXPECT_EQ(r.ErrorCode, win::WSAECONNREFUSED);

    // An unresolved server (0.0.0.0) must not reach the local host.
    TcpRecord none;
    FDriver->SendTcpToAddr(TNetAddr{0, static_cast<uint32_t>(FListener.Port())}, TcpRequest(0x3001, 2, ""), true, this,
                           Record(none), 30000);
    ASSERT_TRUE(RunUntilDone(none));
    EXPECT_FALSE(none.GotReply);
    EXPECT_TRUE(none.SocketError);
    EXPECT_EQ(FListener.Accept(0), -1);
}

TEST_F(TcpTaskTest, ConnectTimeOutOnTheFakeClock)
{
    TcpListener full(0);
    full.FillQueue();
    TcpRecord r;
    FDriver->SendTcpToAddr(full.Addr(), TcpRequest(0x3001, 3, ""), true, this, Record(r), 30000);
    for (int i = 0; i < 20; ++i)
        Pass();
    {
        TSyncLock lock(FDriver->TcpTasks().Tasks());
        ASSERT_EQ(FDriver->TcpTasks().Tasks().Count(), 1);
        // How a full queue behaves is up to the system. If the connect went through anyway there
        // is nothing to time, so the test is skipped.
        if (FDriver->TcpTasks().Tasks().GetTask(0)->State != tsWaitConnect)
            GTEST_SKIP() << "the system completed the connect at once";
    }
    // The connect has its own limit of 10000 ms, apart from the 30000 given for the reply. Again
    // the limit itself is still in time.
    FClock.Advance(10000);
    Pass();
    EXPECT_EQ(Pending(), 1) << "not before 10000 ms have passed";
    FClock.Advance(1);
    ASSERT_TRUE(RunUntilDone(r));
    EXPECT_FALSE(r.GotReply);
    EXPECT_FALSE(r.SocketError);
    EXPECT_EQ(r.ErrorCode, win::WSAETIMEDOUT) << "told apart from a refused connect";
    EXPECT_FALSE(FDriver->HasConnection(r.Connection));
}

TEST_F(TcpTaskTest, SendTimeOutOnTheFakeClock)
{
    // A server that stops reading: large requests without answers on its
    // kept connection fill both ends' buffers until a send stalls.
    TcpPeer peer;
    const TConnectionId id = OpenKept(peer);
    // Sized once and not changed later, because the callbacks hold references to the elements. The
    // 64 bodies of 130000 bytes make 8320000 bytes in all.
    std::deque<TcpRecord> records(64);
    for (size_t i = 0; i < records.size(); ++i)
        FDriver->SendTcpOnConnection(id, TcpRequest(0x5001, 100 + static_cast<uint32_t>(i), std::string(130000, 'x')),
                                     false, this, Record(records[i]), 30000);
    // Folds the task count and the first task's bytes sent into one number that changes when
    // either does. A request is far below 1000000 bytes, so the two parts cannot cancel out: 3
    // tasks with 500 bytes sent give 3000500. An empty list gives -1.
    auto progress = [this] {
        TSyncLock lock(FDriver->TcpTasks().Tasks());
        auto &tasks = FDriver->TcpTasks().Tasks();
        return tasks.Count() == 0 ? -1 : tasks.GetTask(0)->BytesSent + tasks.Count() * 1000000;
    };
    // A value progress cannot return, so the first round does not count as standing still.
    int32_t last = -2;
    int same = 0;
    // Twenty rounds without a byte sent or a task finished mean both ends' buffers are full.
    ASSERT_TRUE(RunUntil([&] { return same >= 20; },
                         [&] {
                             Pass();
                             FDriver->FinishTcpTasks();
                             const int32_t now = progress();
                             same = now == last ? same + 1 : 0;
                             last = now;
                         }));
    if (progress() < 0)
        GTEST_SKIP() << "the system took every request";
    // The first record whose callback ran without success, or null. Requests that went out before
    // the stall have GotReply set and are passed over.
    auto failed = [&] {
        for (const TcpRecord &r : records)
            if (r.Calls > 0 && !r.GotReply)
                return &r;
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        return static_cast<const TcpRecord *>(nullptr);
    };
    // The fake clock stood still while the buffers filled, so the whole limit lies ahead of the
    // stalled send.
    FClock.Advance(30000);
    Pass();
    FDriver->FinishTcpTasks();
    EXPECT_EQ(failed(), nullptr) << "not before 30000 ms have passed";
    FClock.Advance(1);
    ASSERT_TRUE(RunUntil([&] { return failed() != nullptr; },
                         [&] {
                             Pass();
                             FDriver->FinishTcpTasks();
                         }));
    EXPECT_TRUE(failed()->SocketError);
    // Removes the tasks still queued without callbacks, before the records they refer to go out of
    // scope.
    FDriver->DropConnection(id);
}

TEST_F(TcpTaskTest, ZeroConnectionIdIsAnAssertion)
{
    // Zero is a mistake of the caller and raises at once, where an old id that is no longer known
    // fails later through the callback.
    EXPECT_THROW(FDriver->SendTcpOnConnection(0, TcpRequest(0x5001, 1, ""), true, this, nullptr, 30000),
                 vcl::Exception);
}

TEST_F(TcpTaskTest, WorkersDeliverOnTheUserInterfaceThread)
{
    TcpRecord r;
    // With the workers running, the test makes no passes itself; the server side just waits on its
    // sockets.
    FDriver->Start();
    FDriver->SendTcpToAddr(FListener.Addr(), TcpRequest(0x3001, 0x77, "q"), true, this, Record(r), 30000);
    TcpPeer peer(FListener.Accept());
    ASSERT_TRUE(peer.Valid());
    Bytes request;
    ASSERT_TRUE(peer.ReadMessage(request));
    peer.Write(TcpFrame(0x9000, 0x77, {4, 2}));
    // The callback is handed over to this thread and runs only while it pumps, which the thread id
    // recorded in it confirms.
    ASSERT_TRUE(kit::PumpUntil([&] { return r.Calls == 1; }));
    EXPECT_TRUE(r.GotReply);
    EXPECT_EQ(r.Thread, std::this_thread::get_id());
    // Stopped here, while the record the callback refers to still exists.
    FDriver->Stop();
}

} // namespace
