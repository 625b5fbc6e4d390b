// The class library's thread: a worker with a virtual Execute, cooperative
// stop (Terminate / Terminated), bounded join (WaitFor) and synchronous calls
// onto the user-interface thread (Synchronize), which every message pump
// serves through CheckSynchronize.
//
// The user-interface ("main") thread is the thread that first calls
// SetMainThread(), or, when nobody does, the thread that started the program.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "vcl/Classes.h"
#include "vcl/Tracker.h"
#include "win/WinTypes.h"

namespace vcl {

using TThreadMethod = std::function<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread;

// Receives every exception that leaves a thread body or a queued call. It
// runs on the thread where the exception happened; Thread is null for calls
// queued without a thread. The default handler writes the message to stderr.
using TThreadExceptionHandler = std::function<void(TThread *Thread, std::exception_ptr Error)>;
TThreadExceptionHandler SetThreadExceptionHandler(TThreadExceptionHandler Handler);

// Makes the calling thread the user-interface thread. Only the first call
// counts; later calls (from any thread) change nothing. Returns true when the
// calling thread is the main thread afterwards.
bool SetMainThread();
bool IsMainThread();

// Runs the calls other threads have queued for the user-interface thread
// (Synchronize, Queue). When none is pending it waits up to Timeout ms for
// one to arrive (a short, bounded wait on a condition variable). Returns
// true when at least one call ran. Raises EThread when called on another
// thread than the main thread.
bool CheckSynchronize(win::DWORD Timeout = 0);

// A message loop that sleeps on its own queue installs a wake-up here: it is
// called (from the queuing thread) whenever a call is queued for the main
// thread, so the loop wakes and calls CheckSynchronize. Returns the previous.
using TWakeMainThread = std::function<void()>;
TWakeMainThread SetWakeMainThread(TWakeMainThread WakeUp);

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual- or auto-reset event, as the class library's synchronisation
// objects give it.
class TEvent : public TObject
{
public:
    explicit TEvent(bool ManualReset = true, bool InitialState = false);
    void SetEvent();
    void ResetEvent();
    // INFINITE waits without bound.
    TWaitResult WaitFor(win::DWORD Timeout = win::INFINITE);

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FManualReset;
    bool FSignaled;
};

class TThread : public TObject
{
public:
    // CreateSuspended: the thread starts only at Start (or Resume).
    explicit TThread(bool CreateSuspended);
    // Stops the thread if it runs: Terminate, then WaitFor without bound.
    // A descendant whose Execute uses its own fields must call
    // TerminateAndWait in its destructor, before those fields go.
    ~TThread() override;

    // Starts a thread created suspended; nothing when it runs already.
    void Start();
    void Resume() { Start(); }

    // Sets the stop flag and wakes WaitTerminated. The body ends when it
    // sees the flag; the thread is never killed.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

    // Waits until the thread has ended, at most Timeout ms (INFINITE: no
    // bound). On the main thread it keeps serving CheckSynchronize meanwhile.
    // Returns true when the thread has ended (or never started). Must not be
    // called from the thread itself, nor on a FreeOnTerminate thread.
    bool WaitFor(win::DWORD Timeout = win::INFINITE);
    // Terminate, then WaitFor without bound (only Terminate when called on
    // the thread itself, as a FreeOnTerminate thread's destructor is).
    void TerminateAndWait();

    bool Started() const { return FStarted.load(std::memory_order_acquire); }
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    std::thread::id ThreadID() const { return FThreadID; }
    int ReturnValue() const { return FReturnValue.load(); }

    // Priorities are accepted and kept; the scheduler is left alone.
    TThreadPriority Priority() const { return FPriority; }
    void SetPriority(TThreadPriority Value) { FPriority = Value; }

    // When set before the thread ends, the object deletes itself once
    // Execute and OnTerminate are done (create it with new, then let go).
    std::atomic<bool> FreeOnTerminate{false};
    // For a FreeOnTerminate thread: runs on the thread once the object is
    // deleted, every destructor (the base's too) done, as the thread's last
    // act. Set it before Start. A count of running threads that a shut-down
    // waits for ends here: a count ended from a destructor lets the program
    // exit while the rest of the object is still being torn down.
    TThreadMethod AfterFree;

    // Runs on the main thread (through Synchronize) after Execute.
    TNotifyEvent OnTerminate;

    // The exception that ended Execute, if any.
    std::exception_ptr FatalException() const;

    // Runs Method on the main thread and waits until it ran; at once when
    // called on the main thread. An exception of Method is raised again in
    // the calling thread.
    void Synchronize(const TThreadMethod &Method);
    static void Synchronize(TThread *AThread, const TThreadMethod &Method);
    // Queues Method for the main thread without waiting; at once when called
    // on the main thread. Exceptions go to the thread exception handler.
    void Queue(const TThreadMethod &Method);
    static void Queue(TThread *AThread, const TThreadMethod &Method);
    // Queues Method for the main thread even when called on it: it runs at
    // the next CheckSynchronize, after the caller has returned.
    static void ForceQueue(TThread *AThread, const TThreadMethod &Method);
    // The same for a call that belongs to an object: it runs on the main
    // thread only when Target is not deleted by then, and is dropped
    // otherwise. Make the tracker while the object is sure to live (before
    // the worker starts, or on the main thread) and queue from anywhere.
    static void Queue(const TTracker &Target, const TThreadMethod &Method);
    static void ForceQueue(const TTracker &Target, const TThreadMethod &Method);
    // Drops the calls queued by AThread that have not run yet.
    static void RemoveQueuedEvents(TThread *AThread);

protected:
    virtual void Execute() = 0;
    // Called after Execute; runs OnTerminate on the main thread.
    virtual void DoTerminate();
    // Called by Terminate (on the terminating thread), after the flag is set.
    virtual void TerminatedSet() {}
    // Sleeps up to Milliseconds, waking early on Terminate. Returns
    // Terminated(). For workers that poll in slices.
    bool WaitTerminated(win::DWORD Milliseconds);
    void SetReturnValue(int Value) { FReturnValue = Value; }

private:
    void Run();
    void JoinIfDone();

    std::thread FThread;
    std::thread::id FThreadID;
    std::mutex FLock; // guards FThread and the wake-up wait
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<int> FReturnValue{0};
    TThreadPriority FPriority = tpNormal;
    mutable std::mutex FErrorLock;
    std::exception_ptr FFatalException;
};

} // namespace vcl
