// The on-screen presenter's side of the system clipboard.
#include "win/WinPresenterSdlInternal.h"

#include <algorithm>
#include <chrono>

#include <poll.h>

#include "win/WinGbkText.h"

#include <X11/Xatom.h>

namespace win::screen {

// The system clipboard through the CLIPBOARD selection, owned by a small
// unmapped window of ours that SDL does not know (so its requests come to
// us alone). Text goes out as UTF8_STRING (STRING and TEXT get the same
// bytes), a picture as image/bmp; incremental transfers are not made, so a
// picture larger than one X request is not served, and very large texts or
// pictures of other programs are not taken in.
void ServeSelection(const XEvent &E)
{
    Display *d = GScreen->Dpy;
    if (E.type == SelectionClear) {
        GScreen->Published.clear();
        GScreen->PublishedBmp.clear();
        return;
    }
    if (E.type != SelectionRequest)
        return;
    const XSelectionRequestEvent &r = E.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = r.property == None ? r.target : r.property;
    Atom utf8 = AtomOf("UTF8_STRING"), targets = AtomOf("TARGETS"), text = AtomOf("TEXT"), bmp = AtomOf("image/bmp");
    const bool hasText = !GScreen->Published.empty(), hasBmp = !GScreen->PublishedBmp.empty();
    // What one request can carry (the request's own header aside).
    const size_t maxBytes = std::max<long>(XExtendedMaxRequestSize(d), XMaxRequestSize(d)) * 4 - 1024;
    if (r.selection != AtomOf("CLIPBOARD") || (!hasText && !hasBmp))
        reply.xselection.property = None;
    else if (r.target == targets) {
        std::vector<Atom> list{targets};
        if (hasText)
            list.insert(list.end(), {utf8, XA_STRING, text});
        if (hasBmp)
            list.push_back(bmp);
        XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(list.data()), static_cast<int>(list.size()));
    } else if (r.target == bmp && hasBmp && GScreen->PublishedBmp.size() <= maxBytes) {
        const std::string &b = GScreen->PublishedBmp;
        XChangeProperty(d, r.requestor, reply.xselection.property, bmp, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(b.data()), static_cast<int>(b.size()));
    } else if (hasText && (r.target == utf8 || r.target == XA_STRING || r.target == text)) {
        const std::string &t = GScreen->Published;
        XChangeProperty(d, r.requestor, reply.xselection.property, r.target == text ? utf8 : r.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(t.data()),
                        static_cast<int>(t.size()));
    } else
        reply.xselection.property = None;
    TXErrorTrap trap; // the requestor may be gone already
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    trap.Result();
}

void PublishClipboard(const std::string &Gbk)
{
    if (!OnDesktopThread())
        return;
    GScreen->Published = GbkToUtf8(Gbk);
    XSetSelectionOwner(GScreen->Dpy, AtomOf("CLIPBOARD"), GScreen->ClipWindow, CurrentTime);
    XFlush(GScreen->Dpy);
}

// A change of ours: the picture comes first and replaces everything we held;
// the text, when the change put one on, follows.
void PublishBitmapClipboard(const std::string &Bmp)
{
    if (!OnDesktopThread())
        return;
    GScreen->Published.clear();
    GScreen->PublishedBmp = Bmp;
    if (!Bmp.empty()) {
        XSetSelectionOwner(GScreen->Dpy, AtomOf("CLIPBOARD"), GScreen->ClipWindow, CurrentTime);
        XFlush(GScreen->Dpy);
    }
}

// Another program's clipboard in the given form (8-bit data only).
bool FetchSelection(const char *Target, std::string &Bytes)
{
    if (!OnDesktopThread())
        return false;
    Display *d = GScreen->Dpy;
    ::Window owner = XGetSelectionOwner(d, AtomOf("CLIPBOARD"));
    if (owner == None || owner == GScreen->ClipWindow)
        return false;
    Atom prop = AtomOf("GH_SELECTION");
    XConvertSelection(d, AtomOf("CLIPBOARD"), AtomOf(Target), prop, GScreen->ClipWindow, CurrentTime);
    XFlush(d);
    // the owner is another program: its answer is waited for, within a bound
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    XEvent e;
    for (;;) {
        if (XCheckTypedWindowEvent(d, GScreen->ClipWindow, SelectionNotify, &e))
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    if (e.xselection.property == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    bool ok = false;
    if (XGetWindowProperty(d, GScreen->ClipWindow, prop, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (format == 8 && type != AtomOf("INCR")) {
            Bytes.assign(reinterpret_cast<char *>(data), n);
            ok = true;
        }
        XFree(data);
    }
    return ok;
}

bool FetchClipboard(std::string &Gbk)
{
    std::string utf8;
    if (!FetchSelection("UTF8_STRING", utf8))
        return false;
    Gbk = Utf8ToGbk(utf8);
    return true;
}

bool FetchBitmapClipboard(std::string &Bmp)
{
    return FetchSelection("image/bmp", Bmp) && Bmp.compare(0, 2, "BM") == 0;
}

} // namespace win::screen
