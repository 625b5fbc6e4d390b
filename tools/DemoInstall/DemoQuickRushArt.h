// The demo installation's quick-rush result popups ("Skin\QuickRush\"): the
// three backgrounds, the champion's second picture, the buttons' four state
// pictures, the share items' pictures and the share settings.
#pragma once

#include <map>
#include <string>

namespace demo {

// The files by their path inside the installation ("/" separated).
std::map<std::string, std::string> BuildQuickRushArt();
// The quick and web rush matches' intro pages, by their path inside the demo
// game's image folder: the quick rush's only button starts the match
// ("OptType" 0), the web rush's buttons pick a level ("RushLevelID"); both
// then ask to close their window.
std::map<std::string, std::string> BuildRushIntroPages();

} // namespace demo
