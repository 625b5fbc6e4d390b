// The packet base: the fixed stream, the step order of Serialize and
// Deserialize, the primitives, the flags and the sequence allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "ZuBasePacket.h"
#include "PacketTestUtil.h"
#include "vcl/Classes.h"

using namespace zu;

using namespace ptest;

namespace {

// A packet whose capacity and fields the test chooses; it records the order
// in which the base calls its virtual steps and can raise in any of them.
class TProbePacket : public TPacket
{
public:
    // Supplies the Create() that CreateMakesAFreshObjectOfTheSameClass calls through the base to
    // get another TProbePacket.
    ZU_PACKET_CREATE(TProbePacket)

    int32_t MaxSize = 64;
    std::string Fail; // name of the step that raises
    // The base never clears this, so a test that runs a second operation and looks at its steps
    // must clear it first.
    std::vector<std::string> Calls;
    // Fields
    uint32_t A = 0;
    std::string S;

    // Tests change MaxSize before the packet gets its first stream, so the stream is made with the
    // capacity they chose.
    int32_t GetMaxSize() const override { return MaxSize; }
    // Puts A in 4 bytes, then S as a 2-byte length and its bytes, so the smallest body is 6 bytes.
    // Step comes first: when it raises, no field has been written.
    void WriteFields() override
    {
        Step("WriteFields");
        WriteDWord(A);
        WriteString(S);
    }
    // Must read in the order WriteFields writes, because the bytes carry no field names or types.
    void ReadFields() override
    {
        Step("ReadFields");
        A = ReadDWord();
        ReadString(S);
    }
    // Like the five steps after it, this only records its call. The body bytes stay as WriteFields
    // left them, which lets the tests compare plain field values.
    void Seal() override { Step("Seal"); }
    void Verify() override { Step("Verify"); }
    void EncodeBody() override { Step("EncodeBody"); }
    void DecodeBody() override { Step("DecodeBody"); }
    void AfterSeal() override { Step("AfterSeal"); }
    void AfterDecode() override { Step("AfterDecode"); }

private:
    // Records the name before raising, so a failing step still shows up in Calls. Fail is a
    // std::string, so the comparison is by text and not by pointer.
    void Step(const char *Name)
    {
        Calls.push_back(Name);
        if (Fail == Name)
            throw vcl::Exception(std::string("boom in ") + Name);
    }
};

} // namespace

// ---------------------------------------------------------------- TFixedMemoryStream

TEST(ZuBasePacket, FixedStreamSetSizeRange)
{
    TFixedMemoryStream S(8);
    EXPECT_EQ(S.Capacity(), 8);
    EXPECT_EQ(S.Size(), 0);
    S.SetSize(8);
    S.SetPosition(6);
    S.SetSize(4); // the position follows the size down
    EXPECT_EQ(S.Position(), 4);
    // Both refused sizes, one above the capacity and one negative, must leave the stream as it
    // was; the size check below still finds 4.
    EXPECT_EQ(MessageOf([&] { S.SetSize(9); }), SFixedStreamSizeError);
    EXPECT_EQ(MessageOf([&] { S.SetSize(-1); }), SFixedStreamSizeError);
    EXPECT_EQ(S.Size(), 4);
}

TEST(ZuBasePacket, FixedStreamWriteIsCutAtCapacityAndReadAtSize)
{
    TFixedMemoryStream S(5);
    const uint8_t In[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(S.Write(In, 3), 3);
    // 3 of 5 bytes are taken, so only 2 of these 4 fit. The caller learns of the cut from the
    // returned count alone.
    EXPECT_EQ(S.Write(In + 3, 4), 2); // cut, no error
    EXPECT_EQ(S.Size(), 5);
    EXPECT_EQ(S.Position(), 5);
    EXPECT_EQ(S.Write(In, 1), 0);

    uint8_t Out[8] = {};
    S.SetPosition(1);
    // From position 1 to size 5 there are 4 bytes, so a request for 8 returns 4. The array keeps
    // its spare bytes, and only the first 4 are compared.
    EXPECT_EQ(S.Read(Out, 8), 4);
    EXPECT_EQ(Bytes(Out, Out + 4), (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(S.Read(Out, 1), 0);
    EXPECT_EQ(S.Read(Out, -3), 0);
}

// The room for a write is counted from the position and not from the end of the data. At position
// 0 a full 4-byte stream takes 4 bytes again, and its size stays 4.
TEST(ZuBasePacket, FixedStreamWriteInsideDataNeverGrowsPastCapacity)
{
    TFixedMemoryStream S(4);
    const uint8_t In[] = {9, 9, 9, 9};
    S.Write(In, 4);
    S.SetPosition(0);
    EXPECT_EQ(S.Write(In, 4), 4);
    EXPECT_EQ(S.Size(), 4);
}

// ---------------------------------------------------------------- step order

TEST(ZuBasePacket, SerializeRunsTheStepsInOrder)
{
    TProbePacket P;
    P.A = 0x11223344;
    P.S = "登录";
    ASSERT_TRUE(P.Serialize());
    EXPECT_EQ(P.Calls, (std::vector<std::string>{"WriteFields", "Seal", "AfterSeal", "EncodeBody"}));
    EXPECT_TRUE(P.Complete());
    EXPECT_TRUE(P.Serialized());
    // A goes out lowest byte first. The string length counts encoded bytes, not characters: two
    // characters become B5 C7 and C2 BC in GBK, so the length is 4 and the whole body is 4 + 2 + 4
    // = 10 bytes.
    EXPECT_EQ(BytesOf(P), (Bytes{0x44, 0x33, 0x22, 0x11, 0x04, 0x00, 0xB5, 0xC7, 0xC2, 0xBC}));
}

TEST(ZuBasePacket, DeserializeRunsTheStepsInOrder)
{
    // The four bytes of A give 0x80000001, with the top bit set, so a reader that went wrong on
    // values above the signed range would show here.
    const uint8_t In[] = {0x01, 0x00, 0x00, 0x80, 0x02, 0x00, 'h', 'i'};
    TProbePacket P;
    P.Deserialize(In, sizeof In);
    EXPECT_EQ(P.Calls, (std::vector<std::string>{"DecodeBody", "AfterDecode", "ReadFields", "Verify"}));
    EXPECT_EQ(P.A, 0x80000001u);
    EXPECT_EQ(P.S, "hi");
    EXPECT_TRUE(P.Complete());
    // Received bytes make the packet complete but not serialized. EnsureSerialized depends on this
    // difference to decide whether it has to build.
    EXPECT_FALSE(P.Serialized());
    EXPECT_EQ(P.GetLength(), 8);
}

TEST(ZuBasePacket, SerializeSwallowsAFailingStep)
{
    for (const char *Step : {"WriteFields", "Seal", "AfterSeal", "EncodeBody"}) {
        SCOPED_TRACE(Step);
        TProbePacket P;
        P.Fail = Step;
        // Serialize reports a raising step as false and lets no exception out, so callers must
        // look at the result. Deserialize behaves differently and passes the exception on.
        EXPECT_FALSE(P.Serialize());
        EXPECT_FALSE(P.Complete());
        EXPECT_FALSE(P.Serialized());
        EXPECT_EQ(P.GetLength(), 0); // nothing half-built is left to send
    }
}

TEST(ZuBasePacket, FailedSerializeAfterASuccessfulOneDropsTheOldFlags)
{
    TProbePacket P;
    // The first build must succeed, or the flags would be off already and the later checks would
    // prove nothing.
    ASSERT_TRUE(P.Serialize());
    P.Fail = "Seal";
    EXPECT_FALSE(P.Serialize());
    EXPECT_FALSE(P.Serialized());
    // EnsureSerialized therefore tries again rather than sending the stale buffer.
    P.Fail.clear();
    P.Calls.clear();
    EXPECT_TRUE(P.EnsureSerialized());
    EXPECT_EQ(P.Calls.front(), "WriteFields");
}

TEST(ZuBasePacket, DeserializeFailureClearsAndPassesTheErrorOn)
{
    for (const char *Step : {"DecodeBody", "AfterDecode", "ReadFields", "Verify"}) {
        SCOPED_TRACE(Step);
        TProbePacket P;
        // Building first gives the packet flags and bytes, so the checks after the failure show
        // that they were really cleared.
        ASSERT_TRUE(P.Serialize());
        P.Fail = Step;
        // A valid body, A = 1 and an empty string, so the only possible cause of a failure is the
        // step named in Fail.
        const uint8_t In[] = {1, 0, 0, 0, 0, 0};
        EXPECT_EQ(MessageOf([&] { P.Deserialize(In, sizeof In); }), std::string("boom in ") + Step);
        EXPECT_FALSE(P.Complete());
        EXPECT_FALSE(P.Serialized());
        EXPECT_EQ(P.GetLength(), 0);
        EXPECT_FALSE(P.TryDeserialize(In, sizeof In));
    }
}

// ---------------------------------------------------------------- capacity and short reads

TEST(ZuBasePacket, DeserializeAtCapacityAndOneMore)
{
    TProbePacket P;
    P.MaxSize = 10;
    // A = 7, string of 4 bytes: exactly 10 bytes.
    Bytes In = {7, 0, 0, 0, 4, 0, 'a', 'b', 'c', 'd'};
    P.Deserialize(In.data(), 10);
    EXPECT_EQ(P.S, "abcd");
    In.push_back('e');
    // 11 bytes against a capacity of 10 raise the stream's size error, not the unpack error: the
    // input is refused as too large before any field is read. The vector may move its storage in
    // push_back, so data() is taken again here.
    EXPECT_EQ(MessageOf([&] { P.Deserialize(In.data(), 11); }), SFixedStreamSizeError);
    EXPECT_FALSE(P.Complete());
    EXPECT_EQ(MessageOf([&] { P.Deserialize(In.data(), -1); }), SFixedStreamSizeError);
}

TEST(ZuBasePacket, ShortReadsRaiseTheUnpackError)
{
    struct Case
    {
        const char *Name;
        Bytes In;
    };
    // Each input ends inside a different read: before A, within A, after one of the two length
    // bytes, and within the string, whose length says 10 while 9 bytes follow.
    const Case Cases[] = {
        {"nothing", {}},
        {"integer cut", {1, 2, 3}},
        {"length cut", {1, 0, 0, 0, 5}},
        {"string one short", {1, 0, 0, 0, 10, 0, '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TProbePacket P;
        EXPECT_EQ(MessageOf([&] { P.Deserialize(C.In.data(), static_cast<int32_t>(C.In.size())); }), SUnpackError);
        EXPECT_EQ(P.GetLength(), 0);
    }
}

TEST(ZuBasePacket, EmptyStringIsTwoZeroBytes)
{
    TProbePacket P;
    P.A = 1;
    P.S = "";
    ASSERT_TRUE(P.Serialize());
    EXPECT_EQ(BytesOf(P), (Bytes{1, 0, 0, 0, 0, 0}));
    TProbePacket Q;
    // Starts with old text, so the test fails if reading a zero length leaves the string
    // untouched.
    Q.S = "old";
    Q.Deserialize(P.GetBuffer(), P.GetLength());
    EXPECT_EQ(Q.S, "");
}

// A message that does not fit is not a built message.
TEST(ZuBasePacket, SerializeFailsWhenAFieldIsCutAtTheCapacity)
{
    struct Case
    {
        int32_t MaxSize;
        std::string S;
        bool Fits;
    };
    // The body needs 4 + 2 + string length bytes: "abcd" takes 10 and fits, "abcde" takes 11 and
    // does not. With an empty string the 6 bytes still overrun capacities of 5 and 3.
    const Case Cases[] = {
        {10, "abcd", true},   // exactly the capacity
        {10, "abcde", false}, // string bytes cut
        {5, "", false},       // string length cut
        {3, "", false},       // integer cut
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.MaxSize);
        TProbePacket P;
        P.MaxSize = C.MaxSize;
        P.S = C.S;
        EXPECT_EQ(P.Serialize(), C.Fits);
        EXPECT_EQ(P.Serialized(), C.Fits);
        // A cut field stops the run after WriteFields, so one step is recorded instead of four.
        // The stream itself cuts writes silently, so the packet has to notice the short write.
        EXPECT_EQ(P.Calls.size(), C.Fits ? 4u : 1u); // never sealed when cut
    }
}

TEST(ZuBasePacket, StringLongerThanItsLengthFieldFailsTheBuild)
{
    TProbePacket P;
    // Large enough for 4 + 2 + 65536 = 65542 bytes, so the second build can fail only on the
    // 16-bit length, whose highest value is 65535, and not on the capacity.
    P.MaxSize = 70000;
    P.S.assign(65535, 'x');
    EXPECT_TRUE(P.Serialize());
    EXPECT_EQ(P.GetLength(), 4 + 2 + 65535);
    P.S.assign(65536, 'x');
    EXPECT_FALSE(P.Serialize());
}

TEST(ZuBasePacket, WriteBufferString)
{
    TProbePacket P;
    // Makes the stream without running Serialize, so the primitives can be called on their own.
    P.PrepareStream();
    P.WriteBufferString("xyz", 2);
    P.WriteBufferString("xyz", 0);
    P.WriteBufferString("xyz", -1); // writes nothing
    // The count 2 gives a length and two bytes, the count 0 gives a bare zero length, and the
    // negative count adds nothing, not even a length.
    EXPECT_EQ(BytesOf(P), (Bytes{2, 0, 'x', 'y', 0, 0}));
    P.Stream()->SetPosition(0);
    std::string S;
    P.ReadBufferString(S);
    EXPECT_EQ(S, "xy");
}

TEST(ZuBasePacket, IntegerPrimitivesAreLittleEndian)
{
    TProbePacket P;
    P.PrepareStream();
    P.WriteByte(0xAB);
    P.WriteWord(0x1234);
    P.WriteInteger(-2);
    P.WriteInt64(0x0102030405060708);
    P.WriteDateTime(1.5); // 0x3FF8000000000000
    EXPECT_EQ(BytesOf(P),
              (Bytes{0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    // Reading and writing share one position, which now stands after the 1 + 2 + 4 + 8 + 8 = 23
    // bytes written, so it must go back to the start. The reads below use up all 23, and one more
    // byte raises.
    P.Stream()->SetPosition(0);
    EXPECT_EQ(P.ReadByte(), 0xAB);
    EXPECT_EQ(P.ReadWord(), 0x1234);
    EXPECT_EQ(P.ReadInteger(), -2);
    EXPECT_EQ(P.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(P.ReadDateTime(), 1.5);
    EXPECT_EQ(MessageOf([&] { P.ReadByte(); }), SUnpackError);
}

// ---------------------------------------------------------------- flags, EnsureSerialized, Assign, ReUse

TEST(ZuBasePacket, NewPacketHasNoStream)
{
    TProbePacket P;
    EXPECT_EQ(P.Stream(), nullptr);
    EXPECT_EQ(P.GetBuffer(), nullptr);
    EXPECT_EQ(P.GetLength(), 0);
    EXPECT_FALSE(P.Complete());
    EXPECT_FALSE(P.Serialized());
    // Succeeds with nothing to reuse and does not create a stream on the way.
    EXPECT_TRUE(P.ReUse());
    EXPECT_EQ(P.Stream(), nullptr);
}

TEST(ZuBasePacket, EnsureSerializedKeepsBuiltBytes)
{
    TProbePacket P;
    P.A = 1;
    ASSERT_TRUE(P.Serialize());
    P.A = 2; // not built again: the bytes already on their way stay as they are
    P.Calls.clear();
    EXPECT_TRUE(P.EnsureSerialized());
    EXPECT_TRUE(P.Calls.empty());
    EXPECT_EQ(P.GetBuffer()[0], 1);
}

// A deserialized packet holds bytes but its Serialized flag is off, so EnsureSerialized builds
// from the fields. The changed A = 6 therefore replaces the received 5 in the buffer.
TEST(ZuBasePacket, EnsureSerializedRebuildsADeserializedPacket)
{
    const uint8_t In[] = {5, 0, 0, 0, 0, 0};
    TProbePacket P;
    P.Deserialize(In, sizeof In);
    P.A = 6;
    P.Calls.clear();
    EXPECT_TRUE(P.EnsureSerialized());
    EXPECT_EQ(P.Calls.front(), "WriteFields");
    EXPECT_TRUE(P.Serialized());
    EXPECT_EQ(P.GetBuffer()[0], 6);
}

TEST(ZuBasePacket, AssignCopiesBytesAndFlagsButNotFields)
{
    TProbePacket Source;
    Source.A = 0xAABBCCDD;
    Source.S = "x";
    ASSERT_TRUE(Source.Serialize());
    TProbePacket Dest;
    Dest.A = 3;
    Dest.Assign(Source);
    EXPECT_EQ(BytesOf(Dest), BytesOf(Source));
    EXPECT_TRUE(Dest.Complete());
    EXPECT_TRUE(Dest.Serialized());
    // Assign does not decode the copied bytes, so the fields no longer match the buffer. Building
    // Dest again would write A = 3 and not the source's value.
    EXPECT_EQ(Dest.A, 3u);
    EXPECT_EQ(Dest.S, "");

    // From a packet without a stream: empty, flags off.
    TProbePacket Empty;
    Dest.Assign(Empty);
    EXPECT_EQ(Dest.GetLength(), 0);
    EXPECT_FALSE(Dest.Complete());
    EXPECT_FALSE(Dest.Serialized());

    // Bytes that do not fit the destination raise.
    TProbePacket Small;
    // The source holds 4 + 2 + 1 = 7 bytes, more than this capacity of 4.
    Small.MaxSize = 4;
    EXPECT_EQ(MessageOf([&] { Small.Assign(Source); }), SFixedStreamSizeError);
}

TEST(ZuBasePacket, ClearAndReUseKeepTheStream)
{
    TProbePacket P;
    ASSERT_TRUE(P.Serialize());
    TFixedMemoryStream *Stream = P.Stream();
    EXPECT_TRUE(P.ReUse());
    // The same stream object is kept and only emptied, so a pointer to it stays valid across
    // ReUse, but the bytes it held are gone.
    EXPECT_EQ(P.Stream(), Stream);
    EXPECT_EQ(P.GetLength(), 0);
    EXPECT_FALSE(P.Complete());
    EXPECT_FALSE(P.Serialized());
}

TEST(ZuBasePacket, CreateMakesAFreshObjectOfTheSameClass)
{
    TProbePacket P;
    P.A = 9;
    TPacketPtr Q = P.Create();
    auto *Probe = dynamic_cast<TProbePacket *>(Q.get());
    ASSERT_NE(Probe, nullptr);
    EXPECT_EQ(Probe->A, 0u);
}

TEST(ZuBasePacket, UnpackFromAMemoryStream)
{
    vcl::TMemoryStream M;
    const uint8_t In[] = {2, 0, 0, 0, 1, 0, 'z'};
    M.Write(In, sizeof In);
    M.SetPosition(3); // the position does not matter: the whole content is taken
    TProbePacket P;
    EXPECT_TRUE(P.TryUnpackFrom(M));
    EXPECT_EQ(P.A, 2u);
    EXPECT_EQ(P.S, "z");
    // Leaves A and one of the two length bytes, so the read of the string length falls short.
    M.SetSize(5);
    EXPECT_FALSE(P.TryUnpackFrom(M));
    EXPECT_EQ(MessageOf([&] { P.UnpackFrom(M); }), SUnpackError);
}

// ---------------------------------------------------------------- counts

TEST(ZuBasePacket, CountsAreHeldAgainstTheBytesLeft)
{
    struct Case
    {
        const char *Name;
        Bytes In;
        int32_t MinSize;
        bool Checked;
        int32_t Expected; // -1: unpack error
    };
    // The limit is count times MinSize against the bytes after the count: 2 * 4 fits in 8, 3 * 4
    // does not. A checked count turns all ones and 70000 into 0, yet still holds 65535 against the
    // bytes left. In the last case a 32-bit product of 0x7FFFFFFF and 1000 would wrap to -1000 and
    // pass as small enough.
    const Case Cases[] = {
        {"zero", {0, 0, 0, 0}, 4, false, 0},
        {"two that fit", {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false, 2},
        {"three that do not", {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, false, -1},
        {"all ones unchecked", {0xFF, 0xFF, 0xFF, 0xFF}, 1, false, -1},
        {"all ones checked", {0xFF, 0xFF, 0xFF, 0xFF}, 1, true, 0},
        {"70000 checked", {0x70, 0x11, 0x01, 0x00}, 1, true, 0},
        {"65535 checked, body too short", {0xFF, 0xFF, 0, 0, 1}, 1, true, -1},
        {"huge times large element", {0xFF, 0xFF, 0xFF, 0x7F}, 1000, false, -1},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TProbePacket P;
        P.MaxSize = 100;
        P.PrepareStream();
        // Writes the bytes raw, without a length in front, so the count is the first thing
        // ReadCount32 meets.
        P.WriteBytes(C.In.data(), static_cast<int32_t>(C.In.size()));
        P.Stream()->SetPosition(0);
        if (C.Expected < 0)
            EXPECT_EQ(MessageOf([&] { P.ReadCount32(C.MinSize, C.Checked); }), SUnpackError);
        else
            EXPECT_EQ(P.ReadCount32(C.MinSize, C.Checked), C.Expected);
    }
}

// ---------------------------------------------------------------- sequence allocator

TEST(ZuBasePacket, SeqAllocatorCountsUpAndWraps)
{
    TSeqAllocator A(0xFFFFFFFE);
    EXPECT_EQ(A.Next(), 0xFFFFFFFEu);
    EXPECT_EQ(A.Next(), 0xFFFFFFFFu);
    // Zero is handed out like any other number after the wrap; it is not skipped.
    EXPECT_EQ(A.Next(), 0u);
    EXPECT_EQ(A.Next(), 1u);
}

TEST(ZuBasePacket, GlobalSeqAllocatorNeverRepeatsAcrossThreads)
{
    constexpr int PerThread = 20000;
    std::vector<uint32_t> First(PerThread), Second(PerThread);
    // Read before the threads start. Value() gives the number that the following Next() will
    // return, without using it up.
    uint32_t Start = SeqAllocator().Value();
    std::thread T1([&] {
        for (auto &V : First)
            V = SeqAllocator().Next();
    });
    std::thread T2([&] {
        for (auto &V : Second)
            V = SeqAllocator().Next();
    });
    // Both joins must come before the vectors are read, as the threads fill them without a lock.
    // Each thread writes only to its own vector.
    T1.join();
    T2.join();
    // A set drops duplicates, so a size of 40000 proves that no number was given out twice, within
    // a thread or between the two.
    std::set<uint32_t> All(First.begin(), First.end());
    All.insert(Second.begin(), Second.end());
    EXPECT_EQ(All.size(), 2u * PerThread);
    // Consecutive: the numbers are exactly Start .. Start + 2 * PerThread - 1.
    EXPECT_EQ(SeqAllocator().Value(), Start + 2u * PerThread);
    // The unsigned difference stays right if the counter wraps during the test: with Start at
    // 0xFFFFFFFE, the value 1 gives 3.
    for (uint32_t V : All)
        EXPECT_LT(V - Start, 2u * PerThread);
}
