/*
 * Puts a level's entry conditions to the player and reports the agreed catalog's id.
 * ChooseRushEnterCase uses a message box for at most one catalog and otherwise a modal form,
 * listed in ShowingDialogs while it is in use. CloseRushEnterCaseDialogs finds forms in that list
 * by their Asker and abandons them, which ends them as cancelled. The form fills its list from its
 * own copy of the level, in order, so a list index is also an index into FLevel.Catalogs.
 */
#include "RushSelectEnterCaseFrm.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "MsgBox.h"

using namespace vcl;

std::string MinGamesText(const zu::TRushLevel &Level)
{
    return "最少比赛" + std::to_string(int32_t(Level.Rule.Values[0])) + "局，未分胜负则进行加赛";
}

std::string EnterCaseQuestion(const zu::TRushLevel &Level, const TEnterCaseItemFormat &Format)
{
    const std::string &name = Level.BaseInfo.Name;
    if (Level.Catalogs.empty())
        return name + "不消耗任何物品" + "\r\r" + MinGamesText(Level) + "，是否开始排队？" + "\r";
    std::string text = name + "需消耗物品：" + "\r\r";
    // Only the first catalog is read, which is enough because ChooseRushEnterCase comes here with
    // one at most. Without a formatter each item still takes an empty line.
    for (const zu::TRushLevelEnterCase &item : Level.Catalogs[0].Items)
        text += (Format ? Format(item) : std::string()) + "\r";
    return text + "\r" + MinGamesText(Level) + "，是否开始排队？" + "\r";
}

namespace {

// The entry-case dialogs showing now (a dialog is modal, but a page's
// dialog may outlive the page's wait for it).
std::vector<TRushSelectEnterCaseForm *> &ShowingDialogs()
{
    static std::vector<TRushSelectEnterCaseForm *> dialogs;
    return dialogs;
}

} // namespace

void CloseRushEnterCaseDialogs(const void *Asker)
{
    // Null stands for "no asker": it is the default, and Abandon sets it too. Matching on it would
    // cancel dialogs that belong to no page.
    if (!Asker)
        return;
    // Abandon leaves the list as it is, so the loop may go on; the entry is removed later, when
    // ChooseRushEnterCase returns.
    for (TRushSelectEnterCaseForm *form : ShowingDialogs())
        if (form->Asker == Asker)
            form->Abandon();
}

bool ChooseRushEnterCase(const zu::TRushLevel &Level, int32_t &CaseId, const TEnterCaseItemFormat &Format,
                         const void *Asker)
{
    CaseId = -1;
    if (Level.Catalogs.size() <= 1) {
        if (!Level.Catalogs.empty())
            CaseId = int32_t(Level.Catalogs[0].CatalogId);
        return MsgDlg(EnterCaseQuestion(Level, Format), mtInformation, mbYesNo, 0, 0) == mrYes;
    }
    std::unique_ptr<TRushSelectEnterCaseForm> form(CreateForm<TRushSelectEnterCaseForm>(nullptr));
    form->SetLevel(Level, Format);
    form->Asker = Asker;
    ShowingDialogs().push_back(form.get());
    // Declared after the form's owner and so destroyed before it: the pointer leaves the list
    // while the form still exists, on every return and on an exception.
    struct TUnlist
    {
        TRushSelectEnterCaseForm *Form;
        ~TUnlist() { std::erase(ShowingDialogs(), Form); }
    } unlist{form.get()};
    // An OK click that arrives after Abandon, but before the modal loop ends, can set mrOk again.
    // The flag still turns the answer into a refusal.
    if (form->ShowModal() != mrOk || form->Abandoned())
        return false;
    CaseId = form->ChosenCaseId;
    return true;
}

TRushSelectEnterCaseForm::TRushSelectEnterCaseForm(TComponent *AOwner)
    : TBaseForm(AOwner), EnterCaseMemo(new TMemo(this)), OKButton(new TButton(this)),
      CancelButton(new TButton(this)), EnterCaseListBox(new TListBox(this))
{
    SetName("RushSelectEnterCaseForm");
    SetCaption("请选择一种进入条件");
    SetBorderStyle(bsDialog);
    // Laid out on the skinned frame as designed: the frame sizes the form to
    // its border and moves the controls with it.
    SetDesignSize(474, 338);
    Position = poScreenCenter;
    SetFrameKey("System.Window_Dialog");
    OXWindow->SetBorderIcons(0);
    EnterCaseMemo->SetParent(OXWindow);
    EnterCaseMemo->SetBounds(56, 138, 361, 140);
    EnterCaseMemo->SetReadOnly(true);
    OKButton->SetParent(OXWindow);
    OKButton->SetCaption("确定");
    OKButton->SetBounds(56, 291, 75, 25);
    OKButton->OnClick = [this](TObject *S) { OKButtonClick(S); };
    CancelButton->SetParent(OXWindow);
    CancelButton->SetCaption("取消");
    CancelButton->SetBounds(342, 291, 75, 25);
    CancelButton->OnClick = [this](TObject *S) { CancelButtonClick(S); };
    EnterCaseListBox->SetParent(OXWindow);
    EnterCaseListBox->SetBounds(56, 52, 361, 73);
    EnterCaseListBox->SetItemHeight(12);
    EnterCaseListBox->OnClick = [this](TObject *S) { EnterCaseListBoxClick(S); };
}

void TRushSelectEnterCaseForm::SetLevel(const zu::TRushLevel &Level, TEnterCaseItemFormat Format)
{
    FLevel = Level;
    FFormat = std::move(Format);
    EnterCaseListBox->Clear();
    for (const zu::TRushLevelEnterCaseCatalog &c : FLevel.Catalogs)
        EnterCaseListBox->Items()->Add(c.Name);
    // The first case is selected from the start, so OK without a click on the list takes
    // Catalogs[0].
    if (!FLevel.Catalogs.empty()) {
        EnterCaseListBox->SetItemIndex(0);
        ShowCase(0);
    }
}

void TRushSelectEnterCaseForm::ShowCase(int Index)
{
    if (Index < 0 || size_t(Index) >= FLevel.Catalogs.size())
        return;
    EnterCaseMemo->Lines()->Clear();
    EnterCaseMemo->Lines()->Add(MinGamesText(FLevel));
    EnterCaseMemo->Lines()->Add("\r\n进入条件：\r\n");
    for (const zu::TRushLevelEnterCase &item : FLevel.Catalogs[size_t(Index)].Items)
        EnterCaseMemo->Lines()->Add(FFormat ? FFormat(item) : std::string());
}

void TRushSelectEnterCaseForm::EnterCaseListBoxClick(TObject *)
{
    const int i = EnterCaseListBox->ItemIndex();
    if (i >= 0)
        ShowCase(i);
}

void TRushSelectEnterCaseForm::OKButtonClick(TObject *)
{
    const int i = EnterCaseListBox->ItemIndex();
    // The index is -1 when nothing is selected. ModalResult stays unset here, so the dialog
    // remains open for another try.
    if (i < 0 || size_t(i) >= FLevel.Catalogs.size()) {
        MsgDlg("请选择一种条件", mtInformation, MsgDlgButton(mbOK), 0, 0);
        return;
    }
    ChosenCaseId = int32_t(FLevel.Catalogs[size_t(i)].CatalogId);
    ModalResult = mrOk;
}

void TRushSelectEnterCaseForm::CancelButtonClick(TObject *)
{
    ChosenCaseId = -1;
    ModalResult = mrCancel;
}

void TRushSelectEnterCaseForm::Abandon()
{
    FAbandoned = true;
    Asker = nullptr;
    // The formatter reads the asker's data. With it gone, a late click on the list makes ShowCase
    // add empty lines instead of calling into the page.
    FFormat = nullptr;
    ChosenCaseId = -1;
    ModalResult = mrCancel;
}
