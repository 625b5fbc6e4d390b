// Messages of the Card server (TCP). Counts are u32, used as read (and held
// against the bytes left).
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Upper bound for TCardPluginDataPacket's payload. It is one more than a 16-bit string length can
// express (65535), so a payload of the full size could not travel as a string field.
constexpr uint32_t PluginDataMaxSize = 65536;
// Size in bytes of one score record on the wire. It turns the record count into a block length, so
// a wrong value would misplace the fields that follow the block.
constexpr int32_t CardScoreReportSize = 56;

// Base of every Card answer: result and message.
class TCardBaseAckPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardAuthPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardAuthPacket, 0x5001)
    uint32_t UserId = 0;
    std::string PasswordDigest;
    std::string MACAddress;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(PasswordDigest);
        v(MACAddress);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardAuthAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardAuthAckPacket, AckCommandId)
    uint8_t Value1 = 0;
    TCardAuthPairList AuthPairs;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        // The list is handed over as a single field and not through Array32, so its layout is not
        // decided here.
        v(AuthPairs);
    }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

class TCardGetRoomListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardGetRoomListPacket, 0x5003)
    uint32_t UserId = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// Each room is followed by its rule; RoomId is the room the server picked (-1: none).
class TCardGetRoomListAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardGetRoomListAckPacket, AckCommandId)
    std::vector<TCardRoomServerInfo> Rooms;
    // Runs parallel to Rooms: Rules[i] belongs to Rooms[i]. Code that fills, sorts or filters one
    // list must do the same to the other.
    TCardRoomRuleAry Rules;
    // Signed so that it can hold -1, which travels as four FF bytes. A new object starts at 0, not
    // at -1, so an answer meaning "none" has to set it explicitly.
    int32_t RoomId = 0;

    template <class V> void Fields(V &v)
    {
        // One u32 count covers both lists, and the elements alternate: for two rooms the order is
        // count 2, room 0, rule 0, room 1, rule 1. Two Array32 calls would send two counts and all
        // rooms before the first rule.
        v.Interleaved32(Rooms, Rules);
        v(RoomId);
    }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

class TCardEnterRoomPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardEnterRoomPacket, 0x5005)
    uint32_t UserId = 0;
    uint32_t RoomId = 0;
    std::string Password;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(RoomId);
        v(Password);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardEnterRoomAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardEnterRoomAckPacket, AckCommandId)
    std::vector<TCardUserInfo> Users;
    TIntegerArray Ints;
    std::vector<TCardTabMstStateMini> TableStates;

    template <class V> void Fields(V &v)
    {
        // Three arrays back to back, each with its own u32 count, so their lengths may differ and
        // each one starts where the one before it ends. With all three empty this part is 12 zero
        // bytes.
        v.Array32(Users);
        v.Array32(Ints);
        v.Array32(TableStates);
    }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

class TCardUserSitPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUserSitPacket, 0x5007)
    uint32_t UserId = 0;
    uint8_t SitKind = 0;
    int32_t Table = 0;
    int32_t Chair = 0;
    TCardUserFirstEnterTableRule Rule;

    // The one-byte SitKind puts Table at offset 5, Chair at 9 and Rule at 13. A struct with
    // default alignment would not match these offsets, so the fields must go one by one.
    // TCardUserSitNotifyPacket inherits this list, so a change here alters the pushed message too.
    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(SitKind);
        v(Table);
        v(Chair);
        v(Rule);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardUserSitAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardUserSitAckPacket, AckCommandId)
    uint8_t Value1 = 0;
    int32_t Table = 0;
    int32_t Chair = 0;
    TCardUserFirstEnterTableRule Rule;

    // Ends like the request, with Table, Chair and Rule, but has no UserId, and Value1 stands
    // where the request has SitKind. The base's Result and Message come before all of these.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Table);
        v(Chair);
        v(Rule);
    }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

// UserId, Table and Chair: the kicked user's.
class TCardUserKickPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUserKickPacket, 0x500D)
    uint32_t UserId = 0;
    int32_t Table = 0;
    int32_t Chair = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Table);
        v(Chair);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// Adds no fields, so its body equals that of TCardBaseAckPacket; the separate class gives the kick
// answer a type of its own.
class TCardUserKickAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardUserKickAckPacket, AckCommandId)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

// Room and private chat: the font travels without underline and strike-out.
class TCardChatPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardChatPacket, 0x500F)
    uint32_t RoomId = 0;
    uint32_t FromUserId = 0;
    uint32_t ToUserId = 0;
    std::string FromUserName;
    std::string ToUserName;
    TChatFontStyle Font;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(RoomId);
        v(FromUserId);
        v(ToUserId);
        v(FromUserName);
        v(ToUserName);
        // Called on the font directly because v(Font) would visit the full set, as
        // TBattleChatPacket does. On reading, underline and strike-out are not taken from the
        // message. Using the full form here would make the reader take bytes of Text for font
        // fields.
        Font.ShortFields(v);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardFindChatUserPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardFindChatUserPacket, 0x5010)
    std::string UserName;

    template <class V> void Fields(V &v) { v(UserName); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardFindChatUserAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardFindChatUserAckPacket, AckCommandId)
    TBaseUserInfo BaseUserInfo;

    // Visited whatever Result says, so an answer for a user who was not found still has to carry a
    // complete record, or unpacking fails.
    template <class V> void Fields(V &v) { v(BaseUserInfo); }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

class TCardInviteUserPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardInviteUserPacket, 0x5011)
    uint32_t UserId = 0;
    uint32_t Value2 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Value2);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardGetUserNumPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardGetUserNumPacket, 0x5017)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// Game plug-in data: a u32 length and at most 65536 bytes.
class TCardPluginDataPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardPluginDataPacket, 0x5019)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::vector<uint8_t> Payload;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        // The limit is passed along with the field because the u32 length by itself could announce
        // up to 4294967295 bytes.
        v.Payload32(Payload, PluginDataMaxSize);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardBroadcastPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardBroadcastPacket, 0x501B)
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
class TCardBroadcastAckPacket : public TCardBaseAckPacket
{
public:
    ZU_MESSAGE(TCardBroadcastAckPacket, AckCommandId)
    int64_t GameBeans = 0;

    // Eight bytes, signed, because a balance may exceed what a u32 can hold (4294967295). It
    // follows the base's Message and so has no fixed offset.
    template <class V> void Fields(V &v) { v(GameBeans); }
    ZU_PACKET_FIELDS(TCardBaseAckPacket)
};

class TCardEnterRoomNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardEnterRoomNotifyPacket, 0x5021)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    TCardUserInfo User;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        // A single record without a count; the enter-room answer and TCardBeginGameNotifyPacket
        // send the same type as counted lists.
        v(User);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardLeaveRoomNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardLeaveRoomNotifyPacket, 0x5023)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// Count, then two arrays of Count u32 values, each carried as a string field.
class TCardUserNumNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUserNumNotifyPacket, 0x5025)
    uint32_t Count = 0;
    std::vector<uint32_t> First;
    std::vector<uint32_t> Second;

    template <class V> void Fields(V &v)
    {
        // Read before the arrays because both calls need it. For Count 0 the two string fields
        // still follow, each with at least its two length bytes.
        v(Count);
        v.IntsAsString(First, Count);
        v.IntsAsString(Second, Count);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardUserReadyNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUserReadyNotifyPacket, 0x5027)
    uint32_t Value1 = 0;

    template <class V> void Fields(V &v) { v(Value1); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// The pushed sit message: the sit request's body under its own command.
class TCardUserSitNotifyPacket : public TCardUserSitPacket
{
public:
    // There is no field list of its own here: reading and writing are inherited, and only the
    // command changes, from 0x5007 to 0x5029. Since every such object is also a
    // TCardUserSitPacket, code that tests types must check for this class first. A field added
    // here would not travel without a Fields template and its ZU_PACKET_FIELDS line.
    ZU_MESSAGE(TCardUserSitNotifyPacket, 0x5029)
};

class TCardUserBrokenNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUserBrokenNotifyPacket, 0x502B)
    uint32_t Value1 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardForceLeaveNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardForceLeaveNotifyPacket, 0x502F)
    uint32_t Value1 = 0;
    std::string Text1;
    std::string Text2;
    uint32_t Value4 = 0;

    // The two strings move Value4 about: with Text1 of 3 bytes and Text2 empty it starts at 4 + 5
    // + 2 = 11.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text1);
        v(Text2);
        v(Value4);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardGameStateNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardGameStateNotifyPacket, 0x5031)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

// A u32 count and count score records of 56 bytes as one raw block
// (TCardUserScoreReportAry), handed on untouched.
class TCardScoreReportNotifyPacket : public TBizTcpPacket
{
public:
    // Reports holds raw record bytes, so its size is a byte count and not a number of reports:
    // three reports make 168 bytes. Keep it a multiple of 56, and step through it by
    // CardScoreReportSize.
    ZU_MESSAGE(TCardScoreReportNotifyPacket, 0x5033)
    std::vector<uint8_t> Reports;
    uint8_t Value2 = 0;
    uint32_t Value3 = 0;

    template <class V> void Fields(V &v)
    {
        // For two reports the wire has the count 2, then 112 bytes, which puts Value2 at offset
        // 116 and Value3 at 117.
        v.Block(Reports, CardScoreReportSize);
        v(Value2);
        v(Value3);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardUpdateUserInfoNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardUpdateUserInfoNotifyPacket, 0x5035)
    TBaseUserInfo BaseUserInfo;

    // The same record as in TCardFindChatUserAckPacket, but as a push it has no Result or Message
    // in front.
    template <class V> void Fields(V &v) { v(BaseUserInfo); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardBroadcastNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardBroadcastNotifyPacket, 0x5037)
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

class TCardCleanTableNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardCleanTableNotifyPacket, 0x5039)
    uint32_t Value1 = 0;

    template <class V> void Fields(V &v) { v(Value1); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardSysMsgNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardSysMsgNotifyPacket, 0x503D)
    uint32_t Value1 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TCardBeginGameNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TCardBeginGameNotifyPacket, 0x503E)
    uint32_t Value1 = 0;
    uint8_t Value2 = 0;
    std::vector<TCardUserInfo> Users;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        // Value1 and Value2 take five bytes, so the user count is at offset 5 and the first user
        // at 9. The count is not range-checked, only held against the bytes left, so a message cut
        // short fails before the list is allocated.
        v.Array32(Users);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

} // namespace zu
