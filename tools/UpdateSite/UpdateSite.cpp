/*
 * Turns version lists into INI-style text with CRLF line ends, and writes files with or without a
 * detached signature. Both Text methods share VersionSection: the hall list puts the unpacker's
 * section before it, the game list passes in leading lines and appends its library lines. Package
 * digests are computed from Bytes during the call, so Bytes must match what is served at Url.
 */
#include "UpdateSite.h"

#include <filesystem>
#include <fstream>
#include <openssl/evp.h>

#include "maker/UpdateSign.h"

namespace updatesite {

std::string Md5HexUpper(const std::string &Bytes)
{
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned Size = 0;
    EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_md5(), nullptr);
    std::string Hex = maker::BytesToHex(std::string_view(reinterpret_cast<char *>(Digest), Size));
    for (char &C : Hex)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return Hex;
}

bool WriteFile(const std::string &Path, const std::string &Bytes)
{
    std::error_code Ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Ec);
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Bytes;
    // Closing first flushes the buffer, so a late write error reaches the result. A folder that
    // could not be made shows up as a failed open.
    Out.close();
    return static_cast<bool>(Out);
}

bool WriteSigned(const std::string &Path, const std::string &Text, const std::string &PrivateKey)
{
    // Signing comes first, so an empty signature leaves both files untouched.
    std::string Signature = maker::SignUpdateData(Text, PrivateKey);
    return !Signature.empty() && WriteFile(Path, Text) && WriteFile(Path + ".sig", Signature + "\n");
}

namespace {

// At least two digits: 01, 02 ... 10, 11.
std::string Two(size_t i)
{
    std::string S = std::to_string(i);
    return S.size() < 2 ? "0" + S : S;
}

std::string UnpackSection(const THallList &L)
{
    std::string T;
    T += "[UnpackVersion]\r\n";
    T += "Version=" + std::to_string(L.Unpacker.Version) + "\r\n";
    T += "DownLoadUrl=" + L.Unpacker.Url + "\r\n";
    T += "Md5=" + Md5HexUpper(L.Unpacker.Bytes) + "\r\n";
    T += "Sha256=" + maker::Sha256Hex(L.Unpacker.Bytes) + "\r\n\r\n";
    return T;
}

std::string VersionSection(const THallList &L, const std::string &Extra)
{
    std::string T = "[VersionList]\r\n";
    // Extra must be empty or end with its own CRLF, or the Version key would run into its last
    // line.
    T += Extra;
    T += "Version=" + std::to_string(L.Full.Version) + "\r\n";
    T += "DownLoadUrl=" + L.Full.Url + "\r\n";
    T += "Sha256=" + maker::Sha256Hex(L.Full.Bytes) + "\r\n";
    T += "OldVersionCount=" + std::to_string(L.Steps.size()) + "\r\n";
    // Numbering starts at 00: two steps give a count of 2 and the keys OldVersion00 and
    // OldVersion01.
    for (size_t i = 0; i < L.Steps.size(); ++i) {
        T += "OldVersion" + Two(i) + "=" + std::to_string(L.Steps[i].Version) + "\r\n";
        T += "OldVersionUrl" + Two(i) + "=" + L.Steps[i].Url + "\r\n";
        T += "OldVersionSha" + Two(i) + "=" + maker::Sha256Hex(L.Steps[i].Bytes) + "\r\n";
    }
    return T;
}

} // namespace

std::string THallList::Text() const
{
    return UnpackSection(*this) + VersionSection(*this, {});
}

std::string TGameList::Text() const
{
    std::string t = VersionSection(Files, "HallMinVersion=" + std::to_string(HallMinVersion) +
                                              "\r\nGameDllMd5=" + GameDllMd5 + "\r\n");
    // No new section header is written, so these lines still belong to VersionList.
    if (!GameDll.empty())
        t += "GameDll=" + GameDll + "\r\n";
    if (!GameDllSha256.empty())
        t += "GameDllSha256=" + GameDllSha256 + "\r\n";
    return t;
}

} // namespace updatesite
