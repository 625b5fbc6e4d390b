// The card room page's log-in through the real network stack against the
// scripted card server on the fake clock: the steps in order with their
// waits, each step's refusal, the 15-second step limit, area and room
// passwords, the room tree and switching rooms, and the page closed or freed
// at every point where the log-in waits (run under AddressSanitizer: a
// handler touching its freed page fails there).
#include <fstream>

#include <gtest/gtest.h>

#include "CardRoomKit.h"
#include "DemoGameInstall.h"
#include "InputFrm.h"
#include "win/WinFiles.h"

using namespace cardroom;
using namespace vcl;

namespace {

void WriteText(const std::string &File, const std::string &Text)
{
    std::ofstream(File, std::ios::binary) << Text;
}

class CardLogin : public CardRoomFixture
{
protected:
    // The next input dialog stays open for Seconds turns, the clock moving
    // one second (its timers running) on each.
    void HoldPasswordQuestion(int Seconds)
    {
        HoldInputTurns = Seconds;
        OnTurn = [this] {
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (auto *input = dynamic_cast<TInputForm *>(Screen->Forms(i));
                    input && input->Visible() && HoldInputTurns > 0)
                    Rig->Clock.Advance(1000);
        };
    }
    // Logs in with the password question held for 17 seconds, then answered
    // with Answer: the room is entered all the same.
    void EnterWithPasswordHeld(const std::string &Answer)
    {
        InputAnswers = {Answer};
        MakePage();
        HoldPasswordQuestion(17);
        Page->LoginServer();
        ASSERT_TRUE(PumpUntil([&] { return PageGone() || Page->InRoom(); })) << Shown();
        ASSERT_FALSE(PageGone()) << Shown();
        EXPECT_EQ(HoldInputTurns, 0);
        EXPECT_FALSE(HasMessage("登录棋牌服务器失败，请稍后重试。")) << Shown();
    }
};

TEST_F(CardLogin, StepsInOrderEnterTheOfferedRoom)
{
    Script.Others = {RoomUser(20002, "alice", TableBase + 1, 1), RoomUser(20003, "bob", -1, -1)};
    Script.GamingTables = {2};
    MakePage();
    EnterFirstRoom();

    // The authentication waited 2000 ms after the log-in began.
    EXPECT_GE(AuthTick - LoginStart, 2000u);
    ASSERT_EQ(Requests<zu::TCardAuthPacket>().size(), 1u);
    EXPECT_EQ(Requests<zu::TCardAuthPacket>()[0]->UserId, SelfId);
    ASSERT_EQ(Requests<zu::TCardGetRoomListPacket>().size(), 1u);
    EXPECT_EQ(Requests<zu::TCardGetRoomListPacket>()[0]->Text, "");
    ASSERT_EQ(Requests<zu::TCardEnterRoomPacket>().size(), 1u);
    EXPECT_EQ(Requests<zu::TCardEnterRoomPacket>()[0]->RoomId, 1u);
    EXPECT_EQ(Hints, (std::vector<std::string>{"GettingRoomList", "LoggingGameRoom"}));

    // The room tree: the area, then its rooms with their records.
    vcl::TTreeNodes *nodes = Page->RoomListTreeView->Items();
    ASSERT_EQ(nodes->Count(), 3);
    EXPECT_EQ(nodes->Item(0)->Text(), "测试区");
    EXPECT_EQ(nodes->Item(1)->Text(), "新手房 (3/100)");
    EXPECT_EQ(nodes->Item(2)->Text(), "密码房 (3/100)");
    EXPECT_TRUE(nodes->Item(1)->Selected());

    // In the room: title, pages, welcome text, rules button, no step running.
    EXPECT_EQ(Page->TitleLabel->Caption(), "演示牌->测试区");
    EXPECT_EQ(Page->CurrentRoom().RoomId, 1u);
    EXPECT_EQ(Page->StepTick(), 0u);
    EXPECT_TRUE(Closed(ProgressPageKind));
    EXPECT_FALSE(Closed(CardRoomPageKind));
    ASSERT_EQ(ShownPages.size(), 1u);
    EXPECT_EQ(ShownPages[0], std::make_pair(CardRoomPageKind, std::string(" 休闲大厅-测试区 ")));
    EXPECT_TRUE(GameListVisible);
    // the welcome once the table-rule question (100 ms after) is done
    Pass(500);
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("欢迎光临新手房"); }));
    EXPECT_TRUE(Page->GameRuleSettingsButton->Visible());
    EXPECT_EQ(Page->OwnTableRule.Rate, 1u);
    EXPECT_EQ(Page->OwnTableRule.EntryMin, 100u);
    EXPECT_EQ(Page->OwnTableRule.EntryMax, 2000000u);
    EXPECT_EQ(Page->SystemText(), " demo 欢迎您进入游戏房间\r\n");

    // Tables numbered from the room's base; the own user first; alice seated.
    ASSERT_EQ(Page->TableListView->ControlCount(), 6);
    EXPECT_EQ(Page->TableControl(TableBase + 5)->TableIndex, 5);
    EXPECT_EQ(Page->TableControl(TableBase + 6), nullptr);
    EXPECT_EQ(Page->TableControl(TableBase - 1), nullptr);
    EXPECT_TRUE(Page->TableControl(TableBase + 2)->Gaming());
    EXPECT_FALSE(Page->TableControl(TableBase + 1)->Gaming());
    ASSERT_EQ(Page->Users().size(), 3u);
    EXPECT_EQ(Page->GetSelfUser()->BaseUserInfo.UserId, SelfId);
    TZRBChair *alice = Page->TableChair(TableBase + 1, 1);
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->UserName(), "alice");
    EXPECT_EQ(alice->State(), 1);
    EXPECT_EQ(alice->Data.lock()->BaseUserInfo.UserId, 20002u);
    EXPECT_EQ(Page->ShownTableNumber(TableBase + 1), 2);
    EXPECT_EQ(Page->ShownTableNumber(-1), 0);
}

TEST_F(CardLogin, EachStepsRefusalClosesThePagesAndSaysWhy)
{
    struct Case
    {
        const char *Name;
        std::function<void(TCardScript &)> Set;
        std::string Text;
    } cases[] = {
        {"auth", [](TCardScript &S) { S.AuthResult = 3; }, "登录棋牌服务器失败！ 请稍后重试！ \r原因: 账号被封"},
        {"room list", [](TCardScript &S) { S.RoomListResult = 1; },
         "登录棋牌服务器失败！ 请稍后重试！ \r原因: 服务器维护"},
        {"no room", [](TCardScript &S) { S.OfferedRoom = -1; },
         "未找到适合符合条件的房间，或人数已满，请更换别的游戏区域！"},
        {"unknown room", [](TCardScript &S) { S.OfferedRoom = 9; },
         "未找到适合符合条件的房间，或人数已满，请更换别的游戏区域！"},
        {"enter refused with text", [](TCardScript &S) { S.EnterResult = 227, S.EnterMessage = "x"; },
         "无法进入“新手房”！\r原因:与本桌桌主设置的本桌密码不对,x"},
        {"enter refused", [](TCardScript &S) { S.EnterResult = 216, S.EnterMessage = "x"; },
         "无法进入“新手房”！\r原因:x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Script = TCardScript();
        c.Set(Script);
        Messages.clear();
        ClosedPages.clear();
        MakePage();
        Page->LoginServer();
        ASSERT_TRUE(PumpUntil([&] { return PageGone() && HasMessage(c.Text); }));
        EXPECT_TRUE(Closed(ProgressPageKind));
        EXPECT_TRUE(Closed(CardRoomPageKind));
        EXPECT_EQ(Rig->Business().CardConnection, 0u);
    }
}

// No answer to the step of Silent: 15 s after the step began the page is
// still there; a second more and the log-in is over.
class CardLoginSilent : public CardRoomFixture, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(CardLoginSilent, FifteenSecondsWithoutAnswerEndTheLogIn)
{
    const uint32_t silent = GetParam();
    Rig->Server.SetMode(silent, kit::TAnswerMode::Silent);
    MakePage();
    Page->LoginServer();
    ASSERT_TRUE(PumpUntil([&] { return !Rig->Server.Received(silent).empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return Page && !Page->Waiting(); }));
    ASSERT_NE(Page->StepTick(), 0u);
    Pass(14500 - (Rig->Clock.Now() - Page->StepTick()));
    EXPECT_FALSE(PageGone());
    EXPECT_TRUE(Messages.empty()) << Shown();
    Pass(1500);
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("登录棋牌服务器失败，请稍后重试。"); })) << Shown();
    EXPECT_TRUE(Closed(ProgressPageKind));
}

INSTANTIATE_TEST_SUITE_P(EachStep, CardLoginSilent,
                         ::testing::Values(zu::TCardAuthPacket::Command, zu::TCardGetRoomListPacket::Command,
                                           zu::TCardEnterRoomPacket::Command));

TEST_F(CardLogin, AreaPasswordIsAskedAndSentAsTyped)
{
    Script.AreaPassword = true;
    InputAnswers = {"区 密码"};
    MakePage();
    EnterFirstRoom();
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0], "进入“测试区”需要密码，请输入：");
    EXPECT_EQ(Requests<zu::TCardGetRoomListPacket>()[0]->Text, "区 密码");
}

// The player may take his time over a password: the step limit stands
// still while he types, and runs on from where it stood once he answered.
TEST_F(CardLogin, AnAreaPasswordHeldSeventeenSecondsStillEntersTheRoom)
{
    Script.AreaPassword = true;
    ASSERT_NO_FATAL_FAILURE(EnterWithPasswordHeld("区密码"));
    EXPECT_EQ(Requests<zu::TCardGetRoomListPacket>()[0]->Text, "区密码");
}

TEST_F(CardLogin, ARoomPasswordHeldSeventeenSecondsStillEntersTheRoom)
{
    Script.OfferedRoom = 2;
    ASSERT_NO_FATAL_FAILURE(EnterWithPasswordHeld("房密码"));
    EXPECT_EQ(Page->CurrentRoom().RoomId, 2u);
}

// The step that asked goes on with the time it had left: a server silent
// after the answer still ends the log-in.
TEST_F(CardLogin, AfterThePasswordTheStepLimitRunsOn)
{
    Script.AreaPassword = true;
    InputAnswers = {"区密码"};
    MakePage();
    Rig->Server.On(zu::TCardGetRoomListPacket::Command,
                   [](const kit::TReceived &) { return std::vector<kit::TOutPacket>{}; });
    HoldPasswordQuestion(10);
    Page->LoginServer();
    ASSERT_TRUE(PumpUntil([&] { return HoldInputTurns == 0 && !Requests<zu::TCardGetRoomListPacket>().empty(); }));
    OnTurn = nullptr;
    ASSERT_FALSE(PageGone()) << Shown();
    EXPECT_NE(Page->StepTick(), 0u);
    Pass(16000);
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    EXPECT_TRUE(HasMessage("登录棋牌服务器失败，请稍后重试。")) << Shown();
}

TEST_F(CardLogin, CancelledAreaPasswordClosesThePages)
{
    Script.AreaPassword = true;
    MakePage();
    Page->LoginServer();
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    EXPECT_EQ(Prompts.size(), 1u);
    EXPECT_TRUE(Closed(ProgressPageKind));
    EXPECT_TRUE(Requests<zu::TCardGetRoomListPacket>().empty());
}

TEST_F(CardLogin, OfferedRoomWithPasswordCancelledClosesThePages)
{
    Script.OfferedRoom = 2;
    MakePage();
    Page->LoginServer();
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    ASSERT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Prompts[0], "进入“密码房”需要密码，请输入：");
    EXPECT_TRUE(Requests<zu::TCardEnterRoomPacket>().empty());
}

TEST_F(CardLogin, SwitchingRoomsAsksThePasswordAndAFailureKeepsThePage)
{
    MakePage();
    EnterFirstRoom();
    vcl::TTreeNode *second = Page->RoomListTreeView->Items()->Item(2);

    // Cancelled password: nothing sent, still in the first room.
    Page->SwitchRoom(second);
    EXPECT_TRUE(Requests<zu::TCardEnterRoomPacket>().size() == 1u);
    EXPECT_EQ(Page->CurrentRoom().RoomId, 1u);

    // The current room's node does nothing.
    Page->SwitchRoom(Page->RoomListTreeView->Items()->Item(1));
    EXPECT_EQ(Requests<zu::TCardEnterRoomPacket>().size(), 1u);

    // Refused: the message, the page stays in its room.
    Script.EnterResult = 216;
    Script.EnterMessage = "房间已满";
    InputAnswers = {"pw"};
    Page->SwitchRoom(second);
    ASSERT_TRUE(PumpUntil([&] { return HasMessage("无法进入“密码房”！\r原因:房间已满"); }));
    EXPECT_FALSE(PageGone());
    EXPECT_FALSE(Closed(CardRoomPageKind));
    EXPECT_EQ(Page->CurrentRoom().RoomId, 1u);
    ASSERT_EQ(Requests<zu::TCardEnterRoomPacket>().size(), 2u);
    EXPECT_EQ(Requests<zu::TCardEnterRoomPacket>()[1]->Password, "pw");
    EXPECT_EQ(ShownPages.back(), std::make_pair(ProgressPageKind, std::string(" 正在获取数据 ")));

    // Accepted: the second room's three tables numbered from 200.
    Script.EnterResult = 0;
    InputAnswers = {"pw"};
    Page->SwitchRoom(second);
    ASSERT_TRUE(PumpUntil([&] { return Page->CurrentRoom().RoomId == 2u; }));
    EXPECT_EQ(Page->TableListView->ControlCount(), 3);
    EXPECT_TRUE(Page->TableControl(202));
    EXPECT_FALSE(Page->TableControl(TableBase));
}

TEST_F(CardLogin, UserCountsReachTheRoomRecords)
{
    MakePage();
    EnterFirstRoom();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardUserNumNotifyPacket>([](zu::TCardUserNumNotifyPacket &P) {
        P.Count = 3;
        P.First = {2, 1, 77};
        P.Second = {40, 12, 5};
    })));
    auto count = [&](int Node) {
        return Page->RoomListTreeView->Items()->Item(Node)->DataAs<TCardRoomNodeData>()->Room.UserCount;
    };
    ASSERT_TRUE(PumpUntil([&] { return count(2) == 40u; }));
    EXPECT_EQ(count(1), 12u);
}

// The room's welcome note waits for the table-rule question that follows
// the entry (the question would stand above it): it shows once the question
// was answered, with its whole countdown. It counts down as the page's own:
// it leaves the screen with the page instead of standing over the page that
// comes next. A box that waits for the player's answer stays.
TEST_F(CardLogin, TheWelcomeNoteWaitsForTheRuleQuestionAndGoesWithThePage)
{
    LeaveInfoBoxes = true;
    auto box = [](const std::function<bool(TMessageInfoForm *)> &Fits) -> TMessageInfoForm * {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *b = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)); b && Fits(b))
                return b;
        return nullptr;
    };
    auto welcome = [&] { return box([](TMessageInfoForm *B) { return B->Message->Caption() == "欢迎光临新手房"; }); };
    std::vector<std::string> underQuestion;
    SetCardTableRuleDialogs({[&](const TCardTableRuleSettings &, zu::TCardUserFirstEnterTableRule &) {
                                 for (int i = 0; i < Screen->FormCount(); ++i)
                                     if (auto *b = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i));
                                         b && b->Visible())
                                         underQuestion.push_back(b->Message->Caption());
                                 Rig->Clock.Advance(5000); // the player reads the question
                             },
                             nullptr});
    Script.SitResult = 5;
    MakePage();
    EnterFirstRoom();
    Pass(500);
    ASSERT_TRUE(PumpUntil([&] { return welcome() && welcome()->Visible(); })) << Shown();
    EXPECT_EQ(underQuestion, std::vector<std::string>{}) << "boxes shown under the rule question";
    EXPECT_EQ(welcome()->Countdown, 15);

    // a refused sit: its box waits for the player
    Pass(1600);
    SitAt(TableBase, 1);
    auto refusal = [&] { return box([](TMessageInfoForm *B) { return B->Visible() && B->Countdown == 0; }); };
    ASSERT_TRUE(PumpUntil([&] { return refusal() != nullptr; })) << Shown();
    ASSERT_TRUE(welcome() && welcome()->Visible()); // 2 of its 15 seconds gone

    Page->ExitHallButtonClick(nullptr);
    ASSERT_TRUE(Closed(CardRoomPageKind));
    EXPECT_FALSE(welcome() && welcome()->Visible());
    ASSERT_TRUE(PumpUntil([&] { return PageGone() && !welcome(); }));
    EXPECT_NE(refusal(), nullptr);
}

TEST_F(CardLogin, ConnectionLostClosesThePages)
{
    MakePage();
    EnterFirstRoom();
    Rig->Server.CloseConnection(CardConnection());
    // The page finds the loss within its second, without a request.
    ASSERT_TRUE(PumpUntil([&] {
        Rig->Clock.Advance(100);
        return Closed(CardRoomPageKind);
    }));
    ASSERT_TRUE(PumpUntil([&] { return PageGone(); }));
    EXPECT_TRUE(PumpUntil([&] { return HasMessage("与棋牌服务器连接中断！请重新进入房间！"); })) << Shown();
}

// ---------------------------------------------------------------- closing while waiting

enum class TClose { ByHost, FreedAtOnce };

struct TAwaitPoint
{
    const char *Name;
    bool Input; // the point is a password question, else a step's wait
    // True at the point, from what the server has received so far.
    std::function<bool(CardRoomFixture &)> At;
    uint32_t NotSent; // the request that must never go out after it
};

TEST_F(CardLogin, ThePageClosedOrFreedAtEveryWaitOfTheLogIn)
{
    auto got = [this](uint32_t Command) { return Rig->Server.Received(Command).size(); };
    const TAwaitPoint points[] = {
        {"before the authentication", false, [&](CardRoomFixture &) { return got(zu::TCardAuthPacket::Command) == 0; },
         zu::TCardAuthPacket::Command},
        {"the area password", true, [&](CardRoomFixture &) { return !got(zu::TCardGetRoomListPacket::Command); },
         zu::TCardGetRoomListPacket::Command},
        {"after the room list", false,
         [&](CardRoomFixture &) {
             return got(zu::TCardGetRoomListPacket::Command) == 1 && !got(zu::TCardEnterRoomPacket::Command);
         },
         zu::TCardEnterRoomPacket::Command},
        {"the room password", true, [&](CardRoomFixture &) { return got(zu::TCardGetRoomListPacket::Command) == 1; },
         zu::TCardEnterRoomPacket::Command},
        {"after the enter-room answer", false,
         [&](CardRoomFixture &) { return got(zu::TCardEnterRoomPacket::Command) == 1; }, 0},
    };
    for (const TAwaitPoint &p : points)
        for (TClose how : {TClose::ByHost, TClose::FreedAtOnce}) {
            SCOPED_TRACE(std::string(p.Name) + (how == TClose::ByHost ? ", closed" : ", freed"));
            Rig->Server.ClearLog();
            Script = TCardScript();
            Script.AreaPassword = true;
            Script.OfferedRoom = 2;
            InputAnswers.clear();
            bool done = false;
            OnTurn = [&] {
                if (done || !Page)
                    return;
                bool inputShowing = false;
                for (int i = 0; i < Screen->FormCount(); ++i)
                    if (auto *f = dynamic_cast<TInputForm *>(Screen->Forms(i)); f && f->Visible())
                        inputShowing = true;
                if (!(p.Input ? inputShowing : Page->Waiting()) || !p.At(*this)) {
                    if (inputShowing)
                        InputAnswers = {"pw"}; // a question before the point: answer it
                    return;
                }
                done = true;
                if (how == TClose::ByHost) {
                    ClosePage(CardRoomPageKind);
                } else {
                    Page->CloseFrame();
                    delete Page; // freed inside its own wait
                    Page = nullptr;
                }
                if (inputShowing)
                    InputAnswers = {"pw"};
            };
            MakePage();
            Page->LoginServer();
            ASSERT_TRUE(PumpUntil([&] { return done && !Page; })) << done << Shown();
            // Nothing more goes out after the page went.
            Pass(1000);
            if (p.NotSent) {
                EXPECT_EQ(got(p.NotSent), 0u);
            }
            OnTurn = nullptr;
        }
}

// ---------------------------------------------------------------- level table

TEST(CardLevelTable, CountsAndTheFirstThreshold)
{
    kit::TempDir dir;
    struct Case
    {
        const char *Text;
        size_t Levels;
        int64_t FirstThreshold;
        int64_t SecondThreshold;
        bool RelateScore;
    } cases[] = {
        {"[Level]\nLevelCount=1001\nLevel1Score=5\n", 0, 0, 0, true},
        {"[Level]\nLevelCount=-1\n", 0, 0, 0, true},
        {"[Level]\nLevelCount=3\nLevel1Score=500\nLevel1Name=a\nLevel2Score=9000000000\nLevelRelateScore=0\n", 3,
         -2147483647, 9000000000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string file = dir.File("levels.ini");
        WriteText(file, c.Text);
        TCardLevelTable table;
        table.LoadLevelFile(file);
        const std::vector<TCardLevel> &levels = table.Levels();
        ASSERT_EQ(levels.size(), c.Levels);
        EXPECT_EQ(table.LevelRelateScore(), c.RelateScore);
        if (c.Levels) {
            EXPECT_EQ(levels[0].Threshold, c.FirstThreshold);
            EXPECT_EQ(levels[0].Name, "a");
            EXPECT_EQ(levels[1].Threshold, c.SecondThreshold);
            EXPECT_EQ(levels[2].Threshold, 0);
        }
    }
}

TEST_F(CardLogin, LevelTableOnlyFromAWellFormedRegisteredClassId)
{
    const std::string id = demo::DemoGameClassId;
    const std::string folder = Rig->Dir.Path() + "/Games/Demo/";
    WriteText(folder + id + ".ini", "[Level]\nLevelCount=2\nLevelRelateScore=0\nLevel2Name=高手\n");
    WriteText(Rig->Dir.Path() + "/evil.ini", "[Level]\nLevelCount=2\n");
    TCardLevelTable table;
    table.LoadLevelTable(id);
    ASSERT_EQ(table.Levels().size(), 2u);
    EXPECT_EQ(table.Levels()[1].Name, "高手");
    EXPECT_FALSE(table.LevelRelateScore());
    // a refused name leaves the table empty, not as the last good load left it
    for (const std::string bad : {"..\\..\\evil", "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A5}", "../evil",
                                  "{00000000-0000-0000-0000-000000000001}"}) {
        table.LoadLevelTable(id);
        table.LoadLevelTable(bad);
        EXPECT_TRUE(table.Levels().empty()) << bad;
        EXPECT_TRUE(table.LevelRelateScore()) << bad;
    }
}

// Each page holds the level table of its own game: a second page for
// another game neither sees nor changes the first one's.
TEST_F(CardLogin, EachPageHoldsTheLevelTableOfItsGame)
{
    const std::string id = demo::DemoGameClassId;
    WriteText(Rig->Dir.Path() + "/Games/Demo/" + id + ".ini", "[Level]\nLevelCount=3\nLevel3Name=大师\n");
    MakePage();
    ASSERT_EQ(Page->LevelTable().Levels().size(), 3u);
    EXPECT_EQ(Page->LevelTable().Levels()[2].Name, "大师");
    auto *other = vcl::CreateForm<TCardTableListFrame>(NewForm(400, 300));
    zu::TCardGameInfo game;
    game.Key = "{00000000-0000-0000-0000-000000000001}";
    other->SetAreaInfo("other", game, zu::TCardAreaInfo());
    EXPECT_TRUE(other->LevelTable().Levels().empty());
    EXPECT_EQ(Page->LevelTable().Levels().size(), 3u);
}

} // namespace
