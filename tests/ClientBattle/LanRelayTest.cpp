// The battle rooms' LAN relay and the demo LAN hook: two copies of the demo
// LAN game, each with the hook, find each other through a room's game server
// and see each other by virtual address; datagrams from outside the room
// reach nobody; the hook tags what the game broadcasts and hands the game
// only what comes from the room's server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CardPeer.h"
#include "LanRelayWire.h"
#include "PatientRounds.h"
#include "PlatformServerBattle.h"
#include "PlatformServerDemo.h"
#include "PlatformServerLanRelay.h"
#include "ZuBattlePacket.h"

extern char **environ;

namespace {

constexpr uint16_t LanPort = 28960;

uint32_t Virtual(uint8_t X, uint8_t Y)
{
    return 0x0A010000u | (uint32_t(X) << 8) | Y;
}

// One copy of the demo LAN game, headless, its output read through a pipe.
class TLanGame
{
public:
    TLanGame(const std::string &Name, const std::string &VAddr, uint16_t ServerPort, bool Hook = true)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "GH_BATTLE_", 10) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
                env.emplace_back(*e);
        env.push_back("GH_BATTLE_VADDR=" + VAddr);
        env.push_back("GH_BATTLE_SERVER=127.0.0.1");
        env.push_back("GH_BATTLE_PORT=" + std::to_string(ServerPort));
        if (Hook)
            env.push_back(std::string("LD_PRELOAD=") + GH_BATTLE_LAN_HOOK);
        std::vector<std::string> args = {GH_BATTLE_LAN_GAME, "--headless", "--seconds", "60", "--name", Name,
                                         "--port", std::to_string(LanPort)};
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            FPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FOut = out[0];
        fcntl(FOut, F_SETFL, O_NONBLOCK);
    }

    ~TLanGame()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0)
            close(FOut);
    }

    bool Started() const { return FPid > 0; }

    // Waits (bounded) until the game printed a line holding Text.
    bool WaitFor(const std::string &Text, int Rounds = kit::PatientRounds)
    {
        for (int i = 0; i < Rounds; ++i) {
            if (FText.find(Text) != std::string::npos)
                return true;
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[512];
                const ssize_t n = read(FOut, buf, sizeof buf);
                if (n > 0)
                    FText.append(buf, size_t(n));
                if (n == 0)
                    return FText.find(Text) != std::string::npos;
            }
        }
        return false;
    }

    const std::string &Text() const { return FText; }

private:
    pid_t FPid = 0;
    int FOut = -1;
    std::string FText;
};

// A plain UDP socket on a loopback address.
class TUdp
{
public:
    explicit TUdp(const char *IP = "127.0.0.1")
    {
        FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, IP, &a.sin_addr);
        bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~TUdp() { close(FFd); }

    uint16_t Port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len);
        return ntohs(a.sin_port);
    }

    void SendTo(uint16_t Port, const std::vector<uint8_t> &Bytes, const char *IP = "127.0.0.1")
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(Port);
        inet_pton(AF_INET, IP, &to.sin_addr);
        sendto(FFd, Bytes.data(), Bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

    // The next datagram, waiting at most Rounds rounds of 10 ms; empty when none.
    std::vector<uint8_t> Receive(int Rounds = kit::PatientRounds, sockaddr_in *From = nullptr)
    {
        for (int i = 0; i < Rounds; ++i) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            std::vector<uint8_t> buf(70000);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(FFd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n < 0)
                continue;
            buf.resize(size_t(n));
            if (From)
                *From = from;
            return buf;
        }
        return {};
    }

private:
    int FFd = -1;
};

// Waits (bounded) until Condition holds.
bool WaitUntil(const std::function<bool()> &Condition, int Rounds = kit::PatientRounds)
{
    for (int i = 0; i < Rounds; ++i) {
        if (Condition())
            return true;
        poll(nullptr, 0, 10);
    }
    return Condition();
}

std::vector<uint8_t> Wrap(uint8_t Kind, uint32_t Source, uint16_t SourcePort, uint32_t Dest, uint16_t DestPort,
                          const std::string &Payload)
{
    std::vector<uint8_t> out(LAN_RELAY_HEADER + Payload.size());
    TLanRelayHeader h{Kind, Source, SourcePort, Dest, DestPort};
    LanRelayWriteHeader(out.data(), &h);
    std::memcpy(out.data() + LAN_RELAY_HEADER, Payload.data(), Payload.size());
    return out;
}

std::string PayloadOf(const std::vector<uint8_t> &Datagram)
{
    return Datagram.size() < LAN_RELAY_HEADER ? std::string()
                                               : std::string(Datagram.begin() + LAN_RELAY_HEADER, Datagram.end());
}

// The room's players: virtual address (X, Y) in a room, from an address.
struct TMember
{
    uint32_t Room;
    uint8_t X, Y;
    std::string IP;
};

class LanRelay : public ::testing::Test
{
protected:
    void Open(std::vector<TMember> Members)
    {
        FMembers = std::move(Members);
        Relay = std::make_unique<kit::TLanRelayHost>(
            [this](uint32_t Room, uint8_t X, uint8_t Y, const std::string &IP) {
                std::lock_guard<std::mutex> g(FLock);
                for (const TMember &m : FMembers)
                    if (m.Room == Room && m.X == X && m.Y == Y && m.IP == IP)
                        return true;
                return false;
            });
        Port = Relay->AddRoom(1);
        OtherRoomPort = Relay->AddRoom(2);
        ASSERT_NE(Port, 0);
        ASSERT_NE(OtherRoomPort, 0);
        Relay->Start();
    }

    void Leave(uint8_t X, uint8_t Y)
    {
        std::lock_guard<std::mutex> g(FLock);
        std::erase_if(FMembers, [&](const TMember &m) { return m.X == X && m.Y == Y; });
    }

    std::unique_ptr<kit::TLanRelayHost> Relay;
    uint16_t Port = 0, OtherRoomPort = 0;

private:
    std::mutex FLock;
    std::vector<TMember> FMembers;
};

TEST_F(LanRelay, TwoGamesOfOneRoomSeeEachOtherByVirtualAddress)
{
    Open({{1, 39, 17, "127.0.0.1"}, {1, 39, 18, "127.0.0.1"}});
    TLanGame a("alice", "10.1.39.17", Port), b("bob", "10.1.39.18", Port);
    ASSERT_TRUE(a.Started() && b.Started());
    EXPECT_TRUE(a.WaitFor("seen 10.1.39.18 bob")) << a.Text();
    EXPECT_TRUE(b.WaitFor("seen 10.1.39.17 alice")) << b.Text();
    EXPECT_EQ(a.Text().find("127.0.0.1"), std::string::npos) << a.Text();
}

TEST_F(LanRelay, AGameOutsideTheRoomIsNeitherHeardNorTold)
{
    // The outsider is a player of another room who knows this room's server.
    Open({{1, 39, 17, "127.0.0.1"}, {1, 39, 18, "127.0.0.1"}, {2, 39, 19, "127.0.0.1"}});
    TLanGame a("alice", "10.1.39.17", Port), outsider("eve", "10.1.39.19", Port);
    ASSERT_TRUE(a.Started() && outsider.Started());
    // Until bob comes, alice hears nobody, and after him only him.
    TLanGame b("bob", "10.1.39.18", Port);
    ASSERT_TRUE(b.WaitFor("seen 10.1.39.17 alice")) << b.Text();
    ASSERT_TRUE(a.WaitFor("seen 10.1.39.18 bob")) << a.Text();
    // The outsider's hello and a few of its broadcasts were turned away.
    ASSERT_TRUE(WaitUntil([&] { return Relay->Dropped() >= 4; }));
    ASSERT_TRUE(a.WaitFor("seen 10.1.39.18 bob"));
    EXPECT_EQ(a.Text().find("eve"), std::string::npos) << a.Text();
    EXPECT_EQ(b.Text().find("eve"), std::string::npos) << b.Text();
    EXPECT_EQ(outsider.Text().find("seen"), std::string::npos) << outsider.Text();
    EXPECT_GT(Relay->Dropped(), 0u);
}

TEST_F(LanRelay, OnlyTheRoomsPlayersFromTheirOwnAddressGetThrough)
{
    Open({{1, 0, 5, "127.0.0.1"}, {1, 0, 6, "127.0.0.1"}, {2, 0, 7, "127.0.0.1"}});
    TUdp alice, bob, stranger("127.0.0.2");
    const uint32_t a = Virtual(0, 5), b = Virtual(0, 6);
    alice.SendTo(Port, Wrap(LAN_RELAY_HELLO, a, LanPort, 0, 0, ""));
    // The hello is the relay's only way to know alice: wait until it shows
    // by bob's broadcast reaching her.
    bob.SendTo(Port, Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "first"));
    ASSERT_EQ(PayloadOf(alice.Receive()), "first");

    struct TCase
    {
        const char *What;
        TUdp *From;
        uint16_t ToPort;
        std::vector<uint8_t> Datagram;
    };
    std::vector<uint8_t> bad = Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "bad magic");
    bad[0] = 'X';
    std::vector<uint8_t> badKind = Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "bad kind");
    badKind[5] = 7;
    const std::vector<TCase> cases = {
        {"an address of nobody in the room", &bob, Port,
         Wrap(LAN_RELAY_DATA, Virtual(0, 9), LanPort, 0xFFFFFFFFu, LanPort, "nobody")},
        {"a player of another room", &bob, Port,
         Wrap(LAN_RELAY_DATA, Virtual(0, 7), LanPort, 0xFFFFFFFFu, LanPort, "other room")},
        {"a room player's address from another host", &stranger, Port,
         Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "spoofed")},
        {"a room player's datagram to another room's server", &bob, OtherRoomPort,
         Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "wrong room")},
        {"a source outside the virtual LAN", &bob, Port,
         Wrap(LAN_RELAY_DATA, 0x7F000001u, LanPort, 0xFFFFFFFFu, LanPort, "loopback")},
        {"a destination outside the virtual LAN", &bob, Port,
         Wrap(LAN_RELAY_DATA, b, LanPort, 0x7F000001u, LanPort, "to loopback")},
        {"another LAN port", &bob, Port, Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort + 1, "port")},
        {"a broken header", &bob, Port, bad},
        {"an unknown kind", &bob, Port, badKind},
        {"a header alone, cut short", &bob, Port, std::vector<uint8_t>(bad.begin(), bad.begin() + 12)},
        {"a hello with a payload", &bob, Port, Wrap(LAN_RELAY_HELLO, b, LanPort, 0, 0, "x")},
    };
    for (const TCase &c : cases)
        c.From->SendTo(c.ToPort, c.Datagram);
    // Once all were turned away (but the one for another LAN port, which
    // is sound and has nobody to go to), what bob sends next still arrives,
    // and nothing of the cases came before it.
    const size_t refused = cases.size() - 1;
    ASSERT_TRUE(WaitUntil([&] { return Relay->Dropped() >= refused; }));
    bob.SendTo(Port, Wrap(LAN_RELAY_DATA, b, LanPort, a, LanPort, "last"));
    const std::vector<uint8_t> got = alice.Receive();
    EXPECT_EQ(PayloadOf(got), "last");
    TLanRelayHeader h{};
    ASSERT_TRUE(LanRelayReadHeader(got.data(), got.size(), &h));
    EXPECT_EQ(h.SourceAddr, b);
    EXPECT_EQ(h.SourcePort, LanPort);
    EXPECT_EQ(Relay->Dropped(), refused);
    EXPECT_EQ(Relay->Relayed(), 2u);
    EXPECT_TRUE(alice.Receive(1).empty());
    EXPECT_TRUE(bob.Receive(1).empty()); // nobody hears himself
}

TEST_F(LanRelay, APlayerWhoLeftHearsNothingMore)
{
    Open({{1, 0, 5, "127.0.0.1"}, {1, 0, 6, "127.0.0.1"}, {1, 0, 4, "127.0.0.1"}});
    TUdp alice, bob, carol;
    const uint32_t a = Virtual(0, 5), b = Virtual(0, 6), c = Virtual(0, 4);
    alice.SendTo(Port, Wrap(LAN_RELAY_HELLO, a, LanPort, 0, 0, ""));
    carol.SendTo(Port, Wrap(LAN_RELAY_HELLO, c, LanPort, 0, 0, ""));
    bob.SendTo(Port, Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "hi"));
    ASSERT_EQ(PayloadOf(alice.Receive()), "hi");
    ASSERT_EQ(PayloadOf(carol.Receive()), "hi");
    Leave(0, 5);
    bob.SendTo(Port, Wrap(LAN_RELAY_DATA, b, LanPort, 0xFFFFFFFFu, LanPort, "still there?"));
    ASSERT_EQ(PayloadOf(carol.Receive()), "still there?");
    EXPECT_TRUE(alice.Receive(1).empty());
    // and what she sends goes nowhere
    const uint64_t dropped = Relay->Dropped();
    alice.SendTo(Port, Wrap(LAN_RELAY_DATA, a, LanPort, 0xFFFFFFFFu, LanPort, "me again"));
    ASSERT_TRUE(WaitUntil([&] { return Relay->Dropped() > dropped; }));
    EXPECT_TRUE(bob.Receive(1).empty());
    EXPECT_TRUE(carol.Receive(1).empty());
}

// The demo Battle server: each room's game server relays between the
// players connected to that room, and the room list names it.
TEST(DemoBattleServer, EachRoomsGameServerRelaysItsOwnPlayers)
{
    const std::string digest = "0123456789ABCDEF0123456789ABCDEF";
    kit::TPlatformServer server;
    kit::InstallDemoScript(server, kit::ParseDemoData("account=10001,alice,0123456789ABCDEF0123456789ABCDEF,A,1,0\n"
                                                      "account=10002,bob,0123456789ABCDEF0123456789ABCDEF,B,1,0\n"
                                                      "account=10003,carol,0123456789ABCDEF0123456789ABCDEF,C,1,0\n"
                                                      "account=10004,dave,0123456789ABCDEF0123456789ABCDEF,D,1,0\n"
                                                      "battlegame=9001,LAN,lan\n"
                                                      "battlearea=9001,901,Area,0\n"));
    server.Start();
    const uint32_t freeRoom = kit::BattleDemoRoomId(901, false), lockedRoom = kit::BattleDemoRoomId(901, true);
    std::map<uint32_t, uint16_t> ports;
    auto enter = [&](kit::TCardPeer &Peer, uint32_t User, uint32_t Room) {
        Peer.Send<zu::TBattleAuthPacket>([&](zu::TBattleAuthPacket &P) {
            P.UserId = User;
            P.PasswordDigest = digest;
        });
        zu::TBattleAuthAckPacket auth;
        if (!Peer.Next(auth) || auth.Result != 0)
            return false;
        Peer.Send<zu::TBattleGetRoomListPacket>([&](zu::TBattleGetRoomListPacket &P) { P.UserId = User; });
        zu::TBattleGetRoomListAckPacket list;
        if (!Peer.Next(list))
            return false;
        for (const zu::TBattleRoomServerInfo &r : list.Rooms) {
            EXPECT_EQ(r.GameServerHost, "127.0.0.1");
            ports[r.RoomId] = r.GameServerPort;
        }
        Peer.Send<zu::TBattleEnterRoomPacket>([&](zu::TBattleEnterRoomPacket &P) {
            P.UserId = User;
            P.RoomId = Room;
            P.Text = Room == lockedRoom ? kit::BattleDemoRoomPassword : "";
        });
        zu::TBattleEnterRoomAckPacket entered;
        return Peer.Next(entered) && entered.Result == 0;
    };
    kit::TCardPeer alice(server.TcpPort(), digest), bob(server.TcpPort(), digest), carol(server.TcpPort(), digest),
        dave(server.TcpPort(), digest);
    ASSERT_TRUE(enter(alice, 10001, freeRoom));
    ASSERT_TRUE(enter(bob, 10002, freeRoom));
    ASSERT_TRUE(enter(carol, 10003, lockedRoom));
    ASSERT_NE(ports[freeRoom], 0);
    ASSERT_NE(ports[lockedRoom], 0);
    ASSERT_NE(ports[freeRoom], ports[lockedRoom]);

    TLanGame a("alice", "10.1.39.17", ports[freeRoom]), b("bob", "10.1.39.18", ports[freeRoom]);
    ASSERT_TRUE(a.WaitFor("seen 10.1.39.18 bob")) << a.Text();
    ASSERT_TRUE(b.WaitFor("seen 10.1.39.17 alice")) << b.Text();
    // Carol knows the free room's server, but she is in the other room; dave,
    // of the free room, speaks after her, so once alice hears him carol's
    // broadcast has been dealt with.
    ASSERT_TRUE(enter(dave, 10004, freeRoom));
    TUdp carolGame, daveGame;
    carolGame.SendTo(ports[freeRoom], Wrap(LAN_RELAY_DATA, Virtual(39, 19), LanPort, 0xFFFFFFFFu, LanPort,
                                           "BATTLELAN1 cccccccccccccccc carol"));
    daveGame.SendTo(ports[freeRoom], Wrap(LAN_RELAY_DATA, Virtual(39, 20), LanPort, 0xFFFFFFFFu, LanPort,
                                          "BATTLELAN1 dddddddddddddddd dave"));
    ASSERT_TRUE(a.WaitFor("seen 10.1.39.20 dave")) << a.Text();
    ASSERT_TRUE(b.WaitFor("seen 10.1.39.20 dave")) << b.Text();
    EXPECT_EQ(a.Text().find("carol"), std::string::npos) << a.Text();
    EXPECT_EQ(b.Text().find("carol"), std::string::npos) << b.Text();
    server.Stop();
}

// The hook alone, with the test as the room's server.
TEST(LanHook, TagsTheGamesBroadcastsAndHandsItOnlyTheServersDatagrams)
{
    TUdp server, stranger("127.0.0.2");
    TLanGame game("gina", "10.1.0.5", server.Port());
    ASSERT_TRUE(game.Started());
    const uint32_t self = Virtual(0, 5);

    // The game's socket announces itself, then its broadcast comes tagged.
    sockaddr_in endpoint{};
    std::vector<uint8_t> got = server.Receive(kit::PatientRounds, &endpoint);
    TLanRelayHeader h{};
    ASSERT_TRUE(LanRelayReadHeader(got.data(), got.size(), &h));
    EXPECT_EQ(h.Kind, LAN_RELAY_HELLO);
    EXPECT_EQ(h.SourceAddr, self);
    EXPECT_EQ(h.SourcePort, LanPort);
    got = server.Receive();
    ASSERT_TRUE(LanRelayReadHeader(got.data(), got.size(), &h));
    EXPECT_EQ(h.Kind, LAN_RELAY_DATA);
    EXPECT_EQ(h.SourceAddr, self);
    EXPECT_EQ(h.DestAddr, 0xFFFFFFFFu);
    EXPECT_EQ(h.DestPort, LanPort);
    const std::string payload = PayloadOf(got);
    EXPECT_EQ(payload.rfind("BATTLELAN1 ", 0), 0u) << payload;
    EXPECT_EQ(payload.substr(payload.size() - 5), " gina");
    // The game's real port is not its LAN port: copies on one machine
    // would share it.
    EXPECT_NE(ntohs(endpoint.sin_port), LanPort);

    const uint16_t gamePort = ntohs(endpoint.sin_port);
    auto fromRoom = [&](uint8_t Y, uint16_t DestPort, const std::string &Name) {
        return Wrap(LAN_RELAY_DATA, Virtual(0, Y), LanPort, 0xFFFFFFFFu, DestPort,
                    "BATTLELAN1 " + std::string(16, char('a' + Y % 6)) + " " + Name);
    };
    server.SendTo(gamePort, fromRoom(7, LanPort, "zed"));
    ASSERT_TRUE(game.WaitFor("seen 10.1.0.7 zed")) << game.Text();
    // Not from the room's server: handed over as it came, so never as a
    // player of the room.
    stranger.SendTo(gamePort, fromRoom(8, LanPort, "eve"));
    // For another LAN port, or claiming the game's own address: dropped.
    server.SendTo(gamePort, fromRoom(9, LanPort + 1, "ivan"));
    server.SendTo(gamePort, fromRoom(5, LanPort, "self"));
    // Plain LAN traffic reaches the game as it is.
    const std::string plain = "BATTLELAN1 3333333333333333 lan";
    stranger.SendTo(gamePort, std::vector<uint8_t>(plain.begin(), plain.end()));
    ASSERT_TRUE(game.WaitFor("seen 127.0.0.2 lan")) << game.Text();
    server.SendTo(gamePort, fromRoom(10, LanPort, "zoe"));
    ASSERT_TRUE(game.WaitFor("seen 10.1.0.10 zoe")) << game.Text();
    for (const char *name : {"eve", "ivan", "self", "10.1.0.8"})
        EXPECT_EQ(game.Text().find(name), std::string::npos) << name << "\n" << game.Text();
}

} // namespace
