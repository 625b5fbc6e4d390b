// GBK (code page 936) text rules for the class library: they live in the
// platform's lower half (win/WinGbkText.h), which needs them too.
#pragma once

#include "win/WinGbkText.h"

namespace vcl {

using win::IsGbkLeadByte;
using win::GbkCharLength;
using win::IsGbkTrailByteAt;
using win::GbkToUtf8;
using win::Utf8ToGbk;
using win::AnsiUpperCase;
using win::AnsiLowerCase;
using win::AnsiCompareText;
using win::AnsiSameText;
using win::AnsiCompareStr;

} // namespace vcl
