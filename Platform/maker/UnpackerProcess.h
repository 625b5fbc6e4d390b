// Starting the update unpacker: an argument vector through posix_spawn (never
// a shell), the report channel's child end handed over as descriptor 3 (the
// child alone inherits it), the working folder set in the child. The child
// is held by a process descriptor, so stopping it can never hit another
// process that took its id later, and it is reaped by itself when it ends.
#pragma once

#include <string>
#include <vector>

namespace maker {

class TUnpackerProcess
{
public:
    TUnpackerProcess() = default;
    ~TUnpackerProcess();
    TUnpackerProcess(const TUnpackerProcess &) = delete;
    TUnpackerProcess &operator=(const TUnpackerProcess &) = delete;

    // Program and WorkingDir are Linux paths; ChannelFd becomes the child's
    // descriptor 3 (-1: none). 0 on success, else an errno value (the
    // program missing or not executable among them).
    int Start(const std::string &Program, const std::vector<std::string> &Args, const std::string &WorkingDir,
              int ChannelFd);
    bool Running() const;
    // Asks the child to end (SIGTERM) and waits up to GraceMs for it, then
    // kills it. True when it has ended.
    bool Stop(int GraceMs);
    int Pid() const { return FPid; }

private:
    int FPid = -1;
    int FPidFd = -1;
};

} // namespace maker
