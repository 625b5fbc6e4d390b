// What the tree and list views share (each lives in its own file:
// ComCtrlsTree.cpp, ComCtrlsList.cpp).
#include "vcl/ComCtrls.h"

#include "vcl/GbkText.h"

using namespace win;

namespace vcl {

// The platform's client edge: two pixels, shadow and dark shadow at the top
// and left, highlight and light at the bottom and right.
void DrawSunkenClientEdge(HWND Wnd)
{
    if (!Wnd || !(GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    RECT wr;
    GetWindowRect(Wnd, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // The edge takes two pixels on each side, so a window under four pixels either way has no room
    // for it.
    if (w < 4 || h < 4)
        return;
    HDC dc = GetWindowDC(Wnd);
    if (!dc)
        return;
    // FillRect leaves out the right and bottom edges of its rectangle, so with w = 100 the first
    // call below covers x 0 to 98 and leaves the corner pixel at 99 to the highlight.
    auto line = [&](int L, int T, int R, int B, TColor C) {
        RECT r{L, T, R, B};
        win::FillRect(dc, &r, ColorToRGB(C));
    };
    line(0, 0, w - 1, 1, clBtnShadow);
    line(0, 0, 1, h - 1, clBtnShadow);
    line(0, h - 1, w, h, clBtnHighlight);
    line(w - 1, 0, w, h, clBtnHighlight);
    line(1, 1, w - 2, 2, cl3DDkShadow);
    line(1, 1, 2, h - 2, cl3DDkShadow);
    line(1, h - 2, w - 1, h - 1, cl3DLight);
    line(w - 2, 1, w - 1, h - 1, cl3DLight);
    ReleaseDC(Wnd, dc);
}

bool TTypeAhead::Feed(char C, DWORD Now)
{
    // Unsigned subtraction keeps the gap right when the tick count wraps past zero. A gap of
    // exactly 1000 still continues the prefix; a longer one also drops a lead byte still waiting
    // for its partner.
    if (Now - FLast > 1000) {
        FPrefix.clear();
        FLead = 0;
    }
    FLast = Now;
    // The byte after a lead byte is taken without testing, because a GBK trail byte can have the
    // value of an ASCII letter or of another lead byte.
    if (FLead) {
        FPrefix += FLead;
        FPrefix += C;
        FLead = 0;
        return true;
    }
    if (IsGbkLeadByte(static_cast<unsigned char>(C))) {
        FLead = C;
        return false;
    }
    FPrefix += C;
    return true;
}

bool TTypeAhead::Matches(const std::string &Text) const
{
    // An empty prefix matches nothing, and the size test turns away texts shorter than the prefix.
    return !FPrefix.empty() && Text.size() >= FPrefix.size() &&
           AnsiLowerCase(std::string_view(Text).substr(0, FPrefix.size())) == AnsiLowerCase(FPrefix);
}

bool TTypeAhead::Fresh() const
{
    return !FPrefix.empty() && GbkCharLength(FPrefix, 0) == FPrefix.size();
}

LRESULT SendNotify(HWND Wnd, UINT Code, NMHDR *Header)
{
    HWND parent = Wnd ? GetParent(Wnd) : nullptr;
    if (!parent || !Header)
        return 0;
    Header->hwndFrom = Wnd;
    Header->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(Wnd, GWL_ID));
    Header->code = Code;
    // SendMessageA returns only after the parent has handled the notification, so Header may live
    // on the caller's stack.
    return SendMessageA(parent, WM_NOTIFY, Header->idFrom, reinterpret_cast<LPARAM>(Header));
}

// ---------------------------------------------------------------- TRowViewShared

template <class TView> bool TRowViewShared<TView>::Message(TMessage &M)
{
    TView &v = FView;
    switch (M.Msg) {
    case WM_GETDLGCODE:
        M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return true;
    case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(M.WParam);
        // One wheel notch is 120, so a delta of 120 takes row 10 to row 7 and -120 takes it to row
        // 13. The division comes first and truncates.
        v.ScrollTo(v.FTopRow - delta / 120 * 3);
        M.Result = 0;
        return true;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (M.LParam != 0) // a scroll bar control's, not the window's own
            return false;
        v.OwnScrollBar(M.Msg, LOWORD(static_cast<UINT_PTR>(M.WParam)));
        M.Result = 0;
        return true;
    case WM_NCPAINT:
        // The inherited frame painting runs first, since the edge is drawn over its result.
        v.TCustomControl::WndProc(M);
        DrawSunkenClientEdge(v.FHandle);
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        v.TCustomControl::WndProc(M);
        if (v.Painting())
            v.Invalidate();
        return true;
    case CM_MOUSEENTER:
        v.TCustomControl::WndProc(M);
        if (v.OnMouseEnter)
            v.OnMouseEnter(&v);
        return true;
    case CM_MOUSELEAVE:
        v.TCustomControl::WndProc(M);
        v.ForgetHot();
        if (v.OnMouseLeave)
            v.OnMouseLeave(&v);
        return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK: {
        // the handlers the message runs may free the view (its page)
        const TTracker alive(&v);
        v.TCustomControl::WndProc(M);
        // This object is a member of the view, so once the view is freed neither v nor FView may
        // be touched.
        if (alive.Deleted())
            return true;
        NMHDR h;
        // A handler may also have destroyed just the window, hence the check before its handle is
        // used.
        if (v.HandleAllocated())
            SendNotify(v.FHandle, M.Msg == WM_LBUTTONUP ? NM_CLICK : M.Msg == WM_RBUTTONUP ? NM_RCLICK : NM_DBLCLK, &h);
        return true;
    }
    }
    return false;
}

// The two axes are tested separately, so flags combine: with Top 20, the point (-1, 10) gives
// htToLeft and htAbove.
template <class TView> THitTests TRowViewShared<TView>::Outside(const TRect &Client, int Top, int X, int Y)
{
    THitTests r = 0;
    if (X < 0)
        r |= htToLeft;
    else if (X >= Client.Right)
        r |= htToRight;
    if (Y < Top)
        r |= htAbove;
    else if (Y >= Client.Bottom)
        r |= htBelow;
    return r;
}

template <class TView>
bool TRowViewShared<TView>::SetImages(TCustomImageList *&Field, TChangeLink &Link, TCustomImageList *Value)
{
    if (Value == Field)
        return false;
    // The link must leave the old list before Field is overwritten, as Field is the only reference
    // to that list here.
    if (Field)
        Field->UnRegisterChanges(&Link);
    Field = Value;
    if (Value) {
        Value->RegisterChanges(&Link);
        Value->FreeNotification(&FView);
    }
    return true;
}

template <class TView> void TRowViewShared<TView>::SetBorderStyle(TBorderStyle &Field, TBorderStyle Value)
{
    // Normalizing before the comparison means that another style set over bsSingle counts as no
    // change and does not recreate the window.
    if (Value != bsNone)
        Value = bsSingle;
    if (Value == Field)
        return;
    Field = Value;
    if (FView.HandleAllocated())
        FView.RecreateWnd();
}

// The member bodies are in this source file, so each view type needs its instantiation here for
// other sources to link.
template class TRowViewShared<TCustomTreeView>;
template class TRowViewShared<TCustomListView>;

} // namespace vcl
