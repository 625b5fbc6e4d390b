// The utility routines, one table per family.
#include <gtest/gtest.h>

#include "StringsKit.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeClock.h"
#include "RecordingLauncher.h"
#include "win/WinShell.h"
#include "TestUtil.h"
#include "ZuPubUtils.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "win/WinSysInfo.h"
#include "win/WinTime.h"

using namespace zu;

using kit::Items;

namespace {
// "乗": its second GBK byte is 0x5C, the byte of "\".
const std::string kTrail = "乗";

// Points the installation folder at a temporary folder for one test.
struct TempInstall
{
    // Must stay declared before Gbk. Members are built in order of declaration, and Gbk reads
    // Dir.Path().
    kit::TempDir Dir;
    // The folder in the text form the utility routines work with. Expected results are put
    // together from it, while Dir.Path() serves the direct file access.
    std::string Gbk = win::FromNativePath(Dir.Path());
    TempInstall() { win::SetInstallDir(Gbk); }
    ~TempInstall()
    {
        // Runs even when an ASSERT leaves the test early, and before Dir itself is destroyed, so
        // no later test inherits a setting that points into this folder.
        win::SetInstallDir("");
        // The COM test names a registry file inside this folder, so that setting has to go as
        // well.
        win::SetRegistryFile("");
    }
};
} // namespace

// The path tables rest on the source literals being compiled as GBK. In UTF-8 the character would
// take three bytes with no 0x5C among them, and the trail byte cases would pass without testing
// anything.
TEST(ZuPubUtils, TrailByteLiteralIsWhatTheTablesNeed)
{
    ASSERT_EQ(kTrail.size(), 2u);
    ASSERT_EQ(kTrail[1], '\\');
}

TEST(ZuPubUtils, IsNumeric)
{
    // Leading spaces are allowed, but no tab and no trailing blank. One digit on either side of
    // the point is enough, and an exponent needs digits of its own. 1e4000 is far beyond a double
    // yet accepted, 1e5000 is refused, and the tiny 1e-5000 passes.
    struct
    {
        const char *Text;
        bool Result;
    } cases[] = {
        {"", false},       {"0", true},        {"12", true},      {"  12", true}, {"12 ", false},   {"+1.5", true},
        {"-.5", true},     {"1.", true},       {".", false},      {"-", false},   {"1e5", true},    {"1E-05", true},
        {"2.5e+3", true},  {"1e", false},      {"e5", false},     {"abc", false}, {"12abc", false}, {"0x10", false},
        {"- 1", false},    {"1,000", false},   {"1.2.3", false},  {"\t1", false}, {"５", false},    {"1e4000", true},
        {"1e5000", false}, {"-1e5000", false}, {"1e-5000", true}, // the extended type's range
    };
    for (auto &c : cases)
        EXPECT_EQ(IsNumeric(c.Text), c.Result) << kit::Utf8(c.Text);
}

TEST(ZuPubUtils, SplitText)
{
    // A delimiter ends a part and does not open a new one, so "a:b:" has two parts and ":" has a
    // single empty one. Empty parts at the start or in the middle are kept, and an empty text has
    // no parts at all.
    struct
    {
        const char *Text;
        char Delimiter;
        std::vector<std::string> Parts;
    } cases[] = {
        {"127.0.0.1:5000:6000", ':', {"127.0.0.1", "5000", "6000"}},
        {"a:b:c", ':', {"a", "b", "c"}},
        {"a::b", ':', {"a", "", "b"}},
        {"a:b:", ':', {"a", "b"}},
        {":a", ':', {"", "a"}},
        {":", ':', {""}},
        {"", ':', {}},
        {"abc", ':', {"abc"}},
        {"登录,大厅", ',', {"登录", "大厅"}},
    };
    vcl::TStringList list;
    for (auto &c : cases) {
        // The same list serves all rounds, and this extra entry proves that SplitText clears it
        // before filling it.
        list.Add("left over");
        SplitText(c.Text, c.Delimiter, &list);
        EXPECT_EQ(Items(list), c.Parts) << c.Text;
    }
}

TEST(ZuPubUtils, StartsWith)
{
    EXPECT_TRUE(StartsWith("http://x", "http"));
    EXPECT_TRUE(StartsWith("abc", "abc"));
    EXPECT_FALSE(StartsWith("abc", "abcd"));
    // An empty prefix matches nothing, not even an empty text, unlike the usual meaning of a
    // prefix test.
    EXPECT_FALSE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("", ""));
    EXPECT_FALSE(StartsWith("Abc", "a")); // bytes, letter case counts
    EXPECT_TRUE(StartsWith("登录名", "登录"));
}

TEST(ZuPubUtils, NormalizeDirPath)
{
    // Blanks, tabs and line ends are trimmed first, then a "\" is added unless the last character
    // already is one. Text that is blank throughout stays empty and does not turn into a lone "\".
    // The last byte alone cannot decide: "C:\乗" ends in 0x5C and still needs the separator.
    struct
    {
        std::string Text, Result;
    } cases[] = {
        {"", ""},
        {"   \t\r\n", ""},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a", "C:\\a\\"},
        {"  C:\\a  ", "C:\\a\\"},
        {"/opt/hall", "/opt/hall\\"},
        {"/opt/hall/", "/opt/hall/\\"},            // only "\" counts as the ending
        {"C:\\" + kTrail, "C:\\" + kTrail + "\\"}, // a trail byte 0x5C is no backslash
        {"C:\\" + kTrail + "\\", "C:\\" + kTrail + "\\"},
    };
    for (auto &c : cases)
        EXPECT_EQ(NormalizeDirPath(c.Text), c.Result) << kit::Utf8(c.Text);
}

TEST(ZuPubUtils, ExtractUrlDir)
{
    struct
    {
        std::string Text, Result;
    } cases[] = {
        {"http://host/dir/page.htm", "http://host/dir/"},
        {"http://host", "http://"},
        {"C:\\a\\b.txt", "C:\\a\\"},
        {"C:b.txt", "C:"},
        {"page.htm", ""},
        {"", ""},
        {"dir/" + kTrail, "dir/"}, // the trail byte is no separator
        {"dir/" + kTrail + "/x", "dir/" + kTrail + "/"},
        {"a\\b/c:d", "a\\b/c:"},
    };
    for (auto &c : cases)
        EXPECT_EQ(ExtractUrlDir(c.Text), c.Result) << kit::Utf8(c.Text);
}

TEST(ZuPubUtils, FormatSizeKB)
{
    // Sizes are rounded up to whole units of 1024 bytes, so 1 byte shows as 1KB and 1025 bytes as
    // 2KB. Negative sizes count as 0. INT64_MAX gives 2^53 KB; adding 1023 before the division
    // would overflow there.
    struct
    {
        int64_t Size;
        const char *Result;
    } cases[] = {
        {0, "0KB"},
        {-5, "0KB"},
        {INT64_MIN, "0KB"},
        {1, "1KB"},
        {1023, "1KB"},
        {1024, "1KB"},
        {1025, "2KB"},
        {999 * 1024, "999KB"},
        {1000 * 1024, "1,000KB"},
        {1000 * 1024 + 1, "1,001KB"},
        {int64_t(1234567) * 1024, "1,234,567KB"},
        {INT64_MAX, "9,007,199,254,740,992KB"},
    };
    for (auto &c : cases)
        EXPECT_EQ(FormatSizeKB(c.Size, "KB"), c.Result) << c.Size;
    // The unit is appended exactly as given, so a blank between number and unit has to be part of
    // it.
    EXPECT_EQ(FormatSizeKB(2048, " 千字节"), "2 千字节");
}

TEST(ZuPubUtils, AppDirAndAppPath)
{
    // Has to come first, since GetAppDir and GetAppPath build on the installation folder set here.
    TempInstall inst;
    EXPECT_EQ(GetAppDir(), inst.Gbk + "\\");
    EXPECT_EQ(GetAppPath("Skin"), inst.Gbk + "\\Skin\\");
    EXPECT_EQ(GetAppPath("Skin\\"), inst.Gbk + "\\Skin\\");
    // An empty name gives the installation folder itself, without a doubled separator.
    EXPECT_EQ(GetAppPath(""), inst.Gbk + "\\");
    EXPECT_EQ(GetAppPath("游戏"), inst.Gbk + "\\游戏\\");
}

TEST(ZuPubUtils, RealCasePath)
{
    kit::TempDir dir;
    namespace fs = std::filesystem;
    // Created under its native UTF-8 name, while the paths in the table spell the same folder in
    // GBK, so the look-up has to convert between the two.
    fs::create_directories(dir.File("Games/\xE6\xB8\xB8\xE6\x88\x8F")); // Games/游戏
    std::ofstream(dir.File("Games/MyGame.DLL")) << "x";
    const std::string base = win::FromNativePath(dir.Path());
    // Each part found on disk takes the spelling it has there. From the first missing part on, the
    // text stays as it was given: GAMES becomes Games, but Missing\X.dll is kept. Separators are
    // not changed, whether "\" or "/".
    struct
    {
        std::string Path, Result;
    } cases[] = {
        {base + "\\GAMES\\mygame.dll", base + "\\Games\\MyGame.DLL"},
        {base + "\\games\\", base + "\\Games\\"},
        {base + "/games/mygame.dll", base + "/Games/MyGame.DLL"},
        {base + "\\GAMES\\Missing\\X.dll", base + "\\Games\\Missing\\X.dll"}, // missing parts keep theirs
        {base + "\\games\\游戏", base + "\\Games\\游戏"},
        {"C:", "C:"},
        {"C:\\", "C:\\"},
        {"ab", "ab"},
        {"abc", "abc"}, // no folder part that exists
    };
    for (auto &c : cases)
        EXPECT_EQ(GetRealCasePath(c.Path), c.Result) << kit::Utf8(c.Path);
}

TEST(ZuPubUtils, ParamStrMatchesWholeNames)
{
    // The text is cut at commas and each pair at its first "=", then both sides are trimmed and
    // the whole name is compared. That is why "Msg=a=b" has the value "a=b" and why Id is not
    // found within UserId. A blank value counts as absent, and a later pair with the same name is
    // not tried: "A=,A=2" gives the default.
    struct
    {
        const char *Params, *Name, *Result;
    } cases[] = {
        {"A= 1 , B=2", "A", "1"},
        {"A= 1 , B=2", "B", "2"},
        {"A= 1 , B=2", "C", "dflt"},
        {"A=1,B=,C=3", "B", "dflt"},   // empty value
        {"A=1,B=  ,C=3", "B", "dflt"}, // blank value
        {"UserId=5,Id=3", "Id", "3"},  // not found inside UserId
        {"Name1=x,Name=y", "Name", "y"},
        {"Msg=Id=7,Id=3", "Id", "3"}, // nor inside a value
        {"Msg=a=b,X=1", "Msg", "a=b"},
        {"Result=0,Msg=成功,Amount=5", "Msg", "成功"},
        {"A=1,A=2", "A", "1"}, // the first pair decides
        {"A=,A=2", "A", "dflt"},
        {"a=1", "A", "dflt"}, // letter case counts
        {" A =1", "A", "1"},
        {"A B=1", "A", "dflt"},
        {"Id", "Id", "dflt"}, // no "="
        {"Id,X=1", "Id", "dflt"},
        {"", "A", "dflt"},
        {"A=1", "", "dflt"},
        {"X=1,,A=2,", "A", "2"},
    };
    for (auto &c : cases)
        EXPECT_EQ(GetParamStr(c.Params, c.Name, "dflt"), c.Result) << kit::Utf8(c.Params) << " / " << c.Name;
}

TEST(ZuPubUtils, ParamIntAndInt64)
{
    // The default is -1. Hexadecimal is accepted with "$" or "0x", and text that is not a whole
    // number gives the default. So does a value out of range: 2147483648 is one too many for the
    // 32-bit form but is returned by the 64-bit one, whose own limit is one below
    // 9223372036854775808.
    struct
    {
        const char *Params;
        int32_t Int;
        int64_t Int64;
    } cases[] = {
        {"Amount=5", 5, 5},
        {"Amount= -12 ", -12, -12},
        {"Amount=$1F", 31, 31},
        {"Amount=0x1F", 31, 31},
        {"Amount=12abc", -1, -1},
        {"Amount=", -1, -1},
        {"Other=5", -1, -1},
        {"Amount=2147483647", INT32_MAX, INT32_MAX},
        {"Amount=2147483648", -1, 2147483648LL},
        {"Amount=9223372036854775807", -1, INT64_MAX},
        {"Amount=9223372036854775808", -1, -1},
        {"Amount=1.5", -1, -1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(GetParamInt(c.Params, "Amount", -1), c.Int) << c.Params;
        EXPECT_EQ(GetParamInt64(c.Params, "Amount", -1), c.Int64) << c.Params;
    }
}

TEST(ZuPubUtils, UserCountLabels)
{
    // Each entry is a threshold, a colon and a label. The entries are ordered by threshold, and
    // the first one not below the count supplies the label: 300 is above 100 but not above 500, so
    // it shows B. Counts above every threshold use the 其他 entry.
    const std::string labels = "100:A;500:B;其他:C";
    struct
    {
        int32_t Count;
        std::string Labels, Result;
        // Mode is passed by reference. It drops to 0 when no label was found and the plain number
        // is returned, so the caller can tell the two results apart.
        uint8_t ModeAfter;
    } cases[] = {
        {50, labels, "A", 1},
        {100, labels, "A", 1},
        {101, labels, "B", 1},
        {300, labels, "B", 1},
        {500, labels, "B", 1},
        {501, labels, "C", 1},
        {800, labels, "C", 1},
        {0, labels, "A", 1},
        {-5, labels, "A", 1},
        {INT32_MAX, labels, "C", 1},
        {50, "500:B;100:A", "A", 1},    // sorted before use
        {501, "100:A;500:B", "501", 0}, // no label: the number, Mode 0
        {50, "", "50", 0},
        {50, "x:Q;100:A", "A", 1},        // not a number: threshold -1, never used
        {0, "0:Z;100:A", "A", 1},         // thresholds must be positive
        {80, "100:A;100:B;50:C", "B", 1}, // selection sort moved A behind B
        {50, "100:;其他:C", "50", 0},     // the first fitting entry decides, even with no text
        {50, "100;其他:C", "50", 0},      // no colon: empty label
        {150, "100;其他:C", "C", 1},
        {600, "100:A;其他:", "600", 0}, // an empty fallback is no label
        {50, " 100:A", "A", 1},         // leading blanks of a number are allowed
    };
    // On the tie in "100:A;100:B;50:C", the sort swaps 50:C with the first entry and leaves C, B,
    // A. A count of 80 then meets B first. A stable sort would return A and change what users see.
    for (auto &c : cases) {
        // Set anew for each case, because a call without a fitting label overwrites it with 0.
        uint8_t mode = 1;
        EXPECT_EQ(GetUserCountText(c.Count, mode, c.Labels), c.Result) << c.Count << " " << kit::Utf8(c.Labels);
        EXPECT_EQ(mode, c.ModeAfter) << c.Count << " " << kit::Utf8(c.Labels);
    }
    // The other modes ignore the thresholds: 0 gives the number as it is, negative or not, 2
    // returns the label text unchanged, and 3 gives an empty text and keeps its value.
    uint8_t mode = 0;
    EXPECT_EQ(GetUserCountText(-7, mode, labels), "-7");
    mode = 2;
    EXPECT_EQ(GetUserCountText(50, mode, labels), labels);
    mode = 3;
    EXPECT_EQ(GetUserCountText(50, mode, labels), "");
    EXPECT_EQ(mode, 3);
}

TEST(ZuPubUtils, TickDifferencesAcrossTheWrap)
{
    // The difference is taken in unsigned 32-bit arithmetic and survives one wrap of the counter:
    // from 0xFFFFFFF0 to 16 there are 16 ticks up to the wrap and 16 after it, 32 in all. A Now
    // that lies before Start comes out as a huge span, not as a negative one.
    struct
    {
        win::DWORD Start, Now, Diff;
    } cases[] = {
        {0xFFFFFFF0u, 16, 32},         {5, 5, 0},           {100, 50, 0xFFFFFFFFu - 49},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(GetTickDiff(c.Start, c.Now), c.Diff) << c.Start << " " << c.Now;
    // Starts 16 ticks before the wrap, so advancing by 32 carries the counter past zero.
    kit::FakeClock clock(0xFFFFFFF0u);
    win::DWORD start = win::GetTickCount();
    clock.Advance(32);
    EXPECT_EQ(GetTickDiff(start, win::GetTickCount()), 32u);
}

TEST(ZuPubUtils, NumbersAndCounts)
{
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMax(INT32_MIN, INT32_MAX), INT32_MAX);
    // The type is named so that texts are compared; deduced from the literals it would not be
    // std::string.
    EXPECT_EQ(IfThenVariant<std::string>(true, "a", "b"), "a");
    EXPECT_EQ(IfThenVariant(false, 1, 2), 2);
    EXPECT_EQ(RushBaseDate(), 39448.0);
    struct
    {
        int32_t In;
        bool Ok;
        int32_t Out;
    } cases[] = {{0, true, 0},   {1, true, 1},          {65535, true, 65535}, {65536, false, 0},
                 {-1, false, 0}, {INT32_MIN, false, 0}, {INT32_MAX, false, 0}};
    for (auto &c : cases) {
        // CheckArrayCount changes its argument: a count below 0 or above 65535 is set to 0 and
        // reported as false. The copy keeps the table entry intact for the messages.
        int32_t n = c.In;
        EXPECT_EQ(CheckArrayCount(n), c.Ok) << c.In;
        EXPECT_EQ(n, c.Out) << c.In;
    }
}

TEST(ZuPubUtils, OpenURLPassesOneArgumentToTheBrowser)
{
    // Stands in for the real program start and notes each call, so no browser opens during the
    // test.
    kit::RecordingLauncher rec;
    struct
    {
        const char *Url, *Arg;
    } accepted[] = {
        {"http://example.com/a?b=1&c=2", "http://example.com/a?b=1&c=2"},
        {"  https://x/ \t", "https://x/"},
        {"http://x/\"a b\" --new-window", "http://x/\"a b\" --new-window"},
        {"HTTP://X/;$(id)`id`", "HTTP://X/;$(id)`id`"},
        // A server address without a scheme opens as http.
        {" www.example.com ", "http://www.example.com"},
        {"example.com:8080/a?b", "http://example.com:8080/a?b"},
        {"localhost", "http://localhost"},
    };
    for (auto &c : accepted) {
        rec.Calls.clear();
        EXPECT_TRUE(OpenURL(c.Url)) << c.Url;
        // Stops here if nothing was started, because the next lines read Calls[0].
        ASSERT_EQ(rec.Calls.size(), 1u) << c.Url;
        EXPECT_EQ(rec.Calls[0].Program, "xdg-open");
        EXPECT_EQ(rec.Calls[0].Args, std::vector<std::string>{c.Arg});
    }
    rec.Calls.clear();
    // Other schemes are refused, as are a leading "-", which a program could take for an option, a
    // line break, and a blank or "\" in an address without a scheme.
    const char *refused[] = {
        "",         "   ",        "javascript:alert(1)", "file:///etc/passwd", "-http://x",       "--help",
        "ftp://x/", "mailto:a@b", "x http://a",          "http://a\nb",        "data:text/html,x",
        "www.example.com x", ".example.com", "example.com\\x"};
    for (const char *u : refused)
        EXPECT_FALSE(OpenURL(u)) << u;
    // A refused address must not get as far as the launcher; a result of false alone would not
    // show that.
    EXPECT_TRUE(rec.Calls.empty());
    // The launcher reports failure as a negative error number, which OpenURL turns into false.
    rec.Result = -ENOENT; // no browser program
    EXPECT_FALSE(OpenURL("http://x/"));
}

TEST(ZuPubUtils, ABrowserThatWillNotStartIsReportedOnce)
{
    kit::RecordingLauncher rec;
    std::vector<std::string> told;
    win::SetBrowserFailureHandler([&](const std::string &Url, const std::string &Program, int Error) {
        told.push_back(Url + " " + Program + " " + std::to_string(Error));
    });
    rec.Result = -ENOENT;
    EXPECT_FALSE(OpenURL(" www.example.com "));
    // addresses never handed to the browser are nobody's news
    for (const char *u : {"", "ftp://x/", "-http://x", "javascript:alert(1)"})
        EXPECT_FALSE(OpenURL(u)) << u;
    rec.Result = -EACCES;
    EXPECT_FALSE(OpenURL("https://x/a"));
    rec.Result = 4242; // started
    EXPECT_TRUE(OpenURL("https://x/b"));
    // Exactly two reports, in the order of the calls: the refused addresses and the successful
    // start have added none.
    EXPECT_EQ(told, (std::vector<std::string>{"http://www.example.com xdg-open " + std::to_string(-ENOENT),
                                              "https://x/a xdg-open " + std::to_string(-EACCES)}));
    // The handler holds a reference to told, a local variable, so it must be removed before the
    // test returns.
    win::SetBrowserFailureHandler(nullptr);
    rec.Result = -ENOENT;
    EXPECT_FALSE(OpenURL("http://x/"));
    EXPECT_EQ(told.size(), 2u);
}

TEST(ZuPubUtils, MACAddressFromTheNetworkClassFolder)
{
    kit::TempDir dir;
    std::filesystem::create_directories(dir.File("eth0/device"));
    std::ofstream(dir.File("eth0/type")) << "1\n";
    // Linux lists the address in lower case with colons; the result is expected in upper case with
    // dashes.
    std::ofstream(dir.File("eth0/address")) << "0a:1b:2c:3d:4e:5f\n";
    win::SetNetClassRoot(dir.Path());
    EXPECT_EQ(GetMACAddress(), "0A-1B-2C-3D-4E-5F");
    // With the adapter gone the answer becomes empty, so the address is read anew on each call and
    // not remembered.
    std::filesystem::remove_all(dir.File("eth0"));
    EXPECT_EQ(GetMACAddress(), "");
    // Ends the redirection, or later tests would look for adapters in a folder that no longer
    // exists.
    win::SetNetClassRoot("");
}

TEST(ZuPubUtils, CreateShortcutWritesADesktopEntry)
{
    TempInstall inst;
    // The link is asked for as ".lnk" but stored as a ".desktop" file, and its paths are written
    // in native form with "/". The test stops on failure, since everything below reads that file.
    ASSERT_TRUE(CreateShortcut(inst.Gbk + "\\Hall.exe", inst.Gbk + "\\游戏大厅.lnk", "", inst.Gbk + "\\", "", 5));
    std::ifstream in(inst.Dir.File("\xE6\xB8\xB8\xE6\x88\x8F\xE5\xA4\xA7\xE5\x8E\x85.desktop"));
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("Exec=\"" + inst.Dir.Path() + "/Hall.exe\"\n"), std::string::npos) << ss.str();
    EXPECT_NE(ss.str().find("Path=" + inst.Dir.Path() + "/\n"), std::string::npos) << ss.str();
    EXPECT_EQ(ss.str().find("Comment="), std::string::npos);
    // A target folder that does not exist makes the call fail.
    EXPECT_FALSE(CreateShortcut(inst.Gbk + "\\Hall.exe", inst.Gbk + "\\no\\such\\folder.lnk", "", "", "", 5));
}

TEST(ZuPubUtils, ComServerPathFromTheClassesRoot)
{
    TempInstall inst;
    const std::string clsid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
    const std::string dll = inst.Gbk + "\\Games\\游戏.dll";
    {
        // The default store of the installation: Registry.dat in its folder.
        auto reg = win::GetRegistry();
        // The empty value name addresses the default value of the key, which is where a COM class
        // keeps the path of its server.
        ASSERT_TRUE(reg->WriteValue(win::HKEY_CLASSES_ROOT, "\\CLSID\\" + clsid + "\\InprocServer32", "",
                                    win::TRegValue::Str(dll)));
        ASSERT_TRUE(reg->WriteValue(win::HKEY_CLASSES_ROOT, "\\CLSID\\{00000000-0000-0000-0000-000000000001}", "",
                                    win::TRegValue::Str("no server key")));
    }
    EXPECT_TRUE(std::filesystem::exists(inst.Dir.File("Registry.dat")));
    // Naming the file again discards the store held in memory, so the look-ups below succeed only
    // if the values really reached the disk.
    win::SetRegistryFile(inst.Dir.File("Registry.dat")); // a fresh store reads the file again
    EXPECT_EQ(GetComServerPath(clsid), dll);
    EXPECT_EQ(GetComServerPath("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), dll); // keys ignore letter case
    EXPECT_EQ(GetComServerPath("{00000000-0000-0000-0000-000000000001}"), "");  // key without a server
    EXPECT_EQ(GetComServerPath("{11111111-1111-1111-1111-111111111111}"), "");  // missing
    // The key is written here without the leading "\" used above. Its value is a number, which
    // must give an empty path and not the text "7".
    ASSERT_TRUE(win::GetRegistry()->WriteValue(win::HKEY_CLASSES_ROOT,
                                               "CLSID\\{22222222-2222-2222-2222-222222222222}\\InprocServer32", "",
                                               win::TRegValue::Dword(7)));
    EXPECT_EQ(GetComServerPath("{22222222-2222-2222-2222-222222222222}"), ""); // not text
    // The id becomes part of a registry path, so only the exact form with braces, dashes and
    // hexadecimal digits is looked up. An added "\.." or an inner "\" would otherwise lead to
    // another key.
    const char *invalid[] = {"", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\\..",
                             "{0A1B2C3D\\4E5F-6071-8293-A4B5C6D7E8F9}", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}"};
    for (const char *id : invalid)
        EXPECT_EQ(GetComServerPath(id), "") << id;
}

TEST(ZuPubUtilsMouse, GetMousePosReadsTheScreenCursor)
{
    // The cursor position is shared state, so it is kept here and put back at the end.
    win::POINT saved{};
    win::GetCursorPos(&saved);
    // The negative coordinate shows that the sign survives, as it must for screens placed above or
    // left of the main one.
    win::SetCursorPos(123, -45);
    win::POINT p = zu::GetMousePos();
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, -45);
    win::SetCursorPos(saved.x, saved.y);
}

TEST(ZuPubUtilsMouse, WaitCursorAndRestore)
{
    // The screen object is a global pointer and is used directly below, so a null pointer has to
    // end the test here.
    ASSERT_NE(vcl::Screen, nullptr);
    zu::SetWaitCursor();
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    zu::RestoreCursor();
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}
