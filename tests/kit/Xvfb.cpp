#include "Xvfb.h"
#include "SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace kit {

TXvfb::TXvfb(int TimeoutMs)
{
    // The programs on this display get the test's own session bus, whatever
    // the calling shell has.
    PrivateSessionBus(TimeoutMs);
    // Xvfb writes the display number it picked to this pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Forked by hand rather than spawned: the server must end with this
    // process even when a test crashes or is killed by its time-out.
    const pid_t parent = ::getpid();
    FOwner = parent;
    FPid = ::fork();
    if (FPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (FPid < 0) {
        ::close(fds[0]);
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty() || number.back() != '\n')
        return;
    number.pop_back();
    FDisplay = ":" + number;
    if (const char *old = std::getenv("DISPLAY")) {
        FHadDisplay = true;
        FOldDisplay = old;
    }
    ::setenv("DISPLAY", FDisplay.c_str(), 1);
}

TXvfb::~TXvfb()
{
    // A death test's forked child runs the program's exit, and with it this
    // destructor: the server and DISPLAY stay the parent's, which goes on
    // with the next test.
    if (::getpid() != FOwner)
        return;
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    if (FHadDisplay)
        ::setenv("DISPLAY", FOldDisplay.c_str(), 1);
    else if (!FDisplay.empty())
        ::unsetenv("DISPLAY");
}

} // namespace kit
