// The file-backed registry store: keys and values, letter case, GBK names,
// escaping, write-through and reload, a damaged file, shell folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestUtil.h"
#include "win/WinRegistry.h"

using namespace win;

using kit::ReadAll;

namespace {

// Drives the registry store through public calls and compares what comes back with what a second
// store reads from the same file. Most of the proof lies in that second store: it shares no memory
// with the first, so whatever it finds was written to disk. Some tests skip the writer and put
// hand-made text in the file to exercise loading. The last test and the installation-store test go
// through the process-wide file name instead, which they set first and reset at the end. Dir
// stands above File because members initialise in declaration order and File's path is built from
// Dir.
class WinRegistryTest : public ::testing::Test
{
protected:
    kit::TempDir Dir;
    std::string File = Dir.File("Registry.dat");
};

} // namespace

TEST_F(WinRegistryTest, MissingFileIsAnEmptyStore)
{
    // Nothing has created the file yet. A missing file has to count as a first start and not as
    // damage, because a failed load makes the store refuse writes.
    TRegistryStore reg(File);
    EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    TRegValue v;
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, "Software", "x", v));
    EXPECT_FALSE(reg.LoadFailed());
    EXPECT_TRUE(reg.KeyExists(HKEY_LOCAL_MACHINE, "")); // the root itself
    EXPECT_FALSE(reg.KeyExists(0x12345, ""));           // not a root
}

TEST_F(WinRegistryTest, ValuesSurviveAReload)
{
    {
        TRegistryStore reg(File);
        // Written with a leading backslash and read back without one. The next write ends its path
        // with a backslash and is read with one at both ends, so outer separators must not become
        // part of the key's identity.
        ASSERT_TRUE(reg.WriteValue(HKEY_CLASSES_ROOT, "\\CLSID\\{A}\\InprocServer32", "", TRegValue::Str("C:\\g.dll")));
        // The data ends in a backslash, which must be kept: separators are trimmed from key paths,
        // not from values.
        ASSERT_TRUE(reg.WriteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hall\\", "ShortCutPath", TRegValue::Str("/opt/h\\")));
        ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Software\\Hall", "Count", TRegValue::Dword(0xDEADBEEF)));
        // The explicit length 3 is needed because the data starts with a zero byte, where a plain
        // C string would end. The line feed at the end would split the entry in a line-based file
        // if it were written raw.
        ASSERT_TRUE(
            reg.WriteValue(HKEY_CURRENT_USER, "Software\\Hall", "Blob", {REG_BINARY, std::string("\0\xFF\n", 3)}));
        // A key without values has to leave its own trace in the file, or it would be gone after
        // the reload.
        ASSERT_TRUE(reg.CreateKey(HKEY_CURRENT_USER, "Software\\Empty"));
    }
    // The block above has ended, so the first store is destroyed and these reads can be served
    // from the file alone.
    TRegistryStore again(File);
    std::string s;
    EXPECT_TRUE(again.ReadString(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", "", s));
    EXPECT_EQ(s, "C:\\g.dll");
    EXPECT_TRUE(again.ReadString(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Hall\\", "ShortCutPath", s));
    EXPECT_EQ(s, "/opt/h\\");
    TRegValue v;
    DWORD d = 0;
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, "Software\\Hall", "Count", v));
    EXPECT_TRUE(v.AsDword(d));
    // The top bit is set (3735928559 as unsigned), so a detour through a signed 32-bit number when
    // saving or parsing would show here.
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_FALSE(again.ReadString(HKEY_CURRENT_USER, "Software\\Hall", "Count", s)); // not text
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, "Software\\Hall", "Blob", v));
    EXPECT_EQ(v.Type, REG_BINARY);
    EXPECT_EQ(v.Data, std::string("\0\xFF\n", 3));
    EXPECT_TRUE(again.KeyExists(HKEY_CURRENT_USER, "Software\\Empty"));
    // The same path under another root is another key.
    EXPECT_FALSE(again.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Empty"));
}

TEST_F(WinRegistryTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    TRegistryStore reg(File);
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Software\\MicroSoft\\Run", "Name", TRegValue::Str("1")));
    // Finds the value written above despite the different case. The data changes from "1" to "2",
    // but neither the key nor the value takes over the new spelling, and no second entry appears.
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\microsoft\\run", "NAME", TRegValue::Str("2")));
    std::vector<std::string> names;
    ASSERT_TRUE(reg.GetKeyNames(HKEY_CURRENT_USER, "software", names));
    EXPECT_EQ(names, std::vector<std::string>{"MicroSoft"});
    // The vector still holds "MicroSoft" from the call before. Expecting exactly one name also
    // shows that the list is replaced and not appended to.
    ASSERT_TRUE(reg.GetValueNames(HKEY_CURRENT_USER, "Software\\Microsoft\\Run", names));
    EXPECT_EQ(names, std::vector<std::string>{"Name"});
    std::string s;
    EXPECT_TRUE(reg.ReadString(HKEY_CURRENT_USER, "software\\MICROSOFT\\Run", "name", s));
    EXPECT_EQ(s, "2");
}

TEST_F(WinRegistryTest, GbkTrailBackslashAndSpecialCharactersRoundTrip)
{
    const std::string trail = "乗"; // its second byte is 0x5C
    // These two checks guard the test itself: it needs narrow literals in GBK. In UTF-8 the
    // character would take three bytes and the backslash case would not be tested at all.
    ASSERT_EQ(trail.size(), 2u);
    ASSERT_EQ(trail[1], '\\');
    // The key name imitates the file's own syntax: brackets, an equals sign, and "%41", which
    // would come back as "A" if the percent sign were not escaped too. The character before the
    // real separator ends in a backslash byte, so the path has two such bytes in a row and only
    // the second one separates.
    const std::string key = "Software\\游戏" + trail + "\\[x]=%41";
    const std::string name = "@a=b%[c]";
    // A raw CR LF would break the entry into two lines, and the last byte of the data is again
    // 0x5C, now with nothing after it.
    const std::string data = "line1\r\nline2 = [%] \\ 登录" + trail;
    {
        TRegistryStore reg(File);
        ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, key, name, TRegValue::Str(data)));
    }
    TRegistryStore reg(File);
    std::vector<std::string> names;
    // Expects the direct child alone. A split at the trail byte would cut the name short, and the
    // deeper "[x]=%41" must not be listed at this level.
    ASSERT_TRUE(reg.GetKeyNames(HKEY_CURRENT_USER, "Software", names));
    EXPECT_EQ(names, std::vector<std::string>{"游戏" + trail}) << kit::Utf8(names.empty() ? "" : names[0]);
    std::string s;
    ASSERT_TRUE(reg.ReadString(HKEY_CURRENT_USER, key, name, s));
    EXPECT_EQ(s, data) << kit::Utf8(s);
    EXPECT_FALSE(reg.ReadString(HKEY_CURRENT_USER, key, "@", s)); // "@" is a name, not the default value
}

TEST_F(WinRegistryTest, KeyNamesThatNoPathCouldReachAreRefused)
{
    TRegistryStore reg(File);
    // A lone lead byte at the end of a name would swallow the next "\".
    EXPECT_FALSE(reg.CreateKey(HKEY_CURRENT_USER, "A\\B\xBB"));
    // Writing a value creates missing keys on the way, so it needs the same refusal as CreateKey,
    // and before "A" is made.
    EXPECT_FALSE(reg.WriteValue(HKEY_CURRENT_USER, "A\\B\xBB", "v", TRegValue::Str("x")));
    EXPECT_FALSE(reg.KeyExists(HKEY_CURRENT_USER, "A")); // no parent was left behind
    {
        std::ofstream out(File, std::ios::binary | std::ios::trunc);
        // Put into the file by hand, around the checks in CreateKey and WriteValue: loading has to
        // test key names as well.
        out << "[HKEY_CURRENT_USER\\\xBB\\b]\n";
    }
    TRegistryStore again(File);
    EXPECT_TRUE(again.LoadFailed());
}

TEST_F(WinRegistryTest, DeleteKeyTakesItsSubtreeAndDeleteValueOneValue)
{
    TRegistryStore reg(File);
    ASSERT_TRUE(reg.WriteValue(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32", "", TRegValue::Str("a")));
    ASSERT_TRUE(reg.WriteValue(HKEY_CLASSES_ROOT, "CLSID\\{A}", "x", TRegValue::Str("b")));
    ASSERT_TRUE(reg.WriteValue(HKEY_CLASSES_ROOT, "CLSID\\{B}", "", TRegValue::Str("c")));
    // The value was stored as "x", so deletion ignores letter case too. The repeat below returns
    // false because nothing is left to delete.
    EXPECT_TRUE(reg.DeleteValue(HKEY_CLASSES_ROOT, "CLSID\\{A}", "X"));
    EXPECT_FALSE(reg.DeleteValue(HKEY_CLASSES_ROOT, "CLSID\\{A}", "X"));
    EXPECT_TRUE(reg.DeleteKey(HKEY_CLASSES_ROOT, "clsid\\{a}"));
    EXPECT_FALSE(reg.DeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{A}"));
    EXPECT_FALSE(reg.DeleteKey(HKEY_CLASSES_ROOT, "")); // a root stays
    // The first store is still alive here, so the deletions must have reached the file at once and
    // not on destruction.
    TRegistryStore again(File);
    EXPECT_FALSE(again.KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{A}\\InprocServer32"));
    // The sibling key shares the parent "CLSID" and must survive the removal of the {A} subtree.
    EXPECT_TRUE(again.KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{B}"));
}

TEST_F(WinRegistryTest, TwoStoresOnOneFileSeeEachOthersChanges)
{
    // Both stores are opened before either one writes, so neither can have met the other's value
    // while loading.
    TRegistryStore a(File), b(File);
    ASSERT_TRUE(a.WriteValue(HKEY_CURRENT_USER, "K", "one", TRegValue::Str("1")));
    // If b saved just what it knew from its opening, the value "one" would vanish from the file.
    // It has to take in a's change before it writes.
    ASSERT_TRUE(b.WriteValue(HKEY_CURRENT_USER, "K", "two", TRegValue::Str("2")));
    std::string s;
    // Reading notices the foreign change too; a made no write of its own in between.
    EXPECT_TRUE(a.ReadString(HKEY_CURRENT_USER, "K", "two", s));
    EXPECT_TRUE(b.ReadString(HKEY_CURRENT_USER, "K", "one", s)); // b's write kept a's value
    EXPECT_EQ(s, "1");
}

TEST_F(WinRegistryTest, DamagedFileIsReadButNeverOverwritten)
{
    // Shows the file's form: a bracketed line names the root and key, then "@" stands for the
    // default value, followed by "=", the type number, a colon and the data. The third line fits
    // neither form.
    const std::string damaged = "[HKEY_CURRENT_USER\\K]\n@=1:ok\nthis line is not an entry\n";
    {
        std::ofstream out(File, std::ios::binary);
        out << damaged;
    }
    TRegistryStore reg(File);
    EXPECT_TRUE(reg.LoadFailed());
    std::string s;
    EXPECT_TRUE(reg.ReadString(HKEY_CURRENT_USER, "K", "", s)); // what parsed before the damage
    EXPECT_EQ(s, "ok");
    // Saving would write back just the part that was understood and lose the rest, so after a
    // failed load both changing calls return false.
    EXPECT_FALSE(reg.WriteValue(HKEY_CURRENT_USER, "K", "x", TRegValue::Str("y")));
    EXPECT_FALSE(reg.CreateKey(HKEY_CURRENT_USER, "New"));
    // Compares the bytes of the whole file, so even a rewrite with the same meaning would fail the
    // test.
    EXPECT_EQ(ReadAll(File), damaged);
}

TEST_F(WinRegistryTest, MalformedLinesAreRejected)
{
    // One fault per text. Where a fault lies in a value line, a valid key line comes first, so
    // that the missing key cannot be the reason for the failure.
    const char *cases[] = {
        "@=1:x\n",                           // value before any key
        "[HKEY_NOWHERE\\K]\n",               // unknown root
        "[HKEY_CURRENT_USER\\K\n",           // unterminated key
        "[HKEY_CURRENT_USER\\K]\n=1:x\n",    // empty name
        "[HKEY_CURRENT_USER\\K]\n@=x:1\n",   // type not a number
        "[HKEY_CURRENT_USER\\K]\n@=3:ABC\n", // odd hexadecimal
        "[HKEY_CURRENT_USER\\K]\n@=1:%4\n",  // cut escape
        "[HKEY_CURRENT_USER\\K]\n@1:x\n",    // no "="
    };
    for (const char *text : cases) {
        {
            // The inner block closes the stream, which flushes the text before the store opens the
            // file.
            std::ofstream out(File, std::ios::binary | std::ios::trunc);
            out << text;
        }
        TRegistryStore reg(File);
        EXPECT_TRUE(reg.LoadFailed()) << text;
    }
}

TEST_F(WinRegistryTest, InstallationStoreFollowsTheSetFile)
{
    // Takes effect for the whole process: GetRegistry afterwards hands out a store on this file,
    // which an independent store then confirms.
    SetRegistryFile(File);
    ASSERT_TRUE(GetRegistry()->WriteValue(HKEY_LOCAL_MACHINE, "A", "b", TRegValue::Str("c")));
    EXPECT_EQ(GetRegistry()->FileName(), File);
    TRegistryStore direct(File);
    std::string s;
    EXPECT_TRUE(direct.ReadString(HKEY_LOCAL_MACHINE, "A", "b", s));
    // Without the reset, later users of GetRegistry would go on working with this test's file.
    SetRegistryFile("");
    EXPECT_NE(GetRegistry()->FileName(), File);
}

TEST_F(WinRegistryTest, ShellFoldersComeFromTheXdgFolders)
{
    kit::TempDir home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/cfg").c_str(), 1);
    // An ofstream creates no folders, so the configuration folder must exist before user-dirs.dirs
    // is written.
    std::filesystem::create_directories(home.Path() + "/cfg");
    {
        std::ofstream out(home.Path() + "/cfg/user-dirs.dirs");
        // The comment line must be skipped and $HOME replaced, which gives the temporary home
        // followed by "/Schreibtisch".
        out << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    }
    TRegistryStore reg(File);
    // Nothing has been written under this key: the answers are worked out at reading time, for the
    // current user's root and for known names, as the two failing reads below show.
    const char *key = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    std::string s;
    ASSERT_TRUE(reg.ReadString(HKEY_CURRENT_USER, key, "Desktop", s));
    EXPECT_EQ(s, home.Path() + "/Schreibtisch");
    ASSERT_TRUE(reg.ReadString(HKEY_CURRENT_USER, key, "Start Menu", s));
    // XDG_DATA_HOME is unset, so the standard default ".local/share" below the home folder
    // applies. The start menu and its programs share one folder.
    EXPECT_EQ(s, home.Path() + "/.local/share/applications");
    ASSERT_TRUE(reg.ReadString(HKEY_CURRENT_USER, key, "Programs", s));
    EXPECT_EQ(s, home.Path() + "/.local/share/applications");
    EXPECT_FALSE(reg.ReadString(HKEY_CURRENT_USER, key, "Fonts", s));
    EXPECT_FALSE(reg.ReadString(HKEY_LOCAL_MACHINE, key, "Desktop", s));
    // A stored value wins.
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, key, "Desktop", TRegValue::Str("/elsewhere")));
    ASSERT_TRUE(reg.ReadString(HKEY_CURRENT_USER, key, "Desktop", s));
    EXPECT_EQ(s, "/elsewhere");
}

// The class library's registry class over the store.
#include "vcl/Registry.h"

TEST_F(WinRegistryTest, RegistryClassOpensReadsAndWrites)
{
    // The registry class is given no file, so the installation file has to be switched before its
    // first use.
    SetRegistryFile(File);
    {
        vcl::TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\Hall\\", false)); // missing, not created
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Hall\\", true));
        // The current path is kept without the outer backslashes, which lets a relative name such
        // as "Sub" be joined with a single separator.
        EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Hall");
        reg.WriteString("ShortCutPath", "/opt/hall\\");
        reg.WriteInteger("Count", -2);
        reg.WriteBool("Flag", true);
        ASSERT_TRUE(reg.OpenKey("Sub", true)); // relative to the current key
        EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Hall\\Sub");
        reg.CloseKey();
        EXPECT_THROW(reg.WriteString("x", "y"), vcl::ERegistryException); // no key open
    }
    vcl::TRegistry reg(vcl::KEY_READ);
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\hall"));
    EXPECT_EQ(reg.ReadString("ShortCutPath"), "/opt/hall\\");
    // A missing string reads as empty text, while a missing integer throws below. Callers of
    // ReadInteger therefore need ValueExists first or a handler.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadInteger("Count"), -2);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    EXPECT_TRUE(reg.ValueExists("count"));
    EXPECT_FALSE(reg.ValueExists("Missing"));
    EXPECT_THROW(reg.ReadInteger("Missing"), vcl::ERegistryException);
    EXPECT_THROW(reg.ReadString("Count"), vcl::ERegistryException);
    EXPECT_THROW(reg.ReadInteger("ShortCutPath"), vcl::ERegistryException);
    EXPECT_THROW(reg.WriteString("ShortCutPath", "x"), vcl::ERegistryException); // read-only
    // The refusals differ by call: writing throws, whereas creating a key or deleting a value
    // returns false. The failed OpenKey also leaves the current key open, since the names listed
    // below are still those of "Hall".
    EXPECT_FALSE(reg.OpenKey("New", true));
    EXPECT_FALSE(reg.DeleteValue("Count"));
    vcl::TStringList names;
    reg.GetValueNames(&names);
    // ShortCutPath, Count and Flag: the refused deletion removed nothing.
    EXPECT_EQ(names.Count(), 3);
    reg.GetKeyNames(&names);
    // The list held three names before this call, so it is cleared before it is filled.
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "Sub");
    SetRegistryFile("");
}
