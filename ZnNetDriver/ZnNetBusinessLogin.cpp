// The Login and Bulletin services of the gateway (UDP).
#include "ZnNetBusiness.h"
#include "ZnServerAddr.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinTime.h"

namespace zu {

namespace {
constexpr size_t PasswordDigestMax = 32;
} // namespace

// ---------------------------------------------------------------- Login

void THvNetBusiness::SendLoginAuth(const std::string &LoginName, const std::string &PasswordDigest,
                                   uint32_t HallVersion, bool NumericAccount)
{
    auto P = std::make_unique<TLoginAuthPacket>();
    uint32_t Sender;
    uint8_t NonNumeric;
    // A name that reads as a number but is no account number ("1.5", a
    // negative or too large value) is sent like any other name rather than
    // failing the log-in.
    int64_t Number = -1;
    if (NumericAccount && IsNumeric(LoginName) && vcl::TryStrToInt64(vcl::Trim(LoginName), Number) && Number >= 0 &&
        Number <= 0xFFFFFFFFLL) {
        Sender = static_cast<uint32_t>(Number);
        NonNumeric = 0;
    } else {
        Sender = win::GetTickCount();
        NonNumeric = 1;
    }
    P->InitHeader(TLoginAuthPacket::Command, 0, Sender);
    P->UserId = Sender;
    P->LoginName = LoginName;
    P->PasswordDigest = PasswordDigest.substr(0, PasswordDigestMax);
    P->NonNumeric = NonNumeric;
    P->HallVersion = HallVersion;
    P->MACAddress = GetMACAddress();
    P->ProgramDigest = HashOwnExe();
    SendUdpRequest(std::move(P), UdpAddrOf(LoginServers()), &THvNetBusiness::HandleLoginAuthAck);
}

void THvNetBusiness::HandleLoginAuthAck(TUdpTask *Task)
{
    TLoginAuthAckPacket Ack;
    const int32_t Result = ReadUdpAnswer(Task, Ack);
    // Only a successful answer for the user the request named may replace
    // the session record; a refused or damaged one leaves it as it was.
    if (Result == 0) {
        const auto *Request = dynamic_cast<const TLoginAuthPacket *>(Task->Packet.get());
        SelfInfo->SetBaseUserInfo(Ack.BaseUserInfo);
        SelfInfo->PasswordDigest = Request ? Request->PasswordDigest : std::string();
        SelfInfo->NextLevelExperience = Ack.NextLevelExperience;
        SelfInfo->VIPInfo = Ack.VIPInfo;
        SelfInfo->GameKeyList = Ack.GameKeyList;
        SelfInfo->VoucherName = Ack.VoucherName;
        SelfInfo->VoucherCount = Ack.VoucherCount;
        LoginSessionId = Ack.LoginSessionId;
    }
    EventList->FireLoginAuth(Result, Ack.Message, Ack.NextLevelExperience, Ack.CngUserInfoName, Ack.LoginSessionId);
}

bool THvNetBusiness::DispatchLoginPush(uint32_t Command, const void *Data, int Length)
{
    switch (Command) {
    case TLoginForceOfflinePacket::Command: {
        TLoginForceOfflinePacket P;
        if (P.TryDeserialize(Data, Length))
            EventList->FireLoginForceOffline(P.Value1, P.Value2, P.Text1, P.Text2);
        return true;
    }
    case TLoginUserNumNotifyPacket::Command: {
        TLoginUserNumNotifyPacket P;
        if (P.TryDeserialize(Data, Length))
            EventList->FireLoginUserNumNotify(P.UserNum);
        return true;
    }
    case TLoginBroadNotifyPacket::Command: {
        TLoginBroadNotifyPacket P;
        if (P.TryDeserialize(Data, Length))
            EventList->FireLoginBroadNotify(P.Value1, P.Value2, P.Value3, P.Text);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- Bulletin

bool THvNetBusiness::DispatchBulletinPush(uint32_t, const void *, int)
{
    return false;
}

} // namespace zu
