// A square 32-bit ICO file in memory: a Size x Size picture filled with Argb
// inside a two-pixel rim of Rim (a picture of one or two pixels is all rim).
#pragma once

#include <cstdint>
#include <string>

namespace kit {

inline std::string IconBytes(int Size, uint32_t Argb, uint32_t Rim)
{
    std::string img, ico;
    auto put32 = [](std::string &S, uint32_t V) {
        for (int i = 0; i < 4; ++i)
            S += char((V >> (8 * i)) & 0xFF);
    };
    auto put16 = [](std::string &S, uint16_t V) {
        S += char(V & 0xFF);
        S += char(V >> 8);
    };
    put32(img, 40), put32(img, uint32_t(Size)), put32(img, uint32_t(2 * Size)), put16(img, 1), put16(img, 32);
    for (int i = 0; i < 6; ++i)
        put32(img, 0);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            put32(img, (x < 2 || y < 2 || x >= Size - 2 || y >= Size - 2) ? Rim : Argb);
    // The mask: rows of whole 32-bit words, all clear.
    img += std::string(size_t(((Size + 31) / 32) * 4 * Size), '\0');
    put16(ico, 0), put16(ico, 1), put16(ico, 1);
    ico += char(Size), ico += char(Size), ico += char(0), ico += char(0);
    put16(ico, 1), put16(ico, 32), put32(ico, uint32_t(img.size())), put32(ico, 22);
    return ico + img;
}

} // namespace kit
