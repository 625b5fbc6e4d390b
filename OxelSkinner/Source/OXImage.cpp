/*
 * Shows a skin picture looked up by its key path at paint time, so the control keeps the path and
 * no image of its own. Paint runs PaintImage, then the OnPaint handler, and lets a drawing error
 * out last. The border width does not affect the picture; it only shrinks the area left for
 * aligned child controls.
 */
#include "OXImage.h"

#include <exception>

#include "OXSkinMgr.h"
#include "OXUtils.h"

namespace ox {

using namespace vcl;

TOXImage::TOXImage(TComponent *AOwner) : TOXCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks | csReplicatable;
    SetBounds(Left(), Top(), 90, 90);
    DoubleBuffered = true;
}

void TOXImage::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    Invalidate();
}

void TOXImage::SetBorderWidth(int Value)
{
    if (Value == FBorderWidth)
        return;
    FBorderWidth = Value;
    // Aligned children take their room from AdjustClientRect, so they must be laid out again
    // before the repaint.
    Realign();
    Invalidate();
}

void TOXImage::AdjustClientRect(TRect &Rect)
{
    TOXCustomControl::AdjustClientRect(Rect);
    // A width of 3 turns an area of 0, 0, 90, 90 into 3, 3, 87, 87.
    Rect.Left += FBorderWidth;
    Rect.Top += FBorderWidth;
    Rect.Right -= FBorderWidth;
    Rect.Bottom -= FBorderWidth;
}

void TOXImage::CreateParams(TCreateParams &Params)
{
    TOXCustomControl::CreateParams(Params);
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXImage::PaintImage(TCanvas *ACanvas)
{
    // The design-time branch returns before the skin manager is asked for anything.
    if (HasState(csDesigning)) {
        DrawDesignFrame(this);
        return;
    }
    const TSkinImageElement e = GetSkinMgr()->Parser()->GetImageElementStr(FNamePathStr);
    if (IsGraphicEmpty(e.Graphic))
        DrawParentBackground(this, ACanvas->Handle());
    else
        PaintSkinImage(this, e);
}

void TOXImage::Paint()
{
    // An element the picture cannot draw (a PNG in Stretch mode) raises once
    // for this paint; OnPaint still runs, and the error then goes on to the
    // application's handler instead of ending the paint of everything else.
    std::exception_ptr error;
    try {
        PaintImage(Canvas());
    } catch (const Exception &) {
        // Only the library's Exception type is held back; other exceptions leave at once and
        // OnPaint is skipped.
        error = std::current_exception();
    }
    if (OnPaint)
        OnPaint(this);
    if (error)
        std::rethrow_exception(error);
}

void TOXImage::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSEENTER:
        if (OnMouseEnter)
            OnMouseEnter(this);
        Invalidate();
        break;
    case CM_MOUSELEAVE:
        if (OnMouseLeave)
            OnMouseLeave(this);
        Invalidate();
        break;
    case win::WM_SIZE:
        Update();
        break;
    case win::WM_WINDOWPOSCHANGED:
        TOXCustomControl::WndProc(Message);
        Invalidate();
        // The base class has already had this message, so falling through would handle it twice.
        return;
    default:
        break;
    }
    TOXCustomControl::WndProc(Message);
}

} // namespace ox
