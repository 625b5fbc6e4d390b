// The HTTP client against the loopback server: what the caller gets for each
// server behaviour, reading in pieces, downloads with progress and
// cancellation, and nothing left open afterwards.
#include <dirent.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "GatewayRig.h"
#include "HttpHooks.h"
#include "HttpServer.h"
#include "Pump.h"
#include "web/WebHttp.h"

using web::THttpResult;

namespace {

// A short receive time-out keeps the failing cases fast. The connect
// time-out also covers the TLS handshake and loading the CA store, which a
// loaded machine with a sanitizer build can stretch to seconds; no case here
// waits on it.
web::THttpOptions TestOptions()
{
    web::THttpOptions o;
    o.ConnectTimeoutMs = 20000;
    o.ReceiveTimeoutMs = 300;
    o.Agent = "GameHallTest";
    return o;
}

std::string Bytes(size_t Count)
{
    std::string s(Count, '\0');
    for (size_t i = 0; i < Count; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

kit::THttpAnswer Body(std::string Text)
{
    kit::THttpAnswer a;
    a.Body = std::move(Text);
    return a;
}

int ThreadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A loopback port where nothing listens.
uint16_t ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

struct TCase
{
    const char *Name;
    const char *Path;
    THttpResult Expected;
    const char *Text; // expected data when Ok
    int Status;       // expected final status (0: not looked at)
};

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Server.Answer("/ok", Body("hello"));
        kit::THttpAnswer empty;
        empty.Status = 204;
        Server.Answer("/empty", empty);
        Server.Redirect("/r1", "/r2");
        Server.Redirect("/r2", Server.Url("/r3"), 302);
        Server.Redirect("/r3", "/ok", 307);
        Server.Redirect("/loop", "/loop2", 302);
        Server.Redirect("/loop2", "/loop", 302);
        Server.Redirect("/to-file", "file:///etc/passwd", 302);
        kit::THttpAnswer error = Body("<html>broken</html>");
        error.Status = 500;
        Server.Answer("/error", error);
        kit::THttpAnswer cut = Body(Bytes(1000));
        cut.CutAfter = 300;
        Server.Answer("/cut", cut);
        kit::THttpAnswer wrong = Body(Bytes(100));
        wrong.Length = "5000";
        Server.Answer("/wrong-length", wrong);
        kit::THttpAnswer nan = Body("hello");
        nan.Length = "5x";
        Server.Answer("/nan-length", nan);
        kit::THttpAnswer none = Body("hello");
        none.Length = "-";
        Server.Answer("/no-length", none);
        kit::THttpAnswer chunked = Body(Bytes(5000));
        chunked.Chunked = true;
        chunked.PieceSize = 1200;
        Server.Answer("/chunked", chunked);
        kit::THttpAnswer slow = Body(Bytes(10));
        slow.PieceSize = 5;
        slow.DelayMs = 5000;
        Server.Answer("/slow", slow);
        kit::THttpAnswer huge = Body("x");
        huge.Length = "2147483648";
        Server.Answer("/huge", huge);
    }

    kit::THttpServer Server;
};

TEST_F(HttpClientTest, GetTextGivesWhatTheCallerMaySee)
{
    const TCase cases[] = {
        {"200", "/ok", THttpResult::Ok, "hello", 200},
        {"204", "/empty", THttpResult::Ok, "", 204},
        {"redirect chain", "/r1", THttpResult::Ok, "hello", 200},
        {"redirect loop", "/loop", THttpResult::TooManyRedirects, "", 0},
        {"redirect to a file", "/to-file", THttpResult::BadUrl, "", 0},
        {"404", "/missing", THttpResult::HttpStatus, "", 404},
        {"500", "/error", THttpResult::HttpStatus, "", 500},
        {"cut body", "/cut", THttpResult::ShortBody, "", 0},
        {"wrong length", "/wrong-length", THttpResult::ShortBody, "", 0},
        {"non-numeric length", "/nan-length", THttpResult::BadLength, "", 0},
        {"no length", "/no-length", THttpResult::NoLength, "", 0},
        {"chunked, no length", "/chunked", THttpResult::NoLength, "", 0},
        {"slow beyond the time-out", "/slow", THttpResult::TimedOut, "", 0},
        {"declared 2 GB", "/huge", THttpResult::TooLarge, "", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string data = "left over";
        EXPECT_EQ(web::HttpGetText(Server.Url(c.Path), data, TestOptions()), c.Expected)
            << web::HttpResultText(web::HttpGetText(Server.Url(c.Path), data, TestOptions()));
        EXPECT_EQ(data, c.Text);
        if (c.Status) {
            web::THttpConnection conn(TestOptions());
            conn.Open(Server.Url(c.Path));
            EXPECT_EQ(conn.Status(), c.Status);
        }
    }
}

TEST_F(HttpClientTest, RedirectsStopAtTheLimit)
{
    web::THttpOptions o = TestOptions();
    o.MaxRedirects = 2;
    std::string data;
    EXPECT_EQ(web::HttpGetText(Server.Url("/r1"), data, o), THttpResult::TooManyRedirects);
    o.MaxRedirects = 3;
    EXPECT_EQ(web::HttpGetText(Server.Url("/r1"), data, o), THttpResult::Ok);
    EXPECT_EQ(data, "hello");
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched)
{
    std::string data;
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "",
                            "http://127.0.0.1/\r\nX-Injected: 1"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(web::HttpGetText(url, data, TestOptions()), THttpResult::BadUrl);
    }
    EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", data, TestOptions()),
              THttpResult::CannotConnect);
    EXPECT_TRUE(Server.Log().empty());
}

TEST(HttpSilenceTest, AServerThatNeverAnswersTimesOut)
{
    // Listening but never accepting: the connection is made by the kernel,
    // the request goes out, and no byte ever comes back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    std::string data;
    EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/", data, TestOptions()),
              THttpResult::TimedOut);
    ::close(fd);
}

TEST_F(HttpClientTest, RequestsAskForNoCacheAndNameTheAgent)
{
    std::string data;
    ASSERT_EQ(web::HttpGetText(Server.Url("/ok?x=1"), data, TestOptions()), THttpResult::Ok);
    const auto log = Server.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Method, "GET");
    EXPECT_EQ(log[0].Target, "/ok?x=1");
    EXPECT_EQ(log[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(log[0].Header("User-Agent"), "GameHallTest");
}

TEST_F(HttpClientTest, ReadsAChunkedBodyInPieces)
{
    web::THttpConnection conn(TestOptions());
    ASSERT_EQ(conn.Open(Server.Url("/chunked")), THttpResult::Ok);
    EXPECT_EQ(conn.Status(), 200);
    EXPECT_EQ(conn.ContentLength(), -1);
    std::string got;
    char buf[700];
    int64_t n;
    while ((n = conn.Read(buf, sizeof buf)) > 0) {
        ASSERT_LE(n, static_cast<int64_t>(sizeof buf));
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(conn.Result(), THttpResult::Ok);
    EXPECT_EQ(got, Bytes(5000));
    conn.Close();
    conn.Close();
}

TEST_F(HttpClientTest, ACutBodyFailsTheReadAfterItsBytes)
{
    web::THttpConnection conn(TestOptions());
    ASSERT_EQ(conn.Open(Server.Url("/cut")), THttpResult::Ok);
    EXPECT_EQ(conn.ContentLength(), 1000);
    std::string got;
    char buf[256];
    int64_t n;
    while ((n = conn.Read(buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, -1);
    EXPECT_EQ(conn.Result(), THttpResult::ShortBody);
    EXPECT_EQ(got, Bytes(300));
}

TEST_F(HttpClientTest, DownloadReportsProgressToTheEnd)
{
    const std::string body = Bytes(1 << 20);
    kit::THttpAnswer a = Body(body);
    a.PieceSize = 100000;
    Server.Answer("/package", a);
    web::THttpConnection conn(TestOptions());
    std::string file;
    std::vector<std::pair<int64_t, int64_t>> progress;
    const THttpResult r = web::HttpDownload(
        conn, Server.Url("/package"),
        [&](const char *Data, size_t Size) {
            EXPECT_LE(Size, 16384u);
            file.append(Data, Size);
            return true;
        },
        [&](int64_t Position, int64_t Size) { progress.emplace_back(Position, Size); });
    ASSERT_EQ(r, THttpResult::Ok);
    EXPECT_TRUE(file == body);
    ASSERT_GE(progress.size(), 3u);
    using TPoint = std::pair<int64_t, int64_t>;
    EXPECT_EQ(progress.front(), TPoint(0, 1 << 20));
    EXPECT_EQ(progress.back(), TPoint(1 << 20, 1 << 20));
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(HttpClientTest, DownloadWithoutLengthOrWithARefusingSinkFails)
{
    web::THttpConnection conn(TestOptions());
    EXPECT_EQ(web::HttpDownload(conn, Server.Url("/chunked"), [](const char *, size_t) { return true; }),
              THttpResult::NoLength);
    EXPECT_EQ(web::HttpDownload(conn, Server.Url("/ok"), [](const char *, size_t) { return false; }),
              THttpResult::WriteFailed);
    EXPECT_EQ(web::HttpDownload(conn, Server.Url("/ok"),
                                [](const char *, size_t) -> bool { throw std::runtime_error("disk full"); }),
              THttpResult::WriteFailed);
    web::THttpOptions small = TestOptions();
    small.MaxBytes = 4;
    web::THttpConnection capped(small);
    EXPECT_EQ(web::HttpDownload(capped, Server.Url("/ok"), [](const char *, size_t) { return true; }),
              THttpResult::TooLarge);
}

TEST_F(HttpClientTest, DownloadCancelledFromAnotherThreadEndsMidway)
{
    kit::THttpAnswer a = Body(Bytes(16384 * 8));
    a.PieceSize = 16384;
    a.DelayMs = 200;
    Server.Answer("/slow-package", a);
    web::THttpOptions o = TestOptions();
    o.ReceiveTimeoutMs = 60000; // only the abort may end it
    web::THttpConnection conn(o);
    std::atomic<int64_t> position{0};
    std::thread canceller([&] {
        kit::WaitUntil([&] { return position > 0; });
        conn.Abort();
    });
    const THttpResult r = web::HttpDownload(
        conn, Server.Url("/slow-package"), [](const char *, size_t) { return true; },
        [&](int64_t Position, int64_t) { position = Position; });
    canceller.join();
    EXPECT_EQ(r, THttpResult::Cancelled);
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 16384 * 8);
    // A cancelled connection stays cancelled.
    EXPECT_EQ(conn.Open(Server.Url("/ok")), THttpResult::Cancelled);
}

// A request's host name is looked up on its own thread and the address
// found is the one connected to; the name goes nowhere else.
TEST_F(HttpClientTest, ANamesAddressIsLookedUpAndUsed)
{
    kit::HeldHostLookup lookup({"127.0.0.1"});
    lookup.Release();
    const std::string port = std::to_string(Server.Port());
    std::string data;
    ASSERT_EQ(web::HttpGetText("http://exchange.test:" + port + "/ok", data, TestOptions()), THttpResult::Ok);
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(lookup.Names(), std::vector<std::string>{"exchange.test"});
    // A numeric address needs no lookup.
    ASSERT_EQ(web::HttpGetText(Server.Url("/ok"), data, TestOptions()), THttpResult::Ok);
    EXPECT_EQ(lookup.Names().size(), 1u);
}

TEST(HttpLookupTest, ANameNothingKnowsCannotBeReached)
{
    kit::HeldHostLookup lookup({});
    lookup.Release();
    std::string data;
    EXPECT_EQ(web::HttpGetText("http://nowhere.test:9/ok", data, TestOptions()), THttpResult::CannotConnect);
    EXPECT_EQ(lookup.Names(), std::vector<std::string>{"nowhere.test"});
}

// Opens Url on a thread of its own and hands back when the request waits
// for its host's lookup (its thread has read the clock twice: its start and
// its first look at the time left; other requests read it meanwhile).
class TLookupRequest
{
public:
    TLookupRequest(const kit::ManualHttpClock &Clock, web::THttpOptions Options, std::string Url)
        : FConn(std::move(Options))
    {
        FThread = std::thread([this, &Clock, Url] {
            Clock.RestartThreadReads();
            FStarted = true;
            FResult = FConn.Open(Url);
            FDone = true;
        });
        const std::thread::id id = FThread.get_id();
        FWaiting = kit::WaitUntil([&] { return (FStarted && Clock.ReadsOn(id) >= 2) || FDone; }) && !FDone;
    }
    ~TLookupRequest()
    {
        FConn.Abort();
        FThread.join();
    }
    TLookupRequest(const TLookupRequest &) = delete;
    TLookupRequest &operator=(const TLookupRequest &) = delete;

    bool Waiting() const { return FWaiting; }
    bool Done() const { return FDone; }
    web::THttpConnection &Connection() { return FConn; }
    // Waits (bounded) for the request to end; its outcome.
    THttpResult Finish()
    {
        EXPECT_TRUE(kit::WaitUntil([&] { return FDone.load(); }));
        return FDone ? FResult : THttpResult::Failed;
    }

private:
    web::THttpConnection FConn;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FDone{false};
    THttpResult FResult = THttpResult::Ok;
    bool FWaiting = false;
    std::thread FThread;
};

// The requests' clock and the system's tick clock, which dates the lookups,
// moved together as time passes for both in the program.
class TLookupClocks
{
public:
    kit::ManualHttpClock Http;
    kit::FakeClock Ticks;

    void Advance(int Ms)
    {
        Http.Advance(Ms);
        Ticks.Advance(static_cast<win::DWORD>(Ms));
    }
};

// A lookup that takes its time holds the request no longer than its connect
// and whole-request time-outs allow, nor past an Abort: the request ends
// while the lookup still runs, which ends by itself later. A request that
// comes once its host's lookup is as old as its connect time-out looks the
// name up again; one that comes sooner waits for the running lookup.
TEST(HttpLookupTest, ASlowLookupEndsAtTheTimeOutAndOnAbort)
{
    kit::THttpServer server;
    server.Answer("/ok", Body("hello"));
    const std::string url = "http://exchange.test:" + std::to_string(server.Port()) + "/ok";
    TLookupClocks clocks;
    kit::HeldHostLookup lookup({"127.0.0.1"});
    int lookups = 0;
    for (const int total : {0, 4000}) {
        SCOPED_TRACE(total);
        web::THttpOptions o = TestOptions();
        o.ConnectTimeoutMs = 6000;
        o.TotalTimeoutMs = total;
        const int bound = total ? total : o.ConnectTimeoutMs;
        TLookupRequest request(clocks.Http, o, url);
        ASSERT_TRUE(request.Waiting());
        ASSERT_TRUE(lookup.WaitRunning(++lookups));
        clocks.Advance(bound - 1);
        EXPECT_TRUE(clocks.Http.WaitReads(2));
        EXPECT_FALSE(request.Done());
        clocks.Advance(1);
        EXPECT_EQ(request.Finish(), THttpResult::TimedOut);
        EXPECT_EQ(lookup.Running(), lookups);
    }
    // The second lookup is 4 s old, younger than this request's 20 s.
    TLookupRequest request(clocks.Http, TestOptions(), url);
    ASSERT_TRUE(request.Waiting());
    request.Connection().Abort();
    EXPECT_EQ(request.Finish(), THttpResult::Cancelled);
    EXPECT_EQ(lookup.Running(), 2);
    EXPECT_EQ(lookup.Names(), (std::vector<std::string>{"exchange.test", "exchange.test"}));
    EXPECT_EQ(server.Count("/ok"), 0);
}

// A lookup that hangs answers only the requests that come while it is
// younger than their own connect time-out. A request that comes later looks
// the name up afresh and gets through as soon as the resolver answers again,
// while the hung lookup still runs and holds only the requests that joined
// it.
TEST(HttpLookupTest, AHungLookupIsJoinedOnlyWhileYoungerThanTheConnectTimeOut)
{
    kit::THttpServer server;
    server.Answer("/ok", Body("hello"));
    const std::string url = "http://exchange.test:" + std::to_string(server.Port()) + "/ok";
    TLookupClocks clocks;
    kit::HeldHostLookup lookup({"127.0.0.1"});
    web::THttpOptions o = TestOptions();
    o.ConnectTimeoutMs = 6000;

    TLookupRequest first(clocks.Http, o, url);
    ASSERT_TRUE(first.Waiting());
    ASSERT_TRUE(lookup.WaitRunning(1));
    clocks.Advance(5999);
    TLookupRequest young(clocks.Http, o, url);
    ASSERT_TRUE(young.Waiting());
    clocks.Advance(1);
    EXPECT_EQ(first.Finish(), THttpResult::TimedOut);
    // 6 s old: too old for a 6 s connect time-out, not for a 20 s one.
    TLookupRequest patient(clocks.Http, TestOptions(), url);
    ASSERT_TRUE(patient.Waiting());
    EXPECT_EQ(lookup.Names().size(), 1u);

    lookup.AnswerNew();
    TLookupRequest fresh(clocks.Http, o, url);
    EXPECT_EQ(fresh.Finish(), THttpResult::Ok);
    EXPECT_EQ(server.Count("/ok"), 1);
    EXPECT_EQ(lookup.Names().size(), 2u);
    EXPECT_EQ(lookup.Running(), 1);
    EXPECT_FALSE(young.Done());
    EXPECT_FALSE(patient.Done());

    // The hung lookup answers the requests that joined it at last.
    lookup.Release();
    EXPECT_EQ(young.Finish(), THttpResult::Ok);
    EXPECT_EQ(patient.Finish(), THttpResult::Ok);
    EXPECT_EQ(lookup.Names().size(), 2u);
    EXPECT_EQ(server.Count("/ok"), 3);
}

// Names are looked up without regard to case: the spellings of one name
// share its lookup, which asks for the name in lower case, and each request
// connects to the address found.
TEST(HttpLookupTest, SpellingsOfOneNameShareOneLookup)
{
    kit::THttpServer server;
    server.Answer("/ok", Body("hello"));
    const std::string port = std::to_string(server.Port());
    TLookupClocks clocks;
    kit::HeldHostLookup lookup({"127.0.0.1"});
    std::vector<std::unique_ptr<TLookupRequest>> requests;
    for (const char *name : {"Exchange.TEST", "exchange.test", "EXCHANGE.test"}) {
        requests.push_back(std::make_unique<TLookupRequest>(clocks.Http, TestOptions(),
                                                            "http://" + std::string(name) + ":" + port + "/ok"));
        ASSERT_TRUE(requests.back()->Waiting()) << name;
        ASSERT_TRUE(lookup.WaitRunning(1));
    }
    lookup.Release();
    for (const auto &request : requests)
        EXPECT_EQ(request->Finish(), THttpResult::Ok);
    EXPECT_EQ(lookup.Names(), std::vector<std::string>{"exchange.test"});
    EXPECT_EQ(server.Count("/ok"), 3);
}

// Requests given up while the system's lookup hangs leave one lookup thread
// per host and connect time-out, not one per request; a request waiting on
// another's lookup gets its answer, and once it has ended the next request
// looks the name up again.
TEST(HttpLookupTest, AbandonedRequestsLeaveOneLookupPerHostAndTimeOut)
{
    kit::THttpServer server;
    server.Answer("/ok", Body("hello"));
    const std::string port = std::to_string(server.Port());
    const std::string url = "http://exchange.test:" + port + "/ok";
    TLookupClocks clocks;
    kit::HeldHostLookup lookup({"127.0.0.1"});
    std::thread([] {}).join(); // see HttpLeakTest
    const int threads = ThreadCount();
    // 30 requests 1.5 s apart, each given up at once: lookups start at 0,
    // 21 and 42 s, each joined until it is 20 s old.
    for (int i = 0; i < 30; ++i) {
        if (i)
            clocks.Ticks.Advance(1500);
        TLookupRequest request(clocks.Http, TestOptions(), url);
        ASSERT_TRUE(request.Waiting()) << i;
        request.Connection().Abort();
        EXPECT_EQ(request.Finish(), THttpResult::Cancelled) << i;
    }
    EXPECT_TRUE(lookup.WaitRunning(3));
    EXPECT_EQ(lookup.Running(), 3);
    EXPECT_EQ(lookup.Names().size(), 3u);
    EXPECT_LE(ThreadCount(), threads + 3);

    // Another host has a lookup of its own.
    TLookupRequest other(clocks.Http, TestOptions(), "http://bank.test:" + port + "/ok");
    ASSERT_TRUE(other.Waiting());
    EXPECT_TRUE(lookup.WaitRunning(4));
    // Two requests waiting on the held lookups both get the answer.
    TLookupRequest waiting(clocks.Http, TestOptions(), url);
    ASSERT_TRUE(waiting.Waiting());
    EXPECT_EQ(lookup.Running(), 4);
    lookup.Release();
    EXPECT_EQ(waiting.Finish(), THttpResult::Ok);
    EXPECT_EQ(other.Finish(), THttpResult::Ok);
    EXPECT_EQ(lookup.Names(),
              (std::vector<std::string>{"exchange.test", "exchange.test", "exchange.test", "bank.test"}));
    EXPECT_TRUE(kit::WaitUntil([&] { return lookup.Running() == 0; }));

    // A finished lookup is not kept: the next request asks again.
    std::string data;
    EXPECT_TRUE(kit::WaitUntil([&] {
        return web::HttpGetText(url, data, TestOptions()) == THttpResult::Ok && lookup.Names().size() >= 5;
    }));
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(lookup.Names().back(), "exchange.test");
}

TEST(HttpsClientTest, TrustsOnlyTheGivenCertificate)
{
    kit::THttpServer server(true);
    server.Answer("/secure", Body("secret page"));
    web::THttpOptions o = TestOptions();
    o.CaPem = kit::THttpServer::CaPem();
    std::string data;
    ASSERT_EQ(web::HttpGetText(server.Url("/secure"), data, o), THttpResult::Ok);
    EXPECT_EQ(data, "secret page");
    // The system's store does not know the test certificate.
    EXPECT_EQ(web::HttpGetText(server.Url("/secure"), data, TestOptions()), THttpResult::TlsFailed);
    EXPECT_EQ(data, "");
}

TEST(HttpLeakTest, NothingStaysOpenAfterRequests)
{
    const kit::TSocketSet before = kit::OpenSockets();
    // ThreadSanitizer's run-time starts a thread of its own with the first
    // thread the process makes: one made and joined first keeps it out of
    // the count.
    std::thread([] {}).join();
    const int threads = ThreadCount();
    {
        kit::THttpServer server;
        kit::THttpServer secure(true);
        server.Answer("/ok", Body("hello"));
        kit::THttpAnswer slow = Body(Bytes(10));
        slow.DelayMs = 5000;
        server.Answer("/slow", slow);
        kit::THttpAnswer cut = Body(Bytes(1000));
        cut.CutAfter = 10;
        server.Answer("/cut", cut);
        secure.Answer("/ok", Body("hello"));
        web::THttpOptions o = TestOptions();
        o.CaPem = kit::THttpServer::CaPem();
        std::string data;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(web::HttpGetText(server.Url("/ok"), data, o), THttpResult::Ok);
            EXPECT_EQ(web::HttpGetText(server.Url("/slow"), data, o), THttpResult::TimedOut);
            EXPECT_EQ(web::HttpGetText(server.Url("/cut"), data, o), THttpResult::ShortBody);
            EXPECT_EQ(web::HttpGetText(secure.Url("/ok"), data, o), THttpResult::Ok);
            web::THttpConnection open(o);
            EXPECT_EQ(open.Open(server.Url("/slow")), THttpResult::Ok); // dropped unread
        }
    }
    EXPECT_EQ(kit::SocketsLeftSince(before), std::vector<std::string>{});
    EXPECT_TRUE(kit::WaitUntil([&] { return ThreadCount() == threads; })) << ThreadCount() << " vs " << threads;
}

} // namespace
