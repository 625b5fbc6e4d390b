// Pallor ARGUMENT [--channel=FD]: the update unpacker (see PallorArgs.h and
// PallorRun.h). FD is the client's report channel, inherited.
//
// For the hall (InstallType 0) with Restart:1, the unpacker notes how the
// hall that started it was run, asks it to quit once the files are in
// place, waits up to ReplaceMaxWaitSec for it to end and starts it again
// the same way, in the same working folder.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "PallorArgs.h"
#include "PallorRun.h"

extern char **environ;

namespace {

struct THall
{
    int Pid = 0;
    int PidFd = -1;
    std::string Program;
    std::string Folder; // its working folder: its arguments may be relative to it
    std::vector<std::string> Args;
};

// The parent as it runs now: its program file and its argument vector.
THall NoteHall()
{
    THall H;
    H.Pid = static_cast<int>(::getppid());
    H.PidFd = static_cast<int>(::syscall(SYS_pidfd_open, H.Pid, 0));
    char Exe[4096];
    ssize_t N = ::readlink(("/proc/" + std::to_string(H.Pid) + "/exe").c_str(), Exe, sizeof Exe - 1);
    if (N > 0)
        H.Program.assign(Exe, static_cast<size_t>(N));
    N = ::readlink(("/proc/" + std::to_string(H.Pid) + "/cwd").c_str(), Exe, sizeof Exe - 1);
    if (N > 0)
        H.Folder.assign(Exe, static_cast<size_t>(N));
    std::ifstream In("/proc/" + std::to_string(H.Pid) + "/cmdline", std::ios::binary);
    std::string Arg;
    while (std::getline(In, Arg, '\0'))
        H.Args.push_back(Arg);
    return H;
}

void RestartHall(const THall &H, int WaitSec)
{
    if (H.PidFd < 0 || H.Program.empty() || H.Args.empty())
        return;
    pollfd P{H.PidFd, POLLIN, 0};
    int R;
    while ((R = ::poll(&P, 1, WaitSec * 1000)) < 0 && errno == EINTR) {
    }
    if (R <= 0) {
        std::fprintf(stderr, "Pallor: the hall did not quit; not started again\n");
        return;
    }
    std::vector<char *> Argv;
    Argv.push_back(const_cast<char *>(H.Program.c_str()));
    for (size_t i = 1; i < H.Args.size(); ++i)
        Argv.push_back(const_cast<char *>(H.Args[i].c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (!H.Folder.empty())
        posix_spawn_file_actions_addchdir_np(&Actions, H.Folder.c_str());
    posix_spawnattr_t Attr;
    posix_spawnattr_init(&Attr);
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSID);
    pid_t Pid = 0;
    int Rc = posix_spawn(&Pid, H.Program.c_str(), &Actions, &Attr, Argv.data(), environ);
    posix_spawnattr_destroy(&Attr);
    posix_spawn_file_actions_destroy(&Actions);
    if (Rc != 0)
        std::fprintf(stderr, "Pallor: cannot start the hall again: %s\n", std::strerror(Rc));
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    int Channel = -1;
    std::string Text;
    for (int i = 1; i < argc; ++i) {
        std::string A = argv[i];
        if (A.rfind("--channel=", 0) == 0) {
            Channel = std::atoi(A.c_str() + 10);
            if (Channel < 3 || ::fcntl(Channel, F_SETFD, FD_CLOEXEC) != 0)
                Channel = -1;
        } else if (Text.empty()) {
            Text = A;
        }
    }
    pallor::TArguments Args;
    std::string Error;
    if (!pallor::ParseArguments(Text, Args, Error)) {
        std::fprintf(stderr, "Pallor: %s\n", Error.c_str());
        pallor::Report(Channel, pallor::MsgError, 0, pallor::ecBadArguments);
        return 2;
    }
    const bool Restart = Args.InstallType == 0 && Args.Restart;
    THall Hall;
    if (Restart)
        Hall = NoteHall();
    int Code = pallor::RunInstall(Args, Channel);
    if (Code != 0)
        return 1;
    if (Args.InstallType == 0) {
        pallor::Report(Channel, pallor::MsgQuit, 0, 0);
        if (Restart)
            RestartHall(Hall, Args.ReplaceMaxWaitSec);
    }
    return 0;
}
