// The demo card game in the demo installation: its plug-in library under
// Games/Demo with the game's version file, the registry's record of the
// class, and the installed-plug-in list entry with the library's digest.
#pragma once

#include <string>

namespace demo {

inline constexpr const char *DemoGameClassId = "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}";

// Folder: the installation (native path); Library: the built plug-in.
// Raises std::runtime_error or std::filesystem errors.
void InstallDemoGame(const std::string &Folder, const std::string &Library);

} // namespace demo
