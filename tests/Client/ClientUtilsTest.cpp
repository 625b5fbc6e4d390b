// The shared helper routines: installation paths (a GBK folder name, "\"
// separators, names in another letter case on disk), class ids from outside,
// the URL table, the HTTP text fetch against the loopback server, the
// remembered-password codec, the message-pumping wait and the chat lines.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "ClientUtils.h"
#include "ZuPubUtils.h"
#include "vcl/Thread.h"
#include "HttpServer.h"
#include "UiReset.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "win/WinRegistry.h"
#include "win/WinUser.h"

namespace {

namespace fs = std::filesystem;

// The defaults describe an ordinary answer. The fetch test below passes "-" as Length for an
// answer without a length, "12x" for a malformed one, and 1000 as CutAfter to break off a body of
// 4000 bytes.
kit::THttpAnswer Answer(int Status, std::string Body, std::string Length = "", int64_t CutAfter = -1, int DelayMs = 0)
{
    kit::THttpAnswer a;
    a.Status = Status;
    a.Body = std::move(Body);
    a.Length = std::move(Length);
    a.CutAfter = CutAfter;
    a.DelayMs = DelayMs;
    return a;
}

TTipText Tip(int32_t Size, uint32_t Color, uint8_t Bold, uint8_t Underline, std::string Link, std::string Text)
{
    TTipText t;
    t.Size = Size;
    t.Color = Color;
    t.Bold = Bold;
    t.Underline = Underline;
    t.Link = std::move(Link);
    t.Text = std::move(Text);
    return t;
}

const std::string DemoClsId = "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}";

// An installation in a folder with a Chinese name.
class ClientUtilsTest : public ClientInstallTest
{
protected:
    // The order matters. The base class first saves the old folder, then the installation moves
    // one level down into the Chinese folder, and App is read last because it follows from the
    // folder set just before. The registry file lies inside the temporary folder, so registrations
    // made by one test don't reach the next.
    void SetUp() override
    {
        ClientInstallTest::SetUp();
        Native = Dir.Path() + "/" + win::ToNativePath("游戏大厅");
        fs::create_directories(Native);
        win::SetInstallDir(win::FromNativePath(Native));
        win::SetRegistryFile(Native + "/Registry.dat");
        App = zu::GetAppDir();
    }
    // Undoes SetUp in reverse order. The temporary folder itself is still there, as Dir is
    // destroyed with the fixture object after TearDown.
    void TearDown() override
    {
        win::SetRegistryFile("");
        ClientInstallTest::TearDown();
    }
    // Stores the library under the key's unnamed default value, where COM keeps the path of an
    // in-process server. A failing ASSERT leaves this helper only; the calling test goes on.
    void Register(const std::string &ClsId, const std::string &Library)
    {
        ASSERT_TRUE(win::GetRegistry()->WriteValue(win::HKEY_CLASSES_ROOT, "\\CLSID\\" + ClsId + "\\InprocServer32",
                                                   "", win::TRegValue::Str(Library)));
    }
    std::string Native; // the installation folder, Linux path
    std::string App;    // the same as the program sees it (GBK, trailing "\")
};

// The pictures and folders named here are never created, so the paths are put together without
// asking the disk. Numbers go in as plain decimals: 0 and -1 give folders "0" and "-1", not an
// error.
TEST_F(ClientUtilsTest, SkinRelativePaths)
{
    // The wanted paths are App with a relative part put straight behind it, so they hold only if
    // App ends in a separator.
    ASSERT_EQ(App.back(), '\\');
    ASSERT_NE(App.find("游戏大厅"), std::string::npos);
    struct
    {
        std::string Got, Want;
    } const cases[] = {
        {GetSkinDir(), App + "Skin\\"},
        {GetSignPicDir(), App + "Skin\\PicSign\\"},
        {GetChatLogDir(0), App + "ChatLogs\\0\\"},
        {GetChatLogDir(123456), App + "ChatLogs\\123456\\"},
        {GetAdBannerPath(), App + "Skin\\AdBanner.Gif"},
        {GetBattleRoomImagePath(7), App + "Skin\\Battle\\7\\Room.png"},
        {GetBattleRoomOverImagePath(7), App + "Skin\\Battle\\7\\RoomOver.png"},
        {GetBattleRoomBgImagePath(7), App + "Skin\\Battle\\7\\RoomBg.png"},
        {GetBattleLockImagePath(-1), App + "Skin\\Battle\\-1\\Lock.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kit::Utf8(c.Got), kit::Utf8(c.Want));
}

// Linux tells "GAMES" from "Games", so a registered path must be matched to the real names before
// anything can be opened. The library file has to exist for that, hence the one-byte file.
TEST_F(ClientUtilsTest, GameFolderTakesTheCaseOnDisk)
{
    fs::create_directories(Native + "/Games/DemoCard");
    std::ofstream(Native + "/Games/DemoCard/libDemo.so") << "x";
    // Registered in another letter case, with "\" separators.
    Register(DemoClsId, App + "GAMES\\democard\\LIBDEMO.SO");
    const std::string gameDir = App + "Games\\DemoCard\\";
    EXPECT_EQ(kit::Utf8(GetInprocServerPath(DemoClsId)), kit::Utf8(gameDir + "libDemo.so"));
    EXPECT_EQ(kit::Utf8(GetGameDir(DemoClsId)), kit::Utf8(gameDir));

    // Each class id has its own picture folder below the game folder, with the big-room variants
    // in "BR". Apart from the library no file exists, so these paths come back even for missing
    // pictures.
    const std::string image = gameDir + "Image\\" + DemoClsId + "\\";
    struct
    {
        std::string Got, Want;
    } const cases[] = {
        {GetTableImagePath(DemoClsId), image + "Table.png"},
        {GetBigRoomTableImagePath(DemoClsId), image + "BR\\Table.png"},
        {GetTableGamingImagePath(DemoClsId), image + "TableGaming.png"},
        {GetBigRoomTableGamingImagePath(DemoClsId), image + "BR\\TableGaming.png"},
        {GetChairImagePath(DemoClsId), image + "Chair.png"},
        {GetBigRoomChairImagePath(DemoClsId), image + "BR\\Chair.png"},
        {GetRoomBgImagePath(DemoClsId), image + "RoomBg.png"},
        {GetBigRoomLogoImagePath(DemoClsId), image + "BR\\RoomLogo.png"},
        {GetReadyBtnImagePath(DemoClsId), image + "ReadyBtn.png"},
        {GetReadyBtnHoverImagePath(DemoClsId), image + "ReadyBtnHover.png"},
        {GetReadyImagePath(DemoClsId), image + "Ready.png"},
        {GetBigRoomReadyImagePath(DemoClsId), image + "BR\\Ready.png"},
        {GetLockImagePath(DemoClsId), image + "Lock.png"},
        {GetRushImageDir(DemoClsId), image + "Rush\\"},
        {GetRushImagePath(DemoClsId, "Level1.png"), image + "Rush\\Level1.png"},
        {GetRushImagePath(DemoClsId, "sub\\Level1.png"), image + "Rush\\sub\\Level1.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kit::Utf8(c.Got), kit::Utf8(c.Want));
}

// A well-formed id without a usable game folder still gets complete picture paths, only below
// "Skin\" instead of the game's folder.
TEST_F(ClientUtilsTest, UnregisteredOrOutsideGamesFallBackToTheSkinFolder)
{
    const std::string other = "{11111111-2222-3333-4444-555555555555}";
    EXPECT_EQ(GetInprocServerPath(other), "");
    EXPECT_EQ(GetGameDir(other), App + "Skin\\");
    EXPECT_EQ(GetTableImagePath(other), App + "Skin\\Image\\" + other + "\\Table.png");

    // A library registered outside the installation is not a game folder.
    Register(DemoClsId, "/usr/lib/libc.so.6");
    EXPECT_EQ(GetGameDir(DemoClsId), App + "Skin\\");
    // This path begins with the installation folder but climbs out of it: the first ".." leaves
    // Games, the second leaves the installation. Comparing the beginning of the text would not be
    // enough.
    Register(DemoClsId, App + "Games\\..\\..\\elsewhere\\lib.so");
    EXPECT_EQ(GetGameDir(DemoClsId), App + "Skin\\");
}

// An ill-formed id gives an empty path, not the skin fallback of an unknown but well-formed one.
// The near misses are a digit too few, a "Z" among the hexadecimal digits, a "\" for a dash, and
// missing braces. The last loop uses a good id, so there the empty result comes from the picture
// name alone. Subfolders as such are allowed, as "sub\Level1.png" shows in the test before.
TEST_F(ClientUtilsTest, TextThatIsNoClassIdNamesNoPath)
{
    const char *bad[] = {"", "Demo", "..\\..\\etc", "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A5}",
                         "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A5Z}", "{6A3F1C2E\\5B7D-4E91-A0C4-2D8E9F1B3A57}",
                         "6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57"};
    for (const char *id : bad) {
        EXPECT_EQ(GetInprocServerPath(id), "") << id;
        EXPECT_EQ(GetTableImagePath(id), "") << id;
        EXPECT_EQ(GetBigRoomLogoImagePath(id), "") << id;
        EXPECT_EQ(GetRushImageDir(id), "") << id;
        EXPECT_EQ(GetRushImagePath(id, "a.png"), "") << id;
    }
    // A rush picture name from a server never leaves the rush folder.
    for (const char *name : {"..\\..\\..\\Config.ini", "../x.png", "/etc/passwd", "", "a\\..\\..\\b.png"})
        EXPECT_EQ(GetRushImagePath(DemoClsId, name), "") << name;
}

TEST_F(ClientUtilsTest, UrlTable)
{
    // Stored in another letter case: the file is still found.
    std::ofstream(Native + "/URLS.INI") << "[URL]\r\nHomepage=  http://127.0.0.1:18080/Home.html \t\r\n"
                                           "Tips=http://127.0.0.1/t?a=1\r\nEmpty=\r\n[Other]\r\nRank=x\r\n";
    // The blanks and the tab around the stored value are trimmed.
    EXPECT_EQ(GetUrl("Homepage"), "http://127.0.0.1:18080/Home.html");
    // Only the first "=" separates key and value; the one in the query string stays.
    EXPECT_EQ(GetUrl("Tips"), "http://127.0.0.1/t?a=1");
    EXPECT_EQ(GetUrl("Empty"), "");
    EXPECT_EQ(GetUrl("Rank"), ""); // another section
    EXPECT_EQ(GetUrl("Missing"), "");
    // Read anew on every call.
    std::ofstream(Native + "/URLS.INI") << "[URL]\r\nTips=changed\r\n";
    EXPECT_EQ(GetUrl("Tips"), "changed");
    fs::remove(Native + "/URLS.INI");
    // A deleted file gives an empty address, not the one read last.
    EXPECT_EQ(GetUrl("Tips"), "");
}

TEST(ClientHttp, OnlyAWhole2xxAnswerCounts)
{
    kit::THttpServer server;
    auto answer = [&](const std::string &Path, kit::THttpAnswer A) { server.Answer(Path, std::move(A)); };
    answer("/ok", Answer(200, "版本=3"));
    answer("/empty", Answer(204, ""));
    answer("/404", Answer(404, "not found page"));
    answer("/500", Answer(500, "error page"));
    answer("/nolength", Answer(200, "no length", "-"));
    answer("/badlength", Answer(200, "abc", "12x"));
    // The server breaks off after 1000 of 4000 bytes. The part that did arrive must not be handed
    // out.
    answer("/cut", Answer(200, std::string(4000, 'a'), "", 1000));
    // The announced length is one byte over the limit while a single byte is sent, so the refusal
    // has to come from the header and not from counting received data.
    answer("/huge", Answer(200, "x", std::to_string(web::MaxTextBytes + 1), 1));
    server.Redirect("/moved", "/ok");
    struct
    {
        const char *Path;
        web::THttpResult Result;
        std::string Data;
    } const cases[] = {
        {"/ok", web::THttpResult::Ok, "版本=3"},
        {"/empty", web::THttpResult::Ok, ""},
        {"/moved", web::THttpResult::Ok, "版本=3"},
        {"/404", web::THttpResult::HttpStatus, ""},
        {"/500", web::THttpResult::HttpStatus, ""},
        {"/nolength", web::THttpResult::NoLength, ""},
        {"/badlength", web::THttpResult::BadLength, ""},
        {"/cut", web::THttpResult::ShortBody, ""},
        {"/huge", web::THttpResult::TooLarge, ""},
    };
    for (const auto &c : cases) {
        // The old content shows whether a failed fetch really empties the caller's string, as it
        // must for each failing row.
        std::string data = "stale";
        EXPECT_EQ(HttpGetText(server.Url(c.Path), data), c.Result) << c.Path;
        EXPECT_EQ(data, c.Data) << c.Path;
    }
    std::string data = "stale";
    // The address is refused for its scheme, before any status or length could matter.
    EXPECT_EQ(HttpGetText("file:///etc/passwd", data), web::THttpResult::BadUrl);
    EXPECT_EQ(data, "");
    // Stops the test here if nothing was logged, because front() on an empty log is undefined.
    ASSERT_FALSE(server.Log().empty());
    EXPECT_EQ(server.Log().front().Header("User-Agent"), "Project1.exe");
}

// The answer is held back for 5000 ms, longer than either timeout set here, so the fetch must give
// up by itself. The timeouts outlive the call and are put back at once, or later fetches would run
// with 150 ms.
TEST(ClientHttp, ASilentServerTimesOut)
{
    kit::THttpServer server;
    server.Answer("/slow", Answer(200, "late", "", -1, 5000));
    SetHttpTextTimeouts(2000, 150);
    std::string data = "stale";
    web::THttpResult result = HttpGetText(server.Url("/slow"), data);
    SetHttpTextTimeouts(15000, 30000);
    EXPECT_EQ(result, web::THttpResult::TimedOut);
    EXPECT_EQ(data, "");
}

// Each byte becomes two upper-case hexadecimal digits, so the three-byte text gives six. That text
// is built with an explicit length because it starts with a zero byte, where a plain C string
// would end.
TEST_F(ClientUtilsTest, RememberedPasswordCodec)
{
    EXPECT_EQ(EncryptString(""), "");
    EXPECT_EQ(DecryptString(""), "");
    for (std::string text : {std::string("a"), std::string("0123456789ABCDEF0123456789ABCDEF"),
                             std::string("密码 with blanks"), std::string("\0\x01\xFF", 3)}) {
        std::string hex = EncryptString(text);
        ASSERT_EQ(hex.size(), text.size() * 2) << kit::Utf8(text);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        EXPECT_NE(hex, "");
        EXPECT_EQ(DecryptString(hex), text);
    }
    // The key is this installation's own secret, readable by its owner only.
    EXPECT_EQ(FileMode(win::ToNativePath("游戏大厅") + "/RememberKey.dat"), 0600u);
}

// The number of rounds is the time divided by 100, rounded up: 100 ms is one round, 101 ms already
// two, and 0 ms none at all.
TEST(ClientWait, RoundsOfOneHundredMilliseconds)
{
    kit::ResetUiThread();
    std::vector<uint32_t> sleeps;
    // The recorder takes the place of real sleeping, so the test costs no time. It holds a
    // reference to the local vector and must be removed before the test returns.
    SetWaitSleeper([&](uint32_t Ms) { sleeps.push_back(Ms); });
    struct
    {
        uint32_t Ms;
        size_t Rounds;
    } const cases[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {150, 2}, {1000, 10}};
    for (const auto &c : cases) {
        sleeps.clear();
        WaitWithMessages(c.Ms);
        EXPECT_EQ(sleeps.size(), c.Rounds) << c.Ms;
    }
    // Messages posted meanwhile are handled by the wait.
    int handled = 0;
    // ForceQueue queues the call even on the main thread, so it can run only once the wait pumps
    // messages. 50 ms is one round, which is enough.
    vcl::TThread::ForceQueue(nullptr, [&] { ++handled; });
    WaitWithMessages(50);
    EXPECT_EQ(handled, 1);
    SetWaitSleeper(nullptr);
}

TEST(ClientFont, FontToRecord)
{
    vcl::TFont font;
    font.SetName("宋体");
    font.SetSize(12);
    font.SetColor(0x0000FF);
    font.SetStyle({vcl::fsBold, vcl::fsUnderline});
    zu::TChatFontStyle rec;
    // Set beforehand to show that FontToRecord clears the flags the font lacks and doesn't merely
    // add the ones it has.
    rec.Italic = 1;
    FontToRecord(&font, rec);
    EXPECT_EQ(rec, (zu::TChatFontStyle{"宋体", 0x0000FF, 12, 1, 0, 1, 0}));
}

// Records what the tip and system lines do to the chat box.
class RecordingTextBox : public IChatTextBox
{
public:
    // One entry per call in the order received, so a test checks the sequence as well as the
    // arguments.
    std::vector<std::string> Calls;
    // Makes SelectToEnd throw after it has logged "caret", so the log still shows the attempt.
    bool CaretFails = false;
    void BeginUpdate() override { Calls.push_back("begin"); }
    void EndUpdate() override { Calls.push_back("end"); }
    void SetReadOnly(bool Value) override { Calls.push_back(Value ? "readonly" : "writable"); }
    void SelectToEnd() override
    {
        Calls.push_back("caret");
        if (CaretFails)
            throw vcl::Exception("caret");
    }
    void SetTextStyle(const std::string &Font, int Size, uint32_t Color, int Style) override
    {
        Calls.push_back("style " + Font + " " + std::to_string(Size) + " " + std::to_string(Color) + " " +
                        std::to_string(Style));
    }
    void SetNewestTextStyle(const std::string &Font, int Size, uint32_t Color, int Style) override
    {
        Calls.push_back("newest " + Font + " " + std::to_string(Size) + " " + std::to_string(Color) +
                        " " + std::to_string(Style));
    }
    void InsertString(const std::string &Text) override { Calls.push_back("text " + Text); }
    void InsertLink(const std::string &Text, const std::string &Link) override
    {
        Calls.push_back("link " + Text + " -> " + Link);
    }
    void InsertPicture(vcl::TPicture *, const std::string &Name) override { Calls.push_back("picture " + Name); }
};

TEST(ClientChatLines, TipsAndSystemText)
{
    using V = std::vector<std::string>;
    RecordingTextBox box;
    // Without text the box isn't touched, not even by a begin and end pair.
    AppendTipText(&box, Tip(10, 0x112233, 1, 1, "", ""));
    EXPECT_TRUE(box.Calls.empty());

    AppendTipText(&box, Tip(10, 0x112233, 1, 1, "", "hi"));
    // 0x112233 is 1122867 in decimal. The style number adds 1 for bold and 4 for underline, so
    // both together give 5.
    EXPECT_EQ(box.Calls, (V{"begin", "writable", "caret", "style 宋体 10 1122867 5", "text \rhi\r", "readonly", "end"}));

    box.Calls.clear();
    box.CaretFails = true; // ignored: the line still goes in
    // A link is inserted first and styled afterwards through SetNewestTextStyle, the reverse of
    // plain text. The failing caret must not skip "readonly" and "end", or the box would stay
    // writable and in its update.
    AppendTipText(&box, Tip(9, 5, 0, 1, "http://x/", "go"));
    EXPECT_EQ(box.Calls,
              (V{"begin", "writable", "caret", "link \rgo\r -> http://x/", "newest 宋体 9 5 4", "readonly", "end"}));

    box.Calls.clear();
    AppendSystemText(&box, "");
    EXPECT_TRUE(box.Calls.empty());
    AppendSystemText(&box, "notice"); // no system data module: no sign picture, the text follows
    // A system line has a line break only behind it, where a tip has one on both sides.
    EXPECT_EQ(box.Calls, (V{"begin", "writable", "caret", "style 宋体 14 255 1", "text notice\r", "readonly", "end"}));
}

TEST(ClientQuit, QuitApplicationActsOnce)
{
    kit::ResetUiThread();
    // The flag is global, so the test sets its own starting point here and clears it again at the
    // end.
    Quitting = false;
    QuitApplication();
    EXPECT_TRUE(Quitting);
    vcl::Application->ProcessMessages(); // the loop's next turn ends it
    EXPECT_TRUE(vcl::Application->Terminated());
    // Takes back the termination but leaves Quitting set. If the second QuitApplication acted,
    // Terminated would become true again in the message turn that follows.
    vcl::Application->Reset();
    QuitApplication(); // already quitting: nothing
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(vcl::Application->Terminated());
    Quitting = false;
}

TEST(ClientOpenUrl, BlankDoesNothingAndTheHomePageTakesTheRest)
{
    std::vector<std::string> opened;
    // Stands in for the home page and logs address and mode; true tells the caller that the
    // address was taken.
    HomepageNavigator = [&](const std::string &Url, bool Background) {
        opened.push_back(Url + (Background ? " bg" : " fg"));
        return true;
    };
    OpenUrlInHomepage("   \t", false);
    EXPECT_TRUE(opened.empty());
    // The blanks around the address are gone when the navigator gets it, and the background flag
    // passes through unchanged.
    OpenUrlInHomepage(" http://127.0.0.1/a ", true);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/a bg"}));
    // The navigator refers to the local vector, so it must not stay set after the test.
    HomepageNavigator = nullptr;
}

} // namespace
