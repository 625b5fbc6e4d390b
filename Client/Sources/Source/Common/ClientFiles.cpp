#include "ClientFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZuDebug.h"
#include "win/WinFiles.h"

namespace {

bool ReadOpenFile(int Fd, const struct stat &St, std::string &Data)
{
    if (St.st_size < 0)
        return false;
    std::string buffer;
    buffer.resize(static_cast<size_t>(St.st_size));
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::read(Fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a file that shrank while read is not taken half
        done += static_cast<size_t>(n);
    }
    Data = std::move(buffer);
    return true;
}

bool ReadFile(const std::string &FileName, std::string &Data, bool Trusted)
{
    std::string native = win::ResolvePath(FileName);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Trusted: only its owner may have written it, and that is this user
    // (or the administrator, who may write anything anyway).
    if (ok && Trusted &&
        ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0))) {
        zu::DebugLog("Settings file %s can be written by others: not used", FileName);
        Data.clear();
        ::close(fd);
        return true;
    }
    if (ok)
        ok = ReadOpenFile(fd, st, Data);
    ::close(fd);
    return ok;
}

bool WriteAll(int Fd, std::string_view Data)
{
    size_t done = 0;
    while (done < Data.size()) {
        ssize_t n = ::write(Fd, Data.data() + done, Data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReadWholeFile(const std::string &FileName, std::string &Data)
{
    return ReadFile(FileName, Data, false);
}

bool ReadTrustedFile(const std::string &FileName, std::string &Data)
{
    return ReadFile(FileName, Data, true);
}

bool ReplaceFile(const std::string &FileName, std::string_view Data, mode_t Mode)
{
    std::string native = win::ResolvePath(FileName);
    std::string temp = native + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file 0600; widen it only as far as asked (the
    // process umask still applies to what others may do).
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, Mode & ~mask) == 0 && WriteAll(fd, Data) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(temp.c_str(), native.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
