// The path rules: "\" separators (a GBK trail byte 0x5C is not one), names
// matched without regard to case when the exact one is missing, the
// installation folder, and relative paths that must stay inside a base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "vcl/GbkText.h"
#include "win/WinFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks how GBK paths with backslashes are turned into native UTF-8 paths and matched to what is
// on disk. The tests create files and folders under their native names, with Touch or
// std::filesystem, then ask for them through the win:: calls in another spelling. The later tests
// cover the installation folder, a setting shared by the process, and SafeJoinPath, which works on
// path text and needs no files.
void Touch(const std::string &NativePath, const std::string &Text = "x")
{
    std::ofstream(NativePath, std::ios::binary) << Text;
}

TEST(Paths, SeparatorsAndTrailBytes)
{
    EXPECT_EQ(win::ToNativePath("a\\b/c"), "a/b/c");
    // 淺 is 9C 5C: its second byte stays part of the name.
    EXPECT_EQ(win::ToNativePath("Skin\\淺\\x.bmp"), "Skin/" + vcl::GbkToUtf8("淺") + "/x.bmp");
    EXPECT_EQ(win::FromNativePath("a/" + vcl::GbkToUtf8("游戏")), "a/游戏");
}

TEST(Paths, TrailByteFolderIsFound)
{
    kit::TempDir dir;
    const std::string folder = dir.File(vcl::GbkToUtf8("淺"));
    fs::create_directory(folder);
    Touch(folder + "/conf.ini");
    // The folder part is the bytes 5C 9C 5C 5C. Split byte by byte, it would become a folder 9C
    // followed by an empty name.
    const std::string gbk = dir.Path() + "\\淺\\conf.ini";
    EXPECT_EQ(win::ResolvePath(gbk), folder + "/conf.ini");
    EXPECT_TRUE(win::FileExists(gbk));
    EXPECT_TRUE(win::DirectoryExists(dir.Path() + "\\淺"));
    EXPECT_FALSE(win::FileExists(dir.Path() + "\\淺"));
}

TEST(Paths, WrongLetterCaseFindsTheFile)
{
    kit::TempDir dir;
    fs::create_directories(dir.File("Skin/" + vcl::GbkToUtf8("ＡＢ组")));
    const std::string native = dir.File("Skin/" + vcl::GbkToUtf8("ＡＢ组") + "/DefaultSkin.skn");
    Touch(native, "12345");
    const std::string asked = dir.Path() + "\\SKIN\\ａｂ组\\defaultskin.SKN";
    EXPECT_EQ(win::ResolvePath(asked), native);
    EXPECT_TRUE(win::FileExists(asked));
    EXPECT_EQ(win::FileSize(asked), 5);
    // A missing last component keeps its spelling under the matched folders,
    // so the path can be used to create the file.
    EXPECT_EQ(win::ResolvePath(dir.Path() + "\\skin\\New.ini"), dir.File("Skin/New.ini"));
    EXPECT_FALSE(win::FileExists(dir.Path() + "\\skin\\New.ini"));
    // A missing file gives -1, because 0 is the size of an empty one.
    EXPECT_EQ(win::FileSize(dir.Path() + "\\skin\\none"), -1);
}

TEST(Paths, FileOperationsGoThroughTheRules)
{
    kit::TempDir dir;
    EXPECT_TRUE(win::ForceDirectories(dir.Path() + "\\Users\\123\\ChatLogs"));
    EXPECT_TRUE(win::DirectoryExists(dir.Path() + "\\users\\123\\chatlogs"));
    Touch(dir.File("Users/123/a.txt"));
    // The last argument forbids overwriting: the first copy creates b.txt, the second finds it
    // there and fails.
    EXPECT_TRUE(win::CopyFile(dir.Path() + "\\USERS\\123\\A.TXT", dir.Path() + "\\Users\\123\\b.txt", true));
    EXPECT_FALSE(win::CopyFile(dir.Path() + "\\Users\\123\\a.txt", dir.Path() + "\\Users\\123\\b.txt", true));
    EXPECT_TRUE(win::RenameFile(dir.Path() + "\\users\\123\\B.txt", dir.Path() + "\\Users\\123\\c.txt"));
    EXPECT_EQ(win::ListDirectory(dir.Path() + "\\users\\123", true, false),
              (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(win::ListDirectory(dir.Path() + "\\users\\123", false, true), std::vector<std::string>{"ChatLogs"});
    EXPECT_TRUE(win::DeleteFile(dir.Path() + "\\users\\123\\C.TXT"));
    EXPECT_FALSE(win::FileExists(dir.File("Users/123/c.txt")));
}

TEST(Paths, InstallDirIsSettable)
{
    const std::string previous = win::GetInstallDir();
    EXPECT_FALSE(previous.empty());
    EXPECT_EQ(previous.back(), '\\');
    win::SetInstallDir("/opt/hall");
    EXPECT_EQ(win::GetInstallDir(), "/opt/hall\\");
    // Later tests in the same process see this setting, so the old value goes back. It already
    // ends in a backslash, and setting it must not add a second one.
    win::SetInstallDir(previous);
    EXPECT_EQ(win::GetInstallDir(), previous);
}

// An empty result means the path was refused. "Games/./x/../a.dll" is accepted: "." is dropped,
// ".." cancels x, and Games\a.dll remains. "Games\..\..\evil.dll" is refused because the second
// ".." would climb above the base. Rooted paths, drive letters and an empty relative path are
// refused too.
TEST(Paths, SafeJoinStaysInsideTheBase)
{
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "Games\\a.dll"), "C:\\Hall\\Games\\a.dll");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall\\", "Games/./x/../a.dll"), "C:\\Hall\\Games\\a.dll");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "..\\evil.dll"), "");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "Games\\..\\..\\evil.dll"), "");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "\\etc\\passwd"), "");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "D:\\x.dll"), "");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", ""), "");
    EXPECT_EQ(win::SafeJoinPath("C:\\Hall", "淺\\a"), "C:\\Hall\\淺\\a");
}

} // namespace
