/*
 * Runs the client's built-in browser page with its toolbar. An address enters through Navigate,
 * which checks it, shows a loading page and passes it to the auto-login manager; the expanded
 * address comes back in AutoLoginDone, which opens it here or in the default browser. FNavigating
 * is set for that whole span, and further requests are dropped until it clears. InitFrame must
 * come before the first Navigate because it creates the manager, and DoneFrame undoes what
 * InitFrame connected.
 */
#include "HomepageFra.h"

#include "ClientUtils.h"
#include "OXToolBar.h"
#include "PageKinds.h"
#include "WebAutoLoginMgr.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/ActnList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/SysUtils.h"
#include "web/WebBrowserControl.h"
#include "win/WinShell.h"

namespace {

constexpr char LoadingPageName[] = "WebLoading.htm";

// The frame that OpenUrlInHomepage reaches (the program has one home page).
THomepageFrame *GNavigatorFrame = nullptr;

bool IsBlankPage(const std::string &Url)
{
    return vcl::SameText(Url, "about:blank");
}

} // namespace

THomepageFrame::THomepageFrame(vcl::TComponent *AOwner) : TBaseFrame(AOwner)
{
    SetName("HomepageFrame");
    ActionList = new vcl::TActionList(this);
    // Takes the member pointer by reference, so each call both creates the action and stores it in
    // the frame's field.
    auto action = [this](vcl::TAction *&A, const char *Name, const char *Caption,
                         void (THomepageFrame::*Run)(vcl::TObject *)) {
        A = new vcl::TAction(this);
        A->SetName(Name);
        A->SetCaption(Caption);
        A->SetActionList(ActionList);
        // Run is captured by value because the handler outlives this helper's call.
        A->OnExecute = [this, Run](vcl::TObject *Sender) { (this->*Run)(Sender); };
    };
    action(WebBackAction, "WebBackAction", "后退", &THomepageFrame::WebBackActionExecute);
    action(WebForwardAction, "WebForwardAction", "前进", &THomepageFrame::WebForwardActionExecute);
    action(WebStopAction, "WebStopAction", "停止", &THomepageFrame::WebStopActionExecute);
    action(WebRefreshAction, "WebRefreshAction", "刷新", &THomepageFrame::WebRefreshActionExecute);
    action(WebHomePageAction, "WebHomePageAction", "主页", &THomepageFrame::WebHomePageActionExecute);

    ToolBar = new ox::TOXToolBar(this);
    ToolBar->SetName("ToolBar");
    ToolBar->SetParent(this);
    ToolBar->SetAlign(vcl::alTop);
    ToolBar->SetHeight(28);
    ToolBar->SetNamePathStr("Custom.MainForm.HomepageToolBar");
    ToolBar->SetCaptionStyle(ox::csAtRight);
    ToolBar->SetButtonGap(15);
    ToolBar->SetBtnBorderWidthX(10);
    ToolBar->SetBtnBorderWidthY(12);
    // the items' names are their icons' names in the skin
    const std::pair<const char *, vcl::TAction *> items[] = {{"Back", WebBackAction},
                                                             {"Forward", WebForwardAction},
                                                             {"Stop", WebStopAction},
                                                             {"Refresh", WebRefreshAction},
                                                             {"HomePage", WebHomePageAction}};
    for (const auto &[name, itemAction] : items) {
        ox::TOXToolBarItem *item = ToolBar->Items()->Add();
        item->SetName(name);
        item->SetAction(itemAction);
    }

    WebBrowserPanel = new vcl::TPanel(this);
    WebBrowserPanel->SetName("WebBrowserPanel");
    WebBrowserPanel->SetParent(this);
    WebBrowserPanel->SetBevelOuter(vcl::bvNone);
    WebBrowserPanel->SetCaption("");
    WebBrowserPanel->SetAlign(vcl::alClient);
    WebBrowserPanel->OnResize = [this](vcl::TObject *Sender) { WebBrowserPanelResize(Sender); };

    WebBrowser = new web::TWebBrowser(this);
    WebBrowser->SetName("WebBrowser");
    WebBrowser->SetParent(WebBrowserPanel);
    // Called once by hand so that the browser has its size before the first resize event.
    WebBrowserPanelResize(WebBrowserPanel);
    if (web::TBrowser *engine = WebBrowser->Browser()) {
        // Links and redirects inside a page do not pass through Navigate, so their addresses are
        // checked here as well.
        engine->OnBeforeNavigate = [this](web::TBrowser &, const std::string &Url, bool &Cancel) {
            if (!PageMayOpen(Url)) {
                zu::DebugLogText("home page: a page's address that is not http or https was refused");
                Cancel = true;
            }
        };
        // Navigation changes what back and forward can reach, and the end of a download changes
        // the loading state, so both events refresh the buttons.
        engine->OnNavigateComplete = [this](web::TBrowser &, const std::string &) { UpdateToolBar(); };
        engine->OnDownloadComplete = [this](web::TBrowser &) { UpdateToolBar(); };
    }
    UpdateToolBar();
}

THomepageFrame::~THomepageFrame() = default;

void THomepageFrame::InitFrame()
{
    FNavigating = false;
    FAutoLoginMgr = new TWebAutoLoginMgr(nullptr);
    ToolBar->Font()->SetName("宋体");
    ToolBar->Font()->SetSize(9);
    if (web::TBrowser *engine = WebBrowser->Browser()) {
        // The options are read, changed and written back, so that the others keep their values.
        web::TBrowserOptions options = engine->Options();
        options.Silent = true;
        engine->SetOptions(options);
    }
    // from now on the shell's "open in the home page" comes here; in the
    // main window the page is brought to the front first
    GNavigatorFrame = this;
    HomepageNavigator = [this](const std::string &Url, bool InBackground) {
        // an address with the player's credentials opens here, in front
        if (CarriesAutoLoginCredentials(Url))
            InBackground = false;
        // An owner that is no page host gives null here, and the address then loads without a page
        // switch.
        if (!InBackground)
            if (auto *host = dynamic_cast<IPageHost *>(Owner()))
                host->ShowPage(pkHomepage, "", true);
        Navigate(Url, InBackground);
        return true;
    };
    // This comes last: Navigate returns at once while the manager is null.
    Navigate(GetUrl("Homepage"), false);
}

void THomepageFrame::DoneFrame()
{
    // Only the frame still registered clears the hook, so a frame that took over later keeps its
    // own.
    if (GNavigatorFrame == this) {
        GNavigatorFrame = nullptr;
        HomepageNavigator = nullptr;
    }
    // a running expansion is cut off the manager and never calls back
    delete FAutoLoginMgr;
    // With the pointer null, a Navigate that still arrives does nothing instead of using the
    // deleted manager.
    FAutoLoginMgr = nullptr;
    // the engine's last events must not reach a frame that is going
    if (web::TBrowser *engine = WebBrowser->Browser()) {
        engine->OnBeforeNavigate = nullptr;
        engine->OnNavigateComplete = nullptr;
        engine->OnDownloadComplete = nullptr;
    }
}

std::string THomepageFrame::LoadingPageUrl()
{
    // The name is appended directly, so GetSkinDir has to end with a path separator.
    return web::LocalFileUrl(GetSkinDir() + LoadingPageName);
}

// The loading page is a local file and the blank page has no web address, so neither passes the
// browsable test; without their own terms the engine's check would cancel them.
bool THomepageFrame::PageMayOpen(const std::string &Url) const
{
    return win::IsBrowsableUrl(Url) || IsBlankPage(Url) || Url == LoadingPageUrl();
}

// Blank addresses, and requests made while another is under way, are dropped without a message.
// The address is checked before expansion, so a refused one never reaches the manager.
void THomepageFrame::Navigate(const std::string &Url, bool InBackground)
{
    const std::string url = vcl::Trim(Url);
    if (url.empty() || FNavigating || !FAutoLoginMgr)
        return;
    if (!win::IsBrowsableUrl(url)) {
        zu::DebugLogText("home page: an address that is not http or https was refused");
        return;
    }
    // The default browser would get the expanded address on its command
    // line, readable by every program of the machine: an address that
    // carries the player's credentials opens in this browser only.
    FInBackground = InBackground && !CarriesAutoLoginCredentials(url);
    // Set before the expansion starts, so that AutoLoginDone clears it afterwards whether the
    // answer comes during the call or later.
    FNavigating = true;
    // A background request leaves the page on show untouched.
    if (!FInBackground)
        WebBrowser->Navigate(LoadingPageUrl());
    // The handler has to be in place before ExpandUrl, or an expansion that ends within the call
    // would report to nobody. The outcome is taken from this handler; the two output variables are
    // not read here.
    FAutoLoginMgr->OnDone = [this](const std::string &Expanded) { AutoLoginDone(Expanded); };
    std::string result;
    bool failed = false;
    try {
        FAutoLoginMgr->ExpandUrl(url, 0, result, failed);
    } catch (...) {
        // Without this reset a failed start would block every later navigation.
        FNavigating = false;
        throw;
    }
}

// An empty address opens nothing but still ends the navigation, so the next request is accepted.
void THomepageFrame::AutoLoginDone(const std::string &Url)
{
    try {
        if (!Url.empty()) {
            // FInBackground still belongs to this address, because Navigate refuses others until
            // FNavigating clears.
            if (FInBackground) {
                if (OpenInDefaultBrowser)
                    OpenInDefaultBrowser(Url);
                else
                    zu::OpenURL(Url);
            } else if (win::IsBrowsableUrl(Url)) {
                // Expansion can change the address, so the test just above is made on the expanded
                // text and not only on what Navigate received.
                WebBrowser->Navigate(Url);
            }
        }
    } catch (...) {
        // The flag is cleared on this path too, before the exception goes on, or the frame would
        // refuse all further addresses.
        FNavigating = false;
        UpdateToolBar();
        throw;
    }
    FNavigating = false;
    UpdateToolBar();
}

// Shared by the toolbar's engine commands. The buttons are refreshed whether the step ran, failed
// or found no engine.
void THomepageFrame::RunOnEngine(const std::function<void(web::TBrowser &)> &Step)
{
    // no page to go back to, or an engine that fails: the button does nothing
    try {
        if (web::TBrowser *engine = WebBrowser->Browser())
            Step(*engine);
    } catch (...) {
        zu::Swallowed("THomepageFrame::RunOnEngine");
    }
    UpdateToolBar();
}

void THomepageFrame::WebBackActionExecute(vcl::TObject *)
{
    RunOnEngine([](web::TBrowser &E) { E.GoBack(); });
}

void THomepageFrame::WebForwardActionExecute(vcl::TObject *)
{
    RunOnEngine([](web::TBrowser &E) { E.GoForward(); });
}

void THomepageFrame::WebStopActionExecute(vcl::TObject *)
{
    RunOnEngine([](web::TBrowser &E) { E.Stop(); });
}

void THomepageFrame::WebRefreshActionExecute(vcl::TObject *)
{
    RunOnEngine([](web::TBrowser &E) { E.Refresh(); });
}

// Going through Navigate gives the home address the same check, loading page and expansion as any
// other, and the click is ignored while a navigation runs.
void THomepageFrame::WebHomePageActionExecute(vcl::TObject *)
{
    Navigate(GetUrl("HomePage"), false);
}

// The browser overhangs the panel by 2 pixels on each side, so the panel clips its edge: a panel
// of 800 by 600 gets a browser of 804 by 604 placed at -2, -2.
void THomepageFrame::WebBrowserPanelResize(vcl::TObject *)
{
    WebBrowser->SetBounds(-2, -2, WebBrowserPanel->Width() + 4, WebBrowserPanel->Height() + 4);
}

void THomepageFrame::InitiateAction()
{
    TBaseFrame::InitiateAction();
    UpdateToolBar();
}

// Without an engine only the home button stays enabled. Stop is available in the Loading and
// Interactive states, and refresh needs an address to load again.
void THomepageFrame::UpdateToolBar()
{
    web::TBrowser *engine = WebBrowser ? WebBrowser->Browser() : nullptr;
    const bool loading = engine && (engine->ReadyState() == web::TReadyState::Loading ||
                                    engine->ReadyState() == web::TReadyState::Interactive);
    WebBackAction->SetEnabled(engine && engine->CanGoBack());
    WebForwardAction->SetEnabled(engine && engine->CanGoForward());
    WebStopAction->SetEnabled(loading);
    WebRefreshAction->SetEnabled(engine && !engine->LocationURL().empty());
    WebHomePageAction->SetEnabled(true);
}
