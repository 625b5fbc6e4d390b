// The object model: owners free what they own, components freed earlier
// leave their owner, names, notifications, states and collections.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/Component.h"

using namespace vcl;

namespace {

// Builds small trees of probe objects and collections, then compares what they recorded with the
// exact order or state expected. Probes append to this one shared log when they are freed or
// loaded, while the notifications they hear stay in each probe's own list. A test that compares
// the log clears it first, because probes destroyed in an earlier test have written to it too.
std::vector<std::string> Log;

class TProbe : public TComponent
{
public:
    explicit TProbe(TComponent *AOwner, std::string Tag) : TComponent(AOwner), FTag(std::move(Tag)) {}
    // The entry is written before the base destructor runs, so an owner's line comes ahead of the
    // lines of the components it frees.
    ~TProbe() override { Log.push_back("free " + FTag); }
    TComponent *Watched = nullptr;
    std::vector<std::pair<TComponent *, TOperation>> Heard;
    void Loaded() override
    {
        TComponent::Loaded();
        Log.push_back("loaded " + FTag);
    }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        Heard.emplace_back(AComponent, Operation);
        // Only the address is compared. The notice can come from the base destructor of a
        // component whose derived part is already gone, so nothing may be read through the pointer
        // here.
        if (Operation == opRemove && AComponent == Watched)
            Watched = nullptr;
    }

private:
    std::string FTag;
};

class TItem : public TCollectionItem
{
public:
    using TCollectionItem::TCollectionItem;
    int Value = 0;
    VCL_CLASS(TItem)
    void Assign(TPersistent *Source) override
    {
        // Another TItem gives just its Value, written straight to the field so that no change
        // notice goes out from here. Any other source, null included, fails the cast and is left
        // to the base class.
        if (auto *i = dynamic_cast<TItem *>(Source)) {
            Value = i->Value;
            return;
        }
        TCollectionItem::Assign(Source);
    }
    void SetValue(int V)
    {
        Value = V;
        // With false the collection reports this one item to OnUpdate; a change of the whole
        // collection is reported with a null item instead.
        Changed(false);
    }
};

struct TOuter
{
    class TInner : public TPersistent
    {
    public:
        VCL_CLASS(TInner)
    };
};

} // namespace

// A class answers the name VCL_CLASS gave it, or its nearest ancestor's when
// it declares none; a nested class answers its own identifier.
TEST(Component, ClassNameComesFromTheDeclaringClass)
{
    TObject object;
    TPersistent persistent;
    TProbe probe(nullptr, "p");
    TCollection items([](TCollection *) { return new TItem(nullptr); });
    TOuter::TInner inner;
    // Each object is reached through a TObject pointer, so the answer has to come from its real
    // type. TProbe has no VCL_CLASS and so answers TComponent.
    const std::pair<const TObject *, const char *> cases[] = {
        {&object, "TObject"},    {&persistent, "TPersistent"}, {&probe, "TComponent"},
        {&items, "TCollection"}, {items.Add(), "TItem"},       {&inner, "TInner"},
    };
    for (const auto &[obj, name] : cases)
        EXPECT_EQ(obj->ClassName(), name);
}

TEST(Component, OwnerFreesItsComponentsLastFirst)
{
    Log.clear();
    {
        auto owner = std::make_unique<TProbe>(nullptr, "owner");
        new TProbe(owner.get(), "a");
        auto *b = new TProbe(owner.get(), "b");
        // b1 belongs to b, not to owner, which is why the owner's count stays at 2.
        new TProbe(b, "b1");
        EXPECT_EQ(owner->ComponentCount(), 2);
        EXPECT_EQ(b->Owner(), owner.get());
        EXPECT_EQ(b->ComponentIndex(), 1);
    }
    // The owner logs itself, then frees b, its last component; b frees b1 before the owner gets to
    // a.
    EXPECT_EQ(Log, (std::vector<std::string>{"free owner", "free b", "free b1", "free a"}));
}

TEST(Component, FreedEarlyLeavesTheOwnerAndTellsIt)
{
    Log.clear();
    auto owner = std::make_unique<TProbe>(nullptr, "owner");
    auto *a = new TProbe(owner.get(), "a");
    auto *b = new TProbe(owner.get(), "b");
    EXPECT_EQ(owner->Heard.size(), 2u); // two inserts
    delete a;
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0), b);
    ASSERT_FALSE(owner->Heard.empty());
    EXPECT_EQ(owner->Heard.back(), std::make_pair(static_cast<TComponent *>(a), opRemove));
    // siblings hear about each other through the owner
    EXPECT_EQ(b->Heard.back().second, opRemove);
    EXPECT_THROW(owner->Components(5), EListError);
}

TEST(Component, FreeNotificationAcrossOwners)
{
    auto formA = std::make_unique<TProbe>(nullptr, "A");
    auto formB = std::make_unique<TProbe>(nullptr, "B");
    auto *watcher = new TProbe(formA.get(), "watcher");
    auto *target = new TProbe(formB.get(), "target");
    watcher->Watched = target;
    // The two probes have different owners, so neither would hear of the other's end without this
    // registration.
    target->FreeNotification(watcher);
    EXPECT_TRUE(target->HasState(csFreeNotification));
    formB.reset(); // frees the target
    EXPECT_EQ(watcher->Watched, nullptr);
    // the watcher going first must not leave a dangling entry in the target
    auto formC = std::make_unique<TProbe>(nullptr, "C");
    auto *t2 = new TProbe(formC.get(), "t2");
    {
        auto *w2 = new TProbe(formA.get(), "w2");
        t2->FreeNotification(w2);
        delete w2;
    }
    // w2 was the one component registered with t2, so its deletion has to clear the flag as well
    // as the entry.
    EXPECT_FALSE(t2->HasState(csFreeNotification));
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto *a = new TComponent(owner.get());
    auto *b = new TComponent(owner.get());
    a->SetName("Button1");
    EXPECT_EQ(owner->FindComponent("BUTTON1"), a);
    // Names clash without regard to case. The next two are refused for their form: a leading digit
    // and a space.
    EXPECT_THROW(b->SetName("button1"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    EXPECT_THROW(b->SetName("a b"), EComponentError);
    b->SetName("_Label2");
    a->SetName("BUTTON1"); // renaming in another case is fine
    EXPECT_EQ(a->Name(), "BUTTON1");
    b->SetName("");
    // b is unnamed at this point, yet a search for the empty name must not find it.
    EXPECT_EQ(owner->FindComponent(""), nullptr);
    // moving a named component into an owner with the name taken fails
    auto other = std::make_unique<TComponent>(nullptr);
    auto *c = new TComponent(other.get());
    c->SetName("Button1");
    // The owner already holds BUTTON1, which equals Button1 when case is ignored. The refusal must
    // come before c is taken from its present owner.
    EXPECT_THROW(owner->InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), other.get());
}

TEST(Component, StatesLoadingDesigningDestroying)
{
    Log.clear();
    auto owner = std::make_unique<TProbe>(nullptr, "owner");
    auto *child = new TProbe(owner.get(), "child");
    owner->BeginLoading();
    EXPECT_TRUE(child->HasState(csLoading));
    // Loaded is called by hand on each probe, child first, and the log shows that order.
    child->Loaded();
    owner->Loaded();
    EXPECT_FALSE(owner->HasState(csLoading));
    EXPECT_EQ(Log, (std::vector<std::string>{"loaded child", "loaded owner"}));
    owner->SetDesigning(true);
    EXPECT_TRUE(child->HasState(csDesigning));
    auto *late = new TProbe(owner.get(), "late");
    EXPECT_TRUE(late->HasState(csDesigning)); // inherits the owner's design state
    // Destroying only marks the tree: the child is still alive to be asked, and is freed when
    // owner goes out of scope.
    owner->Destroying();
    EXPECT_TRUE(child->HasState(csDestroying));
}

TEST(Collection, AddDeleteMoveAndUpdateNotices)
{
    // The factory makes each item without a collection; Add is what puts it into the list, as the
    // count of 2 below shows.
    TCollection c([](TCollection *) { return new TItem(nullptr); });
    std::vector<TCollectionItem *> updates;
    c.OnUpdate = [&](TCollection *, TCollectionItem *Item) { updates.push_back(Item); };
    auto *a = static_cast<TItem *>(c.Add());
    auto *b = static_cast<TItem *>(c.Add());
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(c.FindItemID(1), b);
    b->SetIndex(0);
    EXPECT_EQ(c.Items(0), b);
    // Drops the notices that adding and moving have caused, so that the next comparison sees
    // SetValue alone.
    updates.clear();
    a->SetValue(5);
    EXPECT_EQ(updates, (std::vector<TCollectionItem *>{a}));
    c.BeginUpdate();
    a->SetValue(6);
    c.Add();
    EXPECT_EQ(updates.size(), 1u); // nothing while updating
    c.EndUpdate();
    // The two changes held back by BeginUpdate end in a notice with a null item, meaning the
    // collection as a whole.
    EXPECT_EQ(updates.back(), nullptr);
    // The order is now b, a and the item added during the update, so deleting index 0 removes b
    // and moves a to the front.
    c.Delete(0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Items(0), a);
    EXPECT_THROW(c.Delete(7), EListError);
    delete a; // an item freed directly leaves its collection
    EXPECT_EQ(c.Count(), 1);
    auto *fresh = static_cast<TItem *>(c.Insert(0));
    EXPECT_EQ(c.Items(0), fresh);
    EXPECT_EQ(fresh->ID(), 3); // ids are never reused
}

TEST(Collection, AssignCopiesItemsAndUnknownSourcesRaise)
{
    auto make = [](TCollection *) { return new TItem(nullptr); };
    TCollection a(make), b(make);
    static_cast<TItem *>(a.Add())->Value = 7;
    static_cast<TItem *>(a.Add())->Value = 8;
    // This item must be replaced, not kept: the count after Assign is 2, not 3.
    b.Add();
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(static_cast<TItem *>(b.Items(1))->Value, 8);
    TPersistent p;
    EXPECT_THROW(b.Assign(&p), EConvertError);
    EXPECT_THROW(p.Assign(&a), EConvertError);
}
