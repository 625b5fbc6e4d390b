// The demo card game's rush pictures, drawn with our canvas and written as
// PNG: the level tiles' backgrounds, buttons, date digits and default prize,
// the rush page's arrow and its eight picture buttons, and the prize
// dialog's background and buttons (Games/Demo/Image/<class id>/Rush/).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demo {

// Each picture as its GBK path inside the game's image folder ("\" between
// folders, as the client names them) and its PNG bytes.
std::vector<std::pair<std::string, std::string>> BuildRushImages();

} // namespace demo
