// The registration dialog on the browser control's fake engine: the sign-up
// page's account is read at close only from the sign-up address's own https
// host, handed over once, and gone from the dialog and the view afterwards.
#include <fstream>

#include <gtest/gtest.h>

#include "FormsKit.h"
#include "UserRegFrm.h"
#include "web/FakeBrowser.h"
#include "win/WinFiles.h"

using namespace vcl;
using namespace formstest;

namespace {

const std::string RegUrl = "https://reg.example.test/register.html";

// Both addresses must be https with the same host, whatever its case, and the same port; path and
// query do not count. A port left out means 443, so :443 matches and :444 does not. Text before an
// @ is user information, which makes evil.test the host in that row.
TEST(RegistrationPage, OnlyTheSignUpAddressOwnHttpsHost)
{
    struct Case
    {
        const char *Page;
        const char *Register;
        bool Expected;
    } cases[] = {
        {"https://reg.example.test/done.html?id=1", "https://reg.example.test/register.html", true},
        {"HTTPS://REG.Example.TEST/done.html", "https://reg.example.test/register.html", true},
        {"https://reg.example.test:443/done", "https://reg.example.test/register.html", true},
        {"https://reg.example.test:8443/done", "https://reg.example.test:8443/", true},
        {"https://127.0.0.1:8443/done", "https://127.0.0.1:8443/register.html", true},
        {"https://[::1]:8443/done", "https://[::1]:8443/", true},
        {"http://reg.example.test/done.html", "https://reg.example.test/register.html", false},
        {"https://other.example.test/done.html", "https://reg.example.test/register.html", false},
        {"https://reg.example.test.evil.test/", "https://reg.example.test/register.html", false},
        {"https://reg.example.test@evil.test/", "https://reg.example.test/register.html", false},
        {"https://reg.example.test:444/done", "https://reg.example.test/register.html", false},
        {"https://reg.example.test/done", "http://reg.example.test/register.html", false},
        {"file:///tmp/register.html", "https://reg.example.test/register.html", false},
        {"about:blank", "https://reg.example.test/register.html", false},
        {"https://reg.example.test/", "", false},
        {"", "", false},
        {"https://reg.example.test:x/", "https://reg.example.test/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRegistrationPage(c.Page, c.Register), c.Expected) << c.Page << " vs " << c.Register;
}

class UserReg : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        web::TFakePage signUp;
        signUp.Texts = {{"tdUserName", "newplayer"}, {"tdPassword", "s3cret!"}};
        // The account page is also served from another host and over plain http, so when a test
        // reads nothing there, the address is the reason and not a missing element.
        UseFakeBrowsers({{RegUrl, signUp},
                         {"https://reg.example.test/empty.html", {}},
                         {"https://elsewhere.example.test/register.html", signUp},
                         {"http://reg.example.test/register.html", signUp}});
        Form.reset(CreateForm<TUserRegForm>(nullptr));
    }
    void TearDown() override
    {
        Form.reset();
        FormsFixture::TearDown();
    }
    // Shows the dialog on Url and closes it as the player would.
    void SignUpAt(const std::string &Url)
    {
        // The order matters: the account is read in Close, and only from a dialog that is showing,
        // so the page has to be loaded and shown first.
        Form->Navigate(Url);
        Form->Show();
        Pump();
        Form->Close();
        Pump();
    }

    std::unique_ptr<TUserRegForm> Form;
};

TEST_F(UserReg, BuiltAsDesigned)
{
    EXPECT_EQ(Form->Caption(), "");
    EXPECT_EQ(Form->OXWindow->NamePathStr(), "System.Window_Login");
    EXPECT_EQ(Form->OXWindow->BorderIcons(), 0u);
    EXPECT_EQ(Form->Position, poScreenCenter);
    // client 514 x 475 designed; the browser at (10, 40) moves to the skin's border
    EXPECT_EQ(Form->Width(), 3 + 514 - 20 + 3);
    // The design leaves 10 at the left, right and bottom: 514 - 20 = 494 wide and 475 - 40 - 10 =
    // 425 high. Moved to (3, 24), the browser ends at 497 and 449.
    EXPECT_EQ(Form->RegWebBrowser->BoundsRect(), TRect(3, 24, 3 + 494, 24 + 425));
    // the page's engine starts when the page is asked for, not with the form
    EXPECT_EQ(Fake, nullptr);
    Form->Navigate(RegUrl);
    ASSERT_NE(Fake, nullptr);
    EXPECT_EQ(Fake->Width(), 494);
    EXPECT_EQ(Fake->Height(), 425);
}

TEST_F(UserReg, ReadsTheAccountAtCloseAndHandsItOverOnce)
{
    Form->Navigate(RegUrl);
    EXPECT_EQ(Fake->LocationURL(), RegUrl);
    EXPECT_EQ(Fake->BodyAttributes["scroll"], "no");
    Form->Show();
    Pump();
    // Close has to read the two elements before it blanks the view; the other way round there
    // would be nothing left to read.
    Form->Close();
    Pump();
    EXPECT_FALSE(Form->Visible());
    // the page with the password is no longer in the view
    EXPECT_EQ(Fake->LocationURL(), "about:blank");
    std::string name, password;
    EXPECT_TRUE(Form->TakeAccount(name, password));
    EXPECT_EQ(name, "newplayer");
    EXPECT_EQ(password, "s3cret!");
    EXPECT_FALSE(Form->HasAccount());
    // Both strings still hold the first account here, so the empty results show that a call
    // without an account clears them.
    EXPECT_FALSE(Form->TakeAccount(name, password));
    EXPECT_EQ(name, "");
    EXPECT_EQ(password, "");
}

TEST_F(UserReg, ReadsNothingFromOtherPagesOrWhileHidden)
{
    struct Case
    {
        const char *What;
        std::function<void()> Act;
    } cases[] = {
        {"a page without the two elements", [&] { SignUpAt("https://reg.example.test/empty.html"); }},
        {"the sign-up page over http", [&] { SignUpAt("http://reg.example.test/register.html"); }},
        {"a link to another host",
         [&] {
             Form->Navigate(RegUrl);
             Form->Show();
             // The page now shown has both elements, but its host is not the sign-up one: the
             // address at close decides, not the one first asked for.
             Fake->ClickLink("https://elsewhere.example.test/register.html");
             Form->Close();
             Pump();
         }},
        {"closed while hidden",
         [&] {
             Form->Navigate(RegUrl);
             // The right page is loaded, but this row never shows the dialog, so closing it reads
             // nothing.
             Form->Close();
             Pump();
         }},
    };
    for (const Case &c : cases) {
        c.Act();
        EXPECT_FALSE(Form->HasAccount()) << c.What;
        std::string name = "x", password = "y";
        EXPECT_FALSE(Form->TakeAccount(name, password)) << c.What;
        EXPECT_EQ(name + password, "") << c.What;
    }
}

TEST_F(UserReg, SignUpAddressComesFromTheUrlTable)
{
    const std::string oldDir = win::GetInstallDir();
    win::SetInstallDir(Dir.Path());
    // The blanks around the address have to be trimmed, as the view must end up at RegUrl exactly.
    std::ofstream(Dir.File("Urls.ini")) << "[URL]\r\nFastRegister= " << RegUrl << " \r\n";
    Form->NavigateFastRegister();
    win::SetInstallDir(oldDir);
    EXPECT_EQ(Fake->LocationURL(), RegUrl);
}

TEST_F(UserReg, NavigatingForgetsAnAccountNotTaken)
{
    SignUpAt(RegUrl);
    EXPECT_TRUE(Form->HasAccount());
    // Loading a page drops the account nobody took, even at the same address, so an older password
    // cannot be handed over as a new one.
    Form->Navigate(RegUrl);
    EXPECT_FALSE(Form->HasAccount());
}

TEST_F(UserReg, ModalRunEndedByTheCloseButton)
{
    Form->Navigate(RegUrl);
    // The idle handler may run again before the modal loop ends; the flag keeps it to one click.
    bool closed = false;
    const int result = WhileIdle([&] { return Form->ShowModal(); },
                                 [&] {
                                     if (Form->Visible() && !closed) {
                                         closed = true;
                                         Form->OXWindow->CloseButtonClick();
                                     }
                                 });
    // The close button ends the run with mrCancel even though an account was read, so a caller has
    // to ask TakeAccount and not go by the result.
    EXPECT_EQ(result, mrCancel);
    std::string name, password;
    EXPECT_TRUE(Form->TakeAccount(name, password));
    EXPECT_EQ(name, "newplayer");
}

} // namespace
