// The software rasteriser behind device contexts and canvases.
//
// ============================================================ RASTER RULES
// Golden images depend on these rules; change them only together with the
// stored images.
//
// Coordinates. A pixel (x, y) is the unit square [x, x+1) x [y, y+1); its
// centre is (x + 0.5, y + 0.5). Logical coordinates plus the viewport origin
// give device coordinates; every pixel written is clipped to the surface and
// to the clip region (device coordinates).
//
// Rectangles are half-open: FillRect(L, T, R, B) covers L <= x < R and
// T <= y < B; an empty or inverted rectangle covers nothing.
// FrameRect covers the one-pixel ring on the inside edge of that area.
//
// Lines (LineTo, Polyline, pen width 1): from (x0, y0) towards (x1, y1) the
// end point is excluded. With n = max(|dx|, |dy|) the line covers n pixels,
// i = 0 .. n-1: the major coordinate moves by one each step, the minor one is
// start + sign * round(i * |dminor| / n) where exact halves round towards the
// start (down in magnitude). So a line is the same set of pixels in every
// octant up to mirroring, and a zero-length line covers nothing.
// Pens wider than 1 stamp a Width x Width square on every covered pixel,
// from (x - Width/2, y - Width/2). PS_DOT pens draw every other pixel along
// the path (first pixel on), the phase running on through the segments of one
// call. Pixels go through the binary raster operation (SetROP2).
//
// Rectangle(L, T, R, B): the pen covers the ring of [L,R) x [T,B) (a 1-pixel
// frame, dotted pens walking it clockwise from (L, T)); the brush fills
// [L+1, R-1) x [T+1, B-1). With a null pen the brush fills [L, R-1) x [T, B-1)
// (the figure shrinks by one on the right and bottom, as the platform does).
//
// Ellipse(L, T, R, B): with w = R-L and h = B-T, pixel (x, y) is inside when
// its centre satisfies ((2x+1-L-R)/w)^2 + ((2y+1-T-B)/h)^2 <= 1. Inside
// pixels having a 4-neighbour outside form the outline (pen); the rest is
// the interior (brush). Every row of an ellipse is one span, so ellipses are
// symmetric in both axes. A null pen shrinks the box by one right and bottom.
//
// RoundRect(L, T, R, B, W, H): the corner ellipse is W x H (clamped to the
// box). Row y at distance d < H/2 from the top (or bottom) row is inset on
// both sides by as much as row d (or H-1-d) of Ellipse(0, 0, W, H) is inset
// from its box; other rows are full width. Outline and interior as for
// ellipses; W or H of 0 gives a Rectangle.
//
// Polygon (alternate fill): row y is sampled at y + 0.5. An edge crosses the
// row when min(y0, y1) <= y + 0.5 < max(y0, y1) (horizontal edges never
// cross). Sorted crossings pair up as [xa, xb); pixel x is filled when
// xa <= x + 0.5 < xb. So an edge shared by two polygons belongs to exactly
// one of them (the one on its right), and neighbouring polygons neither
// overlap nor leave a gap. With a pen the closed outline is then drawn with
// the line rule.
//
// Blits. Ternary raster operations combine pattern (the brush colour), source
// and destination bit by bit over all 32 bits (so SRCCOPY keeps the source's
// alpha); the pattern has alpha 0. Pen, brush and text drawing write alpha 0.
// Stretching maps destination pixel i (0 .. |dw|-1) to source pixel
// floor((i + 0.5) * sw / dw) (nearest) when enlarging or in COLORONCOLOR
// mode; when shrinking, BLACKONWHITE ANDs, WHITEONBLACK ORs and HALFTONE
// averages the source pixels floor(i*sw/dw) .. floor((i+1)*sw/dw)-1 (at least
// one). A negative width or height mirrors. Source pixels outside the source
// surface are not drawn.
// Alpha blending (AlphaBlend): with a = source alpha * constant / 255, each
// byte d becomes round(s' + d * (255 - a) / 255) clamped to 255, s' being the
// premultiplied source byte scaled by the constant alpha; without per-pixel
// alpha, d becomes round((s * c + d * (255 - c)) / 255).
// Transparent blits leave the destination where the source's colour (its
// low 24 bits) equals the key colour.
// =====================================================================
#include "win/WinGdi.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "win/WinGdiInternal.h"

namespace win {

// ---------------------------------------------------------------- system colours

namespace {

constexpr std::array<COLORREF, 31> ClassicColors = {
    RGB(212, 208, 200), // SCROLLBAR
    RGB(58, 110, 165),  // BACKGROUND
    RGB(10, 36, 106),   // ACTIVECAPTION
    RGB(128, 128, 128), // INACTIVECAPTION
    RGB(212, 208, 200), // MENU
    RGB(255, 255, 255), // WINDOW
    RGB(0, 0, 0),       // WINDOWFRAME
    RGB(0, 0, 0),       // MENUTEXT
    RGB(0, 0, 0),       // WINDOWTEXT
    RGB(255, 255, 255), // CAPTIONTEXT
    RGB(212, 208, 200), // ACTIVEBORDER
    RGB(212, 208, 200), // INACTIVEBORDER
    RGB(128, 128, 128), // APPWORKSPACE
    RGB(10, 36, 106),   // HIGHLIGHT
    RGB(255, 255, 255), // HIGHLIGHTTEXT
    RGB(212, 208, 200), // BTNFACE
    RGB(128, 128, 128), // BTNSHADOW
    RGB(128, 128, 128), // GRAYTEXT
    RGB(0, 0, 0),       // BTNTEXT
    RGB(212, 208, 200), // INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // BTNHIGHLIGHT
    RGB(64, 64, 64),    // 3DDKSHADOW
    RGB(212, 208, 200), // 3DLIGHT
    RGB(0, 0, 0),       // INFOTEXT
    RGB(255, 255, 225), // INFOBK
    RGB(181, 181, 181), // 25 (unused)
    RGB(0, 0, 128),     // HOTLIGHT
    RGB(166, 202, 240), // GRADIENTACTIVECAPTION
    RGB(192, 192, 192), // GRADIENTINACTIVECAPTION
    RGB(49, 106, 197),  // MENUHILIGHT
    RGB(236, 233, 216), // MENUBAR
};

std::array<COLORREF, 31> SysColors = ClassicColors;

} // namespace

std::mutex GdiLock;

COLORREF GetSysColor(int Index)
{
    std::lock_guard<std::mutex> g(GdiLock);
    if (Index < 0 || Index >= static_cast<int>(SysColors.size()))
        return 0;
    return SysColors[Index];
}

void SetSysColor(int Index, COLORREF Color)
{
    std::lock_guard<std::mutex> g(GdiLock);
    if (Index >= 0 && Index < static_cast<int>(SysColors.size()))
        SysColors[Index] = Color & 0xFFFFFF;
}

void ResetSysColors()
{
    std::lock_guard<std::mutex> g(GdiLock);
    SysColors = ClassicColors;
}

// ---------------------------------------------------------------- rectangles

BOOL SetRect(RECT *R, int Left, int Top, int Right, int Bottom)
{
    if (!R)
        return FALSE;
    *R = RECT{Left, Top, Right, Bottom};
    return TRUE;
}
BOOL SetRectEmpty(RECT *R)
{
    return SetRect(R, 0, 0, 0, 0);
}
BOOL IsRectEmpty(const RECT *R)
{
    return !R || R->left >= R->right || R->top >= R->bottom;
}
BOOL EqualRect(const RECT *A, const RECT *B)
{
    return A && B && *A == *B;
}
BOOL PtInRect(const RECT *R, POINT P)
{
    return R && P.x >= R->left && P.x < R->right && P.y >= R->top && P.y < R->bottom;
}
BOOL OffsetRect(RECT *R, int Dx, int Dy)
{
    if (!R)
        return FALSE;
    R->left += Dx;
    R->right += Dx;
    R->top += Dy;
    R->bottom += Dy;
    return TRUE;
}
BOOL InflateRect(RECT *R, int Dx, int Dy)
{
    if (!R)
        return FALSE;
    R->left -= Dx;
    R->right += Dx;
    R->top -= Dy;
    R->bottom += Dy;
    return TRUE;
}
BOOL IntersectRect(RECT *Dest, const RECT *A, const RECT *B)
{
    RECT r{std::max(A->left, B->left), std::max(A->top, B->top), std::min(A->right, B->right),
           std::min(A->bottom, B->bottom)};
    if (IsRectEmpty(&r)) {
        *Dest = RECT{};
        return FALSE;
    }
    *Dest = r;
    return TRUE;
}
BOOL UnionRect(RECT *Dest, const RECT *A, const RECT *B)
{
    if (IsRectEmpty(A)) {
        *Dest = IsRectEmpty(B) ? RECT{} : *B;
    } else if (IsRectEmpty(B)) {
        *Dest = *A;
    } else {
        *Dest = RECT{std::min(A->left, B->left), std::min(A->top, B->top), std::max(A->right, B->right),
                     std::max(A->bottom, B->bottom)};
    }
    return !IsRectEmpty(Dest);
}

// ---------------------------------------------------------------- surfaces

namespace {

// Stores from this size on are mapped pages of their own: zero until
// written, resident only where written, and given back whole when freed.
constexpr size_t MappedStoreBytes = 64 * 1024;

// The mapped stores freed last, kept for the next store of the same size: a
// window paints through a memory surface of its own size at every paint,
// and fresh pages cost a fault each at first write (over a thousand for a
// window of the hall's size). A kept store that was written is cleared
// before it is handed out again, as a new store is all zero. Only a few
// megabytes are kept.
class TMappedStoreCache
{
public:
    // A cleared mapping of Bytes kept earlier, or nullptr.
    void *Take(size_t Bytes)
    {
        TKept found{};
        {
            std::lock_guard<std::mutex> g(FLock);
            // the latest kept first: the same paint again
            for (size_t i = FKept.size(); i-- > 0;)
                if (FKept[i].Bytes == Bytes) {
                    found = FKept[i];
                    FKept.erase(FKept.begin() + std::ptrdiff_t(i));
                    FTotal -= Bytes;
                    break;
                }
        }
        if (found.Data && found.Written)
            std::memset(found.Data, 0, Bytes);
        return found.Data;
    }
    // Keeps the mapping, giving back the oldest kept beyond the bounds.
    void Give(void *Data, size_t Bytes, bool Written)
    {
        if (Bytes > MaxBytes) {
            ::munmap(Data, Bytes);
            return;
        }
        std::vector<TKept> gone;
        {
            std::lock_guard<std::mutex> g(FLock);
            FKept.push_back(TKept{Data, Bytes, Written});
            FTotal += Bytes;
            while (FKept.size() > MaxKept || FTotal > MaxBytes) {
                gone.push_back(FKept.front());
                FTotal -= FKept.front().Bytes;
                FKept.erase(FKept.begin());
            }
        }
        for (const TKept &k : gone)
            ::munmap(k.Data, k.Bytes);
    }

private:
    static constexpr size_t MaxKept = 8;
    static constexpr size_t MaxBytes = 24 * 1024 * 1024;
    struct TKept
    {
        void *Data;
        size_t Bytes;
        bool Written;
    };
    std::mutex FLock;
    std::vector<TKept> FKept; // oldest first
    size_t FTotal = 0;
};

TMappedStoreCache &MappedStores()
{
    // Never destroyed: stores of objects that outlive it may still come back.
    static TMappedStoreCache *Cache = new TMappedStoreCache;
    return *Cache;
}

} // namespace

TPixelStore::TPixelStore(size_t Count) : FCount(Count)
{
    if (Count == 0)
        return;
    const size_t bytes = Count * sizeof(TPixel);
    if (bytes >= MappedStoreBytes) {
        void *p = MappedStores().Take(bytes);
        if (!p) {
            p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
        }
        FData = static_cast<TPixel *>(p);
        FMapped = true;
    } else {
        FData = static_cast<TPixel *>(std::calloc(Count, sizeof(TPixel)));
        if (!FData)
            throw std::bad_alloc();
    }
}

TPixelStore::TPixelStore(const TPixelStore &Other) : TPixelStore(Other.FCount)
{
    if (FCount && Other.FWritten) {
        std::memcpy(FData, Other.FData, FCount * sizeof(TPixel));
        FWritten = true;
    }
}

TPixelStore::~TPixelStore()
{
    if (FMapped)
        MappedStores().Give(FData, FCount * sizeof(TPixel), FWritten);
    else
        std::free(FData);
}

bool operator==(const TPixelStore &A, const TPixelStore &B)
{
    return A.FCount == B.FCount && (A.FCount == 0 || std::memcmp(A.FData, B.FData, A.FCount * sizeof(TPixel)) == 0);
}

void TSurface::SetSize(int Width, int Height)
{
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    if (Width == FWidth && Height == FHeight)
        return;
    if (int64_t(Width) * Height > MaxSurfacePixels)
        throw std::bad_alloc(); // the class library checks first and raises EOutOfMemory
    TPixelStore bits(static_cast<size_t>(Width) * Height);
    // A store never written is zero, as the new one is already.
    if (FBits.Written()) {
        const TPixelStore &old = FBits;
        int cw = std::min(Width, FWidth), ch = std::min(Height, FHeight);
        for (int y = 0; y < ch; ++y)
            std::memcpy(bits.data() + size_t(y) * Width, old.data() + size_t(y) * FWidth, size_t(cw) * sizeof(TPixel));
    }
    FBits = std::move(bits);
    FWidth = Width;
    FHeight = Height;
}

void TSurface::Fill(TPixel Value)
{
    std::fill(FBits.begin(), FBits.end(), Value);
}

// ---------------------------------------------------------------- raster operations

namespace {

inline TPixel Rop2Apply(int Rop2, TPixel P, TPixel D)
{
    switch (Rop2) {
    case R2_COPYPEN:
        return P & 0xFFFFFF;
    case R2_XORPEN:
        return (P ^ D) & 0xFFFFFF;
    case R2_NOT:
        return ~D & 0xFFFFFF;
    default:
        break;
    }
    int t = Rop2 - 1;
    TPixel r = 0;
    if (t & 8)
        r |= P & D;
    if (t & 4)
        r |= P & ~D;
    if (t & 2)
        r |= ~P & D;
    if (t & 1)
        r |= ~P & ~D;
    return r & 0xFFFFFF;
}

} // namespace

// ---------------------------------------------------------------- device contexts

TDeviceContext::~TDeviceContext() = default;

void TDeviceContext::SetSurface(TSurface *Surface)
{
    FSurface = Surface;
    FState.Clip.reset();
}

int TDeviceContext::Save()
{
    FSaved.push_back(FState);
    return static_cast<int>(FSaved.size());
}

bool TDeviceContext::Restore(int Level)
{
    int depth = static_cast<int>(FSaved.size());
    int target = Level < 0 ? depth + Level + 1 : Level; // the state saved as number `target`
    if (target < 1 || target > depth)
        return false;
    FState = FSaved[target - 1];
    FSaved.resize(target - 1);
    return true;
}

bool TDeviceContext::Visible(int X, int Y) const
{
    if (!FSurface || X < 0 || Y < 0 || X >= FSurface->Width() || Y >= FSurface->Height())
        return false;
    return !FState.Clip || FState.Clip->Contains(X, Y);
}

RECT TDeviceContext::ClipBox() const
{
    RECT s{0, 0, FSurface ? FSurface->Width() : 0, FSurface ? FSurface->Height() : 0};
    if (FState.Clip) {
        RECT b = FState.Clip->Box(), r;
        IntersectRect(&r, &s, &b);
        return r;
    }
    return s;
}

void TDeviceContext::PlotDevice(int X, int Y, COLORREF Color)
{
    if (FState.Rop2 == R2_NOP || !Visible(X, Y))
        return;
    TPixel &d = FSurface->Row(Y)[X];
    d = Rop2Apply(FState.Rop2, ColorToPixel(Color), d);
}

namespace {
// N copies of P: a plain loop the compiler turns into vector stores. Inlined
// twice: processors with wide vectors get a build of their own (twice the
// pixels a store), picked once at run time by a plain check.
[[gnu::always_inline]] inline void FillPixelsLoop(TPixel *__restrict D, int N, TPixel P)
{
    for (int i = 0; i < N; ++i)
        D[i] = P;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void FillPixelsWide(TPixel *__restrict D, int N, TPixel P)
{
    FillPixelsLoop(D, N, P);
}
#endif

inline void FillPixels(TPixel *D, int N, TPixel P)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool Wide = __builtin_cpu_supports("avx2");
    if (Wide && N >= 16) {
        FillPixelsWide(D, N, P);
        return;
    }
#endif
    FillPixelsLoop(D, N, P);
}

// One run of a row through Rop2.
inline void FillRun(TPixel *Row, int A, int B, TPixel P, int Rop2)
{
    if (Rop2 == R2_COPYPEN) {
        FillPixels(Row + A, B - A, P);
    } else {
        for (int x = A; x < B; ++x)
            Row[x] = Rop2Apply(Rop2, P, Row[x]);
    }
}
} // namespace

void TDeviceContext::SpanDevice(int Y, int X1, int X2, COLORREF Color, int Rop2)
{
    if (Rop2 == R2_NOP)
        return;
    TPixel p = ColorToPixel(Color);
    ClipSpan(Y, X1, X2, [&](int y, int a, int b) { FillRun(FSurface->Row(y), a, b, p, Rop2); });
}

void BlockDevice(TDeviceContext &Dc, int Y0, int Y1, int X1, int X2, COLORREF Color, int Rop2)
{
    if (Rop2 == R2_NOP || !Dc.Surface())
        return;
    Y0 = std::max(Y0, 0);
    Y1 = std::min(Y1, Dc.Surface()->Height());
    X1 = std::max(X1, 0);
    X2 = std::min(X2, Dc.Surface()->Width());
    if (Y0 >= Y1 || X1 >= X2)
        return;
    const TPixel p = ColorToPixel(Color);
    if (!Dc.State().Clip) {
        for (int y = Y0; y < Y1; ++y)
            FillRun(Dc.Surface()->Row(y), X1, X2, p, Rop2);
        return;
    }
    // Bands are sorted top-down and hold the same spans on each of their
    // rows: find the first band reaching Y0, then walk down.
    const auto &bands = Dc.State().Clip->Bands();
    auto it = std::upper_bound(bands.begin(), bands.end(), Y0,
                               [](int y, const TRegionData::Band &b) { return y < b.Bottom; });
    for (; it != bands.end() && it->Top < Y1; ++it) {
        const int ya = std::max(Y0, it->Top), yb = std::min(Y1, it->Bottom);
        for (int y = ya; y < yb; ++y) {
            TPixel *row = Dc.Surface()->Row(y);
            for (const auto &s : it->Spans) {
                if (s.first >= X2)
                    break;
                const int a = std::max(s.first, X1), b = std::min(s.second, X2);
                if (a < b)
                    FillRun(row, a, b, p, Rop2);
            }
        }
    }
}

namespace {
// The three colour bytes of a pixel in 16-bit lanes of a word, and back.
inline uint64_t Lanes(TPixel P)
{
    return (P & 0xFFu) | (uint64_t(P & 0xFF00u) << 8) | (uint64_t(P & 0xFF0000u) << 16);
}
inline TPixel Unlanes(uint64_t L)
{
    return TPixel((L & 0xFFu) | ((L >> 8) & 0xFF00u) | ((L >> 16) & 0xFF0000u));
}

// Color S over pixel D with coverage 1..255 (alpha 0): each colour byte
// becomes Div255(s * c + d * (255 - c)), the three worked side by side in
// 16-bit lanes (a lane holds at most 255 * 255 + 128 + 255, so none carries
// into the next; the shifts and masks are Div255's, lane by lane).
inline void BlendPixel(TPixel &D, TPixel S, int Coverage)
{
    if (Coverage >= 255) {
        D = S;
        return;
    }
    constexpr uint64_t LowBytes = 0x000000FF00FF00FFull;
    const uint64_t c = static_cast<uint64_t>(Coverage);
    uint64_t x = Lanes(S) * c + Lanes(D) * (255 - c) + 0x0000008000800080ull;
    x = ((x + ((x >> 8) & LowBytes)) >> 8) & LowBytes;
    D = Unlanes(x);
}
} // namespace

void TDeviceContext::BlendDevice(int X, int Y, COLORREF Color, int Coverage)
{
    if (Coverage <= 0 || !Visible(X, Y))
        return;
    BlendPixel(FSurface->Row(Y)[X], ColorToPixel(Color), Coverage);
}

void BlendRowDevice(TDeviceContext &Dc, int Y, int X, const uint8_t *Coverage, int N, COLORREF Color)
{
    if (N <= 0)
        return;
    const TPixel s = ColorToPixel(Color);
    Dc.ClipSpan(Y, X, static_cast<int>(std::min<int64_t>(int64_t(X) + N, INT32_MAX)), [&](int y, int a, int b) {
        TPixel *row = Dc.Surface()->Row(y);
        for (int x = a; x < b; ++x)
            if (const int c = Coverage[x - X])
                BlendPixel(row[x], s, c);
    });
}

namespace {
// [Y0, Y1) narrowed to the device rows the clip box allows.
void ClampRows(const TDeviceContext &Dc, int &Y0, int &Y1)
{
    RECT c = Dc.ClipBox();
    Y0 = std::max(Y0, static_cast<int>(c.top));
    Y1 = std::min(Y1, static_cast<int>(c.bottom));
}
// The visible part [K0, K1) of a run of N steps whose coordinate is
// Start + Dir * k, for a clip range [Lo, Hi) widened by Margin.
void ClampRun(int64_t Start, int Dir, int64_t N, int64_t Lo, int64_t Hi, int Margin, int64_t &K0, int64_t &K1)
{
    Lo -= Margin;
    Hi += Margin;
    if (Dir > 0) {
        K0 = std::max<int64_t>(0, Lo - Start);
        K1 = std::min<int64_t>(N, Hi - Start);
    } else {
        K0 = std::max<int64_t>(0, Start - Hi + 1);
        K1 = std::min<int64_t>(N, Start - Lo + 1);
    }
    if (K1 < K0)
        K1 = K0;
}
} // namespace

void TDeviceContext::FillRows(int Top, const std::vector<std::pair<int, int>> &Rows, COLORREF Color, int Rop2)
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].first < Rows[i].second)
            SpanDevice(Top + static_cast<int>(i), Rows[i].first, Rows[i].second, Color, Rop2);
}

void TDeviceContext::FillRectColor(const RECT &R, COLORREF Color)
{
    const POINT o = FState.ViewportOrg;
    BlockDevice(*this, R.top + o.y, R.bottom + o.y, R.left + o.x, R.right + o.x, Color, R2_COPYPEN);
}

void TDeviceContext::FillRectBrush(const RECT &R)
{
    if (FState.Brush.Style == BS_NULL)
        return;
    const POINT o = FState.ViewportOrg;
    BlockDevice(*this, R.top + o.y, R.bottom + o.y, R.left + o.x, R.right + o.x, FState.Brush.Color, FState.Rop2);
}

void TDeviceContext::FrameRectColor(const RECT &R, COLORREF Color)
{
    if (R.left >= R.right || R.top >= R.bottom)
        return;
    const POINT o = FState.ViewportOrg;
    SpanDevice(R.top + o.y, R.left + o.x, R.right + o.x, Color, R2_COPYPEN);
    if (R.bottom - 1 > R.top)
        SpanDevice(R.bottom - 1 + o.y, R.left + o.x, R.right + o.x, Color, R2_COPYPEN);
    int y0 = R.top + 1 + o.y, y1 = R.bottom - 1 + o.y;
    ClampRows(*this, y0, y1);
    for (int y = y0; y < y1; ++y) {
        SpanDevice(y, R.left + o.x, R.left + o.x + 1, Color, R2_COPYPEN);
        if (R.right - 1 > R.left)
            SpanDevice(y, R.right - 1 + o.x, R.right + o.x, Color, R2_COPYPEN);
    }
}

void TDeviceContext::PenPixel(int X, int Y, int &DotPhase)
{
    const TPen &pen = FState.Pen;
    bool on = true;
    if (pen.Style == PS_DOT || pen.Style == PS_DASH || pen.Style == PS_DASHDOT || pen.Style == PS_DASHDOTDOT)
        on = (DotPhase % 2) == 0;
    ++DotPhase;
    if (!on)
        return;
    if (pen.Width <= 1) {
        PlotDevice(X, Y, pen.Color);
        return;
    }
    int x0 = X - pen.Width / 2, y0 = Y - pen.Width / 2;
    for (int y = y0; y < y0 + pen.Width; ++y)
        SpanDevice(y, x0, x0 + pen.Width, pen.Color, FState.Rop2);
}

void TDeviceContext::PenLine(int X0, int Y0, int X1, int Y1, int &DotPhase)
{
    const int64_t dx = int64_t(X1) - X0, dy = int64_t(Y1) - Y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t n = std::max(adx, ady);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // Only the steps whose major coordinate can reach the clip box are walked;
    // the dot phase still counts the others.
    const RECT clip = ClipBox();
    const int margin = FState.Pen.Width;
    int64_t k0, k1;
    if (adx >= ady)
        ClampRun(X0, sx, n, clip.left, clip.right, margin, k0, k1);
    else
        ClampRun(Y0, sy, n, clip.top, clip.bottom, margin, k0, k1);
    const int base = DotPhase;
    for (int64_t i = k0; i < k1; ++i) {
        int64_t x, y;
        if (adx >= ady) {
            x = X0 + sx * i;
            y = Y0 + sy * ((2 * i * ady + n - 1) / (2 * n));
        } else {
            y = Y0 + sy * i;
            x = X0 + sx * ((2 * i * adx + n - 1) / (2 * n));
        }
        DotPhase = base + static_cast<int>(i & 1);
        PenPixel(static_cast<int>(x), static_cast<int>(y), DotPhase);
    }
    DotPhase = base + static_cast<int>(n & 1);
}

void TDeviceContext::LineTo(int X, int Y)
{
    int phase = 0;
    if (FState.Pen.Style != PS_NULL) {
        const POINT o = FState.ViewportOrg;
        PenLine(FState.PenPos.x + o.x, FState.PenPos.y + o.y, X + o.x, Y + o.y, phase);
    }
    FState.PenPos = POINT{X, Y};
}

void TDeviceContext::Polyline(const POINT *Points, int Count)
{
    if (Count < 2 || FState.Pen.Style == PS_NULL)
        return;
    const POINT o = FState.ViewportOrg;
    int phase = 0;
    for (int i = 0; i + 1 < Count; ++i)
        PenLine(Points[i].x + o.x, Points[i].y + o.y, Points[i + 1].x + o.x, Points[i + 1].y + o.y, phase);
}

void TDeviceContext::Rectangle(int L, int T, int R, int B)
{
    if (L > R)
        std::swap(L, R);
    if (T > B)
        std::swap(T, B);
    const POINT o = FState.ViewportOrg;
    L += o.x;
    R += o.x;
    T += o.y;
    B += o.y;
    if (FState.Pen.Style == PS_NULL) {
        if (FState.Brush.Style != BS_NULL)
            BlockDevice(*this, T, B - 1, L, R - 1, FState.Brush.Color, FState.Rop2);
        return;
    }
    if (FState.Brush.Style != BS_NULL)
        BlockDevice(*this, T + 1, B - 1, L + 1, R - 1, FState.Brush.Color, FState.Rop2);
    if (L >= R || T >= B)
        return;
    // A solid one-pixel pen covers the ring as runs: the top and bottom rows
    // whole, and the two side columns between them (the same pixels, each
    // once, as the walk below).
    const bool Dotted = FState.Pen.Style == PS_DOT || FState.Pen.Style == PS_DASH || FState.Pen.Style == PS_DASHDOT ||
                        FState.Pen.Style == PS_DASHDOTDOT;
    if (!Dotted && FState.Pen.Width <= 1) {
        const COLORREF c = FState.Pen.Color;
        const int rop = FState.Rop2;
        SpanDevice(T, L, R, c, rop);
        if (int64_t(B) - T > 1)
            SpanDevice(B - 1, L, R, c, rop);
        BlockDevice(*this, T + 1, B - 1, L, L + 1, c, rop);
        if (int64_t(R) - L > 1)
            BlockDevice(*this, T + 1, B - 1, R - 1, R, c, rop);
        return;
    }
    // The ring walked clockwise from (L, T), each pixel once; runs outside
    // the clip box only advance the dot phase.
    const RECT clip = ClipBox();
    const int margin = FState.Pen.Width;
    int phase = 0;
    auto run = [&](int64_t X, int64_t Y, int Dx, int Dy, int64_t N) {
        if (N <= 0)
            return;
        int64_t k0, k1;
        if (Dx != 0)
            ClampRun(X, Dx, N, clip.left, clip.right, margin, k0, k1);
        else
            ClampRun(Y, Dy, N, clip.top, clip.bottom, margin, k0, k1);
        const int base = phase;
        for (int64_t k = k0; k < k1; ++k) {
            phase = base + static_cast<int>(k & 1);
            PenPixel(static_cast<int>(X + Dx * k), static_cast<int>(Y + Dy * k), phase);
        }
        phase = base + static_cast<int>(N & 1);
    };
    const int64_t w = int64_t(R) - L, h = int64_t(B) - T;
    run(L, T, 1, 0, w);             // top, left to right
    run(R - 1, T + 1, 0, 1, h - 1); // right, downwards
    if (h > 1)
        run(R - 2, B - 1, -1, 0, w - 1); // bottom, right to left
    if (w > 1)
        run(L, B - 2, 0, -1, h - 2); // left, upwards
}

namespace {
// Draws a row-convex shape of h rows whose row y is Row(y) (relative to L):
// the interior (brush) is what remains of a row inside its neighbours and
// one pixel in from its ends; the rest is the outline (pen). Only rows and
// columns inside the clip box are visited.
template <class F> void DrawRowShape(TDeviceContext &Dc, int L, int T, int H, F Row)
{
    auto &st = Dc.State();
    const bool pen = st.Pen.Style != PS_NULL;
    const RECT clip = Dc.ClipBox();
    const int y0 = std::max(0, clip.top - T), y1 = std::min(H, clip.bottom - T);
    for (int y = y0; y < y1; ++y) {
        auto c = Row(y);
        if (c.first >= c.second)
            continue;
        std::pair<int, int> in{0, 0};
        if (!pen) {
            in = c;
        } else if (y > 0 && y + 1 < H) {
            auto u = Row(y - 1), d = Row(y + 1);
            if (u.first < u.second && d.first < d.second) {
                int a = std::max({c.first + 1, u.first, d.first});
                int b = std::min({c.second - 1, u.second, d.second});
                if (a < b)
                    in = {a, b};
            }
        }
        if (st.Brush.Style != BS_NULL && in.first < in.second)
            Dc.SpanDevice(T + y, L + in.first, L + in.second, st.Brush.Color, st.Rop2);
        if (!pen)
            continue;
        const bool solid = st.Pen.Style == PS_SOLID || st.Pen.Style == PS_INSIDEFRAME;
        auto outline = [&](int a, int b) {
            a = std::max(a, clip.left - L);
            b = std::min(b, clip.right - L);
            if (solid) {
                if (a < b)
                    Dc.SpanDevice(T + y, L + a, L + b, st.Pen.Color, st.Rop2);
                return;
            }
            for (int x = a; x < b; ++x)
                if ((x + y) % 2 == 0)
                    Dc.PlotDevice(L + x, T + y, st.Pen.Color);
        };
        if (in.first < in.second) {
            outline(c.first, in.first);
            outline(in.second, c.second);
        } else {
            outline(c.first, c.second);
        }
    }
}
} // namespace

void TDeviceContext::Ellipse(int L, int T, int R, int B)
{
    if (L > R)
        std::swap(L, R);
    if (T > B)
        std::swap(T, B);
    if (FState.Pen.Style == PS_NULL) {
        --R;
        --B;
    }
    const POINT o = FState.ViewportOrg;
    const int w = R - L, h = B - T;
    DrawRowShape(*this, L + o.x, T + o.y, h, [w, h](int y) { return EllipseRow(w, h, y); });
}

void TDeviceContext::RoundRect(int L, int T, int R, int B, int W, int H)
{
    if (L > R)
        std::swap(L, R);
    if (T > B)
        std::swap(T, B);
    if (W <= 0 || H <= 0) {
        Rectangle(L, T, R, B);
        return;
    }
    if (FState.Pen.Style == PS_NULL) {
        --R;
        --B;
    }
    const POINT o = FState.ViewportOrg;
    const int w = R - L, h = B - T;
    DrawRowShape(*this, L + o.x, T + o.y, h, [=](int y) { return RoundRectRow(w, h, W, H, y); });
}

void TDeviceContext::Polygon(const POINT *Points, int Count)
{
    if (Count < 2)
        return;
    const POINT o = FState.ViewportOrg;
    std::vector<POINT> pts(Points, Points + Count);
    for (auto &p : pts) {
        p.x += o.x;
        p.y += o.y;
    }
    if (FState.Brush.Style != BS_NULL) {
        int top = 0;
        std::vector<SpanList> rows;
        const RECT clip = ClipBox();
        PolygonRows(pts.data(), Count, top, rows, clip.top, clip.bottom);
        for (size_t i = 0; i < rows.size(); ++i)
            for (auto &s : rows[i])
                SpanDevice(top + int(i), s.first, s.second, FState.Brush.Color, FState.Rop2);
    }
    if (FState.Pen.Style != PS_NULL) {
        int phase = 0;
        for (int i = 0; i < Count; ++i) {
            const POINT &a = pts[i], &b = pts[(i + 1) % Count];
            PenLine(a.x, a.y, b.x, b.y, phase);
        }
    }
}

void TDeviceContext::SetPixel(int X, int Y, COLORREF Color)
{
    const POINT o = FState.ViewportOrg;
    if (Visible(X + o.x, Y + o.y))
        FSurface->Row(Y + o.y)[X + o.x] = ColorToPixel(Color);
}

COLORREF TDeviceContext::GetPixel(int X, int Y) const
{
    const POINT o = FState.ViewportOrg;
    if (!Visible(X + o.x, Y + o.y))
        return CLR_INVALID;
    return PixelToColor(FSurface->Row(Y + o.y)[X + o.x]);
}

void TDeviceContext::InvertRect(const RECT &R)
{
    const POINT o = FState.ViewportOrg;
    BlockDevice(*this, R.top + o.y, R.bottom + o.y, R.left + o.x, R.right + o.x, 0, R2_NOT);
}

void TDeviceContext::DrawFocusRect(const RECT &R)
{
    if (R.left >= R.right || R.top >= R.bottom)
        return;
    const POINT o = FState.ViewportOrg;
    int L = R.left + o.x, T = R.top + o.y, Rt = R.right + o.x, B = R.bottom + o.y;
    // XOR of every other pixel of the ring (device parity), each pixel once.
    const RECT c = ClipBox();
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0 && Visible(x, y))
            FSurface->Row(y)[x] ^= 0xFFFFFF;
    };
    const int xa = std::max(L, int(c.left)), xb = std::min(Rt, int(c.right));
    for (int x = xa; x < xb; ++x)
        dot(x, T);
    if (B - 1 > T)
        for (int x = xa; x < xb; ++x)
            dot(x, B - 1);
    const int ya = std::max(T + 1, int(c.top)), yb = std::min(B - 1, int(c.bottom));
    for (int y = ya; y < yb; ++y) {
        dot(L, y);
        if (Rt - 1 > L)
            dot(Rt - 1, y);
    }
}

// ---------------------------------------------------------------- GDI calls

int SaveDC(HDC Dc)
{
    return Dc ? Dc->Save() : 0;
}
BOOL RestoreDC(HDC Dc, int SavedDC)
{
    return Dc && Dc->Restore(SavedDC);
}

BOOL SetViewportOrgEx(HDC Dc, int X, int Y, POINT *Old)
{
    if (!Dc)
        return FALSE;
    if (Old)
        *Old = Dc->State().ViewportOrg;
    Dc->State().ViewportOrg = POINT{X, Y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC Dc, POINT *Origin)
{
    if (!Dc || !Origin)
        return FALSE;
    *Origin = Dc->State().ViewportOrg;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC Dc, int Dx, int Dy, POINT *Old)
{
    if (!Dc)
        return FALSE;
    POINT p = Dc->State().ViewportOrg;
    return SetViewportOrgEx(Dc, p.x + Dx, p.y + Dy, Old);
}

namespace {
int ClipWith(HDC Dc, const TRegionData &R, int Mode)
{
    auto &st = Dc->State();
    if (!st.Clip) {
        TSurface *s = Dc->Surface();
        st.Clip = TRegionData::FromRect(RECT{0, 0, s ? s->Width() : 0, s ? s->Height() : 0});
    }
    st.Clip = TRegionData::Combine(*st.Clip, R, Mode);
    return st.Clip->Kind();
}
} // namespace

int IntersectClipRect(HDC Dc, int Left, int Top, int Right, int Bottom)
{
    if (!Dc)
        return ERROR_REGION;
    POINT o = Dc->State().ViewportOrg;
    return ClipWith(Dc, TRegionData::FromRect(RECT{Left + o.x, Top + o.y, Right + o.x, Bottom + o.y}), RGN_AND);
}

int ExcludeClipRect(HDC Dc, int Left, int Top, int Right, int Bottom)
{
    if (!Dc)
        return ERROR_REGION;
    POINT o = Dc->State().ViewportOrg;
    return ClipWith(Dc, TRegionData::FromRect(RECT{Left + o.x, Top + o.y, Right + o.x, Bottom + o.y}), RGN_DIFF);
}

int SelectClipRgn(HDC Dc, HRGN Rgn)
{
    return ExtSelectClipRgn(Dc, Rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC Dc, HRGN Rgn, int Mode)
{
    if (!Dc)
        return ERROR_REGION;
    if (!Rgn) {
        if (Mode != RGN_COPY)
            return ERROR_REGION;
        Dc->State().Clip.reset();
        return SIMPLEREGION;
    }
    const TRegionData *d = RegionData(Rgn);
    if (!d)
        return ERROR_REGION;
    if (Mode == RGN_COPY) {
        Dc->State().Clip = *d;
        return d->Kind();
    }
    return ClipWith(Dc, *d, Mode);
}

int GetClipBox(HDC Dc, RECT *R)
{
    if (!Dc || !R)
        return ERROR_REGION;
    *R = Dc->ClipBox();
    POINT o = Dc->State().ViewportOrg;
    OffsetRect(R, -o.x, -o.y);
    if (IsRectEmpty(R))
        return NULLREGION;
    return Dc->State().Clip && Dc->State().Clip->Kind() == COMPLEXREGION ? COMPLEXREGION : SIMPLEREGION;
}

int SetStretchBltMode(HDC Dc, int Mode)
{
    if (!Dc || Mode < BLACKONWHITE || Mode > HALFTONE)
        return 0;
    int old = Dc->State().StretchMode;
    Dc->State().StretchMode = Mode;
    return old;
}
int GetStretchBltMode(HDC Dc)
{
    return Dc ? Dc->State().StretchMode : 0;
}

int SetBkMode(HDC Dc, int Mode)
{
    int old = Dc->State().BkMode;
    Dc->State().BkMode = Mode;
    return old;
}
COLORREF SetBkColor(HDC Dc, COLORREF Color)
{
    COLORREF old = Dc->State().BkColor;
    Dc->State().BkColor = Color;
    return old;
}
COLORREF SetTextColor(HDC Dc, COLORREF Color)
{
    COLORREF old = Dc->State().TextColor;
    Dc->State().TextColor = Color;
    return old;
}
int SetROP2(HDC Dc, int Rop2)
{
    int old = Dc->State().Rop2;
    if (Rop2 >= R2_BLACK && Rop2 <= R2_WHITE)
        Dc->State().Rop2 = Rop2;
    return old;
}
COLORREF SetPixel(HDC Dc, int X, int Y, COLORREF Color)
{
    Dc->SetPixel(X, Y, Color);
    return Dc->GetPixel(X, Y);
}
COLORREF GetPixel(HDC Dc, int X, int Y)
{
    return Dc->GetPixel(X, Y);
}
int FillRect(HDC Dc, const RECT *R, COLORREF Color)
{
    Dc->FillRectColor(*R, Color);
    return 1;
}
int FrameRect(HDC Dc, const RECT *R, COLORREF Color)
{
    Dc->FrameRectColor(*R, Color);
    return 1;
}
BOOL InvertRect(HDC Dc, const RECT *R)
{
    Dc->InvertRect(*R);
    return TRUE;
}
BOOL DrawFocusRect(HDC Dc, const RECT *R)
{
    Dc->DrawFocusRect(*R);
    return TRUE;
}

int GetDeviceCaps(HDC Dc, int Index)
{
    switch (Index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case HORZRES:
        return Dc && Dc->Surface() ? Dc->Surface()->Width() : GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
        return Dc && Dc->Surface() ? Dc->Surface()->Height() : GetSystemMetrics(SM_CYSCREEN);
    default:
        return 0;
    }
}

} // namespace win
