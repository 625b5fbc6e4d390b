/*
 * Lays out, draws and clicks a row of skinned buttons that share one window. A paint first gives
 * the visible items their rectangles and their icon and caption positions, then draws from those.
 * Hit testing reads the same stored rectangles, so a mouse position is judged by the last
 * arrangement. Colours, margins and pictures come from a cacher that reads them from the skin
 * parser under the bar's name path. Item setters find the bar through their collection and ask it
 * to repaint. The hover index, the down index and the left-button flag carry the mouse state
 * between messages and into drawing.
 */
#include "OXToolBar.h"

#include "OXUtils.h"
#include "vcl/Forms.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TOXToolBarSkinCacher

TOXToolBarSkinCacher::TOXToolBarSkinCacher(TOXCustomToolBar *ToolBar) : FToolBar(ToolBar)
{
    Init();
}

TOXToolBarSkinCacher::~TOXToolBarSkinCacher()
{
    ClearIcons();
}

void TOXToolBarSkinCacher::ClearIcons()
{
    // The table holds indexes into FIcons, so the two are emptied together; an index left behind
    // would point past the end of the vector.
    FIconTable.Clear();
    FIcons.clear();
}

// Builds each key by putting the bar's own name path in front of a fixed suffix: for a bar named
// "Main.Bar", at("Margins.Left") gives the four parts Main, Bar, Margins, Left.
void TOXToolBarSkinCacher::Reload()
{
    TSkinParser *p = GetSkinMgr()->Parser();
    const TNamePath key = SplitNamePath(FToolBar->NamePathStr());
    auto at = [&](const char *Name) { return ConcatNamePaths(key, SplitNamePath(Name)); };
    FCaptionColor = p->GetColor(at("CaptionColor"), 0);
    FCaptionHoveredColor = p->GetColor(at("CaptionHoveredColor"), 0);
    FCaptionDisabledColor = p->GetColor(at("CaptionDisabledColor"), 0);
    FMarginLeft = p->GetInteger(at("Margins.Left"), 0);
    FMarginTop = p->GetInteger(at("Margins.Top"), 0);
    FBackground = p->GetImageElement(at("ImageList.Background"));
    FSeparator = p->GetImageElement(at("ImageList.Separator"));
    FHovered = p->GetImageElement(at("ImageList.Highlighters.Hovered"));
    FDown = p->GetImageElement(at("ImageList.Highlighters.Down"));
    // No icon of an earlier skin survives a reload.
    ClearIcons();
    const TNamePath icons = at("ImageList.Icons");
    // A skin with no icons node under this key leaves the table empty, and GetIcon then answers
    // with an empty element.
    const TOxelXmlNode *node = p->Document().Root()->FindByPath(icons);
    if (!node)
        return;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const std::string &name = node->GetChild(i)->Name();
        if (FIconTable.ContainsKey(name))
            continue; // the first of two children of one name wins
        // The element is pushed before its name is added, because the stored index is the size
        // less one: the first icon gets 0, the second 1.
        FIcons.push_back(std::make_unique<TSkinImageElement>(p->GetImageElement(ConcatNamePaths(icons, {name}))));
        FIconTable.Add(name, static_cast<NativeInt>(FIcons.size() - 1));
    }
}

TColor TOXToolBarSkinCacher::CaptionColor()
{
    // Refresh comes before the read here and in the getters below, so the field returned is the
    // one left after whatever reload it makes.
    Refresh(false);
    return FCaptionColor;
}

TColor TOXToolBarSkinCacher::CaptionHoveredColor()
{
    Refresh(false);
    return FCaptionHoveredColor;
}

TColor TOXToolBarSkinCacher::CaptionDisabledColor()
{
    Refresh(false);
    return FCaptionDisabledColor;
}

int TOXToolBarSkinCacher::MarginLeft()
{
    Refresh(false);
    return FMarginLeft;
}

int TOXToolBarSkinCacher::MarginTop()
{
    Refresh(false);
    return FMarginTop;
}

// Returns a reference to the cacher's own field, so a later reload changes what the caller sees
// through it.
const TSkinImageElement &TOXToolBarSkinCacher::Background()
{
    Refresh(false);
    return FBackground;
}

const TSkinImageElement &TOXToolBarSkinCacher::Separator()
{
    Refresh(false);
    return FSeparator;
}

const TSkinImageElement &TOXToolBarSkinCacher::HoveredHighlighter()
{
    Refresh(false);
    return FHovered;
}

const TSkinImageElement &TOXToolBarSkinCacher::DownHighlighter()
{
    Refresh(false);
    return FDown;
}

TSkinImageElement TOXToolBarSkinCacher::GetIcon(const std::string &Name)
{
    Refresh(false);
    NativeInt index;
    if (!FIconTable.TryGetValue(Name, index))
        return TSkinImageElement();
    // The element is copied out because ClearIcons destroys the stored one; a reference into
    // FIcons would dangle after the next reload.
    return *FIcons[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- TOXToolBarItem

TOXToolBarItem::TOXToolBarItem(TCollection *Collection) : TCollectionItem(Collection) {}

std::string TOXToolBarItem::GetDisplayName() const
{
    if (!FCaption.empty())
        return FCaption;
    return FAction ? FAction->Caption() : std::string();
}

TOXCustomToolBar *TOXToolBarItem::GetToolBar() const
{
    // The cast gives null for an item without a collection or in a collection of another type, and
    // callers test for that before they use the bar.
    auto *items = dynamic_cast<TOXToolBarItems *>(Collection());
    return items ? items->ToolBar() : nullptr;
}

void TOXToolBarItem::Changed()
{
    if (TOXCustomToolBar *bar = GetToolBar())
        bar->Invalidate();
}

bool TOXToolBarItem::IsDuplicateName(const std::string &Value) const
{
    if (Value.empty() || !Collection())
        return false;
    for (int i = 0; i < Collection()->Count(); ++i) {
        auto *other = static_cast<TOXToolBarItem *>(Collection()->Items(i));
        // The item skips itself, so it can keep its own name or change only the case, as from
        // "open" to "Open".
        if (other != this && SameText(other->FName, Value))
            return true;
    }
    return false;
}

void TOXToolBarItem::SetName(const std::string &Value)
{
    // This check runs before the assignment, so a refused name leaves the old one in place.
    if (IsDuplicateName(Value))
        RaiseSkinError("Duplicate toolbar item name");
    if (Value == FName)
        return;
    FName = Value;
    Changed();
}

void TOXToolBarItem::SetAction(TCustomAction *Value)
{
    if (Value == FAction)
        return;
    FAction = Value;
    // The bar registers for the action's removal notice, which lets Notification drop the pointer
    // when the action is freed. WatchAction ignores null, so unlinking an action needs no case of
    // its own.
    if (TOXCustomToolBar *bar = GetToolBar())
        bar->WatchAction(Value);
    Changed();
}

void TOXToolBarItem::SetCaption(const std::string &Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    // Clearing the caption of an item with an action stores a copy of the action's caption. The
    // result is empty only if the action's caption is empty too.
    if (FCaption.empty() && FAction)
        FCaption = FAction->Caption();
    Changed();
}

bool TOXToolBarItem::GetEnabled() const
{
    if (!FEnabled)
        return false;
    // An item counts as enabled only if a click has something to run: an enabled action with a
    // handler, or the item's own OnClick. With a disabled action and OnClick set, the result is
    // still true.
    return (FAction && FAction->Enabled() && FAction->OnExecute) || OnClick;
}

void TOXToolBarItem::SetEnabled(bool Value)
{
    if (Value == GetEnabled())
        return;
    FEnabled = Value;
    // The value is written through to the action, so it also reaches other controls linked to that
    // action. SetVisible and SetChecked do the same.
    if (FAction)
        FAction->SetEnabled(Value);
    Changed();
}

bool TOXToolBarItem::GetVisible() const
{
    // The item's flag and the action's must both be true. Layout, drawing and hit testing all pass
    // over an item for which this is false.
    return FVisible && (!FAction || FAction->Visible());
}

void TOXToolBarItem::SetVisible(bool Value)
{
    if (Value == GetVisible())
        return;
    FVisible = Value;
    if (FAction)
        FAction->SetVisible(Value);
    Changed();
}

bool TOXToolBarItem::GetChecked() const
{
    // A linked action decides alone; FChecked counts only while there is none. SetChecked stores
    // to both, so the last value set there still holds once the action is gone.
    return FAction ? FAction->Checked() : FChecked;
}

void TOXToolBarItem::SetChecked(bool Value)
{
    if (Value == GetChecked())
        return;
    FChecked = Value;
    if (FAction)
        FAction->SetChecked(Value);
    Changed();
}

void TOXToolBarItem::SetSeparator(bool Value)
{
    if (Value == FSeparator)
        return;
    FSeparator = Value;
    Changed();
}

void TOXToolBarItem::DoClick()
{
    if (!GetEnabled())
        return;
    // The action goes first and OnClick is the fallback, so one click runs one of them. With a
    // disabled action and OnClick set, OnClick runs.
    if (FAction && FAction->Enabled() && FAction->OnExecute)
        FAction->Execute();
    else if (OnClick)
        OnClick(this);
}

std::string TOXToolBarItem::GetHint() const
{
    if (FSeparator)
        return {};
    if (FAction && !FAction->Hint().empty())
        return FAction->Hint();
    return GetDisplayName();
}

// ---------------------------------------------------------------- TOXToolBarItems

TOXToolBarItems::TOXToolBarItems(TOXCustomToolBar *ToolBar)
    : TCollection([](TCollection *C) { return new TOXToolBarItem(C); }, ToolBar), FToolBar(ToolBar)
{
}

void TOXToolBarItems::Update(TCollectionItem *Item)
{
    TCollection::Update(Item);
    FToolBar->Invalidate();
}

// ---------------------------------------------------------------- TOXCustomToolBar

TOXCustomToolBar::TOXCustomToolBar(TComponent *AOwner) : TCustomControl(AOwner)
{
    // With csCaptureMouse the bar gets the button release even outside its bounds. Without it
    // FLeftHeld could stay set after a drag off the bar and suppress the hover highlight.
    ControlStyle = csCaptureMouse | csClickEvents;
    SetBounds(Left(), Top(), 180, 25);
    DoubleBuffered = true;
    FSkinCacher = std::make_unique<TOXToolBarSkinCacher>(this);
    FItems = std::make_unique<TOXToolBarItems>(this);
}

TOXCustomToolBar::~TOXCustomToolBar()
{
    // Both objects hold a pointer to the bar, so they go while it still stands. reset() nulls the
    // pointer before it destroys the object, and a Notification that arrives meanwhile finds
    // FItems null and returns.
    FSkinCacher.reset();
    FItems.reset();
}

void TOXCustomToolBar::SetNamePathStr(const std::string &Value)
{
    if (Value == FNamePathStr)
        return;
    FNamePathStr = Value;
    // The cached values belong to the old key.
    FSkinCacher->Refresh(true);
    Invalidate();
}

void TOXCustomToolBar::SetCaptionStyle(TOXTBCaptionStyle Value)
{
    if (Value == FCaptionStyle)
        return;
    FCaptionStyle = Value;
    Invalidate();
}

void TOXCustomToolBar::SetSize(int &Field, int Value)
{
    // The limit is applied before the comparison, so setting -5 on a size that is already 0 causes
    // no repaint.
    if (Value < 0)
        Value = 0;
    if (Value == Field)
        return;
    Field = Value;
    Invalidate();
}

void TOXCustomToolBar::WatchAction(TCustomAction *Action)
{
    if (Action)
        Action->FreeNotification(this);
}

void TOXCustomToolBar::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    // FItems is null while the base class is being built and again during destruction, and notices
    // can arrive at both times.
    if (Operation != opRemove || !FItems)
        return;
    // An item never keeps an action that is gone.
    bool changed = false;
    for (int i = 0; i < FItems->Count(); ++i) {
        TOXToolBarItem *item = FItems->GetItem(i);
        if (item->FAction && static_cast<TComponent *>(item->FAction) == AComponent) {
            // The field is cleared directly, since SetAction would repaint for each item. The loop
            // goes on after a match because several items may share one action.
            item->FAction = nullptr;
            changed = true;
        }
    }
    if (changed)
        Invalidate();
}

void TOXCustomToolBar::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // Without these styles Windows does not invalidate the whole window on a resize; the
    // WM_WINDOWPOSCHANGING case in WndProc does it instead.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomToolBar::ArrangeItems()
{
    TCanvas *c = Canvas();
    // Text is measured with the canvas font, so the control's font must be set first or the widths
    // would not fit the captions drawn later.
    c->Font()->Assign(Font());
    const int bx = FBtnBorderWidthX, by = FBtnBorderWidthY, iw = FIconWidth, ih = FIconHeight, g = FCaptionIconGap;
    int x = FSkinCacher->MarginLeft();
    const int sw = FSkinCacher->Separator().Bounds.Width();
    for (int i = 0; i < FItems->Count(); ++i) {
        TOXToolBarItem *item = FItems->GetItem(i);
        if (!item->GetVisible())
            continue;
        if (item->Separator()) {
            // A separator takes the width of its skin picture and the full height of the bar, and
            // ignores the top margin.
            item->ItemRect = TRect(x, 0, x + sw, Height());
            item->IconPos = item->CaptionPos = TPoint{0, 0};
        } else {
            const int cw = c->TextWidth(item->Caption());
            const int ch = c->TextHeight(item->Caption()) - 1;
            const int l = x, t = FSkinCacher->MarginTop();
            item->IconPos = TPoint{l + bx, t + by};
            switch (FCaptionStyle) {
            case csHideCaption:
                // With the default 16 by 16 icon and borders of 4, the button is 24 by 24.
                item->ItemRect = TRect(l, t, l + iw + 2 * bx, t + ih + 2 * by);
                item->CaptionPos = TPoint{0, 0};
                break;
            case csAtRight: {
                item->ItemRect = TRect(l, t, l + iw + g + cw + 2 * bx, t + ih + 2 * by);
                // Done before the caption is placed, as the caption is centred on the final
                // height: 24 becomes 25, and a text height of 12 then gives an offset of 6.
                if (AdjustBtnHeightToOdd && item->ItemRect.Height() % 2 == 0)
                    ++item->ItemRect.Bottom;
                item->CaptionPos = TPoint{l + bx + iw + g, t + (item->ItemRect.Height() - ch) / 2};
                break;
            }
            case csAtBottom: {
                // The wider of icon and caption sets the width, and each is centred in it. With
                // borders of 4, an icon of 16 and a caption of 30, the width is 38, the caption
                // starts at 4 and the icon at 11.
                const int width = MaxOf(2 * bx + iw, 2 * bx + cw);
                item->ItemRect = TRect(l, t, l + width, t + ih + g + ch + 2 * by);
                item->CaptionPos = TPoint{l + (width - cw) / 2, t + by + ih + g};
                item->IconPos.X = l + (width - iw) / 2;
                break;
            }
            }
        }
        // Hidden items never get here, so they take no space and leave no gap. They keep an old
        // rectangle, which is why ItemAtPoint tests visibility as well.
        x += item->ItemRect.Width() + FButtonGap;
    }
}

void TOXCustomToolBar::Paint()
{
    // Must come first: drawing reads the rectangles set here, and the background has to lie under
    // the items.
    ArrangeItems();
    DrawBackground();
    DrawItems();
}

void TOXCustomToolBar::DrawBackground()
{
    // Without a background picture the bar shows what lies beneath it, not
    // what an earlier paint left in the buffer.
    const TSkinImageElement &bg = FSkinCacher->Background();
    if (IsGraphicEmpty(bg.Graphic))
        DrawParentBackground(this, Canvas()->Handle());
    else
        PaintSkinImage(this, bg);
}

void TOXCustomToolBar::DrawItems()
{
    for (int i = 0; i < FItems->Count(); ++i)
        if (FItems->GetItem(i)->GetVisible())
            DrawItem(i);
}

void TOXCustomToolBar::DrawItem(int Index)
{
    TCanvas *c = Canvas();
    TOXToolBarItem *item = FItems->GetItem(Index);
    if (item->Separator()) {
        const TSkinImageElement &sep = FSkinCacher->Separator();
        TRect dest = item->ItemRect;
        dest.Top += (dest.Height() - sep.Bounds.Height()) / 2;
        DrawGraphicRect(c, dest, sep.Graphic, sep.Bounds);
        return;
    }
    enum { sNormal, sHovered, sDown, sDisabled };
    int state = sNormal;
    // While the left button is held, only the item it was pressed on can look pressed, and only
    // with the pointer over it. Other items passed during the drag stay normal.
    if (FHoverIndex == Index)
        state = !FLeftHeld ? sHovered : FDownIndex == Index ? sDown : sNormal;
    // The order of these two tests sets the priority: checked overrides the mouse state, and
    // disabled overrides both.
    if (item->GetChecked())
        state = sDown;
    if (!item->GetEnabled())
        state = sDisabled;
    if (state == sHovered || state == sDown) {
        const TSkinImageElement &hl =
            state == sHovered ? FSkinCacher->HoveredHighlighter() : FSkinCacher->DownHighlighter();
        DrawSlicedGraphic(c, item->ItemRect, hl.Graphic, hl.Bounds, hl.SliceRule);
    }
    // A checked item is drawn as down too, but its icon and caption shift by one pixel only while
    // it is the item being pressed.
    const bool shift = UpdateIconPosOnDown && state == sDown && Index == FDownIndex;
    const int d = shift ? 1 : 0;
    const TRect iconRect(item->IconPos.X + d, item->IconPos.Y + d, item->IconPos.X + d + FIconWidth,
                         item->IconPos.Y + d + FIconHeight);
    const TSkinImageElement icon = FSkinCacher->GetIcon(item->Name());
    if (icon.Graphic) {
        const int frame = state == sHovered ? 2 : state == sDisabled ? 3 : 1;
        TRect src(icon.Bounds.Left, icon.Bounds.Top, icon.Bounds.Left + FIconWidth, icon.Bounds.Bottom);
        const int move = (frame - 1) * FIconWidth;
        // The frames lie side by side, each FIconWidth wide. In a strip of 48 with icons of 16 the
        // disabled frame is 32 to 48; in a strip of 16 it does not fit, and the first frame is
        // used.
        if (src.Right + move <= icon.Bounds.Right) {
            src.Left += move;
            src.Right += move;
        }
        DrawGraphicRect(c, iconRect, icon.Graphic, src);
    }
    if (FCaptionStyle == csHideCaption)
        return;
    // A clear brush keeps the text from painting a filled box over the highlighter.
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    c->Font()->SetColor(state == sHovered    ? FSkinCacher->CaptionHoveredColor()
                        : state == sDisabled ? FSkinCacher->CaptionDisabledColor()
                                             : FSkinCacher->CaptionColor());
    c->TextOut(item->CaptionPos.X + d, item->CaptionPos.Y + d, item->Caption());
}

int TOXCustomToolBar::ItemAtPoint(TPoint P) const
{
    for (int i = 0; i < FItems->Count(); ++i) {
        TOXToolBarItem *item = FItems->GetItem(i);
        const TRect &r = item->ItemRect;
        // Right and bottom edges are excluded, so touching buttons never share a pixel: with one
        // at 0 to 24 and the next at 24, x = 24 hits the second. Separators count as hits too.
        if (item->GetVisible() && P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom)
            return i;
    }
    return -1;
}

void TOXCustomToolBar::UpdateHoverItem()
{
    TPoint p;
    GetCursorPoint(p);
    // The position is read from the cursor, not from a message, so this also works on
    // CM_MOUSELEAVE. If another control is under the cursor, the index is -1.
    const int index = FindDragTarget(p, true) == this ? ItemAtPoint(ScreenToClient(p)) : -1;
    if (index == FHoverIndex)
        return;
    FHoverIndex = index;
    // The bar is one control with one hint: it takes the hovered item's, and
    // the hint of the item left behind goes away, so the next one shows.
    const std::string hint = index >= 0 ? FItems->GetItem(index)->GetHint() : std::string();
    if (hint != Hint) {
        Hint = hint;
        Application->CancelHint();
    }
    Invalidate();
}

void TOXCustomToolBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // Set even when the press hits no item, so dragging from an empty part of the bar highlights
    // nothing.
    FLeftHeld = true;
    FDownIndex = ItemAtPoint(TPoint{X, Y});
    if (FDownIndex >= 0)
        Invalidate();
}

void TOXCustomToolBar::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    UpdateHoverItem();
}

void TOXCustomToolBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft)
        FLeftHeld = false;
    // The index is saved and the mouse state reset before the click handler runs, since nothing
    // may touch the bar after it.
    const int d = FDownIndex;
    FDownIndex = FHoverIndex = -1;
    Invalidate();
    // Items can be removed between press and release, so the index is checked against the count
    // before use.
    if (d >= 0 && d < FItems->Count() && !FItems->GetItem(d)->Separator() && ItemAtPoint(TPoint{X, Y}) == d)
        FItems->GetItem(d)->DoClick(); // last: the click may free the bar
}

void TOXCustomToolBar::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case CM_MOUSELEAVE:
        TCustomControl::WndProc(Message);
        UpdateHoverItem();
        return;
    case win::WM_MOUSEMOVE:
        // The hovered item first: the application's hint handling of this
        // move then sees the new item's hint.
        UpdateHoverItem();
        break;
    case win::WM_WINDOWPOSCHANGING:
        TCustomControl::WndProc(Message);
        // What the parent shows beneath the bar depends on the bar's position, so a move needs a
        // repaint as much as a resize does.
        Invalidate();
        return;
    case win::WM_ERASEBKGND:
        // Reports the background as erased, since Paint covers it and a separate erase would
        // flicker.
        Message.Result = 1;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(Message);
}

} // namespace ox
