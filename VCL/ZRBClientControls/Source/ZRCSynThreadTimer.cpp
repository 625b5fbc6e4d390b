/*
 * Runs periodic callbacks from one worker thread whose state is a map of entries and a list of
 * running ids, both guarded by FLock. The timer objects hold little themselves and pass their
 * calls on to the manager, whose setters restart an entry's period and wake the thread when it
 * matters. Execute alternates passes and sleeps: RunPass collects the due entries in FDue, and
 * Fire, called through Synchronize, checks each one again before calling its handler. Two counters
 * tie this together: Period drops firings chosen before a restart, and FGeneration keeps a change
 * made during a pass from being slept through.
 */
#include "ZRCSynThreadTimer.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinTime.h"

// ================================================================ timer

TPluginThreadTimer::TPluginThreadTimer(TPluginThreadTimerMgr *Manager) : FManager(Manager)
{
    if (!Manager)
        throw vcl::Exception("Assertion failed: a thread timer needs a manager (ZRCSynThreadTimer)");
    Manager->Register(this);
}

TPluginThreadTimer::~TPluginThreadTimer()
{
    if (FManager)
        FManager->Unregister(this);
}

bool TPluginThreadTimer::Enabled() const
{
    return FManager && FManager->Enabled(FId);
}

void TPluginThreadTimer::SetEnabled(bool Value)
{
    if (FManager)
        FManager->SetEnabled(this, Value);
}

win::DWORD TPluginThreadTimer::Interval() const
{
    return FManager ? FManager->Interval(FId) : TPluginThreadTimerMgr::DefaultInterval;
}

void TPluginThreadTimer::SetInterval(win::DWORD Value)
{
    if (FManager)
        FManager->SetInterval(this, Value);
}

void TPluginThreadTimer::SetOnTimer(vcl::TNotifyEvent Value)
{
    // The manager stores the handler itself, so that the entry's HasHandler flag changes under the
    // same lock. Without a manager the handler is merely kept for OnTimer to return.
    if (FManager)
        FManager->SetOnTimer(this, std::move(Value));
    else
        FOnTimer = std::move(Value);
}

win::DWORD TPluginThreadTimer::LastTick() const
{
    return FManager ? FManager->LastTick(FId) : 0;
}

// ================================================================ manager

TPluginThreadTimerMgr::TPluginThreadTimerMgr() : vcl::TThread(true)
{
    // The base is constructed suspended. By the time this body runs, the lock, the condition and
    // the lists exist, so Execute cannot meet unconstructed members.
    Start();
}

// The thread has to end in this destructor: Execute uses FLock, FWake and the lists, which are
// destroyed before the base class destructor runs.
TPluginThreadTimerMgr::~TPluginThreadTimerMgr()
{
    // WaitFor serves the thread's pending synchronised call; Fire sees the
    // stop flag and calls no handler.
    TerminateAndWait();
    std::lock_guard<std::mutex> lock(FLock);
    // A timer freed later finds a null FManager and skips Unregister; with the old pointer it
    // would call into a destroyed manager.
    for (auto &[id, entry] : FTimers)
        if (entry.Timer)
            entry.Timer->FManager = nullptr;
    FTimers.clear();
    FRunningTimers.clear();
}

void TPluginThreadTimerMgr::Register(TPluginThreadTimer *Timer)
{
    std::lock_guard<std::mutex> lock(FLock);
    Timer->FId = FNextId++;
    TEntry entry;
    entry.Timer = Timer;
    entry.LastTick = win::GetTickCount();
    FTimers.emplace(Timer->FId, entry);
}

void TPluginThreadTimerMgr::Unregister(TPluginThreadTimer *Timer)
{
    std::lock_guard<std::mutex> lock(FLock);
    FRunningTimers.erase(std::remove(FRunningTimers.begin(), FRunningTimers.end(), Timer->FId),
                         FRunningTimers.end());
    FTimers.erase(Timer->FId);
}

void TPluginThreadTimerMgr::SetEnabled(TPluginThreadTimer *Timer, bool Value)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(Timer->FId);
    // Setting the same value again is no restart: the period goes on, and the id cannot enter
    // FRunningTimers twice. That list holds an id exactly while its entry is enabled.
    if (it == FTimers.end() || it->second.Enabled == Value)
        return;
    TEntry &e = it->second;
    e.Enabled = Value;
    e.LastTick = win::GetTickCount();
    ++e.Period;
    if (Value) {
        FRunningTimers.push_back(Timer->FId);
        WakeLocked();
    } else {
        // the thread finds out at its next wake-up that nothing is due
        FRunningTimers.erase(std::remove(FRunningTimers.begin(), FRunningTimers.end(), Timer->FId),
                             FRunningTimers.end());
    }
}

void TPluginThreadTimerMgr::SetInterval(TPluginThreadTimer *Timer, win::DWORD Value)
{
    if (Value == 0)
        return;
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(Timer->FId);
    if (it == FTimers.end())
        return;
    it->second.LastTick = win::GetTickCount();
    it->second.Interval = Value;
    ++it->second.Period;
    // The thread may be sleeping for the old interval, so a shorter one needs a wake-up to take
    // effect in time. A disabled timer has no part in the sleep.
    if (it->second.Enabled)
        WakeLocked();
}

void TPluginThreadTimerMgr::SetOnTimer(TPluginThreadTimer *Timer, vcl::TNotifyEvent Value)
{
    std::lock_guard<std::mutex> lock(FLock);
    // the handler itself is read on the main thread only; the thread needs
    // to know whether there is one
    Timer->FOnTimer = std::move(Value);
    auto it = FTimers.find(Timer->FId);
    if (it == FTimers.end())
        return;
    it->second.LastTick = win::GetTickCount();
    it->second.HasHandler = bool(Timer->FOnTimer);
    ++it->second.Period;
    if (it->second.Enabled)
        WakeLocked();
}

bool TPluginThreadTimerMgr::Enabled(uint64_t Id) const
{
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(Id);
    return it != FTimers.end() && it->second.Enabled;
}

win::DWORD TPluginThreadTimerMgr::Interval(uint64_t Id) const
{
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(Id);
    return it != FTimers.end() ? it->second.Interval : DefaultInterval;
}

win::DWORD TPluginThreadTimerMgr::LastTick(uint64_t Id) const
{
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FTimers.find(Id);
    return it != FTimers.end() ? it->second.LastTick : 0;
}

size_t TPluginThreadTimerMgr::TimerCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FTimers.size();
}

size_t TPluginThreadTimerMgr::RunningCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FRunningTimers.size();
}

// The mark is the generation number after this call. If a pass that began at 4 is running, this
// returns 5; that pass ends with FDoneGeneration 4, which PassDoneSince(5) rejects, and the next
// pass, begun at 5, satisfies it.
uint64_t TPluginThreadTimerMgr::WakeUp()
{
    std::lock_guard<std::mutex> lock(FLock);
    WakeLocked();
    return FGeneration;
}

bool TPluginThreadTimerMgr::PassDoneSince(uint64_t Mark) const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FDoneGeneration >= Mark;
}

uint64_t TPluginThreadTimerMgr::Current() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FDue.empty() ? 0 : FDue.front().Id;
}

// The caller holds FLock. A thread busy with a pass misses the notification but still finds the
// changed counter before it sleeps.
void TPluginThreadTimerMgr::WakeLocked()
{
    ++FGeneration;
    FWake.notify_one();
}

void TPluginThreadTimerMgr::TerminatedSet()
{
    // Setting the flag under the lock keeps it from slipping in between the thread's last check
    // and its sleep, where the notification would be lost.
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    FWake.notify_one();
}

win::DWORD TPluginThreadTimerMgr::NextDelayLocked() const
{
    const win::DWORD now = win::GetTickCount();
    win::DWORD delay = UINT32_MAX;
    for (uint64_t id : FRunningTimers) {
        auto it = FTimers.find(id);
        if (it == FTimers.end())
            continue;
        // With 300 ms passed of 1000 and 240 of 250, the remainders are 700 and 10, so the result
        // is 10. An overdue timer gives 0 because the unsigned subtraction would wrap to a huge
        // delay.
        const win::DWORD passed = zu::GetTickDiff(it->second.LastTick, now);
        delay = std::min(delay, passed >= it->second.Interval ? 0 : it->second.Interval - passed);
    }
    return delay;
}

void TPluginThreadTimerMgr::Execute()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        const uint64_t generation = FGeneration;
        // RunPass takes FLock itself and std::mutex is not recursive, so it must be free here. The
        // handlers' own calls to the setters need it too.
        lock.unlock();
        RunPass();
        lock.lock();
        FDoneGeneration = generation;
        if (FStopping)
            break;
        // A change since the pass began (a timer enabled, WakeUp) means
        // another pass at once; else sleep until the first timer is due, or
        // without end while none runs.
        const auto changed = [&] { return FStopping || FGeneration != generation; };
        if (changed())
            continue;
        if (FRunningTimers.empty()) {
            FWake.wait(lock, changed);
        } else {
            const win::DWORD delay = NextDelayLocked();
            // A timer fell due after the pass had read the clock: go round again without sleeping.
            if (delay == 0)
                continue;
            FWake.wait_for(lock, std::chrono::milliseconds(delay), changed);
        }
        FWakeUps.fetch_add(1);
    }
}

void TPluginThreadTimerMgr::RunPass()
{
    std::vector<TDue> due;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // One reading of the clock for the whole pass: the timers due
        // together fire together, in the pass's order.
        const win::DWORD now = win::GetTickCount();
        // Walking from the end puts the timer enabled last first; testing i before the decrement
        // lets the unsigned index stop at 0.
        for (size_t i = FRunningTimers.size(); i-- > 0;) {
            auto it = FTimers.find(FRunningTimers[i]);
            if (it == FTimers.end())
                continue;
            TEntry &e = it->second;
            if (zu::GetTickDiff(e.LastTick, now) < e.Interval)
                continue;
            // The new period starts at the time of this pass, so lateness is not made up: a 1000
            // ms timer seen at 1030 is next due at 2030. A timer without a handler is restarted
            // too, or NextDelayLocked would keep returning 0 and the loop would never sleep.
            e.LastTick = now;
            if (e.HasHandler)
                due.push_back(TDue{it->first, e.Period});
        }
        if (due.empty())
            return;
        // FDue stays filled until the handlers have run, which is what Current reports from; it is
        // cleared below even when Synchronize throws.
        FDue = due;
    }
    // The handlers run on the main thread while the thread waits, without
    // the lock: they may enable, disable or free any timer.
    try {
        Synchronize([this] { Fire(); });
    } catch (...) {
        zu::Swallowed("TPluginThreadTimerMgr::RunPass");
    }
    std::lock_guard<std::mutex> lock(FLock);
    FDue.clear();
}

void TPluginThreadTimerMgr::Fire()
{
    std::vector<TDue> due;
    {
        std::lock_guard<std::mutex> lock(FLock);
        due = FDue;
    }
    for (const TDue &d : due) {
        // Asked before each handler, so a stop requested during the loop drops the remaining
        // firings.
        if (Terminated())
            return;
        TPluginThreadTimer *timer = nullptr;
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FTimers.find(d.Id);
            // An earlier handler of this same pass may have changed this timer. If it was chosen
            // with Period 3 and a SetInterval has since made it 4, this firing is skipped and the
            // new period runs in full.
            if (it == FTimers.end() || !it->second.Enabled || !it->second.HasHandler || it->second.Period != d.Period)
                continue;
            // The pointer outlives the lock because timers are freed on this same thread, and no
            // other handler runs between the lookup and the call.
            timer = it->second.Timer;
        }
        // A copy: the handler may free its own timer, and the handler with it.
        const vcl::TNotifyEvent handler = timer->FOnTimer;
        try {
            if (handler)
                handler(timer);
        } catch (...) {
            // one broken handler does not keep the others from firing
            zu::Swallowed("TPluginThreadTimerMgr::Fire");
        }
    }
}

// ================================================================ the program's manager

namespace {

std::unique_ptr<TPluginThreadTimerMgr> GThreadTimerMgr;

} // namespace

TPluginThreadTimerMgr *ThreadTimerMgr()
{
    // The creation has no lock of its own, so calls belong on the user-interface thread. A call
    // after FreeThreadTimerMgr makes a new manager.
    if (!GThreadTimerMgr)
        GThreadTimerMgr = std::make_unique<TPluginThreadTimerMgr>();
    return GThreadTimerMgr.get();
}

void FreeThreadTimerMgr()
{
    GThreadTimerMgr.reset();
}
