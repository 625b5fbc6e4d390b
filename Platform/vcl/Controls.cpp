/*
 * Gives controls their common behaviour, whether they have a window of their own or are drawn on
 * their parent's. Messages enter through the replaceable WindowProc and reach WndProc, which for
 * the mouse runs DefaultHandler first and then MouseMessage, from where the virtual mouse and
 * click methods call the event handlers. Property setters store the new value and then Perform a
 * CM_ message, so that derived classes can react in WndProc. A windowless control borrows from its
 * parent: it invalidates the parent's window, captures the mouse through it and is painted with a
 * device context handed to it. Handlers may free the control they are called for, so code that
 * goes on after one asks a TTracker first.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <map>

#include "vcl/ActnList.h"
#include "vcl/ControlsInternal.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/WinDamage.h"

using namespace win;

namespace vcl {

// The windowless control that has the mouse while its parent's window holds the system capture;
// null when a windowed control captures for itself.
TControl *CaptureControl = nullptr;
TExceptionHandler WindowExceptionHandler;
thread_local TWinControl *CreationControl = nullptr;
// The window property under which FindControl looks up the control that belongs to a window
// handle.
const char *const ControlProp = "VclControl";

namespace {

TControlGoneHook ControlGoneHook;
THintMouseHook HintMouseHook;

// Built on first use, and shared by CursorHandle and SetCursorHandle, which may replace a standard
// entry or add new ones.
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
    // An unknown cursor falls back to the arrow, while crNone is found with the handle 0 and so
    // stays "no cursor".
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
    // A mouse message carries Shift, Ctrl and the buttons in its key flags but not Alt, so Alt is
    // asked of the keyboard. GetKeyState returns a negative value while a key is down.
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
    // Here Alt comes from the key message itself, and Shift and Ctrl, which it does not carry,
    // from the keyboard state.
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
    // For callers with no message at hand; mouse buttons are not reported.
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
    // A negative value is stored as 0, which ConstrainSize reads as no limit. The other three
    // setters work the same way.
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
        // The fields are copied directly so that the control is resized once, with all four limits
        // in place, and not against a mix of old and new ones.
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
    // Setting the bounds to what they already are sends the size through ConstrainSize again; if
    // it still fits, SetBounds returns without doing anything.
    if (FControl)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent *AOwner) : TComponent(AOwner)
{
    // The font's handler is set only once the font exists, and it leads each later change to
    // FontChanged. WindowProc starts as a plain call of the virtual WndProc; since Perform goes
    // through it, whoever replaces it sees those messages first and should pass on what it does
    // not handle.
    FConstraints = std::make_unique<TSizeConstraints>(this);
    FFont = std::make_unique<TFont>();
    FFont->OnChange = [this](TObject *) { FontChanged(); };
    WindowProc = [this](TMessage &M) { WndProc(M); };
}

TControl::~TControl()
{
    // The derived parts are already destroyed here, so the hook should use the pointer only to
    // recognise the control. CaptureControl must be cleared because GetCaptureControl follows it.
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
    // A font change from anywhere but CM_PARENTFONTCHANGED means the control has a font of its
    // own, so it stops following its parent.
    if (!FInParentFont)
        FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParent(TWinControl *AParent)
{
    if (FParent == AParent)
        return;
    // Checked before the old parent lets go, so the exception leaves the control where it was.
    // FParent is not written here but left to RemoveControl and InsertControl.
    if (AParent == this)
        throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::ConstrainSize(int &W, int &H)
{
    // A limit of 0 is no limit. The minimum is applied last and wins over a smaller maximum: with
    // a maximum of 100 and a minimum of 150, a width of 200 becomes 100 and then 150.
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
    // The size is limited first, so a request that is cut back to the present size counts as no
    // change.
    ConstrainSize(AWidth, AHeight);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    // InvalidateControl works from the fields, so the old area has to be marked before they
    // change, and with erasing, since the control may no longer cover it. The second call marks
    // the new area.
    InvalidateControl(FVisible, false);
    int ow = FWidth, oh = FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    InvalidateControl(FVisible, (ControlStyle & csOpaque) != 0);
    // The parent may set these bounds again while it realigns. The size is therefore compared
    // afterwards through the fields, not the arguments.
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
    // The difference between the wanted and the present client size is added to the outer size:
    // with a width of 200 and a client width of 196, asking for 300 gives 304. The constraints
    // still apply.
    TRect c = ClientRect();
    SetBounds(FLeft, FTop, FWidth + W - c.Width(), FHeight + H - c.Height());
}

TPoint TControl::ClientOrigin()
{
    // Positions add up along the chain of parents: a control at (10, 20) in a parent whose origin
    // is (100, 50) starts at (110, 70). Without a parent, Left and Top are taken as screen
    // coordinates.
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
    // For an opaque control CM_VISIBLECHANGED marks the area without erasing, so the place that a
    // hidden control gives up is marked for erasing here.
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
    // Until the window exists the text is kept only in FText.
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
    // Switching this off keeps the present font; switching it on takes over the parent's through
    // the message.
    FParentFont = Value;
    if (Value && FParent)
        Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // A colour of its own ends following the parent. The CM_PARENTCOLORCHANGED handling writes
    // FColor directly for this reason.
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
    // Dropping the link leaves the caption, state and hint that the action had set.
    if (!Value) {
        FActionLink.reset();
        ControlStyle &= ~csActionClient;
        return;
    }
    if (!FActionLink)
        FActionLink = CreateActionLink();
    FActionLink->SetAction(Value);
    ControlStyle |= csActionClient;
    // Copies the action's properties at once. The free notification then lets Notification drop
    // the link when the action is freed before the control.
    ActionChange(Value, false);
    Value->FreeNotification(this);
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink()
{
    return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TObject *Sender, bool)
{
    // A sender that is not a TCustomAction has none of these properties to copy and is ignored.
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
    // Both pointers refer to components that others may free, so they are cleared as soon as the
    // removal is announced.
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
    // The old menu is unlinked first, so that its end no longer concerns this control.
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
    // A context menu asked for from the keyboard has -1 in place of a screen position, so there is
    // no point to look for a child under.
    bool keyboard = M.LParam == -1;
    TPoint p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    if (FWindowed && !keyboard) {
        TControl *c = static_cast<TWinControl *>(this)->ControlAtPos(ScreenToClient(p), false, false);
        if (c && c != this && !c->IsWindowed() && c->ContextPopup(M))
            return true;
    }
    // Returning false for a disabled control lets the parent offer its own menu instead.
    if (!FPopupMenu || !FPopupMenu->AutoPopup || !FEnabled)
        return false;
    // With no mouse position, the menu opens at the control's top left corner.
    if (keyboard)
        p = ClientToScreen(TPoint{0, 0});
    // Set before the popup so that the menu's handlers can tell which control it was opened for.
    // After Popup only the message is touched, as a handler may have freed the control.
    FPopupMenu->PopupComponent = this;
    FPopupMenu->Popup(p.X, p.Y);
    M.Result = 1;
    return true;
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // The message lives on this stack and the procedure is a copy, so the result can be returned,
    // and the running function stays alive, even if the control is freed. The result is 0 unless
    // something sets it.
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
    // A control that does not want double-clicks gets a second plain press. The distance from
    // double-click to press is the same for all three buttons: WM_RBUTTONDBLCLK 0x206 less 2 is
    // WM_RBUTTONDOWN 0x204.
    if (!(ControlStyle & csDoubleClicks) &&
        (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK))
        msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    // A handler that asks a question serves messages: the control (its
    // page) may be freed meanwhile, and then hears nothing more.
    const TTracker self(this);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ControlState |= csLButtonDown;
        // With the capture, the release arrives here even if the pointer has left the control by
        // then.
        if (ControlStyle & csCaptureMouse)
            SetMouseCapture(true);
        bool dbl = msg == WM_LBUTTONDBLCLK;
        // A plain press only notes a possible click, which the release completes. A double press
        // calls DblClick and leaves csClicked unset, so the release that follows it makes no
        // further Click.
        if (ControlStyle & csClickEvents) {
            if (dbl) {
                DblClick();
                if (self.Deleted())
                    return;
            } else
                ControlState |= csClicked;
        }
        if (!(ControlStyle & csNoStdEvents))
            MouseDown(mbLeft, shift | (dbl ? static_cast<TShiftState>(ssDouble) : 0u), x, y);
        break;
    }
    case WM_LBUTTONUP: {
        ControlState &= ~csLButtonDown;
        // The capture is given back before Click runs, so a handler that opens a dialog does not
        // hold the mouse.
        if (ControlStyle & csCaptureMouse)
            SetMouseCapture(false);
        if (ControlState & csClicked) {
            // Cleared before the handler runs, and also when the release falls outside, so one
            // press gives at most one click. The right and bottom edges are outside: at a width of
            // 75, x counts from 0 to 74.
            ControlState &= ~csClicked;
            TRect c = ClientRect();
            if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom) {
                Click();
                if (self.Deleted())
                    return;
            }
        }
        if (!(ControlStyle & csNoStdEvents))
            MouseUp(mbLeft, shift, x, y);
        break;
    }
    // The right and middle buttons only report press and release; they take no capture and make no
    // click.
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
    // When nobody shows a menu, the message goes on to DefaultHandler at the end.
    case WM_CONTEXTMENU:
        if (ContextPopup(M))
            return;
        break;
    case WM_RBUTTONUP: {
        // The platform's handling and the popup may run handlers that serve
        // messages: the control may be freed under them, and then hears
        // nothing more.
        const TTracker self(this);
        DefaultHandler(M);
        if (self.Deleted())
            return;
        if (!FWindowed && FParent && FParent->HandleAllocated()) {
            // a windowless control has no window to raise it: the parent's
            // context-menu handling finds the control under the point
            TPoint p = ClientToScreen(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
            FParent->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FParent->Handle()), MAKELPARAM(p.X, p.Y));
            if (self.Deleted())
                return;
        }
        MouseMessage(M);
        return;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: {
        // The hook sees the message before the control does and before any handler could free it.
        if (HintMouseHook)
            HintMouseHook(this, M);
        // The platform's handling first: a windowed control's click or
        // double-click comes back from it as Click or DblClick, whose
        // handler may free the control.
        const TTracker self(this);
        DefaultHandler(M);
        if (self.Deleted())
            return;
        MouseMessage(M);
        return;
    }
    case CM_VISIBLECHANGED:
        // Only a windowless control has to mark its area on the parent here. It passes true
        // because the area needs repainting after hiding as well as after showing.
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
            // Assigning the font fires FontChanged; the flag tells it that the change comes from
            // the parent, so FParentFont stays set.
            FInParentFont = true;
            FFont->Assign(FParent->Font());
            FInParentFont = false;
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (FParentColor && FParent) {
            // SetColor would clear FParentColor, so the field is written directly and the change
            // announced by hand.
            FColor = FParent->Color();
            FParentColor = true;
            Perform(CM_COLORCHANGED);
        }
        return;
    case CM_HITTEST:
        // The whole rectangle counts as hit; a control of another shape can answer this message
        // itself.
        M.Result = 1; // HTCLIENT
        return;
    case WM_CANCELMODE:
        // Only the control that has the capture may give it up here.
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
    // Acting only on a difference means that a control without the capture cannot release
    // another's.
    if (MouseCapture() != Value)
        SetCaptureControl(Value ? this : nullptr);
}

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque)
{
    // A windowless control has only its rectangle in the parent's window to mark, and nothing to
    // mark while that window does not exist. An opaque control covers its whole area, so the
    // background need not be erased and does not flicker.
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
    // Invalidate only marks the area; Update, passed up through the parents, has it painted
    // without waiting.
    Invalidate();
    Update();
}

void TControl::SetZOrder(bool TopMost)
{
    if (!FParent)
        return;
    // The end of the list is the top of the order and its beginning the bottom. A control that is
    // not in this list is left where it is.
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

// ---------------------------------------------------------------- canvases

namespace {

// The canvases of this thread that hold a context of their own.
thread_local std::vector<TControlCanvas *> GOpenCanvases;

} // namespace

void FreeDeviceContexts()
{
    // each leaves the list as it lets its context go
    while (!GOpenCanvases.empty())
        GOpenCanvases.back()->FreeHandle();
}

TControlCanvas::~TControlCanvas()
{
    FreeHandle();
}

void TControlCanvas::FreeHandle()
{
    // A canvas is in GOpenCanvases exactly while FOwnDC is set, and FreeDeviceContexts relies on
    // that to come to an end. The list belongs to the thread, so a context must be freed on the
    // thread that opened it. The canvas is detached before ReleaseDC, while the context is still
    // valid. A context lent for painting is not in FOwnDC and is not released here.
    if (FOwnDC) {
        std::erase(GOpenCanvases, this);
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
        // limited to the control from the start: the context may stay open
        // long (until the control's next paint), and the presenter counts
        // all it may draw as drawn every time it looks
        const int left = FControl->Left(), top = FControl->Top();
        FOwnDC = GetDCWithin(FWindow, RECT{left, top, left + FControl->Width(), top + FControl->Height()});
        // Moves the origin so that drawing code can count from the control's own corner. The clip
        // rectangle is given in these moved coordinates and so must follow: for a control at (30,
        // 40) that is 100 wide, it spans 30 to 130 in the window.
        OffsetViewportOrgEx(FOwnDC, FControl->Left(), FControl->Top(), nullptr);
        IntersectClipRect(FOwnDC, 0, 0, FControl->Width(), FControl->Height());
    }
    // Without a control, or without a parent for a windowless one, no context is opened and the
    // canvas stays without a handle.
    if (FOwnDC) {
        GOpenCanvases.push_back(this);
        SetHandle(FOwnDC);
    }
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
    // A context left open by drawing outside a paint is released before the canvas takes the one
    // it is lent. Font and brush are set anew for every paint, so changes that Paint makes to them
    // do not carry over.
    FCanvas->FreeHandle();
    FCanvas->Lock();
    FCanvas->SetHandle(Dc);
    FCanvas->Font()->Assign(Font());
    FCanvas->Brush()->SetColor(FColor);
    try {
        ControlState |= csCustomPaint;
        Paint();
    } catch (...) {
        // The caller owns the context, so the canvas must let go of it, and of its lock, on an
        // exception just as after a normal paint.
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
    // With no window of its own, the control gets the context to draw on in WParam and draws
    // nothing when there is none. TControl's handling is not run for this message.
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
    // A window without the property, such as one of another program, gives null.
    return static_cast<TWinControl *>(GetPropA(Handle, ControlProp));
}

TControl *FindVCLWindow(TPoint Pos)
{
    // The system finds the window, and ControlAtPos then the child inside it, which may be
    // windowless. If no child is there, the window's own control is the answer.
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
    // Climbs to the outermost control, so a form placed inside another form gives the outer one.
    // The result is null when the top is no form or Control is null.
    while (Control && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm *>(Control);
}

TControl *GetCaptureControl()
{
    TWinControl *w = FindControl(GetCapture());
    // CaptureControl counts only while its parent's window still holds the system capture; once
    // another window has taken it, the remembered control is passed over.
    if (w && CaptureControl && CaptureControl->Parent() == w)
        return CaptureControl;
    return w;
}

void SetCaptureControl(TControl *Control)
{
    // Any earlier capture ends first, so null simply releases the mouse. So does a windowless
    // control without a parent, as there is no window to capture through.
    ReleaseCapture();
    CaptureControl = nullptr;
    if (!Control)
        return;
    if (Control->IsWindowed())
        SetCapture(static_cast<TWinControl *>(Control)->Handle());
    else if (Control->Parent()) {
        // The system can only capture for a window, so the parent's is used and the real target
        // remembered for GetCaptureControl.
        CaptureControl = Control;
        SetCapture(Control->Parent()->Handle());
    }
}

bool IsAccel(WORD VK, const std::string &Caption)
{
    // The bound is written as i + 1 so that an empty caption ends the loop at once and a lone "&"
    // at the end is not read past.
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != '&')
            continue;
        // A doubled "&" stands for the character itself and both are skipped. In "A&&B&C" the pair
        // is passed over and "C" is the accelerator.
        if (Caption[i + 1] == '&') {
            ++i;
            continue;
        }
        auto up = [](int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
        // The first single "&" decides and later ones are not looked at. Letters are compared in
        // upper case, as the virtual key of a letter is its capital: "q", 113, becomes 81, the
        // code of Q.
        return up(static_cast<unsigned char>(Caption[i + 1])) == up(VK);
    }
    return false;
}

} // namespace vcl
