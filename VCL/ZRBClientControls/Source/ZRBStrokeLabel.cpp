#include "ZRBStrokeLabel.h"

using namespace vcl;

TCustomStrokeLabel::TCustomStrokeLabel(TComponent *AOwner) : TCustomLabel(AOwner)
{
    SetAutoSize(false);
    SetBounds(Left(), Top(), 100, 20);
    Font()->SetColor(0x00BAFF);
}

// The text moves by (1, 1); its diagonal neighbours are drawn in the shadow
// colour, its straight ones in the stroke colour, then the text itself.
void TCustomStrokeLabel::DoDrawText(TRect &Rect, win::UINT Flags)
{
    if (!Enabled() || (Flags & win::DT_CALCRECT)) {
        TCustomLabel::DoDrawText(Rect, Flags);
        return;
    }
    if (!ShowAccelChar())
        Flags |= win::DT_NOPREFIX;
    TCanvas *c = Canvas();
    c->Font()->Assign(Font());
    const std::string text = Caption();
    const TRect moved(Rect.Left + 1, Rect.Top + 1, Rect.Right + 1, Rect.Bottom + 1);
    auto draw = [&](int Dx, int Dy, TColor Color) {
        TRect r(moved.Left + Dx, moved.Top + Dy, moved.Right + Dx, moved.Bottom + Dy);
        c->Font()->SetColor(Color);
        DrawControlText(c, text, r, Flags, true);
    };
    for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        draw(dx, dy, StrokeShadowColor);
    for (auto [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}})
        draw(dx, dy, StrokeColor);
    draw(0, 0, Font()->Color());
}
