/*
 * Draws one cell of a skin picture grid as a button and leaves the button's state to its base
 * class. Paint looks the picture up by name path each time, so nothing from the skin is kept here.
 * The state picks the column and the frame row picks the row, both counted from 1. Setters that
 * change the cell repaint only when the value differs.
 */
#include "OXToolButton.h"

#include "OXSkinMgr.h"
#include "OXUtils.h"

namespace ox {

using namespace vcl;

TOXCustomToolButton::TOXCustomToolButton(TComponent *AOwner) : TOXCustomLatchButton(AOwner)
{
    ControlStyle = csCaptureMouse;
    SetBounds(Left(), Top(), 24, 23);
    DoubleBuffered = true;
    // The cell starts at the size just given to the control, 24 by 23; a later resize of the
    // control leaves it alone.
    FFrameWidth = uint16_t(Width());
    FFrameHeight = uint16_t(Height());
}

void TOXCustomToolButton::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    Invalidate();
}

void TOXCustomToolButton::SetFrameWidth(uint16_t Value)
{
    if (Value == FFrameWidth)
        return;
    FFrameWidth = Value;
    Invalidate();
}

void TOXCustomToolButton::SetFrameHeight(uint16_t Value)
{
    if (Value == FFrameHeight)
        return;
    FFrameHeight = Value;
    Invalidate();
}

void TOXCustomToolButton::SetFrameRow(int Value)
{
    // Limited before the cast, which would otherwise wrap: 65536 would become 0, and Paint needs a
    // row of at least 1.
    const uint16_t row = uint16_t(Value < 1 ? 1 : Value > 0xFFFF ? 0xFFFF : Value);
    if (row == FFrameRow)
        return;
    FFrameRow = row;
    Invalidate();
}

bool TOXCustomToolButton::IsGroupPeer(TComponent *Other) const
{
    auto *b = dynamic_cast<TOXCustomToolButton *>(Other);
    return b && b->FGroupIndex == FGroupIndex;
}

void TOXCustomToolButton::Paint()
{
    TCanvas *c = Canvas();
    const bool designing = HasState(csDesigning);
    // The cell covers only its own size: the rest of the control shows the
    // parent's background, never what an earlier paint left there.
    if (!designing)
        DrawParentBackground(this, c->Handle());
    const TSkinImageElement e = GetSkinMgr()->Parser()->GetImageElementStr(FNamePathStr);
    if (!IsGraphicEmpty(e.Graphic) && Visible()) {
        int column = 1;
        if (FState == bstHot)
            column = 2;
        else if (FState == bstDown)
            column = 3;
        else if (FState == bstDisabled)
            column = 4;
        // Column and row count from 1. For the down state in row 2 with cells of 24 by 23, the
        // cell starts 48 to the right of and 23 below the corner of the element's bounds.
        const int x = FFrameWidth * (column - 1) + e.Bounds.Left;
        const int y = FFrameHeight * (FFrameRow - 1) + e.Bounds.Top;
        const TRect src(x, y, x + FFrameWidth, y + FFrameHeight);
        const TRect dest(0, 0, FFrameWidth, FFrameHeight);
        auto *bitmap = dynamic_cast<TBitmap *>(e.Graphic);
        if (e.HasTransColor && bitmap && e.Kind == ikBitmap)
            DrawBitmapRectTransparent(c, 0, 0, e.TransColor, src, bitmap);
        else
            DrawGraphicRect(c, dest, e.Graphic, src);
        if (FShowCaption && !Caption().empty()) {
            c->Font()->Assign(Font());
            DrawButtonCaption(c, Caption(), Width(), Height(), FDown, !Enabled());
        }
    }
    if (designing)
        DrawDesignFrame(this);
}

void TOXCustomToolButton::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // At run time Paint draws the parent's background itself, so erasing is skipped. In the
        // designer it does not, and the message goes on to the base class.
        if (!HasState(csDesigning)) {
            Message.Result = 1;
            return;
        }
        break;
    case CM_FONTCHANGED:
        Invalidate();
        break;
    case CM_DIALOGCHAR:
        // A true result means the key belonged to this button, so the message stops here.
        if (AccelClick(Message))
            return;
        break;
    default:
        break;
    }
    TOXCustomLatchButton::WndProc(Message);
}

} // namespace ox
