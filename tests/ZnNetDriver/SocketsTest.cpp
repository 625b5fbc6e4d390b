// Socket objects: address helpers, start-up counting, the free-port probe,
// UDP sockets and the UDP server with its listener, and the TCP client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "Pump.h"
#include "NetTestUtil.h"
#include "ZnSocketObj.h"

using namespace nettest;
using zu::TNetAddr;

// ---------------------------------------------------------------- helpers

TEST(Sockets, StrToIPTable)
{
    struct Case
    {
        const char *Text;
        uint32_t IP;
    };
    // The text is read part by part. A missing or unreadable part counts as 0, a fifth part is
    // ignored, and of each number only the low byte is kept: 300 is 0x12C and gives 0x2C, 256
    // gives 0, and -1 gives 0xFF.
    const Case cases[] = {
        {"192.168.1.20", 0xC0A80114u},
        {"1.2.x.4", 0x01020004u},
        {"10.1.2.3", 0x0A010203u},
        {"1.2.3.4.5", 0x01020304u},
        {"256.1.1.1", 0x00010101u},
        {"1.2.3", 0x01020300u},
        {"", 0u},
        {"...", 0u},
        {"-1.0.0.0", 0xFF000000u},
        {"300.2.3.4", 0x2C020304u},
        {"1..3.4", 0x01000304u},
        {"255.255.255.255", 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.IP, zu::StrToIP(c.Text)) << c.Text;
    EXPECT_EQ("192.168.1.20", zu::IPToStr(0xC0A80114u));
    EXPECT_EQ("0.0.0.0", zu::IPToStr(0));
    EXPECT_EQ("255.255.255.255", zu::IPToStr(0xFFFFFFFFu));
}

TEST(Sockets, IsIPAddressTable)
{
    struct Case
    {
        const char *Text;
        bool Valid;
    };
    // This check is stricter than StrToIP: it wants exactly four parts, each from 0 to 255. The
    // four-digit part "0004" is refused although its value would be in range.
    const Case cases[] = {
        {"1.2.3.4", true},   {"0.0.0.0", true},    {"255.255.255.255", true},
        {"1.2.3", false},    {"1.2.3.4.5", false}, {"1.2.3.256", false},
        {"1.2.3.", false},   {".1.2.3", false},    {"a.b.c.d", false},
        {"1.2.3.-4", false}, {"", false},          {"1.2.3.0004", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Valid, zu::IsIPAddress(c.Text)) << c.Text;
}

TEST(Sockets, AddressRecords)
{
    TNetAddr a, b;
    // The address is returned as well as stored in the record, in host byte order.
    EXPECT_EQ(0x7F000001u, zu::MakeSockAddr("127.0.0.1", 5225, a));
    EXPECT_EQ(5225u, a.Port);
    zu::SetSockAddr(0x7F000001u, 5225, b);
    EXPECT_TRUE(zu::SameSockAddr(a, b));
    b.Port = 5226;
    EXPECT_FALSE(zu::SameSockAddr(a, b));
    // The records keep address and port in host byte order and sockaddr_in keeps them in network
    // byte order, so both conversions swap. The round trip at the end must give back the same
    // record.
    sockaddr_in sa = zu::ToSockAddr(a);
    EXPECT_EQ(htons(5225), sa.sin_port);
    EXPECT_EQ(htonl(0x7F000001u), sa.sin_addr.s_addr);
    EXPECT_TRUE(zu::SameSockAddr(a, zu::FromSockAddr(sa)));
}

TEST(Sockets, ResolveHostIP)
{
    EXPECT_EQ("", zu::ResolveHostIP(""));
    EXPECT_EQ("10.1.2.3", zu::ResolveHostIP("10.1.2.3"));
    std::string local = zu::ResolveHostIP("localhost");
    // Only the top byte is compared, since any address of the form 127.x.x.x is a valid loopback
    // answer.
    EXPECT_EQ(0x7Fu, zu::StrToIP(local) >> 24) << local;
    // The top-level name "invalid" is reserved and never resolves, so this shows that a failed
    // lookup gives an empty string and no exception.
    EXPECT_EQ("", zu::ResolveHostIP("no-such-host.invalid"));
}

TEST(Sockets, FdAddStopsAt64)
{
    win::fd_set set;
    zu::FdZero(set);
    // Handles 100 to 163 fill all 64 places. The next one is left out without an error and without
    // overwriting an entry, so callers have to keep to 64 sockets for one set.
    for (int i = 0; i < 64; ++i)
        zu::FdAdd(100 + i, set);
    zu::FdAdd(999, set);
    EXPECT_EQ(64u, set.fd_count);
    EXPECT_FALSE(zu::FdIsSet(999, set));
    EXPECT_TRUE(zu::FdIsSet(163, set));
}

TEST(Sockets, StartupIsCounted)
{
    // Two start-ups in a row reach the platform's start-up only once, and only the cleanup that
    // matches the first one undoes it.
    const int base = win::WSAStartupCount();
    zu::WinSockStartup();
    zu::WinSockStartup();
    EXPECT_EQ(base + 1, win::WSAStartupCount());
    zu::WinSockCleanup();
    EXPECT_EQ(base + 1, win::WSAStartupCount());
    zu::WinSockCleanup();
    EXPECT_EQ(base, win::WSAStartupCount());
    zu::WinSockCleanup(); // never below 0
    EXPECT_EQ(0, zu::WinSockStartupCount());
    zu::WinSockStartup();
    EXPECT_EQ(1, zu::WinSockStartupCount());
    zu::WinSockCleanup();
}

TEST(Sockets, ErrorTexts)
{
    // The trailing space in the text for 10035 belongs to the expected string. A code without a
    // text of its own, such as 10093, ends right after the line break.
    EXPECT_EQ("Socket Error #10061\r\nConnection refused.", zu::SocketErrorMessage(10061));
    EXPECT_EQ("Socket Error #10035\r\nOperation would block. ", zu::SocketErrorMessage(10035));
    EXPECT_EQ("Socket Error #10066\r\nDirectory not empty", zu::SocketErrorMessage(10066));
    EXPECT_EQ("Socket Error #10093\r\n", zu::SocketErrorMessage(10093));
}

TEST(Sockets, ProbeStepsPastHeldPorts)
{
    HeldUdpPorts held(2);
    if (!UdpPortFree(held.Base() + 2))
        GTEST_SKIP() << "port after the held run is in use elsewhere";
    // The last argument is the number of ports to try. Three reach the free port after the held
    // pair, two end just before it, and none at all gives 0, the same answer as failure.
    EXPECT_EQ(held.Base() + 2, zu::ProbeFreeUdpPort(0, held.Base(), 3));
    EXPECT_EQ(0, zu::ProbeFreeUdpPort(0, held.Base(), 2));
    EXPECT_EQ(0, zu::ProbeFreeUdpPort(0, held.Base(), 0));
    // The probe leaves no start-up behind.
    EXPECT_EQ(1, zu::WinSockStartupCount());
}

TEST(Sockets, BoundUdpPortIsNotShared)
{
    WinSockScope ws;
    HeldUdpPorts held(1);
    zu::TUdpSocket s;
    s.Open();
    try {
        s.Bind(held.Base());
        FAIL() << "bind of a held port succeeded";
    } catch (const zu::ESocketException &e) {
        // Comparing with the text for an address in use makes sure that the bind failed because of
        // the held port and not for some other reason.
        EXPECT_EQ(zu::SocketErrorMessage(win::WSAEADDRINUSE), e.Message());
    }
}

// ---------------------------------------------------------------- TSocket

TEST(Sockets, OpenCloseAndBlocking)
{
    WinSockScope ws;
    zu::TUdpSocket s;
    EXPECT_FALSE(s.GetActive());
    EXPECT_EQ(win::INVALID_SOCKET, s.GetHandle());
    // Bind needs an open socket: before Open it throws, since there is no handle to work on.
    EXPECT_THROW(s.Bind(0), zu::ESocketException);
    s.SetActive(true);
    EXPECT_TRUE(s.GetActive());
    EXPECT_NE(win::INVALID_SOCKET, s.GetHandle());
    // Datagram sockets start out blocking, while the TCP socket further down starts out
    // non-blocking.
    EXPECT_TRUE(s.GetBlocking());
    s.SetBlocking(false);
    char buf[4];
    TNetAddr from{1, 2};
    s.Bind(0);
    // Having nothing to read on a non-blocking socket is an ordinary result, -1, and no exception.
    // The sender record must be left as it was.
    EXPECT_EQ(-1, s.RecvFrom(buf, sizeof(buf), from)); // would block
    EXPECT_EQ(1u, from.IP);                            // unchanged
    s.SetActive(false);
    EXPECT_EQ(win::INVALID_SOCKET, s.GetHandle());

    zu::TTcpSocket t;
    EXPECT_FALSE(t.GetBlocking());
    EXPECT_EQ(SOCK_STREAM, t.GetSockType());
    EXPECT_EQ(IPPROTO_TCP, t.GetProtocol());
}

TEST(Sockets, CheckSocketResult)
{
    WinSockScope ws;
    zu::TUdpSocket s;
    EXPECT_FALSE(s.CheckSocketResult(0, {}));
    // The error code is set by hand because CheckSocketResult fetches the last error itself once
    // the result is SOCKET_ERROR. A code from the list gives true, any other one throws.
    win::WSASetLastError(win::WSAEWOULDBLOCK);
    EXPECT_TRUE(s.CheckSocketResult(win::SOCKET_ERROR, {win::WSAEWOULDBLOCK}));
    win::WSASetLastError(win::WSAECONNRESET);
    try {
        s.CheckSocketResult(win::SOCKET_ERROR, {win::WSAEWOULDBLOCK});
        FAIL();
    } catch (const zu::ESocketException &e) {
        EXPECT_EQ("Socket Error #10054\r\nConnection reset by peer.", e.Message());
    }
}

TEST(Sockets, OpenFailsWithoutStartup)
{
    // The test needs the start-up count to be 0; with a start-up held elsewhere in the process the
    // Open below would succeed.
    if (zu::WinSockStartupCount() != 0)
        GTEST_SKIP();
    zu::TUdpSocket s;
    try {
        s.Open();
        FAIL();
    } catch (const zu::ESocketException &e) {
        EXPECT_EQ("Socket Error #10093\r\n", e.Message());
    }
    // A failed Open must leave the object as if it had never been tried: inactive and without a
    // handle.
    EXPECT_FALSE(s.GetActive());
    EXPECT_EQ(win::INVALID_SOCKET, s.GetHandle());
}

// ---------------------------------------------------------------- UDP

namespace {

// A plain datagram socket on loopback for the other end.
struct Peer
{
    // Takes a free loopback port from the system and reads it back, so that tests know which
    // sender to expect. The socket layer must already be started, which is why the tests declare
    // their WinSockScope first.
    Peer()
    {
        S = win::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in sa = zu::ToSockAddr(Loopback(0));
        win::bind(S, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa));
        int len = sizeof(sa);
        win::getsockname(S, reinterpret_cast<sockaddr *>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~Peer() { win::closesocket(S); }
    // Waits (up to 30 s, only a broken sender lets it run out) for one
    // datagram; its length, or -1.
    int Receive(std::vector<char> &Out, int *FromPort = nullptr)
    {
        win::fd_set set;
        zu::FdZero(set);
        zu::FdAdd(S, set);
        timeval tv{30, 0};
        if (win::select(0, &set, nullptr, nullptr, &tv) != 1)
            return -1;
        // The buffer is larger than any UDP datagram can be, so nothing is cut off; it is shrunk
        // to the received length afterwards.
        Out.assign(70000, 0);
        sockaddr_in from{};
        int len = sizeof(from);
        int n =
            win::recvfrom(S, Out.data(), static_cast<int>(Out.size()), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n >= 0)
            Out.resize(static_cast<size_t>(n));
        if (FromPort)
            *FromPort = ntohs(from.sin_port);
        return n;
    }
    // A zero timeout makes select return at once, so this only tells whether a datagram is waiting
    // and does not take it out.
    bool Pending()
    {
        win::fd_set set;
        zu::FdZero(set);
        zu::FdAdd(S, set);
        timeval tv{0, 0};
        return win::select(0, &set, nullptr, nullptr, &tv) == 1;
    }
    int SendTo(int Port, const void *Data, int Len)
    {
        sockaddr_in to = zu::ToSockAddr(Loopback(Port));
        return win::sendto(S, Data, Len, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    }
    win::SOCKET S;
    int Port;
};

// Datagrams a server received from one peer, in order. Datagrams from any
// other port are left out: another test process may still be sending to a
// port that this server was given anew.
struct Received
{
    // The thread id is kept so that a test can show on which thread the server called the handler.
    struct TEntry
    {
        std::vector<char> Data;
        TNetAddr From;
        std::thread::id Thread;
    };
    void Attach(zu::TUdpServer &S, int PeerPort)
    {
        // The handler captures this object, so it has to live longer than the server's listeners.
        // The tests get this by declaring it before the server, as locals are destroyed in reverse
        // order.
        S.OnData = [this, PeerPort](vcl::TObject *, const void *Buf, int Len, const TNetAddr &F) {
            if (F.Port != static_cast<uint32_t>(PeerPort))
                return;
            // Notified under the lock: the waiter may destroy this object
            // as soon as it sees the entry.
            std::lock_guard<std::mutex> g(M);
            const char *p = static_cast<const char *>(Buf);
            Entries.push_back({std::vector<char>(p, p + Len), F, std::this_thread::get_id()});
            Changed.notify_all();
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(M);
        return Entries.size();
    }
    // Bounded: only a broken server lets it run out.
    bool WaitFor(size_t N)
    {
        std::unique_lock<std::mutex> g(M);
        // The condition is checked before waiting and after each wake-up, so entries that arrived
        // before the call are not missed and a spurious wake-up does no harm.
        return Changed.wait_for(g, std::chrono::seconds(30), [&] { return Entries.size() >= N; });
    }
    // A copy: the listener thread may append meanwhile.
    TEntry At(size_t I)
    {
        std::lock_guard<std::mutex> g(M);
        return Entries.at(I);
    }
    // Leaves the locking to At: taking the mutex here as well would deadlock, since std::mutex
    // cannot be locked twice by one thread.
    std::string TextAt(size_t I)
    {
        const TEntry E = At(I);
        return std::string(E.Data.begin(), E.Data.end());
    }

private:
    std::mutex M;
    std::condition_variable Changed;
    std::vector<TEntry> Entries;
};

} // namespace

TEST(Sockets, SendToRepeatsDatagram)
{
    WinSockScope ws;
    Peer peer;
    zu::TUdpClient c;
    ASSERT_TRUE(c.GetActive());
    // The third argument is the number of copies. The result is the length of one datagram, 5, and
    // not the total of 15.
    EXPECT_EQ(5, c.SendTo("hello", 5, 3, Loopback(peer.Port)));
    std::vector<char> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(5, peer.Receive(got));
        EXPECT_EQ("hello", std::string(got.begin(), got.end()));
    }
    // A repeat count of 0 or less sends nothing and returns 0. The check for pending data
    // afterwards would also catch a fourth copy from the call above.
    EXPECT_EQ(0, c.SendTo("hello", 5, 0, Loopback(peer.Port)));
    EXPECT_EQ(0, c.SendTo("hello", 5, -1, Loopback(peer.Port)));
    EXPECT_FALSE(peer.Pending());
}

TEST(Sockets, UdpServerRoundTrip)
{
    WinSockScope ws;
    Peer peer;
    Received rx; // outlives the server's listeners
    zu::TUdpServer server;
    rx.Attach(server, peer.Port);
    server.SetPort(0);
    server.Open();
    ASSERT_TRUE(server.GetActive());
    EXPECT_EQ(1, server.GetListeners()->RunningCount());
    sockaddr_in sa{};
    int len = sizeof(sa);
    // Port 0 leaves the choice to the system, so the real port is read from the socket before
    // anything is sent to it.
    win::getsockname(server.GetHandle(), reinterpret_cast<sockaddr *>(&sa), &len);
    const int port = ntohs(sa.sin_port);

    ASSERT_EQ(4, peer.SendTo(port, "ping", 4));
    ASSERT_TRUE(rx.WaitFor(1));
    const Received::TEntry first = rx.At(0);
    EXPECT_EQ("ping", rx.TextAt(0));
    EXPECT_EQ(0x7F000001u, first.From.IP);
    EXPECT_EQ(static_cast<uint32_t>(peer.Port), first.From.Port);
    // OnData runs on a listener thread and not on the thread that opened the server, so a handler
    // has to lock whatever it shares.
    EXPECT_NE(std::this_thread::get_id(), first.Thread);

    // The answer leaves from the server's own port.
    ASSERT_EQ(4, server.SendTo("pong", 4, 1, first.From));
    std::vector<char> got;
    int fromPort = 0;
    ASSERT_EQ(4, peer.Receive(got, &fromPort));
    EXPECT_EQ(port, fromPort);

    // An empty datagram is never handed on.
    ASSERT_EQ(0, peer.SendTo(port, "", 0));
    // This datagram serves as a marker behind the empty one: had the empty one been handed on, it
    // would have become entry 1 in place of "z".
    ASSERT_EQ(1, peer.SendTo(port, "z", 1));
    ASSERT_TRUE(rx.WaitFor(2));
    EXPECT_EQ("z", rx.TextAt(1));
    server.Close();
    EXPECT_EQ(0, server.GetListeners()->RunningCount());
}

TEST(Sockets, UdpServerReceiveBufferIs8192)
{
    WinSockScope ws;
    Peer peer;
    Received rx; // outlives the server's listeners
    zu::TUdpServer server;
    rx.Attach(server, peer.Port);
    server.Open();
    sockaddr_in sa{};
    int len = sizeof(sa);
    win::getsockname(server.GetHandle(), reinterpret_cast<sockaddr *>(&sa), &len);
    const int port = ntohs(sa.sin_port);

    std::vector<char> whole(8192), over(8193);
    // Steps of 7 run through all 256 byte values before repeating, so a shortened or slightly
    // shifted message would not compare equal.
    for (size_t i = 0; i < over.size(); ++i)
        over[i] = static_cast<char>(i * 7);
    std::memcpy(whole.data(), over.data(), whole.size());
    ASSERT_EQ(8193, peer.SendTo(port, over.data(), 8193)); // lost, not cut short
    ASSERT_EQ(8192, peer.SendTo(port, whole.data(), 8192));
    ASSERT_EQ(3, peer.SendTo(port, "end", 3));
    // Three datagrams are sent but only two are expected. By the time "end" has arrived, the
    // oversized one sent first has had its turn, so a count of 2 shows that it was dropped.
    ASSERT_TRUE(rx.WaitFor(2));
    EXPECT_EQ(2u, rx.Count());
    EXPECT_EQ(whole, rx.At(0).Data);
    EXPECT_EQ("end", rx.TextAt(1));
}

TEST(Sockets, UdpServerStopsListenersWithinBound)
{
    WinSockScope ws;
    zu::TUdpServer server;
    server.SetListenerCount(3);
    EXPECT_EQ(3, server.GetListeners()->GetCount());
    // A count of 0 is raised to 1, as a server without any listener could not receive.
    server.SetListenerCount(0);
    EXPECT_EQ(1, server.GetListeners()->GetCount());
    server.SetListenerCount(3);
    server.Open();
    EXPECT_EQ(3, server.GetListeners()->RunningCount());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.GetListeners()->Stop()); // every listener ended by itself
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_EQ(0, server.GetListeners()->RunningCount());
    // The listeners have already ended here, so Close must cope with that and still close the
    // socket.
    server.Close();
    EXPECT_FALSE(server.GetActive());
}

TEST(Sockets, StuckListenerIsCutLooseNotKilled)
{
    // A listener stuck in OnData past the bound is left to end by itself: the
    // server closes without waiting further, and the listener never reaches
    // it again.
    WinSockScope ws;
    Peer peer;
    // The two flags form a handshake: one tells the test that the listener has entered the
    // handler, the other lets the listener out again.
    std::atomic<bool> release{false}, inside{false};
    std::atomic<int> calls{0};
    auto server = std::make_unique<zu::TUdpServer>();
    server->OnData = [&](vcl::TObject *, const void *, int, const TNetAddr &) {
        ++calls;
        inside = true;
        while (!release)
            std::this_thread::yield();
    };
    server->Open();
    sockaddr_in sa{};
    int len = sizeof(sa);
    win::getsockname(server->GetHandle(), reinterpret_cast<sockaddr *>(&sa), &len);
    const int port = ntohs(sa.sin_port);
    ASSERT_EQ(1, peer.SendTo(port, "x", 1));
    // Close must not start before the listener is inside the handler; an idle listener would end
    // in the normal way and the test would show nothing.
    ASSERT_TRUE(kit::WaitUntil([&] { return inside.load(); }));
    server->GetListeners()->SetStopBoundMs(100);
    server->Close();
    EXPECT_FALSE(server->GetActive());
    // The listener thread is still spinning in the handler at this point, but a listener that was
    // cut loose no longer counts as running.
    EXPECT_EQ(0, server->GetListeners()->RunningCount());
    // The listener, released now, ends by itself and closes the descriptor;
    // freeing the server waits for the call it is still in.
    release = true;
    // The release has to come first: freeing the server waits for the handler, which spins until
    // the flag is set, so the opposite order would never return.
    server.reset();
    // The port may still be bound when this is sent. The server is gone, so the datagram must not
    // reach the handler, and the call count checked at the end stays at 1.
    ASSERT_EQ(1, peer.SendTo(port, "y", 1));
    EXPECT_TRUE(kit::WaitUntil([&] { return UdpPortFree(port); }, 10));
    // The listener freed itself just before; let its last steps (it leaves
    // the synchronous-call queue) finish before the test program ends, and
    // take the queue's lock after them.
    for (int i = 0; i < 20; ++i)
        vcl::CheckSynchronize(10);
    EXPECT_EQ(1, calls.load());
}

// ---------------------------------------------------------------- TCP

TEST(Sockets, TcpConnectDone)
{
    WinSockScope ws;
    Listener l;
    zu::TTcpClient c;
    bool at_once = c.Connect(Loopback(l.Port()));
    EXPECT_TRUE(zu::SameSockAddr(Loopback(l.Port()), c.Peer));
    // The numbers follow TcpConnectPoll: 1 while the connect is pending, 2 once connected and 3
    // when it failed. Connect may also finish at once, in which case the loop is skipped.
    int state = at_once ? 2 : 1;
    for (int i = 0; i < 500 && state == 1; ++i) {
        win::fd_set w;
        zu::FdZero(w);
        zu::FdAdd(c.GetSocket()->GetHandle(), w);
        // Waits up to 10 ms for the socket to become writable, which ends a pending connect. With
        // 500 rounds that gives about 5 s at most. The result of select is ignored because the
        // poll decides.
        timeval tv{0, 10000};
        win::select(0, nullptr, &w, nullptr, &tv);
        state = c.TcpConnectPoll();
    }
    EXPECT_EQ(2, state);
    EXPECT_TRUE(c.Connected());
    win::SOCKET a = l.Accept();
    ASSERT_NE(win::INVALID_SOCKET, a);
    win::closesocket(a);
}

TEST(Sockets, TcpClientConnectsAgainAfterClose)
{
    WinSockScope ws;
    Listener l;
    zu::TTcpClient c;
    // The second round uses the same object again: Close marks it as broken, and a new Connect has
    // to clear that mark or sending would fail.
    for (int round = 0; round < 2; ++round) {
        bool up = c.Connect(Loopback(l.Port()));
        for (int i = 0; i < 500 && !up; ++i) {
            win::fd_set w;
            zu::FdZero(w);
            zu::FdAdd(c.GetSocket()->GetHandle(), w);
            timeval tv{0, 10000};
            win::select(0, nullptr, &w, nullptr, &tv);
            up = c.TcpConnectPoll() == 2;
        }
        ASSERT_TRUE(up) << round;
        EXPECT_FALSE(c.GetBroken());
        win::SOCKET a = l.Accept();
        ASSERT_NE(win::INVALID_SOCKET, a);
        c.SendBuffer("hi", 2, 5);
        char buf[2];
        ASSERT_EQ(2, win::recv(a, buf, 2, 0));
        win::closesocket(a);
        c.Close();
        EXPECT_TRUE(c.GetBroken());
        EXPECT_FALSE(c.Connected());
    }
}

TEST(Sockets, TcpConnectPending)
{
    // With a backlog of 0 and its one slot taken, the listener drops further
    // handshakes, so a connect stays pending.
    WinSockScope ws;
    Listener l(0);
    zu::TTcpClient first;
    first.Connect(Loopback(l.Port()));
    // The first client must be fully connected before the second one tries, as it is what takes up
    // the single slot.
    kit::WaitUntil([&] { return first.TcpConnectPoll() != 1; });
    ASSERT_EQ(2, first.TcpConnectPoll());
    zu::TTcpClient c;
    EXPECT_FALSE(c.Connect(Loopback(l.Port())));
    EXPECT_EQ(1, c.TcpConnectPoll());
    EXPECT_TRUE(c.Connected()); // open, not yet connected
    c.Close();
    EXPECT_FALSE(c.Connected());
    // A closed client reports 3 and not 1, so a loop that waits while the state is 1 ends after a
    // Close.
    EXPECT_EQ(3, c.TcpConnectPoll());
}

TEST(Sockets, TcpConnectRefused)
{
    WinSockScope ws;
    int port;
    {
        // A listener is opened and closed again just to obtain a port number on which nobody is
        // listening.
        Listener l;
        port = l.Port();
    } // nobody listens there any more
    zu::TTcpClient c;
    int state = 0;
    try {
        // A refusal can show in two ways: Connect throws at once, or the connect is pending first
        // and the poll then turns to 3. Both count as correct.
        state = c.Connect(Loopback(port)) ? 2 : 1;
        for (int i = 0; i < 500 && state == 1; ++i) {
            win::fd_set w;
            zu::FdZero(w);
            zu::FdAdd(c.GetSocket()->GetHandle(), w);
            timeval tv{0, 10000};
            win::select(0, nullptr, &w, nullptr, &tv);
            state = c.TcpConnectPoll();
        }
        EXPECT_EQ(3, state);
    } catch (const zu::ESocketException &e) {
        EXPECT_EQ(zu::SocketErrorMessage(win::WSAECONNREFUSED), e.Message());
        EXPECT_FALSE(c.GetSocket()->GetActive());
    }
}

TEST(Sockets, TcpConnectNeedsNonBlockingSocket)
{
    WinSockScope ws;
    Listener l;
    zu::TTcpClient c;
    // TCP sockets start out non-blocking and Connect depends on it. A blocking one is turned down
    // with the bare text "Socket Error", which carries no error number.
    c.GetSocket()->SetBlocking(true);
    try {
        c.Connect(Loopback(l.Port()));
        FAIL();
    } catch (const zu::ESocketException &e) {
        EXPECT_EQ("Socket Error", e.Message());
    }
}

namespace {

// A connected client and the accepted other end.
struct TcpPair
{
    // Connects first and accepts afterwards, since the listener's backlog completes the handshake.
    // Failure is not reported here, because gtest's ASSERT macros cannot be used in a constructor;
    // Server then stays INVALID_SOCKET, which is why each test checks it first.
    TcpPair()
    {
        bool done = Client.Connect(Loopback(L.Port()));
        for (int i = 0; i < 500 && !done; ++i) {
            win::fd_set w;
            zu::FdZero(w);
            zu::FdAdd(Client.GetSocket()->GetHandle(), w);
            timeval tv{0, 10000};
            win::select(0, nullptr, &w, nullptr, &tv);
            done = Client.TcpConnectPoll() == 2;
        }
        Server = L.Accept();
    }
    ~TcpPair()
    {
        // A test that closes this end itself sets the handle to INVALID_SOCKET, so that it is not
        // closed a second time here.
        if (Server != win::INVALID_SOCKET)
            win::closesocket(Server);
    }
    // Members are destroyed in reverse order, so having this one first keeps the socket layer up
    // until the client and the listener are gone.
    WinSockScope Ws;
    Listener L;
    zu::TTcpClient Client;
    win::SOCKET Server = win::INVALID_SOCKET;
};

} // namespace

TEST(Sockets, TcpRecvWouldBlockThenPeerClose)
{
    TcpPair p;
    ASSERT_NE(win::INVALID_SOCKET, p.Server);
    char buf[16];
    // A result of 0 means that nothing has arrived yet, unlike with the plain recv call, where 0
    // means that the peer has closed. Here a close is reported by an exception.
    EXPECT_EQ(0, p.Client.Recv(buf, sizeof(buf))); // nothing there yet
    EXPECT_TRUE(p.Client.Connected());
    ASSERT_EQ(3, win::send(p.Server, "abc", 3, 0));
    int n = 0;
    kit::WaitUntil([&] { return (n = p.Client.Recv(buf, sizeof(buf))) != 0; });
    EXPECT_EQ(3, n);
    win::closesocket(p.Server);
    p.Server = win::INVALID_SOCKET;
    std::string error;
    // Recv can return 0 a few times before the close arrives, so it is repeated until an exception
    // has left its text.
    kit::WaitUntil([&] {
        try {
            p.Client.Recv(buf, sizeof(buf));
        } catch (const zu::ESocketException &e) {
            error = e.Message();
        }
        return !error.empty();
    });
    EXPECT_EQ("Socket Error", error);
    EXPECT_FALSE(p.Client.Connected());
    EXPECT_TRUE(p.Client.GetBroken());
    // Once the close has been noticed, both sending and receiving must throw instead of using the
    // closed socket.
    EXPECT_THROW(p.Client.Send("x", 1), zu::ESocketException);
    EXPECT_THROW(p.Client.RecvBuffer(buf, 1, 1), zu::ESocketException);
}

TEST(Sockets, TcpLargeMessagesWhole)
{
    TcpPair p;
    ASSERT_NE(win::INVALID_SOCKET, p.Server);
    const int size = 4 * 1024 * 1024;
    std::vector<char> out(size), back(size), seen;
    // Multiplying by 31 alone would repeat every 256 bytes. The added i >> 13 raises the values by
    // one every 8192 bytes, so swapped neighbouring blocks would show.
    for (int i = 0; i < size; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(i * 31 + (i >> 13));
    // The other end reads the whole message, then sends it back.
    std::thread other([&] {
        std::vector<char> buf(65536);
        while (static_cast<int>(seen.size()) < size) {
            int n = win::recv(p.Server, buf.data(), static_cast<int>(buf.size()), 0);
            if (n <= 0)
                return;
            seen.insert(seen.end(), buf.data(), buf.data() + n);
        }
        for (int sent = 0; sent < size;) {
            int m = win::send(p.Server, seen.data() + sent, size - sent, 0);
            if (m <= 0)
                return;
            sent += m;
        }
    });
    // A time limit of 0 must not be taken as giving up at once: the whole 4 MiB has to pass in
    // both directions, in as many partial sends and reads as it takes.
    p.Client.SendBuffer(out.data(), size, 0);
    p.Client.RecvBuffer(back.data(), size, 0);
    // The other thread fills seen, so it is joined before the contents are compared.
    other.join();
    EXPECT_TRUE(out == seen);
    EXPECT_TRUE(out == back);
}

TEST(Sockets, TcpSendTimesOutAgainstPeerThatNeverReads)
{
    TcpPair p;
    ASSERT_NE(win::INVALID_SOCKET, p.Server);
    // Small buffers on both ends make the 16 MiB message far too large to be swallowed by the
    // system, so the send is sure to stall.
    int small = 4096;
    win::setsockopt(p.Client.GetSocket()->GetHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    win::setsockopt(p.Server, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    kit::FakeClock clock(1000);
    std::atomic<bool> done{false};
    // The fake clock runs while the send waits; no wall-clock wait.
    std::thread ticker([&] {
        for (long i = 0; i < 50000000 && !done; ++i) {
            clock.Advance(1);
            std::this_thread::yield();
        }
    });
    std::vector<char> big(16 * 1024 * 1024, 'q');
    std::string error;
    try {
        p.Client.SendBuffer(big.data(), static_cast<int>(big.size()), 2);
    } catch (const zu::ESocketException &e) {
        error = e.Message();
    }
    // Set before the join, as the ticker would otherwise go on through its whole count.
    done = true;
    ticker.join();
    EXPECT_EQ("TCP send timeout", error);
    // The limit was given as 2, yet at least 1500 ticks must have passed, so the limit is not
    // counted in ticks and the send did not give up early.
    EXPECT_GE(clock.Now() - 1000, 1500u);
    // The connection stays usable after a time-out.
    EXPECT_TRUE(p.Client.Connected());
}

TEST(Sockets, TcpRecvBufferTimesOut)
{
    TcpPair p;
    ASSERT_NE(win::INVALID_SOCKET, p.Server);
    // The start lies 256 ticks before the wrap, so the counter passes 0 early in the wait. Elapsed
    // time has to come from an unsigned difference: from 0xFFFFFF00 to 0x100 is 512 ticks.
    kit::FakeClock clock(0xFFFFFF00u); // across the wrap of the tick counter
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (long i = 0; i < 50000000 && !done; ++i) {
            clock.Advance(1);
            std::this_thread::yield();
        }
    });
    // Only two of the four bytes asked for are sent, so RecvBuffer has to run into its limit. The
    // two that came are already in the buffer when it throws.
    ASSERT_EQ(2, win::send(p.Server, "ab", 2, 0));
    char buf[4];
    std::string error;
    try {
        p.Client.RecvBuffer(buf, 4, 1);
    } catch (const zu::ESocketException &e) {
        error = e.Message();
    }
    done = true;
    ticker.join();
    // A receive that runs out of time reports the same text as a send.
    EXPECT_EQ("TCP send timeout", error);
    EXPECT_EQ('a', buf[0]);
    EXPECT_EQ('b', buf[1]);
}

TEST(Sockets, ConnectionIdsAreNeverReused)
{
    WinSockScope ws;
    uint64_t last = 0;
    for (int i = 0; i < 10; ++i) {
        zu::TTcpClient c;
        // Each client is destroyed before the next one is made, yet the ids must keep rising. The
        // first comparison, with 0, also shows that 0 is not given out as an id here.
        EXPECT_GT(c.GetConnectionId(), last);
        last = c.GetConnectionId();
    }
}
