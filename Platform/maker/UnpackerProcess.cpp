/*
 * Starts a child program with posix_spawn, tells whether it still runs and ends it on request.
 * Start opens a process descriptor that Running and Stop poll, as it turns readable when the child
 * ends. A detached thread reaps the child and discards its exit status, so neither method has to
 * collect it.
 */
#include "maker/UnpackerProcess.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace maker {

namespace {

int PidFdSignal(int PidFd, int Signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, PidFd, Signal, nullptr, 0));
}

// A process descriptor becomes readable at exit. A TimeoutMs of 0 asks without waiting.
bool WaitPidFd(int PidFd, int TimeoutMs)
{
    pollfd P{PidFd, POLLIN, 0};
    int R;
    while ((R = ::poll(&P, 1, TimeoutMs)) < 0 && errno == EINTR) {
    }
    return R > 0;
}

} // namespace

TUnpackerProcess::~TUnpackerProcess()
{
    if (FPidFd >= 0)
        ::close(FPidFd);
}

int TUnpackerProcess::Start(const std::string &Program, const std::vector<std::string> &Args,
                            const std::string &WorkingDir, int ChannelFd)
{
    if (FPidFd >= 0) {
        ::close(FPidFd);
        FPidFd = -1;
    }
    FPid = -1;
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>(Program.c_str()));
    for (const auto &A : Args)
        Argv.push_back(const_cast<char *>(A.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (!WorkingDir.empty())
        posix_spawn_file_actions_addchdir_np(&Actions, WorkingDir.c_str());
    if (ChannelFd >= 0)
        posix_spawn_file_actions_adddup2(&Actions, ChannelFd, 3); // a duplicate is not close-on-exec
    posix_spawnattr_t Attr;
    posix_spawnattr_init(&Attr);
    // A child keeps the blocked and ignored signals of its parent across exec. Resetting both lets
    // the SIGTERM sent by Stop take effect in it; SIGKILL and SIGSTOP are left out because their
    // handling cannot be changed.
    sigset_t None, All;
    sigemptyset(&None);
    sigfillset(&All);
    sigdelset(&All, SIGKILL);
    sigdelset(&All, SIGSTOP);
    posix_spawnattr_setsigmask(&Attr, &None);
    posix_spawnattr_setsigdefault(&Attr, &All);
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t Pid = 0;
    int Rc = posix_spawn(&Pid, Program.c_str(), &Actions, &Attr, Argv.data(), environ);
    posix_spawnattr_destroy(&Attr);
    posix_spawn_file_actions_destroy(&Actions);
    if (Rc != 0)
        return Rc;
    FPid = Pid;
    // Opened before the reaping thread starts: until the child is reaped, its id cannot pass to
    // another process.
    FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
    std::thread([Pid] {
        int Status = 0;
        while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

bool TUnpackerProcess::Running() const
{
    return FPidFd >= 0 && !WaitPidFd(FPidFd, 0);
}

bool TUnpackerProcess::Stop(int GraceMs)
{
    if (FPidFd < 0)
        return true;
    if (!WaitPidFd(FPidFd, 0)) {
        PidFdSignal(FPidFd, SIGTERM);
        if (!WaitPidFd(FPidFd, GraceMs)) {
            PidFdSignal(FPidFd, SIGKILL);
            WaitPidFd(FPidFd, 10000);
        }
    }
    bool Ended = WaitPidFd(FPidFd, 0);
    return Ended;
}

} // namespace maker
