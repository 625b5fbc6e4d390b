// The golden-image kit itself: an exact match passes, one changed pixel
// fails and leaves the actual and the diff image in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>

#include "GoldenImage.h"
#include "TestUtil.h"
#include "Xvfb.h"

TEST(GoldenKit, OneChangedPixelFailsAndWritesActualAndDiff)
{
    const char *update = std::getenv("GH_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
        GTEST_SKIP() << "would overwrite a stored image";
    win::TSurface s;
    ASSERT_TRUE(kit::ReadPng(kit::DataPath("golden/outlined_text.png"), s));
    EXPECT_TRUE(kit::GoldenMatch(s, "outlined_text"));
    s.Row(1)[2] ^= 0x000100; // one green step
    namespace fs = std::filesystem;
    std::string out = kit::GoldenOutDir() + "/outlined_text";
    fs::remove(out + ".actual.png");
    fs::remove(out + ".diff.png");
    auto r = kit::GoldenMatch(s, "outlined_text");
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("1 pixels differ, first at (2, 1)"), std::string::npos) << r.message();
    win::TSurface actual, diff;
    ASSERT_TRUE(kit::ReadPng(out + ".actual.png", actual));
    ASSERT_TRUE(kit::ReadPng(out + ".diff.png", diff));
    EXPECT_EQ(actual.Row(1)[2] & 0xFFFFFF, s.Row(1)[2] & 0xFFFFFF);
    EXPECT_EQ(diff.Row(1)[2] & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(diff.Row(0)[0] & 0xFFFFFF, 0xFF0000u);
    // a missing golden image fails too
    EXPECT_FALSE(kit::GoldenMatch(s, "no_such_golden_image"));
}

// The kit reads a file whole: one with a size, an empty one, a missing one,
// and the system's files that tell no size (a process's command line).
TEST(TestKit, ReadAllReadsWholeFilesWithOrWithoutASize)
{
    kit::TempDir dir;
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    std::ofstream(dir.File("big"), std::ios::binary) << bytes;
    std::ofstream(dir.File("empty"), std::ios::binary);
    EXPECT_EQ(kit::ReadAll(dir.File("big")), bytes);
    EXPECT_EQ(kit::ReadAll(dir.File("empty")), "");
    EXPECT_EQ(kit::ReadAll(dir.File("missing")), "");
    const std::string cmdline = kit::ReadAll("/proc/self/cmdline");
    ASSERT_FALSE(cmdline.empty());
    EXPECT_NE(cmdline.find("test_Graphics"), std::string::npos);
}

// A death test's forked child ends through the program's exit, which runs
// the destructors of what the parent holds: the parent's X server must not
// be stopped by it, since the parent goes on with the next test on it.
// The server is held stopped meanwhile, so a signal that would end it
// stays pending where the parent can read it, however late it would end.
TEST(TestKit, ADeathTestsChildLeavesTheParentsXServerRunning)
{
    auto server = std::make_unique<kit::TXvfb>();
    if (!server->Ok())
        GTEST_SKIP() << "no Xvfb";
    const pid_t pid = server->Pid();
    const std::string display = server->Display();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            server.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // the signals sent to the whole process and not yet handled, in hex
    std::string pending;
    std::istringstream status(kit::ReadAll("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            pending = line.substr(7);
    ::kill(pid, SIGCONT);
    ASSERT_FALSE(pending.empty());
    const unsigned long long mask = std::stoull(pending, nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGTERM - 1)), 0u) << "the child stopped the parent's X server";
    EXPECT_STREQ(std::getenv("DISPLAY"), display.c_str());
}
