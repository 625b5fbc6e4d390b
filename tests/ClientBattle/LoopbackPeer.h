// A UDP socket on 127.0.0.1 that a test reads and answers itself, standing
// for a game server or for a stranger on the network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace battletest {

class TPeer
{
public:
    TPeer()
    {
        Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        ::bind(Fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        ::getsockname(Fd, reinterpret_cast<sockaddr *>(&sa), &len);
        Port = ntohs(sa.sin_port);
    }
    ~TPeer() { ::close(Fd); }
    // The next datagram; false when none came within the bound.
    bool Receive(std::string &Data, sockaddr_in *From = nullptr)
    {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        char buf[4096];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = ::recvfrom(Fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0)
            return false;
        Data.assign(buf, size_t(n));
        if (From)
            *From = from;
        return true;
    }
    // Whether a datagram is waiting, without waiting.
    bool Pending()
    {
        pollfd p{Fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
    void SendTo(const std::string &Data, uint16_t ToPort)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(ToPort);
        ::sendto(Fd, Data.data(), Data.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    }
    int Fd = -1;
    uint16_t Port = 0;
};

} // namespace battletest
