/*
 * Keeps a current key as plain text and carries every operation out on the store that
 * win::GetRegistry() returns. Opening a key holds no handle: OpenKey records the path in
 * FCurrentPath and sets FOpen. Key operations resolve their argument through FullPath, while value
 * operations use the recorded path and so need a successful OpenKey first. Typed writes all pass
 * through Put, which throws on refusal, whereas key calls and deletions report failure by
 * returning false.
 */
#include "vcl/Registry.h"

namespace vcl {

// With "A\B" open, "C" gives "A\B\C" and "\C" gives "C". An empty Key gives the current path
// itself, or the root when no key is open.
std::string TRegistry::FullPath(std::string_view Key) const
{
    std::string path;
    bool absolute = !Key.empty() && Key[0] == '\\';
    if (!absolute && FOpen)
        path = FCurrentPath;
    for (const auto &part : win::SplitKeyPath(Key)) {
        if (!path.empty())
            path += '\\';
        path += part;
    }
    return path;
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate)
{
    std::string path = FullPath(Key);
    auto reg = win::GetRegistry();
    bool exists = reg->KeyExists(RootKey, path);
    if (!exists) {
        if (!CanCreate || !CanWrite() || !reg->CreateKey(RootKey, path))
            return false;
    }
    // The state changes only after success, so a failed open leaves the previous current key in
    // place.
    FCurrentPath = path;
    FOpen = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view Key)
{
    // Access stays KEY_READ afterwards, even when the open fails, so this object refuses writes
    // until Access is assigned again.
    Access = KEY_READ;
    return OpenKey(Key, false);
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

bool TRegistry::CreateKey(std::string_view Key)
{
    return CanWrite() && win::GetRegistry()->CreateKey(RootKey, FullPath(Key));
}

bool TRegistry::DeleteKey(std::string_view Key)
{
    return CanWrite() && win::GetRegistry()->DeleteKey(RootKey, FullPath(Key));
}

bool TRegistry::KeyExists(std::string_view Key)
{
    return win::GetRegistry()->KeyExists(RootKey, FullPath(Key));
}

bool TRegistry::ValueExists(std::string_view Name)
{
    win::TRegValue v;
    return FOpen && win::GetRegistry()->ReadValue(RootKey, FCurrentPath, Name, v);
}

bool TRegistry::DeleteValue(std::string_view Name)
{
    return FOpen && CanWrite() && win::GetRegistry()->DeleteValue(RootKey, FCurrentPath, Name);
}

void TRegistry::GetKeyNames(TStrings *Strings)
{
    // Clearing first means a closed key or a failed query yields an empty list, not the caller's
    // old lines.
    Strings->Clear();
    std::vector<std::string> names;
    if (FOpen && win::GetRegistry()->GetKeyNames(RootKey, FCurrentPath, names))
        for (const auto &n : names)
            Strings->Add(n);
}

void TRegistry::GetValueNames(TStrings *Strings)
{
    Strings->Clear();
    std::vector<std::string> names;
    if (FOpen && win::GetRegistry()->GetValueNames(RootKey, FCurrentPath, names))
        for (const auto &n : names)
            Strings->Add(n);
}

std::string TRegistry::ReadString(std::string_view Name)
{
    win::TRegValue v;
    if (!FOpen || !win::GetRegistry()->ReadValue(RootKey, FCurrentPath, Name, v))
        return {};
    if (v.Type != win::REG_SZ && v.Type != win::REG_EXPAND_SZ)
        throw ERegistryException(Format("Invalid data type for '%s'", std::string(Name)));
    return v.Data;
}

int32_t TRegistry::ReadInteger(std::string_view Name)
{
    win::TRegValue v;
    win::DWORD d = 0;
    if (!FOpen || !win::GetRegistry()->ReadValue(RootKey, FCurrentPath, Name, v) || !v.AsDword(d))
        throw ERegistryException(Format("Invalid data type for '%s'", std::string(Name)));
    // The bits are kept as they are: a stored 0xFFFFFFFF reads as -1, the reverse of the cast in
    // WriteInteger.
    return static_cast<int32_t>(d);
}

bool TRegistry::ReadBool(std::string_view Name)
{
    return ReadInteger(Name) != 0;
}

void TRegistry::CheckWrite(std::string_view Name) const
{
    // KEY_READ and KEY_WRITE share the bit 0x20000, so CanWrite masks it out and tests only
    // 0x0006; a KEY_READ object therefore fails here.
    if (!FOpen || !CanWrite())
        throw ERegistryException(Format("Failed to set data for '%s'", std::string(Name)));
}

void TRegistry::Put(std::string_view Name, const win::TRegValue &Value)
{
    CheckWrite(Name);
    if (!win::GetRegistry()->WriteValue(RootKey, FCurrentPath, Name, Value))
        throw ERegistryException(Format("Failed to set data for '%s'", std::string(Name)));
}

void TRegistry::WriteString(std::string_view Name, std::string_view Value)
{
    Put(Name, win::TRegValue::Str(Value));
}

void TRegistry::WriteExpandString(std::string_view Name, std::string_view Value)
{
    Put(Name, {win::REG_EXPAND_SZ, std::string(Value)});
}

void TRegistry::WriteInteger(std::string_view Name, int32_t Value)
{
    Put(Name, win::TRegValue::Dword(static_cast<win::DWORD>(Value)));
}

void TRegistry::WriteBool(std::string_view Name, bool Value)
{
    // Stored as a DWORD of 0 or 1, the form ReadBool expects, since that goes through ReadInteger.
    WriteInteger(Name, Value ? 1 : 0);
}

} // namespace vcl
