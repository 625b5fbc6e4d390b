/*
 * Paints a report list's column header in place of the system by replacing the header window's
 * procedure. Both Loaded and CreateWnd ask for the hook, and whichever finds the header first
 * installs it; DestroyWnd and the destructor undo it. HeaderWndProc answers paint requests with
 * DrawHeader and passes other messages to the old procedure. FHeaderNewProc doubles as the mark
 * that the hook is in place, so repeated hooking or unhooking does nothing.
 */
#include "ZRBListView.h"

#include <algorithm>
#include <vector>

#include "vcl/GbkText.h"

using namespace vcl;
using namespace win;

TZRBCustomListView::TZRBCustomListView(TComponent *AOwner)
    : TCustomListView(AOwner), FHeaderBgPicture(std::make_unique<TPicture>()),
      FHeaderSplitPicture(std::make_unique<TPicture>())
{
}

TZRBCustomListView::~TZRBCustomListView()
{
    UnhookHeader();
}

void TZRBCustomListView::Loaded()
{
    TCustomListView::Loaded();
    // A list on a page that has no window yet (a frame made before it is
    // placed) gets its header hooked when its own window is made (CreateWnd).
    if (Parent() && Parent()->HandleAllocated())
        HandleNeeded();
    HookHeader();
}

void TZRBCustomListView::CreateWnd()
{
    TCustomListView::CreateWnd();
    HookHeader();
}

void TZRBCustomListView::DestroyWnd()
{
    UnhookHeader();
    TCustomListView::DestroyWnd();
}

void TZRBCustomListView::HookHeader()
{
    if (FHeaderNewProc || !HandleAllocated())
        return;
    HWND header = ListView_GetHeader(Handle());
    if (!header)
        return;
    FHeaderHandle = header;
    FHeaderOldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(header, GWL_WNDPROC));
    FHeaderNewProc =
        MakeObjectInstance([this](HWND Wnd, UINT Msg, WPARAM W, LPARAM L) { return HeaderWndProc(Wnd, Msg, W, L); });
    SetWindowLongPtrA(header, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FHeaderNewProc));
}

void TZRBCustomListView::UnhookHeader()
{
    if (!FHeaderNewProc)
        return;
    // The header may be gone already, but the instance must be freed either way. The old procedure
    // goes back first, or the header would call freed code.
    if (IsWindow(FHeaderHandle))
        SetWindowLongPtrA(FHeaderHandle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FHeaderOldProc));
    FreeObjectInstance(FHeaderNewProc);
    FHeaderNewProc = nullptr;
    FHeaderOldProc = nullptr;
    FHeaderHandle = nullptr;
}

LRESULT TZRBCustomListView::HeaderWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        DrawHeader(dc);
        EndPaint(Wnd, &ps);
        return 0;
    }
    const LRESULT result = CallWindowProcA(FHeaderOldProc, Wnd, Msg, W, L);
    // The old procedure has handled the new item by now, so the drawing picks up its text at once.
    if (Msg == HDM_SETITEMA && FHeaderNewProc) {
        HDC dc = GetDC(Wnd);
        DrawHeader(dc);
        ReleaseDC(Wnd, dc);
    }
    return result;
}

std::string TZRBCustomListView::FitCaption(TCanvas *Canvas, const std::string &Text, int Width)
{
    if (Canvas->TextWidth(Text) <= Width)
        return Text;
    // Where each whole character ends.
    std::vector<size_t> ends;
    for (size_t i = 0; i < Text.size();) {
        // Steps at least one byte so the loop ends, and the min below keeps a double-byte
        // character cut off at the end of Text inside it. One single-byte and one double-byte
        // character give ends 1 and 3.
        i += std::max<size_t>(1, GbkCharLength(Text, i));
        ends.push_back(std::min(i, Text.size()));
    }
    if (ends.size() < 2)
        return Text + "...";
    // The whole text is known not to fit, so four characters try prefixes of three, two and one.
    // The last is returned even when too wide, so n never reaches 0.
    for (size_t n = ends.size() - 1; n >= 1; --n) {
        std::string s = Text.substr(0, ends[n - 1]) + "...";
        if (Canvas->TextWidth(s) <= Width || n == 1)
            return s;
    }
    return Text;
}

// Each column: its background, its icon and caption placed by its
// alignment, and its separator; then the rest of the header as background
// and a line along the bottom.
void TZRBCustomListView::DrawHeader(HDC Dc)
{
    if (!Dc || !FHeaderHandle)
        return;
    RECT wr;
    GetWindowRect(FHeaderHandle, &wr);
    // Done while drawing; once the height is 16 the test fails and later paints skip it.
    // MoveWindow wants coordinates of the header's parent, hence the conversion.
    if (wr.bottom - wr.top != ZRBListViewHeaderHeight) {
        POINT tl{wr.left, wr.top};
        win::ScreenToClient(GetParent(FHeaderHandle), &tl);
        MoveWindow(FHeaderHandle, tl.x, tl.y, wr.right - wr.left, ZRBListViewHeaderHeight, TRUE);
        Invalidate(); // the rows start below the header
    }
    RECT cr;
    GetClientRect(FHeaderHandle, &cr);
    TCanvas c;
    c.SetHandle(Dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(HeaderFontColor);
    TGraphic *bg = FHeaderBgPicture->Graphic();
    TGraphic *split = FHeaderSplitPicture->Graphic();
    auto background = [&](const TRect &R) {
        if (bg && !bg->Empty()) {
            c.StretchDraw(R, bg);
        } else {
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(HeaderBgColor);
            c.FillRect(R);
        }
        c.Brush()->SetStyle(bsClear);
    };
    auto separator = [&](int X, const TRect &R) {
        if (split && !split->Empty()) {
            c.Draw(X, R.Top, split);
        } else {
            c.Pen()->SetColor(HeaderSplitColor);
            c.MoveTo(X, R.Top);
            c.LineTo(X, R.Bottom);
        }
    };
    TCustomImageList *images = SmallImages();
    const int count = Header_GetItemCount(FHeaderHandle);
    int lastRight = 0, lastSeparator = -100;
    for (int i = 0; i < count; ++i) {
        RECT rr;
        if (!Header_GetItemRect(FHeaderHandle, i, &rr))
            continue;
        const TRect r(rr);
        char text[256] = {};
        HDITEMA item;
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(FHeaderHandle, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        const std::string caption = text;
        background(r);

        // a small image list and an image index are enough for the icon
        const bool icon = images && item.iImage >= 0;
        // In a column 100 wide with a caption 40 wide and no icon, w is 94: right alignment starts
        // at 94 - 40 - 2 = 52, centring at 26. A caption too wide gives a negative value, and the
        // minimum of 4 pixels takes over.
        const int w = r.Width() - 6, iw = icon ? images->Width() : 0, tw = c.TextWidth(caption);
        int x;
        switch (item.fmt & HDF_JUSTIFYMASK) {
        case HDF_RIGHT:
            x = std::max(w - tw - iw - 2, 4) + r.Left;
            break;
        case HDF_CENTER:
            x = std::max((w - tw - iw - 2) / 2, 4) + r.Left;
            break;
        default:
            x = r.Left + 4;
            break;
        }
        if (icon) {
            images->Draw(&c, x, (r.Height() - images->Height()) / 2, item.iImage, true);
            x += iw + 2;
        }
        const std::string shown = FitCaption(&c, caption, r.Right - x - 2);
        RECT tr{x, r.Top, r.Right - 2, r.Bottom};
        DrawTextA(c.Handle(), shown.c_str(), static_cast<int>(shown.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);

        separator(r.Right - 1, r);
        // A column of zero width ends where the one before it did, so its separator would fall on
        // the same pixel. With both ending at 50, the second adds a line at 48 beside the one at
        // 49.
        if (r.Right == lastSeparator + 1)
            separator(r.Right - 2, r);
        lastSeparator = r.Right - 1;
        lastRight = r.Right;
    }
    if (lastRight < cr.right)
        background(TRect(lastRight, 0, cr.right, cr.bottom));
    c.Pen()->SetColor(HeaderSplitColor);
    c.MoveTo(0, cr.bottom - 1);
    c.LineTo(cr.right, cr.bottom - 1);
    // Lets go of the device context, which the caller ends or releases.
    c.SetHandle(nullptr);
}
