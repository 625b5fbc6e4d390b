// Fuzz target: the skin engine's XML reader on arbitrary text. Every input
// must either load or fail with the platform's exception; the tree it leaves
// must be consistent and no deeper than the nesting limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OXXmlDoc.h"
#include "vcl/SysUtils.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

void Walk(const ox::TOxelXmlNode *Node, int Depth)
{
    Check(Depth <= ox::MaxXmlNestingDepth);
    const ox::TOxelXmlNodeProps &Props = Node->Props();
    for (int i = 0; i < Props.GetCount(); ++i) {
        ox::TXmlNodeProp P = Props.GetItem(i);
        Check(Props.IndexOf(P.Name) == i); // names are unique
        Check(Props.GetValue(P.Name) == P.Value);
    }
    for (int i = 0; i < Node->GetChildCount(); ++i) {
        const ox::TOxelXmlNode *Child = Node->GetChild(i);
        Check(Child->Parent() == Node);
        Check(Node->IndexOfChild(Child->Name()) <= i);
        Walk(Child, Depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    std::string Text(reinterpret_cast<const char *>(Data), Size);
    ox::TOxelXmlDocument Doc;
    try {
        Doc.LoadFromString(Text);
    } catch (const vcl::Exception &) {
        // Bad input: whatever was read so far must still be a sound tree.
    }
    Walk(Doc.Root(), 1);
    try {
        std::string Decoded = ox::XmlDecodeEntities(Text);
        Check(Decoded.size() <= Text.size());
    } catch (const vcl::EConvertError &) {
    }
    return 0;
}
