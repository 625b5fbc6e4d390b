/*
 * Runs a caller's painting on a 32-bit bitmap prefilled with the key colour, then turns that
 * colour into alpha and encodes the result as PNG.
 */
#include "DemoArtKit.h"

#include "SkinArt.h"

namespace demo {

std::string Picture(int W, int H, const std::function<void(vcl::TCanvas *)> &Paint, bool Opaque)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(W, H);
    vcl::TCanvas *c = bitmap.Canvas();
    c->Brush()->SetColor(KeyColor);
    c->FillRect(vcl::TRect(0, 0, W, H));
    Paint(c);
    win::TSurface s = bitmap.Surface();
    const win::TPixel key = win::ColorToPixel(win::COLORREF(KeyColor), 0) & 0x00FFFFFFu;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            win::TPixel &p = s.Row(y)[x];
            // The top byte is ignored in the comparison, so anything Paint itself draws in exactly
            // the key colour vanishes too, unless Opaque is set.
            p = (p & 0x00FFFFFFu) == key && !Opaque ? 0 : (p | 0xFF000000u);
        }
    return art::EncodeRgbaPng(s);
}

void Pen(vcl::TCanvas *C, vcl::TColor Color, int Width)
{
    C->Pen()->SetColor(Color);
    C->Pen()->SetWidth(Width);
}

// Restores the solid style as well, since a brush left at bsClear would fill nothing.
void Fill(vcl::TCanvas *C, vcl::TColor Color)
{
    C->Brush()->SetStyle(vcl::bsSolid);
    C->Brush()->SetColor(Color);
}

} // namespace demo
