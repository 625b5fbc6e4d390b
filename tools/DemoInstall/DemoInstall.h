// The demo installation folder: the files a client installation holds,
// made by the build with this tree's own tools (settings sealed with the
// build's key, the resource library drawn with our canvas), so that the
// client runs against the local platform server on one machine.
#pragma once

#include <string>

namespace demo {

// How many bitmaps of each image list the demo resource library holds.
struct TImageCount
{
    const char *ResourceName;
    int Size;
    int Count;
};
inline constexpr TImageCount DemoImages[] = {
    {"MINIFACE", 16, 12},   {"SMALLFACE", 32, 12}, {"BattleIcon", 20, 6}, {"CardIcon", 20, 6},
    {"WebIcon", 20, 4},     {"ServiceIcon", 20, 4}, {"VipIcon", 16, 8},   {"LevelIcon", 18, 20},
    {"Emotion", 24, 90},
};

// The resource library's strings 1..7.
extern const char *const DemoStrings[7];

// The resource library (display strings and every image list), as the
// bytes of its file.
std::string BuildResourceLibrary();

// Writes the whole folder (native path; created when missing). SkinFile is
// the packed default skin, copied into Skin/. Raises std::runtime_error.
void MakeDemoInstall(const std::string &Folder, const std::string &SkinFile);

} // namespace demo
