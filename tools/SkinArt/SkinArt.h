// The default skin's image program: every family of controls (scroll bars,
// menus, buttons...) draws its images in a source file of its own and
// registers its painter with one line,
//
//     GH_SKIN_ART_FAMILY(Button, PaintButtonArt);
//
// The program runs every painter (in family-name order) and writes each
// image into the folder it is given, as a PNG file or, for the images the
// skin engine draws from bitmaps only (window borders, caption buttons), as a
// 24-bit BMP file: the file name's extension decides. The skin packer then
// packs that folder with the hand-made files of skins/Default/images.
#pragma once

#include <string>
#include <vector>

#include "win/WinGdi.h"

namespace vcl {
class TBitmap;
}

namespace art {

// One image file of the skin: its name as the skin's ImageFiles table will
// know it ("Button.png" becomes the file id "Button") and its pixels,
// B G R A with straight alpha (fully opaque for a ".bmp" file).
struct TArtImage
{
    std::string FileName;
    win::TSurface Pixels;
};

using TArtPainter = void (*)(std::vector<TArtImage> &Images);

struct TArtFamily
{
    std::string Name;
    TArtPainter Paint;
};

// Adds a family; true, so that it can initialise a static. A second family of
// the same name is an error reported by WriteArt.
bool RegisterArtFamily(const char *Name, TArtPainter Paint);
// The registered families in name order.
std::vector<TArtFamily> ArtFamilies();

// Runs every painter and returns their images; raises std::runtime_error for
// two families of one name, two images of one file name (ignoring letter
// case), an empty image, a name that is not a plain ".png" or ".bmp" file
// name of at most 80 bytes (the container's limit), or a ".bmp" image with a
// pixel that is not fully opaque (a BMP would lose its alpha).
std::vector<TArtImage> PaintAllArt();
// The checks PaintAllArt makes of one image of a family, but the duplicates.
void CheckArtImage(const std::string &Family, const TArtImage &Image);

// An 8-bit RGBA PNG of the pixels (our own encoder over zlib).
std::string EncodeRgbaPng(const win::TSurface &Pixels);
// A 24-bit BMP file of the pixels (alpha dropped).
std::string EncodeRgbBmp(const win::TSurface &Pixels);
// The file's bytes for the image, by its file name's extension.
std::string EncodeArtImage(const TArtImage &Image);

// A bitmap's pixels, fully opaque: what a family drew with our canvas.
win::TSurface OpaqueSurface(vcl::TBitmap &Bitmap);

} // namespace art

#define GH_SKIN_ART_FAMILY(Name, Painter) \
    [[maybe_unused]] static const bool SkinArtFamily_##Name = art::RegisterArtFamily(#Name, Painter)
