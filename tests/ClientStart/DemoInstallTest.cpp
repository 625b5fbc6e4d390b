// The demo installation as the client reads it: what the battle rooms and
// the card rooms find there for the demo data's games.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleGameStart.h"
#include "BattleHookLoader.h"
#include "BattleInjectMgr.h"
#include "CardLevels.h"
#include "CardRoomPeople.h"
#include "CardUserRates.h"
#include "HvConfigMgr.h"
#include "InstallCopy.h"
#include "PlatformServerDemo.h"
#include "TestUtil.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "win/WinFiles.h"

namespace {

// The demo card game that the demo installation installs.
const char *const DemoGameClassId = "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}";

// The client on the demo installation while the object lives.
class DemoInstallation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(GH_DEMO_INSTALL_DIR));
    }
    void TearDown() override { win::SetInstallDir(FOldDir); }

private:
    std::string FOldDir;
};

// A hook loader that records what it was handed.
class TRecordingLoader : public TBattleHookLoader
{
public:
    void OrrSetShim(const char *) override {}
    void OrrConfigure(const char *, const char *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                      const char *) override
    {
    }
    void OrrLaunch(const char *Exe, const char *) override { Launched.push_back(Exe); }
    void OrrLaunchLater(const char *Exe, const char *, const char *, uint32_t) override { Launched.push_back(Exe); }
    int32_t OrrIsActive() override { return 0; }
    std::vector<std::string> Launched;
};

// Every battle game of the demo data that its rooms start through the hook
// loader starts at the first press of 开始游戏, and every one the hall starts
// directly at the tile's double-click: the installation's settings name a
// program the start accepts. A game without one would ask for the
// path. The installation is a copy, as a second client's is: the program
// started is the copy's own.
TEST_F(DemoInstallation, EveryBattleGameTheRoomsStartHasAProgramTheStartAccepts)
{
    kit::TempDir copies;
    const std::string copy = copies.Path() + "/demo-2";
    ASSERT_TRUE(kit::CopyDemoInstall(GH_DEMO_INSTALL_DIR, copy));
    win::SetInstallDir(win::FromNativePath(copy));
    const std::string program = copy + "/BattleLan";
    THvConfigMgr config;
    config.Reload();
    TBattleInjectMgr hooks;
    TRecordingLoader loader;
    TBattleHookLoader *const old = SetBattleHookLoader(&loader);
    int started = 0, direct = 0;
    for (const kit::TDemoBattleGame &game : kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO).BattleGames) {
        const TBattleInjectItem *row = hooks.FindItem(game.GameId);
        if (!row)
            continue; // the start button does nothing
        SCOPED_TRACE(game.GameId);
        if (row->Mode == BattleModeDirect) {
            // The hall starts it itself, after the same check of the path.
            std::string exe, params;
            config.GetBattleGameParam(static_cast<int32_t>(game.GameId), exe, params);
            exe = BattleProgramPath(exe, zu::GetAppDir());
            EXPECT_TRUE(!exe.empty() && win::FileExists(exe)) << exe;
            EXPECT_EQ(win::ResolvePath(exe), program);
            ++direct;
            continue;
        }
        TBattleStartInfo info;
        info.GameId = game.GameId;
        config.GetBattleGameParam(static_cast<int32_t>(game.GameId), info.Exe, info.Params);
        info.ServerAddress = "127.0.0.1";
        info.ServerPort = 6000;
        info.UserId = 10001;
        info.UserName = "demo";
        info.AppPath = zu::GetAppDir();
        const TBattleStartResult r = StartBattleGame(info);
        EXPECT_EQ(static_cast<int>(r.Outcome), static_cast<int>(TBattleStartOutcome::Launched)) << r.File;
        ++started;
    }
    SetBattleHookLoader(old);
    EXPECT_GE(started, 2); // the LAN game and the helper-started one
    EXPECT_GE(direct, 2);  // the two the hall starts directly
    EXPECT_EQ(loader.Launched.size(), size_t(started));
    for (const std::string &launched : loader.Launched)
        EXPECT_EQ(launched, program);
}

// The demo card game's user menu names the level of each demo account and
// the score's name as the log-in gives it: "游戏等级：<level>  积分：0", not an
// empty level and score name.
TEST_F(DemoInstallation, TheDemoCardGamesUserMenuNamesTheLevelAndTheScore)
{
    TCardLevelTable table;
    table.LoadLevelTable(DemoGameClassId);
    ASSERT_FALSE(table.Levels().empty());
    for (const kit::TDemoAccount &a : kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO).Accounts)
        EXPECT_NE(cardusers::LevelName(table, a.GameBeans, 0), "") << a.LoginName;

    const zu::TCngUserInfoName oldNames = zu::CngUserInfoName;
    zu::CngUserInfoName.ScoreName = "积分"; // the demo log-in's name of the score
    zu::TCardUserInfo demo;
    demo.BaseUserInfo.UserName = "demo";
    demo.BaseUserInfo.GameBeans = 12000;
    const cardpeople::TUserMenuTexts texts =
        cardpeople::UserMenuTexts(demo, false, cardusers::LevelName(table, demo.BaseUserInfo.GameBeans, 0));
    zu::CngUserInfoName = oldNames;
    EXPECT_EQ(texts.Score, "游戏等级：熟手  积分：0");
}

} // namespace
