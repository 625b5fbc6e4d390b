// The skin engine's own small containers: a base with an optional lock, a
// growable integer list, a chained string hash table and a sorted integer
// map. They are separate from the foundation library's classes of the same
// names; the engine never uses those.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SyncObjs.h"

namespace ox {

// Items, hash values and map entries hold an integer or a pointer stored as
// one, so they are pointer-sized on this platform.
using NativeInt = std::intptr_t;

// ---------------------------------------------------------------- TSyncObject

// An object with its own re-entrant lock, off until SetThreadSafe(true).
class TSyncObject : public vcl::TObject
{
public:
    TSyncObject() = default;
    ~TSyncObject() override;

    void SetThreadSafe(bool Value);
    bool ThreadSafe() const { return FLock != nullptr; }
    void Lock();
    void Unlock();

protected:
    // Brackets a scope with Lock/Unlock.
    class TAutoLock
    {
    public:
        explicit TAutoLock(const TSyncObject &Obj) : FObj(const_cast<TSyncObject &>(Obj)) { FObj.Lock(); }
        ~TAutoLock() { FObj.Unlock(); }
        TAutoLock(const TAutoLock &) = delete;
        TAutoLock &operator=(const TAutoLock &) = delete;

    private:
        TSyncObject &FObj;
    };

private:
    std::unique_ptr<vcl::TCriticalSection> FLock;
};

// ---------------------------------------------------------------- TIntList

enum TListNotification { lnAdded = 0, lnExtracted = 1, lnDeleted = 2 };

// A growable array of integers. Index errors raise vcl::EListError.
class TIntList : public vcl::TObject
{
public:
    static constexpr int MaxListSize = 0x7FFFFFF;

    TIntList() = default;
    ~TIntList() override;

    NativeInt Get(int Index) const;
    NativeInt operator[](int Index) const { return Get(Index); }
    int Add(NativeInt Item);
    void Insert(int Index, NativeInt Item);
    void Delete(int Index);
    virtual void Clear();

    int Count() const { return FCount; }
    void SetCount(int NewCount);
    int Capacity() const { return FCapacity; }
    void SetCapacity(int NewCapacity);

protected:
    // Called with lnAdded for an inserted item and lnDeleted for a deleted
    // one, never for the item 0.
    virtual void Notify(NativeInt Item, TListNotification Action);
    virtual void Grow();

private:
    [[noreturn]] static void Error(const char *Fmt, int Value);
    std::vector<NativeInt> FList; // FCapacity items; the first FCount are used
    int FCount = 0;
    int FCapacity = 0;
};

// ---------------------------------------------------------------- hash tables

// The common base of the engine's hash tables.
class THashTable : public TSyncObject
{
};

// One chain node of a TStrHashTable.
struct TStrHashItem
{
    std::string Key; // as it was added
    NativeInt Value = 0;
    std::unique_ptr<TStrHashItem> Next;
};

enum TStrHashAction { haAdded = 0, haRemoved = 1 };

class TStrHashTable;
using TStrHashChangeEvent =
    std::function<void(TStrHashTable *Sender, const std::string &Key, NativeInt Value, TStrHashAction Action)>;
using TStrHashProc = std::function<void(void *Data, const std::string &Key, NativeInt Value)>;

// A chained string hash table with head insertion that doubles its bucket
// array when it is full. Not case-sensitive tables upper-case keys (GBK
// rules) before hashing and compare them without regard to letter case.
class TStrHashTable : public THashTable
{
public:
    explicit TStrHashTable(int BucketCount, bool CaseSensitive = false);
    ~TStrHashTable() override;

    bool Add(const std::string &Key, NativeInt Value);
    bool TryGetValue(const std::string &Key, NativeInt &Value) const;
    NativeInt GetValue(const std::string &Key) const;
    bool ContainsKey(const std::string &Key) const;
    void Clear();
    void Assign(const TStrHashTable &Source);
    // Calls Proc(Data, key, value) for every pair, bucket by bucket from
    // bucket 0 and along each chain.
    void ForEach(const TStrHashProc &Proc, void *Data) const;

    int Count() const { return FCount; }
    int BucketCount() const { return static_cast<int>(FBuckets.size()); }
    bool CaseSensitive() const { return FCaseSensitive; }

    // Fired (key, value, haAdded) for a pair added or copied in and
    // (key, value, haRemoved) for a pair cleared out; not during a rehash.
    TStrHashChangeEvent OnChange;

protected:
    // h = h * 5 + byte over the key, unsigned 32-bit with wrap-around.
    virtual uint32_t Hash(const std::string &Key) const;

private:
    size_t BucketOf(const std::string &Key) const;
    bool KeysEqual(const std::string &A, const std::string &B) const;
    const TStrHashItem *Find(const std::string &Key) const;
    void Rehash(size_t NewLength);

    std::vector<std::unique_ptr<TStrHashItem>> FBuckets;
    int FCount = 0;
    bool FCaseSensitive = false;
};

// ---------------------------------------------------------------- TIntMap

enum TIntMapSearch { msEmpty, msBefore, msAfter, msFound };

// Integer keys kept in ascending order without duplicates, each with a
// value. Values are not owned.
class TIntMap : public TSyncObject
{
public:
    TIntMap() = default;
    ~TIntMap() override;

    int GetCount() const;
    // The pair at Index in key order; an index outside 0..count-1 is an
    // assertion failure.
    void GetItem(int Index, NativeInt &Key, NativeInt &Value) const;
    bool ContainsKey(NativeInt Key) const;
    // Inserts the pair when the key is absent and returns true; a present key
    // keeps its old value and the result is false.
    bool SetValue(NativeInt Key, NativeInt Value);
    // Removes the pair and returns its value; 0 when the key is absent.
    NativeInt Remove(NativeInt Key);
    void Clear();

    // Binary search over the keys: the last probed index and the outcome
    // (-1 and msEmpty for an empty map).
    int BinarySearch(NativeInt Key, TIntMapSearch &Outcome) const;
    int FindInsertPos(NativeInt Key) const;
    int IndexOf(NativeInt Key) const;

private:
    TIntList FKeys;
    TIntList FValues;
};

} // namespace ox
