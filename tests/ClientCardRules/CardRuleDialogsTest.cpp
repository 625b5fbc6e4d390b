// The table-rule dialogs: the number edits corrected to their ranges on
// leaving and on Enter alike, what OK, "我不需要设置" and Escape give back,
// the password keys, the labels from the settings, and the hint dialog's
// password row and its ten-second leave.
#include <gtest/gtest.h>

#include "CardTableRuleFrm.h"
#include "CardUserRuleHintFrm.h"
#include "FormsKit.h"
#include "ZuGlobalDef.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

// Entry minimum {5000, 3000000}, entry maximum {10000, 0},
// leave-below {0, 5000}, rate {1, 10}; own rules allowed.
zu::TCardAuthPairList Settings()
{
    zu::TCardAuthPairList S;
    S.Value = 1;
    S.Pairs = {5000, 3000000, 10000, 0, 0, 5000, 1, 10};
    return S;
}

zu::TCardUserFirstEnterTableRule StartRule()
{
    zu::TCardUserFirstEnterTableRule R;
    R.Rate = 1;
    R.EntryMin = 5000;
    // Zero lies below the entry maximum's minimum of 10000, so a test can tell an untouched field,
    // still 0, from a corrected one, which reads 10000.
    R.EntryMax = 0;
    R.LeaveBelow = 0;
    return R;
}

// Sends the text to whatever control has the focus, one byte at a time, so the caller has to set
// the focus first. The cast keeps a byte above 127 from turning negative where char is signed.
void Type(const std::string &Text)
{
    for (char Ch : Text)
        win::InjectChar(static_cast<unsigned char>(Ch));
}

class CardRules : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        // The captions the tests expect carry this name. It is a global, so it is set before every
        // test rather than relied on from elsewhere.
        zu::CngUserInfoName.BeanName = "游戏豆";
    }
    using TSteps = std::vector<std::function<void(TCardTableRuleForm *)>>;
    // Runs EditCardTableRule; once the dialog shows, each step runs on an
    // idle turn of its own, so the keys a step typed are in before the next.
    void Edit(zu::TCardUserFirstEnterTableRule &Rule, const TSteps &Steps, const zu::TCardAuthPairList &S = Settings())
    {
        // Counts the steps run so far. Both lambdas capture by reference, which holds because
        // WhileIdle returns only after the first one has its result. The index moves on before the
        // step's body runs, so a step that leads to another idle turn is not started twice.
        size_t Next = 0;
        WhileIdle(
            [&] {
                EditCardTableRule(S, Rule);
                return 0;
            },
            [&] {
                if (TCardTableRuleForm *F = Showing<TCardTableRuleForm>(); F && Next < Steps.size())
                    Steps[Next++](F);
            });
        // Fails when the dialog closed before the later steps had their turn. The last step of a
        // list has to be the one that closes the dialog.
        EXPECT_EQ(Next, Steps.size());
    }
    // Replaces the text of an edit by typing into it.
    static std::function<void(TCardTableRuleForm *)> Retype(ox::TOXEdit *TCardTableRuleForm::*Edit,
                                                             const std::string &Text)
    {
        // Captures by value because the step runs long after Retype has returned, when the string
        // behind Text may be gone. Moving the focus here also makes the edit of the previous step
        // lose it, and that corrects the earlier value.
        return [=](TCardTableRuleForm *F) {
            (F->*Edit)->Edit()->SetFocus();
            (F->*Edit)->SetText("");
            // The new text goes in as key input rather than through SetText, so the key filter and
            // the length limit of the password edit apply to it.
            Type(Text);
        };
    }
};

TEST(CardRuleValue, IsCorrectedToItsRange)
{
    // A value outside its range is not moved to the nearest bound but falls back to the minimum:
    // 9999999 in {5000, 3000000} gives 5000, not 3000000. The empty text uses {7, 9} so that the
    // minimum cannot be mistaken for a text read as 0. In {3, 0} no value fits, so the minimum 3
    // comes back.
    struct TCase
    {
        const char *Text;
        TRuleRange Range;
        int64_t Shown;
    } Cases[] = {
        {"abc", {5000, 3000000}, 5000},
        {"9999999", {5000, 3000000}, 5000}, // above the maximum: the minimum too
        {"4999", {5000, 3000000}, 5000},
        {"5000", {5000, 3000000}, 5000},
        {"3000000", {5000, 3000000}, 3000000},
        {"123456", {5000, 3000000}, 123456},
        {"", {7, 9}, 7},
        {"-5", {0, 100}, 0},
        {"0", {0, 0}, 0},
        {"2000000000", {0, 0}, 0}, // a maximum of 0 is a maximum like any other
        {"1", {0, 0}, 0},
        {"2100000001", {3, 0}, 3},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(CorrectRuleValue(C.Text, C.Range), C.Shown) << C.Text;
}

TEST(CardRulePassword, TakesLettersDigitsAndBackspaceOnly)
{
    const std::string Kept = "09azAZ\b";
    // Starts at 1 because the filter drops a key by setting it to 0, which makes 0 useless as an
    // input. Ending at 127 keeps char(K) positive and the argument of isalnum in range.
    for (int K = 1; K < 128; ++K) {
        char Key = char(K);
        FilterPasswordKey(Key);
        // Both sides must agree for a key, so a wrongly dropped letter fails just as a wrongly
        // kept sign does. Backspace is the one entry of Kept that isalnum does not cover.
        EXPECT_EQ(Key != 0, Kept.find(char(K)) != std::string::npos || std::isalnum(K)) << K;
    }
}

TEST_F(CardRules, FillsLabelsHintsAndValues)
{
    // The form is created without being shown, since Fill alone sets the captions, hints and
    // values checked here.
    std::unique_ptr<TCardTableRuleForm> F(CreateForm<TCardTableRuleForm>(nullptr));
    zu::TCardUserFirstEnterTableRule R = StartRule();
    R.Password = "ab12";
    F->Fill(Settings(), R);
    EXPECT_EQ(F->Caption(), "规则设置");
    EXPECT_EQ(F->LabelBeanRangeHint->Caption(), "设置就坐携带游戏豆范围（均可不填）");
    EXPECT_EQ(F->LabelEnterMinBeanHint->Caption(), "建议大于5000");
    EXPECT_EQ(F->LabelEnterMaxBeanHint->Caption(), "小于2100000000");
    EXPECT_EQ(F->LabelExitMinBeanHint->Caption(), "游戏豆");
    EXPECT_EQ(F->EnterMinBeanEdit->Hint, "最小：5000\r\n最大：3000000");
    EXPECT_EQ(F->EnterMaxBeanEdit->Hint, "最小：10000\r\n最大：2100000000");
    EXPECT_EQ(F->ExitMinBeanEdit->Hint, "最小：2100000000\r\n最大：5000");
    EXPECT_EQ(F->PasswordEdit->Hint, "密码可以是1-6位数字或字母，也可以不设置");
    EXPECT_EQ(F->EnterMinBeanEdit->GetText(), "5000");
    EXPECT_EQ(F->BeanRateEdit->GetText(), "1");
    EXPECT_EQ(F->PasswordEdit->GetText(), "ab12");
    EXPECT_EQ(F->PasswordEdit->MaxLength(), 6);
    EXPECT_EQ(F->OkButton->Caption(), "我设置好了，找桌子去");
    EXPECT_EQ(F->OkButton->ModalResult(), mrOk);
    // Both buttons close the dialog with mrOk, so the modal result cannot tell them apart; the
    // difference shows in HasRule.
    EXPECT_EQ(F->CancelButton->ModalResult(), mrOk);

    // Filling the same form again must replace the earlier caption. With an entry minimum of 0 the
    // advice names 1 instead of 0.
    zu::TCardAuthPairList Zero = Settings();
    Zero.Pairs[0] = 0;
    F->Fill(Zero, R);
    EXPECT_EQ(F->LabelEnterMinBeanHint->Caption(), "建议大于1");
}

TEST_F(CardRules, LeavingANumberEditCorrectsIt)
{
    struct TCase
    {
        const char *Typed;
        const char *Shown;
    } Cases[] = {{"abc", "5000"}, {"9999999", "5000"}, {"250000", "250000"}};
    for (const auto &C : Cases) {
        zu::TCardUserFirstEnterTableRule R = StartRule();
        // Filled from inside a step, because the dialog is no longer there to be read once Edit
        // has returned.
        std::string Shown;
        Edit(R, {Retype(&TCardTableRuleForm::EnterMinBeanEdit, C.Typed),
                 [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_TAB); }, // the focus leaves
                 [&](TCardTableRuleForm *F) {
                     Shown = F->EnterMinBeanEdit->GetText();
                     // Setting the modal result ends the dialog without a button. The rule is not
                     // looked at afterwards, as this test is about the text on screen.
                     F->ModalResult = mrCancel;
                 }});
        EXPECT_EQ(Shown, C.Shown) << C.Typed;
    }
}

TEST_F(CardRules, AValueTypedLastAndConfirmedWithEnterIsCorrectedToo)
{
    struct TCase
    {
        const char *Typed;
        uint32_t Rate;
    } Cases[] = {{"99", 1}, {"x", 1}, {"7", 7}};
    // Enter confirms without moving the focus, so the correction cannot rest on the edit losing
    // it. In {1, 10}, 99 and x become 1. The 7 differs from the starting rate of 1 and so proves
    // that the typed value arrives.
    for (const auto &C : Cases) {
        zu::TCardUserFirstEnterTableRule R = StartRule();
        Edit(R, {Retype(&TCardTableRuleForm::BeanRateEdit, C.Typed),
                 // OK, the focus still in the edit
                 [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_RETURN); }});
        EXPECT_EQ(R.Rate, C.Rate) << C.Typed;
        EXPECT_EQ(R.HasRule, 1);
    }
}

TEST_F(CardRules, OkSetsTheRuleAndNotNeedingOneKeepsTheValuesSwitchedOff)
{
    struct TCase
    {
        const char *Name;
        std::function<void(TCardTableRuleForm *)> Close;
        uint8_t HasRule;
    } Cases[] = {
        {"ok", [](TCardTableRuleForm *F) { F->OkButton->Click(); }, 1},
        {"no need", [](TCardTableRuleForm *F) { F->CancelButton->Click(); }, 0},
        {"escape", [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_ESCAPE); }, 0},
    };
    // All three ways out write the same values back and differ in HasRule alone, so a rule that is
    // switched off keeps what was typed.
    for (const auto &C : Cases) {
        zu::TCardUserFirstEnterTableRule R = StartRule();
        // Each Retype takes the focus from the edit before it, so "abc" in the maximum becomes
        // 10000 when the next step begins. In the password the dot and the percent sign are
        // dropped, leaving "ab9Zxyz", and the limit of six cuts it to "ab9Zxy".
        Edit(R, {Retype(&TCardTableRuleForm::EnterMinBeanEdit, "20000"),
                 Retype(&TCardTableRuleForm::EnterMaxBeanEdit, "abc"), // corrected on leaving: the minimum
                 Retype(&TCardTableRuleForm::ExitMinBeanEdit, "300"), Retype(&TCardTableRuleForm::BeanRateEdit, "5"),
                 Retype(&TCardTableRuleForm::PasswordEdit, "a.b%9Zxyz"), C.Close});
        EXPECT_EQ(R.HasRule, C.HasRule) << C.Name;
        EXPECT_EQ(R.EntryMin, 20000u) << C.Name;
        EXPECT_EQ(R.EntryMax, 10000u) << C.Name;
        EXPECT_EQ(R.LeaveBelow, 300u) << C.Name;
        EXPECT_EQ(R.Rate, 5u) << C.Name;
        EXPECT_EQ(R.Password, "ab9Zxy") << C.Name; // other keys dropped, six at most
    }
}

TEST_F(CardRules, ConfirmingLeavesTheFieldsThePlayerNeverTouchedAsTheyCame)
{
    struct TCase
    {
        const char *Name;
        std::function<void(TCardTableRuleForm *)> Close;
    } Cases[] = {
        {"ok button", [](TCardTableRuleForm *F) { F->OkButton->Click(); }},
        {"enter", [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_RETURN); }},
    };
    for (const auto &C : Cases) {
        zu::TCardUserFirstEnterTableRule R = StartRule();
        // The single step closes the dialog at once, so a correction applied to every field would
        // show up as an EntryMax of 10000.
        Edit(R, {C.Close});
        EXPECT_EQ(R.HasRule, 1) << C.Name;
        EXPECT_EQ(R.EntryMin, 5000u) << C.Name;
        EXPECT_EQ(R.EntryMax, 0u) << C.Name; // below its range's minimum, but never touched
        EXPECT_EQ(R.LeaveBelow, 0u) << C.Name;
        EXPECT_EQ(R.Rate, 1u) << C.Name;
    }
    // a field typed into is corrected, the others still go as they came
    zu::TCardUserFirstEnterTableRule R = StartRule();
    Edit(R, {Retype(&TCardTableRuleForm::BeanRateEdit, "99"),
             [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_RETURN); }});
    EXPECT_EQ(R.Rate, 1u);
    EXPECT_EQ(R.EntryMax, 0u);
}

TEST_F(CardRules, AValueAboveAMaximumOfZeroBecomesTheMinimum)
{
    std::string Shown;
    zu::TCardUserFirstEnterTableRule R = StartRule();
    // The range is {10000, 0}, so 20000 counts as too high and becomes 10000. Correcting that
    // again on OK would give 10000 once more, so the value shown and the value handed back agree.
    Edit(R, {Retype(&TCardTableRuleForm::EnterMaxBeanEdit, "20000"),
             [](TCardTableRuleForm *) { win::InputKeyPress(win::VK_TAB); }, // the focus leaves
             [&](TCardTableRuleForm *F) {
                 Shown = F->EnterMaxBeanEdit->GetText();
                 F->OkButton->Click();
             }});
    EXPECT_EQ(Shown, "10000");
    EXPECT_EQ(R.EntryMax, 10000u);
}

TEST_F(CardRules, ARoomWithoutOwnRulesNeverSwitchesOneOn)
{
    zu::TCardAuthPairList S = Settings();
    // Zero takes away the permission for own rules, so even OK must leave HasRule at 0.
    S.Value = 0;
    zu::TCardUserFirstEnterTableRule R = StartRule();
    Edit(R, {[](TCardTableRuleForm *F) { F->OkButton->Click(); }}, S);
    EXPECT_EQ(R.HasRule, 0);
}

// ---------------------------------------------------------------- the hint

zu::TCardUserInfo Owner(bool Password)
{
    zu::TCardUserInfo U;
    U.HasRule = 1;
    U.HasPassword = Password ? 1 : 0;
    U.EntryMin = 1000;
    U.EntryMax = 50000;
    U.LeaveBelow = 200;
    U.Rate = 3;
    return U;
}

TEST_F(CardRules, TheHintShowsTheRuleAndDropsThePasswordRowWhenThereIsNone)
{
    std::unique_ptr<TCardUserRuleHintForm> With(CreateForm<TCardUserRuleHintForm>(nullptr));
    With->Fill(Owner(true));
    std::unique_ptr<TCardUserRuleHintForm> Without(CreateForm<TCardUserRuleHintForm>(nullptr));
    Without->Fill(Owner(false));
    EXPECT_EQ(With->Caption(), "提示");
    EXPECT_EQ(With->EnterBeanRangeLabel->Caption(), "本桌就坐携带游戏豆需大于1000少于50000；");
    EXPECT_EQ(With->ExitBeanLabel->Caption(), "低于200游戏豆自动退出桌子；游戏倍数3。");
    EXPECT_TRUE(With->PasswordEdit->Visible());
    EXPECT_FALSE(Without->PasswordEdit->Visible());
    EXPECT_FALSE(Without->LabelPasword->Visible());
    // The form shrinks by the height of the password row and the button moves up by the same 50,
    // so no gap is left where the row was.
    EXPECT_EQ(With->Height() - Without->Height(), 50);
    EXPECT_EQ(With->OkButton->Top() - Without->OkButton->Top(), 50);
    EXPECT_EQ(With->CancelButton->ModalResult(), mrCancel);
}

TEST_F(CardRules, AgreeingHandsBackTheTypedPassword)
{
    std::string Join = "old";
    // Two flags spread the work over separate idle turns: the first types the password, a later
    // one presses Enter, so the characters are in the edit before the dialog closes.
    bool Acted = false, Entered = false;
    std::string Countdown;
    const bool Agreed = WhileIdle([&] { return int(ConfirmCardTableRule(Owner(true), Join)); },
                                  [&] {
                                      if (auto *F = Showing<TCardUserRuleHintForm>(); F && !Acted) {
                                          Acted = true;
                                          // Read before any time has been advanced, so it is the
                                          // first caption of the countdown.
                                          Countdown = F->HintTimeLabel->Caption();
                                          F->PasswordEdit->Edit()->SetFocus();
                                          Type("ab.1%c");
                                      } else if (F && !Entered) {
                                          Entered = true;
                                          win::InputKeyPress(win::VK_RETURN);
                                      }
                                  });
    EXPECT_TRUE(Agreed);
    EXPECT_EQ(Join, "ab1c");
    EXPECT_EQ(Countdown, "10秒后离开");

    // The second run shares the flag, which has to be cleared or Escape would never be sent. Join
    // gets a new value to show that refusing leaves the caller's string alone.
    Acted = false;
    Join = "kept";
    EXPECT_FALSE(WhileIdle([&] { return int(ConfirmCardTableRule(Owner(true), Join)); },
                           [&] {
                               if (Showing<TCardUserRuleHintForm>() && !Acted) {
                                   Acted = true;
                                   win::InputKeyPress(win::VK_ESCAPE);
                               }
                           }));
    EXPECT_EQ(Join, "kept");
}

TEST_F(CardRules, TheHintLeavesByItselfAfterTenSeconds)
{
    std::string Join;
    std::vector<std::string> Shown;
    int Advanced = 0;
    const bool Agreed = WhileIdle([&] { return int(ConfirmCardTableRule(Owner(false), Join)); },
                                  [&] {
                                      auto *F = Showing<TCardUserRuleHintForm>();
                                      // Time moves only while the dialog is showing, so Advanced
                                      // measures how long it stayed open.
                                      if (!F)
                                          return;
                                      // Collects a caption when it differs from the last one,
                                      // giving the sequence of captions without repeats.
                                      if (Shown.empty() || Shown.back() != F->HintTimeLabel->Caption())
                                          Shown.push_back(F->HintTimeLabel->Caption());
                                      // Steps of 250 ms give four turns to a second, so no caption
                                      // of the countdown is jumped over.
                                      Clock.Advance(250);
                                      Advanced += 250;
                                  },
                                  400);
    EXPECT_FALSE(Agreed);
    // An assertion that stops the test, because front and back must not be called on an empty
    // vector. Ten captions run from 10 down to 1, so a 0 is never shown.
    ASSERT_EQ(Shown.size(), 10u);
    EXPECT_EQ(Shown.front(), "10秒后离开");
    EXPECT_EQ(Shown.back(), "1秒后离开");
    EXPECT_GE(Advanced, 10000);
    EXPECT_LT(Advanced, 11000);
}

} // namespace
