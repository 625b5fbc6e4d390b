/*
 * Shows a web page in a borderless modal window that ends by itself after a set time, or sooner
 * when the page fails or asks to close. ShowUserQuitForm starts the load first and enters the
 * modal loop afterwards; the timer, the navigation error and the page's closing request all meet
 * in End. GQuitForm names the current form, so that the host can ask whether it is visible.
 */
#include "UserQuitFrm.h"

#include <memory>

#include "ClientUtils.h"
#include "HallShellHost.h"
#include "ZuPubUtils.h"
#include "win/WinTime.h"

using namespace vcl;

namespace {

TUserQuitForm *GQuitForm = nullptr;

} // namespace

TUserQuitForm::TUserQuitForm(TComponent *AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    Position = poScreenCenter;
    SetBounds(0, 0, 400, 400);
    AdWebBrowser = new web::TWebBrowser(this);
    AdWebBrowser->SetName("AdWebBrowser");
    AdWebBrowser->SetParent(this);
    AdWebBrowser->SetAlign(alClient);
    TimerCheckClose = new TTimer(this);
    TimerCheckClose->SetEnabled(false);
    TimerCheckClose->SetInterval(CheckInterval);
    TimerCheckClose->SetOnTimer([this](TObject *S) { TimerCheckCloseTimer(S); });

    if (web::TBrowser *browser = AdWebBrowser->Browser()) {
        // script errors and dialogs of the page raise nothing
        web::TBrowserOptions options = browser->Options();
        options.Silent = true;
        browser->SetOptions(options);
        browser->OnNavigateError = [this](web::TBrowser &, const std::string &, int, bool &) { End(); };
        browser->OnWindowClosing = [this](web::TBrowser &, const web::TPageFields &, bool &Cancel) {
            // The page's own close is refused, and the form ends the same way as on a timeout.
            Cancel = true;
            End();
        };
    }
}

TUserQuitForm::~TUserQuitForm()
{
    if (GQuitForm == this)
        GQuitForm = nullptr;
}

void TUserQuitForm::LoadUrl(const std::string &Url)
{
    // The time runs from the request, not from the page's arrival, so a page that never finishes
    // loading ends too.
    FLoadTick = win::GetTickCount();
    TimerCheckClose->SetEnabled(true);
    if (!AdWebBrowser->Navigate(Url))
        End();
}

void TUserQuitForm::TimerCheckCloseTimer(TObject *)
{
    if (zu::GetTickDiff(FLoadTick, win::GetTickCount()) <= ShowTime)
        return;
    End();
}

// May run before the form is shown. FEnded then records the end and ShowUserQuitForm skips the
// modal loop; once the form is visible, ModalResult is what ends that loop.
void TUserQuitForm::End()
{
    TimerCheckClose->SetEnabled(false);
    FEnded = true;
    if (Visible())
        ModalResult = mrOk;
}

void ShowUserQuitForm(const std::string &Url)
{
    if (Trim(Url).empty())
        return;
    // The form has no owner, so the unique_ptr frees it on return, and its destructor clears
    // GQuitForm.
    std::unique_ptr<TUserQuitForm> form(CreateForm<TUserQuitForm>(nullptr));
    GQuitForm = form.get();
    form->LoadUrl(Url);
    // a page that failed at once shows nothing
    if (!form->Ended())
        form->ShowModal();
}

void ShowUserQuitForm()
{
    ShowUserQuitForm(GetUrl("CloseAd"));
}

bool IsUserQuitFormVisible()
{
    return GQuitForm && GQuitForm->Visible();
}

void ConnectUserQuitForm()
{
    HallShellHost().OfferQuitPage([](const std::string &Url) { ShowUserQuitForm(Url); },
                                  [] { return IsUserQuitFormVisible(); });
}
