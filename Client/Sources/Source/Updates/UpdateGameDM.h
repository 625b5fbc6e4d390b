// The game update: whether a card game's plug-in is installed and current,
// and its install or update before the game's area opens.
//
// Each game names a version list on the web. The module fetches it (query
// mode) and keeps it four hours in the cache; the list decides, with the
// installed plug-in's version and library digest, whether the user is asked
// to install. The update mode then downloads the packages the list names,
// runs the unpacker on them (the update engine the hall update drives too:
// UpdateEngine.h), registers the plug-in from the installation and records it in the
// installed-plug-in list, and tells the statistics reporter.
//
// Nothing downloaded is trusted by itself, as in the hall update: a list is
// used only with a good detached signature of the update key, every package
// must have the SHA-256 the signed list gives, and the plug-in's library is
// registered only at a path inside the installation and only when its bytes
// have the digest the signed list names (that digest is what the plug-in
// host later checks before it loads the library).
//
// The worker reports through calls queued for the user-interface thread and
// dropped when the module is gone; the state machine runs on that thread
// under ExecuteTimer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UpdateEngine.h"
#include "ZuConfigMgr.h"
#include "vcl/Classes.h"
#include "vcl/ExtCtrls.h"

struct TUpdateGameFileVerData
{
    int32_t Version = -1;
    std::string DownLoadUrl;
    // The deciding digest of the package (hexadecimal SHA-256).
    std::string Sha256;
};
using TUpdateGameFileVerDataAry = std::vector<TUpdateGameFileVerData>;

// A game's version list, section "VersionList": "HallMinVersion",
// "GameDllMd5", "Version", "DownLoadUrl", "Sha256", "OldVersionCount" and per
// step package "OldVersion%.2d", "OldVersionUrl%.2d", "OldVersionSha%.2d";
// then "GameDll", the plug-in library's path inside the installation, and
// "GameDllSha256", the library's SHA-256 as the packages install it.
class TUpdateGameSrcipt : public zu::TCustomConfigMgr
{
public:
    // True when valid: the hall's minimum version present, the library MD5
    // not empty, the full package with a version and an address, the count
    // present, every step entry read (counts 1 to 255) with a version and
    // an address, every package with a SHA-256, and the library named
    // inside the installation with its SHA-256.
    bool LoadScript(std::string_view Text);

    int32_t HallMinVersion = -1;
    std::string GameDllMd5;
    TUpdateGameFileVerData FullVersion;
    int32_t OldVersionCount = -1;
    TUpdateGameFileVerDataAry OldVersions;
    std::string GameDll;
    std::string GameDllSha256;
};

// The packages from Installed to the list's newest version (the hall
// update's rule): the full package when Installed is 0 or no step entry
// starts at it, else every step entry from Installed on, in version order.
TUpdateGameFileVerDataAry BuildGamePackageList(const TUpdateGameSrcipt &Script, int32_t Installed);

// The version lists fetched so far, by game key (letter case ignored), with
// the tick of their last store. Used on the user-interface thread only.
struct TUrlDataCacheItem
{
    std::string Key;
    std::string Data;
    win::DWORD Tick = 0;
};

class TUrlDataCacheList
{
public:
    static constexpr win::DWORD LifeMs = 14400000; // four hours

    void Store(const std::string &Key, const std::string &Data);
    TUrlDataCacheItem *Find(const std::string &Key);
    void Remove(const std::string &Key);
    // True when more than four hours passed since the item was stored.
    static bool IsExpired(const TUrlDataCacheItem &Item);
    int Count() const { return static_cast<int>(FItems.size()); }
    const TUrlDataCacheItem &Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TUrlDataCacheItem> FItems;
};

// The one cache of the program's life.
TUrlDataCacheList &UrlDataCacheList();

class TUpdateGameModule : public vcl::TComponent
{
public:
    using TProgressEvent = TUpdateEngine::TProgressEvent;
    using TQueryProgressEvent = std::function<void(int32_t Position, int32_t Size, uint8_t Kind)>;
    using TQueryErrorEvent = std::function<void(const std::string &Message)>;

    enum : uint8_t { gsIdle = 0, gsBegin = 1, gsList = 2, gsPackages = 3, gsUnpack = 4, gsDone = 5, gsFailed = 6 };

    explicit TUpdateGameModule(vcl::TComponent *AOwner);
    ~TUpdateGameModule() override;
    VCL_CLASS(TUpdateGameModule)

    // What this module asks of the update engine (its log name, the
    // unpacker's install type, how its reports count).
    static TUpdateEngine::TSettings EngineSettings();

    vcl::TTimer *ExecuteTimer;

    // Key: the plug-in's class id (anything else raises).
    void Initialize(const std::string &Key, const std::string &Name);
    void Uninitialize();
    // Fetches the version list after DelayMs; raises "not Initialized".
    void QueryVersion(const std::string &Url, int DelayMs);
    // Raises "not Initialized".
    void StartUpdate();
    void CancelUpdate();
    bool ParseVersionScript(const std::string &Text);
    // The installed version; -1 when not installed, -2 when the registered
    // library is not the one the plug-in list names.
    int32_t GetInstalledGameVersion(const std::string &Key);
    // Asks the user when the game must be installed or updated; true: the
    // caller must not start the game now. DownloadStarted: the user said
    // yes and the download dialog opened.
    bool CheckGameUpdate(const std::string &Key, const std::string &Name, bool &DownloadStarted);
    void ExecuteTimerTimer(vcl::TObject *Sender);
    // A report of the unpacker, as the host window hands it on.
    void UnpackerProgress(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished);

    bool Initialized() const { return FInitialized; }
    uint8_t State() const { return FState; }
    uint8_t Mode() const { return FMode; }
    const std::string &GameKey() const { return FGameKey; }
    const std::string &GameName() const { return FGameName; }
    const TUpdateGameSrcipt &Script() const { return *FScript; }
    const TUpdateGameFileVerDataAry &Packages() const { return FPackages; }

    TProgressEvent OnProgress;
    TQueryProgressEvent OnQueryProgress;
    TQueryErrorEvent OnQueryError;
    std::function<void(vcl::TObject *Sender)> OnInstalled;

    // Whether the library's digests are compared with the list.
    bool LibraryCheck = true;
    // Null: the hidden host window. Set before Initialize.
    IUnpackerHost *UnpackerHost = nullptr;
    web::THttpOptions HttpOptions;
    // The question of CheckGameUpdate (tests answer it); unset: a Yes/No box.
    std::function<bool(const std::string &Question)> Ask;
    // Opens the download dialog; unset: ShowDownloadForm.
    std::function<void(const std::string &Name, const std::string &Key)> ShowDownload;

private:
    void Report(int32_t Position = 0, int32_t Size = 0);
    void Fail(const std::string &Message);
    void StepBegin();
    void StepList();
    void StepPackages();
    void StepUnpack();
    void StepDone();
    void StepFailed();
    void StartWorker();
    bool TakeQueryProgress(int32_t Position, int32_t Size, uint8_t Kind);
    void QueryDone();
    void ReportInstall();
    bool RegisterPlugin();

    uint8_t FState = gsIdle;
    uint8_t FMode = 0;
    std::unique_ptr<TUpdateGameSrcipt> FScript;
    std::string FGameKey, FGameName;
    int32_t FInstalledVersion = 0;
    TUpdateGameFileVerDataAry FPackages;
    bool FInitialized = false;

    // Query: the list's address, its text once fetched (the signature
    // comes next).
    std::string FQueryUrl;
    std::string FQueryText;
    bool FHaveQueryText = false;
    TUpdateEngine FEngine;
};

extern TUpdateGameModule *UpdateGameModule;

// Opens (or brings back) the download dialog for a game and starts its
// install; the dialog's unit gives it.
void ShowDownloadForm(const std::string &Name, const std::string &Key);

// Hands the main window's companions the module's calls.
void ConnectUpdateGameModule();

// The address of a game's version list: an absolute one as it stands; a
// relative name ("Games/Demo.ini", no "..", no "\\", no ":") in the folder
// of Base (the hall's own list); empty for anything else.
std::string ResolveVersionListUrl(const std::string &Url, const std::string &Base);

// The questions of CheckGameUpdate, for a game's display name.
std::string GamePathChangedQuestion(const std::string &Name);
std::string GameNotInstalledQuestion(const std::string &Name);
std::string GameNewVersionQuestion(const std::string &Name);
