#include "vcl/Controls.h"

#include <algorithm>
#include <map>

#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

using namespace win;

namespace vcl {

namespace {

TControl *CaptureControl = nullptr;
TExceptionHandler WindowExceptionHandler;
TControlGoneHook ControlGoneHook;
THintMouseHook HintMouseHook;
thread_local TWinControl *CreationControl = nullptr;
const char *const ControlProp = "VclControl";

std::map<TCursor, HCURSOR> &CursorMap()
{
    static std::map<TCursor, HCURSOR> m = {{crDefault, IDC_ARROW},
                                           {crArrow, IDC_ARROW},
                                           {crCross, IDC_CROSS},
                                           {crIBeam, IDC_IBEAM},
                                           {crSizeNESW, IDC_SIZENESW},
                                           {crSizeNS, IDC_SIZENS},
                                           {crSizeNWSE, IDC_SIZENWSE},
                                           {crSizeWE, IDC_SIZEWE},
                                           {crUpArrow, IDC_UPARROW},
                                           {crHourGlass, IDC_WAIT},
                                           {crNo, IDC_NO},
                                           {crAppStart, IDC_APPSTARTING},
                                           {crHelp, IDC_HELP},
                                           {crHandPoint, IDC_HAND},
                                           {crSizeAll, IDC_SIZEALL},
                                           {crNone, 0}};
    return m;
}

} // namespace

HCURSOR CursorHandle(TCursor Cursor)
{
    auto &m = CursorMap();
    auto it = m.find(Cursor);
    return it == m.end() ? IDC_ARROW : it->second;
}

void SetCursorHandle(TCursor Cursor, HCURSOR Handle)
{
    CursorMap()[Cursor] = Handle;
}

TShiftState KeysToShiftState(WPARAM Keys)
{
    TShiftState s = 0;
    if (Keys & MK_SHIFT)
        s |= ssShift;
    if (Keys & MK_CONTROL)
        s |= ssCtrl;
    if (Keys & MK_LBUTTON)
        s |= ssLeft;
    if (Keys & MK_RBUTTON)
        s |= ssRight;
    if (Keys & MK_MBUTTON)
        s |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0)
        s |= ssAlt;
    return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData)
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    if (KeyData & KF_ALTDOWN_BIT)
        s |= ssAlt;
    return s;
}

TShiftState KeyboardStateToShiftState()
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        s |= ssAlt;
    return s;
}

void SetWindowExceptionHandler(TExceptionHandler Handler)
{
    WindowExceptionHandler = std::move(Handler);
}
void SetControlGoneHook(TControlGoneHook Hook)
{
    ControlGoneHook = std::move(Hook);
}
void SetHintMouseHook(THintMouseHook Hook)
{
    HintMouseHook = std::move(Hook);
}

// ---------------------------------------------------------------- TSizeConstraints

void TSizeConstraints::SetMinWidth(int V)
{
    if (V != FMinWidth) {
        FMinWidth = std::max(0, V);
        Changed();
    }
}
void TSizeConstraints::SetMinHeight(int V)
{
    if (V != FMinHeight) {
        FMinHeight = std::max(0, V);
        Changed();
    }
}
void TSizeConstraints::SetMaxWidth(int V)
{
    if (V != FMaxWidth) {
        FMaxWidth = std::max(0, V);
        Changed();
    }
}
void TSizeConstraints::SetMaxHeight(int V)
{
    if (V != FMaxHeight) {
        FMaxHeight = std::max(0, V);
        Changed();
    }
}
void TSizeConstraints::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TSizeConstraints *>(Source)) {
        FMinWidth = s->FMinWidth;
        FMinHeight = s->FMinHeight;
        FMaxWidth = s->FMaxWidth;
        FMaxHeight = s->FMaxHeight;
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}
void TSizeConstraints::Changed()
{
    if (FControl)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent *AOwner) : TComponent(AOwner)
{
    FConstraints = std::make_unique<TSizeConstraints>(this);
    FFont = std::make_unique<TFont>();
    FFont->OnChange = [this](TObject *) { FontChanged(); };
    WindowProc = [this](TMessage &M) { WndProc(M); };
}

TControl::~TControl()
{
    if (ControlGoneHook)
        ControlGoneHook(this);
    if (CaptureControl == this)
        CaptureControl = nullptr;
    SetAction(nullptr);
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::FontChanged()
{
    if (!FInParentFont)
        FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParent(TWinControl *AParent)
{
    if (FParent == AParent)
        return;
    if (AParent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::ConstrainSize(int &W, int &H)
{
    const TSizeConstraints *c = FConstraints.get();
    if (c->MaxWidth() > 0 && W > c->MaxWidth())
        W = c->MaxWidth();
    if (c->MinWidth() > 0 && W < c->MinWidth())
        W = c->MinWidth();
    if (c->MaxHeight() > 0 && H > c->MaxHeight())
        H = c->MaxHeight();
    if (c->MinHeight() > 0 && H < c->MinHeight())
        H = c->MinHeight();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    ConstrainSize(AWidth, AHeight);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    InvalidateControl(FVisible, false);
    int ow = FWidth, oh = FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    InvalidateControl(FVisible, (ControlStyle & csOpaque) != 0);
    RequestAlign();
    if (ow != FWidth || oh != FHeight)
        SizeChanged(ow, oh);
}

void TControl::SizeChanged(int, int)
{
    Resize();
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

TRect TControl::ClientRect()
{
    return TRect(0, 0, FWidth, FHeight);
}

void TControl::SetClientSize(int W, int H)
{
    TRect c = ClientRect();
    SetBounds(FLeft, FTop, FWidth + W - c.Width(), FHeight + H - c.Height());
}

TPoint TControl::ClientOrigin()
{
    if (!FParent)
        return TPoint{FLeft, FTop};
    TPoint p = FParent->ClientOrigin();
    return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P)
{
    TPoint o = ClientOrigin();
    return TPoint{P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P)
{
    TPoint o = ClientOrigin();
    return TPoint{P.X - o.X, P.Y - o.Y};
}

void TControl::SetAlign(TAlign Value)
{
    if (FAlign == Value)
        return;
    FAlign = Value;
    if (Value == alLeft || Value == alRight)
        FAnchors = akLeft | akTop | akBottom;
    RequestAlign();
}

void TControl::RequestAlign()
{
    if (FParent)
        FParent->Realign();
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    if (!Value)
        InvalidateControl(true, false);
    FVisible = Value;
    Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
    RequestAlign();
}

void TControl::Show()
{
    if (FParent)
        FParent->ShowControl(this);
    SetVisible(true);
}

void TControl::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetText(const std::string &Value)
{
    if (FText == Value)
        return;
    FText = Value;
    if (FWindowed) {
        auto *w = static_cast<TWinControl *>(this);
        if (w->HandleAllocated())
            SetWindowTextA(w->Handle(), Value.c_str());
    }
    Perform(CM_TEXTCHANGED);
}

void TControl::SetParentFont(bool Value)
{
    if (FParentFont == Value)
        return;
    FParentFont = Value;
    if (Value && FParent)
        Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value)
{
    if (FParentColor == Value)
        return;
    FParentColor = Value;
    if (Value && FParent)
        Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetCursor(TCursor Value)
{
    if (FCursor == Value)
        return;
    FCursor = Value;
    Perform(CM_CURSORCHANGED);
}

TBasicAction *TControl::Action() const
{
    return FActionLink ? FActionLink->Action() : nullptr;
}

void TControl::SetAction(TBasicAction *Value)
{
    if (!Value) {
        FActionLink.reset();
        ControlStyle &= ~csActionClient;
        return;
    }
    if (!FActionLink)
        FActionLink = CreateActionLink();
    FActionLink->SetAction(Value);
    ControlStyle |= csActionClient;
    ActionChange(Value, false);
    Value->FreeNotification(this);
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink()
{
    return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TObject *Sender, bool)
{
    if (auto *a = dynamic_cast<TCustomAction *>(Sender)) {
        SetCaption(a->Caption());
        SetEnabled(a->Enabled());
        SetVisible(a->Visible());
        Hint = a->Hint();
    }
}

void TControl::InitiateAction()
{
    if (FActionLink)
        FActionLink->Update();
}

void TControl::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && FActionLink && AComponent == FActionLink->Action())
        FActionLink.reset();
    if (Operation == opRemove && AComponent == FPopupMenu)
        FPopupMenu = nullptr;
}

void TControl::SetPopupMenu(TPopupMenu *Value)
{
    if (FPopupMenu == Value)
        return;
    if (FPopupMenu)
        FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (Value)
        Value->FreeNotification(this);
}

// WM_CONTEXTMENU: the windowless child under the point first, then this
// control's own popup menu; false leaves the message to the parent.
bool TControl::ContextPopup(TMessage &M)
{
    bool keyboard = M.LParam == -1;
    TPoint p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    if (FWindowed && !keyboard) {
        TControl *c = static_cast<TWinControl *>(this)->ControlAtPos(ScreenToClient(p), false, false);
        if (c && c != this && !c->IsWindowed() && c->ContextPopup(M))
            return true;
    }
    if (!FPopupMenu || !FPopupMenu->AutoPopup || !FEnabled)
        return false;
    if (keyboard)
        p = ClientToScreen(TPoint{0, 0});
    FPopupMenu->PopupComponent = this;
    FPopupMenu->Popup(p.X, p.Y);
    M.Result = 1;
    return true;
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    auto proc = WindowProc; // the control may go inside
    proc(m);
    return m.Result;
}

void TControl::MouseMessage(TMessage &M)
{
    int x = GET_X_LPARAM(M.LParam), y = GET_Y_LPARAM(M.LParam);
    TShiftState shift = KeysToShiftState(M.WParam);
    UINT msg = M.Msg;
    if (!(ControlStyle & csDoubleClicks) &&
        (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK))
        msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ControlState |= csLButtonDown;
        if (ControlStyle & csCaptureMouse)
            SetMouseCapture(true);
        bool dbl = msg == WM_LBUTTONDBLCLK;
        if (ControlStyle & csClickEvents) {
            if (dbl)
                DblClick();
            else
                ControlState |= csClicked;
        }
        if (!(ControlStyle & csNoStdEvents))
            MouseDown(mbLeft, shift | (dbl ? static_cast<TShiftState>(ssDouble) : 0u), x, y);
        break;
    }
    case WM_LBUTTONUP: {
        ControlState &= ~csLButtonDown;
        if (ControlStyle & csCaptureMouse)
            SetMouseCapture(false);
        if (ControlState & csClicked) {
            ControlState &= ~csClicked;
            TRect c = ClientRect();
            if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom)
                Click();
        }
        if (!(ControlStyle & csNoStdEvents))
            MouseUp(mbLeft, shift, x, y);
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (!(ControlStyle & csNoStdEvents))
            MouseDown(mbRight, shift | (msg == WM_RBUTTONDBLCLK ? static_cast<TShiftState>(ssDouble) : 0u), x, y);
        break;
    case WM_RBUTTONUP:
        if (!(ControlStyle & csNoStdEvents))
            MouseUp(mbRight, shift, x, y);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        if (!(ControlStyle & csNoStdEvents))
            MouseDown(mbMiddle, shift | (msg == WM_MBUTTONDBLCLK ? static_cast<TShiftState>(ssDouble) : 0u), x, y);
        break;
    case WM_MBUTTONUP:
        if (!(ControlStyle & csNoStdEvents))
            MouseUp(mbMiddle, shift, x, y);
        break;
    case WM_MOUSEMOVE:
        if (!(ControlStyle & csNoStdEvents))
            MouseMove(shift, x, y);
        break;
    }
}

void TControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_CONTEXTMENU:
        if (ContextPopup(M))
            return;
        break;
    case WM_RBUTTONUP:
        DefaultHandler(M);
        if (!FWindowed && FParent && FParent->HandleAllocated()) {
            // a windowless control has no window to raise it: the parent's
            // context-menu handling finds the control under the point
            TPoint p = ClientToScreen(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
            FParent->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FParent->Handle()), MAKELPARAM(p.X, p.Y));
        }
        MouseMessage(M);
        return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (HintMouseHook)
            HintMouseHook(this, M);
        DefaultHandler(M); // the platform's handling first
        MouseMessage(M);
        return;
    case CM_VISIBLECHANGED:
        if (!FWindowed)
            InvalidateControl(true, (ControlStyle & csOpaque) != 0);
        return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        return;
    case CM_PARENTFONTCHANGED:
        if (FParentFont && FParent) {
            FInParentFont = true;
            FFont->Assign(FParent->Font());
            FInParentFont = false;
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (FParentColor && FParent) {
            FColor = FParent->Color();
            FParentColor = true;
            Perform(CM_COLORCHANGED);
        }
        return;
    case CM_HITTEST:
        M.Result = 1; // HTCLIENT
        return;
    case WM_CANCELMODE:
        if (GetCaptureControl() == this)
            SetCaptureControl(nullptr);
        return;
    }
    DefaultHandler(M);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click()
{
    // a handler of its own wins over the action's, else the action runs
    if (FActionLink && FActionLink->Action() && !OnClick) {
        FActionLink->Execute(this);
        return;
    }
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

bool TControl::MouseCapture()
{
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value)
{
    if (MouseCapture() != Value)
        SetCaptureControl(Value ? this : nullptr);
}

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque)
{
    if (FWindowed || !IsVisible || !FParent || !FParent->HandleAllocated())
        return;
    RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    InvalidateRect(FParent->Handle(), &r, IsOpaque ? FALSE : TRUE);
}

void TControl::Invalidate()
{
    InvalidateControl(FVisible, (ControlStyle & csOpaque) != 0);
}

void TControl::Update()
{
    if (FParent)
        FParent->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::SetZOrder(bool TopMost)
{
    if (!FParent)
        return;
    auto &list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    if (TopMost)
        list.push_back(this);
    else
        list.insert(list.begin(), this);
    Invalidate();
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent *AOwner) : TControl(AOwner)
{
    FWindowed = true;
    FObjectInstance = MakeObjectInstance([this](HWND, UINT Msg, WPARAM W, LPARAM L) {
        TMessage m{Msg, W, L, 0};
        MainWndProc(m);
        return m.Result;
    });
}

void TWinControl::BeforeDestruction()
{
    TControl::BeforeDestruction();
    DestroyComponents();
}

TWinControl::~TWinControl()
{

    Destroying();
    // the form must not keep a control that is going away as its focus
    if (TCustomForm *form = GetParentForm(this); form && form != this)
        form->DefocusControl(this, true);
    if (FParent)
        FParent->RemoveControl(this);
    // children go before the window they live in
    while (!FControls.empty()) {
        TControl *c = FControls.back();
        c->FParent = nullptr;
        FControls.pop_back();
        if (!c->Owner())
            delete c; // unowned children belong to their parent
    }
    if (FHandle)
        DestroyWnd();
    FreeObjectInstance(FObjectInstance);
}

void TWinControl::MainWndProc(TMessage &Message)
{
    try {
        auto proc = WindowProc; // the control may be freed by the handler
        proc(Message);
    } catch (...) {
        if (!WindowExceptionHandler)
            throw;
        WindowExceptionHandler(this);
    }
}

LRESULT TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    TWinControl *c = CreationControl;
    if (!c)
        return DefWindowProcA(Wnd, Msg, W, L);
    CreationControl = nullptr;
    c->FHandle = Wnd;
    SetPropA(Wnd, ControlProp, c);
    SetWindowLongPtrA(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->FObjectInstance));
    return CallWindowProcA(c->FObjectInstance, Wnd, Msg, W, L);
}

HWND TWinControl::Handle()
{
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

void TWinControl::ShowControl(TControl *)
{
    if (FParent)
        FParent->ShowControl(this);
}

void TWinControl::CreateParams(TCreateParams &P)
{
    P.Caption = FText;
    P.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle & csAcceptsControls)
        P.Style |= WS_CLIPCHILDREN;
    if (!FEnabled)
        P.Style |= WS_DISABLED;
    if (TabStop)
        P.Style |= WS_TABSTOP;
    P.X = FLeft;
    P.Y = FTop;
    P.Width = FWidth;
    P.Height = FHeight;
    P.WndParent = FParent ? FParent->Handle() : ParentWindow;
    P.WindowClass.style =
        CS_VREDRAW | CS_HREDRAW | ((ControlStyle & csDoubleClicks) ? static_cast<UINT>(CS_DBLCLKS) : 0u);
    P.WindowClass.hCursor = 0;
    P.WinClassName = ClassName();
}

void TWinControl::CreateWnd()
{
    TCreateParams p;
    CreateParams(p);
    if (!p.WndParent && (p.Style & WS_CHILD))
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    // one platform class per class name and class style
    std::string cls = p.WinClassName;
    WNDCLASSA existing;
    if (GetClassInfoA(nullptr, cls.c_str(), &existing) && existing.style != p.WindowClass.style)
        cls += "." + std::to_string(p.WindowClass.style);
    if (!GetClassInfoA(nullptr, cls.c_str(), &existing)) {
        WNDCLASSA wc = p.WindowClass;
        wc.lpszClassName = cls;
        wc.lpfnWndProc = MakeProcInstance(&TWinControl::InitWndProc);
        wc.hbrBackground = 0;
        RegisterClassA(&wc);
    }
    // a control built on a platform class passes that class's procedure on
    FDefWndProc = p.WindowClass.lpfnWndProc ? p.WindowClass.lpfnWndProc : DefWindowProcInstance();
    CreationControl = this;
    HWND h = CreateWindowExA(p.ExStyle, cls.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, 0, nullptr, p.Param);
    CreationControl = nullptr;
    if (!h)
        throw EInvalidOperation("Error creating window");
    FHandle = h;
}

void TWinControl::CreateSubClass(TCreateParams &P, const char *ControlClassName)
{
    WNDCLASSA c;
    if (!GetClassInfoA(nullptr, ControlClassName, &c))
        throw EInvalidOperation(std::string("Window class '") + ControlClassName + "' is not registered");
    P.WindowClass.lpfnWndProc = c.lpfnWndProc;
    P.WindowClass.style = c.style & ~static_cast<UINT>(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
    P.WindowClass.hCursor = c.hCursor;
}

bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage &M)
{
    TWinControl *c = ControlHandle ? FindControl(ControlHandle) : nullptr;
    if (!c || c == this)
        return false;
    M.Result = c->Perform(CN_BASE + M.Msg, M.WParam, M.LParam);
    return true;
}

void TWinControl::CreateHandle()
{
    if (FHandle)
        return;
    CreateWnd();
    // windowed children get their windows in z-order, bottom first
    for (TControl *c : FControls)
        if (c->IsWindowed())
            static_cast<TWinControl *>(c)->CreateHandle();
    Realign();
    UpdateShowing();
}

void TWinControl::DestroyWnd()
{
    if (!FHandle)
        return;
    ControlState |= csDestroyingHandle;
    for (TControl *c : FControls)
        if (c->IsWindowed())
            static_cast<TWinControl *>(c)->FHandle = nullptr; // the platform destroys them with us
    HWND h = FHandle;
    DestroyWindow(h);
    FHandle = nullptr;
    FShowing = false;
    ControlState &= ~csDestroyingHandle;
    std::function<void(TWinControl *)> clear = [&](TWinControl *w) {
        for (TControl *c : w->FControls)
            if (c->IsWindowed()) {
                auto *cw = static_cast<TWinControl *>(c);
                cw->FHandle = nullptr;
                cw->FShowing = false;
                clear(cw);
            }
    };
    clear(this);
}

void TWinControl::DestroyHandle()
{
    DestroyWnd();
}

void TWinControl::RecreateWnd()
{
    if (!FHandle)
        return;
    Perform(CM_RECREATEWND);
}

bool TWinControl::ParentShowing() const
{
    return FParent ? FParent->Showing() : true;
}

void TWinControl::UpdateShowing()
{
    bool show = FVisible && ParentShowing() && (FParent != nullptr || ParentWindow != nullptr);
    if (show && !FHandle)
        CreateHandle();
    if (show == FShowing) {
        return;
    }
    FShowing = show;
    if (FHandle)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (show ? static_cast<UINT>(SWP_SHOWWINDOW) : static_cast<UINT>(SWP_HIDEWINDOW)));
    Perform(CM_SHOWINGCHANGED);
    for (TControl *c : FControls)
        if (c->IsWindowed())
            static_cast<TWinControl *>(c)->UpdateShowing();
}

void TWinControl::UpdateControlState()
{
    if (ParentShowing() || !FParent)
        UpdateShowing();
}

void TWinControl::InsertControl(TControl *AControl)
{
    AControl->FParent = this;
    FControls.push_back(AControl);
    if (AControl->IsWindowed()) {
        auto *w = static_cast<TWinControl *>(AControl);
        FTabList.push_back(w);
        if (FHandle)
            w->UpdateShowing();
    } else
        AControl->Invalidate();
    if (AControl->FParentFont)
        AControl->Perform(CM_PARENTFONTCHANGED);
    if (AControl->FParentColor)
        AControl->Perform(CM_PARENTCOLORCHANGED);
    Realign();
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

void TWinControl::RemoveControl(TControl *AControl)
{
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end())
        return;
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (AControl->IsWindowed()) {
        auto *w = static_cast<TWinControl *>(AControl);
        if (w->FHandle && !(ComponentState() & csDestroying))
            w->DestroyWnd();
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    } else
        AControl->Invalidate();
    FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
    AControl->FParent = nullptr;
    if (!(ComponentState() & csDestroying))
        Realign();
}

bool TWinControl::ContainsControl(TControl *Control) const
{
    for (; Control; Control = Control->Parent())
        if (Control == this)
            return true;
    return false;
}

TControl *TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls)
{
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl *c = *it;
        if (c->IsWindowed() && !AllowWinControls)
            continue;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled()))
            continue;
        TRect r = c->BoundsRect();
        if (Pos.X >= r.Left && Pos.X < r.Right && Pos.Y >= r.Top && Pos.Y < r.Bottom) {
            TMessage m{CM_HITTEST, 0, MAKELPARAM(Pos.X - r.Left, Pos.Y - r.Top), 0};
            auto proc = c->WindowProc;
            proc(m);
            if (m.Result)
                return c;
        }
    }
    return nullptr;
}

TRect TWinControl::ClientRect()
{
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return TRect(r);
    }
    int w = std::max(FWidth - 2 * FBorderWidth, 0), h = std::max(FHeight - 2 * FBorderWidth, 0);
    return TRect(0, 0, w, h);
}

void TWinControl::SetBorderWidth(int Value)
{
    Value = std::max(Value, 0);
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    if (FHandle)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Realign();
    Invalidate();
}

void TWinControl::PaintBorderWidth()
{
    HDC dc = GetWindowDC(FHandle);
    if (!dc)
        return;
    RECT wr, cr;
    GetWindowRect(FHandle, &wr);
    GetClientRect(FHandle, &cr);
    POINT o{0, 0};
    win::ClientToScreen(FHandle, &o);
    OffsetRect(&cr, o.x - wr.left, o.y - wr.top);
    RECT ring = cr;
    InflateRect(&ring, FBorderWidth, FBorderWidth);
    COLORREF c = ColorToRGB(FColor);
    RECT strips[] = {{ring.left, ring.top, ring.right, cr.top},
                     {ring.left, cr.bottom, ring.right, ring.bottom},
                     {ring.left, cr.top, cr.left, cr.bottom},
                     {cr.right, cr.top, ring.right, cr.bottom}};
    for (const RECT &r : strips)
        if (r.right > r.left && r.bottom > r.top)
            FillRect(dc, &r, c);
    ReleaseDC(FHandle, dc);
}

TPoint TWinControl::ClientOrigin()
{
    if (FHandle) {
        POINT p{0, 0};
        win::ClientToScreen(FHandle, &p);
        return TPoint{p.x, p.y};
    }
    return TControl::ClientOrigin();
}

void TWinControl::AdjustClientRect(TRect &) {}

void TWinControl::AlignControls(TControl *, TRect &Rect)
{
    auto pick = [&](TAlign a) {
        std::vector<TControl *> v;
        for (TControl *c : FControls)
            if (c->Visible() && c->Align() == a)
                v.push_back(c);
        auto key = [a](TControl *c) {
            switch (a) {
            case alTop:
                return c->Top();
            case alBottom:
                return -(c->Top() + c->Height());
            case alLeft:
                return c->Left();
            case alRight:
                return -(c->Left() + c->Width());
            default:
                return 0;
            }
        };
        std::stable_sort(v.begin(), v.end(), [&](TControl *x, TControl *y) { return key(x) < key(y); });
        return v;
    };
    for (TControl *c : pick(alTop)) {
        c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
        Rect.Top += c->Height();
    }
    for (TControl *c : pick(alBottom)) {
        c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), Rect.Width(), c->Height());
        Rect.Bottom -= c->Height();
    }
    for (TControl *c : pick(alLeft)) {
        c->SetBounds(Rect.Left, Rect.Top, c->Width(), Rect.Height());
        Rect.Left += c->Width();
    }
    for (TControl *c : pick(alRight)) {
        c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), Rect.Height());
        Rect.Right -= c->Width();
    }
    for (TControl *c : pick(alClient))
        c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
}

void TWinControl::Realign()
{
    if (FAlignLevel > 0 || FAligning) {
        ControlState |= csAlignmentNeeded;
        return;
    }
    FAligning = true;
    try {
        TRect r = ClientRect();
        AdjustClientRect(r);
        AlignControls(nullptr, r);
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
    ControlState &= ~csAlignmentNeeded;
}

void TWinControl::EnableAlign()
{
    if (FAlignLevel > 0 && --FAlignLevel == 0 && (ControlState & csAlignmentNeeded))
        Realign();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    ConstrainSize(AWidth, AHeight);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    int ow = FWidth, oh = FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        FInSetBounds = true;
        SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        FInSetBounds = false;
    }
    RequestAlign();
    if (ow != FWidth || oh != FHeight)
        SizeChanged(ow, oh);
}

void TWinControl::SizeChanged(int OldWidth, int OldHeight)
{
    // anchored children follow the change of size
    int dw = FWidth - OldWidth, dh = FHeight - OldHeight;
    DisableAlign();
    for (TControl *c : FControls) {
        if (c->Align() != alNone)
            continue;
        TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if (a & akRight) {
            if (a & akLeft)
                w += dw;
            else
                l += dw;
        } else if (!(a & akLeft))
            l += dw / 2;
        if (a & akBottom) {
            if (a & akTop)
                h += dh;
            else
                t += dh;
        } else if (!(a & akTop))
            t += dh / 2;
        c->SetBounds(l, t, w, h);
    }
    ControlState |= csAlignmentNeeded;
    EnableAlign();
    TControl::SizeChanged(OldWidth, OldHeight);
}

void TWinControl::UpdateBoundsFromWindow()
{
    if (!FHandle || FInSetBounds)
        return;
    RECT r;
    GetWindowRect(FHandle, &r);
    if (HWND p = GetAncestor(FHandle, GA_PARENT)) {
        POINT o{0, 0};
        win::ClientToScreen(p, &o);
        OffsetRect(&r, -o.x, -o.y);
    }
    if (r.left == FLeft && r.top == FTop && r.right - r.left == FWidth && r.bottom - r.top == FHeight)
        return;
    int ow = FWidth, oh = FHeight;
    FLeft = r.left;
    FTop = r.top;
    FWidth = r.right - r.left;
    FHeight = r.bottom - r.top;
    if (ow != FWidth || oh != FHeight)
        SizeChanged(ow, oh);
}

int TWinControl::TabOrder() const
{
    if (!FParent)
        return -1;
    auto &l = FParent->FTabList;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TWinControl::SetTabOrder(int Value)
{
    if (!FParent)
        return;
    auto &l = FParent->FTabList;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    Value = std::clamp(Value, 0, static_cast<int>(l.size()));
    l.insert(l.begin() + Value, this);
}

bool TWinControl::Focused()
{
    return FHandle && GetFocus() == FHandle;
}

bool TWinControl::CanFocus()
{
    TCustomForm *form = GetParentForm(this);
    if (!form)
        return false;
    for (TWinControl *c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled())
            return false;
        if (c == form)
            break;
    }
    return true;
}

void TWinControl::SetFocus()
{
    if (TCustomForm *form = GetParentForm(this))
        form->FocusControl(this);
    else if (FHandle)
        win::SetFocus(FHandle);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl *> &List)
{
    for (TWinControl *c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

TWinControl *TWinControl::FindNextControl(TWinControl *CurControl, bool GoForward, bool CheckTabStop, bool CheckParent)
{
    std::vector<TWinControl *> list;
    GetTabOrderList(list);
    if (list.empty())
        return nullptr;
    int n = static_cast<int>(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == CurControl)
            start = i;
    if (start < 0)
        start = GoForward ? n - 1 : 0;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl *c = list[static_cast<size_t>(i)];
        if ((!CheckTabStop || c->TabStop) && (!CheckParent || c->Parent() == this) && c->CanFocus())
            return c;
    }
    return nullptr;
}

void TWinControl::SelectFirst()
{
    TCustomForm *form = GetParentForm(this);
    if (!form)
        return;
    TWinControl *c = FindNextControl(nullptr, true, true, false);
    if (!c)
        c = FindNextControl(nullptr, true, false, false);
    if (c)
        form->SetActiveControl(c);
}

void TWinControl::SelectNext(TWinControl *CurControl, bool GoForward, bool CheckTabStop)
{
    TWinControl *c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (c)
        c->SetFocus();
}

void TWinControl::Broadcast(TMessage &Message)
{
    std::vector<TControl *> list = FControls;
    for (TControl *c : list) {
        auto proc = c->WindowProc;
        proc(Message);
        if (Message.Result != 0)
            return;
    }
}

void TWinControl::NotifyControls(UINT Msg)
{
    TMessage m{Msg, 0, 0, 0};
    Broadcast(m);
}

void TWinControl::Invalidate()
{
    if (FHandle)
        InvalidateRect(FHandle, nullptr, (ControlStyle & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update()
{
    if (FHandle)
        UpdateWindow(FHandle);
}

void TWinControl::Repaint()
{
    Invalidate();
    Update();
}

void TWinControl::SetZOrder(bool TopMost)
{
    TControl::SetZOrder(TopMost);
    if (FHandle)
        SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::DefaultHandler(TMessage &M)
{
    if (FHandle)
        M.Result = CallWindowProcA(FDefWndProc, FHandle, M.Msg, M.WParam, M.LParam);
}

bool TWinControl::IsControlMouseMsg(TMessage &M)
{
    TControl *c = nullptr;
    if (GetCapture() == FHandle) {
        if (CaptureControl && CaptureControl->Parent() == this)
            c = CaptureControl;
    } else
        c = ControlAtPos(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}, false);
    if (!c)
        return false;
    int x = GET_X_LPARAM(M.LParam) - c->Left(), y = GET_Y_LPARAM(M.LParam) - c->Top();
    M.Result = c->Perform(M.Msg, M.WParam, MAKELPARAM(x, y));
    return true;
}

// The window of the child control an owner-drawn item belongs to (menus
// have none; WM_MEASUREITEM names the control by its id).
static HWND OwnerDrawWindow(TWinControl *Parent, const TMessage &M)
{
    if (M.Msg == WM_DRAWITEM) {
        auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(M.LParam);
        return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(M.LParam);
    if (!m || m->CtlType == ODT_MENU || !m->CtlID)
        return nullptr;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (Parent->Controls(i)->IsWindowed()) {
            auto *w = static_cast<TWinControl *>(Parent->Controls(i));
            if (w->HandleAllocated() && static_cast<UINT>(GetWindowLongPtrA(w->Handle(), GWL_ID)) == m->CtlID)
                return w->Handle();
        }
    return nullptr;
}

void TWinControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_NCCALCSIZE:
        DefaultHandler(M);
        if (FBorderWidth > 0 && M.LParam) {
            RECT *r = reinterpret_cast<RECT *>(M.LParam);
            r->left += FBorderWidth;
            r->top += FBorderWidth;
            r->right = std::max(r->left, r->right - FBorderWidth);
            r->bottom = std::max(r->top, r->bottom - FBorderWidth);
        }
        return;
    case WM_NCPAINT:
        // the border ring first, then the platform's frame around it
        if (FBorderWidth > 0 && FHandle)
            PaintBorderWidth();
        break;

    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        if (DoControlMsg(OwnerDrawWindow(this, M), M))
            return;
        break;
    case WM_SETFOCUS:
        if (TCustomForm *form = GetParentForm(this))
            if (!form->SetFocusedControl(this))
                return;
        break;
    case WM_KILLFOCUS:
        if (ControlState & csFocusing)
            return;
        break;
    case WM_NCHITTEST:
        TControl::WndProc(M);
        if (M.Result == HTTRANSPARENT) {
            POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
            win::ScreenToClient(FHandle, &p);
            if (ControlAtPos(TPoint{p.x, p.y}, false))
                M.Result = HTCLIENT;
        }
        return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (IsControlMouseMsg(M))
            return;
        break;
    case WM_PAINT:
        WMPaint(M);
        return;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        if (DoControlMsg(reinterpret_cast<HWND>(M.LParam), M))
            return;
        break;
    case WM_ERASEBKGND:
        if (!DoubleBuffered || M.WParam == static_cast<WPARAM>(M.LParam)) {
            RECT r = ClientRect();
            win::FillRect(reinterpret_cast<HDC>(M.WParam), &r, ColorToRGB(FColor));
        }
        M.Result = 1;
        return;
    case WM_WINDOWPOSCHANGED:
        DefaultHandler(M);
        UpdateBoundsFromWindow();
        return;
    case WM_SIZE:
        DefaultHandler(M);
        return;
    case WM_GETMINMAXINFO: {
        DefaultHandler(M);
        auto *mm = reinterpret_cast<MINMAXINFO *>(M.LParam);
        const TSizeConstraints *c = Constraints();
        if (c->MinWidth() > 0)
            mm->ptMinTrackSize.x = c->MinWidth();
        if (c->MinHeight() > 0)
            mm->ptMinTrackSize.y = c->MinHeight();
        if (c->MaxWidth() > 0)
            mm->ptMaxTrackSize.x = c->MaxWidth();
        if (c->MaxHeight() > 0)
            mm->ptMaxTrackSize.y = c->MaxHeight();
        return;
    }
    case WM_SETCURSOR: {
        // the cursor of the control under the pointer, windowless children included
        if (LOWORD(static_cast<UINT_PTR>(M.LParam)) == HTCLIENT && reinterpret_cast<HWND>(M.WParam) == FHandle) {
            POINT p;
            GetCursorPos(&p);
            win::ScreenToClient(FHandle, &p);
            TControl *c = ControlAtPos(TPoint{p.x, p.y}, false);
            TCursor cur = c && c->Cursor() != crDefault ? c->Cursor() : FCursor;
            if (cur != crDefault) {
                win::SetCursor(CursorHandle(cur));
                M.Result = 1;
                return;
            }
        }
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (DoKeyDown(M))
            return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (DoKeyUp(M))
            return;
        break;
    case WM_CHAR:
        if (DoKeyPress(M))
            return;
        break;
    case WM_NCDESTROY:
        DefaultHandler(M);
        RemovePropA(FHandle, ControlProp);
        FHandle = nullptr;
        FShowing = false;
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
        // dialog keys the control does not want go to its form
        M.Result = 1;
        WPARAM key = M.WParam;
        LRESULT mask = 0;
        switch (key) {
        case VK_TAB:
            mask = DLGC_WANTTAB;
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            mask = DLGC_WANTARROWS;
            break;
        case VK_RETURN:
        case VK_EXECUTE:
        case VK_ESCAPE:
        case VK_CANCEL:
            mask = DLGC_WANTALLKEYS;
            break;
        }
        if (mask && !Perform(CM_WANTSPECIALKEY, key, M.LParam) && !(Perform(WM_GETDLGCODE) & mask)) {
            if (TCustomForm *form = GetParentForm(this))
                if (form->Perform(CM_DIALOGKEY, key, M.LParam))
                    return;
        }
        M.Result = 0;
        return;
    }
    case CN_CHAR:
    case CN_SYSCHAR:
        M.Result = 1;
        if (!(Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) || M.Msg == CN_SYSCHAR)
            if (TCustomForm *form = GetParentForm(this))
                if (form->Perform(CM_DIALOGCHAR, M.WParam, M.LParam))
                    return;
        M.Result = 0;
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
        Broadcast(M);
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_VISIBLECHANGED:
        UpdateControlState();
        return;
    case CM_ENABLEDCHANGED:
        if (FHandle)
            EnableWindow(FHandle, FEnabled);
        Invalidate();
        return;
    case CM_FONTCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTFONTCHANGED);
        return;
    case CM_COLORCHANGED:
        Invalidate();
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    case CM_SYSCOLORCHANGE:
        NotifyControls(CM_SYSCOLORCHANGE);
        return;
    case CM_RECREATEWND: {
        bool had = FHandle != nullptr;
        DestroyHandle();
        if (had)
            UpdateControlState();
        if (had && !FHandle)
            CreateHandle();
        return;
    }
    case CM_CONTROLCHANGE:
    case CM_SHOWINGCHANGED:
        return;
    }
    TControl::WndProc(M);
}

void TWinControl::WMPaint(TMessage &M)
{
    if (!DoubleBuffered || M.WParam != 0) {
        PaintHandler(M);
        return;
    }
    // paint into memory, then copy in one piece
    RECT cr;
    GetClientRect(FHandle, &cr);
    TSurface mem(cr.right, cr.bottom);
    TDeviceContext memDc(&mem);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(FHandle, &ps);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&memDc), reinterpret_cast<LPARAM>(&memDc));
    TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(&memDc), 0, 0};
    PaintHandler(inner);
    BitBlt(dc, 0, 0, cr.right, cr.bottom, &memDc, 0, 0, SRCCOPY);
    EndPaint(FHandle, &ps);
}

void TWinControl::PaintHandler(TMessage &M)
{
    HDC dc = reinterpret_cast<HDC>(M.WParam);
    PAINTSTRUCT ps;
    bool own = !dc;
    if (own)
        dc = BeginPaint(FHandle, &ps);
    int saved = SaveDC(dc);
    // opaque windowless children paint themselves: leave their area out
    for (TControl *c : FControls)
        if (!c->IsWindowed() && c->Visible() && (c->ControlStyle & csOpaque))
            ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    PaintWindow(dc);
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
    if (own)
        EndPaint(FHandle, &ps);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC Dc, TControl *First)
{
    auto it = FControls.begin();
    if (First) {
        it = std::find(FControls.begin(), FControls.end(), First);
        if (it == FControls.end())
            it = FControls.begin();
    }
    std::vector<TControl *> list(it, FControls.end());
    RECT clip;
    GetClipBox(Dc, &clip);
    for (TControl *c : list) {
        if (c->IsWindowed() || !c->Visible())
            continue;
        RECT r{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
        RECT x;
        if (!IntersectRect(&x, &r, &clip))
            continue;
        int saved = SaveDC(Dc);
        OffsetViewportOrgEx(Dc, c->Left(), c->Top(), nullptr);
        IntersectClipRect(Dc, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0);
        RestoreDC(Dc, saved);
    }
}

void TWinControl::PaintTo(HDC Dc, int X, int Y)
{
    int saved = SaveDC(Dc);
    OffsetViewportOrgEx(Dc, X, Y, nullptr);
    IntersectClipRect(Dc, 0, 0, FWidth, FHeight);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Dc));
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0);
    for (TControl *c : FControls)
        if (c->IsWindowed() && c->Visible())
            static_cast<TWinControl *>(c)->PaintTo(Dc, c->Left(), c->Top());
    RestoreDC(Dc, saved);
}

bool TWinControl::DoKeyDown(TMessage &M)
{
    TCustomForm *form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && form->DoKeyDown(M))
        return true;
    if (!(ControlStyle & csNoStdEvents)) {
        WORD key = static_cast<WORD>(M.WParam);
        KeyDown(key, KeyDataToShiftState(M.LParam));
        if (key == 0)
            return true;
        M.WParam = key;
    }
    return false;
}

bool TWinControl::DoKeyUp(TMessage &M)
{
    TCustomForm *form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && form->DoKeyUp(M))
        return true;
    if (!(ControlStyle & csNoStdEvents)) {
        WORD key = static_cast<WORD>(M.WParam);
        KeyUp(key, KeyDataToShiftState(M.LParam));
        if (key == 0)
            return true;
        M.WParam = key;
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage &M)
{
    TCustomForm *form = GetParentForm(this);
    if (form && form != this && form->KeyPreview && form->DoKeyPress(M))
        return true;
    if (!(ControlStyle & csNoStdEvents)) {
        char ch = static_cast<char>(M.WParam);
        KeyPress(ch);
        if (ch == 0)
            return true;
        M.WParam = static_cast<unsigned char>(ch);
    }
    return false;
}

void TWinControl::KeyDown(WORD &Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD &Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char &Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------- canvases

TControlCanvas::~TControlCanvas()
{
    FreeHandle();
}

void TControlCanvas::FreeHandle()
{
    if (FOwnDC) {
        SetHandle(nullptr);
        ReleaseDC(FWindow, FOwnDC);
        FOwnDC = nullptr;
        FWindow = nullptr;
    }
}

void TControlCanvas::CreateHandle()
{
    // drawing outside a paint: a context of the control's window (or, for a
    // windowless control, of its parent's, moved and clipped to the control)
    if (!FControl)
        return;
    if (FControl->IsWindowed()) {
        auto *w = static_cast<TWinControl *>(FControl);
        FWindow = w->Handle();
        FOwnDC = GetDC(FWindow);
    } else if (FControl->Parent()) {
        FWindow = FControl->Parent()->Handle();
        FOwnDC = GetDC(FWindow);
        OffsetViewportOrgEx(FOwnDC, FControl->Left(), FControl->Top(), nullptr);
        IntersectClipRect(FOwnDC, 0, 0, FControl->Width(), FControl->Height());
    }
    if (FOwnDC)
        SetHandle(FOwnDC);
}

TCustomControl::TCustomControl(TComponent *AOwner) : TWinControl(AOwner)
{
    FCanvas = std::make_unique<TControlCanvas>(this);
}

TCustomControl::~TCustomControl()
{
    FCanvas.reset();
}

void TCustomControl::PaintWindow(HDC Dc)
{
    FCanvas->FreeHandle();
    FCanvas->Lock();
    FCanvas->SetHandle(Dc);
    FCanvas->Font()->Assign(Font());
    FCanvas->Brush()->SetColor(FColor);
    try {
        ControlState |= csCustomPaint;
        Paint();
    } catch (...) {
        ControlState &= ~csCustomPaint;
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    ControlState &= ~csCustomPaint;
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

TGraphicControl::TGraphicControl(TComponent *AOwner) : TControl(AOwner)
{
    FCanvas = std::make_unique<TControlCanvas>(this);
}

TGraphicControl::~TGraphicControl()
{
    FCanvas.reset();
}

void TGraphicControl::WndProc(TMessage &M)
{
    if (M.Msg == WM_PAINT) {
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        if (!dc)
            return;
        FCanvas->FreeHandle();
        FCanvas->SetHandle(dc);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(FColor);
        try {
            Paint();
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            throw;
        }
        FCanvas->SetHandle(nullptr);
        return;
    }
    TControl::WndProc(M);
}

// ---------------------------------------------------------------- helpers

TWinControl *FindControl(HWND Handle)
{
    if (!Handle)
        return nullptr;
    return static_cast<TWinControl *>(GetPropA(Handle, ControlProp));
}

TControl *FindVCLWindow(TPoint Pos)
{
    TWinControl *w = FindControl(WindowFromPoint(POINT{Pos.X, Pos.Y}));
    if (!w)
        return nullptr;
    TPoint p = w->ScreenToClient(Pos);
    TControl *c = w->ControlAtPos(p, false);
    return c ? c : w;
}

TControl *FindDragTarget(TPoint Pos, bool AllowDisabled)
{
    TWinControl *w = FindControl(WindowFromPoint(POINT{Pos.X, Pos.Y}));
    if (!w)
        return nullptr;
    TControl *c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
    return c ? c : w;
}

TCustomForm *GetParentForm(TControl *Control)
{
    while (Control && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm *>(Control);
}

TControl *GetCaptureControl()
{
    TWinControl *w = FindControl(GetCapture());
    if (w && CaptureControl && CaptureControl->Parent() == w)
        return CaptureControl;
    return w;
}

void SetCaptureControl(TControl *Control)
{
    ReleaseCapture();
    CaptureControl = nullptr;
    if (!Control)
        return;
    if (Control->IsWindowed())
        SetCapture(static_cast<TWinControl *>(Control)->Handle());
    else if (Control->Parent()) {
        CaptureControl = Control;
        SetCapture(Control->Parent()->Handle());
    }
}

bool IsAccel(WORD VK, const std::string &Caption)
{
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&')
            continue;
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        auto up = [](int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
        return up(static_cast<unsigned char>(Caption[i + 1])) == up(VK);
    }
    return false;
}

} // namespace vcl
