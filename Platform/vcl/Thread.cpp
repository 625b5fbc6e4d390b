#include "vcl/Thread.h"
#include "win/WinMessageLoop.h"

#include "win/WinLibcrypto.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace vcl {

namespace {

using Clock = std::chrono::steady_clock;

// ---- the main thread

std::mutex g_mainLock;
bool g_mainSet = false;
std::thread::id g_mainId;

// ---- calls queued for the main thread

struct TSyncRequest
{
    TThread *Thread = nullptr;
    TThreadMethod Method;
    bool Synchronous = false;
    bool Done = false;
    std::exception_ptr Error;
};

std::mutex g_syncLock;
std::condition_variable g_syncArrived; // main thread waits for work (or a thread end)
std::condition_variable g_syncDone;    // callers of Synchronize wait for their call
std::deque<std::shared_ptr<TSyncRequest>> g_syncQueue;
uint64_t g_syncGeneration = 0; // bumped on every arrival and every thread end

std::mutex g_hookLock;
TWakeMainThread g_wakeMainThread;
TThreadExceptionHandler g_exceptionHandler;

void ReportException(TThread *Thread, std::exception_ptr Error)
{
    TThreadExceptionHandler handler;
    {
        std::lock_guard lk(g_hookLock);
        handler = g_exceptionHandler;
    }
    if (handler) {
        try {
            handler(Thread, Error);
            return;
        } catch (...) {
            // A failing handler must not take the thread down; fall through.
        }
    }
    std::fprintf(stderr, "vcl::TThread: unhandled exception: %s\n", ExceptionText(Error).c_str());
}

void KickMainThread()
{
    {
        std::lock_guard lk(g_syncLock);
        ++g_syncGeneration;
    }
    g_syncArrived.notify_all();
    TWakeMainThread wake;
    {
        std::lock_guard lk(g_hookLock);
        wake = g_wakeMainThread;
    }
    if (wake)
        wake();
}

void Enqueue(const std::shared_ptr<TSyncRequest> &Request)
{
    {
        std::lock_guard lk(g_syncLock);
        g_syncQueue.push_back(Request);
    }
    KickMainThread();
}

std::chrono::milliseconds Ms(win::DWORD Value)
{
    return std::chrono::milliseconds(Value);
}

} // namespace

TThreadExceptionHandler SetThreadExceptionHandler(TThreadExceptionHandler Handler)
{
    std::lock_guard lk(g_hookLock);
    std::swap(g_exceptionHandler, Handler);
    return Handler;
}

TWakeMainThread SetWakeMainThread(TWakeMainThread WakeUp)
{
    std::lock_guard lk(g_hookLock);
    std::swap(g_wakeMainThread, WakeUp);
    return WakeUp;
}

bool SetMainThread()
{
    std::lock_guard lk(g_mainLock);
    if (!g_mainSet) {
        g_mainSet = true;
        g_mainId = std::this_thread::get_id();
    }
    return g_mainId == std::this_thread::get_id();
}

bool IsMainThread()
{
    {
        std::lock_guard lk(g_mainLock);
        if (g_mainSet)
            return g_mainId == std::this_thread::get_id();
    }
    // The thread that started the program has the process id as thread id.
    return ::gettid() == ::getpid();
}

bool CheckSynchronize(win::DWORD Timeout)
{
    if (!IsMainThread())
        throw EThread("CheckSynchronize called from a thread that is not the main thread");

    std::unique_lock lk(g_syncLock);
    if (g_syncQueue.empty() && Timeout != 0) {
        uint64_t generation = g_syncGeneration;
        auto ready = [&] { return !g_syncQueue.empty() || g_syncGeneration != generation; };
        if (Timeout == win::INFINITE)
            g_syncArrived.wait(lk, ready);
        else
            g_syncArrived.wait_for(lk, Ms(Timeout), ready);
    }
    // Run what is queued now, one at a time, so that RemoveQueuedEvents
    // called by one of these calls still reaches the ones behind it. Calls
    // queued while these run wait for the next round.
    size_t budget = g_syncQueue.size();
    bool ran = false;
    while (budget-- > 0 && !g_syncQueue.empty()) {
        std::shared_ptr<TSyncRequest> request = g_syncQueue.front();
        g_syncQueue.pop_front();
        lk.unlock();
        ran = true;
        std::exception_ptr error;
        try {
            // A queued call is a handler like a message's, whoever serves
            // it: a wait it starts (a question, a modal form) is a nested
            // loop, under which nothing released is freed.
            const win::TMessageLoopScope loop;
            request->Method();
        } catch (...) {
            error = std::current_exception();
        }
        if (request->Synchronous) {
            {
                std::lock_guard done(g_syncLock);
                request->Error = std::move(error);
                request->Done = true;
            }
            g_syncDone.notify_all();
        } else if (error) {
            ReportException(request->Thread, error);
        }
        lk.lock();
    }
    return ran;
}

// ---------------------------------------------------------------- TEvent

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

void TEvent::SetEvent()
{
    {
        std::lock_guard lk(FMutex);
        FSignaled = true;
    }
    FCond.notify_all();
}

void TEvent::ResetEvent()
{
    std::lock_guard lk(FMutex);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(win::DWORD Timeout)
{
    std::unique_lock lk(FMutex);
    auto signaled = [this] { return FSignaled; };
    if (Timeout == win::INFINITE)
        FCond.wait(lk, signaled);
    else if (!FCond.wait_for(lk, Ms(Timeout), signaled))
        return wrTimeout;
    if (!FManualReset)
        FSignaled = false;
    return wrSignaled;
}

// ---------------------------------------------------------------- TThread

TThread::TThread(bool CreateSuspended)
{
    // C++ builds the base before the descendant, so Execute cannot run from
    // here: a thread "created running" starts when the most derived
    // constructor ends with Start().
    (void)CreateSuspended;
}

TThread::~TThread()
{
    if (Started() && std::this_thread::get_id() != FThreadID) {
        Terminate();
        WaitFor(win::INFINITE);
    }
    RemoveQueuedEvents(this);
}

void TThread::Start()
{
    std::lock_guard lk(FLock);
    if (FStarted.load())
        return;
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error &e) {
        throw EThread(Format("Thread creation error: %s", e.what()));
    }
    FThreadID = FThread.get_id();
    FStarted.store(true, std::memory_order_release);
}

void TThread::Run()
{
    {
        // Start holds the lock until FThread and FThreadID are stored.
        std::lock_guard lk(FLock);
    }
    try {
        if (!Terminated())
            Execute();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        {
            std::lock_guard lk(FErrorLock);
            FFatalException = error;
        }
        ReportException(this, error);
    }
    try {
        DoTerminate();
    } catch (...) {
        ReportException(this, std::current_exception());
    }
    // before anyone learns that the thread finished (WaitFor, AfterFree)
    win::ReleaseLibcryptoThreadState();
    bool freeSelf = FreeOnTerminate.load();
    {
        std::lock_guard lk(FLock);
        FFinished.store(true, std::memory_order_release);
        if (freeSelf)
            FThread.detach();
    }
    FDone.notify_all();
    KickMainThread();
    if (freeSelf) {
        // taken out first: the object and its members are gone once deleted
        TThreadMethod afterFree = std::move(AfterFree);
        delete this;
        if (afterFree) {
            try {
                afterFree();
            } catch (...) {
                ReportException(nullptr, std::current_exception());
            }
        }
    }
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

void TThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
    {
        std::lock_guard lk(FLock);
    }
    FWake.notify_all();
    TerminatedSet();
}

bool TThread::WaitTerminated(win::DWORD Milliseconds)
{
    std::unique_lock lk(FLock);
    FWake.wait_for(lk, Ms(Milliseconds), [this] { return Terminated(); });
    return Terminated();
}

void TThread::JoinIfDone()
{
    std::thread joinable;
    {
        std::lock_guard lk(FLock);
        if (FFinished.load() && FThread.joinable())
            joinable = std::move(FThread);
    }
    if (joinable.joinable())
        joinable.join();
}

bool TThread::WaitFor(win::DWORD Timeout)
{
    if (!Started())
        return true;
    if (std::this_thread::get_id() == FThreadID)
        throw EThread("A thread cannot wait for itself");

    const bool bounded = Timeout != win::INFINITE;
    const Clock::time_point deadline = Clock::now() + Ms(bounded ? Timeout : 0);
    if (IsMainThread()) {
        // Keep serving Synchronize: the thread may be waiting on us.
        while (!Finished()) {
            win::DWORD slice = 50;
            if (bounded) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    return false;
                if (left < slice)
                    slice = static_cast<win::DWORD>(left);
            }
            CheckSynchronize(slice);
        }
    } else {
        std::unique_lock lk(FLock);
        if (bounded) {
            if (!FDone.wait_until(lk, deadline, [this] { return Finished(); }))
                return false;
        } else {
            FDone.wait(lk, [this] { return Finished(); });
        }
    }
    JoinIfDone();
    return true;
}

void TThread::TerminateAndWait()
{
    Terminate();
    // A FreeOnTerminate thread runs its destructors itself.
    if (std::this_thread::get_id() != FThreadID)
        WaitFor(win::INFINITE);
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lk(FErrorLock);
    return FFatalException;
}

void TThread::Synchronize(const TThreadMethod &Method)
{
    Synchronize(this, Method);
}

void TThread::Synchronize(TThread *AThread, const TThreadMethod &Method)
{
    if (IsMainThread()) {
        Method();
        return;
    }
    auto request = std::make_shared<TSyncRequest>();
    request->Thread = AThread;
    request->Method = Method;
    request->Synchronous = true;
    Enqueue(request);
    std::exception_ptr error;
    {
        std::unique_lock lk(g_syncLock);
        g_syncDone.wait(lk, [&] { return request->Done; });
        // The exception is taken out under the lock, so that this thread
        // alone holds it from now on and frees it: the main thread dropping
        // the last reference while the caller still reads it is ordered only
        // by the run-time library's own count, which ThreadSanitizer cannot
        // see.
        error = std::move(request->Error);
    }
    if (error)
        std::rethrow_exception(error);
}

void TThread::Queue(const TThreadMethod &Method)
{
    Queue(this, Method);
}

void TThread::Queue(TThread *AThread, const TThreadMethod &Method)
{
    if (IsMainThread()) {
        try {
            Method();
        } catch (...) {
            ReportException(AThread, std::current_exception());
        }
        return;
    }
    ForceQueue(AThread, Method);
}

void TThread::ForceQueue(TThread *AThread, const TThreadMethod &Method)
{
    auto request = std::make_shared<TSyncRequest>();
    request->Thread = AThread;
    request->Method = Method;
    Enqueue(request);
}

namespace {
TThreadMethod WhileExists(const TTracker &Target, const TThreadMethod &Method)
{
    return [Target, Method] {
        if (!Target.Deleted())
            Method();
    };
}
} // namespace

void TThread::Queue(const TTracker &Target, const TThreadMethod &Method)
{
    Queue(nullptr, WhileExists(Target, Method));
}

void TThread::ForceQueue(const TTracker &Target, const TThreadMethod &Method)
{
    ForceQueue(nullptr, WhileExists(Target, Method));
}

void TThread::RemoveQueuedEvents(TThread *AThread)
{
    std::lock_guard lk(g_syncLock);
    // Only the calls nobody waits for; a Synchronize caller must get its
    // answer.
    std::erase_if(g_syncQueue,
                  [&](const std::shared_ptr<TSyncRequest> &r) { return !r->Synchronous && r->Thread == AThread; });
}

} // namespace vcl
