/*
 * Draws the suites' test pictures in memory on 24-bit canvases, one keyed to transparency and one
 * opaque, and returns each under shared ownership, so no picture files are needed.
 */
#include "AnimKit.h"

#include "OXPngImage.h"

namespace animkit {

std::shared_ptr<vcl::TGraphic> DiscPng(int W, int H, vcl::TColor Face, int MarkX, int MarkY)
{
    vcl::TBitmap b;
    b.SetPixelFormat(vcl::pf24bit);
    b.SetSize(W, H);
    vcl::TCanvas *c = b.Canvas();
    c->Brush()->SetColor(0xFF00FF);
    c->FillRect(vcl::TRect(0, 0, W, H));
    c->Pen()->SetColor(0x202020);
    c->Brush()->SetColor(Face);
    c->Ellipse(0, 0, W, H);
    c->Brush()->SetColor(0xFFFFFF);
    c->FillRect(vcl::TRect(MarkX, MarkY, MarkX + 3, MarkY + 3));
    auto png = std::make_shared<ox::TPNGImage>();
    // Magenta is the key, so Face must differ from it or the disc would turn transparent too.
    png->AssignHandle(&b, true, 0xFF00FF);
    return png;
}

std::shared_ptr<vcl::TGraphic> FlatBitmap(int W, int H, vcl::TColor Face)
{
    auto b = std::make_shared<vcl::TBitmap>();
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(W, H);
    b->Canvas()->Brush()->SetColor(Face);
    b->Canvas()->FillRect(vcl::TRect(0, 0, W, H));
    return b;
}

} // namespace animkit
