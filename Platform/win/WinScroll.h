// Scroll bars: the "ScrollBar" window class (a bar of its own, SBS_HORZ or
// SBS_VERT, driven by the SBM_* messages) and the window scroll bars that a
// window with WS_HSCROLL / WS_VSCROLL carries in its non-client area.
//
// Both kinds share one model: a range nMin..nMax, a page size and a
// position kept within nMin..nMax - max(nPage - 1, 0). Neither moves the
// position when the user works the bar: pressing an arrow, the track or the
// thumb sends WM_HSCROLL / WM_VSCROLL requests (SB_LINEUP ... SB_ENDSCROLL)
// to the window that owns the bar (the parent of a bar control, with the
// control's handle in lParam; the window itself for a window scroll bar,
// lParam 0), and that window sets the new position. A press runs a tracking
// loop with the mouse captured until the button goes up: arrows and the
// track repeat their request by a timer (first after 400 ms, then every
// 50 ms, while the pointer stays on the pressed part), the thumb sends
// SB_THUMBTRACK as it moves and SB_THUMBPOSITION when it is let go;
// SB_ENDSCROLL ends every press.
//
// Geometry (bar length L, thickness T): arrow buttons are T long, or L / 2
// each when the bar is shorter than two buttons; the track lies between
// them; the thumb is track * nPage / (nMax - nMin + 1) long (T when nPage
// is 0), at least 8 pixels, and is not shown when the track cannot hold it,
// when the bar is disabled or when the range is empty.
//
// Window scroll bars: WM_NCCALCSIZE takes SM_CXVSCROLL from the right and
// SM_CYHSCROLL from the bottom of the client area for each bar whose style
// bit is set; WM_NCHITTEST answers HTVSCROLL / HTHSCROLL over them;
// WM_NCLBUTTONDOWN there enters the tracking loop; WM_NCPAINT paints them.
// SetScrollInfo / SetScrollRange show a window's bar when the range needs
// one and hide it when it does not (with SIF_DISABLENOSCROLL the bar stays
// and is disabled instead); a shown or hidden bar changes the style bit and
// the client area.
#pragma once

#include "win/WinUser.h"

namespace win {

// Bars
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
// Scroll requests (low word of WM_HSCROLL / WM_VSCROLL)
enum : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8
};
// Scroll-bar control styles
// (plain constants: they combine with the WS_ styles)
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD SBS_TOPALIGN = 0x0002;
constexpr DWORD SBS_LEFTALIGN = 0x0002;
constexpr DWORD SBS_BOTTOMALIGN = 0x0004;
constexpr DWORD SBS_RIGHTALIGN = 0x0004;
// Scroll-bar control messages
enum : UINT {
    SBM_SETPOS = 0x00E0,
    SBM_GETPOS = 0x00E1,
    SBM_SETRANGE = 0x00E2,
    SBM_GETRANGE = 0x00E3,
    SBM_ENABLE_ARROWS = 0x00E4,
    SBM_SETRANGEREDRAW = 0x00E6,
    SBM_SETSCROLLINFO = 0x00E9,
    SBM_GETSCROLLINFO = 0x00EA,
    SBM_GETSCROLLBARINFO = 0x00EB
};
// SCROLLINFO masks
enum : UINT {
    SIF_RANGE = 0x0001,
    SIF_PAGE = 0x0002,
    SIF_POS = 0x0004,
    SIF_DISABLENOSCROLL = 0x0008,
    SIF_TRACKPOS = 0x0010,
    SIF_ALL = 0x0017
};
// EnableScrollBar arrows
enum : UINT {
    ESB_ENABLE_BOTH = 0,
    ESB_DISABLE_LTUP = 1,
    ESB_DISABLE_LEFT = 1,
    ESB_DISABLE_UP = 1,
    ESB_DISABLE_RTDN = 2,
    ESB_DISABLE_RIGHT = 2,
    ESB_DISABLE_DOWN = 2,
    ESB_DISABLE_BOTH = 3
};
// GetScrollBarInfo objects and element states
enum : LONG { OBJID_VSCROLL = -5, OBJID_HSCROLL = -6, OBJID_CLIENT = -4 };
enum : DWORD {
    STATE_SYSTEM_UNAVAILABLE = 0x00000001,
    STATE_SYSTEM_PRESSED = 0x00000008,
    STATE_SYSTEM_INVISIBLE = 0x00008000,
    STATE_SYSTEM_OFFSCREEN = 0x00010000
};

struct SCROLLINFO
{
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};
static_assert(sizeof(SCROLLINFO) == 28);

// rcScrollBar in screen coordinates; dxyLineButton, xyThumbTop and
// xyThumbBottom in pixels from the bar's left (horizontal) or top
// (vertical) edge. rgstate: 0 the bar, 1 the top or left arrow, 2 the page
// region before the thumb, 3 the thumb, 4 the page region after it, 5 the
// bottom or right arrow.
struct SCROLLBARINFO
{
    DWORD cbSize = sizeof(SCROLLBARINFO);
    RECT rcScrollBar;
    int dxyLineButton = 0;
    int xyThumbTop = 0;
    int xyThumbBottom = 0;
    int reserved = 0;
    DWORD rgstate[6] = {};
};
static_assert(sizeof(SCROLLBARINFO) == 60);

// The "ScrollBar" window class; registering it again does nothing (the
// class-library wrappers register it before they create one).
extern const char *const ScrollBarClassName;
void RegisterScrollBarClass();

// Bar SB_HORZ / SB_VERT: the window's own scroll bars; SB_CTL: Wnd is a
// scroll-bar control (these calls send it the SBM_* messages).
int SetScrollInfo(HWND Wnd, int Bar, const SCROLLINFO *Info, BOOL Redraw);
BOOL GetScrollInfo(HWND Wnd, int Bar, SCROLLINFO *Info);
int SetScrollPos(HWND Wnd, int Bar, int Pos, BOOL Redraw); // the previous position
int GetScrollPos(HWND Wnd, int Bar);
BOOL SetScrollRange(HWND Wnd, int Bar, int Min, int Max, BOOL Redraw);
BOOL GetScrollRange(HWND Wnd, int Bar, int *Min, int *Max);
// Bar SB_HORZ, SB_VERT, SB_BOTH or SB_CTL (the control is shown or hidden).
BOOL ShowScrollBar(HWND Wnd, int Bar, BOOL Show);
// Arrows: ESB_*; FALSE when nothing changed.
BOOL EnableScrollBar(HWND Wnd, UINT Bar, UINT Arrows);
// Object OBJID_HSCROLL, OBJID_VSCROLL or OBJID_CLIENT (a scroll-bar control).
BOOL GetScrollBarInfo(HWND Wnd, LONG Object, SCROLLBARINFO *Info);

// Hooks of the default window procedure for the window scroll bars.
namespace scroll {
// Takes the room of the bars whose style bits are set from the client rectangle.
void NcCalcSize(HWND Wnd, DWORD Style, RECT *Client);
// HTHSCROLL / HTVSCROLL when the screen point is on a bar, else HTNOWHERE.
LRESULT NcHitTest(HWND Wnd, POINT Screen);
// Runs the tracking loop of the bar hit at the screen point (HTHSCROLL / HTVSCROLL).
void NcTrack(HWND Wnd, LRESULT HitCode, POINT Screen);
// Paints the window's bars into its non-client area.
void NcPaint(HWND Wnd);
// Forgets the window's scroll state (it is being destroyed).
void Forget(HWND Wnd);
// The bars' arrow button (also the combo box's): a raised face, flat when
// pressed, with a triangle pointing Dir (0 left, 1 right, 2 up, 3 down),
// embossed grey when disabled.
void DrawArrowButton(HDC Dc, const RECT &R, int Dir, bool Disabled, bool Pressed);
} // namespace scroll

} // namespace win
