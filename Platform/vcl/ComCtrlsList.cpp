// The list view in report style: columns, items with sub-items and images,
// selection (single and multiple) with its events, sorting, hit-testing,
// custom-draw and owner-draw hooks, keyboard and scrolling; and its column
// header, a child window of class "SysHeader32" that answers the header
// messages and can be subclassed.
//
// Layout: the header (its window's height; none when hidden) is at the top
// of the client area; rows of ItemHeight follow from the top row shown.
// A cell's text is inset 6 pixels (4 on the right) and ends with "..." when
// it does not fit; in the first column the state icon (state index above
// 0) and the small icon (whenever SmallImages is set) come first, 2 pixels
// from the left, and the label covers the rest of the cell.
#include <algorithm>

#include "vcl/ComCtrls.h"
#include "vcl/GbkText.h"
#include "win/WinScroll.h"
#include "win/WinTime.h"

using namespace win;

namespace vcl {

// ================================================================ the header window

namespace {
constexpr const char *HeaderClass = "SysHeader32";
// The property holds the TCustomListView pointer that Proc works on. CreateWnd sets it, and
// DestroyWnd, the destructor or WM_NCDESTROY removes it.
constexpr const char *HeaderProp = "vcl.ListView";
} // namespace

// The header window keeps no column data of its own. Widths, captions, the pressed column and the
// sizing state live in the list view's fields, so the messages answered here read and write the
// view directly.
struct THeaderAccess
{
    static LRESULT Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
    {
        auto *lv = static_cast<TCustomListView *>(GetPropA(Wnd, HeaderProp));
        // Messages sent while CreateWindowExA is still running come before the property is set,
        // and late ones can come after it is removed. Both get default handling, since there is no
        // view to work on.
        if (!lv || lv->FDestroying)
            return DefWindowProcA(Wnd, Msg, W, L);
        auto &cols = lv->FColumns->FItems;
        auto colRect = [&](int I) {
            RECT cr;
            GetClientRect(Wnd, &cr);
            int x = 0;
            for (int k = 0; k < I; ++k)
                x += cols[static_cast<size_t>(k)]->FWidth;
            return RECT{x, 0, x + cols[static_cast<size_t>(I)]->FWidth, cr.bottom};
        };
        // Returns the column whose right edge is near X, or -1. An edge at 50 answers for X from
        // 47 to 52. The first match wins, so where edges lie close together the leftmost column is
        // the one taken.
        auto divider = [&](int X) {
            int x = 0;
            for (size_t k = 0; k < cols.size(); ++k) {
                x += cols[k]->FWidth;
                if (X >= x - 3 && X <= x + 2)
                    return static_cast<int>(k);
            }
            return -1;
        };
        // The test is half-open, so a pixel belongs to one column at most and a column of width 0
        // is not hit. Right of the last column the answer is -1.
        auto colAt = [&](int X) {
            int x = 0;
            for (size_t k = 0; k < cols.size(); ++k) {
                if (X >= x && X < x + cols[k]->FWidth)
                    return static_cast<int>(k);
                x += cols[k]->FWidth;
            }
            return -1;
        };
        switch (Msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(Wnd, &ps);
            lv->PaintHeader(dc);
            EndPaint(Wnd, &ps);
            return 0;
        }
        // PaintHeader fills the columns and the strip to their right itself, so erasing first
        // would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case HDM_GETITEMCOUNT:
            return static_cast<LRESULT>(cols.size());
        case HDM_GETITEMRECT: {
            int i = static_cast<int>(W);
            auto *r = reinterpret_cast<RECT *>(L);
            if (!r || i < 0 || i >= static_cast<int>(cols.size()))
                return FALSE;
            *r = colRect(i);
            return TRUE;
        }
        case HDM_GETITEMA: {
            int i = static_cast<int>(W);
            auto *h = reinterpret_cast<HDITEMA *>(L);
            if (!h || i < 0 || i >= static_cast<int>(cols.size()))
                return FALSE;
            TListColumn *c = cols[static_cast<size_t>(i)].get();
            if (h->mask & HDI_WIDTH)
                h->cxy = c->FWidth;
            if ((h->mask & HDI_TEXT) && h->pszText && h->cchTextMax > 0) {
                // never split a double-byte character
                size_t n = 0, max = static_cast<size_t>(h->cchTextMax - 1);
                // max leaves room for the closing zero. With cchTextMax 4 and a caption of two
                // double-byte characters, max is 3: the first character fits (2 bytes), the second
                // would need 4, so 2 bytes and the zero are written.
                while (n < c->FCaption.size()) {
                    size_t len = GbkCharLength(c->FCaption, n);
                    if (n + len > max)
                        break;
                    n += len;
                }
                c->FCaption.copy(h->pszText, n);
                h->pszText[n] = 0;
            }
            if (h->mask & HDI_FORMAT)
                h->fmt = HDF_STRING |
                         (c->FAlignment == taRightJustify ? HDF_RIGHT
                          : c->FAlignment == taCenter     ? HDF_CENTER
                                                          : HDF_LEFT) |
                         (c->FImageIndex >= 0 ? HDF_IMAGE : 0);
            if (h->mask & HDI_IMAGE)
                h->iImage = c->FImageIndex;
            if (h->mask & HDI_LPARAM)
                h->lParam = static_cast<LPARAM>(c->Tag);
            return TRUE;
        }
        // ColumnsChanged sends this message to report a column's current values, so the fields are
        // written directly here and only repaints follow. Calling ColumnsChanged again from here
        // would loop.
        case HDM_SETITEMA: {
            int i = static_cast<int>(W);
            auto *h = reinterpret_cast<const HDITEMA *>(L);
            if (!h || i < 0 || i >= static_cast<int>(cols.size()))
                return FALSE;
            TListColumn *c = cols[static_cast<size_t>(i)].get();
            if (h->mask & HDI_WIDTH)
                c->FWidth = std::max(h->cxy, 0);
            if ((h->mask & HDI_TEXT) && h->pszText)
                c->FCaption = h->pszText;
            // Any justification other than right or center is taken as left.
            if (h->mask & HDI_FORMAT)
                c->FAlignment = (h->fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? taRightJustify
                                : (h->fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? taCenter
                                                                           : taLeftJustify;
            if (h->mask & HDI_IMAGE)
                c->FImageIndex = h->iImage;
            InvalidateRect(Wnd, nullptr, TRUE);
            if (lv->Painting())
                lv->Invalidate();
            return TRUE;
        }
        // Reports where the header wants to be and how much room is left. For a rectangle 0,0 to
        // 250,150 and text 13 pixels high, h is 19: pwpos becomes 250 by 19 at the top and
        // prc->top moves to 19. pwpos must be filled first, because it takes its y from the old
        // top.
        case HDM_LAYOUT: {
            auto *hl = reinterpret_cast<HDLAYOUT *>(L);
            if (!hl || !hl->prc)
                return FALSE;
            TDeviceContext dc;
            dc.SelectFont(lv->Font()->LogFont());
            int h = dc.TextExtent("Wg").cy + 6;
            if (hl->pwpos) {
                hl->pwpos->x = hl->prc->left;
                hl->pwpos->y = hl->prc->top;
                hl->pwpos->cx = hl->prc->right - hl->prc->left;
                hl->pwpos->cy = h;
            }
            hl->prc->top += h;
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            // within 3 pixels of a column's right edge the mouse sizes that column
            if (int d = divider(GET_X_LPARAM(L)); d >= 0) {
                lv->FSizingColumn = d;
                // This keeps the grip's distance from the edge, so the column does not jump when
                // the drag starts. A column from 50 to 130 gripped at 128 gives 48, and a move to
                // 148 then sets the width to 148 - 48 = 100.
                lv->FSizingFrom = GET_X_LPARAM(L) - cols[static_cast<size_t>(d)]->FWidth;
                SetCapture(Wnd);
                return 0;
            }
            // Without ColumnClick a press on a caption does nothing, but sizing at the dividers,
            // handled above, still works.
            if (!lv->ColumnClick)
                return 0;
            int c = colAt(GET_X_LPARAM(L));
            if (c >= 0) {
                lv->FPressedColumn = c;
                SetCapture(Wnd);
                InvalidateRect(Wnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // The index is checked on each move because columns may have been removed since the
            // drag began.
            if (lv->FSizingColumn >= 0 && lv->FSizingColumn < static_cast<int>(cols.size()))
                cols[static_cast<size_t>(lv->FSizingColumn)]->SetWidth(GET_X_LPARAM(L) - lv->FSizingFrom);
            return 0;
        // The message carries no mouse position, so it is read from the cursor. During a drag the
        // sizing cursor stays even when the mouse has left the divider.
        case WM_SETCURSOR: {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(Wnd, &p);
            if (lv->FSizingColumn >= 0 || divider(p.x) >= 0) {
                SetCursor(CursorHandle(crSizeWE));
                return TRUE;
            }
            break;
        }
        case WM_LBUTTONUP: {
            if (lv->FSizingColumn >= 0) {
                // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED back to this
                // procedure; by then there must be no drag left to cancel. The pressed column
                // below is copied and reset early for the same reason.
                lv->FSizingColumn = -1;
                if (GetCapture() == Wnd)
                    ReleaseCapture();
                return 0;
            }
            int pressed = lv->FPressedColumn;
            if (pressed < 0)
                return 0;
            lv->FPressedColumn = -1;
            if (GetCapture() == Wnd)
                ReleaseCapture();
            InvalidateRect(Wnd, nullptr, TRUE);
            RECT cr;
            GetClientRect(Wnd, &cr);
            int y = GET_Y_LPARAM(L);
            // A click counts only when the button comes up over the column where it went down and
            // within the header's height. Pressing column 1 and releasing over column 2 just
            // restores the drawing.
            if (colAt(GET_X_LPARAM(L)) == pressed && y >= 0 && y < cr.bottom &&
                pressed < static_cast<int>(cols.size())) {
                NMHEADERA nm;
                nm.iItem = pressed;
                SendNotify(Wnd, HDN_ITEMCLICKA, &nm.hdr); // the list view reports the column click
            }
            return 0;
        }
        // L is the window that now gets the capture. If it is another window, or none, the drag or
        // press is dropped without a click. A column keeps the width it has been dragged to so
        // far.
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(L) != Wnd)
                lv->FSizingColumn = -1;
            if (lv->FPressedColumn >= 0 && reinterpret_cast<HWND>(L) != Wnd) {
                lv->FPressedColumn = -1;
                InvalidateRect(Wnd, nullptr, TRUE);
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            // the rows start below the header: a new height moves them
            LRESULT r = DefWindowProcA(Wnd, Msg, W, L);
            auto *wp = reinterpret_cast<const WINDOWPOS *>(L);
            if (wp && !(wp->flags & SWP_NOSIZE) && lv->Painting())
                lv->Invalidate();
            return r;
        }
        // Reached with the property still set when the header window is destroyed on its own,
        // without DestroyWnd. Clearing FHeader keeps the view from sending messages to a dead
        // handle.
        case WM_NCDESTROY:
            if (lv->FHeader == Wnd)
                lv->FHeader = nullptr;
            RemovePropA(Wnd, HeaderProp);
            break;
        }
        return DefWindowProcA(Wnd, Msg, W, L);
    }
};

// ================================================================ TCustomListView

TCustomListView::TCustomListView(TComponent *AOwner)
    : TCustomControl(AOwner), FColumns(new TListColumns(this)), FItems(new TListItems(this))
{
    ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    SetBounds(0, 0, 250, 150);
    TabStop = true;
    // With the parent's color switched off, the view keeps the window color set on the next line.
    FParentColor = false;
    FColor = clWindow;
    // One handler serves the three image lists. The header is repainted too, because its captions
    // can show small images. The setters for small and state images also call it directly after a
    // swap.
    auto changed = [this](TObject *) {
        if (Painting())
            Invalidate();
        if (FHeader)
            InvalidateRect(FHeader, nullptr, TRUE);
    };
    FSmallLink.OnChange = changed;
    FLargeLink.OnChange = changed;
    FStateLink.OnChange = changed;
}

TCustomListView::~TCustomListView()
{
    // Items go without events: a handler's object may already be gone when
    // the view is destroyed with its owner (clear the items first to be told).
    FDestroying = true;
    // The header window can still receive messages until it is destroyed with the view's window.
    // Without the property Proc no longer reaches a view that is being taken apart.
    if (FHeader) {
        RemovePropA(FHeader, HeaderProp);
        FHeader = nullptr;
    }
    FItems.reset();
    FColumns.reset();
}

// The test made before repainting the rows. It is false between the begin and end of an update,
// without a window and during destruction. FDestroying comes first, as FItems is already released
// in the later part of the destructor.
bool TCustomListView::Painting() const
{
    return !FDestroying && FItems && FItems->FUpdateCount == 0 && HandleAllocated();
}

void TCustomListView::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN; // the rows never paint over the header
    if (FBorderStyle == bsSingle)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::CreateWnd()
{
    TCustomControl::CreateWnd();
    WNDCLASSA existing;
    // The class is registered once for the process; views created later find it and skip this.
    if (!GetClassInfoA(nullptr, HeaderClass, &existing)) {
        WNDCLASSA wc;
        wc.lpszClassName = HeaderClass;
        wc.lpfnWndProc = MakeProcInstance(&THeaderAccess::Proc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        RegisterClassA(&wc);
    }
    FHeader = CreateWindowExA(0, HeaderClass, "", WS_CHILD | (FShowColumnHeaders ? WS_VISIBLE : 0u), 0, 0,
                              ClientWidth(), 0, FHandle, 0, nullptr, nullptr);
    // This must come before LayoutHeader. Without the property Proc leaves HDM_LAYOUT to the
    // default procedure, wp stays zero and the header gets no size.
    if (FHeader)
        SetPropA(FHeader, HeaderProp, this);
    LayoutHeader();
    UpdateScrollBars();
}

void TCustomListView::DestroyWnd()
{
    // The link is cut before the inherited call destroys the window and its child. The columns
    // themselves stay in FColumns, so a header made by a later CreateWnd shows them again.
    if (FHeader) {
        RemovePropA(FHeader, HeaderProp);
        FHeader = nullptr;
    }
    TCustomControl::DestroyWnd();
}

void TCustomListView::LayoutHeader()
{
    if (!FHeader)
        return;
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    WINDOWPOS wp{};
    HDLAYOUT hl;
    hl.prc = &r;
    hl.pwpos = &wp;
    // The height is asked for by message rather than computed here, so a subclassed header can
    // answer with its own.
    SendMessageA(FHeader, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&hl));
    // The header scrolls with the cells by being moved left and widened by the same amount. With a
    // client width of 250 and FScrollX 40 it starts at -40 and is 290 wide, so its right end still
    // meets the view's edge.
    MoveWindow(FHeader, wp.x - FScrollX, wp.y, wp.cx + FScrollX, wp.cy, TRUE);
    ShowWindow(FHeader, FShowColumnHeaders ? SW_SHOWNA : SW_HIDE);
}

// Rows, hit-testing and the page size start from this value, which is read from the real window
// and so follows a subclass that changes it. IsWindowVisible also looks at the parents, so the
// result is 0 while the view itself is hidden.
int TCustomListView::HeaderHeight() const
{
    if (!FHeader || !FShowColumnHeaders || !IsWindowVisible(FHeader))
        return 0;
    RECT r;
    GetWindowRect(FHeader, &r);
    return r.bottom - r.top;
}

void TCustomListView::Resize()
{
    TCustomControl::Resize();
    // The header is placed first, because its height enters VisibleRowCount and so the limit that
    // ScrollTo applies.
    LayoutHeader();
    // Clamps the top row anew. With 20 items and room for 5 rows the top can be 15; when the view
    // grows to 10 rows the limit becomes 10 and the list moves down to fill the space.
    ScrollTo(FTopRow);
    int maxX = std::max(0, TotalColumnsWidth() - ClientWidth());
    if (FScrollX > maxX)
        Scroll(maxX - FScrollX, 0);
    // Needed even if neither position changed: ScrollTo returns early then, but the page sizes
    // still follow the new client size.
    UpdateScrollBars();
}

// The height is measured on each call and not stored, so loops keep it in a local. Text 13 pixels
// high gives 16, and small images 16 pixels high raise that to 17.
int TCustomListView::ItemHeight()
{
    TDeviceContext dc;
    dc.SelectFont(Font()->LogFont());
    int h = dc.TextExtent("Wg").cy + 3;
    if (FSmallImages)
        h = std::max(h, FSmallImages->Height() + 1);
    if (FStateImages)
        h = std::max(h, FStateImages->Height() + 1);
    return h;
}

// The result is a client coordinate and may lie above the header or below the view. With a header
// of 19, rows of 17 and top row 3, row 5 starts at 19 + 2 * 17 = 53.
int TCustomListView::RowTop(int Index)
{
    return HeaderHeight() + (Index - FTopRow) * ItemHeight();
}

int TCustomListView::TotalColumnsWidth() const
{
    int w = 0;
    for (auto &c : FColumns->FItems)
        w += c->FWidth;
    return w;
}

// A column index at or past the end gives an empty rectangle at the right edge of the last column.
// Row is not checked; it only enters the arithmetic.
TRect TCustomListView::CellRect(int Row, int Column)
{
    int x = -FScrollX;
    for (int k = 0; k < Column && k < FColumns->Count(); ++k)
        x += FColumns->FItems[static_cast<size_t>(k)]->FWidth;
    int w = Column < FColumns->Count() ? FColumns->FItems[static_cast<size_t>(Column)]->FWidth : 0;
    int y = RowTop(Row);
    return TRect(x, y, x + w, y + ItemHeight());
}

// Counts whole rows only. A client height of 150 with a header of 19 leaves 131 pixels, which at
// 17 per row makes 7; the remaining 12 pixels show part of an eighth.
int TCustomListView::VisibleRowCount()
{
    int h = std::max(ItemHeight(), 1);
    return std::max(0, (ClientHeight() - HeaderHeight()) / h);
}

TListItem *TCustomListView::TopItem()
{
    return FTopRow < FItems->Count() ? FItems->Item(FTopRow) : nullptr;
}

void TCustomListView::ScrollTo(int TopRow)
{
    // The last page is kept full: 20 items with 7 whole rows allow a top row of at most 13. In a
    // view too low for one whole row the count is taken as 1, so the last item can still be
    // reached.
    int maxTop = std::max(0, FItems->Count() - std::max(1, VisibleRowCount()));
    TopRow = std::clamp(TopRow, 0, maxTop);
    if (TopRow == FTopRow)
        return;
    FTopRow = TopRow;
    UpdateScrollBars();
    if (Painting())
        Invalidate();
}

// The positions are kept here (FTopRow in rows, FScrollX in pixels); the
// window's scroll bars mirror them and their requests come back as
// WM_VSCROLL / WM_HSCROLL.
void TCustomListView::UpdateScrollBars()
{
    if (!HandleAllocated() || FSettingScroll || FDestroying || (FItems && FItems->FUpdateCount > 0))
        return;
    // SetScrollInfo may show or hide a bar, which changes the client size and leads back here
    // through Resize. The flag ends that recursion.
    FSettingScroll = true;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // nMax is inclusive, hence the - 1. For 400 pixels of columns in a client width of 250 the bar
    // stops at 399 - 250 + 1 = 150, the same limit that Scroll computes as 400 - 250.
    si.nMax = std::max(0, TotalColumnsWidth() - 1);
    si.nPage = static_cast<UINT>(std::max(1, ClientWidth()));
    si.nPos = FScrollX;
    SetScrollInfo(FHandle, SB_HORZ, &si, TRUE);
    // The vertical values are read after the horizontal bar is set, so they already reflect a
    // client height changed by that bar appearing or vanishing.
    si.nMax = std::max(0, FItems->Count() - 1);
    si.nPage = static_cast<UINT>(std::max(1, VisibleRowCount()));
    si.nPos = FTopRow;
    SetScrollInfo(FHandle, SB_VERT, &si, TRUE);
    FSettingScroll = false;
}

// Turns a scroll request into a target position. Targets may overshoot at either end, since
// ScrollTo and Scroll clamp them. A line is one row vertically and 10 pixels horizontally.
void TCustomListView::ScrollMessage(int Bar, int Code)
{
    bool vert = Bar == 1;
    int page = vert ? std::max(1, VisibleRowCount()) : std::max(1, ClientWidth());
    int line = vert ? 1 : 10;
    int pos = vert ? FTopRow : FScrollX;
    int to = pos;
    switch (Code) {
    case 0:
        to = pos - line;
        break;
    case 1:
        to = pos + line;
        break;
    case 2:
        to = pos - page;
        break;
    case 3:
        to = pos + page;
        break;
    case 4:
    case 5: {
        // The thumb position is asked from the bar, as the message itself carries only 16 bits of
        // it. If the call fails, the target stays at the current position and nothing moves.
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(FHandle, vert ? SB_VERT : SB_HORZ, &si))
            to = si.nTrackPos;
        break;
    }
    case 6:
        to = 0;
        break;
    case 7:
        // Lies past the last valid position on purpose; the clamping turns it into the end.
        to = vert ? FItems->Count() : TotalColumnsWidth();
        break;
    default:
        return;
    }
    if (vert)
        ScrollTo(to);
    else
        Scroll(to - pos, 0);
}

// Both amounts are in pixels. DX moves exactly, within the limits, while DY is turned into whole
// rows because the vertical position is kept in rows.
void TCustomListView::Scroll(int DX, int DY)
{
    if (DX) {
        int maxX = std::max(0, TotalColumnsWidth() - ClientWidth());
        int x = std::clamp(FScrollX + DX, 0, maxX);
        if (x != FScrollX) {
            FScrollX = x;
            // The header must follow at once, since its own position carries FScrollX.
            LayoutHeader();
            UpdateScrollBars();
            if (Painting())
                Invalidate();
        }
    }
    if (DY) {
        int h = std::max(ItemHeight(), 1);
        // Rounds away from zero, so even a small DY moves a row. With rows of 17 pixels, 1 gives
        // one row, 18 gives (18 + 16) / 17 = 2, and -18 gives -2.
        ScrollTo(FTopRow + (DY >= 0 ? (DY + h - 1) / h : -((-DY + h - 1) / h)));
    }
}

// Scrolls no further than needed. With 7 whole rows and top row 0, asking for row 9 sets the top
// to 9 - 7 + 1 = 3, so row 9 becomes the last whole one. An index out of range is ignored.
void TCustomListView::EnsureVisible(int Index, bool PartialOK)
{
    if (Index < 0 || Index >= FItems->Count())
        return;
    int vis = std::max(1, VisibleRowCount());
    if (Index < FTopRow)
        ScrollTo(Index);
    else if (Index >= FTopRow + vis) {
        if (PartialOK && Index == FTopRow + vis &&
            RowTop(Index) < ClientHeight()) // the row shows in part below the last whole one
            return;
        ScrollTo(Index - vis + 1);
    }
}

// ---------------------------------------------------------------- properties

void TCustomListView::SetSmallImages(TCustomImageList *Value)
{
    if (FShared.SetImages(FSmallImages, FSmallLink, Value))
        FSmallLink.OnChange(nullptr);
}

void TCustomListView::SetLargeImages(TCustomImageList *Value)
{
    // Neither the rows nor the header draw large images, so no repaint follows.
    FShared.SetImages(FLargeImages, FLargeLink, Value);
}

void TCustomListView::SetStateImages(TCustomImageList *Value)
{
    if (FShared.SetImages(FStateImages, FStateLink, Value))
        FStateLink.OnChange(nullptr);
}

void TCustomListView::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // The component is being destroyed, so references to it must go before the next paint. The
    // tests are separate because one image list may serve in more than one role.
    if (Operation == opRemove) {
        if (AComponent == FSmallImages)
            SetSmallImages(nullptr);
        if (AComponent == FLargeImages)
            SetLargeImages(nullptr);
        if (AComponent == FStateImages)
            SetStateImages(nullptr);
    }
}

void TCustomListView::SetMultiSelect(bool Value)
{
    if (Value == FMultiSelect)
        return;
    FMultiSelect = Value;
    if (!Value) {
        // only the first selected item stays selected
        bool first = true;
        // Count is read again on each turn because the deselection runs handlers that may delete
        // items. An item whose deselection OnChanging refuses stays selected.
        for (int i = 0; i < FItems->Count(); ++i)
            if (FItems->Item(i)->FSelected) {
                if (!first)
                    SetItemSelected(FItems->Item(i), false);
                first = false;
            }
    }
}

// Generates the setters that differ only in name and field. An unchanged value causes no repaint.
#define LV_SETTER(Name, Field)                                                                                         \
    void TCustomListView::Set##Name(bool Value)                                                                        \
    {                                                                                                                  \
        if (Field == Value)                                                                                            \
            return;                                                                                                    \
        Field = Value;                                                                                                 \
        if (Painting())                                                                                                \
            Invalidate();                                                                                              \
    }
LV_SETTER(RowSelect, FRowSelect)
LV_SETTER(HideSelection, FHideSelection)
LV_SETTER(GridLines, FGridLines)
#undef LV_SETTER

void TCustomListView::SetShowColumnHeaders(bool Value)
{
    if (Value == FShowColumnHeaders)
        return;
    FShowColumnHeaders = Value;
    // Shows or hides the header window, which changes HeaderHeight and with it the start of the
    // rows, so the repaint has to come after.
    LayoutHeader();
    if (Painting())
        Invalidate();
}

void TCustomListView::SetBorderStyle(TBorderStyle Value)
{
    FShared.SetBorderStyle(FBorderStyle, Value);
}

// Column is the one that changed. A null Column means no single column can be named, so the header
// is only repainted. In both cases the total width may differ, hence the scroll bars.
void TCustomListView::ColumnsChanged(TListColumn *Column)
{
    if (Column && FHeader) {
        // through the header's window procedure, so a subclass sees it
        int i = Column->Index();
        HDITEMA h;
        h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
        h.cxy = Column->FWidth;
        // The message takes a writable pointer, so a copy is passed and a subclass that edits the
        // buffer does not touch the column's own string.
        std::string text = Column->FCaption;
        h.pszText = text.data();
        h.fmt = Column->FAlignment == taRightJustify ? HDF_RIGHT
                : Column->FAlignment == taCenter     ? HDF_CENTER
                                                     : HDF_LEFT;
        h.iImage = Column->FImageIndex;
        SendMessageA(FHeader, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
    } else if (FHeader)
        InvalidateRect(FHeader, nullptr, TRUE);
    UpdateScrollBars();
    if (Painting())
        Invalidate();
}

// ---------------------------------------------------------------- selection and events

TListItem *TCustomListView::Selected() const
{
    // The search runs in list order, so in a multiple selection the topmost selected item is
    // returned.
    for (auto &i : FItems->FItems)
        if (i->FSelected)
            return i.get();
    return nullptr;
}

void TCustomListView::SetSelected(TListItem *Value)
{
    DeselectOthers(Value);
    // Deselecting the others runs handlers, so Value is looked up again in case one removed it.
    // With null the selection is cleared and the focus and anchor stay where they are.
    if (Value && FItems->IndexOf(Value) >= 0) {
        SetItemSelected(Value, true);
        FFocused = Value;
        FAnchor = Value->Index();
    }
}

int TCustomListView::ItemIndex() const
{
    TListItem *s = Selected();
    return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int Value)
{
    // An index out of range, such as -1, clears the selection.
    SetSelected(Value >= 0 && Value < FItems->Count() ? FItems->Item(Value) : nullptr);
}

int TCustomListView::SelCount() const
{
    int n = 0;
    for (auto &i : FItems->FItems)
        n += i->FSelected ? 1 : 0;
    return n;
}

// Moves the focus alone: the selection and the anchor for Shift ranges stay, and no selection
// event is raised.
void TCustomListView::SetItemFocused(TListItem *Value)
{
    if (Value == FFocused)
        return;
    FFocused = Value;
    if (Painting())
        Invalidate();
}

TListItem *TCustomListView::GetNextItem(TListItem *StartItem, bool SelectedOnly) const
{
    // Without a start item, or with one that is not in the list (IndexOf gives -1, plus 1 is 0),
    // the search begins at the first item. Passing each result back in walks the list until null.
    int from = StartItem ? FItems->IndexOf(StartItem) + 1 : 0;
    for (int i = from; i < FItems->Count(); ++i)
        if (!SelectedOnly || FItems->FItems[static_cast<size_t>(i)]->FSelected)
            return FItems->FItems[static_cast<size_t>(i)].get();
    return nullptr;
}

void TCustomListView::ClearSelection()
{
    DeselectOthers(nullptr);
}

// Index by index: a selection handler may delete items.
void TCustomListView::DeselectOthers(TListItem *Keep)
{
    for (int i = 0; i < FItems->Count(); ++i) {
        TListItem *it = FItems->Item(i);
        if (it != Keep && it->FSelected)
            SetItemSelected(it, false);
    }
}

void TCustomListView::SelectAll()
{
    if (!FMultiSelect)
        return;
    // The items go one by one through SetItemSelected, so each that changes raises its own events
    // and can be refused by OnChanging.
    for (int i = 0; i < FItems->Count(); ++i)
        SetItemSelected(FItems->Item(i), true);
}

// The other selection methods change FSelected through here. The order matters: OnChanging may
// refuse first, then the state is set, then the window notification, OnChange and OnSelectItem
// tell of it. An item already in the wanted state raises nothing, and one being deleted is left
// alone.
void TCustomListView::SetItemSelected(TListItem *Item, bool Value)
{
    if (!Item || Item->FDeleting || Item->FSelected == Value)
        return;
    bool allow = true;
    if (OnChanging)
        OnChanging(this, Item, ctState, allow);
    if (!allow)
        return;
    Item->FSelected = Value;
    if (Painting())
        Invalidate();
    if (HandleAllocated()) {
        NMLISTVIEW nm;
        nm.iItem = Item->Index();
        nm.uChanged = LVIF_STATE;
        nm.uNewState = Value ? static_cast<UINT>(LVIS_SELECTED) : 0u;
        nm.uOldState = Value ? 0u : static_cast<UINT>(LVIS_SELECTED);
        nm.lParam = reinterpret_cast<LPARAM>(Item->FData);
        SendNotify(FHandle, LVN_ITEMCHANGED, &nm.hdr);
    }
    if (OnChange)
        OnChange(this, Item, ctState);
    DoSelectItem(Item, Value);
}

void TCustomListView::DoSelectItem(TListItem *Item, bool Selected)
{
    if (OnSelectItem)
        OnSelectItem(this, Item, Selected);
}

void TCustomListView::ItemChanged(TListItem *Item, TItemChange Change)
{
    if (FDestroying)
        return;
    if (Painting())
        Invalidate();
    if (OnChange)
        OnChange(this, Item, Change);
    // Sorting comes after OnChange, so the handler still finds the item at its old index. When an
    // OnCompare handler changes a caption, Resort does nothing, because a sort is already running.
    if (Change == ctText && (FSortType == stText || FSortType == stBoth))
        Resort();
}

void TCustomListView::ItemDeleting(TListItem *Item)
{
    // Set before any handler runs, so SetItemSelected refuses the item from now on.
    Item->FDeleting = true;
    // DrawRow compares this counter after its handlers. A change tells it that the item it holds
    // may be gone.
    ++FGeneration;
    if (!FDestroying) {
        if (HandleAllocated()) {
            NMLISTVIEW nm;
            nm.iItem = FItems->IndexOf(Item);
            nm.lParam = reinterpret_cast<LPARAM>(Item->FData);
            SendNotify(FHandle, LVN_DELETEITEM, &nm.hdr);
        }
        Delete(Item);
    }
    // Cleared after the handlers, so a reference that one of them has just set to this item is
    // dropped as well.
    if (FFocused == Item)
        FFocused = nullptr;
    if (FHot == Item)
        FHot = nullptr;
}

void TCustomListView::Delete(TListItem *Item)
{
    if (OnDeletion)
        OnDeletion(this, Item);
}

void TCustomListView::InsertItem(TListItem *Item)
{
    if (OnInsert)
        OnInsert(this, Item);
}

void TCustomListView::ColClick(TListColumn *Column)
{
    if (OnColumnClick)
        OnColumnClick(this, Column);
}

// ---------------------------------------------------------------- sorting

void TCustomListView::SetSortType(TSortType Value)
{
    if (Value == FSortType)
        return;
    FSortType = Value;
    // Changing to stNone keeps the present order; the list is just no longer sorted again when
    // captions change.
    if (Value != stNone)
        AlphaSort();
}

// Only the sign of the result counts. If the handler leaves it at 0 the two items are equal, and
// the stable sort keeps their order.
int TCustomListView::Compare(TListItem *A, TListItem *B, intptr_t Data)
{
    if (OnCompare) {
        int r = 0;
        OnCompare(this, A, B, Data, r);
        return r;
    }
    return AnsiCompareStr(A->FCaption, B->FCaption);
}

bool TCustomListView::DoSort(const TLVSortProc &Proc, intptr_t Data)
{
    // A comparison that asks for another sort would reorder the vector while it is being sorted,
    // so the inner call is refused with false.
    if (FSorting)
        return false;
    FSorting = true;
    ++FGeneration;
    auto &v = FItems->FItems;
    // The sort moves the owning pointers and not the items, so FFocused and FHot stay valid.
    // Without a Proc the order comes from Compare.
    std::stable_sort(v.begin(), v.end(), [&](const std::unique_ptr<TListItem> &a, const std::unique_ptr<TListItem> &b) {
        return (Proc ? Proc(a.get(), b.get(), Data) : Compare(a.get(), b.get(), Data)) < 0;
    });
    FSorting = false;
    // The anchor is an index and the sort has moved the items, so it is set anew to the focused
    // item, or to -1 when there is none.
    FAnchor = FFocused ? FItems->IndexOf(FFocused) : -1;
    if (Painting())
        Invalidate();
    return true;
}

void TCustomListView::Resort()
{
    if (!FSorting && FSortType != stNone)
        DoSort(nullptr, 0);
}

bool TCustomListView::AlphaSort()
{
    return DoSort(nullptr, 0);
}

bool TCustomListView::CustomSort(TLVSortProc SortProc, intptr_t Data)
{
    // An empty SortProc gives the same order as AlphaSort, apart from Data reaching the OnCompare
    // handler.
    return DoSort(SortProc, Data);
}

// ---------------------------------------------------------------- hit-testing

THitTests TCustomListView::GetHitTestInfoAt(int X, int Y)
{
    if (THitTests r = FShared.Outside(ClientRect(), HeaderHeight(), X, Y))
        return r;
    int h = std::max(ItemHeight(), 1);
    // With a header of 19, rows of 17 and top row 3, a Y of 60 gives (60 - 19) / 17 = 2 and so row
    // 5.
    int row = FTopRow + (Y - HeaderHeight()) / h;
    if (row >= FItems->Count() || FColumns->Count() == 0)
        return htNowhere;
    TListItem *it = FItems->Item(row);
    TRect cell0 = CellRect(row, 0);
    // Only X is tested, because Y has already chosen the row. Empty rectangles are not hit.
    auto in = [&](const TRect &R) { return !R.IsEmpty() && X >= R.Left && X < R.Right; };
    TRect icon = it->DisplayRect(drIcon);
    TRect label = it->DisplayRect(drLabel);
    if (FStateImages && it->FStateIndex > 0 &&
        in(TRect(cell0.Left + 2, cell0.Top, cell0.Left + 2 + FStateImages->Width(), cell0.Bottom)))
        return htOnItem | htOnStateIcon;
    if (in(icon))
        return htOnItem | htOnIcon;
    if (in(label))
        return htOnItem | htOnLabel;
    // With RowSelect the rest of the row, across the width of the columns, counts as label, so a
    // click on any cell selects the item.
    if (FRowSelect && X >= cell0.Left && X < cell0.Left + TotalColumnsWidth())
        return htOnItem | htOnLabel;
    return htNowhere;
}

TListItem *TCustomListView::GetItemAt(int X, int Y)
{
    if (!(GetHitTestInfoAt(X, Y) & htOnItem))
        return nullptr;
    // Repeats the row formula of the hit test. The htOnItem flag guarantees that the row exists.
    return FItems->Item(FTopRow + (Y - HeaderHeight()) / std::max(ItemHeight(), 1));
}

// ---------------------------------------------------------------- painting

void TCustomListView::Paint()
{
    TCanvas *c = Canvas();
    TRect cr = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(cr);
    bool def = true;
    // Called on the filled background. A handler that sets def to false takes over the whole area,
    // rows and grid lines included.
    if (OnCustomDraw)
        OnCustomDraw(this, cr, def);
    if (!def)
        return;
    int h = std::max(ItemHeight(), 1);
    int top = HeaderHeight();
    TRect clip = c->ClipRect();
    // Only rows touching the clip rectangle are drawn; last is exclusive and rounded up. With a
    // header of 19 and rows of 17, a clip from 40 to 80 gives offsets 21 / 17 = 1 and (61 + 16) /
    // 17 = 4, that is the second to fourth rows shown.
    int first = FTopRow + std::max(0, clip.Top - top) / h;
    int last = std::min(FItems->Count(), FTopRow + (std::max(0, clip.Bottom - top) + h - 1) / h);
    for (int r = first; r < last && r < FItems->Count(); ++r)
        if (!DrawRow(r, clip)) {
            // a handler changed the items: paint afresh
            Invalidate();
            break;
        }
    // The lines go on after the rows, whose fills would cover them. They take the last pixel of
    // each column and row and continue below the last item to the bottom of the view.
    if (FGridLines && FColumns->Count() > 0) {
        c->Brush()->SetColor(clBtnFace);
        int right = -FScrollX + TotalColumnsWidth();
        int bottom = RowTop(FItems->Count());
        int x = -FScrollX;
        for (auto &col : FColumns->FItems) {
            x += col->FWidth;
            c->FillRect(TRect(x - 1, top, x, std::max(bottom, cr.Bottom)));
        }
        for (int y = top + h - 1; y < cr.Bottom; y += h)
            c->FillRect(TRect(-FScrollX, y, std::max(right, cr.Right), y + 1));
    }
}

// Returns false when a handler changed the items or their order, or left too few columns. The item
// pointer may then be dangling, so nothing more may be drawn from it.
bool TCustomListView::DrawRow(int Index, const TRect &)
{
    const unsigned gen = FGeneration;
    TCanvas *c = Canvas();
    TListItem *item = FItems->Item(Index);
    bool focused = Focused();
    // Without the focus the selection is hidden or, if HideSelection is off, shown on the button
    // face color with the normal font color.
    bool showSel = item->FSelected && (focused || !FHideSelection);
    TCustomDrawState st = 0;
    if (showSel)
        st |= cdsSelected;
    if (item == FFocused && focused)
        st |= cdsFocused;
    if (HotTrack && item == FHot)
        st |= cdsHot;
    if (!Enabled())
        st |= cdsDisabled | cdsGrayed;
    // Font and brush are prepared before OnCustomDrawItem, so that a handler can change them; what
    // it leaves there is picked up below as the item's colors.
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (showSel) {
        if (focused) {
            c->Font()->SetColor(clHighlightText);
            c->Brush()->SetColor(clHighlight);
        } else
            c->Brush()->SetColor(clBtnFace);
    }
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    TRect bounds = item->DisplayRect(drBounds);
    // Owner-draw replaces everything that follows: no custom-draw events, cell text or focus
    // rectangle.
    if (OwnerDraw) {
        if (OnDrawItem)
            OnDrawItem(this, item, bounds, st);
        return gen == FGeneration;
    }
    bool def = true;
    if (OnCustomDrawItem)
        OnCustomDrawItem(this, item, st, def);
    if (gen != FGeneration)
        return false;
    if (!def)
        return true;
    // A copy, because the canvas is reset from it for each cell. What OnCustomDrawSubItem sets for
    // one cell does not carry over to the next.
    TFont itemFont;
    itemFont.Assign(c->Font());
    TColor itemBack = c->Brush()->Color();
    bool itemClear = c->Brush()->Style() == bsClear || itemBack == clNone;
    for (int ci = 0; ci < FColumns->Count(); ++ci) {
        TListColumn *col = FColumns->FItems[static_cast<size_t>(ci)].get();
        TRect cell = CellRect(Index, ci);
        c->Font()->Assign(&itemFont);
        c->Brush()->SetStyle(itemClear ? bsClear : bsSolid);
        if (!itemClear)
            c->Brush()->SetColor(itemBack);
        // without RowSelect only the first column's label shows the selection
        bool plainCell = showSel && !FRowSelect;
        // The cell returns to the view's own colors, so for a row shown as selected the colors a
        // handler chose for the item reach only the first cell.
        if (plainCell && ci > 0) {
            c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(Color());
        }
        bool d = true;
        if (OnCustomDrawSubItem)
            OnCustomDrawSubItem(this, item, ci, st, d);
        if (gen != FGeneration || ci >= FColumns->Count())
            return false;
        col = FColumns->FItems[static_cast<size_t>(ci)].get(); // the handler may have changed the columns
        if (!d)
            continue;
        // Read back after the handler, so its colors count. A clear brush or clNone means the
        // background is not filled.
        TColor back = c->Brush()->Color();
        bool clear = c->Brush()->Style() == bsClear || back == clNone;
        TColor text = c->Font()->Color();
        int x = cell.Left;
        TRect textRect;
        if (ci == 0) {
            TRect label = item->DisplayRect(drLabel);
            if (!clear) {
                // Only the label takes the selection color; the strip with the icons to its left
                // is filled with the view's color.
                if (plainCell) {
                    c->Brush()->SetColor(Color());
                    c->FillRect(TRect(cell.Left, cell.Top, label.Left, cell.Bottom));
                    c->Brush()->SetColor(back);
                    c->FillRect(label);
                } else
                    c->FillRect(cell);
            }
            x += 2;
            if (FStateImages && item->FStateIndex > 0) {
                FStateImages->Draw(c, x, cell.Top + (cell.Height() - FStateImages->Height()) / 2, item->FStateIndex,
                                   Enabled());
                x += FStateImages->Width();
            }
            if (FSmallImages) {
                TRect icon = item->DisplayRect(drIcon);
                FSmallImages->Draw(c, icon.Left, icon.Top, item->FImageIndex,
                                   showSel && focused ? dsSelected : dsNormal, itImage, true);
            }
            textRect = TRect(label.Left + 2, cell.Top, cell.Right - 4, cell.Bottom);
        } else {
            if (!clear)
                c->FillRect(cell);
            // Column ci shows sub-item ci - 1, as column 0 is the caption. An item with too few
            // sub-items gives an empty cell, and a missing image index counts as -1, no image.
            int img = ci - 1 < item->FSubItems->Count() && static_cast<size_t>(ci - 1) < item->FSubItemImages.size()
                          ? item->FSubItemImages[static_cast<size_t>(ci - 1)]
                          : -1;
            x += 6;
            if (FSmallImages && img >= 0) {
                FSmallImages->Draw(c, cell.Left + 2, cell.Top + (cell.Height() - FSmallImages->Height()) / 2, img);
                // Text moves behind the image: with images 16 pixels wide it starts at 2 + 16 + 2
                // = 20 pixels from the cell's left instead of 6.
                x = cell.Left + 2 + FSmallImages->Width() + 2;
            }
            textRect = TRect(x, cell.Top, cell.Right - 4, cell.Bottom);
        }
        std::string s = ci == 0
                            ? item->FCaption
                            : (ci - 1 < item->FSubItems->Count() ? item->FSubItems->Strings(ci - 1) : std::string());
        if (!s.empty() && textRect.Right > textRect.Left) {
            // A clear brush lets the text go over the fill already there instead of on its own
            // background box.
            c->Brush()->SetStyle(bsClear);
            c->Font()->SetColor(text);
            UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                       (col->FAlignment == taRightJustify ? DT_RIGHT
                        : col->FAlignment == taCenter     ? DT_CENTER
                                                          : DT_LEFT);
            RECT r = textRect;
            win::DrawTextA(c->Handle(), s.data(), static_cast<int>(s.size()), &r, fmt);
            c->Brush()->SetStyle(bsSolid);
        }
    }
    // Drawn last so that no cell fill covers it. It surrounds the whole row with RowSelect and
    // otherwise the first column's label.
    if (item == FFocused && focused) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->Font()->SetColor(clWindowText);
        TRect fr = FRowSelect ? bounds : item->DisplayRect(drLabel);
        c->DrawFocusRect(fr);
    }
    return true;
}

void TCustomListView::PaintHeader(HDC Dc)
{
    if (!Dc || !FHeader)
        return;
    RECT cr;
    GetClientRect(FHeader, &cr);
    TCanvas c;
    // The canvas only borrows the DC. It belongs to the BeginPaint in Proc, so it is detached
    // again at the end before EndPaint.
    c.SetHandle(Dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(clBtnText);
    int x = 0;
    // Fills a button face, then draws a flat frame when pressed or a raised edge otherwise, light
    // at the top and left and dark at the bottom and right. Rectangles under 2 pixels get the fill
    // alone.
    auto edge = [&](const TRect &R, bool Pressed) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(clBtnFace);
        c.FillRect(R);
        if (R.Width() < 2 || R.Height() < 2)
            return;
        if (Pressed) {
            c.Brush()->SetColor(clBtnShadow);
            c.FrameRect(R);
            return;
        }
        c.Brush()->SetColor(clBtnHighlight);
        c.FillRect(TRect(R.Left, R.Top, R.Right - 1, R.Top + 1));
        c.FillRect(TRect(R.Left, R.Top, R.Left + 1, R.Bottom - 1));
        c.Brush()->SetColor(cl3DDkShadow);
        c.FillRect(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
        c.FillRect(TRect(R.Right - 1, R.Top, R.Right, R.Bottom));
        c.Brush()->SetColor(clBtnShadow);
        c.FillRect(TRect(R.Left + 1, R.Bottom - 2, R.Right - 1, R.Bottom - 1));
        c.FillRect(TRect(R.Right - 2, R.Top + 1, R.Right - 1, R.Bottom - 1));
    };
    for (size_t i = 0; i < FColumns->FItems.size(); ++i) {
        TListColumn *col = FColumns->FItems[i].get();
        TRect r(x, 0, x + col->FWidth, cr.bottom);
        // Moved on before the handler is asked, so a column drawn by OnDrawColumnHeader still
        // takes its place when the loop continues early.
        x += col->FWidth;
        bool pressed = static_cast<int>(i) == FPressedColumn;
        bool def = true;
        if (OnDrawColumnHeader)
            OnDrawColumnHeader(this, col, &c, r, pressed, def);
        if (!def)
            continue;
        edge(r, pressed);
        int off = pressed ? 1 : 0;
        int tx = r.Left + 6 + off;
        if (FSmallImages && col->FImageIndex >= 0) {
            FSmallImages->Draw(&c, tx, r.Top + (r.Height() - FSmallImages->Height()) / 2 + off, col->FImageIndex);
            tx += FSmallImages->Width() + 2;
        }
        // A pressed caption shifts by one pixel right and down. A column from 50 to 130 has its
        // text between 56 and 124, or 57 and 125 when pressed.
        RECT tr{tx, r.Top + off, r.Right - 6 + off, r.Bottom + off};
        if (tr.right > tr.left && !col->FCaption.empty()) {
            c.Brush()->SetStyle(bsClear);
            c.Font()->SetColor(IsWindowEnabled(FHandle) ? clBtnText : clGrayText);
            UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                       (col->FAlignment == taRightJustify ? DT_RIGHT
                        : col->FAlignment == taCenter     ? DT_CENTER
                                                          : DT_LEFT);
            win::DrawTextA(Dc, col->FCaption.data(), static_cast<int>(col->FCaption.size()), &tr, fmt);
        }
    }
    // The strip right of the last column has to be filled here, because WM_ERASEBKGND leaves the
    // background alone.
    if (x < cr.right)
        edge(TRect(x, 0, cr.right, cr.bottom), false);
    c.SetHandle(nullptr);
}

// ---------------------------------------------------------------- input

void TCustomListView::SelectRange(int From, int To, bool Clear)
{
    // The anchor may lie below the clicked row: from 7 to 3 becomes 3 to 7. Without Clear, items
    // outside the range keep their state, which is how Ctrl+Shift adds to a selection.
    if (From > To)
        std::swap(From, To);
    for (int i = 0; i < FItems->Count(); ++i) {
        TListItem *it = FItems->Item(i);
        bool in = i >= From && i <= To;
        if (in)
            SetItemSelected(it, true);
        else if (Clear)
            SetItemSelected(it, false);
    }
}

void TCustomListView::FocusAndSelect(int Index, TShiftState Shift)
{
    if (Index < 0 || Index >= FItems->Count())
        return;
    TListItem *it = FItems->Item(Index);
    // The anchor stays put, so repeated Shift moves grow or shrink the same range. With anchor 2,
    // going to 5 selects 2 to 5, and going back to 3 deselects 4 and 5.
    if (FMultiSelect && (Shift & ssShift) && FAnchor >= 0)
        SelectRange(FAnchor, Index, !(Shift & ssCtrl));
    else if (FMultiSelect && (Shift & ssCtrl)) {
        // Ctrl with the keys moves the focus alone
    } else {
        DeselectOthers(it);
        // The handlers run by DeselectOthers may delete items, so the index is taken anew; a
        // deleted item in front of this one has moved it up.
        Index = FItems->IndexOf(it);
        if (Index < 0)
            return; // a handler deleted it
        SetItemSelected(it, true);
        FAnchor = Index;
    }
    FFocused = it;
    EnsureVisible(Index, false);
    if (Painting())
        Invalidate();
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft || Button == mbRight) {
        if (CanFocus() && !Focused())
            SetFocus();
        TListItem *it = GetItemAt(X, Y);
        if (it) {
            int idx = it->Index();
            if (Button == mbRight) {
                // A right click on a selected item only moves the focus, so a multiple selection
                // survives it.
                if (!it->FSelected)
                    FocusAndSelect(idx, 0);
                else
                    FFocused = it;
            } else if (FMultiSelect && (Shift & ssCtrl) && !(Shift & ssShift)) {
                // Ctrl toggles this item alone, and it becomes the anchor for a following Shift
                // click.
                SetItemSelected(it, !it->FSelected);
                FFocused = it;
                FAnchor = idx;
            } else
                FocusAndSelect(idx, Shift & (ssShift | ssCtrl));
            if (Painting())
                Invalidate();
        } else if (!(Shift & (ssShift | ssCtrl)))
            ClearSelection();
    }
    // The inherited handling comes last and so finds the selection already updated.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListView::MouseMove(TShiftState Shift, int X, int Y)
{
    TListItem *hot = GetItemAt(X, Y);
    if (hot != FHot) {
        // The item under the mouse is recorded even without HotTrack; only the repaint depends on
        // it.
        FHot = hot;
        if (HotTrack && Painting())
            Invalidate();
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomListView::KeyDown(WORD &Key, TShiftState Shift)
{
    // The inherited call comes first, so a handler can consume the key by setting it to 0.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0 || FItems->Count() == 0)
        return;
    int cur = FFocused ? FFocused->Index() : -1;
    int last = FItems->Count() - 1;
    // One row less than a full page, so a row stays in sight as context. With 7 whole rows, Page
    // Down from row 10 goes to 16.
    int page = std::max(1, VisibleRowCount() - 1);
    int to;
    switch (Key) {
    case VK_UP:
        // Without a focused item, the up and down keys both start at the first row.
        to = cur < 0 ? 0 : std::max(0, cur - 1);
        break;
    case VK_DOWN:
        to = cur < 0 ? 0 : std::min(last, cur + 1);
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = last;
        break;
    case VK_PRIOR:
        to = std::max(0, cur - page);
        break;
    case VK_NEXT:
        to = std::min(last, std::max(cur, 0) + page);
        break;
    case VK_SPACE:
        // Ctrl+Space toggles the focused item, which Ctrl with the arrow keys can reach without
        // selecting. Plain Space selects it if it is not selected yet.
        if (FFocused && FMultiSelect && (Shift & ssCtrl))
            SetItemSelected(FFocused, !FFocused->FSelected);
        else if (FFocused && !FFocused->FSelected)
            FocusAndSelect(cur, 0);
        return;
    default:
        return;
    }
    FocusAndSelect(to, Shift & (ssShift | ssCtrl));
}

void TCustomListView::KeyPress(char &Key)
{
    TCustomControl::KeyPress(Key);
    if (static_cast<unsigned char>(Key) < 0x20 || !FTypeAhead.Feed(Key, GetTickCount()))
        return;
    int n = FItems->Count();
    int cur = FFocused ? FFocused->Index() : -1;
    // A fresh search starts behind the focused item, so typing a letter again moves on to the next
    // match. A continued one starts at the focused item, which may still match the longer text.
    int start = FTypeAhead.Fresh() ? cur + 1 : std::max(cur, 0);
    for (int k = 0; k < n; ++k) {
        // Wraps around the end: with 5 items and start 3 the order is 3, 4, 0, 1, 2. An empty list
        // does not enter the loop, so there is no division by zero.
        int i = (start + k) % n;
        if (FTypeAhead.Matches(FItems->Item(i)->FCaption)) {
            FocusAndSelect(i, 0);
            return;
        }
    }
}

void TCustomListView::ForgetHot()
{
    if (!FHot)
        return;
    FHot = nullptr;
    if (HotTrack && Painting())
        Invalidate();
}

void TCustomListView::WndProc(TMessage &M)
{
    // While the view is being destroyed its items and columns may be gone, so only the inherited
    // handling remains.
    if (FDestroying) {
        TCustomControl::WndProc(M);
        return;
    }
    if (FShared.Message(M))
        return;
    switch (M.Msg) {
    case CM_FONTCHANGED:
        // The new font must be in effect before the header is laid out, and the page size in turn
        // depends on the header's height and the row height.
        TCustomControl::WndProc(M);
        LayoutHeader();
        UpdateScrollBars();
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::WndProc(M);
        if (FHeader)
            InvalidateRect(FHeader, nullptr, TRUE); // its captions grey with the view
        return;
    case WM_NOTIFY: {
        auto *h = reinterpret_cast<NMHDR *>(M.LParam);
        if (h && FHeader && h->hwndFrom == FHeader) {
            if (h->code == HDN_ITEMCLICKA) {
                int col = reinterpret_cast<NMHEADERA *>(h)->iItem;
                // The index arrives in a message, which a subclassed header could also send
                // itself, so it is checked before use.
                if (col >= 0 && col < FColumns->Count()) {
                    NMLISTVIEW nm;
                    nm.iSubItem = col;
                    // A column click is reported first as a window notification and then through
                    // OnColumnClick.
                    SendNotify(FHandle, LVN_COLUMNCLICK, &nm.hdr);
                    ColClick(FColumns->Items(col));
                }
            }
            M.Result = 0;
            return;
        }
        break;
    }
    case LVM_GETHEADER:
        M.Result = reinterpret_cast<LRESULT>(FHeader);
        return;
    case LVM_GETITEMCOUNT:
        M.Result = FItems->Count();
        return;
    case LVM_GETTOPINDEX:
        M.Result = FTopRow;
        return;
    }
    TCustomControl::WndProc(M);
}

} // namespace vcl
