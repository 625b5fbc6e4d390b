/*
 * Builds PNG files in memory, passes them in and out of the picture class and reads held samples
 * back for comparison. The writer's calls append to one buffer, so the order of the chained calls
 * is the order of the chunks in the file. The replaced global allocation functions serve the whole
 * test program and share two atomics with TAllocationWatch, which switches the recording on and
 * off.
 */
#include "PngTestUtil.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

#include <zlib.h>

namespace {

std::atomic<bool> GWatching{false};
std::atomic<size_t> GLargest{0};

void Record(size_t Size)
{
    if (GWatching.load(std::memory_order_relaxed)) {
        size_t Old = GLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads Old, so the loop ends as soon as this size is stored or
        // another thread has stored one at least as large.
        while (Size > Old && !GLargest.compare_exchange_weak(Old, Size))
            ;
    }
}

} // namespace

// The suite's own allocation functions, so a test can see how large the
// biggest block was that the decoder asked for.
void *operator new(size_t Size)
{
    Record(Size);
    // malloc may return null for size 0, which operator new must not do, hence the request for 1
    // byte.
    if (void *P = std::malloc(Size ? Size : 1))
        return P;
    throw std::bad_alloc();
}
void *operator new[](size_t Size)
{
    return operator new(Size);
}
void operator delete(void *P) noexcept
{
    std::free(P);
}
void operator delete[](void *P) noexcept
{
    std::free(P);
}
void operator delete(void *P, size_t) noexcept
{
    std::free(P);
}
void operator delete[](void *P, size_t) noexcept
{
    std::free(P);
}

namespace pngtest {

namespace {
void PutBE32(Bytes &B, uint32_t V)
{
    B.push_back(uint8_t(V >> 24));
    B.push_back(uint8_t(V >> 16));
    B.push_back(uint8_t(V >> 8));
    B.push_back(uint8_t(V));
}
} // namespace

TPngWriter::TPngWriter() : FData{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A} {}

// The length field counts the data alone, while the CRC covers type and data. Type must have
// exactly four characters, as the CRC reads four.
TPngWriter &TPngWriter::Chunk(const std::string &Type, const Bytes &Data, bool GoodCrc)
{
    PutBE32(FData, uint32_t(Data.size()));
    FData.insert(FData.end(), Type.begin(), Type.end());
    FData.insert(FData.end(), Data.begin(), Data.end());
    uLong Crc = crc32(0, reinterpret_cast<const Bytef *>(Type.data()), 4);
    Crc = crc32(Crc, Data.data(), uInt(Data.size()));
    // XOR with a nonzero constant always yields a value other than the correct CRC.
    PutBE32(FData, GoodCrc ? uint32_t(Crc) : uint32_t(Crc) ^ 0x5A5A5A5Au);
    return *this;
}

TPngWriter &TPngWriter::IHDR(uint32_t Width, uint32_t Height, uint8_t Depth, uint8_t ColorType, uint8_t Interlace,
                             uint8_t Compression)
{
    Bytes D;
    PutBE32(D, Width);
    PutBE32(D, Height);
    // The fixed 0 between compression and interlace is the filter method.
    D.insert(D.end(), {Depth, ColorType, Compression, 0, Interlace});
    return Chunk("IHDR", D);
}

Bytes Deflate(const Bytes &Raw)
{
    // Size goes in as the worst-case capacity and comes back as the length actually used, to which
    // Out is then cut.
    uLongf Size = compressBound(uLong(Raw.size()));
    Bytes Out(Size);
    compress2(Out.data(), &Size, Raw.data(), uLong(Raw.size()), 9);
    Out.resize(Size);
    return Out;
}

// Filter is only written in front of each row; the samples are not filtered here, so for a nonzero
// type the caller passes bytes that are already filtered.
TPngWriter &TPngWriter::IDATRows(const std::vector<Bytes> &Rows, uint8_t Filter)
{
    Bytes Raw;
    for (auto &R : Rows) {
        Raw.push_back(Filter);
        Raw.insert(Raw.end(), R.begin(), R.end());
    }
    return IDATRaw(Raw);
}

TPngWriter &TPngWriter::IDATRaw(const Bytes &Inflated)
{
    return Chunk("IDAT", Deflate(Inflated));
}

TPngWriter &TPngWriter::IEND()
{
    return Chunk("IEND", {});
}

void LoadBytes(ox::TPNGImage &Image, const Bytes &Data)
{
    vcl::TMemoryStream S;
    if (!Data.empty())
        S.WriteBuffer(Data.data(), int64_t(Data.size()));
    // Writing leaves the position at the end, where loading would find nothing to read.
    S.SetPosition(0);
    Image.LoadFromStream(&S);
}

Bytes SaveBytes(ox::TPNGImage &Image)
{
    vcl::TMemoryStream S;
    Image.SaveToStream(&S);
    auto *P = static_cast<const uint8_t *>(S.Memory());
    return Bytes(P, P + S.Size());
}

Bytes ReadFile(const std::string &Path)
{
    const std::string Text = kit::ReadAll(Path);
    return Bytes(Text.begin(), Text.end());
}

// At 4 bits the even X is the high half of the byte. At 24 bits the bytes 0x10, 0x20, 0x30 are
// blue, green, red and give 0x302010.
uint32_t HeldPixel(const ox::TChunk_IHDR &Hdr, int X, int Y)
{
    const uint8_t *Line = Hdr.ScanLine(Y);
    switch (Hdr.BitsPerPixel()) {
    case 1:
        return (Line[X / 8] >> (7 - X % 8)) & 1;
    case 4:
        return (Line[X / 2] >> (X % 2 ? 0 : 4)) & 15;
    case 8:
        return Line[X];
    default:
        return (uint32_t(Line[3 * X + 2]) << 16) | (uint32_t(Line[3 * X + 1]) << 8) | Line[3 * X];
    }
}

uint8_t HeldAlpha(const ox::TChunk_IHDR &Hdr, int X, int Y)
{
    return Hdr.ImageAlpha()[size_t(Y) * Hdr.Width + X];
}

std::string NotSupported(const char *Reason)
{
    return std::string(ox::EPngNotSupportedText) + "\r\n" + Reason;
}

TAllocationWatch::TAllocationWatch()
{
    // Cleared before recording starts, so an earlier watch's maximum cannot show up in this one.
    GLargest = 0;
    GWatching = true;
}
TAllocationWatch::~TAllocationWatch()
{
    GWatching = false;
}
size_t TAllocationWatch::Largest() const
{
    return GLargest;
}

// For Gamma 100000 the exponent is 1 / 2.2, which lifts entry 128 to 186; 45455 gives nearly the
// identity. Gamma 0 is handled apart, as it would divide by zero.
std::vector<uint8_t> GammaTableFor(uint32_t Gamma)
{
    std::vector<uint8_t> T(256);
    for (int I = 0; I < 256; ++I)
        T[I] =
            Gamma == 0 ? uint8_t(I) : uint8_t(std::lround(255.0 * std::pow(I / 255.0, 1.0 / (Gamma / 100000.0 * 2.2))));
    return T;
}

} // namespace pngtest
