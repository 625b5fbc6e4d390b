// Packs the default skin's source folder into a skin container:
//
// - the description is assembled from the key fragments (keys/*.xml, UTF-8,
//   elements only: no XML declaration, no root, no ImageFiles table), taken
//   in file-name order, "$(Name)" replaced by the palette colour Name as
//   "R,G,B", converted to GBK and wrapped in one <Skin> root;
// - the ImageFiles table is made from the image files themselves (every
//   .png and .bmp of the image folders, file id = the name without its
//   extension), so a fragment names an image by that id alone;
// - description and images go into the container with zlib, in the layout
//   the skin manager reads.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skinpack {

struct TFragment
{
    std::string Name; // for messages
    std::string Text; // UTF-8
};

struct TImageFile
{
    std::string FileName; // as stored in the container
    std::string Bytes;
};

// "$(Name)" replaced by the palette's colour; raises std::runtime_error
// naming Where for an unknown name or an unclosed "$(".
std::string SubstitutePalette(const std::string &Text, const std::string &Where);

// The description text (GBK). Raises std::runtime_error for a fragment with
// an XML declaration or an ImageFiles table, and for palette errors.
std::string AssembleDescription(const std::vector<TFragment> &Fragments, const std::vector<std::string> &ImageNames);

// The container's bytes. Raises for two images of one name (ignoring letter
// case) and for names longer than the container's 80 bytes.
std::string BuildContainer(const std::vector<TFragment> &Fragments, const std::vector<TImageFile> &Images);

// Reads KeysFolder/*.xml and the images of ImageFolders (missing folders
// count as empty) and writes the container to OutFile (through a temporary
// file, so a failed run leaves no half-written skin).
void PackSkin(const std::string &KeysFolder, const std::vector<std::string> &ImageFolders, const std::string &OutFile);

} // namespace skinpack
