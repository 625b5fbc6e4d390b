// Codecs of the shared records: wire layout, round trips, counted arrays and
// hostile counts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ZuBaseBizPacket.h"
#include "PacketTestUtil.h"
#include "ZuPacketFields.h"

using namespace zu;

using namespace ptest;

namespace {

// A bare field stream: records are written and read back without a header.
class TFieldPacket : public TPacket
{
public:
    ZU_PACKET_CREATE(TFieldPacket)
    int32_t MaxSize = TcpPacketMaxSize;
    // A test can raise MaxSize on one packet to hold more than the default, as the 65535-element
    // test does before it prepares the stream.
    int32_t GetMaxSize() const override { return MaxSize; }

    // Copies the buffer from its start to its full length, so it gives the whole content even
    // after a read has moved the position.
    Bytes Data() const { return Bytes(GetBuffer(), GetBuffer() + GetLength()); }
    // Takes B as the packet's raw content, with no header or checksum, and goes back to position 0
    // so that the next read starts at its first byte.
    void Load(const Bytes &B)
    {
        PrepareStream();
        WriteBytes(B.data(), static_cast<int32_t>(B.size()));
        Stream()->SetPosition(0);
    }
    // Writing leaves the position at the end, so a test that reads back its own writes has to call
    // this first.
    void Rewind() { Stream()->SetPosition(0); }
};

// Most fields hold small, different numbers so that two swapped fields break the comparison. The
// -12 and the largest signed 64-bit value exercise the sign and the full width. SampleUserBytes
// must be changed together with these values.
TBaseUserInfo SampleUser()
{
    TBaseUserInfo U;
    U.UserId = 0x01020304;
    U.UserName = "alice";
    U.NickName = "爱丽丝";
    U.Value4 = 5;
    U.Value5 = 6;
    U.Level = 7;
    U.LevelTitle = "新手";
    U.FaceId = 8;
    U.Value9 = 9;
    U.Experience = 10;
    U.Value11 = 11;
    U.GameBeans = -12;
    U.Coins = 13;
    U.Value14 = 0x7FFFFFFFFFFFFFFF;
    U.Value15 = 0xF0;
    return U;
}

// SampleUser on the wire, field by field.
const Bytes SampleUserBytes = {
    0x04, 0x03, 0x02, 0x01,                         // user id
    0x05, 0x00, 0x61, 0x6C, 0x69, 0x63, 0x65,       // "alice"
    0x06, 0x00, 0xB0, 0xAE, 0xC0, 0xF6, 0xCB, 0xBF, // "爱丽丝"
    0x05,                                           // u8
    0x06, 0x00, 0x00, 0x00,                         // u32
    0x07, 0x00, 0x00, 0x00,                         // level
    0x04, 0x00, 0xD0, 0xC2, 0xCA, 0xD6,             // "新手"
    0x08, 0x00, 0x00, 0x00,                         // face
    0x09, 0x00, 0x00, 0x00,                         // u32
    0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // experience
    0x0B, 0x00, 0x00, 0x00,                         // u32
    0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // first balance -12
    0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // second balance
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, // third 64-bit value
    0xF0,                                           // u8
};

// The fraction .25 is exact in binary, so Expiry can be compared with == after the round trip.
TUserVIPInfo SampleVIP()
{
    TUserVIPInfo V;
    V.VIPLevel = 3;
    V.Value2 = "黄金会员";
    V.VIPIconIndex = 2;
    V.Value4 = -1;
    V.Expiry = 46000.25;
    return V;
}

// Products made with different ids differ in nothing else, so the id shows whether an array kept
// its order. 1 << 40 and -(1 << 50) do not fit in 32 bits, so a codec that cut them short would
// fail the comparison.
TProductBaseInfo SampleProduct(uint32_t Id)
{
    TProductBaseInfo P;
    P.ProductId = Id;
    P.Kind = 2;
    P.Name = "门票";
    P.Value4 = "ticket";
    P.Value5 = 77;
    P.Value6 = 1LL << 40;
    P.Value7 = -(1LL << 50);
    return P;
}

TCardRoomRule SampleRule()
{
    TCardRoomRule R;
    // Values become 100, 101, 102 and so on, and Flags below 1, 2, 3 and so on, so an element that
    // is skipped or shifted shows up.
    for (size_t i = 0; i < R.Values.size(); ++i)
        R.Values[i] = static_cast<uint32_t>(100 + i);
    for (size_t i = 0; i < R.Flags.size(); ++i)
        R.Flags[i] = static_cast<uint8_t>(i + 1);
    R.Values2 = {0xFFFFFFFF, 0, 0x80000000};
    R.Text = "规则";
    R.Value5 = 9;
    R.Value6 = 0xDEADBEEF;
    return R;
}

// The record that both the battle room and the card room cases wrap. The negative MinValue2 checks
// that the sign survives.
TEnterRoomCase SampleCase()
{
    TEnterRoomCase C;
    C.Level = 4;
    C.Password = "*";
    C.MinValue1 = 1000;
    C.MaxValue1 = 2000;
    C.MinValue2 = -3;
    C.MaxValue2 = 4;
    C.OpenTime = 1700000000;
    C.CloseTime = 1700003600;
    C.VIPLevel = 1;
    return C;
}

// The name takes 4 bytes on the wire, two per character, which the short-font test counts on. The
// style values are all nonzero, so dropping one of them is visible.
TChatFontStyle SampleFont()
{
    return TChatFontStyle{"宋体", 0x00FF8000, 9, 1, 1, 1, 1};
}

} // namespace

// Both directions are held against the hand-written bytes, so a mistake made alike in writer and
// reader cannot cancel out. The total is 58 + 7 + 8 + 6 = 79 bytes, where each 2 is the length
// word before a string.
TEST(ZuBaseBizPacketRecords, BaseUserInfoWireLayout)
{
    TFieldPacket P;
    P.PrepareStream();
    WriteBaseUserInfo(P, SampleUser());
    EXPECT_EQ(P.Data(), SampleUserBytes);
    // 58 bytes of fixed fields plus the three strings.
    EXPECT_EQ(P.GetLength(), 58 + (2 + 5) + (2 + 6) + (2 + 4));

    TFieldPacket Q;
    Q.Load(SampleUserBytes);
    TBaseUserInfo U;
    ReadBaseUserInfo(Q, U);
    EXPECT_EQ(U, SampleUser());
    // Nothing left over means the reader took exactly the 79 bytes, with no field read too narrow
    // at the end.
    EXPECT_EQ(Q.GetRemaining(), 0);
}

// Every record with empty strings and arrays takes exactly its least size,
// and every record round-trips through its codec.
TEST(ZuBaseBizPacketRecords, EveryRecordRoundTrips)
{
    // One row per record type. The three functions hide the type, so a single loop can run the
    // same checks on all rows. ReadAndCompare reads from the current position and lets the unpack
    // error pass through to the caller.
    struct Case
    {
        const char *Name;
        int32_t MinSize;
        std::function<void(TPacket &)> WriteEmpty;
        std::function<void(TPacket &)> WriteSample;
        std::function<bool(TPacket &)> ReadAndCompare;
    };
    const Case Cases[] = {
        {"TBaseUserInfo", BaseUserInfoMinSize, [](TPacket &P) { WriteBaseUserInfo(P, {}); },
         [](TPacket &P) { WriteBaseUserInfo(P, SampleUser()); },
         [](TPacket &P) {
             TBaseUserInfo R;
             ReadBaseUserInfo(P, R);
             return R == SampleUser();
         }},
        {"TUserVIPInfo", UserVIPInfoMinSize, [](TPacket &P) { WriteUserVIPInfo(P, {}); },
         [](TPacket &P) { WriteUserVIPInfo(P, SampleVIP()); },
         [](TPacket &P) {
             TUserVIPInfo R;
             ReadUserVIPInfo(P, R);
             return R == SampleVIP();
         }},
        {"TCngUserInfoName", CngUserInfoNameMinSize, [](TPacket &P) { WriteCngUserInfoName(P, {}); },
         [](TPacket &P) {
             // The empty second string must keep its place between its neighbours, as a zero
             // length and not as a missing field.
             WriteCngUserInfoName(P, {"金币", "", "游戏豆", "积分"});
         },
         [](TPacket &P) {
             TCngUserInfoName R;
             ReadCngUserInfoName(P, R);
             return R == TCngUserInfoName{"金币", "", "游戏豆", "积分"};
         }},
        {"TProductBaseInfo", ProductBaseInfoMinSize, [](TPacket &P) { WriteProductBaseInfo(P, {}); },
         [](TPacket &P) { WriteProductBaseInfo(P, SampleProduct(5)); },
         [](TPacket &P) {
             TProductBaseInfo R;
             ReadProductBaseInfo(P, R);
             return R == SampleProduct(5);
         }},
        {"TProductBaseInfoAry", 4, [](TPacket &P) { WriteProductBaseInfoAry(P, {}); },
         [](TPacket &P) {
             WriteProductBaseInfoAry(P, {SampleProduct(1), SampleProduct(2), SampleProduct(3)});
         },
         [](TPacket &P) {
             // The array starts with a product in it, so the comparison fails if the reader
             // appends to the old content instead of replacing it.
             TProductBaseInfoAry R{SampleProduct(9)};
             ReadProductBaseInfoAry(P, R);
             return R == TProductBaseInfoAry{SampleProduct(1), SampleProduct(2), SampleProduct(3)};
         }},
        {"TEnterBattleRoomCase", EnterRoomCaseMinSize, [](TPacket &P) { WriteEnterBattleRoomCase(P, {}); },
         [](TPacket &P) { WriteEnterBattleRoomCase(P, {SampleCase()}); },
         [](TPacket &P) {
             TEnterBattleRoomCase R;
             ReadEnterBattleRoomCase(P, R);
             return R == TEnterBattleRoomCase{SampleCase()};
         }},
        {"TEnterCardRoomCase", EnterRoomCaseMinSize, [](TPacket &P) { WriteEnterCardRoomCase(P, {}); },
         [](TPacket &P) { WriteEnterCardRoomCase(P, {SampleCase()}); },
         [](TPacket &P) {
             TEnterCardRoomCase R;
             ReadEnterCardRoomCase(P, R);
             return R == TEnterCardRoomCase{SampleCase()};
         }},
        {"TCardRoomRule", CardRoomRuleMinSize, [](TPacket &P) { WriteCardRoomRule(P, {}); },
         [](TPacket &P) { WriteCardRoomRule(P, SampleRule()); },
         [](TPacket &P) {
             TCardRoomRule R;
             ReadCardRoomRule(P, R);
             return R == SampleRule();
         }},
        {"TChatFontStyle", ChatFontStyleMinSize, [](TPacket &P) { WriteChatFontStyle(P, {}); },
         [](TPacket &P) { WriteChatFontStyle(P, SampleFont()); },
         [](TPacket &P) {
             TChatFontStyle R;
             ReadChatFontStyle(P, R);
             return R == SampleFont();
         }},
        {"TIntegerArray", 4, [](TPacket &P) { WriteIntegerArray(P, {}); },
         [](TPacket &P) {
             WriteIntegerArray(P, {-1, 0, 0x7FFFFFFF});
         },
         [](TPacket &P) {
             TIntegerArray R;
             ReadIntegerArray(P, R);
             return R == TIntegerArray{-1, 0, 0x7FFFFFFF};
         }},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TFieldPacket E;
        E.PrepareStream();
        C.WriteEmpty(E);
        EXPECT_EQ(E.GetLength(), C.MinSize);

        TFieldPacket P;
        P.PrepareStream();
        C.WriteSample(P);
        P.WriteDWord(0xCAFEF00D); // a following field must be read where it is
        P.Rewind();
        EXPECT_TRUE(C.ReadAndCompare(P));
        EXPECT_EQ(P.ReadDWord(), 0xCAFEF00Du);

        // Every shorter body ends in the unpack error.
        Bytes All = P.Data();
        // The last 4 bytes are the marker written after the record, so Cut stops one byte short of
        // the whole record. For the integer array sample, 4 + 3 * 4 = 16 bytes, it runs from 0 to
        // 15; at 16 the read would rightly succeed. Adding 4 on the left avoids an unsigned
        // subtraction.
        for (size_t Cut = 0; Cut + 4 < All.size(); ++Cut) {
            TFieldPacket Q;
            Q.Load(Bytes(All.begin(), All.begin() + static_cast<long>(Cut)));
            // The comparison result is dropped because the error message alone matters here. If a
            // cut record were read without an error, MessageOf would return "(no exception)" and
            // the test would stop at that cut.
            ASSERT_EQ(MessageOf([&] { C.ReadAndCompare(Q); }), SUnpackError) << "cut at " << Cut;
        }
    }
}

// The least size that bounds counts of a record comes from its field list
// and agrees with the published constants.
TEST(ZuBaseBizPacketRecords, FieldListGivesThePublishedLeastSizes)
{
    EXPECT_EQ(MinWireSize<TBaseUserInfo>(), BaseUserInfoMinSize);
    EXPECT_EQ(MinWireSize<TUserVIPInfo>(), UserVIPInfoMinSize);
    EXPECT_EQ(MinWireSize<TCngUserInfoName>(), CngUserInfoNameMinSize);
    EXPECT_EQ(MinWireSize<TProductBaseInfo>(), ProductBaseInfoMinSize);
    EXPECT_EQ(MinWireSize<TEnterBattleRoomCase>(), EnterRoomCaseMinSize);
    EXPECT_EQ(MinWireSize<TEnterCardRoomCase>(), EnterRoomCaseMinSize);
    EXPECT_EQ(MinWireSize<TCardRoomRule>(), CardRoomRuleMinSize);
    EXPECT_EQ(MinWireSize<TChatFontStyle>(), ChatFontStyleMinSize);
}

TEST(ZuBaseBizPacketRecords, ShortChatFontLosesUnderlineAndStrikeOut)
{
    TFieldPacket P;
    P.PrepareStream();
    WriteChatFontStyleShort(P, SampleFont());
    // The 4 is the font name's two characters at two bytes each; its length word is already part
    // of the least size.
    EXPECT_EQ(P.GetLength(), ChatFontStyleShortMinSize + 4);
    P.Rewind();
    // Every field starts nonzero, so Underline and StrikeOut can come out as 0 only if the reader
    // clears them rather than leaving them alone.
    TChatFontStyle R{"x", 1, 2, 3, 4, 5, 6};
    ReadChatFontStyleShort(P, R);
    TChatFontStyle Expected = SampleFont();
    Expected.Underline = 0;
    Expected.StrikeOut = 0;
    EXPECT_EQ(R, Expected);
}

// Fifteen bytes are the id (4), the user name (2 + 5), the nickname's length word (2) and 2 of its
// 6 bytes. The length can be read but the text it promises is not all there.
TEST(ZuBaseBizPacketRecords, BaseUserInfoEndingInsideTheNickname)
{
    TFieldPacket P;
    P.Load(Bytes(SampleUserBytes.begin(), SampleUserBytes.begin() + 15));
    TBaseUserInfo U;
    EXPECT_EQ(MessageOf([&] { ReadBaseUserInfo(P, U); }), SUnpackError);
}

// The product array's count is checked: outside 0..65535 it reads as an
// empty array and the bytes after it are the next fields.
TEST(ZuBaseBizPacketRecords, CheckedProductCounts)
{
    struct Case
    {
        const char *Name;
        uint32_t Count;
    };
    // As signed numbers, 0xFFFFFFFF is -1 and 0x80000000 is the lowest 32-bit value, so both fall
    // below the range while 70000 lies above it. Zero is a valid count that gives the same empty
    // result.
    const Case Cases[] = {{"70000", 70000}, {"all ones", 0xFFFFFFFF}, {"negative", 0x80000000}, {"zero", 0}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TFieldPacket P;
        P.PrepareStream();
        P.WriteDWord(C.Count);
        P.WriteDWord(0x12345678);
        P.Rewind();
        // Starting with one product shows that a refused count also empties what the array held
        // before.
        TProductBaseInfoAry A{SampleProduct(1)};
        ReadProductBaseInfoAry(P, A);
        EXPECT_TRUE(A.empty());
        EXPECT_EQ(P.ReadDWord(), 0x12345678u);
    }
}

TEST(ZuBaseBizPacketRecords, CheckedCountOf65535IsAccepted)
{
    TFieldPacket P;
    // The count and its elements take 4 + 65535 * 4 = 262144 bytes, more than the 135168 of a
    // whole TCP frame, so the default capacity would not do.
    P.MaxSize = 4 + 65535 * 4;
    P.PrepareStream();
    P.WriteDWord(65535);
    for (int i = 0; i < 65535; ++i)
        P.WriteDWord(static_cast<uint32_t>(i));
    P.Rewind();
    TIntegerArray A;
    ReadIntegerArray(P, A, true);
    // This has to stop the test on failure, because back() on an empty vector is undefined. The
    // values count from 0, so the last one is 65534.
    ASSERT_EQ(A.size(), 65535u);
    EXPECT_EQ(A.back(), 65534);
}

// A hostile count fails at once with the unpack error: were the array sized
// first, these counts would ask for hundreds of gigabytes.
TEST(ZuBaseBizPacketRecords, HostileCountsFailFast)
{
    struct Case
    {
        const char *Name;
        uint32_t Count;
        int Elements; // elements actually present
    };
    // An empty user takes 58 + 3 * 2 = 64 bytes, so a count of 3 needs at least 192, while two
    // sample users supply only 2 * 79 = 158. The claim can thus be refused from the least size
    // alone, before an element is read.
    const Case Cases[] = {
        {"all ones", 0xFFFFFFFF, 0},
        {"largest positive", 0x7FFFFFFF, 1},
        {"one more than present", 3, 2},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TFieldPacket P;
        P.PrepareStream();
        P.WriteDWord(C.Count);
        for (int i = 0; i < C.Elements; ++i)
            WriteBaseUserInfo(P, SampleUser());
        P.Rewind();
        std::vector<TBaseUserInfo> Users;
        // With false for the checked argument, a count of 0xFFFFFFFF raises the error, unlike the
        // product array above, which reads such a count as empty.
        EXPECT_EQ(MessageOf([&] { ReadArray32(P, Users, BaseUserInfoMinSize, false, ReadBaseUserInfo); }),
                  SUnpackError);
        // No capacity after the failure shows that the vector was not sized from the count first.
        EXPECT_EQ(Users.capacity(), 0u);

        P.Rewind();
        TIntegerArray Ints;
        // The same bytes are now read as integers of 4 bytes each. A count of 3 needs only 12 of
        // the 158 bytes present and would be read without an error, so that row is left out.
        if (C.Count > 3) {
            EXPECT_EQ(MessageOf([&] { ReadIntegerArray(P, Ints); }), SUnpackError);
        }
    }
}

TEST(ZuBaseBizPacketRecords, SixteenBitCounts)
{
    TFieldPacket P;
    P.PrepareStream();
    // The second rule is a default one, so the two elements differ in content and a reader that
    // lost its place after the first would not match.
    WriteArray16(P, std::vector<TCardRoomRule>{SampleRule(), TCardRoomRule{}}, WriteCardRoomRule);
    // The count is a 16-bit word with the low byte first: 2, then 0.
    EXPECT_EQ(P.GetBuffer()[0], 2);
    EXPECT_EQ(P.GetBuffer()[1], 0);
    P.Rewind();
    TCardRoomRuleAry Rules;
    ReadArray16(P, Rules, CardRoomRuleMinSize, ReadCardRoomRule);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Rules, (TCardRoomRuleAry{SampleRule(), TCardRoomRule{}}));

    // The count claims 65535 rules with 3 bytes behind it, so even the largest 16-bit count must
    // end in the unpack error.
    P.Load({0xFF, 0xFF, 0, 0, 0});
    EXPECT_EQ(MessageOf([&] { ReadArray16(P, Rules, CardRoomRuleMinSize, ReadCardRoomRule); }), SUnpackError);
}

// Records inside a framed message survive the whole pipeline.
TEST(ZuBaseBizPacketRecords, RecordsInsideATcpMessage)
{
    // The fields carry no tags on the wire, so ReadFields must take the records in the order
    // WriteFields puts them. Both call the base class first, because the header comes before the
    // body.
    class TUserMsg : public TBizTcpPacket
    {
    public:
        ZU_PACKET_CREATE(TUserMsg)
        TBaseUserInfo User;
        TUserVIPInfo VIP;
        TProductBaseInfoAry Products;
        void WriteFields() override
        {
            TBizTcpPacket::WriteFields();
            WriteBaseUserInfo(*this, User);
            WriteUserVIPInfo(*this, VIP);
            WriteProductBaseInfoAry(*this, Products);
        }
        void ReadFields() override
        {
            TBizTcpPacket::ReadFields();
            ReadBaseUserInfo(*this, User);
            ReadUserVIPInfo(*this, VIP);
            ReadProductBaseInfoAry(*this, Products);
        }
    };
    TUserMsg M;
    // A nonzero sequence number is used as given; 0 would take one from the allocator.
    M.InitHeader(0x6010, 77);
    M.User = SampleUser();
    M.VIP = SampleVIP();
    M.Products = {SampleProduct(1), SampleProduct(2)};
    ASSERT_TRUE(M.Build());
    TUserMsg R;
    // Deserialize raises an exception on a bad checksum or a short body, which would fail the test
    // before the comparisons below.
    R.Deserialize(M.GetBuffer(), M.GetLength());
    EXPECT_EQ(R.User, SampleUser());
    EXPECT_EQ(R.VIP, SampleVIP());
    EXPECT_EQ(R.Products, M.Products);
}
