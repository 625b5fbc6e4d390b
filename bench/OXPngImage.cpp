// PNG decoding: the skin engine's picture beside libpng, in the same run, on
// a 1024 x 768 RGBA image, a 1024 x 768 palette image and an interlaced
// 1024 x 768 RGB image. The images are made here (gradients with a little
// noise, as skin artwork is) and written by libpng with its default filters.
// Goal: at most 1.3x libpng's time on each.
// PngPeak: the most heap memory either side holds at once while decoding the
// same files (counted by the allocation hooks below, which every allocation
// of the program, libpng's and zlib's included, goes through); goal at most
// 1.05x libpng's peak.
#include <malloc.h>
#include <png.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "OXPngImage.h"

// ---------------------------------------------------------------- allocation hooks
// The program's own malloc family, in front of the C library's: they keep
// the bytes held now and the most held since the last reset.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

std::atomic<int64_t> HeldBytes{0};
std::atomic<int64_t> PeakBytes{0};

void *Counted(void *P)
{
    if (P) {
        const int64_t Now = HeldBytes.fetch_add(int64_t(malloc_usable_size(P))) + int64_t(malloc_usable_size(P));
        int64_t Peak = PeakBytes.load();
        while (Now > Peak && !PeakBytes.compare_exchange_weak(Peak, Now)) {
        }
    }
    return P;
}

void Uncounted(void *P)
{
    if (P)
        HeldBytes.fetch_sub(int64_t(malloc_usable_size(P)));
}

// The peak from here on starts at what is held now.
int64_t ResetPeak()
{
    const int64_t Now = HeldBytes.load();
    PeakBytes.store(Now);
    return Now;
}

} // namespace

extern "C" {
void *malloc(size_t Size)
{
    return Counted(__libc_malloc(Size));
}
void *calloc(size_t Count, size_t Size)
{
    return Counted(__libc_calloc(Count, Size));
}
void *realloc(void *P, size_t Size)
{
    Uncounted(P);
    void *Q = __libc_realloc(P, Size);
    if (!Q && P && Size != 0) {
        Counted(P); // the old block stays
        return nullptr;
    }
    return Counted(Q);
}
void free(void *P)
{
    Uncounted(P);
    __libc_free(P);
}
void *memalign(size_t Alignment, size_t Size)
{
    return Counted(__libc_memalign(Alignment, Size));
}
void *aligned_alloc(size_t Alignment, size_t Size)
{
    return Counted(__libc_memalign(Alignment, Size));
}
int posix_memalign(void **Out, size_t Alignment, size_t Size)
{
    void *P = __libc_memalign(Alignment, Size);
    if (!P)
        return 12; // ENOMEM
    *Out = Counted(P);
    return 0;
}
}

namespace {

using Bytes = std::vector<uint8_t>;

void WriteCallback(png_structp Png, png_bytep Data, png_size_t Length)
{
    auto *Out = static_cast<Bytes *>(png_get_io_ptr(Png));
    Out->insert(Out->end(), Data, Data + Length);
}

// ColorType 6 (RGBA), 3 (palette of 256) or 2 (RGB).
Bytes MakeImage(int ColorType, bool Interlaced)
{
    const int W = 1024, H = 768;
    int Channels = ColorType == 6 ? 4 : ColorType == 2 ? 3 : 1;
    std::vector<Bytes> Rows(H, Bytes(size_t(W) * Channels));
    uint32_t Seed = 12345;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            Seed = Seed * 1103515245 + 12345;
            int Noise = (Seed >> 16) & 7;
            uint8_t *P = &Rows[Y][size_t(X) * Channels];
            if (ColorType == 3) {
                P[0] = uint8_t((X / 4 + Y / 3 + Noise) & 255);
                continue;
            }
            P[0] = uint8_t(X / 4 + Noise);
            P[1] = uint8_t(Y / 3 + Noise);
            P[2] = uint8_t((X + Y) / 7);
            if (Channels == 4)
                P[3] = uint8_t((X * 255) / W);
        }
    Bytes Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_set_write_fn(Png, &Out, WriteCallback, nullptr);
    png_set_IHDR(Png, Info, W, H, 8, ColorType, Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> Palette(256);
    if (ColorType == 3) {
        for (int I = 0; I < 256; ++I)
            Palette[I] = png_color{uint8_t(I), uint8_t(255 - I), uint8_t(I / 2)};
        png_set_PLTE(Png, Info, Palette.data(), 256);
    }
    std::vector<png_bytep> Pointers;
    for (auto &R : Rows)
        Pointers.push_back(R.data());
    png_set_rows(Png, Info, Pointers.data());
    png_write_png(Png, Info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&Png, &Info);
    return Out;
}

const Bytes &Image(int Which)
{
    static const Bytes Images[3] = {MakeImage(6, false), MakeImage(3, false), MakeImage(2, true)};
    return Images[Which];
}

struct TReader
{
    const Bytes *Data;
    size_t Pos;
};

void ReadCallback(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto *R = static_cast<TReader *>(png_get_io_ptr(Png));
    std::memcpy(Out, R->Data->data() + R->Pos, Count);
    R->Pos += Count;
}

void DecodeOurs(vcl::TMemoryStream &S)
{
    S.SetPosition(0);
    ox::TPNGImage Png;
    Png.LoadFromStream(&S);
    benchmark::DoNotOptimize(Png.Header()->ImageData().data());
}

// libpng reading the whole image into rows of its own format.
void DecodeRef(const Bytes &File)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    TReader Reader{&File, 0};
    png_set_read_fn(Png, &Reader, ReadCallback);
    png_read_info(Png, Info);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    size_t RowBytes = png_get_rowbytes(Png, Info);
    int H = int(png_get_image_height(Png, Info));
    Bytes Pixels(RowBytes * H);
    std::vector<png_bytep> Rows(H);
    for (int Y = 0; Y < H; ++Y)
        Rows[Y] = Pixels.data() + RowBytes * Y;
    png_read_image(Png, Rows.data());
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
    benchmark::DoNotOptimize(Pixels.data());
}

void Decode_ours(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    vcl::TMemoryStream S;
    S.WriteBuffer(File.data(), int64_t(File.size()));
    for (auto _ : State)
        DecodeOurs(S);
}

void Decode_ref(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    for (auto _ : State)
        DecodeRef(File);
}

// Peak heap bytes of one decode above what was held before it (the file
// itself is held outside). The ratio printed is of these bytes, not times.
template <class F> void MeasurePeak(benchmark::State &State, F Decode)
{
    int64_t Peak = 0;
    for (auto _ : State) {
        const int64_t Base = ResetPeak();
        Decode();
        Peak = std::max(Peak, PeakBytes.load() - Base);
    }
    State.counters["PeakBytes"] = double(Peak);
}

void Peak_ours(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    vcl::TMemoryStream S;
    S.WriteBuffer(File.data(), int64_t(File.size()));
    MeasurePeak(State, [&] { DecodeOurs(S); });
}

void Peak_ref(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    MeasurePeak(State, [&] { DecodeRef(File); });
}

} // namespace

// Argument: 0 RGBA, 1 palette, 2 interlaced RGB.
BENCHMARK(Decode_ours)->Name("PngDecode/ours")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_ref)->Name("PngDecode/ref")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Peak_ours)->Name("PngPeak/ours")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Peak_ref)->Name("PngPeak/ref")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

GH_BENCH_MAIN();
