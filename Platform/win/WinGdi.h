// The drawing half of the platform API: colours and system colours,
// rectangles, regions, pixel surfaces, device contexts with their software
// rasteriser (see the raster rules in WinGdi.cpp) and blits. The screen
// model, the cursor position and the version and locale answers are in
// win/WinScreen.h, which this header brings in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/WinTypes.h"

namespace win {

// ---------------------------------------------------------------- colours

using COLORREF = DWORD; // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// A surface pixel: B G R A in memory, so 0xAARRGGBB as a little-endian word.
using TPixel = uint32_t;
constexpr TPixel ColorToPixel(COLORREF c, BYTE Alpha = 0)
{
    return (static_cast<TPixel>(GetRValue(c)) << 16) | (static_cast<TPixel>(GetGValue(c)) << 8) | GetBValue(c) |
           (static_cast<TPixel>(Alpha) << 24);
}
constexpr COLORREF PixelToColor(TPixel p)
{
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// System colours. The values are the platform's indexes; the class library
// encodes them as colours with the high byte set (clBtnFace = 0xFF00000F).
enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    COLOR_ENDCOLORS = 30
};
// The classic scheme's colour of a system colour index (0 for unknown ones).
COLORREF GetSysColor(int Index);
// Test model: changes one system colour; ResetSysColors restores the scheme.
void SetSysColor(int Index, COLORREF Color);
void ResetSysColors();

// ---------------------------------------------------------------- geometry

struct POINT
{
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT &, const POINT &) = default;
};
struct SIZE
{
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE &, const SIZE &) = default;
};
struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT &, const RECT &) = default;
};

inline RECT MakeRect(LONG l, LONG t, LONG r, LONG b)
{
    return RECT{l, t, r, b};
}
BOOL SetRect(RECT *R, int Left, int Top, int Right, int Bottom);
BOOL SetRectEmpty(RECT *R);
BOOL IsRectEmpty(const RECT *R);
BOOL EqualRect(const RECT *A, const RECT *B);
BOOL PtInRect(const RECT *R, POINT P);
BOOL OffsetRect(RECT *R, int Dx, int Dy);
BOOL InflateRect(RECT *R, int Dx, int Dy);
// Both return FALSE (and an empty result) when the result is empty.
BOOL IntersectRect(RECT *Dest, const RECT *A, const RECT *B);
BOOL UnionRect(RECT *Dest, const RECT *A, const RECT *B);

// ---------------------------------------------------------------- regions

// Region kinds (answers of CombineRgn, GetRgnBox, OffsetRgn, SelectClipRgn).
enum : int { ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

// A set of pixels kept as horizontal bands, each a sorted list of disjoint
// half-open spans [x1, x2). Bands are sorted, disjoint and never empty;
// neighbouring bands with equal spans are merged, so equal sets compare equal.
class TRegionData
{
public:
    struct Band
    {
        int Top = 0;
        int Bottom = 0;
        std::vector<std::pair<int, int>> Spans;
        friend bool operator==(const Band &, const Band &) = default;
    };
    TRegionData() = default;
    static TRegionData FromRect(const RECT &R);
    static TRegionData FromRows(int Top, const std::vector<std::pair<int, int>> &RowSpans);
    // Rows of sorted, disjoint spans from row Top down.
    static TRegionData FromSpanRows(int Top, const std::vector<std::vector<std::pair<int, int>>> &Rows);
    static TRegionData Combine(const TRegionData &A, const TRegionData &B, int Mode);
    void Offset(int Dx, int Dy);
    bool Contains(int X, int Y) const;
    bool Empty() const { return FBands.empty(); }
    RECT Box() const;
    int Kind() const; // NULLREGION, SIMPLEREGION or COMPLEXREGION
    // The spans of row Y (nullptr when the row is empty).
    const std::vector<std::pair<int, int>> *RowSpans(int Y) const;
    const std::vector<Band> &Bands() const { return FBands; }
    friend bool operator==(const TRegionData &, const TRegionData &) = default;

private:
    void Normalize();
    std::vector<Band> FBands;
};

// Region handles: owned by the caller until DeleteObject (or until a window
// takes one with its window region).
struct TRegionObject;
using HRGN = TRegionObject *;
HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom);
HRGN CreateRectRgnIndirect(const RECT *R);
// Rounded rectangle: corners are quarter ellipses of WidthEllipse x
// HeightEllipse, with the same pixel rules as the canvas's RoundRect fill.
HRGN CreateRoundRectRgn(int Left, int Top, int Right, int Bottom, int WidthEllipse, int HeightEllipse);
HRGN CreateEllipticRgn(int Left, int Top, int Right, int Bottom);
// Alternate-fill polygon region (same rule as Polygon).
HRGN CreatePolygonRgn(const POINT *Points, int Count);
int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode);
int OffsetRgn(HRGN Rgn, int Dx, int Dy);
BOOL PtInRegion(HRGN Rgn, int X, int Y);
BOOL EqualRgn(HRGN A, HRGN B);
int GetRgnBox(HRGN Rgn, RECT *R);
BOOL SetRectRgn(HRGN Rgn, int Left, int Top, int Right, int Bottom);
// The region's pixel set (for the window system and tests).
const TRegionData *RegionData(HRGN Rgn);
BOOL DeleteObject(HRGN Rgn);
// Number of region handles alive (leak checks in tests).
size_t LiveRegionCount();

// ---------------------------------------------------------------- surfaces

// The largest surface (pixels); asking for more raises std::bad_alloc (the
// class library checks the size first and raises its EOutOfMemory).
constexpr int64_t MaxSurfacePixels = int64_t(1) << 26;

// The pixel store of a surface: zeroed memory whose large blocks come
// straight from the system as pages that cost nothing until first written.
// Every top-level window has a surface of its size from its creation on;
// the many forms made at start-up and shown later, or never, neither fill
// nor hold theirs until something paints there.
class TPixelStore
{
public:
    TPixelStore() = default;
    explicit TPixelStore(size_t Count);
    TPixelStore(const TPixelStore &Other);
    TPixelStore(TPixelStore &&Other) noexcept { Swap(Other); }
    TPixelStore &operator=(TPixelStore Other) noexcept
    {
        Swap(Other);
        return *this;
    }
    ~TPixelStore();
    // Writable access counts as written: until then the store is all zero
    // and copies and resizes need not read (and so fault in) its pages.
    TPixel *data()
    {
        FWritten = true;
        return FData;
    }
    const TPixel *data() const { return FData; }
    size_t size() const { return FCount; }
    bool Written() const { return FWritten; }
    TPixel *begin() { return data(); }
    TPixel *end() { return data() + FCount; }
    friend bool operator==(const TPixelStore &A, const TPixelStore &B);

private:
    void Swap(TPixelStore &Other) noexcept
    {
        std::swap(FData, Other.FData);
        std::swap(FCount, Other.FCount);
        std::swap(FMapped, Other.FMapped);
        std::swap(FWritten, Other.FWritten);
    }
    TPixel *FData = nullptr;
    size_t FCount = 0;
    bool FMapped = false;
    bool FWritten = false;
};

// 32-bit B G R A pixels, rows top-down, no padding.
class TSurface
{
public:
    TSurface() = default;
    TSurface(int Width, int Height) { SetSize(Width, Height); }
    // Negative sizes count as 0; raises std::bad_alloc over MaxSurfacePixels.
    // New pixels are 0; kept pixels keep their place (top-left anchored).
    void SetSize(int Width, int Height);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TPixel *Row(int Y) { return FBits.data() + static_cast<size_t>(Y) * FWidth; }
    const TPixel *Row(int Y) const { return FBits.data() + static_cast<size_t>(Y) * FWidth; }
    TPixel *Bits() { return FBits.data(); }
    const TPixel *Bits() const { return FBits.data(); }
    void Fill(TPixel Value);
    friend bool operator==(const TSurface &, const TSurface &) = default;

private:
    int FWidth = 0;
    int FHeight = 0;
    TPixelStore FBits;
};

// ---------------------------------------------------------------- drawing state

// Binary raster operations (pen and brush drawing).
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};

// Ternary raster operations of BitBlt / StretchBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Stretch modes.
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Pen styles (cosmetic pens).
enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6
};
// Brush styles.
enum : int { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1 };

// DrawText formats.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

struct BLENDFUNCTION
{
    BYTE BlendOp = 0; // AC_SRC_OVER
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0; // AC_SRC_ALPHA for per-pixel (premultiplied) alpha
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

// Font description, the platform's logical font.
constexpr int LF_FACESIZE = 32;
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, GB2312_CHARSET = 134, OEM_CHARSET = 255 };
enum : LONG { FW_NORMAL = 400, FW_BOLD = 700 };
struct LOGFONTA
{
    LONG lfHeight = 0; // < 0: character (em) height in pixels; > 0: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {}; // GBK
};

struct TEXTMETRICA
{
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

class TFontFace; // win/WinFont.h

// ---------------------------------------------------------------- device contexts

// A device context: draws on a surface it does not own, with a viewport
// origin (logical + origin = device), a clip region in device coordinates,
// the current pen, brush, font and text settings, and a stack of saved states.
class TDeviceContext
{
public:
    struct TPen
    {
        int Style = PS_SOLID;
        int Width = 1;
        COLORREF Color = 0;
    };
    struct TBrush
    {
        int Style = BS_SOLID;
        COLORREF Color = 0xFFFFFF;
    };
    explicit TDeviceContext(TSurface *Surface = nullptr) : FSurface(Surface) {}
    TDeviceContext(const TDeviceContext &) = delete;
    TDeviceContext &operator=(const TDeviceContext &) = delete;
    ~TDeviceContext();

    TSurface *Surface() const { return FSurface; }
    void SelectFont(const LOGFONTA &Font);
    // The face of the selected font (the default font when none).
    std::shared_ptr<TFontFace> FontFace() const;
    // A new target resets the clip region (states saved earlier stay).
    void SetSurface(TSurface *Surface);

    struct TState
    {
        POINT ViewportOrg;
        std::optional<TRegionData> Clip; // device coordinates; none = whole surface
        TPen Pen;
        TBrush Brush;
        // The selected font; its face is made on first use (text calls).
        LOGFONTA LogFont;
        bool FontSelected = false;
        mutable std::shared_ptr<TFontFace> Face;
        COLORREF TextColor = 0;
        COLORREF BkColor = 0xFFFFFF;
        int BkMode = OPAQUE;
        int Rop2 = R2_COPYPEN;
        int StretchMode = BLACKONWHITE;
        POINT PenPos;
    };
    TState &State() { return FState; }
    const TState &State() const { return FState; }
    int Save();              // returns the new depth (>= 1)
    bool Restore(int Level); // Level < 0: relative to the top (-1 = last saved)

    // Device-space clip: every pixel written passes through this.
    // Calls F(y, x1, x2) for each visible piece of the device span [x1, x2) of row y.
    template <class F> void ClipSpan(int Y, int X1, int X2, F &&Fn) const;
    bool Visible(int X, int Y) const;
    RECT ClipBox() const; // device coordinates, the surface ∩ clip region

    // --- primitives in logical coordinates (the raster rules are in WinGdi.cpp)
    void FillRectColor(const RECT &R, COLORREF Color); // brush-free solid fill, R2_COPYPEN
    void FillRectBrush(const RECT &R);                 // with the current brush and Rop2
    void FrameRectColor(const RECT &R, COLORREF Color);
    void Rectangle(int L, int T, int R, int B);
    void RoundRect(int L, int T, int R, int B, int W, int H);
    void Ellipse(int L, int T, int R, int B);
    void MoveTo(int X, int Y) { FState.PenPos = POINT{X, Y}; }
    void LineTo(int X, int Y);
    void Polyline(const POINT *Points, int Count);
    void Polygon(const POINT *Points, int Count);
    void SetPixel(int X, int Y, COLORREF Color);
    COLORREF GetPixel(int X, int Y) const; // CLR_INVALID outside the surface or the clip
    void InvertRect(const RECT &R);
    void DrawFocusRect(const RECT &R);

    // --- text (GBK), in win/WinFont.cpp
    void TextOut(int X, int Y, std::string_view Text);
    SIZE TextExtent(std::string_view Text) const;
    TEXTMETRICA TextMetrics() const;
    int DrawText(std::string_view Text, RECT *R, UINT Format);

    // Writes one device pixel through Rop2 (alpha 0), clipped.
    void PlotDevice(int X, int Y, COLORREF Color);
    // Fills the device span [X1, X2) of row Y through Rop2 (alpha 0), clipped.
    void SpanDevice(int Y, int X1, int X2, COLORREF Color, int Rop2);
    // Blends Color onto one device pixel with coverage 0..255 (text), clipped.
    void BlendDevice(int X, int Y, COLORREF Color, int Coverage);

private:
    void PenLine(int X0, int Y0, int X1, int Y1, int &DotPhase);
    void PenPixel(int X, int Y, int &DotPhase);
    void FillRows(int Top, const std::vector<std::pair<int, int>> &Rows, COLORREF Color, int Rop2);
    void DrawText1(std::string_view Text, RECT *R, UINT Format, int &Height);

    TSurface *FSurface = nullptr;
    TState FState;
    std::vector<TState> FSaved;
};
using HDC = TDeviceContext *;

// ---------------------------------------------------------------- GDI calls
// (HDC may not be null; coordinates are logical unless noted)

int SaveDC(HDC Dc);
BOOL RestoreDC(HDC Dc, int SavedDC);
BOOL SetViewportOrgEx(HDC Dc, int X, int Y, POINT *Old);
BOOL GetViewportOrgEx(HDC Dc, POINT *Origin);
BOOL OffsetViewportOrgEx(HDC Dc, int Dx, int Dy, POINT *Old);
int IntersectClipRect(HDC Dc, int Left, int Top, int Right, int Bottom);
int ExcludeClipRect(HDC Dc, int Left, int Top, int Right, int Bottom);
int SelectClipRgn(HDC Dc, HRGN Rgn); // device coordinates; null removes the clip
int ExtSelectClipRgn(HDC Dc, HRGN Rgn, int Mode);
int GetClipBox(HDC Dc, RECT *R);         // logical coordinates
int SetStretchBltMode(HDC Dc, int Mode); // returns the previous mode
int GetStretchBltMode(HDC Dc);
int SetBkMode(HDC Dc, int Mode);
COLORREF SetBkColor(HDC Dc, COLORREF Color);
COLORREF SetTextColor(HDC Dc, COLORREF Color);
int SetROP2(HDC Dc, int Rop2);
COLORREF SetPixel(HDC Dc, int X, int Y, COLORREF Color);
COLORREF GetPixel(HDC Dc, int X, int Y);
int FillRect(HDC Dc, const RECT *R, COLORREF Color); // solid colour in place of a brush handle
int FrameRect(HDC Dc, const RECT *R, COLORREF Color);
BOOL InvertRect(HDC Dc, const RECT *R);
BOOL DrawFocusRect(HDC Dc, const RECT *R);

// Blits. The source rectangle is clipped to the source surface (pixels
// outside it are not drawn), the destination by the destination's clip.
BOOL BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, DWORD Rop);
BOOL PatBlt(HDC Dest, int X, int Y, int Width, int Height, DWORD Rop);
BOOL StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                DWORD Rop);
// Copies the source but leaves destination pixels where the source colour is Key.
BOOL TransparentBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth,
                    int SrcHeight, COLORREF Key);
// Source over destination; with AC_SRC_ALPHA the source is premultiplied.
BOOL AlphaBlend(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                BLENDFUNCTION Blend);

// Surface-level blits (no DC state on the source side), used by the above.
// Src rectangle in source pixels, destination rectangle in Dest's logical space.
void StretchSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect, DWORD Rop,
                    int StretchMode);
void TransparentSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect,
                        COLORREF Key);
void AlphaSurface(TDeviceContext &Dest, const RECT &DestRect, const TSurface &Src, const RECT &SrcRect,
                  BLENDFUNCTION Blend);

// Device capabilities: 96 pixels per inch, 32 bits per pixel, and the
// primary screen's size (the surface's size for a context with one).
enum : int { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88, LOGPIXELSY = 90 };
int GetDeviceCaps(HDC Dc, int Index);

int DrawTextA(HDC Dc, const char *Text, int Count, RECT *R, UINT Format);
BOOL TextOutA(HDC Dc, int X, int Y, const char *Text, int Count);
BOOL GetTextExtentPoint32A(HDC Dc, const char *Text, int Count, SIZE *Size);
BOOL GetTextMetricsA(HDC Dc, TEXTMETRICA *Metrics);

// ---------------------------------------------------------------- inline parts

template <class F> void TDeviceContext::ClipSpan(int Y, int X1, int X2, F &&Fn) const
{
    if (!FSurface || Y < 0 || Y >= FSurface->Height())
        return;
    if (X1 < 0)
        X1 = 0;
    if (X2 > FSurface->Width())
        X2 = FSurface->Width();
    if (X1 >= X2)
        return;
    if (!FState.Clip) {
        Fn(Y, X1, X2);
        return;
    }
    const auto *spans = FState.Clip->RowSpans(Y);
    if (!spans)
        return;
    for (const auto &s : *spans) {
        if (s.first >= X2)
            break;
        int a = s.first > X1 ? s.first : X1;
        int b = s.second < X2 ? s.second : X2;
        if (a < b)
            Fn(Y, a, b);
    }
}

} // namespace win

// The screen model, version and locale answers live in their own unit.
#include "win/WinScreen.h"
