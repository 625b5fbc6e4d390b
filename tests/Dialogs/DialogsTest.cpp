// The common dialogs: the message box (platform and class-library forms),
// the file-open dialog and the font dialog, answered by the scripting hook
// and driven by synthetic input through their modal loops.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "GoldenImage.h"
#include "TestUtil.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "PostedCalls.h"
#include "vcl/Forms.h"
#include "vcl/TestFont.h"
#include "win/WinDialogs.h"
#include "win/WinFiles.h"
#include "win/WinMenu.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace win;
using Strings = std::vector<std::string>;

namespace {

// The owner window covers x 100 to 500 and y 100 to 400, so its centre is (300, 250). The centring
// test checks the message box against those two numbers, so a change to the bounds here needs the
// same change there.
class TOwner : public TForm
{
public:
    explicit TOwner(TComponent *Owner) : TForm(Owner)
    {
        SetBorderStyle(bsNone);
        SetBounds(100, 100, 400, 300);
    }
};

// Tests answer a dialog in one of two ways. Script installs a hook that fills in the answer; Later
// queues closures and synthetic input, which the dialog's modal loop runs. Message box, Execute
// and the like block until answered, so either one has to be prepared before the call.
class Dialogs_ : public ::testing::Test
{
protected:
    // The window, input, screen and colour models are reset before the owner form is created, so
    // that the form is built on a known state and not on what an earlier test left.
    void SetUp() override
    {
        ResetThreadWindows();
        SetInputThread(GetCurrentThreadId());
        ResetScreenModel();
        ResetSysColors();
        // The pointer is parked at (5, 5), outside the owner's rectangle, until a test moves it.
        SetCursorPos(5, 5);
        Application->Initialize();
        Application->Reset();
        // ShowMessage and Application->MessageBox are expected to use this title as their caption.
        Application->Title = "游戏大厅";
        Owner.reset(CreateForm<TOwner>(nullptr));
        Owner->Show();
        Owner->Update();
    }
    // The hook goes first because its closure captures this fixture. Closures still queued are
    // dropped next, since they may refer to locals of a test body that has ended. The form is
    // freed before the window model beneath it is reset.
    void TearDown() override
    {
        SetDialogHook(nullptr);
        Posted.Reset();
        Owner.reset();
        ResetThreadWindows();
        Application->Reset();
    }
    // The closure runs once a message loop reaches it, which for a blocking dialog means while the
    // dialog is open. Tests nest a second Later inside the first when a check has to see the
    // effect of input queued by the first.
    void Later(std::function<void()> Fn) { Posted.Later(std::move(Fn)); }
    // Aims at the middle of the control's screen rectangle, so the control has to exist and have
    // its final position when this is called.
    static void Click(HWND Control)
    {
        RECT r;
        GetWindowRect(Control, &r);
        InputClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The row index counts from 0. The assertion returns from this helper alone: if the row has no
    // rectangle, the failure is recorded, no click is sent, and the calling closure goes on.
    static void ClickItem(HWND List, int Index, bool Double = false)
    {
        RECT r;
        ASSERT_TRUE(DlgListItemRect(List, Index, &r));
        if (Double)
            InputDoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        else
            InputClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Looks the control up in whichever dialog is active at that moment, so call it from a closure
    // that runs while the dialog is open, and again after another dialog may have taken its place.
    static HWND Item(int Id) { return GetDlgItem(GetActiveDialog(), Id); }
    // Records what each dialog showed and answers with the next of Answers.
    void Script(std::vector<std::function<void(TDialogScript &)>> Answers)
    {
        // Replaces answers left from an earlier call but does not clear Seen. A test that scripts
        // twice either clears Seen or does its index checks before the second round.
        Pending = std::move(Answers);
        SetDialogHook([this](TDialogScript &S) {
            // The copy is taken before the answer changes S, so Seen holds what the dialog offered
            // and not what the script chose.
            Seen.push_back(S);
            // With no answer left the hook returns false, which tells the dialog that nobody
            // answered it.
            if (Pending.empty())
                return false;
            // The answer is copied out and removed before it runs. If it opens another dialog, the
            // hook is entered again and takes the next answer, and the function being executed is
            // not destroyed by the erase.
            auto fn = Pending.front();
            Pending.erase(Pending.begin());
            fn(S);
            return true;
        });
    }
    // Created without a component owner, so this pointer is what frees the form, in TearDown.
    std::unique_ptr<TOwner> Owner;
    std::vector<TDialogScript> Seen;
    // The front element answers the next dialog; a dialog that refuses an answer and asks again
    // uses up another one.
    std::vector<std::function<void(TDialogScript &)>> Pending;
    kit::PostedCalls Posted;
    kit::FakeClock Clock{40000};
    TTestFontScope Font;
};

// Keeps the order of the buttons, so comparing the result also checks their left-to-right order.
std::vector<std::string> Captions(const std::vector<TMsgBoxButton> &B)
{
    std::vector<std::string> r;
    for (auto &b : B)
        r.push_back(b.Caption);
    return r;
}

// ---------------------------------------------------------------- message box

TEST_F(Dialogs_, MessageBoxShowsThePlatformsButtonsForEachType)
{
    // Each row gives the flags, the captions in order and the id returned when the default is
    // taken. In the last row MB_DEFBUTTON4 points past a box of two buttons, so the default falls
    // on Help, and 0 is expected.
    struct
    {
        UINT Type;
        Strings Buttons;
        int Default;
    } table[] = {
        {MB_OK, {"确定"}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {"确定", "取消"}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {"中止(&A)", "重试(&R)", "忽略(&I)"}, IDABORT},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"是(&Y)", "否(&N)", "取消"}, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {"是(&Y)", "否(&N)"}, IDNO},
        {MB_RETRYCANCEL, {"重试(&R)", "取消"}, IDRETRY},
        {MB_CANCELTRYCONTINUE, {"取消", "重试(&T)", "继续(&C)"}, IDCANCEL},
        {MB_OK | MB_HELP | MB_DEFBUTTON4, {"确定", "帮助"}, 0}, // the default is the last button there is
    };
    for (auto &t : table) {
        Script({[](TDialogScript &) {}}); // takes the default
        // The script left S.Result alone, so the value returned is the default the box worked out
        // from the flags.
        EXPECT_EQ(MessageBoxA(Owner->Handle(), "文本", "标题", t.Type), t.Default) << t.Type;
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_EQ(Seen[0].Kind, dkMessageBox);
        EXPECT_EQ(Seen[0].Caption, "标题");
        EXPECT_EQ(Seen[0].Text, "文本");
        EXPECT_EQ(Captions(Seen[0].Buttons), t.Buttons) << t.Type;
        // Without this the size check of the next row would find two records instead of one.
        Seen.clear();
    }
    Script({[](TDialogScript &S) { S.Result = IDYES; }});
    // A null caption gives the standard "错误". The loop cleared Seen, so index 0 is this box.
    EXPECT_EQ(MessageBoxA(nullptr, "x", nullptr, MB_YESNO), IDYES);
    EXPECT_EQ(Seen[0].Caption, "错误");
}

TEST_F(Dialogs_, EnterPressesTheDefaultAndEscapeTheCancellingButton)
{
    // With MB_OK, Escape returns IDOK, because the single button also serves as the cancelling
    // one.
    struct
    {
        UINT Type;
        int Key;
        int Result;
    } table[] = {{MB_OKCANCEL, VK_RETURN, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, VK_RETURN, IDCANCEL},
                 {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
                 {MB_OK, VK_ESCAPE, IDOK},
                 {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL}};
    for (auto &t : table) {
        // The key is queued before the box exists and is read by its modal loop. Queued afterwards
        // it would come too late, as MessageBoxA does not return until it is answered.
        InputKeyPress(t.Key);
        EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", t.Type), t.Result) << t.Type << " " << t.Key;
        // Drains what is left of the key press so that the box of the next row does not receive
        // it.
        Application->ProcessMessages();
    }
}

// A Yes/No box has no cancelling button, so Escape and WM_CLOSE leave it open. The letters come
// from the captions "是(&Y)" and "否(&N)", and the lower-case form is accepted.
TEST_F(Dialogs_, YesNoIgnoresEscapeAndCloseButAnswersItsLetters)
{
    InputKeyPress(VK_ESCAPE);
    Later([&] {
        PostMessageA(GetActiveDialog(), WM_CLOSE, 0, 0);
        Later([&] {
            EXPECT_NE(GetActiveDialog(), nullptr); // still open
            InputText("n");
        });
    });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_YESNO), IDNO);
    InputText("y");
    // No is the default here, so IDYES can come from the letter but not from the default button.
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

// The focus starts on the default button, the first one in these boxes. From Abort, one press of
// Right reaches Retry and the second reaches Ignore.
TEST_F(Dialogs_, TabAndArrowsMoveTheFocusAndMouseClicksPress)
{
    // Tab to Cancel, Enter presses the focused button
    InputKeyPress(VK_TAB);
    InputKeyPress(VK_RETURN);
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_OKCANCEL), IDCANCEL);
    Application->ProcessMessages();
    // Right twice from Abort: Ignore; space presses it
    InputKeyPress(VK_RIGHT);
    InputKeyPress(VK_RIGHT);
    InputKeyPress(VK_SPACE);
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_ABORTRETRYIGNORE), IDIGNORE);
    Application->ProcessMessages();
    std::string cls;
    Later([&] {
        // The class name is read while the box is open, because the button is gone once
        // MessageBoxA returns.
        cls = GetClassName(Item(IDRETRY)); // the platform's own button class
        Click(Item(IDRETRY));
    });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(cls, "Button");
}

TEST_F(Dialogs_, PressReleasedOutsideTheButtonDoesNotPressIt)
{
    Later([&] {
        RECT r;
        GetWindowRect(Item(IDCANCEL), &r);
        InjectMouseMove(r.left + 3, r.top + 3);
        InjectMouseButton(MB_LEFT, true, r.left + 3, r.top + 3);
        // The button was pressed 3 pixels inside its corner; moving 40 pixels up and left of that
        // corner puts the release outside it.
        InjectMouseMove(r.left - 40, r.top - 40);
        InjectMouseButton(MB_LEFT, false, r.left - 40, r.top - 40);
        Later([] {
            EXPECT_NE(GetActiveDialog(), nullptr); // not pressed
            InputKeyPress(VK_RETURN);              // the press left the focus there
        });
    });
    // OK is the default, so IDCANCEL shows that Enter went to the button that the abandoned press
    // had focused.
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_OKCANCEL), IDCANCEL);
}

TEST_F(Dialogs_, OwnerIsDisabledWhileTheBoxRunsAndTheBoxIsCentredOnIt)
{
    // Starts as true so that the later check passes only if the closure ran and saw the owner
    // disabled.
    bool ownerEnabled = true;
    RECT box{};
    Later([&] {
        ownerEnabled = IsWindowEnabled(Owner->Handle()) != FALSE;
        GetWindowRect(GetActiveDialog(), &box);
        InputKeyPress(VK_RETURN);
    });
    MessageBoxA(Owner->Handle(), "?", "t", MB_OK);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(Owner->Handle()));
    EXPECT_EQ(GetActiveDialog(), nullptr);
    // The owner's centre is (300, 250). The tolerance of 1 allows for integer halving when a size
    // is odd.
    EXPECT_NEAR((box.left + box.right) / 2, 300, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, 250, 1);
}

// The box's own loop takes the quit message out of the queue, so it has to post it again on the
// way out, with the exit code 4 intact, or the outer loop would run on.
TEST_F(Dialogs_, QuitEndsTheBoxAsACancelAndReachesTheOuterLoop)
{
    Later([] { PostQuitMessage(4); });
    EXPECT_EQ(MessageBoxA(Owner->Handle(), "?", "t", MB_OKCANCEL), IDCANCEL);
    MSG m;
    bool quit = false;
    // PeekMessageA reports WM_QUIT like any other message, so the loop keeps draining after it and
    // the flag has to remember that it was seen.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        quit = quit || (m.message == WM_QUIT && m.wParam == 4);
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(quit);
}

TEST_F(Dialogs_, MessageDlgButtonsResultsDefaultAndCancel)
{
    Script({[](TDialogScript &) {}, [](TDialogScript &) {}, [](TDialogScript &) {}});
    // The default is not simply the first button: Abort/Retry/Ignore gives Retry, and a set with
    // both Yes and OK gives OK.
    EXPECT_EQ(MessageDlg("m", mtConfirmation, mbYesNo, 0), mrYes);
    EXPECT_EQ(MessageDlg("m", mtWarning, mbAbortRetryIgnore, 0), mrRetry);
    EXPECT_EQ(MessageDlg("m", mtError, mbYesNoCancel | MsgDlgButton(mbOK), 0), mrOk);
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0].Caption, "确认");
    EXPECT_EQ(Seen[1].Caption, "警告");
    EXPECT_EQ(Seen[2].Caption, "错误");
    // OK was added to the set last, yet it stands before Cancel: the order of the buttons is fixed
    // and does not follow how the set was put together.
    EXPECT_EQ(Captions(Seen[2].Buttons), (Strings{"是(&Y)", "否(&N)", "确定", "取消"}));
    // Later boxes in this test have to run their modal loop, so that real key presses and clicks
    // reach them.
    SetDialogHook(nullptr);
    // Escape: Cancel, else No; Help does not close
    InputKeyPress(VK_ESCAPE);
    // Unlike the platform's MB_YESNO box, which ignores Escape, MessageDlg treats No as the
    // cancelling button when there is no Cancel.
    EXPECT_EQ(MessageDlg("m", mtConfirmation, mbYesNo, 0), mrNo);
    Application->ProcessMessages();
    Later([&] {
        Click(GetDlgItem(GetActiveDialog(), 0x101)); // Help, the second button
        Later([] {
            EXPECT_NE(GetActiveDialog(), nullptr);
            InputKeyPress(VK_ESCAPE); // OK is the cancelling button here
        });
    });
    EXPECT_EQ(MessageDlg("m", mtInformation, MsgDlgButton(mbOK) | MsgDlgButton(mbHelp), 0), mrOk);
}

TEST_F(Dialogs_, ShowMessageAndApplicationMessageBoxUseTheTitle)
{
    Script({[](TDialogScript &) {}, [](TDialogScript &S) { S.Result = IDNO; }});
    ShowMessage("你好");
    // An empty caption falls back to the application title, whereas a null caption passed to
    // MessageBoxA gives "错误".
    EXPECT_EQ(Application->MessageBox("问题", "", MB_YESNO), IDNO);
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[0].Caption, "游戏大厅");
    EXPECT_EQ(Seen[0].Text, "你好");
    EXPECT_EQ(Captions(Seen[0].Buttons), (Strings{"确定"}));
    EXPECT_EQ(Seen[1].Caption, "游戏大厅");
}

TEST_F(Dialogs_, GoldenMessageBoxes)
{
    struct
    {
        UINT Type;
        const char *Text;
        const char *Name;
    } table[] = {{MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, "确实要退出平台?", "msgbox_warning_yesnocancel"},
                 {MB_OK | MB_ICONERROR, "Line one\nline two of the message", "msgbox_error_ok"},
                 {MB_OKCANCEL | MB_ICONINFORMATION, "Info", "msgbox_info_okcancel"},
                 {MB_RETRYCANCEL | MB_ICONQUESTION, "?", "msgbox_question_retrycancel"}};
    for (auto &t : table) {
        TSurface img;
        Later([&] {
            // Painting is forced first, so that the capture does not depend on whether the paint
            // message has been handled yet.
            UpdateWindow(GetActiveDialog());
            CaptureWindow(GetActiveDialog(), img);
            // Each type in the table can be closed by Escape. What the box leaves unread is
            // drained by ProcessMessages before the next row opens.
            InputKeyPress(VK_ESCAPE);
            InputKeyPress(VK_RETURN);
        });
        MessageBoxA(Owner->Handle(), t.Text, "标题", t.Type);
        Application->ProcessMessages();
        EXPECT_TRUE(kit::GoldenMatch(img, t.Name)) << t.Name;
    }
}

// ---------------------------------------------------------------- file-open dialog

class OpenDialog_ : public Dialogs_
{
protected:
    // The files cover mixed letter case, a second extension, a dot file and a subfolder. The list
    // tests expect ".hidden.txt" to be left out although it matches *.txt.
    void SetUp() override
    {
        Dialogs_::SetUp();
        for (const char *f : {"b.txt", "A.TXT", "c.log", ".hidden.txt"})
            std::ofstream(Dir.File(f)) << "x";
        ForceDirectories(Dir.File("sub"));
        std::ofstream(Dir.File("sub/inner.txt")) << "y";
        // Expected names are built as Root + "/name", so Root is kept in the path form the dialog
        // returns, not the native one.
        Root = FromNativePath(Dir.Path());
    }
    kit::TempDir Dir;
    std::string Root;
};

TEST_F(OpenDialog_, ScriptedAnswerGivesTheFullPathAndFilterIndex)
{
    TOpenDialog d(nullptr);
    // The parts between the bars are read in pairs, a label and its patterns, and FilterIndex
    // counts the pairs from 1. Index 2 is therefore "日志|*.log;*.old".
    d.Filter = "文本文件 (*.txt)|*.txt|日志|*.log;*.old";
    d.FilterIndex = 2;
    d.InitialDir = Root;
    d.Title = "选择游戏";
    Script({[](TDialogScript &S) {
        S.FileName = "c.log";
        S.FilterIndex = 2;
    }});
    ASSERT_TRUE(d.Execute());
    // The script gave a bare name; the dialog joined it to the directory it was showing.
    EXPECT_EQ(d.FileName, Root + "/c.log");
    EXPECT_EQ(d.FilterIndex, 2);
    EXPECT_EQ(d.Files()->Count(), 1);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Kind, dkOpenFile);
    EXPECT_EQ(Seen[0].Caption, "选择游戏");
    EXPECT_EQ(Seen[0].Directory, Root);
    EXPECT_EQ(Seen[0].Filters, (Strings{"文本文件 (*.txt)|*.txt", "日志|*.log;*.old"}));
    EXPECT_EQ(Seen[0].FilterIndex, 2);
}

TEST_F(OpenDialog_, FileMustExistRefusesAMissingFileAndAsksAgain)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.Options |= ofFileMustExist;
    // The first answer is refused, so the hook is called a second time for the same Execute, now
    // with Error filled in.
    Script({[](TDialogScript &S) { S.FileName = "missing.txt"; }, [](TDialogScript &S) { S.FileName = "b.txt"; }});
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/b.txt");
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[0].Error.empty());
    EXPECT_NE(Seen[1].Error.find("找不到文件"), std::string::npos) << kit::Utf8(Seen[1].Error);
    // without the option the name is taken as it is
    d.Options &= ~ofFileMustExist;
    Script({[](TDialogScript &S) { S.FileName = "new.txt"; }});
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/new.txt");
}

TEST_F(OpenDialog_, CancelLeavesTheNameAndDefaultExtIsAdded)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.FileName = "keep";
    Script({[](TDialogScript &S) { S.Result = IDCANCEL; }});
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.FileName, "keep");
    d.DefaultExt = "txt";
    // The extension is added where the name has none: "notes" becomes "notes.txt", while
    // "sub/inner.txt" stays as it is and is joined to Root with its folder.
    Script({[](TDialogScript &S) { S.FileName = "notes"; }, [](TDialogScript &S) { S.FileName = "b"; },
            [](TDialogScript &S) { S.FileName = "sub/inner.txt"; }});
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/notes.txt");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/b.txt");
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/sub/inner.txt");
}

TEST_F(OpenDialog_, TooSmallABufferIsAnErrorNotATruncation)
{
    // "/b.txt" and the terminating zero take 7 of the 8 bytes, which leaves one for the directory,
    // so the full path cannot fit.
    char buf[8] = "";
    OPENFILENAMEA o;
    o.lpstrFile = buf;
    o.nMaxFile = sizeof buf;
    o.lpstrInitialDir = Root.c_str();
    Script({[](TDialogScript &S) { S.FileName = "b.txt"; }});
    EXPECT_FALSE(GetOpenFileNameA(&o));
    // The call returns false for a cancel too; the extended error is what tells the two apart.
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
}

TEST_F(OpenDialog_, ListShowsFoldersThenMatchingFilesAndFollowsTheFilter)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.Filter = "Text|*.txt|Logs|*.log|All|*.*";
    Strings first, afterFilter, afterWildcard;
    Later([&] {
        first = DlgListItems(Item(IDC_FILE_LIST));
        // The row counts from 0, so 1 is the second filter, Logs.
        ClickItem(Item(IDC_FILE_TYPES), 1); // Logs
        Later([&] {
            afterFilter = DlgListItems(Item(IDC_FILE_LIST));
            // The click on the filter list moved the focus, so the name line has to be clicked
            // before typing.
            Click(Item(IDC_FILE_NAME));
            // A name with a wildcard narrows the list instead of choosing a file. Enter leaves the
            // dialog open, and the pattern replaces the Logs filter.
            InputText("*.TXT");
            InputKeyPress(VK_RETURN);
            Later([&] {
                afterWildcard = DlgListItems(Item(IDC_FILE_LIST));
                InputKeyPress(VK_ESCAPE);
            });
        });
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(first, (Strings{"[..]", "[sub]", "A.TXT", "b.txt"}));
    EXPECT_EQ(afterFilter, (Strings{"[..]", "[sub]", "c.log"}));
    EXPECT_EQ(afterWildcard, (Strings{"[..]", "[sub]", "A.TXT", "b.txt"}));
}

TEST_F(OpenDialog_, TypedNameAndEnterChoose)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    Later([] {
        // There is no click first: the name line has the focus when the dialog opens.
        InputText("c.log");
        InputKeyPress(VK_RETURN);
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName, Root + "/c.log");
}

TEST_F(OpenDialog_, NameLineTakesDoubleByteCharactersWhole)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    std::string typed;
    Later([&] {
        InputText("ab游戏");
        InjectChar(0x8C); // a lead byte followed by a byte that cannot trail it
        InjectChar('c');
        InjectChar(8); // backspace: c
        InjectChar(8); // backspace: the whole last character
        Later([&] {
            typed = GetWindowText(Item(IDC_FILE_NAME));
            EXPECT_EQ(GetClassName(Item(IDC_FILE_NAME)), "Edit");
            InputKeyPress(VK_ESCAPE);
        });
    });
    EXPECT_FALSE(d.Execute());
    // The last backspace removes 戏 whole; taking away a single byte would leave half a character
    // at the end.
    EXPECT_EQ(typed, "ab游") << kit::Utf8(typed);
}

TEST_F(OpenDialog_, DoubleClickOpensAFolderAndChoosesAFile)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.Filter = "Text|*.txt";
    Strings inside;
    Later([&] {
        // Row 0 is "[..]", so row 1 is the first real entry, both here and inside the subfolder.
        ClickItem(Item(IDC_FILE_LIST), 1, true); // [sub]
        Later([&] {
            inside = DlgListItems(Item(IDC_FILE_LIST));
            ClickItem(Item(IDC_FILE_LIST), 1, true); // inner.txt
        });
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(inside, (Strings{"[..]", "inner.txt"}));
    EXPECT_EQ(d.FileName, Root + "/sub/inner.txt");
}

TEST_F(OpenDialog_, MissingFileShowsAMessageAndTheDialogStays)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.Options |= ofFileMustExist;
    std::string message;
    Later([&] {
        // the file dialog runs already: the hook answers only the warning it shows
        SetDialogHook([&](TDialogScript &S) {
            // Declines dialogs of other kinds, so that just the warning is answered by the script.
            if (S.Kind != dkMessageBox)
                return false;
            message = S.Text;
            return true;
        });
        InputText("nope.txt");
        InputKeyPress(VK_RETURN);
        Later([&] {
            EXPECT_NE(GetActiveDialog(), nullptr); // still open after the warning
            // Replaces the refused name outright; typing would depend on what is still in the line
            // and what is selected.
            SetWindowTextA(Item(IDC_FILE_NAME), "b.txt");
            InputKeyPress(VK_RETURN);
        });
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_NE(message.find("找不到文件"), std::string::npos) << kit::Utf8(message);
    EXPECT_EQ(d.FileName, Root + "/b.txt");
}

TEST_F(OpenDialog_, GoldenFileList)
{
    TOpenDialog d(nullptr);
    d.InitialDir = Root;
    d.Filter = "All|*.*";
    TSurface list, types;
    Later([&] {
        // Row 2 comes after "[..]" and "[sub]", so a file is selected. The click also gives the
        // list the focus, which the first image is meant to show.
        ClickItem(Item(IDC_FILE_LIST), 2);
        Later([&] {
            UpdateWindow(GetActiveDialog());
            CaptureWindow(Item(IDC_FILE_LIST), list);
            CaptureWindow(Item(IDC_FILE_TYPES), types);
            InputKeyPress(VK_ESCAPE);
        });
    });
    d.Execute();
    EXPECT_TRUE(kit::GoldenMatch(list, "opendialog_list_focused"));
    EXPECT_TRUE(kit::GoldenMatch(types, "opendialog_types_normal"));
}

// ---------------------------------------------------------------- font dialog

TEST_F(Dialogs_, FontDialogScriptedAnswerSetsTheFont)
{
    TFontDialog d(nullptr);
    d.Font()->SetName("宋体");
    d.Font()->SetSize(9);
    d.Font()->SetColor(clBlack);
    Script({[](TDialogScript &S) {
        std::strcpy(S.Font.lfFaceName, "黑体");
        S.PointSize = 14;
        S.Font.lfWeight = FW_BOLD;
        S.Font.lfUnderline = 1;
        S.Color = RGB(255, 0, 0);
    }});
    ASSERT_TRUE(d.Execute());
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Kind, dkFont);
    EXPECT_STREQ(Seen[0].Font.lfFaceName, "宋体");
    // The record holds the font the dialog opened with, as it was copied before the answer changed
    // it.
    EXPECT_EQ(Seen[0].PointSize, 9);
    EXPECT_EQ(d.Font()->Name(), "黑体");
    EXPECT_EQ(d.Font()->Size(), 14);
    EXPECT_TRUE(d.Font()->Style().Contains(fsBold));
    EXPECT_TRUE(d.Font()->Style().Contains(fsUnderline));
    // The script did not touch lfItalic, so the style set must not gain it.
    EXPECT_FALSE(d.Font()->Style().Contains(fsItalic));
    EXPECT_EQ(d.Font()->Color(), static_cast<TColor>(RGB(255, 0, 0)));
}

TEST_F(Dialogs_, FontDialogRefusesSizesOutsideTheLimitsAndCancelKeepsTheFont)
{
    TFontDialog d(nullptr);
    d.Font()->SetName("宋体");
    d.Font()->SetSize(9);
    d.MinFontSize = 8;
    d.MaxFontSize = 20;
    // 30 lies above the limit of 20 and is refused with an error naming the limits; 20 itself is
    // accepted, so the upper limit is inclusive.
    Script({[](TDialogScript &S) { S.PointSize = 30; }, [](TDialogScript &S) { S.PointSize = 20; }});
    ASSERT_TRUE(d.Execute());
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_NE(Seen[1].Error.find("8"), std::string::npos);
    EXPECT_EQ(d.Font()->Size(), 20);
    Script({[](TDialogScript &S) { S.Result = IDCANCEL; }});
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Font()->Size(), 20);
}

TEST_F(Dialogs_, FontDialogDrivenByTheMouse)
{
    TFontDialog d(nullptr);
    d.Font()->SetName("宋体");
    d.Font()->SetSize(9);
    Strings sizes;
    Later([&] {
        HWND faces = Item(IDC_FONT_FACES);
        auto names = DlgListItems(faces);
        // The row is found by name because the list depends on the installed faces. If the name is
        // missing, the result is names.size(), one past the last row.
        int kai = static_cast<int>(std::find(names.begin(), names.end(), std::string("楷体")) - names.begin());
        ClickItem(faces, kai);
        ClickItem(Item(IDC_FONT_STYLES), 3); // bold italic
        sizes = DlgListItems(Item(IDC_FONT_SIZES));
        ClickItem(Item(IDC_FONT_SIZES), 4); // 12
        Click(Item(IDC_FONT_STRIKEOUT));
        // OK is clicked in a later step, after the selections queued above have been handled.
        Later([&] { Click(Item(IDOK)); });
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(sizes.front(), "8");
    EXPECT_EQ(d.Font()->Name(), "楷体");
    EXPECT_EQ(d.Font()->Size(), 12);
    EXPECT_TRUE(d.Font()->Style().Contains(fsBold));
    EXPECT_TRUE(d.Font()->Style().Contains(fsItalic));
    EXPECT_TRUE(d.Font()->Style().Contains(fsStrikeOut));
    // Escape cancels and keeps the font
    Later([] {
        ClickItem(Item(IDC_FONT_SIZES), 0);
        InputKeyPress(VK_ESCAPE);
    });
    EXPECT_FALSE(d.Execute());
    // Row 0, size 8, was selected before Escape, so 12 shows that the cancelled choice was
    // dropped.
    EXPECT_EQ(d.Font()->Size(), 12);
}

TEST_F(Dialogs_, GoldenFontDialogWithADisabledOwner)
{
    TFontDialog d(nullptr);
    d.Font()->SetName("宋体");
    d.Font()->SetSize(12);
    TSurface img;
    Later([&] {
        UpdateWindow(GetActiveDialog());
        CaptureWindow(GetActiveDialog(), img);
        InputKeyPress(VK_ESCAPE);
    });
    d.Execute();
    EXPECT_TRUE(kit::GoldenMatch(img, "fontdialog_initial"));
}

// A common dialog whose owner (a page) is freed while it shows goes with it:
// it answers no and is not touched again.
TEST_F(Dialogs_, ADialogFreedWhileItShowsAnswersNo)
{
    for (const bool font : {true, false}) {
        SCOPED_TRACE(font ? "font" : "open");
        // The page owns the dialog as a component, so destroying the page destroys the dialog; d
        // is a plain pointer and must not be used after Execute.
        auto page = std::make_unique<TComponent>(nullptr);
        TCommonDialog *d = font ? static_cast<TCommonDialog *>(new TFontDialog(page.get()))
                                : static_cast<TCommonDialog *>(new TOpenDialog(page.get()));
        int closes = 0;
        d->OnClose = [&](TObject *) { ++closes; };
        Script({[&](TDialogScript &S) {
            // Frees the dialog from inside its own Execute. The values set after it, a size for
            // the font dialog and a name for the open dialog, must not be written into the freed
            // object.
            page.reset();
            S.PointSize = 14;
            S.FileName = "b.txt";
        }});
        EXPECT_FALSE(d->Execute());
        // The counter lives outside the dialog, so it can still be read; the close event must not
        // fire for a dialog that is gone.
        EXPECT_EQ(closes, 0);
    }
}

} // namespace
