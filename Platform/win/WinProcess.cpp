/*
 * Starts child processes through posix_spawn, waits for them or kills them, and keeps settings
 * this process made for itself out of their environment. StartProcess converts GBK input and hands
 * it to the installed launcher; the default launcher builds argv, takes envp from ChildEnvironment
 * and returns a pid. A child that was not detached stays unreaped until that pid goes to
 * WaitForProcess or KillProcess. The launcher pointer and the record of user-given variables are
 * process-wide, the first atomic, the second guarded by a mutex.
 */
#include "win/WinProcess.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "win/WinGbkText.h"
#include "win/WinFiles.h"

extern char **environ;

namespace win {

namespace {
TSpawnLauncher g_spawn;
std::atomic<IProcessLauncher *> g_launcher{nullptr};

// Variables this process set for itself alone, with what the user gave
// (nothing: the variable was not set).
std::mutex GOwnEnvLock;
std::map<std::string, std::optional<std::string>> GUserEnv;

bool HasSeparator(std::string_view S)
{
    return S.find('/') != std::string_view::npos || S.find('\\') != std::string_view::npos;
}

void Reap(int Pid)
{
    // Stopping at EINTR would leave the ended child behind as a zombie, so an interrupted wait
    // starts again.
    int status = 0;
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int DecodeStatus(int Status)
{
    // Both kinds of ending share one number: exit(3) gives 3, death by SIGKILL (9) gives 137.
    if (WIFEXITED(Status))
        return WEXITSTATUS(Status);
    if (WIFSIGNALED(Status))
        return 128 + WTERMSIG(Status);
    return -1;
}
} // namespace

void SetOwnEnvironment(const char *Name, const char *Value, bool Overwrite)
{
    std::lock_guard<std::mutex> g(GOwnEnvLock);
    const char *given = ::getenv(Name);
    if (given && !Overwrite)
        return; // the user's setting stays, for us and for the programs we start
    // Only the first override is recorded; a second one would find our own value and store it as
    // the user's. The text is copied before setenv, which may invalidate the pointer.
    if (!GUserEnv.count(Name))
        GUserEnv[Name] = given ? std::optional<std::string>(given) : std::nullopt;
    ::setenv(Name, Value, 1);
}

std::vector<std::string> ChildEnvironment()
{
    std::lock_guard<std::mutex> g(GOwnEnvLock);
    std::vector<std::string> env;
    // Recorded names met in environ, so that the last loop does not add them twice.
    std::map<std::string, bool> seen;
    for (char **e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const size_t eq = entry.find('=');
        // An entry without "=" has no name to look up and passes through unchanged.
        auto own = eq == std::string_view::npos ? GUserEnv.end() : GUserEnv.find(std::string(entry.substr(0, eq)));
        if (own == GUserEnv.end()) {
            env.emplace_back(entry);
            continue;
        }
        seen[own->first] = true;
        if (own->second)
            env.push_back(own->first + "=" + *own->second);
    }
    // A variable the user gave may have been unset since; it is missing from environ and is put
    // back here.
    for (const auto &[name, value] : GUserEnv)
        if (value && !seen.count(name))
            env.push_back(name + "=" + *value);
    return env;
}

IProcessLauncher *SetProcessLauncher(IProcessLauncher *Launcher)
{
    // The pointer is not owned: the launcher must live as long as it is installed. The result is
    // null when the default was active, and passing that back restores it.
    return g_launcher.exchange(Launcher);
}

IProcessLauncher *GetProcessLauncher()
{
    IProcessLauncher *l = g_launcher.load();
    return l ? l : &g_spawn;
}

int TSpawnLauncher::Start(const std::string &Program, const std::vector<std::string> &Args,
                          const std::string &WorkingDir, bool Detached)
{
    if (Program.empty())
        return -ENOENT;
    std::vector<char *> argv;
    // Two extra places: the program name in front and the null pointer that ends the vector.
    argv.reserve(Args.size() + 2);
    argv.push_back(const_cast<char *>(Program.c_str()));
    for (const auto &a : Args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions))
        return -rc;
    if (!WorkingDir.empty()) {
        if (int rc = posix_spawn_file_actions_addchdir_np(&actions, WorkingDir.c_str())) {
            posix_spawn_file_actions_destroy(&actions);
            return -rc;
        }
    }
    // The child starts with default signal handling and mask, whatever the
    // parent changed.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of SIGKILL and SIGSTOP cannot be set, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The child gets the environment the user gave us, without what we set
    // for ourselves alone.
    const std::vector<std::string> env = ChildEnvironment();
    // These pointers lead into env, which must stay unchanged until the spawn call returns.
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    // The spawn functions return the error number instead of setting errno, hence -rc below.
    int rc = Program.find('/') != std::string::npos
                 ? posix_spawn(&pid, Program.c_str(), &actions, &attr, argv.data(), envp.data())
                 : posix_spawnp(&pid, Program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -rc;
    // The thread takes the exit status, so the caller must not wait for a detached pid.
    if (Detached)
        std::thread(Reap, pid).detach();
    return pid;
}

int StartProcess(std::string_view Program, const std::vector<std::string> &Args, std::string_view WorkingDir,
                 bool Detached)
{
    // A bare name skips ResolvePath, which leaves it without a slash and so open to the PATH
    // search.
    std::string program = HasSeparator(Program) ? ResolvePath(Program) : GbkToUtf8(Program);
    std::vector<std::string> args;
    args.reserve(Args.size());
    for (const auto &a : Args)
        args.push_back(GbkToUtf8(a));
    std::string dir = WorkingDir.empty() ? std::string() : ResolvePath(WorkingDir);
    return GetProcessLauncher()->Start(program, args, dir, Detached);
}

TWaitResult WaitForProcess(int Pid, DWORD TimeoutMs, int *ExitCode)
{
    // waitpid reads 0 and negative numbers as a process group or any child, so they are refused.
    if (Pid <= 0)
        return TWaitResult::Failed;
    int status = 0;
    auto finish = [&](pid_t r) {
        if (r == Pid) {
            if (ExitCode)
                *ExitCode = DecodeStatus(status);
            return TWaitResult::Exited;
        }
        return TWaitResult::Failed;
    };
    if (TimeoutMs == INFINITE) {
        pid_t r;
        while ((r = ::waitpid(Pid, &status, 0)) < 0 && errno == EINTR) {
        }
        return finish(r);
    }
    // A process file descriptor turns the bounded wait into one poll.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
    // The descriptor becomes readable when the process ends. If the kernel cannot supply one, the
    // loop further down takes over.
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int pr;
        while ((pr = ::poll(&p, 1, static_cast<int>(TimeoutMs))) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        // Nothing was reaped, so the same pid can be waited for again or killed.
        if (pr == 0)
            return TWaitResult::Timeout;
        pid_t r;
        while ((r = ::waitpid(Pid, &status, 0)) < 0 && errno == EINTR) {
        }
        return finish(r);
    }
    // Without process descriptors: look again every few milliseconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // The child is checked before the clock, so a timeout of 0 still looks once.
    for (;;) {
        pid_t r = ::waitpid(Pid, &status, WNOHANG);
        if (r == Pid)
            return finish(r);
        if (r < 0 && errno != EINTR)
            return TWaitResult::Failed;
        if (std::chrono::steady_clock::now() >= deadline)
            return TWaitResult::Timeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void KillProcess(int Pid)
{
    // kill would send the signal to a whole group for 0, and to every process it may reach for -1.
    if (Pid <= 0)
        return;
    // A child that has ended but was not reaped still accepts the signal, so it is collected here
    // too.
    if (::kill(Pid, SIGKILL) == 0)
        Reap(Pid);
}

void HeapCompact()
{
    malloc_trim(0);
}

} // namespace win
