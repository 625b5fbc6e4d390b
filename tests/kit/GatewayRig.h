// The whole network stack of the client (network manager, driver, gateway)
// started against a local platform server on loopback, with the fake clock
// installed. Tests call the gateway's request methods, script the server,
// and pump the user-interface thread until the events they expect arrived.
//
//     kit::TGatewayRig Rig;
//     Rig.Server.On(0x2001, ...);
//     Rig.Business().SendLoginAuth(...);
//     ASSERT_TRUE(Rig.PumpUntil([&] { return Got; }));
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "PlatformServer.h"
#include "Pump.h"
#include "TestUtil.h"
#include "ZnNetManager.h"

namespace kit {

class TGatewayRig
{
public:
    // Starts the server, writes ServerList.ini (Login, GameList and Bulletin
    // all at the server's ports) into a temporary installation folder and
    // starts the network manager on a free local UDP port.
    TGatewayRig();
    // The same against a server of the test's own (another process, say) at
    // these loopback ports; Server then stays stopped.
    TGatewayRig(uint16_t ExternalUdpPort, uint16_t ExternalTcpPort);
    ~TGatewayRig();
    TGatewayRig(const TGatewayRig &) = delete;
    TGatewayRig &operator=(const TGatewayRig &) = delete;

    zu::THvNetBusiness &Business() { return *Manager->Business; }
    zu::TBizNetDriver &Driver() { return *Manager->Driver; }
    // The logged-in user the families' log-ins name: UserId and UserName
    // with the demo accounts' password digest; the rest for the test to set.
    zu::THvSelfInfo &LogInSelf(uint32_t UserId, const std::string &UserName);
    // The socket address of the server's TCP port, as the families'
    // authentication requests take it.
    zu::TNetAddr ServerTcpAddr() const;
    zu::TNetAddr ServerUdpAddr() const;
    // The client's own UDP port.
    uint16_t ClientUdpPort() const;

    // Serves the user-interface thread until Condition holds (bounded in
    // real time, as kit::PumpUntil; or in rounds, MaxRounds).
    bool PumpUntil(const std::function<bool()> &Condition);
    bool PumpUntil(const std::function<bool()> &Condition, int MaxRounds);
    // Lets the clock jump by Ms and serves the user-interface thread for a
    // few rounds so that the workers see it.
    void Advance(uint32_t Ms);
    // Waits (bounded) until Count requests are pending on TCP and every one
    // was sent and waits for its reply, so that their time-outs count from
    // the present tick: a jump of the clock made before would be missed.
    bool AwaitingReplies(size_t Count = 1);
    // Lets the TCP reply time-out pass until Done holds. A request's task
    // may start waiting only after the server saw the request, so one jump
    // of the clock can come too early; each further jump is another chance.
    bool LetReplyTimeOut(const std::function<bool()> &Done);
    // Waits (bounded) until the server holds Count open connections.
    bool ServerConnectionsAre(size_t Count);
    // Logs in on one of the families with a kept connection (Card, Rush,
    // Battle, Video), the server's answer to AuthCommand scripted by the
    // test: Send sends the family's authentication request, then this waits
    // until SeenCount (the test's count of events) grew by one and the
    // server logged the request. Returns the server's id of the connection,
    // 0 when a wait ran out.
    int Authenticate(uint32_t AuthCommand, const std::function<void()> &Send,
                     const std::function<size_t()> &SeenCount);

    FakeClock Clock{100000};
    TempDir Dir;
    TPlatformServer Server;
    std::unique_ptr<zu::THvNetManager> Manager;
    // A dispatcher on the gateway's list, for the test's handlers.
    std::unique_ptr<zu::THvNetEventDisper> Events;

private:
    void StartStack(uint16_t UdpPort, uint16_t TcpPort);
    std::string FOldInstallDir;
    uint16_t FUdpPort = 0;
    uint16_t FTcpPort = 0;
};

// The sockets the process holds, by the kernel's names ("socket:[inode]").
// Names, not a count of descriptors: a file that another thread opens and
// closes meanwhile does not disturb a check for leaked sockets.
using TSocketSet = std::set<std::string>;
TSocketSet OpenSockets();

// The members of Now that Before lacks.
std::vector<std::string> SocketsAdded(const TSocketSet &Before, const TSocketSet &Now);

// The sockets opened since Before that are still open after a bounded wait
// (pumping the user-interface thread) for them to close: a closing done by
// another thread may lag behind the event that reported it. Empty when
// nothing leaked.
std::vector<std::string> SocketsLeftSince(const TSocketSet &Before);

} // namespace kit
