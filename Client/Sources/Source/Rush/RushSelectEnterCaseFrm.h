// What a rush level consumes, agreed before every queue request: a level
// without entry cases or with one is asked in a message box, a level with
// several lets the player pick one in a dialog. The item lines come from
// the rush page (the token names are the match's).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "BaseFrm.h"
#include "ZuGlobalST.h"
#include "vcl/Edits.h"
#include "vcl/ListCtrls.h"
#include "vcl/StdCtrls.h"

using TEnterCaseItemFormat = std::function<std::string(const zu::TRushLevelEnterCase &Item)>;

// "最少比赛%d局，未分胜负则进行加赛" with the level's minimum number of games.
std::string MinGamesText(const zu::TRushLevel &Level);
// The question of a level with no catalog (empty Catalogs) or one.
std::string EnterCaseQuestion(const zu::TRushLevel &Level, const TEnterCaseItemFormat &Format);

// True when the player agreed; CaseId gets the catalog's id (with one
// catalog whatever the answer), -1 without a catalog. Asker (the page that
// asks, whose data Format reads) may close the dialog while it shows.
bool ChooseRushEnterCase(const zu::TRushLevel &Level, int32_t &CaseId, const TEnterCaseItemFormat &Format,
                         const void *Asker = nullptr);
// Cancels the entry-case dialog shown for Asker, if any, and drops its item
// formatter at once: nothing of the asker is read any more, even by a click
// that comes before the dialog's modal loop ends. A page calls it when it
// closes.
void CloseRushEnterCaseDialogs(const void *Asker);

class TRushSelectEnterCaseForm : public TBaseForm
{
public:
    explicit TRushSelectEnterCaseForm(vcl::TComponent *AOwner);
    VCL_CLASS(TRushSelectEnterCaseForm)

    // Takes the level: its catalogs' names fill the list, the first one shown.
    void SetLevel(const zu::TRushLevel &Level, TEnterCaseItemFormat Format);
    void ShowCase(int Index);
    void EnterCaseListBoxClick(vcl::TObject *Sender);
    void OKButtonClick(vcl::TObject *Sender);
    void CancelButtonClick(vcl::TObject *Sender);
    // Its asker went: the dialog ends as cancelled and formats nothing more.
    void Abandon();
    bool Abandoned() const { return FAbandoned; }

    vcl::TMemo *EnterCaseMemo;
    vcl::TButton *OKButton;
    vcl::TButton *CancelButton;
    vcl::TListBox *EnterCaseListBox;
    int32_t ChosenCaseId = -1;
    const void *Asker = nullptr;

private:
    zu::TRushLevel FLevel;
    TEnterCaseItemFormat FFormat;
    bool FAbandoned = false;
};
