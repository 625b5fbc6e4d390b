// Skin manager benchmarks, each beside a reference in the same run:
// - SkinLoad: a container of 200 images (100 PNG, 100 BMP, about 10 MB
//   uncompressed) loaded by the manager, against inflating the same members
//   with zlib and decoding the PNGs with libpng alone.
// - Slice9: a nine-slice element drawn to 1024 x 768, against copying the
//   same nine parts with plain row copies between pixel arrays.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "BenchRatio.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "vcl/Graphics.h"

namespace {

// Builds a skin container in the temporary folder and times the manager on it against zlib, libpng
// and memcpy used directly. The Skin object generates the images, compresses them, writes the file
// and keeps the compressed members in memory; TheSkin shares that one object among the benchmarks
// that need it. The load reference reads the same file but inflates the members kept in memory, so
// it does no container parsing. The slice benchmarks load or allocate before their loops and time
// drawing alone.
constexpr int ImageCount = 200;
constexpr int PngW = 128, PngH = 100; // 51200 bytes of RGBA
constexpr int BmpW = 136, BmpH = 128; // 52224 bytes of BGR

std::string Zlib(const std::string &Data)
{
    // compressBound gives the worst-case size, so the output always fits. compress2 takes n as the
    // capacity and returns the real length in it, to which the string is then cut.
    uLongf n = compressBound(uLong(Data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(Data.data()),
              uLong(Data.size()), 6);
    out.resize(n);
    return out;
}

void Put32(std::string &S, uint32_t V)
{
    // Lowest byte first, whatever the host's byte order: 200 is written as C8 00 00 00.
    for (int i = 0; i < 4; ++i)
        S += char((V >> (8 * i)) & 0xFF);
}

// Pixels with some structure and some noise, so they compress like art.
uint8_t Sample(int I, int X, int Y, int C)
{
    // The hash depends only on the arguments, so every run produces the same images. For I = 1, X
    // = 2, Y = 3, C = 0 it is 8032, then 8032 ^ 62, whose low three bits are 6; the gradient part
    // is 8, so the sample is 14. Sums above 255 wrap.
    uint32_t h = uint32_t(I * 7919 + X * 31 + Y * 17 + C * 3);
    h ^= h >> 7;
    return uint8_t((X * 2 + Y + C * 40 + I) + (h & 7));
}

std::string MakePng(int I)
{
    std::vector<uint8_t> rgba(size_t(PngW) * PngH * 4);
    for (int y = 0; y < PngH; ++y)
        for (int x = 0; x < PngW; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[(size_t(y) * PngW + x) * 4 + c] = c == 3 ? uint8_t(128 + x) : Sample(I, x, y, c);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = PngW;
    img.height = PngH;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer this call only reports the size needed; the second call writes the file and
    // updates size to the bytes used. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::string MakeBmp(int I)
{
    // BMP rows are padded to a multiple of four bytes. A row of 136 pixels takes 408 bytes,
    // already a multiple, so nothing is added at this width; the formula matters if BmpW changes.
    const int stride = (BmpW * 3 + 3) / 4 * 4;
    std::string s = "BM";
    // The headers take 14 + 40 = 54 bytes, so the file size is 54 + 408 * 128 = 52278. The same 54
    // is written below as the offset of the pixels, and SkinLoadRef skips that many bytes.
    Put32(s, uint32_t(54 + stride * BmpH));
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, BmpW);
    Put32(s, BmpH);
    // Two 16-bit fields, low byte first: one plane and 24 bits per pixel.
    s += char(1);
    s += char(0);
    s += char(24);
    s += char(0);
    // The last six header fields are zero: no compression, and image size, resolution and colour
    // counts left unspecified, which an uncompressed 24-bit BMP allows.
    for (int i = 0; i < 6; ++i)
        Put32(s, 0);
    for (int y = 0; y < BmpH; ++y) {
        std::string row;
        for (int x = 0; x < BmpW; ++x)
            for (int c = 0; c < 3; ++c)
                row += char(Sample(I, x, y, c));
        row.resize(size_t(stride), '\0');
        s += row;
    }
    return s;
}

// Owns the container file for its lifetime: the constructor writes it and the destructor deletes
// it.
struct Skin
{
    std::string Path;
    std::vector<std::pair<std::string, std::string>> Members; // name, compressed
    Skin()
    {
        std::string xml = "<?xml version=\"1.0\"?><Skin><ImageFiles>";
        std::vector<std::pair<std::string, std::string>> raw;
        for (int i = 0; i < ImageCount; ++i) {
            const bool png = i % 2 == 0;
            std::string name = "img" + std::to_string(i) + (png ? ".png" : ".bmp");
            raw.emplace_back(name, png ? MakePng(i) : MakeBmp(i));
            xml += "<F" + std::to_string(i) + " FileId=\"" + std::to_string(i) + "\" FileName=\"" + name + "\"/>";
        }
        // FileId 1 is an odd index and so a BMP. The 64 x 64 bounds and 8-pixel borders match the
        // constants in Slice9Ref; change them together.
        xml += "</ImageFiles><System><Back FileId=\"1\" Bounds=\"0,0,64,64\" Mode=\"Slice\" "
               "SliceRule=\"HV,8,8,8,8\"/></System></Skin>";
        // The explicit lengths keep the zero bytes, at which a plain C string would end. The
        // header is 11 + 11 = 22 bytes, followed by the image count, the compressed descriptor's
        // size and the descriptor.
        std::string file(std::string("OxelSkinner", 11) + std::string("1.0\0\0\0\0\0\0\0\0", 11));
        Put32(file, ImageCount);
        const std::string desc = Zlib(xml);
        Put32(file, uint32_t(desc.size()));
        file += desc;
        for (const auto &[name, bytes] : raw) {
            // Each member starts with a name length byte and an 80-byte field filled up with
            // zeros, then the compressed size and the data. The longest name here, such as
            // img199.bmp, has 10 characters.
            file += char(name.size());
            std::string field = name;
            field.resize(80, '\0');
            file += field;
            const std::string z = Zlib(bytes);
            Put32(file, uint32_t(z.size()));
            file += z;
            Members.emplace_back(name, z);
        }
        Path = (std::filesystem::temp_directory_path() / "gh_bench_skin.skn").string();
        FILE *f = std::fopen(Path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    ~Skin() { std::remove(Path.c_str()); }
};

Skin &TheSkin()
{
    // Built on the first call, which the callers make before their timed loops, and destroyed at
    // program exit, when the file goes too.
    static Skin s;
    return s;
}

void SkinLoadOurs(benchmark::State &State)
{
    Skin &skin = TheSkin();
    for (auto _ : State) {
        // Constructing the manager inside the loop makes each pass a full load and also times its
        // destruction.
        ox::TOXSkinMgr mgr(nullptr);
        mgr.SetFileName(skin.Path);
        mgr.SetActive(true);
        benchmark::DoNotOptimize(mgr.Images()->Count());
    }
}

void SkinLoadRef(benchmark::State &State)
{
    Skin &skin = TheSkin();
    for (auto _ : State) {
        // Read the file, inflate every member, decode the PNGs with libpng
        // and keep the BMP bytes as they are.
        FILE *f = std::fopen(skin.Path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        std::string file(size_t(std::ftell(f)), '\0');
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(file.data(), 1, file.size(), f) != file.size())
            State.SkipWithError("read");
        std::fclose(f);
        size_t total = 0;
        for (const auto &[name, z] : skin.Members) {
            // The buffer must hold the largest inflated member; a BMP has 52278 bytes. uncompress
            // takes n as the capacity and returns the actual length.
            std::string out(60000, '\0');
            uLongf n = uLongf(out.size());
            uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(z.data()),
                       uLong(z.size()));
            out.resize(n);
            // Only the .png names end in g; the others end in .bmp.
            if (name.back() == 'g') {
                png_image img{};
                img.version = PNG_IMAGE_VERSION;
                png_image_begin_read_from_memory(&img, out.data(), out.size());
                // Set after the begin call, which fills in the file's own format, and before
                // PNG_IMAGE_SIZE, which depends on it: 128 * 100 * 4 = 51200 bytes.
                img.format = PNG_FORMAT_BGRA;
                std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
                png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr);
                total += pixels.size();
            } else {
                std::vector<uint8_t> pixels(out.begin() + 54, out.end());
                total += pixels.size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

void Slice9Ours(benchmark::State &State)
{
    ox::TOXSkinMgr mgr(nullptr);
    mgr.SetFileName(TheSkin().Path);
    mgr.SetActive(true);
    // Loading and the element lookup happen once, outside the loop.
    const ox::TSkinImageElement e = mgr.Parser()->GetImageElement({"System", "Back"});
    vcl::TBitmap target;
    target.SetSize(1024, 768);
    for (auto _ : State) {
        ox::DrawImageElement(target.Canvas(), vcl::TRect(0, 0, 1024, 768), e);
        benchmark::DoNotOptimize(target.Surface().Bits());
    }
}

void Slice9Ref(benchmark::State &State)
{
    std::vector<uint32_t> src(64 * 64, 0x11223344u), dst(size_t(1024) * 768);
    const int L = 8, R = 8, T = 8, B = 8, SW = 64, SH = 64, DW = 1024, DH = 768;
    // Copies the source part (sx, sy, w, h) tiled into the target part.
    auto part = [&](int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
        for (int y = 0; y < dh; ++y) {
            // The remainder repeats the source rows: with sh = 48, target row 50 reads row 2 of
            // the part. The centre is 752 rows high, so its last tile is cut to 32 rows.
            const uint32_t *s = &src[size_t(sy + y % sh) * SW + sx];
            uint32_t *d = &dst[size_t(dy + y) * DW + dx];
            for (int x = 0; x < dw; x += sw)
                std::memcpy(d + x, s, size_t(std::min(sw, dw - x)) * 4);
        }
    };
    for (auto _ : State) {
        // Four corners, four edges and the centre, whose source is 48 x 48 and target 1008 x 752.
        // The targets do not overlap and together cover the whole picture, so their order is free.
        part(0, 0, L, T, 0, 0, L, T);
        part(SW - R, 0, R, T, DW - R, 0, R, T);
        part(0, SH - B, L, B, 0, DH - B, L, B);
        part(SW - R, SH - B, R, B, DW - R, DH - B, R, B);
        part(L, 0, SW - L - R, T, L, 0, DW - L - R, T);
        part(L, SH - B, SW - L - R, B, L, DH - B, DW - L - R, B);
        part(0, T, L, SH - T - B, 0, T, L, DH - T - B);
        part(SW - R, T, R, SH - T - B, DW - R, T, R, DH - T - B);
        part(L, T, SW - L - R, SH - T - B, L, T, DW - L - R, DH - T - B);
        benchmark::DoNotOptimize(dst.data());
    }
}

} // namespace

BENCHMARK(SkinLoadOurs)->Name("SkinLoad/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SkinLoadRef)->Name("SkinLoad/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(Slice9Ours)->Name("Slice9/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Slice9Ref)->Name("Slice9/ref")->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
