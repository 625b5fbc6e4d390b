// A graphic that keeps its pixels as 24-bit rows (blue, green, red; top row
// first; each row padded to 4 bytes) with direct access to every row, and
// the engine's image effects on them: resampling, brightness, grey, blending
// at a constant opacity, blur and diffusion. Pixels have no alpha channel.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/Graphics.h"

namespace ox {

// Channel masks of ChangeBrightness and Grayscale.
enum : uint8_t { chRed = 1, chGreen = 2, chBlue = 4, chAll = 7 };
using TChannels = uint8_t;

class TOxelBitmap : public vcl::TGraphic
{
public:
    TOxelBitmap() = default;
    ~TOxelBitmap() override = default;
    VCL_CLASS(TOxelBitmap)

    void Assign(vcl::TPersistent *Source) override;
    void Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect) override;
    bool Empty() const override { return !FAllocated; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    void SetSize(int AWidth, int AHeight) override;
    void LoadFromStream(vcl::TStream *Stream) override;
    void SaveToStream(vcl::TStream *Stream) override;

    // Both clamped to 0 and above. False when the size is unchanged;
    // otherwise the old pixels are dropped and new zeroed ones made.
    bool SetSizeRaw(int AWidth, int AHeight);
    void Clear();

    int RowPadding() const { return FRowPadding; }
    int RowStride() const { return FRowStride; }
    int ImageSize() const { return FImageSize; }
    uint8_t *ScanLine(int Y) { return FBits.data() + size_t(Y) * FRowStride; }
    const uint8_t *ScanLine(int Y) const { return FBits.data() + size_t(Y) * FRowStride; }
    uint8_t *Bits() { return FBits.data(); }

    void Resize(int AWidth, int AHeight, bool Smooth);
    static void Resample(const TOxelBitmap &Source, TOxelBitmap &Dest, bool Smooth);
    void ChangeBrightness(int8_t Percent, TChannels Channels);
    void Grayscale(TChannels Channels);
    // Different sizes without AutoResize raise the general exception.
    void BlendFrom(const TOxelBitmap *Other, int Opacity, bool AutoResize);
    void Blur(int Amount);
    // Uses the platform's seedable generator.
    void Diffuse(int Amount);

protected:
    void AssignTo(vcl::TPersistent *Dest) override;

private:
    void NotifyChanged() { Changed(this); }
    static void ResampleNearest(const TOxelBitmap &S, TOxelBitmap &D);
    static void ResampleBilinear(const TOxelBitmap &S, TOxelBitmap &D);

    int FRowPadding = 0;
    int FRowStride = 0;
    int FImageSize = 0;
    int FWidth = 0;
    int FHeight = 0;
    bool FAllocated = false;
    std::vector<uint8_t> FBits;
};

uint8_t ClampByte(int Value);
int ClampInt(int Value, int Min, int Max);
// Value clamped into InMin..InMax and mapped linearly onto OutMin..OutMax,
// rounded half to even; 0 when either range is empty.
int MapRange(int Value, int InMin, int InMax, int OutMin, int OutMax);

} // namespace ox
