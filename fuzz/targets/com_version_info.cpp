// A plug-in library's version data, read from its file as data: any bytes
// give a set of Name=Value texts or a refusal, and never a read outside them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "com/ComObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    std::map<std::string, std::string> values;
    if (!com::ParseVersionInfo(std::string_view(reinterpret_cast<const char *>(Data), Size), values) && !values.empty())
        __builtin_trap(); // a refusal leaves nothing behind
    return 0;
}
