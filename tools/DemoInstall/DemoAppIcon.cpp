/*
 * Paints the icon into an array of ARGB pixels and serialises it by hand as an ICO file with one
 * image. The image block is built before the file header, because the directory entry must state
 * the block's byte length. Both Put helpers append the low byte first, as ICO and DIB fields
 * require.
 */
#include "DemoAppIcon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace demo {

namespace {

constexpr int Size = 16;

void Put16(std::string &S, uint16_t V)
{
    S += char(V & 0xFF);
    S += char(V >> 8);
}

void Put32(std::string &S, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        S += char((V >> (8 * i)) & 0xFF);
}

} // namespace

std::string BuildAppIcon()
{
    // A R G B pixels, top row first
    std::vector<uint32_t> px(size_t(Size) * Size, 0);
    // X1 and Y1 are exclusive, and the rectangle is clipped to the tile, so no write leaves px.
    auto fill = [&](int X0, int Y0, int X1, int Y1, uint32_t C) {
        for (int y = std::max(Y0, 0); y < std::min(Y1, Size); ++y)
            for (int x = std::max(X0, 0); x < std::min(X1, Size); ++x)
                px[size_t(y) * Size + x] = C;
    };
    fill(0, 0, 16, 16, 0xFF2578D6);
    fill(0, 0, 16, 1, 0xFF428FE6);
    const uint32_t inks[3] = {0xFFC81C1C, 0xFF21252B, 0xFFC81C1C};
    // Later cards cover earlier ones; i = 2 gives a card at (8, 3) reaching to (14, 12).
    for (int i = 0; i < 3; ++i) {
        const int x = 2 + i * 3, y = 5 - i;
        fill(x, y, x + 6, y + 9, 0xFF78838F);
        fill(x + 1, y + 1, x + 5, y + 8, 0xFFFFFFFF);
        fill(x + 2, y + 3, x + 4, y + 6, inks[i]);
    }

    // the picture: a bottom-up 32-bit DIB of twice the height, then the
    // AND mask (all clear: the alpha decides)
    std::string img;
    Put32(img, 40), Put32(img, Size), Put32(img, 2 * Size), Put16(img, 1), Put16(img, 32);
    for (int i = 0; i < 6; ++i)
        Put32(img, 0);
    for (int y = Size - 1; y >= 0; --y)
        for (int x = 0; x < Size; ++x)
            Put32(img, px[size_t(y) * Size + x]);
    // Mask rows are padded to 32 bits: 4 bytes a row, 64 in all.
    img += std::string(size_t(((Size + 31) / 32) * 4 * Size), '\0');

    std::string ico;
    Put16(ico, 0), Put16(ico, 1), Put16(ico, 1);
    ico += char(Size), ico += char(Size), ico += char(0), ico += char(0);
    // The image starts at byte 22, after the 6-byte header and this 16-byte entry.
    Put16(ico, 1), Put16(ico, 32), Put32(ico, uint32_t(img.size())), Put32(ico, 22);
    return ico + img;
}

} // namespace demo
