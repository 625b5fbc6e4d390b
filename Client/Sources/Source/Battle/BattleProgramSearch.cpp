/*
 * Builds the list of folders a search can start from and walks one of them for a wanted program
 * file. ListSearchDrives turns mount table text, the home folder and the Wine links into captioned
 * paths without duplicates. Start creates a TWalker thread that runs Walk; Walk keeps its own
 * stack of folders and calls OnProgress and OnFound through Synchronize, so it stands still while
 * they run. FStopped, FDone and FFolderCount are atomics shared by both threads, while FFoundPath
 * is guarded by FLock.
 */
#include "BattleProgramSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ZuDebug.h"
#include "win/WinGbkText.h"

namespace {

// Mount points write blanks, tabs, new lines and backslashes as octal.
std::string UnescapeMountPath(const std::string &S)
{
    // In "/mnt/my\040disk" the digits 040 are octal for 32, a blank, giving "/mnt/my disk". A
    // backslash without three octal digits after it is copied as it stands.
    std::string out;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '\\' && i + 3 < S.size()) {
            const std::string oct = S.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(oct, nullptr, 8));
                // With the loop's own step this passes the backslash and its three digits.
                i += 3;
                continue;
            }
        }
        out += S[i];
    }
    return out;
}

bool IsDirectory(const std::string &Path)
{
    // stat follows links, so a link to a folder counts as a folder; a path that cannot be read
    // counts as none.
    struct stat st{};
    return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool IsRealFileSystem(const std::string &Type)
{
    // Only exact names from this list pass, so tmpfs, proc or a network type such as nfs4 is
    // refused.
    static const char *const real[] = {"ext2", "ext3", "ext4", "xfs",  "btrfs",   "vfat", "exfat", "ntfs",
                                       "ntfs3", "fuseblk", "f2fs", "jfs", "reiserfs", "zfs", "hfsplus", "msdos"};
    for (const char *t : real)
        if (Type == t)
            return true;
    return false;
}

std::vector<TSearchDrive> ListSearchDrives(const std::string &MountInfo, const std::string &Home)
{
    std::vector<TSearchDrive> drives;
    // The first entry with a path wins. Home and "/" are added before the mounts, so a mount at
    // either place adds no second row.
    const auto add = [&drives](const std::string &Caption, const std::string &Path) {
        for (const TSearchDrive &d : drives)
            if (d.Path == Path)
                return;
        drives.push_back({Caption, Path});
    };
    if (!Home.empty())
        add(win::Utf8ToGbk(Home), Home);
    add("/", "/");
    std::istringstream lines(MountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // The number of optional fields varies, so the "-" is searched for and the type read just
        // after it. The mount point has the fixed index 4.
        size_t dash = 0;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // Drops lines with no separator, with nothing after it, or with the separator before the
        // mount point, so that f[4] and f[dash + 1] exist.
        if (f.size() < 5 || dash + 1 >= f.size() || dash < 5)
            continue;
        if (!IsRealFileSystem(f[dash + 1]))
            continue;
        const std::string point = UnescapeMountPath(f[4]);
        add(win::Utf8ToGbk(point), point);
    }
    if (!Home.empty()) {
        const std::string dos = Home + "/.wine/dosdevices/";
        for (char letter = 'c'; letter <= 'z'; ++letter) {
            // A missing link makes realpath fail and the letter is skipped. Link "d:" to
            // /data/games gives caption "D:" with that path, while a "z:" that resolves to "/"
            // adds nothing, as "/" is already listed.
            const std::string link = dos + letter + ":";
            char resolved[4096];
            if (::realpath(link.c_str(), resolved) && IsDirectory(resolved))
                add(std::string(1, char(letter - 'a' + 'A')) + ":", resolved);
        }
    }
    return drives;
}

std::vector<TSearchDrive> ListSearchDrives()
{
    // If the table cannot be read the text stays empty, and the home folder, "/" and the Wine
    // drives are still listed.
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    const char *home = std::getenv("HOME");
    return ListSearchDrives(text.str(), home ? home : "");
}

// ================================================================ walk

class TBattleProgramSearch::TWalker : public vcl::TThread
{
public:
    explicit TWalker(TBattleProgramSearch *AOwner) : vcl::TThread(true), Owner(AOwner) {}
    // Waits here, while the TWalker part still exists, because Execute is an override of this
    // class and uses Owner.
    ~TWalker() override { TerminateAndWait(); }

protected:
    void Execute() override
    {
        try {
            Owner->Walk(this);
        } catch (const std::exception &e) {
            zu::DebugLogText(std::string("Program search: ") + e.what());
        }
        // Set after a normal end, a stop and a caught exception alike, so Done does not mean that
        // a file was found.
        Owner->FDone = true;
    }

private:
    TBattleProgramSearch *Owner;
};

TBattleProgramSearch::TBattleProgramSearch(std::string Root, std::vector<std::string> FileNames)
    : FRoot(std::move(Root)), FFileNames(std::move(FileNames))
{
}

TBattleProgramSearch::~TBattleProgramSearch()
{
    // The flag goes first so that the walk returns at its next check. The thread is then ended
    // here, before the members Walk uses, such as FLock and FFoundPath, are destroyed.
    FStopped = true;
    FWorker.reset();
}

void TBattleProgramSearch::Start()
{
    // Walk only adds to FFolderCount and never empties FFoundPath, so what an earlier walk left is
    // cleared before the thread starts.
    FStopped = false;
    FDone = false;
    FFolderCount = 0;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FFoundPath.clear();
    }
    FWorker = std::make_unique<TWalker>(this);
    FWorker->Start();
}

void TBattleProgramSearch::WaitDone()
{
    // Returns at once when Start was never called.
    if (FWorker)
        FWorker->WaitFor();
}

std::string TBattleProgramSearch::FoundPath() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FFoundPath;
}

void TBattleProgramSearch::Walk(vcl::TThread *Self)
{
    struct stat rootStat{};
    // The root itself may be a link (a Wine drive resolves to its folder
    // before it gets here); below it nothing is followed.
    if (::stat(FRoot.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
        return;
    // Subfolders whose device differs from this one are mount points of other file systems and are
    // not entered.
    const dev_t device = rootStat.st_dev;
    struct TFolder
    {
        std::string Path; // ends with "/"
        int Depth;
    };
    // Subfolders are pushed in reverse: for a and b, b goes in first, so a and its whole subtree
    // are taken before b.
    std::vector<TFolder> stack;
    // An empty FRoot has already failed the stat above, so back() has a character to read.
    stack.push_back({FRoot.back() == '/' ? FRoot : FRoot + "/", 0});
    while (!stack.empty()) {
        if (FStopped)
            return;
        const TFolder folder = stack.back();
        stack.pop_back();
        const int count = ++FFolderCount;
        if (count % ProgressEvery == 0 && OnProgress) {
            const std::string shown = win::Utf8ToGbk(folder.Path);
            vcl::TThread::Synchronize(Self, [this, shown] {
                if (OnProgress)
                    OnProgress(shown);
            });
        }
        // A folder that cannot be opened, for lack of rights or because it has gone, is skipped
        // and the walk goes on.
        const int fd = ::open(folder.Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // On success the stream owns fd and closedir closes it; only the failed case closes it by
        // hand.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        // Names are collected and the folder closed before any event runs, so depth does not add
        // open descriptors.
        std::vector<std::string> files, folders;
        while (dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.')
                continue; // ".", ".." and hidden entries
            struct stat st{};
            // The link itself is examined, not its target, so it is neither file nor folder below.
            // A folder at depth 64 still has its files checked, but its subfolders are not pushed.
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(st.st_mode))
                files.push_back(name);
            else if (S_ISDIR(st.st_mode) && st.st_dev == device && folder.Depth < MaxDepth)
                folders.push_back(name);
            // links, devices, sockets and other file systems stay out
        }
        ::closedir(dir);
        for (const std::string &name : files) {
            if (FStopped)
                return;
            const std::string gbkName = win::Utf8ToGbk(name);
            // A name that GBK cannot hold cannot be stored as the game's path.
            if (win::GbkToUtf8(gbkName) != name)
                continue;
            for (const std::string &wanted : FFileNames) {
                if (wanted != gbkName)
                    continue;
                // If the folder's path does not survive the way to GBK and back, no name in it
                // could be stored, so the match is dropped without asking.
                const std::string gbkFolder = win::Utf8ToGbk(folder.Path);
                if (win::GbkToUtf8(gbkFolder) != folder.Path)
                    break;
                bool use = false;
                // Synchronize returns after the call has run, so capturing locals by reference
                // works. FStopped is read again there, so a stop made meanwhile suppresses the
                // question.
                vcl::TThread::Synchronize(Self, [&] {
                    use = !FStopped && OnFound && OnFound(gbkFolder, gbkName);
                });
                if (use) {
                    std::lock_guard<std::mutex> lock(FLock);
                    // Written before Execute sets FDone, so whoever sees Done also gets the final
                    // path.
                    FFoundPath = gbkFolder + gbkName;
                    return;
                }
            }
        }
        // Depth first: the folders are taken in the order the system listed them.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            stack.push_back({folder.Path + *it + "/", folder.Depth + 1});
    }
}
