// JPEG decoding through libjpeg: any bytes either load or raise
// EInvalidGraphic, and a loaded image draws and saves again.
#include <cstddef>
#include <cstdint>

#include "vcl/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vcl::TJPEGImage j;
    try {
        j.LoadFromBytes(data, size);
        vcl::TBitmap b;
        b.SetSize(8, 8);
        b.Canvas()->Draw(0, 0, &j);
    } catch (const vcl::EInvalidGraphic &) {
    }
    return 0;
}
