// Golden frames of the Login and Bulletin families (hand-computed from the
// wire layout).
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuBulletinPacket.h"
#include "ZuLoginPacket.h"

using namespace zu;
using namespace ptest;

TEST(ZuLoginPacket, KeepAliveFrame)
{
    // Command 0x2003, sequence 5, sender 1001; body: user id 1001, session
    // 0xABCDEF01 (8 bytes, scrambled).
    const Bytes Golden = {
        0x03, 0x20, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x11, 0xBA, 0xD6, 0xBD, 0x25, 0xD8, 0x07, 0xED, 0x3F, 0x9D, 0xDE, 0x02, 0x01, 0xEF, 0xD0, 0x94,
    };
    TLoginKeepAlivePacket Out, In;
    Out.InitHeader(TLoginKeepAlivePacket::Command, 5, 1001);
    Out.UserId = 1001;
    // The session id goes out as 32 bits after the 32-bit user id, which gives the body length of
    // 8 in the header's fourth field.
    Out.LoginSessionId = 0xABCDEF01;
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.SenderId, 1001u);
    EXPECT_EQ(In.UserId, 1001u);
    EXPECT_EQ(In.LoginSessionId, 0xABCDEF01u);
}

TEST(ZuLoginPacket, AuthAnswerCarriesTheSessionRecordFields)
{
    // Answers of many kinds share AckCommandId, so the bytes don't name their class and the reader
    // has to pick it, as In and Base do below.
    TLoginAuthAckPacket Out;
    Out.InitHeader(AckCommandId, 77, 0);
    Out.Result = 0;
    Out.Message = "登录成功";
    Out.BaseUserInfo.UserId = 42;
    Out.BaseUserInfo.NickName = "玩家";
    Out.NextLevelExperience = 5000;
    // The empty second name must keep its place: if it were dropped on the wire, the later names
    // would move up and the comparison of the whole array would fail.
    Out.CngUserInfoName = {"金币", "", "游戏豆", "积分"};
    Out.LoginSessionId = 0x5150;
    Out.VIPInfo.VIPLevel = 2;
    Out.GameKeyList = "a;b;c";
    Out.VoucherName = "券";
    // A negative count shows that the sign survives the round trip.
    Out.VoucherCount = -9;
    ASSERT_TRUE(Out.Build());
    TLoginAuthAckPacket In;
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.Message, "登录成功");
    EXPECT_EQ(In.BaseUserInfo, Out.BaseUserInfo);
    EXPECT_EQ(In.NextLevelExperience, 5000);
    EXPECT_EQ(In.CngUserInfoName, Out.CngUserInfoName);
    EXPECT_EQ(In.LoginSessionId, 0x5150u);
    EXPECT_EQ(In.VIPInfo, Out.VIPInfo);
    EXPECT_EQ(In.GameKeyList, "a;b;c");
    EXPECT_EQ(In.VoucherName, "券");
    EXPECT_EQ(In.VoucherCount, -9);
    // Read as the answer base, the same bytes give result and message.
    TLoginBaseAckPacket Base;
    // Base reads only the leading fields and leaves the rest of the body unread, so this also pins
    // that leftover body bytes do not fail the unpack.
    ASSERT_TRUE(Base.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(Base.Message, "登录成功");
}

TEST(ZuBulletinPacket, BroadNotifyFrameHasASixteenBitCount)
{
    // Command 0x8009, sequence 6, sender 0; plain body: 02 00 | 07 00 00 00
    // 08 00 00 00 | 09 00 00 00 | 0A 00 00 00 | 04 00 B9 AB B8 E6 ("公告").
    const Bytes Golden = {
        0x09, 0x80, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00,
        0xA0, 0x6F, 0xD7, 0x05, 0x90, 0x6B, 0xB5, 0xFA, 0xCE, 0x70, 0x5D, 0x72, 0x00, 0x08, 0x08, 0x00,
        0x00, 0x14, 0x09, 0x00, 0x00, 0x09, 0x0A, 0x00, 0x00, 0x08, 0x04, 0x00, 0xB9, 0xB2, 0xB8, 0xE8,
    };
    TBulletinBroadNotifyPacket Out, In;
    Out.InitHeader(TBulletinBroadNotifyPacket::Command, 6, 0);
    // Two ids give the count 02 00, two bytes wide, where the lists in the layout tests carry
    // four-byte counts. The whole body is 2 + 8 + 4 + 4 + 6 = 24 bytes, 0x18 in the header.
    Out.UserIds = {7, 8};
    Out.Value2 = 9;
    Out.Value3 = 10;
    // The text's length prefix counts encoded bytes, not characters: two characters take two bytes
    // each on the wire, hence 04 00.
    Out.Text = "公告";
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.UserIds, (TIntegerArray{7, 8}));
    EXPECT_EQ(In.Value2, 9u);
    EXPECT_EQ(In.Value3, 10u);
    EXPECT_EQ(In.Text, "公告");
}

TEST(ZuBulletinPacket, BroadNotifyWithNoUsers)
{
    TBulletinBroadNotifyPacket Out, In;
    Out.InitHeader(TBulletinBroadNotifyPacket::Command, 1, 0);
    Out.Text = "x";
    ASSERT_TRUE(Out.Build());
    // Header 24, count 2, Value2 and Value3 4 each, text 2 + 1: 37 bytes. An empty list still
    // writes its count, and unset values still take their room.
    EXPECT_EQ(Out.GetLength(), 24 + 2 + 4 + 4 + 3);
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_TRUE(In.UserIds.empty());
    EXPECT_EQ(In.Text, "x");
}
