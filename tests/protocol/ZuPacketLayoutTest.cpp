// Plain body layouts of record-heavy messages, written by hand from the
// field tables: a swapped pair of fields in a record cannot pass unseen
// (the round trips share the field lists and would not see it).
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuBattlePacket.h"
#include "ZuCardPacket.h"
#include "ZuGameListPacket.h"
#include "ZuRushPacket.h"

using namespace zu;
using namespace ptest;

namespace {

// Turns pairs of hex digits into bytes, so "0200c1b4" gives 02 00 C1 B4. Adjacent literals are
// joined before the call, so the expected strings may be split anywhere, even inside a field. The
// loop ends at the terminator, and a single digit left at the end is dropped without notice.
Bytes FromHex(const char *Hex)
{
    Bytes B;
    for (const char *P = Hex; P[0] && P[1]; P += 2)
        B.push_back(static_cast<uint8_t>(std::stoi(std::string(P, 2), nullptr, 16)));
    return B;
}

// The body as it is before scrambling: build, read back, take the bytes
// after the header (reading leaves them unscrambled in the buffer).
template <class T> Bytes PlainBody(T &Out)
{
    // The header is set here, so callers fill in only the body fields. The sequence number does
    // not show in the result, because the header is cut off.
    Out.InitHeader(T::Command, 1);
    // EXPECT is needed because gtest's ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_TRUE(Out.Build());
    T In;
    In.Deserialize(Out.GetBuffer(), Out.GetLength());
    return Bytes(In.GetBuffer() + TcpHeaderSize, In.GetBuffer() + In.GetLength());
}

// Apart from Id, each value matches its place in the record: 4 is the fourth field, 15 (0f) the
// last, and the texts stand at 2, 3 and 7. The initializer is positional, so reordering the
// struct's fields moves these values and breaks the expected bytes.
TBaseUserInfo BaseUser(uint32_t Id)
{
    return TBaseUserInfo{Id, "n", "k", 4, 5, 6, "t", 8, 9, 10, 11, 12, 13, 14, 15};
}

// 25.5 is exact in binary, so the double has one fixed pattern, which ends in 80 39 40 when
// written low byte first.
TUserVIPInfo VIP()
{
    return TUserVIPInfo{21, "v", 23, 24, 25.5};
}

} // namespace

TEST(ZuPacketLayout, WebGameTypesAndLinks)
{
    TGameListGetWbTypeListAckPacket P;
    P.Types = {{1, 2, "类", 3, "u", 4}};
    P.Links = {{5, "链", "v", 6}};
    // Result is never set and goes out as four zero bytes. The type count follows at once: unlike
    // the battle room and rush answers, this body has no message text after the result. The links
    // have their own count, straight after the last type.
    EXPECT_EQ(PlainBody(P), FromHex("00000000" // result
                                    "01000000"
                                    "01000000"
                                    "02000000"
                                    "0200c0e0"
                                    "03000000"       // type: id, u32, name, picture
                                    "01007504000000" // url, u32
                                    "01000000"
                                    "05000000"
                                    "0200c1b4"
                                    "010076"
                                    "06000000")); // link: u32, name, url, u32
}

TEST(ZuPacketLayout, WebGames)
{
    TGameListGetWbGameListAckPacket P;
    // All three leading numbers come before the two texts, and the last number after them.
    // Distinct values make a swap of any two visible in the bytes.
    P.Games = {{1, 2, 3, "游", "w", 4}};
    EXPECT_EQ(PlainBody(P), FromHex("00000000"
                                    "01000000"
                                    "01000000"
                                    "02000000"
                                    "03000000" // id, u32, picture
                                    "0200d3ce"
                                    "010077"
                                    "04000000")); // name, url, u32
}

TEST(ZuPacketLayout, CardUserInfo)
{
    TCardEnterRoomNotifyPacket P;
    P.Value1 = 50;
    P.Value2 = 51;
    P.User.BaseUserInfo = BaseUser(1);
    // Score takes eight bytes (1e and seven zeros), while the five counters after it take four
    // each.
    P.User.Score = 30;
    P.User.Wins = 31;
    P.User.Losses = 32;
    P.User.Draws = 33;
    P.User.Escapes = 34;
    P.User.Drops = 35;
    // State is a single byte, 24, so the table number starts right behind it without padding.
    P.User.State = 36;
    // A table of -1 is written as ffffffff, a signed 32-bit value.
    P.User.Table = -1;
    P.User.Chair = 37;
    P.User.VIPInfo = VIP();
    // HasRule and HasPassword are one byte each and keep their numbers: 38 and 39 come out as 26
    // and 27, not reduced to 1.
    P.User.HasRule = 38;
    P.User.HasPassword = 39;
    P.User.EntryMin = 40;
    P.User.EntryMax = 41;
    P.User.LeaveBelow = 42;
    P.User.Rate = 43;
    EXPECT_EQ(PlainBody(P),
              FromHex("3200000033000000"
                      "0100000001006e01006b04050000000600000001007408000000090000000a000000000000000b0000000c00"
                      "0000000000000d000000000000000e000000000000000f"         // base user
                      "1e00000000000000"                                       // score
                      "1f0000002000000021000000220000002300000024"             // counters, state
                      "ffffffff25000000"                                       // table, chair
                      "150000000100761700000018000000000000000000000000803940" // VIP
                      "262728000000290000002a0000002b000000"));                // table-rule part
}

TEST(ZuPacketLayout, BattleRoom)
{
    // The body opens with six zero bytes: a four-byte result and the two-byte length of an empty
    // message. The room count 01000000 comes next.
    TBattleGetRoomListAckPacket P;
    TBattleRoomServerInfo R;
    R.RoomId = 70;
    R.RoomName = "房";
    R.Text3 = "x";
    R.Value4 = 71;
    R.Value5 = 72;
    R.UserCount = 73;
    R.MaxUserCount = 74;
    // The three flags are a fixed group of single bytes, 4b4c4d, with no count in front.
    R.Flags = {75, 76, 77};
    R.Value11 = 78;
    R.Fee = 79;
    R.Value13 = 80;
    R.Text14 = "y";
    R.GameServerHost = "1.2.3.4";
    // The port has only two bytes, 5100, and the mode after it one, 52.
    R.GameServerPort = 81;
    R.UserCountMode = 82;
    R.UserCountLabels = "z";
    // The entry conditions close the record, after the labels. Their values start again at 60,
    // below the room's own 70 to 82, so the two groups are easy to tell apart in the hex. The four
    // limits are eight bytes wide, the two times four, and the VIP level one.
    R.EnterCase.Level = 60;
    R.EnterCase.Password = "*";
    R.EnterCase.MinValue1 = 61;
    R.EnterCase.MaxValue1 = 62;
    R.EnterCase.MinValue2 = 63;
    R.EnterCase.MaxValue2 = 64;
    R.EnterCase.OpenTime = 65;
    R.EnterCase.CloseTime = 66;
    R.EnterCase.VIPLevel = 67;
    P.Rooms = {R};
    EXPECT_EQ(PlainBody(P), FromHex("000000000000"
                                    "01000000"
                                    "460000000200b7bf010078"
                                    "4700000048000000490000004a000000"
                                    "4b4c4d"
                                    "4e0000004f00000050000000"
                                    "010079"
                                    "0700312e322e332e34"
                                    "5100"
                                    "52"
                                    "01007a"
                                    "3c00000001002a"
                                    "3d000000000000003e000000000000003f000000000000004000000000000000"
                                    "410000004200000043"));
}

TEST(ZuPacketLayout, RushUserInfo)
{
    TRushRefreshUserInfoAckPacket P;
    TRushUserInfo &U = P.User;
    U.ExpUserInfo.BaseUserInfo = BaseUser(2);
    // Products is a counted list: 01000000, then a four-byte 90 and an eight-byte 91. The
    // counters, sign-up texts and value groups below have fixed sizes and carry no count, so
    // changing the size of one would shift everything after it.
    U.ExpUserInfo.Products = {{90, 91}};
    U.GameValue = 92;
    U.GameCounters = {93, 94, 95, 96, 97};
    U.RaceCount = 98;
    U.PassedRaceCount = 99;
    U.SignUpUser.Texts = {"a", "b", "c", "d", "e", "f", "g", "h"};
    U.SignUpUser.Value9 = 100;
    // State is one byte, 65, followed by the four-byte level index, 66000000. Passed and Rank
    // further down follow the same pattern: 6b, then 6c000000.
    U.State = 101;
    U.LevelIndex = 102;
    U.Value3 = 103;
    U.Value4 = 104;
    U.TableValue = 105;
    U.SeatValue = 106;
    U.Passed = 107;
    U.Rank = 108;
    U.Values = {109, 110};
    // These two take eight bytes each, between two groups of four-byte values.
    U.Values64 = {111, 112};
    U.Values2 = {113, 114, 115, 116, 117};
    EXPECT_EQ(PlainBody(P),
              FromHex("000000000000"
                      "0200000001006e01006b04050000000600000001007408000000090000000a000000000000000b0000000c00"
                      "0000000000000d000000000000000e000000000000000f"       // base user
                      "010000005a0000005b00000000000000"                     // products
                      "5c000000000000005d0000005e0000005f000000600000006100" // game part
                      "0000620000006300000001006101006201006301006401006501" // race counts, sign-up texts
                      "00660100670100686400000000000000"                     // sign-up value
                      "65660000006700000068000000690000006a000000"           // state, level index, ..., seat
                      "6b6c000000"                                           // passed, rank
                      "6d0000006e0000006f000000000000007000000000000000"
                      "7100000072000000730000007400000075000000"));
}
