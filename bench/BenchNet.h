// Loopback helpers of the network benchmarks: plain sockets only, so that
// the references measure the system and nothing of ours.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace ghbench {

inline sockaddr_in LoopbackAddr(int Port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(Port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

inline int LocalPort(int Fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    getsockname(Fd, reinterpret_cast<sockaddr *>(&sa), &len);
    return ntohs(sa.sin_port);
}

// A plain datagram echo thread on loopback; Transform (when given) may change
// each datagram in place before it goes back. Stops when the object goes.
class UdpEcho
{
public:
    using TTransform = std::function<void(uint8_t *Data, ssize_t Length)>;

    explicit UdpEcho(TTransform Transform = nullptr) : FTransform(std::move(Transform))
    {
        FFd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa = LoopbackAddr(0);
        bind(FFd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        FPort = LocalPort(FFd);
        FThread = std::thread([this] {
            uint8_t buf[8192];
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof(from);
                ssize_t n = recvfrom(FFd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
                if (n <= 0 || FStop)
                    return;
                if (FTransform)
                    FTransform(buf, n);
                sendto(FFd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&from), len);
            }
        });
    }
    ~UdpEcho()
    {
        FStop = true;
        int c = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = LoopbackAddr(FPort);
        sendto(c, "", 0, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        close(c);
        FThread.join();
        close(FFd);
    }
    UdpEcho(const UdpEcho &) = delete;
    UdpEcho &operator=(const UdpEcho &) = delete;
    int Port() const { return FPort; }

private:
    TTransform FTransform;
    int FFd = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace ghbench
