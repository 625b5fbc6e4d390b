#include "OXPngImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include <zlib.h>

#include "OXPngFormat.h"

namespace ox {

// ---------------------------------------------------------------- texts

const char *const EPngInvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid header. "
    "This file may be corruped, try obtaining it again.";
const char *const EPngUnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
const char *const EPngNotSupportedText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.";
const char *const EPngIHDRNotFirstText = "(IHDR chunk is not the first)";
const char *const EPngNoImageDataText = "This \"Portable Network Graphics\" image contains no data.";
const char *const EPngInvalidIHDRText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its "
    "main piece of data (ihdr) might be corrupted";
const char *const EPngSizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
    "maximum size, which is 65535 pixels length.";
const char *const EPngEmptyBitmapText =
    "An empty bitmap can not be assigned to a \"Portable Network Graphics\" image.";
const char *const EPngUnknownCompressionText = "This \"Portable Network Graphics\" image is encoded with an unknown "
                                               "compression scheme which could not be decoded.";
const char *const EPngUnknownInterlaceText =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.";
const char *const EPngInvalidPaletteText = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char *const EPngNoSuchPaletteEntryText = "There is no such palette entry.";
const char *const EPngChunksNotCompatibleText = "The chunks must be compatible to be assigned.";
const char *const EPngOutOfResourcesText = "Some operation could not be performed because the system is out of "
                                           "resources. Close some windows and try again.";
const char *const EPngCannotResizeText =
    "The \"Portable Network Graphics\" image can not be resize by changing width and height properties. Try "
    "assigning the image from a bitmap.";
const char *const EPngNoHeaderText = "This operation is not valid because the current image contains no valid header.";
const char *const EPngDamagedDataReason = "(the image data is damaged or incomplete)";
const char *const EPngInvalidFilterReason = "(the image data uses an unknown filter type)";

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const char *const LineBreak = "\r\n";

[[noreturn]] void Fail(const char *Text)
{
    throw vcl::Exception(Text);
}
[[noreturn]] void FailNotSupported(const char *Reason)
{
    throw vcl::Exception(std::string(EPngNotSupportedText) + LineBreak + Reason);
}

uint32_t BE32(const uint8_t *P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}
uint16_t BE16(const uint8_t *P)
{
    return uint16_t((P[0] << 8) | P[1]);
}
void PutBE32(uint8_t *P, uint32_t V)
{
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}

int64_t Remaining(vcl::TStream &Stream)
{
    return Stream.Size() - Stream.Position();
}

// Reads a chunk's data; the length was checked against the stream before.
void ReadData(vcl::TStream &Stream, std::vector<uint8_t> &Data, uint32_t Size)
{
    Data.resize(Size);
    if (Size != 0 && Stream.Read(Data.data(), Size) != int64_t(Size))
        Fail(EPngUnexpectedEndText);
}

// The CRC is read but never checked: pictures with a damaged CRC load as if
// it were right.
void SkipCrc(vcl::TStream &Stream)
{
    uint8_t Crc[4];
    Stream.Read(Crc, 4);
}

// ---------------------------------------------------------------- registry

struct TChunkClassEntry
{
    std::string Name;
    TChunkFactory Factory;
};

std::vector<TChunkClassEntry> &ChunkClasses()
{
    static std::vector<TChunkClassEntry> Classes = [] {
        std::vector<TChunkClassEntry> L;
        auto Add = [&L]<class T>(T *) {
            L.push_back({T::ClassChunkName(), [](TPNGImage *Owner) { return std::make_unique<T>(Owner); }});
        };
        Add(static_cast<TChunk_IHDR *>(nullptr));
        Add(static_cast<TChunk_IEND *>(nullptr));
        Add(static_cast<TChunk_IDAT *>(nullptr));
        Add(static_cast<TChunk_PLTE *>(nullptr));
        Add(static_cast<TChunk_gAMA *>(nullptr));
        Add(static_cast<TChunk_tRNS *>(nullptr));
        Add(static_cast<TChunk_tIME *>(nullptr));
        Add(static_cast<TChunk_tEXt *>(nullptr));
        return L;
    }();
    return Classes;
}

// ---------------------------------------------------------------- format helpers

// Bits per pixel of the held bitmap for a colour type and bit depth (0 for
// pairs the format does not allow).
int HeldBitsPerPixel(uint8_t ColorType, uint8_t BitDepth)
{
    switch (ColorType) {
    case png::ColorGreyscale:
        switch (BitDepth) {
        case 1:
        case 4:
        case 8:
            return BitDepth;
        case 2:
            return 4;
        case 16:
            return 8;
        }
        return 0;
    case png::ColorIndexed:
        switch (BitDepth) {
        case 1:
        case 4:
        case 8:
            return BitDepth;
        case 2:
            return 4;
        }
        return 0;
    case png::ColorGreyscaleAlpha:
        return BitDepth == 8 || BitDepth == 16 ? 8 : 0;
    case png::ColorTruecolor:
    case png::ColorTruecolorAlpha:
        return BitDepth == 8 || BitDepth == 16 ? 24 : 0;
    }
    return 0;
}

int Channels(uint8_t ColorType)
{
    switch (ColorType) {
    case png::ColorTruecolor:
        return 3;
    case png::ColorGreyscaleAlpha:
        return 2;
    case png::ColorTruecolorAlpha:
        return 4;
    }
    return 1;
}

struct TPass
{
    int X0, Y0, DX, DY;
};
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr TPass NoInterlace[1] = {{0, 0, 1, 1}};

int PassSize(int Size, int Start, int Step)
{
    return Size > Start ? (Size - Start + Step - 1) / Step : 0;
}

// Bytes of the raw (inflated) image data the header implies, filter bytes
// included.
uint64_t RawImageSize(uint32_t Width, uint32_t Height, int BitsPerSamplePixel, bool Interlaced)
{
    uint64_t Total = 0;
    const TPass *Passes = Interlaced ? Adam7 : NoInterlace;
    int Count = Interlaced ? 7 : 1;
    for (int P = 0; P < Count; ++P) {
        uint64_t W = uint64_t(PassSize(int(Width), Passes[P].X0, Passes[P].DX));
        uint64_t H = uint64_t(PassSize(int(Height), Passes[P].Y0, Passes[P].DY));
        if (W == 0 || H == 0)
            continue;
        Total += H * (1 + (W * uint64_t(BitsPerSamplePixel) + 7) / 8);
    }
    return Total;
}

inline uint8_t PaethPredictor(int A, int B, int C)
{
    int P = A + B - C;
    int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
    if (PA <= PB && PA <= PC)
        return uint8_t(A);
    return PB <= PC ? uint8_t(B) : uint8_t(C);
}

// Undoes a row's filter in place. Row[0] is the filter type.
void Unfilter(uint8_t *Row, const uint8_t *Prev, size_t Length, size_t Bpp)
{
    uint8_t *Cur = Row + 1;
    const uint8_t *Up = Prev + 1;
    switch (Row[0]) {
    case png::FilterNone:
        break;
    case png::FilterSub:
        for (size_t I = Bpp; I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + Cur[I - Bpp]);
        break;
    case png::FilterUp:
        for (size_t I = 0; I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + Up[I]);
        break;
    case png::FilterAverage:
        for (size_t I = 0; I < Bpp && I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + (Up[I] >> 1));
        for (size_t I = Bpp; I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + ((Cur[I - Bpp] + Up[I]) >> 1));
        break;
    case png::FilterPaeth:
        for (size_t I = 0; I < Bpp && I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + Up[I]);
        for (size_t I = Bpp; I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + PaethPredictor(Cur[I - Bpp], Up[I], Up[I - Bpp]));
        break;
    default:
        FailNotSupported(EPngInvalidFilterReason);
    }
}

// Applies filter Type to Raw (Length bytes) into Out (Out[0] = Type).
void FilterRow(uint8_t Type, const uint8_t *Raw, const uint8_t *Prev, size_t Length, size_t Bpp, uint8_t *Out)
{
    Out[0] = Type;
    uint8_t *D = Out + 1;
    for (size_t I = 0; I < Length; ++I) {
        int A = I >= Bpp ? Raw[I - Bpp] : 0;
        int B = Prev[I];
        int C = I >= Bpp ? Prev[I - Bpp] : 0;
        int Pred = 0;
        switch (Type) {
        case png::FilterSub:
            Pred = A;
            break;
        case png::FilterUp:
            Pred = B;
            break;
        case png::FilterAverage:
            Pred = (A + B) >> 1;
            break;
        case png::FilterPaeth:
            Pred = PaethPredictor(A, B, C);
            break;
        }
        D[I] = uint8_t(Raw[I] - Pred);
    }
}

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
uint8_t RampValue(int Index, int Entries, const std::array<uint8_t, 256> &Gamma)
{
    return Gamma[(Index * 255 + (Entries - 1) / 2) / (Entries - 1)];
}

// The held index a grey key matches, or -1 when no sample can match it.
int GreyKeyIndex(const TChunk_IHDR &Hdr, const std::vector<uint8_t> &Key)
{
    if (Key.size() < 2)
        return -1;
    int V = BE16(Key.data());
    if (V >= (1 << Hdr.BitDepth))
        return -1;
    return Hdr.BitDepth == 16 ? V >> 8 : Hdr.BitDepth == 2 ? V * 5 : V;
}

// ---------------------------------------------------------------- decoder

class TRowDecoder
{
public:
    TRowDecoder(const TPNGImage &Image, TChunk_IHDR &Header) : FHdr(Header)
    {
        FDepth = Header.BitDepth;
        FHeld = Header.BitsPerPixel();
        FGamma = Image.GammaTable().data();
        FAlpha = Header.ImageAlpha().data();
        FWidth = int(Header.Width);
        // Palette indexes must name an entry of the palette.
        FCheckIndex = Header.ColorType == png::ColorIndexed && Header.PaletteCount() < (1 << FDepth);
    }

    void Convert(const uint8_t *Row, int PassWidth, int Y, int X0, int DX)
    {
        uint8_t *Line = FHdr.ScanLine(Y);
        switch (FHdr.ColorType) {
        case png::ColorGreyscale:
        case png::ColorIndexed:
            ConvertIndexed(Row, PassWidth, Line, X0, DX);
            break;
        case png::ColorGreyscaleAlpha:
            ConvertGreyAlpha(Row, PassWidth, Line, Y, X0, DX);
            break;
        case png::ColorTruecolor:
        case png::ColorTruecolorAlpha:
            ConvertRGB(Row, PassWidth, Line, Y, X0, DX);
            break;
        }
    }

private:
    void CheckIndexes(const uint8_t *Row, int PassWidth)
    {
        int Count = FHdr.PaletteCount();
        for (int I = 0; I < PassWidth; ++I)
            if (SampleAt(Row, I, FDepth) >= Count)
                Fail(EPngNoSuchPaletteEntryText);
    }

    void ConvertIndexed(const uint8_t *Row, int PassWidth, uint8_t *Line, int X0, int DX)
    {
        if (FDepth == 16) {
            // Grey of 16 bits is held as the high byte of each sample.
            for (int I = 0, X = X0; I < PassWidth; ++I, X += DX)
                Line[X] = Row[2 * I];
            return;
        }
        if (FCheckIndex)
            CheckIndexes(Row, PassWidth);
        if (FDepth == FHeld && DX == 1) {
            std::memcpy(Line, Row, (size_t(PassWidth) * FDepth + 7) / 8);
            return;
        }
        // Depth 2 is held in 4 bits: grey samples are spread over the 16-entry
        // ramp (times 5) so they keep their grey level, palette indexes stay.
        int Scale = (FHdr.ColorType == png::ColorGreyscale && FDepth == 2) ? 5 : 1;
        for (int I = 0, X = X0; I < PassWidth; ++I, X += DX)
            PutSample(Line, X, FHeld, SampleAt(Row, I, FDepth) * Scale);
    }

    void ConvertGreyAlpha(const uint8_t *Row, int PassWidth, uint8_t *Line, int Y, int X0, int DX)
    {
        uint8_t *A = FAlpha + size_t(Y) * FWidth;
        int Step = FDepth == 16 ? 4 : 2;
        int AOff = FDepth == 16 ? 2 : 1;
        // The alpha channel is not a colour: it is kept as read, without gamma.
        for (int I = 0, X = X0; I < PassWidth; ++I, X += DX, Row += Step) {
            Line[X] = Row[0];
            A[X] = Row[AOff];
        }
    }

    void ConvertRGB(const uint8_t *Row, int PassWidth, uint8_t *Line, int Y, int X0, int DX)
    {
        const uint8_t *G = FGamma;
        bool Alpha = FHdr.ColorType == png::ColorTruecolorAlpha;
        int S = FDepth == 16 ? 2 : 1; // bytes per sample; 16-bit keeps the high byte
        int Step = S * (Alpha ? 4 : 3);
        uint8_t *A = Alpha ? FAlpha + size_t(Y) * FWidth : nullptr;
        uint8_t *D = Line + 3 * X0;
        size_t DStep = 3 * size_t(DX);
        if (!Alpha && S == 1) {
            for (int I = 0; I < PassWidth; ++I, Row += 3, D += DStep) {
                D[0] = G[Row[2]];
                D[1] = G[Row[1]];
                D[2] = G[Row[0]];
            }
            return;
        }
        if (Alpha && S == 1) {
            A += X0;
            for (int I = 0; I < PassWidth; ++I, Row += 4, D += DStep, A += DX) {
                D[0] = G[Row[2]];
                D[1] = G[Row[1]];
                D[2] = G[Row[0]];
                *A = Row[3];
            }
            return;
        }
        for (int I = 0, X = X0; I < PassWidth; ++I, X += DX, Row += Step, D += DStep) {
            D[0] = G[Row[2 * S]];
            D[1] = G[Row[S]];
            D[2] = G[Row[0]];
            if (A)
                A[X] = Row[3 * S];
        }
    }

    TChunk_IHDR &FHdr;
    int FDepth = 0;
    int FHeld = 0;
    int FWidth = 0;
    const uint8_t *FGamma = nullptr;
    uint8_t *FAlpha = nullptr;
    bool FCheckIndex = false;
};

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

struct TInflater
{
    z_stream Z{};
    bool Open = false;
    TIdatReader &Input;
    explicit TInflater(TIdatReader &In) : Input(In)
    {
        if (inflateInit(&Z) != Z_OK)
            Fail(EPngOutOfResourcesText);
        Open = true;
    }
    ~TInflater()
    {
        if (Open)
            inflateEnd(&Z);
    }
    // Fills exactly Count bytes, or raises when the stream is damaged or
    // ends early.
    void Fill(uint8_t *Out, size_t Count)
    {
        Z.next_out = Out;
        Z.avail_out = uInt(Count);
        while (Z.avail_out > 0) {
            if (Z.avail_in == 0 && !Input.Refill(Z))
                FailNotSupported(EPngDamagedDataReason);
            int R = inflate(&Z, Z_NO_FLUSH);
            if (R == Z_STREAM_END) {
                if (Z.avail_out > 0)
                    FailNotSupported(EPngDamagedDataReason);
                break;
            }
            if (R != Z_OK)
                FailNotSupported(EPngDamagedDataReason);
        }
    }
};

void DecodeImage(TPNGImage &Image, TChunk_IHDR &Hdr, TIdatReader &Input)
{
    int FileBits = Channels(Hdr.ColorType) * Hdr.BitDepth;
    bool Interlaced = Hdr.InterlaceMethod == 1;
    uint64_t Raw = RawImageSize(Hdr.Width, Hdr.Height, FileBits, Interlaced);
    // Deflate cannot expand data more than about 1032 to 1: data too short
    // for the image fails here, before the pixels are allocated.
    if (Raw > (Input.Total() + 64) * 1040)
        FailNotSupported(EPngDamagedDataReason);
    if (Hdr.ColorType == png::ColorIndexed && Hdr.PaletteCount() == 0)
        Fail(EPngInvalidPaletteText);

    Hdr.PrepareImageData();
    if (Hdr.ColorType == png::ColorGreyscale || Hdr.ColorType == png::ColorGreyscaleAlpha)
        Hdr.BuildGreyRamp();

    TInflater Inf(Input);

    TRowDecoder Conv(Image, Hdr);
    size_t Bpp = std::max(1, FileBits / 8);
    size_t MaxRow = (size_t(Hdr.Width) * FileBits + 7) / 8;
    std::vector<uint8_t> BufA(MaxRow + 1), BufB(MaxRow + 1);
    const TPass *Passes = Interlaced ? Adam7 : NoInterlace;
    int PassCount = Interlaced ? 7 : 1;
    for (int P = 0; P < PassCount; ++P) {
        int PW = PassSize(int(Hdr.Width), Passes[P].X0, Passes[P].DX);
        int PH = PassSize(int(Hdr.Height), Passes[P].Y0, Passes[P].DY);
        if (PW == 0 || PH == 0)
            continue;
        size_t RowBytes = (size_t(PW) * FileBits + 7) / 8;
        uint8_t *Cur = BufA.data();
        uint8_t *Prev = BufB.data();
        std::memset(Prev, 0, RowBytes + 1);
        for (int R = 0; R < PH; ++R) {
            Inf.Fill(Cur, RowBytes + 1);
            Unfilter(Cur, Prev, RowBytes, Bpp);
            Conv.Convert(Cur + 1, PW, Passes[P].Y0 + R * Passes[P].DY, Passes[P].X0, Passes[P].DX);
            std::swap(Cur, Prev);
        }
    }
    // Anything the stream holds beyond the image is never inflated (nor
    // read), so a stream that would expand far beyond the header's size
    // costs nothing.
}

// ---------------------------------------------------------------- encoder

std::vector<uint8_t> EncodeImage(const TPNGImage &Image, const TChunk_IHDR &Hdr)
{
    int Depth = Hdr.SavedBitDepth();
    int FileBits = Channels(Hdr.ColorType) * Depth;
    bool Interlaced = Image.InterlaceMethod == 1;
    const uint8_t *Inv = Image.InverseTable().data();
    size_t Bpp = std::max(1, FileBits / 8);
    size_t MaxRow = (size_t(Hdr.Width) * FileBits + 7) / 8;
    std::vector<uint8_t> RawRow(MaxRow), PrevRow(MaxRow), Best(MaxRow + 1), Trial(MaxRow + 1);
    std::vector<uint8_t> Out;
    Out.reserve(size_t(RawImageSize(Hdr.Width, Hdr.Height, FileBits, Interlaced)));
    const TPass *Passes = Interlaced ? Adam7 : NoInterlace;
    int PassCount = Interlaced ? 7 : 1;
    int Held = Hdr.BitsPerPixel();
    const uint8_t *Alpha = Hdr.ImageAlpha().empty() ? nullptr : Hdr.ImageAlpha().data();
    bool HasPixels = Hdr.HasPixels();
    for (int P = 0; P < PassCount; ++P) {
        int PW = PassSize(int(Hdr.Width), Passes[P].X0, Passes[P].DX);
        int PH = PassSize(int(Hdr.Height), Passes[P].Y0, Passes[P].DY);
        if (PW == 0 || PH == 0)
            continue;
        size_t RowBytes = (size_t(PW) * FileBits + 7) / 8;
        std::fill(PrevRow.begin(), PrevRow.end(), 0);
        for (int R = 0; R < PH; ++R) {
            int Y = Passes[P].Y0 + R * Passes[P].DY;
            std::fill(RawRow.begin(), RawRow.begin() + RowBytes, 0);
            const uint8_t *Line = HasPixels ? Hdr.ScanLine(Y) : nullptr;
            uint8_t *D = RawRow.data();
            for (int I = 0, X = Passes[P].X0; Line && I < PW; ++I, X += Passes[P].DX) {
                // Only the colour types with alpha have a plane to point into.
                const uint8_t *A = Alpha ? Alpha + size_t(Y) * Hdr.Width + X : nullptr;
                switch (Hdr.ColorType) {
                case png::ColorGreyscale:
                case png::ColorIndexed: {
                    // Indexes are the file's samples (grey goes through its ramp).
                    int V = SampleAt(Line, X, Held);
                    if (Depth == 16) {
                        *D++ = uint8_t(V);
                        *D++ = uint8_t(V);
                    } else {
                        PutSample(RawRow.data(), I, Depth, V);
                    }
                    break;
                }
                case png::ColorGreyscaleAlpha:
                    if (Depth == 16) {
                        *D++ = Line[X];
                        *D++ = Line[X];
                        *D++ = *A;
                        *D++ = *A;
                    } else {
                        *D++ = Line[X];
                        *D++ = *A;
                    }
                    break;
                case png::ColorTruecolor:
                case png::ColorTruecolorAlpha: {
                    const uint8_t *S = Line + 3 * X;
                    uint8_t C[3] = {Inv[S[2]], Inv[S[1]], Inv[S[0]]};
                    // 16-bit samples are written as the held byte in both halves,
                    // which reads back to the same held byte.
                    for (uint8_t V : C) {
                        *D++ = V;
                        if (Depth == 16)
                            *D++ = V;
                    }
                    if (Hdr.ColorType == png::ColorTruecolorAlpha) {
                        *D++ = *A;
                        if (Depth == 16)
                            *D++ = *A;
                    }
                    break;
                }
                }
            }
            // Rows are written with filter type 0 unless the picture names
            // filters to choose from; then the one with the smallest sum of
            // absolute differences wins.
            TFilters Set = Image.Filters & 0x1F;
            if (Set == 0 || Set == FilterBit(pfNone)) {
                FilterRow(png::FilterNone, RawRow.data(), PrevRow.data(), RowBytes, Bpp, Best.data());
            } else {
                uint64_t BestSum = UINT64_MAX;
                for (int F = 0; F < 5; ++F) {
                    if (!(Set & (1 << F)))
                        continue;
                    FilterRow(uint8_t(F), RawRow.data(), PrevRow.data(), RowBytes, Bpp, Trial.data());
                    uint64_t Sum = 0;
                    for (size_t I = 1; I <= RowBytes; ++I)
                        Sum += uint64_t(std::abs(int(int8_t(Trial[I]))));
                    if (Sum < BestSum) {
                        BestSum = Sum;
                        std::swap(Best, Trial);
                    }
                }
            }
            Out.insert(Out.end(), Best.begin(), Best.begin() + RowBytes + 1);
            std::swap(RawRow, PrevRow);
        }
    }
    // The writer compresses at level 1: fast, and the skin's pictures are small.
    uLongf Size = compressBound(uLong(Out.size()));
    std::vector<uint8_t> Packed(Size);
    if (compress2(Packed.data(), &Size, Out.data(), uLong(Out.size()), 1) != Z_OK)
        Fail(EPngOutOfResourcesText);
    Packed.resize(Size);
    return Packed;
}

} // namespace

// ---------------------------------------------------------------- registry

void RegisterChunk(const std::string &Name, TChunkFactory Factory)
{
    ChunkClasses().push_back({Name, std::move(Factory)});
}

std::unique_ptr<TChunk> CreateChunkForType(const std::string &ChunkType, TPNGImage *Owner)
{
    for (auto &E : ChunkClasses())
        if (E.Name == ChunkType)
            return E.Factory(Owner);
    return std::make_unique<TChunk>(Owner);
}

// ---------------------------------------------------------------- TChunk

TChunk::TChunk(TPNGImage *Owner) : FOwner(Owner) {}

std::unique_ptr<TChunk> TChunk::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk>(Owner);
}

void TChunk::AssignBase(const TChunk &Source)
{
    if (typeid(Source) != typeid(*this))
        Fail(EPngChunksNotCompatibleText);
    FName = Source.FName;
    FData = Source.FData;
}

void TChunk::Assign(const TChunk &Source)
{
    AssignBase(Source);
}

bool TChunk::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    FName = ChunkType;
    ReadData(Stream, FData, Size);
    SkipCrc(Stream);
    return true;
}

bool TChunk::WriteRaw(vcl::TStream &Stream)
{
    std::string Type = GetName();
    Type.resize(4, ' ');
    uint8_t Len[4];
    PutBE32(Len, uint32_t(FData.size()));
    Stream.WriteBuffer(Len, 4);
    Stream.WriteBuffer(Type.data(), 4);
    if (!FData.empty())
        Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
    uLong Crc = crc32(0, reinterpret_cast<const Bytef *>(Type.data()), 4);
    if (!FData.empty())
        Crc = crc32(Crc, FData.data(), uInt(FData.size()));
    uint8_t C[4];
    PutBE32(C, uint32_t(Crc));
    Stream.WriteBuffer(C, 4);
    return true;
}

bool TChunk::SaveToStream(vcl::TStream &Stream)
{
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- IHDR

std::unique_ptr<TChunk> TChunk_IHDR::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_IHDR>(Owner);
}

void TChunk_IHDR::Assign(const TChunk &Source)
{
    AssignBase(Source);
    auto &S = static_cast<const TChunk_IHDR &>(Source);
    Width = S.Width;
    Height = S.Height;
    BitDepth = S.BitDepth;
    ColorType = S.ColorType;
    CompressionMethod = S.CompressionMethod;
    FilterMethod = S.FilterMethod;
    InterlaceMethod = S.InterlaceMethod;
    FBitsPerPixel = S.FBitsPerPixel;
    FBytesPerRow = S.FBytesPerRow;
    FImageData = S.FImageData;
    FImageAlpha = S.FImageAlpha;
    FPalette = S.FPalette;
    FPaletteCount = S.FPaletteCount;
}

bool TChunk_IHDR::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    if (FData.size() < 13)
        Fail(EPngInvalidIHDRText);
    Width = BE32(&FData[0]);
    Height = BE32(&FData[4]);
    BitDepth = FData[8];
    ColorType = FData[9];
    CompressionMethod = FData[10];
    FilterMethod = FData[11];
    InterlaceMethod = FData[12];
    // The picture class takes sides of at most 65535 pixels (the format
    // itself allows far more).
    if (Width > 65535 || Height > 65535)
        Fail(EPngSizeExceedsText);
    if (CompressionMethod != 0)
        Fail(EPngUnknownCompressionText);
    if (InterlaceMethod > 1)
        Fail(EPngUnknownInterlaceText);
    // Checked before anything is allocated: an empty or impossible format
    // is a damaged header, and a size past the pixel limit is refused as too
    // large.
    if (Width == 0 || Height == 0 || HeldBitsPerPixel(ColorType, BitDepth) == 0)
        Fail(EPngInvalidIHDRText);
    if (uint64_t(Width) * Height > PngMaxPixels)
        Fail(EPngSizeExceedsText);
    FOwner->InterlaceMethod = InterlaceMethod;
    FBitsPerPixel = HeldBitsPerPixel(ColorType, BitDepth);
    FBytesPerRow = int(((uint64_t(Width) * FBitsPerPixel + 31) / 32) * 4);
    // The pixels themselves are allocated when the image data arrives, once
    // it is known to be large enough to fill them.
    FImageData.clear();
    FImageAlpha.clear();
    return true;
}

void TChunk_IHDR::PrepareImageData()
{
    FBitsPerPixel = HeldBitsPerPixel(ColorType, BitDepth);
    FBytesPerRow = int(((uint64_t(Width) * FBitsPerPixel + 31) / 32) * 4);
    FImageData.assign(size_t(FBytesPerRow) * Height, 0);
    if (HasAlpha())
        FImageAlpha.assign(size_t(Width) * Height, 0);
    else
        FImageAlpha.clear();
}

void TChunk_IHDR::BuildGreyRamp()
{
    int Entries = 1 << FBitsPerPixel;
    const auto &G = FOwner->GammaTable();
    for (int I = 0; I < Entries; ++I) {
        uint8_t V = RampValue(I, Entries, G);
        FPalette[I] = TPngQuad{V, V, V, 0};
    }
    FPaletteCount = Entries;
}

TPngQuad TChunk_IHDR::PaletteEntry(int Index) const
{
    if (Index < 0 || Index >= FPaletteCount)
        Fail(EPngNoSuchPaletteEntryText);
    return FPalette[Index];
}

bool TChunk_IHDR::SaveToStream(vcl::TStream &Stream)
{
    FData.assign(13, 0);
    PutBE32(&FData[0], Width);
    PutBE32(&FData[4], Height);
    FData[8] = SavedBitDepth();
    FData[9] = ColorType;
    FData[10] = CompressionMethod;
    FData[11] = FilterMethod;
    FData[12] = FOwner->InterlaceMethod;
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- IEND

std::unique_ptr<TChunk> TChunk_IEND::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_IEND>(Owner);
}

bool TChunk_IEND::SaveToStream(vcl::TStream &Stream)
{
    FData.clear();
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- IDAT

std::unique_ptr<TChunk> TChunk_IDAT::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_IDAT>(Owner);
}

bool TChunk_IDAT::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    FName = ChunkType;
    TChunk_IHDR *Hdr = FOwner->Header();
    if (!Hdr)
        Fail(EPngNoHeaderText);
    // The data of this chunk and of every IDAT chunk right after it is one
    // compressed stream, inflated as it is read.
    FData.clear();
    TIdatReader Input(Stream, Size);
    DecodeImage(*FOwner, *Hdr, Input);
    Input.Finish();
    return true;
}

bool TChunk_IDAT::SaveToStream(vcl::TStream &Stream)
{
    TChunk_IHDR *Hdr = FOwner->Header();
    if (!Hdr)
        Fail(EPngNoHeaderText);
    FData = EncodeImage(*FOwner, *Hdr);
    bool Ok = WriteRaw(Stream);
    FData.clear();
    FData.shrink_to_fit();
    return Ok;
}

// ---------------------------------------------------------------- PLTE

std::unique_ptr<TChunk> TChunk_PLTE::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_PLTE>(Owner);
}

void TChunk_PLTE::Assign(const TChunk &Source)
{
    AssignBase(Source);
    FCount = static_cast<const TChunk_PLTE &>(Source).FCount;
}

bool TChunk_PLTE::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    if (Size % 3 != 0 || Size / 3 > 256)
        Fail(EPngInvalidPaletteText);
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    FCount = int(Size / 3);
    if (TChunk_IHDR *Hdr = FOwner->Header()) {
        // Palette entries are stored through the gamma table.
        const auto &G = FOwner->GammaTable();
        for (int I = 0; I < FCount; ++I)
            Hdr->Palette()[I] = TPngQuad{G[FData[3 * I + 2]], G[FData[3 * I + 1]], G[FData[3 * I]], 0};
        if (Hdr->ColorType == png::ColorIndexed)
            Hdr->SetPaletteCount(FCount);
    }
    return true;
}

bool TChunk_PLTE::SaveToStream(vcl::TStream &Stream)
{
    TChunk_IHDR *Hdr = FOwner->Header();
    if (Hdr && Hdr->ColorType == png::ColorIndexed) {
        // The held entries went through the gamma table; the inverse table
        // gives the file's values back.
        const auto &Inv = FOwner->InverseTable();
        FCount = Hdr->PaletteCount();
        FData.resize(size_t(FCount) * 3);
        for (int I = 0; I < FCount; ++I) {
            TPngQuad Q = Hdr->Palette()[I];
            FData[3 * I] = Inv[Q.Red];
            FData[3 * I + 1] = Inv[Q.Green];
            FData[3 * I + 2] = Inv[Q.Blue];
        }
    }
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- gAMA

std::unique_ptr<TChunk> TChunk_gAMA::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_gAMA>(Owner);
}

void TChunk_gAMA::Assign(const TChunk &Source)
{
    AssignBase(Source);
    Gamma = static_cast<const TChunk_gAMA &>(Source).Gamma;
    FOwner->InitializeGamma(Gamma);
}

bool TChunk_gAMA::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    Gamma = FData.size() >= 4 ? BE32(FData.data()) : 0;
    // A zero gamma (or a chunk too short to hold one) leaves the identity.
    if (Gamma != 0)
        FOwner->InitializeGamma(Gamma);
    return true;
}

bool TChunk_gAMA::SaveToStream(vcl::TStream &Stream)
{
    FData.resize(4);
    PutBE32(FData.data(), Gamma);
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- tRNS

std::unique_ptr<TChunk> TChunk_tRNS::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_tRNS>(Owner);
}

void TChunk_tRNS::Assign(const TChunk &Source)
{
    AssignBase(Source);
    auto &S = static_cast<const TChunk_tRNS &>(Source);
    PaletteAlpha = S.PaletteAlpha;
    BitTransparency = S.BitTransparency;
}

bool TChunk_tRNS::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    if (Size > 256)
        Fail(EPngInvalidPaletteText);
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    UpdateMode();
    return true;
}

void TChunk_tRNS::UpdateMode()
{
    PaletteAlpha.fill(255);
    std::copy(FData.begin(), FData.begin() + std::min<size_t>(FData.size(), 256), PaletteAlpha.begin());
    BitTransparency = false;
    TChunk_IHDR *Hdr = FOwner->Header();
    if (!Hdr)
        return;
    switch (Hdr->ColorType) {
    case png::ColorGreyscale:
    case png::ColorTruecolor:
        // A key too short for its colour type cannot be read.
        if (FData.size() < (Hdr->ColorType == png::ColorGreyscale ? 2u : 6u))
            Fail(EPngInvalidPaletteText);
        BitTransparency = true;
        break;
    case png::ColorIndexed: {
        // A colour key is used only when exactly one entry is see-through
        // and it is fully transparent. An entry that is only partly
        // transparent would otherwise turn into a key whose colour is black
        // (no entry has alpha 0), and every black pixel would vanish; such
        // a picture blends with its alpha instead.
        int Below = 0, Zero = 0;
        for (uint8_t A : PaletteAlpha) {
            Below += A < 255;
            Zero += A == 0;
        }
        BitTransparency = Below == 1 && Zero == 1;
        break;
    }
    default:
        break;
    }
}

TPngColor TChunk_tRNS::TransparentColor() const
{
    TChunk_IHDR *Hdr = FOwner->Header();
    if (!Hdr || !BitTransparency)
        return 0;
    const auto &G = FOwner->GammaTable();
    switch (Hdr->ColorType) {
    case png::ColorGreyscale: {
        // The key as the held pixels show it: the ramp's colour of the key's
        // sample (through gamma; 16-bit samples by their high byte).
        int Index = GreyKeyIndex(*Hdr, FData);
        if (Index < 0)
            return 0;
        uint8_t V = RampValue(Index, 1 << Hdr->BitsPerPixel(), G);
        return PngRGB(V, V, V);
    }
    case png::ColorTruecolor: {
        // Held samples went through gamma and keep the high byte of 16 bits.
        auto Sample = [&](int I) {
            int V = BE16(FData.data() + 2 * I);
            return G[Hdr->BitDepth == 16 ? (V >> 8) : (V & 0xFF)];
        };
        return PngRGB(Sample(0), Sample(1), Sample(2));
    }
    case png::ColorIndexed:
        for (int I = 0; I < Hdr->PaletteCount(); ++I)
            if (PaletteAlpha[I] == 0) {
                TPngQuad Q = Hdr->Palette()[I];
                return PngRGB(Q.Red, Q.Green, Q.Blue);
            }
        return 0;
    }
    return 0;
}

bool TChunk_tRNS::SaveToStream(vcl::TStream &Stream)
{
    TChunk_IHDR *Hdr = FOwner->Header();
    if (Hdr && Hdr->ColorType == png::ColorGreyscale && Hdr->BitDepth == 2 && FData.size() >= 2) {
        // Grey of depth 2 is written with depth 4 and its samples spread
        // over 0..15; the key follows them.
        std::vector<uint8_t> Keep = FData;
        int Key = (BE16(FData.data()) & 3) * 5;
        FData[0] = 0;
        FData[1] = uint8_t(Key);
        bool Ok = WriteRaw(Stream);
        FData = Keep;
        return Ok;
    }
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- tIME

std::unique_ptr<TChunk> TChunk_tIME::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_tIME>(Owner);
}

void TChunk_tIME::Assign(const TChunk &Source)
{
    AssignBase(Source);
    auto &S = static_cast<const TChunk_tIME &>(Source);
    Year = S.Year;
    Month = S.Month;
    Day = S.Day;
    Hour = S.Hour;
    Minute = S.Minute;
    Second = S.Second;
}

bool TChunk_tIME::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    // A chunk too short for a time keeps zero fields (and its data as read).
    if (FData.size() >= 7) {
        Year = BE16(FData.data());
        Month = FData[2];
        Day = FData[3];
        Hour = FData[4];
        Minute = FData[5];
        Second = FData[6];
    }
    return true;
}

bool TChunk_tIME::SaveToStream(vcl::TStream &Stream)
{
    FData = {uint8_t(Year >> 8), uint8_t(Year), Month, Day, Hour, Minute, Second};
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- tEXt

std::unique_ptr<TChunk> TChunk_tEXt::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_tEXt>(Owner);
}

void TChunk_tEXt::Assign(const TChunk &Source)
{
    AssignBase(Source);
    auto &S = static_cast<const TChunk_tEXt &>(Source);
    Keyword = S.Keyword;
    Text = S.Text;
}

bool TChunk_tEXt::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    auto Nul = std::find(FData.begin(), FData.end(), uint8_t(0));
    Keyword.assign(FData.begin(), Nul);
    Text.assign(Nul == FData.end() ? Nul : Nul + 1, FData.end());
    return true;
}

bool TChunk_tEXt::SaveToStream(vcl::TStream &Stream)
{
    FData.assign(Keyword.begin(), Keyword.end());
    FData.push_back(0);
    FData.insert(FData.end(), Text.begin(), Text.end());
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- TChunkList

TChunk *TChunkList::Item(int Index) const
{
    VCL_ASSERT(Index >= 0 && Index < Count());
    return FItems[size_t(Index)].get();
}

TChunk *TChunkList::Add(std::unique_ptr<TChunk> Chunk)
{
    FItems.push_back(std::move(Chunk));
    return FItems.back().get();
}

// ---------------------------------------------------------------- TPNGImage

TPNGImage::TPNGImage()
{
    InitializeGamma(0);
}

TPNGImage::~TPNGImage() = default;

void TPNGImage::InitializeGamma(uint32_t Gamma)
{
    if (Gamma == 0) {
        for (int I = 0; I < 256; ++I)
            FGammaTable[I] = FInverseTable[I] = uint8_t(I);
        return;
    }
    // The gamma rule of this picture class: the file's gamma times 2.2 is
    // taken as the whole exponent, so a file gamma of 1/2.2 gives the
    // identity.
    double Exponent = 1.0 / (double(Gamma) / 100000.0 * 2.2);
    for (int I = 0; I < 256; ++I) {
        double V = std::floor(255.0 * std::pow(I / 255.0, Exponent) + 0.5);
        FGammaTable[I] = uint8_t(std::clamp(V, 0.0, 255.0));
    }
    // The inverse maps every table value back to the first entry that gives
    // it; values the table never gives map to the entry of the nearest one.
    for (int V = 0; V < 256; ++V) {
        int Best = 0, BestDist = 1 << 30;
        for (int I = 0; I < 256; ++I) {
            int D = std::abs(int(FGammaTable[I]) - V);
            if (D < BestDist) {
                BestDist = D;
                Best = I;
            }
        }
        FInverseTable[V] = uint8_t(Best);
    }
}

TChunk_IHDR &TPNGImage::RequireHeader() const
{
    TChunk_IHDR *H = Header();
    if (!H)
        Fail(EPngNoHeaderText);
    return *H;
}

int TPNGImage::Width() const
{
    TChunk_IHDR *H = Header();
    return H ? int(H->Width) : 0;
}

int TPNGImage::Height() const
{
    TChunk_IHDR *H = Header();
    return H ? int(H->Height) : 0;
}

void TPNGImage::SetWidth(int)
{
    Fail(EPngCannotResizeText);
}
void TPNGImage::SetHeight(int)
{
    Fail(EPngCannotResizeText);
}

const std::array<TPngQuad, 256> *TPNGImage::GetPalette()
{
    if (!FPalette) {
        TChunk_IHDR *H = Header();
        if (!H || !H->HasColorTable())
            return nullptr;
        FPalette = std::make_unique<std::array<TPngQuad, 256>>();
        std::copy_n(H->Palette().begin(), H->PaletteCount(), FPalette->begin());
    }
    return FPalette.get();
}

void TPNGImage::LoadFromStream(vcl::TStream *StreamPtr)
{
    vcl::TStream &Stream = *StreamPtr;
    InitializeGamma(0);
    FChunks.Clear();
    FPalette.reset();
    uint8_t Sig[8];
    if (Stream.Read(Sig, 8) != 8 || std::memcmp(Sig, PngSignature, 8) != 0)
        Fail(EPngInvalidFileHeaderText);
    bool HasIDAT = false;
    for (;;) {
        uint8_t Head[4];
        if (Stream.Read(Head, 4) != 4)
            Fail(EPngUnexpectedEndText);
        uint32_t Len = BE32(Head);
        char Type[4];
        if (Stream.Read(Type, 4) != 4)
            Fail(EPngUnexpectedEndText);
        std::string ChunkType(Type, 4);
        if (FChunks.Count() == 0 && ChunkType != "IHDR")
            FailNotSupported(EPngIHDRNotFirstText);
        // Every length is checked against what is left before anything is
        // read or allocated for it.
        if (int64_t(Len) > Remaining(Stream))
            Fail(EPngUnexpectedEndText);
        // Chromaticities are dropped, and so are image data chunks that come
        // after other chunks once the image has been decoded.
        if (ChunkType == "cHRM" || (ChunkType == "IDAT" && HasIDAT)) {
            Stream.Seek(int64_t(Len) + 4, vcl::soCurrent);
            continue;
        }
        if (ChunkType == "IDAT")
            HasIDAT = true;
        TChunk *Chunk = FChunks.Add(CreateChunkForType(ChunkType, this));
        if (!Chunk->LoadFromStream(Stream, ChunkType, Len))
            break;
        if (ChunkType == "IEND")
            break;
    }
    if (!HasIDAT)
        Fail(EPngNoImageDataText);
    Changed(this);
}

void TPNGImage::SaveToStream(vcl::TStream *StreamPtr)
{
    vcl::TStream &Stream = *StreamPtr;
    Stream.WriteBuffer(PngSignature, 8);
    for (int I = 0; I < FChunks.Count(); ++I)
        FChunks.Item(I)->SaveToStream(Stream);
}

void TPNGImage::LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData)
{
    vcl::TBitmap Bitmap;
    Bitmap.LoadFromClipboardFormat(AFormat, AData);
    AssignHandle(&Bitmap, false, 0);
}

void TPNGImage::SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData)
{
    vcl::TBitmap Bitmap;
    Bitmap.SetSize(Width(), Height());
    Draw(Bitmap.Canvas(), vcl::TRect(0, 0, Width(), Height()));
    Bitmap.SaveToClipboardFormat(AFormat, AData);
}

void TPNGImage::AssignPNG(const TPNGImage &Source)
{
    if (&Source == this)
        return;
    InterlaceMethod = Source.InterlaceMethod;
    Filters = Source.Filters;
    FChunks.Clear();
    FPalette.reset();
    InitializeGamma(0);
    for (int I = 0; I < Source.FChunks.Count(); ++I) {
        const TChunk *S = Source.FChunks.Item(I);
        TChunk *C = FChunks.Add(S->NewInstance(this));
        C->Assign(*S);
    }
    Changed(this);
}

TPNGTransparencyMode TPNGImage::TransparencyMode() const
{
    TChunk_IHDR *H = Header();
    if (!H)
        return ptmNone;
    if (H->ColorType == png::ColorGreyscaleAlpha || H->ColorType == png::ColorTruecolorAlpha)
        return ptmPartial;
    TChunk_tRNS *T = FChunks.ItemFromClass<TChunk_tRNS>();
    if (!T)
        return ptmNone;
    if (H->ColorType == png::ColorIndexed)
        return T->BitTransparency ? ptmBit : ptmPartial;
    return ptmBit;
}

TPngColor TPNGImage::TransparentColor() const
{
    TChunk_tRNS *T = FChunks.ItemFromClass<TChunk_tRNS>();
    return T && TransparencyMode() == ptmBit ? T->TransparentColor() : 0;
}

TPngColor TPNGImage::GetPixel(int X, int Y) const
{
    TChunk_IHDR &H = RequireHeader();
    if (X < 0 || Y < 0 || X >= int(H.Width) || Y >= int(H.Height) || !H.HasPixels())
        return 0;
    const uint8_t *Line = H.ScanLine(Y);
    if (H.BitsPerPixel() == 24)
        return PngRGB(Line[3 * X + 2], Line[3 * X + 1], Line[3 * X]);
    // Palette and grey pictures give their entry's colour (grey: the ramp's).
    TPngQuad Q = H.PaletteEntry(SampleAt(Line, X, H.BitsPerPixel()));
    return PngRGB(Q.Red, Q.Green, Q.Blue);
}

void TPNGImage::SetPixel(int X, int Y, TPngColor Color)
{
    TChunk_IHDR &H = RequireHeader();
    if (X < 0 || Y < 0 || X >= int(H.Width) || Y >= int(H.Height) || !H.HasPixels())
        return;
    uint8_t R = uint8_t(Color), G = uint8_t(Color >> 8), B = uint8_t(Color >> 16);
    uint8_t *Line = H.ScanLine(Y);
    if (H.BitsPerPixel() == 24) {
        Line[3 * X] = B;
        Line[3 * X + 1] = G;
        Line[3 * X + 2] = R;
        return;
    }
    // The nearest colour of the picture's palette (first of equals).
    int Best = 0, BestDist = INT32_MAX;
    for (int I = 0; I < H.PaletteCount(); ++I) {
        TPngQuad Q = H.Palette()[I];
        int D = (Q.Red - R) * (Q.Red - R) + (Q.Green - G) * (Q.Green - G) + (Q.Blue - B) * (Q.Blue - B);
        if (D < BestDist) {
            BestDist = D;
            Best = I;
        }
    }
    PutSample(Line, X, H.BitsPerPixel(), Best);
}

void TPNGImage::DrawPartOnto(uint32_t *Bits, int SurfaceWidth, int SurfaceHeight, int Stride, int X, int Y, int SrcLeft,
                             int SrcTop, int SrcRight, int SrcBottom) const
{
    TChunk_IHDR *H = Header();
    if (!H || !H->HasPixels())
        return;
    // The source rectangle is normalised and cut to the picture in every
    // mode: negative coordinates become 0, reversed edges are swapped, the
    // right and bottom edges stop at the picture's size.
    int L = std::max(SrcLeft, 0), T = std::max(SrcTop, 0);
    int R = std::max(SrcRight, 0), B = std::max(SrcBottom, 0);
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    R = std::min(R, int(H->Width));
    B = std::min(B, int(H->Height));
    int W = R - L, Hh = B - T;
    if (W < 1 || Hh < 1)
        return;

    TPNGTransparencyMode Mode = TransparencyMode();
    TChunk_tRNS *Trns = FChunks.ItemFromClass<TChunk_tRNS>();
    const uint8_t *PalAlpha = Trns ? Trns->PaletteAlpha.data() : nullptr;
    // Grey keys are matched on the held index, colour keys on the held colour.
    int KeyIndex = -1;
    uint32_t KeyBGR = 0xFFFFFFFFu;
    if (Mode == ptmBit && Trns) {
        if (H->ColorType == png::ColorGreyscale) {
            KeyIndex = GreyKeyIndex(*H, Trns->Data());
        } else if (H->ColorType == png::ColorTruecolor) {
            TPngColor C = Trns->TransparentColor();
            KeyBGR = ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
        }
    }
    int Held = H->BitsPerPixel();
    const auto &Pal = H->Palette();
    int PalCount = H->PaletteCount();
    const uint8_t *AlphaPlane = H->ImageAlpha().empty() ? nullptr : H->ImageAlpha().data();

    int X0 = std::max(0, -X), Y0 = std::max(0, -Y);
    int X1 = std::min(W, SurfaceWidth - X), Y1 = std::min(Hh, SurfaceHeight - Y);
    for (int DY = Y0; DY < Y1; ++DY) {
        int SY = T + DY;
        const uint8_t *Line = H->ScanLine(SY);
        uint32_t *Dst = Bits + size_t(Y + DY) * size_t(Stride) + X;
        const uint8_t *ARow = AlphaPlane ? AlphaPlane + size_t(SY) * H->Width : nullptr;
        for (int DX = X0; DX < X1; ++DX) {
            int SX = L + DX;
            uint8_t Sr, Sg, Sb;
            int A = 255;
            if (Held == 24) {
                const uint8_t *P = Line + 3 * SX;
                Sb = P[0];
                Sg = P[1];
                Sr = P[2];
                if (KeyBGR != 0xFFFFFFFFu && ((uint32_t(Sr) << 16) | (uint32_t(Sg) << 8) | Sb) == KeyBGR)
                    continue;
            } else {
                int Index = SampleAt(Line, SX, Held);
                if (Index == KeyIndex)
                    continue;
                TPngQuad Q = Index < PalCount ? Pal[Index] : TPngQuad{};
                Sb = Q.Blue;
                Sg = Q.Green;
                Sr = Q.Red;
                // Palette pictures take each entry's alpha; in bit mode the
                // one transparent entry is matched by its index, so opaque
                // entries of the same colour stay visible.
                if (H->ColorType == png::ColorIndexed && PalAlpha && Mode != ptmNone)
                    A = PalAlpha[Index];
            }
            if (ARow)
                A = ARow[SX];
            uint32_t &Out = Dst[DX];
            if (A == 255) {
                Out = (Out & 0xFF000000u) | (uint32_t(Sr) << 16) | (uint32_t(Sg) << 8) | Sb;
            } else if (A != 0) {
                // new = (src * a + 255 + (255 - a) * old) div 256, per channel.
                uint32_t Ob = Out & 0xFF, Og = (Out >> 8) & 0xFF, Or = (Out >> 16) & 0xFF;
                uint32_t Ia = 255 - uint32_t(A);
                uint32_t Nb = (Sb * uint32_t(A) + 255 + Ia * Ob) >> 8;
                uint32_t Ng = (Sg * uint32_t(A) + 255 + Ia * Og) >> 8;
                uint32_t Nr = (Sr * uint32_t(A) + 255 + Ia * Or) >> 8;
                Out = (Out & 0xFF000000u) | (Nr << 16) | (Ng << 8) | Nb;
            }
        }
    }
}

void TPNGImage::AssignPixels(int Width, int Height, int BitsPerPixel, const uint8_t *TopDownRows, int BytesPerRow,
                             const TPngQuad *ColorTable, bool Transparent, TPngColor TransparentColor)
{
    if (Width <= 0 || Height <= 0)
        Fail(EPngEmptyBitmapText);
    if (Width > 65535 || Height > 65535 || uint64_t(Width) * Height > PngMaxPixels)
        Fail(EPngSizeExceedsText);
    FChunks.Clear();
    FPalette.reset();
    InitializeGamma(0);
    InterlaceMethod = 0;
    bool Indexed = BitsPerPixel < 16;
    auto *Hdr = static_cast<TChunk_IHDR *>(FChunks.Add(std::make_unique<TChunk_IHDR>(this)));
    Hdr->Width = uint32_t(Width);
    Hdr->Height = uint32_t(Height);
    Hdr->ColorType = Indexed ? 3 : 2;
    Hdr->BitDepth = uint8_t(Indexed ? BitsPerPixel : 8);
    Hdr->PrepareImageData();
    int Entries = Indexed ? 1 << BitsPerPixel : 0;
    if (Indexed) {
        for (int I = 0; I < Entries; ++I)
            Hdr->Palette()[I] = ColorTable ? ColorTable[I] : TPngQuad{};
        Hdr->SetPaletteCount(Entries);
        for (int Y = 0; Y < Height; ++Y)
            std::memcpy(Hdr->ScanLine(Y), TopDownRows + size_t(Y) * BytesPerRow,
                        (size_t(Width) * BitsPerPixel + 7) / 8);
        FChunks.Add(std::make_unique<TChunk_PLTE>(this));
    } else {
        int SrcBytes = BitsPerPixel / 8;
        for (int Y = 0; Y < Height; ++Y) {
            const uint8_t *S = TopDownRows + size_t(Y) * BytesPerRow;
            uint8_t *D = Hdr->ScanLine(Y);
            for (int X = 0; X < Width; ++X, S += SrcBytes, D += 3) {
                D[0] = S[0];
                D[1] = S[1];
                D[2] = S[2];
            }
        }
    }
    if (Transparent) {
        auto *Trns = static_cast<TChunk_tRNS *>(FChunks.Add(std::make_unique<TChunk_tRNS>(this)));
        uint8_t R = uint8_t(TransparentColor), G = uint8_t(TransparentColor >> 8), B = uint8_t(TransparentColor >> 16);
        if (Indexed) {
            // Alpha 255 for the entries before the first entry of the colour,
            // 0 for that entry.
            std::vector<uint8_t> Alpha;
            for (int I = 0; I < Entries; ++I) {
                TPngQuad Q = Hdr->Palette()[I];
                if (Q.Red == R && Q.Green == G && Q.Blue == B) {
                    Alpha.push_back(0);
                    break;
                }
                Alpha.push_back(255);
            }
            Trns->Data() = Alpha;
        } else {
            Trns->Data() = {0, R, 0, G, 0, B};
        }
        Trns->UpdateMode();
    }
    FChunks.Add(std::make_unique<TChunk_IDAT>(this));
    FChunks.Add(std::make_unique<TChunk_IEND>(this));
    Changed(this);
}

// ---------------------------------------------------------------- graphic

void TPNGImage::Assign(vcl::TPersistent *Source)
{
    if (auto *Png = dynamic_cast<TPNGImage *>(Source)) {
        AssignPNG(*Png);
        return;
    }
    if (auto *Bmp = dynamic_cast<vcl::TBitmap *>(Source)) {
        AssignHandle(Bmp, Bmp->Transparent(), vcl::TColor(vcl::ColorToRGB(Bmp->TransparentColor())));
        return;
    }
    vcl::TGraphic::Assign(Source);
}

void TPNGImage::AssignTo(vcl::TPersistent *Dest)
{
    if (auto *Png = dynamic_cast<TPNGImage *>(Dest)) {
        Png->AssignPNG(*this);
        return;
    }
    auto *Bmp = dynamic_cast<vcl::TBitmap *>(Dest);
    TChunk_IHDR *H = Header();
    if (Bmp && H) {
        // The bitmap takes the held pixels in their own format; the alpha
        // plane is not carried over.
        int Bits = H->BitsPerPixel();
        vcl::TPixelFormat Format = Bits == 1   ? vcl::pf1bit
                                   : Bits == 4 ? vcl::pf4bit
                                   : Bits == 8 ? vcl::pf8bit
                                               : vcl::pf24bit;
        Bmp->SetSize(0, 0);
        Bmp->SetPixelFormat(Format);
        Bmp->SetSize(int(H->Width), int(H->Height));
        if (Bits <= 8) {
            std::vector<vcl::TRGBQuad> Table(size_t(1) << Bits);
            for (int I = 0; I < H->PaletteCount() && I < int(Table.size()); ++I) {
                TPngQuad Q = H->Palette()[I];
                Table[size_t(I)] = vcl::TRGBQuad{Q.Blue, Q.Green, Q.Red, 0};
            }
            Bmp->SetPalette(Table);
        }
        if (H->HasPixels()) {
            size_t RowBytes = (size_t(H->Width) * Bits + 7) / 8;
            for (int Y = 0; Y < int(H->Height); ++Y)
                std::memcpy(Bmp->ScanLine(Y), H->ScanLine(Y), RowBytes);
        }
        if (TransparencyMode() == ptmBit) {
            Bmp->SetTransparentColor(vcl::TColor(TransparentColor()));
            Bmp->SetTransparent(true);
        } else {
            Bmp->SetTransparent(false);
        }
        return;
    }
    vcl::TGraphic::AssignTo(Dest);
}

void TPNGImage::AssignHandle(vcl::TBitmap *Bitmap, bool Transparent, vcl::TColor TransparentColor)
{
    int W = Bitmap->Width(), H = Bitmap->Height();
    int Bits = Bitmap->BitsPerPixel();
    // Formats the picture cannot hold as they are are read as 32 bits.
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24)
        Bits = 32;
    size_t RowBytes = Bits == 32 ? size_t(W) * 4 : ((size_t(W) * Bits + 31) / 32) * 4;
    std::vector<uint8_t> Rows(RowBytes * size_t(std::max(H, 0)));
    if (Bits == 32) {
        const win::TSurface &S = Bitmap->Surface();
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Rows.data() + RowBytes * Y, S.Row(Y), RowBytes);
    } else {
        size_t Used = (size_t(W) * Bits + 7) / 8;
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Rows.data() + RowBytes * Y, Bitmap->ScanLine(Y), Used);
    }
    std::vector<TPngQuad> Table;
    if (Bits <= 8) {
        Table.resize(size_t(1) << Bits);
        const auto &P = Bitmap->Palette();
        for (size_t I = 0; I < P.size() && I < Table.size(); ++I)
            Table[I] = TPngQuad{P[I].rgbBlue, P[I].rgbGreen, P[I].rgbRed, 0};
    }
    AssignPixels(W, H, Bits, Rows.data(), int(RowBytes), Table.empty() ? nullptr : Table.data(), Transparent,
                 TPngColor(vcl::ColorToRGB(TransparentColor)));
}

void TPNGImage::Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect)
{
    DrawPart(ACanvas, Rect.Left, Rect.Top, vcl::TRect(0, 0, Rect.Width(), Rect.Height()));
}

void TPNGImage::DrawPart(vcl::TCanvas *Canvas, int X, int Y, const vcl::TRect &SrcRect)
{
    TChunk_IHDR *H = Header();
    if (!H || !H->HasPixels() || !Canvas)
        return;
    // Normalise and cut the source rectangle as DrawPartOnto does, to size
    // the work surface.
    int L = std::max(SrcRect.Left, 0), T = std::max(SrcRect.Top, 0);
    int R = std::max(SrcRect.Right, 0), B = std::max(SrcRect.Bottom, 0);
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    R = std::min(R, int(H->Width));
    B = std::min(B, int(H->Height));
    int W = R - L, Hh = B - T;
    if (W < 1 || Hh < 1)
        return;
    win::HDC Dc = Canvas->Handle();
    if (!Dc)
        return;
    // Every mode works the same way: the canvas area under the picture is
    // copied into a 32-bit work surface, the picture is drawn onto it (copied,
    // keyed or blended), and the result goes back to the canvas in one piece,
    // through the canvas's own origin and clipping.
    std::unique_ptr<win::TSurface> Work;
    try {
        Work = std::make_unique<win::TSurface>(W, Hh);
    } catch (const vcl::EOutOfMemory &) {
        Fail(EPngOutOfResourcesText);
    } catch (const std::bad_alloc &) {
        Fail(EPngOutOfResourcesText);
    }
    win::TDeviceContext WorkDc(Work.get());
    win::BitBlt(&WorkDc, 0, 0, W, Hh, Dc, X, Y, win::SRCCOPY);
    DrawPartOnto(Work->Bits(), W, Hh, W, 0, 0, L, T, R, B);
    win::BitBlt(Dc, X, Y, W, Hh, &WorkDc, 0, 0, win::SRCCOPY);
}

namespace {

// The picture class is registered with the picture container for the
// extension "PNG" at start-up and unregistered at shut-down.
struct TPngImageRegistration
{
    TPngImageRegistration()
    {
        vcl::TPicture::RegisterFileFormat("PNG", "Portable Network Graphic", "TPNGImage",
                                          [] { return std::unique_ptr<vcl::TGraphic>(std::make_unique<TPNGImage>()); });
    }
    ~TPngImageRegistration() { vcl::TPicture::UnregisterGraphicClass("TPNGImage"); }
} GPngImageRegistration;

} // namespace

} // namespace ox
