// The battle game settings dialog (programs and parameters saved per game
// and read back) and the program search over fixture trees: links that
// point out of the tree, hidden folders, letter case, the depth bound, a
// "No" that lets the walk go on, and a stopped search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BattleGameSettingFrm.h"
#include "BattleProgramSearch.h"
#include "BattleSearchGameFrm.h"
#include "FormsKit.h"
#include "GoldenImage.h"
#include "HvConfigMgr.h"
#include "HvGameListMgr.h"
#include "Pump.h"
#include "TestUtil.h"
#include "win/WinFiles.h"
#include "win/WinGdi.h"
#include "win/WinEdit.h"
#include "win/WinUser.h"

using formstest::RepaintTree;

namespace {

namespace fs = std::filesystem;
using namespace vcl;

// A file of one byte, with the folders above it.
void TouchFile(const fs::path &File)
{
    // Several fixture files share a folder; create_directories accepts folders that already exist.
    // Without the parents the stream would fail quietly and the file would just be missing.
    fs::create_directories(File.parent_path());
    std::ofstream(File) << "x";
}

// root/ holds the programs to find, outside/ what the links point at.
class ProgramSearch : public ::testing::Test
{
protected:
    // Each entry of the tree tests one rule of the walk. The two spellings in "a" need a file
    // system that tells letter case apart; on one that doesn't, they would be the same file.
    void SetUp() override
    {
        vcl::SetMainThread();
        const fs::path base = Dir.Path();
        Root = base / "root";
        Outside = base / "outside";
        TouchFile(Root / "a" / "Game.exe");
        TouchFile(Root / "a" / "GAME.EXE");       // other letter case
        TouchFile(Root / "b" / "deep" / "lan");   // a native program
        TouchFile(Root / ".hidden" / "Game.exe"); // hidden folder
        // The leading dot makes this a different name. A comparison of name endings instead of
        // whole names would report it.
        TouchFile(Root / "c" / ".Game.exe");
        // The files outside carry the names searched for, so a walk that followed a link would
        // report them and fail the comparison of paths.
        TouchFile(Outside / "Game.exe");
        TouchFile(Outside / "sub" / "lan");
        fs::create_directory_symlink(Outside, Root / "c" / "out");
        fs::create_symlink(Outside / "Game.exe", Root / "c" / "Game.exe"); // a link named like the program
        // Following this link would meet a/Game.exe again as c/loop/a/Game.exe, and so on round
        // the loop until some bound ended it.
        fs::create_directory_symlink(Root, Root / "c" / "loop");
    }
    // Runs a search to its end, answering each match with Answer.
    std::vector<std::string> Run(TBattleProgramSearch &S, const std::function<bool(const std::string &)> &Answer)
    {
        std::vector<std::string> asked;
        // The handler refers to this call's local list and to Answer, so the search has to be over
        // before Run returns. That is why the wait is part of this helper and not left to the
        // tests.
        S.OnFound = [&](const std::string &Folder, const std::string &Name) {
            // Folder and Name are joined with nothing between them, so the expected paths match
            // only if Folder ends in a slash.
            asked.push_back(Folder + Name);
            // True accepts the match and ends the search; false refuses it and the walk goes on.
            return Answer(Folder + Name);
        };
        S.Start();
        // The wait pumps messages rather than blocking, so this thread stays responsive while the
        // search runs. WaitDone follows only once Done has turned true.
        EXPECT_TRUE(kit::PumpUntil([&] { return S.Done(); }));
        S.WaitDone();
        return asked;
    }
    kit::TempDir Dir;
    fs::path Root, Outside;
};

TEST_F(ProgramSearch, FindsOnlyInsideTheTreeWithExactNames)
{
    TBattleProgramSearch s(Root.string(), {"Game.exe", "lan"});
    const std::vector<std::string> asked = Run(s, [](const std::string &) { return false; });
    // The order in which folders are read is not fixed, so the paths are compared as a set. A set
    // would hide a path reported twice, which is why the size of the list is checked as well.
    const std::set<std::string> got(asked.begin(), asked.end());
    EXPECT_EQ(got, (std::set<std::string>{(Root / "a" / "Game.exe").string(), (Root / "b" / "deep" / "lan").string()}));
    EXPECT_EQ(asked.size(), 2u); // each once: the loop back to the root is not walked
    EXPECT_EQ(s.FoundPath(), "");
    EXPECT_FALSE(s.Stopped());
    EXPECT_GE(s.FolderCount(), 4); // root, a, b, b/deep, c
}

TEST_F(ProgramSearch, NoGoesOnToALaterMatchAndYesEndsTheSearch)
{
    // The tree holds two matches, a/Game.exe and b/deep/lan. The counter refuses the first
    // question and accepts the second, whichever file comes first, so the result is compared with
    // asked[1] and not with a fixed path.
    TBattleProgramSearch s(Root.string(), {"lan", "Game.exe"});
    int n = 0;
    const std::vector<std::string> asked = Run(s, [&](const std::string &) { return ++n == 2; });
    // This has to be an ASSERT: with fewer than two questions the next line would read past the
    // end of the list.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(s.FoundPath(), asked[1]);
}

TEST_F(ProgramSearch, AStoppedSearchEndsAtOnce)
{
    // With a/Game.exe there are now 21 matches, so a search that ran on after the stop would have
    // plenty left to ask about.
    for (int i = 0; i < 20; ++i)
        TouchFile(Root / ("z" + std::to_string(i)) / "Game.exe");
    TBattleProgramSearch s(Root.string(), {"Game.exe"});
    // The stop comes from inside the question, and the answer is No. On its own that answer would
    // let the walk continue, so a single question shows that the stop took effect.
    const std::vector<std::string> asked = Run(s, [&](const std::string &) {
        s.Stop();
        return false;
    });
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(s.Stopped());
    EXPECT_EQ(s.FoundPath(), "");
}

TEST_F(ProgramSearch, DepthIsBounded)
{
    // The path starts one folder below the root and gains MaxDepth + 2 more, so far.exe lies
    // MaxDepth + 3 folders down. With a bound of 10 that would be 13. near.exe, two folders down,
    // shows that the walk does enter this branch.
    fs::path deep = Root / "d";
    for (int i = 0; i < TBattleProgramSearch::MaxDepth + 2; ++i)
        deep /= "d";
    TouchFile(deep / "far.exe");
    TouchFile(Root / "d" / "d" / "near.exe");
    TBattleProgramSearch s(Root.string(), {"far.exe", "near.exe"});
    const std::vector<std::string> asked = Run(s, [](const std::string &) { return false; });
    EXPECT_EQ(asked, std::vector<std::string>{(Root / "d" / "d" / "near.exe").string()});
}

TEST(SearchDrives, HomeRootRealMountsAndWineDrives)
{
    // The mount table is passed in as text and the home folder is a temporary one, so the result
    // does not depend on the machine that runs the test.
    kit::TempDir home;
    const fs::path driveC = fs::path(home.Path()) / ".wine" / "drive_c";
    fs::create_directories(driveC);
    fs::create_directories(fs::path(home.Path()) / ".wine" / "dosdevices");
    // The link target is relative to dosdevices, so "../drive_c" leads to .wine/drive_c. The
    // expected path is the canonical one because the drive is listed by the folder it resolves to,
    // not by the link.
    fs::create_directory_symlink("../drive_c", fs::path(home.Path()) / ".wine" / "dosdevices" / "c:");
    // The mount point is the fifth field and the type follows the lone hyphen. The optional fields
    // before the hyphen vary: none for /proc, one for /, two for the data disk, so the type has no
    // fixed column. "\040" is an octal escape for a blank. Kept are ext4, vfat and fuseblk; the
    // system mounts, the squashfs image and the malformed line drop out.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
        "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
        "25 22 0:7 / /dev rw - devtmpfs udev rw\n"
        "26 22 0:8 / /run rw - tmpfs tmpfs rw\n"
        "27 22 8:2 / /mnt/data\\040disk rw shared:5 master:2 - ext4 /dev/sda2 rw\n"
        "28 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
        "29 22 0:50 / /media/win rw - fuseblk /dev/sdc1 rw\n"
        "30 22 0:51 / /snap/core rw - squashfs /dev/loop0 ro\n"
        "broken line\n";
    const std::vector<TSearchDrive> drives = ListSearchDrives(mountinfo, home.Path());
    std::vector<std::pair<std::string, std::string>> got;
    for (const TSearchDrive &d : drives)
        got.emplace_back(d.Caption, d.Path);
    // Comparing vectors fixes the order too: the home folder, then the mounts in table order, then
    // the Wine drives.
    const std::vector<std::pair<std::string, std::string>> want = {
        {home.Path(), home.Path()},
        {"/", "/"},
        {"/mnt/data disk", "/mnt/data disk"},
        {"/media/usb", "/media/usb"},
        {"/media/win", "/media/win"},
        {"C:", fs::canonical(driveC).string()},
    };
    EXPECT_EQ(got, want);
}

// ---------------------------------------------------------------- the dialogs

class BattleSettings : public formstest::FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        OldDir = win::GetInstallDir();
        // The folder is switched before the configuration managers are created, so any path they
        // take from it is the temporary one.
        win::SetInstallDir(win::FromNativePath(Install.Path()));
        CreateConfigMgrs();
        // Two games carry flag 1 and the third flag 0. The tests rely on 555 being absent from the
        // dialog's tree although it is in the list.
        zu::TBtGameRecordAry games(3);
        games[0].Game = Game(9001, "局域网", "-lan", "lan,lan.exe", 1);
        games[1].Game = Game(1103, "直连", "+connect {IP}", "q.exe", 1);
        games[2].Game = Game(555, "隐藏", "", "h.exe", 0);
        // The game list is global and outlives the test, so the old one is kept here and put back
        // in TearDown.
        OldGames = zu::GameListMgr.BtGames;
        zu::GameListMgr.SetBtGameList(games);
    }
    // Undoes SetUp in reverse: the managers go while the temporary folder is still the
    // installation folder, and the base fixture is torn down last.
    void TearDown() override
    {
        zu::GameListMgr.SetBtGameList(OldGames);
        FreeConfigMgrs();
        win::SetInstallDir(OldDir);
        FormsFixture::TearDown();
    }
    static zu::TBattleGameInfo Game(uint32_t Id, const std::string &Name, const std::string &Params,
                                    const std::string &Exe, uint32_t Flag)
    {
        zu::TBattleGameInfo g;
        g.GameId = Id;
        g.GameName = Name;
        g.RunParams = Params;
        g.ExeNames = Exe;
        g.ImageIndex = 2;
        g.Flag = Flag;
        return g;
    }
    std::unique_ptr<TBattleGameSettingForm> NewSettings()
    {
        std::unique_ptr<TBattleGameSettingForm> f(CreateForm<TBattleGameSettingForm>(Application));
        // The saved note is recorded instead of being shown, so no test waits for a box to be
        // closed. The handler holds the fixture, so a form must not outlive its test.
        f->ShowSaved = [this](const std::string &Text) { Notes.push_back(Text); };
        return f;
    }
    kit::TempDir Install;
    std::string OldDir;
    zu::TBtGameRecordAry OldGames;
    std::vector<std::string> Notes;
};

TEST_F(BattleSettings, ListsTheFlaggedGamesAndSavesTrimmedTexts)
{
    auto f = NewSettings();
    TTreeNodes *items = f->GameListTreeView->Items();
    // An ASSERT, because the next lines read the items by index.
    ASSERT_EQ(items->Count(), 3); // the root and two flagged games
    EXPECT_EQ(items->Item(1)->Text(), "局域网");
    EXPECT_EQ(items->Item(1)->ImageIndex(), 2);
    // The dialog opens on the root, which stands for no game. Hence the disabled fields, and a
    // save that neither stores nor reports anything.
    EXPECT_EQ(f->GameListTreeView->Selected(), items->Item(0));
    EXPECT_FALSE(f->GameLoadFileEdit->Enabled());
    EXPECT_FALSE(f->BrowseButton->Enabled());
    f->SaveBitBtnClick(nullptr); // the root: nothing
    EXPECT_TRUE(Notes.empty());

    f->SelectGame(9001);
    EXPECT_TRUE(f->GameLoadFileEdit->Enabled());
    EXPECT_EQ(f->GameLoadFileEdit->Text(), "lan,lan.exe"); // nothing saved: the defaults
    EXPECT_EQ(f->GameLoadParamEdit->Text(), "-lan");
    EXPECT_TRUE(f->GameLoadParamEdit->Visible());
    EXPECT_EQ(f->LabelRunParam->Caption(), "2) 游戏运行参数");
    // Blanks at both ends are cut, while the one inside "-x 1" has to survive because it separates
    // two arguments.
    f->GameLoadFileEdit->SetText("  /opt/游戏/lan  ");
    f->GameLoadParamEdit->SetText(" -x 1 ");
    f->SaveBitBtnClick(nullptr);
    // Exactly one note: the earlier click on the root must not have added one.
    EXPECT_EQ(Notes, std::vector<std::string>{"参数已经成功保存！"});
    EXPECT_EQ(f->ModalResult, mrOk);
    std::string exe, params;
    HvConfigMgr->GetBattleGameParam(9001, exe, params);
    EXPECT_EQ(exe, "/opt/游戏/lan");
    EXPECT_EQ(params, "-x 1");

    // Read back from the file by a fresh manager and a fresh dialog.
    FreeConfigMgrs();
    CreateConfigMgrs();
    auto g = NewSettings();
    g->SelectGame(9001);
    EXPECT_EQ(g->GameLoadFileEdit->Text(), "/opt/游戏/lan");
    EXPECT_EQ(g->GameLoadParamEdit->Text(), "-x 1");
}

// The help text opens at its first line, all of it in the memo.
TEST_F(BattleSettings, TheHelpTextOpensAtItsFirstLine)
{
    auto f = NewSettings();
    ASSERT_EQ(f->Memo1->Lines()->Count(), 8);
    EXPECT_EQ(f->Memo1->Lines()->Get(1), "1) 请在左边选择一个游戏");
    EXPECT_EQ(f->Memo1->Lines()->Get(7), "   空）");
    // The message returns the zero-based index of the top visible line, so 0 means the memo is not
    // scrolled down, as it could be after its text was filled in.
    EXPECT_EQ(win::SendMessageA(f->Memo1->Handle(), win::EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // shown, the keys are in the game list (the help's first step), not in
    // the read-only help, which shows no caret; Tab never stops in it
    f->Show();
    Pump();
    EXPECT_TRUE(f->GameListTreeView->Focused());
    EXPECT_FALSE(f->Memo1->Focused());
    // The focus is checked after every press, since a single look at the end would miss a stop in
    // the memo on the way round.
    for (int i = 0; i < 8; ++i) {
        Key(win::VK_TAB);
        EXPECT_FALSE(f->Memo1->Focused()) << i;
    }
}

// In the installed font (taller than the test font's 13 pixels) the memo
// still holds every line of the help, and the rows below it keep clear of it.
TEST_F(BattleSettings, TheWholeHelpTextShowsInTheInstalledFont)
{
    struct TInstalledFont
    {
        // The member initializer runs before the constructor body, so the old state is read before
        // the font is switched. The destructor restores it even when an ASSERT leaves the test
        // early. Being declared before the form, it also outlives it.
        bool Was = win::TestFontEnabled();
        TInstalledFont() { win::SetTestFontEnabled(false); }
        ~TInstalledFont() { win::SetTestFontEnabled(Was); }
    } installed;
    auto f = NewSettings();
    const win::HWND memo = f->Memo1->Handle();
    // An edit control counts wrapped lines here, so a wider font can give more than the eight
    // lines of the text. The height check below uses this count for that reason.
    const int lines = int(win::SendMessageA(memo, win::EM_GETLINECOUNT, 0, 0));
    EXPECT_GE(lines, 8);
    win::RECT format{};
    // This is the rectangle the text is laid out in, which can be smaller than the control because
    // of borders and margins.
    win::SendMessageA(memo, win::EM_GETRECT, 0, reinterpret_cast<win::LPARAM>(&format));
    vcl::TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(f->Memo1->Font());
    const int lineHeight = measure.Canvas()->TextHeight("国");
    // Integer division counts whole lines only. At a line height of 16, a rectangle 135 pixels
    // high holds 8 lines, and the 7 pixels left over do not count as a ninth.
    EXPECT_GE((format.bottom - format.top) / lineHeight, lines) << "line height " << lineHeight;
    EXPECT_EQ(win::SendMessageA(memo, win::EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // the rows below, in their order, and everything inside the dialog
    const vcl::TControl *rows[] = {f->Memo1, f->Label2, f->GameLoadFileEdit, f->BrowseButton, f->LabelRunParam,
                                   f->GameLoadParamEdit};
    // Each control has to end at or above the top of the next one; touching is allowed,
    // overlapping is not.
    for (size_t i = 1; i < std::size(rows); ++i)
        EXPECT_LE(rows[i - 1]->Top() + rows[i - 1]->Height(), rows[i]->Top()) << i;
    // Tops are relative to the parent. The edit is therefore measured against the notebook's
    // height, and the notebook and the button against the form.
    EXPECT_LE(f->GameLoadParamEdit->Top() + f->GameLoadParamEdit->Height(), f->Notebook1->Height());
    EXPECT_LE(f->Notebook1->Top() + f->Notebook1->Height(), f->SaveBitBtn->Top());
    EXPECT_LE(f->SaveBitBtn->Top() + f->SaveBitBtn->Height(), f->ClientHeight());
}

TEST_F(BattleSettings, ADirectStartGameHasNoParameterField)
{
    auto f = NewSettings();
    f->SelectGame(1103);
    EXPECT_FALSE(f->GameLoadParamEdit->Visible());
    EXPECT_EQ(f->LabelRunParam->Caption(), "2) 游戏运行参数(参数无需设置)");
    // Saving stores the text of the hidden field as well. If it were skipped, the stored
    // parameters would lack the "{IP}" that a direct start replaces.
    f->SaveBitBtnClick(nullptr); // the hidden field's default goes with it
    std::string exe, params;
    HvConfigMgr->GetBattleGameParam(1103, exe, params);
    EXPECT_EQ(exe, "q.exe");
    EXPECT_EQ(params, "+connect {IP}");
    f->SelectGame(555); // not listed: the selection stays
    EXPECT_EQ(f->SelectedGame()->GameId, 1103u);
}

TEST_F(BattleSettings, TheSearchDialogFindsAsksAndReports)
{
    kit::TempDir tree;
    TouchFile(fs::path(tree.Path()) / "games" / "lan");
    TouchFile(fs::path(tree.Path()) / "more" / "lan");
    struct
    {
        const char *Name;
        const char *Files;
        int YesAt;     // the question answered Yes (0: none)
        bool StopAtFirst;
        bool ExitAtFirst;
        int Result;
        const char *Note;
    } cases[] = {
        {"found and used", "lan", 1, false, false, mrOk, nullptr},
        {"no, then yes", "lan", 2, false, false, mrOk, nullptr},
        {"nothing found", "LAN", 0, false, false, mrNone, "没有找到文件，只能人工指定！"},
        {"all refused", "lan", 0, false, false, mrNone, "没有找到文件，只能人工指定！"},
        {"stopped by the player", "lan", 0, true, false, mrNone, "用户终止搜索。"},
        {"left during the search", "lan", 0, false, true, mrCancel, nullptr},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TBattleSearchGameForm> s(CreateForm<TBattleSearchGameForm>(Application));
        // The drive list is replaced by the small tree, so the search never walks the real disks.
        s->SetDrives({{"tree", tree.Path()}});
        s->SetGameName("局域网");
        // No file is called x.exe, so it raises no question; it shows that a name without a match
        // does not hinder the next one in the list.
        s->SetFileNames(std::string("x.exe,") + c.Files);
        EXPECT_EQ(s->FileNames->Count(), 2);
        std::vector<std::string> questions, notes;
        // The stop and exit buttons are pressed while the question is open, the moment at which
        // the walk is waiting for an answer.
        s->AskUseFile = [&](const std::string &Q) {
            questions.push_back(Q);
            if (c.StopAtFirst)
                s->StopButtonClick(nullptr);
            if (c.ExitAtFirst)
                s->ExitButtonClick(nullptr);
            // The question is counted before the comparison. With YesAt 2 the first call compares
            // 1 with 2 and refuses, the second accepts; with 0 no call can ever match.
            return int(questions.size()) == c.YesAt;
        };
        s->ShowNote = [&](const std::string &N) { notes.push_back(N); };
        s->StartButtonClick(nullptr);
        // The results are read straight after the click, so StartButtonClick must not return
        // before the search is over.
        EXPECT_EQ(s->ModalResult, c.Result) << c.Name;
        if (c.Note)
            EXPECT_EQ(notes, std::vector<std::string>{c.Note}) << c.Name;
        else
            EXPECT_TRUE(notes.empty()) << c.Name;
        if (c.YesAt) {
            // The count also shows that nothing more is asked after the Yes.
            ASSERT_EQ(int(questions.size()), c.YesAt) << c.Name;
            EXPECT_EQ(questions.back(), "找到了文件[lan]，使用这个文件吗？") << c.Name;
            EXPECT_EQ(s->GetFoundPath().substr(s->GetFoundPath().size() - 4), "/lan") << c.Name;
            // The label still shows the folder of the accepted file, with its closing slash, so
            // adding the name gives the full path.
            EXPECT_EQ(s->CurrentPathLabel->Caption() + "lan", s->GetFoundPath()) << c.Name;
        } else {
            EXPECT_EQ(s->GetFoundPath(), "") << c.Name;
        }
    }
}

// A walk stops, asks nothing more and says nothing when its dialog is
// closed as Cancel from outside (the hall going with the player's forced
// log-out) or the program ends (a session end) while it runs.
TEST_F(BattleSettings, TheSearchStopsWhenItsDialogOrTheProgramGoes)
{
    kit::TempDir tree;
    // Five matches leave four for a walk that failed to stop, and each would raise the question
    // count above 1.
    for (int i = 0; i < 5; ++i)
        TouchFile(fs::path(tree.Path()) / ("d" + std::to_string(i)) / "lan");
    // the program's end last: it stays ended
    for (const bool programEnds : {false, true}) {
        std::unique_ptr<TBattleSearchGameForm> s(CreateForm<TBattleSearchGameForm>(Application));
        s->SetDrives({{"tree", tree.Path()}});
        s->SetFileNames("lan");
        int questions = 0;
        std::vector<std::string> notes;
        s->AskUseFile = [&](const std::string &) {
            if (++questions == 1) {
                if (programEnds) {
                    // the end asked for and taken by a loop (the box's own
                    // would take it so)
                    Application->Terminate();
                    Application->ProcessMessages();
                } else {
                    // The result is set directly, without the exit button, so the search has to
                    // notice the closing by itself.
                    s->ModalResult = mrCancel;
                }
            }
            return false;
        };
        s->ShowNote = [&](const std::string &N) { notes.push_back(N); };
        s->StartButtonClick(nullptr);
        EXPECT_EQ(questions, 1) << programEnds;
        EXPECT_TRUE(notes.empty()) << programEnds;
        EXPECT_EQ(s->GetFoundPath(), "") << programEnds;
    }
}

TEST_F(BattleSettings, TheSearchButtonFillsTheProgramPath)
{
    kit::TempDir tree;
    TouchFile(fs::path(tree.Path()) / "games" / "lan.exe");
    auto f = NewSettings();
    f->Show();
    f->SelectGame(9001);
    TBattleSearchGameForm *shown = nullptr;
    // The dialog is handed over before it is used, which is the chance to swap its drives and its
    // boxes for ones that need no player.
    f->OnSearchDialog = [&](TBattleSearchGameForm *S) {
        shown = S;
        S->SetDrives({{"tree", tree.Path()}});
        S->AskUseFile = [](const std::string &) { return true; };
        S->ShowNote = [](const std::string &) {};
    };
    bool clicked = false;
    // The button click does not return until the search dialog is closed, so the test works the
    // dialog from the second function, which is called while the loop is idle.
    WhileIdle([&] { f->SearchButtonClick(nullptr); return 0; },
              [&] {
                  // The idle function can run many times: before the dialog exists, before it is
                  // visible, and again after the start. Only the first run with a visible dialog
                  // acts.
                  if (!shown || clicked || !shown->Visible())
                      return;
                  // Set before the start button is pressed, because the search may bring the loop
                  // back to this function.
                  clicked = true;
                  EXPECT_EQ(shown->GameNameEdit->Text(), "局域网");
                  EXPECT_EQ(shown->FilesEdit->Text(), "lan,lan.exe");
                  // The installed font is used for the picture only and switched off again before
                  // the search starts. The picture is written out, not compared.
                  win::SetTestFontEnabled(false);
                  RepaintTree(shown);
                  EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_search-realfont.png", Shot(shown)));
                  win::SetTestFontEnabled(true);
                  shown->StartButtonClick(nullptr);
              });
    EXPECT_TRUE(clicked);
    // The tree holds only lan.exe, the second of the two default names, so the field now has one
    // full path in place of the list.
    EXPECT_EQ(f->GameLoadFileEdit->Text(), tree.Path() + "/games/lan.exe");
    // Nothing is stored before the save.
    std::string exe, params;
    HvConfigMgr->GetBattleGameParam(9001, exe, params);
    EXPECT_EQ(exe, "");
    win::SetTestFontEnabled(false);
    RepaintTree(f.get());
    EXPECT_TRUE(kit::WritePng(kit::GoldenOutDir() + "/battle_settings-realfont.png", Shot(f.get())));
    win::SetTestFontEnabled(true);
}

} // namespace
