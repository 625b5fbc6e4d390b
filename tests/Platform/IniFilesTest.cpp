// vcl::TIniFile over the private-profile functions: first occurrence wins,
// names match without regard to case, values trimmed and unquoted, buffer
// limits, writes that rewrite the file, and the path rules.
#include <gtest/gtest.h>

#include "StringsKit.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestUtil.h"
#include "vcl/IniFiles.h"
#include "win/WinProfile.h"

using kit::ReadAll;

using kit::Items;

namespace {

// Exercises reading, listing, writing and deleting of INI entries on files in a temporary folder.
// A typical test puts exact bytes on disk with WriteAll, opens a TIniFile on the path, makes its
// calls, and compares the results or the whole file read back with ReadAll. The rules for a single
// read sit in one table that IniReadTable runs row by row. The last test goes below the class to
// the raw win:: calls and checks their counts and zero bytes.
void WriteAll(const std::string &Path, const std::string &Text)
{
    // Binary mode keeps the line ends as given, which the LF, CR and CRLF cases depend on. The
    // stream closes on return, so the text is written out before a TIniFile reads it.
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Text;
}

// Expected is "def" where the look-up must fail, because the test passes that as its default. An
// empty Expected means the key was found without a value.
struct ReadCase
{
    const char *Name;
    const char *Text;
    const char *Section;
    const char *Key;
    const char *Expected;
};

// The texts are GBK bytes. In the last row the name is 81 5D, whose second byte equals ']': a
// search by single bytes would end the name after 81 and miss the section. A second [A] is not
// merged into the first, so a j found just there gives the default.
const ReadCase kReadCases[] = {
    {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
    {"first section wins", "[A]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", "A", "k", "1"},
    {"later duplicate section unseen", "[A]\r\nk=1\r\n[A]\r\nj=3\r\n", "A", "j", "def"},
    {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
    {"section case", "[Section]\nKey=v\n", "SECTION", "key", "v"},
    {"GBK letters fold", "[组Ａ]\nＢ键=全角\n", "组ａ", "ｂ键", "全角"},
    {"trimmed", "[A]\n   k  =   v v   \n", "A", "k", "v v"},
    {"tabs trimmed", "[A]\n\tk\t=\tv\t\n", "A", "k", "v"},
    {"double quotes", "[A]\nk=\"  x  \"\n", "A", "k", "  x  "},
    {"single quotes", "[A]\nk='y'\n", "A", "k", "y"},
    {"unmatched quotes kept", "[A]\nk=\"z'\n", "A", "k", "\"z'"},
    {"lone quote kept", "[A]\nk=\"\n", "A", "k", "\""},
    {"value keeps '='", "[A]\nk=a=b\n", "A", "k", "a=b"},
    {"comment skipped", "[A]\n;k=1\n", "A", ";k", "def"},
    {"before first section", "k=1\n[A]\n", "A", "k", "def"},
    {"missing section", "[A]\nk=1\n", "B", "k", "def"},
    {"section name trimmed", "[  A  ]\nk=1\n", "A", "k", "1"},
    {"lone CR lines", "[A]\rk=1\rj=2", "A", "j", "2"},
    {"key without value", "[A]\nbare\n", "A", "bare", ""},
    {"empty value", "[A]\nk=\n", "A", "k", ""},
    {"GBK trail 0x5D in section name", "[\x81\x5D]\nk=1\n", "\x81\x5D", "k", "1"},
};

class IniReadTable : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadTable, ReadString)
{
    const ReadCase &c = GetParam();
    kit::TempDir dir;
    WriteAll(dir.File("t.ini"), c.Text);
    vcl::TIniFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "def"), c.Expected) << c.Name << ": " << kit::Utf8(c.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTable, ::testing::ValuesIn(kReadCases));

TEST(IniFile, MissingFileReadsAsEmpty)
{
    kit::TempDir dir;
    vcl::TIniFile ini(dir.File("none.ini"));
    EXPECT_EQ(ini.ReadString("A", "k", "d  "), "d"); // the default loses trailing blanks
    vcl::TStringList list;
    // The old entry shows that ReadSections empties the list even when there is nothing to put in
    // it.
    list.Add("old");
    ini.ReadSections(&list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(ini.SectionExists("A"));
}

TEST(IniFile, ListsSectionsAndKeys)
{
    kit::TempDir dir;
    // [one] repeats [One] in another case. ReadSections lists both, but a look-up by name stops at
    // the first, so c=3 is out of reach. x=0 stands before the first header and belongs to no
    // section.
    WriteAll(dir.File("t.ini"), "x=0\r\n[One]\r\na=1\r\n; note\r\n\r\nbare\r\nB = 2\r\n[Two]\r\n[one]\r\nc=3\r\n");
    vcl::TIniFile ini(dir.File("t.ini"));
    vcl::TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"One", "Two", "one"}));
    ini.ReadSection("ONE", &list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "bare", "B"}));
    ini.ReadSectionValues("one", &list);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a=1", "bare=", "B=2"}));
    EXPECT_TRUE(ini.SectionExists("one"));
    EXPECT_FALSE(ini.SectionExists("Two")); // no keys
    EXPECT_TRUE(ini.ValueExists("One", "b"));
    EXPECT_FALSE(ini.ValueExists("One", "c"));
}

TEST(IniFile, TypedReadsAndWrites)
{
    kit::TempDir dir;
    WriteAll(dir.File("t.ini"), "[N]\nhex=0x1F\ndollar=$10\nbad=12abc\nneg= -5\nt=1\nf=0\nword=True\n");
    vcl::TIniFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.ReadInteger("N", "hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("N", "dollar", -1), 16);
    // The leading digits of 12abc do not count: the whole text must be an integer, or the default
    // is returned.
    EXPECT_EQ(ini.ReadInteger("N", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "neg", 0), -5);
    EXPECT_EQ(ini.ReadInteger("N", "missing", 9), 9);
    EXPECT_TRUE(ini.ReadBool("N", "t", false));
    EXPECT_FALSE(ini.ReadBool("N", "f", true));
    EXPECT_TRUE(ini.ReadBool("N", "word", true)); // not an integer: the default
    EXPECT_FALSE(ini.ReadBool("N", "word", false));
    ini.WriteBool("N", "w", true);
    ini.WriteInteger("N", "i", -42);
    EXPECT_EQ(ini.ReadString("N", "w", ""), "1");
    EXPECT_EQ(ini.ReadInteger("N", "i", 0), -42);
}

TEST(IniFile, ValueBufferCutsLongValues)
{
    kit::TempDir dir;
    // The length must stay above ValueBufferSize, or nothing is cut. One place of the buffer goes
    // to the terminator, hence the - 1 below.
    std::string longValue(3000, 'v');
    WriteAll(dir.File("t.ini"), "[A]\nk=" + longValue + "\n");
    vcl::TIniFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.ReadString("A", "k", ""), std::string(vcl::TIniFile::ValueBufferSize - 1, 'v'));
}

TEST(IniFile, ListBufferCutsLongSectionLists)
{
    kit::TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += vcl::Format("[Section%04d]\r\nk=1\r\n", i); // 12 bytes each in the list
    WriteAll(dir.File("t.ini"), text);
    vcl::TIniFile ini(dir.File("t.ini"));
    vcl::TStringList list;
    ini.ReadSections(&list);
    // 16384 - 2 bytes of list: 1365 whole names (12 bytes each) and the
    // first 2 bytes of the next.
    ASSERT_EQ(list.Count(), 1366);
    EXPECT_EQ(list[0], "Section0000");
    EXPECT_EQ(list[1364], "Section1364");
    EXPECT_EQ(list[1365], "Se");
}

// Follows one file through five changes. K=2 takes the place of k=1, new=3 goes in before the
// blank line, and the LF input comes back with CRLF. DeleteKey leaves [B] as an empty header,
// while EraseSection takes the header of [A], its keys and the blank line after them.
TEST(IniFile, WritesRewriteTheFileKeepingOtherLines)
{
    kit::TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteAll(path, "; head\n[A]\nk=1\n\n[B]\nx=9\n");
    vcl::TIniFile ini(path);
    ini.WriteString("a", "K", "2");   // replaces, line takes the given spelling
    ini.WriteString("A", "new", "3"); // after the section's last line
    ini.WriteString("C", "c", "4");   // new section at the end
    EXPECT_EQ(ReadAll(path), "; head\r\n[A]\r\nK=2\r\nnew=3\r\n\r\n[B]\r\nx=9\r\n[C]\r\nc=4\r\n");
    ini.DeleteKey("B", "x");
    ini.EraseSection("a");
    EXPECT_EQ(ReadAll(path), "; head\r\n[B]\r\n[C]\r\nc=4\r\n");
    EXPECT_EQ(ini.ReadString("C", "c", ""), "4");
}

TEST(IniFile, WriteCreatesTheFile)
{
    kit::TempDir dir;
    vcl::TIniFile ini(dir.File("new.ini"));
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(ReadAll(dir.File("new.ini")), "[S]\r\nk=v\r\n");
}

// A write is refused when the file would read back differently. Key a=b would return as key a with
// value b=1, key [B] as a header, and section A]x would end at its first ']'. The final check
// shows that the refusals left the file alone.
TEST(IniFile, WritesThatWouldChangeTheStructureFail)
{
    kit::TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteAll(path, "[A]\r\nk=1\r\n");
    vcl::TIniFile ini(path);
    EXPECT_THROW(ini.WriteString("A", "k", "1\r\n[Evil]\r\nx=1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("A", "k\nj", "1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("A", "[B]", "1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("A", "a=b", "1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("A]x", "k", "1"), vcl::EIniFileException);
    EXPECT_THROW(ini.WriteString("A\n", "k", "1"), vcl::EIniFileException);
    // The length 7 is needed: made from the plain literal, the string would stop at the zero byte
    // and hold just "cut".
    EXPECT_THROW(ini.WriteString("A", "k", std::string("cut\0off", 7)), vcl::EIniFileException);
    EXPECT_EQ(ReadAll(path), "[A]\r\nk=1\r\n");
}

TEST(IniFile, PathWithBackslashesAndOtherCaseFindsTheFile)
{
    kit::TempDir dir;
    std::filesystem::create_directory(dir.File("Sub"));
    WriteAll(dir.File("Sub/Conf.ini"), "[A]\nk=found\n");
    vcl::TIniFile ini(dir.Path() + "\\sub\\CONF.INI");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "found");
    // The write must land in the existing Conf.ini, not in a new CONF.INI beside it, so the result
    // is read under the real spelling.
    ini.WriteString("A", "k", "written");
    EXPECT_EQ(ReadAll(dir.File("Sub/Conf.ini")), "[A]\r\nk=written\r\n");
}

TEST(WinProfile, BufferRulesOfTheRawCalls)
{
    kit::TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteAll(path, "[A]\nk=hello\n[B]\n");
    char buf[8];
    EXPECT_EQ(win::GetPrivateProfileString("A", "k", "", buf, 4, path.c_str()), 3u);
    EXPECT_STREQ(buf, "hel");
    // A null section asks for the section names, each ended by a zero byte, with one more zero
    // after the last. A, 0, B, 0 make 4; the final zero is not counted.
    EXPECT_EQ(win::GetPrivateProfileString(nullptr, nullptr, nullptr, buf, 8, path.c_str()), 4u);
    EXPECT_EQ(std::string(buf, 5), std::string("A\0B\0\0", 5));
    // A list that does not fit returns size - 2, here 1, because two zero bytes must close it.
    EXPECT_EQ(win::GetPrivateProfileString(nullptr, nullptr, nullptr, buf, 3, path.c_str()), 1u);
    EXPECT_EQ(std::string(buf, 3), std::string("A\0\0", 3));
    EXPECT_EQ(win::GetPrivateProfileString("A", "k", "", buf, 0, path.c_str()), 0u);
    EXPECT_FALSE(win::WritePrivateProfileString(nullptr, "k", "v", path.c_str()));
}

} // namespace
