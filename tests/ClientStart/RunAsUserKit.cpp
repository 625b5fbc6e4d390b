// The run tests' shared kit; see RunAsUserKit.h.
#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "InstallCopy.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace runkit {

// Windows come and go while the test looks at them (the engine's toolkit in
// the client makes and drops windows of its own): an X error about a window
// that is gone fails the call that met it, not the whole test program.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}
[[maybe_unused]] const auto PreviousXErrorHandler = XSetErrorHandler(IgnoreXError);

// The UTF-8 title of an X window (its desktop name, else its plain name).
std::string TitleOf(Display *D, Window W)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::string name;
    if (XGetWindowProperty(D, W, XInternAtom(D, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(D, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
    }
    if (name.empty()) {
        char *plain = nullptr;
        if (XFetchName(D, W, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

// The viewable top-level X windows, bottom to top.
std::vector<Window> ViewableWindows(Display *D)
{
    Window root = DefaultRootWindow(D), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(D, root, &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(D, children[i], &attributes) && attributes.map_state == IsViewable)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// Where a window stands among the viewable top-level windows, bottom to
// top (its frame's place under a window manager): higher is nearer the
// top, -1 when it does not show.
int StackPlaceOf(Display *D, Window W)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    for (;;) {
        if (!XQueryTree(D, W, &root, &parent, &kids, &n))
            return -1;
        if (kids)
            XFree(kids);
        if (parent == root)
            break;
        W = parent;
    }
    const std::vector<Window> windows = ViewableWindows(D);
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i] == W)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The first viewable window at or under W (a few levels down) titled Title,
// or 0: a window manager puts each top-level window into a frame of its
// own, which has no title.
Window TitledWithin(Display *D, Window W, const std::function<bool(const std::string &)> &Fits, int Depth)
{
    if (Fits(TitleOf(D, W)))
        return W;
    if (Depth == 0)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(D, W, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(D, children[i], &attributes) && attributes.map_state == IsViewable)
            found = TitledWithin(D, children[i], Fits, Depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

// The viewable top-level X windows whose UTF-8 title is Title (under a
// window manager: the windows its frames hold).
std::vector<Window> WindowsTitled(Display *D, const std::string &Title)
{
    std::vector<Window> found;
    const auto fits = [&](const std::string &Name) { return Name == Title; };
    for (Window w : ViewableWindows(D))
        if (Window titled = TitledWithin(D, w, fits, 3))
            found.push_back(titled);
    return found;
}

Window WindowTitledFrom(Display *D, const std::string &Prefix)
{
    const auto fits = [&](const std::string &Name) { return Name.rfind(Prefix, 0) == 0; };
    for (Window w : ViewableWindows(D))
        if (Window titled = TitledWithin(D, w, fits, 3))
            return titled;
    return 0;
}

bool WaitAtMost(int Seconds, const std::function<bool()> &Condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    bool met = false;
    kit::WaitUntil([&] { return (met = Condition()) || std::chrono::steady_clock::now() >= deadline; }, 20);
    return met;
}

size_t CountIn(const std::string &Text, const std::string &What)
{
    size_t n = 0;
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1))
        ++n;
    return n;
}

int CountWindowsTitled(Display *D, const std::string &Title)
{
    return static_cast<int>(WindowsTitled(D, Title).size());
}

// The demo installation copied, its servers at the given ports: the
// platform server's in the server list, the web server's and the exchange
// service's in the URL table.
std::string CopyInstall(const kit::TempDir &Dir, int UdpPort, int TcpPort, int WebPort,
                        const std::string &Folder, bool NewPlayer, int ExchangePort)
{
    const std::string install = Dir.Path() + "/" + Folder;
    if (!kit::CopyDemoInstall(GH_DEMO_INSTALL_DIR, install))
        throw std::runtime_error("the demo installation cannot be copied to " + install);
    kit::PointDemoInstall(GH_DEMO_INSTALL_DIR, install, UdpPort, TcpPort, WebPort, NewPlayer, ExchangePort);
    return install;
}

// The application title (the client's display name and its version) as the
// desktop shows titles: in UTF-8.
const std::string AppTitle = kit::Utf8("游戏大厅 1.0");

Window FirstOf(const std::vector<Window> &Windows)
{
    return Windows.empty() ? 0 : Windows.front();
}

Window TopWindowAt(Display *D, int X, int Y)
{
    Window found = 0;
    for (const Window window : ViewableWindows(D)) { // bottom to top
        XWindowAttributes a{};
        if (XGetWindowAttributes(D, window, &a) && X >= a.x && X < a.x + a.width && Y >= a.y && Y < a.y + a.height)
            found = window;
    }
    return found;
}

Window FocusWindow(Display *D)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(D, &focus, &revert);
    return focus;
}

bool HasKeyboard(Display *D, Window W)
{
    for (Window w = FocusWindow(D); w && w != PointerRoot;) {
        if (w == W)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(D, w, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

bool ShownAt(Display *D, Window W, int Left, int Top)
{
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(D, W, DefaultRootWindow(D), Left, Top, &x, &y, &child))
        return false;
    // the root's child that holds W
    Window top = W;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(D, top, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    const std::vector<Window> windows = ViewableWindows(D); // bottom to top
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(D, *it, &a) && x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height)
            return *it == top;
    }
    return false;
}

// Types Text (ASCII letters and digits) as key presses of the X server.
void TypeKeys(Display *D, const std::string &Text)
{
    for (char ch : Text) {
        const KeySym sym = XStringToKeysym(std::string(1, ch).c_str());
        const KeyCode code = XKeysymToKeycode(D, sym);
        XTestFakeKeyEvent(D, code, True, CurrentTime);
        XTestFakeKeyEvent(D, code, False, CurrentTime);
    }
    XFlush(D);
}

void PressKey(Display *D, KeySym Sym)
{
    const KeyCode code = XKeysymToKeycode(D, Sym);
    XTestFakeKeyEvent(D, code, True, CurrentTime);
    XTestFakeKeyEvent(D, code, False, CurrentTime);
    XFlush(D);
}
void TDesktopRun::SetUp()
{
    if (!Screen.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    ASSERT_TRUE(Servers.Start()) << Servers.Platform.Output() << Servers.Web.Output();
    Screen.X = XOpenDisplay(Screen.Xvfb.Display().c_str());
    ASSERT_NE(Screen.X, nullptr);
    if (GetParam() && !Wm.Start(Screen.X, Servers.Dir.File("openbox.log")))
        GTEST_SKIP() << "openbox is missing or does not start (scripts/setup installs it)";
    ASSERT_EQ(WindowManagerRuns(Screen.X), GetParam());
}

bool WindowManagerRuns(Display *D)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const bool runs = XGetWindowProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                         1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                      data && items == 1;
    if (data)
        XFree(data);
    return runs;
}

bool TWindowManager::Start(Display *D, const std::string &LogFile)
{
    const char *const places[] = {"/usr/bin/openbox", "/usr/local/bin/openbox"};
    const char *exe = nullptr;
    for (const char *place : places)
        if (::access(place, X_OK) == 0)
            exe = place;
    if (!exe)
        return false;
    FProgram = std::make_unique<TProgram>(std::vector<std::string>{exe, "--sm-disable"}, LogFile);
    if (!FProgram->Started() || !kit::WaitUntil([&] { return WindowManagerRuns(D) || !FProgram->Running(); }, 20) ||
        !FProgram->Running())
        return false;
    // Announced is not yet ready: while it starts, a window manager may
    // drop map requests, so a probe window is asked again until it maps.
    const Window probe = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 10, 10, 0, 0, 0);
    int polls = 0;
    const bool maps = kit::WaitUntil(
        [&] {
            XWindowAttributes a{};
            if (XGetWindowAttributes(D, probe, &a) && a.map_state == IsViewable)
                return true;
            if (polls++ % 10 == 0) {
                XUnmapWindow(D, probe);
                XMapWindow(D, probe);
                XSync(D, False);
            }
            return false;
        },
        20);
    XDestroyWindow(D, probe);
    XSync(D, False);
    return maps;
}

void TPlayerScreen::CloseWindow(Window W)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = W;
    close.xclient.message_type = XInternAtom(X, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(X, "WM_DELETE_WINDOW", False));
    XSendEvent(X, W, False, NoEventMask, &close);
    XSync(X, False);
}

void PressAlt(Display *D, KeySym Key)
{
    const KeyCode alt = XKeysymToKeycode(D, XK_Alt_L), key = XKeysymToKeycode(D, Key);
    XTestFakeKeyEvent(D, alt, True, CurrentTime);
    XTestFakeKeyEvent(D, key, True, CurrentTime);
    XTestFakeKeyEvent(D, key, False, CurrentTime);
    XTestFakeKeyEvent(D, alt, False, CurrentTime);
    XSync(D, False);
}

void TPlayerScreen::BossKey()
{
    PressAlt(X, XK_q);
}

void TPlayerScreen::Activate(Window W)
{
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = W;
    activate.xclient.message_type = XInternAtom(X, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2; // from a pager or task list: the user's own wish
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(X, DefaultRootWindow(X), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XSync(X, False);
}

bool TPlayerScreen::EnterLanFreeRoom(TProgram &Platform, const std::string &Account,
                                     const std::function<void()> &OnHallShown)
{
    const auto dark = [&](int Left, int Top) {
        const unsigned long p = Pixel(Main, Left, Top);
        return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    };
    // the battle list's tab, then the LAN battle game's areas under it
    if (!ClickAndWaitChange(28, 200, 87, 283) || !ExpandNodeAndWaitChange(43, 283, 87, 303))
        return false;
    // its area's battle hall: the rooms as tiles on the hall's dark ground
    DoubleClick(Main, 140, 303);
    if (!kit::WaitUntil([&] { return dark(400, 950) || !Running(); }) || !Running())
        return false;
    // the area's free room (its hall lists its own two rooms, the free room
    // first), once its tile is drawn (blue on the dark ground)
    if (!kit::WaitUntil([&] {
            const unsigned long p = Pixel(Main, 494, 254);
            return (p & 0xFF) > ((p >> 16) & 0xFF) + 30 || !Running();
        }) ||
        !Running())
        return false;
    if (OnHallShown)
        OnHallShown();
    DoubleClick(Main, 494, 254);
    const std::string entered = "battle: " + Account + " entered room 900111";
    // the hall's dark ground goes as soon as the progress page covers it:
    // the room is up once its buttons show
    return kit::WaitUntil([&] { return Platform.Output().find(entered) != std::string::npos || !Running(); }) &&
           kit::WaitUntil([&] { return RoomButtonsShown() || !Running(); }) && Running();
}

bool TPlayerScreen::RoomButtonsShown()
{
    const std::vector<TPatch> buttons = ButtonsOf(Capture(Main));
    const auto shownAt = [&](int Left, int Top) {
        return std::any_of(buttons.begin(), buttons.end(), [&](const TPatch &B) {
            return B.Left <= Left && Left < B.Right && B.Top <= Top && Top < B.Bottom;
        });
    };
    return shownAt(RoomGameSetX, RoomButtonsY) && shownAt(RoomGameStartX, RoomButtonsY);
}

Window TPlayerScreen::StartLanGame(TProgram &Platform, const std::string &Account)
{
    if (!kit::WaitUntil([&] { return RoomButtonsShown() || !Running(); }) || !Running())
        return 0;
    Click(Main, RoomGameStartX, RoomButtonsY);
    const std::string running = "battle: " + Account + " fight state 1";
    if (!kit::WaitUntil([&] { return Platform.Output().find(running) != std::string::npos || !Running(); }) ||
        !Running())
        return 0;
    return WaitWindow("BattleLan - " + Account);
}

bool TPlayerScreen::ExitByToolBar()
{
    Click(Main, ExitToolX, ExitToolY);
    const std::string question = kit::Utf8("确认信息");
    Window box = 0;
    if (!kit::WaitUntil([&] { return (box = FirstOf(WindowsTitled(X, question))) != 0 || !Running(); }) || !box)
        return false;
    kit::WritePng(kit::GoldenOutDir() + "/run-exit-question.png", Capture(box));
    Click(box, YesButtonX, YesButtonY);
    return true;
}

void TPlayerScreen::RightClick(Window W, int Left, int Top)
{
    PointAt(W, Left, Top);
    XTestFakeButtonEvent(X, 3, True, CurrentTime);
    XTestFakeButtonEvent(X, 3, False, CurrentTime);
    XSync(X, False);
}

bool TPlayerScreen::EnterCardRoom(int AreaRow)
{
    const std::string ruleTitle = kit::Utf8("规则设置");
    Click(Main, 140, AreaRow);
    const Window rules = WaitWindow(ruleTitle);
    if (!rules)
        return false;
    PointAt(rules, 60, 10);
    PressKey(X, XK_Escape);
    return kit::WaitUntil([&] { return WindowsTitled(X, ruleTitle).empty() || !Running(); }) && Running();
}

Window TPlayerScreen::SitAtFirstTable()
{
    std::vector<std::pair<int, int>> chairs;
    win::TSurface image;
    kit::WaitUntil([&] {
        image = Capture(Main);
        chairs = FirstTableChairs(image);
        return !chairs.empty() || !Running();
    });
    if (chairs.empty())
        return 0;
    Click(Main, chairs.front().first, chairs.front().second);
    return WaitWindow(kit::Utf8("第1号桌"));
}

bool SameImage(const win::TSurface &A, const win::TSurface &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        if (!std::equal(A.Row(y), A.Row(y) + A.Width(), B.Row(y)))
            return false;
    return true;
}

bool TPlayerScreen::PlayDemoGame(TProgram &Platform, Window Game, const std::string &Ended)
{
    // the demo game's Draw button in its window
    constexpr int DrawX = 412, DrawY = 302;
    const size_t before = CountIn(Platform.Output(), Ended);
    const auto ended = [&] { return CountIn(Platform.Output(), Ended) > before; };
    // each click draws the player's card and the other's comes back: the
    // window changes with every step of the game
    for (int click = 0; click < 40 && !ended() && Running(); ++click) {
        const win::TSurface shown = Capture(Game);
        Click(Game, DrawX, DrawY);
        if (!kit::WaitUntil([&] { return ended() || !Running() || !SameImage(Capture(Game), shown); }, 20))
            break;
    }
    return kit::WaitUntil([&] { return ended() || !Running(); }, 20) && ended();
}

bool TPlayerScreen::AskToPlayInBigRoom()
{
    win::TSurface image;
    std::vector<TPatch> buttons;
    kit::WaitUntil(
        [&] {
            image = Capture(Main);
            buttons = PatchesOf(image, BigRoomPlayButton, 2000);
            return !buttons.empty() || !Running();
        },
        60);
    if (buttons.empty())
        return false;
    Click(Main, buttons.front().CenterX(), buttons.front().CenterY());
    return true;
}

// The card room's 小喇叭(S) button in the main window (1280 x 1022 on the
// private screen) and, in the horn window, its memo and its send button.
constexpr int HornButtonX = 813, HornButtonY = 125;
constexpr int HornMemoX = 123, HornMemoY = 188, HornSendX = 247, HornSendY = 283;

Window TPlayerScreen::OpenHorn()
{
    Click(Main, HornButtonX, HornButtonY);
    return WaitWindow(kit::Utf8("小喇叭"));
}

void TPlayerScreen::SendHorn(Window Horn, const std::string &Text)
{
    Click(Horn, HornMemoX, HornMemoY);
    TypeKeys(X, Text);
    Click(Horn, HornSendX, HornSendY);
}

// The card room's user list: its first row and the rows' height.
constexpr int UserListX = 1100, UserListFirstRow = 186, UserListRowHeight = 19;

Window TPlayerScreen::OpenPrivateChat()
{
    const std::string prefix = kit::Utf8("私聊");
    Window chat = 0;
    // The own row comes first, and its menu's chat item is disabled: the
    // rows under it are the other players.
    for (int row = 1; row < 4 && !chat && Running(); ++row) {
        const std::vector<Window> before = ViewableWindows(X);
        RightClick(Main, UserListX, UserListFirstRow + row * UserListRowHeight);
        // the menu: a new window without a title
        // (a row without a menu, as the player's own, is left after a while)
        Window menu = 0;
        WaitAtMost(10, [&] {
            for (Window w : ViewableWindows(X))
                if (std::find(before.begin(), before.end(), w) == before.end() && TitleOf(X, w).empty())
                    menu = w;
            return menu != 0 || !Running();
        });
        if (!menu)
            continue;
        Click(menu, 40, 12);
        WaitAtMost(20, [&] { return (chat = WindowTitledFrom(X, prefix)) != 0 || !Running(); });
        // a menu the click left open would take the next row's click
        if (!chat && MapState(menu) == IsViewable) {
            PointAt(menu, 40, 12);
            PressKey(X, XK_Escape);
            WaitAtMost(10, [&] { return MapState(menu) != IsViewable || !Running(); });
        }
    }
    return chat;
}

// The own-user panel (at 4, 84, 100 high) and its drop-down button (24 x
// 23 at 228, 8 in it); the self-info panel opens 7 below it, and its
// 兑换游戏豆 is the second button (94 x 19) of its third row of links, at
// 101, 122 in it.
constexpr int SelfPanelLeft = 4, SelfPanelTop = 84, SelfPanelHeight = 100;
constexpr int DropDownX = SelfPanelLeft + 228 + 12, DropDownY = SelfPanelTop + 8 + 11;
constexpr int ExchangeBeanX = SelfPanelLeft + 101 + 47, ExchangeBeanY = SelfPanelTop + SelfPanelHeight + 7 + 122 + 9;

Window TPlayerScreen::OpenExchangeFromSelfInfo()
{
    if (!ClickAndWaitChange(DropDownX, DropDownY, ExchangeBeanX, ExchangeBeanY))
        return 0;
    Click(Main, ExchangeBeanX, ExchangeBeanY);
    return WaitExchangeDialog();
}

Window TPlayerScreen::WaitWindowTitledFrom(const std::string &Prefix)
{
    Window found = 0;
    kit::WaitUntil([&] { return (found = WindowTitledFrom(X, Prefix)) != 0 || !Running(); }, 20);
    return found;
}

Window TPlayerScreen::WaitQuestion(const std::string &Prefix, std::vector<TPatch> &Buttons)
{
    // Under a window manager the titled window is the one its frame holds.
    const auto fits = [&](const std::string &Name) { return Name.rfind(Prefix, 0) == 0; };
    Window found = 0;
    kit::WaitUntil(
        [&] {
            for (Window w : ViewableWindows(X))
                if (Window titled = TitledWithin(X, w, fits, 3);
                    titled && (Buttons = ButtonsOf(Capture(titled))).size() == 2)
                    found = titled;
            return found != 0 || !Running();
        },
        20);
    return found;
}

std::vector<TPatch> ButtonsOf(const win::TSurface &Image)
{
    constexpr uint32_t buttonFace = 0xEAEDF1;
    std::vector<TPatch> buttons;
    for (const TPatch &p : PatchesOf(Image, buttonFace, 200))
        if (p.Bottom - p.Top >= 15 && p.Bottom - p.Top <= 23 && p.Right - p.Left >= 40)
            buttons.push_back(p);
    std::sort(buttons.begin(), buttons.end(), [](const TPatch &A, const TPatch &B) { return A.Left < B.Left; });
    return buttons;
}

Window TPlayerScreen::WaitExchangeDialog()
{
    Window found = 0;
    kit::WaitUntil([&] { return (found = WindowTitledFrom(X, kit::Utf8("兑换"))) != 0 || !Running(); }, 20);
    return found;
}

void TPlayerScreen::ClickExchange(Window Dialog)
{
    Click(Dialog, 116 + 37, 166 + 11);
}

void TTwoPlayers::LogInBoth()
{
    ASSERT_TRUE(Servers.Start()) << Servers.Platform.Output() << Servers.Web.Output();
    for (TSeat &seat : Seats) {
        seat.Screen.Client = Servers.StartClientOn(seat.Screen.Xvfb.Display(), seat.Account);
        ASSERT_TRUE(seat.Screen.Client->Started());
        seat.Screen.X = XOpenDisplay(seat.Screen.Xvfb.Display().c_str());
        ASSERT_NE(seat.Screen.X, nullptr);
    }
    for (TSeat &seat : Seats)
        ASSERT_TRUE(seat.Screen.LogIn(seat.Account)) << seat.Account << "\n" << Outputs();
}

std::string TTwoPlayers::Outputs() const
{
    const auto output = [](const TPlayerScreen &Screen) { return Screen.Client ? Screen.Client->Output() : ""; };
    return "platform:\n" + Servers.Platform.Output() + "\nfirst:\n" + output(First) + "\nsecond:\n" + output(Second);
}

bool TTwoPlayers::Logged(const std::string &Line) const
{
    return Servers.Platform.Output().find(Line) != std::string::npos;
}

bool TTwoPlayers::WaitLogged(const std::string &Line, int Seconds) const
{
    return kit::WaitUntil([&] { return Logged(Line); }, Seconds);
}

std::string TTwoPlayers::LoggedAfter(const std::string &Prefix) const
{
    const std::string log = Servers.Platform.Output();
    const size_t at = log.find(Prefix);
    if (at == std::string::npos)
        return "";
    const size_t from = at + Prefix.size();
    return log.substr(from, log.find('\n', from) - from);
}

void TTwoPlayers::BothDrawOnce(const std::string &TableTitle, int Table,
                               const std::function<void(TSeat &, Window)> &Look)
{
    for (TSeat &seat : Seats) {
        const Window game = seat.Screen.WaitWindow(TableTitle);
        ASSERT_NE(game, 0u) << Outputs();
        if (Look)
            Look(seat, game);
        seat.Screen.Click(game, 412, 302);
    }
    for (const TSeat &seat : Seats) {
        const std::string line =
            std::string("user ") + seat.UserId + " draws in round 1 at table " + std::to_string(Table);
        EXPECT_TRUE(WaitLogged(line)) << line << "\n" << Outputs();
    }
}

void TTwoPlayers::EndBoth()
{
    for (TSeat &seat : Seats) {
        EXPECT_TRUE(seat.Screen.Running()) << Outputs();
        seat.Screen.Client->Signal(SIGTERM);
        EXPECT_EQ(seat.Screen.Client->Wait(), 0) << Outputs();
    }
}

// The patches of pixels of exactly Color (0xRRGGBB, pixels joined at their
// sides) that hold at least MinPixels pixels.
std::vector<TPatch> PatchesOf(const win::TSurface &Image, uint32_t Color, int MinPixels)
{
    const int w = Image.Width(), h = Image.Height();
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    const auto is = [&](int X, int Y) { return (Image.Row(Y)[X] & 0xFFFFFFu) == Color; };
    std::vector<TPatch> patches;
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<size_t>(y) * w + x] || !is(x, y))
                continue;
            TPatch patch{x, y, x + 1, y + 1, 0};
            todo.assign(1, {x, y});
            seen[static_cast<size_t>(y) * w + x] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                ++patch.Pixels;
                patch.Left = std::min(patch.Left, px);
                patch.Top = std::min(patch.Top, py);
                patch.Right = std::max(patch.Right, px + 1);
                patch.Bottom = std::max(patch.Bottom, py + 1);
                for (const auto &[nx, ny] : {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}})
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[static_cast<size_t>(ny) * w + nx] &&
                        is(nx, ny)) {
                        seen[static_cast<size_t>(ny) * w + nx] = 1;
                        todo.emplace_back(nx, ny);
                    }
            }
            if (patch.Pixels >= MinPixels)
                patches.push_back(patch);
        }
    return patches;
}

// The empty chairs of the room's first table (the table top left in the
// tables' area) where the main window's image shows them, top to bottom
// and left to right: each chair belongs to the table whose rim is nearest.
// Found in the image, not assumed, so they follow the page's layout.
std::vector<std::pair<int, int>> FirstTableChairs(const win::TSurface &Image)
{
    const std::vector<TPatch> rims = PatchesOf(Image, DemoTableRim, 200);
    const std::vector<TPatch> seats = PatchesOf(Image, DemoChairSeat, 60);
    if (rims.empty())
        return {};
    const auto first = std::min_element(rims.begin(), rims.end(), [](const TPatch &A, const TPatch &B) {
        return std::pair(A.Top, A.Left) < std::pair(B.Top, B.Left);
    });
    const auto distance = [](const TPatch &A, const TPatch &B) {
        const long long dx = A.CenterX() - B.CenterX(), dy = A.CenterY() - B.CenterY();
        return dx * dx + dy * dy;
    };
    std::vector<std::pair<int, int>> chairs;
    for (const TPatch &seat : seats) {
        const auto nearest = std::min_element(rims.begin(), rims.end(), [&](const TPatch &A, const TPatch &B) {
            return distance(seat, A) < distance(seat, B);
        });
        if (nearest == first)
            chairs.emplace_back(seat.CenterX(), seat.CenterY());
    }
    std::sort(chairs.begin(), chairs.end(), [](const auto &A, const auto &B) {
        return std::pair(A.second, A.first) < std::pair(B.second, B.first);
    });
    return chairs;
}

namespace {
// Set by the handler below while a segment is being attached: the server
// tells a refusal (another machine, no access) only as an error.
bool GShmRefused = false;
int NoteShmRefusal(Display *, XErrorEvent *)
{
    GShmRefused = true;
    return 0;
}
} // namespace

TShmCapture::~TShmCapture()
{
    DropImage();
    Detach();
}

void TShmCapture::DropImage()
{
    if (!FImage)
        return;
    FImage->data = nullptr; // the segment's, not the image's
    XFree(FImage);
    FImage = nullptr;
}

void TShmCapture::Detach()
{
    if (!FSegment.shmaddr)
        return;
    XShmDetach(FDisplay, &FSegment);
    XSync(FDisplay, False);
    shmdt(FSegment.shmaddr);
    FSegment = XShmSegmentInfo{};
    FBytes = 0;
}

XImage *TShmCapture::Read(Window W, const XWindowAttributes &A)
{
    if (FUnavailable)
        return nullptr;
    if (!FSegment.shmaddr && !XShmQueryExtension(FDisplay)) {
        FUnavailable = true;
        return nullptr;
    }
    const unsigned width = static_cast<unsigned>(A.width), height = static_cast<unsigned>(A.height);
    if (!FImage || FImage->width != A.width || FImage->height != A.height || FImage->depth != A.depth) {
        DropImage();
        FImage = XShmCreateImage(FDisplay, A.visual, static_cast<unsigned>(A.depth), ZPixmap, nullptr, &FSegment,
                                 width, height);
        if (!FImage)
            return nullptr;
        const size_t bytes = size_t(FImage->bytes_per_line) * height;
        if (bytes > FBytes) {
            // a new segment, a little larger than asked so that a window
            // that grows a few pixels does not make another
            Detach();
            const size_t size = bytes + bytes / 4;
            const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            void *addr = id < 0 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, 0);
            if (addr == reinterpret_cast<void *>(-1)) {
                if (id >= 0)
                    shmctl(id, IPC_RMID, nullptr);
                DropImage();
                FUnavailable = true;
                return nullptr;
            }
            FSegment.shmid = id;
            FSegment.shmaddr = static_cast<char *>(addr);
            FSegment.readOnly = False;
            XSync(FDisplay, False);
            GShmRefused = false;
            const auto previous = XSetErrorHandler(NoteShmRefusal);
            const bool attached = XShmAttach(FDisplay, &FSegment) && (XSync(FDisplay, False), !GShmRefused);
            XSetErrorHandler(previous);
            // gone with the last detach, whatever ends this process
            shmctl(id, IPC_RMID, nullptr);
            FBytes = size;
            if (!attached) {
                DropImage();
                Detach();
                FUnavailable = true;
                return nullptr;
            }
        }
        FImage->data = FSegment.shmaddr;
    }
    return XShmGetImage(FDisplay, W, FImage, 0, 0, AllPlanes) ? FImage : nullptr;
}

win::TSurface SurfaceOf(XImage *Image)
{
    win::TSurface surface(Image->width, Image->height);
    // The screens the tests start hold 24-bit colour in 32-bit pixels of
    // this machine's byte order: rows are read as they stand, which a wait
    // that looks at a window many times over needs. Any other layout goes
    // pixel by pixel through Xlib.
    const bool direct = Image->bits_per_pixel == 32 && Image->red_mask == 0xFF0000 &&
                        Image->green_mask == 0xFF00 && Image->blue_mask == 0xFF &&
                        Image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int y = 0; y < Image->height; ++y) {
        win::TPixel *row = surface.Row(y);
        if (direct) {
            const char *from = Image->data + size_t(y) * size_t(Image->bytes_per_line);
            std::memcpy(row, from, size_t(Image->width) * sizeof(win::TPixel));
            for (int x = 0; x < Image->width; ++x)
                row[x] |= 0xFF000000u;
        } else {
            for (int x = 0; x < Image->width; ++x)
                row[x] = static_cast<win::TPixel>(XGetPixel(Image, x, y) & 0xFFFFFF) | 0xFF000000u;
        }
    }
    return surface;
}

// The pixels of an area of the window W (0xRRGGBB each), written as a PNG
// under the build folder's golden-out directory for a person to look at.
std::vector<unsigned long> Screenshot(Display *D, Window W, int Left, int Top, int Width, int Height,
                                      const std::string &Name)
{
    std::vector<unsigned long> pixels;
    XImage *image = XGetImage(D, W, Left, Top, unsigned(Width), unsigned(Height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    const win::TSurface surface = SurfaceOf(image);
    XDestroyImage(image);
    pixels.reserve(size_t(Width) * size_t(Height));
    for (int y = 0; y < Height; ++y)
        for (const win::TPixel *p = surface.Row(y), *end = p + Width; p != end; ++p)
            pixels.push_back(*p & 0xFFFFFF);
    kit::WritePng(kit::GoldenOutDir() + "/" + Name + ".png", surface);
    return pixels;
}

bool DropConnections(TProgram &Platform)
{
    const std::string said = "dropped ";
    const size_t before = CountIn(Platform.Output(), said);
    Platform.Signal(SIGUSR1);
    return WaitAtMost(10, [&] { return CountIn(Platform.Output(), said) > before; });
}

bool Answers(Display *D, Window W, int Seconds)
{
    const Atom protocols = XInternAtom(D, "WM_PROTOCOLS", False), ping = XInternAtom(D, "_NET_WM_PING", False);
    Atom *taken = nullptr;
    int count = 0;
    bool pingable = false;
    if (XGetWMProtocols(D, W, &taken, &count)) {
        pingable = std::find(taken, taken + count, ping) != taken + count;
        XFree(taken);
    }
    if (!pingable)
        return true;
    // the answer goes to the root window, for whoever listens there
    const Window root = DefaultRootWindow(D);
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(D, root, &rootAttributes);
    XSelectInput(D, root, rootAttributes.your_event_mask | SubstructureNotifyMask);
    static long serial = 0x5000;
    const long stamp = ++serial;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = W;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(W);
    XSendEvent(D, W, False, NoEventMask, &event);
    XSync(D, False);
    bool answered = false;
    WaitAtMost(Seconds, [&] {
        while (XPending(D) > 0) {
            XEvent got{};
            XNextEvent(D, &got);
            if (got.type == ClientMessage && got.xclient.message_type == protocols &&
                got.xclient.data.l[0] == static_cast<long>(ping) && got.xclient.data.l[1] == stamp)
                answered = true;
        }
        return answered;
    });
    XSelectInput(D, root, rootAttributes.your_event_mask);
    XSync(D, False);
    return answered;
}

std::string SanitizerReport(const std::string &Output, int Lines)
{
    size_t at = std::string::npos;
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        at = std::min(at, Output.find(mark));
    if (at == std::string::npos)
        return "";
    at = Output.rfind('\n', at);
    at = at == std::string::npos ? 0 : at + 1;
    size_t end = at;
    for (int line = 0; line < Lines && end != std::string::npos && end < Output.size(); ++line) {
        end = Output.find('\n', end);
        if (end != std::string::npos)
            ++end;
    }
    std::string report = Output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // who freed it, for a use after free
    const size_t freed = Output.find("freed by thread", at);
    if (freed != std::string::npos && freed >= at + report.size()) {
        size_t to = freed;
        for (int line = 0; line < 12 && to != std::string::npos; ++line)
            if ((to = Output.find('\n', to)) != std::string::npos)
                ++to;
        report += "...\n" + Output.substr(freed, to == std::string::npos ? std::string::npos : to - freed);
    }
    const size_t summary = Output.find("SUMMARY: ", at);
    if (summary != std::string::npos && summary >= at + report.size())
        report += "...\n" + Output.substr(summary, Output.find('\n', summary) - summary) + "\n";
    return report;
}

} // namespace runkit
