// The demo card game's table pictures, drawn with our canvas and written as
// PNG with our encoder: what the card room and the big room load from the
// game's image folder (Table, TableGaming, Chair, Ready, ReadyBtn,
// ReadyBtnHover, Lock, RoomBg, and the big room's BR set with its logo).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DemoGameInstall.h"

namespace demo {

// The pictures go to Games/Demo/Image/<class id>/, the class id the demo card
// game is registered under.
inline constexpr const char *DemoTableClassId = DemoGameClassId;

// Each picture as its path inside the game's image folder ("/" between
// folders) and its PNG bytes.
std::vector<std::pair<std::string, std::string>> BuildTableImages();

} // namespace demo
