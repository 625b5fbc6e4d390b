// The Battle service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"
#include "ZuPubUtils.h"

namespace zu {

namespace {
// The Battle server reads no longer password digest.
constexpr size_t BattleDigestMax = 32;

} // namespace

// ---------------------------------------------------------------- requests

void THvNetBusiness::SendBattleAuth(const TNetAddr &Addr)
{
    // A family never holds two connections.
    CloseBattleConnection();
    // BattleConnection is not set here: HandleBattleAuthAck passes it to SettleAuthConnection once
    // the server has answered.
    auto P = std::make_unique<TBattleAuthPacket>();
    P->InitHeader(TBattleAuthPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    // The digest is cut to its first 32 characters: one of 40 loses its last 8, a shorter one goes
    // out whole, and an empty one stays empty, since position 0 is valid for substr in any string.
    P->PasswordDigest = SelfInfo->PasswordDigest.substr(0, BattleDigestMax);
    P->MACAddress = GetMACAddress();
    // The packet moves into the call and P is empty afterwards, so its fields must be filled
    // before this line. The log-in goes to an address, while the other requests go on the
    // connection it leads to.
    SendTcpRequestTo(Addr, std::move(P), &THvNetBusiness::HandleBattleAuthAck);
}

void THvNetBusiness::SendBattleGetRoomList(const std::string &Text)
{
    // The hall waits for this answer: without a connection it learns that
    // there is none, as from a lost answer, once this call has returned (it
    // may set its waiting state after the call).
    if (BattleConnection == 0) {
        // The lambda captures only this, so the object must still exist when the event runs. Text
        // is dropped, since no request is sent.
        PostEvent([this] {
            // Same form as a failed answer in HandleBattleGetRoomListAck: a result of -1, a text
            // made by ConnectMessage from an empty message, and an empty room list. The listener
            // needs no separate case for it.
            EventList->FireBattleGetRoomList(-1, ConnectMessage(-1, {}), std::vector<TBattleRoomServerInfo>());
        });
        return;
    }
    auto P = std::make_unique<TBattleGetRoomListPacket>();
    P->InitHeader(TBattleGetRoomListPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    P->Text = Text;
    SendTcpRequestOn(BattleConnection, std::move(P), &THvNetBusiness::HandleBattleGetRoomListAck);
}

void THvNetBusiness::SendBattleEnterRoom(uint32_t RoomId, const std::string &Text)
{
    // Unlike the room list, a missing connection ends this quietly: no event is posted, so a
    // caller must not wait for FireBattleEnterRoom.
    if (BattleConnection == 0)
        return;
    auto P = std::make_unique<TBattleEnterRoomPacket>();
    P->InitHeader(TBattleEnterRoomPacket::Command, 0);
    P->UserId = SelfInfo->GetUserID();
    // BattleRoomId is left alone until the server agrees, so a refused request keeps the former
    // room as the current one.
    P->RoomId = RoomId;
    P->Text = Text;
    SendTcpRequestOn(BattleConnection, std::move(P), &THvNetBusiness::HandleBattleEnterRoomAck);
}

void THvNetBusiness::SendBattleChat(uint32_t ToUserId, const std::string &ToUserName, const TChatFontStyle &Font,
                                    const std::string &Text)
{
    if (BattleConnection == 0)
        return;
    auto P = std::make_unique<TBattleChatPacket>();
    P->InitHeader(TBattleChatPacket::Command, 0);
    // Chat goes to the last room whose entry was accepted. If that is room 5 and a request for
    // room 7 is still unanswered, the message carries 5.
    P->RoomId = BattleRoomId;
    P->FromUserId = SelfInfo->GetUserID();
    P->ToUserId = ToUserId;
    P->FromUserName = SelfInfo->GetUserName();
    P->ToUserName = ToUserName;
    P->Font = Font;
    P->Text = Text;
    // No handler is attached, so the caller gets no result for this message. Chat from the server
    // arrives separately, through DispatchBattlePush and HandleBattleChat.
    SendTcpNoReplyOn(BattleConnection, std::move(P));
}

void THvNetBusiness::SendBattleFightState(uint8_t State)
{
    if (BattleConnection == 0)
        return;
    auto P = std::make_unique<TBattleFightStatePacket>();
    P->InitHeader(TBattleFightStatePacket::Command, 0);
    // Taken from BattleRoomId as in SendBattleChat, so an enter request must have succeeded before
    // this names the right room.
    P->RoomId = BattleRoomId;
    P->UserId = SelfInfo->GetUserID();
    P->FightState = State;
    SendTcpNoReplyOn(BattleConnection, std::move(P));
}

void THvNetBusiness::SendBattleGetUserNum()
{
    // No answer is awaited: without a connection there is nothing to ask.
    if (BattleConnection == 0)
        return;
    auto P = std::make_unique<TBattleGetUserNumPacket>();
    P->InitHeader(TBattleGetUserNumPacket::Command, 0);
    SendTcpNoReplyOn(BattleConnection, std::move(P));
}

// ---------------------------------------------------------------- answers

void THvNetBusiness::HandleBattleAuthAck(TTcpTask *Task)
{
    std::unique_ptr<TBattleAuthAckPacket> Ack;
    // The fields of Ack are read below whatever Result is, so this relies on ReadTcpAnswer leaving
    // a packet in Ack on failure as well.
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // Settled before the event fires, so a listener that sends its next request on hearing of the
    // log-in meets BattleConnection in its final state.
    SettleAuthConnection(Task, Result == 0, BattleConnection);
    EventList->FireBattleAuth(Result, ConnectMessage(Result, Ack->Message), Ack->Value1);
}

void THvNetBusiness::HandleBattleGetRoomListAck(TTcpTask *Task)
{
    // When CheckDisconnect returns true the answer is not read and this handler fires no event.
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TBattleGetRoomListAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    EventList->FireBattleGetRoomList(Result, ConnectMessage(Result, Ack->Message), Ack->Rooms);
}

void THvNetBusiness::HandleBattleEnterRoomAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    std::unique_ptr<TBattleEnterRoomAckPacket> Ack;
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    if (Result == 0) {
        // The room number comes from the request kept in the task. With room 3 current and 8 asked
        // for, a result of 0 makes it 8 and any other result leaves 3. The cast yields null for a
        // packet of another class, and the room then stays as it was.
        if (const auto *Req = dynamic_cast<const TBattleEnterRoomPacket *>(Task->Packet.get()))
            BattleRoomId = Req->RoomId;
    }
    // Fired for refusals too, after BattleRoomId is updated, so chat sent in response already
    // names the new room. The message is passed as received, without ConnectMessage.
    EventList->FireBattleEnterRoom(Result, Ack->Message, Ack->Users);
}

// ---------------------------------------------------------------- pushed messages

bool THvNetBusiness::DispatchBattlePush(uint32_t Command, const void *Data, int Length)
{
    // Unpacks into the command's class (raising on damage) and hands it on.
    auto Deliver = [&]<class TMsg>(void (THvNetBusiness::*Handler)(const TMsg &)) {
        // TMsg is deduced from the parameter of the handler, so a case names only its handler and
        // cannot unpack the wrong class for it. P lives for this one call: whoever needs the data
        // later must copy it.
        TMsg P;
        // If this raises, the handler is not called and no event is fired for the push.
        UnpackNotify(P, Data, Length);
        (this->*Handler)(P);
        return true;
    };
    switch (Command) {
    case TBattleChatPacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleChat);
    case TBattleFightStatePacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleFightState);
    case TBattleEnterRoomNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleEnterRoomNotify);
    case TBattleLeaveRoomNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleLeaveRoomNotify);
    case TBattleUserNumNotifyPacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleUserNumNotify);
    case TBattleForceUserLeavePacket::Command:
        return Deliver(&THvNetBusiness::HandleBattleForceUserLeave);
    default:
        // False tells the caller that the command is not a Battle push known here. Data has not
        // been touched by then.
        return false;
    }
}

void THvNetBusiness::HandleBattleChat(const TBattleChatPacket &P)
{
    EventList->FireBattleChat(P.RoomId, P.FromUserId, P.ToUserId, P.FromUserName, P.ToUserName, P.Font, P.Text);
}

void THvNetBusiness::HandleBattleFightState(const TBattleFightStatePacket &P)
{
    EventList->FireBattleFightState(P.RoomId, P.UserId, P.FightState);
}

void THvNetBusiness::HandleBattleEnterRoomNotify(const TBattleEnterRoomNotifyPacket &P)
{
    EventList->FireBattleEnterRoomNotify(P.Value1, P.Value2, P.User);
}

void THvNetBusiness::HandleBattleLeaveRoomNotify(const TBattleLeaveRoomNotifyPacket &P)
{
    // Only reported: BattleRoomId is not changed, even if the notice concerns the player's own
    // room.
    EventList->FireBattleLeaveRoomNotify(P.Value1, P.Value2);
}

void THvNetBusiness::HandleBattleUserNumNotify(const TBattleUserNumNotifyPacket &P)
{
    EventList->FireBattleUserNumNotify(P.First, P.Second);
}

void THvNetBusiness::HandleBattleForceUserLeave(const TBattleForceUserLeavePacket &P)
{
    // Passes the notice on and does no more: the connection and BattleRoomId stay as they are, so
    // any leaving is up to the listener.
    EventList->FireBattleForceUserLeave(P.Value1, P.Text);
}

} // namespace zu
