// The demo installation's animation pictures and the card-game guide: the
// seat-arranging boxes ("Skin\Arrange\", "Skin\QuickRush\Arrange\") and the
// guide's folder ("Skin\PopShortcut\": its settings, page and badge frames).
#pragma once

#include <map>
#include <string>

namespace demo {

// The badge: frames, size and pace.
inline constexpr int BadgeFrames = 8;
inline constexpr int BadgeWidth = 100;
inline constexpr int BadgeHeight = 110;
inline constexpr int BadgeInterval = 120;

// The files by their path inside the installation ("/" separated).
std::map<std::string, std::string> BuildArrangeArt();
std::map<std::string, std::string> BuildShortcutGuide();

} // namespace demo
