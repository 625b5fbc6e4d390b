#include "maker/MakerProcess.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace maker {

namespace {

bool ReadStartTime(int Pid, uint64_t &StartTime)
{
    std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text;
    if (!In || !std::getline(In, Text))
        return false;
    // The command name in parentheses may hold blanks and parentheses: the
    // fields that follow start after the last ')'.
    size_t Close = Text.rfind(')');
    if (Close == std::string::npos)
        return false;
    std::istringstream Fields(Text.substr(Close + 1));
    std::string Field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    // A process that has ended but whose parent has not collected it yet
    // (a zombie, or one being reaped) holds its id and start time still: it
    // counts as gone, or the hall an update restarts the moment the old one
    // ended would find the old one "running" and refuse to start.
    if (!(Fields >> Field) || Field == "Z" || Field == "X" || Field == "x")
        return false;
    for (int I = 4; I <= 22; ++I)
        if (!(Fields >> Field))
            return false;
    char *End = nullptr;
    errno = 0;
    unsigned long long V = std::strtoull(Field.c_str(), &End, 10);
    if (errno || !End || *End)
        return false;
    StartTime = V;
    return true;
}

// Empty when the link cannot be read (gone, or another user's process).
std::string ReadProgram(int Pid)
{
    char Buf[PATH_MAX];
    std::string Link = "/proc/" + std::to_string(Pid) + "/exe";
    ssize_t N = ::readlink(Link.c_str(), Buf, sizeof Buf);
    if (N <= 0 || static_cast<size_t>(N) >= sizeof Buf)
        return {};
    return std::string(Buf, static_cast<size_t>(N));
}

} // namespace

bool ProcessIdentityOf(int Pid, TProcessIdentity &Identity)
{
    if (Pid <= 0)
        return false;
    TProcessIdentity Found;
    Found.Pid = Pid;
    if (!ReadStartTime(Pid, Found.StartTime))
        return false;
    Found.Program = ReadProgram(Pid);
    Identity = std::move(Found);
    return true;
}

TProcessIdentity CurrentProcessIdentity()
{
    // Cached, but looked up afresh in a forked child: it is another process.
    static std::mutex Lock;
    static TProcessIdentity Cached;
    int Pid = static_cast<int>(::getpid());
    std::lock_guard<std::mutex> Guard(Lock);
    if (Cached.Pid != Pid) {
        TProcessIdentity Id;
        if (!ProcessIdentityOf(Pid, Id))
            Id.Pid = Pid;
        Cached = std::move(Id);
    }
    return Cached;
}

bool IsProcessAlive(const TProcessIdentity &Identity)
{
    TProcessIdentity Now;
    if (!ProcessIdentityOf(Identity.Pid, Now) || Now.StartTime != Identity.StartTime)
        return false;
    return Now.Program.empty() || Identity.Program.empty() || Now.Program == Identity.Program;
}

} // namespace maker
