// The palette section: a swatch of every named colour of the default skin,
// so a reviewer sees the colours the families share.
#include "ContactSheet.h"
#include "SkinPalette.h"

using namespace vcl;

namespace {

// Lays the palette out in four columns, in the order of art::Palette; the section's size below
// repeats the cell size used here.
class TSwatches : public TCustomControl
{
public:
    using TCustomControl::TCustomControl;
    VCL_CLASS(TSwatches)

protected:
    void Paint() override
    {
        TCanvas *c = Canvas();
        c->Font()->Assign(Font());
        c->Brush()->SetColor(art::PaletteRgb("Window"));
        c->FillRect(TRect(0, 0, Width(), Height()));
        int i = 0;
        for (const art::TPaletteColor &p : art::Palette) {
            // Entry 5, for example, lands in column 1 of row 1, at x = 130, y = 22.
            const int x = (i % 4) * 130, y = (i / 4) * 22;
            c->Pen()->SetColor(art::PaletteRgb("Border"));
            // Each pass ends with a clear brush for the text, so the solid style must be set again
            // before the next swatch.
            c->Brush()->SetStyle(bsSolid);
            // TColor keeps red in the low byte: 37, 120, 214 becomes 0xD67825.
            c->Brush()->SetColor(TColor(p.R | p.G << 8 | p.B << 16));
            c->Rectangle(x, y + 2, x + 28, y + 18);
            c->Brush()->SetStyle(bsClear);
            c->Font()->SetColor(art::PaletteRgb("Text"));
            c->TextOut(x + 34, y + 4, std::string(p.Name));
            ++i;
        }
    }
};

void BuildPalette(TWinControl *Body)
{
    auto *s = new TSwatches(Body);
    s->SetBounds(0, 0, Body->Width(), Body->Height());
    s->SetParent(Body);
}

// Rounds up, so a part-filled last row still gets its height: 9 colours give 12 / 4 = 3 rows.
constexpr int Rows = (int(std::size(art::Palette)) + 3) / 4;

} // namespace

GH_CONTACT_SHEET_SECTION(Palette, {"Palette", 0, 520, Rows * 22, BuildPalette, nullptr});
