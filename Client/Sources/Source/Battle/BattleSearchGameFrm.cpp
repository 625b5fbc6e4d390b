/*
 * Walks a drive the player picked, looking for a program file with one of the wanted names, and
 * lets the player accept or decline a find. SetGameName and SetFileNames prepare the dialog;
 * StartButtonClick then builds a TBattleProgramSearch and stays in a loop that pumps messages and
 * runs the worker's callbacks until the walk is done. The stop and exit buttons act from inside
 * that loop, through FSearch, Stopped and ModalResult. An accepted file ends up in FoundPath with
 * ModalResult set to mrOk.
 */
#include "BattleSearchGameFrm.h"

#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"
#include "win/WinDialogs.h"

using namespace vcl;

namespace {

// The dialog is on its way out (its exit button, or closed as Cancel with
// the hall) or the program ends: a running walk stops and says nothing.
bool Leaving(const TBattleSearchGameForm &Form)
{
    return Form.ModalResult == mrCancel || Application->Terminated();
}

} // namespace

TBattleSearchGameForm::TBattleSearchGameForm(TComponent *AOwner) : TForm(AOwner)
{
    SetCaption("搜索游戏启动文件");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetBounds(0, 0, 428, 200);
    const auto label = [this](const char *Text, int X, int Y) {
        auto *l = new TLabel(this);
        l->SetParent(this);
        l->SetCaption(Text);
        l->SetBounds(X, Y, 72, 16);
        return l;
    };
    Label1 = label("游戏名称：", 12, 14);
    Label2 = label("启动文件：", 12, 42);
    Label3 = label("搜索位置：", 12, 70);
    Label4 = label("当前位置：", 12, 98);
    GameNameEdit = new TEdit(this);
    GameNameEdit->SetParent(this);
    GameNameEdit->SetReadOnly(true);
    GameNameEdit->SetBounds(88, 10, 316, 21);
    FilesEdit = new TEdit(this);
    FilesEdit->SetParent(this);
    FilesEdit->SetReadOnly(true);
    FilesEdit->SetBounds(88, 38, 316, 21);
    DriveComboBox1 = new TComboBox(this);
    DriveComboBox1->SetParent(this);
    DriveComboBox1->SetStyle(csDropDownList);
    DriveComboBox1->SetBounds(88, 66, 316, 21);
    CurrentPathLabel = new TLabel(this);
    CurrentPathLabel->SetParent(this);
    CurrentPathLabel->SetBounds(88, 98, 316, 16);
    const auto button = [this](const char *Text, int X) {
        auto *b = new TButton(this);
        b->SetParent(this);
        b->SetCaption(Text);
        b->SetBounds(X, 130, 96, 25);
        return b;
    };
    StartButton = button("开始搜索", 88);
    StopButton = button("停止搜索", 198);
    ExitButton = button("退出搜索", 308);
    StartButton->OnClick = [this](TObject *S) { StartButtonClick(S); };
    StopButton->OnClick = [this](TObject *S) { StopButtonClick(S); };
    ExitButton->OnClick = [this](TObject *S) { ExitButtonClick(S); };
    AskUseFile = [this](const std::string &Question) {
        // under the dialog when the screen has room: the folder it found
        // stays in sight while the player decides
        win::TMsgBoxParams p;
        p.Owner = Handle();
        p.Caption = "确认文件";
        p.Text = Question;
        p.Buttons = {{"是(&Y)", win::IDYES}, {"否(&N)", win::IDNO}};
        // The message box needs 160 pixels below the dialog. On a screen 768 high, a dialog at Top
        // 284 with Height 200 gives 284 + 200 + 160 = 644, so the box opens at Y 484; at Top 500
        // the sum is 860 and X and Y keep their defaults.
        if (Top() + Height() + 160 <= Screen->Height()) {
            p.X = Left();
            p.Y = Top() + Height();
        }
        return win::ShowMessageBox(p) == win::IDYES;
    };
    ShowNote = [](const std::string &Note) { ShowMessage(Note); };
    // This has to come last: it ends in SetDrives, which fills DriveComboBox1.
    FormCreate(this);
}

TBattleSearchGameForm::~TBattleSearchGameForm()
{
    FormDestroy(this);
}

void TBattleSearchGameForm::FormCreate(TObject *)
{
    FileNames = std::make_unique<TStringList>();
    SetDrives(ListSearchDrives());
}

void TBattleSearchGameForm::FormDestroy(TObject *)
{
    if (FSearch) {
        FSearch->Stop();
        FSearch.reset(); // waits for the walk, which now asks nothing
    }
    FileNames.reset();
}

void TBattleSearchGameForm::SetDrives(std::vector<TSearchDrive> Drives)
{
    // FDrives and the combo box must keep the same order, because StartButtonClick uses the
    // selected item's index to look up the path in FDrives.
    FDrives = std::move(Drives);
    DriveComboBox1->Items()->Clear();
    for (const TSearchDrive &d : FDrives)
        DriveComboBox1->Items()->Add(d.Caption);
    DriveComboBox1->SetItemIndex(FDrives.empty() ? -1 : 0);
}

void TBattleSearchGameForm::SetGameName(const std::string &Name)
{
    GameNameEdit->SetText(Name);
}

// Splits at commas without trimming: "a.exe,b.exe" finds the comma at 5, adds "a.exe", goes on
// from 6 and adds "b.exe" as the rest. Two commas in a row add an empty entry, and an empty string
// adds one empty entry.
void TBattleSearchGameForm::SetFileNames(const std::string &Names)
{
    FilesEdit->SetText(Names);
    FileNames->Clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = Names.find(',', start);
        FileNames->Add(Names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// Returns only when the walk has ended or the form is gone, so other handlers of this form run
// while it is still on the stack.
void TBattleSearchGameForm::StartButtonClick(TObject *)
{
    if (FSearch && !FSearch->Done())
        return; // one walk at a time
    FoundPath.clear();
    Stopped = false;
    FolderCount = 0;
    const int index = DriveComboBox1->ItemIndex();
    if (index < 0 || size_t(index) >= FDrives.size())
        return;
    std::vector<std::string> names;
    for (int i = 0; i < FileNames->Count(); ++i)
        names.push_back(FileNames->Strings(i));
    FSearch = std::make_unique<TBattleProgramSearch>(FDrives[size_t(index)].Path, names);
    // Pumping messages or running synchronous calls can delete the form. Both calls in the loop
    // are therefore followed by a test of this local, before a member is touched again.
    const TTracker alive(this);
    FSearch->OnProgress = [this](const std::string &Folder) { CurrentPathLabel->SetCaption(Folder); };
    // A false result declines the file. A null AskUseFile counts as declining.
    FSearch->OnFound = [this](const std::string &Folder, const std::string &Name) {
        // the program ends or the dialog was told to close: no more questions
        if (Leaving(*this)) {
            FSearch->Stop();
            return false;
        }
        CurrentPathLabel->SetCaption(Folder);
        return AskUseFile && AskUseFile(Format("找到了文件[%s]，使用这个文件吗？", Name.c_str()));
    };
    StartButton->SetEnabled(false);
    FSearch->Start();
    // The dialog keeps answering (the stop button among others) while the
    // worker walks; its questions come in as synchronous calls.
    while (!FSearch->Done()) {
        Application->ProcessMessages();
        if (alive.Deleted())
            return;
        if (Leaving(*this))
            FSearch->Stop();
        CheckSynchronize(10);
        if (alive.Deleted())
            return;
    }
    // The results below are read after this wait, when the worker no longer changes them.
    FSearch->WaitDone();
    StartButton->SetEnabled(true);
    FolderCount = FSearch->FolderCount();
    FoundPath = FSearch->FoundPath();
    if (Leaving(*this))
        return; // left with the exit button, or the program ends: nothing more to say
    // StopButtonClick sets Stopped itself; this adds a walk that was stopped some other way before
    // a file was accepted.
    if (FSearch->Stopped() && FoundPath.empty())
        Stopped = true;
    if (Stopped) {
        if (ShowNote)
            ShowNote("用户终止搜索。");
    } else if (FoundPath.empty()) {
        if (ShowNote)
            ShowNote("没有找到文件，只能人工指定！");
    } else {
        ModalResult = mrOk;
    }
}

// Only requests the end: the loop in StartButtonClick notices that the walk is done and shows the
// note.
void TBattleSearchGameForm::StopButtonClick(TObject *)
{
    Stopped = true;
    if (FSearch)
        FSearch->Stop();
}

void TBattleSearchGameForm::ExitButtonClick(TObject *)
{
    StopButtonClick(nullptr);
    // mrCancel makes Leaving true, so OnFound asks nothing more and StartButtonClick returns
    // without a note.
    ModalResult = mrCancel;
}
