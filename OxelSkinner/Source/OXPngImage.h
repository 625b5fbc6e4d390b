// The skin engine's PNG picture: a reader and writer of the PNG format with
// zlib for the image data, the picture's transparency modes and its drawing
// of whole images or parts of them with their alpha.
//
// In memory the picture is a list of chunks in file order. The header chunk
// holds the decoded pixels in the layout of a device-independent bitmap:
// rows padded to 32 bits, bottom row first, 1, 4, 8 or 24 bits per pixel with
// a colour table of up to 256 entries, plus a separate alpha plane (one byte
// per pixel, top row first) for the colour types with an alpha channel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

namespace ox {

class TPNGImage;

// ---------------------------------------------------------------- texts

extern const char *const EPngInvalidFileHeaderText;
extern const char *const EPngUnexpectedEndText;
extern const char *const EPngNotSupportedText;
extern const char *const EPngIHDRNotFirstText;
extern const char *const EPngNoImageDataText;
extern const char *const EPngInvalidIHDRText;
extern const char *const EPngSizeExceedsText;
extern const char *const EPngEmptyBitmapText;
extern const char *const EPngUnknownCompressionText;
extern const char *const EPngUnknownInterlaceText;
extern const char *const EPngInvalidPaletteText;
extern const char *const EPngNoSuchPaletteEntryText;
extern const char *const EPngChunksNotCompatibleText;
extern const char *const EPngOutOfResourcesText;
extern const char *const EPngCannotResizeText;
extern const char *const EPngNoHeaderText;
// Reasons appended (after a line break) to EPngNotSupportedText.
extern const char *const EPngDamagedDataReason;
extern const char *const EPngInvalidFilterReason;

// Largest picture accepted, in pixels (width times height); larger headers
// fail before anything is allocated.
constexpr uint64_t PngMaxPixels = uint64_t(64) * 1024 * 1024;

// ---------------------------------------------------------------- colours

// A colour value with red in the low byte (0x00BBGGRR).
using TPngColor = uint32_t;
constexpr TPngColor PngRGB(uint8_t R, uint8_t G, uint8_t B)
{
    return TPngColor(R) | (TPngColor(G) << 8) | (TPngColor(B) << 16);
}

// One colour-table entry of the held bitmap (blue, green, red, reserved).
struct TPngQuad
{
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    uint8_t Reserved = 0;
    friend bool operator==(const TPngQuad &, const TPngQuad &) = default;
};

enum TPNGTransparencyMode { ptmNone, ptmBit, ptmPartial };

// Row filters of the writer.
enum TFilter { pfNone, pfSub, pfUp, pfAverage, pfPaeth };
using TFilters = uint8_t; // a set: bit (1 << TFilter)
constexpr TFilters FilterBit(TFilter F)
{
    return TFilters(1u << F);
}

// ---------------------------------------------------------------- chunks

// Base of every chunk. Unknown chunk types are held in objects of this class
// and written back unchanged.
class TChunk : public vcl::TObject
{
public:
    explicit TChunk(TPNGImage *Owner);
    // The chunk type this class stands for ("" for the base class, which
    // takes the type of the chunk it was loaded from).
    static std::string ClassChunkName() { return ""; }
    // The chunk's 4-character type.
    virtual std::string GetName() const { return FName; }
    // A new, empty chunk of the same class for another picture.
    virtual std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const;
    virtual void Assign(const TChunk &Source);
    virtual bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size);
    virtual bool SaveToStream(vcl::TStream &Stream);

    TPNGImage *Owner() const { return FOwner; }
    const std::vector<uint8_t> &Data() const { return FData; }
    std::vector<uint8_t> &Data() { return FData; }
    uint32_t DataSize() const { return uint32_t(FData.size()); }

protected:
    // Raises "The chunks must be compatible to be assigned." unless Source
    // is of this object's own class; copies the type and the raw data.
    void AssignBase(const TChunk &Source);
    // Writes length, type, FData and the CRC-32 over type and data.
    bool WriteRaw(vcl::TStream &Stream);

    TPNGImage *FOwner;
    std::string FName;
    std::vector<uint8_t> FData;
};

// Header: size, format and the decoded pixels.
class TChunk_IHDR : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "IHDR"; }
    std::string GetName() const override { return "IHDR"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;

    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t CompressionMethod = 0;
    uint8_t FilterMethod = 0;
    uint8_t InterlaceMethod = 0;

    // Held pixels.
    int BitsPerPixel() const { return FBitsPerPixel; }
    int BytesPerRow() const { return FBytesPerRow; }
    bool HasPixels() const { return !FImageData.empty(); }
    // Row Y counted from the top (the rows are stored bottom row first).
    uint8_t *ScanLine(int Y) { return FImageData.data() + size_t(int(Height) - 1 - Y) * FBytesPerRow; }
    const uint8_t *ScanLine(int Y) const { return FImageData.data() + size_t(int(Height) - 1 - Y) * FBytesPerRow; }
    std::vector<uint8_t> &ImageData() { return FImageData; }
    const std::vector<uint8_t> &ImageData() const { return FImageData; }
    // Alpha plane (colour types 4 and 6): Width x Height bytes, top row first.
    std::vector<uint8_t> &ImageAlpha() { return FImageAlpha; }
    const std::vector<uint8_t> &ImageAlpha() const { return FImageAlpha; }
    bool HasAlpha() const { return ColorType == 4 || ColorType == 6; }
    // Colour table of the held bitmap (palette or grey ramp).
    std::array<TPngQuad, 256> &Palette() { return FPalette; }
    const std::array<TPngQuad, 256> &Palette() const { return FPalette; }
    int PaletteCount() const { return FPaletteCount; }
    void SetPaletteCount(int Count) { FPaletteCount = Count; }
    // Raises "There is no such palette entry." beyond PaletteCount.
    TPngQuad PaletteEntry(int Index) const;
    // True for the colour types whose held pixels are colour-table indexes.
    bool HasColorTable() const { return ColorType == 0 || ColorType == 3 || ColorType == 4; }
    // Bit depth written back: 2 is held and written as 4.
    uint8_t SavedBitDepth() const { return BitDepth == 2 ? 4 : BitDepth; }

    // Checks the format fields and prepares empty (zeroed) pixel storage
    // for the current Width, Height, BitDepth and ColorType.
    void PrepareImageData();
    // Builds the grey ramp through the owner's gamma table.
    void BuildGreyRamp();

private:
    friend class TPNGImage;
    int FBitsPerPixel = 0;
    int FBytesPerRow = 0;
    std::vector<uint8_t> FImageData;
    std::vector<uint8_t> FImageAlpha;
    std::array<TPngQuad, 256> FPalette{};
    int FPaletteCount = 0;
};

class TChunk_IEND : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "IEND"; }
    std::string GetName() const override { return "IEND"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    bool SaveToStream(vcl::TStream &Stream) override;
};

// Image data: decodes on load, encodes the whole picture on save.
class TChunk_IDAT : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "IDAT"; }
    std::string GetName() const override { return "IDAT"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;
};

class TChunk_PLTE : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "PLTE"; }
    std::string GetName() const override { return "PLTE"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;
    int Count() const { return FCount; }
    void Assign(const TChunk &Source) override;

private:
    int FCount = 0;
};

class TChunk_gAMA : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "gAMA"; }
    std::string GetName() const override { return "gAMA"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;
    uint32_t Gamma = 0; // times 100000
};

class TChunk_tRNS : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "tRNS"; }
    std::string GetName() const override { return "tRNS"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;

    // Alpha of each palette entry (255 beyond the chunk's data).
    std::array<uint8_t, 256> PaletteAlpha;
    // True when the picture draws with a colour key (bit mode).
    bool BitTransparency = false;
    // The colour key (red in the low byte), 0 when there is none.
    TPngColor TransparentColor() const;
    // Recomputes BitTransparency from the owner's header and the data.
    void UpdateMode();
};

class TChunk_tIME : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "tIME"; }
    std::string GetName() const override { return "tIME"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;
    uint16_t Year = 0;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunk_tEXt : public TChunk
{
public:
    using TChunk::TChunk;
    static std::string ClassChunkName() { return "tEXt"; }
    std::string GetName() const override { return "tEXt"; }
    std::unique_ptr<TChunk> NewInstance(TPNGImage *Owner) const override;
    void Assign(const TChunk &Source) override;
    bool LoadFromStream(vcl::TStream &Stream, const std::string &ChunkType, uint32_t Size) override;
    bool SaveToStream(vcl::TStream &Stream) override;
    std::string Keyword;
    std::string Text;
};

// The chunks of one picture, in file order, owned by the list.
class TChunkList : public vcl::TObject
{
public:
    int Count() const { return int(FItems.size()); }
    TChunk *Item(int Index) const;
    TChunk *Add(std::unique_ptr<TChunk> Chunk);
    void Clear() { FItems.clear(); }
    // The first chunk of class T, or nullptr.
    template <class T> T *ItemFromClass() const
    {
        for (auto &C : FItems)
            if (auto *P = dynamic_cast<T *>(C.get()))
                return P;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<TChunk>> FItems;
};

// Chunk registry: loading makes each chunk from the first registered class
// whose type equals the chunk's type (case-sensitive), else a TChunk.
using TChunkFactory = std::function<std::unique_ptr<TChunk>(TPNGImage *Owner)>;
void RegisterChunk(const std::string &Name, TChunkFactory Factory);
template <class T> void RegisterChunk()
{
    RegisterChunk(T::ClassChunkName(), [](TPNGImage *Owner) { return std::make_unique<T>(Owner); });
}
std::unique_ptr<TChunk> CreateChunkForType(const std::string &ChunkType, TPNGImage *Owner);

// ---------------------------------------------------------------- picture

// The picture: a graphic of the class library, so canvases draw it, pictures
// load it by the extension "PNG", and bitmaps assign to and from it.
class TPNGImage : public vcl::TGraphic
{
public:
    TPNGImage();
    ~TPNGImage() override;
    VCL_CLASS(TPNGImage)

    // From another PNG picture (AssignPNG) or a bitmap (AssignHandle with
    // its transparency); anything else as the graphic base does.
    void Assign(vcl::TPersistent *Source) override;
    // Draws the picture unscaled at Rect's top-left corner, cut to Rect's size.
    void Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect) override;
    bool Empty() const override { return FChunks.Count() == 0; }
    int Width() const override;
    int Height() const override;
    // Always raise: the picture cannot be resized through its size.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    bool Transparent() const override { return TransparencyMode() != ptmNone; }
    void LoadFromStream(vcl::TStream *Stream) override;
    void SaveToStream(vcl::TStream *Stream) override;
    // A bitmap from the clipboard's block, taken in by AssignHandle without
    // transparency.
    void LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData) override;
    // The picture drawn onto a new bitmap of its size, in the bitmap's format.
    void SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData) override;

    bool GetEmpty() const { return Empty(); }
    int GetWidth() const { return Width(); }
    int GetHeight() const { return Height(); }
    bool GetTransparent() const { return Transparent(); }

    // Draws SrcRect of the picture with its upper-left corner at (X, Y) of
    // the canvas, never scaled; see DrawPartOnto for the rules.
    void DrawPart(vcl::TCanvas *Canvas, int X, int Y, const vcl::TRect &SrcRect);
    // Replaces the picture with a bitmap's pixels (see AssignPixels).
    void AssignHandle(vcl::TBitmap *Bitmap, bool Transparent, vcl::TColor TransparentColor);

    virtual void AssignPNG(const TPNGImage &Source);
    // Colour of a pixel (red in the low byte); 0 outside the picture.
    virtual TPngColor GetPixel(int X, int Y) const;
    virtual void SetPixel(int X, int Y, TPngColor Color);

    // The logical palette of grey and palette pictures: 256 entries made from
    // the header's colours on first request and kept until the picture is
    // loaded or assigned again (unused entries are black). Other pictures
    // have none (nullptr).
    const std::array<TPngQuad, 256> *GetPalette();

    TPNGTransparencyMode TransparencyMode() const;
    // The colour key of bit mode (0 when there is none).
    TPngColor TransparentColor() const;

    // Draws SrcRect (Left, Top, Right, Bottom) of the picture with its
    // upper-left corner at (X, Y) of a 32-bit B G R A surface (rows top-down,
    // Stride pixels apart), never scaled, clipped to the surface.
    void DrawPartOnto(uint32_t *Bits, int SurfaceWidth, int SurfaceHeight, int Stride, int X, int Y, int SrcLeft,
                      int SrcTop, int SrcRight, int SrcBottom) const;

    // Replaces the picture with held pixels of a bitmap: BitsPerPixel 1, 4,
    // 8 (with a colour table of 2^bits entries) or 24 or 32; rows top-down,
    // padded to 32 bits.
    void AssignPixels(int Width, int Height, int BitsPerPixel, const uint8_t *TopDownRows, int BytesPerRow,
                      const TPngQuad *ColorTable, bool Transparent, TPngColor TransparentColor);

    TChunkList &Chunks() { return FChunks; }
    const TChunkList &Chunks() const { return FChunks; }
    TChunk_IHDR *Header() const { return FChunks.ItemFromClass<TChunk_IHDR>(); }

    uint8_t InterlaceMethod = 0;
    TFilters Filters = 0;
    const std::array<uint8_t, 256> &GammaTable() const { return FGammaTable; }
    const std::array<uint8_t, 256> &InverseTable() const { return FInverseTable; }
    // Rebuilds both tables for a gamma value times 100000 (0: identity).
    void InitializeGamma(uint32_t Gamma);

protected:
    // To a PNG picture (its AssignPNG) or a bitmap (the held pixels in their
    // format, with the colour key in bit mode); else as the base does.
    void AssignTo(vcl::TPersistent *Dest) override;

private:
    // The header, or raises "This operation is not valid because the current
    // image contains no valid header."
    TChunk_IHDR &RequireHeader() const;

    TChunkList FChunks;
    std::unique_ptr<std::array<TPngQuad, 256>> FPalette;
    std::array<uint8_t, 256> FGammaTable{};
    std::array<uint8_t, 256> FInverseTable{};
};

} // namespace ox
