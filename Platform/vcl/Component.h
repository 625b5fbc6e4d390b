// The class library's object model above TObject: persistent objects that
// copy themselves onto each other, components with an owner that frees them,
// names, free notifications and component states, and collections.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "vcl/Tracker.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(EComponentError, Exception);

// ---------------------------------------------------------------- TPersistent

class TPersistent : public TObject
{
public:
    // Copies Source onto this object. The default asks Source to copy itself
    // (AssignTo); when neither knows the other, raises EConvertError
    // "Cannot assign a <source class> to a <this class>".
    virtual void Assign(TPersistent *Source);
    VCL_CLASS(TPersistent)
    virtual std::string GetNamePath() const { return ClassName(); }

protected:
    virtual void AssignTo(TPersistent *Dest);
    [[noreturn]] void AssignError(TPersistent *Source);
    virtual TPersistent *GetOwner() const { return nullptr; }
};

// ---------------------------------------------------------------- TComponent

enum TOperation { opInsert, opRemove };

// Component states (a set of bits).
enum TComponentStateBit : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
    csAncestor = 1u << 5,
    csUpdating = 1u << 6,
    csFixups = 1u << 7,
    csFreeNotification = 1u << 8,
    csInline = 1u << 9,
    csDesignInstance = 1u << 10
};
using TComponentState = unsigned;

// A component is created with an owner (or none) and is freed by its owner
// when the owner goes, unless it was freed earlier: then it leaves its owner.
// Components are created with new and handed to their owner; a component
// without an owner belongs to whoever created it (a std::unique_ptr).
//
// A component can be tracked (vcl::TTracker): its trackers answer Deleted()
// from the moment its freeing starts (BeforeDestruction), or from its
// destructor when it is not freed with delete.
class TComponent : public TPersistent, public TTrackable
{
public:
    explicit TComponent(TComponent *AOwner);
    ~TComponent() override;

    VCL_CLASS(TComponent)
    std::string GetNamePath() const override { return FName; }

    TComponent *Owner() const { return FOwner; }
    const std::string &Name() const { return FName; }
    // Names are empty or identifiers (letter or "_", then letters, digits,
    // "_"), unique among the owner's components regardless of case; raises
    // EComponentError "Component name \"%s\" is not a valid identifier" or
    // "A component named %s already exists".
    virtual void SetName(const std::string &NewName);
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent *Components(int Index) const;
    int ComponentIndex() const;
    TComponent *FindComponent(const std::string &AName) const;
    TComponentState ComponentState() const { return FComponentState; }
    bool HasState(TComponentState S) const { return (FComponentState & S) != 0; }
    intptr_t Tag = 0;

    void InsertComponent(TComponent *AComponent);
    void RemoveComponent(TComponent *AComponent);
    // Frees every owned component (last first).
    void DestroyComponents();
    // Marks this component and its owned components as being destroyed.
    void Destroying();
    // Freed with delete: marks the component as being destroyed before any
    // destructor runs, and tells its trackers it is gone.
    void BeforeDestruction() override;


    // AComponent will tell this one (Notification opRemove) when it goes.
    void FreeNotification(TComponent *AComponent);
    void RemoveFreeNotification(TComponent *AComponent);

    // Loading protocol: Loading sets csLoading; Loaded clears it.
    void BeginLoading();
    virtual void Loaded();
    void SetDesigning(bool Value, bool SetChildren = true);

protected:
    // Told about components inserted into or removed from the owner, and
    // about components this one asked to be told about when they go.
    virtual void Notification(TComponent *AComponent, TOperation Operation);
    virtual void ValidateRename(TComponent *AComponent, const std::string &CurName, const std::string &NewName);
    void SetComponentState(TComponentState S) { FComponentState = S; }
    TPersistent *GetOwner() const override { return FOwner; }

private:
    void Insert(TComponent *AComponent);
    void Remove(TComponent *AComponent);
    void RemoveNotification(TComponent *AComponent);

    TComponent *FOwner = nullptr;
    std::string FName;
    std::vector<TComponent *> FComponents;
    std::vector<TComponent *> FFreeNotifies;
    TComponentState FComponentState = 0;
};

// ---------------------------------------------------------------- TCollection

class TCollection;

class TCollectionItem : public TPersistent
{
public:
    // Adds itself to Collection (when given).
    explicit TCollectionItem(TCollection *Collection);
    ~TCollectionItem() override; // leaves its collection

    VCL_CLASS(TCollectionItem)
    TCollection *Collection() const { return FCollection; }
    void SetCollection(TCollection *Value);
    int ID() const { return FID; }
    int Index() const;
    void SetIndex(int Value);
    virtual std::string GetDisplayName() const { return ClassName(); }
    std::string GetNamePath() const override;

protected:
    // Tells the collection that this item changed (AllItems: every item).
    void Changed(bool AllItems);
    TPersistent *GetOwner() const override;

private:
    friend class TCollection;
    TCollection *FCollection = nullptr;
    int FID = 0;
};

// An owned list of items of one class; creates items through ItemClass.
class TCollection : public TPersistent
{
public:
    using TItemFactory = std::function<TCollectionItem *(TCollection *)>;
    explicit TCollection(TItemFactory ItemClass, TPersistent *Owner = nullptr);
    ~TCollection() override;

    VCL_CLASS(TCollection)
    TCollectionItem *Add();
    TCollectionItem *Insert(int Index);
    void Delete(int Index); // raises EListError "List index out of bounds (%d)"
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem *Items(int Index) const;
    TCollectionItem *FindItemID(int ID) const;
    int IndexOf(const TCollectionItem *Item) const;
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Copies the items of another collection through Assign of each item.
    void Assign(TPersistent *Source) override;
    virtual void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    std::string GetNamePath() const override;

    // Told of every change (Item null: the whole collection), except while
    // updating; EndUpdate reports once.
    std::function<void(TCollection *, TCollectionItem *)> OnUpdate;

protected:
    virtual void Update(TCollectionItem *Item);
    virtual void Notify(TCollectionItem *, bool /*Added*/) {}
    TPersistent *GetOwner() const override { return FOwner; }

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *Item, int Index);
    void RemoveItem(TCollectionItem *Item);
    void Changed();

    TItemFactory FItemClass;
    TPersistent *FOwner = nullptr;
    std::vector<TCollectionItem *> FItems;
    int FNextID = 0;
    int FUpdateCount = 0;
    bool FDestroying = false;
};

} // namespace vcl
