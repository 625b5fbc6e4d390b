// Messages of the Login server (UDP).
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Base of every Login answer: result and message right after the header.
class TLoginBaseAckPacket : public TBizUdpPacket
{
public:
    // TLoginAuthAckPacket declares the same AckCommandId, so the command id alone does not tell
    // which of the two classes an answer is.
    ZU_MESSAGE(TLoginBaseAckPacket, AckCommandId)
    int32_t Result = 0;
    std::string Message;

    // The order of these calls, not of the member declarations, sets the wire layout, for writing
    // and reading alike. With an empty Message the two fields take 4 + 2 = 6 bytes.
    template <class V> void Fields(V &v)
    {
        v(Result);
        v(Message);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginAuthPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TLoginAuthPacket, 0x2001)
    uint32_t UserId = 0; // the same value as the header's sender id
    std::string LoginName;
    std::string PasswordDigest; // at most 32 characters
    uint8_t NonNumeric = 0;     // 0: the login name was the number; 1: the tick count was
    uint32_t HallVersion = 0;
    std::string MACAddress;
    std::string ProgramDigest;

    template <class V> void Fields(V &v)
    {
        // With every string empty the body takes 4 + 2 + 2 + 1 + 4 + 2 + 2 = 17 bytes.
        v(UserId);
        v(LoginName);
        v(PasswordDigest);
        v(NonNumeric);
        v(HallVersion);
        v(MACAddress);
        v(ProgramDigest);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginAuthAckPacket : public TLoginBaseAckPacket
{
public:
    ZU_MESSAGE(TLoginAuthAckPacket, AckCommandId)
    TBaseUserInfo BaseUserInfo;
    int64_t NextLevelExperience = 0;
    TCngUserInfoName CngUserInfoName;
    uint32_t LoginSessionId = 0;
    TUserVIPInfo VIPInfo;
    std::string GameKeyList;
    std::string VoucherName;
    int64_t VoucherCount = 0;

    // Lists only this class's own fields: the generated ReadFields and WriteFields run the base's
    // first, so Result and Message come before BaseUserInfo. Naming them here again would put them
    // on the wire twice. There is no branch on Result, so a refusal is read with the same list.
    template <class V> void Fields(V &v)
    {
        v(BaseUserInfo);
        v(NextLevelExperience);
        v(CngUserInfoName);
        v(LoginSessionId);
        v(VIPInfo);
        v(GameKeyList);
        v(VoucherName);
        v(VoucherCount);
    }
    // The base named here must be the direct one; with TBizUdpPacket instead, Result and Message
    // would be skipped and each later field read from the wrong place.
    ZU_PACKET_FIELDS(TLoginBaseAckPacket)
};

// Keep-alive and log-out carry the same two fields.
class TLoginKeepAlivePacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TLoginKeepAlivePacket, 0x2003)
    uint32_t UserId = 0;
    uint32_t LoginSessionId = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(LoginSessionId);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginLogOutPacket : public TBizUdpPacket
{
public:
    // The body is laid out exactly as in TLoginKeepAlivePacket, 4 + 4 = 8 bytes, so the command id
    // has to tell them apart.
    ZU_MESSAGE(TLoginLogOutPacket, 0x2002)
    uint32_t UserId = 0;
    uint32_t LoginSessionId = 0;

    template <class V> void Fields(V &v)
    {
        v(UserId);
        v(LoginSessionId);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginForceOfflinePacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TLoginForceOfflinePacket, 0x2004)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text1;
    std::string Text2;

    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Text1);
        v(Text2);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginUserNumNotifyPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TLoginUserNumNotifyPacket, 0x2005)
    uint32_t UserNum = 0;

    template <class V> void Fields(V &v) { v(UserNum); }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

class TLoginBroadNotifyPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TLoginBroadNotifyPacket, 0x2006)
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    uint32_t Value3 = 0;
    std::string Text;

    // At least 3 * 4 + 2 = 14 bytes, the 2 being the length of an empty Text.
    template <class V> void Fields(V &v)
    {
        v(Value1);
        v(Value2);
        v(Value3);
        v(Text);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

} // namespace zu
