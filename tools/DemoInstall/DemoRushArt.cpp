/*
 * Draws the rush pages' pictures in code and returns them as pairs of path and image bytes,
 * writing nothing to disk itself. BuildRushImages is the entry point: it names each file and calls
 * a small drawing function, which hands a size and a paint lambda to Picture from the art kit. The
 * drawing functions share no state, so a picture depends only on its arguments. Within a lambda
 * the order of calls matters, because pen, brush and font settings carry over to the next shape
 * and later shapes cover earlier ones.
 */
#include "DemoRushArt.h"

#include <algorithm>
#include <functional>

#include "DemoArtKit.h"
#include "vcl/Graphics.h"

namespace demo {

namespace {

using vcl::TCanvas;
using win::RGB;

// Centres bold text in a box that starts at the canvas origin. The font is set before TextExtent
// because the measured size depends on it. The brush is left clear, so a caller must set its fill
// again before it draws another solid shape.
void Caption(TCanvas *C, int W, int H, const std::string &Text, vcl::TColor Color, int Height = -12)
{
    C->Brush()->SetStyle(vcl::bsClear);
    C->Font()->SetName("宋体");
    C->Font()->SetHeight(Height);
    C->Font()->SetColor(Color);
    C->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    const auto s = C->TextExtent(Text);
    C->TextOut((W - s.cx) / 2, (H - s.cy) / 2, Text);
}

// A rounded button in one of its four states: normal, hover (lighter),
// pressed (darker, text moved down a pixel), disabled (grey).
std::string Button(int W, int H, const std::string &Text, vcl::TColor Face, int State)
{
    return Picture(W, H, [=](TCanvas *c) {
        const int r = Face & 0xFF, g = (Face >> 8) & 0xFF, b = (Face >> 16) & 0xFF;
        // Keeps each channel within a byte. For the face RGB(40, 150, 60) the pressed state gives
        // (10, 120, 30), and the rim's step of -70 gives (0, 80, 0), where the plain sums for red
        // and blue would be -30 and -10.
        auto shade = [](int V, int D) { return std::max(0, std::min(255, V + D)); };
        const int d = State == 1 ? 30 : State == 2 ? -30 : 0;
        const vcl::TColor face = State == 3 ? RGB(170, 170, 170) : RGB(shade(r, d), shade(g, d), shade(b, d));
        // The rim is derived from the unshifted face, so it stays the same in the normal, hover
        // and pressed states.
        Pen(c, State == 3 ? RGB(120, 120, 120) : RGB(shade(r, -70), shade(g, -70), shade(b, -70)));
        Fill(c, face);
        c->RoundRect(0, 0, W, H, 8, 8);
        Pen(c, RGB(255, 255, 255));
        c->MoveTo(4, 2);
        c->LineTo(W - 4, 2);
        // Caption halves the free height, so two extra pixels of H move the pressed text down by
        // one.
        Caption(c, W, H + (State == 2 ? 2 : 0), Text, State == 3 ? RGB(230, 230, 230) : RGB(255, 255, 255));
    });
}

// The level tile's background: a card with a title band, a frame where the
// prize picture goes, and two rows for the state and the tokens; a closed
// level's is grey.
std::string LevelBack(bool Open)
{
    return Picture(212, 216, [=](TCanvas *c) {
        Pen(c, Open ? RGB(150, 90, 20) : RGB(90, 90, 90), 2);
        Fill(c, Open ? RGB(255, 236, 190) : RGB(120, 120, 120));
        c->RoundRect(1, 1, 211, 215, 14, 14);
        Pen(c, Open ? RGB(200, 120, 30) : RGB(80, 80, 80));
        Fill(c, Open ? RGB(245, 170, 60) : RGB(95, 95, 95));
        c->RoundRect(6, 4, 206, 30, 10, 10);
        Pen(c, Open ? RGB(210, 180, 120) : RGB(100, 100, 100));
        Fill(c, Open ? RGB(255, 250, 235) : RGB(135, 135, 135));
        // The frame measures 94 x 109, which leaves two pixels on each side of a centred 90 x 105
        // picture such as PrizeCup's.
        c->Rectangle(112, 36, 206, 145);
        c->RoundRect(8, 152, 204, 176, 8, 8);
        c->RoundRect(8, 188, 204, 212, 8, 8);
    });
}

// A date digit (0-9), or the separator (index 10) for the day row.
std::string Digit(int Index, bool Day)
{
    const std::string text = Index < 10 ? std::string(1, char('0' + Index)) : std::string("-");
    return Picture(8, 12, [=](TCanvas *c) {
        Fill(c, Day ? RGB(60, 60, 60) : RGB(40, 40, 90));
        // Pen and fill share one colour, so the digit's box shows no rim.
        Pen(c, Day ? RGB(60, 60, 60) : RGB(40, 40, 90));
        c->Rectangle(0, 0, 8, 12);
        c->Brush()->SetStyle(vcl::bsClear);
        c->Font()->SetName("宋体");
        c->Font()->SetHeight(-11);
        c->Font()->SetColor(RGB(255, 255, 255));
        const auto s = c->TextExtent(text);
        c->TextOut((8 - s.cx) / 2, (12 - s.cy) / 2, text);
    });
}

// The default prize: a gold cup.
std::string PrizeCup()
{
    return Picture(90, 105, [](TCanvas *c) {
        Pen(c, RGB(160, 110, 0), 2);
        Fill(c, RGB(250, 200, 40));
        c->Ellipse(15, 10, 75, 60);
        c->Rectangle(40, 58, 50, 80);
        c->RoundRect(22, 80, 68, 94, 6, 6);
        // The handles are outlines only, hence the clear brush after the solid cup. They mirror
        // each other about x = 45, the middle of the picture.
        c->Brush()->SetStyle(vcl::bsClear);
        c->Ellipse(4, 20, 20, 42);
        c->Ellipse(70, 20, 86, 42);
    });
}

// The arrow between the personal counters.
std::string Arrow()
{
    return Picture(10, 10, [](TCanvas *c) {
        Pen(c, RGB(230, 120, 20));
        Fill(c, RGB(240, 140, 30));
        c->Polygon({vcl::TPoint(1, 0), vcl::TPoint(9, 5), vcl::TPoint(1, 9)});
    });
}

// The prize dialog's background: a warm card with a ribbon title.
std::string PrizeBack()
{
    return Picture(407, 384, [](TCanvas *c) {
        Pen(c, RGB(170, 60, 20), 2);
        Fill(c, RGB(255, 244, 220));
        c->Rectangle(1, 1, 406, 383);
        Pen(c, RGB(190, 40, 30));
        Fill(c, RGB(215, 50, 40));
        c->Rectangle(1, 1, 406, 60);
        Caption(c, 407, 60, "恭喜您过关！", RGB(255, 240, 120), -20);
        Pen(c, RGB(220, 180, 120));
        c->Brush()->SetStyle(vcl::bsClear);
        c->Rectangle(19, 110, 388, 335);
        // A box height of 170 puts the line's centre at y = 85, midway between the ribbon's lower
        // edge at 60 and the frame's top at 110.
        Caption(c, 407, 170, "您获得了以下奖品", RGB(150, 60, 20), -14);
    });
}

} // namespace

std::vector<std::pair<std::string, std::string>> BuildRushImages()
{
    std::vector<std::pair<std::string, std::string>> out;
    const std::string dir = "Rush\\";
    out.emplace_back(dir + "RushArrow.png", Arrow());
    out.emplace_back(dir + "UserPrizeBack.png", PrizeBack());
    for (int open = 0; open < 2; ++open)
        out.emplace_back(dir + "LevelBack\\0" + std::to_string(open) + ".png", LevelBack(open == 1));
    // The enter and leave buttons get states 0 to 2 only; no disabled picture is made for them.
    for (int state = 0; state < 3; ++state) {
        out.emplace_back(dir + "LevelEnter\\0" + std::to_string(state) + ".png",
                         Button(90, 26, "进入本关", RGB(40, 150, 60), state));
        out.emplace_back(dir + "LevelLeave\\0" + std::to_string(state) + ".png",
                         Button(90, 26, "离开排队", RGB(190, 70, 40), state));
    }
    for (int d = 0; d < 10; ++d)
        out.emplace_back(dir + "LevelYear\\0" + std::to_string(d) + ".png", Digit(d, false));
    // The day row has an eleventh picture, the separator. The leading zero is added only below 10,
    // so the names run from 00 to 10, always two digits.
    for (int d = 0; d < 11; ++d)
        out.emplace_back(dir + "LevelDay\\" + (d < 10 ? "0" : "") + std::to_string(d) + ".png", Digit(d, true));
    out.emplace_back(dir + "PrizePic\\Default.png", PrizeCup());
    // The page's picture buttons and the prize dialog's, four states each.
    const struct
    {
        // Folder becomes part of the path and Text is the caption drawn on the face; the two may
        // differ, so changing a caption leaves the file names alone.
        const char *Folder;
        const char *Text;
        int W, H;
        vcl::TColor Face;
    } buttons[] = {
        {"立即购买", "立即购买", 70, 22, RGB(230, 110, 20)}, {"兑换奖品", "兑换奖品", 70, 22, RGB(40, 130, 200)},
        {"刷新", "刷新", 70, 22, RGB(60, 150, 70)},         {"购买", "购买令牌", 120, 40, RGB(230, 110, 20)},
        {"规则", "比赛规则", 120, 40, RGB(40, 130, 200)},   {"领奖", "领取奖品", 120, 40, RGB(200, 60, 60)},
        {"客服", "联系客服", 120, 40, RGB(100, 100, 180)},  {"退出", "退出", 70, 22, RGB(150, 60, 60)},
        {"UserPrizeClose", "关闭", 50, 26, RGB(150, 60, 60)}, {"RepeatCurLevel", "重复本关", 120, 30, RGB(40, 130, 200)},
        {"GotoNextLevel", "进入下一关", 120, 30, RGB(40, 150, 60)},
        // the web rush's token detail, on the tokens' row
        {"详情", "详情", 50, 22, RGB(40, 130, 200)},
    };
    for (const auto &b : buttons)
        for (int state = 0; state < 4; ++state)
            out.emplace_back(dir + b.Folder + "\\0" + std::to_string(state) + ".png",
                             Button(b.W, b.H, b.Text, b.Face, state));
    return out;
}

} // namespace demo
