// GBK text rules: lead and trail bytes, the locale's upper- and lower-casing
// of the system code page, case-insensitive compare, and UTF-8 conversion.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "vcl/GbkText.h"

namespace {

TEST(GbkText, LeadAndTrailBytes)
{
    EXPECT_FALSE(vcl::IsGbkLeadByte(0x80));
    EXPECT_TRUE(vcl::IsGbkLeadByte(0x81));
    EXPECT_TRUE(vcl::IsGbkLeadByte(0xFE));
    EXPECT_FALSE(vcl::IsGbkLeadByte(0xFF));
    const std::string s = "a淺\\"; // 淺 is 9C 5C: its second byte looks like "\"
    ASSERT_EQ(s, "a\x9C\x5C\x5C");
    EXPECT_EQ(vcl::GbkCharLength(s, 0), 1u);
    EXPECT_EQ(vcl::GbkCharLength(s, 1), 2u);
    EXPECT_TRUE(vcl::IsGbkTrailByteAt(s, 2));
    EXPECT_FALSE(vcl::IsGbkTrailByteAt(s, 3));
    // A lead byte at the very end stands alone.
    EXPECT_EQ(vcl::GbkCharLength("a\x81", 1), 1u);
    EXPECT_EQ(vcl::GbkCharLength("a", 5), 0u);
}

struct CaseCase
{
    const char *Text;
    const char *Upper;
    const char *Lower;
};

const CaseCase kCaseCases[] = {
    {"abcXYZ09", "ABCXYZ09", "abcxyz09"},
    {"ａｂｃＸＹＺ", "ＡＢＣＸＹＺ", "ａｂｃｘｙｚ"},             // full-width Latin
    {"αβγΔ", "ΑΒΓΔ", "αβγδ"},                                     // Greek
    {"абвГ", "АБВГ", "абвг"},                                     // Cyrillic
    {"中文游戏大厅", "中文游戏大厅", "中文游戏大厅"},             // no case
    {"\x81\x61\x81\x7A", "\x81\x61\x81\x7A", "\x81\x61\x81\x7A"}, // trail bytes that look like a..z
    {"\x81\x41", "\x81\x41", "\x81\x41"},                         // and like A
    {"x\x81", "X\x81", "x\x81"},                                  // a lone lead byte at the end
    {"", "", ""},
};

TEST(GbkText, UpperAndLowerCase)
{
    for (const CaseCase &c : kCaseCases) {
        EXPECT_EQ(vcl::AnsiUpperCase(c.Text), c.Upper) << kit::Utf8(c.Text);
        EXPECT_EQ(vcl::AnsiLowerCase(c.Text), c.Lower) << kit::Utf8(c.Text);
    }
}

TEST(GbkText, CaseInsensitiveCompare)
{
    EXPECT_TRUE(vcl::AnsiSameText("Abc", "aBC"));
    EXPECT_TRUE(vcl::AnsiSameText("ａＢｃ组", "ＡｂＣ组"));
    EXPECT_TRUE(vcl::AnsiSameText("αΒ", "Αβ"));
    EXPECT_FALSE(vcl::AnsiSameText("组", "祖"));
    EXPECT_FALSE(vcl::AnsiSameText("\x81\x61", "\x81\x41")); // different characters
    EXPECT_FALSE(vcl::AnsiSameText("ab", "abc"));
    EXPECT_EQ(vcl::AnsiCompareText("abc", "ABD"), -1);
    EXPECT_EQ(vcl::AnsiCompareText("ABD", "abc"), 1);
    EXPECT_EQ(vcl::AnsiCompareText("ａ", "Ａ"), 0);
    EXPECT_EQ(vcl::AnsiCompareText("ab", "abc"), -1);
    // Bytes compare unsigned: a GBK character sorts after ASCII.
    EXPECT_EQ(vcl::AnsiCompareText("中", "z"), 1);
    EXPECT_EQ(vcl::AnsiCompareStr("a", "A"), 1);
    EXPECT_EQ(vcl::AnsiCompareStr("same", "same"), 0);
}

TEST(GbkText, Utf8Conversion)
{
    const std::string gbk = "游戏大厅 Hall ａ";
    const std::string utf8 = "\xE6\xB8\xB8\xE6\x88\x8F\xE5\xA4\xA7\xE5\x8E\x85 Hall \xEF\xBD\x81";
    EXPECT_EQ(vcl::GbkToUtf8(gbk), utf8);
    EXPECT_EQ(vcl::Utf8ToGbk(utf8), gbk);
    EXPECT_EQ(vcl::GbkToUtf8(""), "");
    // What does not convert becomes "?", and the rest goes on.
    const std::string emoji = vcl::Utf8ToGbk("a\xF0\x9F\x98\x80"
                                             "b"); // no GBK code
    EXPECT_EQ(emoji.front(), 'a');
    EXPECT_EQ(emoji.back(), 'b');
    EXPECT_NE(emoji.find('?'), std::string::npos);
    EXPECT_EQ(vcl::GbkToUtf8("a\xFF"
                             "b"),
              "a?b");
}

} // namespace
