/*
 * Supplies the introduction page as one self-contained HTML string, with its styles inline and no
 * other files to load, paired with the path it is installed under.
 */
#include "DemoBigRoomPage.h"

namespace demo {

// The button's background in the markup repeats the value of DemoBigRoomPlayColor, so the two must
// change together.
std::vector<std::pair<std::string, std::string>> BuildBigRoomPages()
{
    // GBK text, as the page says; the button's click closes the window.
    const std::string page = "<!DOCTYPE html>\n"
                             "<html><head><meta charset=\"gbk\"><title>高低牌</title></head>\n"
                             "<body style=\"background:#1d5e3a;color:#fff;font-family:sans-serif;text-align:center\">\n"
                             "<h2>高低牌 休闲大厅</h2>\n"
                             "<p>五轮抽牌，每轮点数最大者得一分，得分最多者获胜。</p>\n"
                             "<p>点击“开始游戏”，系统为您安排座位。</p>\n"
                             "<button id=\"play\" name=\"play\" style=\"font-size:20px;width:220px;height:64px;"
                             "background:#E0A020;border:none\" "
                             "onclick=\"window.close()\">开始游戏</button>\n"
                             "</body></html>\n";
    // The folder follows the area id: 2033 gives Web2033/index1.html.
    return {{"Web" + std::to_string(DemoBigRoomAreaId) + "/index1.html", page}};
}

} // namespace demo
