/*
 * Stores text values in an ini file on disk by way of the Windows private-profile calls. The typed
 * reads and writes of the base class convert to and from text and go through the virtual
 * ReadString and WriteString, so a descendant has to supply text access alone. Existence tests are
 * built the same way on ReadSection. TIniFile keeps no copy of the contents: its calls pass
 * FileName to the profile functions, and list results come back as one packed buffer that
 * FillFromList takes apart.
 */
#include "vcl/IniFiles.h"

#include <vector>

#include "win/WinProfile.h"

namespace vcl {

// ---------------------------------------------------------------- TCustomIniFile

int32_t TCustomIniFile::ReadInteger(const std::string &Section, const std::string &Ident, int32_t Default)
{
    // An absent key reads as "", which is no number, so it gives Default just as malformed text
    // does.
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(const std::string &Section, const std::string &Ident, int32_t Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::string &Section, const std::string &Ident, bool Default)
{
    // Default travels as 1 or 0, so the text "-1" gives true, while a word such as "yes" gives
    // Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string &Section, const std::string &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(const std::string &Section)
{
    TStringList keys;
    ReadSection(Section, &keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string &Section, const std::string &Ident)
{
    // Looks for the name rather than the value, so a key stored with empty text still exists.
    TStringList keys;
    ReadSection(Section, &keys);
    return keys.IndexOf(Ident) > -1;
}

// ---------------------------------------------------------------- TIniFile

namespace {

// Splits a NUL-separated list ended by an empty name into Strings.
void FillFromList(const std::vector<char> &Buffer, win::DWORD Length, TStrings *Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    size_t i = 0;
    // With Length 5 and the bytes a, NUL, b, c, NUL, i runs 0, 2, 5 and the names are "a" and
    // "bc".
    while (i < Length && Buffer[i] != '\0') {
        std::string name(&Buffer[i]);
        i += name.size() + 1;
        Strings->Add(name);
    }
    Strings->EndUpdate();
}

} // namespace

std::string TIniFile::ReadString(const std::string &Section, const std::string &Ident, const std::string &Default)
{
    std::vector<char> buffer(ValueBufferSize);
    win::DWORD n = win::GetPrivateProfileString(Section.c_str(), Ident.c_str(), Default.c_str(), buffer.data(),
                                                ValueBufferSize, FileName().c_str());
    // n leaves out the terminator, so at most 2047 bytes of a value come back.
    return std::string(buffer.data(), n);
}

void TIniFile::WriteString(const std::string &Section, const std::string &Ident, const std::string &Value)
{
    // The profile functions take C strings: a NUL would cut the text short.
    const bool hasNul = Section.find('\0') != std::string::npos || Ident.find('\0') != std::string::npos ||
                        Value.find('\0') != std::string::npos;
    if (hasNul || !win::WritePrivateProfileString(Section.c_str(), Ident.c_str(), Value.c_str(), FileName().c_str()))
        throw EIniFileException(Format("Unable to write to %s", FileName()));
}

void TIniFile::ReadSection(const std::string &Section, TStrings *Strings)
{
    std::vector<char> buffer(ListBufferSize);
    // A null key name asks for the names of the keys instead of a value.
    win::DWORD n = win::GetPrivateProfileString(Section.c_str(), nullptr, nullptr, buffer.data(), ListBufferSize,
                                                FileName().c_str());
    FillFromList(buffer, n, Strings);
}

void TIniFile::ReadSections(TStrings *Strings)
{
    std::vector<char> buffer(ListBufferSize);
    win::DWORD n =
        win::GetPrivateProfileString(nullptr, nullptr, nullptr, buffer.data(), ListBufferSize, FileName().c_str());
    FillFromList(buffer, n, Strings);
}

void TIniFile::ReadSectionValues(const std::string &Section, TStrings *Strings)
{
    TStringList keys;
    ReadSection(Section, &keys);
    Strings->BeginUpdate();
    Strings->Clear();
    for (int i = 0; i < keys.Count(); ++i)
        Strings->Add(keys[i] + "=" + ReadString(Section, keys[i], ""));
    Strings->EndUpdate();
}

void TIniFile::EraseSection(const std::string &Section)
{
    // A null key name removes the section with its keys; an empty string would not mean the same.
    if (!win::WritePrivateProfileString(Section.c_str(), nullptr, nullptr, FileName().c_str()))
        throw EIniFileException(Format("Unable to write to %s", FileName()));
}

void TIniFile::DeleteKey(const std::string &Section, const std::string &Ident)
{
    // A null value removes the key. The result is not examined, so unlike EraseSection this raises
    // nothing.
    win::WritePrivateProfileString(Section.c_str(), Ident.c_str(), nullptr, FileName().c_str());
}

} // namespace vcl
