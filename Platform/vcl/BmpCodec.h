// Reading and writing of device-independent bitmaps: BMP files and the DIBs
// inside icons. Every size is checked against the data before anything is
// allocated; a broken file raises EInvalidGraphic with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

// Pixels as the bitmap keeps them: BitCount 1, 4, 8 (indexes into Palette),
// 24 (B G R) or 32 (B G R A); rows top-down, Stride bytes each (a multiple
// of 4).
struct TDibImage
{
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    int Stride = 0;
    std::vector<TRGBQuad> Palette;
    std::vector<uint8_t> Bits;
    bool HasAlpha = false; // 32-bit data whose fourth byte came from an alpha mask
};

// Largest image (in pixels) a BMP may describe.
constexpr int64_t MaxBmpPixels = int64_t(1) << 25;

int DibStride(int Width, int BitCount);

// A BMP file: file header, any of the header versions (core, info, V2 to V5
// and the OS/2 2.x header), bottom-up or top-down rows, 1/4/8/16/24/32 bits,
// RLE4, RLE8 and bit-field masks. 16-bit images come back as 24-bit.
TDibImage DecodeBmp(const uint8_t *Data, size_t Size);

// A DIB without file header (header, colour table, pixels), as an icon image
// holds it. HeightOverride > 0 replaces the header's height (an icon's header
// counts the mask rows too).
TDibImage DecodeDib(const uint8_t *Data, size_t Size, int HeightOverride = 0);

// A BMP file with a 40-byte header, bottom-up rows, BI_RGB.
std::string EncodeBmp(const TDibImage &Image);

} // namespace vcl
