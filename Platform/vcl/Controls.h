// The class library's controls: TControl (windowless or windowed), the
// windowed TWinControl with its window handle, TCustomControl (a windowed
// control with a canvas) and TGraphicControl (a windowless control painted
// by its parent), with alignment, anchors, constraints, visibility,
// enabling, caption, font and colour with parent propagation, painting
// (double buffering, device contexts passed in WM_PAINT and WM_ERASEBKGND),
// mouse handling with automatic capture, keyboard with dialog keys and
// focus notices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Component.h"
#include "vcl/Graphics.h"
#include "win/WinUser.h"

namespace vcl {

// ---------------------------------------------------------------- control messages

enum : win::UINT {
    CM_BASE = 0xB000,
    CM_ACTIVATE = CM_BASE + 0,
    CM_DEACTIVATE = CM_BASE + 1,
    CM_GOTFOCUS = CM_BASE + 2,
    CM_LOSTFOCUS = CM_BASE + 3,
    CM_CANCELMODE = CM_BASE + 4,
    CM_DIALOGKEY = CM_BASE + 5,
    CM_DIALOGCHAR = CM_BASE + 6,
    CM_FOCUSCHANGED = CM_BASE + 7,
    CM_PARENTFONTCHANGED = CM_BASE + 8,
    CM_PARENTCOLORCHANGED = CM_BASE + 9,
    CM_HITTEST = CM_BASE + 10,
    CM_VISIBLECHANGED = CM_BASE + 11,
    CM_ENABLEDCHANGED = CM_BASE + 12,
    CM_COLORCHANGED = CM_BASE + 13,
    CM_FONTCHANGED = CM_BASE + 14,
    CM_CURSORCHANGED = CM_BASE + 15,
    CM_TEXTCHANGED = CM_BASE + 18,
    CM_MOUSEENTER = CM_BASE + 19,
    CM_MOUSELEAVE = CM_BASE + 20,
    CM_SHOWINGCHANGED = CM_BASE + 25,
    CM_ENTER = CM_BASE + 26,
    CM_EXIT = CM_BASE + 27,
    CM_WANTSPECIALKEY = CM_BASE + 30,
    CM_RELEASE = CM_BASE + 33,
    CM_SYSCOLORCHANGE = CM_BASE + 36,
    CM_TABSTOPCHANGED = CM_BASE + 40,
    CM_UIACTIVATE = CM_BASE + 41,
    CM_CONTROLLISTCHANGE = CM_BASE + 44,
    CM_CHILDKEY = CM_BASE + 46,
    CM_RECREATEWND = CM_BASE + 51,
    CM_INVALIDATE = CM_BASE + 52,
    CM_CONTROLCHANGE = CM_BASE + 54,
    CM_ACTIONUPDATE = CM_BASE + 63,
    CM_ACTIONEXECUTE = CM_BASE + 64,
    CM_MOUSEWHEEL = CM_BASE + 67
};
// Messages the application reflects back to the control they concern.
enum : win::UINT {
    CN_BASE = 0xBC00,
    CN_KEYDOWN = CN_BASE + win::WM_KEYDOWN,
    CN_KEYUP = CN_BASE + win::WM_KEYUP,
    CN_CHAR = CN_BASE + win::WM_CHAR,
    CN_SYSKEYDOWN = CN_BASE + win::WM_SYSKEYDOWN,
    CN_SYSCHAR = CN_BASE + win::WM_SYSCHAR,
    // Reflected from the parent: notifications and colour requests of a
    // control's own window (see TWinControl::DoControlMsg).
    CN_COMMAND = CN_BASE + win::WM_COMMAND,
    CN_HSCROLL = CN_BASE + win::WM_HSCROLL,
    CN_VSCROLL = CN_BASE + win::WM_VSCROLL,
    CN_CTLCOLORMSGBOX = CN_BASE + win::WM_CTLCOLORMSGBOX,
    CN_CTLCOLOREDIT = CN_BASE + win::WM_CTLCOLOREDIT,
    CN_CTLCOLORLISTBOX = CN_BASE + win::WM_CTLCOLORLISTBOX,
    CN_CTLCOLORBTN = CN_BASE + win::WM_CTLCOLORBTN,
    CN_CTLCOLORDLG = CN_BASE + win::WM_CTLCOLORDLG,
    CN_CTLCOLORSCROLLBAR = CN_BASE + win::WM_CTLCOLORSCROLLBAR,
    CN_CTLCOLORSTATIC = CN_BASE + win::WM_CTLCOLORSTATIC,
    CN_DRAWITEM = CN_BASE + win::WM_DRAWITEM,
    CN_MEASUREITEM = CN_BASE + win::WM_MEASUREITEM
};

struct TMessage
{
    win::UINT Msg = 0;
    win::WPARAM WParam = 0;
    win::LPARAM LParam = 0;
    win::LRESULT Result = 0;
};
using TWndMethod = std::function<void(TMessage &)>;

// ---------------------------------------------------------------- enums and sets

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateBit : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;

enum TControlStyleBit : unsigned {
    csAcceptsControls = 1u << 0,
    csCaptureMouse = 1u << 1,
    csDesignInteractive = 1u << 2,
    csClickEvents = 1u << 3,
    csFramed = 1u << 4,
    csSetCaption = 1u << 5,
    csOpaque = 1u << 6,
    csDoubleClicks = 1u << 7,
    csFixedWidth = 1u << 8,
    csFixedHeight = 1u << 9,
    csNoDesignVisible = 1u << 10,
    csReplicatable = 1u << 11,
    csNoStdEvents = 1u << 12,
    csDisplayDragImage = 1u << 13,
    csReflector = 1u << 14,
    csActionClient = 1u << 15,
    csMenuEvents = 1u << 16,
    csNeedsBorderPaint = 1u << 17,
    csParentBackground = 1u << 18
};
using TControlStyle = unsigned;
enum TControlStateBit : unsigned {
    csLButtonDown = 1u << 0,
    csClicked = 1u << 1,
    csPalette = 1u << 2,
    csReadingState = 1u << 3,
    csAlignmentNeeded = 1u << 4,
    csFocusing = 1u << 5,
    csCreating = 1u << 6,
    csPaintCopy = 1u << 7,
    csCustomPaint = 1u << 8,
    csDestroyingHandle = 1u << 9,
    csDocking = 1u << 10
};
using TControlState = unsigned;

// Cursors: the platform's shapes by the class library's numbers.
using TCursor = int;
enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22
};
// The platform cursor of a class-library cursor number (custom ones
// registered through SetCursorHandle).
win::HCURSOR CursorHandle(TCursor Cursor);
void SetCursorHandle(TCursor Cursor, win::HCURSOR Handle);

TShiftState KeysToShiftState(win::WPARAM Keys);
TShiftState KeyDataToShiftState(win::LPARAM KeyData);
TShiftState KeyboardStateToShiftState();

class TWinControl;
class TCustomForm;
class TBasicAction;
class TControlActionLink;

class TSizeConstraints : public TPersistent
{
public:
    explicit TSizeConstraints(class TControl *Control) : FControl(Control) {}
    VCL_CLASS(TSizeConstraints)
    int MinWidth() const { return FMinWidth; }
    int MinHeight() const { return FMinHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    void SetMinWidth(int V);
    void SetMinHeight(int V);
    void SetMaxWidth(int V);
    void SetMaxHeight(int V);
    void Assign(TPersistent *Source) override;
    TNotifyEvent OnChange;

private:
    void Changed();
    TControl *FControl;
    int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

using TMouseEvent = std::function<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject *Sender, win::WORD &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject *Sender, char &Key)>;

// ---------------------------------------------------------------- TControl

class TControl : public TComponent
{
public:
    explicit TControl(TComponent *AOwner);
    ~TControl() override;
    VCL_CLASS(TControl)

    TWinControl *Parent() const { return FParent; }
    virtual void SetParent(TWinControl *AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int V) { SetBounds(V, FTop, FWidth, FHeight); }
    void SetTop(int V) { SetBounds(FLeft, V, FWidth, FHeight); }
    void SetWidth(int V) { SetBounds(FLeft, FTop, V, FHeight); }
    void SetHeight(int V) { SetBounds(FLeft, FTop, FWidth, V); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
    void SetBoundsRect(const TRect &R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    virtual TRect ClientRect();
    int ClientWidth() { return ClientRect().Width(); }
    int ClientHeight() { return ClientRect().Height(); }
    void SetClientSize(int W, int H);
    virtual TPoint ClientOrigin();
    TPoint ClientToScreen(TPoint P);
    TPoint ScreenToClient(TPoint P);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value) { FAnchors = Value; }
    TSizeConstraints *Constraints() const { return FConstraints.get(); }

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // Asks the parents, innermost first, to show this control (a container
    // that shows one child at a time brings it forward), then makes it visible.
    void Show();
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    const std::string &Caption() const { return FText; }
    const std::string &Text() const { return FText; }
    void SetCaption(const std::string &Value) { SetText(Value); }
    void SetText(const std::string &Value);

    TFont *Font() const { return FFont.get(); }
    void SetFont(TFont *Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    std::string Hint;
    bool ShowHint = false;

    TControlStyle ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    TControlState ControlState = 0;

    // The menu a right click (WM_CONTEXTMENU) pops up when its AutoPopup is set.
    class TPopupMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(class TPopupMenu *Value);

    TBasicAction *Action() const;
    void SetAction(TBasicAction *Value);
    TControlActionLink *ActionLink() const { return FActionLink.get(); }
    virtual void InitiateAction();

    // Sends a message to the control itself (through WindowProc).
    win::LRESULT Perform(win::UINT Msg, win::WPARAM WParam = 0, win::LPARAM LParam = 0);
    // The control's message entry; replace it to subclass the control
    // (keep the old value and call it for the messages you pass on).
    TWndMethod WindowProc;
    virtual void WndProc(TMessage &Message);
    virtual void DefaultHandler(TMessage &) {}

    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront() { SetZOrder(true); }
    void SendToBack() { SetZOrder(false); }
    virtual void SetZOrder(bool TopMost);

    bool MouseCapture();
    void SetMouseCapture(bool Value);
    virtual void Click();
    virtual void DblClick();
    bool IsWindowed() const { return FWindowed; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;

protected:
    friend class TWinControl;
    friend class TCustomForm;
    friend class TControlActionLink;
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Resize();
    virtual void SizeChanged(int OldWidth, int OldHeight);
    void RequestAlign();
    void Notification(TComponent *AComponent, TOperation Operation) override;
    virtual void ConstrainSize(int &AWidth, int &AHeight);
    void InvalidateControl(bool IsVisible, bool IsOpaque);
    virtual void ActionChange(TObject *Sender, bool CheckDefaults);
    // The link SetAction makes: a control that ties more of the action's
    // state to its own gives a link class of its own.
    virtual std::unique_ptr<TControlActionLink> CreateActionLink();
    virtual void FontChanged();
    void MouseMessage(TMessage &Message);
    bool ContextPopup(TMessage &Message);

    bool FWindowed = false;
    TWinControl *FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    std::unique_ptr<TSizeConstraints> FConstraints;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FText;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    bool FInParentFont = false;
    TColor FColor = clWindow;
    bool FParentColor = true;
    TCursor FCursor = crDefault;
    std::unique_ptr<TControlActionLink> FActionLink;
    class TPopupMenu *FPopupMenu = nullptr;
};

// ---------------------------------------------------------------- TWinControl

struct TCreateParams
{
    std::string Caption;
    win::DWORD Style = 0;
    win::DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    win::HWND WndParent = nullptr;
    void *Param = nullptr;
    win::WNDCLASSA WindowClass;
    std::string WinClassName;
};

class TWinControl : public TControl
{
public:
    explicit TWinControl(TComponent *AOwner);
    ~TWinControl() override;
    VCL_CLASS(TWinControl)
    // Freed with delete: the components this control owns go first, while
    // it is still whole (window, overrides and fields all there).
    void BeforeDestruction() override;

    win::HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded() { Handle(); }
    void RecreateWnd();
    // A top-level control's owner window (forms without a parent).
    win::HWND ParentWindow = nullptr;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl *Controls(int Index) const { return FControls.at(static_cast<size_t>(Index)); }
    void InsertControl(TControl *AControl);
    void RemoveControl(TControl *AControl);
    bool ContainsControl(TControl *Control) const;
    // The child control (windowless ones included when AllowWinControls is
    // false: windowed children have their own windows) under a client point.
    TControl *ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls = false);

    virtual void AlignControls(TControl *AControl, TRect &Rect);
    virtual void AdjustClientRect(TRect &Rect);
    void Realign();
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    TRect ClientRect() override;
    TPoint ClientOrigin() override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    bool DoubleBuffered = false;
    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop = false;
    bool Focused();
    virtual bool CanFocus();
    virtual void SetFocus();
    bool Showing() const { return FShowing; }
    void GetTabOrderList(std::vector<TWinControl *> &List);
    TWinControl *FindNextControl(TWinControl *CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
    void SelectNext(TWinControl *CurControl, bool GoForward, bool CheckTabStop);
    // Makes the first tab stop (else the first focusable control) inside
    // this control the active control of its form.
    void SelectFirst();
    // A frame of this width in the non-client area, painted in Color, around
    // the client area.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    // Sends the message to each child until one answers non-zero.
    void Broadcast(TMessage &Message);
    void NotifyControls(win::UINT Msg);
    void PaintTo(win::HDC Dc, int X, int Y);

    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    void SetZOrder(bool TopMost) override;
    void WndProc(TMessage &Message) override;
    void DefaultHandler(TMessage &Message) override;
    void MainWndProc(TMessage &Message);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    friend class TCustomForm;
    friend class TControl;
    virtual void CreateParams(TCreateParams &Params);
    // A child (or a descendant, through it) asks to be shown; the default
    // passes the request on to this control's own parent.
    virtual void ShowControl(TControl *AControl);
    // Makes the control's window a subclass of a registered window class
    // (its messages end in that class's procedure, its class style and
    // cursor are taken over).
    void CreateSubClass(TCreateParams &Params, const char *ControlClassName);
    // Hands a message about a child's window (WM_COMMAND, WM_CTLCOLOR*, a
    // scroll bar's WM_HSCROLL/WM_VSCROLL) to the child's control as
    // CN_BASE + Msg; false when the window has no control of ours.
    bool DoControlMsg(win::HWND ControlHandle, TMessage &Message);
    virtual void CreateWnd();
    virtual void CreateHandle();
    virtual void DestroyWnd();
    virtual void DestroyHandle();
    virtual void PaintWindow(win::HDC Dc);
    void PaintHandler(TMessage &Message);
    void PaintControls(win::HDC Dc, TControl *First);
    virtual void UpdateShowing();
    void UpdateControlState();
    void SizeChanged(int OldWidth, int OldHeight) override;
    virtual bool DoKeyDown(TMessage &Message);
    virtual bool DoKeyPress(TMessage &Message);
    virtual bool DoKeyUp(TMessage &Message);
    virtual void KeyDown(win::WORD &Key, TShiftState Shift);
    virtual void KeyPress(char &Key);
    virtual void KeyUp(win::WORD &Key, TShiftState Shift);
    virtual void DoEnter();
    virtual void DoExit();
    bool IsControlMouseMsg(TMessage &Message);
    virtual bool ParentShowing() const;
    void UpdateBoundsFromWindow();
    void WMPaint(TMessage &Message);
    void PaintBorderWidth();


    win::HWND FHandle = nullptr;
    win::WNDPROC FDefWndProc = nullptr;
    win::WNDPROC FObjectInstance = nullptr;
    std::vector<TControl *> FControls; // bottom first
    std::vector<TWinControl *> FTabList;
    int FAlignLevel = 0;
    bool FAligning = false;
    bool FShowing = false;
    bool FInSetBounds = false;
    int FBorderWidth = 0;

private:
    static win::LRESULT InitWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L);
    // What DoKeyDown, DoKeyUp and DoKeyPress share: the parent form with
    // KeyPreview sees the key first (through Preview) and may eat it; then,
    // unless the control has no standard events, Handle gets the key as a
    // TKey; a key set to 0 is eaten, any other goes back into the message.
    template <class TKey, class THandler>
    bool DoKey(TMessage &Message, bool (TWinControl::*Preview)(TMessage &), THandler Handle);
};

// ---------------------------------------------------------------- TCustomControl, TGraphicControl

// A canvas bound to a control: it draws into the device context it is given
// while the control paints, else into a context of the control's own.
class TControlCanvas : public TCanvas
{
public:
    explicit TControlCanvas(TControl *Control) : FControl(Control) {}
    ~TControlCanvas() override;
    VCL_CLASS(TControlCanvas)
    void FreeHandle();
    TControl *Control() const { return FControl; }

protected:
    void CreateHandle() override;

private:
    TControl *FControl;
    win::HWND FWindow = nullptr;
    win::HDC FOwnDC = nullptr;
};

class TCustomControl : public TWinControl
{
public:
    explicit TCustomControl(TComponent *AOwner);
    ~TCustomControl() override;
    VCL_CLASS(TCustomControl)
    TCanvas *Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(win::HDC Dc) override;
    std::unique_ptr<TControlCanvas> FCanvas;
};

class TGraphicControl : public TControl
{
public:
    explicit TGraphicControl(TComponent *AOwner);
    ~TGraphicControl() override;
    VCL_CLASS(TGraphicControl)
    TCanvas *Canvas() const { return FCanvas.get(); }
    void WndProc(TMessage &Message) override;

protected:
    virtual void Paint() {}
    std::unique_ptr<TControlCanvas> FCanvas;
};

// ---------------------------------------------------------------- helpers

// Releases the device contexts that control canvases made outside a paint
// (to measure or draw between paints); each canvas makes a new one at its
// next use. An open context counts as drawn all over each time a presenter
// looks, so the application lets them go whenever it goes idle. Only the
// calling thread's canvases.
void FreeDeviceContexts();

// The control that owns a window (through the window's property).
TWinControl *FindControl(win::HWND Handle);
// The windowed control under a screen point, then the windowless child of it there.
TControl *FindVCLWindow(TPoint Pos);
TControl *FindDragTarget(TPoint Pos, bool AllowDisabled);
TCustomForm *GetParentForm(TControl *Control);
TControl *GetCaptureControl();
void SetCaptureControl(TControl *Control);
// "&x" in Caption marks x (any letter case) as its accelerator.
bool IsAccel(win::WORD VK, const std::string &Caption);

// Where exceptions raised inside a window's message handling go (the
// application installs its handler; without one they propagate).
using TExceptionHandler = std::function<void(TObject *Sender)>;
void SetWindowExceptionHandler(TExceptionHandler Handler);

// Told when a control is destroyed (the application drops its references).
using TControlGoneHook = std::function<void(TControl *)>;
void SetControlGoneHook(TControlGoneHook Hook);

// Told of every client mouse message a control handles (the application's
// hints follow the pointer through it).
using THintMouseHook = std::function<void(TControl *, TMessage &)>;
void SetHintMouseHook(THintMouseHook Hook);


} // namespace vcl
