// The rush page's questions end with the page when its server connection
// drops while they stand: the queue question ("…是否开始排队？", the same
// routine the web rush's intro page queues through), the exit question and
// the area's password question during the log-in. The rush server closes
// its socket; the page finds the drop in its time and leaves, and the
// question goes as No, doing nothing more (no queue request, no log-out
// follows), while the drop message stands in front with the keyboard focus.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "InputFrm.h"
#include "MsgBox.h"
#include "PageDrops.h"
#include "RushKit.h"
#include "RushSelectEnterCaseFrm.h"

using namespace rushtest;
using namespace vcl;

namespace {

const char *const RushDropText = "与闯关赛服务器连接中断！请重新进入！";

class RushWaitsEnd;

struct TRushWaitRow
{
    const char *Name;
    bool Password; // the wait is the log-in's password question
    std::function<void(RushWaitsEnd &F)> Open;
    std::function<bool()> Stands;
};

class RushWaitsEnd : public RushFixture, public ::testing::WithParamInterface<TRushWaitRow>
{
public:
    void ClickFirstLevel() { ClickLevel(0); }
    void Exit() { Page->ExitButtonClick(); }
    void LogIn()
    {
        zu::TCardGameInfo game;
        game.Key = demo::DemoGameClassId;
        Page->LoginServer(game);
        PumpUntil([&] { return Page == nullptr || Closed(RushMatchPageKind); });
    }
};

const TRushWaitRow RushWaitRows[] = {
    {"QueueQuestion", false, [](RushWaitsEnd &F) { F.ClickFirstLevel(); },
     [] { return kit::BoxStands("是否开始排队"); }},
    {"ExitQuestion", false, [](RushWaitsEnd &F) { F.Exit(); }, [] { return kit::BoxStands("您真的要退出闯关赛吗"); }},
    {"AreaPassword", true, [](RushWaitsEnd &F) { F.LogIn(); }, [] { return kit::FormStands<TInputForm>(); }},
};

TEST_P(RushWaitsEnd, TheDropEndsTheQuestionAndTheDropMessageTakesTheFocus)
{
    const TRushWaitRow &row = GetParam();
    BoxAnswer = mrNone;
    HoldInputTurns = 1 << 30;
    LeaveInfoBoxes = true;
    Script.NeedPassword = row.Password;
    MakePage();
    if (!row.Password) {
        EnterHall();
        SetRushEnterCaseChooser({}); // the real question
    }
    const size_t queued = Requests<zu::TRushEnterQueuePacket>().size();

    size_t logged = 0;
    kit::TDropOnceWaiting drop(row.Stands, [&] {
        logged = Rig->Server.Log().size();
        DropRushConnection();
    });
    // the page's connection check comes in its time
    OnTurn = [&] { drop.Turn([&] { Rig->Clock.Advance(200); }); };
    row.Open(*this);
    OnTurn = nullptr;
    ASSERT_TRUE(drop.Dropped) << Shown();
    EXPECT_FALSE(drop.Stayed) << "the question stood after its page closed";
    ASSERT_TRUE(PumpUntil([&] { return Page == nullptr; }));
    EXPECT_FALSE(row.Stands());
    EXPECT_FALSE(kit::FormStands<TMessageForm>());
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>().size(), queued);
    EXPECT_EQ(Rig->Server.Log().size(), logged) << "a request after the drop";

    EXPECT_EQ(kit::DropMessageFault(RushDropText), "");
}

INSTANTIATE_TEST_SUITE_P(Table, RushWaitsEnd, ::testing::ValuesIn(RushWaitRows),
                         [](const ::testing::TestParamInfo<TRushWaitRow> &I) { return std::string(I.param.Name); });

} // namespace
