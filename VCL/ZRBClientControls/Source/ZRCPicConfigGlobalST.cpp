/*
 * Reads a PNG file into a shared picture and gives null for a missing file, a load exception or an
 * empty result, so callers test only the pointer.
 */
#include "ZRCPicConfigGlobalST.h"

#include "OXPngImage.h"
#include "ZuDebug.h"
#include "win/WinFiles.h"

std::shared_ptr<vcl::TGraphic> LoadPngPicture(const std::string &FileName)
{
    if (!win::FileExists(FileName))
        return nullptr;
    auto png = std::make_shared<ox::TPNGImage>();
    try {
        png->LoadFromFile(FileName);
    } catch (const std::exception &e) {
        zu::DebugLogText("picture " + FileName + " not loaded: " + e.what());
        return nullptr;
    }
    if (png->Empty())
        return nullptr;
    return png;
}
