// The value-input dialog: the OK button follows the value unless empty
// values are allowed, OK hands the typed text back, Cancel leaves the value
// alone, and the password and length options reach the edit.
#include <gtest/gtest.h>

#include "FormsKit.h"
#include "InputFrm.h"
#include "win/WinPresenter.h"

using namespace vcl;
using namespace formstest;

namespace {

// Runs the real modal dialog and acts on it from inside its own loop, so each test sees the dialog
// as its caller would.
class Input : public FormsFixture
{
protected:
    // Runs InputQueryEx; Act runs once the dialog shows, then the test
    // presses Key (0: none).
    bool Ask(std::string &Value, bool Password, bool AllowEmpty, int MaxLength,
             const std::function<void(TInputForm *)> &Act)
    {
        // The step runs on every idle turn, so this flag keeps Act from repeating. If Act does not
        // close the dialog, WhileIdle ends the loop after its limit of 200 turns.
        bool acted = false;
        return WhileIdle([&] { return InputQueryEx("房间密码", "请输入密码：", Value, Password, AllowEmpty, MaxLength); },
                         [&] {
                             // The dialog may not be showing on the first idle turns; until it is,
                             // Showing returns null and the step does nothing.
                             if (TInputForm *f = Showing<TInputForm>(); f && !acted) {
                                 acted = true;
                                 Act(f);
                             }
                         });
    }
};

TEST_F(Input, OkFollowsTheValueUnlessEmptyIsAllowed)
{
    struct Case
    {
        const char *Initial;
        bool AllowEmpty;
        // Expected before any typing: OK starts disabled only when the value is empty and empty
        // values are not allowed.
        bool OkAtStart;
    } cases[] = {{"", false, false}, {"abc", false, true}, {"", true, true}};
    for (const Case &c : cases) {
        std::string value = c.Initial;
        bool okAtStart = false, okAfterTyping = false, okAfterClearing = false;
        Ask(value, false, c.AllowEmpty, 0, [&](TInputForm *f) {
            okAtStart = f->OkButton->Enabled();
            f->ValueEdit->SetText("x");
            okAfterTyping = f->OkButton->Enabled();
            f->ValueEdit->SetText("");
            okAfterClearing = f->OkButton->Enabled();
            // Ends the modal loop without a key press; the states are already noted in the locals,
            // which outlive the dialog.
            f->ModalResult = mrCancel;
        });
        EXPECT_EQ(okAtStart, c.OkAtStart) << c.Initial << c.AllowEmpty;
        EXPECT_TRUE(okAfterTyping);
        EXPECT_EQ(okAfterClearing, c.AllowEmpty);
    }
}

TEST_F(Input, BuiltAsDesigned)
{
    // Created without an owner, so the unique_ptr is the only one to delete it.
    std::unique_ptr<TInputForm> f(CreateForm<TInputForm>(nullptr));
    EXPECT_EQ(f->Caption(), "输入");
    EXPECT_EQ(f->OXWindow->NamePathStr(), "System.Window_Dialog");
    EXPECT_EQ(f->PromptLabel->Width(), 281);
    EXPECT_EQ(f->ValueEdit->Width(), 281);
    EXPECT_EQ(f->OkButton->NamePathStr(), "System.Button");
    EXPECT_EQ(f->OkButton->ModalResult(), mrOk);
    EXPECT_EQ(f->CancelButton->ModalResult(), mrCancel);
    // The outer 3s are the left and right sides of the dialog frame in the test skin, so this
    // width changes with the skin; here it is 318.
    EXPECT_EQ(f->Width(), 3 + 332 - 20 + 3);
}

TEST_F(Input, TypedTextComesBackOnOk)
{
    std::string value;
    std::string prompt, hint, caption;
    char passwordChar = 0;
    int maxLength = -1;
    const bool ok = Ask(value, true, false, 8, [&](TInputForm *f) {
        caption = f->Caption();
        prompt = f->PromptLabel->Caption();
        hint = f->PromptLabel->Hint;
        passwordChar = f->ValueEdit->PasswordChar();
        maxLength = f->ValueEdit->MaxLength();
        // Enter does nothing while OK is disabled
        win::InputKeyPress(win::VK_RETURN);
        // Typed as single characters so that MaxLength applies: of these eleven the edit keeps the
        // first eight.
        for (char ch : std::string("secret-word"))
            win::InjectChar(static_cast<unsigned char>(ch));
        // The same key now confirms, because the typed text has enabled OK.
        win::InputKeyPress(win::VK_RETURN);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, "secret-w"); // cut at eight characters
    EXPECT_EQ(caption, "房间密码");
    EXPECT_EQ(prompt, "请输入密码：");
    EXPECT_EQ(hint, "请输入密码：");
    EXPECT_EQ(passwordChar, '*');
    EXPECT_EQ(maxLength, 8);
}

TEST_F(Input, CancelLeavesTheValueAlone)
{
    std::string value = "old";
    const bool ok = Ask(value, false, false, 0, [&](TInputForm *f) {
        // The edit is changed first, so a dialog that wrote its text back on Escape would return
        // "new" and fail the check.
        f->ValueEdit->SetText("new");
        win::InputKeyPress(win::VK_ESCAPE);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "old");
}

} // namespace
