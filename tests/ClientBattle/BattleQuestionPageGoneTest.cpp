// Every question of the battle hall and room pages with the page freed while
// it stands: the main window frees a closed page in whatever message loop
// runs next, and a question's modal loop is one. A question of the page
// ends with it, as No, before the player could answer it; the one the hall
// asks after it closed itself (beans missing at the log-in) is the player's
// to answer. The page is never touched again (the sanitizers see any read
// of it) and nothing it would have done follows: no request, no close, no
// settings, no other box. The exchange dialog, which the host opens and
// which needs nothing of the page, still follows a Yes to that last one.
#include <cstring>

#include <gtest/gtest.h>
#include "MessageBoxes.h"

#include "BattleKit.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "PlatformServerBattle.h"
#include "ZRBBattleRoomControl.h"
#include "ZuBattlePacket.h"
#include "win/WinDialogs.h"

using namespace battletest;
using namespace vcl;

namespace {

enum TBattleQuestion {
    bqAreaPassword,   // the hall: the area's password during the log-in
    bqShortOfBeans,   // the hall: the log-in refused for want of beans
    bqLeaveTheRoom,   // the hall: another room while one is open
    bqRoomPassword,   // the hall: a locked room's password
    bqNeedProgram,    // the room: the game's program is not set
    bqFont,           // the room: the chat font dialog
};

struct TBattleGoneRow
{
    const char *Name;
    TBattleQuestion Question;
    const char *Text; // a piece of the question's text (or of the prompt)
    size_t Exchanges; // exchange dialogs the host opens all the same
};

const TBattleGoneRow BattleGoneRows[] = {
    {"HallAreaPassword", bqAreaPassword, "需要密码", 0},
    {"HallShortOfBeans", bqShortOfBeans, "是否兑换或领取游戏豆？", 1},
    {"HallLeaveTheRoom", bqLeaveTheRoom, "您已经进入一个游戏房间，是否退出？", 0},
    {"HallRoomPassword", bqRoomPassword, "进入此房间需要密码", 0},
    {"RoomNeedProgram", bqNeedProgram, "请先设置游戏路径！", 0},
    {"RoomFont", bqFont, "", 0},
};

class BattleQuestionPageGone : public BattleFixture, public ::testing::WithParamInterface<TBattleGoneRow>
{
protected:
    void TearDown() override
    {
        win::SetDialogHook(nullptr);
        BattleFixture::TearDown();
    }
    void ShowGameSettings(uint32_t) override { ++Settings; }
    bool Asking(const std::string &Text) { return kit::QuestionStands(Text); }
    size_t Sent(uint32_t Command)
    {
        size_t n = 0;
        for (const kit::TReceived &r : Rig->Server.Log())
            n += r.CommandId == Command;
        return n;
    }

    int Settings = 0;
};

TEST_P(BattleQuestionPageGone, NothingOfThePageIsTouchedAfterTheAnswer)
{
    const TBattleGoneRow &row = GetParam();
    switch (row.Question) {
    case bqAreaPassword:
        Rig->Server.On(zu::TBattleAuthPacket::Command,
                       kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) { A.Value1 = 1; }));
        InputAnswers = {"secret"};
        break;
    case bqShortOfBeans:
        Rig->Server.On(zu::TBattleAuthPacket::Command, kit::Answer<zu::TBattleAuthAckPacket>([](auto &A) {
                           A.Result = 301;
                           A.Message = "游戏豆不足";
                       }));
        break;
    case bqRoomPassword:
        InputAnswers = {kit::BattleDemoRoomPassword};
        break;
    default:
        break;
    }
    BoxAnswer = mrYes;
    const bool loggedIn = row.Question != bqAreaPassword && row.Question != bqShortOfBeans;
    const bool inRoom = row.Question == bqLeaveTheRoom || row.Question == bqNeedProgram || row.Question == bqFont;
    if (loggedIn) {
        ASSERT_TRUE(OpenHall()) << Shown();
    }
    if (inRoom) {
        ASSERT_TRUE(EnterRoom(0)) << Shown();
    }

    // Freed while its question stands, as the main window's release would
    // free it; the answer comes on the same turn, after the free.
    const bool roomAsks = row.Question == bqNeedProgram || row.Question == bqFont;
    size_t boxes = 0, lists = 0, enters = 0, closes = 0;
    bool freed = false;
    auto freeAsker = [&] {
        if (freed || !(roomAsks ? static_cast<TBaseFrame *>(Room) : Hall))
            return;
        boxes = Messages.size();
        lists = Sent(zu::TBattleGetRoomListPacket::Command);
        enters = Sent(zu::TBattleEnterRoomPacket::Command);
        closes = ClosedPages.size();
        if (roomAsks) {
            Room->CloseFrame();
            delete Room;
            Room = nullptr;
        } else {
            Hall->CloseFrame();
            delete Hall;
            Hall = nullptr;
        }
        freed = true;
    };
    const auto idle = Application->OnIdle;
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        Rig->Clock.Advance(10);
        if (row.Text[0] && Asking(row.Text))
            freeAsker();
        AnswerBoxes();
    };
    win::SetDialogHook([&](win::TDialogScript &S) {
        if (S.Kind != win::dkFont)
            return false;
        freeAsker();
        std::strcpy(S.Font.lfFaceName, "黑体");
        S.PointSize = 14;
        return true;
    });
    const size_t exchanges = Exchanges.size();
    switch (row.Question) {
    case bqAreaPassword:
    case bqShortOfBeans:
        OpenHall();
        break;
    case bqLeaveTheRoom:
    case bqRoomPassword:
        Hall->RoomTileDblClick(Hall->Tile(1));
        break;
    case bqNeedProgram:
        Room->GameStartButtonClick(nullptr);
        break;
    case bqFont:
        Room->FontSetButton->Click();
        break;
    }
    ASSERT_TRUE(PumpUntil([&] { return freed; })) << Shown();
    Pass(2000);
    Application->OnIdle = idle;
    // only the question asked after the page closed is left to the player
    const bool boxAsked = row.Question == bqShortOfBeans;
    EXPECT_EQ(Messages.size(), boxes + (boxAsked ? 1 : 0)) << Shown();
    EXPECT_EQ(Sent(zu::TBattleGetRoomListPacket::Command), lists);
    EXPECT_EQ(Sent(zu::TBattleEnterRoomPacket::Command), enters);
    EXPECT_EQ(ClosedPages.size(), closes) << "the page that went asks for no close";
    EXPECT_EQ(Settings, 0);
    EXPECT_EQ(Exchanges.size() - exchanges, row.Exchanges);
}

INSTANTIATE_TEST_SUITE_P(Table, BattleQuestionPageGone, ::testing::ValuesIn(BattleGoneRows),
                         [](const ::testing::TestParamInfo<TBattleGoneRow> &I) { return std::string(I.param.Name); });

} // namespace
