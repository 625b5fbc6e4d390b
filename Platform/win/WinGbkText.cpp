/*
 * Converts text between GBK and UTF-8 through iconv, and walks, case-maps and compares GBK strings
 * by character rather than by byte. The two conversions share one routine that differs only in the
 * encoding names passed in. Case mapping goes through a pair of lookup tables that the first
 * caller builds under a once flag and later callers only read. Case-insensitive comparison
 * upper-cases both sides and then compares bytes. Mapping keeps the byte length of a string, which
 * the equality test relies on.
 */
#include "win/WinGbkText.h"

#include <array>
#include <cerrno>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <mutex>
#include <vector>
#include <wctype.h>

namespace win {

// Gives 0 at or past the end and 1 for a lead byte that is the last byte, so a step of this length
// stays within the string. The trail byte's value is not checked.
size_t GbkCharLength(std::string_view S, size_t Index)
{
    if (Index >= S.size())
        return 0;
    if (IsGbkLeadByte(static_cast<unsigned char>(S[Index])) && Index + 1 < S.size())
        return 2;
    return 1;
}

bool IsGbkTrailByteAt(std::string_view S, size_t Index)
{
    if (Index >= S.size())
        return false;
    // Trail values overlap both ASCII and lead bytes, so a byte alone cannot tell its role; the
    // walk has to start at the beginning. For B0 A1 41, index 1 is stepped over (i goes 0 to 2,
    // true), while index 2 is landed on (false).
    size_t i = 0;
    while (i < Index)
        i += GbkCharLength(S, i);
    return i != Index;
}

namespace {

// One iconv conversion; bytes that do not convert become "?".
std::string Convert(const char *To, const char *From, std::string_view In)
{
    if (In.empty())
        return {};
    const bool FromUtf8 = std::string_view(From) == "UTF-8";
    iconv_t cd = iconv_open(To, From);
    // Without a converter the input comes back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(In);
    std::string out;
    // Only a first guess at the size; the E2BIG branch doubles it when needed.
    out.resize(In.size() * 4 + 16);
    char *inPtr = const_cast<char *>(In.data());
    size_t inLeft = In.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the write pointer is rebuilt from the count of
            // bytes already written.
            size_t used = out.size() - outLeft;
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one byte and go on.
        if (outLeft == 0) {
            // The "?" is stored directly, not by iconv, so room for it has to be made here.
            size_t used = out.size();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
        // One "?" per character: a UTF-8 character that has no GBK code
        // also drops its continuation bytes.
        if (FromUtf8)
            while (inLeft > 0 && (static_cast<unsigned char>(*inPtr) & 0xC0) == 0x80) {
                ++inPtr;
                --inLeft;
            }
        // Puts the converter back in its initial state before it resumes after the bad bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - outLeft);
    iconv_close(cd);
    return out;
}

// Case tables of the two-byte characters, built once from the Unicode case
// rules: a character changes only when its counterpart also exists in GBK.
struct CaseTables
{
    std::vector<uint16_t> upper; // indexed by (lead << 8 | trail), 0 = unchanged
    std::vector<uint16_t> lower;
};

const CaseTables &Tables()
{
    static CaseTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        // Filled before the converters are opened: if that fails, the zero entries leave two-byte
        // characters unchanged and ASCII mapping still works.
        tables.upper.assign(65536, 0);
        tables.lower.assign(65536, 0);
        // A locale of its own keeps the tables independent of the process locale, which is
        // consulted only if this one cannot be created.
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        iconv_t toU = iconv_open("UTF-32LE", "CP936");
        iconv_t fromU = iconv_open("CP936", "UTF-32LE");
        if (toU == reinterpret_cast<iconv_t>(-1) || fromU == reinterpret_cast<iconv_t>(-1)) {
            if (loc)
                freelocale(loc);
            return;
        }
        // Succeeds only when the code point becomes exactly two GBK bytes, because MapCase
        // overwrites a pair in place and cannot change its length.
        auto toGbk = [&](uint32_t cp, uint16_t &code) {
            char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                          static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
            char out[8];
            char *ip = in, *op = out;
            size_t il = 4, ol = sizeof out;
            iconv(fromU, nullptr, nullptr, nullptr, nullptr);
            if (iconv(fromU, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || (op - out) != 2)
                return false;
            code =
                static_cast<uint16_t>((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
            return true;
        };
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[8];
                char *ip = in, *op = out;
                size_t il = 2, ol = sizeof out;
                iconv(toU, nullptr, nullptr, nullptr, nullptr);
                if (iconv(toU, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || (op - out) != 4)
                    continue;
                uint32_t cp = static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8) |
                              (static_cast<unsigned char>(out[2]) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(out[3])) << 24);
                if (cp < 0x80)
                    continue;
                uint32_t up = loc ? static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), loc))
                                  : static_cast<uint32_t>(std::towupper(static_cast<wint_t>(cp)));
                uint32_t lo = loc ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), loc))
                                  : static_cast<uint32_t>(std::towlower(static_cast<wint_t>(cp)));
                uint16_t code = 0;
                // Same layout as the lookup in MapCase. Greek small alpha, A6 C1, has index
                // 0xA6C1, and its upper entry holds 0xA6A1, the capital.
                const unsigned index = (lead << 8) | trail;
                if (up != cp && toGbk(up, code) && code != index)
                    tables.upper[index] = code;
                if (lo != cp && toGbk(lo, code) && code != index)
                    tables.lower[index] = code;
            }
        }
        iconv_close(toU);
        iconv_close(fromU);
        if (loc)
            freelocale(loc);
    });
    return tables;
}

std::string MapCase(std::string_view S, bool Upper)
{
    const CaseTables &t = Tables();
    const std::vector<uint16_t> &map = Upper ? t.upper : t.lower;
    std::string r(S);
    for (size_t i = 0; i < r.size();) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        if (IsGbkLeadByte(c) && i + 1 < r.size()) {
            unsigned index = (c << 8) | static_cast<unsigned char>(r[i + 1]);
            if (!map.empty() && map[index]) {
                r[i] = static_cast<char>(map[index] >> 8);
                r[i + 1] = static_cast<char>(map[index] & 0xFF);
            }
            // Skips the trail byte too: in 81 61 the second byte equals 'a' and would otherwise be
            // turned into 41, making a different character.
            i += 2;
            continue;
        }
        if (Upper && c >= 'a' && c <= 'z')
            r[i] = static_cast<char>(c - 32);
        else if (!Upper && c >= 'A' && c <= 'Z')
            r[i] = static_cast<char>(c + 32);
        ++i;
    }
    return r;
}

} // namespace

std::string GbkToUtf8(std::string_view Gbk)
{
    return Convert("UTF-8", "CP936", Gbk);
}

std::string Utf8ToGbk(std::string_view Utf8)
{
    return Convert("CP936", "UTF-8", Utf8);
}

std::string AnsiUpperCase(std::string_view S)
{
    return MapCase(S, true);
}

std::string AnsiLowerCase(std::string_view S)
{
    return MapCase(S, false);
}

// Letters are compared in upper case, so '_' (0x5F) sorts after them.
int AnsiCompareText(std::string_view A, std::string_view B)
{
    return AnsiCompareStr(AnsiUpperCase(A), AnsiUpperCase(B));
}

bool AnsiSameText(std::string_view A, std::string_view B)
{
    // Strings of different length cannot match, since mapping preserves length; checking that
    // first avoids two copies.
    return A.size() == B.size() && AnsiUpperCase(A) == AnsiUpperCase(B);
}

int AnsiCompareStr(std::string_view A, std::string_view B)
{
    // Bytes compare as unsigned, so two-byte characters sort after ASCII, and a prefix sorts
    // before the longer string.
    int c = A.compare(B);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace win
