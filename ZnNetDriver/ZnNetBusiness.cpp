/*
 * Connects the program's requests and events to the network driver. Outgoing packets are
 * serialized and queued as driver tasks, whose completion callbacks lead back into member
 * handlers. Pushed packets are routed by sender address for UDP and by connection id for TCP to
 * the dispatch method of their family. Events reach listeners through a list of dispatchers that
 * may come and go while an event is being delivered. The four connection fields hold 0 when
 * unused, and the tasks carry this object as owner, so the destructor can cancel them before its
 * members go.
 */
#include "ZnNetBusiness.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ZnServerAddr.h"
#include "ZuCipher.h"
#include "ZuDebug.h"
#include "vcl/Thread.h"
#include "win/WinFiles.h"

namespace zu {

namespace {

// The list that default-constructed dispatchers join. It is not owned here, and the list's
// destructor clears it.
THvNetEventDisperList *GNetEventList = nullptr;
// Serials are handed out once and not reused, which lets IsListed tell two dispatchers apart even
// when they had the same address.
std::atomic<uint64_t> GNextSerial{1};

const char *const SlotNames[HvNetEventSlotCount] = {
#define HV_EVENT_NAME(Slot, Name, Params, Args) "On" #Name,
#define HV_RESERVED_NAME(Slot) "",
    HV_NET_EVENTS(HV_EVENT_NAME, HV_RESERVED_NAME)
#undef HV_EVENT_NAME
#undef HV_RESERVED_NAME
};

// The table must hold every slot once, in order.
constexpr int SlotNumbers[] = {
#define HV_EVENT_NUM(Slot, Name, Params, Args) Slot,
#define HV_RESERVED_NUM(Slot) Slot,
    HV_NET_EVENTS(HV_EVENT_NUM, HV_RESERVED_NUM)
#undef HV_EVENT_NUM
#undef HV_RESERVED_NUM
};
// SlotNames is indexed directly by slot number, so a swapped or missing entry would give wrong
// names. If slots 4 and 5 changed places, SlotNumbers[4] would be 5 and the build would stop here.
constexpr bool SlotsInOrder()
{
    for (int I = 0; I < HvNetEventSlotCount; ++I)
        if (SlotNumbers[I] != I)
            return false;
    return true;
}
static_assert(sizeof(SlotNumbers) / sizeof(SlotNumbers[0]) == HvNetEventSlotCount, "86 slots");
static_assert(SlotsInOrder(), "slots in order");

} // namespace

THvNetEventDisperList *GetNetEventList()
{
    return GNetEventList;
}

void SetNetEventList(THvNetEventDisperList *List)
{
    GNetEventList = List;
}

// ---------------------------------------------------------------- THvNetEventDisper

THvNetEventDisper::THvNetEventDisper() : THvNetEventDisper(GetNetEventList()) {}

// With a null list the dispatcher stays unlisted and gets no events until AddDisper is called.
THvNetEventDisper::THvNetEventDisper(THvNetEventDisperList *List) : FSerial(GNextSerial.fetch_add(1))
{
    if (List)
        List->AddDisper(this);
}

THvNetEventDisper::~THvNetEventDisper()
{
    if (FList)
        FList->RemoveDisper(this);
}

const char *THvNetEventDisper::SlotName(int Slot)
{
    if (Slot < 0 || Slot >= HvNetEventSlotCount)
        return "";
    return SlotNames[Slot];
}

bool THvNetEventDisper::SlotAssigned(int Slot) const
{
    // The event table expands to one case per slot, each testing whether that slot's member is
    // set. A number outside the table falls to the default and gives False.
    switch (Slot) {
#define HV_EVENT_CASE(Slot, Name, Params, Args)                                                                        \
    case Slot:                                                                                                         \
        return static_cast<bool>(On##Name);
#define HV_RESERVED_CASE(Slot)                                                                                         \
    case Slot:                                                                                                         \
        return static_cast<bool>(Reserved##Slot);
        HV_NET_EVENTS(HV_EVENT_CASE, HV_RESERVED_CASE)
#undef HV_EVENT_CASE
#undef HV_RESERVED_CASE
    default:
        return false;
    }
}

// ---------------------------------------------------------------- THvNetEventDisperList

THvNetEventDisperList::~THvNetEventDisperList()
{
    // Dispatchers are not owned by the list. Clearing their back pointer keeps their destructors
    // from calling into a list that is gone.
    for (THvNetEventDisper *D : FItems)
        D->FList = nullptr;
    FItems.clear();
    if (GNetEventList == this)
        GNetEventList = nullptr;
}

THvNetEventDisper *THvNetEventDisperList::GetItem(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < Count());
    return FItems[static_cast<size_t>(Index)];
}

void THvNetEventDisperList::AddDisper(THvNetEventDisper *Disper)
{
    // A dispatcher is in one list at a time: joining this one leaves the old one first, and
    // joining again changes neither its place nor the list.
    if (!Disper || Disper->FList == this)
        return;
    if (Disper->FList)
        Disper->FList->RemoveDisper(Disper);
    FItems.push_back(Disper);
    Disper->FList = this;
}

void THvNetEventDisperList::RemoveDisper(THvNetEventDisper *Disper)
{
    auto It = std::find(FItems.begin(), FItems.end(), Disper);
    if (It == FItems.end())
        return;
    FItems.erase(It);
    Disper->FList = nullptr;
}

// True only for the same object, not just the same address. If serial 7 was freed and serial 9 now
// lives at its address, asking for 7 gives False.
bool THvNetEventDisperList::IsListed(THvNetEventDisper *Disper, uint64_t Serial) const
{
    // The address alone could be a new dispatcher at a freed one's place.
    for (THvNetEventDisper *D : FItems)
        if (D == Disper)
            return D->FSerial == Serial;
    return false;
}

// Visits last to first over a snapshot, so handlers may add, remove or destroy dispatchers
// meanwhile. With A, B, C listed, C is visited first; if it removes B, B is skipped and A is still
// reached. A dispatcher added during the walk has to wait for the next event.
void THvNetEventDisperList::Walk(const std::function<void(THvNetEventDisper &)> &Visit)
{
    struct TEntry
    {
        THvNetEventDisper *Disper;
        uint64_t Serial;
    };
    std::vector<TEntry> Snapshot;
    Snapshot.reserve(FItems.size());
    for (THvNetEventDisper *D : FItems)
        Snapshot.push_back({D, D->FSerial});
    for (size_t I = Snapshot.size(); I-- > 0;) {
        if (IsListed(Snapshot[I].Disper, Snapshot[I].Serial))
            Visit(*Snapshot[I].Disper);
    }
}

// ================================================================ the gateway

THvNetBusiness::THvNetBusiness()
    : SelfInfo(std::make_unique<THvSelfInfo>()), EventList(std::make_unique<THvNetEventDisperList>())
{
}

THvNetBusiness::~THvNetBusiness()
{
    // events posted for later find it gone, even one served while it closes
    RevokeTrackers();
    // Nothing may escape a destructor; each step is on its own.
    for (TConnectionId *C : {&VideoConnection, &BattleConnection, &CardConnection, &RushConnection}) {
        try {
            CloseConnection(*C);
        } catch (...) {
            Swallowed("THvNetBusiness::~THvNetBusiness");
            *C = 0;
        }
    }
    // Closing the four connections forgets only the tasks on them. UDP tasks and requests on
    // connections not yet stored in a field also hold this object in their callbacks, so they are
    // cancelled by owner.
    if (TBizNetDriver *Driver = BizDriver()) {
        try {
            Driver->CancelUdpTasksOf(this);
            Driver->CancelTcpTasksOf(this);
        } catch (...) {
            Swallowed("THvNetBusiness::~THvNetBusiness");
        }
    }
    EventList.reset();
    SelfInfo.reset();
    // Detaching comes last because BizDriver finds the driver through this link, and the steps
    // above need it.
    SetDriver(nullptr);
}

TBizNetDriver *THvNetBusiness::BizDriver() const
{
    // Null both when no driver is set and when the driver is of another class.
    return dynamic_cast<TBizNetDriver *>(GetDriver());
}

// ---------------------------------------------------------------- connections

void THvNetBusiness::CloseConnection(TConnectionId &Connection)
{
    if (Connection == 0)
        return;
    // Connection refers to the field itself, so the id is copied and the field cleared before the
    // drop. Code that runs during the drop then sees 0 and cannot use or close the id a second
    // time.
    const TConnectionId Id = Connection;
    Connection = 0;
    // Dropping closes the socket too, and forgets every task on it.
    if (TBizNetDriver *Driver = BizDriver())
        Driver->DropConnection(Id);
}

// Reports a lost rush connection but leaves the field as it is, so each further call fires the
// event again until the connection is closed. A missing driver counts as a loss too.
void THvNetBusiness::CheckRushConnection()
{
    if (RushConnection == 0)
        return;
    TBizNetDriver *Driver = BizDriver();
    if (!Driver || !Driver->ConnectionAlive(RushConnection))
        EventList->FireRushDisconnect();
}

// True means the task failed on its socket, and the caller need not look for an answer. The event
// fires only if the id is in one of the four fields; a task that got no connection, or one on a
// connection not stored there, returns True without an event.
bool THvNetBusiness::CheckDisconnect(TTcpTask *Task)
{
    if (!Task || !Task->SocketError)
        return false;
    const TConnectionId Id = Task->ConnectionId;
    if (Id == 0)
        return true;
    if (Id == BattleConnection)
        EventList->FireBattleDisconnect();
    else if (Id == CardConnection)
        EventList->FireCardDisconnect();
    else if (Id == RushConnection)
        EventList->FireRushDisconnect();
    else if (Id == VideoConnection)
        EventList->FireVideoDisconnect();
    return true;
}

// ---------------------------------------------------------------- received data

bool THvNetBusiness::FromSelected(TServerAddrList &List, const TNetAddr &From)
{
    try {
        const TNetAddr Addr = UdpAddrOf(List);
        // Address and port must both match, and an address without an IP matches nobody.
        return Addr.IP != 0 && Addr.IP == From.IP && Addr.Port == From.Port;
    } catch (const std::exception &) {
        return false; // no server selected: nobody may push for this family
    }
}

void THvNetBusiness::OnUdpPacket(const void *Buffer, int Length, const TNetAddr &From)
{
    if (!FAddrManager || Length < UdpHeaderSize)
        return;
    const uint32_t Command = PeekCommandId(Buffer, Length);
    // A pushed datagram counts only when it comes from the server of its
    // family that this client talks to; anything else could forge a forced
    // log-out or a notice.
    try {
        // The families are tried in turn, since one server may be selected for several. A
        // dispatcher that returns False passes the datagram on to the next family.
        if (FromSelected(LoginServers(), From) && DispatchLoginPush(Command, Buffer, Length))
            return;
        if (FromSelected(BulletinServers(), From) && DispatchBulletinPush(Command, Buffer, Length))
            return;
        if (FromSelected(GameListServers(), From))
            DispatchGameListPush(Command, Buffer, Length);
    } catch (const std::exception &) {
        // A damaged datagram is dropped.
        Swallowed("THvNetBusiness::OnUdpPacket");
    }
}

void THvNetBusiness::OnTcpPacket(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    // Id 0 has to be refused here: an unused field is 0 as well, so it would match the first
    // family without a connection.
    if (ConnectionId == 0 || Length < TcpHeaderSize)
        return;
    const uint32_t Command = PeekCommandId(Buffer, Length);
    bool (THvNetBusiness::*Dispatch)(uint32_t, const void *, int) = nullptr;
    if (ConnectionId == BattleConnection) {
        Dispatch = &THvNetBusiness::DispatchBattlePush;
    } else if (ConnectionId == CardConnection) {
        Dispatch = &THvNetBusiness::DispatchCardPush;
    } else if (ConnectionId == RushConnection) {
        Dispatch = &THvNetBusiness::DispatchRushPush;
    } else if (ConnectionId == VideoConnection) {
        Dispatch = &THvNetBusiness::DispatchVideoPush;
    } else {
        return; // not a connection of ours (any more)
    }
    try {
        (this->*Dispatch)(Command, Buffer, Length);
    } catch (...) {
        // Unlike a damaged datagram, a bad message here costs the whole connection.
        Swallowed("THvNetBusiness::OnTcpPacket");
        // The stream can no longer be trusted: the connection is closed, but
        // the family keeps its field, so the loss shows where it always
        // does: the requests on it report a socket error (CheckDisconnect)
        // and CheckRushConnection finds it gone. The area then closes it.
        try {
            if (TBizNetDriver *Driver = BizDriver())
                Driver->FailConnection(ConnectionId);
        } catch (...) {
            Swallowed("THvNetBusiness::OnTcpPacket");
        }
    }
}

// Raises instead of returning False, so a dispatcher needs no check of its own. Under OnTcpPacket
// the exception makes the connection fail.
void THvNetBusiness::UnpackNotify(TPacket &Packet, const void *Data, int Length)
{
    if (!Packet.TryDeserialize(Data, Length))
        throw vcl::Exception("解压数据包错误");
}

std::string THvNetBusiness::HashOwnExe()
{
    static std::mutex Lock;
    static std::string Known;
    // Held while the file is hashed, so callers arriving together wait for one result. A failed
    // attempt leaves Known empty and the next call tries again.
    std::lock_guard<std::mutex> Hold(Lock);
    if (Known.empty())
        Known = HashFileOfProgram();
    return Known;
}

std::string THvNetBusiness::HashFileOfProgram()
{
    try {
        const std::string Path = win::GetModuleFileName();
        if (Path.empty())
            return {};
        uint8_t Digest[16] = {};
        std::string Text;
        HashFile(HashClass<THash_MD5>, Path, Digest, Text);
        std::string Hex;
        BufferToHex(Digest, 16, Hex);
        return Hex;
    } catch (...) {
        Swallowed("THvNetBusiness::HashFileOfProgram");
        return {};
    }
}

// ---------------------------------------------------------------- transports

TNetAddr THvNetBusiness::UdpAddrOf(TServerAddrList &List)
{
    TNetAddr Addr;
    List.GetSelected()->GetUdpAddr(Addr);
    return Addr;
}

TNetAddr THvNetBusiness::TcpAddrOf(TServerAddrList &List)
{
    TNetAddr Addr;
    List.GetSelected()->GetTcpAddr(Addr);
    return Addr;
}

namespace {
// Turns a missing address manager into a message for the user. OnUdpPacket tests for it
// beforehand, so an early datagram does not raise.
TServerAddrManager &Manager(TServerAddrManager *M)
{
    if (!M)
        throw vcl::Exception("未选定服务器。");
    return *M;
}
} // namespace

TServerAddrList &THvNetBusiness::LoginServers()
{
    return Manager(FAddrManager).Login();
}

TServerAddrList &THvNetBusiness::GameListServers()
{
    return Manager(FAddrManager).GameList();
}

TServerAddrList &THvNetBusiness::BulletinServers()
{
    return Manager(FAddrManager).Bulletin();
}

// Has to run before a packet is queued, since the driver takes TCP packets already serialized. The
// send methods call it first, so a packet that cannot be packed leaves no task behind.
void THvNetBusiness::Pack(TPacket &Packet)
{
    if (!Packet.Serialize())
        throw vcl::Exception("数据包打包错误");
}

namespace {
TBizNetDriver &DriverOf(TBizNetDriver *Driver)
{
    if (!Driver)
        throw vcl::Exception("网络未启动。");
    return *Driver;
}
} // namespace

// The callback holds a bare pointer to this object, which is why it is also passed as the owner:
// cancelling by owner removes the task before the pointer goes stale. Handler also runs when no
// answer came, so it must check for a reply.
void THvNetBusiness::SendUdpRequest(std::unique_ptr<TBizUdpPacket> Packet, const TNetAddr &Dest, TUdpHandler Handler)
{
    Pack(*Packet);
    DriverOf(BizDriver())
        .SendUdpTask(
            std::move(Packet), Dest, true, [this, Handler](TUdpTask *Task) { (this->*Handler)(Task); }, this,
            UdpMaxSends, UdpResendIntervalMs);
}

// No answer is awaited and the result is ignored; the copies only make it likelier that one
// arrives.
void THvNetBusiness::SendUdpCopies(std::unique_ptr<TBizUdpPacket> Packet, const TNetAddr &Dest, int Copies)
{
    Pack(*Packet);
    DriverOf(BizDriver())
        .SendUdpTask(
            std::move(Packet), Dest, false, [](TUdpTask *) {}, this, Copies, UdpResendIntervalMs);
}

// Opens a new connection for the request. Handler must keep it if it is to last, as
// SettleAuthConnection does, because otherwise it closes with the task.
void THvNetBusiness::SendTcpRequestTo(const TNetAddr &Dest, std::unique_ptr<TBizTcpPacket> Packet, TTcpHandler Handler)
{
    Pack(*Packet);
    DriverOf(BizDriver())
        .SendTcpToAddr(
            Dest, std::move(Packet), true, this, [this, Handler](TTcpTask *Task) { (this->*Handler)(Task); },
            TcpReplyTimeoutMs);
}

void THvNetBusiness::SendTcpRequestOn(TConnectionId Connection, std::unique_ptr<TBizTcpPacket> Packet,
                                      TTcpHandler Handler)
{
    Pack(*Packet);
    DriverOf(BizDriver())
        .SendTcpOnConnection(
            Connection, std::move(Packet), true, this, [this, Handler](TTcpTask *Task) { (this->*Handler)(Task); },
            TcpReplyTimeoutMs);
}

void THvNetBusiness::SendTcpNoReplyOn(TConnectionId Connection, std::unique_ptr<TBizTcpPacket> Packet)
{
    Pack(*Packet);
    // Nobody waits for an answer, but the callback still checks for a socket error, so a lost
    // connection is noticed on these sends too.
    DriverOf(BizDriver())
        .SendTcpOnConnection(
            Connection, std::move(Packet), false, this, [this](TTcpTask *Task) { CheckDisconnect(Task); },
            TcpReplyTimeoutMs);
}

std::string THvNetBusiness::ConnectMessage(int32_t Result, const std::string &Message)
{
    // Result -1 replaces the message with a fixed text about the failed connection; any other
    // result returns Message unchanged.
    return Result == -1 ? std::string("无法连接到指定的服务器") : Message;
}

// Decides what becomes of the connection a log-in used. With Field 5 and the task on 9, acceptance
// closes 5, keeps 9 and sets Field to 9; refusal drops 9 and leaves 5 in use. A task without a
// connection changes nothing.
void THvNetBusiness::SettleAuthConnection(TTcpTask *Task, bool Accepted, TConnectionId &Field)
{
    const TConnectionId Own = Task->ConnectionId;
    if (Accepted && Own != 0) {
        // When the request ran on the connection already stored, closing it here would destroy the
        // one just accepted.
        if (Field != 0 && Field != Own)
            CloseConnection(Field);
        BizDriver()->KeepConnection(Own);
        Field = Own;
        return;
    }
    // A refused connection that is also the stored one goes through CloseConnection, so the field
    // does not keep a dead id.
    if (Own != 0 && Own == Field)
        CloseConnection(Field);
    else if (Own != 0)
        if (TBizNetDriver *Driver = BizDriver())
            Driver->DropConnection(Own);
}

void THvNetBusiness::PostEvent(std::function<void()> Fire)
{
    // ForceQueue defers the call even on the user-interface thread, so Fire runs after the current
    // handler has returned. The tracker ties it to this object, and the destructor revokes it
    // first.
    vcl::TThread::ForceQueue(vcl::TTracker(this), std::move(Fire));
}

bool THvNetBusiness::UnpackReply(bool GotReply, TBufferStream *Reply, TPacket &Answer)
{
    // False covers a missing answer as well as one that does not unpack, so Answer may be read
    // only after True.
    if (!GotReply || !Reply)
        return false;
    return Answer.TryUnpackFrom(*Reply);
}

} // namespace zu
