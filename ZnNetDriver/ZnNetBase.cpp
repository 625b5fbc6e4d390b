/*
 * Hands each datagram from the UDP server to the drivers that accept it, and from a driver on to
 * its handlers. By default a driver accepts everything and passes it straight through; a subclass
 * can filter or match answers first. The objects point at each other without owning, so each
 * destructor unhooks itself from the other side and either end may go first. The lists carry no
 * lock, so they must not change while a listener thread walks them.
 */
#include "ZnNetBase.h"

#include "ZuDebug.h"
#include <algorithm>

namespace zu {

// ---------------------------------------------------------------- TNetIO

TNetIO::TNetIO() : FUdpServer(std::make_unique<TUdpServer>())
{
    FUdpServer->OnData = [this](vcl::TObject *Sender, const void *Buffer, int Length, const TNetAddr &From) {
        HandleUdpData(Sender, Buffer, Length, From);
    };
}

TNetIO::~TNetIO()
{
    // The server stops its listeners before anything they reach goes.
    FUdpServer.reset();
    // A driver that outlives this object then finds null in its destructor and skips RemoveDriver.
    for (auto *d : FDrivers)
        d->FNetIO = nullptr;
}

void TNetIO::AddDriver(TNetDriver *Driver)
{
    // A driver listed twice would get each datagram twice.
    if (Driver && std::find(FDrivers.begin(), FDrivers.end(), Driver) == FDrivers.end())
        FDrivers.push_back(Driver);
}

void TNetIO::RemoveDriver(TNetDriver *Driver)
{
    auto it = std::find(FDrivers.begin(), FDrivers.end(), Driver);
    if (it != FDrivers.end())
        FDrivers.erase(it);
}

bool TNetIO::OpenUdp(int BasePort, int Range)
{
    // A port found free by the probe can be taken before the server binds it, so each attempt
    // probes again. Port 0 also uses up an attempt: BasePort 0 with Range 0 skips all five and
    // returns false.
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        try {
            int port = Range > 0 ? ProbeFreeUdpPort(0, BasePort, Range) : BasePort;
            if (port == 0)
                continue;
            FUdpServer->SetActive(false);
            FUdpServer->SetPort(port);
            FUdpServer->SetActive(true);
            return true;
        } catch (...) {
            Swallowed("TNetIO::OpenUdp");
        }
    }
    // The last attempt may have failed halfway through opening, so the server is switched off
    // before False is reported.
    try {
        FUdpServer->SetActive(false);
    } catch (...) {
        Swallowed("TNetIO::OpenUdp");
    }
    return false;
}

void TNetIO::CloseUdp()
{
    FUdpServer->Close();
}

void TNetIO::HandleUdpData(vcl::TObject *, const void *Buffer, int Length, const TNetAddr &From)
{
    if (Length <= 0)
        return;
    // Acceptance is not exclusive: after one driver takes the datagram, the later ones are still
    // asked.
    for (auto *d : FDrivers)
        if (d->AcceptUdp(Buffer, Length))
            d->UdpData(Buffer, Length, From);
}

// ---------------------------------------------------------------- TNetDriver

TNetDriver::TNetDriver(TNetIO *NetIO) : FNetIO(NetIO)
{
    if (FNetIO)
        FNetIO->AddDriver(this);
}

TNetDriver::~TNetDriver()
{
    if (FNetIO)
        FNetIO->RemoveDriver(this);
    // Handlers that outlive the driver no longer point at it.
    for (auto *h : FHandlers)
        h->FDriver = nullptr;
}

void TNetDriver::AddHandler(TNetHandler *Handler)
{
    if (Handler && std::find(FHandlers.begin(), FHandlers.end(), Handler) == FHandlers.end())
        FHandlers.push_back(Handler);
}

void TNetDriver::RemoveHandler(TNetHandler *Handler)
{
    auto it = std::find(FHandlers.begin(), FHandlers.end(), Handler);
    if (it != FHandlers.end())
        FHandlers.erase(it);
}

bool TNetDriver::AcceptUdp(const void *, int)
{
    return true;
}

bool TNetDriver::AcceptTcp(TConnectionId, const void *, int)
{
    return true;
}

void TNetDriver::UdpData(const void *Buffer, int Length, const TNetAddr &From)
{
    DispatchUdpPacket(Buffer, Length, From);
}

void TNetDriver::TcpData(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    DispatchTcpPacket(ConnectionId, Buffer, Length);
}

// The fan-outs walk a copy, so a handler may leave the list from inside its
// own call.
void TNetDriver::DispatchUdpPacket(const void *Buffer, int Length, const TNetAddr &From)
{
    // The copy still names a handler that an earlier one removed, so that handler must stay alive
    // until the walk ends.
    auto list = FHandlers;
    for (auto *h : list)
        h->OnUdpPacket(Buffer, Length, From);
}

void TNetDriver::DispatchTcpPacket(TConnectionId ConnectionId, const void *Buffer, int Length)
{
    auto list = FHandlers;
    for (auto *h : list)
        h->OnTcpPacket(ConnectionId, Buffer, Length);
}

void TNetDriver::Start()
{
    auto list = FHandlers;
    for (auto *h : list)
        h->Start();
}

void TNetDriver::Stop()
{
    // Reverse of Start: handlers A, B, C start in that order and stop as C, B, A, so a handler may
    // rely on earlier ones until it has stopped.
    auto list = FHandlers;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->Stop();
}

#define ZN_FAN_OUT(Name)                                                                                               \
    void TNetDriver::Name()                                                                                            \
    {                                                                                                                  \
        auto list = FHandlers;                                                                                         \
        for (auto *h : list)                                                                                           \
            h->Name();                                                                                                 \
    }
ZN_FAN_OUT(Hook1)
ZN_FAN_OUT(Hook2)
ZN_FAN_OUT(Hook3)
ZN_FAN_OUT(Clear)
ZN_FAN_OUT(Hook4)
#undef ZN_FAN_OUT

// ---------------------------------------------------------------- TNetHandler

TNetHandler::~TNetHandler()
{
    SetDriver(nullptr);
}

void TNetHandler::SetDriver(TNetDriver *Driver)
{
    // Setting the same driver again returns here and keeps the handler's place in the call order.
    // It also ends the destructor's call when the driver went first and cleared FDriver.
    if (Driver == FDriver)
        return;
    if (FDriver)
        FDriver->RemoveHandler(this);
    if (Driver)
        Driver->AddHandler(this);
    FDriver = Driver;
}

void TNetHandler::OnUdpPacket(const void *, int, const TNetAddr &) {}
void TNetHandler::OnTcpPacket(TConnectionId, const void *, int) {}
void TNetHandler::Start() {}
void TNetHandler::Stop() {}
void TNetHandler::Hook1() {}
void TNetHandler::Hook2() {}
void TNetHandler::Hook3() {}
void TNetHandler::Clear() {}
void TNetHandler::Hook4() {}

} // namespace zu
