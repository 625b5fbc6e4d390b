// Card messages: the chat golden frame (five font fields), plug-in data at
// its limit, the interleaved room list, the raw score block and the pushed
// sit message.
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuCardPacket.h"

using namespace zu;
using namespace ptest;

TEST(ZuCardPacket, ChatFrameLosesUnderlineAndStrikeOut)
{
    // Sequence 8; room 12, from 1001 to 1002, "甲", "乙"; font "宋体",
    // colour 0xFF, size 9, bold 1, italic 0; text "你好".
    const Bytes Golden = {
        0x0F, 0x50, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x08, 0x08, 0xFF,
        0x9F, 0x6F, 0x8F, 0xA0, 0xF0, 0x92, 0x74, 0xC6, 0x88, 0xE9, 0x0B, 0x00, 0x02, 0xFC, 0x03,
        0x00, 0x00, 0x00, 0xCA, 0x54, 0x73, 0x98, 0x00, 0xDA, 0x40, 0xD6, 0x00, 0xCD, 0xA5, 0x88,
        0xE5, 0x01, 0x00, 0x00, 0x03, 0xF3, 0x01, 0x00, 0x07, 0xE9, 0xC4, 0xE3, 0xBA, 0xCF,
    };
    TCardChatPacket Out, In;
    Out.InitHeader(TCardChatPacket::Command, 8);
    Out.RoomId = 12;
    Out.FromUserId = 1001;
    Out.ToUserId = 1002;
    Out.FromUserName = "甲";
    Out.ToUserName = "乙";
    Out.Font = {"宋体", 0xFF, 9, 1, 0, 1, 1}; // underlined and struck out
    Out.Text = "你好";
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.Font, (TChatFontStyle{"宋体", 0xFF, 9, 1, 0, 0, 0}));
    EXPECT_EQ(In.Text, "你好");
}

TEST(ZuCardPacket, PluginDataLimit)
{
    TCardPluginDataPacket Out, In;
    Out.InitHeader(TCardPluginDataPacket::Command, 1);
    Out.Value1 = 1;
    Out.Value2 = 2;
    Out.Payload.assign(PluginDataMaxSize, 0xA5);
    ASSERT_TRUE(Out.Build());
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.Payload, Out.Payload);

    // One byte more does not build, and a received length of 65537 fails.
    Out.Payload.push_back(0);
    EXPECT_FALSE(Out.Build());
    struct TOverLong : TBizTcpPacket
    {
        ZU_PACKET_CREATE(TOverLong)
        void WriteFields() override
        {
            TBizTcpPacket::WriteFields();
            WriteDWord(1);
            WriteDWord(2);
            WriteDWord(PluginDataMaxSize + 1);
            std::vector<uint8_t> B(PluginDataMaxSize + 1, 0x5A);
            WriteBytes(B.data(), static_cast<int32_t>(B.size()));
        }
    } Raw;
    Raw.InitHeader(TCardPluginDataPacket::Command, 1);
    ASSERT_TRUE(Raw.Build());
    EXPECT_EQ(MessageOf([&] { In.Deserialize(Raw.GetBuffer(), Raw.GetLength()); }), SUnpackError);
}

TEST(ZuCardPacket, RoomListInterleavesRoomsAndRules)
{
    TCardGetRoomListAckPacket Out, In;
    Out.InitHeader(AckCommandId, 2);
    Out.Rooms.resize(2);
    Out.Rooms[0].RoomName = "一号房";
    Out.Rooms[1].RoomName = "二号房";
    Out.Rooms[1].EnterCase.Password = "*";
    Out.Rules.resize(2);
    Out.Rules[0].Flags[4] = 1;
    Out.Rules[1].Text = "规则";
    Out.RoomId = -1;
    ASSERT_TRUE(Out.Build());
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.Rooms, Out.Rooms);
    EXPECT_EQ(In.Rules, Out.Rules);
    EXPECT_EQ(In.RoomId, -1);
    // On the wire: count, room 0, rule 0, room 1, ...: the first rule follows
    // the first room directly.
    TCardGetRoomListAckPacket Plain;
    Plain.Deserialize(Out.GetBuffer(), Out.GetLength());
    const uint8_t *Body = Plain.GetBuffer() + 20 + 4 + 2; // result, empty message
    EXPECT_EQ(Body[0], 2);                                // count
    // Rooms with different sizes and rules must not be paired wrongly: a
    // room list whose rule count differs does not build.
    Out.Rules.pop_back();
    EXPECT_FALSE(Out.Build());
}

TEST(ZuCardPacket, ScoreReportIsOneRawBlock)
{
    TCardScoreReportNotifyPacket Out, In;
    Out.InitHeader(TCardScoreReportNotifyPacket::Command, 3);
    Out.Reports.resize(2 * CardScoreReportSize);
    for (size_t i = 0; i < Out.Reports.size(); ++i)
        Out.Reports[i] = static_cast<uint8_t>(i);
    Out.Value2 = 7;
    Out.Value3 = 8;
    ASSERT_TRUE(Out.Build());
    EXPECT_EQ(Out.GetLength(), 20 + 4 + 112 + 1 + 4);
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.Reports, Out.Reports);
    EXPECT_EQ(In.Value3, 8u);
    // A block that is not whole records does not build.
    Out.Reports.pop_back();
    EXPECT_FALSE(Out.Build());
}

TEST(ZuCardPacket, PushedSitHasTheSitBody)
{
    TCardUserSitPacket Request;
    Request.InitHeader(TCardUserSitPacket::Command, 4);
    Request.UserId = 5;
    Request.SitKind = 1;
    Request.Table = 6;
    Request.Chair = -1;
    Request.Rule.Password = "pw";
    ASSERT_TRUE(Request.Build());
    TCardUserSitNotifyPacket Push;
    Push.InitHeader(TCardUserSitNotifyPacket::Command, 4);
    Push.UserId = 5;
    Push.SitKind = 1;
    Push.Table = 6;
    Push.Chair = -1;
    Push.Rule.Password = "pw";
    ASSERT_TRUE(Push.Build());
    EXPECT_EQ(TCardUserSitNotifyPacket::Command, 0x5029u);
    Bytes A = BytesOf(Request), B = BytesOf(Push);
    EXPECT_EQ(Bytes(A.begin() + 20, A.end()), Bytes(B.begin() + 20, B.end()));
    EXPECT_NE(dynamic_cast<TCardUserSitNotifyPacket *>(Push.Create().get()), nullptr);
}
