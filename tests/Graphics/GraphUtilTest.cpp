// DrawArrow and DrawCheck: the exact pixels of each shape, drawn in the pen
// colour, with the canvas's pen and brush left as they were.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "vcl/GraphUtil.h"

using namespace vcl;

namespace {

struct ArrowCase
{
    TScrollDirection Direction;
    std::vector<std::string> Rows;
};

// For size 3 the long side is 2 * 3 + 1 = 7 pixels and the depth 3 + 1 = 4. The point (1, 1) is
// the top left corner of the arrow's bounding box in all four directions, not its tip.
TEST(GraphUtil, DrawArrowFillsATriangleInThePenColour)
{
    const ArrowCase cases[] = {
        {sdDown, {"........", ".#######", "..#####.", "...###..", "....#...", "........"}},
        {sdUp, {"........", "....#...", "...###..", "..#####.", ".#######", "........"}},
        {sdRight, {"......", ".#....", ".##...", ".###..", ".####.", ".###..", ".##...", ".#....", "......"}},
        {sdLeft, {"......", "....#.", "...##.", "..###.", ".####.", "..###.", "...##.", "....#.", "......"}},
    };
    for (const ArrowCase &c : cases) {
        TBitmap b;
        const int w = int(c.Rows[0].size()), h = int(c.Rows.size());
        gt::Prepare(b, w, h);
        b.Canvas()->Pen()->SetColor(clBlack);
        // A wide pen and a clear brush would spoil the shape if DrawArrow used them as they are;
        // the empty border in each picture would show the spill.
        b.Canvas()->Pen()->SetWidth(3);
        b.Canvas()->Brush()->SetStyle(bsClear);
        DrawArrow(b.Canvas(), c.Direction, Point(1, 1), 3);
        EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), c.Rows) << int(c.Direction);
        EXPECT_EQ(b.Canvas()->Pen()->Width(), 3);
        EXPECT_EQ(b.Canvas()->Brush()->Style(), bsClear);
        // Prepare made the brush red, so the fill in the pen's colour must not stay behind in it.
        EXPECT_EQ(b.Canvas()->Brush()->Color(), clRed);
    }
}

TEST(GraphUtil, DrawArrowOfSizeZeroIsOnePixel)
{
    TBitmap b;
    gt::Prepare(b, 3, 3);
    DrawArrow(b.Canvas(), sdDown, Point(1, 1), 0);
    EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), (std::vector<std::string>{"...", ".#.", "..."}));
}

TEST(GraphUtil, DrawCheckDrawsATickWithItsShadow)
{
    TBitmap b;
    gt::Prepare(b, 10, 8);
    b.Canvas()->Pen()->SetColor(clBlack);
    // The short leg runs from (1, 3) to (3, 5) and the long one, twice as far, up to (7, 1). Each
    // is drawn again one pixel lower, which makes the tick two pixels thick.
    DrawCheck(b.Canvas(), Point(1, 3), 2, false);
    EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), (std::vector<std::string>{
                                                                 "..........",
                                                                 ".......#..",
                                                                 "......##..",
                                                                 ".#...##...",
                                                                 ".##.##....",
                                                                 "..###.....",
                                                                 "...#......",
                                                                 "..........",
                                                             }));

    // Wipes the first tick, so that the pixels read below come from the second call alone.
    gt::Prepare(b, 10, 8);
    b.Canvas()->Pen()->SetColor(clBlack);
    DrawCheck(b.Canvas(), Point(1, 3), 2, true);
    const win::COLORREF highlight = win::GetSysColor(win::COLOR_BTNHIGHLIGHT);
    // The shadow shows one pixel right of and below the tick's lowest pixels.
    EXPECT_EQ(win::PixelToColor(b.Surface().Row(7)[4]), highlight);
    EXPECT_EQ(win::PixelToColor(b.Surface().Row(6)[3]), gt::Black);
    // The shadow needs another colour, so the pen must get its own back afterwards.
    EXPECT_EQ(b.Canvas()->Pen()->Color(), clBlack);

    gt::Prepare(b, 4, 4);
    // Size 0 draws nothing here, while DrawArrow still leaves one pixel.
    DrawCheck(b.Canvas(), Point(1, 1), 0);
    EXPECT_EQ(gt::Picture(b.Surface(), gt::White, gt::Black), (std::vector<std::string>(4, "....")));
}

} // namespace
