// Messages of the Battle server (TCP). Counts are u32, used as read (and
// held against the bytes left).
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Base of every Battle answer: result and message.
class TBattleBaseAckPacket : public TBizTcpPacket
{
public:
    // Answer classes name AckCommandId where requests and pushes carry a number of their own, so
    // the command does not tell one kind of answer from another; the receiver has to know by other
    // means which class to unpack into.
    ZU_MESSAGE(TBattleBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    // One template serves both directions: the visitor passed in decides whether a field is
    // written or read. The order of the v calls is therefore the wire order, and swapping two of
    // them changes building and unpacking alike.
    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleAuthPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleAuthPacket, 0x1001)
    uint32_t UserId = 0;
    std::string PasswordDigest;
    std::string MACAddress;

    // UserId takes 4 bytes, and each string a 16-bit length plus its bytes. With a 32-byte digest
    // and a 17-byte address the fields come to 4 + 34 + 19 = 57 bytes.
    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(PasswordDigest);
        v(MACAddress);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleAuthAckPacket : public TBattleBaseAckPacket
{
public:
    ZU_MESSAGE(TBattleAuthAckPacket, AckCommandId)
    uint8_t Value1 = 0;

    template <class V> void Fields(V &v) { v(Value1); }
    // Naming TBattleBaseAckPacket as the base, not TBizTcpPacket, is what puts Result and Message
    // in front of Value1.
    ZU_PACKET_FIELDS(TBattleBaseAckPacket)
};

class TBattleEnterRoomPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleEnterRoomPacket, 0x1003)
    uint32_t UserId = 0;
    uint32_t RoomId = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(RoomId);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleEnterRoomAckPacket : public TBattleBaseAckPacket
{
public:
    ZU_MESSAGE(TBattleEnterRoomAckPacket, AckCommandId)
    std::vector<TBattleUserInfo> Users;

    // Nothing here branches on Result, so a refusal must still bring the count, four zero bytes
    // when there are no users. A message that ends right after Message raises the unpack error.
    template <class V> void Fields(V &v) { v.Array32(Users); }
    ZU_PACKET_FIELDS(TBattleBaseAckPacket)
};

// Room chat; unlike the Card and Rush chat it carries all seven font fields.
class TBattleChatPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleChatPacket, 0x1005)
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
        v(Font);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleFightStatePacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleFightStatePacket, 0x1006)
    uint32_t RoomId = 0;
    uint32_t UserId = 0;
    uint8_t FightState = 0;

    // Nine bytes without padding: RoomId at 0, UserId at 4, FightState at 8. The room comes first
    // here, the reverse of TBattleEnterRoomPacket.
    template <class V> void Fields(V &v)
    {
        v(RoomId);
        v(UserId);
        v(FightState);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleGetRoomListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleGetRoomListPacket, 0x1007)
    uint32_t UserId = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleGetRoomListAckPacket : public TBattleBaseAckPacket
{
public:
    ZU_MESSAGE(TBattleGetRoomListAckPacket, AckCommandId)
    std::vector<TBattleRoomServerInfo> Rooms;

    template <class V> void Fields(V &v) { v.Array32(Rooms); }
    ZU_PACKET_FIELDS(TBattleBaseAckPacket)
};

class TBattleGetUserNumPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleGetUserNumPacket, 0x1009)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleEnterRoomNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleEnterRoomNotifyPacket, 0x100A)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    TBattleUserInfo User;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        // Exactly one user and so no count in front, while TBattleEnterRoomAckPacket lists the
        // same record type behind a u32 count.
        v(User);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleLeaveRoomNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleLeaveRoomNotifyPacket, 0x100B)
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
class TBattleUserNumNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleUserNumNotifyPacket, 0x100C)
    uint32_t Count = 0;
    std::vector<uint32_t> First;
    std::vector<uint32_t> Second;

    template <class V> void Fields(V &v)
    {
        // Count has to come first because both calls below take it. A string's length is 16 bits,
        // so at four bytes a value one array can hold at most 16383 values (65532 bytes).
        v(Count);
        v.IntsAsString(First, Count);
        v.IntsAsString(Second, Count);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TBattleForceUserLeavePacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TBattleForceUserLeavePacket, 0x100D)
    uint32_t Value1 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

} // namespace zu
