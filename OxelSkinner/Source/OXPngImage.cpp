/*
 * Loads a PNG stream into a list of chunk objects, gives back the picture's size, transparency and
 * palette, and writes the list out again. TPNGImage reads the signature and each chunk's length
 * and type, then has the registry make an object that reads its own data. The chunks work on each
 * other through their owner: the header holds the decoded pixels and colour table, and the gamma
 * tables kept by the picture convert samples on loading and back on saving. The header must
 * therefore come first, and gamma before the colours it affects. Saving walks the same list in
 * order.
 */
#include "OXPngImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include <zlib.h>

#include "OXPngCodec.h"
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
// This is a reason handed to FailNotSupported, not a message that is raised on its own.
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

using namespace png;

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Reads a chunk's data; the length was checked against the stream before.
void ReadData(vcl::TStream &Stream, std::vector<uint8_t> &Data, uint32_t Size)
{
    // The resize also discards data from an earlier load. A size of zero leaves the vector empty
    // and skips the read, and a read that returns fewer bytes than asked for counts as an
    // unexpected end.
    Data.resize(Size);
    if (Size != 0 && Stream.Read(Data.data(), Size) != int64_t(Size))
        Fail(EPngUnexpectedEndText);
}

// ---------------------------------------------------------------- registry

struct TChunkClassEntry
{
    std::string Name;
    TChunkFactory Factory;
};

// The list is built on the first call, not at program start, so a RegisterChunk call made during
// another file's static initialisation already finds it complete with the built-in classes.
std::vector<TChunkClassEntry> &ChunkClasses()
{
    static std::vector<TChunkClassEntry> Classes = [] {
        std::vector<TChunkClassEntry> L;
        // The pointer argument only carries the type T into the lambda. It is null and is never
        // dereferenced.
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

} // namespace

// ---------------------------------------------------------------- registry

void RegisterChunk(const std::string &Name, TChunkFactory Factory)
{
    // The entry goes to the end of the list and lookup takes the first match, so registering a
    // name that is already present, such as "tEXt", does not replace the earlier class.
    ChunkClasses().push_back({Name, std::move(Factory)});
}

// A type without a registered class becomes a plain TChunk, which keeps its type and bytes as
// read. That is how unknown chunks survive a load and a save.
std::unique_ptr<TChunk> CreateChunkForType(const std::string &ChunkType, TPNGImage *Owner)
{
    for (auto &E : ChunkClasses())
        if (E.Name == ChunkType)
            return E.Factory(Owner);
    return std::make_unique<TChunk>(Owner);
}

// ---------------------------------------------------------------- TChunk

TChunk::TChunk(TPNGImage *Owner) : FOwner(Owner) {}

// Each derived class overrides this to make its own type. AssignPNG relies on that: the new object
// must have the same dynamic class as the source, or AssignBase refuses the copy.
std::unique_ptr<TChunk> TChunk::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk>(Owner);
}

void TChunk::AssignBase(const TChunk &Source)
{
    // The classes must be identical; a base or derived class does not pass. The derived Assign
    // methods depend on this check, because they static_cast Source to their own type right after
    // it. The owner is not copied, so the chunk keeps belonging to its own picture.
    if (typeid(Source) != typeid(*this))
        Fail(EPngChunksNotCompatibleText);
    FName = Source.FName;
    FData = Source.FData;
}

void TChunk::Assign(const TChunk &Source)
{
    AssignBase(Source);
}

// Leaves the stream just behind the chunk's CRC, at the length field of the next chunk, because
// the loop in TPNGImage::LoadFromStream reads on from there. Most derived classes call this first
// and then take their fields out of FData.
bool TChunk::LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size)
{
    FName = ChunkType;
    ReadData(Stream, FData, Size);
    SkipCrc(Stream);
    return true;
}

bool TChunk::WriteRaw(vcl::TStream &Stream)
{
    // GetName is virtual, so a chunk that was never loaded and has an empty FName still writes the
    // type of its class. The resize makes the type exactly four bytes, as the format demands,
    // padding a shorter one with blanks.
    std::string Type = GetName();
    Type.resize(4, ' ');
    uint8_t Len[4];
    PutBE32(Len, uint32_t(FData.size()));
    Stream.WriteBuffer(Len, 4);
    Stream.WriteBuffer(Type.data(), 4);
    if (!FData.empty())
        Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
    // The CRC covers type and data but not the length. The second call continues from the first
    // result. It is skipped for empty data because zlib's crc32 returns its start value 0 for a
    // null buffer, which would lose the CRC of the type for chunks such as IEND.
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

// Copies the decoded pixels, alpha and colour table along with the format fields. The copied
// picture is thus complete without decoding, and the IDAT chunk needs no Assign of its own.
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
    // The fields take 13 bytes: two 4-byte big-endian sizes and five single bytes. Data beyond
    // them is ignored.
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
    // The picture's own field is what SaveToStream writes, so the value read has to be passed on
    // to it here.
    FOwner->InterlaceMethod = InterlaceMethod;
    FBitsPerPixel = HeldBitsPerPixel(ColorType, BitDepth);
    // Rows are rounded up to whole 32-bit units. A row of 5 pixels at 24 bits has 120 bits; (120 +
    // 31) / 32 gives 4 units, so 16 bytes.
    FBytesPerRow = int(((uint64_t(Width) * FBitsPerPixel + 31) / 32) * 4);
    // The pixels themselves are allocated when the image data arrives, once
    // it is known to be large enough to fill them.
    FImageData.clear();
    // With both planes empty, HasPixels stays false until PrepareImageData has run.
    FImageAlpha.clear();
    return true;
}

// Works the layout out again from the current fields, so it does not depend on LoadFromStream
// having run for them. Existing pixels are overwritten with zeros.
void TChunk_IHDR::PrepareImageData()
{
    FBitsPerPixel = HeldBitsPerPixel(ColorType, BitDepth);
    FBytesPerRow = int(((uint64_t(Width) * FBitsPerPixel + 31) / 32) * 4);
    // The size includes the row padding: 3 rows of 16 bytes take 48 bytes. The alpha plane below
    // has no padding, just one byte per pixel.
    FImageData.assign(size_t(FBytesPerRow) * Height, 0);
    if (HasAlpha())
        FImageAlpha.assign(size_t(Width) * Height, 0);
    else
        FImageAlpha.clear();
}

// FBitsPerPixel must already be set and be at most 8, since the table has 256 entries: 1 bit gives
// 2 entries, 4 bits give 16 and 8 bits give 256. The gamma table is used as it stands at the time
// of the call, so a later gamma change does not reach the ramp.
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
    // The limit is the number of entries in use, not the 256 the array has room for.
    if (Index < 0 || Index >= FPaletteCount)
        Fail(EPngNoSuchPaletteEntryText);
    return FPalette[Index];
}

bool TChunk_IHDR::SaveToStream(vcl::TStream &Stream)
{
    // The data is rebuilt from the fields on each save, so changes made to them since loading are
    // written.
    FData.assign(13, 0);
    PutBE32(&FData[0], Width);
    PutBE32(&FData[4], Height);
    // A picture read with depth 2 is announced as depth 4, matching how its samples are written.
    // The tRNS chunk adapts its key for the same reason.
    FData[8] = SavedBitDepth();
    FData[9] = ColorType;
    FData[10] = CompressionMethod;
    FData[11] = FilterMethod;
    // Taken from the picture, not from this chunk's own InterlaceMethod, so setting the picture's
    // field is what changes the saved file.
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
    // The header is looked up in the owner's list, so it must have been loaded before the image
    // data. It supplies the format and receives the decoded pixels.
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
    // The whole picture is encoded into this one chunk, so image data that was split over several
    // chunks when read is written as one.
    FData = EncodeImage(*FOwner, *Hdr);
    bool Ok = WriteRaw(Stream);
    // The compressed bytes are needed only for the write. The pixels in the header remain the
    // source for the next save, so the buffer is released.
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
    // Checked before the data is read, since the loop below fills a table of 256 entries. A size
    // of 768 gives 256 entries and passes; 771 would give 257, and 10 is not a whole number of
    // entries.
    if (Size % 3 != 0 || Size / 3 > 256)
        Fail(EPngInvalidPaletteText);
    TChunk::LoadFromStream(Stream, ChunkType, Size);
    FCount = int(Size / 3);
    if (TChunk_IHDR *Hdr = FOwner->Header()) {
        // Palette entries are stored through the gamma table.
        const auto &G = FOwner->GammaTable();
        // The file stores red, green, blue, while TPngQuad begins with blue, which is why the
        // offsets run from 2 down to 0.
        for (int I = 0; I < FCount; ++I)
            Hdr->Palette()[I] = TPngQuad{G[FData[3 * I + 2]], G[FData[3 * I + 1]], G[FData[3 * I]], 0};
        // In other colour types the table is not what the pixels index, so the count that goes
        // with the header's own use of it is left alone.
        if (Hdr->ColorType == png::ColorIndexed)
            Hdr->SetPaletteCount(FCount);
    }
    return true;
}

bool TChunk_PLTE::SaveToStream(vcl::TStream &Stream)
{
    TChunk_IHDR *Hdr = FOwner->Header();
    // For other colour types the chunk's bytes are written back as they were read.
    if (Hdr && Hdr->ColorType == png::ColorIndexed) {
        // The held entries went through the gamma table; the inverse table
        // gives the file's values back.
        const auto &Inv = FOwner->InverseTable();
        // The count comes from the header, so a palette changed there since loading sets the size
        // of the chunk.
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
    // The copied pixels and palette have already gone through the source's gamma. The new owner
    // needs the same tables so that saving can turn them back with the matching inverse.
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
    // The chunk is written with exactly four bytes, even if it was read with more or fewer.
    FData.resize(4);
    PutBE32(FData.data(), Gamma);
    return WriteRaw(Stream);
}

// ---------------------------------------------------------------- tRNS

std::unique_ptr<TChunk> TChunk_tRNS::NewInstance(TPNGImage *Owner) const
{
    return std::make_unique<TChunk_tRNS>(Owner);
}

// The mode is copied along with the data instead of being worked out again, so this does not
// depend on the new owner's header.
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
    // UpdateMode needs the header's colour type. The loader guarantees that the header is there,
    // because it refuses a file whose first chunk is not IHDR.
    UpdateMode();
    return true;
}

void TChunk_tRNS::UpdateMode()
{
    // Entries the chunk does not mention are opaque, so the array is filled before the shorter
    // data is laid over its start.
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
        // Alphas 0, 255, 255 give Below 1 and Zero 1, so a key is used. A single 128 gives 1 and
        // 0, and the pair 0, 128 gives 2 and 1; both blend instead.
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

// Returns the key in the colours of the held pixels, not the file's raw sample, so that the two
// can be compared. Since 0 is also the value of a black key, callers must look at the mode to tell
// whether there is a key.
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
            // A 16-bit sample 0x1234 becomes 0x12 before the gamma table; at depth 8 the low byte
            // is the sample.
            return G[Hdr->BitDepth == 16 ? (V >> 8) : (V & 0xFF)];
        };
        return PngRGB(Sample(0), Sample(1), Sample(2));
    }
    case png::ColorIndexed:
        // In this mode UpdateMode has found exactly one entry with alpha 0, so the first hit is
        // the key. The loop ends without one if that entry lies beyond the palette's count.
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
        // Multiplying by 5 maps 0, 1, 2, 3 to 0, 5, 10, 15. A key of 2 is written as 10.
        int Key = (BE16(FData.data()) & 3) * 5;
        FData[0] = 0;
        FData[1] = uint8_t(Key);
        bool Ok = WriteRaw(Stream);
        // The original key is put back because BitDepth stays 2 in memory, and TransparentColor
        // and later copies read the key from FData.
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
        // The year is the one two-byte field, high byte first; the others take one byte each.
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
    // The seven bytes are made from the fields, replacing whatever was loaded. The year 2024 is
    // 0x07E8 and is written as 0x07, 0xE8.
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
    // The first zero byte separates keyword and text, so "Title", 0, "Hello" splits into those two
    // words. Without a zero byte all the data becomes the keyword and the text stays empty.
    auto Nul = std::find(FData.begin(), FData.end(), uint8_t(0));
    Keyword.assign(FData.begin(), Nul);
    // Stepping over the separator is allowed only when one was found; otherwise the range would
    // start past the end.
    Text.assign(Nul == FData.end() ? Nul : Nul + 1, FData.end());
    return true;
}

bool TChunk_tEXt::SaveToStream(vcl::TStream &Stream)
{
    FData.assign(Keyword.begin(), Keyword.end());
    // The separator is written even when the text is empty.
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

// The returned pointer stays valid while the list grows, because the vector moves the owning
// pointers and not the chunks. It ends with Clear or with the list.
TChunk *TChunkList::Add(std::unique_ptr<TChunk> Chunk)
{
    FItems.push_back(std::move(Chunk));
    return FItems.back().get();
}

// ---------------------------------------------------------------- TPNGImage

TPNGImage::TPNGImage()
{
    // The tables start out filled with zeros, which would turn each sample black. The identity has
    // to be set before anything is converted.
    InitializeGamma(0);
}

TPNGImage::~TPNGImage() = default;

// Only the tables change here. Pixels and palette entries that are already held are not converted
// again, so the gamma must be set before they are decoded.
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
    // With a gamma of 100000 the exponent is 1 / 2.2, and entry 64 becomes 136. With 45455 the
    // exponent is almost exactly 1 and the table is the identity.
    for (int I = 0; I < 256; ++I) {
        double V = std::floor(255.0 * std::pow(I / 255.0, Exponent) + 0.5);
        FGammaTable[I] = uint8_t(std::clamp(V, 0.0, 255.0));
    }
    // The inverse maps every table value back to the first entry that gives
    // it; values the table never gives map to the entry of the nearest one.
    for (int V = 0; V < 256; ++V) {
        // The strict comparison keeps the lowest entry on a tie. With a gamma of 100000 entry 0
        // gives 0 and entry 1 gives 21, so the unused value 10 maps back to entry 0 and 11 to
        // entry 1.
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

// The result is a cached copy owned by the picture. The pointer is good until the picture is
// loaded or assigned again, and later changes to the header's table do not show in it.
const std::array<TPngQuad, 256> *TPNGImage::GetPalette()
{
    if (!FPalette) {
        TChunk_IHDR *H = Header();
        if (!H || !H->HasColorTable())
            return nullptr;
        // make_unique sets all entries to zero, so those beyond PaletteCount are black.
        FPalette = std::make_unique<std::array<TPngQuad, 256>>();
        std::copy_n(H->Palette().begin(), H->PaletteCount(), FPalette->begin());
    }
    return FPalette.get();
}

void TPNGImage::LoadFromStream(vcl::TStream *StreamPtr)
{
    vcl::TStream &Stream = *StreamPtr;
    // The previous picture is dropped and gamma reset before the signature is even read. A file
    // without a gAMA chunk would otherwise be decoded with the tables of the picture before it.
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
            // The extra 4 bytes are the CRC, which the length field does not count.
            Stream.Seek(int64_t(Len) + 4, vcl::soCurrent);
            continue;
        }
        if (ChunkType == "IDAT")
            HasIDAT = true;
        // The chunk joins the list before it loads, so the list owns it even if loading raises. It
        // also makes the count nonzero, so the test for IHDR above applies to the first chunk
        // alone.
        TChunk *Chunk = FChunks.Add(CreateChunkForType(ChunkType, this));
        // A chunk class can end the loading without an error by returning false. The check for
        // image data after the loop still applies.
        if (!Chunk->LoadFromStream(Stream, ChunkType, Len))
            break;
        // Whatever follows IEND in the stream is left unread.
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
    // The order of the list is the order in the file, so the header, gamma and palette come out
    // ahead of the image data just as they were read.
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
    // The bitmap needs its size before Draw, since the picture is painted onto that bitmap's
    // canvas.
    Bitmap.SetSize(Width(), Height());
    Draw(Bitmap.Canvas(), vcl::TRect(0, 0, Width(), Height()));
    Bitmap.SaveToClipboardFormat(AFormat, AData);
}

void TPNGImage::AssignPNG(const TPNGImage &Source)
{
    // Without this test, assigning a picture to itself would clear the very chunks that are about
    // to be copied.
    if (&Source == this)
        return;
    InterlaceMethod = Source.InterlaceMethod;
    Filters = Source.Filters;
    FChunks.Clear();
    FPalette.reset();
    InitializeGamma(0);
    for (int I = 0; I < Source.FChunks.Count(); ++I) {
        const TChunk *S = Source.FChunks.Item(I);
        // Each copy is created with this picture as its owner, so its later lookups of header and
        // gamma tables come here and not to the source. The order of the chunks is kept.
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
    // Decided before the tRNS chunk is looked at, so a picture with an alpha channel is ptmPartial
    // whether or not it has one.
    if (H->ColorType == png::ColorGreyscaleAlpha || H->ColorType == png::ColorTruecolorAlpha)
        return ptmPartial;
    TChunk_tRNS *T = FChunks.ItemFromClass<TChunk_tRNS>();
    if (!T)
        return ptmNone;
    if (H->ColorType == png::ColorIndexed)
        return T->BitTransparency ? ptmBit : ptmPartial;
    // Only greyscale and truecolour without alpha get this far, and for them the tRNS data is a
    // single key colour.
    return ptmBit;
}

TPngColor TPNGImage::TransparentColor() const
{
    TChunk_tRNS *T = FChunks.ItemFromClass<TChunk_tRNS>();
    // The test for T must come first, since TransparencyMode does not hand the chunk back. In the
    // other modes the result is 0.
    return T && TransparencyMode() == ptmBit ? T->TransparentColor() : 0;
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
    // The name must match the class name given at registration, as that is what identifies the
    // entry to remove.
    ~TPngImageRegistration() { vcl::TPicture::UnregisterGraphicClass("TPNGImage"); }
} GPngImageRegistration;

} // namespace

} // namespace ox
