/*
 * Decides whether an address may be loaded and builds file: addresses for local paths. Web
 * addresses and about:blank are settled by their text alone; a file: address is decoded to a path,
 * which is resolved through the file system, like the root folder, before the two are compared.
 * IsAllowedPage converts its GBK input and hands over to IsAllowedPageUtf8. No state is kept, so
 * an answer reflects the disk at the time of the call.
 */
#include "web/WebBrowser.h"

#include <climits>
#include <cstdlib>

#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinHex.h"
#include "win/WinShell.h"

namespace web {

namespace {

bool StartsNoCase(std::string_view Text, std::string_view Prefix)
{
    return Text.size() >= Prefix.size() && vcl::SameText(Text.substr(0, Prefix.size()), Prefix);
}

// The path of a file: address, percent escapes decoded; empty when it is not
// a local file address (another host, an escape that is not hexadecimal, a
// zero byte).
std::string FileUrlPath(std::string_view Url)
{
    if (!StartsNoCase(Url, "file:"))
        return {};
    Url.remove_prefix(5);
    if (Url.substr(0, 2) == "//") {
        Url.remove_prefix(2);
        // Only the local host: "file:///path" or "file://localhost/path".
        if (StartsNoCase(Url, "localhost"))
            Url.remove_prefix(9);
        if (Url.empty() || (Url[0] != '/' && Url[0] != '\\'))
            return {};
    }
    // Cut before decoding, so an escaped %3F or %23 stays part of the file name while a bare ? or
    // # ends it.
    Url = Url.substr(0, Url.find_first_of("?#"));
    std::string out;
    for (size_t i = 0; i < Url.size(); ++i) {
        if (Url[i] != '%') {
            out += Url[i];
            continue;
        }
        if (i + 2 >= Url.size() || win::HexDigitValue(Url[i + 1]) < 0 || win::HexDigitValue(Url[i + 2]) < 0)
            return {};
        // %2E gives 2 * 16 + 14 = 46, a dot; decoding comes before RealPath, which therefore
        // resolves escaped dots too.
        const char c = static_cast<char>(win::HexDigitValue(Url[i + 1]) * 16 + win::HexDigitValue(Url[i + 2]));
        if (c == '\0')
            return {};
        out += c;
        i += 2;
    }
    return out;
}

// The real path of an existing file or folder ("" when there is none).
std::string RealPath(const std::string &Native)
{
    char buf[PATH_MAX];
    return !Native.empty() && ::realpath(Native.c_str(), buf) ? std::string(buf) : std::string();
}

bool InsideRoot(const std::string &NativeFile, const std::string &NativeRoot)
{
    const std::string root = RealPath(NativeRoot), file = RealPath(NativeFile);
    // The byte after the root must be a slash: with root /opt/game, /opt/game2/x shares the first
    // 9 bytes but has '2' at index 9 and is refused. The length test refuses the root itself.
    return !root.empty() && !file.empty() && file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0 &&
           (root == "/" || file[root.size()] == '/');
}

bool IsWebOrBlank(std::string_view Url)
{
    return win::IsBrowsableUrl(Url) || vcl::SameText(Url, "about:blank");
}

} // namespace

bool IsAllowedPage(std::string_view Url, std::string_view LocalRoot)
{
    if (IsWebOrBlank(Url))
        return true;
    if (LocalRoot.empty())
        return false;
    // Raw bytes of the address are GBK; percent escapes stand for UTF-8.
    std::string utf8 = vcl::GbkToUtf8(Url);
    // Done after the conversion because a GBK trail byte may equal a backslash, while UTF-8
    // multi-byte characters hold no ASCII bytes.
    for (char &c : utf8)
        if (c == '\\')
            c = '/';
    return IsAllowedPageUtf8(utf8, win::ToNativePath(LocalRoot));
}

bool IsAllowedPageUtf8(std::string_view Url, std::string_view NativeRoot)
{
    if (IsWebOrBlank(Url))
        return true;
    if (NativeRoot.empty())
        return false;
    for (char c : Url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    const std::string path = FileUrlPath(Url);
    // file:name without // leaves FileUrlPath as a relative path, which realpath would resolve
    // against the working directory, so a leading slash is required.
    return !path.empty() && path[0] == '/' && InsideRoot(path, std::string(NativeRoot));
}

std::string LocalFileUrl(std::string_view Path)
{
    std::string native = win::ResolvePath(Path);
    if (const std::string real = RealPath(native); !real.empty())
        native = real;
    static const char Hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes must be unsigned to index Hex: 0xE4 becomes %E4 from 14 and 4.
    for (unsigned char c : native) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += Hex[c >> 4];
            url += Hex[c & 15];
        }
    }
    return url;
}

} // namespace web
