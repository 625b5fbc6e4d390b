#include "DemoQuickRushArt.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "DemoArtKit.h"

namespace demo {

namespace {

using vcl::TCanvas;
using win::RGB;

const std::string Folder = "Skin/QuickRush/";

std::string Numbered(const std::string &Sub, int Index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.2d.png", Index);
    return Folder + Sub + name;
}

// Text centred in the box (Left, Top, Right, Bottom) in bold "宋体".
void Centred(TCanvas *C, int Left, int Top, int Right, int Bottom, const std::string &Text, vcl::TColor Color,
             int Height)
{
    C->Brush()->SetStyle(vcl::bsClear);
    C->Font()->SetName("宋体");
    C->Font()->SetHeight(Height);
    C->Font()->SetColor(Color);
    C->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    const auto s = C->TextExtent(Text);
    C->TextOut(Left + (Right - Left - s.cx) / 2, Top + (Bottom - Top - s.cy) / 2, Text);
}

// A popup's background: the key colour (the form's transparent colour) in
// the rounded-off corners, a framed face and a title band; Paint adds what
// the background of that popup shows beside.
std::string Back(int W, int H, vcl::TColor Face, vcl::TColor Band, vcl::TColor Border,
                 const std::function<void(TCanvas *)> &Paint = {})
{
    return Picture(
        W, H,
        [=](TCanvas *c) {
            Pen(c, Border, 2);
            Fill(c, Face);
            c->RoundRect(1, 1, W, H, 12, 12);
            Pen(c, Band);
            Fill(c, Band);
            c->RoundRect(5, 5, W - 5, 52, 8, 8);
            if (Paint)
                Paint(c);
        },
        true);
}

// A button's four states: the face brightens when hovered, darkens (and
// the caption moves down a pixel) when pressed, greys when disabled.
void Button(std::map<std::string, std::string> &Files, const std::string &Name, int W, int H, vcl::TColor Face,
            const std::string &Caption)
{
    const int r = Face & 0xFF, g = (Face >> 8) & 0xFF, b = (Face >> 16) & 0xFF;
    auto shade = [](int V, int D) { return std::max(0, std::min(255, V + D)); };
    for (int state = 0; state < 4; ++state) {
        const int d = state == 1 ? 30 : state == 2 ? -30 : 0;
        const vcl::TColor face = state == 3 ? RGB(170, 170, 170) : RGB(shade(r, d), shade(g, d), shade(b, d));
        Files[Numbered(Name + "/", state)] = Picture(W, H, [=](TCanvas *c) {
            Pen(c, state == 3 ? RGB(120, 120, 120) : RGB(shade(r, -70), shade(g, -70), shade(b, -70)));
            Fill(c, face);
            c->RoundRect(0, 0, W, H, 8, 8);
            Pen(c, RGB(255, 255, 255));
            c->MoveTo(4, 2);
            c->LineTo(W - 4, 2);
            const int down = state == 2 ? 1 : 0;
            if (Caption.empty()) {
                // the close button: a white cross
                Pen(c, RGB(255, 255, 255), 2);
                c->MoveTo(7 + down, 7 + down);
                c->LineTo(W - 7 + down, H - 7 + down);
                c->MoveTo(W - 8 + down, 7 + down);
                c->LineTo(6 + down, H - 7 + down);
            } else {
                Centred(c, 0, down, W, H + down, Caption, state == 3 ? RGB(230, 230, 230) : RGB(255, 255, 255), -14);
            }
        });
    }
}

// The intro pages of the demo's quick and web rush matches (the match id is
// the area's). Chinese as character references in the markup and as \u
// escapes in the scripts (a script's text is no markup, so a reference there
// would show as it stands): the same bytes in any build.
const char *const QuickIntroPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>&#24555;&#36895;&#38383;&#20851;</title>\n"
    "<style>\n"
    "body{margin:0;font-family:sans-serif;background:#1d3f6e;color:#fff;text-align:center}\n"
    "h1{margin:70px 0 10px;font-size:30px}\n"
    "p{font-size:16px;margin:8px}\n"
    "#start{margin-top:60px;width:260px;height:70px;font-size:24px;color:#fff;background:#e08a1e;border:2px solid #fff;border-radius:10px;cursor:pointer}\n"
    "</style></head>\n"
    "<body>\n"
    "<h1>&#39640;&#20302;&#29260;&#24555;&#36895;&#38383;&#20851;</h1>\n"
    "<p>&#20174;&#36164;&#26684;&#36187;&#24320;&#22987;&#65292;&#19968;&#26700;&#25509;&#19968;&#26700;&#65292;&#36194;&#20102;&#33258;&#21160;&#36827;&#20837;&#19979;&#19968;&#20851;&#12290;</p>\n"
    "<p id=\"status\"></p>\n"
    "<form onsubmit=\"return false\"><input type=\"hidden\" name=\"OptType\" value=\"\"></form>\n"
    "<button type=\"button\" id=\"start\" onclick=\"start()\">&#24320;&#22987;&#38383;&#20851;</button>\n"
    "<script>\n"
    "var q=new URLSearchParams(location.search);\n"
    "document.getElementById('status').textContent='\\u5728\\u7ebf\\u4eba\\u6570\\uff1a'+(q.get('Status')||'');\n"
    "function start(){document.getElementsByName('OptType')[0].value=0;window.close();}\n"
    "</script>\n"
    "</body></html>\n";

const char *const WebIntroPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>&#32593;&#39029;&#38383;&#20851;</title>\n"
    "<style>\n"
    "body{margin:0;font-family:sans-serif;background:#24512d;color:#fff;text-align:center}\n"
    "h1{margin:50px 0 30px;font-size:30px}\n"
    ".level{display:block;margin:18px auto;width:320px;height:64px;font-size:20px;color:#fff;background:#3f7fc6;border:2px solid #fff;border-radius:10px;cursor:pointer}\n"
    "</style></head>\n"
    "<body>\n"
    "<h1>&#39640;&#20302;&#29260;&#32593;&#39029;&#38383;&#20851;&#65306;&#35831;&#36873;&#25321;&#20851;&#21345;</h1>\n"
    "<form onsubmit=\"return false\"><input type=\"hidden\" name=\"RushLevelID\" value=\"\"></form>\n"
    "<div id=\"levels\"></div>\n"
    "<script>\n"
    "var names=['\\u8d44\\u683c\\u8d5b','\\u590d\\u8d5b','\\u51b3\\u8d5b'];\n"
    "var counts=(new URLSearchParams(location.search).get('Status')||'').split(',');\n"
    "var box=document.getElementById('levels');\n"
    "names.forEach(function(n,i){\n"
    "  var b=document.createElement('button');\n"
    "  b.type='button';b.className='level';b.id='level'+i;\n"
    "  b.textContent=n+' ('+(counts[i]||'0')+'\\u4eba)';\n"
    "  b.onclick=function(){document.getElementsByName('RushLevelID')[0].value=i;window.close();};\n"
    "  box.appendChild(b);\n"
    "});\n"
    "</script>\n"
    "</body></html>\n";

} // namespace

std::map<std::string, std::string> BuildRushIntroPages()
{
    return {{"Rush/QuickRush/Match2042.html", QuickIntroPage}, {"Rush/WebRush/Match2043.html", WebIntroPage}};
}

std::map<std::string, std::string> BuildQuickRushArt()
{
    std::map<std::string, std::string> files;
    files[Folder + "FailedBack.png"] = Back(446, 300, RGB(246, 240, 232), RGB(140, 140, 140), RGB(80, 80, 80),
                                            [](TCanvas *c) {
                                                Pen(c, RGB(205, 195, 180));
                                                Fill(c, RGB(255, 252, 246));
                                                c->RoundRect(20, 80, 426, 228, 10, 10);
                                            });
    files[Folder + "Success1Back.png"] = Back(446, 320, RGB(58, 90, 154), RGB(96, 192, 240), RGB(32, 48, 96),
                                              [](TCanvas *c) {
                                                  Pen(c, RGB(110, 140, 200));
                                                  c->Brush()->SetStyle(vcl::bsClear);
                                                  c->RoundRect(14, 56, 432, 306, 10, 10);
                                              });
    // The champion's certificate: its heading in the band and above the
    // player's name, a double frame round the text.
    files[Folder + "Success2Back.png"] =
        Back(510, 420, RGB(255, 246, 222), RGB(200, 40, 40), RGB(150, 30, 30), [](TCanvas *c) {
            Centred(c, 0, 5, 510, 52, "快速闯关 冠军", RGB(255, 230, 120), -22);
            Pen(c, RGB(200, 150, 60), 2);
            c->Brush()->SetStyle(vcl::bsClear);
            c->Rectangle(14, 60, 496, 358);
            Pen(c, RGB(220, 180, 100));
            c->Rectangle(20, 66, 490, 352);
            Centred(c, 14, 78, 496, 140, "荣 誉 证 书", RGB(190, 30, 30), -34);
        });

    // The certificate's second picture: the portal's seal beside the date,
    // and below the frame the strip where the share items lie (below the
    // band that drags the window, in the buttons' row).
    files[Folder + "TBack.png"] = Picture(476, 140, [](TCanvas *c) {
        // on the certificate's face colour, so that the seal's text blends
        // with it and not with the transparent colour
        Pen(c, RGB(210, 40, 40), 3);
        Fill(c, RGB(255, 246, 222));
        c->Ellipse(404, 0, 464, 60);
        Pen(c, RGB(210, 40, 40));
        c->Brush()->SetStyle(vcl::bsClear);
        c->Ellipse(410, 6, 458, 54);
        Centred(c, 404, 0, 464, 60, "冠军", RGB(210, 40, 40), -14);
        Pen(c, RGB(200, 150, 60));
        Fill(c, RGB(255, 255, 255));
        c->RoundRect(0, 106, 150, 134, 8, 8);
        c->Brush()->SetStyle(vcl::bsClear);
        c->Font()->SetName("宋体");
        c->Font()->SetHeight(-12);
        c->Font()->SetColor(RGB(90, 70, 40));
        c->Font()->SetStyle(vcl::TFontStyles{});
        c->TextOut(8, 113, "分享到：");
    });
    const vcl::TColor items[3] = {RGB(32, 112, 192), RGB(240, 144, 32), RGB(48, 160, 48)};
    for (int i = 0; i < 3; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "t/%.2d.png", i);
        files[Folder + file] = Picture(16, 16, [&](TCanvas *c) {
            Pen(c, RGB(40, 40, 40));
            Fill(c, items[i]);
            c->RoundRect(0, 0, 16, 16, 5, 5);
            Centred(c, 0, 0, 16, 16, std::string(1, char('1' + i)), RGB(255, 255, 255), -11);
        });
    }
    // Three share items along the strip; their addresses go to the demo web
    // server's share page. The certificate names the demo's quick rush.
    files[Folder + "Config.ini"] = "[Certificate]\r\n"
                                   "MatchName=高低牌快速闯关\r\n"
                                   "\r\n"
                                   "[Twitter]\r\n"
                                   "ItemHint=分享到论坛,分享到微博,分享给好友\r\n"
                                   "BackLeft=17\r\nBackTop=262\r\n"
                                   "ItemCount=3\r\nItemLeft=64\r\nItemTop=112\r\nItemInterval=26\r\n"
                                   "Url00=http://127.0.0.1:18080/Share.html?site={SiteNameUTF8}&title={TitleUTF8}\r\n"
                                   "Url01=http://127.0.0.1:18080/Share.html?from={FromUrl}&title={TitleUTF8}\r\n"
                                   "Url02=http://127.0.0.1:18080/Share.html?url={SiteUrlNoHttp}\r\n";

    Button(files, "BtnGiveup", 24, 24, RGB(176, 48, 48), "");
    Button(files, "BtnReady", 94, 30, RGB(48, 160, 48), "再次闯关");
    Button(files, "BtnContinue", 94, 30, RGB(48, 160, 48), "继续闯关");
    Button(files, "BtnExit", 94, 30, RGB(176, 48, 48), "退  出");
    return files;
}

} // namespace demo
