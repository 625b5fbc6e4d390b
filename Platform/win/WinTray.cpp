// Tray icons through the X11 system tray protocol: the icon is a small X
// window of our own that the tray's manager (the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>) embeds after a dock request (XEmbed).
#include "win/WinTray.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "win/WinGbkText.h"
#include "win/WinProcess.h"
#include "win/WinScreen.h"
#include "win/WinSessionBus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "win/WinDesktopX11.h"

namespace win {

namespace {

constexpr long SystemTrayRequestDock = 0;
constexpr long XEmbedMapped = 1;
constexpr int IconSize = 24; // asked for; the tray gives the slot it has

// One icon docked on the screen. The handle, id and callback say whom to tell about the mouse, Xid
// is the window the tray embeds, and the last press is remembered to recognise double clicks.
struct TIcon
{
    HWND Wnd = nullptr;
    UINT Id = 0;
    UINT Callback = 0;
    TSurface Picture;
    ::Window Xid = 0;
    // The size asked for until a ConfigureNotify brings the real one; Draw scales the picture to
    // it.
    int Width = IconSize;
    int Height = IconSize;
    Time LastPress = 0;
    // The button whose press may still become a double click; 0 when none is pending.
    unsigned LastButton = 0;
};

std::map<std::pair<HWND, UINT>, TIcon> Icons; // the presenter's thread only
// Cleared at the start of Shell_NotifyIconA and Shell_NotifyIconGetRect and set by Fail, so it is
// empty after either of them succeeds.
std::string LastError;
// True while a stop handler is registered. The handler resets it, so the first icon added
// afterwards registers a new one.
bool StopRegistered = false;

// The result is false in every case, so a caller can record the reason and leave in one statement,
// also where it returns BOOL.
bool Fail(const char *Why)
{
    LastError = Why;
    return false;
}

Atom AtomOf(Display *D, const char *Name)
{
    // False for only-if-exists: an atom nobody has used yet is created instead of coming back as
    // None.
    return XInternAtom(D, Name, False);
}

// The icon scaled to the slot over a neutral grey (the tray's own
// background is not known to us).
void Draw(Display *D, TIcon &I)
{
    int w = I.Width, h = I.Height;
    if (w <= 0 || h <= 0)
        return;
    int screen = DefaultScreen(D);
    // A bytes-per-line of 0 lets Xlib work out the row size, which is why the pixel buffer is
    // allocated only afterwards.
    XImage *img = XCreateImage(D, DefaultVisual(D, screen), static_cast<unsigned>(DefaultDepth(D, screen)), ZPixmap,
                               0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!img)
        return;
    // The buffer has to come from malloc, because XDestroyImage below frees it together with the
    // image.
    img->data = static_cast<char *>(std::malloc(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(h)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px = 0xC0C0C0;
            if (!I.Picture.Empty()) {
                // Takes the nearest source pixel by integer scaling: with a picture 32 high in a
                // slot of 24, y = 12 reads row 16 and y = 23 reads row 30, so the index stays
                // inside the picture.
                TPixel s = I.Picture.Row(y * I.Picture.Height() / h)[x * I.Picture.Width() / w];
                uint32_t a = s >> 24;
                auto mix = [&](int Shift) {
                    uint32_t c = (s >> Shift) & 0xFF;
                    // Blends by the pixel's alpha: c = 255 with a = 128 gives (255 * 128 + 192 *
                    // 127) / 255 = 223, while a = 0 leaves the plain grey.
                    return ((c * a + 0xC0 * (255 - a)) / 255) << Shift;
                };
                px = mix(16) | mix(8) | mix(0);
            }
            XPutPixel(img, x, y, px);
        }
    GC gc = XCreateGC(D, I.Xid, 0, nullptr);
    XPutImage(D, I.Xid, gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(D, gc);
    XDestroyImage(img);
}

void SetTip(Display *D, const TIcon &I, const char *Tip)
{
    // The tip may fill its field without a terminator, so the length is bounded at 128 bytes
    // before the text is converted.
    std::string utf8 = GbkToUtf8(std::string(Tip, strnlen(Tip, 128)));
    XChangeProperty(D, I.Xid, AtomOf(D, "_NET_WM_NAME"), AtomOf(D, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(D, I.Xid, utf8.c_str());
}

void OnIconEvent(std::pair<HWND, UINT> Key, const XEvent &E)
{
    // The watcher holds the key and not a reference, so an event that comes after the icon was
    // removed finds nothing and is dropped.
    auto it = Icons.find(Key);
    Display *d = DesktopDisplay();
    if (it == Icons.end() || !d)
        return;
    TIcon &icon = it->second;
    switch (E.type) {
    case Expose:
        // The count tells how many Expose events of the same series still follow; drawing at the
        // last one paints the whole icon once.
        if (E.xexpose.count == 0)
            Draw(d, icon);
        break;
    case ConfigureNotify:
        // No drawing is needed here: the window keeps X's default bit gravity, so a resize
        // discards its contents and an Expose follows.
        icon.Width = E.xconfigure.width;
        icon.Height = E.xconfigure.height;
        break;
    case ButtonPress:
    case ButtonRelease: {
        unsigned b = E.xbutton.button;
        // Other buttons, such as the wheel's 4 and 5, have no message here.
        if (b != Button1 && b != Button3 && b != Button2)
            break;
        // The Windows messages of a button are numbered in a row: down, then up at + 1, then
        // double click at + 2.
        UINT base = b == Button1 ? WM_LBUTTONDOWN : b == Button3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
        UINT msg = base;
        if (E.type == ButtonRelease)
            msg = base + 1;
        else if (icon.LastButton == b && E.xbutton.time - icon.LastPress <= GetDoubleClickTime()) {
            msg = base + 2; // a double click by the platform's rule
            // Forgetting the button makes a third quick press start a new pair. With a limit of
            // 500 ms, presses at 1000, 1300 and 1500 give down, double click, down.
            icon.LastButton = 0;
        } else {
            icon.LastButton = b;
            icon.LastPress = E.xbutton.time;
        }
        // The pointer is known to the window system only over our own
        // windows: the tray's icon is outside them, so the place of the
        // click is told here, before its message asks for it (the tray
        // menu opens there, not where the pointer last left a hall window).
        SetCursorPos(E.xbutton.x_root, E.xbutton.y_root);
        // Posted in the form of the Windows tray: the icon's id in wParam and the mouse message in
        // lParam. A callback of 0 means that the owner asked for no messages.
        if (icon.Callback && IsWindow(icon.Wnd))
            PostMessageA(icon.Wnd, icon.Callback, icon.Id, static_cast<LPARAM>(msg));
        break;
    }
    }
}

// Stops watching before the window goes, so no handler is left for a dead id. The entry in Icons
// is left to the caller, which must remove it afterwards.
void DestroyIcon(Display *D, TIcon &I)
{
    UnwatchDesktopWindow(I.Xid);
    XDestroyWindow(D, I.Xid);
    XFlush(D);
}

// A program of that name in one of PATH's folders.
bool OnPath(const char *Name)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string rest = path;
    size_t from = 0;
    while (from <= rest.size()) {
        // Without a further colon, find gives npos and the minimum turns it into the end of the
        // text, so the last folder is tried too. For "/usr/bin:/bin" the pieces end at 8 and 13;
        // from then becomes 14 and the loop stops.
        const size_t colon = std::min(rest.find(':', from), rest.size());
        std::string dir = rest.substr(from, colon - from);
        if (!dir.empty() && ::access((dir + "/" + Name).c_str(), X_OK) == 0)
            return true;
        from = colon + 1;
    }
    return false;
}

// How long the session's bus may take to say whether a notification
// service is there: the close button waits for it.
constexpr int NotificationQueryMs = 500;

// A desktop notification needs the notification client and a service on
// the session's message bus that shows what it sends: a bus alone shows
// nothing.
bool HasNotificationService()
{
    // The PATH search comes first because it is cheap; the bus, which may take the whole time-out,
    // is asked only when the client exists.
    return OnPath("notify-send") && SessionBusNameAvailable("org.freedesktop.Notifications", NotificationQueryMs);
}

// What TrayBalloonsShown answers when there is no display. It does not stop Apply from recording
// balloons. It is atomic because it is read and set without HeadlessLock.
std::atomic<bool> HeadlessBalloons{true};

// A balloon as a desktop notification, where a notification service and
// its client are there.
void ShowBalloon(const NOTIFYICONDATAA &N)
{
    if (!HasNotificationService())
        return;
    std::string title = GbkToUtf8(std::string(N.szInfoTitle, strnlen(N.szInfoTitle, sizeof N.szInfoTitle)));
    std::string text = GbkToUtf8(std::string(N.szInfo, strnlen(N.szInfo, sizeof N.szInfo)));
    // notify-send requires a summary, so a balloon without a title borrows the icon's tip.
    if (title.empty())
        title = GbkToUtf8(std::string(N.szTip, strnlen(N.szTip, sizeof N.szTip)));
    std::vector<std::string> args;
    // A time-out of 0 passes no option and leaves the duration to the notification service.
    if (N.uTimeout)
        args = {"-t", std::to_string(N.uTimeout)};
    // Ends the options, so a title or text that starts with "-" is not read as one.
    args.push_back("--");
    args.push_back(title);
    args.push_back(text);
    GetProcessLauncher()->Start("notify-send", args, "", true);
}

// Finds the tray's manager, builds the icon's window with its properties, and only then asks for
// docking, so that the tray finds the window complete. The icon enters the map only once the
// request has gone out without an error.
bool Add(Display *D, const NOTIFYICONDATAA &N)
{
    auto key = std::make_pair(N.hWnd, N.uID);
    if (Icons.count(key))
        return Fail("the icon is there already");
    int screen = DefaultScreen(D);
    // The selection is named after the screen, "_NET_SYSTEM_TRAY_S0" for screen 0; without an
    // owner there is no tray to dock in.
    std::string selName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    ::Window manager = XGetSelectionOwner(D, AtomOf(D, selName.c_str()));
    if (manager == None)
        return Fail("no system tray on this desktop");
    TIcon icon;
    icon.Wnd = N.hWnd;
    icon.Id = N.uID;
    icon.Callback = (N.uFlags & NIF_MESSAGE) ? N.uCallbackMessage : 0;
    if ((N.uFlags & NIF_ICON) && N.hIcon)
        icon.Picture = *N.hIcon;
    XSetWindowAttributes a;
    // These masks bring the events OnIconEvent handles; StructureNotifyMask is the one that
    // delivers ConfigureNotify.
    a.event_mask = ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask;
    a.background_pixel = 0xC0C0C0;
    icon.Xid = XCreateWindow(D, RootWindow(D, screen), 0, 0, IconSize, IconSize, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask | CWBackPixel, &a);
    // Protocol version 0 and the flag that asks the embedder to map the window, which is why it is
    // not mapped here. Xlib takes 32-bit property data as an array of long, even where long has 64
    // bits.
    long info[2] = {0, XEmbedMapped};
    Atom embed = AtomOf(D, "_XEMBED_INFO");
    XChangeProperty(D, icon.Xid, embed, embed, 32, PropModeReplace, reinterpret_cast<unsigned char *>(info), 2);
    if (N.uFlags & NIF_TIP)
        SetTip(D, icon, N.szTip);
    XSizeHints hints{};
    hints.flags = PMinSize;
    hints.min_width = hints.min_height = 16;
    XSetWMNormalHints(D, icon.Xid, &hints);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = manager;
    e.xclient.message_type = AtomOf(D, "_NET_SYSTEM_TRAY_OPCODE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = SystemTrayRequestDock;
    e.xclient.data.l[2] = static_cast<long>(icon.Xid);
    // The manager may vanish between the selection query and this request, and X reports that as
    // an error event, not through XSendEvent's result. The trap catches it, and the unused window
    // is destroyed.
    TXErrorTrap trap;
    XSendEvent(D, manager, False, NoEventMask, &e);
    if (trap.Result() != 0) {
        XDestroyWindow(D, icon.Xid);
        return Fail("the system tray went away");
    }
    ::Window xid = icon.Xid;
    // The entry has to exist before the window is watched, since OnIconEvent looks it up by key.
    // The window id was copied out first because the icon is moved from here.
    Icons.emplace(key, std::move(icon));
    WatchDesktopWindow(xid, [key](const XEvent &E) { OnIconEvent(key, E); });
    if (!StopRegistered) {
        StopRegistered = true;
        AtDesktopStop([] {
            // With the display already closed there are no windows left to destroy, and only the
            // records are dropped.
            if (Display *d = DesktopDisplay())
                for (auto &kv : Icons)
                    DestroyIcon(d, kv.second);
            Icons.clear();
            StopRegistered = false;
        });
    }
    if (N.uFlags & NIF_INFO)
        ShowBalloon(N);
    return true;
}

bool Modify(Display *D, const NOTIFYICONDATAA &N)
{
    auto it = Icons.find(std::make_pair(N.hWnd, N.uID));
    if (it == Icons.end())
        return Fail("no such icon");
    TIcon &icon = it->second;
    if (N.uFlags & NIF_MESSAGE)
        icon.Callback = N.uCallbackMessage;
    if (N.uFlags & NIF_TIP)
        SetTip(D, icon, N.szTip);
    if ((N.uFlags & NIF_ICON) && N.hIcon) {
        icon.Picture = *N.hIcon;
        // A new picture causes no Expose, so it is drawn at once.
        Draw(D, icon);
    }
    XFlush(D);
    if (N.uFlags & NIF_INFO)
        ShowBalloon(N);
    return true;
}

// ---------------------------------------------------------------- headless tray

std::mutex HeadlessLock;
// Stands in for the tray when there is no display, under the same (window, id) keys; guarded by
// HeadlessLock.
std::map<std::pair<HWND, UINT>, TTrayIconInfo> Headless;

std::string Field(const char *Text, size_t Size)
{
    return std::string(Text, strnlen(Text, Size));
}

// Shared by add and modify: only the flagged fields change, and the others keep their values.
// Balloons counts each NIF_INFO request, even one with an empty text.
void Apply(TTrayIconInfo &I, const NOTIFYICONDATAA &N)
{
    if (N.uFlags & NIF_MESSAGE)
        I.Callback = N.uCallbackMessage;
    if ((N.uFlags & NIF_ICON) && N.hIcon)
        I.Picture = *N.hIcon;
    if (N.uFlags & NIF_TIP)
        I.Tip = Field(N.szTip, sizeof N.szTip);
    if (N.uFlags & NIF_INFO) {
        I.InfoTitle = Field(N.szInfoTitle, sizeof N.szInfoTitle);
        I.Info = Field(N.szInfo, sizeof N.szInfo);
        I.InfoTimeout = N.uTimeout;
        ++I.Balloons;
    }
}

BOOL HeadlessNotify(DWORD Message, const NOTIFYICONDATAA &N)
{
    std::lock_guard<std::mutex> g(HeadlessLock);
    const auto key = std::make_pair(N.hWnd, N.uID);
    auto it = Headless.find(key);
    switch (Message) {
    case NIM_ADD:
        if (it != Headless.end())
            return Fail("the icon is there already");
        if (!IsWindow(N.hWnd))
            return Fail("no such window");
        it = Headless.emplace(key, TTrayIconInfo{}).first;
        it->second.Wnd = N.hWnd;
        it->second.Id = N.uID;
        Apply(it->second, N);
        return TRUE;
    case NIM_MODIFY:
        if (it == Headless.end())
            return Fail("no such icon");
        Apply(it->second, N);
        return TRUE;
    case NIM_DELETE:
        if (it == Headless.end())
            return Fail("no such icon");
        Headless.erase(it);
        return TRUE;
    }
    return Fail("unknown request");
}

} // namespace

std::vector<TTrayIconInfo> HeadlessTrayIcons()
{
    std::lock_guard<std::mutex> g(HeadlessLock);
    std::vector<TTrayIconInfo> out;
    for (const auto &kv : Headless)
        out.push_back(kv.second);
    return out;
}

bool InjectTrayMouse(HWND Wnd, UINT Id, UINT MouseMessage)
{
    UINT callback = 0;
    {
        std::lock_guard<std::mutex> g(HeadlessLock);
        auto it = Headless.find(std::make_pair(Wnd, Id));
        if (it == Headless.end() || !it->second.Callback)
            return false;
        // Copied out so that the message is posted after the lock is released.
        callback = it->second.Callback;
    }
    return PostMessageA(Wnd, callback, Id, static_cast<LPARAM>(MouseMessage)) != FALSE;
}

void ResetHeadlessTray()
{
    std::lock_guard<std::mutex> g(HeadlessLock);
    Headless.clear();
    HeadlessBalloons = true;
}

void SetHeadlessTrayBalloons(bool Shown)
{
    HeadlessBalloons = Shown;
}

bool TrayBalloonsShown()
{
    if (!DesktopDisplay())
        return HeadlessBalloons;
    // Asked anew at each call, so the answer follows services that come and go, at the price of
    // waiting up to NotificationQueryMs.
    return HasNotificationService();
}

// Without a display, requests go to the headless records and may come from any thread that the
// lock admits. With one, they must come from the desktop thread, because Icons has no lock.
BOOL Shell_NotifyIconA(DWORD Message, const NOTIFYICONDATAA *Data)
{
    LastError.clear();
    if (!Data)
        return Fail("no icon data");
    Display *d = DesktopDisplay();
    if (!d)
        return HeadlessNotify(Message, *Data);
    if (!d || !OnDesktopThread())
        return Fail("no desktop: the on-screen presenter is not running on this thread");
    switch (Message) {
    case NIM_ADD:
        return Add(d, *Data) ? TRUE : FALSE;
    case NIM_MODIFY:
        return Modify(d, *Data) ? TRUE : FALSE;
    case NIM_DELETE: {
        auto it = Icons.find(std::make_pair(Data->hWnd, Data->uID));
        if (it == Icons.end())
            return Fail("no such icon");
        // The window id lives in the map entry, so the window is destroyed before the entry is
        // erased.
        DestroyIcon(d, it->second);
        Icons.erase(it);
        return TRUE;
    }
    }
    return Fail("unknown request");
}

BOOL Shell_NotifyIconGetRect(HWND Wnd, UINT Id, RECT *Rect)
{
    LastError.clear();
    if (!Rect)
        return Fail("no rectangle");
    Display *d = DesktopDisplay();
    if (!d) {
        std::lock_guard<std::mutex> g(HeadlessLock);
        auto it = Headless.find(std::make_pair(Wnd, Id));
        if (it == Headless.end())
            return Fail("no such icon");
        // An empty rectangle means not placed yet; SetHeadlessTrayIconRect plays the tray's part
        // and fills it in.
        if (IsRectEmpty(&it->second.Rect))
            return Fail("the tray has not placed the icon");
        *Rect = it->second.Rect;
        return TRUE;
    }
    if (!OnDesktopThread())
        return Fail("no desktop: the on-screen presenter is not running on this thread");
    auto it = Icons.find(std::make_pair(Wnd, Id));
    if (it == Icons.end())
        return Fail("no such icon");
    // Where the tray put the icon's window, in screen co-ordinates.
    TXErrorTrap trap;
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child = 0;
    // IsViewable holds only when the window and all its ancestors are mapped. Its own x and y are
    // relative to the tray's window, so its corner is translated to the root: a corner at (1800,
    // 4) with a 24 by 24 slot gives 1800, 4, 1824, 28.
    const bool placed = XGetWindowAttributes(d, it->second.Xid, &a) && a.map_state == IsViewable &&
                        XTranslateCoordinates(d, it->second.Xid, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    if (trap.Result() != 0 || !placed)
        return Fail("the tray has not placed the icon");
    *Rect = RECT{x, y, x + a.width, y + a.height};
    return TRUE;
}

bool SetHeadlessTrayIconRect(HWND Wnd, UINT Id, const RECT &Rect)
{
    std::lock_guard<std::mutex> g(HeadlessLock);
    auto it = Headless.find(std::make_pair(Wnd, Id));
    if (it == Headless.end())
        return false;
    it->second.Rect = Rect;
    return true;
}

std::string LastTrayError()
{
    // InjectTrayMouse and SetHeadlessTrayIconRect leave this text alone, so their failures do not
    // show here.
    return LastError;
}

} // namespace win
