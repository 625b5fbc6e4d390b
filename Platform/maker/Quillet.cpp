/*
 * Reads and replaces a small checksummed file holding two 32-bit values, on behalf of callers that
 * present an accepted key. The Qlt calls share one process-wide binding behind a mutex: QltBind
 * picks the file, QltReadB in set mode parks a new second value in memory, and QltWriteB merges it
 * with the first value read from disk. So bind comes first, and a set must come before a write.
 * WriteVersionFile, ReadVersionFile and VersionFileBytes use the same layout but need neither key
 * nor binding.
 */
#include "maker/Quillet.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "ZuBuildKeys.h"
#include "win/WinFiles.h"

namespace maker {

namespace {

// Offsets: magic 0, format 4, zero 6, first value 8, second value 12, checksum 16. ReadValues,
// WriteValues and VersionFileBytes each spell them out, so a layout change must touch all three.
constexpr size_t FileSize = 20;
constexpr char Magic[4] = {'G', 'H', 'V', 'S'};
constexpr uint16_t FormatVersion = 1;

struct TQuilletState
{
    std::mutex Lock;
    std::string Path; // Linux path of the bound file
    bool Bound = false;
    // Empty means nothing was set, which keeps a pending 0 distinct from no pending value.
    std::optional<uint32_t> PendingB;
};

TQuilletState &State()
{
    static TQuilletState S;
    return S;
}

// Both pieces must hold at least Length bytes. The length is passed in because a piece may contain
// zero bytes, which would end a C string early.
std::string XorPieces(const char *A, const char *B, size_t Length)
{
    std::string Key(Length, '\0');
    for (size_t I = 0; I < Length; ++I)
        Key[I] = static_cast<char>(A[I] ^ B[I]);
    return Key;
}

// Compares without leaving the built key behind.
bool IsCallerKey(const char *Key, int32_t KeyLengthTimesTwo)
{
    // The length counts two for each character, so 48 stands for a 24-character key; odd, zero and
    // negative lengths are refused before the pointer is read.
    if (!Key || KeyLengthTimesTwo <= 0 || KeyLengthTimesTwo % 2)
        return false;
    std::string_view Given(Key, static_cast<size_t>(KeyLengthTimesTwo / 2));
    bool Match = false;
    for (std::string Built : {BuildCallerKey(), BuildSecondCallerKey()}) {
        // The sizes are compared first because memcmp reads Built.size() bytes from the caller's
        // buffer.
        if (Built.size() == Given.size() && std::memcmp(Built.data(), Given.data(), Built.size()) == 0)
            Match = true;
        std::fill(Built.begin(), Built.end(), '\0');
    }
    return Match;
}

// Low byte first whatever the machine's own order: 0x0102 is stored as 02 01.
void PutU16(unsigned char *P, uint16_t V)
{
    P[0] = static_cast<unsigned char>(V);
    P[1] = static_cast<unsigned char>(V >> 8);
}
void PutU32(unsigned char *P, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        P[I] = static_cast<unsigned char>(V >> (8 * I));
}
uint16_t GetU16(const unsigned char *P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t GetU32(const unsigned char *P)
{
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would not
    // fit after a shift by 24.
    return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
           (static_cast<uint32_t>(P[3]) << 24);
}

uint32_t Crc(const unsigned char *P, size_t N) { return static_cast<uint32_t>(crc32(0L, P, static_cast<uInt>(N))); }

// A and B are assigned only when the result is qltOk; on a failure they keep what the caller put
// there.
int32_t ReadValues(const std::string &Path, uint32_t &A, uint32_t &B)
{
    std::ifstream In(Path, std::ios::binary);
    // A missing file and one that cannot be opened must stay apart: QltWriteB creates the first
    // but refuses to replace the second.
    if (!In)
        return win::FileExists(win::FromNativePath(Path)) ? qltFileError : qltNoFile;
    // One byte more than a valid file is asked for, so a longer file yields 21 and fails the size
    // test just as a short one does.
    std::array<unsigned char, FileSize + 1> Buf{};
    In.read(reinterpret_cast<char *>(Buf.data()), static_cast<std::streamsize>(Buf.size()));
    if (static_cast<size_t>(In.gcount()) != FileSize)
        return qltBadFile;
    // The checksum covers bytes 0 to 15, so a change in the two values or in the unused field at
    // offset 6 is noticed too.
    if (std::memcmp(Buf.data(), Magic, 4) != 0 || GetU16(Buf.data() + 4) != FormatVersion ||
        GetU32(Buf.data() + 16) != Crc(Buf.data(), 16))
        return qltBadFile;
    A = GetU32(Buf.data() + 8);
    B = GetU32(Buf.data() + 12);
    return qltOk;
}

int32_t WriteValues(const std::string &Path, uint32_t A, uint32_t B)
{
    std::array<unsigned char, FileSize> Buf{};
    std::memcpy(Buf.data(), Magic, 4);
    PutU16(Buf.data() + 4, FormatVersion);
    PutU16(Buf.data() + 6, 0);
    PutU32(Buf.data() + 8, A);
    PutU32(Buf.data() + 12, B);
    PutU32(Buf.data() + 16, Crc(Buf.data(), 16));
    // The temporary file sits in the target's own folder, because rename cannot move a file across
    // file systems.
    std::string Temp = Path + ".new";
    {
        std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
        if (!Out)
            return qltFileError;
        Out.write(reinterpret_cast<const char *>(Buf.data()), static_cast<std::streamsize>(Buf.size()));
        // Flushing brings a write error, such as a full disk, to light before the test below; the
        // rename must not happen after one.
        Out.flush();
        if (!Out) {
            Out.close();
            std::remove(Temp.c_str());
            return qltFileError;
        }
    }
    if (std::rename(Temp.c_str(), Path.c_str()) != 0) {
        std::remove(Temp.c_str());
        return qltFileError;
    }
    return qltOk;
}

// Reads one of the bound file's values under the lock; Value is 0 unless
// the read succeeds.
int32_t ReadBound(bool Second, int32_t &Value)
{
    TQuilletState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Bound)
        return qltNotBound;
    uint32_t A = 0, B = 0;
    // The file is read again at each call, so changes made by other processes are seen. A value
    // still pending in memory is not.
    int32_t R = ReadValues(S.Path, A, B);
    // The bits are kept, so a stored 0xFFFFFFFF reaches the caller as -1.
    if (R == qltOk)
        Value = static_cast<int32_t>(Second ? B : A);
    return R;
}

} // namespace

std::string BuildCallerKey()
{
    // The 25th element is left out of the key; the check stops the build if a piece changes
    // length, since XorPieces reads 24 bytes from each.
    static_assert(sizeof zu::BuildKeys::CallerKey1A == 25 && sizeof zu::BuildKeys::CallerKey1B == 25);
    return XorPieces(zu::BuildKeys::CallerKey1A, zu::BuildKeys::CallerKey1B, 24);
}

std::string BuildSecondCallerKey()
{
    static_assert(sizeof zu::BuildKeys::CallerKey2A == 33 && sizeof zu::BuildKeys::CallerKey2B == 33);
    return XorPieces(zu::BuildKeys::CallerKey2A, zu::BuildKeys::CallerKey2B, 32);
}

int32_t QltBind(const char *Key, int32_t KeyLengthTimesTwo, const char *FilePath, int32_t PathLength)
{
    if (!IsCallerKey(Key, KeyLengthTimesTwo))
        return qltBadKey;
    if (!FilePath || PathLength <= 0)
        return qltBadArgument;
    TQuilletState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    // The file itself is not opened here, so a missing or damaged one shows up only at the first
    // read or write.
    S.Path = win::ResolvePath(std::string_view(FilePath, static_cast<size_t>(PathLength)));
    S.Bound = true;
    // A value set for the previous file must not end up in the newly bound one.
    S.PendingB.reset();
    return qltOk;
}

int32_t QltReadA(const char *Key, int32_t KeyLengthTimesTwo, int32_t Mode, int32_t &Value)
{
    Value = 0;
    if (!IsCallerKey(Key, KeyLengthTimesTwo))
        return qltBadKey;
    if (Mode != qltModeRead)
        return qltBadArgument;
    return ReadBound(false, Value);
}

int32_t QltReadB(const char *Key, int32_t KeyLengthTimesTwo, int32_t Mode, int32_t &Value)
{
    // In this mode Value is an input, so it has to be handled before the line that zeroes it for
    // reads.
    if (Mode == qltModeSet) {
        if (!IsCallerKey(Key, KeyLengthTimesTwo))
            return qltBadKey;
        TQuilletState &S = State();
        std::lock_guard<std::mutex> Guard(S.Lock);
        if (!S.Bound)
            return qltNotBound;
        S.PendingB = static_cast<uint32_t>(Value);
        return qltOk;
    }
    Value = 0;
    if (!IsCallerKey(Key, KeyLengthTimesTwo))
        return qltBadKey;
    if (Mode != qltModeRead)
        return qltBadArgument;
    return ReadBound(true, Value);
}

int32_t QltWriteB(const char *Key, int32_t KeyLengthTimesTwo)
{
    if (!IsCallerKey(Key, KeyLengthTimesTwo))
        return qltBadKey;
    // The lock spans the read and the write, so another thread cannot rebind or set a value in
    // between.
    TQuilletState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (!S.Bound)
        return qltNotBound;
    if (!S.PendingB)
        return qltNothingToWrite;
    uint32_t A = 0, B = 0;
    int32_t R = ReadValues(S.Path, A, B);
    if (R == qltBadFile || R == qltFileError)
        return R; // never overwrite what cannot be read: the first value would be lost
    if (R == qltNoFile)
        A = 0;
    R = WriteValues(S.Path, A, *S.PendingB);
    // After a failed write the value stays pending, and QltWriteB can be called again without
    // setting it anew.
    if (R == qltOk)
        S.PendingB.reset();
    return R;
}

// Unlike QltWriteB, this does not look at the existing file, so a damaged one is simply replaced.
int32_t WriteVersionFile(const std::string &FilePath, uint32_t First, uint32_t Second)
{
    if (FilePath.empty())
        return qltBadArgument;
    return WriteValues(win::ResolvePath(FilePath), First, Second);
}

int32_t ReadVersionFile(const std::string &NativePath, uint32_t &First, uint32_t &Second)
{
    // ReadValues leaves its outputs alone on failure, so they are cleared here first.
    First = Second = 0;
    return ReadValues(NativePath, First, Second);
}

std::string VersionFileBytes(uint32_t First, uint32_t Second)
{
    std::array<unsigned char, FileSize> Buf{};
    std::memcpy(Buf.data(), Magic, 4);
    PutU16(Buf.data() + 4, FormatVersion);
    PutU16(Buf.data() + 6, 0);
    PutU32(Buf.data() + 8, First);
    PutU32(Buf.data() + 12, Second);
    PutU32(Buf.data() + 16, Crc(Buf.data(), 16));
    return std::string(reinterpret_cast<const char *>(Buf.data()), Buf.size());
}

void QltReset()
{
    TQuilletState &S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    S.Path.clear();
    S.Bound = false;
    S.PendingB.reset();
}

} // namespace maker
