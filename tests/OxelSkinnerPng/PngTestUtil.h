// Helpers of the PNG picture tests: a small writer of hand-made PNG files
// (any chunk, any bytes, correct or wrong CRCs), loading through memory
// streams, reading the held pixels back and a guard that records the largest
// single allocation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OXPngFormat.h"
#include "OXPngImage.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// Builds a PNG file chunk by chunk.
class TPngWriter
{
public:
    TPngWriter();
    TPngWriter &Chunk(const std::string &Type, const Bytes &Data, bool GoodCrc = true);
    TPngWriter &IHDR(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColorType, uint8_t Interlace = 0,
                     uint8_t Compression = 0);
    // Rows of raw samples, each given without its filter byte; every row
    // gets filter type Filter.
    TPngWriter &IDATRows(const std::vector<Bytes> &Rows, uint8_t Filter = 0);
    TPngWriter &IDATRaw(const Bytes &Inflated); // compresses as given
    TPngWriter &IEND();
    const Bytes &Data() const { return FData; }

private:
    Bytes FData;
};

Bytes Deflate(const Bytes &Raw);

// Loads bytes into a picture (raises as the picture does).
void LoadBytes(ox::TPNGImage &Image, const Bytes &Data);
Bytes SaveBytes(ox::TPNGImage &Image);
Bytes ReadFile(const std::string &Path);

// The held sample of a pixel (an index for 1, 4 and 8 bits per pixel, a
// B G R value packed as 0xRRGGBB for 24).
uint32_t HeldPixel(const ox::TChunk_IHDR &Hdr, int X, int Y);
uint8_t HeldAlpha(const ox::TChunk_IHDR &Hdr, int X, int Y);

// The message of the vcl::Exception that Fn raises ("" when none).
template <class F> std::string ErrorOf(F &&Fn)
{
    try {
        Fn();
    } catch (const vcl::Exception &E) {
        return E.Message();
    }
    return "";
}

std::string NotSupported(const char *Reason);

// While an object lives, the largest single operator new request is recorded.
class TAllocationWatch
{
public:
    TAllocationWatch();
    ~TAllocationWatch();
    size_t Largest() const;
};

// Gamma table of the picture class's rule (gamma times 100000; 0: identity).
std::vector<uint8_t> GammaTableFor(uint32_t Gamma);

// The colours the drawing tests compose, as 0xRRGGBB over the background B.
constexpr uint32_t B = 0x0A78FF; // background (10, 120, 255)
constexpr uint32_t O = 0xF01000; // (240, 16, 0) at alpha 255
constexpr uint32_t o = 0x7D447F; // (240, 16, 0) at alpha 128 over B
constexpr uint32_t P = 0x0080FF; // (0, 128, 255) at alpha 255
constexpr uint32_t p = 0x057CFF; // (0, 128, 255) at alpha 128 over B

// 3 x 2 RGBA: row 0 is (240, 16, 0) at alpha 0, 128, 255; row 1 is
// (0, 128, 255) at alpha 255, 128, 0.
inline Bytes RgbaPicture()
{
    return TPngWriter()
        .IHDR(3, 2, 8, 6)
        .IDATRows(
            {{240, 16, 0, 0, 240, 16, 0, 128, 240, 16, 0, 255}, {0, 128, 255, 255, 0, 128, 255, 128, 0, 128, 255, 0}})
        .IEND()
        .Data();
}

} // namespace pngtest
