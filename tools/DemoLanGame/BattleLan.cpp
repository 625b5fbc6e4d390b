// The demo LAN game (program BattleLan): copies of it on one LAN find each
// other by UDP broadcast on its LAN port and show who they see, by the
// address each datagram came from. Started from a battle room with the demo
// LAN hook, its broadcasts travel through the room's game server, so it
// shows the room's other players by their virtual addresses.
//
//   BattleLan [--port P] [--name NAME] [--headless] [--seconds N]
//
// Every second it broadcasts "BATTLELAN1 <instance> <name>"; a player not
// heard for five seconds is gone. Each change is a line on standard output
// ("seen 10.1.39.18 name", "gone ..."). With a display and without
// --headless it shows a window (closed by its close box or Escape); --seconds
// ends it after N seconds (0: never).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The socket binds this port and broadcasts to it, so two copies meet only when they run with the
// same port.
constexpr uint16_t DefaultPort = 28960;
constexpr int64_t BroadcastMs = 1000;
// Five broadcast periods: a few datagrams lost in a row don't drop a player from the list.
constexpr int64_t GoneMs = 5000;
constexpr const char *Magic = "BATTLELAN1";

// Reads the monotonic clock, so setting the system time can't make players vanish or end the run
// early. 12 s and 345678901 ns give 12345.
int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Another running copy, kept in FPeers under its instance text. LastHeard 0 marks an entry just
// created, which is how Receive tells a new player from a known one.
struct TPeer
{
    std::string Address;
    std::string Name;
    int64_t LastHeard = 0;
};

struct TOptions
{
    uint16_t Port = DefaultPort;
    std::string Name;
    bool Headless = false;
    int Seconds = 0;
};

// Options not given keep their defaults, and a repeated one keeps its last value. False on an
// unknown option, a missing value or a bad number; O may then be partly filled, and main stops
// with the usage line.
bool ParseArgs(int argc, char **argv, TOptions &O)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--headless") {
            O.Headless = true;
            continue;
        }
        // From here on an option needs a value, taken from the next argument; --headless is
        // handled above because it has none.
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        char *end = nullptr;
        if (a == "--port") {
            const unsigned long p = std::strtoul(v.c_str(), &end, 10);
            // *end is the first character strtoul didn't take, so "80x" is refused. The range is
            // checked before the cast, which would turn 65537 into 1.
            if (v.empty() || *end || p == 0 || p > 65535)
                return false;
            O.Port = static_cast<uint16_t>(p);
        } else if (a == "--seconds") {
            const long s = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || s < 0 || s > 86400)
                return false;
            O.Seconds = static_cast<int>(s);
        } else if (a == "--name") {
            O.Name = v;
        } else {
            return false;
        }
    }
    return true;
}

// Names go on one line of the datagram: no control characters.
std::string CleanName(std::string Name)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and become
    // '?', spoiling every UTF-8 name.
    for (char &c : Name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    // The limit counts bytes, not characters. With the 28 bytes in front of the name, a datagram
    // is at most 92 bytes.
    if (Name.size() > 64)
        Name.resize(64);
    return Name;
}

// Tells this copy from others, even on the same machine and address. If the random device can't be
// read in full, the process id in the upper half, mixed with the clock, takes its place.
uint64_t InstanceId()
{
    uint64_t id = 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (read(fd, &id, sizeof id) != sizeof id)
            id = 0;
        close(fd);
    }
    return id ? id : (uint64_t(getpid()) << 32) ^ uint64_t(NowMs());
}

// Announces this copy and keeps the list of the others heard. It uses the socket but doesn't own
// it: main opens, binds and closes it.
class TGame
{
public:
    TGame(const TOptions &O, int Socket) : FOptions(O), FSocket(Socket)
    {
        // Sixteen digits and the final zero. The padding to full width is what lets Receive find
        // the name at a fixed offset.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(InstanceId()));
        FInstance = hex;
    }

    void Broadcast()
    {
        const std::string text = std::string(Magic) + " " + FInstance + " " + FOptions.Name;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(FOptions.Port);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        // Without a LAN (or a hook) there is nobody to reach: not an error.
        sendto(FSocket, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

    // Reads what arrived; true when the list of players changed.
    bool Receive(int64_t Now)
    {
        bool changed = false;
        // At most 64 datagrams a call, so heavy traffic can't keep the main loop from its
        // broadcasts and window events; the rest wait for the next round.
        for (int i = 0; i < 64; ++i) {
            char buf[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // One byte of buf stays free for the zero written after the data. MSG_DONTWAIT makes
            // an empty socket end the loop instead of blocking.
            const ssize_t n = recvfrom(FSocket, buf, sizeof buf - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from),
                                       &len);
            if (n < 0)
                break;
            buf[n] = 0;
            const std::string text(buf, static_cast<size_t>(n));
            const size_t magicEnd = std::strlen(Magic);
            // With the 10 letters of Magic, the spaces must stand at 10 and 27, the instance at 11
            // to 26 and the name from 28. The size is tested before the two positions are read.
            if (text.compare(0, magicEnd, Magic) != 0 || text.size() < magicEnd + 18 || text[magicEnd] != ' ' ||
                text[magicEnd + 17] != ' ')
                continue;
            const std::string instance = text.substr(magicEnd + 1, 16);
            // A broadcast also comes back to its sender. The instance decides, not the address,
            // which another copy on this machine may share.
            if (instance == FInstance)
                continue;
            char ip[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            TPeer &p = FPeers[instance];
            const bool fresh = p.LastHeard == 0;
            p.Address = ip;
            // Cleaned again on arrival, since the sender may not have done so; a line break in a
            // name would split the "seen" line in two.
            p.Name = CleanName(text.substr(magicEnd + 18));
            p.LastHeard = Now;
            if (fresh) {
                std::printf("seen %s %s\n", p.Address.c_str(), p.Name.c_str());
                changed = true;
            }
        }
        // Runs on every call, even when nothing arrived, because silence is what removes a player.
        // erase returns the next entry, so the loop steps forward only when it keeps one.
        for (auto it = FPeers.begin(); it != FPeers.end();) {
            if (Now - it->second.LastHeard > GoneMs) {
                std::printf("gone %s %s\n", it->second.Address.c_str(), it->second.Name.c_str());
                it = FPeers.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        // Output to a pipe or file is buffered in blocks; without the flush a program reading it
        // would see the changes late.
        std::fflush(stdout);
        return changed;
    }

    // Builds the window's text anew from the current state. Players come in the order of their
    // instance texts, so a row doesn't jump when its player is heard again.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        const char *vaddr = std::getenv("GH_BATTLE_VADDR");
        out.push_back("LAN port " + std::to_string(FOptions.Port) + "   me: " + FOptions.Name +
                      (vaddr ? std::string(" (") + vaddr + ")" : std::string()));
        out.push_back(FPeers.empty() ? std::string("Looking for players on the LAN...")
                                     : "Players on the LAN: " + std::to_string(FPeers.size()));
        for (const auto &[id, p] : FPeers)
            out.push_back("  " + p.Address + "   " + p.Name);
        return out;
    }

private:
    TOptions FOptions;
    int FSocket;
    std::string FInstance;
    std::map<std::string, TPeer> FPeers;
};

// Owns the display connection and what is drawn through it. Without a successful Open, Draw must
// not be called, since it needs the display, the font and the drawing surface.
class TWindow
{
public:
    bool Open(const std::string &Title)
    {
        FDisplay = XOpenDisplay(nullptr);
        if (!FDisplay)
            return false;
        const int screen = DefaultScreen(FDisplay);
        FWindow = XCreateSimpleWindow(FDisplay, RootWindow(FDisplay, screen), 80, 80, 420, 220, 0,
                                      BlackPixel(FDisplay, screen), WhitePixel(FDisplay, screen));
        Xutf8SetWMProperties(FDisplay, FWindow, Title.c_str(), Title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
        FDelete = XInternAtom(FDisplay, "WM_DELETE_WINDOW", False);
        // Asks the window manager to send a message when the close box is used, which Events looks
        // for; otherwise the connection would be cut instead.
        XSetWMProtocols(FDisplay, FWindow, &FDelete, 1);
        // Selected before the window is mapped, so that the first Expose, which triggers drawing,
        // isn't missed.
        XSelectInput(FDisplay, FWindow, ExposureMask | KeyPressMask | StructureNotifyMask);
        FDraw = XftDrawCreate(FDisplay, FWindow, DefaultVisual(FDisplay, screen), DefaultColormap(FDisplay, screen));
        FFont = XftFontOpenName(FDisplay, screen, "WenQuanYi Micro Hei:pixelsize=15");
        if (!FFont)
            FFont = XftFontOpenName(FDisplay, screen, "sans:pixelsize=15");
        XftColorAllocName(FDisplay, DefaultVisual(FDisplay, screen), DefaultColormap(FDisplay, screen), "#202060",
                          &FColor);
        XMapWindow(FDisplay, FWindow);
        XFlush(FDisplay);
        return FDraw && FFont;
    }

    ~TWindow()
    {
        if (!FDisplay)
            return;
        // Font and drawing surface go before the window and the connection they depend on.
        if (FFont)
            XftFontClose(FDisplay, FFont);
        if (FDraw)
            XftDrawDestroy(FDraw);
        XDestroyWindow(FDisplay, FWindow);
        XCloseDisplay(FDisplay);
    }

    int Fd() const { return FDisplay ? ConnectionNumber(FDisplay) : -1; }

    // Serves the window's events; false once the player closed it.
    bool Events(bool &Redraw)
    {
        // XPending also reads what has arrived on the connection, so the loop empties the queue
        // and XNextEvent never blocks.
        while (FDisplay && XPending(FDisplay)) {
            XEvent e;
            XNextEvent(FDisplay, &e);
            // One uncovering can send several Expose events; count 0 marks the last, so the window
            // is redrawn once.
            if (e.type == Expose && e.xexpose.count == 0)
                Redraw = true;
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == FDelete)
                return false;
            if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_Escape)
                return false;
        }
        return true;
    }

    void Draw(const std::vector<std::string> &Lines)
    {
        XClearWindow(FDisplay, FWindow);
        // y is the text's baseline: 28, then 52, 76 and so on.
        int y = 28;
        for (const std::string &l : Lines) {
            XftDrawStringUtf8(FDraw, &FColor, FFont, 14, y, reinterpret_cast<const FcChar8 *>(l.data()),
                              static_cast<int>(l.size()));
            y += 24;
        }
        // The main loop sleeps in poll next, which doesn't send Xlib's buffered requests.
        XFlush(FDisplay);
    }

private:
    Display *FDisplay = nullptr;
    Window FWindow = 0;
    Atom FDelete = 0;
    XftDraw *FDraw = nullptr;
    XftFont *FFont = nullptr;
    XftColor FColor{};
};

} // namespace

int main(int argc, char **argv)
{
    TOptions options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: BattleLan [--port P] [--name NAME] [--headless] [--seconds N]\n");
        return 2;
    }
    if (options.Name.empty()) {
        const char *user = std::getenv("GH_BATTLE_USER");
        options.Name = user && *user ? user : "player";
    }
    // Must come before TGame copies the options: the name goes into each datagram as it is.
    options.Name = CleanName(options.Name);

    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::perror("BattleLan: socket");
        return 1;
    }
    const int on = 1;
    // Without this option the system refuses to send to the broadcast address.
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Set before bind, so that several copies on one machine can share the LAN port.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_port = htons(options.Port);
    self.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        std::perror("BattleLan: bind");
        return 1;
    }
    std::printf("listening on LAN port %u as %s\n", options.Port, options.Name.c_str());
    std::fflush(stdout);

    TGame game(options, s);
    TWindow window;
    // Open is tried only with a display named and no --headless. If it fails, the game goes on
    // with its output lines alone.
    const bool windowed = !options.Headless && std::getenv("DISPLAY") && window.Open("BattleLan - " + options.Name);
    const int64_t start = NowMs();
    // Due at once, so other players hear of this copy without waiting a second.
    int64_t nextBroadcast = start;
    bool redraw = true;
    for (;;) {
        const int64_t now = NowMs();
        if (options.Seconds && now - start >= int64_t(options.Seconds) * 1000)
            break;
        if (now >= nextBroadcast) {
            game.Broadcast();
            // Counted from now, not from the time it was due: after a long pause one broadcast
            // goes out, not a burst.
            nextBroadcast = now + BroadcastMs;
        }
        if (game.Receive(now))
            redraw = true;
        if (windowed) {
            if (!window.Events(redraw))
                break;
            if (redraw)
                window.Draw(game.Lines());
            redraw = false;
        }
        pollfd fds[2] = {{s, POLLIN, 0}, {window.Fd(), POLLIN, 0}};
        // Sleeps until the next broadcast but at most 250 ms, so the --seconds limit and silent
        // players are noticed soon. 400 ms left gives 250, and a broadcast already due gives 0.
        const int64_t wait = std::max<int64_t>(0, std::min<int64_t>(nextBroadcast - NowMs(), 250));
        poll(fds, windowed ? 2 : 1, static_cast<int>(wait));
    }
    close(s);
    return 0;
}
