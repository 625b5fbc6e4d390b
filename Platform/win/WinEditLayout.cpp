// The "Edit" class: the state of each edit, text measurement, character
// positions, the display lines and the scroll state (WinEditInternal.h).
#include "WinEditInternal.h"

#include <algorithm>

#include "win/WinGbkText.h"

// The window scroll bars of a multi-line edit follow its scroll state once
// the window system has them.
#if __has_include("win/WinScroll.h")
#include "win/WinScroll.h"
#define GH_EDIT_WINDOW_SCROLL_BARS 1
#else
#define GH_EDIT_WINDOW_SCROLL_BARS 0
#endif

namespace win::edit {

thread_local std::map<HWND, std::unique_ptr<TEditState>> GStates;

TEditState *StateOf(HWND Wnd)
{
    auto it = GStates.find(Wnd);
    return it == GStates.end() ? nullptr : it->second.get();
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

} // namespace win::edit
