/*
 * Keeps a tree of registry keys and typed values in memory, backed by one text file that several
 * processes can share. A store operation takes the in-process mutex, then a flock on a
 * neighbouring lock file, then lets Refresh reload the tree if the data file changed. Reads answer
 * from the tree; changes edit it, and Save writes the whole tree to a temporary file and renames
 * it into place. GetRegistry hands out the shared store for the current path. Parse and Write have
 * to agree on escaping and on which types are text, or a saved file would not load again.
 */
#include "win/WinRegistry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/WinGbkText.h"
#include "win/WinFiles.h"
#include "win/WinHex.h"
#include "win/WinShell.h"

// File format, one entry per line (GBK bytes, LF line ends):
//   [HKEY_CURRENT_USER\Software\Name]     a key (all parents exist implicitly)
//   @=1:text                              the default value, type 1 (REG_SZ)
//   Name=4:05000000                       a named value, type 4, hexadecimal bytes
// Names and texts escape "%", "\", "[", "]", "=", "@" (names only) and control
// bytes as %XX, so every line splits without ambiguity; REG_SZ and
// REG_EXPAND_SZ data are escaped text, every other type is hexadecimal.
// Lines starting with ";" are comments.

namespace win {

TRegValue TRegValue::Dword(DWORD V)
{
    TRegValue r;
    r.Type = REG_DWORD;
    r.Data.resize(4);
    // Lowest byte first, whatever the byte order of the machine: 5 becomes 05 00 00 00, which the
    // file shows as 05000000.
    for (int i = 0; i < 4; ++i)
        r.Data[i] = static_cast<char>((V >> (8 * i)) & 0xFF);
    return r;
}

bool TRegValue::AsDword(DWORD &V) const
{
    if (Type != REG_DWORD || Data.size() != 4)
        return false;
    V = 0;
    // Without the unsigned char step a byte such as 0xFF would be sign-extended and set all higher
    // bits as well.
    for (int i = 0; i < 4; ++i)
        V |= static_cast<DWORD>(static_cast<unsigned char>(Data[i])) << (8 * i);
    return true;
}

// Empty parts are dropped, so "\A\\B\" gives A and B. An empty path gives no parts, which Walk
// takes as the root itself.
std::vector<std::string> SplitKeyPath(std::string_view Key)
{
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < Key.size();) {
        size_t len = GbkCharLength(Key, i);
        // A GBK second byte can equal the backslash (0x5C); only a one-byte character is a
        // separator.
        if (len == 1 && Key[i] == '\\') {
            if (!cur.empty())
                parts.push_back(std::move(cur));
            // A moved-from string has no specified content, so it is emptied before reuse.
            cur.clear();
        } else {
            cur.append(Key.substr(i, len));
        }
        i += len;
    }
    if (!cur.empty())
        parts.push_back(std::move(cur));
    return parts;
}

namespace {

// One key with its values and subkeys. Both lists keep the order of insertion, which is also the
// order in the file and in the name lists; lookups run through them one by one and ignore letter
// case.
struct TNode
{
    std::string Name;
    // The entry with an empty name is the key's default value.
    std::vector<std::pair<std::string, TRegValue>> Values;
    // Held by pointer so that a TNode stays at its address when the list grows. Pointers from
    // FindValue have no such protection: adding a value can invalidate them.
    std::vector<std::unique_ptr<TNode>> Keys;

    TNode *FindKey(std::string_view N) const
    {
        for (const auto &k : Keys)
            if (AnsiSameText(k->Name, N))
                return k.get();
        return nullptr;
    }
    TNode *AddKey(std::string_view N)
    {
        // An existing key keeps its first spelling: adding SOFTWARE where Software exists returns
        // Software.
        if (TNode *k = FindKey(N))
            return k;
        Keys.push_back(std::make_unique<TNode>());
        Keys.back()->Name = std::string(N);
        return Keys.back().get();
    }
    std::pair<std::string, TRegValue> *FindValue(std::string_view N)
    {
        for (auto &v : Values)
            if (AnsiSameText(v.first, N))
                return &v;
        return nullptr;
    }
};

struct TRoot
{
    HKEY Key;
    const char *Name;
};
// The position here is the index into TImpl::Roots, and the names are the ones written in the
// file. An added root needs the array size and the loops up to 3 changed as well.
constexpr TRoot kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
};

int RootIndex(HKEY Root)
{
    for (int i = 0; i < 3; ++i)
        if (kRoots[i].Key == Root)
            return i;
    // The operations turn this into false before they take a lock.
    return -1;
}

// Works on bytes, not characters: a GBK second byte equal to a backslash or bracket is escaped
// too. That lets Parse split lines with plain byte searches. For example, a=b becomes a%3Db.
std::string Escape(std::string_view S, bool IsName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(S[i]);
        bool esc =
            c < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=' || (IsName && c == '@');
        if (esc) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Unescape(std::string_view S, std::string &Out)
{
    Out.clear();
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] != '%') {
            Out += S[i];
            continue;
        }
        // Two digits must follow the "%": "%41" gives the letter A, while "%4" at the end of the
        // text is refused.
        if (i + 2 >= S.size())
            return false;
        int h = HexDigitValue(S[i + 1]), l = HexDigitValue(S[i + 2]);
        if (h < 0 || l < 0)
            return false;
        Out += static_cast<char>(h * 16 + l);
        i += 2;
    }
    return true;
}

std::string ToHex(std::string_view S)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : S) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool FromHex(std::string_view S, std::string &Out)
{
    // Each byte needs two digits, so an odd length is malformed. Empty text is valid and gives
    // empty data.
    if (S.size() % 2)
        return false;
    Out.clear();
    for (size_t i = 0; i < S.size(); i += 2) {
        int h = HexDigitValue(S[i]), l = HexDigitValue(S[i + 1]);
        if (h < 0 || l < 0)
            return false;
        Out += static_cast<char>(h * 16 + l);
    }
    return true;
}

// A key name that a key path can reach: no separator of its own, and no
// lone lead byte at its end (which would swallow the next separator).
bool IsAddressable(const std::string &Name)
{
    // The added backslash exposes a lone lead byte: the two join into one character, and the part
    // no longer equals Name. A name with its own separator splits in two, and an empty one gives
    // no part, so both are refused.
    auto split = SplitKeyPath(Name + "\\");
    return split.size() == 1 && split[0] == Name;
}

bool IsTextType(DWORD Type)
{
    // Decides between escaped text and hexadecimal, for Parse and Write alike.
    return Type == REG_SZ || Type == REG_EXPAND_SZ;
}

// The user's shell folders, answered from the XDG folders when the store
// holds no value of its own.
constexpr const char *kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Builds the answer at the time of the read and never stores it. Only ReadValue calls this, so
// KeyExists and the name lists do not show these entries unless the store holds them.
bool VirtualShellFolder(HKEY Root, std::string_view Key, std::string_view Name, TRegValue &Value)
{
    if (Root != HKEY_CURRENT_USER)
        return false;
    // Comparing part by part makes letter case and doubled separators irrelevant.
    auto want = SplitKeyPath(kShellFoldersKey);
    auto have = SplitKeyPath(Key);
    if (want.size() != have.size())
        return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (!AnsiSameText(want[i], have[i]))
            return false;
    std::string path;
    if (AnsiSameText(Name, "Desktop"))
        path = GetShellFolderPath(TShellFolder::Desktop);
    else if (AnsiSameText(Name, "Start Menu"))
        path = GetShellFolderPath(TShellFolder::StartMenu);
    else if (AnsiSameText(Name, "Programs"))
        path = GetShellFolderPath(TShellFolder::Programs);
    else
        return false;
    // A folder without a path is reported as a missing value, not as an empty one.
    if (path.empty())
        return false;
    Value = TRegValue::Str(path);
    return true;
}

} // namespace

// The state behind one store. The methods touch it only while holding Lock.
struct TRegistryStore::TImpl
{
    std::recursive_mutex Lock;
    TNode Roots[3];
    // Set when the file is there but could not be read or parsed. Changes are then refused, so a
    // damaged file is not overwritten by a partial tree. Reads do not check it and answer from
    // what the tree holds; LoadFailed lets callers ask.
    bool Failed = false;
    // Identity of the file last read, to notice changes by other processes.
    bool Loaded = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    // -1 stands for no file, which keeps that state apart from an empty file of size 0.
    off_t Size = -1;
    timespec MTime{};

    void Clear()
    {
        // The root nodes themselves stay in place; only their contents go.
        for (auto &r : Roots) {
            r.Keys.clear();
            r.Values.clear();
        }
    }

    // Parses Text into the tree; False on the first malformed line.
    bool Parse(const std::string &Text)
    {
        // Starting from nothing makes entries vanish that another process removed. After a
        // malformed line the tree keeps what came before it, and Refresh records the failure.
        Clear();
        // The key that value lines belong to. It is null until the first header, so a value before
        // any header is malformed.
        TNode *cur = nullptr;
        size_t pos = 0;
        while (pos < Text.size()) {
            size_t end = Text.find('\n', pos);
            if (end == std::string::npos)
                end = Text.size();
            std::string_view line(Text.data() + pos, end - pos);
            pos = end + 1;
            // Accepts CR LF line ends too, though Write puts out LF alone.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                // A lone "[" fails here as well, so the line has at least two bytes when size() -
                // 2 is taken.
                if (line.back() != ']')
                    return false;
                std::string_view path = line.substr(1, line.size() - 2);
                size_t slash = path.find('\\');
                std::string_view rootName = path.substr(0, slash);
                int ri = -1;
                // Root names must match exactly, unlike key names, which ignore letter case.
                for (int i = 0; i < 3; ++i)
                    if (rootName == kRoots[i].Name)
                        ri = i;
                if (ri < 0)
                    return false;
                cur = &Roots[ri];
                if (slash == std::string_view::npos)
                    continue;
                std::string_view rest = path.substr(slash + 1);
                while (!rest.empty()) {
                    // The path is split before it is unescaped: a raw backslash is a separator,
                    // while one inside a name is written %5C. "Software\Name" adds Software and
                    // then Name below it.
                    size_t s = rest.find('\\');
                    std::string name;
                    if (!Unescape(rest.substr(0, s), name) || name.empty())
                        return false;
                    // A name such as a%5Cb would unescape to a key that no path could reach.
                    if (!IsAddressable(name))
                        return false;
                    cur = cur->AddKey(name);
                    rest = s == std::string_view::npos ? std::string_view() : rest.substr(s + 1);
                }
                continue;
            }
            if (!cur)
                return false;
            size_t eq = line.find('=');
            // The search begins at the "=", so a name may hold a colon, and so may the data:
            // a:b=1:x:y is name a:b, type 1, data x:y.
            size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq);
            if (colon == std::string_view::npos)
                return false;
            std::string name;
            std::string_view rawName = line.substr(0, eq);
            // A bare "@" leaves name empty, meaning the default value. A value really named @ is
            // written as %40, so the two stay apart.
            if (rawName != "@" && (!Unescape(rawName, name) || name.empty()))
                return false;
            std::string_view typeText = line.substr(eq + 1, colon - eq - 1);
            // Nine digits reach at most 999999999, which fits a 32-bit DWORD, so the sum below
            // cannot overflow.
            if (typeText.empty() || typeText.size() > 9)
                return false;
            DWORD type = 0;
            for (char c : typeText) {
                if (c < '0' || c > '9')
                    return false;
                type = type * 10 + static_cast<DWORD>(c - '0');
            }
            TRegValue v;
            v.Type = type;
            std::string_view data = line.substr(colon + 1);
            if (!(IsTextType(type) ? Unescape(data, v.Data) : FromHex(data, v.Data)))
                return false;
            // If a name is repeated under one key, the last line wins.
            if (auto *existing = cur->FindValue(name))
                existing->second = std::move(v);
            else
                cur->Values.emplace_back(std::move(name), std::move(v));
        }
        return true;
    }

    static void Write(std::string &Out, const TNode &Node, const std::string &Path, bool IsRoot)
    {
        // A root without values needs no header, because the paths of its keys name it. Any other
        // key gets one even when it is empty, or it would be lost on the next load.
        if (!IsRoot || !Node.Values.empty()) {
            Out += '[';
            Out += Path;
            Out += "]\n";
            for (const auto &[name, v] : Node.Values) {
                Out += name.empty() ? std::string("@") : Escape(name, true);
                Out += '=';
                Out += std::to_string(v.Type);
                Out += ':';
                Out += IsTextType(v.Type) ? Escape(v.Data, false) : ToHex(v.Data);
                Out += '\n';
            }
        }
        // Path is already escaped, so only the new name is escaped here.
        for (const auto &k : Node.Keys)
            Write(Out, *k, Path + "\\" + Escape(k->Name, false), false);
    }

    std::string Serialize() const
    {
        // Parse skips this line as a comment.
        std::string out = "; registry store\n";
        for (int i = 0; i < 3; ++i)
            Write(out, Roots[i], kRoots[i].Name, true);
        return out;
    }
};

// Does not touch the file; the first operation loads it.
TRegistryStore::TRegistryStore(std::string NativeFile)
    : FImpl(std::make_unique<TImpl>()), FFileName(std::move(NativeFile))
{
}

// Defined here because deleting through the unique_ptr needs the complete TImpl.
TRegistryStore::~TRegistryStore() = default;

namespace {

// Holds an exclusive or shared flock on "<file>.lock" while it lives.
class TFileLock
{
public:
    TFileLock(const std::string &File, bool Exclusive)
    {
        // A separate file carries the lock, since Save replaces the data file by renaming and a
        // lock on that would stay with the old one. O_CLOEXEC keeps started programs from
        // inheriting the descriptor and holding the lock longer.
        FFd = ::open((File + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (FFd >= 0) {
            while (::flock(FFd, Exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    ~TFileLock()
    {
        // Closing the descriptor also releases the lock.
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;
    // False when the lock file could not be opened. Changes then give up, while reads go on
    // without a file lock.
    bool Ok() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// Reads the file into the tree when it changed since the last read.
void Refresh(TRegistryStore::TImpl &I, const std::string &File)
{
    struct stat st
    {
    };
    if (::stat(File.c_str(), &st) != 0) {
        // A missing file is a valid empty store, not a failure, so the first change can create it.
        if (errno == ENOENT) {
            if (I.Loaded || I.Size != -1 || I.Failed)
                I.Clear();
            I.Failed = false;
            I.Loaded = true;
            I.Size = -1;
        } else {
            // The file may exist but cannot be examined. The tree stays as it was, and changes are
            // refused.
            I.Failed = true;
        }
        return;
    }
    // A rename brings a new inode, while size and time show edits made in place. After a failure
    // the file is read again each time, so a repaired file is noticed.
    if (I.Loaded && !I.Failed && st.st_dev == I.Dev && st.st_ino == I.Ino && st.st_size == I.Size &&
        st.st_mtim.tv_sec == I.MTime.tv_sec && st.st_mtim.tv_nsec == I.MTime.tv_nsec)
        return;
    std::string text;
    FILE *f = std::fopen(File.c_str(), "rb");
    if (!f) {
        I.Failed = true;
        return;
    }
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool readOk = !std::ferror(f);
    std::fclose(f);
    // Text from an incomplete read is not parsed; the earlier tree stays and only the failure is
    // noted.
    I.Failed = !readOk || !I.Parse(text);
    I.Loaded = true;
    // These come from the stat made before reading. If the file changed in between, they differ
    // from the next stat and the file is read again.
    I.Dev = st.st_dev;
    I.Ino = st.st_ino;
    I.Size = st.st_size;
    I.MTime = st.st_mtim;
}

bool Save(TRegistryStore::TImpl &I, const std::string &File)
{
    std::string text = I.Serialize();
    // The name is fixed, so the caller must hold the exclusive lock, or two writers would share
    // one temporary file.
    std::string tmp = File + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take only part of the data: after 60 of 100 bytes the next round starts at byte 60
    // with 40 left.
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop could go round without progress.
        if (w <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = ::fsync(fd) == 0;
    // close stands first so that it runs even when fsync has failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), File.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The tree is what was just written: remember the file's identity so
    // the next read does not parse it again.
    struct stat st
    {
    };
    if (::stat(File.c_str(), &st) == 0) {
        I.Loaded = true;
        I.Dev = st.st_dev;
        I.Ino = st.st_ino;
        I.Size = st.st_size;
        I.MTime = st.st_mtim;
    } else {
        // Without the new identity the next Refresh has to read the file again.
        I.Loaded = false;
    }
    return true;
}

// Returns the node for Key, or null. An empty Key gives the root. The pointer holds only until the
// tree is next changed or reloaded, so callers use it while they hold the mutex.
TNode *Walk(TNode &Root, std::string_view Key, bool Create)
{
    TNode *cur = &Root;
    auto parts = SplitKeyPath(Key);
    if (Create) // all or nothing: no parent is made for a name that is refused
        for (const auto &part : parts)
            if (!IsAddressable(part))
                return nullptr;
    for (const auto &part : parts) {
        // AddKey makes whatever is missing on the way, so creating A\B\C also creates A and A\B.
        TNode *next = Create ? cur->AddKey(part) : cur->FindKey(part);
        if (!next)
            return nullptr;
        cur = next;
    }
    return cur;
}
} // namespace

// Runs a read under a shared lock after refreshing the tree.
#define GH_REG_READ(Body)                                                                                              \
    int ri = RootIndex(Root);                                                                                          \
    if (ri < 0)                                                                                                        \
        return false;                                                                                                  \
    std::lock_guard<std::recursive_mutex> guard(FImpl->Lock);                                                          \
    {                                                                                                                  \
        TFileLock flock(FFileName, false);                                                                             \
        Refresh(*FImpl, FFileName);                                                                                    \
    }                                                                                                                  \
    Body

// Runs a change under an exclusive lock: refresh, apply, write through.
#define GH_REG_WRITE(Body)                                                                                             \
    int ri = RootIndex(Root);                                                                                          \
    if (ri < 0)                                                                                                        \
        return false;                                                                                                  \
    std::lock_guard<std::recursive_mutex> guard(FImpl->Lock);                                                          \
    TFileLock flock(FFileName, true);                                                                                  \
    if (!flock.Ok())                                                                                                   \
        return false;                                                                                                  \
    Refresh(*FImpl, FFileName);                                                                                        \
    if (FImpl->Failed)                                                                                                 \
        return false;                                                                                                  \
    Body

// Refreshes first, so the answer concerns the file as it is now. A missing file gives false.
bool TRegistryStore::LoadFailed()
{
    std::lock_guard<std::recursive_mutex> guard(FImpl->Lock);
    TFileLock flock(FFileName, false);
    Refresh(*FImpl, FFileName);
    return FImpl->Failed;
}

bool TRegistryStore::KeyExists(HKEY Root, std::string_view Key)
{
    // The block is pasted into this function, and ri comes from the macro. A return inside it
    // leaves the function, and the mutex is released after that.
    GH_REG_READ({ return Walk(FImpl->Roots[ri], Key, false) != nullptr; })
}

bool TRegistryStore::CreateKey(HKEY Root, std::string_view Key)
{
    // A key that already exists succeeds without a rewrite of the file. Returns from the block
    // keep the mutex and the file lock until Save is done.
    GH_REG_WRITE({
        if (Walk(FImpl->Roots[ri], Key, false))
            return true;
        if (!Walk(FImpl->Roots[ri], Key, true))
            return false;
        return Save(*FImpl, FFileName);
    })
}

bool TRegistryStore::DeleteKey(HKEY Root, std::string_view Key)
{
    // The search stops at the parent, because the parent's list owns the node. Erasing it there
    // also destroys all its subkeys and values.
    GH_REG_WRITE({
        auto parts = SplitKeyPath(Key);
        if (parts.empty())
            return false; // a root cannot be deleted
        TNode *parent = &FImpl->Roots[ri];
        for (size_t i = 0; i + 1 < parts.size() && parent; ++i)
            parent = parent->FindKey(parts[i]);
        if (!parent)
            return false;
        for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it) {
            if (AnsiSameText((*it)->Name, parts.back())) {
                // The iterator is invalid after this, so the loop is left at once.
                parent->Keys.erase(it);
                return Save(*FImpl, FFileName);
            }
        }
        return false;
    })
}

bool TRegistryStore::ReadValue(HKEY Root, std::string_view Key, std::string_view Name, TRegValue &Value)
{
    // A stored value comes before the built-in shell folder answer. When the result is false,
    // Value is unchanged.
    GH_REG_READ({
        if (TNode *n = Walk(FImpl->Roots[ri], Key, false)) {
            if (auto *v = n->FindValue(Name)) {
                // A copy, because the tree may be rebuilt as soon as the mutex is released.
                Value = v->second;
                return true;
            }
        }
        return VirtualShellFolder(Root, Key, Name, Value);
    })
}

bool TRegistryStore::WriteValue(HKEY Root, std::string_view Key, std::string_view Name, const TRegValue &Value)
{
    // Missing keys on the path are created. An empty Name sets the default value, and an existing
    // value keeps the spelling of its name.
    GH_REG_WRITE({
        TNode *n = Walk(FImpl->Roots[ri], Key, true);
        if (!n)
            return false;
        if (auto *v = n->FindValue(Name))
            v->second = Value;
        else
            n->Values.emplace_back(std::string(Name), Value);
        return Save(*FImpl, FFileName);
    })
}

bool TRegistryStore::DeleteValue(HKEY Root, std::string_view Key, std::string_view Name)
{
    GH_REG_WRITE({
        TNode *n = Walk(FImpl->Roots[ri], Key, false);
        if (!n)
            return false;
        for (auto it = n->Values.begin(); it != n->Values.end(); ++it) {
            if (AnsiSameText(it->first, Name)) {
                // The key stays even when its last value goes.
                n->Values.erase(it);
                return Save(*FImpl, FFileName);
            }
        }
        return false;
    })
}

bool TRegistryStore::GetKeyNames(HKEY Root, std::string_view Key, std::vector<std::string> &Names)
{
    // For a known root Names is emptied first, so a missing key leaves an empty list and returns
    // false.
    GH_REG_READ({
        Names.clear();
        TNode *n = Walk(FImpl->Roots[ri], Key, false);
        if (!n)
            return false;
        for (const auto &k : n->Keys)
            Names.push_back(k->Name);
        return true;
    })
}

bool TRegistryStore::GetValueNames(HKEY Root, std::string_view Key, std::vector<std::string> &Names)
{
    // The default value, if set, appears as an empty string.
    GH_REG_READ({
        Names.clear();
        TNode *n = Walk(FImpl->Roots[ri], Key, false);
        if (!n)
            return false;
        for (const auto &v : n->Values)
            Names.push_back(v.first);
        return true;
    })
}

#undef GH_REG_READ
#undef GH_REG_WRITE

bool TRegistryStore::ReadString(HKEY Root, std::string_view Key, std::string_view Name, std::string &Value)
{
    TRegValue v;
    // Both text types are accepted, and REG_EXPAND_SZ data is returned as stored, with no
    // variables expanded. On failure Value is unchanged.
    if (!ReadValue(Root, Key, Name, v) || !IsTextType(v.Type))
        return false;
    Value = std::move(v.Data);
    return true;
}

namespace {
// Guards the two variables below; each store has its own lock for its contents.
std::mutex g_storeLock;
std::string g_storeFile; // set explicitly; empty: installation folder
std::shared_ptr<TRegistryStore> g_store;
} // namespace

// Only notes the path. The next GetRegistry call opens the matching store, and callers holding the
// earlier one continue with it.
void SetRegistryFile(std::string_view NativePath)
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    g_storeFile = std::string(NativePath);
}

std::shared_ptr<TRegistryStore> GetRegistry()
{
    std::lock_guard<std::mutex> guard(g_storeLock);
    // Worked out on every call, so a path set later takes effect.
    std::string file = g_storeFile.empty() ? ResolvePath(GetInstallDir() + "Registry.dat") : g_storeFile;
    // A replaced store lives on until its last holder lets go of it. While the path stays the
    // same, callers share one store and so one mutex.
    if (!g_store || g_store->FileName() != file)
        g_store = std::make_shared<TRegistryStore>(file);
    return g_store;
}

} // namespace win
