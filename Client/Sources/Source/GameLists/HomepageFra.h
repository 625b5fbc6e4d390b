// The home page: page kind 0 of the main window. A tool bar (back, forward,
// stop, refresh, home) over a browser that shows the platform's home page
// and every web page the lists and the main window open "in the home page".
// Every address passes the web auto-login manager first, which may put the
// player's log-in into it; meanwhile the browser shows the installation's
// loading page.
//
// Only http and https addresses are opened, in the browser and in the
// default browser alike; the one local page is the loading page. A page's
// own links to anything else are refused. An address arriving while another
// one is being expanded is dropped, and an expansion always ends (its fetch
// has time-outs), so the page never stays deaf.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "BaseFra.h"

namespace vcl {
class TAction;
class TActionList;
class TPanel;
} // namespace vcl
namespace ox {
class TOXToolBar;
}
namespace web {
class TBrowser;
class TWebBrowser;
} // namespace web
class TWebAutoLoginMgr;

class THomepageFrame : public TBaseFrame
{
public:
    explicit THomepageFrame(vcl::TComponent *AOwner);
    ~THomepageFrame() override;
    VCL_CLASS(THomepageFrame)

    ox::TOXToolBar *ToolBar = nullptr;
    vcl::TActionList *ActionList = nullptr;
    vcl::TAction *WebBackAction = nullptr;
    vcl::TAction *WebForwardAction = nullptr;
    vcl::TAction *WebStopAction = nullptr;
    vcl::TAction *WebRefreshAction = nullptr;
    vcl::TAction *WebHomePageAction = nullptr;
    vcl::TPanel *WebBrowserPanel = nullptr;
    web::TWebBrowser *WebBrowser = nullptr;

    // Opens the URL table's "Homepage".
    void InitFrame() override;
    void DoneFrame() override;

    // Opens Url (trimmed) after its auto-login expansion: in this page's
    // browser, or with InBackground in the default browser while the page
    // keeps what it shows. An address carrying the player's credentials
    // ("{UserID}", "{Password}") always opens in this page's browser. Nothing
    // for blank text, an address that is not http or https, or while
    // another address is being expanded.
    void Navigate(const std::string &Url, bool InBackground);
    // An address is being expanded.
    bool Navigating() const { return FNavigating; }
    bool InBackground() const { return FInBackground; }
    TWebAutoLoginMgr *AutoLoginMgr() const { return FAutoLoginMgr; }

    void WebBackActionExecute(vcl::TObject *Sender);
    void WebForwardActionExecute(vcl::TObject *Sender);
    void WebStopActionExecute(vcl::TObject *Sender);
    void WebRefreshActionExecute(vcl::TObject *Sender);
    // Opens the URL table's "HomePage".
    void WebHomePageActionExecute(vcl::TObject *Sender);
    // The browser reaches 2 pixels past each side of the panel, so its own
    // border lies outside.
    void WebBrowserPanelResize(vcl::TObject *Sender);

    // Back and forward follow the browser's history, stop its loading,
    // refresh whether it shows a page.
    void UpdateToolBar();
    // The idle update of the form's actions: a load a page started by
    // itself shows on the tool bar.
    void InitiateAction() override;

    // The file: address of the loading page.
    static std::string LoadingPageUrl();

    // Opens an address in the default browser (zu::OpenURL unless a test
    // sets another).
    std::function<bool(const std::string &Url)> OpenInDefaultBrowser;

private:
    void AutoLoginDone(const std::string &Url);
    // Step on the browser's engine (when there is one), any exception
    // swallowed, then the tool bar's states.
    void RunOnEngine(const std::function<void(web::TBrowser &)> &Step);
    bool PageMayOpen(const std::string &Url) const;

    TWebAutoLoginMgr *FAutoLoginMgr = nullptr;
    bool FNavigating = false;
    bool FInBackground = false;
};
