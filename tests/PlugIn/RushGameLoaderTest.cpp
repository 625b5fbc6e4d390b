// The rush game loader: the plug-in learns its match and level, everything
// it sends as game data goes to the rush server (whatever the kind), a
// ready sends only the users in the game, video stays off, score records
// carry a 32-bit user id, and game data over the server's limit is dropped
// inside the plug-in's call instead of raising through it.
#include <cstring>
#include <set>

#include "DemoGameInstall.h"
#include "GatewayRig.h"
#include "LoaderKit.h"
#include "PlugInKit.h"
#include "RushGameLoader.h"
#include "ZuCardPacket.h"
#include "ZuRushPacket.h"
#include "ZuVideoPacket.h"
#include "vcl/Thread.h"

using namespace plugkit;
using namespace loaderkit;
using namespace com;

namespace {

// The hostile plug-in's action: game data of Arg bytes, its kind in Text[0].
constexpr int HOSTILE_KIND_ACTION = 104;

TEST(RushGameKeyTest, ARandomOffsetWithinTheAreasBlock)
{
    for (int32_t area : {0, 3, 600000, -1}) {
        std::set<int32_t> offsets;
        for (int i = 0; i < 400; ++i) {
            const int32_t key = RushGameKey(area);
            const uint32_t offset = uint32_t(key) - uint32_t(CardGameKey(area, 0));
            ASSERT_LT(offset, 4000u) << area;
            offsets.insert(int32_t(offset));
        }
        EXPECT_GT(offsets.size(), 100u) << area; // not one fixed value
    }
}

// A rush game of area 3 at tag 17 (table index 2) against the rig's server,
// logged in on the rush family. The table: a user in the game, an empty
// chair, the own user in the game, a user who only sits and one who left
// the game (states 2, -, 2, 1, 3).
class RushLoaderTest : public TPlugInInstallTest
{
protected:
    void SetUp() override
    {
        Rig = std::make_unique<kit::TGatewayRig>();
        TPlugInInstallTest::SetUp();
        InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, HostileClsid, "Games/Hostile/libhostile.so");
        Rig->Business().SelfInfo->BaseUserInfo.UserId = SelfId;
        Rig->Server.On(zu::TRushAuthPacket::Command, [](const kit::TReceived &) {
            std::vector<kit::TOutPacket> out;
            out.push_back(kit::MakeOut<zu::TRushAuthAckPacket>([](zu::TRushAuthAckPacket &A) { A.Result = 0; }));
            return out;
        });
        size_t authed = 0;
        Rig->Events->OnRushAuth = [&](int32_t, const std::string &, uint32_t) { ++authed; };
        ASSERT_NE(Rig->Authenticate(
                      zu::TRushAuthPacket::Command, [this] { Rig->Business().SendRushAuth(Rig->ServerTcpAddr()); },
                      [&] { return authed; }),
                  0);
        Rig->Events->OnRushAuth = nullptr;
        ASSERT_NE(Rig->Business().RushConnection, 0u);

        win::WNDCLASSA c;
        c.lpfnWndProc = win::DefWindowProcInstance();
        c.lpszClassName = "TRushLoaderPage";
        win::RegisterClassA(&c);
        PageWnd = win::CreateWindowExA(0, "TRushLoaderPage", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);

        Table.Chairs = {MakeUser(700, "a", 0, 2), MakeUser(0, "", 1), MakeUser(SelfId, "me", 2, 2),
                        MakeUser(800, "sits", 3, 1), MakeUser(900, "gone", 4, 3)};
    }
    void Start(const std::string &Clsid)
    {
        Loader.MatchId = 31;
        Loader.LevelId = 0x80000002u;
        Loader.StartGame(PageWnd, 3, 17, &Table, Clsid, Table.Chairs[2]);
        Game = Inspect(*Loader.GetPlugin());
        ASSERT_TRUE(Game);
    }
    void TearDown() override
    {
        Game.Reset();
        Loader.StopGame();
        while (vcl::CheckSynchronize(0)) {
        }
        win::DestroyWindow(PageWnd);
        TPlugInInstallTest::TearDown();
        Rig.reset();
    }
    HRESULT Act(int Action, const char *Text = nullptr, int32_t Arg = 0)
    {
        return Game->lpVtbl->Act(Game.Get(), Action, Text, Arg);
    }
    struct TRelayed
    {
        uint32_t Value1, Value2;
        std::vector<uint8_t> Payload;
    };
    // The plug-in data the rush server received, in order.
    std::vector<TRelayed> Relayed()
    {
        std::vector<TRelayed> r;
        for (const kit::TReceived &got : Rig->Server.Received(zu::TRushPluginDataPacket::Command)) {
            zu::TRushPluginDataPacket p;
            EXPECT_TRUE(got.Decode(p));
            r.push_back({p.Value1, p.Value2, p.Payload});
        }
        return r;
    }

    std::unique_ptr<kit::TGatewayRig> Rig;
    TTable Table{2};
    TRushGameLoader Loader;
    TComPtr<IDemoGameInspect> Game;
    win::HWND PageWnd = nullptr;
};

TEST_F(RushLoaderTest, TheGameLearnsItsLevelAndGetsOnlyThePlayingUsers)
{
    Start(DemoClsid);
    EXPECT_EQ(Value(Game, "Caption"), "第3号桌");
    const int32_t key = std::stoi(Value(Game, "Key"));
    EXPECT_GE(key, 12000);
    EXPECT_LT(key, 16000);
    EXPECT_EQ(Loader.GetKey(), key);
    EXPECT_EQ(Loader.GetTag(), 17);
    EXPECT_EQ(Value(Game, "RushLevel"), "31:2147483650");
    // The game said ready when set up and says it again: each time the two
    // users in the game, in chair order.
    EXPECT_EQ(Value(Game, "Players"), "700@0," + std::to_string(SelfId) + "@2");
    const size_t before = Received(Game).size();
    ASSERT_EQ(Act(DEMO_ACT_READY), GH_S_OK);
    const auto got = Received(Game);
    ASSERT_EQ(got.size(), before + 2);
    for (size_t i = before; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), 203u);
        EXPECT_EQ(Hex({got[i].begin(), got[i].begin() + 5}), Hex({9, 1, 0, 0, 0}));
    }
    // No video: a video chunk goes nowhere and nobody asks the video server.
    ASSERT_EQ(Act(DEMO_ACT_VIDEO, nullptr, 20), GH_S_OK);
    EXPECT_FALSE(Loader.VideoStarted());
    Rig->PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(Rig->Server.Received(zu::TVideoAuthPacket::Command).empty());
}

TEST_F(RushLoaderTest, AllGameDataGoesToTheRushServer)
{
    Start(DemoClsid);
    ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_BROADCAST, "hello"), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_KICK, nullptr, 77), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_PASSWORD, "secret"), GH_S_OK);
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushPluginDataPacket::Command, 4));
    const auto relayed = Relayed();
    ASSERT_EQ(relayed.size(), 4u);
    const uint8_t kinds[] = {'P', 'B', 6, 5};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(relayed[i].Value1, 17u);
        EXPECT_EQ(relayed[i].Value2, SelfId);
        ASSERT_GE(relayed[i].Payload.size(), 10u);
        EXPECT_EQ(relayed[i].Payload[0], 3);
        EXPECT_EQ(relayed[i].Payload[9], kinds[i]);
    }
    // The broadcast's text and the password travel as the game wrote them.
    EXPECT_EQ(std::string(relayed[1].Payload.begin() + 10, relayed[1].Payload.end()), "hello");
    EXPECT_EQ(std::string(relayed[3].Payload.begin() + 39, relayed[3].Payload.begin() + 45), "secret");
    // Nothing went to the card family.
    EXPECT_TRUE(Rig->Server.Received(zu::TCardPluginDataPacket::Command).empty());
    EXPECT_TRUE(Rig->Server.Received(zu::TCardBroadcastPacket::Command).empty());
}

TEST_F(RushLoaderTest, ScoreRecordsStartWithTheSignWidenedUserId)
{
    Start(DemoClsid);
    std::vector<uint8_t> records(2 * 56);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = uint8_t(i % 56);
    const uint8_t minusTwo[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    std::memcpy(&records[0], minusTwo, 4);
    Loader.SendScoreReport(records, 1);
    const auto got = Received(Game).back();
    ASSERT_EQ(got.size(), 6u + 2u * 40u);
    std::vector<uint8_t> first;
    AddI64(first, -2);
    std::vector<uint8_t> second;
    AddI64(second, int64_t(0x03020100));
    for (int from : {32, 16, 24, 8}) {
        for (int k = 0; k < 8; ++k) {
            first.push_back(uint8_t(from + k));
            second.push_back(uint8_t(from + k));
        }
    }
    EXPECT_EQ(Hex({got.begin() + 6, got.begin() + 46}), Hex(first));
    EXPECT_EQ(Hex({got.begin() + 46, got.end()}), Hex(second));
}

TEST_F(RushLoaderTest, GameDataOverTheServersLimitIsDroppedInsideTheCall)
{
    Start(HostileClsid);
    TLogCapture log;
    // 65536 bytes is the most the rush server takes; one more is dropped,
    // and the plug-in's call still returns normally.
    EXPECT_EQ(Act(HOSTILE_KIND_ACTION, "P", 65537), GH_S_OK);
    EXPECT_TRUE(log.Has("game data of 65537 bytes dropped")) << (log.Lines.empty() ? "" : log.Lines.back());
    EXPECT_EQ(Act(HOSTILE_KIND_ACTION, "P", 65536), GH_S_OK);
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushPluginDataPacket::Command, 1));
    Rig->PumpUntil([] { return false; }, 20);
    const auto relayed = Relayed();
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].Payload.size(), 65536u);
}

// The game object is kept alive past the stop (the test holds it), so that
// what the loader still hands it would show in what it received: the same
// calls reach it while it runs, and none once it stopped.
TEST_F(RushLoaderTest, AfterStopNothingReachesTheGame)
{
    Start(DemoClsid);
    const auto sendAll = [this] {
        Loader.SendScoreReport(std::vector<uint8_t>(56), 1);
        Loader.SendBroadcastData("x", 1);
        Loader.SetHallVisible(true);
        Loader.ShowSystemNotice("n");
        const uint8_t data[4] = {1, 2, 3, 4};
        Loader.SendGameData(int32_t(sizeof data), data);
    };
    const size_t before = Received(Game).size();
    sendAll();
    const size_t running = Received(Game).size();
    ASSERT_GE(running, before + 5) << "each call reaches the running game";
    Loader.StopGame();
    EXPECT_FALSE(Loader.IsPluginLoaded());
    sendAll();
    EXPECT_EQ(Received(Game).size(), running);
    EXPECT_FALSE(Loader.IsPluginLoaded());
}

} // namespace
