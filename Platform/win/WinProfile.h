// Private-profile (ini file) functions: the plain ini reader and writer the
// class library's ini file class stands on.
//
// File rules: lines end with CR LF, a lone CR or LF; "[name]" starts a
// section (the name runs to the first "]", trimmed); inside a section
// "key=value" lines hold values, other non-blank lines that do not start
// with ";" are keys without a value; lines before the first section and
// lines starting with ";" are ignored. Section and key names match without
// regard to letter case (GBK case rules); when a name occurs more than once
// the first occurrence wins. Values are trimmed, and a value in matching
// single or double quotes loses them. File names go through win::ResolvePath.
#pragma once

#include "win/WinTypes.h"

namespace win {

// AppName null: the section names; KeyName null: the key names of the
// section. Lists are names each ended by a NUL plus one final NUL; when the
// buffer is too small the list is cut and ended by two NULs and the result
// is Size - 2. Otherwise the value (or Default, with trailing blanks removed;
// null Default is empty) is copied with a NUL, cut to Size - 1 bytes; the
// result is the number of bytes copied without the NUL. A missing or
// unreadable file reads as empty.
DWORD GetPrivateProfileString(const char *AppName, const char *KeyName, const char *Default, char *ReturnedString,
                              DWORD Size, const char *FileName);

// Sets, replaces or removes a value and rewrites the file (creating it when
// needed): String null removes the key, KeyName null removes the section.
// Returns FALSE when the file cannot be written, AppName is null, or a name
// or value would change the file's structure: CR or LF anywhere, a key that
// holds "=" or starts with "[" or ";", a section name that holds "]".
BOOL WritePrivateProfileString(const char *AppName, const char *KeyName, const char *String, const char *FileName);

} // namespace win
