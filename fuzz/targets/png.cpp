// Fuzz target of the skin engine's PNG picture: load any bytes; a picture
// that loads is drawn in part onto a small surface, read pixel by pixel,
// written and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OXPngImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    ox::TPNGImage Image;
    try {
        vcl::TMemoryStream In;
        if (Size)
            In.WriteBuffer(Data, int64_t(Size));
        In.SetPosition(0);
        Image.LoadFromStream(&In);
    } catch (const vcl::Exception &) {
        return 0;
    }
    std::vector<uint32_t> Surface(16 * 16, 0x00808080u);
    Image.DrawPartOnto(Surface.data(), 16, 16, 16, -3, 2, 40, 40, 1, -2);
    Image.DrawPartOnto(Surface.data(), 16, 16, 16, 0, 0, 0, 0, Image.GetWidth(), Image.GetHeight());
    uint32_t Sum = 0;
    for (int Y = -1; Y <= Image.GetHeight() && Y < 8; ++Y)
        for (int X = -1; X <= Image.GetWidth() && X < 8; ++X)
            Sum += Image.GetPixel(X, Y);
    try {
        vcl::TMemoryStream Out;
        Image.SaveToStream(&Out);
        Out.SetPosition(0);
        ox::TPNGImage Again;
        Again.LoadFromStream(&Out);
    } catch (const vcl::Exception &) {
    }
    return int(Sum & 0);
}
