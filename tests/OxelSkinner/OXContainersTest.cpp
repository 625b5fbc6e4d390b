/*
 * Pins down the behaviour of three containers: an integer list, a string hash table and a sorted
 * integer map. Small helpers turn each container's contents, notifications or error text into
 * plain values, so that one comparison covers both what is there and its order. Several
 * expectations fix internal details on purpose, such as growth steps, chain order and the index at
 * which a search stops, so a change of algorithm can fail here even if lookups still work. The
 * values are pointer-sized integers, and in the table and the map 0 doubles as the answer for a
 * missing key.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "OXContainers.h"
#include "TestUtil.h"
#include "vcl/SysUtils.h"

using ox::NativeInt;

namespace {

// Records every notification the list makes.
class TRecordingList : public ox::TIntList
{
public:
    // Entries are kept in the order of the calls, so the tests can check the sequence as well as
    // the contents.
    std::vector<std::pair<NativeInt, ox::TListNotification>> Log;

protected:
    void Notify(NativeInt Item, ox::TListNotification Action) override { Log.emplace_back(Item, Action); }
};

// Runs the call and returns the list error's text, so one comparison checks both that it failed
// and which index it named. Exceptions of other types pass through and fail the test.
template <class F> std::string ListErrorOf(F &&Call)
{
    try {
        Call();
    } catch (const vcl::EListError &E) {
        return E.Message();
    }
    return "(no error)";
}

std::vector<NativeInt> Items(const ox::TIntList &L)
{
    std::vector<NativeInt> V;
    for (int i = 0; i < L.Count(); ++i)
        V.push_back(L.Get(i));
    return V;
}

} // namespace

// ---------------------------------------------------------------- TIntList

TEST(OXIntList, GrowStepsFromEachCapacity)
{
    // Full lists of up to 8 grow by 4 (8 to 12), those from 9 to 64 by 16 (9 to 25, 64 to 80), and
    // larger ones by a quarter, rounded down (65 + 16 = 81, 100 + 25 = 125). The pairs sit on both
    // sides of each threshold.
    const std::vector<std::pair<int, int>> Cases = {{0, 4}, {4, 8}, {8, 12}, {9, 25}, {64, 80}, {65, 81}, {100, 125}};
    for (auto [From, To] : Cases) {
        ox::TIntList L;
        // Setting the count to the capacity leaves no free slot, so the single Add has to grow the
        // list.
        L.SetCapacity(From);
        L.SetCount(From);
        L.Add(7);
        EXPECT_EQ(L.Capacity(), To) << "from " << From;
        EXPECT_EQ(L.Count(), From + 1);
        EXPECT_EQ(L.Get(From), 7);
    }
}

TEST(OXIntList, IndexCountAndCapacityErrors)
{
    ox::TIntList L;
    L.Add(1);
    L.Add(2);
    L.Add(3);
    const int Max = ox::TIntList::MaxListSize;
    // With three items, Get and Delete accept 0 to 2, while Insert also accepts 3, the append
    // position. A capacity of 2 is refused because it would not hold the present items. The
    // largest size is 134217727, so one more is the first value refused.
    const std::vector<std::pair<std::function<void()>, std::string>> Cases = {
        {[&] { L.Get(-1); }, "List index out of bounds (-1)"},
        {[&] { L.Get(3); }, "List index out of bounds (3)"},
        {[&] { L.Insert(4, 9); }, "List index out of bounds (4)"},
        {[&] { L.Insert(-1, 9); }, "List index out of bounds (-1)"},
        {[&] { L.Delete(3); }, "List index out of bounds (3)"},
        {[&] { L.SetCount(-1); }, "List count out of bounds (-1)"},
        {[&] { L.SetCount(Max + 1); }, "List count out of bounds (134217728)"},
        {[&] { L.SetCapacity(2); }, "List capacity out of bounds (2)"},
        {[&] { L.SetCapacity(Max + 1); }, "List capacity out of bounds (134217728)"},
    };
    for (const auto &[Call, Message] : Cases)
        EXPECT_EQ(ListErrorOf(Call), Message);
    EXPECT_EQ(Items(L), (std::vector<NativeInt>{1, 2, 3})); // nothing changed
}

TEST(OXIntList, InsertAtCountAppendsAndTailsMove)
{
    // The contents go from 10 to 10, 30, then 10, 20, 30 and finally 5, 10, 20, 30. The last two
    // inserts shift a tail up, and Delete(1) below shifts one down.
    ox::TIntList L;
    L.Insert(0, 10);
    L.Insert(1, 30); // at count: appends
    L.Insert(1, 20);
    L.Insert(0, 5);
    EXPECT_EQ(Items(L), (std::vector<NativeInt>{5, 10, 20, 30}));
    L.Delete(1);
    EXPECT_EQ(Items(L), (std::vector<NativeInt>{5, 20, 30}));
    // Deleting the last item is the case with no tail to move.
    L.Delete(2);
    EXPECT_EQ(Items(L), (std::vector<NativeInt>{5, 20}));
}

TEST(OXIntList, HoldsPointerSizedValues)
{
    ox::TIntList L;
    int Target = 0;
    // A list that stored plain 32-bit integers would cut the address short on a 64-bit build and
    // fail the round trip.
    L.Add(reinterpret_cast<NativeInt>(&Target));
    EXPECT_EQ(reinterpret_cast<int *>(L.Get(0)), &Target);
}

TEST(OXIntList, NotifiesNonZeroItemsOnInsertDeleteAndShrink)
{
    TRecordingList L;
    L.Add(1);
    L.Add(0); // zero is never notified
    L.Add(3);
    L.SetCount(5); // new items are 0
    EXPECT_EQ(L.Get(4), 0);
    L.Delete(0);
    // The list is now 0, 3, 0, 0. Shrinking to one item drops the two zeros silently and reports
    // only the 3.
    L.SetCount(1); // deletes from the end, one by one
    using P = std::pair<NativeInt, ox::TListNotification>;
    EXPECT_EQ(L.Log, (std::vector<P>{{1, ox::lnAdded}, {3, ox::lnAdded}, {1, ox::lnDeleted}, {3, ox::lnDeleted}}));
    EXPECT_EQ(Items(L), (std::vector<NativeInt>{0}));
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    // Clear gives up the storage as well as the items.
    EXPECT_EQ(L.Capacity(), 0);
}

// ---------------------------------------------------------------- TStrHashTable

namespace {

class THashProbe : public ox::TStrHashTable
{
public:
    using TStrHashTable::TStrHashTable;
    // Makes the table's hash callable from a test, so its exact values can be checked apart from
    // the buckets.
    uint32_t HashOf(const std::string &Key) const { return Hash(Key); }
};

// Returns the keys in the table's own walking order, bucket by bucket. The callback captures
// nothing and reaches the vector through the Data pointer handed to ForEach.
std::vector<std::string> KeysInOrder(const ox::TStrHashTable &T)
{
    std::vector<std::string> Keys;
    T.ForEach([](void *Data, const std::string &Key,
                 NativeInt) { static_cast<std::vector<std::string> *>(Data)->push_back(Key); },
              &Keys);
    return Keys;
}

using TEvent = std::tuple<std::string, NativeInt, ox::TStrHashAction>;

// The handler keeps a reference to Log, so Log must outlive the table: destroying the table still
// sends events.
void Record(ox::TStrHashTable &T, std::vector<TEvent> &Log)
{
    T.OnChange = [&Log](ox::TStrHashTable *, const std::string &Key, NativeInt Value, ox::TStrHashAction Action) {
        Log.emplace_back(Key, Value, Action);
    };
}

} // namespace

TEST(OXStrHashTable, HashIsTimesFivePlusByteWithWrapAround)
{
    THashProbe T(1);
    EXPECT_EQ(T.HashOf(""), 0u);
    EXPECT_EQ(T.HashOf("A"), 65u);
    EXPECT_EQ(T.HashOf("AB"), 65u * 5 + 66);
    // Read as a signed char, this byte would be -1 and the hash would become 4294967295.
    EXPECT_EQ(T.HashOf("\xFF"), 255u); // bytes are unsigned
    uint32_t h = 0;
    // Forty characters push the product far past 32 bits, so the expected value is built in
    // uint32_t as well and wraps in the same way.
    std::string Long(40, 'z');
    for (unsigned char b : Long)
        h = h * 5u + b;
    EXPECT_EQ(T.HashOf(Long), h);
}

TEST(OXStrHashTable, ZeroBucketsGiveOneBucketThatWorks)
{
    ox::TStrHashTable T(0);
    EXPECT_EQ(T.BucketCount(), 1);
    EXPECT_TRUE(T.Add("one", 1));
    EXPECT_TRUE(T.Add("two", 2));
    EXPECT_TRUE(T.Add("three", 3));
    EXPECT_EQ(T.Count(), 3);
    EXPECT_EQ(T.GetValue("TWO"), 2);
    EXPECT_EQ(T.GetValue("three"), 3);
    // Three keys cannot stay in the single starting bucket without exceeding the count, so the
    // table must have grown on the way.
    EXPECT_GE(T.BucketCount(), 3);
}

TEST(OXStrHashTable, NotCaseSensitiveKeepsFirstSpelling)
{
    ox::TStrHashTable T(16);
    EXPECT_TRUE(T.Add("Abc", 1));
    EXPECT_FALSE(T.Add("ABC", 2));
    NativeInt V = 0;
    EXPECT_TRUE(T.TryGetValue("abc", V));
    // The refused Add must leave the first value in place, not only the first spelling.
    EXPECT_EQ(V, 1);
    EXPECT_EQ(KeysInOrder(T), (std::vector<std::string>{"Abc"}));
    // GBK letters with a case (full-width Latin) fold too; other GBK text
    // compares byte for byte.
    EXPECT_TRUE(T.Add("Ｋｅｙ", 7));
    EXPECT_TRUE(T.ContainsKey("ＫＥＹ"));
    EXPECT_TRUE(T.Add("按钮", 8));
    EXPECT_EQ(T.GetValue("按钮"), 8);
    // This key is the first two bytes of a stored one, so the match has to cover the full length.
    EXPECT_FALSE(T.ContainsKey("按"));
}

TEST(OXStrHashTable, CaseSensitiveTableKeepsBothSpellings)
{
    ox::TStrHashTable T(16, true);
    EXPECT_TRUE(T.Add("Abc", 1));
    EXPECT_TRUE(T.Add("ABC", 2));
    EXPECT_EQ(T.GetValue("Abc"), 1);
    EXPECT_EQ(T.GetValue("ABC"), 2);
    EXPECT_FALSE(T.ContainsKey("abc"));
    NativeInt V = 99;
    EXPECT_FALSE(T.TryGetValue("abc", V));
    // GetValue answers 0 for a missing key, the same as for a stored 0. TryGetValue or ContainsKey
    // tells the two apart.
    EXPECT_EQ(T.GetValue("abc"), 0);
}

TEST(OXStrHashTable, GrowsWhenFullAndStaysNotCaseSensitive)
{
    ox::TStrHashTable T(1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(T.Add("Key.Name" + std::to_string(i), i));
    EXPECT_EQ(T.BucketCount(), 1024); // no rehash below the bucket count
    // The table holds 1024 keys in 1024 buckets, so this one exceeds the bucket count and doubles
    // it.
    ASSERT_TRUE(T.Add("Key.Name1024", 1024));
    EXPECT_EQ(T.BucketCount(), 2048);
    EXPECT_FALSE(T.CaseSensitive());
    // Growing moves keys to new buckets. Looking up each one in two other spellings shows that the
    // move still used the case-folded hash.
    for (int i = 0; i <= 1024; ++i) {
        ASSERT_EQ(T.GetValue("KEY.NAME" + std::to_string(i)), i);
        ASSERT_EQ(T.GetValue("key.name" + std::to_string(i)), i);
    }
    EXPECT_FALSE(T.Add("KEY.NAME5", 0));
}

TEST(OXStrHashTable, ChainsAreHeadInsertedAndWalkedByBucket)
{
    // 4 buckets, case-sensitive: "A" (65) and "E" (69) share bucket 1,
    // "C" (67) sits in bucket 3, "D" (68) in bucket 0.
    ox::TStrHashTable T(4, true);
    T.Add("A", 1);
    T.Add("C", 3);
    T.Add("E", 5);
    // E was added after A and went to the head of their shared chain, so it comes first. C follows
    // because bucket 3 is walked after bucket 1.
    EXPECT_EQ(KeysInOrder(T), (std::vector<std::string>{"E", "A", "C"}));
    // A not-case-sensitive table buckets the upper-cased key.
    ox::TStrHashTable U(4);
    U.Add("a", 1);
    U.Add("d", 4);
    // "D" is 68 and falls in bucket 0, "A" is 65 and falls in bucket 1, so d is visited first. The
    // keys come back in their original spelling.
    EXPECT_EQ(KeysInOrder(U), (std::vector<std::string>{"d", "a"}));
}

TEST(OXStrHashTable, ChangeEventsForAddClearAssignAndDestroyButNotRehash)
{
    // Declared outside the block so that it still exists when the table's destructor reports the
    // last removal.
    std::vector<TEvent> Log;
    {
        ox::TStrHashTable T(1, true);
        Record(T, Log);
        T.Add("x", 1);
        T.Add("y", 2); // makes the table grow: no event for the rehash
        T.Add("z", 3); // grows again
        EXPECT_EQ(Log, (std::vector<TEvent>{{"x", 1, ox::haAdded}, {"y", 2, ox::haAdded}, {"z", 3, ox::haAdded}}));
        Log.clear();

        ox::TStrHashTable Source(8, false);
        Source.Add("k", 9);
        T.Assign(Source);
        // Three removals for the old keys come first, then the one addition. Assign also takes
        // over the bucket count and the case rule of the source, while the handler set on T stays
        // in place.
        ASSERT_EQ(Log.size(), 4u);
        EXPECT_EQ(std::get<2>(Log[0]), ox::haRemoved);
        EXPECT_EQ(std::get<2>(Log[2]), ox::haRemoved);
        EXPECT_EQ(Log[3], TEvent("k", 9, ox::haAdded));
        EXPECT_EQ(T.Count(), 1);
        EXPECT_EQ(T.BucketCount(), 8);
        EXPECT_FALSE(T.CaseSensitive());
        EXPECT_EQ(T.GetValue("K"), 9);
        Log.clear();
    } // destruction clears and so reports what the table still held
    EXPECT_EQ(Log, (std::vector<TEvent>{{"k", 9, ox::haRemoved}}));
}

TEST(OXStrHashTable, AssignCopiesChainsInOrder)
{
    ox::TStrHashTable Source(4, true);
    for (const char *K : {"A", "E", "I", "C", "D"})
        Source.Add(K, K[0]);
    ox::TStrHashTable Copy(100);
    Copy.Add("old", 1);
    Copy.Assign(Source);
    EXPECT_EQ(KeysInOrder(Copy), KeysInOrder(Source));
    EXPECT_FALSE(Copy.ContainsKey("old"));
    EXPECT_TRUE(Copy.CaseSensitive());
    // Clearing the target before reading the source would lose everything here.
    Copy.Assign(Copy); // assigning a table to itself keeps it
    EXPECT_EQ(Copy.Count(), 5);
}

TEST(OXStrHashTable, ThreadSafeTableTakesConcurrentAdds)
{
    ox::TStrHashTable T(4);
    // Switched on before the first thread starts, and off again only after all have been joined.
    T.SetThreadSafe(true);
    std::vector<std::thread> Threads;
    for (int t = 0; t < 4; ++t)
        Threads.emplace_back([&T, t] {
            for (int i = 0; i < 500; ++i)
                T.Add("t" + std::to_string(t) + "." + std::to_string(i), i);
        });
    for (auto &Th : Threads)
        Th.join();
    // The four threads use different prefixes, so the 4 x 500 keys never collide and a lost insert
    // shows up as a smaller count. Starting from 4 buckets, the table also has to grow while other
    // threads are adding.
    EXPECT_EQ(T.Count(), 2000);
    EXPECT_EQ(T.GetValue("T3.499"), 499);
    T.SetThreadSafe(false);
    EXPECT_FALSE(T.ThreadSafe());
}

// ---------------------------------------------------------------- TIntMap

TEST(OXIntMap, KeepsKeysSortedAndNeverReplaces)
{
    ox::TIntMap M;
    // The keys arrive unsorted and include a negative one, which must sort as a signed number and
    // come first.
    for (NativeInt K : {5, 1, 9, -2, 3})
        EXPECT_TRUE(M.SetValue(K, K * 10));
    EXPECT_FALSE(M.SetValue(9, 1)); // present: the old value stays
    ASSERT_EQ(M.GetCount(), 5);
    std::vector<std::pair<NativeInt, NativeInt>> Pairs;
    for (int i = 0; i < M.GetCount(); ++i) {
        NativeInt K, V;
        M.GetItem(i, K, V);
        Pairs.emplace_back(K, V);
    }
    EXPECT_EQ(Pairs, (std::vector<std::pair<NativeInt, NativeInt>>{{-2, -20}, {1, 10}, {3, 30}, {5, 50}, {9, 90}}));
    EXPECT_EQ(M.Remove(9), 90);
    EXPECT_TRUE(M.SetValue(9, 1)); // after removal the new value goes in
    EXPECT_EQ(M.Remove(9), 1);
    // Removing an absent key returns 0, which looks the same as removing a stored 0.
    EXPECT_EQ(M.Remove(9), 0); // absent
    EXPECT_FALSE(M.ContainsKey(9));
    EXPECT_TRUE(M.ContainsKey(-2));
    M.Clear();
    EXPECT_EQ(M.GetCount(), 0);
}

TEST(OXIntMap, BinarySearchOutcomesAndInsertPlaces)
{
    ox::TIntMap M;
    ox::TIntMapSearch Outcome;
    // An empty map has no index to report, so the result is -1, yet the insert position is a
    // usable 0.
    EXPECT_EQ(M.BinarySearch(1, Outcome), -1);
    EXPECT_EQ(Outcome, ox::msEmpty);
    EXPECT_EQ(M.FindInsertPos(1), 0);
    M.SetValue(10, 0);
    M.SetValue(20, 0);
    M.SetValue(30, 0);
    struct Case
    {
        NativeInt Key;
        int Index;
        ox::TIntMapSearch Outcome;
        int InsertPos;
    };
    // For a missing key the index is that of the last item compared, and the outcome says on which
    // side of it the key belongs. With 10, 20, 30, key 15 is compared with 20 and then 10, so it
    // stops at index 0 with msAfter and is inserted at 1. Key 25 stops at 30, index 2, with
    // msBefore and is inserted at 2. The insert position is the index, plus one for msAfter.
    for (const Case &C : std::vector<Case>{{20, 1, ox::msFound, 1},
                                           {10, 0, ox::msFound, 0},
                                           {5, 0, ox::msBefore, 0},
                                           {15, 0, ox::msAfter, 1},
                                           {25, 2, ox::msBefore, 2},
                                           {35, 2, ox::msAfter, 3}}) {
        EXPECT_EQ(M.BinarySearch(C.Key, Outcome), C.Index) << C.Key;
        EXPECT_EQ(Outcome, C.Outcome) << C.Key;
        EXPECT_EQ(M.FindInsertPos(C.Key), C.InsertPos) << C.Key;
        EXPECT_EQ(M.IndexOf(C.Key), C.Outcome == ox::msFound ? C.Index : -1) << C.Key;
    }
}

TEST(OXIntMap, GetItemOutOfRangeIsAnAssertionFailure)
{
    ox::TIntMap M;
    NativeInt K, V;
    // The bound is the current count, so index 0 already fails on an empty map, and index 1 fails
    // once there is one item.
    EXPECT_THROW(M.GetItem(0, K, V), vcl::EAssertionFailed);
    M.SetValue(1, 2);
    EXPECT_THROW(M.GetItem(1, K, V), vcl::EAssertionFailed);
    EXPECT_THROW(M.GetItem(-1, K, V), vcl::EAssertionFailed);
}

TEST(OXIntMap, MapsPointersToPointers)
{
    ox::TIntMap M;
    int A = 0, B = 0;
    M.SetThreadSafe(true);
    M.SetValue(reinterpret_cast<NativeInt>(&A), reinterpret_cast<NativeInt>(&B));
    EXPECT_EQ(reinterpret_cast<int *>(M.Remove(reinterpret_cast<NativeInt>(&A))), &B);
}
