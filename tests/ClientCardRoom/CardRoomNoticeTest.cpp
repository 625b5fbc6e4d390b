// The card room page's notices from its card server, each pushed on the
// page's connection: a player ready, the table's game starting and ending,
// a score report (rows, the own balance, the own game), the answers to a
// kick, an anonymous room, the lock picture a room rule switches off, and a
// forced leave by another user. Beside them the links the page opens (the
// VIP page, a player's zone) and a room whose game library lies outside the
// installation.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "ClientUtils.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "PlugInKit.h"
#include "RecordingLauncher.h"
#include "vcl/Registry.h"

using namespace cardroom;
using namespace vcl;

namespace {

class CardNotices : public CardRoomFixture
{
protected:
    void TearDown() override
    {
        HomepageNavigator = nullptr;
        CardRoomFixture::TearDown();
    }
    // Sits at the chair and waits until the own game runs.
    void SitAndPlay(int32_t Table, int32_t Chair)
    {
        Pass(2100);
        SitAt(Table, Chair);
        ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    }
    com::TComPtr<com::IDemoGameInspect> Game() { return plugkit::Inspect(*Page->Loader()->GetPlugin()); }
    // The page's links that reach the home page.
    std::vector<std::pair<std::string, bool>> HomepageOpened;
    void RecordHomepage()
    {
        HomepageNavigator = [this](const std::string &Url, bool InBackground) {
            HomepageOpened.emplace_back(Url, InBackground);
            return true;
        };
    }
};

TEST_F(CardNotices, AReadyPlayerAndTheTablesGameFollowTheChairs)
{
    Script.Others = {RoomUser(Alice, "alice", TableBase + 1, 1), RoomUser(Bob, "bob", TableBase + 1, 2),
                     RoomUser(20004, "carol", -1, -1)};
    MakePage();
    EnterFirstRoom();
    TZRBChair *aliceChair = Page->TableChair(TableBase + 1, 1);
    TZRBChair *bobChair = Page->TableChair(TableBase + 1, 2);
    ASSERT_TRUE(aliceChair && bobChair);
    ASSERT_EQ(aliceChair->State(), 1);

    const auto ready = [&](uint32_t Id) {
        return Push(
            kit::MakeOut<zu::TCardUserReadyNotifyPacket>([&](zu::TCardUserReadyNotifyPacket &P) { P.Value1 = Id; }));
    };
    ASSERT_TRUE(ready(Alice));
    ASSERT_TRUE(PumpUntil([&] { return aliceChair->State() == 2; }));
    EXPECT_EQ(Page->FindUser(Alice)->State, 2);
    EXPECT_FALSE(aliceChair->Highlightable);
    // a player standing nowhere, or unknown: nothing
    ASSERT_TRUE(ready(20004));
    ASSERT_TRUE(ready(99999));
    Pass(500);
    EXPECT_EQ(Page->FindUser(20004)->State, 0);
    EXPECT_EQ(bobChair->State(), 1);

    const auto state = [&](uint32_t Table, uint32_t State) {
        return Push(kit::MakeOut<zu::TCardGameStateNotifyPacket>([&](zu::TCardGameStateNotifyPacket &P) {
            P.Value1 = Table;
            P.Value2 = State;
        }));
    };
    // the game starts: the ready player plays, the one not ready stays seated
    ASSERT_TRUE(state(TableBase + 1, 1));
    ASSERT_TRUE(PumpUntil([&] { return Page->TableControl(TableBase + 1)->Gaming(); }));
    EXPECT_EQ(aliceChair->State(), 3);
    EXPECT_EQ(Page->FindUser(Alice)->State, 3);
    EXPECT_EQ(bobChair->State(), 1);
    EXPECT_EQ(Page->FindUser(Bob)->State, 1);
    EXPECT_FALSE(Page->TableControl(TableBase)->Gaming());
    // it ends: the players sit again
    ASSERT_TRUE(state(TableBase + 1, 0));
    ASSERT_TRUE(PumpUntil([&] { return !Page->TableControl(TableBase + 1)->Gaming(); }));
    EXPECT_EQ(aliceChair->State(), 1);
    EXPECT_EQ(Page->FindUser(Alice)->State, 1);
    // a table outside the room changes nothing
    ASSERT_TRUE(state(TableBase + 500, 1));
    Pass(500);
    EXPECT_FALSE(Page->TableControl(TableBase + 1)->Gaming());
}

TEST_F(CardNotices, AScoreReportUpdatesTheRowsTheOwnBalanceAndReachesTheOwnGame)
{
    Script.Others = {RoomUser(Alice, "alice", TableBase, 0), RoomUser(Bob, "bob", TableBase + 2, 0)};
    MakePage();
    EnterFirstRoom();
    SitAndPlay(TableBase, 1);
    const size_t before = plugkit::Received(Game()).size();

    std::vector<uint8_t> records = ScoreRecord(Alice, 700, -20, 3, 4, 5);
    const std::vector<uint8_t> own = ScoreRecord(SelfId, 1300, 20, 6, 0, 1);
    const std::vector<uint8_t> stranger = ScoreRecord(99999, 1, 1, 1, 1, 1);
    records.insert(records.end(), own.begin(), own.end());
    records.insert(records.end(), stranger.begin(), stranger.end());
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardScoreReportNotifyPacket>([&](zu::TCardScoreReportNotifyPacket &P) {
        P.Reports = records;
        P.Value2 = 7;
        P.Value3 = TableBase;
    })));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(Alice)->Score == -20; }));
    const zu::TCardUserInfo *alice = Page->FindUser(Alice);
    EXPECT_EQ(alice->BaseUserInfo.GameBeans, 700);
    EXPECT_EQ(alice->Wins, 3u);
    EXPECT_EQ(alice->Losses, 4u);
    EXPECT_EQ(alice->Draws, 5u);
    EXPECT_EQ(Page->GetSelfUser()->Score, 20);
    EXPECT_EQ(Rig->Business().SelfInfo->BaseUserInfo.GameBeans, 1300);
    // the own game gets the report: command 16, the page's flag, the records
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Received(Game()).size() > before; }));
    const std::vector<uint8_t> got = plugkit::Received(Game()).back();
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(got[0], 16);
    EXPECT_EQ(got[1], 7);

    // a report for another table updates its rows but is not the game's
    const size_t after = plugkit::Received(Game()).size();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardScoreReportNotifyPacket>([&](zu::TCardScoreReportNotifyPacket &P) {
        P.Reports = ScoreRecord(Bob, 50, 9, 1, 0, 0);
        P.Value3 = TableBase + 2;
    })));
    ASSERT_TRUE(PumpUntil([&] { return Page->FindUser(Bob)->Score == 9; }));
    Pass(500);
    EXPECT_EQ(plugkit::Received(Game()).size(), after);
}

TEST_F(CardNotices, TheKickAnswersSayWhyAndOfferTheVipPage)
{
    kit::RecordingLauncher launcher;
    WriteUrls("RegVip=https://127.0.0.1:18443/vip.html\r\n");
    RecordHomepage();
    Script.Others = {RoomUser(Alice, "alice", TableBase, 0)};
    int32_t answer = -1;
    Rig->Server.On(zu::TCardUserKickPacket::Command, [&](const kit::TReceived &) {
        std::vector<kit::TOutPacket> out;
        out.push_back(kit::MakeOut<zu::TCardUserKickAckPacket>([&](zu::TCardUserKickAckPacket &P) {
            P.Result = answer;
            P.Message = answer == -1 ? "对方是VIP，不能踢" : "您的VIP等级不够";
        }));
        return out;
    });
    MakePage();
    EnterFirstRoom();
    SitAndPlay(TableBase, 1);

    Page->KickUser(Alice);
    ASSERT_TRUE(PumpUntil([&] { return HasMessage("对方是VIP，不能踢"); })) << Shown();

    // 206 asks; No opens nothing, Yes opens the VIP page in the default browser
    answer = 206;
    for (int reply : {int(mrNo), int(mrYes)}) {
        BoxAnswer = reply;
        Messages.clear();
        Page->KickUser(Alice);
        ASSERT_TRUE(PumpUntil([&] { return HasMessage("您的VIP等级不够\r\r是否升级VIP会员？"); })) << Shown();
        Pass(500);
    }
    ASSERT_EQ(launcher.Calls.size(), 1u);
    ASSERT_FALSE(launcher.Calls[0].Args.empty());
    EXPECT_EQ(launcher.Calls[0].Args.back(), "https://127.0.0.1:18443/vip.html");
    EXPECT_TRUE(HomepageOpened.empty());
}

TEST_F(CardNotices, AnAnonymousRoomHidesOtherPlayersButNotTheOwnOne)
{
    Script.Others = {RoomUser(Alice, "alice", TableBase, 0)};
    Script.FirstRoomRule.Flags[4] = 1;
    MakePage();
    EnterFirstRoom();
    TZRBChair *aliceChair = Page->TableChair(TableBase, 0);
    ASSERT_TRUE(aliceChair);
    EXPECT_FALSE(aliceChair->IsEmpty());
    EXPECT_EQ(aliceChair->UserName(), "");
    EXPECT_EQ(aliceChair->FaceIndex(), 0);
    // one sitting down later is hidden too
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUserSitNotifyPacket>([](zu::TCardUserSitNotifyPacket &P) {
        P.UserId = Bob;
        P.SitKind = 1;
        P.Table = TableBase + 1;
        P.Chair = 0;
    })));
    // bob is not listed in the room: nothing is seated for him
    Pass(500);
    EXPECT_TRUE(Page->TableChair(TableBase + 1, 0)->IsEmpty());
    // the own chair shows the own name and face (the room's record of the
    // own user, not the log-in's face 3)
    SitAndPlay(TableBase, 1);
    TZRBChair *own = Page->TableChair(TableBase, 1);
    EXPECT_EQ(own->UserName(), "demo");
    EXPECT_EQ(own->FaceIndex(), SelfId % 7);
    EXPECT_EQ(aliceChair->UserName(), "");
}

// A player who sits down while the own user is in the room shows in his
// chair exactly as one who sat there before: name and face (hidden in an
// anonymous room), state, no highlight, the chair linked to his record.
class CardSeatedByNotice : public CardNotices, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CardSeatedByNotice, ShowsAsOneSeatedOnEntering)
{
    const bool anonymous = GetParam();
    Script.Others = {RoomUser(Alice, "alice", TableBase, 0), RoomUser(Bob, "bob", -1, -1)};
    Script.FirstRoomRule.Flags[4] = anonymous ? 1 : 0;
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUserSitNotifyPacket>([](zu::TCardUserSitNotifyPacket &P) {
        P.UserId = Bob;
        P.SitKind = 1;
        P.Table = TableBase + 1;
        P.Chair = 2;
    })));
    ASSERT_TRUE(PumpUntil([&] { return !Page->TableChair(TableBase + 1, 2)->IsEmpty(); }));
    const TZRBChair *entered = Page->TableChair(TableBase, 0);
    const TZRBChair *sat = Page->TableChair(TableBase + 1, 2);
    EXPECT_EQ(sat->UserName(), anonymous ? "" : "bob");
    EXPECT_EQ(sat->FaceIndex(), anonymous ? 0 : int(Bob % 7));
    EXPECT_EQ(entered->UserName(), anonymous ? "" : "alice");
    EXPECT_EQ(entered->FaceIndex(), anonymous ? 0 : int(Alice % 7));
    for (const TZRBChair *chair : {entered, sat}) {
        EXPECT_EQ(chair->State(), 1);
        EXPECT_FALSE(chair->Highlightable);
    }
    ASSERT_TRUE(sat->Data.lock());
    EXPECT_EQ(sat->Data.lock().get(), Page->FindUser(Bob));
    EXPECT_EQ(Page->FindUser(Bob)->Table, int32_t(TableBase + 1));
    EXPECT_EQ(Page->FindUser(Bob)->Chair, 2);
}

INSTANTIATE_TEST_SUITE_P(Rooms, CardSeatedByNotice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? "Anonymous" : "Ordinary";
                         });

TEST_F(CardNotices, AnOrdinaryRoomShowsNamesAndLocks)
{
    Script.Others = {RoomUser(Alice, "alice", TableBase, 0)};
    MakePage();
    EnterFirstRoom();
    EXPECT_EQ(Page->TableChair(TableBase, 0)->UserName(), "alice");
    EXPECT_EQ(Page->TableChair(TableBase, 0)->FaceIndex(), int(Alice % 7));
    ASSERT_NE(Page->ZRBCardTableCtrlSkin->LockImage()->Graphic(), nullptr);
    EXPECT_FALSE(Page->ZRBCardTableCtrlSkin->LockImage()->Graphic()->Empty());
}

TEST_F(CardNotices, ARoomRuleWithoutChairMenusShowsNoLock)
{
    Script.FirstRoomRule.Flags[3] = 1;
    MakePage();
    EnterFirstRoom();
    const TGraphic *lock = Page->ZRBCardTableCtrlSkin->LockImage()->Graphic();
    EXPECT_TRUE(lock == nullptr || lock->Empty());
    // the other pictures are there
    ASSERT_NE(Page->ZRBCardTableCtrlSkin->ChairImage()->Graphic(), nullptr);
    EXPECT_FALSE(Page->ZRBCardTableCtrlSkin->ChairImage()->Graphic()->Empty());
}

TEST_F(CardNotices, AForcedLeaveByAnotherUserShowsHisReasonAlone)
{
    MakePage();
    EnterFirstRoom();
    SitAndPlay(TableBase, 1);
    Messages.clear();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardForceLeaveNotifyPacket>([](zu::TCardForceLeaveNotifyPacket &P) {
        P.Value1 = Alice;
        P.Text1 = "alice";
        P.Text2 = "桌主请您离开";
        P.Value4 = 231; // a code only the system's leave reads
    })));
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    EXPECT_TRUE(Page->TableChair(TableBase, 1)->IsEmpty());
    EXPECT_EQ(Page->GetSelfUser()->Table, -1);
    EXPECT_EQ(Page->GetSelfUser()->Chair, -1);
    EXPECT_EQ(Page->GetSelfUser()->State, 0);
    ASSERT_TRUE(PumpUntil([&] { return HasMessage("桌主请您离开"); })) << Shown();
    EXPECT_EQ(Messages.size(), 1u) << Shown();
    EXPECT_TRUE(Exchanges.empty());
    // the player may sit again
    Pass(2100);
    SitAt(TableBase, 2);
    EXPECT_TRUE(Page->SitPending());
}

TEST_F(CardNotices, TheVipLinkAndAPlayersZoneOpenInTheHallsHomePage)
{
    kit::RecordingLauncher launcher;
    WriteUrls("RegVip=https://127.0.0.1:18443/vip.html\r\n"
              "BrowseZone=https://127.0.0.1:18443/zone?id={ZoneLoginID}&again={ZoneLoginID}\r\n");
    RecordHomepage();
    MakePage();
    Page->OpenVipLink();
    Page->BrowseZone(4242);
    EXPECT_EQ(HomepageOpened, (std::vector<std::pair<std::string, bool>>{
                                  {"https://127.0.0.1:18443/vip.html", false},
                                  {"https://127.0.0.1:18443/zone?id=4242&again=4242", false}}));
    EXPECT_TRUE(launcher.Calls.empty());
    // no zone address: nothing opens
    WriteUrls("RegVip=https://127.0.0.1:18443/vip.html\r\n");
    Page->BrowseZone(1);
    EXPECT_EQ(HomepageOpened.size(), 2u);
}

TEST_F(CardNotices, AGameLibraryOutsideTheInstallationIsNamedAsTheReason)
{
    // a copied installation: the registry still names the original folder
    {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.RootKey = win::HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey(std::string("\\CLSID\\") + demo::DemoGameClassId + "\\InprocServer32", false));
        reg.WriteString("", "/opt/elsewhere/GameHall/Games/Demo/libdemo.so");
    }
    ASSERT_TRUE(IsGameOutsideInstallDir(demo::DemoGameClassId));
    MakePage();
    EnterFirstRoom();
    const std::string why =
        "游戏“演示牌”的程序不在本平台的安装目录中，无法显示游戏桌子，也无法开始游戏，请重新安装该游戏！";
    ASSERT_TRUE(PumpUntil([&] { return HasMessage(why); })) << Shown();
    EXPECT_FALSE(HasMessage("未找到相应的游戏房间图片文件，请重新下载游戏！")) << Shown();
    EXPECT_NE(Page->SystemText().find(why), std::string::npos) << kit::Utf8(Page->SystemText());
    // sitting down cannot start the game: the same reason
    Messages.clear();
    Pass(2100);
    SitAt(TableBase, 1);
    ASSERT_TRUE(PumpUntil([&] { return HasMessage(why); })) << Shown();
    EXPECT_FALSE(Page->IsGameRunning());
}

TEST_F(CardNotices, AGameInsideTheInstallationIsNotCalledOutside)
{
    EXPECT_FALSE(IsGameOutsideInstallDir(demo::DemoGameClassId));
    EXPECT_FALSE(IsGameOutsideInstallDir("{00000000-0000-0000-0000-000000000001}")); // not registered
}

} // namespace
