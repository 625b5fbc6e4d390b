// BMP reading and writing: round trips in every pixel format, the header
// variants and compressions, the PngSuite images against their PNG twins,
// and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "GoldenImage.h"
#include "GraphicsTestUtil.h"
#include "TestUtil.h"
#include "vcl/BmpCodec.h"
#include "vcl/Graphics.h"

using namespace vcl;

namespace {

// BMP numbers are stored low byte first whatever the machine's own order, so they are written byte
// by byte: 0xF800 becomes 00 F8.
void Put16(std::string &s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}
// Negative numbers arrive here converted to unsigned, so a height of -2 is written as FE FF FF FF.
void Put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// A BMP file with a 40-byte header (or HeaderSize > 40 padded with zeros).
std::string MakeBmp(int W, int H, int Bpp, uint32_t Compression, const std::string &Palette, const std::string &Pixels,
                    uint32_t HeaderSize = 40, const std::string &Masks = "")
{
    // The header is built first because the file size and the pixel offset written in front of it
    // depend on its length.
    std::string info;
    Put32(info, HeaderSize);
    Put32(info, uint32_t(W));
    Put32(info, uint32_t(H));
    Put16(info, 1);
    Put16(info, uint16_t(Bpp));
    Put32(info, Compression);
    Put32(info, uint32_t(Pixels.size()));
    Put32(info, 0);
    Put32(info, 0);
    // An entry takes four bytes, so the number of colours follows from the palette's size; an
    // empty palette writes 0.
    Put32(info, uint32_t(Palette.size() / 4));
    Put32(info, 0);
    if (HeaderSize > 40) {
        // In a longer header the masks are its first fields after byte 40. The resize fills the
        // rest with zeros, and would cut masks longer than the space.
        std::string rest = Masks;
        rest.resize(HeaderSize - 40, '\0');
        info += rest;
    } else {
        // With the 40-byte header the masks stand between header and palette, and they count in
        // the pixel offset through info.size().
        info += Masks;
    }
    std::string f = "BM";
    // The file header takes 14 bytes, so a plain 40-byte header without palette puts the pixels at
    // 54.
    uint32_t off = uint32_t(14 + info.size() + Palette.size());
    Put32(f, off + uint32_t(Pixels.size()));
    Put32(f, 0);
    Put32(f, off);
    return f + info + Palette + Pixels;
}

// Reads through the canvas, so a test sees the decoded colour and not the stored index or byte
// order.
TColor At(TBitmap &B, int X, int Y)
{
    return B.Canvas()->Pixels(X, Y);
}

// The size is passed along, so zero bytes inside the data do not end it.
void LoadBytes(TBitmap &B, const std::string &S)
{
    B.LoadFromBytes(reinterpret_cast<const uint8_t *>(S.data()), S.size());
}

} // namespace

TEST(Bmp, RoundTripInEveryPixelFormat)
{
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap b;
        b.SetPixelFormat(pf);
        b.SetSize(13, 5); // odd width: padded rows
        for (int y = 0; y < 5; ++y) {
            auto *row = static_cast<uint8_t *>(b.ScanLine(y));
            // The pattern depends on both row and byte, so swapped rows or shifted bytes cannot
            // compare equal. It covers the whole scan line first; the parts outside the image are
            // cleared below.
            for (int i = 0; i < b.BytesPerScanLine(); ++i)
                row[i] = uint8_t((y * 31 + i * 7) & 0xFF);
            // padding bytes beyond the pixels are not part of the image
            int used = (13 * b.BitsPerPixel() + 7) / 8;
            // Rows are compared later as whole scan lines, so the padding needs a known value. At
            // 24 bits, 39 of 40 bytes are used and one is cleared.
            for (int i = used; i < b.BytesPerScanLine(); ++i)
                row[i] = 0;
            // Thirteen pixels do not fill the last byte in these formats. One bit per pixel uses
            // 13 of 16 bits and leaves 3 low bits to clear; four bits per pixel uses 52 of 56 and
            // leaves 4.
            if (pf == pf1bit || pf == pf4bit) // the last byte's unused low bits
                row[used - 1] &= uint8_t(0xFF << ((used * 8 - 13 * b.BitsPerPixel())));
        }
        // The rows are copied before saving, so the comparison would also notice if saving altered
        // the bitmap.
        std::vector<std::string> rows;
        for (int y = 0; y < 5; ++y)
            rows.emplace_back(static_cast<char *>(b.ScanLine(y)), b.BytesPerScanLine());
        std::string bytes = b.SaveToBytes();
        TBitmap c;
        LoadBytes(c, bytes);
        ASSERT_EQ(c.PixelFormat(), pf);
        ASSERT_EQ(c.Width(), 13);
        ASSERT_EQ(c.Height(), 5);
        EXPECT_EQ(c.Palette(), b.Palette());
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(std::string(static_cast<char *>(c.ScanLine(y)), c.BytesPerScanLine()), rows[y])
                << "format " << pf << " row " << y;
        // and the pixels drawn from them agree
        EXPECT_EQ(c.Surface(), b.Surface()) << "format " << pf;
    }
}

TEST(Bmp, IndexedFormatsTakeTheNearestPaletteColour)
{
    TBitmap b;
    b.SetSize(2, 1);
    b.Canvas()->SetPixel(0, 0, static_cast<TColor>(0x0000F0)); // almost red
    b.Canvas()->SetPixel(1, 0, clWhite);
    // The conversion maps existing pixels to the palette: 0xF0 in red is closer to the full red
    // 0xFF than to maroon's 0x80.
    b.SetPixelFormat(pf4bit);
    EXPECT_EQ(At(b, 0, 0), clRed);
    // Two pixels share a byte, with the left one in the high half.
    EXPECT_EQ(static_cast<uint8_t *>(b.ScanLine(0))[0], 0x9F); // VGA indexes 9 (red) and 15 (white)
    EXPECT_EQ(b.NearestPaletteIndex(clMaroon), 1);
    b.SetMonochrome(true);
    EXPECT_TRUE(b.Monochrome());
    // Only black and white remain, and pure red is nearer to black: it differs in one channel
    // there, but in two from white.
    EXPECT_EQ(At(b, 0, 0), clBlack);
    EXPECT_EQ(At(b, 1, 0), clWhite);
}

TEST(Bmp, MaskFromAKeyColour)
{
    TBitmap b;
    b.SetSize(3, 1);
    b.Canvas()->SetPixel(0, 0, clFuchsia);
    b.Canvas()->SetPixel(1, 0, clRed);
    b.Canvas()->SetPixel(2, 0, clFuchsia);
    // Replaces the picture by a mask of one bit per pixel, 1 where the key colour was and 0
    // elsewhere.
    b.Mask(clFuchsia);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    // The leftmost pixel is the highest bit. 0xE0 keeps the three bits that belong to the image
    // and ignores the rest of the byte.
    EXPECT_EQ(static_cast<uint8_t *>(b.ScanLine(0))[0] & 0xE0, 0xA0); // 1 0 1
}

TEST(Bmp, HeaderVariantsAndCompressions)
{
    // 2 x 2, 24 bits, bottom-up: the first stored row is the bottom one.
    std::string px24 = std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0') +
                       std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0');
    TBitmap b;
    LoadBytes(b, MakeBmp(2, 2, 24, 0, "", px24));
    // Pixels are stored blue, green, red, so 00 00 FF is red. Two pixels take 6 bytes, and 2 more
    // pad the row to a multiple of four.
    EXPECT_EQ(At(b, 0, 1), clRed);
    EXPECT_EQ(At(b, 1, 1), clLime);
    EXPECT_EQ(At(b, 0, 0), clBlue);
    EXPECT_EQ(At(b, 1, 0), clWhite);
    // the same rows top-down (negative height)
    LoadBytes(b, MakeBmp(2, -2, 24, 0, "", px24));
    EXPECT_EQ(At(b, 0, 0), clRed);
    EXPECT_EQ(At(b, 1, 1), clWhite);
    // V5 header (124 bytes) reads the same
    LoadBytes(b, MakeBmp(2, 2, 24, 0, "", px24, 124));
    EXPECT_EQ(At(b, 0, 1), clRed);

    // core header (12 bytes) with a 3-byte colour table, 1 bit per pixel
    std::string core;
    Put32(core, 12);
    // Width and height have only 16 bits each in this header, here 3 and 1, followed by one plane
    // and one bit per pixel.
    Put16(core, 3);
    Put16(core, 1);
    Put16(core, 1);
    Put16(core, 1);
    std::string pal = std::string("\x00\x00\x00", 3) + std::string("\x00\x00\xFF", 3);
    std::string bits = std::string("\xA0\x00\x00\x00", 4); // 1 0 1
    std::string f = "BM";
    // The total is file header, core header, two 3-byte colours and one padded row: 36 bytes, with
    // the pixels starting at 32.
    Put32(f, uint32_t(14 + 12 + 6 + 4));
    Put32(f, 0);
    Put32(f, 14 + 12 + 6);
    LoadBytes(b, f + core + pal + bits);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
    // Bit 1 selects the second colour, stored blue first as 00 00 FF and therefore red.
    EXPECT_EQ(At(b, 0, 0), clRed);
    EXPECT_EQ(At(b, 1, 0), clBlack);

    // 16 bits with 5-6-5 bit fields becomes 24 bits
    std::string masks;
    // Five bits of red, six of green and five of blue. Each pixel below has one mask fully set, so
    // it must expand to 255 in that channel and not stop at a smaller value such as 248.
    Put32(masks, 0xF800);
    Put32(masks, 0x07E0);
    Put32(masks, 0x001F);
    std::string px16;
    Put16(px16, 0xF800);
    Put16(px16, 0x07E0);
    // Compression 3 marks bit fields and makes the three masks part of the file. Two 16-bit pixels
    // fill four bytes, so the row needs no padding.
    LoadBytes(b, MakeBmp(2, 1, 16, 3, "", px16, 40, masks));
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(At(b, 0, 0), clRed);
    EXPECT_EQ(At(b, 1, 0), clLime);

    // RLE8: a run of 3 index-1 pixels, end of line, an absolute run of 3, end of bitmap
    std::string pal8 =
        std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x00\xFF\x00", 4) + std::string("\x00\xFF\x00\x00", 4);
    // An absolute run is padded to an even number of bytes, so its three indexes 2, 1, 2 are
    // followed by a 00 that is not a pixel.
    std::string rle8 = std::string("\x03\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x01", 12);
    LoadBytes(b, MakeBmp(3, 2, 8, 1, pal8, rle8));
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(At(b, 0, 1), clRed); // first line is the bottom row
    EXPECT_EQ(At(b, 2, 1), clRed);
    EXPECT_EQ(At(b, 0, 0), clLime);
    EXPECT_EQ(At(b, 1, 0), clRed);
    // RLE8 delta: skip right 2 and up 1, pixels skipped stay index 0
    std::string delta = std::string("\x00\x02\x02\x01\x01\x02\x00\x01", 8);
    LoadBytes(b, MakeBmp(3, 2, 8, 1, pal8, delta));
    // Decoding starts at the bottom-left. The jump leads to column 2 of the top row, where one
    // pixel of index 2 is written.
    EXPECT_EQ(At(b, 2, 0), clLime);
    EXPECT_EQ(At(b, 0, 0), clBlack);
    EXPECT_EQ(At(b, 0, 1), clBlack);

    // RLE4: 4 pixels alternating indexes 1 and 2
    std::string rle4 = std::string("\x04\x12\x00\x01", 4);
    // Three colours plus 13 black ones fill the 16 entries of a 4-bit palette.
    std::string pal4 = pal8 + std::string(13 * 4, '\0');
    LoadBytes(b, MakeBmp(4, 1, 4, 2, pal4, rle4));
    EXPECT_EQ(b.PixelFormat(), pf4bit);
    // The byte 12 holds both indexes and the run alternates between them, giving 1 2 1 2.
    EXPECT_EQ(At(b, 0, 0), clRed);
    EXPECT_EQ(At(b, 1, 0), clLime);
    EXPECT_EQ(At(b, 3, 0), clLime);
}

// Every BMP of the PngSuite (written by another program's encoder) gives the
// pixels libpng reads from its PNG twin, without gamma correction.
TEST(Bmp, PngSuiteMatchesThePngTwins)
{
    namespace fs = std::filesystem;
    // Files where the other encoder changed pixels, with the reason.
    const std::string grey16 = "16-bit grey samples were scaled down differently (libpng keeps the high byte)";
    const std::map<std::string, std::string> changed = {
        {"basn0g16", grey16},
        {"basi0g16", grey16},
        {"oi1n0g16", grey16},
        {"oi2n0g16", grey16},
        {"oi4n0g16", grey16},
        {"oi9n0g16", grey16},
        {"tbbn0g04", "fully transparent pixels were written as black, the PNG keeps their grey level"},
    };
    int compared = 0;
    std::vector<std::string> mismatches;
    for (const auto &e : fs::directory_iterator(kit::DataPath("pngsuite/bmp"))) {
        std::string name = e.path().stem().string();
        TBitmap b;
        b.LoadFromFile(e.path().string());
        win::TSurface png;
        // A missing or unreadable twin fails the test at once, since there would be nothing to
        // compare with.
        ASSERT_TRUE(kit::ReadPng(kit::DataPath("pngsuite/png/" + name + ".png"), png)) << name;
        const win::TSurface &s = b.Surface();
        // Sizes are compared first, so the pixel loops below never read a row or column the other
        // surface lacks.
        bool same = s.Width() == png.Width() && s.Height() == png.Height();
        for (int y = 0; same && y < s.Height(); ++y)
            for (int x = 0; same && x < s.Width(); ++x)
                if (s.Row(y)[x] != png.Row(y)[x])
                    same = false;
        if (changed.count(name)) {
            // An entry in the list must really differ. If it starts to match, the test fails and
            // the list needs updating.
            EXPECT_FALSE(same) << name << " is listed as changed but matches";
            continue;
        }
        // Names are collected so that one run reports every mismatch and not just the first.
        if (!same)
            mismatches.push_back(name);
        ++compared;
    }
    // Without a lower bound an almost empty directory would pass, as no file would mismatch. Files
    // listed as changed are not counted.
    EXPECT_GT(compared, 100);
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

TEST(Bmp, BrokenFilesFailClearlyAndLeaveTheBitmapAlone)
{
    // Four 3-byte pixels make rows of 12 bytes without padding. With 54 bytes of headers the file
    // has 102 bytes.
    std::string good = MakeBmp(4, 4, 24, 0, "", std::string(4 * 12, '\x40'));
    struct Case
    {
        const char *Name;
        std::string Data;
        const char *Reason;
    };
    // The string is taken by value, so each case damages its own copy and the good file remains
    // usable for the next. Offsets count from the file's start: 10 is the pixel offset, 14 the
    // header size, 18 the width, 22 the height, 30 the compression and 46 the number of colours.
    auto patch32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = char((v >> (8 * i)) & 0xFF);
        return s;
    };
    auto patch16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = char(v & 0xFF);
        s[at + 1] = char(v >> 8);
        return s;
    };
    // Claims 16 million pixels with two bytes of data, which must be refused for its size although
    // the end code itself is valid.
    std::string bigRle = MakeBmp(4000, 4000, 8, 1, std::string(8, '\0'), std::string("\x00\x01", 2));
    // Each case is meant to trip one particular check, and the reason text tells which. The 60000
    // x 60000 case has sides that are plausible alone but an area of 3.6 billion pixels. The
    // oversized colour table has three entries where one bit per pixel can address two.
    const std::vector<Case> cases = {
        {"empty", "", "file too short"},
        {"signature", "XX" + good.substr(2), "missing BM signature"},
        {"truncated header", good.substr(0, 30), "truncated header"},
        {"truncated pixels", good.substr(0, good.size() - 1), "truncated pixel data"},
        {"header size", patch32(good, 14, 20), "unknown header size"},
        {"zero width", patch32(good, 18, 0), "bad width or height"},
        {"negative width", patch32(good, 18, uint32_t(-4)), "bad width or height"},
        {"huge width", patch32(good, 18, 0x7FFFFFFF), "image too large"},
        {"huge area", patch32(patch32(good, 18, 60000), 22, 60000), "image too large"},
        {"bit count", patch16(good, 28, 7), "unsupported bit count"},
        {"compression", patch32(good, 30, 4), "unsupported compression"},
        {"offset past end", patch32(good, 10, 100000), "bad pixel data offset"},
        {"offset inside header", patch32(good, 10, 20), "bad pixel data offset"},
        {"colour table too large", MakeBmp(1, 1, 1, 0, std::string(12, '\0'), std::string(4, '\0')),
         "colour table too large"},
        {"colour table truncated", patch32(MakeBmp(1, 1, 8, 0, "", std::string(4, '\0')), 46, 200),
         "truncated colour table"},
        {"rle too large for its data", bigRle, "image too large for its run-length data"},
        {"rle top-down", MakeBmp(2, -2, 8, 1, std::string(8, '\0'), std::string("\x00\x01", 2)),
         "bad run-length format"},
        {"rle absolute run truncated", MakeBmp(8, 1, 8, 1, std::string(8, '\0'), std::string("\x00\x08\x01", 3)),
         "truncated run-length data"},
    };
    for (const auto &c : cases) {
        TBitmap b;
        // A size unlike that of any case, so a failed load that had already resized the bitmap
        // would show below.
        b.SetSize(2, 3);
        try {
            // Reaching the line after this call means the damaged data was accepted, which counts
            // as a failure.
            LoadBytes(b, c.Data);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EInvalidGraphic &e) {
            EXPECT_EQ(std::string(e.what()), std::string("Bitmap image is not valid: ") + c.Reason) << c.Name;
        }
        EXPECT_EQ(b.Width(), 2) << c.Name;
        EXPECT_EQ(b.Height(), 3) << c.Name;
    }
}

TEST(Bmp, StreamsFilesAndPictures)
{
    kit::TempDir dir;
    TBitmap b;
    gt::Prepare(b, 3, 2);
    b.Canvas()->FillRect(Rect(0, 0, 1, 1));
    std::string path = dir.File("a.BMP");
    b.SaveToFile(path);
    TPicture p;
    p.LoadFromFile(path); // extensions match in any case
    // The picture chooses its graphic class from the file name's extension, and a .BMP has to
    // produce a TBitmap.
    ASSERT_NE(dynamic_cast<TBitmap *>(p.Graphic()), nullptr);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Bitmap()->Canvas()->Pixels(0, 0), clRed);
    TMemoryStream m;
    b.SaveToStream(&m);
    // Four foreign bytes directly behind the image check that loading stops at the end of the BMP.
    m.WriteBuffer("tail", 4);
    // Writing left the position at the end of the stream, so it goes back to the start before
    // reading.
    m.SetPosition(0);
    TBitmap c;
    c.LoadFromStream(&m);
    EXPECT_EQ(c.Surface(), b.Surface());
    EXPECT_EQ(m.Position(), m.Size() - 4); // the data after the file stays for the next reader
}
