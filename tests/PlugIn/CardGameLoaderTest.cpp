// The card game loader: what it relays between the demo game, the card
// server and the page; server data held to each command's room; and a
// misbehaving plug-in's short, long and lying buffers (run under the
// sanitizers: nothing may be read or written out of bounds).
#include <cstring>
#include <filesystem>
#include <thread>

#include "CardGameLoader.h"
#include "DemoGameInstall.h"
#include "GatewayRig.h"
#include "LoaderKit.h"
#include "PlugInKit.h"
#include "ZuCardPacket.h"
#include "ZuEncrypt.h"
#include "ZuVideoPacket.h"
#include "vcl/Thread.h"
#include "win/WinFiles.h"

using namespace plugkit;
using namespace loaderkit;
using namespace com;

namespace {

// Runs the real loader with a plug-in library and looks at both ends: the raw commands the game
// received, and what reached the page or the card server. The first fixture feeds data in through
// the loader's methods and a private video event list, with a well-behaved or a hostile plug-in.
// The last one adds a test server and a page window, so requests made by the game can be followed
// outwards. In each fixture the game starts in the set-up and already sends its ready, so the
// first messages are there before a test begins.
class TPage : public ICardGamePage
{
public:
    void KickUser(uint32_t UserId) override { Calls.push_back("Kick " + std::to_string(UserId)); }
    void OpenVipLink() override { Calls.push_back("Vip"); }
    void BrowseZone(uint32_t UserId) override { Calls.push_back("Browse " + std::to_string(UserId)); }
    std::vector<std::string> Calls;
};

void DrainQueued()
{
    // Repeats until nothing is waiting, since work queued for the main thread may queue more. Run
    // after StopGame, so that no late call reaches objects of a finished test.
    while (vcl::CheckSynchronize(0)) {
    }
}

TEST(CardGameKeyTest, WrapsWithoutSignedOverflow)
{
    EXPECT_EQ(CardGameKey(3, 17), 12017);
    // 600000 x 4000 + 5 is 2400000005, beyond the signed limit of 2147483647. The sum wraps to
    // -1894967291, worked out unsigned to stay defined.
    EXPECT_EQ(CardGameKey(600000, 5), int32_t(uint32_t(2400000005u)));
    EXPECT_EQ(CardGameKey(-1, 0), -4000);
}

// ---------------------------------------------------------------- server data into the game

// A loader of area 3, table 17 (index 4), the own user alone on chair 0,
// running the game of Clsid; its video dispatcher joins Events.
class TLoaderTest : public TPlugInInstallTest
{
protected:
    void Start(const std::string &Clsid)
    {
        FOldList = zu::GetNetEventList();
        // Must come before StartGame, because the loader joins the event list that is current at
        // that moment.
        zu::SetNetEventList(&Events);
        Table.Chairs = {MakeUser(500, "me", 0, 1)};
        Loader.StartGame(nullptr, 3, 17, &Table, Clsid, Table.Chairs[0]);
        Game = Inspect(*Loader.GetPlugin());
        ASSERT_TRUE(Game);
        // Remembers how many messages the start itself caused, so that Count begins at zero for
        // the test.
        FAtStart = Received(Game).size();
    }
    void TearDown() override
    {
        // The test's own reference goes first, so that it does not keep the game object alive past
        // the stop. The event list is given back once the loader has stopped and the queue is
        // empty.
        Game.Reset();
        Loader.StopGame();
        DrainQueued();
        zu::SetNetEventList(FOldList);
        TPlugInInstallTest::TearDown();
    }
    HRESULT Act(int Action, const char *Text = nullptr, int32_t Arg = 0)
    {
        // Calls through the function table by hand, with the object as first argument. The action
        // makes the plug-in call back into its host, so one call covers the way out and back.
        return Game->lpVtbl->Act(Game.Get(), Action, Text, Arg);
    }
    // The commands the game received after its start.
    size_t Count() { return Received(Game).size() - FAtStart; }

    zu::THvNetEventDisperList Events;
    TPage Page;
    TTable Table{4};
    // Declared after Events, Page and Table, so it is destroyed before them; it holds a pointer to
    // Page.
    TCardGameLoader Loader{&Page};
    TComPtr<IDemoGameInspect> Game;

private:
    zu::THvNetEventDisperList *FOldList = nullptr;
    size_t FAtStart = 0;
};

class LoaderServerDataTest : public TLoaderTest
{
protected:
    void SetUp() override
    {
        TLoaderTest::SetUp();
        Start(DemoClsid);
        // The game said ready once set up and got the own user.
        const auto got = Received(Game);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].at(0), 9);
        // Written as user id, "@" and chair.
        EXPECT_EQ(Value(Game, "Players"), "500@0");
    }
};

TEST_F(LoaderServerDataTest, TheGameStartsWithTheTablesKeyAndCaption)
{
    EXPECT_EQ(Loader.GetKey(), 3 * 4000 + 17);
    EXPECT_EQ(Value(Game, "Key"), "12017");
    // The caption counts from one: table index 4 is shown as number 5. The key uses the table id
    // 17 instead.
    EXPECT_EQ(Value(Game, "Caption"), "第5号桌");
}

TEST_F(LoaderServerDataTest, EachCommandHoldsWhatFitsItsRoom)
{
    TLogCapture log;
    std::vector<uint8_t> big(70000, 0x5A);

    // Too long for a 16-bit length. Game data is dropped whole, because a cut binary message would
    // be misread; the longest accepted one has 65535 bytes and arrives with one command byte in
    // front.
    Loader.SendGameData(70000, big.data());
    EXPECT_EQ(Count(), 0u);
    EXPECT_TRUE(log.Has("game data of 70000 bytes dropped"));
    Loader.SendGameData(65535, big.data());
    EXPECT_EQ(Received(Game).back().size(), 65536u);

    // Text may lose its end and still be of use, so unlike game data it is shortened and sent.
    Loader.SendBroadcastData(std::string(70000, 'x'), 500);
    auto got = Received(Game).back();
    ASSERT_EQ(got.size(), 65536u); // cut to the command's room
    EXPECT_EQ(got[9], 'B');
    EXPECT_TRUE(log.Has("B text of 70000 bytes cut"));

    // Score report: 250 records clamped to 200, each record's pieces reordered.
    std::vector<uint8_t> records(250 * 56);
    // Every byte holds its own offset within its 56-byte record, so the received bytes tell where
    // they came from.
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = uint8_t(i % 56);
    Loader.SendScoreReport(records, 9);
    got = Received(Game).back();
    ASSERT_EQ(got.size(), 6u + 200u * 40u);
    // Command 16, the value 9 passed in, then the count 200 as four bytes, low byte first.
    EXPECT_EQ(Hex({got.begin(), got.begin() + 6}), Hex({16, 9, 200, 0, 0, 0}));
    std::vector<uint8_t> first;
    // A received record has 40 bytes, five pieces of eight taken from offsets 0, 32, 16, 24 and 8.
    // Bytes 40 to 55 of the source are not passed on.
    for (int from : {0, 32, 16, 24, 8}) {
        for (int k = 0; k < 8; ++k)
            first.push_back(uint8_t(from + k));
    }
    EXPECT_EQ(Hex({got.begin() + 6, got.begin() + 46}), Hex(first));
    EXPECT_TRUE(log.Has("score report of 250 records clamped to 200"));

    // System notices: the first 2049 bytes; an empty one sends nothing.
    const size_t before = Count();
    Loader.ShowSystemNotice("");
    EXPECT_EQ(Count(), before);
    Loader.ShowSystemNotice(std::string(3000, 'n'));
    got = Received(Game).back();
    ASSERT_EQ(got.size(), 3u + 2049u);
    // The length 2049 is 0x0801, stored low byte first as 01 08.
    EXPECT_EQ(Hex({got.begin(), got.begin() + 3}), Hex({25, 0x01, 0x08}));

    Loader.SetHallVisible(false);
    EXPECT_EQ(Hex(Received(Game).back()), Hex({26, 0}));
    Loader.SendUser(MakeUser(600, "other", 1, 1));
    EXPECT_EQ(Received(Game).back().size(), 203u);
    Loader.RemoveUser(-7);
    // The id travels as a signed 64-bit number, so -7 must arrive with its sign in all eight
    // bytes.
    std::vector<uint8_t> removed{12};
    AddI64(removed, -7);
    EXPECT_EQ(Hex(Received(Game).back()), Hex(removed));
    Loader.SendPluginData("7@hello", 0);
    EXPECT_EQ(Value(Game, "LastGameText"), "7@hello");
}

TEST_F(LoaderServerDataTest, VideoEventsOfTheOwnTableOnly)
{
    TLogCapture log;
    // The second field is the table id, which is what the loader filters by: 17 is the table of
    // this fixture and 18 a neighbour. The id -2u has its top bit set and must reach the game as
    // -2 in 64 bits, not as 4294967294.
    zu::TVideoUserInfo own{-2u, 17, 0x01020304};
    zu::TVideoUserInfo other{-2u, 18, 0};

    Events.FireVideoUserEnterNotify(other);
    EXPECT_EQ(Count(), 0u);
    Events.FireVideoUserEnterNotify(own);
    std::vector<uint8_t> enter{4, 0};
    AddI64(enter, -2);
    AddU32(enter, 0x01020304);
    AddU16(enter, 0);
    auto got = Received(Game).back();
    // The command has a fixed size whatever it carries: 16 bytes of header (2 + 8 + 4 + 2) and
    // room for 65521 bytes of video.
    ASSERT_EQ(got.size(), 65537u);
    EXPECT_EQ(Hex({got.begin(), got.begin() + 16}), Hex(enter));
    Events.FireVideoUserLeaveNotify(own);
    EXPECT_EQ(Received(Game).back()[1], 1);

    // A chunk longer than the command holds is dropped, never written past it.
    std::vector<uint8_t> chunk(65535, 0xC3);
    const size_t before = Count();
    // One byte more than the room of 65537 - 16 = 65521, although the number would still fit the
    // 16-bit length field. The next call uses the exact limit, and its last byte lands at index
    // 65536, the end of the buffer.
    Events.FireVideoUserVideoNotify(own, chunk.data(), 65522);
    EXPECT_EQ(Count(), before);
    EXPECT_TRUE(log.Has("video chunk of 65522 bytes dropped"));
    Events.FireVideoUserVideoNotify(own, chunk.data(), 65521);
    got = Received(Game).back();
    ASSERT_EQ(got.size(), 65537u);
    EXPECT_EQ(got[14] | got[15] << 8, 65521);
    EXPECT_EQ(got[16], 0xC3);
    EXPECT_EQ(got[16 + 65520], 0xC3);
    Events.FireVideoUserVideoNotify(own, chunk.data(), 0);
    // The one added command is the full chunk from above; the empty chunk sends nothing.
    EXPECT_EQ(Count(), before + 1);

    Events.FireVideoAuth(0, "");
    EXPECT_TRUE(Loader.VideoAuthorised());
    // A lost connection takes the authorisation with it, so it has to be asked for anew.
    Events.FireVideoDisconnect();
    EXPECT_FALSE(Loader.VideoAuthorised());
}

TEST_F(LoaderServerDataTest, AfterStopEverySendDoesNothing)
{
    Game.Reset();
    Loader.StopGame();
    EXPECT_FALSE(Loader.IsPluginLoaded());
    uint8_t b[4] = {};
    Loader.SendGameData(4, b);
    Loader.SendBroadcastData("x", 1);
    Loader.SendUser(MakeUser(1, "a", 0));
    Loader.RemoveUser(1);
    Loader.SetHallVisible(true);
    Loader.ShowSystemNotice("n");
    Loader.SendScoreReport(std::vector<uint8_t>(56), 1);
    // Carries the right table id, so the table filter would let it through; the stopped loader
    // itself must ignore it.
    Events.FireVideoUserEnterNotify({1, 17, 0});
    EXPECT_FALSE(Loader.IsPluginLoaded());
}

// ---------------------------------------------------------------- a misbehaving plug-in

enum
{
    // The plug-in receives these as plain numbers, so their order is part of the agreement with
    // its library: a name inserted in the middle shifts the ones behind it. They run from 100 to
    // 113.
    HOSTILE_NEGATIVE_LENGTH = 100,
    HOSTILE_HUGE_LENGTH,
    HOSTILE_NULL_BUFFER,
    HOSTILE_SHORT_GAME,
    HOSTILE_KIND,
    HOSTILE_VIDEO_LIE,
    HOSTILE_FILTER_EXACT,
    HOSTILE_FILTER_NEGATIVE,
    HOSTILE_FILTER_NULL_OUT,
    HOSTILE_HALL_PATH,
    HOSTILE_OTHER_THREAD,
    HOSTILE_BAD_DC,
    HOSTILE_BAD_WINDOW,
    HOSTILE_HUGE_WINDOW
};

class HostilePluginTest : public TLoaderTest
{
protected:
    void SetUp() override
    {
        TLoaderTest::SetUp();
        // The loader finds the library by its class id, so it must be installed before Start.
        InstallLibrary(GH_HOSTILE_PLUGIN_LIBRARY, HostileClsid, "Games/Hostile/libhostile.so");
        Start(HostileClsid);
    }
};

TEST_F(HostilePluginTest, ShortLongAndLyingBuffersAreRefusedAndLogged)
{
    // The table shows two kinds of refusal. Arguments that cannot be right, such as a negative
    // length or a null buffer, give an error code. A well-formed call with unusable content
    // returns success, and the content is dropped with a log line. Log is null where just the
    // result is checked.
    struct Case
    {
        const char *Name;
        int Action;
        const char *Text;
        int32_t Arg;
        HRESULT Result;
        const char *Log;
    } cases[] = {
        {"negative length", HOSTILE_NEGATIVE_LENGTH, nullptr, 0, GH_E_INVALIDARG, "SendData refused: bad length -1"},
        {"length of a gigabyte", HOSTILE_HUGE_LENGTH, nullptr, 0, GH_E_INVALIDARG, "SendData refused"},
        {"length without a buffer", HOSTILE_NULL_BUFFER, nullptr, 0, GH_E_INVALIDARG, "SendData refused"},
        {"game data without its header", HOSTILE_SHORT_GAME, nullptr, 9, GH_S_OK, "9 bytes dropped: no header"},
        {"kick without its user id", HOSTILE_KIND, "\x06", 13, GH_S_OK, "kind 6 of 13 bytes dropped"},
        {"zone without its user id", HOSTILE_KIND, "\x08", 10, GH_S_OK, "kind 8 of 10 bytes dropped"},
        {"password cut short", HOSTILE_KIND, "\x05", 70, GH_S_OK, "password game data of 70 bytes dropped"},
        {"video chunk longer than its buffer", HOSTILE_VIDEO_LIE, nullptr, 1000, GH_S_OK,
         "video chunk of 1000 bytes in a buffer of 38 dropped"},
        {"video chunk longer than a packet", HOSTILE_VIDEO_LIE, nullptr, 70000, GH_S_OK, "video chunk of 70000 bytes"},
        {"filter with a negative length", HOSTILE_FILTER_NEGATIVE, nullptr, 0, GH_E_INVALIDARG, "FilterText refused"},
        {"filter without an out buffer", HOSTILE_FILTER_NULL_OUT, nullptr, 0, GH_E_INVALIDARG, "FilterText refused"},
        {"call from another thread", HOSTILE_OTHER_THREAD, nullptr, 0, GH_E_UNEXPECTED, "called on another thread"},
        {"paint handle never given", HOSTILE_BAD_DC, nullptr, 0, GH_E_INVALIDARG, nullptr},
        {"window handle never given", HOSTILE_BAD_WINDOW, nullptr, 0, GH_E_INVALIDARG, nullptr},
        {"window of 100000 pixels", HOSTILE_HUGE_WINDOW, nullptr, 0, GH_E_INVALIDARG, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        TLogCapture log;
        EXPECT_EQ(uint32_t(Act(c.Action, c.Text, c.Arg)), uint32_t(c.Result));
        if (c.Log) {
            EXPECT_TRUE(log.Has(c.Log)) << (log.Lines.empty() ? "(no log)" : log.Lines.back());
        }
    }
    EXPECT_TRUE(Page.Calls.empty()); // no short buffer reached the page
    // A complete password buffer passes (nothing to relay it to here).
    EXPECT_EQ(Act(HOSTILE_KIND, "\x05", 71), GH_S_OK);
}

TEST_F(HostilePluginTest, FilterWritesNoMoreThanTheTextsLength)
{
    // Bytes that are no GBK text come back as other characters; the result
    // is cut to the room the plug-in gave (exactly its text's length).
    const char *texts[] = {"plain", "ab\x81", "\x81\x81\x81\x81", "\xFF\xFE\xFD"};
    for (const char *text : texts) {
        EXPECT_EQ(Act(HOSTILE_FILTER_EXACT, text), GH_S_OK) << text;
        // Replacement characters may be longer than the bytes they stand for, so the result has to
        // be cut to the room given and not to what the conversion yields.
        EXPECT_LE(Value(Game, "").size(), std::strlen(text));
    }
}

TEST_F(HostilePluginTest, ProgramFolderLongerThanAPathIsNotWritten)
{
    EXPECT_EQ(Act(HOSTILE_HALL_PATH), GH_S_OK);
    EXPECT_EQ(Value(Game, "")[0], '/');
    const std::string old = win::GetInstallDir();
    // 301 characters with the slash. The call must fail and leave the buffer empty, since a
    // shortened path would name another folder.
    win::SetInstallDir("/" + std::string(300, 'p'));
    EXPECT_EQ(uint32_t(Act(HOSTILE_HALL_PATH)), uint32_t(GH_E_UNEXPECTED));
    EXPECT_EQ(Value(Game, ""), ""); // nothing written
    // The installation folder is a process-wide setting, so it has to be put back for the tests
    // that follow.
    win::SetInstallDir(old);
}

// ---------------------------------------------------------------- relays to the card server

class LoaderRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        demo::InstallDemoGame(Rig.Dir.Path(), GH_DEMO_GAME_LIBRARY);
        // Makes sure the demo game went into the rig's temporary folder and that no real
        // installation is touched.
        ASSERT_EQ(win::GetInstallDir().substr(0, Rig.Dir.Path().size()), Rig.Dir.Path());
        Rig.Business().SelfInfo->BaseUserInfo.UserId = SelfId;
        // The card server's connection.
        Rig.Server.On(zu::TCardAuthPacket::Command, [](const kit::TReceived &) {
            // Answers every authorisation with result 0, which the client takes as success; the
            // relays below need this connection.
            std::vector<kit::TOutPacket> out;
            out.push_back(kit::MakeOut<zu::TCardAuthAckPacket>([](zu::TCardAuthAckPacket &A) { A.Result = 0; }));
            return out;
        });
        bool authed = false;
        Rig.Events->OnCardAuth = [&](int32_t, const std::string &, uint32_t, const zu::TCardAuthPairList &) {
            authed = true;
        };
        Rig.Business().SendCardAuth(Rig.ServerTcpAddr());
        // The answer comes over a real socket, so events must be pumped until the callback has
        // run.
        ASSERT_TRUE(Rig.PumpUntil([&] { return authed; }));
        ASSERT_NE(Rig.Business().CardConnection, 0u);

        win::WNDCLASSA c;
        // The default procedure does nothing with the loader's own messages, so they stay in the
        // queue until a test picks them up.
        c.lpfnWndProc = win::DefWindowProcInstance();
        c.lpszClassName = "TLoaderRelayPage";
        win::RegisterClassA(&c);
        PageWnd = win::CreateWindowExA(0, "TLoaderRelayPage", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);

        // The arguments are id, name, chair and state. Chair 1 is empty (id 0) and the user on
        // chair 3 has state 0, so both must be missing from what ready sends: 700, the own user
        // and 900 remain.
        Table.Chairs = {MakeUser(700, "a", 0, 2), MakeUser(0, "", 1), MakeUser(SelfId, "me", 2, 1),
                        MakeUser(800, "idle", 3, 0), MakeUser(900, "c", 4, 3)};
        // Set before StartGame, because the game says ready during the start and that already asks
        // for video.
        Loader.VideoAddr = Rig.ServerTcpAddr();
        Loader.StartGame(PageWnd, 3, 17, &Table, DemoClsid, Table.Chairs[2]);
        Game = Inspect(*Loader.GetPlugin());
        ASSERT_TRUE(Game);
    }
    void TearDown() override
    {
        Game.Reset();
        Loader.StopGame();
        DrainQueued();
        win::DestroyWindow(PageWnd);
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
    // The plug-in data the card server received, in order.
    std::vector<TRelayed> Relayed()
    {
        std::vector<TRelayed> r;
        for (const kit::TReceived &got : Rig.Server.Received(zu::TCardPluginDataPacket::Command)) {
            zu::TCardPluginDataPacket p;
            // A packet that cannot be decoded fails the test here, even if the caller looks just
            // at the count.
            EXPECT_TRUE(got.Decode(p));
            r.push_back({p.Value1, p.Value2, p.Payload});
        }
        return r;
    }

    kit::TGatewayRig Rig;
    TPage Page;
    TTable Table{4};
    TCardGameLoader Loader{&Page};
    TComPtr<IDemoGameInspect> Game;
    win::HWND PageWnd = nullptr;
};

TEST_F(LoaderRelayTest, ReadySendsTheSeatedUsersInChairOrderThenAsksForVideo)
{
    // The game said ready once it was set up, in StartGame, and says it again.
    ASSERT_EQ(Received(Game).size(), 3u);
    EXPECT_EQ(Value(Game, "Players"), "700@0," + std::to_string(SelfId) + "@2,900@4");
    // A second ready repeats the whole list and is not ignored, so three messages become six, and
    // the ids below run through the same three again.
    ASSERT_EQ(Act(DEMO_ACT_READY), GH_S_OK);
    const auto got = Received(Game);
    ASSERT_EQ(got.size(), 6u);
    const uint32_t ids[] = {700, SelfId, 900};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].size(), 203u);
        EXPECT_EQ(Hex({got[i].begin(), got[i].begin() + 5}), Hex({9, 1, 0, 0, 0}));
        int64_t id;
        // The id lies two bytes into the user record, behind the five bytes of command and count.
        std::memcpy(&id, &got[i][5 + 2], 8);
        EXPECT_EQ(id, ids[i % 3]);
    }
    ASSERT_TRUE(Rig.Server.WaitReceived(zu::TVideoAuthPacket::Command));
    zu::TVideoAuthPacket auth;
    ASSERT_TRUE(Rig.Server.Received(zu::TVideoAuthPacket::Command).at(0).Decode(auth));
    // Area 3, then the own user with table 17 and chair 2.
    EXPECT_EQ(auth.Value1, 3u);
    EXPECT_EQ(auth.User.Value1, SelfId);
    EXPECT_EQ(auth.User.Value2, 17u);
    EXPECT_EQ(auth.User.Value3, 2u);
}

TEST_F(LoaderRelayTest, GameDataReachesTheCardServerOrThePage)
{
    Loader.SendUser(Table.Chairs[2]);
    ASSERT_EQ(Act(DEMO_ACT_DRAW), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_PASSWORD, "secret"), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_KICK, nullptr, 77), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_VIP), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_BROWSE, nullptr, 88), GH_S_OK);
    ASSERT_EQ(Act(DEMO_ACT_BROADCAST, "hello"), GH_S_OK);
    // Two packets are expected, the move and the password. The wait is needed because they travel
    // over a socket.
    ASSERT_TRUE(Rig.Server.WaitReceived(zu::TCardPluginDataPacket::Command, 2));
    ASSERT_TRUE(Rig.Server.WaitReceived(zu::TCardBroadcastPacket::Command));

    const auto relayed = Relayed();
    ASSERT_EQ(relayed.size(), 2u); // kinds 6, 7 and 8 stay with the page
    EXPECT_EQ(relayed[0].Value1, 17u);
    EXPECT_EQ(relayed[0].Value2, SelfId);
    // Builds the expected move: kind 3, the own id and the number 1 as four bytes each, then "PD"
    // and a last byte, 12 in all. That last byte is copied from the received data, so its value is
    // not checked.
    std::vector<uint8_t> move{3};
    AddU32(move, SelfId);
    AddU32(move, 1);
    move.push_back('P');
    move.push_back('D');
    ASSERT_EQ(relayed[0].Payload.size(), 12u);
    move.push_back(relayed[0].Payload.back());
    EXPECT_EQ(Hex(relayed[0].Payload), Hex(move));

    // The password left as its digest, in the relayed copy, at its length.
    const std::vector<uint8_t> &pw = relayed[1].Payload;
    ASSERT_EQ(pw.size(), 71u);
    // The length byte now says 32 for the digest and no longer 6 for "secret". With the 39 bytes
    // in front this fills the 71 exactly.
    EXPECT_EQ(pw[38], 32);
    EXPECT_EQ(std::string(pw.begin() + 39, pw.end()), zu::HashPassword("secret").substr(0, 32));

    EXPECT_EQ(Page.Calls, (std::vector<std::string>{"Kick 77", "Vip", "Browse 88"}));

    zu::TCardBroadcastPacket horn;
    ASSERT_TRUE(Rig.Server.Received(zu::TCardBroadcastPacket::Command).at(0).Decode(horn));
    EXPECT_EQ(horn.Value1, SelfId);
    EXPECT_EQ(horn.Value2, 4000u);
    EXPECT_EQ(horn.Text, "hello");
}

TEST_F(LoaderRelayTest, TheGamesCloseRequestIsPostedToThePage)
{
    ASSERT_EQ(Act(DEMO_ACT_CLOSE), GH_S_OK);
    win::MSG msg;
    // The same number as lower and upper bound picks out this one message. It is posted, so the
    // game's call has returned before the page acts on it and may stop the game.
    ASSERT_TRUE(win::PeekMessageA(&msg, PageWnd, WM_CARD_GAME_CLOSE, WM_CARD_GAME_CLOSE, win::PM_REMOVE));
    EXPECT_EQ(msg.message, 1025u);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    // The page stands the user up and stops the game.
    Game.Reset();
    Loader.StopGame();
    EXPECT_FALSE(Loader.IsPluginLoaded());
}

TEST_F(LoaderRelayTest, VideoStartsWithTheFirstKeyChunk)
{
    Loader.SendUser(Table.Chairs[2]);
    EXPECT_FALSE(Loader.VideoStarted());
    // The two bytes named here are what make the chunk a key chunk; until one arrives the video
    // does not count as started.
    ASSERT_EQ(Act(DEMO_ACT_VIDEO, nullptr, 20), GH_S_OK); // byte 5 = 1 and byte 12 = 1
    EXPECT_TRUE(Loader.VideoStarted());
    // TearDown stops the game once more, so a second stop must do no harm.
    Loader.StopGame();
    EXPECT_FALSE(Loader.VideoStarted());
}

} // namespace
