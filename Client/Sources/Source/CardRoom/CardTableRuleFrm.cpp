/*
 * Lets a player edit the rule of his table and hands the result back through EditCardTableRule,
 * which fills the dialog, runs it modally and reads it back, in that order. Fill stores the
 * settings, from which the number edits get their ranges, and remembers the texts it put in.
 * Leaving a number edit corrects it at once; ReadBack repeats this for edits whose text differs
 * from the remembered one. Both buttons give the same modal result, so the Confirmed flag carries
 * the player's choice. The free functions for ranges, labels and key filtering need no form state
 * and can serve other rule dialogs.
 */
#include "CardTableRuleFrm.h"

#include <memory>

#include "ZuGlobalDef.h"
#include "vcl/SysUtils.h"

// Pairs is a flat array with minimum and maximum side by side, so the range at Index starts at
// Index * 2: rrLeaveBelow (2) reads elements 4 and 5. Changing the enum's order changes which
// elements are read.
TRuleRange RuleRangeOf(const zu::TCardAuthPairList &Settings, TRuleRangeIndex Index)
{
    return {int64_t(Settings.Pairs[size_t(Index) * 2]), int64_t(Settings.Pairs[size_t(Index) * 2 + 1])};
}

int64_t CorrectRuleValue(const std::string &Text, const TRuleRange &Range)
{
    // The fallback is passed as an int32_t, so a minimum above INT32_MAX is cut to INT32_MAX
    // first. The result is then still below Range.Min, and the check that follows returns the full
    // minimum.
    const int64_t V = vcl::StrToIntDef(Text, int32_t(std::min<int64_t>(Range.Min, INT32_MAX)));
    // A value that is too large falls to the minimum, not to the maximum: with a range of 10 to
    // 100, "250" gives 10.
    if (V < Range.Min || V > Range.Max)
        return Range.Min;
    return V;
}

void FilterPasswordKey(char &Key)
{
    const bool Allowed =
        (Key >= '0' && Key <= '9') || (Key >= 'a' && Key <= 'z') || (Key >= 'A' && Key <= 'Z') || Key == '\b';
    // A key set to 0 in OnKeyPress is dropped before the edit handles it. Backspace arrives here
    // as a character too, so without its exception the player could not delete.
    if (!Allowed)
        Key = 0;
}

namespace {

// A 0 bound reads as the largest value the server takes.
std::string BoundText(int64_t Bound)
{
    // Changes the displayed text alone; the stored bound stays 0 and CorrectRuleValue still
    // compares with 0.
    return std::to_string(Bound == 0 ? NoRuleLimit : Bound);
}

ox::TOXEdit *PlaceEdit(vcl::TForm *Form, ox::TOXWindow *Parent, const char *Name, int X, int Y, int W)
{
    // The form passed to the constructor is the owner and frees the edit; Parent decides where it
    // is drawn. Callers therefore keep plain pointers and never delete them.
    auto *E = new ox::TOXEdit(Form);
    E->SetName(Name);
    E->SetParent(Parent);
    E->SetBounds(X, Y, W, 21);
    E->ShowHint = true;
    return E;
}

} // namespace

vcl::TLabel *PlaceRuleLabel(vcl::TForm *Form, ox::TOXWindow *Parent, const char *Name, const std::string &Caption,
                            int X, int Y, int W)
{
    auto *L = new vcl::TLabel(Form);
    L->SetName(Name);
    L->SetParent(Parent);
    // With automatic sizing off, the label keeps the width given below even when Fill later sets
    // another caption.
    L->SetAutoSize(false);
    L->SetTransparent(true);
    L->SetCaption(Caption);
    L->SetBounds(X, Y, W, 13);
    return L;
}

// The base class is constructed before the members, so OXWindow can already serve as parent in the
// initializers. Labels with an empty caption here get their text in Fill, once the settings are
// known.
TCardTableRuleForm::TCardTableRuleForm(vcl::TComponent *AOwner)
    : TBaseDialogForm(AOwner),
      InfoLabel(PlaceRuleLabel(this, OXWindow, "InfoLabel", "您可以密码设置专属于自己的桌子，自己决定输赢倍率。", 26, 52, 380)),
      FriendsLabel(PlaceRuleLabel(this, OXWindow, "FriendsLabel", "只和朋友一起玩！", 26, 70, 380)),
      LabelBeanRangeHint(PlaceRuleLabel(this, OXWindow, "LabelBeanRangeHint", "", 26, 96, 380)),
      LabelEnterMinBeanHint(PlaceRuleLabel(this, OXWindow, "LabelEnterMinBeanHint", "", 26, 138, 110)),
      LabelEnterMaxBeanHint(PlaceRuleLabel(this, OXWindow, "LabelEnterMaxBeanHint", "", 216, 138, 140)),
      ExitTitleLabel(PlaceRuleLabel(this, OXWindow, "ExitTitleLabel", "设置退出桌子条件", 26, 164, 380)),
      ExitBelowLabel(PlaceRuleLabel(this, OXWindow, "ExitBelowLabel", "少于", 26, 188, 30)),
      LabelExitMinBeanHint(PlaceRuleLabel(this, OXWindow, "LabelExitMinBeanHint", "", 160, 188, 100)),
      RateTitleLabel(PlaceRuleLabel(this, OXWindow, "RateTitleLabel", "设置游戏倍数", 26, 216, 100)),
      PasswordTitleLabel(PlaceRuleLabel(this, OXWindow, "PasswordTitleLabel", "就坐自动加密", 26, 244, 100)),
      PasswordNoteLabel(PlaceRuleLabel(this, OXWindow, "PasswordNoteLabel", "6位数字或字母", 236, 244, 100)),
      NoteLabel1(PlaceRuleLabel(this, OXWindow, "NoteLabel1", "提示：设置后，您在空桌子上就座时，桌子会自动执行您", 26, 274, 380)),
      NoteLabel2(PlaceRuleLabel(this, OXWindow, "NoteLabel2", "设置的密码和倍率条件，其他人就座时必须输入密码。您", 26, 290, 380)),
      NoteLabel3(PlaceRuleLabel(this, OXWindow, "NoteLabel3", "离开后，设置即失效", 26, 306, 380)),
      EnterMinBeanEdit(PlaceEdit(this, OXWindow, "EnterMinBeanEdit", 26, 114, 110)),
      EnterMaxBeanEdit(PlaceEdit(this, OXWindow, "EnterMaxBeanEdit", 216, 114, 110)),
      ExitMinBeanEdit(PlaceEdit(this, OXWindow, "ExitMinBeanEdit", 60, 184, 96)),
      BeanRateEdit(PlaceEdit(this, OXWindow, "BeanRateEdit", 126, 212, 96)),
      PasswordEdit(PlaceEdit(this, OXWindow, "PasswordEdit", 126, 240, 96)),
      OkButton(new ox::TOXButton(this)),
      CancelButton(new ox::TOXButton(this))
{
    SetCaption("规则设置");
    SetDesignSize(420, 370);
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit})
        E->OnExit = [this](vcl::TObject *Sender) { NumberEditExit(Sender); };
    PasswordEdit->SetMaxLength(6);
    PasswordEdit->Hint = "密码可以是1-6位数字或字母，也可以不设置";
    PasswordEdit->OnKeyPress = [this](vcl::TObject *Sender, char &Key) { PasswordEditKeyPress(Sender, Key); };
    // Tab order follows this list, top to bottom as the edits stand in the dialog, with the
    // password last.
    int Order = 0;
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit, PasswordEdit})
        E->SetTabOrder(Order++);

    OkButton->SetName("OkButton");
    OkButton->SetParent(OXWindow);
    OkButton->SetNamePathStr("System.Button");
    OkButton->SetCaption("我设置好了，找桌子去");
    OkButton->SetModalResult(vcl::mrOk);
    OkButton->SetDefault(true);
    OkButton->SetBounds(96, 330, 150, 25);
    // The modal result cannot tell the buttons apart, so this flag does; ReadBack turns it into
    // HasRule.
    OkButton->OnClick = [this](vcl::TObject *) { Confirmed = true; };
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(OXWindow);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("我不需要设置");
    // Also mrOk, so that EditCardTableRule still calls ReadBack and the rule comes back switched
    // off. With mrCancel a rule that was on before would stay on.
    CancelButton->SetModalResult(vcl::mrOk);
    CancelButton->SetCancel(true); // Escape: no rule wanted
    CancelButton->SetBounds(256, 330, 110, 25);
    CancelButton->OnClick = [this](vcl::TObject *) { Confirmed = false; };
}

// Works by pointer identity on the edit itself, not its inner control. Whatever is not one of the
// three bean edits gets the rate's range, so a new number edit needs its own case here.
TRuleRange TCardTableRuleForm::RangeOf(const ox::TOXEdit *Edit) const
{
    if (Edit == EnterMinBeanEdit)
        return RuleRangeOf(FSettings, rrEntryMin);
    if (Edit == EnterMaxBeanEdit)
        return RuleRangeOf(FSettings, rrEntryMax);
    if (Edit == ExitMinBeanEdit)
        return RuleRangeOf(FSettings, rrLeaveBelow);
    return RuleRangeOf(FSettings, rrRate);
}

void TCardTableRuleForm::Correct(ox::TOXEdit *Edit)
{
    const std::string Value = std::to_string(CorrectRuleValue(Edit->GetText(), RangeOf(Edit)));
    // The text is set only when it differs, which leaves a valid entry alone; "007" in a range of
    // 1 to 10 is rewritten as "7".
    if (Edit->GetText() != Value)
        Edit->SetText(Value);
}

void TCardTableRuleForm::Fill(const zu::TCardAuthPairList &Settings, const zu::TCardUserFirstEnterTableRule &Rule)
{
    // Must come before the hint loop below, because RangeOf reads FSettings and not the parameter.
    FSettings = Settings;
    Confirmed = false;
    const std::string Bean = zu::CngUserInfoName.BeanName;
    LabelBeanRangeHint->SetCaption(vcl::Format("设置就坐携带%s范围（均可不填）", Bean.c_str()));
    const TRuleRange EntryMin = RuleRangeOf(Settings, rrEntryMin);
    const TRuleRange EntryMax = RuleRangeOf(Settings, rrEntryMax);
    // A minimum of 0 is advised as 1 here, whereas BoundText would show it as NoRuleLimit.
    LabelEnterMinBeanHint->SetCaption("建议大于" + (EntryMin.Min == 0 ? std::string("1") : std::to_string(EntryMin.Min)));
    LabelEnterMaxBeanHint->SetCaption("小于" + BoundText(EntryMax.Max));
    LabelExitMinBeanHint->SetCaption(Bean);
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit}) {
        const TRuleRange R = RangeOf(E);
        E->Hint = "最小：" + BoundText(R.Min) + "\r\n最大：" + BoundText(R.Max);
    }
    EnterMinBeanEdit->SetText(std::to_string(Rule.EntryMin));
    EnterMaxBeanEdit->SetText(std::to_string(Rule.EntryMax));
    ExitMinBeanEdit->SetText(std::to_string(Rule.LeaveBelow));
    BeanRateEdit->SetText(std::to_string(Rule.Rate));
    PasswordEdit->SetText(Rule.Password);
    // Taken from the edits after SetText, so that ReadBack compares like with like. The slot
    // numbers depend on the order of this list, which must match the one in ReadBack.
    int i = 0;
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit})
        FFilled[i++] = E->GetText();
}

void TCardTableRuleForm::NumberEditExit(vcl::TObject *Sender)
{
    // The event may name either the edit or the inner control returned by Edit(), so both are
    // matched; another sender changes nothing.
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit})
        if (Sender == E || Sender == E->Edit())
            Correct(E);
}

void TCardTableRuleForm::PasswordEditKeyPress(vcl::TObject *, char &Key)
{
    FilterPasswordKey(Key);
}

// Needs a preceding Fill, which supplies both the ranges and the texts to compare with.
void TCardTableRuleForm::ReadBack(zu::TCardUserFirstEnterTableRule &Rule)
{
    // Enter presses OK without moving the focus, so the edit typed last has
    // not been corrected by leaving it: the changed edits are corrected here,
    // the untouched ones carry the rule's values as they came.
    int i = 0;
    // The index advances in the condition, so it moves on for unchanged edits too. An untouched
    // value outside its range survives: a filled 0 with a range of 1 to 100 stays 0, while a typed
    // 0 becomes 1.
    for (ox::TOXEdit *E : {EnterMinBeanEdit, EnterMaxBeanEdit, ExitMinBeanEdit, BeanRateEdit})
        if (E->GetText() != FFilled[i++])
            Correct(E);
    // Parses in 64 bits so that the check against UINT32_MAX happens before narrowing; text that
    // is no number, or is outside the unsigned 32-bit range, yields the default.
    auto Value = [](ox::TOXEdit *E, int64_t Default) {
        int64_t V = 0;
        return uint32_t(vcl::TryStrToInt64(E->GetText(), V) && V >= 0 && V <= UINT32_MAX ? V : Default);
    };
    // Needs both a nonzero settings value and OK. The remaining fields are written either way, so
    // the entered values are kept even when the rule is off.
    Rule.HasRule = FSettings.Value != 0 && Confirmed ? 1 : 0;
    Rule.Password = PasswordEdit->GetText();
    Rule.Rate = Value(BeanRateEdit, RuleRangeOf(FSettings, rrRate).Min);
    Rule.EntryMin = Value(EnterMinBeanEdit, RuleRangeOf(FSettings, rrEntryMin).Min);
    // Falls back to the range's maximum, unlike the other three, so that a missing upper limit
    // leaves the entry range as wide as allowed.
    Rule.EntryMax = Value(EnterMaxBeanEdit, RuleRangeOf(FSettings, rrEntryMax).Max);
    Rule.LeaveBelow = Value(ExitMinBeanEdit, RuleRangeOf(FSettings, rrLeaveBelow).Min);
}

void EditCardTableRule(const zu::TCardAuthPairList &Settings, zu::TCardUserFirstEnterTableRule &Rule)
{
    std::unique_ptr<TCardTableRuleForm> Form(vcl::CreateForm<TCardTableRuleForm>(vcl::Application));
    Form->Fill(Settings, Rule);
    // For another modal result Rule keeps the values it came with.
    if (Form->ShowModal() == vcl::mrOk)
        Form->ReadBack(Rule);
}
