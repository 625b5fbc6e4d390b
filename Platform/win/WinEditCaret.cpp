// The caret: one per thread, owned by one window and shown while its hide
// count is 0 (CaretShownIn tells where).
#include "WinEditInternal.h"

namespace win {

namespace {

// Keeps the calling thread's caret as a plain record and draws nothing itself: a visible change
// only invalidates the caret's rectangle, and the owner draws it where CaretShownIn reports.
// CreateCaret replaces the previous record and starts hidden at the origin, so a caller still has
// to place and show the new caret.
struct TCaret
{
    HWND Wnd = nullptr;
    int Width = 0, Height = 0;
    POINT Pos;
    int HideCount = 1;
};
thread_local TCaret GCaret;

void InvalidateCaret()
{
    const TCaret &c = GCaret;
    // The owner may have been destroyed while the record still names it.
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
    TCaret &c = GCaret;
    c.Wnd = Wnd;
    c.Width = Width > 0 ? Width : 1;
    c.Height = Height > 0 ? Height : 1;
    c.Pos = POINT{};
    c.HideCount = 1;
    return TRUE;
}

BOOL DestroyCaret()
{
    TCaret &c = GCaret;
    if (!c.Wnd)
        return FALSE;
    // Must run before the reset below, because the rectangle to repaint comes from the record.
    if (c.HideCount == 0)
        InvalidateCaret();
    c = TCaret();
    return TRUE;
}

BOOL ShowCaret(HWND Wnd)
{
    TCaret &c = GCaret;
    // Refusing at 0 keeps the count from going negative, so surplus shows cannot cancel a later
    // hide.
    if (!c.Wnd || (Wnd && Wnd != c.Wnd) || c.HideCount == 0)
        return FALSE;
    if (--c.HideCount == 0)
        InvalidateCaret();
    return TRUE;
}

BOOL HideCaret(HWND Wnd)
{
    TCaret &c = GCaret;
    if (!c.Wnd || (Wnd && Wnd != c.Wnd))
        return FALSE;
    // Only the step from 0 to 1 changes the screen; deeper hides just count.
    if (c.HideCount++ == 0)
        InvalidateCaret();
    return TRUE;
}

BOOL SetCaretPos(int X, int Y)
{
    TCaret &c = GCaret;
    if (!c.Wnd)
        return FALSE;
    if (c.Pos.x == X && c.Pos.y == Y)
        return TRUE;
    // A shown caret needs two repaints: its old place here, the new one after Pos changes.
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
    *Point = GCaret.Pos;
    return GCaret.Wnd ? TRUE : FALSE;
}

UINT GetCaretBlinkTime()
{
    return 530;
}

bool CaretShownIn(HWND Wnd, RECT *Rect)
{
    const TCaret &c = GCaret;
    if (!Wnd || c.Wnd != Wnd || c.HideCount != 0)
        return false;
    if (Rect)
        *Rect = RECT{c.Pos.x, c.Pos.y, c.Pos.x + c.Width, c.Pos.y + c.Height};
    return true;
}

namespace edit {

bool GetCaretOwnerIs(HWND Wnd)
{
    return Wnd && GCaret.Wnd == Wnd;
}

} // namespace edit

} // namespace win
