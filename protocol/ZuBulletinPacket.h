// Messages of the Bulletin server (UDP).
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Base of every Bulletin answer: result and message right after the header.
class TBulletinBaseAckPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TBulletinAuthPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinAuthPacket, 0x8001)
    uint32_t UserId = 0;

    template <class V> void Fields(V &v) { v(UserId); }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TBulletinAuthAckPacket : public TBulletinBaseAckPacket
{
public:
    ZU_MESSAGE(TBulletinAuthAckPacket, AckCommandId)
    uint32_t BulletinSessionId = 0;

    // The session id has no fixed offset, since the base's Message precedes it: with a 5-byte
    // Message it starts 4 + 2 + 5 = 11 bytes after the header.
    template <class V> void Fields(V &v) { v(BulletinSessionId); }
    ZU_PACKET_FIELDS(TBulletinBaseAckPacket)
};

class TBulletinKeepAlivePacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinKeepAlivePacket, 0x8005)
    uint32_t UserId = 0;
    uint32_t BulletinSessionId = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(BulletinSessionId);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

// The body is the same eight bytes as in TBulletinKeepAlivePacket, so only the command, 0x8003
// against 0x8005, separates a log-out from a keep-alive.
class TBulletinLogOutPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinLogOutPacket, 0x8003)
    uint32_t UserId = 0;
    uint32_t BulletinSessionId = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(BulletinSessionId);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TBulletinForceOfflinePacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinForceOfflinePacket, 0x8007)
    uint32_t Value1 = 0;
    uint32_t BulletinSessionId = 0;

    // Also two u32 values with the session id second, at offset 4, as in the keep-alive and
    // log-out messages.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(BulletinSessionId);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TBulletinBroadNotifyPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TBulletinBroadNotifyPacket, 0x8009)
    TIntegerArray UserIds; // u16 count, then the ids
    uint32_t Value2 = 0;
    uint32_t Value3 = 0;
    std::string Text;

    template <class V> void Fields(V &v)
    {
        // The count width is chosen by this call, not by TIntegerArray: the Card server's
        // enter-room answer sends the same type through Array32. A u16 count stops at 65535 ids,
        // and Value2 can be found only after all the ids have been read.
        v.Array16(UserIds);
        v(Value2);
        v(Value3);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

} // namespace zu
