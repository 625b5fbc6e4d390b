// Update sites: the signed version lists and the packages an update
// server offers, written into a folder that a web server serves. Used by
// the build (the demo site) and by tests (their own sites).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace updatesite {

// Upper-case hexadecimal MD5, as the lists carry it beside the SHA-256.
std::string Md5HexUpper(const std::string &Bytes);

// Writes a file (Linux path), making its folder; false on failure.
bool WriteFile(const std::string &Path, const std::string &Bytes);
// Writes Path and its detached signature Path + ".sig".
bool WriteSigned(const std::string &Path, const std::string &Text, const std::string &PrivateKey);

// A hall version list: the unpacker, the full package and the step packages
// (each from an installed version).
struct THallList
{
    struct TFile
    {
        int32_t Version = -1;
        std::string Url;
        std::string Bytes;
    };
    TFile Unpacker;
    TFile Full;               // Version: the newest hall version
    std::vector<TFile> Steps; // Version: the installed version each starts from
    std::string Text() const;
};

// A game version list: section "VersionList" alone, with the hall's
// minimum version and the library digest before the packages (the unpacker
// entry is not used), and after them the library's path inside the
// installation and its SHA-256 as the packages install it.
struct TGameList
{
    int32_t HallMinVersion = 1;
    std::string GameDllMd5;
    THallList Files;
    std::string GameDll;
    std::string GameDllSha256;
    std::string Text() const;
};

} // namespace updatesite
