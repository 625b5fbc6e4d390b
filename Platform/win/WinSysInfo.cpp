/*
 * Answers questions about the machine and the process from system calls, the resolver and sysfs,
 * with an empty result where a name or address cannot be found. The adapter address takes the
 * longest path: GetMacAddressText walks the interface folders, reads their one-line files through
 * ReadLine, parses the address with ParseMac and ranks what is left. The folder it walks is shared
 * state behind a lock and can be replaced at run time.
 */
#include "win/WinSysInfo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

std::string GetHostName()
{
    char name[256] = {};
    if (::gethostname(name, 251) != 0)
        return {};
    // POSIX does not promise a terminator when the name is cut, so one is set here behind the
    // 250th character.
    name[250] = 0;
    return name;
}

std::vector<std::string> GetHostAddresses(std::string_view HostName)
{
    std::vector<std::string> out;
    if (HostName.empty())
        return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With no socket type given, getaddrinfo would list an address once per type. One type keeps
    // the list short, and the search below drops what still repeats.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    if (::getaddrinfo(std::string(HostName).c_str(), nullptr, &hints, &res) != 0)
        return out;
    for (addrinfo *a = res; a; a = a->ai_next) {
        if (a->ai_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        auto *sin = reinterpret_cast<sockaddr_in *>(a->ai_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) {
            if (std::find(out.begin(), out.end(), text) == out.end())
                out.emplace_back(text);
        }
    }
    ::freeaddrinfo(res);
    return out;
}

namespace {
std::mutex g_netLock;
std::string g_netRoot;

// A missing or unreadable file gives an empty string, which the caller takes as "not known".
std::string ReadLine(const std::filesystem::path &File)
{
    std::ifstream in(File);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// "aa:bb:cc:dd:ee:ff" -> six bytes.
bool ParseMac(const std::string &S, unsigned char Out[6])
{
    // Six pairs and five colons make 17 characters. Pair i starts at i * 3 with its colon just
    // before it, so pair 2 is at 6 and 7, behind the colon at 5.
    if (S.size() != 17)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && S[i * 3 - 1] != ':')
            return false;
        unsigned v = 0;
        for (int j = 0; j < 2; ++j) {
            char c = S[i * 3 + j];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        Out[i] = static_cast<unsigned char>(v);
    }
    return true;
}
} // namespace

void SetNetClassRoot(std::string_view NativePath)
{
    std::lock_guard<std::mutex> guard(g_netLock);
    g_netRoot = std::string(NativePath);
}

std::string GetMacAddressText()
{
    namespace fs = std::filesystem;
    std::string root;
    {
        std::lock_guard<std::mutex> guard(g_netLock);
        root = g_netRoot.empty() ? std::string("/sys/class/net") : g_netRoot;
    }
    struct TCandidate
    {
        bool Device;
        long Index;
        std::string Name;
        unsigned char Mac[6];
    };
    std::vector<TCandidate> found;
    std::error_code ec;
    // An unreadable folder or a failing step ends the walk without an exception; the interfaces
    // found so far still count.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        constexpr long kArphrdLoopback = 772;
        constexpr long kIffLoopback = 0x8;
        std::string type = ReadLine(dir / "type");
        std::string flags = ReadLine(dir / "flags");
        if (!type.empty() && std::strtol(type.c_str(), nullptr, 10) == kArphrdLoopback)
            continue;
        // Base 0 because sysfs writes the flags in hex: "0x9" has bit 0x8 set and is skipped,
        // "0x1003" is kept.
        if (!flags.empty() && (std::strtol(flags.c_str(), nullptr, 0) & kIffLoopback))
            continue;
        TCandidate c{};
        if (!ParseMac(ReadLine(dir / "address"), c.Mac))
            continue;
        if (std::all_of(c.Mac, c.Mac + 6, [](unsigned char b) { return b == 0; }))
            continue;
        std::error_code ec2;
        c.Device = fs::exists(dir / "device", ec2);
        std::string index = ReadLine(dir / "ifindex");
        // An interface without an index file sorts behind those that have one.
        c.Index = index.empty() ? 0x7FFFFFFF : std::strtol(index.c_str(), nullptr, 10);
        c.Name = dir.filename().string();
        found.push_back(c);
    }
    if (found.empty())
        return {};
    auto best = std::min_element(found.begin(), found.end(), [](const TCandidate &a, const TCandidate &b) {
        if (a.Device != b.Device)
            return a.Device;
        if (a.Index != b.Index)
            return a.Index < b.Index;
        // The name settles equal indexes, so the result does not depend on the order in which the
        // directory lists them.
        return a.Name < b.Name;
    });
    char text[18];
    std::snprintf(text, sizeof text, "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", best->Mac[0], best->Mac[1], best->Mac[2],
                  best->Mac[3], best->Mac[4], best->Mac[5]);
    return text;
}

} // namespace win
