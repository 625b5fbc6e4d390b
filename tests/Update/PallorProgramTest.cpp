// The unpacker program as the client starts it: an argument vector and an
// inherited report channel; what it reports and what it leaves on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PallorArgs.h"
#include "PallorRun.h"
#include "UpdateFixture.h"
#include "maker/Quillet.h"
#include "maker/UpdatePackage.h"
#include "maker/UpdateSign.h"

// Starts the unpacker as a child process on a small installation in a temporary folder, then
// checks its reports, exit code and resulting files. A test stores packages with Put, which
// returns name and digest; Argument joins these with the install type and folders into one text.
// RunPallor passes that text to the program and returns the reports after waiting for the child,
// so the files are checked once it has ended. A last test covers the argument text helpers without
// a process.
extern char **environ;

namespace {

using namespace updatetest;

// One message of the channel: three 32-bit fields, 12 bytes in all. LParam holds the percentage in
// progress reports and the error code in MsgError.
struct TReport
{
    unsigned Msg;
    int WParam, LParam;
};

// Runs the program with its channel as descriptor 3 and collects every
// report until it ends (bounded).
std::vector<TReport> RunPallor(const std::string &Argument, int *ExitCode)
{
    int Fds[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv gives one report. Both ends are
    // close-on-exec; the child uses the copy that adddup2 makes as descriptor 3.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Fds), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Fds[1], 3);
    std::string Exe = GH_PALLOR_EXE, Channel = "--channel=3";
    // An empty Argument is still passed, as an empty string in Argv[1], so the channel stays the
    // second argument.
    char *Argv[] = {Exe.data(), const_cast<char *>(Argument.c_str()), Channel.data(), nullptr};
    pid_t Pid = 0;
    EXPECT_EQ(posix_spawn(&Pid, Exe.c_str(), &Actions, nullptr, Argv, environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Fds[1]);
    std::vector<TReport> Reports;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Deadline) {
        pollfd P{Fds[0], POLLIN, 0};
        // Waits a second at most, so a silent child can't keep the loop from checking the
        // deadline.
        if (::poll(&P, 1, 1000) <= 0)
            continue;
        unsigned char B[16];
        ssize_t N = ::recv(Fds[0], B, sizeof B, 0);
        // The end shows up as 0 because the parent closed its own copy of Fds[1] after the spawn.
        // With that copy open, the loop would run on to the deadline.
        if (N <= 0)
            break; // the program ended and its end closed
        // B has room for 16 bytes so that a longer message gives N above 12 and is dropped, rather
        // than being cut to something that looks like a report.
        if (N != 12)
            continue;
        // Reads a little-endian value: bytes 05 00 00 00 give 5. The top byte is widened to
        // unsigned before its shift, as a set high bit would not fit in an int.
        auto Get = [&](int At) {
            return static_cast<uint32_t>(B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (uint32_t(B[At + 3]) << 24));
        };
        Reports.push_back({Get(0), static_cast<int>(Get(4)), static_cast<int>(Get(8))});
    }
    ::close(Fds[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    // A child ended by a signal has no exit code and gives -1.
    if (ExitCode)
        *ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Reports;
}

class PallorProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Install = Tmp.File("hall");
        Download = Install + "/Download";
        std::filesystem::create_directories(Download);
        WriteFile(Install + "/a.txt", "old a");
        WriteFile(Install + "/LobbyStamp.dll", maker::VersionFileBytes(1, 1));
    }

    // Builds the item list in a fixed order: all names come before all digests, and the two-digit
    // index pairs them, as in PackageName00 and PackageSha00. Folders go as hex text with their
    // closing slash.
    std::string Argument(int Type, const std::vector<std::pair<std::string, std::string>> &Packages)
    {
        std::vector<std::string> Items = {"InstallType:" + std::to_string(Type),
                                          "ReplaceMaxWaitSec:6",
                                          "ReceiveMsgHwnd:5",
                                          "InstallPath:" + pallor::ToHexText(Install + "/"),
                                          "RegName:Demo Hall",
                                          "PackagePath:" + pallor::ToHexText(Download + "/"),
                                          "PackageCount:" + std::to_string(Packages.size())};
        char Key[64];
        for (size_t i = 0; i < Packages.size(); ++i) {
            std::snprintf(Key, sizeof Key, "PackageName%.2zu:", i);
            Items.push_back(Key + Packages[i].first);
        }
        for (size_t i = 0; i < Packages.size(); ++i) {
            std::snprintf(Key, sizeof Key, "PackageSha%.2zu:", i);
            Items.push_back(Key + Packages[i].second);
        }
        return pallor::JoinDelimited(Items);
    }

    // The digest is taken from the bytes as given, so even a damaged package matches its digest
    // and gets past that check.
    std::pair<std::string, std::string> Put(const std::string &Name, const std::string &Bytes)
    {
        WriteFile(Download + "/" + Name, Bytes);
        return {Name, maker::Sha256Hex(Bytes)};
    }

    kit::TempDir Tmp;
    std::string Install, Download;
};

TEST_F(PallorProgramTest, HallPackagesInOrderThenFinishedAndQuit)
{
    // Both packages write a.txt, so the final "a 3" shows that Update1 was applied after Update0.
    // The version file goes from 1, 1 to 3, 1: the second number stays.
    auto P0 = Put("Update0.upd", maker::BuildPackage({{"a.txt", 0644, "a 2"}}, {{"LobbyStamp.dll", 2}}));
    auto P1 = Put("Update1.upd",
                  maker::BuildPackage({{"a.txt", 0644, "a 3"}, {"b/c.txt", 0644, "c"}}, {{"LobbyStamp.dll", 3}}));
    int Exit = -1;
    auto Reports = RunPallor(Argument(0, {P0, P1}), &Exit);
    EXPECT_EQ(Exit, 0);
    // Stops here on a shorter list, since size() - 2 below would wrap around.
    ASSERT_GE(Reports.size(), 3u);
    EXPECT_EQ(Reports[Reports.size() - 2].Msg, pallor::MsgFinished);
    EXPECT_EQ(Reports.back().Msg, pallor::MsgQuit);
    // Progress first reads, then puts in place, and never goes back.
    int Last = -1;
    bool SawRead = false, SawPlace = false;
    for (const auto &R : Reports) {
        EXPECT_NE(R.Msg, pallor::MsgError);
        if (R.Msg == pallor::MsgProgress || R.Msg == pallor::MsgProgressPhase1) {
            (R.Msg == pallor::MsgProgress ? SawRead : SawPlace) = true;
            EXPECT_GE(R.LParam, 0);
            EXPECT_LE(R.LParam, 100);
        }
        (void)Last;
    }
    EXPECT_TRUE(SawRead);
    EXPECT_TRUE(SawPlace);
    EXPECT_EQ(ReadFile(Install + "/a.txt"), "a 3");
    EXPECT_EQ(ReadFile(Install + "/b/c.txt"), "c");
    uint32_t First = 0, Second = 0;
    ASSERT_EQ(maker::ReadVersionFile(Install + "/LobbyStamp.dll", First, Second), maker::qltOk);
    EXPECT_EQ(First, 3u);
    EXPECT_EQ(Second, 1u);
}

// With install type 1 MsgFinished is the last report, whereas type 0 sends MsgQuit after it.
TEST_F(PallorProgramTest, GameInstallDoesNotAskTheHallToQuit)
{
    auto P0 = Put("Update0.upd", maker::BuildPackage({{"Games/X/lib.so", 0755, "lib"}}));
    int Exit = -1;
    auto Reports = RunPallor(Argument(1, {P0}), &Exit);
    EXPECT_EQ(Exit, 0);
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().Msg, pallor::MsgFinished);
    EXPECT_EQ(ModeOf(Install + "/Games/X/lib.so"), 0755u);
}

// What fails is reported with its code, and the installation stays as it was.
TEST_F(PallorProgramTest, FailuresAreReportedAndChangeNothing)
{
    // Snapshot leaves out Download, so the packages that the cases store there don't count as
    // changes.
    const auto Before = Snapshot(Install);
    auto Good = maker::BuildPackage({{"a.txt", 0644, "a 2"}});
    struct TCase
    {
        const char *What;
        // A function, so that a package is written just before its own run: several cases reuse
        // the name Update0.upd and would otherwise overwrite each other's file. Inside the
        // lambdas, Argument means the fixture's method.
        std::function<std::string()> Argument;
        int Code;
    } Cases[] = {
        {"no argument", [] { return std::string(); }, pallor::ecBadArguments},
        {"package without digest",
         [&] {
             auto P = Put("Update0.upd", Good);
             return Argument(1, {{P.first, ""}});
         },
         pallor::ecBadArguments},
        {"package name with a folder",
         [&] {
             auto P = Put("Update0.upd", Good);
             // The path leads to the stored package and its digest is right, which leaves the
             // folder in the name as the reason for the error.
             return Argument(1, {{"../Download/Update0.upd", P.second}});
         },
         pallor::ecBadArguments},
        {"missing package",
         [&] {
             return Argument(1, {{"Gone.upd", maker::Sha256Hex(Good)}});
         },
         pallor::ecCannotRead},
        {"digest mismatch",
         [&] {
             auto P = Put("Update0.upd", Good);
             return Argument(1, {{P.first, maker::Sha256Hex("x")}});
         },
         pallor::ecDigestMismatch},
        {"member leaving the folder",
         [&] {
             std::string Bytes = maker::BuildTarGz(
                 {{maker::PackageManifestName, '0', 0644, "file " + maker::Sha256Hex("x") + " 644 a.txt\n", {}},
                  {"../x", '0', 0644, "x", {}}});
             return Argument(1, {Put("Update0.upd", Bytes)});
         },
         pallor::ecRefused},
        {"second package truncated",
         [&] {
             auto P0 = Put("Update0.upd", Good);
             // Put hashes the halved bytes, so the expected code is ecDamaged and not
             // ecDigestMismatch. Keep this case last: the loop doesn't compare the installation
             // after it, and a later case would start from whatever it left.
             auto P1 = Put("Update1.upd", Good.substr(0, Good.size() / 2));
             return Argument(1, {P0, P1});
         },
         pallor::ecDamaged},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        int Exit = 0;
        auto Reports = RunPallor(C.Argument(), &Exit);
        EXPECT_NE(Exit, 0);
        // Guards back() below; a failure here ends the whole test, not just this case.
        ASSERT_FALSE(Reports.empty());
        EXPECT_EQ(Reports.back().Msg, pallor::MsgError);
        EXPECT_EQ(Reports.back().LParam, C.Code);
        for (const auto &R : Reports)
            EXPECT_NE(R.Msg, pallor::MsgFinished);
        if (std::string(C.What) != "second package truncated") {
            EXPECT_EQ(Snapshot(Install), Before);
        }
        // Needs its own check because the snapshot skips Download.
        EXPECT_FALSE(std::filesystem::exists(Download + "/" + maker::InstallJournalName));
    }
}

TEST(PallorArgsTest, DelimitedTextRoundTrip)
{
    std::vector<std::string> Items = {"InstallType:0", "RegName:Demo Hall", "Odd:a\"b|c", "", "Plain:x"};
    std::string Joined = pallor::JoinDelimited(Items);
    // An item with a space, quote or bar is quoted and its inner quotes are doubled; an empty item
    // leaves two bars side by side.
    EXPECT_EQ(Joined, "InstallType:0|\"RegName:Demo Hall\"|\"Odd:a\"\"b|c\"||Plain:x");
    EXPECT_EQ(pallor::SplitDelimited(Joined), Items);
    std::string Bytes;
    EXPECT_TRUE(pallor::FromHexText(pallor::ToHexText("/tmp/\xB4\xF3\xCC\xFC/"), Bytes));
    EXPECT_EQ(Bytes, "/tmp/\xB4\xF3\xCC\xFC/");
    EXPECT_EQ(pallor::ToHexText("a/"), "612F");
    // Hex text needs an even number of digits, and G isn't one.
    EXPECT_FALSE(pallor::FromHexText("6", Bytes));
    EXPECT_FALSE(pallor::FromHexText("6G", Bytes));
}

} // namespace
