// The update engine under both modules' settings: the unpacker's argument
// list, what its reports show and when they are ignored, and the version
// lists' step entries and package order, for the hall's list and a game's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "FakeClock.h"
#include "Pump.h"
#include "SysDM.h"
#include "TestUtil.h"
#include "UnpackerTestHost.h"
#include "UpdateDM.h"
#include "UpdateEngine.h"
#include "UpdateFixture.h"
#include "UpdateGameDM.h"
#include "ZuCipher.h"
#include "ZuPubUtils.h"
#include "maker/UpdateSign.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"

namespace {

using namespace updatetest;

// Each module's settings of the engine, the items it adds, and what its
// unpacker is told and its reports count up to.
struct TModuleCase
{
    const char *What;
    TUpdateEngine::TSettings Settings;
    std::vector<std::string> Extra;
    int InstallType;
    int32_t PercentOf;
};

const TModuleCase ModuleCases[] = {
    {"hall", TUpdateModule::EngineSettings(), {"Restart:1"}, 0, 0},
    {"game", TUpdateGameModule::EngineSettings(), {}, 1, 100},
};

struct TReport
{
    int32_t Position, Size;
    std::string Message;
    bool operator==(const TReport &O) const { return Position == O.Position && Size == O.Size && Message == O.Message; }
};

std::ostream &operator<<(std::ostream &Out, const TReport &R)
{
    return Out << "(" << R.Position << ", " << R.Size << ", " << kit::Utf8(R.Message) << ")";
}

class UpdateEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install = Tmp.File("hall");
        std::filesystem::create_directories(Install);
        win::SetInstallDir(Install + "/");
        SavedRegName = InstallRegName;
        InstallRegName = "GameHall";
    }
    void TearDown() override
    {
        Engine.reset();
        InstallRegName = SavedRegName;
    }

    // An engine of the module's settings on the test's host, its reports
    // and failures recorded.
    TUpdateEngine &Make(const TModuleCase &C)
    {
        Reports.clear();
        Failures.clear();
        Engine = std::make_unique<TUpdateEngine>(C.Settings, HostPtr, State, OnProgress);
        Engine->OnFail = [this](const std::string &M) { Failures.push_back(M); };
        Engine->Prepare([](int32_t, int32_t, int32_t, int32_t, bool) {});
        return *Engine;
    }

    kit::FakeClock Clock;
    kit::TempDir Tmp;
    std::string Install, SavedRegName;
    TTestHost Host;
    IUnpackerHost *HostPtr = &Host;
    // The module's state and progress event as the engine sees them.
    uint8_t State = 7;
    TUpdateEngine::TProgressEvent OnProgress = [this](uint8_t S, int32_t P, int32_t Z, int32_t C,
                                                      const std::string &M) {
        EXPECT_EQ(S, State);
        EXPECT_EQ(C, 0);
        Reports.push_back({P, Z, M});
    };
    std::unique_ptr<TUpdateEngine> Engine;
    std::vector<TReport> Reports;
    std::vector<std::string> Failures;
};

// The unpacker gets the packages, their digests and the folders as both
// modules always gave them, the module's install type and its own items
// last, and the channel as descriptor 3.
TEST_F(UpdateEngineTest, TheUnpackersArgumentsForEachModule)
{
    WriteFile(Install + "/Pallor", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp && mv args.tmp args.txt\n", 0755);
    const std::string sha0 = maker::Sha256Hex("zero"), sha1 = maker::Sha256Hex("one");
    for (const TModuleCase &c : ModuleCases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(Install + "/args.txt");
        TUpdateEngine &engine = Make(c);
        engine.SetPackages({{"http://127.0.0.1/a.upd", sha0}, {"http://127.0.0.1/b.upd", sha1}});
        ASSERT_EQ(engine.RunUnpacker(c.Extra), TUpdateEngine::TRun::Busy);
        EXPECT_TRUE(Failures.empty());
        ASSERT_TRUE(kit::WaitUntil([&] { return std::filesystem::exists(Install + "/args.txt"); }));
        std::string items = "InstallType:" + std::to_string(c.InstallType) +
                            "|ReplaceMaxWaitSec:6|ReceiveMsgHwnd:77|InstallPath:" + zu::BufferToHex(zu::GetAppDir()) +
                            "|RegName:GameHall|PackagePath:" + zu::BufferToHex(zu::GetAppDir() + "Download\\") +
                            "|PackageCount:2|PackageName00:Update0.upd|PackageName01:Update1.upd|PackageSha00:" + sha0 +
                            "|PackageSha01:" + sha1;
        for (const std::string &x : c.Extra)
            items += "|" + x;
        EXPECT_EQ(ReadFile(Install + "/args.txt"), win::GbkToUtf8(items) + "\n--channel=3\n");
        // The reports of the run's start, in the module's state.
        EXPECT_EQ(Reports, (std::vector<TReport>{{0, 0, ""}}));
    }
}

// The unpacker's reports through the run: its progress in the module's
// count, an error the module fails with, its end; nothing before the start
// or after the end counts.
TEST_F(UpdateEngineTest, TheUnpackersReportsForEachModule)
{
    WriteFile(Install + "/Pallor", "#!/bin/sh\nexit 0\n", 0755);
    for (const TModuleCase &c : ModuleCases) {
        SCOPED_TRACE(c.What);
        TUpdateEngine &engine = Make(c);
        engine.SetPackages({{"http://127.0.0.1/a.upd", maker::Sha256Hex("a")}});
        EXPECT_FALSE(engine.UnpackerReport(3, 0, 0, false)); // not started yet
        EXPECT_FALSE(engine.UnpackerReport(0, 0, 0, true));
        EXPECT_TRUE(Reports.empty());
        ASSERT_EQ(engine.RunUnpacker(c.Extra), TUpdateEngine::TRun::Busy);
        Reports.clear();
        const int32_t of = c.PercentOf;
        EXPECT_FALSE(engine.UnpackerReport(0, 40, 0, false));
        EXPECT_FALSE(engine.UnpackerReport(0, 70, 1, false));
        EXPECT_TRUE(engine.UnpackerReport(5, 0, 0, false)); // the run fails with it
        EXPECT_EQ(UpdateUnpackerErrorText(5), "执行更新程序出现错误!(错误代码:5)");
        EXPECT_EQ(engine.RunUnpacker(c.Extra), TUpdateEngine::TRun::Busy);
        EXPECT_FALSE(engine.UnpackerReport(0, 0, 0, true));
        EXPECT_TRUE(engine.UnpackerFinished());
        // Once it finished, a late report changes nothing: the install is in
        // place.
        EXPECT_FALSE(engine.UnpackerReport(7, 0, 0, false));
        EXPECT_FALSE(engine.UnpackerReport(0, 10, 0, false));
        EXPECT_EQ(Reports, (std::vector<TReport>{{40, of, "解压文件"}, {70, of, "执行任务"}, {of, of, "解压文件"}}));
        EXPECT_EQ(engine.RunUnpacker(c.Extra), TUpdateEngine::TRun::Done);
        EXPECT_TRUE(Failures.empty());
    }
}

// The step entries and the package order, the same rule for the hall's list
// and a game's: each module's list text around the same step entries.
TEST(UpdateListStepsTest, StepEntriesAndPackageOrderForEachModule)
{
    const std::string sha = maker::Sha256Hex("p");
    auto step = [&](int I, int V, bool WithSha = true) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "OldVersion%.2d=%d\r\nOldVersionUrl%.2d=s%d\r\n", I, V, I, V);
        return std::string(buf) + (WithSha ? "OldVersionSha" + UpdateTwoDigits(I) + "=" + sha + "\r\n" : "");
    };
    // Each module's list with Steps, read; the package addresses from an
    // installed version, or "invalid".
    struct TModule
    {
        const char *What;
        std::function<std::vector<std::string>(const std::string &Steps, int32_t Installed)> Packages;
    };
    auto urls = [](const auto &List) {
        std::vector<std::string> out;
        for (const auto &d : List)
            out.push_back(d.DownLoadUrl);
        return out;
    };
    const TModule modules[] = {
        {"hall",
         [&](const std::string &Steps, int32_t Installed) {
             TUpdateSrcipt script;
             if (!script.LoadScript("[UnpackVersion]\r\nVersion=1\r\nDownLoadUrl=u\r\nMd5=M\r\nSha256=" + sha +
                                    "\r\n[VersionList]\r\nVersion=9\r\nDownLoadUrl=f\r\nSha256=" + sha + "\r\n" +
                                    Steps))
                 return std::vector<std::string>{"invalid"};
             return urls(BuildPackageList(script, Installed));
         }},
        {"game",
         [&](const std::string &Steps, int32_t Installed) {
             TUpdateGameSrcipt script;
             if (!script.LoadScript(
                     "[VersionList]\r\nHallMinVersion=1\r\nGameDllMd5=M\r\nVersion=9\r\nDownLoadUrl=f\r\n"
                     "Sha256=" +
                     sha + "\r\nGameDll=Games\\Demo\\libdemo.so\r\nGameDllSha256=" + sha + "\r\n" + Steps))
                 return std::vector<std::string>{"invalid"};
             return urls(BuildGamePackageList(script, Installed));
         }},
    };
    struct TCase
    {
        const char *What;
        std::string Steps;
        int32_t Installed;
        std::vector<std::string> Expected;
    };
    const std::string three = "OldVersionCount=3\r\n" + step(0, 7) + step(1, 3) + step(2, 5);
    const TCase cases[] = {
        {"count missing", "", 3, {"invalid"}},
        {"no steps", "OldVersionCount=0\r\n", 3, {"f"}},
        {"count beyond 255 reads none", "OldVersionCount=300\r\n" + step(0, 3), 3, {"f"}},
        {"an entry missing", "OldVersionCount=2\r\n" + step(0, 3), 3, {"invalid"}},
        {"an entry without its digest", "OldVersionCount=1\r\n" + step(0, 3, false), 3, {"invalid"}},
        {"steps in version order", three, 5, {"s5", "s7"}},
        {"every step from the installed one", three, 3, {"s3", "s5", "s7"}},
        {"no step from the installed one", three, 4, {"f"}},
        {"version 0 takes the full package", "OldVersionCount=1\r\n" + step(0, 0), 0, {"f"}},
    };
    for (const TModule &m : modules)
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(m.What) + ": " + c.What);
            EXPECT_EQ(m.Packages(c.Steps, c.Installed), c.Expected);
        }
}

} // namespace
