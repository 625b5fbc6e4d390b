#include "SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dbus/dbus.h>

namespace kit {

namespace {

// Session bus rules without service directories: nothing is started on
// demand, so no helper outlives the daemon. Every name may be owned and
// every call goes through, as on a desktop's own session bus.
const char BusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class TSessionBus
{
public:
    explicit TSessionBus(int TimeoutMs) { Start(TimeoutMs); }
    ~TSessionBus()
    {
        // a forked copy of this process (a death test's child) leaves the
        // daemon to the process that started it
        if (FPid <= 0 || ::getpid() != FOwner)
            return;
        ::kill(FPid, SIGTERM);
        // bounded: a daemon that does not end on SIGTERM is killed
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(FPid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, nullptr, 0);
                break;
            }
            ::poll(nullptr, 0, 5); // a child's end announces itself no other way
        }
    }
    TSessionBus(const TSessionBus &) = delete;
    TSessionBus &operator=(const TSessionBus &) = delete;

    const std::string &Address() const { return FAddress; }

private:
    void Start(int TimeoutMs);

    pid_t FPid = -1;
    pid_t FOwner = ::getpid();
    std::string FAddress;
};

// The rules go to a file of their own that lives only until the daemon has
// read them (it reads them once, at start).
std::string WriteConfig()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/gh-session-bus-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    const ssize_t want = static_cast<ssize_t>(sizeof BusConfig - 1);
    const bool written = ::write(fd, BusConfig, sizeof BusConfig - 1) == want;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

void TSessionBus::Start(int TimeoutMs)
{
    const std::string config = WriteConfig();
    if (config.empty())
        return;
    // The daemon writes its address, one line, to this pipe.
    int fds[2];
    if (::pipe(fds) != 0) {
        ::unlink(config.c_str());
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                                     "--print-address=" + std::to_string(fds[1])};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Forked by hand: the daemon must end with this process even when a test
    // crashes or is killed by its time-out.
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp("dbus-daemon", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    if (FPid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (line.empty() || line.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    ::unlink(config.c_str());
    if (line.empty() || line.back() != '\n') {
        if (FPid > 0)
            std::fprintf(stderr, "kit: dbus-daemon gave no address; the session bus is left as it was\n");
        return;
    }
    line.pop_back();
    FAddress = line;
}

} // namespace

const std::string &PrivateSessionBus(int TimeoutMs)
{
    // Made once, ended with the process (after the last test of it).
    static TSessionBus bus(TimeoutMs);
    // a test may have pointed the variable elsewhere meanwhile
    if (!bus.Address().empty()) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
        // This bus starts no accessibility bus: the toolkit's bridge would
        // ask for one at start and lose memory in its failure path.
        ::setenv("NO_AT_BRIDGE", "1", 1);
    }
    return bus.Address();
}

TBusNameOwner::TBusNameOwner(const std::string &Name)
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address)
        return;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *c = dbus_connection_open_private(address, &error);
    if (c) {
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        FConnection = c;
        // the bus is the test's own: its answers come at once, within the
        // library's own bound (25 s) when the machine is loaded
        if (dbus_bus_register(c, &error))
            FOwns = dbus_bus_request_name(c, Name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                    DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    }
    if (dbus_error_is_set(&error))
        std::fprintf(stderr, "kit: %s on the session bus: %s\n", Name.c_str(), error.message);
    dbus_error_free(&error);
}

TBusNameOwner::~TBusNameOwner()
{
    auto *c = static_cast<DBusConnection *>(FConnection);
    if (!c)
        return;
    // the name goes with the connection
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

} // namespace kit
