// The process-wide owner of the network stack: the server lists, the network
// I/O object with the process's UDP port, the driver and the business
// gateway. Exactly one exists while the client runs, reachable as NetManager;
// it outlives every window, because their event dispatchers leave the
// gateway's list through it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "ZnBizNetDriver.h"
#include "ZnNetBase.h"
#include "ZnNetBusiness.h"
#include "ZnServerAddr.h"

namespace zu {

class THvNetManager
{
public:
    static constexpr int UdpBasePort = 5225;
    static constexpr int UdpPortRange = 1000;

    // Becomes NetManager; builds the stack (not started).
    THvNetManager();
    // Stops, then frees the gateway, the driver, the I/O object and the
    // server lists, in that order.
    ~THvNetManager();
    THvNetManager(const THvNetManager &) = delete;
    THvNetManager &operator=(const THvNetManager &) = delete;

    // Loads the server lists from ServerListFile (in the installation
    // folder), opens the UDP port (first free one of 5225..6224) and starts
    // the workers. Nothing when started. Any failure undoes what was started
    // and reaches the caller; "无法初始化UDP服务器。" when no port opens.
    void Start(const std::string &ServerListFile);
    // Ends the workers and closes the UDP port; errors are swallowed.
    void Stop();

    std::unique_ptr<TServerAddrManager> AddrManager;
    std::unique_ptr<TNetIO> NetIO;
    std::unique_ptr<TBizNetDriver> Driver;
    std::unique_ptr<THvNetBusiness> Business;
    bool Started = false;
    // Read by every network worker; True from Stop until the next Start.
    std::atomic<bool> Stopping{false};

    // UDP port range Start tries (tests narrow it); defaults 5225, 1000.
    int BasePort = UdpBasePort;
    int PortRange = UdpPortRange;

private:
    void DoStop();
    bool FWinSockStarted = false;
};

// The one network manager (null when none exists).
extern THvNetManager *NetManager;

} // namespace zu
