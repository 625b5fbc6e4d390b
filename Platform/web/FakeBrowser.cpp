/*
 * Plays a browser from page records held in memory. Navigate, GoBack, GoForward and Refresh go
 * through Load, which checks the address, asks OnBeforeNavigate and marks the load as pending;
 * Finish then looks up the page, updates history and document, and raises the remaining events.
 * Finish runs inside Load when AutoFinish is set, otherwise when the test calls FinishLoad. Input
 * calls change no page and are just written to Log, where a test can read them back in order.
 */
#include "web/FakeBrowser.h"

#include <algorithm>
#include <utility>

namespace web {

TFakeBrowser::TFakeBrowser(std::string LocalRoot) : FLocalRoot(std::move(LocalRoot)) {}

void TFakeBrowser::SetPage(const std::string &Url, TFakePage Page)
{
    // The current document is a copy, so a page replaced here shows up at its next load.
    FPages[Url] = std::move(Page);
}

bool TFakeBrowser::Load(const std::string &Url, bool History)
{
    // A refused address raises no event and leaves no line in Log; a load cancelled by the handler
    // leaves none either, and both keep the current state.
    if (!IsAllowedPage(Url, FLocalRoot))
        return false;
    bool cancel = false;
    if (OnBeforeNavigate)
        OnBeforeNavigate(*this, Url, cancel);
    if (cancel)
        return false;
    Log.push_back("navigate " + Url);
    // One load can be pending at a time: a second one started before FinishLoad replaces the
    // first, which then never finishes.
    FPending = Url;
    FPendingHistory = History;
    FState = TReadyState::Loading;
    if (AutoFinish)
        FinishLoad();
    return true;
}

bool TFakeBrowser::FinishLoad()
{
    if (FState != TReadyState::Loading || FPending.empty())
        return false;
    Finish();
    return true;
}

void TFakeBrowser::Finish()
{
    // Emptied before the first event, so a handler that calls FinishLoad finds nothing pending and
    // gets false.
    const std::string url = std::exchange(FPending, {});
    TFakePage page;
    if (auto it = FPages.find(url); it != FPages.end())
        page = it->second;
    else if (url != "about:blank")
        page.Status = 404;
    // An error that nobody cancels goes on below like any page: it becomes the current document
    // and raises the completion events.
    if (page.Status >= 400) {
        bool cancel = false;
        if (OnNavigateError)
            OnNavigateError(*this, url, page.Status, cancel);
        if (cancel) {
            // The old document stays.
            FState = FLocation.empty() ? TReadyState::Uninitialized : TReadyState::Complete;
            if (OnDownloadComplete)
                OnDownloadComplete(*this);
            return;
        }
    }
    // A new address drops the entries ahead of the current one: with A, B, C and FIndex 0, loading
    // D leaves A, D and FIndex 1. The check for empty matters, as resizing an empty list to 1
    // would add a blank entry.
    if (FPendingHistory) {
        if (!FHistory.empty())
            FHistory.resize(FIndex + 1);
        FHistory.push_back(url);
        FIndex = FHistory.size() - 1;
    }
    FLocation = url;
    FPage = page;
    // Cleared before OnNavigateComplete, so attributes set by that handler or a later one belong
    // to the new page and stay.
    BodyAttributes.clear();
    FState = TReadyState::Interactive;
    if (OnNavigateComplete)
        OnNavigateComplete(*this, url);
    FState = TReadyState::Complete;
    // Counted before OnInvalidate, because Paint refuses to draw while the count is zero and the
    // handler may paint at once.
    ++FFrames;
    if (OnInvalidate)
        OnInvalidate(*this);
    if (OnDocumentComplete)
        OnDocumentComplete(*this, url);
    if (OnDownloadComplete)
        OnDownloadComplete(*this);
}

bool TFakeBrowser::Navigate(std::string_view Url)
{
    return Load(std::string(Url), true);
}

bool TFakeBrowser::GoBack()
{
    if (FHistory.empty() || FIndex == 0)
        return false;
    // The history moves before the load, so the load's events already see
    // where it stands (as the real engine's do).
    const size_t from = FIndex;
    FIndex = from - 1;
    // Passing false keeps the list as it is, so the entries ahead remain for GoForward.
    if (!Load(FHistory[FIndex], false)) {
        FIndex = from;
        return false;
    }
    return true;
}

bool TFakeBrowser::GoForward()
{
    // Adding to FIndex rather than subtracting from the size keeps an empty list right: 1 >= 0
    // returns false, while 0 - 1 would wrap round.
    if (FIndex + 1 >= FHistory.size())
        return false;
    const size_t from = FIndex;
    FIndex = from + 1;
    if (!Load(FHistory[FIndex], false)) {
        FIndex = from;
        return false;
    }
    return true;
}

void TFakeBrowser::Stop()
{
    Log.push_back("stop");
    // With no load under way the call is logged but raises no event.
    if (FState != TReadyState::Loading)
        return;
    FPending.clear();
    FState = FLocation.empty() ? TReadyState::Uninitialized : TReadyState::Complete;
    if (OnDownloadComplete)
        OnDownloadComplete(*this);
}

void TFakeBrowser::Refresh()
{
    // The page is looked up again when the load finishes, so changes from SetPage appear and
    // fields changed by SetValue go back to the record's values.
    if (!FLocation.empty())
        Load(FLocation, false);
}

std::optional<std::string> TFakeBrowser::ElementText(std::string_view Id)
{
    auto it = FPage.Texts.find(std::string(Id));
    // No value means the page has no such id; an element with empty text gives an empty string.
    return it == FPage.Texts.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> TFakeBrowser::ElementValue(std::string_view Name)
{
    auto it = FPage.Values.find(std::string(Name));
    return it == FPage.Values.end() ? std::nullopt : std::optional(it->second);
}

void TFakeBrowser::SetBodyAttribute(std::string_view Name, std::string_view Value)
{
    BodyAttributes[std::string(Name)] = std::string(Value);
    Log.push_back("body " + std::string(Name) + "=" + std::string(Value));
}

void TFakeBrowser::SetSize(int Width, int Height)
{
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
    Log.push_back("size " + std::to_string(FWidth) + "x" + std::to_string(FHeight));
}

bool TFakeBrowser::Paint(uint8_t *Bits, int Width, int Height, int Stride)
{
    if (!FFrames)
        return false;
    const uint32_t c = FPage.Colour;
    // Lowest byte first, whatever the machine's byte order: 0xFF112233 is written as 33 22 11 FF.
    const uint8_t px[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24)};
    // Fills just the part shared by the buffer and the view, and leaves other pixels untouched.
    // Stride is in bytes and must cover the pixels written in a row.
    for (int y = 0; y < std::min(Height, FHeight); ++y)
        for (int x = 0; x < std::min(Width, FWidth); ++x)
            std::copy(px, px + 4, Bits + static_cast<size_t>(y) * Stride + static_cast<size_t>(x) * 4);
    return true;
}

namespace {
const char *ButtonName(TMouseButton B)
{
    return B == TMouseButton::Left ? "left" : B == TMouseButton::Right ? "right" : "middle";
}
std::string Point(int X, int Y)
{
    return std::to_string(X) + "," + std::to_string(Y);
}
} // namespace

void TFakeBrowser::MouseMove(int X, int Y, unsigned)
{
    // Shift is not logged, here or in the other mouse and key calls.
    Log.push_back("move " + Point(X, Y));
}

void TFakeBrowser::MouseDown(TMouseButton Button, int X, int Y, unsigned)
{
    Log.push_back(std::string("down ") + ButtonName(Button) + " " + Point(X, Y));
}

void TFakeBrowser::MouseUp(TMouseButton Button, int X, int Y, unsigned)
{
    Log.push_back(std::string("up ") + ButtonName(Button) + " " + Point(X, Y));
}

void TFakeBrowser::MouseWheel(int Delta, int X, int Y, unsigned)
{
    Log.push_back("wheel " + std::to_string(Delta) + " " + Point(X, Y));
}

void TFakeBrowser::KeyDown(int Key, unsigned)
{
    Log.push_back("key " + std::to_string(Key));
}

void TFakeBrowser::KeyUp(int Key, unsigned)
{
    Log.push_back("keyup " + std::to_string(Key));
}

void TFakeBrowser::TypeText(std::string_view Text)
{
    Log.push_back("text " + std::string(Text));
}

void TFakeBrowser::SetFocus(bool Focused)
{
    Log.push_back(Focused ? "focus" : "unfocus");
}

bool TFakeBrowser::PageCloses(const TPageFields &Fields)
{
    bool cancel = false;
    if (OnWindowClosing)
        OnWindowClosing(*this, Fields, cancel);
    if (cancel)
        return false;
    Log.push_back("closed");
    // Adds a blank page only if the test gave none, so a page set for this address is kept.
    FPages.try_emplace("about:blank");
    Load("about:blank", true);
    return true;
}

void TFakeBrowser::PageOpensWindow(const std::string &Url)
{
    if (OnNewWindow)
        OnNewWindow(*this, Url);
}

void TFakeBrowser::SetValue(const std::string &Name, const std::string &Value)
{
    // Changes the current document's copy, not the record in FPages.
    FPage.Values[Name] = Value;
}

} // namespace web
