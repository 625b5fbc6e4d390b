// GBK (code page 936) text rules: the one place that knows lead bytes, the
// locale's case folding and the conversion to and from UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// A byte that starts a two-byte GBK character (0x81..0xFE).
constexpr bool IsGbkLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

// Length in bytes (1 or 2) of the character starting at Index; a lead byte
// at the very end counts as one byte.
size_t GbkCharLength(std::string_view S, size_t Index);

// True when byte Index is the second byte of a two-byte character.
bool IsGbkTrailByteAt(std::string_view S, size_t Index);

// Conversion for everything handed to Linux or a library. A character that
// cannot be converted (or a stray byte) becomes one "?".
std::string GbkToUtf8(std::string_view Gbk);
std::string Utf8ToGbk(std::string_view Utf8);

// The locale's case rules of the system code page: ASCII letters and the
// two-byte letters that have a case (full-width Latin, Greek, Cyrillic)
// change; every other byte stays. Byte lengths never change.
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);
// Case-insensitive compare under those rules (<0, 0, >0; byte order after
// folding) and equality.
int AnsiCompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);
// Case-sensitive byte compare.
int AnsiCompareStr(std::string_view A, std::string_view B);

} // namespace win
