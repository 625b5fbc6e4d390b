// The search for a battle game's program file. A "drive" on Linux is the
// user's home folder, the root, each mounted real file system and each Wine
// drive; the search walks one of them on a worker thread, depth first, the
// files of a folder before its subfolders.
//
// The walk stays inside the tree it was given: it never follows a link
// (to a folder or a file), never crosses onto another file system (so the
// root's walk leaves out /proc, /sys, /dev and every other mount), leaves
// out hidden entries (names starting with ".") and goes at most MaxDepth
// folders deep. A file counts when its name equals one of the program names
// exactly, letter case included, so Windows programs (".exe", run through
// Wine) and native ones are found alike. It can be stopped at any entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vcl/Thread.h"

struct TSearchDrive
{
    std::string Caption; // what the drive list shows (GBK)
    std::string Path;    // the folder walked (the system's own bytes)
};

// The drives a search can walk: the home folder, "/", the mount points of
// real file systems in MountInfo (the text of /proc/self/mountinfo), and
// the Wine drives under Home/.wine/dosdevices shown by their letters.
std::vector<TSearchDrive> ListSearchDrives(const std::string &MountInfo, const std::string &Home);
// The same for this process.
std::vector<TSearchDrive> ListSearchDrives();
// Whether a mount of this file-system type holds files a player installs.
bool IsRealFileSystem(const std::string &Type);

class TBattleProgramSearch
{
public:
    static constexpr int MaxDepth = 64;
    static constexpr int ProgressEvery = 300;

    // Runs on the user-interface thread for each match, while the worker
    // waits; True uses the file and ends the search. Folder ends with "/";
    // both texts are GBK.
    using TFoundEvent = std::function<bool(const std::string &Folder, const std::string &FileName)>;
    // Runs on the user-interface thread every ProgressEvery folders.
    using TProgressEvent = std::function<void(const std::string &Folder)>;

    // Root: the system's bytes; FileNames: GBK.
    TBattleProgramSearch(std::string Root, std::vector<std::string> FileNames);
    ~TBattleProgramSearch();
    TBattleProgramSearch(const TBattleProgramSearch &) = delete;
    TBattleProgramSearch &operator=(const TBattleProgramSearch &) = delete;

    TFoundEvent OnFound;
    TProgressEvent OnProgress;

    void Start();
    // The search ends at its next entry.
    void Stop() { FStopped = true; }
    bool Stopped() const { return FStopped.load(); }
    bool Done() const { return FDone.load(); }
    // Serves the user-interface thread's queue until the walk ended.
    void WaitDone();
    // The chosen file as GBK, empty when none.
    std::string FoundPath() const;
    int FolderCount() const { return FFolderCount.load(); }

private:
    class TWalker;
    void Walk(vcl::TThread *Self);

    std::string FRoot;
    std::vector<std::string> FFileNames;
    std::unique_ptr<TWalker> FWorker;
    std::atomic<bool> FStopped{false};
    std::atomic<bool> FDone{false};
    std::atomic<int> FFolderCount{0};
    mutable std::mutex FLock;
    std::string FFoundPath;
};
