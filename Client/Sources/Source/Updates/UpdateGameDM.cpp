#include "UpdateGameDM.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientUtils.h"
#include "FastRestore.h"
#include "HallStartup.h"
#include "LoginFrm.h"
#include "MsgBox.h"
#include "PluginWrapper.h"
#include "SysDM.h"
#include "ZnNetManager.h"
#include "ZuCipher.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "com/ComObj.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinTime.h"

using namespace vcl;

TUpdateGameModule *UpdateGameModule = nullptr;

namespace {

void Log(const std::string &Text)
{
    zu::DebugLogText("game update: " + Text);
}

std::string TwoDigits(int I)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", I);
    return buf;
}

char FoldChar(char C)
{
    return C == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
}

// Paths compared as the system does: letter case ignored, "/" and "\" the
// same separator (0x2F and 0x5C are no trail bytes we compare after a
// lead byte here: both sides come from the same installation).
bool SamePath(const std::string &A, const std::string &B)
{
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return FoldChar(X) == FoldChar(Y); });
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

bool IsSha256Hex(const std::string &S)
{
    std::string raw;
    return S.size() == 64 && maker::HexToBytes(S, raw);
}

// True when the file (Linux path) is a regular file, reached through no
// link, beneath the folder (Linux path).
bool IsRegularFileBeneath(const std::string &Folder, const std::string &File)
{
    struct stat st
    {
    };
    if (::lstat(File.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char real[PATH_MAX], root[PATH_MAX];
    if (!::realpath(File.c_str(), real) || !::realpath(Folder.c_str(), root))
        return false;
    const std::string r(real), base = std::string(root) + "/";
    // realpath resolves every link on the way: the result must still be
    // the file asked for, inside the folder.
    return r.compare(0, base.size(), base) == 0 && SamePath(r, File);
}

} // namespace

std::string ResolveVersionListUrl(const std::string &Url, const std::string &Base)
{
    if (Url.find("://") != std::string::npos)
        return Url;
    // A plain relative name only: nothing that climbs out of the folder.
    if (Url.empty() || Url[0] == '/' || Url.find("..") != std::string::npos || Url.find('\\') != std::string::npos ||
        Url.find(':') != std::string::npos)
        return {};
    const size_t scheme = Base.find("://");
    const size_t slash = Base.rfind('/');
    if (scheme == std::string::npos || slash == std::string::npos || slash < scheme + 3)
        return {};
    return Base.substr(0, slash + 1) + Url;
}

std::string GamePathChangedQuestion(const std::string &Name)
{
    return "系统检测到【" + Name + "】安装路径发生变化，是否重新下载并且安装？";
}

std::string GameNotInstalledQuestion(const std::string &Name)
{
    return "系统检测到您还没安装【" + Name + "】，现在立即下载并且安装吗？";
}

std::string GameNewVersionQuestion(const std::string &Name)
{
    return "【" + Name + "】已经有新的版本，您想现在就下载并且安装吗？";
}

// ---------------------------------------------------------------- version list

bool TUpdateGameSrcipt::LoadScript(std::string_view Text)
{
    Clear();
    HallMinVersion = -1;
    GameDllMd5.clear();
    FullVersion = {};
    OldVersionCount = -1;
    OldVersions.clear();
    GameDll.clear();
    GameDllSha256.clear();
    LoadFromText(Text);
    const char *const s = "VersionList";
    HallMinVersion = ReadInteger(s, "HallMinVersion", -1);
    GameDllMd5 = ReadString(s, "GameDllMd5", "");
    FullVersion.Version = ReadInteger(s, "Version", -1);
    FullVersion.DownLoadUrl = ReadString(s, "DownLoadUrl", "");
    FullVersion.Sha256 = ReadString(s, "Sha256", "");
    OldVersionCount = ReadInteger(s, "OldVersionCount", -1);
    GameDll = ReadString(s, "GameDll", "");
    GameDllSha256 = ReadString(s, "GameDllSha256", "");
    bool valid = !ReadString(s, "HallMinVersion", "").empty() && !GameDllMd5.empty() && FullVersion.Version != -1 &&
                 !FullVersion.DownLoadUrl.empty() && OldVersionCount != -1 && IsSha256Hex(FullVersion.Sha256) &&
                 IsInstallRelativePath(GameDll) && IsSha256Hex(GameDllSha256);
    if (OldVersionCount >= 1 && OldVersionCount <= 255) {
        for (int i = 0; i < OldVersionCount; ++i) {
            TUpdateGameFileVerData d;
            d.Version = ReadInteger(s, "OldVersion" + TwoDigits(i), -1);
            d.DownLoadUrl = ReadString(s, "OldVersionUrl" + TwoDigits(i), "");
            d.Sha256 = ReadString(s, "OldVersionSha" + TwoDigits(i), "");
            valid = valid && d.Version != -1 && !d.DownLoadUrl.empty() && IsSha256Hex(d.Sha256);
            OldVersions.push_back(d);
        }
    }
    return valid;
}

TUpdateGameFileVerDataAry BuildGamePackageList(const TUpdateGameSrcipt &Script, int32_t Installed)
{
    bool step = Installed != 0 && std::any_of(Script.OldVersions.begin(), Script.OldVersions.end(),
                                              [&](const TUpdateGameFileVerData &D) { return D.Version == Installed; });
    if (!step)
        return {Script.FullVersion};
    TUpdateGameFileVerDataAry list;
    for (const auto &d : Script.OldVersions)
        if (d.Version >= Installed)
            list.push_back(d);
    // Steps apply in version order whatever order the list gives them.
    std::stable_sort(list.begin(), list.end(), [](const TUpdateGameFileVerData &A, const TUpdateGameFileVerData &B) {
        return A.Version < B.Version;
    });
    return list;
}

// ---------------------------------------------------------------- cache

void TUrlDataCacheList::Store(const std::string &Key, const std::string &Data)
{
    if (TUrlDataCacheItem *item = Find(Key)) {
        item->Data = Data;
        item->Tick = win::GetTickCount();
        return;
    }
    FItems.push_back({Key, Data, win::GetTickCount()});
}

TUrlDataCacheItem *TUrlDataCacheList::Find(const std::string &Key)
{
    for (auto &item : FItems)
        if (SameTextAscii(item.Key, Key))
            return &item;
    return nullptr;
}

void TUrlDataCacheList::Remove(const std::string &Key)
{
    FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                                [&](const TUrlDataCacheItem &Item) { return SameTextAscii(Item.Key, Key); }),
                 FItems.end());
}

bool TUrlDataCacheList::IsExpired(const TUrlDataCacheItem &Item)
{
    return zu::GetTickDiff(Item.Tick, win::GetTickCount()) > LifeMs;
}

TUrlDataCacheList &UrlDataCacheList()
{
    static TUrlDataCacheList list;
    return list;
}

// ---------------------------------------------------------------- module

TUpdateGameModule::TUpdateGameModule(vcl::TComponent *AOwner)
    : TComponent(AOwner), ExecuteTimer(new TTimer(this)), FScript(std::make_unique<TUpdateGameSrcipt>())
{
    SetName("UpdateGameModule");
    ExecuteTimer->SetEnabled(false);
    ExecuteTimer->SetInterval(100);
    ExecuteTimer->SetOnTimer([this](TObject *Sender) { ExecuteTimerTimer(Sender); });
    HttpOptions.Agent = "OrlimClient.exe";
    if (!UpdateGameModule)
        UpdateGameModule = this;
}

TUpdateGameModule::~TUpdateGameModule()
{
    if (UpdateGameModule == this)
        UpdateGameModule = nullptr;
    ExecuteTimer->SetEnabled(false);
    if (FUnpackerStarted && !FUnpackerFinished && FState == gsUnpack)
        StopUnpacker();
    if (FHandlerInstalled) {
        Host().SetHandler(nullptr);
        Host().CloseChannel();
    }
    EndWorker();
    ReleaseFile();
}

IUnpackerHost &TUpdateGameModule::Host()
{
    if (UnpackerHost)
        return *UnpackerHost;
    if (!FOwnHost)
        FOwnHost = MakeBackMainUnpackerHost();
    return *FOwnHost;
}

std::string TUpdateGameModule::DownloadDirNative() const
{
    std::string n = win::ResolvePath(FDownloadDir);
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    return n;
}

void TUpdateGameModule::StartWorker()
{
    if (FWorker)
        return;
    FWorker = std::make_unique<TDownloadThread>(HttpOptions);
    FWorker->SetTarget(TTracker(this));
    FWorker->OnDownloadProgress = [this](int32_t P, int32_t S, uint8_t K) { DownloadProgress(P, S, K); };
    FWorker->OnDownloadError = [this](const std::string &M) { DownloadError(M); };
    FWorker->Start();
}

void TUpdateGameModule::EndWorker()
{
    // The worker's destructor stops it and waits; what it queued before is
    // dropped.
    FWorker.reset();
}

void TUpdateGameModule::Initialize(const std::string &Key, const std::string &Name)
{
    // The key names registry keys and list entries: only a class id.
    if (!zu::IsClsId(Key))
        throw vcl::Exception("not a game key");
    if (FInitialized)
        return;
    FInitialized = true;
    const std::string home = zu::GetAppDir();
    maker::RnvSetHome(home.data(), static_cast<int32_t>(home.size()));
    maker::RnvSetTag(InstallRegName.data(), static_cast<int32_t>(InstallRegName.size()));
    StartWorker();
    FGameKey = Key;
    FGameName = Name;
    FDownloadDir = home + "Download\\";
    std::error_code ec;
    std::filesystem::create_directories(DownloadDirNative(), ec);
    if (!FHandlerInstalled) {
        Host().SetHandler(
            [this](int32_t E, int32_t P, int32_t Pos, int32_t Ph, bool F) { UnpackerProgress(E, P, Pos, Ph, F); });
        FHandlerInstalled = true;
    }
    FStep = 0;
}

void TUpdateGameModule::Uninitialize()
{
    if (!FInitialized)
        return;
    EndWorker();
    ReleaseFile();
    FInitialized = false;
}

void TUpdateGameModule::QueryVersion(const std::string &Url, int DelayMs)
{
    if (!FInitialized)
        throw vcl::Exception("not Initialized");
    FMode = 1;
    // A list named without its server is on the server of the hall's own
    // version list, beside it.
    FQueryUrl = ResolveVersionListUrl(Url, GetUrl("Upgrade"));
    FQueryText.clear();
    FHaveQueryText = false;
    StartWorker();
    if (!FWorker->Download(FQueryUrl, false, {}, DelayMs))
        throw vcl::Exception("a download is running");
}

void TUpdateGameModule::StartUpdate()
{
    if (!FInitialized)
        throw vcl::Exception("not Initialized");
    FInstalledVersion = std::max(GetInstalledGameVersion(FGameKey), 0);
    FMode = 0;
    FState = gsBegin;
    FStep = 0;
    FIndex = -1;
    FUnpackerStarted = false;
    FUnpackerFinished = false;
    ExecuteTimer->SetEnabled(true);
}

void TUpdateGameModule::CancelUpdate()
{
    ExecuteTimer->SetEnabled(false);
    // An unpacker still at work is stopped and its half-done install rolled
    // back: the folder keeps the old files or gets the new ones, never a mix.
    if (FState == gsUnpack && FUnpackerStarted && !FUnpackerFinished)
        StopUnpacker();
    EndWorker();
    ReleaseFile();
    maker::RnvMarkRefreshing(0);
}

bool TUpdateGameModule::ParseVersionScript(const std::string &Text)
{
    return FScript->LoadScript(Text);
}

int32_t TUpdateGameModule::GetInstalledGameVersion(const std::string &Key)
{
    if (!zu::IsClsId(Key))
        return -1;
    const std::string registered = GetInprocServerPath(Key);
    if (registered.empty())
        return -1;
    const std::string relative = FastRestoreMgr().GetGameDllPath(Key);
    const std::string stored = zu::GetAppDir() + relative;
    if (!IsInstallRelativePath(relative) || !SamePath(stored, registered))
        return -2;
    if (!IsPluginInstalled(Key) || !win::FileExists(stored))
        return -1;
    const std::string versionFile = win::ExtractFilePath(registered) + "Plinth.dll";
    const std::string key1 = maker::BuildCallerKey(), key2 = maker::BuildSecondCallerKey();
    int32_t version = -1;
    int32_t r = maker::QltBind(key1.c_str(), static_cast<int32_t>(key1.size() * 2), versionFile.c_str(),
                               static_cast<int32_t>(versionFile.size()));
    if (r == maker::qltOk)
        r = maker::QltReadA(key2.c_str(), static_cast<int32_t>(key2.size() * 2), 0, version);
    if (r != maker::qltOk) {
        Log("the game's version file could not be read (" + std::to_string(r) + ")");
        return 0;
    }
    return version;
}

bool TUpdateGameModule::CheckGameUpdate(const std::string &Key, const std::string &Name, bool &DownloadStarted)
{
    DownloadStarted = false;
    const int32_t installed = GetInstalledGameVersion(Key);
    std::string question;
    if (installed == -2) {
        question = GamePathChangedQuestion(Name);
    } else if (installed == -1 || installed == 0) {
        question = GameNotInstalledQuestion(Name);
    } else if (installed < FScript->FullVersion.Version) {
        question = GameNewVersionQuestion(Name);
    } else if (installed > FScript->FullVersion.Version) {
        // A list older than the installed game (an old signed list served
        // again) offers nothing: its packages would put an older version
        // in place.
        Log("the game's list is older than the installed version; nothing offered");
    } else if (LibraryCheck) {
        // The library as installed against the signed list: its MD5 (any
        // letter case) and its SHA-256, which decides.
        const std::string relative = FastRestoreMgr().GetGameDllPath(Key);
        const std::string library = zu::GetAppDir() + relative;
        const bool same = IsInstallRelativePath(relative) && SameTextAscii(Md5FileHex(library), FScript->GameDllMd5) &&
                          maker::SameSha256(maker::Sha256FileHex(win::ResolvePath(library)), FScript->GameDllSha256);
        if (!same) {
            UrlDataCacheList().Remove(Key);
            question = GameNewVersionQuestion(Name);
        }
    }
    if (question.empty())
        return false;
    const bool yes =
        Ask ? Ask(question) : MsgDlg(question, mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbNo), 0, 0) == mrYes;
    if (yes) {
        DownloadStarted = true;
        if (ShowDownload)
            ShowDownload(Name, Key);
        else
            ShowDownloadForm(Name, Key);
    }
    return true;
}

// ---------------------------------------------------------------- worker events

void TUpdateGameModule::DownloadProgress(int32_t Position, int32_t Size, uint8_t Kind)
{
    if (FMode == 1) {
        if (Kind != TDownloadThread::dkDone) {
            // The list's own progress; the signature's is not shown.
            if (!FHaveQueryText && OnQueryProgress)
                OnQueryProgress(Position, Size, Kind);
            return;
        }
        if (!FHaveQueryText) {
            FQueryText = FWorker ? FWorker->TakeData() : std::string();
            FHaveQueryText = true;
            if (!FWorker || !FWorker->Download(FQueryUrl + ".sig", false)) {
                if (OnQueryError)
                    OnQueryError(UpdateListFetchFailedText);
            }
            return;
        }
        QueryDone();
        return;
    }
    if (Kind == TDownloadThread::dkDone)
        FStep = 3;
    Report(Position, Size);
}

void TUpdateGameModule::QueryDone()
{
    const std::string signature = FWorker ? FWorker->TakeData() : std::string();
    std::string key;
    bool good = maker::LoadUpdatePublicKey(zu::GetAppDir(), key);
    if (!good)
        Log("no update key in the installation");
    good = good && maker::VerifyUpdateSignature(FQueryText, signature, key);
    if (!good) {
        Log("a game's version list is not signed by the update key");
    } else if (!ParseVersionScript(FQueryText)) {
        Log("a game's version list is not valid");
        good = false;
    }
    if (!good) {
        if (OnQueryError)
            OnQueryError(UpdateListFormatText);
        return;
    }
    UrlDataCacheList().Store(FGameKey, FQueryText);
    const int32_t size = static_cast<int32_t>(FQueryText.size());
    if (OnQueryProgress)
        OnQueryProgress(size, size, TDownloadThread::dkDone);
}

void TUpdateGameModule::DownloadError(const std::string &Message)
{
    Log("download failed: " + Message);
    if (FMode == 1) {
        // A list without its signature is a list that cannot be used.
        if (OnQueryError)
            OnQueryError(FHaveQueryText ? UpdateListFormatText : UpdateListFetchFailedText);
        return;
    }
    ReleaseFile();
    FStep = 2;
}

// ---------------------------------------------------------------- update mode

void TUpdateGameModule::Report(int32_t Position, int32_t Size)
{
    if (OnProgress)
        OnProgress(FState, Position, Size, 0, std::string());
}

void TUpdateGameModule::Fail(const std::string &Message)
{
    Log("failed in state " + std::to_string(FState) + ": " + Message);
    FState = gsFailed;
    if (OnProgress)
        OnProgress(gsFailed, 0, 0, -1, Message);
}

void TUpdateGameModule::ReleaseFile()
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
}

bool TUpdateGameModule::StartFileDownload(const std::string &Name, const std::string &Url)
{
    ReleaseFile();
    StartWorker();
    const std::string path = DownloadDirNative() + "/" + Name;
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!FFile) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    FStep = 1;
    std::FILE *file = FFile;
    if (!FWorker->Download(Url, true, [file](const char *P, size_t N) { return std::fwrite(P, 1, N, file) == N; })) {
        ReleaseFile();
        return false;
    }
    return true;
}

void TUpdateGameModule::ExecuteTimerTimer(TObject *)
{
    switch (FState) {
    case gsBegin:
        StepBegin();
        break;
    case gsList:
        StepList();
        break;
    case gsPackages:
        StepPackages();
        break;
    case gsUnpack:
        StepUnpack();
        break;
    case gsDone:
        StepDone();
        break;
    case gsFailed:
        StepFailed();
        break;
    default:
        break;
    }
}

void TUpdateGameModule::StepBegin()
{
    Report();
    maker::RnvMarkRefreshing(1);
    // An install an earlier unpacker left half done is finished or rolled
    // back before anything new is put into the folder.
    maker::TRecoverResult r = maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
    if (r != maker::TRecoverResult::Nothing) {
        Log("an interrupted install was recovered (" + std::to_string(static_cast<int>(r)) + ")");
        FInstalledVersion = std::max(GetInstalledGameVersion(FGameKey), 0);
    }
    FState = gsList;
}

void TUpdateGameModule::StepList()
{
    Report();
    if (FInstalledVersion > FScript->FullVersion.Version) {
        Log("the game's list is older than the installed version");
        Fail(UpdateCheckFailedText);
        return;
    }
    FPackages = BuildGamePackageList(*FScript, FInstalledVersion);
    FState = gsPackages;
    FStep = 0;
    FIndex = -1;
}

void TUpdateGameModule::StepPackages()
{
    if (FPackages.empty()) {
        FState = gsDone;
        return;
    }
    const std::string name = "Update" + std::to_string(std::max(FIndex, 0)) + ".upd";
    switch (FStep) {
    case 0:
        Report();
        if (FIndex == -1)
            FIndex = 0;
        FByteCount = 0;
        if (!StartFileDownload("Update" + std::to_string(FIndex) + ".upd", FPackages[FIndex].DownLoadUrl))
            Fail(UpdateWriteFailedText);
        break;
    case 2:
        Fail(UpdatePackageFetchFailedText);
        break;
    case 3:
        ReleaseFile();
        if (!maker::SameSha256(maker::Sha256FileHex(DownloadDirNative() + "/" + name), FPackages[FIndex].Sha256)) {
            Log("package " + name + " does not have the listed digest");
            Fail(UpdateCheckFailedText);
            break;
        }
        if (FIndex < static_cast<int32_t>(FPackages.size()) - 1) {
            ++FIndex;
            FStep = 0;
        } else {
            FState = gsUnpack;
            FUnpackerStarted = false;
        }
        break;
    default:
        break;
    }
}

void TUpdateGameModule::StepUnpack()
{
    if (FPackages.empty()) {
        FState = gsDone;
        return;
    }
    if (FUnpackerStarted) {
        if (FUnpackerFinished) {
            FState = gsDone;
        } else if (zu::GetTickDiff(FUnpackerTick, win::GetTickCount()) >= TUpdateModule::UnpackerTimeoutMs) {
            StopUnpacker();
            Fail(UpdateUnpackFailedText);
        }
        return;
    }
    FUnpackerStarted = true;
    FUnpackerTick = win::GetTickCount();
    FUnpackerFinished = false;
    Report();

    TStringList items;
    items.Delimiter = '|';
    items.QuoteChar = '"';
    items.Add("InstallType:1");
    items.Add("ReplaceMaxWaitSec:6");
    items.Add("ReceiveMsgHwnd:" + std::to_string(Host().WindowHandle()));
    items.Add("InstallPath:" + zu::BufferToHex(zu::GetAppDir()));
    items.Add("RegName:" + InstallRegName);
    items.Add("PackagePath:" + zu::BufferToHex(FDownloadDir));
    items.Add("PackageCount:" + std::to_string(FPackages.size()));
    for (size_t i = 0; i < FPackages.size(); ++i)
        items.Add("PackageName" + TwoDigits(static_cast<int>(i)) + ":Update" + std::to_string(i) + ".upd");
    for (size_t i = 0; i < FPackages.size(); ++i)
        items.Add("PackageSha" + TwoDigits(static_cast<int>(i)) + ":" + FPackages[i].Sha256);

    const int channel = Host().OpenChannel();
    const std::string program = win::ResolvePath(zu::GetAppDir() + TUpdateModule::UnpackerFileName);
    int rc = channel < 0 ? EBADF
                         : FUnpacker.Start(program, {win::GbkToUtf8(items.GetDelimitedText()), "--channel=3"},
                                           win::ResolvePath(zu::GetAppDir()), channel);
    if (rc != 0) {
        // Said at once, not after the unpacker's time limit.
        Log(std::string("the unpacker could not be started: ") + std::strerror(rc));
        Host().CloseChannel();
        Fail(UpdateUnpackFailedText);
        return;
    }
    Host().ChildStarted();
}

void TUpdateGameModule::StopUnpacker()
{
    Log("the unpacker was stopped before it finished");
    Host().CloseChannel();
    FUnpacker.Stop(5000);
    maker::RecoverInstall(win::ResolvePath(zu::GetAppDir()), DownloadDirNative());
}

void TUpdateGameModule::UnpackerProgress(int32_t ErrorCode, int32_t, int32_t Position, int32_t Phase, bool Finished)
{
    if (FState != gsUnpack || !FUnpackerStarted || FUnpackerFinished)
        return;
    if (Finished) {
        FLastPosition = 0;
        FLastPhase = 0;
        FUnpackerFinished = true;
        if (OnProgress)
            OnProgress(FState, 100, 100, 0, "解压文件");
        return;
    }
    if (ErrorCode != 0) {
        FState = gsFailed;
        if (OnProgress)
            OnProgress(gsFailed, 0, 0, -1, "执行更新程序出现错误!(错误代码:" + std::to_string(ErrorCode) + ")");
        return;
    }
    FLastPosition = Position;
    FLastPhase = Phase;
    if (OnProgress)
        OnProgress(FState, Position, 100, 0, Phase == 0 ? "解压文件" : "执行任务");
}

bool TUpdateGameModule::RegisterPlugin()
{
    // The library the signed list names, as the packages put it into the
    // installation: inside it, a plain file, with the listed digest. Only
    // then is it registered and recorded for the plug-in host, with that
    // digest.
    const std::string app = zu::GetAppDir();
    const std::string library = app + FScript->GameDll;
    const std::string native = win::ResolvePath(library);
    if (!IsInstallRelativePath(FScript->GameDll) || !IsRegularFileBeneath(win::ResolvePath(app), native)) {
        Log("the installed library is not a file inside the installation");
        return false;
    }
    const std::string digest = maker::Sha256FileHex(native);
    if (!maker::SameSha256(digest, FScript->GameDllSha256)) {
        Log("the installed library does not have the listed digest");
        return false;
    }
    com::GUID clsid;
    if (!com::TryStringToGUID(FGameKey, clsid) || !com::RegisterInprocServer(clsid, library)) {
        Log("the plug-in could not be registered");
        return false;
    }
    // The registered path without the program folder: the list's entry.
    std::string registered = GetInprocServerPath(FGameKey);
    if (registered.empty())
        registered = library;
    std::string relative = registered;
    const std::string folded = vcl::LowerCase(registered), foldedApp = vcl::LowerCase(app);
    if (const size_t at = folded.find(foldedApp); at != std::string::npos)
        relative.erase(at, app.size());
    FastRestoreMgr().SetGameDllPath(FGameKey, relative, digest);
    return true;
}

void TUpdateGameModule::ReportInstall()
{
    uint32_t userId = 0;
    if (zu::NetManager && zu::NetManager->Business && zu::NetManager->Business->SelfInfo)
        userId = zu::NetManager->Business->SelfInfo->GetUserID();
    StartStatsReporter({"downgame", std::to_string(userId), FGameKey, FGameName});
}

void TUpdateGameModule::StepDone()
{
    ExecuteTimer->SetEnabled(false);
    if (!FPackages.empty() && !RegisterPlugin()) {
        Fail(UpdateCheckFailedText);
        StepFailed();
        return;
    }
    Report(100, 100);
    maker::RnvMarkRefreshing(0);
    if (FPackages.empty())
        return;
    ReportInstall();
    // The game is registered and listed now: the caller may open it.
    if (OnInstalled)
        OnInstalled(this);
}

void TUpdateGameModule::StepFailed()
{
    ExecuteTimer->SetEnabled(false);
    maker::RnvMarkRefreshing(0);
    if (FUnpackerStarted && !FUnpackerFinished)
        Host().CloseChannel();
}
