/*
 * Queues UDP and TCP requests as tasks, matches answers to them by sequence id, and hands finished
 * tasks back through callbacks. The Send methods fill a task and add it to an executor; the
 * executor's Run steps it and moves it to a done list, from which the Finish methods call OnDone.
 * Incoming messages with the ack command id go to the waiting tasks, other messages into the UDP
 * or TCP cache. TCP connections sit in a map under FConnLock, while receivers cut their streams
 * into messages. WakeExecute ends the wait for new work and WakeFollow the wait for output.
 */
#include "ZnBizNetDriver.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>

#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "win/WinTime.h"

namespace zu {

namespace {

uint32_t SequenceOf(const TPacket *Packet)
{
    return Packet ? PeekSequenceId(Packet->GetBuffer(), Packet->GetLength()) : 0;
}

} // namespace

// A datagram socket bound to loopback that the execute worker selects on:
// a byte sent to it ends the wait.
class TBizNetDriver::TWakeSocket
{
public:
    // Null when the socket cannot be made: the worker then polls.
    static std::unique_ptr<TWakeSocket> Make()
    {
        auto w = std::make_unique<TWakeSocket>();
        try {
            w->FSocket.Open();
            // Drain reads until nothing is left; on a blocking socket its last recv would hang the
            // worker.
            w->FSocket.SetBlocking(false);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int len = sizeof(sa);
            const win::SOCKET h = w->FSocket.GetHandle();
            // The port in sa is still 0, so bind picks a free one and getsockname reads it back.
            // Send needs that real port as its target.
            if (win::bind(h, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) != 0 ||
                win::getsockname(h, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
                return nullptr;
            w->FSelf = sa;
        } catch (...) {
            Swallowed("TWakeSocket::Make");
            return nullptr;
        }
        return w;
    }
    win::SOCKET Handle() const { return FSocket.GetHandle(); }
    void Send() const
    {
        const char b = 1;
        // The socket sends to its own address, so the byte turns up as readable on the same handle
        // that select watches.
        win::sendto(Handle(), &b, 1, 0, reinterpret_cast<const sockaddr *>(&FSelf), sizeof(FSelf));
    }
    void Drain() const
    {
        // Each recv takes one datagram, and Send writes a single byte per datagram, so the size of
        // this buffer does not matter. The loop ends when recv reports an error because nothing is
        // queued.
        char b[64];
        while (win::recv(Handle(), b, sizeof(b), 0) > 0) {
        }
    }

private:
    TUdpSocket FSocket;
    sockaddr_in FSelf{};
};

// ================================================================== UDP tasks

TUdpTask::TUdpTask() : Reply(std::make_unique<TBufferStream>()) {}

TUdpTask::~TUdpTask() = default;

// A task that expects no answer leaves Handled untouched, so the executor goes on to offer the
// message to the next task.
void TUdpTask::OnReply(const void *, int, bool &, const TNetAddr &) {}

uint32_t TUdpTask::RequestSequenceId() const
{
    return SequenceOf(Packet.get());
}

// Finishes on its first step. Success here means that the packet was handed to the driver, not
// that it arrived: SendUdpPacket swallows socket errors.
void TUdpSendPacketTask::Step()
{
    if (Dest.IP == 0) {
        Status = TaskFinished;
        return;
    }
    if (Packet)
        Driver->SendUdpPacket(*Packet, Dest, Count);
    Status = TaskFinished | TaskSucceeded;
}

// Sends at once, then again after each Interval without an answer, up to MaxSends. With MaxSends 3
// and Interval 1000 it sends at 0, 1000 and 2000 ms and gives up at 3000 ms.
void TUdpSendRecvPacketTask::Step()
{
    if (Dest.IP == 0) {
        Status = TaskFinished;
        return;
    }
    const uint32_t now = win::GetTickCount();
    if (Reply->Size() == 0) {
        // A request that has not left yet goes at once, whatever the tick
        // count says (it may lie near 0 after start-up or a wrap).
        if (SendCount > 0 && GetTickDiff(LastSendTick, now) < static_cast<uint32_t>(Interval))
            return;
        // Tested only after the interval has passed, so the last send gets as long to be answered
        // as the earlier ones.
        if (SendCount >= MaxSends) {
            Status = TaskFinished; // timed out
            return;
        }
        if (Packet)
            Driver->SendUdpPacket(*Packet, Dest, 1);
        ++SendCount;
        LastSendTick = now;
    }
    // OnReply only stores the answer. The task turns finished here, on the worker's next step, so
    // that Run is the one to move it to the done list.
    if (Reply->Size() > 0)
        Status = TaskFinished | TaskSucceeded;
}

void TUdpSendRecvPacketTask::OnReply(const void *Buffer, int Length, bool &Handled, const TNetAddr &From)
{
    if (Length < 8 || PeekSequenceId(Buffer, Length) != RequestSequenceId())
        return;
    // Only the server the request went to may answer it, and only with a
    // message that holds together: a damaged copy is dropped and the request
    // goes on waiting (and resending) for the real one.
    if (!SameSockAddr(From, Dest) || !CheckUdpFrame(Buffer, Length))
        return;
    // Set for a repeated answer too. A request sent twice may be answered twice: the second copy
    // is used up here while the first stays in Reply.
    Handled = true;
    if (Reply->Size() == 0) {
        Reply->Write(Buffer, Length);
        Reply->SetPosition(0);
        ReplyFrom = From;
    }
}

TUdpTask *TUdpTaskExecutor::AddTask(std::unique_ptr<TUdpTask> Task)
{
    // The list owns the task from here on. The returned pointer is good only while the task
    // exists, and a running worker may finish it at any moment.
    TUdpTask *t = Task.release();
    FTasks.Add(t, true);
    return t;
}

void TUdpTaskExecutor::OnReply(const void *Buffer, int Length, const TNetAddr &From)
{
    TSyncLock lock(FTasks);
    bool handled = false;
    for (int i = 0; i < FTasks.Count() && !handled; ++i) {
        TUdpTask *t = FTasks.GetTask(i);
        // A finished task no longer waits, so an answer with its id is not offered to it.
        if (!t->IsFinished())
            t->OnReply(Buffer, Length, handled, From);
    }
}

void TUdpTaskExecutor::CancelOwner(const void *Owner)
{
    // Run holds this lock for its whole pass, so a cancel waits for the running steps to end.
    // Canceled tasks go without a call to OnDone.
    TSyncLock lock(FTasks);
    // Backwards, so that a deletion does not shift the entries still to be visited.
    for (int i = FTasks.Count() - 1; i >= 0; --i)
        if (FTasks.GetTask(i)->Owner == Owner)
            FTasks.Delete(i);
}

void TUdpTaskExecutor::Clear()
{
    FTasks.Clear();
}

int TUdpTaskExecutor::Count()
{
    TSyncLock lock(FTasks);
    return FTasks.Count();
}

// Steps the unfinished tasks, then moves the finished ones to the done list. Both parts run under
// one lock, so a task is never seen in neither list by someone who looks here first and there
// second.
void TUdpTaskExecutor::Run()
{
    TSyncLock lock(FTasks);
    if (FTasks.Count() == 0)
        return;
    for (int i = 0; i < FTasks.Count(); ++i) {
        TUdpTask *t = FTasks.GetTask(i);
        if (t->IsFinished())
            continue;
        try {
            t->Step();
        } catch (...) {
            Swallowed("TUdpTaskExecutor::Run");
            // An exception ends this task alone, as failed since TaskSucceeded is not set; the
            // others in the list still get their step.
            t->Status = TaskFinished;
        }
    }
    bool finished = false;
    // The index moves on only when nothing was taken out, because an extraction brings the next
    // task into slot i.
    for (int i = 0; i < FTasks.Count();) {
        if (FTasks.GetTask(i)->IsFinished()) {
            FDriver->DoneUdpTasks().Add(FTasks.ExtractAt(i), true);
            finished = true;
        } else {
            ++i;
        }
    }
    if (finished)
        FDriver->WakeFollow();
}

// ================================================================== TCP tasks

TTcpTask::TTcpTask() : Reply(std::make_unique<TBufferStream>()), StateTick(win::GetTickCount()) {}

TTcpTask::~TTcpTask() = default;

uint32_t TTcpTask::RequestSequenceId() const
{
    return SequenceOf(Packet.get());
}

// Restarts the clock as well, so the connect, send and reply limits are each measured from the
// entry into their own state.
void TTcpTask::SetState(uint8_t Value)
{
    State = Value;
    StateTick = win::GetTickCount();
}

// Runs one step of the state machine and turns an exception into a failed task. True means that
// something moved and another pass is worth making at once.
bool TTcpTask::Step()
{
    if (IsFinished())
        return false;
    try {
        return TcpTaskStep();
    } catch (const ESocketException &E) {
        Swallowed("TTcpTask::Step");
        SocketError = true;
        // A code set before the throw wins, such as the one for a send timeout. Otherwise the
        // exception's code is taken, and a code of 0 becomes WSAENOTCONN so that a socket failure
        // does not look like no error.
        if (ErrorCode == 0)
            ErrorCode = E.Code != 0 ? E.Code : win::WSAENOTCONN;
    } catch (...) {
        Swallowed("TTcpTask::Step");
    }
    // A connection the task opened itself goes with the failure. The id is zeroed so that
    // FinishTcpTasks does not try to release it again. A borrowed connection is left to its other
    // users.
    if (OwnsConnection && ConnectionId != 0) {
        Driver->ReleaseConnection(ConnectionId);
        ConnectionId = 0;
    }
    if (OwnsConnection)
        Connection.reset();
    Status = TaskFinished;
    return true;
}

// Moves from tsConnect over tsWaitConnect to tsSend and tsWaitReply without blocking. Returns true
// when the state changed, bytes went out or the task finished, and false when it can only wait.
// Failures leave by exception and are dealt with in Step.
bool TTcpTask::TcpTaskStep()
{
    const uint32_t inState = GetTickDiff(StateTick, win::GetTickCount());
    switch (State) {
    case tsConnect: {
        // A borrowed connection is looked up by id and is ready to send on, so the connect states
        // are skipped.
        if (!OwnsConnection) {
            Connection = Driver->FindConnection(ConnectionId);
            if (!Connection)
                RaiseSocketError(); // dropped, or never made by this driver
            SetState(tsSend);
            return true;
        }
        auto conn = std::make_shared<TTcpClient>();
        // Registered before the connect starts: if anything below throws, Step finds the id set
        // and releases the entry.
        ConnectionId = Driver->RegisterConnection(conn);
        Connection = conn;
        // An unresolved server (0.0.0.0) would reach the local host here.
        if (Dest.IP == 0)
            RaiseSocketError(win::WSAEADDRNOTAVAIL);
        // Connect may succeed at once; otherwise later passes poll for the outcome.
        SetState(conn->Connect(Dest) ? tsSend : tsWaitConnect);
        return true;
    }
    case tsWaitConnect: {
        const int poll = Connection->TcpConnectPoll();
        if (poll == 2) {
            SetState(tsSend);
            return true;
        }
        if (poll == 3) {
            // Stored before the throw, because Step takes a code only from socket exceptions and
            // would leave 0 for this one.
            ErrorCode = Connection->GetConnectError();
            throw vcl::Exception("TCP connect failed");
        }
        if (inState > ConnectTimeoutMs) {
            ErrorCode = win::WSAETIMEDOUT;
            throw vcl::Exception("TCP connect timeout");
        }
        return false;
    }
    case tsSend: {
        if (!Packet) {
            SetState(tsWaitReply);
            return true;
        }
        bool progress = false;
        const int32_t length = Packet->GetLength();
        if (BytesSent < length) {
            // The clock is not restarted by a partial send, so the limit covers the whole packet
            // and a peer that reads very slowly can still run into it.
            if (inState > SendTimeoutMs) {
                ErrorCode = win::WSAETIMEDOUT;
                throw ESocketException("发送TCP数据包超时");
            }
            // The socket may take only a part. For a 1000-byte packet with 600 taken now, the next
            // pass sends the remaining 400 from offset 600.
            const int n = Connection->Send(Packet->GetBuffer() + BytesSent, length - BytesSent);
            BytesSent += n;
            progress = n > 0;
        }
        if (BytesSent >= length) {
            SetState(tsWaitReply);
            progress = true;
        }
        return progress;
    }
    case tsWaitReply:
    default: {
        // Without an expected answer the task succeeds as soon as the socket has taken all the
        // bytes.
        if (!ExpectReply) {
            Status = TaskFinished | TaskSucceeded;
            return true;
        }
        // A broken connection ends the wait as failed, unless the answer is already in Reply: then
        // the success status set below replaces this one.
        if (SocketError)
            Status = TaskFinished;
        if (Reply->Size() == 0) {
            if (inState > ReplyTimeout) {
                ErrorCode = win::WSAETIMEDOUT;
                throw vcl::Exception("接收TCP应答包超时");
            }
            // Asks for one message, and does so again on each waiting pass, since the message read
            // may not be the answer. Ensure takes the receivers' lock while the task list's is
            // held, so no code may take the two in the opposite order.
            if (!IsFinished())
                Driver->TcpReceivers().Ensure(ConnectionId, Connection, 1);
            return false;
        }
        Status = TaskFinished | TaskSucceeded;
        return true;
    }
    }
}

void TTcpTask::OnReply(TConnectionId Id, const void *Buffer, int Length, bool &Handled)
{
    // Before tsWaitReply the request has not been sent completely, so no message can be its answer
    // yet.
    if (!Packet || !ExpectReply || State != tsWaitReply || Length < 8)
        return;
    // The answer must come on the request's own connection.
    if (Id != ConnectionId || PeekSequenceId(Buffer, Length) != RequestSequenceId())
        return;
    Handled = true;
    if (Reply->Size() == 0) {
        Reply->Write(Buffer, Length);
        Reply->SetPosition(0);
    }
}

TTcpTask *TTcpTaskExecutor::AddTask(std::unique_ptr<TTcpTask> Task)
{
    TTcpTask *t = Task.release();
    FTasks.Add(t, true);
    return t;
}

// Gives each connection's oldest task one step and moves finished tasks to the done list. Requests
// that share a connection are thereby served one after the other, in the order they were queued.
bool TTcpTaskExecutor::Run()
{
    TSyncLock lock(FTasks);
    if (FTasks.Count() == 0)
        return false;
    bool progress = false;
    std::set<TConnectionId> busy;
    for (int i = 0; i < FTasks.Count(); ++i) {
        // insert reports false for an id already met in this pass. With tasks on connections 5, 5
        // and 7, the first and third step and the second waits. Id 0 means not connected yet, so
        // such tasks do not hold each other up.
        TTcpTask *t = FTasks.GetTask(i);
        // The oldest task of each connection is the only one that runs.
        if (t->ConnectionId != 0 && !busy.insert(t->ConnectionId).second)
            continue;
        if (t->Step())
            progress = true;
    }
    bool finished = false;
    for (int i = 0; i < FTasks.Count();) {
        if (FTasks.GetTask(i)->IsFinished()) {
            FDriver->DoneTcpTasks().Add(FTasks.ExtractAt(i), true);
            finished = true;
        } else {
            ++i;
        }
    }
    if (finished)
        FDriver->WakeFollow();
    return progress;
}

void TTcpTaskExecutor::OnReply(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    TSyncLock lock(FTasks);
    bool handled = false;
    for (int i = 0; i < FTasks.Count() && !handled; ++i)
        FTasks.GetTask(i)->OnReply(ConnectionId, Buffer, Length, handled);
}

// Deletes the matching tasks without calling OnDone and returns the connections they had opened.
// It does not close these itself: the caller decides, since a connection may be kept or still used
// by another task.
std::vector<TConnectionId> TTcpTaskExecutor::DeleteWhere(const std::function<bool(TTcpTask *)> &Match)
{
    std::vector<TConnectionId> owned;
    TSyncLock lock(FTasks);
    for (int i = FTasks.Count() - 1; i >= 0; --i) {
        TTcpTask *t = FTasks.GetTask(i);
        if (!Match(t))
            continue;
        // Read before the deletion, after which the task must not be touched.
        if (t->OwnsConnection && t->ConnectionId != 0)
            owned.push_back(t->ConnectionId);
        FTasks.Delete(i);
    }
    return owned;
}

std::vector<TConnectionId> TTcpTaskExecutor::CancelOwner(const void *Owner)
{
    return DeleteWhere([Owner](TTcpTask *t) { return t->Owner == Owner; });
}

std::vector<TConnectionId> TTcpTaskExecutor::RemoveConnection(TConnectionId ConnectionId)
{
    return DeleteWhere([ConnectionId](TTcpTask *t) { return t->ConnectionId == ConnectionId; });
}

std::vector<TConnectionId> TTcpTaskExecutor::Clear()
{
    return DeleteWhere([](TTcpTask *) { return true; });
}

// Sets the flag only. A task waiting for its answer acts on it at its next step.
void TTcpTaskExecutor::MarkConnectionError(TConnectionId ConnectionId, bool Flag)
{
    TSyncLock lock(FTasks);
    for (int i = 0; i < FTasks.Count(); ++i)
        if (FTasks.GetTask(i)->ConnectionId == ConnectionId)
            FTasks.GetTask(i)->SocketError = Flag;
}

void TTcpTaskExecutor::CloseConnection(TConnectionId ConnectionId, TTcpClient &Connection)
{
    // Run steps tasks under this lock, so the socket is not closed in the middle of a step, and no
    // step can see it closed with the flag still down.
    TSyncLock lock(FTasks);
    Connection.Close();
    for (int i = 0; i < FTasks.Count(); ++i)
        if (FTasks.GetTask(i)->ConnectionId == ConnectionId)
            FTasks.GetTask(i)->SocketError = true;
}

int TTcpTaskExecutor::Count()
{
    TSyncLock lock(FTasks);
    return FTasks.Count();
}

bool TTcpTaskExecutor::Uses(TConnectionId ConnectionId)
{
    TSyncLock lock(FTasks);
    for (int i = 0; i < FTasks.Count(); ++i)
        if (FTasks.GetTask(i)->ConnectionId == ConnectionId)
            return true;
    return false;
}

// ================================================================== receivers

TTcpPacketReceiver::TTcpPacketReceiver(TConnectionId Id, std::shared_ptr<TTcpClient> AConnection, int32_t AMaxPackets)
    : ConnectionId(Id), Connection(std::move(AConnection)), MaxPackets(AMaxPackets)
{
    // Starts with room for a header; ReceiveStep enlarges it once the body length is known. A
    // MaxPackets of 0 means no limit.
    Buffer.resize(HeaderSize);
}

// Reads as much of one message as has arrived and keeps the rest for later calls: Filled counts
// the bytes so far, Expected the full length. A call delivers at most one message.
void TTcpPacketReceiver::ReceiveStep(const std::function<void(const void *, int)> &Deliver)
{
    // Asks for no more than the header still lacks, so bytes of the body or of a following message
    // stay in the socket.
    if (Filled < HeaderSize)
        Filled += Connection->Recv(Buffer.data() + Filled, HeaderSize - Filled);
    if (Filled < HeaderSize)
        return;
    // Expected is 0 until the header has been checked, so this happens once per message even if
    // the body takes several calls.
    if (Expected == 0) {
        if (!CheckTcpHeaderCrc(Buffer.data()))
            throw ESocketException("接收数据包包头错误");
        const uint32_t body = PeekTcpBodyLength(Buffer.data());
        // Compared before the cast to a signed number and before the resize, so a damaged length
        // can neither turn negative nor ask for a huge buffer.
        if (body > static_cast<uint32_t>(TcpPacketMaxBody))
            throw ESocketException("接收数据包包体大小错误");
        Expected = HeaderSize + static_cast<int32_t>(body);
        Buffer.resize(static_cast<size_t>(Expected));
    }
    // With an empty body Filled already equals Expected, so the message is delivered without
    // another read.
    if (Filled < Expected)
        Filled += Connection->Recv(Buffer.data() + Filled, Expected - Filled);
    if (Filled < Expected)
        return;
    ++PacketCount;
    if (MaxPackets > 0 && PacketCount >= MaxPackets)
        Done = true;
    // The bytes are valid only during the call, because the buffer is reused for the next header.
    // RunAll therefore copies them.
    Deliver(Buffer.data(), Expected);
    Filled = 0;
    Expected = 0;
    Buffer.resize(HeaderSize);
}

TTcpPacketRecverList::TTcpPacketRecverList(TBizNetDriver *Driver) : FDriver(Driver)
{
    SetThreadSafe(true);
}

TTcpPacketRecverList::~TTcpPacketRecverList() = default;

// Makes sure that one live receiver reads the connection. Two would each take pieces of the same
// stream and neither would get whole messages.
void TTcpPacketRecverList::Ensure(TConnectionId ConnectionId, const std::shared_ptr<TTcpClient> &Connection,
                                  int32_t MaxPackets)
{
    if (ConnectionId == 0 || !Connection)
        return;
    TSyncLock lock(*this);
    for (auto &r : FItems)
        if (r->ConnectionId == ConnectionId) {
            // A limited receiver can become unlimited but not the reverse, so a task that wants
            // one answer cannot cut short the reading of a kept connection.
            if (MaxPackets == 0 && !r->Done)
                r->MaxPackets = 0;
            // A receiver that is done is about to leave the list, so a new one is added beside it.
            if (!r->Done)
                return;
        }
    FItems.push_back(std::make_unique<TTcpPacketReceiver>(ConnectionId, Connection, MaxPackets));
}

bool TTcpPacketRecverList::Remove(TConnectionId ConnectionId)
{
    // RunAll reads under the same lock: once this returns, no receiver for the connection is at
    // work.
    TSyncLock lock(*this);
    bool found = false;
    // Testing before the decrement lets the unsigned index run down to 0 and stop there without
    // wrapping. The loop goes on after a hit, since a finished receiver may sit beside a live one.
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i]->ConnectionId == ConnectionId) {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
        }
    return found;
}

bool TTcpPacketRecverList::Has(TConnectionId ConnectionId)
{
    TSyncLock lock(*this);
    for (auto &r : FItems)
        if (r->ConnectionId == ConnectionId && !r->Done)
            return true;
    return false;
}

int TTcpPacketRecverList::Count()
{
    TSyncLock lock(*this);
    return static_cast<int>(FItems.size());
}

void TTcpPacketRecverList::Clear()
{
    TSyncLock lock(*this);
    FItems.clear();
}

// Gives each live receiver one step, collects the complete messages, then hands them to the
// driver. True means that bytes were read, a receiver ended or a message came in.
bool TTcpPacketRecverList::RunAll()
{
    struct TMessage
    {
        TConnectionId Id;
        std::vector<uint8_t> Data;
    };
    std::vector<TMessage> messages;
    std::vector<TConnectionId> failed;
    bool progress = false;
    // A full cache stops the reading until the user-interface thread has
    // taken messages out; the peers wait meanwhile.
    if (!FDriver->TcpCache().HasRoom())
        return false;
    {
        TSyncLock lock(*this);
        for (size_t i = FItems.size(); i-- > 0;) {
            TTcpPacketReceiver &r = *FItems[i];
            if (!r.Done) {
                const int before = r.Filled;
                try {
                    r.ReceiveStep([&](const void *Buffer, int Length) {
                        const auto *b = static_cast<const uint8_t *>(Buffer);
                        messages.push_back({r.ConnectionId, std::vector<uint8_t>(b, b + Length)});
                    });
                } catch (const ESocketException &) {
                    Swallowed("TTcpPacketReceivers::RunAll");
                    r.Done = true;
                    failed.push_back(r.ConnectionId);
                    // The stream cannot be followed any further.
                    r.Connection->Close();
                } catch (...) {
                    Swallowed("TTcpPacketReceivers::RunAll");
                    r.Done = true;
                }
                // Partial reads show in Filled. A message read whole in one step puts Filled back
                // to where it was, so that case is counted below by the collected messages.
                if (r.Filled != before || r.Done)
                    progress = true;
            }
            if (r.Done)
                FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Handed over without the receivers' lock: answers take the task list's.
    if (!messages.empty())
        progress = true;
    for (TMessage &m : messages)
        FDriver->TcpData(m.Id, m.Data.data(), static_cast<int>(m.Data.size()));
    // Tasks waiting on a failed connection learn of it here and end at their next step, not only
    // when their reply timeout runs out.
    for (TConnectionId id : failed)
        FDriver->TcpTasks().MarkConnectionError(id, true);
    return progress;
}

// ================================================================== the driver

TBizNetDriver::TBizNetDriver(TNetIO *NetIO)
    : TNetDriver(NetIO), FUdpTasks(std::make_unique<TUdpTaskExecutor>(this)),
      FUdpCache(std::make_unique<TUdpPacketCache>(CacheMaxCount, CacheMaxBytes)), FDoneUdpTasks(std::make_unique<TUdpTaskList>()),
      FTcpTasks(std::make_unique<TTcpTaskExecutor>(this)), FDoneTcpTasks(std::make_unique<TTcpTaskList>()),
      FTcpReceivers(std::make_unique<TTcpPacketRecverList>(this)),
      FTcpCache(std::make_unique<TTcpPacketCache>(CacheMaxCount, CacheMaxBytes)),
      FExecuteProcessor(std::make_unique<TNetDriverExecuteProcessor>(this)),
      FFollowProcessor(std::make_unique<TNetDriverFollowProcessor>(this, FUdpCache.get(), FTcpCache.get(), this))
{
    FExecuteProcessor->GetSleepCtl()->Interval = 1;
    // Also used by NextDueMs, as the time after which a full TCP cache is looked at again.
    FFollowProcessor->GetSleepCtl()->Interval = 10;
}

TBizNetDriver::~TBizNetDriver()
{
    // The workers stop before anything is freed, since they use the lists and caches. Tasks and
    // receivers go before the connection map because they hold references to the same clients.
    FFollowProcessor->Stop();
    FExecuteProcessor->Stop();
    FFollowProcessor.reset();
    FExecuteProcessor.reset();
    FTcpCache.reset();
    FTcpReceivers.reset();
    FDoneTcpTasks.reset();
    FTcpTasks.reset();
    FDoneUdpTasks.reset();
    FUdpCache.reset();
    FUdpTasks.reset();
    std::lock_guard<std::mutex> lock(FConnLock);
    FConnections.clear();
}

void TBizNetDriver::SendUdpTask(std::unique_ptr<TPacket> Packet, const TNetAddr &Dest, bool ExpectAck,
                                TUdpTaskEvent OnDone, const void *Owner, int Count, int IntervalMs)
{
    // Done on the caller's thread before the task is queued, so the sequence id that answers are
    // matched by is in place before the worker can send.
    if (Packet)
        Packet->EnsureSerialized();
    Count = std::max(Count, 1);
    IntervalMs = std::max(IntervalMs, MinIntervalMs);
    std::unique_ptr<TUdpTask> task;
    // Count means two things: with an answer expected it limits the sends, spaced by IntervalMs;
    // without one it is the number of copies passed on in a single step.
    if (ExpectAck) {
        auto t = std::make_unique<TUdpSendRecvPacketTask>();
        t->MaxSends = Count;
        t->Interval = IntervalMs;
        task = std::move(t);
    } else {
        auto t = std::make_unique<TUdpSendPacketTask>();
        t->Count = Count;
        task = std::move(t);
    }
    task->Driver = this;
    task->Packet = std::move(Packet);
    task->Dest = Dest;
    task->OnDone = std::move(OnDone);
    task->Owner = Owner;
    // The worker may step the task as soon as it is in the list, so its fields must all be set by
    // now.
    FUdpTasks->AddTask(std::move(task));
    WakeExecute();
}

void TBizNetDriver::SendUdpPacket(TPacket &Packet, const TNetAddr &Dest, int Count)
{
    Packet.EnsureSerialized();
    try {
        GetNetIO()->GetUdpServer()->SendTo(Packet.GetBuffer(), Packet.GetLength(), Count, Dest);
    } catch (...) {
        // A lost datagram is covered by the resends of requests that expect
        // an answer.
        Swallowed("TBizNetDriver::SendUdpPacket");
    }
}

void TBizNetDriver::CancelUdpTasksOf(const void *Owner)
{
    // Active tasks first, then finished ones. Tasks move only in that direction, so the opposite
    // order could miss one that finished in between.
    FUdpTasks->CancelOwner(Owner);
    TSyncLock lock(*FDoneUdpTasks);
    for (int i = FDoneUdpTasks->Count() - 1; i >= 0; --i)
        if (FDoneUdpTasks->GetTask(i)->Owner == Owner)
            FDoneUdpTasks->Delete(i);
}

void TBizNetDriver::SendTcpToAddr(const TNetAddr &Dest, std::unique_ptr<TPacket> Packet, bool ExpectReply,
                                  const void *Owner, TTcpTaskEvent OnDone, uint32_t ReplyTimeoutMs)
{
    auto t = std::make_unique<TTcpTask>();
    t->Driver = this;
    t->Dest = Dest;
    // The connection is opened for this task and closed with it, unless OnDone keeps it through
    // KeepConnection.
    t->OwnsConnection = true;
    t->Packet = std::move(Packet);
    t->ExpectReply = ExpectReply;
    t->Owner = Owner;
    t->OnDone = std::move(OnDone);
    t->ReplyTimeout = ReplyTimeoutMs;
    FTcpTasks->AddTask(std::move(t));
    WakeExecute();
}

void TBizNetDriver::SendTcpOnConnection(TConnectionId ConnectionId, std::unique_ptr<TPacket> Packet, bool ExpectReply,
                                        const void *Owner, TTcpTaskEvent OnDone, uint32_t ReplyTimeoutMs)
{
    // Id 0 marks a task that has no connection yet, so it would slip past the
    // one-task-per-connection rule in Run.
    VCL_ASSERT(ConnectionId != 0);
    auto t = std::make_unique<TTcpTask>();
    t->Driver = this;
    t->ConnectionId = ConnectionId;
    // The connection outlives this task, even when the task fails. Tasks queued earlier on the
    // same connection finish first.
    t->OwnsConnection = false;
    t->Packet = std::move(Packet);
    t->ExpectReply = ExpectReply;
    t->Owner = Owner;
    t->OnDone = std::move(OnDone);
    t->ReplyTimeout = ReplyTimeoutMs;
    FTcpTasks->AddTask(std::move(t));
    WakeExecute();
}

void TBizNetDriver::KeepConnection(TConnectionId ConnectionId)
{
    std::shared_ptr<TTcpClient> conn;
    {
        std::lock_guard<std::mutex> lock(FConnLock);
        auto it = FConnections.find(ConnectionId);
        if (it == FConnections.end())
            return;
        // From now on ReleaseOwnedConnections passes this connection over, so it stays open after
        // the task that opened it; DropConnection still closes it.
        it->second.Kept = true;
        conn = it->second.Connection;
    }
    // Called after FConnLock is let go, so that the two locks are not nested. The limit 0 keeps
    // the receiver reading message after message.
    FTcpReceivers->Ensure(ConnectionId, conn, 0);
    // A wait in progress does not watch the new receiver's socket yet; waking the worker makes it
    // build its sets again.
    WakeExecute();
}

std::vector<TConnectionId> TBizNetDriver::DeleteDoneTcpTasks(const std::function<bool(TTcpTask *)> &Match)
{
    std::vector<TConnectionId> owned;
    TSyncLock lock(*FDoneTcpTasks);
    for (int i = FDoneTcpTasks->Count() - 1; i >= 0; --i) {
        TTcpTask *t = FDoneTcpTasks->GetTask(i);
        if (!Match(t))
            continue;
        if (t->OwnsConnection && t->ConnectionId != 0)
            owned.push_back(t->ConnectionId);
        FDoneTcpTasks->Delete(i);
    }
    return owned;
}

void TBizNetDriver::DropConnection(TConnectionId ConnectionId)
{
    if (ConnectionId == 0)
        return;
    // The returned ids are not needed: they can only be this one, and it is released below whether
    // it was kept or not.
    FTcpTasks->RemoveConnection(ConnectionId);
    DeleteDoneTcpTasks([ConnectionId](TTcpTask *t) { return t->ConnectionId == ConnectionId; });
    ReleaseConnection(ConnectionId);
}

void TBizNetDriver::CancelTcpTasksOf(const void *Owner)
{
    std::vector<TConnectionId> owned = FTcpTasks->CancelOwner(Owner);
    std::vector<TConnectionId> done = DeleteDoneTcpTasks([Owner](TTcpTask *t) { return t->Owner == Owner; });
    owned.insert(owned.end(), done.begin(), done.end());
    // Done after both lists are emptied, so that the check for other users no longer meets the
    // canceled tasks.
    ReleaseOwnedConnections(owned);
}

// Unlike DropConnection, leaves the tasks in their lists with the error flag set, so they end as
// failed and their OnDone still runs. The map entry also stays until it is released.
void TBizNetDriver::FailConnection(TConnectionId ConnectionId)
{
    if (ConnectionId == 0)
        return;
    std::shared_ptr<TTcpClient> conn = FindConnection(ConnectionId);
    if (!conn)
        return;
    // The receiver goes first: once Remove returns, nothing reads the socket.
    FTcpReceivers->Remove(ConnectionId);
    FTcpTasks->CloseConnection(ConnectionId, *conn);
    // What it sent after the damage is not delivered either.
    FTcpCache->RemoveConnection(ConnectionId);
    WakeExecute();
}

bool TBizNetDriver::HasConnection(TConnectionId ConnectionId)
{
    std::lock_guard<std::mutex> lock(FConnLock);
    return FConnections.count(ConnectionId) != 0;
}

bool TBizNetDriver::ConnectionAlive(TConnectionId ConnectionId)
{
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(FConnLock);
        auto it = FConnections.find(ConnectionId);
        if (it == FConnections.end())
            return false;
        kept = it->second.Kept;
    }
    // A connection that is not kept counts as alive while it is in the map. A kept one also needs
    // a live receiver, and that ends on a read error or in FailConnection.
    return !kept || FTcpReceivers->Has(ConnectionId);
}

TConnectionId TBizNetDriver::RegisterConnection(std::shared_ptr<TTcpClient> Connection)
{
    const TConnectionId id = Connection->GetConnectionId();
    std::lock_guard<std::mutex> lock(FConnLock);
    FConnections[id] = TConnEntry{std::move(Connection), false};
    return id;
}

// The returned reference keeps the client object alive even if the entry is erased meanwhile,
// though its socket may then be closed.
std::shared_ptr<TTcpClient> TBizNetDriver::FindConnection(TConnectionId ConnectionId)
{
    std::lock_guard<std::mutex> lock(FConnLock);
    auto it = FConnections.find(ConnectionId);
    return it == FConnections.end() ? nullptr : it->second.Connection;
}

void TBizNetDriver::ReleaseConnection(TConnectionId ConnectionId)
{
    FTcpReceivers->Remove(ConnectionId);
    std::shared_ptr<TTcpClient> conn;
    {
        std::lock_guard<std::mutex> lock(FConnLock);
        auto it = FConnections.find(ConnectionId);
        // A second release of the same id ends here, so callers need not know whether someone else
        // was first.
        if (it == FConnections.end())
            return;
        // Moved out of the map so that the close happens after the lock is let go.
        conn = std::move(it->second.Connection);
        FConnections.erase(it);
    }
    // No task and no receiver uses it any more.
    conn->Close();
}

void TBizNetDriver::ReleaseOwnedConnections(const std::vector<TConnectionId> &Ids)
{
    for (TConnectionId id : Ids) {
        {
            // Held only for the look-up: ReleaseConnection takes the same mutex, which is not
            // recursive, and would deadlock inside this block.
            std::lock_guard<std::mutex> lock(FConnLock);
            auto it = FConnections.find(id);
            if (it == FConnections.end() || it->second.Kept)
                continue;
        }
        // Another task may have been queued on the connection in the meantime, in which case it
        // stays open.
        if (!FTcpTasks->Uses(id))
            ReleaseConnection(id);
    }
}

bool TBizNetDriver::AcceptUdp(const void *, int Length)
{
    return Length >= MinUdpBytes;
}

void TBizNetDriver::UdpData(const void *Buffer, int Length, const TNetAddr &From)
{
    // An ack message goes to the tasks alone. If none claims it, as with a late answer to a
    // canceled request, it is dropped and does not reach the cache.
    if (PeekCommandId(Buffer, Length) == AckCommandId) {
        // The task it answers finishes at the next pass.
        FUdpTasks->OnReply(Buffer, Length, From);
        WakeExecute();
    } else if (FUdpCache->Add(Buffer, Length, From)) {
        WakeFollow();
    }
}

void TBizNetDriver::TcpData(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    // The receivers read only while the cache has room: what they read is
    // never dropped.
    if (PeekCommandId(Buffer, Length) == AckCommandId)
        FTcpTasks->OnReply(ConnectionId, Buffer, Length);
    else if (FTcpCache->Add(ConnectionId, Buffer, Length, true))
        WakeFollow();
}

void TBizNetDriver::Start()
{
    TNetDriver::Start();
    {
        // Made before the workers start, so that the first wait can already be ended by a wake-up.
        std::lock_guard<std::mutex> lock(FWakeLock);
        if (!FWake)
            FWake = TWakeSocket::Make();
    }
    FExecuteProcessor->Start();
    FFollowProcessor->Start();
}

void TBizNetDriver::Stop()
{
    // The execute worker may be inside select on the wake socket's handle, so it has to end before
    // that socket is destroyed.
    FFollowProcessor->Stop();
    FExecuteProcessor->Stop();
    {
        std::lock_guard<std::mutex> lock(FWakeLock);
        FWake.reset();
    }
    TNetDriver::Stop();
}

// Drops queued and finished tasks without their callbacks and closes the connections they opened.
// Kept connections stay open.
void TBizNetDriver::Clear()
{
    FUdpTasks->Clear();
    FDoneUdpTasks->Clear();
    std::vector<TConnectionId> owned = FTcpTasks->Clear();
    std::vector<TConnectionId> done = DeleteDoneTcpTasks([](TTcpTask *) { return true; });
    owned.insert(owned.end(), done.begin(), done.end());
    ReleaseOwnedConnections(owned);
    TNetDriver::Clear();
}

void TBizNetDriver::ReportProgress()
{
    // Something moved in this pass, so more may be ready; the worker's sleep is switched off to
    // look again at once.
    FExecuteProcessor->GetSleepCtl()->Enabled = false;
}

void TBizNetDriver::RunUdpTasks()
{
    FUdpTasks->Run();
}

void TBizNetDriver::RunTcpTasks()
{
    if (FTcpTasks->Run())
        ReportProgress();
}

void TBizNetDriver::RunTcpReceivers()
{
    if (FTcpReceivers->RunAll())
        ReportProgress();
}

void TBizNetDriver::FinishUdpTasks()
{
    // Each task leaves the list before its callback runs, so the callback
    // may queue, cancel or drop anything, itself included.
    while (std::unique_ptr<vcl::TObject> item{FDoneUdpTasks->ExtractAt(0)}) {
        auto *t = static_cast<TUdpTask *>(item.get());
        if (t->OnDone)
            t->OnDone(t);
    }
}

void TBizNetDriver::FinishTcpTasks()
{
    // Takes tasks from the front until the list is empty, so callbacks run in the order of
    // finishing. If a callback dropped the connection, the release below no longer finds it and
    // does nothing.
    while (std::unique_ptr<vcl::TObject> item{FDoneTcpTasks->ExtractAt(0)}) {
        auto *t = static_cast<TTcpTask *>(item.get());
        if (t->OnDone)
            t->OnDone(t);
        // A connection the task opened that the callback neither kept nor
        // dropped is closed with the task.
        if (t->OwnsConnection && t->ConnectionId != 0)
            ReleaseOwnedConnections({t->ConnectionId});
    }
}

// ================================================================== the workers' sleep

void TBizNetDriver::WakeExecute()
{
    // However many callers wake the worker during one pass, a single byte is sent. WaitForWork
    // takes the flag down again.
    if (FWakePending.exchange(true))
        return; // a byte is on its way already
    std::lock_guard<std::mutex> lock(FWakeLock);
    if (FWake)
        FWake->Send();
}

// Adds the sockets worth watching to the sets and returns the milliseconds until a task needs its
// next step: 0 for now, -1 when nothing is timed. Each case must mirror the matching Step: a
// condition missed here leaves a ready task waiting until the wait runs out.
int TBizNetDriver::NextDueMs(win::fd_set &Read, win::fd_set &Write, bool &TooMany)
{
    // Handles beyond what one set holds: the worker polls instead.
    auto watch = [&TooMany](win::fd_set &Set, const std::shared_ptr<TTcpClient> &Conn) {
        const win::SOCKET h = Conn ? Conn->GetSocket()->GetHandle() : win::INVALID_SOCKET;
        if (h == win::INVALID_SOCKET)
            return false;
        // One place is left free for the wake socket, which WaitForWork adds at the end.
        if (Set.fd_count >= win::WINSOCK_FD_SETSIZE - 1)
            TooMany = true;
        else
            FdAdd(h, Set);
        return true;
    };
    const uint32_t now = win::GetTickCount();
    int64_t due = -1;
    // Keeps the earliest time and counts an overdue one as 0: calls with 300 and then -20 leave 0.
    // The -1 at the start means nothing found so far.
    auto dueIn = [&due](int64_t Ms) { due = due < 0 ? std::max<int64_t>(Ms, 0) : std::min(due, std::max<int64_t>(Ms, 0)); };
    {
        TUdpTaskList &tasks = FUdpTasks->Tasks();
        TSyncLock lock(tasks);
        for (int i = 0; i < tasks.Count(); ++i) {
            auto *t = tasks.GetTask(i);
            auto *r = dynamic_cast<TUdpSendRecvPacketTask *>(t);
            if (t->IsFinished())
                continue;
            // Due now: plain sends, unresolved targets, requests not sent yet, and those whose
            // answer has arrived. The rest wait for their resend: with an Interval of 1000 and the
            // last send 400 ms ago, 600 remain.
            if (!r || t->Dest.IP == 0 || r->SendCount == 0 || t->Reply->Size() > 0)
                dueIn(0);
            else
                dueIn(static_cast<int64_t>(r->Interval) - GetTickDiff(r->LastSendTick, now));
        }
    }
    {
        TTcpTaskList &tasks = FTcpTasks->Tasks();
        TSyncLock lock(tasks);
        std::set<TConnectionId> busy;
        for (int i = 0; i < tasks.Count(); ++i) {
            TTcpTask *t = tasks.GetTask(i);
            // Only the oldest task of a connection runs (as in Run).
            if (t->ConnectionId != 0 && !busy.insert(t->ConnectionId).second)
                continue;
            if (t->IsFinished())
                continue;
            const int64_t inState = GetTickDiff(t->StateTick, now);
            switch (t->State) {
            case tsWaitConnect:
                // A completed connect shows as a writable socket. The time limit is noted as well,
                // so that a silent server still ends the wait.
                if (!watch(Write, t->Connection))
                    dueIn(0);
                dueIn(TTcpTask::ConnectTimeoutMs + 1 - inState);
                break;
            case tsSend:
                // With bytes left to send, waiting for a writable socket is enough; with nothing
                // left, the state only has to move on.
                if (!t->Packet || t->BytesSent >= t->Packet->GetLength() || !watch(Write, t->Connection))
                    dueIn(0);
                dueIn(TTcpTask::SendTimeoutMs + 1 - inState);
                break;
            case tsWaitReply:
                // The arrival of the answer is noticed through the receiver's socket, watched
                // below. The extra millisecond is there because the step tests for more than the
                // limit: with 5000 allowed and 1200 gone, 3801 remain.
                if (!t->ExpectReply || t->SocketError || t->Reply->Size() > 0)
                    dueIn(0);
                else
                    dueIn(static_cast<int64_t>(t->ReplyTimeout) + 1 - inState);
                break;
            default:
                dueIn(0);
                break;
            }
        }
    }
    // The receivers' sockets are left out while the cache is full. They may hold unread data,
    // which would end each select at once and make the worker spin without reading.
    if (!FTcpCache->HasRoom()) {
        // Nothing is read until the user-interface thread took messages out.
        dueIn(FFollowProcessor->GetSleepCtl()->Interval);
    } else {
        TSyncLock lock(*FTcpReceivers);
        FTcpReceivers->ForEach([&](TTcpPacketReceiver &R) {
            if (!R.Done && !watch(Read, R.Connection))
                dueIn(0);
        });
    }
    return static_cast<int>(std::min<int64_t>(due, INT32_MAX));
}

// Sleeps until a socket is ready, a task is due, WakeExecute sends its byte or MaxMs has passed.
// It does not say which: the next pass finds out by stepping everything.
void TBizNetDriver::WaitForWork(int MaxMs)
{
    if (OnWaitForWork)
        OnWaitForWork();
    win::SOCKET wake = win::INVALID_SOCKET;
    {
        // Empty the socket first, then take the flag down, both under the
        // lock that WakeExecute sends under: a byte drained after the flag
        // went down would leave it up with nothing on its way, and every
        // later wake-up (the real answer after a dropped one) would be
        // swallowed until the wait ran out.
        std::lock_guard<std::mutex> lock(FWakeLock);
        if (FWake) {
            FWake->Drain();
            wake = FWake->Handle();
        }
        FWakePending = false;
    }
    win::fd_set read, write;
    FdZero(read);
    FdZero(write);
    bool tooMany = false;
    // Looked up after the flag went down. Work queued before this look is seen by it, and work
    // queued later sends a byte that ends the select, so neither is slept through.
    int ms = NextDueMs(read, write, tooMany);
    // A result of -1 means nothing is timed, so the wait takes its full length.
    if (ms < 0 || ms > MaxMs)
        ms = MaxMs;
    // Without the wake socket, or with more handles than a set holds, the
    // worker polls as it always did.
    if (wake == win::INVALID_SOCKET || tooMany)
        ms = std::min(ms, 1);
    // Under a replaced tick source the due times are not wall time.
    if (win::GetTickSource() != nullptr)
        ms = std::min(ms, FakeClockPollMs);
    if (ms == 0)
        return;
    if (wake == win::INVALID_SOCKET) {
        win::Sleep(static_cast<win::DWORD>(ms));
        return;
    }
    FdAdd(wake, read);
    // Split into seconds and microseconds: 2500 ms gives 2 and 500000.
    const timeval tv{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument. The wake socket keeps the read set from being empty,
    // while an empty write set is passed as null.
    if (win::select(0, &read, write.fd_count ? &write : nullptr, nullptr, &tv) == win::SOCKET_ERROR)
        win::Sleep(1); // a handle went away meanwhile: look again shortly
}

bool TBizNetDriver::WakeQueued()
{
    std::lock_guard<std::mutex> lock(FWakeLock);
    if (!FWake)
        return false;
    win::fd_set read;
    FdZero(read);
    FdAdd(FWake->Handle(), read);
    const timeval tv{0, 0};
    // A select with no waiting time only looks: the byte stays queued and still ends the next
    // wait, unless it is drained first.
    return win::select(0, &read, nullptr, nullptr, &tv) > 0;
}

void TBizNetDriver::WakeFollow()
{
    {
        // Set under the lock that WaitForOutput tests it under, so a wake-up cannot fall between
        // its test and its sleep and get lost.
        std::lock_guard<std::mutex> lock(FOutputLock);
        FOutput = true;
    }
    FOutputCond.notify_one();
}

bool TBizNetDriver::WaitForOutput(int MaxMs)
{
    std::unique_lock<std::mutex> lock(FOutputLock);
    // Returns at once if the flag is already up, and goes back to sleep on a wake-up that brought
    // no output.
    FOutputCond.wait_for(lock, std::chrono::milliseconds(MaxMs), [this] { return FOutput; });
    const bool produced = FOutput;
    // Several WakeFollow calls collapse into one true result, so the caller has to take everything
    // that is ready, not one item per wake-up.
    FOutput = false;
    return produced;
}

} // namespace zu
