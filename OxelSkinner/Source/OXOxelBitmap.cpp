/*
 * Keeps a 24-bit image in one byte vector and edits it in place. SetSizeRaw sets size, stride and
 * buffer together, so the other methods test Empty() once and then walk the rows through ScanLine.
 * Other graphic classes and streams are reached by way of a TBitmap, which is filled by Draw and
 * read back pixel by pixel in Assign. Resize, and a blend of images of unequal size, go through
 * Resample, which picks the nearest or the bilinear method. The effects overwrite the buffer and
 * raise the change notification once, after the last pixel is written.
 */
#include "OXOxelBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "vcl/SysUtils.h"
#include "win/WinGdi.h"

namespace ox {

using vcl::TBitmap;

uint8_t ClampByte(int Value)
{
    return static_cast<uint8_t>(Value < 0 ? 0 : Value > 255 ? 255 : Value);
}

int ClampInt(int Value, int Min, int Max)
{
    return Value < Min ? Min : Value > Max ? Max : Value;
}

int MapRange(int Value, int InMin, int InMax, int OutMin, int OutMax)
{
    // This also keeps the division below from having a zero divisor.
    if (InMin == InMax || OutMin == OutMax)
        return 0;
    // The input range may run backwards. Only the clamp needs ordered bounds, while the formula
    // keeps the signs: 2 in 10..0 mapped onto 0..100 gives 0 + 100 / -10 * (2 - 10) = 80.
    const int lo = std::min(InMin, InMax), hi = std::max(InMin, InMax);
    Value = ClampInt(Value, lo, hi);
    const double v = OutMin + double(OutMax - OutMin) / double(InMax - InMin) * double(Value - InMin);
    return static_cast<int>(std::nearbyint(v)); // the default rounding: halves to even
}

// ---------------------------------------------------------------- size

bool TOxelBitmap::SetSizeRaw(int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // An unchanged size keeps the old pixels. A caller that needs a fresh zeroed buffer must pass
    // through size 0 first, as Assign does for a TBitmap.
    if (AWidth == FWidth && AHeight == FHeight)
        return false;
    FBits.clear();
    FBits.shrink_to_fit();
    FAllocated = false;
    FRowPadding = FRowStride = FImageSize = 0;
    // A size with one zero side is remembered without a buffer. SetWidth(10) followed by
    // SetHeight(5) on a new image therefore works: the first call stores 10 x 0, the second
    // allocates 10 x 5.
    FWidth = AWidth;
    FHeight = AHeight;
    if (AWidth >= 1 && AHeight >= 1) {
        // The resampling steps are 16.16 fixed point: dimensions stay below 32768.
        if (AWidth >= 32768 || AHeight >= 32768 || int64_t(AWidth) * AHeight > win::MaxSurfacePixels) {
            // The old buffer is already gone here. Resetting the sizes keeps the rule that two
            // nonzero sides mean an allocated buffer, which Resample relies on when it tests only
            // the sides of Dest.
            FWidth = FHeight = 0;
            throw vcl::EOutOfMemory("Bitmap too large");
        }
        // 3w + w is a multiple of 4, so w % 4 bytes complete the row: width 5 gives 15 + 1 = 16
        // bytes, width 3 gives 9 + 3 = 12.
        FRowPadding = AWidth % 4;
        FRowStride = AWidth * 3 + FRowPadding;
        FImageSize = FRowStride * AHeight;
        FBits.assign(size_t(FImageSize), 0);
        FAllocated = true;
    }
    return true;
}

// Adds the notification that SetSizeRaw leaves to its callers, and only when the size really
// changed.
void TOxelBitmap::SetSize(int AWidth, int AHeight)
{
    if (SetSizeRaw(AWidth, AHeight))
        NotifyChanged();
}

void TOxelBitmap::SetWidth(int Value)
{
    SetSize(Value, FHeight);
}

void TOxelBitmap::SetHeight(int Value)
{
    SetSize(FWidth, Value);
}

void TOxelBitmap::Clear()
{
    // Notified like any assignment, also when it was empty already.
    SetSizeRaw(0, 0);
    NotifyChanged();
}

// ---------------------------------------------------------------- assignment and drawing

void TOxelBitmap::Assign(vcl::TPersistent *Source)
{
    if (Source == this)
        return;
    if (!Source) {
        Clear();
        return;
    }
    if (auto *o = dynamic_cast<TOxelBitmap *>(Source)) {
        if (o->Empty()) {
            SetSizeRaw(0, 0);
        } else {
            SetSizeRaw(o->FWidth, o->FHeight);
            // Equal sizes mean equal strides, so the whole buffer can be copied at once, padding
            // included.
            FBits = o->FBits;
        }
        NotifyChanged();
        return;
    }
    if (auto *b = dynamic_cast<TBitmap *>(Source)) {
        const int w = b->Width(), h = b->Height();
        SetSizeRaw(0, 0);
        SetSizeRaw(w, h);
        if (FAllocated) {
            const win::TSurface &s = b->Surface();
            for (int y = 0; y < h; ++y) {
                const win::TPixel *src = s.Row(y);
                uint8_t *d = ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    // The low byte of a surface pixel is blue. Its top byte is dropped, as these
                    // rows have no room for it.
                    d[3 * x] = uint8_t(src[x]);
                    d[3 * x + 1] = uint8_t(src[x] >> 8);
                    d[3 * x + 2] = uint8_t(src[x] >> 16);
                }
            }
        }
        NotifyChanged();
        return;
    }
    vcl::TGraphic::Assign(Source);
}

void TOxelBitmap::AssignTo(vcl::TPersistent *Dest)
{
    // TBitmap must be tested before its base TGraphic: the general branch calls this method again
    // with a TBitmap and would otherwise recurse without end. An empty image leaves the
    // destination as it was.
    if (auto *b = dynamic_cast<TBitmap *>(Dest)) {
        if (!Empty()) {
            b->SetHandleType(vcl::bmDIB);
            b->SetSize(FWidth, FHeight);
            b->SetTransparent(false);
            Draw(b->Canvas(), vcl::TRect(0, 0, FWidth, FHeight));
        }
        return;
    }
    if (auto *g = dynamic_cast<vcl::TGraphic *>(Dest)) {
        TBitmap tmp;
        AssignTo(&tmp);
        g->Assign(&tmp);
        return;
    }
    if (auto *p = dynamic_cast<vcl::TPicture *>(Dest); p && p->Graphic()) {
        AssignTo(p->Graphic());
        return;
    }
    vcl::TGraphic::AssignTo(Dest);
}

void TOxelBitmap::Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect)
{
    if (Empty() || !ACanvas)
        return;
    win::HDC dc = ACanvas->Handle();
    if (!dc)
        return;
    // A plain copy of the top-left part of the rectangle's size, unscaled.
    const int w = std::min(Rect.Width(), FWidth), h = std::min(Rect.Height(), FHeight);
    if (w < 1 || h < 1)
        return;
    // Only the part that fits is repacked, from 3-byte pixels to 32-bit ones with a zero top byte.
    win::TSurface s(w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t *p = ScanLine(y);
        win::TPixel *d = s.Row(y);
        for (int x = 0; x < w; ++x)
            d[x] = win::TPixel(p[3 * x]) | (win::TPixel(p[3 * x + 1]) << 8) | (win::TPixel(p[3 * x + 2]) << 16);
    }
    win::StretchSurface(*dc, win::RECT{Rect.Left, Rect.Top, Rect.Left + w, Rect.Top + h}, s, win::RECT{0, 0, w, h},
                        win::SRCCOPY, win::COLORONCOLOR);
}

void TOxelBitmap::LoadFromStream(vcl::TStream *Stream)
{
    // Decoding into a separate bitmap means that an exception raised there leaves this image
    // unchanged.
    TBitmap tmp;
    tmp.LoadFromStream(Stream);
    Assign(&tmp);
}

void TOxelBitmap::SaveToStream(vcl::TStream *Stream)
{
    TBitmap tmp;
    AssignTo(&tmp);
    tmp.SetPixelFormat(vcl::pf24bit);
    tmp.SaveToStream(Stream);
}

// ---------------------------------------------------------------- resampling

void TOxelBitmap::Resize(int AWidth, int AHeight, bool Smooth)
{
    if (Empty() || AWidth < 1 || AHeight < 1)
        return;
    // SetSize drops the old pixels, so the source of the resampling must be copied before it.
    TOxelBitmap copy;
    copy.Assign(this);
    SetSize(AWidth, AHeight);
    Resample(copy, *this, Smooth);
}

void TOxelBitmap::Resample(const TOxelBitmap &Source, TOxelBitmap &Dest, bool Smooth)
{
    if (Dest.FWidth == 0 || Dest.FHeight == 0 || Source.Empty())
        return;
    if (Source.FWidth == Dest.FWidth && Source.FHeight == Dest.FHeight) {
        // An assignment, with its change notification.
        Dest.Assign(const_cast<TOxelBitmap *>(&Source));
        return;
    }
    // A source one pixel wide has no second column to blend with. A source one pixel high is
    // handled inside ResampleBilinear.
    if (Smooth && Source.FWidth > 1)
        ResampleBilinear(Source, Dest);
    else
        ResampleNearest(Source, Dest);
}

void TOxelBitmap::ResampleNearest(const TOxelBitmap &S, TOxelBitmap &D)
{
    // The factors are single precision; the products and sums with them are
    // taken in double, so 6 pixels to 14 puts pixel 3 at column 6 (a single
    // product would round 6.9999998 up to 7).
    const float sx = float(D.FWidth) / float(S.FWidth), sy = float(D.FHeight) / float(S.FHeight);
    if (sx >= 1.0f && sy >= 1.0f) {
        // Each source pixel becomes a block at least as wide as the factor rounded up, so no
        // column is left out: 14 / 6 = 2.33 gives nearbyint(2.83) = 3. A whole factor can come out
        // one larger, as 3 gives nearbyint(3.5) = 4; the next pixel overwrites the surplus and the
        // loop bounds cut it at the edge.
        const int cw = int(std::nearbyint(double(sx) + 0.5)), ch = int(std::nearbyint(double(sy) + 0.5));
        std::vector<uint8_t> row(size_t(D.FWidth) * 3);
        for (int y = 0; y < S.FHeight; ++y) {
            const uint8_t *src = S.ScanLine(y);
            for (int x = 0; x < S.FWidth; ++x) {
                // Going left to right matters where blocks overlap. From 6 to 14 pixels, pixel 0
                // fills columns 0 to 2, then pixel 1 takes 2 to 4, so column 2 ends up with pixel
                // 1. Rows overlap in the same way.
                const int start = int(double(x) * double(sx));
                for (int c = start; c < start + cw && c < D.FWidth; ++c)
                    std::memcpy(&row[size_t(c) * 3], src + 3 * x, 3);
            }
            const int start = int(double(y) * double(sy));
            for (int r = start; r < start + ch && r < D.FHeight; ++r)
                std::memcpy(D.ScanLine(r), row.data(), row.size());
        }
        return;
    }
    // Taken when at least one axis shrinks. The step is rounded down, so the last position stays
    // below the source size and needs no clamp. From 10 to 4 pixels the step is 2.5, which picks
    // columns 0, 2, 5 and 7.
    const int64_t stepX = (int64_t(S.FWidth) << 16) / D.FWidth, stepY = (int64_t(S.FHeight) << 16) / D.FHeight;
    int64_t ay = 0;
    for (int y = 0; y < D.FHeight; ++y, ay += stepY) {
        const uint8_t *src = S.ScanLine(int(ay >> 16));
        uint8_t *d = D.ScanLine(y);
        int64_t ax = 0;
        for (int x = 0; x < D.FWidth; ++x, ax += stepX)
            std::memcpy(d + 3 * x, src + 3 * (ax >> 16), 3);
    }
}

void TOxelBitmap::ResampleBilinear(const TOxelBitmap &S, TOxelBitmap &D)
{
    // Positions have 15 fraction bits here, and the span is the source size minus 1. From 2 pixels
    // to 4 the step is 8192, a quarter pixel, so values 0 and 100 become 0, 25, 50 and 75; the
    // last source column is approached but not reached.
    const int64_t stepX = (int64_t(S.FWidth - 1) * 32768) / D.FWidth;
    const int64_t stepY = (int64_t(S.FHeight - 1) * 32768) / D.FHeight;
    for (int y = 0; y < D.FHeight; ++y) {
        const int64_t a = y * stepY;
        const int syi = int(a >> 15);
        const int64_t fy = a & 32767;
        const uint8_t *r0 = S.ScanLine(syi);
        const uint8_t *r1 = S.FHeight == 1 ? r0 : S.ScanLine(std::min(syi + 1, S.FHeight - 1));
        uint8_t *d = D.ScanLine(y);
        for (int x = 0; x < D.FWidth; ++x) {
            const int64_t b = x * stepX;
            const int sxi = int(b >> 15);
            const int sx1 = std::min(sxi + 1, S.FWidth - 1);
            const int64_t fx = b & 32767;
            // Two weights are products and the other two are the remainders, so the four add up to
            // exactly 32768 whatever the rounding. A flat area therefore keeps its value, and the
            // shift by 15 cannot give more than 255.
            const int64_t w01 = (fx * (32768 - fy)) >> 15;
            const int64_t w00 = 32768 - fy - w01;
            const int64_t w11 = (fx * fy) >> 15;
            const int64_t w10 = fy - w11;
            for (int c = 0; c < 3; ++c) {
                const int64_t v =
                    r0[3 * sxi + c] * w00 + r0[3 * sx1 + c] * w01 + r1[3 * sxi + c] * w10 + r1[3 * sx1 + c] * w11;
                d[3 * x + c] = uint8_t(v >> 15);
            }
        }
    }
}

// ---------------------------------------------------------------- effects

namespace {

// Byte offsets (blue 0, green 1, red 2) selected by a channel mask.
std::vector<int> ChannelOffsets(TChannels Channels)
{
    std::vector<int> offs;
    if (Channels & chBlue)
        offs.push_back(0);
    if (Channels & chGreen)
        offs.push_back(1);
    if (Channels & chRed)
        offs.push_back(2);
    return offs;
}

} // namespace

void TOxelBitmap::ChangeBrightness(int8_t Percent, TChannels Channels)
{
    const auto offs = ChannelOffsets(Channels);
    if (Empty() || offs.empty())
        return;
    // The percentage becomes a factor in 256ths, so 50 gives 128 and -100 gives -256.
    const int A = MapRange(Percent, -100, 100, -256, 256);
    std::array<uint8_t, 256> T;
    // Darkening moves a value towards 0 and brightening moves it towards 255, in proportion to the
    // distance left. With A = 128, 100 becomes 100 + (155 * 128 >> 8) = 177; with A = -128 it
    // becomes 50. The ends reach exactly 255 and 0.
    for (int v = 0; v < 256; ++v)
        T[v] = A < 1 ? ClampByte(v - ((-A * v) >> 8)) : ClampByte(v + (((255 - v) * A) >> 8));
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *p = ScanLine(y);
        for (int x = 0; x < FWidth; ++x, p += 3)
            for (int o : offs)
                p[o] = T[p[o]];
    }
    NotifyChanged();
}

void TOxelBitmap::Grayscale(TChannels Channels)
{
    if (Empty())
        return;
    const auto offs = ChannelOffsets(Channels);
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *p = ScanLine(y);
        for (int x = 0; x < FWidth; ++x, p += 3) {
            // Each channel is divided before the sum, so remainders are lost one by one: 100, 100,
            // 100 gives 99, while white stays 255. The grey is computed before any channel is
            // overwritten, and channels outside the mask keep their value.
            const uint8_t g = uint8_t(p[0] / 3 + p[1] / 3 + p[2] / 3);
            for (int o : offs)
                p[o] = g;
        }
    }
    NotifyChanged();
}

void TOxelBitmap::BlendFrom(const TOxelBitmap *Other, int Opacity, bool AutoResize)
{
    Opacity = ClampInt(Opacity, 0, 255);
    // Opacity 0 returns before the sizes are compared, so it does not raise the size exception.
    if (Empty() || !Other || Other->Empty() || Opacity == 0)
        return;
    const TOxelBitmap *use = Other;
    std::unique_ptr<TOxelBitmap> resized;
    if (Other->FWidth != FWidth || Other->FHeight != FHeight) {
        if (!AutoResize)
            throw vcl::Exception("在Alpha混合处理中，用于混合的图像大小必须与当前图像一致");
        resized = std::make_unique<TOxelBitmap>();
        resized->SetSizeRaw(FWidth, FHeight);
        Resample(*Other, *resized, true);
        use = resized.get();
    }
    // Full opacity needs its own path because the table divides by 256: a difference of 255 would
    // only give floor(255 * 255 / 256) = 254. Assign also sends the notification.
    if (Opacity == 255) {
        Assign(const_cast<TOxelBitmap *>(use));
        return;
    }
    // d + floor(Opacity * (s - d) / 256) for each of the 511 differences.
    std::array<int, 511> table;
    // Rounding down makes the steps uneven around zero: at opacity 128 a difference of 1 adds 0,
    // while -1 subtracts 1. The step never passes the source value, so the sum stays within a byte
    // without a clamp.
    for (int diff = -255; diff <= 255; ++diff)
        table[size_t(diff + 255)] = int(std::floor(double(Opacity) * diff / 256.0));
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *d = ScanLine(y);
        const uint8_t *s = use->ScanLine(y);
        for (int i = 0; i < FWidth * 3; ++i)
            d[i] = uint8_t(d[i] + table[size_t(int(s[i]) - int(d[i]) + 255)]);
    }
    NotifyChanged();
}

void TOxelBitmap::Blur(int Amount)
{
    if (Empty() || Amount < 1)
        return;
    auto px = [this](int x, int y) { return ScanLine(ClampInt(y, 0, FHeight - 1)) + 3 * ClampInt(x, 0, FWidth - 1); };
    // Each pass replaces a pixel by the mean of its four diagonal neighbours at distance k,
    // starting with the widest. The passes work in place, so neighbours above have already been
    // changed in the same pass; a separate output buffer or another loop order would give a
    // different picture. Near the borders the clamp repeats the edge pixels.
    for (int k = Amount; k >= 1; --k) {
        for (int y = 0; y < FHeight; ++y) {
            for (int x = 0; x < FWidth; ++x) {
                const uint8_t *a = px(x + k, y + k), *b = px(x + k, y - k), *c = px(x - k, y + k),
                              *d = px(x - k, y - k);
                uint8_t *p = px(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = uint8_t((a[ch] + b[ch] + c[ch] + d[ch]) >> 2);
            }
        }
    }
    NotifyChanged();
}

void TOxelBitmap::Diffuse(int Amount)
{
    if (Empty() || Amount < 1)
        return;
    for (int y = 0; y < FHeight; ++y) {
        for (int x = 0; x < FWidth; ++x) {
            // One radius is shared by both axes: r = 3 gives offsets from -2 to 3. The order of
            // the three draws is part of the result, since a given seed repeats the picture only
            // if they stay in this order.
            const int r = vcl::Random(Amount);
            const int dx = r - vcl::Random(2 * r);
            const int dy = r - vcl::Random(2 * r);
            const uint8_t *s = ScanLine(ClampInt(y + dy, 0, FHeight - 1)) + 3 * ClampInt(x + dx, 0, FWidth - 1);
            uint8_t *p = ScanLine(y) + 3 * x;
            // The source may be this very pixel, which memmove allows and memcpy does not. It may
            // also be one that was already replaced, as no copy of the image is kept.
            std::memmove(p, s, 3);
        }
    }
    NotifyChanged();
}

} // namespace ox
