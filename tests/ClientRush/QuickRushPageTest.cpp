// What the quick rush page does differently from the rush page, against the
// scripted rush server: the intro page (its address, and that only its
// "OptType" 0 starts the match, on the first level), queueing on the first
// entry case without asking, leaving without asking, the second race-result
// notice with its three popups, a won round queueing the next level by
// itself, the prizes of a rank, and the popups closed with the page. Last,
// the quick and the web rush page closed by a drop while their intro page
// empties: they take no input from the start of that wait.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ArrangeAni.h"
#include "ClientUtils.h"
#include "DemoGameInstall.h"
#include "GoldenImage.h"
#include "ZRCSynThreadTimer.h"

#include "QuickRushMatchFra.h"
#include "QuickRushUserFailedFrm.h"
#include "QuickRushUserSuccess1Frm.h"
#include "QuickRushUserSuccess2Frm.h"
#include "RushKit.h"
#include "RushLingPaiDetailFrm.h"
#include "RushUserFailedFrm.h"
#include "TestUtil.h"
#include "WebRushMatchFra.h"
#include "ZRBWebBrowser.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinFiles.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace rushtest;

namespace {

class QuickRushPage : public QuickRushFixture
{
protected:
    void SetUp() override
    {
        QuickRushFixture::SetUp();
        // The last level gives prizes to the first two ranks.
        zu::TRushLevelPrize bean{1, 0, 1, 0, 5000};
        zu::TRushLevelPrize token{1, 0, 3, LevelTokenId, 2};
        zu::TRushLevelPrize second{2, 0, 2, 0, 10};
        Levels[2].Prizes = {bean, token, second};
        PageMaker = [](TComponent *Owner) { return CreateForm<TQuickRushMatchFrame>(Owner); };
        WriteIntroPage("QuickRush\\Match31.html");
        MakePage();
        EnterHall();
    }
    TQuickRushMatchFrame *Quick() const { return static_cast<TQuickRushMatchFrame *>(Page); }
    // The page's script closes its window with these fields: the close is
    // always refused.
    void PageCloses(const web::TPageFields &Fields)
    {
        ASSERT_TRUE(Browser);
        EXPECT_FALSE(Browser->PageCloses(Fields)) << "the page never closes the control";
    }
    bool PushResult(uint32_t LevelId, bool Passed, uint32_t Rank, uint32_t UserId = SelfId)
    {
        return Push(kit::MakeOut<zu::TRushRaceResult2NotifyPacket>([&](zu::TRushRaceResult2NotifyPacket &P) {
            P.Value1 = LevelId;
            P.Value4 = Rank;
            P.Value5 = 120;
            P.User = RushUser(UserId, "demo", 3, 0);
            P.User.Passed = Passed ? 1 : 0;
            P.User.Rank = Rank;
        }));
    }
    size_t QueueRequests() { return Requests<zu::TRushEnterQueuePacket>().size(); }
    std::shared_ptr<zu::TRushEnterQueuePacket> LastQueueRequest()
    {
        auto r = Requests<zu::TRushEnterQueuePacket>();
        return r.empty() ? nullptr : r.back();
    }
};

TEST_F(QuickRushPage, TheIntroPageReplacesTheLevelListWithTheAreasCountAndTheMatch)
{
    EXPECT_FALSE(Page->LevelListView->Visible());
    EXPECT_TRUE(Quick()->WebBrowserGameIntro->Visible());
    ASSERT_TRUE(Browser);
    std::string url;
    for (const std::string &line : Browser->Log)
        if (line.rfind("navigate ", 0) == 0)
            url = line;
    EXPECT_EQ(url.rfind("navigate file:///", 0), 0u) << url;
    EXPECT_NE(url.find("/Rush/QuickRush/Match31.html?Status="), std::string::npos) << url;
    EXPECT_NE(url.find("&MatchID=31"), std::string::npos) << url;
    EXPECT_EQ(ShownPages.back().first, int(pkQuickRushMatch));
    // The tiles are still there, hidden, and carry the levels.
    ASSERT_NE(Page->LevelTile(2), nullptr);
}

TEST_F(QuickRushPage, OnlyOptTypeZeroFromThePageStartsTheMatchOnTheFirstLevel)
{
    for (const web::TPageFields &f : std::vector<web::TPageFields>{
             {}, {{"OptType", "1"}}, {{"OptType", "3"}}, {{"OptType", "4"}}, {{"OptType", "-0x1"}}, {{"OptType", "x"}}})
        PageCloses(f);
    Pass(1000);
    EXPECT_EQ(QueueRequests(), 0u);
    EXPECT_FALSE(Page->CheckEnterGameTimer->Enabled());

    PageCloses({{"OptType", " 0 "}});
    EXPECT_TRUE(Page->CheckEnterGameTimer->Enabled());
    Pass(500);
    ASSERT_TRUE(PumpUntil([&] { return QueueRequests() == 1; })) << Shown();
    EXPECT_EQ(LastQueueRequest()->Value2, Level1);
    EXPECT_EQ(LastQueueRequest()->Value3, uint32_t(-1)) << "the first level has no entry case";
    EXPECT_TRUE(Chosen.empty()) << "nothing is asked";
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 1; }));
    EXPECT_TRUE(Messages.empty()) << Shown();
}

TEST_F(QuickRushPage, ThePageStartsNothingWhileTheWinARoundPopupShows)
{
    GetQuickRushUserSuccess1Form()->Show();
    PageCloses({{"OptType", "0"}});
    EXPECT_FALSE(Page->CheckEnterGameTimer->Enabled());
    GetQuickRushUserSuccess1Form()->ClosePopup();
    PageCloses({{"OptType", "0"}});
    EXPECT_TRUE(Page->CheckEnterGameTimer->Enabled());
}

TEST_F(QuickRushPage, TheArrangingBoxShowsWhileQueuedAndHoldsThePage)
{
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; })) << Shown();
    ASSERT_TRUE(Page->ArrangeAni->Visible());
    EXPECT_EQ(Page->ArrangeAni->Color(), 76);
    EXPECT_EQ(Page->ArrangeAni->Top(), Quick()->WebBrowserGameIntro->Top() + 160);
    EXPECT_EQ(Page->ArrangeAni->Left(),
              Quick()->WebBrowserGameIntro->Left() + (Quick()->WebBrowserGameIntro->Width() - 300) / 2);
    PageCloses({{"OptType", "0"}});
    EXPECT_FALSE(Page->CheckEnterGameTimer->Enabled());
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 0; })) << Shown();
    EXPECT_FALSE(Page->ArrangeAni->Visible());
    PageCloses({{"OptType", "0"}});
    EXPECT_TRUE(Page->CheckEnterGameTimer->Enabled());
}

TEST_F(QuickRushPage, QueueingTakesTheFirstEntryCaseAndLeavingAsksNothing)
{
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; })) << Shown();
    EXPECT_EQ(LastQueueRequest()->Value3, 77u);
    EXPECT_EQ(Page->ChosenCaseId(), 77);
    EXPECT_TRUE(Chosen.empty());
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return !Requests<zu::TRushLeaveQueuePacket>().empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 0; }));
    EXPECT_TRUE(Messages.empty()) << "no question: " << Shown();
}

TEST_F(QuickRushPage, ALostRoundShowsTheFailedPopupWithTheFirstLevelsTile)
{
    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return Page->OwnState() == 2; }));
    ASSERT_TRUE(PushResult(Level1, false, 2));
    ASSERT_TRUE(PumpUntil([&] { return GetQuickRushUserFailedForm()->Showing(); })) << Shown();
    EXPECT_EQ(Page->OwnState(), 1);
    EXPECT_EQ(Page->LevelTile(0)->State(), 0);
    EXPECT_EQ(GetQuickRushUserFailedForm()->Result().Rank, 2u);
    EXPECT_TRUE(GetQuickRushUserFailedForm()->BtnReady->Visible());
    // The ready button queues on the first level again.
    Pass(100);
    ASSERT_EQ(Popups, std::vector<std::string>{"QuickRushUserFailedForm"});
    const size_t before = QueueRequests();
    GetQuickRushUserFailedForm()->BtnReadyClick();
    ASSERT_TRUE(PumpUntil([&] { return QueueRequests() == before + 1; }));
    EXPECT_EQ(LastQueueRequest()->Value2, Level1);
}

TEST_F(QuickRushPage, AWonRoundQueuesTheNextLevelAndShowsThePopupOnceAccepted)
{
    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return Page->OwnState() == 2; }));
    // (the table of that round was found)
    Page->ArrangeAni->Stop();
    const size_t before = QueueRequests();
    ASSERT_TRUE(PushResult(Level1, true, 1));
    ASSERT_TRUE(PumpUntil([&] { return QueueRequests() == before + 1; })) << Shown();
    EXPECT_EQ(LastQueueRequest()->Value2, Level2);
    EXPECT_EQ(LastQueueRequest()->Value3, 77u);
    // Accepted: the popup shows with its next level, and its own count-down
    // stands for the page's arranging box.
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; }));
    Pass(100);
    EXPECT_EQ(Popups, std::vector<std::string>{"QuickRushUserSuccess1Form"});
    EXPECT_EQ(GetQuickRushUserSuccess1Form()->GetLevelId(), Level2);
    EXPECT_FALSE(Page->ArrangeAni->Visible());
    // Leaving that queue closes it.
    GetQuickRushUserSuccess1Form()->Show();
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 0; }));
    EXPECT_FALSE(GetQuickRushUserSuccess1Form()->Visible());
    EXPECT_EQ(GetQuickRushUserSuccess1Form()->GetLevelId(), 0u);
}

TEST_F(QuickRushPage, AQueueNotFollowingAWonRoundShowsNoPopup)
{
    ClickLevel(1);
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(1)->State() == 1; }));
    Pass(100);
    EXPECT_TRUE(Popups.empty());
}

TEST_F(QuickRushPage, TheWonLastRoundShowsTheChampionWithTheRanksPrizes)
{
    // The last level's prizes by rank (SetUp): the first rank's beans and
    // tokens, the second rank's coins, none for the third.
    struct TCase
    {
        uint32_t Rank;
        std::vector<std::pair<int64_t, std::string>> Prizes;
    } cases[] = {
        {1, {{5000, "游戏豆"}, {2, "复赛令牌"}}},
        {2, {{10, "金币"}}},
        {3, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Rank);
        Popups.clear();
        ASSERT_TRUE(PushResult(Level3, true, c.Rank));
        ASSERT_TRUE(PumpUntil([&] { return GetQuickRushUserSuccess2Form()->Showing(); })) << Shown();
        EXPECT_TRUE(GetQuickRushUserSuccess2Form()->BtnContinue->Visible());
        Pass(100);
        EXPECT_EQ(Popups, std::vector<std::string>{"QuickRushUserSuccess2Form"});
        std::vector<std::pair<int64_t, std::string>> shown;
        for (const TUserRushProductRec &p : GetQuickRushUserSuccess2Form()->Prize())
            shown.emplace_back(p.Count, p.Name);
        EXPECT_EQ(shown, c.Prizes);
        GetQuickRushUserSuccess2Form()->ClosePopup();
    }
    EXPECT_EQ(QueueRequests(), 0u) << "nothing queues after the last level";
}

// The rush page's race result (the first notice) and its prize and failed
// dialogs are not the quick rush's: such a notice shows nothing here, and
// the prize dialog's pictures are not loaded for it.
TEST_F(QuickRushPage, TheRushPagesRaceResultAndItsDialogsAreNotUsed)
{
    for (const bool passed : {true, false}) {
        SCOPED_TRACE(passed);
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceResultNotifyPacket>([&](zu::TRushRaceResultNotifyPacket &P) {
            P.User = RushUser(SelfId, "demo", 1, 0);
            P.User.Passed = passed ? 1 : 0;
            P.User.Rank = 1;
            P.User.RaceCount = 9;
            P.Text = "很遗憾，您没有过关。";
        })));
        Pass(1000);
        const TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
        const TRushUserFailedForm *failed = RushUserFailedFormIfMade();
        EXPECT_FALSE(prize && (prize->ShowPending() || prize->Visible()));
        EXPECT_FALSE(failed && (failed->ShowPending() || failed->Visible()));
        EXPECT_TRUE(Popups.empty());
        EXPECT_EQ(Page->OwnUserId(), int64_t(SelfId));
        EXPECT_EQ(Page->Users()[size_t(Page->OwnIndex())].RaceCount, 4u) << "the notice is not read at all";
    }
}

TEST_F(QuickRushPage, AnotherPlayersResultOrAnUnknownLevelDoesNothing)
{
    ASSERT_TRUE(PushResult(Level1, true, 1, OtherId));
    ASSERT_TRUE(PushResult(999, true, 1));
    Pass(1000);
    EXPECT_TRUE(Popups.empty());
    EXPECT_EQ(QueueRequests(), 0u);
}

TEST_F(QuickRushPage, LevelPrizesOfARank)
{
    Levels[0].Prizes = {{1, 0, 1, 0, 300},  {1, 0, 2, 0, 4},   {1, 0, 3, 0, 9},          {1, 0, 4, 9999, 5},
                        {1, 0, 3, LevelTokenId, 1}, {1, 0, 1, 0, 0}, {2, 0, 1, 0, 77}, {1, 0, 5, 1, 8}};
    // the page has the levels of the log-in; give it these
    Page->CloseFrame();
    delete Page;
    Page = nullptr;
    MakePage();
    EnterHall();
    const TUserRushPrizeRec first = Quick()->LevelPrizes(0, 1);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].Count, 300);
    EXPECT_EQ(first[0].Name, "游戏豆");
    EXPECT_EQ(first[1].Name, "金币");
    EXPECT_EQ(first[2].Name, "") << "an unknown product has no name";
    EXPECT_EQ(first[2].Count, 5);
    EXPECT_EQ(first[3].Name, "复赛令牌");
    EXPECT_EQ(Quick()->LevelPrizes(0, 2).size(), 1u);
    EXPECT_TRUE(Quick()->LevelPrizes(0, 3).empty());
    EXPECT_TRUE(Quick()->LevelPrizes(7, 1).empty());
}

TEST_F(QuickRushPage, ClosingThePageClosesThePopupsAndForgetsItsTiles)
{
    ASSERT_TRUE(PushResult(Level1, false, 2));
    ASSERT_TRUE(PumpUntil([&] { return GetQuickRushUserFailedForm()->Showing(); }));
    GetQuickRushUserFailedForm()->Show();
    Page->CloseFrame();
    EXPECT_FALSE(GetQuickRushUserFailedForm()->Showing());
    delete Page;
    Page = nullptr;
    // The tile went with the page: the button acts on nothing, and nothing
    // asks whether a game of the page runs.
    const size_t queued = QueueRequests();
    GetQuickRushUserFailedForm()->BtnReadyClick();
    Pass(1000);
    EXPECT_EQ(QueueRequests(), queued);
    EXPECT_FALSE(GetQuickRushUserFailedForm()->Showing());
    EXPECT_FALSE(QuickRushGameRunning());
}

// The quick and the web rush page, closed by a drop of their connection and
// released as the main window releases a closed page, empty their intro
// page first; the engine takes its time over it. The page takes no input
// from the start of that wait: the player's click on its exit button asks
// nothing, and the page asks its host to close it only once; a click on the
// web page's 详情 opens no token popup, which would hold the close until
// the player shut it.
enum class TClosingClick { Exit, Detail };

struct TIntroCloseRow
{
    const char *Name;
    bool Web;
    TClosingClick Click;
};

const TIntroCloseRow IntroCloseRows[] = {
    {"Quick", false, TClosingClick::Exit},
    {"Web", true, TClosingClick::Exit},
    {"WebDetail", true, TClosingClick::Detail},
};

class IntroPageClosing : public QuickRushFixture, public ::testing::WithParamInterface<TIntroCloseRow>
{
protected:
    void SetUp() override
    {
        QuickRushFixture::SetUp();
        WriteRushPictures();
        if (GetParam().Web) {
            // the detail button's pictures, so that it shows
            for (int i = 0; i < 4; ++i) {
                const std::string file = win::ToNativePath(
                    GetRushImagePath(demo::DemoGameClassId, "详情\\0" + std::to_string(i) + ".png"));
                std::filesystem::create_directories(std::filesystem::path(file).parent_path());
                ASSERT_TRUE(kit::WritePng(file, win::TSurface(40, 20))) << file;
            }
            WriteIntroPage("WebRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TWebRushMatchFrame>(Owner); };
            ReleasedKind = pkWebRushMatch;
        } else {
            WriteIntroPage("QuickRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TQuickRushMatchFrame>(Owner); };
            ReleasedKind = pkQuickRushMatch;
        }
        ReleaseClosedPages = true;
        MakePage();
        EnterHall();
    }
    TControl *Clicked() const
    {
        if (GetParam().Click == TClosingClick::Detail)
            return static_cast<TWebRushMatchFrame *>(Page)->DetailButton;
        return Page->ExitButton;
    }
};

TEST_P(IntroPageClosing, TheClosedPageAsksNothingAndClosesOnce)
{
    Form->Update();
    ASSERT_TRUE(Browser);
    TControl *button = Clicked();
    ASSERT_TRUE(button->Visible());
    ASSERT_GT(button->Width(), 0) << "the button has its picture";
    const TPoint at = button->ClientToScreen(TPoint{button->Width() / 2, button->Height() / 2});
    Browser->AutoFinish = false; // an engine slow to load "about:blank"
    BoxAnswer = mrYes;           // a question, were one asked, would be answered Yes
    const TTracker page(Page);
    int openTurns = 0, closingTurns = 0;
    bool clicked = false, popupShown = false;
    OnTurn = [&] {
        if (TRushLingPaiDetailForm *popup = RushLingPaiDetailFormIfMade(); popup && popup->Visible()) {
            popupShown = true;
            popup->ModalResult = mrCancel; // (the player shuts it)
        }
        if (!page.Exists() || !Closed(ReleasedKind))
            return;
        // the page is closing and still stands; the engine's time goes by
        Rig->Clock.Advance(10);
        ++closingTurns;
        if (Page->Opened())
            ++openTurns;
        if (!clicked) {
            clicked = true;
            win::InputClick(at.X, at.Y); // the player's click
        }
    };
    DropRushConnection();
    // the page's connection check finds the drop in its time
    ASSERT_TRUE(PumpUntil([&] {
        Rig->Clock.Advance(50);
        return page.Deleted();
    })) << Shown();
    OnTurn = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_GT(closingTurns, 1) << "the close waited for the emptied page";
    EXPECT_EQ(openTurns, 0) << "the closed page counted as open while its intro page emptied";
    EXPECT_FALSE(popupShown) << "the closing page opened its token popup";
    EXPECT_FALSE(HasMessage("您真的要退出闯关赛吗？")) << Shown();
    EXPECT_TRUE(HasMessage("与闯关赛服务器连接中断！请重新进入！")) << Shown();
    EXPECT_EQ(std::count(ClosedPages.begin(), ClosedPages.end(), ReleasedKind), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, IntroPageClosing, ::testing::ValuesIn(IntroCloseRows),
                         [](const ::testing::TestParamInfo<TIntroCloseRow> &I) { return std::string(I.param.Name); });

} // namespace
