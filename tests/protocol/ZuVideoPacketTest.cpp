// Video messages: the data messages travel unscrambled, the others do not.
#include <gtest/gtest.h>

#include "PacketTestUtil.h"
#include "ZuVideoPacket.h"

using namespace zu;
using namespace ptest;

TEST(ZuVideoPacket, VideoDataFrameIsUnscrambled)
{
    // Command 0x4002, sequence 4; body 03 00 61 62 63 as it is.
    const Bytes Golden = {0x02, 0x40, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xD7,
                          0xBF, 0x32, 0xF2, 0x1D, 0x15, 0xE7, 0x4B, 0x03, 0x00, 0x61, 0x62, 0x63};
    TVideoVideoDataPacket Out, In;
    Out.InitHeader(TVideoVideoDataPacket::Command, 4);
    Out.Data = {'a', 'b', 'c', 'z'}; // only DataLength bytes go out
    // The length is a field of its own and is not taken from Data.size(). The body is therefore 2
    // + 3 = 5 bytes, and the 'z' must not turn up in In.
    Out.DataLength = 3;
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.DataLength, 3);
    EXPECT_EQ(In.Data, (Bytes{'a', 'b', 'c'}));
}

TEST(ZuVideoPacket, AuthFrameIsScrambled)
{
    // Command 0x4001, sequence 5; plain body 11 00 00 00 | 01 00 00 00 |
    // 02 00 00 00 | 03 00 00 00.
    const Bytes Golden = {0x01, 0x40, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
                          0x14, 0xCA, 0xC1, 0x2E, 0xA6, 0x00, 0xC1, 0x6F, 0x11, 0x00, 0x00, 0x06,
                          0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x11};
    TVideoAuthPacket Out, In;
    Out.InitHeader(TVideoAuthPacket::Command, 5);
    Out.Value1 = 0x11;
    // Four 32-bit numbers make the 16-byte body, 0x10 in the length field at offset 8. This header
    // has no sender, so it is 20 bytes long.
    Out.User = {1, 2, 3};
    ExpectGolden(Out, Golden, In);
    EXPECT_EQ(In.User, (TVideoUserInfo{1, 2, 3}));
}

TEST(ZuVideoPacket, ReadingGrowsTheDataBufferButNeverShrinksIt)
{
    TVideoUserVideoNotifyPacket Out;
    Out.InitHeader(TVideoUserVideoNotifyPacket::Command, 1);
    Out.Data = {1, 2};
    Out.DataLength = 2;
    ASSERT_TRUE(Out.Build());
    TVideoUserVideoNotifyPacket In;
    // The receiver starts with more bytes than will arrive. Reading overwrites the first two and
    // leaves the old 9s behind them, so a user of Data must go by DataLength and not by the
    // vector's size.
    In.Data = {9, 9, 9, 9, 9};
    ASSERT_TRUE(In.TryDeserialize(Out.GetBuffer(), Out.GetLength()));
    EXPECT_EQ(In.DataLength, 2);
    EXPECT_EQ(In.Data, (Bytes{1, 2, 9, 9, 9}));
    // A length beyond the bytes present fails the unpack.
    Out.Data.assign(3, 7);
    Out.DataLength = 3;
    ASSERT_TRUE(Out.Build());
    Bytes Cut = BytesOf(Out);
    Cut.pop_back();
    Cut[8] = static_cast<uint8_t>(Cut.size() - 20); // body length matches what is left
    EXPECT_FALSE(In.TryDeserialize(Cut.data(), static_cast<int32_t>(Cut.size())));
}

TEST(ZuVideoPacket, DataLongerThanItsBufferDoesNotBuild)
{
    TVideoVideoDataPacket Out;
    Out.InitHeader(TVideoVideoDataPacket::Command, 1);
    // A length below the buffer size is allowed, as the 'z' case above shows, but here 4 is
    // claimed with 2 bytes held. Build reports this by returning false.
    Out.DataLength = 4;
    Out.Data = {1, 2};
    EXPECT_FALSE(Out.Build());
}
