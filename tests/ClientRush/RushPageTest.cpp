// The rush page against the scripted rush server: the log-in chain and its
// failures and time-outs, the hall it shows, the level state machine
// (queue, leave, seated, game started, game closed, race over, connection
// lost), the own level index read through its checked routine, and the
// page closed or freed at every point where it waits.
#include <utility>

#include <gtest/gtest.h>

#include "ArrangeAni.h"
#include "DemoGame.h"
#include "PlugInKit.h"
#include "RushKit.h"
#include "ZuDebug.h"

using namespace vcl;
using namespace rushtest;

namespace {

class RushPage : public RushFixture
{
protected:
    void SetUp() override
    {
        RushFixture::SetUp();
        MakePage();
    }
    uint8_t TileState(int Index) { return Page && Page->LevelTile(Index) ? Page->LevelTile(Index)->State() : 255; }
    // The server's notice that a user's state or level changed.
    void PushUserState(uint32_t UserId, uint32_t LevelIndex, uint8_t State)
    {
        const zu::TRushLevelBaseInfo base =
            LevelIndex < Levels.size() ? Levels[LevelIndex].BaseInfo : zu::TRushLevelBaseInfo{};
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushUserStateNotifyPacket>([&](zu::TRushUserStateNotifyPacket &P) {
            P.Value1 = LevelIndex;
            P.Value2 = UserId;
            P.Value3 = State;
            P.LevelBaseInfo = base;
        })));
        ASSERT_TRUE(PumpUntil([&] {
            const int i = Page ? UserIndex(UserId) : -1;
            return i >= 0 && Page->Users()[size_t(i)].State == State &&
                   Page->Users()[size_t(i)].LevelIndex == LevelIndex;
        }));
    }
    int UserIndex(uint32_t Id)
    {
        for (size_t i = 0; i < Page->Users().size(); ++i)
            if (Page->Users()[i].ExpUserInfo.BaseUserInfo.UserId == Id)
                return int(i);
        return -1;
    }
    // The race of the own level starts (or ends) with these users.
    void PushRace(bool Starting, std::vector<zu::TRushUserInfo> Users)
    {
        ASSERT_TRUE(Push(kit::MakeOut<zu::TRushRaceStateNotifyPacket>([&](zu::TRushRaceStateNotifyPacket &P) {
            P.Starting = Starting ? 1 : 0;
            P.Users = Users;
        })));
    }
    std::vector<zu::TRushUserInfo> Table(int LevelIndex)
    {
        return {RushUser(OtherId, "other", 3, LevelIndex, 40, 0), RushUser(SelfId, "demo", 3, LevelIndex, 40, 1)};
    }
    void QueueOn(int Index)
    {
        ClickLevel(Index);
        ASSERT_TRUE(PumpUntil([&] { return TileState(Index) == 1; })) << Shown();
        PushUserState(SelfId, uint32_t(Index), 2);
    }
    void Seat(int Index)
    {
        QueueOn(Index);
        PushRace(true, Table(Index));
        ASSERT_TRUE(PumpUntil([&] { return Page->IsGameRunning(); })) << Shown();
    }
};

TEST_F(RushPage, TheLogInChainShowsTheHall)
{
    EnterHall();
    EXPECT_EQ(Hints, (std::vector<std::string>{"GettingRushMatchInfo", "GettingRushLevelInfo", "GettingUserList"}));
    ASSERT_EQ(ShownPages.size(), 1u);
    EXPECT_EQ(ShownPages[0], std::make_pair(int(RushMatchPageKind), std::string(" 演示闯关赛 ")));
    EXPECT_TRUE(Closed(ProgressPageKind));
    EXPECT_FALSE(Closed(RushMatchPageKind));
    EXPECT_EQ(Page->TimeoutTick(), 0u);
    EXPECT_EQ(Page->OwnUserId(), SelfId);
    EXPECT_EQ(Page->TitleLabel->Caption(), "棋牌游戏->演示牌->闯关区");
    EXPECT_EQ(Page->LabelJiangquan->Caption(), "奖券:");
    EXPECT_EQ(Page->SymCountLabel->Caption(), "2");
    EXPECT_EQ(Page->TokenCountLabel->Caption(), "7");
    EXPECT_EQ(Page->RaceCountLabel->Caption(), "4");
    EXPECT_EQ(Page->PassRaceCountLabel->Caption(), "1");
    ASSERT_EQ(Page->Levels().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Page->LevelTile(i));
        EXPECT_EQ(TileState(i), 0);
        EXPECT_TRUE(Page->LevelTile(i)->Enterable);
    }
    EXPECT_EQ(Page->LevelTile(0)->TokenCount, 2); // pass tokens (kind 1)
    EXPECT_EQ(Page->LevelTile(1)->TokenCount, 1); // the level token (kind 3)
    EXPECT_FALSE(Page->LevelTile(3));
    EXPECT_NE(Page->NoticeText().find("欢迎进入演示闯关赛"), std::string::npos);
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushIsDropRetPacket::Command));
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushGetUserCountPacket::Command));
    // The counts come again after ten seconds: the open flags and online
    // numbers of known levels change, an unknown level is ignored.
    Counts = {{Level3, 5, 6, 0}, {999, 1, 1, 1}};
    Pass(11000);
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TRushGetUserCountPacket::Command, 2));
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelOpen()[2] == 0; }));
    EXPECT_FALSE(Page->LevelTile(2)->Enterable);
    EXPECT_EQ(Page->Levels()[2].BaseInfo.UserCount1, 5u);
    EXPECT_EQ(Page->LevelTile(2)->UserCountText(), "11人在线");
    EXPECT_TRUE(Page->LevelTile(0)->Enterable);
}

TEST_F(RushPage, AFailedStepClosesBothPagesWithItsText)
{
    struct
    {
        int32_t TRushScript::*Field;
        const char *Text;
    } cases[] = {
        {&TRushScript::AuthResult, "登录棋牌服务器失败！ 请稍后重试！ \r原因: 账号被封"},
        {&TRushScript::MatchResult, "登录棋牌服务器失败！ 请稍后重试！ \r原因: 比赛未开始"},
        {&TRushScript::LevelResult, "获取关次信息失败！ 请稍后重试！"},
        {&TRushScript::UserListResult, "获取用户信息失败！ 请稍后重试！ \r原因: 用户过多"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(kit::Utf8(c.Text));
        Script = TRushScript();
        Script.*c.Field = 5;
        Messages.clear();
        ClosedPages.clear();
        if (!Page)
            MakePage();
        zu::TCardGameInfo game;
        Page->LoginServer(game);
        ASSERT_TRUE(PumpUntil([&] { return !Page; })) << Shown();
        EXPECT_TRUE(Closed(ProgressPageKind));
        EXPECT_TRUE(Closed(RushMatchPageKind));
        EXPECT_TRUE(PumpUntil([&] { return HasMessage(c.Text); })) << Shown();
    }
}

// A step the server never answers ends the log-in after 15 s.
class RushSilentStep : public RushPage, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(RushSilentStep, TimesOut)
{
    const uint32_t step = GetParam();
    Script.Silent = {step};
    zu::TCardGameInfo game;
    Page->LoginServer(game);
    ASSERT_TRUE(PumpUntil([&] { return Rig->Server.Received(step).size() > 0; }));
    Pass(12000);
    ASSERT_TRUE(Page);
    EXPECT_TRUE(Messages.empty()) << Shown();
    Pass(4000);
    ASSERT_TRUE(PumpUntil([&] { return !Page; }));
    EXPECT_TRUE(Closed(RushMatchPageKind));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("登录闯关服务器失败，请稍后重试。"); })) << Shown();
}

INSTANTIATE_TEST_SUITE_P(Steps, RushSilentStep,
                         ::testing::Values(zu::TRushAuthPacket::Command, zu::TRushGetMatchInfoPacket::Command,
                                           zu::TRushGetLevelListPacket::Command,
                                           zu::TRushGetUserListPacket::Command));

TEST_F(RushPage, AnEmptyPasswordLeavesWithoutAWord)
{
    Script.NeedPassword = true;
    zu::TCardGameInfo game;
    Page->LoginServer(game);
    ASSERT_TRUE(PumpUntil([&] { return !Page; }));
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0], "进入“闯关区”需要密码，请输入：");
    EXPECT_TRUE(Messages.empty()) << Shown();
    EXPECT_TRUE(Requests<zu::TRushGetMatchInfoPacket>().empty());
}

TEST_F(RushPage, APasswordGoesWithTheMatchRequest)
{
    Script.NeedPassword = true;
    InputAnswers = {"s3cret"};
    EnterHall();
    const auto sent = Requests<zu::TRushGetMatchInfoPacket>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Text, "s3cret");
}

// ---------------------------------------------------------------- the level state machine

enum TEvent {
    evClickLevel1,
    evClickLevel2,
    evRaceStarts,
    evRaceStartsShort,
    evRaceEnds,
    evGameClosed,
    evFreeNotice,
    evConnectionLost,
};
enum TStart { stFree, stQueued, stInMatch, stMayQueue, stPlaying, stNoLevel };

struct TRow
{
    const char *Name;
    TStart Start;
    TEvent Event;
    int BoxAnswer;
    int32_t QueueResult;
    // Afterwards: own state, level 1's tile, the game, requests, a message,
    // and whether the arranging box shows.
    uint8_t State;
    uint8_t Tile;
    bool Game;
    size_t Queues, Leaves, Stands;
    const char *Message;
    bool Arranging;
};

class RushStates : public RushPage, public ::testing::WithParamInterface<TRow>
{
};

TEST_P(RushStates, EventMovesTheLevelOn)
{
    const TRow &row = GetParam();
    Script.EnterQueueResult = 0;
    EnterHall();
    switch (row.Start) {
    case stFree:
        break;
    case stQueued:
        QueueOn(0);
        break;
    case stInMatch:
        PushUserState(SelfId, 0, 3);
        break;
    case stMayQueue:
        PushUserState(SelfId, 0, 4);
        break;
    case stPlaying:
        Seat(0);
        break;
    case stNoLevel:
        PushUserState(SelfId, 0xFFFFFFFFu, 1);
        break;
    }
    const size_t queues = Requests<zu::TRushEnterQueuePacket>().size();
    const size_t leaves = Requests<zu::TRushLeaveQueuePacket>().size();
    const size_t stands = Requests<zu::TRushUserSitPacket>().size();
    Script.EnterQueueResult = row.QueueResult;
    Script.EnterQueueMessage = row.QueueResult ? "缺少令牌" : "";
    BoxAnswer = row.BoxAnswer;
    Messages.clear();
    switch (row.Event) {
    case evClickLevel1:
        ClickLevel(0);
        break;
    case evClickLevel2:
        ClickLevel(1);
        break;
    case evRaceStarts:
        PushRace(true, Table(0));
        break;
    case evRaceStartsShort:
        PushRace(true, {RushUser(SelfId, "demo", 3, 0, 40, 1)});
        break;
    case evRaceEnds: {
        auto users = Table(0);
        users[0].State = 3; // the page frees the listed users it knows; the own record says free
        users[1].State = 1;
        PushRace(false, users);
        break;
    }
    case evGameClosed:
        win::PostMessageA(Page->Handle(), WM_CARD_GAME_CLOSE, 0, 0);
        break;
    case evFreeNotice:
        PushUserState(SelfId, 0, 1);
        break;
    case evConnectionLost:
        Rig->Server.CloseConnection(Rig->Server.Received(zu::TRushAuthPacket::Command).back().Connection);
        break;
    }
    Pass(row.Event == evConnectionLost ? 4000 : 1000);
    PumpUntil([&] {
        return !Page || (Requests<zu::TRushEnterQueuePacket>().size() == queues + row.Queues &&
                         Requests<zu::TRushLeaveQueuePacket>().size() == leaves + row.Leaves &&
                         Requests<zu::TRushUserSitPacket>().size() == stands + row.Stands &&
                         Page->OwnState() == row.State && TileState(0) == row.Tile);
    });
    if (*row.Message)
        EXPECT_TRUE(PumpUntil([&] { return HasMessage(row.Message); })) << Shown();
    else
        EXPECT_TRUE(Messages.empty()) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>().size(), queues + row.Queues);
    EXPECT_EQ(Requests<zu::TRushLeaveQueuePacket>().size(), leaves + row.Leaves);
    EXPECT_EQ(Requests<zu::TRushUserSitPacket>().size(), stands + row.Stands);
    if (row.Event == evConnectionLost) {
        EXPECT_FALSE(Page);
        EXPECT_TRUE(Closed(RushMatchPageKind));
        return;
    }
    ASSERT_TRUE(Page);
    EXPECT_EQ(int(Page->OwnState()), int(row.State));
    EXPECT_EQ(int(TileState(0)), int(row.Tile));
    EXPECT_EQ(Page->IsGameRunning(), row.Game);
    EXPECT_EQ(Page->ArrangeAni->Visible(), row.Arranging);
    if (row.Arranging) {
        EXPECT_EQ(Page->ArrangeAni->Seconds(), TRushMatchFrame::ArrangeSeconds);
    }
}

const TRow Rows[] = {
    {"QueueOnAFreeLevel", stFree, evClickLevel1, mrOk, 0, 2, 1, false, 1, 0, 0, "", true},
    {"QueueRefusedForItems", stFree, evClickLevel1, mrOk, 217, 1, 0, false, 1, 0, 0,
     "\r缺少令牌\r\r闯本关需要有以下物品：\r\r", false},
    {"QueueFromMayQueue", stMayQueue, evClickLevel1, mrOk, 0, 2, 1, false, 1, 0, 0, "", true},
    {"QueueFromNoLevel", stNoLevel, evClickLevel1, mrOk, 0, 2, 1, false, 1, 0, 0, "", true},
    {"LeaveTheOwnQueue", stQueued, evClickLevel1, mrOk, 0, 1, 0, false, 0, 1, 0, "真的要离开吗?", false},
    {"StayQueuedOnCancel", stQueued, evClickLevel1, mrCancel, 0, 2, 1, false, 0, 0, 0, "真的要离开吗?", true},
    {"AnotherLevelWhileQueued", stQueued, evClickLevel2, mrOk, 0, 2, 1, false, 0, 0, 0, "您已经在等待匹配座位。", true},
    {"ClickInAMatch", stInMatch, evClickLevel1, mrOk, 0, 3, 0, false, 0, 0, 0, "您已经进入比赛！", false},
    {"ClickWhilePlaying", stPlaying, evClickLevel1, mrOk, 0, 6, 2, true, 0, 0, 0, "您已经进入比赛。", false},
    {"SeatedAndStarted", stQueued, evRaceStarts, mrOk, 0, 6, 2, true, 0, 0, 0, "", false},
    // (the notice's records are merged whatever their number)
    {"AShortTableSeatsNobody", stQueued, evRaceStartsShort, mrOk, 0, 3, 1, false, 0, 0, 0, "", true},
    {"RaceOver", stPlaying, evRaceEnds, mrOk, 0, 1, 0, false, 0, 0, 0, "", false},
    {"GameClosedStandsUp", stPlaying, evGameClosed, mrOk, 0, 6, 0, false, 0, 0, 1, "", false},
    {"FreedByTheServer", stQueued, evFreeNotice, mrOk, 0, 1, 0, false, 0, 0, 0, "", false},
    {"ConnectionLost", stQueued, evConnectionLost, mrOk, 0, 0, 0, false, 0, 0, 0,
     "与闯关赛服务器连接中断！请重新进入！", false},
};

INSTANTIATE_TEST_SUITE_P(Table, RushStates, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<TRow> &I) { return std::string(I.param.Name); });

TEST_F(RushPage, TheStartedGameKnowsItsMatchLevelAndTable)
{
    EnterHall();
    Seat(0);
    auto game = plugkit::Inspect(*Page->Loader()->GetPlugin());
    ASSERT_TRUE(game);
    EXPECT_EQ(plugkit::Value(game, "RushLevel"), "31:" + std::to_string(Level1));
    EXPECT_EQ(Page->Loader()->GetTag(), 40);
    ASSERT_EQ(Page->SeatUsers().size(), 2u);
    EXPECT_EQ(Page->SeatUsers()[1].BaseUserInfo.UserId, SelfId);
    EXPECT_EQ(Page->SeatUsers()[1].Chair, 1);
    // A second start while the game runs is refused.
    Messages.clear();
    PushRace(true, Table(0));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("请先关闭游戏窗口！"); })) << Shown();
    game.Reset();
}

// The record holds the level index unsigned: every value outside the level
// list is "no level", and nothing indexes the list with it.
TEST_F(RushPage, TheOwnLevelIndexIsReadChecked)
{
    EnterHall();
    struct
    {
        uint32_t Raw;
        int Index;
    } cases[] = {{0, 0}, {2, 2}, {3, -1}, {0xFFFFFFFFu, -1}, {0x80000000u, -1}, {0x7FFFFFFFu, -1}};
    for (auto &c : cases) {
        PushUserState(SelfId, c.Raw, 2);
        EXPECT_EQ(Page->OwnLevelIndex(), c.Index) << c.Raw;
        // A race for a player in no level starts nothing.
        if (c.Index < 0) {
            PushRace(true, {RushUser(OtherId, "other", 3, int32_t(c.Raw), 40, 0),
                            RushUser(SelfId, "demo", 3, int32_t(c.Raw), 40, 1)});
            Pass(500);
            EXPECT_FALSE(Page->IsGameRunning()) << c.Raw;
        }
    }
    // A broken user in no level leaves the list; one in a level stays.
    const size_t users = Page->Users().size();
    PushUserState(OtherId, 1, 2);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushUserBrokenNotifyPacket>([](zu::TRushUserBrokenNotifyPacket &P) {
        P.Value1 = OtherId;
    })));
    Pass(500);
    EXPECT_EQ(Page->Users().size(), users);
    PushUserState(OtherId, 0xFFFFFFFFu, 2);
    ASSERT_TRUE(Push(kit::MakeOut<zu::TRushUserBrokenNotifyPacket>([](zu::TRushUserBrokenNotifyPacket &P) {
        P.Value1 = OtherId;
    })));
    EXPECT_TRUE(PumpUntil([&] { return Page->Users().size() == users - 1; }));
}

TEST_F(RushPage, AClickBeforeTheUserListIsRefused)
{
    Script.OwnListed = false;
    EnterHall();
    ClickLevel(0);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("您还没有登录！"); })) << Shown();
    EXPECT_TRUE(Requests<zu::TRushEnterQueuePacket>().empty());
    EXPECT_TRUE(Chosen.empty());
}

// The queue answer's user record replaces the logged-in user's only when
// it is the own record: a refusal carrying an empty record, or an answer
// about someone else, leaves the session's user as it was.
TEST_F(RushPage, OnlyTheOwnRecordOfAQueueAnswerReachesTheLoggedInUser)
{
    struct TCase
    {
        const char *Name;
        int32_t Result;
        uint32_t RecordId;
        int64_t Beans; // the logged-in user's beans afterwards
    };
    // The answer's record holds 1000 beans; the session starts with 77.
    const TCase cases[] = {
        {"own record, refused", 5, SelfId, 1000},
        {"empty record, refused", 5, 0, 77},
        {"another user's record, refused", 209, OtherId, 77},
        {"another user's record, accepted", 0, OtherId, 77},
    };
    EnterHall();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        zu::THvSelfInfo &self = *Rig->Business().SelfInfo;
        self.BaseUserInfo.UserId = SelfId;
        self.BaseUserInfo.UserName = "demo";
        self.BaseUserInfo.GameBeans = 77;
        Script.EnterQueueResult = c.Result;
        Script.EnterQueueUserId = c.RecordId;
        Messages.clear();
        const size_t before = Requests<zu::TRushEnterQueuePacket>().size();
        ClickLevel(0);
        ASSERT_TRUE(PumpUntil([&] { return Requests<zu::TRushEnterQueuePacket>().size() > before; })) << Shown();
        Pass(1000);
        EXPECT_EQ(self.GetUserID(), SelfId);
        EXPECT_EQ(self.GetUserName(), "demo");
        EXPECT_EQ(self.BaseUserInfo.GameBeans, c.Beans);
        EXPECT_EQ(Page->OwnUserId(), int64_t(SelfId));
    }
}

// A refusal told in a box counting down belongs to the page: leaving the
// hall closes it.
TEST_F(RushPage, ABoxCountingDownClosesWithThePage)
{
    LeaveInfoBoxes = true;
    auto refusal = []() -> TMessageInfoForm * {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *b = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)); b && b->Message->Caption() == "比赛已满")
                return b;
        return nullptr;
    };
    Script.EnterQueueResult = 5;
    Script.EnterQueueMessage = "比赛已满";
    EnterHall();
    ClickLevel(0);
    ASSERT_TRUE(PumpUntil([&] { return refusal() && refusal()->Visible(); })) << Shown();
    EXPECT_EQ(refusal()->Countdown, 5);
    ClosePage(RushMatchPageKind);
    EXPECT_FALSE(refusal() && refusal()->Visible());
    EXPECT_TRUE(PumpUntil([&] { return !Page && !refusal(); }));
}

// ---------------------------------------------------------------- closed at every wait

// The page waits four times on its way to the hall: before the log-in,
// then inside the answers to the match, level and user requests (the
// answer to the log-in comes after the first wait's time). Closed, or
// freed, at each of them it sends nothing more and touches nothing of
// itself afterwards. The clock stands still while the page waits, so each
// wait lasts until the test has acted.
TEST_F(RushPage, ClosedOrFreedAtEveryWait)
{
    // The request whose answer the page waits in, and the one it would send next.
    const uint32_t answered[] = {0, zu::TRushGetMatchInfoPacket::Command, zu::TRushGetLevelListPacket::Command,
                                 zu::TRushGetUserListPacket::Command};
    const uint32_t next[] = {zu::TRushAuthPacket::Command, zu::TRushGetLevelListPacket::Command,
                             zu::TRushGetUserListPacket::Command, zu::TRushIsDropRetPacket::Command};
    AdvanceWhileWaiting = false;
    for (int free = 0; free < 2; ++free)
        for (int wait = 0; wait < 4; ++wait) {
            SCOPED_TRACE(std::string(free ? "freed" : "closed") + " at wait " + std::to_string(wait));
            Script = TRushScript();
            if (!Page)
                MakePage();
            const size_t answeredBefore = answered[wait] ? Rig->Server.Received(answered[wait]).size() : 0;
            const size_t nextBefore = Rig->Server.Received(next[wait]).size();
            bool done = false;
            OnTurn = [&] {
                if (!Page || done || !Page->Waiting())
                    return;
                const bool inside =
                    answered[wait] == 0 || Rig->Server.Received(answered[wait]).size() > answeredBefore;
                if (!inside) {
                    Rig->Clock.Advance(10); // an earlier wait: let it end
                    return;
                }
                done = true;
                if (free) {
                    Page->CloseFrame();
                    delete Page;
                    Page = nullptr;
                } else {
                    ClosePage(RushMatchPageKind);
                }
            };
            zu::TCardGameInfo game;
            Page->LoginServer(game);
            ASSERT_TRUE(PumpUntil([&] { return done && !Page; }));
            OnTurn = nullptr;
            Pass(1000);
            EXPECT_EQ(Rig->Server.Received(next[size_t(wait)]).size(), nextBefore);
        }
}

// The queue's answers wait too: a page closed or freed inside that wait
// shows nothing and changes nothing afterwards.
TEST_F(RushPage, ClosedOrFreedInsideAQueueAnswer)
{
    for (int free = 0; free < 2; ++free)
        for (int leave = 0; leave < 2; ++leave) {
            SCOPED_TRACE(std::string(free ? "freed" : "closed") + (leave ? " leaving" : " queueing"));
            if (!Page)
                MakePage();
            Script = TRushScript();
            AdvanceWhileWaiting = true;
            EnterHall();
            if (leave)
                QueueOn(0);
            const uint32_t command = leave ? zu::TRushLeaveQueuePacket::Command : zu::TRushEnterQueuePacket::Command;
            const size_t before = Rig->Server.Received(command).size();
            AdvanceWhileWaiting = false;
            bool done = false;
            OnTurn = [&] {
                if (!Page || done || !Page->Waiting() || Rig->Server.Received(command).size() == before)
                    return;
                done = true;
                if (free) {
                    Page->CloseFrame();
                    delete Page;
                    Page = nullptr;
                } else {
                    ClosePage(RushMatchPageKind);
                }
            };
            Messages.clear();
            BoxAnswer = mrOk;
            ClickLevel(0);
            ASSERT_TRUE(PumpUntil([&] { return done && !Page; })) << Shown();
            OnTurn = nullptr;
            AdvanceWhileWaiting = true;
            Pass(1000);
            // Only the leave question was shown; no answer's message after it.
            EXPECT_EQ(Messages.size(), leave ? 1u : 0u) << Shown();
        }
}

// ---------------------------------------------------------------- the guide's rush choice

// The guide's rush choice for the area of an open rush page: once the hall
// shows, the page enters its first level soon, as a click on its tile
// would; asked before that it refuses, and the main window keeps the
// request for the page to take once its user list came.
class RushFirstLevel : public RushPage
{
protected:
    bool TakePendingRushArea(int32_t AreaId) override
    {
        Taken.push_back(AreaId);
        return std::exchange(Pending, false);
    }
    size_t Queued() { return Requests<zu::TRushEnterQueuePacket>().size(); }

    bool Pending = false;
    std::vector<int32_t> Taken;
};

TEST_F(RushFirstLevel, TheChoiceEntersTheFirstLevelOnceTheHallShows)
{
    EXPECT_FALSE(Page->EnterFirstLevelSoon()) << "no hall yet";
    EnterHall();
    Pass(1000);
    EXPECT_EQ(Queued(), 0u) << "a refused request is not taken up later by the page";
    EXPECT_EQ(Taken, std::vector<int32_t>{9}) << "the page asks for a request kept for its area";
    ASSERT_TRUE(Page->EnterFirstLevelSoon());
    Pass(1000);
    ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; })) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>()[0]->Value2, Level1);
    EXPECT_EQ(Chosen, std::vector<uint32_t>{Level1}) << "the entry case is asked as for a click";
    ASSERT_TRUE(PumpUntil([&] { return Page->LevelTile(0)->State() == 1; })) << Shown();
    // once queued there the first tile is not free: nothing more is sent
    EXPECT_TRUE(Page->EnterFirstLevelSoon());
    Pass(1000);
    EXPECT_EQ(Queued(), 1u);
}

TEST_F(RushFirstLevel, ARequestKeptDuringTheLogInIsTakenOnceTheUsersCame)
{
    Pending = true;
    EnterHall();
    Pass(1000);
    ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; })) << Shown();
    EXPECT_EQ(Requests<zu::TRushEnterQueuePacket>()[0]->Value2, Level1);
    EXPECT_EQ(Taken, std::vector<int32_t>{9});
}

} // namespace
