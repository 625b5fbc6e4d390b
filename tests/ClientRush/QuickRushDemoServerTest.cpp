// The quick rush page against the local platform server's quick rush: the
// intro page starts the match on the first level, the player is seated
// beside a demo player, and when his game closes the server's result of the
// won round queues him on the next level by itself, with the win-a-round
// popup once that queue took him.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "PlatformServerQuickRush.h"
#include "PlugInKit.h"
#include "QuickRushMatchFra.h"
#include "QuickRushUserSuccess1Frm.h"
#include "QuickRushUserSuccess2Frm.h"
#include "RushKit.h"
#include "ZRCSynThreadTimer.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace rushtest;

namespace {

class QuickRushDemoServer : public QuickRushFixture
{
protected:
    void SetUp() override
    {
        QuickRushFixture::SetUp();
        WriteIntroPage("QuickRush\\Match2042.html");
        kit::TDemoAccount account;
        account.UserId = SelfId;
        account.LoginName = "demo";
        account.PasswordDigest = "0123456789ABCDEF0123456789ABCDEF";
        account.GameBeans = 12000;
        Host = kit::InstallQuickRushArea(Rig->Server, {account}, {2042, "高低牌快速闯关", demo::DemoGameClassId, {}});
        PageMaker = [](TComponent *Owner) { return CreateForm<TQuickRushMatchFrame>(Owner); };
        MakePage();
        EnterHall();
    }
    // The levels' counts are in (all three open) and the intro page's start
    // button asks for the match; the first level's queue follows.
    void StartFromIntroPage()
    {
        ASSERT_TRUE(PumpUntil([&] { return Page->LevelOpen().size() == 3 && Page->LevelTile(2)->Enterable; }));
        ASSERT_TRUE(Browser);
        EXPECT_FALSE(Browser->PageCloses({{"OptType", "0"}}));
        Pass(500);
    }
    std::shared_ptr<kit::TRushAreaHost> Host;
};

TEST_F(QuickRushDemoServer, AWonRoundQueuesTheNextLevel)
{
    ASSERT_NO_FATAL_FAILURE(StartFromIntroPage());
    ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(0));

    win::PostMessageA(Page->Handle(), WM_CARD_GAME_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; })) << Shown();
    EXPECT_EQ(Page->OwnLevelIndex(), 1);
    Pass(100);
    EXPECT_EQ(Popups, std::vector<std::string>{"QuickRushUserSuccess1Form"});
    EXPECT_EQ(GetQuickRushUserSuccess1Form()->GetLevelId(), Host->Levels()[1].BaseInfo.LevelId);
    EXPECT_TRUE(Messages.empty()) << "the entry case was not asked: " << Shown();
}

// A game played to its end is a round as well: the race's end brings the
// second race result, and the won round queues the next level.
TEST_F(QuickRushDemoServer, AGamePlayedToItsEndQueuesTheNextLevel)
{
    ASSERT_NO_FATAL_FAILURE(StartFromIntroPage());
    ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(0));
    ASSERT_NO_FATAL_FAILURE(PlayDemoRace());
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; })) << Shown();
    EXPECT_EQ(Page->OwnLevelIndex(), 1);
    Pass(100);
    EXPECT_EQ(Popups, std::vector<std::string>{"QuickRushUserSuccess1Form"});
    EXPECT_EQ(GetQuickRushUserSuccess1Form()->GetLevelId(), Host->Levels()[1].BaseInfo.LevelId);
    EXPECT_EQ(Page->RaceCountLabel->Caption(), "1");
}

// All the quick rush's levels are open: the round won on the second level
// queues the player on the last one, and the round won there shows the
// champion popup.
TEST_F(QuickRushDemoServer, TheLastLevelQueuesAndItsWonRoundShowsTheChampionPopup)
{
    ASSERT_NO_FATAL_FAILURE(StartFromIntroPage());
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(level));
        EXPECT_EQ(Page->OwnLevelIndex(), level);
        // the rounds won so far stay counted when the next level's queue
        // answers with the player's record
        EXPECT_EQ(Page->PassRaceCountLabel->Caption(), std::to_string(level));
        win::PostMessageA(Page->Handle(), WM_CARD_GAME_CLOSE, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); })) << Shown();
        Pass(100);
    }
    // the champion popup shows once its 10 ms passed
    ASSERT_TRUE(PumpUntil([&] {
        const TQuickRushUserSuccess2Form *champion = QuickRushPopupSlot<TQuickRushUserSuccess2Form>();
        return champion && champion->Showing();
    })) << Shown();
    Pass(100);
    EXPECT_EQ(Popups, (std::vector<std::string>{"QuickRushUserSuccess1Form", "QuickRushUserSuccess1Form",
                                                "QuickRushUserSuccess2Form"}));
    EXPECT_EQ(Page->PassRaceCountLabel->Caption(), "3");
    EXPECT_TRUE(Messages.empty()) << Shown();
}

} // namespace
