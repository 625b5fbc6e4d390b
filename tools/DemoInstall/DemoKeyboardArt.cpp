#include "DemoKeyboardArt.h"

#include "SkinArt.h"
#include "vcl/Graphics.h"

namespace demo {

namespace {

using win::RGB;

// A rounded key of W x H on white: a light face with a darker rim, warmer
// while the pointer is over it.
std::string KeyPicture(int W, int H, bool Hover)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(W, H);
    vcl::TCanvas *c = bitmap.Canvas();
    c->Brush()->SetColor(0xFFFFFF);
    c->FillRect(vcl::TRect(0, 0, W, H));
    c->Pen()->SetColor(Hover ? RGB(230, 140, 40) : RGB(150, 170, 190));
    c->Brush()->SetColor(Hover ? RGB(255, 236, 200) : RGB(236, 242, 248));
    c->RoundRect(0, 0, W - 1, H - 1, 5, 5);
    c->Pen()->SetColor(0xFFFFFF);
    c->MoveTo(3, 1);
    c->LineTo(W - 4, 1);
    return art::EncodeRgbaPng(art::OpaqueSurface(bitmap));
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildKeyboardPictures()
{
    // A character key is 20 x 22; Enter takes the last place of the third
    // row and the one below it; Shift, Space and Back share the fourth row.
    struct TKey
    {
        const char *Name;
        int W, H;
    };
    const TKey keys[] = {{"Comm", 20, 22}, {"Shift", 50, 22}, {"Space", 150, 22}, {"BackSpace", 60, 22},
                         {"Enter", 20, 44}};
    std::vector<std::pair<std::string, std::string>> out;
    for (const TKey &k : keys) {
        out.emplace_back(std::string(k.Name) + ".png", KeyPicture(k.W, k.H, false));
        out.emplace_back(std::string(k.Name) + "Move.png", KeyPicture(k.W, k.H, true));
    }
    return out;
}

} // namespace demo
