// The Login and Bulletin services of the gateway (UDP).
#include "ZnNetBusiness.h"
#include "ZnServerAddr.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinTime.h"

namespace zu {

namespace {
constexpr size_t PasswordDigestMax = 32;
constexpr int KeepAliveCopies = 3;
constexpr int LogOutCopies = 6;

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
    auto Ack = std::make_unique<TLoginAuthAckPacket>();
    int32_t Result = ReadUdpAnswer(Task, Ack);
    const auto *Request = dynamic_cast<const TLoginAuthPacket *>(Task->Packet.get());
    // A log-in by account number must be answered for that account: an
    // answer that names another user is not ours and counts as none. (A
    // log-in by name carries the tick count, which no answer repeats.)
    if (Result == 0 && (!Request || (Request->NonNumeric == 0 && Ack->BaseUserInfo.UserId != Request->UserId))) {
        Result = -1;
        Ack = std::make_unique<TLoginAuthAckPacket>();
    }
    // Only a successful answer may replace the session record; a refused or
    // damaged one leaves it as it was.
    if (Result == 0) {
        SelfInfo->SetBaseUserInfo(Ack->BaseUserInfo);
        SelfInfo->PasswordDigest = Request->PasswordDigest;
        SelfInfo->NextLevelExperience = Ack->NextLevelExperience;
        SelfInfo->VIPInfo = Ack->VIPInfo;
        SelfInfo->GameKeyList = Ack->GameKeyList;
        SelfInfo->VoucherName = Ack->VoucherName;
        SelfInfo->VoucherCount = Ack->VoucherCount;
        LoginSessionId = Ack->LoginSessionId;
    }
    EventList->FireLoginAuth(Result, Ack->Message, Ack->NextLevelExperience, Ack->CngUserInfoName, Ack->LoginSessionId);
}

void THvNetBusiness::SendLoginKeepAlive()
{
    if (LoginSessionId == 0)
        return;
    auto P = std::make_unique<TLoginKeepAlivePacket>();
    P->UserId = SelfInfo->GetUserID();
    P->LoginSessionId = LoginSessionId;
    P->InitHeader(TLoginKeepAlivePacket::Command, 0, P->UserId);
    SendUdpCopies(std::move(P), UdpAddrOf(LoginServers()), KeepAliveCopies);
}

void THvNetBusiness::SendLoginLogOut()
{
    if (LoginSessionId == 0)
        return;
    auto P = std::make_unique<TLoginLogOutPacket>();
    P->UserId = SelfInfo->GetUserID();
    P->LoginSessionId = LoginSessionId;
    P->InitHeader(TLoginLogOutPacket::Command, 0, P->UserId);
    SendUdpCopies(std::move(P), UdpAddrOf(LoginServers()), LogOutCopies);
}

void THvNetBusiness::HandleLoginForceOffline(const TLoginForceOfflinePacket &Packet)
{
    EventList->FireLoginForceOffline(Packet.Value1, Packet.Value2, Packet.Text1, Packet.Text2);
}

void THvNetBusiness::HandleLoginUserNumNotify(const TLoginUserNumNotifyPacket &Packet)
{
    EventList->FireLoginUserNumNotify(Packet.UserNum);
}

void THvNetBusiness::HandleLoginBroadNotify(const TLoginBroadNotifyPacket &Packet)
{
    EventList->FireLoginBroadNotify(Packet.Value1, Packet.Value2, Packet.Value3, Packet.Text);
}

namespace {
// Unpacks a pushed datagram and hands it on; one that does not unpack is
// dropped.
template <class TPush, class THandle> void HandlePush(const void *Data, int Length, THandle Handle)
{
    TPush P;
    if (P.TryDeserialize(Data, Length))
        Handle(P);
}
} // namespace

bool THvNetBusiness::DispatchLoginPush(uint32_t Command, const void *Data, int Length)
{
    switch (Command) {
    case TLoginForceOfflinePacket::Command:
        HandlePush<TLoginForceOfflinePacket>(Data, Length, [this](auto &P) { HandleLoginForceOffline(P); });
        return true;
    case TLoginUserNumNotifyPacket::Command:
        HandlePush<TLoginUserNumNotifyPacket>(Data, Length, [this](auto &P) { HandleLoginUserNumNotify(P); });
        return true;
    case TLoginBroadNotifyPacket::Command:
        HandlePush<TLoginBroadNotifyPacket>(Data, Length, [this](auto &P) { HandleLoginBroadNotify(P); });
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- Bulletin

// The Bulletin server is optional: every failure to reach it (no server in
// the list, network not started) leaves the request unsent and quiet.

void THvNetBusiness::SendBulletinAuth(uint32_t UserId)
{
    try {
        auto P = std::make_unique<TBulletinAuthPacket>();
        P->InitHeader(TBulletinAuthPacket::Command, 0, UserId);
        P->UserId = UserId;
        SendUdpRequest(std::move(P), UdpAddrOf(BulletinServers()), &THvNetBusiness::HandleBulletinAuthAck);
    } catch (const std::exception &) {
        Swallowed("THvNetBusiness::SendBulletinAuth");
    }
}

void THvNetBusiness::SendBulletinKeepAlive()
{
    if (BulletinSessionId == 0)
        return;
    try {
        auto P = std::make_unique<TBulletinKeepAlivePacket>();
        P->UserId = SelfInfo->GetUserID();
        P->BulletinSessionId = BulletinSessionId;
        P->InitHeader(TBulletinKeepAlivePacket::Command, 0, P->UserId);
        SendUdpCopies(std::move(P), UdpAddrOf(BulletinServers()), KeepAliveCopies);
    } catch (const std::exception &) {
        Swallowed("THvNetBusiness::SendBulletinKeepAlive");
    }
}

void THvNetBusiness::SendBulletinLogOut()
{
    if (BulletinSessionId == 0)
        return;
    try {
        auto P = std::make_unique<TBulletinLogOutPacket>();
        P->UserId = SelfInfo->GetUserID();
        P->BulletinSessionId = BulletinSessionId;
        P->InitHeader(TBulletinLogOutPacket::Command, 0, P->UserId);
        SendUdpCopies(std::move(P), UdpAddrOf(BulletinServers()), LogOutCopies);
    } catch (const std::exception &) {
        Swallowed("THvNetBusiness::SendBulletinLogOut");
    }
}

void THvNetBusiness::HandleBulletinAuthAck(TUdpTask *Task)
{
    auto Ack = std::make_unique<TBulletinAuthAckPacket>();
    const int32_t Result = ReadUdpAnswer(Task, Ack);
    if (Result == 0)
        BulletinSessionId = Ack->BulletinSessionId;
    EventList->FireBulletinAuth(Result, Ack->Message, Ack->BulletinSessionId);
}

void THvNetBusiness::HandleBulletinForceOffline(const TBulletinForceOfflinePacket &Packet)
{
    // Only the session it names ends: a stale message for an earlier session
    // must not log the current one out. Cleared, the main window's timer
    // logs in again.
    if (Packet.BulletinSessionId == BulletinSessionId)
        BulletinSessionId = 0;
    EventList->FireBulletinForceOffline(Packet.Value1, Packet.BulletinSessionId);
}

void THvNetBusiness::HandleBulletinBroadNotify(const TBulletinBroadNotifyPacket &Packet)
{
    EventList->FireBulletinBroadNotify(Packet.UserIds, Packet.Value2, Packet.Value3, Packet.Text);
}

bool THvNetBusiness::DispatchBulletinPush(uint32_t Command, const void *Data, int Length)
{
    switch (Command) {
    case TBulletinForceOfflinePacket::Command:
        HandlePush<TBulletinForceOfflinePacket>(Data, Length, [this](auto &P) { HandleBulletinForceOffline(P); });
        return true;
    case TBulletinBroadNotifyPacket::Command:
        HandlePush<TBulletinBroadNotifyPacket>(Data, Length, [this](auto &P) { HandleBulletinBroadNotify(P); });
        return true;
    default:
        return false;
    }
}

} // namespace zu
