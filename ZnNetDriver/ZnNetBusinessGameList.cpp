// The GameList service of the gateway (TCP, one connection per request; UDP user numbers).
#include "ZnNetBusiness.h"
#include "ZnServerAddr.h"

namespace zu {

namespace {
// Asks the GameList servers for game lists, catalogs and a filter database, and hands the answers
// to EventList. A TCP request names its handler when it is sent; the handler gets the finished
// task, reads the answer through ReadGameListAnswer and fires one event, on failure as well. Ids
// that the event needs are taken back from the request packet kept in the task. User numbers take
// another path: the request goes out by UDP without a handler, and the numbers arrive through
// DispatchGameListPush.
constexpr int UserNumCopies = 1;
} // namespace

// ---------------------------------------------------------------- requests

void THvNetBusiness::SendGetBtGameList()
{
    SendTcpRequestTo(TcpAddrOf(GameListServers()), NewTcpRequest<TGameListGetBtGamelistPacket>(),
                     &THvNetBusiness::HandleGetBtGameListAck);
}

void THvNetBusiness::SendGetCdCatalog()
{
    SendTcpRequestTo(TcpAddrOf(GameListServers()), NewTcpRequest<TGameListGetCdCatalogPacket>(),
                     &THvNetBusiness::HandleGetCdCatalogAck);
}

void THvNetBusiness::SendGetWbCatalog()
{
    SendTcpRequestTo(TcpAddrOf(GameListServers()), NewTcpRequest<TGameListGetWbCatalogPacket>(),
                     &THvNetBusiness::HandleGetWbCatalogAck);
}

void THvNetBusiness::SendGetWbTypeList(uint32_t CatalogId)
{
    auto P = NewTcpRequest<TGameListGetWbTypeListPacket>();
    P->CatalogId = CatalogId;
    // Read when the request is built, so SelfInfo must already hold the user's record for the id
    // to mean anything.
    P->UserId = SelfInfo->GetUserID();
    SendTcpRequestTo(TcpAddrOf(GameListServers()), std::move(P), &THvNetBusiness::HandleGetWbTypeListAck);
}

void THvNetBusiness::SendGetWbGameList(uint32_t TypeId)
{
    auto P = NewTcpRequest<TGameListGetWbGameListPacket>();
    P->TypeId = TypeId;
    SendTcpRequestTo(TcpAddrOf(GameListServers()), std::move(P), &THvNetBusiness::HandleGetWbGameListAck);
}

void THvNetBusiness::SendGetSlCatalog()
{
    SendTcpRequestTo(TcpAddrOf(GameListServers()), NewTcpRequest<TGameListGetSlCatalogPacket>(),
                     &THvNetBusiness::HandleGetSlCatalogAck);
}

void THvNetBusiness::SendGetSlLinkList(uint32_t CatalogId)
{
    auto P = NewTcpRequest<TGameListGetSlLinkListPacket>();
    P->CatalogId = CatalogId;
    SendTcpRequestTo(TcpAddrOf(GameListServers()), std::move(P), &THvNetBusiness::HandleGetSlLinkListAck);
}

void THvNetBusiness::SendGetFilterDB(const std::string &Digest)
{
    auto P = NewTcpRequest<TGameListGetFilterDBPacket>();
    P->Digest = Digest;
    SendTcpRequestTo(TcpAddrOf(GameListServers()), std::move(P), &THvNetBusiness::HandleGetFilterDBAck);
}

void THvNetBusiness::SendGetGameUserNum(uint8_t Kind)
{
    auto P = std::make_unique<TGameListGetUserNumPacket>();
    // The header is filled by hand here, with GameListUserNumSenderId as the sender instead of the
    // user's own id.
    P->InitHeader(TGameListGetUserNumPacket::Command, 0, GameListUserNumSenderId);
    P->Kind = Kind;
    // No handler is passed, so a lost datagram is not reported to the caller; with UserNumCopies
    // at 1 there is no second copy to make up for it.
    SendUdpCopies(std::move(P), UdpAddrOf(GameListServers()), UserNumCopies);
}

// ---------------------------------------------------------------- answers

namespace {

// The request's own field, read from the packet the finished task holds.
template <class TRequest, class TGet> uint32_t RequestField(const TTcpTask *Task, TGet Get)
{
    // The cast gives null when the task holds no packet or one of another class. The caller then
    // gets 0, which it cannot tell from a request that really carried 0.
    const auto *Request = dynamic_cast<const TRequest *>(Task->Packet.get());
    return Request ? Get(*Request) : 0;
}
} // namespace

// Every GameList answer first closes and drops the connection its request
// opened; the connection is never used again.
template <class TAck> std::unique_ptr<TAck> THvNetBusiness::ReadGameListAnswer(TTcpTask *Task, int32_t &Result)
{
    TConnectionId Own = Task->ConnectionId;
    // Closing comes before reading, so the connection is given up even when the answer turns out
    // to be refused or damaged.
    CloseConnection(Own);
    // The handlers use the returned Ack without a null check whatever Result says, so an object
    // has to exist before the read.
    auto Ack = std::make_unique<TAck>();
    Result = ReadTcpAnswer(Task, Ack);
    return Ack;
}

void THvNetBusiness::HandleGetBtGameListAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetBtGamelistAckPacket>(Task, Result);
    // Fires for a failed answer too; a listener has to look at Result before it trusts the list.
    EventList->FireGetBtGameList(Result, Ack->BtGames);
}

void THvNetBusiness::HandleGetCdCatalogAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetCdCatalogAckPacket>(Task, Result);
    EventList->FireGetCdCatalog(Result, Ack->Catalogs, Ack->CdGames);
}

void THvNetBusiness::HandleGetWbCatalogAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetWbCatalogAckPacket>(Task, Result);
    EventList->FireGetWbCatalog(Result, Ack->Catalogs);
}

void THvNetBusiness::HandleGetWbTypeListAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetWbTypeListAckPacket>(Task, Result);
    // Taken from the request, so the event can name the catalog even if the answer failed: a
    // request for catalog 7 reports 7 with any Result.
    const uint32_t CatalogId =
        RequestField<TGameListGetWbTypeListPacket>(Task, [](const auto &R) { return R.CatalogId; });
    EventList->FireGetWbTypeList(Result, CatalogId, Ack->Types, Ack->Links);
}

void THvNetBusiness::HandleGetWbGameListAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetWbGameListAckPacket>(Task, Result);
    // As with the type list, the id comes from the request and lets a listener match the answer to
    // what it asked for.
    const uint32_t TypeId = RequestField<TGameListGetWbGameListPacket>(Task, [](const auto &R) { return R.TypeId; });
    EventList->FireGetWbGameList(Result, TypeId, Ack->Games);
}

void THvNetBusiness::HandleGetSlCatalogAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetSlCatalogAckPacket>(Task, Result);
    EventList->FireGetSlCatalog(Result, Ack->Catalogs);
}

void THvNetBusiness::HandleGetSlLinkListAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetSlLinkListAckPacket>(Task, Result);
    const uint32_t CatalogId =
        RequestField<TGameListGetSlLinkListPacket>(Task, [](const auto &R) { return R.CatalogId; });
    EventList->FireGetSlLinkList(Result, CatalogId, Ack->Links);
}

void THvNetBusiness::HandleGetFilterDBAck(TTcpTask *Task)
{
    int32_t Result;
    const auto Ack = ReadGameListAnswer<TGameListGetFilterDBAckPacket>(Task, Result);
    EventList->FireGetFilterDB(Result, Ack->Flag, Ack->FilterData);
}

// ---------------------------------------------------------------- pushes

void THvNetBusiness::HandleGameListUserNumNotify(const TGameListUserNumNotifyPacket &Packet)
{
    EventList->FireGameListUserNumNotify(Packet.Kind, Packet.UserNums);
}

bool THvNetBusiness::DispatchGameListPush(uint32_t Command, const void *Data, int Length)
{
    // False tells the caller that the command does not belong to this service and was left
    // untouched.
    if (Command != TGameListUserNumNotifyPacket::Command)
        return false;
    TGameListUserNumNotifyPacket P;
    if (P.TryDeserialize(Data, Length)) // a damaged datagram is dropped
        HandleGameListUserNumNotify(P);
    // True means the command was recognised, not that an event fired: a datagram that failed to
    // unpack ends here as well.
    return true;
}

} // namespace zu
