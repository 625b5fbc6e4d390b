// The battle pages' questions asked through the real input (a room tile's
// double-click, a click on a windowed button) while the server drops the
// connection: the pages close while the question stands and are released
// as the main window releases a closed page. They stay whole until the
// question's loop and the handler under it have returned, are freed right
// after, and the answer does nothing to them (the sanitizers see any read
// of a freed control).
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "BattleKit.h"
#include "MsgBox.h"
#include "PageDrops.h"
#include "ZRBBattleRoomControl.h"
#include "ZuBattlePacket.h"
#include "win/WinPresenter.h"

using namespace battletest;
using namespace vcl;

namespace {

enum TInput {
    inTileDoubleClick, // the hall's room tile (windowless)
    inExitHallButton,  // the hall's close button (windowed)
    inGameSetButton,   // the hall's settings button (windowed): the host's settings dialog
};

struct TDropRow
{
    const char *Name;
    TInput Input;
    const char *Text; // a piece of the question that stands
    int Answer;
};

// The host's modal settings dialog, as the main window shows it.
constexpr const char SettingsStandIn[] = "游戏设置对话框";

const TDropRow DropRows[] = {
    {"TileDoubleClickYes", inTileDoubleClick, "您已经进入一个游戏房间，是否退出？", mrYes},
    {"TileDoubleClickNo", inTileDoubleClick, "您已经进入一个游戏房间，是否退出？", mrNo},
    {"ExitHallButton", inExitHallButton, "您正在竞技游戏房间中", mrOk},
    {"GameSetButton", inGameSetButton, SettingsStandIn, mrOk},
};

class BattleDropWhileAsking : public BattleFixture, public ::testing::WithParamInterface<TDropRow>
{
protected:
    void ShowGameSettings(uint32_t) override
    {
        ++Settings;
        MsgDlg(SettingsStandIn, mtInformation, MsgDlgButton(mbOK), 0, 0);
    }
    size_t Sent(uint32_t Command)
    {
        size_t n = 0;
        for (const kit::TReceived &r : Rig->Server.Log())
            n += r.CommandId == Command;
        return n;
    }
    static TPoint Centre(TControl *C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }

    int Settings = 0;
};

TEST_P(BattleDropWhileAsking, ThePagesGoOnlyAfterTheQuestionAndTheAnswerDoesNothing)
{
    const TDropRow &row = GetParam();
    ReleaseClosedPages = true;
    ASSERT_TRUE(OpenHall()) << Shown();
    ASSERT_TRUE(EnterRoom(0)) << Shown();
    ASSERT_TRUE(PumpUntil([&] { return Room && Room->Opened(); })) << Shown();
    // the player went back to the hall's tab: the room's page is out of sight
    Room->SetVisible(false);
    Hall->BringToFront();
    Host->Update();

    const TTracker hall(Hall), room(Room);
    TControl *target = row.Input == inTileDoubleClick  ? static_cast<TControl *>(Hall->Tile(1))
                       : row.Input == inExitHallButton ? static_cast<TControl *>(Hall->ExitHallButton)
                                                       : static_cast<TControl *>(Hall->GameSetButton);
    ASSERT_TRUE(target);
    const TTracker targetAlive(target);
    const size_t enters = Sent(zu::TBattleEnterRoomPacket::Command);
    size_t shown = 0;
    BoxAnswer = row.Answer;
    kit::TDropWhileAsking watch{
        .Question = row.Text,
        .Drop = [&] { DropConnections(); },
        .Whole = [&] { return hall.Exists() && room.Exists() && targetAlive.Exists(); },
        .Closed = [&] { return Closed(pkBattleHall) && Closed(pkBattleRoom); },
        .Answer = [&] { shown = ShownPages.size(); },
    };
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        Rig->Clock.Advance(10);
        watch.Turn();
        if (watch.Answered)
            AnswerBoxes();
    };

    const TPoint at = Centre(target);
    if (row.Input == inTileDoubleClick)
        win::InputDoubleClick(at.X, at.Y);
    else
        win::InputClick(at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return watch.Answered && hall.Deleted() && room.Deleted(); })) << Shown();
    Pass(1000);

    watch.Expect();
    EXPECT_EQ(Hall, nullptr);
    EXPECT_EQ(Room, nullptr);
    // the answer did nothing to the pages that went
    EXPECT_EQ(Sent(zu::TBattleEnterRoomPacket::Command), enters);
    EXPECT_EQ(ShownPages.size(), shown) << "a page shown after the answer";
    EXPECT_EQ(Settings, row.Input == inGameSetButton ? 1 : 0);
    // the host form still answers the mouse where the pages were
    win::InputDoubleClick(at.X, at.Y);
    Pass(500);
}

INSTANTIATE_TEST_SUITE_P(Table, BattleDropWhileAsking, ::testing::ValuesIn(DropRows),
                         [](const ::testing::TestParamInfo<TDropRow> &I) { return std::string(I.param.Name); });

} // namespace
