// The browser control's engine, behind a small interface that names no
// engine: navigation and history, location and ready state, options, reads of
// the loaded document, painting into our own pixels and forwarded input, and
// the events a host form handles. Two implementations: WebKitGTK rendering
// offscreen in our process (webkit/WebKitBrowser.h) and TFakeBrowser, which
// tests drive by hand.
//
// Every call and every event happens on the user-interface thread. Texts are
// GBK, like everywhere in the program; the engines convert.
//
// What pages may do is narrow on purpose: only http, https, "about:blank"
// and files inside the installation's own folder load; a page gets no handle
// into the program; nothing is downloaded and no plug-in runs; a page's
// request for a new window becomes OnNewWindow and opens nothing by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// The control's ready state, with the values the host compares against.
enum class TReadyState { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };

struct TBrowserOptions
{
    bool Silent = false;    // script dialogs (alert, confirm, prompt) are dismissed unseen
    bool Scripting = true;  // the page's own scripts run
    bool ShowImages = true; // images load
};

// The named fields of the page at the moment it asked to close its window:
// each element with a name attribute, by name (the first of a name wins), with
// its current value.
using TPageFields = std::map<std::string, std::string>;

enum class TMouseButton { Left, Right, Middle };

// True for an address a browser may load: http or https (any letter case,
// no control characters), "about:blank", or a file: address naming an
// existing file inside the folder LocalRoot once links and ".." are resolved.
// An empty LocalRoot allows no files. Url and LocalRoot are GBK ("\" allowed
// in both).
bool IsAllowedPage(std::string_view Url, std::string_view LocalRoot);
// The same for an engine's own address (UTF-8, percent-encoded) and a
// native folder.
bool IsAllowedPageUtf8(std::string_view Url, std::string_view NativeRoot);

// The file: address of a local file (GBK path in, percent-encoded UTF-8 out).
std::string LocalFileUrl(std::string_view Path);

class TBrowser
{
public:
    virtual ~TBrowser() = default;

    // Starts loading Url. False, with nothing started and no event, when the
    // address is not allowed (IsAllowedPage). OnBeforeNavigate comes as the
    // load starts (a real engine decides after Navigate returned; the fake at
    // once, and then returns False when it was cancelled).
    virtual bool Navigate(std::string_view Url) = 0;
    // History and loading. GoBack and GoForward return False when there is no
    // page to go to.
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    // Whether GoBack and GoForward have a page to go to (an engine without
    // a history has none).
    virtual bool CanGoBack() const { return false; }
    virtual bool CanGoForward() const { return false; }
    virtual void Stop() = 0;
    virtual void Refresh() = 0;

    virtual std::string LocationURL() const = 0;
    virtual TReadyState ReadyState() const = 0;

    virtual void SetOptions(const TBrowserOptions &Options) = 0;
    virtual TBrowserOptions Options() const = 0;

    // Reads of the loaded document; empty when there is no such element or
    // no document. The inner text of the element with id Id; the value of
    // the first element named Name (its "value" property, else attribute).
    virtual std::optional<std::string> ElementText(std::string_view Id) = 0;
    virtual std::optional<std::string> ElementValue(std::string_view Name) = 0;
    // Sets an attribute of the document's body (scroll = "no" hides the
    // page's scroll bars).
    virtual void SetBodyAttribute(std::string_view Name, std::string_view Value) = 0;

    // Size of the view in pixels.
    virtual void SetSize(int Width, int Height) = 0;
    // Copies the view's last frame into Bits (B G R A bytes, top-down rows of
    // Stride bytes) as far as both sizes reach. False when there is no frame.
    virtual bool Paint(uint8_t *Bits, int Width, int Height, int Stride) = 0;
    // Frames the view has drawn so far.
    virtual uint64_t FrameCount() const = 0;

    // Input in view coordinates. Shift is a set of MK_SHIFT and MK_CONTROL;
    // Key is a Windows virtual-key code; Text is GBK typed text.
    virtual void MouseMove(int X, int Y, unsigned Shift) = 0;
    virtual void MouseDown(TMouseButton Button, int X, int Y, unsigned Shift) = 0;
    virtual void MouseUp(TMouseButton Button, int X, int Y, unsigned Shift) = 0;
    virtual void MouseWheel(int Delta, int X, int Y, unsigned Shift) = 0;
    virtual void KeyDown(int Key, unsigned Shift) = 0;
    virtual void KeyUp(int Key, unsigned Shift) = 0;
    virtual void TypeText(std::string_view Text) = 0;
    // Keyboard focus of the view.
    virtual void SetFocus(bool Focused) = 0;

    // A navigation is about to start (a call of Navigate, a link, a form, a
    // script); Cancel stops it.
    std::function<void(TBrowser &Sender, const std::string &Url, bool &Cancel)> OnBeforeNavigate;
    // The new page's answer arrived and it replaces the old one.
    std::function<void(TBrowser &Sender, const std::string &Url)> OnNavigateComplete;
    // The page has loaded (ready state Complete).
    std::function<void(TBrowser &Sender, const std::string &Url)> OnDocumentComplete;
    // A load ended, whether it succeeded or not.
    std::function<void(TBrowser &Sender)> OnDownloadComplete;
    // A load failed: StatusCode is the HTTP status (>= 400) or 0 when no
    // answer came. Cancel keeps the failed answer from being shown (the old
    // page stays); otherwise the server's or the engine's error page shows.
    std::function<void(TBrowser &Sender, const std::string &Url, int StatusCode, bool &Cancel)> OnNavigateError;
    // The page asked to close its window. Cancel keeps the page open;
    // otherwise the view is emptied to "about:blank".
    std::function<void(TBrowser &Sender, const TPageFields &Fields, bool &Cancel)> OnWindowClosing;
    // The page asked for a new window showing Url (nothing was opened).
    std::function<void(TBrowser &Sender, const std::string &Url)> OnNewWindow;
    // The view drew a new frame: the host repaints from Paint.
    std::function<void(TBrowser &Sender)> OnInvalidate;
};

} // namespace web
