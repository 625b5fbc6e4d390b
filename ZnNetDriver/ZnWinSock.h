// Reference-counted socket start-up, descriptor-set helpers, IPv4 address
// helpers and the free-port probe of the network layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vcl/SysUtils.h"
#include "win/WinSock.h"

namespace zu {

// Every socket failure of the network layer.
class ESocketException : public vcl::Exception
{
public:
    using Exception::Exception;
    ESocketException(const std::string &Message, int ACode) : Exception(Message), Code(ACode) {}
    // The WinSock code behind it; 0 for the plain "Socket Error".
    int Code = 0;
};

// An IPv4 address in host order (first octet in the high byte) and a port.
struct TNetAddr
{
    uint32_t IP = 0;
    uint32_t Port = 0; // the 16-bit port, host order
};

// Starts the socket library on the first call; later calls only count.
// Raises ESocketException "WinSock init error" when it cannot start.
void WinSockStartup();
// Counts down (never below 0) and cleans the library up when it reaches 0.
void WinSockCleanup();
// The current count (for diagnostics and tests).
int WinSockStartupCount();

void FdZero(win::fd_set &Set);
// Ignored when the set already holds 64 handles.
void FdAdd(win::SOCKET Socket, win::fd_set &Set);
bool FdIsSet(win::SOCKET Socket, const win::fd_set &Set);

// "Socket Error #%d\r\n%s" with the text of the code (empty when unknown).
std::string SocketErrorMessage(int Code);
[[noreturn]] void RaiseSocketError(int Code);
// Raises the plain "Socket Error".
[[noreturn]] void RaiseSocketError();

uint32_t MakeSockAddr(std::string_view IPText, int Port, TNetAddr &Addr);
void SetSockAddr(uint32_t IP, int Port, TNetAddr &Addr);
bool SameSockAddr(const TNetAddr &A, const TNetAddr &B);
std::string IPToStr(uint32_t IP);
uint32_t StrToIP(std::string_view Text);
bool IsIPAddress(std::string_view Text);
// The address of a host as dotted text, empty when it has none.
std::string ResolveHostIP(std::string_view Host);
// The first port from BasePort upward (Count ports, modulo 65536) that a
// socket of the kind (0 datagram, 1 stream) can bind on the wildcard address,
// or 0. No address-reuse option is set, so a port held by anyone counts as
// taken.
int ProbeFreeUdpPort(int Kind, int BasePort, int Count);

// TNetAddr to and from the system's address record.
sockaddr_in ToSockAddr(const TNetAddr &Addr);
TNetAddr FromSockAddr(const sockaddr_in &Addr);

} // namespace zu
