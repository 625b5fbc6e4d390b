// The rush page's exit question asked through the real mouse (a click on
// the exit button) while the rush server drops the connection: the page
// closes while the question stands and is released as the main window
// releases a closed page. It stays whole until the question's loop and the
// click under it have returned, is freed right after, and the answer does
// nothing to it (the sanitizers see any read of a freed control).
#include <gtest/gtest.h>
#include "MessageBoxes.h"

#include "RushKit.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace rushtest;

namespace {

struct TRushDropRow
{
    const char *Name;
    int Answer;
};

const TRushDropRow RushDropRows[] = {
    {"ExitYes", mrYes},
    {"ExitNo", mrNo},
};

class RushDropWhileAsking : public RushFixture, public ::testing::WithParamInterface<TRushDropRow>
{
protected:
    size_t Sent(uint32_t Command) { return Rig->Server.Received(Command).size(); }
};

TEST_P(RushDropWhileAsking, ThePageGoesOnlyAfterTheQuestionAndTheAnswerDoesNothing)
{
    const char *const question = "您真的要退出闯关赛吗？";
    ReleaseClosedPages = true;
    MakePage();
    EnterHall();
    Form->Update();
    TZRBPictureButton *exit = Page->ExitButton;
    if (exit->Width() == 0) // (no picture for it in the test installation)
        exit->SetBounds(exit->Left(), exit->Top(), 40, 20);
    const TPoint at = exit->ClientToScreen(TPoint{exit->Width() / 2, exit->Height() / 2});
    const TTracker page(Page), exitAlive(exit);
    const size_t leaves = Sent(zu::TRushLeaveQueuePacket::Command);
    const size_t closes = ClosedPages.size();
    size_t closesAtAnswer = 0;
    bool dropped = false, closedWhileAsked = false, wholeWhileAsked = false, answered = false;
    int turns = 0;
    // boxes are answered only once the page closed
    LeaveInfoBoxes = true;
    BoxAnswer = 0;
    OnTurn = [&] {
        if (!dropped) {
            if (kit::QuestionStands(question)) {
                DropRushConnection();
                dropped = true;
            }
            return;
        }
        // the page's connection check finds the drop in its time
        Rig->Clock.Advance(200);
        // (bounded: a page that never closes is answered all the same, and fails below)
        if (!answered && (Closed(RushMatchPageKind) || ++turns > 2000)) {
            closedWhileAsked = kit::QuestionStands(question);
            wholeWhileAsked = page.Exists() && exitAlive.Exists();
            closesAtAnswer = ClosedPages.size();
            answered = true;
            BoxAnswer = GetParam().Answer;
            LeaveInfoBoxes = false;
        }
    };
    win::InputClick(at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return answered && page.Deleted(); })) << Shown();
    Pass(1000);
    OnTurn = nullptr;

    EXPECT_TRUE(dropped);
    EXPECT_TRUE(closedWhileAsked) << "the page closed while the question stood";
    EXPECT_TRUE(wholeWhileAsked) << "the page was freed while its question stood";
    EXPECT_GT(closesAtAnswer, closes);
    EXPECT_EQ(Page, nullptr);
    // the answer did nothing to the page that went: no leave, no second close
    EXPECT_EQ(Sent(zu::TRushLeaveQueuePacket::Command), leaves);
    EXPECT_EQ(ClosedPages.size(), closesAtAnswer);
    // the form still answers the mouse where the page was
    win::InputClick(at.X, at.Y);
    Pass(500);
}

INSTANTIATE_TEST_SUITE_P(Table, RushDropWhileAsking, ::testing::ValuesIn(RushDropRows),
                         [](const ::testing::TestParamInfo<TRushDropRow> &I) { return std::string(I.param.Name); });

} // namespace
