// The ping module against loopback servers the tests start: the probe's
// bytes, which echoes complete an entry, the give-up after the tries, a
// hundred servers in one round, and the ICMP echo (with the kernel where it
// allows ICMP datagram sockets, and through a scripted prober).
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "BattlePingDM.h"
#include "FakeClock.h"
#include "LoopbackPeer.h"
#include "PlatformServerGameQuery.h"
#include "Pump.h"
#include "vcl/Thread.h"

namespace {

using battletest::TPeer;

uint32_t U32At(const std::string &S, size_t At)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(S[At + size_t(i)]);
    return v;
}

void PutU32At(std::string &S, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        S[At + size_t(i)] = char(uint8_t(V >> (8 * i)));
}

class PingModule : public ::testing::Test
{
protected:
    void SetUp() override { vcl::SetMainThread(); }
    static bool Finished(TBattlePingModule &M) { return kit::PumpUntil([&] { return !M.Running(); }); }
    // Lets the clock pass the interval until the peer sees the next probe.
    static bool NextProbe(kit::FakeClock &Clock, TPeer &Peer, std::string &Probe)
    {
        Clock.Advance(1001);
        return Peer.Receive(Probe);
    }
};

TEST_F(PingModule, ProbeLayoutAndOnlyTheLatestEchoCounts)
{
    kit::FakeClock clock(5000);
    TPeer server;
    TBattlePingModule m(nullptr);
    m.SetSendOpt({1000, 3});
    ASSERT_TRUE(m.AddServer("127.0.0.1", server.Port));
    m.StartMeasure(0);

    std::string p1, p2;
    ASSERT_TRUE(server.Receive(p1)); // the first round goes at once
    ASSERT_EQ(p1.size(), 20u);
    EXPECT_EQ(uint8_t(p1[0]), 0x01);
    EXPECT_EQ(uint8_t(p1[1]), 0x14);
    EXPECT_EQ(U32At(p1, 2), 1u);    // ProbeSeq after its increment
    EXPECT_EQ(U32At(p1, 6), 0u);
    EXPECT_EQ(uint8_t(p1[10]), 20); // its length
    EXPECT_EQ(uint8_t(p1[11]), 0);
    EXPECT_EQ(U32At(p1, 12), 5000u); // the tick when sent
    EXPECT_EQ(U32At(p1, 16), 1u);    // the entry's send count
    EXPECT_TRUE(m.Running());
    EXPECT_EQ(m.GetPing("127.0.0.1", server.Port), TBattlePingModule::NoAnswer);

    ASSERT_TRUE(NextProbe(clock, server, p2));
    EXPECT_EQ(U32At(p2, 2), 2u);
    EXPECT_EQ(U32At(p2, 12), 6001u);
    EXPECT_EQ(U32At(p2, 16), 2u);

    clock.Advance(7);
    server.SendTo(p1, m.LocalPort()); // an echo of the earlier probe
    std::string forged = p2;
    PutU32At(forged, 12, 6000); // the latest sequence with a tick never sent
    server.SendTo(forged, m.LocalPort());
    server.SendTo(p2 + "x", m.LocalPort()); // not the probe's size
    server.SendTo(p2, m.LocalPort());
    ASSERT_TRUE(Finished(m));
    // 6008 - 6001: neither the older echo (1008) nor the forged tick (8)
    EXPECT_EQ(m.GetPing("127.0.0.1", server.Port), 7u);
    const auto entries = m.ServersSnapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].State, TBattlePingModule::esAnswered);
    EXPECT_EQ(entries[0].SendCount, 2u);
}

TEST_F(PingModule, ASilentServerIsGivenUpAfterItsTries)
{
    kit::FakeClock clock(1000);
    TPeer server, stranger;
    TBattlePingModule m(nullptr);
    m.SetSendOpt({1000, 3});
    ASSERT_TRUE(m.AddServer("127.0.0.1", server.Port));
    m.StartMeasure(0);
    std::string probe;
    ASSERT_TRUE(server.Receive(probe));
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(U32At(probe, 16), n);
        // an echo from an address that is not listed counts for nothing
        stranger.SendTo(probe, m.LocalPort());
        if (n < 3) {
            ASSERT_TRUE(NextProbe(clock, server, probe));
        }
    }
    clock.Advance(1001); // the round after the third probe gives it up
    ASSERT_TRUE(Finished(m));
    EXPECT_FALSE(server.Pending()); // no fourth probe
    EXPECT_EQ(m.GetPing("127.0.0.1", server.Port), TBattlePingModule::NoAnswer);
    EXPECT_EQ(m.ServersSnapshot()[0].State, TBattlePingModule::esGivenUp);
}

TEST_F(PingModule, AHundredServersAnswerInTheFirstRound)
{
    kit::FakeClock clock(1000); // never moves: every answer comes within one round
    kit::TFakeGameServers farm;
    std::vector<uint16_t> ports;
    for (int i = 0; i < 100; ++i)
        ports.push_back(farm.Add(kit::TGameQueryKind::EchoOnly, "room"));
    farm.Start();
    TBattlePingModule m(nullptr);
    m.SetSendOpt({1000, 3});
    for (uint16_t p : ports)
        ASSERT_TRUE(m.AddServer("127.0.0.1", p));
    int measured = 0;
    m.OnMeasured = [&](vcl::TObject *) { ++measured; };
    m.StartMeasure(0);
    ASSERT_TRUE(Finished(m));
    EXPECT_EQ(measured, 1);
    for (const auto &e : m.ServersSnapshot()) {
        EXPECT_EQ(e.State, TBattlePingModule::esAnswered);
        EXPECT_EQ(e.SendCount, 1u);
    }
    for (uint16_t p : ports) {
        EXPECT_EQ(m.GetPing("127.0.0.1", p), 0u);
        EXPECT_EQ(farm.ProbesEchoed(p), 1u);
    }
}

TEST_F(PingModule, RealRoundTripOnLoopback)
{
    kit::TFakeGameServers farm;
    const uint16_t port = farm.Add(kit::TGameQueryKind::EchoOnly, "room");
    farm.Start();
    TBattlePingModule m(nullptr);
    m.SetSendOpt({1000, 3});
    ASSERT_TRUE(m.AddServer("127.0.0.1", port));
    m.StartMeasure(0);
    ASSERT_TRUE(Finished(m));
    EXPECT_LT(m.GetPing("127.0.0.1", port), TBattlePingModule::NoAnswer);
    EXPECT_EQ(m.ServersSnapshot()[0].State, TBattlePingModule::esAnswered);
}

TEST_F(PingModule, ListRules)
{
    TBattlePingModule m(nullptr);
    EXPECT_EQ(m.SendOpt().Interval, 2000);
    EXPECT_EQ(m.SendOpt().Tries, 3);
    for (const char *bad : {"localhost", "256.1.1.1", "1.2.3", "", "1.2.3.4 "})
        EXPECT_FALSE(m.AddServer(bad, 27015)) << bad;
    EXPECT_TRUE(m.AddServer("127.0.0.1", 27015));
    EXPECT_FALSE(m.AddServer("127.0.0.1", 27015)); // the same address and port once
    EXPECT_TRUE(m.AddServer("127.0.0.1", 27016));
    EXPECT_EQ(m.ServersSnapshot().size(), 2u);
    EXPECT_EQ(m.GetPing("127.0.0.2", 27015), TBattlePingModule::NoAnswer);
    m.ClearServers();
    EXPECT_TRUE(m.ServersSnapshot().empty());
    // A measurement over an empty list ends at its first round, in both modes.
    for (uint8_t mode : {0, 1}) {
        m.StartMeasure(mode);
        EXPECT_TRUE(Finished(m)) << int(mode);
    }
}

TEST_F(PingModule, EarlierResultsHideWhileMeasuringAndClearingStops)
{
    kit::FakeClock clock(1000);
    kit::TFakeGameServers farm;
    const uint16_t port = farm.Add(kit::TGameQueryKind::EchoOnly, "room");
    farm.Start();
    TBattlePingModule m(nullptr);
    m.SetSendOpt({1000, 3});
    ASSERT_TRUE(m.AddServer("127.0.0.1", port));
    m.StartMeasure(0);
    ASSERT_TRUE(Finished(m));
    ASSERT_EQ(m.GetPing("127.0.0.1", port), 0u);

    farm.SetSilent(port, true);
    m.StartMeasure(0); // resets every entry before measuring again
    EXPECT_TRUE(m.Running());
    EXPECT_EQ(m.GetPing("127.0.0.1", port), TBattlePingModule::NoAnswer);
    EXPECT_EQ(m.ServersSnapshot()[0].Ping, TBattlePingModule::NoAnswer);
    ASSERT_TRUE(kit::WaitUntil([&] { return farm.ProbesEchoed(port) == 1 || m.ServersSnapshot()[0].SendCount == 1; }));
    m.ClearServers(); // ends the measurement
    EXPECT_FALSE(m.Running());
    EXPECT_TRUE(m.ServersSnapshot().empty());
    // The list can be built again and measured at once.
    farm.SetSilent(port, false);
    ASSERT_TRUE(m.AddServer("127.0.0.1", port));
    m.StartMeasure(0);
    ASSERT_TRUE(Finished(m));
    EXPECT_EQ(m.GetPing("127.0.0.1", port), 0u);
}

// ---------------------------------------------------------------- ICMP

struct TScriptedProber : IIcmpProber
{
    struct TCall
    {
        std::string Host;
        uint16_t Seq;
        std::string Data;
        uint32_t Timeout;
    };
    TIcmpReply Echo(const std::string &Host, uint16_t Seq, const std::string &Data, uint32_t TimeoutMs,
                    const std::function<bool()> &) override
    {
        std::lock_guard<std::mutex> lock(Lock);
        Calls.push_back({Host, Seq, Data, TimeoutMs});
        if (Replies.empty())
            return {};
        TIcmpReply r = Replies.front();
        Replies.pop_front();
        return r;
    }
    std::mutex Lock;
    std::vector<TCall> Calls;
    std::deque<TIcmpReply> Replies;
};

struct IcmpCase
{
    const char *Name;
    int32_t Tries;
    std::vector<TIcmpReply> Replies;
    size_t WantCalls;
    uint32_t WantPing;
};

TEST_F(PingModule, IcmpEchoesAndTheirRetries)
{
    const IcmpCase cases[] = {
        {"answered at once", 3, {{true, "10.0.0.1", 42}}, 1, 42},
        {"a reply from another host, then the host", 3, {{true, "10.0.0.9", 5}, {true, "10.0.0.1", 17}}, 2, 17},
        {"no reply within the tries", 2, {}, 2, TBattlePingModule::NoAnswer},
        {"one try only", 1, {{false, "", 0}, {true, "10.0.0.1", 3}}, 1, TBattlePingModule::NoAnswer},
    };
    for (const IcmpCase &c : cases) {
        auto prober = std::make_unique<TScriptedProber>();
        TScriptedProber *p = prober.get();
        p->Replies.assign(c.Replies.begin(), c.Replies.end());
        TBattlePingModule m(nullptr, std::move(prober));
        m.SetSendOpt({400, c.Tries});
        ASSERT_TRUE(m.AddServer("10.0.0.1", 27015));
        m.StartMeasure(1);
        ASSERT_TRUE(Finished(m)) << c.Name;
        EXPECT_EQ(m.GetPing("10.0.0.1", 27015), c.WantPing) << c.Name;
        std::lock_guard<std::mutex> lock(p->Lock);
        ASSERT_EQ(p->Calls.size(), c.WantCalls) << c.Name;
        for (size_t i = 0; i < p->Calls.size(); ++i) {
            EXPECT_EQ(p->Calls[i].Host, "10.0.0.1") << c.Name;
            EXPECT_EQ(p->Calls[i].Seq, i) << c.Name; // one sequence number per echo
            EXPECT_EQ(p->Calls[i].Data, i == 0 ? "" : "10.0.0.1") << c.Name;
            EXPECT_EQ(p->Calls[i].Timeout, 400u) << c.Name;
        }
    }
}

TEST_F(PingModule, IcmpEchoOnLoopback)
{
    std::string reason;
    if (!IcmpSocketsAllowed(true, &reason))
        GTEST_SKIP() << reason;
    const TIcmpReply r = MakeIcmpProber()->Echo("127.0.0.1", 7, "", 5000, nullptr);
    EXPECT_TRUE(r.Answered);
    EXPECT_EQ(r.SourceText, "127.0.0.1");
    TBattlePingModule m(nullptr);
    m.SetSendOpt({5000, 1});
    ASSERT_TRUE(m.AddServer("127.0.0.1", 0));
    ASSERT_TRUE(m.AddServer("127.0.0.2", 0));
    m.StartMeasure(1);
    ASSERT_TRUE(Finished(m));
    EXPECT_LT(m.GetPing("127.0.0.1", 0), TBattlePingModule::NoAnswer);
    EXPECT_LT(m.GetPing("127.0.0.2", 0), TBattlePingModule::NoAnswer);
}

TEST_F(PingModule, WithoutICMPSocketsNoAnswer)
{
    if (IcmpSocketsAllowed(false))
        GTEST_SKIP() << "ICMP datagram sockets are allowed here: net.ipv4.ping_group_range holds the user's group";
    // Only the datagram kind, as for a user without the right to raw sockets.
    TBattlePingModule m(nullptr, MakeIcmpProber(false));
    m.SetSendOpt({400, 2});
    ASSERT_TRUE(m.AddServer("127.0.0.1", 0));
    m.StartMeasure(1);
    ASSERT_TRUE(Finished(m));
    EXPECT_EQ(m.GetPing("127.0.0.1", 0), TBattlePingModule::NoAnswer);
    EXPECT_EQ(m.ServersSnapshot()[0].SendCount, 2u);
}

} // namespace
