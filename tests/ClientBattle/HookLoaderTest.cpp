// Our hook loader, loaded as the client loads it: a safe file only; a game
// started with an argument vector in its folder, the room's values in its
// environment, the hook preloaded into it alone; through the helper; and
// OrrIsActive following the game's life.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "BattleHookLoader.h"
#include "Pump.h"
#include "TestUtil.h"
#include "win/WinFiles.h"

namespace fs = std::filesystem;

namespace {

// Throws if the copy fails, so a test ends there instead of running against a missing file.
void CopyOver(const std::string &From, const std::string &To)
{
    fs::copy_file(From, To, fs::copy_options::overwrite_existing);
}

// "key=value" lines of the probe's report; repeated keys (arg) joined by "|".
std::map<std::string, std::string> Report(const std::string &Path)
{
    std::map<std::string, std::string> r;
    std::ifstream in(Path);
    for (std::string line; std::getline(in, line);) {
        // A line without '=' ends up as both key and value: find gives npos, and npos + 1 wraps to
        // 0.
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Since C++17 the right side of an assignment is evaluated first, so count runs before
        // r[key] inserts the key. Two lines arg=x and arg=y give "x|y", with no leading "|".
        r[key] = r.count(key) ? r[key] + "|" + value : value;
    }
    return r;
}

class HookLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App = win::FromNativePath(AppDir.Path()) + "/";
        CopyOver(GH_ORRERY_LIBRARY, AppDir.File("libOrrery.so"));
        CopyOver(GH_ORRERY_HELPER, AppDir.File("TamsinF"));
        CopyOver(GH_BATTLE_PROBE_HOOK, AppDir.File("libTamsin.so"));
        // Sets the mode outright, whatever the copied file had: LoadsOnlyASafeFile shows that a
        // library with mode 0775 is refused.
        chmod(AppDir.File("libOrrery.so").c_str(), 0755);
        chmod(AppDir.File("TamsinF").c_str(), 0755);
        CopyOver(GH_BATTLE_PROBE, GameDir.File("probe"));
        chmod(GameDir.File("probe").c_str(), 0755);
        Out = GameDir.File("probe.out");
    }
    // A failed EXPECT does not stop the test, so callers must check the returned pointer for null
    // themselves.
    TBattleHookLoader *Load()
    {
        EXPECT_TRUE(LoadBattleHookLoader(App));
        return BattleHookLoader();
    }
    // Runs the probe to its report, checks the loader sees it running, ends
    // it and checks the loader sees that too.
    std::map<std::string, std::string> RunToEnd(TBattleHookLoader *L)
    {
        EXPECT_TRUE(kit::WaitUntil([&] { return fs::exists(Out); }));
        // Has to come before the "end" file is written, as the probe may be gone at any moment
        // after that.
        EXPECT_EQ(L->OrrIsActive(), 1);
        auto report = Report(Out);
        std::ofstream(GameDir.File("end")) << "";
        EXPECT_TRUE(kit::WaitUntil([&] { return L->OrrIsActive() == 0; }));
        // NoHookWithoutANameOrALinuxBuild calls this once per shim in the same folder. A leftover
        // report would satisfy the first wait at once with the previous run's values.
        fs::remove(GameDir.File("end"));
        fs::remove(Out);
        return report;
    }

    kit::TempDir AppDir, GameDir;
    std::string App, Out;
};

TEST_F(HookLoader, LoadsOnlyASafeFile)
{
    kit::TempDir other;
    const std::string otherApp = win::FromNativePath(other.Path()) + "/";
    EXPECT_FALSE(LoadBattleHookLoader(otherApp)); // missing
    EXPECT_EQ(BattleHookLoader(), nullptr);
    CopyOver(GH_ORRERY_LIBRARY, other.File("real.so"));
    // The link leads to a real copy of the library, so its content cannot be the reason for the
    // refusal.
    symlink(other.File("real.so").c_str(), other.File("libOrrery.so").c_str());
    EXPECT_FALSE(LoadBattleHookLoader(otherApp)); // a link
    // Removes the link, not real.so; otherwise the next copy would write through the link.
    fs::remove(other.File("libOrrery.so"));
    CopyOver(GH_ORRERY_LIBRARY, other.File("libOrrery.so"));
    chmod(other.File("libOrrery.so").c_str(), 0775);
    EXPECT_FALSE(LoadBattleHookLoader(otherApp)); // others may change it
    std::ofstream(other.File("libOrrery.so"), std::ios::trunc) << "not a library";
    // Truncating keeps the 0775 mode, so it is set back here to leave the content as the only
    // reason to refuse.
    chmod(other.File("libOrrery.so").c_str(), 0755);
    EXPECT_FALSE(LoadBattleHookLoader(otherApp)); // not a library
    EXPECT_EQ(BattleHookLoader(), nullptr);
    EXPECT_FALSE(BattleGameRunning());

    // The same process can still load a good file after the four refusals.
    TBattleHookLoader *l = Load();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->OrrIsActive(), 0);
}

TEST_F(HookLoader, StartsTheGameWithTheHookAndTheRoomsValues)
{
    TBattleHookLoader *l = Load();
    ASSERT_NE(l, nullptr);
    l->OrrSetShim("Tamsin.dll");
    l->OrrConfigure("10.1.2.3", "127.0.0.1", 27015, 9001, 0, 0, 77, "玩家");
    // The quotes keep "b c" together as one argument, while $(id) and ;x must arrive as plain
    // text, which a shell would have interpreted.
    l->OrrLaunch(win::FromNativePath(GameDir.File("probe")).c_str(), "-a \"b c\" $(id) ;x");
    auto r = RunToEnd(l);
    EXPECT_EQ(r["cwd"], fs::canonical(GameDir.Path()).string());
    EXPECT_EQ(r["arg"], "-a|b c|$(id)|;x");
    EXPECT_EQ(r["GH_BATTLE_VADDR"], "10.1.2.3");
    EXPECT_EQ(r["GH_BATTLE_SERVER"], "127.0.0.1");
    EXPECT_EQ(r["GH_BATTLE_PORT"], "27015");
    EXPECT_EQ(r["GH_BATTLE_GAMEID"], "9001");
    EXPECT_EQ(r["GH_BATTLE_USERID"], "77");
    EXPECT_EQ(r["GH_BATTLE_USER"], "\xE7\x8E\xA9\xE5\xAE\xB6"); // as UTF-8
    // Tamsin.dll given to OrrSetShim has become libTamsin.so in the loader's own folder.
    EXPECT_EQ(r["LD_PRELOAD"], AppDir.File("libTamsin.so"));
    EXPECT_EQ(r["hook"], "yes");
    // Preloaded into the game alone.
    EXPECT_EQ(std::getenv("GH_BATTLE_VADDR"), nullptr);
    const char *pre = std::getenv("LD_PRELOAD");
    EXPECT_TRUE(!pre || std::string(pre).find("libTamsin.so") == std::string::npos);
}

TEST_F(HookLoader, NoHookWithoutANameOrALinuxBuild)
{
    TBattleHookLoader *l = Load();
    ASSERT_NE(l, nullptr);
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile. The cases are no name, a name with no matching library in AppDir, and two names
    // containing a path.
    for (const char *shim : {static_cast<const char *>(nullptr), "TamsinB.dll", "../libTamsin.so", "/x/Tamsin.dll"}) {
        l->OrrSetShim(shim);
        l->OrrConfigure("10.1.0.1", "127.0.0.1", 1, 9002, 0, 0, 1, "a");
        l->OrrLaunch(win::FromNativePath(GameDir.File("probe")).c_str(), " ");
        auto r = RunToEnd(l);
        EXPECT_EQ(r["hook"], "no") << (shim ? shim : "null");
        EXPECT_EQ(r["LD_PRELOAD"], "(none)") << (shim ? shim : "null");
        // Uses count because r["arg"] would insert the key.
        EXPECT_EQ(r.count("arg"), 0u); // one blank: no argument
    }
}

TEST_F(HookLoader, StartsThroughTheHelper)
{
    TBattleHookLoader *l = Load();
    ASSERT_NE(l, nullptr);
    l->OrrSetShim(nullptr);
    l->OrrConfigure("10.1.0.9", "127.0.0.1", 5, 9002, 0, 0, 5, "b");
    // The helper is named with .exe, yet SetUp installed it as plain TamsinF, so the launch
    // depends on the loader finding that file.
    l->OrrLaunchLater(win::FromNativePath(GameDir.File("probe")).c_str(), "x y", (App + "TamsinF.exe").c_str(), 0);
    auto r = RunToEnd(l);
    EXPECT_EQ(r["arg"], "x|y");
    EXPECT_EQ(r["GH_BATTLE_VADDR"], "10.1.0.9");
}

TEST_F(HookLoader, NothingStartsWithoutTheProgramOrWine)
{
    TBattleHookLoader *l = Load();
    ASSERT_NE(l, nullptr);
    // RTLD_NOLOAD only returns a handle to a library that is already loaded, so the calls below
    // reach the same instance as l.
    void *lib = dlopen(AppDir.File("libOrrery.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto launch = reinterpret_cast<int32_t (*)(const char *, const char *)>(dlsym(lib, "OrrLaunch"));
    auto later = reinterpret_cast<int32_t (*)(const char *, const char *, const char *, uint32_t)>(
        dlsym(lib, "OrrLaunchLater"));
    // Drops only the reference taken by dlopen above; the loader's own keeps the library mapped
    // and both function pointers valid.
    dlclose(lib);
    EXPECT_EQ(launch(win::FromNativePath(GameDir.File("missing")).c_str(), " "), 0);
    EXPECT_EQ(launch("", " "), 0);
    std::ofstream(GameDir.File("game.exe")) << "MZ";
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", AppDir.Path().c_str(), 1); // no Wine there
    EXPECT_EQ(launch(win::FromNativePath(GameDir.File("game.exe")).c_str(), " "), 0);
    setenv("PATH", path.c_str(), 1);
    // The probe exists and PATH is restored, so only the missing helper can make this return 0.
    EXPECT_EQ(later(win::FromNativePath(GameDir.File("probe")).c_str(), " ", (App + "NoHelper.exe").c_str(), 0), 0);
    EXPECT_EQ(l->OrrIsActive(), 0);
    EXPECT_FALSE(fs::exists(Out));
}

} // namespace
