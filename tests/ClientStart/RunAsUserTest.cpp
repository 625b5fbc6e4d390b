// The client run as a user runs it: the local platform server and the demo
// web server on loopback, then the GameHall program on a copy of the demo
// installation, on a private X server. The client's first window must show
// on the screen, and SIGTERM must end the client cleanly; typed input logs
// in, and two clients on displays of their own play the demo card game
// together. Every wait is bounded; without Xvfb the screen tests are skipped.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "web/WebHttp.h"
#include "TestUtil.h"
#include "maker/Quillet.h"
#include "Xvfb.h"

// Last: Xlib's macros (None, Success, Status) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// A program started with its output in a file; ended with SIGTERM (then
// SIGKILL after a bound) when the object goes.
class TProgram
{
public:
    TProgram(const std::vector<std::string> &Args, const std::string &OutputFile) : FOutput(OutputFile)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char *> argv;
        for (const std::string &a : Args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TProgram()
    {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGTERM);
            if (Wait() < -1) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, nullptr, 0);
            }
        }
    }
    bool Started() const { return FPid > 0; }
    std::string Output() const
    {
        std::ifstream in(FOutput);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The number after Key in the output's "listening" line, 0 until it is there.
    int ListeningPort(const std::string &Key) const
    {
        std::string out = Output();
        size_t at = out.find(Key + "=");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + Key.size() + 1);
    }
    // The exit status (or 128 + signal) once the program ended; -2 when it
    // still runs after the bound.
    int Wait()
    {
        int code = -2;
        kit::WaitUntil([&] {
            int status = 0;
            pid_t got = ::waitpid(FPid, &status, WNOHANG);
            if (got != FPid)
                return false;
            FEnded = true;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        });
        return code;
    }
    void Signal(int Sig) { ::kill(FPid, Sig); }
    bool Running()
    {
        if (FEnded)
            return false;
        int status = 0;
        return ::waitpid(FPid, &status, WNOHANG) == 0;
    }

private:
    pid_t FPid = -1;
    bool FEnded = false;
    std::string FOutput;
};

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

// The viewable top-level X windows whose UTF-8 title is Title.
std::vector<Window> WindowsTitled(Display *D, const std::string &Title)
{
    Window root = DefaultRootWindow(D), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(D, root, &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(D, children[i], &attributes) && attributes.map_state == IsViewable &&
            TitleOf(D, children[i]) == Title)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

int CountWindowsTitled(Display *D, const std::string &Title)
{
    return static_cast<int>(WindowsTitled(D, Title).size());
}

// The demo installation copied, its servers at the given ports: the
// platform server's in the server list, the web server's in the URL table.
std::string CopyInstall(const kit::TempDir &Dir, int UdpPort, int TcpPort, int WebPort,
                        const std::string &Folder = "install", bool NewPlayer = false)
{
    const std::string install = Dir.Path() + "/" + Folder;
    fs::copy(GH_DEMO_INSTALL_DIR, install, fs::copy_options::recursive);
    std::stringstream urls;
    urls << std::ifstream(install + "/Urls.ini").rdbuf();
    std::string table = urls.str();
    const std::string demoHost = "127.0.0.1:18080/", host = "127.0.0.1:" + std::to_string(WebPort) + "/";
    for (size_t at = table.find(demoHost); at != std::string::npos; at = table.find(demoHost, at + host.size()))
        table.replace(at, demoHost.size(), host);
    std::ofstream(install + "/Urls.ini", std::ios::trunc | std::ios::binary) << table;
    // The registry names the demo game's library by its absolute path, and
    // the client takes a game's files only from inside its own installation.
    std::stringstream registry;
    registry << std::ifstream(install + "/Registry.dat", std::ios::binary).rdbuf();
    std::string entries = registry.str();
    const std::string built = GH_DEMO_INSTALL_DIR;
    for (size_t at = entries.find(built); at != std::string::npos; at = entries.find(built, at + install.size()))
        entries.replace(at, built.size(), install);
    std::ofstream(install + "/Registry.dat", std::ios::trunc | std::ios::binary) << entries;
    // The copy's hall is up to date with the demo update site (version 2),
    // so its self-update goes straight to the log-in.
    maker::WriteVersionFile(install + "/LobbyStamp.dll", 2, 1);
    // Its demo card game too, so that its areas open without an install.
    maker::WriteVersionFile(install + "/Games/Demo/Plinth.dll", 2, 0);
    const std::string entry =
        "Local=127.0.0.1:" + std::to_string(UdpPort) + ":" + std::to_string(TcpPort) + "\r\n";
    std::ofstream(install + "/ServerList.ini", std::ios::trunc)
        << "[Login]\r\n" << entry << "[GameList]\r\n" << entry << "[Bulletin]\r\n" << entry;
    // A player who has been here before switched the card-game guide off.
    if (!NewPlayer) {
        const std::string guide = install + "/Skin/PopShortcut/Config.ini";
        std::stringstream ini;
        ini << std::ifstream(guide, std::ios::binary).rdbuf();
        std::string text = ini.str();
        const size_t at = text.find("PopShortcut=1");
        if (at != std::string::npos)
            text.replace(at, 13, "PopShortcut=0");
        std::ofstream(guide, std::ios::trunc | std::ios::binary) << text;
    }
    return install;
}

// The local platform server and the demo web server on free loopback
// ports, and a copy of the demo installation whose server list names them.
struct TServers
{
    kit::TempDir Dir;
    TProgram Platform{{GH_PLATFORM_SERVER_EXE, "--udp", "0", "--tcp", "0", "--data", GH_PLATFORM_SERVER_DEMO},
                      Dir.File("platform.log")};
    TProgram Web{{GH_DEMO_WEB_SERVER_EXE, "--port", "0"}, Dir.File("web.log")};
    std::string Install;

    // False when a server did not start listening.
    bool Start()
    {
        if (!Platform.Started() || !Web.Started() ||
            !kit::WaitUntil([&] { return Platform.ListeningPort("tcp") > 0 && Web.ListeningPort("port") > 0; }))
            return false;
        Install = CopyInstall(Dir, Platform.ListeningPort("udp"), Platform.ListeningPort("tcp"),
                              Web.ListeningPort("port"));
        return true;
    }
    // The client on the installation; the login gate refuses root unless
    // told, and test machines may run as root.
    std::unique_ptr<TProgram> StartClient()
    {
        ::setenv("GAMEHALL_ALLOW_ROOT", "1", 1);
        return std::make_unique<TProgram>(std::vector<std::string>{GH_GAMEHALL_EXE, Install}, Dir.File("client.log"));
    }
    // Another client on a copy of its own (one client runs per installation
    // folder), on the display Screen, its output in Name + ".log".
    std::unique_ptr<TProgram> StartClientOn(const std::string &Screen, const std::string &Name,
                                            bool NewPlayer = false)
    {
        const std::string install = CopyInstall(Dir, Platform.ListeningPort("udp"), Platform.ListeningPort("tcp"),
                                                Web.ListeningPort("port"), Name, NewPlayer);
        ::setenv("GAMEHALL_ALLOW_ROOT", "1", 1);
        ::setenv("DISPLAY", Screen.c_str(), 1);
        return std::make_unique<TProgram>(std::vector<std::string>{GH_GAMEHALL_EXE, install}, Dir.File(Name + ".log"));
    }
};

// The application title (the client's display name and its version) as the
// desktop shows titles: in UTF-8.
const std::string AppTitle = kit::Utf8("游戏大厅 1.0");

Window FirstOf(const std::vector<Window> &Windows)
{
    return Windows.empty() ? 0 : Windows.front();
}

TEST(RunAsUser, TheFirstWindowShowsAndSigtermEndsTheClient)
{
    kit::TXvfb xvfb;
    if (!xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    const std::unique_ptr<TProgram> started = servers.StartClient();
    TProgram &client = *started;
    ASSERT_TRUE(client.Started());
    Display *display = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(display, nullptr);
    const std::string &title = AppTitle;
    const bool shown = kit::WaitUntil(
        [&] { return CountWindowsTitled(display, title) == 1 || !client.Running(); }, 20);
    EXPECT_TRUE(shown && client.Running()) << client.Output();
    EXPECT_EQ(CountWindowsTitled(display, title), 1) << client.Output();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.Output(); // the sanitizers' reports would make it fail
    // the server drops the ended client's windows when it has read the end
    // of its connection, which may come after our next request
    EXPECT_TRUE(kit::WaitUntil([&] { return CountWindowsTitled(display, title) == 0; }, 5));
    XCloseDisplay(display);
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

// The user's road to the hall: the login dialog shows with the account box
// focused and the advertisement in its banner; typing the demo account's name, Tab, its password and Enter logs
// in to the local platform server, which then serves the word filter and
// the four catalogues; then the main window shows, the server's broadcast
// slides up in the corner, and the boss key hides and shows the hall.
TEST(RunAsUser, TypingTheDemoAccountLogsIn)
{
    kit::TXvfb xvfb;
    if (!xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    const std::unique_ptr<TProgram> started = servers.StartClient();
    TProgram &client = *started;
    ASSERT_TRUE(client.Started());
    Display *display = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(display, nullptr);
    const std::string &title = AppTitle;
    Window dialog = 0;
    kit::WaitUntil([&] { return (dialog = FirstOf(WindowsTitled(display, title))) != 0 || !client.Running(); }, 20);
    ASSERT_NE(dialog, 0u) << client.Output();

    // The banner shows the demo web server's advertisement page through the
    // browser engine: a point left of the page's text is grey while the page
    // loads, then the page's blue (the engine's first page can take seconds
    // on a loaded machine).
    auto isBlue = [&](int X, int Y) {
        XImage *image = XGetImage(display, dialog, X, Y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        const unsigned red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
        return blue > 150 && red < 100;
    };
    EXPECT_TRUE(kit::WaitUntil([&] { return isBlue(20, 45) || !client.Running(); }, 50) && client.Running())
        << client.Output();
    // The hall's self-update runs first: the login button turns from grey
    // to blue when it is done.
    EXPECT_TRUE(kit::WaitUntil([&] { return isBlue(150, 250) || !client.Running(); }, 50) && client.Running())
        << client.Output();

    // Without a window manager the keyboard follows the pointer: put it on
    // the dialog's caption.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display, -1, x + 40, y + 10, CurrentTime);
    XSync(display, False);
    TypeKeys(display, "demo");
    PressKey(display, XK_Tab);
    TypeKeys(display, "demo123");
    PressKey(display, XK_Return);
    const bool served = kit::WaitUntil(
        [&] { return platform.Output().find("received 0x3023") != std::string::npos || !client.Running(); }, 20);
    const std::string log = platform.Output();
    EXPECT_TRUE(served) << log << client.Output();
    // the log-in, the word filter and the battle, card, web and service catalogues, in this order
    size_t at = 0;
    for (const char *request : {"received 0x2001", "received 0x3101", "received 0x3001", "received 0x3005",
                                "received 0x3019", "received 0x3023"}) {
        at = log.find(request, at);
        EXPECT_NE(at, std::string::npos) << request << "\n" << log;
        if (at == std::string::npos)
            break;
    }
    // the login dialog gives way to the main window, at least 1024 x 720
    Window main = 0;
    const bool mainShown = kit::WaitUntil(
        [&] {
            const std::vector<Window> windows = WindowsTitled(display, title);
            main = windows.size() == 1 && windows.front() != dialog ? windows.front() : 0;
            return main != 0 || !client.Running();
        },
        20);
    ASSERT_TRUE(mainShown && main != 0) << client.Output();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(display, main, &attrs));
    EXPECT_GE(attrs.width, 1024);
    EXPECT_GE(attrs.height, 720);

    // the demo server's broadcast slides up as a notice, 160 pixels wide,
    // in the bottom-right corner
    auto noticeShown = [&] {
        Window rootRet = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        bool found = false;
        if (XQueryTree(display, DefaultRootWindow(display), &rootRet, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                XWindowAttributes a{};
                found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                        a.width == 160 && a.height > 0 && a.height <= 110 &&
                        a.x + a.width > DisplayWidth(display, 0) / 2 && a.y > DisplayHeight(display, 0) / 2;
            }
            XFree(children);
        }
        return found;
    };
    EXPECT_TRUE(kit::WaitUntil([&] { return noticeShown() || !client.Running(); }, 20) && client.Running())
        << client.Output();

    // the boss key, Alt + Q from the X server, hides the hall and shows it again
    auto mapState = [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, main, &a) ? a.map_state : -1;
    };
    auto bossKey = [&] {
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L), q = XKeysymToKeycode(display, XK_q);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XTestFakeKeyEvent(display, q, True, CurrentTime);
        XTestFakeKeyEvent(display, q, False, CurrentTime);
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XSync(display, False);
    };
    bossKey();
    EXPECT_TRUE(kit::WaitUntil([&] { return mapState() == IsUnmapped || !client.Running(); }, 20)) << client.Output();
    bossKey();
    EXPECT_TRUE(kit::WaitUntil([&] { return mapState() == IsViewable || !client.Running(); }, 20)) << client.Output();

    EXPECT_TRUE(client.Running()) << client.Output();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.Output();
    XCloseDisplay(display);
}

// One player's client on a display of its own, driven as its user drives it.
struct TPlayerScreen
{
    kit::TXvfb Xvfb;
    std::unique_ptr<TProgram> Client;
    Display *X = nullptr;
    Window Main = 0;

    ~TPlayerScreen()
    {
        if (X)
            XCloseDisplay(X);
    }
    bool Running() const { return Client && Client->Running(); }
    // A click at (Left, Top) of the window W.
    void Click(Window W, int Left, int Top)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(X, W, DefaultRootWindow(X), Left, Top, &x, &y, &child);
        XTestFakeMotionEvent(X, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(X, 1, True, CurrentTime);
        XTestFakeButtonEvent(X, 1, False, CurrentTime);
        XSync(X, False);
    }
    // Without a window manager the keyboard follows the pointer.
    void PointAt(Window W, int Left, int Top)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(X, W, DefaultRootWindow(X), Left, Top, &x, &y, &child);
        XTestFakeMotionEvent(X, -1, x, y, CurrentTime);
        XSync(X, False);
    }
    // The colour at (Left, Top) of the window W, 0xRRGGBB.
    unsigned long Pixel(Window W, int Left, int Top)
    {
        XImage *image = XGetImage(X, W, Left, Top, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // The whole image of the window W (B G R A pixels); empty when it cannot
    // be read.
    win::TSurface Capture(Window W)
    {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(X, W, &attrs) || attrs.width <= 0 || attrs.height <= 0)
            return {};
        XImage *image = XGetImage(X, W, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!image)
            return {};
        win::TSurface surface(attrs.width, attrs.height);
        for (int y = 0; y < attrs.height; ++y)
            for (int x = 0; x < attrs.width; ++x)
                surface.Row(y)[x] = static_cast<win::TPixel>(XGetPixel(image, x, y) & 0xFFFFFF) | 0xFF000000u;
        XDestroyImage(image);
        return surface;
    }
    // The first viewable window titled Title, waiting (bounded) for it.
    Window WaitWindow(const std::string &Title)
    {
        Window found = 0;
        kit::WaitUntil([&] { return (found = FirstOf(WindowsTitled(X, Title))) != 0 || !Running(); }, 20);
        return found;
    }
    // From the login dialog to the main window: types the account and the
    // demo password.
    bool LogIn(const std::string &Account)
    {
        const Window dialog = WaitWindow(AppTitle);
        if (!dialog)
            return false;
        // the dialog shows first, then its advertisement starts the browser
        // engine: typing waits until the banner shows the page (blue)
        kit::WaitUntil([&] {
            const unsigned long banner = Pixel(dialog, 20, 45);
            return ((banner & 0xFF) > 150 && ((banner >> 16) & 0xFF) < 100) || !Running();
        }, 50);
        // and until the hall's self-update is done: the login button turns
        // from grey to blue
        kit::WaitUntil([&] {
            const unsigned long button = Pixel(dialog, 150, 250);
            return ((button & 0xFF) > 150 && ((button >> 16) & 0xFF) < 100) || !Running();
        }, 50);
        PointAt(dialog, 40, 10);
        TypeKeys(X, Account);
        PressKey(X, XK_Tab);
        TypeKeys(X, "demo123");
        PressKey(X, XK_Return);
        kit::WaitUntil(
            [&] {
                const std::vector<Window> windows = WindowsTitled(X, AppTitle);
                Main = windows.size() == 1 && windows.front() != dialog ? windows.front() : 0;
                return Main != 0 || !Running();
            },
            20);
        return Main != 0;
    }
};

// A patch of one colour in a window's image: its bounds and pixel count.
struct TPatch
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // Right and Bottom excluded
    int Pixels = 0;
    int CenterX() const { return (Left + Right) / 2; }
    int CenterY() const { return (Top + Bottom) / 2; }
};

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

// The colours of the demo installation's table pictures: a table's wooden
// rim and a chair's seat.
constexpr uint32_t DemoTableRim = 0x804E28;
constexpr uint32_t DemoChairSeat = 0xA0683A;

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

// The main road as two players walk it, each on a display of his own: both
// log in to the local platform server, open the demo game's area for players
// among themselves from the card list, answer the table-rule question, sit
// at the first table, and the demo game starts in both game windows: each
// player's first draw reaches the card server as a move of the game.
TEST(RunAsUser, TwoClientsSitAtOneTableAndTheDemoGameStartsInBoth)
{
    TPlayerScreen first, second;
    if (!first.Xvfb.Ok() || !second.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    struct TSeat
    {
        TPlayerScreen &Screen;
        const char *Account;
    } seats[] = {{first, "demo"}, {second, "guest"}};
    for (TSeat &seat : seats) {
        seat.Screen.Client = servers.StartClientOn(seat.Screen.Xvfb.Display(), seat.Account);
        ASSERT_TRUE(seat.Screen.Client->Started());
        seat.Screen.X = XOpenDisplay(seat.Screen.Xvfb.Display().c_str());
        ASSERT_NE(seat.Screen.X, nullptr);
    }
    const auto outputs = [&] {
        return "platform:\n" + platform.Output() + "\nfirst:\n" + first.Client->Output() + "\nsecond:\n" +
               second.Client->Output();
    };
    for (TSeat &seat : seats)
        ASSERT_TRUE(seat.Screen.LogIn(seat.Account)) << seat.Account << "\n" << outputs();

    const std::string ruleTitle = kit::Utf8("规则设置"), tableTitle = kit::Utf8("第1号桌");
    std::pair<int, int> taken{-100, -100}; // the chair the first player clicked
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        // the card list: expand the demo game, then open its second area
        // the areas' row appears under the game: its icon replaces the list's plain background
        const unsigned long background = screen.Pixel(screen.Main, 87, 343);
        screen.Click(screen.Main, 43, 303);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return screen.Pixel(screen.Main, 87, 343) != background || !screen.Running();
        })) << outputs();
        screen.Click(screen.Main, 140, 343);
        // entering the room asks for a table rule once: Escape declines
        const Window rules = screen.WaitWindow(ruleTitle);
        ASSERT_NE(rules, 0u) << outputs();
        screen.PointAt(rules, 60, 10);
        PressKey(screen.X, XK_Escape);
        ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(screen.X, ruleTitle).empty(); })) << outputs();
        // each player takes a chair of the first table the other did not take
        std::vector<std::pair<int, int>> chairs;
        win::TSurface image;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            chairs = FirstTableChairs(image);
            std::erase_if(chairs, [&](const auto &C) {
                return std::abs(C.first - taken.first) < 20 && std::abs(C.second - taken.second) < 20;
            });
            return !chairs.empty() || !screen.Running();
        })) << outputs();
        ASSERT_FALSE(chairs.empty()) << outputs();
        // the room as the player sees it, for a look at the page's layout
        kit::WritePng(kit::GoldenOutDir() + "/run-card-room-" + seat.Account + ".png", image);
        taken = chairs.front();
        screen.Click(screen.Main, taken.first, taken.second);
        ASSERT_NE(screen.WaitWindow(tableTitle), 0u) << outputs();
    }
    const std::string started = "game started in room 20322 at table 100, players ";
    ASSERT_TRUE(kit::WaitUntil([&] { return platform.Output().find(started) != std::string::npos; }, 20))
        << outputs();
    const std::string log = platform.Output();
    const std::string players = log.substr(log.find(started) + started.size(), 11);
    EXPECT_TRUE(players == "10001,10002" || players == "10002,10001") << log;

    // Each player's Draw is a move of the running game at the card server.
    for (TSeat &seat : seats) {
        const Window game = seat.Screen.WaitWindow(tableTitle);
        ASSERT_NE(game, 0u);
        seat.Screen.Click(game, 412, 302);
    }
    for (const char *line : {"user 10001 draws in round 1 at table 100", "user 10002 draws in round 1 at table 100"})
        EXPECT_TRUE(kit::WaitUntil([&] { return platform.Output().find(line) != std::string::npos; }, 20))
            << line << "\n" << outputs();

    for (TSeat &seat : seats) {
        EXPECT_TRUE(seat.Screen.Running()) << outputs();
        seat.Screen.Client->Signal(SIGTERM);
        EXPECT_EQ(seat.Screen.Client->Wait(), 0) << outputs();
    }
}

// Two players in one battle room, each on a display of his own: both open
// the LAN battle game's area from the battle list, enter its free room and
// see each other there with their virtual addresses; a chat line of one
// shows at the other; both press start, and the demo LAN games, started
// with the LAN hook, see each other through the room's game server.
TEST(RunAsUser, TwoClientsMeetInABattleRoomAndTheirLanGamesSeeEachOther)
{
    TPlayerScreen first, second;
    if (!first.Xvfb.Ok() || !second.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    struct TSeat
    {
        TPlayerScreen &Screen;
        const char *Account;
    } seats[] = {{first, "demo"}, {second, "guest"}};
    for (TSeat &seat : seats) {
        seat.Screen.Client = servers.StartClientOn(seat.Screen.Xvfb.Display(), seat.Account);
        ASSERT_TRUE(seat.Screen.Client->Started());
        seat.Screen.X = XOpenDisplay(seat.Screen.Xvfb.Display().c_str());
        ASSERT_NE(seat.Screen.X, nullptr);
    }
    const auto outputs = [&] {
        return "platform:\n" + platform.Output() + "\nfirst:\n" + first.Client->Output() + "\nsecond:\n" +
               second.Client->Output();
    };
    for (TSeat &seat : seats)
        ASSERT_TRUE(seat.Screen.LogIn(seat.Account)) << seat.Account << "\n" << outputs();
    const auto shot = [&](TSeat &Seat, const std::string &Step) {
        kit::WritePng(kit::GoldenOutDir() + "/run-battle-" + Step + "-" + Seat.Account + ".png",
                      Seat.Screen.Capture(Seat.Screen.Main));
    };
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        const auto doubleClick = [&](int X, int Y) {
            screen.Click(screen.Main, X, Y);
            XTestFakeButtonEvent(screen.X, 1, True, CurrentTime);
            XTestFakeButtonEvent(screen.X, 1, False, CurrentTime);
            XSync(screen.X, False);
        };
        const auto dark = [&](int X, int Y) {
            const unsigned long p = screen.Pixel(screen.Main, X, Y);
            return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        };
        // the battle list's tab, then the LAN battle game's areas under it
        const unsigned long tree = screen.Pixel(screen.Main, 87, 283);
        screen.Click(screen.Main, 28, 200);
        ASSERT_TRUE(kit::WaitUntil([&] { return screen.Pixel(screen.Main, 87, 283) != tree || !screen.Running(); }))
            << outputs();
        const unsigned long areaRow = screen.Pixel(screen.Main, 87, 303);
        screen.Click(screen.Main, 43, 283);
        ASSERT_TRUE(kit::WaitUntil([&] { return screen.Pixel(screen.Main, 87, 303) != areaRow || !screen.Running(); }))
            << outputs();
        // its area's battle hall: the rooms as tiles on the hall's dark ground
        doubleClick(140, 303);
        ASSERT_TRUE(kit::WaitUntil([&] { return dark(400, 950) || !screen.Running(); })) << outputs();
        // the area's free room, once its tile is drawn (blue on the dark ground)
        ASSERT_TRUE(kit::WaitUntil([&] {
            const unsigned long p = screen.Pixel(screen.Main, 912, 584);
            return (p & 0xFF) > ((p >> 16) & 0xFF) + 30 || !screen.Running();
        })) << outputs();
        shot(seat, "1-hall");
        doubleClick(912, 584);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return platform.Output().find(std::string("battle: ") + seat.Account + " entered room 900111") !=
                       std::string::npos ||
                   !screen.Running();
        })) << outputs();
        ASSERT_TRUE(kit::WaitUntil([&] { return !dark(400, 950) || !screen.Running(); })) << outputs();
    }
    // Each sees the other, and a line of the first reaches the second.
    first.PointAt(first.Main, 420, 940);
    first.Click(first.Main, 420, 940);
    TypeKeys(first.X, "hello");
    PressKey(first.X, XK_Return);
    EXPECT_TRUE(kit::WaitUntil([&] { return platform.Output().find("received 0x1005") != std::string::npos; }))
        << outputs();
    // the line shows in both rooms' chat panes (its first line's place)
    for (TSeat &seat : seats)
        EXPECT_TRUE(kit::WaitUntil([&] {
            const win::TSurface pane = seat.Screen.Capture(seat.Screen.Main);
            for (int y = 145; y < 165; ++y)
                for (int x = 380; x < 600; ++x)
                    if ((pane.Row(y)[x] & 0xFFFFFFu) != 0xFFFFFFu)
                        return true;
            return false;
        })) << seat.Account;
    for (TSeat &seat : seats)
        shot(seat, "2-room");
    // Both start the game: the demo LAN games find each other.
    for (TSeat &seat : seats)
        seat.Screen.Click(seat.Screen.Main, 912, 899);
    EXPECT_TRUE(kit::WaitUntil([&] {
        return first.Client->Output().find("seen 10.1.39.18") != std::string::npos &&
               second.Client->Output().find("seen 10.1.39.17") != std::string::npos;
    })) << outputs();
    // Each room told the server its player's game runs.
    for (TSeat &seat : seats)
        EXPECT_TRUE(kit::WaitUntil([&] {
            return platform.Output().find(std::string("battle: ") + seat.Account + " fight state 1") !=
                   std::string::npos;
        })) << seat.Account << "\n" << outputs();
    // Each game's window is closed as its player closes it: the room tells
    // the server the game is over.
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        const Window root = DefaultRootWindow(screen.X);
        kit::WritePng(kit::GoldenOutDir() + "/run-battle-3-game-" + seat.Account + ".png", screen.Capture(root));
        const Window game = screen.WaitWindow(std::string("BattleLan - ") + seat.Account);
        ASSERT_NE(game, 0u) << outputs();
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = game;
        close.xclient.message_type = XInternAtom(screen.X, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(screen.X, "WM_DELETE_WINDOW", False));
        XSendEvent(screen.X, game, False, NoEventMask, &close);
        XSync(screen.X, False);
        EXPECT_TRUE(kit::WaitUntil([&] {
            return platform.Output().find(std::string("battle: ") + seat.Account + " fight state 0") !=
                   std::string::npos;
        })) << outputs();
    }
    for (TSeat &seat : seats) {
        EXPECT_TRUE(seat.Screen.Running()) << outputs();
        seat.Screen.Client->Signal(SIGTERM);
        EXPECT_EQ(seat.Screen.Client->Wait(), 0) << outputs();
    }
}

// The colour of the play button of the demo game's big-room introduction page.
constexpr uint32_t BigRoomPlayButton = 0xE0A020;

// Two players in the demo game's big room, each on a display of his own:
// both open it from the card list, see the game's introduction page and
// press its play button; while the server arranges them the arrange
// animation shows; then both sit at one table and the demo game starts in
// both game windows, each player's first draw reaching the card server.
TEST(RunAsUser, TwoClientsAskToPlayInTheBigRoomAndAreArrangedAtOneTable)
{
    TPlayerScreen first, second;
    if (!first.Xvfb.Ok() || !second.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    struct TSeat
    {
        TPlayerScreen &Screen;
        const char *Account;
        std::pair<int, int> Play{0, 0};
    } seats[] = {{first, "demo"}, {second, "guest"}};
    for (TSeat &seat : seats) {
        seat.Screen.Client = servers.StartClientOn(seat.Screen.Xvfb.Display(), seat.Account);
        ASSERT_TRUE(seat.Screen.Client->Started());
        seat.Screen.X = XOpenDisplay(seat.Screen.Xvfb.Display().c_str());
        ASSERT_NE(seat.Screen.X, nullptr);
    }
    const auto outputs = [&] {
        return "platform:\n" + platform.Output() + "\nfirst:\n" + first.Client->Output() + "\nsecond:\n" +
               second.Client->Output();
    };
    for (TSeat &seat : seats)
        ASSERT_TRUE(seat.Screen.LogIn(seat.Account)) << seat.Account << "\n" << outputs();

    // Each opens the big room (the demo game's third area) and finds the
    // introduction page's play button.
    for (TSeat &seat : seats) {
        TPlayerScreen &screen = seat.Screen;
        const unsigned long background = screen.Pixel(screen.Main, 87, 343);
        screen.Click(screen.Main, 43, 303);
        ASSERT_TRUE(kit::WaitUntil([&] {
            return screen.Pixel(screen.Main, 87, 343) != background || !screen.Running();
        })) << outputs();
        screen.Click(screen.Main, 140, 363);
        win::TSurface image;
        std::vector<TPatch> buttons;
        ASSERT_TRUE(kit::WaitUntil([&] {
            image = screen.Capture(screen.Main);
            buttons = PatchesOf(image, BigRoomPlayButton, 2000);
            return !buttons.empty() || !screen.Running();
        }, 60)) << outputs();
        ASSERT_FALSE(buttons.empty()) << outputs();
        kit::WritePng(kit::GoldenOutDir() + "/run-big-room-" + seat.Account + ".png", image);
        seat.Play = {buttons[0].CenterX(), buttons[0].CenterY()};
    }
    // Both ask to play; the first sees the arrange animation while waiting.
    for (TSeat &seat : seats) {
        seat.Screen.Click(seat.Screen.Main, seat.Play.first, seat.Play.second);
        const std::string waits = std::string("user ") + (seat.Account == std::string("demo") ? "10001" : "10002") +
                                  " waits to be arranged";
        ASSERT_TRUE(kit::WaitUntil([&] { return platform.Output().find(waits) != std::string::npos; }, 20))
            << outputs();
    }
    kit::WritePng(kit::GoldenOutDir() + "/run-big-room-arranging.png", first.Capture(first.Main));
    const std::string started = "game started at table 0, players ";
    ASSERT_TRUE(kit::WaitUntil([&] { return platform.Output().find(started) != std::string::npos; }, 30))
        << outputs();
    const std::string log = platform.Output();
    EXPECT_EQ(log.substr(log.find(started) + started.size(), 11), "10001,10002") << log;

    // The game window opens for both; each player's draw is a move of the game.
    const std::string tableTitle = kit::Utf8("第1号桌");
    for (TSeat &seat : seats) {
        const Window game = seat.Screen.WaitWindow(tableTitle);
        ASSERT_NE(game, 0u) << outputs();
        kit::WritePng(kit::GoldenOutDir() + "/run-big-room-game-" + seat.Account + ".png",
                      seat.Screen.Capture(game));
        seat.Screen.Click(game, 412, 302);
    }
    for (const char *line : {"user 10001 draws in round 1 at table 0", "user 10002 draws in round 1 at table 0"})
        EXPECT_TRUE(kit::WaitUntil([&] { return platform.Output().find(line) != std::string::npos; }, 20))
            << line << "\n" << outputs();

    for (TSeat &seat : seats) {
        EXPECT_TRUE(seat.Screen.Running()) << outputs();
        seat.Screen.Client->Signal(SIGTERM);
        EXPECT_EQ(seat.Screen.Client->Wait(), 0) << outputs();
    }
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
    win::TSurface surface(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
            pixels.push_back(p);
            surface.Row(y)[x] = 0xFF000000u | uint32_t(p);
        }
    XDestroyImage(image);
    kit::WritePng(kit::GoldenOutDir() + "/" + Name + ".png", surface);
    return pixels;
}

// A new player (the guide switched on, as the demo installation ships it)
// logs in: the card-game guide shows its page over the main window; its
// button for the demo game's practice area closes it and enters that area
// at the card server; then the badge in the main window's corner animates,
// and a click on it brings the guide back.
TEST(RunAsUser, TheGuideGreetsANewPlayerAndLeadsIntoACardArea)
{
    TPlayerScreen player;
    if (!player.Xvfb.Ok())
        GTEST_SKIP() << "Xvfb is missing";
    TServers servers;
    ASSERT_TRUE(servers.Start()) << servers.Platform.Output() << servers.Web.Output();
    TProgram &platform = servers.Platform;
    player.Client = servers.StartClientOn(player.Xvfb.Display(), "newcomer", true);
    ASSERT_TRUE(player.Client->Started());
    player.X = XOpenDisplay(player.Xvfb.Display().c_str());
    ASSERT_NE(player.X, nullptr);
    const auto outputs = [&] { return "platform:\n" + platform.Output() + "\nclient:\n" + player.Client->Output(); };
    ASSERT_TRUE(player.LogIn("demo")) << outputs();

    const std::string guideTitle = kit::Utf8("游戏指引");
    const Window guide = player.WaitWindow(guideTitle);
    ASSERT_NE(guide, 0u) << outputs();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(player.X, guide, &attrs));
    EXPECT_EQ(attrs.width, 848);
    EXPECT_EQ(attrs.height, 616);
    // the page's blue once the engine has drawn it
    const bool drawn = kit::WaitUntil([&] {
        const unsigned long p = player.Pixel(guide, 20, 300);
        return p == 0x2B5F9E || !player.Running();
    }, 50);
    Screenshot(player.X, guide, 0, 0, 848, 616, "RunGuidePage");
    ASSERT_TRUE(drawn) << std::hex << player.Pixel(guide, 20, 300) << "\n" << outputs();

    // "进入高低牌练习场": the guide closes and the practice area opens
    player.Click(guide, 424, 335);
    EXPECT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, guideTitle).empty() || !player.Running(); }))
        << outputs();
    EXPECT_TRUE(kit::WaitUntil([&] {
        return platform.Output().find("card area 2031: user 10001 logs in") != std::string::npos || !player.Running();
    }, 20)) << outputs();
    // entering the room asks for a table rule once: Escape declines
    const std::string ruleTitle = kit::Utf8("规则设置");
    const Window rules = player.WaitWindow(ruleTitle);
    ASSERT_NE(rules, 0u) << outputs();
    player.PointAt(rules, 60, 10);
    PressKey(player.X, XK_Escape);
    ASSERT_TRUE(kit::WaitUntil([&] { return WindowsTitled(player.X, ruleTitle).empty(); })) << outputs();
    EXPECT_TRUE(player.Running()) << outputs();

    // the badge: 100 x 110 at 30 from the right and 60 from the bottom
    ASSERT_TRUE(XGetWindowAttributes(player.X, player.Main, &attrs));
    const int badgeLeft = attrs.width - 130, badgeTop = attrs.height - 170;
    const std::vector<unsigned long> first =
        Screenshot(player.X, player.Main, badgeLeft, badgeTop, 100, 110, "RunBadgeFirst");
    ASSERT_FALSE(first.empty());
    std::vector<unsigned long> later;
    const bool animates = kit::WaitUntil([&] {
        later = Screenshot(player.X, player.Main, badgeLeft, badgeTop, 100, 110, "RunBadgeLater");
        return (!later.empty() && later != first) || !player.Running();
    }, 20);
    EXPECT_TRUE(animates && player.Running()) << outputs();
    Screenshot(player.X, player.Main, 0, 0, attrs.width, attrs.height, "RunMainWindow");

    // a click on the badge's lower part shows the guide again
    player.Click(player.Main, badgeLeft + 50, badgeTop + 98);
    EXPECT_NE(player.WaitWindow(guideTitle), 0u) << outputs();

    player.Client->Signal(SIGTERM);
    EXPECT_EQ(player.Client->Wait(), 0) << outputs();
}

TEST(RunAsUser, WithoutADisplayTheClientSaysSo)
{
    kit::TempDir dir;
    const char *old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    TProgram client({GH_GAMEHALL_EXE, GH_DEMO_INSTALL_DIR}, dir.File("client.log"));
    const int code = client.Wait();
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(code, 1);
    EXPECT_NE(client.Output().find("no display"), std::string::npos) << client.Output();
}

TEST(RunAsUser, TheDemoWebServerAnswersEveryUrlOfTheDemoInstallation)
{
    kit::TempDir dir;
    TProgram web({GH_DEMO_WEB_SERVER_EXE, "--port", "0"}, dir.File("web.log"));
    ASSERT_TRUE(kit::WaitUntil([&] { return web.ListeningPort("port") > 0; })) << web.Output();
    const int port = web.ListeningPort("port");

    // Every key of the demo URL table names a page of the site.
    std::ifstream urls(std::string(GH_DEMO_INSTALL_DIR) + "/Urls.ini");
    std::string line;
    int keys = 0;
    while (std::getline(urls, line)) {
        const size_t slash = line.find("18080/");
        if (slash == std::string::npos)
            continue;
        std::string page = line.substr(slash + 5);
        while (!page.empty() && (page.back() == '\r' || page.back() == ' '))
            page.pop_back();
        ++keys;
        std::string body;
        EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page, body), web::THttpResult::Ok)
            << page;
        // The hall's version list is the update site's signed list.
        if (page.rfind("/update/", 0) == 0) {
            EXPECT_NE(body.find("[UnpackVersion]"), std::string::npos) << page;
            EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page + ".sig", body),
                      web::THttpResult::Ok);
            continue;
        }
        if (page == "/GetMsgCount") {
            // the message count: a number that changes from one fetch to the next
            std::string again;
            ASSERT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + page + "?UserID=10001", again),
                      web::THttpResult::Ok);
            EXPECT_FALSE(body.empty());
            EXPECT_EQ(body.find_first_not_of("0123456789"), std::string::npos) << body;
            EXPECT_EQ(again, std::to_string(std::stoi(body) + 1));
            continue;
        }
        if (page == "/TipsScript.ini") {
            // the tips: ini text with the three sections
            for (const char *section : {"[Public]", "[CardGame]", "[BattleGame]"})
                EXPECT_NE(body.find(section), std::string::npos) << section;
            continue;
        }
        EXPECT_NE(body.find("<html"), std::string::npos) << page;
    }
    // every key the client reads, the self-info panel's ten links among them;
    // the exchange service and the free-bean claim are the platform server's
    EXPECT_EQ(keys, 39);
    // Nothing outside the site folder is served.
    for (const char *path : {"/%2e%2e/CMakeLists.txt", "/..%2fCMakeLists.txt", "/no-such-page.html"}) {
        std::string body;
        EXPECT_EQ(web::HttpGetText("http://127.0.0.1:" + std::to_string(port) + path, body),
                  web::THttpResult::HttpStatus)
            << path;
    }
}

} // namespace
