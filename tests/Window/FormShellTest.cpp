// What a skinned shell asks of forms and the application: the order in which
// a form goes away, placing by Position at the first show, the window state
// kept across hiding, style changes on a live window, icons, the modal close
// path, the active control helpers, the non-client border width, hints and
// the application's own window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UiReset.h"

#include "FakeClock.h"
#include "IconBytes.h"
#include "vcl/ExtCtrls.h"
#include "PostedCalls.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "vcl/Edits.h"
#include "win/WinIcon.h"
#include "win/WinPresenter.h"
#include "win/WinScroll.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

class FormShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
    }
    void TearDown() override
    {
        Posted.Reset();
        Owned.clear();
        Application->SetIcon(nullptr);
        Application->SetMainForm(nullptr);
        ResetThreadWindows();
        Application->Reset();
    }
    TForm *New(int X = 100, int Y = 100, int W = 300, int H = 200, TComponent *Owner = nullptr)
    {
        auto *f = CreateForm<TForm>(Owner);
        if (!Owner)
            Owned.emplace_back(f);
        f->SetBorderStyle(bsNone);
        f->SetBounds(X, Y, W, H);
        return f;
    }
    // Runs the queue dry, with the idle step (no waiting).
    void Pump()
    {
        MSG m;
        for (int i = 0; i < 10000 && Application->ProcessMessage(m); ++i) {
        }
        Application->DoMouseIdle();
    }
    // Posts a call that runs when a loop reaches it.
    void Later(std::function<void()> Fn) { Posted.Later(std::move(Fn)); }
    std::vector<std::unique_ptr<TForm>> Owned;
    kit::PostedCalls Posted;
    kit::FakeClock Clock{90000};
    Strings Log;
};

// ---------------------------------------------------------------- destruction order

// An owned component that looks at the owner it was made for while it is
// freed, as a frame unhooking its form's window procedure does.
class TOwnerWatcher : public TComponent
{
public:
    TOwnerWatcher(TComponent *AOwner, Strings *Log) : TComponent(AOwner), FWatched(AOwner), FLog(Log) {}
    ~TOwnerWatcher() override
    {
        auto *w = dynamic_cast<TWinControl *>(FWatched);
        FLog->push_back("watcher freed: owner " + FWatched->ClassName() +
                        (w && w->HandleAllocated() ? ", window" : ", no window"));
    }

private:
    TComponent *FWatched;
    Strings *FLog;
};

class TWatchedForm : public TForm
{
public:
    explicit TWatchedForm(TComponent *AOwner, Strings *Log) : TForm(AOwner), FLog(Log)
    {
        new TOwnerWatcher(this, Log);
        OnDestroy = [Log](TObject *) { Log->push_back("OnDestroy"); };
    }
    ~TWatchedForm() override { FLog->push_back("form destructor"); }
    VCL_CLASS(TWatchedForm)

private:
    Strings *FLog;
};

class TWatchedPanel : public TPanel
{
public:
    TWatchedPanel(TComponent *AOwner, Strings *Log) : TPanel(AOwner), FLog(Log) { new TOwnerWatcher(this, Log); }
    ~TWatchedPanel() override { FLog->push_back("panel destructor"); }
    VCL_CLASS(TWatchedPanel)

private:
    Strings *FLog;
};

TEST_F(FormShell, AFormFreesWhatItOwnsWhileItIsStillWhole)
{
    auto *f = CreateForm<TWatchedForm>(nullptr, &Log);
    f->SetBorderStyle(bsNone);
    f->Show();
    delete f;
    EXPECT_EQ(Log, (Strings{"OnDestroy", "watcher freed: owner TWatchedForm, window", "form destructor"}));
}

TEST_F(FormShell, AReleasedFormFreesWhatItOwnsWhileItIsStillWhole)
{
    auto *f = CreateForm<TWatchedForm>(nullptr, &Log);
    f->SetBorderStyle(bsNone);
    f->Show();
    f->Release();
    Pump();
    EXPECT_EQ(Log, (Strings{"OnDestroy", "watcher freed: owner TWatchedForm, window", "form destructor"}));
}

TEST_F(FormShell, AWindowedControlFreesWhatItOwnsWhileItIsStillWhole)
{
    TForm *f = New();
    auto *p = new TWatchedPanel(f, &Log);
    p->SetParent(f);
    f->Show();
    delete p;
    EXPECT_EQ(Log, (Strings{"watcher freed: owner TWatchedPanel, window", "panel destructor"}));
    EXPECT_EQ(f->ControlCount(), 0);
}

// ---------------------------------------------------------------- position

TEST_F(FormShell, PositionPlacesTheFormAtItsFirstShowEvenWhenItsWindowExists)
{
    TForm *main = New(100, 50, 400, 300);
    Application->SetMainForm(main);
    main->Show();
    struct Case
    {
        TPosition Position;
        bool OwnedByMain;
        TPoint Expected;
    };
    const Case cases[] = {
        {poScreenCenter, false, {(1024 - 200) / 2, (768 - 100) / 2}},
        {poDesktopCenter, false, {(1024 - 200) / 2, (768 - 100) / 2}},
        {poMainFormCenter, false, {100 + (400 - 200) / 2, 50 + (300 - 100) / 2}},
        {poOwnerFormCenter, true, {100 + (400 - 200) / 2, 50 + (300 - 100) / 2}},
        {poDesigned, false, {7, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Position));
        TForm *f = New(7, 9, 200, 100, c.OwnedByMain ? main : nullptr);
        f->Position = c.Position;
        f->HandleNeeded(); // made early, as a frame taking the form over does
        f->Show();
        RECT r;
        GetWindowRect(f->Handle(), &r);
        EXPECT_EQ((TPoint{r.left, r.top}), c.Expected);
        EXPECT_EQ((TPoint{f->Left(), f->Top()}), c.Expected);
        // placed once: a form moved, hidden and shown again stays where it was put
        f->SetBounds(20, 30, 200, 100);
        f->Hide();
        f->Show();
        EXPECT_EQ((TPoint{f->Left(), f->Top()}), (TPoint{20, 30}));
        if (c.OwnedByMain)
            delete f;
    }
}

TEST_F(FormShell, OwnerFormCenterWithoutAFormOwnerCentresOnTheMainForm)
{
    TForm *main = New(0, 0, 600, 400);
    Application->SetMainForm(main);
    TForm *f = New(0, 0, 100, 100);
    f->Position = poOwnerFormCenter;
    f->Show();
    EXPECT_EQ((TPoint{f->Left(), f->Top()}), (TPoint{250, 150}));
    // a form larger than the screen stays on it at the top left
    TForm *big = New(0, 0, 2000, 1000);
    big->Position = poScreenCenter;
    big->Show();
    EXPECT_EQ((TPoint{big->Left(), big->Top()}), (TPoint{0, 0}));
}

// ---------------------------------------------------------------- window state

TEST_F(FormShell, AWindowStateSetBeforeTheFirstShowIsKept)
{
    TForm *f = New();
    f->HandleNeeded();
    f->SetWindowState(wsMaximized);
    f->SetBounds(10, 10, 250, 150); // sizes of the hidden window change nothing
    EXPECT_EQ(f->WindowState(), wsMaximized);
    f->Show();
    EXPECT_TRUE(IsZoomed(f->Handle()));
    EXPECT_EQ(f->WindowState(), wsMaximized);
}

// ---------------------------------------------------------------- style on a live window

TEST_F(FormShell, FormStyleAndBorderIconsChangeALiveWindowInPlace)
{
    TForm *a = New();
    TForm *b = New(150, 150);
    a->SetBorderStyle(bsSingle);
    a->Show();
    b->Show();
    HWND h = a->Handle();
    a->SetFormStyle(fsStayOnTop);
    EXPECT_EQ(a->Handle(), h);
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    b->Show();
    SetActiveWindow(b->Handle());
    EXPECT_EQ(GetTopLevelWindows().front(), h); // above the form activated after it
    a->SetFormStyle(fsNormal);
    EXPECT_FALSE(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);

    a->SetBorderIcons(biSystemMenu);
    EXPECT_EQ(a->Handle(), h);
    LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    a->SetBorderIcons(biSystemMenu | biMaximize);
    EXPECT_TRUE(GetWindowLongPtrA(h, GWL_STYLE) & WS_MAXIMIZEBOX);
}

// ---------------------------------------------------------------- modal

// A dialog of the shell overriding ShowModal.
class TCountingDialog : public TForm
{
public:
    using TForm::TForm;
    int Calls = 0;
    int ShowModal() override
    {
        ++Calls;
        return mrIgnore;
    }
};

TEST_F(FormShell, ShowModalIsOverridable)
{
    std::unique_ptr<TCustomForm> f(CreateForm<TCountingDialog>(nullptr));
    EXPECT_EQ(f->ShowModal(), mrIgnore);
    EXPECT_EQ(static_cast<TCountingDialog *>(f.get())->Calls, 1);
}

// ---------------------------------------------------------------- active control helpers

// Records the cancel-mode requests it hears.
class TModeEdit : public TEdit
{
public:
    using TEdit::TEdit;
    std::vector<TControl *> Cancels;
    void WndProc(TMessage &M) override
    {
        if (M.Msg == CM_CANCELMODE)
            Cancels.push_back(reinterpret_cast<TControl *>(M.LParam));
        TEdit::WndProc(M);
    }
};

TEST_F(FormShell, SelectFirstAndSendCancelMode)
{
    TForm *f = New();
    auto *panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(0, 0, 300, 100);
    auto *plain = new TModeEdit(panel); // no tab stop: chosen only when nothing else is
    plain->SetParent(panel);
    plain->TabStop = false;
    auto *second = new TModeEdit(panel);
    second->SetParent(panel);
    second->SetTabOrder(1);
    auto *first = new TModeEdit(panel);
    first->SetParent(panel);
    first->SetTabOrder(0);
    f->Show();
    f->SetActiveControl(second);
    panel->SelectFirst();
    EXPECT_EQ(f->ActiveControl(), first);
    EXPECT_EQ(GetFocus(), first->Handle());

    f->SendCancelMode(panel);
    EXPECT_EQ(first->Cancels, (std::vector<TControl *>{panel}));
    EXPECT_TRUE(second->Cancels.empty());

    first->TabStop = false;
    second->TabStop = false;
    auto *lone = new TPanel(f);
    lone->SetParent(f);
    auto *inner = new TModeEdit(lone);
    inner->SetParent(lone);
    inner->TabStop = false;
    lone->SelectFirst(); // no tab stop inside: the first focusable control
    EXPECT_EQ(f->ActiveControl(), inner);
}

// A hidden, minimised or disabled form still chooses its active control, as
// a window taking its pages away while it is hidden does; the control gets
// the focus once the form is active again. Only a control that cannot take
// the focus itself (hidden, disabled, inside a hidden panel, on another
// form) is refused.
TEST_F(FormShell, AFormOutOfSightStillChoosesItsActiveControl)
{
    struct Case
    {
        const char *Name;
        std::function<void(TForm *)> PutAway;
        bool Hidden; // the form itself cannot take the focus: nothing moves
    };
    const Case cases[] = {
        {"never shown", [](TForm *) {}, true},
        {"hidden", [](TForm *F) { F->Show(); F->Hide(); }, true},
        {"application minimised", [](TForm *F) { F->Show(); Application->Minimize(); }, false},
        {"disabled", [](TForm *F) { F->Show(); F->SetEnabled(false); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TForm *other = New(500, 100);
        other->Show();
        TForm *f = New();
        auto *first = new TEdit(f);
        first->SetParent(f);
        auto *second = new TEdit(f);
        second->SetParent(f);
        second->SetTop(40);
        c.PutAway(f);
        const HWND focus = GetFocus();
        EXPECT_TRUE(second->CanFocus());
        EXPECT_NO_THROW(f->SetActiveControl(second));
        EXPECT_EQ(f->ActiveControl(), second);
        EXPECT_NO_THROW(first->SetFocus());
        EXPECT_EQ(f->ActiveControl(), first);
        if (c.Hidden) {
            EXPECT_FALSE(f->CanFocus());
            // nothing on screen lost its focus to the form out of sight
            EXPECT_EQ(GetFocus(), focus);
        }

        // what cannot take the focus by itself is still refused
        auto *panel = new TPanel(f);
        panel->SetParent(f);
        auto *inner = new TEdit(panel);
        inner->SetParent(panel);
        panel->SetVisible(false);
        second->SetEnabled(false);
        auto *hidden = new TEdit(f);
        hidden->SetParent(f);
        hidden->SetVisible(false);
        auto *elsewhere = new TEdit(other);
        elsewhere->SetParent(other);
        for (TWinControl *refused : std::initializer_list<TWinControl *>{inner, second, hidden, elsewhere})
            EXPECT_THROW(f->SetActiveControl(refused), EInvalidOperation);
        EXPECT_EQ(f->ActiveControl(), first);

        // back on screen and active: the chosen control has the focus
        Application->Restore();
        f->SetEnabled(true);
        f->Show();
        SetActiveWindow(f->Handle());
        EXPECT_EQ(GetFocus(), first->Handle());
        Owned.clear();
        Application->Reset();
    }
}

// ---------------------------------------------------------------- border width

// A windowed control that fills its client area with blue.
class TBlueBox : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clBlue);
        Canvas()->FillRect(ClientRect());
    }
};

TEST_F(FormShell, BorderWidthInsetsTheClientAreaAndPaintsTheRing)
{
    TForm *f = New();
    f->SetColor(clWhite);
    auto *p = new TBlueBox(f);
    p->SetParent(f);
    p->SetBounds(10, 10, 100, 60);
    p->SetColor(clRed);
    p->SetBorderWidth(3);
    EXPECT_EQ(p->ClientRect(), TRect(0, 0, 94, 54)); // before the window exists too
    f->Show();
    EXPECT_EQ(p->ClientRect(), TRect(0, 0, 94, 54));
    EXPECT_EQ(p->ClientOrigin(), f->ClientToScreen(TPoint{13, 13}));
    p->SetBorderWidth(5);
    EXPECT_EQ(p->ClientRect(), TRect(0, 0, 90, 50));
    UpdateWindow(f->Handle());
    const TSurface *s = GetWindowSurface(f->Handle());
    ASSERT_NE(s, nullptr);
    auto at = [&](int X, int Y) { return PixelToColor(s->Row(Y)[X]); };
    EXPECT_EQ(at(10, 10), RGB(255, 0, 0));      // the ring's corner
    EXPECT_EQ(at(10 + 40, 10 + 4), RGB(255, 0, 0)); // the ring's top, 5 deep
    EXPECT_EQ(at(10 + 40, 10 + 5), RGB(0, 0, 255)); // the client area below it
    EXPECT_EQ(at(9, 9), RGB(255, 255, 255));    // the form around it
}

// ---------------------------------------------------------------- hints

TEST_F(FormShell, AHintShowsAfterThePauseAndGoesOnLeavingKeysOrCancel)
{
    TForm *f = New(100, 100, 300, 200);
    auto *tipped = new TPanel(f);
    tipped->SetParent(f);
    tipped->SetBounds(10, 10, 100, 50);
    tipped->Hint = "\xCC\xE1\xCA\xBE"; // GBK text
    tipped->ShowHint = true;
    auto *plain = new TPanel(f);
    plain->SetParent(f);
    plain->SetBounds(150, 10, 100, 50);
    f->Show();
    auto shown = [] { return Application->HintWindow() && Application->HintWindow()->IsShowing(); };
    auto over = [&](int X, int Y) {
        InjectMouseMove(X, Y);
        Pump();
    };

    over(130, 130);
    EXPECT_FALSE(shown());
    Clock.Advance(Application->HintPause - 1);
    Pump();
    EXPECT_FALSE(shown());
    Clock.Advance(1);
    Pump();
    ASSERT_TRUE(shown());
    THintWindow *h = Application->HintWindow();
    EXPECT_EQ(h->Caption(), tipped->Hint);
    EXPECT_EQ(h->Left(), 130);
    EXPECT_GT(h->Top(), 130); // below the pointer
    EXPECT_TRUE(GetWindowLongPtrA(h->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetActiveWindow(), f->Handle()); // never activated
    // it hides by itself after HintHidePause
    Clock.Advance(Application->HintHidePause);
    Pump();
    EXPECT_FALSE(shown());

    // leaving for a control without a hint cancels a pending one
    over(300, 130);
    over(135, 135);
    over(300, 130);
    Clock.Advance(Application->HintPause);
    Pump();
    EXPECT_FALSE(shown());

    struct Case
    {
        const char *Name;
        std::function<void()> Cancel;
    };
    const Case cases[] = {
        {"key", [] { InjectKey(VK_SHIFT, true), InjectKey(VK_SHIFT, false); }},
        {"click", [] { InjectMouseButton(MB_LEFT, true, 130, 130), InjectMouseButton(MB_LEFT, false, 130, 130); }},
        {"CancelHint", [] { Application->CancelHint(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        over(300, 130);
        over(131, 131);
        Clock.Advance(Application->HintPause);
        Pump();
        ASSERT_TRUE(shown());
        c.Cancel();
        Pump();
        EXPECT_FALSE(shown());
    }
    // no hints at all while the application shows none
    Application->ShowHint = false;
    over(300, 130);
    over(132, 132);
    Clock.Advance(Application->HintPause);
    Pump();
    EXPECT_FALSE(shown());
}

// ---------------------------------------------------------------- key events

TEST_F(FormShell, KeyEventsReachTheFocusedControlAsTypedKeys)
{
    TForm *f = New();
    auto *e = new TEdit(f);
    e->SetParent(f);
    e->SetText("ab");
    f->Show();
    e->SetFocus();
    e->SetSelStart(2);
    std::vector<int> downs;
    e->OnKeyDown = [&](TObject *, WORD &Key, TShiftState) { downs.push_back(Key); };
    keybd_event(VK_BACK, 0, 0, 0);
    keybd_event(VK_BACK, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    Pump();
    EXPECT_EQ(downs, (std::vector<int>{VK_BACK, VK_RETURN}));
    EXPECT_EQ(GetWindowText(e->Handle()), "a");
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);
}

// ---------------------------------------------------------------- restore

TEST_F(FormShell, ARestoredFormFollowsTheWindowAndShowsAgainRestored)
{
    TForm *f = New();
    f->SetBorderStyle(bsSizeable);
    f->Show();
    ShowWindow(f->Handle(), SW_MINIMIZE);
    EXPECT_EQ(f->WindowState(), wsMinimized);
    ShowWindow(f->Handle(), SW_RESTORE);
    EXPECT_EQ(f->WindowState(), wsNormal);
    f->Hide();
    EXPECT_EQ(f->WindowState(), wsNormal);
    f->Show();
    EXPECT_FALSE(IsIconic(f->Handle()));
    // maximized before the minimize: back to maximized
    f->SetWindowState(wsMaximized);
    ShowWindow(f->Handle(), SW_MINIMIZE);
    ShowWindow(f->Handle(), SW_RESTORE);
    EXPECT_EQ(f->WindowState(), wsMaximized);
    f->Hide();
    f->Show();
    EXPECT_TRUE(IsZoomed(f->Handle()));
}

// ---------------------------------------------------------------- system characters

TEST_F(FormShell, AltSpaceReachesAReplacedFormProcedureFromTheFocusedControl)
{
    TForm *f = New();
    auto *e = new TEdit(f);
    e->SetParent(f);
    f->Show();
    e->SetFocus();
    // a frame taking the form over puts its own procedure in the window
    HWND h = f->Handle();
    WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWL_WNDPROC));
    std::vector<WPARAM> chars;
    WNDPROC mine = MakeObjectInstance([&](HWND W, UINT M, WPARAM Wp, LPARAM Lp) -> LRESULT {
        if (M == WM_SYSCHAR) {
            chars.push_back(Wp);
            if (Wp == ' ')
                return 0; // the frame opens its own menu and passes nothing on
        }
        return CallWindowProcA(old, W, M, Wp, Lp);
    });
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(mine));
    InputShortCut(VK_SPACE, false, false, true);
    InputShortCut('X', false, false, true);
    Pump();
    EXPECT_EQ(chars, (std::vector<WPARAM>{' ', 'x'}));
    SetWindowLongPtrA(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    FreeObjectInstance(mine);
}

// ---------------------------------------------------------------- icons

// A one-pixel icon of one colour (ICO bytes).
std::string OnePixelIco(uint32_t Argb)
{
    return kit::IconBytes(1, Argb, Argb);
}

void LoadIcon(TIcon *Icon, uint32_t Argb)
{
    TStringStream s(OnePixelIco(Argb));
    Icon->LoadFromStream(&s);
}

HICON WindowIcon(HWND Wnd)
{
    return reinterpret_cast<HICON>(SendMessageA(Wnd, WM_GETICON, ICON_BIG, 0));
}

TEST_F(FormShell, FormsCarryTheirIconOrTheApplications)
{
    LoadIcon(Application->Icon(), 0xFF0000FF);
    TForm *plain = New();
    TForm *own = New(150, 150);
    LoadIcon(own->Icon(), 0xFFFF0000);
    plain->Show();
    own->Show();
    HICON app = Application->Icon()->Handle();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(WindowIcon(plain->Handle()), app);
    EXPECT_EQ(WindowIcon(own->Handle()), own->Icon()->Handle());
    EXPECT_EQ(WindowIcon(Application->Handle()), app);
    EXPECT_EQ(GetIconIcoData(WindowIcon(own->Handle())), OnePixelIco(0xFFFF0000));
    // a new application icon reaches the forms without one of their own
    LoadIcon(Application->Icon(), 0xFF00FF00);
    EXPECT_NE(Application->Icon()->Handle(), app);
    EXPECT_EQ(WindowIcon(plain->Handle()), Application->Icon()->Handle());
    EXPECT_EQ(WindowIcon(own->Handle()), own->Icon()->Handle());
    // a form icon set on a live window shows at once; cleared, the default is back
    own->SetIcon(nullptr);
    EXPECT_EQ(WindowIcon(own->Handle()), Application->Icon()->Handle());
    LoadIcon(plain->Icon(), 0xFF808080);
    EXPECT_EQ(GetIconIcoData(WindowIcon(plain->Handle())), OnePixelIco(0xFF808080));
}

// ---------------------------------------------------------------- the application's window

TEST_F(FormShell, TheApplicationHearsItsActivationThroughItsOwnWindow)
{
    HWND app = Application->Handle();
    ASSERT_TRUE(IsWindow(app));
    EXPECT_FALSE(IsWindowVisible(app));
    Application->OnActivate = [this](TObject *) { Log.push_back("activate"); };
    Application->OnDeactivate = [this](TObject *) { Log.push_back("deactivate"); };
    TForm *a = New();
    TForm *b = New(150, 150);
    a->Show();
    EXPECT_TRUE(Application->Active());
    b->Show(); // activation moves inside the application
    b->Hide();
    a->Hide(); // nothing of the application is active any more
    EXPECT_FALSE(Application->Active());
    a->Show();
    EXPECT_EQ(Log, (Strings{"activate", "deactivate", "activate"}));
    EXPECT_EQ(GetTopLevelWindows().front(), a->Handle()); // the hidden window never comes up
}

// ---------------------------------------------------------------- scrolling told to hooks

TEST_F(FormShell, StandardControlsTellACallReturnHookOfEveryScroll)
{
    TForm *f = New(100, 100, 400, 300);
    auto *memo = new TMemo(f);
    memo->SetParent(f);
    memo->SetBounds(10, 10, 150, 80);
    memo->SetScrollBars(ssVertical);
    auto *list = new TListBox(f);
    list->SetParent(f);
    list->SetBounds(200, 10, 150, 80);
    for (int i = 0; i < 60; ++i) {
        memo->Lines()->Add("line " + std::to_string(i));
        list->Items()->Add("item " + std::to_string(i));
    }
    f->Show();
    Pump();
    // what a bar painter reads when it hears of a change: the position then
    struct Seen
    {
        HWND Wnd;
        int Pos;
    };
    std::vector<Seen> seen;
    HHOOK hook = SetWindowsHookFn(WH_CALLWNDPROCRET, [&](int Code, WPARAM W, LPARAM L) {
        auto *r = reinterpret_cast<CWPRETSTRUCT *>(L);
        if (r->message == WM_VSCROLL)
            seen.push_back({r->hwnd, GetScrollPos(r->hwnd, SB_VERT)});
        return CallNextHookEx(nullptr, Code, W, L);
    });
    struct Case
    {
        const char *Name;
        TWinControl *Control;
        std::function<void()> Scroll;
    };
    const Case cases[] = {
        {"memo by keys", memo, [] { InputKeyPress(VK_NEXT); }},
        {"memo by wheel", memo, [] { InjectMouseWheel(-120, 150, 150); }},
        {"list by keys", list, [] { InputKeyPress(VK_END); }},
        {"list by wheel", list, [] { InjectMouseWheel(-120, 350, 150); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Control->SetFocus();
        SendMessageA(c.Control->Handle(), WM_VSCROLL, SB_TOP, 0);
        if (c.Control == memo)
            memo->SetSelStart(0);
        Pump();
        InjectMouseMove(c.Control->ClientOrigin().X + 5, c.Control->ClientOrigin().Y + 5);
        Pump();
        int before = GetScrollPos(c.Control->Handle(), SB_VERT);
        seen.clear();
        c.Scroll();
        Pump();
        int after = GetScrollPos(c.Control->Handle(), SB_VERT);
        EXPECT_GT(after, before);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().Wnd, c.Control->Handle());
        EXPECT_EQ(seen.back().Pos, after);
    }
    // nothing changed, nothing told
    seen.clear();
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = GetScrollPos(list->Handle(), SB_VERT);
    SetScrollInfo(list->Handle(), SB_VERT, &si, TRUE);
    EXPECT_TRUE(seen.empty());
    UnhookWindowsHookEx(hook);
}

} // namespace
