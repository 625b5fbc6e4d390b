/*
 * Keeps the client's settings in ini-style stores and turns them into typed values, with the
 * installation and user stores sealed on disk. Installation settings are read from the file again
 * before each access, while user settings are copied into fields by Load and written back whole by
 * every setter. Remembered passwords are encrypted one by one under a per-installation key before
 * the store holding them is sealed. The interface and agent settings are read once, in their
 * constructors. CreateConfigMgrs builds all four managers and publishes them through plain global
 * pointers, which FreeConfigMgrs clears again.
 */
#include "HvConfigMgr.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientFiles.h"
#include "ZuBuildKeys.h"
#include "ZuCipher.h"
#include "ZuDebug.h"
#include "ZuEncrypt.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

THvConfigMgr *HvConfigMgr = nullptr;
THvUserConfigMgr *HvUserConfigMgr = nullptr;
TUIConfigMgr *UIConfigMgr = nullptr;
TAgentConfigMgr *AgentConfigMgr = nullptr;

namespace {

// Length in characters of both the secret's text and a login digest, which is why IsKeyText can
// check either one.
constexpr size_t RememberKeyLength = 32;

// Lower-case digits are refused, so whatever writes these values must use upper case.
bool IsKeyText(const std::string &Text)
{
    if (Text.size() != RememberKeyLength)
        return false;
    for (char c : Text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The installation's own secret: read when it exists and only its owner (us)
// can read it, created when missing. Empty when neither works.
std::string ReadOrMakeSecretFile()
{
    std::string native = win::ResolvePath(zu::GetAppDir() + "RememberKey.dat");
    // The second pass serves one case: the file was missing at the open but existed by the time of
    // the exclusive create. Every other outcome returns within the first pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat st{};
            // One character more than a key, so that an overlong file shows: a key followed by a
            // line feed reads as 33 characters and fails IsKeyText.
            std::string text(RememberKeyLength + 1, '\0');
            ssize_t n = -1;
            // The checks use the open descriptor, so they concern the very file that is read. A
            // file that fails them leaves n at -1 and gives empty text; it is not replaced by a
            // new key.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & 077) == 0)
                n = ::read(fd, text.data(), text.size());
            ::close(fd);
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
            return IsKeyText(text) ? text : std::string();
        }
        // Only a missing file leads to making a key. On any other error, such as no permission or
        // a symbolic link, a file may be there, and it is left alone.
        if (errno != ENOENT)
            return {};
        unsigned char bytes[RememberKeyLength / 2];
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return {};
        // 16 random bytes become 32 hexadecimal digits, the length IsKeyText asks for.
        std::string key = zu::BufferToHex(std::string_view(reinterpret_cast<char *>(bytes), sizeof bytes));
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // made meanwhile by another instance: read that one
            return {};
        }
        bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file must not stay: it would fail IsKeyText on each later call and
        // block the making of a new key.
        if (!ok) {
            ::unlink(native.c_str());
            return {};
        }
        return key;
    }
    return {};
}

// The file is consulted on every call and nothing is cached, so the result can change while the
// program runs, for instance when the file is removed.
std::string RememberKey()
{
    std::string key = ReadOrMakeSecretFile();
    return key.empty() ? std::string(zu::BuildKeys::RememberPasswordKey) : key;
}

// A missing or unreadable file leaves the store as it was; a damaged or
// untrusted one empties it.
void LoadSealedFile(zu::TCustomConfigMgr &Store, const std::string &FileName)
{
    std::string data;
    if (!ReadTrustedFile(FileName, data))
        return;
    Store.LoadFromText(zu::UnsealText(data));
}

void SaveSealedFile(zu::TCustomConfigMgr &Store, const std::string &FileName)
{
    try {
        ReplaceFile(FileName, zu::SealText(Store.BuildText()), 0600);
    } catch (const std::exception &) {
        zu::Swallowed("SaveSealedFile");
    }
}

std::string Indexed(const char *Name, size_t Index)
{
    // Gives keys such as "UserName0"; the numbering starts at 0.
    return Name + std::to_string(Index);
}

} // namespace

std::string EncryptRememberedPassword(const std::string &Text)
{
    if (Text.empty())
        return {};
    std::string key = RememberKey();
    if (key.empty())
        return {};
    return zu::EncryptToHex(Text, key);
}

namespace {

std::string DecryptWithKey(const std::string &Hex, const std::string &Key)
{
    // The output buffer has the size of the cipher bytes, half the number of hexadecimal digits. A
    // wrong key is not reported here, so a caller that needs to know must test the form of the
    // result.
    std::string cipher;
    zu::HexToBuffer(Hex, static_cast<int>(Hex.size()), cipher);
    std::string text(cipher.size(), '\0');
    zu::DecodeWithCipher(zu::CipherClass<zu::TEnc_Blowfish>, cipher.data(), text.data(), cipher.size(), Key);
    return text;
}

} // namespace

std::string DecryptRememberedPassword(const std::string &Hex)
{
    if (Hex.empty())
        return {};
    std::string key = RememberKey();
    if (key.empty())
        return {};
    return DecryptWithKey(Hex, key);
}

std::string DecryptRememberedDigest(const std::string &Hex, bool *UnderEmptyKey)
{
    // Cleared before any return, so the caller never sees a stale flag.
    if (UnderEmptyKey)
        *UnderEmptyKey = false;
    if (Hex.empty())
        return {};
    // A value stored under another key (the secret file made again, or an
    // older file written under the empty key) decrypts to garbage: only a
    // login digest is taken, and the player types the password otherwise.
    const std::string key = RememberKey();
    if (!key.empty())
        if (std::string text = DecryptWithKey(Hex, key); IsKeyText(text))
            return text;
    if (std::string text = DecryptWithKey(Hex, ""); IsKeyText(text)) {
        if (UnderEmptyKey)
            *UnderEmptyKey = true;
        return text;
    }
    return {};
}

// ---------------------------------------------------------------- THvConfigMgr

std::string THvConfigMgr::GetFileName() const
{
    return zu::GetAppDir() + "Config.ini";
}

void THvConfigMgr::Reload()
{
    LoadSealedFile(*this, GetFileName());
}

void THvConfigMgr::Save()
{
    SaveSealedFile(*this, GetFileName());
}

TLoginUserAry THvConfigMgr::ReadLoginUsers(bool *UnderEmptyKey)
{
    if (UnderEmptyKey)
        *UnderEmptyKey = false;
    TLoginUserAry users;
    int32_t count = ReadInteger("LoginUsers", "UserCount", 0);
    // A missing or negative count gives an empty list, and the cap keeps a huge count from running
    // the loop on: with 20000 stored, only entries 0 to 9999 are read.
    for (int32_t i = 0; i < count && i < 10000; ++i) {
        TLoginUser user;
        user.Name = ReadString("LoginUsers", Indexed("UserName", i), "");
        bool old = false;
        user.Password = DecryptRememberedDigest(ReadString("LoginUsers", Indexed("Password", i), ""), &old);
        user.RememberPwd = ReadBool("LoginUsers", Indexed("RememberPwd", i), false);
        // Accounts without RememberPwd do not raise the flag, since WriteLoginUsers stores an
        // empty password for them and there is nothing to encrypt again.
        if (old && user.RememberPwd && UnderEmptyKey)
            *UnderEmptyKey = true;
        users.push_back(std::move(user));
    }
    return users;
}

// Starts from the file, not from memory, so AddLoginUser and RemoveLoginUser apply their change to
// the list as last saved, by whichever instance.
TLoginUserAry THvConfigMgr::GetLoginUsers()
{
    Reload();
    bool underEmptyKey = false;
    TLoginUserAry users = ReadLoginUsers(&underEmptyKey);
    // digests of an older file are stored again under this installation's
    // key, once there is one
    if (underEmptyKey && !RememberKey().empty())
        WriteLoginUsers(users);
    return users;
}

// With A, B and C stored, adding "b" gives A, C, b, so the last used account is at the end. The
// length 3 given to the string of forbidden characters keeps its NUL, where a plain literal would
// stop.
void THvConfigMgr::AddLoginUser(const std::string &Name, const std::string &Password, bool RememberPwd)
{
    // A name that would break the file's lines is no account to remember.
    if (Name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        zu::DebugLogText("remembered accounts: a name with a line break is not stored");
        return;
    }
    TLoginUserAry users = GetLoginUsers();
    for (auto it = users.begin(); it != users.end(); ++it)
        if (vcl::SameText(it->Name, Name)) {
            // Erasing invalidates the iterator, so the loop has to end here; one match at most is
            // removed.
            users.erase(it);
            break;
        }
    users.push_back({Name, Password, RememberPwd});
    WriteLoginUsers(users);
}

// An unknown name changes nothing, and the list is not written for it.
void THvConfigMgr::RemoveLoginUser(const std::string &Name)
{
    TLoginUserAry users = GetLoginUsers();
    for (auto it = users.begin(); it != users.end(); ++it)
        if (vcl::SameText(it->Name, Name)) {
            users.erase(it);
            WriteLoginUsers(users);
            return;
        }
}

void THvConfigMgr::WriteLoginUsers(const TLoginUserAry &Users)
{
    // the section is written anew: a removed account leaves nothing behind
    if (zu::TPropertyList *section = FindSection("LoginUsers"))
        section->Clear();
    WriteInteger("LoginUsers", "UserCount", static_cast<int32_t>(Users.size()));
    for (size_t i = 0; i < Users.size(); ++i) {
        WriteString("LoginUsers", Indexed("UserName", i), Users[i].Name);
        // The password is stored empty both when it is not to be remembered and when no key is
        // available; in the second case RememberPwd still stays true.
        WriteString("LoginUsers", Indexed("Password", i),
                    Users[i].RememberPwd ? EncryptRememberedPassword(Users[i].Password) : std::string());
        WriteBool("LoginUsers", Indexed("RememberPwd", i), Users[i].RememberPwd);
    }
    Save();
}

void THvConfigMgr::GetBattleGameParam(int32_t GameId, std::string &Exe, std::string &Params)
{
    Reload();
    Exe = ReadString("BattleGameParam", "GameExe_" + std::to_string(GameId), "");
    Params = ReadString("BattleGameParam", "GameParam_" + std::to_string(GameId), "");
}

void THvConfigMgr::SetBattleGameParam(int32_t GameId, const std::string &Exe, const std::string &Params)
{
    // Save writes the whole store, accounts included, so the file is read first; otherwise values
    // saved by another instance since the last read would be overwritten.
    Reload();
    WriteString("BattleGameParam", "GameExe_" + std::to_string(GameId), Exe);
    WriteString("BattleGameParam", "GameParam_" + std::to_string(GameId), Params);
    Save();
}

// ---------------------------------------------------------------- THvUserConfigMgr

THvUserConfigMgr::THvUserConfigMgr() : FBattleChatFont(std::make_unique<vcl::TFont>()) {}

// The path follows FUserId, so SetUserId must come before Load and Save. For user 7 the folder is
// Users\7.
std::string THvUserConfigMgr::GetFileName() const
{
    return zu::GetAppPath("Users\\" + std::to_string(FUserId)) + "Config.ini";
}

// Only selects the user and prepares the folder; reading the settings is left to Load.
void THvUserConfigMgr::SetUserId(int32_t Value)
{
    FUserId = Value;
    std::string dir = zu::GetAppPath("Users\\" + std::to_string(FUserId));
    if (!win::DirectoryExists(dir))
        win::ForceDirectories(dir);
}

// Copies the store into the fields the getters return. Section and key names, and the meaning of
// the numbers, must match those in Save.
void THvUserConfigMgr::Load()
{
    LoadSealedFile(*this, GetFileName());
    FDisplayCloseHint = ReadBool("SysOption", "DisplayCloseHint", true);

    FBattleChatFont->SetName(ReadString("BattleChatFonts", "FontName", "宋体"));
    FBattleChatFont->SetSize(ReadInteger("BattleChatFonts", "FontSize", 9));
    FBattleChatFont->SetColor(ReadInteger("BattleChatFonts", "FontColor", 0));
    // Built from an empty set, so styles the font had before do not survive. Only a stored 1
    // switches a style on.
    vcl::TFontStyles style;
    if (ReadInteger("BattleChatFonts", "FontBold", 0) == 1)
        style << vcl::fsBold;
    if (ReadInteger("BattleChatFonts", "FontItalic", 0) == 1)
        style << vcl::fsItalic;
    if (ReadInteger("BattleChatFonts", "FontUnderline", 0) == 1)
        style << vcl::fsUnderline;
    if (ReadInteger("BattleChatFonts", "FontStrikeOut", 0) == 1)
        style << vcl::fsStrikeOut;
    FBattleChatFont->SetStyle(style);

    FGameType = static_cast<uint8_t>(ReadInteger("UserLastExitState", "GameType", 0));
    FAreaId = ReadInteger("UserLastExitState", "AreaID", -1);

    // These fallbacks repeat the defaults of TBossKeyRec; change both together, or a new object
    // and a loaded one without stored keys will differ.
    FBossKey.IsEnable = static_cast<uint8_t>(ReadInteger("BossKey", "IsEnable", 1));
    FBossKey.Shift = static_cast<uint8_t>(ReadInteger("BossKey", "Shift", 0));
    FBossKey.Ctrl = static_cast<uint8_t>(ReadInteger("BossKey", "Ctrl", 0));
    FBossKey.Alt = static_cast<uint8_t>(ReadInteger("BossKey", "Alt", 1));
    FBossKey.Key = static_cast<uint16_t>(ReadInteger("BossKey", "Key", 81));
}

// The fields are the master copy: each one is put into the store before sealing, so a value
// written directly to one of these keys is lost.
void THvUserConfigMgr::Save()
{
    WriteBool("SysOption", "DisplayCloseHint", FDisplayCloseHint);

    const vcl::TFontStyles style = FBattleChatFont->Style();
    WriteString("BattleChatFonts", "FontName", FBattleChatFont->Name());
    WriteInteger("BattleChatFonts", "FontSize", FBattleChatFont->Size());
    WriteInteger("BattleChatFonts", "FontColor", static_cast<int32_t>(FBattleChatFont->Color()));
    WriteInteger("BattleChatFonts", "FontBold", style.Contains(vcl::fsBold) ? 1 : 0);
    WriteInteger("BattleChatFonts", "FontItalic", style.Contains(vcl::fsItalic) ? 1 : 0);
    WriteInteger("BattleChatFonts", "FontUnderline", style.Contains(vcl::fsUnderline) ? 1 : 0);
    WriteInteger("BattleChatFonts", "FontStrikeOut", style.Contains(vcl::fsStrikeOut) ? 1 : 0);

    WriteInteger("UserLastExitState", "GameType", FGameType);
    WriteInteger("UserLastExitState", "AreaID", FAreaId);

    WriteInteger("BossKey", "IsEnable", FBossKey.IsEnable);
    WriteInteger("BossKey", "Shift", FBossKey.Shift);
    WriteInteger("BossKey", "Ctrl", FBossKey.Ctrl);
    WriteInteger("BossKey", "Alt", FBossKey.Alt);
    WriteInteger("BossKey", "Key", FBossKey.Key);

    SaveSealedFile(*this, GetFileName());
}

// Like the other setters, saves all settings at once. Load must have run first, or the defaults of
// the other fields replace what the user had stored.
void THvUserConfigMgr::SetDisplayCloseHint(bool Value)
{
    FDisplayCloseHint = Value;
    Save();
}

void THvUserConfigMgr::SetBattleChatFont(vcl::TFont *Font)
{
    // A null font keeps the current one, though the settings are still saved.
    if (Font)
        FBattleChatFont->Assign(Font);
    Save();
}

void THvUserConfigMgr::SetLastExitState(uint8_t GameType, int32_t AreaId)
{
    FGameType = GameType;
    FAreaId = AreaId;
    Save();
}

void THvUserConfigMgr::SetBossKey(const TBossKeyRec &Rec)
{
    FBossKey = Rec;
    Save();
}

// ---------------------------------------------------------------- TUIConfigMgr

TUIConfigMgr::TUIConfigMgr()
{
    std::string data;
    if (ReadWholeFile(zu::GetAppDir() + "UIConfig.ini", data))
        LoadFromText(data);
    // The table ends at the first index whose AreaID is missing or 0, so entries after a gap are
    // not read. Indexes are padded to two digits: AreaID00, AreaID01, then AreaID10.
    for (int i = 0;; ++i) {
        TCardAreaColor entry;
        entry.AreaId = ReadInteger("CardAreaColor", vcl::Format("AreaID%.2d", i), 0);
        if (entry.AreaId == 0)
            break;
        // A listed area without an IsBold key counts as bold, while GetCardAreaColor reports 0 for
        // an area that is not listed.
        entry.IsBold = static_cast<uint8_t>(ReadInteger("CardAreaColor", vcl::Format("IsBold%.2d", i), 1));
        entry.Color = ReadInteger("CardAreaColor", vcl::Format("AreaColor%.2d", i), 0);
        FCardAreaColors.push_back(entry);
    }
}

void TUIConfigMgr::GetCardAreaColor(int32_t AreaId, TCardAreaColor &Entry) const
{
    Entry = {AreaId, 0, 0};
    for (const TCardAreaColor &e : FCardAreaColors)
        if (e.AreaId == AreaId) {
            Entry = e;
            return;
        }
}

// ---------------------------------------------------------------- TAgentConfigMgr

TAgentConfigMgr::TAgentConfigMgr()
{
    // The store must be filled before the reads below; without the file they give 0 and empty
    // names.
    LoadSealedFile(*this, zu::GetAppDir() + "AgentConfig.ini");
    AgentID = ReadInteger("Config", "AgentID", 0);
    AgentName = ReadString("Config", "AgentName", "");
    UserNamePrefix = ReadString("Config", "UserNamePrefix", "");
    DownloadID = ReadInteger("Config", "DownloadID", 0);
    DownloadName = ReadString("Config", "DownloadName", "");
}

// ---------------------------------------------------------------- singletons

namespace {
// These own the managers; the public pointers only refer to them and must not be deleted.
std::unique_ptr<THvConfigMgr> TheConfigMgr;
std::unique_ptr<THvUserConfigMgr> TheUserConfigMgr;
std::unique_ptr<TUIConfigMgr> TheUIConfigMgr;
std::unique_ptr<TAgentConfigMgr> TheAgentConfigMgr;
} // namespace

void CreateConfigMgrs()
{
    // Makes a repeated call start clean, with no public pointer left on a replaced manager.
    FreeConfigMgrs();
    TheConfigMgr = std::make_unique<THvConfigMgr>();
    TheUserConfigMgr = std::make_unique<THvUserConfigMgr>();
    TheUIConfigMgr = std::make_unique<TUIConfigMgr>();
    TheAgentConfigMgr = std::make_unique<TAgentConfigMgr>();
    // Published only after all four exist: if a constructor throws, the public pointers are all
    // still null.
    HvConfigMgr = TheConfigMgr.get();
    HvUserConfigMgr = TheUserConfigMgr.get();
    UIConfigMgr = TheUIConfigMgr.get();
    AgentConfigMgr = TheAgentConfigMgr.get();
}

void FreeConfigMgrs()
{
    // The public pointers go first, so none refers to a destroyed manager. Calling this twice, or
    // before anything was created, does nothing.
    AgentConfigMgr = nullptr;
    UIConfigMgr = nullptr;
    HvUserConfigMgr = nullptr;
    HvConfigMgr = nullptr;
    TheAgentConfigMgr.reset();
    TheUIConfigMgr.reset();
    TheUserConfigMgr.reset();
    TheConfigMgr.reset();
}
