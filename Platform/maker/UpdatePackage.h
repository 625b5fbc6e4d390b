// Update packages and their installation.
//
// Format of a package (".upd"): a gzip'd POSIX ustar archive. Its first
// member is "MANIFEST", text lines naming what the package installs:
//   file <sha256> <mode> <path>    a file of the archive, its SHA-256 (hex)
//                                  and mode (octal)
//   version <n> <path>             set the first value of that version file
//                                  to n, keeping its second value
// Paths are relative to the installation folder, "/" separated. Every other
// member is a regular file listed in the manifest, or a folder; each file
// is listed once and its bytes must have the listed digest. Anything else
// (links, devices, pipes, long-name or extended headers, absolute names,
// "." or ".." segments, backslashes, control characters) refuses the whole
// package. Modes are masked: 0755 when any execute bit is set, else 0644;
// folders 0755.
//
// Installation: every path is resolved beneath the installation folder, one
// component at a time, never following a link (an existing component takes
// its spelling on disk when only its letter case differs). Each file is
// noted in a journal and staged as ".<name>.new" beside its target and
// flushed; then the journal is marked for the commit, the targets are
// renamed into place (the old files kept as ".<name>.old"), the journal is
// marked done, the old files removed and the journal deleted. An install interrupted at any point is
// finished or rolled back by RecoverInstall, so the folder holds the old
// files or the new ones, never a mix.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace maker {

inline constexpr char PackageManifestName[] = "MANIFEST";
// Name of the journal in the installation's download folder.
inline constexpr char InstallJournalName[] = "Pallor.journal";

// Limits of one package.
inline constexpr int64_t MaxPackageMemberBytes = 512ll << 20;
inline constexpr int64_t MaxPackageTotalBytes = 1ll << 30;
inline constexpr int MaxPackageMembers = 20000;

// Why a package was refused.
enum class TPackageError {
    None,
    CannotRead,   // the file cannot be opened
    BadArchive,   // not gzip, damaged or truncated data, a bad header
    BadManifest,  // missing, malformed, or not matching the members
    UnsafeMember, // a link, device or other member type, or a path leaving the folder
    DigestMismatch,
    TooLarge,
    CannotWrite, // staging, renaming or the journal failed
};
const char *PackageErrorText(TPackageError Error);

// One member as a package writer puts it into the archive (makers of update
// sites, tests). Type is the ustar type flag: '0' file, '5' folder, others
// for tests of refused members.
struct TRawMember
{
    std::string Name;
    char Type = '0';
    uint32_t Mode = 0644;
    std::string Data;
    std::string LinkName;
};
// The gzip'd archive of the members, in order.
std::string BuildTarGz(const std::vector<TRawMember> &Members);

// A file a package installs.
struct TPackageFile
{
    std::string Path;
    uint32_t Mode = 0644;
    std::string Data;
};
struct TPackageVersion
{
    std::string Path;
    uint32_t Version = 0;
};
// A well-formed package: the manifest, then the files.
std::string BuildPackage(const std::vector<TPackageFile> &Files, const std::vector<TPackageVersion> &Versions = {});

// True when a member or manifest path is acceptable (see above).
bool IsSafePackagePath(const std::string &Path);

class TPackageInstaller
{
public:
    // InstallDir and JournalDir are Linux paths; the journal's folder must
    // exist (it is the download folder).
    TPackageInstaller(std::string InstallDir, std::string JournalDir);
    ~TPackageInstaller();
    TPackageInstaller(const TPackageInstaller &) = delete;
    TPackageInstaller &operator=(const TPackageInstaller &) = delete;

    // Checks the package (Linux path) and stages its files. Sha256 (hex,
    // optional) must then be the digest of the whole file. On failure
    // nothing staged stays behind.
    TPackageError Stage(const std::string &PackagePath, const std::string &Sha256 = {});
    // Puts the staged files into place. On failure the folder is rolled back.
    TPackageError Commit();
    // Removes what was staged and not committed.
    void Abandon();

    // Percent of the package read while staging; percent of the files put
    // in place while committing.
    std::function<void(int Percent)> OnStageProgress;
    std::function<void(int Percent)> OnCommitProgress;
    // Called after each rename of the commit with the count so far; false
    // stops the commit at once and leaves everything as it is, as a process
    // killed there would (tests of the recovery).
    std::function<bool(int Renames)> OnRename;
    // The same after each file staged, with the count so far.
    std::function<bool(int Files)> OnStaged;
    // What the last failure was about (a member name, a system error).
    const std::string &Detail() const { return FDetail; }

private:
    struct TEntry;
    TPackageError Fail(TPackageError Error, const std::string &Detail);
    // Adds a line to the journal of the staging (made on first use).
    void Note(const std::string &Line);
    // Lets go of everything without cleaning up.
    void Forget();
    TPackageError StageData(const std::string &Path, uint32_t Mode, const std::string *Data, void *Gz, int64_t Size,
                            const std::string &Sha256);

    std::string FInstallDir;
    std::string FJournalDir;
    int FRoot = -1;
    int FJournal = -1;
    std::vector<TEntry> FEntries;
    std::vector<std::string> FCreatedDirs;
    std::string FDetail;
};

enum class TRecoverResult { Nothing, RolledBack, Finished, Failed };
// Finishes or rolls back an install that did not end (the journal in
// JournalDir says which). Linux paths.
TRecoverResult RecoverInstall(const std::string &InstallDir, const std::string &JournalDir);

} // namespace maker
