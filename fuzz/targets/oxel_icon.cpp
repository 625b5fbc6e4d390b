// Fuzz target: the icon picture on arbitrary bytes. Every input must either
// load or fail with the platform's invalid-graphic error; what loaded must
// draw onto a small canvas, save, and read back to the same images.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OXOxelIcon.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    vcl::TStringStream Stream(std::string(reinterpret_cast<const char *>(Data), Size));
    ox::TOxelIcon Icon;
    try {
        Icon.LoadFromStream(&Stream);
    } catch (const vcl::EInvalidGraphic &) {
        // Images read before the failure stay and must be usable.
    }
    vcl::TBitmap Canvas;
    Canvas.SetSize(32, 32);
    for (int i = 0; i < int(Icon.Items.size()) && i < 4; ++i) {
        Icon.ItemIndex = i;
        Icon.Draw(Canvas.Canvas(), vcl::TRect(-3, 5, 40, 40));
    }
    vcl::TMemoryStream Saved;
    Icon.SaveToStream(&Saved);
    Saved.SetPosition(0);
    ox::TOxelIcon Back;
    if (!Icon.Items.empty()) {
        Back.LoadFromStream(&Saved);
        Check(Back.Items.size() == Icon.Items.size());
        for (size_t i = 0; i < Back.Items.size(); ++i)
            Check(Back.Items[i].Data == Icon.Items[i].Data);
    } else {
        Check(Saved.Size() == 0);
    }
    return 0;
}
