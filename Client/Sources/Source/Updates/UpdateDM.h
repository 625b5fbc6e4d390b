// The hall's self-update before the log-in: the version list, a newer or
// repaired unpacker, the packages from the installed hall version to the
// newest, and the unpacker run on them; every step reported through
// OnProgress, which the login dialog shows.
//
// Nothing downloaded is trusted by itself. The version list must carry a
// detached Ed25519 signature ("<list address>.sig") made with the update
// key whose public half the installation holds (maker/UpdateSign.h); the
// signed list names the SHA-256 of the unpacker and of every package beside
// their MD5, and that digest decides: a file that does not match is never
// copied, installed or run. The unpacker is started with an argument vector
// and the report channel of the hidden host window; a start that fails ends
// the run at once, and an unpacker that does not finish in time is stopped,
// and its half-done install rolled back, before the log-in opens.
//
// The downloads, the package checks and the unpacker's run are the update
// engine's (UpdateEngine.h), which a game's update drives as well. Runs on
// the user-interface thread under ExecuteTimer; the download worker only
// downloads and reports through synchronised calls.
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

struct TUpdateFileVerData
{
    int32_t Version = -1;
    std::string DownLoadUrl;
    std::string Md5;
    // The deciding digest (hexadecimal SHA-256).
    std::string Sha256;
};
using TUpdateFileVerDataAry = std::vector<TUpdateFileVerData>;

// The version list. Keys: "UnpackVersion" Version, DownLoadUrl, Md5,
// Sha256; "VersionList" Version, DownLoadUrl, Sha256, OldVersionCount, and
// per step package OldVersion%.2d, OldVersionUrl%.2d, OldVersionSha%.2d.
class TUpdateSrcipt : public zu::TCustomConfigMgr
{
public:
    // Parses the text; true when it is a valid list: both entries with a
    // version and an address, the count present, every step entry read
    // (counts 1 to 255) with a version and an address, and every file the
    // list names with a SHA-256.
    bool LoadScript(std::string_view Text);

    TUpdateFileVerData UnpackVersion;
    TUpdateFileVerData FullVersion;
    int32_t OldVersionCount = -1;
    TUpdateFileVerDataAry OldVersions;
};

// The packages that lead from Installed to the list's newest version: the
// full package when Installed is 0 or no step entry starts at it, else
// every step entry from Installed on, in ascending version order.
TUpdateFileVerDataAry BuildPackageList(const TUpdateSrcipt &Script, int32_t Installed);

class TUpdateModule : public vcl::TComponent
{
public:
    using TProgressEvent = TUpdateEngine::TProgressEvent;

    // The unpacker's file name in the program folder and download folder.
    static constexpr const char *UnpackerFileName = TUpdateEngine::UnpackerFileName;
    static constexpr win::DWORD UnpackerTimeoutMs = TUpdateEngine::UnpackerTimeoutMs;
    // A download that receives nothing for this long is given up.
    static constexpr win::DWORD StallTimeoutMs = 60000;

    explicit TUpdateModule(vcl::TComponent *AOwner);
    ~TUpdateModule() override;
    VCL_CLASS(TUpdateModule)

    // What this module asks of the update engine (its log name, the
    // unpacker's install type, how its reports count).
    static TUpdateEngine::TSettings EngineSettings();

    vcl::TTimer *ExecuteTimer;
    vcl::TTimer *DelayTimer;

    void Initialize();
    void Start();
    void ExecuteTimerTimer(vcl::TObject *Sender);
    void DelayTimerTimer(vcl::TObject *Sender);
    // A report of the unpacker, as the host window hands it on.
    void UnpackerProgress(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished);

    uint8_t State() const { return FState; }
    // True once the run ended (done or failed) and said so.
    bool Ended() const { return FEnded; }
    const TUpdateFileVerDataAry &Packages() const { return FPackages; }

    TProgressEvent OnProgress;
    // Null: the hidden host window. Set before Initialize.
    IUnpackerHost *UnpackerHost = nullptr;
    // Whether the unpacker starts the hall again after it quit (off in tests,
    // where the hall is the test program).
    bool RestartHall = true;
    // Options of the downloads (tests shorten the time-outs or trust their
    // own certificate).
    web::THttpOptions HttpOptions;

private:
    void Report();
    void Fail(const std::string &Message);
    void SetState(uint8_t State);
    void StepBegin();
    void StepFetchList();
    void StepDecide();
    void StepFetchUnpacker();
    void StepInstallUnpacker();
    void StepFetchPackages();
    void StepRunUnpacker();
    void StepDone();
    void StepFailed();
    void CheckStall();

    uint8_t FState = 0;
    std::unique_ptr<TUpdateSrcipt> FScript;
    int32_t FUnpackerVersion = 0;
    int32_t FHallVersion = 0;
    std::string FListUrl;
    TUpdateFileVerDataAry FPackages;
    std::string FListText;
    bool FHaveList = false;
    bool FEnded = false;
    TUpdateEngine FEngine;
};

extern TUpdateModule *UpdateModule;
