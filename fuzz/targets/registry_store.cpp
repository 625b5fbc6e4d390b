// The registry store's file: any bytes either load or are refused; a file
// that loads is written back (by one change) and reads again as the same
// tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "win/WinRegistry.h"

namespace {

using namespace win;

// A scratch file, removed (with the store's lock file) when the program ends.
struct TScratch
{
    std::string Path;
    ~TScratch()
    {
        ::unlink(Path.c_str());
        ::unlink((Path + ".lock").c_str());
    }
};

std::string TempFile()
{
    const char *base = std::getenv("GH_TEST_TMP");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/registry-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = ::mkstemp(buf.data());
    if (fd < 0)
        std::abort();
    ::close(fd);
    return buf.data();
}

// Every key and value below Path, as text lines.
void Dump(TRegistryStore &Reg, HKEY Root, const std::string &Path, std::string &Out)
{
    std::vector<std::string> names;
    if (!Reg.GetValueNames(Root, Path, names))
        std::abort();
    for (const auto &n : names) {
        TRegValue v;
        if (!Reg.ReadValue(Root, Path, n, v))
            std::abort();
        Out += Path + "|" + n + "|" + std::to_string(v.Type) + "|" + v.Data + "\n";
    }
    if (!Reg.GetKeyNames(Root, Path, names))
        std::abort();
    for (const auto &k : names) {
        Out += "[" + Path + "\\" + k + "]\n";
        Dump(Reg, Root, Path + "\\" + k, Out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const TScratch scratch{TempFile()};
    const std::string &file = scratch.Path;
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        if (Size)
            std::fwrite(Data, 1, Size, f);
        std::fclose(f);
    }
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    TRegistryStore a(file);
    if (a.LoadFailed()) {
        if (a.WriteValue(HKEY_CURRENT_USER, "x", "y", TRegValue::Str("z")))
            std::abort(); // a damaged file must never be overwritten
        return 0;
    }
    std::string before;
    for (HKEY r : roots)
        Dump(a, r, "", before);
    if (!a.WriteValue(HKEY_CURRENT_USER, "FuzzMark", "", TRegValue::Str("1")) ||
        !a.DeleteKey(HKEY_CURRENT_USER, "FuzzMark"))
        return 0; // the input already held FuzzMark with other content, or the disk is full
    TRegistryStore b(file);
    if (b.LoadFailed())
        std::abort();
    std::string after;
    for (HKEY r : roots)
        Dump(b, r, "", after);
    if (before != after)
        std::abort();
    return 0;
}
