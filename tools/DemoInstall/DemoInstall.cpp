#include "DemoInstall.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <sys/stat.h>

#include "DemoAdBanner.h"
#include "DemoAnimArt.h"
#include "DemoQuickRushArt.h"
#include "DemoAppIcon.h"
#include "DemoKeyboardArt.h"
#include "DemoBattleArt.h"
#include "DemoBigRoomPage.h"
#include "DemoGameInstall.h"
#include "DemoRushArt.h"
#include "DemoTableArt.h"
#include "SkinArt.h"
#include "SvgArt.h"
#include "SkinWriter.h"
#include "ZuEncrypt.h"
#include "maker/Quillet.h"
#include "win/WinFiles.h"
#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace demo {

const char *const DemoStrings[7] = {"40", "游戏大厅", "游戏下载", "对战游戏", "对战平台", "GameHall", "50"};

namespace {

namespace fs = std::filesystem;

// The colour key every picture of the library has in its top-left pixel.
constexpr vcl::TColor KeyColor = 0xFF00FF;

vcl::TColor Hue(int Index, int Count)
{
    // A walk round the colour wheel, one step per image.
    static const vcl::TColor Wheel[] = {0x0000E0, 0x0080F0, 0x00D0D0, 0x00C000, 0xC0C000, 0xE00000, 0xC000C0};
    return Wheel[(Index * 7 / std::max(Count, 1) + Index) % 7];
}

std::string PaintBitmap(const TImageCount &List, int Index)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf24bit);
    bitmap.SetSize(List.Size, List.Size);
    vcl::TCanvas *c = bitmap.Canvas();
    c->Brush()->SetColor(KeyColor);
    c->FillRect(vcl::TRect(0, 0, List.Size, List.Size));
    const int s = List.Size;
    c->Pen()->SetColor(0x202020);
    c->Brush()->SetColor(Hue(Index, List.Count));
    c->Ellipse(1, 1, s - 1, s - 1);
    // Index marks: one small square per bit of the index, so that each
    // image of a list differs from the others.
    c->Brush()->SetColor(0xFFFFFF);
    for (int bit = 0; bit < 7; ++bit)
        if (Index & (1 << bit)) {
            int x = 3 + (bit % 4) * (s - 6) / 4, y = s / 2 - 2 + (bit / 4) * 3;
            c->FillRect(vcl::TRect(x, y, x + 2, y + 2));
        }
    vcl::TStringStream out;
    bitmap.SaveToStream(&out);
    return out.DataString();
}

// The players' faces and the game lists' pictures come from the art
// sources: in the lists index 0 is the list's own (catalogues and games),
// 1 the loading placeholder, 2 an area, 3 a link, then a few spares for
// games that ask for them.
const char *ListIcon(const std::string &ResourceName, int Index)
{
    static const std::vector<const char *> card = {"applications-games", "view-refresh", "system-users",
                                                   "go-jump", "emblem-favorite", "input-gaming"};
    static const std::vector<const char *> battle = {"input-gaming", "view-refresh", "system-users",
                                                     "go-jump", "emblem-favorite", "applications-games"};
    static const std::vector<const char *> web = {"applications-internet", "view-refresh", "internet-web-browser",
                                                  "go-jump"};
    static const std::vector<const char *> service = {"help-browser", "view-refresh", "dialog-information",
                                                      "go-jump"};
    // the players' faces, small and big
    static const std::vector<const char *> faces = {"face-smile",    "face-smile-big", "face-grin",  "face-wink",
                                                    "face-glasses",  "face-angel",     "face-devilish", "face-kiss",
                                                    "face-surprise", "face-plain",     "face-sad",   "face-monkey"};
    if (ResourceName == "MINIFACE" || ResourceName == "SMALLFACE")
        return Index >= 0 && Index < int(faces.size()) ? faces[size_t(Index)] : nullptr;
    const std::vector<const char *> *names = ResourceName == "CardIcon"      ? &card
                                             : ResourceName == "BattleIcon"  ? &battle
                                             : ResourceName == "WebIcon"     ? &web
                                             : ResourceName == "ServiceIcon" ? &service
                                                                             : nullptr;
    if (!names || Index < 0 || Index >= int(names->size()))
        return nullptr;
    return (*names)[size_t(Index)];
}

// A list picture as a 24-bit bitmap: the icon over white where it covers a
// pixel at least half, and around it the colour key (KeyAround) or white
// (a face, shown whole in its photo frame).
std::string PaintListIcon(const char *Name, int Size, bool KeyAround)
{
    const win::TSurface keyed =
        art::Keyed(art::RenderIcon(Name, Size), 0xFFFFFF, KeyAround ? KeyColor : vcl::TColor(0xFFFFFF));
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf24bit);
    bitmap.SetSize(Size, Size);
    vcl::TCanvas *c = bitmap.Canvas();
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            c->SetPixel(x, y, vcl::TColor(win::PixelToColor(keyed.Row(y)[x])));
    // the top-left pixel is the list's transparent colour
    c->SetPixel(0, 0, KeyColor);
    vcl::TStringStream out;
    bitmap.SaveToStream(&out);
    return out.DataString();
}

std::string PaintSignPicture(int Kind)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(16, 16);
    vcl::TCanvas *c = bitmap.Canvas();
    c->Brush()->SetColor(0xFFFFFF);
    c->FillRect(vcl::TRect(0, 0, 16, 16));
    c->Pen()->SetColor(0x404040);
    c->Brush()->SetColor(Hue(Kind, 5));
    c->RoundRect(0, 0, 16, 16, 5, 5);
    c->Brush()->SetColor(0xFFFFFF);
    c->FillRect(vcl::TRect(4 + Kind, 6, 7 + Kind, 10));
    return art::EncodeRgbaPng(art::OpaqueSurface(bitmap));
}

void WriteBytes(const fs::path &Path, const std::string &Bytes, fs::perms Mode = fs::perms(0644))
{
    fs::create_directories(Path.parent_path());
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), std::streamsize(Bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + Path.string());
    fs::permissions(Path, Mode);
}

std::string Lines(std::initializer_list<const char *> L)
{
    std::string text;
    for (const char *line : L)
        text += std::string(line) + "\r\n";
    return text;
}

const char *const UrlKeys[] = {
    "Homepage", "HomePage", "LoginAd", "MainFormAd", "CardRoomAd", "RushAd", "CloseAd", "Upgrade",
    "Tips", "GetMsgCount", "FastRegister", "RegVip", "ForgetPwd", "OnlineHelp", "SignUp", "BuyProduct",
    "Charge", "Shop", "Rank", "Forum", "Website", "CustomService", "BrowseZone", "ChangePhoto",
    "UserMsgCenter", "ExchangePrize", "DrawPrize", "LevelPrize", "ShowUserRacePrize", "ExchangeBean", "DrawBean",
    // the self-info panel's link buttons
    "ChangePhotoBtn", "ChangeFaceBtn", "ChangePwdBtn", "CofferBtn", "MyFriendBtn", "MyProductBtn", "MyUnionBtn",
    "PromoteInfoBtn", "ChargeBtn", "ExchangePrizeBtn"};

// Keys whose address is no page of the site but an endpoint of the demo
// web server.
const char *EndpointOf(const std::string &Key)
{
    if (Key == "GetMsgCount")
        return "GetMsgCount";
    if (Key == "Tips")
        return "TipsScript.ini"; // ini text, not a page
    return nullptr;
}

// Keys served by the local platform server's exchange port (it owns the
// balances): the exchange web service and the free-bean claim.
const char *ExchangeEndpointOf(const std::string &Key)
{
    if (Key == "ExchangeBean")
        return "http://127.0.0.1:15002/KestrelWS.asmx";
    if (Key == "DrawBean")
        return "http://127.0.0.1:15002/DrawBean";
    return nullptr;
}

} // namespace

std::string BuildResourceLibrary()
{
    std::string strings = "[Strings]\r\n";
    for (int id = 1; id <= 7; ++id)
        strings += std::to_string(id) + "=" + DemoStrings[id - 1] + "\r\n";
    kit::SkinWriter writer;
    writer.SetDescription(strings);
    for (const TImageCount &list : DemoImages)
        for (int n = 0; n < list.Count; ++n) {
            const char *icon = ListIcon(list.ResourceName, n);
            writer.AddMember(list.ResourceName + std::to_string(n),
                             icon ? PaintListIcon(icon, list.Size, std::string(list.ResourceName).find("FACE") ==
                                                                           std::string::npos)
                                  : PaintBitmap(list, n));
        }
    return writer.Build();
}

void MakeDemoInstall(const std::string &Folder, const std::string &SkinFile)
{
    const fs::path root(Folder);
    fs::create_directories(root);

    // Servers: the local platform server that the run command starts.
    WriteBytes(root / "ServerList.ini",
               Lines({"[Login]", "Local=127.0.0.1:15000:15001", "", "[GameList]", "Local=127.0.0.1:15000:15001",
                      "", "[Bulletin]", "Local=127.0.0.1:15000:15001"}));

    std::string urls = "[URL]\r\n";
    // The hall's version list is data, not a page: the signed list of the
    // update site that the build generates beside the pages.
    for (const char *key : UrlKeys) {
        if (const char *exchange = ExchangeEndpointOf(key)) {
            urls += std::string(key) + "=" + exchange + "\r\n";
            continue;
        }
        const char *endpoint = std::string(key) == "Upgrade" ? "update/Upgrade.ini" : EndpointOf(key);
        urls += std::string(key) + "=http://127.0.0.1:18080/" + (endpoint ? std::string(endpoint) : key + std::string(".html")) +
                "\r\n";
    }
    WriteBytes(root / "Urls.ini", urls);

    WriteBytes(root / "UIConfig.ini",
               Lines({"[CardAreaColor]", "AreaID00=1", "IsBold00=1", "AreaColor00=255", "AreaID01=2", "IsBold01=0",
                      "AreaColor01=32768"}));

    // Sealed settings, readable and writable by the owner only.
    // The demo LAN game (beside the client) is the program of every demo
    // battle game (the LAN game, the helper-started one and the two the hall
    // starts directly), so their rooms start it without a visit to the
    // settings. The path is relative to the installation folder, so that a
    // copy of the folder starts its own.
    const std::string lanProgram = "BattleLan";
    std::string config = Lines({"[LoginUsers]", "UserCount=0", "", "[BattleGameParam]"});
    for (const char *game : {"9001", "9002", "1103", "1104"})
        config += std::string("GameExe_") + game + "=" + lanProgram + "\r\n";
    WriteBytes(root / "Config.ini", zu::SealText(config), fs::perms(0600));
    WriteBytes(root / "AgentConfig.ini",
               zu::SealText(Lines({"[Config]", "AgentID=0", "AgentName=", "UserNamePrefix=", "DownloadID=0",
                                   "DownloadName="})),
               fs::perms(0644));

    WriteBytes(root / "FilterDB.db", Lines({"10|外挂|fuck", "11|代练|QQ", "11|出售|金币"}));

    WriteBytes(root / "Marlow.dll", BuildResourceLibrary());

    // The hall version file: hall version 1, unpacker version 1.
    if (maker::WriteVersionFile(win::FromNativePath((root / "LobbyStamp.dll").string()), 1, 1) != maker::qltOk)
        throw std::runtime_error("cannot write " + (root / "LobbyStamp.dll").string());

    const char *const signs[] = {"SignSysInfo.png", "SignHorn.png", "SignCommChat.png", "SignIndividualChat.png",
                                 "SignPize.png"};
    for (int kind = 0; kind < 5; ++kind)
        WriteBytes(root / "Skin" / "PicSign" / signs[kind], PaintSignPicture(kind));

    // the login dialog's on-screen keyboard
    for (const auto &[name, bytes] : BuildKeyboardPictures())
        WriteBytes(root / "Skin" / "KeyBoard" / name, bytes);

    fs::copy_file(SkinFile, root / "Skin" / "DefaultSkin.skn", fs::copy_options::overwrite_existing);

    // The main window's advertisement banner and the application's icon.
    WriteBytes(root / "Skin" / "AdBanner.Gif", BuildAdBannerGif());
    WriteBytes(root / "GameHall.ico", BuildAppIcon());

    // The demo card game's level table beside its plug-in: the levels
    // follow the game beans (the demo's scores stay 0), so the players of a
    // room show different level names.
    WriteBytes(root / "Games" / "Demo" / (std::string(DemoGameClassId) + ".ini"),
               Lines({"[Level]", "LevelCount=5", "LevelRelateScore=0", "Level1Score=0", "Level1Name=新手",
                      "Level2Score=1000", "Level2Name=入门", "Level3Score=5000", "Level3Name=熟手",
                      "Level4Score=20000", "Level4Name=高手", "Level5Score=100000", "Level5Name=大师"}));

    // The demo card game's table pictures in its image folder.
    for (const auto &[name, bytes] : BuildTableImages())
        WriteBytes(root / "Games" / "Demo" / "Image" / DemoTableClassId / name, bytes);
    for (const auto &[name, bytes] : BuildBigRoomPages())
        WriteBytes(root / "Games" / "Demo" / "Image" / DemoTableClassId / name, bytes);
    // The rush pictures: GBK names, written as the client reads them.
    for (const auto &[name, bytes] : BuildRushImages())
        WriteBytes(root / "Games" / "Demo" / "Image" / DemoTableClassId / win::ToNativePath(name), bytes);
    for (const auto &[name, bytes] : BuildRushIntroPages())
        WriteBytes(root / "Games" / "Demo" / "Image" / DemoTableClassId / name, bytes);

    // The battle rooms' tile pictures.
    for (const auto &[name, bytes] : BuildBattleRoomArt())
        WriteBytes(root / name, bytes);

    // The seat-arranging boxes' pictures and the card-game guide.
    for (const auto &[name, bytes] : BuildArrangeArt())
        WriteBytes(root / name, bytes);
    for (const auto &[name, bytes] : BuildShortcutGuide())
        WriteBytes(root / name, bytes);
    // The quick-rush result popups.
    for (const auto &[name, bytes] : BuildQuickRushArt())
        WriteBytes(root / name, bytes);

    // The page the home page shows while an address is being prepared (its
    // Chinese as character references: the same bytes in any build).
    WriteBytes(root / "Skin" / "WebLoading.htm",
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Loading</title></head>"
               "<body style=\"font-family:sans-serif;margin:2em;color:#556\">"
               "<p>&#27491;&#22312;&#36733;&#20837;&#39029;&#38754;... / Loading the page...</p></body></html>\n");
}

} // namespace demo
