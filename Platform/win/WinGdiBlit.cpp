// Blits of the GDI layer: the ternary raster operations, stretching,
// colour-keyed and alpha-blended copies between device contexts. The raster
// rules at the top of WinGdi.cpp (Blits) hold here.
#include "win/WinGdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace win {

// ---------------------------------------------------------------- raster operations

namespace {

// Treats Code as a truth table of eight bits: bit k gives the result for one combination of
// inputs, with k = 4*P + 2*S + D. The switch holds shortcuts for common codes; the loop below
// gives the same answers for these and handles the rest.
inline TPixel Rop3Apply(uint8_t Code, TPixel P, TPixel S, TPixel D)
{
    switch (Code) {
    case 0xCC:
        return S;
    case 0xEE:
        return S | D;
    case 0x88:
        return S & D;
    case 0x66:
        return S ^ D;
    case 0x44:
        return S & ~D;
    case 0x33:
        return ~S;
    case 0x11:
        return ~(S | D);
    case 0xBB:
        return ~S | D;
    case 0xF0:
        return P;
    case 0x5A:
        return P ^ D;
    case 0x55:
        return ~D;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFFFu;
    case 0xAA:
        return D;
    default:
        break;
    }
    // Each set bit adds the pixels' bit positions where P, S and D match that combination. For
    // 0xB8, bits 3, 4, 5 and 7 are set, which comes to (P & ~S) | (S & D): source bits select
    // between destination and pattern.
    TPixel r = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((Code >> k) & 1))
            continue;
        TPixel p = (k & 4) ? P : ~P;
        TPixel s = (k & 2) ? S : ~S;
        TPixel d = (k & 1) ? D : ~D;
        r |= p & s & d;
    }
    return r;
}

// Divides by 255 with rounding to nearest and no division instruction, for x up to 255 * 255. For
// example 32640 (128 * 255) gives (32768 + 128) >> 8 = 128, and 127 gives 0 while 128 gives 1.
inline uint32_t Div255(uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

} // namespace

// ---------------------------------------------------------------- blits

namespace {

// One axis of a stretch: destination index -> source range.
struct TAxisMap
{
    int DestStart = 0; // device coordinate of destination index 0 (after mirroring the rect)
    int Count = 0;     // |destination size|
    int SrcStart = 0;  // source coordinate of source index 0
    int SrcCount = 0;  // |source size|
    // Set when exactly one of the two extents was negative; two negative extents cancel out. Start
    // and Count values hold the normalised rectangle, so the direction survives only here.
    bool Mirror = false;
    // Nearest source index (0 .. SrcCount-1) for destination index i.
    int Nearest(int i) const
    {
        // Samples at the centre of the destination pixel, hence 2 * i + 1 over 2 * Count. With
        // Count 2 and SrcCount 5, indices 0 and 1 take source 5 / 4 = 1 and 15 / 4 = 3; mirrored
        // they take 3 and 1. The product is formed in 64 bits because both factors can be large.
        int j = static_cast<int>(((2 * int64_t(i) + 1) * SrcCount) / (2 * int64_t(Count)));
        return Mirror ? SrcCount - 1 - j : j;
    }
    void Range(int i, int &First, int &Last) const // inclusive
    {
        // When shrinking, consecutive indices split the source without gaps or overlaps: with
        // Count 2 and SrcCount 5, index 0 covers 0..1 and index 1 covers 2..4.
        int a = static_cast<int>(int64_t(i) * SrcCount / Count);
        int b = static_cast<int>(int64_t(i + 1) * SrcCount / Count) - 1;
        // An enlarged axis can give an empty slice; one source pixel is kept so that the range is
        // never empty.
        if (b < a)
            b = a;
        // Mirroring swaps the roles of the two ends, so First <= Last still holds. With five
        // source pixels, 0..1 becomes 3..4.
        if (Mirror) {
            int t = SrcCount - 1 - b;
            b = SrcCount - 1 - a;
            a = t;
        }
        First = a;
        Last = b;
    }
};

bool Fits32(int64_t V)
{
    return V >= INT32_MIN && V <= INT32_MAX;
}

// Normalises one axis, so that both starts are the lower ends and both counts are positive: D0 =
// 10 with DW = -4 becomes start 6, count 4. An empty extent returns false, which also keeps
// TAxisMap's divisions away from a zero Count.
bool MakeAxis(int64_t D0, int64_t DW, int64_t S0, int64_t SW, TAxisMap &M)
{
    if (DW == 0 || SW == 0)
        return false;
    bool dm = DW < 0, sm = SW < 0;
    int64_t ds = dm ? D0 + DW : D0, ss = sm ? S0 + SW : S0;
    int64_t dc = dm ? -DW : DW, sc = sm ? -SW : SW;
    // Sizes and ends must stay within 32 bits (absurd rectangles draw nothing).
    if (!Fits32(ds) || !Fits32(ds + dc) || !Fits32(ss) || !Fits32(ss + sc) || !Fits32(dc) || !Fits32(sc))
        return false;
    M.DestStart = static_cast<int>(ds);
    M.Count = static_cast<int>(dc);
    M.SrcStart = static_cast<int>(ss);
    M.SrcCount = static_cast<int>(sc);
    M.Mirror = dm != sm;
    return true;
}

enum class TBlitKind { Rop, Key, Alpha };

// Everything Blit needs besides rectangles and surfaces. Kind decides which fields count: Rop,
// Pattern and Mode for Rop, Key for Key, Blend for Alpha.
struct TBlitParams
{
    TBlitKind Kind = TBlitKind::Rop;
    uint8_t Rop = 0xCC;
    TPixel Pattern = 0;
    int Mode = COLORONCOLOR;
    // Compared with the low 24 bits of a source pixel, so its own top byte must be clear.
    TPixel Key = 0;
    BLENDFUNCTION Blend;
};

// Blends one pixel. With AC_SRC_ALPHA the source colours are taken as already multiplied by their
// alpha, so only the destination is scaled by 255 - a; otherwise the constant alpha mixes all four
// channels alike.
inline TPixel BlendSource(TPixel S, TPixel D, const BLENDFUNCTION &B)
{
    uint32_t c = B.SourceConstantAlpha;
    if (B.AlphaFormat & AC_SRC_ALPHA) {
        if (c == 255) {
            uint32_t a = S >> 24;
            if (a == 255)
                return S;
            if (a == 0 && (S & 0xFFFFFF) == 0)
                return D;
            uint32_t inv = 255 - a, r = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                // A source channel larger than its alpha can push the sum above 255, so it is
                // capped before the shift; an excess would spill into the next channel.
                uint32_t v = ((S >> sh) & 0xFF) + Div255(((D >> sh) & 0xFF) * inv);
                r |= std::min<uint32_t>(v, 255) << sh;
            }
            return r;
        }
        // The constant alpha scales the pixel's alpha as well as its colours, so the destination
        // weight follows the reduced alpha: S alpha 255 with c = 128 gives a = 128 and inv = 127.
        uint32_t a = Div255((S >> 24) * c), inv = 255 - a, r = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            uint32_t v = Div255(((S >> sh) & 0xFF) * c) + Div255(((D >> sh) & 0xFF) * inv);
            r |= std::min<uint32_t>(v, 255) << sh;
        }
        return r;
    }
    // The two weights add up to 255, so the sum before Div255 is at most 255 * 255 and needs no
    // cap. With c = 128, S = 200 and D = 100: 25600 + 12700 = 38300, which gives 150.
    uint32_t inv = 255 - c, r = 0;
    for (int sh = 0; sh < 32; sh += 8)
        r |= Div255(((S >> sh) & 0xFF) * c + ((D >> sh) & 0xFF) * inv) << sh;
    return r;
}

// Premultiplied source over destination, two channels per multiply; the
// same results as BlendSource with constant alpha 255.
void BlendRowPremultiplied(TPixel *D, const TPixel *S, int N)
{
    for (int i = 0; i < N; ++i) {
        const TPixel s = S[i];
        const uint32_t a = s >> 24;
        if (a == 255) {
            D[i] = s;
            continue;
        }
        if (s == 0)
            continue;
        const uint32_t inv = 255 - a, d = D[i];
        // Each channel sits in a 16-bit lane. 255 * 255 + 128 = 65153 still fits, so nothing
        // carries from one lane into the other, and the two steps that follow are Div255 done on
        // both lanes at once.
        uint32_t rb = (d & 0x00FF00FF) * inv + 0x00800080;
        uint32_t ga = ((d >> 8) & 0x00FF00FF) * inv + 0x00800080;
        rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        ga = ((ga + ((ga >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
        rb += s & 0x00FF00FF;
        ga += (s >> 8) & 0x00FF00FF;
        // After the addition a lane holds at most 510, so bit 8 marks overflow. That bit is turned
        // into 0xFF and ORed in, which saturates the channel: 0x120 becomes 0xFF.
        rb = (rb | (((rb & 0x01000100) >> 8) * 0xFF)) & 0x00FF00FF;
        ga = (ga | (((ga & 0x01000100) >> 8) * 0xFF)) & 0x00FF00FF;
        D[i] = rb | (ga << 8);
    }
}

// The common path of all blits here. DestRect is relative to the destination's viewport origin,
// which is added here, while SrcRect is already in surface coordinates. Destination pixels whose
// source lies outside Src are left as they are.
void Blit(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect, const TBlitParams &P)
{
    TSurface *ds = Dest.Surface();
    if (!ds || ds->Empty())
        return;
    const POINT o = Dest.State().ViewportOrg;
    TAxisMap mx, my;
    // Bits 2, 3, 6 and 7 of the code are the cases with S set; bits 0, 1, 4 and 5 are the same
    // cases with S clear. If both groups agree, the source has no effect: 0x5A gives 0x12 on both
    // sides, while 0xCC gives 0x33 against 0.
    bool srcNeeded = P.Kind != TBlitKind::Rop || ((P.Rop >> 2) & 0x33) != (P.Rop & 0x33);
    if (!srcNeeded) {
        // Pattern/destination only: the source rectangle does not matter.
        RECT r = DestRect;
        if (r.left > r.right)
            std::swap(r.left, r.right);
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        for (int y = r.top; y < r.bottom; ++y)
            Dest.ClipSpan(y + o.y, r.left + o.x, r.right + o.x, [&](int yy, int a, int b) {
                TPixel *row = ds->Row(yy);
                for (int x = a; x < b; ++x)
                    row[x] = Rop3Apply(P.Rop, P.Pattern, 0, row[x]);
            });
        return;
    }
    // Extents are subtracted in 64 bits, since the distance between two 32-bit edges may not fit
    // in an int; MakeAxis then rejects what is too large.
    if (!MakeAxis(int64_t(DestRect.left) + o.x, int64_t(DestRect.right) - DestRect.left, SrcRect.left,
                  int64_t(SrcRect.right) - SrcRect.left, mx) ||
        !MakeAxis(int64_t(DestRect.top) + o.y, int64_t(DestRect.bottom) - DestRect.top, SrcRect.top,
                  int64_t(SrcRect.bottom) - SrcRect.top, my))
        return;
    const bool same = mx.Count == mx.SrcCount && my.Count == my.SrcCount && !mx.Mirror && !my.Mirror;
    const bool shrinkX = mx.Count < mx.SrcCount, shrinkY = my.Count < my.SrcCount;
    // Merging several source pixels applies to raster operations only. Colour-keyed and alpha
    // blits use the nearest pixel even when shrinking.
    const bool boxMode = P.Kind == TBlitKind::Rop && P.Mode != COLORONCOLOR && (shrinkX || shrinkY);
    // Nearest-neighbour columns, computed once per blit.
    std::vector<int> colMap;
    // Entries are absolute source columns and may lie outside the surface, so the loops below
    // check them before reading.
    if (!same && !boxMode) {
        colMap.resize(static_cast<size_t>(mx.Count));
        for (int i = 0; i < mx.Count; ++i)
            colMap[static_cast<size_t>(i)] = mx.SrcStart + mx.Nearest(i);
    }
    // Visible destination rows only.
    RECT clip = Dest.ClipBox();
    // Limits the row indices to the clip box before any row work, so a huge stretch with a small
    // visible part costs only its visible rows.
    int iy0 = std::max(0, clip.top - my.DestStart), iy1 = std::min(my.Count, clip.bottom - my.DestStart);
    for (int iy = iy0; iy < iy1; ++iy) {
        int dy = my.DestStart + iy;
        int sy0, sy1;
        if (same) {
            sy0 = sy1 = iy;
        } else if (boxMode && shrinkY) {
            my.Range(iy, sy0, sy1);
        } else {
            sy0 = sy1 = my.Nearest(iy);
        }
        // Both ends are tested before a source row is touched. When rows are merged, a group that
        // sticks out of the surface is skipped whole, not merged from its remaining part.
        if (my.SrcStart + sy0 < 0 || my.SrcStart + sy1 >= Src.Height())
            continue;
        Dest.ClipSpan(dy, mx.DestStart, mx.DestStart + mx.Count, [&](int, int a, int b) {
            TPixel *drow = ds->Row(dy);
            if (same) {
                // Plain copy: clip the source columns too.
                int s0 = mx.SrcStart + (a - mx.DestStart);
                // The range of k whose source column exists. With a span of ten pixels, s0 = -3
                // and a source five wide, lo = 3 and hi = 8, so destination pixels 3 to 7 receive
                // source columns 0 to 4.
                int lo = std::max(0, -s0), hi = std::min(b - a, Src.Width() - s0);
                if (lo >= hi)
                    return;
                const TPixel *srow = Src.Row(my.SrcStart + sy0) + s0;
                TPixel *drow0 = drow + a;
                const int n = hi - lo;
                switch (P.Kind) {
                case TBlitKind::Rop:
                    // memcpy needs rows that do not overlap; SourceSurface gives the HDC functions
                    // a copy when both contexts share a surface.
                    if (P.Rop == 0xCC)
                        std::memcpy(drow0 + lo, srow + lo, size_t(n) * sizeof(TPixel));
                    else
                        for (int k = lo; k < hi; ++k)
                            drow0[k] = Rop3Apply(P.Rop, P.Pattern, srow[k], drow0[k]);
                    break;
                // The top byte is ignored in the comparison, but a pixel that passes is copied
                // with it.
                case TBlitKind::Key:
                    for (int k = lo; k < hi; ++k)
                        if ((srow[k] & 0xFFFFFF) != P.Key)
                            drow0[k] = srow[k];
                    break;
                case TBlitKind::Alpha:
                    if ((P.Blend.AlphaFormat & AC_SRC_ALPHA) && P.Blend.SourceConstantAlpha == 255)
                        BlendRowPremultiplied(drow0 + lo, srow + lo, n);
                    else
                        for (int k = lo; k < hi; ++k)
                            drow0[k] = BlendSource(srow[k], drow0[k], P.Blend);
                    break;
                }
                return;
            }
            // A plain stretched copy gets its own loop, which avoids choosing the operation again
            // for each pixel.
            if (!boxMode && P.Kind == TBlitKind::Rop && P.Rop == 0xCC) {
                const TPixel *srow = Src.Row(my.SrcStart + sy0);
                const int *map = colMap.data() - mx.DestStart;
                const int sw = Src.Width();
                for (int x = a; x < b; ++x) {
                    int sx = map[x];
                    if (sx >= 0 && sx < sw)
                        drow[x] = srow[sx];
                }
                return;
            }
            for (int x = a; x < b; ++x) {
                int ix = x - mx.DestStart;
                TPixel s;
                if (boxMode) {
                    int sx0, sx1;
                    // Only one axis may be shrinking; the other then contributes a single nearest
                    // column, or a single nearest row as chosen above.
                    if (shrinkX)
                        mx.Range(ix, sx0, sx1);
                    else
                        sx0 = sx1 = mx.Nearest(ix);
                    if (mx.SrcStart + sx0 < 0 || mx.SrcStart + sx1 >= Src.Width())
                        continue;
                    // Averages each channel over the group, adding n / 2 to round to nearest: 10,
                    // 20, 30 and 41 sum to 101, and (101 + 2) / 4 = 25. Ranges hold at least one
                    // pixel, so n is not zero.
                    if (P.Mode == HALFTONE) {
                        uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
                        for (int yy = sy0; yy <= sy1; ++yy) {
                            const TPixel *srow = Src.Row(my.SrcStart + yy);
                            for (int xx = sx0; xx <= sx1; ++xx, ++n) {
                                TPixel v = srow[mx.SrcStart + xx];
                                for (int c = 0; c < 4; ++c)
                                    sum[c] += (v >> (8 * c)) & 0xFF;
                            }
                        }
                        s = 0;
                        for (int c = 0; c < 4; ++c)
                            s |= ((sum[c] + n / 2) / n) << (8 * c);
                    } else {
                        // Starts from the value that leaves the first pixel unchanged: all ones
                        // for AND, zero for OR. AND lets dark bits win, OR lets bright ones win.
                        s = P.Mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
                        for (int yy = sy0; yy <= sy1; ++yy) {
                            const TPixel *srow = Src.Row(my.SrcStart + yy);
                            for (int xx = sx0; xx <= sx1; ++xx) {
                                TPixel v = srow[mx.SrcStart + xx];
                                s = P.Mode == BLACKONWHITE ? (s & v) : (s | v);
                            }
                        }
                    }
                } else {
                    int sx = colMap[static_cast<size_t>(ix)];
                    if (sx < 0 || sx >= Src.Width())
                        continue;
                    s = Src.Row(my.SrcStart + sy0)[sx];
                }
                TPixel &d = drow[x];
                switch (P.Kind) {
                case TBlitKind::Rop:
                    d = Rop3Apply(P.Rop, P.Pattern, s, d);
                    break;
                case TBlitKind::Key:
                    if ((s & 0xFFFFFF) != P.Key)
                        d = s;
                    break;
                case TBlitKind::Alpha:
                    d = BlendSource(s, d, P.Blend);
                    break;
                }
            }
        });
    }
}

// Turns a GDI raster code into Blit's parameters. Bits 16 to 23 hold the truth table, so SRCCOPY
// (0x00CC0020) gives 0xCC. The pattern is the brush's single colour, or 0 for a null brush.
TBlitParams RopParams(TDeviceContext &Dest, DWORD Rop, int Mode)
{
    TBlitParams p;
    p.Kind = TBlitKind::Rop;
    p.Rop = static_cast<uint8_t>((Rop >> 16) & 0xFF);
    p.Pattern = Dest.State().Brush.Style == BS_NULL ? 0 : ColorToPixel(Dest.State().Brush.Color);
    p.Mode = Mode;
    return p;
}

// A source whose surface is the same as the destination's is copied first,
// so overlapping blits read the pixels as they were.
const TSurface *SourceSurface(HDC Dest, HDC Src, TSurface &Copy)
{
    // A null result means there is no source to read. StretchBlt puts an empty surface in its
    // place; the keyed and alpha functions refuse such a source before calling.
    if (!Src || !Src->Surface())
        return nullptr;
    if (Src->Surface() == Dest->Surface()) {
        // The result then points into the caller's Copy, which must live until the blit is
        // finished.
        Copy = *Src->Surface();
        return &Copy;
    }
    return Src->Surface();
}

} // namespace

void StretchSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect, DWORD Rop,
                    int StretchMode)
{
    Blit(Dest, DestRect, Src, SrcRect, RopParams(Dest, Rop, StretchMode));
}

void TransparentSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect,
                        COLORREF Key)
{
    TBlitParams p;
    p.Kind = TBlitKind::Key;
    // The mask matches the one Blit applies to source pixels; a key with a top byte left in could
    // never compare equal.
    p.Key = ColorToPixel(Key) & 0xFFFFFF;
    Blit(Dest, DestRect, Src, SrcRect, p);
}

void AlphaSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect,
                  BLENDFUNCTION Blend)
{
    TBlitParams p;
    p.Kind = TBlitKind::Alpha;
    p.Blend = Blend;
    Blit(Dest, DestRect, Src, SrcRect, p);
}

namespace {
// Destination and source rectangles of a blit; false when they do not fit
// in 32-bit coordinates.
bool BlitRects(int X, int Y, int Width, int Height, int SrcX, int SrcY, int SrcWidth, int SrcHeight, POINT So, RECT &D,
               RECT &S)
{
    // Only the source gets its viewport origin here. Blit adds the destination's own, so adding it
    // here too would shift the picture twice.
    const int64_t v[] = {int64_t(X) + Width,
                         int64_t(Y) + Height,
                         int64_t(SrcX) + So.x,
                         int64_t(SrcY) + So.y,
                         int64_t(SrcX) + So.x + SrcWidth,
                         int64_t(SrcY) + So.y + SrcHeight};
    for (int64_t x : v)
        if (!Fits32(x))
            return false;
    D = RECT{X, Y, static_cast<LONG>(v[0]), static_cast<LONG>(v[1])};
    S = RECT{static_cast<LONG>(v[2]), static_cast<LONG>(v[3]), static_cast<LONG>(v[4]), static_cast<LONG>(v[5])};
    return true;
}
} // namespace

BOOL BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, DWORD Rop)
{
    // Equal sizes on both sides keep the scale at 1:1. A negative Width or Height applies to both
    // rectangles, so the mirroring cancels out.
    return StretchBlt(Dest, X, Y, Width, Height, Src, SrcX, SrcY, Width, Height, Rop);
}

BOOL PatBlt(HDC Dest, int X, int Y, int Width, int Height, DWORD Rop)
{
    if (!Dest)
        return FALSE;
    TSurface none;
    RECT d, r;
    if (!BlitRects(X, Y, Width, Height, 0, 0, Width, Height, POINT{}, d, r))
        return FALSE;
    // The stretch mode 0 has no effect, because source and destination rectangles have the same
    // size and nothing shrinks.
    Blit(*Dest, d, none, r, RopParams(*Dest, Rop, 0));
    return TRUE;
}

// Src may be null, which serves raster codes that use only pattern and destination. Negative sizes
// mirror the picture. TRUE means the arguments were accepted, even if an empty or clipped
// rectangle drew nothing.
BOOL StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                DWORD Rop)
{
    if (!Dest)
        return FALSE;
    TSurface copy, none;
    const TSurface *s = SourceSurface(Dest, Src, copy);
    POINT so = Src ? Src->State().ViewportOrg : POINT{};
    RECT d, r;
    if (!BlitRects(X, Y, Width, Height, SrcX, SrcY, SrcWidth, SrcHeight, so, d, r))
        return FALSE;
    Blit(*Dest, d, s ? *s : none, r, RopParams(*Dest, Rop, Dest->State().StretchMode));
    return TRUE;
}

BOOL TransparentBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth,
                    int SrcHeight, COLORREF Key)
{
    // Unlike StretchBlt, negative sizes are refused, so no mirroring occurs here. The surface test
    // also ensures that s is not null below. Zero sizes pass and draw nothing, still returning
    // TRUE.
    if (!Dest || !Src || !Src->Surface() || Width < 0 || Height < 0 || SrcWidth < 0 || SrcHeight < 0)
        return FALSE;
    TSurface copy;
    const TSurface *s = SourceSurface(Dest, Src, copy);
    POINT so = Src->State().ViewportOrg;
    RECT d, r;
    if (!BlitRects(X, Y, Width, Height, SrcX, SrcY, SrcWidth, SrcHeight, so, d, r))
        return FALSE;
    TransparentSurface(*Dest, d, *s, r, Key);
    return TRUE;
}

BOOL AlphaBlend(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                BLENDFUNCTION Blend)
{
    // The same conditions as in TransparentBlt: a source surface must exist and no size may be
    // negative.
    if (!Dest || !Src || !Src->Surface() || Width < 0 || Height < 0 || SrcWidth < 0 || SrcHeight < 0)
        return FALSE;
    TSurface copy;
    const TSurface *s = SourceSurface(Dest, Src, copy);
    POINT so = Src->State().ViewportOrg;
    RECT d, r;
    if (!BlitRects(X, Y, Width, Height, SrcX, SrcY, SrcWidth, SrcHeight, so, d, r))
        return FALSE;
    AlphaSurface(*Dest, d, *s, r, Blend);
    return TRUE;
}

} // namespace win
