// A browser engine for tests that need no real one: pages are records the
// test gives, loads finish when the test says so (or at once), and the page's
// own actions (a link, a close request, a new window) are test calls. It
// keeps the same rules and raises the same events, in the same order, as the
// real engine.
#pragma once

#include <deque>
#include <vector>

#include "web/WebBrowser.h"

namespace web {

struct TFakePage
{
    int Status = 200;                          // >= 400 raises OnNavigateError
    std::map<std::string, std::string> Texts;  // inner texts by element id
    std::map<std::string, std::string> Values; // values by element name
    uint32_t Colour = 0xFFFFFFFF;              // the page's pixels (0xAARRGGBB)
};

class TFakeBrowser : public TBrowser
{
public:
    // LocalRoot: the folder whose files may load (GBK; empty: none).
    explicit TFakeBrowser(std::string LocalRoot = {});

    bool Navigate(std::string_view Url) override;
    bool GoBack() override;
    bool GoForward() override;
    bool CanGoBack() const override { return !FHistory.empty() && FIndex > 0; }
    bool CanGoForward() const override { return FIndex + 1 < FHistory.size(); }
    void Stop() override;
    void Refresh() override;
    std::string LocationURL() const override { return FLocation; }
    TReadyState ReadyState() const override { return FState; }
    void SetOptions(const TBrowserOptions &Options) override { FOptions = Options; }
    TBrowserOptions Options() const override { return FOptions; }
    std::optional<std::string> ElementText(std::string_view Id) override;
    std::optional<std::string> ElementValue(std::string_view Name) override;
    void SetBodyAttribute(std::string_view Name, std::string_view Value) override;
    void SetSize(int Width, int Height) override;
    bool Paint(uint8_t *Bits, int Width, int Height, int Stride) override;
    uint64_t FrameCount() const override { return FFrames; }
    void MouseMove(int X, int Y, unsigned Shift) override;
    void MouseDown(TMouseButton Button, int X, int Y, unsigned Shift) override;
    void MouseUp(TMouseButton Button, int X, int Y, unsigned Shift) override;
    void MouseWheel(int Delta, int X, int Y, unsigned Shift) override;
    void KeyDown(int Key, unsigned Shift) override;
    void KeyUp(int Key, unsigned Shift) override;
    void TypeText(std::string_view Text) override;
    void SetFocus(bool Focused) override;

    // --- the test's side
    // The page served for Url; an address without a page answers 404.
    void SetPage(const std::string &Url, TFakePage Page);
    // Loads finish inside Navigate (True, the default) or on FinishLoad.
    bool AutoFinish = true;
    // Finishes the pending load: completes it, or fails it for a status of
    // 400 and more. False when nothing is loading.
    bool FinishLoad();
    // The page follows a link (before-navigate first, as for Navigate).
    bool ClickLink(const std::string &Url) { return Navigate(Url); }
    // The page's script calls window.close() with these named fields in the
    // document. True when the view closed (nobody cancelled).
    bool PageCloses(const TPageFields &Fields);
    // The page asks for a new window.
    void PageOpensWindow(const std::string &Url);
    // The page's document changes: a field's value (typed or scripted).
    void SetValue(const std::string &Name, const std::string &Value);

    // What the view received, one line per call ("navigate <url>", "key 13",
    // "text <gbk>", "down left 10,20", "body scroll=no", ...).
    std::vector<std::string> Log;
    // The body attributes set on the current page.
    std::map<std::string, std::string> BodyAttributes;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

private:
    bool Load(const std::string &Url, bool History);
    void Finish();

    std::string FLocalRoot;
    std::map<std::string, TFakePage> FPages;
    TBrowserOptions FOptions;
    std::string FLocation;
    TFakePage FPage;
    TReadyState FState = TReadyState::Uninitialized;
    std::string FPending;
    bool FPendingHistory = false;
    std::vector<std::string> FHistory;
    size_t FIndex = 0;
    uint64_t FFrames = 0;
    int FWidth = 0, FHeight = 0;
};

} // namespace web
