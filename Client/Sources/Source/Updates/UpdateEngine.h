// The update engine that the hall's self-update (UpdateDM) and a game's
// update (UpdateGameDM) both drive: the download worker, the package files
// of the download folder and their digests, the signed version list's check
// and its step entries, and the unpacker's run on the packages with its
// report channel, time limit and roll-back.
//
// Each module keeps its own states, texts, questions and settings; it calls
// the engine from its own steps on the user-interface thread (under its
// ExecuteTimer) and hears back through OnReport and OnFail, which speak in
// the module's current state.
//
// Nothing downloaded is trusted by itself: a package file is used only when
// its bytes have the SHA-256 that the signed list names, and the unpacker
// gets those digests on its argument list as well.
#pragma once

#include <algorithm>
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
#include "vcl/Thread.h"
#include "vcl/Tracker.h"
#include "web/WebHttp.h"

// The download worker: one download at a time, into memory or into the
// owner's sink, reporting on the user-interface thread.
class TDownloadThread : public vcl::TThread, private vcl::TTrackable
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
    // This worker, made on the user-interface thread before it starts; gone
    // once the worker is being destroyed there: a call queued earlier then
    // touches nothing.
    vcl::TTracker FSelf{this};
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
// The hidden host window as that host.
std::unique_ptr<IUnpackerHost> MakeBackMainUnpackerHost();

// The texts of a run's failures, the same for the hall and a game.
extern const char *const UpdateListFetchFailedText;
extern const char *const UpdateListFormatText;
extern const char *const UpdateWriteFailedText;
extern const char *const UpdateUnpackerFetchFailedText;
extern const char *const UpdateCheckFailedText;
extern const char *const UpdateCopyFailedText;
extern const char *const UpdatePackageFetchFailedText;
extern const char *const UpdateUnpackFailedText;
// What the run says when the unpacker reports an error.
std::string UpdateUnpackerErrorText(int32_t ErrorCode);

// "%.2d": the index of a version list's numbered keys and of the
// unpacker's numbered items.
std::string UpdateTwoDigits(int Index);
// ASCII letters compared without regard to case (hexadecimal digests, keys).
bool SameTextAscii(const std::string &A, const std::string &B);
// True for 64 hexadecimal digits.
bool IsSha256Hex(const std::string &Text);

// A version list's step entries: "OldVersion%.2d", "OldVersionUrl%.2d" and
// "OldVersionSha%.2d" of Section, read for counts 1 to 255 (any other count
// reads none). False when an entry lacks its version, its address or its
// SHA-256; the entries read are in Out all the same.
template <class TEntry>
bool ReadStepEntries(zu::TCustomConfigMgr &List, const char *Section, int32_t Count, std::vector<TEntry> &Out)
{
    bool Valid = true;
    if (Count < 1 || Count > 255)
        return Valid;
    for (int i = 0; i < Count; ++i) {
        TEntry D;
        D.Version = List.ReadInteger(Section, "OldVersion" + UpdateTwoDigits(i), -1);
        D.DownLoadUrl = List.ReadString(Section, "OldVersionUrl" + UpdateTwoDigits(i), "");
        D.Sha256 = List.ReadString(Section, "OldVersionSha" + UpdateTwoDigits(i), "");
        Valid = Valid && D.Version != -1 && !D.DownLoadUrl.empty() && IsSha256Hex(D.Sha256);
        Out.push_back(D);
    }
    return Valid;
}

// The packages that lead from Installed to the list's newest version: the
// full package when Installed is 0 or no step entry starts at it, else
// every step entry from Installed on, in ascending version order.
template <class TEntry>
std::vector<TEntry> BuildStepPackageList(const TEntry &Full, const std::vector<TEntry> &Steps, int32_t Installed)
{
    const bool Step = Installed != 0 &&
                      std::any_of(Steps.begin(), Steps.end(), [&](const TEntry &D) { return D.Version == Installed; });
    if (!Step)
        return {Full};
    std::vector<TEntry> List;
    for (const auto &D : Steps)
        if (D.Version >= Installed)
            List.push_back(D);
    // Steps apply in version order whatever order the list gives them.
    std::stable_sort(List.begin(), List.end(), [](const TEntry &A, const TEntry &B) { return A.Version < B.Version; });
    return List;
}

// A package as the engine fetches and hands it to the unpacker.
struct TUpdatePackage
{
    std::string Url;
    // The deciding digest (hexadecimal SHA-256).
    std::string Sha256;
};

template <class TEntry> std::vector<TUpdatePackage> UpdatePackagesOf(const std::vector<TEntry> &Entries)
{
    std::vector<TUpdatePackage> Out;
    for (const TEntry &E : Entries)
        Out.push_back({E.DownLoadUrl, E.Sha256});
    return Out;
}

class TUpdateEngine
{
public:
    // The unpacker's file name in the program folder and download folder.
    static constexpr const char *UnpackerFileName = "Pallor";
    static constexpr win::DWORD UnpackerTimeoutMs = 300000;
    // Where a download stands: none yet, running, failed, done.
    enum : uint8_t { dsIdle = 0, dsRunning = 1, dsFailed = 2, dsDone = 3 };
    enum class TRun : uint8_t { Busy, Done, Failed };

    struct TSettings
    {
        // The log's name for the module ("hall update").
        std::string LogName;
        // The unpacker's "InstallType" item.
        int InstallType = 0;
        // What the unpacker's progress counts up to in the reports (its
        // end is reported at that count); 0: no count is given.
        int32_t UnpackerPercentOf = 0;
        // The log's words when the unpacker is stopped.
        std::string StopLog;
    };
    // A module's progress event: its state, the position and size of a
    // download or of the unpacker's work, -1 and the text of a failure.
    using TProgressEvent =
        std::function<void(uint8_t State, int32_t Position, int32_t Size, int32_t Code, const std::string &Message)>;
    using TFailEvent = std::function<void(const std::string &Message)>;
    // A worker event that the module takes itself (a fetch outside the
    // engine's steps); true when taken.
    using TTakeProgress = std::function<bool(int32_t Position, int32_t Size, uint8_t Kind)>;
    using TTakeError = std::function<bool(const std::string &Message)>;

    // The module's own fields, read whenever the engine needs them: its
    // unpacker host setting (null: the hidden host window), its state and
    // its progress event, through which the engine's reports go in the
    // module's current state.
    TUpdateEngine(TSettings Settings, IUnpackerHost *const &GivenHost, const uint8_t &State,
                  const TProgressEvent &OnProgress);
    ~TUpdateEngine();
    TUpdateEngine(const TUpdateEngine &) = delete;
    TUpdateEngine &operator=(const TUpdateEngine &) = delete;

    // The module's failure.
    TFailEvent OnFail;
    TTakeProgress TakeProgress;
    TTakeError TakeError;

    // The installation's store for the unpacker, the download folder, and
    // the unpacker's reports handed to Handler (once).
    void Prepare(IUnpackerHost::THandler Handler);
    // Stops listening to the unpacker; KeepChannel: a finished unpacker may
    // still be talking to the hall, and keeps its channel.
    void Unprepare(bool KeepChannel);
    IUnpackerHost &Host();

    // The worker, started with Options when there is none (Target: see
    // TDownloadThread::SetTarget); a later start takes the same.
    void StartWorker(web::THttpOptions Options, vcl::TTracker Target = {});
    // Stops the worker and waits; what it queued before is dropped.
    void EndWorker();
    TDownloadThread *Worker() const { return FWorker.get(); }
    // A download into memory (list, signature).
    void DownloadText(const std::string &Url);
    uint8_t Step() const { return FStep; }
    void SetStep(uint8_t Step) { FStep = Step; }
    // True when a download is running and received nothing for LimitMs;
    // AbandonDownload then ends it: the worker is stopped before its file
    // is closed.
    bool Stalled(win::DWORD LimitMs) const;
    void AbandonDownload();

    const std::string &DownloadDir() const { return FDownloadDir; } // GBK, trailing separator
    std::string DownloadDirNative() const;
    // Starts a download into a fresh file of the download folder; false
    // when the file cannot be made or the worker is busy.
    bool StartFileDownload(const std::string &Name, const std::string &Url);
    void ReleaseFile();

    // An install that an earlier unpacker left half done is finished or
    // rolled back; true when there was one.
    bool RecoverInterruptedInstall();
    // The list against its detached signature and the installation's key;
    // logs a missing key, and a bad signature in MismatchLog's words (none
    // when empty).
    bool VerifyListSignature(const std::string &Text, const std::string &Signature, const std::string &MismatchLog);

    // The packages of the run; the fetch starts at the first.
    void SetPackages(std::vector<TUpdatePackage> Packages);
    size_t PackageCount() const { return FPackages.size(); }
    static std::string PackageFileName(size_t Index);
    // One tick of fetching the packages: each into its file, checked
    // against its digest; Done once all are.
    TRun FetchPackages();
    // The unpacker's items for the packages ("|"-separated, GBK).
    std::string UnpackerItems(const std::vector<std::string> &Extra);
    // One tick of the unpacker's run: started on the packages with Extra
    // items after the engine's own, then watched until it finished (Done)
    // or its time is up (stopped, rolled back, Failed).
    TRun RunUnpacker(const std::vector<std::string> &Extra);
    // A new run of the unpacker may start.
    void ResetUnpacker();
    bool UnpackerStarted() const { return FUnpackerStarted; }
    bool UnpackerFinished() const { return FUnpackerFinished; }
    bool UnpackerRunning() const { return FUnpackerStarted && !FUnpackerFinished; }
    // Stops the unpacker, closes its channel and rolls back what it left
    // half done.
    void StopUnpacker();
    // A report of the unpacker while the module runs it: shown in the
    // module's progress; true when it is an error the run fails with
    // (UpdateUnpackerErrorText). Reports before the start and after the
    // finish are ignored.
    bool UnpackerReport(int32_t ErrorCode, int32_t Position, int32_t Phase, bool Finished);

    // The file's MD5 in hexadecimal (GBK path); empty when it cannot be
    // read.
    std::string Md5FileHex(const std::string &GbkPath) const;
    // A line of the debug log under the module's name.
    void Log(const std::string &Text) const;

private:
    void Report(int32_t Position = 0, int32_t Size = 0, const std::string &Message = {});
    void Fail(const std::string &Message);
    void DownloadProgress(int32_t Position, int32_t Size, uint8_t Kind);
    void DownloadError(const std::string &Message);

    TSettings FSettings;
    IUnpackerHost *const &FGivenHost;
    const uint8_t &FState;
    const TProgressEvent &FOnProgress;
    std::unique_ptr<IUnpackerHost> FOwnHost;
    bool FHandlerInstalled = false;
    web::THttpOptions FOptions;
    vcl::TTracker FTarget;
    std::unique_ptr<TDownloadThread> FWorker;
    std::string FDownloadDir;
    std::FILE *FFile = nullptr;
    uint8_t FStep = dsIdle;
    win::DWORD FLastActivity = 0;
    std::vector<TUpdatePackage> FPackages;
    int32_t FIndex = -1;
    maker::TUnpackerProcess FUnpacker;
    bool FUnpackerStarted = false;
    bool FUnpackerFinished = false;
    win::DWORD FUnpackerTick = 0;
};
