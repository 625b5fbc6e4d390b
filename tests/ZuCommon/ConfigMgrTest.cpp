// The configuration store: ini text against what each read returns, the
// typed reads, the saved text's order and form, the file route, and the
// refusal of writes that would change the saved text's structure.
#include <gtest/gtest.h>

#include "StringsKit.h"

#include <fstream>

#include "TestUtil.h"
#include "ZuConfigMgr.h"

using kit::Items;

namespace {

// Flattens a section to "name=value" strings in stored order, so a test can compare names, values
// and order in one step. A missing section gives an empty list, and a pair without a name shows as
// "=value".
std::vector<std::string> Pairs(zu::TCustomConfigMgr &Store, const std::string &Section)
{
    std::vector<std::string> out;
    zu::TPropertyList *list = Store.FindSection(Section);
    if (!list)
        return out;
    zu::TPropertyPair pair;
    for (int i = 0; i < list->GetCount(); ++i) {
        list->GetItem(i, pair);
        out.push_back(pair.Name + "=" + pair.Value);
    }
    return out;
}

// One text and one read from it. Text is a std::string because some cases hold a NUL, at which a
// plain C string would end.
struct ReadCase
{
    const char *Name;
    std::string Text;
    const char *Section;
    const char *Key;
    const char *Expected; // "def" is the default
};

// Each row is loaded into its own store. In the rows with a NUL, the length 17 is 10 characters
// before it, the NUL, 5 after it and the literal's closing NUL. Without that length the string
// would stop at 10 and the row would test nothing.
const ReadCase kReadCases[] = {
    {"plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
    {"later header of a section wins", "[A]\r\nx = 1\r\n[a]\r\ny=2\r\n", "A", "x", "def"},
    {"later header's keys", "[A]\r\nx = 1\r\n[a]\r\ny=2\r\n", "a", "Y", "2"},
    {"blanks around name and value", "[S]\r\n  k  \t=   v v  \r\n", "S", "k", "v v"},
    {"comment in a section", "[S]\r\n;k=1\r\nj=2\r\n", "S", ";k", "def"},
    {"comment does not hide the next line", "[S]\r\n;k=1\r\nj=2\r\n", "S", "j", "2"},
    {"half header is a bare line", "[S]\r\n[bare\r\nk=1\r\n", "S", "", ""},
    {"bare line takes the last '=' line", "[S]\r\nbare\r\n=v\r\n=w\r\n", "S", "", "w"},
    {"before the first section", "k=1\r\n[S]\r\nj=2\r\n", "S", "k", "def"},
    {"text after NUL", std::string("[S]\r\nk=1\r\n\0j=2\r\n", 17), "S", "j", "def"},
    {"text before NUL", std::string("[S]\r\nk=1\r\n\0j=2\r\n", 17), "S", "k", "1"},
    {"duplicate key: last value", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "2"},
    {"quotes are plain characters", "[S]\r\nk=\"q\"\r\n", "S", "k", "\"q\""},
    {"empty section name", "[]\r\nk=1\r\n", "", "k", "1"},
    {"section name trimmed", "[  S  ]\r\nk=1\r\n", "S", "k", "1"},
    {"header with blanks around", "   [S]  \r\nk=1\r\n", "S", "k", "1"},
    {"lone LF", "[S]\nk=1\nj=2", "S", "j", "2"},
    {"lone CR", "[S]\rk=1\rj=2", "S", "j", "2"},
    {"missing section", "[S]\r\nk=1\r\n", "T", "k", "def"},
    {"missing name", "[S]\r\nk=1\r\n", "S", "x", "def"},
    {"value keeps later '='", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
    {"GBK text", "[组队]\r\n键名=中文值\r\n", "组队", "键名", "中文值"},
    {"GBK section case", "[ＡＢ]\r\nk=1\r\n", "ａｂ", "k", "1"},
    {"empty text", "", "S", "k", "def"},
};

class ConfigReadTable : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ConfigReadTable, ReadString)
{
    const ReadCase &c = GetParam();
    zu::TCustomConfigMgr store;
    store.LoadFromText(c.Text);
    // The default is "def", so a key that is present but empty (returns "") can be told from one
    // that is missing.
    EXPECT_EQ(store.ReadString(c.Section, c.Key, "def"), c.Expected) << c.Name << ": " << kit::Utf8(c.Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigReadTable, ::testing::ValuesIn(kReadCases));

TEST(ConfigMgr, LoadShapesSectionsAndKeys)
{
    zu::TCustomConfigMgr store;
    // Covers several rules at once: a section without keys, a key repeated in other case, a bare
    // line later given a value by "=v", and a section name that appears twice.
    store.LoadFromText("[Empty]\r\n[S]\r\nk=1\r\nbare\r\nK=2\r\n=v\r\nj=3\r\n[A]\r\nx=1\r\n[a]\r\ny=2\r\n");
    EXPECT_EQ(store.FindSection("Empty"), nullptr); // a section without keys is not created
    // One k, at its first place and spelling, holding the last value.
    EXPECT_EQ(Pairs(store, "S"), (std::vector<std::string>{"k=2", "=v", "j=3"}));
    // The second header replaces the first one's keys and does not add to them, so x is gone.
    EXPECT_EQ(Pairs(store, "A"), std::vector<std::string>{"y=2"});
    // Only S and A are counted. The two spellings of A are one section.
    EXPECT_EQ(store.SectionCount(), 2);
}

TEST(ConfigMgr, TypedReads)
{
    zu::TCustomConfigMgr store;
    // The default is -1, so the rows with -1 are texts that do not convert. A leading blank is
    // accepted (" 12" gives 12) but a trailing one is not ("1 "), and a hex prefix needs at least
    // one digit after it.
    const std::pair<const char *, int32_t> ints[] = {
        {"12abc", -1}, {" 12", 12}, {"$1F", 31}, {"0x1F", 31}, {"0X1f", 31}, {"x1F", 31},
        {"-5", -5},    {"+7", 7},   {"", -1},    {"1 ", -1},   {"0x", -1},
    };
    for (const auto &[text, expected] : ints) {
        store.WriteString("N", "v", text);
        EXPECT_EQ(store.ReadInteger("N", "v", -1), expected) << "'" << text << "'";
    }
    EXPECT_EQ(store.ReadInteger("N", "missing", 9), 9);

    // Here -1 stands for "not a boolean", where the read must return whatever default it was
    // given. Numbers count as true unless they are 0, so "-3" is true.
    const std::pair<const char *, int> bools[] = {
        {"1", 1}, {"0", 0}, {"-3", 1}, {"True", 1}, {"FALSE", 0}, {"true", 1}, {"yes", -1}, {"", -1},
    };
    for (const auto &[text, expected] : bools) {
        store.WriteString("B", "v", text);
        // Each text is read with both defaults. "yes" gives true and then false, while "0" gives
        // false both times, which proves that its value came from the text.
        EXPECT_EQ(store.ReadBool("B", "v", true), expected == -1 ? true : expected == 1) << text;
        EXPECT_EQ(store.ReadBool("B", "v", false), expected == -1 ? false : expected == 1) << text;
    }

    store.WriteBool("W", "b", true);
    store.WriteBool("W", "c", false);
    store.WriteInteger("W", "i", -42);
    // The typed writes store plain text, in a form the typed reads below take back.
    EXPECT_EQ(store.ReadString("W", "b", ""), "True");
    EXPECT_EQ(store.ReadString("W", "c", ""), "False");
    EXPECT_EQ(store.ReadString("W", "i", ""), "-42");
    EXPECT_TRUE(store.ReadBool("W", "b", false));
    EXPECT_EQ(store.ReadInteger("W", "i", 0), -42);
}

TEST(ConfigMgr, WriteReplacesCaseInsensitivelyKeepingTheName)
{
    zu::TCustomConfigMgr store;
    store.WriteString("S", "KEY", "1");
    store.WriteString("s", "key", "2");
    // The second write finds the first pair despite the other case. It changes the value only, so
    // the spelling KEY stays.
    EXPECT_EQ(Pairs(store, "S"), std::vector<std::string>{"KEY=2"});
}

TEST(ConfigMgr, SavedTextIsInBucketOrder)
{
    zu::TCustomConfigMgr store;
    EXPECT_EQ(store.BuildText(), "");
    // A (65) and 2G (2 * 5 + G = 321) share bucket 65 of 256; B is 66.
    store.LoadFromText("[b]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n[2g]\r\nk=4\r\n");
    std::string text;
    store.SaveToText(text);
    // Worked out for 2G: 50 * 5 + 71 = 321, and 321 - 256 = 65, the bucket of A. The section added
    // later comes first within a bucket, so 2g precedes A although it was loaded after it. Keys
    // keep their own order, and an empty line closes each section.
    EXPECT_EQ(text, "[2g]\r\nk=4\r\n\r\n[A]\r\nk=2\r\nj=3\r\n\r\n[b]\r\nk=1\r\n\r\n");
}

TEST(ConfigMgr, SaveThenLoadRoundTripWithGbk)
{
    zu::TCustomConfigMgr store;
    store.WriteString("用户", "昵称", "张三");
    store.WriteString("用户", "签名", "  你好，世界  "); // outer blanks do not survive
    store.WriteString("用户", "路径", "C:\\游戏\\表");   // 0x5C trail bytes
    store.WriteString("Main", "Width", "800");
    store.WriteString("Main", "Empty", "");
    store.WriteString("Main", "Quoted", "\"q\"");
    store.WriteString("Main", "Semi", ";not a comment");
    const std::string saved = store.BuildText();

    zu::TCustomConfigMgr loaded;
    loaded.LoadFromText(saved);
    // The only difference allowed after the round trip is the loss of the outer blanks. Flags of 0
    // replace just the first match, which is enough because that text occurs once.
    EXPECT_EQ(loaded.BuildText(), vcl::StringReplace(saved, "  你好，世界  ", "你好，世界", 0)) << kit::Utf8(saved);
    EXPECT_EQ(loaded.ReadString("用户", "昵称", ""), "张三");
    EXPECT_EQ(loaded.ReadString("用户", "签名", ""), "你好，世界");
    EXPECT_EQ(loaded.ReadString("用户", "路径", ""), "C:\\游戏\\表");
    EXPECT_EQ(loaded.ReadInteger("main", "width", 0), 800);
    // The key exists with an empty value, so the default must not be used.
    EXPECT_EQ(loaded.ReadString("Main", "Empty", "def"), "");
    EXPECT_EQ(loaded.ReadString("Main", "Quoted", ""), "\"q\"");
    // A semicolon starts a comment only at the beginning of a line. Here the line begins with the
    // key.
    EXPECT_EQ(loaded.ReadString("Main", "Semi", ""), ";not a comment");
}

TEST(ConfigMgr, WritesThatWouldChangeTheSavedStructureAreRefused)
{
    zu::TCustomConfigMgr store;
    store.WriteString("S", "k", "1");
    // Each refused write is compared with this text, so a write that throws after changing
    // something is caught too.
    const std::string before = store.BuildText();
    struct Bad
    {
        const char *Section;
        const char *Name;
        // A std::string, so that the row with an embedded NUL keeps all 7 characters: three, the
        // NUL, three.
        std::string Value;
    };
    // The first row would save as "k=1", then a header "[Admin]" and a key "role=all", which the
    // next load would take for a real section. The name "  [x" with the value "y]" would give the
    // line "  [x=y]", which reads as a header once trimmed.
    const Bad bad[] = {
        {"S", "k", "1\r\n[Admin]\r\nrole=all"},
        {"S", "k", "line\nbreak"},
        {"S", "k", "cr\ronly"},
        {"S", "k", std::string("nul\0cut", 7)},
        {"S", "new\r\nk", "1"},
        {"S", "[Admin]", "1"},
        {"S", "  [x", "y]"},
        {"New\r\nSection", "k", "1"},
        {"Fresh", "k", "two\nlines"}, // no empty section is left behind either
    };
    for (const Bad &b : bad) {
        EXPECT_THROW(store.WriteString(b.Section, b.Name, b.Value), zu::EConfigError) << kit::Utf8(b.Name);
        EXPECT_EQ(store.BuildText(), before);
    }
    EXPECT_EQ(store.FindSection("Fresh"), nullptr);
    try {
        // Saved as "a=b=1", this would load as the name a with the value "b=1", so the name is
        // refused.
        store.WriteString("Fresh", "a=b", "1");
        // Reached only if the write did not throw.
        FAIL() << "no exception";
    } catch (const vcl::Exception &e) {
        EXPECT_EQ(e.Message(), "Invalid name in property list (a=b)");
    }
    // The failed write must not leave the new section behind.
    EXPECT_EQ(store.FindSection("Fresh"), nullptr);
    EXPECT_EQ(store.ReadString("S", "k", ""), "1");
}

TEST(ConfigMgr, LoadedNamesStartingWithBracketStillLoad)
{
    // Such a line reads as a key (it does not end with "]") and saves back
    // as the same key, so loading takes it.
    zu::TCustomConfigMgr store;
    store.LoadFromText("[S]\r\n[abc=1\r\n");
    EXPECT_EQ(store.ReadString("S", "[abc", ""), "1");
    zu::TCustomConfigMgr again;
    // Loads what was just saved, to show that the odd name lasts through a full round trip.
    again.LoadFromText(store.BuildText());
    EXPECT_EQ(again.ReadString("S", "[abc", ""), "1");
}

TEST(ConfigMgr, LoadFromFileReadsThroughTheIniFile)
{
    kit::TempDir dir;
    {
        // Binary mode keeps the line ends as written. The inner block closes the file, so its text
        // is on disk before the store reads it.
        std::ofstream out(dir.File("Config.ini"), std::ios::binary);
        out << "[A]\r\nx = \"1\" \r\n[a]\r\ny=2\r\n[Long]\r\nv=" << std::string(3000, 'v') << "\r\n";
    }
    zu::TCustomConfigMgr store;
    store.WriteString("Old", "k", "gone");
    // The name differs in case from the file just written, which still finds it because Windows
    // file names ignore case.
    store.LoadFromFile(dir.Path() + "\\config.INI");
    // The file route: the first header wins, values are unquoted and cut.
    EXPECT_EQ(store.ReadString("A", "x", ""), "1");
    // The opposite of LoadFromText, where the later header wins: through the file the second [a]
    // is not seen, so its key y is missing.
    EXPECT_EQ(store.ReadString("A", "y", "def"), "def");
    // Of the 3000 characters in the file, 2047 arrive.
    EXPECT_EQ(store.ReadString("Long", "v", "").size(), 2047u);
    EXPECT_EQ(store.FindSection("Old"), nullptr);

    // A missing file is not an error. It leaves the store empty, and the sections of the previous
    // load are gone.
    store.LoadFromFile(dir.File("missing.ini"));
    EXPECT_EQ(store.BuildText(), "");
}

// A source that opens and lists one section, then throws when that section's keys are asked for.
// The failure thus comes in the middle of a load, after Open and before the normal Close.
class TFailingSource : public zu::TConfigIO
{
public:
    bool Opened = false, Closed = false;
    void Open() override { Opened = true; }
    void Close() override { Closed = true; }
    void ReadSections(vcl::TStrings *Strings) override
    {
        Strings->Clear();
        // One name is needed, since without a section the load would have no reason to call
        // ReadSection and nothing would throw.
        Strings->Add("S");
    }
    void ReadSection(const std::string &, vcl::TStrings *) override { throw vcl::EReadError("source failed"); }
    std::string ReadString(const std::string &, const std::string &, const std::string &Default) override
    {
        return Default;
    }
    void WriteString(const std::string &, const std::string &, const std::string &) override {}
    void EraseSection(const std::string &) override {}
};

TEST(ConfigMgr, SourceExceptionPassesAfterClose)
{
    zu::TCustomConfigMgr store;
    store.WriteString("Old", "k", "v");
    TFailingSource source;
    EXPECT_THROW(store.LoadFromIO(source), vcl::EReadError);
    EXPECT_TRUE(source.Opened);
    // Close has to run on the error path too, and the original exception still reaches the caller.
    EXPECT_TRUE(source.Closed);
    // The old contents are not restored after a failed load, so a caller cannot count on keeping
    // them.
    EXPECT_EQ(store.BuildText(), ""); // cleared before reading
}

TEST(MemIniFile, ReadsAndWrites)
{
    // Takes the ini text itself and not a path, which is why FileName is empty.
    zu::TZuMemIniFile ini("[A]\r\nk=1\r\nbare\r\n[B]\r\n[a]\r\nj = 2\r\n");
    EXPECT_EQ(ini.FileName(), "");
    vcl::TStringList list;
    ini.ReadSections(&list);
    // Unlike the configuration store, this class keeps repeated headers and sections without keys,
    // and lists them in text order.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "B", "a"}));
    // A lookup by name ignores case and lands on the last match, so asking for "A" returns the key
    // of [a].
    ini.ReadSection("A", &list); // the last [a]
    EXPECT_EQ(Items(list), std::vector<std::string>{"j"});
    ini.ReadSectionValues("a", &list);
    EXPECT_EQ(Items(list), std::vector<std::string>{"j=2"});
    ini.EraseSection("A"); // removes the last occurrence: the first shows again
    ini.ReadSection("a", &list);
    // The bare line is listed as a key with an empty name, while ReadSectionValues further down
    // returns its full text.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"k", ""}));
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");

    ini.WriteString("A", "k", "3");
    ini.WriteString("A", "n", "4");
    ini.WriteString("C", "c", "5");
    ini.ReadSectionValues("A", &list);
    // The changed key keeps its place at the front, and the new key n goes to the end, after the
    // bare line.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"k=3", "bare", "n=4"}));
    EXPECT_EQ(ini.ReadInteger("C", "c", 0), 5);
    ini.DeleteKey("A", "k");
    EXPECT_EQ(ini.ReadString("A", "k", "def"), "def");
    // B is still listed by ReadSections below, but a section without keys does not count as
    // existing.
    EXPECT_TRUE(ini.SectionExists("B") == false); // no keys
    EXPECT_TRUE(ini.ValueExists("A", "N"));
    ini.ReadSections(&list);
    // The erased [a] is gone for good, and C, created by its first write, comes last.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "B", "C"}));
}

} // namespace
