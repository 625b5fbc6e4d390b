// Loopback helpers shared by the network tests: socket start-up for a test,
// a run of held UDP ports and a listening TCP socket.
#pragma once

#include <functional>
#include <vector>

#include "ZnWinSock.h"

namespace nettest {

// Starts the socket layer for the lifetime of the object.
class WinSockScope
{
public:
    WinSockScope() { zu::WinSockStartup(); }
    ~WinSockScope() { zu::WinSockCleanup(); }
};

// Datagram sockets bound (without address reuse) to Count consecutive ports
// of the wildcard address; closed with the object.
class HeldUdpPorts
{
public:
    explicit HeldUdpPorts(int Count);
    ~HeldUdpPorts();
    int Base() const { return FBase; }

private:
    int FBase = 0;
    std::vector<win::SOCKET> FSockets;
};

// True when a datagram socket can bind Port on the wildcard address now.
bool UdpPortFree(int Port);

// A TCP socket listening on 127.0.0.1 (ephemeral port).
class Listener
{
public:
    explicit Listener(int Backlog = 16);
    ~Listener();
    int Port() const { return FPort; }
    win::SOCKET Handle() const { return FHandle; }
    // Waits up to TimeoutMs for a connection; INVALID_SOCKET when none came.
    win::SOCKET Accept(int TimeoutMs = 5000);

private:
    win::SOCKET FHandle = win::INVALID_SOCKET;
    int FPort = 0;
};

zu::TNetAddr Loopback(int Port);

} // namespace nettest
