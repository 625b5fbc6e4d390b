// The client as a user starts it, on a private X server:
//   StartToDialog: the time from starting the program GameHall on a copy of
//     the demo installation folder until the X server maps its first window
//     (the login dialog), against a reference program that starts and maps
//     one plain SDL window (this program itself, started with
//     --plain-window). Each round ends the client (the end of the session)
//     and waits for it outside the time. Goal: under 300 ms. The counter
//     program_cpu_ms is the processor time the started program used until
//     the map, which a loaded machine does not stretch as it does the wall
//     time.
//   MainWindowIdle: no reference; the local platform server and the demo
//     web server on free loopback ports, the demo account typed into the
//     login dialog, and once the main window is up and has settled, the
//     counters: the client's resident memory (rss_MB, goal under 100), how
//     often its interface thread wakes while nobody touches it
//     (wakeups_per_s, over 5 s), and whether a GL driver is mapped
//     (gl_driver); beside the resident figure, its parts (anon_MB,
//     file_MB, shmem_MB), the proportional figure (pss_MB) in the same
//     parts (pss_anon_MB, pss_file_MB, pss_shmem_MB), and the browser
//     engine's own processes (engine_processes, engine_pss_MB). With
//     GH_BENCH_SMAPS=FILE the client's memory map is written to FILE.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "InstallCopy.h"
#include "TestUtil.h"
#include "Xvfb.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char **environ;

namespace {

constexpr int MapWaitMs = 30000;
// The main window's pages and pictures load within this on a busy machine.
constexpr int SettleSeconds = 15;

kit::TXvfb &Display()
{
    static kit::TXvfb X;
    return X;
}

std::string SelfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

pid_t Start(const std::vector<std::string> &Args, const std::string &Output = "/dev/null")
{
    std::vector<char *> argv;
    for (const std::string &a : Args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a program as the session's end would (SIGTERM), then for sure.
void End(pid_t Pid)
{
    if (Pid <= 0)
        return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(Pid, &status, WNOHANG) == Pid)
            return;
        ::usleep(10000);
    }
    ::kill(Pid, SIGKILL);
    int status = 0;
    ::waitpid(Pid, &status, 0);
}

// Waits (bounded) for the X server to map a top-level window at least
// MinWidth wide; the window, or 0.
::Window WaitForMap(::Display *Dpy, int MinWidth = 0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(MapWaitMs);
    for (;;) {
        while (XPending(Dpy)) {
            XEvent e;
            XNextEvent(Dpy, &e);
            if (e.type != MapNotify || e.xmap.override_redirect)
                continue;
            XWindowAttributes a{};
            if (MinWidth == 0 || (XGetWindowAttributes(Dpy, e.xmap.window, &a) && a.width >= MinWidth))
                return e.xmap.window;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{ConnectionNumber(Dpy), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

// The user and system time a running process has used so far (ms).
double CpuMs(pid_t Pid)
{
    std::stringstream ss;
    ss << std::ifstream("/proc/" + std::to_string(Pid) + "/stat").rdbuf();
    const std::string stat = ss.str();
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // after the command: state and fields 4..13, then utime and stime (14, 15)
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        else if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

::Display *WatchMaps()
{
    ::Display *dpy = XOpenDisplay(nullptr);
    if (dpy) {
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XSync(dpy, True);
    }
    return dpy;
}

void Measure(benchmark::State &State, const std::vector<std::string> &Args)
{
    if (!Display().Ok()) {
        State.SkipWithError("no X server (Xvfb)");
        return;
    }
    ::Display *dpy = WatchMaps();
    if (!dpy) {
        State.SkipWithError("cannot open the X server");
        return;
    }
    double cpuMs = 0;
    for (auto _ : State) {
        const pid_t pid = Start(Args);
        const bool mapped = pid > 0 && WaitForMap(dpy) != 0;
        State.PauseTiming();
        // The program's own processor time up to the map (user and
        // system): on a machine shared with other work the wall time is
        // mostly waiting for a processor, this is not.
        cpuMs += CpuMs(pid);
        End(pid);
        XSync(dpy, True); // the unmaps of the round
        if (!mapped) {
            State.SkipWithError("no window was mapped");
            break;
        }
        State.ResumeTiming();
    }
    if (State.iterations() > 0)
        State.counters["program_cpu_ms"] = cpuMs / static_cast<double>(State.iterations());
    XCloseDisplay(dpy);
}

// A copy of the demo installation (the client keeps its lock and its key
// there), its servers at the given ports when given; the client runs as
// root only with the setting that allows it.
bool CopyInstall(const std::string &Folder, int UdpPort = 0, int TcpPort = 0, int WebPort = 0)
{
    const bool copied = kit::CopyDemoInstall(GH_DEMO_INSTALL, Folder);
    ::chmod(Folder.c_str(), 0755);
    if (!copied)
        return false;
    if (::geteuid() == 0)
        ::setenv("GAMEHALL_ALLOW_ROOT", "1", 1);
    // Up to date and with the guide off, the start goes straight to the
    // log-in and the main window, as a returning player's does.
    if (TcpPort != 0)
        kit::PointDemoInstall(GH_DEMO_INSTALL, Folder, UdpPort, TcpPort, WebPort);
    return true;
}

void StartToDialog_ours(benchmark::State &State)
{
    kit::TempDir dir;
    const std::string install = dir.Path() + "/install";
    if (!CopyInstall(install)) {
        State.SkipWithError("no demo installation folder");
        return;
    }
    Measure(State, {GH_GAMEHALL_EXE, install});
}

void StartToDialog_ref(benchmark::State &State)
{
    Measure(State, {SelfPath(), "--plain-window"});
}

// ---------------------------------------------------------------- the main window, idle

std::string ReadFile(const std::string &Path)
{
    std::stringstream ss;
    ss << std::ifstream(Path).rdbuf();
    return ss.str();
}

// The number after Key in a server's "listening" line, 0 until it is there.
int ListeningPort(const std::string &Log, const std::string &Key)
{
    const std::string out = ReadFile(Log);
    const size_t at = out.find(Key + "=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + Key.size() + 1);
}

// A field of a /proc status file (its first number).
long StatusField(const std::string &File, const std::string &Field)
{
    const std::string text = ReadFile(File);
    const size_t at = text.find("\n" + Field + ":");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + Field.size() + 2);
}

// A field of a process's summed memory map (kB), -1 when unreadable.
long RollupField(pid_t Pid, const std::string &Field)
{
    const std::string text = ReadFile("/proc/" + std::to_string(Pid) + "/smaps_rollup");
    const size_t at = text.find("\n" + Field + ":");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + Field.size() + 2);
}

// The processes whose parent is Pid.
std::vector<pid_t> ChildrenOf(pid_t Pid)
{
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // the parent is the second field after the command's closing parenthesis
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == Pid)
            out.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return out;
}

// Whether the window's pixel at (X, Y) is the skin's blue (an enabled
// default button).
bool IsBlue(::Display *D, ::Window W, int X, int Y)
{
    XImage *image = XGetImage(D, W, X, Y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const unsigned red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
    return blue > 150 && red < 100;
}

void TypeKeys(::Display *D, const std::string &Text)
{
    for (char ch : Text) {
        const KeyCode code = XKeysymToKeycode(D, XStringToKeysym(std::string(1, ch).c_str()));
        XTestFakeKeyEvent(D, code, True, CurrentTime);
        XTestFakeKeyEvent(D, code, False, CurrentTime);
    }
    XFlush(D);
}

void PressKey(::Display *D, KeySym Sym)
{
    const KeyCode code = XKeysymToKeycode(D, Sym);
    XTestFakeKeyEvent(D, code, True, CurrentTime);
    XTestFakeKeyEvent(D, code, False, CurrentTime);
    XFlush(D);
}

void MainWindowIdle(benchmark::State &State)
{
    if (!Display().Ok()) {
        State.SkipWithError("no X server (Xvfb)");
        return;
    }
    kit::TempDir dir;
    const std::string platformLog = dir.Path() + "/platform.log", webLog = dir.Path() + "/web.log";
    const pid_t platform = Start({GH_PLATFORM_SERVER_EXE, "--udp", "0", "--tcp", "0", "--data", GH_PLATFORM_SERVER_DEMO},
                                 platformLog);
    const pid_t web = Start({GH_DEMO_WEB_SERVER_EXE, "--port", "0"}, webLog);
    int tcp = 0, udp = 0, http = 0;
    for (int i = 0; i < 1000 && !(tcp && http); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tcp = ListeningPort(platformLog, "tcp");
        udp = ListeningPort(platformLog, "udp");
        http = ListeningPort(webLog, "port");
    }
    const std::string install = dir.Path() + "/install";
    ::Display *dpy = WatchMaps();
    pid_t client = -1;
    for (auto _ : State) {
        if (!tcp || !http || !dpy || !CopyInstall(install, udp, tcp, http)) {
            State.SkipWithError("the servers did not start");
            break;
        }
        client = Start({GH_GAMEHALL_EXE, install}, dir.Path() + "/client.log");
        const ::Window dialog = client > 0 ? WaitForMap(dpy) : 0;
        if (!dialog) {
            State.SkipWithError("no login dialog");
            break;
        }
        // The hall's self-update runs first: the login button turns from
        // grey to blue when it is done (typed before, Return would reach the
        // focused exit button).
        bool ready = false;
        for (int i = 0; i < 600 && !ready; ++i) {
            ready = IsBlue(dpy, dialog, 150, 250);
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            State.SkipWithError("the login button never became ready");
            break;
        }
        // the account box has the focus; the keyboard follows the pointer
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(dpy, dialog, DefaultRootWindow(dpy), 40, 10, &x, &y, &child);
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TypeKeys(dpy, "demo");
        PressKey(dpy, XK_Tab);
        TypeKeys(dpy, "demo123");
        PressKey(dpy, XK_Return);
        if (!WaitForMap(dpy, 1024)) {
            State.SkipWithError("no main window");
            break;
        }
        // the pages and pictures of the main window load, then nothing moves
        XTestFakeMotionEvent(dpy, -1, 1279, 1023, CurrentTime);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::seconds(SettleSeconds));
        const std::string task = "/proc/" + std::to_string(client) + "/task/" + std::to_string(client) + "/status";
        const long before = StatusField(task, "voluntary_ctxt_switches") + StatusField(task, "nonvoluntary_ctxt_switches");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const long after = StatusField(task, "voluntary_ctxt_switches") + StatusField(task, "nonvoluntary_ctxt_switches");
        const std::string proc = "/proc/" + std::to_string(client);
        const long rssKb = StatusField(proc + "/status", "VmRSS");
        const std::string maps = ReadFile(proc + "/maps");
        State.counters["rss_MB"] = static_cast<double>(rssKb) / 1024.0;
        // Where it goes: the program's own allocations and pictures, the
        // libraries' and fonts' pages (shared with other programs), shared
        // memory with the X server; and the proportional figure, which
        // counts a page shared with the engine's processes in part only.
        State.counters["anon_MB"] = static_cast<double>(StatusField(proc + "/status", "RssAnon")) / 1024.0;
        State.counters["file_MB"] = static_cast<double>(StatusField(proc + "/status", "RssFile")) / 1024.0;
        State.counters["shmem_MB"] = static_cast<double>(StatusField(proc + "/status", "RssShmem")) / 1024.0;
        State.counters["pss_MB"] = static_cast<double>(RollupField(client, "Pss")) / 1024.0;
        // the proportional figure in the same parts
        State.counters["pss_anon_MB"] = static_cast<double>(RollupField(client, "Pss_Anon")) / 1024.0;
        State.counters["pss_file_MB"] = static_cast<double>(RollupField(client, "Pss_File")) / 1024.0;
        State.counters["pss_shmem_MB"] = static_cast<double>(RollupField(client, "Pss_Shmem")) / 1024.0;
        // GH_BENCH_SMAPS=FILE keeps the client's whole memory map, mapping
        // by mapping, for a closer look at where the figures come from.
        if (const char *keep = std::getenv("GH_BENCH_SMAPS"))
            std::ofstream(keep) << ReadFile(proc + "/smaps");
        // The browser engine's own processes (pages and network), apart.
        long enginePss = 0;
        int engines = 0;
        for (pid_t child : ChildrenOf(client)) {
            enginePss += RollupField(child, "Pss");
            ++engines;
        }
        State.counters["engine_processes"] = engines;
        State.counters["engine_pss_MB"] = static_cast<double>(enginePss) / 1024.0;
        State.counters["wakeups_per_s"] = static_cast<double>(after - before) / 5.0;
        // a GL driver (the GL libraries the engine links only dispatch to one)
        bool driver = false;
        for (const char *name : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libgallium", "libLLVM"})
            driver = driver || maps.find(name) != std::string::npos;
        State.counters["gl_driver"] = driver ? 1 : 0;
        End(client);
        client = -1;
    }
    End(client);
    if (dpy)
        XCloseDisplay(dpy);
    End(web);
    End(platform);
}

// The reference program: one plain SDL window on the screen until SIGTERM.
int PlainWindow()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window *w = SDL_CreateWindow("", 100, 100, 360, 270, SDL_WINDOW_BORDERLESS);
    if (!w)
        return 1;
    SDL_Surface *s = SDL_GetWindowSurface(w);
    SDL_FillRect(s, nullptr, 0x336699u);
    SDL_UpdateWindowSurface(w);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

} // namespace

BENCHMARK(StartToDialog_ours)->Name("StartToDialog/ours")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartToDialog_ref)->Name("StartToDialog/ref")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MainWindowIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--plain-window") == 0)
        return PlainWindow();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ghbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
