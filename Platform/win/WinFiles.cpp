/*
 * Maps GBK paths with either separator onto the case-sensitive Linux file system and builds the
 * common file operations on that. An operation passes its argument through ResolvePath, which
 * yields a UTF-8 path in the spelling found on disk, and hands it to POSIX or std::filesystem;
 * names read back go through FromNativePath. File system errors come back as false, -1 or an empty
 * result. The installation folder is shared state, filled on first use and guarded by a mutex.
 * SafeJoinPath works on text alone and returns a GBK path, the form the other functions take.
 */
#include "win/WinFiles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "win/WinGbkText.h"
#include "win/WinPath.h"

namespace win {

namespace fs = std::filesystem;

namespace {

// GBK path with either separator -> GBK path with "/" only. A 0x5C that is
// the second byte of a two-byte character stays.
std::string NormaliseSeparators(std::string_view GbkPath)
{
    std::string r;
    r.reserve(GbkPath.size());
    for (size_t i = 0; i < GbkPath.size();) {
        size_t len = GbkCharLength(GbkPath, i);
        if (len == 2) {
            r.append(GbkPath.substr(i, 2));
        } else {
            char c = GbkPath[i];
            r += (c == '\\') ? '/' : c;
        }
        i += len;
    }
    return r;
}

bool IsAscii(std::string_view S)
{
    // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up
    // would then compare as negative.
    for (unsigned char c : S)
        if (c >= 0x80)
            return false;
    return true;
}

std::string ToUtf8(std::string_view Gbk)
{
    // ASCII bytes mean the same in GBK and UTF-8, so such text skips the conversion.
    return IsAscii(Gbk) ? std::string(Gbk) : GbkToUtf8(Gbk);
}

bool Exists(const std::string &NativePath)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(NativePath.c_str(), &st) == 0;
}

std::mutex g_installMutex;
// Guarded by g_installMutex. Empty means the folder has not been worked out yet.
std::string g_installDir;

} // namespace

std::string ToNativePath(std::string_view GbkPath)
{
    return ToUtf8(NormaliseSeparators(GbkPath));
}

std::string FromNativePath(std::string_view NativePath)
{
    return IsAscii(NativePath) ? std::string(NativePath) : Utf8ToGbk(NativePath);
}

std::string ResolvePath(std::string_view GbkPath)
{
    std::string gbk = NormaliseSeparators(GbkPath);
    std::string native = ToUtf8(gbk);
    // A path that exists exactly as written is returned without reading any folder.
    if (native.empty() || Exists(native))
        return native;

    // Walk the components, matching each one without regard to case where
    // the exact name is missing.
    std::string result;
    size_t i = 0;
    if (!gbk.empty() && gbk[0] == '/') {
        result = "/";
        i = 1;
    }
    // Turns false at the first component without a match. What follows is then appended as
    // written, since nothing can be found below a missing folder.
    bool matching = true;
    while (i <= gbk.size()) {
        size_t slash = gbk.find('/', i);
        if (slash == std::string::npos)
            slash = gbk.size();
        std::string part = gbk.substr(i, slash - i);
        i = slash + 1;
        // Doubled separators give empty parts, which are dropped: "a//b" becomes "a/b".
        if (part.empty()) {
            if (slash == gbk.size())
                break;
            continue;
        }
        std::string partNative = ToUtf8(part);
        std::string candidate =
            result.empty() ? partNative : (result.back() == '/' ? result + partNative : result + "/" + partNative);
        if (matching && !Exists(candidate) && part != "." && part != "..") {
            std::string folder = result.empty() ? "." : result;
            // Names are compared in GBK upper case. If several entries differ in case alone, the
            // first one readdir returns is taken.
            std::string wanted = AnsiUpperCase(part);
            std::string found;
            if (DIR *d = ::opendir(folder.c_str())) {
                while (dirent *e = ::readdir(d)) {
                    std::string name = e->d_name;
                    if (name == "." || name == "..")
                        continue;
                    if (AnsiUpperCase(FromNativePath(name)) == wanted) {
                        found = name;
                        break;
                    }
                }
                ::closedir(d);
            }
            if (!found.empty())
                candidate = result.empty() ? found : (result.back() == '/' ? result + found : result + "/" + found);
            else
                matching = false;
        }
        result = candidate;
        if (slash == gbk.size())
            break;
    }
    // The loop drops a final separator, so it is put back, except where the result is already "/".
    if (!gbk.empty() && gbk.back() == '/' && (result.empty() || result.back() != '/'))
        result += '/';
    return result;
}

bool FileExists(std::string_view GbkPath)
{
    struct stat st;
    std::string p = ResolvePath(GbkPath);
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view GbkPath)
{
    struct stat st;
    std::string p = ResolvePath(GbkPath);
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view GbkPath)
{
    std::string p = ResolvePath(GbkPath);
    if (p.empty())
        return false;
    std::error_code ec;
    // The return value is ignored because create_directories also gives false when the folder
    // already exists; the check after it decides.
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

bool DeleteFile(std::string_view GbkPath)
{
    std::string p = ResolvePath(GbkPath);
    return !p.empty() && ::unlink(p.c_str()) == 0;
}

bool RenameFile(std::string_view OldName, std::string_view NewName)
{
    std::string from = ResolvePath(OldName), to = ResolvePath(NewName);
    // rename would silently replace an existing target, so one that resolves to an existing name
    // is refused first.
    if (from.empty() || to.empty() || Exists(to))
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFile(std::string_view Source, std::string_view Dest, bool FailIfExists)
{
    std::string from = ResolvePath(Source), to = ResolvePath(Dest);
    std::error_code ec;
    auto options = FailIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(from, to, options, ec) && !ec;
}

int64_t FileSize(std::string_view GbkPath)
{
    struct stat st;
    std::string p = ResolvePath(GbkPath);
    // An empty path and a folder give -1 as well, not just a missing file.
    if (p.empty() || ::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

std::vector<std::string> ListDirectory(std::string_view GbkPath, bool Files, bool Folders)
{
    std::vector<std::string> names;
    std::string p = ResolvePath(GbkPath);
    if (p.empty())
        p.push_back('.'); // (not p = ".": trips a false -Wrestrict in g++ 12 -O2)
    std::error_code ec;
    // The error_code forms keep the iteration from throwing; a folder that cannot be opened gives
    // an empty list.
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
        bool dir = it->is_directory(ec);
        if ((dir && Folders) || (!dir && Files))
            names.push_back(FromNativePath(it->path().filename().string()));
    }
    // Directory order is unspecified, so sorting by GBK bytes makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string GetModuleFileName()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : FromNativePath(self.string());
}

std::string GetInstallDir()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (g_installDir.empty())
        g_installDir = IncludeTrailingPathDelimiter(ExtractFileDir(GetModuleFileName()));
    return g_installDir;
}

void SetInstallDir(std::string_view GbkPath)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    // An empty argument clears the setting, and the next GetInstallDir works the folder out from
    // the program's path again.
    g_installDir = GbkPath.empty() ? std::string() : IncludeTrailingPathDelimiter(GbkPath);
}

std::string SafeJoinPath(std::string_view Base, std::string_view Relative)
{
    std::string rel = NormaliseSeparators(Relative);
    // Separators are already "/", so this refuses a leading "\" too, as well as a drive prefix
    // such as "C:".
    if (rel.empty() || rel[0] == '/' || (rel.size() >= 2 && rel[1] == ':'))
        return {};
    // Normalise "." and ".." without touching the disk; ".." may never climb
    // above the base.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rel.size()) {
        size_t slash = rel.find('/', i);
        if (slash == std::string::npos)
            slash = rel.size();
        std::string part = rel.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // For "a/../../b" the first ".." removes "a" and the second finds the list empty, so
            // the path is refused; "a/../b" leaves just "b".
            if (parts.empty())
                return {};
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // A path that reduces to the base itself, such as "." or "a/..", also gives an empty result.
    if (parts.empty())
        return {};
    std::string result = IncludeTrailingPathDelimiter(Base);
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k)
            result += '\\';
        result += parts[k];
    }
    return result;
}

} // namespace win
