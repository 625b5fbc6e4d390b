/*
 * Builds gzip-compressed tar packages and installs them so that an interrupted install can be
 * undone or finished. Stage reads the manifest from the first member and writes each file as a
 * hidden ".new" copy beside its target, checking digests on the way; Commit then sets existing
 * files aside as ".old" and renames the copies into place. A journal passes through the states
 * prepare, commit and done, from which RecoverInstall decides between rolling back and only
 * deleting the old copies. Stage may run several times before one Commit, and these runs share the
 * root descriptor, entries and journal.
 */
#include "maker/UpdatePackage.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "maker/Quillet.h"
#include "maker/UpdateSign.h"
#include "win/WinLibcrypto.h"

namespace maker {

namespace {

// A tar header takes one block, and member data is padded to whole blocks.
constexpr size_t Block = 512;
// The manifest is held in memory whole, so the size its header claims is limited before the buffer
// is made.
constexpr int64_t MaxManifestBytes = 4 << 20;
// ReadJournal wants exactly this first line. A leftover journal that starts differently counts as
// unreadable and is removed without a rollback, so changing the text affects installs that were
// interrupted before the change.
constexpr char JournalMagic[] = "PALLOR-JOURNAL 1";

// ---------------------------------------------------------------- paths

bool IsSafeComponent(const std::string &C)
{
    // ".." would lead out of the installation folder, and an empty component comes from a leading,
    // doubled or trailing slash. 255 bytes is the usual Linux limit for one name.
    if (C.empty() || C == "." || C == ".." || C.size() > 255)
        return false;
    // Control characters include the line feed, which would split a manifest or journal line;
    // backslash and colon have a meaning of their own in Windows paths.
    for (unsigned char Ch : C)
        if (Ch < 0x20 || Ch == 0x7F || Ch == '\\' || Ch == ':')
            return false;
    return true;
}

std::vector<std::string> SplitPath(const std::string &Path)
{
    // Empty parts are kept so that IsSafeComponent can refuse them: "a//b" gives "a", "" and "b".
    // The result has at least one element, so callers may use back() and size() - 1.
    std::vector<std::string> Out;
    size_t Start = 0;
    while (true) {
        size_t Slash = Path.find('/', Start);
        Out.push_back(Path.substr(Start, Slash == std::string::npos ? std::string::npos : Slash - Start));
        if (Slash == std::string::npos)
            break;
        Start = Slash + 1;
    }
    return Out;
}

bool EqualNoCase(const std::string &A, const std::string &B)
{
    if (A.size() != B.size())
        return false;
    // Only the letters A to Z are folded; other bytes, such as those of UTF-8 letters, must match
    // exactly.
    for (size_t i = 0; i < A.size(); ++i) {
        unsigned char X = static_cast<unsigned char>(A[i]), Y = static_cast<unsigned char>(B[i]);
        if (X >= 'A' && X <= 'Z')
            X = static_cast<unsigned char>(X + 32);
        if (Y >= 'A' && Y <= 'Z')
            Y = static_cast<unsigned char>(Y + 32);
        if (X != Y)
            return false;
    }
    return true;
}

// Owns one descriptor and closes it when it goes out of scope; -1 means none. Moving leaves -1 in
// the source, so a descriptor is not closed twice. It also accepts the -1 of a failed open, which
// callers detect by testing Fd.
struct TFd
{
    int Fd = -1;
    TFd() = default;
    explicit TFd(int F) : Fd(F) {}
    TFd(TFd &&O) noexcept : Fd(O.Fd) { O.Fd = -1; }
    TFd &operator=(TFd &&O) noexcept
    {
        if (this != &O) {
            Reset();
            Fd = O.Fd;
            O.Fd = -1;
        }
        return *this;
    }
    ~TFd() { Reset(); }
    void Reset()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
};

// The name of an entry of a folder: itself when it exists, else an entry
// differing only in letter case, else itself. Exists tells whether one was
// found, St is its status (never following a link).
std::string ResolveName(int Dir, const std::string &Name, bool &Exists, struct stat &St)
{
    Exists = ::fstatat(Dir, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
    if (Exists)
        return Name;
    // closedir closes the descriptor given to fdopendir, so a duplicate is used and Dir stays open
    // for the caller. Both share one read position, hence the rewind before listing.
    int Copy = ::dup(Dir);
    if (Copy < 0)
        return Name;
    DIR *D = ::fdopendir(Copy);
    if (!D) {
        ::close(Copy);
        return Name;
    }
    ::rewinddir(D);
    std::string Found;
    while (dirent *E = ::readdir(D)) {
        if (EqualNoCase(E->d_name, Name)) {
            Found = E->d_name;
            break;
        }
    }
    ::closedir(D);
    // The entry may have vanished since it was listed, so it counts as found only when its status
    // can still be read.
    if (!Found.empty() && ::fstatat(Dir, Found.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0) {
        Exists = true;
        return Found;
    }
    return Name;
}

// Opens the folder of the first Count components beneath Root, never
// following a link; with Create, missing folders are made (their paths
// relative to Root added to Created). Real gets the spelling on disk.
TFd WalkDir(int Root, const std::vector<std::string> &Comps, size_t Count, bool Create,
            std::vector<std::string> *Created, std::string &Real,
            const std::function<void(const std::string &)> &BeforeCreate = {})
{
    Real.clear();
    // Walking from a duplicate leaves Root open when Cur moves on. A Count of 0 returns this
    // duplicate, which is how files directly in the root get their parent folder.
    TFd Cur(::dup(Root));
    for (size_t i = 0; i < Count && Cur.Fd >= 0; ++i) {
        bool Exists = false;
        struct stat St = {};
        std::string Name = ResolveName(Cur.Fd, Comps[i], Exists, St);
        std::string Rel = Real.empty() ? Name : Real + "/" + Name;
        if (!Exists) {
            // Called ahead of mkdirat so that the folder is announced before it exists. If the run
            // ends in between, a rollback simply finds no folder to remove.
            if (Create && BeforeCreate)
                BeforeCreate(Rel);
            if (!Create || ::mkdirat(Cur.Fd, Name.c_str(), 0755) != 0)
                return TFd();
            if (Created)
                Created->push_back(Rel);
        } else if (!S_ISDIR(St.st_mode)) {
            return TFd(); // a link or a file where a folder belongs
        }
        // O_NOFOLLOW repeats the link check at the moment of opening, in case the entry was
        // replaced after its status was read. On failure Cur becomes -1, which ends the loop and
        // is returned.
        TFd Next(::openat(Cur.Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Cur = std::move(Next);
        Real = Rel;
    }
    return Cur;
}

std::string Leaf(const std::string &Rel)
{
    size_t Slash = Rel.rfind('/');
    return Slash == std::string::npos ? Rel : Rel.substr(Slash + 1);
}

std::string NewName(const std::string &LeafName)
{
    // The staged copy stands in the folder of its target, so putting it in place is a plain rename
    // within one folder. "bin/app" is staged as "bin/.app.new".
    return "." + LeafName + ".new";
}
std::string OldName(const std::string &LeafName)
{
    // The original of "bin/app" waits as "bin/.app.old" until the journal says done.
    return "." + LeafName + ".old";
}

// The folder holding an entry that exists already (no creation, no links).
TFd ParentOf(int Root, const std::string &Rel)
{
    // The last component is the file itself and is left out of the walk. For "app" the count is 0
    // and the parent is Root.
    std::vector<std::string> Comps = SplitPath(Rel);
    std::string Real;
    return WalkDir(Root, Comps, Comps.size() - 1, false, nullptr, Real);
}

bool WriteAll(int Fd, const char *Data, size_t Size)
{
    // write may take fewer bytes than asked, so the loop goes on where the last call stopped.
    // After a failure errno is still set for the caller's message.
    while (Size > 0) {
        ssize_t N = ::write(Fd, Data, Size);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += N;
        Size -= static_cast<size_t>(N);
    }
    return true;
}

void SyncDir(const std::string &Dir)
{
    // A rename or removal is sure to survive a power loss only after its folder has been synced.
    // This is a best effort, and callers get no result.
    TFd D(::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (D.Fd >= 0)
        ::fsync(D.Fd);
}

// ---------------------------------------------------------------- tar

uint32_t MaskMode(uint32_t Mode)
{
    // Reduces a mode to whether any execute bit is set: 0700 and 04755 become 0755, 0600 becomes
    // 0644. Setuid, setgid and write bits for group and others are dropped this way.
    return (Mode & 0111) ? 0755 : 0644;
}

bool ParseOctal(const unsigned char *P, size_t N, int64_t &Value)
{
    // Accepts leading spaces, then octal digits, then nothing but spaces and NULs. "0000644" with
    // a NUL gives 420; a field without a digit is refused.
    Value = 0;
    size_t i = 0;
    while (i < N && P[i] == ' ')
        ++i;
    bool Any = false;
    for (; i < N && P[i] >= '0' && P[i] <= '7'; ++i) {
        // Tested before each multiplication: a value of at most 2^40, times 8 plus 7, stays far
        // below the 64-bit limit, so a long field cannot overflow.
        if (Value > (int64_t(1) << 40))
            return false;
        Value = Value * 8 + (P[i] - '0');
        Any = true;
    }
    for (; i < N; ++i)
        if (P[i] != ' ' && P[i] != 0)
            return false;
    return Any;
}

std::string Field(const unsigned char *P, size_t N)
{
    // A value that fills its field has no terminating NUL, so N bounds the search.
    size_t L = 0;
    while (L < N && P[L])
        ++L;
    return std::string(reinterpret_cast<const char *>(P), L);
}

struct THeader
{
    std::string Name;
    char Type = 0;
    uint32_t Mode = 0;
    int64_t Size = 0;
};

enum class THeaderResult { Member, End, Bad };

THeaderResult ParseHeader(const unsigned char *B, THeader &H)
{
    // An empty block marks the end of the archive. It must be recognized before the checksum test,
    // which would call it Bad because its checksum field has no digits.
    bool Zero = true;
    for (size_t i = 0; i < Block && Zero; ++i)
        Zero = B[i] == 0;
    if (Zero)
        return THeaderResult::End;
    int64_t Sum = 0, Stored = 0;
    // The checksum is the sum of the 512 header bytes, with its own field (bytes 148 to 155)
    // counted as eight spaces because its value is not known while summing.
    for (size_t i = 0; i < Block; ++i)
        Sum += (i >= 148 && i < 156) ? ' ' : B[i];
    if (!ParseOctal(B + 148, 8, Stored) || Stored != Sum)
        return THeaderResult::Bad;
    if (std::memcmp(B + 257, "ustar", 5) != 0)
        return THeaderResult::Bad;
    int64_t Mode = 0;
    if (!ParseOctal(B + 124, 12, H.Size) || !ParseOctal(B + 100, 8, Mode))
        return THeaderResult::Bad;
    H.Mode = static_cast<uint32_t>(Mode);
    H.Type = static_cast<char>(B[156]);
    // The ustar format splits long names: prefix "a/b" and name "c.txt" give "a/b/c.txt".
    std::string Prefix = Field(B + 345, 155), Name = Field(B, 100);
    H.Name = Prefix.empty() ? Name : Prefix + "/" + Name;
    return THeaderResult::Member;
}

void PutOctal(unsigned char *P, size_t N, uint64_t V)
{
    // N-1 digits and a NUL.
    std::memset(P, '0', N - 1);
    P[N - 1] = 0;
    // Digits are set from the right until V is used up, and the zeros written before fill the
    // rest: 420 in 8 bytes becomes "0000644" and a NUL.
    for (size_t i = N - 1; i-- > 0 && V;) {
        P[i] = static_cast<unsigned char>('0' + (V & 7));
        V >>= 3;
    }
}

void AppendHeader(std::string &Out, const TRawMember &M)
{
    unsigned char B[Block] = {};
    std::string Name = M.Name, Prefix;
    if (Name.size() > 100) {
        // Searching backwards from position 155 finds the last slash that leaves a prefix of at
        // most 155 bytes. The slash at the cut is not stored; ParseHeader puts it back.
        size_t Cut = Name.rfind('/', 155);
        if (Cut != std::string::npos && Name.size() - Cut - 1 <= 100) {
            Prefix = Name.substr(0, Cut);
            Name = Name.substr(Cut + 1);
        }
    }
    std::memcpy(B, Name.data(), std::min<size_t>(Name.size(), 100));
    PutOctal(B + 100, 8, M.Mode);
    PutOctal(B + 108, 8, 0);
    PutOctal(B + 116, 8, 0);
    PutOctal(B + 124, 12, M.Data.size());
    PutOctal(B + 136, 12, 0);
    B[156] = static_cast<unsigned char>(M.Type);
    std::memcpy(B + 157, M.LinkName.data(), std::min<size_t>(M.LinkName.size(), 100));
    std::memcpy(B + 257, "ustar", 6);
    std::memcpy(B + 263, "00", 2);
    std::memcpy(B + 345, Prefix.data(), std::min<size_t>(Prefix.size(), 155));
    // The field must hold spaces while the sum is taken, matching how ParseHeader counts it. Then
    // it receives six digits, a NUL and a space.
    std::memset(B + 148, ' ', 8);
    unsigned Sum = 0;
    for (unsigned char C : B)
        Sum += C;
    PutOctal(B + 148, 7, Sum);
    B[155] = ' ';
    Out.append(reinterpret_cast<const char *>(B), Block);
}

// ---------------------------------------------------------------- journal

struct TJournalEntry
{
    // True for a folder that was made for this install; Existed has no meaning then.
    bool IsDir = false;
    // Whether the target was there before the install. It decides if a rollback brings the
    // original back or deletes the new file.
    bool Existed = false;
    // Relative to the installation folder and in the spelling found on disk, not the one in the
    // package.
    std::string Rel;
};

std::string JournalText(const std::string &State, const std::vector<TJournalEntry> &Entries)
{
    std::string T = std::string(JournalMagic) + "\nstate " + State + "\n";
    // One line for each entry, such as "dir data" or "file 1 bin/app", where 1 means that the file
    // existed. ReadJournal cuts these lines at fixed positions, so the two must change together.
    for (const auto &E : Entries)
        T += E.IsDir ? "dir " + E.Rel + "\n" : std::string("file ") + (E.Existed ? "1 " : "0 ") + E.Rel + "\n";
    return T;
}

bool WriteJournal(const std::string &JournalDir, const std::string &Text)
{
    std::string Path = JournalDir + "/" + InstallJournalName, Temp = Path + ".tmp";
    // The text goes to a temporary file that is synced and then renamed over the journal, so a
    // reader finds either the former journal or the complete new one. Commit relies on this when
    // it changes the state.
    TFd F(::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (F.Fd < 0 || !WriteAll(F.Fd, Text.data(), Text.size()) || ::fsync(F.Fd) != 0) {
        ::unlink(Temp.c_str());
        return false;
    }
    F.Reset();
    if (::rename(Temp.c_str(), Path.c_str()) != 0) {
        ::unlink(Temp.c_str());
        return false;
    }
    SyncDir(JournalDir);
    return true;
}

void RemoveJournal(const std::string &JournalDir)
{
    ::unlink((JournalDir + "/" + InstallJournalName).c_str());
    SyncDir(JournalDir);
}

// Puts every file of the entries back as it was before the commit (or
// removes what was staged, for a commit that had not begun), then the
// folders made for the install. Committed: renames may have happened.
bool RollBack(int Root, const std::vector<TJournalEntry> &Entries, bool Committed)
{
    bool Ok = true;
    // The .new and .old files on disk show how far each entry got, so nothing else has to be
    // recorded during the renames and an interrupted rollback can be run again.
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
        if (It->IsDir)
            continue;
        TFd Parent = ParentOf(Root, It->Rel);
        if (Parent.Fd < 0)
            continue; // its folder never came to be
        std::string L = Leaf(It->Rel), N = NewName(L), O = OldName(L);
        struct stat St = {};
        // Looked up before the .new file is removed below, because for a committed entry its
        // absence is the sign that it had already been renamed to the target.
        bool HasNew = ::fstatat(Parent.Fd, N.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
        bool HasOld = ::fstatat(Parent.Fd, O.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
        if (HasNew)
            ::unlinkat(Parent.Fd, N.c_str(), 0);
        if (!Committed)
            continue;
        // With .old present the original is renamed back, replacing a new file that may already be
        // there; without it the original was never moved. For example, a stop between the two
        // renames of Commit leaves .old and .new but no target: .new is deleted and .old gets its
        // name back.
        if (It->Existed) {
            if (HasOld && ::renameat(Parent.Fd, O.c_str(), Parent.Fd, L.c_str()) != 0)
                Ok = false;
        } else if (!HasNew) {
            ::unlinkat(Parent.Fd, L.c_str(), 0); // the new file had been put in place
        }
        ::fsync(Parent.Fd);
    }
    // Folders follow after their files are gone, in reverse order of creation: "a/b" was made
    // after "a" and has to go first.
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
        if (!It->IsDir)
            continue;
        TFd Parent = ParentOf(Root, It->Rel);
        if (Parent.Fd >= 0)
            ::unlinkat(Parent.Fd, Leaf(It->Rel).c_str(), AT_REMOVEDIR); // only when empty
    }
    return Ok;
}

void RemoveOldFiles(int Root, const std::vector<TJournalEntry> &Entries)
{
    // To be called only in the done state, since until then the .old files are what a rollback
    // restores from.
    for (const auto &E : Entries) {
        if (E.IsDir || !E.Existed)
            continue;
        TFd Parent = ParentOf(Root, E.Rel);
        if (Parent.Fd >= 0)
            ::unlinkat(Parent.Fd, OldName(Leaf(E.Rel)).c_str(), 0);
    }
}

bool ReadJournal(const std::string &JournalDir, std::string &State, std::vector<TJournalEntry> &Entries)
{
    std::string Path = JournalDir + "/" + InstallJournalName;
    TFd F(::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (F.Fd < 0)
        return false;
    std::string Text;
    char Buf[65536];
    ssize_t N;
    while ((N = ::read(F.Fd, Buf, sizeof Buf)) > 0)
        Text.append(Buf, static_cast<size_t>(N));
    std::istringstream In(Text);
    std::string Line;
    if (!std::getline(In, Line) || Line != JournalMagic || !std::getline(In, Line) || Line.rfind("state ", 0) != 0)
        return false;
    State = Line.substr(6);
    while (std::getline(In, Line)) {
        TJournalEntry E;
        if (Line.rfind("dir ", 0) == 0) {
            E.IsDir = true;
            E.Rel = Line.substr(4);
        } else if (Line.rfind("file 0 ", 0) == 0 || Line.rfind("file 1 ", 0) == 0) {
            // The flag is at index 5 and the path starts at index 7: "file 1 bin/app" gives true
            // and "bin/app".
            E.Existed = Line[5] == '1';
            E.Rel = Line.substr(7);
        } else {
            continue; // a line cut short by the end of the process
        }
        // These paths will be renamed and deleted beneath the root, so they must meet the same
        // component rules as package paths. An entry with "..", or with the empty first part of an
        // absolute path, is dropped.
        bool Safe = true;
        for (const auto &C : SplitPath(E.Rel))
            Safe = Safe && IsSafeComponent(C);
        if (Safe)
            Entries.push_back(E);
    }
    return true;
}

// Lets a unique_ptr close the gzip reader, which also closes the descriptor that was handed to
// gzdopen.
struct TGzFree
{
    void operator()(gzFile_s *G) const { gzclose(G); }
};

bool GzReadExact(gzFile G, void *Buffer, size_t Size)
{
    char *P = static_cast<char *>(Buffer);
    while (Size > 0) {
        // gzread returns an int, so one request is limited to 1 MiB. An error and an early end of
        // the data both give false.
        int N = gzread(G, P, static_cast<unsigned>(std::min<size_t>(Size, 1 << 20)));
        if (N <= 0)
            return false;
        P += N;
        Size -= static_cast<size_t>(N);
    }
    return true;
}

bool GzSkipPadding(gzFile G, int64_t Size)
{
    // A member of 1000 bytes fills 488 bytes of its second block, so 24 are skipped. For a
    // multiple of 512 the outer modulo turns 512 into 0.
    size_t Pad = static_cast<size_t>((Block - Size % Block) % Block);
    char Buf[Block];
    return Pad == 0 || GzReadExact(G, Buf, Pad);
}

// What the manifest says about one file. Seen is set when its member turns up, which lets Stage
// refuse a repeated member and notice a missing one.
struct TManifestFile
{
    std::string Sha256;
    uint32_t Mode = 0;
    bool Seen = false;
};

// Reads two kinds of lines: "file" with a digest, an octal mode and a path, and "version" with a
// decimal number and a path. Blank lines are skipped. Anything else ends the parsing, with the
// offending line in Bad for the error detail.
bool ParseManifest(const std::string &Text, std::map<std::string, TManifestFile> &Files,
                   std::vector<TPackageVersion> &Versions, std::string &Bad)
{
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.empty())
            continue;
        std::istringstream L(Line);
        std::string Kind;
        L >> Kind;
        if (Kind == "file") {
            std::string Sha, Mode;
            L >> Sha >> Mode;
            std::string Path;
            // The path is the rest of the line, so it may contain spaces.
            std::getline(L >> std::ws, Path);
            std::string Raw;
            // The limits on digits also keep std::stoul from throwing. Six octal digits are at
            // most 0777777, and the nine decimal digits of a version are at most 999999999, which
            // fits 32 bits.
            if (Sha.size() != 64 || !HexToBytes(Sha, Raw) || Mode.empty() ||
                Mode.find_first_not_of("01234567") != std::string::npos || Mode.size() > 6 ||
                !IsSafePackagePath(Path) || Files.count(Path)) {
                Bad = Line;
                return false;
            }
            Files[Path] = TManifestFile{Sha, static_cast<uint32_t>(std::stoul(Mode, nullptr, 8)), false};
        } else if (Kind == "version") {
            std::string Number;
            L >> Number;
            std::string Path;
            std::getline(L >> std::ws, Path);
            if (Number.empty() || Number.size() > 9 || Number.find_first_not_of("0123456789") != std::string::npos ||
                !IsSafePackagePath(Path)) {
                Bad = Line;
                return false;
            }
            Versions.push_back({Path, static_cast<uint32_t>(std::stoul(Number))});
        } else {
            Bad = Line;
            return false;
        }
    }
    return true;
}

} // namespace

const char *PackageErrorText(TPackageError Error)
{
    switch (Error) {
    case TPackageError::None:
        return "ok";
    case TPackageError::CannotRead:
        return "package cannot be read";
    case TPackageError::BadArchive:
        return "package damaged or truncated";
    case TPackageError::BadManifest:
        return "package manifest wrong";
    case TPackageError::UnsafeMember:
        return "package member refused";
    case TPackageError::DigestMismatch:
        return "digest mismatch";
    case TPackageError::TooLarge:
        return "package too large";
    case TPackageError::CannotWrite:
        return "installation cannot be written";
    }
    return "?";
}

bool IsSafePackagePath(const std::string &Path)
{
    if (Path.empty() || Path.size() > 1024 || Path.front() == '/')
        return false;
    for (const auto &C : SplitPath(Path))
        if (!IsSafeComponent(C))
            return false;
    return true;
}

std::string BuildTarGz(const std::vector<TRawMember> &Members)
{
    std::string Tar;
    for (const auto &M : Members) {
        AppendHeader(Tar, M);
        Tar += M.Data;
        // The outer modulo keeps data that already ends on a block boundary from getting an extra
        // empty block, which would read as the end of the archive.
        Tar.append((Block - M.Data.size() % Block) % Block, '\0');
    }
    // Two empty blocks end a tar archive, and Stage insists on both.
    Tar.append(2 * Block, '\0');

    z_stream Z{};
    // Adding 16 to the 15 window bits asks zlib for a gzip wrapper, whose check value Stage has
    // verified when it reads to the end.
    deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can have, so a single deflate call with
    // Z_FINISH completes. The string is then cut to the real length.
    std::string Out(deflateBound(&Z, static_cast<uLong>(Tar.size())) + 64, '\0');
    Z.next_in = reinterpret_cast<Bytef *>(Tar.data());
    Z.avail_in = static_cast<uInt>(Tar.size());
    Z.next_out = reinterpret_cast<Bytef *>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    return Out;
}

std::string BuildPackage(const std::vector<TPackageFile> &Files, const std::vector<TPackageVersion> &Versions)
{
    std::string Manifest;
    // Slot 0 is reserved for the manifest: Stage expects it as the first member, but its text is
    // complete only after the files have been hashed.
    std::vector<TRawMember> Members(1);
    for (const auto &F : Files) {
        char Mode[16];
        std::snprintf(Mode, sizeof Mode, "%o", F.Mode);
        Manifest += "file " + Sha256Hex(F.Data) + " " + Mode + " " + F.Path + "\n";
        Members.push_back({F.Path, '0', F.Mode, F.Data, {}});
    }
    for (const auto &V : Versions)
        Manifest += "version " + std::to_string(V.Version) + " " + V.Path + "\n";
    Members[0] = {PackageManifestName, '0', 0644, Manifest, {}};
    return BuildTarGz(Members);
}

// ---------------------------------------------------------------- installer

struct TPackageInstaller::TEntry
{
    // Holds the same fields as TJournalEntry, and Abandon and Commit copy them one by one, so a
    // new field belongs in both. Entries are files; new folders are kept in FCreatedDirs.
    bool IsDir = false;
    bool Existed = false;
    std::string Rel;
};

TPackageInstaller::TPackageInstaller(std::string InstallDir, std::string JournalDir)
    : FInstallDir(std::move(InstallDir)), FJournalDir(std::move(JournalDir))
{
}

TPackageInstaller::~TPackageInstaller()
{
    // Drops what was staged but not committed. After Commit the root is closed and this does
    // nothing.
    Abandon();
}

// Ends the whole staging, not just the current file: staged copies, new folders and the journal go
// away. FRoot is -1 afterwards, so callers return the result at once.
TPackageError TPackageInstaller::Fail(TPackageError Error, const std::string &Detail)
{
    FDetail = Detail;
    Abandon();
    return Error;
}

void TPackageInstaller::Note(const std::string &Line)
{
    // The first note creates the journal in the prepare state and truncates what was there, which
    // is why Stage settles a leftover journal beforehand. Later notes append to the open file.
    if (FJournal < 0) {
        const std::string Path = FJournalDir + "/" + InstallJournalName;
        FJournal = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        const std::string Head = std::string(JournalMagic) + "\nstate prepare\n";
        if (FJournal >= 0)
            WriteAll(FJournal, Head.data(), Head.size());
    }
    const std::string Text = Line + "\n";
    if (FJournal >= 0)
        WriteAll(FJournal, Text.data(), Text.size());
}

// Closes the descriptors and clears the lists but leaves the disk as it is, so the staged files
// and the journal remain for RecoverInstall.
void TPackageInstaller::Forget()
{
    if (FJournal >= 0)
        ::close(FJournal);
    if (FRoot >= 0)
        ::close(FRoot);
    FJournal = FRoot = -1;
    FEntries.clear();
    FCreatedDirs.clear();
}

void TPackageInstaller::Abandon()
{
    // Undoes staging only. RollBack gets false for Committed, so this must not run once Commit has
    // begun renaming; Commit does its own rollback from there. Without an open root a journal on
    // disk is left alone.
    if (FJournal >= 0)
        ::close(FJournal);
    FJournal = -1;
    if (FRoot >= 0) {
        std::vector<TJournalEntry> J;
        for (const auto &D : FCreatedDirs)
            J.push_back({true, false, D});
        for (const auto &E : FEntries)
            J.push_back({E.IsDir, E.Existed, E.Rel});
        RollBack(FRoot, J, false);
        ::close(FRoot);
        RemoveJournal(FJournalDir);
    }
    FRoot = -1;
    FEntries.clear();
    FCreatedDirs.clear();
}

// Writes one file as its .new copy, either from Data or, when that is null, by reading Size bytes
// and their padding from Gz. The digest is formed from the same bytes that are written. An empty
// Sha256 means no comparison, as for version files, whose content is generated here.
TPackageError TPackageInstaller::StageData(const std::string &Path, uint32_t Mode, const std::string *Data, void *Gz,
                                           int64_t Size, const std::string &Sha256)
{
    std::vector<std::string> Comps = SplitPath(Path);
    std::string Real;
    TFd Parent = WalkDir(FRoot, Comps, Comps.size() - 1, true, &FCreatedDirs, Real,
                         [this](const std::string &Dir) { Note("dir " + Dir); });
    if (Parent.Fd < 0)
        return Fail(TPackageError::UnsafeMember, Path);
    bool Exists = false;
    struct stat St = {};
    // Taking over the spelling on disk makes a packaged "App.dat" replace an installed "app.dat"
    // instead of landing next to it.
    std::string LeafName = ResolveName(Parent.Fd, Comps.back(), Exists, St);
    if (Exists && S_ISDIR(St.st_mode))
        return Fail(TPackageError::UnsafeMember, Path);
    std::string Rel = Real.empty() ? LeafName : Real + "/" + LeafName;
    // Two entries for one target would share the same .new and .old names and overwrite each
    // other's copies. The search ignores letter case and covers earlier Stage calls too.
    for (const auto &E : FEntries)
        if (EqualNoCase(E.Rel, Rel))
            return Fail(TPackageError::BadManifest, Path);
    // In the journal before anything is made, so a run that ends here is
    // rolled back by the next one.
    Note(std::string("file ") + (Exists ? "1 " : "0 ") + Rel);
    FEntries.push_back({false, Exists, Rel});
    // O_EXCL demands a fresh file, so a leftover copy of that name is removed first.
    std::string Staged = NewName(LeafName);
    ::unlinkat(Parent.Fd, Staged.c_str(), 0);
    TFd Out(::openat(Parent.Fd, Staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (Out.Fd < 0)
        return Fail(TPackageError::CannotWrite, Path + ": " + std::strerror(errno));

    const win::TLibcrypto *crypto = win::Libcrypto();
    using TMdCtxFree = decltype(&EVP_MD_CTX_free);
    // Without the library the pointer is null and its deleter is not called. The !Ctx test then
    // returns before crypto is used.
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> Ctx(crypto ? crypto->MdCtxNew() : nullptr,
                                                crypto ? TMdCtxFree(crypto->MdCtxFree) : nullptr);
    if (!Ctx || !crypto->DigestInitEx(Ctx.get(), crypto->Sha256(), nullptr))
        return Fail(TPackageError::DigestMismatch, Path + ": no digest: " + win::LibcryptoError());
    if (Data) {
        crypto->DigestUpdate(Ctx.get(), Data->data(), Data->size());
        if (!WriteAll(Out.Fd, Data->data(), Data->size()))
            return Fail(TPackageError::CannotWrite, Path + ": " + std::strerror(errno));
    } else {
        // Copying in pieces of 64 KiB keeps memory use independent of the member's size.
        std::vector<char> Buf(1 << 16);
        int64_t Left = Size;
        while (Left > 0) {
            size_t N = static_cast<size_t>(std::min<int64_t>(Left, static_cast<int64_t>(Buf.size())));
            if (!GzReadExact(static_cast<gzFile>(Gz), Buf.data(), N))
                return Fail(TPackageError::BadArchive, Path);
            crypto->DigestUpdate(Ctx.get(), Buf.data(), N);
            if (!WriteAll(Out.Fd, Buf.data(), N))
                return Fail(TPackageError::CannotWrite, Path + ": " + std::strerror(errno));
            Left -= static_cast<int64_t>(N);
        }
        if (!GzSkipPadding(static_cast<gzFile>(Gz), Size))
            return Fail(TPackageError::BadArchive, Path);
    }
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned DigestSize = 0;
    crypto->DigestFinalEx(Ctx.get(), Digest, &DigestSize);
    if (!Sha256.empty() &&
        !SameSha256(BytesToHex(std::string_view(reinterpret_cast<char *>(Digest), DigestSize)), Sha256))
        return Fail(TPackageError::DigestMismatch, Path);
    // fchmod sets the exact mode, whereas the one given to openat is reduced by the umask. The
    // sync puts the content on disk before Commit can rename the file over a working one.
    if (::fchmod(Out.Fd, MaskMode(Mode)) != 0 || ::fsync(Out.Fd) != 0)
        return Fail(TPackageError::CannotWrite, Path + ": " + std::strerror(errno));
    if (OnStaged && !OnStaged(static_cast<int>(FEntries.size()))) {
        Forget(); // as if the process ended here
        return TPackageError::CannotWrite;
    }
    return TPackageError::None;
}

TPackageError TPackageInstaller::Stage(const std::string &PackagePath, const std::string &Sha256)
{
    FDetail.clear();
    // The first call of a run recovers an interrupted install, which must happen before Note
    // truncates its journal. Further calls find the root open and add to what is staged.
    if (FRoot < 0) {
        RecoverInstall(FInstallDir, FJournalDir);
        FRoot = ::open(FInstallDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FRoot < 0)
            return Fail(TPackageError::CannotWrite, FInstallDir);
    }
    // The digest of the whole package is compared before any of its content is parsed.
    if (!Sha256.empty()) {
        std::string Actual = Sha256FileHex(PackagePath);
        if (Actual.empty())
            return Fail(TPackageError::CannotRead, PackagePath);
        if (!SameSha256(Actual, Sha256))
            return Fail(TPackageError::DigestMismatch, PackagePath);
    }
    struct stat PackageStat = {};
    TFd PackageFd(::open(PackagePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (PackageFd.Fd < 0 || ::fstat(PackageFd.Fd, &PackageStat) != 0 || !S_ISREG(PackageStat.st_mode))
        return Fail(TPackageError::CannotRead, PackagePath);
    std::unique_ptr<gzFile_s, TGzFree> Gz(gzdopen(PackageFd.Fd, "rb"));
    if (!Gz)
        return Fail(TPackageError::CannotRead, PackagePath);
    PackageFd.Fd = -1; // the gzip reader owns it now
    gzFile G = Gz.get();
    auto Progress = [&] {
        // gzoffset counts compressed bytes, so it can be set against the file size: 3 MB read of
        // 12 MB give 25.
        if (OnStageProgress && PackageStat.st_size > 0)
            OnStageProgress(static_cast<int>(std::min<int64_t>(100, gzoffset(G) * 100 / PackageStat.st_size)));
    };

    unsigned char Header[Block];
    THeader H;
    // gzdirect is true when the input has no gzip header and is passed through unchanged, so a
    // plain tar is refused here.
    if (!GzReadExact(G, Header, Block) || gzdirect(G))
        return Fail(TPackageError::BadArchive, PackagePath);
    // Type '0' and the older NUL both stand for a regular file.
    if (ParseHeader(Header, H) != THeaderResult::Member || H.Name != PackageManifestName ||
        (H.Type != '0' && H.Type != 0))
        return Fail(TPackageError::BadManifest, "the first member is not the manifest");
    if (H.Size > MaxManifestBytes)
        return Fail(TPackageError::TooLarge, PackageManifestName);
    std::string ManifestText(static_cast<size_t>(H.Size), '\0');
    if (!GzReadExact(G, ManifestText.data(), ManifestText.size()) || !GzSkipPadding(G, H.Size))
        return Fail(TPackageError::BadArchive, PackageManifestName);
    std::map<std::string, TManifestFile> Files;
    std::vector<TPackageVersion> Versions;
    std::string BadLine;
    if (!ParseManifest(ManifestText, Files, Versions, BadLine))
        return Fail(TPackageError::BadManifest, BadLine);

    int Members = 0;
    int64_t Total = 0;
    while (true) {
        if (!GzReadExact(G, Header, Block))
            return Fail(TPackageError::BadArchive, PackagePath);
        THeaderResult R = ParseHeader(Header, H);
        if (R == THeaderResult::Bad)
            return Fail(TPackageError::BadArchive, PackagePath);
        if (R == THeaderResult::End) {
            // The archive ends with two empty blocks and the gzip data with its
            // check value: both must be whole.
            if (!GzReadExact(G, Header, Block))
                return Fail(TPackageError::BadArchive, PackagePath);
            // zlib compares the check value when it reaches the end of the data, so the remainder
            // is read through before the error state is asked for.
            char Rest[Block];
            while (gzread(G, Rest, sizeof Rest) > 0) {
            }
            int Err = Z_OK;
            gzerror(G, &Err);
            if (Err != Z_OK || !gzeof(G))
                return Fail(TPackageError::BadArchive, PackagePath);
            break;
        }
        // Folder members count towards the limit as well.
        if (++Members > MaxPackageMembers)
            return Fail(TPackageError::TooLarge, PackagePath);
        std::string Name = H.Name;
        bool IsDir = H.Type == '5';
        // Tar folder names usually end in a slash, which would give SplitPath an empty last
        // component and get the member refused.
        if (IsDir && !Name.empty() && Name.back() == '/')
            Name.pop_back();
        // Links, devices and other special members are refused; regular files and folders pass.
        if (!IsSafePackagePath(Name) || (!IsDir && H.Type != '0' && H.Type != 0))
            return Fail(TPackageError::UnsafeMember, H.Name);
        if (IsDir) {
            if (H.Size != 0)
                return Fail(TPackageError::BadArchive, H.Name);
            std::vector<std::string> Comps = SplitPath(Name);
            std::string Real;
            // The last component is a folder too, so the full count is walked. A folder that
            // exists already is accepted and not recorded, so a rollback will not remove it.
            if (WalkDir(FRoot, Comps, Comps.size(), true, &FCreatedDirs, Real, [this](const std::string &Dir) {
                    Note("dir " + Dir);
                }).Fd < 0)
                return Fail(TPackageError::UnsafeMember, H.Name);
            continue;
        }
        // A file member must be listed in the manifest and may come only once. Folders need no
        // listing.
        auto It = Files.find(Name);
        if (It == Files.end() || It->second.Seen)
            return Fail(TPackageError::BadManifest, H.Name);
        It->second.Seen = true;
        // The size comes from the header, so both limits are tested before anything of this member
        // is written.
        Total += H.Size;
        if (H.Size > MaxPackageMemberBytes || Total > MaxPackageTotalBytes)
            return Fail(TPackageError::TooLarge, H.Name);
        TPackageError E = StageData(Name, It->second.Mode, nullptr, G, H.Size, It->second.Sha256);
        if (E != TPackageError::None)
            return E;
        Progress();
    }
    // A listed file without a member means that the package is incomplete, even when the members
    // that did come were right.
    for (const auto &[Path, F] : Files)
        if (!F.Seen)
            return Fail(TPackageError::BadManifest, Path);

    // Version files are generated here instead of being shipped. The second number of the
    // installed file is read and passed on to the new content next to the new version; it is 0
    // when there is no such file.
    for (const auto &V : Versions) {
        std::vector<std::string> Comps = SplitPath(V.Path);
        std::string Real;
        uint32_t First = 0, Second = 0;
        // Only looks, without creating folders; StageData makes missing ones and notes them in the
        // journal.
        TFd Parent = WalkDir(FRoot, Comps, Comps.size() - 1, false, nullptr, Real);
        if (Parent.Fd >= 0) {
            bool Exists = false;
            struct stat St = {};
            std::string LeafName = ResolveName(Parent.Fd, Comps.back(), Exists, St);
            if (Exists && S_ISREG(St.st_mode)) {
                std::string Native = FInstallDir + "/" + (Real.empty() ? LeafName : Real + "/" + LeafName);
                ReadVersionFile(Native, First, Second);
            }
        }
        std::string Bytes = VersionFileBytes(V.Version, Second);
        TPackageError E = StageData(V.Path, 0644, &Bytes, nullptr, 0, {});
        if (E != TPackageError::None)
            return E;
    }
    if (OnStageProgress)
        OnStageProgress(100);
    return TPackageError::None;
}

TPackageError TPackageInstaller::Commit()
{
    FDetail.clear();
    // Without an open root there is nothing to commit, which counts as success.
    if (FRoot < 0)
        return TPackageError::None;
    std::vector<TJournalEntry> J;
    for (const auto &D : FCreatedDirs)
        J.push_back({true, false, D});
    for (const auto &E : FEntries)
        J.push_back({E.IsDir, E.Existed, E.Rel});
    if (FJournal >= 0) {
        ::close(FJournal);
        FJournal = -1;
    }
    // The commit state has to be on disk before the first rename. Recovery from the prepare state
    // removes just the .new copies and would not bring back an original that was already set
    // aside.
    if (!WriteJournal(FJournalDir, JournalText("commit", J)))
        return Fail(TPackageError::CannotWrite, "journal");

    int Renames = 0;
    bool Ok = true;
    std::string Detail;
    for (size_t i = 0; i < FEntries.size() && Ok; ++i) {
        const TEntry &E = FEntries[i];
        TFd Parent = ParentOf(FRoot, E.Rel);
        std::string L = Leaf(E.Rel);
        auto Rename = [&](const std::string &From, const std::string &To) {
            if (Parent.Fd < 0 || ::renameat(Parent.Fd, From.c_str(), Parent.Fd, To.c_str()) != 0) {
                Detail = E.Rel + ": " + std::strerror(errno);
                return false;
            }
            return true;
        };
        // A hook that says stop leaves everything as a process ended here
        // would: the journal decides at the next recovery.
        auto Stopped = [&] {
            // The hook receives a running number of renames: replacing one file gives 1 and 2, a
            // new file after it gives 3.
            if (!OnRename || OnRename(++Renames))
                return false;
            Forget();
            return true;
        };
        if (E.Existed) {
            // The original is set aside, not overwritten, so that it can return when a later file
            // fails.
            Ok = Rename(L, OldName(L));
            if (Ok && Stopped())
                return TPackageError::CannotWrite;
        }
        Ok = Ok && Rename(NewName(L), L);
        if (Ok && Stopped())
            return TPackageError::CannotWrite;
        if (Parent.Fd >= 0)
            ::fsync(Parent.Fd);
        // Counts whole files: after the first of four it reports 25.
        if (OnCommitProgress)
            OnCommitProgress(static_cast<int>((i + 1) * 100 / FEntries.size()));
    }
    // Writing the done state is the turning point. Up to here a failure leads back to the old
    // files, so failing to write it also undoes the renames; after it only cleanup is left.
    if (!Ok || !WriteJournal(FJournalDir, JournalText("done", J))) {
        RollBack(FRoot, J, true);
        RemoveJournal(FJournalDir);
        ::close(FRoot);
        FRoot = -1;
        FEntries.clear();
        FCreatedDirs.clear();
        FDetail = Detail.empty() ? "journal" : Detail;
        return TPackageError::CannotWrite;
    }
    // If the run ends during this cleanup, RecoverInstall finds the done state and repeats it. The
    // journal therefore goes last.
    RemoveOldFiles(FRoot, J);
    RemoveJournal(FJournalDir);
    ::close(FRoot);
    FRoot = -1;
    FEntries.clear();
    FCreatedDirs.clear();
    return TPackageError::None;
}

TRecoverResult RecoverInstall(const std::string &InstallDir, const std::string &JournalDir)
{
    std::string State;
    std::vector<TJournalEntry> Entries;
    struct stat St = {};
    if (::stat((JournalDir + "/" + InstallJournalName).c_str(), &St) != 0)
        return TRecoverResult::Nothing;
    TFd Root(::open(InstallDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The journal is kept, so a later call can try again once the folder can be opened.
    if (Root.Fd < 0)
        return TRecoverResult::Failed;
    if (!ReadJournal(JournalDir, State, Entries)) {
        // Unreadable: it was never completed, so no rename happened.
        RemoveJournal(JournalDir);
        return TRecoverResult::RolledBack;
    }
    // The new files are all in place, so only their old copies remain to be deleted.
    if (State == "done") {
        RemoveOldFiles(Root.Fd, Entries);
        RemoveJournal(JournalDir);
        return TRecoverResult::Finished;
    }
    // In the prepare state no rename was made, so staged copies and empty new folders are removed.
    // In the commit state the originals are put back as well.
    bool Ok = RollBack(Root.Fd, Entries, State == "commit");
    if (!Ok)
        return TRecoverResult::Failed; // the journal stays for the next attempt
    RemoveJournal(JournalDir);
    return TRecoverResult::RolledBack;
}

} // namespace maker
