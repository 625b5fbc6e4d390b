/*
 * Finds out whether a game needs an install or an update, and carries it out from the version list
 * to the registered plug-in. One worker serves two modes: with FMode 1 the module takes the
 * worker's events itself, to fetch a list and then its signature; with FMode 0 they go to the
 * engine. An update runs as a state machine on ExecuteTimer, from gsBegin through gsList,
 * gsPackages and gsUnpack to gsDone, or to gsFailed. Initialize must come before QueryVersion and
 * StartUpdate, and FScript must hold the game's parsed list before CheckGameUpdate or the update's
 * steps read it.
 */
#include "UpdateGameDM.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

#include "ClientUtils.h"
#include "FastRestore.h"
#include "HallStartup.h"
#include "LoginFrm.h"
#include "MsgBox.h"
#include "PluginWrapper.h"
#include "SysDM.h"
#include "ZnNetManager.h"
#include "ZuPubUtils.h"
#include "com/ComObj.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdateSign.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinTime.h"

using namespace vcl;

// Set by a constructor that finds it null and cleared only by that same module's destructor, so a
// second module living beside the first leaves it alone.
TUpdateGameModule *UpdateGameModule = nullptr;

namespace {

const char *const LogName = "game update";

char FoldChar(char C)
{
    // The cast matters: bytes above 0x7F may be negative as char, and std::tolower is undefined
    // for negative values other than EOF.
    return C == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
}

// Paths compared as the system does: letter case ignored, "/" and "\" the
// same separator (0x2F and 0x5C are no trail bytes we compare after a
// lead byte here: both sides come from the same installation).
bool SamePath(const std::string &A, const std::string &B)
{
    // The sizes are compared first because std::equal is given no end for B and would read past a
    // shorter one.
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return FoldChar(X) == FoldChar(Y); });
}

// True when the file (Linux path) is a regular file, reached through no
// link, beneath the folder (Linux path).
bool IsRegularFileBeneath(const std::string &Folder, const std::string &File)
{
    struct stat st
    {
    };
    // lstat does not follow a link in the last part of the path, so a linked file fails S_ISREG
    // here; links among the parent folders show up in the realpath comparison below.
    if (::lstat(File.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char real[PATH_MAX], root[PATH_MAX];
    if (!::realpath(File.c_str(), real) || !::realpath(Folder.c_str(), root))
        return false;
    // The added "/" keeps a sibling folder out: with root "/a/hall", the file "/a/hall2/x" does
    // not begin with "/a/hall/".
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
    // Everything is reset first, so no value of a list loaded earlier survives into this one. The
    // fields are filled even when the result is false, so callers must go by the result.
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
    // HallMinVersion is tested as text, so the key must be present with some value; for the other
    // numbers, -1 stands for a missing key.
    bool valid = !ReadString(s, "HallMinVersion", "").empty() && !GameDllMd5.empty() && FullVersion.Version != -1 &&
                 !FullVersion.DownLoadUrl.empty() && OldVersionCount != -1 && IsSha256Hex(FullVersion.Sha256) &&
                 IsInstallRelativePath(GameDll) && IsSha256Hex(GameDllSha256);
    // ReadStepEntries stands on the left of && so that it runs, and fills OldVersions, even when
    // the list has already failed.
    valid = ReadStepEntries(*this, s, OldVersionCount, OldVersions) && valid;
    return valid;
}

// With step entries 5, 3 and 4, Installed 4 gives 4 then 5, while Installed 2 has no entry of its
// own and gives the full package alone. The result holds at least one package.
TUpdateGameFileVerDataAry BuildGamePackageList(const TUpdateGameSrcipt &Script, int32_t Installed)
{
    return BuildStepPackageList(Script.FullVersion, Script.OldVersions, Installed);
}

// ---------------------------------------------------------------- cache

void TUrlDataCacheList::Store(const std::string &Key, const std::string &Data)
{
    // A key already stored, in whatever letter case, keeps its single item: the data are replaced
    // and its age starts again.
    if (TUrlDataCacheItem *item = Find(Key)) {
        item->Data = Data;
        item->Tick = win::GetTickCount();
        return;
    }
    FItems.push_back({Key, Data, win::GetTickCount()});
}

// Expired items are returned too; the caller asks IsExpired. The pointer leads into the vector, so
// do not hold it across a Store or Remove.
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
    // An item exactly LifeMs old still counts as fresh.
    return zu::GetTickDiff(Item.Tick, win::GetTickCount()) > LifeMs;
}

TUrlDataCacheList &UrlDataCacheList()
{
    // One list for the whole program, made on the first call: QueryDone stores into it, and
    // CheckGameUpdate removes a list whose library does not match.
    static TUrlDataCacheList list;
    return list;
}

// ---------------------------------------------------------------- module

TUpdateGameModule::TUpdateGameModule(vcl::TComponent *AOwner)
    : TComponent(AOwner), ExecuteTimer(new TTimer(this)), FScript(std::make_unique<TUpdateGameSrcipt>()),
      FEngine(EngineSettings(), UnpackerHost, FState, OnProgress)
{
    SetName("UpdateGameModule");
    // The timer stays off until StartUpdate; from then on each tick runs one step of the current
    // state.
    ExecuteTimer->SetEnabled(false);
    ExecuteTimer->SetInterval(100);
    ExecuteTimer->SetOnTimer([this](TObject *Sender) { ExecuteTimerTimer(Sender); });
    HttpOptions.Agent = "OrlimClient.exe";
    FEngine.OnFail = [this](const std::string &Message) { Fail(Message); };
    FEngine.TakeProgress = [this](int32_t Position, int32_t Size, uint8_t Kind) {
        return TakeQueryProgress(Position, Size, Kind);
    };
    FEngine.TakeError = [this](const std::string &) {
        // False leaves the error to the engine, whose downloads run in update mode.
        if (FMode != 1)
            return false;
        // A list without its signature is a list that cannot be used.
        if (OnQueryError)
            OnQueryError(FHaveQueryText ? UpdateListFormatText : UpdateListFetchFailedText);
        return true;
    };
    if (!UpdateGameModule)
        UpdateGameModule = this;
}

TUpdateEngine::TSettings TUpdateGameModule::EngineSettings()
{
    // The download dialog's bar counts the unpacker's work in percent.
    return {.LogName = LogName,
            .InstallType = 1,
            .UnpackerPercentOf = 100,
            .StopLog = "the unpacker was stopped before it finished"};
}

TUpdateGameModule::~TUpdateGameModule()
{
    if (UpdateGameModule == this)
        UpdateGameModule = nullptr;
    // The timer goes first so that no step starts during the teardown. The unpacker is stopped
    // while its host is still in place, and the worker ends before the file it may be writing is
    // closed.
    ExecuteTimer->SetEnabled(false);
    if (FEngine.UnpackerRunning() && FState == gsUnpack)
        FEngine.StopUnpacker();
    FEngine.Unprepare(false);
    FEngine.EndWorker();
    FEngine.ReleaseFile();
}

void TUpdateGameModule::StartWorker()
{
    // Called again before each query because Uninitialize and CancelUpdate end the worker; when
    // one exists, this changes nothing.
    FEngine.StartWorker(HttpOptions, TTracker(this));
}

void TUpdateGameModule::Initialize(const std::string &Key, const std::string &Name)
{
    // The key names registry keys and list entries: only a class id.
    if (!zu::IsClsId(Key))
        throw vcl::Exception("not a game key");
    // The key is checked before this return, so a bad key throws even on an initialized module. A
    // second call keeps the first key and name until Uninitialize.
    if (FInitialized)
        return;
    FInitialized = true;
    StartWorker();
    FGameKey = Key;
    FGameName = Name;
    FEngine.Prepare(
        [this](int32_t E, int32_t P, int32_t Pos, int32_t Ph, bool F) { UnpackerProgress(E, P, Pos, Ph, F); });
    FEngine.SetStep(TUpdateEngine::dsIdle);
}

void TUpdateGameModule::Uninitialize()
{
    if (!FInitialized)
        return;
    // Only the download side is taken down here; the unpacker's handler stays installed until the
    // destructor calls Unprepare.
    FEngine.EndWorker();
    FEngine.ReleaseFile();
    FInitialized = false;
}

void TUpdateGameModule::QueryVersion(const std::string &Url, int DelayMs)
{
    if (!FInitialized)
        throw vcl::Exception("not Initialized");
    // Set before the download starts, so that its first event already goes to TakeQueryProgress.
    FMode = 1;
    // A list named without its server is on the server of the hall's own
    // version list, beside it.
    FQueryUrl = ResolveVersionListUrl(Url, GetUrl("Upgrade"));
    FQueryText.clear();
    FHaveQueryText = false;
    StartWorker();
    // Download refuses while the worker is busy, so a second query during a running one ends in
    // this exception.
    if (!FEngine.Worker()->Download(FQueryUrl, false, {}, DelayMs))
        throw vcl::Exception("a download is running");
}

void TUpdateGameModule::StartUpdate()
{
    if (!FInitialized)
        throw vcl::Exception("not Initialized");
    // The negative results, -1 and -2, become 0, the value for which BuildStepPackageList chooses
    // the full package.
    FInstalledVersion = std::max(GetInstalledGameVersion(FGameKey), 0);
    // Hands the worker's events back to the engine; left at 1, TakeQueryProgress would swallow
    // those of the package downloads.
    FMode = 0;
    FState = gsBegin;
    FEngine.SetStep(TUpdateEngine::dsIdle);
    FEngine.SetPackages({});
    FEngine.ResetUnpacker();
    ExecuteTimer->SetEnabled(true);
}

void TUpdateGameModule::CancelUpdate()
{
    // FState keeps its value: with the timer off no step runs, and StartUpdate sets it back to
    // gsBegin.
    ExecuteTimer->SetEnabled(false);
    // An unpacker still at work is stopped and its half-done install rolled
    // back: the folder keeps the old files or gets the new ones, never a mix.
    if (FState == gsUnpack && FEngine.UnpackerRunning())
        FEngine.StopUnpacker();
    FEngine.EndWorker();
    FEngine.ReleaseFile();
    maker::RnvMarkRefreshing(0);
}

bool TUpdateGameModule::ParseVersionScript(const std::string &Text)
{
    return FScript->LoadScript(Text);
}

// Returns the version read, or 0 when the library is there but its version cannot be read, -1 when
// the game is not installed, and -2 when the registered path is not the one recorded for this
// installation.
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
    // The version is read from the file beside the registered library, which the checks above have
    // matched with the recorded one.
    const std::string versionFile = win::ExtractFilePath(registered) + "Plinth.dll";
    const std::string key1 = maker::BuildCallerKey(), key2 = maker::BuildSecondCallerKey();
    int32_t version = -1;
    int32_t r = maker::QltBind(key1.c_str(), static_cast<int32_t>(key1.size() * 2), versionFile.c_str(),
                               static_cast<int32_t>(versionFile.size()));
    if (r == maker::qltOk)
        r = maker::QltReadA(key2.c_str(), static_cast<int32_t>(key2.size() * 2), 0, version);
    if (r != maker::qltOk) {
        FEngine.Log("the game's version file could not be read (" + std::to_string(r) + ")");
        // Zero rather than -1, yet with the same effect: CheckGameUpdate asks as for a missing
        // game, and StartUpdate fetches the full package.
        return 0;
    }
    return version;
}

// True means that a question was asked, whatever the answer; DownloadStarted alone tells a yes.
// The versions are compared with FScript, so it must hold the list of this Key.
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
        FEngine.Log("the game's list is older than the installed version; nothing offered");
    } else if (LibraryCheck) {
        // The library as installed against the signed list: its MD5 (any
        // letter case) and its SHA-256, which decides.
        const std::string relative = FastRestoreMgr().GetGameDllPath(Key);
        const std::string library = zu::GetAppDir() + relative;
        // Reached only when the installed and listed versions are equal. The path is tested first,
        // so no file is read for a path that fails the test.
        const bool same = IsInstallRelativePath(relative) &&
                          SameTextAscii(FEngine.Md5FileHex(library), FScript->GameDllMd5) &&
                          maker::SameSha256(maker::Sha256FileHex(win::ResolvePath(library)), FScript->GameDllSha256);
        if (!same) {
            // Drops the cached list, so that a later Find for this game misses. The question is
            // the one for a new version although the numbers are equal.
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

// ---------------------------------------------------------------- query

bool TUpdateGameModule::TakeQueryProgress(int32_t Position, int32_t Size, uint8_t Kind)
{
    if (FMode != 1)
        return false;
    TDownloadThread *worker = FEngine.Worker();
    // Start and progress events end here as taken; only a done event moves the query on.
    if (Kind != TDownloadThread::dkDone) {
        // The list's own progress; the signature's is not shown.
        if (!FHaveQueryText && OnQueryProgress)
            OnQueryProgress(Position, Size, Kind);
        return true;
    }
    // A query brings two done events, first for the list and then for its signature;
    // FHaveQueryText tells them apart and so must be set before the second download starts.
    if (!FHaveQueryText) {
        FQueryText = worker ? worker->TakeData() : std::string();
        FHaveQueryText = true;
        if (!worker || !worker->Download(FQueryUrl + ".sig", false)) {
            if (OnQueryError)
                OnQueryError(UpdateListFetchFailedText);
        }
        return true;
    }
    QueryDone();
    return true;
}

void TUpdateGameModule::QueryDone()
{
    const std::string signature = FEngine.Worker() ? FEngine.Worker()->TakeData() : std::string();
    // The signature is checked before parsing, so a text that fails it never reaches FScript from
    // here. No mismatch text is passed because the module logs its own line below.
    bool good = FEngine.VerifyListSignature(FQueryText, signature, "");
    if (!good) {
        FEngine.Log("a game's version list is not signed by the update key");
    } else if (!ParseVersionScript(FQueryText)) {
        FEngine.Log("a game's version list is not valid");
        good = false;
    }
    if (!good) {
        if (OnQueryError)
            OnQueryError(UpdateListFormatText);
        return;
    }
    // Stored only after both checks passed, under the key given to Initialize.
    UrlDataCacheList().Store(FGameKey, FQueryText);
    const int32_t size = static_cast<int32_t>(FQueryText.size());
    // The caller's only done event of a query: it comes after the checks, with the text's length
    // as both position and size.
    if (OnQueryProgress)
        OnQueryProgress(size, size, TDownloadThread::dkDone);
}

// ---------------------------------------------------------------- update mode

void TUpdateGameModule::Report(int32_t Position, int32_t Size)
{
    if (OnProgress)
        OnProgress(FState, Position, Size, 0, std::string());
}

void TUpdateGameModule::Fail(const std::string &Message)
{
    // Logged before FState changes, so that the line names the state that failed. The clean-up
    // follows in StepFailed on the next tick.
    FEngine.Log("failed in state " + std::to_string(FState) + ": " + Message);
    FState = gsFailed;
    if (OnProgress)
        OnProgress(gsFailed, 0, 0, -1, Message);
}

void TUpdateGameModule::ExecuteTimerTimer(TObject *)
{
    // A state set during a step takes effect on the next tick, except that StepDone calls
    // StepFailed itself.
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
    // Stays set for the whole run; StepDone, StepFailed and CancelUpdate clear it, so a new way
    // out of the run must do so too.
    maker::RnvMarkRefreshing(1);
    // An install an earlier unpacker left half done is finished or rolled
    // back before anything new is put into the folder.
    if (FEngine.RecoverInterruptedInstall())
        FInstalledVersion = std::max(GetInstalledGameVersion(FGameKey), 0);
    FState = gsList;
}

void TUpdateGameModule::StepList()
{
    Report();
    // Checked here as well as in CheckGameUpdate, since StartUpdate does not depend on that call
    // and the recovery may have changed the version. Installed 7 against a listed 6 fails; equal
    // versions go on.
    if (FInstalledVersion > FScript->FullVersion.Version) {
        FEngine.Log("the game's list is older than the installed version");
        Fail(UpdateCheckFailedText);
        return;
    }
    FPackages = BuildGamePackageList(*FScript, FInstalledVersion);
    FEngine.SetPackages(UpdatePackagesOf(FPackages));
    FState = gsPackages;
    FEngine.SetStep(TUpdateEngine::dsIdle);
}

void TUpdateGameModule::StepPackages()
{
    if (FEngine.PackageCount() == 0) {
        FState = gsDone;
        return;
    }
    // Busy leaves the state alone and the next tick asks again. A failure comes through
    // FEngine.OnFail, which sets gsFailed itself.
    if (FEngine.FetchPackages() == TUpdateEngine::TRun::Done)
        FState = gsUnpack;
}

void TUpdateGameModule::StepUnpack()
{
    if (FEngine.PackageCount() == 0) {
        FState = gsDone;
        return;
    }
    // Done comes on a tick after the finishing report: UnpackerProgress passes that report to the
    // engine and does not change the state for it.
    if (FEngine.RunUnpacker({}) == TUpdateEngine::TRun::Done)
        FState = gsDone;
}

void TUpdateGameModule::UnpackerProgress(int32_t ErrorCode, int32_t, int32_t Position, int32_t Phase, bool Finished)
{
    // The state is tested first, so a report outside gsUnpack does not reach the engine.
    // UnpackerReport is true only for an error; progress and the finish end here.
    if (FState != gsUnpack || !FEngine.UnpackerReport(ErrorCode, Position, Phase, Finished))
        return;
    FState = gsFailed;
    if (OnProgress)
        OnProgress(gsFailed, 0, 0, -1, UpdateUnpackerErrorText(ErrorCode));
}

bool TUpdateGameModule::RegisterPlugin()
{
    // The library the signed list names, as the packages put it into the
    // installation: inside it, a plain file, with the listed digest. Only
    // then is it registered and recorded for the plug-in host, with that
    // digest.
    const std::string app = zu::GetAppDir();
    const std::string library = app + FScript->GameDll;
    // The file checks and the digest need the Linux path, while the registration below takes the
    // path as the installation writes it.
    const std::string native = win::ResolvePath(library);
    if (!IsInstallRelativePath(FScript->GameDll) || !IsRegularFileBeneath(win::ResolvePath(app), native)) {
        FEngine.Log("the installed library is not a file inside the installation");
        return false;
    }
    // Computed once, so the digest recorded at the end is the very one compared with the list.
    const std::string digest = maker::Sha256FileHex(native);
    if (!maker::SameSha256(digest, FScript->GameDllSha256)) {
        FEngine.Log("the installed library does not have the listed digest");
        return false;
    }
    com::GUID clsid;
    if (!com::TryStringToGUID(FGameKey, clsid) || !com::RegisterInprocServer(clsid, library)) {
        FEngine.Log("the plug-in could not be registered");
        return false;
    }
    // The registered path without the program folder: the list's entry.
    std::string registered = GetInprocServerPath(FGameKey);
    // When the registration cannot be read back, the path just registered stands in for it.
    if (registered.empty())
        registered = library;
    std::string relative = registered;
    const std::string folded = vcl::LowerCase(registered), foldedApp = vcl::LowerCase(app);
    // The search ignores letter case: "c:\hall\g\x.dll" with the program folder "C:\Hall\" leaves
    // "g\x.dll". The position found in the folded text is used in the unfolded one, so folding
    // must keep the length. When the folder does not occur, the whole path is recorded.
    if (const size_t at = folded.find(foldedApp); at != std::string::npos)
        relative.erase(at, app.size());
    // GetInstalledGameVersion later compares this entry with the registered path, and answers -2
    // when they differ.
    FastRestoreMgr().SetGameDllPath(FGameKey, relative, digest);
    return true;
}

void TUpdateGameModule::ReportInstall()
{
    uint32_t userId = 0;
    // Each link is tested because any of them may be null; the report then carries user id 0.
    if (zu::NetManager && zu::NetManager->Business && zu::NetManager->Business->SelfInfo)
        userId = zu::NetManager->Business->SelfInfo->GetUserID();
    StartStatsReporter({"downgame", std::to_string(userId), FGameKey, FGameName});
}

void TUpdateGameModule::StepDone()
{
    // Stopped first, so that this step runs once and no tick comes in while the plug-in is being
    // registered.
    ExecuteTimer->SetEnabled(false);
    if (!FPackages.empty() && !RegisterPlugin()) {
        Fail(UpdateCheckFailedText);
        // Called directly because the timer is already off and no tick would bring it.
        StepFailed();
        return;
    }
    Report(100, 100);
    maker::RnvMarkRefreshing(0);
    // A run without packages still reports its end, but counts as no install: no statistics and no
    // OnInstalled.
    if (FPackages.empty())
        return;
    // Reported before OnInstalled, which comes last, so this step does nothing more once the
    // caller's handler has run.
    ReportInstall();
    // The game is registered and listed now: the caller may open it.
    if (OnInstalled)
        OnInstalled(this);
}

void TUpdateGameModule::StepFailed()
{
    ExecuteTimer->SetEnabled(false);
    maker::RnvMarkRefreshing(0);
    // An unpacker may have reported an error without reporting its finish and so still count as
    // running; its report channel is closed here.
    if (FEngine.UnpackerRunning())
        FEngine.Host().CloseChannel();
}
