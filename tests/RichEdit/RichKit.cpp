/*
 * Prints a document's items as one line that tests can compare, paints one-colour bitmaps, and
 * sizes views by their client area. SetUp makes the form that NewView puts its view on, so it has
 * to run first. Both sizing methods add what the frame and bars take, outer size less client size,
 * to the size asked for.
 */
#include "RichKit.h"

using namespace vcl;

namespace richtest {

std::string Dump(TCustomRichViewEdit *View)
{
    std::string s;
    for (int i = 0; i < View->ItemCount(); ++i) {
        if (i > 0)
            s += View->IsParaStart(i) ? " / " : " ";
        int style = View->GetItemStyle(i);
        if (style == rvsPicture) {
            s += "<" + View->GetPictureName(i) + ">";
            continue;
        }
        s += std::to_string(style) + ":" + View->GetItemTextA(i);
        if (!View->GetItemTag(i).empty())
            s += "#" + View->GetItemTag(i);
    }
    return s;
}

std::unique_ptr<TBitmap> Swatch(int W, int H, TColor Color)
{
    auto b = std::make_unique<TBitmap>();
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(Color);
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    return b;
}

void RichFixture::SetUp()
{
    StdFixture::SetUp();
    Form = NewForm(300, 200);
    Form->SetColor(clWhite);
}

TRichViewEdit *RichFixture::NewView(int ClientW, int ClientH)
{
    auto *v = new TRichViewEdit(Form);
    v->LeftMargin = v->RightMargin = v->TopMargin = v->BottomMargin = 0;
    v->SetParent(Form);
    // A first size, only to measure with: if 120 outside leaves 100 inside, the second call sets
    // 140.
    v->SetBounds(0, 0, ClientW, ClientH);
    v->HandleNeeded();
    v->SetBounds(0, 0, ClientW + (v->Width() - v->ClientWidth()), ClientH + (v->Height() - v->ClientHeight()));
    View = v;
    return v;
}

void RichFixture::SetClientWidth(TCustomRichViewEdit *V, int ClientW)
{
    V->SetWidth(ClientW + (V->Width() - V->ClientWidth()));
}

} // namespace richtest
