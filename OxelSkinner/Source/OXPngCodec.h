// The PNG picture's own reading and writing of the format's image data: the
// pieces the chunk classes, the picture and its drawing share with the
// decoder and encoder. Internal to the skin engine.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "OXPngImage.h"

namespace ox::png {

[[noreturn]] void Fail(const char *Text);
// EPngNotSupportedText with Reason on a line of its own.
[[noreturn]] void FailNotSupported(const char *Reason);

inline uint32_t BE32(const uint8_t *P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}
inline uint16_t BE16(const uint8_t *P)
{
    return uint16_t((P[0] << 8) | P[1]);
}
inline void PutBE32(uint8_t *P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}

inline int64_t Remaining(vcl::TStream &Stream)
{
    return Stream.Size() - Stream.Position();
}

// The CRC is read but never checked: pictures with a damaged CRC load as if
// it were right.
inline void SkipCrc(vcl::TStream &Stream)
{
    uint8_t Crc[4];
    Stream.Read(Crc, 4);
}

// Bits per pixel of the held bitmap for a colour type and bit depth (0 for
// pairs the format does not allow).
int HeldBitsPerPixel(uint8_t ColorType, uint8_t BitDepth);

inline int SampleAt(const uint8_t *Row, int Index, int Depth)
{
    switch (Depth) {
    case 8:
        return Row[Index];
    case 4:
        return (Row[Index >> 1] >> ((1 - (Index & 1)) * 4)) & 0x0F;
    case 2:
        return (Row[Index >> 2] >> ((3 - (Index & 3)) * 2)) & 0x03;
    case 1:
        return (Row[Index >> 3] >> (7 - (Index & 7))) & 0x01;
    }
    return 0;
}

inline void PutSample(uint8_t *Row, int Index, int Depth, int Value)
{
    switch (Depth) {
    case 8:
        Row[Index] = uint8_t(Value);
        break;
    case 4: {
        int Shift = (1 - (Index & 1)) * 4;
        Row[Index >> 1] = uint8_t((Row[Index >> 1] & ~(0x0F << Shift)) | ((Value & 0x0F) << Shift));
        break;
    }
    case 2: {
        int Shift = (3 - (Index & 3)) * 2;
        Row[Index >> 2] = uint8_t((Row[Index >> 2] & ~(0x03 << Shift)) | ((Value & 0x03) << Shift));
        break;
    }
    case 1: {
        int Shift = 7 - (Index & 7);
        Row[Index >> 3] = uint8_t((Row[Index >> 3] & ~(1 << Shift)) | ((Value & 1) << Shift));
        break;
    }
    }
}

// Entry Index of a grey ramp of Entries entries.
uint8_t RampValue(int Index, int Entries, const std::array<uint8_t, 256> &Gamma);

// The held index a grey key matches, or -1 when no sample can match it.
int GreyKeyIndex(const TChunk_IHDR &Hdr, const std::vector<uint8_t> &Key);

// The image data of one run of consecutive IDAT chunks, read from the stream
// a piece at a time as the inflater asks for it: only a small buffer is held
// beside the picture, never the whole compressed image.
class TIdatReader
{
public:
    // Stream stands at the data of the run's first chunk, Size bytes. Walks
    // the chunk headers of the run once (their lengths are checked against
    // the stream before anything is read), then returns to the first data.
    TIdatReader(vcl::TStream &Stream, uint32_t Size) : FStream(Stream)
    {
        const int64_t Start = Stream.Position();
        FParts.push_back({Start, Size});
        FTotal = Size;
        Stream.Seek(int64_t(Size), vcl::soCurrent);
        SkipCrc(Stream);
        for (;;) {
            uint8_t Head[8];
            int64_t Got = Stream.Read(Head, 8);
            if (Got != 8 || std::memcmp(Head + 4, "IDAT", 4) != 0) {
                // The run ends before the header of the chunk that follows.
                if (Got > 0)
                    Stream.Seek(-Got, vcl::soCurrent);
                break;
            }
            uint32_t Len = BE32(Head);
            if (int64_t(Len) > Remaining(Stream))
                Fail(EPngUnexpectedEndText);
            FParts.push_back({Stream.Position(), Len});
            FTotal += Len;
            Stream.Seek(int64_t(Len), vcl::soCurrent);
            SkipCrc(Stream);
        }
        FEnd = Stream.Position();
        Stream.SetPosition(Start);
    }

    // Compressed bytes of the whole run.
    uint64_t Total() const { return FTotal; }

    // Hands the inflater its next piece; false when the run is used up.
    bool Refill(z_stream &Z)
    {
        while (FPart < FParts.size() && FTaken == FParts[FPart].Size) {
            ++FPart;
            FTaken = 0;
        }
        if (FPart == FParts.size())
            return false;
        const TPart &P = FParts[FPart];
        if (FTaken == 0)
            FStream.SetPosition(P.At);
        const uint32_t N = std::min<uint32_t>(P.Size - FTaken, uint32_t(sizeof(FBuffer)));
        if (FStream.Read(FBuffer, N) != int64_t(N))
            Fail(EPngUnexpectedEndText);
        FTaken += N;
        Z.next_in = FBuffer;
        Z.avail_in = uInt(N);
        return true;
    }

    // Leaves the stream after the run, whatever of it was inflated.
    void Finish() { FStream.SetPosition(FEnd); }

private:
    struct TPart
    {
        int64_t At;
        uint32_t Size;
    };
    vcl::TStream &FStream;
    std::vector<TPart> FParts;
    uint64_t FTotal = 0;
    int64_t FEnd = 0;
    size_t FPart = 0;
    uint32_t FTaken = 0;
    uint8_t FBuffer[16384];
};

// Inflates and unfilters the image data of Input into the header's bitmap
// and alpha plane.
void DecodeImage(TPNGImage &Image, TChunk_IHDR &Hdr, TIdatReader &Input);
// The compressed image data of the picture, filtered as its Filters ask.
std::vector<uint8_t> EncodeImage(const TPNGImage &Image, const TChunk_IHDR &Hdr);

} // namespace ox::png
