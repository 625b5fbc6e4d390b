/*
 * Shows the champion's certificate and offers share items that open an address in the browser. The
 * constructor reads the match name, the layout and the share items from the folder's Config.ini,
 * and SetResult later supplies the copies that PaintPopup draws. An item's Tag is its index into
 * FUrls: a click goes through ShareItemClick to ShareUrl, which fills the placeholders of that
 * address. The items are child controls without an owner, so the destructor deletes them.
 */
#include "QuickRushUserSuccess2Frm.h"

#include <cmath>
#include <cstdio>

#include "ClientUtils.h"
#include "ZRCPicConfigGlobalST.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

constexpr const char *SiteName = "Orlim";

std::string WithoutHttp(const std::string &Url)
{
    return AnsiSameText(Url.substr(0, 7), "http://") ? Url.substr(7) : Url;
}

// "YYYY 年 MM 月 DD 日" of a day count (days since 1899-12-30).
std::string MatchDateText(double Date)
{
    // The test is a negated "inside the range", so a NaN, for which both comparisons are false,
    // gives an empty text too. The upper bound ends the range at 9999-12-31, which keeps the year
    // to four digits.
    if (!(Date > -693594.0 && Date < 2958466.0))
        return std::string();
    // Day 25569 is 1970-01-01, and 719468 moves the origin to 1 March of year 0, so that a leap
    // day falls at the end of its counted year. Day 45292 gives z 739191, era 5, doe 8706, yoe 23
    // and doy 306.
    const int64_t z = int64_t(std::floor(Date)) - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so January and February are 10 and 11 and belong to the next
    // calendar year, which y adds back. With doy 306, mp is 10, d is 1, m is 1 and y is 23 + 2000
    // + 1: 2024-01-01.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return Format("%.4d 年 %.2d 月 %.2d 日", int(y), int(m), int(d));
}

} // namespace

TQuickRushUserSuccess2Form *GetQuickRushUserSuccess2Form()
{
    return QuickRushPopupInstance<TQuickRushUserSuccess2Form>();
}

TQuickRushUserSuccess2Form::TQuickRushUserSuccess2Form(TComponent *AOwner)
    : TQuickRushPopupForm(AOwner, "Success2Back.png")
{
    SetName("QuickRushUserSuccess2Form");
    BtnExit = AddButton("BtnExit", 389, 372);
    BtnExit->OnClick = [this](TObject *) { BtnExitClick(); };
    BtnContinue = AddButton("BtnContinue", 279, 372);
    BtnContinue->OnClick = [this](TObject *) { BtnContinueClick(); };
    FSecondBack = LoadPngPicture(FFolder + "TBack.png");
    LoadShareItems();
}

TQuickRushUserSuccess2Form::~TQuickRushUserSuccess2Form()
{
    // The items were made with a null owner, so they are deleted here, while the form that is
    // their parent still stands.
    for (TImage *item : FItems)
        delete item;
    FItems.clear();
}

void TQuickRushUserSuccess2Form::LoadShareItems()
{
    TIniFile ini(FFolder + "Config.ini");
    FMatchName = ini.ReadString("Certificate", "MatchName", "");
    const std::string hints = ini.ReadString("Twitter", "ItemHint", "");
    FBackLeft = ini.ReadInteger("Twitter", "BackLeft", 0);
    FBackTop = ini.ReadInteger("Twitter", "BackTop", 0);
    // The count is kept in 16 bits, so a negative value is a large one.
    int count = uint16_t(ini.ReadInteger("Twitter", "ItemCount", 0));
    // A setting of -1 reads as 65535 and is cut to 9 here, so it gives the full row of items
    // rather than none.
    if (count > MaxShareItems)
        count = MaxShareItems;
    const int itemLeft = ini.ReadInteger("Twitter", "ItemLeft", 0);
    const int itemTop = ini.ReadInteger("Twitter", "ItemTop", 0);
    const int interval = ini.ReadInteger("Twitter", "ItemInterval", 0);
    std::vector<std::string> hintList;
    // Splits at commas and keeps empty parts, so that hints stay in step with their items: "a,,b"
    // gives "a", "" and "b". An empty setting gives no hints at all.
    for (size_t at = 0; !hints.empty();) {
        const size_t comma = hints.find(',', at);
        hintList.push_back(hints.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    for (int i = 0; i < count; ++i) {
        char key[32], file[32];
        // Keys and files are numbered from 00 with two digits: item 3 reads Url03 and t\03.png.
        std::snprintf(key, sizeof key, "Url%.2d", i);
        std::snprintf(file, sizeof file, "t\\%.2d.png", i);
        // An address is stored even when the setting is missing, so that FUrls keeps one entry per
        // item and Tag stays a valid index.
        FUrls.push_back(ini.ReadString("Twitter", key, ""));
        auto *item = new TImage(nullptr);
        item->Tag = i;
        item->SetCursor(crHandPoint);
        item->SetTransparent(true);
        item->Hint = size_t(i) < hintList.size() ? hintList[size_t(i)] : std::string();
        item->ShowHint = true;
        // An item whose picture does not load keeps its place, hint and click.
        if (std::shared_ptr<TGraphic> g = LoadPngPicture(FFolder + file))
            item->Picture()->SetGraphic(g.get());
        item->SetBounds(FBackLeft + itemLeft + i * interval, FBackTop + itemTop, 16, 16);
        item->OnClick = [this](TObject *Sender) { ShareItemClick(Sender); };
        item->SetParent(this);
        FItems.push_back(item);
    }
}

bool TQuickRushUserSuccess2Form::DragsAt(int X, int Y) const
{
    if (Y >= 365)
        return false;
    // The right and bottom edges lie outside an item: one 16 wide at x 100 takes its clicks from
    // 100 to 115.
    for (const TImage *item : FItems)
        if (item->Visible() && X >= item->Left() && X < item->Left() + item->Width() && Y >= item->Top() &&
            Y < item->Top() + item->Height())
            return false;
    return true;
}

void TQuickRushUserSuccess2Form::SetResult(const TRaceResult &Result, const TUserRushPrizeRec &Prize,
                                           const zu::TRushLevel &Level, TZRBRushLevelControl *Tile)
{
    FResult = Result;
    FPrize = Prize;
    FLevel = Level;
    // The tile is kept before TileEnterable is asked, so the button's visibility follows the tile
    // of this result and not an earlier one.
    KeepTile(Tile);
    BtnContinue->SetVisible(TileEnterable());
    Invalidate();
}

void TQuickRushUserSuccess2Form::BtnExitClick()
{
    Close();
}

void TQuickRushUserSuccess2Form::BtnContinueClick()
{
    CloseAndEnterTile(0);
}

std::string TQuickRushUserSuccess2Form::ShareUrl(int Index) const
{
    if (Index < 0 || size_t(Index) >= FUrls.size())
        return std::string();
    const std::string home = GetUrl("HomePage");
    const std::string site = WithoutHttp(home);
    const std::string match = FMatchName.empty() ? std::string("斗地主27人3级小组赛") : FMatchName;
    const std::string title = "太高兴了，我在TelvaneOrlim参加" + match +
                              "赢得冠军，除奖品之外，还发了一个太有意思的奖状，分享分享。 " + site + "大家都来吧";
    // Every value is percent-encoded, so that no value can end the address
    // or add parameters of its own; the "UTF8" ones as UTF-8.
    const std::pair<const char *, std::string> values[] = {
        {"{FromUrl}", PercentEncode(home)},
        {"{SiteNameUTF8}", PercentEncode(GbkToUtf8(SiteName))},
        {"{SiteUrlNoHttp}", PercentEncode(site)},
        {"{SiteUrlHttp}", PercentEncode(home)},
        {"{TitleUTF8}", PercentEncode(GbkToUtf8(title))},
    };
    std::string url = FUrls[size_t(Index)];
    // Repeated placeholders are all replaced, in upper or lower case. One that is not in the table
    // stays in the address as it was written.
    for (const auto &[key, value] : values)
        url = StringReplace(url, key, value, rfReplaceAll | rfIgnoreCase);
    return url;
}

void TQuickRushUserSuccess2Form::ShareItemClick(TObject *Sender)
{
    auto *item = dynamic_cast<TImage *>(Sender);
    if (!item)
        return;
    // An item with no address does nothing on a click, without a log line; the log is for
    // addresses that OpenURL turned down.
    const std::string url = ShareUrl(int(item->Tag));
    // only http and https addresses open
    if (!url.empty() && !zu::OpenURL(url))
        zu::DebugLogText("quick rush: a share address that is not http or https was not opened");
}

void TQuickRushUserSuccess2Form::PaintPopup(TCanvas *Canvas)
{
    if (FBack)
        Canvas->Draw(0, 0, FBack.get());
    if (FSecondBack)
        Canvas->Draw(FBackLeft, FBackTop, FSecondBack.get());
    TFont *font = Canvas->Font();
    font->SetStyle(TFontStyles{fsBold});
    font->SetHeight(14);
    font->SetColor(clBlack);
    const zu::TBaseUserInfo &user = FResult.User.ExpUserInfo.BaseUserInfo;
    // A nickname of blanks counts as none, and the user name takes its place.
    std::string name = Trim(user.NickName);
    if (name.empty())
        name = user.UserName;
    Canvas->TextOut(57, 160, name + "：");

    constexpr int Left = 57, Right = 451, Line = 20;
    const TColor red(0x0000FF);
    TPoint pos(89, 186);
    if (FResult.Kind == 0) {
        const std::string match = FMatchName.empty() ? std::string("Orlim２７人３级小组赛") : FMatchName;
        DrawWrappedText(Canvas, "恭喜，您在" + match + "中以 ", pos, Left, Right, Line);
        font->SetColor(red);
        DrawWrappedText(Canvas, std::to_string(FResult.Score), pos, Left, Right, Line);
        font->SetColor(clBlack);
        DrawWrappedText(Canvas, " 分总成绩获得冠军。", pos, Left, Right, Line);
    }
    if (!FPrize.empty()) {
        // The prizes start at a fixed height instead of following the score text, so they keep
        // their place when that text is left out.
        pos = TPoint(89, 234);
        DrawWrappedText(Canvas, "颁发 ", pos, Left, Right, Line);
        DrawPrizeList(Canvas, FPrize, pos, Left, Right, Line, red, clBlack, "，");
        DrawWrappedText(Canvas, "以资奖励。", pos, Left, Right, Line);
    }
    font->SetColor(clBlack);
    Canvas->TextOut(280, 290, MatchDateText(FResult.MatchDate));
}
