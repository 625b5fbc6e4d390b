// The boss key with the main window: registered once the user's settings
// are loaded after the log-in, the key hiding and showing the window, given
// back and stored at the exit; the dialog's key capture; a key the desktop
// refuses (another window holds it) shown off and reported.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BossKeyFrm.h"
#include "ClientUtils.h"
#include "HvConfigMgr.h"
#include "LoginFrm.h"
#include "MainKit.h"
#include "MsgBox.h"
#include "PostedCalls.h"
#include "win/WinDialogs.h"
#include "win/WinFiles.h"
#include "win/WinPresenter.h"
#include "win/WinUser.h"

using namespace vcl;
using namespace maintest;

namespace {

class BossKey : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        OldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Dir.Path()));
        CreateConfigMgrs();
        HvUserConfigMgr->SetUserId(10001);
        HvUserConfigMgr->Load();
        CreateMain();
        CreateBossKeyForm();
        ConnectBossKeyForm();
        Main->Show();
        Pump();
    }
    void TearDown() override
    {
        delete BossKeyForm;
        Main.reset();
        MainForm = nullptr;
        FreeConfigMgrs();
        win::SetInstallDir(OldDir);
        MainFixture::TearDown();
    }
    void Press(int Vk, bool Shift, bool Ctrl, bool Alt)
    {
        win::InputShortCut(Vk, Shift, Ctrl, Alt);
        Pump();
    }
    // The dialog as the tool bar opens it (without its modal loop).
    void ShowDialog()
    {
        BossKeyForm->Show();
        Pump();
        BossKeyForm->EditKey->SetFocus();
        Pump();
    }

    std::string OldDir;
};

TEST_F(BossKey, RegisteredAfterTheLogInTheKeyHidesAndShowsTheHallUntilTheExit)
{
    ASSERT_EQ(GetBossKeyRegistry(), BossKeyForm);
    // nothing before the log-in's call
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());

    RegisterBossKey();
    EXPECT_TRUE(BossKeyForm->Registered);
    EXPECT_TRUE(BossKeyForm->HotKeyActive);
    EXPECT_EQ(BossKeyForm->EditKey->GetText(), "Alt + Q");
    EXPECT_TRUE(BossKeyForm->CheckBoxEnabled->Checked());
    Press('Q', false, false, true);
    EXPECT_FALSE(Main->Visible());
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());
    // a second registration changes nothing
    RegisterBossKey();
    Press('Q', false, false, true);
    EXPECT_FALSE(Main->Visible());
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());

    // the exit gives the key back and stores it
    ASSERT_TRUE(Main->UnregisterBossKey);
    Main->UnregisterBossKey();
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());
    EXPECT_FALSE(BossKeyForm->HotKeyActive);
    // the key is free for another window again
    EXPECT_TRUE(win::RegisterHotKey(Main->Handle(), 9, win::MOD_ALT, 'Q'));
}

TEST_F(BossKey, OnePressBringsBackAMinimisedHall)
{
    RegisterBossKey();
    // minimised by its button, by the close button without a tray, or by a
    // battle game's start: out of sight, and one press shows it
    Application->Minimize();
    Pump();
    ASSERT_TRUE(win::IsIconic(Main->Handle()));
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());
    EXPECT_FALSE(Application->IsMinimized());
    EXPECT_FALSE(win::IsIconic(Main->Handle()));
    // and the next press hides it
    Press('Q', false, false, true);
    EXPECT_FALSE(Main->Visible());
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());
    EXPECT_FALSE(win::IsIconic(Main->Handle()));

    // brought back by the desktop's task list instead: on sight, and the
    // first press hides it
    Application->Minimize();
    Pump();
    win::ShowWindow(Main->Handle(), win::SW_RESTORE);
    Pump();
    Press('Q', false, false, true);
    EXPECT_FALSE(Main->Visible());
}

// A question standing (the client's own box or a platform box) goes with
// the hall, with the modeless box under it, and comes back over the hall in
// its place with the keyboard: Escape then answers it.
TEST_F(BossKey, AStandingQuestionGoesWithTheHallAndComesBackWithTheKeyboard)
{
    RegisterBossKey();
    constexpr TMsgDlgButtons Ok = 1u << mbOK, Yes = 1u << mbYes, No = 1u << mbNo;
    struct Case
    {
        const char *What;
        std::function<int()> Ask;
        std::function<win::HWND()> Box;
        int Expected;
    } cases[] = {
        {"the exit question",
         [&] { return ShowMessageDlg(Main.get(), "确实要退出平台?", mtConfirmation, Yes | No, 1, 0); },
         [] {
             for (int i = Screen->FormCount() - 1; i >= 0; --i)
                 if (auto *f = dynamic_cast<TMessageForm *>(Screen->Forms(i)); f && f->Visible())
                     return f->Handle();
             return win::HWND{};
         },
         mrNo},
        {"a platform box", [] { return Application->MessageBox("发送内容不能为空！", "提示", win::MB_OKCANCEL); },
         [] { return win::GetActiveDialog(); }, win::IDCANCEL},
    };
    for (const Case &c : cases) {
        ShowMessageInfo(Main.get(), "系统广播", mtInformation, Ok, 0, 0);
        Pump();
        const win::HWND info = win::GetActiveWindow();
        kit::PostedCalls posted;
        win::HWND box = nullptr;
        bool hidden = false, back = false, keyboard = false;
        posted.Later([&] {
            box = c.Box();
            Press('Q', false, false, true);
            hidden = !Main->Visible() && !win::IsWindowVisible(box) && !win::IsWindowVisible(info);
            Press('Q', false, false, true);
            back = Main->Visible() && win::IsWindowVisible(box) && win::IsWindowVisible(info);
            keyboard = win::GetActiveWindow() == box;
            win::InputKeyPress(win::VK_ESCAPE);
            // served inside the loop only where the key did not answer it
            posted.Later([&] {
                if (win::IsWindow(box) && win::IsWindowVisible(box))
                    win::DestroyWindow(box);
            });
        });
        const int result = c.Ask();
        EXPECT_NE(box, nullptr) << c.What;
        EXPECT_TRUE(hidden) << c.What << ": left on the desktop without the hall";
        EXPECT_TRUE(back) << c.What << ": not brought back with the hall";
        EXPECT_TRUE(keyboard) << c.What << ": the keyboard is not on the box that holds the loop";
        EXPECT_EQ(result, c.Expected) << c.What;
        // the modeless box answers again once the question went
        EXPECT_EQ(win::GetActiveWindow(), info) << c.What;
        win::InputKeyPress(win::VK_RETURN);
        Pump();
        EXPECT_FALSE(win::IsWindow(info)) << c.What;
    }
}

TEST_F(BossKey, TheDialogTakesTheKeyWithItsModifiersOnly)
{
    RegisterBossKey();
    ShowDialog();
    struct Case
    {
        int Vk;
        bool Shift, Ctrl, Alt;
        const char *Shown;
    } cases[] = {
        {win::VK_F5, true, true, false, "Shift + Ctrl + F5"},
        {win::VK_F5, false, false, false, "无"}, // no modifier: no key
        {win::VK_TAB, false, false, true, "无"}, // not a key the boss key takes
        {'7', false, true, false, "Ctrl + 7"},
        {win::VK_F1 + 23, false, false, true, "Alt + F24"},
        {'B', true, false, true, "Shift + Alt + B"},
    };
    for (const Case &c : cases) {
        Press(c.Vk, c.Shift, c.Ctrl, c.Alt);
        EXPECT_EQ(BossKeyForm->EditKey->GetText(), c.Shown) << c.Shown;
        if (std::string(c.Shown) == "无") {
            EXPECT_EQ(BossKeyForm->Current.Key, 0);
        }
    }
    // typing puts nothing into the box
    win::InjectChar('x');
    Pump();
    EXPECT_EQ(BossKeyForm->EditKey->GetText(), "Shift + Alt + B");

    // OK takes the new key at once
    Click(BossKeyForm->OkButton, 5, 5);
    BossKeyForm->Hide();
    Pump();
    EXPECT_EQ(BossKeyForm->Saved.Key, 'B');
    Press('Q', false, false, true);
    EXPECT_TRUE(Main->Visible());
    Press('B', true, false, true);
    EXPECT_FALSE(Main->Visible());
    Main->SetHallVisible(true);

    // Cancel keeps what was saved
    ShowDialog();
    EXPECT_EQ(BossKeyForm->EditKey->GetText(), "Shift + Alt + B");
    Press(win::VK_F1 + 8, false, true, false);
    Click(BossKeyForm->CancelButton, 5, 5);
    BossKeyForm->Hide();
    EXPECT_EQ(BossKeyForm->Saved.Key, 'B');
    Main->UnregisterBossKey();
    EXPECT_EQ(HvUserConfigMgr->BossKey().Key, 'B');
    EXPECT_EQ(HvUserConfigMgr->BossKey().Shift, 1);
}

// From the player's Yes on the exit runs with the hall hidden: the key
// brings it back neither over the quit page nor during the log-out wait
// (both serve messages, the key's among them).
TEST_F(BossKey, TheKeyBringsNoHallBackOnceTheExitRuns)
{
    RegisterBossKey();
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nCloseAd=https://127.0.0.1/closead.html\r\n";
    Answer = mrYes;
    std::vector<std::string> shownAt;
    int presses = 0;
    const auto pressTwice = [&](const char *Where) {
        for (int i = 0; i < 2; ++i) {
            Press('Q', false, false, true);
            ++presses;
            if (Main->Visible())
                shownAt.push_back(Where);
        }
    };
    Main->ShowQuitPage = [&](const std::string &) { pressTwice("quit page"); };
    bool waited = false;
    SetWaitSleeper([&](uint32_t) {
        if (!waited)
            pressTwice("log-out wait");
        waited = true;
    });
    Main->ExitAction->Execute();
    SetWaitSleeper(nullptr);
    Quitting = false;
    EXPECT_EQ(presses, 4);
    EXPECT_TRUE(Main->ExitUnderWay);
    EXPECT_FALSE(Main->Visible());
    EXPECT_EQ(shownAt, std::vector<std::string>{}) << "the hall came back while the exit ran";
}

TEST_F(BossKey, AKeyTheDesktopRefusesShowsOffAndSaysWhy)
{
    // another window holds Alt+Q
    ASSERT_TRUE(win::RegisterHotKey(Main->Handle(), 3, win::MOD_ALT, 'Q'));
    RegisterBossKey();
    EXPECT_FALSE(BossKeyForm->HotKeyActive);
    EXPECT_EQ(BossKeyForm->StateLabel->Caption(), BossKeyRefusedText);
    // the reason keeps its place above the buttons, as wide as it was laid
    // out (not shrunk to the empty text it had before)
    EXPECT_EQ(BossKeyForm->StateLabel->Width(), 216);
    EXPECT_LE(BossKeyForm->StateLabel->Top() + BossKeyForm->StateLabel->Height(), BossKeyForm->OkButton->Top());
    ShowDialog();
    EXPECT_FALSE(BossKeyForm->CheckBoxEnabled->Checked());
    EXPECT_EQ(BossKeyForm->EditKey->GetText(), "Alt + Q");
    BossKeyForm->Hide();
    // the player's choice is kept for the next start
    Main->UnregisterBossKey();
    EXPECT_EQ(HvUserConfigMgr->BossKey().IsEnable, 1);
}

} // namespace
