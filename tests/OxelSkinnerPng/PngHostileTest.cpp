// Broken and hostile files: each fails fast with its clear error and without
// a large allocation, or, where the picture class is lenient, loads.
#include <gtest/gtest.h>

#include "PngTestUtil.h"

using namespace pngtest;
namespace png = ox::png;

namespace {

// The rows are not matched against the header, so a case can pass fewer rows than its IHDR
// announces.
Bytes WithIDATAndEnd(TPngWriter W, const std::vector<Bytes> &Rows)
{
    return W.IDATRows(Rows).IEND().Data();
}

struct THostileCase
{
    const char *Name;
    Bytes File;
    // The full text is compared, so a file that fails for another reason than the intended one
    // does not pass.
    std::string Error;
};

std::vector<THostileCase> Cases()
{
    Bytes Sig = TPngWriter().Data();
    Bytes Truncated = WithIDATAndEnd(TPngWriter().IHDR(2, 2, 8, png::ColorGreyscale), {{1, 2}, {3, 4}});
    // IEND takes 12 bytes: length, type and CRC of 4 each. Cutting 6 leaves the length and half of
    // the type.
    Truncated.resize(Truncated.size() - 6);
    Bytes LongChunk = TPngWriter().IHDR(2, 2, 8, png::ColorGreyscale).Data();
    // The length says 0x7FFFFFF0, almost 2 GB, while two bytes of data follow.
    LongChunk.insert(LongChunk.end(), {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 'b'});
    Bytes LongIDAT = TPngWriter().IHDR(2, 2, 8, png::ColorGreyscale).Data();
    LongIDAT.insert(LongIDAT.end(), {0x10, 0x00, 0x00, 0x00, 'I', 'D', 'A', 'T', 0x78, 0x01});
    // The run's second IDAT says more than the file holds.
    Bytes LongSecondIDAT =
        TPngWriter().IHDR(2, 2, 8, png::ColorGreyscale).Chunk("IDAT", Deflate({0, 1, 2, 0, 3, 4})).Data();
    // The first IDAT already holds both rows, each a filter byte and two pixels, so the failure
    // comes from the second chunk's length of 256 MB and not from lack of pixels.
    LongSecondIDAT.insert(LongSecondIDAT.end(), {0x10, 0x00, 0x00, 0x00, 'I', 'D', 'A', 'T', 0x78, 0x01});
    // 0x78, 0x9C is a valid zlib header. The next byte, 0xFF, opens a deflate block of the
    // reserved type 3, so the failure comes in the compressed data itself.
    Bytes DamagedZlib = TPngWriter()
                            .IHDR(2, 2, 8, png::ColorGreyscale)
                            .Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF})
                            .IEND()
                            .Data();
    // Many files stop right after the bad chunk. The error must therefore be raised when that
    // chunk is read; a later check would meet the end of the file first and report that instead.
    // 65535 x 65535 keeps to the limit for each side but has about 4.3 billion pixels. In the
    // depth 2 case 0x1B unpacks to the indices 0, 1, 2, 3, and with three palette entries just the
    // last one is out of range.
    return {
        {"empty stream", {}, ox::EPngInvalidFileHeaderText},
        {"signature only", Sig, ox::EPngUnexpectedEndText},
        {"first chunk is not IHDR",
         TPngWriter().Chunk("gAMA", {0, 1, 0x86, 0xA0}).IHDR(1, 1, 8, png::ColorGreyscale).Data(),
         NotSupported(ox::EPngIHDRNotFirstText)},
        {"no image data", TPngWriter().IHDR(1, 1, 8, png::ColorGreyscale).IEND().Data(), ox::EPngNoImageDataText},
        {"truncated before IEND", Truncated, ox::EPngUnexpectedEndText},
        {"chunk length past the end", LongChunk, ox::EPngUnexpectedEndText},
        {"IDAT length past the end", LongIDAT, ox::EPngUnexpectedEndText},
        {"second IDAT length past the end", LongSecondIDAT, ox::EPngUnexpectedEndText},
        {"IHDR of 12 bytes", TPngWriter().Chunk("IHDR", Bytes(12, 1)).Data(), ox::EPngInvalidIHDRText},
        {"width over 65535", TPngWriter().IHDR(65536, 1, 8, png::ColorGreyscale).Data(), ox::EPngSizeExceedsText},
        {"height over 65535", TPngWriter().IHDR(1, 0x80000000u, 8, png::ColorGreyscale).Data(),
         ox::EPngSizeExceedsText},
        {"over the pixel limit", TPngWriter().IHDR(65535, 65535, 8, png::ColorTruecolorAlpha).Data(),
         ox::EPngSizeExceedsText},
        {"compression method 1", TPngWriter().IHDR(1, 1, 8, png::ColorGreyscale, 0, 1).Data(),
         ox::EPngUnknownCompressionText},
        {"interlace method 2", TPngWriter().IHDR(1, 1, 8, png::ColorGreyscale, 2).Data(), ox::EPngUnknownInterlaceText},
        {"width 0", TPngWriter().IHDR(0, 1, 8, png::ColorGreyscale).Data(), ox::EPngInvalidIHDRText},
        {"RGB of depth 4", TPngWriter().IHDR(1, 1, 4, png::ColorTruecolor).Data(), ox::EPngInvalidIHDRText},
        {"palette of depth 16", TPngWriter().IHDR(1, 1, 16, png::ColorIndexed).Data(), ox::EPngInvalidIHDRText},
        {"grey of depth 3", TPngWriter().IHDR(1, 1, 3, png::ColorGreyscale).Data(), ox::EPngInvalidIHDRText},
        {"filter type 5",
         TPngWriter(TPngWriter().IHDR(2, 1, 8, png::ColorGreyscale)).IDATRows({{1, 2}}, 5).IEND().Data(),
         NotSupported(ox::EPngInvalidFilterReason)},
        {"damaged zlib stream", DamagedZlib, NotSupported(ox::EPngDamagedDataReason)},
        {"image data one row short", WithIDATAndEnd(TPngWriter().IHDR(2, 3, 8, png::ColorGreyscale), {{1, 2}, {3, 4}}),
         NotSupported(ox::EPngDamagedDataReason)},
        {"palette image without PLTE", WithIDATAndEnd(TPngWriter().IHDR(2, 1, 8, png::ColorIndexed), {{0, 0}}),
         ox::EPngInvalidPaletteText},
        {"palette index past the palette",
         WithIDATAndEnd(TPngWriter().IHDR(2, 1, 8, png::ColorIndexed).Chunk("PLTE", {1, 2, 3, 4, 5, 6}), {{1, 2}}),
         ox::EPngNoSuchPaletteEntryText},
        {"palette index past the palette, depth 2",
         WithIDATAndEnd(TPngWriter().IHDR(4, 1, 2, png::ColorIndexed).Chunk("PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                        {{0x1B}}),
         ox::EPngNoSuchPaletteEntryText},
        {"PLTE not a multiple of 3", TPngWriter().IHDR(1, 1, 8, png::ColorIndexed).Chunk("PLTE", {1, 2, 3, 4}).Data(),
         ox::EPngInvalidPaletteText},
        {"PLTE of 257 entries", TPngWriter().IHDR(1, 1, 8, png::ColorIndexed).Chunk("PLTE", Bytes(257 * 3, 1)).Data(),
         ox::EPngInvalidPaletteText},
        {"tRNS of 257 bytes",
         TPngWriter().IHDR(1, 1, 8, png::ColorIndexed).Chunk("PLTE", {1, 2, 3}).Chunk("tRNS", Bytes(257, 1)).Data(),
         ox::EPngInvalidPaletteText},
    };
}

TEST(PngHostile, EachFailsWithItsErrorAndNoLargeAllocation)
{
    for (const auto &C : Cases()) {
        SCOPED_TRACE(C.Name);
        ox::TPNGImage Image;
        std::string Error;
        // Declared outside the block so that it outlives the watch. The block ends before the
        // checks, which keeps their own allocations out of the measurement.
        size_t Largest;
        {
            TAllocationWatch Watch;
            Error = ErrorOf([&] { LoadBytes(Image, C.File); });
            Largest = Watch.Largest();
        }
        EXPECT_EQ(Error, C.Error);
        EXPECT_LT(Largest, size_t(64 * 1024));
    }
}

TEST(PngHostile, LargeHeaderWithLittleDataFailsBeforeAllocating)
{
    // 8000 x 8000 RGBA of 16 bits is within the pixel limit, but a few bytes
    // of deflate data cannot fill it.
    Bytes File = TPngWriter()
                     .IHDR(8000, 8000, 16, png::ColorTruecolorAlpha)
                     .Chunk("IDAT", Deflate(Bytes(1000, 0)))
                     .IEND()
                     .Data();
    // The pixels would take 8000 * 8000 * 8 bytes, 512 MB. Deflate expands by little more than
    // 1000 to 1, so the few bytes present could yield some kilobytes at best, and that can be told
    // from the sizes alone.
    ox::TPNGImage Image;
    TAllocationWatch Watch;
    EXPECT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), NotSupported(ox::EPngDamagedDataReason));
    EXPECT_LT(Watch.Largest(), size_t(64 * 1024));
}

TEST(PngHostile, InflateBombIsCutAtTheImageSize)
{
    // 64 x 64 grey whose data would inflate to 16 MB of zeros: the decoder
    // takes the 64 rows it needs and inflates nothing beyond them.
    Bytes Bomb = Deflate(Bytes(16 * 1024 * 1024, 0));
    Bytes File = TPngWriter().IHDR(64, 64, 8, png::ColorGreyscale).Chunk("IDAT", Bomb).IEND().Data();
    ox::TPNGImage Image;
    // The watch starts after the file is built; otherwise the 16 MB buffer of zeros above would be
    // counted. The image itself needs 64 rows of 65 bytes, 4160 in all.
    TAllocationWatch Watch;
    ASSERT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), "");
    // The compressed data may be held in one piece, so its size is added to the usual limit.
    EXPECT_LT(Watch.Largest(), Bomb.size() + size_t(64 * 1024));
    EXPECT_EQ(Image.GetPixel(63, 63), ox::PngRGB(0, 0, 0));
}

TEST(PngHostile, WrongCrcsLoadWithoutComplaint)
{
    // IHDR is written by hand as width 1, height 1, depth 8, grey, because the last argument of
    // Chunk is what spoils the CRC. The image data is filter byte 0 and the grey value 77.
    Bytes File = TPngWriter()
                     .Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}, false)
                     .Chunk("IDAT", Deflate({0, 77}), false)
                     .Chunk("IEND", {}, false)
                     .Data();
    ox::TPNGImage Image;
    ASSERT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), "");
    EXPECT_EQ(Image.GetPixel(0, 0), ox::PngRGB(77, 77, 77));
}

TEST(PngHostile, FailedLoadKeepsTheChunksReadSoFar)
{
    Bytes File =
        TPngWriter().IHDR(2, 1, 8, png::ColorIndexed).Chunk("PLTE", {1, 2, 3}).Chunk("tEXt", {'a', 0, 'b'}).Data();
    // The tEXt chunk ends in 3 data bytes and 4 of CRC, so the cut leaves one data byte. IHDR and
    // PLTE before it are complete and stay.
    File.resize(File.size() - 6);
    ox::TPNGImage Image;
    EXPECT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), ox::EPngUnexpectedEndText);
    ASSERT_EQ(Image.Chunks().Count(), 2);
    EXPECT_EQ(Image.Chunks().Item(1)->GetName(), "PLTE");
    EXPECT_EQ(Image.GetWidth(), 2);
    // Without pixels nothing is drawn and every pixel reads 0.
    EXPECT_EQ(Image.GetPixel(0, 0), 0u);
    // A later load replaces everything.
    LoadBytes(Image, TPngWriter().IHDR(1, 1, 8, png::ColorGreyscale).IDATRows({{9}}).IEND().Data());
    // IHDR, IDAT and IEND: the PLTE kept from the failed load is gone.
    EXPECT_EQ(Image.Chunks().Count(), 3);
    EXPECT_EQ(Image.GetPixel(0, 0), ox::PngRGB(9, 9, 9));
}

} // namespace
