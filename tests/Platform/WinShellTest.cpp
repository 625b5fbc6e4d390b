// Shell services: which addresses reach the browser and how, desktop-entry
// shell links, and the XDG shell folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "RecordingLauncher.h"
#include "TestUtil.h"
#include "win/WinFiles.h"
#include "win/WinShell.h"

using namespace win;

using kit::ReadAll;

// Checks the shell services by what leaves them: the program calls caught by a recording launcher,
// the desktop-entry files in a temporary folder, and the folder paths worked out from the
// environment. Addresses pass a filter first, and the launch tests show that OpenUrlInBrowser
// applies it before it starts anything. The program's own text is GBK while arguments, file names
// and file contents leave as UTF-8, hence FromNativePath on the way in and the byte escapes in the
// expected results.
TEST(WinShell, OnlyWebAddressesAreBrowsable)
{
    struct
    {
        const char *Url;
        bool Ok;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com/a?b=1&c=2", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"http:", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"mailto:a@b", false},
        {"-http://x", false},
        {" http://x", false}, // callers trim first
        {"http://x\n--help", false},
        {"http://x\x7F", false},
        {"", false},
        {"htt", false},
    };
    // The scheme must stand at the very first byte, in either letter case, and "http:" alone is
    // enough. Control characters are refused behind a valid scheme too, as the cases with 0x0A and
    // 0x7F show.
    for (auto &c : cases)
        EXPECT_EQ(IsBrowsableUrl(c.Url), c.Ok) << c.Url;
}

TEST(WinShell, BrowserGetsTheAddressAsItsOnlyArgument)
{
    kit::RecordingLauncher rec;
    // Quotes, a blank, an ampersand and a command substitution must arrive unchanged in one
    // argument. A launch by way of a shell command line would split or run them.
    const std::string url = "http://example.com/p?q=\"a b\"&x='1';$(id)";
    ASSERT_TRUE(OpenUrlInBrowser(url));
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].Program, "xdg-open");
    EXPECT_EQ(rec.Calls[0].Args, std::vector<std::string>{url});
    EXPECT_TRUE(rec.Calls[0].Detached);

    EXPECT_FALSE(OpenUrlInBrowser("file:///etc/passwd"));
    EXPECT_FALSE(OpenUrlInBrowser("javascript:x"));
    EXPECT_EQ(rec.Calls.size(), 1u); // refused ones start nothing

    // The launcher now reports a negative errno value. The address itself is fine, so false here
    // stands for the failed start.
    rec.Result = -ENOENT;
    EXPECT_FALSE(OpenUrlInBrowser("http://x/"));
}

TEST(WinShell, BrowserProgramIsSettable)
{
    kit::RecordingLauncher rec;
    SetBrowserProgram("/usr/local/bin/recorder");
    EXPECT_TRUE(OpenUrlInBrowser("https://x/登录"));
    // The program setting outlives the test, so it is put back; the next line shows that the
    // default is xdg-open again.
    SetBrowserProgram("");
    EXPECT_EQ(GetBrowserProgram(), "xdg-open");
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0].Program, "/usr/local/bin/recorder");
    EXPECT_EQ(rec.Calls[0].Args, std::vector<std::string>{"https://x/\xE7\x99\xBB\xE5\xBD\x95"}); // UTF-8
}

TEST(WinShell, ShellLinkIsAnExecutableDesktopEntry)
{
    kit::TempDir dir;
    const std::string gbkDir = FromNativePath(dir.Path());
    TShellLink link;
    // The blank and the dollar sign force quoting in the Exec line. The sign gets a backslash for
    // the quoted argument, and that backslash is doubled for the entry's string form, so the file
    // holds two of them before "$".
    link.Target = gbkDir + "\\游戏 大厅\\Hall$.exe";
    // Split into three arguments: the quotes group "two words", and the percent sign is doubled
    // because a single one starts a field code in Exec.
    link.Arguments = "-a \"two words\" 100%";
    link.WorkingDir = gbkDir + "\\游戏 大厅\\";
    link.Description = "大厅 a\\b";
    link.ShowCmd = SW_SHOW;
    ASSERT_TRUE(SaveShellLink(link, gbkDir + "\\游戏大厅.lnk"));
    const std::string file = dir.File("\xE6\xB8\xB8\xE6\x88\x8F\xE5\xA4\xA7\xE5\x8E\x85.desktop"); // 游戏大厅.desktop
    std::string text = ReadAll(file);
    const std::string d = dir.Path();
    const std::string hall = "\xE6\xB8\xB8\xE6\x88\x8F \xE5\xA4\xA7\xE5\x8E\x85"; // "游戏 大厅"
    EXPECT_EQ(text, "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Version=1.0\n"
                    "Name=\xE6\xB8\xB8\xE6\x88\x8F\xE5\xA4\xA7\xE5\x8E\x85\n"
                    "Exec=\"" +
                        d + "/" + hall +
                        "/Hall\\\\$.exe\" \"-a\" \"two words\" \"100%%\"\n"
                        "Path=" +
                        d + "/" + hall +
                        "/\n"
                        "Comment=\xE5\xA4\xA7\xE5\x8E\x85 a\\\\b\n"
                        "Terminal=false\n");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. The execute bits matter because
    // desktops may refuse to start an entry that lacks them.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(WinShell, ShellLinkRefusesLineBreaksAndMissingFolders)
{
    kit::TempDir dir;
    const std::string gbkDir = FromNativePath(dir.Path());
    TShellLink link;
    link.Target = "/opt/hall/Hall.exe";
    // Written as it is, this description would add a second Exec line to the entry. A lone
    // carriage return, tried next, is refused as well.
    link.Description = "one\nExec=/bin/evil";
    EXPECT_FALSE(SaveShellLink(link, gbkDir + "\\a.lnk"));
    link.Description = "";
    link.Arguments = "x\ry";
    EXPECT_FALSE(SaveShellLink(link, gbkDir + "\\a.lnk"));
    link.Arguments = "";
    EXPECT_FALSE(SaveShellLink(link, gbkDir + "\\missing\\a.lnk"));
    EXPECT_FALSE(SaveShellLink({}, gbkDir + "\\a.lnk")); // no target
    // Holds after four refusals: no half-written file stays behind, and the missing folder was not
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // Another extension is kept as given.
    EXPECT_EQ(ShellLinkFileName("a\\b.LNK"), "a\\b.desktop");
    EXPECT_EQ(ShellLinkFileName("a\\b.desktop"), "a\\b.desktop");
    EXPECT_EQ(ShellLinkFileName("a\\b"), "a\\b");
}

TEST(WinShell, ShellFoldersFollowTheXdgSettings)
{
    kit::TempDir home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/nothing-here").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() + "/data/").c_str(), 1);
    // The configuration folder does not exist, so there is no user-dirs.dirs to ask and the
    // desktop falls back to "Desktop" below the home folder.
    EXPECT_EQ(GetShellFolderPath(TShellFolder::Desktop), home.Path() + "/Desktop");
    // The variable ends in a slash, which must not be doubled in the result.
    EXPECT_EQ(GetShellFolderPath(TShellFolder::StartMenu), home.Path() + "/data/applications");
    EXPECT_EQ(GetShellFolderPath(TShellFolder::Programs), home.Path() + "/data/applications");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // The XDG rules accept absolute paths alone, so the relative value counts as unset.
    EXPECT_EQ(GetShellFolderPath(TShellFolder::Programs), home.Path() + "/.local/share/applications");
    std::filesystem::create_directories(home.Path() + "/c");
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/c").c_str(), 1);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the lookup. The new answer also shows that the earlier one was not cached.
    std::ofstream(home.Path() + "/c/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
    EXPECT_EQ(GetShellFolderPath(TShellFolder::Desktop), "/srv/desk");
}
