// The "Edit" class: scrolling, and selecting with the mouse beyond the edge
// (WinEditInternal.h).
#include "WinEditInternal.h"

#include <algorithm>

namespace win::edit {

// ---------------------------------------------------------------- scrolling

int ScrollLines(TEditState &E, int Code, int Track)
{
    // The cases below may push TopLine out of range and rely on ClampScroll to correct it. The
    // result is the distance really moved, negative for up, and 0 for an unknown code.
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
    // Both step and page are at least one pixel, so a zero character width or an empty format
    // rectangle still moves the text.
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
    // AutoScrolling mirrors whether the timer is running, so the two change together here and in
    // TrackTo.
    if (E.AutoScrolling) {
        KillTimer(E.Wnd, AutoScrollTimer);
        E.AutoScrolling = false;
    }
    E.Tracking = false;
}

// Whether the point is beyond the edge the text scrolls past.
bool Beyond(const TEditState &E, POINT P)
{
    // The right and bottom edges are exclusive: with f.right at 110, x 109 is inside and x 110 is
    // beyond.
    RECT f = FormatRect(E);
    bool sideways = !Wraps(E) && (P.x < f.left || P.x >= f.right);
    bool vertical = IsMulti(E) && (P.y < f.top || P.y >= f.bottom);
    return sideways || vertical;
}

void TrackTo(TEditState &E, POINT P)
{
    // The unclamped point is kept because AutoScrollStep reads the direction from it while the
    // mouse rests outside.
    E.TrackPoint = P;
    // beyond an edge the selection reaches what shows there; the timer
    // takes it further
    RECT f = FormatRect(E);
    // The clamp makes the position come from visible text: with f from 10 to 110, x 150 becomes
    // 109. The inner std::max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    int x = P.x, y = P.y;
    if (!Wraps(E))
        x = std::clamp<int>(x, f.left, std::max<int>(f.left, f.right - 1));
    if (IsMulti(E))
        y = std::clamp<int>(y, f.top, static_cast<int>(f.top) + VisibleLines(E) * LineHeight(E) - 1);
    SetCaret(E, PosFromPoint(E, x, y), true);
    bool beyond = Beyond(E, P);
    // The timer starts on the first move outside and stops on the way back in. Setting it again on
    // every move would restart its period and hold back the scrolling.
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
    // Vertical wins: a point past a corner moves by lines and returns before the sideways test. A
    // point back inside the rectangle changes nothing.
    if (IsMulti(E) && (p.y < f.top || p.y >= f.bottom)) {
        VerticalMove(E, p.y < f.top ? -1 : 1, true);
        return;
    }
    if (p.x < f.left)
        SetCaret(E, PrevPos(E, E.Caret), true);
    else if (p.x >= f.right)
        SetCaret(E, NextPos(E, E.Caret), true);
}

} // namespace win::edit
