// Blits: raster operations, stretch modes, colour keys, alpha blending,
// clipping and positions outside the surfaces.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "vcl/Graphics.h"
#include "win/WinGdi.h"

using namespace win;

namespace {

// A surface with its own device context.
struct TTarget
{
    // Declared before Dc because members are initialised in this order and Dc is given the address
    // of S.
    TSurface S;
    TDeviceContext Dc{&S};
    TTarget(int W, int H, TPixel Fill = 0)
    {
        S.SetSize(W, H);
        S.Fill(Fill);
        // Bound again after the sizing, so the context works on the surface at its final size and
        // not on the empty one it was constructed with.
        Dc.SetSurface(&S);
    }
    // X is used as a plain index into the row and is not checked here, so it must be below the
    // width.
    TPixel At(int X, int Y) const { return S.Row(Y)[X]; }
    // Draws a row as text, '#' where the whole 32-bit pixel equals One and '.' elsewhere. The top
    // byte counts too, so a pixel that differs only there shows as '.'.
    std::string Row(int Y, TPixel One) const
    {
        std::string r;
        for (int x = 0; x < S.Width(); ++x)
            r += S.Row(Y)[x] == One ? '#' : '.';
        return r;
    }
};

} // namespace

// With S = 0xCC, D = 0xAA and P = 0xF0 in every colour byte, a ternary raster
// operation produces its own code byte.
TEST(Blit, EveryRasterOperationCombinesPatternSourceAndDestination)
{
    // The bits of 0xF0, 0xCC and 0xAA run through all eight combinations of pattern, source and
    // destination. Each result bit therefore answers one combination, and together they spell the
    // code. SRCAND, for example, gives 0xCC & 0xAA = 0x88.
    const std::vector<std::pair<const char *, DWORD>> rops = {
        {"SRCCOPY", SRCCOPY},         {"SRCPAINT", SRCPAINT},   {"SRCAND", SRCAND},
        {"SRCINVERT", SRCINVERT},     {"SRCERASE", SRCERASE},   {"NOTSRCCOPY", NOTSRCCOPY},
        {"NOTSRCERASE", NOTSRCERASE}, {"MERGECOPY", MERGECOPY}, {"MERGEPAINT", MERGEPAINT},
        {"PATCOPY", PATCOPY},         {"PATPAINT", PATPAINT},   {"PATINVERT", PATINVERT},
        {"DSTINVERT", DSTINVERT},     {"BLACKNESS", BLACKNESS}, {"WHITENESS", WHITENESS},
        {"custom 0xB8", 0x00B8074A},
    };
    for (auto [name, rop] : rops) {
        // Fresh surfaces for each operation, since the blit overwrites the destination value the
        // next one needs.
        TTarget src(2, 2, 0xCCCCCCCC), dst(2, 2, 0xAAAAAAAA);
        // The pattern operand comes from the brush selected in the destination context.
        dst.Dc.State().Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        ASSERT_TRUE(BitBlt(&dst.Dc, 0, 0, 2, 2, &src.Dc, 0, 0, rop));
        // Bits 16 to 23 of the operation hold its code byte; for 0x00B8074A that is 0xB8.
        TPixel code = (rop >> 16) & 0xFF;
        // Multiplying by 0x010101 repeats the code in the three colour bytes, 0x88 becoming
        // 0x888888. The top byte is masked off because this check concerns colour only.
        EXPECT_EQ(dst.At(1, 1) & 0xFFFFFF, code * 0x010101u) << name;
    }
    // SRCCOPY keeps the source's alpha byte
    TTarget src(1, 1, 0x80FF0000), dst(1, 1, 0);
    BitBlt(&dst.Dc, 0, 0, 1, 1, &src.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), 0x80FF0000u);
}

TEST(Blit, StretchModesWhenShrinkingAndEnlarging)
{
    const TPixel W = 0xFFFFFF, B = 0x000000;
    struct Case
    {
        int Mode;
        TPixel Expected0, Expected1;
    };
    // Each destination pixel covers one white and one black source pixel. BLACKONWHITE combines
    // them with AND and gives black, WHITEONBLACK with OR and gives white. COLORONCOLOR keeps one
    // of the pair, here the second, and HALFTONE averages: 255 / 2 = 127.5, rounded up to 128, or
    // 0x80.
    const std::vector<Case> shrink = {
        {BLACKONWHITE, B, B}, {WHITEONBLACK, W, W}, {COLORONCOLOR, B, B}, {HALFTONE, 0x808080, 0x808080}};
    for (auto &c : shrink) {
        // The destination starts with a colour that no mode is expected to produce, so a blit that
        // draws nothing fails.
        TTarget src(4, 1), dst(2, 1, 0x123456);
        src.S.Row(0)[0] = W;
        src.S.Row(0)[1] = B;
        src.S.Row(0)[2] = W;
        src.S.Row(0)[3] = B;
        SetStretchBltMode(&dst.Dc, c.Mode);
        StretchBlt(&dst.Dc, 0, 0, 2, 1, &src.Dc, 0, 0, 4, 1, SRCCOPY);
        EXPECT_EQ(dst.At(0, 0), c.Expected0) << "mode " << c.Mode;
        EXPECT_EQ(dst.At(1, 0), c.Expected1) << "mode " << c.Mode;
    }
    // Enlarging repeats pixels (nearest) in every mode; a negative width mirrors.
    for (int mode : {BLACKONWHITE, COLORONCOLOR, HALFTONE}) {
        TTarget src(2, 1), dst(4, 1);
        src.S.Row(0)[0] = 0x111111;
        src.S.Row(0)[1] = 0x222222;
        SetStretchBltMode(&dst.Dc, mode);
        StretchBlt(&dst.Dc, 0, 0, 4, 1, &src.Dc, 0, 0, 2, 1, SRCCOPY);
        EXPECT_EQ(dst.At(0, 0), 0x111111u);
        EXPECT_EQ(dst.At(1, 0), 0x111111u);
        EXPECT_EQ(dst.At(2, 0), 0x222222u);
        EXPECT_EQ(dst.At(3, 0), 0x222222u);
        // Starting at 4 with width -4 covers the same columns 0 to 3 in reverse. The destination
        // still holds the unmirrored result, so both ends must change for the checks to pass.
        StretchBlt(&dst.Dc, 4, 0, -4, 1, &src.Dc, 0, 0, 2, 1, SRCCOPY);
        EXPECT_EQ(dst.At(0, 0), 0x222222u) << "mirrored, mode " << mode;
        EXPECT_EQ(dst.At(3, 0), 0x111111u) << "mirrored, mode " << mode;
    }
}

TEST(Blit, ColourKeyLeavesTheDestinationWhereTheKeyIs)
{
    TTarget src(3, 1), dst(3, 1, 0x00AAAAAA);
    src.S.Row(0)[0] = 0x00FF00FF; // magenta key
    src.S.Row(0)[1] = 0x00123456;
    src.S.Row(0)[2] = 0x55FF00FF; // key colour with another alpha byte still matches
    // Magenta has the same value, 0xFF00FF, as a colour argument and as a pixel, so the key
    // matches entries 0 and 2 of the source row. The middle pixel is the only one copied.
    ASSERT_TRUE(TransparentBlt(&dst.Dc, 0, 0, 3, 1, &src.Dc, 0, 0, 3, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.At(0, 0), 0x00AAAAAAu);
    EXPECT_EQ(dst.At(1, 0), 0x00123456u);
    EXPECT_EQ(dst.At(2, 0), 0x00AAAAAAu);
}

TEST(Blit, AlphaBlendAtZeroHalfAndFull)
{
    // SourceConstantAlpha is left at its default here, and the expected values below hold only if
    // that default means fully opaque.
    BLENDFUNCTION perPixel;
    perPixel.AlphaFormat = AC_SRC_ALPHA;
    struct Case
    {
        TPixel Src, Dst, Expected;
    };
    // Source colours are already multiplied by their alpha, so s is added unscaled. In the third
    // case 0x20 is 32, 32 * 127 / 255 rounds to 16, and 128 + 16 = 0x90. In the fourth, 128 + 127
    // reaches exactly 255 without overflowing.
    const std::vector<Case> cases = {
        {0x00000000, 0x00204060, 0x00204060}, // alpha 0: unchanged
        {0xFF102030, 0x00204060, 0xFF102030}, // alpha 255: the source
        {0x80808080, 0x00204060, 0x8090A0B0}, // alpha 128: s + d * 127 / 255
        {0x80808080, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (auto &c : cases) {
        TTarget src(1, 1, c.Src), dst(1, 1, c.Dst);
        AlphaBlend(&dst.Dc, 0, 0, 1, 1, &src.Dc, 0, 0, 1, 1, perPixel);
        EXPECT_EQ(dst.At(0, 0), c.Expected) << std::hex << c.Src << " over " << c.Dst;
    }
    // Constant alpha without per-pixel alpha.
    BLENDFUNCTION constant;
    // Without AC_SRC_ALPHA the zero alpha byte of the source does not make it transparent: white
    // is scaled by 128 / 255 to 0x80 in each colour and added to a black destination.
    constant.SourceConstantAlpha = 128;
    TTarget src(1, 1, 0x00FFFFFF), dst(1, 1, 0);
    AlphaBlend(&dst.Dc, 0, 0, 1, 1, &src.Dc, 0, 0, 1, 1, constant);
    EXPECT_EQ(dst.At(0, 0), 0x00808080u);
    // Constant alpha scales a per-pixel source too.
    perPixel.SourceConstantAlpha = 0;
    // With a constant alpha of 0 even an opaque white source contributes nothing, so the
    // destination keeps its value.
    TTarget src2(1, 1, 0xFFFFFFFF), dst2(1, 1, 0x00112233);
    AlphaBlend(&dst2.Dc, 0, 0, 1, 1, &src2.Dc, 0, 0, 1, 1, perPixel);
    EXPECT_EQ(dst2.At(0, 0), 0x00112233u);
}

TEST(Blit, ClippedByRectangleAndByRegion)
{
    TTarget src(4, 4, 1), dst(4, 4, 0);
    // Right and bottom edges are exclusive, which leaves columns 1 and 2 in rows 1 to 3.
    IntersectClipRect(&dst.Dc, 1, 1, 3, 4);
    BitBlt(&dst.Dc, 0, 0, 4, 4, &src.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Row(0, 1), "....");
    EXPECT_EQ(dst.Row(1, 1), ".##.");
    EXPECT_EQ(dst.Row(3, 1), ".##.");

    TTarget d2(4, 3, 0);
    // One region is the top row, the other the left column; they share the corner pixel.
    HRGN a = CreateRectRgn(0, 0, 4, 1), b = CreateRectRgn(0, 0, 1, 3);
    CombineRgn(a, a, b, RGN_OR); // an L shape
    SelectClipRgn(&d2.Dc, a);
    DeleteObject(a); // the context keeps its own copy
    DeleteObject(b);
    // The blit is one row taller than the destination, and that row simply falls outside.
    BitBlt(&d2.Dc, 0, 0, 4, 4, &src.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(d2.Row(0, 1), "####");
    EXPECT_EQ(d2.Row(1, 1), "#...");
    EXPECT_EQ(d2.Row(2, 1), "#...");
    // clip removed, saved and restored state
    int saved = SaveDC(&d2.Dc);
    // A null region removes the clip. This happens after SaveDC, so the saved state still contains
    // the L shape.
    SelectClipRgn(&d2.Dc, nullptr);
    RECT one{3, 2, 4, 3};
    FillRect(&d2.Dc, &one, 0);
    EXPECT_EQ(d2.At(3, 2) & 0xFFFFFF, 0u);
    RestoreDC(&d2.Dc, saved);
    RECT all{0, 0, 4, 3};
    FillRect(&d2.Dc, &all, RGB(0, 0, 0xFF));
    // Pixel (2, 2) lies outside the restored L shape, so the blue fill must leave it at 0.
    EXPECT_EQ(d2.At(2, 2), 0u); // clipped again
}

TEST(Blit, NegativeAndOutOfRangePositions)
{
    TTarget src(4, 4), dst(4, 4, 0);
    // Each value names its own place: row 3, column 2 holds 32, so a result tells which source
    // pixel it came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.S.Row(y)[x] = TPixel(10 * y + x);
    // destination partly off the top-left
    BitBlt(&dst.Dc, -2, -1, 4, 4, &src.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.At(0, 0), 12u); // source (2, 1)
    // The offset maps (x, y) to source (x + 2, y + 1), so (1, 2) reads (3, 3), which holds 33.
    EXPECT_EQ(dst.At(1, 2), 33u);
    // Column 2 would need source column 4, beyond the blit's width, so the background stays.
    EXPECT_EQ(dst.At(2, 0), 0u);
    // source partly outside: those pixels are not drawn
    TTarget d2(4, 4, 0xEE);
    BitBlt(&d2.Dc, 0, 0, 4, 4, &src.Dc, 2, -1, SRCCOPY);
    EXPECT_EQ(d2.At(0, 0), 0xEEu);
    // Here (x, y) reads source (x + 2, y - 1). Pixel (0, 1) gets (2, 0) = 2 and (1, 3) gets (3, 2)
    // = 23, while (0, 0) and (2, 1) would read row -1 and column 4 and stay 0xEE.
    EXPECT_EQ(d2.At(0, 1), 2u);
    EXPECT_EQ(d2.At(1, 3), 23u);
    EXPECT_EQ(d2.At(2, 1), 0xEEu);
    // entirely outside: nothing, and no crash
    BitBlt(&d2.Dc, 100, -100, 4, 4, &src.Dc, 0, 0, SRCCOPY);
    BitBlt(&d2.Dc, 0, 0, 4, 4, &src.Dc, 1000, 1000, SRCCOPY);
    StretchBlt(&d2.Dc, -50, -50, 200, 200, &src.Dc, 0, 0, 4, 4, SRCCOPY);
    // rectangles beyond 32-bit coordinates are refused, not wrapped around
    EXPECT_FALSE(BitBlt(&d2.Dc, 2000000000, 0, 2000000000, 4, &src.Dc, 0, 0, SRCCOPY));
    // Start plus width is -4000000000, below the 32-bit minimum. In the call above the sum is
    // 4000000000, above the maximum.
    EXPECT_FALSE(StretchBlt(&d2.Dc, 0, 0, 4, 4, &src.Dc, -2000000000, 0, -2000000000, 4, SRCCOPY));
    // Checked after the refused calls, so it also shows that they left the stretched picture in
    // place. The value 11 is row 1, column 1.
    EXPECT_EQ(d2.At(0, 0), 11u); // dest 0 is index 50 of 200: source pixel (101 * 4) / 400 = 1
}

TEST(Blit, OverlappingBlitOnOneSurfaceReadsTheOldPixels)
{
    TTarget t(4, 1);
    for (int x = 0; x < 4; ++x)
        t.S.Row(0)[x] = TPixel(x + 1);
    // Copying in place from left to right would read pixels already overwritten and spread the
    // first value, giving 1 1 1 1. The right result is 1 1 2 3.
    BitBlt(&t.Dc, 1, 0, 3, 1, &t.Dc, 0, 0, SRCCOPY);
    EXPECT_EQ(t.At(1, 0), 1u);
    EXPECT_EQ(t.At(2, 0), 2u);
    EXPECT_EQ(t.At(3, 0), 3u);
}

TEST(Blit, BitmapDrawingHonoursTransparencyAndAlphaFormat)
{
    using namespace vcl;
    TBitmap dst;
    gt::Prepare(dst, 3, 1);
    TBitmap src;
    src.SetSize(3, 1);
    src.Canvas()->SetPixel(0, 0, clLime);
    src.Canvas()->SetPixel(1, 0, clBlue);
    src.Canvas()->SetPixel(2, 0, clBlue);
    src.SetTransparent(true);
    src.SetTransparentColor(clBlue);
    dst.Canvas()->Draw(0, 0, &src);
    EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clLime);
    // White is the background left by Prepare, visible because the blue source pixel equals the
    // transparent colour and is skipped.
    EXPECT_EQ(dst.Canvas()->Pixels(1, 0), clWhite);
    // tmAuto takes the bottom-left pixel's colour
    src.SetTransparentMode(tmAuto);
    // The bitmap has a single row, so its bottom-left pixel is (0, 0), which is lime. The
    // automatic mode takes precedence over the blue set explicitly before.
    EXPECT_EQ(src.TransparentColor(), clLime);

    TBitmap a;
    a.SetPixelFormat(pf32bit);
    a.SetSize(1, 1);
    static_cast<uint32_t *>(a.ScanLine(0))[0] = 0x80FFFFFF; // white, half transparent (straight alpha)
    a.SetAlphaFormat(afDefined);
    TBitmap d;
    d.SetSize(1, 1);
    // On a black background only the source contributes, so 255 * 128 / 255 = 128 gives 0x80 in
    // every channel.
    d.Canvas()->Brush()->SetColor(clBlack);
    d.Canvas()->FillRect(Rect(0, 0, 1, 1));
    d.Canvas()->Draw(0, 0, &a);
    EXPECT_EQ(d.Canvas()->Pixels(0, 0), static_cast<TColor>(0x808080));
}

TEST(Blit, CanvasCopyRectUsesCopyModeAndStretchDraw)
{
    using namespace vcl;
    TBitmap src;
    gt::Prepare(src, 2, 2);
    src.Canvas()->FillRect(Rect(0, 0, 1, 1)); // red top-left
    TBitmap dst;
    gt::Prepare(dst, 4, 4);
    // Each source pixel becomes a 2 x 2 block, so the one red pixel fills the top-left quarter.
    dst.Canvas()->CopyRect(Rect(0, 0, 4, 4), src.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(gt::Pic(dst), (std::vector<std::string>{"oo..", "oo..", "....", "...."}));
    // CopyMode belongs to the destination canvas and stays set for later copies on it.
    dst.Canvas()->CopyMode = cmDstInvert;
    dst.Canvas()->CopyRect(Rect(0, 0, 1, 1), src.Canvas(), Rect(0, 0, 1, 1));
    // The operation ignores the source and inverts the red already there: 0x0000FF becomes
    // 0xFFFF00, with red in the low byte of a TColor.
    EXPECT_EQ(dst.Canvas()->Pixels(0, 0), static_cast<TColor>(0xFFFF00));
    TBitmap big;
    gt::Prepare(big, 4, 2);
    // Only the width is doubled, so the red pixel becomes two columns wide and stays one row high.
    big.Canvas()->StretchDraw(Rect(0, 0, 4, 2), &src);
    EXPECT_EQ(gt::Pic(big), (std::vector<std::string>{"oo..", "...."}));
}
