// The hall's self-update as a player sees it before he logs in: the login
// dialog's status line names each download and counts its bytes as they
// come, and the hall comes back updated; what he types while the check
// runs neither quits nor keeps him from logging in. The demo web server
// serves an update site of the test's own; a loopback proxy in front of it
// holds back the answers of the version list and of the package (and of
// the advertisement, where the typing needs it) and hands their
// bytes on in steps; after each step the test reads the line off the
// screen (its ink against the text drawn in the dialog's font) until it
// says what has come. No step waits for time: each waits, bounded, for what
// the client draws. It runs with and without a window manager; without
// Xvfb (or openbox, for that variant) it is skipped.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "BaseFrm.h"
#include "GoldenImage.h"
#include "Pump.h"
#include "TestUtil.h"
#include "UpdateSite.h"
#include "Xvfb.h"
#include "maker/Quillet.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "vcl/Graphics.h"

// Last: it brings in Xlib, whose macros (None, Success, Status) clash with
// names above.
#include "RunAsUserKit.h"

namespace {

using namespace runkit;

// A loopback HTTP proxy in front of one server. The answer to a request
// whose path ends with one of the gated endings is read whole from the
// server and held: the test lets its bytes go to the client in steps.
// Every other request passes at once. Each wait in it is bounded by its
// stop, which the destructor gives.
class TGatedProxy
{
public:
    struct THeld
    {
        std::string Target;
        size_t HeadBytes = 0; // the status line and headers, with their blank line
        size_t BodyBytes = 0;
    };

    explicit TGatedProxy(std::vector<std::string> GatedEndings) : FGated(std::move(GatedEndings))
    {
        FListen = kit::ListenOnLoopback(16, FPort);
        if (FListen < 0)
            return;
        FAcceptor = std::thread([this] { Accept(); });
    }
    ~TGatedProxy()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        if (FAcceptor.joinable())
            FAcceptor.join();
        for (std::thread &t : FConnections)
            t.join();
        if (FListen >= 0)
            ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // The targets of every request so far, a line each, for a failure's
    // message.
    std::string Requests()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FRequests;
    }
    // The server it stands in front of; set before the first request.
    void SetUpstream(int Port) { FUpstreamPort = Port; }

    // The next held answer, in the order its request came, once it is whole
    // (waiting, bounded, for it); false when none came.
    bool NextHeld(THeld &Held)
    {
        std::unique_lock<std::mutex> g(FLock);
        const bool came = FChanged.wait_for(g, std::chrono::seconds(kit::WaitBoundSeconds()),
                                            [&] { return FNext < FAnswers.size() && FAnswers[FNext]->Whole; });
        if (!came)
            return false;
        const TAnswer &answer = *FAnswers[FNext++];
        Held = {answer.Target, answer.Head, answer.Bytes.size() - answer.Head};
        return true;
    }
    // Lets the first Bytes bytes of the held answer to Target go.
    void Release(const std::string &Target, size_t Bytes)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            for (const std::shared_ptr<TAnswer> &answer : FAnswers)
                if (answer->Target == Target)
                    answer->Allowed = std::max(answer->Allowed, Bytes);
        }
        FChanged.notify_all();
    }

private:
    struct TAnswer
    {
        std::string Target;
        std::string Bytes;
        size_t Head = 0;
        bool Whole = false;
        size_t Allowed = 0;
    };

    bool Stopping()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FStop;
    }
    // Waits (in steps of 100 ms, until the stop) for Fd to be readable.
    bool Readable(int Fd)
    {
        while (!Stopping()) {
            pollfd p{Fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 100);
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
        return false;
    }
    static bool SendAll(int Fd, const char *Data, size_t Size)
    {
        while (Size > 0) {
            const ssize_t n = ::send(Fd, Data, Size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            Data += n;
            Size -= static_cast<size_t>(n);
        }
        return true;
    }
    void Accept()
    {
        while (Readable(FListen)) {
            const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> g(FLock);
            FConnections.emplace_back([this, client] {
                Serve(client);
                ::close(client);
            });
        }
    }
    int ConnectUpstream() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FUpstreamPort.load()));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    bool Gated(const std::string &Target) const
    {
        const std::string path = Target.substr(0, Target.find('?'));
        return std::any_of(FGated.begin(), FGated.end(), [&](const std::string &e) {
            return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
        });
    }
    void Serve(int Client)
    {
        // the request's head, for its target
        std::string request;
        char buffer[16384];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && Readable(Client)) {
            const ssize_t n = ::recv(Client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
        }
        const size_t from = request.find(' '), to = from == std::string::npos ? from : request.find(' ', from + 1);
        if (to == std::string::npos)
            return;
        const std::string target = request.substr(from + 1, to - from - 1);
        {
            std::lock_guard<std::mutex> g(FLock);
            FRequests += target + "\n";
        }
        const int upstream = ConnectUpstream();
        if (upstream < 0)
            return;
        if (!SendAll(upstream, request.data(), request.size())) {
            ::close(upstream);
            return;
        }
        if (Gated(target))
            Hold(Client, upstream, target);
        else
            Relay(Client, upstream);
        ::close(upstream);
    }
    // The server's whole answer (it closes after it), then its bytes to the
    // client as the test lets them go.
    void Hold(int Client, int Upstream, const std::string &Target)
    {
        auto answer = std::make_shared<TAnswer>();
        answer->Target = Target;
        {
            std::lock_guard<std::mutex> g(FLock);
            FAnswers.push_back(answer);
        }
        std::string bytes;
        char buffer[16384];
        while (Readable(Upstream)) {
            const ssize_t n = ::recv(Upstream, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        const size_t head = bytes.find("\r\n\r\n");
        {
            std::lock_guard<std::mutex> g(FLock);
            answer->Bytes = bytes;
            answer->Head = head == std::string::npos ? bytes.size() : head + 4;
            answer->Whole = true;
        }
        FChanged.notify_all();
        size_t sent = 0;
        while (sent < bytes.size()) {
            size_t allowed = 0;
            {
                std::unique_lock<std::mutex> g(FLock);
                FChanged.wait(g, [&] { return FStop || answer->Allowed > sent; });
                if (FStop)
                    return;
                allowed = std::min(answer->Allowed, bytes.size());
            }
            if (!SendAll(Client, bytes.data() + sent, allowed - sent))
                return;
            sent = allowed;
        }
    }
    void Relay(int Client, int Upstream)
    {
        bool clientOpen = true, upstreamOpen = true;
        char buffer[16384];
        while (upstreamOpen && !Stopping()) {
            pollfd p[2] = {{Client, static_cast<short>(clientOpen ? POLLIN : 0), 0}, {Upstream, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(Client, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(Upstream, buffer, static_cast<size_t>(n))) {
                    clientOpen = false;
                    ::shutdown(Upstream, SHUT_WR);
                }
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(Upstream, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(Client, buffer, static_cast<size_t>(n)))
                    upstreamOpen = false;
            }
        }
    }

    std::atomic<int> FUpstreamPort{0};
    const std::vector<std::string> FGated;
    int FListen = -1;
    uint16_t FPort = 0;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStop = false;
    std::string FRequests;
    std::vector<std::shared_ptr<TAnswer>> FAnswers;
    size_t FNext = 0;
    std::thread FAcceptor;
    std::vector<std::thread> FConnections;
};

// The demo's hall update from version 1 to 2 as a site of the test's own,
// its addresses on the proxy at Port: the version list signed with a new
// key, whose public half goes into the installation Install, the
// installed unpacker (so that only the package is fetched), and the step
// and full packages. The installation goes back to hall version 1, as the
// demo's is built (the run tests' copies are at 2, so that they skip the
// update). False when a file could not be made.
bool MakeUpdateSite(const std::string &Site, const std::string &Install, int Port)
{
    std::string privateKey, publicKey;
    const std::string unpacker = kit::ReadAll(Install + "/Pallor");
    if (unpacker.empty() || !maker::GenerateUpdateKeyPair(privateKey, publicKey))
        return false;
    const std::string base = "http://127.0.0.1:" + std::to_string(Port) + "/update/";
    const std::string package =
        maker::BuildPackage({{"Notes/Hall2.txt", 0644, "Version 2 of the hall.\n"}}, {{"LobbyStamp.dll", 2}});
    updatesite::THallList list;
    list.Unpacker = {1, base + "Pallor", unpacker};
    list.Full = {2, base + "Full.upd", package};
    list.Steps = {{1, base + "Step1.upd", package}};
    return updatesite::WriteFile(Site + "/Pallor", unpacker) && updatesite::WriteFile(Site + "/Full.upd", package) &&
           updatesite::WriteFile(Site + "/Step1.upd", package) &&
           updatesite::WriteSigned(Site + "/Upgrade.ini", list.Text(), privateKey) &&
           updatesite::WriteFile(Install + "/" + maker::UpdateKeyFileName, maker::BytesToHex(publicKey) + "\n") &&
           maker::WriteVersionFile(Install + "/LobbyStamp.dll", 1, 1) == maker::qltOk;
}

// Where the login dialog's status line lies in its window: a band around
// the line's label, clear of the check boxes above it and the buttons
// below.
constexpr int BandLeft = 10, BandTop = 212, BandWidth = 324, BandHeight = 24;
// The dialog's 退出 button.
constexpr int ExitButtonX = 285, ExitButtonY = 259;

// How dark each pixel of Image is against its background (its top-left
// pixel), row by row: 0 for the background, 1 for its darkest pixel. The
// text's own colour (the skin gives it) drops out; what is left is where
// the glyphs cover the band and how much.
std::vector<float> Darkness(const win::TSurface &Image)
{
    std::vector<float> dark(static_cast<size_t>(Image.Width()) * Image.Height(), 0.0f);
    if (Image.Empty())
        return dark;
    const auto green = [](win::TPixel P) { return static_cast<int>((P >> 8) & 0xFF); };
    const int background = green(Image.Row(0)[0]);
    int darkest = background;
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x)
            darkest = std::min(darkest, green(Image.Row(y)[x]));
    if (darkest == background)
        return dark;
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x)
            dark[static_cast<size_t>(y) * Image.Width() + x] =
                static_cast<float>(background - green(Image.Row(y)[x])) / static_cast<float>(background - darkest);
    return dark;
}

// Whether Band (from the screen) shows what Wanted (drawn here, as large)
// shows, moved by at most Slack pixels either way: nowhere does their
// darkness differ by more than a tenth. Another text differs by whole
// glyph strokes.
bool ShowsAlike(const win::TSurface &Band, const win::TSurface &Wanted, int Slack)
{
    if (Band.Width() != Wanted.Width() || Band.Height() != Wanted.Height())
        return false;
    const int w = Band.Width(), h = Band.Height();
    const std::vector<float> shown = Darkness(Band), wanted = Darkness(Wanted);
    for (int dy = -Slack; dy <= Slack; ++dy)
        for (int dx = -Slack; dx <= Slack; ++dx) {
            bool alike = true;
            for (int y = 0; y < h && alike; ++y)
                for (int x = 0; x < w && alike; ++x) {
                    const int wx = x - dx, wy = y - dy;
                    const float want =
                        wx >= 0 && wx < w && wy >= 0 && wy < h ? wanted[static_cast<size_t>(wy) * w + wx] : 0.0f;
                    alike = std::abs(shown[static_cast<size_t>(y) * w + x] - want) <= 0.1f;
                }
            if (alike)
                return true;
        }
    return false;
}

// The status band as the screen shows it.
win::TSurface StatusBand(TPlayerScreen &Screen, Window Dialog)
{
    const win::TSurface whole = Screen.Capture(Dialog);
    if (whole.Width() < BandLeft + BandWidth || whole.Height() < BandTop + BandHeight)
        return {};
    win::TSurface band(BandWidth, BandHeight);
    for (int y = 0; y < BandHeight; ++y)
        std::copy(whole.Row(BandTop + y) + BandLeft, whole.Row(BandTop + y) + BandLeft + BandWidth, band.Row(y));
    return band;
}

// Text (GBK, as this program's literals are) as the dialog draws its
// labels, in its design font and the window text's black on Background
// (0xRRGGBB, the band's colour).
win::TSurface DrawnText(const std::string &Text, win::TPixel Background)
{
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf32bit);
    bitmap.SetSize(BandWidth, BandHeight);
    vcl::TCanvas *canvas = bitmap.Canvas();
    const win::TPixel rgb = Background & 0xFFFFFF;
    canvas->Brush()->SetColor(vcl::TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)));
    canvas->FillRect(vcl::TRect(0, 0, BandWidth, BandHeight));
    SetDesignFont(canvas->Font());
    canvas->Font()->SetColor(vcl::clWindowText);
    canvas->Brush()->SetStyle(vcl::bsClear);
    canvas->TextOut(4, 4, Text);
    win::TSurface surface(BandWidth, BandHeight);
    for (int y = 0; y < BandHeight; ++y) {
        const auto *row = static_cast<const win::TPixel *>(bitmap.ScanLine(y));
        for (int x = 0; x < BandWidth; ++x)
            surface.Row(y)[x] = 0xFF000000u | (row[x] & 0xFFFFFF);
    }
    return surface;
}

// Whether the status line of the dialog Dialog reads Text, waiting
// (bounded) until it does or its client (Alive tells) has ended; what it
// read last goes to the build folder's golden-out directory as Name for a
// person to look at.
bool WaitStatusReads(TPlayerScreen &Screen, Window Dialog, const std::function<bool()> &Alive, const std::string &Text,
                     const std::string &Name)
{
    win::TSurface band, wanted;
    const bool reads = kit::WaitUntil(
                           [&] {
                               band = StatusBand(Screen, Dialog);
                               if (band.Empty() || !Alive())
                                   return !Alive();
                               wanted = DrawnText(Text, band.Row(0)[0]);
                               return ShowsAlike(band, wanted, 6);
                           },
                           20) &&
                       Alive();
    kit::WritePng(kit::GoldenOutDir() + "/" + Name + ".png", band);
    if (!reads)
        kit::WritePng(kit::GoldenOutDir() + "/" + Name + "-wanted.png", wanted);
    return reads;
}

// Whether the process Pid has ended (a zombie that nobody reaps counts).
bool Ended(pid_t Pid)
{
    const std::string stat = kit::ReadAll("/proc/" + std::to_string(Pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 1, 3, " Z ") == 0;
}

// The hall that the unpacker started again on the installation Install
// (the program, then the installation, as the first was run), other than
// Not; 0 when none runs.
pid_t RestartedHall(const std::string &Install, pid_t Not)
{
    const std::string program = std::filesystem::canonical(GH_GAMEHALL_EXE).string();
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        std::error_code unreadable;
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        if (pid == Not || unreadable || exe != program || Ended(pid))
            continue;
        const std::string cmdline = kit::ReadAll(entry.path().string() + "/cmdline");
        const size_t first = cmdline.find('\0');
        if (first != std::string::npos && cmdline.compare(first + 1, std::string::npos, Install + '\0') == 0)
            return pid;
    }
    return 0;
}

// Parameter: whether a window manager (openbox) runs on the display.
class RunAsUserSelfUpdate : public TDesktopRun
{
protected:
    // A copy of the installation (Folder) whose addresses are all on Proxy,
    // the update site behind it served by a web server of the test's own
    // (Web), and the client started on it. AtListsVersion: the hall is
    // already at the list's version, so there is nothing to install.
    void StartGatedClient(TGatedProxy &Proxy, const std::string &Folder, bool AtListsVersion)
    {
        ASSERT_GT(Proxy.Port(), 0);
        Install = CopyInstall(Servers.Dir, Servers.Platform.ListeningPort("udp"), Servers.Platform.ListeningPort("tcp"),
                              Proxy.Port(), Folder, false, Servers.Platform.ListeningPort("exchange"));
        const std::string site = Servers.Dir.File("site");
        ASSERT_TRUE(MakeUpdateSite(site, Install, Proxy.Port()));
        if (AtListsVersion) {
            ASSERT_EQ(maker::WriteVersionFile(Install + "/LobbyStamp.dll", 2, 1), maker::qltOk);
        }
        Web = std::make_unique<TProgram>(std::vector<std::string>{GH_DEMO_WEB_SERVER_EXE, "--port", "0",
                                                                  "--update-site", site},
                                         Servers.Dir.File("site-web.log"));
        ASSERT_TRUE(kit::WaitUntil([&] { return Web->ListeningPort("port") > 0; })) << Web->Output();
        Proxy.SetUpstream(Web->ListeningPort("port"));
        ::setenv("GAMEHALL_ALLOW_ROOT", "1", 1);
        Screen.Client = std::make_unique<TProgram>(std::vector<std::string>{GH_GAMEHALL_EXE, Install},
                                                   Servers.Dir.File("client.log"));
        ASSERT_TRUE(Screen.Client->Started());
    }
    std::string Install;
    std::unique_ptr<TProgram> Web;
};

TEST_P(RunAsUserSelfUpdate, TheStatusLineNamesEachDownloadAndCountsItsBytes)
{
    // Every address of the installation is on the proxy, and so are those
    // of the update site a web server of the test's own serves: the version
    // list and the package are held, the list's signature and the dialog's
    // advertisement pass.
    TGatedProxy proxy({"/Upgrade.ini", ".upd"});
    ASSERT_NO_FATAL_FAILURE(StartGatedClient(proxy, "gated", false));
    const pid_t first = Screen.Client->Pid();
    const auto alive = [&] { return Screen.Client->Running(); };
    const auto outputs = [&] {
        return "requests:\n" + proxy.Requests() + "web:\n" + Web->Output() + "\nclient:\n" + Screen.Client->Output();
    };
    const Window dialog = Screen.WaitWindow(AppTitle);
    ASSERT_NE(dialog, 0u) << outputs();

    struct TDownload
    {
        const char *Ending;
        const char *Name;
    };
    for (const TDownload &download :
         {TDownload{"/Upgrade.ini", "正在下载升级列表"}, TDownload{".upd", "正在下载升级包"}}) {
        SCOPED_TRACE(kit::Utf8(download.Name));
        TGatedProxy::THeld held;
        if (!proxy.NextHeld(held)) {
            kit::WritePng(kit::GoldenOutDir() + "/run-self-update-no-download.png", Screen.Capture(dialog));
            FAIL() << "no download came; the dialog is in run-self-update-no-download.png\n" << outputs();
        }
        EXPECT_TRUE(held.Target.ends_with(download.Ending)) << held.Target;
        ASSERT_GT(held.BodyBytes, 3u);
        const std::string name = download.Name;
        const std::string step = std::string(GetParam() ? "run-self-update-wm-" : "run-self-update-") +
                                 (held.Target.ends_with(".upd") ? "package" : "list");
        const std::string size = std::to_string(held.BodyBytes);
        // Before its answer the download is named without counts: nothing
        // is known of its size.
        EXPECT_TRUE(WaitStatusReads(Screen, dialog, alive, name + "...", step + "-1-asked")) << outputs();
        // The head gives the size.
        proxy.Release(held.Target, held.HeadBytes);
        EXPECT_TRUE(WaitStatusReads(Screen, dialog, alive, name + "(0/" + size + ")...", step + "-2-head"))
            << outputs();
        // Each part counts.
        for (const size_t part : {held.BodyBytes / 3, 2 * held.BodyBytes / 3}) {
            proxy.Release(held.Target, held.HeadBytes + part);
            EXPECT_TRUE(WaitStatusReads(Screen, dialog, alive, name + "(" + std::to_string(part) + "/" + size + ")...",
                                        step + "-3-part"))
                << outputs();
        }
        proxy.Release(held.Target, held.HeadBytes + held.BodyBytes);
    }
    // The package in place, the hall quits for the unpacker, which starts
    // it again. The hall asks for the list once more and finds nothing
    // newer; the line asks for the account.
    EXPECT_EQ(Screen.Client->Wait(), 0) << outputs();
    pid_t again = 0;
    ASSERT_TRUE(kit::WaitUntil([&] { return (again = RestartedHall(Install, first)) != 0; }, 20)) << outputs();
    // ended with the test whatever happens to it
    const std::unique_ptr<pid_t, void (*)(pid_t *)> endAgain(&again, [](pid_t *Pid) {
        if (!Ended(*Pid))
            ::kill(*Pid, SIGKILL);
    });
    const auto againAlive = [&] { return !Ended(again); };
    EXPECT_TRUE(kit::WaitUntil([&] { return std::filesystem::exists(Install + "/Notes/Hall2.txt"); }));
    TGatedProxy::THeld list;
    ASSERT_TRUE(proxy.NextHeld(list)) << outputs();
    EXPECT_TRUE(list.Target.ends_with("/Upgrade.ini")) << list.Target;
    proxy.Release(list.Target, list.HeadBytes + list.BodyBytes);
    // (the first hall's windows went with it; the new one's may even reuse
    // an id of theirs)
    Window restarted = 0;
    ASSERT_TRUE(kit::WaitUntil(
        [&] {
            restarted = FirstOf(WindowsTitled(Screen.X, AppTitle));
            return restarted != 0 || !againAlive();
        },
        20))
        << outputs();
    ASSERT_TRUE(againAlive()) << outputs();
    EXPECT_TRUE(WaitStatusReads(Screen, restarted, againAlive, "请输入账号和密码：",
                                GetParam() ? "run-self-update-wm-4-done" : "run-self-update-4-done"))
        << outputs();
    // The player leaves by the dialog's 退出 button.
    Screen.Click(restarted, ExitButtonX, ExitButtonY);
    EXPECT_TRUE(kit::WaitUntil([&] { return !againAlive(); })) << outputs();
}

TEST_P(RunAsUserSelfUpdate, KeysTypedWhileTheCheckRunsDoNotQuitAndTheLogInFollows)
{
    // The player types his account, Tab, his password and Return as soon as
    // the dialog shows, before its advertisement came, while the version
    // list is held back and the fields are disabled: the client goes on, and
    // once the list says there is nothing newer the fields take what he
    // typed and its Return logs him in.
    TGatedProxy proxy({"/LoginAd.html", "/Upgrade.ini"});
    ASSERT_NO_FATAL_FAILURE(StartGatedClient(proxy, "typed", true));
    const auto alive = [&] { return Screen.Client->Running(); };
    const auto outputs = [&] {
        return "requests:\n" + proxy.Requests() + "web:\n" + Web->Output() + "\nclient:\n" + Screen.Client->Output();
    };
    const Window dialog = Screen.WaitWindow(AppTitle);
    ASSERT_NE(dialog, 0u) << outputs();
    std::vector<TGatedProxy::THeld> held(2);
    for (TGatedProxy::THeld &h : held)
        ASSERT_TRUE(proxy.NextHeld(h)) << outputs();
    EXPECT_TRUE(WaitStatusReads(Screen, dialog, alive, "正在下载升级列表...",
                                GetParam() ? "run-typed-during-check-wm" : "run-typed-during-check"))
        << outputs();
    Screen.PointAt(dialog, 40, 10);
    TypeKeys(Screen.X, "demo");
    PressKey(Screen.X, XK_Tab);
    TypeKeys(Screen.X, "demo123");
    PressKey(Screen.X, XK_Return);
    // (a quit comes at once; the client is given a few seconds for it)
    EXPECT_FALSE(WaitAtMost(3, [&] { return !alive(); })) << outputs();
    ASSERT_TRUE(alive()) << outputs();
    for (const TGatedProxy::THeld &h : held)
        proxy.Release(h.Target, h.HeadBytes + h.BodyBytes);
    EXPECT_TRUE(Screen.WaitMain(dialog)) << outputs();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RunAsUserSelfUpdate, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) {
                             return Info.param ? std::string("WithAWindowManager")
                                               : std::string("WithoutAWindowManager");
                         });

} // namespace
