/*
 * Drives an update as a state machine: a tick of ExecuteTimer looks for a stalled download and
 * then runs the one step that FState selects. States 1 to 7 read the installed versions, fetch the
 * list and its signature, decide, fetch and install the unpacker, fetch the packages and run the
 * unpacker; 8 and 9 end the run as done or failed. Inside a download state the engine's Step()
 * tells whether to start, wait, go on or fail, so it is put back to dsIdle before the next
 * download state. Initialize has to come before Start, because it creates the worker and prepares
 * the download folder.
 */
#include "UpdateDM.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientUtils.h"
#include "HallStartup.h"
#include "ZuPubUtils.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdateSign.h"
#include "win/WinFiles.h"

using namespace vcl;

TUpdateModule *UpdateModule = nullptr;

namespace {

const char *const LogName = "hall update";

} // namespace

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
    // A missing Sha256 entry reads as an empty text and fails here, so a list without digests is
    // invalid. A missing Md5 shows only when StepInstallUnpacker compares it.
    Valid = Valid && IsSha256Hex(UnpackVersion.Sha256) && IsSha256Hex(FullVersion.Sha256);
    // ReadStepEntries stands left of && so that it runs even when an earlier check has failed.
    Valid = ReadStepEntries(*this, "VersionList", OldVersionCount, OldVersions) && Valid;
    return Valid;
}

TUpdateFileVerDataAry BuildPackageList(const TUpdateSrcipt &Script, int32_t Installed)
{
    return BuildStepPackageList(Script.FullVersion, Script.OldVersions, Installed);
}

// ---------------------------------------------------------------- module

TUpdateModule::TUpdateModule(vcl::TComponent *AOwner)
    : TComponent(AOwner), ExecuteTimer(new TTimer(this)), DelayTimer(new TTimer(this)),
      FScript(std::make_unique<TUpdateSrcipt>()), FEngine(EngineSettings(), UnpackerHost, FState, OnProgress)
{
    SetName("UpdateModule");
    ExecuteTimer->SetEnabled(false);
    ExecuteTimer->SetInterval(100);
    ExecuteTimer->SetOnTimer([this](TObject *Sender) { ExecuteTimerTimer(Sender); });
    DelayTimer->SetEnabled(false);
    DelayTimer->SetInterval(300);
    DelayTimer->SetOnTimer([this](TObject *Sender) { DelayTimerTimer(Sender); });
    HttpOptions.Agent = "OrlimClient.exe";
    FEngine.OnFail = [this](const std::string &Message) { Fail(Message); };
    if (!UpdateModule)
        UpdateModule = this;
}

TUpdateEngine::TSettings TUpdateModule::EngineSettings()
{
    // No count in the unpacker's reports: the login dialog shows its texts.
    return {.LogName = LogName,
            .InstallType = 0,
            .UnpackerPercentOf = 0,
            .StopLog = "the unpacker did not finish in time; stopped"};
}

TUpdateModule::~TUpdateModule()
{
    if (UpdateModule == this)
        UpdateModule = nullptr;
    // A finished unpacker may still be waiting to start the hall again;
    // only one that never finished loses its channel here.
    FEngine.Unprepare(FEngine.UnpackerFinished());
    // The worker is stopped before the file is closed, because its sink may still be writing
    // through that file.
    FEngine.EndWorker();
    FEngine.ReleaseFile();
}

// Can be run again: StartWorker keeps a worker that exists, and Prepare installs its handler once.
// UnpackerHost has to be set by now, since Prepare asks the engine for its host.
void TUpdateModule::Initialize()
{
    FEngine.StartWorker(HttpOptions);
    FEngine.Prepare(
        [this](int32_t E, int32_t P, int32_t Pos, int32_t Ph, bool F) { UnpackerProgress(E, P, Pos, Ph, F); });
    FEngine.SetStep(TUpdateEngine::dsIdle);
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

// Logs before SetState(9), as the log names the state that failed. The timer keeps running and the
// next tick's StepFailed cleans up; a step that calls this must not set another state afterwards,
// or the failure would be overwritten.
void TUpdateModule::Fail(const std::string &Message)
{
    FEngine.Log(std::string("failed in state ") + std::to_string(FState));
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

// With the limit of 60000 ms, a download last active at tick count 10000 is given up once the
// count reaches 70000. The engine is then at dsFailed, so the step that runs in the same timer
// tick reports the failure.
void TUpdateModule::CheckStall()
{
    if (FState < 2 || FState > 6 || !FEngine.Stalled(StallTimeoutMs))
        return;
    FEngine.Log("a download received nothing for too long");
    // The run ends here; no download follows.
    FEngine.AbandonDownload();
}

void TUpdateModule::StepBegin()
{
    Report();
    // Taken back with 0 by StepDone or StepFailed, whichever ends the run.
    maker::RnvMarkRefreshing(1);
    ReadVersionInfo(FUnpackerVersion, FHallVersion);
    if (!win::FileExists(zu::GetAppDir() + UnpackerFileName))
        FUnpackerVersion = 0;
    FListUrl = GetUrl("Upgrade");
    // An install that an earlier unpacker left half done is finished or
    // rolled back before anything is decided from the installed files.
    if (FEngine.RecoverInterruptedInstall())
        ReadVersionInfo(FUnpackerVersion, FHallVersion);
    SetState(2);
}

// Passes through dsDone twice: first FListText takes the list and the signature's download begins,
// then the signature stays in the worker for StepDecide to take. FHaveList tells the two apart,
// also when a failure picks its message.
void TUpdateModule::StepFetchList()
{
    switch (FEngine.Step()) {
    case TUpdateEngine::dsIdle:
        Report();
        FHaveList = false;
        FEngine.DownloadText(FListUrl);
        break;
    case TUpdateEngine::dsFailed:
        // No list: the fetch failed. A list without its signature is a list
        // that cannot be used.
        Fail(FHaveList ? UpdateListFormatText : UpdateListFetchFailedText);
        break;
    case TUpdateEngine::dsDone:
        if (!FHaveList) {
            FListText = FEngine.Worker()->TakeData();
            FHaveList = true;
            FEngine.DownloadText(FListUrl + ".sig");
            break;
        }
        SetState(3);
        FEngine.SetStep(TUpdateEngine::dsIdle);
        break;
    default:
        break;
    }
}

// The signature is checked over the raw text before parsing, so no field of an unsigned list is
// used. Example with hall 10 installed and 12 listed: unpacker 3 installed and 5 listed goes to
// state 4; 3 listed with the same digest goes to 6; 2 listed goes to 6 if the digest matches and
// fails otherwise.
void TUpdateModule::StepDecide()
{
    Report();
    const std::string signature = FEngine.Worker()->TakeData();
    if (!FEngine.VerifyListSignature(FListText, signature, "the version list's signature does not match")) {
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
    FEngine.SetPackages(UpdatePackagesOf(FPackages));
    const std::string Unpacker = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    // A list older than what is installed (an old signed list served
    // again) never brings an older unpacker back; its hall versions are
    // below the installed one too, so it installs nothing. Its digest cannot
    // vouch for the installed unpacker, newer or damaged alike: unless the
    // file is the one it lists, none of its packages runs with it. A current
    // list checks the file again and fetches a damaged one.
    const bool OlderUnpacker = FUnpackerVersion > 0 && FScript->UnpackVersion.Version < FUnpackerVersion;
    if (OlderUnpacker)
        FEngine.Log("the list's unpacker is older than the installed one; kept");
    if (OlderUnpacker) {
        if (FHallVersion >= FScript->FullVersion.Version) {
            SetState(8);
        } else if (maker::SameSha256(maker::Sha256FileHex(Unpacker), FScript->UnpackVersion.Sha256)) {
            SetState(6);
        } else {
            FEngine.Log("the installed unpacker is not the list's; no package runs with it");
            Fail(UpdateCheckFailedText);
            return;
        }
    } else if (FUnpackerVersion < FScript->UnpackVersion.Version) {
        SetState(4);
    } else if (!maker::SameSha256(maker::Sha256FileHex(Unpacker), FScript->UnpackVersion.Sha256)) {
        // With a positive installed version, this branch means equal version numbers but a
        // different digest, so the unpacker is fetched again.
        FUnpackerVersion = 0;
        SetState(4);
    } else if (FHallVersion >= FScript->FullVersion.Version) {
        SetState(8);
    } else {
        SetState(6);
    }
    FEngine.SetStep(TUpdateEngine::dsIdle);
}

void TUpdateModule::StepFetchUnpacker()
{
    switch (FEngine.Step()) {
    case TUpdateEngine::dsIdle:
        Report();
        if (!FEngine.StartFileDownload(UnpackerFileName, FScript->UnpackVersion.DownLoadUrl))
            Fail(UpdateWriteFailedText);
        break;
    case TUpdateEngine::dsFailed:
        FEngine.ReleaseFile();
        Fail(UpdateUnpackerFetchFailedText);
        break;
    case TUpdateEngine::dsDone:
        // Closing the file writes out what stdio still buffers; the digests in the next state
        // could otherwise be taken from a short file.
        FEngine.ReleaseFile();
        SetState(5);
        FEngine.SetStep(TUpdateEngine::dsIdle);
        break;
    default:
        break;
    }
}

void TUpdateModule::StepInstallUnpacker()
{
    Report();
    const std::string downloaded = FEngine.DownloadDirNative() + "/" + UnpackerFileName;
    const std::string md5 = FEngine.Md5FileHex(FEngine.DownloadDir() + UnpackerFileName);
    if (md5.empty() || !SameTextAscii(md5, FScript->UnpackVersion.Md5) ||
        !maker::SameSha256(maker::Sha256FileHex(downloaded), FScript->UnpackVersion.Sha256)) {
        Fail(UpdateCheckFailedText);
        return;
    }
    // A new file renamed over the old: the unpacker in place is always whole.
    const std::string Target = win::ResolvePath(zu::GetAppDir() + UnpackerFileName);
    const std::string Temp = Target + ".new";
    bool Copied = false;
    {
        std::error_code Ec;
        // copy_file without an overwrite option fails on an existing target, so a leftover from an
        // earlier try goes first. The download was created with mode 0600 and its copy would not
        // be executable, hence the chmod.
        std::filesystem::remove(Temp, Ec);
        Copied = std::filesystem::copy_file(downloaded, Temp, Ec) && !Ec;
        if (Copied) {
            ::chmod(Temp.c_str(), 0755);
            int Fd = ::open(Temp.c_str(), O_RDONLY | O_CLOEXEC);
            // The data is flushed to disk before the rename, so that a crash does not leave the
            // final name on a file whose contents were not written yet.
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
    // R carries the first result that is not qltOk past the remaining calls. A version that cannot
    // be stored is logged and the run goes on, since the unpacker itself is already in place.
    int32_t R = maker::QltBind(Key1.c_str(), static_cast<int32_t>(Key1.size() * 2), Stamp.c_str(),
                               static_cast<int32_t>(Stamp.size()));
    if (R == maker::qltOk)
        R = maker::QltReadB(Key2.c_str(), static_cast<int32_t>(Key2.size() * 2), maker::qltModeSet, Version);
    if (R == maker::qltOk)
        R = maker::QltWriteB(Key2.c_str(), static_cast<int32_t>(Key2.size() * 2));
    if (R != maker::qltOk)
        FEngine.Log("the unpacker's version could not be stored (" + std::to_string(R) + ")");
    FUnpackerVersion = FScript->UnpackVersion.Version;
    SetState(6);
    FEngine.SetStep(TUpdateEngine::dsIdle);
}

void TUpdateModule::StepFetchPackages()
{
    // FetchPackages indexes the package list without a check of its own, so an empty list must not
    // reach it.
    if (FEngine.PackageCount() == 0) {
        SetState(8);
        return;
    }
    // Failed needs no branch: the engine has then called Fail through OnFail, and FState is
    // already 9.
    if (FEngine.FetchPackages() == TUpdateEngine::TRun::Done)
        SetState(7);
}

void TUpdateModule::StepRunUnpacker()
{
    if (FEngine.PackageCount() == 0) {
        SetState(8);
        return;
    }
    std::vector<std::string> extra;
    if (RestartHall)
        extra.push_back("Restart:1");
    if (FEngine.RunUnpacker(extra) == TUpdateEngine::TRun::Done)
        SetState(8);
}

// The engine returns true just for an error. A finished report returns false, and the change to
// state 8 is left to the next tick of StepRunUnpacker.
void TUpdateModule::UnpackerProgress(int32_t ErrorCode, int32_t, int32_t Position, int32_t Phase, bool Finished)
{
    if (FState != 7 || !FEngine.UnpackerReport(ErrorCode, Position, Phase, Finished))
        return;
    SetState(9);
    if (OnProgress)
        OnProgress(9, 0, 0, -1, UpdateUnpackerErrorText(ErrorCode));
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

// Sends no report, because whoever set state 9 has already sent the message. An unpacker that has
// not finished loses its channel, so its later reports no longer arrive.
void TUpdateModule::StepFailed()
{
    ExecuteTimer->SetEnabled(false);
    if (FEnded)
        return;
    FEnded = true;
    maker::RnvMarkRefreshing(0);
    if (!FEngine.UnpackerFinished())
        FEngine.Host().CloseChannel();
}
