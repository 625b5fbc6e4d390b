// PNG decoding: the skin engine's picture beside libpng, in the same run, on
// a 1024 x 768 RGBA image, a 1024 x 768 palette image and an interlaced
// 1024 x 768 RGB image. The images are made here (gradients with a little
// noise, as skin artwork is) and written by libpng with its default filters.
// Goal: at most 1.3x libpng's time on each.
#include <png.h>

#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "OXPngImage.h"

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

void Decode_ours(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    vcl::TMemoryStream S;
    S.WriteBuffer(File.data(), int64_t(File.size()));
    for (auto _ : State) {
        S.SetPosition(0);
        ox::TPNGImage Png;
        Png.LoadFromStream(&S);
        benchmark::DoNotOptimize(Png.Header()->ImageData().data());
    }
}

void Decode_ref(benchmark::State &State)
{
    const Bytes &File = Image(int(State.range(0)));
    for (auto _ : State) {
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
}

} // namespace

// Argument: 0 RGBA, 1 palette, 2 interlaced RGB.
BENCHMARK(Decode_ours)->Name("PngDecode/ours")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode_ref)->Name("PngDecode/ref")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
