// Fuzz target: the ini file on disk (private-profile reader and writer).
// Any file reads without a fault, the configuration store loads it, and a
// write changes only the value it writes: every other section and key reads
// the same afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "ZuConfigMgr.h"
#include "vcl/GbkText.h"
#include "vcl/IniFiles.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

using TSnapshot = std::map<std::pair<std::string, std::string>, std::string>;

TSnapshot Snapshot(vcl::TIniFile &Ini)
{
    TSnapshot snapshot;
    vcl::TStringList sections, keys;
    Ini.ReadSections(&sections);
    for (int s = 0; s < sections.Count(); ++s) {
        Ini.ReadSection(sections[s], &keys);
        for (int k = 0; k < keys.Count(); ++k)
            snapshot[{vcl::AnsiUpperCase(sections[s]), vcl::AnsiUpperCase(keys[k])}] =
                Ini.ReadString(sections[s], keys[k], "");
    }
    return snapshot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    char path[] = "/tmp/gh-fuzz-ini-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < Size) {
        ssize_t n = ::write(fd, Data + written, Size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);

    {
        zu::TCustomConfigMgr store;
        store.LoadFromFile(path);
        store.BuildText();

        vcl::TIniFile ini(path);
        TSnapshot before = Snapshot(ini);
        ini.WriteString("FuzzSection", "FuzzKey", "written");
        Check(ini.ReadString("FuzzSection", "FuzzKey", "") == "written");
        TSnapshot after = Snapshot(ini);
        after.erase({"FUZZSECTION", "FUZZKEY"});
        before.erase({"FUZZSECTION", "FUZZKEY"});
        Check(before == after);
    }
    std::remove(path);
    return 0;
}
