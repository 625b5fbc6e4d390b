/*
 * Keeps range, page and position for a window's two frame bars and for scroll bar controls, paints
 * them and turns mouse, key and wheel input into scroll messages. Setters end in ApplyInfo, which
 * clamps the values, shows or hides frame bars and redraws; calls for a control first travel as
 * SBM_ messages to ScrollBarProc. Measure supplies the geometry that painting, hit testing and
 * dragging share. User input only sends requests: the receiver has to set the new position itself.
 * State lives per thread and window until scroll::Forget, and RegisterScrollBarClass has to run
 * before a control is created.
 */
#include "win/WinScroll.h"
#include "win/WinMessageLoop.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace win {

const char *const ScrollBarClassName = "ScrollBar";

namespace {

// Track recognises its repeat timer by this id on the tracked window, so another timer of that
// window must not use it.
constexpr UINT_PTR TrackTimerId = 0x5C5C;
// Milliseconds: holding an arrow or the track repeats first after 400, then every 50.
constexpr UINT FirstRepeatDelay = 400;
constexpr UINT RepeatDelay = 50;
// Shortest thumb in pixels, so that a small page in a huge range still leaves something to grab.
constexpr int MinThumb = 8;

// Parts of a bar, numbered as the element states of SCROLLBARINFO.
enum TPart : int { ptNone = 0, ptArrow1 = 1, ptPage1 = 2, ptThumb = 3, ptPage2 = 4, ptArrow2 = 5 };

// The model of one bar. Max is inclusive and a Page of 0 means no page size. After Clamp, Min <=
// Pos <= MaxPos holds.
struct TBar
{
    int Min = 0;
    int Max = 100;
    UINT Page = 0;
    int Pos = 0;
    // Equals Pos except during a thumb drag, when it holds the position under the pointer while
    // Pos waits for the owner to accept it.
    int TrackPos = 0;
    bool Tracking = false;
    UINT Arrows = ESB_ENABLE_BOTH; // disabled arrows
    // The part drawn as pressed; FillBarInfo also uses it as an index into rgstate.
    int Pressed = ptNone;
};

struct TScrollData
{
    TBar Horz, Vert;
    // A control starts with the range 0..0, so it shows no thumb and grey arrows until a range is
    // set; frame bars start with 0..100.
    TBar Ctl{0, 0};
    bool Focused = false;
};

// Windows belong to the thread that created them, so the state does too.
thread_local std::unordered_map<HWND, TScrollData> Data;

// Creates the entry on first use, whatever the handle. References survive the insertion of other
// windows but not Forget, so code that has sent a message fetches the bar again.
TScrollData &DataOf(HWND Wnd)
{
    return Data[Wnd];
}
TBar *BarOf(HWND Wnd, int Bar)
{
    // Checked before DataOf, which would otherwise make a new entry for a destroyed window.
    if (!IsWindow(Wnd))
        return nullptr;
    TScrollData &d = DataOf(Wnd);
    // Every value other than SB_HORZ and SB_VERT ends at the control's bar, so the public
    // functions check Bar beforehand.
    return Bar == SB_HORZ ? &d.Horz : Bar == SB_VERT ? &d.Vert : &d.Ctl;
}

// The last position at which the page still fits: range 0..100 with page 10 gives 100 - 9 = 91.
// Pages 0 and 1 both give Max, and the result is never below Min.
int MaxPos(const TBar &B)
{
    int64_t m = static_cast<int64_t>(B.Max) - std::max<int64_t>(static_cast<int64_t>(B.Page) - 1, 0);
    return static_cast<int>(std::max<int64_t>(m, B.Min));
}

// The order matters: Max is raised to Min first, then the page is cut to the range, and only then
// is Pos limited, since MaxPos depends on both. With 0..100 and page 500 the page becomes 101 and
// Pos can only be 0.
void Clamp(TBar &B)
{
    if (B.Max < B.Min)
        B.Max = B.Min;
    int64_t range = static_cast<int64_t>(B.Max) - B.Min + 1;
    if (static_cast<int64_t>(B.Page) > range)
        B.Page = static_cast<UINT>(range);
    B.Pos = std::clamp(B.Pos, B.Min, MaxPos(B));
    // A drag keeps its own position, so an owner that sets Pos meanwhile does not pull the thumb
    // from under the pointer.
    if (!B.Tracking)
        B.TrackPos = B.Pos;
}

bool IsVertical(HWND Wnd, int Bar)
{
    if (Bar == SB_CTL)
        return (GetWindowLongA(Wnd, GWL_STYLE) & SBS_VERT) != 0;
    return Bar == SB_VERT;
}

// A range the thumb can move in.
bool HasRange(const TBar &B)
{
    // A page as long as the whole range leaves nothing to scroll: for 0..100, page 100 still has a
    // range (positions 0 and 1), page 101 has none.
    return B.Max > B.Min && static_cast<int64_t>(B.Page) <= static_cast<int64_t>(B.Max) - B.Min;
}

// Lengths along the bar, from its top or left edge.
struct TGeom
{
    int Len = 0;
    int Thick = 0;
    int Arrow = 0;
    // False when the bar is disabled, has no range or is too short; ThumbTop and ThumbBottom then
    // stay 0 and must not be used as a place.
    bool Thumb = false;
    int ThumbTop = 0;
    int ThumbBottom = 0;
};

// Works on lengths only, so one calculation serves both directions and all coordinate systems.
// Example used below: Len 200, Thick 16, range 0..100, page 10, position 45.
TGeom Measure(const TBar &B, int Len, int Thick, bool Enabled)
{
    TGeom g;
    g.Len = std::max(Len, 0);
    g.Thick = std::max(Thick, 0);
    // Arrow buttons are square unless the bar is shorter than two of them; then they share it, so
    // length 20 and thickness 16 give 10 each and no track.
    g.Arrow = g.Len < 2 * g.Thick ? g.Len / 2 : g.Thick;
    int track = g.Len - 2 * g.Arrow;
    if (!Enabled || !HasRange(B) || B.Arrows == ESB_DISABLE_BOTH)
        return g;
    int64_t range = static_cast<int64_t>(B.Max) - B.Min + 1;
    // The thumb takes the page's share of the track: 168 * 10 / 101 = 16 pixels. Without a page it
    // is as long as the bar is thick.
    int thumb = B.Page ? static_cast<int>(static_cast<int64_t>(track) * B.Page / range) : g.Thick;
    thumb = std::max(thumb, MinThumb);
    // No room for the thumb: the bar keeps its arrows, and the track between them does not react.
    if (thumb > track)
        return g;
    int room = track - thumb;
    int maxPos = MaxPos(B);
    int pos = B.Tracking ? B.TrackPos : B.Pos;
    int off = 0;
    if (maxPos > B.Min) {
        int64_t span = static_cast<int64_t>(maxPos) - B.Min;
        // Scaled to the free track with rounding: room 152, span 91, position 45 gives (45 * 152 +
        // 45) / 91 = 75, so the thumb starts at 16 + 75 = 91. 64-bit arithmetic keeps the product
        // from overflowing.
        off = static_cast<int>(((static_cast<int64_t>(pos) - B.Min) * room + span / 2) / span);
    }
    g.Thumb = true;
    // The limit is needed because a drag position may lie outside a range that was changed during
    // the drag.
    g.ThumbTop = g.Arrow + std::clamp(off, 0, room);
    g.ThumbBottom = g.ThumbTop + thumb;
    return g;
}

// Every part includes its first pixel and excludes its end, so parts never overlap. The track of a
// bar without a thumb counts as no part.
int PartAt(const TGeom &G, int Along)
{
    if (Along < 0 || Along >= G.Len)
        return ptNone;
    if (Along < G.Arrow)
        return ptArrow1;
    if (Along >= G.Len - G.Arrow)
        return ptArrow2;
    if (!G.Thumb)
        return ptNone;
    if (Along < G.ThumbTop)
        return ptPage1;
    if (Along < G.ThumbBottom)
        return ptThumb;
    return ptPage2;
}

// The position the thumb shows at ThumbTop.
int PosFromThumb(const TBar &B, const TGeom &G, int ThumbTop)
{
    int room = G.Len - 2 * G.Arrow - (G.ThumbBottom - G.ThumbTop);
    int maxPos = MaxPos(B);
    // Also guards the division below when the thumb fills the track.
    if (room <= 0 || maxPos <= B.Min)
        return B.Min;
    int off = std::clamp(ThumbTop - G.Arrow, 0, room);
    int64_t span = static_cast<int64_t>(maxPos) - B.Min;
    // The inverse of the rounding in Measure: thumb top 91 gives offset 75 and (75 * 91 + 76) /
    // 152 = 45, the position it was computed from.
    return static_cast<int>(B.Min + (off * span + room / 2) / room);
}

// ---------------------------------------------------------------- where the bars are

// Client rectangle in window coordinates.
RECT ClientInWindow(HWND Wnd)
{
    RECT wr, cr;
    GetWindowRect(Wnd, &wr);
    GetClientRect(Wnd, &cr);
    POINT o{0, 0};
    ClientToScreen(Wnd, &o);
    // Window coordinates count from the window's own corner: a client origin at screen x 103 in a
    // window at 100 becomes 3.
    OffsetRect(&cr, o.x - wr.left, o.y - wr.top);
    return cr;
}

// A window bar's rectangle in window coordinates (false when the style lacks it).
bool WindowBarRect(HWND Wnd, int Bar, RECT *R)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
    if (!(style & (Bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
        return false;
    RECT c = ClientInWindow(Wnd);
    // Bars lie just outside the client area, in the strip that scroll::NcCalcSize cut off. Both
    // must use the same metrics, or the bar would cover the client or leave a gap.
    if (Bar == SB_VERT)
        *R = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    else
        *R = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return true;
}

// The bar's rectangle in screen coordinates.
bool ScreenBarRect(HWND Wnd, int Bar, RECT *R)
{
    if (Bar == SB_CTL) {
        // A control consists of nothing but its bar.
        return GetWindowRect(Wnd, R) != FALSE;
    }
    if (!WindowBarRect(Wnd, Bar, R))
        return false;
    RECT wr;
    GetWindowRect(Wnd, &wr);
    OffsetRect(R, wr.left, wr.top);
    return true;
}

bool BarEnabled(HWND Wnd)
{
    return IsWindowEnabled(Wnd) != FALSE;
}

// Only the size of R is used, so it may be in window or in screen coordinates.
TGeom GeomOf(HWND Wnd, int Bar, const TBar &B, const RECT &R)
{
    bool vert = IsVertical(Wnd, Bar);
    int len = vert ? R.bottom - R.top : R.right - R.left;
    int thick = vert ? R.right - R.left : R.bottom - R.top;
    return Measure(B, len, thick, BarEnabled(Wnd));
}

// ---------------------------------------------------------------- painting

void Edge(HDC Dc, const RECT &R, COLORREF TopLeft, COLORREF BottomRight)
{
    // The top and left lines stop one pixel short, which leaves the top right and bottom left
    // corners to the BottomRight colour.
    RECT t{R.left, R.top, R.right - 1, R.top + 1}, l{R.left, R.top, R.left + 1, R.bottom - 1};
    RECT b{R.left, R.bottom - 1, R.right, R.bottom}, r{R.right - 1, R.top, R.right, R.bottom};
    FillRect(Dc, &t, TopLeft);
    FillRect(Dc, &l, TopLeft);
    FillRect(Dc, &b, BottomRight);
    FillRect(Dc, &r, BottomRight);
}

// A raised button face (or a flat pressed one).
void DrawFace(HDC Dc, RECT R, bool Pressed)
{
    if (R.right <= R.left || R.bottom <= R.top)
        return;
    FillRect(Dc, &R, GetSysColor(COLOR_BTNFACE));
    if (Pressed) {
        FrameRect(Dc, &R, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    Edge(Dc, R, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    InflateRect(&R, -1, -1);
    // The inner ring is drawn only if something is left after the outer one.
    if (R.right > R.left && R.bottom > R.top)
        Edge(Dc, R, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

// A filled triangle pointing Dir (0 left, 1 right, 2 up, 3 down) centred in R.
void DrawGlyph(HDC Dc, const RECT &R, int Dir, COLORREF Color, int Shift)
{
    int w = R.right - R.left, h = R.bottom - R.top;
    // For a 16 x 16 button k is 4 and the centre offset 7: an up arrow covers rows 5 to 8 with
    // widths 1, 3, 5 and 7. At least one row is drawn even in a tiny button.
    int k = std::max(1, std::min(w, h) / 4); // rows of the triangle
    int cx = R.left + (w - 1) / 2 + Shift, cy = R.top + (h - 1) / 2 + Shift;
    for (int i = 0; i < k; ++i) {
        int lead = (Dir == 0 || Dir == 2) ? i : k - 1 - i; // distance from the tip row
        RECT line;
        if (Dir >= 2) {
            int y = cy - k / 2 + i;
            line = RECT{cx - lead, y, cx + lead + 1, y + 1};
        } else {
            int x = cx - k / 2 + i;
            line = RECT{x, cy - lead, x + 1, cy + lead + 1};
        }
        FillRect(Dc, &line, Color);
    }
}

void DrawArrow(HDC Dc, const RECT &R, int Dir, bool Disabled, bool Pressed)
{
    DrawFace(Dc, R, Pressed);
    if (Disabled) {
        // The light copy, one pixel down and right, goes first so that the dark one covers it and
        // only an embossed rim remains.
        DrawGlyph(Dc, R, Dir, GetSysColor(COLOR_BTNHIGHLIGHT), 1);
        DrawGlyph(Dc, R, Dir, GetSysColor(COLOR_BTNSHADOW), 0);
    } else
        DrawGlyph(Dc, R, Dir, GetSysColor(COLOR_BTNTEXT), Pressed ? 1 : 0);
}

// Paints a bar into R of Dc.
void PaintBar(HDC Dc, const RECT &R, bool Vert, const TBar &B, const TGeom &G, bool Enabled, bool Focused)
{
    // Turns a stretch along the bar into a rectangle across its full thickness, so the rest need
    // not care about the direction.
    auto piece = [&](int From, int To) {
        return Vert ? RECT{R.left, R.top + From, R.right, R.top + To}
                    : RECT{R.left + From, R.top, R.left + To, R.bottom};
    };
    // the track: a half-tone of highlight and scroll-bar colour
    RECT track = piece(G.Arrow, G.Len - G.Arrow);
    if (track.right > track.left && track.bottom > track.top) {
        FillRect(Dc, &track, GetSysColor(COLOR_SCROLLBAR));
        COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Lights the pixels whose x and y offsets from R add up to an even number. The pattern
        // hangs on R rather than on the track, so it stays put from one repaint to the next.
        for (int y = track.top; y < track.bottom; ++y)
            for (int x = track.left + ((y - R.top + track.left - R.left) & 1); x < track.right; x += 2)
                SetPixel(Dc, x, y, light);
    }
    // A bar that cannot scroll shows both arrows grey, whatever B.Arrows says.
    bool off = !Enabled || !HasRange(B);
    DrawArrow(Dc, piece(0, G.Arrow), Vert ? 2 : 0, off || (B.Arrows & ESB_DISABLE_LTUP), B.Pressed == ptArrow1);
    DrawArrow(Dc, piece(G.Len - G.Arrow, G.Len), Vert ? 3 : 1, off || (B.Arrows & ESB_DISABLE_RTDN),
              B.Pressed == ptArrow2);
    if (!G.Thumb)
        return;
    // A held page area is darkened between its arrow and the thumb, over the half-tone painted
    // before.
    if (B.Pressed == ptPage1 || B.Pressed == ptPage2) {
        RECT page = B.Pressed == ptPage1 ? piece(G.Arrow, G.ThumbTop) : piece(G.ThumbBottom, G.Len - G.Arrow);
        FillRect(Dc, &page, GetSysColor(COLOR_3DDKSHADOW));
    }
    RECT thumb = piece(G.ThumbTop, G.ThumbBottom);
    DrawFace(Dc, thumb, false);
    if (Focused) {
        // Two pixels in, so the focus frame clears both edge rings of the face.
        InflateRect(&thumb, -2, -2);
        DrawFocusRect(Dc, &thumb);
    }
}

void PaintWindowBar(HWND Wnd, HDC Dc, int Bar)
{
    RECT r;
    TBar *b = BarOf(Wnd, Bar);
    if (!b || !WindowBarRect(Wnd, Bar, &r))
        return;
    PaintBar(Dc, r, Bar == SB_VERT, *b, GeomOf(Wnd, Bar, *b, r), BarEnabled(Wnd), false);
}

void RedrawBar(HWND Wnd, int Bar)
{
    if (!IsWindow(Wnd))
        return;
    if (Bar == SB_CTL) {
        // A control is painted by its own WM_PAINT; UpdateWindow makes that happen now, so pressed
        // and dragged states show without delay.
        InvalidateRect(Wnd, nullptr, FALSE);
        UpdateWindow(Wnd);
        return;
    }
    HDC dc = GetWindowDC(Wnd);
    PaintWindowBar(Wnd, dc, Bar);
    RECT h, v;
    // With both bars present the square where they meet belongs to neither, so it is filled here.
    if (WindowBarRect(Wnd, SB_HORZ, &h) && WindowBarRect(Wnd, SB_VERT, &v)) {
        RECT corner{v.left, h.top, v.right, h.bottom};
        FillRect(dc, &corner, GetSysColor(COLOR_BTNFACE));
    }
    ReleaseDC(Wnd, dc);
}

// ---------------------------------------------------------------- changing the model

void ShowWindowBars(HWND Wnd, int Bar, bool Show)
{
    DWORD bits = Bar == SB_HORZ ? WS_HSCROLL : Bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    DWORD style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
    DWORD now = Show ? (style | bits) : (style & ~bits);
    // Stopping here avoids a needless frame change, which would lay out and repaint the window.
    if (now == style)
        return;
    SetWindowLongA(Wnd, GWL_STYLE, static_cast<LONG>(now));
    // Nothing moves or resizes; the frame-changed flag has the client area worked out again with
    // or without the bar.
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Applies Info to the bar; Window bars show or hide with the need for them.
int ApplyInfo(HWND Wnd, int Bar, const SCROLLINFO &Info, bool Redraw)
{
    TBar *b = BarOf(Wnd, Bar);
    if (!b)
        return 0;
    if (Info.fMask & SIF_RANGE) {
        b->Min = Info.nMin;
        b->Max = Info.nMax;
    }
    if (Info.fMask & SIF_PAGE)
        b->Page = Info.nPage;
    if (Info.fMask & SIF_POS)
        b->Pos = Info.nPos;
    // Clamped once, after all fields are in, so a position given together with a larger range is
    // not cut to the old one.
    Clamp(*b);
    // Read before ShowWindowBars, whose messages may change or drop this bar; b is not used after
    // that call.
    int pos = b->Pos;
    bool needed = HasRange(*b);
    // Only a new range or page can show or hide a bar; setting the position alone leaves its
    // visibility as it is.
    if (Info.fMask & (SIF_RANGE | SIF_PAGE)) {
        if (Info.fMask & SIF_DISABLENOSCROLL) {
            // With this flag the bar stays visible and its arrows are switched instead. This
            // replaces an arrow state set through EnableScrollBar.
            b->Arrows = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
            if (Bar != SB_CTL)
                ShowWindowBars(Wnd, Bar, true);
        } else if (Bar != SB_CTL) {
            DWORD style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
            bool shown = (style & (Bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
            if (shown != needed) {
                ShowWindowBars(Wnd, Bar, needed);
                Redraw = false; // the frame change repaints
            }
        }
    }
    if (Redraw)
        RedrawBar(Wnd, Bar);
    return pos;
}

BOOL FillInfo(HWND Wnd, int Bar, SCROLLINFO *Info)
{
    TBar *b = BarOf(Wnd, Bar);
    // A mask that asks for nothing known is a failure, and Info stays untouched.
    if (!b || !Info || !(Info->fMask & SIF_ALL))
        return FALSE;
    if (Info->fMask & SIF_RANGE) {
        Info->nMin = b->Min;
        Info->nMax = b->Max;
    }
    if (Info->fMask & SIF_PAGE)
        Info->nPage = b->Page;
    if (Info->fMask & SIF_POS)
        Info->nPos = b->Pos;
    if (Info->fMask & SIF_TRACKPOS)
        Info->nTrackPos = b->Tracking ? b->TrackPos : b->Pos;
    return TRUE;
}

BOOL FillBarInfo(HWND Wnd, int Bar, SCROLLBARINFO *Info)
{
    TBar *b = BarOf(Wnd, Bar);
    if (!b || !Info)
        return FALSE;
    *Info = SCROLLBARINFO{};
    RECT r;
    if (!ScreenBarRect(Wnd, Bar, &r)) {
        // no bar: where it would be, invisible
        RECT c = ClientInWindow(Wnd), wr;
        GetWindowRect(Wnd, &wr);
        OffsetRect(&c, wr.left, wr.top);
        // An absent bar is reported with zero thickness at the edge of the client area.
        Info->rcScrollBar =
            Bar == SB_VERT ? RECT{c.right, c.top, c.right, c.bottom} : RECT{c.left, c.bottom, c.right, c.bottom};
        Info->rgstate[0] = STATE_SYSTEM_INVISIBLE;
        return TRUE;
    }
    Info->rcScrollBar = r;
    TGeom g = GeomOf(Wnd, Bar, *b, r);
    Info->dxyLineButton = g.Arrow;
    // Thumb limits count from the start of the bar, not from the screen origin.
    Info->xyThumbTop = g.Thumb ? g.ThumbTop : 0;
    Info->xyThumbBottom = g.Thumb ? g.ThumbBottom : 0;
    // The conditions under which Measure refuses a thumb, apart from the length. A bar that is
    // only too short therefore counts as available with an invisible thumb.
    bool enabled = BarEnabled(Wnd) && b->Arrows != ESB_DISABLE_BOTH && HasRange(*b);
    if (!enabled)
        Info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible(Wnd))
        Info->rgstate[0] |= STATE_SYSTEM_INVISIBLE;
    if (!enabled || (b->Arrows & ESB_DISABLE_LTUP))
        Info->rgstate[ptArrow1] |= STATE_SYSTEM_UNAVAILABLE;
    if (!enabled || (b->Arrows & ESB_DISABLE_RTDN))
        Info->rgstate[ptArrow2] |= STATE_SYSTEM_UNAVAILABLE;
    if (!g.Thumb)
        Info->rgstate[ptThumb] |= STATE_SYSTEM_INVISIBLE;
    // Works as an index because the TPart numbers match the rgstate entries; entry 0 stands for
    // the whole bar.
    if (b->Pressed != ptNone)
        Info->rgstate[b->Pressed] |= STATE_SYSTEM_PRESSED;
    return TRUE;
}

// ---------------------------------------------------------------- tracking

int RequestOf(int Part)
{
    switch (Part) {
    case ptArrow1:
        return SB_LINEUP;
    case ptArrow2:
        return SB_LINEDOWN;
    case ptPage1:
        return SB_PAGEUP;
    case ptPage2:
        return SB_PAGEDOWN;
    }
    // The thumb has no step request; Track reports it with its own codes.
    return -1;
}

// The tracking loop: runs until the button goes up or the capture is lost.
void Track(HWND Wnd, int Bar, POINT Screen)
{
    TBar *b = BarOf(Wnd, Bar);
    RECT r;
    if (!b || !ScreenBarRect(Wnd, Bar, &r) || !BarEnabled(Wnd))
        return;
    bool vert = IsVertical(Wnd, Bar);
    auto along = [&](POINT P) { return vert ? P.y - r.top : P.x - r.left; };
    auto across = [&](POINT P) { return vert ? P.x - r.left : P.y - r.top; };
    TGeom g = GeomOf(Wnd, Bar, *b, r);
    int part = PartAt(g, along(Screen));
    // Leaves before the capture is taken, so a press that can do nothing sends no messages either.
    if (part == ptNone || !HasRange(*b))
        return;
    if ((part == ptArrow1 && (b->Arrows & ESB_DISABLE_LTUP)) || (part == ptArrow2 && (b->Arrows & ESB_DISABLE_RTDN)))
        return;
    // A control reports to its parent with its own handle in lParam; a frame bar reports to its
    // own window with 0.
    HWND notify = Bar == SB_CTL ? GetParent(Wnd) : Wnd;
    UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    LPARAM lp = Bar == SB_CTL ? reinterpret_cast<LPARAM>(Wnd) : 0;
    // MAKEWPARAM keeps only 16 bits of Pos, so 70000 arrives as 4464. A receiver with larger
    // ranges reads the full value with SIF_TRACKPOS.
    auto send = [&](int Code, int Pos) {
        if (IsWindow(notify))
            SendMessageA(notify, msg, MAKEWPARAM(Code, Pos), lp);
    };
    // Keeps mouse input coming when the pointer leaves the window; losing the capture is also what
    // cancels the loop.
    SetCapture(Wnd);
    POINT last = Screen;
    // Where inside the thumb it was gripped: a press at 95 on a thumb starting at 91 gives 4.
    // Subtracting it later keeps the thumb from jumping to the pointer.
    int grab = along(Screen) - g.ThumbTop;
    b->Pressed = part;
    if (part == ptThumb) {
        b->Tracking = true;
        b->TrackPos = b->Pos;
        RedrawBar(Wnd, Bar);
    } else {
        RedrawBar(Wnd, Bar);
        // The first step goes out at once; the timer only adds the repeats.
        send(RequestOf(part), 0);
        SetTimer(Wnd, TrackTimerId, FirstRepeatDelay, nullptr);
    }
    // Is the pointer still on the pressed part (as the bar is now)?
    auto stillOn = [&]() {
        // The bar is fetched and measured afresh, since the receiver may have moved it. This ends
        // paging at the pointer: once the thumb has reached it, the part there is ptThumb and no
        // more pages are sent.
        TBar *bb = BarOf(Wnd, Bar);
        if (!bb)
            return false;
        if (across(last) < 0 || across(last) >= (vert ? r.right - r.left : r.bottom - r.top))
            return false;
        return PartAt(GeomOf(Wnd, Bar, *bb, r), along(last)) == part;
    };
    const TMessageLoopScope loop;
    for (;;) {
        // Tested on each round, because a handler may have destroyed the window or taken the
        // capture.
        if (!IsWindow(Wnd) || GetCapture() != Wnd)
            break;
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // Posted again so that the outer message loop also gets to see it and ends.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_TIMER && m.hwnd == Wnd && m.wParam == TrackTimerId) {
            // Setting the same id replaces the timer, which turns the first delay into the short
            // one. It runs on while the pointer is off the part, so repeating resumes when it
            // comes back.
            SetTimer(Wnd, TrackTimerId, RepeatDelay, nullptr);
            if (stillOn())
                send(RequestOf(part), 0);
            continue;
        }
        if (m.message == WM_LBUTTONUP && m.hwnd == Wnd)
            break;
        if (m.message == WM_MOUSEMOVE && m.hwnd == Wnd) {
            last = m.pt;
            TBar *bb = BarOf(Wnd, Bar);
            if (!bb)
                break;
            if (part == ptThumb) {
                int pos = PosFromThumb(*bb, GeomOf(Wnd, Bar, *bb, r), along(last) - grab);
                if (pos != bb->TrackPos) {
                    // Stored before sending, so a handler that asks for SIF_TRACKPOS gets the new
                    // position. Pos itself is left for the handler to set.
                    bb->TrackPos = pos;
                    RedrawBar(Wnd, Bar);
                    send(SB_THUMBTRACK, pos);
                }
            } else {
                // An arrow or page area pops up while the pointer is away from it and goes down
                // again on return.
                int pressed = stillOn() ? part : ptNone;
                if (pressed != bb->Pressed) {
                    bb->Pressed = pressed;
                    RedrawBar(Wnd, Bar);
                }
            }
            continue;
        }
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK))
            continue; // other mouse input is swallowed while tracking
        // Everything else is dispatched as usual, so painting and other timers go on during a long
        // press.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (IsWindow(Wnd))
        KillTimer(Wnd, TrackTimerId);
    if (GetCapture() == Wnd)
        ReleaseCapture();
    if (TBar *bb = BarOf(Wnd, Bar)) {
        int pos = bb->TrackPos;
        // Sent while Tracking is still set, so SIF_TRACKPOS still answers with the drag position.
        if (part == ptThumb)
            send(SB_THUMBPOSITION, pos);
        // Fetched again because that message may have destroyed the window. With the drag over the
        // thumb shows Pos, so it springs back if the owner did not take the new position.
        if ((bb = BarOf(Wnd, Bar)) != nullptr) {
            bb->Tracking = false;
            bb->Pressed = ptNone;
            bb->TrackPos = bb->Pos;
        }
        // Closes the press for every part, also when it was ended by a lost capture.
        send(SB_ENDSCROLL, 0);
        RedrawBar(Wnd, Bar);
    }
}

// ---------------------------------------------------------------- the control

void SendRequest(HWND Wnd, int Code)
{
    bool vert = IsVertical(Wnd, SB_CTL);
    SendMessageA(GetParent(Wnd), vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(Code, 0), reinterpret_cast<LPARAM>(Wnd));
}

LRESULT ScrollBarProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    switch (Msg) {
    case WM_CREATE:
        DataOf(Wnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased: PaintBar covers the whole area, and erasing first would
        // only flicker.
        return 1;
    case WM_PAINT: {
        // a device context in wParam: paint into it
        PAINTSTRUCT ps;
        HDC dc = Wp ? reinterpret_cast<HDC>(Wp) : BeginPaint(Wnd, &ps);
        RECT r;
        GetClientRect(Wnd, &r);
        TScrollData &d = DataOf(Wnd);
        bool vert = IsVertical(Wnd, SB_CTL);
        // A client rectangle starts at 0, 0, so right and bottom are its width and height.
        TGeom g = Measure(d.Ctl, vert ? r.bottom : r.right, vert ? r.right : r.bottom, BarEnabled(Wnd));
        PaintBar(dc, r, vert, d.Ctl, g, BarEnabled(Wnd), d.Focused);
        if (!Wp)
            EndPaint(Wnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two fast clicks arrives as this message; it must
    // act as a press or that step would be lost.
    case WM_LBUTTONDBLCLK: {
        if (GetWindowLongA(Wnd, GWL_STYLE) & WS_TABSTOP)
            SetFocus(Wnd);
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        // Track works in screen coordinates, the same as the pt field of the messages it reads.
        ClientToScreen(Wnd, &p);
        Track(Wnd, SB_CTL, p);
        return 0;
    }
    case WM_KEYDOWN: {
        // -1 marks a key without a request; 0 would not do, as it is SB_LINEUP.
        int code = -1;
        switch (static_cast<int>(Wp)) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        }
        if (code >= 0 && BarEnabled(Wnd))
            SendRequest(Wnd, code);
        return 0;
    }
    case WM_KEYUP:
        switch (static_cast<int>(Wp)) {
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            // One end message per released key, however many requests the key's repeat has sent.
            SendRequest(Wnd, SB_ENDSCROLL);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // Whole notches only: a delta of 240 gives 2 notches, hence 6 line requests and one end
        // message; a delta of 100 gives 0 and is dropped.
        int notches = GET_WHEEL_DELTA_WPARAM(Wp) / 120;
        if (!notches || !BarEnabled(Wnd))
            return 0;
        for (int i = 0; i < std::abs(notches) * 3; ++i)
            SendRequest(Wnd, notches > 0 ? SB_LINEUP : SB_LINEDOWN);
        SendRequest(Wnd, SB_ENDSCROLL);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        DataOf(Wnd).Focused = Msg == WM_SETFOCUS;
        InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // Asks the dialog code to leave the arrow keys to this control instead of moving the
        // focus.
        return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        TBar &b = DataOf(Wnd).Ctl;
        // Saved first, since this message answers with the previous position while
        // SBM_SETSCROLLINFO answers with the new one.
        int old = b.Pos;
        SCROLLINFO si;
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>(Wp);
        ApplyInfo(Wnd, SB_CTL, si, Lp != 0);
        return old;
    }
    case SBM_GETPOS:
        return DataOf(Wnd).Ctl.Pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        TBar &b = DataOf(Wnd).Ctl;
        int old = b.Pos;
        SCROLLINFO si;
        si.fMask = SIF_RANGE;
        si.nMin = static_cast<int>(Wp);
        si.nMax = static_cast<int>(Lp);
        ApplyInfo(Wnd, SB_CTL, si, Msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE: {
        TBar &b = DataOf(Wnd).Ctl;
        // Either pointer may be null when only the other limit is wanted.
        if (auto *mn = reinterpret_cast<int *>(Wp))
            *mn = b.Min;
        if (auto *mx = reinterpret_cast<int *>(Lp))
            *mx = b.Max;
        return 0;
    }
    case SBM_ENABLE_ARROWS: {
        TBar &b = DataOf(Wnd).Ctl;
        UINT arrows = static_cast<UINT>(Wp) & ESB_DISABLE_BOTH;
        if (arrows == b.Arrows)
            return FALSE;
        b.Arrows = arrows;
        InvalidateRect(Wnd, nullptr, FALSE);
        return TRUE;
    }
    case SBM_SETSCROLLINFO: {
        const auto *si = reinterpret_cast<const SCROLLINFO *>(Lp);
        if (!si)
            return DataOf(Wnd).Ctl.Pos;
        return ApplyInfo(Wnd, SB_CTL, *si, Wp != 0);
    }
    case SBM_GETSCROLLINFO:
        return FillInfo(Wnd, SB_CTL, reinterpret_cast<SCROLLINFO *>(Lp));
    case SBM_GETSCROLLBARINFO:
        return FillBarInfo(Wnd, SB_CTL, reinterpret_cast<SCROLLBARINFO *>(Lp));
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

// Compares the window procedure registered for the class, not the class name, so a class under
// another name counts too if it uses ScrollBarProc directly.
bool IsScrollBarControl(HWND Wnd)
{
    WNDCLASSA c;
    return IsWindow(Wnd) && GetClassInfoA(nullptr, GetClassName(Wnd).c_str(), &c) &&
           c.lpfnWndProc == MakeProcInstance(&ScrollBarProc);
}

} // namespace

void RegisterScrollBarClass()
{
    static std::once_flag once;
    // Every later call, from any thread, does nothing.
    std::call_once(once, [] {
        WNDCLASSA c;
        c.style = CS_DBLCLKS | CS_GLOBALCLASS;
        c.lpfnWndProc = MakeProcInstance(&ScrollBarProc);
        c.hCursor = IDC_ARROW;
        c.lpszClassName = ScrollBarClassName;
        RegisterClassA(&c);
    });
}

// ---------------------------------------------------------------- API

int SetScrollInfo(HWND Wnd, int Bar, const SCROLLINFO *Info, BOOL Redraw)
{
    if (!Info || !IsWindow(Wnd))
        return 0;
    // Goes through a message, so a procedure that subclasses the control sees the change.
    if (Bar == SB_CTL)
        return static_cast<int>(
            SendMessageA(Wnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(Redraw), reinterpret_cast<LPARAM>(Info)));
    if (Bar != SB_HORZ && Bar != SB_VERT)
        return 0;
    TBar *b = BarOf(Wnd, Bar);
    if (!b)
        return 0;
    // A copy, because ApplyInfo changes the bar in place and the old values are compared below.
    TBar before = *b;
    DWORD bit = Bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool shown = (GetWindowLongA(Wnd, GWL_STYLE) & bit) != 0;
    int pos = ApplyInfo(Wnd, Bar, *Info, Redraw != FALSE);
    // Whoever paints a bar of its own over this one (a call-return hook
    // watching WM_HSCROLL / WM_VSCROLL) hears of every change, whether the
    // user worked the bar or the window scrolled itself (wheel, keys, text).
    b = BarOf(Wnd, Bar);
    // The clamped results are compared, so asking for position 200 on a bar already at its last
    // position is no change and calls no hook.
    if (b && (b->Min != before.Min || b->Max != before.Max || b->Page != before.Page || b->Pos != before.Pos ||
              shown != ((GetWindowLongA(Wnd, GWL_STYLE) & bit) != 0)))
        CallReturnHooks(Wnd, Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0, 0);
    return pos;
}

BOOL GetScrollInfo(HWND Wnd, int Bar, SCROLLINFO *Info)
{
    if (!Info || !IsWindow(Wnd))
        return FALSE;
    if (Bar == SB_CTL)
        return static_cast<BOOL>(SendMessageA(Wnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(Info)));
    if (Bar != SB_HORZ && Bar != SB_VERT)
        return FALSE;
    return FillInfo(Wnd, Bar, Info);
}

int SetScrollPos(HWND Wnd, int Bar, int Pos, BOOL Redraw)
{
    if (Bar == SB_CTL)
        return static_cast<int>(SendMessageA(Wnd, SBM_SETPOS, static_cast<WPARAM>(Pos), Redraw));
    // Read beforehand, because SetScrollInfo returns the new position.
    int old = GetScrollPos(Wnd, Bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = Pos;
    SetScrollInfo(Wnd, Bar, &si, Redraw);
    return old;
}

int GetScrollPos(HWND Wnd, int Bar)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    // 0 also stands for failure, so the result alone does not tell a bar at 0 from an invalid
    // window.
    return GetScrollInfo(Wnd, Bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND Wnd, int Bar, int Min, int Max, BOOL Redraw)
{
    // Subtracted in 64 bits: -2000000000 to 2000000000 spans 4000000000 and is refused rather than
    // wrapping. A Max below Min passes and is raised to Min by Clamp.
    if (!IsWindow(Wnd) || static_cast<int64_t>(Max) - Min > INT32_MAX)
        return FALSE;
    if (Bar == SB_CTL) {
        SendMessageA(Wnd, Redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(Min), Max);
        return TRUE;
    }
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = Min;
    si.nMax = Max;
    SetScrollInfo(Wnd, Bar, &si, Redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND Wnd, int Bar, int *Min, int *Max)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(Wnd, Bar, &si))
        return FALSE;
    if (Min)
        *Min = si.nMin;
    if (Max)
        *Max = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND Wnd, int Bar, BOOL Show)
{
    if (!IsWindow(Wnd))
        return FALSE;
    if (Bar == SB_CTL) {
        // The control is a window of its own, so it is shown or hidden whole; frame bars change
        // through style bits.
        ShowWindow(Wnd, Show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    if (Bar != SB_HORZ && Bar != SB_VERT && Bar != SB_BOTH)
        return FALSE;
    ShowWindowBars(Wnd, Bar, Show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND Wnd, UINT Bar, UINT Arrows)
{
    if (!IsWindow(Wnd))
        return FALSE;
    Arrows &= ESB_DISABLE_BOTH;
    if (Bar == static_cast<UINT>(SB_CTL))
        return static_cast<BOOL>(SendMessageA(Wnd, SBM_ENABLE_ARROWS, Arrows, 0));
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (Bar != static_cast<UINT>(b) && Bar != static_cast<UINT>(SB_BOTH))
            continue;
        TBar *bar = BarOf(Wnd, b);
        // With SB_BOTH the answer is TRUE as soon as one of the two bars changed, and only changed
        // bars are redrawn.
        if (bar->Arrows != Arrows) {
            bar->Arrows = Arrows;
            changed = true;
            RedrawBar(Wnd, b);
        }
    }
    return changed ? TRUE : FALSE;
}

BOOL GetScrollBarInfo(HWND Wnd, LONG Object, SCROLLBARINFO *Info)
{
    // The caller has to fill in cbSize; any other size is refused before anything is written.
    if (!Info || !IsWindow(Wnd) || Info->cbSize != sizeof(SCROLLBARINFO))
        return FALSE;
    switch (Object) {
    case OBJID_HSCROLL:
        return FillBarInfo(Wnd, SB_HORZ, Info);
    case OBJID_VSCROLL:
        return FillBarInfo(Wnd, SB_VERT, Info);
    case OBJID_CLIENT:
        // Only a real scroll bar control is sent the message, since another class could give that
        // number a meaning of its own.
        if (!IsScrollBarControl(Wnd))
            return FALSE;
        return static_cast<BOOL>(SendMessageA(Wnd, SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(Info)));
    }
    return FALSE;
}

// ---------------------------------------------------------------- default window procedure hooks

namespace scroll {

// Takes the bars' strips off the client area: a right edge of 200 becomes 184. The limit keeps a
// window narrower than a bar at width 0 instead of a negative one.
void NcCalcSize(HWND, DWORD Style, RECT *Client)
{
    if (Style & WS_VSCROLL)
        Client->right = std::max(Client->left, Client->right - GetSystemMetrics(SM_CXVSCROLL));
    if (Style & WS_HSCROLL)
        Client->bottom = std::max(Client->top, Client->bottom - GetSystemMetrics(SM_CYHSCROLL));
}

LRESULT NcHitTest(HWND Wnd, POINT Screen)
{
    // ScreenBarRect fails for a bar the style lacks, so absent bars are never hit. The corner
    // between two bars belongs to neither and gives HTNOWHERE.
    for (int b : {SB_VERT, SB_HORZ}) {
        RECT r;
        if (ScreenBarRect(Wnd, b, &r) && PtInRect(&r, Screen))
            return b == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    return HTNOWHERE;
}

// Returns only when the press is over, as Track runs its own message loop.
void NcTrack(HWND Wnd, LRESULT HitCode, POINT Screen)
{
    if (HitCode == HTVSCROLL)
        Track(Wnd, SB_VERT, Screen);
    else if (HitCode == HTHSCROLL)
        Track(Wnd, SB_HORZ, Screen);
}

void NcPaint(HWND Wnd)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(Wnd, GWL_STYLE));
    if (!(style & (WS_HSCROLL | WS_VSCROLL)))
        return;
    if (style & WS_HSCROLL)
        RedrawBar(Wnd, SB_HORZ);
    if (style & WS_VSCROLL)
        RedrawBar(Wnd, SB_VERT);
}

// Meant for the end of a window's life and for its own thread, as Data is per thread. Without it
// the entry would stay and a window given the same handle would inherit the old bars.
void Forget(HWND Wnd)
{
    Data.erase(Wnd);
}

// Lends the arrow drawing to code outside; Dir counts as in DrawGlyph, so 2 is up and 3 is down.
void DrawArrowButton(HDC Dc, const RECT &R, int Dir, bool Disabled, bool Pressed)
{
    DrawArrow(Dc, R, Dir, Disabled, Pressed);
}

} // namespace scroll

} // namespace win
