// Fuzz target: the skin description's value rules (colours, points,
// rectangles, slice rules) and a whole description through the parser's
// typed look-ups. Any text gives a value without a fault, and a slice rule
// of a known kind; a description loads or raises vcl::Exception.
#include <cstdint>
#include <string>

#include "../FuzzCheck.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string text(reinterpret_cast<const char *>(Data), Size);
    ox::TSkinParser::ColorFromText(text, vcl::clBlack);
    ox::TSkinParser::PointFromText(text);
    const vcl::TRect r = ox::TSkinParser::RectFromText(text);
    (void)r;
    const ox::TSliceRule rule = ox::TSkinParser::SliceRuleFromText(text);
    fuzzkit::Check(rule.Kind == ox::skHori || rule.Kind == ox::skVert || rule.Kind == ox::skHV);

    // The same text as a description, read back through every typed look-up.
    // A description that does not parse raises and is refused.
    ox::TSkinParser parser(nullptr);
    try {
        parser.Load(text);
    } catch (const vcl::Exception &) {
        return 0;
    }
    for (const char *key : {"a", "a.b", "skin.image", "x.y.z"}) {
        const ox::TNamePath path = ox::SplitNamePath(key);
        parser.GetString(path);
        parser.GetInteger(path, 0);
        parser.GetBoolean(path, false);
        parser.GetColor(path, vcl::clBlack);
        parser.GetIntArray(path);
        parser.GetPoint(path);
        parser.GetRect(path);
    }
    return 0;
}
