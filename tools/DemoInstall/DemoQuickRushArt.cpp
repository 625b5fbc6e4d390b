#include "DemoQuickRushArt.h"

#include <cstdio>

#include "ControlArtDraw.h"
#include "SkinArt.h"

namespace demo {

namespace {

using art::Fill;

constexpr uint32_t Magenta = 0xFF00FF;
const std::string Folder = "Skin/QuickRush/";

std::string Png(const win::TSurface &S)
{
    return art::EncodeRgbaPng(S);
}

std::string Numbered(const std::string &Sub, int Index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.2d.png", Index);
    return Folder + Sub + name;
}

// A popup's background: magenta corners (the form's transparent colour), a
// framed face and a title band of its own colour.
win::TSurface Back(int W, int H, uint32_t Face, uint32_t Band, uint32_t Border)
{
    win::TSurface s(W, H);
    Fill(s, 0, 0, W, H, Magenta);
    Fill(s, 4, 0, W - 4, H, Face);
    Fill(s, 0, 4, W, H - 4, Face);
    Fill(s, 4, 4, W - 4, 52, Band);
    art::Frame(s, 2, 2, W - 2, H - 2, Border);
    return s;
}

// A button's four states: the face brightens when hovered, darkens when
// pressed and greys when disabled; Mark draws what it shows.
template <class TMark> void Button(std::map<std::string, std::string> &Files, const std::string &Name, int W, int H,
                                   uint32_t Face, TMark Mark)
{
    const uint32_t faces[4] = {Face, Face | 0x303030, Face & 0xA0A0A0, 0x909090};
    for (int state = 0; state < 4; ++state) {
        win::TSurface s(W, H);
        art::Box(s, 0, 0, W, H, faces[state], 0x202020);
        Mark(s, state == 2 ? 1 : 0);
        Files[Numbered(Name + "/", state)] = Png(s);
    }
}

void Cross(win::TSurface &S, int Shift)
{
    art::Line(S, 6 + Shift, 6 + Shift, 17 + Shift, 17 + Shift, 0xFFFFFF);
    art::Line(S, 17 + Shift, 6 + Shift, 6 + Shift, 17 + Shift, 0xFFFFFF);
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
    files[Folder + "FailedBack.png"] = Png(Back(446, 300, 0xE8F0F8, 0x8C8C8C, 0x505050));
    files[Folder + "Success1Back.png"] = Png(Back(446, 320, 0x3A5A9A, 0x60C0F0, 0x203060));
    win::TSurface champion = Back(510, 420, 0xD8F4FF, 0x40B0F0, 0x2070B0);
    art::Frame(champion, 14, 60, 496, 356, 0x40A0E0);
    files[Folder + "Success2Back.png"] = Png(champion);

    // The certificate's seal, with the share items' strip below it.
    win::TSurface seal(160, 60);
    Fill(seal, 0, 0, 160, 60, 0, 0);
    art::Disc(seal, 30, 30, 26, 0x2020C0);
    art::Ring(seal, 30, 30, 20, 0x80E0FF);
    Fill(seal, 64, 34, 156, 56, 0xFFFFFF);
    art::Frame(seal, 64, 34, 156, 56, 0x2070B0);
    files[Folder + "TBack.png"] = Png(seal);
    const uint32_t items[3] = {0xC07020, 0x2090F0, 0x30A030};
    for (int i = 0; i < 3; ++i) {
        win::TSurface item(16, 16);
        art::Box(item, 0, 0, 16, 16, items[i], 0x202020);
        char file[32];
        std::snprintf(file, sizeof file, "t/%.2d.png", i);
        files[Folder + file] = Png(item);
    }
    // Three share items along the seal's strip; their addresses go to the
    // demo web server's share page.
    files[Folder + "Config.ini"] = "[Twitter]\r\n"
                                   "ItemHint=Share 1,Share 2,Share 3\r\n"
                                   "BackLeft=300\r\nBackTop=300\r\n"
                                   "ItemCount=3\r\nItemLeft=70\r\nItemTop=37\r\nItemInterval=26\r\n"
                                   "Url00=http://127.0.0.1:18080/Share.html?site={SiteNameUTF8}&title={TitleUTF8}\r\n"
                                   "Url01=http://127.0.0.1:18080/Share.html?from={FromUrl}&title={TitleUTF8}\r\n"
                                   "Url02=http://127.0.0.1:18080/Share.html?url={SiteUrlNoHttp}\r\n";

    Button(files, "BtnGiveup", 24, 24, 0x3030B0, Cross);
    auto bar = [](win::TSurface &S, int Shift) { Fill(S, 10 + Shift, 11 + Shift, 50 + Shift, 15 + Shift, 0xFFFFFF); };
    Button(files, "BtnReady", 94, 30, 0x30A030, bar);
    Button(files, "BtnContinue", 94, 30, 0x30A030, bar);
    Button(files, "BtnExit", 94, 30, 0x3030B0, bar);
    return files;
}

} // namespace demo
