// The card room page against the local platform server's own card server
// (the demo data's accounts and the demo card game's area): log in, enter
// the practice room, sit down; a demo player joins the table, both are ready,
// the game starts in the page's plug-in, which shows both players, and a
// whole game is played through the game window's draw button.
#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "PlugInKit.h"
#include "PlatformServerCards.h"
#include "PlatformServerDemo.h"

using namespace cardroom;

namespace {

class CardDemoServer : public CardRoomFixture
{
};

TEST_F(CardDemoServer, LogInEnterSitAndTheDemoGameStarts)
{
    const kit::TDemoData data = kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO);
    const kit::TDemoCardGame *game = nullptr;
    for (const kit::TDemoCardGame &g : data.CardGames)
        if (g.Key == demo::DemoGameClassId && !g.ServerSeats && !g.Areas.empty())
            game = &g;
    ASSERT_TRUE(game);
    const kit::TDemoAccount *account = nullptr;
    for (const kit::TDemoAccount &a : data.Accounts)
        if (a.LoginName == "demo")
            account = &a;
    ASSERT_TRUE(account);

    // The demo card server replaces the scripted answers.
    kit::TDemoCardAreaSetup setup = kit::DefaultCardArea(*game, game->Areas[0]);
    std::shared_ptr<kit::TCardAreaHost> host = kit::InstallCardArea(Rig->Server, data.Accounts, setup);
    Rig->Business().SelfInfo->BaseUserInfo.UserId = account->UserId;
    Rig->Business().SelfInfo->BaseUserInfo.UserName = account->LoginName;
    Rig->Business().SelfInfo->PasswordDigest = account->PasswordDigest;

    MakePage(game->Chairs);
    EnterFirstRoom();
    EXPECT_EQ(Page->CurrentRoom().RoomName, setup.Rooms[0].Name);
    EXPECT_EQ(Page->TableListView->ControlCount(), int(setup.Rooms[0].TableCount));

    Pass(2100);
    const int32_t table = int32_t(setup.Rooms[0].TableBase) + 5;
    SitAt(table, 0);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    // A demo player sits beside and the table's game starts.
    ASSERT_TRUE(PumpUntil([&] { return Page->TableControl(table)->Gaming(); })) << Shown();
    ASSERT_FALSE(Page->TableChair(table, 1)->IsEmpty());
    EXPECT_EQ(host->GamesStarted(), 1);

    // The game took the table's players from the host once it was set up.
    const uint32_t botId = Page->TableChair(table, 1)->Data.lock()->BaseUserInfo.UserId;
    com::TComPtr<com::IDemoGameInspect> demo = plugkit::Inspect(*Page->Loader()->GetPlugin());
    const std::string players = std::to_string(account->UserId) + "@0," + std::to_string(botId) + "@1";
    ASSERT_TRUE(PumpUntil([&] { return plugkit::Value(demo, "Players") == players; }))
        << plugkit::Value(demo, "Players");

    // Each click on the draw button plays a round against the demo player,
    // whose card comes back through the server; after five the game ends.
    uintptr_t handle = 0;
    demo->lpVtbl->GetWindow(demo.Get(), &handle);
    const win::HWND wnd = reinterpret_cast<win::HWND>(handle);
    ASSERT_TRUE(win::IsWindow(wnd));
    for (int round = 1; round <= kit::CardDemoRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(plugkit::Value(demo, "Round"), std::to_string(round));
        win::SendMessageA(wnd, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(400, 280));
        ASSERT_TRUE(PumpUntil([&] {
            return plugkit::Value(demo, "Round") != std::to_string(round) || !plugkit::Value(demo, "Winner").empty();
        })) << plugkit::Value(demo, "Line");
    }
    EXPECT_FALSE(plugkit::Value(demo, "Winner").empty());
    ASSERT_TRUE(PumpUntil([&] { return host->GamesEnded() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !Page->TableControl(table)->Gaming(); }));
}

} // namespace
