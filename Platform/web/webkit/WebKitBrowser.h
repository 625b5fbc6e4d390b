// The browser engine on WebKitGTK: a web view in an offscreen GTK window of
// our own process (web content and network run in WebKit's helper
// processes), whose frames we copy into our surface and to which we hand
// input as hand-made GDK events. GTK needs a display connection; the view
// itself never shows on it.
//
// The engine's work runs from GLib's default main context on the thread
// that created the first view: the host's message wait takes the context's
// descriptors and timeout in (WebKitPrepareWait) and calls
// WebKitProcessEvents when it wakes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

#include "web/WebBrowser.h"

namespace web {

struct TWebKitConfig
{
    std::string LocalRoot; // GBK folder whose files may load; empty: none
    // GBK folder for cookies and site data; empty: kept in memory only.
    // The first view of the process decides it for all.
    std::string DataDir;
    int Width = 800;
    int Height = 600;
};

// Sets GTK up on this thread once; False when there is no display (or GTK
// cannot start), and then no view can be made in this process.
bool WebKitAvailable();

// A new view, or nullptr when WebKitAvailable() is False.
std::unique_ptr<TBrowser> CreateWebKitBrowser(const TWebKitConfig &Config);

// Runs the engine's pending work (at most MaxDispatches sources) without
// waiting. True when anything ran.
bool WebKitProcessEvents(int MaxDispatches = 100);

// What the host's wait needs to sleep until the engine has work: the
// descriptors of the engine's main context (added to Fds) and the
// milliseconds until one of its sources is due (-1: none, 0: now). The host
// then calls WebKitProcessEvents when the wait ends, so the engine is served
// from the host's own sleep instead of on a timer (see win::TWaitSource).
int WebKitPrepareWait(std::vector<pollfd> &Fds);

// Runs the engine's work, waiting for it, until Condition holds or TimeoutMs
// passed (a modal wait: "until the page is complete"). Returns Condition().
bool WebKitRunUntil(const std::function<bool()> &Condition, int TimeoutMs);

} // namespace web
