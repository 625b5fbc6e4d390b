// Forms and the application: creation hooks, ShowModal and how it ends,
// Close actions, Release, the quit code through nested loops, synchronised
// calls served inside a modal loop, timers, the move/size loop with the
// form's constraints, exceptions reported per message.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "UiReset.h"

#include "FakeClock.h"
#include "vcl/ExtCtrls.h"
#include "PostedCalls.h"
#include "vcl/Forms.h"
#include "vcl/Thread.h"
#include "win/WinDialogs.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

Strings *Trace = nullptr;

class TProbe : public TComponent
{
public:
    using TComponent::TComponent;
    void Loaded() override
    {
        TComponent::Loaded();
        Trace->push_back("probe loaded");
    }
};

class TTestForm : public TForm
{
public:
    explicit TTestForm(TComponent *Owner) : TForm(Owner)
    {
        Trace->push_back("constructor");
        SetBorderStyle(bsNone);
        SetBounds(200, 150, 300, 200);
        Probe = new TProbe(this);
        OnCreate = [](TObject *) { Trace->push_back("OnCreate"); };
        OnDestroy = [](TObject *) { Trace->push_back("OnDestroy"); };
        OnShow = [](TObject *) { Trace->push_back("OnShow"); };
        OnHide = [](TObject *) { Trace->push_back("OnHide"); };
    }
    void Loaded() override
    {
        TForm::Loaded();
        Trace->push_back("form loaded");
    }
    TProbe *Probe;
};

class Forms_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Trace = &Log;
        kit::ResetUiThread();
    }
    void TearDown() override
    {
        Posted.Reset();
        Owned.clear();
        ResetThreadWindows();
        Application->Reset();
        Trace = nullptr;
    }
    TTestForm *New()
    {
        auto *f = CreateForm<TTestForm>(nullptr);
        Owned.emplace_back(f);
        return f;
    }
    // Posts a call that runs when a loop reaches it.
    void Later(std::function<void()> Fn) { Posted.Later(std::move(Fn)); }
    std::vector<std::unique_ptr<TTestForm>> Owned;
    kit::PostedCalls Posted;
    kit::FakeClock Clock{70000};
    Strings Log;
};

TEST_F(Forms_, CreationHooksRunInThePlatformsOrder)
{
    TTestForm *f = New();
    EXPECT_EQ(Log, (Strings{"constructor", "form loaded", "probe loaded", "OnCreate"}));
    EXPECT_FALSE(f->HasState(csLoading));
    EXPECT_FALSE(f->HandleAllocated()); // no window until shown
    Log.clear();
    f->Show();
    EXPECT_EQ(Log, (Strings{"OnShow"}));
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_EQ(Screen->ActiveForm(), f);
    EXPECT_EQ(Screen->FormCount(), 1);
}

// A form made without CreateForm (its creation hooks never ran) refuses to
// show at once, by Show, ShowModal or its Visible, instead of showing
// nothing or running a modal loop with no window on the screen and every
// other window disabled.
TEST_F(Forms_, AFormWhoseCreationNeverEndedRefusesToShow)
{
    auto *other = New();
    other->Show();
    const std::unique_ptr<TTestForm> owned(new TTestForm(nullptr));
    TTestForm &made = *owned;
    Log.clear();
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Show", [&] { made.Show(); }},
        {"ShowModal", [&] { made.ShowModal(); }},
        {"Visible", [&] { made.SetVisible(true); }},
    };
    for (const auto &[name, way] : ways) {
        SCOPED_TRACE(name);
        bool entered = false;
        Later([&] { entered = true; made.ModalResult = mrCancel; });
        EXPECT_THROW(way(), EInvalidOperation);
        // no loop ran and nothing was disabled or shown
        EXPECT_FALSE(entered);
        Posted.Reset();
        EXPECT_FALSE(made.HandleAllocated());
        EXPECT_FALSE(made.Visible());
        EXPECT_EQ(made.FormState() & fsModal, 0u);
        EXPECT_TRUE(IsWindowEnabled(other->Handle()));
    }
    EXPECT_TRUE(Log.empty());
    // the same class made through CreateForm shows
    TTestForm *f = New();
    Later([&] {
        EXPECT_TRUE(IsWindowVisible(f->Handle()));
        f->ModalResult = mrOk;
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
}

TEST_F(Forms_, ShowModalEndsOnModalResult)
{
    TTestForm *f = New();
    Later([&] { f->ModalResult = mrOk; });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(f->FormState() & fsModal, 0u);
}

TEST_F(Forms_, ShowModalEndsOnCloseWithTheCloseQuery)
{
    TTestForm *f = New();
    int asks = 0;
    f->OnCloseQuery = [&](TObject *, bool &can) { can = ++asks > 1; };
    f->OnClose = [&](TObject *, TCloseAction &) { Log.push_back("OnClose"); };
    Later([&] { f->Close(); }); // refused by OnCloseQuery
    Later([&] { f->Close(); }); // accepted
    Log.clear();
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(asks, 2);
    // a refused close query ends the close: OnClose hears only the accepted one
    EXPECT_EQ(Log, (Strings{"OnShow", "OnClose", "OnHide"}));
}

TEST_F(Forms_, ShowModalDisablesTheOtherFormsAndRestoresActivation)
{
    TTestForm *main = New();
    main->Show();
    TTestForm *dlg = New();
    bool mainDisabled = false;
    Later([&] {
        mainDisabled = !IsWindowEnabled(main->Handle());
        dlg->ModalResult = mrYes;
    });
    EXPECT_EQ(dlg->ShowModal(), mrYes);
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(GetActiveWindow(), main->Handle());
    // a click on the disabled owner during the modal loop reaches nothing
    Later([&] { InputClick(250, 200); });
    int clicks = 0;
    main->OnClick = [&](TObject *) { ++clicks; };
    Later([&] { dlg->ModalResult = mrNo; });
    dlg->SetBounds(600, 500, 100, 100);
    dlg->ShowModal();
    EXPECT_EQ(clicks, 0);
}

// Modal windows opened one inside the other (a settings dialog, its search
// dialog, the search's question box) stay above the windows they block: each
// is owned by the window it blocks while it is modal, a window raised over
// it brings it along, and a click on a blocked window brings the modal one
// forward instead of being lost.
TEST_F(Forms_, AModalWindowStaysAboveTheWindowsItBlocks)
{
    const auto above = [](HWND Upper, HWND Lower) {
        const std::vector<HWND> tops = GetTopLevelWindows(); // top first
        const auto at = [&](HWND W) { return std::find(tops.begin(), tops.end(), W) - tops.begin(); };
        return at(Upper) < at(Lower);
    };
    TTestForm *main = New();
    main->Show();
    TTestForm *settings = New();
    settings->SetBounds(260, 180, 300, 200);
    TTestForm *search = New();
    search->SetBounds(320, 210, 300, 200);
    HWND question = nullptr;
    bool checked = false;
    Later([&] {
        EXPECT_EQ(GetWindow(settings->Handle(), GW_OWNER), main->Handle());
        Later([&] {
            EXPECT_EQ(GetWindow(search->Handle(), GW_OWNER), settings->Handle());
            Later([&] {
                question = GetActiveWindow();
                EXPECT_EQ(GetWindow(question, GW_OWNER), search->Handle());
                // the blocked windows raised (as a desktop does on a click)
                for (TTestForm *f : {main, settings, search}) {
                    SetWindowPos(f->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                    EXPECT_TRUE(above(question, f->Handle())) << f->Left();
                }
                // a click on the search dialog's corner, outside the question
                SetActiveWindow(search->Handle());
                InputClick(325, 395);
                Application->ProcessMessages();
                EXPECT_EQ(GetActiveWindow(), question);
                EXPECT_TRUE(above(question, search->Handle()));
                checked = true;
                InputKeyPress(VK_ESCAPE);
            });
            EXPECT_EQ(Application->MessageBox("found", "question", MB_OKCANCEL), IDCANCEL);
            search->ModalResult = mrOk;
        });
        search->ShowModal();
        settings->ModalResult = mrOk;
    });
    EXPECT_EQ(settings->ShowModal(), mrOk);
    EXPECT_TRUE(checked);
    // owned only while modal
    EXPECT_EQ(GetWindow(settings->Handle(), GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(search->Handle(), GW_OWNER), nullptr);
    EXPECT_EQ(GetActiveWindow(), main->Handle());
}

// A stay-on-top window the modal form blocks (a room's welcome note counting
// down) gives way to the form for its loop: a click on the form where the
// two overlap reaches the form, as the desktop shows the activated form on
// top; afterwards the note stays on top again.
TEST_F(Forms_, AModalFormStandsAboveTheStayOnTopWindowsItBlocks)
{
    TTestForm *main = New();
    main->Show();
    TTestForm *note = New();
    note->SetBounds(300, 220, 200, 100);
    note->SetFormStyle(fsStayOnTop);
    note->Show();
    TTestForm *question = New();
    question->SetBounds(250, 200, 300, 150);
    int clicks = 0;
    question->OnClick = [&](TObject *) { ++clicks; };
    bool checked = false;
    Later([&] {
        const std::vector<HWND> tops = GetTopLevelWindows(); // top first
        EXPECT_EQ(tops.front(), question->Handle());
        EXPECT_EQ(WindowFromPoint(POINT{400, 270}), question->Handle());
        InputClick(400, 270);
        Application->ProcessMessages();
        checked = true;
        question->ModalResult = mrOk;
    });
    EXPECT_EQ(question->ShowModal(), mrOk);
    EXPECT_TRUE(checked);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(GetWindowLongPtrA(note->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetTopLevelWindows().front(), note->Handle());
}

// A window opened by a message that the modal loop serves, in the same
// step that ends the loop (a game started as its waiting box closes), stays
// active and on top: the activation does not go back to the window active
// before the modal form, over it.
TEST_F(Forms_, AWindowOpenedInsideAModalLoopKeepsTheActivation)
{
    TTestForm *main = New();
    main->Show();
    TTestForm *dlg = New();
    dlg->SetBounds(600, 500, 100, 100);
    TTestForm *game = New();
    game->SetBounds(250, 180, 100, 80);
    Later([&] {
        dlg->Close();
        game->Show();
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(GetActiveWindow(), game->Handle());
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(WindowFromPoint(POINT{300, 220}), game->Handle());
    int gameClicks = 0, mainClicks = 0;
    game->OnClick = [&](TObject *) { ++gameClicks; };
    main->OnClick = [&](TObject *) { ++mainClicks; };
    InputClick(300, 220);
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(gameClicks, 1);
    EXPECT_EQ(mainClicks, 0);
}

TEST_F(Forms_, ClosingAModalFormKeepsTheProgramActive)
{
    TTestForm *main = New();
    main->Show();
    ASSERT_EQ(GetActiveWindow(), main->Handle());
    Strings heard;
    Application->OnActivate = [&](TObject *) { heard.push_back("activate"); };
    Application->OnDeactivate = [&](TObject *) { heard.push_back("deactivate"); };
    TTestForm *dlg = New();
    dlg->SetBounds(300, 200, 100, 80);
    for (int round = 0; round < 2; ++round) {
        Later([&] { dlg->ModalResult = mrOk; });
        EXPECT_EQ(dlg->ShowModal(), mrOk);
        MSG m;
        while (Application->ProcessMessage(m)) {
        }
        EXPECT_EQ(heard, Strings{}) << "round " << round;
        EXPECT_EQ(GetActiveWindow(), main->Handle());
        EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    }
    Application->OnActivate = nullptr;
    Application->OnDeactivate = nullptr;
}

TEST_F(Forms_, ApplicationTerminateEndsTheModalLoopAndTheQuitCodeReachesTheOuterLoop)
{
    TTestForm *f = New();
    Later([] { PostQuitMessage(42); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->ExitCode(), 42);
    MSG m;
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0)); // re-posted for the loop outside
    EXPECT_EQ(m.wParam, 42u);
    Application->Reset();
    TTestForm *g = New();
    Later([] { Application->Terminate(); });
    EXPECT_EQ(g->ShowModal(), mrCancel);
}

TEST_F(Forms_, ReleaseFreesTheFormAfterTheCurrentMessage)
{
    auto *f = CreateForm<TTestForm>(nullptr); // freed by Release
    f->Show();
    bool goneInside = true;
    Later([&] {
        f->Release();
        goneInside = std::find(Log.begin(), Log.end(), "OnDestroy") != Log.end();
    });
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_FALSE(goneInside);
    EXPECT_NE(std::find(Log.begin(), Log.end(), "OnDestroy"), Log.end());
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(Forms_, CloseActionsOfAPlainForm)
{
    struct Case
    {
        TCloseAction Action;
        bool Visible;
        bool Freed;
        bool Minimized;
    } cases[] = {
        {caNone, true, false, false},
        {caHide, false, false, false},
        {caMinimize, true, false, true},
        {caFree, false, true, false},
    };
    for (const Case &c : cases) {
        auto *f = CreateForm<TTestForm>(nullptr);
        bool freed = false;
        f->OnDestroy = [&](TObject *) { freed = true; };
        f->OnClose = [&](TObject *, TCloseAction &a) { a = c.Action; };
        f->Show();
        f->Close();
        MSG m;
        while (Application->ProcessMessage(m)) {
        }
        EXPECT_EQ(freed, c.Freed) << c.Action;
        if (!freed) {
            EXPECT_EQ(f->Visible(), c.Visible) << c.Action;
            EXPECT_EQ(f->WindowState() == wsMinimized, c.Minimized) << c.Action;
            delete f;
        }
    }
    // closing the main form ends the application
    TTestForm *mainForm = New();
    Application->SetMainForm(mainForm);
    mainForm->Show();
    mainForm->Close();
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(Forms_, SynchronizeFromAWorkerIsServedInsideAModalLoop)
{
    TTestForm *f = New();
    std::atomic<bool> ran{false};
    std::thread::id where;
    std::thread worker;
    Later([&] {
        worker = std::thread([&] {
            TThread::Synchronize(nullptr, [&] {
                where = std::this_thread::get_id();
                ran = true;
                f->ModalResult = mrOk; // the call itself ends the loop
            });
        });
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    worker.join();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(Forms_, TimersFireOnTheFakeClockAndNeverReenter)
{
    TTestForm *f = New();
    TTimer fast(nullptr), slow(nullptr);
    fast.SetInterval(100);
    slow.SetInterval(250);
    int depth = 0, maxDepth = 0;
    Strings order;
    fast.SetOnTimer([&](TObject *) {
        order.push_back("fast");
        maxDepth = std::max(maxDepth, ++depth);
        if (order.size() == 1) {
            Clock.Advance(200); // fast is due again, slow too, while still inside
            MSG m;
            while (Application->ProcessMessage(m)) {
            }
        }
        --depth;
    });
    slow.SetOnTimer([&](TObject *) {
        order.push_back("slow");
        f->ModalResult = mrOk;
    });
    Later([&] { Clock.Advance(100); });
    f->ShowModal();
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(order, (Strings{"fast", "slow"}));
    fast.SetEnabled(false);
    size_t n = order.size();
    Clock.Advance(1000);
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(std::count(order.begin() + static_cast<long>(n), order.end(), "fast"), 0);
}

TEST_F(Forms_, SizingAFormHonoursItsConstraints)
{
    TTestForm *f = New();
    f->SetBorderStyle(bsSizeable);
    f->Constraints()->SetMinWidth(250);
    f->Constraints()->SetMaxWidth(320);
    f->Show();
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    RECT r;
    GetWindowRect(f->Handle(), &r);
    InputDrag(r.right - 2, r.top + 100, r.right + 200, r.top + 100, 2);
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(f->Width(), 320);
    InputDrag(r.left + 320 - 2, r.top + 100, r.left + 20, r.top + 100, 2);
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(f->Width(), 250);
}

TEST_F(Forms_, ExceptionsAreReportedPerMessage)
{
    TTestForm *f = New();
    f->Show();
    f->OnClick = [](TObject *) { throw Exception("boom"); };
    std::string seen;
    Application->OnException = [&](TObject *, const std::exception &e) { seen = e.what(); };
    InputClick(250, 200);
    int after = 0;
    Later([&] { ++after; });
    MSG m;
    while (Application->ProcessMessage(m)) {
    }
    EXPECT_EQ(seen, "boom");
    EXPECT_EQ(after, 1); // the loop went on
}

TEST_F(Forms_, MinimizeAndRestoreTheApplication)
{
    TTestForm *a = New();
    TTestForm *b = New();
    a->Show();
    b->Show();
    Application->SetMainForm(a);
    Application->Minimize();
    EXPECT_TRUE(IsIconic(a->Handle()));
    EXPECT_TRUE(IsIconic(b->Handle()));
    Application->Restore();
    EXPECT_FALSE(IsIconic(a->Handle()));
    EXPECT_FALSE(IsIconic(b->Handle()));
    EXPECT_EQ(GetActiveWindow(), a->Handle());
}

} // namespace
