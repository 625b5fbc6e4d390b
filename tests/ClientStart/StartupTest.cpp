// The client's start-up and shut-down in this process, against the local
// platform server: what exists after each step, the refused start while
// another instance updates, the quit from each entry point, the unpacker's
// reports through their channel only, and nothing left running afterwards.
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BackMainFrm.h"
#include "ClientUtils.h"
#include "FilterWordDM.h"
#include "FakeClock.h"
#include "HallStartup.h"
#include "MsgBox.h"
#include "HvConfigMgr.h"
#include "PlatformServer.h"
#include "PlatformServerDemo.h"
#include "Pump.h"
#include "SysDM.h"
#include "TestUtil.h"
#include "UiReset.h"
#include "ZnNetManager.h"
#include "ZuPubUtils.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"
#include "win/WinDialogs.h"
#include "win/WinFiles.h"
#include "win/WinSession.h"

namespace {

namespace fs = std::filesystem;

int CountEntries(const char *Folder)
{
    int n = 0;
    if (DIR *d = ::opendir(Folder)) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

// What the roster holds now for this installation (decimal handles).
std::string RosterText()
{
    char buffer[maker::RnvHostWindowsBufferSize];
    uint16_t length = 0;
    if (maker::RnvGetHostWindows(buffer, sizeof buffer, length) != maker::rnvOk)
        return "?";
    return std::string(buffer, length);
}

// One run of the client, on an application re-armed after the last one
// (a process runs the client once; this suite runs it many times).
int RunOnce(const TStartupHooks &Hooks)
{
    vcl::Application->Reset();
    return RunGameHall(Hooks);
}

// A copy of the demo installation whose server list names the platform
// server this fixture runs in-process on free loopback ports.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::ResetUiThread();
        Server.Start(0, 0);
        kit::InstallDemoScript(Server, kit::LoadDemoData(GH_PLATFORM_SERVER_DEMO));
        Install = Dir.Path() + "/install";
        fs::copy(GH_DEMO_INSTALL_DIR, Install, fs::copy_options::recursive);
        const std::string entry = "Local=127.0.0.1:" + std::to_string(Server.UdpPort()) + ":" +
                                  std::to_string(Server.TcpPort()) + "\r\n";
        std::ofstream(Install + "/ServerList.ini", std::ios::trunc)
            << "[Login]\r\n" << entry << "[GameList]\r\n" << entry << "[Bulletin]\r\n" << entry;
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Install));
        UpdatingInstanceMessage = [this](const std::string &Text) { Messages.push_back(Text); };
    }
    void TearDown() override
    {
        UpdatingInstanceMessage = nullptr;
        maker::RnvReset();
        win::SetInstallDir(FOldDir);
        Server.Stop();
        kit::ResetUiThread();
        vcl::Application->Reset();
        Quitting = false;
    }

    kit::TempDir Dir;
    kit::TPlatformServer Server;
    std::string Install;
    std::vector<std::string> Messages;

private:
    std::string FOldDir;
};

// One row of the table: what exists once a step has run.
struct TState
{
    bool ConfigMgrs, NetStarted, SysData, Host, Registered, FilterWords;
    int32_t Hall;
    bool operator==(const TState &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const TState &S)
{
    return Out << "{config " << S.ConfigMgrs << ", net " << S.NetStarted << ", sysdata " << S.SysData << ", host "
               << S.Host << ", registered " << S.Registered << ", filter " << S.FilterWords << ", hall " << S.Hall
               << "}";
}

TState Snapshot()
{
    const bool host = BackMainForm != nullptr;
    const std::string roster = host ? RosterText() : "";
    return {HvConfigMgr != nullptr && AgentConfigMgr != nullptr,
            zu::NetManager && zu::NetManager->Started,
            SysDataModule != nullptr,
            host,
            host && roster.find(std::to_string(BackMainForm->RosterHandle())) != std::string::npos,
            FilterWordModule != nullptr,
            HallVersion};
}

TEST_F(StartupTest, EachStepInItsOrderAndNothingLeftAfterwards)
{
    ASSERT_EQ(maker::WriteVersionFile(win::FromNativePath(Install + "/LobbyStamp.dll"), 0x00030002, 5), maker::qltOk);
    // A first run makes what lives as long as the process (the signal pipe
    // of the session bridge, caches); the second must leave nothing behind.
    TStartupHooks first;
    first.RunLoginGate = [] { return false; };
    RunOnce(first);
    maker::RnvReset();
    const int threadsBefore = CountEntries("/proc/self/task");
    const int filesBefore = CountEntries("/proc/self/fd");

    std::vector<std::pair<TStartupStep, TState>> rows;
    TStartupHooks hooks;
    hooks.OnStep = [&](TStartupStep S) { rows.emplace_back(S, Snapshot()); };
    bool gateRan = false, hostHidden = false;
    hooks.RunLoginGate = [&] {
        gateRan = true;
        hostHidden = !BackMainForm->Visible() && vcl::Application->MainForm() == BackMainForm;
        return true;
    };
    hooks.CreateMainForms = [&] {
        // The main window's exit: the quit routine, from the message loop.
        vcl::TThread::ForceQueue(nullptr, [] { QuitApplication(); });
    };
    EXPECT_EQ(RunOnce(hooks), 0);
    EXPECT_TRUE(gateRan);
    EXPECT_TRUE(hostHidden);
    EXPECT_EQ(HallVersion, 0x00030002);
    EXPECT_EQ(UnpackerVersion, 5);
    EXPECT_TRUE(Quitting);

    using S = TStartupStep;
    const std::vector<std::pair<TStartupStep, TState>> want = {
        {S::ModulesInitialised, {true, false, false, false, false, false, 0x00030002}},
        {S::ApplicationInitialised, {true, false, false, false, false, false, 0x00030002}},
        {S::VersionRead, {true, false, false, false, false, false, 0x00030002}},
        {S::StartupFormsCreated, {true, true, true, true, true, false, 0x00030002}},
        {S::LoginFormsCreated, {true, true, true, true, true, true, 0x00030002}},
        {S::LoginGatePassed, {true, true, true, true, true, true, 0x00030002}},
        {S::MainFormsCreated, {true, true, true, true, true, true, 0x00030002}},
        {S::MessageLoopEnded, {true, true, true, true, true, true, 0x00030002}},
        {S::FormsDestroyed, {true, false, false, false, false, false, 0x00030002}},
        {S::ModulesFinalised, {false, false, false, false, false, false, 0x00030002}},
    };
    // The version is read at its step; rows before it saw what an earlier
    // run left, so only from the version step on is it compared.
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, want[i].first) << i;
        TState got = rows[i].second;
        if (i < 2)
            got.Hall = want[i].second.Hall;
        EXPECT_EQ(got, want[i].second) << StartupStepName(want[i].first);
    }

    // Nothing left: no network manager, no workers, no open sockets or
    // files, no windows, the session signals handed back.
    EXPECT_EQ(zu::NetManager, nullptr);
    EXPECT_EQ(BackMainForm, nullptr);
    EXPECT_EQ(SysDataModule, nullptr);
    EXPECT_EQ(vcl::Application->MainForm(), nullptr);
    EXPECT_TRUE(kit::WaitUntil([&] { return CountEntries("/proc/self/task") <= threadsBefore; }));
    EXPECT_EQ(CountEntries("/proc/self/fd"), filesBefore);
    struct sigaction now{};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A process that registered as a running client of the installation, and
// marks the installation as updating when told; it lives until released.
class OtherInstance
{
public:
    OtherInstance(const std::string &Home, const std::string &Tag, bool Updating)
    {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            maker::RnvSetHome(Home.data(), static_cast<int32_t>(Home.size()));
            maker::RnvSetTag(Tag.data(), static_cast<int32_t>(Tag.size()));
            maker::RnvOpenRoster();
            const std::string own = std::to_string((uint64_t(::getpid()) << 32) | 0x10001u);
            maker::RnvPutHostWindows(own.data(), static_cast<int32_t>(own.size()));
            maker::RnvMarkRefreshing(Updating ? 1 : 0);
            char byte = 1;
            [[maybe_unused]] ssize_t w = ::write(ready[1], &byte, 1);
            [[maybe_unused]] ssize_t r = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        FRelease = release[1];
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }
    ~OtherInstance()
    {
        ::close(FRelease);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }

private:
    pid_t FPid = -1;
    int FRelease = -1;
};

TEST_F(StartupTest, AStartWhileAnotherInstanceUpdatesIsRefused)
{
    const std::string home = zu::GetAppDir();
    struct
    {
        bool Updating;
        bool Refused;
    } const cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        Messages.clear();
        OtherInstance other(home, "GameHall", c.Updating); // the demo's registry name
        std::vector<TStartupStep> steps;
        bool gateRan = false;
        TStartupHooks hooks;
        hooks.OnStep = [&](TStartupStep S) { steps.push_back(S); };
        hooks.RunLoginGate = [&] {
            gateRan = true;
            return false; // then the login gate's failure ends the run
        };
        EXPECT_EQ(RunOnce(hooks), 0);
        EXPECT_TRUE(Quitting);
        EXPECT_EQ(gateRan, !c.Refused) << c.Updating;
        if (c.Refused) {
            EXPECT_EQ(Messages, std::vector<std::string>{UpdatingInstanceText});
            EXPECT_EQ(steps, (std::vector<TStartupStep>{TStartupStep::ModulesInitialised,
                                                        TStartupStep::ApplicationInitialised,
                                                        TStartupStep::VersionRead,
                                                        TStartupStep::StartupFormsCreated,
                                                        TStartupStep::FormsDestroyed,
                                                        TStartupStep::ModulesFinalised}));
        } else {
            EXPECT_TRUE(Messages.empty());
            EXPECT_EQ(std::count(steps.begin(), steps.end(), TStartupStep::MessageLoopEnded), 1);
        }
        maker::RnvReset();
    }
}

// The real information box: it closes itself after five seconds (on the
// fake clock) and the start ends without the log-in.
TEST_F(StartupTest, TheUpdatingMessageClosesItselfAfterFiveSeconds)
{
    UpdatingInstanceMessage = nullptr;
    kit::FakeClock clock;
    OtherInstance other(zu::GetAppDir(), "GameHall", true);
    std::vector<std::string> captions, texts;
    const vcl::TIdleEvent onIdle = [&](vcl::TObject *, bool &Done) {
        bool boxUp = false;
        for (int i = 0; i < vcl::Screen->FormCount(); ++i)
            if (auto *box = dynamic_cast<TMessageForm *>(vcl::Screen->Forms(i))) {
                boxUp = true;
                if (captions.empty() || captions.back() != box->Caption())
                    captions.push_back(box->Caption());
                if (texts.empty())
                    texts.push_back(box->Message->Caption());
            }
        clock.Advance(250);
        // Nothing wakes an idle loop when only the fake clock moves: while
        // the box counts down, the next idle call comes at once.
        if (boxUp)
            Done = false;
    };
    bool gateRan = false;
    TStartupHooks hooks;
    hooks.OnStep = [&](TStartupStep S) {
        if (S == TStartupStep::VersionRead)
            vcl::Application->OnIdle = onIdle; // the box comes up in the next step
    };
    hooks.RunLoginGate = [&] {
        gateRan = true;
        return false;
    };
    EXPECT_EQ(RunOnce(hooks), 0);
    vcl::Application->OnIdle = nullptr;
    EXPECT_FALSE(gateRan);
    EXPECT_EQ(texts, std::vector<std::string>{UpdatingInstanceText});
    EXPECT_EQ(captions, (std::vector<std::string>{"提示信息(5)", "提示信息(4)", "提示信息(3)", "提示信息(2)",
                                                  "提示信息(1)"}));
}

// The quit from each entry point ends the run in order.
TEST_F(StartupTest, QuitFromEachEntryPoint)
{
    enum class TEntry { Menu, SigTerm, SigHup, UnpackerQuit };
    for (TEntry entry : {TEntry::Menu, TEntry::SigTerm, TEntry::SigHup, TEntry::UnpackerQuit}) {
        SCOPED_TRACE(static_cast<int>(entry));
        std::vector<TStartupStep> steps;
        TStartupHooks hooks;
        hooks.OnStep = [&](TStartupStep S) { steps.push_back(S); };
        int childEnd = -1;
        switch (entry) {
        case TEntry::Menu:
            hooks.RunLoginGate = [] { return true; };
            hooks.CreateMainForms = [] { vcl::TThread::ForceQueue(nullptr, [] { QuitApplication(); }); };
            break;
        case TEntry::SigTerm:
        case TEntry::SigHup:
            // The client's first window is on screen (the default gate) when
            // the session ends.
            hooks.CreateLoginForms = [entry] {
                vcl::TThread::ForceQueue(nullptr,
                                         [entry] { ::kill(::getpid(), entry == TEntry::SigTerm ? SIGTERM : SIGHUP); });
            };
            break;
        case TEntry::UnpackerQuit:
            hooks.RunLoginGate = [&] {
                childEnd = BackMainForm->OpenUnpackerChannel();
                unsigned char report[TUnpackerChannel::ReportSize];
                TUnpackerChannel::EncodeReport(WM_UNPACKER_QUIT, 0, 0, report);
                EXPECT_EQ(::send(childEnd, report, sizeof report, 0), static_cast<ssize_t>(sizeof report));
                // The gate's dialog is modal while the update runs.
                EXPECT_TRUE(kit::PumpUntil([] {
                    vcl::Application->ProcessMessages();
                    return Quitting;
                }));
                return false;
            };
            break;
        }
        EXPECT_EQ(RunOnce(hooks), 0);
        win::MSG left;
        EXPECT_FALSE(win::PeekMessageA(&left, nullptr, win::WM_QUIT, win::WM_QUIT, win::PM_NOREMOVE));
        EXPECT_TRUE(Quitting);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), TStartupStep::ModulesFinalised);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), TStartupStep::MessageLoopEnded), 1);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), TStartupStep::MainFormsCreated), entry == TEntry::Menu ? 1 : 0);
        // A signal came in as the end of the session, through the bridge.
        const bool bySignal = entry == TEntry::SigTerm || entry == TEntry::SigHup;
        EXPECT_EQ(win::SessionEndPosts(), bySignal ? 1 : 0);
        maker::RnvReset();
    }
}

// A start that cannot go on ends with exit code 1, but never silently: its
// reason shows in the platform's own message box (the skin may be what is
// broken), and the run still ends in order.
TEST_F(StartupTest, AFailedStartShowsItsReasonInAPlainMessageBoxFirst)
{
    const std::string skin = Install + "/Skin/DefaultSkin.skn";
    const std::string good = kit::ReadAll(skin);
    ASSERT_GT(good.size(), 64u);
    const auto writeSkin = [&](const std::string &Bytes) {
        std::ofstream(skin, std::ios::binary | std::ios::trunc) << Bytes;
    };
    std::string random(4096, '\0');
    uint32_t seed = 12345;
    for (char &c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    struct TCase
    {
        const char *What;
        std::function<void()> Prepare;
        bool MainFormsFail;
    } cases[] = {
        {"truncated skin", [&] { writeSkin(good.substr(0, good.size() / 2)); }, false},
        {"empty skin", [&] { writeSkin(""); }, false},
        {"random skin", [&] { writeSkin(random); }, false},
        {"missing skin", [&] { ::unlink(skin.c_str()); }, false},
        {"main window", [&] { writeSkin(good); }, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        c.Prepare();
        std::vector<win::TDialogScript> boxes;
        win::SetDialogHook([&](win::TDialogScript &Script) {
            boxes.push_back(Script);
            Script.Result = win::IDOK;
            return true;
        });
        std::vector<TStartupStep> steps;
        TStartupHooks hooks;
        hooks.OnStep = [&](TStartupStep S) { steps.push_back(S); };
        bool gate = false;
        hooks.RunLoginGate = [&] {
            gate = true;
            return true;
        };
        hooks.CreateMainForms = [&] {
            if (c.MainFormsFail)
                throw vcl::Exception("主窗口无法创建");
            QuitApplication();
        };
        const int code = RunOnce(hooks);
        win::SetDialogHook(nullptr);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(gate, c.MainFormsFail) << "the log-in runs only after a sound start";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, win::dkMessageBox);
        EXPECT_FALSE(boxes[0].Text.empty());
        if (c.MainFormsFail) {
            EXPECT_EQ(boxes[0].Text, "主窗口无法创建");
        }
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), TStartupStep::ModulesFinalised);
        maker::RnvReset();
    }
}

// The unpacker's reports count only through the channel opened for it; the
// same messages posted to the host window do nothing.
TEST_F(StartupTest, UnpackerReportsOnlyThroughTheirChannel)
{
    std::vector<std::string> events;
    TStartupHooks hooks;
    hooks.RunLoginGate = [&] {
        BackMainForm->OnUpdateProgress = [&](int32_t Error, int32_t Param, int32_t Position, int32_t Phase,
                                             bool Finished) {
            events.push_back(std::to_string(Error) + " " + std::to_string(Param) + " " + std::to_string(Position) +
                             " " + std::to_string(Phase) + (Finished ? " done" : ""));
        };
        for (uint32_t msg = WM_UNPACKER_QUIT; msg <= WM_UNPACKER_FINISHED; ++msg)
            win::PostMessageA(BackMainForm->Handle(), msg, 7, 9);
        vcl::Application->ProcessMessages();
        EXPECT_FALSE(Quitting);
        EXPECT_TRUE(events.empty());

        const int childEnd = BackMainForm->OpenUnpackerChannel();
        EXPECT_GE(childEnd, 0);
        struct
        {
            uint32_t Msg;
            int32_t W, L;
        } const reports[] = {{WM_UNPACKER_PROGRESS, 40, 100},
                             {WM_UNPACKER_PROGRESS_PHASE1, 3, 10},
                             {0x400, 1, 1}, // not a report of the unpacker
                             {WM_UNPACKER_ERROR, 12, -5},
                             {WM_UNPACKER_FINISHED, 1, 2}};
        for (const auto &r : reports) {
            unsigned char bytes[TUnpackerChannel::ReportSize];
            TUnpackerChannel::EncodeReport(r.Msg, r.W, r.L, bytes);
            EXPECT_EQ(::send(childEnd, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
        }
        EXPECT_EQ(::send(childEnd, "short", 5, 0), 5); // a cut report
        EXPECT_TRUE(kit::PumpUntil([&] { return events.size() >= 4; }));
        EXPECT_TRUE(kit::WaitUntil([&] { return BackMainForm->UnpackerChannel().Dropped() == 2; }));
        BackMainForm->CloseUnpackerChannel();
        return false;
    };
    EXPECT_EQ(RunOnce(hooks), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"0 40 100 0", "0 3 10 1", "-5 12 0 0", "0 0 0 0 done"}));
}

TEST_F(StartupTest, LoginBroadcastShowsOncePerMessageOfTheCurrentSession)
{
    std::vector<std::string> shown;
    std::vector<uint32_t> counts;
    BroadcastNotifyHandler = [&](const std::string &Text) { shown.push_back(Text); };
    ServerOnlineCountHandler = [&](uint32_t Count) { counts.push_back(Count); };
    TStartupHooks hooks;
    hooks.RunLoginGate = [&] {
        zu::NetManager->Business->LoginSessionId = 77;
        zu::THvNetEventDisper *d = BackMainForm->EventDisper();
        d->OnLoginBroadNotify(77, 0, 1, "first");
        d->OnLoginBroadNotify(77, 0, 1, "first again");
        d->OnLoginBroadNotify(78, 0, 2, "other session");
        d->OnLoginBroadNotify(77, 0, 2, "second");
        d->OnLoginUserNumNotify(1234);
        zu::NetManager->Business->LoginSessionId = 0;
        return false;
    };
    RunOnce(hooks);
    BroadcastNotifyHandler = nullptr;
    ServerOnlineCountHandler = nullptr;
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(counts, std::vector<uint32_t>{1234});
}

TEST_F(StartupTest, VersionReadGivesZeroWhenTheFileIsMissingOrDamaged)
{
    const std::string file = Install + "/LobbyStamp.dll";
    struct
    {
        const char *Name;
        std::function<void()> Make;
        int32_t Hall, Unpacker;
    } const cases[] = {
        {"valid", [&] { maker::WriteVersionFile(win::FromNativePath(file), 9, 4); }, 9, 4},
        {"missing", [&] { fs::remove(file); }, 0, 0},
        {"damaged", [&] { std::ofstream(file, std::ios::trunc) << "GHVS but not a version file"; }, 0, 0},
    };
    for (const auto &c : cases) {
        c.Make();
        int32_t unpacker = -7, hall = -7; // what memory held before
        ReadVersionInfo(unpacker, hall);
        EXPECT_EQ(hall, c.Hall) << c.Name;
        EXPECT_EQ(unpacker, c.Unpacker) << c.Name;
    }
}

} // namespace
