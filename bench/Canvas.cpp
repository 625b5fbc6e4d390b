// Canvas throughput beside reference code doing the same work in the same
// run. Goals: a 1024 x 768 BitBlt within 1.2x of memcpy of its rows; alpha
// blending at least as fast as a straightforward loop compiled with -O2.
// Loading a 16-megapixel JPEG and drawing 8 x 8 pixels of it costs about
// what libjpeg's decode of the same bytes costs: the draw converts nothing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "vcl/Graphics.h"
#include "vcl/Jpeg.h"
#include "win/WinGdi.h"

// After the platform's headers: it defines TRUE and FALSE as macros.
#include <jpeglib.h>

using namespace win;

namespace {

// Benchmarks come in pairs: a name ending in /ours times the library's drawing call, and the same
// name ending in /ref times plain loops, memcpy or libjpeg on a comparable job. Surfaces and test
// pictures are prepared before the timed loop, so only the drawing or decoding inside it counts.
// Each loop hands its result to DoNotOptimize, which keeps the compiler from dropping the work.
// The copy and blend pairs start from identical TPair objects, and both JPEG benchmarks read one
// shared compressed picture.
constexpr int W = 1024, H = 768;

struct TPair
{
    // The surfaces are declared before the device contexts that receive their addresses, so they
    // are constructed first and destroyed last. Keep that order.
    TSurface Src{W, H}, Dst{W, H};
    TDeviceContext SrcDc{&Src}, DstDc{&Dst};
    TPair()
    {
        // Multiplying by 0x01010101 puts the same value into all four bytes: x = 1, y = 2 gives
        // 33, or 0x21, and so the pixel 0x21212121. Colour never exceeds alpha, which makes the
        // pattern valid premultiplied input for the blend benchmarks.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Src.Row(y)[x] = TPixel((x * 7 + y * 13) & 0xFF) * 0x01010101u;
        Dst.Fill(0x00336699);
    }
};

void BM_BitBlt(benchmark::State &State)
{
    TPair p;
    for (auto _ : State) {
        BitBlt(&p.DstDc, 0, 0, W, H, &p.SrcDc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(p.Dst.Bits());
    }
    State.SetBytesProcessed(State.iterations() * int64_t(W) * H * 4);
}
BENCHMARK(BM_BitBlt)->Name("BitBlt1024x768/ours");

void BM_MemcpyRows(benchmark::State &State)
{
    TPair p;
    for (auto _ : State) {
        for (int y = 0; y < H; ++y)
            std::memcpy(p.Dst.Row(y), p.Src.Row(y), size_t(W) * 4);
        benchmark::DoNotOptimize(p.Dst.Bits());
    }
    State.SetBytesProcessed(State.iterations() * int64_t(W) * H * 4);
}
BENCHMARK(BM_MemcpyRows)->Name("BitBlt1024x768/ref");

void BM_AlphaBlend(benchmark::State &State)
{
    TPair p;
    BLENDFUNCTION bf;
    // Asks for the alpha of each source pixel, with premultiplied colour, which is the formula
    // ReferenceBlend computes.
    bf.AlphaFormat = AC_SRC_ALPHA;
    for (auto _ : State) {
        // The destination is not refilled between passes, so each blend lands on the previous
        // result, just as in the reference.
        AlphaBlend(&p.DstDc, 0, 0, W, H, &p.SrcDc, 0, 0, W, H, bf);
        benchmark::DoNotOptimize(p.Dst.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_AlphaBlend)->Name("AlphaBlend1024x768/ours");

// The straightforward loop: premultiplied source over destination, per byte.
__attribute__((optimize("O2"))) void ReferenceBlend(const TSurface &S, TSurface &D)
{
    for (int y = 0; y < H; ++y) {
        const uint8_t *s = reinterpret_cast<const uint8_t *>(S.Row(y));
        uint8_t *d = reinterpret_cast<uint8_t *>(D.Row(y));
        for (int x = 0; x < W; ++x) {
            unsigned a = s[4 * x + 3];
            for (int c = 0; c < 4; ++c) {
                // Adding 127 before dividing by 255 rounds to nearest. With s = 64, a = 64 and d =
                // 153 the destination part is (153 * 191 + 127) / 255 = 115, so v = 179. The clamp
                // below matters only for a source whose colour is greater than its alpha.
                unsigned v = s[4 * x + c] + (d[4 * x + c] * (255 - a) + 127) / 255;
                d[4 * x + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
}

void BM_AlphaBlendReference(benchmark::State &State)
{
    TPair p;
    for (auto _ : State) {
        ReferenceBlend(p.Src, p.Dst);
        benchmark::DoNotOptimize(p.Dst.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_AlphaBlendReference)->Name("AlphaBlend1024x768/ref");

// Nine-slice stretch of a 64 x 64 image (corners 16 px) to 1024 x 768.
void NineSlice(TDeviceContext &Dc, TDeviceContext &SrcDc)
{
    const int S = 64, C = 16;
    // Four cut positions bound three strips per axis. The source strips are 16, 32 and 16 pixels;
    // the target strips are 16, 992, 16 across and 16, 736, 16 down. Corners therefore keep their
    // size while edges and centre stretch.
    const int xs[4] = {0, C, S - C, S}, ys[4] = {0, C, S - C, S};
    const int xd[4] = {0, C, W - C, W}, yd[4] = {0, C, H - C, H};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            StretchBlt(&Dc, xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j], &SrcDc, xs[i], ys[j], xs[i + 1] - xs[i],
                       ys[j + 1] - ys[j], SRCCOPY);
}

void BM_NineSliceStretch(benchmark::State &State)
{
    TSurface src(64, 64), dst(W, H);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            src.Row(y)[x] = TPixel(x * 4 + y * 1024);
    TDeviceContext s(&src), d(&dst);
    // COLORONCOLOR picks source pixels without averaging them, which keeps the work comparable
    // with the nearest-neighbour reference.
    SetStretchBltMode(&d, COLORONCOLOR);
    for (auto _ : State) {
        NineSlice(d, s);
        benchmark::DoNotOptimize(dst.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_NineSliceStretch)->Name("NineSlice1024x768/ours");

// The same stretch as plain nearest-neighbour loops, for scale.
__attribute__((optimize("O2"))) void ReferenceStretch(const TSurface &S, TSurface &D, int sx, int sy, int sw, int sh,
                                                      int dx, int dy, int dw, int dh)
{
    for (int y = 0; y < dh; ++y) {
        // Samples at the middle of each target pixel, in integers. For 32 source rows over 736
        // target rows, y = 0 gives row 0 and y = 735 gives 1471 * 32 / 1472 = 31, so the index
        // stays inside the part. With equal sizes it reduces to y, a plain copy.
        const TPixel *srow = S.Row(sy + (2 * y + 1) * sh / (2 * dh));
        TPixel *drow = D.Row(dy + y);
        for (int x = 0; x < dw; ++x)
            drow[dx + x] = srow[sx + (2 * x + 1) * sw / (2 * dw)];
    }
}

void BM_NineSliceReference(benchmark::State &State)
{
    TSurface src(64, 64), dst(W, H);
    const int S = 64, C = 16;
    const int xs[4] = {0, C, S - C, S}, ys[4] = {0, C, S - C, S};
    const int xd[4] = {0, C, W - C, W}, yd[4] = {0, C, H - C, H};
    for (auto _ : State) {
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                ReferenceStretch(src, dst, xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j], xd[i], yd[j],
                                 xd[i + 1] - xd[i], yd[j + 1] - yd[j]);
        benchmark::DoNotOptimize(dst.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_NineSliceReference)->Name("NineSlice1024x768/ref");

// A 4096 x 4096 picture of soft gradients, compressed once per run.
const std::string &LargeJpeg()
{
    // The first caller builds the picture and later callers get the same bytes. Both JPEG
    // benchmarks fetch it before their loops, so compression is not timed.
    static const std::string Bytes = [] {
        vcl::TBitmap b;
        b.SetSize(4096, 4096);
        TSurface &s = b.Surface();
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x)
                s.Row(y)[x] = TPixel(((x / 16) & 0xFF) | (((y / 16) & 0xFF) << 8) | (((x + y) / 32 & 0xFF) << 16));
        vcl::TJPEGImage j;
        j.Assign(&b);
        j.CompressionQuality = 85;
        return j.SaveToBytes();
    }();
    return Bytes;
}

void BM_JpegLoadAndDrawPart(benchmark::State &State)
{
    const std::string &data = LargeJpeg();
    vcl::TBitmap small;
    small.SetSize(8, 8);
    for (auto _ : State) {
        // A new object in each pass means that no earlier load or decode can be reused.
        vcl::TJPEGImage j;
        j.LoadFromBytes(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        // With the origin at -2000, the 8 x 8 canvas shows picture pixels 2000 to 2007 on each
        // axis.
        small.Canvas()->Draw(-2000, -2000, &j);
        benchmark::DoNotOptimize(small.Surface().Bits());
    }
}
BENCHMARK(BM_JpegLoadAndDrawPart)->Name("Jpeg16MPLoadDraw8x8/ours")->Unit(benchmark::kMillisecond);

// libjpeg alone: the same bytes decoded to RGB rows.
void BM_JpegDecodeReference(benchmark::State &State)
{
    const std::string &data = LargeJpeg();
    for (auto _ : State) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The error handler must be in place before jpeg_create_decompress, which may already
        // report through it. The standard one ends the process on a fatal error.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.data()),
                     static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        // Must stand between jpeg_read_header, which sets the default output colour space, and
        // jpeg_start_decompress, which acts on it.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // The output size is final only after jpeg_start_decompress. Here it comes to 4096 * 3 *
        // 4096 = 50331648 bytes.
        std::vector<uint8_t> rows(size_t(cinfo.output_width) * 3 * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the row address is worked out
            // afresh for each call.
            JSAMPROW r = rows.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
            jpeg_read_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_JpegDecodeReference)->Name("Jpeg16MPLoadDraw8x8/ref")->Unit(benchmark::kMillisecond);

} // namespace

GH_BENCH_MAIN()
