// Web parameter codes come back from web pages and the exchange service:
// decoding must never raise or crash, and every text must survive a round
// trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZuWebEnDeCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string Input(reinterpret_cast<const char *>(data), size);
    try {
        const std::string Text = zu::WebParamDecode(Input);
        if (!Text.empty() && Text.size() + 68 != size / 2)
            std::abort(); // a code is always 2 (n + 68) digits
        if (size < 2048 && zu::WebParamDecode(zu::WebParamEncode(Input)) != Input && !Input.empty())
            std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
