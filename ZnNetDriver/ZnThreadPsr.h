// Processors: objects with one Execute that a worker thread calls over and
// over, with a short sleep between passes that a pass can skip by reporting
// progress. The network driver runs two of them: the execute processor
// (task executors and receivers, whenever a task is queued, a socket is
// ready or a resend or time-out is due) and the follow processor (whatever
// the network produced, moved onto the user-interface thread in batches of
// 10 ms). Both sleep while there is nothing to do.
#pragma once

#include <atomic>
#include <memory>

#include "ZnNetBase.h"
#include "ZnThread.h"
#include "ZuContainers.h"

namespace zu {

class THvThreadProcessor;

class THvTPSleepController
{
public:
    // Sleep after the current pass; a pass that made progress clears it.
    std::atomic<bool> Enabled{true};
    std::atomic<int> Interval{1};
};

class THvTPWorkerThread : public THvThread
{
public:
    explicit THvTPWorkerThread(THvThreadProcessor *Processor);
    ~THvTPWorkerThread() override;
    THvThreadProcessor *GetProcessor() const { return FProcessor; }

protected:
    void Execute() override;

private:
    THvThreadProcessor *FProcessor;
};

class THvThreadProcessor : public TSyncObject
{
public:
    THvThreadProcessor();
    // Stops the worker. A descendant that overrides Execute must call Stop
    // in its own destructor, so the worker never runs a pass on a half
    // destroyed object.
    ~THvThreadProcessor() override;

    virtual void Execute() = 0;
    // What the worker does after a pass that made no progress: here it
    // sleeps Interval ms (SleepAwhile). A processor that can tell when work
    // comes sleeps until then instead.
    virtual void Rest(THvTPWorkerThread &Worker);
    // Ends a Rest early; Stop calls it once the worker was asked to end.
    virtual void Wake() {}

    // Creates and starts the worker when there is none.
    void Start();
    // Asks the worker to end, waits for it (serving synchronous calls on the
    // user-interface thread meanwhile) and frees it.
    void Stop();
    THvTPWorkerThread *GetThread() const { return FThread.get(); }
    THvTPSleepController *GetSleepCtl() const { return FSleepCtl.get(); }

    // The worker thread, for the Execute of descendants (null outside it).
    THvTPWorkerThread *GetWorker() const { return FThread.get(); }

protected:
    virtual std::unique_ptr<THvTPWorkerThread> CreateWorker();

private:
    std::unique_ptr<THvTPWorkerThread> FThread;
    std::unique_ptr<THvTPSleepController> FSleepCtl;
};

// What the driver gives its two processors to run.
class INetDriverWork
{
public:
    virtual ~INetDriverWork() = default;
    // Execute worker, in this order every pass.
    virtual void RunUdpTasks() = 0;
    virtual void RunTcpTasks() = 0;
    virtual void RunTcpReceivers() = 0;
    // Follow worker, on the user-interface thread: until the list is empty,
    // take the oldest finished task, call its completion callback, free it.
    virtual void FinishUdpTasks() = 0;
    virtual void FinishTcpTasks() = 0;

    // Execute worker, after a pass without progress: waits until a task is
    // queued or an answer matched, a connection is ready for what its task
    // or receiver does next, or the next resend or time-out is due; at most
    // MaxMs.
    virtual void WaitForWork(int MaxMs) = 0;
    virtual void WakeExecute() = 0;
    // Follow worker: waits until the network produced something for the
    // user-interface thread (a message or a finished task), at most MaxMs;
    // True when it did.
    virtual bool WaitForOutput(int MaxMs) = 0;
    virtual void WakeFollow() = 0;
};

// The longest a driver worker rests without a look at its stop flags (the
// network manager's and the application's, which nobody wakes it for). Their
// owners stop the driver next, and Stop wakes the workers at once; the look
// only lets a worker end early, so an idle worker wakes once a second.
constexpr int NetWorkerMaxRestMs = 1000;

class TNetDriverExecuteProcessor : public THvThreadProcessor
{
public:
    explicit TNetDriverExecuteProcessor(INetDriverWork *Work);
    ~TNetDriverExecuteProcessor() override;
    void Execute() override;
    // Sleeps until there is work (INetDriverWork::WaitForWork), not a fixed
    // 1 ms: an idle stack costs nothing, and a queued request still leaves
    // at once.
    void Rest(THvTPWorkerThread &Worker) override;
    void Wake() override;

private:
    INetDriverWork *FWork;
};

class TNetDriverFollowProcessor : public THvThreadProcessor
{
public:
    TNetDriverFollowProcessor(TNetDriver *Driver, TUdpPacketCache *UdpCache, TTcpPacketCache *TcpCache,
                              INetDriverWork *Work);
    ~TNetDriverFollowProcessor() override;
    // Four synchronous calls onto the user-interface thread, in this order:
    // received datagrams to the handlers, finished UDP tasks, received TCP
    // messages to the handlers, finished TCP tasks.
    void Execute() override;
    // Sleeps until something was produced, then Interval (10 ms) more, so
    // that everything that arrives within them goes over in one call per
    // kind.
    void Rest(THvTPWorkerThread &Worker) override;
    void Wake() override;

    // The bodies of the first and third call.
    void DeliverUdpPackets();
    void DeliverTcpPackets();

private:
    TNetDriver *FDriver;
    TUdpPacketCache *FUdpCache;
    TTcpPacketCache *FTcpCache;
    INetDriverWork *FWork;
};

} // namespace zu
