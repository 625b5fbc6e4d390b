/*
 * Builds the settings dialog in code, lists the battle games in a tree, and moves one game's
 * program path and run parameters between two edit fields and HvConfigMgr. The selected tree node
 * is the state the methods share: loading, saving and searching all work on the game record that
 * node owns. The constructor creates the controls, then fits the help text, then fills the tree,
 * and each step needs the one before. Browsing and searching only change the edit field; nothing
 * is stored until the save button is pressed, and selecting another node discards what was typed.
 */
#include "BattleGameSettingFrm.h"

#include <algorithm>
#include <memory>

#include "BattleInjectMgr.h"
#include "BattleSearchGameFrm.h"
#include "HvConfigMgr.h"
#include "HvGameListMgr.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "vcl/SysUtils.h"
#include "win/WinEdit.h"

using namespace vcl;

TBattleGameSettingForm::TBattleGameSettingForm(TComponent *AOwner) : TForm(AOwner)
{
    SetCaption("对战游戏参数设置");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    Font()->SetName("宋体");
    Font()->SetHeight(-12);
    SetBounds(0, 0, 520, 340);
    Notebook1 = new TPanel(this);
    Notebook1->SetParent(this);
    Notebook1->SetBounds(195, 0, 319, 270);
    Label1 = new TLabel(this);
    Label1->SetParent(this);
    Label1->SetCaption("游戏列表：");
    Label1->SetBounds(10, 10, 80, 16);
    GameListTreeView = new TTreeView(this);
    // On the form beside the panel: a tree view's window made inside the
    // panel is lost when the panel makes its window again.
    GameListTreeView->SetParent(this);
    GameListTreeView->SetBounds(10, 30, 180, 230);
    GameListTreeView->ReadOnly = true;
    GameListTreeView->SetHideSelection(false);
    if (SysDataModule)
        GameListTreeView->SetImages(SysDataModule->ImageListBattle);
    GameListTreeView->OnChange = [this](TObject *S, TTreeNode *N) { GameListTreeViewChange(S, N); };
    Memo1 = new TMemo(this);
    Memo1->SetParent(Notebook1);
    Memo1->SetReadOnly(true);
    Memo1->SetColor(clBtnFace);
    Memo1->SetBounds(5, 30, 300, 110);
    // Only read: the keys start in the game list, where the help's first
    // step is, and no caret blinks in the help.
    Memo1->TabStop = false;
    // The help text goes in at once: line by line, the memo would follow
    // its caret to the end and open with the first lines scrolled away.
    // No line break after the last line: it would make an empty line more.
    std::string help;
    // The separator is empty for the first entry and a line break for the others, so eight entries
    // give seven breaks. The first entry is itself empty, which leaves one blank line at the top
    // of the help.
    const char *sep = "";
    for (const char *line : {"", "1) 请在左边选择一个游戏", "", "2) 通过“浏览”或“搜索”按钮设置", "   游戏的执行文件", "",
                             "3) 为游戏执行文件设置参数（可以为", "   空）"}) {
        help += sep + std::string(line);
        sep = "\r\n";
    }
    Memo1->Lines()->SetText(help);
    Label2 = new TLabel(this);
    Label2->SetParent(Notebook1);
    Label2->SetCaption("1) 游戏执行文件");
    Label2->SetBounds(5, 150, 200, 16);
    GameLoadFileEdit = new TEdit(this);
    GameLoadFileEdit->SetParent(Notebook1);
    GameLoadFileEdit->SetBounds(5, 170, 300, 21);
    BrowseButton = new TButton(this);
    BrowseButton->SetParent(Notebook1);
    BrowseButton->SetCaption("浏览");
    BrowseButton->SetBounds(145, 196, 75, 23);
    BrowseButton->OnClick = [this](TObject *S) { BrowseButtonClick(S); };
    SearchButton = new TButton(this);
    SearchButton->SetParent(Notebook1);
    SearchButton->SetCaption("搜索");
    SearchButton->SetBounds(230, 196, 75, 23);
    SearchButton->OnClick = [this](TObject *S) { SearchButtonClick(S); };
    LabelRunParam = new TLabel(this);
    LabelRunParam->SetParent(Notebook1);
    LabelRunParam->SetCaption("2) 游戏运行参数");
    LabelRunParam->SetBounds(5, 222, 260, 16);
    GameLoadParamEdit = new TEdit(this);
    GameLoadParamEdit->SetParent(Notebook1);
    GameLoadParamEdit->SetBounds(5, 240, 300, 21);
    SaveBitBtn = new TButton(this);
    SaveBitBtn->SetParent(this);
    SaveBitBtn->SetCaption("保存");
    SaveBitBtn->SetBounds(330, 280, 80, 25);
    SaveBitBtn->OnClick = [this](TObject *S) { SaveBitBtnClick(S); };
    CancelBitBtn = new TButton(this);
    CancelBitBtn->SetParent(this);
    CancelBitBtn->SetCaption("取消");
    // A modal result on the button closes the dialog without a click handler, and Cancel lets
    // Escape do the same; neither way writes to the configuration.
    CancelBitBtn->ModalResult = mrCancel;
    CancelBitBtn->Cancel = true;
    CancelBitBtn->SetBounds(420, 280, 80, 25);
    // Runs once both buttons and all the panel's rows stand at their design places, because it
    // shifts them from there.
    FitHelpText();
    GameListTreeView->SetTabOrder(0);
    GameFileOpenDialog = new TOpenDialog(this);
    GameFileOpenDialog->Title = "打开游戏执行文件";
    GameFileOpenDialog->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
    ShowSaved = [](const std::string &Text) { MsgDlg(Text, mtInformation, MsgDlgButton(mbOK), 0, 0); };
    // Called by hand as the last step: it selects a node and so touches the tree, the edits, the
    // buttons and the parameter label, which must all exist.
    FormCreate(this);
}

namespace {

// The help memo's least distance from the top of its page.
constexpr int HelpTopMargin = 5;

} // namespace

void TBattleGameSettingForm::FitHelpText()
{
    // The whole help shows at once: the memo grows to the lines its text
    // takes in the memo's own font (which may be taller than the design's),
    // and what stands below it moves down by as much.
    const win::HWND memo = Memo1->Handle();
    // Counts lines as the memo shows them, wrapped ones included, so the result depends on the
    // memo's width and font and needs its window.
    const int lines = static_cast<int>(win::SendMessageA(memo, win::EM_GETLINECOUNT, 0, 0));
    win::RECT format{};
    win::SendMessageA(memo, win::EM_GETRECT, 0, reinterpret_cast<win::LPARAM>(&format));
    // A one-pixel bitmap is enough: it only lends a canvas on which the memo's font can be
    // measured, and nothing is drawn.
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(Memo1->Font());
    const int lineHeight = measure.Canvas()->TextHeight("国");
    const int frame = Memo1->Height() - Memo1->ClientHeight();
    // The height needed is the text lines, the inner margin above them and the border, less the
    // present height. If 150 is needed and the memo has 110, grow is 40.
    int grow = lines * lineHeight + format.top + frame - Memo1->Height();
    if (grow <= 0)
        return;
    // First into the free band above it, so that the rows below (and the
    // places players know them at) stay where they are when that suffices.
    const int up = std::min(grow, Memo1->Top() - HelpTopMargin);
    // With the design's top of 30 at most 25 can be gained upwards. For a grow of 40 the memo goes
    // to top 5 and height 135, and 15 remain for the part below.
    if (up > 0) {
        Memo1->SetBounds(Memo1->Left(), Memo1->Top() - up, Memo1->Width(), Memo1->Height() + up);
        grow -= up;
    }
    if (grow <= 0)
        return;
    // Taken before the memo gets taller, so the rows are picked by their old places. Moving up
    // left the bottom edge at 140, so Label2 at 150 counts as below and goes to 165 when 15
    // remain.
    const int below = Memo1->Top() + Memo1->Height();
    Memo1->SetHeight(Memo1->Height() + grow);
    for (int i = 0; i < Notebook1->ControlCount(); ++i) {
        TControl *c = Notebook1->Controls(i);
        if (c != Memo1 && c->Top() >= below)
            c->SetTop(c->Top() + grow);
    }
    // Everything outside the panel's rows follows by the same amount, which keeps the tree, the
    // buttons and the dialog's edge in line with the panel.
    Notebook1->SetHeight(Notebook1->Height() + grow);
    GameListTreeView->SetHeight(GameListTreeView->Height() + grow);
    SaveBitBtn->SetTop(SaveBitBtn->Top() + grow);
    CancelBitBtn->SetTop(CancelBitBtn->Top() + grow);
    SetHeight(Height() + grow);
}

void TBattleGameSettingForm::FormCreate(TObject *)
{
    TTreeNodes *items = GameListTreeView->Items();
    items->Clear();
    TTreeNode *root = items->AddChild(nullptr, BattleTreeRootText);
    for (const zu::TBattleGameInfo &g : zu::GameListMgr.GetBtGameInfoList()) {
        // Games with a zero Flag get no node, so SelectGame cannot find them either.
        if (g.Flag == 0)
            continue;
        TTreeNode *node = items->AddChild(root, g.GameName);
        node->SetImageIndex(static_cast<int>(g.ImageIndex));
        // The same picture for the selected state, or the icon would change when the player clicks
        // the game.
        node->SetSelectedIndex(static_cast<int>(g.ImageIndex));
        // The node owns a copy of the record, so it does not depend on the game list after this
        // loop.
        node->SetOwnedData(std::make_unique<TBattleGameNodeData>(g));
    }
    root->SetExpanded(true);
    GameListTreeView->SetSelected(root);
    // Called directly as well, so the fields are right whether or not setting the selection raises
    // OnChange. A second run gives the same result, because the handler starts by clearing the
    // fields.
    GameListTreeViewChange(GameListTreeView, root);
}

// The pointer leads into the node's own data: it must not be kept after the tree is cleared or the
// form is freed.
const zu::TBattleGameInfo *TBattleGameSettingForm::SelectedGame() const
{
    TTreeNode *node = GameListTreeView->Selected();
    auto *data = node ? node->DataAs<TBattleGameNodeData>() : nullptr;
    return data ? &data->Info : nullptr;
}

void TBattleGameSettingForm::SelectGame(uint32_t GameId)
{
    TTreeNodes *items = GameListTreeView->Items();
    // Index 0 is the root, which has no record. The first node with the id wins; with no match the
    // selection stays as it was.
    for (int i = 1; i < items->Count(); ++i) {
        TTreeNode *node = items->Item(i);
        auto *data = node->DataAs<TBattleGameNodeData>();
        if (data && data->Info.GameId == GameId) {
            GameListTreeView->SetSelected(node);
            GameListTreeViewChange(GameListTreeView, node);
            return;
        }
    }
}

void TBattleGameSettingForm::GameListTreeViewChange(TObject *, TTreeNode *Node)
{
    const bool game = Node && Node->Level() > 0;
    for (TControl *c : {static_cast<TControl *>(BrowseButton), static_cast<TControl *>(SearchButton),
                        static_cast<TControl *>(GameLoadFileEdit), static_cast<TControl *>(GameLoadParamEdit)})
        c->SetEnabled(game);
    // Cleared before the early returns, so the root never shows the values of the game selected
    // before.
    GameLoadFileEdit->SetText("");
    GameLoadParamEdit->SetText("");
    GameLoadFileEdit->SetColor(game ? clWindow : clBtnFace);
    GameLoadParamEdit->SetColor(game ? clWindow : clBtnFace);
    if (!game)
        return;
    auto *data = Node->DataAs<TBattleGameNodeData>();
    if (!data)
        return;
    const zu::TBattleGameInfo &info = data->Info;
    std::string exe, params;
    if (HvConfigMgr)
        HvConfigMgr->GetBattleGameParam(static_cast<int32_t>(info.GameId), exe, params);
    // One stored value is enough to use both. With a stored path and empty stored parameters the
    // parameter field stays empty, and the record's RunParams are not filled in.
    if (!exe.empty() || !params.empty()) {
        GameLoadFileEdit->SetText(exe);
        GameLoadParamEdit->SetText(params);
    } else {
        GameLoadFileEdit->SetText(info.ExeNames);
        GameLoadParamEdit->SetText(info.RunParams);
    }
    // A game without a row counts as not direct and keeps its parameter field. For a direct game
    // the field is only hidden: it still holds its text, and saving stores that too.
    const TBattleInjectItem *row = InjectMgr->FindItem(info.GameId);
    const bool direct = row && row->Mode == BattleModeDirect;
    GameLoadParamEdit->SetVisible(!direct);
    LabelRunParam->SetCaption(direct ? "2) 游戏运行参数(参数无需设置)" : "2) 游戏运行参数");
}

void TBattleGameSettingForm::SaveBitBtnClick(TObject *)
{
    const zu::TBattleGameInfo *info = SelectedGame();
    if (!info)
        return;
    if (HvConfigMgr)
        HvConfigMgr->SetBattleGameParam(static_cast<int32_t>(info->GameId), Trim(GameLoadFileEdit->Text()),
                                        Trim(GameLoadParamEdit->Text()));
    // The note may run a message loop in which this form is destroyed, so the tracker is asked
    // before ModalResult is touched.
    const TTracker alive(this);
    if (ShowSaved)
        ShowSaved("参数已经成功保存！");
    if (!alive.Deleted())
        ModalResult = mrOk;
}

void TBattleGameSettingForm::BrowseButtonClick(TObject *)
{
    if (GameFileOpenDialog->Execute())
        GameLoadFileEdit->SetText(GameFileOpenDialog->FileName);
}

void TBattleGameSettingForm::SearchButtonClick(TObject *)
{
    const zu::TBattleGameInfo *info = SelectedGame();
    if (!info)
        return;
    // The record is read before the dialog runs, and the found path is taken before the unique_ptr
    // frees the form. Any result but mrOk leaves the edit field alone.
    std::unique_ptr<TBattleSearchGameForm> search(CreateForm<TBattleSearchGameForm>(Application));
    search->SetGameName(info->GameName);
    search->SetFileNames(info->ExeNames);
    if (OnSearchDialog)
        OnSearchDialog(search.get());
    if (search->ShowModal() == mrOk)
        GameLoadFileEdit->SetText(search->GetFoundPath());
}

void ShowBattleGameSettings(uint32_t GameId)
{
    std::unique_ptr<TBattleGameSettingForm> form(CreateForm<TBattleGameSettingForm>(Application));
    // The constructor has already filled the tree, so the game can be selected at once; for an
    // unknown id the dialog opens on the root with its fields disabled.
    form->SelectGame(GameId);
    form->ShowModal();
}
