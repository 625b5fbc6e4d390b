/*
 * Implements a lock between processes with flock on a file named after a text, and answers
 * questions about the user's rights. Acquire checks the folder, opens the file, makes sure it is a
 * regular one and only then tries to lock it. The open descriptor in FFd is the lock, so Release
 * just closes it; the file itself stays in the folder.
 */
#include "win/WinInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

std::string InstanceLockFileName(std::string_view Text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string name = "lock-";
    // Two digits a byte, high half first: "A1" becomes "4131".
    for (unsigned char c : Text) {
        name += Hex[c >> 4];
        name += Hex[c & 15];
    }
    // a file name has at most 255 bytes: a long text keeps its first part
    if (name.size() > 240)
        name.resize(240);
    return name + ".lock";
}

bool IsPrivateFolder(const std::string &NativeFolder)
{
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR.
    struct stat st{};
    if (NativeFolder.empty() || ::lstat(NativeFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

TInstanceLockState TInstanceLock::Acquire(const std::string &NativeFolder, std::string_view Text)
{
    // A lock still held here would conflict with a new descriptor on the same file and give
    // HeldElsewhere.
    Release();
    if (!IsPrivateFolder(NativeFolder))
        return TInstanceLockState::Unavailable;
    const std::string path = NativeFolder + "/" + InstanceLockFileName(Text);
    // O_CLOEXEC matters for the lock's life: a descriptor inherited by a started program would
    // keep the flock after Release.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        return TInstanceLockState::Unavailable;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TInstanceLockState::Unavailable;
    }
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? TInstanceLockState::HeldElsewhere : TInstanceLockState::Unavailable;
    }
    FFd = fd;
    return TInstanceLockState::Acquired;
}

void TInstanceLock::Release()
{
    if (FFd >= 0) {
        ::close(FFd); // closing the last descriptor lets the flock go
        FFd = -1;
    }
}

bool IsRunningAsRoot()
{
    return ::geteuid() == 0;
}

bool IsUserAdmin()
{
    if (::geteuid() == 0)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count < 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
    const int got = ::getgroups(count, groups.data());
    if (got < 0)
        return false;
    groups.resize(static_cast<size_t>(got));
    // POSIX leaves open whether getgroups lists the effective group, so it is added.
    groups.push_back(::getegid());
    for (const char *name : {"sudo", "wheel", "admin"}) {
        std::vector<char> buffer(16384);
        struct group entry{};
        struct group *found = nullptr;
        if (::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            continue;
        for (gid_t g : groups)
            if (g == found->gr_gid)
                return true;
    }
    return false;
}

} // namespace win
