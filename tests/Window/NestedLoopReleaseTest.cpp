// What a handler frees while it waits. A handler that asks a question runs
// a nested message loop; what the program releases meanwhile (a page that
// closed, with its controls) is freed only once the outermost loop is all
// that runs, and a control freed outright under its own handler is not
// touched again by the dispatch that called the handler. Each case comes in
// through the real input path (mouse, double-click, right-click, key), and
// the sanitizers see any read of a freed control.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiReset.h"

#include "FakeClock.h"
#include "PostedCalls.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/Edits.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Thread.h"
#include "vcl/TestFont.h"
#include "win/WinDialogs.h"
#include "win/WinMenu.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;

namespace {

class TNestedLoopForm : public TForm
{
public:
    explicit TNestedLoopForm(TComponent *Owner) : TForm(Owner) { SetBorderStyle(bsNone); }
};

class NestedLoopRelease : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
        Form.reset(CreateForm<TNestedLoopForm>(nullptr));
        Form->SetBounds(100, 100, 400, 300);
        Form->Show();
        Question.reset(CreateForm<TNestedLoopForm>(nullptr));
        Question->SetBounds(200, 150, 160, 90);
    }
    void TearDown() override
    {
        Posted.Reset();
        Question.reset();
        Form.reset();
        ResetThreadWindows();
        Application->Reset();
    }
    void Later(std::function<void()> Fn) { Posted.Later(std::move(Fn)); }
    // The outermost loop: one message after the other until the queue is dry.
    static void Drain()
    {
        MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
    }
    // A question the handler asks: a modal form whose loop runs Inside,
    // then ends once what Inside posted has been served.
    void Ask(const std::function<void()> &Inside)
    {
        Later([this, Inside] {
            Inside();
            Later([this] { Question->ModalResult = mrOk; });
        });
        Question->ShowModal();
    }

    std::unique_ptr<TNestedLoopForm> Form, Question;
    kit::PostedCalls Posted;
    kit::FakeClock Clock{90000};
    TTestFontScope Font;
};

// ---------------------------------------------------------------- the loops

struct TLoopRow
{
    const char *Name;
    // Runs a nested loop that serves Inside, then ends by itself once what
    // Inside posted has been served.
    std::function<void(NestedLoopRelease &, std::function<void()>)> Run;
};

class NestedLoopKinds : public NestedLoopRelease, public ::testing::WithParamInterface<TLoopRow>
{
public:
    using NestedLoopRelease::Later;
    using NestedLoopRelease::Question;
};

const TLoopRow LoopRows[] = {
    {"ModalForm",
     [](NestedLoopRelease &T, std::function<void()> Inside) {
         auto &t = static_cast<NestedLoopKinds &>(T);
         t.Later([&t, Inside] {
             Inside();
             t.Later([&t] { t.Question->ModalResult = mrOk; });
         });
         t.Question->ShowModal();
     }},
    {"PlatformBox",
     [](NestedLoopRelease &T, std::function<void()> Inside) {
         auto &t = static_cast<NestedLoopKinds &>(T);
         t.Later([&t, Inside] {
             Inside();
             t.Later([] { InputKeyPress(VK_ESCAPE); });
         });
         Application->MessageBox("离开房间?", "t", MB_OKCANCEL);
     }},
    {"PopupMenu",
     [](NestedLoopRelease &T, std::function<void()> Inside) {
         auto &t = static_cast<NestedLoopKinds &>(T);
         TPopupMenu menu(nullptr);
         auto *item = new TMenuItem(&menu);
         item->SetCaption("&Copy");
         menu.Items()->Add(item);
         t.Later([&t, Inside] {
             Inside();
             t.Later([] { EndMenu(); });
         });
         menu.Popup(150, 150);
     }},
    {"HandlerServingMessages",
     [](NestedLoopRelease &T, std::function<void()> Inside) {
         auto &t = static_cast<NestedLoopKinds &>(T);
         bool done = false;
         t.Later([&t, &done, Inside] {
             Inside();
             t.Later([&done] { done = true; });
         });
         for (int i = 0; i < 10000 && !done; ++i)
             Application->HandleMessage();
     }},
};

// Released from inside a nested loop that a message of the outermost loop
// started: alive for as long as that loop and the handler under it run,
// freed once, by the outermost loop, right after.
TEST_P(NestedLoopKinds, WhatIsReleasedInsideIsFreedOnlyByTheOutermostLoop)
{
    const TLoopRow &row = GetParam();
    auto *panel = new TPanel(Form.get());
    panel->SetParent(Form.get());
    const TTracker tracker(panel);
    bool aliveInside = false, aliveAfterTheLoop = false, ran = false;
    Later([&] {
        row.Run(*this, [&] {
            Application->ReleaseLater(panel);
            // served after the release's own message
            Later([&] { aliveInside = tracker.Exists(); });
        });
        aliveAfterTheLoop = tracker.Exists();
        if (aliveAfterTheLoop)
            panel->SetName("StillInUse"); // the handler goes on with it
        ran = true;
    });
    Drain();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(aliveInside) << "freed inside the nested loop";
    EXPECT_TRUE(aliveAfterTheLoop) << "freed before the handler under the loop returned";
    EXPECT_TRUE(tracker.Deleted()) << "never freed";
    EXPECT_EQ(Application->ReleasePending(), 0);
}

// A form closed or released inside a nested loop leaves the screen at once,
// though its free waits for the loop: left standing, it would take the
// player's clicks and keys and answer none of them, over the window that
// holds the loop. The keyboard goes to a window that answers.
TEST_P(NestedLoopKinds, AFormReleasedInsideLeavesTheScreenAtOnce)
{
    const TLoopRow &row = GetParam();
    auto *box = CreateForm<TNestedLoopForm>(nullptr);
    box->SetBounds(240, 180, 80, 40);
    const TTracker tracker(box);
    HWND wnd = nullptr;
    bool shown = false, hiddenAtOnce = false, aliveInside = false, answering = false;
    Later([&] {
        row.Run(*this, [&] {
            box->Show();
            wnd = box->Handle();
            shown = IsWindowVisible(wnd) && GetActiveWindow() == wnd;
            box->Release();
            hiddenAtOnce = !box->Visible() && !IsWindowVisible(wnd);
            const HWND active = GetActiveWindow();
            answering = active != wnd && active && IsWindowVisible(active) && IsWindowEnabled(active);
            Later([&] {
                aliveInside = tracker.Exists();
                // left standing, it would keep the key that ends the loop
                if (aliveInside && IsWindowVisible(wnd))
                    box->Hide();
            });
        });
    });
    Drain();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hiddenAtOnce) << "the released form stays on the screen";
    EXPECT_TRUE(answering) << "the keyboard is on no window that answers";
    EXPECT_TRUE(aliveInside) << "freed inside the nested loop";
    EXPECT_TRUE(tracker.Deleted()) << "never freed";
}

INSTANTIATE_TEST_SUITE_P(Table, NestedLoopKinds, ::testing::ValuesIn(LoopRows),
                         [](const ::testing::TestParamInfo<TLoopRow> &I) { return std::string(I.param.Name); });

// A call a worker queued is a handler too, whoever serves it (a wait that
// serves the queued calls outside every message loop, as a thread's WaitFor
// does): a question it asks is a nested loop, and what is released meanwhile
// is freed once the call returned.
TEST_F(NestedLoopRelease, AQueuedCallsQuestionIsANestedLoop)
{
    auto *panel = new TPanel(Form.get());
    const TTracker tracker(panel);
    bool aliveInside = false, aliveAfterTheQuestion = false;
    TThread::ForceQueue(nullptr, [&] {
        Ask([&] {
            Application->ReleaseLater(panel);
            Later([&] { aliveInside = tracker.Exists(); });
        });
        aliveAfterTheQuestion = tracker.Exists();
    });
    EXPECT_TRUE(CheckSynchronize(0));
    EXPECT_TRUE(aliveInside) << "freed inside the question's loop";
    EXPECT_TRUE(aliveAfterTheQuestion) << "freed before the queued call returned";
    Drain();
    EXPECT_TRUE(tracker.Deleted()) << "never freed";
}

// Loops inside loops: the release waits for the last of them, and a release
// asked for from the outermost loop is freed there as before.
TEST_F(NestedLoopRelease, TheReleaseWaitsForEveryLoopAboveTheOutermost)
{
    auto *panel = new TPanel(Form.get());
    const TTracker tracker(panel);
    auto inner = std::unique_ptr<TNestedLoopForm>(CreateForm<TNestedLoopForm>(nullptr));
    inner->SetBounds(220, 170, 100, 60);
    std::vector<bool> alive;
    Later([&] {
        Ask([&] {
            Later([&] {
                Application->ReleaseLater(panel);
                Later([&] {
                    alive.push_back(tracker.Exists());
                    inner->ModalResult = mrOk;
                });
            });
            inner->ShowModal();
            alive.push_back(tracker.Exists()); // the inner loop returned, the outer one runs
        });
        alive.push_back(tracker.Exists());
    });
    Drain();
    EXPECT_EQ(alive, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(tracker.Deleted());

    auto *other = new TPanel(Form.get());
    const TTracker second(other);
    Later([&] { Application->ReleaseLater(other); });
    Drain();
    EXPECT_TRUE(second.Deleted());
}

// A modal form released while its loop runs (its page went, its owner
// freed it) ends that loop: hidden with a loop still waiting for it, it
// would leave every other window disabled with nothing to answer.
TEST_F(NestedLoopRelease, AModalFormReleasedEndsItsLoopAndLeavesTheScreen)
{
    auto *box = CreateForm<TNestedLoopForm>(nullptr);
    box->SetBounds(240, 180, 80, 40);
    const TTracker tracker(box);
    int result = -1;
    bool formEnabled = false, stillWaiting = false;
    Later([&] {
        Later([&] {
            box->Release();
            // served by the loop only where it goes on waiting: ends it
            Later([&] {
                if (tracker.Exists() && box->ModalResult == mrNone) {
                    stillWaiting = true;
                    box->ModalResult = mrOk;
                }
            });
        });
        result = box->ShowModal();
        formEnabled = IsWindowEnabled(Form->Handle()) != FALSE;
    });
    Drain();
    EXPECT_FALSE(stillWaiting) << "the released form's loop went on waiting";
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(formEnabled);
    EXPECT_TRUE(tracker.Deleted());
    EXPECT_EQ(GetActiveWindow(), Form->Handle());
}

// A modal form released or ended from outside (its page went) while a later
// box stands over it: it leaves the screen at once, the box above keeps the
// keyboard, and its own loop ends in turn, unanswered, even where its close
// query would refuse a close.
TEST_F(NestedLoopRelease, AModalFormReleasedUnderAnotherBoxLeavesTheScreenAtOnce)
{
    for (const bool released : {true, false})
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(std::string(released ? "released" : "ended from outside") +
                     (refuses ? ", its close query refuses" : ", its close query agrees"));
        auto *box = CreateForm<TNestedLoopForm>(nullptr);
        box->SetBounds(240, 180, 80, 40);
        if (refuses)
            box->OnCloseQuery = [](TObject *, bool &CanClose) { CanClose = false; };
        const TTracker tracker(box);
        int result = -1;
        bool goneAtOnce = false, questionKeeps = false, heldOnScreen = false;
        Later([&] {
            // inside the form's loop: a question over it
            Later([&] {
                // inside the question's loop: the form's page goes
                Later([&] {
                    if (released)
                        box->Release();
                    else
                        box->EndModalFromOutside();
                    goneAtOnce = !IsWindowVisible(box->Handle());
                    questionKeeps = GetActiveWindow() == Question->Handle();
                    Later([&] { Question->ModalResult = mrOk; });
                });
                Question->ShowModal();
                // served by the released form's loop only where it goes on
                // waiting
                Later([&] {
                    if (tracker.Exists() && box->ModalResult == mrNone) {
                        heldOnScreen = true;
                        box->OnCloseQuery = nullptr;
                        box->ModalResult = mrOk;
                    }
                });
            });
            result = box->ShowModal();
        });
        Drain();
        EXPECT_TRUE(goneAtOnce) << "the released form stood under the box above";
        EXPECT_TRUE(questionKeeps);
        EXPECT_FALSE(heldOnScreen) << "the close query held the released form";
        EXPECT_EQ(result, mrCancel);
        if (!released)
            delete box;
        EXPECT_TRUE(tracker.Deleted());
        EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
    }
}

// A platform box ended from outside (its page went) while a box about that
// was shown from inside its loop: the new box keeps the keyboard, instead
// of the window the platform box stood over.
TEST_F(NestedLoopRelease, AWindowShownInsideAPlatformBoxKeepsTheKeyboardAfterIt)
{
    SetActiveWindow(Form->Handle());
    HWND dialog = nullptr;
    Later([&] {
        Later([&] {
            dialog = GetActiveDialog();
            DestroyWindow(dialog);
            Question->Show();
        });
        Application->MessageBox("字体", "t", MB_OKCANCEL);
    });
    Drain();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(Question->Visible());
    EXPECT_EQ(GetActiveWindow(), Question->Handle()) << "the box shown meanwhile lost the keyboard";
}

// A form shown while a platform box waits (a message about a connection
// that went) takes its keys as in the class library's own loop: Return
// presses its default button, Escape its cancel button; the platform box
// answers its own keys once the form went.
TEST_F(NestedLoopRelease, AFormShownOverAPlatformBoxTakesItsDialogKeys)
{
    std::unique_ptr<TNestedLoopForm> box(CreateForm<TNestedLoopForm>(nullptr));
    box->SetBounds(240, 180, 220, 80);
    auto *edit = new TEdit(box.get());
    edit->SetParent(box.get());
    edit->SetBounds(10, 10, 200, 22);
    auto *ok = new TButton(box.get());
    ok->SetParent(box.get());
    ok->SetBounds(10, 40, 60, 24);
    ok->SetDefault(true);
    auto *cancel = new TButton(box.get());
    cancel->SetParent(box.get());
    cancel->SetBounds(80, 40, 60, 24);
    cancel->Cancel = true;
    std::vector<std::string> clicks;
    ok->OnClick = [&](TObject *) { clicks.push_back("ok"); };
    cancel->OnClick = [&](TObject *) {
        clicks.push_back("cancel");
        box->Hide();
    };
    int result = 0;
    Later([&] {
        Later([&] {
            box->Show();
            edit->SetFocus();
            InputKeyPress(VK_RETURN);
            Later([&] {
                InputKeyPress(VK_ESCAPE);
                Later([&] {
                    // where the keys went nowhere, the box goes by hand
                    box->Hide();
                    InputKeyPress(VK_ESCAPE);
                });
            });
        });
        result = Application->MessageBox("发送内容不能为空！", "t", MB_OKCANCEL);
    });
    Drain();
    EXPECT_EQ(clicks, (std::vector<std::string>{"ok", "cancel"}));
    EXPECT_EQ(result, IDCANCEL);
}

// Brought back while a modal box stands, the application gives the keyboard
// to that box, not to the main window it blocks.
TEST_F(NestedLoopRelease, ARestoredApplicationActivatesTheBoxThatHoldsTheLoop)
{
    Application->SetMainForm(Form.get());
    HWND activeAfter = nullptr;
    Later([&] {
        Later([&] {
            Application->Minimize();
            Application->Restore();
            activeAfter = GetActiveWindow();
            Question->ModalResult = mrOk;
        });
        Question->ShowModal();
    });
    Drain();
    EXPECT_EQ(activeAfter, Question->Handle());
    EXPECT_EQ(GetWindow(Form->Handle(), GW_ENABLEDPOPUP), nullptr);
}

// ---------------------------------------------------------------- the dispatch

enum TRoute {
    rtDoubleClick,     // a windowless control's double-click
    rtTreeDoubleClick, // a tree view's double-click (the view's own notification follows)
    rtListDoubleClick, // a list box's double-click, back from the platform's list
    rtButtonClick,     // a windowed button's click, back from the platform's button
    rtRightClickPopup, // a windowless control's right-click, its popup through the parent
    rtKey,             // a key handler that leaves the key alone
};

enum TFree {
    frRelease, // as the program frees a closed page: released, freed later
    frDelete,  // freed outright while the wait stands
};

struct TRouteRow
{
    const char *Name;
    TRoute Route;
    TFree Free;
};

const TRouteRow RouteRows[] = {
    {"DoubleClickReleased", rtDoubleClick, frRelease},
    {"DoubleClickDeleted", rtDoubleClick, frDelete},
    {"TreeDoubleClickReleased", rtTreeDoubleClick, frRelease},
    {"TreeDoubleClickDeleted", rtTreeDoubleClick, frDelete},
    {"ListDoubleClickReleased", rtListDoubleClick, frRelease},
    {"ListDoubleClickDeleted", rtListDoubleClick, frDelete},
    {"ButtonClickReleased", rtButtonClick, frRelease},
    {"ButtonClickDeleted", rtButtonClick, frDelete},
    {"RightClickPopupReleased", rtRightClickPopup, frRelease},
    {"RightClickPopupDeleted", rtRightClickPopup, frDelete},
    {"KeyReleased", rtKey, frRelease},
    {"KeyDeleted", rtKey, frDelete},
};

class HandlerFreesItsControl : public NestedLoopRelease, public ::testing::WithParamInterface<TRouteRow>
{
};

// The control's handler asks a question; while it stands the control is
// freed (released, or deleted outright). Released: it lives until the
// outermost loop frees it after the handler returned. Deleted: nothing of
// it is read again. Either way the window goes on answering.
TEST_P(HandlerFreesItsControl, NothingOfTheControlIsTouchedAfterTheWait)
{
    const TRouteRow &row = GetParam();
    TControl *control = nullptr;
    TPopupMenu menu(nullptr);
    auto *item = new TMenuItem(&menu);
    item->SetCaption("&Copy");
    menu.Items()->Add(item);
    switch (row.Route) {
    case rtDoubleClick:
    case rtRightClickPopup:
        control = new TGraphicControl(Form.get());
        break;
    case rtTreeDoubleClick: {
        auto *tree = new TTreeView(Form.get());
        tree->Items()->Add(nullptr, "Room 1");
        tree->Items()->Add(nullptr, "Room 2");
        control = tree;
        break;
    }
    case rtListDoubleClick: {
        auto *list = new TListBox(Form.get());
        control = list;
        break;
    }
    case rtButtonClick:
        control = new TButton(Form.get());
        break;
    case rtKey:
        control = new TEdit(Form.get());
        break;
    }
    control->SetBounds(20, 20, 160, 120);
    control->SetParent(Form.get());
    if (auto *list = dynamic_cast<TListBox *>(control)) {
        list->Items()->Add("Room 1");
        list->Items()->Add("Room 2");
    }
    const TTracker tracker(control);
    bool asked = false, aliveInside = false, aliveAfterTheWait = false;
    auto free = [&] {
        if (row.Free == frRelease)
            Application->ReleaseLater(control);
        else
            delete control;
    };
    // The handler the control holds goes with the control: it only calls
    // this one, which lives on.
    const std::function<void()> asking = [&] {
        asked = true;
        Ask([&] {
            free();
            Later([&] { aliveInside = tracker.Exists(); });
        });
        aliveAfterTheWait = tracker.Exists();
    };
    auto question = [run = &asking](TObject *) { (*run)(); };
    switch (row.Route) {
    case rtDoubleClick:
    case rtTreeDoubleClick:
    case rtListDoubleClick:
        control->OnDblClick = question;
        break;
    case rtButtonClick:
        control->OnClick = question;
        break;
    case rtRightClickPopup:
        control->SetPopupMenu(&menu);
        menu.OnPopup = [&](TObject *) {
            asked = true;
            Later([&] {
                free();
                Later([&] {
                    aliveInside = tracker.Exists();
                    EndMenu();
                });
            });
        };
        break;
    case rtKey:
        static_cast<TEdit *>(control)->OnKeyDown = [run = &asking](TObject *, WORD &, TShiftState) { (*run)(); };
        break;
    }
    Form->Update();
    const TPoint at = Form->ClientToScreen(TPoint{30, 25}); // on the first row
    switch (row.Route) {
    case rtDoubleClick:
    case rtTreeDoubleClick:
    case rtListDoubleClick:
        InputDoubleClick(at.X, at.Y);
        break;
    case rtButtonClick:
        InputClick(at.X, at.Y);
        break;
    case rtRightClickPopup:
        InjectMouseMove(at.X, at.Y);
        InjectMouseButton(MB_RIGHT, true, at.X, at.Y);
        InjectMouseButton(MB_RIGHT, false, at.X, at.Y);
        break;
    case rtKey:
        static_cast<TEdit *>(control)->SetFocus();
        InputKeyPress('A');
        break;
    }
    Drain();
    ASSERT_TRUE(asked);
    if (row.Free == frRelease) {
        EXPECT_TRUE(aliveInside) << "freed inside the question's loop";
        if (row.Route != rtRightClickPopup) {
            EXPECT_TRUE(aliveAfterTheWait) << "freed before the handler returned";
        }
    }
    EXPECT_TRUE(tracker.Deleted()) << "never freed";
    EXPECT_EQ(Application->ReleasePending(), 0);

    // the form still answers: a click and a key on it after the control went
    int clicks = 0;
    Form->OnClick = [&](TObject *) { ++clicks; };
    InputClick(at.X, at.Y);
    InputKeyPress('B');
    Drain();
    EXPECT_EQ(clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, HandlerFreesItsControl, ::testing::ValuesIn(RouteRows),
                         [](const ::testing::TestParamInfo<TRouteRow> &I) { return std::string(I.param.Name); });

} // namespace
