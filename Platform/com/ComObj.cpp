/*
 * Finds, checks and loads plug-in libraries and creates objects from them, with the GUID, result
 * code and ELF helpers this needs. A class id leads through the registry to a library path; the
 * file is opened once, and its place, owner, digest and embedded class id are checked before its
 * code is loaded. Loaded handles are shared by the whole process in a map guarded by a mutex.
 * Creation reports each refusal as an EOleSysError, while the lookup and file helpers answer with
 * an empty string or false.
 */
#include "com/ComObj.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "win/WinFiles.h"
#include "win/WinHex.h"
#include "win/WinLibcrypto.h"
#include "win/WinRegistry.h"

namespace com {

namespace {

// Reads Count hexadecimal digits at Text[At]; False on a non-digit.
bool ReadHex(std::string_view Text, size_t At, int Count, uint64_t &Value)
{
    // There is no bounds check: the caller must make sure that At + Count lies within Text. On
    // failure Value holds the digits read so far.
    Value = 0;
    for (int i = 0; i < Count; ++i) {
        int d = win::HexDigitValue(Text[At + i]);
        if (d < 0)
            return false;
        Value = Value << 4 | uint64_t(d);
    }
    return true;
}

// A file of at most this size is hashed and loaded; plug-ins are far smaller.
constexpr off_t MaxLibrarySize = 256 * 1024 * 1024;
// The version section holds a few short texts.
constexpr uint64_t MaxVersionSection = 4096;

bool ReadAllFrom(int Fd, std::string &Bytes)
{
    struct stat st{};
    // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
    if (::fstat(Fd, &st) != 0 || st.st_size > MaxLibrarySize)
        return false;
    Bytes.assign(size_t(st.st_size), '\0');
    size_t done = 0;
    while (done < Bytes.size()) {
        // pread takes its own offset, so the descriptor's file position neither matters nor
        // changes.
        ssize_t n = ::pread(Fd, Bytes.data() + done, Bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 means the file became shorter than fstat reported, and a partial copy
        // counts as failure.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string Sha256Hex(const std::string &Bytes)
{
    const win::TLibcrypto *crypto = win::Libcrypto();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A missing library and a failed digest both give an empty string, so callers must not take an
    // empty result for a digest.
    if (!crypto || !crypto->Digest(Bytes.data(), Bytes.size(), md, &len, crypto->Sha256(), nullptr))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        // High half first: the byte 0xAF becomes "af", and the 32 bytes of SHA-256 become 64
        // characters.
        hex += digits[md[i] >> 4];
        hex += digits[md[i] & 15];
    }
    return hex;
}

// Follows every symbolic link, so two results can be compared as plain text. A path that cannot be
// resolved gives an empty string.
std::string RealPath(const std::string &Path)
{
    char buf[PATH_MAX];
    return ::realpath(Path.c_str(), buf) ? std::string(buf) : std::string();
}

// Folds only the letters A to Z, independent of the locale, which is enough for hexadecimal
// digests.
bool SameText(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Never returns, and callers rely on that: the code after a failed check has no else branch.
[[noreturn]] void Refuse(const CLSID &Clsid, HRESULT Code, const std::string &Why)
{
    throw EOleSysError(Why + " (" + GUIDToString(Clsid) + ")", Code);
}

// Loaded libraries stay loaded: objects and window procedures of a
// plug-in may outlive any one caller's use of it.
std::mutex GLibrariesLock;
std::map<std::string, void *> GLibraries; // SHA-256 of the bytes -> dlopen handle

// Closes the descriptor on every way out, including the exceptions thrown by Refuse. A failed open
// may be stored too, as negative values are not closed.
class TFd
{
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }
    // Gives up ownership: the destructor then sees -1 and leaves the descriptor open.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

} // namespace

bool operator==(const GUID &A, const GUID &B)
{
    // Comparing raw bytes works because the structure has no padding: 4 + 2 + 2 + 8 = 16 bytes.
    return std::memcmp(&A, &B, sizeof A) == 0;
}

bool TryStringToGUID(std::string_view Text, GUID &Result)
{
    // Result is all zeros on failure, never half filled, because the fields are gathered in g and
    // copied at the end.
    Result = GUID{};
    // The length test must come first: it makes the fixed indexes here and the unchecked reads in
    // ReadHex valid.
    if (Text.size() != 38 || Text[0] != '{' || Text[37] != '}' || Text[9] != '-' || Text[14] != '-' ||
        Text[19] != '-' || Text[24] != '-')
        return false;
    GUID g{};
    uint64_t v = 0;
    if (!ReadHex(Text, 1, 8, v))
        return false;
    g.Data1 = uint32_t(v);
    if (!ReadHex(Text, 10, 4, v))
        return false;
    g.Data2 = uint16_t(v);
    if (!ReadHex(Text, 15, 4, v))
        return false;
    g.Data3 = uint16_t(v);
    // Offsets of the last eight bytes, stepping over the dash at 24. In
    // {00000000-0000-0000-C000-000000000046}, offset 20 gives 0xC0 and offset 35 gives 0x46.
    static const size_t bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(Text, bytes[i], 2, v))
            return false;
        g.Data4[i] = uint8_t(v);
    }
    Result = g;
    return true;
}

GUID StringToGUID(std::string_view Text)
{
    GUID g;
    if (!TryStringToGUID(Text, g)) {
        // The text is quoted in the message only when it is short printable ASCII, so control
        // characters or long input do not end up there.
        bool printable = Text.size() <= 64;
        for (char c : Text)
            printable = printable && c >= 0x20 && c < 0x7F;
        throw vcl::EConvertError(printable ? "'" + std::string(Text) + "' is not a valid GUID value"
                                           : std::string("not a valid GUID value"));
    }
    return g;
}

std::string GUIDToString(const GUID &Id)
{
    // The result has 38 characters and a terminator. Its upper-case form with braces is also part
    // of the registry key, so a change here would change which keys are looked up.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Id.Data1, Id.Data2, Id.Data3,
                  Id.Data4[0], Id.Data4[1], Id.Data4[2], Id.Data4[3], Id.Data4[4], Id.Data4[5], Id.Data4[6],
                  Id.Data4[7]);
    return buf;
}

std::string ResultText(HRESULT Result)
{
    // Failure codes are negative as HRESULT, so the cast is what lets them match the labels.
    switch (uint32_t(Result)) {
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004005u: return "Unspecified error";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x80070005u: return "Access is denied";
    case 0x80070057u: return "The parameter is incorrect";
    case 0x80040111u: return "ClassFactory cannot supply requested class";
    case 0x80040154u: return "Class not registered";
    default: break;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "OLE error %08X", uint32_t(Result));
    return buf;
}

void OleCheck(HRESULT Result)
{
    // Tests the sign only, so GH_S_FALSE, which is 1, passes as success.
    if (GH_FAILED(Result))
        throw EOleSysError(ResultText(Result), Result);
}

// Walks the section table of a 64-bit little-endian ELF image and reads its version section as
// plain bytes, running nothing. Each offset taken from the file is compared with the file size
// before use. When the result is false, Values is empty.
bool ParseVersionInfo(std::string_view File, std::map<std::string, std::string> &Values)
{
    Values.clear();
    Elf64_Ehdr eh;
    if (File.size() < sizeof eh)
        return false;
    // Headers are copied out because File is only a run of bytes and need not be aligned for these
    // structures.
    std::memcpy(&eh, File.data(), sizeof eh);
    // The last condition also rules out a file without sections, since no index is below zero.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return false;
    const uint64_t size = File.size();
    // Subtracting after the first comparison avoids a sum that could wrap around. The product
    // cannot overflow, as e_shnum has 16 bits.
    if (eh.e_shoff > size || uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > size - eh.e_shoff)
        return false;
    // Index must be below e_shnum; the table check above covers just that many entries.
    auto section = [&](unsigned Index) {
        Elf64_Shdr sh;
        std::memcpy(&sh, File.data() + eh.e_shoff + uint64_t(Index) * sizeof sh, sizeof sh);
        return sh;
    };
    // SHT_NOBITS sections occupy no bytes in the file, so their offset and size say nothing about
    // its contents.
    auto inFile = [&](const Elf64_Shdr &Sh) {
        return Sh.sh_type != SHT_NOBITS && Sh.sh_offset <= size && Sh.sh_size <= size - Sh.sh_offset;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (!inFile(names))
        return false;
    const std::string_view wanted = GH_COM_VERSION_SECTION;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_name >= names.sh_size)
            continue;
        const char *name = File.data() + names.sh_offset + sh.sh_name;
        const size_t room = names.sh_size - sh.sh_name;
        // strnlen stops at the end of the name table, and only when the length matches is the name
        // compared, so the view never reaches beyond the table.
        if (strnlen(name, room) != wanted.size() || std::string_view(name, wanted.size()) != wanted)
            continue;
        // The first section of this name decides: if it is out of range or too large, no later one
        // is tried.
        if (!inFile(sh) || sh.sh_size > MaxVersionSection)
            return false;
        std::string_view data(File.data() + sh.sh_offset, sh.sh_size);
        // Splits at zero bytes, then at the first "=", so a value may itself contain "=". Texts
        // with no "=" or no name are skipped, and emplace keeps the first of two equal names.
        while (!data.empty()) {
            size_t end = data.find('\0');
            std::string_view item = data.substr(0, end);
            size_t eq = item.find('=');
            if (eq != std::string_view::npos && eq > 0)
                Values.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
            // The last text may lack its terminator; it has been stored by now, and there is
            // nothing left to remove.
            if (end == std::string_view::npos)
                break;
            data.remove_prefix(end + 1);
        }
        return true;
    }
    return false;
}

std::string GetInprocServer(const CLSID &Clsid)
{
    std::string path;
    // The empty value name is the one RegisterInprocServer writes, so the two must stay in step.
    if (!win::GetRegistry()->ReadString(win::HKEY_CLASSES_ROOT, "\\CLSID\\" + GUIDToString(Clsid) + "\\InprocServer32",
                                        "", path))
        return {};
    return path;
}

bool RegisterInprocServer(const CLSID &Clsid, std::string_view LibraryPath)
{
    auto reg = win::GetRegistry();
    const std::string key = "\\CLSID\\" + GUIDToString(Clsid);
    // If the class key cannot be created, the path is not written and the result is false.
    return reg->CreateKey(win::HKEY_CLASSES_ROOT, key) &&
           reg->WriteValue(win::HKEY_CLASSES_ROOT, key + "\\InprocServer32", "", win::TRegValue::Str(LibraryPath));
}

// Uses the same hashing as the load check, so its result has the form that is compared with
// Policy.Sha256. An unreadable file gives an empty string.
std::string FileSha256(std::string_view NativePath)
{
    TFd fd(::open(std::string(NativePath).c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (fd.Get() < 0 || !ReadAllFrom(fd.Get(), bytes))
        return {};
    return Sha256Hex(bytes);
}

bool ReadVersionInfo(std::string_view NativePath, std::map<std::string, std::string> &Values)
{
    // Cleared here as well, because a failed open never reaches ParseVersionInfo and would leave
    // old values behind.
    Values.clear();
    TFd fd(::open(std::string(NativePath).c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    return fd.Get() >= 0 && ReadAllFrom(fd.Get(), bytes) && ParseVersionInfo(bytes, Values);
}

TComPtr<IUnknown> CreateComObject(const CLSID &Clsid, const TLoadPolicy &Policy)
{
    const std::string library = GetInprocServer(Clsid);
    if (library.empty())
        Refuse(Clsid, GH_REGDB_E_CLASSNOTREG, "Class not registered");
    // The registered path is first turned into a native one, which is what open expects.
    return CreateComObjectFrom(Clsid, win::ResolvePath(library), Policy);
}

// All checks work on one descriptor and finish before dlopen, because loading already runs the
// library's initialisers. O_NOFOLLOW makes the open fail when the last part of the path is a
// symbolic link.
TComPtr<IUnknown> CreateComObjectFrom(const CLSID &Clsid, std::string_view NativeLibrary, const TLoadPolicy &Policy)
{
    // One open file answers every question, and it is what gets loaded.
    TFd fd(::open(std::string(NativeLibrary).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0)
        Refuse(Clsid, GH_CLASS_E_CLASSNOTAVAILABLE, "plug-in library cannot be opened");
    // This name refers to the open file itself, so putting another file at the original path later
    // does not change what is checked or loaded.
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd.Get());

    const std::string real = RealPath(fdPath);
    const std::string folder = RealPath(Policy.Folder);
    // The slash test keeps a folder such as /games from matching /games2/a.so, and the size test
    // makes that index valid.
    if (real.empty() || folder.empty() || real.size() <= folder.size() + 1 || real.compare(0, folder.size(), folder) != 0 ||
        real[folder.size()] != '/')
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library outside the games folder");

    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library is not a regular file");
    // Anyone in the group or beyond with write permission could change the file after its digest
    // was taken.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library is writable by others");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library belongs to another user");

    std::string bytes;
    if (!ReadAllFrom(fd.Get(), bytes))
        Refuse(Clsid, GH_CLASS_E_CLASSNOTAVAILABLE, "plug-in library cannot be read");
    // Tested separately to report the real cause; otherwise the empty digest would show up as a
    // mismatch.
    if (!win::Libcrypto())
        Refuse(Clsid, GH_CLASS_E_CLASSNOTAVAILABLE, "plug-in library cannot be checked: " + win::LibcryptoError());
    const std::string digest = Sha256Hex(bytes);
    // An empty expected digest is refused outright. Without that, a failed hash, also empty, would
    // compare equal to it.
    if (Policy.Sha256.empty() || !SameText(digest, Policy.Sha256))
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library digest differs from the installed one");
    std::map<std::string, std::string> version;
    if (!ParseVersionInfo(bytes, version))
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library has no version data");
    auto comments = version.find("Comments");
    GUID named;
    // The order counts: comments is dereferenced only after the end test, and named is compared
    // only after it has been parsed. The text must be the bare GUID with braces.
    if (comments == version.end() || !TryStringToGUID(comments->second, named) || !(named == Clsid))
        Refuse(Clsid, GH_E_ACCESSDENIED, "plug-in library version data names another class");

    void *handle = nullptr;
    {
        // Held across both lookup and load, so two threads asking for the same library cannot both
        // load it. A throw from Refuse releases it.
        std::lock_guard<std::mutex> lock(GLibrariesLock);
        // The key is the content, not the path: a second file with the same bytes gets the handle
        // already loaded, and its own descriptor is closed on return.
        auto found = GLibraries.find(digest);
        if (found != GLibraries.end()) {
            handle = found->second;
        } else {
            // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
            // RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded later.
            handle = ::dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                Refuse(Clsid, GH_CLASS_E_CLASSNOTAVAILABLE, std::string("plug-in library cannot be loaded: ") + ::dlerror());
            // The loader knows the library by its "/proc/self/fd/N" name and
            // would answer a later library opened under the same number with
            // this one: the descriptor stays open, as the library stays loaded.
            fd.Release();
            GLibraries.emplace(digest, handle);
        }
    }
    auto entry = reinterpret_cast<TDllCreateInstance>(::dlsym(handle, GH_COM_ENTRY_POINT));
    if (!entry)
        Refuse(Clsid, GH_CLASS_E_CLASSNOTAVAILABLE, "plug-in library has no entry point");
    // Starts as null so that an entry point which reports success without setting it is noticed;
    // that case is refused with GH_E_POINTER, while a failure code is passed on unchanged.
    void *raw = nullptr;
    const HRESULT hr = entry(&Clsid, &IID_IUnknown, &raw);
    // On failure a stray pointer is never released: it holds no reference of ours.
    if (GH_FAILED(hr) || !raw)
        Refuse(Clsid, GH_FAILED(hr) ? hr : GH_E_POINTER, ResultText(GH_FAILED(hr) ? hr : GH_E_POINTER));
    // No AddRef is made here, since the entry point's contract already provides one reference for
    // the caller.
    return TComPtr<IUnknown>::Attach(static_cast<IUnknown *>(raw));
}

} // namespace com
