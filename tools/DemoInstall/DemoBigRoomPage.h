// The demo card game's big-room introduction page: what the big room shows
// in place of its table. Its play button closes the page's window, which
// the big room takes as the player's wish to play.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// The colour of the page's play button (0xRRGGBB), plain and large so that
// a player's click, or a test's, finds it.
inline constexpr uint32_t DemoBigRoomPlayColor = 0xE0A020;

// The big room area of the demo data.
inline constexpr uint32_t DemoBigRoomAreaId = 2033;

// Each file as its path inside the game's image folder ("/" between
// folders, "Web<area id>/index1.html") and its bytes.
std::vector<std::pair<std::string, std::string>> BuildBigRoomPages();

} // namespace demo
