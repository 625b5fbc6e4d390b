/*
 * Carries out the slow parts of an update for an owner that polls it from a timer: downloads on a
 * worker thread, digest checks of the packages, and the run of the unpacker as a child process.
 * The worker's reports are handed to the owner's thread, where they move FStep from dsRunning to
 * dsDone or dsFailed; the owner's next call acts on that. The expected order is StartWorker and
 * Prepare, SetPackages, FetchPackages until Done, then RunUnpacker until Done. Progress goes out
 * with the owner's own state number, and failures go through OnFail.
 */
#include "UpdateEngine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "BackMainFrm.h"
#include "SysDM.h"
#include "ZuCipher.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "maker/Renova.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "vcl/Classes.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinTime.h"

const char *const UpdateListFetchFailedText = "获取更新信息失败, 请退出程序稍后重试！";
const char *const UpdateListFormatText = "更新列表格式错误! 请退出程序稍后重新登录";
const char *const UpdateWriteFailedText = "写入磁盘文件失败, 请检查权限和磁盘空间是否足够！";
const char *const UpdateUnpackerFetchFailedText = "下载解包程序失败， 请退出程序稍后重试！";
const char *const UpdateCheckFailedText = "文件数据校验失败，请退出程序稍后重试！";
const char *const UpdateCopyFailedText = "无法覆盖文件，请退出程序稍后重试！";
const char *const UpdatePackageFetchFailedText = "下载升级包失败, 请退出程序稍后重试！";
const char *const UpdateUnpackFailedText = "解包过程中出现错误, 请退出程序稍后重试！";

std::string UpdateUnpackerErrorText(int32_t ErrorCode)
{
    return "执行更新程序出现错误!(错误代码:" + std::to_string(ErrorCode) + ")";
}

std::string UpdateTwoDigits(int Index)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", Index);
    return buf;
}

// The sizes are compared first, so the walk over A cannot run past the end of B. The cast keeps
// tolower defined for bytes above 0x7F where char is signed.
bool SameTextAscii(const std::string &A, const std::string &B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
           });
}

bool IsSha256Hex(const std::string &Text)
{
    std::string raw;
    return Text.size() == 64 && maker::HexToBytes(Text, raw);
}

namespace {

// The hidden host window as the unpacker's host.
class TBackMainHost : public IUnpackerHost
{
public:
    void SetHandler(THandler Handler) override
    {
        if (BackMainForm)
            BackMainForm->OnUpdateProgress = std::move(Handler);
    }
    int OpenChannel() override { return BackMainForm ? BackMainForm->OpenUnpackerChannel() : -1; }
    void ChildStarted() override
    {
        if (BackMainForm)
            BackMainForm->UnpackerChannel().ChildStarted();
    }
    void CloseChannel() override
    {
        if (BackMainForm)
            BackMainForm->CloseUnpackerChannel();
    }
    int64_t WindowHandle() override
    {
        return BackMainForm ? static_cast<int64_t>(reinterpret_cast<intptr_t>(BackMainForm->Handle())) : 0;
    }
};

} // namespace

std::unique_ptr<IUnpackerHost> MakeBackMainUnpackerHost()
{
    return std::make_unique<TBackMainHost>();
}

// ---------------------------------------------------------------- worker

TDownloadThread::TDownloadThread(web::THttpOptions Options) : TThread(true), FOptions(std::move(Options)) {}

// The order matters: queued calls hold a raw pointer to this object and ask their tracker first,
// so the trackers are revoked before anything else. The wait has to be here and not in the base
// class, whose destructor runs after the members that Execute uses are gone.
TDownloadThread::~TDownloadThread()
{
    RevokeTrackers();
    OnDownloadProgress = nullptr;
    OnDownloadError = nullptr;
    TerminateAndWait();
}

// Refuses a request while another is in progress. The fields are filled under the lock before
// FBusy is set, so the worker finds a complete request once it sees the flag; the event spares it
// the rest of its 100 ms wait.
bool TDownloadThread::Download(const std::string &Url, bool ToFile, TSink Sink, int DelayMs)
{
    if (FBusy.load())
        return false;
    {
        std::lock_guard<std::mutex> g(FLock);
        FDelayMs = std::max(DelayMs, 0);
        FCancelled = false;
        FUrl = Url;
        FToFile = ToFile;
        FSink = std::move(Sink);
        FData.clear();
    }
    FBusy = true;
    FWake.SetEvent();
    return true;
}

// The flag ends a delay that is being waited out, and Abort ends a running transfer. Abort is
// called under FLock because the connection is a local of Execute, which withdraws the pointer
// under the same lock before the object goes. A cancelled download sends no closing report.
void TDownloadThread::Cancel()
{
    FCancelled = true;
    FWake.SetEvent();
    std::lock_guard<std::mutex> g(FLock);
    if (FConnection)
        FConnection->Abort();
}

void TDownloadThread::TerminatedSet()
{
    Cancel();
    FWake.SetEvent();
}

// Moves the text out, so take it once per download, after dkDone and before the next Download
// clears it.
std::string TDownloadThread::TakeData()
{
    std::lock_guard<std::mutex> g(FLock);
    return std::move(FData);
}

void TDownloadThread::Fire(const std::function<void()> &Call)
{
    if (FQueued) {
        // Nothing of the worker's stack goes with the call: the caller's
        // values are copied into it.
        TThread::Queue(FTarget, [this, self = FSelf, Call] {
            // Exists is asked first: Terminated reads this object, which may be gone by the time
            // the call runs.
            if (self.Exists() && !Terminated())
                Call();
        });
        return;
    }
    // Runs on the user-interface thread; a worker being stopped reports
    // nothing more.
    Synchronize([this, &Call] {
        if (!Terminated())
            Call();
    });
}

void TDownloadThread::Execute()
{
    FQueued = FTarget.Exists();
    while (!Terminated()) {
        if (!FBusy.load()) {
            FWake.WaitFor(100);
            continue;
        }
        std::string url;
        bool toFile;
        TSink sink;
        int delayMs;
        {
            std::lock_guard<std::mutex> g(FLock);
            url = FUrl;
            toFile = FToFile;
            sink = FSink;
            delayMs = FDelayMs;
        }
        if (delayMs > 0) {
            // Longer delays go in slices of up to 50 ms, so that termination and cancelling are
            // noticed between them; 120 ms gives 120 / 50 = 2 slices, about 100 ms.
            if (delayMs <= 50) {
                FWake.WaitFor(static_cast<win::DWORD>(delayMs));
            } else {
                for (int i = 0; i < delayMs / 50 && !Terminated() && !FCancelled.load(); ++i)
                    FWake.WaitFor(50);
            }
            if (Terminated() || FCancelled.load()) {
                std::lock_guard<std::mutex> g(FLock);
                FSink = nullptr;
                FBusy = false;
                continue;
            }
        }
        web::THttpOptions options = FOptions;
        // A text is collected in memory, so it gets a size limit even where the options set none
        // (0); a smaller limit in the options stays.
        if (!toFile)
            options.MaxBytes = options.MaxBytes > 0 ? std::min(options.MaxBytes, MaxTextBytes) : MaxTextBytes;
        web::THttpConnection connection(options);
        {
            std::lock_guard<std::mutex> g(FLock);
            FConnection = &connection;
        }
        // A termination that came before the connection was published found nothing to abort, so
        // it is asked for again here.
        if (Terminated())
            connection.Abort();
        std::string data;
        int64_t size = 0;
        bool started = false;
        web::THttpResult r = web::HttpDownload(
            connection, url,
            [&](const char *P, size_t N) {
                if (toFile)
                    return sink && sink(P, N);
                data.append(P, N);
                return true;
            },
            [&](int64_t Position, int64_t Total) {
                size = Total;
                uint8_t kind = started ? dkProgress : dkStarted;
                started = true;
                Fire([this, Position, Total, kind] {
                    if (OnDownloadProgress)
                        OnDownloadProgress(static_cast<int32_t>(Position), static_cast<int32_t>(Total), kind);
                });
            });
        {
            std::lock_guard<std::mutex> g(FLock);
            FConnection = nullptr;
            FSink = nullptr;
            if (r == web::THttpResult::Ok)
                FData = std::move(data);
        }
        // Cleared before the closing report, so that a download started in answer to it is not
        // refused as busy.
        FBusy = false;
        if (r == web::THttpResult::Ok) {
            Fire([this, size] {
                if (OnDownloadProgress)
                    OnDownloadProgress(static_cast<int32_t>(size), static_cast<int32_t>(size), dkDone);
            });
        } else if (r != web::THttpResult::Cancelled) {
            std::string message = web::HttpResultText(r);
            Fire([this, message] {
                if (OnDownloadError)
                    OnDownloadError(message);
            });
        }
    }
}

// ---------------------------------------------------------------- engine

TUpdateEngine::TUpdateEngine(TSettings Settings, IUnpackerHost *const &GivenHost, const uint8_t &State,
                             const TProgressEvent &OnProgress)
    : FSettings(std::move(Settings)), FGivenHost(GivenHost), FState(State), FOnProgress(OnProgress)
{
}

TUpdateEngine::~TUpdateEngine()
{
    EndWorker();
    ReleaseFile();
}

// Gives 32 hexadecimal digits, or an empty text when the file is missing or hashing throws;
// callers must treat empty as a failed check.
std::string TUpdateEngine::Md5FileHex(const std::string &GbkPath) const
{
    if (!win::FileExists(GbkPath))
        return {};
    unsigned char digest[16] = {};
    std::string text;
    try {
        zu::HashFile(zu::HashClass<zu::THash_MD5>, GbkPath, digest, text);
    } catch (const std::exception &e) {
        Log(std::string("MD5 of a file failed: ") + e.what());
        return {};
    }
    std::string hex;
    zu::BufferToHex(digest, 16, hex);
    return hex;
}

void TUpdateEngine::Log(const std::string &Text) const
{
    zu::DebugLogText(FSettings.LogName + ": " + Text);
}

void TUpdateEngine::Report(int32_t Position, int32_t Size, const std::string &Message)
{
    if (FOnProgress)
        FOnProgress(FState, Position, Size, 0, Message);
}

void TUpdateEngine::Fail(const std::string &Message)
{
    if (OnFail)
        OnFail(Message);
}

// Looks at the given pointer on every call, as it refers to the owner's field and may be set late;
// the fallback is made once, on first use.
IUnpackerHost &TUpdateEngine::Host()
{
    if (FGivenHost)
        return *FGivenHost;
    if (!FOwnHost)
        FOwnHost = MakeBackMainUnpackerHost();
    return *FOwnHost;
}

// FDownloadDir is set before DownloadDirNative reads it. A folder that cannot be created shows up
// later, when StartFileDownload cannot open its file. A second call keeps the handler installed
// first.
void TUpdateEngine::Prepare(IUnpackerHost::THandler Handler)
{
    const std::string home = zu::GetAppDir();
    maker::RnvSetHome(home.data(), static_cast<int32_t>(home.size()));
    maker::RnvSetTag(InstallRegName.data(), static_cast<int32_t>(InstallRegName.size()));
    FDownloadDir = home + "Download\\";
    std::error_code ec;
    std::filesystem::create_directories(DownloadDirNative(), ec);
    if (!FHandlerInstalled) {
        Host().SetHandler(std::move(Handler));
        FHandlerInstalled = true;
    }
}

// An engine that never installed a handler must not clear one that another owner may have put on
// the shared host window.
void TUpdateEngine::Unprepare(bool KeepChannel)
{
    if (!FHandlerInstalled)
        return;
    Host().SetHandler(nullptr);
    if (!KeepChannel)
        Host().CloseChannel();
}

// Options and target are stored even when a worker exists, but the running worker keeps its own;
// StartFileDownload uses them to build a new one after AbandonDownload. The worker is created
// suspended, so the target and callbacks are in place before Execute runs.
void TUpdateEngine::StartWorker(web::THttpOptions Options, vcl::TTracker Target)
{
    FOptions = std::move(Options);
    FTarget = std::move(Target);
    if (FWorker)
        return;
    FWorker = std::make_unique<TDownloadThread>(FOptions);
    if (FTarget.Exists())
        FWorker->SetTarget(FTarget);
    FWorker->OnDownloadProgress = [this](int32_t P, int32_t S, uint8_t K) { DownloadProgress(P, S, K); };
    FWorker->OnDownloadError = [this](const std::string &M) { DownloadError(M); };
    FWorker->Start();
}

void TUpdateEngine::EndWorker()
{
    // The worker's destructor stops it and waits; what it queued before is
    // dropped.
    FWorker.reset();
}

void TUpdateEngine::DownloadText(const std::string &Url)
{
    FStep = dsRunning;
    FLastActivity = win::GetTickCount();
    if (FWorker)
        FWorker->Download(Url, false);
}

bool TUpdateEngine::Stalled(win::DWORD LimitMs) const
{
    return FStep == dsRunning && FWorker && zu::GetTickDiff(FLastActivity, win::GetTickCount()) >= LimitMs;
}

void TUpdateEngine::AbandonDownload()
{
    // The worker may be inside a write to the package file: the file is
    // closed once the worker has stopped.
    if (FWorker)
        FWorker->Cancel();
    EndWorker();
    ReleaseFile();
    // Set by hand because a cancelled worker reports neither an end nor an error, and the owner's
    // next step has to find the failure.
    FStep = dsFailed;
}

void TUpdateEngine::DownloadProgress(int32_t Position, int32_t Size, uint8_t Kind)
{
    if (TakeProgress && TakeProgress(Position, Size, Kind))
        return;
    FLastActivity = win::GetTickCount();
    if (Kind == TDownloadThread::dkDone)
        FStep = dsDone;
    Report(Position, Size);
}

void TUpdateEngine::DownloadError(const std::string &Message)
{
    Log("download failed: " + Message);
    if (TakeError && TakeError(Message))
        return;
    ReleaseFile();
    FStep = dsFailed;
}

std::string TUpdateEngine::DownloadDirNative() const
{
    std::string n = win::ResolvePath(FDownloadDir);
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    return n;
}

void TUpdateEngine::ReleaseFile()
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
}

bool TUpdateEngine::StartFileDownload(const std::string &Name, const std::string &Url)
{
    ReleaseFile();
    StartWorker(FOptions, FTarget);
    const std::string path = DownloadDirNative() + "/" + Name;
    ::unlink(path.c_str());
    // The unlink above and O_EXCL make this a new file: nothing is written into a leftover, and a
    // link at that name is not followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!FFile) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FStep = dsRunning;
    FLastActivity = win::GetTickCount();
    std::FILE *file = FFile;
    // The sink runs on the worker thread and holds its own copy of the stream pointer, so the file
    // must not be closed before the transfer ends. A short write returns false.
    if (!FWorker->Download(Url, true, [file](const char *P, size_t N) { return std::fwrite(P, 1, N, file) == N; })) {
        ReleaseFile();
        return false;
    }
    return true;
}

bool TUpdateEngine::RecoverInterruptedInstall()
{
    maker::TRecoverResult r = maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
    if (r == maker::TRecoverResult::Nothing)
        return false;
    Log("an interrupted install was recovered (" + std::to_string(static_cast<int>(r)) + ")");
    return true;
}

bool TUpdateEngine::VerifyListSignature(const std::string &Text, const std::string &Signature,
                                        const std::string &MismatchLog)
{
    std::string key;
    if (!maker::LoadUpdatePublicKey(zu::GetAppDir(), key)) {
        Log("no update key in the installation");
        return false;
    }
    if (!maker::VerifyUpdateSignature(Text, Signature, key)) {
        if (!MismatchLog.empty())
            Log(MismatchLog);
        return false;
    }
    return true;
}

void TUpdateEngine::SetPackages(std::vector<TUpdatePackage> Packages)
{
    FPackages = std::move(Packages);
    FIndex = -1;
}

std::string TUpdateEngine::PackageFileName(size_t Index)
{
    return "Update" + std::to_string(Index) + ".upd";
}

// Called again until it returns Done or Failed; the package list must not be empty. With two
// packages, Update0.upd is fetched and checked, FIndex goes to 1 and the step to dsIdle, the next
// call starts Update1.upd, and its matching digest gives Done.
TUpdateEngine::TRun TUpdateEngine::FetchPackages()
{
    const std::string name = PackageFileName(static_cast<size_t>(std::max(FIndex, 0)));
    switch (FStep) {
    case dsIdle:
        Report();
        if (FIndex == -1)
            FIndex = 0;
        if (!StartFileDownload(name, FPackages[FIndex].Url))
            Fail(UpdateWriteFailedText);
        // Busy is returned even after Fail; TUpdateModule has by then moved to state 9 and does
        // not call again.
        return TRun::Busy;
    case dsFailed:
        Fail(UpdatePackageFetchFailedText);
        return TRun::Failed;
    case dsDone:
        ReleaseFile();
        if (!maker::SameSha256(maker::Sha256FileHex(DownloadDirNative() + "/" + name), FPackages[FIndex].Sha256)) {
            Log("package " + name + " does not have the listed digest");
            Fail(UpdateCheckFailedText);
            return TRun::Failed;
        }
        if (FIndex < static_cast<int32_t>(FPackages.size()) - 1) {
            ++FIndex;
            FStep = dsIdle;
            return TRun::Busy;
        }
        FUnpackerStarted = false;
        return TRun::Done;
    default:
        return TRun::Busy;
    }
}

std::string TUpdateEngine::UnpackerItems(const std::vector<std::string> &Extra)
{
    vcl::TStringList items;
    items.Delimiter = '|';
    items.QuoteChar = '"';
    items.Add("InstallType:" + std::to_string(FSettings.InstallType));
    items.Add("ReplaceMaxWaitSec:6");
    items.Add("ReceiveMsgHwnd:" + std::to_string(Host().WindowHandle()));
    // Paths travel as hexadecimal, whose characters are neither the delimiter nor the quote and
    // come unchanged through RunUnpacker's conversion to UTF-8.
    items.Add("InstallPath:" + zu::BufferToHex(zu::GetAppDir()));
    items.Add("RegName:" + InstallRegName);
    items.Add("PackagePath:" + zu::BufferToHex(FDownloadDir));
    items.Add("PackageCount:" + std::to_string(FPackages.size()));
    for (size_t i = 0; i < FPackages.size(); ++i)
        items.Add("PackageName" + UpdateTwoDigits(static_cast<int>(i)) + ":" + PackageFileName(i));
    for (size_t i = 0; i < FPackages.size(); ++i)
        items.Add("PackageSha" + UpdateTwoDigits(static_cast<int>(i)) + ":" + FPackages[i].Sha256);
    for (const std::string &e : Extra)
        items.Add(e);
    return items.GetDelimitedText();
}

TUpdateEngine::TRun TUpdateEngine::RunUnpacker(const std::vector<std::string> &Extra)
{
    if (FUnpackerStarted) {
        if (FUnpackerFinished)
            return TRun::Done;
        if (zu::GetTickDiff(FUnpackerTick, win::GetTickCount()) >= UnpackerTimeoutMs) {
            StopUnpacker();
            Fail(UpdateUnpackFailedText);
            return TRun::Failed;
        }
        return TRun::Busy;
    }
    FUnpackerStarted = true;
    FUnpackerTick = win::GetTickCount();
    FUnpackerFinished = false;
    Report();

    const std::string items = UnpackerItems(Extra);
    // The channel must be open before the start, because the child is given its end of it there.
    const int channel = Host().OpenChannel();
    const std::string program = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    int rc = channel < 0 ? EBADF
                         : FUnpacker.Start(program, {win::GbkToUtf8(items), "--channel=3"},
                                           win::ResolvePath(zu::GetAppDir()), channel);
    if (rc != 0) {
        // Said at once, not after the unpacker's time limit.
        Log(std::string("the unpacker could not be started: ") + std::strerror(rc));
        Host().CloseChannel();
        Fail(UpdateUnpackFailedText);
        return TRun::Failed;
    }
    // The child holds its end now; if the parent kept its copy open, the channel would not end
    // with the child.
    Host().ChildStarted();
    return TRun::Busy;
}

void TUpdateEngine::ResetUnpacker()
{
    FUnpackerStarted = false;
    FUnpackerFinished = false;
}

void TUpdateEngine::StopUnpacker()
{
    // The channel goes first so that late reports no longer arrive, and the child is stopped
    // before RecoverInstall works on the folders it was changing.
    Log(FSettings.StopLog);
    Host().CloseChannel();
    FUnpacker.Stop(5000);
    maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
}

// Returns true just for an error that the owner has to report. A finished report counts as the end
// whatever its ErrorCode, and reports after it are dropped. With UnpackerPercentOf at 100, a
// Position of 40 goes out as 40 of 100; at 0 the size stays 0.
bool TUpdateEngine::UnpackerReport(int32_t ErrorCode, int32_t Position, int32_t Phase, bool Finished)
{
    if (!FUnpackerStarted || FUnpackerFinished)
        return false;
    const int32_t of = FSettings.UnpackerPercentOf;
    if (Finished) {
        FUnpackerFinished = true;
        Report(of, of, "解压文件");
        return false;
    }
    if (ErrorCode != 0)
        return true;
    Report(Position, of, Phase == 0 ? "解压文件" : "执行任务");
    return false;
}
