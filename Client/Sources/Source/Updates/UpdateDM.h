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
// Runs on the user-interface thread under ExecuteTimer; the download worker
// only downloads and reports through synchronised calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZuConfigMgr.h"
#include "maker/UnpackerProcess.h"
#include "vcl/Classes.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Thread.h"
#include "vcl/Tracker.h"
#include "web/WebHttp.h"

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

// The download worker: one download at a time, into memory or into the
// owner's sink, reporting on the user-interface thread.
class TDownloadThread : public vcl::TThread
{
public:
    // Size cap of a download into memory (version lists and their
    // signatures, read before the signature is checked): a few kilobytes
    // each, and nothing near this.
    static constexpr int64_t MaxTextBytes = 256 * 1024;
    enum : uint8_t { dkStarted = 0, dkProgress = 1, dkDone = 2 };
    using TProgressEvent = std::function<void(int32_t Position, int32_t Size, uint8_t Kind)>;
    using TErrorEvent = std::function<void(const std::string &Message)>;
    using TSink = std::function<bool(const char *Data, size_t Size)>;

    explicit TDownloadThread(web::THttpOptions Options);
    ~TDownloadThread() override;

    // Ignored (false) while busy. ToFile: the data go to Sink, which the
    // owner keeps valid until the download's last event. DelayMs: the
    // worker waits that long before it connects (in 50 ms slices, ended
    // early by Cancel or a stop).
    bool Download(const std::string &Url, bool ToFile, TSink Sink = {}, int DelayMs = 0);
    bool Busy() const { return FBusy.load(); }
    // Ends a running download (or its wait) without an event.
    void Cancel();
    // Set before Start: the events are queued for the user-interface thread
    // without waiting there, and dropped when Target is gone by then (or
    // this worker is). Unset: each event waits for the user-interface thread.
    void SetTarget(vcl::TTracker Target) { FTarget = std::move(Target); }
    // The text fetched into memory (after the done event).
    std::string TakeData();

    TProgressEvent OnDownloadProgress;
    TErrorEvent OnDownloadError;

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    void Fire(const std::function<void()> &Call);
    web::THttpOptions FOptions;
    vcl::TTracker FTarget;
    bool FQueued = false;
    // False once this worker is being destroyed (on the user-interface
    // thread): a call queued earlier then touches nothing.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
    int FDelayMs = 0;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FBusy{false};
    vcl::TEvent FWake{false, false};
    std::mutex FLock;
    std::string FUrl;
    bool FToFile = false;
    TSink FSink;
    std::string FData;
    web::THttpConnection *FConnection = nullptr; // under FLock
};

// Where the unpacker's reports arrive: the hidden host window, or a test's.
class IUnpackerHost;
// The hidden host window as that host.
std::unique_ptr<IUnpackerHost> MakeBackMainUnpackerHost();
class IUnpackerHost
{
public:
    using THandler =
        std::function<void(int32_t ErrorCode, int32_t Param, int32_t Position, int32_t Phase, bool Finished)>;
    virtual ~IUnpackerHost() = default;
    virtual void SetHandler(THandler Handler) = 0;
    // Opens the channel; the child's end, or -1.
    virtual int OpenChannel() = 0;
    virtual void ChildStarted() = 0;
    virtual void CloseChannel() = 0;
    virtual int64_t WindowHandle() = 0;
};

class TUpdateModule : public vcl::TComponent
{
public:
    using TProgressEvent =
        std::function<void(uint8_t State, int32_t Position, int32_t Size, int32_t Code, const std::string &Message)>;

    // The unpacker's file name in the program folder and download folder.
    static constexpr const char *UnpackerFileName = "Pallor";
    static constexpr win::DWORD UnpackerTimeoutMs = 300000;
    // A download that receives nothing for this long is given up.
    static constexpr win::DWORD StallTimeoutMs = 60000;

    explicit TUpdateModule(vcl::TComponent *AOwner);
    ~TUpdateModule() override;
    VCL_CLASS(TUpdateModule)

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
    // Starts a download into a fresh file of the download folder.
    bool StartFileDownload(const std::string &Name, const std::string &Url);
    void ReleaseFile();
    void StopUnpacker();
    void CheckStall();
    void DownloadProgress(int32_t Position, int32_t Size, uint8_t Kind);
    void DownloadError(const std::string &Message);
    std::string DownloadDirNative() const;
    IUnpackerHost &Host();

    uint8_t FState = 0;
    std::unique_ptr<TUpdateSrcipt> FScript;
    std::unique_ptr<TDownloadThread> FWorker;
    int32_t FUnpackerVersion = 0;
    int32_t FHallVersion = 0;
    std::string FListUrl;
    std::string FDownloadDir; // GBK, trailing separator
    uint8_t FStep = 0;
    int64_t FByteCount = 0;
    TUpdateFileVerDataAry FPackages;
    int32_t FIndex = -1;
    std::FILE *FFile = nullptr;
    bool FUnpackerStarted = false;
    win::DWORD FUnpackerTick = 0;
    bool FUnpackerFinished = false;
    int32_t FLastPosition = 0;
    int32_t FLastPhase = 0;

    std::string FListText;
    bool FHaveList = false;
    win::DWORD FLastActivity = 0;
    maker::TUnpackerProcess FUnpacker;
    std::unique_ptr<IUnpackerHost> FOwnHost;
    bool FHandlerInstalled = false;
    bool FEnded = false;
};

extern TUpdateModule *UpdateModule;

// The texts of the run's failures.
extern const char *const UpdateListFetchFailedText;
extern const char *const UpdateListFormatText;
extern const char *const UpdateWriteFailedText;
extern const char *const UpdateUnpackerFetchFailedText;
extern const char *const UpdateCheckFailedText;
extern const char *const UpdateCopyFailedText;
extern const char *const UpdatePackageFetchFailedText;
extern const char *const UpdateUnpackFailedText;
