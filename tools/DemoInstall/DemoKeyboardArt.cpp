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

// The Enter key: one key wide in the third row (the free last place) and
// three wide in the fourth, where Shift, Space and Back leave room; its
// caption stands in the wide part. The rest of its rectangle is
// transparent: the third row's last keys lie over it there.
std::string EnterPicture(bool Hover)
{
    constexpr int W = 60, H = 44, Narrow = 20, Row = 22;
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(W, H);
    vcl::TCanvas *c = bitmap.Canvas();
    c->Brush()->SetColor(RGB(255, 0, 255));
    c->FillRect(vcl::TRect(0, 0, W, H));
    c->Pen()->SetColor(Hover ? RGB(230, 140, 40) : RGB(150, 170, 190));
    c->Brush()->SetColor(Hover ? RGB(255, 236, 200) : RGB(236, 242, 248));
    c->Polygon({vcl::TPoint(W - Narrow, 0), vcl::TPoint(W - 1, 0), vcl::TPoint(W - 1, H - 1), vcl::TPoint(0, H - 1),
                vcl::TPoint(0, Row), vcl::TPoint(W - Narrow, Row)});
    c->Pen()->SetColor(0xFFFFFF);
    c->MoveTo(W - Narrow + 2, 1);
    c->LineTo(W - 3, 1);
    c->MoveTo(2, Row + 1);
    c->LineTo(W - Narrow, Row + 1);
    win::TSurface s = art::OpaqueSurface(bitmap);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            win::TPixel &p = s.Row(y)[x];
            if ((p & 0x00FFFFFFu) == 0x00FF00FFu)
                p = 0;
        }
    return art::EncodeRgbaPng(s);
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildKeyboardPictures()
{
    // A character key is 20 x 22, sixteen to a row (320 wide, within the
    // login dialog); Shift, Space and Back share the fourth row, Enter
    // takes the third row's last place and the fourth row's rest.
    struct TKey
    {
        const char *Name;
        int W, H;
    };
    const TKey keys[] = {{"Comm", 20, 22}, {"Shift", 50, 22}, {"Space", 150, 22}, {"BackSpace", 60, 22}};
    std::vector<std::pair<std::string, std::string>> out;
    for (const TKey &k : keys) {
        out.emplace_back(std::string(k.Name) + ".png", KeyPicture(k.W, k.H, false));
        out.emplace_back(std::string(k.Name) + "Move.png", KeyPicture(k.W, k.H, true));
    }
    out.emplace_back("Enter.png", EnterPicture(false));
    out.emplace_back("EnterMove.png", EnterPicture(true));
    return out;
}

} // namespace demo
