// BMP decoding: any bytes either load or raise EInvalidGraphic, never more.
#include <cstddef>
#include <cstdint>

#include "vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vcl::TBitmap b;
    try {
        b.LoadFromBytes(data, size);
        // exercise the formats' conversions on what was read
        if (!b.Empty()) {
            b.ScanLine(0);
            b.Surface();
            b.SaveToBytes();
        }
    } catch (const vcl::EInvalidGraphic &) {
    }
    return 0;
}
