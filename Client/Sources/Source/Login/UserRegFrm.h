// The registration dialog: the platform's sign-up page in a web browser
// control. When the dialog closes it reads the new account from the page
// (the inner texts of the elements "tdUserName" and "tdPassword") and keeps
// it until the login dialog takes it with TakeAccount.
//
// The page may send the player anywhere, so the account is read only from a
// page served over https by the host (and port) of the sign-up address the
// dialog was opened with; any other page yields nothing. Once read, the view
// is emptied, and the account leaves the dialog when it is taken.
#pragma once

#include <string>

#include "BaseFrm.h"
#include "web/WebBrowserControl.h"

// True when PageUrl is an https address of the same host and port as the
// https address RegisterUrl (letter case of scheme and host ignored, 443
// when no port is given). False for every other pair, RegisterUrl that is
// not https included.
bool IsRegistrationPage(const std::string &PageUrl, const std::string &RegisterUrl);

class TUserRegForm : public TBaseForm
{
public:
    explicit TUserRegForm(vcl::TComponent *AOwner);
    ~TUserRegForm() override;
    VCL_CLASS(TUserRegForm)

    // Forgets any account and shows the sign-up page Url.
    void Navigate(const std::string &Url);
    // Navigate to the URL table's sign-up address ("FastRegister").
    void NavigateFastRegister();
    // Hands the account read at the last close over and forgets it. True
    // when there was one (both texts not empty); else both come back empty.
    bool TakeAccount(std::string &AUserName, std::string &APassword);
    // Whether an account waits to be taken.
    bool HasAccount() const { return !FUserName.empty() && !FPassword.empty(); }

    void RegWebBrowserDocumentComplete(vcl::TObject *Sender, const std::string &Url);
    // Closing is always allowed; while the dialog shows, it reads the page.
    void FormCloseQuery(vcl::TObject *Sender, bool &CanClose);

    web::TWebBrowser *RegWebBrowser;

private:
    void Forget();

    std::string FRegisterUrl;
    std::string FUserName;
    std::string FPassword;
};

extern TUserRegForm *UserRegForm;
