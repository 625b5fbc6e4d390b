/*
 * Holds a non-blocking UDP socket for the object's lifetime and sends each buffer as one datagram,
 * reporting failure only as false.
 */
#include "win/WinTraceSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace win {

TTraceSocket::TTraceSocket()
{
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

TTraceSocket::~TTraceSocket()
{
    if (FSocket >= 0)
        ::close(FSocket);
}

bool TTraceSocket::SendTo(const std::string &Host, uint16_t Port, std::string_view Data)
{
    if (FSocket < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(Port);
    // Only a numeric address parses; a host name is refused rather than looked up, which could
    // block.
    if (::inet_pton(AF_INET, Host.c_str(), &to.sin_addr) != 1)
        return false;
    ssize_t n =
        ::sendto(FSocket, Data.data(), Data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return n == static_cast<ssize_t>(Data.size());
}

} // namespace win
