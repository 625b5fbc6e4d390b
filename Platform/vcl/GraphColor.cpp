/*
 * Converts a colour to hue, luminance and saturation and back in integer arithmetic, adding half
 * the divisor before a division so that it rounds. One direction takes luminance and saturation
 * from the largest and smallest channel and the hue from the distances to the largest. The other
 * turns luminance and saturation into two bounds and reads the three channels between them, a
 * third of the hue circle apart.
 */
#include "vcl/GraphColor.h"

#include <algorithm>

namespace vcl {

namespace {

constexpr int RGBMax = 255;
constexpr int UndefinedHue = HLSMax * 2 / 3;

// One channel of a colour from the two magic values of its luminance and
// saturation, at a hue offset.
int HueToChannel(int N1, int N2, int Hue)
{
    // The callers add or subtract a third of the circle, so one correction is enough: 0 - 80
    // becomes 160.
    if (Hue < 0)
        Hue += HLSMax;
    if (Hue > HLSMax)
        Hue -= HLSMax;
    if (Hue < HLSMax / 6)
        return N1 + ((N2 - N1) * Hue + HLSMax / 12) / (HLSMax / 6);
    if (Hue < HLSMax / 2)
        return N2;
    if (Hue < HLSMax * 2 / 3)
        return N1 + ((N2 - N1) * (HLSMax * 2 / 3 - Hue) + HLSMax / 12) / (HLSMax / 6);
    return N1;
}

int ToByte(int Value)
{
    return std::clamp((Value * RGBMax + HLSMax / 2) / HLSMax, 0, RGBMax);
}

} // namespace

void ColorRGBToHLS(TColor Color, win::WORD &Hue, win::WORD &Luminance, win::WORD &Saturation)
{
    const uint32_t c = Color < 0 ? 0u : static_cast<uint32_t>(Color);
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int sum = mx + mn, diff = mx - mn;
    const int l = (sum * HLSMax + RGBMax) / (2 * RGBMax);
    int h = UndefinedHue, s = 0;
    if (diff != 0) {
        // A non-zero diff keeps both divisors above zero. Pure red has sum 255 and diff 255, so l
        // is 120 and s is 240.
        if (l <= HLSMax / 2)
            s = (diff * HLSMax + sum / 2) / sum;
        else
            s = (diff * HLSMax + (2 * RGBMax - sum) / 2) / (2 * RGBMax - sum);
        const int rd = ((mx - r) * (HLSMax / 6) + diff / 2) / diff;
        const int gd = ((mx - g) * (HLSMax / 6) + diff / 2) / diff;
        const int bd = ((mx - b) * (HLSMax / 6) + diff / 2) / diff;
        if (r == mx)
            h = bd - gd;
        else if (g == mx)
            h = HLSMax / 3 + rd - bd;
        else
            h = 2 * HLSMax / 3 + gd - rd;
        // Red as the largest channel can give a negative hue: (255, 0, 128) has bd 20 and gd 40,
        // so -20 wraps to 220.
        if (h < 0)
            h += HLSMax;
        if (h > HLSMax)
            h -= HLSMax;
    }
    Hue = static_cast<win::WORD>(h);
    Luminance = static_cast<win::WORD>(l);
    Saturation = static_cast<win::WORD>(s);
}

TColor ColorHLSToRGB(win::WORD Hue, win::WORD Luminance, win::WORD Saturation)
{
    const int h = std::min<int>(Hue, HLSMax), l = std::min<int>(Luminance, HLSMax),
              s = std::min<int>(Saturation, HLSMax);
    int r, g, b;
    if (s == 0) {
        r = g = b = ToByte(l);
    } else {
        const int m2 = l <= HLSMax / 2 ? (l * (HLSMax + s) + HLSMax / 2) / HLSMax
                                       : l + s - (l * s + HLSMax / 2) / HLSMax;
        const int m1 = 2 * l - m2;
        r = ToByte(HueToChannel(m1, m2, h + HLSMax / 3));
        g = ToByte(HueToChannel(m1, m2, h));
        b = ToByte(HueToChannel(m1, m2, h - HLSMax / 3));
    }
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

} // namespace vcl
