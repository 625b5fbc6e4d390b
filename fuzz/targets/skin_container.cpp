// Fuzz target: the skin container reader on arbitrary bytes, followed by the
// XML reader on the description it yields, as a skin load does. Every input
// must either load, be rejected or fail with the platform's exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OXSkinFiler.h"
#include "OXXmlDoc.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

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
    ox::TSkinFiler Filer;
    // A small limit keeps each run fast; the limit's own rule is the same.
    const size_t Limit = 1 << 20;
    Filer.SetInflateLimit(Limit);
    try {
        Filer.LoadFromStream(&Stream);
    } catch (const vcl::Exception &) {
    }
    Check(Filer.Description().size() <= Limit);
    for (int i = 0; i < Filer.GetMemberCount(); ++i) {
        const ox::TImageFileItem *Item = Filer.GetMember(i);
        Check(Item->Name.size() <= ox::TSkinFiler::MaxNameLength);
        Check(Item->Data.size() <= Limit);
        Check(Filer.IndexOfMember(Item->Name) == i);
    }
    ox::TOxelXmlDocument Doc;
    try {
        Doc.LoadFromString(Filer.Description());
    } catch (const vcl::Exception &) {
    }
    return 0;
}
