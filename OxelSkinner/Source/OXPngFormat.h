// Numbers of the PNG format that the decoder and encoder test, named as the
// format's definition names them (the W3C Recommendation for PNG,
// https://www.w3.org/TR/png/).
#pragma once

#include <cstdint>

namespace ox::png {

// Colour types of the IHDR chunk (section 11.2.2 IHDR Image header).
constexpr uint8_t ColorGreyscale = 0;
constexpr uint8_t ColorTruecolor = 2;
constexpr uint8_t ColorIndexed = 3;
constexpr uint8_t ColorGreyscaleAlpha = 4;
constexpr uint8_t ColorTruecolorAlpha = 6;

// Filter types of filter method 0, the first byte of every scanline
// (section 9.2 Filter types for filter method 0).
constexpr uint8_t FilterNone = 0;
constexpr uint8_t FilterSub = 1;
constexpr uint8_t FilterUp = 2;
constexpr uint8_t FilterAverage = 3;
constexpr uint8_t FilterPaeth = 4;

} // namespace ox::png
