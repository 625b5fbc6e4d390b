// Block ciphers: published vectors for the raw block functions, the key
// derivation and initial vector, and every chaining mode against an oracle
// written here from the modes' description over the plain block function.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ZuCipher.h"

using namespace zu;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits for every byte. HexToBuffer is given the number of characters, not the number
// of bytes, and the decoded bytes pass through a std::string that may contain zeros.
Bytes FromHex(std::string_view Hex)
{
    std::string Raw;
    HexToBuffer(Hex, static_cast<int>(Hex.size()), Raw);
    return Bytes(Raw.begin(), Raw.end());
}

// The result is compared directly with the tables below, so it has to use the same upper-case
// digits.
std::string ToHex(const Bytes &b)
{
    std::string s;
    BufferToHex(b.data(), static_cast<int>(b.size()), s);
    return s;
}

// Keeps the low eight bits of each draw. The generator is passed by reference and moves on, so
// successive calls give different data, while a fixed seed repeats the whole run.
Bytes RandomBytes(std::mt19937 &Rng, size_t n)
{
    Bytes b(n);
    for (auto &x : b)
        x = static_cast<uint8_t>(Rng());
    return b;
}

// Published Blowfish vectors (key, plaintext, ciphertext).
const char *const kBlowfishEcb[][3] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};
// Cipher of FEDCBA9876543210 under the first 1, 2, ... 24 bytes of
// F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677.
const char *const kBlowfishVariableKey[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(ZuCipherBlock, BlowfishPublishedVectors)
{
    for (const auto &v : kBlowfishEcb) {
        const Bytes Key = FromHex(v[0]);
        TEnc_Blowfish bf;
        bf.Init(Key.data(), static_cast<int>(Key.size()), nullptr);
        Bytes Block = FromHex(v[1]);
        // EncodeBlock works in place and on exactly one block, without any chaining, so it can be
        // compared with published single-block results.
        bf.EncodeBlock(Block.data());
        EXPECT_EQ(ToHex(Block), v[2]) << "key " << v[0];
        // Decoding starts from the result just produced, so the block must come back to the
        // plaintext of the same row.
        bf.DecodeBlock(Block.data());
        EXPECT_EQ(ToHex(Block), v[1]) << "key " << v[0];
    }
    const Bytes Key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    // Uses longer and longer prefixes of one key. Length n belongs to entry n - 1 of the table,
    // and a new object is made for each length so that no earlier key schedule is involved.
    for (int n = 1; n <= 24; ++n) {
        TEnc_Blowfish bf;
        bf.Init(Key.data(), n, nullptr);
        Bytes Block = FromHex("FEDCBA9876543210");
        bf.EncodeBlock(Block.data());
        EXPECT_EQ(ToHex(Block), kBlowfishVariableKey[n - 1]) << "key length " << n;
    }
}

// Published Twofish known answers (plaintext all zero), for the three key
// sizes; keys derived through SHA-0 run with 192 bits.
TEST(ZuCipherBlock, TwofishKnownAnswers)
{
    // Pairs of key and expected ciphertext. The key length in bytes follows from the text: 32, 48
    // and 64 digits give 16, 24 and 32 bytes.
    const char *const Cases[][2] = {
        {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"000000000000000000000000000000000000000000000000", "EFA71F788965BD4453F860178FC19101"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "57FF739D4DC92C1BD7FC01700CC8216F"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    for (const auto &c : Cases) {
        const Bytes Key = FromHex(c[0]);
        TEnc_Twofish tf;
        tf.Init(Key.data(), static_cast<int>(Key.size()), nullptr);
        Bytes Block(16, 0);
        tf.EncodeBlock(Block.data());
        EXPECT_EQ(ToHex(Block), c[1]) << "key " << c[0];
        // Decoding has to restore the zero block, whose 16 bytes print as 32 zero digits.
        tf.DecodeBlock(Block.data());
        EXPECT_EQ(ToHex(Block), std::string(32, '0')) << "key " << c[0];
    }
}

TEST(ZuCipherBlock, TestVectorsHold)
{
    // CipherClass creates the object, and from here on the test works through the base class, so
    // the same steps serve both ciphers despite their different block sizes.
    std::unique_ptr<TEncrypt> Ciphers[] = {CipherClass<TEnc_Blowfish>(), CipherClass<TEnc_Twofish>()};
    for (auto &c : Ciphers) {
        const TCipherTestVector *v = c->TestVector();
        // Checked with ASSERT because the next lines read through the pointer.
        ASSERT_NE(v, nullptr);
        c->Init(v->Key, v->KeySize, nullptr);
        // The vector supplies Plain and Cipher as bare pointers. Their length is that of one
        // block, so BufSize has to be asked of the same cipher.
        Bytes Block(v->Plain, v->Plain + c->BufSize());
        c->EncodeBlock(Block.data());
        EXPECT_EQ(Block, Bytes(v->Cipher, v->Cipher + c->BufSize())) << c->ClassName();
    }
}

TEST(ZuCipherBlock, ContextSizes)
{
    int b, k, u;
    // Fills block size, key size and user size, in this order, without needing an object. The key
    // size is the longest key used, since longer ones are cut.
    TEnc_Blowfish::GetContext(b, k, u);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(k, 56);
    EXPECT_EQ(u, 4168);
    TEnc_Twofish::GetContext(b, k, u);
    EXPECT_EQ(b, 16);
    EXPECT_EQ(k, 32);
    EXPECT_EQ(u, 4256);
    TEnc_Twofish tf;
    // The instance methods must report the same three numbers as the static call.
    EXPECT_EQ(tf.BufSize(), 16);
    EXPECT_EQ(tf.KeySize(), 32);
    EXPECT_EQ(tf.UserSize(), 4256);
}

// ---------------------------------------------------------------- oracle

// The chaining modes written from their description, over a cipher object
// used only for its raw block functions.
Bytes OracleEncode(TEncrypt &Raw, TCipherMode Mode, Bytes F, const Bytes &P, bool Decode)
{
    // F is the feedback register and starts as the initial vector. It is passed by value, so the
    // caller's vector stays unchanged, and its length defines the block size.
    const size_t B = F.size();
    // The block is taken by value, so encrypting F here leaves F itself as it was. The feedback
    // changes only where it is assigned.
    auto E = [&](Bytes x) {
        Raw.EncodeBlock(x.data());
        return x;
    };
    auto D = [&](Bytes x) {
        Raw.DecodeBlock(x.data());
        return x;
    };
    auto Xor = [](Bytes a, const Bytes &b) {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] ^= b[i];
        return a;
    };
    Bytes Out;
    size_t i = 0;
    switch (Mode) {
    case TCipherMode::XorChain:
    case TCipherMode::CBC:
        for (; i + B <= P.size(); i += B) {
            const Bytes In(P.begin() + i, P.begin() + i + B);
            Bytes o;
            if (!Decode) {
                o = E(Xor(In, F));
                // CBC feeds back the ciphertext block alone. XorChain also mixes in the old
                // feedback, so it depends on all the blocks before it.
                F = Mode == TCipherMode::XorChain ? Xor(o, F) : o;
            } else {
                o = Xor(D(In), F);
                // When decoding, In is the ciphertext, so the feedback follows the same course as
                // in encoding. Using the decoded block o here would break the chain from the
                // second block on.
                F = Mode == TCipherMode::XorChain ? Xor(In, F) : In;
            }
            Out.insert(Out.end(), o.begin(), o.end());
        }
        // Fewer than B bytes are left. They are XORed with the encrypted feedback, which keeps the
        // length and works alike in both directions, so E is used even for decoding. With 8-byte
        // blocks, 19 bytes are two blocks and a tail of 3.
        if (i < P.size()) {
            const Bytes T = E(F);
            for (size_t j = 0; i + j < P.size(); ++j)
                Out.push_back(P[i + j] ^ T[j]);
        }
        break;
    case TCipherMode::CFB8:
    case TCipherMode::OFB8:
        for (; i < P.size(); ++i) {
            // One block encryption for every single byte, of which only T[0] is used. These modes
            // never call D, because the same key stream byte serves both directions.
            const Bytes T = E(F);
            const uint8_t o = P[i] ^ T[0];
            Out.push_back(o);
            // Shifts the register left by one byte; the push below restores its length to B.
            F.erase(F.begin());
            // OFB8 feeds back the key stream byte, so its register does not depend on the data.
            // CFB8 feeds back the ciphertext byte, which is the input when decoding and the output
            // when encoding.
            F.push_back(Mode == TCipherMode::OFB8 ? T[0] : Decode ? P[i] : o);
        }
        break;
    case TCipherMode::ECB:
        for (; i + B <= P.size(); i += B) {
            const Bytes In(P.begin() + i, P.begin() + i + B);
            const Bytes o = Decode ? D(In) : E(In);
            Out.insert(Out.end(), o.begin(), o.end());
        }
        // ECB has no feedback to make a key stream from, so an incomplete last block is copied
        // through unchanged.
        Out.insert(Out.end(), P.begin() + i, P.end());
        break;
    }
    return Out;
}

struct TCipherCase
{
    // A function that creates a new cipher object with each call. The tests rely on this to begin
    // every case with an unused chain.
    TEncryptClass Class;
    const char *Name;
};
const TCipherCase kCiphers[] = {{CipherClass<TEnc_Blowfish>, "Blowfish"}, {CipherClass<TEnc_Twofish>, "Twofish"}};
const TCipherMode kModes[] = {TCipherMode::XorChain, TCipherMode::CBC, TCipherMode::CFB8, TCipherMode::OFB8,
                              TCipherMode::ECB};

TEST(ZuCipherModes, EveryModeMatchesTheOracleForLengths0To100)
{
    std::mt19937 Rng(42);
    for (const auto &c : kCiphers) {
        // Serves the oracle as a plain block function with the same key. Its own mode and chain
        // are not used, so it can be shared by all modes and lengths.
        auto Raw = c.Class();
        const Bytes Key = RandomBytes(Rng, 20);
        Raw->Init(Key.data(), 20, nullptr);
        const Bytes IV = RandomBytes(Rng, Raw->BufSize());
        for (TCipherMode Mode : kModes) {
            // Covers the empty buffer, tails alone, exact blocks and blocks with a tail for both
            // block sizes. The last length, 100, is 12 blocks of 8 or 6 blocks of 16, each with 4
            // bytes left over.
            for (size_t n = 0; n <= 100; ++n) {
                const Bytes P = RandomBytes(Rng, n);
                // A new object for every length, because the feedback left by an earlier buffer
                // would carry on into the next one.
                auto Enc = c.Class();
                Enc->Mode = Mode;
                Enc->Init(Key.data(), 20, IV.data());
                Bytes C(n);
                Enc->EncodeBuffer(P.data(), C.data(), n);
                ASSERT_EQ(C, OracleEncode(*Raw, Mode, IV, P, false))
                    << c.Name << " mode " << int(Mode) << " length " << n;

                auto Dec = c.Class();
                Dec->Mode = Mode;
                Dec->Init(Key.data(), 20, IV.data());
                Bytes Back = C; // in place
                // Source and target are the same buffer, so the decoder must keep each ciphertext
                // byte it needs for the feedback before overwriting it.
                Dec->DecodeBuffer(Back.data(), Back.data(), n);
                ASSERT_EQ(Back, P) << c.Name << " mode " << int(Mode) << " length " << n;
                // Checks the oracle's own decoding path against the plaintext, so a mistake in it
                // is not hidden by the cipher's agreement with the encoding path.
                ASSERT_EQ(OracleEncode(*Raw, Mode, IV, C, true), P);
            }
        }
    }
}

TEST(ZuCipherModes, ChainContinuedOverSeveralCallsEqualsOneCall)
{
    std::mt19937 Rng(5);
    for (const auto &c : kCiphers) {
        for (TCipherMode Mode : kModes) {
            // Made only to learn the block size, which the total length depends on.
            auto Probe = c.Class();
            const size_t B = static_cast<size_t>(Probe->BufSize());
            // Block modes continue at block boundaries; the byte modes anywhere.
            const bool ByteMode = Mode == TCipherMode::CFB8 || Mode == TCipherMode::OFB8;
            // Ten blocks and a tail of 3: 83 bytes with 8-byte blocks, 163 with 16-byte blocks.
            const size_t n = 10 * B + 3;
            const Bytes P = RandomBytes(Rng, n);
            auto One = c.Class();
            One->Mode = Mode;
            One->InitKey("chain", nullptr);
            Bytes Whole(n);
            One->EncodeBuffer(P.data(), Whole.data(), n);

            for (int Split : {1, 2, 3}) {
                auto Many = c.Class();
                Many->Mode = Mode;
                Many->InitKey("chain", nullptr);
                Bytes Parts(n);
                size_t off = 0;
                while (off < n) {
                    // Byte modes advance by 4, 7 or 10 bytes, which cuts across blocks. Block
                    // modes take 1, 2 or 3 whole blocks, since a shorter piece would be treated as
                    // a tail in the middle of the data.
                    size_t step = ByteMode ? size_t(Split * 3 + 1) : Split * B;
                    // Limits the last call to what is left. With 8-byte blocks and Split 3 the
                    // calls are 24, 24, 24 and 11 bytes, so the tail of 3 appears only at the very
                    // end, as in the single call.
                    step = std::min(step, n - off);
                    Many->EncodeBuffer(P.data() + off, Parts.data() + off, step);
                    off += step;
                }
                EXPECT_EQ(Parts, Whole) << c.Name << " mode " << int(Mode) << " split " << Split;
            }
        }
    }
}

TEST(ZuCipherModes, SixteenBytesInTwoCallsContinueTheChain)
{
    const std::string Text = "0123456789abcdef";
    Bytes One(16), Two(16), Fresh(16);
    // Mode is left at its default here. The test depends on that default being a chaining mode,
    // since ECB would make the separate objects agree with the single call.
    TEnc_Blowfish a, b, c1, c2;
    a.InitKey("key", nullptr);
    a.EncodeBuffer(Text.data(), One.data(), 16);
    b.InitKey("key", nullptr);
    b.EncodeBuffer(Text.data(), Two.data(), 8);
    b.EncodeBuffer(Text.data() + 8, Two.data() + 8, 8);
    EXPECT_EQ(One, Two);
    c1.InitKey("key", nullptr);
    c2.InitKey("key", nullptr);
    c1.EncodeBuffer(Text.data(), Fresh.data(), 8);
    c2.EncodeBuffer(Text.data() + 8, Fresh.data() + 8, 8);
    // c2 encrypts the second half from the initial vector instead of from the feedback of the
    // first half, so the last 8 bytes must differ.
    EXPECT_NE(One, Fresh);
    // Reset restarts the chain.
    Bytes Again(16);
    // Goes back to the initial vector but keeps the key, so no second InitKey is needed to repeat
    // the first result.
    a.Reset();
    a.EncodeBuffer(Text.data(), Again.data(), 16);
    EXPECT_EQ(Again, One);
}

// ---------------------------------------------------------------- keys

TEST(ZuCipherKeys, InitKeyUsesTheSha0DigestAndEncryptedOnesAsVector)
{
    for (const auto &c : kCiphers) {
        for (std::string_view KeyText : {std::string_view(""), std::string_view("7EC2E9E9DE426F9DD80FEE4A176C3C2E")}) {
            uint8_t Digest[20];
            // Computes the 20-byte digest separately, so InitKey can be compared with a direct
            // Init on those bytes.
            THash::CalcString(HashClass<THash_SHA>, Digest, KeyText);
            auto Derived = c.Class();
            Derived->InitKey(KeyText, nullptr);
            auto Raw = c.Class();
            Raw->Init(Digest, 20, nullptr);
            const size_t B = static_cast<size_t>(Raw->BufSize());
            // Initial vector = E_K(FF ... FF), and the chain starts there.
            Bytes Ones(B, 0xFF);
            // Uses the raw block function for the expected vector. It must not move the chain of
            // Raw, which still has to encrypt the text below from its start.
            Raw->EncodeBlock(Ones.data());
            EXPECT_EQ(Bytes(Derived->Vector(), Derived->Vector() + B), Ones) << c.Name;
            EXPECT_EQ(Bytes(Derived->Feedback(), Derived->Feedback() + B), Ones) << c.Name;

            // 37 bytes are four blocks of 8 or two of 16, each with a tail of 5, so both full
            // blocks and the tail are compared.
            const std::string Text(37, 'x');
            Bytes A(37), R(37);
            Derived->EncodeBuffer(Text.data(), A.data(), 37);
            Raw->EncodeBuffer(Text.data(), R.data(), 37);
            EXPECT_EQ(A, R) << c.Name;
        }
    }
    // A 20-byte key runs Twofish with 192 bits: four zero bytes appended.
    uint8_t Key24[24] = {};
    for (int i = 0; i < 20; ++i)
        Key24[i] = static_cast<uint8_t>(i * 13 + 1);
    TEnc_Twofish t20, t24;
    t20.Init(Key24, 20, nullptr);
    t24.Init(Key24, 24, nullptr);
    Bytes x(16, 0x5A), y(16, 0x5A);
    t20.EncodeBlock(x.data());
    t24.EncodeBlock(y.data());
    EXPECT_EQ(x, y);
}

TEST(ZuCipherKeys, LongKeysAreCutAndExplicitVectorsKept)
{
    std::mt19937 Rng(9);
    // Longer than the key size of either cipher, 56 bytes for Blowfish and 32 for Twofish, so both
    // have to cut it.
    const Bytes Key = RandomBytes(Rng, 80);
    for (const auto &c : kCiphers) {
        auto Long = c.Class(), Cut = c.Class();
        Long->Init(Key.data(), 80, nullptr);
        Cut->Init(Key.data(), Cut->KeySize(), nullptr);
        Bytes a(Long->BufSize(), 1), b(Long->BufSize(), 1);
        Long->EncodeBlock(a.data());
        Cut->EncodeBlock(b.data());
        EXPECT_EQ(a, b) << c.Name;

        const Bytes IV = RandomBytes(Rng, Long->BufSize());
        // Initializes an object that already has a key. The new vector must be taken as given, not
        // encrypted first as the default one is.
        Long->Init(Key.data(), 16, IV.data());
        EXPECT_EQ(Bytes(Long->Vector(), Long->Vector() + IV.size()), IV);
    }
    // An empty key is a key too (Blowfish keeps the initial P-array).
    TEnc_Blowfish Empty;
    // A null pointer goes with length 0, so Init must not read from it, and the object still
    // counts as initialized.
    Empty.Init(nullptr, 0, nullptr);
    EXPECT_TRUE(Empty.Initialized());
}

TEST(ZuCipherKeys, UseWithoutKeyRaises)
{
    TEnc_Blowfish bf;
    uint8_t Data[8] = {};
    // Caught by hand rather than with EXPECT_THROW, because the error code and the message, which
    // begins with the class name, are checked too.
    try {
        bf.EncodeBuffer(Data, Data, 8);
        FAIL() << "no exception";
    } catch (const ECipherException &e) {
        EXPECT_EQ(e.ErrorCode, 3u);
        EXPECT_EQ(e.Message(), "TEnc_Blowfish is not initialized call Init() or InitKey() before.");
    }
    TEnc_Twofish tf;
    EXPECT_THROW(tf.DecodeBuffer(Data, Data, 8), ECipherException);

    // Protect forgets the key.
    bf.InitKey("k", nullptr);
    EXPECT_TRUE(bf.Initialized());
    bf.Protect();
    EXPECT_FALSE(bf.Initialized());
    // Protect also overwrites the vector with FF bytes, so the one derived from the key is gone.
    EXPECT_EQ(Bytes(bf.Vector(), bf.Vector() + 8), Bytes(8, 0xFF));
    EXPECT_THROW(bf.EncodeBuffer(Data, Data, 8), ECipherException);
}

TEST(ZuCipherKeys, OneCallRoutinesRoundTripEveryLength)
{
    for (const auto &c : kCiphers) {
        // The last key begins with a zero byte, so its length is given explicitly; built from the
        // literal alone it would end before the first character.
        for (std::string_view Key : {std::string_view(""), std::string_view("key"), std::string_view("\0\x01", 2)}) {
            for (size_t n = 0; n <= 100; ++n) {
                std::string Text(n, '\0');
                for (size_t i = 0; i < n; ++i)
                    Text[i] = static_cast<char>(i * 7 + n);
                std::string Cipher(n, '\0'), Back(n, '\0');
                EncodeWithCipher(c.Class, Text.data(), Cipher.data(), n, Key);
                DecodeWithCipher(c.Class, Cipher.data(), Back.data(), n, Key);
                ASSERT_EQ(Back, Text) << c.Name << " length " << n;
                // With only a few bytes, ciphertext and text may coincide by chance, one time in
                // 256 for a single byte. From 4 bytes on that is too unlikely to allow for.
                if (n >= 4) {
                    ASSERT_NE(Cipher, Text);
                }
            }
        }
    }
    // Size 0 touches nothing.
    uint8_t Guard = 0xA5;
    // Source and target both point to the guard byte, so any write at size 0 would be seen.
    EncodeWithCipher(CipherClass<TEnc_Blowfish>, &Guard, &Guard, 0, "k");
    EXPECT_EQ(Guard, 0xA5);
}

} // namespace

namespace {

TEST(ZuCipherKeys, EmptyRawKeysAreValid)
{
    // Both ciphers accept a key of no bytes (Twofish pads it with zeros to
    // 128 bits, so it equals the all-zero 128-bit key).
    TEnc_Twofish Empty, Zero;
    Empty.Init(nullptr, 0, nullptr);
    const uint8_t ZeroKey[16] = {};
    Zero.Init(ZeroKey, 16, nullptr);
    uint8_t a[16] = {}, b[16] = {};
    Empty.EncodeBlock(a);
    Zero.EncodeBlock(b);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);
    // The comparison above would also pass if both objects went wrong in the same way, so the
    // result is tied to the first row of TwofishKnownAnswers as well.
    EXPECT_EQ(ToHex(Bytes(a, a + 16)), "9F589F5CF6122C32B6BFEC2F2AE8C35A");
}

} // namespace
