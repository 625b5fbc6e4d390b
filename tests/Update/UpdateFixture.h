// A small installation in a temporary folder, and a picture of it (every
// file and folder, with mode and bytes) to compare before and after.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

#include "TestUtil.h"
#include "maker/UpdateSign.h"

namespace updatetest {

inline std::string ReadFile(const std::string &Path)
{
    return kit::ReadAll(Path);
}

inline void WriteFile(const std::string &Path, const std::string &Bytes, mode_t Mode = 0644)
{
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    {
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out << Bytes;
    }
    ::chmod(Path.c_str(), Mode);
}

inline mode_t ModeOf(const std::string &Path)
{
    struct stat St
    {
    };
    ::lstat(Path.c_str(), &St);
    return St.st_mode & 07777;
}

// Path (relative) to "mode:bytes" for files, "dir" for folders, "link:target"
// for links. The download folder is left out.
inline std::map<std::string, std::string> Snapshot(const std::string &Root, const std::string &Skip = "Download")
{
    std::map<std::string, std::string> Out;
    namespace fs = std::filesystem;
    for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator(); ++It) {
        std::string Rel = fs::relative(It->path(), Root).string();
        if (Rel == Skip || Rel.rfind(Skip + "/", 0) == 0) {
            if (It->is_directory())
                It.disable_recursion_pending();
            continue;
        }
        if (It->is_symlink())
            Out[Rel] = "link:" + fs::read_symlink(It->path()).string();
        else if (It->is_directory())
            Out[Rel] = "dir";
        else {
            // Large files by digest, so a failure message stays readable.
            std::string Bytes = ReadFile(It->path().string());
            Out[Rel] = std::to_string(ModeOf(It->path().string())) + ":" +
                       (Bytes.size() > 256 ? "sha256 " + maker::Sha256Hex(Bytes) : Bytes);
        }
    }
    return Out;
}

// The names directly inside a folder.
inline std::set<std::string> Entries(const std::string &Dir)
{
    std::set<std::string> Out;
    for (const auto &E : std::filesystem::directory_iterator(Dir))
        Out.insert(E.path().filename().string());
    return Out;
}

} // namespace updatetest
