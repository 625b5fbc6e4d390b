// Received-message caches, the network I/O object with its port probe, and
// the driver and handler bases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "Pump.h"
#include "ZnNetBase.h"

using namespace nettest;
using zu::TNetAddr;

// ---------------------------------------------------------------- caches

TEST(PacketCache, LimitDropsTheRest)
{
    // The limit counts messages, so the values 0 to 9999 fill the cache and the value 10000 is the
    // first one refused.
    zu::TUdpPacketCache cache(10000);
    EXPECT_EQ(10000, cache.GetMaxCount());
    const TNetAddr from{0x7F000001u, 5225};
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(cache.Add(&i, sizeof(i), from)) << i;
    int extra = 10000;
    EXPECT_FALSE(cache.Add(&extra, sizeof(extra), from)); // the 10001st
    EXPECT_EQ(10000, cache.GetCount());
    // One Pop frees exactly one slot: the next Add takes it and the one after that is refused
    // again.
    auto first = cache.Pop();
    ASSERT_TRUE(first);
    EXPECT_TRUE(cache.Add(&extra, sizeof(extra), from)); // room again
    EXPECT_FALSE(cache.Add(&extra, sizeof(extra), from));

    // The TCP cache takes a connection id where the UDP one takes a sender address, and follows
    // the same count limit.
    zu::TTcpPacketCache tcp(10000);
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(tcp.Add(7, &i, sizeof(i)));
    EXPECT_FALSE(tcp.Add(7, &extra, sizeof(extra)));
    tcp.Pop();
    EXPECT_TRUE(tcp.Add(7, &extra, sizeof(extra)));
}

TEST(PacketCache, OrderContentsAndSender)
{
    zu::TUdpPacketCache cache(0);
    const std::string msgs[] = {"first", "second message", "3"};
    // Address and port differ for each message, so contents paired with the wrong sender would
    // show. For i = 2 the entry is "3" from address 12, port 102.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cache.Add(msgs[i].data(), static_cast<int>(msgs[i].size()), TNetAddr{10u + i, 100u + i}));
    for (int i = 0; i < 3; ++i) {
        auto p = cache.Pop();
        ASSERT_TRUE(p);
        EXPECT_EQ(msgs[i], std::string(p->GetData(), static_cast<size_t>(p->Length)));
        EXPECT_EQ(10u + i, p->From.IP);
        EXPECT_EQ(100u + i, p->From.Port);
    }
    // Pop on an empty cache gives an empty pointer, which is how the draining loops in these tests
    // know when to end.
    EXPECT_FALSE(cache.Pop());

    zu::TTcpPacketCache tcp(0);
    tcp.Add(11, "ab", 2);
    tcp.Add(22, "cde", 3);
    auto a = tcp.Pop();
    auto b = tcp.Pop();
    EXPECT_EQ(11u, a->ConnectionId);
    EXPECT_EQ(std::string("ab"), std::string(a->GetData(), 2));
    EXPECT_EQ(22u, b->ConnectionId);
    EXPECT_EQ(3, b->Length);
    EXPECT_FALSE(tcp.Pop());
}

TEST(PacketCache, LimitRules)
{
    struct Case
    {
        int MaxCount;
        int Effective;
    };
    // A negative limit is stored as 0, and 0 stands for no limit: -5 reads back as 0, while 1 and
    // 10000 are kept as given.
    for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{1, 1}, Case{10000, 10000}}) {
        zu::TUdpPacketCache u(c.MaxCount);
        zu::TTcpPacketCache t(c.MaxCount);
        EXPECT_EQ(c.Effective, u.GetMaxCount());
        EXPECT_EQ(c.Effective, t.GetMaxCount());
    }
    // No limit: never refuses a message of positive length; a zero-length
    // (or negative) one is always refused.
    zu::TUdpPacketCache u(0);
    for (int i = 0; i < 20001; ++i)
        ASSERT_TRUE(u.Add("x", 1, TNetAddr{}));
    EXPECT_FALSE(u.Add("x", 0, TNetAddr{}));
    EXPECT_FALSE(u.Add("x", -1, TNetAddr{}));
    zu::TTcpPacketCache t(0);
    EXPECT_FALSE(t.Add(1, "x", 0));
    u.Clear();
    EXPECT_EQ(0, u.GetCount());
}

// The byte bound: datagrams beyond it are dropped and counted; the TCP cache
// takes a forced message whatever the bounds say (its readers check HasRoom
// first) and refuses an ordinary one.
TEST(PacketCache, ByteBound)
{
    const TNetAddr from{0x7F000001u, 5225};
    const std::vector<char> kb(1000, 'k');
    // The second argument bounds the sum of the message lengths. The sum runs 1000, 2000, then
    // 3000 is refused, and 500 more gives 2500, which is still allowed because the bound is
    // inclusive.
    zu::TUdpPacketCache u(10000, 2500);
    EXPECT_EQ(2500, u.GetMaxBytes());
    EXPECT_TRUE(u.Add(kb.data(), 1000, from));
    EXPECT_TRUE(u.Add(kb.data(), 1000, from));
    EXPECT_FALSE(u.Add(kb.data(), 1000, from)); // 3000 > 2500
    EXPECT_TRUE(u.Add(kb.data(), 500, from));   // exactly at the bound
    EXPECT_FALSE(u.HasRoom());
    EXPECT_FALSE(u.Add(kb.data(), 1, from));
    // The two drops are the third block of 1000 and the single byte sent at the full mark. Refused
    // bytes are not added to the byte count.
    EXPECT_EQ(2, u.GetDropped());
    EXPECT_EQ(2500, u.GetBytes());
    // Pop takes the oldest entry, here one of 1000 bytes, so 2500 falls to 1500 and another 1000
    // fits exactly.
    u.Pop();
    EXPECT_EQ(1500, u.GetBytes());
    EXPECT_TRUE(u.Add(kb.data(), 1000, from)); // room again
    while (u.Pop()) {
    }
    EXPECT_EQ(0, u.GetBytes());
    EXPECT_EQ(0, u.GetCount());

    zu::TTcpPacketCache t(10000, 1500);
    EXPECT_TRUE(t.Add(1, kb.data(), 1000));
    // HasRoom looks at what is held now, not at the next message: with 1000 of 1500 bytes used it
    // is true, yet another 1000 is refused.
    EXPECT_TRUE(t.HasRoom());
    EXPECT_FALSE(t.Add(1, kb.data(), 1000));
    // The last argument forces the message in, which takes the sum to 2000, past the bound.
    // HasRoom then stays false until enough has been popped.
    EXPECT_TRUE(t.Add(1, kb.data(), 1000, true));
    EXPECT_FALSE(t.HasRoom());
    EXPECT_EQ(2000, t.GetBytes());
    t.Pop();
    t.Pop();
    EXPECT_TRUE(t.HasRoom());
    EXPECT_EQ(0, t.GetBytes());
}

TEST(PacketCache, SetDataReplacesCopy)
{
    zu::TUdpPacket p;
    char buf[4] = {'a', 'b', 'c', 'd'};
    p.SetData(buf, 4, TNetAddr{1, 2});
    // Changing the source buffer after SetData shows that the packet holds its own copy of the
    // bytes.
    buf[0] = 'z';
    EXPECT_EQ('a', p.GetData()[0]);
    p.SetData("xy", 2, TNetAddr{3, 4});
    EXPECT_EQ(2, p.Length);
    EXPECT_EQ(3u, p.From.IP);
    zu::TTcpPacket t;
    t.SetData(9, "q", 1);
    EXPECT_EQ(9u, t.ConnectionId);
    EXPECT_EQ('q', t.GetData()[0]);
}

TEST(PacketCache, ManyWritersOneReader)
{
    // The limit of 1000 is far below the 4 x 5000 = 20000 messages offered, so writers can be
    // refused whenever the reader falls behind. Only accepted messages are counted, and each of
    // them must be popped exactly once.
    zu::TUdpPacketCache cache(1000);
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    std::atomic<int> popped{0};
    std::thread reader([&] {
        while (!stop)
            if (cache.Pop())
                ++popped;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 5000; ++i)
                if (cache.Add(&i, sizeof(i), TNetAddr{static_cast<uint32_t>(w), 0}))
                    ++accepted;
        });
    for (auto &t : writers)
        t.join();
    // The reader is stopped only after all writers have ended, and joined before the final drain.
    // From then on a single thread uses the cache, so the loop below sees everything that is left.
    stop = true;
    reader.join();
    while (cache.Pop())
        ++popped;
    EXPECT_EQ(accepted.load(), popped.load());
    EXPECT_LE(accepted.load(), 20000);
}

// ---------------------------------------------------------------- driver and handlers

namespace {

// Shared by all LogHandler objects, so the order of entries shows the order of calls across
// handlers. It has no lock, so the handlers must be called on the test's own thread. Tests clear
// it before each group of calls they compare.
std::vector<std::string> g_log;

// Writes one entry for each call it gets, made of its own name and the event, such as "a.udp:hi"
// or "c.tcp:42". The TCP entry holds the connection id and leaves out the contents.
struct LogHandler : zu::TNetHandler
{
    explicit LogHandler(std::string Name) : Name(std::move(Name)) {}
    void OnUdpPacket(const void *Buf, int Len, const TNetAddr &) override
    {
        g_log.push_back(Name + ".udp:" + std::string(static_cast<const char *>(Buf), static_cast<size_t>(Len)));
    }
    void OnTcpPacket(zu::TConnectionId Id, const void *, int) override
    {
        g_log.push_back(Name + ".tcp:" + std::to_string(Id));
    }
    void Start() override { g_log.push_back(Name + ".start"); }
    void Stop() override { g_log.push_back(Name + ".stop"); }
    void Hook1() override { g_log.push_back(Name + ".hook1"); }
    void Hook2() override { g_log.push_back(Name + ".hook2"); }
    void Hook3() override { g_log.push_back(Name + ".hook3"); }
    void Clear() override { g_log.push_back(Name + ".clear"); }
    void Hook4() override { g_log.push_back(Name + ".hook4"); }
    std::string Name;
};

} // namespace

TEST(NetDriver, HandlersJoinLeaveAndFanOut)
{
    zu::TNetIO io;
    zu::TNetDriver d(&io);
    EXPECT_EQ(1, io.GetDriverCount());
    LogHandler a("a"), b("b"), c("c");
    a.SetDriver(&d);
    b.SetDriver(&d);
    c.SetDriver(&d);
    b.SetDriver(&d); // no duplicate
    EXPECT_EQ(3, d.GetHandlerCount());
    g_log.clear();
    d.Start();
    d.Stop();
    // Start goes through the handlers in the order they joined and Stop in the reverse order, so
    // the last one started is the first one stopped.
    EXPECT_EQ((std::vector<std::string>{"a.start", "b.start", "c.start", "c.stop", "b.stop", "a.stop"}), g_log);
    g_log.clear();
    d.Hook1();
    d.Hook2();
    d.Hook3();
    d.Clear();
    d.Hook4();
    // Five calls reach three handlers each, which makes 15 entries. Each call visits all handlers
    // before the next begins, so index 0 is a's first and index 14 is c's last.
    ASSERT_EQ(15u, g_log.size());
    EXPECT_EQ("a.hook1", g_log[0]);
    EXPECT_EQ("c.hook4", g_log[14]);
    g_log.clear();
    // A null driver takes the handler out of the driver's list. The remaining two keep their
    // order.
    b.SetDriver(nullptr);
    d.UdpData("hi", 2, TNetAddr{});
    d.TcpData(42, "x", 1);
    EXPECT_EQ((std::vector<std::string>{"a.udp:hi", "c.udp:hi", "a.tcp:42", "c.tcp:42"}), g_log);
    // The base driver accepts any message given here; a derived driver such as CachingDriver
    // narrows this by overriding the method.
    EXPECT_TRUE(d.AcceptUdp("x", 1));
    EXPECT_TRUE(d.AcceptTcp(1, "x", 1));
}

TEST(NetDriver, DestructionDetachesBothWays)
{
    zu::TNetIO io;
    LogHandler h("h");
    {
        // The driver is freed before both the handler and the I/O object, so each of them must
        // have dropped its pointer to it by the end of this scope.
        zu::TNetDriver d(&io);
        h.SetDriver(&d);
        EXPECT_EQ(&d, h.GetDriver());
        {
            // The opposite order: a handler freed while its driver lives must leave the driver's
            // list, or the driver would later call a dead object.
            LogHandler gone("gone");
            gone.SetDriver(&d);
            EXPECT_EQ(2, d.GetHandlerCount());
        }
        EXPECT_EQ(1, d.GetHandlerCount());
    }
    EXPECT_EQ(nullptr, h.GetDriver());
    EXPECT_EQ(0, io.GetDriverCount());
}

namespace {

// Keeps the datagrams the listener hands it (what the real driver does with
// pushed messages), accepting only those that start with its tag.
struct CachingDriver : zu::TNetDriver
{
    CachingDriver(zu::TNetIO *Io, char Tag) : zu::TNetDriver(Io), Tag(Tag), Cache(10000) {}
    // Reads the first byte without looking at the length, so it relies on empty datagrams being
    // filtered out before the drivers are asked.
    bool AcceptUdp(const void *Buf, int) override { return static_cast<const char *>(Buf)[0] == Tag; }
    void UdpData(const void *Buf, int Len, const TNetAddr &From) override { Cache.Add(Buf, Len, From); }
    char Tag;
    zu::TUdpPacketCache Cache;
};

// Asks the socket itself for its port instead of the server object's stored value, so the two can
// be compared. The port comes back in network byte order and is converted.
int LocalPort(zu::TUdpServer *S)
{
    sockaddr_in sa{};
    int len = sizeof(sa);
    win::getsockname(S->GetHandle(), reinterpret_cast<sockaddr *>(&sa), &len);
    return ntohs(sa.sin_port);
}

bool WaitCount(zu::TUdpPacketCache &C, int N)
{
    return kit::WaitUntil([&] { return C.GetCount() >= N; });
}

} // namespace

TEST(NetIO, OpenUdpProbesPastHeldPortsAndDeliversToDrivers)
{
    WinSockScope ws;
    HeldUdpPorts held(2);
    if (!UdpPortFree(held.Base() + 2))
        GTEST_SKIP() << "port after the held run is in use elsewhere";
    zu::TNetIO io;
    CachingDriver a(&io, 'a'), b(&io, 'b');
    // Ports Base and Base + 1 are held, so the probe has to step to Base + 2, and the server's own
    // port setting must follow it there.
    ASSERT_TRUE(io.OpenUdp(held.Base(), 10));
    ASSERT_TRUE(io.GetUdpServer()->GetActive());
    EXPECT_EQ(held.Base() + 2, io.GetUdpServer()->GetPort());
    EXPECT_EQ(held.Base() + 2, LocalPort(io.GetUdpServer()));

    zu::TUdpClient peer;
    const TNetAddr to = Loopback(held.Base() + 2);
    peer.SendTo("a1", 2, 1, to);
    peer.SendTo("b1", 2, 1, to);
    peer.SendTo("c1", 2, 1, to); // no driver accepts it
    peer.SendTo("a2", 2, 1, to);
    // Datagrams arrive through the listener, so the test waits for the counts first; popping too
    // early would give an empty pointer.
    ASSERT_TRUE(WaitCount(a.Cache, 2));
    ASSERT_TRUE(WaitCount(b.Cache, 1));
    EXPECT_EQ("a1", std::string(a.Cache.Pop()->GetData(), 2));
    EXPECT_EQ("a2", std::string(a.Cache.Pop()->GetData(), 2));
    auto pb = b.Cache.Pop();
    EXPECT_EQ("b1", std::string(pb->GetData(), 2));
    EXPECT_EQ(0x7F000001u, pb->From.IP);

    io.CloseUdp();
    EXPECT_FALSE(io.GetUdpServer()->GetActive());
    EXPECT_TRUE(UdpPortFree(held.Base() + 2));
}

TEST(NetIO, OpenUdpFailsWhenEveryPortIsTaken)
{
    WinSockScope ws;
    HeldUdpPorts held(3);
    zu::TNetIO io;
    // A count of 3 covers Base to Base + 2, exactly the held run, so the probe finds nothing and
    // the server has to stay closed.
    EXPECT_FALSE(io.OpenUdp(held.Base(), 3));
    EXPECT_FALSE(io.GetUdpServer()->GetActive());
    EXPECT_FALSE(io.OpenUdp(held.Base() + 1, 0)); // a fixed port that is taken
    EXPECT_FALSE(io.GetUdpServer()->GetActive());
}

TEST(NetIO, OpenUdpOnFixedPortAndReopen)
{
    WinSockScope ws;
    int port;
    {
        // Holding and then releasing a port yields a number that was free a moment ago. Another
        // process may take it in between, hence the skip below.
        HeldUdpPorts held(1);
        port = held.Base();
    }
    zu::TNetIO io;
    if (!io.OpenUdp(port, 0))
        GTEST_SKIP() << "port taken meanwhile";
    EXPECT_EQ(port, LocalPort(io.GetUdpServer()));
    EXPECT_FALSE(UdpPortFree(port));
    // A new port closes the open server first; it stays closed.
    io.GetUdpServer()->SetPort(port + 1);
    EXPECT_FALSE(io.GetUdpServer()->GetActive());
    EXPECT_TRUE(UdpPortFree(port));
}

TEST(NetIO, HandleUdpDataIgnoresEmptyDatagrams)
{
    zu::TNetIO io;
    CachingDriver a(&io, 'a');
    // The buffer starts with the accepted tag although the length is 0, so only the length can be
    // the reason for refusing it. The next call, with length 2, gives the single entry counted.
    io.HandleUdpData(nullptr, "a", 0, TNetAddr{});
    io.HandleUdpData(nullptr, "ab", 2, TNetAddr{});
    EXPECT_EQ(1, a.Cache.GetCount());
    io.RemoveDriver(&a);
    io.HandleUdpData(nullptr, "ab", 2, TNetAddr{});
    EXPECT_EQ(1, a.Cache.GetCount());
    io.AddDriver(&a);
    io.AddDriver(&a);
    EXPECT_EQ(1, io.GetDriverCount());
}
