/*
 * Converts between the compressed pixel stream of a PNG and the bitmap held in memory. DecodeImage
 * inflates one filtered row at a time, undoes its filter against the row before, and lets
 * TRowDecoder spread the samples into the scan lines and the separate alpha plane. EncodeImage
 * goes the other way: it gathers samples into a row, filters it, collects all rows and deflates
 * them in one call. Both walk the same pass tables, a plain image being a single pass with step 1,
 * and both start each pass with a zero previous row. Errors leave as exceptions.
 */
#include "OXPngCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OXPngFormat.h"

namespace ox::png {

namespace {

const char *const LineBreak = "\r\n";

} // namespace

[[noreturn]] void Fail(const char *Text)
{
    throw vcl::Exception(Text);
}
[[noreturn]] void FailNotSupported(const char *Reason)
{
    throw vcl::Exception(std::string(EPngNotSupportedText) + LineBreak + Reason);
}

// Bits per pixel of the held bitmap for a colour type and bit depth (0 for
// pairs the format does not allow).
int HeldBitsPerPixel(uint8_t ColorType, uint8_t BitDepth)
{
    // Depth 2 is widened to 4 bits and 16-bit samples are cut to 8. Alpha does not count here
    // because it is kept in its own plane, so grey with alpha is 8 and truecolour with alpha is
    // 24.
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

// Entry Index of a grey ramp of Entries entries.
uint8_t RampValue(int Index, int Entries, const std::array<uint8_t, 256> &Gamma)
{
    // Adding half the divisor rounds to nearest. For 16 entries, index 5 gives (1275 + 7) / 15 =
    // 85 before gamma. Entries must be at least 2, or the division is by zero.
    return Gamma[(Index * 255 + (Entries - 1) / 2) / (Entries - 1)];
}

// The held index a grey key matches, or -1 when no sample can match it.
int GreyKeyIndex(const TChunk_IHDR &Hdr, const std::vector<uint8_t> &Key)
{
    if (Key.size() < 2)
        return -1;
    int V = BE16(Key.data());
    // A key beyond the sample range can never equal a sample: at depth 2, key 4 gives -1.
    if (V >= (1 << Hdr.BitDepth))
        return -1;
    // The key must follow the same mapping as the pixels: the high byte at depth 16, and times 5
    // at depth 2, where key 3 becomes index 15.
    return Hdr.BitDepth == 16 ? V >> 8 : Hdr.BitDepth == 2 ? V * 5 : V;
}

namespace {

// ---------------------------------------------------------------- format helpers

int Channels(uint8_t ColorType)
{
    // Samples per pixel in the file. Greyscale and indexed images fall through to 1.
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

// A pass takes the pixels that start at (X0, Y0) and repeat every DX columns and DY rows.
struct TPass
{
    int X0, Y0, DX, DY;
};
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr TPass NoInterlace[1] = {{0, 0, 1, 1}};

// Number of pixels a pass has along one axis, rounded up: size 10, start 4, step 8 gives 13 / 8 =
// 1. A size that does not reach past the start gives 0.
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
        // A pass without pixels has no rows in the stream, so it must not add filter bytes either.
        if (W == 0 || H == 0)
            continue;
        // Each row is one filter byte plus its bits rounded up to whole bytes: 10 pixels of 1 bit
        // take 1 + 2 bytes. The sum is 64-bit so that large dimensions do not wrap.
        Total += H * (1 + (W * uint64_t(BitsPerSamplePixel) + 7) / 8);
    }
    return Total;
}

// Returns whichever of left (A), above (B) and upper left (C) is nearest to A + B - C. For 10, 20
// and 10 the estimate is 20, so B is returned.
inline uint8_t PaethPredictor(int A, int B, int C)
{
    int P = A + B - C;
    int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
    // Ties go to A, then B, then C. Encoder and decoder must share this order, or rows would not
    // be restored.
    if (PA <= PB && PA <= PC)
        return uint8_t(A);
    return PB <= PC ? uint8_t(B) : uint8_t(C);
}

// Undoes a row's filter in place. Row[0] is the filter type.
void Unfilter(uint8_t *Row, const uint8_t *Prev, size_t Length, size_t Bpp)
{
    // Both rows carry a filter byte in front, and Prev must already be unfiltered. The sums wrap
    // modulo 256, which the byte casts rely on.
    uint8_t *Cur = Row + 1;
    const uint8_t *Up = Prev + 1;
    switch (Row[0]) {
    case png::FilterNone:
        break;
    case png::FilterSub:
        // The first Bpp bytes have no left neighbour; it counts as zero, so they stay unchanged.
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
        // The sum is formed in int, so its ninth bit survives the shift: 200 and 100 average to
        // 150.
        for (size_t I = Bpp; I < Length; ++I)
            Cur[I] = uint8_t(Cur[I] + ((Cur[I - Bpp] + Up[I]) >> 1));
        break;
    case png::FilterPaeth:
        // With left and upper left both zero the predictor always returns the byte above, so plain
        // addition does for the first pixel.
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
    // Unlike in Unfilter, Raw and Prev have no leading filter byte; only Out does. Prediction uses
    // unfiltered bytes, which is what the decoder will have restored by then.
    Out[0] = Type;
    uint8_t *D = Out + 1;
    for (size_t I = 0; I < Length; ++I) {
        int A = I >= Bpp ? Raw[I - Bpp] : 0;
        int B = Prev[I];
        int C = I >= Bpp ? Prev[I - Bpp] : 0;
        // Stays 0 for filter type none, so the row is copied unchanged.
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

} // namespace

// ---------------------------------------------------------------- decoder

namespace {

// Spreads the samples of one unfiltered row over a scan line of the held bitmap. The rows of one
// interlace pass touch only their own pixels, so passes can fill the same line one after another.
class TRowDecoder
{
public:
    // Takes raw pointers to the gamma table and the alpha plane, so the image data must be
    // prepared before and neither buffer may be reallocated while the decoder is in use.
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
        // Runs only if the palette is shorter than the depth allows: with 3 entries at depth 2,
        // index 3 raises. A full palette cannot be missed.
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
        // Equal layouts are copied whole. A step of 1 occurs only with X0 = 0, in a plain image or
        // the last Adam7 pass, and there the row fills the complete line.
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
        // The alpha plane holds one byte per pixel with no row padding, so its stride is the image
        // width.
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
        // The held pixels are blue, green, red, while the file has red, green, blue, so each loop
        // below swaps the outer samples.
        uint8_t *D = Line + 3 * X0;
        size_t DStep = 3 * size_t(DX);
        // The two 8-bit layouts have loops of their own, without a test for alpha on each pixel;
        // the last loop handles 16-bit samples.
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

// Owns the zlib state for one image. The state and any unread input carry over between calls of
// Fill, so rows need not line up with the chunks of input.
struct TInflater
{
    z_stream Z{};
    bool Open = false;
    TIdatReader &Input;
    explicit TInflater(TIdatReader &In) : Input(In)
    {
        // If this fails the constructor throws and the destructor does not run, so inflateEnd is
        // called only on a stream that was opened.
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
            // Input is fetched only once the last piece is used up. Running out while the row is
            // still incomplete means the data is truncated.
            if (Z.avail_in == 0 && !Input.Refill(Z))
                FailNotSupported(EPngDamagedDataReason);
            int R = inflate(&Z, Z_NO_FLUSH);
            // The end of the stream is fine when it falls exactly on the last byte wanted; any
            // earlier and the image is incomplete.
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

} // namespace

void DecodeImage(TPNGImage &Image, TChunk_IHDR &Hdr, TIdatReader &Input)
{
    // Bits per pixel in the file, which may differ from the held bitmap: truecolour with alpha at
    // depth 16 is 64 here.
    int FileBits = Channels(Hdr.ColorType) * Hdr.BitDepth;
    bool Interlaced = Hdr.InterlaceMethod == 1;
    uint64_t Raw = RawImageSize(Hdr.Width, Hdr.Height, FileBits, Interlaced);
    // Deflate cannot expand data more than about 1032 to 1: data too short
    // for the image fails here, before the pixels are allocated.
    if (Raw > (Input.Total() + 64) * 1040)
        FailNotSupported(EPngDamagedDataReason);
    // Without a palette no index can be resolved, so this is refused before any pixel memory is
    // set up.
    if (Hdr.ColorType == png::ColorIndexed && Hdr.PaletteCount() == 0)
        Fail(EPngInvalidPaletteText);

    // Must come before TRowDecoder is built, which keeps a pointer into the alpha plane.
    Hdr.PrepareImageData();
    if (Hdr.ColorType == png::ColorGreyscale || Hdr.ColorType == png::ColorGreyscaleAlpha)
        Hdr.BuildGreyRamp();

    TInflater Inf(Input);

    TRowDecoder Conv(Image, Hdr);
    // Filters work on bytes, so pixels smaller than a byte use a distance of 1: at 4 bits per
    // pixel 4 / 8 is 0 and is raised to 1.
    size_t Bpp = std::max(1, FileBits / 8);
    size_t MaxRow = (size_t(Hdr.Width) * FileBits + 7) / 8;
    // Sized for the widest row plus the filter byte; pass rows are never wider, so both buffers
    // serve all passes.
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
        // Rows are filtered relative to their own pass, so each pass starts from a zero row and
        // not from the last row of the pass before.
        std::memset(Prev, 0, RowBytes + 1);
        for (int R = 0; R < PH; ++R) {
            Inf.Fill(Cur, RowBytes + 1);
            Unfilter(Cur, Prev, RowBytes, Bpp);
            Conv.Convert(Cur + 1, PW, Passes[P].Y0 + R * Passes[P].DY, Passes[P].X0, Passes[P].DX);
            // The row just restored becomes the previous one without copying, and the older buffer
            // is overwritten next.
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
    // RawRow and PrevRow hold bare samples; Best and Trial have one more byte in front for the
    // filter type.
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
            // Clears what the previous rows left in the buffer, including the unused bits at the
            // end of a row of packed samples. With no pixels held, the zero row itself is written.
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
                    // The held byte goes into both halves of the 16-bit sample: 0x7F is written as
                    // 0x7F7F, and decoding keeps the high byte 0x7F.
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
                    // Back to red, green, blue, and through the inverse table where decoding went
                    // through the gamma table. Alpha bypasses it, as it did when read.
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
                // Starting at the maximum lets the first filter tried win. The mask above leaves
                // at least one bit set on this path, so Best always receives a row.
                uint64_t BestSum = UINT64_MAX;
                for (int F = 0; F < 5; ++F) {
                    if (!(Set & (1 << F)))
                        continue;
                    FilterRow(uint8_t(F), RawRow.data(), PrevRow.data(), RowBytes, Bpp, Trial.data());
                    uint64_t Sum = 0;
                    // Differences are taken as signed bytes, so 255 counts as 1, not 255. The
                    // filter byte at index 0 is left out.
                    for (size_t I = 1; I <= RowBytes; ++I)
                        Sum += uint64_t(std::abs(int(int8_t(Trial[I]))));
                    // On equal sums the lower filter number stays.
                    if (Sum < BestSum) {
                        BestSum = Sum;
                        // Swapping keeps the winner without a copy; the loser's buffer is reused
                        // for the next trial.
                        std::swap(Best, Trial);
                    }
                }
            }
            Out.insert(Out.end(), Best.begin(), Best.begin() + RowBytes + 1);
            // The next row is predicted from this row's unfiltered samples, so the raw row is
            // kept, not the filtered one.
            std::swap(RawRow, PrevRow);
        }
    }
    // The writer compresses at level 1: fast, and the skin's pictures are small.
    uLongf Size = compressBound(uLong(Out.size()));
    // compressBound gives the worst case, so the buffer suffices even for data that does not
    // shrink. compress2 then sets Size to the bytes really used, and the resize below trims to it.
    std::vector<uint8_t> Packed(Size);
    if (compress2(Packed.data(), &Size, Out.data(), uLong(Out.size()), 1) != Z_OK)
        Fail(EPngOutOfResourcesText);
    Packed.resize(Size);
    return Packed;
}

} // namespace ox::png
