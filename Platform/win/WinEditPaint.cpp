// The "Edit" class: painting the text and the border (WinEditInternal.h).
#include "WinEditInternal.h"

#include <algorithm>

namespace win::edit {

// Paints into Given (WM_PRINTCLIENT, or WM_PAINT with a device context)
// or, without one, into the window between BeginPaint and EndPaint.
void PaintEdit(TEditState &E, HDC Given)
{
    PAINTSTRUCT ps;
    HDC dc = Given ? Given : BeginPaint(E.Wnd, &ps);
    if (!dc)
        return;
    // SaveDC is paired with a RestoreDC on both ways out below, so a context the caller supplied
    // gets back its own font, colours, background mode and clip region.
    int saved = SaveDC(dc);
    bool enabled = IsWindowEnabled(E.Wnd) != FALSE;
    bool ro = IsReadOnly(E);
    COLORREF bk = GetSysColor(enabled && !ro ? COLOR_WINDOW : COLOR_BTNFACE);
    COLORREF fg = GetSysColor(COLOR_WINDOWTEXT);
    // The defaults go into the context before the parent is asked, so a parent that answers with a
    // non-zero value but sets no colours gets these read back.
    SetTextColor(dc, fg);
    SetBkColor(dc, bk);
    HWND parent = GetParent(E.Wnd);
    if (parent && (StyleOf(E) & WS_CHILD)) {
        LRESULT r = SendMessageA(parent, enabled && !ro ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                 reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(E.Wnd));
        if (r) {
            fg = dc->State().TextColor;
            // With the CtlColorHasBrush bit set, the low 24 bits of the reply are the background
            // colour; without it the background is whatever the context now holds.
            bk = (r & CtlColorHasBrush) ? static_cast<COLORREF>(r & 0xFFFFFF) : dc->State().BkColor;
        }
    }
    if (!IsWindow(E.Wnd) || StateOf(E.Wnd) != &E) {
        RestoreDC(dc, saved);
        return; // the parent destroyed us while answering (its paint ended with it)
    }
    // This comes after the parent's reply, so a disabled control is grey whatever text colour the
    // parent chose.
    if (!enabled)
        fg = GetSysColor(COLOR_GRAYTEXT);
    RECT c;
    GetClientRect(E.Wnd, &c);
    // The fill covers the whole client area and so must precede the clip to the format rectangle,
    // or the margins would keep old pixels.
    FillRect(dc, &c, bk);
    if (E.HasFont)
        dc->SelectFont(E.Font);
    // Opaque mode would paint the background colour over the highlight rectangle when the selected
    // text is drawn on it.
    SetBkMode(dc, TRANSPARENT);
    RECT f = FormatRect(E);
    IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
    int lh = LineHeight(E);
    bool showSel = E.Anchor != E.Caret && (E.Focused || (StyleOf(E) & ES_NOHIDESEL));
    size_t s0 = SelMin(E), s1 = SelMax(E);
    int last = IsMulti(E) ? std::min(static_cast<int>(E.Lines.size()), E.TopLine + VisibleLines(E) + 1) : 1;
    for (int i = E.TopLine; i < last; ++i) {
        const TLine &L = E.Lines[static_cast<size_t>(i)];
        int y = static_cast<int>(f.top) + (i - E.TopLine) * lh;
        int x0 = static_cast<int>(f.left) - E.XOffset + AlignOffset(E, L);
        std::string shown = Shown(E, L.Start, L.End);
        SetTextColor(dc, fg);
        TextOutA(dc, x0, y, shown.data(), static_cast<int>(shown.size()));
        if (showSel && s0 < L.End && s1 > L.Start) {
            size_t a = std::max(s0, L.Start), b = std::min(s1, L.End);
            int xa = x0 + SpanWidth(E, L.Start, a), xb = x0 + SpanWidth(E, L.Start, b);
            RECT sr{xa, y, xb, y + lh};
            FillRect(dc, &sr, GetSysColor(COLOR_HIGHLIGHT));
            std::string part = Shown(E, a, b);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc, xa, y, part.data(), static_cast<int>(part.size()));
        }
    }
    RECT cr;
    if (E.Focused && enabled && E.Anchor == E.Caret && CaretShownIn(E.Wnd, &cr))
        FillRect(dc, &cr, fg);
    RestoreDC(dc, saved);
    if (!Given)
        EndPaint(E.Wnd, &ps);
}

void PaintBorder(HWND Wnd)
{
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_EXSTYLE));
    if (!(style & WS_BORDER) && !(ex & WS_EX_CLIENTEDGE))
        return;
    RECT wr;
    GetWindowRect(Wnd, &wr);
    // GetWindowRect answers in screen coordinates but a window context starts at the window's
    // corner, so just the size is kept: 100,50..300,80 becomes 0,0..200,30.
    RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    HDC dc = GetWindowDC(Wnd);
    if (!dc)
        return;
    if (style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (ex & WS_EX_CLIENTEDGE) {
        // sunken: shadow above and left, light below and right, twice
        auto edge = [&](COLORREF TopLeft, COLORREF BottomRight) {
            // The top and left strips stop a pixel short, which leaves the top right and bottom
            // left corners to the second colour. Shrinking r afterwards puts the next call's ring
            // inside this one.
            RECT t{r.left, r.top, r.right - 1, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom - 1};
            RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rt{r.right - 1, r.top, r.right, r.bottom};
            FillRect(dc, &t, TopLeft);
            FillRect(dc, &l, TopLeft);
            FillRect(dc, &b, BottomRight);
            FillRect(dc, &rt, BottomRight);
            InflateRect(&r, -1, -1);
        };
        edge(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        edge(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    ReleaseDC(Wnd, dc);
}

} // namespace win::edit
