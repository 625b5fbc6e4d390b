#include "ZnThreadPsr.h"

#include <string>

#include "ZuDebug.h"

namespace zu {

// ---------------------------------------------------------------- worker

THvTPWorkerThread::THvTPWorkerThread(THvThreadProcessor *Processor) : FProcessor(Processor) {}

THvTPWorkerThread::~THvTPWorkerThread()
{
    TerminateAndWait();
}

void THvTPWorkerThread::Execute()
{
    // Nothing escapes the thread: a failed pass is followed by the normal
    // sleep and the next pass. The trace gets a failure once per run of the
    // same text, so a pass that fails every time says so without a line per
    // pass.
    try {
        THvTPSleepController *ctl = FProcessor->GetSleepCtl();
        std::string lastFailure;
        while (!ShouldStop()) {
            try {
                ctl->Enabled = true;
                FProcessor->Execute();
                lastFailure.clear();
            } catch (...) {
                ctl->Enabled = true;
                std::string text = vcl::ExceptionText(std::current_exception());
                if (text != lastFailure) {
                    Swallowed("THvTPWorkerThread::Execute");
                    lastFailure = std::move(text);
                }
            }
            if (ctl->Enabled && !ShouldStop())
                FProcessor->Rest(*this);
        }
    } catch (...) {
        Swallowed("THvTPWorkerThread::Execute");
    }
}

// ---------------------------------------------------------------- processor

THvThreadProcessor::THvThreadProcessor() : FSleepCtl(std::make_unique<THvTPSleepController>()) {}

THvThreadProcessor::~THvThreadProcessor()
{
    Stop();
}

void THvThreadProcessor::Rest(THvTPWorkerThread &Worker)
{
    Worker.SleepAwhile(FSleepCtl->Interval);
}

std::unique_ptr<THvTPWorkerThread> THvThreadProcessor::CreateWorker()
{
    return std::make_unique<THvTPWorkerThread>(this);
}

void THvThreadProcessor::Start()
{
    if (FThread)
        return;
    FThread = CreateWorker();
    FThread->Start();
}

void THvThreadProcessor::Stop()
{
    if (!FThread)
        return;
    FThread->Terminate();
    Wake();
    // The wait serves synchronous calls on the user-interface thread, so a
    // worker blocked in one can finish its pass and end.
    FThread->WaitFor();
    FThread.reset();
}

// ---------------------------------------------------------------- driver's processors

TNetDriverExecuteProcessor::TNetDriverExecuteProcessor(INetDriverWork *Work) : FWork(Work)
{
    GetSleepCtl()->Interval = 1;
}

TNetDriverExecuteProcessor::~TNetDriverExecuteProcessor()
{
    Stop();
}

void TNetDriverExecuteProcessor::Execute()
{
    FWork->RunUdpTasks();
    FWork->RunTcpTasks();
    FWork->RunTcpReceivers();
}

void TNetDriverExecuteProcessor::Rest(THvTPWorkerThread &)
{
    FWork->WaitForWork(NetWorkerMaxRestMs);
}

void TNetDriverExecuteProcessor::Wake()
{
    FWork->WakeExecute();
}

TNetDriverFollowProcessor::TNetDriverFollowProcessor(TNetDriver *Driver, TUdpPacketCache *UdpCache,
                                                     TTcpPacketCache *TcpCache, INetDriverWork *Work)
    : FDriver(Driver), FUdpCache(UdpCache), FTcpCache(TcpCache), FWork(Work)
{
    GetSleepCtl()->Interval = 10;
    SetThreadSafe(true);
}

TNetDriverFollowProcessor::~TNetDriverFollowProcessor()
{
    Stop();
}

void TNetDriverFollowProcessor::DeliverUdpPackets()
{
    while (auto p = FUdpCache->Pop())
        FDriver->DispatchUdpPacket(p->GetData(), p->Length, p->From);
}

void TNetDriverFollowProcessor::DeliverTcpPackets()
{
    while (auto p = FTcpCache->Pop())
        FDriver->DispatchTcpPacket(p->ConnectionId, p->GetData(), p->Length);
}

void TNetDriverFollowProcessor::Rest(THvTPWorkerThread &Worker)
{
    // A pass is four synchronous calls on the user-interface thread: none is
    // made until the network produced something (Stop's wake-up counts as
    // such), only a look at the stop flags now and then. Then the batching
    // interval gathers what else arrives into the same pass.
    while (!FWork->WaitForOutput(NetWorkerMaxRestMs))
        if (Worker.ShouldStop())
            return;
    if (!Worker.ShouldStop())
        Worker.SleepAwhile(GetSleepCtl()->Interval);
}

void TNetDriverFollowProcessor::Wake()
{
    FWork->WakeFollow();
}

void TNetDriverFollowProcessor::Execute()
{
    THvTPWorkerThread *t = GetWorker();
    t->DoSynchronize([this] { DeliverUdpPackets(); });
    t->DoSynchronize([this] { FWork->FinishUdpTasks(); });
    t->DoSynchronize([this] { DeliverTcpPackets(); });
    t->DoSynchronize([this] { FWork->FinishTcpTasks(); });
}

} // namespace zu
