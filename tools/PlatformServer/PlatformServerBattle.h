// The local platform server as the Battle server: every battle area of the
// demo data has two rooms, one free and one with the password
// BattleDemoRoomPassword; a user entering a room gets the room's users
// (each with a virtual address 10.1.X.Y) and the others hear of it; chat
// and fight states go to the room's other users; the user counts are pushed
// on request. Chat lines starting with "/" drive a demo guest so one client
// sees the room's traffic: "/guest" (a guest enters), "/guestchat" (the
// guest speaks), "/guestfight" (its game starts or ends), "/guestleave",
// and "/kick" (the server forces the speaker out of the room). Each room's
// game server is a LAN relay on a free loopback UDP port
// (PlatformServerLanRelay.h) between the room's connected players.
#pragma once

#include <memory>

#include "PlatformServer.h"
#include "PlatformServerDemo.h"

namespace kit {

constexpr const char *BattleDemoRoomPassword = "123";
constexpr uint32_t BattleDemoGuestId = 90001;

// Room ids of an area: area id * 10 + 1 (free) and + 2 (password).
inline uint32_t BattleDemoRoomId(uint32_t AreaId, bool Locked)
{
    return AreaId * 10 + (Locked ? 2 : 1);
}

// Serves the rooms of the battle area AreaId, or of every battle area of the
// data when it is 0.
void InstallBattleServer(TPlatformServer &Server, const std::shared_ptr<TDemoData> &Shared, uint32_t AreaId = 0);

} // namespace kit
