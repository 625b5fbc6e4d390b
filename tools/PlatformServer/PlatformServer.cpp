/*
 * Runs a loopback UDP and TCP server whose single thread polls a wake-up pipe, the two sockets and
 * the accepted connections. Bytes read become TReceived records, which Handle logs and then
 * answers from the script of their command id, by way of BuildFrame and SendFrame. Other threads
 * change scripts, push, close connections and read the log under FLock, which is not recursive, so
 * answer functions and closed handlers run outside it. Methods ending in Locked expect the caller
 * to hold it. Start opens everything before the thread exists, and Stop ends the thread before the
 * descriptors are closed.
 */
#include "PlatformServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace kit {

namespace {

// The servers of this process between Start and Stop, for
// DropAllConnections. Lock order: this lock, then a server's own.
std::mutex GStartedLock;
std::set<TPlatformServer *> GStarted;

void NoteStarted(TPlatformServer *Server, bool Started)
{
    std::lock_guard<std::mutex> G(GStartedLock);
    if (Started)
        GStarted.insert(Server);
    else
        GStarted.erase(Server);
}

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 10 27 00 00 gives
// 0x2710, which is 10000. The caller makes sure that four bytes are there.
uint32_t GetLE32(const uint8_t *B)
{
    return static_cast<uint32_t>(B[0]) | static_cast<uint32_t>(B[1]) << 8 | static_cast<uint32_t>(B[2]) << 16 |
           static_cast<uint32_t>(B[3]) << 24;
}

sockaddr_in Loopback(const std::string &IP, uint16_t Port)
{
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    if (inet_pton(AF_INET, IP.c_str(), &A.sin_addr) != 1)
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return A;
}

// Asks the kernel for the port in use, which is how a wanted port of 0 turns into the real number.
// The port is returned in host order.
uint16_t BoundPort(int Fd)
{
    sockaddr_in A{};
    socklen_t L = sizeof(A);
    getsockname(Fd, reinterpret_cast<sockaddr *>(&A), &L);
    return ntohs(A.sin_port);
}

// The loops that drain the pipe, the UDP socket and the listening socket end when a call fails for
// lack of data. On a blocking descriptor they would hang the serving thread.
void SetNonBlocking(int Fd)
{
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

bool IsLoopback(const sockaddr_in &A)
{
    return (ntohl(A.sin_addr.s_addr) >> 24) == 127;
}

} // namespace

TPlatformServer::TPlatformServer() = default;

// The thread has to be joined before the members go: it uses them, and destroying a joinable
// std::thread ends the program.
TPlatformServer::~TPlatformServer()
{
    Stop();
}

// Does nothing on a server that is already running. When a step fails, the descriptors opened so
// far are closed again before the exception leaves, so Start can be tried once more.
void TPlatformServer::Start(uint16_t UdpPortWanted, uint16_t TcpPortWanted)
{
    if (FThread.joinable())
        return;
    // The text is built first because the calls inside Stop may change errno.
    auto Fail = [this](const char *What) {
        std::string Text = std::string(What) + ": " + std::strerror(errno);
        Stop();
        throw std::runtime_error(Text);
    };
    FStop = false;
    if (pipe(FWakeFds) != 0)
        Fail("wake-up pipe");
    SetNonBlocking(FWakeFds[0]);
    SetNonBlocking(FWakeFds[1]);

    FUdpFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FUdpFd < 0)
        Fail("UDP socket");
    sockaddr_in A = Loopback("127.0.0.1", UdpPortWanted);
    if (bind(FUdpFd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) != 0)
        Fail("UDP bind");
    SetNonBlocking(FUdpFd);
    FUdpPort = BoundPort(FUdpFd);

    FListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListenFd < 0)
        Fail("TCP socket");
    // Lets a fixed port be bound again while old connections of an earlier run still linger in
    // TIME_WAIT.
    int One = 1;
    setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    A = Loopback("127.0.0.1", TcpPortWanted);
    if (bind(FListenFd, reinterpret_cast<sockaddr *>(&A), sizeof(A)) != 0)
        Fail("TCP bind");
    if (listen(FListenFd, 64) != 0)
        Fail("TCP listen");
    SetNonBlocking(FListenFd);
    FTcpPort = BoundPort(FListenFd);

    // Started last, so the thread finds every descriptor in place and no failure path above has to
    // deal with a running thread.
    FThread = std::thread([this] { Run(); });
    NoteStarted(this, true);
}

// Must not be called from a script or a closed handler, since the serving thread cannot join
// itself. Scripts, log and held answers survive, so the log can still be read afterwards. Calling
// it twice or before Start does no harm.
void TPlatformServer::Stop()
{
    // Leaving the set comes first and waits for a running DropAllConnections, which therefore
    // never meets a server that is being destroyed.
    NoteStarted(this, false);
    {
        std::lock_guard<std::mutex> G(FLock);
        FStop = true;
    }
    // The flag is set before the wake-up, so the thread sees it on its next round. FLock must be
    // free during the join, because the thread takes it to read the flag.
    Wake();
    if (FThread.joinable())
        FThread.join();
    std::lock_guard<std::mutex> G(FLock);
    for (auto &[Id, C] : FConns)
        close(C.Fd);
    FConns.clear();
    for (int *Fd : {&FUdpFd, &FListenFd, &FWakeFds[0], &FWakeFds[1]}) {
        if (*Fd >= 0)
            close(*Fd);
        *Fd = -1;
    }
}

// The byte stays in the pipe until it is read, so a wake-up sent just before poll starts is not
// lost. The write may fail on a full pipe, but then poll returns anyway.
void TPlatformServer::Wake()
{
    if (FWakeFds[1] >= 0) {
        char B = 1;
        [[maybe_unused]] ssize_t N = write(FWakeFds[1], &B, 1);
    }
}

void TPlatformServer::On(uint32_t CommandId, TAnswerFn Answer, TAnswerMode Mode)
{
    std::lock_guard<std::mutex> G(FLock);
    FScripts[CommandId] = TScript{std::move(Answer), Mode};
}

// For a command without a script this creates one with no answer function, so its requests are
// still only logged. A later call of On replaces the mode along with the answer.
void TPlatformServer::SetMode(uint32_t CommandId, TAnswerMode Mode)
{
    std::lock_guard<std::mutex> G(FLock);
    FScripts[CommandId].Mode = Mode;
}

void TPlatformServer::SetRefuseConnections(bool Refuse)
{
    std::lock_guard<std::mutex> G(FLock);
    FRefuse = Refuse;
}

void TPlatformServer::SetSplitWrites(int Bytes)
{
    std::lock_guard<std::mutex> G(FLock);
    FSplit = std::max(0, Bytes);
}

// ---------------------------------------------------------------- the serving thread

void TPlatformServer::Run()
{
    std::vector<pollfd> Fds;
    std::vector<int> Ids;
    for (;;) {
        Fds.clear();
        Ids.clear();
        {
            std::lock_guard<std::mutex> G(FLock);
            if (FStop)
                return;
            Fds.push_back({FWakeFds[0], POLLIN, 0});
            Fds.push_back({FUdpFd, POLLIN, 0});
            Fds.push_back({FListenFd, POLLIN, 0});
            // Ids runs parallel to Fds from index 3 on: Fds[3] belongs to Ids[0]. The id is kept
            // rather than a pointer, since a script may close a connection before its turn in this
            // round.
            for (auto &[Id, C] : FConns) {
                Fds.push_back({C.Fd, POLLIN, 0});
                Ids.push_back(Id);
            }
        }
        if (poll(Fds.data(), Fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (Fds[0].revents) {
            char B[64];
            while (read(FWakeFds[0], B, sizeof(B)) > 0) {
            }
        }
        if (Fds[1].revents)
            OnUdpReadable();
        if (Fds[2].revents)
            OnAccept();
        for (size_t I = 3; I < Fds.size(); ++I)
            if (Fds[I].revents)
                OnConnReadable(Ids[I - 3]);
        // Comes after all reading, so closes found in this round are told without a wake-up.
        // Closes made elsewhere call Wake to get the thread here.
        TellClosed();
    }
}

// Handlers add up and run in the order they were added; there is no way to remove one.
void TPlatformServer::OnConnectionClosed(std::function<void(int Connection)> Closed)
{
    std::lock_guard<std::mutex> G(FLock);
    FClosedHandlers.push_back(std::move(Closed));
}

// Runs the closed-connection handlers for the connections closed since the
// last call.
void TPlatformServer::TellClosed()
{
    std::vector<int> Closed;
    std::vector<std::function<void(int)>> Handlers;
    {
        std::lock_guard<std::mutex> G(FLock);
        Closed.swap(FClosed);
        if (Closed.empty())
            return;
        // Works on copies, so a handler may add handlers or close connections. A connection closed
        // by a handler goes into the emptied FClosed and is told in the next round.
        Handlers = FClosedHandlers;
    }
    for (int Id : Closed)
        for (const auto &Handler : Handlers)
            Handler(Id);
}

void TPlatformServer::OnUdpReadable()
{
    for (;;) {
        uint8_t Buf[8192];
        sockaddr_in From{};
        socklen_t L = sizeof(From);
        ssize_t N = recvfrom(FUdpFd, Buf, sizeof(Buf), 0, reinterpret_cast<sockaddr *>(&From), &L);
        if (N < 0)
            return;
        if (!IsLoopback(From))
            continue;
        TReceived R;
        R.Transport = TTransport::Udp;
        R.Frame.assign(Buf, Buf + N);
        // A datagram too short for a field leaves it 0, yet it is still logged: with 6 bytes the
        // command id is read, while sequence and sender stay 0.
        if (N >= 4)
            R.CommandId = GetLE32(Buf);
        if (N >= 8)
            R.SequenceId = GetLE32(Buf + 4);
        if (N >= 12)
            R.SenderId = GetLE32(Buf + 8);
        char IP[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &From.sin_addr, IP, sizeof(IP));
        R.SourceIP = IP;
        R.SourcePort = ntohs(From.sin_port);
        Handle(std::move(R));
    }
}

void TPlatformServer::OnAccept()
{
    for (;;) {
        sockaddr_in From{};
        socklen_t L = sizeof(From);
        int Fd = accept4(FListenFd, reinterpret_cast<sockaddr *>(&From), &L, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (Fd < 0)
            return;
        std::lock_guard<std::mutex> G(FLock);
        if (FRefuse || !IsLoopback(From)) {
            close(Fd);
            continue;
        }
        // Without this the kernel could join small writes together, which would undo the pieces
        // asked for by SetSplitWrites.
        int One = 1;
        setsockopt(Fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &One, sizeof(One));
        TConn C;
        C.Fd = Fd;
        char IP[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &From.sin_addr, IP, sizeof(IP));
        C.IP = IP;
        C.Port = ntohs(From.sin_port);
        // Ids start at 1 and are not reused, so 0 can stand for UDP and the map's key order is the
        // order of arrival.
        FConns.emplace(FNextConn++, std::move(C));
    }
}

// Reads once per call; poll reports the connection again if more is waiting. Complete frames are
// collected under the lock and handled after it is released, because Handle takes the same lock.
void TPlatformServer::OnConnReadable(int Id)
{
    std::vector<TReceived> Got;
    {
        std::lock_guard<std::mutex> G(FLock);
        auto It = FConns.find(Id);
        if (It == FConns.end())
            return;
        TConn &C = It->second;
        uint8_t Buf[16384];
        ssize_t N = recv(C.Fd, Buf, sizeof(Buf), 0);
        if (N == 0 || (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            CloseConnLocked(Id);
            return;
        }
        if (N < 0)
            return;
        // A frame may arrive in parts or several at once, so bytes gather in C.In. With 70 bytes
        // there and a first body length of 30, one frame of 50 is cut off and 20 stay for the
        // next.
        C.In.insert(C.In.end(), Buf, Buf + N);
        // Frames: 20-byte header, body length at offset 8.
        while (C.In.size() >= static_cast<size_t>(zu::TcpHeaderSize)) {
            uint32_t Body = GetLE32(C.In.data() + 8);
            if (Body > static_cast<uint32_t>(zu::TcpPacketMaxBody)) {
                // The entry C refers to is erased here, so nothing may touch it afterwards.
                CloseConnLocked(Id); // a stream that lost its framing
                return;
            }
            size_t Whole = zu::TcpHeaderSize + Body;
            if (C.In.size() < Whole)
                break;
            TReceived R;
            R.Transport = TTransport::Tcp;
            R.Frame.assign(C.In.begin(), C.In.begin() + static_cast<long>(Whole));
            R.CommandId = GetLE32(R.Frame.data());
            R.SequenceId = GetLE32(R.Frame.data() + 4);
            R.SourceIP = C.IP;
            R.SourcePort = C.Port;
            R.Connection = Id;
            C.In.erase(C.In.begin(), C.In.begin() + static_cast<long>(Whole));
            Got.push_back(std::move(R));
        }
    }
    for (auto &R : Got)
        Handle(std::move(R));
}

// The single place that closes a connection while the server runs: it also queues the id for
// TellClosed. An unknown or already closed id is ignored, so a double close cannot hit a
// descriptor number used anew.
void TPlatformServer::CloseConnLocked(int Id)
{
    auto It = FConns.find(Id);
    if (It == FConns.end())
        return;
    close(It->second.Fd);
    FConns.erase(It);
    FClosed.push_back(Id);
}

void TPlatformServer::Handle(TReceived Request)
{
    // A copy, so On or SetMode may change the script from another thread while this answer is
    // being made.
    TScript Script;
    {
        std::lock_guard<std::mutex> G(FLock);
        auto S = FScripts.find(Request.CommandId);
        if (S != FScripts.end())
            Script = S->second;
    }
    // The request enters the log before its answers go out, so a test that
    // saw an answer's event finds the request in the log; WaitLog waits
    // until the answers are out, so a test that waited on the log sees
    // their effects too.
    {
        std::lock_guard<std::mutex> G(FLock);
        ++FAnswering;
        bool Merged = false;
        // A datagram sent again, the same bytes from the same address and port, raises Copies of
        // the existing entry but is still answered again. TCP messages each get their own entry.
        if (Request.Transport == TTransport::Udp) {
            for (auto It = FLog.rbegin(); It != FLog.rend(); ++It) {
                if (It->Transport == TTransport::Udp && It->Frame == Request.Frame &&
                    It->SourceIP == Request.SourceIP && It->SourcePort == Request.SourcePort) {
                    ++It->Copies;
                    Merged = true;
                    break;
                }
            }
        }
        if (!Merged)
            FLog.push_back(Request);
    }
    // Its destructor counts down after AnswerRequest has returned and wakes the waiters, so
    // WaitLog looks at the log again once the answers are out.
    struct TAnswered
    {
        TPlatformServer &Server;
        ~TAnswered()
        {
            {
                std::lock_guard<std::mutex> G(Server.FLock);
                --Server.FAnswering;
            }
            Server.FLogChanged.notify_all();
        }
    } Answered{*this};
    AnswerRequest(Request, Script);
}

void TPlatformServer::AnswerRequest(const TReceived &Request, const TScript &Script)
{
    if (!Script.Answer || Script.Mode == TAnswerMode::Silent)
        return;
    std::vector<TOutPacket> Answers = Script.Answer(Request);
    for (auto &Out : Answers) {
        // Pushed messages skip the modes below, so they go out at once even in Late mode, without
        // the request's sequence and sender.
        if (Out.Push) {
            std::vector<uint8_t> Frame = BuildFrame(Out, 0, 0);
            if (!Frame.empty())
                SendFrame(Request.Transport, Frame, Request.SourceIP, Request.SourcePort, Request.Connection);
            continue;
        }
        uint32_t Seq = Request.SequenceId;
        if (Script.Mode == TAnswerMode::WrongSequence)
            ++Seq;
        std::vector<uint8_t> Frame = BuildFrame(Out, Seq, Request.SenderId);
        if (Frame.empty())
            continue;
        switch (Script.Mode) {
        case TAnswerMode::BadChecksum: {
            // Changed after BuildFrame has written the checksum. XOR with a nonzero value is sure
            // to alter the byte.
            size_t At = Request.Transport == TTransport::Udp ? 20 : 16; // BodyCrc
            Frame[At] ^= 0x5A;
            break;
        }
        case TAnswerMode::CloseMidMessage:
            Frame.resize(Frame.size() / 2);
            break;
        case TAnswerMode::Late: {
            std::lock_guard<std::mutex> G(FLock);
            FHeld.push_back({Request.Transport, Frame, Request.SourceIP, Request.SourcePort, Request.Connection});
            // Continues the loop over the answers, not the switch, so the frame is held and not
            // sent now.
            continue;
        }
        default:
            break;
        }
        SendFrame(Request.Transport, Frame, Request.SourceIP, Request.SourcePort, Request.Connection);
        if (Script.Mode == TAnswerMode::Twice)
            SendFrame(Request.Transport, Frame, Request.SourceIP, Request.SourcePort, Request.Connection);
        if (Script.Mode == TAnswerMode::CloseMidMessage && Request.Transport == TTransport::Tcp)
            CloseConnection(Request.Connection);
    }
}

// The packet's class, not the request's transport, decides which header is filled. An empty result
// means there was no packet, its class was neither kind, or Build failed, and callers then send
// nothing.
std::vector<uint8_t> TPlatformServer::BuildFrame(TOutPacket &Out, uint32_t Sequence, uint32_t Sender)
{
    if (!Out.Packet)
        return {};
    if (auto *U = dynamic_cast<zu::TBizUdpPacket *>(Out.Packet.get())) {
        U->InitHeader(Out.CommandId, Sequence, Sender);
        if (!U->Build())
            return {};
    } else if (auto *T = dynamic_cast<zu::TBizTcpPacket *>(Out.Packet.get())) {
        T->InitHeader(Out.CommandId, Sequence);
        if (!T->Build())
            return {};
    } else
        return {};
    const uint8_t *B = Out.Packet->GetBuffer();
    return std::vector<uint8_t>(B, B + Out.Packet->GetLength());
}

void TPlatformServer::SendFrame(TTransport Transport, const std::vector<uint8_t> &Frame, const std::string &IP,
                                uint16_t Port, int Connection)
{
    std::lock_guard<std::mutex> G(FLock);
    if (Transport == TTransport::Udp) {
        sockaddr_in A = Loopback(IP, Port);
        if (IsLoopback(A) && FUdpFd >= 0)
            sendto(FUdpFd, Frame.data(), Frame.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&A), sizeof(A));
    } else
        SendTcpLocked(Connection, Frame.data(), Frame.size());
}

// With FSplit 7, a frame of 20 bytes goes out as 7, 7 and 6. A full send buffer is waited for up
// to 999 times 10 ms in total, with FLock held, so other calls on the server wait too. False can
// mean that part of the frame has gone out.
bool TPlatformServer::SendTcpLocked(int Connection, const uint8_t *Data, size_t Size)
{
    auto It = FConns.find(Connection);
    if (It == FConns.end())
        return false;
    size_t Piece = FSplit > 0 ? static_cast<size_t>(FSplit) : Size;
    size_t Done = 0;
    int Rounds = 0;
    while (Done < Size) {
        ssize_t N = send(It->second.Fd, Data + Done, std::min(Piece, Size - Done), MSG_NOSIGNAL);
        if (N > 0) {
            Done += static_cast<size_t>(N);
            continue;
        }
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++Rounds < 1000) {
            pollfd P{It->second.Fd, POLLOUT, 0};
            poll(&P, 1, 10);
            continue;
        }
        return false;
    }
    return true;
}

// The frames are taken out first because SendFrame locks for itself. The number returned counts
// answers whose connection has closed meanwhile as well.
int TPlatformServer::ReleaseLate()
{
    std::vector<THeld> Held;
    {
        std::lock_guard<std::mutex> G(FLock);
        Held.swap(FHeld);
    }
    for (auto &H : Held)
        SendFrame(H.Transport, H.Frame, H.IP, H.Port, H.Connection);
    return static_cast<int>(Held.size());
}

bool TPlatformServer::PushUdp(TOutPacket Out, const std::string &IP, uint16_t Port)
{
    std::vector<uint8_t> Frame = BuildFrame(Out, 0, 0);
    if (Frame.empty())
        return false;
    sockaddr_in A = Loopback(IP, Port);
    if (!IsLoopback(A))
        return false;
    std::lock_guard<std::mutex> G(FLock);
    return FUdpFd >= 0 && sendto(FUdpFd, Frame.data(), Frame.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&A),
                                 sizeof(A)) == static_cast<ssize_t>(Frame.size());
}

bool TPlatformServer::PushTcp(int Connection, TOutPacket Out)
{
    std::vector<uint8_t> Frame = BuildFrame(Out, 0, 0);
    if (Frame.empty())
        return false;
    std::lock_guard<std::mutex> G(FLock);
    return SendTcpLocked(Connection, Frame.data(), Frame.size());
}

void TPlatformServer::CloseConnection(int Connection)
{
    {
        std::lock_guard<std::mutex> G(FLock);
        CloseConnLocked(Connection);
    }
    Wake();
}

std::vector<int> TPlatformServer::OpenConnections() const
{
    std::lock_guard<std::mutex> G(FLock);
    std::vector<int> Ids;
    for (auto &[Id, C] : FConns)
        Ids.push_back(Id);
    return Ids;
}

int TPlatformServer::DropConnections()
{
    int Dropped = 0;
    {
        std::lock_guard<std::mutex> G(FLock);
        // Restarts from the first entry each time, as CloseConnLocked erases it and would
        // invalidate a running iterator.
        while (!FConns.empty()) {
            CloseConnLocked(FConns.begin()->first);
            ++Dropped;
        }
    }
    Wake();
    return Dropped;
}

int TPlatformServer::DropAllConnections()
{
    std::lock_guard<std::mutex> G(GStartedLock);
    int Dropped = 0;
    for (TPlatformServer *Server : GStarted)
        Dropped += Server->DropConnections();
    return Dropped;
}

std::vector<TReceived> TPlatformServer::Log() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FLog;
}

size_t TPlatformServer::LogCount() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FLog.size();
}

void TPlatformServer::ClearLog()
{
    std::lock_guard<std::mutex> G(FLock);
    FLog.clear();
}

// The default 3000 rounds make at most about 30 seconds; a notification uses up a round too. The
// lock is released only while waiting. After the last round Condition alone decides, even if
// answers are still on their way.
bool TPlatformServer::WaitLog(const std::function<bool(const std::vector<TReceived> &)> &Condition, int MaxRounds) const
{
    std::unique_lock<std::mutex> G(FLock);
    for (int I = 0; I < MaxRounds; ++I) {
        if (FAnswering == 0 && Condition(FLog))
            return true;
        FLogChanged.wait_for(G, std::chrono::milliseconds(10));
    }
    return Condition(FLog);
}

bool TPlatformServer::WaitLogCount(size_t Count, int MaxRounds) const
{
    return WaitLog([Count](const std::vector<TReceived> &L) { return L.size() >= Count; }, MaxRounds);
}

std::vector<TReceived> TPlatformServer::Received(uint32_t Command) const
{
    std::vector<TReceived> Out;
    for (const TReceived &R : Log())
        if (R.CommandId == Command)
            Out.push_back(R);
    return Out;
}

namespace {

// Works on a log passed in, so WaitCopies can use it under the lock, where calling CopiesOf would
// lock FLock a second time.
int CopiesIn(const std::vector<TReceived> &Log, uint32_t Command)
{
    int N = 0;
    for (const TReceived &R : Log)
        if (R.CommandId == Command)
            N += R.Copies;
    return N;
}

} // namespace

int TPlatformServer::CopiesOf(uint32_t Command) const
{
    return CopiesIn(Log(), Command);
}

bool TPlatformServer::WaitCopies(uint32_t Command, int Count) const
{
    return WaitLog([&](const std::vector<TReceived> &L) { return CopiesIn(L, Command) >= Count; });
}

// Counts entries, not copies: a datagram that arrived three times unchanged counts 1 here and 3 in
// WaitCopies.
bool TPlatformServer::WaitReceived(uint32_t Command, size_t Count) const
{
    return WaitLog([&](const std::vector<TReceived> &L) {
        size_t N = 0;
        for (const TReceived &R : L)
            N += R.CommandId == Command;
        return N >= Count;
    });
}

} // namespace kit
