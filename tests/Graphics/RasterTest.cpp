// The raster rules (see WinGdi.cpp): which pixels lines, rectangles,
// ellipses and polygons cover, checked pixel by pixel.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <random>
#include <set>
#include <utility>

#include "GoldenImage.h"
#include "GraphicsTestUtil.h"
#include "vcl/Graphics.h"
#include "win/WinGdi.h"

using namespace vcl;
using Rows = std::vector<std::string>;

namespace {

// Collects the black pixels as (x, y) pairs; a set compares equal whatever order the line was
// drawn in.
std::set<std::pair<int, int>> BlackPixels(TBitmap &B)
{
    std::set<std::pair<int, int>> s;
    auto &surf = B.Surface();
    for (int y = 0; y < surf.Height(); ++y)
        for (int x = 0; x < surf.Width(); ++x)
            if (win::PixelToColor(surf.Row(y)[x]) == gt::Black)
                s.insert({x, y});
    return s;
}

} // namespace

// Dx and Dy count from the start point (5, 5), while Pixels holds positions on the surface.
struct LineCase
{
    int Dx, Dy;
    std::set<std::pair<int, int>> Pixels;
};

TEST(Raster, LinesInEveryOctantExcludeTheirEndPoint)
{
    // An exact tie stays on the start point's side: for (4, 2) the line passes x 6 at y 5.5 and
    // takes row 5, and for (4, -2) it passes at 4.5 and takes row 5 too. Hence lines in opposite
    // directions mirror each other about the start. (0, 0) draws nothing, since its only pixel is
    // the end point.
    const std::vector<LineCase> cases = {
        {4, 2, {{5, 5}, {6, 5}, {7, 6}, {8, 6}}},
        {2, 4, {{5, 5}, {5, 6}, {6, 7}, {6, 8}}},
        {-2, 4, {{5, 5}, {5, 6}, {4, 7}, {4, 8}}},
        {-4, 2, {{5, 5}, {4, 5}, {3, 6}, {2, 6}}},
        {-4, -2, {{5, 5}, {4, 5}, {3, 4}, {2, 4}}},
        {-2, -4, {{5, 5}, {5, 4}, {4, 3}, {4, 2}}},
        {2, -4, {{5, 5}, {5, 4}, {6, 3}, {6, 2}}},
        {4, -2, {{5, 5}, {6, 5}, {7, 4}, {8, 4}}},
        {3, 0, {{5, 5}, {6, 5}, {7, 5}}},
        {0, -3, {{5, 5}, {5, 4}, {5, 3}}},
        {3, 3, {{5, 5}, {6, 6}, {7, 7}}},
        {5, 1, {{5, 5}, {6, 5}, {7, 5}, {8, 6}, {9, 6}}},
        {1, 0, {{5, 5}}},
        {0, 0, {}},
    };
    for (const auto &c : cases) {
        TBitmap b;
        gt::Prepare(b, 11, 11);
        b.Canvas()->MoveTo(5, 5);
        b.Canvas()->LineTo(5 + c.Dx, 5 + c.Dy);
        EXPECT_EQ(BlackPixels(b), c.Pixels) << "line to (" << c.Dx << ", " << c.Dy << ")";
        // The pen position moves onto the end point although that pixel is not drawn; a following
        // LineTo begins there and paints it, so a joint is not hit twice.
        EXPECT_EQ(b.Canvas()->PenPos(), Point(5 + c.Dx, 5 + c.Dy));
    }
}

TEST(Raster, PolylineJoinsSegmentsWithoutTheLastPoint)
{
    TBitmap b;
    gt::Prepare(b, 5, 4);
    b.Canvas()->Polyline({Point(0, 0), Point(3, 0), Point(3, 3)});
    EXPECT_EQ(gt::Pic(b), (Rows{"####.", "...#.", "...#.", "....."}));
}

TEST(Raster, DottedPenSkipsEveryOtherPixelAcrossSegments)
{
    TBitmap b;
    gt::Prepare(b, 6, 3);
    b.Canvas()->Pen()->SetStyle(psDot);
    // The pattern counts pixels along the whole outline: the corner (3, 0) is the fourth one and
    // falls into a gap. Restarting at each segment would paint it.
    b.Canvas()->Polyline({Point(0, 0), Point(3, 0), Point(3, 3)});
    EXPECT_EQ(gt::Pic(b), (Rows{"#.#...", "...#..", "......"}));
}

TEST(Raster, XorPenTwiceRestores)
{
    TBitmap b;
    gt::Prepare(b, 4, 1);
    b.Canvas()->Pen()->SetMode(pmXor);
    b.Canvas()->Pen()->SetColor(clWhite);
    b.Canvas()->MoveTo(0, 0);
    b.Canvas()->LineTo(3, 0);
    EXPECT_EQ(gt::Pic(b), (Rows{"###."}));
    b.Canvas()->MoveTo(0, 0);
    b.Canvas()->LineTo(3, 0);
    EXPECT_EQ(gt::Pic(b), (Rows{"...."}));
}

struct ShapeCase
{
    const char *Name;
    std::function<void(TCanvas *)> Draw;
    Rows Expected;
};

TEST(Raster, SmallRectanglesEllipsesAndRoundRects)
{
    // Right and bottom lie outside the figure, so Rectangle(1, 1, 4, 4) covers 1 to 3 each way and
    // leaves one brush pixel, (2, 2), inside the outline. Corners given the other way round draw
    // the same figure, and a FillRect without width draws nothing.
    const std::vector<ShapeCase> cases = {
        {"FillRect 2x2",
         [](TCanvas *c) { c->FillRect(Rect(1, 1, 3, 3)); },
         {"......", ".oo...", ".oo...", "......", "......", "......"}},
        {"FillRect empty",
         [](TCanvas *c) { c->FillRect(Rect(3, 3, 3, 5)); },
         {"......", "......", "......", "......", "......", "......"}},
        {"FrameRect 3x3",
         [](TCanvas *c) { c->FrameRect(Rect(1, 1, 4, 4)); },
         {"......", ".ooo..", ".o.o..", ".ooo..", "......", "......"}},
        {"Rectangle 1x1",
         [](TCanvas *c) { c->Rectangle(1, 1, 2, 2); },
         {"......", ".#....", "......", "......", "......", "......"}},
        {"Rectangle 2x2",
         [](TCanvas *c) { c->Rectangle(1, 1, 3, 3); },
         {"......", ".##...", ".##...", "......", "......", "......"}},
        {"Rectangle 3x3",
         [](TCanvas *c) { c->Rectangle(1, 1, 4, 4); },
         {"......", ".###..", ".#o#..", ".###..", "......", "......"}},
        {"Rectangle 4x4",
         [](TCanvas *c) { c->Rectangle(1, 1, 5, 5); },
         {"......", ".####.", ".#oo#.", ".#oo#.", ".####.", "......"}},
        {"Rectangle inverted corners",
         [](TCanvas *c) { c->Rectangle(4, 4, 1, 1); },
         {"......", ".###..", ".#o#..", ".###..", "......", "......"}},
        {"Rectangle null pen shrinks",
         [](TCanvas *c) {
             // Without a pen the figure loses its right and bottom line, so a 4 x 4 box fills 3 x
             // 3 pixels; the 5 x 5 ellipse with a clear pen shrinks to 4 x 4 in the same way.
             c->Pen()->SetStyle(psClear);
             c->Rectangle(1, 1, 5, 5);
         },
         {"......", ".ooo..", ".ooo..", ".ooo..", "......", "......"}},
        {"Rectangle clear brush",
         [](TCanvas *c) {
             c->Brush()->SetStyle(bsClear);
             c->Rectangle(1, 1, 5, 5);
         },
         {"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"}},
        {"Ellipse 1x1",
         [](TCanvas *c) { c->Ellipse(1, 1, 2, 2); },
         {"......", ".#....", "......", "......", "......", "......"}},
        {"Ellipse 2x2",
         [](TCanvas *c) { c->Ellipse(1, 1, 3, 3); },
         {"......", ".##...", ".##...", "......", "......", "......"}},
        {"Ellipse 3x3",
         [](TCanvas *c) { c->Ellipse(1, 1, 4, 4); },
         {"......", ".###..", ".#o#..", ".###..", "......", "......"}},
        {"Ellipse 4x4",
         [](TCanvas *c) { c->Ellipse(1, 1, 5, 5); },
         {"......", "..##..", ".#oo#.", ".#oo#.", "..##..", "......"}},
        {"Ellipse 4x2",
         [](TCanvas *c) { c->Ellipse(1, 1, 5, 3); },
         {"......", ".####.", ".####.", "......", "......", "......"}},
        {"Ellipse null pen",
         [](TCanvas *c) {
             c->Pen()->SetStyle(psClear);
             c->Ellipse(1, 1, 6, 6);
         },
         {"......", "..oo..", ".oooo.", ".oooo.", "..oo..", "......"}},
        {"RoundRect 4x4 corners 2",
         [](TCanvas *c) { c->RoundRect(0, 0, 4, 4, 2, 2); },
         {"####..", "#oo#..", "#oo#..", "####..", "......", "......"}},
        {"RoundRect 6x6 corners 4",
         [](TCanvas *c) { c->RoundRect(0, 0, 6, 6, 4, 4); },
         {".####.", "#oooo#", "#oooo#", "#oooo#", "#oooo#", ".####."}},
        {"RoundRect no corners",
         [](TCanvas *c) { c->RoundRect(1, 1, 4, 4, 0, 0); },
         {"......", ".###..", ".#o#..", ".###..", "......", "......"}},
    };
    for (const auto &c : cases) {
        TBitmap b;
        gt::Prepare(b, 6, 6);
        c.Draw(b.Canvas());
        EXPECT_EQ(gt::Pic(b), c.Expected) << c.Name;
    }
}

TEST(Raster, PolygonFillsPixelsWhoseCentresAreInside)
{
    TBitmap b;
    gt::Prepare(b, 4, 4);
    b.Canvas()->Pen()->SetStyle(psClear);
    // The slanted edge is x + y = 4: pixel (2, 0) has its centre at 2.5 + 0.5 = 3 and is filled,
    // while the centre of pixel (3, 0) sits exactly on the edge at 4 and is not.
    b.Canvas()->Polygon({Point(0, 0), Point(4, 0), Point(0, 4)});
    EXPECT_EQ(gt::Pic(b), (Rows{"ooo.", "oo..", "o...", "...."}));
}

// Row 3 crosses the outline at x 0, 2, 5 and 7, and filling alternates at each crossing, which
// leaves 2 to 4 empty. The step from (0, 0) to (2, 2) is walked there and, on closing, back again,
// so it encloses nothing.
TEST(Raster, PolygonAlternateFillLeavesTheInnerLoopEmpty)
{
    TBitmap b;
    gt::Prepare(b, 7, 7);
    b.Canvas()->Pen()->SetStyle(psClear);
    // outer square and inner square in one outline, joined along the top
    b.Canvas()->Polygon({Point(0, 0), Point(7, 0), Point(7, 7), Point(0, 7), Point(0, 0), Point(2, 2), Point(2, 5),
                         Point(5, 5), Point(5, 2), Point(2, 2)});
    auto p = gt::Pic(b);
    EXPECT_EQ(p[3], "oo...oo");
    EXPECT_EQ(p[6], "ooooooo");
}

TEST(Raster, PolygonWithPenDrawsTheClosedOutline)
{
    TBitmap b;
    gt::Prepare(b, 5, 5);
    // Unlike Rectangle, the vertices are pixels of the outline itself, so 4 is covered too, and
    // the left side comes from the closing line back to the first point.
    b.Canvas()->Polygon({Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4)});
    EXPECT_EQ(gt::Pic(b), (Rows{"#####", "#ooo#", "#ooo#", "#ooo#", "#####"}));
}

// Edges shared by neighbouring polygons belong to exactly one of them: with
// an XOR brush every pixel of the covered area is hit exactly once.
TEST(Raster, SharedPolygonEdgesAreDrawnOnce)
{
    struct Split
    {
        const char *Name;
        std::vector<std::vector<TPoint>> Parts;
    };
    // Each split covers the 9 x 9 square exactly. In the diagonal one the centres of all nine
    // pixels with x + y = 8 lie on the shared edge, and each must go to just one of the two
    // triangles.
    const std::vector<Split> splits = {
        {"diagonal", {{Point(0, 0), Point(9, 0), Point(0, 9)}, {Point(9, 0), Point(9, 9), Point(0, 9)}}},
        {"steep",
         {{Point(0, 0), Point(3, 0), Point(6, 9), Point(0, 9)}, {Point(3, 0), Point(9, 0), Point(9, 9), Point(6, 9)}}},
        {"fan",
         {{Point(0, 0), Point(9, 0), Point(4, 5)},
          {Point(9, 0), Point(9, 9), Point(4, 5)},
          {Point(9, 9), Point(0, 9), Point(4, 5)},
          {Point(0, 9), Point(0, 0), Point(4, 5)}}},
    };
    for (const auto &s : splits) {
        TBitmap b;
        b.SetSize(9, 9);
        b.Canvas()->Brush()->SetColor(clBlack);
        b.Canvas()->FillRect(Rect(0, 0, 9, 9));
        b.Canvas()->Pen()->SetStyle(psClear);
        // Set only after the black background is filled. From then on one hit turns a pixel white,
        // while none or two leave it black, so gaps and overlaps both show in the picture.
        b.Canvas()->Pen()->SetMode(pmXor);
        b.Canvas()->Brush()->SetColor(clWhite);
        for (auto &part : s.Parts)
            b.Canvas()->Polygon(part);
        for (auto &row : gt::Picture(b.Surface(), gt::White, gt::Black))
            EXPECT_EQ(row, std::string(9, '.')) << s.Name;
    }
}

TEST(Raster, PixelsReadBackAndOutsideAnswersInvalid)
{
    TBitmap b;
    gt::Prepare(b, 3, 3);
    b.Canvas()->SetPixel(1, 2, clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(1, 2), clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(3, 0), -1);
    EXPECT_EQ(b.Canvas()->Pixels(-1, 0), -1);
}

TEST(Raster, FocusRectIsAnXorDotPatternThatUndoesItself)
{
    TBitmap b;
    gt::Prepare(b, 5, 4);
    // On the border the pixels whose x + y is even are inverted: (0, 2) is, (0, 1) is not. That is
    // why the left side shows a single dot below the corner.
    b.Canvas()->DrawFocusRect(Rect(0, 0, 5, 4));
    EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), (Rows{"#.#.#", ".....", "#...#", ".#.#."}));
    b.Canvas()->DrawFocusRect(Rect(0, 0, 5, 4));
    EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), (Rows{".....", ".....", ".....", "....."}));
}

TEST(Raster, ViewportOriginMovesDrawing)
{
    TBitmap b;
    gt::Prepare(b, 4, 4);
    win::HDC dc = b.Canvas()->Handle();
    win::SetViewportOrgEx(dc, 2, 1, nullptr);
    b.Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed); // logical (0, 0) is device (2, 1)
    win::SetViewportOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(gt::Pic(b), (Rows{"....", "..o.", "....", "...."}));
}

// ---------------------------------------------------------------- regions

TEST(Regions, CombineModesOnTwoOverlappingRectangles)
{
    struct Case
    {
        int Mode;
        Rows Expected;
        int Kind;
    };
    const std::vector<Case> cases = {
        {win::RGN_AND, {".....", ".....", "..#..", ".....", "....."}, win::SIMPLEREGION},
        {win::RGN_OR, {"###..", "###..", "####.", "..##.", "....."}, win::COMPLEXREGION},
        {win::RGN_XOR, {"###..", "###..", "##.#.", "..##.", "....."}, win::COMPLEXREGION},
        {win::RGN_DIFF, {"###..", "###..", "##...", ".....", "....."}, win::COMPLEXREGION},
        {win::RGN_COPY, {"###..", "###..", "###..", ".....", "....."}, win::SIMPLEREGION},
    };
    for (const auto &c : cases) {
        // a covers 0 to 2 and b covers 2 to 3 each way, so they share the pixel (2, 2) alone.
        win::HRGN a = win::CreateRectRgn(0, 0, 3, 3);
        win::HRGN b = win::CreateRectRgn(2, 2, 4, 4);
        win::HRGN d = win::CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(win::CombineRgn(d, a, b, c.Mode), c.Kind) << c.Mode;
        Rows got;
        for (int y = 0; y < 5; ++y) {
            std::string r;
            for (int x = 0; x < 5; ++x)
                r += win::PtInRegion(d, x, y) ? '#' : '.';
            got.push_back(r);
        }
        EXPECT_EQ(got, c.Expected) << "mode " << c.Mode;
        win::DeleteObject(a);
        win::DeleteObject(b);
        win::DeleteObject(d);
    }
}

TEST(Regions, OffsetBoxEqualityAndLifetime)
{
    size_t before = win::LiveRegionCount();
    win::HRGN a = win::CreateRectRgn(0, 0, 2, 2);
    win::HRGN b = win::CreateRectRgn(5, 7, 7, 9);
    EXPECT_FALSE(win::EqualRgn(a, b));
    EXPECT_EQ(win::OffsetRgn(a, 5, 7), win::SIMPLEREGION);
    EXPECT_TRUE(win::EqualRgn(a, b));
    win::RECT box;
    EXPECT_EQ(win::GetRgnBox(a, &box), win::SIMPLEREGION);
    EXPECT_EQ(box, (win::RECT{5, 7, 7, 9}));
    // an empty intersection is a null region
    win::HRGN c = win::CreateRectRgn(0, 0, 1, 1);
    // The target is also a source here, so the result must be computed from c before c is
    // overwritten. No handle is created, which the count of three below confirms.
    EXPECT_EQ(win::CombineRgn(c, c, b, win::RGN_AND), win::NULLREGION);
    EXPECT_EQ(win::LiveRegionCount(), before + 3);
    win::DeleteObject(a);
    win::DeleteObject(b);
    win::DeleteObject(c);
    EXPECT_EQ(win::LiveRegionCount(), before);
    EXPECT_FALSE(win::PtInRegion(a, 5, 7)); // deleted handles answer nothing
    EXPECT_EQ(win::CombineRgn(a, a, a, win::RGN_OR), win::ERROR_REGION);
}

TEST(Regions, RoundRectRegionHasTheCanvasCorners)
{
    win::HRGN r = win::CreateRoundRectRgn(0, 0, 6, 6, 4, 4);
    Rows got;
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 6; ++x)
            row += win::PtInRegion(r, x, y) ? '#' : '.';
        got.push_back(row);
    }
    EXPECT_EQ(got, (Rows{".####.", "######", "######", "######", "######", ".####."}));
    win::DeleteObject(r);
}

TEST(Regions, PolygonRegionCoversWhatPolygonFills)
{
    const win::POINT pts[] = {{0, 0}, {7, 1}, {3, 6}};
    win::HRGN r = win::CreatePolygonRgn(pts, 3);
    TBitmap b;
    gt::Prepare(b, 8, 8);
    b.Canvas()->Pen()->SetStyle(psClear);
    b.Canvas()->Polygon({Point(0, 0), Point(7, 1), Point(3, 6)});
    auto pic = gt::Pic(b);
    int filled = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pic[y][x] == 'o', bool(win::PtInRegion(r, x, y))) << x << "," << y;
            filled += pic[y][x] == 'o';
        }
    // Two empty results would agree as well. The triangle has an area of 19.5, so more than 10
    // pixels shows that something was compared.
    EXPECT_GT(filled, 10);
    win::DeleteObject(r);
}

TEST(Raster, OversizedBitmapsAreRefusedAndKeepTheirSize)
{
    TBitmap b;
    b.SetSize(3, 2);
    // That would be 10^10 pixels, more than an int can count. The exception has to come before the
    // old bitmap is given up.
    EXPECT_THROW(b.SetSize(100000, 100000), EOutOfMemory);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
}

// A surface of a window's size reuses the pages of the one freed just
// before it (a window paints through such a surface every time: fresh pages
// cost a fault each), and starts all zero like a new one, whatever the
// freed one held; a copy or a resize of it reads as zero too.
TEST(Raster, AWindowSizedSurfaceReusesTheLastPagesAndStartsClear)
{
    constexpr int W = 640, H = 480; // 300 pages
    // Counts the minor page faults of the process so far; the difference of two readings is what
    // the code between them cost.
    const auto faults = [] {
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        return use.ru_minflt;
    };
    {
        // The inner block frees this surface before the next one is made, with a value in every
        // pixel that would show if its pages came back uncleared.
        win::TSurface painted(W, H);
        painted.Fill(0xFF123456u);
    }
    win::TSurface next(W, H);
    for (int y : {0, H / 2, H - 1})
        for (int x : {0, W / 2, W - 1})
            ASSERT_EQ(static_cast<const win::TSurface &>(next).Row(y)[x], 0u) << x << "," << y;
    const long before = faults();
    next.Fill(0xFF654321u);
    // Filling touches all 300 pages. New ones would cost about one fault each, so fewer than 30
    // shows that they were mapped already.
    EXPECT_LT(faults() - before, 30);

    win::TSurface fresh(W, H);
    win::TSurface grown = fresh;
    // Row H + 5 is new after the resize and row 1 was there before; both have to read as zero,
    // though nothing was ever drawn on the copied surface.
    grown.SetSize(W, H + 10);
    EXPECT_EQ(static_cast<const win::TSurface &>(grown).Row(H + 5)[3], 0u);
    EXPECT_EQ(static_cast<const win::TSurface &>(grown).Row(1)[3], 0u);
}

// Larger figures together, against a stored image.
TEST(Raster, ShapesGoldenImage)
{
    TBitmap b;
    gt::Prepare(b, 64, 48);
    TCanvas *c = b.Canvas();
    c->Ellipse(2, 2, 24, 16);
    c->Brush()->SetColor(clYellow);
    c->RoundRect(28, 2, 62, 20, 10, 8);
    c->Pen()->SetColor(clBlue);
    c->Polygon({Point(4, 22), Point(22, 30), Point(10, 44), Point(2, 34)});
    c->Pen()->SetStyle(psDot);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(28, 24, 62, 46);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(clGreen);
    c->MoveTo(30, 44);
    c->LineTo(60, 26);
    c->Pen()->SetWidth(3);
    c->MoveTo(32, 28);
    c->LineTo(44, 40);
    // A stored image compares all figures at once, so a change to one raster rule, to the order of
    // the calls or to the pen and brush settings they inherit shows here.
    EXPECT_TRUE(kit::GoldenMatch(b.Surface(), "raster_shapes"));
}

// Figures far larger than the surface draw only their visible part, quickly.
TEST(Raster, HugeFiguresDrawTheirVisiblePart)
{
    // The width from -big to big is 2 * 10^9, which still fits an int, but its square does not.
    const int big = 1000000000;
    struct Case
    {
        const char *Name;
        std::function<void(TCanvas *)> Draw;
        Rows Expected;
    };
    const std::vector<Case> cases = {
        {"ellipse", [&](TCanvas *c) { c->Ellipse(-big, -big, big, big); }, {"oooo", "oooo", "oooo"}},
        {"rectangle", [&](TCanvas *c) { c->Rectangle(-big, 1, big, big); }, {"....", "####", "oooo"}},
        {"roundrect", [&](TCanvas *c) { c->RoundRect(-big, -big, big, big, 100, 100); }, {"oooo", "oooo", "oooo"}},
        {"line",
         [&](TCanvas *c) {
             c->MoveTo(-big, 1);
             c->LineTo(big, 1);
         },
         {"....", "####", "...."}},
        {"dotted line",
         [&](TCanvas *c) {
             // Clipping must keep the phase of the dots. Pixel x is number x + 1000000000 from the
             // start, an even number for x 0 and 2, so these are painted.
             c->Pen()->SetStyle(psDot);
             c->MoveTo(-big, 1);
             c->LineTo(big, 1);
         },
         {"....", "#.#.", "...."}},
        {"polygon",
         [&](TCanvas *c) {
             c->Pen()->SetStyle(psClear);
             c->Polygon({Point(-big, -big), Point(big, -big), Point(0, big)});
         },
         {"oooo", "oooo", "oooo"}},
        {"fill", [&](TCanvas *c) { c->FillRect(Rect(-big, -big, big, 2)); }, {"oooo", "oooo", "...."}},
    };
    for (const auto &c : cases) {
        TBitmap b;
        gt::Prepare(b, 4, 3);
        c.Draw(b.Canvas());
        EXPECT_EQ(gt::Pic(b), c.Expected) << c.Name;
    }
}

namespace {

// A clip region with holes and several spans per row: the surface less two
// columns and a block.
win::TRegionData HoledClip(int W, int H)
{
    using win::TRegionData;
    TRegionData r = TRegionData::FromRect(win::RECT{0, 0, W, H});
    // Takes out columns 3 and 4 over the full height, and the next line the block from x 7 to 9 in
    // rows 4 and 5. With W = 24 row 4 then has the spans 0 to 2, 5 to 6 and 10 to 23.
    r = TRegionData::Combine(r, TRegionData::FromRect(win::RECT{3, 0, 5, H}), win::RGN_DIFF);
    r = TRegionData::Combine(r, TRegionData::FromRect(win::RECT{7, 4, 10, 6}), win::RGN_DIFF);
    return r;
}

} // namespace

// A solid pen's outline goes through the raster operation once per ring
// pixel (an XOR pen shows every pixel covered twice as untouched), only where
// the clip region lets it, for every small size and a few large ones.
TEST(Raster, XorRectangleOutlineCoversEachRingPixelOnceInsideTheClip)
{
    const int W = 24, H = 20;
    const win::TRegionData Clip = HoledClip(W, H);
    for (int w = 1; w <= 14; ++w) {
        for (int h = 1; h <= 12; ++h) {
            win::TSurface s(W, H);
            s.Fill(0);
            win::TDeviceContext dc(&s);
            auto &st = dc.State();
            st.Pen.Color = win::RGB(255, 255, 255);
            st.Brush.Style = win::BS_NULL;
            st.Rop2 = win::R2_XORPEN;
            st.Clip = Clip;
            // The largest box, 14 x 12, ends before x 15 and y 14 and so stays within the surface,
            // yet reaches across the holes of the clip.
            const int L = 1, T = 2, R = L + w, B = T + h;
            dc.Rectangle(L, T, R, B);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inBox = x >= L && x < R && y >= T && y < B;
                    // With a width or height of 1 opposite sides fall together and the whole box
                    // is ring; drawing both sides would XOR it back to 0.
                    const bool ring = inBox && (x == L || x == R - 1 || y == T || y == B - 1);
                    const win::TPixel want = ring && Clip.Contains(x, y) ? 0xFFFFFFu : 0u;
                    ASSERT_EQ(s.Row(y)[x], want) << w << "x" << h << " at (" << x << ", " << y << ")";
                }
        }
    }
}

// Filled rectangles under a clip region of many bands: each pixel of the
// rectangle inside the clip is inverted exactly once, nothing else changes.
TEST(Raster, InvertedRectanglesUnderAClipRegionOfManyBands)
{
    const int W = 40, H = 30;
    // The fixed seed gives the same rectangles on each run. Draws inside braces are evaluated from
    // left to right, so their order is fixed as well.
    std::mt19937 Rng(11);
    win::TRegionData Clip = win::TRegionData::FromRect(win::RECT{0, 0, 0, 0});
    for (int i = 0; i < 12; ++i) {
        const int x = int(Rng() % W), y = int(Rng() % H);
        const win::RECT r{x, y, x + 1 + int(Rng() % 12), y + 1 + int(Rng() % 9)};
        // Every third rectangle, from the first on, is combined by XOR and cuts holes where it
        // overlaps the region so far, which makes for more bands.
        Clip = win::TRegionData::Combine(Clip, win::TRegionData::FromRect(r), i % 3 ? win::RGN_OR : win::RGN_XOR);
    }
    for (int Trial = 0; Trial < 60; ++Trial) {
        // x runs from -5 to 44 on a surface 40 wide, so rectangles may start outside on either
        // side; a width or height of 0 is possible and must change nothing.
        const int x = int(Rng() % (W + 10)) - 5, y = int(Rng() % (H + 10)) - 5;
        const win::RECT r{x, y, x + int(Rng() % 30), y + int(Rng() % 25)};
        win::TSurface s(W, H);
        s.Fill(0x00123456u);
        win::TDeviceContext dc(&s);
        dc.State().Clip = Clip;
        dc.InvertRect(r);
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const bool in = px >= r.left && px < r.right && py >= r.top && py < r.bottom && Clip.Contains(px, py);
                // 0x123456 with its 24 colour bits inverted is 0xEDCBA9, with the top byte left
                // alone. A second inversion would bring the first value back and fail the test.
                ASSERT_EQ(s.Row(py)[px], in ? 0x00EDCBA9u : 0x00123456u)
                    << "trial " << Trial << " at (" << px << ", " << py << ")";
            }
    }
}

// Combining regions of several spans per row gives, pixel for pixel, the
// set operation of the mode (the pixel sets kept beside as plain grids).
TEST(Regions, CombineMatchesTheSetOperationPixelByPixel)
{
    using win::TRegionData;
    using Grid = std::array<std::array<bool, 26>, 26>; // pixels -1 .. 24
    std::mt19937 Rng(5);
    // Builds a region and fills G with the same pixels, so the grid is a model that owes nothing
    // to TRegionData. Empty rectangles can be among the random ones and must add nothing to
    // either.
    auto RandomRegion = [&](Grid &G) {
        G = {};
        TRegionData d;
        const int n = 1 + int(Rng() % 4);
        for (int i = 0; i < n; ++i) {
            // The largest rectangle ends at 15 + 7 = 22, so pixel 21 is the last that can be set,
            // and the grid from -1 to 24 has a rim on every side that must stay outside.
            const int x = int(Rng() % 16), y = int(Rng() % 16), w = int(Rng() % 8), h = int(Rng() % 8);
            d = TRegionData::Combine(d, TRegionData::FromRect(win::RECT{x, y, x + w, y + h}), win::RGN_OR);
            for (int py = y; py < y + h; ++py)
                for (int px = x; px < x + w; ++px)
                    G[py + 1][px + 1] = true;
        }
        return d;
    };
    const int Modes[] = {win::RGN_AND, win::RGN_OR, win::RGN_XOR, win::RGN_DIFF, win::RGN_COPY};
    for (int Trial = 0; Trial < 300; ++Trial) {
        Grid GA, GB;
        const TRegionData A = RandomRegion(GA), B = RandomRegion(GB);
        for (int Mode : Modes) {
            const TRegionData D = TRegionData::Combine(A, B, Mode);
            for (int y = -1; y < 25; ++y)
                for (int x = -1; x < 25; ++x) {
                    const bool a = GA[y + 1][x + 1], b = GB[y + 1][x + 1];
                    // RGN_COPY takes the last branch and ignores B.
                    const bool want = Mode == win::RGN_AND    ? a && b
                                      : Mode == win::RGN_OR   ? a || b
                                      : Mode == win::RGN_XOR  ? a != b
                                      : Mode == win::RGN_DIFF ? a && !b
                                                              : a;
                    ASSERT_EQ(D.Contains(x, y), want)
                        << "trial " << Trial << " mode " << Mode << " at (" << x << ", " << y << ")";
                }
        }
    }
}

namespace {

// The resident anonymous memory of this process (kB).
long ResidentAnonKb()
{
    std::ifstream status("/proc/self/status");
    // Looks for the line that starts with RssAnon: and reads the number after its 8 characters;
    // atol skips the blanks and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            return std::atol(line.c_str() + 8);
    // No such line was found. The caller's check for a value above 0 then ends the test.
    return -1;
}

} // namespace

// A new surface reads as zero everywhere and holds no memory until it is
// drawn on: forms made at start-up and never shown cost nothing.
TEST(Surfaces, NewLargeSurfaceIsZeroAndHeldOnlyWhereWritten)
{
    const long before = ResidentAnonKb();
    ASSERT_GT(before, 0);
    win::TSurface s(2048, 2048); // 16 MiB
    EXPECT_LT(ResidentAnonKb() - before, 4 * 1024);
    // resized and copied before anything drew on it: still nothing held
    s.SetSize(2000, 2100);
    s.SetSize(2048, 2048);
    const win::TSurface &view = s;
    const win::TSurface copy = view;
    EXPECT_LT(ResidentAnonKb() - before, 4 * 1024);
    EXPECT_TRUE(copy == view);
    uint64_t sum = 0;
    for (int y = 0; y < s.Height(); y += 97)
        for (int x = 0; x < s.Width(); x += 31)
            sum += view.Row(y)[x];
    EXPECT_EQ(sum, 0u);
    s.Fill(0xFF102030u);
    // The counter-check: once filled, the surface has to show up in the figure, which proves that
    // the small readings above were not a blind measurement.
    EXPECT_GT(ResidentAnonKb() - before, 12 * 1024);
}

// Growing and shrinking keep the top-left pixels and zero the new ones;
// copies are equal and independent, moves leave an empty surface; small
// and large stores behave alike.
TEST(Surfaces, ResizeCopyAndCompareKeepPixels)
{
    for (const auto &[w, h] : std::vector<std::pair<int, int>>{{3, 2}, {300, 200}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        win::TSurface s(w, h);
        // Each pixel gets a value of its own that is never 0, as x stays below 1000: the last one
        // of the 3 x 2 surface is 1 * 1000 + 2 + 1 = 1003. Lost, shifted and cleared pixels can
        // thus be told apart.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.Row(y)[x] = static_cast<win::TPixel>(y * 1000 + x + 1);
        win::TSurface copy = s;
        EXPECT_TRUE(copy == s);
        copy.Row(h - 1)[w - 1] ^= 1;
        EXPECT_FALSE(copy == s);
        EXPECT_EQ(s.Row(h - 1)[w - 1], static_cast<win::TPixel>((h - 1) * 1000 + w));

        s.SetSize(w + 5, h + 4);
        EXPECT_EQ(s.Row(h - 1)[w - 1], static_cast<win::TPixel>((h - 1) * 1000 + w));
        // The first pixel to the right of the old row; a resize that ran rows together would put
        // the next row's start here.
        EXPECT_EQ(s.Row(0)[w], 0u);
        EXPECT_EQ(s.Row(h + 3)[w + 4], 0u);
        s.SetSize(2, 1);
        EXPECT_EQ(s.Row(0)[1], 2u);

        win::TSurface moved = std::move(copy);
        EXPECT_EQ(moved.Width(), w);
        EXPECT_EQ(moved.Row(0)[0], 1u);
        // A width of 0 makes a surface empty whatever its height.
        EXPECT_TRUE(win::TSurface(0, 5).Empty());
        EXPECT_TRUE(win::TSurface(0, 5) == win::TSurface(0, 5));
    }
}
