// The common layer's containers: object lists, integer list growth and
// errors, the string hash table's hash, bucket order and growth, the sorted
// set, property lists, buffer-stream growth and locking.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "TestUtil.h"
#include "ZuContainers.h"

namespace {

using zu::TStrHashPair;

// Counts (and orders) its destructions.
class TTracked : public vcl::TObject
{
public:
    // Log is kept by reference, so the vector has to outlive the tracked object. The tests declare
    // it before the list, which makes it the last of the two to be destroyed.
    TTracked(int Id, std::vector<int> &Log) : FId(Id), FLog(Log) {}
    ~TTracked() override { FLog.push_back(FId); }

private:
    int FId;
    std::vector<int> &FLog;
};

// Returns the keys in the order GetPairs delivers them, without sorting, so tests can assert on
// bucket order as well as on content.
std::vector<std::string> Keys(zu::TStrHashTable &Table)
{
    std::vector<TStrHashPair> pairs;
    Table.GetPairs(pairs);
    std::vector<std::string> keys;
    for (const auto &p : pairs)
        keys.push_back(p.Key);
    return keys;
}

// ---------------------------------------------------------------- TSyncObject

TEST(SyncObject, LockOnlyAfterSetThreadSafeAndReentrant)
{
    zu::TSyncObject object;
    EXPECT_FALSE(object.ThreadSafe());
    object.Lock(); // nothing to take
    object.Unlock();
    object.SetThreadSafe(true);
    // A repeated switch-on must not count: the single SetThreadSafe(false) further down is
    // expected to turn locking off again.
    object.SetThreadSafe(true);
    EXPECT_TRUE(object.ThreadSafe());
    object.Lock();
    object.Lock(); // the owner may enter again
    // Two Lock calls need two Unlock calls. The lock has to be fully released before
    // SetThreadSafe(false).
    object.Unlock();
    object.Unlock();
    object.SetThreadSafe(false);
    EXPECT_FALSE(object.ThreadSafe());
}

// ---------------------------------------------------------------- object lists

TEST(ObjectList, OwningListFreesOnDeleteAndClearFromTheEnd)
{
    std::vector<int> freed;
    // The second constructor argument makes the list the owner of its objects. With false there,
    // Delete and Clear only drop pointers, as the next test shows.
    zu::TObjectList list(false, true);
    auto *a = new TTracked(1, freed);
    // Add returns the index of the new item. With false as second argument it first looks for the
    // same pointer and returns -1 if it is already there.
    EXPECT_EQ(list.Add(a, false), 0);
    EXPECT_EQ(list.Add(a, false), -1); // no duplicates asked: nothing added
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Add(new TTracked(2, freed), true), 1);
    EXPECT_EQ(list.Add(new TTracked(3, freed), true), 2);
    EXPECT_EQ(list.Add(new TTracked(4, freed), true), 3);
    // Index 1 holds object 2, so the list is left with 1, 3, 4 and later indexes move down by one.
    list.Delete(1);
    EXPECT_EQ(freed, std::vector<int>{2});
    list.Delete(list.Count()); // out of range: nothing
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    // The 2 comes from Delete(1). Clear then walks 1, 3, 4 from the end, which logs 4, 3, 1.
    EXPECT_EQ(freed, (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(ObjectList, NonOwningListOnlyDropsReferences)
{
    std::vector<int> freed;
    // These live on the stack, so a list that tried to free one would be deleting memory that
    // never came from new.
    TTracked a(1, freed), b(2, freed), c(3, freed);
    {
        zu::TObjectList list(false, false);
        list.Add(&a, true);
        list.Add(&b, true);
        list.Add(&c, true);
        list.Add(&a, true); // duplicates allowed
        EXPECT_EQ(list.Count(), 4);
        list.Delete(0);
        // Deleting index 0 drops the first reference to a and moves b into its place. The second
        // reference to a stays at the end.
        EXPECT_EQ(list.GetItem(0), &b);
        list.Clear();
        // One item is left in the list on purpose, so that its destructor at the end of the scope
        // is covered as well as Delete and Clear.
        list.Add(&c, true);
    }
    // This has to be checked here, while a, b and c are still alive: their own destructors write
    // to the log when the test returns.
    EXPECT_TRUE(freed.empty());
}

TEST(ObjectList, RemoveAndExtractNeverFree)
{
    std::vector<int> freed;
    zu::TObjectList list(true, true);
    auto *a = new TTracked(1, freed);
    auto *b = new TTracked(2, freed);
    list.Add(a, true);
    list.Add(b, true);
    // Never added to the list. It is destroyed at the end of the test and logs 9 only then, after
    // the check for an empty log.
    TTracked stranger(9, freed);
    EXPECT_EQ(list.Remove(&stranger), nullptr);
    // Remove hands the pointer back and gives up ownership even though the list owns its objects.
    // Afterwards b sits at index 0.
    EXPECT_EQ(list.Remove(a), a);
    EXPECT_EQ(list.ExtractAt(-1), nullptr);
    EXPECT_EQ(list.ExtractAt(list.Count()), nullptr);
    EXPECT_EQ(list.ExtractAt(0), b);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(freed.empty());
    // Both objects left the list without being freed, so deleting them is now the caller's job.
    delete a;
    delete b;
}

TEST(ObjectList, BadIndexIsAnAssertion)
{
    zu::TObjectList list(false, true);
    // On an empty list even index 0 is out of range. GetItem raises, whereas Delete ignores a bad
    // index and ExtractAt returns nullptr.
    EXPECT_THROW(list.GetItem(0), vcl::EAssertionFailed);
    auto def = zu::TCustomObjectList::CreateDefault();
    EXPECT_TRUE(def->OwnsObjects());
    EXPECT_FALSE(def->ThreadSafe());
}

// ---------------------------------------------------------------- TIntList

class TRecordingIntList : public zu::TIntList
{
public:
    // Value and action in the order of the calls. In the expectations below, action 0 goes with an
    // insertion and 2 with a deletion.
    std::vector<std::pair<int32_t, uint8_t>> Log;

protected:
    void Notify(int32_t Value, uint8_t Action) override { Log.emplace_back(Value, Action); }
};

TEST(IntList, GrowthSteps)
{
    zu::TIntList list;
    std::vector<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(i);
        // Records a capacity only when it differs from the last one, so the vector holds the
        // growth steps and not one entry for every Add.
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // +4 up to 8, +16 above 8, +Capacity/4 above 64.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // Values must survive the moves to larger storage. In the expected steps, 8 still grows by 4
    // and 60 by 16, because the limits are exclusive; then 76 + 19 = 95 and 95 + 23 = 118, with
    // the quarter rounded down.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(list[i], i);
}

TEST(IntList, InsertDeleteAndNotifications)
{
    TRecordingIntList list;
    list.Insert(0, 5);
    list.Insert(1, 0); // index Count appends; zero is not notified
    // Shifts the others up, giving 7, 5, 0. The order of the list and the order of the log differ
    // from here on.
    list.Insert(0, 7);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list[1], 5);
    EXPECT_EQ(list[2], 0);
    list.Delete(0);
    EXPECT_EQ(list[0], 5);
    list.SetCount(5); // zero-filled
    EXPECT_EQ(list[4], 0);
    list.Insert(5, 9);
    list.SetCount(1); // deletes from the end, each notified
    using P = std::pair<int32_t, uint8_t>;
    // SetCount(1) removes 9 first and then four zeros. The zeros leave no entry, neither when
    // SetCount(5) adds them nor when they go, so the log ends with the 9.
    EXPECT_EQ(list.Log, (std::vector<P>{{5, 0}, {7, 0}, {7, 2}, {9, 0}, {9, 2}}));
    EXPECT_EQ(list.Count(), 1);
}

TEST(IntList, ErrorsCarryTheNumber)
{
    zu::TIntList list;
    list.Add(1);
    list.Add(2);
    // Runs the call and returns the text of the list error. A call that raises nothing yields "no
    // error", which then shows up as a mismatch, while an exception of another type escapes and
    // fails the test.
    auto message = [](auto &&f) {
        try {
            f();
        } catch (const vcl::EListError &e) {
            return e.Message();
        }
        return std::string("no error");
    };
    // The list holds two items. Insert accepts index 2, which means append, so 3 is the number to
    // try here, while Get and Delete already refuse 2.
    EXPECT_EQ(message([&] { list.Insert(3, 1); }), "List index out of bounds (3)");
    EXPECT_EQ(message([&] { list.Insert(-1, 1); }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { list.Get(2); }), "List index out of bounds (2)");
    EXPECT_EQ(message([&] { list.Delete(2); }), "List index out of bounds (2)");
    // A capacity below Count would cut off items, so it is refused and does not truncate.
    EXPECT_EQ(message([&] { list.SetCapacity(1); }), "List capacity out of bounds (1)");
    EXPECT_EQ(message([&] { list.SetCount(-1); }), "List count out of bounds (-1)");
    EXPECT_EQ(message([&] { list.SetCount(134217728); }), "List count out of bounds (134217728)");
    // The refused calls must leave the list as it was.
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear gives the storage back too, so the next Add starts again at the first growth step.
    EXPECT_EQ(list.Capacity(), 0);
}

// ---------------------------------------------------------------- TStrHashTable

class TExposedHash : public zu::TStrHashTable
{
public:
    using zu::TStrHashTable::HashString;
    using zu::TStrHashTable::TStrHashTable;
};

TEST(StrHashTable, HashIsMultiplyByFivePlusByte)
{
    TExposedHash table(1, true);
    EXPECT_EQ(table.HashString(""), 0u);
    EXPECT_EQ(table.HashString("A"), 65u);
    // "A" gives 65, then 65 * 5 + 66 = 391. The earlier byte is the one multiplied, so "BA" would
    // give a different value.
    EXPECT_EQ(table.HashString("AB"), 65u * 5 + 66);
    // Wraps at 32 bits: 14 bytes of 0xFF.
    uint32_t h = 0;
    // The unsigned 32-bit variable wraps the same way the table has to; the sum first passes 32
    // bits at the twelfth byte. Bytes must count as 255 here, not as -1, which is what a signed
    // char would contribute.
    for (int i = 0; i < 14; ++i)
        h = h * 5 + 0xFF;
    EXPECT_EQ(table.HashString(std::string(14, '\xFF')), h);
}

TEST(StrHashTable, BucketOrderNewestFirstAndGrowthReinsertsFromTheHead)
{
    zu::TStrHashTable table(4, false);
    // Folded to A (65), E (69), I (73): all in bucket 1 of 4.
    for (const char *key : {"a", "e", "i", "b"})
        ASSERT_TRUE(table.Add(key, 0));
    // 65, 69 and 73 leave 1 when divided by 4, and B (66) leaves 2. New entries go to the head of
    // their bucket, so bucket 1 reads i, e, a, followed by b from bucket 2.
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"i", "e", "a", "b"}));
    EXPECT_EQ(table.BucketCount(), 4);
    // The fifth key finds Count = 4 buckets: the table grows to 8 first,
    // moving i (1), e (5), a (1) to the heads of their new buckets.
    ASSERT_TRUE(table.Add("c", 0));
    EXPECT_EQ(table.BucketCount(), 8);
    // With 8 buckets, i enters bucket 1 first and a is then put in front of it, reversing their
    // old order. b lands in 2, c (67) in 3 and e in 5.
    EXPECT_EQ(Keys(table), (std::vector<std::string>{"a", "i", "b", "c", "e"}));
}

TEST(StrHashTable, ZeroBucketsMeansOne)
{
    // A bucket count of 0 would leave no bucket to choose from, so the table raises it to 1.
    zu::TStrHashTable table(0, true);
    EXPECT_EQ(table.BucketCount(), 1);
    EXPECT_TRUE(table.Add("x", 1));
    EXPECT_EQ(table.BucketCount(), 1);
    // The second key finds Count equal to the single bucket, so the table doubles before adding
    // it. The first key found Count 0 and caused no growth.
    EXPECT_TRUE(table.Add("y", 2));
    EXPECT_EQ(table.BucketCount(), 2);
}

TEST(StrHashTable, CaseRules)
{
    zu::TStrHashTable folded(16, false);
    EXPECT_TRUE(folded.Add("Abc", 1));
    // A key that is already present is refused and its old value stays: the lookup below still
    // gives 1, not 2.
    EXPECT_FALSE(folded.Add("ABC", 2));
    intptr_t v = 0;
    EXPECT_TRUE(folded.TryGetValue("aBC", v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Keys(folded), std::vector<std::string>{"Abc"}); // first spelling kept

    // GBK letters with a case: full-width Latin and Greek.
    EXPECT_TRUE(folded.Add("ａｂ", 3));
    EXPECT_FALSE(folded.Add("ＡＢ", 4));
    EXPECT_TRUE(folded.TryGetValue("Ａｂ", v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(folded.Add("α组", 5));
    EXPECT_TRUE(folded.TryGetValue("Α组", v)) << kit::Utf8("Α组");
    EXPECT_EQ(v, 5);
    // The match is on the whole key, so the tail of a stored key is not found.
    EXPECT_FALSE(folded.TryGetValue("组", v));

    // With true as second argument, spellings that differ only in case are separate keys.
    zu::TStrHashTable exact(16, true);
    EXPECT_TRUE(exact.Add("Abc", 1));
    EXPECT_TRUE(exact.Add("ABC", 2));
    EXPECT_FALSE(exact.TryGetValue("abc", v));
    EXPECT_EQ(exact.Count(), 2);
}

TEST(StrHashTable, GrowthKeepsTheCaseRule)
{
    zu::TStrHashTable table(256, false);
    // Fills the table to exactly one entry per bucket, the last state before it grows.
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(table.Add(vcl::Format("key%d", i), i));
    EXPECT_EQ(table.BucketCount(), 256);
    // The 257th key triggers the doubling. Moving the entries must hash them with the same case
    // folding as Add does, or the upper-case lookups below would search the wrong buckets.
    ASSERT_TRUE(table.Add("Key256", 256));
    EXPECT_EQ(table.BucketCount(), 512);
    for (int i = 0; i <= 256; ++i) {
        // Reset for every key, so a failed lookup cannot pass on the value left by the one before.
        intptr_t v = -1;
        EXPECT_TRUE(table.TryGetValue(vcl::Format("KEY%d", i), v)) << i;
        EXPECT_EQ(v, i);
    }
}

TEST(StrHashTable, NotificationsAndForEach)
{
    zu::TStrHashTable table(4, true);
    std::vector<std::string> events;
    // Writes each event as key, value, colon and action. In this table 0 is an addition and 1 a
    // removal, unlike the integer list above, which reports deletions as 2.
    table.OnNotify = [&](zu::TStrHashTable *sender, const std::string &key, intptr_t value, uint8_t action) {
        EXPECT_EQ(sender, &table);
        events.push_back(vcl::Format("%s%d:%d", key, static_cast<int>(value), action));
    };
    for (int i = 0; i < 5; ++i) // the fifth grows the table: no events for the move
        table.Add(std::string(1, static_cast<char>('a' + i)), i);
    EXPECT_EQ(events, (std::vector<std::string>{"a0:0", "b1:0", "c2:0", "d3:0", "e4:0"}));

    std::vector<std::string> visited;
    int target = 0;
    // The last argument is handed through to the callback untouched, which is why the address of a
    // local is enough to check it.
    table.ForEach(
        [&](void *t, const std::string &key, intptr_t) {
            EXPECT_EQ(t, &target);
            visited.push_back(key);
        },
        &target);
    EXPECT_EQ(visited, Keys(table));

    events.clear();
    table.Clear();
    std::vector<std::string> removed;
    // Values were assigned as 0 for a up to 4 for e, so each one can be worked out from its key.
    // The visiting order was saved before Clear emptied the table.
    for (const auto &k : visited)
        removed.push_back(vcl::Format("%s%d:1", k, k[0] - 'a'));
    EXPECT_EQ(events, removed); // bucket order
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(Keys(table).empty());
}

// ---------------------------------------------------------------- TIntMap, TIntSet

TEST(IntMap, PairsByIndex)
{
    zu::TIntMap map;
    map.Add(10, 100);
    map.Add(20, 200);
    EXPECT_EQ(map.GetCount(), 2);
    zu::TIntPair pair;
    map.GetItem(1, pair);
    EXPECT_EQ(pair.Key, 20);
    EXPECT_EQ(pair.Value, 200);
    // Index 2 equals the count, the first index past the end.
    EXPECT_THROW(map.GetItem(2, pair), vcl::EAssertionFailed);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(IntSet, SortedWithoutDuplicates)
{
    zu::TIntSet set;
    EXPECT_EQ(set.IndexOf(1), -1);
    EXPECT_TRUE(set.Add(5));
    EXPECT_TRUE(set.Add(1));
    EXPECT_TRUE(set.Add(3));
    EXPECT_FALSE(set.Add(3));
    ASSERT_EQ(set.GetCount(), 3);
    EXPECT_EQ(set.Get(0), 1);
    EXPECT_EQ(set.Get(1), 3);
    EXPECT_EQ(set.Get(2), 5);
    EXPECT_EQ(set.IndexOf(5), 2);
    EXPECT_EQ(set.IndexOf(4), -1);
    EXPECT_TRUE(set.Contains(1));
    EXPECT_FALSE(set.Contains(2));

    // Against a reference over a scrambled sequence with repeats.
    std::set<int> reference{1, 3, 5};
    // A fixed seed keeps the sequence the same from run to run, so a failure can be reproduced.
    vcl::SetRandSeed(12345);
    for (int i = 0; i < 500; ++i) {
        // Subtracting 100 brings in negative numbers, and 500 draws over so narrow a range are
        // bound to repeat.
        int v = vcl::Random(200) - 100;
        EXPECT_EQ(set.Add(v), reference.insert(v).second) << v;
    }
    ASSERT_EQ(set.GetCount(), static_cast<int>(reference.size()));
    int i = 0;
    // std::set iterates in ascending order, so this compares the position of every value as well
    // as its presence.
    for (int v : reference)
        EXPECT_EQ(set.Get(i++), v);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0);
}

// ---------------------------------------------------------------- TPropertyList

TEST(PropertyList, Cases)
{
    zu::TPropertyList list;
    list.SetValue("KEY", "1");
    list.SetValue("Key", "2"); // same name: value replaced, spelling kept
    list.Add("other", "x");
    // The name now occurs twice, which gives three entries in all; a lookup by name stops at the
    // first.
    list.Add("other", "y"); // Add does not look
    ASSERT_EQ(list.GetCount(), 3);
    zu::TPropertyPair pair;
    list.GetItem(0, pair);
    EXPECT_EQ(pair.Name, "KEY");
    EXPECT_EQ(pair.Value, "2");
    std::string value;
    EXPECT_TRUE(list.TryGetValue("OTHER", value));
    EXPECT_EQ(value, "x"); // the first one
    EXPECT_FALSE(list.TryGetValue("none", value));
    EXPECT_EQ(list.IndexOfName("key"), 0);

    // Only ASCII letters fold: full-width letters are different names.
    list.SetValue("ａ", "1");
    list.SetValue("Ａ", "2");
    EXPECT_EQ(list.GetCount(), 5);

    try {
        // The equals sign is not allowed in a name. The entry is refused whole, so the count stays
        // at 5.
        list.SetValue("a=b", "v");
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "Invalid name in property list (a=b)");
    }
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_THROW(list.GetItem(5, pair), vcl::EAssertionFailed);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

// ---------------------------------------------------------------- TBufferStream

TEST(BufferStream, GrowsInMultiplesOf512)
{
    zu::TBufferStream stream;
    EXPECT_EQ(stream.Granularity(), 512);
    stream.SetSize(1);
    EXPECT_EQ(stream.Capacity(), 512);
    // One byte past the first 512 takes a second full step, hence 1024.
    stream.SetSize(513);
    EXPECT_EQ(stream.Capacity(), 1024);
    stream.SetSize(0);
    EXPECT_EQ(stream.Capacity(), 0);

    std::string data(1500, 'x');
    stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    // 1500 bytes need three steps of 512, which is 1536, while Size keeps the exact number of
    // bytes written.
    EXPECT_EQ(stream.Capacity(), 1536);
    EXPECT_EQ(stream.Size(), 1500);
    // Asked for the size it has, the capacity is not rounded.
    stream.SetSize(1500);
    EXPECT_EQ(stream.Capacity(), 1500);
}

TEST(BufferStream, LoadFromBuffer)
{
    zu::TBufferStream stream;
    stream.WriteBuffer("old data", 8);
    // Replaces content and size together: the position stood at 8 after the write and has to come
    // back to 0, and nothing of the five surplus old bytes may count towards Size.
    stream.LoadFromBuffer("abc", 3);
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Capacity(), 512);
    EXPECT_EQ(std::string(static_cast<const char *>(stream.GetMemory()), 3), "abc");
    char buf[3];
    // Reads without seeking first, so it works only because loading rewound the stream.
    stream.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

// ---------------------------------------------------------------- locking

TEST(ContainerLocking, TwoThreadsShareAThreadSafeTable)
{
    // Starting with one bucket makes the table double again and again while both threads are
    // adding, up to 8192 buckets for 6000 keys.
    zu::TStrHashTable table(1, false);
    table.SetThreadSafe(true);
    zu::TObjectList list(true, true);
    // The bases 0 and 100000 keep the two key ranges apart, so no Add is refused as a duplicate
    // and the totals must be exactly 6000. An update lost between the threads would show up as a
    // smaller count.
    auto worker = [&](int base) {
        for (int i = 0; i < 3000; ++i) {
            table.Add(vcl::Format("k%d", base + i), base + i);
            // Null entries are enough here: only the count matters, and duplicates are allowed by
            // the second argument.
            list.Add(nullptr, true);
        }
    };
    std::thread a(worker, 0), b(worker, 100000);
    // Both threads must have finished before the counts are read, or the totals would still be
    // moving.
    a.join();
    b.join();
    EXPECT_EQ(table.Count(), 6000);
    EXPECT_EQ(list.Count(), 6000);
    intptr_t v = 0;
    EXPECT_TRUE(table.TryGetValue("K100005", v));
    EXPECT_EQ(v, 100005);
    std::vector<TStrHashPair> pairs;
    table.GetPairs(pairs);
    EXPECT_EQ(pairs.size(), 6000u);
}

} // namespace
