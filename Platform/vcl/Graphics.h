// The class library's graphics: colours, fonts, pens and brushes, the canvas
// over a device context, the abstract graphic, pictures with their file-format
// registry, bitmaps (1, 4, 8, 24 and 32 bits per pixel, BMP files) and icons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Component.h"
#include "vcl/SysUtils.h"
#include "win/WinClipboard.h"
#include "win/WinGdi.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
VCL_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---------------------------------------------------------------- colours

// 0x00BBGGRR, or a system colour: 0xFF000000 | index (negative as an int).
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor SysColor(int Index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(Index));
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = SysColor(win::COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColor(win::COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColor(win::COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColor(win::COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColor(win::COLOR_MENU);
constexpr TColor clWindow = SysColor(win::COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColor(win::COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColor(win::COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColor(win::COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColor(win::COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColor(win::COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColor(win::COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColor(win::COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColor(win::COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(win::COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColor(win::COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColor(win::COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColor(win::COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColor(win::COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColor(win::COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColor(win::COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColor(win::COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColor(win::COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColor(win::COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColor(win::COLOR_INFOBK);
constexpr TColor clHotLight = SysColor(win::COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SysColor(win::COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SysColor(win::COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SysColor(win::COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SysColor(win::COLOR_MENUBAR);

// The RGB value of a colour (system colours resolved; high byte dropped).
win::COLORREF ColorToRGB(TColor Color);

// ---------------------------------------------------------------- geometry

struct TPoint
{
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint &, const TPoint &) = default;
    operator win::POINT() const { return win::POINT{X, Y}; }
};

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    TRect() = default;
    TRect(int L, int T, int R, int B) : Left(L), Top(T), Right(R), Bottom(B) {}
    TRect(const win::RECT &R) : Left(R.left), Top(R.top), Right(R.right), Bottom(R.bottom) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect &, const TRect &) = default;
    operator win::RECT() const { return win::RECT{Left, Top, Right, Bottom}; }
};

inline TPoint Point(int X, int Y)
{
    return TPoint{X, Y};
}
inline TRect Rect(int Left, int Top, int Right, int Bottom)
{
    return TRect(Left, Top, Right, Bottom);
}
inline TRect Bounds(int Left, int Top, int Width, int Height)
{
    return TRect(Left, Top, Left + Width, Top + Height);
}

// ---------------------------------------------------------------- pens, brushes, fonts

class TGraphicsObject : public TPersistent
{
public:
    VCL_CLASS(TGraphicsObject)
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject
{
public:
    VCL_CLASS(TPen)
    void Assign(TPersistent *Source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value); // at least 1
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode Value);

private:
    TColor FColor = clBlack;
    TPenStyle FStyle = psSolid;
    int FWidth = 1;
    TPenMode FMode = pmCopy;
};

// Solid and clear brushes draw; the hatch styles fill as solid.
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject
{
public:
    VCL_CLASS(TBrush)
    void Assign(TPersistent *Source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value); // a brush of colour clNone is clear
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle Value);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles.
class TFontStyles
{
public:
    TFontStyles() = default;
    TFontStyles(std::initializer_list<TFontStyle> L)
    {
        for (auto s : L)
            FBits |= 1u << s;
    }
    bool Contains(TFontStyle S) const { return (FBits >> S) & 1u; }
    TFontStyles &operator<<(TFontStyle S)
    {
        FBits |= 1u << S;
        return *this;
    }
    TFontStyles &operator>>(TFontStyle S)
    {
        FBits &= ~(1u << S);
        return *this;
    }
    bool Empty() const { return FBits == 0; }
    friend bool operator==(const TFontStyles &, const TFontStyles &) = default;

private:
    unsigned FBits = 0;
};

enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

// A font by name (GBK), size in points at 96 pixels per inch (or a height
// in pixels: negative for the character height, positive for the cell),
// charset, style and colour. New fonts are "Tahoma" 8 pt, clWindowText.
class TFont : public TGraphicsObject
{
public:
    static constexpr int PixelsPerInch = 96;
    VCL_CLASS(TFont)
    void Assign(TPersistent *Source) override;
    const std::string &Name() const { return FName; }
    void SetName(const std::string &Value);
    int Size() const; // points (rounded)
    void SetSize(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    win::LOGFONTA LogFont() const;
    // The face for drawing (faces are cached by the font engine).
    std::shared_ptr<win::TFontFace> Face() const;

protected:
    void Changed() override;

private:
    std::string FName = "Tahoma";
    int FHeight = -11;
    TFontCharset FCharset = win::DEFAULT_CHARSET;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    TFontPitch FPitch = fpDefault;
};

// ---------------------------------------------------------------- canvas

class TGraphic;

enum TCanvasStates : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
using TCopyMode = win::DWORD;
constexpr TCopyMode cmSrcCopy = win::SRCCOPY;
constexpr TCopyMode cmSrcPaint = win::SRCPAINT;
constexpr TCopyMode cmSrcAnd = win::SRCAND;
constexpr TCopyMode cmSrcInvert = win::SRCINVERT;
constexpr TCopyMode cmSrcErase = win::SRCERASE;
constexpr TCopyMode cmNotSrcCopy = win::NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = win::NOTSRCERASE;
constexpr TCopyMode cmMergeCopy = win::MERGECOPY;
constexpr TCopyMode cmMergePaint = win::MERGEPAINT;
constexpr TCopyMode cmPatCopy = win::PATCOPY;
constexpr TCopyMode cmPatPaint = win::PATPAINT;
constexpr TCopyMode cmPatInvert = win::PATINVERT;
constexpr TCopyMode cmDstInvert = win::DSTINVERT;
constexpr TCopyMode cmBlackness = win::BLACKNESS;
constexpr TCopyMode cmWhiteness = win::WHITENESS;

// A canvas draws on a device context with its pen, brush and font, which it
// selects into the context whenever they change. Handle() gives the context
// for the platform's drawing calls (DrawText, BitBlt...) with those selected.
// A canvas either wraps a context it is given (SetHandle) or, in descendants,
// creates its own (the bitmap's canvas).
class TCanvas : public TPersistent
{
public:
    TCanvas();
    ~TCanvas() override;
    VCL_CLASS(TCanvas)

    win::HDC Handle();
    void SetHandle(win::HDC Value);
    bool HandleAllocated() const { return FHandle != nullptr; }

    TFont *Font() const { return FFont.get(); }
    TPen *Pen() const { return FPen.get(); }
    TBrush *Brush() const { return FBrush.get(); }
    void SetFont(TFont *Value) { FFont->Assign(Value); }
    void SetPen(TPen *Value) { FPen->Assign(Value); }
    void SetBrush(TBrush *Value) { FBrush->Assign(Value); }
    TCopyMode CopyMode = cmSrcCopy;

    void FillRect(const TRect &R);
    void FrameRect(const TRect &R); // in the brush colour
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect &R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Ellipse(const TRect &R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void Polyline(const std::vector<TPoint> &Points);
    void Polygon(const std::vector<TPoint> &Points);
    TColor Pixels(int X, int Y);
    void SetPixel(int X, int Y, TColor Color);
    TPoint PenPos();
    void SetPenPos(TPoint P) { MoveTo(P.X, P.Y); }
    void DrawFocusRect(const TRect &R);

    void Draw(int X, int Y, TGraphic *Graphic);
    void StretchDraw(const TRect &R, TGraphic *Graphic);
    // Copies Source of another canvas onto Dest with CopyMode (scaled when
    // the sizes differ, by the context's stretch mode).
    void CopyRect(const TRect &Dest, TCanvas *Canvas, const TRect &Source);
    void BrushCopy(const TRect &Dest, class TBitmap *Bitmap, const TRect &Source, TColor Color);

    // Text (GBK). TextOut moves the pen position to the end of the text.
    void TextOut(int X, int Y, const std::string &Text);
    void TextRect(const TRect &R, int X, int Y, const std::string &Text);
    win::SIZE TextExtent(const std::string &Text);
    int TextWidth(const std::string &Text) { return TextExtent(Text).cx; }
    int TextHeight(const std::string &Text) { return TextExtent(Text).cy; }

    // The clip box in logical coordinates.
    TRect ClipRect();
    void Lock() {}
    void Unlock() {}
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    // Descendants create their context here (called by Handle()).
    virtual void CreateHandle() {}
    // Called before every drawing operation and before the handle is given
    // out (the bitmap's canvas brings its pixels up to date here).
    virtual void RequiredHandle() {}
    virtual void Changing();
    virtual void Changed();
    void SelectObjects();

private:
    void FontChanged();
    void PenChanged();
    void BrushChanged();

    win::HDC FHandle = nullptr;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
};

// ---------------------------------------------------------------- graphics

// The abstract graphic: draws itself, has a size, loads and saves through
// streams and files, and reports changes through OnChange.
class TGraphic : public TPersistent
{
public:
    VCL_CLASS(TGraphic)
    virtual void Draw(TCanvas *ACanvas, const TRect &Rect) = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;
    virtual void SetSize(int AWidth, int AHeight);
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    virtual void LoadFromStream(TStream *Stream) = 0;
    virtual void SaveToStream(TStream *Stream) = 0;
    void LoadFromFile(const std::string &FileName);
    void SaveToFile(const std::string &FileName);
    // The clipboard form (win/WinClipboard.h): a format and a new block that
    // the caller hands to the clipboard or frees; loading reads a block the
    // caller keeps. Bitmaps use CF_BITMAP; the base raises
    // EInvalidGraphicOperation "Clipboard does not support <class>".
    virtual void LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData);
    virtual void SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    virtual void Changed(TObject *Sender);
    TNotifyEvent OnChange;

protected:
    bool FTransparent = false;
    bool FModified = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// A picture holds one graphic of any registered class.
class TPicture : public TPersistent
{
public:
    TPicture();
    ~TPicture() override;
    VCL_CLASS(TPicture)
    TGraphic *Graphic() const { return FGraphic.get(); }
    // Takes a copy of Value (a new graphic of the same class that assigns it);
    // null empties the picture.
    void SetGraphic(TGraphic *Value);
    // Hands over ownership of a graphic.
    void TakeGraphic(std::unique_ptr<TGraphic> Value);
    // The bitmap, created (replacing any other graphic) when the picture does
    // not hold one.
    class TBitmap *Bitmap();
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    // Loads by the file's extension; raises EInvalidGraphic
    // "Unknown picture file extension (.%s)" for unregistered ones.
    void LoadFromFile(const std::string &FileName);
    void SaveToFile(const std::string &FileName);
    void Assign(TPersistent *Source) override;
    TNotifyEvent OnChange;

    // The format registry: the class registered last for an extension
    // (without the dot, any case) serves it. ClassName identifies the class
    // for SetGraphic copies and unregistering.
    static void RegisterFileFormat(const std::string &Extension, const std::string &Description,
                                   const std::string &GraphicClassName, TGraphicFactory Factory);
    static void UnregisterGraphicClass(const std::string &GraphicClassName);
    static TGraphicFactory FindFileFormat(const std::string &Extension);
    static TGraphicFactory FindGraphicClass(const std::string &GraphicClassName);
    // "All (*.bmp;...)|..." filter text of the registered formats.
    static std::string GraphicFilter();

protected:
    void Changed(TObject *Sender);

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// ---------------------------------------------------------------- bitmaps

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

struct TRGBQuad
{
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    friend bool operator==(const TRGBQuad &, const TRGBQuad &) = default;
};

class TBitmap;
struct TDibImage;

class TBitmapCanvas : public TCanvas
{
public:
    explicit TBitmapCanvas(TBitmap *Bitmap);
    ~TBitmapCanvas() override;

protected:
    void CreateHandle() override;
    void RequiredHandle() override;

private:
    friend class TBitmap;
    TBitmap *FBitmap;
    std::unique_ptr<win::TDeviceContext> FDc;
};

// A bitmap keeps its pixels in its pixel format (scan lines of 1, 4, 8, 24
// or 32 bits, rows top-down, each padded to 4 bytes, with a colour table for
// the first three) and draws through a 32-bit surface; the two are brought
// in line whenever the other is used. pfDevice, pf15bit, pf16bit and
// pfCustom keep 32 bits. New bitmaps are 0 x 0, pfDevice.
class TBitmap : public TGraphic
{
public:
    TBitmap();
    ~TBitmap() override;
    VCL_CLASS(TBitmap)

    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, const TRect &Rect) override;
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int Value) override { SetSize(Value, FHeight); }
    void SetHeight(int Value) override { SetSize(FWidth, Value); }
    // Keeps the pixels that stay inside; new pixels are black (alpha 0).
    void SetSize(int AWidth, int AHeight) override;
    void LoadFromStream(TStream *Stream) override; // BMP
    void SaveToStream(TStream *Stream) override;   // BMP in the pixel format
    // BMP bytes directly.
    void LoadFromBytes(const uint8_t *Data, size_t Size);
    std::string SaveToBytes();

    TCanvas *Canvas();
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels (indexed formats take the nearest colour of the
    // colour table, which a new indexed format initialises to the default).
    void SetPixelFormat(TPixelFormat Value);
    TBitmapHandleType HandleType() const { return FHandleType; }
    void SetHandleType(TBitmapHandleType Value) { FHandleType = Value; }
    int BitsPerPixel() const;
    int BytesPerScanLine() const;
    // Row Row (0 = top) in the pixel format; raises EInvalidGraphicOperation
    // "Scan line index out of range" outside 0..Height-1.
    void *ScanLine(int Row);

    // Transparent drawing leaves the destination where the bitmap has its
    // transparent colour: with tmAuto the colour of the bottom-left pixel,
    // with tmFixed TransparentColor (setting it switches to tmFixed).
    TColor TransparentColor();
    void SetTransparentColor(TColor Value);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value);
    // 32-bit bitmaps with afDefined (straight) or afPremultiplied alpha are
    // alpha-blended when drawn.
    TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
    void SetAlphaFormat(TAlphaFormat Value);

    bool Monochrome() const;
    void SetMonochrome(bool Value); // pf1bit with black and white, or back to pfDevice

    // The colour table (pf1bit, pf4bit, pf8bit), and the index of the entry
    // nearest to a colour (squared RGB distance; the first of equals).
    const std::vector<TRGBQuad> &Palette() const { return FPalette; }
    void SetPalette(const std::vector<TRGBQuad> &Value);
    int NearestPaletteIndex(TColor Color) const;

    // Turns the bitmap into a monochrome mask: pixels of TransparentColor
    // become white (1), all others black (0).
    void Mask(TColor TransparentColor);

    // The 32-bit pixels (brought up to date first), for fast drawing code.
    win::TSurface &Surface();
    // Takes Pixels as the whole picture, in the current pixel format: 24 and
    // 32 bits keep them as they are (24-bit rows are made from them at the
    // first scan-line access), indexed formats quantise them now.
    void TakeSurface(win::TSurface &&Pixels);
    // A packed DIB (header, colour table, rows: a BMP file without its file
    // header), CF_BITMAP's and CF_DIB's block; loading raises EInvalidGraphic
    // for a broken one and leaves the bitmap as it was.
    void LoadFromClipboardFormat(win::UINT AFormat, win::HANDLE AData) override;
    void SaveToClipboardFormat(win::UINT &AFormat, win::HANDLE &AData) override;
    void Dormant() {}
    void FreeImage() {}
    void ReleaseHandle() {}

private:
    friend class TBitmapCanvas;
    void HandleChanged(); // the canvas's context starts afresh (no clip) after a new size or content
    void SyncSurface();   // native -> surface when the native rows are newer
    void SyncNative();    // surface -> native when the surface is newer
    void AssignDib(TDibImage &&Image);
    bool IndirectFormat() const;
    void ResetPalette();

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    TBitmapHandleType FHandleType = bmDIB;
    win::TSurface FSurface;
    std::vector<uint8_t> FNative;
    std::vector<TRGBQuad> FPalette;
    bool FNativeNewer = false;
    bool FSurfaceNewer = false;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    TAlphaFormat FAlphaFormat = afIgnored;
    std::unique_ptr<TBitmapCanvas> FCanvas;
};

// ---------------------------------------------------------------- icons

// The platform's icon picture: the images of an ICO file, drawing the first
// (32-bit images with their alpha, others through their AND mask).
class TIcon : public TGraphic
{
public:
    TIcon() = default;
    ~TIcon() override;
    VCL_CLASS(TIcon)
    // The platform's handle of the current picture (win/WinIcon.h), made on
    // first use and replaced whenever the picture changes; null when empty.
    win::HICON Handle();
    void Changed(TObject *Sender) override;
    void Assign(TPersistent *Source) override;
    void Draw(TCanvas *ACanvas, const TRect &Rect) override;
    bool Empty() const override { return FData.empty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // Raise EInvalidGraphicOperation "Cannot change the size of an icon".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Raises EInvalidGraphic "Icon image is not valid" for anything but an
    // ICO stream whose images lie inside the data.
    void LoadFromStream(TStream *Stream) override;
    void SaveToStream(TStream *Stream) override;
    const std::string &Data() const { return FData; }
    // The first image's pixels, straight alpha (empty when there is none or
    // it cannot be read).
    win::TSurface Pixels() const;

private:
    void ReleaseHandle();
    std::string FData;
    int FWidth = 0;
    int FHeight = 0;
    win::HICON FHandle = nullptr;
};


} // namespace vcl
