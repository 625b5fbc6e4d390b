#include "vcl/Forms.h"
#include "win/WinMessageLoop.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "vcl/ActnList.h"
#include "vcl/Menus.h"
#include "win/WinDialogs.h"
#include "win/WinFont.h"
#include "win/WinIcon.h"

#include "vcl/Thread.h"

using namespace win;

namespace vcl {

// Never freed: forms and components owned by the application may outlive
// every other static object of the program.
TApplication *Application = new TApplication(nullptr);
TScreen *Screen = new TScreen(nullptr);

namespace {

bool ServeSynchronize()
{
    if (!IsMainThread())
        return false;
    return CheckSynchronize(0);
}

} // namespace

// ---------------------------------------------------------------- TCustomForm

namespace {

// Set while CreateForm's new expression runs: the form constructor that
// runs first (the form CreateForm makes) takes it, so that a form made
// inside that constructor without CreateForm is not taken for one.
thread_local bool GCreateFormMaking = false;

} // namespace

TCreateFormScope::TCreateFormScope()
{
    GCreateFormMaking = true;
}

TCreateFormScope::~TCreateFormScope()
{
    GCreateFormMaking = false;
}

TCustomForm::TCustomForm(TComponent *AOwner) : TWinControl(AOwner)
{
    FMadeByCreateForm = std::exchange(GCreateFormMaking, false);
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    FVisible = false;
    FParentFont = false;
    FParentColor = false;
    FColor = clBtnFace;
    FLeft = 0;
    FTop = 0;
    FWidth = 320;
    FHeight = 240;
    FFormState |= fsCreating;
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this](TObject *Sender) { IconChanged(Sender); };
    BeginLoading();
    Screen->FForms.push_back(this);
}

void TCustomForm::DestroyOnce()
{
    Destroying();
    if (FDestroyDone)
        return;
    FDestroyDone = true;
    try {
        DoDestroy();
    } catch (...) {
        Application->HandleException(this);
    }
}

void TCustomForm::BeforeDestruction()
{
    // handlers OnDestroy calls back find the form gone already
    RevokeTrackers();
    DestroyOnce();
    TWinControl::BeforeDestruction();
}

TCustomForm::~TCustomForm()
{
    DestroyOnce(); // a form not freed by delete hears OnDestroy here
    auto &forms = Screen->FForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen->FActiveForm == this)
        Screen->FActiveForm = nullptr;
    if (Screen->FActiveControl && GetParentForm(Screen->FActiveControl) == this)
        Screen->FActiveControl = nullptr;
    if (Application->FMainForm == this)
        Application->FMainForm = nullptr;
    // the window goes while the form is still whole (it hears its deactivation)
    FActiveControl = nullptr;
    FFocusedControl = nullptr;
    if (FHandle)
        DestroyWnd();
}

void TCustomForm::DefocusControl(TWinControl *Control, bool Removing)
{
    if (!Control)
        return;
    if (Removing && FFocusedControl && Control->ContainsControl(FFocusedControl))
        FFocusedControl = Control == this ? nullptr : Control->Parent();
    if (FActiveControl && Control->ContainsControl(FActiveControl))
        FActiveControl = nullptr;
    if (Removing && Screen->FActiveControl && Control->ContainsControl(Screen->FActiveControl))
        Screen->FActiveControl = nullptr;
}

void TCustomForm::AfterConstruction()
{
    // the platform's order: Loaded (the form, then what it owns), OnCreate,
    // then the form shows when it was made visible
    Loaded();
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded(); // created with the form: loaded with it
    FFormState &= ~fsCreating;
    DoCreate();
    if (FVisible)
        UpdateShowing();
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TCustomForm::DoClose(TCloseAction &Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TCustomForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::CreateParams(TCreateParams &P)
{
    TWinControl::CreateParams(P);
    P.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    P.ExStyle = 0;
    switch (FBorderStyle) {
    case bsNone:
        P.Style |= WS_POPUP;
        break;
    case bsSingle:
    case bsToolWindow:
        P.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
    case bsSizeToolWin:
        P.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        P.Style |= WS_POPUP | WS_CAPTION;
        P.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        P.ExStyle |= WS_EX_TOOLWINDOW;
    if (FBorderStyle != bsNone) {
        if (FBorderIcons & biSystemMenu)
            P.Style |= WS_SYSMENU;
        if (FBorderIcons & biMinimize)
            P.Style |= WS_MINIMIZEBOX;
        if (FBorderIcons & biMaximize)
            P.Style |= WS_MAXIMIZEBOX;
    }
    if (FFormStyle == fsStayOnTop)
        P.ExStyle |= WS_EX_TOPMOST;
    if (!FEnabled)
        P.Style |= WS_DISABLED;
    P.WndParent = ParentWindow;
    P.WindowClass.style = CS_DBLCLKS;
    P.WindowClass.hCursor = IDC_ARROW;
}

void TCustomForm::CreateWnd()
{
    TWinControl::CreateWnd();
    if (HICON icon = GetIconHandle())
        SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void TCustomForm::MoveToPosition()
{
    TPosition pos = Position;
    if (pos == poDesigned || pos == poDefault)
        return;
    TCustomForm *center = nullptr;
    if (pos == poMainFormCenter || pos == poOwnerFormCenter) {
        center = Application->MainForm();
        if (auto *owner = dynamic_cast<TCustomForm *>(Owner()); owner && pos == poOwnerFormCenter)
            center = owner;
        if (center == this)
            center = nullptr;
    }
    int x, y;
    if (center) {
        x = center->Left() + (center->Width() - FWidth) / 2;
        y = center->Top() + (center->Height() - FHeight) / 2;
    } else if (pos == poDesktopCenter) {
        x = GetSystemMetrics(SM_XVIRTUALSCREEN) + (GetSystemMetrics(SM_CXVIRTUALSCREEN) - FWidth) / 2;
        y = GetSystemMetrics(SM_YVIRTUALSCREEN) + (GetSystemMetrics(SM_CYVIRTUALSCREEN) - FHeight) / 2;
    } else {
        x = (Screen->Width() - FWidth) / 2;
        y = (Screen->Height() - FHeight) / 2;
    }
    // never off the top or the left of the screen
    x = std::max(x, 0);
    y = std::max(y, 0);
    // placed once: later shows keep wherever the form is then
    Position = poDesigned;
    SetBounds(x, y, FWidth, FHeight);
}

void TCustomForm::UpdateShowing()
{
    if (FFormState & fsCreating) {
        // made visible in its constructor, a form made through CreateForm
        // shows once its creation hooks ran; one made otherwise never would
        if (FVisible && !FMadeByCreateForm) {
            FVisible = false;
            throw EInvalidOperation("Cannot show a form that was not made through CreateForm");
        }
        return;
    }
    bool show = FVisible;
    if (show && !FShowing)
        MoveToPosition();
    if (show && !FHandle)
        CreateHandle();
    if (show == FShowing)
        return;
    if (show) {
        DoShow();
        // Hidden from its OnShow, or by a message served meanwhile (a
        // session end closing every window): the form stays as it is now.
        if (!FVisible)
            return;
        FShowing = true;
        for (TControl *c : FControls)
            if (c->IsWindowed())
                static_cast<TWinControl *>(c)->UpdateShowing();
        int cmd = ShowNoActivate ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL;
        if (FWindowState == wsMaximized)
            cmd = SW_SHOWMAXIMIZED;
        else if (FWindowState == wsMinimized)
            cmd = SW_SHOWMINIMIZED;
        ShowWindow(FHandle, cmd);
    } else {
        DoHide();
        FShowing = false;
        if (FHandle)
            ShowWindow(FHandle, SW_HIDE);
    }
    Perform(CM_SHOWINGCHANGED);
}

namespace {

// A form whose creation never ended (made without CreateForm, so its
// creation hooks never ran) would run a modal loop with no window, every
// other window disabled: showing one fails at once instead.
void CheckCreated(unsigned FormState)
{
    if (FormState & fsCreating)
        throw EInvalidOperation("Cannot show a form that was not made through CreateForm");
}

} // namespace

void TCustomForm::Show()
{
    CheckCreated(FFormState);
    SetVisible(true);
    BringToFront();
}

TWindowState TCustomForm::WindowState() const
{
    // a hidden window keeps the state it will show in
    if (FHandle && IsWindowVisible(FHandle)) {
        if (IsIconic(FHandle))
            return wsMinimized;
        if (IsZoomed(FHandle))
            return wsMaximized;
        return wsNormal;
    }
    return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    FWindowState = Value;
    if (!FHandle || !FShowing)
        return;
    static const int cmds[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
    ShowWindow(FHandle, cmds[Value]);
}

void TCustomForm::SetBorderIcons(unsigned Value)
{
    if (FBorderIcons == Value)
        return;
    FBorderIcons = Value;
    if (!FHandle || FBorderStyle == bsNone)
        return;
    // the window keeps its procedure (a frame may have replaced it): only
    // its style bits change
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_STYLE));
    style &= ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    if (Value & biSystemMenu)
        style |= WS_SYSMENU;
    if (Value & biMinimize)
        style |= WS_MINIMIZEBOX;
    if (Value & biMaximize)
        style |= WS_MAXIMIZEBOX;
    SetWindowLongPtrA(FHandle, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TCustomForm::SetFormStyle(TFormStyle Value)
{
    if (FFormStyle == Value)
        return;
    FFormStyle = Value;
    if (FHandle)
        SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HICON TCustomForm::GetIconHandle()
{
    if (!FIcon->Empty())
        return FIcon->Handle();
    return Application->Icon()->Handle();
}

void TCustomForm::IconChanged(TObject *)
{
    if (FHandle)
        SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(GetIconHandle()));
}

void TCustomForm::SendCancelMode(TControl *Sender)
{
    if (FActive && FActiveControl)
        FActiveControl->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    RecreateWnd();
}

int TCustomForm::ShowModal()
{
    CheckCreated(FFormState);
    if (FVisible || !FEnabled || (FFormState & fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    if (HWND cap = GetCapture()) {
        SendMessageA(cap, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    HWND activeWindow = GetActiveWindow();
    // the window first: a form whose window cannot be made stays as it was
    HandleNeeded();
    FFormState |= fsModal;
    const HWND ownOwner = GetWindow(FHandle, GW_OWNER);
    std::vector<HWND> disabled, lowered;
    auto enableOthers = [&] {
        for (HWND h : disabled)
            if (IsWindow(h))
                EnableWindow(h, TRUE);
        disabled.clear();
    };
    auto restore = [&] {
        enableOthers();
        RaiseStayOnTop(lowered);
        if (FHandle)
            EndModalOwnerLoan(FHandle, ownOwner);
        if (activeWindow && IsWindow(activeWindow) && IsWindowVisible(activeWindow))
            SetActiveWindow(activeWindow);
        FFormState &= ~fsModal;
        --Application->FModalLevel;
    };
    ++Application->FModalLevel;
    int result;
    try {
        // owned by the window it blocks while it is modal: it stays above
        // that window, here and on the desktop; lent for the loop only, so
        // that the form's window outlives that owner
        LendModalOwner(FHandle, ModalOwnerFor(FHandle, activeWindow));
        // the other windows of the thread are disabled while the form is
        // modal, those put away with the hall too: they come back blocked
        for (HWND h : GetTopLevelWindows())
            if (h != FHandle && (IsWindowVisible(h) || IsWindowAway(h)) && IsWindowEnabled(h) &&
                GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
                EnableWindow(h, FALSE);
                disabled.push_back(h);
            }
        // stay-on-top windows stand below the form while it is modal
        lowered = LowerStayOnTop(disabled);
        // No answer of an earlier run: one given while the form shows (a
        // close from its OnShow, a session end served meanwhile) is kept
        // and ends the loop before it waits for anything.
        ModalResult = mrNone;
        FEndedFromOutside = false;
        Show();
        try {
            Perform(CM_ACTIVATE);
            if (ModalResult != mrNone)
                CloseModal();
            while (ModalResult == mrNone) {
                Application->HandleMessage();
                // the window gone (its owner was destroyed) ends the loop too
                if (Application->Terminated() || !FHandle)
                    ModalResult = mrCancel;
                else if (ModalResult != mrNone) {
                    CloseModal();
                    // ended from outside (its page went): no close query
                    // holds it, its loop ends unanswered
                    if (ModalResult == mrNone && FEndedFromOutside)
                        ModalResult = mrCancel;
                }
            }
            result = ModalResult;
            // A window shown from inside the loop that took the activation
            // (a game window opened by a message the loop served) keeps it:
            // giving it back to the window active before would bury the
            // new one under it.
            if (HWND taken = GetActiveWindow();
                taken && taken != FHandle && taken != activeWindow && IsWindow(taken) && IsWindowVisible(taken))
                activeWindow = taken;
            Perform(CM_DEACTIVATE);
        } catch (...) {
            enableOthers();
            Hide();
            throw;
        }
        // The other windows come back before the form goes, so that the
        // activation passes to one of them instead of leaving the program.
        enableOthers();
        Hide();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

void TCustomForm::CloseModal()
{
    try {
        // a refused close query ends here: OnClose only hears closes that happen
        TCloseAction action = caNone;
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
        if (action == caNone)
            ModalResult = mrNone;
        else if (action == caFree)
            Release();
    } catch (...) {
        ModalResult = mrNone;
        Application->HandleException(this);
    }
}

bool TCustomForm::CloseQuery()
{
    bool can = true;
    if (OnCloseQuery)
        OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close()
{
    if (FFormState & fsModal) {
        ModalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::Release()
{
    Application->ReleaseLater(this);
}

void TCustomForm::EndModalFromOutside()
{
    if (!(FFormState & fsModal))
        return;
    FEndedFromOutside = true;
    if (ModalResult == mrNone)
        ModalResult = mrCancel;
    // The box that holds the innermost loop is hidden by that loop on its
    // way out, after it gave the other windows back, so that the activation
    // passes to one of them; under a later box its loop ends only after
    // that box, so it leaves the screen now (the box above keeps the
    // keyboard).
    if (Visible() && HandleAllocated() && GetActiveWindow() != FHandle)
        Hide();
}

void TCustomForm::SetFocus()
{
    if (!FVisible || !FEnabled)
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetWindowFocus();
}

void TCustomForm::SetWindowFocus()
{
    HWND h = FActiveControl ? FActiveControl->Handle() : Handle();
    if (h)
        win::SetFocus(h);
}

void TCustomForm::FocusControl(TWinControl *Control)
{
    bool was = FActive;
    SetActiveControl(Control);
    // a hidden or disabled form keeps the choice for when it is activated
    if (!was && FVisible && FEnabled)
        SetFocus();
}

void TCustomForm::SetActiveControl(TWinControl *Control)
{
    if (FActiveControl == Control)
        return;
    if (Control && !(Control != this && GetParentForm(Control) == this && (HasState(csLoading) || Control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    FActiveControl = Control;
    // a hidden form's choice takes the focus when the form is activated
    if (!HasState(csLoading) && FActive && FVisible)
        SetWindowFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl *Control)
{
    ++FFocusCount;
    int count = FFocusCount;
    FActiveControl = Control != this ? Control : nullptr;
    Screen->FActiveControl = Control;
    Screen->FActiveForm = this;
    if (Control->ControlState & csFocusing)
        return false;
    Control->ControlState |= csFocusing;
    try {
        if (!FFocusedControl)
            FFocusedControl = this;
        if (FFocusedControl != Control) {
            // leave the old chain up to the common parent, then enter down
            while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
                TWinControl *old = FFocusedControl;
                FFocusedControl = old->Parent();
                old->Perform(CM_EXIT);
                if (count != FFocusCount) {
                    Control->ControlState &= ~csFocusing;
                    return true;
                }
            }
            while (FFocusedControl != Control) {
                TWinControl *c = Control;
                while (c->Parent() != FFocusedControl)
                    c = c->Parent();
                FFocusedControl = c;
                c->Perform(CM_ENTER);
                if (count != FFocusCount) {
                    Control->ControlState &= ~csFocusing;
                    return true;
                }
            }
            Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
        }
    } catch (...) {
        Control->ControlState &= ~csFocusing;
        throw;
    }
    Control->ControlState &= ~csFocusing;
    return true;
}

void TCustomForm::SetActive(bool Value)
{
    FActive = Value;
    if (Value) {
        if (!FActiveControl)
            FActiveControl = FindNextControl(nullptr, true, true, false);
        Screen->FActiveForm = this;
        SetWindowFocus();
        Activate();
    } else
        Deactivate();
}

void TCustomForm::UpdateActions()
{
    std::function<void(TComponent *)> walk = [&](TComponent *c) {
        for (int i = 0; i < c->ComponentCount(); ++i) {
            TComponent *k = c->Components(i);
            if (auto *list = dynamic_cast<TCustomActionList *>(k))
                for (int j = 0; j < list->ActionCount(); ++j)
                    list->Actions(j)->Update();
            if (auto *ctl = dynamic_cast<TControl *>(k))
                if (ctl->Visible())
                    ctl->InitiateAction();
        }
    };
    walk(this);
}

bool TCustomForm::IsShortCut(WORD Key, TShiftState Shift)
{
    TShortCut sc = ShortCut(Key, Shift & (ssShift | ssCtrl | ssAlt));
    if (!sc)
        return false;
    if (FMenu && FMenu->IsShortCut(sc))
        return true;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto *list = dynamic_cast<TCustomActionList *>(Components(i)))
            if (list->IsShortCut(sc))
                return true;
    return false;
}

void TCustomForm::SetMenu(TMainMenu *Value)
{
    if (FMenu == Value)
        return;
    TMainMenu *old = FMenu;
    FMenu = nullptr;
    if (old) {
        old->RemoveFreeNotification(this);
        old->AttachTo(nullptr);
    }
    FMenu = Value;
    if (Value) {
        Value->FreeNotification(this);
        Value->AttachTo(this);
    }
}

void TCustomForm::Notification(TComponent *AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMenu)
        FMenu = nullptr;
}

void TCustomForm::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_SYSCOMMAND:
        // Alt pressed and released alone: the menu bar takes the keyboard
        if ((M.WParam & 0xFFF0) == SC_KEYMENU && M.LParam == 0 && FMenu && FMenu->Bar()) {
            FMenu->Bar()->EnterKeyboardMode();
            return;
        }
        break;
    case WM_ACTIVATE:
        SetActive(LOWORD(M.WParam) != WA_INACTIVE);
        return;
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        // posted by hand: the same deferred free as Release
        Application->ReleaseLater(this);
        return;
    case WM_SIZE:
        // a hidden window's sizes say nothing of the state it will show in
        if (!IsWindowVisible(FHandle))
            break;
        if (M.WParam == SIZE_MINIMIZED)

            FWindowState = wsMinimized;
        else if (M.WParam == SIZE_MAXIMIZED)
            FWindowState = wsMaximized;
        else
            FWindowState = wsNormal;
        break;
    case CM_DIALOGKEY:
        if (GetKeyState(VK_MENU) >= 0) {
            switch (M.WParam) {
            case VK_TAB:
                if (GetKeyState(VK_CONTROL) >= 0) {
                    SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
                    M.Result = 1;
                    return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (FActiveControl && FActiveControl->Parent()) {
                    FActiveControl->Parent()->SelectNext(FActiveControl, M.WParam == VK_RIGHT || M.WParam == VK_DOWN,
                                                         false);
                    M.Result = 1;
                }
                return;
            }
        }
        break;
    }
    TWinControl::WndProc(M);
}

// ---------------------------------------------------------------- TFrame

TFrame::TFrame(TComponent *AOwner) : TWinControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    FWidth = 320;
    FHeight = 240;
    BeginLoading();
}

void TFrame::AfterConstruction()
{
    Loaded();
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded(); // created with the form: loaded with it
}

// ---------------------------------------------------------------- THintWindow

THintWindow::THintWindow(TComponent *AOwner) : TCustomControl(AOwner)
{
    FVisible = false;
    FParentColor = false;
    FColor = clInfoBk;
    FParentFont = false;
    Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams &P)
{
    TCustomControl::CreateParams(P);
    P.Style = WS_POPUP | WS_BORDER;
    P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    P.WndParent = nullptr;
    P.WindowClass.style |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const std::string &AHint)
{
    RECT r{0, 0, MaxWidth, 0};
    Canvas()->Font()->Assign(Font());
    DrawTextA(Canvas()->Handle(), AHint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // room for the border and a little air around the text
    r.right += 6;
    r.bottom += 2;
    return TRect(r);
}

void THintWindow::ActivateHint(TRect Rect, const std::string &AHint)
{
    SetCaption(AHint);
    int w = Rect.Width(), h = Rect.Height();
    int x = std::max(std::min(Rect.Left, Screen->Width() - w), 0);
    int y = std::max(std::min(Rect.Top, Screen->Height() - h), 0);
    SetBounds(x, y, w, h);
    SetWindowPos(Handle(), HWND_TOPMOST, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
}

void THintWindow::ReleaseHandle()
{
    if (HandleAllocated() && IsWindowVisible(Handle()))
        ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint()
{
    TCanvas *c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(FColor);
    c->FillRect(r);
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    RECT tr{r.Left + 2, r.Top, r.Right, r.Bottom};
    DrawTextA(c->Handle(), FText.c_str(), -1, &tr, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---------------------------------------------------------------- TApplication

namespace {

enum : UINT_PTR { HintShowTimer = 1, HintHideTimer = 2 };

// The control whose hint shows over Control: the first up its parent chain
// that asks for hints.
TControl *GetHintControl(TControl *Control)
{
    while (Control && !Control->ShowHint)
        Control = Control->Parent();
    return Control;
}

} // namespace

void TApplication::StartHintTimer(UINT_PTR Id, int Pause)
{
    StopHintTimers();
    SetTimer(Handle(), Id, static_cast<UINT>(std::max(Pause, 1)), nullptr);
}

void TApplication::StopHintTimers()
{
    if (FHandle && IsWindow(FHandle)) {
        KillTimer(FHandle, HintShowTimer);
        KillTimer(FHandle, HintHideTimer);
    }
}

void TApplication::HintMouseMessage(TControl *Control, TMessage &Message)
{

    if (!ShowHint)
        return;
    if (Message.Msg != WM_MOUSEMOVE) {
        CancelHint(); // a button ends the hint
        return;
    }
    TPoint p = Control->ClientToScreen(TPoint{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
    TControl *c = GetHintControl(FindDragTarget(p, true));
    if (!c || c->Hint.empty()) {
        CancelHint();
        return;
    }
    if (c == FHintControl)
        return;
    // moving from one hint to the next shows the next one almost at once
    bool was = FHintActive;
    HideHint();
    FHintControl = c;
    FHintActive = was;
    StartHintTimer(HintShowTimer, was ? HintShortPause : HintPause);
}

void TApplication::HintTimer(UINT_PTR Id)
{
    StopHintTimers();
    if (Id == HintShowTimer) {
        POINT p;
        GetCursorPos(&p);
        ActivateHint(TPoint{p.x, p.y});
    } else if (Id == HintHideTimer) {
        HideHint(); // the control keeps its turn: no new hint until the pointer leaves it
        FHintActive = false;
    }
}

void TApplication::ActivateHint(TPoint CursorPos)
{
    TControl *c = FHintControl;
    if (!ShowHint || !c || c->Hint.empty() || GetHintControl(FindDragTarget(CursorPos, true)) != c) {
        CancelHint();
        return;
    }
    if (!FHintWindow)
        FHintWindow = std::make_unique<THintWindow>(nullptr);
    TRect r = FHintWindow->CalcHintRect(Screen->Width(), c->Hint);
    // below the pointer, clear of the arrow
    const int below = 20;
    FHintWindow->ActivateHint(Bounds(CursorPos.X, CursorPos.Y + below, r.Width(), r.Height()), c->Hint);
    FHintActive = true;
    StartHintTimer(HintHideTimer, HintHidePause);
}

void TApplication::HideHint()
{
    if (FHintWindow)
        FHintWindow->ReleaseHandle();
}

void TApplication::CancelHint()
{
    if (!FHintControl)
        return;
    HideHint();
    FHintControl = nullptr;
    FHintActive = false;
    StopHintTimers();
}

bool TApplication::IsHintMsg(const MSG &Msg)
{
    // keys and clicks take the hint away; the message goes on
    if (FHintControl && ((Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) ||
                         (Msg.message >= WM_NCLBUTTONDOWN && Msg.message <= WM_NCMBUTTONDBLCLK) ||
                         (Msg.message >= WM_LBUTTONDOWN && Msg.message <= WM_MBUTTONDBLCLK)))
        CancelHint();
    return false;
}

TApplication::TApplication(TComponent *AOwner) : TComponent(AOwner)
{
    FIcon = std::make_unique<TIcon>();
    FIcon->OnChange = [this](TObject *Sender) { IconChanged(Sender); };
}

TApplication::~TApplication()
{
    FreeReleased();
    if (FHandle && IsWindow(FHandle))
        DestroyWindow(FHandle);
    if (FHandleProc)
        FreeObjectInstance(FHandleProc);
}

HWND TApplication::Handle()
{
    if (FHandle && IsWindow(FHandle))
        return FHandle;
    // the thread's windows were reset under it: start again
    if (FHandleProc)
        FreeObjectInstance(FHandleProc);
    WNDCLASSA wc;
    if (!GetClassInfoA(nullptr, "TApplication", &wc)) {
        wc.lpszClassName = "TApplication";
        wc.lpfnWndProc = DefWindowProcInstance();
        RegisterClassA(&wc);
    }
    // hidden and out of the way: it exists to hear the application's messages
    FHandle = CreateWindowExA(WS_EX_TOOLWINDOW, "TApplication", Title.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                              nullptr, 0, nullptr, nullptr);
    FHandleProc = MakeObjectInstance([this](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        TMessage m{Msg, W, L, 0};
        try {
            WndProc(m);
        } catch (...) {
            HandleException(this);
        }
        (void)Wnd;
        return m.Result;
    });
    SetWindowLongPtrA(FHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FHandleProc));
    if (HICON icon = FIcon->Handle())
        SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // a release posted to the window that went is posted again
    FReleasePosted = false;
    if (!FReleased.empty())
        PostRelease();
    return FHandle;
}

void TApplication::ReleaseLater(TComponent *AComponent)
{
    if (!AComponent || AComponent->HasState(csDestroying))
        return;
    if (!IsMainThread())
        throw EThread("ReleaseLater called from a thread that is not the main thread");
    for (const TReleased &r : FReleased)
        if (r.Component == AComponent && !r.Tracker.Deleted())
            return;
    FReleased.push_back({AComponent, TTracker(AComponent)});
    PostRelease();
    if (auto *form = dynamic_cast<TCustomForm *>(AComponent))
        LeaveScreen(form);
}

void TApplication::LeaveScreen(TCustomForm *Form)
{
    // Its free may wait for the loops above the outermost one; a window
    // left standing meanwhile would take the player's clicks and keys and
    // answer none of them, over the box that holds the loop.
    try {
        if (Form->FormState() & fsModal)
            Form->EndModalFromOutside();
        else if (Form->Visible())
            Form->Hide();
    } catch (...) {
        HandleException(Form);
    }
}

void TApplication::PostRelease()
{
    // A post lost with a window that went (the thread's windows reset) is
    // made again: Handle() posts by itself when it makes a new window.
    if (FReleasePosted && FHandle && IsWindow(FHandle))
        return;
    HWND wnd = Handle();
    if (!FReleasePosted && PostMessageA(wnd, CM_RELEASE, 0, 0))
        FReleasePosted = true;
}

void TApplication::FreeReleased()
{
    FReleasePosted = false;
    std::vector<TReleased> released;
    released.swap(FReleased);
    // One at a time: freeing one may free another (its owner or its
    // child), whose tracker then says so.
    for (const TReleased &r : released)
        if (!r.Tracker.Deleted())
            delete r.Component;
}

void TApplication::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_ACTIVATEAPP:
        FActive = M.WParam != 0;
        if (FActive) {
            if (OnActivate)
                OnActivate(this);
        } else {
            CancelHint();
            if (OnDeactivate)
                OnDeactivate(this);
        }
        return;
    case WM_TIMER:
        HintTimer(M.WParam);
        return;
    case CM_RELEASE:
        // Inside a nested loop a handler below still runs and may touch
        // what was released once its wait returns: the free waits until
        // the outermost loop is all that runs (the loop end hook posts the
        // release again).
        if (MessageLoopDepth() > 1) {
            FReleasePosted = false;
            return;
        }
        FreeReleased();
        return;
    }
    M.Result = DefWindowProcA(FHandle, M.Msg, M.WParam, M.LParam);
}

void TApplication::IconChanged(TObject *)
{
    HICON icon = FIcon->Handle();
    if (FHandle && IsWindow(FHandle))
        SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // the forms without an icon of their own show this one
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm *f = Screen->Forms(i);
        if (f->Icon()->Empty() && f->HandleAllocated())
            SendMessageA(f->Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
}

void TApplication::Initialize()
{
    FThread = GetCurrentThreadId();
    SetMainThread();
    DWORD t = FThread;
    SetWakeMainThread([t] { WakeThread(t); });
    SetQueueServiceHook(&ServeSynchronize);
    SetWindowExceptionHandler([this](TObject *Sender) { HandleException(Sender); });
    SetControlGoneHook([this](TControl *C) { ControlGone(C); });
    SetHintMouseHook([this](TControl *C, TMessage &M) { HintMouseMessage(C, M); });
    // a platform box's loop hands the class library the keys of its windows
    SetMessageFilterHook([this](MSG &Msg, int) {
        try {
            return IsKeyMsg(Msg);
        } catch (...) {
            HandleException(this);
            return true;
        }
    });
    SetMessageLoopEndHook([this] {
        // the last loop ended: what waited for the nested ones is freed next
        if (MessageLoopDepth() == 0 && !FReleased.empty() && !FReleasePosted)
            PostRelease();
    });
    Handle();
}

void TApplication::Reset()
{
    // nothing waits for a release posted before the run ended
    FreeReleased();
    FTerminate = false;
    FExitCode = 0;
    FModalLevel = 0;
    FMinimized = false;
    FMouseControl = nullptr;
    CancelHint();
    FHintWindow.reset();
    ShowHint = true;
    FLastException.clear();
    OnMessage = nullptr;
    OnIdle = nullptr;
    OnException = nullptr;
    OnActivate = nullptr;
    OnDeactivate = nullptr;
}


void TApplication::ControlGone(TControl *Control)
{
    if (FMouseControl == Control)
        FMouseControl = nullptr;
    if (FHintControl == Control)
        CancelHint();
}

void TApplication::Run()
{
    if (FMainForm && ShowMainForm)
        FMainForm->Show();
    do {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    } while (!FTerminate);
}

void TApplication::ProcessMessages()
{
    MSG m;
    while (ProcessMessage(m)) {
    }
    ServeSynchronize();
}

void TApplication::HandleMessage()
{
    MSG m;
    if (!ProcessMessage(m))
        Idle();
}

bool TApplication::ProcessMessage(MSG &Msg)
{
    // every message loop of the class library serves its messages here
    const TMessageLoopScope loop;
    if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (Msg.message == WM_QUIT) {
        FTerminate = true;
        FExitCode = static_cast<int>(Msg.wParam);
        // a nested loop passes the quit on to the loops around it
        if (FModalLevel > 0)
            PostQuitMessage(FExitCode);
        return true;
    }
    try {
        bool handled = false;
        IsHintMsg(Msg);
        if (OnMessage)
            OnMessage(Msg, handled);
        if (!handled && !IsKeyMsg(Msg)) {
            TranslateMessage(&Msg);
            DispatchMessageA(&Msg);
        }
    } catch (...) {
        HandleException(this);
    }
    return true;
}

bool TApplication::IsKeyMsg(MSG &Msg)
{
    if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST)
        return false;
    // A window of the system's own inside a control (the edit box of a
    // combo box) lets its control decide about dialog keys, so that Tab and
    // Enter typed there still move the focus and press the default button.
    TWinControl *c = nullptr;
    for (HWND w = Msg.hwnd; w && !c; w = GetAncestor(w, GA_PARENT)) {
        c = FindControl(w);
        if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    if (!c)
        return false;
    if (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN)
        if (TCustomForm *form = GetParentForm(c))
            if (form->IsShortCut(static_cast<WORD>(Msg.wParam), KeyDataToShiftState(Msg.lParam)))
                return true;
    if (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN || Msg.message == WM_CHAR ||
        Msg.message == WM_SYSCHAR)
        return c->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
    return false;
}

int TApplication::MessageBox(const std::string &Text, const std::string &Caption, unsigned Flags)
{
    HWND owner = nullptr;
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
        owner = Screen->ActiveForm()->Handle();
    else if (FMainForm && FMainForm->HandleAllocated())
        owner = FMainForm->Handle();
    return win::MessageBoxA(owner, Text.c_str(), (Caption.empty() ? Title : Caption).c_str(), Flags);
}

void TApplication::DoMouseIdle()
{
    POINT p;
    GetCursorPos(&p);
    TControl *c = FindDragTarget(TPoint{p.x, p.y}, true);
    TControl *cap = GetCaptureControl();
    if (FMouseControl == c)
        return;
    if (FMouseControl && (!cap || cap == FMouseControl))
        FMouseControl->Perform(CM_MOUSELEAVE);
    FMouseControl = c;
    if (c && (!cap || cap == c))
        c->Perform(CM_MOUSEENTER);
}

void TApplication::Idle()
{
    DoMouseIdle();
    if (ShowHint && !FMouseControl)
        CancelHint();
    bool done = true;

    try {
        if (OnIdle)
            OnIdle(this, done);
        if (done)
            for (int i = 0; i < Screen->FormCount(); ++i) {
                TCustomForm *f = Screen->Forms(i);
                if (f->Visible() && f->Enabled() && f->HandleAllocated())
                    f->UpdateActions();
            }
    } catch (...) {
        HandleException(this);
    }
    if (ServeSynchronize())
        done = false;
    FreeDeviceContexts();
    if (done)
        WaitMessage();
}

void TApplication::Terminate()
{
    PostQuitMessage(0);
}

void ActivateAnswering(HWND Wnd)
{
    // a window that a modal one blocks answers nothing: the keyboard goes
    // to the box that holds the loop
    if (!IsWindowEnabled(Wnd)) {
        HWND popup = GetWindow(Wnd, GW_ENABLEDPOPUP);
        // a modal box owned by no window of ours: the top one that answers
        for (HWND h : GetTopLevelWindows()) {
            if (popup)
                break;
            if (IsWindowVisible(h) && IsWindowEnabled(h) &&
                GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId() &&
                !(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
                popup = h;
        }
        if (popup)
            Wnd = popup;
    }
    SetActiveWindow(Wnd);
}

void TApplication::Minimize()
{
    if (FMinimized)
        return;
    FMinimized = true;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm *f = Screen->Forms(i);
        if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && !IsIconic(f->Handle()))
            ShowWindow(f->Handle(), SW_MINIMIZE);
    }
    if (OnMinimize)
        OnMinimize(this);
}

void TApplication::Restore()
{
    if (!FMinimized)
        return;
    FMinimized = false;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm *f = Screen->Forms(i);
        if (f->HandleAllocated() && IsIconic(f->Handle()))
            ShowWindow(f->Handle(), SW_RESTORE);
    }
    if (FMainForm && FMainForm->HandleAllocated() && IsWindowVisible(FMainForm->Handle()))
        ActivateAnswering(FMainForm->Handle());
    if (OnRestore)
        OnRestore(this);
}

void TApplication::HandleException(TObject *Sender)
{
    try {
        throw;
    } catch (const EAbort &) {
        // silent by design
    } catch (const std::exception &e) {
        if (OnException)
            OnException(Sender, e);
        else
            ShowException(e);
    } catch (...) {
        std::runtime_error e("Unknown exception");
        if (OnException)
            OnException(Sender, e);
        else
            ShowException(e);
    }
}

void TApplication::ShowException(const std::exception &E)
{
    FLastException = E.what();
    std::fprintf(stderr, "%s\n", E.what());
}

bool TApplication::ExecuteAction(TBasicAction *)
{
    return false;
}

// ---------------------------------------------------------------- TScreen

void TScreen::SetCursor(TCursor Value)
{
    FCursor = Value;
    win::SetCursor(CursorHandle(Value == crDefault ? crArrow : Value));
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

TRect TScreen::WorkAreaRect() const
{
    RECT r;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return TRect(r);
}

int TScreen::MonitorCount() const
{
    return GetSystemMetrics(SM_CMONITORS);
}

TStrings *TScreen::Fonts()
{
    if (!FFonts) {
        FFonts = std::make_unique<TStringList>();
        FFonts->SetSorted(true);
        for (const std::string &Name : win::InstalledFontFamilies())
            FFonts->Add(Name);
    }
    return FFonts.get();
}

} // namespace vcl
