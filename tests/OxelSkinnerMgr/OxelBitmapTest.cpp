#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "OXOxelBitmap.h"
#include "SkinFixture.h"
#include "vcl/SysUtils.h"

using namespace ox;

namespace {

struct Bgr
{
    int B, G, R;
    friend bool operator==(const Bgr &, const Bgr &) = default;
};

void PrintTo(const Bgr &P, std::ostream *os)
{
    *os << "(b" << P.B << " g" << P.G << " r" << P.R << ")";
}

Bgr At(const TOxelBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y) + 3 * X;
    return Bgr{p[0], p[1], p[2]};
}

void Put(TOxelBitmap &B, int X, int Y, Bgr P)
{
    uint8_t *p = B.ScanLine(Y) + 3 * X;
    p[0] = uint8_t(P.B);
    p[1] = uint8_t(P.G);
    p[2] = uint8_t(P.R);
}

// A bitmap whose pixel (x, y) is (blue x*40+y, green y*30+7, red 200-x*10),
// with every padding byte set to 0xAA so effects can be seen to skip them.
void Fill(TOxelBitmap &B, int W, int H)
{
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            Put(B, x, y, Bgr{x * 40 + y, y * 30 + 7, 200 - x * 10});
        for (int i = 0; i < B.RowPadding(); ++i)
            B.ScanLine(y)[3 * W + i] = 0xAA;
    }
}

bool PaddingIntact(const TOxelBitmap &B)
{
    for (int y = 0; y < B.Height(); ++y)
        for (int i = 0; i < B.RowPadding(); ++i)
            if (B.ScanLine(y)[3 * B.Width() + i] != 0xAA)
                return false;
    return true;
}

TEST(OxelBitmap, LayoutAndSize)
{
    TOxelBitmap b;
    EXPECT_TRUE(b.Empty());
    int changes = 0;
    b.OnChange = [&](vcl::TObject *) { ++changes; };
    b.SetSize(5, 2);
    EXPECT_EQ(b.RowStride(), 16);
    EXPECT_EQ(b.RowPadding(), 1);
    EXPECT_EQ(b.ImageSize(), 32);
    EXPECT_EQ(changes, 1);
    b.SetSize(5, 2); // unchanged: no notification
    EXPECT_EQ(changes, 1);
    for (int w : {1, 2, 3, 4, 7, 8})
        EXPECT_EQ((w * 3 + w % 4) % 4, 0);
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Height(), 2);
    b.SetSize(-3, 4);
    EXPECT_EQ(b.Width(), 0);
    b.Clear();
    EXPECT_EQ(b.Height(), 0);
    // Clearing and resizing to the same size notify like any assignment.
    changes = 0;
    b.Clear();
    EXPECT_EQ(changes, 1);
    Fill(b, 3, 2);
    changes = 0;
    b.Resize(3, 2, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(At(b, 2, 1), (Bgr{81, 37, 180}));
    b.Clear();
    EXPECT_THROW(b.SetSize(40000, 1), vcl::Exception);
    EXPECT_TRUE(b.Empty());
}

TEST(OxelBitmap, BrightnessByTheTable)
{
    struct Case
    {
        int Percent;
        int Value;
        int Expected;
    } cases[] = {
        {0, 77, 77},
        {-100, 200, 0},
        {100, 13, 255},
        // A = MapRange(-50) = -128: v - (128 v >> 8)
        {-50, 201, 201 - ((128 * 201) >> 8)},
        // A = MapRange(30) = round(-256 + 2.56 * 130) = 77: v + ((255 - v) * 77 >> 8)
        {30, 100, 100 + ((155 * 77) >> 8)},
        {-127, 50, 0}, // clamped to -100
    };
    for (const auto &c : cases) {
        TOxelBitmap b;
        Fill(b, 5, 1);
        Put(b, 2, 0, Bgr{c.Value, c.Value, 9});
        b.ChangeBrightness(int8_t(c.Percent), chBlue | chGreen);
        EXPECT_EQ(At(b, 2, 0), (Bgr{c.Expected, c.Expected, 9})) << c.Percent;
        EXPECT_TRUE(PaddingIntact(b));
    }
    TOxelBitmap b;
    Fill(b, 3, 3);
    TOxelBitmap before;
    before.Assign(&b);
    b.ChangeBrightness(100, 0); // empty mask: nothing
    EXPECT_EQ(At(b, 1, 1), At(before, 1, 1));
    EXPECT_EQ(MapRange(30, -100, 100, -256, 256), 77);
    EXPECT_EQ(MapRange(1, 0, 4, 0, 2), 0); // 0.5 rounds to even
    EXPECT_EQ(MapRange(3, 0, 4, 0, 2), 2); // 1.5 rounds to even
    EXPECT_EQ(MapRange(9, 0, 4, 0, 2), 2); // clamped into the range
    EXPECT_EQ(MapRange(1, 4, 4, 0, 2), 0);
}

TEST(OxelBitmap, GreyAndBlend)
{
    TOxelBitmap b;
    Fill(b, 5, 2);
    Put(b, 0, 0, Bgr{255, 255, 255});
    Put(b, 1, 0, Bgr{1, 1, 1});
    Put(b, 2, 0, Bgr{30, 61, 92}); // 10 + 20 + 30
    b.Grayscale(chAll);
    EXPECT_EQ(At(b, 0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(At(b, 1, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(At(b, 2, 0), (Bgr{60, 60, 60}));
    Put(b, 3, 0, Bgr{30, 61, 92});
    b.Grayscale(chRed);
    EXPECT_EQ(At(b, 3, 0), (Bgr{30, 61, 60}));
    EXPECT_TRUE(PaddingIntact(b));

    TOxelBitmap white, black;
    white.SetSize(5, 2);
    black.SetSize(5, 2);
    std::fill(white.Bits(), white.Bits() + white.ImageSize(), 255);
    white.BlendFrom(&black, 128, false);
    EXPECT_EQ(At(white, 4, 1), (Bgr{127, 127, 127}));
    EXPECT_EQ(white.ScanLine(0)[15], 255); // padding skipped
    // d + floor(Opacity * (s - d) / 256) for a positive difference.
    Put(white, 0, 0, Bgr{10, 10, 10});
    Put(black, 0, 0, Bgr{20, 0, 10});
    white.BlendFrom(&black, 100, false);
    EXPECT_EQ(At(white, 0, 0), (Bgr{10 + 1000 / 256, 10 + int(std::floor(-1000 / 256.0)), 10}));
    white.BlendFrom(&black, 300, false); // clamped to 255: a copy
    EXPECT_EQ(At(white, 0, 0), (Bgr{20, 0, 10}));

    TOxelBitmap small;
    small.SetSize(2, 2);
    try {
        white.BlendFrom(&small, 10, false);
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "在Alpha混合处理中，用于混合的图像大小必须与当前图像一致");
    }
    std::fill(small.Bits(), small.Bits() + small.ImageSize(), 100);
    white.BlendFrom(&small, 255, true); // resampled to this size first
    EXPECT_EQ(white.Width(), 5);
    EXPECT_EQ(At(white, 4, 1), (Bgr{100, 100, 100}));
    white.BlendFrom(nullptr, 128, false);
    white.BlendFrom(&small, 0, false); // opacity 0: nothing, not even the size check
}

TEST(OxelBitmap, ResizeNearestAndBilinear)
{
    TOxelBitmap b;
    b.SetSize(2, 2);
    Put(b, 0, 0, Bgr{0, 0, 0});
    Put(b, 1, 0, Bgr{100, 0, 0});
    Put(b, 0, 1, Bgr{0, 100, 0});
    Put(b, 1, 1, Bgr{0, 0, 100});
    TOxelBitmap n;
    n.Assign(&b);
    n.Resize(4, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(n, x, y), At(b, x / 2, y / 2)) << x << "," << y;

    TOxelBitmap s;
    s.Assign(&b);
    s.Resize(4, 4, true);
    // stepX = stepY = (1 * 32768) div 4 = 8192: column 1 is a quarter of the way.
    EXPECT_EQ(At(s, 0, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(At(s, 1, 0), (Bgr{25, 0, 0}));
    EXPECT_EQ(At(s, 2, 2), (Bgr{25, 25, 25}));
    // fx = fy = 24576: w00 2048, w01 6144, w10 6144, w11 18432.
    EXPECT_EQ(At(s, 3, 3), (Bgr{100 * 6144 >> 15, 100 * 6144 >> 15, 100 * 18432 >> 15}));

    // Shrinking with 16.16 steps picks pixels (x * step) >> 16.
    TOxelBitmap big;
    Fill(big, 7, 3);
    TOxelBitmap sh;
    sh.Assign(&big);
    sh.Resize(3, 2, false);
    const int64_t stepX = (7 << 16) / 3, stepY = (3 << 16) / 2;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(sh, x, y), At(big, int((x * stepX) >> 16), int((y * stepY) >> 16)));

    // Enlarging by 1.5: columns from Trunc(x * 1.5), Round(2.0) = 2 long.
    TOxelBitmap row;
    Fill(row, 2, 1);
    row.Resize(3, 1, false);
    EXPECT_EQ(At(row, 0, 0), At(big, 0, 0));
    EXPECT_EQ(At(row, 1, 0), At(big, 1, 0)); // overwritten by the later pixel
    EXPECT_EQ(At(row, 2, 0), At(big, 1, 0));

    // 6 to 14: the factor 2.3333333 is single precision, the products are
    // double: pixel 3 starts at Trunc(6.99999976) = 6, three columns long.
    TOxelBitmap six;
    Fill(six, 6, 1);
    six.Resize(14, 1, false);
    const int Columns[14] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5};
    for (int x = 0; x < 14; ++x)
        EXPECT_EQ(At(six, x, 0), (Bgr{Columns[x] * 40, 7, 200 - Columns[x] * 10})) << x;

    // A source one pixel wide resamples nearest even when smooth; an empty
    // bitmap or a size below 1 does nothing.
    TOxelBitmap thin;
    Fill(thin, 1, 2);
    thin.Resize(3, 4, true);
    EXPECT_EQ(At(thin, 2, 3), (Bgr{1, 37, 200}));
    thin.Resize(0, 4, true);
    EXPECT_EQ(thin.Width(), 3);
    TOxelBitmap none;
    none.Resize(3, 3, true);
    EXPECT_TRUE(none.Empty());
}

TEST(OxelBitmap, BlurInPlaceAndDiffuseWithASeed)
{
    TOxelBitmap b;
    Fill(b, 5, 4);
    TOxelBitmap ref;
    ref.Assign(&b);
    b.Blur(0);
    EXPECT_EQ(At(b, 2, 2), At(ref, 2, 2));
    b.Blur(1);
    // Pixel (0, 0): its four samples clamp to (1, 1), (1, 0), (0, 1), (0, 0).
    auto avg = [](Bgr a, Bgr b2, Bgr c, Bgr d) {
        return Bgr{(a.B + b2.B + c.B + d.B) >> 2, (a.G + b2.G + c.G + d.G) >> 2, (a.R + b2.R + c.R + d.R) >> 2};
    };
    EXPECT_EQ(At(b, 0, 0), avg(At(ref, 1, 1), At(ref, 1, 0), At(ref, 0, 1), At(ref, 0, 0)));
    // Pixel (1, 0) samples (2, 1), (2, 0), (0, 1) and (0, 0), which is
    // already blurred: the pass works in place.
    EXPECT_EQ(At(b, 1, 0), avg(At(ref, 2, 1), At(ref, 2, 0), At(ref, 0, 1), At(b, 0, 0)));
    EXPECT_TRUE(PaddingIntact(b));

    TOxelBitmap d1;
    Fill(d1, 5, 4);
    d1.Diffuse(1); // offsets are 0
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(d1, x, y), At(ref, x, y));

    // Diffuse(3) with a fixed seed, replayed by hand.
    TOxelBitmap d;
    Fill(d, 5, 4);
    TOxelBitmap work;
    work.Assign(&d);
    vcl::SetRandSeed(1234);
    d.Diffuse(3);
    vcl::SetRandSeed(1234);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            int r = vcl::Random(3);
            int dx = r - vcl::Random(2 * r);
            int dy = r - vcl::Random(2 * r);
            Put(work, x, y, At(work, std::clamp(x + dx, 0, 4), std::clamp(y + dy, 0, 3)));
        }
    int moved = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(At(d, x, y), At(work, x, y));
            moved += !(At(d, x, y) == At(ref, x, y));
        }
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(PaddingIntact(d));
}

TEST(OxelBitmap, AssignDrawAndStreams)
{
    vcl::TBitmap bmp;
    fixture::MakePatternBitmap(bmp, 5, 3);
    TOxelBitmap o;
    o.Assign(&bmp);
    ASSERT_EQ(o.Width(), 5);
    const vcl::TColor c = fixture::Pattern(4, 2);
    EXPECT_EQ(At(o, 4, 2), (Bgr{win::GetBValue(c), win::GetGValue(c), win::GetRValue(c)}));

    vcl::TBitmap back;
    back.Assign(&o);
    EXPECT_EQ(back.Width(), 5);
    EXPECT_EQ(back.Canvas()->Pixels(4, 2), c);

    // Draw copies the top-left part of the rectangle's size, unscaled.
    vcl::TBitmap canvas;
    canvas.SetSize(10, 10);
    canvas.Canvas()->Brush()->SetColor(vcl::clWhite);
    canvas.Canvas()->FillRect(vcl::TRect(0, 0, 10, 10));
    o.Draw(canvas.Canvas(), vcl::TRect(2, 2, 4, 9));
    EXPECT_EQ(canvas.Canvas()->Pixels(3, 4), fixture::Pattern(1, 2));
    EXPECT_EQ(canvas.Canvas()->Pixels(4, 2), vcl::clWhite);
    EXPECT_EQ(canvas.Canvas()->Pixels(2, 5), vcl::clWhite);

    vcl::TMemoryStream ms;
    o.SaveToStream(&ms);
    ms.SetPosition(0);
    TOxelBitmap loaded;
    loaded.LoadFromStream(&ms);
    EXPECT_EQ(At(loaded, 4, 2), At(o, 4, 2));

    TOxelBitmap copy;
    copy.Assign(&o);
    copy.Assign(&copy);
    EXPECT_EQ(At(copy, 3, 1), At(o, 3, 1));
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    vcl::TFont font;
    EXPECT_THROW(copy.Assign(&font), vcl::Exception);
}

} // namespace
