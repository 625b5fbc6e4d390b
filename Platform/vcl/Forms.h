// Forms, frames, the application and the screen.
//
// A form is created with vcl::CreateForm<T>(Owner, ...) (or the
// application's CreateForm): the constructor lays the controls out, then
// the creation hooks run in the platform's order: Loaded on the form and on
// each component it owns, OnCreate, then the form shows when Visible was
// set. ShowModal runs its own loop until ModalResult is set, the form is
// closed or the application terminates. Release frees a form after the
// message being handled (TApplication::ReleaseLater); the form leaves the
// screen at once, even where its free waits for nested loops to end, and a
// modal one's loop ends (mrCancel unless it had its answer). A form positioned on
// the screen, the desktop, the main form or its owner form is placed so when
// it is first shown (whether or not its window exists by then) and keeps its
// place afterwards. Freeing a form with delete runs OnDestroy and frees what
// it owns while the form is still whole (BeforeDestruction).
//
// Every message loop here (Run, HandleMessage, ProcessMessages, ShowModal)
// serves the calls other threads queue through TThread::Synchronize: the
// application installs the queue's service hook on its thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
enum TFormStateBit : unsigned { fsCreating = 1, fsVisible = 2, fsShowing = 4, fsModal = 8, fsActivated = 16 };

using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = std::function<void(TObject *Sender, bool &CanClose)>;

class TCustomForm : public TWinControl
{
public:
    explicit TCustomForm(TComponent *AOwner);
    ~TCustomForm() override;
    VCL_CLASS(TCustomForm)

    // The creation hooks (called by CreateForm once the constructor is done).
    virtual void AfterConstruction();
    void BeforeDestruction() override;

    void Show();
    void Hide() { SetVisible(false); }
    virtual int ShowModal();
    void Close();
    virtual bool CloseQuery();
    void Release();
    // Ends the form's modal loop from outside (the page it belongs to went):
    // unanswered (mrCancel), with no close query holding it, and off the
    // screen at once where a later box stands over it; its loop ends in turn.
    void EndModalFromOutside();
    void SetFocus() override;
    void FocusControl(TWinControl *Control);
    // Forgets Control (and what it holds) as the active and focused control;
    // Removing: the control is going away.
    void DefocusControl(TWinControl *Control, bool Removing);
    bool SetFocusedControl(TWinControl *Control);
    TWinControl *ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl *Control);
    bool Active() const { return FActive; }
    int ModalResult = mrNone;
    bool KeyPreview = false;
    // Shown without taking the activation from the active window (notices).
    bool ShowNoActivate = false;
    unsigned FormState() const { return FFormState; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // Both change an existing window at once (style bits, z-order).
    unsigned BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(unsigned Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TPosition Position = poDesigned;
    bool Scaled = true;
    // The form's icon; while it is empty the window carries the
    // application's icon (WM_SETICON, ICON_BIG).
    TIcon *Icon() const { return FIcon.get(); }
    void SetIcon(TIcon *Value) { FIcon->Assign(Value); }
    win::HICON GetIconHandle();
    // Asks the active control to leave any mode it is in (CM_CANCELMODE,
    // lParam the control that asks).
    void SendCancelMode(TControl *Sender);
    void UpdateActions();
    bool IsShortCut(win::WORD Key, TShiftState Shift);
    // The form's menu bar (vcl/Menus.h); the menu is not owned through this.
    class TMainMenu *Menu() const { return FMenu; }
    void SetMenu(class TMainMenu *Value);

    bool DoKeyDown(TMessage &Message) override { return TWinControl::DoKeyDown(Message); }
    bool DoKeyUp(TMessage &Message) override { return TWinControl::DoKeyUp(Message); }
    bool DoKeyPress(TMessage &Message) override { return TWinControl::DoKeyPress(Message); }
    void WndProc(TMessage &Message) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void CreateParams(TCreateParams &Params) override;
    void UpdateShowing() override;
    bool ParentShowing() const override { return true; }
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction &Action);
    virtual void Activate();
    virtual void Deactivate();
    void SetActive(bool Value);
    void SetWindowFocus();
    void CloseModal();
    void CreateWnd() override;
    // Marks the form as going and runs OnDestroy, once.
    void DestroyOnce();
    // Places the form by Position at its first show.
    void MoveToPosition();
    void IconChanged(TObject *Sender);

    void Notification(TComponent *AComponent, TOperation Operation) override;
    TWinControl *FActiveControl = nullptr;
    TWinControl *FFocusedControl = nullptr;
    class TMainMenu *FMenu = nullptr;
    bool FActive = false;
    unsigned FFormState = 0;
    bool FEndedFromOutside = false; // EndModalFromOutside, for the loop running now
    TFormBorderStyle FBorderStyle = bsSizeable;
    TWindowState FWindowState = wsNormal;
    unsigned FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle FFormStyle = fsNormal;
    std::unique_ptr<TIcon> FIcon;
    int FFocusCount = 0;
    bool FDestroyDone = false;
    // made through CreateForm: its creation hooks run once it is made
    bool FMadeByCreateForm = false;
};

class TForm : public TCustomForm
{
public:
    explicit TForm(TComponent *AOwner) : TCustomForm(AOwner) {}
    VCL_CLASS(TForm)
};

// A frame: a windowed container laid out like a form, placed on a form.
class TFrame : public TWinControl
{
public:
    explicit TFrame(TComponent *AOwner);
    VCL_CLASS(TFrame)
    virtual void AfterConstruction();
};

// Held by CreateForm around its new expression: the form that expression
// makes knows it is made through CreateForm (its creation hooks will run),
// so that a form made otherwise refuses to be shown.
class TCreateFormScope
{
public:
    TCreateFormScope();
    ~TCreateFormScope();
    TCreateFormScope(const TCreateFormScope &) = delete;
    TCreateFormScope &operator=(const TCreateFormScope &) = delete;
};

// Creates a form of class T and runs its creation hooks.
template <class T, class... A> T *CreateForm(A &&...Args)
{
    T *f;
    {
        const TCreateFormScope made;
        f = new T(std::forward<A>(Args)...);
    }
    try {
        f->AfterConstruction();
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

// ---------------------------------------------------------------- THintWindow

// The small topmost box that shows a control's hint under the pointer; it
// never takes the activation.
class THintWindow : public TCustomControl
{
public:
    explicit THintWindow(TComponent *AOwner);
    VCL_CLASS(THintWindow)
    // Shows AHint in Rect (screen coordinates, kept on the screen).
    virtual void ActivateHint(TRect Rect, const std::string &AHint);
    // The rectangle at (0, 0) that holds AHint, lines broken at MaxWidth.
    virtual TRect CalcHintRect(int MaxWidth, const std::string &AHint);
    void ReleaseHandle();
    bool IsShowing() { return HandleAllocated() && win::IsWindowVisible(Handle()); }

protected:
    void CreateParams(TCreateParams &Params) override;
    void Paint() override;
};

// ---------------------------------------------------------------- TApplication

using TMessageEvent = std::function<void(win::MSG &Msg, bool &Handled)>;
using TIdleEvent = std::function<void(TObject *Sender, bool &Done)>;
using TExceptionEvent = std::function<void(TObject *Sender, const std::exception &E)>;

class TApplication : public TComponent
{
public:
    explicit TApplication(TComponent *AOwner);
    ~TApplication() override;
    VCL_CLASS(TApplication)

    // Makes the calling thread the user-interface thread and installs the
    // queue service (synchronised calls of other threads).
    void Initialize();
    template <class T> void CreateForm(T *&Reference)
    {
        Reference = vcl::CreateForm<T>(this);
        if (!FMainForm)
            FMainForm = Reference;
    }
    void Run();
    void ProcessMessages();
    void HandleMessage();
    // Takes one message and handles it; false when the queue was empty.
    bool ProcessMessage(win::MSG &Msg);
    void Terminate();
    bool Terminated() const { return FTerminate; }
    // The same state for other threads to read (workers that end with the
    // application).
    const std::atomic<bool> &TerminatingFlag() const { return FTerminate; }
    int ExitCode() const { return FExitCode; }
    void Minimize();
    void Restore();
    bool IsMinimized() const { return FMinimized; }
    void HandleException(TObject *Sender);
    void ShowException(const std::exception &E);
    // The last exception text reported (tests read it).
    const std::string &LastExceptionText() const { return FLastException; }
    void DoMouseIdle();
    void Idle();
    // Hides the hint on show and forgets the control it was for.
    void CancelHint();
    // The platform's message box (win::MessageBoxA flags and ID* results)
    // owned by the active form; an empty caption shows Title.
    int MessageBox(const std::string &Text, const std::string &Caption = std::string(), unsigned Flags = 0);
    bool ExecuteAction(TBasicAction *Action);

    // Hints: after HintPause ms over a control whose ShowHint is set the
    // control's Hint shows under the pointer, for HintHidePause ms. Leaving
    // the control, a key, a button or the application's deactivation
    // cancels it.
    bool ShowHint = true;
    int HintPause = 500;
    int HintShortPause = 50;
    int HintHidePause = 2500;
    void ActivateHint(TPoint CursorPos);
    THintWindow *HintWindow() const { return FHintWindow.get(); }
    void HintMouseMessage(TControl *Control, TMessage &Message);

    std::string Title;
    bool ShowMainForm = true;
    TCustomForm *MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm *Form) { FMainForm = Form; }
    // The application's own hidden top-level window: it hears WM_ACTIVATEAPP
    // (OnActivate, OnDeactivate) and carries the application's icon.
    win::HWND Handle();
    // True while a window of the application is active.
    bool Active() const { return FActive; }
    // The default icon of every form without one of its own.
    TIcon *Icon() const { return FIcon.get(); }
    void SetIcon(TIcon *Value) { FIcon->Assign(Value); }
    TControl *MouseControl() const { return FMouseControl; }
    // Re-arms the application after a run ended (tests run many in one process).
    void Reset();

    // Frees AComponent after the message being handled, out of the way of the handler that asks (often one
    // of the component's own): freed once, between the messages of the outermost loop, and never inside a
    // nested one (a modal form, a message box, a popup menu, a handler serving messages while it waits),
    // whose handlers below may still use it once their wait returns; not at all when something else frees
    // it first. Asking twice frees it once.
    // The one deferred free of the class library: a form's Release
    // goes through it. Call it on the user-interface thread; a worker
    // queues the call (TThread::Queue with the component's tracker).
    void ReleaseLater(TComponent *AComponent);
    // Components waiting to be freed.
    int ReleasePending() const { return static_cast<int>(FReleased.size()); }

    TMessageEvent OnMessage;
    TIdleEvent OnIdle;
    TExceptionEvent OnException;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

private:
    friend class TCustomForm;
    bool IsKeyMsg(win::MSG &Msg);
    void ControlGone(TControl *Control);
    void WndProc(TMessage &Message);
    void IconChanged(TObject *Sender);
    void PostRelease();
    void FreeReleased();
    // A released form leaves the screen now; its free may wait.
    void LeaveScreen(TCustomForm *Form);
    void HintTimer(win::UINT_PTR Id);
    void StartHintTimer(win::UINT_PTR Id, int Pause);
    void StopHintTimers();
    void HideHint();
    bool IsHintMsg(const win::MSG &Msg);

    TCustomForm *FMainForm = nullptr;
    TControl *FMouseControl = nullptr;
    std::atomic<bool> FTerminate{false};
    int FExitCode = 0;
    int FModalLevel = 0;
    bool FMinimized = false;
    bool FActive = false;
    win::HWND FHandle = nullptr;
    win::WNDPROC FHandleProc = nullptr;
    std::unique_ptr<TIcon> FIcon;
    std::unique_ptr<THintWindow> FHintWindow;
    TControl *FHintControl = nullptr;
    bool FHintActive = false;

    std::string FLastException;

    struct TReleased
    {
        TComponent *Component;
        TTracker Tracker;
    };
    std::vector<TReleased> FReleased;
    bool FReleasePosted = false;

    win::DWORD FThread = 0;
};

// ---------------------------------------------------------------- TScreen

class TScreen : public TComponent
{
public:
    explicit TScreen(TComponent *AOwner) : TComponent(AOwner) {}
    VCL_CLASS(TScreen)
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm *Forms(int Index) const { return FForms.at(static_cast<size_t>(Index)); }
    TCustomForm *ActiveForm() const { return FActiveForm; }
    TWinControl *ActiveControl() const { return FActiveControl; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    int Width() const;
    int Height() const;
    TRect WorkAreaRect() const;
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    int MonitorCount() const;
    // The installed font families, sorted, read once from the system
    // (ResetFonts reads them again). IndexOf finds a family only when it is
    // installed under that name, never through a substitute.
    TStrings *Fonts();
    void ResetFonts() { FFonts.reset(); }

private:
    friend class TCustomForm;
    std::unique_ptr<TStringList> FFonts;
    std::vector<TCustomForm *> FForms;
    TCustomForm *FActiveForm = nullptr;
    TWinControl *FActiveControl = nullptr;
    TCursor FCursor = crDefault;
};

// The one application and screen of the program.
extern TApplication *Application;
extern TScreen *Screen;

// Activates Wnd, or where a modal window blocks it, the window that holds
// that loop (the top shown, enabled window it owns).
void ActivateAnswering(win::HWND Wnd);

} // namespace vcl
