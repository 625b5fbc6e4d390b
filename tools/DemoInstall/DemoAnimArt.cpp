#include "DemoAnimArt.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace demo {

namespace {

using art::Fill;
using art::Pal;

constexpr uint32_t Magenta = 0xFF00FF;

std::string Png(const win::TSurface &S)
{
    return art::EncodeRgbaPng(S);
}

std::string Numbered(const std::string &Folder, int Index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%.2d.png", Index);
    return Folder + name;
}

// A seven-segment digit in an 11 x 19 cell.
win::TSurface Digit(int Value, uint32_t Ink)
{
    win::TSurface s(11, 19);
    Fill(s, 0, 0, 11, 19, 0, 0);
    // segments a b c d e f g
    static const char *const Segments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                             "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};
    for (const char *c = Segments[Value]; *c; ++c)
        switch (*c) {
        case 'a': Fill(s, 2, 0, 9, 2, Ink); break;
        case 'b': Fill(s, 9, 1, 11, 9, Ink); break;
        case 'c': Fill(s, 9, 10, 11, 18, Ink); break;
        case 'd': Fill(s, 2, 17, 9, 19, Ink); break;
        case 'e': Fill(s, 0, 10, 2, 18, Ink); break;
        case 'f': Fill(s, 0, 1, 2, 9, Ink); break;
        case 'g': Fill(s, 2, 8, 9, 10, Ink); break;
        }
    return s;
}

// One box's pictures under Folder: a framed background, fifteen frames of
// three cards dealt round a table, the count-down's plate and digits, and
// the failed picture (a red band with a cross).
void ArrangeFolder(std::map<std::string, std::string> &Files, const std::string &Folder, int BackW, int BackH,
                   int PlateW, int PlateH)
{
    win::TSurface back(BackW, BackH);
    Fill(back, 0, 0, BackW, BackH, 0x9E7151);
    art::Frame(back, 0, 0, BackW, BackH, 0xF0D8B0);
    Fill(back, 6, BackH - 8, BackW - 6, BackH - 6, 0xC09070);
    Files[Folder + "Back.png"] = Png(back);

    for (int f = 0; f < 15; ++f) {
        win::TSurface frame(80, 60);
        Fill(frame, 0, 0, 80, 60, 0, 0);
        art::Disc(frame, 40, 30, 22, 0x3C8C3C);
        art::Ring(frame, 40, 30, 22, 0x1E5A1E);
        for (int seat = 0; seat < 3; ++seat) {
            // the lit seat walks round; a card flies to it
            const double a = 2 * std::numbers::pi * (seat / 3.0 + f / 15.0);
            const int cx = 40 + int(std::lround(std::cos(a) * 26)), cy = 30 + int(std::lround(std::sin(a) * 20));
            art::Box(frame, cx - 5, cy - 7, 10, 14, seat == 0 ? 0x40C0F0 : 0xFFFFFF, 0x202020);
        }
        Files[Numbered(Folder + "Ani/", f)] = Png(frame);
    }

    win::TSurface plate(PlateW, PlateH);
    Fill(plate, 0, 0, PlateW, PlateH, 0x503820);
    art::Frame(plate, 0, 0, PlateW, PlateH, 0xF0D8B0);
    Files[Folder + "TimerBack.png"] = Png(plate);
    for (int d = 0; d < 10; ++d)
        Files[Numbered(Folder + "Num/", d)] = Png(Digit(d, 0x30D0FF));

    win::TSurface failed(200, 36);
    Fill(failed, 0, 0, 200, 36, 0x2020C0);
    art::Frame(failed, 0, 0, 200, 36, 0xFFFFFF);
    art::Line(failed, 88, 8, 112, 28, 0xFFFFFF);
    art::Line(failed, 112, 8, 88, 28, 0xFFFFFF);
    Files[Folder + "Failed.png"] = Png(failed);
}

// A badge frame on magenta: a round emblem with a fan of three cards, a
// ring that swells and shrinks, and a play button below (the part a click
// opens the guide with).
win::TSurface BadgeFrame(int F)
{
    win::TSurface s(BadgeWidth, BadgeHeight);
    Fill(s, 0, 0, BadgeWidth, BadgeHeight, Magenta);
    const int cx = BadgeWidth / 2, cy = 44;
    // the outline stays (the window's shape comes from the first frame);
    // a ring inside it swells and shrinks
    const int pulse = int(std::lround(3 * std::sin(2 * std::numbers::pi * F / BadgeFrames)));
    art::Disc(s, cx, cy, 40, Pal("AccentPressed"));
    art::Disc(s, cx, cy, 33 + pulse, Pal("Accent"));
    for (int card = -1; card <= 1; ++card) {
        const int x = cx - 9 + card * 15, y = cy - 15 + std::abs(card) * 3;
        art::Box(s, x, y, 18, 26, 0xFFFFFF, 0x202020);
        art::Disc(s, x + 9, y + 12, 4, card == 0 ? 0x2020C0 : 0x202020);
    }
    // a light spot runs round the rim
    const double a = 2 * std::numbers::pi * F / BadgeFrames;
    art::Disc(s, cx + int(std::lround(std::cos(a) * 35)), cy + int(std::lround(std::sin(a) * 35)), 4, 0x60E0FF);
    // the button: light while the spot is in the upper half
    const uint32_t face = F < BadgeFrames / 2 ? 0x30B0F0 : 0x2090D0;
    Fill(s, 14, 88, BadgeWidth - 14, BadgeHeight - 2, face);
    art::Frame(s, 14, 88, BadgeWidth - 14, BadgeHeight - 2, 0x205080);
    art::Arrow(s, cx, 99, 6, 'r', 0xFFFFFF);
    return s;
}

const char *const GuidePage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>&#28216;&#25103;&#25351;&#24341;</title>\n"
    "<style>\n"
    "body{margin:0;width:848px;height:616px;overflow:hidden;font-family:sans-serif;"
    "background:#2b5f9e;color:#fff}\n"
    "h1{position:absolute;left:0;top:90px;width:848px;text-align:center;font-size:34px;margin:0}\n"
    "p{position:absolute;left:0;top:170px;width:848px;text-align:center;font-size:18px;margin:0}\n"
    "button{position:absolute;border:2px solid #fff;border-radius:8px;font-size:20px;color:#fff;cursor:pointer}\n"
    "#practice{left:274px;top:300px;width:300px;height:70px;background:#e08a1e}\n"
    "#players{left:274px;top:390px;width:300px;height:50px;background:#3f7fc6}\n"
    "#close{left:788px;top:20px;width:40px;height:32px;background:#c03030;font-size:16px}\n"
    "label{position:absolute;left:0;top:540px;width:848px;text-align:center;font-size:16px}\n"
    "</style></head>\n"
    "<body>\n"
    "<h1>&#27426;&#36814;&#26469;&#21040;&#28216;&#25103;&#22823;&#21381;</h1>\n"
    "<p>&#31532;&#19968;&#27425;&#26469;&#65311;&#20174;&#39640;&#20302;&#29260;&#32451;&#20064;&#22330;"
    "&#24320;&#22987;&#65292;&#21644;&#30005;&#33041;&#19968;&#36215;&#29087;&#24713;&#35268;&#21017;&#12290;</p>\n"
    "<form onsubmit=\"return false\">\n"
    "<input type=\"hidden\" name=\"OptType\" value=\"\">\n"
    "<input type=\"hidden\" name=\"AreaID\" value=\"\">\n"
    "<input type=\"hidden\" name=\"CheckValue\" value=\"\">\n"
    "<button type=\"button\" id=\"practice\" onclick=\"ask(2,2031)\">"
    "&#36827;&#20837;&#39640;&#20302;&#29260;&#32451;&#20064;&#22330;</button>\n"
    "<button type=\"button\" id=\"players\" onclick=\"ask(2,2032)\">"
    "&#36827;&#20837;&#39640;&#20302;&#29260;&#23545;&#25112;&#22330;</button>\n"
    "<button type=\"button\" id=\"close\" onclick=\"ask(0,'')\">&#215;</button>\n"
    // The box's id is not a function's name: a handler written in the
    // page's markup finds its form's controls by id before the page's own
    // functions, so never() would name the box itself there.
    "<label><input type=\"checkbox\" id=\"neverBox\" onchange=\"never(this.checked)\">"
    "&#20197;&#21518;&#19981;&#20877;&#26174;&#31034;</label>\n"
    "</form>\n"
    "<script>\n"
    "function field(n,v){document.getElementsByName(n)[0].value=v;}\n"
    "function ask(opt,area){field('OptType',opt);field('AreaID',area);window.close();}\n"
    "function never(on){field('OptType',3);field('CheckValue',on?1:0);window.close();}\n"
    "document.getElementById('neverBox').checked=/CheckValue=1/.test(location.search);\n"
    "</script>\n"
    "</body></html>\n";

} // namespace

std::map<std::string, std::string> BuildArrangeArt()
{
    std::map<std::string, std::string> files;
    // the count-down sits at (99, 46) and (149, 33), its first digit at
    // (130, 11) and (130, 16) of its plate
    ArrangeFolder(files, "Skin/Arrange/", 270, 100, 160, 40);
    ArrangeFolder(files, "Skin/QuickRush/Arrange/", 320, 90, 160, 50);
    return files;
}

std::map<std::string, std::string> BuildShortcutGuide()
{
    std::map<std::string, std::string> files;
    std::string ini = "[User]\r\nPopShortcut=1\r\n\r\n[Ani]\r\nInterval=" + std::to_string(BadgeInterval) +
                      "\r\nFrameCount=" + std::to_string(BadgeFrames) + "\r\n";
    for (int f = 0; f < BadgeFrames; ++f) {
        char line[32];
        // the first frame stays a little longer
        std::snprintf(line, sizeof line, "PlayCount%.2d=%d\r\n", f, f == 0 ? 3 : 1);
        ini += line;
    }
    files["Skin/PopShortcut/Config.ini"] = ini;
    files["Skin/PopShortcut/html/guid1.htm"] = GuidePage;
    for (int f = 0; f < BadgeFrames; ++f)
        files[Numbered("Skin/PopShortcut/Ani/", f)] = Png(BadgeFrame(f));
    return files;
}

} // namespace demo
