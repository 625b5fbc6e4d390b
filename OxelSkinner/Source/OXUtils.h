// The routines every skinned control draws with: skin image elements by
// their mode (plain, tiled, stretched, sliced) with or without a colour key,
// gradients and colour arithmetic, the design-time placeholder, and the small
// text, name-path and geometry helpers shared with the client.
//
// A graphic handed to the drawing routines is a platform bitmap or the
// engine's PNG picture; others are skipped. Source rectangles are clipped to
// their graphic, so a skin cannot make a routine read outside an image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OXSkinMgr.h"
#include "vcl/Graphics.h"

namespace vcl {
class TControl;
class TCustomControl;
} // namespace vcl

namespace ox {

class TPNGImage;

// ---------------------------------------------------------------- graphics tests

bool IsBitmapGraphic(const vcl::TGraphic *Graphic);
bool IsPNGGraphic(const vcl::TGraphic *Graphic);
// The engine's PNG picture behind a graphic, or nullptr.
const TPNGImage *PNGOfGraphic(const vcl::TGraphic *Graphic);
bool IsGraphicEmpty(const vcl::TGraphic *Graphic);
bool IsEmptyOrNotBitmap(const vcl::TGraphic *Graphic);
void SetGraphicSize(vcl::TGraphic *Graphic, int Width, int Height);

// ---------------------------------------------------------------- drawing

// Bitmap: Src onto Dest (scaled when the sizes differ). PNG: Src drawn
// unscaled with its alpha at Dest's top-left. Others: nothing.
void DrawGraphicRect(vcl::TCanvas *Canvas, const vcl::TRect &Dest, vcl::TGraphic *Graphic, const vcl::TRect &Src);
// Fills Dest with unscaled copies of Src from Dest's top-left; the last
// column and row are cut.
void TileGraphicRect(vcl::TCanvas *Canvas, const vcl::TRect &Dest, vcl::TGraphic *Graphic, const vcl::TRect &Src);
// Bitmaps only; any other graphic raises "PNG does not support stretch".
void StretchGraphicRect(vcl::TCanvas *Canvas, const vcl::TRect &Dest, vcl::TGraphic *Graphic, bool Smooth,
                        const vcl::TRect &Src);
void DrawSlicedGraphic(vcl::TCanvas *Canvas, const vcl::TRect &Dest, vcl::TGraphic *Graphic, const vcl::TRect &Src,
                       const TSliceRule &Rule);
void DrawImageElement(vcl::TCanvas *Canvas, const vcl::TRect &Dest, const TSkinImageElement &Element);
void DrawBitmapRectTransparent(vcl::TCanvas *Canvas, int X, int Y, vcl::TColor TransColor, const vcl::TRect &Src,
                               vcl::TBitmap *Bitmap);
void MakeBitmapTransparent(vcl::TBitmap *Bitmap, vcl::TColor Color);
void ResizeBitmap(vcl::TBitmap *Bitmap, int NewWidth, int NewHeight, bool Smooth);
// Paints the part of the control's parent under the control into Dc (the
// parent gets WM_ERASEBKGND and WM_PAINT with Dc); nothing without a parent.
void DrawParentBackground(vcl::TControl *Control, win::HDC Dc);
// Paints the element over the whole (visible) control through one temporary
// bitmap, over the parent's background when the element has a colour key or
// is a PNG.
void PaintSkinImage(vcl::TCustomControl *Control, const TSkinImageElement &Element);
// The design-time placeholder of a skinned control.
void DrawDesignFrame(vcl::TControl *Control);
void DrawDesignRect(vcl::TControl *Control, const vcl::TRect &Rect);
// Direction 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to
// top, 4 top-left to bottom-right, 5 top-right to bottom-left, 6 bottom-left
// to top-right, 7 bottom-right to top-left.
void FillGradientRect(vcl::TCanvas *Canvas, const vcl::TRect &Rect, vcl::TColor Color1, vcl::TColor Color2,
                      uint8_t Direction);

// ---------------------------------------------------------------- colours and numbers

vcl::TColor RGBClamped(int R, int G, int B);
void SplitRGB(vcl::TColor Color, int &R, int &G, int &B);
vcl::TColor BlendColors(vcl::TColor Color1, vcl::TColor Color2, int Percent);
inline int MinOf(int A, int B)
{
    return A < B ? A : B;
}
inline int MaxOf(int A, int B)
{
    return A > B ? A : B;
}
// Max below Min is an assertion failure.
int ClampValue(int Value, int Min, int Max);
inline void SwapInt(int &A, int &B)
{
    int t = A;
    A = B;
    B = t;
}
inline int RectWidth(const vcl::TRect &R)
{
    return R.Right - R.Left;
}
inline int RectHeight(const vcl::TRect &R)
{
    return R.Bottom - R.Top;
}
void GetCursorPoint(vcl::TPoint &P);

// ---------------------------------------------------------------- operating system

// 1..4 for the 9x family (4.0, 4.10, 4.10 second edition, 4.90), 5..8 for
// NT 4 and older, 5.0, 5.1, 5.2; 0 for anything else, every version from 6
// on included, and when the query fails.
uint8_t GetOSVersionCode();
// The code, read once when the engine starts.
extern uint8_t OSVersionCode;

// ---------------------------------------------------------------- texts and name paths

void SplitToStrings(const std::string &Text, char Delimiter, std::vector<std::string> &List);
TNamePath SplitNamePath(const std::string &Text);
std::string JoinNamePath(const TNamePath &Parts);
TNamePath ConcatNamePaths(const TNamePath &A, const TNamePath &B);
std::string RemoveAccelChars(const std::string &Caption);
std::string ExtractFileNameNoExt(const std::string &Path);
template <class T> T IfThenVariant(bool Condition, const T &A, const T &B)
{
    return Condition ? A : B;
}
[[noreturn]] void RaiseSkinError(const std::string &Message);
template <class... Args> [[noreturn]] void RaiseSkinErrorFmt(const char *Fmt, const Args &...args)
{
    RaiseSkinError(vcl::Format(Fmt, args...));
}

} // namespace ox
