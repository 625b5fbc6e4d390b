// The big room page through the client's whole network stack: the log-in
// steps against the scripted card server (each step's refusal and time
// limit), then against the local platform server's big room: the room the
// server picks, the one sit request, the wait with the arrange animation,
// the arranged game with a demo player through the demo plug-in (moves
// relayed both ways), the game's end and a second arranged game, leaving
// while arranged, and the page closed or freed at every point where it
// waits (under AddressSanitizer a handler touching its freed page fails).
#include <algorithm>

#include <gtest/gtest.h>

#include "ArrangeAni.h"
#include "BigRoomCardTableListFra.h"
#include "BigRoomKit.h"
#include "CardRecentChatUserForArea.h"
#include "MessageBoxes.h"
#include "DemoBigRoomPage.h"
#include "DemoGame.h"
#include "DemoGameInstall.h"
#include "DemoTableArt.h"
#include "MsgBox.h"
#include "PlatformServerBigRoom.h"
#include "PlatformServerCards.h"
#include "PlatformServerDemo.h"
#include "PlugInKit.h"
#include "SmallHornFrm.h"
#include "ZRCSynThreadTimer.h"
#include "web/FakeBrowser.h"
#include "web/WebBrowserControl.h"
#include "win/WinPresenter.h"

#include <filesystem>
#include <fstream>

using namespace cardroom;
using namespace vcl;

namespace {

// ---------------------------------------------------------------- the log-in

TEST_F(BigRoom, LogInEntersTheRoomTheServerPicks)
{
    UseDemoServer();
    MakeBigPage();
    const win::DWORD start = Rig->Clock.Now();
    EnterRoom();

    ASSERT_EQ(Requests<zu::TCardAuthPacket>().size(), 1u);
    ASSERT_EQ(Requests<zu::TCardEnterRoomPacket>().size(), 1u);
    EXPECT_EQ(Requests<zu::TCardEnterRoomPacket>()[0]->RoomId, Setup.RoomId);
    EXPECT_GE(Rig->Clock.Now() - start, 2000u);
    EXPECT_EQ(Hints, (std::vector<std::string>{"GettingRoomList", "LoggingGameRoom"}));
    EXPECT_EQ(Big->StepTick(), 0u);
    EXPECT_EQ(Big->OwnUserId(), 10001u);
    EXPECT_EQ(Big->CurrentRoom().RoomId, Setup.RoomId);
    EXPECT_EQ(Big->TitleLabel->Caption(), "棋牌游戏->高低牌->" + AreaName + "->" + Setup.RoomName);
    EXPECT_TRUE(Closed(ProgressPageKind));
    EXPECT_FALSE(Closed(BigRoomPageKind));
    ASSERT_EQ(ShownPages.size(), 1u);
    EXPECT_EQ(ShownPages[0], std::make_pair(BigRoomPageKind, " 休闲大厅-" + AreaName + " "));
    EXPECT_TRUE(GameListVisible);
    EXPECT_TRUE(Pump([&] { return HasMessage(Setup.WelcomeText); })) << Shown();

    // One table, hidden behind the introduction page of the game's folder.
    ASSERT_TRUE(Big->Table());
    EXPECT_EQ(Big->TableListView->ControlCount(), 1);
    EXPECT_FALSE(Big->TableListView->Visible());
    EXPECT_TRUE(Big->TableChair(3));
    EXPECT_FALSE(Big->TableChair(4));
    EXPECT_FALSE(Big->TableChair(-1));
    const std::string url = Big->GameIntroUrl();
    EXPECT_EQ(url.substr(0, 8), "file:///");
    EXPECT_NE(url.find("/Games/Demo/Image/%7B6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57%7D/Web2033/index1.html"),
              std::string::npos)
        << url;
    ASSERT_TRUE(Big->GetSelfUser());
    EXPECT_EQ(Big->GetSelfUser()->BaseUserInfo.UserName, "demo");
}

// One case of the table below per run, each on a fresh network stack.
class BigRoomSteps : public BigRoom, public ::testing::WithParamInterface<int>
{
};

TEST_P(BigRoomSteps, EachStepsRefusalOrSilenceClosesBothPages)
{
    struct Case
    {
        const char *Name;
        std::function<void()> Set;
        std::string Message;
        uint32_t NotSent; // the request that must not go out
    };
    const std::string failed = "登录棋牌服务器失败！ 请稍后重试！ \r原因: ";
    const Case cases[] = {
        {"auth refused", [this] { Script.AuthResult = 3; }, failed + "账号被封",
         zu::TCardGetRoomListPacket::Command},
        {"room list refused", [this] { Script.RoomListResult = 4; }, failed + "服务器维护",
         zu::TCardEnterRoomPacket::Command},
        {"no room offered", [this] { Script.OfferedRoom = -1; },
         "未找到适合符合条件的房间，或人数已满，请更换别的游戏区域！", zu::TCardEnterRoomPacket::Command},
        {"enter refused",
         [this] {
             Script.EnterResult = 5;
             Script.EnterMessage = "房间已满";
         },
         "无法进入“新手房”！\r原因:房间已满", 0},
        {"auth silent", [this] { Rig->Server.SetMode(zu::TCardAuthPacket::Command, kit::TAnswerMode::Silent); },
         "登录棋牌服务器失败，请稍后重试。", zu::TCardGetRoomListPacket::Command},
        {"room list silent",
         [this] { Rig->Server.SetMode(zu::TCardGetRoomListPacket::Command, kit::TAnswerMode::Silent); },
         "登录棋牌服务器失败，请稍后重试。", zu::TCardEnterRoomPacket::Command},
        {"enter silent",
         [this] { Rig->Server.SetMode(zu::TCardEnterRoomPacket::Command, kit::TAnswerMode::Silent); },
         "登录棋牌服务器失败，请稍后重试。", 0},
    };
    {
        const Case &c = cases[GetParam()];
        SCOPED_TRACE(c.Name);
        ScriptBigRoomList();
        c.Set();
        MakeBigPage();
        Big->LoginServer();
        // The steps' time limit: 15 seconds of silence (the clock moves).
        for (int i = 0; i < 40 && Big; ++i)
            PassArranging(500);
        ASSERT_TRUE(Pump([&] { return !Big; })) << Shown();
        EXPECT_TRUE(Closed(ProgressPageKind));
        EXPECT_TRUE(Closed(BigRoomPageKind));
        EXPECT_TRUE(Pump([&] { return HasMessage(c.Message); })) << Shown();
        if (c.NotSent) {
            EXPECT_TRUE(Rig->Server.Received(c.NotSent).empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, BigRoomSteps, ::testing::Range(0, 7));

// The area password, asked as the card room asks it: sent as typed, or,
// cancelled, both pages close before the room list is asked for.
class BigRoomAreaPassword : public BigRoom, public ::testing::WithParamInterface<bool>
{
};

TEST_P(BigRoomAreaPassword, TypedIsSentAndCancelledClosesBothPages)
{
    const bool typed = GetParam();
    Script.AreaPassword = true;
    if (typed)
        InputAnswers = {"区 密码"};
    ScriptBigRoomList();
    MakeBigPage();
    Big->LoginServer();
    ASSERT_TRUE(Pump([&] { return !Big || Big->InRoom(); })) << Shown();
    ASSERT_EQ(Prompts, std::vector<std::string>{"进入“" + AreaName + "”需要密码，请输入："});
    const auto lists = Requests<zu::TCardGetRoomListPacket>();
    if (typed) {
        ASSERT_TRUE(Big) << Shown();
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0]->Text, "区 密码");
        EXPECT_FALSE(Closed(BigRoomPageKind));
    } else {
        EXPECT_FALSE(Big);
        EXPECT_TRUE(lists.empty());
        EXPECT_TRUE(Closed(ProgressPageKind));
        EXPECT_TRUE(Closed(BigRoomPageKind));
    }
}

INSTANTIATE_TEST_SUITE_P(TypedOrCancelled, BigRoomAreaPassword, ::testing::Bool());

// ---------------------------------------------------------------- the arranged game

TEST_F(BigRoom, AskingToPlayIsQueuedArrangedWithADemoPlayerAndPlayedThroughThePlugin)
{
    UseDemoServer();
    MakeBigPage();
    EnterRoom();
    PassArranging(2100);

    // One sit request; the server queues it and the arrange animation runs.
    AskToPlay();
    EXPECT_TRUE(Big->SitPending());
    ASSERT_TRUE(Pump([&] { return !Big->SitPending(); })) << Shown();
    ASSERT_EQ(Requests<zu::TCardUserSitPacket>().size(), 1u);
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>()[0]->SitKind, 1u);
    EXPECT_TRUE(ArrangeShowing());
    EXPECT_EQ(Big->ArrangeAni()->Seconds(), TBigRoomCardTableListFrame::ArrangeSeconds);
    EXPECT_EQ(Big->ArrangeAni()->Left(), (Big->TableListBeveler->Width() - 300) / 2);
    EXPECT_FALSE(Big->IsGameRunning());
    // A second click within two seconds sends nothing.
    AskToPlay();
    EXPECT_TRUE(Pump([&] { return HasMessage("请不要频繁就坐。"); })) << Shown();
    EXPECT_EQ(Requests<zu::TCardUserSitPacket>().size(), 1u);

    // The server arranges after its wait: a demo player joins, the game starts.
    PassArranging(Setup.BotDelayMs);
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    EXPECT_FALSE(ArrangeShowing());
    EXPECT_EQ(Host->GamesStarted(), 1);
    ASSERT_EQ(Big->Users().size(), 2u);
    EXPECT_TRUE(Big->Table()->Gaming());
    TZRBChair *own = Big->TableChair(0);
    TZRBChair *other = Big->TableChair(1);
    ASSERT_TRUE(own && other);
    // The room's record of the own user became the session's: his nickname.
    EXPECT_EQ(own->UserName(), "演示玩家");
    EXPECT_EQ(own->Data.lock().get(), Big->GetSelfUser());
    EXPECT_EQ(other->UserName(), "陪练甲");
    const uint32_t botId = other->Data.lock()->BaseUserInfo.UserId;
    EXPECT_TRUE(Big->TableChair(2)->IsEmpty());

    // The plug-in got the table's users in its first ready; its moves go to
    // the server and the demo player's come back.
    com::TComPtr<com::IDemoGameInspect> demo = Game();
    ASSERT_TRUE(demo);
    EXPECT_EQ(plugkit::Value(demo, "Players"), "10001@0," + std::to_string(botId) + "@1");
    EXPECT_EQ(plugkit::Value(demo, "Caption"), "第1号桌");
    PlayFiveRounds();
    EXPECT_EQ(Rig->Server.Received(zu::TCardPluginDataPacket::Command).size(), size_t(kit::CardDemoRounds));
    ASSERT_TRUE(Pump([&] { return Host->GamesEnded() == 1; }));
    ASSERT_TRUE(Pump([&] { return !Big->Table()->Gaming(); }));
    EXPECT_EQ(own->State(), 1);

    // The player closes the game window: he stands up and the table empties.
    demo->lpVtbl->Act(demo.Get(), com::DEMO_ACT_CLOSE, nullptr, 0);
    demo.Reset();
    ASSERT_TRUE(Pump([&] { return !Big->IsGameRunning() && !Big->StandPending(); })) << Shown();
    EXPECT_TRUE(Big->TableChair(0)->IsEmpty());
    EXPECT_TRUE(Big->TableChair(1)->IsEmpty());

    // Asking again arranges a second game with a fresh plug-in.
    PassArranging(2100);
    AskToPlay();
    ASSERT_TRUE(Pump([&] { return !Big->SitPending(); })) << Shown();
    EXPECT_TRUE(ArrangeShowing());
    PassArranging(Setup.BotDelayMs);
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    EXPECT_EQ(Host->GamesStarted(), 2);
    EXPECT_EQ(plugkit::Value(Game(), "Round"), "1");
    EXPECT_EQ(plugkit::Value(Game(), "Caption"), "第2号桌");
}

TEST_F(BigRoom, InAnAnonymousRoomOthersShowNoNameAndFaceZero)
{
    UseDemoServer(true);
    MakeBigPage();
    EnterRoom();
    EXPECT_TRUE(Big->Anonymous());
    PassArranging(2100);
    AskToPlay();
    ASSERT_TRUE(Pump([&] { return !Big->SitPending(); })) << Shown();
    PassArranging(Setup.BotDelayMs);
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    EXPECT_EQ(Big->TableChair(0)->UserName(), "演示玩家");
    EXPECT_EQ(Big->TableChair(0)->FaceIndex(), int(Big->GetSelfUser()->BaseUserInfo.FaceId));
    EXPECT_EQ(Big->TableChair(1)->UserName(), "");
    EXPECT_EQ(Big->TableChair(1)->FaceIndex(), 0);
    EXPECT_FALSE(Big->TableChair(1)->Highlightable);
}

// The room's welcome note counting down closes with the page: it does not
// stand over the page the player goes to.
TEST_F(BigRoom, TheWelcomeNoteClosesWithThePage)
{
    UseDemoServer();
    LeaveInfoBoxes = true;
    auto welcome = [&]() -> TMessageInfoForm * {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *b = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i));
                b && b->Message->Caption() == Setup.WelcomeText)
                return b;
        return nullptr;
    };
    MakeBigPage();
    EnterRoom();
    ASSERT_TRUE(Pump([&] { return welcome() && welcome()->Visible(); }));
    EXPECT_EQ(welcome()->Countdown, 15);
    ClosePage(BigRoomPageKind);
    EXPECT_FALSE(welcome() && welcome()->Visible());
    EXPECT_TRUE(Pump([&] { return !Big && !welcome(); }));
}

TEST_F(BigRoom, LeavingWhileArrangedEndsTheGameAndLeavingWhileQueuedLeavesTheQueue)
{
    UseDemoServer();
    for (bool arranged : {false, true}) {
        SCOPED_TRACE(arranged ? "arranged" : "queued");
        MakeBigPage();
        EnterRoom();
        PassArranging(2100);
        AskToPlay();
        ASSERT_TRUE(Pump([&] { return !Big->SitPending(); })) << Shown();
        if (arranged) {
            PassArranging(Setup.BotDelayMs);
            ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
        }
        const int ended = Host->GamesEnded();
        // The player leaves: the page closes its connection.
        ClosePage(BigRoomPageKind);
        ASSERT_TRUE(Pump([&] { return !Big; }));
        auto gone = [&] {
            Host->Tick();
            for (const auto &p : Host->Players())
                if (!p.Bot)
                    return false;
            return true;
        };
        ASSERT_TRUE(Pump(gone));
        EXPECT_EQ(Host->GamesEnded(), ended + (arranged ? 1 : 0));
        for (const auto &p : Host->Players()) {
            EXPECT_EQ(p.Info.Table, -1); // the demo player is free again
        }
        // Nothing is arranged for the player who left.
        const int started = Host->GamesStarted();
        PassArranging(Setup.BotDelayMs + 1000);
        EXPECT_EQ(Host->GamesStarted(), started);
    }
}

TEST_F(BigRoom, AnArrangedGameWithoutTheOwnUserChangesNothingAndBadChairsAreNotSeated)
{
    ScriptBigRoomList();
    MakeBigPage();
    EnterRoom();
    const size_t users = Big->Users().size();
    auto begin = [&](std::vector<zu::TCardUserInfo> Users) {
        return Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
            P.Value1 = 3;
            P.Value2 = 1;
            P.Users = std::move(Users);
        }));
    };
    // Without the own user: not even the users change.
    ASSERT_TRUE(begin({RoomUser(20002, "alice", 3, 0), RoomUser(20003, "bob", 3, 1)}));
    Pass(1000);
    EXPECT_EQ(Big->Users().size(), users);
    EXPECT_FALSE(Big->IsGameRunning());

    // The own chair outside the table: the users are taken, no game starts.
    ASSERT_TRUE(begin({RoomUser(SelfId, "demo", 3, 9), RoomUser(20002, "alice", 3, 0)}));
    ASSERT_TRUE(Pump([&] { return Big->Users().size() == 2u; }));
    EXPECT_FALSE(Big->IsGameRunning());
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Big->TableChair(c)->IsEmpty());

    // Another player's chair outside the table: the game starts, that
    // player is not seated, and chairs keep no user of an earlier table.
    ASSERT_TRUE(begin({RoomUser(SelfId, "demo", 3, 1), RoomUser(20002, "alice", 3, 70000),
                       RoomUser(20003, "bob", 3, -5)}));
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    EXPECT_EQ(Big->TableChair(1)->UserName(), "demo");
    for (int c : {0, 2, 3})
        EXPECT_TRUE(Big->TableChair(c)->IsEmpty());

    // A new arranged game while the plug-in runs: bob is gone from it, carol
    // is new, and no chair holds a record of the array replaced.
    com::TComPtr<com::IDemoGameInspect> demo = Game();
    ASSERT_TRUE(begin({RoomUser(SelfId, "demo", 3, 1), RoomUser(20004, "carol", 3, 2)}));
    ASSERT_TRUE(Pump([&] { return Big->TableChair(2)->UserName() == "carol"; }));
    for (int c = 0; c < 4; ++c) {
        if (auto user = Big->TableChair(c)->Data.lock()) {
            EXPECT_EQ(Big->FindUser(user->BaseUserInfo.UserId), user.get());
        }
    }
    ASSERT_TRUE(Pump([&] { return plugkit::Value(demo, "Players").find("20004@2") != std::string::npos; }))
        << plugkit::Value(demo, "Players");
}

// ---------------------------------------------------------------- closing while waiting

TEST_F(BigRoom, ThePageClosedOrFreedAtEveryWaitSendsNothingMore)
{
    auto got = [this](uint32_t Command) { return Rig->Server.Received(Command).size(); };
    struct TPoint
    {
        const char *Name;
        std::function<bool()> At;
        uint32_t NotSent;
    };
    const TPoint points[] = {
        {"before the authentication", [&] { return got(zu::TCardAuthPacket::Command) == 0; },
         zu::TCardAuthPacket::Command},
        {"after the room list",
         [&] { return got(zu::TCardGetRoomListPacket::Command) == 1 && !got(zu::TCardEnterRoomPacket::Command); },
         zu::TCardEnterRoomPacket::Command},
        {"after the enter-room answer", [&] { return got(zu::TCardEnterRoomPacket::Command) == 1; }, 0},
    };
    for (const TPoint &p : points)
        for (bool freed : {false, true}) {
            SCOPED_TRACE(std::string(p.Name) + (freed ? ", freed" : ", closed"));
            Rig->Server.ClearLog();
            Script = TCardScript();
            bool done = false;
            Turn = [&] {
                if (done || !Big || !Big->Waiting() || !p.At())
                    return;
                done = true;
                if (!freed) {
                    ClosePage(BigRoomPageKind);
                } else {
                    Big->CloseFrame();
                    delete Big; // freed inside its own wait
                    Big = nullptr;
                }
            };
            MakeBigPage();
            Big->LoginServer();
            ASSERT_TRUE(Pump([&] { return done && !Big; })) << Shown();
            Pass(1000);
            if (p.NotSent) {
                EXPECT_EQ(got(p.NotSent), 0u);
            }
            Turn = nullptr;
        }
}

TEST_F(BigRoom, ThePageClosedDuringTheRematchQuestionIsLeftAlone)
{
    ScriptBigRoomList();
    MakeBigPage();
    EnterRoom();
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardBeginGameNotifyPacket>([&](zu::TCardBeginGameNotifyPacket &P) {
        P.Value1 = 3;
        P.Value2 = 1;
        P.Users = {RoomUser(SelfId, "demo", 3, 0), RoomUser(20002, "alice", 3, 1)};
    })));
    ASSERT_TRUE(Pump([&] { return Big->IsGameRunning(); })) << Shown();
    // The table is cleaned: the game stops and the rematch question opens;
    // the page goes while it is open, the question with it, unanswered.
    BoxAnswer = mrYes;
    bool closed = false;
    Turn = [&] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *box = dynamic_cast<TMessageForm *>(Screen->Forms(i)); box && box->Visible() && !closed && Big) {
                closed = true;
                Big->CloseFrame();
                delete Big;
                Big = nullptr;
            }
    };
    ASSERT_TRUE(Push(kit::MakeOut<zu::TCardCleanTableNotifyPacket>(
        [&](zu::TCardCleanTableNotifyPacket &P) { P.Value1 = 3; })));
    ASSERT_TRUE(Pump([&] { return closed && !kit::QuestionStands("有玩家退出，游戏结束，是否重新匹配？"); }))
        << Shown();
    EXPECT_FALSE(HasMessage("有玩家退出，游戏结束，是否重新匹配？")) << "the question outlived the page";
    Pass(3000);
    EXPECT_TRUE(Requests<zu::TCardUserSitPacket>().empty());
    Turn = nullptr;
}

} // namespace

namespace {

// The introduction page in a fake engine: its window close asks to play and
// never closes the view; on closing the page waits for it to empty no longer
// than its bound.
TEST_F(BigRoom, TheIntroductionPageAsksToPlayAndItsEmptyingIsWaitedForABoundedTime)
{
    web::TFakeBrowser *fake = nullptr;
    web::SetBrowserFactory([&]() -> std::unique_ptr<web::TBrowser> {
        auto b = std::make_unique<web::TFakeBrowser>(Rig->Dir.Path());
        fake = b.get();
        return b;
    });
    ScriptBigRoomList();
    MakeBigPage();
    web::SetBrowserFactory({});
    ASSERT_TRUE(fake);
    // The scripted area's own introduction page.
    const fs::path page =
        fs::path(Rig->Dir.Path()) / "Games" / "Demo" / "Image" / demo::DemoTableClassId / "Web7" / "index1.html";
    fs::create_directories(page.parent_path());
    std::ofstream(page) << "<html><body><button onclick=\"window.close()\">play</button></body></html>";
    EnterRoom();
    ASSERT_FALSE(Big->GameIntroUrl().empty());
    fake->SetPage(Big->GameIntroUrl(), web::TFakePage{});
    ASSERT_TRUE(fake->Navigate(Big->GameIntroUrl()));
    EXPECT_EQ(fake->ReadyState(), web::TReadyState::Complete);
    PassArranging(2100);

    // The page's window close: the view stays and one sit request goes out.
    EXPECT_FALSE(fake->PageCloses({}));
    EXPECT_EQ(fake->LocationURL(), Big->GameIntroUrl());
    EXPECT_TRUE(Big->SitPending());
    ASSERT_TRUE(Pump([&] { return !Big->SitPending(); })) << Shown();
    ASSERT_EQ(Requests<zu::TCardUserSitPacket>().size(), 1u);

    // An engine that never finishes "about:blank" holds the close about two
    // seconds, not for ever.
    fake->AutoFinish = false;
    const win::DWORD start = Rig->Clock.Now();
    ClosePage(BigRoomPageKind);
    ASSERT_TRUE(Pump([&] { return !Big; }));
    EXPECT_GE(Rig->Clock.Now() - start, TBigRoomCardTableListFrame::BlankPageWaitMs);
    EXPECT_LT(Rig->Clock.Now() - start, TBigRoomCardTableListFrame::BlankPageWaitMs + 500);
}

// While the closing page waits for its emptied introduction page it still
// stands, but it takes no input from the start of its close. The player's
// click, key or right click meanwhile (the keyboard was in the name box of
// the private chat) acts on nothing of the page, and the keyboard is on the
// window the page stands in:
// - the small horn opens no horn dialog, by its button or its access key
//   (it would stand as a wait of no open page and hold the close);
// - 关闭大厅 asks the host for no second close (the main window would take
//   a tab away again);
// - the recent partners' menu does not open (its item opens a private chat
//   that the close frees right after);
// - the private chat by name sends nothing on the connection that closes,
//   by its button or by Return in the name box.
enum class TClosingInput { HornClick, HornKey, ExitClick, PartnerMenu, SendClick, SendKey };

struct TClosingInputRow
{
    const char *Name;
    TClosingInput Input;
};

const TClosingInputRow ClosingInputRows[] = {
    {"HornClick", TClosingInput::HornClick},     {"HornKey", TClosingInput::HornKey},
    {"ExitClick", TClosingInput::ExitClick},     {"PartnerMenu", TClosingInput::PartnerMenu},
    {"SendClick", TClosingInput::SendClick},     {"SendKey", TClosingInput::SendKey},
};

class BigRoomClosing : public BigRoom, public ::testing::WithParamInterface<TClosingInputRow>
{
protected:
    static TPoint Middle(TControl *Control)
    {
        return Control->ClientToScreen(TPoint{Control->Width() / 2, Control->Height() / 2});
    }
};

TEST_P(BigRoomClosing, APageThatClosesTakesNoInput)
{
    web::TFakeBrowser *fake = nullptr;
    web::SetBrowserFactory([&]() -> std::unique_ptr<web::TBrowser> {
        auto b = std::make_unique<web::TFakeBrowser>(Rig->Dir.Path());
        fake = b.get();
        return b;
    });
    ReleaseClosedPages = true;
    UseDemoServer();
    MakeBigPage();
    web::SetBrowserFactory({});
    std::vector<TPopupMenu *> popped;
    Big->PopupMenuAt = [&](TPopupMenu *Menu, int, int) { popped.push_back(Menu); };
    EnterRoom();
    // a recent partner, chosen in the list
    TRecentChatUserItem partner;
    partner.UserID = 950001;
    partner.UserName = "bot950001";
    partner.NickName = "bot950001";
    ASSERT_TRUE(Big->RecentChats());
    Big->RecentChats()->AddUser(partner);
    TListItem *row = Big->UserListViewRecentChat->Items()->Item(0);
    row->SetSelected(true);
    Form->Update();
    ASSERT_TRUE(fake);
    // the player types a name the server knows into the name box
    TEdit *name = Big->ChatUserNameEdit;
    ASSERT_GT(name->Width(), 0);
    win::InputClick(Middle(name).X, Middle(name).Y);
    ASSERT_TRUE(Pump([&] { return win::GetFocus() == name->Handle(); })) << Shown();
    name->SetText("bot950001");

    TControl *target = nullptr;
    switch (GetParam().Input) {
    case TClosingInput::HornClick:
        target = Big->SmallHornButton;
        break;
    case TClosingInput::ExitClick:
        target = Big->ExitHallButton;
        break;
    case TClosingInput::SendClick:
        target = Big->SendChatMsgButton;
        break;
    default:
        break;
    }
    TPoint at = target ? Middle(target) : TPoint{};
    if (target) {
        ASSERT_GT(target->Width(), 0);
    }
    if (GetParam().Input == TClosingInput::PartnerMenu) {
        const TRect r = row->DisplayRect(drBounds);
        ASSERT_FALSE(r.IsEmpty());
        at = Big->UserListViewRecentChat->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }
    const auto act = [&] {
        switch (GetParam().Input) {
        case TClosingInput::HornClick:
        case TClosingInput::ExitClick:
        case TClosingInput::SendClick:
            win::InputClick(at.X, at.Y);
            break;
        case TClosingInput::PartnerMenu:
            win::InputClick(at.X, at.Y, win::MB_RIGHT);
            break;
        case TClosingInput::HornKey:
            win::InputShortCut('S', false, false, true); // 小喇叭(&S)
            break;
        case TClosingInput::SendKey:
            win::InputKeyPress(win::VK_RETURN);
            break;
        }
    };

    fake->AutoFinish = false; // an engine slow to load "about:blank"
    const TTracker page(Big);
    bool acted = false, hornShown = false, focusLeft = false, lookUp = false;
    int closingTurns = 0;
    Turn = [&] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *f = dynamic_cast<TSmallHornFrm *>(Screen->Forms(i)); f && f->Visible()) {
                hornShown = true;
                f->ModalResult = mrCancel; // (the player shuts it)
            }
        if (!page.Exists() || !Closed(BigRoomPageKind))
            return;
        // a look-up sent holds the button until its answer, which a closed
        // page takes no more
        if (!Big->SendChatMsgButton->Enabled())
            lookUp = true;
        ++closingTurns;
        if (!acted) {
            acted = true;
            focusLeft = win::GetFocus() == Form->Handle();
            act();
        }
    };
    ClosePage(BigRoomPageKind);
    ASSERT_TRUE(Pump([&] { return page.Deleted(); })) << Shown();
    Turn = nullptr;
    Pass(1000);
    EXPECT_TRUE(acted);
    EXPECT_GT(closingTurns, 1) << "the close waited for the emptied page";
    EXPECT_TRUE(focusLeft) << "the keyboard stayed in the closing page";
    EXPECT_EQ(win::GetFocus(), Form->Handle());
    EXPECT_FALSE(hornShown) << "the closing page opened its horn dialog";
    EXPECT_EQ(std::count(ClosedPages.begin(), ClosedPages.end(), BigRoomPageKind), 1)
        << "the closing page asked to be closed again";
    EXPECT_TRUE(popped.empty()) << "the closing page opened a menu";
    EXPECT_FALSE(lookUp) << "the closing page sent a chat look-up";
    EXPECT_TRUE(Requests<zu::TCardFindChatUserPacket>().empty()) << "the closing page sent a chat look-up";
}

INSTANTIATE_TEST_SUITE_P(Table, BigRoomClosing, ::testing::ValuesIn(ClosingInputRows),
                         [](const ::testing::TestParamInfo<TClosingInputRow> &I) { return std::string(I.param.Name); });

} // namespace
