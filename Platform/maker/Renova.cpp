/*
 * Keeps a roster file through which several processes tell each other their window handles and
 * whether a refresh is under way. RnvSetHome and RnvSetTag choose the file, one for each tag in a
 * folder, and RnvOpenRoster must succeed before entries can be read or changed; a different home
 * or tag closes the roster again. The entry calls run through WithRoster, which takes the
 * process's mutex and then the file lock, parses the lines, drops those of ended processes, runs
 * the caller's step and writes back only if asked. No descriptor or entry is kept between calls,
 * so the file is the shared truth.
 */
#include "maker/Renova.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "maker/MakerProcess.h"
#include "win/WinFiles.h"

namespace maker {

namespace {

// A tag longer than this is refused: it becomes part of a file name.
constexpr size_t MaxTagLength = 100;

enum class TEntryKind { Host, Mark };

// Owner ties the entry to one run of a process, which is how entries of ended processes are
// recognised and how a caller finds its own.
struct TEntry
{
    TEntryKind Kind = TEntryKind::Host;
    TProcessIdentity Owner;
    uint64_t Value = 0; // the handle, or the mark's state
};

// One roster selection for the whole process; Lock guards the other fields and is also held during
// file work.
struct TRenovaState
{
    std::mutex Lock;
    std::string Home; // Linux path of the folder
    std::string Tag;
    // Set by RnvOpenRoster and cleared when the home or tag changes, so entries cannot land in a
    // roster that was not opened. It does not mean that a descriptor is held.
    bool Open = false;
};

TRenovaState &State()
{
    static TRenovaState S;
    return S;
}

std::string HexOf(std::string_view Bytes)
{
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    Out.reserve(Bytes.size() * 2);
    // Bytes are taken as unsigned so that the shift gives an index from 0 to 15; 0xB5 becomes
    // "b5".
    for (unsigned char C : Bytes) {
        Out += Digits[C >> 4];
        Out += Digits[C & 15];
    }
    return Out;
}

// The inverse of HexOf. An odd length or a non-hexadecimal character gives false, and Out may then
// hold the part decoded so far.
bool FromHex(std::string_view Hex, std::string &Out)
{
    if (Hex.size() % 2)
        return false;
    Out.clear();
    for (size_t I = 0; I < Hex.size(); I += 2) {
        unsigned V = 0;
        auto [P, Ec] = std::from_chars(Hex.data() + I, Hex.data() + I + 2, V, 16);
        // Both characters must be consumed: for "4g" from_chars succeeds after the 4, and only the
        // end pointer shows the bad digit.
        if (Ec != std::errc() || P != Hex.data() + I + 2)
            return false;
        Out += static_cast<char>(V);
    }
    return true;
}

// The caller must hold S.Lock. The result is empty while the home or tag is missing; tag "ab"
// gives ".roster-6162" in the home folder.
std::string RosterPathLocked(const TRenovaState &S)
{
    if (S.Home.empty() || S.Tag.empty())
        return {};
    // The tag is spelled in hexadecimal so that no byte of it can act as a
    // path character.
    return S.Home + "/.roster-" + HexOf(S.Tag);
}

// One line an entry: "host|mark PID START VALUE EXE-HEX". Lines that do not
// parse are dropped (a file cut by a crash loses only its broken line).
std::vector<TEntry> ParseRoster(const std::string &Text)
{
    std::vector<TEntry> Entries;
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::string Kind, ExeHex;
        TEntry E;
        if (!(Fields >> Kind >> E.Owner.Pid >> E.Owner.StartTime >> E.Value >> ExeHex))
            continue;
        if (Kind == "host")
            E.Kind = TEntryKind::Host;
        else if (Kind == "mark")
            E.Kind = TEntryKind::Mark;
        else
            continue;
        // An id of 0 or less cannot name a single process, so such a line is dropped like an
        // unparsable one.
        if (E.Owner.Pid <= 0 || !FromHex(ExeHex, E.Owner.Program))
            continue;
        Entries.push_back(std::move(E));
    }
    return Entries;
}

// Field order and the two kind words must match ParseRoster. A host entry with handle 66 of
// process 812, started at 9001 from "/b", becomes "host 812 9001 66 2f62".
std::string FormatRoster(const std::vector<TEntry> &Entries)
{
    std::string Out;
    for (const TEntry &E : Entries) {
        Out += E.Kind == TEntryKind::Host ? "host " : "mark ";
        Out += std::to_string(E.Owner.Pid) + ' ' + std::to_string(E.Owner.StartTime) + ' ' +
               std::to_string(E.Value) + ' ' + HexOf(E.Owner.Program) + '\n';
    }
    return Out;
}

// The roster file, opened and locked for one call.
class TLockedRoster
{
public:
    explicit TLockedRoster(const std::string &Path)
    {
        // The file is created when missing. O_NOFOLLOW makes the open fail if the roster's name is
        // a symbolic link, and O_CLOEXEC keeps the descriptor, and the lock with it, out of
        // programs started meanwhile.
        FFd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (FFd < 0)
            return;
        // Waits until other holders let go. The lock is advisory: it orders only processes that
        // also take it.
        if (::flock(FFd, LOCK_EX) != 0) {
            ::close(FFd);
            FFd = -1;
        }
    }
    ~TLockedRoster()
    {
        if (FFd >= 0)
            ::close(FFd); // also releases the lock
    }
    TLockedRoster(const TLockedRoster &) = delete;
    TLockedRoster &operator=(const TLockedRoster &) = delete;

    bool Ok() const { return FFd >= 0; }

    // Entries is replaced only on success. A roster over 1 MiB counts as a failure, and WithRoster
    // then returns before writing, so the file stays as it is.
    bool Read(std::vector<TEntry> &Entries)
    {
        std::string Text;
        char Buf[4096];
        off_t Offset = 0;
        for (;;) {
            ssize_t N = ::pread(FFd, Buf, sizeof Buf, Offset);
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (N == 0)
                break;
            Text.append(Buf, static_cast<size_t>(N));
            Offset += N;
            if (Text.size() > (1u << 20)) // no roster is that large: refuse to read on
                return false;
        }
        Entries = ParseRoster(Text);
        return true;
    }

    // Rewrites the file in place, under the lock. Renaming a new file over it would not do here: a
    // process waiting for the lock would obtain it on the old, detached file and miss the update.
    bool Write(const std::vector<TEntry> &Entries)
    {
        std::string Text = FormatRoster(Entries);
        if (::ftruncate(FFd, 0) != 0)
            return false;
        size_t Done = 0;
        // pwrite may store less than asked, so the loop goes on from the last byte written.
        while (Done < Text.size()) {
            ssize_t N = ::pwrite(FFd, Text.data() + Done, Text.size() - Done, static_cast<off_t>(Done));
            if (N < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            Done += static_cast<size_t>(N);
        }
        return true;
    }

private:
    int FFd = -1;
};

// Drops the entries whose process is gone.
void PruneDead(std::vector<TEntry> &Entries)
{
    // The start time is compared as well, so an entry does not survive because its process id was
    // given to another program.
    std::erase_if(Entries, [](const TEntry &E) { return !IsProcessAlive(E.Owner); });
}

bool IsOwn(const TEntry &E, const TProcessIdentity &Self)
{
    return E.Owner.Pid == Self.Pid && E.Owner.StartTime == Self.StartTime;
}

// Runs Body on the pruned entries of the open roster under its lock, and
// writes them back when Body asks to.
template <typename F> int32_t WithRoster(F &&Body)
{
    // S.Lock stays held while Body runs and the mutex is not recursive, so Body must not call an
    // Rnv function that takes it.
    TRenovaState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (S.Home.empty())
        return rnvNoHome;
    if (S.Tag.empty())
        return rnvNoTag;
    if (!S.Open)
        return rnvNotOpen;
    // The mutex orders threads of this process and the file lock orders processes; both last until
    // the function returns, which makes read, change and write one step for the others.
    TLockedRoster Roster(RosterPathLocked(S));
    std::vector<TEntry> Entries;
    if (!Roster.Ok() || !Roster.Read(Entries))
        return rnvFileError;
    // Body sees live entries only. When it leaves Changed false, the pruned list is not saved and
    // the dead lines stay on disk until a later call writes.
    PruneDead(Entries);
    bool Changed = false;
    int32_t Result = Body(Entries, Changed);
    if (Changed && !Roster.Write(Entries))
        return rnvFileError;
    return Result;
}

// Reads decimal numbers separated by commas. Empty items are skipped, so "12,,34," gives 12 and 34
// and an empty text gives no handles; blanks, signs and numbers beyond 64 bits make the whole list
// fail.
bool ParseHandleList(std::string_view Text, std::vector<uint64_t> &Handles)
{
    Handles.clear();
    size_t Pos = 0;
    while (Pos <= Text.size()) {
        size_t Comma = Text.find(',', Pos);
        std::string_view Item = Text.substr(Pos, Comma == std::string_view::npos ? std::string_view::npos : Comma - Pos);
        if (!Item.empty()) {
            uint64_t V = 0;
            auto [P, Ec] = std::from_chars(Item.data(), Item.data() + Item.size(), V, 10);
            if (Ec != std::errc() || P != Item.data() + Item.size())
                return false;
            Handles.push_back(V);
        }
        if (Comma == std::string_view::npos)
            break;
        Pos = Comma + 1;
    }
    return true;
}

} // namespace

int32_t RnvSetHome(const char *Path, int32_t PathLength)
{
    if (!Path || PathLength <= 0)
        return rnvBadArgument;
    std::string Native = win::ResolvePath(std::string_view(Path, static_cast<size_t>(PathLength)));
    // Without its trailing slashes "/a/" equals "/a", so naming the same folder again does not
    // close the roster. A lone "/" is kept.
    while (Native.size() > 1 && Native.back() == '/')
        Native.pop_back();
    TRenovaState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    struct stat St {};
    if (::stat(Native.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) {
        // A failed call also forgets the earlier home, so later calls report rnvNoHome instead of
        // going on in the old folder.
        S.Home.clear();
        S.Open = false;
        return rnvNoHome;
    }
    if (S.Home != Native)
        S.Open = false;
    S.Home = Native;
    return rnvOk;
}

int32_t RnvSetTag(const char *Name, int32_t NameLength)
{
    // The tag doubles in length as hexadecimal: 100 bytes give a file name of 8 + 200 = 208
    // characters, within the 255 that Linux file systems commonly allow.
    if (!Name || NameLength < 0 || static_cast<size_t>(NameLength) > MaxTagLength)
        return rnvBadArgument;
    TRenovaState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    std::string Tag(Name, static_cast<size_t>(NameLength));
    if (S.Tag != Tag)
        S.Open = false;
    S.Tag = std::move(Tag);
    // An empty name is accepted as a way to clear the tag, but it is answered with rnvNoTag.
    return S.Tag.empty() ? rnvNoTag : rnvOk;
}

int32_t RnvOpenRoster()
{
    TRenovaState &S = State();
    {
        std::lock_guard<std::mutex> Guard(S.Lock);
        if (S.Home.empty())
            return rnvNoHome;
        if (S.Tag.empty())
            return rnvNoTag;
        // Set before the file is tried because WithRoster refuses a closed roster; it is taken
        // back below on failure. The inner block frees the mutex, which WithRoster locks itself.
        S.Open = true;
    }
    int32_t Result = WithRoster([](std::vector<TEntry> &, bool &Changed) {
        Changed = true; // writes the pruned list back (and creates the file)
        return rnvOk;
    });
    if (Result != rnvOk) {
        std::lock_guard<std::mutex> Guard(S.Lock);
        S.Open = false;
    }
    return Result;
}

int32_t RnvGetHostWindows(char *Buffer, int32_t BufferSize, uint16_t &Length)
{
    Length = 0;
    if (!Buffer || BufferSize < 0)
        return rnvBadArgument;
    return WithRoster([&](std::vector<TEntry> &Entries, bool &) {
        std::string Text;
        for (const TEntry &E : Entries) {
            if (E.Kind != TEntryKind::Host)
                continue;
            if (!Text.empty())
                Text += ',';
            Text += std::to_string(E.Value);
        }
        // Length remains 0 when the text does not fit, and the size needed is not reported. The
        // second test keeps the text within the 16-bit Length.
        if (Text.size() > static_cast<size_t>(BufferSize) || Text.size() > UINT16_MAX)
            return static_cast<int32_t>(rnvBufferTooSmall);
        // No terminating zero is added; the caller has to go by Length.
        std::copy(Text.begin(), Text.end(), Buffer);
        Length = static_cast<uint16_t>(Text.size());
        return static_cast<int32_t>(rnvOk);
    });
}

// Replaces this process's handles with the listed ones; an empty text removes them. Handles of
// other processes stay even if the list omits them.
int32_t RnvPutHostWindows(const char *Text, int32_t TextLength)
{
    if ((!Text && TextLength != 0) || TextLength < 0)
        return rnvBadArgument;
    std::vector<uint64_t> Handles;
    if (!ParseHandleList(std::string_view(Text ? Text : "", static_cast<size_t>(TextLength)), Handles))
        return rnvBadArgument;
    const TProcessIdentity Self = CurrentProcessIdentity();
    return WithRoster([&](std::vector<TEntry> &Entries, bool &Changed) {
        // What other live instances registered stays theirs, one for one.
        std::multiset<uint64_t> Others;
        for (const TEntry &E : Entries)
            if (E.Kind == TEntryKind::Host && !IsOwn(E, Self))
                Others.insert(E.Value);
        std::erase_if(Entries, [&](const TEntry &E) { return E.Kind == TEntryKind::Host && IsOwn(E, Self); });
        for (uint64_t H : Handles) {
            // Each handle of another process absorbs one equal item. If another process holds 5,
            // the text "5,5,7" registers one 5 and the 7 for this one, so a list from
            // RnvGetHostWindows can be extended and passed back without claiming the others'
            // handles.
            auto It = Others.find(H);
            if (It != Others.end()) {
                Others.erase(It);
                continue;
            }
            Entries.push_back({TEntryKind::Host, Self, H});
        }
        Changed = true;
        return static_cast<int32_t>(rnvOk);
    });
}

int32_t RnvIsRefreshing(int32_t &StateOut)
{
    StateOut = 0;
    return WithRoster([&](std::vector<TEntry> &Entries, bool &) {
        for (const TEntry &E : Entries)
            if (E.Kind == TEntryKind::Mark && E.Value > 0)
                StateOut = static_cast<int32_t>(std::min<uint64_t>(E.Value, INT32_MAX));
        return static_cast<int32_t>(rnvOk);
    });
}

// Each process has at most one mark after this call: its old one is removed first, and 0 or a
// negative value adds none. Marks of other processes are left alone.
int32_t RnvMarkRefreshing(int32_t Value)
{
    const TProcessIdentity Self = CurrentProcessIdentity();
    return WithRoster([&](std::vector<TEntry> &Entries, bool &Changed) {
        std::erase_if(Entries, [&](const TEntry &E) { return E.Kind == TEntryKind::Mark && IsOwn(E, Self); });
        if (Value > 0)
            Entries.push_back({TEntryKind::Mark, Self, static_cast<uint64_t>(Value)});
        Changed = true;
        return static_cast<int32_t>(rnvOk);
    });
}

// Only the selection in memory is cleared; the roster file and this process's entries in it
// remain.
void RnvReset()
{
    TRenovaState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.Home.clear();
    S.Tag.clear();
    S.Open = false;
}

std::string RnvRosterPath()
{
    TRenovaState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    return RosterPathLocked(S);
}

} // namespace maker
