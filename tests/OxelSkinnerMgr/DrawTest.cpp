/*
 * Checks the drawing functions, from single copies up to whole skin elements, and then the colour,
 * version and text helpers. A drawing test usually fills a source with a pattern in which
 * Pattern(x, y) is the colour of source pixel (x, y), draws it on a white canvas and reads pixels
 * back, so an expected value tells which source pixel must land there and white means untouched.
 * Golden images cover the pixels that are not checked one by one. Some helpers depend on
 * process-wide settings such as the reported system version or locale, which the tests set before
 * the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "OXPngGraphic.h"
#include "OXUtils.h"
#include "SkinFixture.h"
#include "vcl/SysUtils.h"

using namespace ox;
using fixture::Pattern;
using vcl::TBitmap;
using vcl::TColor;
using vcl::TRect;

namespace {

// A white canvas of the given size.
void White(TBitmap &B, int W, int H)
{
    B.SetSize(W, H);
    B.Canvas()->Brush()->SetColor(vcl::clWhite);
    B.Canvas()->FillRect(TRect(0, 0, W, H));
}

// Encodes the surface as PNG and loads it back through the graphic's own stream reader, so the
// tests draw a decoded image. The caller owns the result and must keep it alive while an element
// points to it.
std::unique_ptr<vcl::TGraphic> LoadPng(const win::TSurface &S)
{
    auto g = NewPngGraphic();
    vcl::TStringStream ms(fixture::PngBytes(S));
    g->LoadFromStream(&ms);
    return g;
}

TColor Px(TBitmap &B, int X, int Y)
{
    return B.Canvas()->Pixels(X, Y);
}

// Builds an element that only points to G, which the caller keeps. The kind is taken from the
// graphic itself so that it cannot disagree with it; a slice rule or colour key is set by the test
// afterwards.
TSkinImageElement Element(vcl::TGraphic *G, TSkinImageMode Mode, TRect Bounds)
{
    TSkinImageElement e;
    e.Graphic = G;
    e.Kind = IsPNGGraphic(G) ? ikPNG : ikBitmap;
    e.Mode = Mode;
    e.Bounds = Bounds;
    return e;
}

TEST(Draw, TilesFromTheTopLeftAndCutTheLastRowAndColumn)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 10, 10);
    White(dst, 30, 20);
    // The target is 25 x 15, so tiles start at columns 2, 12 and 22 and at rows 3 and 13. Offset
    // (12, 3) is therefore source pixel (2, 3), and offset (24, 14) is (4, 4).
    TileGraphicRect(dst.Canvas(), TRect(2, 3, 27, 18), &src, TRect(0, 0, 10, 10));
    EXPECT_EQ(Px(dst, 2, 3), Pattern(0, 0));
    EXPECT_EQ(Px(dst, 2 + 12, 3 + 3), Pattern(2, 3));
    EXPECT_EQ(Px(dst, 2 + 24, 3 + 14), Pattern(4, 4)); // last tile 5 x 5, not scaled
    // The right and bottom edges are exclusive: column 27 and row 18 are already outside.
    EXPECT_EQ(Px(dst, 27, 10), vcl::clWhite);
    EXPECT_EQ(Px(dst, 10, 18), vcl::clWhite);
    EXPECT_EQ(Px(dst, 1, 3), vcl::clWhite);
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_tile"));
    // A source part of the image repeats that part only.
    White(dst, 30, 20);
    // The part is 3 x 2 and starts at (4, 4). Offset (6, 4) wraps to (0, 0), which is source (4,
    // 4); offset (5, 3) wraps to (2, 1), which is source (6, 5).
    TileGraphicRect(dst.Canvas(), TRect(0, 0, 7, 5), &src, TRect(4, 4, 7, 6));
    EXPECT_EQ(Px(dst, 6, 4), Pattern(4, 4));
    EXPECT_EQ(Px(dst, 5, 3), Pattern(6, 5));
}

TEST(Draw, PlainAndScaledCopies)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 10, 10);
    White(dst, 30, 20);
    DrawGraphicRect(dst.Canvas(), TRect(1, 1, 5, 5), &src, TRect(3, 3, 7, 7));
    EXPECT_EQ(Px(dst, 1, 1), Pattern(3, 3));
    EXPECT_EQ(Px(dst, 4, 4), Pattern(6, 6));
    DrawGraphicRect(dst.Canvas(), TRect(10, 0, 30, 20), &src, TRect(0, 0, 10, 10)); // scaled 2x
    EXPECT_EQ(Px(dst, 10 + 19, 19), Pattern(9, 9));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_plain"));
    // Empty and foreign graphics draw nothing.
    TBitmap empty;
    DrawGraphicRect(dst.Canvas(), TRect(0, 0, 5, 5), &empty, TRect(0, 0, 5, 5));
    DrawGraphicRect(dst.Canvas(), TRect(0, 0, 5, 5), nullptr, TRect(0, 0, 5, 5));
    // Both earlier copies left (0, 0) alone, so it can only have changed if one of these two calls
    // drew something.
    EXPECT_EQ(Px(dst, 0, 0), vcl::clWhite);
}

TEST(Draw, StretchInBothModesAndPngRefused)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 4, 4);
    White(dst, 40, 20);
    StretchGraphicRect(dst.Canvas(), TRect(0, 0, 8, 8), &src, false, TRect(0, 0, 4, 4));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Px(dst, x, y), Pattern(x / 2, y / 2)) << x << "," << y;
    StretchGraphicRect(dst.Canvas(), TRect(10, 0, 26, 16), &src, true, TRect(0, 0, 4, 4));
    // With the flag set only the corner is compared exactly; the other pixels are left to the
    // golden image.
    EXPECT_EQ(Px(dst, 10, 0), Pattern(0, 0));
    // Shrinking goes through the platform's stretch modes.
    StretchGraphicRect(dst.Canvas(), TRect(30, 0, 32, 2), &src, false, TRect(0, 0, 4, 4));
    StretchGraphicRect(dst.Canvas(), TRect(34, 0, 36, 2), &src, true, TRect(0, 0, 4, 4));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_stretch"));

    // The text of the error is compared as well as its type, because callers see this message. The
    // graphic is refused whatever the flag says about the stretch mode.
    auto png = LoadPng(fixture::AlphaSurface(4, 4));
    try {
        StretchGraphicRect(dst.Canvas(), TRect(0, 0, 8, 8), png.get(), true, TRect(0, 0, 4, 4));
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "PNG does not support stretch");
    }
}

TEST(Draw, SlicesKeepHeadAndTailAndTileTheMiddle)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 12, 6);
    White(dst, 30, 10);
    TSliceRule rule;
    rule.Kind = skHori;
    // For a horizontal rule the first two sizes are the head and the tail: 3 columns at the left
    // and 2 at the right. The source columns 3 to 9 between them fill target columns 3 to 27.
    rule.Sizes = {3, 2, 0, 0};
    DrawSlicedGraphic(dst.Canvas(), TRect(0, 0, 30, 10), &src, TRect(0, 0, 12, 6), rule);
    EXPECT_EQ(Px(dst, 2, 5), Pattern(2, 5));
    EXPECT_EQ(Px(dst, 29, 0), Pattern(11, 0));
    EXPECT_EQ(Px(dst, 28, 0), Pattern(10, 0));
    EXPECT_EQ(Px(dst, 3, 0), Pattern(3, 0));
    EXPECT_EQ(Px(dst, 3 + 7, 0), Pattern(3, 0)); // the middle is 7 wide and repeats
    EXPECT_EQ(Px(dst, 0, 6), vcl::clWhite);      // the source height is kept
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_slice_hori"));

    // Head and tail of 8 on 12: they overlap in the source, the middle is empty.
    White(dst, 30, 10);
    // The tail is source columns 4 to 11 and lands on target columns 22 to 29, so column 22 shows
    // source 4. The middle would be 12 - 16 wide, which leaves columns 8 to 21 white.
    rule.Sizes = {8, 8, 0, 0};
    DrawSlicedGraphic(dst.Canvas(), TRect(0, 0, 30, 10), &src, TRect(0, 0, 12, 6), rule);
    EXPECT_EQ(Px(dst, 7, 0), Pattern(7, 0));
    EXPECT_EQ(Px(dst, 22, 0), Pattern(4, 0));
    EXPECT_EQ(Px(dst, 15, 0), vcl::clWhite);

    White(dst, 10, 30);
    rule.Kind = skVert;
    // For a vertical rule the same two sizes are the top and the bottom. The middle is source rows
    // 2 to 4, so target row 2 + 3 starts its second repeat.
    rule.Sizes = {2, 1, 0, 0};
    DrawSlicedGraphic(dst.Canvas(), TRect(0, 0, 10, 30), &src, TRect(0, 0, 12, 6), rule);
    EXPECT_EQ(Px(dst, 9, 0), Pattern(9, 0)); // the source width is kept (cut by the canvas)
    EXPECT_EQ(Px(dst, 0, 29), Pattern(0, 5));
    EXPECT_EQ(Px(dst, 0, 2 + 3), Pattern(0, 2));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_slice_vert"));
}

TEST(Draw, NineSliceAndOversizedRules)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 9, 9);
    White(dst, 40, 30);
    TSliceRule rule;
    rule.Kind = skHV;
    // The order is left, right, top, bottom. The centre is 9 - 2 - 3 = 4 wide and 9 - 1 - 4 = 4
    // high, so it repeats 4 pixels further on in both directions.
    rule.Sizes = {2, 3, 1, 4};
    DrawSlicedGraphic(dst.Canvas(), TRect(5, 5, 35, 25), &src, TRect(0, 0, 9, 9), rule);
    EXPECT_EQ(Px(dst, 5, 5), Pattern(0, 0));
    EXPECT_EQ(Px(dst, 34, 5), Pattern(8, 0));
    EXPECT_EQ(Px(dst, 5, 24), Pattern(0, 8));
    EXPECT_EQ(Px(dst, 34, 24), Pattern(8, 8));
    EXPECT_EQ(Px(dst, 7, 6), Pattern(2, 1)); // centre starts at (L, T)
    EXPECT_EQ(Px(dst, 7 + 4, 6 + 4), Pattern(2, 1));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_slice_hv"));

    // Sizes larger than the image are limited to it: nothing is read outside.
    White(dst, 40, 30);
    rule.Sizes = {100, 100, 1000000, -5};
    DrawSlicedGraphic(dst.Canvas(), TRect(0, 0, 40, 30), &src, TRect(0, 0, 9, 9), rule);
    EXPECT_EQ(Px(dst, 0, 0), Pattern(0, 0));
    // An unknown kind draws nothing.
    White(dst, 40, 30);
    // The canvas is cleared first, so a white corner shows that this call drew nothing.
    rule.Kind = TSliceKind(7);
    DrawSlicedGraphic(dst.Canvas(), TRect(0, 0, 40, 30), &src, TRect(0, 0, 9, 9), rule);
    EXPECT_EQ(Px(dst, 0, 0), vcl::clWhite);
}

TEST(Draw, ElementsByModeWithColourKeysAndClippedBounds)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 10, 10);
    White(dst, 40, 20);
    TSkinImageElement e = Element(&src, imTile, TRect(0, 0, 4, 4));
    e.HasTransColor = true;
    // The tile is 4 x 4, so the key pixel (1, 1) comes back at (5, 5) and must be left out there
    // too, while (6, 5) repeats (2, 1).
    e.TransColor = Pattern(1, 1);
    DrawImageElement(dst.Canvas(), TRect(0, 0, 10, 10), e);
    EXPECT_EQ(Px(dst, 1, 1), vcl::clWhite); // the key colour leaves the canvas
    EXPECT_EQ(Px(dst, 5, 5), vcl::clWhite);
    EXPECT_EQ(Px(dst, 2, 1), Pattern(2, 1));
    EXPECT_EQ(Px(dst, 6, 5), Pattern(2, 1));

    // Bounds that reach past the image are clipped to it.
    e = Element(&src, imNormal, TRect(8, 8, 1000, 1000));
    // Only the 2 x 2 pixels from (8, 8) to (9, 9) remain after clipping. In tile mode below they
    // form the tile, so offset (2, 2) is source (8, 8) again.
    DrawImageElement(dst.Canvas(), TRect(20, 0, 22, 2), e);
    EXPECT_EQ(Px(dst, 21, 1), Pattern(9, 9));
    e = Element(&src, imTile, TRect(8, 8, 1000, 1000));
    DrawImageElement(dst.Canvas(), TRect(24, 0, 30, 6), e);
    EXPECT_EQ(Px(dst, 26, 2), Pattern(8, 8));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_element_colourkey"));

    // A plain element whose bounds were clipped is copied 1:1: the 2 x 2
    // pixels left of (8, 8, 12, 12) land at the destination's corner, the
    // rest of the destination is untouched, and (-2, -2, 2, 2) puts the
    // image's corner 2 pixels in.
    White(dst, 40, 20);
    DrawImageElement(dst.Canvas(), TRect(0, 0, 4, 4), Element(&src, imNormal, TRect(8, 8, 12, 12)));
    EXPECT_EQ(Px(dst, 0, 0), Pattern(8, 8));
    EXPECT_EQ(Px(dst, 1, 1), Pattern(9, 9));
    EXPECT_EQ(Px(dst, 2, 2), vcl::clWhite);
    EXPECT_EQ(Px(dst, 3, 0), vcl::clWhite);
    DrawImageElement(dst.Canvas(), TRect(10, 0, 14, 4), Element(&src, imNormal, TRect(-2, -2, 2, 2)));
    // Target offset d shows source pixel d - 2: offset 1 would be -1 and stays white, offset 2 is
    // pixel 0 and offset 3 is pixel 1.
    EXPECT_EQ(Px(dst, 11, 1), vcl::clWhite);
    EXPECT_EQ(Px(dst, 12, 2), Pattern(0, 0));
    EXPECT_EQ(Px(dst, 13, 3), Pattern(1, 1));

    // Nothing for an empty element or an unknown mode.
    White(dst, 40, 20);
    DrawImageElement(dst.Canvas(), TRect(0, 0, 10, 10), TSkinImageElement{});
    // The graphic and bounds are valid here, so the mode alone must prevent the drawing.
    DrawImageElement(dst.Canvas(), TRect(0, 0, 10, 10), Element(&src, TSkinImageMode(9), TRect(0, 0, 4, 4)));
    EXPECT_EQ(Px(dst, 0, 0), vcl::clWhite);
}

TEST(Draw, PngWithAlphaPlainTiledAndSliced)
{
    auto png = LoadPng(fixture::AlphaSurface(8, 4));
    TBitmap dst;
    White(dst, 40, 20);
    DrawImageElement(dst.Canvas(), TRect(0, 0, 8, 4), Element(png.get(), imNormal, TRect(0, 0, 8, 4)));
    EXPECT_EQ(Px(dst, 0, 0), vcl::clWhite);  // alpha 0
    EXPECT_EQ(Px(dst, 7, 3), Pattern(7, 3)); // alpha 255
    // The tile is the right half of the image, 4 x 4 from column 4. Offset (3, 0) is source (7,
    // 0); offset (19, 7) wraps to (3, 3), which is source (7, 3).
    DrawImageElement(dst.Canvas(), TRect(0, 5, 20, 13), Element(png.get(), imTile, TRect(4, 0, 8, 4)));
    EXPECT_EQ(Px(dst, 3, 5), Pattern(7, 0));
    EXPECT_EQ(Px(dst, 19, 12), Pattern(7, 3));
    TSkinImageElement s = Element(png.get(), imSlice, TRect(0, 0, 8, 4));
    s.SliceRule.Kind = skHori;
    s.SliceRule.Sizes = {2, 2, 0, 0};
    DrawImageElement(dst.Canvas(), TRect(0, 14, 30, 18), s);
    EXPECT_EQ(Px(dst, 29, 17), Pattern(7, 3));
    // A PNG element in Stretch mode raises.
    EXPECT_THROW(DrawImageElement(dst.Canvas(), TRect(0, 0, 8, 8), Element(png.get(), imStretch, TRect(0, 0, 8, 4))),
                 vcl::Exception);
    // Taken after the refused stretch, so anything that call had drawn before raising would show
    // up here.
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_png_alpha"));
}

TEST(Draw, PngObeysTheCanvasOriginAndClip)
{
    auto png = LoadPng(fixture::AlphaSurface(8, 4));
    TBitmap dst;
    White(dst, 20, 10);
    win::HDC dc = dst.Canvas()->Handle();
    // The origin must be moved before the clip is set, because IntersectClipRect takes logical
    // coordinates: the clip becomes (5, 2, 9, 6) on the bitmap. In the other order it would be (0,
    // 0, 4, 4).
    win::SetViewportOrgEx(dc, 5, 2, nullptr);
    win::IntersectClipRect(dc, 0, 0, 4, 4);
    DrawGraphicRect(dst.Canvas(), TRect(0, 0, 8, 4), png.get(), TRect(0, 0, 8, 4));
    // Origin and clip are reset before the pixels are read, since reading through the same device
    // context would be shifted and clipped as well.
    win::SetViewportOrgEx(dc, 0, 0, nullptr);
    win::SelectClipRgn(dc, nullptr);
    EXPECT_EQ(Px(dst, 5 + 7, 2 + 3), vcl::clWhite); // outside the clip
    EXPECT_NE(Px(dst, 5 + 3, 2 + 3), vcl::clWhite); // inside, at the origin's offset
    // This pixel would be painted if the PNG ignored the origin and was drawn at the bitmap's
    // corner.
    EXPECT_EQ(Px(dst, 3, 3), vcl::clWhite);
}

TEST(Draw, GradientsInEveryDirection)
{
    TBitmap dst;
    White(dst, 4 * 14, 2 * 12);
    // Red falls from a to b while green and blue rise, so both signs of the division are met. At
    // column 1 of direction 0 red is 250 - 22 = 228, green 18 and blue 10 + 21 = 31; rounding down
    // instead of toward zero would make red 227.
    const TColor a = win::RGB(250, 0, 10), b = win::RGB(0, 200, 250);
    for (int d = 0; d < 8; ++d) {
        // Each direction gets a 12 x 10 rectangle in a 14 x 12 cell, four to a row. Direction 6
        // starts at (28, 12), and its last pixel is 11 to the right and 9 down.
        int x = (d % 4) * 14, y = (d / 4) * 12;
        FillGradientRect(dst.Canvas(), TRect(x, y, x + 12, y + 10), a, b, uint8_t(d));
    }
    EXPECT_EQ(Px(dst, 0, 0), a);
    EXPECT_EQ(Px(dst, 11, 9), b);
    EXPECT_EQ(Px(dst, 14 + 11, 0), a); // 1 mirrors 0
    EXPECT_EQ(Px(dst, 14, 0), b);
    EXPECT_EQ(Px(dst, 28, 0), a); // 2: top to bottom
    EXPECT_EQ(Px(dst, 28 + 11, 9), b);
    EXPECT_EQ(Px(dst, 42, 9), a);       // 3: bottom to top
    EXPECT_EQ(Px(dst, 0, 12), a);       // 4: top-left ...
    EXPECT_EQ(Px(dst, 11, 12 + 9), b);  // ... to bottom-right
    EXPECT_EQ(Px(dst, 14 + 11, 12), a); // 5: top-right to bottom-left
    EXPECT_EQ(Px(dst, 14, 12 + 9), b);
    EXPECT_EQ(Px(dst, 28, 12 + 9), a);      // 6: bottom-left to top-right
    EXPECT_EQ(Px(dst, 42 + 11, 12 + 9), a); // 7: bottom-right to top-left
    EXPECT_EQ(Px(dst, 42, 12), b);
    // Direction 0: a + (b - a) * i div (W - 1), truncated toward zero.
    EXPECT_EQ(Px(dst, 1, 5), win::RGB(250 - 250 * 1 / 11, 200 * 1 / 11, 10 + 240 * 1 / 11));
    EXPECT_TRUE(kit::GoldenMatch(dst.Surface(), "oxdraw_gradients"));

    // Equal colours fill solid in any direction, even an unknown one;
    // an unknown direction with two colours draws nothing.
    White(dst, 10, 10);
    FillGradientRect(dst.Canvas(), TRect(0, 0, 5, 5), a, a, 8);
    EXPECT_EQ(Px(dst, 4, 4), a);
    FillGradientRect(dst.Canvas(), TRect(5, 5, 10, 10), a, b, 8);
    EXPECT_EQ(Px(dst, 7, 7), vcl::clWhite);
    // With a width of 0 there is nothing to divide the gradient over; the call only has to return,
    // and no pixel is checked after it.
    FillGradientRect(dst.Canvas(), TRect(5, 5, 5, 10), a, b, 0); // empty
}

TEST(Draw, BitmapTransparentRectAndResize)
{
    TBitmap src, dst;
    fixture::MakePatternBitmap(src, 6, 6);
    White(dst, 10, 10);
    // The part is drawn at the same position it has in the source, so canvas and source
    // coordinates agree. The key is the middle pixel of the 3 x 3 part, which must stay white.
    DrawBitmapRectTransparent(dst.Canvas(), 2, 2, Pattern(3, 3), TRect(2, 2, 5, 5), &src);
    EXPECT_EQ(Px(dst, 2, 2), Pattern(2, 2));
    EXPECT_EQ(Px(dst, 3, 3), vcl::clWhite);
    EXPECT_EQ(Px(dst, 4, 4), Pattern(4, 4));

    TBitmap b;
    fixture::MakePatternBitmap(b, 2, 2);
    // The bitmap is resized in place. Doubling turns each pixel into a 2 x 2 block, so (3, 3) is
    // old (1, 1) and (1, 2) is old (0, 1); halving it again gives the old pixels back.
    ResizeBitmap(&b, 4, 4, false);
    ASSERT_EQ(b.Width(), 4);
    EXPECT_EQ(Px(b, 3, 3), Pattern(1, 1));
    EXPECT_EQ(Px(b, 1, 2), Pattern(0, 1));
    ResizeBitmap(&b, 2, 2, false);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(Px(b, 1, 1), Pattern(1, 1));
}

TEST(Utils, ColoursAndNumbers)
{
    // Each part is limited to 0..255 before packing: 300 becomes 255 and -1 becomes 0. Red is the
    // low byte and blue the third, hence 128 * 65536.
    EXPECT_EQ(RGBClamped(300, -1, 128), 255 + 128 * 65536);
    int r, g, b;
    // The top byte, 0x7F, must not leak into any of the three parts.
    SplitRGB(0x7F123456, r, g, b);
    EXPECT_EQ(r, 0x56);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x12);
    // The last argument is the percentage of the second colour. It is limited to 0..100, so 150
    // gives the second colour and -5 the first.
    EXPECT_EQ(BlendColors(0, 0xFFFFFF, 150), 0xFFFFFF);
    EXPECT_EQ(BlendColors(0, 0xFFFFFF, -5), 0);
    EXPECT_EQ(BlendColors(win::RGB(200, 0, 0), win::RGB(0, 0, 0), 33), win::RGB(134, 0, 0)); // 200 - 66 = 134
    EXPECT_EQ(BlendColors(win::RGB(0, 0, 0), win::RGB(3, 0, 0), 50), win::RGB(1, 0, 0));     // truncated
    EXPECT_EQ(ClampValue(5, 0, 3), 3);
    EXPECT_EQ(ClampValue(-5, 0, 3), 0);
    // A lower limit above the upper one is an error of the caller and raises; the limits are not
    // swapped.
    EXPECT_THROW(ClampValue(1, 3, 0), vcl::Exception);
    int x = 1, y = 2;
    SwapInt(x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(RectWidth(TRect(1, 2, 5, 9)), 4);
    EXPECT_EQ(RectHeight(TRect(1, 2, 5, 9)), 7);
    win::SetCursorPos(12, 34);
    vcl::TPoint p;
    GetCursorPoint(p);
    EXPECT_EQ(p, (vcl::TPoint{12, 34}));
}

TEST(Utils, OperatingSystemCode)
{
    // The platform is decisive before the numbers: 5.1 is code 7 on NT but 0 on Win32s. For 4.10
    // the service text separates codes 2 and 3, and a combination that is not known gives 0.
    struct Case
    {
        win::DWORD Platform, Major, Minor;
        const char *Service;
        uint8_t Code;
    } cases[] = {
        {win::VER_PLATFORM_WIN32_WINDOWS, 4, 0, "", 1},    {win::VER_PLATFORM_WIN32_WINDOWS, 4, 10, " B", 2},
        {win::VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A", 3}, {win::VER_PLATFORM_WIN32_WINDOWS, 4, 90, "", 4},
        {win::VER_PLATFORM_WIN32_WINDOWS, 5, 0, "", 0},    {win::VER_PLATFORM_WIN32_NT, 3, 51, "", 5},
        {win::VER_PLATFORM_WIN32_NT, 4, 0, "", 5},         {win::VER_PLATFORM_WIN32_NT, 5, 0, "", 6},
        {win::VER_PLATFORM_WIN32_NT, 5, 1, "", 7},         {win::VER_PLATFORM_WIN32_NT, 5, 2, "", 8},
        {win::VER_PLATFORM_WIN32_NT, 6, 1, "", 0},         {win::VER_PLATFORM_WIN32_NT, 10, 0, "", 0},
        {win::VER_PLATFORM_WIN32s, 5, 1, "", 0},
    };
    for (const auto &c : cases) {
        win::OSVERSIONINFOA vi;
        vi.dwPlatformId = c.Platform;
        vi.dwMajorVersion = c.Major;
        vi.dwMinorVersion = c.Minor;
        // strncpy fills the unused part of the count with zeros, and the texts in the table are
        // far shorter than the buffer, so the string is terminated.
        std::strncpy(vi.szCSDVersion, c.Service, sizeof(vi.szCSDVersion) - 1);
        win::SetVersionAnswer(&vi);
        EXPECT_EQ(GetOSVersionCode(), c.Code) << c.Platform << " " << c.Major << "." << c.Minor;
    }
    // Goes back to the default answer; without it the last case would still be reported here and
    // in later tests.
    win::SetVersionAnswer(nullptr);
    EXPECT_EQ(GetOSVersionCode(), 0); // the default answer is NT 6.1
    EXPECT_EQ(OSVersionCode, 0);
}

TEST(Utils, TextsAndNamePaths)
{
    // The list starts with an old entry and is reused for each case, so leftovers would show if
    // SplitToStrings added to it. An empty part is kept at the start and in the middle, but a
    // separator at the very end adds none, and blanks are not trimmed.
    std::vector<std::string> l{"old"};
    struct Case
    {
        const char *Text;
        std::vector<std::string> Parts;
    } cases[] = {{"", {}},
                 {"a", {"a"}},
                 {"a,b", {"a", "b"}},
                 {"a,,b", {"a", "", "b"}},
                 {"a,b,", {"a", "b"}},
                 {",a", {"", "a"}},
                 {" a , b", {" a ", " b"}}};
    for (const auto &c : cases) {
        SplitToStrings(c.Text, ',', l);
        EXPECT_EQ(l, c.Parts) << c.Text;
    }
    EXPECT_EQ(SplitNamePath("System.Window").size(), 2u);
    EXPECT_TRUE(SplitNamePath("").empty());
    EXPECT_EQ(JoinNamePath({"A", "B", "C"}), "A.B.C");
    EXPECT_EQ(JoinNamePath({}), "");
    EXPECT_EQ(ConcatNamePaths({"A"}, {"B", "C"}), (TNamePath{"A", "B", "C"}));
    // Only the last extension is removed, and both kinds of slash end the directory part.
    EXPECT_EQ(ExtractFileNameNoExt("C:\\skins\\Default.Skin.skn"), "Default.Skin");
    EXPECT_EQ(ExtractFileNameNoExt("dir/name"), "name");
    EXPECT_EQ(IfThenVariant(true, std::string("a"), std::string("b")), "a");
    try {
        RaiseSkinErrorFmt("bad %d", 5);
        FAIL();
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "bad 5");
    }
}

TEST(Utils, RemoveAccelChars)
{
    // Under the first locale a bracketed group such as "(&O)" goes as a whole; under the second
    // only its "&" does. In "Open(&O)&&&x" the far eastern path copies the "&&" after the group as
    // it stands and then drops the "&" before "x", giving "Open&&x"; the western path reduces "&&"
    // to "&" and gives "Open(O)&x".
    struct Case
    {
        const char *Caption;
        const char *FarEast;
        const char *Western;
    } cases[] = {
        {"&File", "File", "File"},
        {"a&&b", "a&b", "a&b"},
        {"Open(&O)", "Open", "Open(O)"},
        {"Open(&O)xy&z", "Openxyz", "Open(O)xyz"},
        {"Open(&O)&&&x", "Open&&x", "Open(O)&x"}, // the two characters after the group are not examined
        {"文件(&F)", "文件", "文件(F)"},
        {"\x81&x", "\x81&x", "\x81&x"}, // "&" as a trail byte stays
        {"end&", "end", "end"},
    };
    for (const auto &c : cases) {
        // The result depends on the system locale at the time of the call, so it is set before
        // each of the two checks.
        win::SetSystemLocale(2052);
        EXPECT_EQ(RemoveAccelChars(c.Caption), c.FarEast) << kit::Utf8(c.Caption);
        win::SetSystemLocale(1033);
        EXPECT_EQ(RemoveAccelChars(c.Caption), c.Western) << kit::Utf8(c.Caption);
    }
    // Keeps the last western setting from reaching tests that run later in the same process.
    win::SetSystemLocale(2052);
}

} // namespace
