// The search for a battle game's program file: the player picks a drive
// (the home folder, a mounted volume or a Wine drive) and the search walks
// it on a worker, asking about each file named like the game's programs.
// The dialog stays responsive meanwhile and the stop button ends the walk.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BattleProgramSearch.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/ListCtrls.h"
#include "vcl/StdCtrls.h"
#include "vcl/Edits.h"

class TBattleSearchGameForm : public vcl::TForm
{
public:
    explicit TBattleSearchGameForm(vcl::TComponent *AOwner);
    ~TBattleSearchGameForm() override;
    VCL_CLASS(TBattleSearchGameForm)

    void SetGameName(const std::string &Name);
    void SetFileNames(const std::string &Names);
    std::string GetFoundPath() const { return FoundPath; }

    void FormCreate(vcl::TObject *Sender);
    void FormDestroy(vcl::TObject *Sender);
    void StartButtonClick(vcl::TObject *Sender);
    void StopButtonClick(vcl::TObject *Sender);
    void ExitButtonClick(vcl::TObject *Sender);

    // The drives in the order DriveComboBox1 lists them.
    const std::vector<TSearchDrive> &Drives() const { return FDrives; }
    void SetDrives(std::vector<TSearchDrive> Drives);

    // The questions and notes the search puts to the player (message boxes
    // unless replaced): whether to use a found file; a note.
    std::function<bool(const std::string &Question)> AskUseFile;
    std::function<void(const std::string &Note)> ShowNote;

    vcl::TLabel *Label1, *Label2, *Label3, *Label4;
    vcl::TEdit *GameNameEdit, *FilesEdit;
    vcl::TLabel *CurrentPathLabel;
    vcl::TButton *StartButton, *StopButton, *ExitButton;
    vcl::TComboBox *DriveComboBox1;

    bool Stopped = false;
    std::unique_ptr<vcl::TStringList> FileNames;
    std::string FoundPath;
    int FolderCount = 0;

private:
    std::vector<TSearchDrive> FDrives;
    std::unique_ptr<TBattleProgramSearch> FSearch;
};
