// Who a process is, as the update runtime records it: the process id alone
// can be reused by an unrelated program after the process ends, so the start
// time and the program file go with it.
#pragma once

#include <cstdint>
#include <string>

namespace maker {

struct TProcessIdentity
{
    int Pid = 0;
    uint64_t StartTime = 0; // clock ticks after boot, from /proc
    std::string Program;    // Linux path of the program file
};

// The calling process.
TProcessIdentity CurrentProcessIdentity();
// The identity of a running process; false when it is gone (ended, even
// when its parent has not collected it yet).
bool ProcessIdentityOf(int Pid, TProcessIdentity &Identity);
// True while the process that Identity names runs: same id and start time,
// and the same program file where it can be read (another user's process
// hides it).
bool IsProcessAlive(const TProcessIdentity &Identity);

} // namespace maker
