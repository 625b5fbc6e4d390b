// The network I/O object, which owns the one UDP server of the process and
// offers every received datagram to its drivers, and the bases of the
// network driver and of the handlers the driver fans data out to.
#pragma once

#include <memory>
#include <vector>

#include "ZnNetClasses.h"
#include "ZnSocketObj.h"

namespace zu {

class TNetDriver;
class TNetHandler;

class TNetIO : public vcl::TObject
{
public:
    TNetIO();
    ~TNetIO() override;

    void AddDriver(TNetDriver *Driver);
    void RemoveDriver(TNetDriver *Driver);
    int GetDriverCount() const { return static_cast<int>(FDrivers.size()); }

    // Opens the UDP server on the first port from BasePort (Range ports)
    // that is free when probed, or on BasePort itself when Range is 0 or
    // less; up to 5 attempts. False leaves the server closed.
    bool OpenUdp(int BasePort, int Range);
    void CloseUdp();

    // Runs on listener threads: offers the datagram to every driver in list
    // order.
    void HandleUdpData(vcl::TObject *Sender, const void *Buffer, int Length, const TNetAddr &From);

    TUdpServer *GetUdpServer() { return FUdpServer.get(); }

    static constexpr int OpenAttempts = 5;

private:
    std::vector<TNetDriver *> FDrivers;
    std::unique_ptr<TUdpServer> FUdpServer;
};

class TNetDriver : public vcl::TObject
{
public:
    explicit TNetDriver(TNetIO *NetIO);
    ~TNetDriver() override;

    virtual bool AcceptUdp(const void *Buffer, int Length);
    // The TCP receivers do not consult it.
    virtual bool AcceptTcp(TConnectionId ConnectionId, const void *Buffer, int Length);
    virtual void UdpData(const void *Buffer, int Length, const TNetAddr &From);
    virtual void TcpData(TConnectionId ConnectionId, const void *Buffer, int Length);
    virtual void Start();
    virtual void Stop();
    virtual void Hook1();
    virtual void Hook2();
    virtual void Hook3();
    virtual void Clear();
    virtual void Hook4();

    // Every handler's OnUdpPacket / OnTcpPacket, first to last.
    void DispatchUdpPacket(const void *Buffer, int Length, const TNetAddr &From);
    void DispatchTcpPacket(TConnectionId ConnectionId, const void *Buffer, int Length);

    TNetIO *GetNetIO() const { return FNetIO; }
    int GetHandlerCount() const { return static_cast<int>(FHandlers.size()); }
    TNetHandler *GetHandler(int Index) const { return FHandlers[static_cast<size_t>(Index)]; }

private:
    friend class TNetHandler;
    friend class TNetIO;
    void AddHandler(TNetHandler *Handler);
    void RemoveHandler(TNetHandler *Handler);

    TNetIO *FNetIO;
    std::vector<TNetHandler *> FHandlers;
};

class TNetHandler : public vcl::TObject
{
public:
    TNetHandler() = default;
    ~TNetHandler() override;

    virtual void OnUdpPacket(const void *Buffer, int Length, const TNetAddr &From);
    virtual void OnTcpPacket(TConnectionId ConnectionId, const void *Buffer, int Length);
    virtual void Start();
    virtual void Stop();
    virtual void Hook1();
    virtual void Hook2();
    virtual void Hook3();
    virtual void Clear();
    virtual void Hook4();

    TNetDriver *GetDriver() const { return FDriver; }
    // Leaves the old driver's handler list and joins the new one's.
    void SetDriver(TNetDriver *Driver);

private:
    friend class TNetDriver;
    TNetDriver *FDriver = nullptr;
};

} // namespace zu
