/*
 * Shows child controls in a vertically scrolling grid of equal cells, over a tiled background with
 * an optional room head count. The view holds the controls and cell sizes; its scroll bar object
 * holds the range, the position and the queued smooth steps, and the two call each other.
 * ArrangeControls places the cells from the current position and then hands the content height to
 * SetRange, whose Update sets up the window's bar and arranges again if the position had to be
 * cut. Scroll input enters through WndProc and ends in SetPosition for direct moves or in
 * SmoothTick for timed ones.
 */
#include "ZRBControlListView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "OXUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinScroll.h"

using namespace vcl;
using namespace win;

namespace {

// The smooth-scroll timer of the list view's window.
constexpr UINT_PTR SmoothTimerId = 1;
constexpr UINT SmoothStepMs = 10;
constexpr int SmoothLineSteps = 4;
constexpr int SmoothPageSteps = 12;
// Pixels per wheel notch.
constexpr int WheelStep = 5;
constexpr int WheelDelta = 120;

int Saturate(long long V)
{
    return static_cast<int>(std::clamp<long long>(V, INT_MIN, INT_MAX));
}

} // namespace

// ================================================================ TZRBControlScrollBar

int TZRBControlScrollBar::ScrollLimit() const
{
    // Zero when the content fits. A range of 1000 in a view 400 high allows positions 0 to 600.
    return std::max(0, FRange - FView->ClientHeight());
}

void TZRBControlScrollBar::SetPosition(int Value)
{
    // A position set from outside wins over a smooth move under way.
    FSteps.clear();
    FView->StopSmoothTimer();
    Value = std::clamp(Value, 0, ScrollLimit());
    if (Value == FPosition)
        return;
    // Stored before the arrange, which reads it to place the cells.
    FPosition = Value;
    FView->ArrangeControls();
    PushPosition();
}

void TZRBControlScrollBar::PushPosition()
{
    if (FVisible && FView->HandleAllocated())
        SetScrollPos(FView->Handle(), SB_VERT, FPosition, TRUE);
}

void TZRBControlScrollBar::SetRange(int Value)
{
    FRange = Value;
    Update();
}

void TZRBControlScrollBar::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    // Update leaves before touching the bar of an invisible one, so hiding has to be done here.
    if (!Value && FView->HandleAllocated())
        ShowScrollBar(FView->Handle(), SB_VERT, FALSE);
    Update();
}

void TZRBControlScrollBar::SetSmooth(bool Value)
{
    if (Value == FSmooth)
        return;
    FSmooth = Value;
    if (!Value)
        FinishSmooth();
    Update();
}

void TZRBControlScrollBar::Update()
{
    // Setting the bar can resize the client area and lead back here through WM_SIZE and SetRange.
    // The inner call only leaves its new range in FRange, and the loop below picks it up.
    if (FUpdating)
        return;
    FUpdating = true;
    try {
        // Showing or hiding the bar narrows or widens the client area, which
        // re-lays the children out and may change the range: settle.
        for (int pass = 0; pass < 3; ++pass) {
            const int range = FRange, height = FView->ClientHeight();
            FPageIncrement = height * 9 / 10;
            // Smooth mode ties the line step to the view: a height of 400 gives a page increment
            // of 360 and a line step of 36. Otherwise Increment keeps the value it was given.
            if (FSmooth)
                Increment = FPageIncrement / 10;
            if (!FVisible || !FView->HandleAllocated())
                break;
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            si.nMax = std::max(0, FRange);
            // Windows lets the thumb go up to nMax - nPage + 1, so the extra one makes that end
            // equal ScrollLimit: with range 1000 and height 400, 1000 - 401 + 1 = 600.
            si.nPage = static_cast<UINT>(std::max(0, height) + 1);
            si.nPos = std::min(FPosition, ScrollLimit());
            SetScrollInfo(FView->Handle(), SB_VERT, &si, TRUE);
            if (range == FRange && height == FView->ClientHeight())
                break;
        }
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    // Content that shrank or a view that grew can leave the position past the end. It is lowered
    // before the arrange, because the arrange calls Update again and would otherwise find the same
    // excess.
    if (FPosition > ScrollLimit()) {
        FPosition = ScrollLimit();
        FView->ArrangeControls();
        PushPosition();
    }
}

void TZRBControlScrollBar::ScrollMessage(int Code, int ThumbPos)
{
    switch (Code) {
    case SB_LINEUP:
        MoveBy(-Increment, SmoothLineSteps);
        break;
    case SB_LINEDOWN:
        MoveBy(Increment, SmoothLineSteps);
        break;
    case SB_PAGEUP:
        MoveBy(-FView->ClientHeight(), SmoothPageSteps);
        break;
    case SB_PAGEDOWN:
        MoveBy(FView->ClientHeight(), SmoothPageSteps);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Without Tracking the content stays put during the drag and moves on SB_THUMBPOSITION,
        // when the thumb is let go.
        if (Code == SB_THUMBTRACK && !Tracking)
            break;
        // The message holds 16 bits of the position; a longer range is read
        // from the bar itself.
        if (FRange >= 32768 && FView->HandleAllocated()) {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(FView->Handle(), SB_VERT, &si))
                ThumbPos = si.nTrackPos;
        }
        SetPosition(ThumbPos);
        break;
    case SB_TOP:
        SetPosition(0);
        break;
    case SB_BOTTOM:
        SetPosition(ScrollLimit());
        break;
    }
}

void TZRBControlScrollBar::MoveBy(int Delta, int Steps)
{
    // An unfinished move is completed first, so quick repeated clicks add up to their full
    // distance.
    FinishSmooth();
    if (!FSmooth) {
        SetPosition(FPosition + Delta);
        return;
    }
    // Equal steps, the remainder in the last one.
    const int part = Delta / Steps;
    // A delta of 50 in 4 steps gives 12, 12, 12 and 14; the sum is exact for negative deltas too.
    FSteps.assign(static_cast<size_t>(Steps - 1), part);
    FSteps.push_back(Delta - part * (Steps - 1));
    // The first step runs at once, so the view reacts without waiting for the timer, which is
    // needed only for the rest.
    SmoothTick();
    if (!FSteps.empty())
        FView->StartSmoothTimer();
}

void TZRBControlScrollBar::SmoothTick()
{
    if (FSteps.empty()) {
        FView->StopSmoothTimer();
        return;
    }
    const int delta = FSteps.front();
    FSteps.erase(FSteps.begin());
    // The position is changed here and not through SetPosition, which would drop the steps still
    // queued. At either end of the range the remaining steps are used up without moving.
    const int target = std::clamp(FPosition + delta, 0, ScrollLimit());
    if (target != FPosition) {
        FPosition = target;
        FView->ArrangeControls();
        PushPosition();
    }
    if (FSteps.empty())
        FView->StopSmoothTimer();
    if (FView->HandleAllocated())
        FView->Update();
}

// Runs the queued steps without waiting for the timer, so the view ends where the move was
// heading.
void TZRBControlScrollBar::FinishSmooth()
{
    while (!FSteps.empty())
        SmoothTick();
    FView->StopSmoothTimer();
}

// ================================================================ TZRBCustomControlListView

TZRBCustomControlListView::TZRBCustomControlListView(TComponent *AOwner)
    : TCustomControl(AOwner), FScrollBar(std::make_unique<TZRBControlScrollBar>(this)),
      FBackground(std::make_unique<TPicture>()), FOverlayPicture(std::make_unique<TPicture>())
{
    ControlStyle |= csAcceptsControls;
    FScrollBar->Increment = 100;
    FBackground->OnChange = [this](TObject *) { Invalidate(); };
    SetBounds(Left(), Top(), 200, 180);
    DoubleBuffered = true;
}

TZRBCustomControlListView::~TZRBCustomControlListView()
{
    StopSmoothTimer();
    FList.clear();
}

void TZRBCustomControlListView::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // Windows need not redraw everything on a size change by itself: the WM_SIZE handler arranges
    // the controls, and that invalidates the view.
    Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TZRBCustomControlListView::CreateWnd()
{
    TCustomControl::CreateWnd();
    // A newly created window has no timer, and a flag left over from the old one would keep
    // StartSmoothTimer from setting it. The arrange then gives the new window's bar its range.
    FTimerOn = false;
    ArrangeControls();
}

// Field refers to the size being set, so it is written before the arrange that uses it. Negative
// sizes become 0.
void TZRBCustomControlListView::SetSize(int &Field, int Value)
{
    Value = std::max(0, Value);
    if (Value == Field)
        return;
    Field = Value;
    ArrangeControls();
}

// A negative count hides both the overlay picture and the text in Paint.
void TZRBCustomControlListView::SetUserCount(int Value)
{
    if (Value == FUserCount)
        return;
    FUserCount = Value;
    Invalidate();
}

void TZRBCustomControlListView::AddControl(TControl *Control)
{
    if (!Control || IndexOfControl(Control) >= 0)
        return;
    FList.push_back(Control);
    // Asks to be told when the control is freed elsewhere, so that Notification can take its
    // pointer out of the list.
    Control->FreeNotification(this);
    ArrangeControls();
}

void TZRBCustomControlListView::Clear()
{
    // Emptied before the deletions, so no arrange they might trigger can reach a control being
    // destroyed. The loop frees every child of the view, not just those added by AddControl.
    FList.clear();
    while (ControlCount() > 0)
        delete Controls(ControlCount() - 1); // owner model: frees what it shows
    ArrangeControls();
}

void TZRBCustomControlListView::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // Compared by address only: the control is half destroyed by now.
    if (Operation == opRemove)
        std::erase_if(FList, [AComponent](TControl *C) { return static_cast<TComponent *>(C) == AComponent; });
}

int TZRBCustomControlListView::IndexOfControl(TControl *Control) const
{
    auto it = std::find(FList.begin(), FList.end(), Control);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TZRBCustomControlListView::ScrollToControl(TControl *Control)
{
    const int index = IndexOfControl(Control);
    if (index < 0)
        return;
    const int row = index / ColumnCount();
    // Takes the row's share of the whole range, not its exact top. With cells 100 high, spacing
    // 10, border 5 and 4 rows, the range is 440 and row 2 gives 220, while its top lies at 225.
    // SetPosition limits the result near the end.
    FScrollBar->SetPosition(static_cast<int>(std::trunc(static_cast<double>(row) / RowCount() * FScrollBar->Range())));
}

// Cells never shrink the column count below one, whatever the sizes: a
// cell and gap of no width would otherwise divide by zero.
int TZRBCustomControlListView::ColumnCount()
{
    const long long cell = static_cast<long long>(FControlWidth) + FControlHorzSpace;
    if (cell <= 0)
        return 1;
    // The last column needs no space after it, so one space is added to the room. A client width
    // of 500 with border 10, cells of 100 and space 20 gives 500 / 120 = 4 columns.
    const long long room = static_cast<long long>(ClientWidth()) - 2LL * FBorderSpace + FControlHorzSpace;
    return static_cast<int>(std::clamp<long long>(room / cell, 1, INT_MAX));
}

int TZRBCustomControlListView::RowCount()
{
    const int columns = ColumnCount();
    // Rounds up: 10 controls in 4 columns take 13 / 4 = 3 rows, and an empty list takes none.
    return static_cast<int>((static_cast<long long>(columns) + Count() - 1) / columns);
}

void TZRBCustomControlListView::ArrangeControls()
{
    const int columns = ColumnCount(), rows = RowCount();
    const int width = ClientWidth(), height = ClientHeight();
    auto place = [this, height](TControl *C, long long L, long long T) {
        if (C->Parent() != this)
            C->SetParent(this);
        // Only cells that show at least one pixel row are given bounds. The others are just moved
        // out of sight and keep their old left and size until they scroll in.
        const long long bottom = T + FControlHeight;
        if (bottom > 0 && T < height)
            C->SetBounds(Saturate(L), Saturate(T), FControlWidth, FControlHeight);
        else
            C->SetTop(Height()); // parked below the view
    };
    if (CenterSingle && FList.size() == 1) {
        place(FList[0], (width - FControlWidth) / 2, (height - FControlHeight) / 2);
    } else {
        // The free width is shared between the columns and both edges; the
        // horizontal space only enters the column count.
        const long long gap = (static_cast<long long>(width) - static_cast<long long>(columns) * FControlWidth) /
                              (columns + 1);
        // A child's SetParent may notify back: walk a copy.
        const std::vector<TControl *> list = FList;
        for (size_t i = 0; i < list.size(); ++i) {
            const long long col = static_cast<long long>(i) % columns, row = static_cast<long long>(i) / columns;
            // A width of 500 with 4 columns of 100 leaves gaps of 20, so columns start at 20, 140,
            // 260 and 380. One column wider than the view gets a negative gap and is cut equally
            // on both sides.
            place(list[i], (FControlWidth + gap) * col + gap,
                  (static_cast<long long>(FControlHeight) + FControlVertSpace) * row + FBorderSpace -
                      FScrollBar->Position());
        }
    }
    // The last row has no space below it: 3 rows of 100 with spacing 10 and border 5 make 330.
    // This comes after the placing because SetRange may arrange again, and the older column count
    // must not overwrite that result.
    FScrollBar->SetRange(Saturate(2LL * FBorderSpace +
                                  (static_cast<long long>(FControlHeight) + FControlVertSpace) * rows -
                                  FControlVertSpace));
    Invalidate();
}

void TZRBCustomControlListView::StartSmoothTimer()
{
    if (!HandleAllocated() || FTimerOn)
        return;
    // The flag is raised only if Windows granted the timer, so a later call can try again.
    FTimerOn = SetTimer(Handle(), SmoothTimerId, SmoothStepMs, nullptr) != 0;
}

void TZRBCustomControlListView::StopSmoothTimer()
{
    if (!FTimerOn)
        return;
    FTimerOn = false;
    if (HandleAllocated())
        KillTimer(Handle(), SmoothTimerId);
}

void TZRBCustomControlListView::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_VSCROLL:
        // A zero LParam means the window's own bar; messages from scroll bar controls go to the
        // base class.
        if (Message.LParam == 0) {
            if (FScrollBar->Visible())
                FScrollBar->ScrollMessage(LOWORD(Message.WParam), HIWORD(Message.WParam));
            Message.Result = 0;
            return;
        }
        break;
    case WM_MOUSEWHEEL: {
        // Whole notches only: a delta of -240 moves 10 pixels down, and one below 120 moves
        // nothing.
        const int notches = GET_WHEEL_DELTA_WPARAM(Message.WParam) / WheelDelta;
        if (notches)
            FScrollBar->SetPosition(FScrollBar->Position() - notches * WheelStep);
        Message.Result = 1;
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (CanFocus() && !Focused())
            SetFocus();
        break;
    case WM_TIMER:
        if (Message.WParam == SmoothTimerId) {
            FScrollBar->SmoothTick();
            Message.Result = 0;
            return;
        }
        break;
    case WM_SIZE:
        // The base class handles the new size first, so the bar and the layout work from it.
        TCustomControl::WndProc(Message);
        if (FScrollBar->Visible())
            FScrollBar->Update();
        ArrangeControls();
        return;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

void TZRBCustomControlListView::Paint()
{
    TCanvas *c = Canvas();
    const int width = ClientWidth(), height = ClientHeight();
    TGraphic *bg = FBackground->Graphic();
    if (bg && !bg->Empty() && bg->Height() > 0) {
        // The pattern moves with the content.
        const int h = bg->Height();
        // Starts at or above the top edge: position 250 with a picture 100 high starts at -50.
        ox::TileGraphicRect(c, TRect(0, -(FScrollBar->Position() % h), width, height), bg,
                            TRect(0, 0, bg->Width(), h));
    }
    if (FUserCount >= 0) {
        if (TGraphic *overlay = FOverlayPicture->Graphic(); overlay && !overlay->Empty())
            c->Draw(27, 8, overlay);
        const std::string text = Format("房间人数：%d", FUserCount);
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetName("宋体");
        c->Font()->SetHeight(-15);
        c->Font()->SetColor(clWhite);
        // Centred on x = 66, at a fixed place that does not scroll: a text 100 wide starts at 16.
        c->TextOut(66 - c->TextWidth(text) / 2, 108, text);
    }
}
