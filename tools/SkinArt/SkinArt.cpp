/*
 * Collects the painters of the art families, runs them and turns their surfaces into the bytes of
 * image files. Painters are first added to one shared list. PaintAllArt then takes a sorted copy
 * of it, runs each painter, and checks every image before accepting it. EncodeArtImage later picks
 * PNG or BMP by the file name's extension. A broken rule is reported by an exception, and as the
 * tool's main paints before it touches the output folder, a rejected image leaves the earlier
 * files in place.
 */
#include "SkinArt.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <zlib.h>

#include "vcl/BmpCodec.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

namespace art {

namespace {

std::vector<TArtFamily> &Families()
{
    // A local static is built on first use, so a family may register during static initialisation
    // of another source file, whatever order those files are initialised in.
    static std::vector<TArtFamily> List;
    return List;
}

void PutBE32(std::string &Out, uint32_t V)
{
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out += char((V >> Shift) & 0xFF);
}

void PutChunk(std::string &Out, const char *Type, const std::string &Data)
{
    // The length counts the data alone, while the checksum covers the four type letters and the
    // data. That is why Body is built apart from the length.
    PutBE32(Out, uint32_t(Data.size()));
    std::string Body(Type, 4);
    Body += Data;
    Out += Body;
    PutBE32(Out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(Body.data()), uInt(Body.size()))));
}

bool IsBmpName(const std::string &Name)
{
    return vcl::UpperCase(vcl::ExtractFileExt(Name)) == ".BMP";
}

bool IsPlainImageName(const std::string &Name)
{
    // The shortest name is one character plus a four-character extension, hence 5. The allowed
    // characters include no slash, backslash or colon, so a name cannot point outside the folder
    // it is joined to.
    const std::string Ext = vcl::UpperCase(vcl::ExtractFileExt(Name));
    if (Name.size() < 5 || Name.size() > 80 || (Ext != ".PNG" && Ext != ".BMP"))
        return false;
    return std::all_of(Name.begin(), Name.end(), [](char C) {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
               C == '-' || C == '.';
    });
}

bool IsOpaque(const win::TSurface &Pixels)
{
    for (int Y = 0; Y < Pixels.Height(); ++Y)
        for (int X = 0; X < Pixels.Width(); ++X)
            if ((Pixels.Row(Y)[X] >> 24) != 0xFF)
                return false;
    return true;
}

} // namespace

bool RegisterArtFamily(const char *Name, TArtPainter Paint)
{
    // The constant result lets a call serve as the initialiser of a variable, which is how code
    // can run before main.
    Families().push_back({Name, Paint});
    return true;
}

std::vector<TArtFamily> ArtFamilies()
{
    // Sorting a copy by name makes the image order independent of the registration order. Families
    // with equal names stay in the list here and are rejected by PaintAllArt.
    std::vector<TArtFamily> List = Families();
    std::stable_sort(List.begin(), List.end(), [](const TArtFamily &A, const TArtFamily &B) { return A.Name < B.Name; });
    return List;
}

void CheckArtImage(const std::string &Family, const TArtImage &I)
{
    if (!IsPlainImageName(I.FileName))
        throw std::runtime_error(Family + ": not a plain .png or .bmp file name: " + I.FileName);
    if (I.Pixels.Empty())
        throw std::runtime_error(Family + ": empty image " + I.FileName);
    // The BMP writer stores 24 bits a pixel and would drop alpha without notice, so a transparent
    // pixel is refused here.
    if (IsBmpName(I.FileName) && !IsOpaque(I.Pixels))
        throw std::runtime_error(Family + ": a bitmap image must be opaque: " + I.FileName);
}

std::vector<TArtImage> PaintAllArt()
{
    std::vector<TArtImage> All;
    std::set<std::string> Names, FileNames;
    for (const TArtFamily &F : ArtFamilies()) {
        if (!Names.insert(F.Name).second)
            throw std::runtime_error("two art families are named " + F.Name);
        std::vector<TArtImage> Images;
        F.Paint(Images);
        for (TArtImage &I : Images) {
            CheckArtImage(F.Name, I);
            // Names are compared in upper case, so Button.png and BUTTON.PNG clash: on a file
            // system that ignores case one would overwrite the other. Button.png and Button.bmp
            // may coexist.
            if (!FileNames.insert(vcl::UpperCase(I.FileName)).second)
                throw std::runtime_error(F.Name + ": image drawn twice: " + I.FileName);
            All.push_back(std::move(I));
        }
    }
    return All;
}

std::string EncodeRgbaPng(const win::TSurface &Pixels)
{
    const int W = Pixels.Width(), H = Pixels.Height();
    std::string Raw;
    // Each row takes one filter byte and four bytes a pixel: a 180 x 44 image needs 44 * 721 =
    // 31724 bytes.
    Raw.reserve(size_t(H) * (size_t(W) * 4 + 1));
    for (int Y = 0; Y < H; ++Y) {
        Raw += '\0'; // filter: none
        const win::TPixel *Row = Pixels.Row(Y);
        for (int X = 0; X < W; ++X) {
            // PNG wants R G B A order, so 0xFF112233 is written as 11 22 33 FF.
            const uint32_t P = Row[X]; // B G R A in memory: 0xAARRGGBB
            Raw += char((P >> 16) & 0xFF);
            Raw += char((P >> 8) & 0xFF);
            Raw += char(P & 0xFF);
            Raw += char((P >> 24) & 0xFF);
        }
    }
    // Size goes in as the room available, the worst case for this input, and comes back as the
    // bytes really used. Without the resize below, the unused tail would end up in the IDAT chunk.
    uLongf Size = compressBound(uLong(Raw.size()));
    std::string Packed(Size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(Packed.data()), &Size, reinterpret_cast<const Bytef *>(Raw.data()),
                  uLong(Raw.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress image data");
    Packed.resize(Size);

    std::string Out("\x89PNG\r\n\x1a\n", 8);
    std::string Header;
    PutBE32(Header, uint32_t(W));
    PutBE32(Header, uint32_t(H));
    // The explicit length is needed because the text holds zero bytes: read as a C string it would
    // end after two of the five.
    Header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(Out, "IHDR", Header);
    PutChunk(Out, "IDAT", Packed);
    PutChunk(Out, "IEND", std::string());
    return Out;
}

std::string EncodeRgbBmp(const win::TSurface &Pixels)
{
    vcl::TDibImage Dib;
    Dib.Width = Pixels.Width();
    Dib.Height = Pixels.Height();
    Dib.BitCount = 24;
    Dib.Stride = vcl::DibStride(Dib.Width, 24);
    Dib.Bits.assign(size_t(Dib.Stride) * size_t(Dib.Height), 0);
    for (int Y = 0; Y < Dib.Height; ++Y) {
        // Each row's start is computed from the stride, which can be larger than Width * 3. The
        // padding bytes are skipped and keep the zeros they were assigned.
        uint8_t *Out = Dib.Bits.data() + size_t(Y) * size_t(Dib.Stride);
        const win::TPixel *Row = Pixels.Row(Y);
        for (int X = 0; X < Dib.Width; ++X) {
            const uint32_t P = Row[X]; // 0xAARRGGBB
            *Out++ = uint8_t(P & 0xFF);
            *Out++ = uint8_t((P >> 8) & 0xFF);
            *Out++ = uint8_t((P >> 16) & 0xFF);
        }
    }
    return vcl::EncodeBmp(Dib);
}

std::string EncodeArtImage(const TArtImage &Image)
{
    return IsBmpName(Image.FileName) ? EncodeRgbBmp(Image.Pixels) : EncodeRgbaPng(Image.Pixels);
}

// Sets each pixel's alpha to 255 and keeps its colour, so 0x00112233 becomes 0xFF112233.
// PaintHints passes its text bitmap through here, so the picture is opaque whatever alpha the
// canvas drawing left.
win::TSurface OpaqueSurface(vcl::TBitmap &Bitmap)
{
    win::TSurface S = Bitmap.Surface();
    for (int Y = 0; Y < S.Height(); ++Y)
        for (int X = 0; X < S.Width(); ++X)
            S.Row(Y)[X] |= 0xFF000000u;
    return S;
}

} // namespace art
