// The default skin's palette: the few named colours every family of the
// default skin draws with, so the controls look like one design. The skin
// art program paints with them, and the skin packer replaces "$(Name)" in the
// key fragments with the colour as "R,G,B" (the skin's colour format).
//
// The look: light neutral surfaces, one blue accent for what is checked,
// selected or pressed, hairline borders that darken on hover, and grey
// (never transparent) disabled states, readable at 96 dpi.
#pragma once

#include <cstdint>
#include <string_view>

namespace art {

struct TPaletteColor
{
    std::string_view Name;
    uint8_t R, G, B;
};

inline constexpr TPaletteColor Palette[] = {
    {"Window", 245, 246, 248},         // form and page background
    {"Surface", 255, 255, 255},        // fields, boxes, menus
    {"Face", 234, 237, 241},           // buttons, bars, headers at rest
    {"FaceHover", 222, 228, 236},      // the same under the mouse
    {"FacePressed", 204, 213, 225},    // the same while pressed
    {"Border", 180, 187, 197},         // control frames
    {"BorderHover", 120, 131, 145},    // frames under the mouse
    {"BorderLight", 214, 219, 226},    // separators, group frames
    {"Accent", 37, 120, 214},          // checked, selected, focused
    {"AccentHover", 66, 143, 230},     // accent under the mouse
    {"AccentPressed", 26, 94, 176},    // accent while pressed
    {"AccentTint", 221, 234, 250},     // selection and hover wash
    {"Text", 33, 37, 43},              // captions and text
    {"TextMuted", 102, 110, 121},      // arrows, secondary text
    {"DisabledFace", 238, 240, 242},   // disabled fields and buttons
    {"DisabledText", 160, 166, 174},   // disabled captions and marks
    {"Track", 241, 243, 245},          // scroll-bar track, progress groove
    {"Thumb", 200, 206, 214},          // scroll-bar thumb and buttons
    {"ThumbLight", 221, 225, 231},     // its light edge
    {"ThumbDark", 170, 178, 188},      // its dark edge
};

// The colour of a name, as 0x00BBGGRR (the class library's colour layout);
// false when the palette has no such name.
constexpr bool PaletteColor(std::string_view Name, uint32_t &Color)
{
    for (const TPaletteColor &C : Palette)
        if (C.Name == Name) {
            Color = uint32_t(C.R) | uint32_t(C.G) << 8 | uint32_t(C.B) << 16;
            return true;
        }
    return false;
}

// Compile-time look-up for the art sources: PaletteRgb("Accent").
consteval uint32_t PaletteRgb(std::string_view Name)
{
    uint32_t C = 0;
    if (!PaletteColor(Name, C))
        throw "no such palette colour";
    return C;
}

} // namespace art
