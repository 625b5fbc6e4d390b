// The web auto-login's expansion: the placeholders with and without a
// random id, the random array's rules, credentials only into https
// addresses, and the thread path against a loopback https server, including
// a thread that outlives its manager; the demo web server's endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ClientUtils.h"
#include "DemoWebServer.h"
#include "HttpServer.h"
#include "WebAutoLoginMgr.h"
#include "ZuEncrypt.h"
#include "vcl/Thread.h"

namespace {

const TAutoLoginAccount Player{10086, "0123456789ABCDEF0123456789ABCDEF"};
// Positions 1..20: the id is characters 11..30 of the answer.
const std::string FirstTwenty = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20";
const std::string Marker = "<!-DATA-!>";

// A random-array answer whose 400 characters run through the alphabet.
std::string RandomArray(size_t Characters = 400, bool WithMarker = true)
{
    std::string a = WithMarker ? Marker : std::string(10, '#');
    for (size_t i = 0; i < Characters; ++i)
        a += static_cast<char>('A' + i % 26);
    return a;
}

const std::string FirstId = RandomArray().substr(10, 20);

// A fetch that answers Answer (or fails for an empty one) and records the
// addresses it was asked for.
struct TFetchRecorder
{
    std::string Answer;
    std::vector<std::string> Asked;
    TAutoLoginFetch Fetch()
    {
        return [this](const std::string &Url, std::string &Data) {
            Asked.push_back(Url);
            Data = Answer;
            return !Answer.empty();
        };
    }
};

TEST(WebAutoLogin, ExpansionTable)
{
    const std::string user = "10086", digest = Player.PasswordDigest;
    const std::string encUser = zu::EncryptToHex(user, FirstId), encDigest = zu::EncryptToHex(digest, FirstId);
    struct Case
    {
        std::string Url;
        std::string Answer; // the random array served
        std::string Expected;
    } cases[] = {
        // without a random id: the values as they are
        {"https://w.test/a?u={UserID}&p={Password}", "", "https://w.test/a?u=" + user + "&p=" + digest},
        {"  https://w.test/a?u={userid}&p={PASSWORD}\t", "", "https://w.test/a?u=" + user + "&p=" + digest},
        {"HTTPS://w.test/?u={UserID}&again={UserID}", "", "HTTPS://w.test/?u=" + user + "&again={UserID}"},
        {"http://w.test/plain.html", "", "http://w.test/plain.html"},
        // credentials never go into an address that is not https
        {"http://w.test/a?u={UserID}", "", ""},
        {"http://w.test/a?p={Password}&r={RandomID}", RandomArray(), ""},
        {"ftp://w.test/a?u={UserID}", "", ""},
        // with a random id: the id, the user text and the digest encrypted
        {"https://w.test/a?r={RandomID}&u={UserID}&p={Password}", RandomArray(),
         "https://w.test/a?r=" + FirstId + "&u=" + encUser + "&p=" + encDigest},
        {"https://w.test/a?r={randomid}&u={UserID}", RandomArray(), "https://w.test/a?r=" + FirstId + "&u=" + encUser},
        // a random id alone is no secret: http may carry it
        {"http://w.test/a?r={RandomID}", RandomArray(), "http://w.test/a?r=" + FirstId},
        // 410 characters without the marker are accepted, 409 are not
        {"https://w.test/a?r={RandomID}", RandomArray(400, false),
         "https://w.test/a?r=" + RandomArray(400, false).substr(10, 20)},
        {"https://w.test/a?r={RandomID}&u={UserID}", RandomArray(399, false), ""},
        // a failed fetch fails the whole address
        {"https://w.test/a?r={RandomID}&u={UserID}", "", ""},
    };
    for (const Case &c : cases) {
        TFetchRecorder fetch{c.Answer, {}};
        EXPECT_EQ(ExpandAutoLoginUrl(c.Url, FirstTwenty, Player, fetch.Fetch()), c.Expected) << c.Url;
    }
}

TEST(WebAutoLogin, TheRandomArrayComesFromTheAddressBeforeItsQuery)
{
    TFetchRecorder fetch{RandomArray(), {}};
    std::string id;
    const std::string url = ExpandAutoLoginUrl("https://w.test/login/go.aspx?r={RandomID}&u={UserID}&x=?", FirstTwenty,
                                               Player, fetch.Fetch(), &id);
    EXPECT_EQ(fetch.Asked, (std::vector<std::string>{"https://w.test/login/go.aspx"}));
    EXPECT_EQ(id, FirstId);
    // the user text is hexadecimal, two digits per ciphertext byte
    const std::string userText = url.substr(url.find("&u=") + 3, url.find("&x=") - url.find("&u=") - 3);
    EXPECT_EQ(userText.size(), 2 * std::string("10086").size());
    EXPECT_EQ(userText.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(userText, "10086");
}

TEST(WebAutoLogin, PickRule)
{
    const std::string answer = RandomArray();
    const std::string last20 = "381,382,383,384,385,386,387,388,389,390,391,392,393,394,395,396,397,398,399,400";
    EXPECT_EQ(PickRandomId(answer, FirstTwenty), FirstId);
    EXPECT_EQ(PickRandomId(answer, last20), answer.substr(390, 20));
    EXPECT_EQ(PickRandomId(answer, "5"), "E");
    for (const char *bad : {"0", "401", "x", "1,,2", "1,2,", "-1", " 3", "99999"})
        EXPECT_EQ(PickRandomId(answer, bad), "") << bad;
    // the marker with fewer characters: a position beyond the end fails
    EXPECT_EQ(PickRandomId(Marker + "ABC", "3"), "C");
    EXPECT_EQ(PickRandomId(Marker + "ABC", "4"), "");
    // neither the marker nor 410 characters
    EXPECT_EQ(PickRandomId(std::string(411, 'a'), "1"), "");
    EXPECT_EQ(PickRandomId("", FirstTwenty), "");
}

class AutoLoginManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vcl::SetMainThread();
        Mgr = std::make_unique<TWebAutoLoginMgr>(nullptr);
        Mgr->PickRule = FirstTwenty;
        Mgr->Account = [] { return Player; };
        Mgr->HttpOptions.CaPem = kit::THttpServer::CaPem();
        Mgr->OnDone = [this](const std::string &Url) {
            EXPECT_TRUE(vcl::IsMainThread());
            Done.push_back(Url);
        };
    }
    void TearDown() override
    {
        Mgr.reset();
        EXPECT_TRUE(WaitForWebAutoLogins(30000));
    }

    // Serves the user-interface thread's calls until Condition holds
    // (bounded).
    static bool Serve(const std::function<bool()> &Condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Condition() && std::chrono::steady_clock::now() < end)
            vcl::CheckSynchronize(20);
        return Condition();
    }

    std::unique_ptr<TWebAutoLoginMgr> Mgr;
    std::vector<std::string> Done;
};

TEST_F(AutoLoginManager, WithoutARandomIdTheResultIsThereAtOnce)
{
    std::string result = "untouched";
    bool failed = true;
    Mgr->ExpandUrl(" https://w.test/?u={UserID}&p={Password} ", 0, result, failed);
    EXPECT_EQ(result, "https://w.test/?u=10086&p=" + Player.PasswordDigest);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Done, (std::vector<std::string>{result}));

    Mgr->ExpandUrl("http://w.test/?u={UserID}", 0, result, failed);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(failed);
    EXPECT_EQ(Done.back(), "");
    EXPECT_EQ(WebAutoLoginThreads(), 0);
}

TEST_F(AutoLoginManager, ARandomIdIsFetchedOnAThreadAndTheResultComesBackOnTheUserInterfaceThread)
{
    kit::THttpServer server(true);
    kit::THttpAnswer array;
    array.Body = RandomArray();
    array.ContentType = "text/plain";
    server.Answer("/auto/login", array);

    std::string result = "untouched";
    bool failed = true;
    Mgr->ExpandUrl(server.Url("/auto/login?r={randomid}&u={UserID}&p={Password}"), 0, result, failed);
    // the thread path leaves the out values alone
    EXPECT_EQ(result, "untouched");
    EXPECT_TRUE(failed);
    ASSERT_TRUE(Serve([&] { return !Done.empty(); }));
    EXPECT_EQ(Done, (std::vector<std::string>{server.Url("/auto/login?r=" + FirstId +
                                                         "&u=" + zu::EncryptToHex("10086", FirstId) +
                                                         "&p=" + zu::EncryptToHex(Player.PasswordDigest, FirstId))}));
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_EQ(server.Log()[0].Target, "/auto/login");
    EXPECT_TRUE(WaitForWebAutoLogins(30000));
}

TEST_F(AutoLoginManager, AnErrorPageIsNoRandomArray)
{
    kit::THttpServer server(true);
    kit::THttpAnswer notFound;
    notFound.Status = 404;
    notFound.Body = RandomArray();
    server.Answer("/auto", notFound);
    std::string result;
    bool failed = false;
    Mgr->ExpandUrl(server.Url("/auto?r={RandomID}&u={UserID}"), 0, result, failed);
    ASSERT_TRUE(Serve([&] { return !Done.empty(); }));
    EXPECT_EQ(Done, (std::vector<std::string>{""}));
}

TEST_F(AutoLoginManager, AThreadOutlivingItsManagerNeverCallsIntoIt)
{
    kit::THttpServer server(true);
    kit::THttpAnswer held;
    held.Body = RandomArray();
    held.DelayMs = 60000; // the header comes, the body is held
    server.Answer("/held", held);

    std::string result;
    bool failed = false;
    Mgr->ExpandUrl(server.Url("/held?r={RandomID}&u={UserID}"), 0, result, failed);
    ASSERT_TRUE(Serve([&] { return server.Count("/held") == 1; }));
    EXPECT_EQ(Mgr->Running(), 1);
    EXPECT_EQ(WebAutoLoginThreads(), 1);
    // the manager goes while its fetch is held: the fetch is aborted and the
    // thread ends by itself, its result dropped
    Mgr.reset();
    EXPECT_TRUE(WaitForWebAutoLogins(30000));
    EXPECT_EQ(WebAutoLoginThreads(), 0);
    vcl::CheckSynchronize(0);
    EXPECT_TRUE(Done.empty());
}

} // namespace

namespace {

TEST(DemoAutoLoginEndpoint, HandsOutOneArrayAndAPageForTheExpandedAddress)
{
    demo::TDemoWebServer site(GH_DEMO_SITE_DIR);
    std::string error;
    ASSERT_TRUE(site.Start(0, error)) << error;
    const std::string base = "http://127.0.0.1:" + std::to_string(site.Port()) + demo::AutoLoginPath;
    std::string array, again;
    ASSERT_EQ(HttpGetText(base, array), web::THttpResult::Ok);
    ASSERT_EQ(HttpGetText(base, again), web::THttpResult::Ok);
    EXPECT_EQ(array.size(), 410u);
    EXPECT_EQ(array.rfind("<!-DATA-!>", 0), 0u);
    EXPECT_EQ(again, array);

    const TAutoLoginFetch fetch = [](const std::string &Url, std::string &Data) {
        return HttpGetText(Url, Data) == web::THttpResult::Ok;
    };
    std::string id;
    const std::string url = ExpandAutoLoginUrl(base + "?r={RandomID}", FirstTwenty, Player, fetch, &id);
    EXPECT_EQ(id, array.substr(10, 20));
    EXPECT_EQ(url, base + "?r=" + id);
    std::string page;
    ASSERT_EQ(HttpGetText(url, page), web::THttpResult::Ok);
    EXPECT_NE(page.find("random id received"), std::string::npos);
    ASSERT_EQ(HttpGetText(base + "?r=short", page), web::THttpResult::Ok);
    EXPECT_NE(page.find("no random id"), std::string::npos);
    // the demo site is http: credentials are never put into its addresses
    EXPECT_EQ(ExpandAutoLoginUrl(base + "?r={RandomID}&u={UserID}", FirstTwenty, Player, fetch), "");
}

} // namespace
