// The non-client frame: its geometry, default painting and hit test, the
// move/size loop, system commands and the default window procedure.
#include "win/WinUserInternal.h"
#include "win/WinMessageLoop.h"

namespace win {

namespace user {

// The smallest size the move/size loop gives a window unless it says otherwise.
constexpr int MinTrackWidth = 112;
constexpr int MinTrackHeight = 27;

// ---------------------------------------------------------------- non-client geometry

int FrameThickness(DWORD Style, DWORD ExStyle)
{
    // The first matching style wins, widest first. WS_CAPTION contains the WS_DLGFRAME bit, so a
    // captioned window without WS_THICKFRAME gets 3. The client edge is added on top: a thick
    // frame with it gives 6.
    int t = 0;
    if (Style & WS_THICKFRAME)
        t = 4;
    else if (Style & WS_DLGFRAME)
        t = 3;
    else if (Style & WS_BORDER)
        t = 1;
    if (ExStyle & WS_EX_CLIENTEDGE)
        t += 2;
    return t;
}
bool HasCaption(DWORD Style)
{
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Testing for nonzero would take a window
    // with only a border for a captioned one.
    return (Style & WS_CAPTION) == WS_CAPTION;
}

// The window procedure shrinks the window rectangle in place, and the result is stored relative to
// the window's corner. With a plain thick frame and no bars, (100,50)-(300,250) shrinks to
// (104,54)-(296,246) and is kept as (4,4)-(196,196).
void RecalcClient(TWindow *Wnd)
{
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = Wnd->Rect;
    Send(Wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
    RECT c = p.rgrc[0];
    // A window smaller than its frame would give an inverted rectangle; this makes it empty
    // instead.
    c.right = std::max(c.left, c.right);
    c.bottom = std::max(c.top, c.bottom);
    OffsetRect(&c, -Wnd->Rect.left, -Wnd->Rect.top);
    Wnd->Client = c;
}

// The surface covers the whole window, frame included, and child windows are skipped. SetSize is
// called only when the size really differs.
void ResizeSurface(TWindow *Wnd)
{
    if (Wnd->Parent || !Wnd->Surface)
        return;
    int w = std::max(0, WidthOf(Wnd->Rect)), h = std::max(0, HeightOf(Wnd->Rect));
    if (w != Wnd->Surface->Width() || h != Wnd->Surface->Height())
        Wnd->Surface->SetSize(w, h);
}

// ---------------------------------------------------------------- move / size loop

void MoveSizeLoop(TThreadState &S, TWindow *Wnd, WPARAM Cmd, LPARAM StartPoint)
{
    // Messages dispatched by the loop can destroy the window, so the handle is kept to test for
    // that; Wnd must not be used after such a dispatch until IsWindow has passed.
    HWND h = H(Wnd);
    bool sizing = (Cmd & 0xFFF0) == SC_SIZE;
    int edge = static_cast<int>(Cmd & 0x000F);
    // A size command without a valid edge leaves before any message is sent or capture taken.
    if (sizing && (edge < static_cast<int>(WMSZ_LEFT) || edge > static_cast<int>(WMSZ_BOTTOMRIGHT)))
        return;
    // the point where the button went down (the cursor may be further on)
    POINT start{GET_X_LPARAM(StartPoint), GET_Y_LPARAM(StartPoint)};
    if (!StartPoint)
        GetCursorPos(&start);
    // Every step starts again from this rectangle plus the total distance from start, so clamping
    // in one step does not build up in the next. Escape also restores it.
    RECT orig = Wnd->Rect; // parent coordinates (screen for top-level)
    Send(Wnd, WM_ENTERSIZEMOVE);
    SetCapture(h);
    // For a caption drag the low bits hold HTCAPTION, which is 2 like WMSZ_RIGHT, so these four
    // flags mean something only when sizing is true.
    bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    auto apply = [&](RECT R) {
        SetWindowPos(h, nullptr, R.left, R.top, WidthOf(R), HeightOf(R), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const TMessageLoopScope loop;
    for (;;) {
        // Capture is what keeps the loop going: any handler that releases it or gives it to
        // another window ends the drag.
        if (!IsWindow(h) || GetCapture() != h)
            break;
        MSG m;
        if (!PeekInternal(S, &m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        // This inner loop has taken the quit message off the queue, so it is posted again for the
        // outer loop to end as well.
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_MOUSEMOVE && m.hwnd == h) {
            int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
            RECT r = orig;
            if (!sizing) {
                OffsetRect(&r, dx, dy);
                // The handler gets a pointer to r and can change the proposed rectangle before it
                // is applied.
                Send(Wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
            } else {
                if (left)
                    r.left += dx;
                if (right)
                    r.right += dx;
                if (top)
                    r.top += dy;
                if (bottom)
                    r.bottom += dy;
                MINMAXINFO mm;
                // The limits are filled in before the send, so a window that leaves
                // WM_GETMINMAXINFO alone keeps these defaults.
                mm.ptMinTrackSize = POINT{MinTrackWidth, MinTrackHeight};
                mm.ptMaxTrackSize =
                    POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 12, GetSystemMetrics(SM_CYVIRTUALSCREEN) + 12};
                RECT wa;
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
                mm.ptMaxSize = POINT{WidthOf(wa), HeightOf(wa)};
                mm.ptMaxPosition = POINT{wa.left, wa.top};
                Send(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
                // std::clamp needs its low bound not above its high one, so a maximum that a
                // handler set below the minimum is raised to it.
                int w =
                    std::clamp(WidthOf(r), static_cast<int>(mm.ptMinTrackSize.x),
                               std::max(static_cast<int>(mm.ptMinTrackSize.x), static_cast<int>(mm.ptMaxTrackSize.x)));
                int hh =
                    std::clamp(HeightOf(r), static_cast<int>(mm.ptMinTrackSize.y),
                               std::max(static_cast<int>(mm.ptMinTrackSize.y), static_cast<int>(mm.ptMaxTrackSize.y)));
                // The dragged edge takes up the clamping and the opposite one stays put. Dragging
                // the left edge to 450 with the right at 500 asks for width 50; the default
                // minimum of 112 puts left at 388.
                if (left)
                    r.left = r.right - w;
                else
                    r.right = r.left + w;
                if (top)
                    r.top = r.bottom - hh;
                else
                    r.bottom = r.top + hh;
                Send(Wnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
            }
            apply(r);
            continue;
        }
        // Either button ends the drag. The window stays where the last mouse move put it, as it
        // does for Return below.
        if ((m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP) && m.hwnd == h)
            break;
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
            apply(orig);
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_RETURN))
            break;
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            continue; // other mouse input is swallowed while moving
        // Everything else is dispatched as usual, so painting and other windows go on during the
        // drag.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // Capture may already belong to another window, and releasing it then would take it from that
    // window.
    if (GetCapture() == h)
        ReleaseCapture();
    if (TWindow *w = W(h))
        Send(w, WM_EXITSIZEMOVE);
}

// ---------------------------------------------------------------- default non-client painting

void DefaultNcPaint(TWindow *Wnd)
{
    int t = FrameThickness(Wnd->Style, Wnd->ExStyle);
    bool caption = HasCaption(Wnd->Style);
    if (t == 0 && !caption)
        return;
    HDC dc = MakeDC(Wnd, false, nullptr);
    RECT r{0, 0, WidthOf(Wnd->Rect), HeightOf(Wnd->Rect)};
    // The window area minus the client area. Clipped to it, the fill and frame of the whole
    // rectangle r below leave the client's pixels alone.
    TRegionData nc = TRegionData::Combine(TRegionData::FromRect(r), TRegionData::FromRect(Wnd->Client), RGN_DIFF);
    TRegionData clip = nc;
    // The region was built in window coordinates, so it is moved by the viewport origin before
    // being combined with the clip.
    POINT vo = dc->State().ViewportOrg;
    clip.Offset(vo.x, vo.y);
    if (dc->State().Clip)
        dc->State().Clip = TRegionData::Combine(*dc->State().Clip, clip, RGN_AND);
    dc->FillRectColor(r, GetSysColor(COLOR_BTNFACE));
    dc->FrameRectColor(r, GetSysColor(COLOR_WINDOWFRAME));
    if (caption) {
        // The band ends where the client begins. A child gets no caption height from the default
        // WM_NCCALCSIZE, so without other changes its band is empty and the title is skipped.
        RECT cap{t, t, r.right - t, Wnd->Client.top};
        // Judged by the root, so a captioned child takes the colours of its top-level window's
        // state.
        bool active = Root(Wnd)->Handle() == Me().Active;
        dc->FillRectColor(cap, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        // the window's title in the band, bold, cut with an ellipsis
        if (!Wnd->Text.empty() && cap.bottom > cap.top) {
            LOGFONTA font;
            font.lfHeight = -12;
            font.lfWeight = FW_BOLD;
            dc->SelectFont(font);
            dc->State().TextColor = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
            dc->State().BkMode = TRANSPARENT;
            RECT text{cap.left + 4, cap.top, cap.right - 4, cap.bottom};
            dc->DrawText(Wnd->Text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
    }
    ReleaseDC(H(Wnd), dc);
}

} // namespace user

using namespace user;

// Follow-up messages such as WM_SYSCOMMAND, WM_CLOSE, WM_MOVE and WM_SIZE go out through Send
// instead of being handled inline, so a window's own procedure can step in before the default for
// each one runs.
LRESULT DefWindowProcA(HWND Hwnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    TWindow *w = W(Hwnd);
    if (!w)
        return 0;
    TThreadState &s = Me();
    switch (Msg) {
    case WM_NCCREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTA *>(Lp);
        if (cs && cs->lpszName)
            w->Text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        // Lp can be read as a RECT for either value of Wp, because the first rectangle is the
        // first member of NCCALCSIZE_PARAMS.
        RECT *r = reinterpret_cast<RECT *>(Lp);
        int t = FrameThickness(w->Style, w->ExStyle);
        r->left += t;
        r->right -= t;
        r->top += t;
        r->bottom -= t;
        if (HasCaption(w->Style) && !(w->Style & WS_CHILD))
            r->top += GetSystemMetrics(SM_CYCAPTION);
        // Comes last, so the scroll bars take their room from what the frame and caption have
        // left.
        scroll::NcCalcSize(Hwnd, w->Style, r);
        return 0;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        RECT wr = ScreenRect(w);
        if (!PtInRect(&wr, p))
            return HTNOWHERE;
        // The tests run from the inside out: client, scroll bars, sizing edges, caption, then
        // plain border for whatever remains.
        POINT co = ClientOrigin(w);
        RECT cr{co.x, co.y, co.x + WidthOf(w->Client), co.y + HeightOf(w->Client)};
        if (PtInRect(&cr, p))
            return HTCLIENT;
        if (LRESULT bar = scroll::NcHitTest(Hwnd, p))
            return bar;
        int t = FrameThickness(w->Style, w->ExStyle);
        if (w->Style & WS_THICKFRAME) {
            // Corners reach 16 pixels along each edge although the frame is thinner, which makes
            // them easier to grab. A point 2 below the top and 10 from the left is HTTOPLEFT; at
            // 20 from the left it is HTTOP.
            const int corner = 16;
            bool l = p.x < wr.left + t, r = p.x >= wr.right - t, tp = p.y < wr.top + t, b = p.y >= wr.bottom - t;
            bool lc = p.x < wr.left + corner, rc = p.x >= wr.right - corner;
            bool tc = p.y < wr.top + corner, bc = p.y >= wr.bottom - corner;
            if ((tp && lc) || (l && tc))
                return HTTOPLEFT;
            if ((tp && rc) || (r && tc))
                return HTTOPRIGHT;
            if ((b && lc) || (l && bc))
                return HTBOTTOMLEFT;
            if ((b && rc) || (r && bc))
                return HTBOTTOMRIGHT;
            if (l)
                return HTLEFT;
            if (r)
                return HTRIGHT;
            if (tp)
                return HTTOP;
            if (b)
                return HTBOTTOM;
        }
        if (HasCaption(w->Style) && p.y < co.y && p.y >= wr.top + t)
            return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCLBUTTONDOWN: {
        LRESULT code = static_cast<LRESULT>(Wp);
        if (code == HTCAPTION)
            return Send(w, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOVE) | static_cast<WPARAM>(HTCAPTION), Lp);
        if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
            // Indexed by hit code from HTLEFT, so the order must follow the HT values.
            // HTBOTTOMRIGHT is 17 and HTLEFT 10, so index 7 gives WMSZ_BOTTOMRIGHT, which
            // MoveSizeLoop reads back from the low four bits.
            static const WPARAM edges[] = {WMSZ_LEFT,     WMSZ_RIGHT,  WMSZ_TOP,        WMSZ_TOPLEFT,
                                           WMSZ_TOPRIGHT, WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT};
            return Send(w, WM_SYSCOMMAND, SC_SIZE + edges[code - HTLEFT], Lp);
        }
        scroll::NcTrack(Hwnd, code, POINT{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)});
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        // The second of two quick clicks on a scroll bar arrives as a double click; treating it as
        // a press keeps fast clicking from losing every other step.
        if (static_cast<LRESULT>(Wp) == HTHSCROLL || static_cast<LRESULT>(Wp) == HTVSCROLL)
            return DefWindowProcA(Hwnd, WM_NCLBUTTONDOWN, Wp, Lp);
        if (static_cast<LRESULT>(Wp) == HTCAPTION && (w->Style & WS_MAXIMIZEBOX) && !(w->Style & WS_CHILD))
            return Send(w, WM_SYSCOMMAND, w->Maximized ? SC_RESTORE : SC_MAXIMIZE, Lp);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry the edge or hit code and are masked off to find the command;
        // MoveSizeLoop gets the full Wp.
        switch (Wp & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
            // A minimized or maximized window must be restored before it can be moved or sized.
            if (!w->Minimized && !w->Maximized)
                MoveSizeLoop(s, w, Wp, Lp);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(Hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(Hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(Hwnd, SW_RESTORE);
            return 0;
        case SC_CLOSE:
            // WM_CLOSE is sent rather than the window destroyed here, so its procedure can refuse.
            if (!(w->Class && (w->Class->Style & CS_NOCLOSE)))
                Send(w, WM_CLOSE);
            return 0;
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(Hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        if (Wp == static_cast<WPARAM>(VK_F4) && (Lp & KF_ALTDOWN_BIT)) {
            TWindow *top = Root(w);
            // Posted, not sent, so the key message is finished before the window can be destroyed.
            PostMessageA(H(top), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (Wp == static_cast<WPARAM>(VK_F10) && (s.KeyState[VK_SHIFT] & 0x80))
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), static_cast<LPARAM>(-1)); // keyboard context menu
        return 0;
    case WM_KEYUP:
        if (Wp == static_cast<WPARAM>(VK_APPS))
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), static_cast<LPARAM>(-1));
        return 0;
    case WM_SYSCHAR:
        // up the parent chain, so that the top-level window's own procedure
        // sees it (Alt+Space opens its window menu there)
        if (w->Parent)
            return Send(w->Parent, WM_SYSCHAR, Wp, Lp);
        if (Wp == ' ')
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_SETICON: {
        // the window keeps a big and a small icon; the answer is the old one
        const char *slot = Wp == ICON_SMALL ? "WinIconSmall" : "WinIconBig";
        void *old = GetPropA(Hwnd, slot);
        // A zero icon removes the property, so a later WM_GETICON finds none.
        if (Lp)
            SetPropA(Hwnd, slot, reinterpret_cast<void *>(Lp));
        else
            RemovePropA(Hwnd, slot);
        w->NcPaintNeeded = true;
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
        void *big = GetPropA(Hwnd, "WinIconBig"), *small = GetPropA(Hwnd, "WinIconSmall");
        if (Wp == ICON_BIG)
            return reinterpret_cast<LRESULT>(big);
        if (Wp == ICON_SMALL)
            return reinterpret_cast<LRESULT>(small);
        // Only this request falls back to the big icon; ICON_SMALL above answers null when no
        // small one is set.
        return reinterpret_cast<LRESULT>(small ? small : big); // ICON_SMALL2
    }
    case WM_SYSKEYUP:
        if (Wp == static_cast<WPARAM>(VK_MENU) && s.AltAlone) {
            // Cleared before the send, so messages handled during SC_KEYMENU do not find the flag
            // still set.
            s.AltAlone = false;
            Send(Root(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(Wp);
        if (!dc || !w->Class)
            return 0;
        COLORREF c = CLR_INVALID;
        // An explicit colour wins over the brush. Background holds a system colour index plus one,
        // so that zero can mean none: COLOR_BTNFACE, 15, is stored as 16. With neither, the answer
        // 0 says that nothing was erased.
        if (w->Class->BackgroundColor != CLR_INVALID)
            c = w->Class->BackgroundColor;
        else if (w->Class->Background > 0)
            c = GetSysColor(w->Class->Background - 1);
        if (c == CLR_INVALID)
            return 0;
        RECT r{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
        dc->FillRectColor(r, c);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Nothing is drawn, but the pair is still needed: by the Win32 contract it validates the
        // update region, which would otherwise keep asking for WM_PAINT.
        BeginPaint(Hwnd, &ps);
        EndPaint(Hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT:
        DefaultNcPaint(w);
        scroll::NcPaint(Hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto *wp = reinterpret_cast<WINDOWPOS *>(Lp);
        // WM_MOVE and WM_SIZE are derived here, so a procedure that handles WM_WINDOWPOSCHANGED
        // without passing it on does not get them from this step. The position is that of the
        // client area: Rect.left 100 and Client.left 4 give 104.
        if (!(wp->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, MAKELPARAM(w->Rect.left + w->Client.left, w->Rect.top + w->Client.top));
        if (!(wp->flags & SWP_NOSIZE))
            Send(w, WM_SIZE, w->Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(WidthOf(w->Client), HeightOf(w->Client)));
        return 0;
    }
    case WM_SETTEXT:
        w->Text = Lp ? reinterpret_cast<const char *>(Lp) : "";
        // a caption band shows the new title at once
        if (HasCaption(w->Style) && IsWindowVisible(Hwnd))
            Send(w, WM_NCPAINT, 1, 0);
        return TRUE;
    case WM_GETTEXT: {
        char *buf = reinterpret_cast<char *>(Lp);
        int max = static_cast<int>(Wp);
        if (!buf || max <= 0)
            return 0;
        // Room is kept for the terminator: "Hello" with a limit of 4 copies "Hel" and returns 3.
        int n = std::min(max - 1, static_cast<int>(w->Text.size()));
        std::memcpy(buf, w->Text.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->Text.size());
    case WM_SETCURSOR: {
        // Ancestors are asked first, and a nonzero answer means that one has dealt with the
        // cursor.
        if (w->Parent && Send(w->Parent, WM_SETCURSOR, Wp, Lp))
            return TRUE;
        // The cast keeps the sign, since hit codes such as HTERROR are negative.
        int code = static_cast<int16_t>(LOWORD(static_cast<UINT_PTR>(Lp)));
        HCURSOR c = IDC_ARROW;
        switch (code) {
        case HTCLIENT:
            // FALSE tells the sender that no cursor was set; a child asking its parent then goes
            // on to its own class cursor.
            if (!w->Class || !w->Class->Cursor)
                return FALSE;
            c = w->Class->Cursor;
            break;
        case HTLEFT:
        case HTRIGHT:
            c = IDC_SIZEWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            c = IDC_SIZENS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            c = IDC_SIZENWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            c = IDC_SIZENESW;
            break;
        }
        SetCursor(c);
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        if (w->Parent) {
            // A nonzero answer from the parent chain decides; zero leaves the choice to the
            // default below.
            LRESULT r = Send(w->Parent, WM_MOUSEACTIVATE, Wp, Lp);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(Wp) != WA_INACTIVE && !w->Minimized) {
            TWindow *f = W(s.Focus);
            // Focus already inside this window is left alone, so a handler that has put it on a
            // child keeps its choice.
            if (!f || Root(f) != w)
                SetFocus(Hwnd);
        }
        return 0;
    case WM_NCACTIVATE:
        // The caption colour depends on the active state, so the frame is marked for repainting.
        w->NcPaintNeeded = true;
        return TRUE;
    case WM_CANCELMODE:
        if (s.Capture == Hwnd)
            ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // Climbs one parent at a time through Send, so each ancestor's procedure can handle it;
        // the root answers 0.
        if (w->Parent)
            return Send(w->Parent, Msg, Wp, Lp);
        return 0;
    case WM_RBUTTONUP: {
        // the release of the right button asks for the context menu
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        // The release carries client coordinates, while WM_CONTEXTMENU takes screen ones.
        ClientToScreen(Hwnd, &p);
        Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_GETMINMAXINFO:
    case WM_GETDLGCODE:
        // Returning without touching the MINMAXINFO keeps the limits the sender filled in.
        return 0;
    }
    return 0;
}

} // namespace win
