// The default skin's image program: every family of controls (scroll bars,
// menus, buttons...) draws its images in a source file of its own and
// registers its painter with one line,
//
//     GH_SKIN_ART_FAMILY(Button, PaintButtonArt);
//
// The program runs every painter (in family-name order) and writes each
// image as a PNG file into the folder it is given; the skin packer then packs
// that folder with the hand-made files of skins/Default/images.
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
// B G R A with straight alpha.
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
// case), an empty image or a name that is not a plain ".png" file name of at
// most 80 bytes (the container's limit).
std::vector<TArtImage> PaintAllArt();

// An 8-bit RGBA PNG of the pixels (our own encoder over zlib).
std::string EncodeRgbaPng(const win::TSurface &Pixels);

// A bitmap's pixels, fully opaque: what a family drew with our canvas.
win::TSurface OpaqueSurface(vcl::TBitmap &Bitmap);

} // namespace art

#define GH_SKIN_ART_FAMILY(Name, Painter) \
    [[maybe_unused]] static const bool SkinArtFamily_##Name = art::RegisterArtFamily(#Name, Painter)
