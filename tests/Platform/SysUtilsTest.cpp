// The class library's utilities: Format, the integer rules, text and
// file-name helpers, assertions and the seedable generator.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "TestUtil.h"
#include "vcl/SysUtils.h"

namespace {

// Pins down the exact results of small helpers for formatting, number conversion, text, file
// names, assertions, caught exceptions and random numbers. Most tests call a function and compare
// its result; the integer rules run from a table through the Try, throwing and default forms. The
// assertion handler and the random seed live outside the calls, so the tests that use them set
// them first.
TEST(Format, SpecForms)
{
    EXPECT_EQ(vcl::Format("%d|%d", -12, 0), "-12|0");
    EXPECT_EQ(vcl::Format("%u", 4294967295u), "4294967295");
    EXPECT_EQ(vcl::Format("%x %X", 255, 255), "ff FF");
    // The precision is a minimum number of digits: 5 is padded to 05, while 123 is not cut.
    EXPECT_EQ(vcl::Format("%.2d", 5), "05");
    EXPECT_EQ(vcl::Format("%.2d", 123), "123");
    EXPECT_EQ(vcl::Format("PackageName%.2d:%s%d%s", 3, std::string("pkg"), 7, ".upd"), "PackageName03:pkg7.upd");
    EXPECT_EQ(vcl::Format("10.1.%d.%d", 2, 254), "10.1.2.254");
    EXPECT_EQ(vcl::Format("%s登录%s", std::string("["), "]"), "[登录]");
    EXPECT_EQ(vcl::Format("100%%"), "100%");
    const std::string longText(1000, 'x');
    EXPECT_EQ(vcl::Format("<%s>", longText), "<" + longText + ">"); // past the small buffer
    enum Small { Seven = 7 };
    // An enum value can be passed straight to %d, without a cast.
    EXPECT_EQ(vcl::Format("%d", Seven), "7");
}

TEST(IntConversions, ToText)
{
    EXPECT_EQ(vcl::IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(vcl::IntToStr(0), "0");
    EXPECT_EQ(vcl::UIntToStr(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(vcl::IntToHex(0x1F, 4), "001F");
    // The second argument is the least number of digits, so ABCDEF keeps its six although 2 are
    // asked for.
    EXPECT_EQ(vcl::IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(vcl::IntToHex(0, 0), "0");
    EXPECT_EQ(vcl::BoolToStr(true), "-1");
    EXPECT_EQ(vcl::BoolToStr(false, true), "False");
}

// Value counts just for valid rows; in the others it is a filler that the test does not read.
struct IntCase
{
    const char *Text;
    bool Valid;
    int32_t Value;
};

// Hex digits are taken as a 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN, while
// the decimal 2147483648 is out of range. A ninth hex digit, as in $100000000, is refused. Leading
// spaces are skipped, but a leading tab or a trailing space makes the text invalid.
const IntCase kIntCases[] = {
    {"0", true, 0},
    {"123", true, 123},
    {"-123", true, -123},
    {"+45", true, 45},
    {"   12", true, 12},
    {"$1F", true, 31},
    {"$ff", true, 255},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"x10", true, 16},
    {"X10", true, 16},
    {"-$10", true, -16},
    {"$FFFFFFFF", true, -1},
    {"$80000000", true, INT32_MIN},
    {"2147483647", true, INT32_MAX},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"$100000000", false, 0},
    {"12abc", false, 0},
    {"1 ", false, 0},
    {"\t1", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"x", false, 0},
    {"$G", false, 0},
    {"1.5", false, 0},
    {"--1", false, 0},
};

TEST(IntConversions, StrToIntRules)
{
    for (const IntCase &c : kIntCases) {
        // 77 is not the value of any row, so a valid row passes only if TryStrToInt really stores
        // its result. The default -9 is likewise not found in the table.
        int32_t v = 77;
        EXPECT_EQ(vcl::TryStrToInt(c.Text, v), c.Valid) << "'" << c.Text << "'";
        if (c.Valid) {
            EXPECT_EQ(v, c.Value) << "'" << c.Text << "'";
            EXPECT_EQ(vcl::StrToInt(c.Text), c.Value);
        } else {
            EXPECT_EQ(vcl::StrToIntDef(c.Text, -9), -9) << "'" << c.Text << "'";
        }
    }
    try {
        vcl::StrToInt("12abc");
        FAIL() << "no exception";
    } catch (const vcl::EConvertError &e) {
        EXPECT_EQ(e.Message(), "'12abc' is not a valid integer value");
    }
}

TEST(IntConversions, StrToInt64Rules)
{
    EXPECT_EQ(vcl::StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(vcl::StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(vcl::StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(vcl::StrToInt64("$FFFFFFFF"), 4294967295LL); // no 32-bit pattern here
    // The digits alone are one more than INT64_MAX, yet with the minus sign the result is
    // INT64_MIN, which fits.
    EXPECT_EQ(vcl::StrToInt64("-$8000000000000000"), INT64_MIN);
    EXPECT_EQ(vcl::StrToInt64Def("9223372036854775808", 5), 5);
    EXPECT_THROW(vcl::StrToInt64("x"), vcl::EConvertError);
}

TEST(IntConversions, StrToBool)
{
    // The expected value flips with each accepted text, so a call that returned true without
    // storing b would be noticed.
    bool b = false;
    EXPECT_TRUE(vcl::TryStrToBool("-1", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(vcl::TryStrToBool("0", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(vcl::TryStrToBool("tRUe", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(vcl::TryStrToBool("FALSE", b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(vcl::TryStrToBool("yes", b));
    EXPECT_FALSE(vcl::TryStrToBool("", b));
}

TEST(Text, TrimCaseAndSearch)
{
    // Trim removes control characters as well as blanks, which is why the \x01 goes too.
    EXPECT_EQ(vcl::Trim(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(vcl::TrimLeft("  a "), "a ");
    EXPECT_EQ(vcl::TrimRight("  a "), "  a");
    EXPECT_EQ(vcl::Trim("中文 "), "中文");       // GBK bytes are above 32
    EXPECT_EQ(vcl::UpperCase("abcａ"), "ABCａ"); // ASCII only
    EXPECT_EQ(vcl::LowerCase("ABC"), "abc");
    EXPECT_TRUE(vcl::SameText("Key", "KEY"));
    // Full-width letters do not fold here, unlike in the string lists' IndexOf.
    EXPECT_FALSE(vcl::SameText("ａ", "Ａ"));
    // Without case, a sorts before b. By byte value it is the other way round: 'a' is 97 and 'B'
    // is 66.
    EXPECT_EQ(vcl::CompareText("a", "B"), -1);
    EXPECT_EQ(vcl::CompareStr("a", "B"), 1);
    EXPECT_EQ(vcl::Pos("b", "abcb"), 2);
    // Positions count from 1, also for the start argument: the search begins at the c in place 3
    // and finds the b in place 4. A result of 0 means not found.
    EXPECT_EQ(vcl::Pos("b", "abcb", 3), 4);
    EXPECT_EQ(vcl::Pos("z", "abc"), 0);
    EXPECT_EQ(vcl::Pos("", "abc"), 0);
    EXPECT_EQ(vcl::Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(vcl::Copy("abc", 3, 10), "c");
    EXPECT_EQ(vcl::Copy("abc", 4, 1), "");
    // An index below 1 is taken as 1, and the count of 2 stays as it is.
    EXPECT_EQ(vcl::Copy("abc", 0, 2), "ab");
    EXPECT_EQ(vcl::StringReplace("a-b-c", "-", "+", 0), "a+b-c");
    EXPECT_EQ(vcl::StringReplace("a-b-c", "-", "+", vcl::rfReplaceAll), "a+b+c");
    EXPECT_EQ(vcl::StringReplace("{IP}:{port}", "{Port}", "80", vcl::rfReplaceAll | vcl::rfIgnoreCase), "{IP}:80");
    // Text put in is not searched again. Otherwise the new letters would match in turn and the
    // replacing would not end.
    EXPECT_EQ(vcl::StringReplace("aaa", "a", "aa", vcl::rfReplaceAll), "aaaaaa");
}

TEST(FileNames, GbkAwareSplitting)
{
    const std::string dir = "C:\\游戏\\淺"; // 淺 ends with byte 5C
    EXPECT_EQ(vcl::ExtractFileName(dir), "淺");
    EXPECT_EQ(vcl::ExtractFilePath(dir + "\\a.ini"), dir + "\\");
    EXPECT_EQ(vcl::ExtractFileDir(dir + "\\a.ini"), dir);
    // The backslash after a drive stays, because "C:" alone would not name the root folder.
    EXPECT_EQ(vcl::ExtractFileDir("C:\\a"), "C:\\");
    EXPECT_EQ(vcl::ExtractFileName("a/b\\c.txt"), "c.txt");
    EXPECT_EQ(vcl::ExtractFileExt("dir.x\\name.Skn"), ".Skn");
    // The dot belongs to the folder, so the name has no extension. ChangeFileExt adds one in such
    // a case, as "a\b" shows.
    EXPECT_EQ(vcl::ExtractFileExt("dir.x\\name"), "");
    EXPECT_EQ(vcl::ChangeFileExt("a\\b.ini", ".bak"), "a\\b.bak");
    EXPECT_EQ(vcl::ChangeFileExt("a\\b", ".bak"), "a\\b.bak");
    // "淺" ends in 5C: it is not a delimiter, so one is added.
    EXPECT_EQ(vcl::IncludeTrailingPathDelimiter("淺"), "淺\\");
    EXPECT_EQ(vcl::IncludeTrailingPathDelimiter("a\\"), "a\\");
    EXPECT_EQ(vcl::ExcludeTrailingPathDelimiter("淺"), "淺");
    EXPECT_EQ(vcl::ExcludeTrailingPathDelimiter("a/"), "a");
    // The index counts bytes from 0. Byte 1 is 5C in both strings, but in the first it is the
    // second half of a character.
    EXPECT_FALSE(vcl::IsPathDelimiter("淺", 1));
    EXPECT_TRUE(vcl::IsPathDelimiter("a\\", 1));
}

TEST(Assertions, CarryFileAndLineAndReachTheHandler)
{
    std::string seen;
    auto previous = vcl::SetAssertErrorHandler([&](const std::string &message, const char *, int) { seen = message; });
    int line = 0;
    try {
        // Must stay directly above the assertion, because + 1 names the line that follows.
        line = __LINE__ + 1;
        VCL_ASSERT(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const vcl::EAssertionFailed &e) {
        EXPECT_EQ(e.File(), "SysUtilsTest.cpp");
        EXPECT_EQ(e.Line(), line);
        EXPECT_NE(e.Message().find("1 + 1 == 3"), std::string::npos);
        EXPECT_EQ(seen, e.Message());
    }
    // The handler refers to the local variable seen, so it has to be replaced before the test
    // returns.
    vcl::SetAssertErrorHandler(previous);
    VCL_ASSERT(true); // nothing
}

TEST(Exceptions, TextOfACaughtException)
{
    struct Case
    {
        std::exception_ptr Error;
        std::string Text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(vcl::EConvertError("bad number")), "bad number"},
        {std::make_exception_ptr(std::runtime_error("no route")), "no route"},
        {std::make_exception_ptr(42), "unknown exception"},
        {nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vcl::ExceptionText(c.Error), c.Text);
}

TEST(RandomSource, SeedableSequence)
{
    // The expected numbers hold for this seed and this order of calls. 12345 * 0x08088405 + 1,
    // kept to 32 bits, is 1655067934; times 1000 and shifted right by 32 bits, that gives 385.
    vcl::SetRandSeed(12345);
    // RandSeed = RandSeed * 0x08088405 + 1; Random(N) = (RandSeed * N) >> 32.
    EXPECT_EQ(vcl::Random(1000), 385);
    EXPECT_EQ(vcl::GetRandSeed(), 1655067934u);
    EXPECT_EQ(vcl::Random(1000), 289);
    EXPECT_EQ(vcl::Random(1000), 79);
    // A range of zero or less has no valid result to draw, so 0 is returned.
    EXPECT_EQ(vcl::Random(0), 0);
    EXPECT_EQ(vcl::Random(-5), 0);
    // Checks the bounds over many draws: 0 may occur, the upper limit may not. ASSERT stops at the
    // first bad value instead of reporting up to a thousand.
    for (int i = 0; i < 1000; ++i) {
        int32_t r = vcl::Random(65535);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 65535);
        double f = vcl::RandomFloat();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
    }
}

} // namespace
