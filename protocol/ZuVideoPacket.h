// Messages of the Video server (TCP). The two video data messages send
// their bodies unscrambled; every other message is scrambled as usual.
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Base of every Video answer: result and message.
class TVideoBaseAckPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TVideoAuthPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoAuthPacket, 0x4001)
    uint32_t Value1 = 0;
    TVideoUserInfo User;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(User);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TVideoAuthAckPacket : public TVideoBaseAckPacket
{
public:
    ZU_MESSAGE(TVideoAuthAckPacket, AckCommandId)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TVideoBaseAckPacket)
};

// Data: a u16 length and that many bytes; the buffer may be longer than the
// length (reading grows it, never shrinks it).
class TVideoVideoDataPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoVideoDataPacket, 0x4002)
    uint16_t DataLength = 0;
    std::vector<uint8_t> Data;

    template <class V> void Fields(V &v) { v.Data16(DataLength, Data); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
    // The video data travels unscrambled.
    void EncodeBody() override {}
    void DecodeBody() override {}
};

class TVideoUserEnterNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoUserEnterNotifyPacket, 0x400A)
    TVideoUserInfo User;

    template <class V> void Fields(V &v) { v(User); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TVideoUserLeaveNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoUserLeaveNotifyPacket, 0x400B)
    TVideoUserInfo User;

    template <class V> void Fields(V &v) { v(User); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TVideoUserVideoNotifyPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TVideoUserVideoNotifyPacket, 0x400C)
    TVideoUserInfo User;
    uint16_t DataLength = 0;
    std::vector<uint8_t> Data;

    template <class V> void Fields(V &v)
    {
        v(User);
        v.Data16(DataLength, Data);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
    // The video data travels unscrambled.
    void EncodeBody() override {}
    void DecodeBody() override {}
};

} // namespace zu
