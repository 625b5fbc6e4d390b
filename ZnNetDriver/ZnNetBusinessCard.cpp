// The Card service of the gateway (its kept TCP connection).
#include "ZnNetBusiness.h"
#include "ZuPubUtils.h"

namespace zu {

// ---------------------------------------------------------------- requests

void THvNetBusiness::SendCardAuth(const TNetAddr &Addr)
{
    // The former connection goes first, because the new log-in runs on a connection of its own and
    // its answer settles CardConnection afresh.
    CloseCardConnection();
    auto P = NewTcpRequest<TCardAuthPacket>();
    P->UserId = SelfInfo->GetUserID();
    // The digest goes out at full length here, while SendBattleAuth cuts it to 32 characters.
    P->PasswordDigest = SelfInfo->PasswordDigest;
    P->MACAddress = GetMACAddress();
    SendTcpRequestTo(Addr, std::move(P), &THvNetBusiness::HandleCardAuthAck);
}

void THvNetBusiness::SendCardGetRoomList(const std::string &Text)
{
    // Without a connection this returns with no event, unlike SendBattleGetRoomList, which posts a
    // failure. A caller must not wait for FireCardGetRoomList in that case.
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardGetRoomListPacket>();
    P->UserId = SelfInfo->GetUserID();
    P->Text = Text;
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardGetRoomListAck);
}

void THvNetBusiness::SendCardEnterRoom(uint32_t RoomId, const std::string &Password)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardEnterRoomPacket>();
    P->UserId = SelfInfo->GetUserID();
    P->RoomId = RoomId;
    P->Password = Password;
    // CardRoomId changes only in HandleCardEnterRoomAck, which reads the room number back from
    // this request. Until then chat still goes to the former room.
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardEnterRoomAck);
}

void THvNetBusiness::SendCardUserSit(uint8_t SitKind, uint32_t Table, uint32_t Chair,
                                     const TCardUserFirstEnterTableRule &Rule)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardUserSitPacket>();
    P->UserId = SelfInfo->GetUserID();
    P->SitKind = SitKind;
    // The packet holds signed numbers, so 0xFFFFFFFF from the caller becomes -1. In the answer,
    // HandleCardUserSitAck treats -1 as no place given.
    P->Table = static_cast<int32_t>(Table);
    P->Chair = static_cast<int32_t>(Chair);
    P->Rule = Rule;
    // The handler reads SitKind, Table and Chair back from this packet, so they must hold what the
    // caller asked for when it is sent.
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardUserSitAck);
}

void THvNetBusiness::SendCardUserKick(const TCardUserInfo &User)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardUserKickPacket>();
    // This is the user to be removed, not the sender as in the sit and enter requests. Table and
    // chair come from the same record, so the caller should pass a current one.
    P->UserId = User.BaseUserInfo.UserId;
    P->Table = User.Table;
    P->Chair = User.Chair;
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardUserKickAck);
}

void THvNetBusiness::SendCardFindChatUser(const std::string &UserName)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardFindChatUserPacket>();
    P->UserName = UserName;
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardFindChatUserAck);
}

void THvNetBusiness::SendCardBroadcast(uint32_t A, uint32_t B, const std::string &Text)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardBroadcastPacket>();
    // Both values and the text are needed again later: HandleCardBroadcastAck takes them from this
    // request to tell the listener which broadcast was answered.
    P->Value1 = A;
    P->Value2 = B;
    P->Text = Text;
    SendTcpRequestOn(CardConnection, std::move(P), &THvNetBusiness::HandleCardBroadcastAck);
}

void THvNetBusiness::SendCardChat(uint32_t ToUserId, const std::string &ToUserName, const TChatFontStyle &Font,
                                  const std::string &Text)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardChatPacket>();
    // The last room whose entry the server accepted. With room 5 entered and room 7 still
    // unanswered, the message carries 5.
    P->RoomId = CardRoomId;
    P->FromUserId = SelfInfo->GetUserID();
    P->FromUserName = SelfInfo->GetUserName();
    P->ToUserId = ToUserId;
    P->ToUserName = ToUserName;
    P->Font = Font; // underline and strike-out are not on the wire
    P->Text = Text;
    SendTcpNoReplyOn(CardConnection, std::move(P));
}

void THvNetBusiness::SendCardInviteUser(uint32_t A, const std::string &Text)
{
    if (CardConnection == 0)
        return;
    auto P = NewTcpRequest<TCardInviteUserPacket>();
    P->UserId = SelfInfo->GetUserID();
    P->Value2 = A;
    P->Text = Text;
    // Sent without a handler, so the caller learns nothing about the outcome. An invitation from
    // the server comes in through HandleCardInviteUser.
    SendTcpNoReplyOn(CardConnection, std::move(P));
}

void THvNetBusiness::SendCardGetUserNum()
{
    if (CardConnection == 0)
        return;
    SendTcpNoReplyOn(CardConnection, NewTcpRequest<TCardGetUserNumPacket>());
}

void THvNetBusiness::SendCardPluginData(uint32_t A, uint32_t B, uint32_t Length, const void *Data)
{
    // The connection is tested before the arguments, so a bad length raises only while connected
    // and is ignored otherwise.
    if (CardConnection == 0)
        return;
    // The server's buffer holds 65536 bytes: more would be cut or overrun.
    if (Length > PluginDataMaxSize || (Length > 0 && !Data))
        throw vcl::Exception("数据包打包错误");
    auto P = NewTcpRequest<TCardPluginDataPacket>();
    P->Value1 = A;
    P->Value2 = B;
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    // A length of 0 with a null pointer passes the check above and gives an empty payload, since
    // adding 0 to null is allowed. A length of 10 with null has already raised. The bytes are
    // copied, so the caller may reuse its buffer after the call.
    P->Payload.assign(Bytes, Bytes + Length);
    SendTcpNoReplyOn(CardConnection, std::move(P));
}

// ---------------------------------------------------------------- answers

void THvNetBusiness::HandleCardAuthAck(TTcpTask *Task)
{
    // The request ran on a connection of its own, stored nowhere yet: a
    // socket error there is a failed log-in, reported as one.
    auto Ack = std::make_unique<TCardAuthAckPacket>();
    // On a socket error ReadTcpAnswer is skipped and Ack stays the default packet made above. That
    // is why it is created in advance: the event below reads its fields in either case.
    const int32_t Result = Task->SocketError ? -1 : ReadTcpAnswer(Task, Ack);
    // Must come before the event, so that a listener asking for the room list at once is not
    // turned away by a CardConnection that is still to be settled.
    SettleAuthConnection(Task, Result == 0, CardConnection);
    EventList->FireCardAuth(Result, ConnectMessage(Result, Ack->Message), Ack->Value1, Ack->AuthPairs);
}

void THvNetBusiness::HandleCardGetRoomListAck(TTcpTask *Task)
{
    // A true result ends the handler here, with the answer unread and no event fired from it. The
    // log-in handler has no such test, as it reports a socket error itself.
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardGetRoomListAckPacket>();
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // The event is fired on failure as well, so a listener has to look at Result before it uses
    // the rooms and rules.
    EventList->FireCardGetRoomList(Result, ConnectMessage(Result, Ack->Message), Ack->Rooms, Ack->Rules, Ack->RoomId);
}

void THvNetBusiness::HandleCardEnterRoomAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardEnterRoomAckPacket>();
    // Read before the room is stored, since only a result of 0 may change CardRoomId. With room 3
    // current and 8 asked for, a refusal leaves 3 in place.
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    if (Result == 0)
        if (const auto *Request = dynamic_cast<const TCardEnterRoomPacket *>(Task->Packet.get()))
            CardRoomId = Request->RoomId;
    // Comes after CardRoomId is set, so a chat line sent in response goes to the room just
    // entered.
    EventList->FireCardEnterRoom(Result, Ack->Message, Ack->Users, Ack->Ints, Ack->TableStates);
}

void THvNetBusiness::HandleCardUserSitAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardUserSitAckPacket>();
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // The request is still held by the task. The cast gives null if the packet is of another
    // class, and kind, table and chair then fall back to 0.
    const auto *Request = dynamic_cast<const TCardUserSitPacket *>(Task->Packet.get());
    const uint32_t SitKind = Request ? Request->SitKind : 0;
    // Starts with the place that was asked for. It is what gets reported unless the answer names
    // another one below.
    int32_t Table = Request ? Request->Table : 0;
    int32_t Chair = Request ? Request->Chair : 0;
    // The server picks the place only for a sit kind that asks it to.
    if (SitKind != 0 && Ack->Table != -1 && Ack->Chair != -1) {
        // Table and chair are replaced together or not at all. With kind 1 and 2/3 asked for, an
        // answer of 4/1 gives 4/1, while 4/-1 keeps 2/3. With kind 0 the place asked for stays,
        // whatever the answer holds.
        Table = Ack->Table;
        Chair = Ack->Chair;
    }
    // Fired for a refusal too, and then with a place the player did not get, so the listener must
    // test Result first.
    EventList->FireCardUserSit(Result, Ack->Message, SitKind, Table, Chair, Ack->Rule);
}

void THvNetBusiness::HandleCardUserKickAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardUserKickAckPacket>();
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    EventList->FireCardUserKick(Result, Ack->Message);
}

void THvNetBusiness::HandleCardFindChatUserAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardFindChatUserAckPacket>();
    const int32_t Result = ReadTcpAnswer(Task, Ack);
    // The user record is passed on whatever the result, so it means something only when Result
    // reports success.
    EventList->FireCardFindChatUser(Result, Ack->Message, Ack->BaseUserInfo);
}

void THvNetBusiness::HandleCardBroadcastAck(TTcpTask *Task)
{
    if (CheckDisconnect(Task))
        return;
    auto Ack = std::make_unique<TCardBroadcastAckPacket>();
    // Kept apart from Result, because a refusal can still have a readable body. Without this flag,
    // an answer that could not be unpacked would overwrite the balance with the value of a default
    // packet.
    bool Unpacked = false;
    const int32_t Result = ReadTcpAnswer(Task, Ack, &Unpacked);
    // A refused broadcast carries the server's current balance too.
    if (Unpacked)
        SelfInfo->BaseUserInfo.GameBeans = Ack->GameBeans;
    // The listener gets back what was sent, taken from the request. If the cast fails it gets 0, 0
    // and an empty text.
    const auto *Request = dynamic_cast<const TCardBroadcastPacket *>(Task->Packet.get());
    EventList->FireCardBroadcast(Result, Ack->Message, Request ? Request->Value1 : 0, Request ? Request->Value2 : 0,
                                 Request ? Request->Text : std::string());
}

// ---------------------------------------------------------------- pushes

namespace {
// Unpacks a push of class T (raising on damage) and hands it to Handle.
template <class T, class H> bool Deliver(const void *Data, int Length, H Handle)
{
    // Lives only until Handle returns. Handlers and listeners receive references into it, so
    // anything needed later must be copied.
    T P;
    // If this raises, Handle is not run, so a damaged push fires no event.
    THvNetBusiness::UnpackNotify(P, Data, Length);
    Handle(P);
    return true;
}
} // namespace

bool THvNetBusiness::DispatchCardPush(uint32_t Command, const void *Data, int Length)
{
// Makes one case that unpacks Class and returns, so no case falls through to the next. The lambda
// captures only this and runs before Deliver returns. Undefined again after the switch to keep the
// name local.
#define CARD_PUSH(Class, Handler)                                                                                      \
    case Class::Command:                                                                                               \
        return Deliver<Class>(Data, Length, [this](const Class &P) { Handler(P); });
    switch (Command) {
        // A new push needs a line here and a handler that accepts its class. Two classes with the
        // same Command value do not compile, as a switch rejects duplicate cases.
        CARD_PUSH(TCardChatPacket, HandleCardChat)
        CARD_PUSH(TCardInviteUserPacket, HandleCardInviteUser)
        CARD_PUSH(TCardPluginDataPacket, HandleCardPluginData)
        CARD_PUSH(TCardEnterRoomNotifyPacket, HandleCardEnterRoomNotify)
        CARD_PUSH(TCardLeaveRoomNotifyPacket, HandleCardLeaveRoomNotify)
        CARD_PUSH(TCardUserNumNotifyPacket, HandleCardUserNumNotify)
        CARD_PUSH(TCardUserReadyNotifyPacket, HandleCardUserReadyNotify)
        CARD_PUSH(TCardUserSitNotifyPacket, HandleCardUserSitNotify)
        CARD_PUSH(TCardUserBrokenNotifyPacket, HandleCardUserBrokenNotify)
        CARD_PUSH(TCardForceLeaveNotifyPacket, HandleCardForceLeaveNotify)
        CARD_PUSH(TCardGameStateNotifyPacket, HandleCardGameStateNotify)
        CARD_PUSH(TCardScoreReportNotifyPacket, HandleCardScoreReportNotify)
        CARD_PUSH(TCardUpdateUserInfoNotifyPacket, HandleCardUpdateUserInfoNotify)
        CARD_PUSH(TCardBroadcastNotifyPacket, HandleCardBroadcastNotify)
        CARD_PUSH(TCardCleanTableNotifyPacket, HandleCardCleanTableNotify)
        CARD_PUSH(TCardSysMsgNotifyPacket, HandleCardSysMsgNotify)
        CARD_PUSH(TCardBeginGameNotifyPacket, HandleCardBeginGameNotify)
    default:
        // Data is not read for an unknown command. False lets the caller tell it from a push that
        // was delivered.
        return false;
    }
#undef CARD_PUSH
}

void THvNetBusiness::HandleCardChat(const TCardChatPacket &P)
{
    // P is const, so the font is copied before it is changed. The two flags are not sent, so they
    // are set to 0 here to give the listener a definite value.
    TChatFontStyle Font = P.Font;
    Font.Underline = 0;
    Font.StrikeOut = 0;
    EventList->FireCardChat(P.RoomId, P.FromUserId, P.ToUserId, P.FromUserName, P.ToUserName, Font, P.Text);
}

void THvNetBusiness::HandleCardInviteUser(const TCardInviteUserPacket &P)
{
    EventList->FireCardInviteUser(P.UserId, P.Value2, P.Text);
}

void THvNetBusiness::HandleCardPluginData(const TCardPluginDataPacket &P)
{
    // The pointer leads into the payload owned by P, which is gone once Deliver returns: a
    // listener must copy the bytes to keep them. With a length of 0 the pointer may be null.
    EventList->FireCardPluginData(P.Value1, P.Value2, static_cast<uint32_t>(P.Payload.size()), P.Payload.data());
}

void THvNetBusiness::HandleCardEnterRoomNotify(const TCardEnterRoomNotifyPacket &P)
{
    EventList->FireCardEnterRoomNotify(P.Value1, P.Value2, P.User);
}

void THvNetBusiness::HandleCardLeaveRoomNotify(const TCardLeaveRoomNotifyPacket &P)
{
    // CardRoomId is not cleared here, so the room used by SendCardChat stays the same after this
    // notice.
    EventList->FireCardLeaveRoomNotify(P.Value1, P.Value2);
}

void THvNetBusiness::HandleCardUserNumNotify(const TCardUserNumNotifyPacket &P)
{
    EventList->FireCardUserNumNotify(P.First, P.Second);
}

void THvNetBusiness::HandleCardUserReadyNotify(const TCardUserReadyNotifyPacket &P)
{
    EventList->FireCardUserReadyNotify(P.Value1);
}

void THvNetBusiness::HandleCardUserSitNotify(const TCardUserSitNotifyPacket &P)
{
    // Table and chair are passed on exactly as received. The choice between asked and given place
    // belongs to HandleCardUserSitAck alone.
    EventList->FireCardUserSitNotify(P.UserId, P.SitKind, P.Table, P.Chair, P.Rule);
}

void THvNetBusiness::HandleCardUserBrokenNotify(const TCardUserBrokenNotifyPacket &P)
{
    EventList->FireCardUserBrokenNotify(P.Value1, P.Text);
}

void THvNetBusiness::HandleCardForceLeaveNotify(const TCardForceLeaveNotifyPacket &P)
{
    // Only reports the notice: neither CardConnection nor CardRoomId changes, so reacting to it is
    // left to the listener.
    EventList->FireCardForceLeaveNotify(P.Value1, P.Text1, P.Text2, P.Value4);
}

void THvNetBusiness::HandleCardGameStateNotify(const TCardGameStateNotifyPacket &P)
{
    EventList->FireCardGameStateNotify(P.Value1, P.Value2);
}

void THvNetBusiness::HandleCardScoreReportNotify(const TCardScoreReportNotifyPacket &P)
{
    EventList->FireCardScoreReportNotify(P.Reports, P.Value2, P.Value3);
}

void THvNetBusiness::HandleCardUpdateUserInfoNotify(const TCardUpdateUserInfoNotifyPacket &P)
{
    // The notice may concern any user, and only the player's own record is kept here. It is stored
    // before the event, so a listener reading SelfInfo sees the new data. This writes the same
    // BaseUserInfo whose GameBeans HandleCardBroadcastAck updates.
    if (SelfInfo->IsSelf(P.BaseUserInfo.UserId))
        SelfInfo->SetBaseUserInfo(P.BaseUserInfo);
    EventList->FireCardUpdateUserInfoNotify(P.BaseUserInfo);
}

void THvNetBusiness::HandleCardBroadcastNotify(const TCardBroadcastNotifyPacket &P)
{
    EventList->FireCardBroadcastNotify(P.Value1, P.Value2, P.Text);
}

void THvNetBusiness::HandleCardCleanTableNotify(const TCardCleanTableNotifyPacket &P)
{
    EventList->FireCardCleanTableNotify(P.Value1);
}

void THvNetBusiness::HandleCardSysMsgNotify(const TCardSysMsgNotifyPacket &P)
{
    EventList->FireCardSysMsgNotify(P.Value1, P.Text);
}

void THvNetBusiness::HandleCardBeginGameNotify(const TCardBeginGameNotifyPacket &P)
{
    // The user list belongs to the unpacked packet and is valid only during this delivery.
    EventList->FireCardBeginGameNotify(P.Value1, P.Value2, P.Users);
}

} // namespace zu
