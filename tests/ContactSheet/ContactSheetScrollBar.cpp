// The scroll-bar section: painted bars over a memo and a list (enabled and
// disabled), and every element of both painter styles in the skin's colours.
#include <memory>

#include "ContactSheet.h"
#include "OXScrollBarReplacer.h"
#include "vcl/Edits.h"
#include "vcl/ListCtrls.h"

using namespace vcl;

namespace {

// Keeps the section's replacers as long as the section's body lives.
class TReplacerHolder : public TComponent
{
public:
    using TComponent::TComponent;
    ox::TOXScrollBarReplacerList List;
};

// Arrows (normal and disabled), a track and a thumb of each style, in both
// directions, in the skin's colours.
class TPainterSwatch : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        TCanvas *c = Canvas();
        c->Brush()->SetColor(Color());
        c->FillRect(TRect(0, 0, Width(), Height()));
        ox::TOXScrollBarSkinCacher cacher;
        int y = 0;
        for (uint8_t style : {ox::sbStyleStd, ox::sbStyleXP}) {
            auto p = ox::CreateScrollBarSkinner(style, &cacher);
            int x = 0;
            for (uint8_t state : {ox::sbsNormal, ox::sbsArrowDisabled})
                for (uint8_t dir : {ox::sbdLeft, ox::sbdRight, ox::sbdUp, ox::sbdDown}) {
                    p->DrawArrowButton(c, TRect(x, y, x + 16, y + 16),
                                       dir < ox::sbdUp ? ox::sbkHorizontal : ox::sbkVertical, dir, state);
                    x += 20;
                }
            p->DrawTrack(c, TRect(x, y, x + 60, y + 16), ox::sbkHorizontal, ox::sbsNormal);
            p->DrawThumb(c, TRect(x + 64, y, x + 124, y + 16), ox::sbkHorizontal);
            p->DrawTrack(c, TRect(x + 130, 0, x + 146, 36), ox::sbkVertical, ox::sbsNormal);
            p->DrawThumb(c, TRect(x + 150 + (style ? 20 : 0), 0, x + 166 + (style ? 20 : 0), 36), ox::sbkVertical);
            y += 20;
        }
    }
};

std::string Lines(int N)
{
    std::string s;
    for (int i = 0; i < N; ++i)
        s += "第" + IntToStr(i + 1) + "行 line of text that runs wide\r\n";
    return s;
}

void BuildScrollBars(TWinControl *Body)
{
    // The thread's windows were reset with their hooks: the manager hooks again.
    ox::ScrollBarReplacerMgr()->SetHook(false);
    ox::ScrollBarReplacerMgr()->SetHook(true);
    auto *holder = new TReplacerHolder(Body);
    auto memo = [&](int X, bool Enabled) {
        auto *m = new TMemo(Body);
        m->SetScrollBars(ssBoth);
        m->SetWordWrap(false);
        m->SetBounds(X, 0, 150, 90);
        m->SetParent(Body);
        m->SetEnabled(Enabled);
        holder->List.AddControl(m);
        m->SetText(Lines(20));
        return m;
    };
    memo(0, true);
    memo(160, false);
    auto *list = new TListBox(Body);
    list->SetBounds(320, 0, 120, 90);
    list->SetParent(Body);
    holder->List.AddControl(list);
    for (int i = 0; i < 20; ++i)
        list->Items()->Add("项目 item " + IntToStr(i + 1));
    list->SetTopIndex(6);
    auto *swatch = new TPainterSwatch(Body);
    swatch->SetColor(Body->Color());
    swatch->SetBounds(0, 100, 520, 40);
    swatch->SetParent(Body);
}

} // namespace

GH_CONTACT_SHEET_SECTION(ScrollBar, {"ScrollBar", 100, 520, 140, BuildScrollBars, nullptr});
