/*
 * Implements the containers the common layer stores its data in: object lists, an integer list, a
 * chained hash table, integer maps and sets, name=value lists and a memory stream. The lockable
 * classes open a TSyncLock for the length of an operation, and the lock does something only after
 * SetThreadSafe(true). Public methods call one another while holding it, so it has to be
 * re-entrant. The integer map and set keep their data in integer lists and add the locking around
 * them. Private helpers that search or regrow take no lock and rely on their caller holding it.
 */
#include "ZuContainers.h"

#include <cstdlib>
#include <cstring>

#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"

namespace zu {

// ---------------------------------------------------------------- TSyncObject

TSyncObject::~TSyncObject()
{
    SetThreadSafe(false);
}

// Switch modes only while no scope holds the lock: Lock and Unlock each test FLock afresh, so a
// change in between leaves an Enter without its Leave, or the reverse. Repeating the current mode
// keeps the existing lock object.
void TSyncObject::SetThreadSafe(bool Value)
{
    if (Value && !FLock)
        FLock = std::make_unique<vcl::TCriticalSection>();
    else if (!Value && FLock)
        FLock.reset();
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

// ---------------------------------------------------------------- TCustomObjectList

TCustomObjectList::TCustomObjectList(bool ThreadSafe, bool OwnsObjects) : FOwnsObjects(OwnsObjects)
{
    SetThreadSafe(ThreadSafe);
}

std::unique_ptr<TCustomObjectList> TCustomObjectList::CreateDefault()
{
    return std::make_unique<TCustomObjectList>(false, true);
}

TCustomObjectList::~TCustomObjectList()
{
    // Clear calls FreeItem, which is this class's own by now; a descendant
    // with its own FreeItem clears in its destructor.
    Clear();
}

vcl::TObject *TCustomObjectList::GetItem(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < FList.Count());
    return static_cast<vcl::TObject *>(FList.Get(Index));
}

int TCustomObjectList::Add(vcl::TObject *Item, bool AllowDuplicates)
{
    TSyncLock lock(*this);
    // The duplicate test is a linear search by pointer, run under the same lock as the append so
    // that two threads cannot both add one item.
    if (!AllowDuplicates && FList.IndexOf(Item) >= 0)
        return -1;
    return FList.Add(Item);
}

vcl::TObject *TCustomObjectList::Remove(vcl::TObject *Item)
{
    TSyncLock lock(*this);
    int index = FList.IndexOf(Item);
    if (index < 0)
        return nullptr;
    // Only the slot goes; the object is untouched even when the list owns its items, so the caller
    // has to free it from here on.
    FList.Delete(index);
    return Item;
}

vcl::TObject *TCustomObjectList::ExtractAt(int Index)
{
    TSyncLock lock(*this);
    if (Index < 0 || Index >= FList.Count())
        return nullptr;
    auto *item = static_cast<vcl::TObject *>(FList.Get(Index));
    FList.Delete(Index);
    return item;
}

void TCustomObjectList::Delete(int Index)
{
    TSyncLock lock(*this);
    if (Index < 0 || Index >= FList.Count())
        return;
    // The object is freed while its slot still exists, because FreeItem looks it up by index;
    // removing the slot first would free the neighbour.
    FreeItem(Index);
    FList.Delete(Index);
}

void TCustomObjectList::Clear()
{
    TSyncLock lock(*this);
    for (int i = FList.Count() - 1; i >= 0; --i)
        FreeItem(i);
    FList.Clear();
}

// Expects a valid Index and the lock held, as Delete and Clear arrange. The slot itself stays, so
// Clear can walk the indexes without them shifting.
void TCustomObjectList::FreeItem(int Index)
{
    if (!FOwnsObjects)
        return;
    auto *item = static_cast<vcl::TObject *>(FList.Get(Index));
    // Emptied before the delete, so code run by the object's destructor finds null here and not a
    // pointer to a half-destroyed object.
    FList.Put(Index, nullptr);
    delete item;
}

// ---------------------------------------------------------------- TIntList

TIntList::~TIntList()
{
    TIntList::Clear();
}

void TIntList::Error(const char *Fmt, int Value)
{
    throw vcl::EListError(vcl::Format(Fmt, Value));
}

int32_t TIntList::Get(int Index) const
{
    if (Index < 0 || Index >= FCount)
        Error("List index out of bounds (%d)", Index);
    return FItems[Index];
}

void TIntList::Grow()
{
    // Small lists grow by fixed steps, larger ones by a quarter: capacity runs 0, 4, 8, 12, 28,
    // 44, 60, 76, 95.
    int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + delta);
}

void TIntList::Insert(int Index, int32_t Value)
{
    if (Index < 0 || Index > FCount)
        Error("List index out of bounds (%d)", Index);
    // Room is made before anything moves: the shift below writes one element past the current last
    // one. If growing throws, the list is unchanged.
    if (FCount == FCapacity)
        Grow();
    if (Index < FCount)
        std::memmove(&FItems[Index + 1], &FItems[Index], sizeof(int32_t) * static_cast<size_t>(FCount - Index));
    FItems[Index] = Value;
    ++FCount;
    // Runs after the count is updated, so Notify sees the finished list. Zero is stored like any
    // other value but goes unreported, as in Delete.
    if (Value != 0)
        Notify(Value, lnAdded);
}

void TIntList::Delete(int Index)
{
    if (Index < 0 || Index >= FCount)
        Error("List index out of bounds (%d)", Index);
    int32_t removed = FItems[Index];
    // Lowered first, so FCount - Index is the number of elements behind the removed one. Deleting
    // index 0 of three leaves FCount 2 and moves two elements.
    --FCount;
    if (Index < FCount)
        std::memmove(&FItems[Index], &FItems[Index + 1], sizeof(int32_t) * static_cast<size_t>(FCount - Index));
    if (removed != 0)
        Notify(removed, lnDeleted);
}

int TIntList::Add(int32_t Value)
{
    int index = FCount;
    Insert(index, Value);
    return index;
}

int TIntList::IndexOf(int32_t Value) const
{
    for (int i = 0; i < FCount; ++i)
        if (FItems[i] == Value)
            return i;
    return -1;
}

void TIntList::SetCount(int NewCount)
{
    if (NewCount < 0 || NewCount > MaxListSize)
        Error("List count out of bounds (%d)", NewCount);
    if (NewCount > FCapacity)
        SetCapacity(NewCount);
    if (NewCount > FCount) {
        // New slots must be zeroed here because earlier deletions leave old values beyond the
        // count. No Notify is needed, as zeros are not reported.
        std::memset(&FItems[FCount], 0, sizeof(int32_t) * static_cast<size_t>(NewCount - FCount));
        FCount = NewCount;
    } else {
        // Shrinks through Delete so that Notify runs for the non-zero values, and from the end so
        // that nothing has to be shifted.
        for (int i = FCount - 1; i >= NewCount; --i)
            Delete(i);
    }
}

void TIntList::SetCapacity(int NewCapacity)
{
    // A capacity below the count is refused, not treated as a truncation; Clear therefore drops
    // the elements first.
    if (NewCapacity < FCount || NewCapacity > MaxListSize)
        Error("List capacity out of bounds (%d)", NewCapacity);
    if (NewCapacity == FCapacity)
        return;
    std::unique_ptr<int32_t[]> block;
    if (NewCapacity > 0) {
        // The new block is allocated and filled before the old one is released, so a failed
        // allocation leaves the list as it was.
        block = std::make_unique<int32_t[]>(static_cast<size_t>(NewCapacity));
        if (FCount > 0)
            std::memcpy(block.get(), FItems.get(), sizeof(int32_t) * static_cast<size_t>(FCount));
    }
    FItems = std::move(block);
    FCapacity = NewCapacity;
}

void TIntList::Clear()
{
    SetCount(0);
    SetCapacity(0);
}

void TIntList::Notify(int32_t, uint8_t) {}

// ---------------------------------------------------------------- TStrHashTable

TStrHashTable::TStrHashTable(int BucketCount, bool CaseSensitive)
    : FBuckets(static_cast<size_t>(BucketCount > 1 ? BucketCount : 1), nullptr), FCaseSensitive(CaseSensitive)
{
}

TStrHashTable::~TStrHashTable()
{
    Clear();
}

// Has to agree with SameKey: keys that compare equal must fold to the same bytes, or they land in
// different buckets and the look-up misses them.
std::string TStrHashTable::Fold(const std::string &Key) const
{
    return FCaseSensitive ? Key : vcl::AnsiUpperCase(Key);
}

bool TStrHashTable::SameKey(const std::string &A, const std::string &B) const
{
    return FCaseSensitive ? A == B : vcl::AnsiSameText(A, B);
}

// Receives the key already folded. For "AB" it gives 65 * 5 + 66 = 391, and with 16 buckets that
// is bucket 7. An override must return the same result for the same key, since Grow hashes stored
// keys again.
uint32_t TStrHashTable::HashString(const std::string &Key)
{
    uint32_t h = 0;
    for (unsigned char b : Key)
        h = h * 5u + b;
    return h;
}

size_t TStrHashTable::BucketOf(const std::string &Key)
{
    // The divisor cannot be zero: the constructor makes at least one bucket and Grow is called
    // only with a larger count.
    return HashString(Fold(Key)) % FBuckets.size();
}

TStrHashTable::TNode *TStrHashTable::Find(const std::string &Key)
{
    for (TNode *node = FBuckets[BucketOf(Key)]; node; node = node->Next)
        if (SameKey(node->Key, Key))
            return node;
    return nullptr;
}

// Relinks the existing nodes without copying them, so keys and values stay where they are. Bucket
// order changes, and with it the order GetPairs and ForEach deliver.
void TStrHashTable::Grow(size_t NewCount)
{
    std::vector<TNode *> old(NewCount, nullptr);
    old.swap(FBuckets);
    // Re-insert bucket by bucket, each chain from its head, every node at
    // the head of its new bucket (as Add does).
    for (TNode *head : old) {
        TNode *node = head;
        while (node) {
            // Saved first, because relinking the node overwrites its Next.
            TNode *next = node->Next;
            size_t bucket = BucketOf(node->Key);
            node->Next = FBuckets[bucket];
            FBuckets[bucket] = node;
            node = next;
        }
    }
}

bool TStrHashTable::Add(const std::string &Key, intptr_t Value)
{
    TSyncLock lock(*this);
    if (Find(Key))
        return false;
    // Keeps the average chain at one node or fewer: with 16 buckets, the 17th key first doubles
    // them to 32. The bucket is worked out afterwards because growing changes the modulus.
    if (static_cast<size_t>(FCount) >= FBuckets.size())
        Grow(static_cast<size_t>(FCount) * 2);
    size_t bucket = BucketOf(Key);
    FBuckets[bucket] = new TNode{Key, Value, FBuckets[bucket]};
    ++FCount;
    if (OnNotify)
        OnNotify(this, Key, Value, hnAdded);
    return true;
}

bool TStrHashTable::TryGetValue(const std::string &Key, intptr_t &Value)
{
    TSyncLock lock(*this);
    TNode *node = Find(Key);
    if (!node)
        return false;
    Value = node->Value;
    return true;
}

void TStrHashTable::Clear()
{
    TSyncLock lock(*this);
    for (TNode *&head : FBuckets) {
        while (head) {
            TNode *node = head;
            head = node->Next;
            // Counted down per node, so an event handler that reads Count no longer sees the entry
            // being removed.
            --FCount;
            if (OnNotify) {
                // The node is already out of the table when the event sees it.
                std::unique_ptr<TNode> owned(node);
                OnNotify(this, owned->Key, owned->Value, hnRemoved);
            } else {
                delete node;
            }
        }
    }
    FCount = 0;
}

void TStrHashTable::GetPairs(std::vector<TStrHashPair> &Pairs)
{
    TSyncLock lock(*this);
    Pairs.clear();
    Pairs.reserve(static_cast<size_t>(FCount));
    for (TNode *node : FBuckets)
        for (; node; node = node->Next)
            Pairs.push_back({node->Key, node->Value});
}

// The callback runs with the lock held and the walk reads Next after it returns, so a callback
// must not clear the table or add to it.
void TStrHashTable::ForEach(const TForEachCallback &Callback, void *Target)
{
    TSyncLock lock(*this);
    for (TNode *node : FBuckets)
        for (; node; node = node->Next)
            Callback(Target, node->Key, node->Value);
}

// ---------------------------------------------------------------- TIntMap

TIntMap::~TIntMap()
{
    Clear();
}

// Key and value share one index across the two lists, so both appends happen under one lock. Keys
// are not checked for duplicates; a repeated key becomes another entry.
int TIntMap::Add(int32_t Key, int32_t Value)
{
    TSyncLock lock(*this);
    FValues.Add(Value);
    return FKeys.Add(Key);
}

void TIntMap::GetItem(int Index, TIntPair &Pair)
{
    TSyncLock lock(*this);
    VCL_ASSERT(Index >= 0 && Index < FKeys.Count());
    Pair.Key = FKeys.Get(Index);
    Pair.Value = FValues.Get(Index);
}

int TIntMap::GetCount()
{
    TSyncLock lock(*this);
    return FKeys.Count();
}

void TIntMap::Clear()
{
    TSyncLock lock(*this);
    FKeys.Clear();
    FValues.Clear();
}

// ---------------------------------------------------------------- TIntSet

TIntSet::~TIntSet()
{
    Clear();
}

// The list is kept ascending without duplicates, which the halving relies on. On a miss, Index is
// the last item probed and Code tells on which side of it Value belongs.
void TIntSet::Find(int32_t Value, int &Index, int &Code) const
{
    if (FList.Count() == 0) {
        Index = -1;
        Code = -2;
        return;
    }
    int lo = 0, hi = FList.Count() - 1, mid = 0;
    Code = -2;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        int32_t item = FList.Get(mid);
        if (item < Value) {
            Code = 1;
            lo = mid + 1;
        } else if (item == Value) {
            Code = 0;
            break;
        } else {
            Code = -1;
            hi = mid - 1;
        }
    }
    Index = mid;
}

int TIntSet::GetCount()
{
    TSyncLock lock(*this);
    return FList.Count();
}

int TIntSet::IndexOf(int32_t Value)
{
    TSyncLock lock(*this);
    int index, code;
    Find(Value, index, code);
    return code == 0 ? index : -1;
}

bool TIntSet::Add(int32_t Value)
{
    TSyncLock lock(*this);
    int index, code;
    Find(Value, index, code);
    if (code == 0)
        return false;
    // Adding 25 to 10, 20, 30 probes 20, then 30, and ends with index 2 and code -1, so it goes in
    // at 2. Adding 35 ends at index 2 with code 1 and goes in at 3. An empty list inserts at 0.
    int at = code == 1 ? index + 1 : (code == -1 ? index : 0);
    FList.Insert(at, Value);
    return true;
}

bool TIntSet::Contains(int32_t Value)
{
    TSyncLock lock(*this);
    int index, code;
    Find(Value, index, code);
    return code == 0;
}

void TIntSet::Clear()
{
    TSyncLock lock(*this);
    FList.Clear();
}

// ---------------------------------------------------------------- TPropertyList

TPropertyList::~TPropertyList()
{
    Clear();
}

void TPropertyList::GetItem(int Index, TPropertyPair &Pair)
{
    TSyncLock lock(*this);
    VCL_ASSERT(Index >= 0 && Index < GetCount());
    Pair = FItems[static_cast<size_t>(Index)];
}

// Returns the first match, so when Add has stored a name twice, reads and SetValue reach only the
// earlier pair.
int TPropertyList::IndexOfName(const std::string &Name)
{
    TSyncLock lock(*this);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (vcl::SameText(FItems[i].Name, Name))
            return static_cast<int>(i);
    return -1;
}

void TPropertyList::SetValue(const std::string &Name, const std::string &Value)
{
    TSyncLock lock(*this);
    // Search and change share one lock, which the nested calls enter again. A name holding "=" is
    // never found, so it reaches Add and raises there.
    int index = IndexOfName(Name);
    if (index >= 0)
        FItems[static_cast<size_t>(index)].Value = Value;
    else
        Add(Name, Value);
}

void TPropertyList::Add(const std::string &Name, const std::string &Value)
{
    if (Name.find('=') != std::string::npos)
        throw vcl::Exception(vcl::Format("Invalid name in property list (%s)", Name));
    TSyncLock lock(*this);
    FItems.push_back({Name, Value});
}

bool TPropertyList::TryGetValue(const std::string &Name, std::string &Value)
{
    TSyncLock lock(*this);
    int index = IndexOfName(Name);
    if (index < 0)
        return false;
    Value = FItems[static_cast<size_t>(index)].Value;
    return true;
}

void TPropertyList::Clear()
{
    TSyncLock lock(*this);
    FItems.clear();
}

// ---------------------------------------------------------------- TBufferStream

TBufferStream::~TBufferStream()
{
    Clear();
}

void TBufferStream::LoadFromBuffer(const void *Buffer, int64_t Size)
{
    // Buffer must not point into this stream's own memory, which is released here before the copy.
    Clear();
    if (Size > 0)
        WriteBuffer(Buffer, Size);
    SetPosition(0);
}

void *TBufferStream::Realloc(int64_t &NewCapacity)
{
    const int64_t g = FGranularity;
    // Rounds up to a multiple of g, which must be a power of two for the mask to work: 513 becomes
    // 1024, 512 stays. A capacity equal to the current size is kept exact. The rounded figure goes
    // back to the caller through the reference.
    if (NewCapacity > 0 && NewCapacity != FSize)
        NewCapacity = (NewCapacity + (g - 1)) & ~(g - 1);
    void *result = FMemory;
    if (NewCapacity != FCapacity) {
        if (NewCapacity == 0) {
            std::free(FMemory);
            result = nullptr;
        } else {
            // The result is held apart from FMemory: when realloc fails the old block is still
            // valid, and the stream keeps it as the exception leaves.
            result = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
            if (!result)
                throw vcl::EStreamError("Out of memory while expanding memory stream");
        }
    }
    return result;
}

} // namespace zu
