// The WinSock-shaped platform layer: start-up counting, error codes, the
// poll-based select, datagram truncation and the non-blocking connect.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "NetTestUtil.h"
#include "win/WinSock.h"

using namespace nettest;

namespace {

// Needs a start-up in force, so a test holds a WinSockScope or calls WSAStartup itself before
// using this.
win::SOCKET Udp()
{
    return win::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

// Binding to port 0 lets the system choose, so the number has to be read back with getsockname and
// turned from network into host order. The zeroed address makes an unfilled result come out as 0.
int BoundPort(win::SOCKET S)
{
    sockaddr_in sa{};
    int len = sizeof(sa);
    win::getsockname(S, reinterpret_cast<sockaddr *>(&sa), &len);
    return ntohs(sa.sin_port);
}

// The ASSERT leaves this helper alone when it fails; the calling test carries on with an unbound
// socket.
void BindLoopback(win::SOCKET S, int Port = 0)
{
    sockaddr_in sa = zu::ToSockAddr(Loopback(Port));
    ASSERT_EQ(0, win::bind(S, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)));
}

} // namespace

TEST(WinSock, SocketNeedsStartup)
{
    // The start-up count belongs to the whole process, so the checks for calls made before
    // start-up mean something only while it is 0.
    if (win::WSAStartupCount() != 0)
        GTEST_SKIP() << "another start-up is in force";
    EXPECT_EQ(win::INVALID_SOCKET, win::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    EXPECT_EQ(win::WSANOTINITIALISED, win::WSAGetLastError());
    // A cleanup without a start-up before it is an error too, not a silent no-op. Once started,
    // the pair balances and the last cleanup returns 0.
    EXPECT_EQ(win::SOCKET_ERROR, win::WSACleanup());
    win::WSADATA d;
    ASSERT_EQ(0, win::WSAStartup(win::MAKEWORD(2, 2), &d));
    EXPECT_EQ(win::MAKEWORD(2, 2), d.wVersion);
    win::SOCKET s = Udp();
    EXPECT_NE(win::INVALID_SOCKET, s);
    win::closesocket(s);
    EXPECT_EQ(0, win::WSACleanup());
    // Version 1.1 is refused by the return value, so no cleanup follows it.
    EXPECT_EQ(win::WSAVERNOTSUPPORTED, win::WSAStartup(win::MAKEWORD(1, 1), &d));
}

TEST(WinSock, ErrnoMapsToWinSockCodes)
{
    struct Case
    {
        int Errno;
        int Code;
    };
    // The mapping is not one to one: a connect under way is EINPROGRESS under POSIX but
    // WSAEWOULDBLOCK under WinSock, so it shares a code with EWOULDBLOCK. EPIPE, a write after the
    // connection has shut, becomes WSAESHUTDOWN.
    const Case cases[] = {
        {EWOULDBLOCK, win::WSAEWOULDBLOCK}, {EINPROGRESS, win::WSAEWOULDBLOCK}, {ECONNREFUSED, win::WSAECONNREFUSED},
        {ECONNRESET, win::WSAECONNRESET},   {EADDRINUSE, win::WSAEADDRINUSE},   {ENOTSOCK, win::WSAENOTSOCK},
        {EMSGSIZE, win::WSAEMSGSIZE},       {ETIMEDOUT, win::WSAETIMEDOUT},     {EHOSTUNREACH, win::WSAEHOSTUNREACH},
        {ENOTCONN, win::WSAENOTCONN},       {EPIPE, win::WSAESHUTDOWN},         {EINTR, win::WSAEINTR},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Code, win::WSAErrorFromErrno(c.Errno)) << c.Errno;
}

TEST(WinSock, SelectReportsOnlyReadyHandles)
{
    WinSockScope ws;
    win::SOCKET a = Udp(), b = Udp();
    BindLoopback(a);
    BindLoopback(b);
    win::fd_set set;
    zu::FdZero(set);
    zu::FdAdd(a, set);
    zu::FdAdd(b, set);
    // A zero time makes select ask without waiting. With nothing sent it returns 0 and strips both
    // handles from the set it was given.
    timeval zero{0, 0};
    EXPECT_EQ(0, win::select(0, &set, nullptr, nullptr, &zero));
    EXPECT_EQ(0u, set.fd_count);

    // A datagram to b makes only b readable; both are writable.
    sockaddr_in to = zu::ToSockAddr(Loopback(BoundPort(b)));
    ASSERT_EQ(3, win::sendto(a, "abc", 3, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
    // Fresh sets are needed because select rewrites the ones it is handed.
    win::fd_set r, w;
    zu::FdZero(r);
    zu::FdZero(w);
    zu::FdAdd(a, r);
    zu::FdAdd(b, r);
    zu::FdAdd(a, w);
    zu::FdAdd(b, w);
    timeval wait{5, 0};
    // The result counts ready entries over both sets: b in r, plus a and b in w, makes 3.
    EXPECT_EQ(3, win::select(0, &r, &w, nullptr, &wait));
    EXPECT_EQ(1u, r.fd_count);
    EXPECT_TRUE(zu::FdIsSet(b, r));
    EXPECT_EQ(2u, w.fd_count);

    // Empty sets and closed handles are errors, as on WinSock.
    win::fd_set empty;
    zu::FdZero(empty);
    EXPECT_EQ(win::SOCKET_ERROR, win::select(0, &empty, nullptr, nullptr, &zero));
    EXPECT_EQ(win::WSAEINVAL, win::WSAGetLastError());
    // The variable a keeps its old value after the close. No socket may be opened before the
    // select below, since the system could hand the same value out again.
    win::closesocket(a);
    win::fd_set closed;
    zu::FdZero(closed);
    zu::FdAdd(a, closed);
    EXPECT_EQ(win::SOCKET_ERROR, win::select(0, &closed, nullptr, nullptr, &zero));
    EXPECT_EQ(win::WSAENOTSOCK, win::WSAGetLastError());
    win::closesocket(b);
}

TEST(WinSock, LongDatagramIsNotDeliveredCutShort)
{
    WinSockScope ws;
    win::SOCKET a = Udp(), b = Udp();
    BindLoopback(a);
    BindLoopback(b);
    sockaddr_in to = zu::ToSockAddr(Loopback(BoundPort(b)));
    std::vector<char> big(100, 'x');
    ASSERT_EQ(100, win::sendto(a, big.data(), 100, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
    ASSERT_EQ(4, win::sendto(a, "next", 4, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
    // Half the size of the first datagram, so that one cannot fit.
    char buf[50];
    sockaddr_in from{};
    int len = sizeof(from);
    // The datagram that does not fit gives an error, yet it leaves the queue: the next receive
    // gets the four bytes sent after it, not the remaining fifty.
    EXPECT_EQ(win::SOCKET_ERROR, win::recvfrom(b, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len));
    EXPECT_EQ(win::WSAEMSGSIZE, win::WSAGetLastError());
    // The length is both input and output, so it is set back to the full size before the second
    // call.
    len = sizeof(from);
    EXPECT_EQ(4, win::recvfrom(b, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len));
    EXPECT_EQ(BoundPort(a), ntohs(from.sin_port));
    win::closesocket(a);
    win::closesocket(b);
}

TEST(WinSock, BlockingModeAndIoctls)
{
    WinSockScope ws;
    win::SOCKET s = Udp();
    BindLoopback(s);
    win::ULONG on = 1;
    ASSERT_EQ(0, win::ioctlsocket(s, win::WSA_FIONBIO, &on));
    char buf[8];
    // Nothing was sent to s, so in blocking mode this call would hang the test.
    EXPECT_EQ(win::SOCKET_ERROR, win::recv(s, buf, sizeof(buf), 0));
    EXPECT_EQ(win::WSAEWOULDBLOCK, win::WSAGetLastError());
    EXPECT_EQ(win::SOCKET_ERROR, win::ioctlsocket(s, 12345, &on));
    win::BYTE off = 0;
    // Starts at 7 so that the 0 checked below shows the call wrote it.
    win::DWORD ret = 7;
    EXPECT_EQ(0, win::WSAIoctl(s, win::SIO_UDP_CONNRESET, &off, 1, nullptr, 0, &ret));
    EXPECT_EQ(0u, ret);
    win::closesocket(s);
}

TEST(WinSock, NonBlockingConnectAndSoError)
{
    WinSockScope ws;
    Listener l;
    win::SOCKET c = win::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    win::ULONG on = 1;
    // Must come before the connect, which would otherwise wait for the handshake to end.
    ASSERT_EQ(0, win::ioctlsocket(c, win::WSA_FIONBIO, &on));
    sockaddr_in sa = zu::ToSockAddr(Loopback(l.Port()));
    int r = win::connect(c, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa));
    // On loopback the connect may finish at once, so success and "still under way" are both
    // accepted here.
    if (r != 0) {
        EXPECT_EQ(win::WSAEWOULDBLOCK, win::WSAGetLastError());
    }
    win::fd_set w;
    zu::FdZero(w);
    zu::FdAdd(c, w);
    timeval wait{5, 0};
    // Writability marks the end of the attempt, good or bad; SO_ERROR then tells which. err starts
    // at -1 so that 0 has to come from the call.
    ASSERT_EQ(1, win::select(0, nullptr, &w, nullptr, &wait));
    int err = -1, len = sizeof(err);
    ASSERT_EQ(0, win::getsockopt(c, SOL_SOCKET, SO_ERROR, &err, &len));
    EXPECT_EQ(0, err);
    win::SOCKET a = l.Accept();
    ASSERT_NE(win::INVALID_SOCKET, a);
    // A send to a peer that has gone gives an error code, never a signal.
    win::closesocket(a);
    int code = 0;
    // The first send may still succeed, as it just fills the local buffer before the peer's reset
    // comes back. Later ones fail, and the code depends on whether the reset or the closed pipe is
    // reported first.
    for (int i = 0; i < 100 && code == 0; ++i)
        if (win::send(c, "x", 1, 0) == win::SOCKET_ERROR)
            code = win::WSAGetLastError();
    EXPECT_TRUE(code == win::WSAECONNRESET || code == win::WSAESHUTDOWN) << code;
    win::closesocket(c);
}

TEST(WinSock, HostNames)
{
    uint32_t a = 0;
    EXPECT_TRUE(win::ResolveHostV4("localhost", a));
    EXPECT_EQ(127u, ntohl(a) >> 24);
    EXPECT_FALSE(win::ResolveHostV4("", a));
    EXPECT_EQ(htonl(0x0A010203u), win::inet_addr("10.1.2.3"));
    EXPECT_EQ(INADDR_NONE, win::inet_addr("10.1.2"));
    char name[256];
    EXPECT_EQ(0, win::gethostname(name, sizeof(name)));
    EXPECT_GT(std::strlen(name), 0u);
}
