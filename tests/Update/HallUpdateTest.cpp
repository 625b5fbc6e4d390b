// The hall's self-update end to end: a signed site on the demo web server
// (a free loopback port), a copy of the demo installation, the real
// unpacker, and the update module driven tick by tick on a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BackMainFrm.h"
#include "DemoWebServer.h"
#include "FakeClock.h"
#include "HttpServer.h"
#include "LoginFrm.h"
#include "Pump.h"
#include "UnpackerChannel.h"
#include "UnpackerTestHost.h"
#include "UpdateDM.h"
#include "UpdateFixture.h"
#include "UpdateSite.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "vcl/Thread.h"
#include "win/WinFiles.h"

namespace {

using namespace updatetest;

struct TProgress
{
    uint8_t State;
    int32_t Position, Size, Code;
    std::string Message;
};

class HallUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(maker::GenerateUpdateKeyPair(Private, Public));
        Install = Tmp.File("hall");
        Site = Tmp.File("site");
        std::filesystem::copy(GH_DEMO_INSTALL_DIR, Install, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Site);
        std::string Error;
        ASSERT_TRUE(Server.Start(0, Error)) << Error;
        Base = "http://127.0.0.1:" + std::to_string(Server.Port()) + "/hall/";
        UnpackerBytes = ReadFile(GH_PALLOR_EXE);
        ASSERT_FALSE(UnpackerBytes.empty());

        // The demo installation: hall version 1 with the current unpacker,
        // and the test's own key and site.
        WriteFile(Install + "/a.txt", "hall 1");
        WriteFile(Install + "/bin/GameHall", "program 1", 0755);
        WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(1, 1));
        WriteFile(Install + "/Pallor", UnpackerBytes, 0755);
        WriteFile(Install + "/UpdateKey.pub", maker::BytesToHex(Public) + "\n");
        SetUpgradeUrl(Base + "Upgrade.ini");
        win::SetInstallDir(Install + "/");

        // The site: hall version 2, a step package from 1 and a full package.
        Step1 = maker::BuildPackage({{"a.txt", 0644, "hall 2"}, {"bin/GameHall", 0755, "program 2"}},
                                    {{"LobbyStamp.dll", 2}});
        Full = maker::BuildPackage({{"a.txt", 0644, "hall 2 full"}, {"bin/GameHall", 0755, "program 2"}},
                                   {{"LobbyStamp.dll", 2}});
        List.Unpacker = {1, Base + "Pallor", UnpackerBytes};
        List.Full = {2, Base + "Full.upd", Full};
        List.Steps = {{1, Base + "Step1.upd", Step1}};
        PublishFiles();
        PublishList();
    }

    void TearDown() override
    {
        Module.reset();
        Server.Stop();
        maker::RnvReset();
        maker::QltReset();
    }

    void SetUpgradeUrl(const std::string &Url)
    {
        std::string Table = ReadFile(Install + "/Urls.ini");
        const std::string Demo = "http://127.0.0.1:18080/update/Upgrade.ini";
        const size_t At = Table.find(Demo);
        ASSERT_NE(At, std::string::npos);
        WriteFile(Install + "/Urls.ini", Table.replace(At, Demo.size(), Url));
    }

    void PublishFiles()
    {
        WriteFile(Site + "/hall/Pallor", UnpackerBytes);
        WriteFile(Site + "/hall/Step1.upd", Step1);
        WriteFile(Site + "/hall/Full.upd", Full);
    }

    void PublishList(const std::string &Key = {})
    {
        ASSERT_TRUE(updatesite::WriteSigned(Site + "/hall/Upgrade.ini", List.Text(), Key.empty() ? Private : Key));
    }

    // Runs the module until it is done or failed (and, when done after an
    // install, until the unpacker's quit arrived).
    // A new module on the test's host, its progress recorded, started.
    void StartModule()
    {
        Module = std::make_unique<TUpdateModule>(nullptr);
        Module->UnpackerHost = &Host;
        Module->RestartHall = false;
        Module->OnProgress = [this](uint8_t S, int32_t P, int32_t Z, int32_t C, const std::string &M) {
            Progress.push_back({S, P, Z, C, M});
        };
        Module->Initialize();
        Module->Start();
    }
    uint8_t Run(bool WaitForQuit = false)
    {
        StartModule();
        EXPECT_TRUE(kit::PumpUntil([&] {
            Module->ExecuteTimerTimer(nullptr);
            uint8_t S = Module->State();
            return (S == 8 && Module->Ended() && (!WaitForQuit || Host.Quits > 0)) || S == 9;
        }));
        return Module->State();
    }

    std::string LastMessage() const { return Progress.empty() ? std::string() : Progress.back().Message; }
    bool SawState(uint8_t S) const
    {
        for (const auto &P : Progress)
            if (P.State == S)
                return true;
        return false;
    }
    uint32_t HallVersion()
    {
        uint32_t First = 0, Second = 0;
        maker::ReadVersionFile(Install + "/LobbyStamp.dll", First, Second);
        return First;
    }
    uint32_t UnpackerVersion()
    {
        uint32_t First = 0, Second = 0;
        maker::ReadVersionFile(Install + "/LobbyStamp.dll", First, Second);
        return Second;
    }

    kit::FakeClock Clock;
    kit::TempDir Tmp;
    std::string Install, Site, Base, Private, Public, UnpackerBytes, Step1, Full;
    updatesite::THallList List;
    demo::TDemoWebServer Server{Tmp.File("site")};
    TTestHost Host;
    std::unique_ptr<TUpdateModule> Module;
    std::vector<TProgress> Progress;
};

TEST_F(HallUpdateTest, StepUpdateFromOneToTwo)
{
    EXPECT_EQ(Run(true), 8) << kit::Utf8(LastMessage());
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 2");
    EXPECT_EQ(ReadFile(Install + "/bin/GameHall"), "program 2");
    EXPECT_EQ(ModeOf(Install + "/bin/GameHall"), 0755u);
    EXPECT_EQ(HallVersion(), 2u);
    EXPECT_EQ(Host.Quits, 1); // the hall is asked to quit and start again
    ASSERT_EQ(Module->Packages().size(), 1u);
    EXPECT_EQ(Module->Packages()[0].DownLoadUrl, Base + "Step1.upd");
    // The steps in order, the unpacker's own progress in state 7.
    EXPECT_TRUE(SawState(6));
    EXPECT_TRUE(SawState(7));
    EXPECT_FALSE(SawState(4)); // the unpacker in place is current
    EXPECT_EQ(Progress.back().State, 8);
}

TEST_F(HallUpdateTest, FullPackageFromVersionZero)
{
    WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(0, 1));
    EXPECT_EQ(Run(true), 8) << kit::Utf8(LastMessage());
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 2 full");
    EXPECT_EQ(HallVersion(), 2u);
    ASSERT_EQ(Module->Packages().size(), 1u);
    EXPECT_EQ(Module->Packages()[0].DownLoadUrl, Base + "Full.upd");
}

TEST_F(HallUpdateTest, UpToDateHallGoesStraightToDone)
{
    WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(2, 1));
    const auto Before = Snapshot(Install);
    EXPECT_EQ(Run(), 8) << kit::Utf8(LastMessage());
    std::vector<uint8_t> States;
    for (const auto &P : Progress)
        if (States.empty() || States.back() != P.State)
            States.push_back(P.State);
    EXPECT_EQ(States, (std::vector<uint8_t>{1, 2, 3, 8}));
    EXPECT_EQ(Snapshot(Install), Before);
    EXPECT_EQ(Host.Quits, 0);
}

// A damaged unpacker with the listed version is fetched again, checked and
// put in place whole; its version is stored.
TEST_F(HallUpdateTest, DamagedUnpackerIsFetchedAgain)
{
    WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(2, 1));
    WriteFile(Install + "/Pallor", "damaged", 0755);
    EXPECT_EQ(Run(), 8) << kit::Utf8(LastMessage());
    EXPECT_TRUE(SawState(4));
    EXPECT_TRUE(SawState(5));
    EXPECT_EQ(ReadFile(Install + "/Pallor"), UnpackerBytes);
    EXPECT_EQ(ModeOf(Install + "/Pallor"), 0755u);
    EXPECT_FALSE(std::filesystem::exists(Install + "/Pallor.new"));
}

// A newer unpacker is put in place and its version stored: the next run
// takes the installed one as current and fetches nothing.
TEST_F(HallUpdateTest, ANewerUnpackerIsInstalledAndItsVersionStored)
{
    WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(2, 1));
    List.Unpacker = {4, Base + "Pallor", UnpackerBytes};
    PublishList();
    EXPECT_EQ(Run(), 8) << kit::Utf8(LastMessage());
    EXPECT_TRUE(SawState(5));
    EXPECT_EQ(UnpackerVersion(), 4u);
    EXPECT_EQ(HallVersion(), 2u);

    Module.reset();
    Progress.clear();
    EXPECT_EQ(Run(), 8) << kit::Utf8(LastMessage());
    EXPECT_FALSE(SawState(4));
    EXPECT_EQ(UnpackerVersion(), 4u);
}

// The login dialog's status line follows each download with its bytes,
// received and in all, and never shows counts that are not yet known.
TEST_F(HallUpdateTest, TheStatusLineCountsTheBytesOfEachDownload)
{
    List.Unpacker = {2, Base + "Pallor", UnpackerBytes};
    PublishList();
    EXPECT_EQ(Run(true), 8) << kit::Utf8(LastMessage());
    std::set<std::string> Lines;
    for (const auto &P : Progress)
        if (P.State == 2 || P.State == 4 || P.State == 6) {
            const std::string Line = UpdateStatusText(P.State, P.Position, P.Size, P.Message);
            EXPECT_EQ(Line.find("(0/0)"), std::string::npos) << kit::Utf8(Line);
            Lines.insert(Line);
        }
    const std::string Package = std::to_string(Step1.size()), Unpacker = std::to_string(UnpackerBytes.size());
    for (const std::string &Expected :
         {"正在下载升级包(0/" + Package + ")...", "正在下载升级包(" + Package + "/" + Package + ")...",
          "正在下载解包程序(" + Unpacker + "/" + Unpacker + ")..."})
        EXPECT_EQ(Lines.count(Expected), 1u) << kit::Utf8(Expected);
    EXPECT_EQ(HallVersion(), 2u);
    EXPECT_EQ(UnpackerVersion(), 2u);
}

// An older list served again (validly signed) never puts its older
// unpacker in place: the installed one stays, and the hall still updates
// with it.
// An older list (its unpacker below the stored version) never brings its
// unpacker in. Its digest cannot vouch for the unpacker in place, newer or
// damaged: its packages run only when the file is the one it lists, and an
// up-to-date hall needs no unpacker at all.
TEST_F(HallUpdateTest, AnOlderListsUnpackerIsNeverInstalled)
{
    WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(1, 5));
    const std::string Older = "#!/bin/sh\necho older > older\n";
    List.Unpacker = {3, Base + "Pallor", Older};
    WriteFile(Site + "/hall/Pallor", Older);
    PublishList();
    for (const std::string &InPlace : {UnpackerBytes, std::string("damaged")}) {
        SCOPED_TRACE(InPlace == UnpackerBytes ? "a newer unpacker" : "a damaged unpacker");
        WriteFile(Install + "/Pallor", InPlace, 0755);
        Progress.clear();
        EXPECT_EQ(Run(), 9);
        EXPECT_EQ(LastMessage(), UpdateCheckFailedText);
        EXPECT_FALSE(SawState(4));
        EXPECT_FALSE(SawState(7));
        EXPECT_EQ(ReadFile(Install + "/Pallor"), InPlace);
        EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 1");
        EXPECT_EQ(Host.Quits, 0);
    }

    // Nothing to install: done, the unpacker left as it is.
    List.Full.Version = 1;
    PublishList();
    Progress.clear();
    EXPECT_EQ(Run(), 8) << kit::Utf8(LastMessage());
    EXPECT_FALSE(SawState(4));
    EXPECT_EQ(ReadFile(Install + "/Pallor"), "damaged");

    // The file is the listed one (its stored version says more): its
    // packages run with it.
    WriteFile(Install + "/Pallor", UnpackerBytes, 0755);
    List.Unpacker = {3, Base + "Pallor", UnpackerBytes};
    List.Full.Version = 2;
    PublishList();
    Progress.clear();
    EXPECT_EQ(Run(true), 8) << kit::Utf8(LastMessage());
    EXPECT_FALSE(SawState(4));
    EXPECT_EQ(ReadFile(Install + "/Pallor"), UnpackerBytes);
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 2");
}

// What must not be trusted ends the run with the step's message and leaves
// the installation exactly as it was; no unpacker runs.
TEST_F(HallUpdateTest, HostileSitesChangeNothing)
{
    std::string OtherPrivate, OtherPublic;
    ASSERT_TRUE(maker::GenerateUpdateKeyPair(OtherPrivate, OtherPublic));
    const std::string Escaping =
        maker::BuildTarGz({{maker::PackageManifestName, '0', 0644, "file " + maker::Sha256Hex("x") + " 644 ../x\n", {}},
                           {"../x", '0', 0644, "x", {}}});
    struct TCase
    {
        const char *What;
        std::function<void()> Prepare;
        std::string Message;
    } Cases[] = {
        {"missing signature", [&] { std::filesystem::remove(Site + "/hall/Upgrade.ini.sig"); }, UpdateListFormatText},
        {"signature of another key", [&] { PublishList(OtherPrivate); }, UpdateListFormatText},
        {"list changed after signing",
         [&] { WriteFile(Site + "/hall/Upgrade.ini", List.Text() + "[VersionList]\r\nVersion=3\r\n"); },
         UpdateListFormatText},
        {"no key in the installation", [&] { std::filesystem::remove(Install + "/UpdateKey.pub"); },
         UpdateListFormatText},
        {"no list", [&] { std::filesystem::remove(Site + "/hall/Upgrade.ini"); }, UpdateListFetchFailedText},
        // Read before its signature is checked: a list far beyond any real
        // one is not taken in, signed or not.
        {"list far larger than a list",
         [&] {
             ASSERT_TRUE(updatesite::WriteSigned(Site + "/hall/Upgrade.ini",
                                                 List.Text() + "\r\n;" + std::string(600 * 1024, 'x') + "\r\n",
                                                 Private));
         },
         UpdateListFetchFailedText},
        {"package digest differs",
         [&] {
             WriteFile(Site + "/hall/Step1.upd", maker::BuildPackage({{"a.txt", 0644, "evil"}}));
         },
         UpdateCheckFailedText},
        {"truncated package", [&] { WriteFile(Site + "/hall/Step1.upd", Step1.substr(0, Step1.size() / 2)); },
         UpdateCheckFailedText},
        {"package missing", [&] { std::filesystem::remove(Site + "/hall/Step1.upd"); }, UpdatePackageFetchFailedText},
        {"member leaving the folder (signed)",
         [&] {
             List.Steps[0].Bytes = Escaping;
             WriteFile(Site + "/hall/Step1.upd", Escaping);
             PublishList();
         },
         "执行更新程序出现错误!(错误代码:5)"},
        {"unpacker of another digest",
         [&] {
             List.Unpacker.Version = 2;
             PublishList();
             WriteFile(Site + "/hall/Pallor", "#!/bin/sh\necho evil > evil\n");
         },
         UpdateCheckFailedText},
    };
    const auto Before = Snapshot(Install);
    const std::set<std::string> Outside = {"hall", "site"};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        // Each case from the same good site.
        List.Unpacker = {1, Base + "Pallor", UnpackerBytes};
        List.Steps = {{1, Base + "Step1.upd", Step1}};
        PublishFiles();
        PublishList();
        std::filesystem::remove_all(Install + "/Download");
        WriteFile(Install + "/UpdateKey.pub", maker::BytesToHex(Public) + "\n");
        const auto Start = Snapshot(Install);
        C.Prepare();
        Progress.clear();
        EXPECT_EQ(Run(), 9);
        EXPECT_EQ(kit::Utf8(LastMessage()), kit::Utf8(C.Message));
        EXPECT_EQ(Progress.back().Code, -1);
        auto Now = Snapshot(Install);
        if (std::string(C.What) == "no key in the installation")
            Now[std::string("UpdateKey.pub")] = Start.at("UpdateKey.pub");
        EXPECT_EQ(Now, Before);
        EXPECT_EQ(Entries(Tmp.Path()), Outside);
        EXPECT_EQ(Host.Quits, 0);
        Module.reset();
    }
}

// A download that stalls is given up after the stall limit on the fake
// clock, not after the system's own time-outs.
TEST_F(HallUpdateTest, StalledServerFailsTheRun)
{
    kit::THttpServer Stalling;
    kit::THttpAnswer Slow;
    Slow.Body = std::string(100000, 'x');
    Slow.PieceSize = 1000;
    Slow.DelayMs = 600000; // never within the test
    Stalling.Answer("/Step1.upd", Slow);
    List.Steps = {{1, Stalling.Url("/Step1.upd"), Step1}};
    PublishList();
    const auto Before = Snapshot(Install);

    StartModule();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        // The answer's header arrived: the download has started.
        for (const auto &P : Progress)
            if (P.State == 6 && P.Size == 100000)
                return true;
        return false;
    }));
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_EQ(Module->State(), 6); // still waiting
    Clock.Advance(TUpdateModule::StallTimeoutMs + 1);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == 9;
    }));
    EXPECT_EQ(kit::Utf8(LastMessage()), kit::Utf8(UpdatePackageFetchFailedText));
    EXPECT_EQ(Snapshot(Install), Before);
    Module.reset();
}

// A loopback listener played by the test itself: it takes one request and
// answers with a header and the first part of a longer body in one send,
// then holds the connection open without another byte.
class TStallingListener
{
public:
    TStallingListener()
    {
        FListen = kit::ListenOnLoopback(4, FPort);
    }
    ~TStallingListener()
    {
        if (FConn >= 0)
            ::close(FConn);
        if (FListen >= 0)
            ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // Takes the request and sends the header (declaring Declared bytes)
    // with Body; false when no request came within the wait bound.
    bool AnswerPart(size_t Declared, const std::string &Body)
    {
        const int BoundMs = kit::WaitBoundSeconds() * 1000;
        pollfd P{FListen, POLLIN, 0};
        if (::poll(&P, 1, BoundMs) != 1)
            return false;
        FConn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        std::string Request;
        char B[4096];
        while (FConn >= 0 && Request.find("\r\n\r\n") == std::string::npos) {
            pollfd C{FConn, POLLIN, 0};
            if (::poll(&C, 1, BoundMs) != 1)
                return false;
            const ssize_t N = ::recv(FConn, B, sizeof B, 0);
            if (N <= 0)
                return false;
            Request.append(B, static_cast<size_t>(N));
        }
        const std::string Out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Declared) + "\r\n\r\n" + Body;
        return FConn >= 0 && ::send(FConn, Out.data(), Out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Out.size());
    }

private:
    int FListen = -1;
    int FConn = -1;
    uint16_t FPort = 0;
};

// A stalled package download is given up only once its worker has stopped:
// what the worker had taken in when the stall was called is in the package
// file, which is closed after the worker's last write, not before it.
TEST_F(HallUpdateTest, AStalledDownloadsFileIsClosedAfterItsWorkerStopped)
{
    TStallingListener Listener;
    ASSERT_NE(Listener.Port(), 0);
    std::string Body;
    for (int I = 0; Body.size() < 60000; ++I)
        Body += "piece " + std::to_string(I) + "\n";
    List.Steps = {{1, "http://127.0.0.1:" + std::to_string(Listener.Port()) + "/Step1.upd", Step1}};
    PublishList();

    StartModule();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == 6 || Module->State() == 9;
    }));
    ASSERT_EQ(Module->State(), 6);

    // From here nothing is served until the stall: the worker stops at its
    // first report, holding what came with the answer's header.
    static std::atomic<int> Wakes{0};
    Wakes = 0;
    vcl::TWakeMainThread Before = vcl::SetWakeMainThread([] { ++Wakes; });
    Module->ExecuteTimerTimer(nullptr); // the package download starts
    const bool Answered = Listener.AnswerPart(200000, Body);
    const bool Reported = kit::WaitUntil([] { return Wakes.load() > 0; });
    vcl::SetWakeMainThread(Before);
    ASSERT_TRUE(Answered);
    ASSERT_TRUE(Reported);

    Clock.Advance(TUpdateModule::StallTimeoutMs + 1);
    Module->ExecuteTimerTimer(nullptr);
    const std::string File = Install + "/Download/Update0.upd";
    const std::string Written = ReadFile(File);
    EXPECT_FALSE(Written.empty());
    EXPECT_EQ(Written, Body.substr(0, Written.size()));
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == 9;
    }));
    EXPECT_EQ(kit::Utf8(LastMessage()), kit::Utf8(UpdatePackageFetchFailedText));
    Module.reset();
    EXPECT_EQ(ReadFile(File), Written); // nothing came after the close
}

// An unpacker that cannot be started fails the run at once, without
// waiting for the unpacker's time-out.
TEST_F(HallUpdateTest, UnpackerThatCannotStartFailsAtOnce)
{
    ::chmod((Install + "/Pallor").c_str(), 0644);
    EXPECT_EQ(Run(), 9);
    EXPECT_EQ(kit::Utf8(LastMessage()), kit::Utf8(UpdateUnpackFailedText));
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 1");
}

// The unpacker's end is final: a report that comes after it, before the
// module's next tick, neither fails the installed hall nor shows anything.
TEST_F(HallUpdateTest, AReportAfterTheUnpackersEndChangesNothing)
{
    StartModule();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == 7 || Module->State() == 9;
    }));
    ASSERT_EQ(Module->State(), 7) << kit::Utf8(LastMessage());
    Module->ExecuteTimerTimer(nullptr); // the unpacker starts
    // Its reports arrive without a tick; its quit comes after its end.
    ASSERT_TRUE(kit::PumpUntil([&] { return Host.Quits > 0; }));
    const size_t reports = Progress.size();
    Module->UnpackerProgress(5, 0, 0, 0, false);
    EXPECT_EQ(Module->State(), 7);
    EXPECT_EQ(Progress.size(), reports);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->Ended();
    }));
    EXPECT_EQ(Module->State(), 8);
    EXPECT_EQ(HallVersion(), 2u);
}

// An unpacker that does not finish in time is stopped before the run ends,
// and what it left half done is rolled back.
TEST_F(HallUpdateTest, UnpackerTimeOutStopsItAndRollsBack)
{
    const std::string Script = "#!/bin/sh\necho $$ > \"$PWD/Download/hung.pid\"\nexec sleep 600\n";
    WriteFile(Install + "/Pallor", Script, 0755);
    List.Unpacker = {1, Base + "Pallor", Script};
    WriteFile(Site + "/hall/Pallor", Script);
    PublishList();
    // A journal as a killed unpacker leaves it: two renames done.
    {
        std::filesystem::create_directories(Install + "/Download");
        WriteFile(Install + "/Download/Old.upd", Step1);
        maker::TPackageInstaller I(Install, Install + "/Download");
        ASSERT_EQ(I.Stage(Install + "/Download/Old.upd"), maker::TPackageError::None);
        I.OnRename = [](int R) { return R < 2; };
        I.Commit();
    }
    EXPECT_NE(ReadFile(Install + "/a.txt"), "hall 1");

    StartModule();
    const std::string PidFile = Install + "/Download/hung.pid";
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == 7 && !ReadFile(PidFile).empty();
    }));
    // The first start recovered the earlier install.
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "hall 1");
    const int Pid = std::atoi(ReadFile(PidFile).c_str());
    ASSERT_GT(Pid, 0);
    Clock.Advance(TUpdateModule::UnpackerTimeoutMs - 1);
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_EQ(Module->State(), 7);
    Clock.Advance(1);
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_EQ(Module->State(), 9);
    EXPECT_EQ(kit::Utf8(LastMessage()), kit::Utf8(UpdateUnpackFailedText));
    // Stopped and reaped before the run ended.
    EXPECT_TRUE(kit::WaitUntil([&] { return ::kill(Pid, 0) != 0; }));
    Module.reset();
}

TEST(UpdateScriptTest, ValidityAndPackageLists)
{
    auto Sha = maker::Sha256Hex("p");
    auto ListText = [&](const std::string &Steps) {
        return "[UnpackVersion]\r\nVersion=1\r\nDownLoadUrl=u\r\nMd5=M\r\nSha256=" + Sha +
               "\r\n[VersionList]\r\nVersion=9\r\nDownLoadUrl=f\r\nSha256=" + Sha + "\r\n" + Steps;
    };
    auto Step = [&](int i, int V) {
        char B[256];
        std::snprintf(B, sizeof B, "OldVersion%.2d=%d\r\nOldVersionUrl%.2d=s%d\r\nOldVersionSha%.2d=%s\r\n", i, V, i, V,
                      i, Sha.c_str());
        return std::string(B);
    };
    TUpdateSrcipt S;
    EXPECT_FALSE(S.LoadScript(ListText(""))); // count missing
    EXPECT_TRUE(S.LoadScript(ListText("OldVersionCount=0\r\n")));
    EXPECT_TRUE(S.LoadScript(ListText("OldVersionCount=300\r\n")));
    EXPECT_TRUE(S.OldVersions.empty());
    EXPECT_FALSE(S.LoadScript(ListText("OldVersionCount=2\r\n" + Step(0, 3))));
    EXPECT_FALSE(S.LoadScript("[UnpackVersion]\r\nVersion=1\r\nDownLoadUrl=u\r\n[VersionList]\r\nVersion=9\r\n"
                              "DownLoadUrl=f\r\nOldVersionCount=0\r\n")); // no digests

    ASSERT_TRUE(S.LoadScript(ListText("OldVersionCount=3\r\n" + Step(0, 7) + Step(1, 3) + Step(2, 5))));
    auto Versions = [&](int Installed) {
        std::vector<std::string> Urls;
        for (const auto &D : BuildPackageList(S, Installed))
            Urls.push_back(D.DownLoadUrl);
        return Urls;
    };
    EXPECT_EQ(Versions(5), (std::vector<std::string>{"s5", "s7"})); // in version order
    EXPECT_EQ(Versions(3), (std::vector<std::string>{"s3", "s5", "s7"}));
    EXPECT_EQ(Versions(4), (std::vector<std::string>{"f"}));
    EXPECT_EQ(Versions(0), (std::vector<std::string>{"f"}));
    ASSERT_TRUE(S.LoadScript(ListText("OldVersionCount=1\r\n" + Step(0, 0))));
    EXPECT_EQ(Versions(0), (std::vector<std::string>{"f"})); // 0 always takes the full package
}

} // namespace
