// The system registry as a file-backed store: three roots (classes root,
// current user, local machine), keys with sub-keys, and values (the default
// value has the empty name). Key names and value names compare without
// regard to letter case (GBK rules); key paths are written with "\" and a
// trail byte 0x5C never splits a name.
//
// The store lives in one text file, "Registry.dat" in the installation
// folder unless set otherwise (tests point it at a temporary folder). Every
// change is written through at once (to a temporary file renamed over the
// old one) under an flock, so several processes of one installation share
// it; a read notices when another process changed the file.
//
// A file that cannot be parsed is never overwritten: the store then answers
// reads from what it could parse and refuses every change.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/WinTypes.h"

namespace win {

using HKEY = uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

struct TRegValue
{
    DWORD Type = REG_NONE;
    std::string Data; // text for REG_SZ/REG_EXPAND_SZ, raw bytes otherwise (REG_DWORD: 4 bytes, little-endian)

    static TRegValue Str(std::string_view S) { return {REG_SZ, std::string(S)}; }
    static TRegValue Dword(DWORD V);
    bool AsDword(DWORD &V) const;
};

class TRegistryStore
{
public:
    // NativeFile: the store's file as a Linux (UTF-8) path. It need not exist.
    explicit TRegistryStore(std::string NativeFile);
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore &) = delete;
    TRegistryStore &operator=(const TRegistryStore &) = delete;

    bool KeyExists(HKEY Root, std::string_view Key);
    // Creates the key and every missing parent; True when it exists afterwards.
    bool CreateKey(HKEY Root, std::string_view Key);
    // Deletes the key with everything below it; False when it did not exist.
    bool DeleteKey(HKEY Root, std::string_view Key);
    // False when the key or the value is missing.
    bool ReadValue(HKEY Root, std::string_view Key, std::string_view Name, TRegValue &Value);
    // Creates the key when missing.
    bool WriteValue(HKEY Root, std::string_view Key, std::string_view Name, const TRegValue &Value);
    bool DeleteValue(HKEY Root, std::string_view Key, std::string_view Name);
    // Names of the sub-keys / values (as first written); False when the key is missing.
    bool GetKeyNames(HKEY Root, std::string_view Key, std::vector<std::string> &Names);
    bool GetValueNames(HKEY Root, std::string_view Key, std::vector<std::string> &Names);

    // Convenience: a REG_SZ/REG_EXPAND_SZ value; False when missing or of another type.
    bool ReadString(HKEY Root, std::string_view Key, std::string_view Name, std::string &Value);

    const std::string &FileName() const { return FFileName; }
    // True when the file exists but could not be read or parsed; changes are refused then.
    bool LoadFailed();

    struct TImpl; // the parsed tree and the identity of the file it came from

private:
    std::unique_ptr<TImpl> FImpl;
    std::string FFileName;
};

// The store of this installation: the file set with SetRegistryFile, else
// "Registry.dat" in the installation folder (looked up at each call, so a
// test that moves the installation folder gets a store there).
std::shared_ptr<TRegistryStore> GetRegistry();
// Native path of the store's file; empty restores the default.
void SetRegistryFile(std::string_view NativePath);

// Splits a key path at "\" (GBK-aware); empty components are dropped.
std::vector<std::string> SplitKeyPath(std::string_view Key);

} // namespace win
