// Starting other programs: always an argument vector through posix_spawn,
// never a command line handed to a shell. Every start goes through one
// replaceable launcher, so tests record what would have been started
// instead of starting it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

namespace win {

// Starts processes. Program is a Linux (UTF-8) path, or a bare name looked
// up in PATH; Args are the arguments after the program name; WorkingDir (a
// Linux path) is used when not empty. Detached: nobody will wait for the
// process, so the launcher reaps it itself. Returns the pid (> 0) or a
// negative errno value.
class IProcessLauncher
{
public:
    virtual ~IProcessLauncher() = default;
    virtual int Start(const std::string &Program, const std::vector<std::string> &Args, const std::string &WorkingDir,
                      bool Detached) = 0;
};

// Installs a launcher (nullptr restores the real one); returns the previous.
IProcessLauncher *SetProcessLauncher(IProcessLauncher *Launcher);
IProcessLauncher *GetProcessLauncher();

// The real launcher: posix_spawn (posix_spawnp for a bare name), with the
// working folder changed in the child only.
class TSpawnLauncher : public IProcessLauncher
{
public:
    int Start(const std::string &Program, const std::vector<std::string> &Args, const std::string &WorkingDir,
              bool Detached) override;
};

// Sets an environment variable for this process alone (settings for the
// libraries it loads): programs it starts get the value the user gave, or
// none. Without Overwrite a value already set stays, for both.
void SetOwnEnvironment(const char *Name, const char *Value, bool Overwrite = false);
// The environment a started program gets, as "NAME=value" entries: ours,
// with what SetOwnEnvironment changed put back as the user gave it.
std::vector<std::string> ChildEnvironment();

// GBK forms for the system's callers: the program path and working folder
// follow the file rules of WinFiles.h ("\" and letter case); a program
// without any separator is looked up in PATH. Texts are handed to the
// program as UTF-8. Returns the pid or a negative errno value.
int StartProcess(std::string_view Program, const std::vector<std::string> &Args, std::string_view WorkingDir,
                 bool Detached = false);

enum class TWaitResult { Exited, Timeout, Failed };
// Waits at most TimeoutMs (INFINITE: no bound) for a process started here,
// not detached, to end, and reaps it. ExitCode: the exit status, or 128 plus
// the signal number when it was killed.
TWaitResult WaitForProcess(int Pid, DWORD TimeoutMs, int *ExitCode = nullptr);
// Kills a process started here and reaps it.
void KillProcess(int Pid);

// Hands heap memory that is free again back to the system (what
// HeapCompact does for a process heap): for callers that just let go of a
// large burst of allocations.
void HeapCompact();

} // namespace win
