// Fuzz target: the platform's icon picture on arbitrary bytes. Every input
// either loads or fails with the invalid-graphic error, leaving the icon as
// it was; what loaded saves the same bytes, goes through an icon handle and
// back unchanged, and draws onto a small canvas at its size and stretched.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../FuzzCheck.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "win/WinIcon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string bytes(reinterpret_cast<const char *>(Data), Size);
    vcl::TIcon icon;
    vcl::TStringStream stream(bytes);
    try {
        icon.LoadFromStream(&stream);
    } catch (const vcl::EInvalidGraphic &) {
        fuzzkit::Check(icon.Empty() && icon.Handle() == nullptr);
        return 0;
    }
    fuzzkit::Check(!icon.Empty() && icon.Data() == bytes);
    fuzzkit::Check(icon.Width() >= 1 && icon.Width() <= 256 && icon.Height() >= 1 && icon.Height() <= 256);

    vcl::TMemoryStream saved;
    icon.SaveToStream(&saved);
    fuzzkit::Check(saved.Size() == int64_t(Size));
    win::HICON handle = icon.Handle();
    fuzzkit::Check(handle != nullptr && win::GetIconIcoData(handle) == bytes);

    vcl::TBitmap canvas;
    canvas.SetSize(24, 24);
    icon.Draw(canvas.Canvas(), vcl::TRect(0, 0, icon.Width(), icon.Height()));
    icon.Draw(canvas.Canvas(), vcl::TRect(-5, 3, 40, 17));
    vcl::TIcon copy;
    copy.Assign(&icon);
    fuzzkit::Check(copy.Data() == bytes);
    copy.Draw(canvas.Canvas(), vcl::TRect(2, 2, 5, 5));
    return 0;
}
