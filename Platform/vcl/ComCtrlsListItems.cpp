// The list view's columns and items (TListColumn, TListColumns, TListItem,
// TListItems); the view itself is in ComCtrlsList.cpp.
#include <algorithm>

#include "vcl/ComCtrls.h"
#include "vcl/GbkText.h"
#include "win/WinScroll.h"
#include "win/WinTime.h"

using namespace win;

namespace vcl {

// ================================================================ columns

int TListColumn::Index() const
{
    // Linear search by address, because a column stores no position of its own. The result is
    // therefore right after any insert or delete, and -1 if the column is not in the list.
    const auto &v = FOwner->FItems;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

// Passes this column to the view as the one that changed; the collection's own methods pass
// nullptr instead. While FUpdateCount is non-zero the call is dropped, not queued, and EndUpdate
// sends one general notice later.
void TListColumn::Changed()
{
    if (FOwner && FOwner->FOwner && FOwner->FUpdateCount == 0)
        FOwner->FOwner->ColumnsChanged(this);
}

void TListColumn::SetCaption(const std::string &Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed();
}

void TListColumn::SetWidth(int Value)
{
    // A limit of zero or less means no limit. The maximum is applied last and so wins a conflict:
    // with MinWidth 50 and MaxWidth 30, a Value of 40 becomes 50 and then 30.
    if (MinWidth > 0)
        Value = std::max(Value, MinWidth);
    if (MaxWidth > 0)
        Value = std::min(Value, MaxWidth);
    Value = std::max(Value, 0);
    if (Value == FWidth)
        return;
    FWidth = Value;
    Changed();
}

void TListColumn::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Changed();
}

void TListColumn::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    Changed();
}

TListColumn *TListColumns::Add()
{
    FItems.emplace_back(new TListColumn(this));
    if (FOwner && FUpdateCount == 0)
        FOwner->ColumnsChanged(nullptr);
    return FItems.back().get();
}

TListColumn *TListColumns::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)].get();
}

void TListColumns::Delete(int Index)
{
    // Called only for its range check, which throws EListError before erase can be given a bad
    // iterator.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    if (FOwner && FUpdateCount == 0)
        FOwner->ColumnsChanged(nullptr);
}

void TListColumns::Clear()
{
    FItems.clear();
    if (FOwner && FUpdateCount == 0)
        FOwner->ColumnsChanged(nullptr);
}

// Pairs may nest, and only the outermost one notifies the view. An unmatched call does nothing, so
// the count can't go negative.
void TListColumns::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner)
        FOwner->ColumnsChanged(nullptr);
}

// ================================================================ items

TListItem::TListItem(TListItems *AOwner) : FOwner(AOwner), FSubItems(new TStringList)
{
    // Edits to the sub-item strings reach the view through this handler. It captures the item's
    // address, so an item must stay where it was allocated; the list holds items by unique_ptr, so
    // reordering the vector does not move them.
    FSubItems->OnChange = [this](TObject *) { Changed(ctText); };
}

TListItem::~TListItem() = default;

TCustomListView *TListItem::ListView() const
{
    return FOwner ? FOwner->FOwner : nullptr;
}

int TListItem::Index() const
{
    return FOwner ? FOwner->IndexOf(this) : -1;
}

// An item being deleted, or one without a view, reports nothing, so setters can still be called on
// it.
void TListItem::Changed(TItemChange Change)
{
    if (!FDeleting && ListView())
        ListView()->ItemChanged(this, Change);
}

void TListItem::SetCaption(const std::string &Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed(ctText);
}

int TListItem::SubItemImages(int Index) const
{
    if (Index < 0 || Index >= FSubItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    // FSubItemImages may be shorter than the string list, since it grows only when an image is
    // set. Missing entries read as -1.
    return static_cast<size_t>(Index) < FSubItemImages.size() ? FSubItemImages[static_cast<size_t>(Index)] : -1;
}

void TListItem::SetSubItemImages(int Index, int Value)
{
    if (Index < 0 || Index >= FSubItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    // New slots are filled with -1. Setting index 2 on an empty vector gives -1, -1, Value.
    // Setting -1 on a new slot grows the vector but notifies nobody.
    if (FSubItemImages.size() <= static_cast<size_t>(Index))
        FSubItemImages.resize(static_cast<size_t>(Index) + 1, -1);
    if (FSubItemImages[static_cast<size_t>(Index)] == Value)
        return;
    FSubItemImages[static_cast<size_t>(Index)] = Value;
    Changed(ctImage);
}

void TListItem::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    Changed(ctImage);
}

void TListItem::SetStateIndex(int Value)
{
    if (Value == FStateIndex)
        return;
    FStateIndex = Value;
    Changed(ctImage);
}

// Only the pointer is compared, so changing the object behind it does not sort the list again. A
// new pointer triggers a sort only when the sort type uses data.
void TListItem::SetData(void *Value)
{
    if (Value == FData)
        return;
    FData = Value;
    TCustomListView *lv = ListView();
    if (lv && !FDeleting && (lv->FSortType == stData || lv->FSortType == stBoth))
        lv->Resort();
}

void TListItem::SetSelected(bool Value)
{
    if (TCustomListView *lv = ListView()) {
        if (Value && !lv->FMultiSelect) {
            lv->DeselectOthers(this);
        }
        if (!FDeleting)
            lv->SetItemSelected(this, Value);
    }
}

bool TListItem::Focused() const
{
    TCustomListView *lv = ListView();
    return lv && lv->FFocused == this;
}

void TListItem::SetFocused(bool Value)
{
    if (TCustomListView *lv = ListView()) {
        if (Value)
            lv->SetItemFocused(this);
        else if (lv->FFocused == this)
            lv->SetItemFocused(nullptr);
    }
}

// Works from the cell of column 0, moving x rightwards past the state image and the small icon.
// With cell.Left 0 and both images 16 wide, x starts at 2, the icon spans 18 to 34 and the label
// starts at 36.
TRect TListItem::DisplayRect(TDisplayCode Code) const
{
    TCustomListView *lv = ListView();
    if (!lv)
        return TRect();
    int row = Index();
    TRect cell = lv->CellRect(row, 0);
    TRect bounds(cell.Left, cell.Top, cell.Left + lv->TotalColumnsWidth(), cell.Bottom);
    if (Code == drBounds)
        return bounds;
    int x = cell.Left + 2;
    TRect icon;
    if (lv->FStateImages && FStateIndex > 0)
        x += lv->FStateImages->Width();
    if (lv->FSmallImages) {
        int ih = lv->FSmallImages->Height();
        icon = Bounds(x, cell.Top + (cell.Height() - ih) / 2, lv->FSmallImages->Width(), ih);
        x += lv->FSmallImages->Width() + 2;
    } else
        icon = TRect(x, cell.Top, x, cell.Bottom);
    // If the column is too narrow for the images, the label gets zero width instead of a right
    // edge left of its start.
    TRect label(x, cell.Top, std::max(x, cell.Right), cell.Bottom);
    switch (Code) {
    case drIcon:
        return icon;
    case drLabel:
        return label;
    default: // drSelectBounds
        return lv->FRowSelect ? bounds : TRect(icon.Left, cell.Top, label.Right, cell.Bottom);
    }
}

void TListItem::MakeVisible(bool PartialOK)
{
    if (TCustomListView *lv = ListView())
        lv->EnsureVisible(Index(), PartialOK);
}

void TListItem::Update()
{
    if (TCustomListView *lv = ListView())
        if (lv->Painting())
            lv->Invalidate();
}

// The item is destroyed during this call, so the caller must not use its pointer afterwards.
void TListItem::Delete()
{
    if (FOwner)
        FOwner->Delete(Index());
}

TListItems::~TListItems() = default;

TListItem *TListItems::Add()
{
    return Insert(Count());
}

// Index may equal Count(), which appends.
TListItem *TListItems::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    std::unique_ptr<TListItem> it(new TListItem(this));
    // Taken before the move below, which leaves the unique_ptr empty.
    TListItem *raw = it.get();
    FItems.insert(FItems.begin() + Index, std::move(it));
    if (FOwner) {
        // Keeps the anchor on the same item: inserting at 3 moves an anchor of 3 to 4, while
        // inserting at 4 leaves it. An anchor of -1 is never shifted, as Index is at least 0.
        if (FOwner->FAnchor >= Index)
            ++FOwner->FAnchor;
        ++FOwner->FGeneration;
        FOwner->InsertItem(raw);
        FOwner->UpdateScrollBars();
        if (FOwner->Painting())
            FOwner->Invalidate();
    }
    return raw;
}

// Creates a new item and copies into it; the source stays where it is. A negative Index appends,
// and a null Item gives a blank entry. FData is copied as a pointer, so both items then refer to
// the same data.
TListItem *TListItems::AddItem(TListItem *Item, int Index)
{
    TListItem *n = Index < 0 ? Add() : Insert(Index);
    if (Item) {
        // Fields are written directly to skip the notices their setters would send; the Changed
        // call at the end reports them together.
        n->FCaption = Item->FCaption;
        n->FSubItems->Assign(*Item->FSubItems);
        n->FSubItemImages = Item->FSubItemImages;
        n->FImageIndex = Item->FImageIndex;
        n->FStateIndex = Item->FStateIndex;
        n->FData = Item->FData;
        n->Changed(ctText);
    }
    return n;
}

TListItem *TListItems::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)].get();
}

int TListItems::IndexOf(const TListItem *Value) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Value)
            return static_cast<int>(i);
    return -1;
}

void TListItems::Delete(int Index)
{
    TListItem *it = Item(Index);
    // An item already marked is left to the call that marked it, so a nested Delete does not erase
    // it twice.
    if (it->FDeleting)
        return;
    if (FOwner)
        FOwner->ItemDeleting(it);
    else
        it->FDeleting = true;
    int i = IndexOf(it); // a handler may have moved it
    // The item has already left the list, so the pointer must not be used from here on.
    if (i < 0)
        return;
    FItems.erase(FItems.begin() + i);
    if (FOwner) {
        // Anchors below the removed row stay put. Deleting row 3 moves an anchor of 5 to 4, and
        // deleting row 5 itself resets it to -1.
        if (FOwner->FAnchor > i)
            --FOwner->FAnchor;
        else if (FOwner->FAnchor == i)
            FOwner->FAnchor = -1;
        FOwner->ScrollTo(FOwner->FTopRow);
        FOwner->UpdateScrollBars();
        if (FOwner->Painting())
            FOwner->Invalidate();
    }
}

void TListItems::Clear()
{
    BeginUpdate();
    // Each item goes through Delete so that the view is told about it. Working from the end means
    // no remaining item changes its index.
    while (!FItems.empty())
        Delete(Count() - 1);
    if (FOwner) {
        FOwner->FTopRow = 0;
        FOwner->FAnchor = -1;
    }
    EndUpdate();
}

void TListItems::BeginUpdate()
{
    ++FUpdateCount;
}

void TListItems::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FOwner) {
        FOwner->ScrollTo(FOwner->FTopRow);
        FOwner->UpdateScrollBars();
        if (FOwner->Painting())
            FOwner->Invalidate();
    }
}

} // namespace vcl
