/*
 * Puts a local web page over the rush hall's level list and turns the page's request to close its
 * window into a call of IntroPageClosing. HallDisplayed shows the browser, hooks the request and
 * loads the page's address. A request is refused as a close and passed on just while the page is
 * open with its hall shown. CloseFrame first shuts the hall down through the base class and then
 * empties the browser.
 */
#include "RushIntroMatchFra.h"

#include <charconv>

#include "ArrangeAni.h"
#include "ClientUtils.h"
#include "RushMatchFraInternal.h"
#include "ZRBWebBrowser.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/Forms.h"
#include "web/WebBrowserControl.h"

using namespace vcl;
using namespace rushpage;

// Value is written on success alone, so a caller's default survives a refusal. With the range 1 to
// 100, " +12 " is trimmed, loses its plus and gives 12, while "12a" and "101" are refused.
bool IntroFieldValue(const web::TPageFields &Fields, const char *Name, int64_t Min, int64_t Max, int64_t &Value)
{
    const auto it = Fields.find(Name);
    if (it == Fields.end())
        return false;
    std::string text = it->second;
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return false;
    text = text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
    int64_t v = 0;
    const char *first = text.data(), *last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (*first == '+')
        ++first;
    // A number too large for 64 bits comes back as an error, and text left behind the digits shows
    // as end != last.
    const auto [end, error] = std::from_chars(first, last, v);
    if (error != std::errc() || end != last || first == last || v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

TRushIntroMatchFrame::TRushIntroMatchFrame(TComponent *AOwner, const std::string &Name)
    : TRushMatchFrame(AOwner, Name), WebBrowserGameIntro(new TZRBWebBrowser(this))
{
    WebBrowserGameIntro->SetName("WebBrowserGameIntro");
    WebBrowserGameIntro->SetParent(this);
    WebBrowserGameIntro->SetVisible(false);
    TUIProperties *ui = WebBrowserGameIntro->UIProperties();
    ui->EnableContextMenu = false;
    ui->EnableScrollBars = false;
    ui->EnableScripting = true;
    ui->Apply();
    LevelListView->SetVisible(false);
    // The base constructor already called Resize, but a virtual call there reaches the base
    // version, so the browser gets its first bounds here.
    Resize();
}

void TRushIntroMatchFrame::Resize()
{
    // The base class goes first because it sets the list bounds that the browser copies.
    TRushMatchFrame::Resize();
    // the page takes the level list's place
    if (WebBrowserGameIntro)
        WebBrowserGameIntro->SetBounds(LevelListView->Left(), LevelListView->Top(), LevelListView->Width(),
                                       LevelListView->Height());
}

std::string TRushIntroMatchFrame::IntroFileUrl(const std::string &File, const std::string &Query) const
{
    const std::string clsid = MatchClassId();
    if (clsid.empty())
        return std::string();
    // Only the file name is joined to the folder: the query never takes part
    // in finding the file.
    const std::string path = GetRushImagePath(clsid, File);
    if (path.empty())
        return std::string();
    return web::LocalFileUrl(path) + (Query.empty() ? std::string() : "?" + Query);
}

void TRushIntroMatchFrame::HallDisplayed()
{
    LevelListView->SetVisible(false);
    WebBrowserGameIntro->SetVisible(true);
    WebBrowserGameIntro->BringToFront();
    // Raised after the browser, or the page would cover the arranging box.
    ArrangeAni->BringToFront();
    // The handler is in place before Navigate, so a page that asks to close while loading is
    // already caught.
    if (web::TBrowser *b = WebBrowserGameIntro->Browser())
        b->OnWindowClosing = [this](web::TBrowser &, const web::TPageFields &Fields, bool &Cancel) {
            WebBrowserGameIntroWindowClosing(Fields, Cancel);
        };
    const std::string url = IntroPageUrl();
    if (url.empty() || !WebBrowserGameIntro->Navigate(url))
        zu::DebugLogText("rush page: the intro page does not load: " + url);
}

void TRushIntroMatchFrame::WebBrowserGameIntroWindowClosing(const web::TPageFields &Fields, bool &Cancel)
{
    // the page's own close never closes the control
    Cancel = true;
    if (!Opened() || !HallShown() || !WebBrowserGameIntro->Visible())
        return;
    IntroPageClosing(Fields);
}

bool TRushIntroMatchFrame::PageMayAct()
{
    return !ArrangeAni->Visible() && !IsGameRunning();
}

void TRushIntroMatchFrame::CloseFrame()
{
    if (!Opened())
        return;
    // The page closes first: its waits end, its timers, its connection and
    // its controls stop, so that nothing acts or asks for it while the intro
    // page empties.
    TRushMatchFrame::CloseFrame();
    // A hidden page, or one whose browser was never created, has nothing to empty and skips the
    // wait.
    if (!Visible() || !HandleAllocated() || !WebBrowserGameIntro->BrowserCreated())
        return;
    // The intro page empties before the page goes.
    FSteps.EmptyWebPage(WebBrowserGameIntro, BlankPageWaitMs, TTracker(this));
}
