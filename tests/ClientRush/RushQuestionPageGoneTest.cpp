// Every question of the three rush pages with the page freed while it
// stands: the main window frees a closed page in whatever message loop runs
// next, and a question's modal loop is one (a dropped connection closes the
// page while the player reads). The question ends with the page, as No,
// before the player could answer it; the page is never touched again (the
// sanitizers see any read of it) and nothing it would have done follows: no
// request, no link, no exchange dialog, no further close, no other box.
#include <fstream>

#include <gtest/gtest.h>
#include "MessageBoxes.h"

#include "DemoGameInstall.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "QuickRushMatchFra.h"
#include "RecordingLauncher.h"
#include "RushKit.h"
#include "WebRushMatchFra.h"

using namespace vcl;
using namespace rushtest;

namespace {

enum TGonePage { gpRush, gpQuick, gpWeb };

enum TGoneQuestion {
    gqEntry,         // the entry question of a level with no entry case
    gqLeaveQueue,    // leaving the queue the player waits in
    gqSignUp,        // the queue refused: not signed up
    gqBuy,           // the queue refused: items missing
    gqQueueExchange, // the queue refused: beans missing
    gqHornExchange,  // the own horn refused: beans missing
    gqPassword,      // the area's password during the log-in
    gqExit,          // the exit button's question
};

struct TGoneRow
{
    const char *Name;
    TGonePage Kind;
    TGoneQuestion Question;
    // A piece of the question's text (or of the prompt).
    const char *Text;
    // What follows all the same: exchange dialogs the host opens and links
    // the browser gets (none: the question went with the page).
    size_t Exchanges;
    size_t Links;
};

const TGoneRow GoneRows[] = {
    {"RushEntry", gpRush, gqEntry, "不消耗任何物品", 0, 0},
    {"RushLeaveQueue", gpRush, gqLeaveQueue, "真的要离开吗?", 0, 0},
    {"RushSignUp", gpRush, gqSignUp, "现在是否报名？", 0, 0},
    {"RushBuy", gpRush, gqBuy, "现在是否到商城购买？", 0, 0},
    {"RushQueueExchange", gpRush, gqQueueExchange, "是否兑换或领取游戏豆？", 0, 0},
    {"RushHornExchange", gpRush, gqHornExchange, "是否兑换或领取游戏豆？", 0, 0},
    {"RushPassword", gpRush, gqPassword, "需要密码", 0, 0},
    {"RushExit", gpRush, gqExit, "您真的要退出闯关赛吗？", 0, 0},
    {"QuickSignUp", gpQuick, gqSignUp, "现在是否报名？", 0, 0},
    {"QuickQueueExchange", gpQuick, gqQueueExchange, "是否兑换或领取游戏豆？", 0, 0},
    {"QuickHornExchange", gpQuick, gqHornExchange, "是否兑换或领取游戏豆？", 0, 0},
    {"QuickPassword", gpQuick, gqPassword, "需要密码", 0, 0},
    {"QuickExit", gpQuick, gqExit, "您真的要退出闯关赛吗？", 0, 0},
    {"WebEntry", gpWeb, gqEntry, "不消耗任何物品", 0, 0},
    {"WebLeaveQueue", gpWeb, gqLeaveQueue, "真的要离开吗?", 0, 0},
    {"WebQueueExchange", gpWeb, gqQueueExchange, "是否兑换或领取游戏豆？", 0, 0},
    {"WebPassword", gpWeb, gqPassword, "需要密码", 0, 0},
    {"WebExit", gpWeb, gqExit, "您真的要退出闯关赛吗？", 0, 0},
};

class RushQuestionPageGone : public QuickRushFixture, public ::testing::WithParamInterface<TGoneRow>
{
protected:
    void SetUp() override
    {
        QuickRushFixture::SetUp();
        std::ofstream(Rig->Dir.File("Urls.ini"), std::ios::binary)
            << "[URL]\nSignUp=http://127.0.0.1:18080/SignUp.html\nBuyProduct=http://127.0.0.1:18080/Buy.html\n";
        Rig->Server.On(zu::TRushBroadcastPacket::Command, [](const kit::TReceived &) {
            std::vector<kit::TOutPacket> out;
            out.push_back(kit::MakeOut<zu::TRushBroadcastAckPacket>([](zu::TRushBroadcastAckPacket &P) {
                P.Result = 211;
                P.Message = "游戏豆不足<5000";
            }));
            return out;
        });
        switch (GetParam().Kind) {
        case gpRush:
            break;
        case gpQuick:
            WriteIntroPage("QuickRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TQuickRushMatchFrame>(Owner); };
            break;
        case gpWeb:
            WriteIntroPage("WebRush\\Match31.html");
            PageMaker = [](TComponent *Owner) { return CreateForm<TWebRushMatchFrame>(Owner); };
            break;
        }
    }

    bool Asking(const std::string &Text) { return kit::QuestionStands(Text); }

    size_t Sent(uint32_t Command) { return Rig->Server.Received(Command).size(); }
};

TEST_P(RushQuestionPageGone, NothingOfThePageIsTouchedAfterTheAnswer)
{
    const TGoneRow &row = GetParam();
    kit::RecordingLauncher launcher;
    MakePage();
    if (row.Question != gqPassword)
        EnterHall();
    if (row.Question == gqEntry)
        SetRushEnterCaseChooser({}); // the real question
    if (row.Question == gqLeaveQueue) {
        ClickLevel(0);
        ASSERT_TRUE(PumpUntil([&] { return Page->OwnState() == rsQueued; })) << Shown();
    }
    switch (row.Question) {
    case gqSignUp:
        Script.EnterQueueResult = 208;
        Script.EnterQueueMessage = "您还没有报名";
        break;
    case gqBuy:
        Script.EnterQueueResult = 209;
        Script.EnterQueueMessage = "物品不足";
        break;
    case gqQueueExchange:
        Script.EnterQueueResult = 211;
        Script.EnterQueueMessage = "游戏豆不足<5000";
        break;
    case gqPassword:
        Script.NeedPassword = true;
        InputAnswers = {"s3cret"};
        break;
    default:
        break;
    }
    BoxAnswer = row.Question == gqLeaveQueue ? mrOk : mrYes;

    // Freed while its question stands, as the main window's release would
    // free it; the answer comes on the same turn, after the free.
    size_t boxes = 0, queues = 0, leaves = 0, matches = 0, closes = 0;
    bool freed = false;
    OnTurn = [&] {
        if (freed || !Page || !Asking(row.Text))
            return;
        boxes = Messages.size();
        queues = Sent(zu::TRushEnterQueuePacket::Command);
        leaves = Sent(zu::TRushLeaveQueuePacket::Command);
        matches = Sent(zu::TRushGetMatchInfoPacket::Command);
        closes = ClosedPages.size();
        Page->CloseFrame();
        delete Page;
        Page = nullptr;
        freed = true;
    };
    const size_t exchanges = Exchanges.size(), links = launcher.Calls.size();
    switch (row.Question) {
    case gqPassword: {
        zu::TCardGameInfo game;
        game.Key = demo::DemoGameClassId;
        Page->LoginServer(game);
        break;
    }
    case gqHornExchange:
        Rig->Business().SendRushBroadcast(SelfId, 4001, "大家好");
        break;
    case gqExit: {
        // pressed and released on the button, as the player clicks it
        TZRBPictureButton *exit = Page->ExitButton;
        if (exit->Width() == 0) // (no picture for it in the test installation)
            exit->SetBounds(exit->Left(), exit->Top(), 40, 20);
        const win::LPARAM at = win::MAKELPARAM(exit->Width() / 2, exit->Height() / 2);
        exit->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, at);
        exit->Perform(win::WM_LBUTTONUP, 0, at);
        break;
    }
    default:
        ClickLevel(0);
        break;
    }
    ASSERT_TRUE(PumpUntil([&] { return freed; })) << Shown();
    Pass(2000);
    OnTurn = nullptr;
    EXPECT_EQ(Messages.size(), boxes) << "the question was left to be answered: " << Shown();
    EXPECT_EQ(Sent(zu::TRushEnterQueuePacket::Command), queues);
    EXPECT_EQ(Sent(zu::TRushLeaveQueuePacket::Command), leaves);
    EXPECT_EQ(Sent(zu::TRushGetMatchInfoPacket::Command), matches);
    EXPECT_EQ(ClosedPages.size(), closes) << "the page that went asks for no close";
    EXPECT_EQ(Exchanges.size() - exchanges, row.Exchanges);
    EXPECT_EQ(launcher.Calls.size() - links, row.Links);
}

INSTANTIATE_TEST_SUITE_P(Table, RushQuestionPageGone, ::testing::ValuesIn(GoneRows),
                         [](const ::testing::TestParamInfo<TGoneRow> &I) { return std::string(I.param.Name); });

} // namespace
