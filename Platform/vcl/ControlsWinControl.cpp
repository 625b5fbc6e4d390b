// TWinControl: the windowed control, its window and window procedure,
// children, focus, keys and alignment (the rest of Controls.h lives in
// Controls.cpp).
#include "vcl/Controls.h"

#include <algorithm>
#include <map>

#include "vcl/ActnList.h"
#include "vcl/ControlsInternal.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

using namespace win;

namespace vcl {

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent *AOwner) : TControl(AOwner)
{
    // Set before any other setup, since the parent's lists and message routing treat a control as
    // a TWinControl, by static_cast, on the strength of IsWindowed().
    FWindowed = true;
    // Wraps this object in a plain window procedure: the four arguments become a TMessage, and the
    // Result left in it is what the platform gets back. The lambda holds a raw this, so the
    // instance must live as long as the window and no longer than the control.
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

// The order matters: the form lets go of the focus, the parent lets go of this control, then the
// children go, then the window. The object instance is freed last, because DestroyWindow still
// sends messages through it.
TWinControl::~TWinControl()
{

    Destroying();
    // the form must not keep a control that is going away as its focus
    if (TCustomForm *form = GetParentForm(this); form && form != this)
        form->DefocusControl(this, true);
    // While the parent itself stays alive, RemoveControl also destroys this window, so the FHandle
    // test further down mostly catches controls without a parent.
    if (FParent)
        FParent->RemoveControl(this);
    // children go before the window they live in
    while (!FControls.empty()) {
        // The parent link is cut before the delete, so the child's destructor does not call
        // RemoveControl on the list being emptied here. A child with an owner is only detached;
        // its owner frees it.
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
        // Without an installed handler the exception travels on to whoever sent the message. With
        // one it ends here, and Message.Result keeps the value it had at the throw.
        if (!WindowExceptionHandler)
            throw;
        WindowExceptionHandler(this);
    }
}

// Class procedure of the window classes CreateWnd registers, used until a window's first message.
// It ties window and control together, puts the control's own procedure in its place and hands on
// the same message, so that nothing sent during creation is lost.
LRESULT TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    TWinControl *c = CreationControl;
    if (!c)
        return DefWindowProcA(Wnd, Msg, W, L);
    // Cleared before the message is handled, so that a window created by one of its handlers is
    // not taken for this control's.
    CreationControl = nullptr;
    // Set here, not only after CreateWindowExA returns, because creation messages already need the
    // handle.
    c->FHandle = Wnd;
    SetPropA(Wnd, ControlProp, c);
    SetWindowLongPtrA(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->FObjectInstance));
    return CallWindowProcA(c->FObjectInstance, Wnd, Msg, W, L);
}

// Creates the window on demand, which also creates those of windowed children and can throw from
// CreateWnd. Code that only wants to know whether there is a window must test HandleAllocated()
// instead.
HWND TWinControl::Handle()
{
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

// Passes the request up the parent chain with this control in place of the child, so each level is
// told which of its own children to bring into view.
void TWinControl::ShowControl(TControl *)
{
    if (FParent)
        FParent->ShowControl(this);
}

void TWinControl::CreateParams(TCreateParams &P)
{
    P.Caption = FText;
    P.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // Containers leave their child windows out when they paint, so that the background is not
    // drawn over them.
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
    // Stays null when there is neither a parent nor a ParentWindow; CreateWnd refuses that for a
    // WS_CHILD window.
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
    // The first style seen keeps the plain name and other styles get a suffix. If TPanel is
    // registered with CS_VREDRAW | CS_HREDRAW (3) and a control of that class also wants
    // CS_DBLCLKS (8), its style is 11 and its class becomes TPanel.11.
    if (GetClassInfoA(nullptr, cls.c_str(), &existing) && existing.style != p.WindowClass.style)
        cls += "." + std::to_string(p.WindowClass.style);
    // Asked again because the name may have just changed. A class already registered under the
    // final name is reused.
    if (!GetClassInfoA(nullptr, cls.c_str(), &existing)) {
        WNDCLASSA wc = p.WindowClass;
        wc.lpszClassName = cls;
        // InitWndProc is registered even when P names a platform procedure; that one goes into
        // FDefWndProc below and is reached through DefaultHandler.
        wc.lpfnWndProc = MakeProcInstance(&TWinControl::InitWndProc);
        wc.hbrBackground = 0;
        RegisterClassA(&wc);
    }
    // a control built on a platform class passes that class's procedure on
    FDefWndProc = p.WindowClass.lpfnWndProc ? p.WindowClass.lpfnWndProc : DefWindowProcInstance();
    // InitWndProc takes this up on the first message, so nothing that could create another window
    // may come between here and CreateWindowExA.
    CreationControl = this;
    // WS_VISIBLE is masked out: the window is born hidden, and UpdateShowing shows it once
    // children and layout are in place.
    HWND h = CreateWindowExA(p.ExStyle, cls.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, 0, nullptr, p.Param);
    // Needed for a creation that fails before any message arrives; otherwise the next window would
    // be bound to this control.
    CreationControl = nullptr;
    if (!h)
        throw EInvalidOperation("Error creating window");
    FHandle = h;
}

// Builds a control on an existing platform class: its procedure, styles and cursor are copied into
// P, while P.WinClassName stays the control's own. CreateWnd then keeps the procedure as
// FDefWndProc. The platform class must be registered already, or this throws.
void TWinControl::CreateSubClass(TCreateParams &P, const char *ControlClassName)
{
    WNDCLASSA c;
    if (!GetClassInfoA(nullptr, ControlClassName, &c))
        throw EInvalidOperation(std::string("Window class '") + ControlClassName + "' is not registered");
    P.WindowClass.lpfnWndProc = c.lpfnWndProc;
    // The bits for device context ownership and global registration describe the original class
    // and are not carried over.
    P.WindowClass.style = c.style & ~static_cast<UINT>(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
    P.WindowClass.hCursor = c.hCursor;
}

// Sends a notification that the platform delivered to the parent back to the control it is about,
// as CN_BASE plus the message: WM_COMMAND from a button reaches the button as CN_BASE +
// WM_COMMAND. True means it was delivered, whatever the Result; false lets the caller go on with
// normal handling.
bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage &M)
{
    TWinControl *c = ControlHandle ? FindControl(ControlHandle) : nullptr;
    if (!c || c == this)
        return false;
    M.Result = c->Perform(CN_BASE + M.Msg, M.WParam, M.LParam);
    return true;
}

// Creates this window and then, depth first, those of the windowed children; does nothing if the
// window exists.
void TWinControl::CreateHandle()
{
    if (FHandle)
        return;
    CreateWnd();
    // windowed children get their windows in z-order, bottom first
    for (TControl *c : FControls)
        if (c->IsWindowed())
            static_cast<TWinControl *>(c)->CreateHandle();
    // Only now does ClientRect report the real client area, so the layout is done again before
    // anything is shown.
    Realign();
    UpdateShowing();
}

void TWinControl::DestroyWnd()
{
    if (!FHandle)
        return;
    // Marks the control for the whole time that DestroyWindow is sending its messages.
    ControlState |= csDestroyingHandle;
    for (TControl *c : FControls)
        if (c->IsWindowed())
            static_cast<TWinControl *>(c)->FHandle = nullptr; // the platform destroys them with us
    HWND h = FHandle;
    DestroyWindow(h);
    FHandle = nullptr;
    FShowing = false;
    ControlState &= ~csDestroyingHandle;
    // The loop above reached direct children only; this one goes down all levels. FShowing must be
    // false as well, or UpdateShowing would see no change after a new window is made and would
    // leave it hidden.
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
    // Sent as a message, so the work is done by the CM_RECREATEWND case in WndProc and passes
    // through WindowProc like any other message.
    Perform(CM_RECREATEWND);
}

// A control without a parent counts as having a showing one; UpdateShowing then asks for a
// ParentWindow as well.
bool TWinControl::ParentShowing() const
{
    return FParent ? FParent->Showing() : true;
}

// Brings the window in line with what FVisible and the parents call for, creating it at the first
// need, and then does the same for the windowed children. FShowing is the state reached, FVisible
// only the wish.
void TWinControl::UpdateShowing()
{
    bool show = FVisible && ParentShowing() && (FParent != nullptr || ParentWindow != nullptr);
    if (show && !FHandle)
        CreateHandle();
    // CreateHandle ends in UpdateShowing itself, so after a creation the state usually matches
    // already and the work is not done twice.
    if (show == FShowing) {
        return;
    }
    // Set before SetWindowPos, so that code run by its messages already finds the new state.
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

// Below a hidden parent nothing is done: the window is not showing anyway, and the parent's own
// UpdateShowing comes down here when it appears.
void TWinControl::UpdateControlState()
{
    if (ParentShowing() || !FParent)
        UpdateShowing();
}

// Adds the control at the end of both lists, which makes it topmost in z-order and last in tab
// order. It does not take the control out of an earlier parent's list; the caller must have done
// that.
void TWinControl::InsertControl(TControl *AControl)
{
    AControl->FParent = this;
    FControls.push_back(AControl);
    if (AControl->IsWindowed()) {
        auto *w = static_cast<TWinControl *>(AControl);
        FTabList.push_back(w);
        // Without a window here the child's has to wait; CreateHandle makes it later.
        if (FHandle)
            w->UpdateShowing();
    } else
        AControl->Invalidate();
    // Font and colour are taken over only after FParent is set, because the child has to find the
    // parent it inherits from.
    if (AControl->FParentFont)
        AControl->Perform(CM_PARENTFONTCHANGED);
    if (AControl->FParentColor)
        AControl->Perform(CM_PARENTCOLORCHANGED);
    Realign();
    // The last argument is 1 for an insertion and 0 for a removal. In both cases the control is in
    // FControls while the message is handled.
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

// Detaches the control without freeing it; a control that is not in the list is ignored.
void TWinControl::RemoveControl(TControl *AControl)
{
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end())
        return;
    Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (AControl->IsWindowed()) {
        auto *w = static_cast<TWinControl *>(AControl);
        // When this control is itself being destroyed, the child's window is left alone here, and
        // no layout is done at the end.
        if (w->FHandle && !(ComponentState() & csDestroying))
            w->DestroyWnd();
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    } else
        AControl->Invalidate();
    // Searched anew, since the message and the window's destruction run other code that may have
    // changed FControls and made the first iterator stale.
    FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
    AControl->FParent = nullptr;
    if (!(ComponentState() & csDestroying))
        Realign();
}

// A control contains itself; null gives false.
bool TWinControl::ContainsControl(TControl *Control) const
{
    for (; Control; Control = Control->Parent())
        if (Control == this)
            return true;
    return false;
}

// Returns the topmost child at a point in client coordinates. FControls runs from bottom to top,
// so it is walked backwards.
TControl *TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls)
{
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl *c = *it;
        if (c->IsWindowed() && !AllowWinControls)
            continue;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled()))
            continue;
        TRect r = c->BoundsRect();
        // Right and bottom edges are outside: a child with Left 10 and Width 20 is hit at X 10 to
        // 29, and X 30 belongs to its neighbour.
        if (Pos.X >= r.Left && Pos.X < r.Right && Pos.Y >= r.Top && Pos.Y < r.Bottom) {
            // The child has the last word, with the point in its own coordinates. A zero Result
            // means it does not count as hit there, and the search goes on with what lies beneath.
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
    // Without a window the area is worked out from the size less the border on both sides: width
    // 100 and border 5 give 90. A border wider than the control gives 0, not a negative size.
    int w = std::max(FWidth - 2 * FBorderWidth, 0), h = std::max(FHeight - 2 * FBorderWidth, 0);
    return TRect(0, 0, w, h);
}

void TWinControl::SetBorderWidth(int Value)
{
    Value = std::max(Value, 0);
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    // SWP_FRAMECHANGED makes the platform send WM_NCCALCSIZE again, where WndProc takes the new
    // border off the client area. It has to come before Realign, which reads that area.
    if (FHandle)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Realign();
    Invalidate();
}

// Paints the band between the platform's frame and the client area, which lies outside what a
// client device context can reach.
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
    // A window device context starts at the window's corner, so the client rectangle is moved
    // there. With a frame of 2, a border of 5 and a client area of 90 by 40, cr becomes 7,7 to
    // 97,47 and the ring 2,2 to 102,52.
    OffsetRect(&cr, o.x - wr.left, o.y - wr.top);
    RECT ring = cr;
    InflateRect(&ring, FBorderWidth, FBorderWidth);
    COLORREF c = ColorToRGB(FColor);
    // Top and bottom strips take the full width and the side strips only the height between them,
    // so no corner is painted twice.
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

// Each aligned child cuts its strip off Rect and the next gets what is left: top, bottom, left,
// right, then client. In 200 by 100, a top child 20 high and a left child 50 wide leave 150 by 80
// at 50,20 for alClient.
void TWinControl::AlignControls(TControl *, TRect &Rect)
{
    // Collects the visible children of one alignment, outermost first, so that they keep their
    // present order along the edge. Hidden ones take no space.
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
                // Negated far edge: bottoms at 100 and 80 give -100 and -80, so the child nearest
                // the lower edge is placed first.
                return -(c->Top() + c->Height());
            case alLeft:
                return c->Left();
            case alRight:
                return -(c->Left() + c->Width());
            default:
                return 0;
            }
        };
        // Stable, so children with equal positions keep their order in FControls.
        std::stable_sort(v.begin(), v.end(), [&](TControl *x, TControl *y) { return key(x) < key(y); });
        return v;
    };
    for (TControl *c : pick(alTop)) {
        c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
        // Height is read again after SetBounds, since size constraints may have changed it.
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
    // Several alClient children all get the same remaining rectangle and lie on top of each other.
    for (TControl *c : pick(alClient))
        c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
}

// Runs one layout pass, or only notes that one is due while alignment is disabled or a pass is
// under way. The second test stops the recursion that moving the children would otherwise cause.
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
    // Also clears requests that came in during the pass, which counts as having met them.
    ControlState &= ~csAlignmentNeeded;
}

// Pairs with DisableAlign. Calls nest, and only the outermost one runs the pass that was put off;
// a surplus call does nothing.
void TWinControl::EnableAlign()
{
    if (FAlignLevel > 0 && --FAlignLevel == 0 && (ControlState & csAlignmentNeeded))
        Realign();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Constrained first, so that the comparison below is made with the size the control would
    // really get.
    ConstrainSize(AWidth, AHeight);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    int ow = FWidth, oh = FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        // SetWindowPos sends WM_WINDOWPOSCHANGED before it returns. The flag keeps
        // UpdateBoundsFromWindow from reading the bounds back in the middle of this change.
        FInSetBounds = true;
        SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        FInSetBounds = false;
    }
    RequestAlign();
    // Only a change of size moves anchored children; a mere move does not get here.
    if (ow != FWidth || oh != FHeight)
        SizeChanged(ow, oh);
}

void TWinControl::SizeChanged(int OldWidth, int OldHeight)
{
    // anchored children follow the change of size
    int dw = FWidth - OldWidth, dh = FHeight - OldHeight;
    // Held during the loop, so that the many SetBounds calls end in a single layout pass.
    DisableAlign();
    for (TControl *c : FControls) {
        // Aligned children get their place from AlignControls, not from their anchors.
        if (c->Align() != alNone)
            continue;
        TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        // When the width goes from 100 to 120, dw is 20: a child anchored left and right grows by
        // 20, one anchored only right moves by 20, one with neither moves by 10, and one anchored
        // only left stays. Height works the same way.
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
    // Set by hand, so that EnableAlign runs the pass even if no anchored child asked for one.
    ControlState |= csAlignmentNeeded;
    EnableAlign();
    TControl::SizeChanged(OldWidth, OldHeight);
}

// Takes over bounds that the platform or the user gave the window. The fields follow the window
// here, so there is no SetWindowPos.
void TWinControl::UpdateBoundsFromWindow()
{
    if (!FHandle || FInSetBounds)
        return;
    RECT r;
    GetWindowRect(FHandle, &r);
    // Screen coordinates become the parent's client coordinates: a window at 310,220 in a parent
    // whose client area starts at 300,200 gets 10,20.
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
    // Clamped after the control was taken out, so the largest index means the end. In A, B, C,
    // moving A to 5 leaves B, C, clamps to 2 and gives B, C, A.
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
    // A form itself takes the focus only while it shows and is enabled.
    if (form == this)
        return Visible() && Enabled();
    // A control asks its own chain up to its form, not the form's state: a
    // hidden, minimised or disabled form may still choose its active
    // control (taking a page away while the window is hidden moves the
    // choice), which gets the focus when the form is activated.
    for (TWinControl *c = this; c != form; c = c->Parent())
        if (!c || !c->Visible() || !c->Enabled())
            return false;
    return true;
}

// Inside a form the form decides and keeps its active control in step. Without one the window is
// focused directly, if it exists.
void TWinControl::SetFocus()
{
    if (TCustomForm *form = GetParentForm(this))
        form->FocusControl(this);
    else if (FHandle)
        win::SetFocus(FHandle);
}

// Depth first: a container comes just before its own children, whose order is that of its
// FTabList.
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
    // An unknown or null CurControl starts one step outside: with four entries, forward starts at
    // 3 and first tries 0, backward starts at 0 and first tries 3.
    if (start < 0)
        start = GoForward ? n - 1 : 0;
    int i = start;
    // The n steps wrap round and end at the starting entry, so CurControl itself is returned if
    // nothing else qualifies.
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
    // Prefers a tab stop; if there is none, any control that can take the focus will do.
    TWinControl *c = FindNextControl(nullptr, true, true, false);
    if (!c)
        c = FindNextControl(nullptr, true, false, false);
    if (c)
        form->SetActiveControl(c);
}

void TWinControl::SelectNext(TWinControl *CurControl, bool GoForward, bool CheckTabStop)
{
    // When tab stops do not matter, the search is limited to direct children of this control;
    // otherwise it goes through all levels.
    TWinControl *c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (c)
        c->SetFocus();
}

void TWinControl::Broadcast(TMessage &Message)
{
    // A copy is walked, because a handler may change FControls and invalidate its iterators.
    std::vector<TControl *> list = FControls;
    for (TControl *c : list) {
        auto proc = c->WindowProc;
        proc(Message);
        // The first child to set a Result ends the round, so a dialog key is used once. A Message
        // that arrives with a nonzero Result stops after the first child.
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
    // An opaque control covers its whole area when it paints, so the erase is left out to avoid
    // flicker.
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

// Hands the message to the platform class's procedure, or to the default one. Without a window
// Result stays as it was.
void TWinControl::DefaultHandler(TMessage &M)
{
    if (FHandle)
        M.Result = CallWindowProcA(FDefWndProc, FHandle, M.Msg, M.WParam, M.LParam);
}

// Windowless children get no mouse messages from the platform, so their parent's window passes
// them on.
bool TWinControl::IsControlMouseMsg(TMessage &M)
{
    TControl *c = nullptr;
    // While this window holds the capture, only CaptureControl gets the mouse, even outside its
    // bounds. If it is not a child of this control, the message is for the window itself.
    if (GetCapture() == FHandle) {
        if (CaptureControl && CaptureControl->Parent() == this)
            c = CaptureControl;
    } else
        c = ControlAtPos(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}, false);
    if (!c)
        return false;
    // The point is made relative to the child: 50,30 over a child at 40,25 arrives as 10,5.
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
        // For a menu, hwndItem holds a menu handle and must not be looked up as a window.
        return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    auto *m = reinterpret_cast<MEASUREITEMSTRUCT *>(M.LParam);
    if (!m || m->CtlType == ODT_MENU || !m->CtlID)
        return nullptr;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (Parent->Controls(i)->IsWindowed()) {
            auto *w = static_cast<TWinControl *>(Parent->Controls(i));
            // Tested first because Handle() would create a missing window.
            if (w->HandleAllocated() && static_cast<UINT>(GetWindowLongPtrA(w->Handle(), GWL_ID)) == m->CtlID)
                return w->Handle();
        }
    return nullptr;
}

// A case that returns has finished with the message; one that breaks goes on to TControl::WndProc
// at the end. Changing one into the other changes whether the base class sees the message.
void TWinControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_NCCALCSIZE:
        // The platform takes off its own frame first; the border then comes out of what is left.
        DefaultHandler(M);
        if (FBorderWidth > 0 && M.LParam) {
            // LParam points to a RECT or to NCCALCSIZE_PARAMS, which begins with one, so the cast
            // holds for both.
            RECT *r = reinterpret_cast<RECT *>(M.LParam);
            r->left += FBorderWidth;
            r->top += FBorderWidth;
            // Keeps the rectangle from turning inside out: 6 wide with a border of 5 gives left 5
            // and right 5, an empty area.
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
        // If the form refuses or redirects the focus, the message ends here and the control does
        // not see it.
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
        // HTTRANSPARENT would send the mouse to a window beneath. Over a child of this control the
        // window must claim the point, or the child would get nothing.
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
        // In these messages LParam is the window of the control concerned. It is null for menu
        // commands and for the window's own scroll bars, and those take the normal path.
        if (DoControlMsg(reinterpret_cast<HWND>(M.LParam), M))
            return;
        break;
    case WM_ERASEBKGND:
        // With double buffering the platform's erase is skipped, as it would flicker. WMPaint and
        // PaintTo ask for a real one by passing the same device context in both parameters.
        if (!DoubleBuffered || M.WParam == static_cast<WPARAM>(M.LParam)) {
            RECT r = ClientRect();
            win::FillRect(reinterpret_cast<HDC>(M.WParam), &r, ColorToRGB(FColor));
        }
        M.Result = 1;
        return;
    case WM_WINDOWPOSCHANGED:
        // The default procedure goes first, since it sends WM_SIZE and WM_MOVE; the fields are
        // brought up to date afterwards.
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
        // A constraint of 0 means no limit and leaves the platform's value.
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
            // A child left at crDefault shows this control's cursor; if that is crDefault too, the
            // base class handles the message.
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
        // True means the key is spent, or the control was freed by a handler; neither may go on to
        // the base class.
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
        // This is the last message a window gets, also when the platform destroys it along with
        // its parent. The property has to be removed while FHandle is still known.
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
        // The form is offered the key only if the control claims it neither through
        // CM_WANTSPECIALKEY nor through its dialog code: a control answering DLGC_WANTTAB keeps
        // Tab. Other keys have mask 0 and skip this. Result 1 means the form used the key.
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
        // A control that wants characters keeps ordinary ones, but system characters (Alt with a
        // letter) are offered to the form in any case.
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
        // Remembered because DestroyHandle clears FHandle. UpdateControlState makes a new window
        // only for a control that should show; a hidden one that had a window gets it back below.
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
    // A device context in WParam means the caller chose where to paint, so no second buffer is put
    // in between.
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
    // The same device context in both parameters gets past the double buffering test in
    // WM_ERASEBKGND, so the background lands in the buffer.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&memDc), reinterpret_cast<LPARAM>(&memDc));
    // With the buffer as WParam, PaintHandler does not call BeginPaint a second time.
    TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(&memDc), 0, 0};
    PaintHandler(inner);
    BitBlt(dc, 0, 0, cr.right, cr.bottom, &memDc, 0, 0, SRCCOPY);
    EndPaint(FHandle, &ps);
}

// Paints the control itself and then its windowless children, into the given device context or, if
// WParam is null, into one from BeginPaint.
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
    // Undone before the children paint, as the excluded areas are just where the opaque ones have
    // to draw.
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
    if (own)
        EndPaint(FHandle, &ps);
}

void TWinControl::PaintWindow(HDC) {}

// Paints windowless children from First upwards, bottom to top; a null or unknown First means all
// of them.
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
        // The child paints as if its corner were 0,0, and the clip keeps it within its bounds.
        // RestoreDC undoes both before the next child.
        OffsetViewportOrgEx(Dc, c->Left(), c->Top(), nullptr);
        IntersectClipRect(Dc, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dc), 0);
        RestoreDC(Dc, saved);
    }
}

// Draws the control with everything in it at X,Y of a foreign device context. Windowed children
// are added by recursion, since PaintControls leaves them out; their offsets add up, so a child at
// 5,5 in a control drawn at 10,10 lands at 15,15.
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

// Common path for key down, key up and character: the form's preview, then the control's own
// handler. True means the message needs no further handling.
template <class TKey, class THandler>
bool TWinControl::DoKey(TMessage &M, bool (TWinControl::*Preview)(TMessage &), THandler Handle)
{
    // A key handler that asks a question serves messages: the control (its
    // page) may be freed meanwhile; the key is then spent and nothing of
    // the control is touched again.
    const TTracker self(this);
    TCustomForm *form = GetParentForm(this);
    // Preview is the same DoKey method run on the form; the test against this keeps a form from
    // previewing its own keys.
    if (form && form != this && form->KeyPreview && (form->*Preview)(M))
        return true;
    if (self.Deleted())
        return true;
    if (!(ControlStyle & csNoStdEvents)) {
        TKey key = static_cast<TKey>(M.WParam);
        Handle(key);
        // A handler swallows a key by setting it to 0.
        if (key == 0 || self.Deleted())
            return true;
        // A key changed by the handler goes on to the default procedure. The unsigned step stops a
        // negative char from being sign-extended: where char is signed, 0xE9 is -23 and must
        // arrive as 233.
        M.WParam = static_cast<std::make_unsigned_t<TKey>>(key);
    }
    return false;
}

bool TWinControl::DoKeyDown(TMessage &M)
{
    return DoKey<WORD>(M, &TWinControl::DoKeyDown, [&](WORD &Key) { KeyDown(Key, KeyDataToShiftState(M.LParam)); });
}

bool TWinControl::DoKeyUp(TMessage &M)
{
    return DoKey<WORD>(M, &TWinControl::DoKeyUp, [&](WORD &Key) { KeyUp(Key, KeyDataToShiftState(M.LParam)); });
}

bool TWinControl::DoKeyPress(TMessage &M)
{
    return DoKey<char>(M, &TWinControl::DoKeyPress, [&](char &Key) { KeyPress(Key); });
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

} // namespace vcl
