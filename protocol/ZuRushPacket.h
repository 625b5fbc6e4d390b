// Messages of the Rush server (TCP). Every u32 count of this family and of
// its records is checked: outside 0..65535 it reads as an empty array.
#pragma once

#include "ZuCardPacket.h"
#include "ZuPacketFields.h"

namespace zu {

// Bytes in one score record, used by TRushScoreReportNotifyPacket to size its raw block: a count
// of 3 means 168 bytes, and the largest accepted count, 65535, means 3669960. A wrong size would
// also misplace the two fields that follow the block.
constexpr int32_t RushScoreReportSize = 56;

// Base of every Rush answer: result and message.
class TRushBaseAckPacket : public TBizTcpPacket
{
public:
    // All answers of the family share this id, so it cannot pick the class to read into; the
    // reader has to know which request it sent.
    ZU_MESSAGE(TRushBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    // The order of the calls is the order on the wire. Result starts at 0, the value callers take
    // for success, so an answer object that was never filled looks like a yes: check that the
    // answer arrived before looking at Result.
    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushAuthPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushAuthPacket, 0x6001)
    uint32_t UserId = 0;
    std::string PasswordDigest;
    std::string MACAddress;

    // Fields is a template and so cannot be virtual; each message brings its own and is tied to
    // its base by the macro below. Reordering the calls changes the wire format, even where the
    // types would still match, as with the two strings here.
    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(PasswordDigest);
        v(MACAddress);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushAuthAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushAuthAckPacket, AckCommandId)
    uint8_t Value1 = 0;

    // Visits just what this answer adds. Result and Message belong to the base named in the macro
    // below and must not be listed again.
    template <class V> void Fields(V &v) { v(Value1); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushGetMatchInfoPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushGetMatchInfoPacket, 0x6003)
    uint32_t UserId = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushGetMatchInfoAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushGetMatchInfoAckPacket, AckCommandId)
    TRushMatch Match;
    std::vector<TProductBaseInfo> Products;

    // Products is empty both when the server sent none and when its count was out of range, for
    // example 70000, so an empty list alone does not prove that there are no products.
    template <class V> void Fields(V &v)
    {
        v(Match);
        v.Array32(Products, true);
    }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushGetLevelListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushGetLevelListPacket, 0x6005)
    uint32_t UserId = 0;

    // The same one-field body as the user list, drop and user count requests; the command id alone
    // tells them apart.
    template <class V> void Fields(V &v) { v(UserId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushGetLevelListAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushGetLevelListAckPacket, AckCommandId)
    std::vector<TRushLevel> Levels;
    TIntegerArray Ints;

    // Two arrays back to back, each with a count of its own. Nothing here makes the counts agree,
    // so compare the sizes before using one index for both.
    template <class V> void Fields(V &v)
    {
        v.Array32(Levels, true);
        v.Array32(Ints, true);
    }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushGetUserListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushGetUserListPacket, 0x6007)
    uint32_t UserId = 0;

    template <class V> void Fields(V &v) { v(UserId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushGetUserListAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushGetUserListAckPacket, AckCommandId)
    std::vector<TRushUserInfo> Users;

    // The own user can be among these records. His id and balances sit two levels down, in
    // ExpUserInfo.BaseUserInfo of each record.
    template <class V> void Fields(V &v) { v.Array32(Users, true); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushIsDropRetPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushIsDropRetPacket, 0x6009)
    uint32_t UserId = 0;

    template <class V> void Fields(V &v) { v(UserId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushGetUserCountPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushGetUserCountPacket, 0x600C)
    uint32_t UserId = 0;

    template <class V> void Fields(V &v) { v(UserId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushGetUserCountAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushGetUserCountAckPacket, AckCommandId)
    std::vector<TRushLevelUserCount> Counts;

    template <class V> void Fields(V &v) { v.Array32(Counts, true); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushEnterQueuePacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushEnterQueuePacket, 0x600D)
    uint32_t UserId = 0;
    uint32_t Value2 = 0;
    uint32_t Value3 = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Value2);
        v(Value3);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushEnterQueueAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushEnterQueueAckPacket, AckCommandId)
    TRushLevelBaseInfo LevelBaseInfo;
    TRushUserInfo User;

    // Both records are visited whatever Result says, so a refused answer still has to carry them
    // in this order. Look at Result before using either.
    template <class V> void Fields(V &v)
    {
        v(LevelBaseInfo);
        v(User);
    }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushLeaveQueuePacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushLeaveQueuePacket, 0x600F)
    uint32_t UserId = 0;
    uint32_t Value2 = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Value2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushLeaveQueueAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushLeaveQueueAckPacket, AckCommandId)
    TRushLevelBaseInfo LevelBaseInfo;

    // Carries the level record but no user record, unlike the answer to entering the queue; the
    // two answers cannot be read into each other's class although they share a command id.
    template <class V> void Fields(V &v) { v(LevelBaseInfo); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushUserSitPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushUserSitPacket, 0x6011)
    uint32_t UserId = 0;
    uint8_t SitKind = 0;
    int32_t Table = 0;
    int32_t Chair = 0;

    // Table and Chair are signed, unlike the user id, so a negative number keeps its sign for the
    // receiver. The one-byte SitKind stands between the id and the table and must stay there.
    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(SitKind);
        v(Table);
        v(Chair);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushUserSitAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushUserSitAckPacket, AckCommandId)

    template <class V> void Fields(V &) {}
    // The empty Fields above is needed: it hides the inherited one. Without it, a call to Fields
    // on this class would reach the base's version, which visits Result and Message.
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

// Game plug-in data: a u32 length and at most 65536 bytes.
class TRushPluginDataPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushPluginDataPacket, 0x601D)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::vector<uint8_t> Payload;

    // The limit is one more than the 65535 that a u16 can hold, which is why a full payload needs
    // the u32 length. It also differs by one from the family's limit for array counts.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v.Payload32(Payload, PluginDataMaxSize);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushRefreshUserInfoPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushRefreshUserInfoPacket, 0x601F)
    uint32_t Value1 = 0;

    template <class V> void Fields(V &v) { v(Value1); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushRefreshUserInfoAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushRefreshUserInfoAckPacket, AckCommandId)
    TRushUserInfo User;

    // A single record with no count before it, so it cannot be read as a user list with one entry.
    template <class V> void Fields(V &v) { v(User); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

class TRushBroadcastPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushBroadcastPacket, 0x6020)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// GameBeans: the user's new first balance.
class TRushBroadcastAckPacket : public TRushBaseAckPacket
{
public:
    ZU_MESSAGE(TRushBroadcastAckPacket, AckCommandId)
    int64_t GameBeans = 0;

    template <class V> void Fields(V &v) { v(GameBeans); }
    ZU_PACKET_FIELDS(TRushBaseAckPacket)
};

// The event gives Value2 first, then Value1.
class TRushLeaveMatchNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushLeaveMatchNotifyPacket, 0x600B)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;

    // The wire order is Value1, then Value2; the swap belongs to the event alone. If 5 and then 7
    // arrive, Value1 is 5 and Value2 is 7, and the event gives 7, 5. Swapping the calls here to
    // match the event would break the format.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// Pushed only; the font travels without underline and strike-out.
class TRushChatPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushChatPacket, 0x6015)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text1;
    std::string Text2;
    TChatFontStyle Font;
    std::string Text;

    // ShortFields is called in place of v(Font) because the full form would also visit underline
    // and strike-out. Text comes after the font, so those extra fields would make it start at the
    // wrong place.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Text1);
        v(Text2);
        Font.ShortFields(v);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushEnterMatchNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushEnterMatchNotifyPacket, 0x6021)
    uint32_t Value1 = 0;
    TRushUserInfo User;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(User);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushUserStateNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushUserStateNotifyPacket, 0x6025)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint8_t Value3 = 0;
    TRushLevelBaseInfo LevelBaseInfo;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Value3);
        v(LevelBaseInfo);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushRaceStateNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushRaceStateNotifyPacket, 0x6027)
    uint8_t Starting = 0;
    std::vector<TRushUserInfo> Users;

    // The flag comes before the list here, while TRushDropRetNotifyPacket puts its byte after the
    // list; the two layouts are not interchangeable.
    template <class V> void Fields(V &v)
    {
        v(Starting);
        v.Array32(Users, true);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushUserBrokenNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushUserBrokenNotifyPacket, 0x602B)
    uint32_t Value1 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushForceLeaveNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushForceLeaveNotifyPacket, 0x602D)
    uint32_t Value1 = 0;
    std::string Text1;
    std::string Text2;

    // Begins like TRushUserBrokenNotifyPacket, with a number and a text, and then adds a second
    // text, so neither class can stand in for the other.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text1);
        v(Text2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// A u32 count and count score records of 56 bytes as one raw block
// (TRushUserScoreReportAry), handed on untouched.
class TRushScoreReportNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushScoreReportNotifyPacket, 0x602F)
    std::vector<uint8_t> Reports;
    uint8_t Value2 = 0;
    uint32_t Value3 = 0;

    // Reports holds the records as plain bytes, so its size is a byte count: 112 bytes are 2
    // records. Code that fills it must add whole records, since a partial one has no place in a
    // count of records.
    template <class V> void Fields(V &v)
    {
        v.Block(Reports, RushScoreReportSize, true, true);
        v(Value2);
        v(Value3);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushDropRetNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushDropRetNotifyPacket, 0x6031)
    std::vector<TRushUserInfo> Users;
    uint8_t Value2 = 0;

    template <class V> void Fields(V &v)
    {
        v.Array32(Users, true);
        v(Value2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushRaceResultNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushRaceResultNotifyPacket, 0x6033)
    TRushUserInfo User;
    std::string Text;

    // The user record comes first here and last in TRushRaceResult2NotifyPacket. The command id,
    // 0x6033 or 0x6034, has to select the class before the body is read.
    template <class V> void Fields(V &v)
    {
        v(User);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushRaceResult2NotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushRaceResult2NotifyPacket, 0x6034)
    uint32_t Value1 = 0;
    std::string Text;
    uint8_t Value3 = 0;
    uint32_t Value4 = 0;
    int64_t Value5 = 0;
    // the match's date, a day count
    double Value6 = 0;
    TRushUserInfo User;

    // The numbers have different widths: Value3 is one byte, Value4 is 32 bits, Value5 is 64 bits
    // and Value6 is a double. Changing a member's type therefore changes the wire format and moves
    // the user record at the end.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text);
        v(Value3);
        v(Value4);
        v(Value5);
        v(Value6);
        v(User);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TRushBroadcastNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TRushBroadcastNotifyPacket, 0x6035)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text;

    // The same three fields in the same order as TRushBroadcastPacket, which uses 0x6020. A change
    // to one body does not carry over to the other, as they share no code.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

} // namespace zu
