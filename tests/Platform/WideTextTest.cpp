/*
 * Checks conversions between UTF-16 text and GBK or UTF-8 bytes, including how input that cannot
 * be converted turns into question marks.
 */
#include <gtest/gtest.h>

#include "vcl/WideText.h"

namespace {

TEST(WideText, ConvertsBetweenWideAndGbk)
{
    const std::string Gbk = "用户=张三,金币=100";
    const vcl::WideString Wide = vcl::GbkToWide(Gbk);
    EXPECT_EQ(Wide, u"用户=张三,金币=100");
    EXPECT_EQ(vcl::WideToGbk(Wide), Gbk);
    // Characters outside the code page become "?".
    EXPECT_EQ(vcl::WideToGbk(u"a\U0001F600b"), "a?b");
    // A surrogate without its partner is replaced by a single "?".
    EXPECT_EQ(vcl::WideToGbk(std::u16string{u'a', char16_t(0xD800), u'b'}), "a?b");
}

TEST(WideText, Utf8RoundTripAndMalformedInput)
{
    const std::u16string Wide = u"x\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(vcl::Utf8ToWide(vcl::WideToUtf8(Wide)), Wide);
    EXPECT_EQ(vcl::WideToUtf8(std::u16string(1, char16_t(0xD800))), "?");
    // The lead byte lacks its continuation byte.
    EXPECT_EQ(vcl::Utf8ToWide("a\xC3"), u"a?");
    // Each rejected byte gives its own "?".
    EXPECT_EQ(vcl::Utf8ToWide("\xC0\xAF"), u"??");      // overlong form
    EXPECT_EQ(vcl::Utf8ToWide("\xED\xA0\x80"), u"???"); // encoded surrogate
}

} // namespace
