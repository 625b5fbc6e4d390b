// The class library's registry class over the installation's registry
// store (win/WinRegistry.h): a root key, a current key opened relative to
// it (or absolute when the path starts with "\"), and typed reads and
// writes of its values.
#pragma once

#include <string>
#include <string_view>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "win/WinRegistry.h"

namespace vcl {

VCL_DECLARE_EXCEPTION(ERegistryException, Exception);

constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class TRegistry : public TObject
{
public:
    explicit TRegistry(uint32_t AAccess = KEY_ALL_ACCESS) : Access(AAccess) {}

    win::HKEY RootKey = win::HKEY_CURRENT_USER;
    uint32_t Access;

    // Opens Key (relative to the current key, or absolute with a leading
    // "\"); with CanCreate a missing key is created (refused when the
    // access has no write right). False when it cannot be opened.
    bool OpenKey(std::string_view Key, bool CanCreate);
    bool OpenKeyReadOnly(std::string_view Key);
    void CloseKey();
    bool HasCurrentKey() const { return FOpen; }
    // The current key's path below the root, without leading "\".
    const std::string &CurrentPath() const { return FCurrentPath; }

    bool CreateKey(std::string_view Key);
    bool DeleteKey(std::string_view Key);
    bool KeyExists(std::string_view Key);
    bool ValueExists(std::string_view Name);
    bool DeleteValue(std::string_view Name);
    void GetKeyNames(TStrings *Strings);
    void GetValueNames(TStrings *Strings);

    // A missing value reads as empty text; a value of another type raises
    // ERegistryException.
    std::string ReadString(std::string_view Name);
    // Missing values and values of another type raise ERegistryException.
    int32_t ReadInteger(std::string_view Name);
    bool ReadBool(std::string_view Name);
    // Writing needs an open key and write access, else raises ERegistryException.
    void WriteString(std::string_view Name, std::string_view Value);
    void WriteExpandString(std::string_view Name, std::string_view Value);
    void WriteInteger(std::string_view Name, int32_t Value);
    void WriteBool(std::string_view Name, bool Value);

private:
    bool CanWrite() const { return (Access & KEY_WRITE & ~KEY_READ) != 0; }
    std::string FullPath(std::string_view Key) const;
    void CheckWrite(std::string_view Name) const;
    void Put(std::string_view Name, const win::TRegValue &Value);

    bool FOpen = false;
    std::string FCurrentPath;
};

} // namespace vcl
