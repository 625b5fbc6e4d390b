/*
 * Lets the user pick an image from a floating grid while another control keeps the keyboard focus.
 * Popup swaps the focused control's WindowProc for HookProc, which offers keys to the picture view
 * first and passes the rest to the saved procedure; CloseUp undoes the swap. In the view, mouse
 * and keys both end in SetHoverIndex, which repaints the grid and places the preview. Columns and
 * rows are cached by Recalc, so a change of list, spacing or size has to go through it before
 * cells are drawn or hit-tested.
 */
#include "ZRCPictureView.h"

#include <algorithm>

#include "vcl/Forms.h"
#include "win/WinScreen.h"

using namespace vcl;

// ---------------------------------------------------------------- TZRCPopupBox

TZRCPopupBox::TZRCPopupBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle |= csAcceptsControls;
    SetBounds(0, 0, 100, 100);
    SetVisible(false);
}

TZRCPopupBox::~TZRCPopupBox()
{
    // never leave a control calling into a freed box
    if (FHookedControl) {
        FHookedControl->WindowProc = FSavedWndProc;
        FHookedControl->RemoveFreeNotification(this);
        FHookedControl = nullptr;
    }
}

void TZRCPopupBox::CreateParams(TCreateParams &P)
{
    TCustomControl::CreateParams(P);
    // a window of its own above the others, placed in screen co-ordinates;
    // its parent's window only owns it
    P.Style &= ~static_cast<win::DWORD>(win::WS_CHILD);
    P.Style |= win::WS_POPUP | win::WS_BORDER;
    P.ExStyle |= win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW;
    P.WindowClass.style |= win::CS_SAVEBITS;
}

// Finds the first picture view among the direct children; a view nested deeper is not found, and
// with none the hook handles Escape alone.
TZRCPictureView *TZRCPopupBox::View()
{
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *v = dynamic_cast<TZRCPictureView *>(Controls(i)))
            return v;
    return nullptr;
}

void TZRCPopupBox::Popup(TPoint Point)
{
    // A box that is already hooked stays as it is, so the saved procedure can never be overwritten
    // by the hook itself. To move an open box, call CloseUp first.
    if (!Parent() || FHookedControl)
        return;
    ParentForm = GetParentForm(this);
    if (!ParentForm || !ParentForm->ActiveControl())
        return;
    FHookedControl = ParentForm->ActiveControl();
    FHookedControl->FreeNotification(this);
    FSavedWndProc = FHookedControl->WindowProc;
    FHookedControl->WindowProc = [this](TMessage &M) { HookProc(M); };
    int w = Width(), h = Height();
    if (ControlCount() > 0) {
        // The window must exist before its border can be measured as the difference between outer
        // and client size. That border is added to the child's size so the whole child fits in the
        // client area.
        HandleNeeded();
        const int bw = Width() - ClientWidth(), bh = Height() - ClientHeight();
        TControl *c = Controls(0);
        c->SetBounds(0, 0, c->Width(), c->Height());
        w = c->Width() + bw;
        h = c->Height() + bh;
    }
    const TPoint at = KeepInWorkArea(Point, w, h);
    SetBounds(at.X, at.Y, w, h);
    Show();
}

TPoint TZRCPopupBox::KeepInWorkArea(TPoint Point, int W, int H)
{
    // the work area of the monitor nearest to the box's wanted place; a
    // box larger than the area keeps its top-left corner inside
    const win::RECT wanted{Point.X, Point.Y, Point.X + W, Point.Y + H};
    win::TMonitorInfo info;
    if (!win::GetMonitorInfoA(win::MonitorFromRect(&wanted, win::MONITOR_DEFAULTTONEAREST), &info))
        return Point;
    const win::RECT &a = info.WorkArea;
    TPoint r = Point;
    // The right edge is limited first and the left edge last, so the left wins when the box is too
    // wide. In an area from 0 to 1920, a 300 wide box wanted at 1800 moves to 1620; a 2000 wide
    // one gets min(1800, -80), then max(0, -80), which is 0.
    r.X = std::max(static_cast<int>(a.left), std::min(r.X, static_cast<int>(a.right) - W));
    r.Y = std::max(static_cast<int>(a.top), std::min(r.Y, static_cast<int>(a.bottom) - H));
    return r;
}

void TZRCPopupBox::CloseUp()
{
    if (FHookedControl) {
        TWinControl *c = FHookedControl;
        // Cleared before the rest, so a nested CloseUp set off by the steps below finds nothing to
        // unhook.
        FHookedControl = nullptr;
        c->RemoveFreeNotification(this);
        c->WindowProc = FSavedWndProc; // the running hook is not touched after this
    }
    Hide();
}

void TZRCPopupBox::HookProc(TMessage &M)
{
    if (M.Msg == win::WM_KEYDOWN) {
        const auto key = static_cast<win::WORD>(M.WParam);
        if (key == win::VK_ESCAPE) {
            CloseUp();
            M.Result = 0;
            return;
        }
        // A key the view takes never reaches the hooked control. With an empty view HandleKey
        // returns false, and arrows and Return go on to the control as usual.
        if (TZRCPictureView *v = View(); v && v->HandleKey(key)) {
            if (key == win::VK_RETURN)
                CloseUp();
            M.Result = 0;
            return;
        }
    }
    // Copied because the control's own procedure may change the message. It runs before the box
    // closes, so the control has finished with its focus loss by then.
    const win::UINT msg = M.Msg;
    FSavedWndProc(M);
    if (msg == win::WM_KILLFOCUS || msg == CM_CANCELMODE)
        CloseUp();
}

void TZRCPopupBox::WndProc(TMessage &M)
{
    // A click must not activate the box: the hooked control would lose the focus, and its
    // WM_KILLFOCUS would close the box.
    if (M.Msg == win::WM_MOUSEACTIVATE) {
        M.Result = win::MA_NOACTIVATE;
        return;
    }
    TCustomControl::WndProc(M);
}

void TZRCPopupBox::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FHookedControl) {
        FHookedControl = nullptr; // its procedure goes with it
        Hide();
    }
}

void TZRCPopupBox::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

// ---------------------------------------------------------------- TZRCPictureView

TZRCPictureView::TZRCPictureView(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle |= csAcceptsControls;
    SetBounds(0, 0, 300, 300);
    SetParentColor(false);
    SetColor(clWhite);
    PreviewPanel = new TPanel(this);
    PreviewPanel->SetBevelOuter(bvNone);
    PreviewPanel->SetBevelInner(bvNone);
    PreviewPanel->SetParentColor(false);
    PreviewPanel->SetVisible(false);
    PreviewPanel->SetBounds(0, 0, 64, 64);
    PreviewPanel->SetParent(this);
    PreviewImage = new TImage(this);
    PreviewImage->SetAlign(alClient);
    PreviewImage->SetParent(PreviewPanel);
    PreviewLabel = new TLabel(this);
    PreviewLabel->SetAutoSize(false);
    PreviewLabel->SetAlignment(taCenter);
    PreviewLabel->SetAlign(alBottom);
    PreviewLabel->SetVisible(false);
    PreviewLabel->SetParent(PreviewPanel);
    PreviewFrame = new TShape(this);
    PreviewFrame->SetAlign(alClient);
    // The frame covers the same area as the image, so its brush is clear to let the picture show
    // through.
    PreviewFrame->Brush()->SetStyle(bsClear);
    PreviewFrame->Pen()->SetColor(clBlue);
    PreviewFrame->SetParent(PreviewPanel);
}

TZRCPictureView::~TZRCPictureView()
{
    if (FImages)
        FImages->RemoveFreeNotification(this);
}

void TZRCPictureView::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        Recalc();
    }
}

void TZRCPictureView::SetImages(TCustomImageList *Value)
{
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages)
        FImages->FreeNotification(this);
    Recalc();
    Invalidate();
}

// Counts only whole cells. With 24 pixel images, spacing 2 and a width of 300, that is 300 / 26 =
// 11 columns. Without a list both counts are 0, which makes Shown refuse every index.
void TZRCPictureView::Recalc()
{
    if (!FImages) {
        FColumns = FRows = 0;
        return;
    }
    FColumns = Width() / (FImages->Width() + FSpacing);
    FRows = Height() / (FImages->Height() + FSpacing);
}

void TZRCPictureView::SetSpacing(int Value)
{
    if (Value == FSpacing)
        return;
    FSpacing = std::max(0, Value);
    Recalc();
    Invalidate();
}

void TZRCPictureView::SetPreviewWidth(int Value)
{
    if (Value == FPreviewWidth)
        return;
    FPreviewWidth = Value;
    PreviewPanel->SetWidth(Value);
}

void TZRCPictureView::SetPreviewHeight(int Value)
{
    if (Value == FPreviewHeight)
        return;
    FPreviewHeight = Value;
    // The height set by the caller is that of the picture alone; a visible caption adds its own
    // height to the panel.
    PreviewPanel->SetHeight(Value + (PreviewLabel->Visible() ? PreviewLabel->Height() : 0));
}

void TZRCPictureView::SetFirstIndex(int Value)
{
    FFirstIndex = std::max(0, Value);
    Invalidate();
}

void TZRCPictureView::Resize()
{
    TCustomControl::Resize();
    Recalc();
}

// Guards CellRect and DrawCell: with no columns or rows it returns false, so their division by
// FColumns is never reached with 0.
bool TZRCPictureView::Shown(int Index) const
{
    if (!FImages || Index < 0 || Index >= FImages->Count())
        return false;
    int d = Index - FFirstIndex;
    return d >= 0 && d < FColumns * FRows;
}

// Includes the spacing on both sides of the image, so neighbouring cells share a strip. With 24
// pixel images and spacing 2, column 1 spans 26 to 54 while column 2 starts at 52.
TRect TZRCPictureView::CellRect(int Index) const
{
    if (!Shown(Index))
        return TRect();
    const int w = FImages->Width(), h = FImages->Height(), s = FSpacing;
    const int d = Index - FFirstIndex, col = d % FColumns, row = d / FColumns;
    return TRect((w + s) * col, (h + s) * row, (w + s) * col + w + 2 * s, (h + s) * row + h + 2 * s);
}

void TZRCPictureView::DrawCell(int Index)
{
    if (!Shown(Index))
        return;
    const int w = FImages->Width(), h = FImages->Height(), s = FSpacing;
    const int d = Index - FFirstIndex, col = d % FColumns, row = d / FColumns;
    TCanvas *c = Canvas();
    c->Pen()->SetColor(clHighlight);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (Index != FHoverIndex)
        c->FillRect(CellRect(Index));
    else
        c->Rectangle((w + s) * col + s / 2, (h + s) * row + s / 2, (w + s) * col + w + 2 * s - s / 2,
                     (h + s) * row + h + 2 * s - s / 2);
    FImages->Draw(c, (w + s) * col + s, (h + s) * row + s, Index, true);
}

void TZRCPictureView::Paint()
{
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
    if (!FImages)
        return;
    for (int i = FFirstIndex; i < FImages->Count(); ++i)
        DrawCell(i);
    // The hovered cell is drawn a second time because the cells after it fill the shared strip and
    // would cover the right and bottom edges of its frame.
    DrawCell(FHoverIndex);
}

void TZRCPictureView::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    if (!FImages)
        return;
    // The border between two cells lies half a spacing inside the shared strip, where the hover
    // frame is drawn. With 24 pixel images and spacing 2, X = 26 still gives column 0 and X = 27
    // gives column 1.
    const int col = (X - FSpacing / 2) / (FImages->Width() + FSpacing);
    const int row = (Y - FSpacing / 2) / (FImages->Height() + FSpacing);
    // Outside the whole cells the last hover stays. An empty cell after the last image does pass
    // its index on, and SetHoverIndex then hides the preview.
    if (col >= 0 && row >= 0 && col < FColumns && row < FRows)
        SetHoverIndex(row * FColumns + FFirstIndex + col);
}

void TZRCPictureView::SetHoverIndex(int Value)
{
    if (Value == FHoverIndex)
        return;
    FHoverIndex = Value;
    Invalidate();
    if (!FImages || Value < 0 || Value >= FImages->Count()) {
        PreviewPanel->Hide();
        return;
    }
    const int d = Value - FFirstIndex;
    if (d < 0 || FColumns == 0 || d >= FColumns * FRows)
        return;
    // With 24 pixel images, spacing 2 and 11 columns, column 0 puts the preview at 2 * 24 + 2 + 2
    // = 52, and column 8, the first of the last three, at 7 * 24 - 2 - 10 = 156.
    const int w = FImages->Width(), h = FImages->Height(), s = FSpacing;
    const int col = d % FColumns, row = d / FColumns;
    // beside the cell: to the right and below, or to the left and at the
    // top near the last columns and rows
    const int left = col < FColumns - 3 ? (col + 2) * w + s + 2 : (col - 1) * w - s - 10;
    const int top = row < FRows - 3 ? (row + 2) * h + s : s + 4;
    PreviewPanel->SetLeft(left);
    PreviewPanel->SetTop(top);
    // Must run before the lines below: the handler may set PreviewText and the preview picture,
    // which decide whether the caption shows, how high the panel is and whether the image is
    // stretched.
    if (OnChange)
        OnChange(this);
    PreviewLabel->SetColor(clHighlight);
    PreviewLabel->Font()->SetColor(clHighlightText);
    PreviewLabel->SetVisible(!PreviewText.empty());
    PreviewLabel->SetCaption(PreviewText);
    PreviewPanel->SetBounds(left, top, FPreviewWidth,
                            FPreviewHeight + (PreviewLabel->Visible() ? PreviewLabel->Height() : 0));
    PreviewPanel->Show();
    TGraphic *g = PreviewImage->Picture()->Graphic();
    // Compared only after the panel has its final bounds, since the image fills the panel. A
    // smaller picture is centred at its own size, a larger one is stretched, and no picture counts
    // as fitting.
    const bool fits = !g || (g->Width() <= PreviewImage->Width() && g->Height() <= PreviewImage->Height());
    PreviewImage->SetCenter(true);
    PreviewImage->SetStretch(!fits);
}

bool TZRCPictureView::HandleKey(win::WORD Key)
{
    if (!FImages || FImages->Count() == 0 || FColumns == 0)
        return false;
    const int last = std::min(FImages->Count() - 1, FFirstIndex + FColumns * FRows - 1);
    // A hover that lies outside the visible page is first brought to its nearest end, and the
    // arrow then steps from there.
    int i = std::clamp(FHoverIndex, FFirstIndex, last);
    switch (Key) {
    case win::VK_LEFT:
        --i;
        break;
    case win::VK_RIGHT:
        ++i;
        break;
    case win::VK_UP:
        i -= FColumns;
        break;
    case win::VK_DOWN:
        i += FColumns;
        break;
    case win::VK_RETURN:
        // Uses the real hover, not the clamped index, so an image that is off the page cannot be
        // chosen. The key counts as handled either way, and the box closes.
        if (Shown(FHoverIndex))
            Click();
        return true;
    default:
        return false;
    }
    // A step that leaves the page is dropped, but the key is still swallowed. With 11 columns and
    // a last index of 49, Down from 45 would give 56, so the hover stays.
    if (i >= FFirstIndex && i <= last)
        SetHoverIndex(i);
    return true;
}

void TZRCPictureView::WndProc(TMessage &M)
{
    // The view has a window of its own inside the box and gets this message itself, so it has to
    // refuse activation as the box does.
    if (M.Msg == win::WM_MOUSEACTIVATE) {
        M.Result = win::MA_NOACTIVATE;
        return;
    }
    TCustomControl::WndProc(M);
}
