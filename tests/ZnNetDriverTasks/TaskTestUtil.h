// Loopback peers and frame builders for the driver tests. Every wait is a
// bounded poll that ends by itself; none waits for a driver interval (the
// fake clock drives those).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZnWinSock.h"
#include "ZuBaseBizPacket.h"

namespace tasktest {

using Bytes = std::vector<uint8_t>;

// Starts the socket layer for the lifetime of the object.
class SocketScope
{
public:
    SocketScope() { zu::WinSockStartup(); }
    ~SocketScope() { zu::WinSockCleanup(); }
};

// A datagram socket on 127.0.0.1, ephemeral port: a server the test plays.
class UdpPeer
{
public:
    UdpPeer();
    ~UdpPeer();
    int Port() const { return FPort; }
    zu::TNetAddr Addr() const;
    void SendTo(const Bytes &Data, int Port);
    // Waits up to TimeoutMs for a datagram; false when none came.
    bool Recv(Bytes &Data, int TimeoutMs = 2000);
    // Datagrams already queued, without waiting.
    int DrainCount(std::vector<Bytes> *Out = nullptr);

private:
    int FFd = -1;
    int FPort = 0;
};

// A TCP listener on 127.0.0.1, ephemeral port.
class TcpListener
{
public:
    explicit TcpListener(int Backlog = 16);
    ~TcpListener();
    int Port() const { return FPort; }
    zu::TNetAddr Addr() const;
    // -1 when nobody connected within TimeoutMs.
    int Accept(int TimeoutMs = 2000);
    // Connects plain sockets until the listener's queue is full, so that a
    // further connect stays pending; they close with the listener.
    void FillQueue();

private:
    int FFd = -1;
    int FPort = 0;
    std::vector<int> FFillers;
};

// One accepted connection, closed with the object.
class TcpPeer
{
public:
    explicit TcpPeer(int Fd = -1) : FFd(Fd) {}
    ~TcpPeer();
    TcpPeer(TcpPeer &&Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }
    TcpPeer &operator=(TcpPeer &&Other) noexcept;
    bool Valid() const { return FFd >= 0; }
    void Write(const Bytes &Data);
    // Reads exactly Count bytes within TimeoutMs; false when they did not come.
    bool ReadExactly(Bytes &Data, int Count, int TimeoutMs = 2000);
    // Reads one whole TCP message (header, then its body).
    bool ReadMessage(Bytes &Data, int TimeoutMs = 2000);
    // True when bytes are waiting now.
    bool Readable();
    // True when the other end closed (reads EOF or a reset) within TimeoutMs.
    bool SeesClose(int TimeoutMs = 2000);
    void Close();

private:
    int FFd = -1;
};

// A datagram of the UDP framing with its checksums: Command, Sequence,
// then Body (scrambled on the wire).
Bytes UdpFrame(uint32_t Command, uint32_t Sequence, const std::string &Body);
// A message of the TCP framing with a correct header checksum; BodyLength
// as given (it may differ from Body's size for the bad cases).
Bytes TcpFrame(uint32_t Command, uint32_t Sequence, const Bytes &Body);
Bytes TcpHeader(uint32_t Command, uint32_t Sequence, uint32_t BodyLength);
uint32_t SequenceOf(const Bytes &Frame);

// A request of either framing whose body is Text, serialized.
std::unique_ptr<zu::TPacket> UdpRequest(uint32_t Command, uint32_t Sequence, const std::string &Text);
std::unique_ptr<zu::TPacket> TcpRequest(uint32_t Command, uint32_t Sequence, const std::string &Text);

// Calls Step until Condition holds or MaxRounds rounds and at least 30 s
// passed; each round waits at most 1 ms for the other threads. Returns
// Condition().
bool RunUntil(const std::function<bool()> &Condition, const std::function<void()> &Step, int MaxRounds = 3000);

} // namespace tasktest
