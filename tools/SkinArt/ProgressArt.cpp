// The default skin's progress page: its loading animation, a strip of twelve
// 230 x 300 frames (a ring of dots whose bright head turns one step a frame
// over three card suits), and the hint pictures naming each step, 209 x 25
// each, stacked in the order of the skin's keys.
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "ControlArtDraw.h"
#include "SkinArt.h"
#include "vcl/Graphics.h"

namespace {

using art::Fill;
using art::Pal;

constexpr int MovieW = 230, MovieH = 300, Frames = 12;
constexpr int HintW = 209, HintH = 25;

// A colour between A and B, T of 255 towards B.
uint32_t Mix(uint32_t A, uint32_t B, int T)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((A >> shift) & 0xFF), b = int((B >> shift) & 0xFF);
        out |= uint32_t(a + (b - a) * T / 255) << shift;
    }
    return out;
}

// A small card at (X, Y) with a suit mark of Ink.
void Card(win::TSurface &S, int X, int Y, uint32_t Ink)
{
    art::Box(S, X, Y, 34, 46, Pal("Surface"), Pal("Border"));
    art::Disc(S, X + 17, Y + 20, 7, Ink);
    art::Arrow(S, X + 17, Y + 31, 5, 'u', Ink);
}

void PaintMovie(std::vector<art::TArtImage> &Images)
{
    win::TSurface strip(MovieW * Frames, MovieH);
    Fill(strip, 0, 0, strip.Width(), strip.Height(), Pal("Window"));
    const uint32_t dim = Pal("BorderLight"), head = Pal("Accent");
    for (int f = 0; f < Frames; ++f) {
        const int x0 = f * MovieW, cx = x0 + MovieW / 2, cy = 150;
        Card(strip, cx - 52, cy - 23, Pal("Text"));
        Card(strip, cx - 17, cy - 23, head);
        Card(strip, cx + 18, cy - 23, Pal("Text"));
        for (int d = 0; d < Frames; ++d) {
            // dot d lights when the head is on it and fades over the next four
            const int behind = (f - d + Frames) % Frames;
            const int t = behind < 5 ? 255 - behind * 50 : 0;
            const double a = 2 * std::numbers::pi * d / Frames - std::numbers::pi / 2;
            const int px = cx + int(std::lround(std::cos(a) * 90)), py = cy + int(std::lround(std::sin(a) * 90));
            art::Disc(strip, px, py, behind == 0 ? 8 : 6, Mix(dim, head, t));
        }
    }
    Images.push_back({"ProgressAnimation.png", std::move(strip)});
}

// The hint names in the order of their rows, with their texts.
const std::pair<const char *, const char *> Hints[] = {
    {"LoggingArea", "正在登录游戏区，请稍候"},
    {"LoggingServer", "正在登录服务器，请稍候"},
    {"GettingVersion", "正在获取游戏版本信息..."},
    {"LoggingGameRoom", "正在进入游戏房间..."},
    {"GettingRoomList", "正在获取房间列表..."},
    {"GettingRushMatchInfo", "正在获取闯关赛信息..."},
    {"GettingRushLevelInfo", "正在获取关卡信息..."},
    {"GettingUserList", "正在获取用户列表..."},
};

void PaintHints(std::vector<art::TArtImage> &Images)
{
    vcl::TBitmap b;
    b.SetPixelFormat(vcl::pf32bit);
    b.SetSize(HintW, HintH * int(std::size(Hints)));
    vcl::TCanvas *c = b.Canvas();
    c->Brush()->SetColor(vcl::TColor(Pal("Window")));
    c->FillRect(vcl::TRect(0, 0, b.Width(), b.Height()));
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetName("宋体");
    c->Font()->SetHeight(-12);
    c->Font()->SetColor(vcl::TColor(Pal("Text")));
    int lefts[std::size(Hints)] = {};
    for (size_t i = 0; i < std::size(Hints); ++i) {
        lefts[i] = (HintW - 14 - c->TextWidth(Hints[i].second)) / 2 + 14;
        c->TextOut(lefts[i], int(i) * HintH + (HintH - 12) / 2, Hints[i].second);
    }
    win::TSurface pixels = art::OpaqueSurface(b);
    // a small accent mark before each text
    for (size_t i = 0; i < std::size(Hints); ++i)
        art::Disc(pixels, lefts[i] - 9, int(i) * HintH + HintH / 2, 4, Pal("Accent"));
    Images.push_back({"ProgressHints.png", std::move(pixels)});
}

void PaintProgressArt(std::vector<art::TArtImage> &Images)
{
    PaintMovie(Images);
    PaintHints(Images);
}

} // namespace

GH_SKIN_ART_FAMILY(ProgressPage, PaintProgressArt);
