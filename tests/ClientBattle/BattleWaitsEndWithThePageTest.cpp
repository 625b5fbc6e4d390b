// The battle pages' questions end with the pages when the battle server's
// connection drops while they stand: the hall's "leave the room you are
// in?" over another room's tile, and the room's own box. The server closes
// its sockets; both pages close, and the question goes as No, doing nothing
// more (no room is left or entered, no settings open, no request follows),
// while the drop message stands in front with the keyboard focus.
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BattleKit.h"
#include "MessageBoxes.h"
#include "MsgBox.h"
#include "ZRBBattleRoomControl.h"

using namespace battletest;
using namespace vcl;

namespace {

const char *const BattleDropText = "与对战服务器连接中断！ 请重新选择区域进入！";

bool BattleQuestionStands(const std::string &Text)
{
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i));
            b && b->Visible() && b->ModalResult == mrNone && b->Message->Caption().find(Text) != std::string::npos)
            return true;
    return false;
}

bool BattleAnyBoxStands()
{
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i)); b && b->Visible() && b->ModalResult == mrNone)
            return true;
    return false;
}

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

    bool dropped = false, stayed = false;
    size_t logged = 0;
    auto deadline = std::chrono::steady_clock::now();
    const auto idle = Application->OnIdle;
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        Rig->Clock.Advance(10);
        if (!dropped && BattleQuestionStands(row.Text)) {
            dropped = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            logged = Rig->Server.Log().size();
            for (int c : Rig->Server.OpenConnections())
                Rig->Server.CloseConnection(c);
            return;
        }
        if (dropped && BattleQuestionStands(row.Text) && std::chrono::steady_clock::now() > deadline) {
            // the question outlived its page: the test ends it
            stayed = true;
            for (int i = Screen->FormCount() - 1; i >= 0; --i)
                if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i)); b && b->ModalResult == mrNone)
                    b->ModalResult = mrNo;
        }
    };
    row.Open(*this);
    Application->OnIdle = idle;
    ASSERT_TRUE(dropped) << Shown();
    EXPECT_FALSE(stayed) << "the question stood after its page closed";
    ASSERT_TRUE(PumpUntil([&] { return !Room && !Hall; }));
    EXPECT_FALSE(BattleAnyBoxStands());
    EXPECT_EQ(Settings, 0);
    EXPECT_EQ(Rig->Server.Log().size(), logged) << "a request after the drop";

    // only the drop message stands (both pages may say it), the active box
    // among them
    EXPECT_EQ(kit::DropMessageFault(BattleDropText, true), "");
}

INSTANTIATE_TEST_SUITE_P(Table, BattleWaitsEnd, ::testing::ValuesIn(BattleWaitRows),
                         [](const ::testing::TestParamInfo<TBattleWaitRow> &I) { return std::string(I.param.Name); });

} // namespace
