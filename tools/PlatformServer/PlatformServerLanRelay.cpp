/*
 * Passes game datagrams between the players of a room, over one loopback UDP socket per room and a
 * single thread for all of them. Run waits on the sockets and Serve handles what arrives: it
 * checks the sender through Member, remembers where the sender was heard from, and sends data on
 * to the endpoints remembered earlier. What has no relay header goes to the other answerer, if one
 * is set. The rooms have no lock, so AddRoom and SetOtherAnswer must come before Start; from then
 * on the endpoints belong to the thread.
 */
#include "PlatformServerLanRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "LanRelayWire.h"

namespace kit {

TLanRelayHost::TLanRelayHost(TLanMemberCheck Check) : FCheck(std::move(Check))
{
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        FWake[0] = FWake[1] = -1;
}

TLanRelayHost::~TLanRelayHost()
{
    Stop();
    for (TRoom &r : FRooms)
        if (r.Fd >= 0)
            close(r.Fd);
    for (int fd : FWake)
        if (fd >= 0)
            close(fd);
}

uint16_t TLanRelayHost::AddRoom(uint32_t RoomId)
{
    // Run keeps references into FRooms and builds its poll list once, so no room may join while it
    // runs.
    if (FThread.joinable())
        return 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        std::fprintf(stderr, "battle: the game server of room %u cannot be opened\n", RoomId);
        close(fd);
        return 0;
    }
    TRoom room;
    room.RoomId = RoomId;
    room.Fd = fd;
    room.Port = ntohs(a.sin_port);
    FRooms.push_back(std::move(room));
    return ntohs(a.sin_port);
}

void TLanRelayHost::Start()
{
    if (!FThread.joinable() && FWake[0] >= 0)
        FThread = std::thread([this] { Run(); });
}

void TLanRelayHost::Stop()
{
    // Set before the byte is written, so that the woken thread finds it when it tests the loop
    // condition.
    FStop = true;
    if (FWake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = write(FWake[1], &c, 1);
    }
    if (FThread.joinable())
        FThread.join();
}

void TLanRelayHost::Run()
{
    std::vector<pollfd> fds;
    fds.push_back({FWake[0], POLLIN, 0});
    for (const TRoom &r : FRooms)
        fds.push_back({r.Fd, POLLIN, 0});
    while (!FStop) {
        // A timeout or an error only leads back to the FStop test, so the thread ends within about
        // 200 ms even if the wake-up byte was not written.
        if (poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                Serve(FRooms[i - 1]);
    }
}

bool TLanRelayHost::Member(const TRoom &Room, uint32_t Addr, const sockaddr_in &From) const
{
    if (!LanRelayIsVirtual(Addr) || LanRelayIsBroadcast(Addr))
        return false;
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &From.sin_addr, ip, sizeof ip);
    try {
        return FCheck && FCheck(Room.RoomId, uint8_t(Addr >> 8), uint8_t(Addr), ip);
    } catch (const std::exception &E) {
        std::fprintf(stderr, "battle: room check failed: %s\n", E.what());
        return false;
    }
}

void TLanRelayHost::Serve(TRoom &Room)
{
    for (int round = 0; round < 256; ++round) {
        // One byte more than the largest datagram, so that a longer one shows by its size instead
        // of being cut to a length that looks right.
        uint8_t in[LAN_RELAY_HEADER + LAN_RELAY_MAX_PAYLOAD + 1];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(Room.Fd, in, sizeof in, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0)
            return;
        TLanRelayHeader h{};
        if (from.sin_family == AF_INET && !LanRelayReadHeader(in, size_t(n), &h) && FOther) {
            // Not the relay's: the room's game server answers it itself.
            std::string answer;
            try {
                answer = FOther(Room.Port, std::string(reinterpret_cast<const char *>(in), size_t(n)));
            } catch (const std::exception &E) {
                std::fprintf(stderr, "battle: game server answer failed: %s\n", E.what());
            }
            if (!answer.empty())
                sendto(Room.Fd, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&from),
                       len);
            else
                ++FDropped;
            continue;
        }
        // Only a player of this room, from where that player is connected.
        if (from.sin_family != AF_INET || !LanRelayReadHeader(in, size_t(n), &h) || !Member(Room, h.SourceAddr, from)) {
            ++FDropped;
            continue;
        }
        // Done for every kind of datagram, so a player who has only announced a port can already
        // receive. A newer address replaces the old one.
        Room.Endpoints[{h.SourceAddr, h.SourcePort}] = from;
        if (h.Kind != LAN_RELAY_DATA)
            continue;
        const bool broadcast = LanRelayIsBroadcast(h.DestAddr);
        if (!broadcast && !LanRelayIsVirtual(h.DestAddr)) {
            ++FDropped;
            continue;
        }
        // The LAN port must match as well as the address. With A:6000, B:6000 and C:7000 known, a
        // broadcast from A to port 6000 reaches B alone. If nobody matches, neither counter moves.
        for (auto it = Room.Endpoints.begin(); it != Room.Endpoints.end();) {
            const TEndpointKey key = it->first;
            const sockaddr_in to = it->second;
            const bool addressed = broadcast ? key.Addr != h.SourceAddr : key.Addr == h.DestAddr;
            if (!addressed || key.Port != h.DestPort) {
                ++it;
                continue;
            }
            // A player who left the room hears nothing more.
            if (!Member(Room, key.Addr, to)) {
                it = Room.Endpoints.erase(it);
                continue;
            }
            ++FRelayed; // counted first: whoever receives it sees the count
            // The datagram goes out unchanged with its header, which is how the receiver learns
            // the sender's virtual address.
            sendto(Room.Fd, in, size_t(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            ++it;
        }
    }
}

} // namespace kit
