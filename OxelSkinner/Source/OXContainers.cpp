/*
 * Implements an optional lock and three containers that build on it or stand beside it. The
 * integer list keeps its spare room as zeroed slots beyond the used count. The hash table chains
 * nodes and keeps at least as many buckets as pairs, and the map is two integer lists held in
 * step, keys sorted, so one index serves both. Public operations of the table and the map bracket
 * themselves with the lock and call each other freely, which works because it is re-entrant. The
 * list has no lock of its own, so the map's lock covers its two lists.
 */
#include "OXContainers.h"

#include <algorithm>

#include "vcl/GbkText.h"

namespace ox {

// ---------------------------------------------------------------- TSyncObject

TSyncObject::~TSyncObject()
{
    SetThreadSafe(false);
}

// Switch this only while no thread is between Lock and Unlock: a lock created in between would be
// left without having been entered, and one removed would vanish under its holder. A repeated true
// keeps the existing lock.
void TSyncObject::SetThreadSafe(bool Value)
{
    if (Value) {
        if (!FLock)
            FLock = std::make_unique<vcl::TCriticalSection>();
    } else {
        FLock.reset();
    }
}

void TSyncObject::Lock()
{
    if (FLock)
        FLock->Enter();
}

void TSyncObject::Unlock()
{
    if (FLock)
        FLock->Leave();
}

// ---------------------------------------------------------------- TIntList

TIntList::~TIntList()
{
    // Only this class's Clear can run here; it notifies through this class's
    // (empty) Notify.
    TIntList::Clear();
}

void TIntList::Error(const char *Fmt, int Value)
{
    throw vcl::EListError(vcl::Format(Fmt, Value));
}

NativeInt TIntList::Get(int Index) const
{
    if (Index < 0 || Index >= FCount)
        Error("List index out of bounds (%d)", Index);
    return FList[Index];
}

int TIntList::Add(NativeInt Item)
{
    int Index = FCount;
    Insert(Index, Item);
    return Index;
}

// Index may equal the count, which appends. The new item is in place and counted before Notify
// runs.
void TIntList::Insert(int Index, NativeInt Item)
{
    if (Index < 0 || Index > FCount)
        Error("List index out of bounds (%d)", Index);
    if (FCount == FCapacity)
        Grow();
    // Copying from the back keeps the overlapping ranges intact. The check above guarantees a free
    // slot at FCount for the last item to move into.
    std::copy_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[Index] = Item;
    ++FCount;
    if (Item != 0)
        Notify(Item, lnAdded);
}

// The item leaves the list before Notify is told, so an override sees the list already without it.
void TIntList::Delete(int Index)
{
    if (Index < 0 || Index >= FCount)
        Error("List index out of bounds (%d)", Index);
    NativeInt Old = FList[Index];
    --FCount;
    std::copy(FList.begin() + Index + 1, FList.begin() + FCount + 1, FList.begin() + Index);
    if (Old != 0)
        Notify(Old, lnDeleted);
}

void TIntList::SetCount(int NewCount)
{
    if (NewCount < 0 || NewCount > MaxListSize)
        Error("List count out of bounds (%d)", NewCount);
    if (NewCount > FCapacity)
        SetCapacity(NewCount);
    if (NewCount > FCount) {
        // New slots must be zeroed because Delete leaves stale values beyond the count. They raise
        // no Notify, in keeping with the rule that the item 0 is never reported.
        std::fill(FList.begin() + FCount, FList.begin() + NewCount, 0);
        FCount = NewCount;
    } else {
        // Shrinking goes through Delete from the end, so each nonzero item is reported and nothing
        // has to be moved.
        while (FCount > NewCount)
            Delete(FCount - 1);
    }
}

void TIntList::SetCapacity(int NewCapacity)
{
    if (NewCapacity < FCount || NewCapacity > MaxListSize)
        Error("List capacity out of bounds (%d)", NewCapacity);
    if (NewCapacity == FCapacity)
        return;
    FList.resize(static_cast<size_t>(NewCapacity));
    FList.shrink_to_fit();
    FCapacity = NewCapacity;
}

void TIntList::Clear()
{
    // The count must drop first, since SetCapacity refuses a capacity below the count.
    SetCount(0);
    SetCapacity(0);
}

void TIntList::Notify(NativeInt, TListNotification) {}

// Starting from nothing the capacity runs 4, 8, 12, 28, 44, 60, 76, 95: steps of 4 up to 8, steps
// of 16 up to 64, then a quarter more each time.
void TIntList::Grow()
{
    int Delta;
    if (FCapacity > 64)
        Delta = FCapacity / 4;
    else if (FCapacity > 8)
        Delta = 16;
    else
        Delta = 4;
    // Past the largest size SetCapacity raises the capacity error.
    int64_t NewCapacity = static_cast<int64_t>(FCapacity) + Delta;
    SetCapacity(static_cast<int>(std::min<int64_t>(NewCapacity, int64_t(MaxListSize) + 1)));
}

// ---------------------------------------------------------------- TStrHashTable

TStrHashTable::TStrHashTable(int BucketCount, bool CaseSensitive)
    : FBuckets(static_cast<size_t>(std::max(BucketCount, 1))), FCaseSensitive(CaseSensitive)
{
}

// Pairs still present are reported to OnChange as removed, so whatever the handler uses must
// outlive the table.
TStrHashTable::~TStrHashTable()
{
    Clear();
}

// For the bytes 97 and 98 the result is 97 * 5 + 98 = 583.
uint32_t TStrHashTable::Hash(const std::string &Key) const
{
    uint32_t h = 0;
    for (unsigned char b : Key)
        h = h * 5u + b;
    return h;
}

// The result depends on the current number of buckets, so it must be taken again after a rehash.
// The constructor and Rehash keep at least one bucket, so the remainder is always defined.
size_t TStrHashTable::BucketOf(const std::string &Key) const
{
    uint32_t h = FCaseSensitive ? Hash(Key) : Hash(vcl::AnsiUpperCase(Key));
    return h % FBuckets.size();
}

bool TStrHashTable::KeysEqual(const std::string &A, const std::string &B) const
{
    return FCaseSensitive ? A == B : vcl::AnsiSameText(A, B);
}

// Takes no lock; the callers hold it, also while they use the returned node.
const TStrHashItem *TStrHashTable::Find(const std::string &Key) const
{
    for (const TStrHashItem *Node = FBuckets[BucketOf(Key)].get(); Node; Node = Node->Next.get())
        if (KeysEqual(Node->Key, Key))
            return Node;
    return nullptr;
}

bool TStrHashTable::Add(const std::string &Key, NativeInt Value)
{
    TAutoLock Guard(*this);
    if (Find(Key))
        return false;
    // Growth comes before the bucket is chosen, because it changes where the key belongs. A table
    // made with one bucket grows to 2 at the second pair and to 4 at the third.
    if (FBuckets.size() <= static_cast<size_t>(FCount))
        Rehash(static_cast<size_t>(FCount) * 2);
    auto Node = std::make_unique<TStrHashItem>();
    Node->Key = Key;
    Node->Value = Value;
    auto &Head = FBuckets[BucketOf(Key)];
    Node->Next = std::move(Head);
    Head = std::move(Node);
    ++FCount;
    if (OnChange)
        OnChange(this, Key, Value, haAdded);
    return true;
}

// Value is left untouched when the key is absent.
bool TStrHashTable::TryGetValue(const std::string &Key, NativeInt &Value) const
{
    TAutoLock Guard(*this);
    if (const TStrHashItem *Node = Find(Key)) {
        Value = Node->Value;
        return true;
    }
    return false;
}

// A stored 0 and an absent key look the same here; TryGetValue tells them apart.
NativeInt TStrHashTable::GetValue(const std::string &Key) const
{
    NativeInt Value = 0;
    return TryGetValue(Key, Value) ? Value : 0;
}

bool TStrHashTable::ContainsKey(const std::string &Key) const
{
    TAutoLock Guard(*this);
    return Find(Key) != nullptr;
}

void TStrHashTable::Clear()
{
    TAutoLock Guard(*this);
    // Nodes are released one at a time so a long chain never recurses.
    for (auto &Bucket : FBuckets) {
        std::unique_ptr<TStrHashItem> Node = std::move(Bucket);
        while (Node) {
            if (OnChange)
                OnChange(this, Node->Key, Node->Value, haRemoved);
            Node = std::move(Node->Next);
        }
    }
    FCount = 0;
}

void TStrHashTable::Assign(const TStrHashTable &Source)
{
    // Without this test Clear would empty the source before it is copied.
    if (&Source == this)
        return;
    TAutoLock SourceGuard(Source);
    TAutoLock Guard(*this);
    Clear();
    FCount = Source.FCount;
    FCaseSensitive = Source.FCaseSensitive;
    FBuckets.clear();
    FBuckets.resize(Source.FBuckets.size());
    for (size_t i = 0; i < Source.FBuckets.size(); ++i) {
        // Tail points at the link to fill next, so each chain keeps the order of the source.
        // Buckets can be copied one to one because the case rule and the bucket count are taken
        // over first.
        std::unique_ptr<TStrHashItem> *Tail = &FBuckets[i];
        for (const TStrHashItem *Node = Source.FBuckets[i].get(); Node; Node = Node->Next.get()) {
            *Tail = std::make_unique<TStrHashItem>();
            (*Tail)->Key = Node->Key;
            (*Tail)->Value = Node->Value;
            if (OnChange)
                OnChange(this, Node->Key, Node->Value, haAdded);
            Tail = &(*Tail)->Next;
        }
    }
}

// The lock is held throughout. Proc must not add to or clear this table, since that can replace
// the buckets or free the node being visited.
void TStrHashTable::ForEach(const TStrHashProc &Proc, void *Data) const
{
    TAutoLock Guard(*this);
    for (const auto &Bucket : FBuckets)
        for (const TStrHashItem *Node = Bucket.get(); Node; Node = Node->Next.get())
            Proc(Data, Node->Key, Node->Value);
}

void TStrHashTable::Rehash(size_t NewLength)
{
    // Every pair is re-inserted, in ForEach order and at the head of its new
    // chain, exactly as adding them to a fresh table of the new length and
    // taking that table over would; no change event fires. The nodes are
    // moved, not copied.
    std::vector<std::unique_ptr<TStrHashItem>> Old = std::move(FBuckets);
    FBuckets.clear();
    FBuckets.resize(std::max<size_t>(NewLength, 1));
    for (auto &Bucket : Old) {
        std::unique_ptr<TStrHashItem> Node = std::move(Bucket);
        while (Node) {
            std::unique_ptr<TStrHashItem> Rest = std::move(Node->Next);
            auto &Head = FBuckets[BucketOf(Node->Key)];
            Node->Next = std::move(Head);
            Head = std::move(Node);
            Node = std::move(Rest);
        }
    }
}

// ---------------------------------------------------------------- TIntMap

TIntMap::~TIntMap()
{
    Clear();
}

int TIntMap::GetCount() const
{
    TAutoLock Guard(*this);
    return FKeys.Count();
}

void TIntMap::GetItem(int Index, NativeInt &Key, NativeInt &Value) const
{
    TAutoLock Guard(*this);
    VCL_ASSERT(Index >= 0 && Index < FKeys.Count());
    Key = FKeys.Get(Index);
    Value = FValues.Get(Index);
}

// The outcome tells on which side of the returned index the key belongs. With keys 10, 20, 30 and
// Key 25, the probes are 20 and then 30, giving index 2 and msBefore.
int TIntMap::BinarySearch(NativeInt Key, TIntMapSearch &Outcome) const
{
    TAutoLock Guard(*this);
    if (FKeys.Count() == 0) {
        Outcome = msEmpty;
        return -1;
    }
    int Low = 0;
    int High = FKeys.Count() - 1;
    int Mid = 0;
    while (Low <= High) {
        Mid = Low + (High - Low) / 2;
        NativeInt At = FKeys.Get(Mid);
        if (At < Key) {
            Low = Mid + 1;
            Outcome = msAfter;
        } else if (At > Key) {
            High = Mid - 1;
            Outcome = msBefore;
        } else {
            Outcome = msFound;
            return Mid;
        }
    }
    return Mid;
}

// Turns the last probe into a position that keeps the keys ascending: with 10, 20, 30, Key 25
// gives 2 and Key 35 gives 3. For a present key it is that key's own index.
int TIntMap::FindInsertPos(NativeInt Key) const
{
    TIntMapSearch Outcome;
    int Mid = BinarySearch(Key, Outcome);
    switch (Outcome) {
    case msEmpty:
        return 0;
    case msAfter:
        return Mid + 1;
    default:
        return Mid;
    }
}

int TIntMap::IndexOf(NativeInt Key) const
{
    TIntMapSearch Outcome;
    int Mid = BinarySearch(Key, Outcome);
    return Outcome == msFound ? Mid : -1;
}

bool TIntMap::ContainsKey(NativeInt Key) const
{
    TAutoLock Guard(*this);
    return IndexOf(Key) >= 0;
}

bool TIntMap::SetValue(NativeInt Key, NativeInt Value)
{
    TAutoLock Guard(*this);
    if (IndexOf(Key) >= 0)
        return false;
    // Both lists take the insertion at the same position, which keeps each value at the index of
    // its key.
    int Pos = FindInsertPos(Key);
    FKeys.Insert(Pos, Key);
    FValues.Insert(Pos, Value);
    return true;
}

NativeInt TIntMap::Remove(NativeInt Key)
{
    TAutoLock Guard(*this);
    int Index = IndexOf(Key);
    if (Index < 0)
        return 0;
    // The value must be read before the deletions shift the later entries down.
    NativeInt Value = FValues.Get(Index);
    FKeys.Delete(Index);
    FValues.Delete(Index);
    return Value;
}

void TIntMap::Clear()
{
    TAutoLock Guard(*this);
    FKeys.Clear();
    FValues.Clear();
}

} // namespace ox
