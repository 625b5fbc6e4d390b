// The Rush service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"
#include "ZuPubUtils.h"

namespace zu {

namespace {

// Runs the Rush service over one kept TCP connection, whose id is RushConnection; 0 means there is
// none. SendRushAuth closes the old connection and sends to an address, and HandleRushAuthAck
// settles the new connection before it reports the result. The other requests go out on that
// connection and do nothing without it, except SendRushEnterQueue, which posts a failure event.
// Their answer handlers first call CheckDisconnect, then read the answer, in two cases update
// SelfInfo, and fire an event. Messages pushed by the server enter through DispatchRushPush, which
// unpacks them by command.
template <class TReq> const TReq *RequestOf(const TTcpTask *Task)
{
    return Task ? dynamic_cast<const TReq *>(Task->Packet.get()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------- requests

void THvNetBusiness::SendRushAuth(const TNetAddr &Addr)
{
    // A family never holds two connections.
    CloseRushConnection();
    auto P = std::make_unique<TRushAuthPacket>();
    P->InitHeader(TRushAuthPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    // This digest is stored by HandleLoginAuthAck on success, so the log-in has to come before the
    // Rush authentication.
    P->PasswordDigest = SelfInfo->PasswordDigest;
    P->MACAddress = GetMACAddress();
    // Sent to an address rather than on RushConnection, which was just closed. Until
    // HandleRushAuthAck has run, the other Rush requests have no connection to go out on.
    SendTcpRequestTo(Addr, std::move(P), &THvNetBusiness::HandleRushAuthAck);
}

void THvNetBusiness::SendRushGetMatchInfo(const std::string &Text)
{
    // Without a connection the request is dropped quietly: no event fires, so a caller must not
    // wait for one.
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushGetMatchInfoPacket>();
    P->InitHeader(TRushGetMatchInfoPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    P->Text = Text;
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushGetMatchInfoAck);
}

void THvNetBusiness::SendRushGetLevelList()
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushGetLevelListPacket>();
    P->InitHeader(TRushGetLevelListPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushGetLevelListAck);
}

void THvNetBusiness::SendRushGetUserList()
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushGetUserListPacket>();
    P->InitHeader(TRushGetUserListPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushGetUserListAck);
}

void THvNetBusiness::SendRushGetUserCount()
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushGetUserCountPacket>();
    P->InitHeader(TRushGetUserCountPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushGetUserCountAck);
}

void THvNetBusiness::SendRushEnterQueue(uint32_t A, uint32_t B)
{
    // The frame waits for this answer: without a connection it learns that
    // there is none, as from a lost answer, once this call has returned (it
    // may set its waiting state after the call).
    if (RushConnection == 0) {
        // Result -1 with empty records stands for the missing answer. The lambda runs later and
        // uses this object then, so the object must still exist at that time.
        PostEvent([this] { EventList->FireRushEnterQueue(-1, std::string(), TRushLevelBaseInfo(), TRushUserInfo()); });
        return;
    }
    auto P = std::make_unique<TRushEnterQueuePacket>();
    P->InitHeader(TRushEnterQueuePacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    P->Value2 = A;
    P->Value3 = B;
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushEnterQueueAck);
}

void THvNetBusiness::SendRushLeaveQueue(uint32_t A)
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushLeaveQueuePacket>();
    P->InitHeader(TRushLeaveQueuePacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    P->Value2 = A;
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushLeaveQueueAck);
}

void THvNetBusiness::SendRushUserSit(uint8_t SitKind, uint32_t Table, uint32_t Chair)
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushUserSitPacket>();
    P->InitHeader(TRushUserSitPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    P->SitKind = SitKind;
    // The packet's field is signed, so a value above 0x7FFFFFFF turns negative: 0xFFFFFFFF is
    // stored as -1. HandleRushUserSitAck reports the signed values from this packet, so a listener
    // sees -1 too.
    P->Table = static_cast<int32_t>(Table);
    P->Chair = static_cast<int32_t>(Chair);
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushUserSitAck);
}

void THvNetBusiness::SendRushRefreshUserInfo(uint32_t A)
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushRefreshUserInfoPacket>();
    P->InitHeader(TRushRefreshUserInfoPacket::Command, 0);
    // Unlike most Rush requests this one does not add the own user id; it carries just the value
    // the caller gives.
    P->Value1 = A;
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushRefreshUserInfoAck);
}

void THvNetBusiness::SendRushBroadcast(uint32_t A, uint32_t B, const std::string &Text)
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushBroadcastPacket>();
    P->InitHeader(TRushBroadcastPacket::Command, 0);
    P->Value1 = A;
    P->Value2 = B;
    P->Text = Text;
    SendTcpRequestOn(RushConnection, std::move(P), &THvNetBusiness::HandleRushBroadcastAck);
}

void THvNetBusiness::SendRushIsDropRet()
{
    if (RushConnection == 0)
        return;
    auto P = std::make_unique<TRushIsDropRetPacket>();
    P->InitHeader(TRushIsDropRetPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    // No handler is registered, so the caller hears nothing back from this call.
    SendTcpNoReplyOn(RushConnection, std::move(P));
}

void THvNetBusiness::SendRushPluginData(uint32_t A, uint32_t B, uint32_t Length, const void *Data)
{
    // Checked ahead of the length, so without a connection even an oversized block returns quietly
    // instead of raising.
    if (RushConnection == 0)
        return;
    // Refused before anything is copied: the server would read no more.
    if (Length > PluginDataMaxSize || (Length != 0 && !Data))
        throw vcl::Exception("数据包打包错误");
    auto P = std::make_unique<TRushPluginDataPacket>();
    P->InitHeader(TRushPluginDataPacket::Command, 0);
    P->Value1 = A;
    P->Value2 = B;
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    // Copies the bytes, so the caller may reuse its buffer after the call. A length of exactly
    // PluginDataMaxSize still passes the check above, and a null Data with Length 0 gives an empty
    // payload.
    P->Payload.assign(Bytes, Bytes + Length);
    SendTcpNoReplyOn(RushConnection, std::move(P));
}

// ---------------------------------------------------------------- answers

void THvNetBusiness::HandleRushAuthAck(TTcpTask *Task)
{
    // Starts out null: ReadTcpAnswer has to put an object here on failure as well, since the event
    // below reads Ack whatever Result is. The other Rush handlers rely on the same.
    std::unique_ptr<TRushAuthAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // Must come before the event, so that a listener reacting to the result finds the connection
    // already settled, whether the log-in was accepted or refused.
    SettleAuthConnection(Task, Result == 0, RushConnection);
    EventList->FireRushAuth(Result, ConnectMessage(Result, Ack->Message), Ack->Value1);
}

void THvNetBusiness::HandleRushGetMatchInfoAck(TTcpTask *Task)
{
    // Has to come before the answer is read. When it returns true the handler stops here and the
    // event of this request does not fire.
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushGetMatchInfoAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // The message passes through ConnectMessage together with Result, as in HandleRushAuthAck; the
    // remaining answers hand on Ack->Message as it came.
    EventList->FireRushGetMatchInfo(Result, ConnectMessage(Result, Ack->Message), Ack->Match, Ack->Products);
}

void THvNetBusiness::HandleRushGetLevelListAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushGetLevelListAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    EventList->FireRushGetLevelList(Result, Ack->Message, Ack->Levels, Ack->Ints);
}

void THvNetBusiness::HandleRushGetUserListAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushGetUserListAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    EventList->FireRushGetUserList(Result, Ack->Message, Ack->Users);
}

void THvNetBusiness::HandleRushGetUserCountAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushGetUserCountAckPacket> Ack;
    // The event has no place for a Result, so it fires on success only; a failed count request
    // passes without a sign to the listener.
    if (ReadTcpAnswer(Task, Ack) == 0)
        EventList->FireRushGetUserCount(Ack->Counts);
}

void THvNetBusiness::HandleRushEnterQueueAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushEnterQueueAckPacket> Ack;
    // Kept apart from Result, because a refusal can be a well-formed answer: with a nonzero Result
    // and Unpacked true, the user record below is still taken over if it is the own one.
    bool Unpacked = false;
    const int32_t Result = ReadTcpAnswer(Task, Ack, &Unpacked);
    // Every answer that passed its checks carries the server's view of the
    // user (and with it the balances), refused ones too; a record of anyone
    // else (a refusal may carry an empty one) never replaces the own.
    if (Unpacked && SelfInfo->IsSelf(Ack->User.ExpUserInfo.BaseUserInfo.UserId))
        SelfInfo->SetBaseUserInfo(Ack->User.ExpUserInfo.BaseUserInfo);
    // Fired after SelfInfo is updated, so a listener that reads the own record during the event
    // sees the new balances.
    EventList->FireRushEnterQueue(Result, Ack->Message, Ack->LevelBaseInfo, Ack->User);
}

void THvNetBusiness::HandleRushLeaveQueueAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushLeaveQueueAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    EventList->FireRushLeaveQueue(Result, Ack->Message, Ack->LevelBaseInfo);
}

void THvNetBusiness::HandleRushUserSitAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushUserSitAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // Stands in when the request cannot be read back, so the event gets default seat values
    // instead of a null access. It is declared in the function's scope because Req may point to it
    // until the event has returned.
    const TRushUserSitPacket Empty;
    // The seat is reported from the request and not from the answer, so a refused sit still tells
    // the listener which table and chair were asked for.
    const TRushUserSitPacket *Req = RequestOf<TRushUserSitPacket>(Task);
    if (!Req)
        Req = &Empty;
    EventList->FireRushUserSit(Result, Ack->Message, Req->SitKind, Req->Table, Req->Chair);
}

void THvNetBusiness::HandleRushRefreshUserInfoAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushRefreshUserInfoAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // The user goes to the listener only. SelfInfo is not changed here, unlike in
    // HandleRushEnterQueueAck, even if the record is the own one.
    EventList->FireRushRefreshUserInfo(Result, Ack->Message, Ack->User);
}

void THvNetBusiness::HandleRushBroadcastAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TRushBroadcastAckPacket> Ack;
    // Stays false for an answer that could not be unpacked; the balance is then left alone instead
    // of being overwritten with the packet's default value.
    bool Unpacked = false;
    const int32_t Result = ReadTcpAnswer(Task, Ack, &Unpacked);
    // A refused broadcast carries the server's current balance too.
    if (Unpacked)
        SelfInfo->BaseUserInfo.GameBeans = Ack->GameBeans;
    const TRushBroadcastPacket Empty;
    const TRushBroadcastPacket *Req = RequestOf<TRushBroadcastPacket>(Task);
    if (!Req)
        Req = &Empty;
    // The values and the text come from the request, so the listener can tell which broadcast was
    // accepted or refused. The balance was written before this call.
    EventList->FireRushBroadcast(Result, Ack->Message, Req->Value1, Req->Value2, Req->Text);
}

// ---------------------------------------------------------------- pushed messages

bool THvNetBusiness::DispatchRushPush(uint32_t Command, const void *Data, int Length)
{
    // Unpacks into the command's class (raising on damage) and hands it on.
    auto Deliver = [&]<class TMsg>(void (THvNetBusiness::*Handler)(const TMsg &)) {
        // TMsg is deduced from the handler's parameter, so the handler passed in decides which
        // class the bytes are unpacked into.
        TMsg P;
        // If this raises, the handler is not called and the exception goes on to the caller of
        // DispatchRushPush. DispatchGameListPush differs: it drops damaged data without raising.
        UnpackNotify(P, Data, Length);
        (this->*Handler)(P);
        return true;
    };
    // Each case names a packet class for the command, while the handler picks the class that is
    // unpacked. The compiler does not compare the two, so a new case must pair them correctly by
    // hand.
    switch (Command) {
    case TRushLeaveMatchNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushLeaveMatchNotify);
    case TRushChatPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushChat);
    // The same class and command serve both directions: SendRushPluginData sends this packet and
    // the server may push it.
    case TRushPluginDataPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushPluginData);
    case TRushEnterMatchNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushEnterMatchNotify);
    case TRushUserStateNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushUserStateNotify);
    case TRushRaceStateNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushRaceStateNotify);
    case TRushUserBrokenNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushUserBrokenNotify);
    case TRushForceLeaveNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushForceLeaveNotify);
    case TRushScoreReportNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushScoreReportNotify);
    case TRushDropRetNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushDropRetNotify);
    case TRushRaceResultNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushRaceResultNotify);
    case TRushRaceResult2NotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushRaceResult2Notify);
    case TRushBroadcastNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleRushBroadcastNotify);
    default:
        // An unknown command is not an error here: nothing is unpacked, and the caller learns that
        // this service did not take the message.
        return false;
    }
}

void THvNetBusiness::HandleRushLeaveMatchNotify(const TRushLeaveMatchNotifyPacket &P)
{
    // The event takes the two values in the opposite order to the packet; keep the swap when
    // changing either side.
    EventList->FireRushLeaveMatchNotify(P.Value2, P.Value1);
}

void THvNetBusiness::HandleRushChat(const TRushChatPacket &P)
{
    // The Rush chat carries no underline or strike-out: both stay 0.
    EventList->FireRushChat(P.Value1, P.Value2, P.Text1, P.Text2, P.Font, P.Text);
}

void THvNetBusiness::HandleRushPluginData(const TRushPluginDataPacket &P)
{
    // The pointer is valid during the event only.
    EventList->FireRushPluginData(P.Value1, P.Value2, static_cast<uint32_t>(P.Payload.size()), P.Payload.data());
}

void THvNetBusiness::HandleRushEnterMatchNotify(const TRushEnterMatchNotifyPacket &P)
{
    EventList->FireRushEnterMatchNotify(P.Value1, P.User);
}

void THvNetBusiness::HandleRushUserStateNotify(const TRushUserStateNotifyPacket &P)
{
    EventList->FireRushUserStateNotify(P.Value1, P.Value2, P.Value3, P.LevelBaseInfo);
}

void THvNetBusiness::HandleRushRaceStateNotify(const TRushRaceStateNotifyPacket &P)
{
    EventList->FireRushRaceStateNotify(P.Users, P.Starting);
}

void THvNetBusiness::HandleRushUserBrokenNotify(const TRushUserBrokenNotifyPacket &P)
{
    EventList->FireRushUserBrokenNotify(P.Value1, P.Text);
}

void THvNetBusiness::HandleRushForceLeaveNotify(const TRushForceLeaveNotifyPacket &P)
{
    EventList->FireRushForceLeaveNotify(P.Value1, P.Text1, P.Text2);
}

void THvNetBusiness::HandleRushScoreReportNotify(const TRushScoreReportNotifyPacket &P)
{
    EventList->FireRushScoreReportNotify(P.Reports, P.Value2, P.Value3);
}

void THvNetBusiness::HandleRushDropRetNotify(const TRushDropRetNotifyPacket &P)
{
    EventList->FireRushDropRetNotify(P.Users, P.Value2);
}

void THvNetBusiness::HandleRushRaceResultNotify(const TRushRaceResultNotifyPacket &P)
{
    EventList->FireRushRaceResultNotify(P.User, P.Text);
}

void THvNetBusiness::HandleRushRaceResult2Notify(const TRushRaceResult2NotifyPacket &P)
{
    // Hands on the whole packet instead of single fields. It is a local object of the delivery in
    // DispatchRushPush and ends when this handler returns, so no reference to it may be kept
    // beyond that.
    EventList->FireRushRaceResult2Notify(P);
}

void THvNetBusiness::HandleRushBroadcastNotify(const TRushBroadcastNotifyPacket &P)
{
    // This is the pushed broadcast, separate from the answer to an own one in
    // HandleRushBroadcastAck; it leaves the balance in SelfInfo untouched.
    EventList->FireRushBroadcastNotify(P.Value1, P.Value2, P.Text);
}

} // namespace zu
