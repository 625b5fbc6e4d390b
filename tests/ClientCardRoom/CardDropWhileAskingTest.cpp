// The card room page's questions asked through the real input while the
// server drops the connection: a double-click on a locked room in the room
// tree asks its password, the server goes and the main window closes the
// page while the question stands (a dead connection is not heard before
// the next request), releasing it as it releases a closed page. It stays whole until
// the question's loop and the tree's double-click under it have returned,
// is freed right after, and the answer does nothing to it (the sanitizers
// see any read of the freed tree).
#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "InputFrm.h"
#include "PageDrops.h"
#include "win/WinPresenter.h"

using namespace cardroom;
using namespace vcl;

namespace {

struct TCardDropRow
{
    const char *Name;
    const char *Answer; // typed into the password question; empty: cancelled
};

const TCardDropRow CardDropRows[] = {
    {"PasswordTyped", "pw"},
    {"PasswordCancelled", ""},
};

class CardDropWhileAsking : public CardRoomFixture, public ::testing::WithParamInterface<TCardDropRow>
{
};

TEST_P(CardDropWhileAsking, ThePageGoesOnlyAfterTheQuestionAndTheAnswerDoesNothing)
{
    const TCardDropRow &row = GetParam();
    ReleaseClosedPages = true;
    MakePage(4, true); // the room tree shows where the server seats the players
    EnterFirstRoom();
    Form->Update();
    TCustomTreeView *tree = Page->RoomListTreeView;
    TTreeNode *locked = tree->Items()->Item(2);
    const TRect r = locked->DisplayRect(true);
    const TPoint at = tree->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    const TTracker page(Page), treeAlive(tree);
    const size_t enters = Requests<zu::TCardEnterRoomPacket>().size();

    HoldInputTurns = 1000000; // the question stands until the page closed
    kit::TDropWhileAsking watch{
        .Question = "需要密码",
        .Drop =
            [&] {
                DropConnections();
                ClosePage(CardRoomPageKind);
            },
        .Whole = [&] { return page.Exists() && treeAlive.Exists(); },
        .Closed = [&] { return Closed(CardRoomPageKind); },
        .Answer =
            [&] {
                HoldInputTurns = 0;
                InputAnswers = {row.Answer};
            },
    };
    OnTurn = [&] { watch.Turn(); };
    win::InputDoubleClick(at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return watch.Answered && page.Deleted(); })) << Shown();
    Pass(1000);
    OnTurn = nullptr;

    watch.Expect();
    EXPECT_EQ(Page, nullptr);
    // the answer did nothing to the page that went
    EXPECT_EQ(Requests<zu::TCardEnterRoomPacket>().size(), enters);
    // the form still answers the mouse where the page was
    win::InputDoubleClick(at.X, at.Y);
    Pass(500);
}

INSTANTIATE_TEST_SUITE_P(Table, CardDropWhileAsking, ::testing::ValuesIn(CardDropRows),
                         [](const ::testing::TestParamInfo<TCardDropRow> &I) { return std::string(I.param.Name); });

} // namespace
