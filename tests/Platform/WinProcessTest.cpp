// Process start: real posix_spawn starts with bounded waits, the argument
// vector arriving exactly as given, the working folder, failures, and the
// GBK forms going through a recording launcher.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RecordingLauncher.h"
#include "TestUtil.h"
#include "win/WinFiles.h"
#include "win/WinProcess.h"

using namespace win;

using kit::ReadAll;

namespace {
constexpr DWORD kBound = 20000; // generous: the children end at once

} // namespace

TEST(WinProcess, ExitCodesArrive)
{
    TSpawnLauncher spawn;
    struct
    {
        const char *Program;
        int Exit;
    } cases[] = {{"/bin/true", 0}, {"/bin/false", 1}, {"true", 0}};
    for (auto &c : cases) {
        int pid = spawn.Start(c.Program, {}, {}, false);
        ASSERT_GT(pid, 0) << c.Program;
        int code = -1;
        ASSERT_EQ(WaitForProcess(pid, kBound, &code), win::TWaitResult::Exited) << c.Program;
        EXPECT_EQ(code, c.Exit) << c.Program;
    }
}

TEST(WinProcess, ArgumentsArriveExactlyAsGivenWithoutAShell)
{
    kit::TempDir dir;
    const std::string out = dir.File("args.txt");
    // The child writes each argument on a line of its own; none of them is
    // interpreted on the way.
    std::vector<std::string> args = {"-c",
                                     "for a; do printf '%s\\n' \"$a\"; done > \"$0\"",
                                     out,
                                     "a b",
                                     "\"quoted\"",
                                     "$(touch pwned)",
                                     "; rm -rf x",
                                     "*",
                                     ""};
    TSpawnLauncher spawn;
    int pid = spawn.Start("/bin/sh", args, dir.Path(), false);
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_EQ(WaitForProcess(pid, kBound, &code), win::TWaitResult::Exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(out), "a b\n\"quoted\"\n$(touch pwned)\n; rm -rf x\n*\n\n");
    EXPECT_FALSE(FileExists(FromNativePath(dir.File("pwned"))));
}

TEST(WinProcess, WorkingFolderIsTheChildsOnly)
{
    kit::TempDir dir;
    TSpawnLauncher spawn;
    int pid = spawn.Start("/bin/sh", {"-c", "pwd > here.txt"}, dir.Path(), false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitForProcess(pid, kBound), win::TWaitResult::Exited);
    std::string here = ReadAll(dir.File("here.txt"));
    EXPECT_NE(here.find(dir.Path().substr(dir.Path().rfind('/'))), std::string::npos) << here;
}

TEST(WinProcess, FailuresAreNegativeErrnoValues)
{
    TSpawnLauncher spawn;
    EXPECT_EQ(spawn.Start("/nonexistent/program", {}, {}, false), -ENOENT);
    EXPECT_EQ(spawn.Start("", {}, {}, false), -ENOENT);
    // A missing working folder fails in the child; the child then exits with 127.
    int pid = spawn.Start("/bin/true", {}, "/nonexistent/folder", false);
    if (pid > 0) {
        int code = -1;
        ASSERT_EQ(WaitForProcess(pid, kBound, &code), win::TWaitResult::Exited);
        EXPECT_NE(code, 0);
    } else {
        EXPECT_EQ(pid, -ENOENT);
    }
    EXPECT_EQ(WaitForProcess(-1, 0), win::TWaitResult::Failed);
}

TEST(WinProcess, BoundedWaitTimesOutAndKillReaps)
{
    TSpawnLauncher spawn;
    int pid = spawn.Start("/bin/sleep", {"600"}, {}, false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcess(pid, 0), win::TWaitResult::Timeout);
    KillProcess(pid);
    EXPECT_EQ(WaitForProcess(pid, 0), win::TWaitResult::Failed); // already reaped
}

TEST(WinProcess, GbkFormsAreConvertedForTheLauncher)
{
    kit::RecordingLauncher rec;
    kit::TempDir dir;
    std::filesystem::create_directories(dir.File("Bin"));
    const std::string gbkDir = FromNativePath(dir.Path());
    EXPECT_EQ(StartProcess(gbkDir + "\\bin\\Game.exe", {"登录", "a b"}, gbkDir + "\\BIN", true), 4242);
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].Program, dir.Path() + "/Bin/Game.exe"); // existing folder found in its case
    EXPECT_EQ(rec.Calls[0].Args, (std::vector<std::string>{"\xE7\x99\xBB\xE5\xBD\x95", "a b"}));
    EXPECT_EQ(rec.Calls[0].WorkingDir, dir.Path() + "/Bin");
    EXPECT_TRUE(rec.Calls[0].Detached);
    // A bare name is left for the PATH look-up.
    StartProcess("xdg-open", {}, "");
    ASSERT_EQ(rec.Calls.size(), 2u);
    EXPECT_EQ(rec.Calls[1].Program, "xdg-open");
    EXPECT_EQ(rec.Calls[1].WorkingDir, "");
}

TEST(WinProcess, DetachedStartNeedsNoWait)
{
    TSpawnLauncher spawn;
    int pid = spawn.Start("/bin/true", {}, {}, true);
    EXPECT_GT(pid, 0); // reaped by the launcher; nothing to wait for here
}

// Settings the process makes for the libraries it loads (the browser
// engine's GL and accessibility switches) stay its own: a started program
// sees the environment the user gave.
TEST(WinProcess, ChildrenGetTheUsersEnvironmentNotOurOwnSettings)
{
    ::unsetenv("GH_OWN_ABSENT");
    ::setenv("GH_OWN_GIVEN", "users", 1);
    ::setenv("GH_OWN_KEPT", "kept", 1);
    SetOwnEnvironment("GH_OWN_ABSENT", "disable");
    SetOwnEnvironment("GH_OWN_GIVEN", "ours", true);
    SetOwnEnvironment("GH_OWN_KEPT", "ours");
    struct
    {
        const char *Name;
        const char *Ours;     // what this process sees
        const char *Child;    // what the started program sees (nullptr: unset)
    } cases[] = {{"GH_OWN_ABSENT", "disable", nullptr}, {"GH_OWN_GIVEN", "ours", "users"}, {"GH_OWN_KEPT", "kept", "kept"}};

    kit::TempDir dir;
    const std::string out = dir.File("env.txt");
    TSpawnLauncher spawn;
    int pid = spawn.Start("/bin/sh", {"-c", "env > \"$0\"", out}, {}, false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitForProcess(pid, kBound), win::TWaitResult::Exited);
    const std::string env = "\n" + ReadAll(out);
    EXPECT_NE(env.find("\nPATH="), std::string::npos) << "the rest of the environment is passed on";
    for (const auto &c : cases) {
        const char *mine = ::getenv(c.Name);
        EXPECT_STREQ(mine ? mine : "", c.Ours) << c.Name;
        const std::string entry = std::string("\n") + c.Name + "=";
        const size_t at = env.find(entry);
        if (!c.Child) {
            EXPECT_EQ(at, std::string::npos) << c.Name;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.Name;
        const size_t from = at + entry.size();
        EXPECT_EQ(env.substr(from, env.find('\n', from) - from), c.Child) << c.Name;
    }
    for (const auto &c : cases)
        ::unsetenv(c.Name);
}
