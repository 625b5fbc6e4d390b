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
#include "vcl/StdCtrls.h"
#include "PostedCalls.h"
#include "win/WinDialogs.h"
#include "win/WinFiles.h"
#include "win/WinMenu.h"
#include "win/WinPresenter.h"
#include "win/WinTray.h"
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

    // The ways the player hides the hall and brings it back: the boss key,
    // the tray icon's left click and the tray menu's items (each through
    // the real input: the tray's own message, the menu's keys).
    enum TWay { wayBossKey, wayTrayClick, wayTrayMenu };
    static const char *WayName(TWay Way)
    {
        return Way == wayBossKey ? "the boss key" : Way == wayTrayClick ? "the tray icon" : "the tray menu";
    }
    void TrayMenu(int Accel)
    {
        ASSERT_TRUE(win::InjectTrayMouse(Main->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_RBUTTONUP));
        Posted.Later([Accel] { win::InputKeyPress(Accel); });
        Pump();
    }
    void HideHall(TWay Way)
    {
        if (Way == wayBossKey)
            Press('Q', false, false, true);
        else
            TrayMenu('H');
    }
    void ShowHall(TWay Way)
    {
        if (Way == wayBossKey) {
            Press('Q', false, false, true);
        } else if (Way == wayTrayClick) {
            ASSERT_TRUE(win::InjectTrayMouse(Main->TrayIcon->Handle(), TTrayIcon::IconId, win::WM_LBUTTONDOWN));
            Pump();
        } else {
            TrayMenu('S');
        }
    }
    // Our top-level windows as they stand, top first.
    static std::vector<win::HWND> Order(const std::vector<win::HWND> &Of)
    {
        std::vector<win::HWND> order;
        for (const win::HWND h : win::GetTopLevelWindows())
            if (std::find(Of.begin(), Of.end(), h) != Of.end())
                order.push_back(h);
        return order;
    }
    TForm *Modeless(int X, int Y)
    {
        auto *f = CreateForm<TForm>(Main.get());
        f->SetBorderStyle(bsNone);
        f->SetBounds(X, Y, 200, 120);
        f->Show();
        Pump();
        return f;
    }

    std::string OldDir;
    kit::PostedCalls Posted;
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

// Windows standing over the hall go with it and come back over it in the
// order they stood, whichever way the hall comes back, with the keyboard
// where it was.
TEST_F(BossKey, TheWindowsComeBackOverTheHallInTheirOrder)
{
    RegisterBossKey();
    Main->InitTrayIcon();
    Main->SetBounds(0, 0, 800, 600);
    TForm *lower = Modeless(100, 100);
    TForm *upper = Modeless(200, 150);
    const std::vector<win::HWND> ours{Main->Handle(), lower->Handle(), upper->Handle()};
    const std::vector<win::HWND> before{upper->Handle(), lower->Handle(), Main->Handle()};
    ASSERT_EQ(Order(ours), before);
    const struct
    {
        TWay Hide, Show;
    } ways[] = {{wayBossKey, wayBossKey}, {wayTrayMenu, wayTrayClick}, {wayBossKey, wayTrayMenu}};
    for (const auto &way : ways) {
        SCOPED_TRACE(std::string(WayName(way.Hide)) + ", then " + WayName(way.Show));
        HideHall(way.Hide);
        ASSERT_FALSE(Main->Visible());
        EXPECT_FALSE(win::IsWindowVisible(lower->Handle()));
        EXPECT_FALSE(win::IsWindowVisible(upper->Handle()));
        ShowHall(way.Show);
        ASSERT_TRUE(Main->Visible());
        EXPECT_EQ(Order(ours), before) << "a window came back under the hall";
        // where the lower window alone stands, a click finds it
        EXPECT_EQ(win::WindowFromPoint(win::POINT{110, 110}), lower->Handle());
        EXPECT_EQ(win::GetActiveWindow(), upper->Handle());
    }
}

// A drop-down list open as the hall hides ends with the hide and stays away:
// it does not stand over the hall again, closed, to take a stray click.
TEST_F(BossKey, ADroppedListEndsWithTheHideAndStaysAway)
{
    RegisterBossKey();
    auto *box = new TComboBox(Main.get());
    box->SetStyle(csDropDownList);
    box->SetBounds(20, 200, 150, 21);
    for (const char *name : {"all", "alice", "bob"})
        box->Items()->Add(name);
    box->SetParent(Main.get());
    box->SetItemIndex(0);
    Pump();
    Click(box, 150 - 8, 10);
    ASSERT_TRUE(box->DroppedDown());
    win::RECT list{};
    win::GetWindowRect(box->ListHandle(), &list);
    Press('Q', false, false, true);
    EXPECT_FALSE(box->DroppedDown());
    Press('Q', false, false, true);
    ASSERT_TRUE(Main->Visible());
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_FALSE(win::IsWindowVisible(box->ListHandle())) << "the closed list came back over the hall";
    win::InputClick(list.left + 10, list.bottom - 4);
    Pump();
    EXPECT_EQ(box->ItemIndex(), 0) << "a click where the list stood chose a row";
}

// A question asked before the hide, or by the hall on its own while it is
// away: whichever way the hall comes back, the question has the keyboard and
// everything under it is blocked, the hall and the windows that were away
// too; Escape answers it, and then they are given back.
TEST_F(BossKey, TheQuestionHasTheKeyboardAndBlocksTheHallWhicheverWayItComesBack)
{
    RegisterBossKey();
    Main->InitTrayIcon();
    constexpr TMsgDlgButtons Yes = 1u << mbYes, No = 1u << mbNo, Ok = 1u << mbOK;
    auto questionBox = [] {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<TMessageForm *>(Screen->Forms(i)); f && f->FormState() & fsModal)
                return f->Handle();
        return win::HWND{};
    };
    for (const bool askedAway : {false, true})
        for (const TWay hide : {wayBossKey, wayTrayMenu})
            for (const TWay show : {wayBossKey, wayTrayClick, wayTrayMenu}) {
                SCOPED_TRACE(std::string(askedAway ? "asked while away" : "asked before the hide") + "; hidden by " +
                             WayName(hide) + ", back by " + WayName(show));
                ShowMessageInfo(Main.get(), "系统广播", mtInformation, Ok, 0, 0);
                Pump();
                const win::HWND notice = win::GetActiveWindow();
                win::HWND box = nullptr;
                bool awayWithHall = false, blocked = false, keyboard = false;
                if (askedAway)
                    HideHall(hide);
                Posted.Later([&] {
                    box = questionBox();
                    if (!askedAway)
                        HideHall(hide);
                    awayWithHall = !Main->Visible() && !win::IsWindowVisible(box) && !win::IsWindowVisible(notice);
                    ShowHall(show);
                    keyboard = win::GetActiveWindow() == box && win::IsWindowVisible(box);
                    blocked = !win::IsWindowEnabled(Main->Handle()) && !win::IsWindowEnabled(notice);
                    win::InputKeyPress(win::VK_ESCAPE);
                    // served inside the loop only where the key did not answer it
                    Posted.Later([&] {
                        if (TCustomForm *f = questionBox() ? dynamic_cast<TCustomForm *>(FindControl(questionBox()))
                                                           : nullptr)
                            f->ModalResult = mrYes;
                    });
                });
                const int result = ShowMessageDlg(Main.get(), "确实要退出平台?", mtConfirmation, Yes | No, 1, 0);
                EXPECT_NE(box, nullptr);
                EXPECT_TRUE(awayWithHall) << "the question stood on the desktop without the hall";
                EXPECT_TRUE(keyboard) << "the keyboard is not on the question";
                EXPECT_TRUE(blocked) << "the hall or a window away with it takes input under the question";
                EXPECT_EQ(result, mrNo) << "Escape did not answer the question";
                EXPECT_TRUE(win::IsWindowEnabled(Main->Handle()));
                EXPECT_TRUE(win::IsWindowEnabled(notice));
                Main->SetHallVisible(true);
                win::DestroyWindow(notice);
                Pump();
            }
}

// What the hall shows on its own while it is away (a page's drop message)
// waits with it and comes back on top, with the keyboard, over a box hidden
// with the hall too; what the player opens from the tray shows at once.
TEST_F(BossKey, WhatTheHallShowsWhileAwayWaitsAndComesBackOnTop)
{
    RegisterBossKey();
    Main->InitTrayIcon();
    const std::string drop = "与棋牌服务器连接中断！请重新进入房间！";
    auto dropBox = [] {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto *f = dynamic_cast<TMessageInfoForm *>(Screen->Forms(i)); f && f->Visible())
                return f->Handle();
        return win::HWND{};
    };
    // alone
    Press('Q', false, false, true);
    ShowInfoMsgOwner(Main.get(), drop, 10);
    Pump();
    win::HWND message = dropBox();
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(win::IsWindowVisible(message)) << "the drop message stood alone on the desktop";
    Press('Q', false, false, true);
    EXPECT_TRUE(win::IsWindowVisible(message));
    EXPECT_EQ(win::GetActiveWindow(), message);
    win::InputKeyPress(win::VK_RETURN);
    Pump();
    EXPECT_FALSE(win::IsWindowVisible(message));

    // over a platform box that went with the hall
    win::HWND dialog = nullptr;
    bool waited = false, onTop = false, keyboard = false, boxNext = false;
    Posted.Later([&] {
        dialog = win::GetActiveDialog();
        Press('Q', false, false, true);
        ShowInfoMsgOwner(Main.get(), drop, 10);
        Pump();
        message = dropBox();
        waited = message && !win::IsWindowVisible(message) && !win::IsWindowVisible(dialog);
        Press('Q', false, false, true);
        onTop = Order({message, dialog, Main->Handle()}) == std::vector<win::HWND>{message, dialog, Main->Handle()};
        keyboard = win::GetActiveWindow() == message;
        win::InputKeyPress(win::VK_RETURN);
        Posted.Later([&] {
            boxNext = win::GetActiveWindow() == dialog;
            win::InputKeyPress(win::VK_ESCAPE);
        });
    });
    const int answer = Application->MessageBox("发送内容不能为空！", "提示", win::MB_OKCANCEL);
    EXPECT_TRUE(waited) << "the drop message stood alone on the desktop";
    EXPECT_TRUE(onTop) << "the drop message came back under the box";
    EXPECT_TRUE(keyboard);
    EXPECT_TRUE(boxNext) << "the box did not get the keyboard after the message";
    EXPECT_EQ(answer, win::IDCANCEL);

    // the player's own question from the tray shows at once, the hall away
    // (a drop while it stands is the hall's own again: it waits)
    bool shownAtOnce = false, dropWaited = false, backBlocked = false, questionNext = false;
    Main->AskMessage = [&](const std::string &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, int FocusIndex,
                           int Seconds) {
        Posted.Later([&] {
            const win::HWND question = win::GetActiveWindow();
            shownAtOnce = question && question != Main->Handle() && win::IsWindowVisible(question) && !Main->Visible();
            ShowInfoMsgOwner(Main.get(), drop, 10);
            Pump();
            message = dropBox();
            dropWaited = message && !win::IsWindowVisible(message);
            Press('Q', false, false, true);
            fprintf(stderr, "DBG active=%p msg=%p q=%p main=%p vis=%d en=%d order:", (void*)win::GetActiveWindow(), (void*)message, (void*)question, (void*)Main->Handle(), win::IsWindowVisible(question), win::IsWindowEnabled(Main->Handle()));
            for (auto h : Order({message, question, Main->Handle()})) fprintf(stderr, " %p", (void*)h);
            fprintf(stderr, "\n");
            backBlocked = win::GetActiveWindow() == message && win::IsWindowVisible(question) &&
                          Order({message, question, Main->Handle()}) ==
                              std::vector<win::HWND>{message, question, Main->Handle()} &&
                          !win::IsWindowEnabled(Main->Handle());
            win::InputKeyPress(win::VK_RETURN);
            Posted.Later([&, question] {
                questionNext = win::GetActiveWindow() == question;
                win::InputKeyPress(win::VK_ESCAPE);
            });
        });
        return ShowMessageDlg(Main.get(), Msg, Type, Buttons, FocusIndex, Seconds);
    };
    Press('Q', false, false, true);
    TrayMenu('X');
    EXPECT_TRUE(shownAtOnce) << "the question the player asked for waited with the hall";
    EXPECT_TRUE(dropWaited) << "a drop message stood on the desktop over the player's question";
    EXPECT_TRUE(backBlocked) << "not back in order over the hall, the message with the keyboard";
    EXPECT_TRUE(questionNext);
    EXPECT_TRUE(Main->Visible()) << "Escape on the question exited";
}

} // namespace
