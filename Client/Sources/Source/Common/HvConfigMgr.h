// The client's settings: the installation's settings (remembered accounts
// and battle game programs), the logged-in user's settings, the interface
// settings and the agent settings. Each manager is a configuration store
// with its own file, fields and load and save steps; all of them are used on
// the user-interface thread only.
//
// Sealed files hold SealText of the ini text. A file that is missing,
// damaged, tampered with or writable by others reads as an empty store, so
// every value takes its default. Saving writes a new file beside the old one
// and renames it over, so a failed save keeps the old file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZuConfigMgr.h"
#include "vcl/Graphics.h"

// One remembered account: Password is the stored login digest in clear,
// empty when it is not remembered or cannot be decrypted here.
struct TLoginUser
{
    std::string Name;
    std::string Password;
    bool RememberPwd = false;
};
using TLoginUserAry = std::vector<TLoginUser>;

// The boss key: a hot key that hides the hall. Default enabled, Alt+Q.
struct TBossKeyRec
{
    uint8_t IsEnable = 1;
    uint8_t Shift = 0;
    uint8_t Ctrl = 0;
    uint8_t Alt = 1;
    uint16_t Key = 81;
};

struct TCardAreaColor
{
    int32_t AreaId = 0;
    uint8_t IsBold = 0;
    int32_t Color = 0;
};
using TCardAreaColorAry = std::vector<TCardAreaColor>;

// The remembered-password codec: Blowfish of the text under this
// installation's secret, as upper-case hexadecimal. The secret is the file
// RememberKey.dat of the installation folder, made with random bytes and
// mode 0600 on first use, so only the user who stored a password can read
// it back; where that file cannot be made or is open to others, the build's
// remembered-password key. Without either key nothing is remembered:
// both routines give empty text. Empty input gives empty text.
std::string EncryptRememberedPassword(const std::string &Text);
std::string DecryptRememberedPassword(const std::string &Hex);
// A remembered login digest (32 upper-case hexadecimal digits) or nothing:
// a value that does not decrypt to one under the key is tried once under
// the empty key of older files (UnderEmptyKey then says so), and is
// dropped otherwise, so the player is asked for the password.
std::string DecryptRememberedDigest(const std::string &Hex, bool *UnderEmptyKey = nullptr);

class THvConfigMgr : public zu::TCustomConfigMgr
{
public:
    std::string GetFileName() const;
    // The file's text into the store; a missing, damaged or untrusted file
    // leaves the store as it was.
    void Reload();
    // The store sealed into the file (mode 0600: it holds remembered
    // passwords and the programs the battle rooms start). Errors are
    // swallowed; the old file stays.
    void Save();

    // The remembered accounts; a digest found under the empty key of an
    // older file is stored again under this installation's key.
    TLoginUserAry GetLoginUsers();
    // Moves the account (matched by name, A-Z case ignored) to the end of
    // the list with the new values and saves. A name holding a line break
    // (or NUL) is not stored.
    void AddLoginUser(const std::string &Name, const std::string &Password, bool RememberPwd);
    // Forgets the account (matched by name, A-Z case ignored) and saves.
    void RemoveLoginUser(const std::string &Name);

    void GetBattleGameParam(int32_t GameId, std::string &Exe, std::string &Params);
    void SetBattleGameParam(int32_t GameId, const std::string &Exe, const std::string &Params);

private:
    TLoginUserAry ReadLoginUsers(bool *UnderEmptyKey = nullptr);
    void WriteLoginUsers(const TLoginUserAry &Users);
};

class THvUserConfigMgr : public zu::TCustomConfigMgr
{
public:
    THvUserConfigMgr();

    std::string GetFileName() const;
    // Stores the id and creates the user's folder when missing.
    void SetUserId(int32_t Value);
    int32_t UserId() const { return FUserId; }
    void Load();
    void Save();

    bool DisplayCloseHint() const { return FDisplayCloseHint; }
    vcl::TFont *BattleChatFont() const { return FBattleChatFont.get(); }
    uint8_t LastGameType() const { return FGameType; }
    int32_t LastAreaId() const { return FAreaId; }
    const TBossKeyRec &BossKey() const { return FBossKey; }

    void SetDisplayCloseHint(bool Value);
    // Copies the font; the caller keeps its own.
    void SetBattleChatFont(vcl::TFont *Font);
    void SetLastExitState(uint8_t GameType, int32_t AreaId);
    void SetBossKey(const TBossKeyRec &Rec);

private:
    int32_t FUserId = 0;
    bool FDisplayCloseHint = true;
    std::unique_ptr<vcl::TFont> FBattleChatFont;
    uint8_t FGameType = 0;
    int32_t FAreaId = -1;
    TBossKeyRec FBossKey;
};

class TUIConfigMgr : public zu::TCustomConfigMgr
{
public:
    // Loads UIConfig.ini of the installation folder (plain ini text).
    TUIConfigMgr();
    // {AreaId, 0, 0}, or the first table entry of that id.
    void GetCardAreaColor(int32_t AreaId, TCardAreaColor &Entry) const;
    const TCardAreaColorAry &CardAreaColors() const { return FCardAreaColors; }

private:
    TCardAreaColorAry FCardAreaColors;
};

class TAgentConfigMgr : public zu::TCustomConfigMgr
{
public:
    // Reads the sealed AgentConfig.ini of the installation folder once.
    TAgentConfigMgr();

    int32_t AgentID = 0;
    std::string AgentName;
    // Put in front of the typed account name in the log-in request.
    std::string UserNamePrefix;
    int32_t DownloadID = 0;
    std::string DownloadName;
};

// The four singletons. Start-up creates them once the installation folder
// is known and frees them at the end.
extern THvConfigMgr *HvConfigMgr;
extern THvUserConfigMgr *HvUserConfigMgr;
extern TUIConfigMgr *UIConfigMgr;
extern TAgentConfigMgr *AgentConfigMgr;
void CreateConfigMgrs();
void FreeConfigMgrs();
