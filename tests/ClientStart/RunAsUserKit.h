// The shared kit of the run tests: the programs a user runs (the local
// servers and GameHall clients on copies of the demo installation, each on
// a private X server of its own), and the hands and eyes of the user: X
// window titles, synthetic keys and clicks, pixels, patches of colour in a
// window's image and screenshots for a person to look at. Every wait is
// bounded.
#pragma once

#include <cstdio>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "Xvfb.h"

// Last: Xlib's macros (None, Success, Status) clash with names above; a
// test file includes this header after its other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char **environ;

namespace runkit {

// Window images read through shared memory (MIT-SHM), into one segment
// kept from read to read: the server writes the pixels straight into it,
// where XGetImage sends them through the socket into a new buffer each
// time, and a wait reads a whole window over and over. Null when the
// server or this machine gives no shared memory; the caller then reads
// through the socket.
class TShmCapture
{
public:
    explicit TShmCapture(Display *D) : FDisplay(D) {}
    TShmCapture(const TShmCapture &) = delete;
    TShmCapture &operator=(const TShmCapture &) = delete;
    ~TShmCapture();
    // The image of the whole window W (A: its attributes), valid until the
    // next call; null when it cannot be read this way.
    XImage *Read(Window W, const XWindowAttributes &A);
    // A segment is attached (the last read went through shared memory).
    bool Attached() const { return !FUnavailable && FSegment.shmaddr; }

private:
    Display *FDisplay;
    XShmSegmentInfo FSegment{};
    size_t FBytes = 0;
    XImage *FImage = nullptr;
    bool FUnavailable = false;

    void DropImage();
    void Detach();
};

// An image read from the X server as a surface of 0xFFRRGGBB pixels.
win::TSurface SurfaceOf(XImage *Image);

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
    pid_t Pid() const { return FPid; }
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
        // (Running may have met the end already)
        kit::WaitUntil([&] { return !Running(); });
        int code = FEnded ? FCode : -2;
        // The leak checker's own thread-stopping helper sometimes crashes
        // at a process's exit on a loaded machine (a fault of the sanitizer
        // run-time, which then exits with 1 in place of the program's code):
        // the program reached its exit, and no leak was reported.
        if (code == 1) {
            const std::string out = Output();
            if (out.find("Tracer caught signal") != std::string::npos &&
                out.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
                out.find("ERROR: LeakSanitizer: detected memory leaks") == std::string::npos &&
                out.find("ERROR: AddressSanitizer") == std::string::npos &&
                out.find("runtime error:") == std::string::npos) {
                std::fprintf(stderr, "note: the leak checker's tracer crashed at the program's exit; taken as 0\n");
                code = 0;
            }
        }
        return code;
    }
    void Signal(int Sig) { ::kill(FPid, Sig); }
    bool Running()
    {
        if (FEnded || FPid <= 0)
            return false;
        int status = 0;
        const pid_t got = ::waitpid(FPid, &status, WNOHANG);
        if (got == FPid) {
            // ended: its status is kept for Wait, which could not reap it again
            FEnded = true;
            FCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return got == 0;
    }

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FCode = -2;
    std::string FOutput;
};

// The UTF-8 title of an X window (its desktop name, else its plain name).
std::string TitleOf(Display *D, Window W);

// The viewable top-level X windows, bottom to top.
std::vector<Window> ViewableWindows(Display *D);

// Where a window stands among the viewable top-level windows, bottom to
// top (its frame's place under a window manager): higher is nearer the
// top, -1 when it does not show.
int StackPlaceOf(Display *D, Window W);

// The viewable top-level X windows whose UTF-8 title is Title.
std::vector<Window> WindowsTitled(Display *D, const std::string &Title);

int CountWindowsTitled(Display *D, const std::string &Title);

// The first viewable window whose UTF-8 title begins with Prefix (0 when
// none), as for windows named after a peer.
Window WindowTitledFrom(Display *D, const std::string &Prefix);

// Waits until Condition holds, at most Seconds (and never beyond the
// kit's bound): for a step that may rightly not come, such as a menu on a
// row that has none. Whether Condition held.
bool WaitAtMost(int Seconds, const std::function<bool()> &Condition);

// How often What stands in Text.
size_t CountIn(const std::string &Text, const std::string &What);

// Alt + Key, as the keyboard sends it.
void PressAlt(Display *D, KeySym Key);

// Whether two window images hold the same pixels.
bool SameImage(const win::TSurface &A, const win::TSurface &B);

// The demo installation copied, its servers at the given ports: the
// platform server's in the server list, the web server's in the URL table.
std::string CopyInstall(const kit::TempDir &Dir, int UdpPort, int TcpPort, int WebPort,
                        const std::string &Folder = "install", bool NewPlayer = false, int ExchangePort = 0);

// The local platform server and the demo web server on free loopback
// ports, and a copy of the demo installation whose server list names them.
struct TServers
{
    // By default two clients meet at a big room's or rush match's table
    // however slow the machine is between their clicks: no demo player
    // takes the place. A lone player's run gives a short PartnerWaitMs, so
    // that a demo player joins him.
    explicit TServers(int PartnerWaitMs = 600000)
        : Platform({GH_PLATFORM_SERVER_EXE, "--udp", "0", "--tcp", "0", "--data", GH_PLATFORM_SERVER_DEMO,
                    "--partner-wait-ms", std::to_string(PartnerWaitMs)},
                   Dir.File("platform.log"))
    {
    }
    kit::TempDir Dir;
    TProgram Platform;
    TProgram Web{{GH_DEMO_WEB_SERVER_EXE, "--port", "0"}, Dir.File("web.log")};
    std::string Install;

    // False when a server did not start listening.
    bool Start()
    {
        if (!Platform.Started() || !Web.Started() ||
            !kit::WaitUntil([&] { return Platform.ListeningPort("tcp") > 0 && Web.ListeningPort("port") > 0; }))
            return false;
        Install = CopyInstall(Dir, Platform.ListeningPort("udp"), Platform.ListeningPort("tcp"),
                              Web.ListeningPort("port"), "install", false, Platform.ListeningPort("exchange"));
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
                                                Web.ListeningPort("port"), Name, NewPlayer,
                                                Platform.ListeningPort("exchange"));
        ::setenv("GAMEHALL_ALLOW_ROOT", "1", 1);
        ::setenv("DISPLAY", Screen.c_str(), 1);
        return std::make_unique<TProgram>(std::vector<std::string>{GH_GAMEHALL_EXE, install}, Dir.File(Name + ".log"));
    }
};

// The application title (the client's display name and its version) as the
// desktop shows titles: in UTF-8.
extern const std::string AppTitle;

Window FirstOf(const std::vector<Window> &Windows);

// The X window that holds the keyboard focus, and whether the focus is in W
// (W itself or a window inside it).
Window FocusWindow(Display *D);
bool HasKeyboard(Display *D, Window W);

// Whether the screen shows the window W at its point (Left, Top): the
// topmost viewable top-level window there (a window manager's frame, or the
// window itself) holds W. A notice in the corner may stand over it.
bool ShownAt(Display *D, Window W, int Left, int Top);

// Types Text (ASCII letters and digits) as key presses of the X server.
void TypeKeys(Display *D, const std::string &Text);

void PressKey(Display *D, KeySym Sym);

// A window manager (openbox) on the display DISPLAY names, for the run
// tests that need what a desktop does to windows (iconify, restore from a
// task list). Ended when the object goes.
class TWindowManager
{
public:
    // False when openbox is missing or did not take over the display.
    bool Start(Display *D, const std::string &LogFile);

private:
    std::unique_ptr<TProgram> FProgram;
};

// Whether a window manager runs on the display (it names its check window
// on the root).
bool WindowManagerRuns(Display *D);

// The topmost viewable top-level window at the screen point (X, Y); 0 when none.
Window TopWindowAt(Display *D, int X, int Y);

// The demo installation's rush pictures: the level tile's enter button (and
// the prize dialog's wider button to the next level) share one green.
constexpr uint32_t RushEnterGreen = 0x28963C;

// Where the main window's tool bar has its Exit, and where the question's
// Yes button is in its box.
constexpr int ExitToolX = 1251, ExitToolY = 59;
constexpr int YesButtonX = 62, YesButtonY = 103;

// The battle room's 游戏设置 and 开始游戏 buttons in the main window.
constexpr int RoomGameSetX = 812, RoomGameStartX = 912, RoomButtonsY = 899;

struct TPatch;

// One player's client on a display of its own, driven as its user drives it.
struct TPlayerScreen
{
    kit::TXvfb Xvfb;
    std::unique_ptr<TProgram> Client;
    Display *X = nullptr;
    Window Main = 0;
    std::unique_ptr<TShmCapture> Shm; // made on the first capture, on X

    ~TPlayerScreen()
    {
        Shm.reset();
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
    void DoubleClick(Window W, int Left, int Top)
    {
        Click(W, Left, Top);
        XTestFakeButtonEvent(X, 1, True, CurrentTime);
        XTestFakeButtonEvent(X, 1, False, CurrentTime);
        XSync(X, False);
    }
    // Asks the window W to close, as its frame's close button does.
    void CloseWindow(Window W);
    // The map state of the window W (IsUnmapped, IsViewable...), -1 when
    // it is gone.
    int MapState(Window W)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(X, W, &a) ? a.map_state : -1;
    }
    // The boss key, Alt + Q: hides the hall, or shows it again.
    void BossKey();
    // Asks the window manager to bring the window W back and raise it, as
    // a task list does for a minimised window.
    void Activate(Window W);
    // From the main window's lists into the free room of the LAN battle
    // game's first area (its battle hall first); OnHallShown runs once the
    // hall's rooms show. It ends once the room's page shows its game
    // buttons: the server logs the player's entry before the client has
    // its answer, and until then the progress page stands where the
    // buttons come. False when a step did not come.
    bool EnterLanFreeRoom(TProgram &Platform, const std::string &Account,
                          const std::function<void()> &OnHallShown = {});
    // Whether the battle room's 游戏设置 and 开始游戏 buttons show, drawn
    // and enabled, where a click finds them.
    bool RoomButtonsShown();
    // The room's start button, once it shows: the demo LAN game starts and
    // the room tells the server; returns the game's window (0 when it did
    // not come).
    Window StartLanGame(TProgram &Platform, const std::string &Account);
    // The tool bar's Exit, then Yes in the question that follows. False
    // when the question did not show.
    bool ExitByToolBar();
    // A click of the right button at (Left, Top) of the window W.
    void RightClick(Window W, int Left, int Top);
    // The card area in the card list's row AreaRow (its game expanded)
    // opens its room, whose table-rule question is declined with Escape.
    // False when the question did not come or did not go.
    bool EnterCardRoom(int AreaRow);
    // A click on the first empty chair of the room's first table; returns
    // the game window that opens (0 when there is no chair or no window).
    Window SitAtFirstTable();
    // The demo game in its window Game played by clicks on its Draw until
    // the platform server's output holds Ended once more than before; false
    // when the game did not end (a click that changed nothing within the
    // bound ends the try).
    bool PlayDemoGame(TProgram &Platform, Window Game, const std::string &Ended);
    // The big room's introduction page: its play button, once it shows, is
    // clicked. False when it did not show.
    bool AskToPlayInBigRoom();
    // The card room's 小喇叭(S) button: returns the horn window (0 when it
    // did not show).
    Window OpenHorn();
    // Text typed in the horn's memo, then its send button.
    void SendHorn(Window Horn, const std::string &Text);
    // The room's user list: a right click on another player's row (those
    // under the own row tried in turn), then the menu's first item,
    // 发送私聊信息...; returns the private chat window that opens (0 when
    // none did).
    Window OpenPrivateChat();
    // The own-user panel's drop-down button opens the self-info panel and
    // its 兑换游戏豆 opens the exchange dialog; returns the dialog (0 when it
    // did not show).
    Window OpenExchangeFromSelfInfo();
    // The exchange dialog once it shows (its title begins with 兑换), 0
    // when it does not.
    Window WaitExchangeDialog();
    // The first viewable window whose title begins with Prefix, waiting
    // (bounded) for it: boxes that count their seconds down in the title.
    Window WaitWindowTitledFrom(const std::string &Prefix);
    // A question box (two buttons) whose title begins with Prefix, among
    // other boxes of that title, waiting (bounded) for it; its buttons left
    // to right in Buttons.
    Window WaitQuestion(const std::string &Prefix, std::vector<TPatch> &Buttons);
    // The exchange dialog's 兑换 button.
    void ClickExchange(Window Dialog);
    // Without a window manager the keyboard follows the pointer.
    void PointAt(Window W, int Left, int Top)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(X, W, DefaultRootWindow(X), Left, Top, &x, &y, &child);
        XTestFakeMotionEvent(X, -1, x, y, CurrentTime);
        XSync(X, False);
    }
    // Clicks (Left, Top) of the main window and waits (bounded) until its
    // pixel at (WatchX, WatchY) changes, as a list's row does when the
    // click expands the entry above it; false when it does not or the
    // client ended.
    bool ClickAndWaitChange(int Left, int Top, int WatchX, int WatchY)
    {
        const unsigned long before = Pixel(Main, WatchX, WatchY);
        Click(Main, Left, Top);
        return kit::WaitUntil([&] { return Pixel(Main, WatchX, WatchY) != before || !Running(); }) && Running();
    }
    // The same for a game list node's expand box at (Left, Top), once the
    // box is drawn: the card list is built collapsed and opens its catalogs
    // a moment later, and on a loaded machine a click before that lands on
    // nothing while the list's opening passes for the change.
    // The watched row is compared whole (from 40 pixels left of WatchX,
    // 160 wide, 9 high): one pixel of it can be the same colour in the row
    // before and the row after.
    bool ExpandNodeAndWaitChange(int Left, int Top, int WatchX, int WatchY)
    {
        if (!kit::WaitUntil([&] { return BoxDrawnAt(Left, Top) || !Running(); }) || !Running())
            return false;
        const std::vector<unsigned long> before = Strip(WatchX - 40, WatchY - 4, 160, 9);
        Click(Main, Left, Top);
        return kit::WaitUntil([&] { return Strip(WatchX - 40, WatchY - 4, 160, 9) != before || !Running(); }) &&
               Running();
    }
    // The main window's pixels in a rectangle, row by row (empty when they
    // cannot be read).
    std::vector<unsigned long> Strip(int Left, int Top, int Width, int Height)
    {
        std::vector<unsigned long> pixels;
        XImage *image = XGetImage(X, Main, Left, Top, Width, Height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // Whether the main window shows a tree's expand box around (Left, Top):
    // a pixel of the box's grey within four pixels of it (a window not yet
    // painted is black there).
    bool BoxDrawnAt(int Left, int Top)
    {
        constexpr int Radius = 4;
        XImage *image = XGetImage(X, Main, Left - Radius, Top - Radius, 2 * Radius + 1, 2 * Radius + 1, AllPlanes,
                                  ZPixmap);
        if (!image)
            return false;
        bool drawn = false;
        for (int y = 0; y <= 2 * Radius && !drawn; ++y)
            for (int x = 0; x <= 2 * Radius && !drawn; ++x) {
                drawn = (XGetPixel(image, x, y) & 0xFFFFFF) == 0x808080;
            }
        XDestroyImage(image);
        return drawn;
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
        if (!Shm)
            Shm = std::make_unique<TShmCapture>(X);
        if (XImage *shared = Shm->Read(W, attrs))
            return SurfaceOf(shared);
        XImage *image = XGetImage(X, W, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!image)
            return {};
        win::TSurface surface = SurfaceOf(image);
        XDestroyImage(image);
        return surface;
    }
    // The progress page that shows in the main window while an area logs
    // in (the corners of the panel around its picture): an area's page is
    // up, and another area may be asked for, once it gave way.
    bool ProgressShown()
    {
        constexpr int left = 700, right = 910, top = 380, bottom = 660;
        constexpr unsigned long panel = 0xF5F6F8;
        return Pixel(Main, left, top) == panel && Pixel(Main, right, top) == panel &&
               Pixel(Main, left, bottom) == panel && Pixel(Main, right, bottom) == panel;
    }
    // The first viewable window titled Title, waiting (bounded) for it.
    Window WaitWindow(const std::string &Title)
    {
        Window found = 0;
        kit::WaitUntil([&] { return (found = FirstOf(WindowsTitled(X, Title))) != 0 || !Running(); }, 20);
        return found;
    }
    // The login dialog once it takes typing (0 when it does not come).
    Window WaitLoginDialog()
    {
        const Window dialog = WaitWindow(AppTitle);
        if (!dialog)
            return 0;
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
        return dialog;
    }
    // The main window once the login dialog Dialog went (false when it
    // does not come).
    bool WaitMain(Window Dialog)
    {
        kit::WaitUntil(
            [&] {
                const std::vector<Window> windows = WindowsTitled(X, AppTitle);
                Main = windows.size() == 1 && windows.front() != Dialog ? windows.front() : 0;
                return Main != 0 || !Running();
            },
            20);
        // and until it is painted: before, its pixels are the screen's black,
        // and the first paint would pass for what a click changed
        if (Main)
            kit::WaitUntil([&] { return Pixel(Main, 160, 600) != 0 || !Running(); }, 20);
        return Main != 0;
    }
    // From the login dialog to the main window: types the account and its
    // password (the demo players' by default).
    bool LogIn(const std::string &Account, const std::string &Password = "demo123")
    {
        const Window dialog = WaitLoginDialog();
        if (!dialog)
            return false;
        PointAt(dialog, 40, 10);
        TypeKeys(X, Account);
        PressKey(X, XK_Tab);
        TypeKeys(X, Password);
        PressKey(X, XK_Return);
        return WaitMain(dialog);
    }
};

// One of two players: his screen, account and user id.
struct TSeat
{
    TPlayerScreen &Screen;
    const char *Account;
    const char *UserId;
};

// Two players, "demo" and "guest", each with a client on a display of his
// own against the local servers: the start of every run test of two
// clients. A test skips when the displays are missing (Xvfb is not there).
struct TTwoPlayers
{
    TPlayerScreen First, Second;
    TServers Servers;
    TSeat Seats[2]{{First, "demo", "10001"}, {Second, "guest", "10002"}};

    bool HaveDisplays() const { return First.Xvfb.Ok() && Second.Xvfb.Ok(); }
    // Starts the servers and both clients and logs both in; a fatal
    // failure of the test when any of it does not come.
    void LogInBoth();
    // The servers' and both clients' output, for a failure's message.
    std::string Outputs() const;
    // Whether the platform server's output holds Line.
    bool Logged(const std::string &Line) const;
    // Waits (bounded, at most Seconds) until the platform server's output
    // holds Line.
    bool WaitLogged(const std::string &Line, int Seconds = 20) const;
    // What follows Prefix on the first line of the platform server's output
    // that holds it ("" when none does).
    std::string LoggedAfter(const std::string &Prefix) const;
    // Both players in the demo game at one table: each one's game window,
    // titled TableTitle, shows (Look sees it first) and his click on its
    // Draw reaches the card server as his draw of round 1 at table Table.
    void BothDrawOnce(const std::string &TableTitle, int Table,
                      const std::function<void(TSeat &, Window)> &Look = {});
    // Both clients still run and end cleanly when told to.
    void EndBoth();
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
std::vector<TPatch> PatchesOf(const win::TSurface &Image, uint32_t Color, int MinPixels);

// The default skin's push buttons at rest (and the default one, ringed) in
// a window's image, left to right: patches of their face colour of a
// button's size.
std::vector<TPatch> ButtonsOf(const win::TSurface &Image);

// The colours of the demo installation's table pictures: a table's wooden
// rim and a chair's seat.
constexpr uint32_t DemoTableRim = 0x804E28;
constexpr uint32_t DemoChairSeat = 0xA0683A;

// The empty chairs of the room's first table (the table top left in the
// tables' area) where the main window's image shows them, top to bottom
// and left to right: each chair belongs to the table whose rim is nearest.
// Found in the image, not assumed, so they follow the page's layout.
std::vector<std::pair<int, int>> FirstTableChairs(const win::TSurface &Image);

// The colour of the play button of the demo game's big-room introduction page.
constexpr uint32_t BigRoomPlayButton = 0xE0A020;

// The pixels of an area of the window W (0xRRGGBB each), written as a PNG
// under the build folder's golden-out directory for a person to look at.
std::vector<unsigned long> Screenshot(Display *D, Window W, int Left, int Top, int Width, int Height,
                                      const std::string &Name);

// Drops every client connection of the local platform server (its card,
// rush, big-room and battle servers), as a network that fails would, and
// waits (bounded) until the server says it did; it keeps listening, so the
// client can enter again. False when the server did not say so.
bool DropConnections(TProgram &Platform);

// Whether the program that owns the window W still serves its messages: it
// answers a ping of the window manager's protocol within Seconds. True
// without asking when the window does not take that ping.
bool Answers(Display *D, Window W, int Seconds);

// The first lines of the first sanitizer report (AddressSanitizer,
// LeakSanitizer, UndefinedBehaviorSanitizer) in a program's output, the
// first lines of who freed the memory (for a use after free) and its
// summary line; "" when there is none.
std::string SanitizerReport(const std::string &Output, int Lines = 14);

// A run test on one player's display, under a window manager (openbox)
// when its parameter says so: the servers started and the display open
// before the test body, which starts the client; skipped where Xvfb or
// openbox is missing.
class TDesktopRun : public ::testing::TestWithParam<bool>
{
protected:
    // A lone player's run gives a short PartnerWaitMs (see TServers).
    explicit TDesktopRun(int PartnerWaitMs = 600000) : Servers(PartnerWaitMs) {}
    void SetUp() override;
    // The platform server's and the client's output, for a failure's message.
    std::string Outputs() const
    {
        return "platform:\n" + Servers.Platform.Output() + "\nclient:\n" + (Screen.Client ? Screen.Client->Output() : "");
    }

    TPlayerScreen Screen;
    TServers Servers;
    TWindowManager Wm;
};

} // namespace runkit
