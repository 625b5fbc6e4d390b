/*
 * Looks up each stored key path in the skin manager's parser at every draw, so nothing of the skin
 * is cached here.
 */
#include "OXDecorator.h"

#include "OXSkinMgr.h"
#include "OXUtils.h"

namespace ox {

TOXDecorator::TOXDecorator() : FNamePathStrs(std::make_unique<vcl::TStringList>()) {}

TOXDecorator::~TOXDecorator() = default;

void TOXDecorator::SetNamePathStrs(const vcl::TStrings &Value)
{
    FNamePathStrs->Assign(Value);
}

void TOXDecorator::Draw(vcl::TCanvas *Canvas, const vcl::TRect &Rect)
{
    TSkinParser *parser = GetSkinMgr()->Parser();
    for (int i = 0; i < FNamePathStrs->Count(); ++i) {
        const TSkinImageElement e = parser->GetImageElementStr(FNamePathStrs->Strings(i));
        // A key without an image is passed over and the later lines still draw.
        if (!IsGraphicEmpty(e.Graphic))
            DrawImageElement(Canvas, Rect, e);
    }
}

} // namespace ox
