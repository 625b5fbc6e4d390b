// How the skinned frame takes its form over: the form's replaced window
// procedure, hit zones, moving by the caption, sizing by the border bands,
// snapping to the work area, the caption buttons and the system menu.
#include "OXMenu.h"
#include "OXUtils.h"
#include "OXWindow.h"
#include "win/WinMenu.h"
#include "win/WinScreen.h"
#include "win/WinUser.h"

namespace ox {

using namespace vcl;

namespace {

constexpr int BandWidth = 6;      // the bands cover 0..6 and W - 6..W
constexpr int DragThreshold = 5;  // a drag moves once it passes this
constexpr int SnapDistance = 10;  // edges closer than this snap
constexpr int MinFormWidth = 200;
constexpr int MinFormHeight = 60;

// Relies on the eight border zones being numbered without a gap from wzTopLeft (1) to
// wzBottomRight (8); a new zone placed between them would count as border.
bool IsBorderZone(TOXWinZone Z)
{
    return Z >= wzTopLeft && Z <= wzBottomRight;
}

bool IsButtonZone(TOXWinZone Z)
{
    return Z == wzMinButton || Z == wzMaxButton || Z == wzCloseButton;
}

// The default branch also catches zones that are not border zones, so callers check IsBorderZone
// first.
win::LRESULT HitCodeOf(TOXWinZone Z)
{
    switch (Z) {
    case wzTopLeft:
        return win::HTTOPLEFT;
    case wzTop:
        return win::HTTOP;
    case wzTopRight:
        return win::HTTOPRIGHT;
    case wzLeft:
        return win::HTLEFT;
    case wzRight:
        return win::HTRIGHT;
    case wzBottomLeft:
        return win::HTBOTTOMLEFT;
    case wzBottom:
        return win::HTBOTTOM;
    default:
        return win::HTBOTTOMRIGHT;
    }
}

// Right and Bottom are exclusive here, while the bands in HitTest include their far edge.
bool Within(const TRect &R, int X, int Y)
{
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

// Gives the primary monitor's desktop area without the task bar, in screen coordinates.
TRect WorkArea()
{
    win::RECT r{};
    win::SystemParametersInfoA(win::SPI_GETWORKAREA, 0, &r, 0);
    return TRect(r.left, r.top, r.right, r.bottom);
}

// Both comparisons are strict: with B = 0, values from -9 to 9 are near and 10 is not.
bool Near(int A, int B)
{
    return B - SnapDistance < A && A < B + SnapDistance;
}

} // namespace

// ---------------------------------------------------------------- takeover

void TOXCustomWindow::TakeOverForm()
{
    FForm->HandleNeeded();
    // Only raises a limit that is too low: a minimum width of 0 becomes 200, one of 300 stays.
    if (FForm->Constraints()->MinWidth() < MinFormWidth)
        FForm->Constraints()->SetMinWidth(MinFormWidth);
    if (FForm->Constraints()->MinHeight() < MinFormHeight)
        FForm->Constraints()->SetMinHeight(MinFormHeight);
    FForm->Scaled = false;
    FForm->SetBorderWidth(0);
    FForm->SetBorderStyle(bsNone);
    if (FForm->HandleAllocated())
        FForm->Perform(CM_RECREATEWND, 0, 0);
    // Comes last because recreating the window gives the form a new handle, and a procedure set on
    // the old handle would be lost with it.
    HookFormWndProc();
}

void TOXCustomWindow::HookFormWndProc()
{
    // A second hook would read back FNewWndProc as the old procedure, and CallOldWndProc would
    // then call itself without end.
    if (FNewWndProc || !FForm->HandleAllocated())
        return;
    const win::HWND wnd = FForm->Handle();
    // FOldWndProc has to be set before the replacement is installed, since FormWndProc passes
    // messages on to it from the first one.
    FOldWndProc = reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtrA(wnd, win::GWL_WNDPROC));
    // The lambda keeps a bare pointer to the frame, so the hook must be taken off before the frame
    // is gone.
    FNewWndProc = win::MakeObjectInstance(
        [this](win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L) { return FormWndProc(Wnd, Msg, W, L); });
    win::SetWindowLongPtrA(wnd, win::GWL_WNDPROC, reinterpret_cast<win::LONG_PTR>(FNewWndProc));
}

void TOXCustomWindow::UnhookFormWndProc()
{
    if (!FNewWndProc)
        return;
    // The old procedure goes back before the instance is freed, otherwise the window would call
    // into released memory. Without a handle there is nothing to restore, but the instance is
    // still freed.
    if (FForm && FForm->HandleAllocated())
        win::SetWindowLongPtrA(FForm->Handle(), win::GWL_WNDPROC, reinterpret_cast<win::LONG_PTR>(FOldWndProc));
    FOldWndProc = nullptr;
    win::FreeObjectInstance(FNewWndProc);
    FNewWndProc = nullptr;
}

win::LRESULT TOXCustomWindow::CallOldWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L)
{
    return win::CallWindowProcA(FOldWndProc, Wnd, Msg, W, L);
}

// Most messages get the frame's own handling first and then go on to the form's previous
// procedure. The exceptions are the hit test, which asks that procedure first, and Alt+Space,
// which ends here.
win::LRESULT TOXCustomWindow::FormWndProc(win::HWND Wnd, win::UINT Msg, win::WPARAM W, win::LPARAM L)
{
    switch (Msg) {
    case win::WM_SETICON:
        Invalidate();
        break;
    case win::WM_SIZE:
        // For WM_SIZE, W is 0 for restored, 1 for minimized and 2 for maximized.
        if (W == 0)
            SetWindowState(wsNormal);
        else if (W == 1)
            SetWindowState(wsMinimized);
        else if (W == 2)
            SetWindowState(wsMaximized);
        // L holds the new client size, which the frame takes over to keep covering the form. The
        // size sent for a minimized form is not applied.
        if (W != 1) {
            SetBounds(0, 0, win::LOWORD(L), win::HIWORD(L));
            Repaint();
        }
        break;
    case win::WM_ACTIVATE: {
        // The low word is 0 on deactivation, 1 on activation and 2 on activation by a mouse click;
        // the high word tells whether the window is minimized, so it is cut off.
        const auto a = win::LOWORD(W);
        if (a == 0)
            SetActive(false);
        else if (a == 1 || a == 2)
            SetActive(true);
        break;
    }
    case win::WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<win::MINMAXINFO *>(L);
        const TRect a = WorkArea();
        // A form without a border would otherwise maximize over the task bar. On a 1920 x 1080
        // screen with a 40 pixel bar at the bottom the size becomes 1920 x 1040; with the bar
        // auto-hidden the area is the full 1080 high and is cut to 1078.
        info->ptMaxPosition = win::POINT{a.Left, a.Top};
        info->ptMaxSize = win::POINT{a.Width(), a.Height()};
        // An auto-hidden task bar needs a strip of screen to come back.
        if (a.Height() == win::GetSystemMetrics(win::SM_CYSCREEN))
            info->ptMaxSize.y -= 2;
        break;
    }
    case win::WM_NCHITTEST: {
        const win::LRESULT r = CallOldWndProc(Wnd, Msg, W, L);
        // The casts keep the sign of each coordinate: on a monitor left of the primary one, a low
        // word of 0xFFF6 must read as -10, not 65526.
        const TPoint p = ScreenToClient(TPoint{int16_t(win::LOWORD(L)), int16_t(win::HIWORD(L))});
        const TOXWinZone z = HitTest(p.X, p.Y);
        // A border code makes Windows treat the point as a sizing edge. Caption, icon and button
        // zones keep the previous procedure's answer.
        return IsBorderZone(z) && SizesByBorder() ? HitCodeOf(z) : r;
    }
    case win::WM_SYSCHAR:
        // Alt+Space arrives here as a space character; returning 0 keeps the standard system menu
        // from opening as well.
        if (W == ' ') {
            ShowSystemMenu();
            return 0;
        }
        break;
    default:
        break;
    }
    return CallOldWndProc(Wnd, Msg, W, L);
}

bool TOXCustomWindow::IsFormSizable() const
{
    return FForm->HandleAllocated() && !(win::GetWindowLongA(FForm->Handle(), win::GWL_STYLE) & win::WS_SYSMENU);
}

bool TOXCustomWindow::SizesByBorder() const
{
    return FBorderStyle == sbsSizeable && FBorderSizing;
}

// ---------------------------------------------------------------- zones

TOXWinZone TOXCustomWindow::HitTest(int X, int Y)
{
    // X and Y are relative to the frame. The icon and the buttons are tested before the bands, so
    // they win where they overlap, and a minimize or maximize button that is switched off falls
    // through to the zone behind it. With a frame of 400 x 300 and a top height of 30, leaving
    // icon and buttons aside, (3, 3) is wzTopLeft, (3, 150) wzLeft, (200, 20) wzCaption and (200,
    // 100) wzNone.
    const int W = Width(), H = Height(), th = GetTopHeight();
    if (Within(GetIconRect(), X, Y))
        return wzIcon;
    if ((FBorderIcons & sbiMinimize) && Within(GetButtonRect(wbMin), X, Y))
        return wzMinButton;
    if ((FBorderIcons & sbiMaximize) && Within(GetButtonRect(wbMax), X, Y))
        return wzMaxButton;
    if (Within(GetButtonRect(wbClose), X, Y))
        return wzCloseButton;
    // Splits a left or right band into its two corners and the edge between them; a Y above or
    // below the frame gives wzNone.
    auto column = [&](TOXWinZone Top, TOXWinZone Mid, TOXWinZone Bottom) {
        if (Y >= 0 && Y <= BandWidth)
            return Top;
        if (Y >= H - BandWidth && Y <= H)
            return Bottom;
        if (Y > BandWidth && Y < H - BandWidth)
            return Mid;
        return wzNone;
    };
    if (X >= 0 && X <= BandWidth)
        return column(wzTopLeft, wzLeft, wzBottomLeft);
    if (X >= W - BandWidth && X <= W)
        return column(wzTopRight, wzRight, wzBottomRight);
    if (X > BandWidth && X < W - BandWidth) {
        if (Y >= 0 && Y <= BandWidth)
            return wzTop;
        if (Y >= H - BandWidth && Y <= H)
            return wzBottom;
        if (Y > BandWidth && Y <= th)
            return wzCaption;
    }
    return wzNone;
}

TPoint TOXCustomWindow::GetCursorPosInForm() const
{
    TPoint p;
    GetCursorPoint(p);
    // The result can go straight to HitTest because the form has no border and WM_SIZE keeps the
    // frame at its origin.
    return TPoint{p.X - FForm->Left(), p.Y - FForm->Top()};
}

// ---------------------------------------------------------------- pointer

void TOXCustomWindow::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const TPoint p = GetCursorPosInForm();
    FPressedZone = HitTest(p.X, p.Y);
    FMouseIsDown = FPressedZone != wzNone;
    const int W = Width(), H = Height();
    // The offset is the distance from the grabbed point to the edge that will move, so that the
    // edge does not jump to the pointer. With W = 400 and a press at 396 on the right band it is
    // 4, and MouseMove later puts the edge at the pointer plus 4.
    FDragOffsetX = (FPressedZone == wzTopRight || FPressedZone == wzRight || FPressedZone == wzBottomRight) ? W - p.X : p.X;
    FDragOffsetY =
        (FPressedZone == wzBottomLeft || FPressedZone == wzBottom || FPressedZone == wzBottomRight) ? H - p.Y : p.Y;
    // After a double click the icon press opens no menu, because DblClick has already taken it as
    // a request to close.
    if (IsButtonZone(FPressedZone))
        Repaint();
    else if (FPressedZone == wzIcon && !FDblClickSeen)
        IconClick();
}

void TOXCustomWindow::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    // Until MouseUp clears the flag, moves are ignored, so a form just maximized or restored by a
    // double click is not dragged along.
    if (FDblClickSeen)
        return;
    const TPoint p = GetCursorPosInForm();
    TPoint s;
    GetCursorPoint(s);
    const TOXWinZone zone = HitTest(p.X, p.Y);
    // Repaints only when the zone changes. The timer is needed because a window gets no mouse
    // moves once the pointer has left it, and a button would stay highlighted.
    if (zone != FHoverZone) {
        FHoverZone = zone;
        InvalidateButtons();
        if (IsButtonZone(zone) && !FMouseIsDown)
            StartHoverTimer();
    }
    // A maximized or minimized form is neither moved nor sized, but its hover state above is still
    // kept up to date.
    if (GetWindowState() != wsNormal)
        return;

    // A dialog has no sizing bands, so its top band serves as more caption to drag by.
    const bool dialogTop =
        FBorderStyle == sbsDialog && (FPressedZone == wzTopLeft || FPressedZone == wzTop || FPressedZone == wzTopRight);
    if (FMouseIsDown && (FPressedZone == wzCaption || dialogTop)) {
        // Keeps the grabbed point under the pointer: pointer at (500, 300) and offset (100, 20)
        // put the form at (400, 280).
        int l = s.X - FDragOffsetX, t = s.Y - FDragOffsetY;
        if (ScreenSnap)
            SnapPosition(l, t);
        // Measured after snapping: a shift of 5 pixels does nothing, 6 starts the move. From then
        // on FMoved lets even single pixel steps through until the button is released.
        if (FMoved || std::abs(l - FForm->Left()) > DragThreshold || std::abs(t - FForm->Top()) > DragThreshold) {
            FForm->SetBounds(l, t, FForm->Width(), FForm->Height());
            FMoved = true;
        }
    }
    if (!SizesByBorder())
        return;
    // The cursor follows the zone under the pointer, while the sizing below follows the pressed
    // zone and so goes on when the pointer runs off the band.
    switch (FHoverZone) {
    case wzTopLeft:
    case wzBottomRight:
        SetCursor(crSizeNWSE);
        break;
    case wzTop:
    case wzBottom:
        SetCursor(crSizeNS);
        break;
    case wzTopRight:
    case wzBottomLeft:
        SetCursor(crSizeNESW);
        break;
    case wzLeft:
    case wzRight:
        SetCursor(crSizeWE);
        break;
    default:
        SetCursor(crDefault);
        break;
    }
    if (!FMouseIsDown || !IsBorderZone(FPressedZone))
        return;
    TRect r = FForm->BoundsRect();
    // Only the values for the pressed edge are meaningful, since the offsets were measured from
    // that edge; the switch picks just those.
    const int top = s.Y - FDragOffsetY, bottom = s.Y + FDragOffsetY;
    const int left = s.X - FDragOffsetX, right = s.X + FDragOffsetX;
    switch (FPressedZone) {
    case wzTopLeft:
        r.Top = top;
        r.Left = left;
        break;
    case wzTop:
        r.Top = top;
        break;
    case wzTopRight:
        r.Top = top;
        r.Right = right;
        break;
    case wzLeft:
        r.Left = left;
        break;
    case wzRight:
        r.Right = right;
        break;
    case wzBottomLeft:
        r.Bottom = bottom;
        r.Left = left;
        break;
    case wzBottom:
        r.Bottom = bottom;
        break;
    default:
        r.Bottom = bottom;
        r.Right = right;
        break;
    }
    // Snapping comes before the size limits, so that a snapped edge cannot leave the form smaller
    // or larger than allowed.
    if (ScreenSnap)
        SnapRect(r);
    // The form's size limits hold with the edge across from the dragged one
    // in place: shrinking from the left or the top past the minimum stops
    // the window instead of sliding it.
    const TSizeConstraints *c = FForm->Constraints();
    // A limit of 0 means none, and the minimum wins should it exceed the maximum.
    auto limit = [](int V, int Min, int Max) {
        if (Max > 0 && V > Max)
            V = Max;
        return Min > 0 && V < Min ? Min : V;
    };
    const int w = limit(r.Width(), c->MinWidth(), c->MaxWidth());
    const int h = limit(r.Height(), c->MinHeight(), c->MaxHeight());
    // Dragging the left edge to 350 with the right edge at 500 gives a width of 150; with a
    // minimum of 200 the left edge ends at 300 and the right one stays.
    if (FPressedZone == wzTopLeft || FPressedZone == wzLeft || FPressedZone == wzBottomLeft)
        r.Left = r.Right - w;
    else
        r.Right = r.Left + w;
    if (FPressedZone == wzTopLeft || FPressedZone == wzTop || FPressedZone == wzTopRight)
        r.Top = r.Bottom - h;
    else
        r.Bottom = r.Top + h;
    FForm->SetBoundsRect(r);
}

void TOXCustomWindow::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // A button acts only when released in the zone where it was pressed, so sliding off it cancels
    // the click.
    if (FMouseIsDown && FPressedZone == FHoverZone) {
        if (FPressedZone == wzMinButton)
            MinButtonClick();
        else if (FPressedZone == wzMaxButton) {
            // One zone serves both maximize and restore, so the window state decides which action
            // runs.
            if (GetWindowState() == wsMaximized)
                RestoreButtonClick();
            else
                MaxButtonClick();
        } else if (FPressedZone == wzCloseButton)
            CloseButtonClick();
    }
    FMouseIsDown = false;
    FDblClickSeen = false;
    FMoved = false;
}

void TOXCustomWindow::DblClick()
{
    TCustomControl::DblClick();
    // Works on the zone stored by the last MouseDown, which MouseUp leaves in place. The caption
    // toggles the state directly, so OnClickMaxBtn and OnClickRestoreBtn are not called, whereas
    // the icon goes through CloseButtonClick and its handler.
    if (FPressedZone == wzCaption && (FBorderIcons & sbiMaximize))
        SetWindowState(GetWindowState() == wsMaximized ? wsNormal : wsMaximized);
    else if (FPressedZone == wzIcon)
        CloseButtonClick();
    FDblClickSeen = true;
}

// ---------------------------------------------------------------- hover

void TOXCustomWindow::StartHoverTimer()
{
    // The timer is created on first use and then only switched on and off, which is why
    // FHoverTimer may be null elsewhere.
    if (!FHoverTimer) {
        FHoverTimer = std::make_unique<TTimer>(nullptr);
        FHoverTimer->SetEnabled(false);
        FHoverTimer->SetInterval(100);
        FHoverTimer->SetOnTimer([this](TObject *Sender) { HoverTimerTick(Sender); });
    }
    FHoverTimer->SetEnabled(true);
}

void TOXCustomWindow::StopHoverTimer()
{
    if (FHoverTimer)
        FHoverTimer->SetEnabled(false);
}

void TOXCustomWindow::HoverTimerTick(TObject *)
{
    const TPoint p = GetCursorPosInForm();
    const TOXWinZone zone = HitTest(p.X, p.Y);
    // Ticks go on without effect while the pointer rests in its zone; the first change ends the
    // polling and redraws the buttons.
    if (zone == FHoverZone)
        return;
    StopHoverTimer();
    FHoverZone = zone;
    InvalidateButtons();
    if (zone == wzNone)
        SetCursor(crDefault);
}

void TOXCustomWindow::InvalidateButtons()
{
    if (!HandleAllocated())
        return;
    // One rectangle covers the whole button group, which takes the minimize button to be the
    // leftmost and the close button the rightmost.
    const TRect a = GetButtonRect(wbMin), b = GetButtonRect(wbClose);
    const win::RECT r{a.Left, a.Top, b.Right, b.Bottom};
    win::InvalidateRect(Handle(), &r, win::FALSE);
}

// ---------------------------------------------------------------- actions

void TOXCustomWindow::MinButtonClick()
{
    // As in the three methods below, a handler replaces the default action entirely. For the main
    // form the whole application is minimized, for another form just that form.
    if (OnClickMinBtn)
        OnClickMinBtn(this);
    else if (Application->MainForm() == FForm)
        Application->Minimize();
    else
        SetWindowState(wsMinimized);
}

void TOXCustomWindow::MaxButtonClick()
{
    if (OnClickMaxBtn)
        OnClickMaxBtn(this);
    else
        SetWindowState(wsMaximized);
}

void TOXCustomWindow::RestoreButtonClick()
{
    if (OnClickRestoreBtn)
        OnClickRestoreBtn(this);
    else
        SetWindowState(wsNormal);
}

void TOXCustomWindow::CloseButtonClick()
{
    if (OnClickCloseBtn)
        OnClickCloseBtn(this);
    else
        FForm->Close();
}

// ---------------------------------------------------------------- system menu

void TOXCustomWindow::AddSystemMenuItem(win::UINT Command)
{
    // The text comes from the window's own system menu, so it is in the language of Windows. The
    // zeroed buffer leaves the caption empty if the command is not found, and Tag carries the
    // command to SystemMenuItemClick.
    TOXMenuItemObject *item = FSystemMenu->Items()->AddItem();
    char text[81] = {};
    win::GetMenuStringA(win::GetSystemMenu(FForm->Handle(), win::FALSE), Command, text, 80, win::MF_BYCOMMAND);
    item->SetCaption(text);
    item->Tag = Command;
    item->OnClick = [this](TObject *Sender) { SystemMenuItemClick(Sender); };
}

void TOXCustomWindow::BuildSystemMenu()
{
    // Built anew for each showing, so the items match the current border icons and window state.
    // Without a handle, a system menu or a visible icon the menu stays empty.
    FSystemMenu->Items()->Clear();
    if (!FForm->HandleAllocated() || !win::GetSystemMenu(FForm->Handle(), win::FALSE) || !IsIconShown())
        return;
    if (FBorderIcons & sbiMinimize)
        AddSystemMenuItem(win::SC_MINIMIZE);
    if (FBorderIcons & sbiMaximize)
        AddSystemMenuItem(GetWindowState() == wsMaximized ? win::SC_RESTORE : win::SC_MAXIMIZE);
    // The separator is added only when an item stands above it.
    if (FSystemMenu->Items()->Count() > 0)
        FSystemMenu->Items()->AddItem()->SetCaption("-");
    AddSystemMenuItem(win::SC_CLOSE);
}

void TOXCustomWindow::SystemMenuItemClick(TObject *Sender)
{
    auto *item = dynamic_cast<TOXMenuItemObject *>(Sender);
    if (!item)
        return;
    // Goes through the button methods, so the OnClick handlers of the buttons apply to the menu as
    // well.
    switch (item->Tag) {
    case win::SC_MINIMIZE:
        MinButtonClick();
        break;
    case win::SC_MAXIMIZE:
        MaxButtonClick();
        break;
    case win::SC_CLOSE:
        CloseButtonClick();
        break;
    case win::SC_RESTORE:
        RestoreButtonClick();
        break;
    default:
        break;
    }
}

void TOXCustomWindow::ShowSystemMenu()
{
    BuildSystemMenu();
    const TRect r = GetIconRect();
    // The icon's position is relative to the frame, while the popup is placed in screen
    // coordinates.
    const TPoint p = ClientToScreen(TPoint{r.Left, r.Top});
    FSystemMenu->Popup(p.X, p.Y + 17);
}

void TOXCustomWindow::IconClick()
{
    // Tag makes the icon a toggle. With Tag 0 the menu is shown, and if the pointer is on the icon
    // afterwards, Tag becomes ~0 = -1; the next press then shows no menu and flips it back to 0. A
    // pointer elsewhere resets it to 0.
    if (FSystemMenu->Tag == 0)
        ShowSystemMenu();
    const TPoint p = GetCursorPosInForm();
    FSystemMenu->Tag = HitTest(p.X, p.Y) == wzIcon ? ~FSystemMenu->Tag : 0;
}

// ---------------------------------------------------------------- snapping

void TOXCustomWindow::SnapPosition(int &L, int &T)
{
    const TRect a = WorkArea();
    const int w = FForm->Width(), h = FForm->Height();
    // The requested rectangle is kept apart so that each test sees the unsnapped position. The
    // form keeps its size, and right and bottom win when opposite edges are both near. With a work
    // area 1920 wide and a form of 800, L = 1113 puts the right edge at 1913, so L becomes 1120.
    const TRect r(L, T, L + w, T + h);
    if (Near(r.Left, a.Left))
        L = a.Left;
    if (Near(r.Top, a.Top))
        T = a.Top;
    if (Near(r.Right, a.Right))
        L = a.Right - w;
    if (Near(r.Bottom, a.Bottom))
        T = a.Bottom - h;
}

// Unlike SnapPosition, each edge moves on its own here, so snapping changes the size of the
// rectangle.
void TOXCustomWindow::SnapRect(TRect &R)
{
    const TRect a = WorkArea();
    if (Near(R.Left, a.Left))
        R.Left = a.Left;
    if (Near(R.Top, a.Top))
        R.Top = a.Top;
    if (Near(R.Right, a.Right))
        R.Right = a.Right;
    if (Near(R.Bottom, a.Bottom))
        R.Bottom = a.Bottom;
}

} // namespace ox
