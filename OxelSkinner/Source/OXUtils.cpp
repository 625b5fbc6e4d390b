/*
 * Holds the drawing, colour, text and system helpers that the skinned controls share. A skin
 * element is clipped to its image, then copied, tiled, stretched or sliced according to its mode,
 * and these paths end in DrawGraphicRect or a bitmap copy. Bitmaps go through the canvas, while
 * PNG pictures are blended in a temporary surface. Elements with a transparent colour are first
 * built in a temporary bitmap and then drawn with that colour left out. Name paths are dotted
 * texts split into parts, which the skin lookups use as keys.
 */
#include "OXUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OXOxelBitmap.h"
#include "OXPngGraphic.h"
#include "OXPngImage.h"
#include "vcl/Controls.h"
#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"
#include "win/WinGdi.h"

namespace ox {

using vcl::TBitmap;
using vcl::TCanvas;
using vcl::TColor;
using vcl::TGraphic;
using vcl::TRect;

// Filled during static initialisation; a static initialiser in another source file may still read
// 0 here.
uint8_t OSVersionCode = GetOSVersionCode();

// ---------------------------------------------------------------- graphics tests

bool IsBitmapGraphic(const TGraphic *Graphic)
{
    // The cast of a null pointer gives null, so a null graphic answers false.
    return dynamic_cast<const TBitmap *>(Graphic) != nullptr;
}

const TPNGImage *PNGOfGraphic(const TGraphic *Graphic)
{
    return detail::PngGraphic<TPNGImage>::Of(Graphic);
}

bool IsPNGGraphic(const TGraphic *Graphic)
{
    return PNGOfGraphic(Graphic) != nullptr;
}

bool IsGraphicEmpty(const TGraphic *Graphic)
{
    return !Graphic || Graphic->Empty();
}

bool IsEmptyOrNotBitmap(const TGraphic *Graphic)
{
    return IsGraphicEmpty(Graphic) || !IsBitmapGraphic(Graphic);
}

void SetGraphicSize(TGraphic *Graphic, int Width, int Height)
{
    Graphic->SetWidth(Width);
    Graphic->SetHeight(Height);
}

// ---------------------------------------------------------------- drawing

void DrawPngPart(TCanvas *Canvas, int X, int Y, const TPNGImage &Png, const TRect &Src)
{
    if (!Canvas || Png.GetEmpty())
        return;
    // Clip the source to the picture, moving the target with it.
    TRect s = Src;
    // The target moves by what is cut off, so the remaining pixels stay in place: with Src.Left =
    // -3 and X = 10, drawing starts at source column 0 and X = 13.
    if (s.Left < 0) {
        X -= s.Left;
        s.Left = 0;
    }
    if (s.Top < 0) {
        Y -= s.Top;
        s.Top = 0;
    }
    // Cutting the right and bottom edges needs no shift, as the upper-left corner does not change.
    s.Right = std::min(s.Right, Png.GetWidth());
    s.Bottom = std::min(s.Bottom, Png.GetHeight());
    if (s.IsEmpty())
        return;
    win::HDC dc = Canvas->Handle();
    if (!dc)
        return;
    // Blend in a copy of the target area, so the canvas's origin and clip
    // rule what is finally written.
    int w = s.Width(), h = s.Height();
    win::TSurface tmp(w, h);
    win::TDeviceContext tdc(&tmp);
    win::BitBlt(&tdc, 0, 0, w, h, dc, X, Y, win::SRCCOPY);
    Png.DrawPartOnto(tmp.Bits(), w, h, w, 0, 0, s.Left, s.Top, s.Right, s.Bottom);
    win::BitBlt(dc, X, Y, w, h, &tdc, 0, 0, win::SRCCOPY);
}

void DrawGraphicRect(TCanvas *Canvas, const TRect &Dest, TGraphic *Graphic, const TRect &Src)
{
    if (!Canvas || IsGraphicEmpty(Graphic))
        return;
    // The two kinds treat Dest differently. A bitmap is scaled to fill it, while a PNG is drawn
    // 1:1 from its upper-left corner and ignores its size. Other kinds of graphic draw nothing.
    if (auto *bmp = dynamic_cast<TBitmap *>(Graphic)) {
        Canvas->CopyRect(Dest, bmp->Canvas(), Src);
    } else if (const TPNGImage *png = PNGOfGraphic(Graphic)) {
        DrawPngPart(Canvas, Dest.Left, Dest.Top, *png, Src);
    }
}

void TileGraphicRect(TCanvas *Canvas, const TRect &Dest, TGraphic *Graphic, const TRect &Src)
{
    int w = Src.Width(), h = Src.Height();
    // A tile without width or height would never advance the loops below.
    if (w < 1 || h < 1 || IsGraphicEmpty(Graphic))
        return;
    // The counters are 64-bit so that adding a tile size near the top of the int range cannot
    // overflow and keep the loop running.
    for (int64_t y = Dest.Top; y < Dest.Bottom; y += h) {
        for (int64_t x = Dest.Left; x < Dest.Right; x += w) {
            // The last tile in a row or column is cut to the target and its source is cut alike,
            // so nothing is scaled: a width of 50 with tiles of 20 gives 20, 20 and 10.
            TRect tile(int(x), int(y), int(std::min<int64_t>(x + w, Dest.Right)),
                       int(std::min<int64_t>(y + h, Dest.Bottom)));
            TRect src(Src.Left, Src.Top, Src.Left + tile.Width(), Src.Top + tile.Height());
            DrawGraphicRect(Canvas, tile, Graphic, src);
        }
    }
}

void StretchGraphicRect(TCanvas *Canvas, const TRect &Dest, TGraphic *Graphic, bool Smooth, const TRect &Src)
{
    auto *bmp = dynamic_cast<TBitmap *>(Graphic);
    // Runs before the other checks, so a graphic that is not a bitmap, null included, raises even
    // where there would be nothing to draw. RaiseSkinError does not return, which is why bmp is
    // used unchecked below.
    if (!bmp)
        RaiseSkinError("PNG does not support stretch");
    if (!Canvas || Src.IsEmpty() || Dest.IsEmpty() || bmp->Empty())
        return;
    // ResizeBitmap works on a whole bitmap in place, so the part is copied out first. That also
    // leaves the skin's own bitmap unchanged.
    TBitmap tmp;
    tmp.SetSize(Src.Width(), Src.Height());
    tmp.Canvas()->CopyRect(TRect(0, 0, Src.Width(), Src.Height()), bmp->Canvas(), Src);
    ResizeBitmap(&tmp, Dest.Width(), Dest.Height(), Smooth);
    Canvas->CopyRect(Dest, tmp.Canvas(), TRect(0, 0, tmp.Width(), tmp.Height()));
}

namespace {

// A part of a sliced drawing: source and target relative to the top-left
// corners of Src and Dest.
void SlicePart(TCanvas *Canvas, const TRect &Dest, TGraphic *Graphic, const TRect &Src, const TRect &S, const TRect &D,
               bool Tiled)
{
    TRect s(Src.Left + S.Left, Src.Top + S.Top, Src.Left + S.Right, Src.Top + S.Bottom);
    TRect d(Dest.Left + D.Left, Dest.Top + D.Top, Dest.Left + D.Right, Dest.Top + D.Bottom);
    if (Tiled)
        TileGraphicRect(Canvas, d, Graphic, s);
    else
        DrawGraphicRect(Canvas, d, Graphic, s);
}

} // namespace

// Draws the ends at their own size and fills the space between them by repeating the middle, so
// borders keep their thickness at each target size.
void DrawSlicedGraphic(TCanvas *Canvas, const TRect &Dest, TGraphic *Graphic, const TRect &Src, const TSliceRule &Rule)
{
    const int SW = Src.Width(), SH = Src.Height(), DW = Dest.Width(), DH = Dest.Height();
    // Sizes come from the skin: each is limited to the source, so no part
    // reaches outside it.
    auto lim = [](int v, int max) { return std::clamp(v, 0, std::max(max, 0)); };
    auto part = [&](TRect S, TRect D, bool Tiled) { SlicePart(Canvas, Dest, Graphic, Src, S, D, Tiled); };
    switch (Rule.Kind) {
    case skHori: {
        // With a source width of 30, a head of 10, a tail of 5 and a target width of 100, the head
        // fills 0 to 10, the tail 95 to 100, and source columns 10 to 25 repeat over 10 to 95. The
        // height drawn is the source's, not the target's.
        int head = lim(Rule.Sizes[0], SW), tail = lim(Rule.Sizes[1], SW);
        if (head > 0)
            part(TRect(0, 0, head, SH), TRect(0, 0, head, SH), false);
        if (tail > 0)
            part(TRect(SW - tail, 0, SW, SH), TRect(DW - tail, 0, DW, SH), false);
        // If head and tail together use up the source, the middle has no width left and
        // TileGraphicRect draws nothing.
        part(TRect(head, 0, SW - tail, SH), TRect(head, 0, DW - tail, SH), true);
        break;
    }
    case skVert: {
        // The same scheme turned upright: the sizes are now top and bottom, and the width drawn is
        // the source's.
        int head = lim(Rule.Sizes[0], SH), tail = lim(Rule.Sizes[1], SH);
        if (head > 0)
            part(TRect(0, 0, SW, head), TRect(0, 0, SW, head), false);
        if (tail > 0)
            part(TRect(0, SH - tail, SW, SH), TRect(0, DH - tail, SW, DH), false);
        part(TRect(0, head, SW, SH - tail), TRect(0, head, SW, DH - tail), true);
        break;
    }
    case skHV: {
        // The four sizes are stored in the order left, right, top, bottom.
        int L = lim(Rule.Sizes[0], SW), R = lim(Rule.Sizes[1], SW);
        int T = lim(Rule.Sizes[2], SH), B = lim(Rule.Sizes[3], SH);
        part(TRect(0, 0, L, T), TRect(0, 0, L, T), false);
        part(TRect(SW - R, 0, SW, T), TRect(DW - R, 0, DW, T), false);
        part(TRect(0, SH - B, L, SH), TRect(0, DH - B, L, DH), false);
        part(TRect(SW - R, SH - B, SW, SH), TRect(DW - R, DH - B, DW, DH), false);
        // The corners are done. The top and bottom edges now repeat across, the side edges repeat
        // downwards, and the centre repeats both ways.
        part(TRect(L, 0, SW - R, T), TRect(L, 0, DW - R, T), true);
        part(TRect(L, SH - B, SW - R, SH), TRect(L, DH - B, DW - R, DH), true);
        part(TRect(0, T, L, SH - B), TRect(0, T, L, DH - B), true);
        part(TRect(SW - R, T, SW, SH - B), TRect(DW - R, T, DW, DH - B), true);
        part(TRect(L, T, SW - R, SH - B), TRect(L, T, DW - R, DH - B), true);
        break;
    }
    default:
        break;
    }
}

namespace {

void DrawByMode(TCanvas *Canvas, const TRect &Dest, const TSkinImageElement &E, const TRect &Src)
{
    switch (E.Mode) {
    case imNormal: {
        // Src equals the bounds when no clipping was needed. The whole target is then passed on,
        // and a bitmap is scaled to fill it.
        if (Src == E.Bounds) {
            DrawGraphicRect(Canvas, Dest, E.Graphic, Src);
            break;
        }
        // Bounds were clipped to the image: the destination is clipped by
        // the same amount, so what is left is copied 1:1, never stretched.
        TRect d(Dest.Left + (Src.Left - E.Bounds.Left), Dest.Top + (Src.Top - E.Bounds.Top), 0, 0);
        // Added in 64 bits, since the sum could pass the int range before the smaller value is
        // taken.
        d.Right = std::min<int64_t>(Dest.Right, int64_t(d.Left) + Src.Width());
        d.Bottom = std::min<int64_t>(Dest.Bottom, int64_t(d.Top) + Src.Height());
        if (d.IsEmpty())
            break;
        // The source is cut to the size of the clipped target, so both rectangles match and the
        // copy stays 1:1 when the target is the smaller one.
        DrawGraphicRect(Canvas, d, E.Graphic,
                        TRect(Src.Left, Src.Top, Src.Left + d.Width(), Src.Top + d.Height()));
        break;
    }
    case imTile:
        TileGraphicRect(Canvas, Dest, E.Graphic, Src);
        break;
    case imStretch:
        StretchGraphicRect(Canvas, Dest, E.Graphic, true, Src);
        break;
    case imSlice:
        DrawSlicedGraphic(Canvas, Dest, E.Graphic, Src, E.SliceRule);
        break;
    default:
        break;
    }
}

} // namespace

void DrawImageElement(TCanvas *Canvas, const TRect &Dest, const TSkinImageElement &Element)
{
    if (!Canvas || IsGraphicEmpty(Element.Graphic))
        return;
    // The element's part of the image, clipped to the image.
    TRect src = Element.Bounds;
    // After this the source lies inside the image, though it may be empty. Element.Bounds keeps
    // the original values, which DrawByMode compares with to see what was cut.
    src.Left = std::max(src.Left, 0);
    src.Top = std::max(src.Top, 0);
    src.Right = std::min(src.Right, Element.Graphic->Width());
    src.Bottom = std::min(src.Bottom, Element.Graphic->Height());
    if (src.IsEmpty())
        return;
    // The colour is left out only after tiling or stretching is done, so the whole result is built
    // in a bitmap of the target's size, with its origin at 0, 0, and drawn in one go.
    if (Element.Kind == ikBitmap && Element.HasTransColor) {
        int w = Dest.Width(), h = Dest.Height();
        if (w < 1 || h < 1)
            return;
        TBitmap tmp;
        tmp.SetSize(w, h);
        DrawByMode(tmp.Canvas(), TRect(0, 0, w, h), Element, src);
        MakeBitmapTransparent(&tmp, Element.TransColor);
        Canvas->Draw(Dest.Left, Dest.Top, &tmp);
    } else {
        DrawByMode(Canvas, Dest, Element, src);
    }
}

// Changes the format and transparency settings of the bitmap itself, so the callers here pass a
// temporary copy and never the skin's own picture.
void MakeBitmapTransparent(TBitmap *Bitmap, TColor Color)
{
    Bitmap->SetPixelFormat(vcl::pfDevice);
    Bitmap->SetTransparentColor(Color);
    Bitmap->SetTransparent(true);
}

void DrawBitmapRectTransparent(TCanvas *Canvas, int X, int Y, TColor TransColor, const TRect &Src, TBitmap *Bitmap)
{
    if (!Canvas || !Bitmap || Src.IsEmpty())
        return;
    // Only the wanted cell is copied, at 1:1, because Draw puts out a whole bitmap.
    TBitmap tmp;
    tmp.SetSize(Src.Width(), Src.Height());
    tmp.Canvas()->CopyRect(TRect(0, 0, Src.Width(), Src.Height()), Bitmap->Canvas(), Src);
    MakeBitmapTransparent(&tmp, TransColor);
    Canvas->Draw(X, Y, &tmp);
}

void ResizeBitmap(TBitmap *Bitmap, int NewWidth, int NewHeight, bool Smooth)
{
    if (!Bitmap || (NewWidth == Bitmap->Width() && NewHeight == Bitmap->Height()))
        return;
    // GDI does the work only when neither side grows. From 100 by 20 to 50 by 40 the height grows,
    // so the other branch handles both sides.
    if (NewWidth <= Bitmap->Width() && NewHeight <= Bitmap->Height()) {
        TBitmap nb;
        nb.SetSize(NewWidth, NewHeight);
        win::HDC dc = nb.Canvas()->Handle();
        // HALFTONE averages the source pixels that fall together, while COLORONCOLOR simply drops
        // the surplus ones.
        win::SetStretchBltMode(dc, Smooth ? win::HALFTONE : win::COLORONCOLOR);
        win::StretchBlt(dc, 0, 0, NewWidth, NewHeight, Bitmap->Canvas()->Handle(), 0, 0, Bitmap->Width(),
                        Bitmap->Height(), win::SRCCOPY);
        Bitmap->Assign(&nb);
    } else {
        TOxelBitmap ob;
        ob.Assign(Bitmap);
        ob.Resize(NewWidth, NewHeight, Smooth);
        Bitmap->Assign(&ob);
    }
}

void DrawParentBackground(vcl::TControl *Control, win::HDC Dc)
{
    if (!Control || !Dc)
        return;
    vcl::TWinControl *parent = Control->Parent();
    if (!parent)
        return;
    // The parent's painting may change the DC's state, and the shift and clip below must not
    // outlast this call, so the state is saved here and restored at the end.
    const int saved = win::SaveDC(Dc);
    // Shifts the origin so that the parent's drawing lines up with the control: for a control at
    // 30, 10 the parent's pixel 30, 10 lands on 0, 0.
    win::OffsetViewportOrgEx(Dc, -Control->Left(), -Control->Top(), nullptr);
    const TRect client = parent->ClientRect();
    // Set after the shift, so the rectangle is in the parent's coordinates and nothing outside its
    // client area is drawn.
    win::IntersectClipRect(Dc, 0, 0, client.Width(), client.Height());
    const auto dc = reinterpret_cast<win::WPARAM>(Dc);
    // The background goes before the contents, which are painted over it. Both messages carry the
    // DC, so the parent draws into it and not on its own window.
    parent->Perform(win::WM_ERASEBKGND, dc, static_cast<win::LPARAM>(dc));
    parent->Perform(win::WM_PAINT, dc, 0);
    win::RestoreDC(Dc, saved);
}

void PaintSkinImage(vcl::TCustomControl *Control, const TSkinImageElement &Element)
{
    if (!Control || !Control->Visible() || IsGraphicEmpty(Element.Graphic))
        return;
    const int w = Control->Width(), h = Control->Height();
    if (w < 1 || h < 1)
        return;
    TBitmap tmp;
    tmp.SetSize(w, h);
    // A picture with a transparent colour or of PNG kind may leave gaps, and without this step
    // they would show the empty bitmap in place of the parent.
    if (Element.HasTransColor || Element.Kind == ikPNG || IsPNGGraphic(Element.Graphic))
        DrawParentBackground(Control, tmp.Canvas()->Handle());
    DrawImageElement(tmp.Canvas(), TRect(0, 0, w, h), Element);
    // The finished image is copied once, so no half-drawn state shows on the control.
    Control->Canvas()->Draw(0, 0, &tmp);
}

void DrawDesignFrame(vcl::TControl *Control)
{
    if (Control)
        DrawDesignRect(Control, TRect(0, 0, Control->Width(), Control->Height()));
}

void DrawDesignRect(vcl::TControl *Control, const TRect &Rect)
{
    TCanvas *c = nullptr;
    // Only these two control classes give access to a canvas here; for other controls nothing is
    // drawn.
    if (auto *cc = dynamic_cast<vcl::TCustomControl *>(Control))
        c = cc->Canvas();
    else if (auto *gc = dynamic_cast<vcl::TGraphicControl *>(Control))
        c = gc->Canvas();
    if (!c)
        return;
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(Control->Color());
    c->Pen()->SetStyle(vcl::psDot);
    c->Pen()->SetColor(vcl::clBlack);
    c->Rectangle(Rect);
}

namespace {

// a + (b - a) * i div (n - 1) per channel, truncated toward zero, clamped.
TColor Interp(TColor A, TColor B, int I, int N)
{
    // A single step has no range to divide, and N - 1 would be 0 below.
    if (N <= 1)
        return A;
    int ar, ag, ab, br, bg, bb;
    SplitRGB(A, ar, ag, ab);
    SplitRGB(B, br, bg, bb);
    // The product is taken in 64 bits. From 200 to 100 with I = 1 and N = 4 it gives 200 - 33 =
    // 167; I = 0 gives A and I = N - 1 gives B.
    auto ch = [&](int a, int b) { return int(a + int64_t(b - a) * I / (N - 1)); };
    return RGBClamped(ch(ar, br), ch(ag, bg), ch(ab, bb));
}

} // namespace

void FillGradientRect(TCanvas *Canvas, const TRect &Rect, TColor Color1, TColor Color2, uint8_t Direction)
{
    if (!Canvas || Rect.Left >= Rect.Right || Rect.Top >= Rect.Bottom)
        return;
    if (Color1 == Color2) {
        Canvas->Brush()->SetStyle(vcl::bsSolid);
        Canvas->Brush()->SetColor(Color1);
        Canvas->FillRect(Rect);
        return;
    }
    switch (Direction) {
    case 1:
    case 3:
    case 6:
    case 7:
        // Each reversed direction becomes its counterpart with the colours swapped, so only 0, 2,
        // 4 and 5 need loops below.
        Direction = Direction == 1 ? 0 : Direction == 3 ? 2 : Direction == 6 ? 5 : 4;
        std::swap(Color1, Color2);
        break;
    default:
        break;
    }
    const int W = Rect.Width(), H = Rect.Height();
    vcl::TPen *pen = Canvas->Pen();
    pen->SetStyle(vcl::psSolid);
    pen->SetWidth(1);
    switch (Direction) {
    case 0:
        // One vertical line for each column. LineTo leaves out its end point, so ending at
        // Rect.Bottom stays inside the rectangle.
        for (int i = 0; i < W; ++i) {
            pen->SetColor(Interp(Color1, Color2, i, W));
            Canvas->MoveTo(Rect.Left + i, Rect.Top);
            Canvas->LineTo(Rect.Left + i, Rect.Bottom);
        }
        break;
    case 2:
        for (int i = 0; i < H; ++i) {
            pen->SetColor(Interp(Color1, Color2, i, H));
            Canvas->MoveTo(Rect.Left, Rect.Top + i);
            Canvas->LineTo(Rect.Right, Rect.Top + i);
        }
        break;
    case 4:
    case 5: {
        // A and B are the colours of the two corners between the start and end colours. In a 100
        // by 100 square with a channel running from 0 to 200, both come to 200 * 99 / 199 = 99.
        TColor A = Interp(Color1, Color2, W - 1, W + H);
        TColor B = Interp(Color1, Color2, H - 1, W + H);
        // Direction 4 starts at the top left and ends at the bottom right; 5 starts at the top
        // right and ends at the bottom left.
        TColor l0 = Direction == 4 ? Color1 : A, l1 = Direction == 4 ? B : Color2;
        TColor r0 = Direction == 4 ? A : Color1, r1 = Direction == 4 ? Color2 : B;
        // The row ends are computed rather than read back from the canvas,
        // so a clipped canvas cannot feed invalid colours into the rows.
        for (int j = 0; j < H; ++j) {
            // The side colours of the row are mixed first, then each pixel between them.
            TColor l = Interp(l0, l1, j, H), r = Interp(r0, r1, j, H);
            for (int i = 0; i < W; ++i)
                Canvas->SetPixel(Rect.Left + i, Rect.Top + j, Interp(l, r, i, W));
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- colours and numbers

TColor RGBClamped(int R, int G, int B)
{
    // Red is the low byte, then green, then blue. The inputs 300, -5, 16 become 255, 0, 16, which
    // gives 1048831.
    return std::clamp(R, 0, 255) + std::clamp(G, 0, 255) * 256 + std::clamp(B, 0, 255) * 65536;
}

void SplitRGB(TColor Color, int &R, int &G, int &B)
{
    // Bits above the three colour bytes are ignored, so a system colour constant is not looked up
    // here.
    R = Color & 0xFF;
    G = (Color >> 8) & 0xFF;
    B = (Color >> 16) & 0xFF;
}

TColor BlendColors(TColor Color1, TColor Color2, int Percent)
{
    Percent = std::clamp(Percent, 0, 100);
    int r1, g1, b1, r2, g2, b2;
    SplitRGB(Color1, r1, g1, b1);
    SplitRGB(Color2, r2, g2, b2);
    // Percent is the share of Color2: 0 gives Color1 and 100 gives Color2. A channel going from
    // 100 to 200 at 25 becomes 125.
    auto ch = [Percent](int a, int b) { return int(std::trunc(a + (b - a) * double(Percent) / 100.0)); };
    return RGBClamped(ch(r1, r2), ch(g1, g2), ch(b1, b2));
}

int ClampValue(int Value, int Min, int Max)
{
    VCL_ASSERT(Max >= Min);
    return Value < Min ? Min : Value > Max ? Max : Value;
}

void GetCursorPoint(vcl::TPoint &P)
{
    win::POINT pt;
    if (win::GetCursorPos(&pt))
        P = vcl::TPoint{int(pt.x), int(pt.y)};
    else
        P = vcl::TPoint{0, 0};
}

// ---------------------------------------------------------------- operating system

uint8_t GetOSVersionCode()
{
    win::OSVERSIONINFOA vi;
    // 0 stands for a failed call as well as for a version not listed below, so it must not be read
    // as the oldest system.
    if (!win::GetVersionExA(&vi))
        return 0;
    const auto major = vi.dwMajorVersion, minor = vi.dwMinorVersion;
    if (vi.dwPlatformId == win::VER_PLATFORM_WIN32_WINDOWS) {
        if (major == 4 && minor == 0)
            return 1;
        // The second character of the service text tells the two 4.10 releases apart.
        if (major == 4 && minor == 10)
            return vi.szCSDVersion[1] == 'A' ? 3 : 2;
        if (major == 4 && minor == 90)
            return 4;
        return 0;
    }
    if (vi.dwPlatformId == win::VER_PLATFORM_WIN32_NT) {
        if (major <= 4)
            return 5;
        if (major == 5 && minor == 0)
            return 6;
        if (major == 5 && minor == 1)
            return 7;
        if (major == 5 && minor == 2)
            return 8;
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------- texts and name paths

void SplitToStrings(const std::string &Text, char Delimiter, std::vector<std::string> &List)
{
    List.clear();
    size_t start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == Delimiter) {
            List.push_back(Text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Empty parts are kept except at the end: "a..b" gives a, an empty part and b, while "a."
    // gives only a, and an empty text gives no parts.
    if (start < Text.size())
        List.push_back(Text.substr(start));
}

TNamePath SplitNamePath(const std::string &Text)
{
    TNamePath parts;
    SplitToStrings(Text, '.', parts);
    return parts;
}

// Undoes SplitNamePath, except that a trailing dot is lost in the splitting.
std::string JoinNamePath(const TNamePath &Parts)
{
    std::string s;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (i)
            s += '.';
        s += Parts[i];
    }
    return s;
}

TNamePath ConcatNamePaths(const TNamePath &A, const TNamePath &B)
{
    // Works on a copy, so neither argument changes, and an empty path on either side gives the
    // other one.
    TNamePath r = A;
    r.insert(r.end(), B.begin(), B.end());
    return r;
}

namespace {

bool IsFarEastLocale()
{
    // Chinese, Japanese and Korean: the double-byte code pages.
    const unsigned primary = win::GetSystemDefaultLCID() & 0x3FF;
    return primary == 0x04 || primary == 0x11 || primary == 0x12;
}

} // namespace

std::string RemoveAccelChars(const std::string &Caption)
{
    std::string s = Caption;
    const bool farEast = IsFarEastLocale();
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte and its partner are passed together. Otherwise a second byte that also looks
        // like a lead byte would make the scan jump over the next character, perhaps a mark.
        if (vcl::IsGbkLeadByte(c)) {
            i += 2;
            continue;
        }
        if (c == '&') {
            // On such systems "File(&F)" becomes "File"; elsewhere only the mark goes, which
            // leaves "File(F)".
            if (farEast && i > 0 && s[i - 1] == '(' && i + 2 < s.size() && s[i + 2] == ')') {
                // "(&X)" goes as a whole; the index then moves on by one.
                s.erase(i - 1, 4);
                i += 1;
                continue;
            }
            // The skip after the erase keeps one mark of a doubled pair: "Save && Exit" becomes
            // "Save & Exit", and "&Open" becomes "Open".
            s.erase(i, 1);
            i += 1; // the character after the mark stays and is not examined
            continue;
        }
        ++i;
    }
    return s;
}

std::string ExtractFileNameNoExt(const std::string &Path)
{
    std::string name = vcl::ExtractFileName(Path);
    // Only the last dot counts: "b.tar.gz" gives "b.tar", and a name that starts with its only dot
    // gives an empty text.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void RaiseSkinError(const std::string &Message)
{
    // Always throws, so callers can rely on the code after a failed check not being reached.
    throw vcl::Exception(Message);
}

} // namespace ox
