// GameList messages: a golden catalogue answer (hand-computed) and the
// parent keys the catalogue readers copy into areas and links.
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuGameListPacket.h"

using namespace zu;
using namespace ptest;

// Answer (sequence 3) with one battle game, id 33, "星际", "-x", "sc.exe",
// 5, 1, 1; areas (extra 700, id 1, "一区", "10.0.0.1", 9000, 12, 0, "") and
// (extra 701, id 2, "二区", "h", 9001, 13, 1, "s"); one link ("论坛",
// "http://x"). Counts are u16.
static const Bytes BtGameListGolden = {
    0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x75, 0x00, 0x00, 0x00, 0x76, 0x60, 0xAC, 0x70, 0xD0, 0xC2,
    0xFC, 0x45, 0xF0, 0x5E, 0x5E, 0x74, 0xE1, 0xE8, 0x09, 0xD0, 0x00, 0x10, 0x6A, 0x98, 0x86, 0x4B, 0xBC, 0xD2,
    0x02, 0x02, 0x13, 0x78, 0x08, 0x02, 0x73, 0x63, 0x2E, 0x7F, 0xBE, 0xB7, 0xD5, 0x00, 0x02, 0xF0, 0x8F, 0xFD,
    0x6C, 0x00, 0x08, 0x02, 0x00, 0xBC, 0x06, 0x00, 0x00, 0x05, 0x7A, 0x00, 0x00, 0x04, 0x00, 0xD2, 0xBB, 0xDF,
    0x3E, 0x58, 0x62, 0x8D, 0x90, 0x8A, 0xC0, 0x5C, 0x60, 0x5F, 0x31, 0x30, 0x1B, 0xD3, 0xBB, 0xD2, 0x00, 0x04,
    0x00, 0x00, 0xBD, 0x03, 0x00, 0x00, 0x04, 0xBC, 0x00, 0x02, 0x04, 0x00, 0xB6, 0xFF, 0xC8, 0xF8, 0x01, 0x00,
    0x6D, 0x8E, 0x9B, 0x72, 0x2E, 0x63, 0x73, 0x01, 0x07, 0x78, 0xA0, 0x01, 0x02, 0xCE, 0xBC, 0x89, 0xAB, 0xCC,
    0xB7, 0x08, 0x00, 0x68, 0x95, 0x74, 0x71, 0x3A, 0x2F, 0x2F, 0x78,
};

// Decodes the fixed bytes, checks the records, then builds a second packet from those records and
// compares it with the same bytes. Reader and writer are thus each held to the fixture, and not
// merely to each other.
TEST(ZuGameListPacket, BattleGameListGolden)
{
    TGameListGetBtGamelistAckPacket In;
    In.Deserialize(BtGameListGolden.data(), static_cast<int32_t>(BtGameListGolden.size()));
    EXPECT_EQ(In.Result, 0);
    // Stops the test on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(In.BtGames.size(), 1u);
    const auto &G = In.BtGames[0];
    EXPECT_EQ(G.Game.GameId, 33u);
    EXPECT_EQ(G.Game.GameName, "星际");
    EXPECT_EQ(G.Game.RunParams, "-x");
    EXPECT_EQ(G.Game.ExeNames, "sc.exe");
    EXPECT_EQ(G.Game.ImageIndex, 5u);
    EXPECT_EQ(G.Game.Flag, 1u);
    ASSERT_EQ(G.Areas.size(), 2u);
    // The game id reaches both areas and the link; the extra value its copy.
    for (size_t i = 0; i < 2; ++i) {
        // The game id is sent once, with the game, so the reader must copy 33 into each area after
        // reading it. Value4 likewise repeats the area's own Extra, 700 or 701.
        EXPECT_EQ(G.Areas[i].Area.GameId, 33u);
        EXPECT_EQ(G.Areas[i].Area.Value4, G.Areas[i].Extra);
    }
    EXPECT_EQ(G.Areas[0].Extra, 700u);
    EXPECT_EQ(G.Areas[0].Area.AreaName, "一区");
    EXPECT_EQ(G.Areas[0].Area.ServerHost, "10.0.0.1");
    EXPECT_EQ(G.Areas[0].Area.ServerPort, 9000);
    EXPECT_EQ(G.Areas[1].Area.UserCountLabels, "s");
    ASSERT_EQ(G.Links.size(), 1u);
    EXPECT_EQ(G.Links[0].GameId, 33u);
    EXPECT_EQ(G.Links[0].Text, "论坛");
    EXPECT_EQ(G.Links[0].Url, "http://x");

    // Built again, the same bytes (the copied keys are not written).
    TGameListGetBtGamelistAckPacket Out;
    // Only the game records are taken over from the decoded packet, so the sequence 3 has to be
    // set again for the header to match.
    Out.InitHeader(AckCommandId, 3);
    Out.BtGames = In.BtGames;
    ASSERT_TRUE(Out.Build());
    EXPECT_EQ(BytesOf(Out), BtGameListGolden);
}

// The game without areas or links comes first on purpose: if its zero counts were misread, the
// second game would start at the wrong byte and its key would not match.
TEST(ZuGameListPacket, CardGameWithoutAreasOrLinks)
{
    TGameListGetCdCatalogAckPacket Out;
    Out.InitHeader(AckCommandId, 1);
    TCdGameRecord Empty;
    // The two keys differ in their last digit, so a parent key copied from the wrong game would be
    // noticed.
    Empty.Game.Key = "{00000000-0000-0000-0000-000000000001}";
    TCdGameRecord Full;
    Full.Game.Key = "{00000000-0000-0000-0000-000000000002}";
    Full.Areas.resize(1);
    Full.Areas[0].Area.AreaName = "桌";
    Full.Links.resize(1);
    Out.CdGames = {Empty, Full};
    ASSERT_TRUE(Out.Build());
    TGameListGetCdCatalogAckPacket In;
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    ASSERT_EQ(In.CdGames.size(), 2u);
    EXPECT_TRUE(In.CdGames[0].Areas.empty());
    EXPECT_TRUE(In.CdGames[0].Links.empty());
    EXPECT_EQ(In.CdGames[1].Game.Key, Full.Game.Key);
    // The sender never set ImageKey or GameKey, so finding the game's key in both shows that the
    // reader filled them in.
    EXPECT_EQ(In.CdGames[1].Areas[0].Area.ImageKey, Full.Game.Key);
    EXPECT_EQ(In.CdGames[1].Links[0].GameKey, Full.Game.Key);
}

TEST(ZuGameListPacket, UserNumQueryAndPush)
{
    TGameListGetUserNumPacket Q;
    Q.InitHeader(TGameListGetUserNumPacket::Command, 0, GameListUserNumSenderId);
    Q.Kind = 1;
    ASSERT_TRUE(Q.Build());
    // 24 bytes of header and one byte for Kind.
    EXPECT_EQ(Q.GetLength(), 25);
    // Looks at the raw byte, so the header layout is checked without going through the class's own
    // reader.
    EXPECT_EQ(Q.GetBuffer()[8], 0xFF);

    TGameListUserNumNotifyPacket Out, In;
    Out.InitHeader(TGameListUserNumNotifyPacket::Command, 9, 0);
    Out.Kind = 0;
    Out.UserNums = {{1, 100}, {2, 200}};
    ASSERT_TRUE(Out.Build());
    // Header 24, Kind 1, a 4-byte count and two entries of 8 bytes each, 45 in all.
    EXPECT_EQ(Out.GetLength(), 24 + 1 + 4 + 16);
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.UserNums, Out.UserNums);
}
