// Password digest, hexadecimal MD5 and Blowfish, and the sealed form of
// configuration files, including a golden sealed file.
#include <gtest/gtest.h>

#include <cstring>

#include "TestUtil.h"
#include "ZuBuildKeys.h"
#include "ZuCipher.h"
#include "ZuEncrypt.h"
#include "vcl/Classes.h"

using namespace zu;

namespace {

// The seal key that the golden file was made with: the build setting's
// default.
constexpr char kDefaultSealKey[] = "7EC2E9E9DE426F9DD80FEE4A176C3C2E";
const std::string kGoldenText =
    "[Login]\r\nUser=张三\r\nRemember=1\r\nServer=电信一区\r\n\r\n[Window]\r\nLeft=120\r\nTop=80\r\n";

// An empty string passes too, so callers check the length as well.
bool IsUpperHex(const std::string &s)
{
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(ZuEncrypt, MD5HexAndPasswordDigest)
{
    EXPECT_EQ(MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The explicit length keeps the zero byte and the b behind it. The next check shows that
    // hashing does not stop at the zero.
    EXPECT_EQ(MD5Hex(std::string("a\0b", 3)), MD5Hex(std::string("a\0b", 3)));
    EXPECT_NE(MD5Hex(std::string("a\0b", 3)), MD5Hex("a"));

    // Salted: the MD5 of the text followed by the salt.
    EXPECT_EQ(SaltedMD5Hex("abc"), MD5Hex(std::string("abc") + BuildKeys::PasswordSalt));

    for (const char *Password : {"", "secret", "密码123"}) {
        const std::string Digest = HashPassword(Password);
        EXPECT_EQ(Digest.size(), 32u);
        EXPECT_TRUE(IsUpperHex(Digest)) << Digest;
        // The password is hashed twice: its MD5 as hex text, then the MD5 of that text followed by
        // the salt. Nothing random goes in, so equal passwords give equal digests.
        EXPECT_EQ(Digest, SaltedMD5Hex(MD5Hex(Password)));
        EXPECT_NE(Digest, MD5Hex(Password));
        EXPECT_EQ(Digest, HashPassword(Password));
    }
    EXPECT_NE(HashPassword("secret"), HashPassword("Secret"));
}

TEST(ZuEncrypt, BuildKeysHaveTheirForm)
{
    for (const char *Key :
         {BuildKeys::PasswordSalt, BuildKeys::SealKey, BuildKeys::WebEncodeKey, BuildKeys::WebDecodeKey}) {
        EXPECT_EQ(std::strlen(Key), 32u);
        EXPECT_TRUE(IsUpperHex(Key));
    }
    for (int Pick : BuildKeys::WebPickList) {
        EXPECT_GE(Pick, 1);
        EXPECT_LE(Pick, 40);
    }
}

TEST(ZuEncrypt, EncryptToHexIsBlowfishAsHex)
{
    EXPECT_EQ(EncryptToHex("", "key"), "");
    const std::string Hex = EncryptToHex("hello", "key");
    // Five bytes give ten hex digits: the ciphertext is as long as the text and is not padded to
    // Blowfish's 8-byte block.
    ASSERT_EQ(Hex.size(), 10u);
    EXPECT_TRUE(IsUpperHex(Hex));
    // Back is given its size beforehand because the decoder writes straight into its buffer.
    std::string Bytes, Back(5, '\0');
    HexToBuffer(Hex, -1, Bytes);
    DecodeWithCipher(CipherClass<TEnc_Blowfish>, Bytes.data(), Back.data(), 5, "key");
    EXPECT_EQ(Back, "hello");
    EXPECT_NE(EncryptToHex("hello", "other"), Hex);
    // The same text and key give the same result each time, so no random start value is involved.
    EXPECT_EQ(EncryptToHex("hello", "key"), Hex);
}

TEST(ZuEncrypt, SealRoundTripsAndHasTheDigestHeader)
{
    std::string WithNul("ab\0\0cd\0", 7);
    std::string Big(10000, '\0');
    for (size_t i = 0; i < Big.size(); ++i)
        Big[i] = static_cast<char>(i * 31 + 7);
    // Lengths 7, 8 and 9 lie around the 8-byte cipher block, where handling of a partial last
    // block would go wrong first.
    const std::string Texts[] = {"x", "1234567", "12345678", "123456789", std::string(100, 'k'), Big, WithNul};
    for (const std::string &Text : Texts) {
        const std::string Sealed = SealText(Text);
        // 16 bytes of digest, then ciphertext of the same length as the text.
        ASSERT_EQ(Sealed.size(), Text.size() + 16);
        // The header is the raw MD5 of the ciphertext that follows.
        uint8_t Digest[16];
        std::string DigestText;
        MD5Buffer(std::string_view(Sealed).substr(16), Digest, DigestText);
        EXPECT_EQ(std::memcmp(Digest, Sealed.data(), 16), 0);
        EXPECT_NE(Sealed.substr(16), Text);
        EXPECT_EQ(UnsealText(Sealed), Text) << "length " << Text.size();
        // The ciphertext is Blowfish with the seal key in the default mode.
        std::string Plain(Text.size(), '\0');
        DecodeWithCipher(CipherClass<TEnc_Blowfish>, Sealed.data() + 16, Plain.data(), Text.size(), BuildKeys::SealKey);
        EXPECT_EQ(Plain, Text);
    }
    // Empty text seals to nothing at all, not to a header alone.
    EXPECT_EQ(SealText(""), "");
}

TEST(ZuEncrypt, ShortOrDamagedDataUnsealsToEmpty)
{
    uint8_t EmptyDigest[16];
    std::string DigestText;
    MD5Buffer("", EmptyDigest, DigestText);
    EXPECT_EQ(UnsealText(""), "");
    // A header with the correct digest of no data also opens as empty, so an empty result does not
    // by itself mean damage.
    EXPECT_EQ(UnsealText(std::string(reinterpret_cast<char *>(EmptyDigest), 16)), "");
    EXPECT_EQ(UnsealText(std::string(16, 'A')), "");
    EXPECT_EQ(UnsealText(std::string(17, 'A')), "");

    const std::string Sealed = SealText("[Main]\r\nKey=Value\r\nOther=12345\r\n");
    for (size_t i = 0; i < Sealed.size(); ++i) {
        // Flips the lowest bit, the highest bit and all bits of each byte in turn. Damage to the
        // header and damage to the ciphertext both break the match between them.
        for (uint8_t Flip : {0x01, 0x80, 0xFF}) {
            std::string Damaged = Sealed;
            Damaged[i] = static_cast<char>(Damaged[i] ^ Flip);
            ASSERT_EQ(UnsealText(Damaged), "") << "byte " << i << " xor " << int(Flip);
        }
    }
    // Cut or extended data fails too.
    EXPECT_EQ(UnsealText(Sealed.substr(0, Sealed.size() - 1)), "");
    EXPECT_EQ(UnsealText(Sealed + "x"), "");
}

TEST(ZuEncrypt, ForeignKeyPassesTheDigestButNotTheText)
{
    const std::string Text = "[Main]\r\nKey=Value\r\n";
    // The digest is made from the ciphertext without any key, so it still matches when the key is
    // wrong. The result is then text of the right length with the wrong content, not an empty
    // string.
    const std::string Sealed = SealTextWithKey(Text, "00000000000000000000000000000000");
    const std::string Opened = UnsealText(Sealed);
    EXPECT_EQ(Opened.size(), Text.size());
    EXPECT_NE(Opened, Text);
}

// A sealed file made once with the default key: any change of the format
// (key derivation, vector, chaining, digest) makes this fail.
TEST(ZuEncrypt, GoldenSealedFileOpens)
{
    const std::string Golden = vcl::ReadFileBytes(kit::DataPath("ZuEncrypt/DefaultKey.sealed"));
    ASSERT_EQ(Golden.size(), kGoldenText.size() + 16);
    EXPECT_EQ(UnsealTextWithKey(Golden, kDefaultSealKey), kGoldenText)
        << kit::Utf8(UnsealTextWithKey(Golden, kDefaultSealKey));
    // Sealing has to reproduce the file byte for byte, which also fixes the writing side of the
    // format.
    EXPECT_EQ(SealTextWithKey(kGoldenText, kDefaultSealKey), Golden);
    // A build may set its own seal key. UnsealText uses that key and can open the golden file only
    // when it equals the default.
    if (std::string_view(BuildKeys::SealKey) == kDefaultSealKey) {
        EXPECT_EQ(UnsealText(Golden), kGoldenText);
    }
}

} // namespace
