// The "Edit" window class: its window procedure and its registration; the
// rest of the class is in the units that WinEditInternal.h lists.
#include "win/WinEdit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "WinEditInternal.h"

namespace win {

namespace edit {

namespace {

// Keeps the text, selection, scrolling and painting of an edit control, one state object per
// window, and answers the window, clipboard and EM_* messages from it. The state is put in GStates
// at WM_NCCREATE, looked up through StateOf for later messages and erased at WM_NCDESTROY; a
// window without one gets default handling. Changes to text, size, font or format rectangle go
// through Reflow, which must come before ClampScroll, and usually end in Redraw. Calls that can
// run other windows' code may destroy this window, so the handlers check it again before touching
// the state. RegisterEditClass makes the class known, and GetEditScrollState lets outsiders read
// the scroll state.
LRESULT EditProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    if (Msg == WM_NCCREATE) {
        auto st = std::make_unique<TEditState>();
        st->Wnd = Wnd;
        auto *cs = reinterpret_cast<CREATESTRUCTA *>(Lp);
        DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
        // ES_PASSWORD counts only for a single-line edit; with ES_MULTILINE the text stays
        // readable.
        if ((style & ES_PASSWORD) && !(style & ES_MULTILINE))
            st->PasswordChar = '*';
        if (style & ES_MULTILINE)
            st->Limit = EditDefaultLimit;
        // The raw pointer is taken before the move, which leaves st empty. The state object itself
        // stays where it is, so e remains valid.
        TEditState *e = st.get();
        // The state goes into the map before the default handling, so a message sent to the window
        // during that call already finds it.
        GStates[Wnd] = std::move(st);
        LRESULT r = DefWindowProcA(Wnd, Msg, Wp, Lp);
        if (cs && cs->lpszName)
            e->Text = ApplyCase(*e, cs->lpszName);
        SyncWindowText(*e);
        Reflow(*e);
        return r;
    }
    TEditState *e = StateOf(Wnd);
    if (!e)
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    // E refers to the object owned by GStates. It dangles once the entry is erased, so code after
    // a call that may destroy the window must check first or use only Wnd.
    TEditState &E = *e;
    switch (Msg) {
    case WM_NCDESTROY:
        if (GetCaretOwnerIs(Wnd))
            DestroyCaret();
        // This frees the state behind E; the default call after it uses only the message's own
        // arguments.
        GStates.erase(Wnd);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_CREATE:
        Reflow(E);
        ClampScroll(E);
        return 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
        Reflow(E);
        ClampScroll(E);
        Redraw(E);
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_SETTEXT: {
        const char *t = Lp ? reinterpret_cast<const char *>(Lp) : "";
        E.Text = ApplyCase(E, t);
        // New text starts from scratch: caret and scroll at the beginning, nothing to undo, not
        // modified. The old positions could lie past the end of a shorter text.
        E.Anchor = E.Caret = 0;
        E.XOffset = 0;
        E.TopLine = 0;
        E.CanUndo = false;
        E.TypingRun = false;
        E.Modified = false;
        E.PreferredX = -1;
        SyncWindowText(E);
        Reflow(E);
        ClampScroll(E);
        Redraw(E);
        // a multi-line edit does not report text set by its program
        if (!IsMulti(E)) {
            Notify(Wnd, EN_UPDATE);
            // The EN_UPDATE handler of the parent may destroy the edit, so EN_CHANGE is sent only
            // if the window is still there.
            if (IsWindow(Wnd))
                Notify(Wnd, EN_CHANGE);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        char *buf = reinterpret_cast<char *>(Lp);
        int max = static_cast<int>(Wp);
        if (!buf || max <= 0)
            return 0;
        // One byte of the buffer is kept for the closing zero: with room for 5, "abcdefg" gives
        // "abcd" and a result of 4.
        size_t n = std::min(static_cast<size_t>(max - 1), E.Text.size());
        std::memcpy(buf, E.Text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(E.Text.size());
    case WM_SETFONT:
        // wParam points to a LOGFONTA, which is copied, so the caller's structure need not outlive
        // the call. Widths is emptied for either outcome, as its entries belong to the font used
        // before.
        if (Wp) {
            E.Widths.clear();
            E.Font = *reinterpret_cast<const LOGFONTA *>(Wp);
            E.HasFont = true;
            E.Measure.SelectFont(E.Font);
        } else {
            E.HasFont = false;
            E.Widths.clear();
            E.Measure.SelectFont(LOGFONTA());
            E.Measure.State().FontSelected = false;
            E.Measure.State().Face.reset();
        }
        Reflow(E);
        ClampScroll(E);
        if (Lp)
            Redraw(E);
        return 0;
    case WM_GETFONT:
        // The pointer leads into the state, so it is good only while the window lives, and what it
        // shows changes with the next WM_SETFONT.
        return E.HasFont ? reinterpret_cast<LRESULT>(&E.Font) : 0;
    case WM_SETFOCUS:
        E.Focused = true;
        CreateCaret(Wnd, nullptr, 1, LineHeight(E));
        Redraw(E);
        // A new caret starts hidden, so it must be shown; this comes after the redraw.
        ShowCaret(Wnd);
        Notify(Wnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        E.Focused = false;
        // The caret may already belong to another window, which must not lose it here.
        if (GetCaretOwnerIs(Wnd))
            DestroyCaret();
        E.PendingLead = 0;
        if (E.Tracking) {
            // Tracking ends before the capture is released, so the WM_CAPTURECHANGED that a
            // release brings finds the drag already over.
            StopTracking(E);
            if (GetCapture() == Wnd)
                ReleaseCapture();
        }
        Redraw(E);
        Notify(Wnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(E);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (IsMulti(E))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETCURSOR:
        if (LOWORD(static_cast<UINT_PTR>(Lp)) == HTCLIENT) {
            SetCursor(IDC_IBEAM);
            return TRUE;
        }
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_KEYDOWN:
        OnKeyDown(E, static_cast<int>(Wp));
        return 0;
    case WM_CHAR:
        OnChar(E, static_cast<unsigned char>(Wp & 0xFF));
        return 0;
    case WM_IME_CHAR: {
        unsigned char hi = static_cast<unsigned char>((Wp >> 8) & 0xFF), lo = static_cast<unsigned char>(Wp & 0xFF);
        // A double-byte character goes in as two bytes, high byte first: 0xC4E3 becomes 0xC4, then
        // 0xE3. A zero high byte means a single-byte character.
        if (hi)
            OnChar(E, hi);
        // Handling the first byte may have destroyed the window or replaced its state; the second
        // byte is then dropped.
        if (IsWindow(Wnd) && StateOf(Wnd) == e)
            OnChar(E, lo);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != Wnd) {
            SetFocus(Wnd);
            // SetFocus runs focus handlers, which may destroy this window or move the focus on.
            // The click is then given up, since E may be gone.
            if (!IsWindow(Wnd) || StateOf(Wnd) != e || GetFocus() != Wnd)
                return 0;
        }
        size_t p = PosFromPoint(E, GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp));
        E.PreferredX = -1;
        // A double click selects a word and returns before tracking and capture begin, so it
        // starts no drag.
        if (Msg == WM_LBUTTONDBLCLK) {
            SelectWordAt(E, p);
            return 0;
        }
        SetCaret(E, p, (Wp & MK_SHIFT) != 0);
        E.Tracking = true;
        SetCapture(Wnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (E.Tracking && GetCapture() == Wnd)
            TrackTo(E, POINT{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)});
        return 0;
    case WM_TIMER:
        if (Wp == AutoScrollTimer) {
            // A tick that arrives after the capture has gone elsewhere ends the tracking instead
            // of scrolling on.
            if (E.Tracking && GetCapture() == Wnd)
                AutoScrollStep(E);
            else
                StopTracking(E);
            return 0;
        }
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_LBUTTONUP:
        if (E.Tracking) {
            StopTracking(E);
            if (GetCapture() == Wnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        StopTracking(E);
        return 0;
    case WM_MOUSEWHEEL:
        if (IsMulti(E)) {
            // The division drops part notches: a delta of 240 is 2 notches and moves up 6 lines,
            // while 60 moves nothing.
            int notches = GET_WHEEL_DELTA_WPARAM(Wp) / 120;
            E.TopLine -= notches * 3;
            ClampScroll(E);
            Redraw(E);
            return 0;
        }
        return DefWindowProcA(Wnd, Msg, Wp, Lp);
    case WM_VSCROLL:
        if (IsMulti(E))
            ScrollLines(E, LOWORD(Wp), static_cast<int16_t>(HIWORD(Wp)));
        return 0;
    case WM_HSCROLL:
        if (IsMulti(E))
            ScrollHorz(E, LOWORD(Wp), static_cast<int16_t>(HIWORD(Wp)));
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills the background
    case WM_PAINT:
    case WM_PRINTCLIENT:
        PaintEdit(E, reinterpret_cast<HDC>(Wp));
        return 0;
    case WM_NCPAINT: {
        LRESULT r = DefWindowProcA(Wnd, Msg, Wp, Lp);
        // The border is painted after the default handling, so it lies on top of what that drew.
        PaintBorder(Wnd);
        return r;
    }
    case WM_CUT:
        Cut(E);
        return 0;
    case WM_COPY:
        Copy(E);
        return 0;
    case WM_PASTE:
        Paste(E);
        return 0;
    case WM_CLEAR:
        ClearSel(E);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        return Undo(E) ? TRUE : FALSE;
    case EM_CANUNDO:
        return E.CanUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        E.CanUndo = false;
        E.TypingRun = false;
        return 0;
    case EM_GETSEL: {
        size_t a = SelMin(E), b = SelMax(E);
        if (Wp)
            *reinterpret_cast<DWORD *>(Wp) = static_cast<DWORD>(a);
        if (Lp)
            *reinterpret_cast<DWORD *>(Lp) = static_cast<DWORD>(b);
        // The result has 16 bits for each end, so a larger position gives -1; the full values are
        // still stored through the two pointers.
        if (a > 0xFFFF || b > 0xFFFF)
            return -1;
        return MAKELPARAM(static_cast<int>(a), static_cast<int>(b)) & 0xFFFFFFFF;
    }
    case EM_SETSEL: {
        int a = static_cast<int>(static_cast<int32_t>(Wp)), b = static_cast<int>(static_cast<int32_t>(Lp));
        if (a < 0) { // take the selection away, the caret stays
            E.Anchor = E.Caret;
        } else {
            size_t n = E.Text.size();
            E.Anchor = Snap(E, std::min(static_cast<size_t>(a), n));
            // A negative end means the end of the text, so 0 and -1 select everything. In 10 bytes
            // of text, 3 and 100 are cut to 3 and 10 before Snap. The start may exceed the end:
            // the anchor then lies behind the caret.
            E.Caret = Snap(E, b < 0 ? n : std::min(static_cast<size_t>(b), n));
        }
        E.TypingRun = false;
        E.PreferredX = -1;
        ScrollToCaret(E);
        Redraw(E);
        return 0;
    }
    case EM_REPLACESEL: {
        const char *t = Lp ? reinterpret_cast<const char *>(Lp) : "";
        ReplaceAndNotify(E, SelMin(E), SelMax(E), t, Wp != 0, false);
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero asks for the largest limit of the edit's kind, not for an empty edit.
        E.Limit = Wp ? static_cast<UINT>(Wp) : (IsMulti(E) ? EditMultiLineMaxLimit : EditSingleLineMaxLimit);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(E.Limit);
    case EM_SETPASSWORDCHAR: {
        if (IsMulti(E))
            return 0;
        E.PasswordChar = static_cast<char>(Wp & 0xFF);
        DWORD st = StyleOf(E);
        // The style bit follows the character: a zero character clears ES_PASSWORD, any other sets
        // it.
        st = E.PasswordChar ? (st | ES_PASSWORD) : (st & ~static_cast<DWORD>(ES_PASSWORD));
        SetWindowLongPtrA(Wnd, GWL_STYLE, static_cast<LONG_PTR>(st));
        // Changing the style sends messages, WM_STYLECHANGED among them, so the state is checked
        // before it is used again.
        if (IsWindow(Wnd) && StateOf(Wnd) == e) {
            ClampScroll(E);
            ScrollToCaret(E);
            Redraw(E);
        }
        return 0;
    }
    case EM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(E.PasswordChar);
    case EM_SETREADONLY: {
        DWORD st = StyleOf(E);
        st = Wp ? (st | ES_READONLY) : (st & ~static_cast<DWORD>(ES_READONLY));
        SetWindowLongPtrA(Wnd, GWL_STYLE, static_cast<LONG_PTR>(st));
        if (IsWindow(Wnd) && StateOf(Wnd) == e)
            Redraw(E);
        return TRUE;
    }
    case EM_GETMODIFY:
        return E.Modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        E.Modified = Wp != 0;
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(E.Lines.size());
    case EM_LINEINDEX: {
        int line = static_cast<int>(static_cast<int32_t>(Wp));
        // A negative line means the caret's line, whereas EM_LINEFROMCHAR takes the start of the
        // selection for a negative position.
        if (line < 0)
            line = LineOf(E, E.Caret);
        if (line >= static_cast<int>(E.Lines.size()))
            return -1;
        return static_cast<LRESULT>(E.Lines[static_cast<size_t>(line)].Start);
    }
    case EM_LINEFROMCHAR: {
        int pos = static_cast<int>(static_cast<int32_t>(Wp));
        if (pos < 0)
            return LineOf(E, SelMin(E));
        return LineOf(E, std::min(static_cast<size_t>(pos), E.Text.size()));
    }
    case EM_LINELENGTH: {
        int pos = static_cast<int>(static_cast<int32_t>(Wp));
        if (pos < 0) { // the unselected bytes of the lines the selection touches
            const TLine &a = E.Lines[static_cast<size_t>(LineOf(E, SelMin(E)))];
            const TLine &b = E.Lines[static_cast<size_t>(LineOf(E, SelMax(E)))];
            // With a first line starting at 0, a last line ending at 12 and 2 to 9 selected, this
            // gives 2 + 3 = 5. The inner min keeps the unsigned subtraction from wrapping when the
            // selection reaches past the line's End.
            return static_cast<LRESULT>((SelMin(E) - a.Start) + (b.End - std::min(b.End, SelMax(E))));
        }
        const TLine &L = E.Lines[static_cast<size_t>(LineOf(E, std::min(static_cast<size_t>(pos), E.Text.size())))];
        return static_cast<LRESULT>(L.End - L.Start);
    }
    case EM_GETLINE: {
        int line = IsMulti(E) ? static_cast<int>(static_cast<int32_t>(Wp)) : 0;
        char *buf = reinterpret_cast<char *>(Lp);
        if (!buf || line < 0 || line >= static_cast<int>(E.Lines.size()))
            return 0;
        WORD room;
        // The caller passes the buffer's size in its first two bytes. It must be read before the
        // text overwrites it, and memcpy does so whatever the buffer's alignment. No closing zero
        // is written, so the caller needs the returned count.
        std::memcpy(&room, buf, sizeof room);
        const TLine &L = E.Lines[static_cast<size_t>(line)];
        size_t n = std::min<size_t>(room, L.End - L.Start);
        std::memcpy(buf, E.Text.data() + L.Start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE:
        if (IsMulti(E))
            return E.TopLine;
        // A single-line edit answers with the position of the first character visible at the left
        // edge, not with a line number.
        return static_cast<LRESULT>(PosInLine(E, 0, FormatRect(E).left));
    case EM_LINESCROLL:
        if (!IsMulti(E))
            return FALSE;
        E.TopLine += static_cast<int>(static_cast<int32_t>(Lp));
        // Wrapped text has no sideways scrolling. Otherwise wParam counts average character
        // widths: 4 at a width of 8 moves XOffset by 32. ClampScroll then limits both directions.
        if (!Wraps(E))
            E.XOffset +=
                static_cast<int>(static_cast<int32_t>(Wp)) * std::max<int>(1, E.Measure.TextMetrics().tmAveCharWidth);
        ClampScroll(E);
        Redraw(E);
        return TRUE;
    case EM_SCROLL: {
        if (!IsMulti(E) || Wp > ScPageDown)
            return FALSE;
        int moved = ScrollLines(E, static_cast<int>(Wp), 0);
        return MAKELPARAM(moved, TRUE) & 0xFFFFFFFF;
    }
    case EM_SCROLLCARET:
        ScrollToCaret(E);
        Redraw(E);
        return TRUE;
    case EM_GETRECT:
        if (Lp)
            *reinterpret_cast<RECT *>(Lp) = FormatRect(E);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (Lp) {
            E.Format = *reinterpret_cast<const RECT *>(Lp);
            E.FormatSet = true;
        } else
            E.FormatSet = false;
        Reflow(E);
        ClampScroll(E);
        if (Msg == EM_SETRECT)
            Redraw(E);
        return 0;
    case EM_SETMARGINS: {
        int l = LOWORD(static_cast<UINT_PTR>(Lp)), r = HIWORD(static_cast<UINT_PTR>(Lp));
        // EC_USEFONTINFO has both margin bits set, so the two tests below then store 1 on each
        // side.
        if (Wp == EC_USEFONTINFO)
            l = r = 1;
        if (Wp & EC_LEFTMARGIN)
            E.LeftMargin = l;
        if (Wp & EC_RIGHTMARGIN)
            E.RightMargin = r;
        Reflow(E);
        ClampScroll(E);
        Redraw(E);
        return 0;
    }
    case EM_GETMARGINS:
        return MAKELPARAM(E.LeftMargin, E.RightMargin) & 0xFFFFFFFF;
    case EM_POSFROMCHAR: {
        size_t pos = static_cast<size_t>(Wp);
        // The position just after the last character counts as outside, so an empty text gives -1
        // for any position.
        if (pos >= E.Text.size())
            return -1;
        POINT p = PointOf(E, Snap(E, pos));
        return MAKELPARAM(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        size_t p = PosFromPoint(E, GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp));
        return MAKELPARAM(static_cast<int>(p), LineOf(E, p)) & 0xFFFFFFFF;
    }
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

} // namespace

} // namespace edit

void RegisterEditClass()
{
    static std::once_flag once;
    // Every caller may ask for the registration, from any thread; only the first call performs it.
    std::call_once(once, [] {
        WNDCLASSA c;
        c.lpszClassName = "Edit";
        // Without CS_DBLCLKS the window would get a second WM_LBUTTONDOWN instead of
        // WM_LBUTTONDBLCLK, and words could not be selected by double click.
        c.style = CS_DBLCLKS;
        c.hCursor = IDC_IBEAM;
        c.lpfnWndProc = MakeProcInstance(&edit::EditProc);
        RegisterClassA(&c);
    });
}

// Copies the scroll state out, so the caller holds a snapshot that later scrolling does not
// change. For a window that has no edit state it returns false and leaves State as it was.
bool GetEditScrollState(HWND Edit, TEditScrollState &State)
{
    edit::TEditState *e = edit::StateOf(Edit);
    if (!e)
        return false;
    State = e->Scroll;
    return true;
}

} // namespace win
