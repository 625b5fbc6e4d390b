// Wide (UTF-16) strings, as the class library's WideString holds them, and
// their conversion to and from the system code page (GBK).
#pragma once

#include <string>
#include <string_view>

namespace vcl {

using WideString = std::u16string;

// Characters that the code page lacks become "?".
std::string WideToGbk(std::u16string_view Wide);
// Bytes that are not valid GBK become "?".
WideString GbkToWide(std::string_view Gbk);

// UTF-16 <-> UTF-8; an unpaired surrogate or a malformed UTF-8 sequence
// becomes "?".
std::string WideToUtf8(std::u16string_view Wide);
WideString Utf8ToWide(std::string_view Utf8);

} // namespace vcl
