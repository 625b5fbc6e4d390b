// The deferred free of the application (ReleaseLater) and trackers across a
// dispatched message: a component freed by its own message handler, one
// released from inside a message (freed once, after it), one freed by its
// owner before its release comes, one released from a call a worker queued,
// and the form's Release through the same routine.
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "PostedCalls.h"
#include "Pump.h"
#include "vcl/Forms.h"
#include "vcl/Thread.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;

namespace {

constexpr UINT WM_PING = WM_USER + 77;

// Counts its frees, so a double free shows as a count (and under the
// sanitizers as a report).
class TCounted : public TComponent
{
public:
    TCounted(TComponent *AOwner, int *Frees) : TComponent(AOwner), FFrees(Frees) {}
    ~TCounted() override { ++*FFrees; }
    VCL_CLASS(TCounted)

private:
    int *FFrees;
};

// A form whose handler of WM_PING calls OnPing, then touches itself again
// unless its tracker says the handler freed it.
class TPingForm : public TForm
{
public:
    using TForm::TForm;
    VCL_CLASS(TPingForm)
    std::function<void()> OnPing;
    bool TouchedAfterPing = false;
    bool *SawItselfGone = nullptr;

protected:
    void WndProc(TMessage &Message) override
    {
        if (Message.Msg != WM_PING) {
            TForm::WndProc(Message);
            return;
        }
        TTracker self(this);
        bool *sawGone = SawItselfGone; // nothing of the form is read once it is gone
        if (OnPing)
            OnPing();
        if (self.Deleted()) {
            *sawGone = true;
            return;
        }
        TouchedAfterPing = true;
    }
};

class ReleaseLater_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetThreadWindows();
        SetInputThread(GetCurrentThreadId());
        ResetScreenModel();
        Application->Initialize();
        Application->Reset();
    }
    void TearDown() override
    {
        Posted.Reset();
        ResetThreadWindows();
        Application->Reset();
    }
    // Runs the queue dry.
    static void Drain()
    {
        MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
    }
    kit::PostedCalls Posted;
    kit::FakeClock Clock{70000};
};

TEST_F(ReleaseLater_, ATrackerSeesTheFormItsOwnHandlerFreed)
{
    auto *f = CreateForm<TPingForm>(nullptr);
    bool gone = false;
    f->SawItselfGone = &gone;
    f->OnPing = [f] { delete f; };
    SendMessageA(f->Handle(), WM_PING, 0, 0);
    EXPECT_TRUE(gone);
    EXPECT_EQ(Screen->FormCount(), 0);

    // the same handler that leaves the form alone carries on with it
    auto keep = std::unique_ptr<TPingForm>(CreateForm<TPingForm>(nullptr));
    keep->SawItselfGone = &gone;
    gone = false;
    SendMessageA(keep->Handle(), WM_PING, 0, 0);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(keep->TouchedAfterPing);
}

TEST_F(ReleaseLater_, FreesOnceAfterTheMessageBeingHandled)
{
    int frees = 0;
    auto *c = new TCounted(nullptr, &frees);
    int freesInside = -1;
    int freesInNextCall = -1;
    Posted.Later([&] {
        Application->ReleaseLater(c);
        Application->ReleaseLater(c); // asked twice, freed once
        c->SetName("StillWhole");     // the handler may go on using it
        freesInside = frees;
    });
    Drain();
    EXPECT_EQ(freesInside, 0);
    EXPECT_EQ(frees, 1);
    EXPECT_EQ(Application->ReleasePending(), 0);

    // a call posted before the release runs while the component lives
    frees = 0;
    c = new TCounted(nullptr, &frees);
    Posted.Later([&] { Application->ReleaseLater(c); });
    Posted.Later([&] { freesInNextCall = frees; });
    Drain();
    EXPECT_EQ(freesInNextCall, 0);
    EXPECT_EQ(frees, 1);
}

TEST_F(ReleaseLater_, SkipsAComponentFreedByItsOwnerMeanwhile)
{
    int frees = 0;
    auto *owner = new TComponent(nullptr);
    auto *c = new TCounted(owner, &frees);
    auto *sibling = new TCounted(owner, &frees);
    Application->ReleaseLater(c);
    Application->ReleaseLater(owner);
    Application->ReleaseLater(sibling);
    delete owner; // takes both children with it, before the releases run
    EXPECT_EQ(frees, 2);
    Drain();
    EXPECT_EQ(frees, 2);
    EXPECT_EQ(Application->ReleasePending(), 0);
}

TEST_F(ReleaseLater_, ComesFromACallAWorkerQueued)
{
    int frees = 0;
    auto *c = new TCounted(nullptr, &frees);
    const TTracker tracker(c);
    std::atomic<bool> asked{false};
    std::thread worker([&] {
        TThread::Queue(tracker, [&] {
            Application->ReleaseLater(c);
            asked = true;
        });
    });
    worker.join();
    // the queued call runs in the loop's service of other threads' calls;
    // the free follows when the loop reaches the application's window
    ASSERT_TRUE(kit::PumpUntil([&] { return asked.load(); }));
    EXPECT_EQ(frees, 0);
    Drain();
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(tracker.Deleted());
}

TEST_F(ReleaseLater_, IsRefusedOnAnotherThread)
{
    int frees = 0;
    TCounted c(nullptr, &frees);
    bool refused = false;
    std::thread worker([&] {
        try {
            Application->ReleaseLater(&c);
        } catch (const EThread &) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(Application->ReleasePending(), 0);
}

TEST_F(ReleaseLater_, SurvivesTheLossOfTheApplicationsWindow)
{
    int frees = 0;
    auto *c = new TCounted(nullptr, &frees);
    Application->ReleaseLater(c);
    // the posted release goes with the thread's windows
    ResetThreadWindows();
    auto *d = new TCounted(nullptr, &frees);
    Application->ReleaseLater(d);
    Drain();
    EXPECT_EQ(frees, 2);
}

TEST_F(ReleaseLater_, AFormsReleaseGoesThroughIt)
{
    auto *f = CreateForm<TForm>(nullptr);
    f->Show();
    const TTracker tracker(f);
    f->Release();
    EXPECT_EQ(Application->ReleasePending(), 1);
    EXPECT_TRUE(tracker.Exists());
    Drain();
    EXPECT_TRUE(tracker.Deleted());
    EXPECT_EQ(Screen->FormCount(), 0);
}

} // namespace
