/*
 * Binds raw datagram and stream sockets so that tests can count on a port being taken, free or
 * listening. BindUdp is the common step for datagrams: a held run needs it to succeed for every
 * port in the run, while the free-port check binds and releases at once. An object that keeps
 * sockets open takes its own start-up of the socket layer and gives it back in its destructor,
 * after closing them.
 */
#include "NetTestUtil.h"

#include <random>
#include <stdexcept>

namespace nettest {

namespace {
win::SOCKET BindUdp(int Port)
{
    win::SOCKET s = win::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == win::INVALID_SOCKET)
        return s;
    sockaddr_in sa = zu::ToSockAddr(zu::TNetAddr{0, static_cast<uint32_t>(Port)});
    if (win::bind(s, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) != 0) {
        win::closesocket(s);
        return win::INVALID_SOCKET;
    }
    return s;
}
} // namespace

HeldUdpPorts::HeldUdpPorts(int Count)
{
    // Covers the search only, including the case where it ends in an exception.
    WinSockScope ws;
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> pick(20000, 59000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int base = pick(gen);
        std::vector<win::SOCKET> held;
        for (int i = 0; i < Count; ++i) {
            win::SOCKET s = BindUdp(base + i);
            if (s == win::INVALID_SOCKET)
                break;
            held.push_back(s);
        }
        // A shorter run means that some port was taken: its sockets are closed below and another
        // random base is tried.
        if (static_cast<int>(held.size()) == Count) {
            FBase = base;
            FSockets = std::move(held);
            zu::WinSockStartup(); // kept until the ports are released
            return;
        }
        for (auto s : held)
            win::closesocket(s);
    }
    throw std::runtime_error("no run of free UDP ports");
}

HeldUdpPorts::~HeldUdpPorts()
{
    for (auto s : FSockets)
        win::closesocket(s);
    zu::WinSockCleanup();
}

bool UdpPortFree(int Port)
{
    WinSockScope ws;
    win::SOCKET s = BindUdp(Port);
    if (s == win::INVALID_SOCKET)
        return false;
    win::closesocket(s);
    return true;
}

Listener::Listener(int Backlog)
{
    zu::WinSockStartup();
    FHandle = win::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sa = zu::ToSockAddr(Loopback(0));
    if (FHandle == win::INVALID_SOCKET ||
        win::bind(FHandle, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) != 0 ||
        win::listen(FHandle, Backlog) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // Binding to port 0 lets the system choose, so the real port has to be read back.
    int len = sizeof(sa);
    win::getsockname(FHandle, reinterpret_cast<sockaddr *>(&sa), &len);
    FPort = ntohs(sa.sin_port);
}

Listener::~Listener()
{
    win::closesocket(FHandle);
    zu::WinSockCleanup();
}

win::SOCKET Listener::Accept(int TimeoutMs)
{
    win::fd_set set;
    zu::FdZero(set);
    zu::FdAdd(FHandle, set);
    // The timeout is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval tv{TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
    if (win::select(0, &set, nullptr, nullptr, &tv) != 1)
        return win::INVALID_SOCKET;
    return win::accept(FHandle, nullptr, nullptr);
}

zu::TNetAddr Loopback(int Port)
{
    return zu::TNetAddr{0x7F000001u, static_cast<uint32_t>(Port)};
}

} // namespace nettest
