// Smoke tests of the platform core; the thorough suites live beside it.
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "vcl/Classes.h"
#include "vcl/GbkText.h"
#include "vcl/SysUtils.h"
#include "win/WinTime.h"

TEST(CoreSmoke, LiteralsAreGbk)
{
    std::string s = "登录";
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xB5);
    EXPECT_EQ(vcl::GbkToUtf8(s), "\xE7\x99\xBB\xE5\xBD\x95");
    EXPECT_EQ(vcl::Utf8ToGbk("\xE7\x99\xBB\xE5\xBD\x95"), s);
}

TEST(CoreSmoke, FakeClockDrivesTicks)
{
    kit::FakeClock clock(0xFFFFFFF0u);
    win::DWORD start = win::GetTickCount();
    clock.Advance(0x20);
    EXPECT_EQ(win::GetTickCount(), 0x10u);
    EXPECT_EQ(static_cast<win::DWORD>(win::GetTickCount() - start), 0x20u);
}

TEST(CoreSmoke, StringListText)
{
    vcl::TStringList list;
    list.SetText("a=1\r\nb=2\nc");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Values("B"), "2");
    EXPECT_EQ(list.GetText(), "a=1\r\nb=2\r\nc\r\n");
}

TEST(CoreSmoke, GbkCaseFolding)
{
    // Full-width and Greek letters have a case; Chinese characters do not.
    EXPECT_EQ(vcl::AnsiUpperCase("aｂα登z"), "AＢΑ登Z");
    EXPECT_TRUE(vcl::AnsiSameText("ｂ", "Ｂ"));
    EXPECT_EQ(vcl::UpperCase("aｂ"), "Aｂ");
}

TEST(CoreSmoke, UnconvertibleCharacterBecomesOneQuestionMark)
{
    // U+1F600 has no GBK code: one "?" for the whole character.
    EXPECT_EQ(vcl::Utf8ToGbk("a\xF0\x9F\x98\x80"
                             "b"),
              "a?b");
}
