// The battle rooms' tile pictures of the demo battle games, drawn with our
// canvas: Room.png, RoomOver.png, Lock.png and RoomBg.png under
// Skin/Battle/<game id>/ for each game id of DemoBattleGameIds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// The demo catalogue's battle games (tools/PlatformServer/demo.txt).
inline constexpr uint32_t DemoBattleGameIds[] = {101, 102, 9001, 9002, 1103, 1104};

// Each picture as its path under the installation ("/" between folders) and
// its PNG bytes.
std::vector<std::pair<std::string, std::string>> BuildBattleRoomArt();

} // namespace demo
