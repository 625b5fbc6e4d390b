// The login gate and the login dialog through the headless presenter: the
// single-instance lock file (its name, its folder, links, a second holder,
// a holder that dies), the gate's refusals, and the dialog's accounts,
// keys and links.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "DemoKeyboardArt.h"
#include "FormsKit.h"
#include "HvConfigMgr.h"
#include "LoginFrm.h"
#include "MessageBoxes.h"
#include "MsgBox.h"
#include "RecordingLauncher.h"
#include "Pump.h"
#include "SysDM.h"
#include "UpdateDM.h"
#include "ZuEncrypt.h"
#include "web/FakeBrowser.h"
#include "win/WinFiles.h"
#include "win/WinInstanceLock.h"

using namespace vcl;
using namespace formstest;

namespace {

// The text's bytes become hex digits between "lock-" and ".lock": 'a' is 0x61 and 'b' is 0x62, so
// "ab" gives 6162. No character of the text itself can then reach the path.
TEST(InstanceLockName, HexOfTheTextWithoutPathCharacters)
{
    EXPECT_EQ(win::InstanceLockFileName("ab"), "lock-6162.lock");
    const std::string evil = win::InstanceLockFileName("../../etc/passwd\n/x");
    EXPECT_EQ(evil.find('/'), std::string::npos);
    EXPECT_EQ(evil.find(".."), std::string::npos);
    // Two digits a byte would make 2000 characters here, so a long text has to be shortened to
    // stay within the usual 255-byte limit for a file name.
    EXPECT_LE(win::InstanceLockFileName(std::string(1000, 'x')).size(), 255u);
}

// Both holders live in one process, so the lock has to tell two lock objects apart and not just
// two processes.
TEST(InstanceLock, SecondHolderRefusedUntilTheFirstLetsGo)
{
    kit::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    win::TInstanceLock first, second;
    EXPECT_EQ(first.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::Acquired);
    EXPECT_EQ(second.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::HeldElsewhere);
    // Another name in the same folder is a separate lock, and an object that was refused once can
    // still be used for a new attempt.
    EXPECT_EQ(second.Acquire(dir.Path(), "Other"), win::TInstanceLockState::Acquired);
    first.Release();
    EXPECT_EQ(second.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::Acquired);
}

// A real second process holds the lock file through flock. The kernel drops such a lock when the
// last descriptor of the open file goes, which a kill brings about without any cleanup code
// running.
TEST(InstanceLock, FreedWhenTheHolderIsKilled)
{
    kit::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    // Built before the fork, because the child must not allocate memory: another thread may have
    // held the heap's lock at the moment of the fork.
    const std::string path = dir.Path() + "/" + win::InstanceLockFileName("Hall");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // only system calls here: the child of a threaded process
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // The child stays here with the lock held until it is killed. Leaving the loop would let a
        // second copy of the test program run on.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the child has tried its lock, so the attempt below cannot come first. With the
    // parent's write end closed, a child that dies early gives a read of 0 bytes instead of an
    // endless wait.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');
    win::TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::HeldElsewhere);
    ::kill(child, SIGKILL); // a crash: nobody unlocks
    // Waiting for the child's end makes sure its descriptors are closed before the next attempt.
    // SIGKILL alone returns before that is certain.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(lock.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::Acquired);
}

// These cases expect Unavailable rather than HeldElsewhere: the lock could not be tried at all,
// which says nothing about another client running.
TEST(InstanceLock, UnsafeFolderOrPlantedLinkIsRefused)
{
    kit::TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    win::TInstanceLock lock;
    EXPECT_EQ(lock.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::Unavailable);
    ::chmod(dir.Path().c_str(), 0755);
    // The target does not exist yet, so an open that followed the link and created its file would
    // leave a visible trace there.
    const std::string target = dir.Path() + "/target";
    ASSERT_EQ(::symlink(target.c_str(), (dir.Path() + "/" + win::InstanceLockFileName("Hall")).c_str()), 0);
    EXPECT_EQ(lock.Acquire(dir.Path(), "Hall"), win::TInstanceLockState::Unavailable);
    EXPECT_FALSE(win::FileExists(win::FromNativePath(target))); // the link was not followed
    EXPECT_EQ(lock.Acquire(dir.Path() + "/missing", "Hall"), win::TInstanceLockState::Unavailable);
}

// Runs the real gate in a temporary install folder, with the administrator and root checks
// replaced by two flags. The install folder, the checks, the configuration managers and the client
// lock outlive a single object, so TearDown has to put them back.
class LoginGate : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        ::chmod(Dir.Path().c_str(), 0755);
        FOldInstall = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        CreateConfigMgrs();
        // The checks read the fields at the time of the call, so a test can change the flags
        // between two gates. They capture this fixture and therefore must be taken out before it
        // goes.
        SetAdminCheck([this] { return IsAdmin; });
        SetRootCheck([this] { return IsRoot; });
    }
    void TearDown() override
    {
        SetAdminCheck(nullptr);
        SetRootCheck(nullptr);
        // A gate that succeeded keeps its lock after it returns, so the lock is given back here
        // for the next test.
        ReleaseClientLock();
        FreeConfigMgrs();
        win::SetInstallDir(FOldInstall);
        FormsFixture::TearDown();
    }
    // Runs the gate; every message box is closed with OK and its text kept,
    // and Step runs while the login dialog shows.
    bool Gate(const std::function<void(TLoginForm &)> &Step = {})
    {
        bool result = false;
        // The gate blocks in the first function while the second runs on idle turns. Step can
        // therefore be called many times for one dialog, and also from inside its own pumping;
        // tests that must act once keep a flag.
        WhileIdle(
            [&] {
                result = RunLoginGate(true);
                return 0;
            },
            [&] {
                // A message box goes first: a turn that answers one does not reach Step.
                if (kit::AnswerOpenMessageBox(Messages, mrOk))
                    return;
                // LoginForm is null before the dialog is made and after it is gone, so it is
                // tested on every turn.
                if (LoginForm && LoginForm->Visible() && Step)
                    Step(*LoginForm);
            });
        return result;
    }

    // The defaults pass both checks: an administrator who is not root.
    bool IsAdmin = true;
    bool IsRoot = false;
    std::vector<std::string> Messages;
    kit::RecordingLauncher Launcher;

private:
    std::string FOldInstall;
};

TEST_F(LoginGate, RefusalsShowTheirMessageAndFail)
{
    // Each row breaks one condition and leaves the others in order, so the message shows which
    // check refused. The root row keeps Admin true for that reason.
    struct Case
    {
        bool OtherRunning, Admin, Root;
        const char *Message;
    } cases[] = {
        {true, true, false, "一台电脑不能运行多个客户端！"},
        {false, false, false, "游戏大厅需要管理员身份，请您以管理员身份运行。\r\n"},
        {false, true, true,
         "游戏大厅不能以 root 身份运行，请以普通管理员用户运行。\r\n如确需以 root 身份运行，请设置环境变量 "
         "GAMEHALL_ALLOW_ROOT=1 后再启动。"},
    };
    for (const Case &c : cases) {
        Messages.clear();
        IsAdmin = c.Admin;
        IsRoot = c.Root;
        // Lives for one round: the lock taken for the first row must be gone before the second
        // row, which expects the administrator message and not the one about a second client.
        win::TInstanceLock other;
        if (c.OtherRunning) {
            // Folder and name must equal those the gate uses, or the two locks would not meet and
            // the gate would go on to the dialog.
            ASSERT_EQ(other.Acquire(Dir.Path(), "ZRBGameClient" + ClientDisplayName),
                      win::TInstanceLockState::Acquired);
        }
        bool shown = false;
        EXPECT_FALSE(Gate([&](TLoginForm &) { shown = true; }));
        EXPECT_FALSE(shown);
        // Comparing the whole list also proves that one refusal shows one message.
        EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(LoginForm, nullptr);
        EXPECT_TRUE(Launcher.Calls.empty());
        // Lets the next round start without a client lock left from this gate.
        ReleaseClientLock();
    }
}

// The gate returns false here as well, because the dialog is cancelled. That the dialog showed and
// no message came is what tells this apart from a refusal.
TEST_F(LoginGate, RootRunsWhenTheSettingAllowsIt)
{
    IsRoot = true;
    ::setenv(AllowRootVariable, "1", 1);
    bool shown = false;
    EXPECT_FALSE(Gate([&](TLoginForm &F) {
        shown = true;
        F.ModalResult = mrCancel;
    }));
    ::unsetenv(AllowRootVariable);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(LoginGate, OkStartsTheReporterWhenPresentAndTheLockStaysHeld)
{
    // without the reporter nothing starts and nothing fails
    EXPECT_TRUE(Gate([](TLoginForm &F) { F.ModalResult = mrOk; }));
    EXPECT_TRUE(Launcher.Calls.empty());
    // the first client holds the lock: another one is refused
    win::TInstanceLock other;
    EXPECT_EQ(other.Acquire(Dir.Path(), "ZRBGameClient" + ClientDisplayName), win::TInstanceLockState::HeldElsewhere);

    // The file's presence in the install folder decides whether the reporter starts. The launcher
    // records the call, so the script itself does not have to run.
    std::ofstream(Dir.File("Tally")) << "#!/bin/sh\n";
    // The second gate runs while this process still holds the lock from the first one: the
    // client's own lock does not count as another client.
    EXPECT_TRUE(Gate([](TLoginForm &F) { F.ModalResult = mrOk; }));
    ASSERT_EQ(Launcher.Calls.size(), 1u);
    EXPECT_EQ(Launcher.Calls[0].Args, std::vector<std::string>{"login"});
    ReleaseClientLock();
    // One release is enough after two successful gates, so the lock is not counted per gate.
    EXPECT_EQ(other.Acquire(Dir.Path(), "ZRBGameClient" + ClientDisplayName), win::TInstanceLockState::Acquired);
}

TEST_F(LoginGate, TheExitButtonEndsTheGate)
{
    // The click pumps and so runs idle turns: it is made once. The dialog
    // ends by itself, long before the idle turns run out.
    bool clicked = false;
    EXPECT_FALSE(Gate([&](TLoginForm &F) {
        // The flag is set before the click, since the click pumps messages and can enter this step
        // again.
        if (!std::exchange(clicked, true)) {
            Click(F.ExitButton, 5, 5);
        }
    }));
    EXPECT_TRUE(clicked);
    // Leaving by the button just makes the gate return false; ending the program is left to the
    // caller. A failed self-update differs, as its test shows.
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(LoginGate, EscapeEndsTheGate)
{
    bool pressed = false;
    EXPECT_FALSE(Gate([&](TLoginForm &F) {
        if (!std::exchange(pressed, true)) {
            // Escape is sent from inside an input field, so it has to reach the dialog even though
            // a child control has the focus.
            F.PasswordEdit->SetFocus();
            Key(win::VK_ESCAPE);
        }
    }));
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(Application->Terminated());
}

// Keys that arrive while the fields are disabled are kept and replayed when the check ends. State
// 1 starts the check, state 3 is a step within it and state 8 ends it.
TEST_F(LoginGate, KeysTypedWhileTheSelfUpdateChecksNeitherEndTheGateNorQuit)
{
    // The player types the account, Tab, the password and Return as soon as
    // the dialog shows, while the hall still checks for its update and every
    // field is disabled: none of it may press 退出. Once the check is done
    // the fields take what was typed, from the account box on.
    TUpdateModule update(nullptr);
    // Replayed from the account box: D types "d", Tab moves on, P types "p", Return adds no text,
    // and Space adds a blank. That gives the account "d" and the password "p ".
    const int keys[] = {'D', win::VK_TAB, 'P', win::VK_RETURN, win::VK_SPACE, win::VK_RETURN};
    bool typed = false;
    bool endedDuringCheck = false;
    std::string account, password;
    bool passwordFocused = false;
    EXPECT_FALSE(Gate([&](TLoginForm &F) {
        if (std::exchange(typed, true))
            return;
        F.UpdateProgress(1, 0, 0, 0, "");
        ASSERT_TRUE(F.Busy());
        for (int k : keys) {
            Key(k);
            // Checked after every key and accumulated, so a result set by one key still counts if
            // a later key changes it.
            endedDuringCheck = endedDuringCheck || F.ModalResult != mrNone || Application->Terminated();
        }
        // With the input fields disabled, focus could fall to this button, and the Space or Return
        // among the keys would then press it.
        EXPECT_FALSE(F.ExitButton->Focused());
        F.UpdateProgress(3, 0, 0, 0, "");
        Key(win::VK_RETURN);
        endedDuringCheck = endedDuringCheck || F.ModalResult != mrNone || Application->Terminated();
        // Ends the busy state; the pump after it delivers the kept keys before the fields are
        // read.
        F.UpdateProgress(8, 0, 0, 0, "");
        Pump();
        // Return found no server to log in to (this dialog has no network)
        account = F.UserNameComboBox->Text();
        password = F.PasswordEdit->GetText();
        const win::HWND edit = F.PasswordEdit->Handle();
        // The focused window may be a child inside the edit's own window, so both forms count as
        // focus in the password field.
        passwordFocused = win::GetFocus() == edit || win::IsChild(edit, win::GetFocus());
        // Set last: it ends the dialog, so the texts have to be copied out before it.
        F.ModalResult = mrCancel;
    }));
    EXPECT_TRUE(typed);
    EXPECT_FALSE(endedDuringCheck);
    EXPECT_EQ(account, "d");
    EXPECT_EQ(password, "p ");
    EXPECT_TRUE(passwordFocused);
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(LoginGate, AFailedSelfUpdateShowsItsErrorAndEndsTheProgram)
{
    bool reported = false;
    EXPECT_FALSE(Gate([&](TLoginForm &F) {
        // State 9 reports a failure. The text argument ends up in the message, while the number 5
        // does not appear there.
        if (!std::exchange(reported, true))
            F.UpdateProgress(9, 0, 0, 5, "disk full");
    }));
    EXPECT_EQ(Messages, std::vector<std::string>{"升级过程中出现错误! \r\n错误提示：disk full"});
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(Launcher.Calls.empty());
}

// Works on the dialog directly, without the gate around it, so a test can look at it between two
// steps. What the dialog reads while it is made, such as the accounts, has to be stored before
// Open.
class LoginDialog : public LoginGate
{
protected:
    void Open()
    {
        Form.reset(CreateForm<TLoginForm>(nullptr));
        Form->Show();
        Pump();
    }
    void TearDown() override
    {
        // The dialog goes first, because the base class then frees the configuration managers it
        // works with.
        Form.reset();
        LoginGate::TearDown();
    }
    std::unique_ptr<TLoginForm> Form;
};

// Accounts are stored in order and carol is the last one with the remember flag, so she is chosen
// over Bob.
TEST_F(LoginDialog, TheLastRememberedAccountIsChosenWithItsStoredDigest)
{
    HvConfigMgr->AddLoginUser("alice", "", false);
    HvConfigMgr->AddLoginUser("Bob", zu::HashPassword("bobpw"), true);
    HvConfigMgr->AddLoginUser("carol", zu::HashPassword("carolpw"), true);
    Open();
    EXPECT_EQ(Form->UserNameComboBox->Items()->Count(), 3);
    EXPECT_EQ(Form->UserNameComboBox->Text(), "carol");
    EXPECT_EQ(Form->ActiveControl(), Form->UserNameComboBox);
    // A fixed mask of six stars, whatever the real length ("carolpw" has seven characters). The
    // log-in works from PasswordDigest, so the mask must not be hashed as if it were typed.
    EXPECT_EQ(Form->PasswordEdit->GetText(), "******");
    EXPECT_EQ(Form->PasswordDigest, zu::HashPassword("carolpw"));
    EXPECT_TRUE(Form->RemPwdCheckBox->Checked());
    EXPECT_FALSE(Form->Busy());
    EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), "请输入账号和密码：");

    struct Case
    {
        const char *Typed;
        std::string Digest;
        bool Remembered;
    } cases[] = {
        {"BOB", zu::HashPassword("bobpw"), true}, // A-Z case ignored
        {"alice", zu::HashPassword(""), false},   // known, password not remembered
        {"dave", zu::HashPassword(""), false},    // a typed new account
    };
    for (const Case &c : cases) {
        Form->UserNameComboBox->SetText(c.Typed);
        // The change handler is called directly, standing in for the event that a player's typing
        // would raise.
        Form->UserNameComboBoxChange(Form->UserNameComboBox);
        EXPECT_EQ(Form->PasswordDigest, c.Digest) << c.Typed;
        EXPECT_EQ(Form->RemPwdCheckBox->Checked(), c.Remembered) << c.Typed;
        EXPECT_EQ(Form->PasswordEdit->GetText(), c.Remembered ? "******" : "") << c.Typed;
    }
    // typing into the password field replaces the stored digest
    Form->UserNameComboBox->SetText("Bob");
    Form->UserNameComboBoxChange(Form->UserNameComboBox);
    Form->PasswordEdit->SetFocus();
    Key('X');
    Pump();
    // Compared with the digest of whatever the field now holds, so the test does not depend on how
    // the key combines with the mask.
    EXPECT_EQ(Form->PasswordDigest, zu::HashPassword(Form->PasswordEdit->GetText()));
    EXPECT_NE(Form->PasswordDigest, zu::HashPassword("bobpw"));
}

TEST_F(LoginDialog, TheSelfUpdateStepsShowInTheStatusLineUntilItIsDone)
{
    Open();
    Form->SetBusy(true);
    // States 2, 4 and 6 show Current and Total as a count once Total is above zero: 1 and 3 give
    // (1/3). State 7 reads Current as a percentage and Text as a name: 40 and "GameHall" give
    // (GameHall: 40%).
    struct Case
    {
        uint8_t State;
        int Current, Total;
        const char *Text;
        const char *Status;
    } cases[] = {
        {1, 0, 0, "", "正在检测升级环境..."},
        // a download state opens before its size is known: no counts yet
        {2, 0, 0, "", "正在下载升级列表..."},
        {2, 0, 3, "", "正在下载升级列表(0/3)..."},
        {2, 1, 3, "", "正在下载升级列表(1/3)..."},
        {3, 0, 0, "", "正在分析升级列表..."},
        {4, 0, 0, "", "正在下载解包程序..."},
        {4, 2, 5, "", "正在下载解包程序(2/5)..."},
        {5, 0, 0, "", "正在更新解包程序..."},
        {6, 0, 0, "", "正在下载升级包..."},
        {6, 7, 9, "", "正在下载升级包(7/9)..."},
        {6, 9, 9, "", "正在下载升级包(9/9)..."},
        // so does the unpacker's run, before its first report
        {7, 0, 0, "", "正在执行更新程序..."},
        {7, 40, 0, "GameHall", "正在执行更新程序(GameHall: 40%)..."},
        {0, 0, 0, "", "正在执行更新程序(GameHall: 40%)..."}, // nothing
    };
    // The rows run in order on one dialog. The last one, state 0, must leave the caption of the
    // row before it, so it cannot be moved.
    for (const Case &c : cases) {
        Form->UpdateProgress(c.State, c.Current, c.Total, 0, c.Text);
        EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), c.Status) << int(c.State);
        EXPECT_TRUE(Form->Busy()) << int(c.State);
        EXPECT_FALSE(Form->LoginButton->Enabled()) << int(c.State);
        EXPECT_TRUE(Form->ProgressBar->Scroll()) << int(c.State);
    }
    // State 8 undoes the whole busy state: prompt, buttons, fields and progress bar.
    Form->UpdateProgress(8, 0, 0, 0, "");
    EXPECT_EQ(Form->LoginTipMsgLabel->Caption(), "请输入账号和密码：");
    EXPECT_FALSE(Form->Busy());
    EXPECT_TRUE(Form->LoginButton->Enabled());
    EXPECT_TRUE(Form->PasswordEdit->Enabled());
    EXPECT_FALSE(Form->ProgressBar->Scroll());
}

TEST_F(LoginDialog, EveryControlLiesInsideTheFrame)
{
    Open();
    // Without a minimum count, an empty frame would pass the loop below without checking anything.
    ASSERT_GT(Form->OXWindow->ControlCount(), 10);
    for (int i = 0; i < Form->OXWindow->ControlCount(); ++i) {
        TControl *c = Form->OXWindow->Controls(i);
        EXPECT_GE(c->Left(), 0) << c->Name();
        EXPECT_GE(c->Top(), 0) << c->Name();
        EXPECT_LE(c->Left() + c->Width(), Form->OXWindow->ClientWidth()) << c->Name();
        EXPECT_LE(c->Top() + c->Height(), Form->OXWindow->ClientHeight()) << c->Name();
    }
}

TEST_F(LoginDialog, ForgettingAnAccountRemovesItAndItsPasswordFromTheFile)
{
    HvConfigMgr->AddLoginUser("alice", zu::HashPassword("a"), true);
    HvConfigMgr->AddLoginUser("bob", zu::HashPassword("b"), true);
    Open();
    // The case differs from the stored "alice", so forgetting must match names the same way as
    // choosing does.
    Form->UserNameComboBox->SetText("ALICE");
    Form->ForgetAccount();
    EXPECT_EQ(Form->UserNameComboBox->Items()->Count(), 1);
    // New managers have to read the file again, which shows that the account left the disk and not
    // just the list in memory.
    FreeConfigMgrs();
    CreateConfigMgrs();
    const TLoginUserAry users = HvConfigMgr->GetLoginUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Name, "bob");
    EXPECT_EQ(users[0].Password, zu::HashPassword("b"));
}

TEST_F(LoginDialog, DeleteOnTheOpenAccountListForgetsTheAccountItPointsAt)
{
    HvConfigMgr->AddLoginUser("alice", zu::HashPassword("a"), true);
    HvConfigMgr->AddLoginUser("bob", zu::HashPassword("b"), true);
    HvConfigMgr->AddLoginUser("carol", zu::HashPassword("c"), false);
    Open();
    Form->UserNameComboBox->SetFocus();
    // closed list: Delete edits the text and forgets nothing
    Key(win::VK_DELETE);
    Pump();
    EXPECT_EQ(HvConfigMgr->GetLoginUsers().size(), 3u);
    // the open list, pointing at bob
    Form->UserNameComboBox->SetDroppedDown(true);
    // The rows follow the stored order: 0 is alice, 1 is bob, 2 is carol.
    Form->UserNameComboBox->SetItemIndex(1);
    Pump();
    ASSERT_TRUE(Form->UserNameComboBox->DroppedDown());
    Key(win::VK_DELETE);
    Pump();
    EXPECT_FALSE(Form->UserNameComboBox->DroppedDown());
    const TLoginUserAry users = HvConfigMgr->GetLoginUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].Name, "alice");
    EXPECT_EQ(users[1].Name, "carol");
    ASSERT_EQ(Form->UserNameComboBox->Items()->Count(), 2);
    // Carol moves up from row 2 to row 1, so the box and the stored list still agree after the
    // removal.
    EXPECT_EQ(Form->UserNameComboBox->Items()->Strings(1), "carol");
    // nothing of bob is left in the box
    EXPECT_EQ(Form->UserNameComboBox->Text(), "");
    EXPECT_EQ(Form->PasswordEdit->GetText(), "");
}

TEST_F(LoginDialog, EnterPressesTheLoginButton)
{
    // No network here: the button remembers the account and stays ready.
    Open();
    Form->UserNameComboBox->SetText("erin");
    Form->PasswordEdit->SetFocus();
    Key('Q');
    Key(win::VK_RETURN);
    Pump();
    const TLoginUserAry users = HvConfigMgr->GetLoginUsers();
    // The account is stored by the press itself, without waiting for a server's answer.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Name, "erin");
    EXPECT_FALSE(Form->Busy());
}

TEST_F(LoginDialog, LinksOpenTheUrlTableAddresses)
{
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nForgetPwd=https://example.test/forget\r\n"
                                           "OnlineHelp=https://example.test/help\r\n"
                                           "RegVip=https://example.test/vip\r\n";
    Open();
    Click(Form->ForgetPwdHyperLabel, 3, 3);
    Click(Form->HelpHyperLabel, 3, 3);
    Click(Form->RegVipButton, 3, 3);
    Pump();
    std::vector<std::string> urls;
    // The address is the last argument of a launch. A launch without arguments becomes an empty
    // entry, so it still shows up as a difference in the list.
    for (const auto &s : Launcher.Calls)
        urls.push_back(s.Args.empty() ? "" : s.Args.back());
    EXPECT_EQ(urls, (std::vector<std::string>{"https://example.test/forget", "https://example.test/help",
                                              "https://example.test/vip"}));
}

TEST_F(LoginDialog, TheAdvertisementLoadsOnceTheDialogIsOnTheScreen)
{
    const std::string ad = "http://127.0.0.1:18080/LoginAd.html";
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nLoginAd=" << ad << "\r\n";
    UseFakeBrowsers({{ad, web::TFakePage{}}});
    // Made by hand instead of through Open, because the test has to look at the state between
    // creation and showing.
    Form.reset(CreateForm<TLoginForm>(nullptr));
    Pump();
    // nothing of the browser engine while the dialog is being made
    EXPECT_FALSE(Form->AdWebBrowser->BrowserCreated());
    EXPECT_EQ(Fake, nullptr);
    // shown, its messages handled: the screen catches up at the next idle turn
    Form->Show();
    Pump();
    EXPECT_FALSE(Form->AdWebBrowser->BrowserCreated());
    // each idle turn leaves a message behind, so the loop's wait ends
    Application->OnIdle = [&](TObject *, bool &Done) {
        // Done set to true lets the loop wait for the next message. The WM_NULL posted below does
        // nothing itself but wakes that wait.
        Done = true;
        win::PostMessageA(Form->Handle(), win::WM_NULL, 0, 0);
    };
    // The count bounds the wait: if no browser comes, the loop ends and the assertion below
    // reports it.
    for (int i = 0; i < kit::PatientRounds && !Form->AdWebBrowser->BrowserCreated(); ++i)
        Application->HandleMessage();
    ASSERT_NE(Fake, nullptr);
    EXPECT_EQ(Fake->LocationURL(), ad);
    EXPECT_TRUE(Form->AdWebBrowser->Visible()); // the page is complete
    EXPECT_FALSE(Form->AdTipLabel->Visible());
    // later idle turns leave the page alone: it loaded once
    for (int i = 0; i < 5; ++i)
        Application->HandleMessage();
    EXPECT_EQ(std::count(Fake->Log.begin(), Fake->Log.end(), "navigate " + ad), 1);
}

// A page that does not load shows neither the engine's error page nor the
// loading note for ever: the area stays blank.
TEST_F(LoginDialog, AnAdvertisementThatDoesNotLoadLeavesTheAreaBlank)
{
    const std::string ad = "http://127.0.0.1:18080/LoginAd.html";
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nLoginAd=" << ad << "\r\n";
    web::TFakePage broken;
    // The server answers, but with an HTTP error status, so this covers a page that fails and not
    // an unreachable address.
    broken.Status = 502;
    UseFakeBrowsers({{ad, broken}});
    Form.reset(CreateForm<TLoginForm>(nullptr));
    Form->Show();
    Application->OnIdle = [&](TObject *, bool &Done) {
        Done = true;
        win::PostMessageA(Form->Handle(), win::WM_NULL, 0, 0);
    };
    // Waits for the first log entry and not just for the browser, since the outcome can be judged
    // once the navigation has been tried.
    for (int i = 0; i < kit::PatientRounds && !(Fake && !Fake->Log.empty()); ++i)
        Application->HandleMessage();
    ASSERT_NE(Fake, nullptr);
    EXPECT_EQ(std::count(Fake->Log.begin(), Fake->Log.end(), "navigate " + ad), 1);
    // the failed load was stopped before any page of the engine's own
    EXPECT_EQ(Fake->LocationURL(), "");
    EXPECT_FALSE(Form->AdWebBrowser->Visible());
    EXPECT_FALSE(Form->AdTipLabel->Visible());
}

} // namespace

namespace {

// Adds the key pictures to the install folder before the dialog is made. Tests then find the keys
// by caption and click them with the mouse like a player.
class LoginKeyboard : public LoginDialog
{
protected:
    void SetUp() override
    {
        LoginDialog::SetUp();
        for (const auto &[name, bytes] : demo::BuildKeyboardPictures()) {
            std::filesystem::create_directories(Dir.Path() + "/Skin/KeyBoard");
            std::ofstream(Dir.Path() + "/Skin/KeyBoard/" + name, std::ios::binary) << bytes;
        }
    }
    TPictureButton *KeyOf(const std::string &Caption)
    {
        // Compares the captions the keys have at this moment, so keys must be looked up again
        // after a click that can change them, such as Shift.
        for (int i = 0; i < TSoftKeyBoradPanel::KeyCount; ++i)
            if (Form->SoftKeyboard->Key(i)->CommCaption() == Caption)
                return Form->SoftKeyboard->Key(i);
        return nullptr;
    }
    void Press(const std::string &Caption)
    {
        TPictureButton *key = KeyOf(Caption);
        // A failed assertion leaves this helper but not the calling test, which goes on with its
        // next step.
        ASSERT_NE(key, nullptr) << Caption;
        Click(key, key->Width() / 2, key->Height() / 2);
    }
};

TEST_F(LoginKeyboard, ThePasswordReceivesExactlyWhatWasClicked)
{
    Open();
    // Taken while the keyboard is hidden; the later checks measure growth against these values and
    // expect a return to exactly them.
    const int height = Form->Height();
    const int checkTop = Form->RemPwdCheckBox->Top();
    ASSERT_NE(Form->SoftKeyboard, nullptr);
    EXPECT_FALSE(Form->SoftKeyboard->Visible());
    EXPECT_EQ(Form->SoftKeyboard->KeyWidth(), 20);

    Click(Form->PasswordEdit, 5, 5);
    ASSERT_TRUE(Form->SoftKeyboard->Visible());
    const int grow = Form->SoftKeyboard->Height();
    // The keyboard is 88 pixels high. The form grows by that amount and the controls below the
    // password field move down by it, so nothing is covered.
    EXPECT_EQ(grow, 4 * 22);
    EXPECT_EQ(Form->Height(), height + grow);
    EXPECT_EQ(Form->RemPwdCheckBox->Top(), checkTop + grow);
    EXPECT_EQ(Form->SoftKeyboard->Top(), Form->PasswordEdit->Top() + Form->PasswordEdit->Height() + 5);
    EXPECT_EQ(Form->SoftKeyboard->Edit(), Form->PasswordEdit);
    EXPECT_EQ(Form->SoftKeyboard->Left() + Form->SoftKeyboard->Width() / 2,
              Form->AdPanel->Left() + Form->AdPanel->Width() / 2);

    // The 4 is typed by mistake on purpose: "demo124" loses its last character to Back, then 3
    // makes "demo123", and Shift with "!" completes "demo123!".
    for (const char *c : {"d", "e", "m", "o", "1", "2", "4", "Back", "3"})
        Press(c);
    Press("Shift");
    Press("!");
    EXPECT_EQ(Form->PasswordEdit->GetText(), "demo123!");
    // Clicks on the keyboard must update the digest just as real typing does, since the digest is
    // what stands for the password.
    EXPECT_EQ(Form->PasswordDigest, zu::HashPassword("demo123!"));

    // the remember box keeps the keyboard; the account box hides it
    Click(Form->RemPwdCheckBox, 3, 3);
    EXPECT_TRUE(Form->SoftKeyboard->Visible());
    Click(Form->UserNameComboBox, 5, 5);
    EXPECT_FALSE(Form->SoftKeyboard->Visible());
    EXPECT_EQ(Form->Height(), height);
    EXPECT_EQ(Form->RemPwdCheckBox->Top(), checkTop);

    // the button shows it and hides it again
    Click(Form->KeyboardButton, 3, 3);
    EXPECT_TRUE(Form->SoftKeyboard->Visible());
    Click(Form->KeyboardButton, 3, 3);
    EXPECT_FALSE(Form->SoftKeyboard->Visible());
    EXPECT_EQ(Form->Height(), height);
}

TEST_F(LoginKeyboard, WithoutPicturesTheKeyboardIsEmptyAndHarmless)
{
    // The pictures go before the dialog is made. The keyboard then has height 0, so showing it
    // leaves the form's size unchanged.
    std::filesystem::remove_all(Dir.Path() + "/Skin/KeyBoard");
    Open();
    const int height = Form->Height();
    Click(Form->PasswordEdit, 5, 5);
    EXPECT_EQ(Form->SoftKeyboard->Height(), 0);
    EXPECT_EQ(Form->Height(), height);
    // Real keys still reach the password field when the on-screen keyboard has nothing to show.
    Key('A');
    EXPECT_EQ(Form->PasswordEdit->GetText(), "a");
}

} // namespace
