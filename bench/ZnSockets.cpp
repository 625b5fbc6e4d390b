// Loopback round trips through our socket objects beside plain POSIX
// sockets in the same run:
//   UdpRoundTrip/ours: TUdpClient -> TUdpServer (listener thread, OnData
//     answers through the server's SendTo) -> TUdpClient.RecvFrom;
//   UdpRoundTrip/ref: a plain datagram socket and a plain echo thread;
//   TcpRoundTrip/ours: TTcpClient.SendBuffer + RecvBuffer against a plain
//     echo thread; TcpRoundTrip/ref: blocking send + recv against the same.
// Goal: our median at most 1.3 times the plain sockets'.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BenchNet.h"
#include "BenchRatio.h"
#include "ZnSocketObj.h"

namespace {

// Both echoes and both clients use this one size, so the ours and ref rows carry the same payload.
constexpr int MessageSize = 64;

using ghbench::LocalPort;
using ghbench::LoopbackAddr;
using PlainUdpEcho = ghbench::UdpEcho;

// Serves exactly one connection and then ends its thread. Declare it before the client that uses
// it, and close that client before it goes out of scope.
class PlainTcpEcho
{
public:
    PlainTcpEcho()
    {
        FListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = LoopbackAddr(0);
        // Port 0 leaves the choice to the kernel, so the real port can be read back only after
        // bind.
        bind(FListen, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns; the connection waits in the backlog until accept takes it.
        listen(FListen, 4);
        FPort = LocalPort(FListen);
        FThread = std::thread([this] {
            int c = accept(FListen, nullptr, nullptr);
            if (c < 0)
                return;
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            char buf[4096];
            for (;;) {
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                // Zero means the peer closed its end, a negative value an error; either one ends
                // the echo and lets the destructor's join return.
                if (n <= 0)
                    break;
                if (send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                    break;
            }
            close(c);
        });
    }
    ~PlainTcpEcho()
    {
        // Joining comes before closing the listener because the thread uses that descriptor in
        // accept. It blocks until a client has connected and closed again.
        FThread.join();
        close(FListen);
    }
    int Port() const { return FPort; }

private:
    int FListen;
    int FPort;
    std::thread FThread;
};

void UdpRoundTrip_ours(benchmark::State &State)
{
    zu::WinSockStartup();
    {
        zu::TUdpServer server;
        // Set before Open so that the first datagram already finds its handler. The lambda holds
        // the server by reference and must not be called after the server is gone.
        server.OnData = [&server](vcl::TObject *, const void *Buf, int Len, const zu::TNetAddr &From) {
            server.SendTo(Buf, Len, 1, From);
        };
        server.SetPort(zu::ProbeFreeUdpPort(0, 40000, 2000));
        server.Open();
        zu::TUdpClient client;
        const zu::TNetAddr to{0x7F000001u, static_cast<uint32_t>(server.GetPort())};
        // The receive buffer is larger than the message on purpose: a 64-byte one would cut a
        // longer datagram down to 64 and hide the wrong size.
        std::vector<char> msg(MessageSize, 'u'), back(2048);
        for (auto _ : State) {
            client.SendTo(msg.data(), MessageSize, 1, to);
            zu::TNetAddr from;
            if (client.RecvFrom(back.data(), static_cast<int>(back.size()), from) != MessageSize)
                State.SkipWithError("lost datagram");
        }
        server.Close();
    }
    zu::WinSockCleanup();
}

void UdpRoundTrip_ref(benchmark::State &State)
{
    PlainUdpEcho echo;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = LoopbackAddr(echo.Port());
    std::vector<char> msg(MessageSize, 'u'), back(2048);
    for (auto _ : State) {
        sendto(fd, msg.data(), MessageSize, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        if (recv(fd, back.data(), back.size(), 0) != MessageSize)
            State.SkipWithError("lost datagram");
    }
    close(fd);
}

void TcpRoundTrip_ours(benchmark::State &State)
{
    zu::WinSockStartup();
    {
        PlainTcpEcho echo;
        zu::TTcpClient client;
        bool up = client.Connect(zu::TNetAddr{0x7F000001u, static_cast<uint32_t>(echo.Port())});
        // The connect may still be in progress when Connect returns, so this waits for the socket
        // to become writable and asks again: at most 5000 waits of 10 ms, about 50 seconds.
        for (int i = 0; i < 5000 && !up; ++i) {
            pollfd p{client.GetSocket()->GetHandle(), POLLOUT, 0};
            poll(&p, 1, 10);
            up = client.TcpConnectPoll() == 2;
        }
        int one = 1;
        // Turns off Nagle's algorithm as the plain client and the echo do, so neither row is timed
        // with small writes held back.
        win::setsockopt(client.GetSocket()->GetHandle(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::vector<char> msg(MessageSize, 't'), back(MessageSize);
        for (auto _ : State) {
            client.SendBuffer(msg.data(), MessageSize, 0);
            client.RecvBuffer(back.data(), MessageSize, 0);
        }
        client.Close();
    }
    zu::WinSockCleanup();
}

void TcpRoundTrip_ref(benchmark::State &State)
{
    PlainTcpEcho echo;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = LoopbackAddr(echo.Port());
    connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::vector<char> msg(MessageSize, 't'), back(MessageSize);
    for (auto _ : State) {
        send(fd, msg.data(), MessageSize, MSG_NOSIGNAL);
        size_t got = 0;
        // TCP keeps no message boundaries, so one reply may arrive in pieces, say 40 bytes and
        // then 24. Asking only for the remainder keeps the writes inside the buffer.
        while (got < MessageSize) {
            ssize_t n = recv(fd, back.data() + got, MessageSize - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    }
    // Must come before the echo's destructor, whose join waits for this end to close.
    close(fd);
}

} // namespace

// Wall-clock time is used because part of each trip is spent in the echoing thread, which the
// calling thread's CPU time would leave out.
BENCHMARK(UdpRoundTrip_ours)->Name("UdpRoundTrip/ours")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(UdpRoundTrip_ref)->Name("UdpRoundTrip/ref")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TcpRoundTrip_ours)->Name("TcpRoundTrip/ours")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TcpRoundTrip_ref)->Name("TcpRoundTrip/ref")->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

GH_BENCH_MAIN()
