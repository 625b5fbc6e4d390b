// Battle messages: golden frames of the chat (all seven font fields) and of
// the user-number push (arrays carried in string fields).
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuBattlePacket.h"

using namespace zu;
using namespace ptest;

TEST(ZuBattlePacket, ChatFrameCarriesTheWholeFont)
{
    // Sequence 8; room 12, from 1001 to 1002, "甲", "乙"; font "宋体",
    // colour 0xFF, size 9, bold 1, italic 0, underline 1, strike-out 1;
    // text "你好".
    const Bytes Golden = {
        0x05, 0x10, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0xB5, 0x8E, 0x5F, 0x43,
        0x9A, 0xE9, 0x5A, 0xE1, 0x92, 0x74, 0xC6, 0x88, 0xE9, 0x0B, 0x02, 0x02, 0xEA, 0x05, 0x12, 0x00,
        0x02, 0x00, 0xBA, 0xA1, 0x9A, 0x9C, 0x68, 0xD2, 0x96, 0xD2, 0x9D, 0xCE, 0xCE, 0xBC, 0xBB, 0x00,
        0x02, 0x00, 0x09, 0x04, 0xEA, 0x01, 0x01, 0x07, 0xE9, 0xC4, 0xE3, 0xBA, 0xCF,
    };
    TBattleChatPacket Out, In;
    Out.InitHeader(TBattleChatPacket::Command, 8);
    Out.RoomId = 12;
    Out.FromUserId = 1001;
    Out.ToUserId = 1002;
    Out.FromUserName = "甲";
    Out.ToUserName = "乙";
    Out.Font = {"宋体", 0xFF, 9, 1, 0, 1, 1};
    Out.Text = "你好";
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.Font, Out.Font);
    EXPECT_EQ(In.Text, "你好");
}

TEST(ZuBattlePacket, UserNumFrameCarriesArraysInStrings)
{
    // Sequence 9; count 2; "string" of 8 bytes: 100, 200; another: 3, 4.
    const Bytes Golden = {
        0x0C, 0x10, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x7E, 0x2B, 0xCB,
        0x5A, 0xAE, 0x19, 0xEB, 0xE8, 0x02, 0x00, 0x00, 0x08, 0x08, 0x00, 0x64, 0x06, 0x00, 0x10,
        0xC8, 0x00, 0x00, 0xC8, 0x08, 0x00, 0x03, 0x64, 0x00, 0x08, 0x04, 0x00, 0x00, 0x02,
    };
    TBattleUserNumNotifyPacket Out, In;
    Out.InitHeader(TBattleUserNumNotifyPacket::Command, 9);
    Out.Count = 2;
    Out.First = {100, 200};
    Out.Second = {3, 4};
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.Count, 2u);
    EXPECT_EQ(In.First, (std::vector<uint32_t>{100, 200}));
    EXPECT_EQ(In.Second, (std::vector<uint32_t>{3, 4}));
}

// The arrays have Count values; a shorter string leaves the rest 0, a longer
// one (or a count no string can carry) fails the unpack.
TEST(ZuBattlePacket, UserNumArrayRules)
{
    struct Case
    {
        const char *Name;
        uint32_t Count;
        size_t Values; // values actually in each string
        bool Ok;
    };
    const Case Cases[] = {
        {"exact", 3, 3, true},
        {"short string", 3, 1, true},
        {"empty strings", 2, 0, true},
        {"string too long", 1, 2, false},
        {"count beyond any string", 0x40000000, 0, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TBattleUserNumNotifyPacket Out, In;
        Out.InitHeader(TBattleUserNumNotifyPacket::Command, 1);
        for (size_t i = 0; i < C.Values; ++i) {
            Out.First.push_back(static_cast<uint32_t>(10 + i));
            Out.Second.push_back(static_cast<uint32_t>(20 + i));
        }
        Out.Count = C.Count;
        ASSERT_TRUE(Out.Build());
        EXPECT_EQ(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()), C.Ok);
        if (C.Ok) {
            ASSERT_EQ(In.First.size(), C.Count);
            for (size_t i = 0; i < C.Count; ++i)
                EXPECT_EQ(In.First[i], i < C.Values ? 10 + i : 0u);
        }
    }
}
