// The client's resource library: the display strings and bitmaps that the
// installation supplies, read by number and by name. The file is a skin
// container (see OXSkinFiler.h): its description is ini text whose section
// [Strings] holds the numbered strings, and each member is one BMP file
// named as the bitmap resource ("CardIcon0").
//
// Reading checks every size and count. A container that breaks part way
// keeps the members before the break; a member that is not a sound bitmap is
// reported when it is asked for. No code is ever run from the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OXSkinFiler.h"
#include "vcl/Graphics.h"

class TResourceLibrary
{
public:
    // Largest string a caller's 256-character buffer takes.
    static constexpr size_t MaxStringLength = 255;
    // Largest bitmap member (inflated) the library accepts.
    static constexpr size_t MaxBitmapBytes = size_t(4) << 20;
    // Largest file the library reads.
    static constexpr size_t MaxFileBytes = size_t(64) << 20;

    // True when the file was read whole. False for a missing file, or for a
    // damaged one (Problems says why); what was read before the damage is
    // still served.
    bool LoadFromFile(const std::string &FileName);
    bool Loaded() const { return FLoaded; }

    // The string of Id, cut to MaxStringLength bytes on a character
    // boundary; empty when there is none.
    std::string LoadString(int Id) const;
    bool HasBitmap(const std::string &Name) const;
    // The bitmap of that name; null when the name is missing, or when its
    // data is not a sound BMP (reported).
    std::unique_ptr<vcl::TBitmap> LoadBitmap(const std::string &Name);

    // What was wrong with the file or its members, one line each.
    const std::vector<std::string> &Problems() const { return FProblems; }
    void Report(const std::string &Problem);

private:
    ox::TSkinFiler FFiler;
    std::vector<std::pair<int, std::string>> FStringTable;
    std::vector<std::string> FProblems;
    bool FLoaded = false;
};
