// The battle rooms' game servers as LAN relays: one UDP socket per room on
// loopback, serving the LAN hooks of the room's games (LanRelayWire.h). A
// datagram counts only when the virtual address it is tagged with belongs to
// a player of that room whose Battle connection comes from the datagram's
// own address; it then goes to the room's other players whose game listens
// on its LAN port (all of them for a broadcast, the one addressed
// otherwise), tagged with the sender. Everything else is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace kit {

// Whether the virtual address 10.1.X.Y is a player of room RoomId whose
// connection comes from IP (dotted). Called on the relay's thread.
using TLanMemberCheck = std::function<bool(uint32_t RoomId, uint8_t X, uint8_t Y, const std::string &IP)>;

// The answer of a room's game server (on Port) to a datagram that is not
// the relay's (a speed probe, a server query); empty answers nothing.
using TLanOtherAnswer = std::function<std::string(uint16_t Port, const std::string &Datagram)>;

class TLanRelayHost
{
public:
    explicit TLanRelayHost(TLanMemberCheck Check);
    ~TLanRelayHost();
    TLanRelayHost(const TLanRelayHost &) = delete;
    TLanRelayHost &operator=(const TLanRelayHost &) = delete;

    // Opens the game server of a room on 127.0.0.1 (a free port); its port,
    // 0 when it could not be opened. Before Start only.
    uint16_t AddRoom(uint32_t RoomId);
    // Who answers what is not the relay's on the rooms' ports. Before Start.
    void SetOtherAnswer(TLanOtherAnswer Answer) { FOther = std::move(Answer); }
    void Start();
    // Stops the thread (bounded by its poll interval) and closes the sockets.
    void Stop();

    // Datagrams passed on (one per receiver) and dropped, for the tests.
    uint64_t Relayed() const { return FRelayed; }
    uint64_t Dropped() const { return FDropped; }

private:
    struct TEndpointKey
    {
        uint32_t Addr; // virtual address
        uint16_t Port; // LAN port
        auto operator<=>(const TEndpointKey &) const = default;
    };
    struct TRoom
    {
        uint32_t RoomId = 0;
        int Fd = -1;
        uint16_t Port = 0;
        // Where each player's game sockets were last heard from.
        std::map<TEndpointKey, sockaddr_in> Endpoints;
    };
    void Run();
    void Serve(TRoom &Room);
    bool Member(const TRoom &Room, uint32_t Addr, const sockaddr_in &From) const;

    TLanMemberCheck FCheck;
    TLanOtherAnswer FOther;
    std::vector<TRoom> FRooms;
    std::atomic<bool> FStop{false};
    std::atomic<uint64_t> FRelayed{0}, FDropped{0};
    int FWake[2] = {-1, -1};
    std::thread FThread;
};

} // namespace kit
