/*
 * Wraps the Windows scroll bar control and gives container windows scroll bars that move their
 * children. The standalone bar keeps its range, page and position in fields, pushes them to the
 * window and turns notifications into clamped positions and events. In a scrolling container, two
 * helper objects hold the range and position per axis; a new position shifts the children by the
 * difference. Layout feeds back the other way: aligning children recomputes the ranges, which then
 * updates the native bars. Flags on the container stop these two paths from re-entering each
 * other.
 */
#include "vcl/ScrollCtrls.h"

#include <algorithm>

#include "vcl/SysUtils.h"

using namespace win;

namespace vcl {

// ================================================================ TScrollBar

TScrollBar::TScrollBar(TComponent *AOwner) : TWinControl(AOwner)
{
    ControlStyle = csFramed | csDoubleClicks | csOpaque;
    TabStop = true;
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
}

void TScrollBar::SetKind(TScrollBarKind Value)
{
    if (FKind == Value)
        return;
    FKind = Value;
    // Width and height swap so the bar keeps its proportions when it turns. The direction is a
    // window style chosen in CreateParams, hence the new window.
    SetBounds(Left(), Top(), Height(), Width());
    RecreateWnd();
}

void TScrollBar::SetPageSize(int Value)
{
    if (Value == FPageSize)
        return;
    // The page may be at most the number of positions, counted in 64 bits because FMax - FMin + 1
    // can overflow an int. With a range of 0 to 100 the largest page is 101.
    if (Value < 0 || static_cast<int64_t>(Value) > static_cast<int64_t>(FMax) - FMin + 1)
        throw EInvalidOperation("Scroll bar property out of range");
    FPageSize = Value;
    // The last reachable position leaves a full page in view: range 0 to 100 with page 10 stops at
    // 91. A page of 0 or 1 allows FMax itself.
    int maxPos = std::max(FMin, FMax - std::max(FPageSize - 1, 0));
    PushInfo();
    // A larger page can strand the position past the new end; going through SetParams pulls it
    // back and fires Change.
    if (FPosition > maxPos)
        SetParams(maxPos, FMin, FMax);
}

// Checks before storing, so a throw leaves the old state intact. An out-of-range position is
// clamped rather than rejected.
void TScrollBar::SetParams(int APosition, int AMin, int AMax)
{
    if (AMax < AMin || static_cast<int64_t>(FPageSize) > static_cast<int64_t>(AMax) - AMin + 1)
        throw EInvalidOperation("Scroll bar property out of range");
    int maxPos = std::max(AMin, AMax - std::max(FPageSize - 1, 0));
    APosition = std::clamp(APosition, AMin, maxPos);
    bool changed = APosition != FPosition;
    FMin = AMin;
    FMax = AMax;
    FPosition = APosition;
    PushInfo();
    // Runs last so the handler sees the new fields and window state. A new range alone, with the
    // position unmoved, raises no event.
    if (changed)
        Change();
}

void TScrollBar::PushInfo()
{
    // Without a window the values simply stay in the fields; CreateWnd pushes them later.
    if (!HandleAllocated())
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = FMin;
    si.nMax = FMax;
    si.nPage = static_cast<UINT>(FPageSize);
    si.nPos = FPosition;
    SetScrollInfo(FHandle, SB_CTL, &si, TRUE);
}

void TScrollBar::CreateParams(TCreateParams &P)
{
    RegisterScrollBarClass();
    TWinControl::CreateParams(P);
    CreateSubClass(P, ScrollBarClassName);
    P.Style |= FKind == sbVertical ? SBS_VERT : SBS_HORZ;
}

void TScrollBar::CreateWnd()
{
    TWinControl::CreateWnd();
    // A control without an id takes its own window handle as one. This is repeated for each new
    // window, since the handle changes.
    if (!GetWindowLongPtrA(FHandle, GWL_ID))
        SetWindowLongPtrA(FHandle, GWL_ID, reinterpret_cast<LONG_PTR>(FHandle));
    PushInfo();
}

void TScrollBar::Change()
{
    if (OnChange)
        OnChange(this);
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int &ScrollPos)
{
    if (OnScroll)
        OnScroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::DoScroll(TMessage &M)
{
    int code = LOWORD(M.WParam);
    int pos = FPosition;
    switch (code) {
    case SB_LINEUP:
        pos -= SmallChange;
        break;
    case SB_LINEDOWN:
        pos += SmallChange;
        break;
    case SB_PAGEUP:
        pos -= LargeChange;
        break;
    case SB_PAGEDOWN:
        pos += LargeChange;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // the whole 32-bit track position, not the message's 16 bits
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        pos = GetScrollInfo(FHandle, SB_CTL, &si) ? si.nTrackPos : static_cast<int16_t>(HIWORD(M.WParam));
        break;
    }
    case SB_TOP:
        pos = FMin;
        break;
    // FMax is past the last reachable position when the page exceeds 1; the clamp below brings it
    // back.
    case SB_BOTTOM:
        pos = FMax;
        break;
    case SB_ENDSCROLL:
        break;
    default:
        return;
    }
    pos = std::clamp(pos, FMin, std::max(FMin, FMax - std::max(FPageSize - 1, 0)));
    // The handler receives the position by reference and may change it before it is stored. It is
    // also called for SB_ENDSCROLL, with the current position.
    Scroll(static_cast<TScrollCode>(code), pos);
    SetPosition(pos);
}

void TScrollBar::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
        DoScroll(M);
        M.Result = 0;
        return;
    case WM_PAINT:
    case WM_ERASEBKGND:
        // the platform class paints the bar
        DefaultHandler(M);
        return;
    }
    TWinControl::WndProc(M);
}

// ================================================================ TControlScrollBar

TControlScrollBar::TControlScrollBar(TScrollingWinControl *Control, TScrollBarKind Kind)
    : FControl(Control), FKind(Kind)
{
}

int TControlScrollBar::ControlSize()
{
    TRect r = FControl->ClientRect();
    return FKind == sbHorizontal ? r.Width() : r.Height();
}

bool TControlScrollBar::IsScrollBarVisible()
{
    // Worked out from range and client size, not read from the window, so the answer shifts as
    // soon as either changes.
    return FVisible && FRange > ControlSize();
}

void TControlScrollBar::SetPosition(int Value)
{
    // A range of 300 in a client size of 200 gives positions 0 to 100. A bar that is not shown
    // allows only 0.
    int maxPos = IsScrollBarVisible() ? FRange - ControlSize() : 0;
    Value = std::clamp(Value, 0, std::max(0, maxPos));
    if (Value != FPosition) {
        // Old minus new, because content moves against the bar: going from 0 to 30 moves the
        // children by -30.
        int delta = FPosition - Value;
        FPosition = Value;
        FControl->ScrollBy(FKind == sbHorizontal ? delta : 0, FKind == sbVertical ? delta : 0);
    }
    if (FControl->HandleAllocated() && IsScrollBarVisible())
        SetScrollPos(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, FPosition, TRUE);
}

void TControlScrollBar::SetRange(int Value)
{
    // An explicit range ends automatic ranging; otherwise the next CalcAutoRange would overwrite
    // it.
    FControl->FAutoScroll = false;
    FRange = std::max(0, Value);
    FControl->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool Value)
{
    FVisible = Value;
    FControl->UpdateScrollBars();
}

void TControlScrollBar::ScrollMessage(int Code)
{
    switch (Code) {
    case SB_LINEUP:
        SetPosition(FPosition - Increment);
        break;
    case SB_LINEDOWN:
        SetPosition(FPosition + Increment);
        break;
    case SB_PAGEUP:
        SetPosition(FPosition - ControlSize());
        break;
    case SB_PAGEDOWN:
        SetPosition(FPosition + ControlSize());
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // With Tracking off, the content stays put during a drag and moves once the thumb is
        // released.
        if (Code == SB_THUMBPOSITION || Tracking) {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si))
                SetPosition(si.nTrackPos);
        }
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        SetPosition(FRange);
        break;
    }
}

void TControlScrollBar::Update()
{
    if (!FControl->HandleAllocated())
        return;
    int bar = FKind == sbHorizontal ? SB_HORZ : SB_VERT;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (IsScrollBarVisible()) {
        int page = ControlSize();
        // When the client area grows, the old position may lie past the end. Range 300 at position
        // 100 in a client of 250 drops to 50, and the children move back by 50.
        if (FPosition > FRange - page)
            SetPosition(FRange - page);
        si.nMin = 0;
        // The native range includes both ends, so 300 units run from 0 to 299.
        si.nMax = FRange - 1;
        si.nPage = static_cast<UINT>(page);
        si.nPos = FPosition;
    } else {
        // Returning to 0 brings the children back to their unscrolled places once the bar goes.
        if (FPosition != 0)
            SetPosition(0);
    }
    SetScrollInfo(FControl->Handle(), bar, &si, TRUE);
}

// ================================================================ TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent *AOwner)
    : TWinControl(AOwner), FHorz(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVert(std::make_unique<TControlScrollBar>(this, sbVertical))
{
    ControlStyle |= csAcceptsControls;
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool Value)
{
    FAutoScroll = Value;
    if (Value)
        CalcAutoRange();
}

void TScrollingWinControl::CreateParams(TCreateParams &P)
{
    TWinControl::CreateParams(P);
}

void TScrollingWinControl::CreateWnd()
{
    TWinControl::CreateWnd();
    UpdateScrollBars();
}

void TScrollingWinControl::UpdateScrollBars()
{
    // Updating a bar can resize the client area and send WM_SIZE, which calls back here; the flag
    // ends that recursion.
    if (FUpdating || !HandleAllocated())
        return;
    FUpdating = true;
    try {
        // a bar that comes or goes changes the other's page: settle
        for (int i = 0; i < 3; ++i) {
            // Say the client is 200 wide and the horizontal range 190: a vertical bar 17 wide
            // leaves 183, so the horizontal bar is now needed and a second pass runs. Three passes
            // is the limit.
            bool h = FHorz->IsScrollBarVisible(), v = FVert->IsScrollBarVisible();
            FHorz->Update();
            FVert->Update();
            if (h == FHorz->IsScrollBarVisible() && v == FVert->IsScrollBarVisible())
                break;
        }
    } catch (...) {
        // Left set, the flag would block every later update.
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TScrollingWinControl::CalcAutoRange()
{
    // During ScrollBy the position is already new while some children are still at their old
    // places, so a range taken then would be wrong.
    if (!FAutoScroll || FScrolling)
        return;
    int right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl *c = Controls(i);
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Children sit at scrolled coordinates, so the position is added back: left -30, width 200
        // and position 30 give a right edge of 200. Aligned children are left out.
        right = std::max(right, c->Left() + c->Width() + FHorz->FPosition);
        bottom = std::max(bottom, c->Top() + c->Height() + FVert->FPosition);
    }
    // Writes FRange directly, since SetRange would switch automatic scrolling off.
    FHorz->FRange = right > 0 ? right + FHorz->Margin : 0;
    FVert->FRange = bottom > 0 ? bottom + FVert->Margin : 0;
    UpdateScrollBars();
}

void TScrollingWinControl::AlignControls(TControl *AControl, TRect &Rect)
{
    TWinControl::AlignControls(AControl, Rect);
    CalcAutoRange();
}

void TScrollingWinControl::ScrollBy(int DeltaX, int DeltaY)
{
    if (!DeltaX && !DeltaY)
        return;
    FScrolling = true;
    DisableAlign();
    try {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl *c = Controls(i);
            c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
        }
    } catch (...) {
        ControlState &= ~csAlignmentNeeded;
        EnableAlign();
        FScrolling = false;
        throw;
    }
    ControlState &= ~csAlignmentNeeded; // moving the children needs no new range
    EnableAlign();
    FScrolling = false;
    Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl *AControl)
{
    if (!AControl || AControl->Parent() != this)
        return;
    TRect r = AControl->BoundsRect();
    TRect c = ClientRect();
    // Bounds are relative to the visible client area, so they are added to the position as
    // offsets. A child wider than the client is shown from its left edge; one with its right edge
    // at 300 in a client of 200 advances the position by 100.
    if (r.Left < 0 || r.Width() > c.Width())
        FHorz->SetPosition(FHorz->Position() + r.Left);
    else if (r.Right > c.Width())
        FHorz->SetPosition(FHorz->Position() + r.Right - c.Width());
    if (r.Top < 0 || r.Height() > c.Height())
        FVert->SetPosition(FVert->Position() + r.Top);
    else if (r.Bottom > c.Height())
        FVert->SetPosition(FVert->Position() + r.Bottom - c.Height());
}

void TScrollingWinControl::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (M.LParam == 0) { // our own bars
            (M.Msg == WM_HSCROLL ? FHorz : FVert)->ScrollMessage(LOWORD(M.WParam));
            M.Result = 0;
            return;
        }
        break;
    case WM_MOUSEWHEEL: {
        // Deltas below one notch of 120 truncate to zero and go on to the base class.
        int notches = GET_WHEEL_DELTA_WPARAM(M.WParam) / 120;
        TControlScrollBar *bar = FVert->IsScrollBarVisible() ? FVert.get() : FHorz.get();
        if (notches && bar->IsScrollBarVisible()) {
            // Three increments per notch: a delta of -240 with an increment of 8 moves the
            // position forward by 48. The horizontal bar takes the wheel only when no vertical bar
            // is showing.
            bar->SetPosition(bar->Position() - notches * 3 * bar->Increment);
            M.Result = 1;
            return;
        }
        break;
    }
    case WM_SIZE:
        TWinControl::WndProc(M);
        UpdateScrollBars();
        return;
    }
    TWinControl::WndProc(M);
}

// ================================================================ TScrollBox

TScrollBox::TScrollBox(TComponent *AOwner) : TScrollingWinControl(AOwner)
{
    // Assigns rather than adds, so csAcceptsControls from the base constructor has to be listed
    // again.
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TFormBorderStyle Value)
{
    // Every style other than bsNone becomes bsSingle before the comparison, so switching among
    // those does not recreate the window.
    if (Value != bsNone)
        Value = bsSingle;
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams &P)
{
    TScrollingWinControl::CreateParams(P);
    if (FBorderStyle == bsSingle)
        P.Style |= WS_BORDER;
}

} // namespace vcl
