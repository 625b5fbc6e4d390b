// The "Edit" window class. The layout is a list of display lines over the
// text (one for a single-line edit; for a multi-line edit the hard lines
// split at "\r\n" and, when it wraps, further at the width of the format
// rectangle). Positions are byte offsets; every place that moves or cuts at
// a position goes through Snap/NextPos/PrevPos, which know double-byte
// characters and line breaks.
#include "win/WinEdit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "win/WinGbkText.h"
#include "win/WinClipboard.h"
#include "win/WinFont.h"

// The window scroll bars of a multi-line edit follow its scroll state once
// the window system has them.
#if __has_include("win/WinScroll.h")
#include "win/WinScroll.h"
#define GH_EDIT_WINDOW_SCROLL_BARS 1
#else
#define GH_EDIT_WINDOW_SCROLL_BARS 0
#endif

namespace win {

namespace {

// Scroll request codes of WM_HSCROLL / WM_VSCROLL / EM_SCROLL.
enum : int {
    ScLineUp = 0,
    ScLineDown = 1,
    ScPageUp = 2,
    ScPageDown = 3,
    ScThumbPosition = 4,
    ScThumbTrack = 5,
    ScTop = 6,
    ScBottom = 7
};

// While the mouse selects beyond the text's edge, the selection grows by a
// timer of this id and period.
constexpr UINT_PTR AutoScrollTimer = 0xED17;
constexpr UINT AutoScrollPeriod = 100;

// An answer to WM_CTLCOLOR* that carries its background colour.
constexpr LRESULT CtlColorHasBrush = 0x01000000;

struct TLine
{
    size_t Start = 0; // first byte
    size_t End = 0;   // one past the last byte shown (a line break is not shown)
};

struct TEditState
{
    HWND Wnd = nullptr;
    std::string Text;
    size_t Anchor = 0; // the fixed end of the selection
    size_t Caret = 0;  // the moving end, where the caret is
    UINT Limit = EditDefaultLimit;
    char PasswordChar = 0;
    bool Modified = false;
    bool Focused = false;
    bool Tracking = false; // selecting with the mouse
    POINT TrackPoint;      // where the pointer was last, while selecting
    bool AutoScrolling = false;
    unsigned char PendingLead = 0;
    // one level of undo: the state before the last change
    bool CanUndo = false;
    std::string UndoText;
    size_t UndoAnchor = 0, UndoCaret = 0;
    bool TypingRun = false; // consecutive typed characters undo as one
    LOGFONTA Font;
    bool HasFont = false;
    TDeviceContext Measure;                           // no surface: measures text with the font
    mutable std::unordered_map<unsigned, int> Widths; // of single characters, for the font
    int LeftMargin = 1, RightMargin = 1;
    RECT Format;
    bool FormatSet = false;
    int XOffset = 0; // pixels scrolled to the left
    int TopLine = 0; // first visible display line
    int PreferredX = -1;
    std::vector<TLine> Lines;
    TEditScrollState Scroll;
    bool InScrollUpdate = false;
};

thread_local std::map<HWND, std::unique_ptr<TEditState>> States;

TEditState *StateOf(HWND Wnd)
{
    auto it = States.find(Wnd);
    return it == States.end() ? nullptr : it->second.get();
}

DWORD StyleOf(const TEditState &E)
{
    return static_cast<DWORD>(GetWindowLongPtrA(E.Wnd, GWL_STYLE));
}
bool IsMulti(const TEditState &E)
{
    return (StyleOf(E) & ES_MULTILINE) != 0;
}
bool IsReadOnly(const TEditState &E)
{
    return (StyleOf(E) & ES_READONLY) != 0;
}
bool Masked(const TEditState &E)
{
    return E.PasswordChar != 0 && !IsMulti(E);
}

int LineHeight(const TEditState &E)
{
    return std::max<int>(1, E.Measure.TextMetrics().tmHeight);
}

int Width(const TEditState &E, std::string_view S)
{
    if (S.empty())
        return 0;
    if (S.size() <= 2) { // one character: remembered per font
        unsigned key = static_cast<unsigned char>(S[0]) | (S.size() == 2 ? static_cast<unsigned char>(S[1]) << 8 : 0u);
        auto it = E.Widths.find(key);
        if (it != E.Widths.end())
            return it->second;
        int w = static_cast<int>(E.Measure.TextExtent(S).cx);
        E.Widths.emplace(key, w);
        return w;
    }
    return static_cast<int>(E.Measure.TextExtent(S).cx);
}

bool IsBreakAt(std::string_view T, size_t I)
{
    return I + 1 < T.size() && T[I] == '\r' && T[I + 1] == '\n';
}

bool IsTrailByte(unsigned char C)
{
    return C >= 0x40 && C <= 0xFE && C != 0x7F;
}

// Bytes of the character at I (a boundary): a line break of a multi-line
// text is one character of two bytes; a lead byte makes a character only
// with a byte that can follow it, so a stray lead byte never swallows a
// line break, a digit or a blank.
size_t CharLen(std::string_view T, size_t I, bool Multi)
{
    if (I >= T.size())
        return 0;
    if (Multi && IsBreakAt(T, I))
        return 2;
    if (IsGbkLeadByte(static_cast<unsigned char>(T[I])) && I + 1 < T.size() &&
        IsTrailByte(static_cast<unsigned char>(T[I + 1])))
        return 2;
    return 1;
}
size_t CharLen(const TEditState &E, size_t I)
{
    return CharLen(E.Text, I, IsMulti(E));
}

// ---------------------------------------------------------------- positions

// The start of the hard line holding Pos (a line break belongs to the line
// it ends): character boundaries are known from there.
size_t HardLineStart(const TEditState &E, size_t Pos)
{
    if (!IsMulti(E) || Pos < 2)
        return 0;
    size_t b = E.Text.rfind("\r\n", Pos - 2);
    return b == std::string::npos ? 0 : b + 2;
}

// The start of the character that holds byte Pos (Pos itself at a boundary).
size_t Snap(const TEditState &E, size_t Pos)
{
    Pos = std::min(Pos, E.Text.size());
    size_t i = HardLineStart(E, Pos);
    while (i < Pos) {
        size_t n = CharLen(E, i);
        if (i + n > Pos)
            break;
        i += n;
    }
    return i;
}

size_t NextPos(const TEditState &E, size_t Pos)
{
    return std::min(E.Text.size(), Pos + CharLen(E, Pos));
}

size_t PrevPos(const TEditState &E, size_t Pos)
{
    if (Pos == 0)
        return 0;
    size_t from = HardLineStart(E, Pos);
    if (from == Pos) // just after a line break
        return Pos - 2;
    size_t prev = from;
    for (size_t i = from; i < Pos;) {
        prev = i;
        i += CharLen(E, i);
    }
    return prev;
}

// Character classes for word moves: 0 blank, 1 single-byte, 2 double-byte.
int CharClass(const TEditState &E, size_t Pos)
{
    unsigned char c = static_cast<unsigned char>(E.Text[Pos]);
    if (c <= ' ')
        return 0;
    return CharLen(E, Pos) == 2 ? 2 : 1;
}

// ---------------------------------------------------------------- layout

RECT FormatRect(const TEditState &E)
{
    RECT c;
    GetClientRect(E.Wnd, &c);
    if (E.FormatSet)
        return E.Format;
    RECT r{E.LeftMargin, 0, std::max<LONG>(E.LeftMargin, c.right - E.RightMargin), c.bottom};
    if (IsMulti(E))
        r.top = std::min<LONG>(1, c.bottom);
    else
        r.top = std::max(0, (static_cast<int>(c.bottom) - LineHeight(E)) / 2);
    return r;
}

bool Wraps(const TEditState &E)
{
    DWORD s = StyleOf(E);
    return (s & ES_MULTILINE) && !(s & ES_AUTOHSCROLL) && !(s & WS_HSCROLL);
}

// The bytes a text shows (one mask character a character for a password).
std::string ShownOf(const TEditState &E, std::string_view T)
{
    if (!Masked(E))
        return std::string(T);
    size_t n = 0;
    for (size_t i = 0; i < T.size(); i += CharLen(T, i, false))
        ++n;
    return std::string(n, E.PasswordChar);
}

std::string Shown(const TEditState &E, size_t From, size_t To)
{
    return ShownOf(E, std::string_view(E.Text).substr(From, To - From));
}

// Widths add up character by character (the drawing advances the same way).
int SpanWidth(const TEditState &E, size_t From, size_t To)
{
    if (Masked(E)) {
        size_t n = 0;
        for (size_t i = From; i < To; i += CharLen(E, i))
            ++n;
        return static_cast<int>(n) * Width(E, std::string_view(&E.PasswordChar, 1));
    }
    int w = 0;
    for (size_t i = From; i < To;) {
        size_t n = std::min(CharLen(E, i), To - i);
        w += Width(E, std::string_view(E.Text).substr(i, n));
        i += n;
    }
    return w;
}

void WrapParagraph(TEditState &E, size_t From, size_t To, int Avail)
{
    size_t s = From;
    for (;;) {
        int w = 0;
        size_t i = s, lastBreak = std::string::npos;
        while (i < To) {
            size_t n = CharLen(E, i);
            int cw = Width(E, std::string_view(E.Text).substr(i, n));
            if (E.Text[i] == ' ') { // blanks hang past the edge
                w += cw;
                i += n;
                lastBreak = i;
                continue;
            }
            if (w + cw > Avail && i > s)
                break;
            if (n == 2 && i > s)
                lastBreak = i; // a line may break before a double-byte character
            w += cw;
            i += n;
            if (n == 2)
                lastBreak = i;
        }
        if (i >= To) {
            E.Lines.push_back(TLine{s, To});
            return;
        }
        size_t brk = lastBreak != std::string::npos && lastBreak > s ? lastBreak : i;
        E.Lines.push_back(TLine{s, brk});
        s = brk;
    }
}

void Reflow(TEditState &E)
{
    E.Lines.clear();
    if (!IsMulti(E)) {
        E.Lines.push_back(TLine{0, E.Text.size()});
        return;
    }
    RECT f = FormatRect(E);
    int avail = std::max<int>(1, f.right - f.left);
    bool wrap = Wraps(E);
    size_t s = 0;
    for (;;) {
        size_t b = E.Text.find("\r\n", s);
        size_t e = b == std::string::npos ? E.Text.size() : b;
        if (wrap)
            WrapParagraph(E, s, e, avail);
        else
            E.Lines.push_back(TLine{s, e});
        if (b == std::string::npos)
            break;
        s = b + 2;
    }
}

int LineOf(const TEditState &E, size_t Pos)
{
    int n = static_cast<int>(E.Lines.size());
    for (int i = n - 1; i > 0; --i)
        if (E.Lines[static_cast<size_t>(i)].Start <= Pos)
            return i;
    return 0;
}

int VisibleLines(const TEditState &E)
{
    RECT f = FormatRect(E);
    return std::max(1, static_cast<int>(f.bottom - f.top) / LineHeight(E));
}

// Offset of a line's text from the format rectangle's left edge (centred
// and right-aligned lines that fit).
int AlignOffset(const TEditState &E, const TLine &L)
{
    DWORD s = StyleOf(E) & (ES_CENTER | ES_RIGHT);
    if (!s)
        return 0;
    RECT f = FormatRect(E);
    int room = static_cast<int>(f.right - f.left) - SpanWidth(E, L.Start, L.End);
    if (room <= 0)
        return 0;
    return s & ES_CENTER ? room / 2 : room - 1;
}

// Client coordinates of the top-left of the character at Pos.
POINT PointOf(const TEditState &E, size_t Pos)
{
    int line = LineOf(E, Pos);
    const TLine &L = E.Lines[static_cast<size_t>(line)];
    RECT f = FormatRect(E);
    POINT p;
    p.x = f.left - E.XOffset + AlignOffset(E, L) + SpanWidth(E, L.Start, std::min(Pos, L.End));
    p.y = f.top + (line - E.TopLine) * LineHeight(E);
    return p;
}

size_t PosInLine(const TEditState &E, int Line, int X)
{
    const TLine &L = E.Lines[static_cast<size_t>(Line)];
    RECT f = FormatRect(E);
    int rel = X - (static_cast<int>(f.left) - E.XOffset + AlignOffset(E, L));
    int acc = 0;
    for (size_t i = L.Start; i < L.End;) {
        size_t n = CharLen(E, i);
        int cw = SpanWidth(E, i, i + n);
        if (rel < acc + cw / 2 + cw % 2)
            return i;
        acc += cw;
        i += n;
    }
    return L.End;
}

size_t PosFromPoint(const TEditState &E, int X, int Y)
{
    RECT f = FormatRect(E);
    int line = 0;
    if (IsMulti(E)) {
        int rel = Y - static_cast<int>(f.top);
        int row = rel < 0 ? -1 - (-rel - 1) / LineHeight(E) : rel / LineHeight(E);
        line = std::clamp(E.TopLine + row, 0, static_cast<int>(E.Lines.size()) - 1);
    }
    return PosInLine(E, line, X);
}

int MaxLineWidth(const TEditState &E)
{
    int w = 0;
    for (const TLine &L : E.Lines)
        w = std::max(w, SpanWidth(E, L.Start, L.End));
    return w;
}

void UpdateScrollState(TEditState &E)
{
    RECT f = FormatRect(E);
    TEditScrollState &s = E.Scroll;
    s.VMax = static_cast<int>(E.Lines.size()) - 1;
    s.VPage = VisibleLines(E);
    s.VPos = E.TopLine;
    s.HMax = MaxLineWidth(E);
    s.HPage = static_cast<int>(f.right - f.left);
    s.HPos = E.XOffset;
#if GH_EDIT_WINDOW_SCROLL_BARS
    // the window's own bars show the same state; they stay shown (disabled
    // when there is nothing to scroll), so the client area keeps its size
    if (E.InScrollUpdate)
        return;
    E.InScrollUpdate = true;
    HWND wnd = E.Wnd;
    DWORD style = StyleOf(E);
    TEditScrollState now = s;
    if (style & WS_VSCROLL) {
        SCROLLINFO si;
        si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        si.nMax = now.VMax;
        si.nPage = static_cast<UINT>(now.VPage);
        si.nPos = now.VPos;
        SetScrollInfo(wnd, SB_VERT, &si, TRUE);
    }
    if ((style & WS_HSCROLL) && StateOf(wnd) == &E) {
        SCROLLINFO si;
        si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        si.nMax = now.HMax;
        si.nPage = static_cast<UINT>(now.HPage);
        si.nPos = now.HPos;
        SetScrollInfo(wnd, SB_HORZ, &si, TRUE);
    }
    if (StateOf(wnd) == &E)
        E.InScrollUpdate = false;
#endif
}

void ClampScroll(TEditState &E)
{
    int lines = static_cast<int>(E.Lines.size());
    if (IsMulti(E))
        E.TopLine = std::clamp(E.TopLine, 0, std::max(0, lines - VisibleLines(E)));
    else
        E.TopLine = 0;
    RECT f = FormatRect(E);
    int fw = static_cast<int>(f.right - f.left);
    int widest = IsMulti(E) ? MaxLineWidth(E) : SpanWidth(E, 0, E.Text.size());
    if (Wraps(E))
        E.XOffset = 0;
    else
        E.XOffset = std::clamp(E.XOffset, 0, std::max(0, widest - fw + 1));
    UpdateScrollState(E);
}

void ScrollToCaret(TEditState &E)
{
    int line = LineOf(E, E.Caret);
    if (IsMulti(E)) {
        int vis = VisibleLines(E);
        if (line < E.TopLine)
            E.TopLine = line;
        else if (line >= E.TopLine + vis)
            E.TopLine = line - vis + 1;
    }
    if (!Wraps(E)) {
        const TLine &L = E.Lines[static_cast<size_t>(line)];
        RECT f = FormatRect(E);
        int fw = static_cast<int>(f.right - f.left);
        int cx = SpanWidth(E, L.Start, std::min(E.Caret, L.End));
        if (cx < E.XOffset)
            E.XOffset = cx;
        else if (cx - E.XOffset >= fw)
            E.XOffset = cx - fw + 1;
    }
    ClampScroll(E);
}

// ---------------------------------------------------------------- changes

bool GetCaretOwnerIs(HWND Wnd);

void Notify(HWND Wnd, WORD Code)
{
    HWND parent = GetParent(Wnd);
    if (!parent)
        return;
    int id = static_cast<int>(GetWindowLongPtrA(Wnd, GWL_ID));
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, Code), reinterpret_cast<LPARAM>(Wnd));
}

void Redraw(TEditState &E)
{
    InvalidateRect(E.Wnd, nullptr, FALSE);
    if (E.Focused && GetCaretOwnerIs(E.Wnd) && !E.Lines.empty()) {
        POINT p = PointOf(E, E.Caret);
        SetCaretPos(p.x, p.y);
    }
}

void SyncWindowText(TEditState &E)
{
    DefWindowProcA(E.Wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(E.Text.c_str()));
}

std::string ApplyCase(const TEditState &E, std::string S)
{
    DWORD st = StyleOf(E);
    if (st & ES_UPPERCASE)
        return AnsiUpperCase(S);
    if (st & ES_LOWERCASE)
        return AnsiLowerCase(S);
    return S;
}

// The longest prefix of S, ending at a character boundary (a line break
// counts as one character), of at most Max bytes.
size_t FitBytes(const std::string &S, size_t Max)
{
    size_t i = 0;
    while (i < S.size()) {
        size_t n = CharLen(S, i, true);
        if (i + n > Max)
            break;
        i += n;
    }
    return i;
}

struct TChangeResult
{
    bool Changed = false;
    bool Truncated = false;
};

// Replaces [From, To) by Insert: the case style applies, a single-line edit
// takes the text up to its first line break, and the limit (and, for a
// single-line edit that does not scroll, the width) cuts Insert at a
// character boundary.
TChangeResult Replace(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing)
{
    TChangeResult r;
    From = Snap(E, From);
    To = Snap(E, To);
    if (From > To)
        std::swap(From, To);
    if (!IsMulti(E)) {
        size_t cut = Insert.find_first_of("\r\n");
        if (cut != std::string::npos)
            Insert.resize(cut);
    }
    Insert = ApplyCase(E, std::move(Insert));
    size_t kept = E.Text.size() - (To - From);
    size_t room = E.Limit > kept ? E.Limit - kept : 0;
    if (Insert.size() > room) {
        Insert.resize(FitBytes(Insert, room));
        r.Truncated = true;
    }
    if (!IsMulti(E) && !(StyleOf(E) & ES_AUTOHSCROLL) && !Insert.empty()) {
        // a single-line edit that does not scroll takes what fits its width
        RECT f = FormatRect(E);
        int fw = static_cast<int>(f.right - f.left);
        std::string rest = E.Text.substr(0, From) + E.Text.substr(To);
        size_t n = Insert.size();
        while (n > 0) {
            std::string t = rest;
            t.insert(From, Insert, 0, n);
            if (Width(E, ShownOf(E, t)) < fw)
                break;
            n = FitBytes(Insert, n - 1);
            r.Truncated = true;
        }
        Insert.resize(n);
    }
    if (Insert.empty() && From == To)
        return r;
    bool merge = Typing && E.TypingRun && E.CanUndo && From == To && From == E.Caret && E.Anchor == E.Caret;
    if (CanUndo && !merge) {
        E.UndoText = E.Text;
        E.UndoAnchor = E.Anchor;
        E.UndoCaret = E.Caret;
        E.CanUndo = true;
    } else if (!CanUndo)
        E.CanUndo = false; // an older step would now undo this change too
    E.TypingRun = Typing;
    E.Text.replace(From, To - From, Insert);
    E.Anchor = E.Caret = From + Insert.size();
    E.Modified = true;
    E.PreferredX = -1;
    SyncWindowText(E);
    Reflow(E);
    ScrollToCaret(E);
    Redraw(E);
    r.Changed = true;
    return r;
}

// Runs a change and then tells the parent (nothing of the state is used
// after the notifications: a handler may destroy the window).
void ReplaceAndNotify(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing)
{
    HWND wnd = E.Wnd;
    TChangeResult r = Replace(E, From, To, std::move(Insert), CanUndo, Typing);
    if (r.Changed) {
        Notify(wnd, EN_UPDATE);
        if (IsWindow(wnd))
            Notify(wnd, EN_CHANGE);
    }
    if (r.Truncated && IsWindow(wnd))
        Notify(wnd, EN_MAXTEXT);
}

size_t SelMin(const TEditState &E)
{
    return std::min(E.Anchor, E.Caret);
}
size_t SelMax(const TEditState &E)
{
    return std::max(E.Anchor, E.Caret);
}

void SetCaret(TEditState &E, size_t Pos, bool Extend)
{
    E.Caret = Snap(E, Pos);
    if (!Extend)
        E.Anchor = E.Caret;
    E.TypingRun = false;
    ScrollToCaret(E);
    Redraw(E);
}

void Copy(TEditState &E)
{
    // a password never leaves the box
    if (Masked(E) || E.Anchor == E.Caret)
        return;
    SetClipboardText(E.Wnd, E.Text.substr(SelMin(E), SelMax(E) - SelMin(E)));
}

void ClearSel(TEditState &E)
{
    if (IsReadOnly(E) || E.Anchor == E.Caret)
        return;
    ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string(), true, false);
}

void Cut(TEditState &E)
{
    if (Masked(E) || IsReadOnly(E))
        return;
    Copy(E);
    ClearSel(E);
}

void Paste(TEditState &E)
{
    if (IsReadOnly(E))
        return;
    std::string t;
    if (!GetClipboardText(E.Wnd, t) || t.empty())
        return;
    ReplaceAndNotify(E, SelMin(E), SelMax(E), t, true, false);
}

bool Undo(TEditState &E)
{
    if (!E.CanUndo || IsReadOnly(E))
        return false;
    std::swap(E.Text, E.UndoText);
    std::swap(E.Anchor, E.UndoAnchor);
    std::swap(E.Caret, E.UndoCaret);
    E.Anchor = Snap(E, E.Anchor);
    E.Caret = Snap(E, E.Caret);
    E.TypingRun = false;
    E.Modified = true;
    HWND wnd = E.Wnd;
    SyncWindowText(E);
    Reflow(E);
    ScrollToCaret(E);
    Redraw(E);
    Notify(wnd, EN_UPDATE);
    if (IsWindow(wnd))
        Notify(wnd, EN_CHANGE);
    return true;
}

// ---------------------------------------------------------------- input

bool KeyDown(int Key) // the key is down as of the message being handled
{
    return GetKeyState(Key) < 0;
}

size_t WordLeft(const TEditState &E, size_t Pos)
{
    while (Pos > 0) {
        size_t p = PrevPos(E, Pos);
        if (IsMulti(E) && IsBreakAt(E.Text, p))
            return Pos == p + 2 ? p : Pos;
        if (CharClass(E, p) != 0)
            break;
        Pos = p;
    }
    if (Pos == 0)
        return 0;
    int cls = CharClass(E, PrevPos(E, Pos));
    while (Pos > 0) {
        size_t p = PrevPos(E, Pos);
        if ((IsMulti(E) && IsBreakAt(E.Text, p)) || CharClass(E, p) != cls)
            break;
        Pos = p;
    }
    return Pos;
}

size_t WordRight(const TEditState &E, size_t Pos)
{
    size_t n = E.Text.size();
    if (Pos >= n)
        return n;
    if (IsMulti(E) && IsBreakAt(E.Text, Pos))
        return Pos + 2;
    int cls = CharClass(E, Pos);
    while (Pos < n && !(IsMulti(E) && IsBreakAt(E.Text, Pos)) && CharClass(E, Pos) == cls && cls != 0)
        Pos = NextPos(E, Pos);
    while (Pos < n && !(IsMulti(E) && IsBreakAt(E.Text, Pos)) && CharClass(E, Pos) == 0)
        Pos = NextPos(E, Pos);
    return Pos;
}

void SelectWordAt(TEditState &E, size_t Pos)
{
    Pos = Snap(E, Pos);
    const TLine &L = E.Lines[static_cast<size_t>(LineOf(E, Pos))];
    if (Pos >= L.End) {
        if (Pos == L.Start)
            return SetCaret(E, Pos, false);
        Pos = PrevPos(E, Pos);
    }
    int cls = CharClass(E, Pos);
    size_t a = Pos, b = NextPos(E, Pos);
    while (a > L.Start) {
        size_t p = PrevPos(E, a);
        if (CharClass(E, p) != cls)
            break;
        a = p;
    }
    while (b < L.End && CharClass(E, b) == cls)
        b = NextPos(E, b);
    E.Anchor = a;
    E.Caret = b;
    E.TypingRun = false;
    ScrollToCaret(E);
    Redraw(E);
}

void VerticalMove(TEditState &E, int Lines, bool Extend)
{
    int line = LineOf(E, E.Caret);
    int target = std::clamp(line + Lines, 0, static_cast<int>(E.Lines.size()) - 1);
    int x = E.PreferredX >= 0 ? E.PreferredX : static_cast<int>(PointOf(E, E.Caret).x) + E.XOffset;
    if (target == line) {
        // Windows keeps the caret when there is no line to go to
        return;
    }
    size_t p = PosInLine(E, target, x - E.XOffset);
    SetCaret(E, p, Extend);
    E.PreferredX = x;
}

void OnKeyDown(TEditState &E, int Vk)
{
    bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
    bool multi = IsMulti(E);
    switch (Vk) {
    case VK_LEFT:
        if (!shift && E.Anchor != E.Caret)
            return SetCaret(E, SelMin(E), false);
        E.PreferredX = -1;
        return SetCaret(E, ctrl ? WordLeft(E, E.Caret) : PrevPos(E, E.Caret), shift);
    case VK_RIGHT:
        if (!shift && E.Anchor != E.Caret)
            return SetCaret(E, SelMax(E), false);
        E.PreferredX = -1;
        return SetCaret(E, ctrl ? WordRight(E, E.Caret) : NextPos(E, E.Caret), shift);
    case VK_UP:
    case VK_DOWN:
        if (!multi) {
            E.PreferredX = -1;
            return SetCaret(E, Vk == VK_UP ? PrevPos(E, E.Caret) : NextPos(E, E.Caret), shift);
        }
        return VerticalMove(E, Vk == VK_UP ? -1 : 1, shift);
    case VK_PRIOR:
    case VK_NEXT:
        if (!multi)
            return;
        return VerticalMove(E, (Vk == VK_PRIOR ? -1 : 1) * VisibleLines(E), shift);
    case VK_HOME:
    case VK_END: {
        E.PreferredX = -1;
        if (ctrl || !multi)
            return SetCaret(E, Vk == VK_HOME ? 0 : E.Text.size(), shift);
        const TLine &L = E.Lines[static_cast<size_t>(LineOf(E, E.Caret))];
        return SetCaret(E, Vk == VK_HOME ? L.Start : L.End, shift);
    }
    case VK_DELETE:
        if (IsReadOnly(E))
            return;
        if (shift)
            return Cut(E);
        if (E.Anchor != E.Caret)
            return ClearSel(E);
        if (E.Caret < E.Text.size())
            ReplaceAndNotify(E, E.Caret, NextPos(E, E.Caret), std::string(), true, false);
        return;
    case VK_INSERT:
        if (ctrl)
            return Copy(E);
        if (shift)
            return Paste(E);
        return;
    }
}

void OnChar(TEditState &E, unsigned char C)
{
    if (E.PendingLead) {
        unsigned char lead = E.PendingLead;
        E.PendingLead = 0;
        if (IsTrailByte(C)) {
            if (IsReadOnly(E) || (StyleOf(E) & ES_NUMBER))
                return;
            ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string{static_cast<char>(lead), static_cast<char>(C)}, true,
                             true);
            return;
        }
    }
    switch (C) {
    case 1: // Ctrl+A
        E.Anchor = 0;
        E.Caret = E.Text.size();
        ScrollToCaret(E);
        Redraw(E);
        return;
    case 3: // Ctrl+C
        return Copy(E);
    case 22: // Ctrl+V
        return Paste(E);
    case 24: // Ctrl+X
        return Cut(E);
    case 26: // Ctrl+Z
        Undo(E);
        return;
    }
    if (IsReadOnly(E))
        return;
    if (C == 8) {
        if (E.Anchor != E.Caret)
            return ClearSel(E);
        if (E.Caret > 0)
            ReplaceAndNotify(E, PrevPos(E, E.Caret), E.Caret, std::string(), true, false);
        return;
    }
    bool multi = IsMulti(E);
    if (C == '\r') {
        if (multi)
            ReplaceAndNotify(E, SelMin(E), SelMax(E), "\r\n", true, false);
        return;
    }
    if (C == '\t') {
        if (multi)
            ReplaceAndNotify(E, SelMin(E), SelMax(E), "\t", true, true);
        return;
    }
    if (C < 0x20 || C == 0x7F)
        return;
    if (IsGbkLeadByte(C)) {
        E.PendingLead = C; // the second byte follows in the next WM_CHAR
        return;
    }
    if ((StyleOf(E) & ES_NUMBER) && !(C >= '0' && C <= '9'))
        return;
    ReplaceAndNotify(E, SelMin(E), SelMax(E), std::string(1, static_cast<char>(C)), true, true);
}

// ---------------------------------------------------------------- painting

// Paints into Given (WM_PRINTCLIENT, or WM_PAINT with a device context)
// or, without one, into the window between BeginPaint and EndPaint.
void PaintEdit(TEditState &E, HDC Given)
{
    PAINTSTRUCT ps;
    HDC dc = Given ? Given : BeginPaint(E.Wnd, &ps);
    if (!dc)
        return;
    int saved = SaveDC(dc);
    bool enabled = IsWindowEnabled(E.Wnd) != FALSE;
    bool ro = IsReadOnly(E);
    COLORREF bk = GetSysColor(enabled && !ro ? COLOR_WINDOW : COLOR_BTNFACE);
    COLORREF fg = GetSysColor(COLOR_WINDOWTEXT);
    SetTextColor(dc, fg);
    SetBkColor(dc, bk);
    HWND parent = GetParent(E.Wnd);
    if (parent && (StyleOf(E) & WS_CHILD)) {
        LRESULT r = SendMessageA(parent, enabled && !ro ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                 reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(E.Wnd));
        if (r) {
            fg = dc->State().TextColor;
            bk = (r & CtlColorHasBrush) ? static_cast<COLORREF>(r & 0xFFFFFF) : dc->State().BkColor;
        }
    }
    if (!IsWindow(E.Wnd) || StateOf(E.Wnd) != &E) {
        RestoreDC(dc, saved);
        return; // the parent destroyed us while answering (its paint ended with it)
    }
    if (!enabled)
        fg = GetSysColor(COLOR_GRAYTEXT);
    RECT c;
    GetClientRect(E.Wnd, &c);
    FillRect(dc, &c, bk);
    if (E.HasFont)
        dc->SelectFont(E.Font);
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

// ---------------------------------------------------------------- scrolling

int ScrollLines(TEditState &E, int Code, int Track)
{
    int before = E.TopLine, vis = VisibleLines(E);
    switch (Code) {
    case ScLineUp:
        E.TopLine -= 1;
        break;
    case ScLineDown:
        E.TopLine += 1;
        break;
    case ScPageUp:
        E.TopLine -= vis;
        break;
    case ScPageDown:
        E.TopLine += vis;
        break;
    case ScThumbPosition:
    case ScThumbTrack:
        E.TopLine = Track;
        break;
    case ScTop:
        E.TopLine = 0;
        break;
    case ScBottom:
        E.TopLine = static_cast<int>(E.Lines.size());
        break;
    default:
        return 0;
    }
    ClampScroll(E);
    if (E.TopLine != before)
        Redraw(E);
    return E.TopLine - before;
}

void ScrollHorz(TEditState &E, int Code, int Track)
{
    int step = std::max<int>(1, E.Measure.TextMetrics().tmAveCharWidth);
    RECT f = FormatRect(E);
    int page = std::max<int>(1, f.right - f.left);
    int before = E.XOffset;
    switch (Code) {
    case ScLineUp:
        E.XOffset -= step;
        break;
    case ScLineDown:
        E.XOffset += step;
        break;
    case ScPageUp:
        E.XOffset -= page;
        break;
    case ScPageDown:
        E.XOffset += page;
        break;
    case ScThumbPosition:
    case ScThumbTrack:
        E.XOffset = Track;
        break;
    case ScTop:
        E.XOffset = 0;
        break;
    case ScBottom:
        E.XOffset = MaxLineWidth(E);
        break;
    default:
        return;
    }
    ClampScroll(E);
    if (E.XOffset != before)
        Redraw(E);
}

// ---------------------------------------------------------------- selecting beyond the edge

void StopTracking(TEditState &E)
{
    if (E.AutoScrolling) {
        KillTimer(E.Wnd, AutoScrollTimer);
        E.AutoScrolling = false;
    }
    E.Tracking = false;
}

// Whether the point is beyond the edge the text scrolls past.
bool Beyond(const TEditState &E, POINT P)
{
    RECT f = FormatRect(E);
    bool sideways = !Wraps(E) && (P.x < f.left || P.x >= f.right);
    bool vertical = IsMulti(E) && (P.y < f.top || P.y >= f.bottom);
    return sideways || vertical;
}

void TrackTo(TEditState &E, POINT P)
{
    E.TrackPoint = P;
    // beyond an edge the selection reaches what shows there; the timer
    // takes it further
    RECT f = FormatRect(E);
    int x = P.x, y = P.y;
    if (!Wraps(E))
        x = std::clamp<int>(x, f.left, std::max<int>(f.left, f.right - 1));
    if (IsMulti(E))
        y = std::clamp<int>(y, f.top, static_cast<int>(f.top) + VisibleLines(E) * LineHeight(E) - 1);
    SetCaret(E, PosFromPoint(E, x, y), true);
    bool beyond = Beyond(E, P);
    if (beyond && !E.AutoScrolling) {
        SetTimer(E.Wnd, AutoScrollTimer, AutoScrollPeriod, nullptr);
        E.AutoScrolling = true;
    } else if (!beyond && E.AutoScrolling) {
        KillTimer(E.Wnd, AutoScrollTimer);
        E.AutoScrolling = false;
    }
}

// One step of the timer: a line up or down, or a character sideways.
void AutoScrollStep(TEditState &E)
{
    RECT f = FormatRect(E);
    POINT p = E.TrackPoint;
    if (IsMulti(E) && (p.y < f.top || p.y >= f.bottom)) {
        VerticalMove(E, p.y < f.top ? -1 : 1, true);
        return;
    }
    if (p.x < f.left)
        SetCaret(E, PrevPos(E, E.Caret), true);
    else if (p.x >= f.right)
        SetCaret(E, NextPos(E, E.Caret), true);
}

// ---------------------------------------------------------------- the procedure

LRESULT EditProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    if (Msg == WM_NCCREATE) {
        auto st = std::make_unique<TEditState>();
        st->Wnd = Wnd;
        auto *cs = reinterpret_cast<CREATESTRUCTA *>(Lp);
        DWORD style = cs ? static_cast<DWORD>(cs->style) : 0;
        if ((style & ES_PASSWORD) && !(style & ES_MULTILINE))
            st->PasswordChar = '*';
        if (style & ES_MULTILINE)
            st->Limit = EditDefaultLimit;
        TEditState *e = st.get();
        States[Wnd] = std::move(st);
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
    TEditState &E = *e;
    switch (Msg) {
    case WM_NCDESTROY:
        if (GetCaretOwnerIs(Wnd))
            DestroyCaret();
        States.erase(Wnd);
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
        size_t n = std::min(static_cast<size_t>(max - 1), E.Text.size());
        std::memcpy(buf, E.Text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(E.Text.size());
    case WM_SETFONT:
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
        return E.HasFont ? reinterpret_cast<LRESULT>(&E.Font) : 0;
    case WM_SETFOCUS:
        E.Focused = true;
        CreateCaret(Wnd, nullptr, 1, LineHeight(E));
        Redraw(E);
        ShowCaret(Wnd);
        Notify(Wnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        E.Focused = false;
        if (GetCaretOwnerIs(Wnd))
            DestroyCaret();
        E.PendingLead = 0;
        if (E.Tracking) {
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
        if (hi)
            OnChar(E, hi);
        if (IsWindow(Wnd) && StateOf(Wnd) == e)
            OnChar(E, lo);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != Wnd) {
            SetFocus(Wnd);
            if (!IsWindow(Wnd) || StateOf(Wnd) != e || GetFocus() != Wnd)
                return 0;
        }
        size_t p = PosFromPoint(E, GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp));
        E.PreferredX = -1;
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
        E.Limit = Wp ? static_cast<UINT>(Wp) : (IsMulti(E) ? EditMultiLineMaxLimit : EditSingleLineMaxLimit);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(E.Limit);
    case EM_SETPASSWORDCHAR: {
        if (IsMulti(E))
            return 0;
        E.PasswordChar = static_cast<char>(Wp & 0xFF);
        DWORD st = StyleOf(E);
        st = E.PasswordChar ? (st | ES_PASSWORD) : (st & ~static_cast<DWORD>(ES_PASSWORD));
        SetWindowLongPtrA(Wnd, GWL_STYLE, static_cast<LONG_PTR>(st));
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
        std::memcpy(&room, buf, sizeof room);
        const TLine &L = E.Lines[static_cast<size_t>(line)];
        size_t n = std::min<size_t>(room, L.End - L.Start);
        std::memcpy(buf, E.Text.data() + L.Start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE:
        if (IsMulti(E))
            return E.TopLine;
        return static_cast<LRESULT>(PosInLine(E, 0, FormatRect(E).left));
    case EM_LINESCROLL:
        if (!IsMulti(E))
            return FALSE;
        E.TopLine += static_cast<int>(static_cast<int32_t>(Lp));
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

void RegisterEditClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA c;
        c.lpszClassName = "Edit";
        c.style = CS_DBLCLKS;
        c.hCursor = IDC_IBEAM;
        c.lpfnWndProc = MakeProcInstance(&EditProc);
        RegisterClassA(&c);
    });
}

bool GetEditScrollState(HWND Edit, TEditScrollState &State)
{
    TEditState *e = StateOf(Edit);
    if (!e)
        return false;
    State = e->Scroll;
    return true;
}

// ================================================================ the caret

namespace {

struct TCaret
{
    HWND Wnd = nullptr;
    int Width = 0, Height = 0;
    POINT Pos;
    int HideCount = 1;
};
thread_local TCaret ThreadCaret;

void InvalidateCaret()
{
    const TCaret &c = ThreadCaret;
    if (!c.Wnd || !IsWindow(c.Wnd))
        return;
    RECT r{c.Pos.x, c.Pos.y, c.Pos.x + c.Width, c.Pos.y + c.Height};
    InvalidateRect(c.Wnd, &r, FALSE);
}

} // namespace

BOOL CreateCaret(HWND Wnd, void *Bitmap, int Width, int Height)
{
    if (!IsWindow(Wnd) || Bitmap)
        return FALSE;
    DestroyCaret();
    TCaret &c = ThreadCaret;
    c.Wnd = Wnd;
    c.Width = Width > 0 ? Width : 1;
    c.Height = Height > 0 ? Height : 1;
    c.Pos = POINT{};
    c.HideCount = 1;
    return TRUE;
}

BOOL DestroyCaret()
{
    TCaret &c = ThreadCaret;
    if (!c.Wnd)
        return FALSE;
    if (c.HideCount == 0)
        InvalidateCaret();
    c = TCaret();
    return TRUE;
}

BOOL ShowCaret(HWND Wnd)
{
    TCaret &c = ThreadCaret;
    if (!c.Wnd || (Wnd && Wnd != c.Wnd) || c.HideCount == 0)
        return FALSE;
    if (--c.HideCount == 0)
        InvalidateCaret();
    return TRUE;
}

BOOL HideCaret(HWND Wnd)
{
    TCaret &c = ThreadCaret;
    if (!c.Wnd || (Wnd && Wnd != c.Wnd))
        return FALSE;
    if (c.HideCount++ == 0)
        InvalidateCaret();
    return TRUE;
}

BOOL SetCaretPos(int X, int Y)
{
    TCaret &c = ThreadCaret;
    if (!c.Wnd)
        return FALSE;
    if (c.Pos.x == X && c.Pos.y == Y)
        return TRUE;
    if (c.HideCount == 0)
        InvalidateCaret();
    c.Pos = POINT{X, Y};
    if (c.HideCount == 0)
        InvalidateCaret();
    return TRUE;
}

BOOL GetCaretPos(POINT *Point)
{
    if (!Point)
        return FALSE;
    *Point = ThreadCaret.Pos;
    return ThreadCaret.Wnd ? TRUE : FALSE;
}

UINT GetCaretBlinkTime()
{
    return 530;
}

namespace {
bool GetCaretOwnerIs(HWND Wnd)
{
    return Wnd && ThreadCaret.Wnd == Wnd;
}
} // namespace

bool CaretShownIn(HWND Wnd, RECT *Rect)
{
    const TCaret &c = ThreadCaret;
    if (!Wnd || c.Wnd != Wnd || c.HideCount != 0)
        return false;
    if (Rect)
        *Rect = RECT{c.Pos.x, c.Pos.y, c.Pos.x + c.Width, c.Pos.y + c.Height};
    return true;
}

} // namespace win
