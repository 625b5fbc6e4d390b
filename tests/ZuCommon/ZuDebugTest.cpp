// The debug trace: silent while off, the sink route, and the datagram
// route caught by a loopback listener.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "FakeClock.h"
#include "TestUtil.h"
#include "ZuDebug.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

using namespace zu;

namespace {

// Keeps the texts in order of arrival. It has no lock, so it suits only tests that log from one
// thread; ManyThreadsLogAtOnce brings its own sink.
class RecordingSink : public IDebugSink
{
public:
    void Write(const std::string &Text) override { Texts.push_back(Text); }
    std::vector<std::string> Texts;
};

// A UDP listener on 127.0.0.1. Port 0 picks a free port.
class Listener
{
public:
    // Does not throw on failure but leaves the reason in Error. Tests have to check that Error is
    // 0 before they use BoundPort, which otherwise stays 0.
    explicit Listener(uint16_t Port)
    {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If socket() fails, bind is not tried, so errno still belongs to the call that failed.
        // After a failed bind the descriptor stays open until the destructor closes it.
        if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            Error = errno;
            return;
        }
        // With port 0 the system chooses the port during bind, and getsockname is the way to learn
        // which one.
        socklen_t len = sizeof a;
        ::getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len);
        BoundPort = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // One datagram, or nothing within TimeoutMs.
    bool Receive(std::string &Data, int TimeoutMs)
    {
        pollfd p{FFd, POLLIN, 0};
        // 0 means the time ran out and -1 an error; both count as nothing received.
        if (::poll(&p, 1, TimeoutMs) != 1)
            return false;
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not cut.
        char buf[65536];
        ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
        if (n < 0)
            return false;
        Data.assign(buf, static_cast<size_t>(n));
        return true;
    }
    int Error = 0;
    uint16_t BoundPort = 0;

private:
    int FFd = -1;
};

// Resets the module's switches around each test.
class ZuDebugTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The switches, the sink and the target belong to the module and outlive a test. Resetting
    // before and after keeps one test's settings from reaching the next, and setting a null sink
    // lets go of the shared pointer.
    static void Reset()
    {
        SetDebugEnabled(false);
        SetDebugUseCodeSite(true);
        SetDebugSink(nullptr);
        SetDebugTraceTarget("127.0.0.1", 9900);
    }
};

struct TraceLine
{
    std::string Program, Ip, Pid, Tid, Tick, Message;
};

// Min is a lower bound: longer numbers pass, as a value wider than its zero padding would be.
bool AllDigits(const std::string &S, size_t Min)
{
    if (S.size() < Min)
        return false;
    for (char c : S)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "[yyyy-mm-dd hh:nn:ss, zzz][program][ip][pid]<tid>(tick) message"
bool ParseTraceLine(const std::string &Line, TraceLine &Out)
{
    // The bracket, the 24 characters of the time stamp and the closing bracket take up positions 0
    // to 25. The size check comes first so that both indexes are valid.
    if (Line.size() < 26 || Line[0] != '[' || Line[25] != ']')
        return false;
    const std::string stamp = Line.substr(1, 24);
    const char *shape = "dddd-dd-dd dd:dd:dd, ddd";
    for (size_t i = 0; i < stamp.size(); ++i) {
        bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        // A 'd' in the shape demands a digit and rejects anything else; other characters must
        // match exactly. The shape is 24 characters long, the same as the stamp.
        if ((shape[i] == 'd') != digit || (shape[i] != 'd' && stamp[i] != shape[i]))
            return false;
    }
    size_t pos = 26;
    // Reads one bracketed field at pos and moves pos behind its closing character. It fails
    // without moving pos if the field does not start right there.
    auto field = [&](char Open, char Close, std::string &Value) {
        if (pos >= Line.size() || Line[pos] != Open)
            return false;
        size_t end = Line.find(Close, pos + 1);
        if (end == std::string::npos)
            return false;
        Value = Line.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        return true;
    };
    // The fields depend on each other through pos. The || operators run them from left to right
    // and stop at the first that fails.
    if (!field('[', ']', Out.Program) || !field('[', ']', Out.Ip) || !field('[', ']', Out.Pid) ||
        !field('<', '>', Out.Tid) || !field('(', ')', Out.Tick))
        return false;
    if (pos >= Line.size() || Line[pos] != ' ')
        return false;
    // The rest of the line is taken whole, so a message may contain brackets itself.
    Out.Message = Line.substr(pos + 1);
    return AllDigits(Out.Pid, 8) && AllDigits(Out.Tid, 8) && AllDigits(Out.Tick, 8);
}

// How long a datagram on loopback may take to show up; the test never
// waits this long when things work.
constexpr int kArrival = 5000;
// How long to listen for a datagram that must not come.
constexpr int kSilence = 200;

} // namespace

TEST_F(ZuDebugTest, OffByDefaultAndSilentWhileOff)
{
    EXPECT_FALSE(GetDebugEnabled());
    EXPECT_TRUE(GetDebugUseCodeSite());
    auto sink = std::make_shared<RecordingSink>();
    SetDebugSink(sink);
    // A live listener is needed to show that the datagram route is silent too, not just the sink.
    Listener l(0);
    ASSERT_EQ(l.Error, 0);
    SetDebugTraceTarget("127.0.0.1", l.BoundPort);
    DebugLogText("删除用户失败！");
    DebugLog("%d", 5);
    // Switches from the sink to the datagram route, so that both are tried with the trace off.
    SetDebugUseCodeSite(false);
    DebugLogText("删除用户失败！");
    EXPECT_TRUE(sink->Texts.empty());
    std::string data;
    // This wait runs its full time whenever the test passes, which is why kSilence is short.
    EXPECT_FALSE(l.Receive(data, kSilence));
}

// A dropped exception is counted always and traced, with its place and
// text, only while the trace is on.
TEST_F(ZuDebugTest, SwallowedTracesPlaceAndText)
{
    auto sink = std::make_shared<RecordingSink>();
    SetDebugSink(sink);
    // The counter covers the whole process and Reset leaves it alone, so the test compares the
    // difference.
    const uint64_t before = SwallowedCount();
    try {
        throw std::runtime_error("quiet");
    } catch (...) {
        // Called inside the handler with only a place, Swallowed takes the text from the exception
        // being handled.
        Swallowed("TQuiet::Step");
    }
    EXPECT_TRUE(sink->Texts.empty());
    SetDebugEnabled(true);
    try {
        throw vcl::Exception("接收TCP应答包超时");
    } catch (...) {
        Swallowed("TTcpTask::Step");
    }
    try {
        // An int carries no message text, so the trace falls back to a fixed wording.
        throw 42;
    } catch (...) {
        Swallowed("TOdd::Step");
    }
    // A null exception gives an empty text, which leaves the line ending in a space.
    Swallowed("TNone::Step", nullptr);
    // One call while the trace was off and three while it was on; the sink saw only the last
    // three.
    EXPECT_EQ(SwallowedCount() - before, 4u);
    EXPECT_EQ(sink->Texts,
              (std::vector<std::string>{"TTcpTask::Step: dropped 接收TCP应答包超时",
                                        "TOdd::Step: dropped unknown exception", "TNone::Step: dropped "}));
}

TEST_F(ZuDebugTest, SinkRouteGetsTextsLiterally)
{
    auto sink = std::make_shared<RecordingSink>();
    SetDebugSink(sink);
    SetDebugEnabled(true);
    DebugLogText("删除用户失败！");
    // DebugLogText must not treat its text as a format. Here %s and %n would otherwise look for
    // arguments that do not exist.
    DebugLogText("100% sure %s %n %d");
    DebugLog("user %s has %d", std::string("张三"), 3);
    // Without arguments DebugLog leaves the text unformatted as well.
    DebugLog("no arguments: %s stays");
    EXPECT_EQ(sink->Texts, (std::vector<std::string>{"删除用户失败！", "100% sure %s %n %d", "user 张三 has 3",
                                                     "no arguments: %s stays"}));
}

TEST_F(ZuDebugTest, FileSinkAppendsLines)
{
    kit::TempDir dir;
    const std::string file = win::FromNativePath(dir.File("trace.log"));
    SetDebugSink(std::make_shared<TFileDebugSink>(file));
    SetDebugEnabled(true);
    DebugLogText("one");
    DebugLogText("二");
    // Each text ends with a line feed and can already be read while the sink is still installed.
    EXPECT_EQ(vcl::ReadFileBytes(file), "one\n二\n");
}

TEST_F(ZuDebugTest, DatagramToPort9900)
{
    // The trace listener's own port; when something else holds it, the
    // route is checked on a free port instead.
    auto l = std::make_unique<Listener>(9900);
    // Only a port in use leads to the fallback. Any other error is kept and fails the assertion
    // below.
    if (l->Error == EADDRINUSE) {
        l = std::make_unique<Listener>(0);
        SetDebugTraceTarget("127.0.0.1", l->BoundPort);
    }
    ASSERT_EQ(l->Error, 0);
    SetDebugEnabled(true);
    SetDebugUseCodeSite(false);
    DebugLogText("删除用户失败！");
    std::string data;
    ASSERT_TRUE(l->Receive(data, kArrival));
    EXPECT_TRUE(data.rfind("[", 0) == 0) << kit::Utf8(data);
    const std::string tail = ") 删除用户失败！";
    // Checked before the subtraction, since an unsigned size would wrap around if the data were
    // shorter than the tail.
    ASSERT_GE(data.size(), tail.size());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail) << kit::Utf8(data);
    DebugLogText("%s arrives as written");
    ASSERT_TRUE(l->Receive(data, kArrival));
    const std::string literal = ") %s arrives as written";
    ASSERT_GE(data.size(), literal.size());
    EXPECT_EQ(data.substr(data.size() - literal.size()), literal) << data;
}

TEST_F(ZuDebugTest, DatagramLineLayout)
{
    Listener l(0);
    ASSERT_EQ(l.Error, 0);
    SetDebugTraceTarget("127.0.0.1", l.BoundPort);
    SetDebugEnabled(true);
    SetDebugUseCodeSite(false);
    // Pins the tick count, so that the line must carry 42 padded to eight digits.
    kit::FakeClock clock(42);
    DebugLogText("%s%s%s%n literally");
    DebugLog("count=%d", 7);
    std::string first, second;
    ASSERT_TRUE(l.Receive(first, kArrival));
    ASSERT_TRUE(l.Receive(second, kArrival));
    const std::string program = vcl::ExtractFileName(win::GetModuleFileName());
    TraceLine a, b;
    ASSERT_TRUE(ParseTraceLine(first, a)) << first;
    ASSERT_TRUE(ParseTraceLine(second, b)) << second;
    EXPECT_EQ(a.Program, program);
    EXPECT_EQ(a.Pid, vcl::Format("%.8u", static_cast<unsigned>(::getpid())));
    EXPECT_EQ(a.Tick, "00000042");
    EXPECT_EQ(a.Message, "%s%s%s%n literally");
    EXPECT_EQ(b.Message, "count=7");
    EXPECT_EQ(second.back(), '7'); // no terminator
}

TEST_F(ZuDebugTest, ManyThreadsLogAtOnce)
{
    // Write is called from four threads at once here, so the count needs a lock.
    struct LockedSink : IDebugSink
    {
        std::mutex Lock;
        size_t Count = 0;
        void Write(const std::string &) override
        {
            std::lock_guard<std::mutex> guard(Lock);
            ++Count;
        }
    };
    auto sink = std::make_shared<LockedSink>();
    SetDebugSink(sink);
    SetDebugEnabled(true);
    Listener l(0);
    ASSERT_EQ(l.Error, 0);
    SetDebugTraceTarget("127.0.0.1", l.BoundPort);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // Even lines choose the sink and odd ones the datagram, but another thread may
                // flip the switch before DebugLog reads it. How many texts take each route is
                // therefore unknown, and the checks ask only for at least one.
                SetDebugUseCodeSite(i % 2 == 0); // both routes, switched under the others' feet
                DebugLog("thread %d line %d", t, i);
            }
        });
    // All writers have ended after this, so Count can be read without the lock.
    for (auto &th : threads)
        th.join();
    EXPECT_GT(sink->Count, 0u);
    std::string data;
    EXPECT_TRUE(l.Receive(data, kArrival));
}

TEST_F(ZuDebugTest, DirectSendWorksWhateverTheSwitches)
{
    Listener l(0);
    ASSERT_EQ(l.Error, 0);
    SetDebugTraceTarget("127.0.0.1", l.BoundPort);
    // Reset left the trace off and the sink route selected, yet the direct call still sends its
    // datagram.
    DebugSendFmt("n=%u", 5u);
    std::string data;
    ASSERT_TRUE(l.Receive(data, kArrival));
    EXPECT_EQ(data.substr(data.size() - 4), " n=5");
    // A bad target is swallowed.
    SetDebugTraceTarget("not an address", 9);
    // Nothing is asserted for the bad target: the test passes if neither the direct call nor the
    // logging call throws.
    DebugSend("x");
    SetDebugEnabled(true);
    SetDebugUseCodeSite(false);
    DebugLogText("y");
}
