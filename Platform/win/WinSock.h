// The socket interface the network layer is written against, in the shape
// of WinSock 2: a reference-counted start-up, socket handles that are -1
// when invalid, SOCKET_ERROR results with the error code kept per thread
// (WinSock codes, mapped from errno), descriptor sets of at most 64 handles
// with a select that waits through poll, FIONBIO, SO_ERROR, and a non-blocking
// connect that reports WSAEWOULDBLOCK while it is in progress.
//
// Address structures, address families, socket types, protocols and socket
// options are the POSIX ones (their values and layouts are those WinSock
// uses too, except for the option levels and names, which callers only ever
// name symbolically).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>

#include "win/WinTypes.h"

namespace win {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// WinSock's descriptor set: a count followed by at most 64 handles.
constexpr unsigned WINSOCK_FD_SETSIZE = 64;
struct fd_set
{
    UINT fd_count;
    SOCKET fd_array[WINSOCK_FD_SETSIZE];
};

struct WSADATA
{
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

constexpr WORD MAKEWORD(BYTE Low, BYTE High)
{
    return static_cast<WORD>(Low | (High << 8));
}

// Error codes (the values WSAGetLastError gives).
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAENOTEMPTY = 10066,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
};

// The WinSock code for an errno value (connect's EINPROGRESS is the
// would-block code, as a non-blocking connect reports it on WinSock).
int WSAErrorFromErrno(int Errno);

// shutdown directions.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// ioctlsocket command switching the blocking mode (argument 0 blocking,
// non-zero non-blocking) and the WSAIoctl code that switches off reporting of
// ICMP port-unreachable as a receive error (Linux reports none on unconnected
// datagram sockets, so it is accepted and does nothing).
constexpr long WSA_FIONBIO = static_cast<long>(0x8004667Eu);
constexpr DWORD SIO_UDP_CONNRESET = 0x9800000Cu;

// Start-up and clean-up. Every successful WSAStartup needs one WSACleanup;
// sockets can be created only while at least one start-up is in force.
int WSAStartup(WORD VersionRequested, WSADATA *Data);
int WSACleanup();
// How many start-ups are in force (for diagnostics and tests).
int WSAStartupCount();

int WSAGetLastError();
void WSASetLastError(int Code);

SOCKET socket(int Family, int Type, int Protocol);
int closesocket(SOCKET S);
int shutdown(SOCKET S, int How);
int bind(SOCKET S, const sockaddr *Addr, int AddrLen);
int listen(SOCKET S, int Backlog);
SOCKET accept(SOCKET S, sockaddr *Addr, int *AddrLen);
int connect(SOCKET S, const sockaddr *Addr, int AddrLen);
int getsockname(SOCKET S, sockaddr *Addr, int *AddrLen);
int setsockopt(SOCKET S, int Level, int Name, const void *Value, int Len);
int getsockopt(SOCKET S, int Level, int Name, void *Value, int *Len);
int ioctlsocket(SOCKET S, long Cmd, ULONG *Arg);
int WSAIoctl(SOCKET S, DWORD Code, const void *In, DWORD InLen, void *Out, DWORD OutLen, DWORD *BytesReturned);

// Every send is made with MSG_NOSIGNAL: a closed peer gives an error code,
// never a signal.
int send(SOCKET S, const void *Buf, int Len, int Flags);
int recv(SOCKET S, void *Buf, int Len, int Flags);
int sendto(SOCKET S, const void *Buf, int Len, int Flags, const sockaddr *To, int ToLen);
// A datagram longer than Len is not delivered cut short: the call fails with
// WSAEMSGSIZE and the datagram is discarded, as WinSock does.
int recvfrom(SOCKET S, void *Buf, int Len, int Flags, sockaddr *From, int *FromLen);

// Waits until a handle of the sets is ready (read: data, end of stream or an
// error; write: room or an error; except: urgent data or an error), or the
// time-out passes (null waits without limit). On return each set holds only
// its ready handles; the result is the number of entries kept, 0 on time-out.
// All sets empty or null: WSAEINVAL; a handle that is not open: WSAENOTSOCK.
int select(int Ignored, fd_set *ReadFds, fd_set *WriteFds, fd_set *ExceptFds, const timeval *Timeout);

// The host name of this machine.
int gethostname(char *Name, int NameLen);
// Dotted-decimal IPv4 text to the address in network order; INADDR_NONE
// when the text is not one.
uint32_t inet_addr(const char *Text);
// The first IPv4 address of a host name, in network order. False (with
// WSAHOST_NOT_FOUND) when the name has none. Replaces gethostbyname; it is
// safe to call from any thread.
bool ResolveHostV4(const char *Name, uint32_t &NetOrderAddr);

} // namespace win
