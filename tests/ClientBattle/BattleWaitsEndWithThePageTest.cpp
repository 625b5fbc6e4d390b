// The battle pages' questions end with the pages when the battle server's
// connection drops while they stand: the hall's "leave the room you are
// in?" over another room's tile, and the room's own box. The server closes
// its sockets; both pages close, and the question goes as No, doing nothing
// more (no room is left or entered, no settings open, no request follows),
// while the drop message stands in front with the keyboard focus.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BattleKit.h"
#include "MsgBox.h"
#include "PageDrops.h"
#include "ZRBBattleRoomControl.h"

using namespace battletest;
using namespace vcl;

namespace {

const char *const BattleDropText = "与对战服务器连接中断！ 请重新选择区域进入！";

class BattleWaitsEnd;

struct TBattleWaitRow
{
    const char *Name;
    const char *Text;
    std::function<void(BattleWaitsEnd &F)> Open;
};

class BattleWaitsEnd : public BattleFixture, public ::testing::WithParamInterface<TBattleWaitRow>
{
public:
    void ShowGameSettings(uint32_t) override { ++Settings; }
    void OtherTile() { Hall->RoomTileDblClick(Hall->Tile(1)); }
    void StartGame() { Room->GameStartButtonClick(nullptr); }
    int Settings = 0;
};

const TBattleWaitRow BattleWaitRows[] = {
    {"HallLeaveTheRoom", "您已经进入一个游戏房间，是否退出？", [](BattleWaitsEnd &F) { F.OtherTile(); }},
    {"RoomNeedProgram", "请先设置游戏路径！", [](BattleWaitsEnd &F) { F.StartGame(); }},
};

TEST_P(BattleWaitsEnd, TheDropEndsTheQuestionAndTheDropMessageTakesTheFocus)
{
    const TBattleWaitRow &row = GetParam();
    LeaveInfoBoxes = true;
    ASSERT_TRUE(OpenHall()) << Shown();
    ASSERT_TRUE(EnterRoom(0)) << Shown();

    size_t logged = 0;
    kit::TDropOnceWaiting drop([&] { return kit::BoxStands(row.Text); },
                               [&] {
                                   logged = Rig->Server.Log().size();
                                   for (int c : Rig->Server.OpenConnections())
                                       Rig->Server.CloseConnection(c);
                               },
                               mrNo);
    const auto idle = Application->OnIdle;
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        Rig->Clock.Advance(10);
        drop.Turn();
    };
    row.Open(*this);
    Application->OnIdle = idle;
    ASSERT_TRUE(drop.Dropped) << Shown();
    EXPECT_FALSE(drop.Stayed) << "the question stood after its page closed";
    ASSERT_TRUE(PumpUntil([&] { return !Room && !Hall; }));
    EXPECT_FALSE(kit::FormStands<TMessageForm>());
    EXPECT_EQ(Settings, 0);
    EXPECT_EQ(Rig->Server.Log().size(), logged) << "a request after the drop";

    // only the drop message stands (both pages may say it), the active box
    // among them
    EXPECT_EQ(kit::DropMessageFault(BattleDropText, true), "");
}

INSTANTIATE_TEST_SUITE_P(Table, BattleWaitsEnd, ::testing::ValuesIn(BattleWaitRows),
                         [](const ::testing::TestParamInfo<TBattleWaitRow> &I) { return std::string(I.param.Name); });

} // namespace
