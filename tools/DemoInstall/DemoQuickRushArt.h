// The demo installation's quick-rush result popups ("Skin\QuickRush\"): the
// three backgrounds, the champion's second picture, the buttons' four state
// pictures, the share items' pictures and the share settings.
#pragma once

#include <map>
#include <string>

namespace demo {

// The files by their path inside the installation ("/" separated).
std::map<std::string, std::string> BuildQuickRushArt();

} // namespace demo
