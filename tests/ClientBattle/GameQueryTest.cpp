// The game-server queries: both readers against recorded replies of the two
// protocols, the same replies read by an independent client (quakestat) to
// show they are real replies, and the battle hall's tiles filled from
// replies that loopback servers of the test send, hostile ones included.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "BattleHallFraQuery.h"
#include "BattleKit.h"
#include "BattlePingDM.h"
#include "PlatformServerGameQuery.h"
#include "Pump.h"
#include "LoopbackPeer.h"
#include "GoldenImage.h"
#include "ZRBBattleRoomControl.h"
#include "win/WinGdi.h"

extern char **environ;

using formstest::RepaintTree;

namespace {

namespace fs = std::filesystem;
using battletest::TPeer;

std::string Bytes(const char *S, size_t N)
{
    return std::string(S, N);
}

const std::string Ffff = Bytes("\xFF\xFF\xFF\xFF", 4);
const std::string Z(1, '\0');

// A reply of the info-string command as the game's servers send it.
std::string InfoReply(const std::string &Items)
{
    return Ffff + "infostringresponse" + Z + Items;
}

// The older server-information reply: address, name, map, folder, game,
// then players, maximum and the fields this client does not read.
std::string SourceReply(const std::string &Map, uint8_t Players, uint8_t Max, char Type = 'm')
{
    return Ffff + Type + "127.0.0.1:27015" + Z + "Demo" + Z + Map + Z + "demo" + Z + "Demo game" + Z +
           char(Players) + char(Max) + char(47) + "dl" + Z + Z;
}

const std::string InfoFixture = InfoReply("\\protocol\\46\\hostname\\Demo\\players\\3\\max\\16\\map\\arena1" + Z);
const std::string SourceFixture = SourceReply("arena1", 3, 16);

struct InfoCase
{
    const char *Name;
    std::string Reply;
    bool Ok;
    int32_t Players, Max;
    std::string Map;
};

TEST(GameQuery, InfoStringReplies)
{
    const InfoCase cases[] = {
        {"the recorded reply", InfoFixture, true, 3, 16, "arena1\r"},
        {"no max: 32", InfoReply("\\players\\3\\map\\arena1"), true, 3, 32, "arena1"},
        {"no players: 0", InfoReply("\\max\\16\\map\\arena1"), true, 0, 16, "arena1"},
        {"a key in other letter case", InfoReply("\\Players\\3\\MAX\\9\\map\\arena1"), true, 0, 32, "arena1"},
        {"a number that is none", InfoReply("\\players\\three\\max\\16x"), true, 0, 0, ""},
        {"a number too large", InfoReply("\\players\\99999999999"), true, 0, 32, ""},
        // a negative count is none: stored unsigned it would read as a full
        // room, or a full room as open
        {"negative counts", InfoReply("\\players\\-5\\max\\-1"), true, 0, 0, ""},
        {"the lowest 32-bit number", InfoReply("\\players\\-2147483648\\max\\16"), true, 0, 16, ""},
        {"a plus sign", InfoReply("\\players\\+7\\max\\+16"), true, 7, 16, ""},
        {"the highest 32-bit number", InfoReply("\\max\\2147483647"), true, 0, INT32_MAX, ""},
        {"one past it", InfoReply("\\max\\2147483648"), true, 0, 0, ""},
        {"a sign alone", InfoReply("\\players\\-\\max\\+"), true, 0, 0, ""},
        // more players than the room holds is no count either
        {"a full room", InfoReply("\\players\\16\\max\\16"), true, 16, 16, ""},
        {"more players than the room holds", InfoReply("\\players\\99\\max\\2"), true, 0, 2, ""},
        {"the highest count in a small room", InfoReply("\\players\\2147483647\\max\\16"), true, 0, 16, ""},
        {"players in a room of none", InfoReply("\\players\\3\\max\\0"), true, 0, 0, ""},
        {"players above the 32 of no max", InfoReply("\\players\\33"), true, 0, 32, ""},
        {"later matches win", InfoReply("\\players\\3\\players\\5"), true, 5, 32, ""},
        {"a key without a value", InfoReply("\\players\\4\\map"), true, 4, 32, ""},
        {"blanks and quotes split nothing", InfoReply("\\map\\big \"one\"\\max\\ 8"), true, 0, 0, "big \"one\""},
        {"no connectionless header", "infostringresponse\\players\\3", false, 0, 32, ""},
        {"no items at all", Ffff + "infostringresponse", false, 0, 32, ""},
        {"truncated header", Bytes("\xFF\xFF", 2), false, 0, 32, ""},
    };
    for (const InfoCase &c : cases) {
        TGameServerInfo info;
        EXPECT_EQ(TGetCSServerInfoObj::ParseInfoString(c.Reply, info), c.Ok) << c.Name;
        EXPECT_EQ(info.Players, c.Players) << c.Name;
        EXPECT_EQ(info.MaxPlayers, c.Max) << c.Name;
        EXPECT_EQ(info.Map, c.Map) << c.Name;
    }
}

struct SourceCase
{
    const char *Name;
    std::string Reply;
    bool Ok;
    int32_t Players = 0, Max = 0;
    std::string Map;
};

TEST(GameQuery, SourceReplies)
{
    const std::string cut = Ffff + "m127.0.0.1:27015" + Z + "Demo" + Z + "arena1" + Z + "demo" + Z + "Demo game" + Z;
    const SourceCase cases[] = {
        {"the recorded reply", SourceFixture, true, 3, 16, "arena1"},
        {"counts are unsigned", SourceReply("arena1", 200, 250), true, 200, 250, "arena1"},
        {"more players than the room holds", SourceReply("arena1", 99, 2), true, 0, 2, "arena1"},
        {"two bytes after the game name are enough", cut + Bytes("\x03\x10", 2), true, 3, 16, "arena1"},
        {"an empty map", SourceReply("", 3, 16), false, 0, 0, ""},
        {"ends right after the game name", cut, false, 0, 0, ""},
        {"one byte after the game name", cut + Bytes("\x03", 1), false, 0, 0, ""},
        {"the newer layout", SourceReply("arena1", 3, 16, 'I'), false, 0, 0, ""},
        {"a challenge", Ffff + "A" + Bytes("\x01\x02\x03\x04", 4), false, 0, 0, ""},
        {"no NUL after the address", Ffff + "m127.0.0.1:27015", false, 0, 0, ""},
        {"the NULs run out in the map", Ffff + "m127.0.0.1:27015" + Z + "Demo" + Z + "arena1", false, 0, 0, ""},
        {"the NULs run out in the game name", cut.substr(0, cut.size() - 3), false, 0, 0, ""},
        {"only the header", Ffff + "m", false, 0, 0, ""},
        {"nothing", "", false, 0, 0, ""},
        {"another header", Bytes("\xFE\xFF\xFF\xFF", 4) + SourceFixture.substr(4), false, 0, 0, ""},
    };
    for (const SourceCase &c : cases) {
        TGameServerInfo info;
        EXPECT_EQ(TGetCSServerInfoObj::ParseSourceReply(c.Reply, info), c.Ok) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(info.Players, c.Players) << c.Name;
            EXPECT_EQ(info.MaxPlayers, c.Max) << c.Name;
            EXPECT_EQ(info.Map, c.Map) << c.Name;
        }
    }
}

TEST(GameQuery, QueriesAndHint)
{
    EXPECT_EQ(TGetCSServerInfoObj::InfoStringQuery(), Bytes("\xFF\xFF\xFF\xFFinfostring\n\0", 16));
    EXPECT_EQ(TGetCSServerInfoObj::SourceQuery(), Bytes("\xFF\xFF\xFF\xFFTSource Engine Query\0", 25));
    TGameServerInfo info;
    info.Map = "arena1";
    EXPECT_EQ(TGetCSServerInfoObj::BuildServerHint(info), "      \r\n"
                                                          "   服务器信息 (双击进入房间)   \r\n"
                                                          "   ——————————————   \r\n"
                                                          "   地图： arena1   \r\n");
}

// ---------------------------------------------------------------- quakestat

std::string FindProgram(const std::string &Name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        const fs::path p = fs::path(dirs.substr(start, colon - start)) / Name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
        start = colon + 1;
    }
    return "";
}

// Runs quakestat with Args against a loopback server that answers every
// datagram with Reply; its raw output.
std::string RunQuakestat(const std::string &Program, const std::string &Type, const std::string &Reply,
                         std::string *Query)
{
    TPeer server;
    std::atomic<bool> done{false};
    std::thread answer([&] {
        // ends once quakestat has ended (bounded by each poll)
        while (!done.load()) {
            pollfd p{server.Fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = ::recvfrom(server.Fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n <= 0)
                continue;
            if (Query && Query->empty())
                Query->assign(buf, size_t(n));
            ::sendto(server.Fd, Reply.data(), Reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    });
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const std::string target = "127.0.0.1:" + std::to_string(server.Port);
    std::vector<std::string> args = {Program, "-" + Type, target, "-raw", ",", "-retry", "1"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[512];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof(buf))) > 0)
            text.append(buf, size_t(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    done = true;
    answer.join();
    return text;
}

TEST(GameQuery, QuakestatReadsTheSameReplies)
{
    const std::string program = FindProgram("quakestat");
    if (program.empty())
        GTEST_SKIP() << "quakestat (Debian package qstat) is not installed: scripts/setup installs it";
    struct
    {
        const char *Type;
        std::string Reply;
        std::string Expected; // name, map, maximum, players as quakestat lists them
    } runs[] = {
        {"qws", InfoFixture, ",Demo,arena1,16,3,"},
        {"a2s", SourceFixture, ",Demo,arena1,16,3,"},
    };
    for (const auto &r : runs) {
        std::string query;
        const std::string out = RunQuakestat(program, r.Type, r.Reply, &query);
        EXPECT_NE(out.find(r.Expected), std::string::npos) << r.Type << ": " << out;
        TGameServerInfo info;
        const bool ours = std::string(r.Type) == "qws" ? TGetCSServerInfoObj::ParseInfoString(r.Reply, info)
                                                       : TGetCSServerInfoObj::ParseSourceReply(r.Reply, info);
        EXPECT_TRUE(ours);
        EXPECT_EQ(info.Players, 3);
        EXPECT_EQ(info.MaxPlayers, 16);
        if (std::string(r.Type) == "a2s") { // the same request as ours
            EXPECT_EQ(query, TGetCSServerInfoObj::SourceQuery());
        }
    }
}

// ---------------------------------------------------------------- the hall

class HallQueries : public battletest::BattleFixture
{
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // the tiles' pictures of the games the demo area is opened as
        const fs::path battle = fs::path(Rig->Dir.Path()) / "Skin" / "Battle";
        for (const char *game : {"101", "1104"})
            fs::copy(battle / std::to_string(battletest::GameId), battle / game, fs::copy_options::recursive);
    }
    // Points room I at a loopback server of the test.
    void Aim(size_t I, const std::string &Host, uint16_t Port)
    {
        Hall->RoomList()[I].GameServerHost = Host;
        Hall->RoomList()[I].GameServerPort = Port;
    }
    uint16_t QueryPort() const { return uint16_t(Hall->ServerInfo->LocalPort()); }
    TZRBBattleRoomControl *TileOf(size_t I) const { return Hall->Tile(int(I)); }
};

TEST_F(HallQueries, InfoStringRepliesFillTheTiles)
{
    ASSERT_TRUE(OpenHall(1103));
    ASSERT_GE(Hall->TileCount(), 2);
    TPeer a, b, stranger;
    Aim(0, "127.0.0.1", a.Port);
    Aim(1, "127.0.0.01", b.Port); // leading zeros: never the reply's text
    const int32_t before1 = TileOf(1)->CurUserCount();
    const std::string hint1 = TileOf(1)->Hint;
    Hall->RefreshUserNumTimerTimer(nullptr);
    std::string query;
    ASSERT_TRUE(a.Receive(query));
    EXPECT_EQ(query, Bytes("\xFF\xFF\xFF\xFFinfostring\n\0", 16));
    ASSERT_TRUE(b.Receive(query)); // sent, as the address is dotted

    a.SendTo(InfoFixture, QueryPort());
    b.SendTo(InfoReply("\\players\\9\\max\\9"), QueryPort());
    stranger.SendTo(InfoReply("\\players\\7\\max\\7"), QueryPort()); // no room's server
    Hall->RecvUdpTimerTimer(nullptr);
    EXPECT_EQ(TileOf(0)->CurUserCount(), 3);
    EXPECT_EQ(TileOf(0)->MaxUserCount(), 16);
    EXPECT_EQ(Hall->RoomList()[0].UserCount, 3u);
    EXPECT_EQ(Hall->RoomList()[0].MaxUserCount, 16u);
    EXPECT_EQ(TileOf(0)->Hint, "      \r\n   服务器信息 (双击进入房间)   \r\n   ——————————————   \r\n"
                               "   地图： arena1\r   \r\n");
    EXPECT_EQ(TileOf(1)->CurUserCount(), before1);
    EXPECT_EQ(TileOf(1)->Hint, hint1);

    // Thirty-two replies per read; the rest wait for the next one.
    for (int n = 1; n <= 33; ++n)
        a.SendTo(InfoReply("\\players\\" + std::to_string(n) + "\\max\\40"), QueryPort());
    Hall->RecvUdpTimerTimer(nullptr);
    EXPECT_EQ(TileOf(0)->CurUserCount(), 32);
    EXPECT_EQ(TileOf(0)->MaxUserCount(), 40);
    Hall->RecvUdpTimerTimer(nullptr);
    EXPECT_EQ(TileOf(0)->CurUserCount(), 33);
}

TEST_F(HallQueries, HostileSourceRepliesChangeNothing)
{
    ASSERT_TRUE(OpenHall(1104));
    TPeer a;
    Aim(0, "127.0.0.1", a.Port);
    const int32_t cur = TileOf(0)->CurUserCount(), max = TileOf(0)->MaxUserCount();
    const std::string hint = TileOf(0)->Hint;
    Hall->RefreshUserNumTimerTimer(nullptr);
    std::string query;
    ASSERT_TRUE(a.Receive(query));
    EXPECT_EQ(query, TGetCSServerInfoObj::SourceQuery());

    std::string huge = SourceReply(std::string(3000, 'x'), 5, 6); // beyond the read buffer
    const std::string hostile[] = {
        SourceFixture.substr(0, 30),                        // truncated
        Ffff + "m" + std::string(100, 'A'),                 // no NUL at all
        huge,                                               // larger than any reply
        SourceReply("arena1", 5, 6, 'I'),                   // another layout
        SourceReply("", 5, 6),                              // an empty map
    };
    for (const std::string &h : hostile)
        a.SendTo(h, QueryPort());
    Hall->RecvUdpTimerTimer(nullptr);
    EXPECT_EQ(TileOf(0)->CurUserCount(), cur);
    EXPECT_EQ(TileOf(0)->MaxUserCount(), max);
    EXPECT_EQ(TileOf(0)->Hint, hint);

    a.SendTo(SourceFixture, QueryPort());
    Hall->RecvUdpTimerTimer(nullptr);
    EXPECT_EQ(TileOf(0)->CurUserCount(), 3);
    EXPECT_EQ(TileOf(0)->MaxUserCount(), 16);
    EXPECT_NE(TileOf(0)->Hint.find("地图： arena1   "), std::string::npos);
}

TEST_F(HallQueries, TheDemoServersAnswerEveryTenSeconds)
{
    ASSERT_TRUE(OpenHall(1104));
    // The demo area's rooms belong to another game; give them the query
    // kind's servers of the local platform server.
    kit::TFakeGameServers farm;
    for (size_t i = 0; i < Hall->RoomList().size(); ++i)
        Aim(i, "127.0.0.1", farm.Add(kit::TGameQueryKind::SourceInfo, "Demo"));
    farm.Start();
    // the next user-count round asks, the one-shot timer reads
    ASSERT_TRUE(PumpUntil([&] { return TileOf(0)->Hint.find("地图") != std::string::npos; }));
    EXPECT_EQ(TileOf(0)->MaxUserCount(), 20);
}

TEST_F(HallQueries, SpeedsShowFiveSecondsAfterTheCheck)
{
    ASSERT_TRUE(OpenHall(101)); // no hook-table row: the UDP probe
    EXPECT_FALSE(Hall->CheckSpeedButton->Enabled());
    EXPECT_EQ(Hall->CheckSpeedButton->Caption(), "正在测速...");
    for (int i = 0; i < Hall->TileCount(); ++i)
        EXPECT_EQ(TileOf(size_t(i))->Speed(), "----");
    ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled(); }));
    EXPECT_EQ(Hall->CheckSpeedButton->Caption(), "检测网速(&C)");
    for (int i = 0; i < Hall->TileCount(); ++i) {
        const std::string speed = TileOf(size_t(i))->Speed();
        int32_t t = 0;
        ASSERT_TRUE(vcl::TryStrToInt(speed, t)) << speed;
        EXPECT_GE(t, 10);
        EXPECT_LT(t, 3000);
    }
}

// Each room shows its round trip on the hall's clock, raised to at least 10
// and plus up to 4, in green below 200, yellow below 400 and white from
// there on; a room that never answers shows "----" in white. The rooms'
// servers are the test's own: each echoes its probe once the fake clock has
// moved on by the room's delay (-1: never).
TEST_F(HallQueries, EachRoomShowsItsRoundTrip)
{
    ASSERT_TRUE(OpenHall(101)); // the UDP probe: one every 1000 ms, three tries
    TBattlePingModule *ping = GetBattlePingModule();
    ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled() && !ping->Running(); }));
    ASSERT_EQ(Hall->TileCount(), 2);
    TPeer servers[2];
    for (size_t i = 0; i < 2; ++i)
        Aim(i, "127.0.0.1", servers[i].Port);
    const auto state = [&](size_t I) {
        const std::vector<TBattlePingModule::TServerEntry> list = ping->ServersSnapshot();
        return I < list.size() ? list[I].State : uint8_t(TBattlePingModule::esIdle);
    };
    struct TRoom
    {
        int32_t Delay;
        int32_t Low, High;
        vcl::TColor Colour;
    };
    // two checks, so that each tile's figure and colour change
    const TRoom rounds[2][2] = {
        {{2, 10, 14, 0x00FF00}, {-1, 0, 0, 0xFFFFFF}},
        {{700, 700, 704, 0xFFFFFF}, {250, 250, 254, 0x00FFFF}},
    };
    for (const auto &check : rounds) {
        Hall->CheckSpeedButtonClick(nullptr);
        std::string probes[2];
        sockaddr_in from[2]{};
        for (size_t i = 0; i < 2; ++i)
            ASSERT_TRUE(servers[i].Receive(probes[i], &from[i]));
        const uint32_t sent = Rig->Clock.Now();
        for (size_t i : check[0].Delay <= check[1].Delay ? std::vector<size_t>{0, 1} : std::vector<size_t>{1, 0}) {
            if (check[i].Delay < 0)
                continue;
            Rig->Clock.Set(sent + uint32_t(check[i].Delay));
            servers[i].SendTo(probes[i], ntohs(from[i].sin_port));
            ASSERT_TRUE(kit::WaitUntil([&] { return state(i) == TBattlePingModule::esAnswered; }));
        }
        for (size_t i = 0; i < 2; ++i) {
            if (check[i].Delay >= 0)
                continue;
            // the second and third tries, then the room is given up
            for (int tries = 2; tries <= 3; ++tries) {
                Rig->Clock.Advance(1001);
                ASSERT_TRUE(servers[i].Receive(probes[i]));
            }
            Rig->Clock.Advance(1001);
            ASSERT_TRUE(kit::WaitUntil([&] { return state(i) == TBattlePingModule::esGivenUp; }));
        }
        ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled(); }));
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(check[i].Delay);
            const std::string speed = TileOf(i)->Speed();
            if (check[i].Delay < 0) {
                EXPECT_EQ(speed, "----");
            } else {
                int32_t t = 0;
                ASSERT_TRUE(vcl::TryStrToInt(speed, t)) << speed;
                EXPECT_GE(t, check[i].Low);
                EXPECT_LE(t, check[i].High);
            }
            EXPECT_EQ(TileOf(i)->Colors()->SpeedFontColor(), check[i].Colour);
        }
    }
}

// A second check while the ping module still measures starts nothing: the
// module goes on with what it measures, here one silent server of the
// test's own.
TEST_F(HallQueries, ASecondCheckWhileTheModuleMeasuresStartsNothing)
{
    ASSERT_TRUE(OpenHall(101));
    TBattlePingModule *ping = GetBattlePingModule();
    ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled() && !ping->Running(); }));
    TPeer silent;
    ping->ClearServers();
    ASSERT_TRUE(ping->AddServer("127.0.0.1", silent.Port));
    ping->StartMeasure(0);
    std::string probe;
    ASSERT_TRUE(silent.Receive(probe));
    ASSERT_TRUE(ping->Running());

    Hall->CheckSpeedButtonClick(nullptr);
    EXPECT_TRUE(ping->Running());
    const std::vector<TBattlePingModule::TServerEntry> list = ping->ServersSnapshot();
    ASSERT_EQ(list.size(), 1u); // not the hall's rooms
    EXPECT_EQ(list[0].Addr.Port, silent.Port);
    EXPECT_EQ(list[0].SendCount, 1u);
    // the button still waits its five seconds
    EXPECT_FALSE(Hall->CheckSpeedButton->Enabled());
    ping->ClearServers(); // ends the measurement
    EXPECT_FALSE(ping->Running());
}

// Where the system refuses ICMP echoes to the user, the speed check of the
// games measured by ICMP tells the player why every room shows "----" and
// how to allow them, once per hall (each check keeps the reason in the
// button's hint); the UDP probe needs no such right and says nothing.
TEST_F(HallQueries, ARefusedIcmpMeasureIsExplainedOncePerHall)
{
    struct TRefusing : IIcmpProber
    {
        explicit TRefusing(bool Allowed) : Allowed(Allowed) {}
        TIcmpReply Echo(const std::string &, uint16_t, const std::string &, uint32_t,
                        const std::function<bool()> &) override
        {
            return {};
        }
        bool Available(std::string *Reason) override
        {
            if (!Allowed && Reason)
                *Reason = "refused by the test";
            return Allowed;
        }
        bool Allowed;
    };
    struct Case
    {
        const char *What;
        uint32_t Game;
        bool Allowed;
        bool Told;
    };
    const Case cases[] = {
        {"a LAN game, ICMP refused", battletest::GameId, false, true},
        {"a LAN game, ICMP allowed", battletest::GameId, true, false},
        {"the UDP probe, ICMP refused", 101, false, false},
    };
    TBattlePingModule *const global = BattlePingModule;
    for (const Case &c : cases) {
        auto module = std::make_unique<TBattlePingModule>(nullptr, std::make_unique<TRefusing>(c.Allowed));
        BattlePingModule = module.get();
        Messages.clear();
        const bool opened = OpenHall(c.Game);
        EXPECT_TRUE(opened) << c.What;
        if (opened) {
            ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled(); })) << c.What;
            Hall->CheckSpeedButtonClick(nullptr); // a second check tells nothing new
            ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled(); })) << c.What;
            const size_t told = size_t(std::count_if(Messages.begin(), Messages.end(), [](const std::string &M) {
                return M.find("net.ipv4.ping_group_range") != std::string::npos;
            }));
            EXPECT_EQ(told, c.Told ? 1u : 0u) << c.What;
            EXPECT_EQ(Hall->CheckSpeedButton->Hint.find("ICMP") != std::string::npos, c.Told) << c.What;
            if (c.Told) {
                for (int i = 0; i < Hall->TileCount(); ++i)
                    EXPECT_EQ(TileOf(size_t(i))->Speed(), "----") << c.What;
            }
        }
        if (Hall) {
            Hall->CloseFrame();
            delete Hall;
            Hall = nullptr;
        }
        module.reset();
        BattlePingModule = global;
    }
}

// A hall measured by the UDP probe, and the hall of a query game after a
// round of replies from the demo's game servers, for a person to look at
// (not compared).
TEST_F(HallQueries, HallAsItLooksWithSpeedsAndServerFigures)
{
    ASSERT_TRUE(OpenHall(101));
    ASSERT_TRUE(PumpUntil([&] { return Hall->CheckSpeedButton->Enabled(); }));
    win::SetTestFontEnabled(false);
    RepaintTree(Hall);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_hall_speeds-realfont.png", Shot(Host)));
    win::SetTestFontEnabled(true);
    Hall->CloseFrame();
    delete Hall;
    Hall = nullptr;

    ASSERT_TRUE(OpenHall(1104));
    kit::TFakeGameServers farm;
    for (size_t i = 0; i < Hall->RoomList().size(); ++i)
        Aim(i, "127.0.0.1", farm.Add(kit::TGameQueryKind::SourceInfo, "Demo"));
    farm.Start();
    Hall->CheckSpeedButton->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !GetBattlePingModule()->Running(); }));
    Hall->CheckSpeedButtonClick(nullptr); // measures the aimed servers
    ASSERT_TRUE(PumpUntil([&] {
        return Hall->CheckSpeedButton->Enabled() && TileOf(0)->Hint.find("地图") != std::string::npos;
    }));
    win::SetTestFontEnabled(false);
    RepaintTree(Hall);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_hall_query-realfont.png", Shot(Host)));
    win::SetTestFontEnabled(true);
}

struct ColourCase
{
    int32_t T;
    vcl::TColor Colour;
};

TEST(GameQuery, SpeedColours)
{
    const ColourCase cases[] = {{-1, 0xFFFFFF}, {0, 0x00FF00}, {199, 0x00FF00}, {200, 0x00FFFF},
                                {399, 0x00FFFF}, {400, 0xFFFFFF}, {3004, 0xFFFFFF}};
    for (const ColourCase &c : cases)
        EXPECT_EQ(TBattleHallFrame::SpeedColour(c.T), c.Colour) << c.T;
}

} // namespace
