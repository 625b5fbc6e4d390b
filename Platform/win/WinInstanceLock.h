// The single-instance lock of a program (what a named mutex does for one
// computer) and the administrator check.
//
// The lock is an flock lock file. Its name comes from the lock's text, hex
// encoded, so no text can put a path character into it; it lies in a folder
// other users cannot write (a folder open to them could hold a file planted
// there to block us); it is opened without following links. The kernel lets
// the lock go when the process ends, also after a crash.
#pragma once

#include <string>
#include <string_view>

namespace win {

// "lock-" + the upper-case hexadecimal of the text's bytes + ".lock".
std::string InstanceLockFileName(std::string_view Text);

// True when no user but the owner (or root) may write to the folder: it is
// a real folder (not a link), owned by the current user or root, and not
// writable by group or others.
bool IsPrivateFolder(const std::string &NativeFolder);

enum class TInstanceLockState {
    Acquired,      // we hold it now
    HeldElsewhere, // another process (or another lock of ours) holds it
    Unavailable,   // no safe folder, a planted link or file, or an I/O error
};

// One lock; it is held until Release or the object's end.
class TInstanceLock
{
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock &) = delete;
    TInstanceLock &operator=(const TInstanceLock &) = delete;

    // Takes the lock of Text in NativeFolder, without waiting.
    TInstanceLockState Acquire(const std::string &NativeFolder, std::string_view Text);
    void Release();
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// The administrator check: the user is root or a member of the group
// "sudo", "wheel" or "admin".
bool IsUserAdmin();
// The process runs with the user id 0.
bool IsRunningAsRoot();

} // namespace win
