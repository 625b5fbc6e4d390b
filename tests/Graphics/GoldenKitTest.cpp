// The golden-image kit itself: an exact match passes, one changed pixel
// fails and leaves the actual and the diff image in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GoldenImage.h"
#include "TestUtil.h"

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
