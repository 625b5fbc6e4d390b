/*
 * Checks the chat word filter by running rule text against sample texts, then its loading from
 * disk. A rule starting with "10" replaces each word it finds with "*"; one starting with "11"
 * empties the text when all its words occur. Rules run in order, each on the result of the one
 * before. The file test adds the digest, which belongs to the loaded file and not to the rules in
 * memory.
 */
#include "FilterWordDM.h"

#include "ClientFixture.h"
#include "ZuEncrypt.h"

namespace {

using vcl::GbkToWide;
using vcl::WideToGbk;

// Each call uses a fresh module, so no rules carry over. The module works on wide strings, hence
// the conversion both ways.
std::string Filter(const std::string &Rules, const std::string &Text)
{
    TFilterWordModule m;
    m.SetRules(GbkToWide(Rules));
    vcl::WideString out;
    m.FilterText(GbkToWide(Text), out);
    return WideToGbk(out);
}

TEST(FilterWordTest, RulesAgainstTexts)
{
    // Words of a rule are also taken in order. With "abc" first, "abcd" becomes "*d", where "bcd"
    // no longer occurs; with "bcd" first it becomes "a*".
    struct Case
    {
        const char *Rules;
        const char *Text;
        const char *Result;
    } cases[] = {
        {"10|bad|ugly", "Bad and UGLY", "* and *"},
        {"10|bad", "badge", "*ge"},
        {"10|bad", "", ""},
        {"11|buy|gold", "Buy cheap GOLD here", ""},
        {"11|buy|gold", "buy here", "buy here"},
        {"11|buy|gold", "", ""},
        {"10", "bad", "bad"},
        {"11", "bad", "bad"},
        {"12|bad", "bad", "bad"},
        {"x10|bad", "bad", "bad"},
        // trailing and doubled separators: the empty words are skipped
        {"11|buy|gold|", "anything at all", "anything at all"},
        {"11|buy|gold|", "buy gold", ""},
        {"10|bad||", "a bad b", "a * b"},
        {"11|", "text", "text"},
        // Chinese words, and words overlapping each other
        {"10|外挂", "卖外挂啦外挂", "卖*啦*"},
        {"11|代练|便宜", "代练很便宜", ""},
        {"11|代练|便宜", "代练很贵", "代练很贵"},
        {"10|aa", "aaa", "*a"},
        {"10|abc|bcd", "abcd", "*d"},
        {"10|bcd|abc", "abcd", "a*"},
        // rule order: a replacement can hide a word a later block looks for
        {"10|gold\r\n11|buy|gold", "buy gold", "buy *"},
        {"11|buy|gold\r\n10|gold", "buy gold", ""},
        {"10|bad\n10|ugly\n", "bad ugly", "* *"},
        // full-width letters fold too
        {"10|ＡＢ", "ａｂ", "*"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit::Utf8(Filter(c.Rules, c.Text)), kit::Utf8(c.Result)) << kit::Utf8(c.Rules) << " / "
                                                                             << kit::Utf8(c.Text);
}

TEST(FilterWordTest, MatchingNeverSplitsAGbkCharacter)
{
    // 0x81 0x41 is one GBK character whose trail byte is the letter "A".
    const std::string withTrailA = std::string("\x81\x41", 2) + "x";
    EXPECT_EQ(Filter("10|a", withTrailA), withTrailA);
    EXPECT_EQ(Filter("11|a", withTrailA), withTrailA);
    // Only the separate letter at the end is replaced; the equal trail byte stays.
    EXPECT_EQ(Filter("10|A", withTrailA + "A"), withTrailA + "*");
}

using FilterWordFileTest = ClientInstallTest;

TEST_F(FilterWordFileTest, LoadKeepsTheDigestAndAMissingFileClearsTheRules)
{
    TFilterWordModule m;
    EXPECT_FALSE(m.LoadFromFile());
    EXPECT_EQ(m.Digest(), "");

    const std::string text = "10|bad\r\n11|买|卖\r\n";
    m.SaveToFile(text);
    EXPECT_EQ(ReadFile("FilterDB.db"), text);
    ASSERT_TRUE(m.LoadFromFile());
    // The digest covers the file's exact bytes, line breaks included.
    EXPECT_EQ(m.Digest(), zu::MD5Hex(text));
    // The line break at the end adds no empty third rule.
    ASSERT_EQ(m.Rules().size(), 2u);
    EXPECT_EQ(WideToGbk(m.Rules()[1]), "11|买|卖");

    m.SaveToFile(text);
    ASSERT_TRUE(m.LoadFromFile());
    EXPECT_EQ(m.Digest(), zu::MD5Hex(text));

    ::unlink(Dir.File("FilterDB.db").c_str());
    EXPECT_FALSE(m.LoadFromFile());
    EXPECT_TRUE(m.Rules().empty());
    // The digest of the last loaded file outlives the cleared rules.
    EXPECT_EQ(m.Digest(), zu::MD5Hex(text));
}

} // namespace
