/*
 * Adapts the web browser control to a set of user-interface switches. Script and image settings
 * are pushed into the engine by Apply, while scroll bars, new windows and the context menu are
 * checked at the moment their event occurs. An address set before Loaded is only stored, and
 * Loaded then opens it.
 */
#include "ZRBWebBrowser.h"

void TUIProperties::Apply()
{
    web::TBrowser *engine = FOwner ? FOwner->Browser() : nullptr;
    if (!engine)
        return;
    // Starts from the engine's current options so that the others, such as Silent from SetSilent,
    // survive.
    web::TBrowserOptions options = engine->Options();
    options.Scripting = EnableScripting;
    options.ShowImages = ShowImages;
    engine->SetOptions(options);
}

TZRBWebBrowser::TZRBWebBrowser(vcl::TComponent *AOwner)
    : web::TWebBrowser(AOwner), FUIProperties(std::make_unique<TUIProperties>(this))
{
    web::TBrowser *engine = Browser();
    if (!engine)
        return;
    FUIProperties->Apply();
    // The attribute belongs to the page's body, so it is set again after each completed
    // navigation.
    engine->OnNavigateComplete = [this](web::TBrowser &Sender, const std::string &) {
        if (!FUIProperties->EnableScrollBars)
            Sender.SetBodyAttribute("scroll", "no");
    };
    // With the switch on, the address opens in this same browser; otherwise the handler does
    // nothing.
    engine->OnNewWindow = [this](web::TBrowser &Sender, const std::string &Url) {
        if (FUIProperties->OpenLinksInNewWindow)
            Sender.Navigate(Url);
    };
}

TZRBWebBrowser::~TZRBWebBrowser()
{
    // Both handlers capture this object and read FUIProperties, so they are removed before the
    // members and the base class are destroyed.
    if (web::TBrowser *engine = Browser()) {
        engine->OnNavigateComplete = nullptr;
        engine->OnNewWindow = nullptr;
    }
}

std::string TZRBWebBrowser::URL() const
{
    // Once loaded, this is the page actually shown, which may differ from the address last set.
    return FLoaded ? LocationURL() : FURL;
}

void TZRBWebBrowser::SetURL(const std::string &Url)
{
    FURL = Url;
    if (FLoaded)
        Navigate(FURL.empty() ? std::string("about:blank") : FURL);
}

void TZRBWebBrowser::Loaded()
{
    FLoaded = true;
    FUIProperties->Apply();
    Navigate(FURL.empty() ? std::string("about:blank") : FURL);
}

void TZRBWebBrowser::SetSilent(bool Value)
{
    if (web::TBrowser *engine = Browser()) {
        web::TBrowserOptions options = engine->Options();
        options.Silent = Value;
        engine->SetOptions(options);
    }
}

void TZRBWebBrowser::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    // without its own menu the page never sees the right button: the
    // control's popup menu (if any) answers the context-menu request
    if (Button == vcl::mbRight && !FUIProperties->EnableContextMenu) {
        vcl::TWinControl::MouseDown(Button, Shift, X, Y);
        return;
    }
    web::TWebBrowser::MouseDown(Button, Shift, X, Y);
}

void TZRBWebBrowser::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    if (Button == vcl::mbRight && !FUIProperties->EnableContextMenu) {
        vcl::TWinControl::MouseUp(Button, Shift, X, Y);
        return;
    }
    web::TWebBrowser::MouseUp(Button, Shift, X, Y);
}
