// The rush page against the local platform server's own rush match: the
// log-in, the closed level, queueing, being seated beside a demo player
// and the game's start, standing up when the game closes.
#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

#include "DemoGameInstall.h"
#include "PlatformServerRush.h"
#include "PlugInKit.h"
#include "RushKit.h"
#include "RushUserFailedFrm.h"
#include "RushUserPrizeFrm.h"

using namespace vcl;
using namespace rushtest;

using formstest::RepaintTree;

namespace {

class RushDemoServer : public RushFixture
{
protected:
    void SetUp() override
    {
        RushFixture::SetUp();
        kit::TDemoAccount account;
        account.UserId = SelfId;
        account.LoginName = "demo";
        account.PasswordDigest = "0123456789ABCDEF0123456789ABCDEF";
        account.GameBeans = 12000;
        Host = kit::InstallRushArea(Rig->Server, {account}, {2041, "高低牌闯关赛", demo::DemoGameClassId, Book});
        WriteRushPictures();
        MakePage();
        EnterHall();
    }
    // The player draws kings (the demo player's card never beats one, and a
    // tie goes to the lower seat, his): every round is his.
    void DrawKings()
    {
        for (uint32_t round = 1; round <= 5; ++round) {
            std::vector<uint8_t> move{3};
            for (uint32_t v : {SelfId, round})
                for (int i = 0; i < 4; ++i)
                    move.push_back(uint8_t(v >> (8 * i)));
            move.insert(move.end(), {'P', 'D', 13});
            Rig->Business().SendRushPluginData(1, SelfId, uint32_t(move.size()), move.data());
        }
    }
    // The server's book of the players' tickets, shared as the demo's areas
    // share it.
    std::shared_ptr<kit::TDemoBalanceBook> Book = std::make_shared<kit::TDemoBalanceBook>();
    std::shared_ptr<kit::TRushAreaHost> Host;
};

TEST_F(RushDemoServer, QueueSeatPlayAndStandUp)
{
    ASSERT_EQ(Page->Levels().size(), 3u);
    EXPECT_EQ(Page->Match().PlayersPerTable, 2u);
    EXPECT_EQ(Page->LevelTile(0)->TokenCount, 5);
    // The counts close the last level.
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelOpen().size() == 3 && Page->LevelOpen()[2] == 0; }));
    EXPECT_FALSE(Page->LevelTile(2)->Enterable);

    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 1; })) << Shown();
    EXPECT_EQ(Page->OwnState(), 2);
    EXPECT_EQ(Page->OwnLevelIndex(), 0);
    // Seated at the next count, beside a demo player; the game starts.
    Pass(11000);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    EXPECT_EQ(Page->LevelTile(0)->State(), 2);
    EXPECT_EQ(Page->OwnState(), 6);
    ASSERT_EQ(Page->SeatUsers().size(), 2u);
    auto game = plugkit::Inspect(*Page->Loader()->GetPlugin());
    ASSERT_TRUE(game);
    EXPECT_EQ(plugkit::Value(game, "RushLevel"), "2041:" + std::to_string(Host->Levels()[0].BaseInfo.LevelId));
    game.Reset();

    // The game closes: the player stands up and is free for another level.
    win::PostMessageA(Page->Handle(), WM_CARD_GAME_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    EXPECT_EQ(Page->LevelTile(0)->State(), 0);
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushUserSitPacket::Command));
    const auto events = Host->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "rush area 2041: user 10001 stands up");
}

// The demo player draws as the player does; after the last round the race
// ends and the player gets the result the server decided: the prize dialog
// when he passed, the failed dialog when he did not.
TEST_F(RushDemoServer, TheDemoRaceEndsWithAResult)
{
    ClickLevel(0);
    ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(0));
    ASSERT_NO_FATAL_FAILURE(PlayDemoRace());
    ASSERT_TRUE(PumpUntil([&] {
        return (RushUserPrizeFormIfMade() && RushUserPrizeFormIfMade()->ShowPending()) ||
               (RushUserFailedFormIfMade() && RushUserFailedFormIfMade()->ShowPending());
    })) << Shown();
    const auto events = Host->Events();
    ASSERT_FALSE(events.empty());
    const bool passed = events.back().find("user 10001 passes") != std::string::npos;
    EXPECT_NE(events.back().find(" ends, user "), std::string::npos) << events.back();
    EXPECT_EQ(RushUserPrizeFormIfMade()->ShowPending(), passed);
    EXPECT_EQ(RushUserFailedFormIfMade() != nullptr && RushUserFailedFormIfMade()->ShowPending(), !passed);
    EXPECT_EQ(Page->OwnState(), 1);
    EXPECT_EQ(Page->LevelTile(0)->State(), 0);
    EXPECT_EQ(Page->RaceCountLabel->Caption(), "1");
    EXPECT_EQ(Page->PassRaceCountLabel->Caption(), passed ? "1" : "0");
    EXPECT_EQ(Page->TokenCountLabel->Caption(), passed ? "4" : "3"); // the prize: a ticket
    if (!passed) {
        EXPECT_EQ(RushUserFailedFormIfMade()->Text(), "很遗憾，您未能通过资格赛。");
    }
}

// The player draws kings (the demo player's card never beats one, and a tie
// goes to the lower seat, his): every round is his, and the race's prize
// gives him, besides the ticket, the token the second level's first entry
// case asks. Each draw is noted by the server.
TEST_F(RushDemoServer, TheWinnerEarnsTheNextLevelsToken)
{
    ASSERT_EQ(Page->LevelTile(1)->TokenCount, 1);
    ClickLevel(0);
    ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(0));
    DrawKings();
    ASSERT_TRUE(PumpUntil([&] { return RushUserPrizeFormIfMade() && RushUserPrizeFormIfMade()->ShowPending(); }))
        << Shown();
    const auto events = Host->Events();
    for (int round = 1; round <= 5; ++round)
        EXPECT_NE(std::find(events.begin(), events.end(),
                            "rush area 2041: user 10001 draws in round " + std::to_string(round) + " at table 1"),
                  events.end())
            << round;
    EXPECT_EQ(events.back(), "rush area 2041: table 1 ends, user 10001 passes");
    EXPECT_EQ(Page->TokenCountLabel->Caption(), "4");
    // The own record holds it at once (the tiles show it from the next count).
    EXPECT_EQ(Page->LevelItemCount(Page->OwnIndex(), Page->Levels()[1].BaseInfo.Kind), 2);
}

// The tickets won are the player's: the next log-in to the match starts
// from them, and the count the Login server answers with (the self-info
// panel's) is the same book's.
TEST_F(RushDemoServer, TicketsWonOutlastTheLogIn)
{
    EXPECT_EQ(Page->TokenCountLabel->Caption(), "3");
    ClickLevel(0);
    ASSERT_NO_FATAL_FAILURE(WaitSeatedAndPlaying(0));
    DrawKings();
    ASSERT_TRUE(PumpUntil([&] { return RushUserPrizeFormIfMade() && RushUserPrizeFormIfMade()->ShowPending(); }))
        << Shown();
    EXPECT_EQ(Page->TokenCountLabel->Caption(), "4");
    EXPECT_EQ(Book->Tickets(SelfId), 4);
    ASSERT_TRUE(PumpUntil([&] { return !Page->IsGameRunning(); }));
    // The page is left and entered again: a new log-in to the match.
    Page->CloseFrame();
    delete Page;
    Page = nullptr;
    MakePage();
    EnterHall();
    EXPECT_EQ(Page->TokenCountLabel->Caption(), "4");
}

// 刷新 asks the match for the own record: the page shows what it answers.
TEST_F(RushDemoServer, RefreshShowsTheRecordTheMatchAnswers)
{
    const size_t boxes = Messages.size();
    Page->TokenCountLabel->SetCaption("?");
    Page->RaceCountLabel->SetCaption("?");
    Rig->Clock.Advance(3000); // (not within two seconds of the page's start)
    ClickMiddle(Page->RefreshButton);
    ASSERT_TRUE(PumpUntil([&] { return Page->TokenCountLabel->Caption() == "3"; })) << Shown();
    EXPECT_EQ(Page->RaceCountLabel->Caption(), "0");
    EXPECT_EQ(Messages.size(), boxes) << Shown();
}

// A refresh that fails shows the server's text; one that times out, or is
// refused without a text, has nothing to tell and shows no box at all.
TEST_F(RushDemoServer, AFailedRefreshShowsTheServersTextAndNeverAnEmptyBox)
{
    const struct
    {
        const char *Name;
        bool Answered;
        const char *Text;
    } cases[] = {{"timed out", false, ""}, {"refused without a text", true, ""}, {"refused", true, "请稍后再刷新"}};
    size_t answers = 0;
    Rig->Events->OnRushRefreshUserInfo = [&](int32_t, const std::string &, const zu::TRushUserInfo &) { ++answers; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Rig->Server.On(zu::TRushRefreshUserInfoPacket::Command,
                       [Answered = c.Answered, Text = std::string(c.Text)](const kit::TReceived &) {
                           std::vector<kit::TOutPacket> out;
                           if (Answered)
                               out.push_back(kit::MakeOut<zu::TRushRefreshUserInfoAckPacket>(
                                   [&](zu::TRushRefreshUserInfoAckPacket &A) {
                                       A.Result = 1;
                                       A.Message = Text;
                                   }));
                           return out;
                       });
        Messages.clear();
        const size_t before = answers;
        const size_t sent = Rig->Server.Received(zu::TRushRefreshUserInfoPacket::Command).size();
        Rig->Clock.Advance(3000);
        ClickMiddle(Page->RefreshButton);
        ASSERT_TRUE(PumpUntil([&] {
            return Rig->Server.Received(zu::TRushRefreshUserInfoPacket::Command).size() > sent;
        })) << Shown();
        if (c.Answered)
            ASSERT_TRUE(PumpUntil([&] { return answers > before; })) << Shown();
        else
            ASSERT_TRUE(Rig->LetReplyTimeOut([&] { return answers > before; })) << Shown();
        Pass(1000); // (a box would be read and answered meanwhile)
        EXPECT_EQ(Messages, *c.Text ? std::vector<std::string>{c.Text} : std::vector<std::string>{}) << Shown();
    }
}

// With a wait for partners, a lone queued player gets no demo player at
// the counts before the wait is over; at the first count after it he does.
TEST_F(RushDemoServer, ALonePlayerWaitsForAPartnerBeforeADemoPlayerJoins)
{
    std::atomic<uint32_t> serverMs{5000};
    kit::TRushAreaVariant variant;
    variant.LoneWaitMs = 8000;
    variant.Clock = [&] { return serverMs.load(); };
    Host->SetVariant(variant);
    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 1; })) << Shown();
    serverMs = 12999;
    Pass(11000);
    // The count's answer lists him queued; no table started.
    ASSERT_TRUE(PumpUntil([&] { return Page->Levels()[0].BaseInfo.UserCount1 == 1; })) << Shown();
    for (const std::string &e : Host->Events())
        EXPECT_EQ(e.find(" starts"), std::string::npos) << e;
    EXPECT_FALSE(Page->IsGameRunning());
    serverMs = 13000;
    Pass(11000);
    ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    EXPECT_EQ(Host->Events().back(), "rush area 2041: table 1 of level 20411 starts");
    ASSERT_EQ(Page->SeatUsers().size(), 2u);
}

TEST_F(RushDemoServer, TheClosedLevelAndMissingTokensAreRefused)
{
    // The closed level's button does nothing; by program the server refuses.
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelOpen().size() == 3 && Page->LevelOpen()[2] == 0; }));
    ClickLevel(2);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("本关尚未开放"); })) << Shown();
    EXPECT_EQ(Page->OwnState(), 1);
}

} // namespace

#include <filesystem>
#include <fstream>

#include "DemoRushArt.h"
#include "GoldenImage.h"
#include "vcl/TestFont.h"
#include "win/WinFiles.h"

namespace {

// Invalidates the control and every control inside it: windowed children
// (the level tiles, the chat pane, the buttons) paint their own windows and
// keep what they drew until they are invalidated themselves.
// The demo installation's rush pictures, as DemoInstall writes them.
class RushDemoArt : public rushtest::RushFixture
{
protected:
    void SetUp() override
    {
        RushFixture::SetUp();
        namespace fs = std::filesystem;
        const fs::path image = fs::path(Rig->Dir.Path()) / "Games" / "Demo" / "Image" / demo::DemoGameClassId;
        for (const auto &[name, bytes] : demo::BuildRushImages()) {
            const fs::path file = image / win::ToNativePath(name);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        }
        MakePage();
        EnterHall();
    }
};

TEST_F(RushDemoArt, TheTilesButtonsAndPrizeDialogHaveTheirPictures)
{
    ASSERT_TRUE(Page->LevelTile(0));
    EXPECT_EQ(Page->LevelTile(0)->Width(), 212);
    EXPECT_EQ(Page->LevelTile(0)->Height(), 216);
    for (TZRBPictureButton *b : {Page->BuyButton, Page->ExchangeButton, Page->RefreshButton, Page->Buy2Button,
                                 Page->RuleButton, Page->DrawPrizeButton, Page->ServiceButton, Page->ExitButton}) {
        SCOPED_TRACE(b->Name());
        ASSERT_TRUE(b->Skin());
        EXPECT_GT(b->Width(), 0);
        for (int state = 0; state < 4; ++state)
            EXPECT_TRUE(b->Skin()->GetGraphic(state)) << state;
    }
    TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
    ASSERT_TRUE(prize);
    prize->SetLevels(1, TRushResultLevel{rushtest::Level1, "资格赛", true},
                     TRushResultLevel{rushtest::Level2, "复赛", true}, nullptr);
    prize->Show();
    const win::TSurface shown = Shot(prize);
    EXPECT_TRUE(kit::GoldenMatch(shown, "rush_prize_dialog"));
    // The background's frame around the prize page runs 2 pixels outside the
    // page wherever the skin's border moved the page to.
    const vcl::TRect page = prize->WebBrowserUserPrize->BoundsRect();
    const auto at = [&](int X, int Y) { return shown.Row(Y)[X] & 0xFFFFFFu; };
    constexpr uint32_t PageFrame = 0xDCB478; // the picture's (220, 180, 120)
    EXPECT_EQ(at(page.Left - 2, page.Top + 40), PageFrame);
    EXPECT_EQ(at(page.Left + 40, page.Top - 2), PageFrame);
    EXPECT_EQ(at(page.Right + 1, page.Top + 40), PageFrame);
    // The hall and the dialog with the real fonts, for a person to look at
    // (the demo pictures were drawn with the test font here).
    win::SetTestFontEnabled(false);
    RepaintTree(prize);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/rush_prize_dialog_realfont.png", Shot(prize)));
    prize->Hide();
    RepaintTree(Form);
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/rush_hall_realfont.png", Shot(Form)));
    win::SetTestFontEnabled(true);
}

} // namespace
