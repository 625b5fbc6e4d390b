// The demo installation's application icon "GameHall.ico": a 16 x 16
// picture of three fanned cards on a blue tile, as a 32-bit ICO file.
#pragma once

#include <string>

namespace demo {

std::string BuildAppIcon();

} // namespace demo
