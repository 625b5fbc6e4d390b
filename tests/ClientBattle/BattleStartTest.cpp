// The battle game start in each mode against a recording hook loader: the
// calls in order with their arguments, the direct start through the process
// launcher, and every reason a start stops before anything runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BattleGameStart.h"
#include "BattleHookLoader.h"
#include "RecordingLauncher.h"
#include "TestUtil.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"

namespace {

using Calls = std::vector<std::string>;

// Null is shown without quotes, so the log tells it from an empty string. It also has to be caught
// first, as building a std::string from a null pointer is undefined.
std::string Shown(const char *P)
{
    return P ? "\"" + std::string(P) + "\"" : "null";
}

class TRecordingHookLoader : public TBattleHookLoader
{
public:
    // Setting a loader returns the one before it. The object installs itself on construction and
    // puts the old one back on destruction, so recorders have to be destroyed in reverse order of
    // creation.
    TRecordingHookLoader() : FPrevious(SetBattleHookLoader(this)) {}
    ~TRecordingHookLoader() override { SetBattleHookLoader(FPrevious); }
    void OrrSetShim(const char *HookName) override { Log.push_back("SetShim(" + Shown(HookName) + ")"); }
    void OrrConfigure(const char *VirtualAddress, const char *ServerAddress, uint32_t Port, uint32_t GameId,
                      uint32_t Reserved1, uint32_t Reserved2, uint32_t UserId, const char *UserName) override
    {
        // The temporary strings behind the c_str() calls live until the end of the full
        // expression, so Format reads them while they still exist.
        Log.push_back(vcl::Format("Configure(%s, %s, %u, %u, %u, %u, %u, %s)", Shown(VirtualAddress).c_str(),
                                  Shown(ServerAddress).c_str(), Port, GameId, Reserved1, Reserved2, UserId,
                                  Shown(UserName).c_str()));
    }
    void OrrLaunch(const char *ExePath, const char *Parameters) override
    {
        Log.push_back("Launch(" + Shown(ExePath) + ", " + Shown(Parameters) + ")");
    }
    void OrrLaunchLater(const char *ExePath, const char *Parameters, const char *HelperPath, uint32_t DelayMs) override
    {
        Log.push_back("LaunchLater(" + Shown(ExePath) + ", " + Shown(Parameters) + ", " + Shown(HelperPath) + ", " +
                      std::to_string(DelayMs) + ")");
    }
    int32_t OrrIsActive() override { return Active; }

    Calls Log;
    int32_t Active = 0;

private:
    TBattleHookLoader *FPrevious;
};

// The mode is set after the file is written because the mode of a newly created file is cut by the
// umask. With 0755 a file counts as a program that can be run, although its content is a single
// letter.
void Touch(const std::string &Path, mode_t Mode = 0644)
{
    std::ofstream(Path) << "x";
    chmod(Path.c_str(), Mode);
}

class BattleStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *path = std::getenv("PATH");
        // The value is copied at once, since the pointer from getenv may become invalid when
        // setenv changes the variable below.
        SavedPath = path ? path : "";
        // No Wine unless a test puts one on the path.
        setenv("PATH", Bin.Path().c_str(), 1);
        // App ends in a slash, so the expected helper paths are simply App followed by the file
        // name.
        App = win::FromNativePath(AppDir.Path()) + "/";
        Game = win::FromNativePath(GameDir.Path()) + "/lan";
        Touch(GameDir.File("lan"), 0755);
        // TamsinG.exe is left out on purpose: the case for game 9003 depends on its absence.
        for (const char *f : {"Tamsin.dll", "TamsinB.dll", "TamsinC.dll", "TamsinD.exe", "TamsinF.exe"})
            Touch(AppDir.File(f));
    }
    void TearDown() override { setenv("PATH", SavedPath.c_str(), 1); }
    // A complete request that would start. Tests change one field at a time, so a refusal can be
    // traced to that field.
    TBattleStartInfo Info(uint32_t GameId, const std::string &Params = "")
    {
        TBattleStartInfo i;
        i.GameId = GameId;
        i.Exe = Game;
        i.Params = Params;
        i.VirtualX = 2;
        i.VirtualY = 3;
        i.ServerAddress = "127.0.0.1";
        i.ServerPort = 27015;
        i.UserId = 77;
        i.UserName = "玩家";
        i.AppPath = App;
        return i;
    }
    std::string Configure(uint32_t GameId)
    {
        return vcl::Format("Configure(\"10.1.2.3\", \"127.0.0.1\", 27015, %u, 0, 0, 77, \"玩家\")", GameId);
    }
    // An executable file of that name on the path is enough, because the launcher records the call
    // and runs nothing.
    void InstallWine() { Touch(Bin.File("wine"), 0755); }

    kit::TempDir AppDir, GameDir, Bin;
    std::string App, Game, SavedPath;
    // The recorder is a member, so each test gets an empty log and the previous loader returns
    // when the fixture is destroyed.
    TRecordingHookLoader Loader;
    kit::RecordingLauncher Launcher;
};

TEST_F(BattleStart, CallsTheLoaderInOrderForEachMode)
{
    struct Case
    {
        uint32_t GameId;
        const char *Params;
        Calls Want;
    };
    const std::string g = "\"" + Game + "\"";
    // Empty parameters reach the loader as one blank, not as an empty string. Game 9002 has no
    // hook file, so the shim is set to null rather than the call being left out. The two delayed
    // starts also pass a helper program by full path and their own delay.
    const Case cases[] = {
        {9001, "", {"SetShim(\"Tamsin.dll\")", Configure(9001), "Launch(" + g + ", \" \")"}},
        {1001, "-lan -x", {"SetShim(\"TamsinB.dll\")", Configure(1001), "Launch(" + g + ", \"-lan -x\")"}},
        {1301,
         "",
         {"SetShim(\"TamsinC.dll\")", Configure(1301),
          "LaunchLater(" + g + ", \" \", \"" + App + "TamsinD.exe\", 6000)"}},
        {9002,
         "-q",
         {"SetShim(null)", Configure(9002), "LaunchLater(" + g + ", \"-q\", \"" + App + "TamsinF.exe\", 8000)"}},
    };
    for (const Case &k : cases) {
        // The cases share one recorder. Clearing it lets the comparison of the whole list catch a
        // wrong order as well as an extra call.
        Loader.Log.clear();
        const TBattleStartResult r = StartBattleGame(Info(k.GameId, k.Params));
        EXPECT_EQ(r.Outcome, TBattleStartOutcome::Launched) << k.GameId;
        EXPECT_EQ(Loader.Log, k.Want) << k.GameId;
    }
    EXPECT_TRUE(Launcher.Calls.empty()); // the loader starts them, not the client
}

TEST_F(BattleStart, DirectModeStartsTheProgramItself)
{
    const TBattleStartResult r = StartBattleGame(Info(1103, "+connect {Ip}:{PORT} \"{ip}\""));
    EXPECT_EQ(r.Outcome, TBattleStartOutcome::Direct);
    EXPECT_EQ(r.Pid, Launcher.Result);
    EXPECT_TRUE(Loader.Log.empty());
    ASSERT_EQ(Launcher.Calls.size(), 1u);
    EXPECT_EQ(Launcher.Calls[0].Program, GameDir.File("lan"));
    EXPECT_EQ(Launcher.Calls[0].Args, (std::vector<std::string>{"+connect", "127.0.0.1:27015", "{ip}"}));
    EXPECT_EQ(Launcher.Calls[0].WorkingDir, GameDir.Path() + "/"); // the game's own folder

    // Empty parameters: no argument at all; a launcher failure is a pid of 0.
    Launcher.Calls.clear();
    // A negative launcher result is reported as pid 0 while the outcome stays Direct, so a caller
    // has to look at the pid to learn of the failure.
    Launcher.Result = -2;
    const TBattleStartResult failed = StartBattleGame(Info(1104));
    EXPECT_EQ(failed.Outcome, TBattleStartOutcome::Direct);
    EXPECT_EQ(failed.Pid, 0);
    ASSERT_EQ(Launcher.Calls.size(), 1u);
    EXPECT_TRUE(Launcher.Calls[0].Args.empty());
}

// The settings may name the program by a path relative to the installation
// folder: it is that folder's file wherever the folder was copied or moved
// to, and never one outside it. An absolute path stands as it is.
TEST_F(BattleStart, ARelativeProgramIsAFileOfTheInstallationFolder)
{
    // Both folders now hold a file called lan, so the path that was started tells which of the two
    // was chosen.
    Touch(AppDir.File("lan"), 0755);
    // The two temporary folders are siblings, so "../" with this name does lead to an existing
    // program. The refusal is then due to its place, not to a missing file.
    const std::string gameFolder = std::filesystem::path(GameDir.Path()).filename().string();
    const struct
    {
        std::string Exe;
        std::string Started; // empty: refused as no program
    } cases[] = {
        {"lan", AppDir.File("lan")},
        {"sub\\..\\lan", AppDir.File("lan")},
        {"./lan", AppDir.File("lan")},
        {Game, GameDir.File("lan")},
        {"../" + gameFolder + "/lan", ""}, // there, but outside the folder
        {"..\\" + gameFolder + "\\lan", ""},
        {"gone", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Exe);
        Launcher.Calls.clear();
        TBattleStartInfo info = Info(1103);
        info.Exe = c.Exe;
        const TBattleStartResult r = StartBattleGame(info);
        if (c.Started.empty()) {
            EXPECT_EQ(r.Outcome, TBattleStartOutcome::NeedProgram);
            EXPECT_TRUE(Launcher.Calls.empty());
            // Two different refusals: a path that leaves the folder yields an empty string, while
            // "gone" yields a proper path and fails later because there is no such file.
            EXPECT_EQ(BattleProgramPath(c.Exe, App).empty(), c.Exe != "gone");
            continue;
        }
        EXPECT_EQ(r.Outcome, TBattleStartOutcome::Direct);
        ASSERT_EQ(Launcher.Calls.size(), 1u);
        EXPECT_EQ(Launcher.Calls[0].Program, c.Started);
    }
}

TEST_F(BattleStart, StopsBeforeAnythingRuns)
{
    struct Case
    {
        const char *What;
        uint32_t GameId;
        std::function<void(TBattleStartInfo &)> Change;
        TBattleStartOutcome Outcome;
        const char *File;
    };
    using O = TBattleStartOutcome;
    // The rows run in order on one fixture, so files removed by one row stay removed for the next.
    // The row without program and without table entry shows that the program is checked first.
    const Case cases[] = {
        {"no row", 1105, [](TBattleStartInfo &) {}, O::NoRow, ""},
        {"no row (0)", 0, [](TBattleStartInfo &) {}, O::NoRow, ""},
        {"no program set", 9001, [](TBattleStartInfo &i) { i.Exe.clear(); }, O::NeedProgram, ""},
        {"no program there", 9001, [](TBattleStartInfo &i) { i.Exe += "-gone"; }, O::NeedProgram, ""},
        {"a folder", 9001, [this](TBattleStartInfo &i) { i.Exe = win::FromNativePath(GameDir.Path()); },
         O::NeedProgram, ""},
        {"no program, no row", 1105, [](TBattleStartInfo &i) { i.Exe.clear(); }, O::NeedProgram, ""},
        {"hook missing", 1301, [this](TBattleStartInfo &) { unlink(AppDir.File("TamsinC.dll").c_str()); },
         O::FileBlocked, "TamsinC.dll"},
        {"helper missing, hook there", 1302,
         [this](TBattleStartInfo &) {
             // Puts back the hook that the row before removed; otherwise the start would stop at
             // the hook and never report the helper.
             Touch(AppDir.File("TamsinC.dll"));
             unlink(AppDir.File("TamsinD.exe").c_str());
         },
         O::FileBlocked, "TamsinD.exe"},
        {"helper missing (mode 2)", 9003, [](TBattleStartInfo &) {}, O::FileBlocked, "TamsinG.exe"},
        {"server not dotted", 9001, [](TBattleStartInfo &i) { i.ServerAddress = "evil.example"; },
         O::BadServerAddress, ""},
        {"server with more", 1103, [](TBattleStartInfo &i) { i.ServerAddress = "1.2.3.4 -x"; },
         O::BadServerAddress, ""},
        {"server empty", 9001, [](TBattleStartInfo &i) { i.ServerAddress.clear(); }, O::BadServerAddress, ""},
        {"Windows program, no Wine", 9001,
         [this](TBattleStartInfo &i) {
             // The extension is in capitals and the file is executable, yet it still counts as a
             // Windows program. The path holds no wine here, so the start is refused.
             Touch(GameDir.File("Game.EXE"), 0755);
             i.Exe = win::FromNativePath(GameDir.File("Game.EXE"));
         },
         O::NeedWine, "Game.EXE"},
    };
    for (const Case &k : cases) {
        TBattleStartInfo info = Info(k.GameId);
        k.Change(info);
        const TBattleStartResult r = StartBattleGame(info);
        EXPECT_EQ(r.Outcome, k.Outcome) << k.What;
        EXPECT_EQ(r.File, k.File) << k.What;
        // The logs are never cleared in this loop, so one stray call fails its own row and every
        // row after it.
        EXPECT_TRUE(Loader.Log.empty()) << k.What;
        EXPECT_TRUE(Launcher.Calls.empty()) << k.What;
    }
}

TEST_F(BattleStart, LinuxBuildsOfTheHookAndHelperCount)
{
    // Only the Linux names remain: "lib" and ".so" around the hook's name, and the helper's name
    // without an extension.
    unlink(AppDir.File("TamsinC.dll").c_str());
    unlink(AppDir.File("TamsinD.exe").c_str());
    Touch(AppDir.File("libTamsinC.so"));
    Touch(AppDir.File("TamsinD"), 0755);
    EXPECT_EQ(StartBattleGame(Info(1301)).Outcome, TBattleStartOutcome::Launched);
}

TEST_F(BattleStart, WithoutTheLoaderTheStartSaysSo)
{
    // The call returns the fixture's recorder, which is put back before the checks, so its log can
    // show that it was not used.
    TBattleHookLoader *was = SetBattleHookLoader(nullptr);
    const TBattleStartResult r = StartBattleGame(Info(9001));
    SetBattleHookLoader(was);
    EXPECT_EQ(r.Outcome, TBattleStartOutcome::FileBlocked);
    EXPECT_EQ(r.File, "Orrery.dll");
    EXPECT_TRUE(Loader.Log.empty());
    // The direct mode needs no loader.
    SetBattleHookLoader(nullptr);
    EXPECT_EQ(StartBattleGame(Info(1103)).Outcome, TBattleStartOutcome::Direct);
    SetBattleHookLoader(was);
}

TEST_F(BattleStart, WindowsProgramWithWine)
{
    InstallWine();
    Touch(GameDir.File("game.exe"), 0755);
    TBattleStartInfo info = Info(1103, "-s {IP}");
    info.Exe = win::FromNativePath(GameDir.File("game.exe"));
    EXPECT_EQ(StartBattleGame(info).Outcome, TBattleStartOutcome::Direct);
    ASSERT_EQ(Launcher.Calls.size(), 1u);
    // Wine becomes the program to start, and the game's path is the first argument, ahead of the
    // configured ones.
    EXPECT_EQ(Launcher.Calls[0].Program, Bin.File("wine"));
    EXPECT_EQ(Launcher.Calls[0].Args, (std::vector<std::string>{GameDir.File("game.exe"), "-s", "127.0.0.1"}));
}

// ---------------------------------------------------------------- game 1101


TEST_F(BattleStart, Game1101RunsAsItsCopy)
{
    // The program is a Windows one, so without this the start would end with NeedWine.
    InstallWine();
    std::ofstream(GameDir.File("game.exe")) << "new program";
    // A copy from an earlier start is in place, and the check on its content shows that it is
    // replaced and not reused.
    std::ofstream(GameDir.File("111111.exe")) << "older copy";
    TBattleStartInfo info = Info(1101);
    info.Exe = win::FromNativePath(GameDir.File("game.exe"));
    EXPECT_EQ(StartBattleGame(info).Outcome, TBattleStartOutcome::Launched);
    EXPECT_EQ(kit::ReadAll(GameDir.File("111111.exe")), "new program");
    // The ASSERT guards the index below: shim and configuration come first, the launch is entry 2,
    // and it names the copy instead of the configured file.
    ASSERT_EQ(Loader.Log.size(), 3u);
    EXPECT_EQ(Loader.Log[2], "Launch(\"" + win::FromNativePath(GameDir.File("111111.exe")) + "\", \" \")");
    // Nothing else is left in the folder.
    EXPECT_EQ(win::ListDirectory(win::FromNativePath(GameDir.Path())).size(), 3u); // lan, game.exe, 111111.exe
}

TEST_F(BattleStart, Game1101CopyRule)
{
    struct Case
    {
        const char *What;
        std::function<std::string()> Prepare; // returns the configured program (native)
        bool Ok;
        const char *RunName; // file name the start runs
    };
    const Case cases[] = {
        {"already the copy, any case",
         [&] {
             // The name is compared without regard to letter case, so this program is already the
             // copy. It is run under its own spelling and no second file is made.
             std::ofstream(GameDir.File("111111.EXE")) << "mine";
             return GameDir.File("111111.EXE");
         },
         true, "111111.EXE"},
        {"another name",
         [&] {
             std::ofstream(GameDir.File("Game.exe")) << "game";
             return GameDir.File("Game.exe");
         },
         true, "111111.exe"},
        {"a link in the copy's place",
         [&] {
             std::ofstream(GameDir.File("Game.exe")) << "game";
             std::ofstream(Bin.File("victim")) << "keep";
             // Copying through this link would overwrite a file in another folder. The preparation
             // has to fail and leave the configured path unchanged.
             symlink(Bin.File("victim").c_str(), GameDir.File("111111.exe").c_str());
             return GameDir.File("Game.exe");
         },
         false, "Game.exe"},
        {"the program a link",
         [&] {
             std::ofstream(Bin.File("real")) << "game";
             // Here the source is the link. It is refused as well, even though its target is an
             // ordinary file.
             symlink(Bin.File("real").c_str(), GameDir.File("Link.exe").c_str());
             return GameDir.File("Link.exe");
         },
         false, "Link.exe"},
    };
    for (const Case &k : cases) {
        // unlink removes a link itself and not its target, so each case starts without the others'
        // files while the victim stays in place for the check after the loop.
        for (const char *f : {"111111.exe", "111111.EXE", "Game.exe", "Link.exe"})
            unlink(GameDir.File(f).c_str());
        // The path goes in and comes out through the same variable: on success it may name the
        // copy, on failure it keeps the configured file.
        std::string exe = win::FromNativePath(k.Prepare());
        EXPECT_EQ(PrepareGameExeCopy(1101, exe), k.Ok) << k.What;
        EXPECT_EQ(win::ToNativePath(exe), GameDir.File(k.RunName)) << k.What;
    }
    // The link's target was never written.
    EXPECT_EQ(kit::ReadAll(Bin.File("victim")), "keep");
    // Other games are never copied.
    std::string other = win::FromNativePath(GameDir.File("lan"));
    EXPECT_TRUE(PrepareGameExeCopy(1102, other));
    EXPECT_EQ(other, win::FromNativePath(GameDir.File("lan")));
}

TEST_F(BattleStart, AFailedCopyStopsTheStart)
{
    InstallWine();
    std::ofstream(GameDir.File("game.exe")) << "new";
    std::ofstream(Bin.File("old")) << "older";
    // The link blocks the copy's place, as in the rule test above, but here the whole start is run
    // to see how it reports this.
    symlink(Bin.File("old").c_str(), GameDir.File("111111.exe").c_str());
    TBattleStartInfo info = Info(1101);
    info.Exe = win::FromNativePath(GameDir.File("game.exe"));
    const TBattleStartResult r = StartBattleGame(info);
    EXPECT_EQ(r.Outcome, TBattleStartOutcome::CopyFailed);
    // The file named in the result is the configured program, not the copy that could not be made.
    EXPECT_EQ(r.File, "game.exe");
    // The copy is prepared before the first loader call, so a failure leaves neither a hook set
    // nor a configuration behind.
    EXPECT_TRUE(Loader.Log.empty());
    EXPECT_EQ(kit::ReadAll(Bin.File("old")), "older");
}

} // namespace
