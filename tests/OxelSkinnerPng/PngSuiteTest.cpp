// Every image of the public PNG test suite decoded by the picture class and
// by libpng (the reference), compared sample by sample after applying the
// picture's own rules to the reference's samples: the gamma rule, 16-bit
// samples held as their high byte, grey of depth 2 held over a 16-entry ramp.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <png.h>

#include <gtest/gtest.h>

#include "PngTestUtil.h"
#include "TestUtil.h"

using namespace pngtest;

namespace {

struct TReference
{
    uint32_t Width = 0, Height = 0;
    int Depth = 0, ColorType = 0, Interlace = 0;
    std::vector<png_color> Palette;
    std::vector<uint8_t> TrnsAlpha;
    bool HasTrns = false;
    png_color_16 TrnsColor{};
    uint32_t Gamma = 0;
    std::vector<Bytes> Rows;

    // Sample C (channel) of pixel X of row Y at the file's depth.
    int Sample(int X, int Y, int C) const
    {
        int Channels = ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1;
        const Bytes &R = Rows[Y];
        int Index = X * Channels + C;
        if (Depth == 16)
            return (R[2 * Index] << 8) | R[2 * Index + 1];
        if (Depth == 8)
            return R[Index];
        int PerByte = 8 / Depth;
        int Shift = 8 - Depth * (Index % PerByte + 1);
        return (R[Index / PerByte] >> Shift) & ((1 << Depth) - 1);
    }
};

struct TMemReader
{
    const Bytes *Data;
    size_t Pos = 0;
};

void ReadCallback(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto *R = static_cast<TMemReader *>(png_get_io_ptr(Png));
    if (R->Pos + Count > R->Data->size())
        png_error(Png, "read past end");
    std::copy_n(R->Data->data() + R->Pos, Count, Out);
    R->Pos += Count;
}

// Decodes with libpng: raw samples at the file's depth, de-interlaced, CRC
// errors ignored (the picture class does not check CRCs either).
bool DecodeReference(const Bytes &File, TReference &Ref)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    TMemReader Reader{&File};
    std::vector<png_bytep> Pointers;
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        return false;
    }
    png_set_crc_action(Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_read_fn(Png, &Reader, ReadCallback);
    png_read_info(Png, Info);
    png_uint_32 W, H;
    int Depth, ColorType, Interlace;
    png_get_IHDR(Png, Info, &W, &H, &Depth, &ColorType, &Interlace, nullptr, nullptr);
    Ref.Width = W;
    Ref.Height = H;
    Ref.Depth = Depth;
    Ref.ColorType = ColorType;
    Ref.Interlace = Interlace;
    png_colorp Pal;
    int PalCount;
    if (png_get_PLTE(Png, Info, &Pal, &PalCount))
        Ref.Palette.assign(Pal, Pal + PalCount);
    png_bytep TrnsAlpha;
    int TrnsCount;
    png_color_16p TrnsColor;
    if (png_get_tRNS(Png, Info, &TrnsAlpha, &TrnsCount, &TrnsColor)) {
        Ref.HasTrns = true;
        if (ColorType == 3)
            Ref.TrnsAlpha.assign(TrnsAlpha, TrnsAlpha + TrnsCount);
        else
            Ref.TrnsColor = *TrnsColor;
    }
    png_fixed_point Gamma;
    if (png_get_gAMA_fixed(Png, Info, &Gamma))
        Ref.Gamma = uint32_t(Gamma);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    size_t RowBytes = png_get_rowbytes(Png, Info);
    Ref.Rows.assign(H, Bytes(RowBytes));
    for (auto &R : Ref.Rows)
        Pointers.push_back(R.data());
    png_read_image(Png, Pointers.data());
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
}

std::vector<std::string> SuiteFiles(bool Broken)
{
    std::vector<std::string> Names;
    for (auto &E : std::filesystem::directory_iterator(kit::DataPath("pngsuite/png"))) {
        std::string N = E.path().filename().string();
        if (E.path().extension() == ".png" && (N[0] == 'x') == Broken)
            Names.push_back(N);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

// Compares the held form of a decoded picture with the reference.
void ExpectMatchesReference(const ox::TPNGImage &Image, const TReference &Ref)
{
    const ox::TChunk_IHDR *Hdr = Image.Header();
    ASSERT_NE(Hdr, nullptr);
    ASSERT_EQ(Hdr->Width, Ref.Width);
    ASSERT_EQ(Hdr->Height, Ref.Height);
    ASSERT_EQ(Hdr->ColorType, Ref.ColorType);
    ASSERT_EQ(Hdr->BitDepth, Ref.Depth);
    EXPECT_EQ(Image.InterlaceMethod, Ref.Interlace);
    auto G = GammaTableFor(Ref.Gamma);
    auto Hi = [&](int S) { return Ref.Depth == 16 ? S >> 8 : S; };
    int Failures = 0;

    // Colour table: palette entries through gamma, or the grey ramp.
    if (Ref.ColorType == 3) {
        ASSERT_EQ(Hdr->PaletteCount(), int(Ref.Palette.size()));
        for (size_t I = 0; I < Ref.Palette.size(); ++I) {
            ox::TPngQuad Q = Hdr->Palette()[I];
            EXPECT_EQ(Q, (ox::TPngQuad{G[Ref.Palette[I].blue], G[Ref.Palette[I].green], G[Ref.Palette[I].red], 0}))
                << "palette entry " << I;
        }
    } else if (Ref.ColorType == 0 || Ref.ColorType == 4) {
        int Entries = 1 << Hdr->BitsPerPixel();
        ASSERT_EQ(Hdr->PaletteCount(), Entries);
        for (int I = 0; I < Entries; ++I) {
            uint8_t V = G[int(std::lround(I * 255.0 / (Entries - 1)))];
            EXPECT_EQ(Hdr->Palette()[I], (ox::TPngQuad{V, V, V, 0})) << "ramp entry " << I;
        }
    }

    for (int Y = 0; Y < int(Ref.Height) && Failures < 5; ++Y)
        for (int X = 0; X < int(Ref.Width) && Failures < 5; ++X) {
            uint32_t Want = 0;
            int WantAlpha = -1;
            switch (Ref.ColorType) {
            case 0: {
                int S = Ref.Sample(X, Y, 0);
                Want = Ref.Depth == 16 ? S >> 8 : Ref.Depth == 2 ? S * 5 : S;
                break;
            }
            case 3:
                Want = Ref.Sample(X, Y, 0);
                break;
            case 4:
                Want = Hi(Ref.Sample(X, Y, 0));
                WantAlpha = Hi(Ref.Sample(X, Y, 1));
                break;
            case 2:
            case 6:
                Want = (uint32_t(G[Hi(Ref.Sample(X, Y, 0))]) << 16) | (uint32_t(G[Hi(Ref.Sample(X, Y, 1))]) << 8) |
                       G[Hi(Ref.Sample(X, Y, 2))];
                if (Ref.ColorType == 6)
                    WantAlpha = Hi(Ref.Sample(X, Y, 3));
                break;
            }
            uint32_t Got = HeldPixel(*Hdr, X, Y);
            if (Got != Want) {
                ADD_FAILURE() << "pixel (" << X << ", " << Y << "): held " << std::hex << Got << ", expected " << Want;
                ++Failures;
            }
            if (WantAlpha >= 0 && HeldAlpha(*Hdr, X, Y) != WantAlpha) {
                ADD_FAILURE() << "alpha (" << X << ", " << Y << "): " << int(HeldAlpha(*Hdr, X, Y)) << ", expected "
                              << WantAlpha;
                ++Failures;
            }
        }

    // Transparency mode from the header and the tRNS chunk.
    ox::TPNGTransparencyMode Mode = ox::ptmNone;
    if (Ref.ColorType == 4 || Ref.ColorType == 6)
        Mode = ox::ptmPartial;
    else if (Ref.HasTrns && Ref.ColorType == 3) {
        int Below = 0, Zero = 0;
        for (uint8_t A : Ref.TrnsAlpha) {
            Below += A < 255;
            Zero += A == 0;
        }
        Mode = Below == 1 && Zero == 1 ? ox::ptmBit : ox::ptmPartial;
    } else if (Ref.HasTrns)
        Mode = ox::ptmBit;
    EXPECT_EQ(Image.TransparencyMode(), Mode);
    EXPECT_EQ(Image.GetTransparent(), Mode != ox::ptmNone);
    if (Ref.HasTrns && Ref.ColorType == 2) {
        EXPECT_EQ(Image.TransparentColor(),
                  ox::PngRGB(G[Hi(Ref.TrnsColor.red)], G[Hi(Ref.TrnsColor.green)], G[Hi(Ref.TrnsColor.blue)]));
    }
}

class PngSuite : public ::testing::TestWithParam<std::string>
{
};

TEST_P(PngSuite, DecodesLikeTheReference)
{
    Bytes File = ReadFile(kit::DataPath("pngsuite/png/" + GetParam()));
    ASSERT_FALSE(File.empty());
    TReference Ref;
    ASSERT_TRUE(DecodeReference(File, Ref));
    ox::TPNGImage Image;
    ASSERT_NO_THROW(LoadBytes(Image, File));
    ExpectMatchesReference(Image, Ref);
    EXPECT_EQ(Image.GetWidth(), int(Ref.Width));
    EXPECT_EQ(Image.GetHeight(), int(Ref.Height));
}

INSTANTIATE_TEST_SUITE_P(Images, PngSuite, ::testing::ValuesIn(SuiteFiles(false)),
                         [](const auto &Info) { return Info.param.substr(0, Info.param.size() - 4); });

// The broken images: each gives its error text, or, where the picture class
// is lenient (CRCs are not checked), the same pixels as the reference with
// CRC checks switched off.
struct TBrokenCase
{
    const char *File;
    const char *Error; // nullptr: loads
};

TEST(PngSuiteBroken, EachGivesItsErrorOrItsLenientResult)
{
    const TBrokenCase Cases[] = {
        {"xc1n0g08.png", ox::EPngInvalidIHDRText},       // colour type 1
        {"xc9n2c08.png", ox::EPngInvalidIHDRText},       // colour type 9
        {"xcrn0g04.png", ox::EPngInvalidFileHeaderText}, // signature with added CR bytes
        {"xcsn0g01.png", nullptr},                       // wrong IDAT CRC
        {"xd0n2c08.png", ox::EPngInvalidIHDRText},       // bit depth 0
        {"xd3n2c08.png", ox::EPngInvalidIHDRText},       // bit depth 3
        {"xd9n2c08.png", ox::EPngInvalidIHDRText},       // bit depth 99
        {"xdtn0g01.png", ox::EPngNoImageDataText},       // no IDAT
        {"xhdn0g08.png", nullptr},                       // wrong IHDR CRC
        {"xlfn0g04.png", ox::EPngInvalidFileHeaderText}, // signature with added LF bytes
        {"xs1n0g01.png", ox::EPngInvalidFileHeaderText}, // signature byte 1 wrong
        {"xs2n0g01.png", ox::EPngInvalidFileHeaderText}, // signature byte 2 wrong
        {"xs4n0g01.png", ox::EPngInvalidFileHeaderText}, // signature byte 4 wrong
        {"xs7n0g01.png", ox::EPngInvalidFileHeaderText}, // signature byte 7 wrong
    };
    std::vector<std::string> Covered;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        Covered.push_back(C.File);
        Bytes File = ReadFile(kit::DataPath(std::string("pngsuite/png/") + C.File));
        ASSERT_FALSE(File.empty());
        ox::TPNGImage Image;
        std::string Error = ErrorOf([&] { LoadBytes(Image, File); });
        if (C.Error) {
            EXPECT_EQ(Error, C.Error);
        } else {
            EXPECT_EQ(Error, "");
            TReference Ref;
            ASSERT_TRUE(DecodeReference(File, Ref));
            ExpectMatchesReference(Image, Ref);
        }
    }
    // Every broken image of the suite is in the table.
    EXPECT_EQ(Covered, SuiteFiles(true));
}

} // namespace
