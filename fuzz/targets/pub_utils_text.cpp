// The text routines of the utilities over arbitrary bytes: parameter texts
// (from web pages and servers), user-count specifications, splitting and
// path helpers. Input: text, a NUL, then a name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZuPubUtils.h"
#include "vcl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    std::string input(reinterpret_cast<const char *>(Data), Size);
    size_t nul = input.find('\0');
    std::string text = input.substr(0, nul);
    std::string name = nul == std::string::npos ? std::string("Id") : input.substr(nul + 1);

    std::string v = zu::GetParamStr(text, name, "<default>");
    if (v.empty())
        std::abort(); // an empty value always gives the default
    zu::GetParamInt(text, name, -1);
    zu::GetParamInt64(text, name, -1);
    for (uint8_t mode = 0; mode < 4; ++mode) {
        uint8_t m = mode;
        std::string label = zu::GetUserCountText(static_cast<int32_t>(Size) - 100, m, text);
        if (m != mode && !(mode == 1 && m == 0))
            std::abort();
        if (mode == 1 && m == 1 && label.empty())
            std::abort();
    }
    vcl::TStringList parts;
    zu::SplitText(text, ':', &parts);
    std::string dir = zu::NormalizeDirPath(text);
    if (!dir.empty() && dir.back() != '\\')
        std::abort();
    std::string url = zu::ExtractUrlDir(text);
    if (url.size() > text.size() || text.compare(0, url.size(), url) != 0)
        std::abort();
    zu::IsNumeric(text);
    return 0;
}
