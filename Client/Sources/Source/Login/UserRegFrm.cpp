/*
 * Shows a sign-up page and picks up the account made there as the dialog closes. Navigate records
 * the address it opens, and FormCloseQuery compares the page then showing with it through
 * IsRegistrationPage before it reads anything. The two texts wait in the form until TakeAccount
 * hands them over, and Forget wipes them then, at each new Navigate and on destruction.
 */
#include "UserRegFrm.h"

#include <algorithm>
#include <optional>

#include "ClientUtils.h"
#include "win/WinGbkText.h"

TUserRegForm *UserRegForm = nullptr;

namespace {

// "host:port" of an https address (host in lower case, port 443 when not
// given); nothing for any other address.
std::optional<std::string> HttpsOrigin(const std::string &Url)
{
    constexpr std::string_view scheme = "https://";
    if (Url.size() <= scheme.size() || !win::AnsiSameText(Url.substr(0, scheme.size()), scheme))
        return std::nullopt;
    // Cuts the address down to its authority part: after the scheme, "Host:0443/a?b" leaves
    // "Host:0443".
    std::string rest = Url.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // user information would let "https://our.host@other.host/" pass for ours
    if (rest.find('@') != std::string::npos || rest.empty())
        return std::nullopt;
    std::string host = rest, port = "443";
    // The colons inside the brackets belong to the address, so a port is looked for only behind
    // the closing bracket.
    if (rest.front() == '[') { // an IPv6 literal
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        host = rest.substr(0, close + 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    for (unsigned char c : host)
        if (c <= 0x20 || c >= 0x7F)
            return std::nullopt;
    // Ports are compared as text, so leading zeros go: "0443" becomes "443". The min keeps one
    // digit when there are only zeros, "000" becoming "0".
    port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
    return win::AnsiLowerCase(host) + ":" + port;
}

void Wipe(std::string &Secret)
{
    // The characters are overwritten first, since clear alone only resets the length and leaves
    // them in the buffer.
    std::fill(Secret.begin(), Secret.end(), '\0');
    Secret.clear();
}

} // namespace

bool IsRegistrationPage(const std::string &PageUrl, const std::string &RegisterUrl)
{
    const std::optional<std::string> page = HttpsOrigin(PageUrl), reg = HttpsOrigin(RegisterUrl);
    // Both must have an origin: two empty optionals compare equal, so two addresses that are not
    // https would otherwise match.
    return page && reg && *page == *reg;
}

TUserRegForm::TUserRegForm(vcl::TComponent *AOwner) : TBaseForm(AOwner), RegWebBrowser(new web::TWebBrowser(this))
{
    SetCaption("");
    Position = vcl::poScreenCenter;
    SetFrameKey("System.Window_Login");
    OXWindow->SetBorderStyle(ox::sbsDialog);
    OXWindow->SetBorderIcons(0);
    SetDesignSize(514, 475);
    RegWebBrowser->SetName("RegWebBrowser");
    RegWebBrowser->SetParent(OXWindow);
    RegWebBrowser->SetBounds(10, 40, 494, 425);
    RegWebBrowser->OnDocumentComplete = [this](vcl::TObject *Sender, const std::string &Url) {
        RegWebBrowserDocumentComplete(Sender, Url);
    };
    OnCloseQuery = [this](vcl::TObject *Sender, bool &CanClose) { FormCloseQuery(Sender, CanClose); };
}

TUserRegForm::~TUserRegForm()
{
    Forget();
    if (UserRegForm == this)
        UserRegForm = nullptr;
}

void TUserRegForm::Forget()
{
    Wipe(FUserName);
    Wipe(FPassword);
}

void TUserRegForm::Navigate(const std::string &Url)
{
    // An account left from an earlier page must not be taken for one made on the new page.
    Forget();
    FRegisterUrl = Url;
    RegWebBrowser->Navigate(Url);
}

void TUserRegForm::NavigateFastRegister()
{
    Navigate(GetUrl("FastRegister"));
}

bool TUserRegForm::TakeAccount(std::string &AUserName, std::string &APassword)
{
    // Decided before Forget empties the fields. A name without a password, or the reverse, counts
    // as no account.
    const bool has = HasAccount();
    AUserName = has ? FUserName : std::string();
    APassword = has ? FPassword : std::string();
    Forget();
    return has;
}

void TUserRegForm::RegWebBrowserDocumentComplete(vcl::TObject *, const std::string &)
{
    if (web::TBrowser *b = RegWebBrowser->Browser())
        b->SetBodyAttribute("scroll", "no");
}

void TUserRegForm::FormCloseQuery(vcl::TObject *, bool &CanClose)
{
    // Set before the early returns below, so that each of them still lets the dialog close.
    CanClose = true;
    if (!Visible())
        return;
    web::TBrowser *b = RegWebBrowser->Browser();
    if (!b || !IsRegistrationPage(b->LocationURL(), FRegisterUrl))
        return;
    std::optional<std::string> name = b->ElementText("tdUserName");
    std::optional<std::string> password = b->ElementText("tdPassword");
    // Taken as a pair: when either element is missing from the page, neither field changes.
    if (name && password) {
        FUserName = std::move(*name);
        FPassword = std::move(*password);
    }
    // the page shows the new password: it does not stay in the view
    b->Navigate("about:blank");
}
