/*
 * Checks ColorRGBToHLS and ColorHLSToRGB against each other and against fixed values. Known
 * colours must give exact triples and convert back to themselves, and a coarse grid over all
 * channels must come back nearly unchanged. The last test feeds ColorHLSToRGB altered and
 * oversized arguments.
 */
#include <gtest/gtest.h>

#include "vcl/GraphColor.h"
#include "win/WinGdi.h"

using vcl::ColorHLSToRGB;
using vcl::ColorRGBToHLS;

namespace {

struct HlsCase
{
    vcl::TColor Color;
    int H, L, S;
};

TEST(GraphColor, KnownColoursConvertToHueLuminanceAndSaturationOnTheScaleTo240)
{
    // The greys answer hue 160, the same as blue, so only saturation 0 tells them apart.
    const HlsCase cases[] = {
        {win::RGB(0, 0, 0), 160, 0, 0},         // black: no hue
        {win::RGB(255, 255, 255), 160, 240, 0}, // white
        {win::RGB(128, 128, 128), 160, 120, 0}, // grey
        {win::RGB(255, 0, 0), 0, 120, 240},     // red
        {win::RGB(0, 255, 0), 80, 120, 240},    // green
        {win::RGB(0, 0, 255), 160, 120, 240},   // blue
        {win::RGB(255, 255, 0), 40, 120, 240},  // yellow
        {win::RGB(128, 0, 128), 200, 60, 240},  // purple
    };
    for (const auto &c : cases) {
        win::WORD h, l, s;
        ColorRGBToHLS(c.Color, h, l, s);
        EXPECT_EQ(h, c.H) << std::hex << c.Color;
        EXPECT_EQ(l, c.L) << std::hex << c.Color;
        EXPECT_EQ(s, c.S) << std::hex << c.Color;
        EXPECT_EQ(ColorHLSToRGB(h, l, s), c.Color) << std::hex << c.Color;
    }
}

TEST(GraphColor, RoundTripStaysWithinOneStepOfEveryChannel)
{
    // Steps of 17 reach both ends, since 15 * 17 = 255, and give 16 values per channel or 4096
    // colours.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                win::WORD h, l, s;
                ColorRGBToHLS(win::RGB(uint8_t(r), uint8_t(g), uint8_t(b)), h, l, s);
                ASSERT_LE(h, 240);
                ASSERT_LE(l, 240);
                ASSERT_LE(s, 240);
                int r2, g2, b2;
                const vcl::TColor back = ColorHLSToRGB(h, l, s);
                // TColor keeps red in the low byte, then green, then blue.
                r2 = back & 0xFF, g2 = (back >> 8) & 0xFF, b2 = (back >> 16) & 0xFF;
                EXPECT_NEAR(r2, r, 3);
                EXPECT_NEAR(g2, g, 3);
                EXPECT_NEAR(b2, b, 3);
            }
}

TEST(GraphColor, LowerLuminanceDarkensAndOutOfRangeArgumentsAreCapped)
{
    win::WORD h, l, s;
    ColorRGBToHLS(vcl::clWhite, h, l, s);
    // White has luminance 240, so this asks for 182, and 182 * 255 / 240 is 193 after rounding.
    EXPECT_EQ(ColorHLSToRGB(h, static_cast<win::WORD>(l - 58), s), win::RGB(193, 193, 193));
    EXPECT_EQ(ColorHLSToRGB(0, 1000, 0), vcl::clWhite);
    EXPECT_EQ(ColorHLSToRGB(1000, 120, 240), ColorHLSToRGB(240, 120, 240));
    EXPECT_EQ(ColorHLSToRGB(240, 120, 240), win::RGB(255, 0, 0)); // hue 240 wraps to red
}

} // namespace
