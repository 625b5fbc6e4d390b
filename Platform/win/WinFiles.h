// The file system as the system sees it: paths written with "\" (GBK-aware:
// a trail byte 0x5C is not a separator), file names matched without regard
// to letter case, and the installation folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

namespace win {

// GBK path with "\" or "/" -> UTF-8 Linux path with "/", as written (no
// case matching).
std::string ToNativePath(std::string_view GbkPath);
// Linux UTF-8 path -> GBK path as the system writes it ("/" kept).
std::string FromNativePath(std::string_view NativePath);

// ToNativePath, then each component that does not exist as written is looked
// up case-insensitively (GBK case rules) in its folder. Components that match
// nothing are kept as written, so the result can be used to create files.
std::string ResolvePath(std::string_view GbkPath);

bool FileExists(std::string_view GbkPath);
bool DirectoryExists(std::string_view GbkPath);
bool ForceDirectories(std::string_view GbkPath);
bool DeleteFile(std::string_view GbkPath);
bool RenameFile(std::string_view OldName, std::string_view NewName);
bool CopyFile(std::string_view Source, std::string_view Dest, bool FailIfExists);
int64_t FileSize(std::string_view GbkPath); // -1 when missing
// Names (not paths) of the entries of a folder, GBK; files, folders or both.
std::vector<std::string> ListDirectory(std::string_view GbkPath, bool Files = true, bool Folders = true);

// The installation folder, GBK with a trailing "\". It is the program's own
// folder unless set (tests and the run command set it).
std::string GetInstallDir();
void SetInstallDir(std::string_view GbkPath);
// The running program's full file name (GBK).
std::string GetModuleFileName();

// Checks that a relative path from outside (server, file) stays inside Base
// after normalisation; returns the joined path, or empty when it escapes or
// is absolute.
std::string SafeJoinPath(std::string_view Base, std::string_view Relative);

} // namespace win
