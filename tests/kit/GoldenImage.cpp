/*
 * Loads and stores PNG files through libpng and compares a surface with its stored image.
 * GoldenMatch either rewrites the stored file or reads it with ReadPng, compares sizes and then
 * pixels, and builds the diff image along the way. Pictures go to GoldenOutDir only when the
 * comparison fails. In memory a pixel is one integer with blue in the lowest byte, and both
 * directions convert between that and libpng's byte rows.
 */
#include "GoldenImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <png.h>

#include "TestUtil.h"

namespace kit {

namespace {

// Closes the file on each way out of ReadPng, the return after a libpng error included.
struct TFileCloser
{
    void operator()(std::FILE *f) const
    {
        if (f)
            std::fclose(f);
    }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

} // namespace

std::string GoldenOutDir()
{
    std::string dir = GH_GOLDEN_OUT_DIR;
    std::error_code ec;
    // With an error code the call does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

bool ReadPng(const std::string &FileName, win::TSurface &Surface)
{
    TFile f(std::fopen(FileName.c_str(), "rb"));
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Both vectors are declared before setjmp: a jump back over their construction would skip
    // their destructors.
    std::vector<png_bytep> rows;
    std::vector<uint8_t> buffer;
    // libpng reports an error in the calls below by jumping back here, where setjmp then returns
    // non-zero. The structures are freed, and the vectors and the file clean up on return.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    png_set_expand(png); // palette to RGB, low grey depths to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte where the image has none, so each pixel takes four bytes whatever
    // the file holds.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info; the four bytes a pixel used below depend on
    // them.
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    // The product starts as size_t, so a large image does not overflow int. 100 by 50 pixels take
    // 20000 bytes.
    buffer.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        rows.push_back(buffer.data() + size_t(y) * w * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Surface is first touched here, so a file that fails to decode leaves it as it was.
    Surface.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = buffer.data() + (size_t(y) * w + x) * 4;
            // The bytes 10 20 30 FF become 0xFF302010.
            Surface.Row(y)[x] =
                win::TPixel(p[0]) | (win::TPixel(p[1]) << 8) | (win::TPixel(p[2]) << 16) | (win::TPixel(p[3]) << 24);
        }
    return true;
}

namespace {

// Fast: deflated for speed, not size (screenshots of a run, written many
// times over); the stored golden images are packed tight.
bool WritePngPacked(const std::string &FileName, const win::TSurface &Surface, bool Alpha, bool Fast)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (Fast)
        img.flags |= PNG_IMAGE_FLAG_FAST;
    img.width = static_cast<png_uint_32>(Surface.Width());
    img.height = static_cast<png_uint_32>(Surface.Height());
    img.format = Alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const int comps = Alpha ? 4 : 3;
    std::vector<uint8_t> buf(size_t(Surface.Width()) * Surface.Height() * comps);
    uint8_t *to = buf.data();
    for (int y = 0; y < Surface.Height(); ++y)
        for (const win::TPixel *p = Surface.Row(y), *end = p + Surface.Width(); p != end; ++p) {
            *to++ = static_cast<uint8_t>(*p);
            *to++ = static_cast<uint8_t>(*p >> 8);
            *to++ = static_cast<uint8_t>(*p >> 16);
            if (Alpha)
                *to++ = static_cast<uint8_t>(*p >> 24);
        }
    // The row stride of 0 means rows without padding, which is how the loop above packs them.
    return png_image_write_to_file(&img, FileName.c_str(), 0, buf.data(), 0, nullptr) != 0;
}

} // namespace

bool WritePng(const std::string &FileName, const win::TSurface &Surface, bool Alpha)
{
    return WritePngPacked(FileName, Surface, Alpha, true);
}

::testing::AssertionResult GoldenMatch(const win::TSurface &Surface, const std::string &Name)
{
    const std::string stored = DataPath("golden/" + Name + ".png");
    const char *update = std::getenv("GH_UPDATE_GOLDEN");
    // Only the exact value "1" stores the image; nothing is compared in that case.
    if (update && std::string(update) == "1") {
        if (!WritePngPacked(stored, Surface, false, false))
            return ::testing::AssertionFailure() << "cannot write " << stored;
        return ::testing::AssertionSuccess();
    }
    win::TSurface expected;
    const std::string out = GoldenOutDir() + "/" + Name;
    if (!ReadPng(stored, expected)) {
        WritePng(out + ".actual.png", Surface);
        return ::testing::AssertionFailure() << "no golden image " << stored << " (actual written to " << out
                                             << ".actual.png; run with GH_UPDATE_GOLDEN=1 to store it)";
    }
    // Has to come before the pixel loop, which reads both images at the same coordinates.
    if (expected.Width() != Surface.Width() || expected.Height() != Surface.Height()) {
        WritePng(out + ".actual.png", Surface);
        return ::testing::AssertionFailure() << Name << ": size " << Surface.Width() << "x" << Surface.Height()
                                             << ", golden " << expected.Width() << "x" << expected.Height();
    }
    int bad = 0, firstX = -1, firstY = -1;
    win::TSurface diff(Surface.Width(), Surface.Height());
    for (int y = 0; y < Surface.Height(); ++y)
        for (int x = 0; x < Surface.Width(); ++x) {
            // Alpha is masked off because the stored images have none, and ReadPng fills it with
            // 0xFF.
            win::TPixel a = Surface.Row(y)[x] & 0xFFFFFF, e = expected.Row(y)[x] & 0xFFFFFF;
            if (a != e) {
                // The old value of bad is tested, so the position kept is the first mismatch in
                // row order.
                if (bad++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                diff.Row(y)[x] = 0xFF0000;
            } else {
                // Shifting by 2 quarters each channel, and the mask drops bits that slid in from
                // the channel above: 0x050300 becomes 0x0140C0, then 0x010000.
                diff.Row(y)[x] = (e >> 2) & 0x3F3F3F;
            }
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    WritePng(out + ".actual.png", Surface);
    WritePng(out + ".diff.png", diff);
    char first[64];
    std::snprintf(first, sizeof first, "(%d, %d): 0x%06X, golden 0x%06X", firstX, firstY,
                  unsigned(Surface.Row(firstY)[firstX] & 0xFFFFFF), unsigned(expected.Row(firstY)[firstX] & 0xFFFFFF));
    return ::testing::AssertionFailure() << Name << ": " << bad << " pixels differ, first at " << first << "; see "
                                         << out << ".actual.png and .diff.png";
}

} // namespace kit
