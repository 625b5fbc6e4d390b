#include "UpdateDM.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "BackMainFrm.h"
#include "ClientUtils.h"
#include "HallStartup.h"
#include "SysDM.h"
#include "ZuCipher.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinTime.h"

using namespace vcl;

TUpdateModule *UpdateModule = nullptr;

const char *const UpdateListFetchFailedText = "获取更新信息失败, 请退出程序稍后重试！";
const char *const UpdateListFormatText = "更新列表格式错误! 请退出程序稍后重新登录";
const char *const UpdateWriteFailedText = "写入磁盘文件失败, 请检查权限和磁盘空间是否足够！";
const char *const UpdateUnpackerFetchFailedText = "下载解包程序失败， 请退出程序稍后重试！";
const char *const UpdateCheckFailedText = "文件数据校验失败，请退出程序稍后重试！";
const char *const UpdateCopyFailedText = "无法覆盖文件，请退出程序稍后重试！";
const char *const UpdatePackageFetchFailedText = "下载升级包失败, 请退出程序稍后重试！";
const char *const UpdateUnpackFailedText = "解包过程中出现错误, 请退出程序稍后重试！";

namespace {

void Log(const std::string &Text)
{
    zu::DebugLogText("hall update: " + Text);
}

std::string TwoDigits(int i)
{
    char Buf[16];
    std::snprintf(Buf, sizeof Buf, "%.2d", i);
    return Buf;
}

bool SameTextAscii(const std::string &A, const std::string &B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
           });
}

std::string Md5FileHex(const std::string &GbkPath)
{
    if (!win::FileExists(GbkPath))
        return {};
    unsigned char Digest[16] = {};
    std::string Text;
    try {
        zu::HashFile(zu::HashClass<zu::THash_MD5>, GbkPath, Digest, Text);
    } catch (const std::exception &E) {
        Log(std::string("MD5 of a file failed: ") + E.what());
        return {};
    }
    std::string Hex;
    zu::BufferToHex(Digest, 16, Hex);
    return Hex;
}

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

// ---------------------------------------------------------------- version list

bool TUpdateSrcipt::LoadScript(std::string_view Text)
{
    Clear();
    UnpackVersion = {};
    FullVersion = {};
    OldVersionCount = -1;
    OldVersions.clear();
    LoadFromText(Text);
    UnpackVersion.Version = ReadInteger("UnpackVersion", "Version", -1);
    UnpackVersion.DownLoadUrl = ReadString("UnpackVersion", "DownLoadUrl", "");
    UnpackVersion.Md5 = ReadString("UnpackVersion", "Md5", "");
    UnpackVersion.Sha256 = ReadString("UnpackVersion", "Sha256", "");
    FullVersion.Version = ReadInteger("VersionList", "Version", -1);
    FullVersion.DownLoadUrl = ReadString("VersionList", "DownLoadUrl", "");
    FullVersion.Sha256 = ReadString("VersionList", "Sha256", "");
    OldVersionCount = ReadInteger("VersionList", "OldVersionCount", -1);
    bool Valid = UnpackVersion.Version != -1 && !UnpackVersion.DownLoadUrl.empty() && FullVersion.Version != -1 &&
                 !FullVersion.DownLoadUrl.empty() && OldVersionCount != -1;
    std::string Raw;
    auto HasSha = [&](const std::string &S) { return S.size() == 64 && maker::HexToBytes(S, Raw); };
    Valid = Valid && HasSha(UnpackVersion.Sha256) && HasSha(FullVersion.Sha256);
    if (OldVersionCount >= 1 && OldVersionCount <= 255) {
        for (int i = 0; i < OldVersionCount; ++i) {
            TUpdateFileVerData D;
            D.Version = ReadInteger("VersionList", "OldVersion" + TwoDigits(i), -1);
            D.DownLoadUrl = ReadString("VersionList", "OldVersionUrl" + TwoDigits(i), "");
            D.Sha256 = ReadString("VersionList", "OldVersionSha" + TwoDigits(i), "");
            Valid = Valid && D.Version != -1 && !D.DownLoadUrl.empty() && HasSha(D.Sha256);
            OldVersions.push_back(D);
        }
    }
    return Valid;
}

TUpdateFileVerDataAry BuildPackageList(const TUpdateSrcipt &Script, int32_t Installed)
{
    bool Step = Installed != 0 && std::any_of(Script.OldVersions.begin(), Script.OldVersions.end(),
                                              [&](const TUpdateFileVerData &D) { return D.Version == Installed; });
    if (!Step)
        return {Script.FullVersion};
    TUpdateFileVerDataAry List;
    for (const auto &D : Script.OldVersions)
        if (D.Version >= Installed)
            List.push_back(D);
    // Steps apply in version order whatever order the list gives them.
    std::stable_sort(List.begin(), List.end(),
                     [](const TUpdateFileVerData &A, const TUpdateFileVerData &B) { return A.Version < B.Version; });
    return List;
}

// ---------------------------------------------------------------- worker

TDownloadThread::TDownloadThread(web::THttpOptions Options) : TThread(true), FOptions(std::move(Options)) {}

TDownloadThread::~TDownloadThread()
{
    FAlive->store(false);
    OnDownloadProgress = nullptr;
    OnDownloadError = nullptr;
    TerminateAndWait();
}

bool TDownloadThread::Download(const std::string &Url, bool ToFile, TSink Sink, int DelayMs)
{
    if (FBusy.load())
        return false;
    {
        std::lock_guard<std::mutex> G(FLock);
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

void TDownloadThread::Cancel()
{
    FCancelled = true;
    FWake.SetEvent();
    std::lock_guard<std::mutex> G(FLock);
    if (FConnection)
        FConnection->Abort();
}

void TDownloadThread::TerminatedSet()
{
    Cancel();
    FWake.SetEvent();
}

std::string TDownloadThread::TakeData()
{
    std::lock_guard<std::mutex> G(FLock);
    return std::move(FData);
}

void TDownloadThread::Fire(const std::function<void()> &Call)
{
    if (FQueued) {
        // Nothing of the worker's stack goes with the call: the caller's
        // values are copied into it.
        std::shared_ptr<std::atomic<bool>> alive = FAlive;
        TThread::Queue(FTarget, [this, alive, Call] {
            if (alive->load() && !Terminated())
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
        std::string Url;
        bool ToFile;
        TSink Sink;
        int delayMs;
        {
            std::lock_guard<std::mutex> G(FLock);
            Url = FUrl;
            ToFile = FToFile;
            Sink = FSink;
            delayMs = FDelayMs;
        }
        if (delayMs > 0) {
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
        web::THttpOptions Options = FOptions;
        if (!ToFile)
            Options.MaxBytes = Options.MaxBytes > 0 ? std::min(Options.MaxBytes, MaxTextBytes) : MaxTextBytes;
        web::THttpConnection Connection(Options);
        {
            std::lock_guard<std::mutex> G(FLock);
            FConnection = &Connection;
        }
        if (Terminated())
            Connection.Abort();
        std::string Data;
        int64_t Size = 0;
        bool Started = false;
        web::THttpResult R = web::HttpDownload(
            Connection, Url,
            [&](const char *P, size_t N) {
                if (ToFile)
                    return Sink && Sink(P, N);
                Data.append(P, N);
                return true;
            },
            [&](int64_t Position, int64_t Total) {
                Size = Total;
                uint8_t Kind = Started ? dkProgress : dkStarted;
                Started = true;
                Fire([this, Position, Total, Kind] {
                    if (OnDownloadProgress)
                        OnDownloadProgress(static_cast<int32_t>(Position), static_cast<int32_t>(Total), Kind);
                });
            });
        {
            std::lock_guard<std::mutex> G(FLock);
            FConnection = nullptr;
            FSink = nullptr;
            if (R == web::THttpResult::Ok)
                FData = std::move(Data);
        }
        FBusy = false;
        if (R == web::THttpResult::Ok) {
            Fire([this, Size] {
                if (OnDownloadProgress)
                    OnDownloadProgress(static_cast<int32_t>(Size), static_cast<int32_t>(Size), dkDone);
            });
        } else if (R != web::THttpResult::Cancelled) {
            std::string Message = web::HttpResultText(R);
            Fire([this, Message] {
                if (OnDownloadError)
                    OnDownloadError(Message);
            });
        }
    }
}

// ---------------------------------------------------------------- module

TUpdateModule::TUpdateModule(vcl::TComponent *AOwner)
    : TComponent(AOwner), ExecuteTimer(new TTimer(this)), DelayTimer(new TTimer(this)),
      FScript(std::make_unique<TUpdateSrcipt>())
{
    SetName("UpdateModule");
    ExecuteTimer->SetEnabled(false);
    ExecuteTimer->SetInterval(100);
    ExecuteTimer->SetOnTimer([this](TObject *Sender) { ExecuteTimerTimer(Sender); });
    DelayTimer->SetEnabled(false);
    DelayTimer->SetInterval(300);
    DelayTimer->SetOnTimer([this](TObject *Sender) { DelayTimerTimer(Sender); });
    HttpOptions.Agent = "OrlimClient.exe";
    if (!UpdateModule)
        UpdateModule = this;
}

TUpdateModule::~TUpdateModule()
{
    if (UpdateModule == this)
        UpdateModule = nullptr;
    if (FHandlerInstalled) {
        Host().SetHandler(nullptr);
        // A finished unpacker may still be waiting to start the hall again;
        // only one that never finished loses its channel here.
        if (!FUnpackerFinished)
            Host().CloseChannel();
    }
    FWorker.reset();
    ReleaseFile();
}

IUnpackerHost &TUpdateModule::Host()
{
    if (UnpackerHost)
        return *UnpackerHost;
    if (!FOwnHost)
        FOwnHost = std::make_unique<TBackMainHost>();
    return *FOwnHost;
}

std::string TUpdateModule::DownloadDirNative() const
{
    std::string N = win::ResolvePath(FDownloadDir);
    while (N.size() > 1 && N.back() == '/')
        N.pop_back();
    return N;
}

void TUpdateModule::Initialize()
{
    const std::string Home = zu::GetAppDir();
    maker::RnvSetHome(Home.data(), static_cast<int32_t>(Home.size()));
    maker::RnvSetTag(InstallRegName.data(), static_cast<int32_t>(InstallRegName.size()));
    FWorker = std::make_unique<TDownloadThread>(HttpOptions);
    FWorker->OnDownloadProgress = [this](int32_t P, int32_t S, uint8_t K) { DownloadProgress(P, S, K); };
    FWorker->OnDownloadError = [this](const std::string &M) { DownloadError(M); };
    FWorker->Start();
    FDownloadDir = Home + "Download\\";
    std::error_code Ec;
    std::filesystem::create_directories(DownloadDirNative(), Ec);
    Host().SetHandler(
        [this](int32_t E, int32_t P, int32_t Pos, int32_t Ph, bool F) { UnpackerProgress(E, P, Pos, Ph, F); });
    FHandlerInstalled = true;
    FStep = 0;
}

void TUpdateModule::Start()
{
    SetState(1);
    ExecuteTimer->SetEnabled(true);
}

void TUpdateModule::DelayTimerTimer(TObject *)
{
    DelayTimer->SetEnabled(false);
    Initialize();
    Start();
}

void TUpdateModule::SetState(uint8_t State)
{
    FState = State;
}

void TUpdateModule::Report()
{
    if (OnProgress)
        OnProgress(FState, 0, 0, 0, std::string());
}

void TUpdateModule::Fail(const std::string &Message)
{
    Log(std::string("failed in state ") + std::to_string(FState));
    SetState(9);
    if (OnProgress)
        OnProgress(9, 0, 0, -1, Message);
}

void TUpdateModule::ExecuteTimerTimer(TObject *)
{
    CheckStall();
    switch (FState) {
    case 1:
        StepBegin();
        break;
    case 2:
        StepFetchList();
        break;
    case 3:
        StepDecide();
        break;
    case 4:
        StepFetchUnpacker();
        break;
    case 5:
        StepInstallUnpacker();
        break;
    case 6:
        StepFetchPackages();
        break;
    case 7:
        StepRunUnpacker();
        break;
    case 8:
        StepDone();
        break;
    case 9:
        StepFailed();
        break;
    default:
        break;
    }
}

void TUpdateModule::CheckStall()
{
    if (FStep != 1 || !FWorker || FState < 2 || FState > 6)
        return;
    if (zu::GetTickDiff(FLastActivity, win::GetTickCount()) < StallTimeoutMs)
        return;
    Log("a download received nothing for too long");
    // The worker may be inside a write to the package file: the file is
    // closed once the worker has stopped (the run ends here; no download
    // follows).
    FWorker->Cancel();
    FWorker.reset();
    ReleaseFile();
    FStep = 2;
}

void TUpdateModule::DownloadProgress(int32_t Position, int32_t Size, uint8_t Kind)
{
    FLastActivity = win::GetTickCount();
    if (Kind == TDownloadThread::dkDone)
        FStep = 3;
    if (OnProgress)
        OnProgress(FState, Position, Size, 0, std::string());
}

void TUpdateModule::DownloadError(const std::string &Message)
{
    Log("download failed: " + Message);
    ReleaseFile();
    FStep = 2;
}

void TUpdateModule::ReleaseFile()
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
}

bool TUpdateModule::StartFileDownload(const std::string &Name, const std::string &Url)
{
    ReleaseFile();
    const std::string Path = DownloadDirNative() + "/" + Name;
    ::unlink(Path.c_str());
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FFile = Fd >= 0 ? ::fdopen(Fd, "wb") : nullptr;
    if (!FFile) {
        if (Fd >= 0)
            ::close(Fd);
        return false;
    }
    FStep = 1;
    FLastActivity = win::GetTickCount();
    std::FILE *File = FFile;
    FWorker->Download(Url, true, [File](const char *P, size_t N) { return std::fwrite(P, 1, N, File) == N; });
    return true;
}

void TUpdateModule::StepBegin()
{
    Report();
    maker::RnvMarkRefreshing(1);
    ReadVersionInfo(FUnpackerVersion, FHallVersion);
    if (!win::FileExists(zu::GetAppDir() + UnpackerFileName))
        FUnpackerVersion = 0;
    FListUrl = GetUrl("Upgrade");
    // An install that an earlier unpacker left half done is finished or
    // rolled back before anything is decided from the installed files.
    maker::TRecoverResult R = maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
    if (R != maker::TRecoverResult::Nothing) {
        Log("an interrupted install was recovered (" + std::to_string(static_cast<int>(R)) + ")");
        ReadVersionInfo(FUnpackerVersion, FHallVersion);
    }
    SetState(2);
}

void TUpdateModule::StepFetchList()
{
    switch (FStep) {
    case 0:
        Report();
        FStep = 1;
        FHaveList = false;
        FLastActivity = win::GetTickCount();
        FWorker->Download(FListUrl, false);
        break;
    case 2:
        // No list: the fetch failed. A list without its signature is a list
        // that cannot be used.
        Fail(FHaveList ? UpdateListFormatText : UpdateListFetchFailedText);
        break;
    case 3:
        if (!FHaveList) {
            FListText = FWorker->TakeData();
            FHaveList = true;
            FStep = 1;
            FLastActivity = win::GetTickCount();
            FWorker->Download(FListUrl + ".sig", false);
            break;
        }
        SetState(3);
        FStep = 0;
        break;
    default:
        break;
    }
}

void TUpdateModule::StepDecide()
{
    Report();
    const std::string Signature = FWorker->TakeData();
    std::string Key;
    if (!maker::LoadUpdatePublicKey(zu::GetAppDir(), Key)) {
        Log("no update key in the installation");
        Fail(UpdateListFormatText);
        return;
    }
    if (!maker::VerifyUpdateSignature(FListText, Signature, Key)) {
        Log("the version list's signature does not match");
        Fail(UpdateListFormatText);
        return;
    }
    if (!FScript->LoadScript(FListText)) {
        Fail(UpdateListFormatText);
        return;
    }
    FPackages.clear();
    if (FHallVersion < FScript->FullVersion.Version)
        FPackages = BuildPackageList(*FScript, FHallVersion);
    const std::string Unpacker = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    // A list older than what is installed (an old signed list served
    // again) never brings an older unpacker back; its hall versions are
    // below the installed one too, so it installs nothing.
    const bool OlderUnpacker = FUnpackerVersion > 0 && FScript->UnpackVersion.Version < FUnpackerVersion;
    if (OlderUnpacker)
        Log("the list's unpacker is older than the installed one; kept");
    if (OlderUnpacker) {
        SetState(FHallVersion >= FScript->FullVersion.Version ? 8 : 6);
    } else if (FUnpackerVersion < FScript->UnpackVersion.Version) {
        SetState(4);
    } else if (!maker::SameSha256(maker::Sha256FileHex(Unpacker), FScript->UnpackVersion.Sha256)) {
        FUnpackerVersion = 0;
        SetState(4);
    } else if (FHallVersion >= FScript->FullVersion.Version) {
        SetState(8);
    } else {
        SetState(6);
    }
    FStep = 0;
}

void TUpdateModule::StepFetchUnpacker()
{
    switch (FStep) {
    case 0:
        Report();
        if (!StartFileDownload(UnpackerFileName, FScript->UnpackVersion.DownLoadUrl))
            Fail(UpdateWriteFailedText);
        break;
    case 2:
        ReleaseFile();
        Fail(UpdateUnpackerFetchFailedText);
        break;
    case 3:
        ReleaseFile();
        SetState(5);
        FStep = 0;
        break;
    default:
        break;
    }
}

void TUpdateModule::StepInstallUnpacker()
{
    Report();
    const std::string Downloaded = DownloadDirNative() + "/" + UnpackerFileName;
    const std::string Md5 = Md5FileHex(FDownloadDir + UnpackerFileName);
    if (Md5.empty() || !SameTextAscii(Md5, FScript->UnpackVersion.Md5) ||
        !maker::SameSha256(maker::Sha256FileHex(Downloaded), FScript->UnpackVersion.Sha256)) {
        Fail(UpdateCheckFailedText);
        return;
    }
    // A new file renamed over the old: the unpacker in place is always whole.
    const std::string Target = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    const std::string Temp = Target + ".new";
    bool Copied = false;
    {
        std::error_code Ec;
        std::filesystem::remove(Temp, Ec);
        Copied = std::filesystem::copy_file(Downloaded, Temp, Ec) && !Ec;
        if (Copied) {
            ::chmod(Temp.c_str(), 0755);
            int Fd = ::open(Temp.c_str(), O_RDONLY | O_CLOEXEC);
            Copied = Fd >= 0 && ::fsync(Fd) == 0;
            if (Fd >= 0)
                ::close(Fd);
        }
        Copied = Copied && ::rename(Temp.c_str(), Target.c_str()) == 0;
        if (!Copied)
            std::filesystem::remove(Temp, Ec);
    }
    if (!Copied) {
        Fail(UpdateCopyFailedText);
        return;
    }
    const std::string Stamp = zu::GetAppDir() + "LobbyStamp.dll";
    const std::string Key1 = maker::BuildCallerKey(), Key2 = maker::BuildSecondCallerKey();
    int32_t Version = FScript->UnpackVersion.Version;
    int32_t R = maker::QltBind(Key1.c_str(), static_cast<int32_t>(Key1.size() * 2), Stamp.c_str(),
                               static_cast<int32_t>(Stamp.size()));
    if (R == maker::qltOk)
        R = maker::QltReadB(Key2.c_str(), static_cast<int32_t>(Key2.size() * 2), maker::qltModeSet, Version);
    if (R == maker::qltOk)
        R = maker::QltWriteB(Key2.c_str(), static_cast<int32_t>(Key2.size() * 2));
    if (R != maker::qltOk)
        Log("the unpacker's version could not be stored (" + std::to_string(R) + ")");
    FUnpackerVersion = FScript->UnpackVersion.Version;
    SetState(6);
    FStep = 0;
}

void TUpdateModule::StepFetchPackages()
{
    if (FPackages.empty()) {
        SetState(8);
        return;
    }
    const std::string Name = "Update" + std::to_string(std::max(FIndex, 0)) + ".upd";
    switch (FStep) {
    case 0:
        Report();
        if (FIndex == -1)
            FIndex = 0;
        FByteCount = 0;
        if (!StartFileDownload(Name, FPackages[FIndex].DownLoadUrl))
            Fail(UpdateWriteFailedText);
        break;
    case 2:
        Fail(UpdatePackageFetchFailedText);
        break;
    case 3:
        ReleaseFile();
        if (!maker::SameSha256(maker::Sha256FileHex(DownloadDirNative() + "/" + Name), FPackages[FIndex].Sha256)) {
            Log("package " + Name + " does not have the listed digest");
            Fail(UpdateCheckFailedText);
            break;
        }
        if (FIndex < static_cast<int32_t>(FPackages.size()) - 1) {
            ++FIndex;
            FStep = 0;
        } else {
            SetState(7);
            FUnpackerStarted = false;
        }
        break;
    default:
        break;
    }
}

void TUpdateModule::StepRunUnpacker()
{
    if (FPackages.empty()) {
        SetState(8);
        return;
    }
    if (FUnpackerStarted) {
        if (FUnpackerFinished) {
            SetState(8);
        } else if (zu::GetTickDiff(FUnpackerTick, win::GetTickCount()) >= UnpackerTimeoutMs) {
            StopUnpacker();
            Fail(UpdateUnpackFailedText);
        }
        return;
    }
    FUnpackerStarted = true;
    FUnpackerTick = win::GetTickCount();
    FUnpackerFinished = false;
    Report();

    TStringList Items;
    Items.Delimiter = '|';
    Items.QuoteChar = '"';
    Items.Add("InstallType:0");
    Items.Add("ReplaceMaxWaitSec:6");
    Items.Add("ReceiveMsgHwnd:" + std::to_string(Host().WindowHandle()));
    Items.Add("InstallPath:" + zu::BufferToHex(zu::GetAppDir()));
    Items.Add("RegName:" + InstallRegName);
    Items.Add("PackagePath:" + zu::BufferToHex(FDownloadDir));
    Items.Add("PackageCount:" + std::to_string(FPackages.size()));
    for (size_t i = 0; i < FPackages.size(); ++i)
        Items.Add("PackageName" + TwoDigits(static_cast<int>(i)) + ":Update" + std::to_string(i) + ".upd");
    for (size_t i = 0; i < FPackages.size(); ++i)
        Items.Add("PackageSha" + TwoDigits(static_cast<int>(i)) + ":" + FPackages[i].Sha256);
    if (RestartHall)
        Items.Add("Restart:1");

    const int Channel = Host().OpenChannel();
    const std::string Program = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    int Rc = Channel < 0 ? EBADF
                         : FUnpacker.Start(Program, {win::GbkToUtf8(Items.GetDelimitedText()), "--channel=3"},
                                           win::ResolvePath(zu::GetAppDir()), Channel);
    if (Rc != 0) {
        Log(std::string("the unpacker could not be started: ") + std::strerror(Rc));
        Host().CloseChannel();
        Fail(UpdateUnpackFailedText);
        return;
    }
    Host().ChildStarted();
}

void TUpdateModule::StopUnpacker()
{
    Log("the unpacker did not finish in time; stopped");
    Host().CloseChannel();
    FUnpacker.Stop(5000);
    maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
}

void TUpdateModule::UnpackerProgress(int32_t ErrorCode, int32_t, int32_t Position, int32_t Phase, bool Finished)
{
    if (FState != 7 || !FUnpackerStarted)
        return;
    if (Finished) {
        FLastPosition = 0;
        FLastPhase = 0;
        if (OnProgress)
            OnProgress(FState, 0, 0, 0, "解压文件");
        FUnpackerFinished = true;
        return;
    }
    if (ErrorCode != 0) {
        SetState(9);
        if (OnProgress)
            OnProgress(9, 0, 0, -1, "执行更新程序出现错误!(错误代码:" + std::to_string(ErrorCode) + ")");
        return;
    }
    FLastPosition = Position;
    FLastPhase = Phase;
    if (OnProgress)
        OnProgress(FState, Position, 0, 0, Phase == 0 ? "解压文件" : "执行任务");
}

void TUpdateModule::StepDone()
{
    ExecuteTimer->SetEnabled(false);
    if (FEnded)
        return;
    FEnded = true;
    Report();
    maker::RnvMarkRefreshing(0);
}

void TUpdateModule::StepFailed()
{
    ExecuteTimer->SetEnabled(false);
    if (FEnded)
        return;
    FEnded = true;
    maker::RnvMarkRefreshing(0);
    if (!FUnpackerFinished)
        Host().CloseChannel();
}
