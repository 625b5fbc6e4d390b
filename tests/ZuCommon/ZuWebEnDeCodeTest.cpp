// The web parameter codec: round trips, the code layout checked by hand,
// a golden code, and malformed codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "TestUtil.h"
#include "ZuBuildKeys.h"
#include "ZuCipher.h"
#include "ZuWebEnDeCode.h"
#include "vcl/Classes.h"

using namespace zu;

namespace {

// Installs a seeded salt source for the test and restores the default after.
class ZuWebEnDeCode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The function captures this fixture, so it must not stay installed after the test.
        // SetWebSaltSource returns the source it replaces, which TearDown puts back.
        Previous = SetWebSaltSource([this](uint8_t *Buffer, size_t Size) {
            for (size_t i = 0; i < Size; ++i)
                Buffer[i] = static_cast<uint8_t>(Rng());
        });
    }
    void TearDown() override { SetWebSaltSource(Previous); }
    // The fixed seed gives every test the same salts on each run, so a failure can be repeated.
    std::mt19937 Rng{2026};
    TWebSaltSource Previous;
};

// Gives exactly n bytes, not characters. The unit is 6 bytes long, so 100 bytes are 16 units and 4
// more bytes, which cuts "值" in half. The codec has to carry such a lone lead byte unchanged.
std::string Gbk(size_t n)
{
    const std::string Unit = "名=值,";
    std::string s;
    while (s.size() < n)
        s += Unit;
    s.resize(n);
    return s;
}

TEST_F(ZuWebEnDeCode, RoundTripsAndLength)
{
    const std::string Texts[] = {"a", "12345678", "UserID=1,Name=ab", Gbk(100), Gbk(1000), "UserName=张三,Coin=100"};
    for (const std::string &Text : Texts) {
        const std::string Code = WebParamEncode(Text);
        // The code holds the text, 40 bytes of salt and a 28-byte digest, with two hexadecimal
        // digits per byte: a text of 1 byte gives 138 digits.
        EXPECT_EQ(Code.size(), 2 * (Text.size() + 68));
        EXPECT_EQ(Code.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(WebParamDecode(Code), Text) << kit::Utf8(Text);
    }
}

TEST_F(ZuWebEnDeCode, FreshSaltEveryTimeAndLowerCaseAccepted)
{
    const std::string Text = "UserID=10001,Time=20261214";
    const std::string A = WebParamEncode(Text), B = WebParamEncode(Text);
    // The same text yields a different code each time, so codes cannot be compared to find out
    // whether their texts are equal.
    EXPECT_NE(A, B);
    EXPECT_EQ(A.size(), B.size());
    EXPECT_EQ(WebParamDecode(B), Text);
    std::string Lower = A;
    for (char &c : Lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(WebParamDecode(Lower), Text);
}

TEST_F(ZuWebEnDeCode, EmptyTextEncodesButDecodesToEmpty)
{
    // With no text only salt and digest remain, 68 bytes or 136 digits. Malformed codes also
    // decode to an empty text, so the result alone does not tell the two apart.
    const std::string Code = WebParamEncode("");
    EXPECT_EQ(Code.size(), 136u);
    EXPECT_EQ(WebParamDecode(Code), "");
}

// The layout, taken apart with the cipher routines alone.
TEST_F(ZuWebEnDeCode, CodeLayoutAsSpecifiedByHand)
{
    const std::string Text = "Param=1,Other=two";
    const size_t n = Text.size();
    const std::string Code = WebParamEncode(Text);
    std::string M;
    HexToBuffer(Code, -1, M);
    ASSERT_EQ(M.size(), n + 68);
    // The outer layer covers the whole message and has to come off first, since the salt that
    // yields the inner key lies beneath it. The buffer is decoded in place.
    DecodeWithCipher(CipherClass<TEnc_Twofish>, M.data(), M.data(), M.size(), BuildKeys::WebEncodeKey);
    const std::string Salt = M.substr(n, 40);
    std::string Digest;
    // The digest covers the text in its encrypted form together with the salt, so it can be
    // checked before the inner key is derived.
    SHABuffer(std::string_view(M).substr(0, n + 40), nullptr, Digest);
    EXPECT_EQ(M.substr(n + 40), Digest);
    std::string InnerKey(20, '\0');
    // The pick list counts positions from 1, hence the -1: an entry of 11 takes the salt byte at
    // index 10.
    for (int i = 0; i < 20; ++i)
        InnerKey[i] = Salt[BuildKeys::WebPickList[i] - 1];
    std::string Plain(n, '\0');
    DecodeWithCipher(CipherClass<TEnc_Blowfish>, M.data(), Plain.data(), n, InnerKey);
    EXPECT_EQ(Plain, Text);

    // A code built by hand the same way decodes.
    std::string Salt2(40, '\0');
    // The bytes run from 200 down to 161 and are all different, so a wrong pick would change the
    // inner key.
    for (int i = 0; i < 40; ++i)
        Salt2[i] = static_cast<char>(200 - i);
    std::string Key2(20, '\0');
    for (int i = 0; i < 20; ++i)
        Key2[i] = Salt2[BuildKeys::WebPickList[i] - 1];
    std::string M2(n, '\0');
    EncodeWithCipher(CipherClass<TEnc_Blowfish>, Text.data(), M2.data(), n, Key2);
    M2 += Salt2;
    std::string Digest2;
    SHABuffer(M2, nullptr, Digest2);
    M2 += Digest2;
    // This code is meant for the decoder and therefore uses WebDecodeKey; the first half undid the
    // encoder's work with WebEncodeKey.
    EncodeWithCipher(CipherClass<TEnc_Twofish>, M2.data(), M2.data(), M2.size(), BuildKeys::WebDecodeKey);
    std::string Code2;
    BufferToHex(M2.data(), static_cast<int>(M2.size()), Code2);
    EXPECT_EQ(WebParamDecode(Code2), Text);

    // Under another outer key the code is refused.
    std::string M3(n + 68, '\0');
    // Only the outer layer is exchanged. Salt and digest inside remain correct, so the refusal is
    // due to the key alone.
    DecodeWithCipher(CipherClass<TEnc_Twofish>, M2.data(), M3.data(), M2.size(), BuildKeys::WebDecodeKey);
    EncodeWithCipher(CipherClass<TEnc_Twofish>, M3.data(), M3.data(), M3.size(), "0123456789ABCDEF0123456789ABCDEF");
    std::string Code3;
    BufferToHex(M3.data(), static_cast<int>(M3.size()), Code3);
    EXPECT_EQ(WebParamDecode(Code3), "");
}

TEST_F(ZuWebEnDeCode, MalformedCodesDecodeToEmpty)
{
    const std::string Code = WebParamEncode("A=1,B=2");
    // The 200 zeros are valid hexadecimal and long enough for 68 bytes of overhead, so they get
    // past the format checks and fail on the digest.
    const std::string Cases[] = {
        "",
        Code.substr(1),                  // odd length
        Code.substr(0, 56),              // 28 bytes: too short
        Code.substr(0, Code.size() - 2), // truncated
        Code + "00",                     // extended
        "G" + Code.substr(1),            // not hexadecimal
        Code.substr(0, 10) + " " + Code.substr(11),
        std::string(200, '0'),
        std::string(58, 'F'),
    };
    for (const std::string &c : Cases)
        EXPECT_EQ(WebParamDecode(c), "") << c;
    // Every changed digit is refused.
    for (size_t i = 0; i < Code.size(); ++i) {
        std::string Changed = Code;
        Changed[i] = Changed[i] == '0' ? '1' : '0';
        ASSERT_EQ(WebParamDecode(Changed), "") << "digit " << i;
    }
}

TEST_F(ZuWebEnDeCode, GoldenCodeDecodes)
{
    const int DefaultPicks[20] = {11, 26, 7, 40, 16, 29, 17, 32, 38, 36, 4, 2, 5, 25, 15, 31, 20, 24, 3, 21};
    // The stored code fits only the default keys and pick list. A build with its own values skips
    // the test and does not fail.
    if (std::string_view(BuildKeys::WebDecodeKey) != "6467B0EA42F2C1243129488C304D12F8" ||
        std::string_view(BuildKeys::WebEncodeKey) != "6467B0EA42F2C1243129488C304D12F8" ||
        !std::equal(std::begin(DefaultPicks), std::end(DefaultPicks), std::begin(BuildKeys::WebPickList)))
        GTEST_SKIP() << "the build uses its own web keys";
    const std::string Golden = vcl::ReadFileBytes(kit::DataPath("ZuWebEnDeCode/DefaultKeys.webcode"));
    EXPECT_EQ(WebParamDecode(Golden), "UserID=10001,UserName=张三,Time=20261214");
    // Encoding can be compared digit by digit only with a known salt, here 1, 8, 15 and so on, cut
    // to a byte. The returned source is ignored because TearDown restores the one from before
    // SetUp.
    SetWebSaltSource([](uint8_t *Buffer, size_t Size) {
        for (size_t i = 0; i < Size; ++i)
            Buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    });
    EXPECT_EQ(WebParamEncode("UserID=10001,UserName=张三,Time=20261214"), Golden);
}

TEST_F(ZuWebEnDeCode, WideFormsRoundTrip)
{
    const std::u16string Text = u"用户名=张三,金币=100";
    const std::u16string Code = WebParamEncodeWide(Text);
    // The length follows the GBK bytes, not the UTF-16 units: this text has 13 units but 20 bytes,
    // which gives 176 digits.
    EXPECT_EQ(Code.size(), 2 * (vcl::WideToGbk(Text).size() + 68));
    EXPECT_EQ(WebParamDecodeWide(Code), Text);
    EXPECT_EQ(WebParamDecodeWide(u"00ZZ"), u"");
}

TEST_F(ZuWebEnDeCode, PickWebKeyFollowsThePickList)
{
    std::string Salt(40, '\0');
    for (int i = 0; i < 40; ++i)
        Salt[i] = static_cast<char>('A' + i);
    // The key is written only for a salt of exactly 40 bytes; with 39 or 41 the caller's old value
    // stays, which this marker makes visible.
    std::string Key = "untouched";
    PickWebKey(Salt.substr(0, 39), Key);
    EXPECT_EQ(Key, "untouched");
    PickWebKey(Salt + "x", Key);
    EXPECT_EQ(Key, "untouched");
    PickWebKey(Salt, Key);
    ASSERT_EQ(Key.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Key[i], 'A' + BuildKeys::WebPickList[i] - 1);
}

// Uses no fixture, so the salt comes from the default source and not from the seeded one.
TEST(ZuWebEnDeCodeSalt, DefaultSourceGivesFreshBytes)
{
    const std::string A = MakeWebSalt(), B = MakeWebSalt();
    EXPECT_EQ(A.size(), 40u);
    EXPECT_NE(A, B);
    // The default source does not touch the run-time generator.
    vcl::SetRandSeed(1234);
    // The result is dropped on purpose; what counts is that the seed set above is still 1234
    // afterwards.
    MakeWebSalt();
    EXPECT_EQ(vcl::GetRandSeed(), 1234u);
    const std::string Text = "k=v";
    EXPECT_EQ(WebParamDecode(WebParamEncode(Text)), Text);
}

} // namespace
