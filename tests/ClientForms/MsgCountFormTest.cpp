// The message count against a loopback web server the test starts: no fetch
// before the log-in, the count and its event, the five-second retry after
// an empty or failed answer and the five-minute wait after any other, the
// answers that are no count, and a server that never answers, which holds
// up neither the interface thread nor the form's end.
#include <fstream>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "DemoWebServer.h"
#include "FormsKit.h"
#include "HttpServer.h"
#include "MsgCountFrm.h"
#include "Pump.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;

namespace {

class MsgCount : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        SetUrl(Server.Url("/count"));
    }
    void TearDown() override
    {
        Form.reset();
        SetHttpTextTimeouts(15000, 30000);
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }
    void SetUrl(const std::string &Url)
    {
        std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nGetMsgCount=" << Url << "\r\n";
    }
    void Open(uint32_t UserId)
    {
        Form = std::make_unique<TFormMsgCount>(nullptr);
        Form->OnMsgCount = [this](TObject *) { Counts.push_back(Form->MsgCount); };
        Form->UserId = UserId;
        if (UserId)
            Form->RequestMsgCount();
    }
    // Until the fetch under way has been handed over (bounded).
    bool Delivered()
    {
        return kit::PumpUntil([&] { return !Form->Fetcher()->Busy(); });
    }
    void Answer(const std::string &Body)
    {
        kit::THttpAnswer a;
        a.Body = Body;
        a.ContentType = "text/plain";
        Server.Answer("/count", a);
    }
    // Runs the check timer once more, Ms later.
    void Check(uint32_t Ms)
    {
        Clock.Advance(Ms);
        Pump();
    }

    kit::THttpServer Server;
    std::unique_ptr<TFormMsgCount> Form;
    std::vector<int> Counts;

private:
    std::string FOldInstall;
};

TEST_F(MsgCount, NothingIsFetchedBeforeTheLogIn)
{
    Answer("3");
    Open(0);
    for (int i = 0; i < 3; ++i)
        Check(TFormMsgCount::CheckInterval);
    EXPECT_FALSE(Form->Fetcher()->Busy());
    EXPECT_EQ(Server.Count("/count"), 0);
}

TEST_F(MsgCount, TheCountOfTheUserArrivesAndIsFetchedAgainAfterFiveMinutes)
{
    Answer(" 12\r\n");
    Open(10001);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(Counts, std::vector<int>{12});
    ASSERT_EQ(Server.Log().size(), 1u);
    EXPECT_EQ(Server.Log()[0].Target, "/count?UserID=10001");

    Answer("13");
    // every check within the five minutes asks nothing
    for (uint32_t t = TFormMsgCount::CheckInterval; t <= TFormMsgCount::FetchInterval; t += TFormMsgCount::CheckInterval)
        Check(TFormMsgCount::CheckInterval);
    EXPECT_EQ(Server.Count("/count"), 1);
    Check(TFormMsgCount::CheckInterval);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(Server.Count("/count"), 2);
    EXPECT_EQ(Counts, (std::vector<int>{12, 13}));
}

TEST_F(MsgCount, AnswersThatAreNoCountKeepTheOldOne)
{
    struct Case
    {
        const char *Body;
        int Status;
        bool Retry; // asked again at the next check (nothing counted as fetched)
    } cases[] = {
        {"", 200, true},           // empty: again in 5 s
        {"", 500, true},           // a failed fetch
        {"abc", 200, false},       // not a number: again only in 5 min
        {"-4", 200, false},        // no negative counts
        {"99999999999", 200, false}, // beyond any count
        {"7 8", 200, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Body);
        kit::THttpAnswer a;
        a.Body = c.Body;
        a.Status = c.Status;
        Server.Answer("/count", a);
        Open(5);
        Form->MsgCount = 3;
        ASSERT_TRUE(Delivered());
        const int asked = Server.Count("/count");
        Check(TFormMsgCount::CheckInterval);
        ASSERT_TRUE(Delivered());
        EXPECT_EQ(Server.Count("/count"), c.Retry ? asked + 1 : asked);
        EXPECT_EQ(Form->MsgCount, 3);
        EXPECT_TRUE(Counts.empty());
        Form.reset();
    }
    int32_t n = -1;
    EXPECT_TRUE(ParseMsgCount("2147483647", n));
    EXPECT_EQ(n, INT32_MAX);
    EXPECT_FALSE(ParseMsgCount("2147483648", n));
    EXPECT_FALSE(ParseMsgCount("0x10", n));
    EXPECT_FALSE(ParseMsgCount(" ", n));
}

TEST_F(MsgCount, ASilentServerHoldsUpNeitherTheInterfaceNorTheFormsEnd)
{
    // the time-outs are far beyond the test's bounds: only cutting the
    // fetch can end it in time
    SetHttpTextTimeouts(600000, 600000);
    kit::THttpAnswer slow;
    slow.Body = "5";
    slow.DelayMs = 600000;
    Server.Answer("/count", slow);
    Open(7);
    ASSERT_TRUE(kit::WaitUntil([&] { return Server.Count("/count") == 1; }));
    EXPECT_TRUE(Form->Fetcher()->Busy());
    // the interface goes on: its timer runs, and a second request waits
    for (int i = 0; i < 3; ++i)
        Check(TFormMsgCount::CheckInterval);
    EXPECT_EQ(Server.Count("/count"), 1);
    EXPECT_TRUE(Counts.empty());
    Form.reset(); // cuts the fetch
    EXPECT_TRUE(Counts.empty());
}

TEST_F(MsgCount, ADeadAddressLeavesTheCountAndIsAskedAgain)
{
    SetUrl("http://127.0.0.1:1/count");
    Open(7);
    Form->MsgCount = 4;
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(Form->MsgCount, 4);
    EXPECT_TRUE(Counts.empty());
    // nothing was fetched: the next check asks again, here where a server
    // answers, and not five minutes later
    SetUrl(Server.Url("/count"));
    Answer("9");
    Check(TFormMsgCount::CheckInterval);
    ASSERT_TRUE(Delivered());
    EXPECT_EQ(Server.Count("/count"), 1);
    EXPECT_EQ(Counts, std::vector<int>{9});
}

TEST_F(MsgCount, TheDemoWebServersCountChangesFromOneFetchToTheNext)
{
    demo::TDemoWebServer site(GH_DEMO_SITE_DIR);
    std::string error;
    ASSERT_TRUE(site.Start(0, error)) << error;
    SetUrl("http://127.0.0.1:" + std::to_string(site.Port()) + demo::MsgCountPath);
    Open(10001);
    ASSERT_TRUE(Delivered());
    ASSERT_EQ(Counts.size(), 1u);
    for (uint32_t t = 0; t <= TFormMsgCount::FetchInterval; t += TFormMsgCount::CheckInterval)
        Check(TFormMsgCount::CheckInterval);
    ASSERT_TRUE(Delivered());
    ASSERT_EQ(Counts.size(), 2u);
    EXPECT_EQ(Counts[1], Counts[0] + 1);
}

} // namespace
