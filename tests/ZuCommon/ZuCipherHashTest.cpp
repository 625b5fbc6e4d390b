// Hash classes: published vectors, an independent SHA-0, piecewise feeding,
// text forms, streams and files, and the 64-bit byte count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "TestUtil.h"
#include "ZuCipher.h"
#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

using namespace zu;

namespace {

// Hashes Text with the given class and returns the digest as uppercase hex. The second instance
// from Class() exists only to report DigestKeySize, so BufferToHex reads 16 bytes for MD4 and MD5
// and 20 for SHA. The text form left in Text64 is not used.
std::string HexDigest(THashClass Class, std::string_view Text)
{
    // Sized for SHA-0, the longest digest of the three classes. A class with a longer one would
    // write past the end.
    uint8_t Digest[20];
    std::string Text64;
    HashTextDigest(Class, Text, Digest, Text64);
    std::string Hex;
    BufferToHex(Digest, Class()->DigestKeySize(), Hex);
    return Hex;
}

// Hex is compared as plain text, so expected values have to be uppercase, as BufferToHex writes
// them.
struct TVector
{
    std::string Input;
    const char *Hex;
};

// 80 bytes are one whole 64-byte block plus 16 more, so this input goes through a block before the
// final padding.
const std::string kDigits80 = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// RFC 1320, appendix A.5.
TEST(ZuCipherHash, MD4MatchesRfc1320Suite)
{
    // The lengths matter as much as the text. The empty input hashes a block of nothing but
    // padding. The 62-character one has no room for the marker byte and the 8-byte length in its
    // first block (62 + 1 + 8 = 71), so the padding runs into a second.
    const TVector Cases[] = {
        {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
        {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {"message digest", "D9130A8164549FE818874806E1C7014B"},
        {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043F8582F241DB351CE627E153E7F0E4"},
        {kDigits80, "E33B4DDC9C38F2199C3E7B164FCC0536"},
    };
    for (const auto &c : Cases)
        EXPECT_EQ(HexDigest(HashClass<THash_MD4>, c.Input), c.Hex) << '"' << c.Input << '"';
}

// RFC 1321, appendix A.5.
TEST(ZuCipherHash, MD5MatchesRfc1321Suite)
{
    const TVector Cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {kDigits80, "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto &c : Cases)
        EXPECT_EQ(HexDigest(HashClass<THash_MD5>, c.Input), c.Hex) << '"' << c.Input << '"';
}

// Many whole blocks in one call, and the same bytes fed in pieces that leave
// a part block pending before each run of whole ones.
TEST(ZuCipherHash, MD5OfAMillionAInOneCallAndInPieces)
{
    // 1000000 is exactly 15625 blocks of 64, so nothing is left over and the padding forms a block
    // of its own.
    const std::string Text(1000000, 'a');
    EXPECT_EQ(HexDigest(HashClass<THash_MD5>, Text), "7707D6AE4E027C70EEA2A935C2296F21");
    auto h = HashClass<THash_MD5>();
    h->Init();
    // 1000 is 15 blocks and 40 bytes. The first call leaves 40 bytes pending, the second leaves 16
    // (1040 = 16 * 64 + 16), and after eight calls the count is back to 0. The text length is a
    // multiple of 1000, so the fixed piece size never reads past the end.
    for (size_t off = 0; off < Text.size(); off += 1000)
        h->Calc(Text.data() + off, 1000);
    // The padding and the length enter the digest only here, so DigestString has to wait for it.
    h->Done();
    EXPECT_EQ(h->DigestString(fmtHEX), "7707D6AE4E027C70EEA2A935C2296F21");
}

// An independent SHA-0 written from the 1993 standard's description: pad the
// whole message, then per block expand 16 words to 80 (no rotation) and run
// 80 steps with the four functions and constants.
std::vector<uint8_t> ReferenceSha0(const std::string &Message)
{
    std::vector<uint8_t> m(Message.begin(), Message.end());
    // Taken before the padding is added, because the length field counts the message bits alone.
    const uint64_t BitLength = uint64_t(Message.size()) * 8;
    m.push_back(0x80);
    // Stops 8 bytes short of a block end to leave room for the length. "abc" becomes 4 bytes with
    // the marker, then gets 52 zeros. A 56-byte message is already at 57 and has to fill up to
    // 120, which makes two blocks.
    while (m.size() % 64 != 56)
        m.push_back(0);
    // The length goes in with its most significant byte first. MD4 and MD5 store theirs the other
    // way round.
    for (int i = 7; i >= 0; --i)
        m.push_back(uint8_t(BitLength >> (8 * i)));
    uint32_t H[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Rotates left. n must stay between 1 and 31, since a shift by 32 is undefined for a 32-bit
    // value; the steps use 5 and 30.
    auto S = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t W[80];
        // Words are big-endian. The casts come before the shifts so that a high byte is not
        // shifted into the sign bit of an int.
        for (int t = 0; t < 16; ++t)
            W[t] = uint32_t(m[off + 4 * t]) << 24 | uint32_t(m[off + 4 * t + 1]) << 16 |
                   uint32_t(m[off + 4 * t + 2]) << 8 | m[off + 4 * t + 3];
        // SHA-1 rotates this XOR left by one bit. Adding that here would turn the reference into
        // SHA-1, and the known answers would no longer match.
        for (int t = 16; t < 80; ++t)
            W[t] = W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16];
        // The steps work on copies, because the old state is still needed for the addition after
        // step 80.
        uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f, K;
            if (t < 20)
                f = (B & C) | (~B & D), K = 0x5A827999;
            else if (t < 40)
                f = B ^ C ^ D, K = 0x6ED9EBA1;
            else if (t < 60)
                f = (B & C) | (B & D) | (C & D), K = 0x8F1BBCDC;
            else
                f = B ^ C ^ D, K = 0xCA62C1D6;
            // The sum is meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
            const uint32_t Temp = S(A, 5) + f + E + W[t] + K;
            // The order counts: each variable is read before it is overwritten, so E gets the old
            // D and B the old A.
            E = D, D = C, C = S(B, 30), B = A, A = Temp;
        }
        H[0] += A, H[1] += B, H[2] += C, H[3] += D, H[4] += E;
    }
    std::vector<uint8_t> Out;
    for (uint32_t h : H)
        for (int i = 3; i >= 0; --i)
            Out.push_back(uint8_t(h >> (8 * i)));
    return Out;
}

// Brings the reference digest into the same uppercase form that HexDigest returns, so the two can
// be compared as strings.
std::string Hex(const std::vector<uint8_t> &v)
{
    std::string s;
    BufferToHex(v.data(), static_cast<int>(v.size()), s);
    return s;
}

TEST(ZuCipherHash, Sha0KnownAnswersAgreeWithIndependentReference)
{
    // The middle input is 56 bytes long, the shortest length whose padding needs a second block.
    const TVector Cases[] = {
        {"abc", "0164B8A914CD2A5E74C4F7FF082C4D97F1EDF880"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "D2516EE1ACFA5BAF33DFC1C471E438449EF134C8"},
        {std::string(1000000, 'a'), "3232AFFA48628A26653B5AAA44541FD90D690603"},
    };
    for (const auto &c : Cases) {
        // The reference is held to the known answers first, since the next test relies on it for
        // inputs that have none.
        EXPECT_EQ(Hex(ReferenceSha0(c.Input)), c.Hex) << "reference, length " << c.Input.size();
        EXPECT_EQ(HexDigest(HashClass<THash_SHA>, c.Input), c.Hex) << "length " << c.Input.size();
    }
}

TEST(ZuCipherHash, Sha0MatchesReferenceAcrossBlockBoundaries)
{
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 Rng(7);
    // Lengths 0 to 200 cross each padding edge of the first three blocks: 55/56, 119/120 and
    // 183/184, where the length field moves to a new block, and 63/64, 127/128 and 191/192, where
    // a block fills up.
    for (size_t n = 0; n <= 200; ++n) {
        std::string s(n, '\0');
        for (auto &ch : s)
            ch = static_cast<char>(Rng());
        ASSERT_EQ(HexDigest(HashClass<THash_SHA>, s), Hex(ReferenceSha0(s))) << "length " << n;
    }
}

TEST(ZuCipherHash, PiecewiseFeedingEqualsOneCall)
{
    std::string Text(200, '\0');
    // 37 is odd, so the 200 bytes are all different modulo 256. Skipped, repeated or swapped bytes
    // therefore change the input.
    for (size_t i = 0; i < Text.size(); ++i)
        Text[i] = static_cast<char>(i * 37 + 11);
    const THashClass Classes[] = {HashClass<THash_MD4>, HashClass<THash_MD5>, HashClass<THash_SHA>};
    for (THashClass Class : Classes) {
        // A null digest pointer means that only the text form is wanted.
        const std::string Whole = THash::CalcString(Class, nullptr, Text);
        // Size 1 fills the blocks byte by byte, 63 stops just short of a block, 64 stays aligned,
        // and 136 gives two blocks with 8 bytes pending before the last 64 arrive.
        for (size_t Piece : {size_t(1), size_t(63), size_t(64), size_t(136)}) {
            auto h = Class();
            h->Init();
            // The last piece is cut to what is left; with 63 it is 200 - 189 = 11 bytes.
            for (size_t off = 0; off < Text.size(); off += Piece)
                h->Calc(Text.data() + off, std::min(Piece, Text.size() - off));
            h->Done();
            EXPECT_EQ(h->DigestString(fmtDefault), Whole) << "pieces of " << Piece;
        }
    }
}

TEST(ZuCipherHash, DigestTextForms)
{
    auto md5 = HashClass<THash_MD5>();
    md5->Init();
    md5->Calc("abc", 3);
    md5->Done();
    EXPECT_EQ(md5->DigestString(fmtHEX), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5->DigestString(0), md5->DigestString(64));
    // 16 bytes are five groups of three and one byte over, hence 24 characters ending in two
    // equals signs.
    EXPECT_EQ(md5->DigestString(64), "kAFQmDzST7DWlj99KOF/cg==");
    // Form 1 is the raw digest. It may hold zero bytes, so the expected string is built with an
    // explicit length.
    EXPECT_EQ(md5->DigestString(1), std::string(reinterpret_cast<const char *>(md5->DigestKey()), 16));

    auto sha = HashClass<THash_SHA>();
    sha->Init();
    sha->Calc("abc", 3);
    sha->Done();
    EXPECT_EQ(sha->DigestString(16).size(), 40u);
    const std::string B64 = sha->DigestString(0);
    // 20 bytes are six groups of three and two bytes over: 7 * 4 = 28 characters with a single
    // equals sign.
    EXPECT_EQ(B64.size(), 28u);
    EXPECT_EQ(B64.back(), '=');

    // The free routines give Base64 and copy the raw digest when asked.
    uint8_t Digest[16];
    std::string Text;
    MD5Buffer("abc", Digest, Text);
    EXPECT_EQ(Text, "kAFQmDzST7DWlj99KOF/cg==");
    EXPECT_EQ(std::memcmp(Digest, md5->DigestKey(), 16), 0);
    // The digest pointer may be null when only the text is needed.
    SHABuffer("abc", nullptr, Text);
    EXPECT_EQ(Text, B64);
}

TEST(ZuCipherHash, TestVectorsAreTheDigestOfAbc)
{
    const THashClass Classes[] = {HashClass<THash_MD4>, HashClass<THash_MD5>, HashClass<THash_SHA>};
    for (THashClass Class : Classes) {
        auto h = Class();
        uint8_t Digest[20];
        THash::CalcString(Class, Digest, "abc");
        ASSERT_NE(h->TestVector(), nullptr);
        // Only DigestKeySize bytes are compared, because the buffer is longer than an MD4 or MD5
        // digest.
        EXPECT_EQ(std::memcmp(h->TestVector(), Digest, h->DigestKeySize()), 0);
    }
    // The base class can be created on its own and then reports no digest and no vector.
    THash Base;
    EXPECT_EQ(Base.DigestKeySize(), 0);
    EXPECT_EQ(Base.TestVector(), nullptr);
}

TEST(ZuCipherHash, HexAndBase64Helpers)
{
    std::string Text;
    const uint8_t Bytes[] = {0x00, 0xAB};
    BufferToHex(Bytes, 2, Text);
    EXPECT_EQ(Text, "00AB");
    // With size -1 the length comes from the text itself.
    BufferToHex("AZ", -1, Text);
    EXPECT_EQ(Text, "415A");

    std::string Out;
    HexToBuffer("00ab", 4, Out);
    // The length is given because the expected bytes start with a zero, which would otherwise end
    // the string.
    EXPECT_EQ(Out, std::string("\x00\xAB", 2));
    HexToBuffer("00AB7", -1, Out); // odd: the last character gives the high nibble
    EXPECT_EQ(Out, std::string("\x00\xAB\x70", 3));
    HexToBuffer("zz41", 4, Out); // not validated; a non-digit counts as 0
    EXPECT_EQ(Out, std::string("\x00\x41", 2));
    HexToBuffer("4142", 2, Out); // Size limits the characters read
    EXPECT_EQ(Out, "A");

    // Input lengths 0 to 6 cover each remainder modulo three, and so no, one and two padding
    // characters.
    const std::pair<const char *, const char *> B64[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto &[In, Expected] : B64) {
        EncodeBase64(In, std::strlen(In), Text);
        EXPECT_EQ(Text, Expected);
    }
    // These bytes split into the 6-bit values 62, 63 and 60, which reach the two non-alphanumeric
    // characters of the alphabet.
    EncodeBase64("\xFB\xFF", 2, Text);
    EXPECT_EQ(Text, "+/8=");
}

TEST(ZuCipherHash, StreamsReadTheRequestedPart)
{
    std::string Data(10000, '\0');
    // A period of 251 does not line up with power-of-two read sizes, so a chunk read twice or left
    // out would alter the digest.
    for (size_t i = 0; i < Data.size(); ++i)
        Data[i] = static_cast<char>(i % 251);
    vcl::TStringStream Stream(Data);

    // Negative size: the whole stream from position 0, wherever it stands.
    Stream.SetPosition(1234);
    EXPECT_EQ(THash::CalcStream(HashClass<THash_MD5>, nullptr, &Stream, -1),
              THash::CalcString(HashClass<THash_MD5>, nullptr, Data));

    // A given size reads from the current position.
    Stream.SetPosition(100);
    EXPECT_EQ(THash::CalcStream(HashClass<THash_SHA>, nullptr, &Stream, 5000),
              THash::CalcString(HashClass<THash_SHA>, nullptr, Data.substr(100, 5000)));
    // The stream is left just behind the part that was read: 100 + 5000.
    EXPECT_EQ(Stream.GetPosition(), 5100);

    // More than the stream holds stops at its end.
    Stream.SetPosition(9000);
    // Only the 1000 bytes from 9000 on are hashed, and asking for more is no error.
    EXPECT_EQ(THash::CalcStream(HashClass<THash_MD5>, nullptr, &Stream, 50000),
              THash::CalcString(HashClass<THash_MD5>, nullptr, Data.substr(9000)));
}

TEST(ZuCipherHash, FilesHashTheirWholeContent)
{
    kit::TempDir Dir;
    const std::string Empty = Dir.File("empty.bin"), Big = Dir.File("big.bin");
    vcl::WriteFileBytes(Empty, "");
    std::string Data(10001, 'q');
    // A zero byte in the middle shows that the content is read by size and not as a C string.
    Data[5000] = '\0';
    vcl::WriteFileBytes(Big, Data);

    uint8_t Digest[16];
    std::string Text, Hex;
    HashFile(HashClass<THash_MD5>, Empty, Digest, Text);
    BufferToHex(Digest, 16, Hex);
    EXPECT_EQ(Hex, "D41D8CD98F00B204E9800998ECF8427E");

    HashFile(HashClass<THash_SHA>, Big, nullptr, Text);
    EXPECT_EQ(Text, THash::CalcString(HashClass<THash_SHA>, nullptr, Data));

    // A missing file raises an exception and is not treated like an empty one, which has a valid
    // digest.
    EXPECT_THROW(HashFile(HashClass<THash_MD5>, Dir.File("missing.bin"), Digest, Text), vcl::EFOpenError);
}

// The byte count is 64 bits wide: at 2^29 bytes and more the length field
// must still be right (a 32-bit count gives a wrong digest here). The value
// is that of the md5sum tool over the same zero bytes.
TEST(ZuCipherHash, MD5OfHalfAGibibyteUsesTheFullLength)
{
    // 2^29 bytes are 2^32 bits, so the length field needs its upper half. With the 3 extra bytes
    // the bit count is 2^32 + 24, of which a 32-bit count would keep only 24.
    const size_t Total = (size_t(1) << 29) + 3;
    // One buffer of 1 MiB is fed 512 times and then for the last 3 bytes, which keeps half a
    // gibibyte out of memory.
    std::vector<uint8_t> Zeros(1 << 20, 0);
    THash_MD5 h;
    h.Init();
    size_t Left = Total;
    while (Left > 0) {
        const size_t n = std::min(Left, Zeros.size());
        h.Calc(Zeros.data(), n);
        Left -= n;
    }
    h.Done();
    EXPECT_EQ(h.DigestString(fmtHEX), "F477DD2300FFB741B990C4EAC208D915");
}

} // namespace
