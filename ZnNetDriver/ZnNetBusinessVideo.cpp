// The Video service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"

namespace zu {

namespace {

// The largest piece of video data: its length travels in 16 bits.
constexpr uint32_t VideoDataMaxSize = 0xFFFF;

} // namespace

void THvNetBusiness::SendVideoAuth(const TNetAddr &Addr, uint32_t A, const TVideoUserInfo &User)
{
    CloseVideoConnection();
    auto P = std::make_unique<TVideoAuthPacket>();
    P->InitHeader(TVideoAuthPacket::Command, 0);
    P->Value1 = A;
    P->User = User;
    SendTcpRequestTo(Addr, std::move(P), &THvNetBusiness::HandleVideoAuthAck);
}

void THvNetBusiness::SendVideoData(const void *Data, uint32_t Length)
{
    if (VideoConnection == 0)
        return;
    // A longer piece would go out with a wrapped length and lose its bytes.
    if (Length > VideoDataMaxSize || (Length > 0 && !Data))
        throw vcl::Exception("数据包打包错误");
    auto P = std::make_unique<TVideoVideoDataPacket>();
    P->InitHeader(TVideoVideoDataPacket::Command, 0);
    P->DataLength = static_cast<uint16_t>(Length);
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    P->Data.assign(Bytes, Bytes + Length);
    // No answer: the completion only reports a lost connection.
    SendTcpNoReplyOn(VideoConnection, std::move(P));
}

void THvNetBusiness::HandleVideoAuthAck(TTcpTask *Task)
{
    // The request ran on a connection of its own, stored nowhere yet: a
    // socket error there is a failed log-in, reported as one.
    auto Ack = std::make_unique<TVideoAuthAckPacket>();
    const int32_t Result = Task->SocketError ? -1 : ReadTcpAnswer(Task, Ack);
    SettleAuthConnection(Task, Result == 0, VideoConnection);
    EventList->FireVideoAuth(Result, Result == -1 ? "无法连接到指定的服务器" : Ack->Message);
}

bool THvNetBusiness::DispatchVideoPush(uint32_t Command, const void *Data, int Length)
{
    switch (Command) {
    case TVideoUserEnterNotifyPacket::Command: {
        TVideoUserEnterNotifyPacket P;
        UnpackNotify(P, Data, Length);
        HandleVideoUserEnterNotify(P);
        return true;
    }
    case TVideoUserLeaveNotifyPacket::Command: {
        TVideoUserLeaveNotifyPacket P;
        UnpackNotify(P, Data, Length);
        HandleVideoUserLeaveNotify(P);
        return true;
    }
    case TVideoUserVideoNotifyPacket::Command: {
        TVideoUserVideoNotifyPacket P;
        UnpackNotify(P, Data, Length);
        HandleVideoUserVideoNotify(P);
        return true;
    }
    default:
        return false;
    }
}

void THvNetBusiness::HandleVideoUserEnterNotify(const TVideoUserEnterNotifyPacket &P)
{
    EventList->FireVideoUserEnterNotify(P.User);
}

void THvNetBusiness::HandleVideoUserLeaveNotify(const TVideoUserLeaveNotifyPacket &P)
{
    EventList->FireVideoUserLeaveNotify(P.User);
}

void THvNetBusiness::HandleVideoUserVideoNotify(const TVideoUserVideoNotifyPacket &P)
{
    EventList->FireVideoUserVideoNotify(P.User, P.Data.data(), P.DataLength);
}

} // namespace zu
