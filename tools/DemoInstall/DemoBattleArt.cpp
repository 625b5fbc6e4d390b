/*
 * Draws four pictures shared by the demo battle games and lists them once under each game's
 * folder. The room tile and its hover variant come from one routine that differs only in colours.
 * Every picture passes through the local Picture helper, which makes it fully opaque before
 * encoding.
 */
#include "DemoBattleArt.h"

#include "SkinArt.h"
#include "vcl/Graphics.h"

namespace demo {

namespace {

// A W x H picture painted on an opaque canvas, as PNG bytes.
std::string Picture(int W, int H, const std::function<void(vcl::TCanvas *)> &Paint)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(W, H);
    Paint(bitmap.Canvas());
    win::TSurface s = bitmap.Surface();
    // Alpha is forced to 255 whatever the painting left in the top byte.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            s.Row(y)[x] |= 0xFF000000u;
    return art::EncodeRgbaPng(s);
}

// The tile: a rounded panel with a lighter band under the caption.
std::string Tile(vcl::TColor Face, vcl::TColor Band)
{
    return Picture(194, 150, [&](vcl::TCanvas *c) {
        // This colour stays visible in the four corners outside the rounded panel; it matches the
        // ground of RoomBg.png.
        c->Brush()->SetColor(0x323232);
        c->FillRect(vcl::TRect(0, 0, 194, 150));
        c->Brush()->SetColor(Face);
        c->Pen()->SetColor(0x1E1E1E);
        c->RoundRect(0, 0, 194, 150, 14, 14);
        c->Brush()->SetColor(Band);
        // With the pen in the band's own colour, the rectangle shows no outline.
        c->Pen()->SetColor(Band);
        c->Rectangle(6, 8, 188, 34);
    });
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildBattleRoomArt()
{
    const std::string room = Tile(0x5A3A1E, 0x7A5430);
    const std::string over = Tile(0x7A5430, 0xA07040);
    const std::string lock = Picture(14, 16, [](vcl::TCanvas *c) {
        // The same colour as the normal tile's band, so the lock's square ground blends into it
        // there.
        c->Brush()->SetColor(0x7A5430);
        c->FillRect(vcl::TRect(0, 0, 14, 16));
        c->Brush()->SetColor(0x20C0E0);
        c->Pen()->SetColor(0x106080);
        c->Rectangle(1, 7, 13, 16);
        // Without a clear brush the ellipse would be filled; only the shackle's ring is wanted,
        // over the top of the body.
        c->Brush()->SetStyle(vcl::bsClear);
        c->Pen()->SetWidth(2);
        c->Ellipse(3, 1, 11, 11);
    });
    const std::string background = Picture(64, 64, [](vcl::TCanvas *c) {
        c->Brush()->SetColor(0x323232);
        c->FillRect(vcl::TRect(0, 0, 64, 64));
        c->Pen()->SetColor(0x3A3A3A);
        c->MoveTo(0, 63);
        // LineTo leaves out its end point, so the line aims one step past the corner to reach
        // pixel (63, 0).
        c->LineTo(64, -1);
    });
    std::vector<std::pair<std::string, std::string>> out;
    // Six ids with four pictures each give 24 entries, such as Skin/Battle/101/Room.png.
    for (uint32_t id : DemoBattleGameIds) {
        const std::string dir = "Skin/Battle/" + std::to_string(id) + "/";
        out.emplace_back(dir + "Room.png", room);
        out.emplace_back(dir + "RoomOver.png", over);
        out.emplace_back(dir + "Lock.png", lock);
        out.emplace_back(dir + "RoomBg.png", background);
    }
    return out;
}

} // namespace demo
