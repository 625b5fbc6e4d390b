// Rush messages: a golden sit request, and the count check that every Rush
// array passes (outside 0..65535 an array reads empty and reading goes on).
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuRushPacket.h"

using namespace zu;
using namespace ptest;

TEST(ZuRushPacket, SitFrame)
{
    // Sequence 10; user 77, sit kind 0, table 3, chair -1.
    const Bytes Golden = {
        0x11, 0x60, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0xD1, 0x35, 0x16, 0xDF, 0x57,
        0x90, 0xE1, 0xA5, 0x4B, 0xFE, 0xFE, 0xFE, 0x00, 0x03, 0x4B, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x4C,
    };
    TRushUserSitPacket Out, In;
    Out.InitHeader(TRushUserSitPacket::Command, 10);
    Out.UserId = 77;
    Out.SitKind = 0;
    Out.Table = 3;
    Out.Chair = -1;
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.Table, 3);
    EXPECT_EQ(In.Chair, -1);
}

// A count out of range reads as an empty array and the fields after it are
// read where they stand, in every Rush message with a checked count: the
// level list (levels, then the integers), the score reports (one raw block
// of 56-byte records, then a u8 and a u32) and the dropped users (then a
// u8).
TEST(ZuRushPacket, OutOfRangeCountsReadAsEmpty)
{
    // The message's command id; the body after the header with the count
    // given; the check of what was read.
    struct TCase
    {
        const char *Name;
        uint32_t Command;
        std::function<void(TPacket &, uint32_t)> Write;
        std::function<void(const uint8_t *, int32_t)> Check;
    };
    const TCase Cases[] = {
        {"level list", AckCommandId,
         [](TPacket &P, uint32_t Count) {
             P.WriteInteger(0);   // result
             P.WriteString("");   // message
             P.WriteDWord(Count); // levels
             P.WriteDWord(2);     // integers
             P.WriteInteger(5);
             P.WriteInteger(6);
         },
         [](const uint8_t *Data, int32_t Length) {
             TRushGetLevelListAckPacket In;
             ASSERT_TRUE(In.TryDeserialize(Data, Length));
             EXPECT_TRUE(In.Levels.empty());
             EXPECT_EQ(In.Ints, (TIntegerArray{5, 6}));
         }},
        {"score reports", TRushScoreReportNotifyPacket::Command,
         [](TPacket &P, uint32_t Count) {
             P.WriteDWord(Count); // records
             P.WriteByte(7);
             P.WriteDWord(0x01020304);
         },
         [](const uint8_t *Data, int32_t Length) {
             TRushScoreReportNotifyPacket In;
             ASSERT_TRUE(In.TryDeserialize(Data, Length));
             EXPECT_TRUE(In.Reports.empty());
             EXPECT_EQ(In.Value2, 7);
             EXPECT_EQ(In.Value3, 0x01020304u);
         }},
        {"dropped users", TRushDropRetNotifyPacket::Command,
         [](TPacket &P, uint32_t Count) {
             P.WriteDWord(Count); // users
             P.WriteByte(9);
         },
         [](const uint8_t *Data, int32_t Length) {
             TRushDropRetNotifyPacket In;
             ASSERT_TRUE(In.TryDeserialize(Data, Length));
             EXPECT_TRUE(In.Users.empty());
             EXPECT_EQ(In.Value2, 9);
         }},
    };
    for (const TCase &C : Cases)
        for (uint32_t Count : {70000u, 0xFFFFFFFFu, 0x80000000u, 65536u}) {
            SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(Count));
            struct TRaw : TBizTcpPacket
            {
                ZU_PACKET_CREATE(TRaw)
                const TCase *Case = nullptr;
                uint32_t Count = 0;
                void WriteFields() override
                {
                    TBizTcpPacket::WriteFields();
                    Case->Write(*this, Count);
                }
            } Raw;
            Raw.Case = &C;
            Raw.Count = Count;
            Raw.InitHeader(C.Command, 1);
            ASSERT_TRUE(Raw.Build());
            C.Check(Raw.GetBuffer(), Raw.GetLength());
        }
}

TEST(ZuRushPacket, NestedArraysOfALevelRoundTrip)
{
    TRushGetLevelListAckPacket Out, In;
    Out.InitHeader(AckCommandId, 2);
    TRushLevel L;
    L.BaseInfo.Name = "第一关";
    L.BaseInfo.OpenHours = ",8,9,10,";
    L.Catalogs.resize(2);
    L.Catalogs[1].Name = "门票";
    L.Catalogs[1].Items = {{1, 2, 3}, {3, 9, 1}};
    L.Rule.Values[0] = 5;
    L.RoomServers.resize(1);
    L.RoomServers[0].GameParam = "param";
    L.RoomServers[0].EnterCase.MinValue1 = 100;
    L.Prizes = {{1, 0, 3, 4, 500, 0, 0}};
    Out.Levels = {L, TRushLevel{}};
    Out.Ints = {1};
    ASSERT_TRUE(Out.Build());
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.Levels, Out.Levels);
    EXPECT_EQ(In.Ints, Out.Ints);
}

TEST(ZuRushPacket, EnterQueueAnswerStartsTheUserWithItsBaseRecord)
{
    TRushEnterQueueAckPacket Out, In;
    Out.InitHeader(AckCommandId, 3);
    Out.Result = 0;
    Out.User.ExpUserInfo.BaseUserInfo.UserId = 99;
    Out.User.ExpUserInfo.BaseUserInfo.GameBeans = 12345;
    Out.User.ExpUserInfo.Products = {{7, 2}};
    Out.User.SignUpUser.Texts[7] = "末";
    Out.User.TableValue = 4;
    Out.User.SeatValue = 1;
    ASSERT_TRUE(Out.Build());
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.User, Out.User);
    EXPECT_EQ(In.User.ExpUserInfo.BaseUserInfo.GameBeans, 12345);
}
