// The common layer's small containers. Everything but the integer list
// derives from TSyncObject, whose lock exists only once SetThreadSafe(true)
// was called, so one class serves both single-threaded and shared use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SyncObjs.h"

namespace zu {

// ---------------------------------------------------------------- TSyncObject

class TSyncObject : public vcl::TObject
{
public:
    TSyncObject() = default;
    ~TSyncObject() override;
    // True creates the (re-entrant) lock when there is none; False frees it.
    void SetThreadSafe(bool Value);
    bool ThreadSafe() const { return FLock != nullptr; }
    // Enter / leave the lock; nothing without one.
    void Lock();
    void Unlock();

private:
    std::unique_ptr<vcl::TCriticalSection> FLock;
};

// Holds a TSyncObject's lock for a scope.
class TSyncLock
{
public:
    explicit TSyncLock(TSyncObject &Object) : FObject(Object) { FObject.Lock(); }
    ~TSyncLock() { FObject.Unlock(); }
    TSyncLock(const TSyncLock &) = delete;
    TSyncLock &operator=(const TSyncLock &) = delete;

private:
    TSyncObject &FObject;
};

// ---------------------------------------------------------------- object lists

class TCustomObjectList : public TSyncObject
{
public:
    TCustomObjectList(bool ThreadSafe, bool OwnsObjects);
    // CreateDefault: not thread-safe, owns its objects (the network
    // driver's task lists). Descendants construct with the default form.
    TCustomObjectList() : TCustomObjectList(false, true) {}
    static std::unique_ptr<TCustomObjectList> CreateDefault();
    // Clears the list. C++ calls this class's own FreeItem from here: a
    // descendant that overrides FreeItem calls Clear in its destructor.
    ~TCustomObjectList() override;

    // Without the lock: an owner that iterates takes Lock around the loop.
    int GetCount() const { return FList.Count(); }
    int Count() const { return GetCount(); }
    // Index must lie in 0..Count-1 (assertion).
    vcl::TObject *GetItem(int Index) const;

    // Takes the first occurrence out without freeing it; Item, or null when
    // it was not listed.
    vcl::TObject *Remove(vcl::TObject *Item);
    // Takes the item at Index out without freeing it; null for a bad index.
    vcl::TObject *ExtractAt(int Index);
    // FreeItem of every index from Count-1 down to 0, then empties the list.
    void Clear();

    bool OwnsObjects() const { return FOwnsObjects; }

protected:
    // AllowDuplicates False and Item already listed: -1, nothing added.
    // Otherwise appends and returns the new index.
    int Add(vcl::TObject *Item, bool AllowDuplicates);
    // FreeItem of Index, then the slot goes; a bad index does nothing.
    void Delete(int Index);
    // With OwnsObjects the slot is set to null and its object freed.
    virtual void FreeItem(int Index);

    vcl::TList FList;

private:
    bool FOwnsObjects;
};

// This layer's object list (not the class library's class of that name).
class TObjectList : public TCustomObjectList
{
public:
    using TCustomObjectList::Add;
    using TCustomObjectList::Delete;
    using TCustomObjectList::TCustomObjectList;
};

// ---------------------------------------------------------------- TIntList

class TIntList : public vcl::TObject
{
public:
    static constexpr int32_t MaxListSize = 134217727; // 0x7FFFFFF

    TIntList() = default;
    // Clears the list; a descendant's Notify does not run from here (C++
    // calls this class's own), so a descendant that needs it clears first.
    ~TIntList() override;

    int32_t Get(int Index) const;
    int32_t operator[](int Index) const { return Get(Index); }
    void Insert(int Index, int32_t Value);
    void Delete(int Index);
    // Appends (Insert at Count); returns the index.
    int Add(int32_t Value);
    int IndexOf(int32_t Value) const;
    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCount(int NewCount);
    void SetCapacity(int NewCapacity);
    // SetCount(0), then SetCapacity(0).
    virtual void Clear();

    static constexpr uint8_t lnAdded = 0;
    static constexpr uint8_t lnDeleted = 2;

protected:
    // Called after a non-zero value was added or deleted.
    virtual void Notify(int32_t Value, uint8_t Action);

private:
    [[noreturn]] static void Error(const char *Fmt, int Value);
    void Grow();
    std::unique_ptr<int32_t[]> FItems;
    int FCount = 0;
    int FCapacity = 0;
};

// ---------------------------------------------------------------- hash tables

// Base of the hash tables; no members of its own.
class THashTable : public TSyncObject
{
};

// A node's key and value, as GetPairs hands them out.
struct TStrHashPair
{
    std::string Key;
    intptr_t Value = 0;
};

class TStrHashTable : public THashTable
{
public:
    static constexpr uint8_t hnAdded = 0;
    static constexpr uint8_t hnRemoved = 1;
    using TNotifyEvent =
        std::function<void(TStrHashTable *Sender, const std::string &Key, intptr_t Value, uint8_t Action)>;
    using TForEachCallback = std::function<void(void *Target, const std::string &Key, intptr_t Value)>;

    // max(BucketCount, 1) buckets; the case rule is fixed here.
    TStrHashTable(int BucketCount, bool CaseSensitive);
    ~TStrHashTable() override;

    // False when the key is present already (its value stays).
    bool Add(const std::string &Key, intptr_t Value);
    bool TryGetValue(const std::string &Key, intptr_t &Value);
    // OnNotify(removed) for every node in bucket order, then empty.
    void Clear();
    // Bucket order 0, 1, ...; within a bucket, chain order (newest first).
    void GetPairs(std::vector<TStrHashPair> &Pairs);
    void ForEach(const TForEachCallback &Callback, void *Target);

    int Count() const { return FCount; }
    int BucketCount() const { return static_cast<int>(FBuckets.size()); }
    bool CaseSensitive() const { return FCaseSensitive; }

    TNotifyEvent OnNotify;

protected:
    // h = h * 5 + byte over the folded key, 32-bit wrapping.
    virtual uint32_t HashString(const std::string &Key);

private:
    struct TNode
    {
        std::string Key;
        intptr_t Value;
        TNode *Next;
    };
    std::string Fold(const std::string &Key) const;
    bool SameKey(const std::string &A, const std::string &B) const;
    size_t BucketOf(const std::string &Key);
    TNode *Find(const std::string &Key);
    void Grow(size_t NewCount);

    std::vector<TNode *> FBuckets; // owned chains
    int FCount = 0;
    bool FCaseSensitive;
};

// ---------------------------------------------------------------- TIntMap

struct TIntPair
{
    int32_t Key = 0;
    int32_t Value = 0;
};

class TIntMap : public TSyncObject
{
public:
    TIntMap() = default;
    ~TIntMap() override;
    // Appends the entry (Key, Value); returns its index.
    int Add(int32_t Key, int32_t Value);
    // Index must lie in 0..Count-1 (assertion).
    void GetItem(int Index, TIntPair &Pair);
    int GetCount();
    void Clear();

private:
    TIntList FKeys;
    TIntList FValues;
};

// ---------------------------------------------------------------- TIntSet

class TIntSet : public TSyncObject
{
public:
    TIntSet() = default;
    ~TIntSet() override;
    int GetCount();
    int IndexOf(int32_t Value);
    // True when inserted, False when present already.
    bool Add(int32_t Value);
    bool Contains(int32_t Value);
    void Clear();
    int32_t Get(int Index) const { return FList.Get(Index); }

private:
    // Binary search: Index and a code (-2 empty, 1 item below Value, 0 found,
    // -1 item above Value) for the last probe.
    void Find(int32_t Value, int &Index, int &Code) const;
    TIntList FList;
};

// ---------------------------------------------------------------- TPropertyList

struct TPropertyPair
{
    std::string Name;
    std::string Value;
};

// Name=value pairs in insertion order; names compare with ASCII case
// folding and never contain "=".
class TPropertyList : public TSyncObject
{
public:
    TPropertyList() = default;
    ~TPropertyList() override;
    int GetCount() const { return static_cast<int>(FItems.size()); }
    int Count() const { return GetCount(); }
    // Index must lie in 0..Count-1 (assertion).
    void GetItem(int Index, TPropertyPair &Pair);
    int IndexOfName(const std::string &Name);
    // Replaces an existing name's value (the stored name keeps its
    // spelling), else Add.
    void SetValue(const std::string &Name, const std::string &Value);
    // A name holding "=" raises vcl::Exception "Invalid name in property
    // list (%s)" and adds nothing.
    void Add(const std::string &Name, const std::string &Value);
    bool TryGetValue(const std::string &Name, std::string &Value);
    void Clear();

private:
    std::vector<TPropertyPair> FItems;
};

// ---------------------------------------------------------------- TBufferStream

// Packet memory: a memory stream whose capacity grows in multiples of
// Granularity (512) bytes.
class TBufferStream : public vcl::TMemoryStream
{
public:
    TBufferStream() = default;
    ~TBufferStream() override;
    void *GetMemory() const { return Memory(); }
    // Clears the stream, writes Size bytes, position back to 0.
    void LoadFromBuffer(const void *Buffer, int64_t Size);
    int32_t Granularity() const { return FGranularity; }

protected:
    void *Realloc(int64_t &NewCapacity) override;

private:
    int32_t FGranularity = 512;
};

} // namespace zu
