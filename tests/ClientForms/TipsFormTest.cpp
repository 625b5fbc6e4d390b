// The tips: the script's lines and sections as a table, hostile scripts
// (no crash, no link that the browser route would not take), the choice of a
// game's tip and the turn of public and game tips, and the fetch on the
// worker against a loopback web server the test starts, again only after ten
// minutes of the fake clock; the demo web server's own script.
#include <fstream>

#include <gtest/gtest.h>

#include "DemoWebServer.h"
#include "FormsKit.h"
#include "HttpServer.h"
#include "Pump.h"
#include "RecordingLauncher.h"
#include "TestUtil.h"
#include "TipsFrm.h"
#include "win/WinFiles.h"
#include "win/WinShell.h"

using namespace vcl;
using namespace formstest;

namespace {

// ParseTipLine gets an item that already holds a text, and a refused row is compared with a
// default-made TTipsItem. The parser therefore has to reset its target even when it returns false.
TEST(TipsScript, ContentLinesSplitIntoSevenFields)
{
    struct Case
    {
        const char *Line;
        bool Ok;
        TTipsItem Want;
    } cases[] = {
        {"-1|12|255|1|0|http://127.0.0.1/a.html|按F1查看帮助", true,
         {"-1", 12, 255, 1, 0, "http://127.0.0.1/a.html", "按F1查看帮助"}},
        {"{AB}|9|0|0|1||文字", true, {"{AB}", 9, 0, 0, 1, "", "文字"}},
        // numbers that are none read as 0
        {"101|x|y|z|w||t", true, {"101", 0, 0, 0, 0, "", "t"}},
        // six or eight fields: an entry with an empty text
        {"-1|9|0|0|0|文字", false, {}},
        {"-1|9|0|0|0||文字|多余", false, {}},
        {"", false, {}},
        // a link the browser route refuses is dropped, the tip stays
        {"-1|9|0|0|0|javascript:alert(1)|点我", true, {"-1", 9, 0, 0, 0, "", "点我"}},
        {"-1|9|0|0|0|file:///etc/passwd|点我", true, {"-1", 9, 0, 0, 0, "", "点我"}},
        {"-1|9|0|0|0|xdg-open --help|点我", true, {"-1", 9, 0, 0, 0, "", "点我"}},
        {"-1|9|0|0|0|HTTPS://127.0.0.1/x|点我", true, {"-1", 9, 0, 0, 0, "HTTPS://127.0.0.1/x", "点我"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kit::Utf8(c.Line));
        TTipsItem t;
        t.Text = "old";
        EXPECT_EQ(ParseTipLine(c.Line, t), c.Ok);
        EXPECT_EQ(t.Game, c.Want.Game);
        EXPECT_EQ(t.FontSize, c.Want.FontSize);
        EXPECT_EQ(t.Color, c.Want.Color);
        EXPECT_EQ(t.Bold, c.Want.Bold);
        EXPECT_EQ(t.Underline, c.Want.Underline);
        EXPECT_EQ(t.Link, c.Want.Link);
        EXPECT_EQ(t.Text, c.Want.Text);
    }
}

// The expected sizes fit a count cut to 16 bits and then capped at 256: 65538 - 65536 gives 2,
// while -1 becomes 65535 and so 256. Text that is no number counts as 0.
TEST(TipsScript, SectionCountsAreCappedAndMissingEntriesEmpty)
{
    struct Case
    {
        const char *Count;
        size_t Want;
    } cases[] = {{"3", 3}, {"300", 256}, {"-1", 256}, {"65538", 2}, {"abc", 0}, {"", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Count);
        TTipsScript s;
        // Content1 is missing between two filled entries, so a list of 3 must keep the gap at
        // index 1 and not move the third tip up.
        s.LoadScript(std::string("[CardGame]\r\nTotalCount=") + c.Count +
                     "\r\nContent0=-1|9|0|0|0||第一条\r\nContent2=-1|9|0|0|0||第三条\r\n");
        ASSERT_EQ(s.CardGameTips.size(), c.Want);
        if (c.Want >= 3) {
            EXPECT_EQ(s.CardGameTips[0].Text, "第一条");
            EXPECT_EQ(s.CardGameTips[1].Text, ""); // no such line
            EXPECT_EQ(s.CardGameTips[2].Text, "第三条");
        }
        if (c.Want == 256) {
            EXPECT_EQ(s.CardGameTips[255].Text, "");
        }
        EXPECT_TRUE(s.PublicTips.empty());
        EXPECT_TRUE(s.BattleGameTips.empty());
    }
}

TEST(TipsScript, ANewScriptReplacesTheOld)
{
    TTipsScript s;
    s.LoadScript("[Public]\r\nTotalCount=1\r\nContent0=-1|9|0|0|0||旧\r\n");
    // This script has no [Public] section at all, so loading it has to empty that list too.
    s.LoadScript("[CardGame]\r\nTotalCount=1\r\nContent0=-1|9|0|0|0||新\r\n");
    EXPECT_TRUE(s.PublicTips.empty());
    ASSERT_EQ(s.CardGameTips.size(), 1u);
    EXPECT_EQ(s.CardGameTips[0].Text, "新");
}

TEST(TipsScript, HostileScriptsLoadWithoutHarm)
{
    std::string huge(200000, 'x');
    // Built as std::string so that the leading NUL bytes count as data. The third script is loaded
    // again by its index below, so keep its place when adding more.
    const std::string scripts[] = {
        std::string(3, '\0') + "[Public]\r\nTotalCount=2\r\nContent0=" + huge + "\r\n",
        "[Public]\r\nTotalCount=2147483647\r\nContent0=||||||\r\nContent1=" + std::string(5000, '|') + "\r\n",
        "[CardGame]\r\nTotalCount=1\r\nContent0=-1|-2147483648|-1|999|-7|http://a\x01\x02|\xFF\xFE\x81\r\n",
        "[[[[\r\n=\r\n==\r\n[CardGame\r\nTotalCount=1\r\n",
        std::string(100000, '['),
    };
    for (const std::string &text : scripts) {
        TTipsScript s;
        s.LoadScript(text);
        EXPECT_LE(s.PublicTips.size(), TTipsScript::MaxTips);
        for (const TTipsItemAry *list : {&s.PublicTips, &s.BattleGameTips, &s.CardGameTips})
            for (const TTipsItem &t : *list) {
                // Loading keeps a link only if the browser route accepts it, so code that shows
                // tips meets either such a link or an empty one.
                EXPECT_TRUE(t.Link.empty() || win::IsBrowsableUrl(t.Link)) << kit::Utf8(t.Link);
                // what a pane gets is held to what it can show
                const TTipText shown = TipText(t);
                EXPECT_GE(shown.Size, 6);
                EXPECT_LE(shown.Size, 36);
                EXPECT_LE(shown.Color, 0xFFFFFFu);
            }
    }
    // an entry whose fields are all hostile still keeps its text, plain
    TTipsScript s;
    s.LoadScript(scripts[2]);
    ASSERT_EQ(s.CardGameTips.size(), 1u);
    EXPECT_EQ(s.CardGameTips[0].Link, "");
    // The script asks for size -2147483648 and gets 9, not the lower bound 6: the value is
    // replaced, not moved to the nearest limit.
    EXPECT_EQ(TipText(s.CardGameTips[0]).Size, 9);
}

TEST(TipsScript, ALinkOpensOnlyThroughTheBrowserRoute)
{
    kit::RecordingLauncher launcher;
    EXPECT_FALSE(OpenTipLink("javascript:alert(1)"));
    EXPECT_FALSE(OpenTipLink("file:///etc/passwd"));
    EXPECT_FALSE(OpenTipLink("-e http://127.0.0.1/"));
    // The false results alone would not show that nothing was started.
    EXPECT_TRUE(launcher.Calls.empty());
    EXPECT_TRUE(OpenTipLink("http://127.0.0.1:18080/RegVip.html"));
    ASSERT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(launcher.Calls[0].Args.back(), "http://127.0.0.1:18080/RegVip.html");
}

// The search begins at the index Random gives, takes the first entry for that game or for -1 (all
// games), and wraps round at the end. For {a} from 3 it passes A2, A1 and B1 and stops at ALL.
TEST(TipsScript, AGameTipIsTheFirstMatchFromARandomStart)
{
    TTipsScript s;
    s.LoadScript("[CardGame]\r\nTotalCount=4\r\n"
                 "Content0={A}|9|0|0|0||A1\r\nContent1={B}|9|0|0|0||B1\r\n"
                 "Content2=-1|9|0|0|0||ALL\r\nContent3={A}|9|0|0|0||A2\r\n"
                 "[BattleGame]\r\nTotalCount=2\r\nContent0=101|9|0|0|0||B101\r\nContent1=1010|9|0|0|0||B1010\r\n");
    struct Case
    {
        const char *Game;
        uint32_t Start;
        const char *Want;
    } cases[] = {{"{A}", 0, "A1"},  {"{A}", 1, "ALL"}, {"{A}", 3, "A2"}, {"{B}", 0, "B1"},
                 {"{B}", 2, "ALL"}, {"{C}", 0, "ALL"}, {"{a}", 3, "ALL"}}; // ids match exactly
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Game) + " from " + std::to_string(c.Start));
        // Random gets the length of the list, here 4, and its answer is the start index. The
        // lambda refers to c, so it is good for this round of the loop only.
        s.Random = [&](uint32_t N) {
            EXPECT_EQ(N, 4u);
            return c.Start;
        };
        TTipsItem t;
        ASSERT_TRUE(s.GetCardTip(c.Game, t));
        EXPECT_EQ(t.Text, c.Want);
    }
    // Replaces the lambda above before anything else draws a number: its c is gone, and it expects
    // a list of 4 while the battle list has 2.
    s.Random = [](uint32_t) { return 0u; };
    TTipsItem t;
    // From index 0 the search meets 101 first and passes it, as ids are compared whole; likewise
    // 10 matches neither entry, though both begin with it.
    ASSERT_TRUE(s.GetBattleTip(1010, t));
    EXPECT_EQ(t.Text, "B1010");
    EXPECT_FALSE(s.GetBattleTip(10, t));
    EXPECT_FALSE(s.GetPublicTip(t)); // no public list
}

TEST(TipsScript, OnlyOtherGamesTipsGiveNone)
{
    TTipsScript s;
    s.LoadScript("[CardGame]\r\nTotalCount=2\r\nContent0={A}|9|0|0|0||A\r\nContent1={B}|9|0|0|0||B\r\n");
    TTipsItem t;
    // Random is not replaced here, so the start may differ from call to call; from either entry
    // the search has to give up after one round.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(s.GetCardTip("{C}", t));
}

// Points the install directory at the test's own folder, where Urls.ini names the loopback server,
// so a form made afterwards fetches from there. Each test makes the form itself, once the address
// is in place.
class TipsForm : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        SetUrl(Server.Url("/tips"));
    }
    void TearDown() override
    {
        // The form goes while its server and folder still stand; the base is taken down last.
        Form.reset();
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }
    void SetUrl(const std::string &Url)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a form reads it. The whole file is replaced, with any other key in it.
        std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nTips=" << Url << "\r\n";
    }
    void Answer(const std::string &Body, int Status = 200)
    {
        kit::THttpAnswer a;
        a.Body = Body;
        a.Status = Status;
        Server.Answer("/tips", a);
    }
    // Needs a form. True means only that the fetcher is idle again, which a failed fetch reaches
    // as well.
    bool Delivered()
    {
        return kit::PumpUntil([&] { return !Form->Fetcher()->Busy(); });
    }
    void Check(uint32_t Ms)
    {
        Clock.Advance(Ms);
        Pump();
    }

    kit::THttpServer Server;
    std::unique_ptr<TFormTips> Form;

private:
    std::string FOldInstall;
};

const char GScript[] = "[Public]\r\nTotalCount=1\r\nContent0=-1|9|0|0|0||公共提示\r\n"
                       "[CardGame]\r\nTotalCount=1\r\nContent0={DEMO}|9|255|1|0||牌类提示\r\n"
                       "[BattleGame]\r\nTotalCount=1\r\nContent0=101|9|0|0|0||对战提示\r\n";

TEST_F(TipsForm, TheScriptIsFetchedAtOnceAndAgainOnlyAfterTenMinutes)
{
    // Set before the form is made, because making it already leads to the first request.
    Answer(GScript);
    Form = std::make_unique<TFormTips>(nullptr);
    ASSERT_TRUE(kit::PumpUntil([&] { return Form->Script().CardGameTips.size() == 1; }));
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(Server.Count("/tips"), 1);

    // public first, then the game's, in turn
    TTipsItem t;
    const char *want[] = {"公共提示", "牌类提示", "公共提示", "牌类提示"};
    for (const char *w : want) {
        ASSERT_TRUE(Form->GetCardGameTip("{DEMO}", t));
        EXPECT_EQ(t.Text, w);
    }
    // Four card tips were taken, an even number, so the public tip is due here whether or not the
    // two kinds share one turn.
    ASSERT_TRUE(Form->GetBattleGameTip(101, t));
    EXPECT_EQ(t.Text, "公共提示");
    ASSERT_TRUE(Form->GetBattleGameTip(101, t));
    EXPECT_EQ(t.Text, "对战提示");

    Answer("[Public]\r\nTotalCount=1\r\nContent0=-1|9|0|0|0||新的提示\r\n");
    // Moves the clock by FetchInterval, rounded up to whole checks, and still sees one request;
    // the fetch comes with the check after that.
    for (uint32_t t2 = 0; t2 < TFormTips::FetchInterval; t2 += TFormTips::CheckInterval)
        Check(TFormTips::CheckInterval);
    EXPECT_EQ(Server.Count("/tips"), 1);
    Check(TFormTips::CheckInterval);
    // The server can count the request before the form has its answer, so the wait also needs the
    // fetcher idle before the script is read.
    ASSERT_TRUE(kit::PumpUntil([&] { return Server.Count("/tips") == 2 && !Form->Fetcher()->Busy(); }));
    ASSERT_EQ(Form->Script().PublicTips.size(), 1u);
    EXPECT_EQ(Form->Script().PublicTips[0].Text, "新的提示");
    EXPECT_TRUE(Form->Script().CardGameTips.empty());
}

TEST_F(TipsForm, AFailedFetchKeepsTheScriptAndWaitsItsTenMinutes)
{
    Answer(GScript);
    Form = std::make_unique<TFormTips>(nullptr);
    ASSERT_TRUE(kit::PumpUntil([&] { return Form->Script().PublicTips.size() == 1; }));
    ASSERT_TRUE(Delivered());
    Answer("", 500);
    Clock.Advance(TFormTips::FetchInterval);
    Check(TFormTips::CheckInterval);
    ASSERT_TRUE(kit::PumpUntil([&] { return Server.Count("/tips") == 2 && !Form->Fetcher()->Busy(); }));
    EXPECT_EQ(Form->Script().PublicTips.size(), 1u);
    // no fetch again at the next check
    Check(TFormTips::CheckInterval);
    // A failure starts the wait anew just as a success does, so a server in trouble is not asked
    // at every check.
    EXPECT_EQ(Server.Count("/tips"), 2);
}

TEST_F(TipsForm, NoAddressNoFetchAndNoTips)
{
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nOther=x\r\n";
    Form = std::make_unique<TFormTips>(nullptr);
    Clock.Advance(TFormTips::FetchInterval);
    Check(TFormTips::CheckInterval);
    EXPECT_FALSE(Form->Fetcher()->Busy());
    EXPECT_EQ(Server.Count("/tips"), 0);
    TTipsItem t;
    EXPECT_FALSE(Form->GetCardGameTip("{DEMO}", t));
    // Public and game tips take turns, so two calls try both sides.
    EXPECT_FALSE(Form->GetCardGameTip("{DEMO}", t));
}

TEST_F(TipsForm, TheDemoWebServerServesAScriptWithTipsForEveryKind)
{
    demo::TDemoWebServer site(GH_DEMO_SITE_DIR);
    std::string error;
    // Port 0 lets the system pick a free one, which Port() then tells, so the address can only be
    // written after the start.
    ASSERT_TRUE(site.Start(0, error)) << error;
    SetUrl("http://127.0.0.1:" + std::to_string(site.Port()) + "/TipsScript.ini");
    Form = std::make_unique<TFormTips>(nullptr);
    ASSERT_TRUE(kit::PumpUntil([&] { return !Form->Script().CardGameTips.empty(); }));
    const TTipsScript &s = Form->Script();
    EXPECT_FALSE(s.PublicTips.empty());
    EXPECT_FALSE(s.BattleGameTips.empty());
    bool linked = false;
    for (const TTipsItemAry *list : {&s.PublicTips, &s.BattleGameTips, &s.CardGameTips})
        for (const TTipsItem &t : *list) {
            EXPECT_FALSE(t.Text.empty());
            linked = linked || !t.Link.empty();
        }
    EXPECT_TRUE(linked);
}

} // namespace
