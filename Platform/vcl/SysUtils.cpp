/*
 * Implements the non-template half of the utilities as free functions, with two pieces of shared
 * state: the assertion handler and the random seed, each behind its own mutex. Integer reading is
 * layered: ParseInteger does the work, the Try functions narrow its result and report success, and
 * the StrTo functions turn a failure into EConvertError or a default. Error and assertion messages
 * go through the Format template, which ends in detail::FormatC. The text functions work on bytes
 * and return new strings, leaving their input alone.
 */
#include "vcl/SysUtils.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vcl/GbkText.h"

namespace vcl {

// ---------------------------------------------------------------- assertions

namespace {
std::mutex g_assertMutex;
// Guarded by g_assertMutex. While it is empty, AssertFailed goes straight to the throw.
TAssertErrorHandler g_assertHandler;
} // namespace

TAssertErrorHandler SetAssertErrorHandler(TAssertErrorHandler Handler)
{
    std::lock_guard<std::mutex> lock(g_assertMutex);
    TAssertErrorHandler previous = std::move(g_assertHandler);
    g_assertHandler = std::move(Handler);
    return previous;
}

std::string ExceptionText(const std::exception_ptr &E)
{
    // Rethrowing a null exception_ptr is undefined, so this test must come first.
    if (!E)
        return {};
    try {
        std::rethrow_exception(E);
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

void AssertFailed(const char *Expression, const char *File, int Line)
{
    // Keeps only the part after the last slash: "src/a.cpp" is reported as "a.cpp". The result
    // points into File and owns nothing.
    const char *base = std::strrchr(File, '/');
    base = base ? base + 1 : File;
    std::string message = Format("%s (%s, line %d)", Expression, base, Line);
    TAssertErrorHandler handler;
    {
        // The handler is copied under the lock and called outside it, so a handler may itself call
        // SetAssertErrorHandler without deadlocking.
        std::lock_guard<std::mutex> lock(g_assertMutex);
        handler = g_assertHandler;
    }
    if (handler)
        handler(message, base, Line);
    // Reached even when a handler has run and returned: a handler can report the failure but not
    // cancel it.
    throw EAssertionFailed(message, base, Line);
}

// ---------------------------------------------------------------- formatting

namespace detail {
std::string FormatC(const char *Fmt, ...)
{
    va_list args;
    va_start(args, Fmt);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy. Both lists must be
    // ended on every path, the throwing one included.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, Fmt, args);
    va_end(args);
    std::string result;
    if (n < 0) {
        va_end(copy);
        throw EConvertError(std::string("Format '") + Fmt + "' invalid or incompatible with argument");
    }
    // n excludes the terminating zero, so 255 bytes still fit in the buffer, while 256 would be
    // cut and take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        result.assign(small, static_cast<size_t>(n));
    } else {
        // One byte more than the text, for the zero vsnprintf writes; the last resize drops it
        // again.
        result.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(result.data(), result.size(), Fmt, copy);
        result.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return result;
}
} // namespace detail

// ---------------------------------------------------------------- integers

std::string IntToStr(int64_t Value)
{
    return std::to_string(Value);
}

std::string UIntToStr(uint64_t Value)
{
    return std::to_string(Value);
}

std::string IntToHex(uint64_t Value, int Digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    // The body runs at least once, so 0 gives "0" and not an empty text. Digits only pads and
    // never cuts: 10 with 4 digits gives "000A", 0x1A2 with 2 gives "1A2".
    do {
        s.insert(s.begin(), hex[Value & 15]);
        Value >>= 4;
    } while (Value);
    while (static_cast<int>(s.size()) < Digits)
        s.insert(s.begin(), '0');
    return s;
}

namespace {
// Parses the class library's integer text into a magnitude and sign.
// Hexadecimal forms may use the full width of the target as a bit pattern.
bool ParseInteger(std::string_view S, unsigned Bits, int64_t &Out)
{
    size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) {
        negative = S[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < S.size() && S[i] == '$') {
        hex = true;
        ++i;
    } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses texts with no digits, such as "", "-" or "$".
    if (i >= S.size())
        return false;
    const uint64_t limitMag = (Bits == 64) ? ~0ull : ((1ull << Bits) - 1);
    uint64_t value = 0;
    for (; i < S.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(S[i]);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        unsigned base = hex ? 16 : 10;
        // Tests before multiplying, so value never wraps. With 32 bits and decimal digits,
        // 429496729 may still take a 5 (4294967295) but not a 6. The tighter signed limits for
        // decimal follow after the loop.
        if (value > (limitMag - digit) / base)
            return false;
        value = value * base + digit;
    }
    if (hex) {
        // Bit pattern of the target width.
        int64_t v;
        if (Bits == 32)
            v = static_cast<int32_t>(static_cast<uint32_t>(value));
        else
            v = static_cast<int64_t>(value);
        // Negate through unsigned arithmetic: -$8000000000000000 is the
        // smallest 64-bit value, whose negation does not fit.
        Out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
        return true;
    }
    const uint64_t maxPos = (Bits == 64) ? 0x7FFFFFFFFFFFFFFFull : ((1ull << (Bits - 1)) - 1);
    if (negative) {
        // The negative side reaches one further: for 32 bits, -2147483648 passes and 2147483648
        // does not.
        if (value > maxPos + 1)
            return false;
        // A magnitude of 2^63 has no positive int64_t to negate, hence the constant.
        Out = (value == maxPos + 1) ? (Bits == 64 ? INT64_MIN : -static_cast<int64_t>(value))
                                    : -static_cast<int64_t>(value);
    } else {
        if (value > maxPos)
            return false;
        Out = static_cast<int64_t>(value);
    }
    return true;
}
} // namespace

// Value is written only on success. The narrowing cast also brings "-$80000000", which
// ParseInteger returns as +2147483648, back to -2147483648.
bool TryStrToInt(std::string_view S, int32_t &Value)
{
    int64_t v;
    if (!ParseInteger(S, 32, v))
        return false;
    Value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view S, int64_t &Value)
{
    return ParseInteger(S, 64, Value);
}

int32_t StrToInt(std::string_view S)
{
    int32_t v;
    // S need not end in a zero byte, which %s requires, so the message is built from a std::string
    // copy.
    if (!TryStrToInt(S, v))
        throw EConvertError(Format("'%s' is not a valid integer value", std::string(S)));
    return v;
}

int64_t StrToInt64(std::string_view S)
{
    int64_t v;
    if (!TryStrToInt64(S, v))
        throw EConvertError(Format("'%s' is not a valid integer value", std::string(S)));
    return v;
}

int32_t StrToIntDef(std::string_view S, int32_t Default)
{
    int32_t v;
    return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(std::string_view S, int64_t Default)
{
    int64_t v;
    return TryStrToInt64(S, v) ? v : Default;
}

std::string BoolToStr(bool Value, bool UseBoolStrs)
{
    if (UseBoolStrs)
        return Value ? "True" : "False";
    return Value ? "-1" : "0";
}

bool TryStrToBool(std::string_view S, bool &Value)
{
    int64_t n;
    // Numbers are tried first, and any non-zero one is true, so both output styles of BoolToStr
    // read back correctly.
    if (TryStrToInt64(S, n)) {
        Value = n != 0;
        return true;
    }
    if (SameText(S, "True")) {
        Value = true;
        return true;
    }
    if (SameText(S, "False")) {
        Value = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- text

std::string Trim(std::string_view S)
{
    size_t b = 0, e = S.size();
    // Without the unsigned cast, GBK bytes from 0x80 up would be negative where char is signed,
    // and would be trimmed as blanks.
    while (b < e && static_cast<unsigned char>(S[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ')
        --e;
    return std::string(S.substr(b, e - b));
}

std::string TrimLeft(std::string_view S)
{
    size_t b = 0;
    while (b < S.size() && static_cast<unsigned char>(S[b]) <= ' ')
        ++b;
    return std::string(S.substr(b));
}

std::string TrimRight(std::string_view S)
{
    size_t e = S.size();
    while (e > 0 && static_cast<unsigned char>(S[e - 1]) <= ' ')
        --e;
    return std::string(S.substr(0, e));
}

std::string UpperCase(std::string_view S)
{
    std::string r(S);
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(std::string_view S)
{
    std::string r(S);
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

int CompareStr(std::string_view A, std::string_view B)
{
    int c = A.compare(B);
    // compare promises only a sign; callers get exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareText(std::string_view A, std::string_view B)
{
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
        // Folding goes to upper case, which decides where the characters between 'Z' and 'a' sort:
        // '_' (95) comes after every letter.
        if (a >= 'a' && a <= 'z')
            a -= 32;
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (a != b)
            return a < b ? -1 : 1;
    }
    // The common part is equal, so the shorter text sorts first: "ab" before "ABC".
    if (A.size() == B.size())
        return 0;
    return A.size() < B.size() ? -1 : 1;
}

bool SameText(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && CompareText(A, B) == 0;
}

int Pos(std::string_view Sub, std::string_view S, int Offset)
{
    if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size())
        return 0;
    // Converts between 1-based and 0-based positions: Pos("b", "abcb", 3) searches from index 2,
    // hits index 3 and returns 4.
    size_t p = S.find(Sub, static_cast<size_t>(Offset - 1));
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string Copy(std::string_view S, int Index, int Count)
{
    // Count is not reduced when Index is raised: Copy("abcd", -1, 2) gives "ab".
    if (Index < 1)
        Index = 1;
    // substr throws when its start lies beyond the end, so this check must precede it; a Count
    // that is too large is clipped by substr.
    if (Count <= 0 || static_cast<size_t>(Index) > S.size())
        return {};
    return std::string(S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count)));
}

std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern, unsigned Flags)
{
    // An empty pattern would match at pos forever without advancing it.
    if (OldPattern.empty())
        return std::string(S);
    // Searching uses the folded copies, but output is cut from S at the same offsets, so folding
    // must keep byte positions.
    std::string hay = (Flags & rfIgnoreCase) ? AnsiUpperCase(S) : std::string(S);
    std::string pat = (Flags & rfIgnoreCase) ? AnsiUpperCase(OldPattern) : std::string(OldPattern);
    std::string result;
    size_t pos = 0;
    while (pos <= S.size()) {
        size_t hit = hay.find(pat, pos);
        if (hit == std::string::npos)
            break;
        result.append(S.substr(pos, hit - pos));
        result.append(NewPattern);
        // Continues behind the hit in the source, so inserted text is never searched again:
        // replacing all "aa" in "aaa" with "b" gives "ba".
        pos = hit + pat.size();
        if (!(Flags & rfReplaceAll))
            break;
    }
    if (pos < S.size())
        result.append(S.substr(pos));
    return result;
}

// ---------------------------------------------------------------- random

namespace {
std::mutex g_randMutex;
uint32_t g_randSeed = 0;

// The caller must hold g_randMutex; it is not recursive, so locking here would deadlock. The
// product wraps modulo 2^32 by design of unsigned arithmetic: seed 0 yields 1, then 0x08088406.
uint32_t NextRand()
{
    g_randSeed = g_randSeed * 0x08088405u + 1u;
    return g_randSeed;
}
} // namespace

void SetRandSeed(uint32_t Seed)
{
    std::lock_guard<std::mutex> lock(g_randMutex);
    g_randSeed = Seed;
}

uint32_t GetRandSeed()
{
    std::lock_guard<std::mutex> lock(g_randMutex);
    return g_randSeed;
}

void Randomize()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^
               std::chrono::system_clock::now().time_since_epoch().count();
    // Folds the upper half of the mixed clock counts into the lower, so both halves affect the
    // 32-bit seed.
    SetRandSeed(static_cast<uint32_t>(now) ^ static_cast<uint32_t>(static_cast<uint64_t>(now) >> 32));
}

int32_t Random(int32_t Range)
{
    // Returns without advancing the seed, so such a call leaves the sequence unchanged.
    if (Range <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_randMutex);
    // The product needs 64 bits; its upper half scales the draw into the range. A draw of
    // 0x80000000 with Range 10 gives 5.
    uint64_t r = static_cast<uint64_t>(NextRand()) * static_cast<uint32_t>(Range);
    return static_cast<int32_t>(r >> 32);
}

double RandomFloat()
{
    std::lock_guard<std::mutex> lock(g_randMutex);
    // The divisor is 2^32 and the largest draw is 2^32 - 1, which a double holds exactly, so the
    // result stays below 1.
    return static_cast<double>(NextRand()) / 4294967296.0;
}

} // namespace vcl
