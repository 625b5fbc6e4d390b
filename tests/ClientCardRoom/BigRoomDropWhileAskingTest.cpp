// The big room page's questions asked through the player's input (the
// introduction page's close, which asks to play, and a click of the real
// mouse on the small horn button) while the
// server drops the connection: the main window closes the page while the
// question stands and releases it as it releases a closed page. It stays
// whole until the question's loop and the click under it have returned, is
// freed right after, and the answer does nothing to it (the sanitizers see
// any read of a freed control).
#include <gtest/gtest.h>

#include "BigRoomKit.h"
#include "PageDrops.h"
#include "vcl/Thread.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinPresenter.h"

using namespace cardroom;
using namespace vcl;

namespace {

enum TBigAsk {
    baSitTooOften,     // asking to play again within the sit interval
    baSitWhilePlaying, // asking to play while the game runs
    baHornWhilePlaying // the small horn button while the game runs
};

struct TBigDropRow
{
    const char *Name;
    TBigAsk Ask;
    const char *Question; // a piece of its text
};

const TBigDropRow BigDropRows[] = {
    {"SitTooOften", baSitTooOften, "请不要频繁就坐。"},
    {"SitWhilePlaying", baSitWhilePlaying, "请先关闭游戏窗口再就坐！"},
    {"HornWhilePlaying", baHornWhilePlaying, "请先退出游戏再使用小喇叭！"},
};

class BigRoomDropWhileAsking : public BigRoom, public ::testing::WithParamInterface<TBigDropRow>
{
protected:
    void SetUp() override
    {
        BigRoom::SetUp();
        web::SetBrowserFactory([this]() -> std::unique_ptr<web::TBrowser> {
            auto b = std::make_unique<web::TFakeBrowser>(Rig->Dir.Path());
            Fake = b.get();
            return b;
        });
    }
    void TearDown() override
    {
        BigRoom::TearDown();
        web::SetBrowserFactory({});
    }

    web::TFakeBrowser *Fake = nullptr;
};

TEST_P(BigRoomDropWhileAsking, ThePageGoesOnlyAfterTheQuestionAndTheAnswerDoesNothing)
{
    const TBigDropRow &row = GetParam();
    ReleaseClosedPages = true;
    UseDemoServer();
    MakeBigPage();
    EnterRoom();
    PassArranging(2100);
    Form->Update();
    ASSERT_TRUE(Fake);
    ASSERT_FALSE(Big->GameIntroUrl().empty());
    Fake->SetPage(Big->GameIntroUrl(), web::TFakePage{});
    ASSERT_TRUE(Fake->Navigate(Big->GameIntroUrl()));
    // the introduction page's close asks to play
    EXPECT_FALSE(Fake->PageCloses({}));
    ASSERT_TRUE(Pump([&] { return Big && !Big->SitPending(); })) << Shown();
    if (row.Ask != baSitTooOften) {
        PassArranging(Setup.BotDelayMs);
        ASSERT_TRUE(Pump([&] { return Big && Big->IsGameRunning(); })) << Shown();
        Form->Update();
    }
    TControl *target = Big->SmallHornButton;
    const TPoint at = target->ClientToScreen(TPoint{target->Width() / 2, target->Height() / 2});
    const TTracker page(Big), targetAlive(target);
    const size_t sits = Requests<zu::TCardUserSitPacket>().size();
    const size_t boxes = Messages.size();
    size_t closesAtAnswer = 0;
    // the question stands until the page closed
    BoxAnswer = 0;
    kit::TDropWhileAsking watch{
        .Question = row.Question,
        .Drop =
            [&] {
                DropConnections();
                ClosePage(BigRoomPageKind); // as the main window does on the drop
            },
        .Whole = [&] { return page.Exists() && targetAlive.Exists(); },
        .Closed = [&] { return Closed(BigRoomPageKind); },
        .Answer =
            [&] {
                closesAtAnswer = ClosedPages.size();
                BoxAnswer = mrOk;
            },
    };
    Turn = [&] { watch.Turn(); };
    if (row.Ask == baHornWhilePlaying)
        win::InputClick(at.X, at.Y);
    else // the engine tells the page's close from its own event
        TThread::ForceQueue(nullptr, [this] { Fake->PageCloses({}); });
    ASSERT_TRUE(Pump([&] { return watch.Answered && page.Deleted(); })) << Messages.size() << " boxes";
    Pass(1000);
    Turn = nullptr;

    watch.Expect();
    EXPECT_EQ(Big, nullptr);
    EXPECT_EQ(Messages.size(), boxes) << "the question was left for the player to answer";
    // the answer did nothing to the page that went: no sit, no second close
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>().size(), sits);
    EXPECT_EQ(ClosedPages.size(), closesAtAnswer);
    // the form still answers the mouse where the page was
    win::InputClick(at.X, at.Y);
    Pass(500);
}

INSTANTIATE_TEST_SUITE_P(Table, BigRoomDropWhileAsking, ::testing::ValuesIn(BigDropRows),
                         [](const ::testing::TestParamInfo<TBigDropRow> &I) { return std::string(I.param.Name); });

} // namespace
