// Writing: every colour type and depth the writer produces, plain and
// interlaced, with and without row filters, reads back to the same held
// pixels, and libpng (checking CRCs) reads the written files.
#include <png.h>

#include <gtest/gtest.h>

#include "PngTestUtil.h"
#include "TestUtil.h"

using namespace pngtest;

namespace {

// libpng's verdict on a file: true when it reads the whole image cleanly.
bool ReferenceAccepts(const Bytes &File)
{
    // The simplified libpng API expects a zeroed structure with just the version set; the begin
    // call then fills in the size and format from the file's header.
    png_image Img{};
    Img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Img, File.data(), File.size()))
        return false;
    // Set after the begin call, which would otherwise overwrite it, and before PNG_IMAGE_SIZE,
    // which works from the format. As RGBA keeps the alpha, no background colour is needed, and a
    // row stride of 0 means tightly packed rows.
    Img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> Px(PNG_IMAGE_SIZE(Img));
    bool Ok = png_image_finish_read(&Img, nullptr, Px.data(), 0, nullptr) != 0;
    png_image_free(&Img);
    return Ok;
}

// The order of the arguments matters: A is the picture that was saved, B the one read back. A
// failed ASSERT here leaves this helper alone, so the calling test carries on.
void ExpectSameHeldImage(const ox::TPNGImage &A, const ox::TPNGImage &B)
{
    const ox::TChunk_IHDR *Ha = A.Header(), *Hb = B.Header();
    ASSERT_TRUE(Ha && Hb);
    EXPECT_EQ(Ha->Width, Hb->Width);
    EXPECT_EQ(Ha->Height, Hb->Height);
    EXPECT_EQ(Ha->ColorType, Hb->ColorType);
    // The saved depth can differ from the depth A was loaded with: grey of depth 2 is written with
    // depth 4, so B's header then says 4 while A's still says 2.
    EXPECT_EQ(Ha->SavedBitDepth(), Hb->BitDepth);
    EXPECT_EQ(Ha->BitsPerPixel(), Hb->BitsPerPixel());
    EXPECT_TRUE(Ha->ImageData() == Hb->ImageData()) << "pixels differ";
    EXPECT_TRUE(Ha->ImageAlpha() == Hb->ImageAlpha()) << "alpha differs";
    EXPECT_EQ(Ha->PaletteCount(), Hb->PaletteCount());
    // Just the entries in use are compared; what lies behind PaletteCount in the table does not
    // count.
    EXPECT_TRUE(std::equal(Ha->Palette().begin(), Ha->Palette().begin() + Ha->PaletteCount(), Hb->Palette().begin()))
        << "colour table differs";
    EXPECT_EQ(A.TransparencyMode(), B.TransparencyMode());
    EXPECT_EQ(A.TransparentColor(), B.TransparentColor());
}

TEST(PngRoundTrip, EveryWrittenFormatReadsBack)
{
    // 28 files, 2 interlace settings and 3 filter sets give 168 round trips. The filter sets are
    // no bits, the five lowest bits, and Paeth alone.
    const char *Files[] = {"basn0g01", "basn0g02", "basn0g04", "basn0g08", "basn0g16", "basn2c08", "basn2c16",
                           "basn3p01", "basn3p02", "basn3p04", "basn3p08", "basn4a08", "basn4a16", "basn6a08",
                           "basn6a16", "basi0g02", "basi3p04", "tbbn0g04", "tbrn2c08", "tbbn2c16", "tp1n3p08",
                           "tbbn3p08", "g03n2c08", "g25n3p04", "g03n0g16", "s01n3p01", "s39i3p04", "tm3n3p02"};
    for (const char *Name : Files)
        for (uint8_t Interlace : {0, 1})
            for (ox::TFilters Filters : {ox::TFilters(0), ox::TFilters(0x1F), ox::FilterBit(ox::pfPaeth)}) {
                SCOPED_TRACE(std::string(Name) + " interlace " + std::to_string(Interlace) + " filters " +
                             std::to_string(Filters));
                ox::TPNGImage Source;
                LoadBytes(Source, ReadFile(kit::DataPath(std::string("pngsuite/png/") + Name + ".png")));
                // Set after loading, because loading takes the interlace method from the file. The
                // source is loaded anew for each combination, so no setting carries over from the
                // one before.
                Source.InterlaceMethod = Interlace;
                Source.Filters = Filters;
                Bytes Written = SaveBytes(Source);
                EXPECT_TRUE(ReferenceAccepts(Written));
                ox::TPNGImage Again;
                // ASSERT, since comparing a picture that failed to load would only add follow-up
                // failures.
                ASSERT_EQ(ErrorOf([&] { LoadBytes(Again, Written); }), "");
                EXPECT_EQ(Again.InterlaceMethod, Interlace);
                ExpectSameHeldImage(Source, Again);
            }
}

// The byte 0x1B is 00 01 10 11 in binary, so the four pixels are 0, 1, 2, 3 and the key is 2.
// Spread by a factor of 5 they become 0, 5, 10, 15 and the key 10. A key left at 2 would match no
// pixel after reloading.
TEST(PngRoundTrip, GreyOfDepth2KeepsItsKey)
{
    // Written with depth 4, its samples and its key spread over 0..15.
    Bytes File = TPngWriter().IHDR(4, 1, 2, 0).Chunk("tRNS", {0, 2}).IDATRows({{0x1B}}).IEND().Data();
    ox::TPNGImage Source;
    LoadBytes(Source, File);
    ox::TPNGImage Again;
    LoadBytes(Again, SaveBytes(Source));
    EXPECT_EQ(Again.Header()->BitDepth, 4);
    ExpectSameHeldImage(Source, Again);
    // The targets start as 0x000001, which is no grey, so a pixel that was skipped can be told
    // from one that was drawn.
    std::vector<uint32_t> A(4, 1), B(4, 1);
    Source.DrawPartOnto(A.data(), 4, 1, 4, 0, 0, 0, 0, 4, 1);
    Again.DrawPartOnto(B.data(), 4, 1, 4, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(A, B);
    // Equal results alone would also pass if both pictures ignored the key; the untouched third
    // pixel shows that it was applied.
    EXPECT_EQ(B[2], 1u);
}

TEST(PngRoundTrip, ChunksAreKeptInOrderAndUnknownOnesUnchanged)
{
    // The chunks stand on both sides of the image data, and zzZz is empty, so order and zero
    // length are covered too. The tIME year is big-endian: 0x07EA is 2026.
    Bytes File = TPngWriter()
                     .IHDR(1, 1, 8, 0)
                     .Chunk("cHRM", Bytes(32, 1))
                     .Chunk("tIME", {0x07, 0xEA, 12, 14, 13, 45, 30})
                     .Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'h', 'i'})
                     .Chunk("prIv", {9, 8, 7})
                     .IDATRows({{5}})
                     .Chunk("zzZz", {})
                     .IEND()
                     .Data();
    ox::TPNGImage Image;
    LoadBytes(Image, File);
    // The chromaticities are dropped; every other chunk is kept.
    std::vector<std::string> Names;
    for (int I = 0; I < Image.Chunks().Count(); ++I)
        Names.push_back(Image.Chunks().Item(I)->GetName());
    EXPECT_EQ(Names, (std::vector<std::string>{"IHDR", "tIME", "tEXt", "prIv", "IDAT", "zzZz", "IEND"}));
    auto *Time = Image.Chunks().ItemFromClass<ox::TChunk_tIME>();
    ASSERT_NE(Time, nullptr);
    EXPECT_EQ(Time->Year, 2026);
    EXPECT_EQ(Time->Month, 12);
    EXPECT_EQ(Time->Second, 30);
    auto *Text = Image.Chunks().ItemFromClass<ox::TChunk_tEXt>();
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->Keyword, "Title");
    EXPECT_EQ(Text->Text, "hi");

    Bytes Written = SaveBytes(Image);
    EXPECT_TRUE(ReferenceAccepts(Written));
    // The unknown chunk is written back byte for byte, CRC included.
    Bytes Priv = TPngWriter().Chunk("prIv", {9, 8, 7}).Data();
    // A writer's data starts with the 8-byte signature, which is skipped here. The pattern left is
    // 15 bytes: length 4, type 4, data 3 and CRC 4.
    EXPECT_NE(std::search(Written.begin(), Written.end(), Priv.begin() + 8, Priv.end()), Written.end());
    ox::TPNGImage Again;
    LoadBytes(Again, Written);
    EXPECT_EQ(Again.Chunks().Count(), 7);
    EXPECT_EQ(Again.Chunks().ItemFromClass<ox::TChunk_tEXt>()->Text, "hi");
    EXPECT_EQ(Again.Chunks().ItemFromClass<ox::TChunk_tIME>()->Year, 2026);
}

TEST(PngRoundTrip, ImageDataSplitOverChunksIsGathered)
{
    // Two rows, each a filter byte 0 and two grey samples: 1, 2 and 3, 4. The cut after 3 bytes
    // falls just behind the 2-byte zlib header, and the empty chunk between the halves must not
    // end the run.
    Bytes Z = Deflate({0, 1, 2, 0, 3, 4});
    Bytes File = TPngWriter()
                     .IHDR(2, 2, 8, 0)
                     .Chunk("IDAT", Bytes(Z.begin(), Z.begin() + 3))
                     .Chunk("IDAT", {})
                     .Chunk("IDAT", Bytes(Z.begin() + 3, Z.end()))
                     .Chunk("tEXt", {'a', 0})
                     .Chunk("IDAT", {1, 2, 3}) // after another chunk: skipped
                     .IEND()
                     .Data();
    ox::TPNGImage Image;
    ASSERT_EQ(ErrorOf([&] { LoadBytes(Image, File); }), "");
    EXPECT_EQ(Image.GetPixel(1, 1), ox::PngRGB(4, 4, 4));
    std::vector<std::string> Names;
    for (int I = 0; I < Image.Chunks().Count(); ++I)
        Names.push_back(Image.Chunks().Item(I)->GetName());
    // The run of three IDAT chunks is held as a single one, and the late IDAT behind tEXt leaves
    // no entry.
    EXPECT_EQ(Names, (std::vector<std::string>{"IHDR", "IDAT", "tEXt", "IEND"}));
}

// The image data is inflated as it is read, never gathered: IDAT chunks
// after the end of the compressed stream cost only the walk over their
// headers, and the chunk after the run is read as usual.
TEST(PngRoundTrip, ImageDataIsInflatedAsItIsRead)
{
    // 64 rows of a filter byte and 64 samples, 4160 bytes in all. The largest sample is 63 + 63 =
    // 126, so the cast loses nothing.
    Bytes Raw;
    for (int Y = 0; Y < 64; ++Y) {
        Raw.push_back(0);
        for (int X = 0; X < 64; ++X)
            Raw.push_back(uint8_t(X + Y));
    }
    Bytes Z = Deflate(Raw);
    TPngWriter W;
    W.IHDR(64, 64, 8, 0)
        .Chunk("IDAT", Bytes(Z.begin(), Z.begin() + Z.size() / 2))
        .Chunk("IDAT", Bytes(Z.begin() + Z.size() / 2, Z.end()));
    for (int I = 0; I < 16; ++I)
        W.Chunk("IDAT", Bytes(64 * 1024, uint8_t(I))); // 1 MB past the stream's end
    W.Chunk("tEXt", {'a', 0}).IEND();
    // The stream is filled by hand instead of through LoadBytes, so that its own buffer of over 1
    // MB is allocated before the watch starts.
    vcl::TMemoryStream S;
    S.WriteBuffer(W.Data().data(), int64_t(W.Data().size()));
    S.SetPosition(0);
    ox::TPNGImage Image;
    size_t Largest = 0;
    {
        // The inner scope ends the watch before the checks below make allocations of their own;
        // the result is therefore copied out first.
        TAllocationWatch Watch;
        ASSERT_EQ(ErrorOf([&] { Image.LoadFromStream(&S); }), "");
        Largest = Watch.Largest();
    }
    // Each filler chunk holds exactly 64 KB, so buffering even one of them whole would break this
    // limit.
    EXPECT_LT(Largest, size_t(64 * 1024));
    EXPECT_EQ(Image.GetPixel(10, 20), ox::PngRGB(30, 30, 30));
    EXPECT_EQ(Image.GetPixel(63, 63), ox::PngRGB(126, 126, 126));
    std::vector<std::string> Names;
    for (int I = 0; I < Image.Chunks().Count(); ++I)
        Names.push_back(Image.Chunks().Item(I)->GetName());
    EXPECT_EQ(Names, (std::vector<std::string>{"IHDR", "IDAT", "tEXt", "IEND"}));
}

TEST(PngRoundTrip, WriterCompressesAtLevelOne)
{
    ox::TPNGImage Image;
    LoadBytes(Image, ReadFile(kit::DataPath("pngsuite/png/basn2c08.png")));
    Bytes Written = SaveBytes(Image);
    // The zlib header of the image data names the fastest level (FLEVEL 0).
    auto At = std::search(Written.begin(), Written.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    ASSERT_NE(At, Written.end());
    // The stream begins right after the four type letters. 0x78 stands for deflate with a 32 KB
    // window; the top two bits of the next byte are the level, which would be 2 at zlib's default
    // setting.
    EXPECT_EQ(At[4], 0x78);
    EXPECT_EQ(At[5] >> 6, 0);
}

} // namespace
