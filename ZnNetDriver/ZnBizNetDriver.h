// The network driver of the process: requests travel as tasks. UDP tasks
// send and resend datagrams until their answer (command 0x9000) arrives or
// they time out; TCP tasks connect (or use a kept connection), send without
// blocking and wait for the answer that carries their sequence number, one
// request at a time per connection. Kept connections get receivers that read
// every message the server sends. Answers are matched to the pending task on
// the thread that received them; everything else is queued for the
// user-interface thread. Finished tasks reach their completion callbacks on
// the user-interface thread through the follow worker.
//
// Threads: SendUdpTask, SendTcp*, KeepConnection, DropConnection and the
// Cancel* calls run on the user-interface thread; the Run* passes on the
// execute worker; UDP answers are matched on a listener thread. Each list has
// its own lock. The only nesting is task list -> receiver list (a TCP task
// that makes sure of its receiver) and task list -> finished list; receivers
// hand their messages over after letting go of their own lock.
//
// All times are tick differences of win::GetTickCount.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ZnNetBase.h"
#include "ZnNetClasses.h"
#include "ZnSocketObj.h"
#include "ZnThreadPsr.h"
#include "ZuBaseBizPacket.h"
#include "ZuContainers.h"

namespace zu {

class TBizNetDriver;

// ------------------------------------------------------------------ UDP tasks

class TUdpTask;
using TUdpTaskEvent = std::function<void(TUdpTask *Task)>;

constexpr uint8_t TaskFinished = 0x01;
constexpr uint8_t TaskSucceeded = 0x02;

class TUdpTask : public vcl::TObject
{
public:
    TUdpTask();
    ~TUdpTask() override;

    // One pass of the execute worker (only while not finished).
    virtual void Step() = 0;
    // Offers an answer; sets Handled when the task takes it.
    virtual void OnReply(const void *Buffer, int Length, bool &Handled, const TNetAddr &From);

    bool IsFinished() const { return (Status & TaskFinished) != 0; }
    bool GotReply() const { return (Status & TaskSucceeded) != 0; }
    // The request's sequence number as it stands in its wire bytes.
    uint32_t RequestSequenceId() const;

    TBizNetDriver *Driver = nullptr;
    const void *Owner = nullptr; // only compared, to cancel the owner's tasks
    TUdpTaskEvent OnDone;
    std::unique_ptr<TPacket> Packet;
    std::unique_ptr<TBufferStream> Reply;
    TNetAddr ReplyFrom;
    TNetAddr Dest;
    uint8_t Status = 0;
};

// A request without answer: Count copies at once, never repeated.
class TUdpSendPacketTask : public TUdpTask
{
public:
    void Step() override;
    int32_t Count = 1;
};

// A request with answer: resent every Interval ms until the answer came or
// MaxSends copies went out without one.
class TUdpSendRecvPacketTask : public TUdpTask
{
public:
    void Step() override;
    // Takes an answer with the request's sequence number that came from the
    // address the request was sent to and whose checksums hold; later
    // duplicates are taken and ignored.
    void OnReply(const void *Buffer, int Length, bool &Handled, const TNetAddr &From) override;

    int32_t MaxSends = 1;
    int32_t Interval = 1000;
    int32_t SendCount = 0;
    uint32_t LastSendTick = 0;
};

// Thread-safe list that owns its tasks.
class TUdpTaskList : public TObjectList
{
public:
    TUdpTaskList() : TObjectList(true, true) {}
    TUdpTask *GetTask(int Index) const { return static_cast<TUdpTask *>(GetItem(Index)); }
};

class TUdpTaskExecutor
{
public:
    explicit TUdpTaskExecutor(TBizNetDriver *Driver) : FDriver(Driver) {}

    TUdpTask *AddTask(std::unique_ptr<TUdpTask> Task);
    void OnReply(const void *Buffer, int Length, const TNetAddr &From);
    void CancelOwner(const void *Owner);
    void Clear();
    // One pass: steps every task, moves the finished ones to the driver's
    // finished list in list order.
    void Run();
    int Count();
    TUdpTaskList &Tasks() { return FTasks; }

private:
    TBizNetDriver *FDriver;
    TUdpTaskList FTasks;
};

// ------------------------------------------------------------------ TCP tasks

class TTcpTask;
using TTcpTaskEvent = std::function<void(TTcpTask *Task)>;

enum TTcpTaskState : uint8_t { tsConnect = 0, tsWaitConnect = 1, tsSend = 2, tsWaitReply = 3 };

class TTcpTask : public vcl::TObject
{
public:
    static constexpr uint32_t ConnectTimeoutMs = 10000;
    static constexpr uint32_t SendTimeoutMs = 30000;

    TTcpTask();
    ~TTcpTask() override;

    // One guarded pass (only while not finished); True when it made progress.
    virtual bool Step();
    // Offers an answer that arrived on ConnectionId.
    virtual void OnReply(TConnectionId ConnectionId, const void *Buffer, int Length, bool &Handled);

    bool IsFinished() const { return (Status & TaskFinished) != 0; }
    bool GotReply() const { return (Status & TaskSucceeded) != 0; }
    uint32_t RequestSequenceId() const;
    // The id of the task's connection (0 for none). After a successful
    // request that opened its own connection, the completion callback
    // decides: KeepConnection, or DropConnection to close it. A connection
    // the callback leaves alone is closed when the task goes.
    TConnectionId GetConnectionId() const { return ConnectionId; }

    TBizNetDriver *Driver = nullptr;
    const void *Owner = nullptr;
    TTcpTaskEvent OnDone;
    TNetAddr Dest;
    TConnectionId ConnectionId = 0;
    std::shared_ptr<TTcpClient> Connection;
    std::unique_ptr<TPacket> Packet;
    std::unique_ptr<TBufferStream> Reply;
    bool ExpectReply = true;
    uint32_t ReplyTimeout = 30000;
    bool OwnsConnection = false;
    uint8_t Status = 0;
    bool SocketError = false;
    // Why a failed task failed, as a WinSock code where one applies: a
    // refused connect gives WSAECONNREFUSED, one that did not finish in
    // time WSAETIMEDOUT, an answer that did not come WSAETIMEDOUT too. 0
    // while the task has not failed.
    int ErrorCode = 0;
    uint8_t State = tsConnect;
    uint32_t StateTick = 0;
    int32_t BytesSent = 0;

protected:
    bool TcpTaskStep();
    void SetState(uint8_t Value);
};

class TTcpTaskList : public TObjectList
{
public:
    TTcpTaskList() : TObjectList(true, true) {}
    TTcpTask *GetTask(int Index) const { return static_cast<TTcpTask *>(GetItem(Index)); }
};

class TTcpTaskExecutor
{
public:
    explicit TTcpTaskExecutor(TBizNetDriver *Driver) : FDriver(Driver) {}

    TTcpTask *AddTask(std::unique_ptr<TTcpTask> Task);
    // One pass; True when any task made progress.
    bool Run();
    void OnReply(TConnectionId ConnectionId, const void *Buffer, int Length);
    // Delete the matching tasks, last to first, without callbacks. They
    // return the connections that deleted tasks had opened, for the driver
    // to close once the list's lock is let go.
    std::vector<TConnectionId> CancelOwner(const void *Owner);
    std::vector<TConnectionId> RemoveConnection(TConnectionId ConnectionId);
    void MarkConnectionError(TConnectionId ConnectionId, bool Flag);
    // Under the list's lock, so that no task uses the connection meanwhile:
    // closes it and marks its tasks.
    void CloseConnection(TConnectionId ConnectionId, TTcpClient &Connection);
    std::vector<TConnectionId> Clear();
    int Count();
    // Whether a pending task uses the connection.
    bool Uses(TConnectionId ConnectionId);
    TTcpTaskList &Tasks() { return FTasks; }

private:
    std::vector<TConnectionId> DeleteWhere(const std::function<bool(TTcpTask *)> &Match);

private:
    TBizNetDriver *FDriver;
    TTcpTaskList FTasks;
};

// Reads the messages of one connection: a 20-byte header (checksum checked,
// body at most TcpPacketMaxBody bytes), then the body.
class TTcpPacketReceiver : public vcl::TObject
{
public:
    static constexpr int HeaderSize = TcpHeaderSize;

    TTcpPacketReceiver(TConnectionId Id, std::shared_ptr<TTcpClient> AConnection, int32_t AMaxPackets);

    // One pass: one receive at most per phase; a complete message goes to
    // Deliver. Raises ESocketException on a closed connection or a bad
    // header.
    void ReceiveStep(const std::function<void(const void *Buffer, int Length)> &Deliver);

    TConnectionId ConnectionId;
    std::shared_ptr<TTcpClient> Connection;
    std::vector<uint8_t> Buffer; // the message being assembled
    int32_t Filled = 0;
    int32_t Expected = 0; // 0 until the header was read
    int32_t MaxPackets = 0;
    int32_t PacketCount = 0;
    bool Done = false;
};

class TTcpPacketRecverList : public TSyncObject
{
public:
    explicit TTcpPacketRecverList(TBizNetDriver *Driver);
    ~TTcpPacketRecverList() override;

    // Adds a receiver unless one exists. An existing receiver keeps its
    // limit, except that MaxPackets 0 (a kept connection) lifts it, so a
    // kept connection is read for good even when a pushed message arrived
    // ahead of the answer a request was waiting for.
    void Ensure(TConnectionId ConnectionId, const std::shared_ptr<TTcpClient> &Connection, int32_t MaxPackets);
    bool Remove(TConnectionId ConnectionId);
    bool Has(TConnectionId ConnectionId);
    int Count();
    // One pass over every receiver; returns True when any bytes arrived.
    bool RunAll();
    void Clear();
    // Calls Visit for every receiver; the caller holds the list's lock.
    template <class TVisit> void ForEach(TVisit Visit)
    {
        for (auto &r : FItems)
            Visit(*r);
    }

private:
    TBizNetDriver *FDriver;
    std::vector<std::unique_ptr<TTcpPacketReceiver>> FItems;
};

// ------------------------------------------------------------------ the driver

class TBizNetDriver : public TNetDriver, public INetDriverWork
{
public:
    static constexpr int CacheMaxCount = 10000;
    // What each cache may hold while the user-interface thread is busy.
    static constexpr int64_t CacheMaxBytes = 16 << 20;
    static constexpr int MinUdpBytes = 24;
    static constexpr int MinIntervalMs = 1000;

    explicit TBizNetDriver(TNetIO *NetIO);
    ~TBizNetDriver() override;

    // Queues a datagram request; the task owns Packet from now on. Count is
    // at least 1, IntervalMs at least 1000.
    void SendUdpTask(std::unique_ptr<TPacket> Packet, const TNetAddr &Dest, bool ExpectAck, TUdpTaskEvent OnDone,
                     const void *Owner, int Count, int IntervalMs);
    // Count copies back to back from the process's one UDP port.
    void SendUdpPacket(TPacket &Packet, const TNetAddr &Dest, int Count);
    void CancelUdpTasksOf(const void *Owner);

    // Queue a request on a new connection to Dest, or on a kept connection.
    // Packet must be serialized already; the task owns it from now on.
    void SendTcpToAddr(const TNetAddr &Dest, std::unique_ptr<TPacket> Packet, bool ExpectReply, const void *Owner,
                       TTcpTaskEvent OnDone, uint32_t ReplyTimeoutMs);
    void SendTcpOnConnection(TConnectionId ConnectionId, std::unique_ptr<TPacket> Packet, bool ExpectReply,
                             const void *Owner, TTcpTaskEvent OnDone, uint32_t ReplyTimeoutMs);
    // A receiver without limit reads the connection from now on.
    void KeepConnection(TConnectionId ConnectionId);
    // Deletes (without callbacks) every pending and finished task on the
    // connection, removes its receiver and closes the connection. The id
    // names nothing afterwards. 0 does nothing.
    void DropConnection(TConnectionId ConnectionId);
    void CancelTcpTasksOf(const void *Owner);
    // Closes a connection whose byte stream can no longer be trusted while
    // its id stays known: its receiver ends, the tasks on it fail with
    // SocketError at their next step and so do later requests on it, until
    // the owner drops the id. 0 or an unknown id does nothing.
    void FailConnection(TConnectionId ConnectionId);
    // Whether the id still names an open connection of the driver.
    bool HasConnection(TConnectionId ConnectionId);
    // Whether the id names an open connection that is still read: a kept
    // connection whose receiver failed (closed by the peer, damaged stream)
    // counts as gone. Does not touch the socket, so any thread may ask.
    bool ConnectionAlive(TConnectionId ConnectionId);

    // Slots of the driver base.
    bool AcceptUdp(const void *Buffer, int Length) override;
    void UdpData(const void *Buffer, int Length, const TNetAddr &From) override;
    void TcpData(TConnectionId ConnectionId, const void *Buffer, int Length) override;
    void Start() override;
    void Stop() override;
    void Clear() override;

    TUdpTaskExecutor &UdpTasks() { return *FUdpTasks; }
    TUdpPacketCache &UdpCache() { return *FUdpCache; }
    TUdpTaskList &DoneUdpTasks() { return *FDoneUdpTasks; }
    TTcpTaskExecutor &TcpTasks() { return *FTcpTasks; }
    TTcpTaskList &DoneTcpTasks() { return *FDoneTcpTasks; }
    TTcpPacketRecverList &TcpReceivers() { return *FTcpReceivers; }
    TTcpPacketCache &TcpCache() { return *FTcpCache; }
    THvThreadProcessor &ExecuteProcessor() { return *FExecuteProcessor; }
    THvThreadProcessor &FollowProcessor() { return *FFollowProcessor; }

    // The workers' passes, public so that a test can drive them one by one
    // without starting the workers.
    void RunUdpTasks() override;
    void RunTcpTasks() override;
    void RunTcpReceivers() override;
    void FinishUdpTasks() override;
    void FinishTcpTasks() override;
    void WaitForWork(int MaxMs) override;
    void WakeExecute() override;
    // For tests: called as each wait of the execute worker begins, before
    // the wake socket is emptied; and whether a wake-up byte waits in it.
    std::function<void()> OnWaitForWork;
    bool WakeQueued();
    bool WaitForOutput(int MaxMs) override;
    void WakeFollow() override;

private:
    friend class TTcpTask;
    friend class TTcpTaskExecutor;
    friend class TUdpTaskExecutor;

    // The connection registry: every connection the driver made, by id.
    TConnectionId RegisterConnection(std::shared_ptr<TTcpClient> Connection);
    std::shared_ptr<TTcpClient> FindConnection(TConnectionId ConnectionId);
    // Forgets and closes the connection (its receiver goes too).
    void ReleaseConnection(TConnectionId ConnectionId);
    void ReportProgress();
    // Closes the connections that deleted tasks had opened, unless kept.
    void ReleaseOwnedConnections(const std::vector<TConnectionId> &Ids);
    // Deletes the finished tasks that match, without callbacks.
    std::vector<TConnectionId> DeleteDoneTcpTasks(const std::function<bool(TTcpTask *)> &Match);

    std::unique_ptr<TUdpTaskExecutor> FUdpTasks;
    std::unique_ptr<TUdpPacketCache> FUdpCache;
    std::unique_ptr<TUdpTaskList> FDoneUdpTasks;
    std::unique_ptr<TTcpTaskExecutor> FTcpTasks;
    std::unique_ptr<TTcpTaskList> FDoneTcpTasks;
    std::unique_ptr<TTcpPacketRecverList> FTcpReceivers;
    std::unique_ptr<TTcpPacketCache> FTcpCache;
    std::unique_ptr<TNetDriverExecuteProcessor> FExecuteProcessor;
    std::unique_ptr<TNetDriverFollowProcessor> FFollowProcessor;

    struct TConnEntry
    {
        std::shared_ptr<TTcpClient> Connection;
        bool Kept = false;
    };
    std::mutex FConnLock;
    std::map<TConnectionId, TConnEntry> FConnections;

    // The execute worker's sleep: a datagram socket on loopback that the
    // worker selects on beside the connections, and that WakeExecute sends
    // a byte to (none while one is on its way).
    class TWakeSocket;
    std::mutex FWakeLock; // guards FWake
    std::unique_ptr<TWakeSocket> FWake;
    std::atomic<bool> FWakePending{false};
    // Milliseconds until the next task is due (0: at once), gathering the
    // handles to watch; -1 when nothing is due.
    int NextDueMs(win::fd_set &Read, win::fd_set &Write, bool &TooMany);
    // Under a fake clock due times are not wall time: the worker looks at
    // least this often.
    static constexpr int FakeClockPollMs = 5;

    // The follow worker's sleep.
    std::mutex FOutputLock;
    std::condition_variable FOutputCond;
    bool FOutput = false;
};

} // namespace zu
