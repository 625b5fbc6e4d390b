/*
 * Draws a tabbed control from skin data and turns mouse input into page changes. The skin cacher
 * reads positions, colours and pictures under the control's name path, and its getters refresh it
 * before answering. GetHeaderRect and GetBodyRect derive the layout from those values on each
 * call, and painting, hit testing and invalidation all go through them, so they agree on where
 * things are. Mouse handlers only record hover and press state, from which DrawHeader picks a
 * frame. SetActivePageIndex is where the active page changes; it passes the new index on to the
 * layer list and the event.
 */
#include "OXPageControl.h"

#include <algorithm>

#include "OXUtils.h"

namespace ox {

using namespace vcl;

namespace {

// Measures the whole source rectangle. For a header picture that covers all three frames, so
// callers divide by 3 to get the width of one.
int W(const TSkinImageElement &E)
{
    return E.Bounds.Width();
}

int H(const TSkinImageElement &E)
{
    return E.Bounds.Height();
}

} // namespace

// ---------------------------------------------------------------- TOXPageCtrlSkinCacher

TOXPageCtrlSkinCacher::TOXPageCtrlSkinCacher(TOXCustomPageControl *Control) : FControl(Control)
{
    // Virtual dispatch in a constructor stops at this class, so this runs its own empty Init. The
    // fields keep their defaults until a getter refreshes.
    Init();
}

// Reads every value relative to the control's name path, so two controls with different paths can
// take different looks from the same skin.
void TOXPageCtrlSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    const TNamePath key = SplitNamePath(FControl->NamePathStr());
    auto at = [&](const std::string &Name) { return ConcatNamePaths(key, SplitNamePath(Name)); };
    const std::string position = p->GetString(at("PageHeaderSettings.Position"));
    // A missing or unknown position falls through to the top.
    FPosition = SameText(position, "Left")     ? hpLeft
                : SameText(position, "Right")  ? hpRight
                : SameText(position, "Bottom") ? hpBottom
                                               : hpTop;
    FSize = p->GetInteger(at("PageHeaderSettings.Size"), 0);
    // Anything other than "Text" selects image headers.
    FType = SameText(p->GetString(at("PageHeaderSettings.Type")), "Text") ? htText : htImage;
    FGap = p->GetInteger(at("PageHeaderSettings.Gap"), 0);
    FCaptionColor = p->GetColor(at("PageHeaderSettings.CaptionColor"), 0);
    FBodyColor = p->GetColor(at("PageBodySettings.BackgroundColor"), 0);
    // The order must match the pTopLeft..pBottomCenter enum, because the loop below stores name i
    // in FPieces[i].
    static const char *const pieces[pCount] = {"TopLeft", "TopRight",   "TopCenter",   "Left",
                                               "Right",   "BottomLeft", "BottomRight", "BottomCenter"};
    for (int i = 0; i < pCount; ++i)
        FPieces[i] = p->GetImageElement(at(std::string("ImageList.") + pieces[i]));
    // Reload can run again on the same object; without the clear, the headers would pile up and
    // raise the page count of an image control.
    FHeaders.clear();
    const TNamePath headers = at("ImageList.PageHeaders");
    // Child order in the document is page order: child i becomes header i. If the skin has no such
    // node the list stays empty.
    if (const TOxelXmlNode *node = p->Document().Root()->FindByPath(headers))
        for (int i = 0; i < node->GetChildCount(); ++i)
            FHeaders.push_back(p->GetImageElement(ConcatNamePaths(headers, {node->GetChild(i)->Name()})));
}

// Each generated getter refreshes first, so callers need no set-up call. The picture getters
// return references into the cache, so their contents change with the next reload.
#define OX_CACHED(Type, Name, Field)                                                                                   \
    Type TOXPageCtrlSkinCacher::Name()                                                                                 \
    {                                                                                                                  \
        Refresh(false);                                                                                                \
        return Field;                                                                                                  \
    }
OX_CACHED(TOXHeaderPosition, HeaderPosition, FPosition)
OX_CACHED(int, HeaderSize, FSize)
OX_CACHED(TOXHeaderType, HeaderType, FType)
OX_CACHED(int, HeaderGap, FGap)
OX_CACHED(TColor, CaptionColor, FCaptionColor)
OX_CACHED(TColor, BodyColor, FBodyColor)
OX_CACHED(const TSkinImageElement &, TopLeft, FPieces[pTopLeft])
OX_CACHED(const TSkinImageElement &, TopRight, FPieces[pTopRight])
OX_CACHED(const TSkinImageElement &, TopCenter, FPieces[pTopCenter])
OX_CACHED(const TSkinImageElement &, Left, FPieces[pLeft])
OX_CACHED(const TSkinImageElement &, Right, FPieces[pRight])
OX_CACHED(const TSkinImageElement &, BottomLeft, FPieces[pBottomLeft])
OX_CACHED(const TSkinImageElement &, BottomRight, FPieces[pBottomRight])
OX_CACHED(const TSkinImageElement &, BottomCenter, FPieces[pBottomCenter])
#undef OX_CACHED

int TOXPageCtrlSkinCacher::GetPageHeaderCount()
{
    Refresh(false);
    return static_cast<int>(FHeaders.size());
}

// The reference points into the FHeaders vector, which a reload clears, so it must not be stored
// beyond the current operation.
const TSkinImageElement &TOXPageCtrlSkinCacher::GetPageHeader(int Index)
{
    // Refreshing comes before the range check so that the index is tested against the current
    // list.
    Refresh(false);
    VCL_ASSERT(Index >= 0 && Index < static_cast<int>(FHeaders.size()));
    return FHeaders[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------- TOXCustomPageControl

TOXCustomPageControl::TOXCustomPageControl(TComponent *AOwner)
    : TCustomControl(AOwner), FSkinCacher(std::make_unique<TOXPageCtrlSkinCacher>(this)),
      FCaptionList(std::make_unique<TStringList>()), FActiveHeaderFont(std::make_unique<TFont>())
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque;
    SetBounds(Left(), Top(), 150, 100);
    // A copy taken once: a later change to Font does not reach the active header's font through
    // this code.
    FActiveHeaderFont->Assign(Font());
}

TOXCustomPageControl::~TOXCustomPageControl()
{
    FActiveHeaderFont.reset();
    FSkinCacher.reset();
    FCaptionList.reset();
}

void TOXCustomPageControl::SetNamePathStr(const std::string &Value)
{
    FNamePathStr = Value;
    // The cached values belong to the old key.
    FSkinCacher->Refresh(true);
}

void TOXCustomPageControl::SetCaptionList(const TStrings &Value)
{
    FCaptionList->Assign(Value);
    Invalidate();
}

void TOXCustomPageControl::SetLayerList(TOXCustomLayerList *Value)
{
    if (Value == FLayerList)
        return;
    // The old list is released before the new one is stored, so that this control is registered
    // with the list it points to.
    if (FLayerList)
        FLayerList->RemoveFreeNotification(this);
    FLayerList = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TOXCustomPageControl::SetAutoHeaderSize(bool Value)
{
    if (Value == FAutoHeaderSize)
        return;
    FAutoHeaderSize = Value;
    // A repaint is enough here: the setting changes header lengths along the strip, while the body
    // rectangle depends on the skin's header size.
    Invalidate();
}

void TOXCustomPageControl::SetHeaderOverlap(bool Value)
{
    if (Value == FHeaderOverlap)
        return;
    FHeaderOverlap = Value;
    // The overlap moves the body edge and with it the client rectangle, so child controls must be
    // aligned again, not just repainted.
    Realign();
    Invalidate();
}

void TOXCustomPageControl::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // The layer list is not owned. Clearing the pointer when it is destroyed keeps
    // SetActivePageIndex from calling into a dead object.
    if (Operation == opRemove && AComponent == FLayerList)
        FLayerList = nullptr;
}

// Text controls have one page per caption, image controls one per header picture in the skin, so
// the count can change with either.
int TOXCustomPageControl::GetPageCount()
{
    return FSkinCacher->HeaderType() == htText ? FCaptionList->Count() : FSkinCacher->GetPageHeaderCount();
}

void TOXCustomPageControl::SetActivePageIndex(int Index)
{
    // With 3 pages, 7 becomes 2 and -5 becomes -1. With no pages, count - 1 is -1, so any index
    // ends as "no page".
    int v = Index < -1 ? -1 : Index;
    const int count = GetPageCount();
    if (v >= count)
        v = count - 1;
    if (v == FActivePageIndex)
        return;
    // The index is stored before the layer list and the event are called, so a handler reads the
    // new page, and one that sets the same index again returns early instead of recursing.
    FActivePageIndex = v;
    InvalidateHeaders();
    if (FLayerList)
        FLayerList->SetActiveLayerIndex(v);
    if (OnPageChanged)
        OnPageChanged(this);
}

std::string TOXCustomPageControl::PageCaption(int Index) const
{
    return Index >= 0 && Index < FCaptionList->Count() ? FCaptionList->Strings(Index) : std::string();
}

// Length of a header along the strip: text height for side strips, text width for top and bottom
// ones, plus 10 pixels. A caption 42 pixels wide in a top strip gives 52.
int TOXCustomPageControl::GetAutoHeaderExtent(int Index)
{
    TCanvas *c = Canvas();
    // The canvas may hold another font, so the measuring font is set each time.
    c->Font()->Assign(Font());
    const std::string text = PageCaption(Index);
    const TOXHeaderPosition pos = FSkinCacher->HeaderPosition();
    return (pos == hpLeft || pos == hpRight ? c->TextHeight(text) : c->TextWidth(text)) + 10;
}

// An empty rectangle means the header does not exist. Image headers sit at their own place in the
// skin; text headers are offset from the place of picture 0.
TRect TOXCustomPageControl::GetHeaderRect(int Index)
{
    if (Index < 0 || Index >= GetPageCount())
        return TRect();
    TOXPageCtrlSkinCacher &s = *FSkinCacher;
    if (s.HeaderType() == htImage) {
        const TSkinImageElement &e = s.GetPageHeader(Index);
        return Bounds(e.Place.X, e.Place.Y, W(e) / 3, H(e));
    }
    // Text headers share header picture 0; without one there is no header.
    if (s.GetPageHeaderCount() == 0)
        return TRect();
    const TSkinImageElement &e = s.GetPageHeader(0);
    const TOXHeaderPosition pos = s.HeaderPosition();
    const bool side = pos == hpLeft || pos == hpRight;
    const int gap = s.HeaderGap();
    int fw = W(e) / 3, fh = H(e);
    int offset = 0;
    if (FAutoHeaderSize) {
        (side ? fh : fw) = GetAutoHeaderExtent(Index);
        // Captions differ in length, so the start is the sum of all headers before this one: with
        // extents 52 and 40 and a gap of 2, header 2 starts at 54 + 42 = 96.
        for (int j = 0; j < Index; ++j)
            offset += GetAutoHeaderExtent(j) + gap;
    } else {
        // Equal headers: with a 90 pixel wide picture (frame 30) and a gap of 2, header 2 of a top
        // strip starts at 2 * 32 = 64.
        offset = Index * (gap + (side ? H(e) : W(e) / 3));
    }
    const int x = e.Place.X + (side ? 0 : offset), y = e.Place.Y + (side ? offset : 0);
    return Bounds(x, y, fw, fh);
}

int TOXCustomPageControl::HeaderAtPoint(TPoint P)
{
    const int count = GetPageCount();
    for (int i = 0; i < count; ++i) {
        const TRect r = GetHeaderRect(i);
        // Right and bottom edges are exclusive, so headers that touch do not share a pixel. Where
        // headers overlap, the lowest index wins.
        if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom)
            return i;
    }
    return -1;
}

// Only the side that carries the headers is moved in. For a top strip of size 30 with a TopCenter
// piece 4 high, the body starts at 26 with overlap and at 30 without.
TRect TOXCustomPageControl::GetBodyRect()
{
    TOXPageCtrlSkinCacher &s = *FSkinCacher;
    TRect r(0, 0, Width(), Height());
    const int size = s.HeaderSize();
    switch (s.HeaderPosition()) {
    case hpLeft:
        r.Left = size - (FHeaderOverlap ? W(s.Left()) : 0);
        break;
    case hpRight:
        r.Right = Width() - size + (FHeaderOverlap ? W(s.Right()) : 0);
        break;
    case hpTop:
        r.Top = size - (FHeaderOverlap ? H(s.TopCenter()) : 0);
        break;
    case hpBottom:
        r.Bottom = Height() - size + (FHeaderOverlap ? H(s.BottomCenter()) : 0);
        break;
    }
    return r;
}

// The body less its border, using the thickness of the four edge pieces; corner pieces larger than
// these reach into the area.
TRect TOXCustomPageControl::GetPageClientRect()
{
    TRect r = GetBodyRect();
    r.Left += W(FSkinCacher->Left());
    r.Top += H(FSkinCacher->TopCenter());
    r.Right -= W(FSkinCacher->Right());
    r.Bottom -= H(FSkinCacher->BottomCenter());
    return r;
}

void TOXCustomPageControl::AdjustClientRect(TRect &Rect)
{
    // The incoming rectangle is replaced, not narrowed, since the skin alone sets the client area.
    Rect = GetPageClientRect();
    TCustomControl::AdjustClientRect(Rect);
}

void TOXCustomPageControl::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // Without these class styles Windows does not repaint the whole window on a resize; WndProc
    // asks for that itself after a position change.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomPageControl::Paint()
{
    PaintOffscreen(Canvas());
}

void TOXCustomPageControl::PaintOffscreen(TCanvas *Canvas)
{
    SetColor(FSkinCacher->BodyColor());
    const int w = Width(), h = Height();
    if (w < 1 || h < 1)
        return;
    // Everything is composed in a bitmap and copied once, so no half-drawn state reaches the
    // screen.
    TBitmap bmp;
    bmp.SetSize(w, h);
    // The parent's background goes in first because the header strip and the gaps between headers
    // are not covered by the body.
    DrawParentBackground(this, bmp.Canvas()->Handle());
    DrawBody(bmp.Canvas());
    DrawBorder(bmp.Canvas());
    DrawHeaders(bmp.Canvas());
    Canvas->Draw(0, 0, &bmp);
}

void TOXCustomPageControl::DrawBody(TCanvas *Canvas)
{
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(FSkinCacher->BodyColor());
    Canvas->FillRect(GetPageClientRect());
}

// Corners are drawn at their own size and the edges tiled between them. For a body 200 wide with
// top corners 10 and 12 wide, TopCenter fills 10 to 188.
void TOXCustomPageControl::DrawBorder(TCanvas *Canvas)
{
    TOXPageCtrlSkinCacher &s = *FSkinCacher;
    const TRect r = GetBodyRect();
    // Pieces without a picture are skipped, so a skin may leave some out.
    auto draw = [Canvas](const TSkinImageElement &E, const TRect &Dest) {
        if (!IsGraphicEmpty(E.Graphic))
            DrawGraphicRect(Canvas, Dest, E.Graphic, E.Bounds);
    };
    auto tile = [Canvas](const TSkinImageElement &E, const TRect &Dest) {
        if (!IsGraphicEmpty(E.Graphic))
            TileGraphicRect(Canvas, Dest, E.Graphic, E.Bounds);
    };
    const TSkinImageElement &tl = s.TopLeft(), &tr = s.TopRight(), &tc = s.TopCenter();
    const TSkinImageElement &l = s.Left(), &rt = s.Right();
    const TSkinImageElement &bl = s.BottomLeft(), &br = s.BottomRight(), &bc = s.BottomCenter();
    draw(tl, TRect(r.Left, r.Top, r.Left + W(tl), r.Top + H(tl)));
    draw(tr, TRect(r.Right - W(tr), r.Top, r.Right, r.Top + H(tr)));
    tile(tc, TRect(r.Left + W(tl), r.Top, r.Right - W(tr), r.Top + H(tc)));
    tile(l, TRect(r.Left, r.Top + H(tl), r.Left + W(l), r.Bottom - H(bl)));
    tile(rt, TRect(r.Right - W(rt), r.Top + H(tr), r.Right, r.Bottom - H(br)));
    draw(bl, TRect(r.Left, r.Bottom - H(bl), r.Left + W(bl), r.Bottom));
    draw(br, TRect(r.Right - W(br), r.Bottom - H(br), r.Right, r.Bottom));
    tile(bc, TRect(r.Left + W(bl), r.Bottom - H(bc), r.Right - W(br), r.Bottom));
}

void TOXCustomPageControl::DrawHeaders(TCanvas *Canvas)
{
    const int count = GetPageCount();
    for (int i = 0; i < count; ++i)
        if (i != FActivePageIndex)
            DrawHeader(Canvas, i, false);
    // The active header comes last so that it lies over its neighbours. The range check covers an
    // index left over from a longer caption list or another skin.
    if (FActivePageIndex >= 0 && FActivePageIndex < count)
        DrawHeader(Canvas, FActivePageIndex, true);
}

void TOXCustomPageControl::DrawHeader(TCanvas *Canvas, int Index, bool Active)
{
    TOXPageCtrlSkinCacher &s = *FSkinCacher;
    const bool text = s.HeaderType() == htText;
    // A text control whose skin has no header picture has no headers.
    if (s.GetPageHeaderCount() <= (text ? 0 : Index))
        return;
    int state = 1;
    // While the left button is held, only the header it went down on reacts, with frame 3; others
    // under the pointer stay normal. The active page shows frame 3 regardless.
    if (FHoverIndex == Index)
        state = !FLeftHeld ? 2 : FDownIndex == Index ? 3 : 1;
    if (Index == FActivePageIndex)
        state = 3;
    // The frame width is that of the picture being drawn: image headers may
    // differ in width.
    const TSkinImageElement &e = s.GetPageHeader(text ? 0 : Index);
    const int fw = W(e) / 3;
    // Frames are counted from 1: with frames 30 wide, state 2 covers offsets 30 to 60 from the
    // left of the element.
    const TRect src(e.Bounds.Left + (state - 1) * fw, e.Bounds.Top, e.Bounds.Left + state * fw, e.Bounds.Bottom);
    const TRect dest = GetHeaderRect(Index);
    if (!text) {
        DrawGraphicRect(Canvas, dest, e.Graphic, src);
        return;
    }
    const TOXHeaderPosition pos = s.HeaderPosition();
    // The frame is sliced along the strip, with slice sizes of one third of it: a frame 30 wide
    // gives 10 and 10.
    TSliceRule rule;
    if (pos == hpLeft || pos == hpRight) {
        rule.Kind = skVert;
        rule.Sizes = {src.Height() / 3, src.Height() / 3, 0, 0};
    } else {
        rule.Kind = skHori;
        rule.Sizes = {src.Width() / 3, src.Width() / 3, 0, 0};
    }
    DrawSlicedGraphic(Canvas, dest, e.Graphic, src, rule);
    // A clear brush keeps the text from painting a box over the header picture.
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Font()->Assign(Active ? FActiveHeaderFont.get() : Font());
    // The colour is set after Assign, which would otherwise overwrite it with the font's own.
    Canvas->Font()->SetColor(s.CaptionColor());
    const std::string caption = PageCaption(Index);
    if (caption.empty())
        return;
    Canvas->TextOut(dest.Left + (dest.Width() - Canvas->TextWidth(caption)) / 2 + 1,
                    dest.Top + (dest.Height() - Canvas->TextHeight(caption)) / 2 + 1, caption);
}

void TOXCustomPageControl::InvalidateHeaders()
{
    if (!HandleAllocated())
        return;
    // The union of all header rectangles: image headers may lie in any order.
    TRect u;
    const int count = GetPageCount();
    for (int i = 0; i < count; ++i) {
        const TRect r = GetHeaderRect(i);
        if (r.IsEmpty())
            continue;
        // The first rectangle is taken as it is; merging it with the empty one would stretch the
        // union to the origin.
        if (u.IsEmpty())
            u = r;
        else
            u = TRect(std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                      std::max(u.Bottom, r.Bottom));
    }
    if (u.IsEmpty())
        return;
    const win::RECT wr = u;
    win::InvalidateRect(Handle(), &wr, win::FALSE);
}

void TOXCustomPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // Set even when the press misses the headers, so a header reached by dragging from elsewhere
    // does not light up as hot.
    FLeftHeld = true;
    FDownIndex = HeaderAtPoint(TPoint{X, Y});
    if (FDownIndex >= 0)
        InvalidateHeaders();
}

void TOXCustomPageControl::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    const int hover = HeaderAtPoint(TPoint{X, Y});
    // Mouse moves arrive often, so only a change of header causes a repaint.
    if (hover != FHoverIndex) {
        FHoverIndex = hover;
        InvalidateHeaders();
    }
}

void TOXCustomPageControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft)
        FLeftHeld = false;
    // The page changes on release, and only over the header that was pressed; dragging off it
    // cancels.
    if (FDownIndex >= 0 && HeaderAtPoint(TPoint{X, Y}) == FDownIndex)
        SetActivePageIndex(FDownIndex);
    FDownIndex = -1;
    InvalidateHeaders();
}

void TOXCustomPageControl::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSELEAVE: {
        TCustomControl::WndProc(Message);
        const int old = FHoverIndex;
        // No further mouse move arrives once the pointer has left, so the hot state is cleared
        // here.
        FHoverIndex = -1;
        if (old != -1)
            InvalidateHeaders();
        return;
    }
    case win::WM_WINDOWPOSCHANGED:
        TCustomControl::WndProc(Message);
        Invalidate();
        return;
    case win::WM_ERASEBKGND:
        // Reports the background as erased: PaintOffscreen covers the whole control, and a
        // separate erase would flicker.
        Message.Result = 1;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

} // namespace ox
