// Sealed configuration files come from disk and may be damaged or foreign:
// opening must never crash, and whatever opens must seal back to the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZuEncrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string Data(reinterpret_cast<const char *>(data), size);
    const std::string Text = zu::UnsealText(Data);
    if (!Text.empty() && zu::SealText(Text) != Data)
        std::abort();
    // Sealing the input itself must open again to the same bytes.
    if (size > 0 && size < 4096 && zu::UnsealText(zu::SealText(Data)) != Data)
        std::abort();
    return 0;
}
