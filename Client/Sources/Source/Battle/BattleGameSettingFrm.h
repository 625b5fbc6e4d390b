// The battle game settings: the player installs the battle games himself,
// so this dialog lists them and keeps, per game, the program's path and its
// run parameters, which the game start reads. The program can be chosen
// with a file dialog or found by a search of a drive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZuGlobalST.h"
#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/Edits.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TBattleSearchGameForm;

// The copy of a game's record that its tree node owns.
struct TBattleGameNodeData : vcl::TTreeNodeData
{
    explicit TBattleGameNodeData(const zu::TBattleGameInfo &AInfo) : Info(AInfo) {}
    zu::TBattleGameInfo Info;
};

class TBattleGameSettingForm : public vcl::TForm
{
public:
    explicit TBattleGameSettingForm(vcl::TComponent *AOwner);
    VCL_CLASS(TBattleGameSettingForm)

    void SelectGame(uint32_t GameId);

    void FormCreate(vcl::TObject *Sender);
    void GameListTreeViewChange(vcl::TObject *Sender, vcl::TTreeNode *Node);
    void SaveBitBtnClick(vcl::TObject *Sender);
    void BrowseButtonClick(vcl::TObject *Sender);
    void SearchButtonClick(vcl::TObject *Sender);

    // The selected node's game record, or null (the root, nothing).
    const zu::TBattleGameInfo *SelectedGame() const;

    // Runs on the search dialog before it is shown (tests answer it).
    std::function<void(TBattleSearchGameForm *)> OnSearchDialog;
    // The note after saving (a message box unless replaced).
    std::function<void(const std::string &)> ShowSaved;

    vcl::TPanel *Notebook1;
    vcl::TButton *SaveBitBtn, *CancelBitBtn;
    vcl::TLabel *Label1;
    vcl::TTreeView *GameListTreeView;
    vcl::TMemo *Memo1;
    vcl::TLabel *Label2, *LabelRunParam;
    vcl::TEdit *GameLoadFileEdit, *GameLoadParamEdit;
    vcl::TButton *BrowseButton, *SearchButton;
    vcl::TOpenDialog *GameFileOpenDialog;

private:
    void FitHelpText();
};

// Creates the dialog for a game, shows it modally and frees it.
void ShowBattleGameSettings(uint32_t GameId);
