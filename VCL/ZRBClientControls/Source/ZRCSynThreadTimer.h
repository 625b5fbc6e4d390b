// The animation timer thread: light timers that the frame animations and
// count-downs use in place of window timers. One background thread keeps
// the list of running timers, sleeps until the earliest of them is due and
// fires the due timers' handlers on the user-interface thread, in one
// synchronised call per pass (the thread waits until they ran): animations
// due together wake the user-interface thread once. With no timer running
// it sleeps until one is enabled, so an idle program pays nothing.
//
// A timer is known to the thread only by its id, which is never given to
// another timer: a timer freed while it was due (or from its own handler)
// is never fired, even when a new timer takes its memory.
//
// Everything but the thread's own loop runs on the user-interface thread:
// creating, changing and freeing timers, and every handler. A handler may
// enable, disable or free any timer, its own included.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Thread.h"
#include "win/WinTypes.h"

class TPluginThreadTimerMgr;

class TPluginThreadTimer : public vcl::TObject
{
public:
    // Registers with Manager (required): disabled, 1000 ms, no handler.
    explicit TPluginThreadTimer(TPluginThreadTimerMgr *Manager);
    ~TPluginThreadTimer() override;
    VCL_CLASS(TPluginThreadTimer)

    // Null once the manager has gone (the timer then never fires).
    TPluginThreadTimerMgr *Manager() const { return FManager; }
    uint64_t Id() const { return FId; }

    bool Enabled() const;
    // Enabling starts a fresh period from now; disabling also restarts it.
    void SetEnabled(bool Value);
    win::DWORD Interval() const;
    // 0 is ignored; any other value restarts the period.
    void SetInterval(win::DWORD Value);
    // Restarts the period.
    void SetOnTimer(vcl::TNotifyEvent Value);
    const vcl::TNotifyEvent &OnTimer() const { return FOnTimer; }
    // Tick of the last firing or restart.
    win::DWORD LastTick() const;

private:
    friend class TPluginThreadTimerMgr;
    TPluginThreadTimerMgr *FManager;
    uint64_t FId = 0;
    vcl::TNotifyEvent FOnTimer;
};

class TPluginThreadTimerMgr : public vcl::TThread
{
public:
    static constexpr win::DWORD DefaultInterval = 1000;

    // Starts the thread.
    TPluginThreadTimerMgr();
    // Stops the thread (serving its pending call, which then fires nothing)
    // and detaches every timer still registered: such a timer never fires
    // and may still be freed safely afterwards.
    ~TPluginThreadTimerMgr() override;
    VCL_CLASS(TPluginThreadTimerMgr)

    // The timers' entry points (under the lock).
    void Register(TPluginThreadTimer *Timer);
    void Unregister(TPluginThreadTimer *Timer);
    void SetEnabled(TPluginThreadTimer *Timer, bool Value);
    void SetInterval(TPluginThreadTimer *Timer, win::DWORD Value);
    void SetOnTimer(TPluginThreadTimer *Timer, vcl::TNotifyEvent Value);

    bool Enabled(uint64_t Id) const;
    win::DWORD Interval(uint64_t Id) const;
    win::DWORD LastTick(uint64_t Id) const;
    size_t TimerCount() const;
    size_t RunningCount() const;

    // Makes the thread look at the clock again now (the tick source moved
    // by more than real time, as a test's fake clock does). Returns a mark
    // that PassDoneSince accepts once a pass that began after this call
    // has ended.
    uint64_t WakeUp();
    bool PassDoneSince(uint64_t Mark) const;
    // How often the thread woke from its sleep (a timer became due, a timer
    // was enabled or changed, WakeUp): with no timer running, none.
    uint64_t WakeUps() const { return FWakeUps.load(); }
    // The id of the first timer whose firing waits for the main thread (0: none).
    uint64_t Current() const;

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    struct TEntry
    {
        TPluginThreadTimer *Timer = nullptr; // touched on the main thread only
        win::DWORD LastTick = 0;
        win::DWORD Interval = DefaultInterval;
        bool Enabled = false;
        bool HasHandler = false;
        // Counts the restarts of the period (enable, disable, interval,
        // handler): a firing chosen before a restart is dropped.
        uint64_t Period = 0;
    };
    struct TDue
    {
        uint64_t Id;
        uint64_t Period;
    };

    // One walk over the running timers, the last enabled first; the due
    // ones fire in that order in one synchronised call.
    void RunPass();
    // On the main thread: calls the handlers of the timers the pass chose,
    // each only while it is still registered, enabled and not restarted.
    void Fire();
    // Milliseconds until the first running timer is due (0: one is due).
    win::DWORD NextDelayLocked() const;
    void WakeLocked();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::map<uint64_t, TEntry> FTimers;
    std::vector<uint64_t> FRunningTimers;
    std::vector<TDue> FDue; // the firings waiting for the main thread
    uint64_t FNextId = 1;
    uint64_t FGeneration = 0;
    uint64_t FDoneGeneration = 0;
    bool FStopping = false;
    std::atomic<uint64_t> FWakeUps{0};
};

// The program's one manager: made on first use (start-up makes it before any
// form), freed by FreeThreadTimerMgr after every window that owns a timer.
TPluginThreadTimerMgr *ThreadTimerMgr();
void FreeThreadTimerMgr();
