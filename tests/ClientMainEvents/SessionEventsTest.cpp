// The main window's session with the Login and Bulletin servers through the
// real network stack against the local platform server, on the fake clock:
// the bulletin log-in at creation and its retries, the keep-alives every
// 30 seconds, the bulletin notices reaching the area pages once, the forced
// log-out ending the client, and the online counts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CardGameShortcutFrm.h"
#include "ClientUtils.h"
#include "HallShellHost.h"
#include "HvConfigMgr.h"
#include "MainEventsKit.h"
#include "NotifyFrm.h"
#include "ZuBulletinPacket.h"
#include "ZuLoginPacket.h"
#include "vcl/Thread.h"
#include "win/WinTray.h"
#include "win/WinUser.h"

using namespace vcl;
using namespace mainevents;

namespace {

class SessionEvents : public MainEventsFixture
{
protected:
    // Pushes a message from the platform server to the client.
    void Push(kit::TOutPacket Out)
    {
        ASSERT_TRUE(Rig->Server.PushUdp(std::move(Out), "127.0.0.1", Rig->ClientUdpPort()));
    }
    static kit::TOutPacket Notice(std::vector<int32_t> Areas, uint32_t Session, uint32_t Id, const std::string &Text)
    {
        return kit::MakeOut<zu::TBulletinBroadNotifyPacket>([&](zu::TBulletinBroadNotifyPacket &P) {
            P.UserIds = Areas;
            P.Value2 = Session;
            P.Value3 = Id;
            P.Text = Text;
        });
    }
    static kit::TOutPacket ForceOffline(uint32_t UserId, uint32_t Session, const std::string &Text)
    {
        return kit::MakeOut<zu::TLoginForceOfflinePacket>([&](zu::TLoginForceOfflinePacket &P) {
            P.Value1 = UserId;
            P.Value2 = Session;
            P.Text1 = "first";
            P.Text2 = Text;
        });
    }
    // Logged in as demo, the main window up with its bulletin session and
    // the demo's welcome notice handled (it comes with the first
    // keep-alive), and a card room of area 2001 open.
    void StartHall()
    {
        ASSERT_TRUE(LogIn("demo"));
        CreateMainWindow();
        ASSERT_TRUE(Serve([&] { return Rig->Business().BulletinSessionId != 0; }));
        Advance(30000);
        ASSERT_TRUE(Serve([&] { return Form->LastBulletinNoticeId == 1; }))
            << "the demo server's notice to the bulletin session";
        Form->ShowPage(pkCardTableRoom, "", true);
        Events.clear();
    }
};

TEST_F(SessionEvents, BulletinLogInAtCreationThenKeepAlivesEveryThirtySeconds)
{
    ASSERT_TRUE(LogIn("demo"));
    CreateMainWindow();
    ASSERT_TRUE(Serve([&] { return Rig->Business().BulletinSessionId != 0; }));
    EXPECT_EQ(Rig->Server.Received(zu::TBulletinAuthPacket::Command).size(), 1u);

    Advance(29999);
    EXPECT_EQ(Sent(zu::TLoginKeepAlivePacket::Command), 0);
    EXPECT_EQ(Sent(zu::TBulletinKeepAlivePacket::Command), 0);
    Advance(1);
    ASSERT_TRUE(Serve([&] { return Rig->Server.CopiesOf(zu::TBulletinKeepAlivePacket::Command) > 0; }));
    const int login = Sent(zu::TLoginKeepAlivePacket::Command), bulletin = Sent(zu::TBulletinKeepAlivePacket::Command);
    EXPECT_GT(login, 0);
    EXPECT_GT(bulletin, 0);
    Advance(30000);
    EXPECT_EQ(Sent(zu::TLoginKeepAlivePacket::Command), 2 * login);
    EXPECT_EQ(Sent(zu::TBulletinKeepAlivePacket::Command), 2 * bulletin);
    // the session is held: no second bulletin log-in
    EXPECT_EQ(Rig->Server.Received(zu::TBulletinAuthPacket::Command).size(), 1u);
}

TEST_F(SessionEvents, UnansweredBulletinLogInIsRetriedOnTheTimer)
{
    Rig->Server.SetMode(zu::TBulletinAuthPacket::Command, kit::TAnswerMode::Silent);
    ASSERT_TRUE(LogIn("demo"));
    CreateMainWindow();
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TBulletinAuthPacket::Command, 1));
    // the gateway's own resends of that request, then it gives up
    for (int i = 0; i < 8; ++i)
        Advance(3000);
    Advance(30000 - 8 * 3000);
    EXPECT_TRUE(Rig->Server.WaitReceived(zu::TBulletinAuthPacket::Command, 2)) << "a new log-in after 30 s";
    EXPECT_EQ(Rig->Business().BulletinSessionId, 0u);
    EXPECT_EQ(Sent(zu::TBulletinKeepAlivePacket::Command), 0) << "no keep-alive without a session";
}

TEST_F(SessionEvents, NothingIsSentWhileTheQuitPageShows)
{
    Rig->Server.SetMode(zu::TBulletinAuthPacket::Command, kit::TAnswerMode::Silent);
    ASSERT_TRUE(LogIn("demo"));
    CreateMainWindow();
    ASSERT_TRUE(Rig->Server.WaitReceived(zu::TBulletinAuthPacket::Command, 1));
    QuitPageVisible = true;
    for (int i = 0; i < 8; ++i)
        Advance(3000);
    for (int i = 0; i < 3; ++i)
        Advance(30000);
    EXPECT_EQ(Sent(zu::TLoginKeepAlivePacket::Command), 0);
    EXPECT_EQ(Rig->Server.Received(zu::TBulletinAuthPacket::Command).size(), 1u) << "no new bulletin log-in";
    QuitPageVisible = false;
    Advance(30000);
    EXPECT_GT(Sent(zu::TLoginKeepAlivePacket::Command), 0);
    // the bulletin log-in is a datagram of its own, not ordered behind the
    // marker of Sent: waited for
    EXPECT_TRUE(Rig->Server.WaitReceived(zu::TBulletinAuthPacket::Command, 2));
    EXPECT_EQ(Rig->Server.Received(zu::TBulletinAuthPacket::Command).size(), 2u);
}

TEST_F(SessionEvents, BulletinNoticesReachTheAddressedAreaPagesOnce)
{
    // the demo's welcome notice (every area) came before any page was open
    StartHall();
    const uint32_t session = Rig->Business().BulletinSessionId;
    struct Case
    {
        const char *What;
        std::vector<int32_t> Areas;
        uint32_t Session;
        uint32_t Id;
        bool Shown;
        uint32_t LastIdAfter;
    } cases[] = {
        {"every area", {0}, session, 2, true, 2},
        {"the same notice again", {0}, session, 2, false, 2},
        {"an empty area list", {}, session, 3, false, 2},
        {"another session's", {0}, session + 1, 4, false, 2},
        {"another area only", {2002}, session, 5, false, 5},
        {"this area among others", {7, 2001}, session, 6, true, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Events.clear();
        Push(Notice(c.Areas, c.Session, c.Id, c.What));
        // a later notice of an id of its own shows that this one was handled
        Push(Notice({9999}, session, 100 + c.Id, "marker"));
        ASSERT_TRUE(Serve([&] { return Form->LastBulletinNoticeId == 100 + c.Id; }));
        if (c.Shown)
            EXPECT_EQ(Events, std::vector<std::string>{std::string("notice ") + c.What});
        else
            EXPECT_TRUE(Events.empty());
        // the marker's own id is forgotten again for the next case
        Form->LastBulletinNoticeId = c.LastIdAfter;
    }
}

TEST_F(SessionEvents, ForcedLogOutOfAnotherUserOrSessionChangesNothing)
{
    StartHall();
    const uint32_t self = Rig->Business().SelfInfo->GetUserID(), session = Rig->Business().LoginSessionId;
    Push(ForceOffline(self + 1, session, "other user"));
    Push(ForceOffline(self, session - 1, "older session"));
    // a notice after them shows both were handled
    Push(Notice({0}, Rig->Business().BulletinSessionId, 50, "after"));
    ASSERT_TRUE(Serve([&] { return Form->LastBulletinNoticeId == 50; }));
    EXPECT_TRUE(Form->Visible());
    EXPECT_FALSE(Form->TerminateTimer->Enabled());
    EXPECT_EQ(Events, std::vector<std::string>{"notice after"});
}

TEST_F(SessionEvents, ForcedLogOutHidesTheHallAndEndsItSixSecondsLater)
{
    StartHall();
    const uint32_t self = Rig->Business().SelfInfo->GetUserID(), session = Rig->Business().LoginSessionId;
    Push(ForceOffline(self, session, "您的帐号已在别处登录"));
    ASSERT_TRUE(Serve([&] { return Form->TerminateTimer->Enabled(); }));
    EXPECT_FALSE(Form->Visible());
    // a second push is ignored: the timer already runs
    Push(ForceOffline(self, session, "again"));
    Push(Notice({0}, Rig->Business().BulletinSessionId, 51, "after"));
    ASSERT_TRUE(Serve([&] { return Form->LastBulletinNoticeId == 51; }));
    EXPECT_EQ(Events, (std::vector<std::string>{"page hidden", "offline notice 您的帐号已在别处登录", "notice after"}));

    Advance(5999);
    EXPECT_FALSE(Quitting);
    Advance(1);
    EXPECT_TRUE(Quitting);
    EXPECT_TRUE(Application->Terminated());
}

// The forced log-out takes every window of the player with the hall: a
// dialog standing on its own and a modal one (whose loop the push reached:
// it ends as Cancel); the notice in the corner stays, and no area reopens
// once the modal one is gone (the card-game guide's way at the log-in).
TEST_F(SessionEvents, TheForcedLogOutClosesEveryWindowOfThePlayerWithTheHall)
{
    RecordOfflineNotice = false;
    // the notices go with the test, whatever it met
    struct TNoticesGone
    {
        ~TNoticesGone()
        {
            for (int i = Screen->FormCount() - 1; i >= 0; --i)
                if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)))
                    delete n;
        }
    } noticesGone;
    StartHall();
    HvUserConfigMgr->SetLastExitState(1, 2001);
    const uint32_t self = Rig->Business().SelfInfo->GetUserID(), session = Rig->Business().LoginSessionId;
    std::unique_ptr<TForm> dialog(CreateForm<TForm>(nullptr));
    dialog->SetBounds(100, 100, 300, 200);
    dialog->Show();
    std::unique_ptr<TForm> modal(CreateForm<TForm>(nullptr));
    modal->SetBounds(200, 200, 300, 200);
    // (the push reaches the window through the network's threads: the
    // bound that ends a stuck loop is counted in time)
    const kit::TRealTimeBound bound;
    bool pushed = false;
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false; // never wait for a message: the bound below ends a stuck loop
        if (bound.Passed()) {
            Application->Terminate();
            return;
        }
        if (!pushed) {
            pushed = true;
            Push(ForceOffline(self, session, "您的帐号已在别处登录"));
        }
        CheckSynchronize(10);
    };
    const int result = modal->ShowModal();
    Application->OnIdle = nullptr;
    ASSERT_FALSE(Application->Terminated()) << "the modal window stood until the bound";
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(Form->TerminateTimer->Enabled());
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(modal->Visible());
    EXPECT_FALSE(dialog->Visible());
    TNotifyForm *notice = LastNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->Visible());
    // what follows the guide's loop at the log-in: no last area
    Form->GameListPageControl->SetActivePageIndex(0);
    Form->RestoreLastArea();
    EXPECT_EQ(Form->GameListPageControl->ActivePageIndex(), 0);
    Advance(6000);
    EXPECT_TRUE(Quitting);
}

// The main window's start after the log-in, as the program runs it, with the
// card-game guide greeting the player: the forced log-out is served at each
// point of it where messages are served (the pushes come through those),
// from the window's creation into the guide's loop. Wherever it comes, the
// hall and the guide go together and stay gone, the guide's loop ends, and
// the last area does not reopen.
class MainStartForcedOut : public SessionEvents
{
protected:
    void TearDown() override
    {
        // the queue's service as the application has it
        win::SetQueueServiceHook([] { return vcl::IsMainThread() && vcl::CheckSynchronize(0); });
        Application->OnIdle = nullptr;
        delete CardGameShortcutFrm;
        SessionEvents::TearDown();
    }
    // Where messages were served in a start: in the guide's loop or before
    // it, and whether the window could hear a push there.
    struct TServe
    {
        bool InGuideLoop;
        bool Heard;
    };
    // One start; at the serve numbered Point (0: none) the window hears the
    // forced log-out.
    std::vector<TServe> Start(int Point)
    {
        std::vector<TServe> serves;
        delete CardGameShortcutFrm;
        CardGameShortcutFrm = CreateForm<TCardGameShortcutFrm>(nullptr);
        CardGameShortcutFrm->ShowAtStart = true;
        TCardGameShortcutFrm *guide = CardGameShortcutFrm;
        // the guide shown and modal: its loop serves
        const auto looping = [guide] { return (guide->FormState() & fsModal) && guide->Showing(); };
        win::SetQueueServiceHook([&] {
            serves.push_back(TServe{looping(), MainForm && MainForm->EventDisper});
            if (int(serves.size()) == Point && serves.back().Heard) {
                zu::THvNetBusiness &b = Rig->Business();
                MainForm->OnLoginForceOffline(b.SelfInfo->GetUserID(), b.LoginSessionId, "帐号在别处登录", "forced");
            }
            return vcl::CheckSynchronize(0);
        });
        int turns = 0;
        Application->OnIdle = [&](TObject *, bool &Done) {
            Done = false; // never wait for a message: the bound below ends a loop left standing
            // the player closes the guide when nothing came
            if (looping() && (Point == 0 || ++turns > kit::PatientRounds))
                guide->ModalResult = mrOk;
        };
        Form.reset(CreateForm<TMainForm>(nullptr));
        MainForm = Form.get();
        Form->ShowForceOfflineNotice = [this](const std::string &Text) { Events.push_back("offline notice " + Text); };
        // as the program's start does it
        Form->LastAreaDeferred = true;
        Form->Show();
        ShowCardGameShortcut();
        if (MainForm && !Application->Terminated() && CardGameShortcutFrm && CardGameShortcutFrm->OptType == 0)
            MainForm->RestoreLastArea();
        Application->OnIdle = nullptr;
        win::SetQueueServiceHook([] { return vcl::IsMainThread() && vcl::CheckSynchronize(0); });
        return serves;
    }
};

TEST_F(MainStartForcedOut, TheGuideGoesWithTheHallWhereverTheForcedLogOutComes)
{
    ASSERT_TRUE(LogIn("demo"));
    HvUserConfigMgr->SetLastExitState(1, 2001);
    // the serves of a start without it, until the player closes the guide:
    // every one before the guide's loop and the loop's own
    const std::vector<TServe> served = Start(0);
    ASSERT_TRUE(std::any_of(served.begin(), served.end(), [](const TServe &S) { return S.InGuideLoop; }))
        << "the guide's loop served nothing";
    Form.reset();
    MainForm = nullptr;
    const int points = int(served.size());
    for (int point = 1; point <= points; ++point) {
        if (!served[size_t(point - 1)].Heard)
            continue; // no window yet to hear it
        SCOPED_TRACE("served at " + std::to_string(point) + " of " + std::to_string(points));
        Events.clear();
        Start(point);
        TCardGameShortcutFrm *guide = CardGameShortcutFrm;
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(Form->TerminateTimer->Enabled()) << "the forced log-out was not heard";
        EXPECT_EQ(Events, std::vector<std::string>{"offline notice forced"});
        EXPECT_FALSE(Form->Visible());
        EXPECT_FALSE(win::IsWindowVisible(Form->Handle()));
        EXPECT_FALSE(guide->Visible());
        EXPECT_FALSE(guide->HandleAllocated() && win::IsWindowVisible(guide->Handle())) << "the guide's window stands";
        EXPECT_EQ(guide->FormState() & fsModal, 0u);
        EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr) << "the last area reopened";
        // and what serves messages later brings neither back
        Pump();
        EXPECT_FALSE(Form->Visible());
        EXPECT_FALSE(guide->Visible());
        Form.reset();
        MainForm = nullptr;
    }
}

// Once forced out the hall never shows again: neither the boss key (its
// call to the host), nor the tray's icon or its Show item.
TEST_F(SessionEvents, OnceForcedOutNothingBringsTheHallBack)
{
    StartHall();
    const uint32_t self = Rig->Business().SelfInfo->GetUserID(), session = Rig->Business().LoginSessionId;
    Push(ForceOffline(self, session, "您的帐号已在别处登录"));
    ASSERT_TRUE(Serve([&] { return Form->TerminateTimer->Enabled(); }));
    const struct
    {
        const char *Name;
        std::function<void()> Try;
    } routes[] = {
        {"boss key", [] { HallShellHost().SetHallVisible(!HallShellHost().HallVisible()); }},
        {"tray icon",
         [&] {
             win::InjectTrayMouse(Form->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_LBUTTONDOWN);
             Pump();
         }},
        {"tray menu", [&] { Form->TrayPopShowItem->Click(); }},
    };
    for (const auto &r : routes) {
        r.Try();
        Pump();
        EXPECT_FALSE(Form->Visible()) << r.Name;
    }
    Advance(6000);
    EXPECT_TRUE(Quitting);
}

// A forced log-out pushed while the orderly exit waits for its log-outs to
// go out (after the player's Yes) is no reason for a notice: the exit goes
// on to its end.
TEST_F(SessionEvents, AForcedLogOutDuringTheExitsLogOutWaitIsIgnored)
{
    StartHall();
    const uint32_t self = Rig->Business().SelfInfo->GetUserID(), session = Rig->Business().LoginSessionId;
    bool arrived = false;
    Rig->Events->OnLoginForceOffline = [&](uint32_t, uint32_t, const std::string &, const std::string &) {
        arrived = true;
    };
    bool pushed = false;
    SetWaitSleeper([&](uint32_t Ms) {
        Events.push_back("wait");
        Rig->Clock.Advance(Ms);
        if (pushed)
            return;
        pushed = true;
        Push(ForceOffline(self, session, "您的帐号已在别处登录"));
        // the push reaches the window inside the wait, as a late one does
        EXPECT_TRUE(Serve([&] { return arrived; }));
    });
    Form->ExitAction->Execute();
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(Quitting);
    EXPECT_FALSE(Form->TerminateTimer->Enabled());
    for (const std::string &e : Events)
        EXPECT_EQ(e.rfind("offline notice", 0), std::string::npos) << e;
    EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr);
}

TEST_F(SessionEvents, TheDemoServerForcesTheKickedAccountOutOnceItsHallIsUp)
{
    ASSERT_TRUE(LogIn("kicked"));
    CreateMainWindow();
    ASSERT_TRUE(Serve([&] { return Form->TerminateTimer->Enabled(); }));
    EXPECT_FALSE(Form->Visible());
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back(), "offline notice 您的帐号已在别处登录，您被迫下线。");
    Advance(6000);
    EXPECT_TRUE(Quitting);
}

TEST_F(SessionEvents, TheForcedLogOutShowsItsNoticeInTheCornerUntilTheClientEnds)
{
    RecordOfflineNotice = false;
    ASSERT_TRUE(LogIn("kicked"));
    CreateMainWindow();
    ASSERT_TRUE(Serve([&] { return Form->TerminateTimer->Enabled(); }));
    EXPECT_FALSE(Form->Visible());
    TNotifyForm *notice = LastNotice();
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(dynamic_cast<TForceOfflineNotifier *>(notice->Notifier()), nullptr);
    EXPECT_EQ(notice->Notifier()->GetText(), "您的帐号已在别处登录，您被迫下线。");
    for (int n = 0; n < 25; ++n)
        Advance(TNotifyForm::AnimateInterval);
    const TRect work = Screen->WorkAreaRect();
    EXPECT_EQ(notice->BoundsRect(), TRect(work.Right - 163, work.Bottom - 113, work.Right - 3, work.Bottom - 3));
    Advance(5000);
    EXPECT_TRUE(Quitting);
    EXPECT_TRUE(Application->Terminated());
    delete notice;
}

TEST_F(SessionEvents, TheDemoServerBroadcastsOnceToTheLoginSessionWhenTheHallIsUp)
{
    std::vector<std::string> got;
    Rig->Events->OnLoginBroadNotify = [&](uint32_t SessionId, uint32_t, uint32_t MessageId, const std::string &Text) {
        got.push_back(std::to_string(SessionId == Rig->Business().LoginSessionId) + " " + std::to_string(MessageId) +
                      " " + Text);
    };
    ASSERT_TRUE(LogIn("demo"));
    CreateMainWindow();
    ASSERT_TRUE(Serve([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"1 1 系统广播\r欢迎来到游戏大厅！\r今晚八点有新手赛。"});
    // a second Bulletin log-in of the same Login session brings no second one
    ASSERT_TRUE(Serve([&] { return Rig->Business().BulletinSessionId != 0; }));
    const uint32_t first = Rig->Business().BulletinSessionId;
    Rig->Business().BulletinSessionId = 0;
    Advance(30000);
    ASSERT_TRUE(Serve([&] { return Rig->Business().BulletinSessionId != 0; }));
    EXPECT_NE(Rig->Business().BulletinSessionId, first);
    Push(Notice({0}, Rig->Business().BulletinSessionId, 60, "after"));
    ASSERT_TRUE(Serve([&] { return Form->LastBulletinNoticeId == 60; }));
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(SessionEvents, OnlineCountsFromTheServerReachTheWindow)
{
    // What the hidden host window does with the Login server's user number.
    Rig->Events->OnLoginUserNumNotify = [](uint32_t Count) { SetPlatformOnlineCount(int32_t(Count)); };
    ASSERT_TRUE(LogIn("demo"));
    // the demo's number arrives right after the log-in, before the window
    ASSERT_TRUE(Serve([&] { return PendingServerOnlineCount == 2480; }));
    CreateMainWindow();
    EXPECT_EQ(Form->TotalUserCountLabel->Caption(), "2480");
    Push(kit::MakeOut<zu::TLoginUserNumNotifyPacket>([](zu::TLoginUserNumNotifyPacket &P) { P.UserNum = 3001; }));
    ASSERT_TRUE(Serve([&] { return Form->TotalUserCountLabel->Caption() == "3001"; }));
}

} // namespace
