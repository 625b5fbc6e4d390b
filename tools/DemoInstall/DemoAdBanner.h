// The demo installation's advertisement banner "Skin/AdBanner.Gif": an
// animated GIF of the banner's size in the default skin (468 x 42), three
// frames of a hand of cards sliding over a blue band, looping forever.
#pragma once

#include <string>

namespace demo {

inline constexpr int AdBannerWidth = 468;
inline constexpr int AdBannerHeight = 42;
inline constexpr int AdBannerFrames = 3;
// Each frame's delay in hundredths of a second.
inline constexpr int AdBannerDelay = 80;

// The GIF file's bytes. Raises std::runtime_error when giflib fails.
std::string BuildAdBannerGif();

} // namespace demo
