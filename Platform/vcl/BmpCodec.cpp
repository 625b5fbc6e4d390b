/*
 * Turns BMP files and bare DIBs into a TDibImage with top-down rows, and writes such an image back
 * as a BMP file. Both decoders end in DecodeInfo, which walks forward through the header, any
 * masks behind it, the colour table and the pixels. Run-length data then goes through DecodeRle,
 * plain rows are copied, and 16-bit or masked pixels are rebuilt channel by channel with TMask.
 * Input that breaks a check leaves through Fail as EInvalidGraphic.
 */
#include "vcl/BmpCodec.h"

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

[[noreturn]] void Fail(const char *Reason)
{
    throw EInvalidGraphic(Format("Bitmap image is not valid: %s", Reason));
}

uint16_t U16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift: 0x80 or more shifted by 24 as int would
    // run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::string &s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// Extracts a channel by mask and scales it to 8 bits.
struct TMask
{
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    // Finds the lowest set bit and the length of the run above it: mask 0x03E0 gives Shift 5 and
    // Bits 5. A zero mask returns early because the first loop would never meet a set bit.
    explicit TMask(uint32_t M = 0) : Mask(M)
    {
        if (!M)
            return;
        while (!((M >> Shift) & 1))
            ++Shift;
        while (Shift + Bits < 32 && ((M >> (Shift + Bits)) & 1))
            ++Bits;
    }
    // Channels of 8 bits or more keep their top 8 bits; narrower ones are stretched with rounding
    // so that the largest value becomes 255. With 5 bits, 31 gives 255 and 16 gives (4080 + 15) /
    // 31 = 132. A channel without a mask reads as 0.
    uint8_t Get(uint32_t V) const
    {
        if (!Mask)
            return 0;
        uint32_t x = (V & Mask) >> Shift;
        if (Bits >= 8)
            return static_cast<uint8_t>(x >> (Bits - 8));
        uint32_t max = (1u << Bits) - 1;
        return static_cast<uint8_t>((x * 255 + max / 2) / max);
    }
};

// Decodes the run-length data into top-down index rows (8 bits per index).
void DecodeRle(const uint8_t *P, size_t N, bool Four, int W, int H, std::vector<uint8_t> &Idx)
{
    Idx.assign(static_cast<size_t>(W) * H, 0);
    int x = 0, y = 0; // y counts from the bottom row
    size_t i = 0;
    // Pixels outside the image are dropped, yet x still moves on, so an overlong run doesn't spill
    // into the next row.
    auto put = [&](uint8_t v) {
        if (x < W && y < H)
            Idx[static_cast<size_t>(H - 1 - y) * W + x] = v;
        ++x;
    };
    while (i + 1 < N) {
        uint8_t n = P[i], c = P[i + 1];
        i += 2;
        // One byte describes n pixels. For RLE4 its two halves alternate, high first: n = 5 and c
        // = 0x12 give 1 2 1 2 1.
        if (n > 0) {
            for (int k = 0; k < n; ++k)
                put(Four ? ((k & 1) ? (c & 0x0F) : (c >> 4)) : c);
            continue;
        }
        if (c == 0) { // end of line
            x = 0;
            ++y;
        } else if (c == 1) { // end of bitmap
            return;
        } else if (c == 2) { // delta
            if (i + 1 >= N)
                Fail("truncated run-length data");
            x += P[i];
            y += P[i + 1];
            i += 2;
        } else { // absolute run of c pixels, padded to 16 bits
            // An RLE4 run of 5 pixels takes 3 bytes and one pad byte, so i moves on by 4.
            size_t bytes = Four ? (c + 1) / 2 : c;
            if (i + bytes > N)
                Fail("truncated run-length data");
            for (int k = 0; k < c; ++k)
                put(Four ? ((k & 1) ? (P[i + k / 2] & 0x0F) : (P[i + k / 2] >> 4)) : P[i + k]);
            i += bytes + (bytes & 1);
        }
        // y never goes down, so past the top row nothing more can land in the image.
        if (y >= H)
            return;
    }
    // data ended without an end-of-bitmap mark: keep what was decoded
}

TDibImage DecodeInfo(const uint8_t *Data, size_t Size, size_t HeaderPos, size_t BitsPos, bool HaveBitsPos,
                     int HeightOverride)
{
    if (HeaderPos + 4 > Size)
        Fail("truncated header");
    const uint8_t *h = Data + HeaderPos;
    uint32_t hs = U32(h);
    if (!(hs == 12 || hs == 16 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124))
        Fail("unknown header size");
    if (HeaderPos + hs > Size)
        Fail("truncated header");
    // Held in 64 bits so that negating the smallest 32-bit height can't overflow.
    int64_t w, hgt;
    int bpp;
    uint32_t comp = BI_RGB, clrUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    bool core = hs == 12;
    if (core) {
        w = U16(h + 4);
        hgt = static_cast<int16_t>(U16(h + 6));
        bpp = U16(h + 10);
    } else {
        w = static_cast<int32_t>(U32(h + 4));
        hgt = static_cast<int32_t>(U32(h + 8));
        bpp = U16(h + 14);
        // A 16-byte header ends before these fields, which then keep their defaults.
        if (hs >= 20)
            comp = U32(h + 16);
        if (hs >= 36)
            clrUsed = U32(h + 32);
        if (hs >= 52)
            for (int k = 0; k < 3; ++k)
                masks[k] = U32(h + 40 + 4 * k);
        if (hs >= 56)
            masks[3] = U32(h + 52);
    }
    // Applied before the sign is looked at, so an override also means bottom-up rows.
    if (HeightOverride > 0)
        hgt = HeightOverride;
    bool topDown = hgt < 0;
    if (topDown)
        hgt = -hgt;
    if (w <= 0 || hgt <= 0)
        Fail("bad width or height");
    if (w > 65535 || hgt > 65535 || w * hgt > MaxBmpPixels)
        Fail("image too large");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Fail("unsupported bit count");
    switch (comp) {
    case BI_RGB:
        break;
    case BI_RLE8:
        // DecodeRle counts rows from the bottom, so a top-down height is refused.
        if (bpp != 8 || topDown)
            Fail("bad run-length format");
        break;
    case BI_RLE4:
        if (bpp != 4 || topDown)
            Fail("bad run-length format");
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (bpp != 16 && bpp != 32)
            Fail("bit fields need 16 or 32 bits");
        break;
    default:
        Fail("unsupported compression");
    }
    size_t pos = HeaderPos + hs;
    // Headers shorter than 52 bytes have the masks behind them; pos must step over these to reach
    // the pixels.
    if ((comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS) && hs < 52) {
        int n = comp == BI_ALPHABITFIELDS ? 4 : 3;
        if (pos + 4 * size_t(n) > Size)
            Fail("truncated colour masks");
        for (int k = 0; k < n; ++k)
            masks[k] = U32(Data + pos + 4 * k);
        pos += 4 * size_t(n);
    }

    TDibImage img;
    img.Width = static_cast<int>(w);
    img.Height = static_cast<int>(hgt);
    if (bpp <= 8) {
        // A count of 0 stands for the full table, 256 entries at 8 bits. Entries take 3 bytes
        // after a core header and 4 otherwise.
        uint32_t n = clrUsed ? clrUsed : (1u << bpp);
        if (n > (1u << bpp))
            Fail("colour table too large");
        size_t entry = core ? 3 : 4;
        if (pos + n * entry > Size)
            Fail("truncated colour table");
        img.Palette.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t *e = Data + pos + k * entry;
            img.Palette[k] = TRGBQuad{e[0], e[1], e[2], 0};
        }
        pos += n * entry;
    }
    size_t bitsPos = pos;
    if (HaveBitsPos) {
        // The upper bound also keeps avail below from wrapping around.
        if (BitsPos < HeaderPos + hs || BitsPos > Size)
            Fail("bad pixel data offset");
        bitsPos = BitsPos;
    }
    const uint8_t *bits = Data + bitsPos;
    size_t avail = Size - bitsPos;
    const int W = img.Width, H = img.Height;

    // With 100 bytes of data the limit is 4096 + 25600 = 29696 pixels. It is tested before
    // DecodeRle allocates a byte per pixel.
    if (comp == BI_RLE8 || comp == BI_RLE4) {
        // Runs can describe many pixels with few bytes, but not arbitrarily many.
        if (int64_t(W) * H > 4096 + int64_t(avail) * 256)
            Fail("image too large for its run-length data");
        std::vector<uint8_t> idx;
        DecodeRle(bits, avail, comp == BI_RLE4, W, H, idx);
        img.BitCount = bpp;
        img.Stride = DibStride(W, bpp);
        img.Bits.assign(size_t(img.Stride) * H, 0);
        for (int y = 0; y < H; ++y) {
            uint8_t *row = img.Bits.data() + size_t(y) * img.Stride;
            for (int x = 0; x < W; ++x) {
                uint8_t v = idx[size_t(y) * W + x];
                // Two 4-bit pixels share a byte, the even x in the high half; the |= relies on
                // Bits starting out zeroed.
                if (bpp == 8)
                    row[x] = v;
                else
                    row[x / 2] |= (x & 1) ? (v & 0x0F) : static_cast<uint8_t>((v & 0x0F) << 4);
            }
        }
        return img;
    }

    const int inStride = DibStride(W, bpp);
    if (uint64_t(inStride) * H > avail)
        Fail("truncated pixel data");
    // Output row 0 is the top one, which a bottom-up file stores last.
    auto srcRow = [&](int y) { return bits + size_t(topDown ? y : H - 1 - y) * inStride; };

    // These layouts already match TDibImage, so whole rows are copied. A plain 32-bit image keeps
    // its fourth byte as found, with HasAlpha left false.
    if (bpp <= 8 || bpp == 24 || (bpp == 32 && comp == BI_RGB)) {
        img.BitCount = bpp;
        img.Stride = inStride;
        img.Bits.resize(size_t(inStride) * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(img.Bits.data() + size_t(y) * inStride, srcRow(y), inStride);
        return img;
    }
    // 16 bits, or 32 bits with masks.
    if (comp == BI_RGB) { // 16-bit default: 5-5-5
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        masks[3] = 0;
    }
    TMask r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    // 16-bit pixels grow to 24 bits; masked 32-bit ones stay at 32 and get 0 in the fourth byte
    // when there is no alpha mask.
    int outBpp = bpp == 16 ? 24 : 32;
    img.BitCount = outBpp;
    img.Stride = DibStride(W, outBpp);
    img.HasAlpha = outBpp == 32 && masks[3] != 0;
    img.Bits.assign(size_t(img.Stride) * H, 0);
    for (int y = 0; y < H; ++y) {
        const uint8_t *s = srcRow(y);
        uint8_t *d = img.Bits.data() + size_t(y) * img.Stride;
        for (int x = 0; x < W; ++x) {
            uint32_t v = bpp == 16 ? U16(s + 2 * x) : U32(s + 4 * x);
            uint8_t *p = d + x * (outBpp / 8);
            p[0] = b.Get(v);
            p[1] = g.Get(v);
            p[2] = r.Get(v);
            if (outBpp == 32)
                p[3] = a.Get(v);
        }
    }
    return img;
}

} // namespace

// Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes.
int DibStride(int Width, int BitCount)
{
    return static_cast<int>(((int64_t(Width) * BitCount + 31) / 32) * 4);
}

TDibImage DecodeBmp(const uint8_t *Data, size_t Size)
{
    if (!Data || Size < 14 + 12)
        Fail("file too short");
    if (Data[0] != 'B' || Data[1] != 'M')
        Fail("missing BM signature");
    // An offset of 0 counts as not given; the pixels are then expected right behind the colour
    // table.
    uint32_t off = U32(Data + 10);
    return DecodeInfo(Data, Size, 14, off, off != 0, 0);
}

TDibImage DecodeDib(const uint8_t *Data, size_t Size, int HeightOverride)
{
    if (!Data)
        Fail("no data");
    return DecodeInfo(Data, Size, 0, 0, false, HeightOverride);
}

// The positive height in the header means bottom-up, so the rows are written last to first. 16-bit
// images are refused.
std::string EncodeBmp(const TDibImage &Image)
{
    const int bpp = Image.BitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        throw EInvalidGraphicOperation("Unsupported bitmap format");
    const int stride = DibStride(Image.Width, bpp);
    size_t paletteCount = bpp <= 8 ? std::min<size_t>(Image.Palette.size(), size_t(1) << bpp) : 0;
    if (bpp <= 8 && paletteCount == 0)
        paletteCount = 0;
    uint32_t offBits = 14 + 40 + static_cast<uint32_t>(paletteCount * 4);
    uint32_t imageSize = static_cast<uint32_t>(stride) * Image.Height;
    std::string s;
    s.reserve(offBits + imageSize);
    s += "BM";
    Put32(s, offBits + imageSize);
    Put32(s, 0);
    Put32(s, offBits);
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(Image.Width));
    Put32(s, static_cast<uint32_t>(Image.Height));
    Put16(s, 1);
    Put16(s, static_cast<uint16_t>(bpp));
    Put32(s, BI_RGB);
    Put32(s, imageSize);
    Put32(s, 3780); // 96 dpi
    Put32(s, 3780);
    Put32(s, static_cast<uint32_t>(paletteCount));
    Put32(s, 0);
    for (size_t k = 0; k < paletteCount; ++k) {
        const TRGBQuad &q = Image.Palette[k];
        s += static_cast<char>(q.rgbBlue);
        s += static_cast<char>(q.rgbGreen);
        s += static_cast<char>(q.rgbRed);
        s += '\0';
    }
    for (int y = Image.Height - 1; y >= 0; --y) {
        const uint8_t *row = Image.Bits.data() + size_t(y) * Image.Stride;
        // The file's stride follows from width and bit count alone; a longer source row is cut to
        // it and a shorter one is padded with zeros.
        s.append(reinterpret_cast<const char *>(row), std::min(stride, Image.Stride));
        for (int k = Image.Stride; k < stride; ++k)
            s += '\0';
    }
    return s;
}

} // namespace vcl
