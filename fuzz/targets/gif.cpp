// GIF decoding through giflib: any bytes either load or raise
// EInvalidGraphic, and a loaded image draws each frame and saves again.
#include <cstddef>
#include <cstdint>

#include "vcl/Gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vcl::TGIFImage g;
    try {
        g.LoadFromBytes(data, size);
        vcl::TBitmap b;
        b.SetSize(8, 8);
        for (int i = 0; i < g.FrameCount(); ++i) {
            g.SetFrameIndex(i);
            b.Canvas()->Draw(0, 0, &g);
        }
        vcl::TStringStream s("");
        g.SaveToStream(&s);
    } catch (const vcl::EInvalidGraphic &) {
    }
    return 0;
}
