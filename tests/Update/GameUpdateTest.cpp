// The game update end to end: a copy of the demo installation with its demo
// card game at version 1, a signed game version list on the demo web server
// (a free loopback port), the real unpacker and statistics reporter, the
// module driven tick by tick on the fake clock, and its download dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ClientUtils.h"
#include "DemoGameInstall.h"
#include "DemoWebServer.h"
#include "DownloadFrm.h"
#include "FastRestore.h"
#include "FormsKit.h"
#include "HttpServer.h"
#include "MainFrm.h"
#include "PluginList.h"
#include "PluginWrapper.h"
#include "Pump.h"
#include "SysDM.h"
#include "UnpackerTestHost.h"
#include "UpdateFixture.h"
#include "UpdateGameDM.h"
#include "UpdateSite.h"
#include "ZuPubUtils.h"
#include "com/ComObj.h"
#include "maker/Quillet.h"
#include "maker/Renova.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"
#include "win/WinFiles.h"

namespace {

using namespace updatetest;

const std::string GameKey = demo::DemoGameClassId;
const std::string GameName = "演示牌";
const std::string LibraryPath = "Games/Demo/libdemo.so";

struct TProgress
{
    uint8_t State;
    int32_t Position, Size, Code;
    std::string Message;
};

class GameUpdateTest : public formstest::FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        Fresh();
    }

    void TearDown() override
    {
        Finish();
        FormsFixture::TearDown();
    }

    // A fresh installation, site and module (each case of a table gets its
    // own folders).
    void Fresh()
    {
        ++Round;
        Progress.clear();
        Questions.clear();
        Shown.clear();
        Answer = true;
        Installed = 0;
        ASSERT_TRUE(maker::GenerateUpdateKeyPair(Private, Public));
        Install = Dir.File("hall" + std::to_string(Round));
        Site = Dir.File("site" + std::to_string(Round));
        std::filesystem::copy(GH_DEMO_INSTALL_DIR, Install, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Site);
        std::string error;
        Server = std::make_unique<demo::TDemoWebServer>(Site);
        ASSERT_TRUE(Server->Start(0, error)) << error;
        Base = "http://127.0.0.1:" + std::to_string(Server->Port()) + "/game/";

        WriteFile(Install + "/UpdateKey.pub", maker::BytesToHex(Public) + "\n");
        WriteFile(Install + "/Pallor", ReadFile(GH_PALLOR_EXE), 0755);
        WriteFile(Install + "/Tally", ReadFile(GH_TALLY_EXE), 0755);
        // The hall's own list on the test's server: a game list named
        // without its server is beside it.
        std::string table = ReadFile(Install + "/Urls.ini");
        const std::string demoList = "http://127.0.0.1:18080/update/Upgrade.ini";
        ASSERT_NE(table.find(demoList), std::string::npos);
        WriteFile(Install + "/Urls.ini", table.replace(table.find(demoList), demoList.size(), Base + "Upgrade.ini"));
        win::SetInstallDir(Install + "/");
        // The copy's game is registered where the copy is.
        com::GUID clsid;
        ASSERT_TRUE(com::TryStringToGUID(GameKey, clsid));
        ASSERT_TRUE(com::RegisterInprocServer(clsid, zu::GetAppDir() + "Games\\Demo\\libdemo.so"));
        Library = ReadFile(Install + "/" + LibraryPath);
        ASSERT_FALSE(Library.empty());

        // Version 2 of the game: the library (the same plug-in) and the
        // game's version file at 2, as a step from 1 and as a full package.
        Step1 = maker::BuildPackage({{LibraryPath, 0755, Library}, {"Games/Demo/Notes2.txt", 0644, "game 2"}},
                                    {{"Games/Demo/Plinth.dll", 2}});
        Full = maker::BuildPackage({{LibraryPath, 0755, Library}, {"Games/Demo/Notes2.txt", 0644, "game 2 full"}},
                                   {{"Games/Demo/Plinth.dll", 2}});
        List.HallMinVersion = 1;
        List.GameDllMd5 = updatesite::Md5HexUpper(Library);
        List.GameDll = "Games\\Demo\\libdemo.so";
        List.GameDllSha256 = maker::Sha256Hex(Library);
        List.Files.Full = {2, Base + "Full.upd", Full};
        List.Files.Steps = {{1, Base + "Step1.upd", Step1}};
        WriteFile(Site + "/game/Step1.upd", Step1);
        WriteFile(Site + "/game/Full.upd", Full);
        PublishList();

        UrlDataCacheList().Clear();
        Module = std::make_unique<TUpdateGameModule>(nullptr);
        Module->UnpackerHost = &Host;
        Module->Ask = [this](const std::string &Question) {
            Questions.push_back(Question);
            return Answer;
        };
        Module->ShowDownload = [this](const std::string &Name, const std::string &Key) {
            Shown.push_back(Name + "|" + Key);
        };
        Module->OnProgress = [this](uint8_t S, int32_t P, int32_t Z, int32_t C, const std::string &M) {
            Progress.push_back({S, P, Z, C, M});
        };
        Module->OnQueryProgress = [this](int32_t, int32_t, uint8_t Kind) {
            if (Kind == TDownloadThread::dkDone)
                QueryDone = true;
        };
        Module->OnQueryError = [this](const std::string &Message) { QueryError = Message.empty() ? "?" : Message; };
        Module->OnInstalled = [this](vcl::TObject *) {
            ++Installed;
            // Told only once the game can be opened: registered and listed.
            const TGameDLLRegData *entry = ListEntry();
            ListedWhenInstalled = IsPluginInstalled(GameKey) && entry && entry->Digest == maker::Sha256Hex(Library);
        };
    }

    void Finish()
    {
        if (DownloadForm)
            delete DownloadForm;
        if (UpdateGameModule == Module.get())
            UpdateGameModule = nullptr;
        Module.reset();
        Slow.reset();
        if (Server)
            Server->Stop();
        Server.reset();
        UrlDataCacheList().Clear();
        MainFormCompanions().UpdateModule = {};
        maker::RnvReset();
        maker::QltReset();
    }

    void PublishList(const std::string &Key = {})
    {
        ASSERT_TRUE(updatesite::WriteSigned(Site + "/game/Game.ini", List.Text(), Key.empty() ? Private : Key));
    }

    // Fetches the list; "" when it arrived and was stored, else the error.
    std::string Query(const std::string &Name = {})
    {
        QueryDone = false;
        QueryError.clear();
        Module->Uninitialize();
        Module->Initialize(GameKey, GameName);
        Module->QueryVersion(Name.empty() ? Base + "Game.ini" : Name, 0);
        EXPECT_TRUE(kit::PumpUntil([&] { return QueryDone || !QueryError.empty(); }));
        Module->Uninitialize();
        return QueryError;
    }

    // Starts the update as the download dialog does and runs it to its end.
    uint8_t RunUpdate()
    {
        Module->Uninitialize();
        Module->Initialize(GameKey, GameName);
        Module->StartUpdate();
        EXPECT_TRUE(kit::PumpUntil([&] {
            Module->ExecuteTimerTimer(nullptr);
            return !Module->ExecuteTimer->Enabled();
        }));
        return Module->State();
    }

    std::vector<uint8_t> States() const
    {
        std::vector<uint8_t> out;
        for (const auto &p : Progress)
            if (out.empty() || out.back() != p.State)
                out.push_back(p.State);
        return out;
    }
    std::string LastMessage() const { return Progress.empty() ? std::string() : Progress.back().Message; }

    const TGameDLLRegData *ListEntry()
    {
        PluginList.Load();
        return PluginList.Find(GameKey);
    }

    // A package server that sends its body slowly: a download stays out
    // while the test acts.
    std::string SlowPackageUrl()
    {
        Slow = std::make_unique<kit::THttpServer>();
        kit::THttpAnswer answer;
        answer.Body = std::string(400000, 'x');
        answer.ContentType = "application/octet-stream";
        answer.PieceSize = 4096;
        answer.DelayMs = 50;
        Slow->Answer("/game/Slow.upd", answer);
        return Slow->Url("/game/Slow.upd");
    }

    std::string Install, Site, Base, Private, Public, Library, Step1, Full;
    updatesite::TGameList List;
    std::unique_ptr<demo::TDemoWebServer> Server;
    std::unique_ptr<kit::THttpServer> Slow;
    TTestHost Host;
    std::unique_ptr<TUpdateGameModule> Module;
    std::vector<TProgress> Progress;
    std::vector<std::string> Questions, Shown;
    bool Answer = true;
    int Round = 0;
    bool QueryDone = false;
    std::string QueryError;
    int Installed = 0;
    bool ListedWhenInstalled = false;
    TPluginList PluginList;
};

TEST_F(GameUpdateTest, UpToDateGameOpensWithoutQuestion)
{
    List.Files.Full.Version = 1;
    PublishList();
    // The list named beside the hall's own list, on the test's server.
    ASSERT_EQ(Query("Game.ini"), "");
    ASSERT_NE(UrlDataCacheList().Find(GameKey), nullptr);
    EXPECT_EQ(Module->GetInstalledGameVersion(GameKey), 1);
    bool started = true;
    EXPECT_FALSE(Module->CheckGameUpdate(GameKey, GameName, started));
    EXPECT_FALSE(started);
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(Shown.empty());
}

// Which question the installed game gets, and what the answer starts.
TEST_F(GameUpdateTest, QuestionsFollowTheInstalledGame)
{
    struct TCase
    {
        const char *What;
        std::function<void()> Prepare;
        std::string Question; // empty: none
        bool Answer;
    } cases[] = {
        {"newer version listed", [] {}, GameNewVersionQuestion(GameName), true},
        {"answered No", [] {}, GameNewVersionQuestion(GameName), false},
        {"version file at 0", [&] { WriteFile(Install + "/Games/Demo/Plinth.dll", maker::VersionFileBytes(0, 0)); },
         GameNotInstalledQuestion(GameName), true},
        {"registered elsewhere",
         [&] {
             com::GUID clsid;
             com::TryStringToGUID(GameKey, clsid);
             com::RegisterInprocServer(clsid, Dir.File("elsewhere") + "/libdemo.so");
         },
         GamePathChangedQuestion(GameName), true},
        {"library not the listed one",
         [&] {
             List.Files.Full.Version = 1;
             List.GameDllMd5 = updatesite::Md5HexUpper("another library");
             PublishList();
         },
         GameNewVersionQuestion(GameName), true},
        // An older signed list served again offers no older version, even
        // with a library the installed one is not.
        {"list older than the installed game",
         [&] {
             List.Files.Full.Version = 0;
             List.Files.Steps.clear();
             List.GameDllMd5 = updatesite::Md5HexUpper("an older library");
             PublishList();
         },
         "", true},
        // The digest's letter case is no reason to install again.
        {"library digest in lower case",
         [&] {
             List.Files.Full.Version = 1;
             List.GameDllMd5 = vcl::LowerCase(updatesite::Md5HexUpper(Library));
             PublishList();
         },
         "", true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Finish();
        Fresh();
        c.Prepare();
        Answer = c.Answer;
        ASSERT_EQ(Query(), "");
        bool started = false;
        const bool wait = Module->CheckGameUpdate(GameKey, GameName, started);
        EXPECT_EQ(wait, !c.Question.empty());
        EXPECT_EQ(Questions, c.Question.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Question});
        EXPECT_EQ(started, !c.Question.empty() && c.Answer);
        EXPECT_EQ(Shown.size(), started ? 1u : 0u);
        if (started) {
            EXPECT_EQ(Shown[0], GameName + "|" + GameKey);
        }
        if (std::string(c.What) == "library not the listed one") {
            EXPECT_EQ(UrlDataCacheList().Find(GameKey), nullptr); // fetched afresh next time
        }
    }
}

TEST_F(GameUpdateTest, StepUpdateInstallsRegistersListsAndReports)
{
    ASSERT_EQ(Query(), "");
    bool started = false;
    ASSERT_TRUE(Module->CheckGameUpdate(GameKey, GameName, started));
    ASSERT_TRUE(started);
    EXPECT_EQ(RunUpdate(), TUpdateGameModule::gsDone) << kit::Utf8(LastMessage());

    ASSERT_EQ(Module->Packages().size(), 1u);
    EXPECT_EQ(Module->Packages()[0].DownLoadUrl, Base + "Step1.upd");
    EXPECT_EQ(States(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // The download's progress in bytes, the unpacker's in percent.
    bool bytes = false, percent = false;
    for (const auto &p : Progress) {
        bytes = bytes || (p.State == 3 && p.Size == static_cast<int32_t>(Step1.size()) && p.Position > 0);
        percent = percent || (p.State == 4 && p.Size == 100);
    }
    EXPECT_TRUE(bytes);
    EXPECT_TRUE(percent);

    EXPECT_EQ(ReadFile(Install + "/Games/Demo/Notes2.txt"), "game 2");
    EXPECT_EQ(Module->GetInstalledGameVersion(GameKey), 2);
    const TGameDLLRegData *entry = ListEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(IsInstallRelativePath(entry->DLLPath)) << entry->DLLPath;
    EXPECT_EQ(std::filesystem::canonical(win::ResolvePath(zu::GetAppDir() + entry->DLLPath)),
              std::filesystem::canonical(Install + "/" + LibraryPath));
    EXPECT_EQ(entry->Digest, maker::Sha256Hex(Library));
    EXPECT_TRUE(IsPluginInstalled(GameKey));
    EXPECT_EQ(Installed, 1);
    EXPECT_TRUE(ListedWhenInstalled);

    // The statistics reporter heard of the install.
    EXPECT_TRUE(kit::WaitUntil([&] { return ReadFile(Install + "/Tally.log").find("downgame") != std::string::npos; }));
    const std::string log = ReadFile(Install + "/Tally.log");
    EXPECT_NE(log.find("downgame"), std::string::npos) << log;
    EXPECT_NE(log.find(GameKey), std::string::npos) << log;

    // Installed and current: the next check opens the game.
    List.Files.Full.Version = 2;
    PublishList();
    ASSERT_EQ(Query(), "");
    Questions.clear();
    bool again = true;
    EXPECT_FALSE(Module->CheckGameUpdate(GameKey, GameName, again));
    EXPECT_TRUE(Questions.empty());
}

TEST_F(GameUpdateTest, GameNotInstalledGetsTheFullPackage)
{
    WriteFile(Install + "/Games/Demo/Plinth.dll", maker::VersionFileBytes(0, 0));
    ASSERT_EQ(Query(), "");
    EXPECT_EQ(RunUpdate(), TUpdateGameModule::gsDone) << kit::Utf8(LastMessage());
    ASSERT_EQ(Module->Packages().size(), 1u);
    EXPECT_EQ(Module->Packages()[0].DownLoadUrl, Base + "Full.upd");
    EXPECT_EQ(ReadFile(Install + "/Games/Demo/Notes2.txt"), "game 2 full");
    EXPECT_EQ(Module->GetInstalledGameVersion(GameKey), 2);
    EXPECT_TRUE(kit::WaitUntil([&] { return ReadFile(Install + "/Tally.log").find("downgame") != std::string::npos; }));
}

// A game put in place at a newer version than the list's after the question
// (by another instance, say) is never replaced by the list's older package:
// the update fails and leaves it as it is.
TEST_F(GameUpdateTest, AGameNewerThanTheListWhenTheUpdateRunsIsKept)
{
    ASSERT_EQ(Query(), "");
    bool started = false;
    ASSERT_TRUE(Module->CheckGameUpdate(GameKey, GameName, started));
    ASSERT_TRUE(started);
    WriteFile(Install + "/Games/Demo/Plinth.dll", maker::VersionFileBytes(3, 0));
    EXPECT_EQ(RunUpdate(), TUpdateGameModule::gsFailed);
    EXPECT_EQ(LastMessage(), UpdateCheckFailedText);
    EXPECT_TRUE(Module->Packages().empty());
    EXPECT_FALSE(std::filesystem::exists(Install + "/Games/Demo/Notes2.txt"));
    EXPECT_EQ(Module->GetInstalledGameVersion(GameKey), 3);
    EXPECT_EQ(Installed, 0);
}

// The main window's calls: a list younger than four hours decides without a
// fetch; one older than that is fetched again.
TEST_F(GameUpdateTest, CacheHoldsAListForFourHours)
{
    UpdateGameModule = Module.get();
    ConnectUpdateGameModule();
    TMainFormCompanions::TUpdateModule &u = MainFormCompanions().UpdateModule;
    EXPECT_FALSE(u.HasFreshVersionList(GameKey));
    ASSERT_EQ(Query(), "");
    EXPECT_TRUE(u.HasFreshVersionList(GameKey));
    EXPECT_TRUE(u.HasFreshVersionList(vcl::LowerCase(GameKey))); // keys in any letter case

    // The site changes; the cached list still speaks for four hours.
    List.HallMinVersion = 7;
    PublishList();
    Clock.Advance(TUrlDataCacheList::LifeMs);
    EXPECT_TRUE(u.HasFreshVersionList(GameKey));
    int32_t minHall = 0;
    ASSERT_TRUE(u.ReadVersionScript(GameKey, minHall));
    EXPECT_EQ(minHall, 1);

    Clock.Advance(1);
    EXPECT_FALSE(u.HasFreshVersionList(GameKey));
    ASSERT_EQ(Query(), "");
    EXPECT_TRUE(u.HasFreshVersionList(GameKey));
    ASSERT_TRUE(u.ReadVersionScript(GameKey, minHall));
    EXPECT_EQ(minHall, 7);
    EXPECT_EQ(UrlDataCacheList().Count(), 1);
    UpdateGameModule = nullptr;
}

// A list that cannot be trusted or used never reaches the cache.
TEST_F(GameUpdateTest, HostileListsAreRefused)
{
    std::string otherPrivate, otherPublic;
    ASSERT_TRUE(maker::GenerateUpdateKeyPair(otherPrivate, otherPublic));
    struct TCase
    {
        const char *What;
        std::function<void()> Prepare;
        std::string Error;
    } cases[] = {
        {"missing signature", [&] { std::filesystem::remove(Site + "/game/Game.ini.sig"); }, UpdateListFormatText},
        {"signature of another key", [&] { PublishList(otherPrivate); }, UpdateListFormatText},
        {"list changed after signing", [&] { WriteFile(Site + "/game/Game.ini", List.Text() + "Version=9\r\n"); },
         UpdateListFormatText},
        {"no key in the installation", [&] { std::filesystem::remove(Install + "/UpdateKey.pub"); },
         UpdateListFormatText},
        {"library path leaving the folder",
         [&] {
             List.GameDll = "Games\\..\\..\\libevil.so";
             PublishList();
         },
         UpdateListFormatText},
        {"absolute library path",
         [&] {
             List.GameDll = "/tmp/libevil.so";
             PublishList();
         },
         UpdateListFormatText},
        {"no library digest",
         [&] {
             List.GameDllSha256.clear();
             PublishList();
         },
         UpdateListFormatText},
        {"no list", [&] { std::filesystem::remove(Site + "/game/Game.ini"); }, UpdateListFetchFailedText},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Finish();
        Fresh();
        c.Prepare();
        EXPECT_EQ(Query(), c.Error);
        EXPECT_EQ(UrlDataCacheList().Find(GameKey), nullptr);
    }
}

// What must not be installed ends the update with its message; the
// installation and the plug-in's registration stay as they were.
TEST_F(GameUpdateTest, HostilePackagesChangeNothing)
{
    const std::string escaping =
        maker::BuildTarGz({{maker::PackageManifestName, '0', 0644, "file " + maker::Sha256Hex("x") + " 644 ../x\n", {}},
                           {"../x", '0', 0644, "x", {}}});
    struct TCase
    {
        const char *What;
        std::function<void()> Prepare;
        std::string Message;
        bool FilesKept;
    } cases[] = {
        {"package digest differs",
         [&] {
             WriteFile(Site + "/game/Step1.upd", maker::BuildPackage({{LibraryPath, 0755, "evil"}}));
         },
         UpdateCheckFailedText, true},
        {"truncated package", [&] { WriteFile(Site + "/game/Step1.upd", Step1.substr(0, Step1.size() / 2)); },
         UpdateCheckFailedText, true},
        {"package missing", [&] { std::filesystem::remove(Site + "/game/Step1.upd"); }, UpdatePackageFetchFailedText,
         true},
        // Said at once: the clock never reaches the unpacker's time limit.
        {"no unpacker", [&] { std::filesystem::remove(Install + "/Pallor"); }, UpdateUnpackFailedText, false},
        {"member leaving the folder (signed)",
         [&] {
             List.Files.Steps[0].Bytes = escaping;
             WriteFile(Site + "/game/Step1.upd", escaping);
             PublishList();
         },
         "执行更新程序出现错误!(错误代码:5)", true},
        // The packages put a library in place that is not the one the list
        // vouches for: it is neither registered nor listed.
        {"library other than listed",
         [&] {
             List.GameDllSha256 = maker::Sha256Hex("another library");
             PublishList();
         },
         UpdateCheckFailedText, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Finish();
        Fresh();
        c.Prepare();
        ASSERT_EQ(Query(), "");
        const auto before = Snapshot(Install);
        const std::string registered = GetInprocServerPath(GameKey);
        const TGameDLLRegData listed = *ListEntry();
        EXPECT_EQ(RunUpdate(), TUpdateGameModule::gsFailed);
        EXPECT_EQ(LastMessage(), c.Message) << kit::Utf8(LastMessage());
        if (c.FilesKept) {
            EXPECT_EQ(Snapshot(Install), before);
        }
        EXPECT_FALSE(std::filesystem::exists(Dir.File("x")));
        EXPECT_EQ(GetInprocServerPath(GameKey), registered);
        EXPECT_EQ(ListEntry()->Digest, listed.Digest);
        EXPECT_EQ(Installed, 0);
    }
}

// An unpacker that never finishes is stopped at its time limit, before the
// user can go on, and the update fails with the unpacker's message.
TEST_F(GameUpdateTest, UnpackerOverTimeIsStopped)
{
    WriteFile(Install + "/Pallor", "#!/bin/sh\nexec sleep 600\n", 0755);
    ASSERT_EQ(Query(), "");
    const auto before = Snapshot(Install);
    Module->Initialize(GameKey, GameName);
    Module->StartUpdate();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Module->State() == TUpdateGameModule::gsUnpack && !Progress.empty() && Progress.back().State == 4;
    }));
    Clock.Advance(TUpdateModule::UnpackerTimeoutMs - 1);
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_EQ(Module->State(), TUpdateGameModule::gsUnpack);
    Clock.Advance(1);
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_EQ(Module->State(), TUpdateGameModule::gsFailed);
    EXPECT_EQ(LastMessage(), UpdateUnpackFailedText);
    Module->ExecuteTimerTimer(nullptr);
    EXPECT_FALSE(Module->ExecuteTimer->Enabled());
    EXPECT_EQ(Snapshot(Install), before);
    EXPECT_EQ(Installed, 0);
}

TEST_F(GameUpdateTest, CancelDuringDownloadStopsEverything)
{
    List.Files.Steps[0].Url = SlowPackageUrl();
    List.Files.Steps[0].Bytes = std::string(400000, 'x');
    PublishList();
    ASSERT_EQ(Query(), "");
    const auto before = Snapshot(Install);
    Module->Initialize(GameKey, GameName);
    Module->StartUpdate();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return !Progress.empty() && Progress.back().State == 3 && Progress.back().Position > 0;
    }));
    Module->CancelUpdate();
    EXPECT_FALSE(Module->ExecuteTimer->Enabled());
    const size_t reports = Progress.size();
    // The server's connection ends; nothing more is reported meanwhile.
    EXPECT_TRUE(kit::PumpUntil([&] { return Slow->OpenConnections() == 0; }));
    EXPECT_EQ(Progress.size(), reports);
    EXPECT_EQ(Snapshot(Install), before);
    EXPECT_EQ(Installed, 0);
    Module->Uninitialize();
    EXPECT_FALSE(Module->Initialized());
}

// The dialog closed while its download is out: the download ends, the module
// is let go, and no report reaches the freed dialog.
TEST_F(GameUpdateTest, DialogClosedWhileDownloading)
{
    UpdateGameModule = Module.get();
    List.Files.Steps[0].Url = SlowPackageUrl();
    List.Files.Steps[0].Bytes = std::string(400000, 'x');
    PublishList();
    ASSERT_EQ(Query(), "");
    const auto before = Snapshot(Install);
    ShowDownloadForm(GameName, GameKey);
    ASSERT_NE(DownloadForm, nullptr);
    TDownloadForm *form = DownloadForm;
    vcl::TTracker alive(form);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return form->GroupBox->Caption() == "正在下载更新包" && form->ProgressBar->Position() > 0;
    }));
    EXPECT_TRUE(form->CancelButton->Enabled());
    form->CancelButton->Click();
    ASSERT_TRUE(kit::PumpUntil([&] {
        Pump(); // the freed dialog goes at the next message loop
        return alive.Deleted();
    }));
    EXPECT_EQ(DownloadForm, nullptr);
    EXPECT_FALSE(Module->Initialized());
    EXPECT_FALSE(Module->ExecuteTimer->Enabled());
    EXPECT_FALSE(static_cast<bool>(Module->OnProgress));
    EXPECT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        return Slow->OpenConnections() == 0;
    }));
    EXPECT_EQ(Snapshot(Install), before);
    UpdateGameModule = nullptr;
}

// The dialog through a whole install: its captions, the kilobytes, the
// button the install disables, the end and its auto-close.
TEST_F(GameUpdateTest, DialogShowsTheInstallAndClosesItself)
{
    UpdateGameModule = Module.get();
    ASSERT_EQ(Query(), "");
    ShowDownloadForm(GameName, GameKey);
    TDownloadForm *form = DownloadForm;
    ASSERT_NE(form, nullptr);
    vcl::TTracker alive(form);
    EXPECT_EQ(form->Caption(), DownloadCaption + " (" + GameName + ")");
    // On screen: made as a form is made, its window there and shown.
    EXPECT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(form->Visible());
    std::vector<std::string> captions;
    bool disabledWhileInstalling = false;
    std::string downloaded;
    ASSERT_TRUE(kit::PumpUntil([&] {
        Module->ExecuteTimerTimer(nullptr);
        if (captions.empty() || captions.back() != form->GroupBox->Caption())
            captions.push_back(form->GroupBox->Caption());
        if (form->GroupBox->Caption() == "正在安装更新")
            disabledWhileInstalling = disabledWhileInstalling || !form->CancelButton->Enabled();
        if (form->GroupBox->Caption() == "正在下载更新包")
            downloaded = form->ProgressLabel->Caption();
        return !Module->ExecuteTimer->Enabled();
    }));
    ASSERT_EQ(Module->State(), TUpdateGameModule::gsDone) << kit::Utf8(captions.back());
    EXPECT_EQ(captions.back(), "安装更新完毕");
    EXPECT_NE(std::find(captions.begin(), captions.end(), "正在下载更新包"), captions.end());
    EXPECT_EQ(downloaded, "已下载: " + DownloadSizeText(static_cast<int64_t>(Step1.size())));
    EXPECT_TRUE(form->CancelButton->Enabled());
    EXPECT_EQ(form->CancelButton->Caption(), "关闭窗口");
    EXPECT_EQ(form->ProgressBar->Position(), form->ProgressBar->Max());
    EXPECT_TRUE(kit::WaitUntil([&] { return ReadFile(Install + "/Tally.log").find("downgame") != std::string::npos; }));

    form->AutoCloseTimerTimer(nullptr);
    EXPECT_EQ(form->GroupBox->Caption(), "安装更新完毕(5秒后窗口自动关闭)");
    for (int i = 0; i < 4 && alive.Exists(); ++i)
        form->AutoCloseTimerTimer(nullptr);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Pump(); // the freed dialog goes at the next message loop
        return alive.Deleted();
    }));
    EXPECT_EQ(DownloadForm, nullptr);
    EXPECT_FALSE(Module->Initialized());
    UpdateGameModule = nullptr;
}

// The finished dialog's countdown ends while a question stands (the room of
// the game, entered once the install is done, asks its rule question): it
// leaves the screen at once and lets the module go, though the question's
// loop keeps it from being freed until the question is answered. The
// install's last step runs from a message loop, as the module's timer does
// in the program.
TEST_F(GameUpdateTest, TheFinishedDialogsCountdownUnderAQuestionTakesItFromTheScreen)
{
    Finish();
    Fresh();
    UpdateGameModule = Module.get();
    ConnectUpdateGameModule();
    ASSERT_EQ(Query(), "");
    ShowDownloadForm(GameName, GameKey);
    TDownloadForm *form = DownloadForm;
    ASSERT_NE(form, nullptr);
    const win::HWND dialog = form->Handle();
    vcl::TTracker alive(form);
    bool asked = false, shownUnder = false, freedUnder = false, moduleKept = false;
    Module->OnInstalled = [&](vcl::TObject *) {
        ASSERT_EQ(form->GroupBox->Caption(), "安装更新完毕");
        std::unique_ptr<vcl::TForm> question(vcl::CreateForm<vcl::TForm>(nullptr));
        int turns = 0;
        WhileIdle([&] { return question->ShowModal(); },
                  [&] {
                      if (turns == 0)
                          for (int i = 0; i < 5 && alive.Exists(); ++i)
                              form->AutoCloseTimerTimer(nullptr);
                      if (++turns < 5)
                          return;
                      shownUnder = win::IsWindowVisible(dialog);
                      freedUnder = alive.Deleted();
                      moduleKept = Module->Initialized();
                      question->ModalResult = vcl::mrOk;
                  });
        asked = true;
    };
    ASSERT_TRUE(kit::PumpUntil([&] {
        if (Module->State() == TUpdateGameModule::gsDone)
            return true;
        Module->ExecuteTimerTimer(nullptr);
        return false;
    }));
    Posted.Later([&] { Module->ExecuteTimerTimer(nullptr); });
    ASSERT_TRUE(kit::PumpUntil([&] {
        Pump();
        return asked;
    }));
    EXPECT_FALSE(freedUnder) << "freed under the question's loop";
    EXPECT_FALSE(shownUnder) << "the closed dialog stood under the question";
    EXPECT_FALSE(moduleKept);
    ASSERT_TRUE(kit::PumpUntil([&] {
        Pump();
        return alive.Deleted();
    }));
    EXPECT_EQ(DownloadForm, nullptr);
    UpdateGameModule = nullptr;
}

// A list named without its server is fetched beside the hall's own list;
// a name that would leave that folder is no address.
TEST(ResolveVersionListUrlTest, RelativeNamesStayBesideTheHallList)
{
    const std::string base = "http://127.0.0.1:18080/update/Upgrade.ini";
    const std::pair<const char *, const char *> cases[] = {
        {"Games/Demo.ini", "http://127.0.0.1:18080/update/Games/Demo.ini"},
        {"http://example.invalid/x.ini", "http://example.invalid/x.ini"},
        {"../Secret.ini", ""},
        {"Games/../../x.ini", ""},
        {"/etc/passwd", ""},
        {"Games\\Demo.ini", ""},
        {"file:x", ""},
        {"", ""},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(ResolveVersionListUrl(url, base), expected) << url;
    EXPECT_EQ(ResolveVersionListUrl("Games/Demo.ini", "not an address"), "");
}

TEST(DownloadSizeTextTest, KilobytesRoundedUpWithSeparators)
{
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1024 * 999, "999 KB"},
        {1024 * 1234, "1,234 KB"},
        {1024ll * 1234567, "1,234,567 KB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(DownloadSizeText(bytes), text) << bytes;
}

TEST_F(GameUpdateTest, KeysThatAreNoClassIdsAreRefused)
{
    for (const char *key : {"", "..\\..\\x", "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}\\..", "not a key"}) {
        EXPECT_THROW(Module->Initialize(key, GameName), vcl::Exception) << key;
        EXPECT_FALSE(Module->Initialized());
        EXPECT_EQ(Module->GetInstalledGameVersion(key), -1) << key;
    }
    EXPECT_THROW(Module->QueryVersion(Base + "Game.ini", 0), vcl::Exception);
    EXPECT_THROW(Module->StartUpdate(), vcl::Exception);
}

} // namespace
