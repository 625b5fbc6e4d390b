// The animation timer thread on a fake clock: which timers fire, when and in
// which order; timers freed while due or from their own handler; and the
// stop at exit while a firing waits for the main thread.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "Pump.h"
#include "ZRCSynThreadTimer.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

namespace {

class ThreadTimers : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Timers.clear();
        Mgr.reset();
    }

    // A timer of Interval ms whose handler logs "Name@tick" (ticks from the start).
    TPluginThreadTimer *Add(const std::string &Name, win::DWORD Interval)
    {
        Timers.push_back(std::make_unique<TPluginThreadTimer>(Mgr.get()));
        TPluginThreadTimer *t = Timers.back().get();
        t->SetInterval(Interval);
        t->SetOnTimer([this, Name](vcl::TObject *) { Log.push_back(Name + "@" + std::to_string(Clock.Now() - Start)); });
        return t;
    }
    // Moves the clock and serves the thread until a pass that saw it ended.
    void Advance(win::DWORD Ms)
    {
        Clock.Advance(Ms);
        const uint64_t mark = Mgr->WakeUp();
        ASSERT_TRUE(kit::PumpUntil([&] { return Mgr->PassDoneSince(mark); }));
    }
    void Free(TPluginThreadTimer *T)
    {
        for (auto &owned : Timers)
            if (owned.get() == T)
                owned.reset();
    }

    static constexpr win::DWORD Start = 5000;
    kit::FakeClock Clock{Start};
    std::unique_ptr<TPluginThreadTimerMgr> Mgr = std::make_unique<TPluginThreadTimerMgr>();
    std::vector<std::unique_ptr<TPluginThreadTimer>> Timers;
    std::vector<std::string> Log;
};

TEST_F(ThreadTimers, ATimerStartsDisabledWithASecondAndNeedsAManager)
{
    TPluginThreadTimer t(Mgr.get());
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 1000u);
    EXPECT_EQ(t.LastTick(), Start);
    EXPECT_EQ(Mgr->TimerCount(), 1u);
    EXPECT_THROW(TPluginThreadTimer{nullptr}, vcl::Exception);
}

TEST_F(ThreadTimers, SeveralTimersFireAtTheirPaceTheLastEnabledFirst)
{
    TPluginThreadTimer *a = Add("A", 100), *b = Add("B", 30), *c = Add("C", 50);
    a->SetEnabled(true);
    b->SetEnabled(true);
    c->SetEnabled(true);
    for (int step = 0; step < 20; ++step)
        Advance(10);
    // at 100 and 200 A and C are due together, at 150 B and C: C goes first
    EXPECT_EQ(Log, (std::vector<std::string>{"B@30", "C@50", "B@60", "B@90", "C@100", "A@100", "B@120", "C@150",
                                             "B@150", "B@180", "C@200", "A@200"}));
}

TEST_F(ThreadTimers, NothingFiresBeforeTheIntervalAndAJumpFiresOnce)
{
    TPluginThreadTimer *a = Add("A", 100);
    a->SetEnabled(true);
    Advance(99);
    EXPECT_TRUE(Log.empty());
    Advance(1);
    Advance(350); // late: one firing, and the next period starts from it
    Advance(99);
    Advance(1);
    EXPECT_EQ(Log, (std::vector<std::string>{"A@100", "A@450", "A@550"}));
}

TEST_F(ThreadTimers, ReEnablingOrChangingTheIntervalStartsAFreshPeriod)
{
    TPluginThreadTimer *a = Add("A", 100);
    a->SetEnabled(true);
    Advance(60);
    a->SetEnabled(false);
    EXPECT_EQ(Mgr->RunningCount(), 0u);
    a->SetEnabled(true);
    Advance(60); // 120: only 60 since it was enabled again
    EXPECT_TRUE(Log.empty());
    Advance(40);
    EXPECT_EQ(Log, (std::vector<std::string>{"A@160"}));

    a->SetInterval(0); // ignored: neither the interval nor the period changes
    EXPECT_EQ(a->Interval(), 100u);
    Advance(50);
    a->SetInterval(0);
    Advance(50);
    EXPECT_EQ(Log.back(), "A@260");
    Advance(50);
    a->SetInterval(80); // restarts: due 80 from 310
    Advance(70);
    EXPECT_EQ(Log.back(), "A@260");
    Advance(10);
    EXPECT_EQ(Log.back(), "A@390");
}

TEST_F(ThreadTimers, ADisabledOrHandlerlessTimerNeverFires)
{
    TPluginThreadTimer *a = Add("A", 10);
    TPluginThreadTimer *b = Add("B", 10);
    b->SetOnTimer(nullptr);
    b->SetEnabled(true);
    Advance(50);
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(a->Enabled());
}

TEST_F(ThreadTimers, AHandlerThatFreesItsOwnTimerOrAnotherDueOneIsSafe)
{
    TPluginThreadTimer *a = Add("A", 50), *b = Add("B", 50), *c = Add("C", 50);
    a->SetEnabled(true);
    b->SetEnabled(true);
    c->SetEnabled(true);
    // C fires first (enabled last) and frees B, due in the same pass, and
    // itself; A still fires.
    c->SetOnTimer([&](vcl::TObject *) {
        Log.push_back("C");
        Free(b);
        Free(c);
    });
    Advance(50);
    EXPECT_EQ(Log, (std::vector<std::string>{"C", "A@50"}));
    EXPECT_EQ(Mgr->TimerCount(), 1u);
    Advance(50);
    EXPECT_EQ(Log.back(), "A@100");
}

// A handler restarts the period of a timer due in the same pass: that timer
// waits for its fresh period.
TEST_F(ThreadTimers, ATimerRestartedByAnEarlierHandlerOfThePassWaitsItsNewPeriod)
{
    TPluginThreadTimer *a = Add("A", 50), *b = Add("B", 50);
    a->SetEnabled(true);
    b->SetEnabled(true);
    b->SetOnTimer([&](vcl::TObject *) {
        Log.push_back("B");
        a->SetEnabled(false);
        a->SetEnabled(true);
    });
    Advance(50);
    EXPECT_EQ(Log, (std::vector<std::string>{"B"}));
    Advance(50);
    // A, enabled again last, goes first now
    EXPECT_EQ(Log, (std::vector<std::string>{"B", "A@100", "B"}));
}

// The firing chosen by the thread waits for the main thread; meanwhile the
// main thread frees that timer and makes a new one, which may take the same
// memory: the waiting firing must call nobody.
TEST_F(ThreadTimers, ATimerFreedWhileItsFiringWaitsIsNeverConfusedWithANewOne)
{
    for (int round = 0; round < 20; ++round) {
        TPluginThreadTimer *a = Add("A", 10);
        a->SetEnabled(true);
        const uint64_t id = a->Id();
        Clock.Advance(10);
        const uint64_t mark = Mgr->WakeUp();
        ASSERT_TRUE(kit::WaitUntil([&] { return Mgr->Current() == id; }));
        Free(a);
        TPluginThreadTimer *fresh = Add("Fresh", 10);
        fresh->SetEnabled(true);
        EXPECT_NE(fresh->Id(), id);
        ASSERT_TRUE(kit::PumpUntil([&] { return Mgr->PassDoneSince(mark); }));
        EXPECT_TRUE(Log.empty()) << "round " << round << ": " << Log.front();
        Free(fresh);
    }
}

TEST_F(ThreadTimers, AHandlerThatRaisesIsCountedAndTheOthersStillFire)
{
    TPluginThreadTimer *a = Add("A", 20), *b = Add("B", 20);
    a->SetEnabled(true);
    b->SetEnabled(true);
    b->SetOnTimer([](vcl::TObject *) { throw vcl::Exception("broken handler"); });
    const uint64_t before = zu::SwallowedCount();
    Advance(20);
    EXPECT_EQ(Log, (std::vector<std::string>{"A@20"}));
    EXPECT_EQ(zu::SwallowedCount(), before + 1);
}

// The program ends while a firing waits for the main thread: the manager
// stops its thread, the waiting firing calls nobody, and a timer that
// outlived the manager is detached and may still be freed.
TEST_F(ThreadTimers, StoppingAtExitServesTheWaitingCallAndFiresNothing)
{
    TPluginThreadTimer *a = Add("A", 10);
    a->SetEnabled(true);
    Clock.Advance(10);
    Mgr->WakeUp();
    ASSERT_TRUE(kit::WaitUntil([&] { return Mgr->Current() == a->Id(); }));
    Mgr.reset();
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(a->Manager(), nullptr);
    EXPECT_FALSE(a->Enabled());
    a->SetEnabled(true); // nothing left to run it
    Timers.clear();
}

TEST_F(ThreadTimers, AManagerWithoutARunningTimerNeverWakes)
{
    // Timers made and changed while disabled do not wake the thread; the
    // thread wakes for an enabled timer and for WakeUp only.
    TPluginThreadTimer *a = Add("A", 1000);
    a->SetInterval(500);
    a->SetOnTimer([](vcl::TObject *) {});
    Add("B", 20);
    EXPECT_EQ(Mgr->WakeUps(), 0u);
    a->SetEnabled(true);
    EXPECT_TRUE(kit::WaitUntil([&] { return Mgr->WakeUps() >= 1; }));
}

TEST(ThreadTimerMgrGlobal, IsMadeOnFirstUseAndFreedOnRequest)
{
    TPluginThreadTimerMgr *mgr = ThreadTimerMgr();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ThreadTimerMgr(), mgr);
    {
        TPluginThreadTimer t(mgr);
        EXPECT_EQ(mgr->TimerCount(), 1u);
    }
    FreeThreadTimerMgr();
}

} // namespace
