// Fuzz target: the server list file. Any text loads without a fault; every
// entry that loads has ports in 0..65535 and the address the entry parses
// to; the address look-up never leaves the machine.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "../FuzzCheck.h"
#include "ZnServerAddr.h"

namespace {

std::string TempFile()
{
    static const std::string Path = [] {
        char name[] = "/tmp/fuzz_server_list_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const bool Quiet = [] {
        zu::SetHostResolver([](std::string_view) { return std::string("127.0.0.1"); });
        return true;
    }();
    (void)Quiet;
    const std::string path = TempFile();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(Data),
                                                                   static_cast<std::streamsize>(Size));
    for (const char *section : {"Login", "GameList", "Bulletin"}) {
        zu::TServerAddrList list;
        list.LoadSection(path, section);
        list.SetSelectedIndex(0);
        for (int i = 0; i < list.Count(); ++i) {
            zu::TServerAddress *e = list.GetItem(i);
            fuzzkit::Check(e->UdpPort >= 0 && e->UdpPort <= 65535 && e->TcpPort >= 0 && e->TcpPort <= 65535);
            zu::TNetAddr a;
            e->GetUdpAddr(a);
            fuzzkit::Check(a.Port == static_cast<uint32_t>(e->UdpPort));
        }
    }
    // One entry's value on its own.
    std::string host;
    int32_t udp = -1, tcp = -1;
    if (zu::ParseServerEntry(std::string_view(reinterpret_cast<const char *>(Data), Size), host, udp, tcp))
        fuzzkit::Check(udp >= 0 && udp <= 65535 && tcp >= 0 && tcp <= 65535);
    return 0;
}
