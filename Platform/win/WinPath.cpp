/*
 * Splits and rebuilds GBK file names held as byte strings. The extracting functions cut at the
 * position LastDelimiter finds, or return the whole name or nothing when there is none. Changing
 * an extension builds on extracting it, which in turn builds on extracting the name.
 */
#include "win/WinPath.h"

#include "win/WinGbkText.h"

namespace win {

// ---------------------------------------------------------------- file names

bool IsPathDelimiter(std::string_view S, size_t Index)
{
    if (Index >= S.size())
        return false;
    char c = S[Index];
    if (c == '/')
        return true;
    return c == '\\' && !IsGbkTrailByteAt(S, Index);
}

namespace {
// Index of the last path delimiter, or npos.
size_t LastDelimiter(std::string_view S, bool DriveColon)
{
    // Walks forward from the start, since only the bytes before it tell whether 0x5C is a
    // separator or a trail byte.
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < S.size();) {
        size_t len = GbkCharLength(S, i);
        if (len == 1 && (S[i] == '\\' || S[i] == '/' || (DriveColon && S[i] == ':')))
            last = i;
        i += len;
    }
    return last;
}
} // namespace

std::string IncludeTrailingPathDelimiter(std::string_view S)
{
    std::string r(S);
    if (r.empty() || !IsPathDelimiter(r, r.size() - 1))
        r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S)
{
    std::string r(S);
    if (!r.empty() && IsPathDelimiter(r, r.size() - 1))
        r.pop_back();
    return r;
}

std::string ExtractFilePath(std::string_view FileName)
{
    size_t p = LastDelimiter(FileName, true);
    return p == std::string_view::npos ? std::string() : std::string(FileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view FileName)
{
    size_t p = LastDelimiter(FileName, true);
    if (p == std::string_view::npos)
        return {};
    // Drops the delimiter unless it belongs to a root: "C:\dir\a" gives "C:\dir", but "C:\a" keeps
    // "C:\". A delimiter directly after another one is kept too.
    if (p > 0 && (FileName[p] == '\\' || FileName[p] == '/') && FileName[p - 1] != ':' &&
        LastDelimiter(FileName.substr(0, p), true) != p - 1)
        return std::string(FileName.substr(0, p));
    return std::string(FileName.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view FileName)
{
    size_t p = LastDelimiter(FileName, true);
    return std::string(p == std::string_view::npos ? FileName : FileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view FileName)
{
    // Searching the bare name keeps a dot in a directory from counting.
    std::string name = ExtractFileName(FileName);
    size_t lastDot = std::string::npos;
    for (size_t i = 0; i < name.size();) {
        size_t len = GbkCharLength(name, i);
        if (len == 1 && name[i] == '.')
            lastDot = i;
        i += len;
    }
    return lastDot == std::string::npos ? std::string() : name.substr(lastDot);
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension)
{
    std::string ext = ExtractFileExt(FileName);
    // The extension is always a suffix, so its length gives the cut; without one, Extension is
    // simply appended.
    std::string base(FileName.substr(0, FileName.size() - ext.size()));
    return base + std::string(Extension);
}

} // namespace win
