// The rich-text control: its life, layout, scrolling, painting and input.
// The document it shows (styles, positions, items, changes and undo) is
// in RichViewDoc.cpp.
#include "vcl/RichView.h"

#include <algorithm>
#include <string_view>

#include "vcl/Clipbrd.h"
#include "win/WinEdit.h"
#include "win/WinFont.h"
#include "win/WinScroll.h"

using namespace win;

namespace vcl {

namespace {

constexpr int ScrollStep = 16; // pixels of a line request and of a wheel notch's third

// The full-width space U+3000 is not a blank here: it counts as wide, so it takes up room and does
// not hang past the line's end.
bool IsSpace(char16_t C)
{
    return C == u' ' || C == u'\t';
}

// Wide characters (and pictures) may break a line before and after them.
bool IsWide(char16_t C)
{
    return C > 0x7F;
}

// Punctuation that never starts a line (closing marks, stops, commas) and
// marks that never end one (opening brackets and quotes): the line breaks
// one character earlier instead, as Chinese text is set.
bool NeverStartsALine(char16_t C)
{
    static constexpr std::u16string_view Marks = u"\u3002\uFF0C\u3001\uFF01\uFF1F\uFF1B\uFF1A\uFF09\u300B\u300D"
                                                 u"\u300F\u3011\u3015\u3009\u201D\u2019\u2026\uFF0E\uFF5E\u00B7"
                                                 u"\u30FB\uFF3D\uFF5D,.!?;:)]}";
    return Marks.find(C) != std::u16string_view::npos;
}

bool NeverEndsALine(char16_t C)
{
    static constexpr std::u16string_view Marks =
        u"\uFF08\u300A\u300C\u300E\u3010\u3014\u3008\u201C\u2018\uFF3B\uFF5B([{";
    return Marks.find(C) != std::u16string_view::npos;
}

void RegisterJumpCursor()
{
    // The static's initialiser runs once per process, so further controls do not load and register
    // the cursor again.
    static const bool Done = [] {
        SetCursorHandle(crJump, LoadCursorA(nullptr, IDC_HAND));
        return true;
    }();
    (void)Done;
}

} // namespace

// ---------------------------------------------------------------- life

TCustomRichViewEdit::TCustomRichViewEdit(TComponent *AOwner)
    : TCustomControl(AOwner), FOwnStyle(std::make_unique<TRVStyle>(nullptr))
{
    RegisterJumpCursor();
    // The document holds at least one paragraph from the start, because the caret and hit-test
    // code index FParas without testing for an empty list.
    FParas.resize(1);
    // Tag 0 is the empty string, entered in both the list and its reverse index so that the two
    // agree.
    FTags.push_back(std::string());
    FTagIndex.emplace(std::string(), 0);
    TabStop = true;
    DoubleBuffered = true;
    // Paint fills the whole client area itself, which is what makes the opaque flag true;
    // WM_ERASEBKGND relies on the same fact.
    ControlStyle |= csOpaque;
    SetBounds(0, 0, 185, 89);
}

TCustomRichViewEdit::~TCustomRichViewEdit()
{
    // The system caret belongs to the thread's message queue, not to this object, so it is given
    // up only if this control made it.
    if (FCaretCreated)
        DestroyCaret();
}

void TCustomRichViewEdit::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_VSCROLL;
}

void TCustomRichViewEdit::SetStyle(TRVStyle *Value)
{
    // The old style's notification is dropped before the pointer changes and the new one's is
    // requested after, so Notification hears only about the style in use.
    if (FStyle)
        FStyle->RemoveFreeNotification(this);
    FStyle = Value;
    if (FStyle)
        FStyle->FreeNotification(this);
    StylesChanged();
}

void TCustomRichViewEdit::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FStyle) {
        // Without this, FStyle would point at a freed component. It is cleared directly, since
        // SetStyle would first call back into the style being removed.
        FStyle = nullptr;
        StylesChanged();
    }
}

// Drops everything derived from the styles. A LayoutWidth of -1 matches no real width, as
// AvailWidth is at least 1, and FTopsValid = 0 makes the next EnsureLayout visit every paragraph.
// Call it after editing a style in place, or cached faces and widths stay in use.
void TCustomRichViewEdit::StylesChanged()
{
    FFaces.clear();
    FAdvances.clear();
    for (Para &p : FParas)
        p.LayoutWidth = -1;
    FTopsValid = 0;
    Changed();
}

// ---------------------------------------------------------------- layout

int TCustomRichViewEdit::AvailWidth()
{
    return std::max(1, ClientWidth() - LeftMargin - RightMargin);
}

// Faces are made on first use and kept by style number. A number outside the list falls back to
// style 0, so atoms left with a stale number can still be measured.
win::TFontFace &TCustomRichViewEdit::FaceOf(int StyleNo)
{
    const auto &styles = Style()->TextStyles;
    if (StyleNo < 0 || StyleNo >= static_cast<int>(styles.size()))
        StyleNo = 0;
    if (FFaces.size() < styles.size())
        FFaces.resize(styles.size());
    auto &f = FFaces[static_cast<size_t>(StyleNo)];
    if (!f) {
        TFont font;
        if (!styles.empty())
            styles[static_cast<size_t>(StyleNo)].AssignToFont(&font);
        f = font.Face();
    }
    return *f;
}

// Layout, hit testing and drawing all take their widths from here, which keeps the caret and the
// drawn text in step.
int TCustomRichViewEdit::AtomWidth(const Atom &A)
{
    if (A.Pic >= 0)
        return FPictures[static_cast<size_t>(A.Pic)].Width;
    const size_t style = static_cast<size_t>(A.StyleNo);
    // A number outside the style list must not index the table; it is measured with the fallback
    // face and not cached.
    if (A.StyleNo < 0 || style >= Style()->TextStyles.size())
        return FaceOf(A.StyleNo).Glyph(A.Ch).Advance;
    if (FAdvances.size() <= style)
        FAdvances.resize(style + 1);
    auto &table = FAdvances[style];
    // One table per style with an entry for each 16-bit character, 128 KB in all, so it is
    // allocated only when the style first measures one. -1 means not measured yet.
    if (table.empty())
        table.assign(0x10000, -1);
    int16_t &w = table[A.Ch];
    // The clamp fits the width into 16 bits and keeps it from being negative, so a cached value
    // cannot be mistaken for the -1 marker.
    if (w < 0)
        w = static_cast<int16_t>(std::clamp(FaceOf(A.StyleNo).Glyph(A.Ch).Advance, 0, 0x7FFF));
    return w;
}

// Works in two passes, because a centred picture is placed against the text cell, whose size is
// known only after all the text atoms have been seen.
void TCustomRichViewEdit::LineMetrics(const Para &P, Line &L)
{
    int asc = 0, desc = 0;
    bool text = false;
    for (int k = L.Start; k < L.End; ++k) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        if (a.Pic >= 0)
            continue;
        const TEXTMETRICA &m = FaceOf(a.StyleNo).Metrics();
        asc = std::max(asc, static_cast<int>(m.tmAscent));
        desc = std::max(desc, static_cast<int>(m.tmDescent));
        text = true;
    }
    // A line of pictures alone, or an empty paragraph, borrows the metrics of a style, so it still
    // has a text cell and a caret height.
    if (!text) {
        int s = L.Start < L.End ? P.Atoms[static_cast<size_t>(L.Start)].StyleNo : P.EmptyStyleNo;
        const TEXTMETRICA &m = FaceOf(s).Metrics();
        asc = m.tmAscent;
        desc = m.tmDescent;
    }
    L.TextAscent = asc;
    L.TextDescent = desc;
    int lineAsc = asc, lineDesc = desc;
    for (int k = L.Start; k < L.End; ++k) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        if (a.Pic < 0)
            continue;
        const Picture &pic = FPictures[static_cast<size_t>(a.Pic)];
        if (pic.VAlign == rvvaBaseline) {
            lineAsc = std::max(lineAsc, pic.Height);
        } else {
            // With asc 12, desc 4 and a picture 40 high, top is (16 - 40) / 2 = -12. The ascent
            // grows to 12 + 12 = 24 and the descent to 40 - 24 = 16, so the line is exactly 40
            // high.
            int top = (asc + desc - pic.Height) / 2; // from the text cell's top
            lineAsc = std::max(lineAsc, asc - top);
            lineDesc = std::max(lineDesc, pic.Height - (asc - top));
        }
    }
    L.Ascent = lineAsc;
    L.Height = lineAsc + lineDesc;
}

// Must mirror the arithmetic in LineMetrics, or pictures leave the room reserved for them. With
// its numbers, the cell top is 24 - 12 = 12, and 12 - 12 puts the picture at 0, the line's top.
int TCustomRichViewEdit::PictureTop(const Line &L, const Picture &Pic) const
{
    int baseline = L.Ascent;
    if (Pic.VAlign == rvvaBaseline)
        return baseline - Pic.Height;
    int cellTop = baseline - L.TextAscent;
    return cellTop + (L.TextAscent + L.TextDescent - Pic.Height) / 2;
}

// Fills lines greedily, remembering the last place where a break is allowed and going back to it
// on overflow. Line tops are relative to the paragraph, so moving a paragraph up or down needs no
// new layout.
void TCustomRichViewEdit::LayoutPara(Para &P, int Width)
{
    const auto &paras = Style()->ParaStyles;
    TParaInfo ps = P.ParaNo >= 0 && P.ParaNo < static_cast<int>(paras.size()) ? paras[static_cast<size_t>(P.ParaNo)]
                                                                                : TParaInfo{};
    P.Lines.clear();
    const int n = static_cast<int>(P.Atoms.size());
    int y = ps.SpaceBefore;
    int start = 0;
    // The body runs at least once, so an empty paragraph still gets one line; LineOf and CaretRect
    // depend on that.
    do {
        int indent = ps.LeftIndent + (start == 0 ? ps.FirstIndent : 0);
        int avail = std::max(1, Width - indent - ps.RightIndent);
        int w = 0, i = start, lastBreak = -1;
        // a break before atom k, unless punctuation forbids it there
        auto mayBreakBefore = [&P, n](int k) {
            if (k <= 0 || k >= n)
                return true;
            const Atom &next = P.Atoms[static_cast<size_t>(k)];
            const Atom &prev = P.Atoms[static_cast<size_t>(k - 1)];
            return !(next.Pic < 0 && NeverStartsALine(next.Ch)) && !(prev.Pic < 0 && NeverEndsALine(prev.Ch));
        };
        for (; i < n; ++i) {
            const Atom &a = P.Atoms[static_cast<size_t>(i)];
            int aw = AtomWidth(a);
            // The test i > start gives every line at least one atom, even one wider than the line;
            // otherwise start would never advance and the loop would not end.
            if (!ps.NoWrap && w + aw > avail && i > start) {
                // A blank that overflows is itself a break. The loop below then hangs it on this
                // line, so the word before it stays whole.
                if (a.Pic < 0 && IsSpace(a.Ch))
                    lastBreak = i;
                break;
            }
            w += aw;
            bool wideOrPic = a.Pic >= 0 || IsWide(a.Ch);
            if ((wideOrPic || (a.Pic < 0 && IsSpace(a.Ch))) && mayBreakBefore(i + 1))
                lastBreak = i + 1;
            // Allows a break between a Latin word and a wide character or picture that follows,
            // where no blank marks one.
            if (i + 1 < n) {
                const Atom &b = P.Atoms[static_cast<size_t>(i + 1)];
                if ((b.Pic >= 0 || IsWide(b.Ch)) && mayBreakBefore(i + 1))
                    lastBreak = i + 1;
            }
        }
        // With 10-pixel characters and 80 pixels, "hello world" overflows at index 8, and the
        // break after the blank gives end = 6. Without an allowed break, end stays at the
        // overflowing atom and a long word is cut.
        int end = i;
        if (i < n && lastBreak > start)
            end = lastBreak;
        // blanks at the break hang past the line's end
        while (end < n && P.Atoms[static_cast<size_t>(end)].Pic < 0 && IsSpace(P.Atoms[static_cast<size_t>(end)].Ch))
            ++end;
        Line L;
        L.Start = start;
        L.End = end;
        int lw = 0, trailing = 0;
        for (int k = start; k < end; ++k) {
            const Atom &a = P.Atoms[static_cast<size_t>(k)];
            int aw = AtomWidth(a);
            lw += aw;
            // Any other atom resets the count, so only the final run of blanks remains. Alignment
            // leaves it out: 40 pixels with 20 trailing centre as 20, shifted by 40 in a width of
            // 100.
            trailing = a.Pic < 0 && IsSpace(a.Ch) ? trailing + aw : 0;
        }
        L.Width = lw;
        LineMetrics(P, L);
        int shown = lw - trailing;
        int x = LeftMargin + indent;
        // The max with 0 matters for unwrapped or overlong lines, which then start at the indent
        // and not to the left of it.
        if (ps.Alignment == rvaCenter)
            x += std::max(0, (avail - shown) / 2);
        else if (ps.Alignment == rvaRight)
            x += std::max(0, avail - shown);
        L.X = x;
        L.Top = y;
        int h = L.Height;
        if (ps.LineSpacing > 100)
            h += L.Height * (ps.LineSpacing - 100) / 100;
        L.Height = h;
        y += h;
        P.Lines.push_back(L);
        start = end;
    } while (start < n);
    P.Height = y + ps.SpaceAfter;
    // Recording the width marks the layout as valid; EnsureLayout redoes the paragraph when the
    // width differs.
    P.LayoutWidth = Width;
}

void TCustomRichViewEdit::EnsureLayout()
{
    // Faces, and the widths measured with them, belong to the font set they
    // were made in. The fixed test font measures every size alike, so text
    // laid out with it and drawn with real fonts would run its larger
    // letters over what follows: a switch of the set measures anew.
    if (const bool testFont = win::TestFontEnabled(); testFont != FFacesTestFont) {
        FFacesTestFont = testFont;
        FFaces.clear();
        FAdvances.clear();
        for (Para &p : FParas)
            p.LayoutWidth = -1;
        FTopsValid = 0;
    }
    int w = AvailWidth();
    // A new width makes every paragraph's layout stale, so the tops must be worked out again from
    // the first.
    if (w != FLayoutWidth) {
        FLayoutWidth = w;
        FTopsValid = 0;
    }
    const int n = static_cast<int>(FParas.size());
    // There is one entry more than there are paragraphs: the last is the bottom of the text. With
    // a top margin of 5 and heights 20 and 30, the tops are 5, 25 and 55.
    FTops.resize(static_cast<size_t>(n) + 1);
    FTopsValid = std::min(FTopsValid, n);
    FTops[0] = TopMargin;
    // Paragraphs before FTopsValid are not looked at. Code that changes one must therefore lower
    // FTopsValid to its index as well as reset its LayoutWidth.
    for (int i = FTopsValid; i < n; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        if (p.LayoutWidth != w)
            LayoutPara(p, w);
        FTops[static_cast<size_t>(i) + 1] = FTops[static_cast<size_t>(i)] + p.Height;
    }
    FTopsValid = n;
}

int TCustomRichViewEdit::DocumentHeight()
{
    EnsureLayout();
    return FTops.back() + BottomMargin;
}

int TCustomRichViewEdit::VisualLineCount()
{
    EnsureLayout();
    int n = 0;
    for (const Para &p : FParas)
        n += static_cast<int>(p.Lines.size());
    return n;
}

int TCustomRichViewEdit::ParaTop(int Index)
{
    EnsureLayout();
    return FTops[static_cast<size_t>(Index)];
}

// Finds the last paragraph whose top is at or above Y; for tops 5, 25 and 55, Y = 30 gives 1. The
// closing entry is left out of the search, and points above or below the text clamp to the first
// or last paragraph.
int TCustomRichViewEdit::ParaAt(int Y)
{
    EnsureLayout();
    auto it = std::upper_bound(FTops.begin(), FTops.end() - 1, Y);
    int i = static_cast<int>(it - FTops.begin()) - 1;
    return std::clamp(i, 0, static_cast<int>(FParas.size()) - 1);
}

int TCustomRichViewEdit::LineOf(const Para &P, int Index) const
{
    for (size_t l = 0; l < P.Lines.size(); ++l)
        if (Index < P.Lines[l].End || l + 1 == P.Lines.size())
            return static_cast<int>(l);
    return 0;
}

int TCustomRichViewEdit::AtomX(const Para &P, const Line &L, int Index)
{
    int x = L.X;
    for (int k = L.Start; k < Index && k < L.End; ++k)
        x += AtomWidth(P.Atoms[static_cast<size_t>(k)]);
    return x;
}

// Gives client coordinates, with the scroll position already taken off. The height covers the
// line's ascent and text descent, not the extra line spacing.
TRect TCustomRichViewEdit::CaretRect()
{
    EnsureLayout();
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    int x = AtomX(p, L, FCaret.Index);
    int y = FTops[static_cast<size_t>(FCaret.Para)] + L.Top - FScrollY;
    int h = L.Ascent + std::max(L.TextDescent, 0);
    return TRect(x, y, x + 1, y + std::min(h, L.Height));
}

// Returns a gap between atoms, not an atom: the left half of an atom gives the gap before it, the
// right half the one after. A point outside the text goes to the nearest line.
TCustomRichViewEdit::Pos TCustomRichViewEdit::HitTest(int X, int Y)
{
    EnsureLayout();
    int docY = Y + FScrollY;
    int pi = ParaAt(docY);
    const Para &p = FParas[static_cast<size_t>(pi)];
    int rel = docY - FTops[static_cast<size_t>(pi)];
    size_t l = 0;
    while (l + 1 < p.Lines.size() && p.Lines[l + 1].Top <= rel)
        ++l;
    const Line &L = p.Lines[l];
    int x = L.X;
    for (int k = L.Start; k < L.End; ++k) {
        int w = AtomWidth(p.Atoms[static_cast<size_t>(k)]);
        // The odd pixel goes to the left half: an atom 7 wide has 3 + 1 = 4 pixels that select the
        // gap before it.
        if (X < x + w / 2 + (w % 2))
            return Pos{pi, k};
        x += w;
    }
    int end = L.End;
    if (l + 1 < p.Lines.size() && end > L.Start)
        --end; // the next line starts here: stay on this one
    return Pos{pi, end};
}

// Unlike HitTest, this needs the point to lie within an atom and returns that atom's own index.
// When Found is false the position means nothing.
TCustomRichViewEdit::Pos TCustomRichViewEdit::AtomAt(int X, int Y, bool &Found)
{
    Found = false;
    EnsureLayout();
    int docY = Y + FScrollY;
    int pi = ParaAt(docY);
    const Para &p = FParas[static_cast<size_t>(pi)];
    int rel = docY - FTops[static_cast<size_t>(pi)];
    for (const Line &L : p.Lines) {
        if (rel < L.Top || rel >= L.Top + L.Height)
            continue;
        int x = L.X;
        for (int k = L.Start; k < L.End; ++k) {
            int w = AtomWidth(p.Atoms[static_cast<size_t>(k)]);
            if (X >= x && X < x + w) {
                Found = true;
                return Pos{pi, k};
            }
            x += w;
        }
    }
    return Pos{pi, 0};
}

int TCustomRichViewEdit::OffsetAt(int X, int Y)
{
    return ToOffset(HitTest(X, Y));
}

// ---------------------------------------------------------------- scrolling

int TCustomRichViewEdit::VScrollMax()
{
    return std::max(0, DocumentHeight() - ClientHeight());
}

void TCustomRichViewEdit::UpdateScrollBar()
{
    // the bar is brought up to date when the view paints next: painting a
    // bar costs far more than an appended line, and a burst of lines needs
    // only the last state
    FScrollBarDirty = true;
    if (HandleAllocated())
        InvalidateView();
}

void TCustomRichViewEdit::InvalidateView()
{
    // one invalidation until the view has painted
    if (FPaintPending || !HandleAllocated())
        return;
    // Paint clears the flag. Until then PlaceCaret also reads it and puts off moving the caret.
    FPaintPending = true;
    Invalidate();
}

void TCustomRichViewEdit::ApplyScrollBar()
{
    // Leaving early keeps FScrollBarDirty set, so the bar is still brought up to date by a later
    // paint.
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    FScrollBarDirty = false;
    SCROLLINFO si;
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // Scroll bar ranges include their last value. A document 500 high in a view of 200 gives nMax
    // 499, and the furthest position is 499 - 200 + 1 = 300, equal to VScrollMax.
    // SIF_DISABLENOSCROLL greys the bar when all fits, so the client width does not change.
    si.nMax = std::max(0, DocumentHeight() - 1);
    si.nPage = static_cast<UINT>(std::max(0, ClientHeight()));
    si.nPos = FScrollY;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

void TCustomRichViewEdit::SetVScrollPos(int Value)
{
    // Callers may pass positions beyond either end; the clamp here is what keeps FScrollY in
    // range.
    Value = std::clamp(Value, 0, VScrollMax());
    if (Value == FScrollY)
        return;
    FScrollY = Value;
    if (FUpdateCount > 0)
        return;
    UpdateScrollBar();
    PlaceCaret();
    InvalidateView();
}

void TCustomRichViewEdit::ScrollToCaret()
{
    // During an update the layout may be about to change, so the request is only noted.
    if (FUpdateCount > 0) {
        FPendingScroll = true;
        return;
    }
    TRect r = CaretRect();
    int ch = ClientHeight();
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    bool lastLine = FCaret.Para + 1 == static_cast<int>(FParas.size()) &&
                    LineOf(p, FCaret.Index) + 1 == static_cast<int>(p.Lines.size());
    bool firstLine = FCaret.Para == 0 && LineOf(p, FCaret.Index) == 0;
    int y = FScrollY;
    // The first line scrolls to 0 and not just to its own top, which brings the top margin into
    // view; the last line does the same for the bottom margin.
    if (firstLine)
        y = 0;
    else if (r.Top < 0)
        y += r.Top;
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    // The full line height is used, not the caret's, so pictures and line spacing show too. A line
    // at 190 with height 20 in a view of 200 ends at 210 and scrolls by 10.
    int bottom = r.Top + L.Height;
    if (lastLine)
        y = std::max(y, VScrollMax());
    else if (bottom > ch)
        y += bottom - ch;
    y = std::clamp(y, 0, VScrollMax());
    if (y != FScrollY) {
        FScrollY = y;
        InvalidateView();
    }
    UpdateScrollBar();
}

// Brings the system caret in line with the document: none when the control is read-only or lacks
// the focus, otherwise one at CaretRect.
void TCustomRichViewEdit::PlaceCaret()
{
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    bool want = !FReadOnly && GetFocus() == Handle();
    if (!want) {
        if (FCaretCreated) {
            DestroyCaret();
            FCaretCreated = false;
            FCaretDirty = false;
        }
        return;
    }
    // while a repaint is due the caret follows it (one move for a burst of edits)
    if (FPaintPending) {
        FCaretDirty = true;
        return;
    }
    FCaretDirty = false;
    TRect r = CaretRect();
    // A system caret has a fixed size, so a change of height needs a new one. It starts hidden,
    // hence ShowCaret, and the remembered point is reset so that the new caret gets placed.
    if (!FCaretCreated || FCaretHeight != r.Height()) {
        CreateCaret(Handle(), nullptr, 1, r.Height());
        FCaretCreated = true;
        FCaretHeight = r.Height();
        ShowCaret(Handle());
        FCaretAt = TPoint{-1, -1};
    }
    if (FCaretAt.X != r.Left || FCaretAt.Y != r.Top) {
        SetCaretPos(r.Left, r.Top);
        FCaretAt = TPoint{r.Left, r.Top};
    }
}

// Moves by aiming a point above or below the caret and hit testing it. Pixels = 0 means one line;
// a positive value is a page distance.
void TCustomRichViewEdit::MoveVertically(int Dir, bool Extend, int Pixels)
{
    TRect r = CaretRect();
    // FCaretX holds the column wanted by a run of vertical moves, so passing through a short line
    // does not pull the caret left for good. A negative value means none is remembered.
    int x = FCaretX >= 0 ? FCaretX : r.Left;
    int y = Pixels > 0 ? r.Top + Dir * Pixels + r.Height() / 2 : (Dir < 0 ? r.Top - 1 : r.Top + r.Height() + 1);
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    // The caret rectangle can end above the line's real bottom because of spacing, so moving down
    // aims at the first pixel below the whole line.
    if (Pixels == 0 && Dir > 0)
        y = FTops[static_cast<size_t>(FCaret.Para)] + L.Top + L.Height - FScrollY;
    int docTop = TopMargin - FScrollY, docBottom = FTops.back() - 1 - FScrollY;
    // Past either end the point stays inside the first or last line, so the caret may still move
    // sideways there.
    y = std::clamp(y, docTop, docBottom);
    SetCaret(HitTest(x, y), Extend);
    // Set after SetCaret, so the wanted column holds whatever that call does to it.
    FCaretX = x;
}

// ---------------------------------------------------------------- painting

void TCustomRichViewEdit::Paint()
{
    // Cleared before drawing, so that a change made from here on can ask for another paint.
    FPaintPending = false;
    EnsureLayout();
    if (FScrollBarDirty)
        ApplyScrollBar();
    TCanvas *c = Canvas();
    TRect cr = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Style()->Color);
    c->FillRect(cr);
    // Copies are put in order; FAnchor and FCaret keep their direction, which extending the
    // selection needs.
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    int top = FScrollY, bottom = FScrollY + cr.Height();
    for (int i = ParaAt(top); i < static_cast<int>(FParas.size()) && FTops[static_cast<size_t>(i)] < bottom; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        for (const Line &L : p.Lines) {
            int y = FTops[static_cast<size_t>(i)] + L.Top - FScrollY;
            if (y + L.Height <= 0)
                continue;
            // Lines run downwards, so nothing after this one in the paragraph can be visible.
            if (y >= cr.Height())
                break;
            DrawLine(p, i, L, y, a, b);
        }
    }
}

void TCustomRichViewEdit::DrawLine(Para &P, int ParaIndex, const Line &L, int Y, Pos SelA, Pos SelB)
{
    TCanvas *c = Canvas();
    TRVStyle *st = Style();
    // The selection is half open: the atom at SelA is in it, the one at SelB is not. An empty
    // selection therefore marks nothing.
    auto selected = [&](int k) {
        Pos p{ParaIndex, k};
        return !(p < SelA) && p < SelB;
    };
    int x = L.X;
    int k = L.Start;
    while (k < L.End) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        bool sel = selected(k);
        if (a.Pic >= 0) {
            const Picture &pic = FPictures[static_cast<size_t>(a.Pic)];
            if (sel) {
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(st->SelColor);
                c->FillRect(TRect(x, Y, x + pic.Width, Y + L.Height));
            }
            int top = Y + PictureTop(L, pic);
            if (pic.Bitmap) {
                c->Draw(x, top, pic.Bitmap.get());
            } else if (pic.List && pic.Link && pic.Link->Sender() == pic.List) {
                // The image list is used only while the link still names it as sender. Otherwise
                // nothing is drawn, but x still moves on by the picture's width, so the text after
                // it stays in place.
                pic.List->Draw(c, x, top, pic.ImageIndex);
            }
            x += pic.Width;
            ++k;
            continue;
        }
        // Gathers atoms of one style and one selection state into a run, drawn with a single
        // TextOut.
        int e = k + 1;
        while (e < L.End) {
            const Atom &n = P.Atoms[static_cast<size_t>(e)];
            if (n.Pic >= 0 || n.StyleNo != a.StyleNo || selected(e) != sel)
                break;
            ++e;
        }
        WideString text;
        int w = 0;
        for (int j = k; j < e; ++j) {
            const Atom &t = P.Atoms[static_cast<size_t>(j)];
            text += t.Ch == u'\t' ? u' ' : t.Ch;
            // x advances by the layout's own widths and not by what TextOut drew, so later runs
            // stay where HitTest and CaretRect expect them.
            w += AtomWidth(t);
        }
        const auto &styles = st->TextStyles;
        TFontInfo info = a.StyleNo >= 0 && a.StyleNo < static_cast<int>(styles.size())
                             ? styles[static_cast<size_t>(a.StyleNo)]
                             : TFontInfo{};
        TColor back = sel ? st->SelColor : info.BackColor;
        if (back != clNone) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(back);
            c->FillRect(TRect(x, Y, x + w, Y + L.Height));
        }
        info.AssignToFont(c->Font());
        // Must follow AssignToFont, which puts the style's own settings into the font.
        if (sel)
            c->Font()->SetColor(st->SelTextColor);
        c->Brush()->SetStyle(bsClear);
        // Puts all styles on a common baseline: with a line ascent of 24, a font of ascent 12
        // starts 12 pixels below the line's top.
        int ascent = FaceOf(a.StyleNo).Metrics().tmAscent;
        c->TextOut(x, Y + L.Ascent - ascent, WideToGbk(text));
        x += w;
        k = e;
    }
}

// ---------------------------------------------------------------- input

void TCustomRichViewEdit::SelectWordAt(Pos P)
{
    const auto &a = FParas[static_cast<size_t>(P.Para)].Atoms;
    auto word = [&](int k) { return a[static_cast<size_t>(k)].Pic < 0 && !IsSpace(a[static_cast<size_t>(k)].Ch); };
    int s = P.Index, e = P.Index;
    while (s > 0 && word(s - 1))
        --s;
    while (e < static_cast<int>(a.size()) && word(e))
        ++e;
    FAnchor = Pos{P.Para, s};
    SetCaret(Pos{P.Para, e}, true);
}

void TCustomRichViewEdit::KeyDown(WORD &Key, TShiftState Shift)
{
    // The inherited call comes first; a Key of 0 afterwards means the key has been dealt with.
    // Here too, setting Key to 0 marks it as used, while an early return passes it on unchanged.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0)
        return;
    const bool shift = Shift & ssShift, ctrl = Shift & ssCtrl;
    auto step = [&](int Delta) {
        // An arrow without Shift only collapses the selection to the edge on that side; the caret
        // does not go one further.
        if (!shift && SelectionExists()) {
            Pos a = FAnchor, b = FCaret;
            Normalise(a, b);
            SetCaret(Delta < 0 ? a : b, false);
            return;
        }
        SetCaret(ToPos(CaretOffset() + Delta), shift);
    };
    auto lineEdge = [&](bool End) {
        EnsureLayout();
        const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
        size_t l = static_cast<size_t>(LineOf(p, FCaret.Index));
        const Line &L = p.Lines[l];
        int i = L.Start;
        // End on a wrapped line stops one short of L.End, since that index already counts as the
        // next line, as in HitTest.
        if (End)
            i = l + 1 < p.Lines.size() && L.End > L.Start ? L.End - 1 : L.End;
        SetCaret(Pos{FCaret.Para, i}, shift);
    };
    switch (Key) {
    case VK_LEFT:
        step(-1);
        break;
    case VK_RIGHT:
        step(1);
        break;
    case VK_UP:
        MoveVertically(-1, shift);
        break;
    case VK_DOWN:
        MoveVertically(1, shift);
        break;
    case VK_PRIOR:
        // A page keeps 16 pixels of the old view: 184 in a view of 200. The max gives a very low
        // window a step that still moves.
        MoveVertically(-1, shift, std::max(ScrollStep, ClientHeight() - ScrollStep));
        break;
    case VK_NEXT:
        MoveVertically(1, shift, std::max(ScrollStep, ClientHeight() - ScrollStep));
        break;
    case VK_HOME:
        if (ctrl)
            SetCaret(Pos{}, shift);
        else
            lineEdge(false);
        break;
    case VK_END:
        if (ctrl)
            SetCaret(ToPos(TextLength()), shift);
        else
            lineEdge(true);
        break;
    case VK_BACK:
        if (!CanEdit())
            return;
        // With nothing selected, the character before the caret is made the selection, so both
        // cases share DeleteSelection. Delete does the same with the one after.
        if (!SelectionExists() && CaretOffset() > 0)
            FAnchor = ToPos(CaretOffset() - 1);
        DeleteSelection();
        break;
    case VK_DELETE:
        // Shift+Delete is tested before CanEdit, as CutToClipboard does its own check.
        if (shift) {
            CutToClipboard();
            break;
        }
        if (!CanEdit())
            return;
        if (!SelectionExists() && CaretOffset() < TextLength())
            FAnchor = ToPos(CaretOffset() + 1);
        DeleteSelection();
        break;
    case VK_RETURN:
        if (!CanEdit())
            return;
        InsertTextW(u"\n");
        break;
    case VK_INSERT:
        if (ctrl)
            CopyToClipboard();
        else if (shift)
            PasteFromClipboard();
        else
            return;
        break;
    default:
        // Keys without Ctrl are left alone here; typed text arrives through KeyPress.
        if (!ctrl)
            return;
        switch (Key) {
        case 'A':
            SelectAll();
            break;
        case 'C':
            CopyToClipboard();
            break;
        case 'X':
            CutToClipboard();
            break;
        case 'V':
            PasteFromClipboard();
            break;
        case 'Z':
            Undo();
            break;
        case 'Y':
            Redo();
            break;
        default:
            return;
        }
    }
    Key = 0;
}

void TCustomRichViewEdit::KeyPress(char &Key)
{
    TCustomControl::KeyPress(Key);
    unsigned char c = static_cast<unsigned char>(Key);
    // Enter and Backspace also arrive as control characters, after KeyDown has acted on them, so
    // inserting them here would apply them twice. Tab is let through as text.
    if (c < 0x20 && c != '\t')
        return;
    if (CanEdit())
        InsertTextW(GbkToWide(std::string(1, static_cast<char>(c))));
    Key = 0;
}

void TCustomRichViewEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        Pos p = HitTest(X, Y);
        if (Shift & ssDouble)
            SelectWordAt(p);
        else
            SetCaret(p, Shift & ssShift);
        // A double click starts no drag, so a slight move of the mouse afterwards does not replace
        // the selected word.
        FSelecting = !(Shift & ssDouble);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomRichViewEdit::MouseMove(TShiftState Shift, int X, int Y)
{
    // The button state is tested as well as the flag, so a release that never reached MouseUp does
    // not leave the mouse selecting.
    if (FSelecting && (Shift & ssLeft)) {
        Pos p = HitTest(X, Y);
        if (!(p == FCaret)) {
            // Only the caret end moves; FAnchor stays where the button went down.
            FCaret = p;
            UpdateCurStyle();
            SelChanged();
        }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomRichViewEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        FSelecting = false;
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomRichViewEdit::Resize()
{
    TCustomControl::Resize();
    if (FUpdateCount > 0)
        return;
    // A wider view can wrap into fewer lines, and a taller one needs less scrolling, so the old
    // position may now lie past the end. VScrollMax lays the text out at the new width first.
    if (FScrollY > VScrollMax())
        FScrollY = VScrollMax();
    UpdateScrollBar();
    PlaceCaret();
    InvalidateView();
}

// Imitates centred and right-aligned paragraphs with leading blanks. Pictures are left out, and
// lines longer than LineWidth are neither cut nor padded.
std::string TCustomRichViewEdit::GetPlainTextA(int LineWidth)
{
    const auto &paras = Style()->ParaStyles;
    std::string out;
    for (size_t i = 0; i < FParas.size(); ++i) {
        const Para &p = FParas[i];
        WideString w;
        for (const Atom &a : p.Atoms)
            if (a.Pic < 0)
                w += a.Ch;
        std::string line = WideToGbk(w);
        TRVAlignment align =
            p.ParaNo >= 0 && p.ParaNo < static_cast<int>(paras.size()) ? paras[static_cast<size_t>(p.ParaNo)].Alignment
                                                                         : rvaLeft;
        // Counted in GBK bytes after conversion, so a Chinese character takes two columns. For a
        // width of 20 and a line of 4, centring adds 8 blanks and right alignment 16.
        int room = LineWidth - static_cast<int>(line.size());
        if (room > 0 && align == rvaCenter)
            line.insert(0, static_cast<size_t>(room / 2), ' ');
        else if (room > 0 && align == rvaRight)
            line.insert(0, static_cast<size_t>(room), ' ');
        if (i > 0)
            out += "\r\n";
        out += line;
    }
    return out;
}

void TCustomRichViewEdit::CopyToClipboard()
{
    // Without a selection the clipboard keeps what it had.
    if (SelectionExists())
        Clipboard()->SetAsText(GetSelTextA());
}

void TCustomRichViewEdit::CutToClipboard()
{
    // A control that cannot be edited does not even copy here, so a cut does all or nothing.
    if (!CanEdit() || !SelectionExists())
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TCustomRichViewEdit::PasteFromClipboard()
{
    if (!CanEdit())
        return;
    std::string text = Clipboard()->AsText();
    if (!text.empty())
        InsertTextA(text);
}

void TCustomRichViewEdit::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_GETDLGCODE:
        // Without this answer a dialog would keep the arrows, Tab and Enter for its own
        // navigation.
        M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        return;
    case WM_ERASEBKGND:
        // Claims the erasing as done; Paint fills the background, and a separate erase would
        // flicker.
        M.Result = 1;
        return;
    case WM_VSCROLL: {
        int pos = FScrollY;
        int page = std::max(ScrollStep, ClientHeight() - ScrollStep);
        switch (static_cast<int>(LOWORD(static_cast<UINT_PTR>(M.WParam)))) {
        case SB_LINEUP:
            pos -= ScrollStep;
            break;
        case SB_LINEDOWN:
            pos += ScrollStep;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message itself carries only 16 bits of position, too few for a document over
            // 65535 pixels high, so the full value is asked for. If that fails, the view stays
            // put.
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(Handle(), SB_VERT, &si))
                pos = si.nTrackPos;
            break;
        }
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = VScrollMax();
            break;
        default:
            break;
        }
        SetVScrollPos(pos);
        M.Result = 0;
        return;
    }
    case WM_MOUSEWHEEL: {
        // The cast to short restores the sign, which tells the direction. A notch of 120 moves 120
        // * 3 * 16 / 120 = 48 pixels up; multiplying first lets a part notch of 30 still move 12.
        int delta = static_cast<short>(HIWORD(static_cast<UINT_PTR>(M.WParam)));
        SetVScrollPos(FScrollY - delta * 3 * ScrollStep / 120);
        M.Result = 0;
        return;
    }
    case WM_SETCURSOR:
        // Only the client area of this very window is handled; over the scroll bar the inherited
        // code picks the cursor.
        if (LOWORD(static_cast<UINT_PTR>(M.LParam)) == HTCLIENT && reinterpret_cast<HWND>(M.WParam) == Handle()) {
            POINT p;
            GetCursorPos(&p);
            win::ScreenToClient(Handle(), &p);
            bool found = false;
            Pos at = AtomAt(p.x, p.y, found);
            TCursor cur = crIBeam;
            if (found) {
                const Atom &a = FParas[static_cast<size_t>(at.Para)].Atoms[static_cast<size_t>(at.Index)];
                const auto &styles = Style()->TextStyles;
                // The jump cursor needs a real hit on text whose style is a jump; blank space
                // beside a link keeps the text cursor, and pictures show the arrow.
                if (a.Pic < 0 && a.StyleNo >= 0 && a.StyleNo < static_cast<int>(styles.size()) &&
                    styles[static_cast<size_t>(a.StyleNo)].Jump)
                    cur = styles[static_cast<size_t>(a.StyleNo)].JumpCursor;
                else if (a.Pic >= 0)
                    cur = crArrow;
            }
            win::SetCursor(CursorHandle(cur));
            M.Result = 1;
            return;
        }
        break;
    case WM_PAINT:
        TCustomControl::WndProc(M);
        // Runs after the inherited painting, when Paint has cleared FPaintPending; before that,
        // PlaceCaret would only put the move off again.
        if (FCaretDirty)
            PlaceCaret();
        return;
    case WM_SETFOCUS:
        TCustomControl::WndProc(M);
        PlaceCaret();
        return;
    case WM_KILLFOCUS:
        TCustomControl::WndProc(M);
        if (FCaretCreated) {
            DestroyCaret();
            FCaretCreated = false;
        }
        // Drops a postponed move as well, so the next paint has no caret work left from before the
        // focus went.
        FCaretDirty = false;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(M);
}

} // namespace vcl
