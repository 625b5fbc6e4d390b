// The main window in the tray and on its way out: the close button and
// Alt+F4 hide it (with the balloon while the option is on), the tray icon
// and its menu bring it back, the system-command filter, the confirmed exit
// with its shut-down order, and the session's end.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "MainEventsKit.h"
#include "MsgBox.h"
#include "NotifyFrm.h"
#include "ZuBulletinPacket.h"
#include "ZuLoginPacket.h"
#include "vcl/Edits.h"
#include "win/WinTray.h"

using namespace vcl;
using namespace mainevents;

namespace {

class TrayAndExit : public MainEventsFixture
{
protected:
    void SetUp() override
    {
        MainEventsFixture::SetUp();
        ASSERT_TRUE(LogIn("demo"));
        CreateMainWindow();
        ASSERT_TRUE(Serve([&] { return Rig->Business().BulletinSessionId != 0; }));
        Form->ShowPage(pkCardTableRoom, "", true);
        Events.clear();
    }
    win::TTrayIconInfo Tray()
    {
        std::vector<win::TTrayIconInfo> icons = win::HeadlessTrayIcons();
        return icons.empty() ? win::TTrayIconInfo{} : icons[0];
    }
    void SysCommand(win::HWND To, win::WPARAM Command)
    {
        win::PostMessageA(To, win::WM_SYSCOMMAND, Command, 0);
        Pump();
    }
};

const char *const BalloonText = "平台已经缩小到托盘区域，单击此图标可以再次打开！\r"
                                "(关闭此提示请在\"托盘菜单->系统设置\"中更改设置)";

TEST_F(TrayAndExit, TheTrayMenuHoldsItsItemsInOrder)
{
    ASSERT_TRUE(Form->TrayIcon->Visible());
    EXPECT_EQ(Form->TrayIcon->PopupMenu(), Form->TrayPopupMenu);
    std::vector<std::string> captions;
    for (int i = 0; i < Form->TrayPopupMenu->Items()->Count(); ++i)
        captions.push_back(Form->TrayPopupMenu->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"系统设置(&C)", "-", "显示窗口(&S)", "隐藏窗口(&H)", "-",
                                                  "退出程序(&X)"}));
    TMenuItem *settings = Form->TrayPopupMenu->Items()->Items(0);
    ASSERT_EQ(settings->Count(), 1);
    EXPECT_EQ(settings->Items(0), Form->DisplayCloseHintItem);
    EXPECT_EQ(Form->DisplayCloseHintItem->Caption(), "显示关闭窗口提示(&H)");
}

TEST_F(TrayAndExit, CloseButtonAndAltF4HideToTheTrayWithTheBalloonWhileTheOptionIsOn)
{
    struct Case
    {
        const char *What;
        bool Hint;
        std::function<void()> Close;
    } cases[] = {
        {"close button, hint on", true, [&] { Form->OXWindow->OnClickCloseBtn(Form->OXWindow); }},
        {"Alt+F4, hint on", true, [&] { SysCommand(Form->Handle(), win::SC_CLOSE); }},
        {"Close(), hint off", false, [&] { Form->Close(); }},
        {"Alt+F4, hint off", false, [&] { SysCommand(Form->Handle(), win::SC_CLOSE); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        HvUserConfigMgr->SetDisplayCloseHint(c.Hint);
        Form->SetHallVisible(true);
        const int balloons = Tray().Balloons;
        Events.clear();
        c.Close();
        Pump();
        EXPECT_FALSE(Form->Visible());
        EXPECT_FALSE(Form->ExitConfirmed);
        EXPECT_FALSE(Quitting);
        EXPECT_EQ(Events, std::vector<std::string>{"page hidden"});
        EXPECT_EQ(Tray().Balloons, balloons + (c.Hint ? 1 : 0));
        if (c.Hint) {
            EXPECT_EQ(Tray().InfoTitle, "提示信息");
            EXPECT_EQ(Tray().Info, BalloonText);
            EXPECT_EQ(Tray().InfoTimeout, 5000u);
        }
        // the tray menu offers to show it again, not to hide it
        EXPECT_TRUE(Form->TrayPopShowItem->Enabled());
        EXPECT_FALSE(Form->TrayPopHideItem->Enabled());
    }
}

TEST_F(TrayAndExit, WithoutANotificationServiceTheCloseHintShowsInTheClientsOwnNotice)
{
    auto notices = [] {
        std::vector<TNotifyForm *> out;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)); n && n->Visible())
                out.push_back(n);
        return out;
    };
    win::SetHeadlessTrayBalloons(false);
    HvUserConfigMgr->SetDisplayCloseHint(true);
    Form->OXWindow->OnClickCloseBtn(Form->OXWindow);
    Pump();
    EXPECT_FALSE(Form->Visible());
    std::vector<TNotifyForm *> shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    TNotifyForm *notice = shown[0];
    EXPECT_EQ(notice->Notifier()->GetText(), std::string("提示信息\r") + BalloonText);
    // topmost, sliding up into the work area's bottom-right corner
    EXPECT_TRUE(win::GetWindowLongPtrA(notice->Handle(), win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
    for (int n = 0; n < 40 && notice->AnimateTimer->Enabled(); ++n)
        Advance(TNotifyForm::AnimateInterval);
    const TRect work = Screen->WorkAreaRect();
    EXPECT_EQ(notice->Left() + notice->Width(), work.Right - TNotifyForm::Margin);
    EXPECT_EQ(notice->Top() + notice->Height(), work.Bottom - TNotifyForm::Margin);
    EXPECT_EQ(notice->Height(), TNotifyForm::NoticeHeight);
    // it slides away by itself on the clock
    Advance(TNotifyForm::CloseInterval);
    EXPECT_EQ(notice->Direction(), 1);
    for (int n = 0; n < 40 && !notices().empty(); ++n)
        Advance(TNotifyForm::AnimateInterval);
    EXPECT_TRUE(notices().empty());

    // with the option off nothing shows
    Form->SetHallVisible(true);
    HvUserConfigMgr->SetDisplayCloseHint(false);
    Form->OXWindow->OnClickCloseBtn(Form->OXWindow);
    Pump();
    EXPECT_TRUE(notices().empty());
    // and where the desktop shows balloons, the notice is not needed
    win::SetHeadlessTrayBalloons(true);
    Form->SetHallVisible(true);
    HvUserConfigMgr->SetDisplayCloseHint(true);
    Form->OXWindow->OnClickCloseBtn(Form->OXWindow);
    Pump();
    EXPECT_TRUE(notices().empty());
}

// The notice that stands in for the balloon points the user to the tray
// icon: where the tray put the icon in the notice's corner, the notice
// stands above it instead of covering it.
TEST_F(TrayAndExit, TheCloseHintNoticeStandsBesideTheTrayIconNotOverIt)
{
    win::SetHeadlessTrayBalloons(false);
    HvUserConfigMgr->SetDisplayCloseHint(true);
    const TRect work = Screen->WorkAreaRect();
    const win::RECT icon{work.Right - 40, work.Bottom - 30, work.Right - 16, work.Bottom - 6};
    ASSERT_TRUE(win::SetHeadlessTrayIconRect(Form->TrayIcon->Handle(), TTrayIcon::IconId, icon));
    Form->OXWindow->OnClickCloseBtn(Form->OXWindow);
    Pump();
    TNotifyForm *notice = LastNotice(true);
    ASSERT_NE(notice, nullptr);
    for (int n = 0; n < 40 && notice->AnimateTimer->Enabled(); ++n)
        Advance(TNotifyForm::AnimateInterval);
    const TRect at(notice->Left(), notice->Top(), notice->Left() + notice->Width(),
                   notice->Top() + notice->Height());
    EXPECT_EQ(at.Height(), TNotifyForm::NoticeHeight);
    EXPECT_TRUE(at.Bottom <= icon.top || at.Right <= icon.left) << "the notice covers the tray icon";
    EXPECT_EQ(at.Bottom, icon.top - TNotifyForm::Margin);
    EXPECT_GE(at.Top, work.Top);
    EXPECT_EQ(at.Right, work.Right - TNotifyForm::Margin);
}

// Every notice keeps clear of the tray icon where the tray stands in the
// notices' corner and the work area does not leave it out (a server's
// broadcast after the log-in, the forced log-out's notice): one over the
// icon would take the player's right click, and the menu would not open.
// Notices that come together stack above the icon without covering one
// another; once the icon is gone from the tray they stand in the corner.
TEST_F(TrayAndExit, NoticesStandClearOfTheTrayIcon)
{
    // (the demo server's broadcast after the log-in goes first)
    for (int i = Screen->FormCount() - 1; i >= 0; --i)
        if (auto *n = dynamic_cast<TNotifyForm *>(Screen->Forms(i)))
            delete n;
    const TRect work = Screen->WorkAreaRect();
    const win::RECT icon{work.Right - 40, work.Bottom - 24, work.Right - 16, work.Bottom};
    ASSERT_TRUE(win::SetHeadlessTrayIconRect(Form->TrayIcon->Handle(), TTrayIcon::IconId, icon));
    std::vector<TNotifyForm *> shown{ShowBroadcastNotify("欢迎来到游戏大厅！"), ShowForceOfflineNotify("")};
    for (int n = 0; n < 40 && (shown[0]->AnimateTimer->Enabled() || shown[1]->AnimateTimer->Enabled()); ++n)
        Advance(TNotifyForm::AnimateInterval);
    std::vector<TRect> at;
    for (TNotifyForm *notice : shown)
        at.push_back(
            TRect(notice->Left(), notice->Top(), notice->Left() + notice->Width(), notice->Top() + notice->Height()));
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at[i].Height(), TNotifyForm::NoticeHeight);
        EXPECT_TRUE(at[i].Bottom <= icon.top || at[i].Right <= icon.left) << "the notice covers the tray icon";
        EXPECT_EQ(at[i].Right, work.Right - TNotifyForm::Margin);
        EXPECT_GE(at[i].Top, work.Top);
    }
    EXPECT_EQ(at[0].Bottom, icon.top - TNotifyForm::Margin);
    EXPECT_EQ(at[1].Bottom, at[0].Top) << "the second notice stands on the first";
    for (TNotifyForm *notice : shown)
        delete notice;

    // the icon gone from the tray: the corner is free again
    Form->TrayIcon->SetVisible(false);
    TNotifyForm *corner = ShowBroadcastNotify("今晚八点有新手赛。");
    for (int n = 0; n < 40 && corner->AnimateTimer->Enabled(); ++n)
        Advance(TNotifyForm::AnimateInterval);
    EXPECT_EQ(corner->Top() + corner->Height(), work.Bottom - TNotifyForm::Margin);
    delete corner;
}

TEST_F(TrayAndExit, TrayIconAndMenuItemsShowAndHideTheWindow)
{
    Form->TrayPopHideItem->Click();
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(Form->TrayPopShowItem->Enabled());
    Form->TrayPopShowItem->Click();
    EXPECT_TRUE(Form->Visible());
    EXPECT_FALSE(Form->TrayPopShowItem->Enabled());
    EXPECT_TRUE(Form->TrayPopHideItem->Enabled());

    // a left click on the icon brings the hidden window back; the right
    // button does not
    Form->TrayPopHideItem->Click();
    ASSERT_TRUE(win::InjectTrayMouse(Form->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_RBUTTONDOWN));
    Pump();
    EXPECT_FALSE(Form->Visible());
    ASSERT_TRUE(win::InjectTrayMouse(Form->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_LBUTTONDOWN));
    Pump();
    EXPECT_TRUE(Form->Visible());
    EXPECT_EQ(win::GetForegroundWindow(), Form->Handle());
    EXPECT_EQ(Events, (std::vector<std::string>{"page hidden", "page shown", "page hidden", "page shown"}));
}

TEST_F(TrayAndExit, CloseHintItemFollowsTheOptionAndStoresIt)
{
    HvUserConfigMgr->SetDisplayCloseHint(false);
    Form->TrayPopupMenuPopup(Form->TrayPopupMenu);
    EXPECT_FALSE(Form->DisplayCloseHintItem->Checked());
    Form->DisplayCloseHintItem->Click(); // checks itself, then stores
    EXPECT_TRUE(Form->DisplayCloseHintItem->Checked());
    EXPECT_TRUE(HvUserConfigMgr->DisplayCloseHint());
    Form->DisplayCloseHintItem->Click();
    EXPECT_FALSE(HvUserConfigMgr->DisplayCloseHint());
    // stored at once: a fresh manager reads it
    THvUserConfigMgr fresh;
    fresh.SetUserId(HvUserConfigMgr->UserId());
    fresh.Load();
    EXPECT_FALSE(fresh.DisplayCloseHint());
}

TEST_F(TrayAndExit, SystemCommandsOfTheApplicationWindowReachTheMainWindow)
{
    HvUserConfigMgr->SetDisplayCloseHint(false);
    // minimize and restore of the application stay the application's
    SysCommand(Application->Handle(), win::SC_MINIMIZE);
    EXPECT_TRUE(Application->IsMinimized());
    SysCommand(Application->Handle(), win::SC_RESTORE);
    EXPECT_FALSE(Application->IsMinimized());
    EXPECT_TRUE(Form->Visible());
    // any other goes to the main window: a close hides it to the tray
    SysCommand(Application->Handle(), win::SC_CLOSE);
    EXPECT_FALSE(Form->Visible());
    Form->SetHallVisible(true);

    // another form's own system commands stay its own
    TForm *other = NewForm();
    other->Show();
    Pump();
    SysCommand(other->Handle(), win::SC_CLOSE);
    EXPECT_FALSE(other->Visible());
    EXPECT_TRUE(Form->Visible());
}

TEST_F(TrayAndExit, MinimizeButtonMinimizesTheApplication)
{
    Form->OXWindow->OnClickMinBtn(Form->OXWindow);
    EXPECT_TRUE(Application->IsMinimized());
    EXPECT_TRUE(Form->TrayPopShowItem->Enabled());
    Form->TrayPopShowItem->Click();
    EXPECT_FALSE(Application->IsMinimized());
}

TEST_F(TrayAndExit, AnsweringNoLeavesTheWindowAsItWas)
{
    Answer = mrNo;
    Form->ExitAction->Execute();
    Pump();
    EXPECT_EQ(Events, std::vector<std::string>{"ask 确实要退出平台? type " + std::to_string(int(mtConfirmation)) +
                                               " buttons " + std::to_string(mbYesNo) + " focus 1 seconds 0"});
    EXPECT_TRUE(Form->Visible());
    EXPECT_FALSE(Form->ExitConfirmed);
    EXPECT_FALSE(Quitting);
    EXPECT_EQ(Sent(zu::TLoginLogOutPacket::Command), 0);
}

TEST_F(TrayAndExit, ConfirmedExitShutsDownInItsOrder)
{
    // from the tray menu's Exit
    Form->TrayPopExitItem->Click();
    EXPECT_TRUE(Form->ExitConfirmed);
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(Quitting);
    ASSERT_GE(Events.size(), 1u);
    EXPECT_EQ(Events[0].rfind("ask 确实要退出平台?", 0), 0u);
    const std::vector<std::string> rest(Events.begin() + 1, Events.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"page hidden", "quit page https://127.0.0.1/closead.html",
                                              "wait", "wait", "wait", "wait", "wait", "wait", "wait", "wait",
                                              "wait", "wait", "boss key", "page closed"}));
    EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr);
    EXPECT_GT(Sent(zu::TLoginLogOutPacket::Command), 0);
    EXPECT_GT(Sent(zu::TBulletinLogOutPacket::Command), 0);

    // the close runs once: a second Exit or close does nothing more
    Events.clear();
    Form->ExitAction->Execute();
    Form->Close();
    Pump();
    EXPECT_TRUE(Events.empty());
}

const std::vector<std::string> Waits(10, "wait");

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts)
{
    std::vector<std::string> all;
    for (const auto &part : Parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The quit page stands in a loop of its own with the hall hidden, and the
// tray still answers there. Once the player said Yes the exit is under way:
// the tray's Exit asks nothing again and starts no second exit, and neither
// the icon nor the menu brings the hall back.
TEST_F(TrayAndExit, TheTrayStartsNothingWhileTheQuitPageStands)
{
    bool hallShown = false;
    int pages = 0;
    Form->ShowQuitPage = [&](const std::string &Url) {
        Events.push_back("quit page " + Url);
        if (++pages > 1)
            return; // a second exit's own quit page
        Form->TrayPopShowItem->Click();
        win::InjectTrayMouse(Form->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_LBUTTONDOWN);
        Pump();
        hallShown = Form->Visible();
        Form->Close();
        Pump();
        Form->TrayPopExitItem->Click();
    };
    Form->TrayPopExitItem->Click();
    EXPECT_FALSE(hallShown);
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(Form->ExitConfirmed);
    EXPECT_TRUE(Quitting);
    ASSERT_GE(Events.size(), 1u);
    EXPECT_EQ(Events[0].rfind("ask 确实要退出平台?", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(Events.begin() + 1, Events.end()),
              Join({{"page hidden", "quit page https://127.0.0.1/closead.html"}, Waits, {"boss key", "page closed"}}));
}

// The tray's Exit clicked while the question itself stands asks nothing
// more: the box on screen is the answer to it, and one exit runs.
TEST_F(TrayAndExit, TheTraysExitWhileTheQuestionStandsAsksNothingMore)
{
    int asked = 0;
    Form->AskMessage = [&](const std::string &Msg, TMsgDlgType, TMsgDlgButtons, int, int) {
        Events.push_back("ask " + Msg);
        if (++asked == 1)
            Form->TrayPopExitItem->Click();
        return Answer;
    };
    Form->TrayPopExitItem->Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Quitting);
    EXPECT_EQ(Events, Join({{"ask 确实要退出平台?", "page hidden", "quit page https://127.0.0.1/closead.html"},
                            Waits,
                            {"boss key", "page closed"}}));
}

// From the player's Yes on the player's other windows go with the hall
// (a dialog left open, say):
// nothing of the session stands over the quit page.
TEST_F(TrayAndExit, TheExitTakesThePlayersOtherWindowsWithTheHall)
{
    std::unique_ptr<TForm> dialog(CreateForm<TForm>(nullptr));
    dialog->SetBounds(100, 100, 300, 200);
    dialog->Show();
    Pump();
    bool shownAtQuitPage = true;
    Form->ShowQuitPage = [&](const std::string &Url) {
        Events.push_back("quit page " + Url);
        shownAtQuitPage = dialog->Visible();
    };
    Form->TrayPopExitItem->Click();
    EXPECT_TRUE(Quitting);
    EXPECT_FALSE(shownAtQuitPage);
    EXPECT_FALSE(dialog->Visible());
}

// A question that fails (its box could not be made) leaves no exit half
// begun: the next Exit asks again, and its Yes ends the client.
TEST_F(TrayAndExit, AFailedQuestionLeavesTheNextExitAsking)
{
    int asked = 0;
    Form->AskMessage = [&](const std::string &Msg, TMsgDlgType, TMsgDlgButtons, int, int) {
        Events.push_back("ask " + Msg);
        if (++asked == 1)
            throw Exception("the box failed");
        return Answer;
    };
    try {
        Form->ExitAction->Execute();
    } catch (const Exception &) {
        // where the action lets it through
    }
    EXPECT_FALSE(Form->ExitAsking);
    EXPECT_FALSE(Form->ExitUnderWay);
    Form->TrayPopExitItem->Click();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Quitting);
}

// The player's focus sits in a page (a box of the room he typed into) when
// the exit hides the window and takes the pages away: the shut-down runs to
// its end without a word on the error output.
TEST_F(TrayAndExit, FocusInAPageDoesNotStopTheExit)
{
    TBaseFrame *page = Form->PageOf(pkCardTableRoom);
    ASSERT_NE(page, nullptr);
    auto *box = new TEdit(page);
    box->SetParent(page);
    Form->SetActiveControl(box);
    ASSERT_EQ(Form->ActiveControl(), box);
    const std::string before = Application->LastExceptionText();

    Form->ExitAction->Execute();
    EXPECT_TRUE(Quitting);
    EXPECT_EQ(Application->LastExceptionText(), before);
    EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr);
    EXPECT_EQ(Form->PageOf(pkHomepage), nullptr);
    EXPECT_GT(Sent(zu::TLoginLogOutPacket::Command), 0);
}

// The tray's exit question and a question of the room page stand one over
// the other when the page closes (its connection dropped): the page's
// question ends as No, the exit question stays and does what the player
// answers.
struct TrayOverPageRow
{
    const char *Name;
    bool TrayFirst; // the page asks over the tray's question
    int PlayerAnswer;
};

void PrintTo(const TrayOverPageRow &Row, std::ostream *Os)
{
    *Os << Row.Name;
}

class TrayAndAPageQuestion : public TrayAndExit, public ::testing::WithParamInterface<TrayOverPageRow>
{
};

TEST_P(TrayAndAPageQuestion, ThePageClosingLeavesTheExitQuestionToThePlayer)
{
    const TrayOverPageRow &row = GetParam();
    const char *const pageText = "您已经进入一个游戏房间，是否退出？";
    const char *const trayText = "确实要退出平台?";
    // the window's real question
    Form->AskMessage = [](const std::string &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, int FocusIndex,
                          int Seconds) { return MsgDlg(Msg, Type, Buttons, FocusIndex, Seconds); };
    TBaseFrame *page = Form->PageOf(pkCardTableRoom);
    ASSERT_NE(page, nullptr);
    auto standing = [](const std::string &Text) -> TMessageForm * {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *b = dynamic_cast<TMessageForm *>(Screen->Forms(i));
                b && b->Visible() && b->ModalResult == mrNone && b->Message->Caption() == Text)
                return b;
        return nullptr;
    };
    int pageAnswer = -1, turns = 0, closedAt = 0;
    bool asked = false, closed = false, trayStayed = false, answered = false;
    auto askPage = [&] {
        const TPageWait wait(page);
        pageAnswer = MsgDlgOwner(page, pageText, mtConfirmation, mbYesNo, 0, 0);
    };
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = false;
        if (++turns > 400) {
            Application->Terminate();
            return;
        }
        if (!asked && standing(row.TrayFirst ? trayText : pageText)) {
            asked = true;
            if (row.TrayFirst)
                askPage();
            else
                Form->TrayPopExitItem->Click();
        } else if (asked && !closed && standing(pageText) && standing(trayText)) {
            closed = true;
            closedAt = turns;
            Form->ClosePage(pkCardTableRoom);
            trayStayed = standing(trayText) != nullptr;
        } else if (closed && !answered && turns > closedAt + 3) {
            answered = true;
            if (TMessageForm *box = standing(trayText))
                box->ModalResult = row.PlayerAnswer;
        }
    };
    if (row.TrayFirst)
        Form->TrayPopExitItem->Click();
    else
        askPage();
    Application->OnIdle = nullptr;
    EXPECT_FALSE(Application->Terminated()) << "the questions ran out of turns";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(trayStayed) << "the exit question ended with the page";
    EXPECT_TRUE(answered);
    EXPECT_EQ(pageAnswer, mrNo);
    EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr);
    // the exit does what the player said
    EXPECT_EQ(Quitting, row.PlayerAnswer == mrYes);
    EXPECT_EQ(Form->ExitConfirmed, row.PlayerAnswer == mrYes);
    EXPECT_EQ(Form->Visible(), row.PlayerAnswer != mrYes);
    EXPECT_FALSE(Form->ExitAsking);
}

INSTANTIATE_TEST_SUITE_P(Orders, TrayAndAPageQuestion,
                         ::testing::Values(TrayOverPageRow{"TrayOverThePageYes", false, mrYes},
                                           TrayOverPageRow{"TrayOverThePageNo", false, mrNo},
                                           TrayOverPageRow{"PageOverTheTrayYes", true, mrYes},
                                           TrayOverPageRow{"PageOverTheTrayNo", true, mrNo}),
                         [](const ::testing::TestParamInfo<TrayOverPageRow> &Info) {
                             return std::string(Info.param.Name);
                         });

// A step of the exit that throws is reported and the exit goes on to its
// end: the pages close and the program is told to end.
struct FailingStep
{
    const char *Name;
    std::function<void(TMainForm &)> Break;
    std::vector<std::string> Expected; // the events after the question
};

void PrintTo(const FailingStep &Step, std::ostream *Os)
{
    *Os << Step.Name;
}

class TrayAndExitFailing : public TrayAndExit, public ::testing::WithParamInterface<FailingStep>
{
};

TEST_P(TrayAndExitFailing, AFailingStepIsReportedAndTheExitGoesOn)
{
    GetParam().Break(*Form);
    Form->ExitAction->Execute();
    EXPECT_TRUE(Form->ExitConfirmed);
    EXPECT_TRUE(Quitting);
    EXPECT_EQ(Application->LastExceptionText(), std::string(GetParam().Name) + " failed");
    ASSERT_GE(Events.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(Events.begin() + 1, Events.end()), GetParam().Expected);
    EXPECT_EQ(Form->PageOf(pkCardTableRoom), nullptr);
    EXPECT_GT(Sent(zu::TLoginLogOutPacket::Command), 0);
    EXPECT_GT(Sent(zu::TBulletinLogOutPacket::Command), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TrayAndExitFailing,
    ::testing::Values(
        FailingStep{"quit page",
                    [](TMainForm &F) { F.ShowQuitPage = [](const std::string &) { throw Exception("quit page failed"); }; },
                    Join({{"page hidden"}, Waits, {"boss key", "page closed"}})},
        FailingStep{"boss key",
                    [](TMainForm &F) { F.UnregisterBossKey = [] { throw Exception("boss key failed"); }; },
                    Join({{"page hidden", "quit page https://127.0.0.1/closead.html"}, Waits, {"page closed"}})}),
    [](const ::testing::TestParamInfo<FailingStep> &Info) {
        std::string name = Info.param.Name;
        std::erase(name, ' ');
        return name;
    });

TEST_F(TrayAndExit, TheSessionMayEnd)
{
    EXPECT_EQ(win::SendMessageA(Form->Handle(), win::WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(Form->Visible());
}

} // namespace
