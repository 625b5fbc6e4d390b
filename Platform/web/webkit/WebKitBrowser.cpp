#include "web/webkit/WebKitBrowser.h"

// The window system's names first: GLib's TRUE and FALSE are macros.
#include "win/WinUser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "vcl/GbkText.h"
#include "win/WinFiles.h"
#include "win/WinFontconfig.h"
#include "win/WinProcess.h"

namespace web {

namespace {

// The longest a synchronous read of the document waits for the page.
constexpr int DomReadTimeoutMs = 3000;
// Our reads of the document run in a script world of their own, out of the
// page's reach.
constexpr const char *OurWorld = "gamehall";
constexpr const char *CloseHandler = "hostClose";

// Installed in every page before its own scripts: window.close() hands the
// page's named fields to the host, which decides whether the view closes
// (WebKit itself refuses to close a window the page did not open).
constexpr const char *CloseShim = R"JS((function () {
    var handler = window.webkit.messageHandlers.hostClose;
    var close = function () {
        var fields = {};
        var list = document.querySelectorAll('[name]');
        for (var i = 0; i < list.length; i++) {
            var e = list[i], name = e.getAttribute('name');
            if (Object.prototype.hasOwnProperty.call(fields, name))
                continue;
            var v = ('value' in e) ? e.value : e.getAttribute('value');
            fields[name] = v == null ? '' : String(v);
        }
        handler.postMessage(fields);
    };
    try {
        Object.defineProperty(window, 'close', {value: close, writable: false, configurable: false});
    } catch (err) {
        window.close = close;
    }
})();)JS";

// What the engine is told before the toolkit starts (a setting the user
// gave already stays). Our views are offscreen and show only as pixels in
// our own windows, and their pages need no GL:
// - no GL in the toolkit and no GPU device for the engine, so neither
//   loads the GL driver (a software one, tens of megabytes, where the
//   machine has no GPU);
// - no accessibility bus: the toolkit's bridge would publish an offscreen
//   window no one sees, and finding the bus is a synchronous session-bus
//   call that may start a helper.
// The settings are the engine's alone: programs we start (the desktop's
// browser, games) get the environment the user gave us.
void PrepareEngineEnvironment()
{
    win::SetOwnEnvironment("GDK_GL", "disable");
    win::SetOwnEnvironment("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // a path that cannot be a device: the engine draws pages in software
    win::SetOwnEnvironment("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null/no-render-device");
    win::SetOwnEnvironment("NO_AT_BRIDGE", "1");
    win::SetOwnEnvironment("WEBKIT_A11Y_BUS_ADDRESS", "");
}

bool GtkReady()
{
    static const bool Ready = [] {
        // GTK's text stack shares fontconfig with our font layer from here
        // on, and keeps its caches until the process ends.
        win::ShareFontconfig();
        PrepareEngineEnvironment();
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        return true;
    }();
    return Ready;
}

WebKitWebContext *SharedContext(const std::string &DataDir)
{
    static WebKitWebContext *Context = [&] {
        WebKitWebContext *c;
        if (DataDir.empty()) {
            c = webkit_web_context_new_ephemeral();
        } else {
            const std::string base = win::ResolvePath(DataDir);
            const std::string cache = base + "/cache";
            WebKitWebsiteDataManager *data = webkit_website_data_manager_new(
                "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
            c = webkit_web_context_new_with_website_data_manager(data);
            g_object_unref(data);
        }
        webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        // Nothing is ever downloaded to disk.
        g_signal_connect(c, "download-started",
                         G_CALLBACK(+[](WebKitWebContext *, WebKitDownload *D, gpointer) { webkit_download_cancel(D); }),
                         nullptr);
        return c;
    }();
    return Context;
}

// The view every page's view is related to, so that all share one web
// process: the hall's pages all come from its own sites, and a web process
// of each view's own cost the engine's start every time (its libraries and
// the software GL driver it loads: over half a second of processor time
// and tens of megabytes each). The engine shares only a process already
// running, and starts one only for a load, so this view, never shown and
// holding no page of ours, loads an empty page at once and stays.
WebKitWebView *ProcessAnchor(WebKitWebContext *Context)
{
    static WebKitWebView *Anchor = [&] {
        WebKitSettings *settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_javascript(settings, FALSE);
        auto *view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context, "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_ref_sink(view);
        webkit_web_view_load_uri(view, "about:blank");
        return view;
    }();
    return Anchor;
}

std::string Gbk(const char *Utf8)
{
    return Utf8 ? vcl::Utf8ToGbk(Utf8) : std::string();
}

guint KeyvalOf(int Key)
{
    switch (Key) {
    case win::VK_BACK: return GDK_KEY_BackSpace;
    case win::VK_TAB: return GDK_KEY_Tab;
    case win::VK_RETURN: return GDK_KEY_Return;
    case win::VK_ESCAPE: return GDK_KEY_Escape;
    case win::VK_SPACE: return GDK_KEY_space;
    case win::VK_PRIOR: return GDK_KEY_Page_Up;
    case win::VK_NEXT: return GDK_KEY_Page_Down;
    case win::VK_END: return GDK_KEY_End;
    case win::VK_HOME: return GDK_KEY_Home;
    case win::VK_LEFT: return GDK_KEY_Left;
    case win::VK_UP: return GDK_KEY_Up;
    case win::VK_RIGHT: return GDK_KEY_Right;
    case win::VK_DOWN: return GDK_KEY_Down;
    case win::VK_INSERT: return GDK_KEY_Insert;
    case win::VK_DELETE: return GDK_KEY_Delete;
    default: break;
    }
    if (Key >= 'A' && Key <= 'Z')
        return GDK_KEY_a + static_cast<guint>(Key - 'A');
    if (Key >= '0' && Key <= '9')
        return GDK_KEY_0 + static_cast<guint>(Key - '0');
    if (Key >= win::VK_F1 && Key <= win::VK_F12)
        return GDK_KEY_F1 + static_cast<guint>(Key - win::VK_F1);
    return GDK_KEY_VoidSymbol;
}

guint ModifierState(unsigned Shift)
{
    guint s = 0;
    if (Shift & win::MK_SHIFT)
        s |= GDK_SHIFT_MASK;
    if (Shift & win::MK_CONTROL)
        s |= GDK_CONTROL_MASK;
    return s;
}

// UTF-8 text -> code points (bad bytes are skipped).
std::vector<gunichar> CodePoints(const std::string &Utf8)
{
    std::vector<gunichar> out;
    const char *p = Utf8.c_str();
    const char *end = p + Utf8.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;
            continue;
        }
        out.push_back(c);
        p = g_utf8_next_char(p);
    }
    return out;
}

class TWebKitBrowser final : public TBrowser
{
public:
    explicit TWebKitBrowser(const TWebKitConfig &Config);
    ~TWebKitBrowser() override;

    bool Navigate(std::string_view Url) override;
    bool GoBack() override;
    bool GoForward() override;
    bool CanGoBack() const override { return webkit_web_view_can_go_back(FView); }
    bool CanGoForward() const override { return webkit_web_view_can_go_forward(FView); }
    void Stop() override { webkit_web_view_stop_loading(FView); }
    void Refresh() override { webkit_web_view_reload(FView); }
    std::string LocationURL() const override { return Gbk(webkit_web_view_get_uri(FView)); }
    TReadyState ReadyState() const override { return FReady; }
    void SetOptions(const TBrowserOptions &Options) override;
    TBrowserOptions Options() const override { return FOptions; }
    std::optional<std::string> ElementText(std::string_view Id) override;
    std::optional<std::string> ElementValue(std::string_view Name) override;
    void SetBodyAttribute(std::string_view Name, std::string_view Value) override;
    void SetSize(int Width, int Height) override;
    bool Paint(uint8_t *Bits, int Width, int Height, int Stride) override;
    uint64_t FrameCount() const override { return FFrames; }
    void MouseMove(int X, int Y, unsigned Shift) override;
    void MouseDown(TMouseButton Button, int X, int Y, unsigned Shift) override { SendButton(GDK_BUTTON_PRESS, Button, X, Y, Shift); }
    void MouseUp(TMouseButton Button, int X, int Y, unsigned Shift) override { SendButton(GDK_BUTTON_RELEASE, Button, X, Y, Shift); }
    void MouseWheel(int Delta, int X, int Y, unsigned Shift) override;
    void KeyDown(int Key, unsigned Shift) override { SendKey(GDK_KEY_PRESS, KeyvalOf(Key), ModifierState(Shift)); }
    void KeyUp(int Key, unsigned Shift) override { SendKey(GDK_KEY_RELEASE, KeyvalOf(Key), ModifierState(Shift)); }
    void TypeText(std::string_view Text) override;
    void SetFocus(bool Focused) override;

private:
    static gboolean OnDecidePolicy(WebKitWebView *, WebKitPolicyDecision *D, WebKitPolicyDecisionType T, gpointer Self);
    static void OnLoadChanged(WebKitWebView *, WebKitLoadEvent Event, gpointer Self);
    static gboolean OnLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *Uri, GError *Error, gpointer Self);
    static void OnCloseMessage(WebKitUserContentManager *, WebKitJavascriptResult *Result, gpointer Self);
    static gboolean OnDamage(GtkWidget *, GdkEvent *, gpointer Self);

    bool PagePolicy(WebKitNavigationPolicyDecision *D, bool NewWindow);
    void ResponsePolicy(WebKitResponsePolicyDecision *D);
    void WindowClosing(const TPageFields &Fields);
    // Runs Body (a function body over named string arguments) in our world
    // and waits for its string result; empty for null or on failure.
    std::optional<std::string> CallSync(const char *Body, GVariant *Arguments);
    GdkEvent *NewEvent(GdkEventType Type);
    void SendButton(GdkEventType Type, TMouseButton Button, int X, int Y, unsigned Shift);
    void SendKey(GdkEventType Type, guint Keyval, guint State);

    std::string FRootGbk;
    std::string FRoot; // native
    GtkWidget *FWindow = nullptr;
    WebKitWebView *FView = nullptr;
    WebKitUserContentManager *FContent = nullptr;
    TBrowserOptions FOptions;
    TReadyState FReady = TReadyState::Uninitialized;
    bool FLoadFailed = false;  // the running load failed: no document-complete
    bool FErrorRaised = false; // its navigate-error was raised already
    uint64_t FFrames = 0;
    bool FNeedGrab = false;
    cairo_surface_t *FFrame = nullptr;
    int FWidth = 0, FHeight = 0;
};

TWebKitBrowser::TWebKitBrowser(const TWebKitConfig &Config)
{
    FRootGbk = Config.LocalRoot;
    if (!Config.LocalRoot.empty())
        FRoot = win::ResolvePath(Config.LocalRoot);
    FWidth = std::max(Config.Width, 1);
    FHeight = std::max(Config.Height, 1);

    FContent = webkit_user_content_manager_new();
    WebKitUserScript *shim = webkit_user_script_new(CloseShim, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(FContent, shim);
    webkit_user_script_unref(shim);
    g_signal_connect(FContent, "script-message-received::hostClose", G_CALLBACK(OnCloseMessage), this);
    webkit_user_content_manager_register_script_message_handler(FContent, CloseHandler);

    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    // The view's own settings and scripts are given: the related view lends
    // only its web process.
    WebKitWebContext *context = SharedContext(Config.DataDir);
    FView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", ProcessAnchor(context), "settings",
                                         settings, "user-content-manager", FContent, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(FView);

    g_signal_connect(FView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(FView, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(FView, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(FView, "close", G_CALLBACK(+[](WebKitWebView *, gpointer Self) {
                         static_cast<TWebKitBrowser *>(Self)->WindowClosing({});
                     }),
                     this);
    // No window opens by itself: the request arrives as a policy decision.
    g_signal_connect(FView, "create", G_CALLBACK(+[](WebKitWebView *, WebKitNavigationAction *, gpointer) -> GtkWidget * {
                         return nullptr;
                     }),
                     nullptr);
    g_signal_connect(FView, "script-dialog", G_CALLBACK(+[](WebKitWebView *, WebKitScriptDialog *, gpointer Self) -> gboolean {
                         return static_cast<TWebKitBrowser *>(Self)->FOptions.Silent;
                     }),
                     this);
    g_signal_connect(FView, "context-menu",
                     G_CALLBACK(+[](WebKitWebView *, WebKitContextMenu *, GdkEvent *, WebKitHitTestResult *,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(FView, "permission-request",
                     G_CALLBACK(+[](WebKitWebView *, WebKitPermissionRequest *R, gpointer) -> gboolean {
                         webkit_permission_request_deny(R);
                         return TRUE;
                     }),
                     nullptr);

    FWindow = gtk_offscreen_window_new();
    g_object_ref_sink(FWindow);
    gtk_window_set_default_size(GTK_WINDOW(FWindow), FWidth, FHeight);
    gtk_widget_set_size_request(GTK_WIDGET(FView), FWidth, FHeight);
    gtk_container_add(GTK_CONTAINER(FWindow), GTK_WIDGET(FView));
    g_signal_connect(FWindow, "damage-event", G_CALLBACK(OnDamage), this);
    // The page is drawn into memory of ours, which Paint copies from, rather
    // than into a pixmap of the X server, which Paint would have to read
    // back through shared memory into a copy of its own.
    g_signal_connect(FWindow, "realize", G_CALLBACK(+[](GtkWidget *Window, gpointer) {
                         g_signal_connect(gtk_widget_get_window(Window), "create-surface",
                                          G_CALLBACK(+[](GdkWindow *, gint W, gint H, gpointer) {
                                              return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
                                          }),
                                          nullptr);
                     }),
                     nullptr);
    gtk_widget_show_all(FWindow);
    SetOptions(FOptions);
}

TWebKitBrowser::~TWebKitBrowser()
{
    g_signal_handlers_disconnect_by_data(FView, this);
    g_signal_handlers_disconnect_by_data(FWindow, this);
    g_signal_handlers_disconnect_by_data(FContent, this);
    webkit_user_content_manager_unregister_script_message_handler(FContent, CloseHandler);
    webkit_web_view_stop_loading(FView);
    gtk_widget_destroy(FWindow);
    g_object_unref(FWindow);
    g_object_unref(FView);
    g_object_unref(FContent);
    if (FFrame)
        cairo_surface_destroy(FFrame);
}

bool TWebKitBrowser::Navigate(std::string_view Url)
{
    if (!IsAllowedPage(Url, FRootGbk))
        return false;
    const std::string utf8 = vcl::GbkToUtf8(Url);
    webkit_web_view_load_uri(FView, utf8.c_str());
    return true;
}

bool TWebKitBrowser::GoBack()
{
    if (!webkit_web_view_can_go_back(FView))
        return false;
    webkit_web_view_go_back(FView);
    return true;
}

bool TWebKitBrowser::GoForward()
{
    if (!webkit_web_view_can_go_forward(FView))
        return false;
    webkit_web_view_go_forward(FView);
    return true;
}

void TWebKitBrowser::SetOptions(const TBrowserOptions &Options)
{
    FOptions = Options;
    WebKitSettings *s = webkit_web_view_get_settings(FView);
    // Page scripts off; our own reads and the close shim still run.
    webkit_settings_set_enable_javascript_markup(s, Options.Scripting);
    webkit_settings_set_auto_load_images(s, Options.ShowImages);
}

gboolean TWebKitBrowser::OnDecidePolicy(WebKitWebView *, WebKitPolicyDecision *D, WebKitPolicyDecisionType T,
                                        gpointer Self)
{
    auto *b = static_cast<TWebKitBrowser *>(Self);
    switch (T) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        if (b->PagePolicy(WEBKIT_NAVIGATION_POLICY_DECISION(D), T == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION))
            webkit_policy_decision_use(D);
        else
            webkit_policy_decision_ignore(D);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        b->ResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(D));
        return TRUE;
    }
    return FALSE;
}

bool TWebKitBrowser::PagePolicy(WebKitNavigationPolicyDecision *D, bool NewWindow)
{
    WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(D);
    const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    if (!IsAllowedPageUtf8(url, FRoot))
        return false;
    const std::string gbk = Gbk(uri);
    if (NewWindow) {
        if (OnNewWindow)
            OnNewWindow(*this, gbk);
        return false;
    }
    // A server's redirect is part of the navigation already decided.
    if (webkit_navigation_action_is_redirect(action))
        return true;
    bool cancel = false;
    if (OnBeforeNavigate)
        OnBeforeNavigate(*this, gbk, cancel);
    return !cancel;
}

void TWebKitBrowser::ResponsePolicy(WebKitResponsePolicyDecision *D)
{
    WebKitURIResponse *response = webkit_response_policy_decision_get_response(D);
    const bool main = webkit_response_policy_decision_is_main_frame_main_resource(D);
    // Only what the engine shows itself; anything else would be a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(D)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(D));
        return;
    }
    const guint status = webkit_uri_response_get_status_code(response);
    if (main && status >= 400) {
        bool cancel = false;
        FErrorRaised = true;
        if (OnNavigateError)
            OnNavigateError(*this, Gbk(webkit_uri_response_get_uri(response)), static_cast<int>(status), cancel);
        if (cancel) {
            FLoadFailed = true;
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(D));
            return;
        }
        // Not cancelled: the server's error page loads like any page.
    }
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(D));
}

void TWebKitBrowser::OnLoadChanged(WebKitWebView *View, WebKitLoadEvent Event, gpointer Self)
{
    auto *b = static_cast<TWebKitBrowser *>(Self);
    const std::string url = Gbk(webkit_web_view_get_uri(View));
    switch (Event) {
    case WEBKIT_LOAD_STARTED:
        b->FLoadFailed = false;
        b->FErrorRaised = false;
        b->FReady = TReadyState::Loading;
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    case WEBKIT_LOAD_COMMITTED:
        b->FReady = TReadyState::Interactive;
        if (b->OnNavigateComplete && !b->FLoadFailed)
            b->OnNavigateComplete(*b, url);
        break;
    case WEBKIT_LOAD_FINISHED:
        b->FReady = TReadyState::Complete;
        if (b->OnDocumentComplete && !b->FLoadFailed)
            b->OnDocumentComplete(*b, url);
        if (b->OnDownloadComplete)
            b->OnDownloadComplete(*b);
        break;
    }
}

gboolean TWebKitBrowser::OnLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *Uri, GError *Error, gpointer Self)
{
    auto *b = static_cast<TWebKitBrowser *>(Self);
    b->FLoadFailed = true;
    // Loads we or the host stopped are no errors of the page.
    const bool stopped = g_error_matches(Error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         g_error_matches(Error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                         g_error_matches(Error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE);
    if (stopped || b->FErrorRaised)
        return TRUE;
    b->FErrorRaised = true;
    bool cancel = false;
    if (b->OnNavigateError)
        b->OnNavigateError(*b, Gbk(Uri), 0, cancel);
    return cancel;
}

void TWebKitBrowser::OnCloseMessage(WebKitUserContentManager *, WebKitJavascriptResult *Result, gpointer Self)
{
    TPageFields fields;
    JSCValue *value = webkit_javascript_result_get_js_value(Result);
    if (value && jsc_value_is_object(value)) {
        gchar **names = jsc_value_object_enumerate_properties(value);
        for (gchar **n = names; n && *n; ++n) {
            JSCValue *v = jsc_value_object_get_property(value, *n);
            gchar *text = jsc_value_to_string(v);
            fields.emplace(Gbk(*n), Gbk(text));
            g_free(text);
            g_object_unref(v);
        }
        g_strfreev(names);
    }
    static_cast<TWebKitBrowser *>(Self)->WindowClosing(fields);
}

void TWebKitBrowser::WindowClosing(const TPageFields &Fields)
{
    bool cancel = false;
    if (OnWindowClosing)
        OnWindowClosing(*this, Fields, cancel);
    if (!cancel)
        webkit_web_view_load_uri(FView, "about:blank");
}

gboolean TWebKitBrowser::OnDamage(GtkWidget *, GdkEvent *, gpointer Self)
{
    auto *b = static_cast<TWebKitBrowser *>(Self);
    ++b->FFrames;
    b->FNeedGrab = true;
    if (b->OnInvalidate)
        b->OnInvalidate(*b);
    return FALSE;
}

namespace {

// Cairo's ARGB32 is B G R A in memory on little-endian machines: our layout.
void CopyRows(const uint8_t *Source, int SourceStride, int SourceWidth, int SourceHeight, uint8_t *Bits, int Width,
              int Height, int Stride)
{
    const int w = std::min(Width, SourceWidth), h = std::min(Height, SourceHeight);
    if (!Source || w <= 0)
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(Bits + static_cast<size_t>(y) * Stride, Source + static_cast<size_t>(y) * SourceStride,
                    static_cast<size_t>(w) * 4);
}

} // namespace

bool TWebKitBrowser::Paint(uint8_t *Bits, int Width, int Height, int Stride)
{
    if (!FFrames)
        return false;
    cairo_surface_t *page = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(FWindow));
    if (page && cairo_surface_get_type(page) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(page) == CAIRO_FORMAT_ARGB32) {
        // the page in our memory (see the window's create-surface): no copy kept
        if (FFrame) {
            cairo_surface_destroy(FFrame);
            FFrame = nullptr;
        }
        cairo_surface_flush(page);
        CopyRows(cairo_image_surface_get_data(page), cairo_image_surface_get_stride(page),
                 std::min(FWidth, cairo_image_surface_get_width(page)),
                 std::min(FHeight, cairo_image_surface_get_height(page)), Bits, Width, Height, Stride);
        FNeedGrab = false;
        return true;
    }
    if (FNeedGrab || !FFrame) {
        cairo_surface_t *source = page;
        if (!source)
            return false;
        if (!FFrame || cairo_image_surface_get_width(FFrame) != FWidth ||
            cairo_image_surface_get_height(FFrame) != FHeight) {
            if (FFrame)
                cairo_surface_destroy(FFrame);
            FFrame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FWidth, FHeight);
        }
        cairo_t *cr = cairo_create(FFrame);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(FFrame);
        FNeedGrab = false;
    }
    CopyRows(cairo_image_surface_get_data(FFrame), cairo_image_surface_get_stride(FFrame), FWidth, FHeight, Bits,
             Width, Height, Stride);
    return true;
}

void TWebKitBrowser::SetSize(int Width, int Height)
{
    FWidth = std::max(Width, 1);
    FHeight = std::max(Height, 1);
    // The window keeps the larger size it was made with unless its default
    // size follows: then the page is laid out at the host's size.
    gtk_window_set_default_size(GTK_WINDOW(FWindow), FWidth, FHeight);
    gtk_widget_set_size_request(GTK_WIDGET(FView), FWidth, FHeight);
    gtk_window_resize(GTK_WINDOW(FWindow), FWidth, FHeight);
    FNeedGrab = true;
}

std::optional<std::string> TWebKitBrowser::CallSync(const char *Body, GVariant *Arguments)
{
    struct TWait
    {
        bool Done = false;
        std::optional<std::string> Value;
    };
    // Shared with the answer, which may come after a read that timed out.
    auto wait = std::make_shared<TWait>();
    GCancellable *cancel = g_cancellable_new();
    webkit_web_view_call_async_javascript_function(
        FView, Body, -1, Arguments, OurWorld, nullptr, cancel,
        +[](GObject *View, GAsyncResult *Result, gpointer Data) {
            std::unique_ptr<std::shared_ptr<TWait>> own(static_cast<std::shared_ptr<TWait> *>(Data));
            TWait &w = **own;
            GError *error = nullptr;
            JSCValue *v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(View), Result, &error);
            if (v && !jsc_value_is_null(v) && !jsc_value_is_undefined(v)) {
                gchar *s = jsc_value_to_string(v);
                w.Value = Gbk(s);
                g_free(s);
            }
            if (v)
                g_object_unref(v);
            if (error)
                g_error_free(error);
            w.Done = true;
        },
        new std::shared_ptr<TWait>(wait));
    // The engine's other work runs meanwhile, so events may come from inside
    // this call.
    bool expired = false;
    const guint timer = g_timeout_add(
        DomReadTimeoutMs,
        +[](gpointer Flag) -> gboolean {
            *static_cast<bool *>(Flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!wait->Done && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    else
        g_cancellable_cancel(cancel);
    g_object_unref(cancel);
    return wait->Done ? wait->Value : std::nullopt;
}

std::optional<std::string> TWebKitBrowser::ElementText(std::string_view Id)
{
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "id", "s", vcl::GbkToUtf8(Id).c_str());
    return CallSync("var e = document.getElementById(id); return e ? e.innerText : null;", g_variant_dict_end(&dict));
}

std::optional<std::string> TWebKitBrowser::ElementValue(std::string_view Name)
{
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "name", "s", vcl::GbkToUtf8(Name).c_str());
    return CallSync("var l = document.getElementsByName(name); if (!l.length) return null; var e = l[0];"
                    "return ('value' in e) ? String(e.value) : e.getAttribute('value');",
                    g_variant_dict_end(&dict));
}

void TWebKitBrowser::SetBodyAttribute(std::string_view Name, std::string_view Value)
{
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "name", "s", vcl::GbkToUtf8(Name).c_str());
    g_variant_dict_insert(&dict, "value", "s", vcl::GbkToUtf8(Value).c_str());
    // "scroll" = "no" is an old attribute engines no longer read: its effect
    // is applied as a style.
    webkit_web_view_call_async_javascript_function(
        FView,
        "if (!document.body) return; document.body.setAttribute(name, value);"
        "if (name.toLowerCase() == 'scroll' && value.toLowerCase() == 'no') {"
        " document.body.style.overflow = 'hidden'; document.documentElement.style.overflow = 'hidden'; }",
        -1, g_variant_dict_end(&dict), OurWorld, nullptr, nullptr, nullptr, nullptr);
}

GdkEvent *TWebKitBrowser::NewEvent(GdkEventType Type)
{
    GdkEvent *e = gdk_event_new(Type);
    GdkWindow *w = gtk_widget_get_window(GTK_WIDGET(FView));
    e->any.window = w ? GDK_WINDOW(g_object_ref(w)) : nullptr;
    e->any.send_event = TRUE;
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (seat)
        gdk_event_set_device(e, Type == GDK_KEY_PRESS || Type == GDK_KEY_RELEASE ? gdk_seat_get_keyboard(seat)
                                                                                : gdk_seat_get_pointer(seat));
    return e;
}

// Time, place and modifiers of a pointer event; the offscreen window's
// origin is the screen's, so the two places are one.
template <class TPointerEvent> void Place(TPointerEvent &E, int X, int Y, unsigned Shift)
{
    E.time = GDK_CURRENT_TIME;
    E.x = E.x_root = X;
    E.y = E.y_root = Y;
    E.state = ModifierState(Shift);
}

void TWebKitBrowser::SendButton(GdkEventType Type, TMouseButton Button, int X, int Y, unsigned Shift)
{
    GdkEvent *e = NewEvent(Type);
    Place(e->button, X, Y, Shift);
    e->button.button = Button == TMouseButton::Left ? 1 : Button == TMouseButton::Middle ? 2 : 3;
    if (Type == GDK_BUTTON_RELEASE)
        e->button.state |= Button == TMouseButton::Left ? GDK_BUTTON1_MASK : GDK_BUTTON3_MASK;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

void TWebKitBrowser::MouseMove(int X, int Y, unsigned Shift)
{
    GdkEvent *e = NewEvent(GDK_MOTION_NOTIFY);
    Place(e->motion, X, Y, Shift);
    gtk_main_do_event(e);
    gdk_event_free(e);
}

void TWebKitBrowser::MouseWheel(int Delta, int X, int Y, unsigned Shift)
{
    GdkEvent *e = NewEvent(GDK_SCROLL);
    Place(e->scroll, X, Y, Shift);
    e->scroll.direction = Delta > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

void TWebKitBrowser::SendKey(GdkEventType Type, guint Keyval, guint State)
{
    if (Keyval == GDK_KEY_VoidSymbol)
        return;
    GdkEvent *e = NewEvent(Type);
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = Keyval;
    e->key.state = State;
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), Keyval, &keys,
                                          &count) &&
        count > 0) {
        e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        e->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    const gunichar c = gdk_keyval_to_unicode(Keyval);
    char utf8[8] = {};
    if (c)
        g_unichar_to_utf8(c, utf8);
    e->key.string = g_strdup(utf8);
    e->key.length = static_cast<gint>(std::strlen(utf8));
    gtk_main_do_event(e);
    gdk_event_free(e);
}

void TWebKitBrowser::TypeText(std::string_view Text)
{
    for (gunichar c : CodePoints(vcl::GbkToUtf8(Text))) {
        const guint keyval = gdk_unicode_to_keyval(c);
        SendKey(GDK_KEY_PRESS, keyval, 0);
        SendKey(GDK_KEY_RELEASE, keyval, 0);
    }
}

void TWebKitBrowser::SetFocus(bool Focused)
{
    // Only the widget's focus: a made-up focus-change event of the
    // offscreen window sends GDK to the X server with a window it never had.
    if (Focused)
        gtk_widget_grab_focus(GTK_WIDGET(FView));
}

} // namespace

bool WebKitAvailable()
{
    return GtkReady();
}

std::unique_ptr<TBrowser> CreateWebKitBrowser(const TWebKitConfig &Config)
{
    if (!GtkReady())
        return nullptr;
    return std::make_unique<TWebKitBrowser>(Config);
}

bool WebKitProcessEvents(int MaxDispatches)
{
    bool any = false;
    for (int i = 0; i < MaxDispatches && g_main_context_iteration(nullptr, FALSE); ++i)
        any = true;
    return any;
}

int WebKitPrepareWait(std::vector<pollfd> &Fds)
{
    GMainContext *context = g_main_context_default();
    // The thread that waits owns the context for good, as a loop running
    // in it would: a source another thread adds then writes the context's
    // wake-up descriptor, which is among those we sleep on (a context
    // nobody owns is not woken).
    static bool owned = false;
    if (!owned) {
        if (!g_main_context_acquire(context))
            return 10; // another thread's loop runs it just now: look again soon
        owned = true;
    }
    gint priority = G_PRIORITY_DEFAULT;
    if (g_main_context_prepare(context, &priority))
        return 0;
    gint timeout = -1;
    std::vector<GPollFD> fds(8);
    for (;;) {
        const gint n = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
        if (n <= static_cast<gint>(fds.size())) {
            fds.resize(static_cast<size_t>(n));
            break;
        }
        fds.resize(static_cast<size_t>(n));
    }
    for (const GPollFD &f : fds)
        Fds.push_back(pollfd{f.fd, static_cast<short>(f.events), 0});
    return timeout < 0 ? -1 : timeout;
}

} // namespace web

namespace web {

bool WebKitRunUntil(const std::function<bool()> &Condition, int TimeoutMs)
{
    if (!GtkReady())
        return Condition();
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(std::max(TimeoutMs, 0)),
        +[](gpointer Flag) -> gboolean {
            *static_cast<bool *>(Flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    // A waiting iteration returns after any source ran; the condition may
    // change through any of them, or through another thread, which the
    // short tick looks at.
    const guint tick = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!Condition() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    if (!expired)
        g_source_remove(timer);
    return Condition();
}

} // namespace web
