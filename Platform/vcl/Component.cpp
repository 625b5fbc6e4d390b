/*
 * Carries out the life cycle of components and collections. A component enters its owner's list
 * through InsertComponent, hears of arrivals and departures through Notification, and leaves the
 * list when it is destroyed or when its owner frees it. Components with different owners link to
 * each other through FreeNotification, which is kept on both sides so that either may go first.
 * Collections work in a similar way: an item's constructor or destructor reaches InsertItem or
 * RemoveItem, which keep the list and the item's back pointer in step. Changes to a collection are
 * reported through Update, held back while FUpdateCount is above zero.
 */
#include "vcl/Component.h"

#include <algorithm>

#include "vcl/GbkText.h"

namespace vcl {

// ---------------------------------------------------------------- TPersistent

void TPersistent::Assign(TPersistent *Source)
{
    // The copy is tried from both ends: a class that does not know Source hands over to
    // Source->AssignTo, and the default AssignTo calls AssignError on the destination, so the
    // message names both classes. An override of Assign should call this one for sources it does
    // not know. A null Source raises the same error with "nil" as its class.
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *Dest)
{
    Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent *Source)
{
    std::string src = Source ? Source->ClassName() : "nil";
    throw EConvertError(Format("Cannot assign a %s to a %s", src, ClassName()));
}

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent *AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // With delete, BeforeDestruction has already done these two steps; they are repeated for a
    // component that is destroyed without it.
    RevokeTrackers();
    Destroying();
    // Tell everyone who asked to be told, then forget them.
    while (!FFreeNotifies.empty()) {
        // Each entry is taken off the list before its component is called, since the call may
        // change the list. The other side's link is cut first too, so it keeps no pointer to this
        // one. By now the derived parts of this object are gone, so the receiver should only
        // compare the pointer.
        TComponent *c = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        c->RemoveNotification(this);
        c->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent *TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const
{
    if (!FOwner)
        return -1;
    // The search is linear, and the index shifts when an earlier sibling leaves, so it is no
    // lasting key.
    auto &v = FOwner->FComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent *TComponent::FindComponent(const std::string &AName) const
{
    // Unnamed components may be many, so an empty name finds none of them.
    if (AName.empty())
        return nullptr;
    for (TComponent *c : FComponents)
        if (SameText(c->FName, AName))
            return c;
    return nullptr;
}

namespace {
bool IsValidIdent(const std::string &S)
{
    // Only ASCII letters, digits and "_" pass: "Edit1" is accepted, "1Edit" fails on its first
    // character, and a byte of 0x80 or above fails everywhere.
    if (S.empty())
        return false;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(static_cast<unsigned char>(S[0])))
        return false;
    for (unsigned char c : S)
        if (!alpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}
} // namespace

void TComponent::SetName(const std::string &NewName)
{
    if (FName == NewName)
        return;
    if (!NewName.empty() && !IsValidIdent(NewName))
        throw EComponentError(Format("Component name \"%s\" is not a valid identifier", NewName));
    // The owner does the check because its list holds the siblings the name could clash with.
    // Without an owner the check still runs, for the sake of overrides, but the null component
    // makes the default one accept the name. FName changes only after the check has passed.
    if (FOwner)
        FOwner->ValidateRename(this, FName, NewName);
    else
        ValidateRename(nullptr, FName, NewName);
    FName = NewName;
}

void TComponent::ValidateRename(TComponent *AComponent, const std::string &CurName, const std::string &NewName)
{
    // A change of case alone, such as "edit1" to "Edit1", must skip the search, which would find
    // the component itself and refuse the name.
    if (AComponent && !SameText(CurName, NewName) && FindComponent(NewName))
        throw EComponentError(Format("A component named %s already exists", NewName));
}

void TComponent::InsertComponent(TComponent *AComponent)
{
    if (!AComponent || AComponent->FOwner == this)
        return;
    // The current name is given as empty so that the search is really made. It comes before the
    // old owner lets go, so a clash raises with the ownership unchanged.
    if (!AComponent->FName.empty())
        ValidateRename(AComponent, "", AComponent->FName);
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    Insert(AComponent);
    if (HasState(csDesigning))
        AComponent->SetDesigning(true);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent *AComponent)
{
    if (!AComponent || AComponent->FOwner != this)
        return;
    // The siblings are told while the component is still in the list and still has its owner;
    // Remove then cuts both.
    Notification(AComponent, opRemove);
    Remove(AComponent);
}

void TComponent::Insert(TComponent *AComponent)
{
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TComponent::Remove(TComponent *AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end())
        FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent *c = FComponents.back();
        // Taking the component out first clears its FOwner, so its destructor does not call back
        // into this list. The loop looks at the back afresh each time, because a destructor may
        // free other owned components as well.
        Remove(c);
        delete c; // owner model: the owner frees what it owns
    }
}

void TComponent::BeforeDestruction()
{
    RevokeTrackers();
    Destroying();
}

void TComponent::Destroying()

{
    // The bit also ends the repeat calls: BeforeDestruction, the destructor and the owner's own
    // pass can all arrive here for one component.
    if (HasState(csDestroying))
        return;
    FComponentState |= csDestroying;
    for (TComponent *c : FComponents)
        c->Destroying();
}

void TComponent::Notification(TComponent *AComponent, TOperation Operation)
{
    // The link is dropped on both sides, so neither component tells the other again later.
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Owned components hear about siblings coming and going.
    for (size_t i = FComponents.size(); i-- > 0;) {
        // A handler may free components during the pass, so the index is checked again. With five
        // components, if the call for index 4 removes two, index 3 is skipped and the pass goes on
        // at 2.
        if (i >= FComponents.size())
            continue;
        TComponent *c = FComponents[i];
        if (c != AComponent)
            c->Notification(AComponent, Operation);
    }
}

void TComponent::FreeNotification(TComponent *AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (FOwner && AComponent->FOwner == FOwner)
        return; // siblings are told through their owner
    // The link is made in both directions, and this test ends the mutual calls: A lists B, B lists
    // A, then A finds B already listed and stops.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FreeNotification(this);
    }
    FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent *AComponent)
{
    RemoveNotification(AComponent);
    if (AComponent)
        AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent *AComponent)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end())
        FFreeNotifies.erase(it);
    if (FFreeNotifies.empty())
        FComponentState &= ~csFreeNotification;
}

void TComponent::BeginLoading()
{
    // The marking goes down to all owned components, but Loaded clears only the one it is called
    // on, so each needs its own Loaded call.
    FComponentState |= csLoading | csReading;
    for (TComponent *c : FComponents)
        c->BeginLoading();
}

void TComponent::Loaded()
{
    FComponentState &= ~(csLoading | csReading);
}

void TComponent::SetDesigning(bool Value, bool SetChildren)
{
    if (Value)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~csDesigning;
    if (SetChildren)
        for (TComponent *c : FComponents)
            c->SetDesigning(Value, true);
}

// ---------------------------------------------------------------- TCollection

TCollectionItem::TCollectionItem(TCollection *Collection)
{
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection)
        FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection *Value)
{
    // A move appends the item to the new collection, where InsertItem gives it a new ID.
    if (FCollection == Value)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int Value)
{
    // The index is -1 without a collection, which also keeps FCollection from being used when
    // null.
    int cur = Index();
    if (cur >= 0 && cur != Value)
        FCollection->Move(cur, Value);
}

std::string TCollectionItem::GetNamePath() const
{
    if (!FCollection)
        return ClassName();
    // For the third item of a TCollection whose owner's path is "Grid" this gives
    // "Grid.TCollection[2]".
    return Format("%s[%d]", FCollection->GetNamePath(), Index());
}

void TCollectionItem::Changed(bool AllItems)
{
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

TPersistent *TCollectionItem::GetOwner() const
{
    return FCollection;
}

TCollection::TCollection(TItemFactory ItemClass, TPersistent *Owner) : FItemClass(std::move(ItemClass)), FOwner(Owner)
{
}

TCollection::~TCollection()
{
    // The extra count keeps OnUpdate silent to the end: it goes to 1 here, Clear raises it to 2,
    // and its EndUpdate brings it back only to 1.
    FDestroying = true;
    ++FUpdateCount;
    Clear();
}

TCollectionItem *TCollection::Add()
{
    // The factory gets null so that the item's constructor does not insert it; InsertItem then
    // does so once, with the item fully built.
    TCollectionItem *item = FItemClass ? FItemClass(nullptr) : new TCollectionItem(nullptr);
    InsertItem(item, Count());
    return item;
}

TCollectionItem *TCollection::Insert(int Index)
{
    // Outside an update this reports twice, once for the append and once for the move, unless the
    // item already stands at Index.
    TCollectionItem *item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index)
{
    delete Items(Index); // the item leaves the collection in its destructor
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    BeginUpdate();
    // The list shrinks because each item's destructor calls RemoveItem.
    while (!FItems.empty())
        delete FItems.back();
    EndUpdate();
}

TCollectionItem *TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FItems[static_cast<size_t>(Index)];
}

TCollectionItem *TCollection::FindItemID(int ID) const
{
    for (auto *i : FItems)
        if (i->FID == ID)
            return i;
    return nullptr;
}

int TCollection::IndexOf(const TCollectionItem *Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TCollection::Exchange(int Index1, int Index2)
{
    // Called only for their range checks, so a bad index raises before anything is swapped.
    Items(Index1);
    Items(Index2);
    std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
    Changed();
}

void TCollection::Move(int CurIndex, int NewIndex)
{
    TCollectionItem *item = Items(CurIndex);
    // The range check above proves that the list is not empty, so the upper bound is at least 0.
    // With four items, Move(1, 9) becomes a move to 3: the erase leaves three items and the insert
    // lands at the end.
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
    Changed();
}

void TCollection::Assign(TPersistent *Source)
{
    auto *src = dynamic_cast<TCollection *>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Clear would otherwise delete the very items that are to be copied.
    if (src == this)
        return;
    // The whole copy counts as one change. The count is lowered on an exception too, or the
    // collection would stay silent from then on.
    BeginUpdate();
    try {
        Clear();
        for (auto *i : src->FItems)
            Add()->Assign(i);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::EndUpdate()
{
    // Only the outermost call reports, and it does so even if nothing changed. A call without a
    // BeginUpdate is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

std::string TCollection::GetNamePath() const
{
    if (FOwner)
        return FOwner->GetNamePath() + "." + ClassName();
    return ClassName();
}

void TCollection::Update(TCollectionItem *Item)
{
    if (OnUpdate)
        OnUpdate(this, Item);
}

void TCollection::InsertItem(TCollectionItem *Item, int Index)
{
    FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), Item);
    Item->FCollection = this;
    // IDs count up with each insertion and stay with the item when Move or Exchange changes its
    // index.
    Item->FID = FNextID++;
    Notify(Item, true);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem *Item)
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end())
        return;
    // Told while the item still has its index and collection. An override must not add or remove
    // items here, since the iterator is used right after it.
    Notify(Item, false);
    FItems.erase(it);
    Item->FCollection = nullptr;
    if (!FDestroying)
        Changed();
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

} // namespace vcl
