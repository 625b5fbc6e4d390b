// The table-rule dialog: in card rooms that allow it, a player sets the rule
// of the table at which he sits down first (the bean range others must carry,
// the balance below which a player leaves, the game rate and a password of up
// to six letters or digits). Both buttons close the dialog with result 1; only
// OK keeps the rule switched on.
#pragma once

#include <cstdint>
#include <string>

#include "BaseDialogFrm.h"
#include "OXButton.h"
#include "OXEdit.h"
#include "ZuGlobalST.h"
#include "vcl/StdCtrls.h"

// One {minimum, maximum} range of the table-rule settings. The hints write
// a 0 bound as NoRuleLimit; the correction takes the bounds as they are.
struct TRuleRange
{
    int64_t Min = 0;
    int64_t Max = 0;
};
inline constexpr int64_t NoRuleLimit = 2100000000;

// The ranges of the table-rule settings, in their order on the wire.
enum TRuleRangeIndex { rrEntryMin = 0, rrEntryMax = 1, rrLeaveBelow = 2, rrRate = 3 };
TRuleRange RuleRangeOf(const zu::TCardAuthPairList &Settings, TRuleRangeIndex Index);

// What a number edit of the rule dialogs shows once corrected: its integer
// value (the range's minimum when the text is none), the minimum again when
// below the minimum or above the maximum (a maximum of 0 too).
int64_t CorrectRuleValue(const std::string &Text, const TRuleRange &Range);

// Keeps only what a table password may hold (0-9, a-z, A-Z) and Backspace.
void FilterPasswordKey(char &Key);

// A fixed one-line label of the rule dialogs at its designed place.
vcl::TLabel *PlaceRuleLabel(vcl::TForm *Form, ox::TOXWindow *Parent, const char *Name, const std::string &Caption,
                            int X, int Y, int W);

class TCardTableRuleForm : public TBaseDialogForm
{
public:
    explicit TCardTableRuleForm(vcl::TComponent *AOwner);
    VCL_CLASS(TCardTableRuleForm)

    // Labels, hints and values from the settings and the current rule.
    void Fill(const zu::TCardAuthPairList &Settings, const zu::TCardUserFirstEnterTableRule &Rule);
    // The rule as the dialog holds it. A number edit the player changed is
    // corrected first (Enter confirms without leaving the edit typed last);
    // one he never touched goes as it was filled.
    void ReadBack(zu::TCardUserFirstEnterTableRule &Rule);
    // Leaving a number edit corrects it to its range.
    void NumberEditExit(vcl::TObject *Sender);
    void PasswordEditKeyPress(vcl::TObject *Sender, char &Key);

    vcl::TLabel *InfoLabel;
    vcl::TLabel *FriendsLabel;
    vcl::TLabel *LabelBeanRangeHint;
    vcl::TLabel *LabelEnterMinBeanHint;
    vcl::TLabel *LabelEnterMaxBeanHint;
    vcl::TLabel *ExitTitleLabel;
    vcl::TLabel *ExitBelowLabel;
    vcl::TLabel *LabelExitMinBeanHint;
    vcl::TLabel *RateTitleLabel;
    vcl::TLabel *PasswordTitleLabel;
    vcl::TLabel *PasswordNoteLabel;
    vcl::TLabel *NoteLabel1;
    vcl::TLabel *NoteLabel2;
    vcl::TLabel *NoteLabel3;
    ox::TOXEdit *EnterMinBeanEdit;
    ox::TOXEdit *EnterMaxBeanEdit;
    ox::TOXEdit *ExitMinBeanEdit;
    ox::TOXEdit *BeanRateEdit;
    ox::TOXEdit *PasswordEdit;
    ox::TOXButton *OkButton;
    ox::TOXButton *CancelButton;

    // Set by OK, cleared by Cancel.
    bool Confirmed = false;

private:
    TRuleRange RangeOf(const ox::TOXEdit *Edit) const;
    void Correct(ox::TOXEdit *Edit);

    zu::TCardAuthPairList FSettings;
    // The number edits' texts as Fill left them.
    std::string FFilled[4];
};

// Shows the table-rule dialog; on its result 1 Rule gets what it holds.
void EditCardTableRule(const zu::TCardAuthPairList &Settings, zu::TCardUserFirstEnterTableRule &Rule);
