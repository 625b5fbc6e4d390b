// A scriptable platform server on loopback: UDP for Login, Bulletin and the
// GameList query and push, TCP for GameList (one connection per request),
// Card, Rush, Battle and Video (kept connections). It frames with the
// protocol's message classes, answers what its script says, pushes any
// message at any time and logs every message it received.
//
// One background thread serves both sockets; scripts run on it. Tests and the
// stand-alone program drive it from their own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PatientRounds.h"
#include "ZuBaseBizPacket.h"

namespace kit {

enum class TTransport { Udp, Tcp };

// One message as the server received it.
struct TReceived
{
    TTransport Transport = TTransport::Udp;
    uint32_t CommandId = 0;
    uint32_t SequenceId = 0;
    uint32_t SenderId = 0; // UDP only
    std::vector<uint8_t> Frame;
    int Copies = 1;          // identical UDP datagrams from one source count together
    std::string SourceIP;    // dotted
    uint16_t SourcePort = 0; // host order
    int Connection = 0;      // TCP connection id, 0 for UDP

    // Unpacks the frame into a message object; False when it does not unpack.
    bool Decode(zu::TPacket &Packet) const
    {
        return Packet.TryDeserialize(Frame.data(), static_cast<int32_t>(Frame.size()));
    }
};

// A message to send: the class's command id and the object with its fields.
struct TOutPacket
{
    uint32_t CommandId = 0;
    zu::TPacketPtr Packet;
    bool Push = false; // a pushed message after the answer: own sequence, no answer mode
};

template <class T, class Fill> TOutPacket MakeOut(Fill F)
{
    auto P = std::make_unique<T>();
    F(*P);
    return {T::Command, std::move(P)};
}
template <class T> TOutPacket MakeOut()
{
    return {T::Command, std::make_unique<T>()};
}

enum class TAnswerMode {
    Normal,          // answer at once
    Silent,          // never answer
    Late,            // hold the answer until ReleaseLate
    Twice,           // answer two times
    WrongSequence,   // the answer carries the request's sequence number plus one
    BadChecksum,     // the answer's body checksum is wrong
    CloseMidMessage, // TCP: half the answer, then the connection closes; UDP: half a datagram
};

// The answers to one request (empty: none). Fields only: the server sets the
// header (answer sequence = the request's).
using TAnswerFn = std::function<std::vector<TOutPacket>(const TReceived &Request)>;

// An answer of one T whose fields Fill sets.
template <class T, class Fill> TAnswerFn Answer(Fill F)
{
    return [F](const TReceived &) {
        std::vector<TOutPacket> Out;
        Out.push_back(MakeOut<T>(F));
        return Out;
    };
}

struct TScript
{
    TAnswerFn Answer;
    TAnswerMode Mode = TAnswerMode::Normal;
};

class TPlatformServer
{
public:
    TPlatformServer();
    ~TPlatformServer();
    TPlatformServer(const TPlatformServer &) = delete;
    TPlatformServer &operator=(const TPlatformServer &) = delete;

    // Binds 127.0.0.1 (port 0: any free one) and starts serving. Raises
    // std::runtime_error when a socket cannot be opened or bound.
    void Start(uint16_t UdpPortWanted = 0, uint16_t TcpPortWanted = 0);
    // Stops the thread (bounded join) and closes every socket.
    void Stop();
    uint16_t UdpPort() const { return FUdpPort; }
    uint16_t TcpPort() const { return FTcpPort; }

    // Scripts per request command id; a command without one is only logged.
    void On(uint32_t CommandId, TAnswerFn Answer, TAnswerMode Mode = TAnswerMode::Normal);
    void SetMode(uint32_t CommandId, TAnswerMode Mode);
    // Accepted connections are closed at once while set.
    void SetRefuseConnections(bool Refuse);
    // TCP writes go out in pieces of this many bytes (0: whole).
    void SetSplitWrites(int Bytes);
    // Sends the answers that Late mode holds, in order. Returns their number.
    int ReleaseLate();

    // Pushes a message (sequence allocated) to a UDP address or on a
    // connection. False when the connection is gone or the send failed.
    bool PushUdp(TOutPacket Out, const std::string &IP, uint16_t Port);
    bool PushTcp(int Connection, TOutPacket Out);
    // Closes one accepted connection.
    void CloseConnection(int Connection);
    // Ids of the connections still open, oldest first.
    std::vector<int> OpenConnections() const;
    // Runs Closed with the id of each accepted connection once it has
    // closed (the peer ended it, its stream lost its framing, or
    // CloseConnection), on the serving thread and outside the server's
    // lock, so it may push and close. Not run for the connections Stop ends.
    void OnConnectionClosed(std::function<void(int Connection)> Closed);
    // Closes every accepted connection, as a network that drops them; the
    // server keeps listening, so its clients can connect again. Returns how
    // many were open.
    int DropConnections();
    // DropConnections on every server of this process that is started (the
    // stand-alone program's area servers each have one). Returns the sum.
    static int DropAllConnections();

    std::vector<TReceived> Log() const;
    size_t LogCount() const;
    void ClearLog();
    // Waits (bounded by MaxRounds rounds of at most 10 ms, woken by each
    // arrival) until Condition holds on the log and the answers of every
    // logged request are out. Returns Condition's value.
    // Condition runs under the server's lock: it must not call the server.
    bool WaitLog(const std::function<bool(const std::vector<TReceived> &)> &Condition, int MaxRounds = PatientRounds) const;
    bool WaitLogCount(size_t Count, int MaxRounds = PatientRounds) const;
    // The log's entries of one command, in order.
    std::vector<TReceived> Received(uint32_t Command) const;
    // How many copies of one command arrived (UDP copies count one each).
    int CopiesOf(uint32_t Command) const;
    // Waits (bounded) until Count entries of Command are in the log.
    bool WaitReceived(uint32_t Command, size_t Count = 1) const;
    // Waits (bounded) until Count copies of Command arrived.
    bool WaitCopies(uint32_t Command, int Count) const;

    // Builds the frame of a message with the given header values.
    static std::vector<uint8_t> BuildFrame(TOutPacket &Out, uint32_t Sequence, uint32_t Sender = 0);

private:
    struct TConn
    {
        int Fd = -1;
        std::vector<uint8_t> In;
        std::string IP;
        uint16_t Port = 0;
    };
    struct THeld
    {
        TTransport Transport;
        std::vector<uint8_t> Frame;
        std::string IP;
        uint16_t Port;
        int Connection;
    };

    void Run();
    void OnUdpReadable();
    void OnAccept();
    void OnConnReadable(int Id);
    void Handle(TReceived Request);
    void AnswerRequest(const TReceived &Request, const TScript &Script);
    void SendFrame(TTransport Transport, const std::vector<uint8_t> &Frame, const std::string &IP, uint16_t Port,
                   int Connection);
    bool SendTcpLocked(int Connection, const uint8_t *Data, size_t Size);
    void CloseConnLocked(int Id);
    void TellClosed();
    void Wake();

    mutable std::mutex FLock;
    mutable std::condition_variable FLogChanged;
    std::map<uint32_t, TScript> FScripts;
    std::map<int, TConn> FConns;
    std::vector<TReceived> FLog;
    int FAnswering = 0; // requests logged whose answers are not out yet
    std::vector<THeld> FHeld;
    std::vector<std::function<void(int)>> FClosedHandlers;
    std::vector<int> FClosed; // closed connections not yet told
    bool FRefuse = false;
    int FSplit = 0;
    int FNextConn = 1;
    int FUdpFd = -1;
    int FListenFd = -1;
    int FWakeFds[2] = {-1, -1};
    uint16_t FUdpPort = 0;
    uint16_t FTcpPort = 0;
    bool FStop = false;
    std::thread FThread;
};

} // namespace kit
