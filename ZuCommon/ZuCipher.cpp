/*
 * Computes MD4, MD5 and SHA-0 digests, encrypts buffers with Blowfish and Twofish in five chaining
 * modes, and turns bytes into hex or Base64 text. A hash runs Init, then Calc as often as needed,
 * then Done, and complete 64-byte blocks go to Transform on the way. A cipher's Init builds its
 * key tables in FUser between InitBegin and InitEnd; after that EncodeBuffer and DecodeBuffer
 * carry FFeedback from block to block until Reset puts FVector back. InitKey joins the two halves:
 * it hashes a key text and hands the digest to the cipher as its key.
 */
#include "ZuCipher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <strings.h>

namespace zu {

namespace {

// n must lie between 1 and 31. With n = 0 the second shift would be by 32, which is undefined for
// a 32-bit value. The callers here pass fixed counts from 1 to 30.
inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
inline uint32_t Ror(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// The bytes go through memcpy because p may point anywhere in the caller's data and need not be
// aligned for a uint32_t. The bytes 01 02 03 04 give 0x04030201 here and 0x01020304 in LoadBE, on
// a host of either byte order.
inline uint32_t LoadLE(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}
inline void StoreLE(uint8_t *p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline uint32_t LoadBE(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}
inline void StoreBE(uint8_t *p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// d = a xor b over n bytes (a block: 8 or 16), a word at a time.
inline void XorBytes(uint8_t *d, const uint8_t *a, const uint8_t *b, size_t n)
{
    // Both words are loaded before the result is stored, so d may be the same pointer as a or b;
    // the chaining modes rely on this when they update the feedback in place.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(d + i, &x, 8);
    }
    for (; i < n; ++i)
        d[i] = a[i] ^ b[i];
}

// Clears memory that held key material; the compiler may not drop it.
inline void Wipe(void *p, size_t n)
{
    explicit_bzero(p, n);
}

const char kHexDigits[] = "0123456789ABCDEF";
const char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// A character that is not a hex digit counts as 0 and raises no error, so HexToBuffer turns "G1"
// into the byte 0x01.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

// ====================================================================== THash

THash::~THash()
{
    Wipe(FDigest, sizeof(FDigest));
}

// Reads the stored digest, so it has a meaning only after Done. fmtDefault gives the same Base64
// text as fmtMIME64, and a format not listed here returns the raw digest bytes, which may include
// zero bytes.
std::string THash::DigestString(int Format) const
{
    const uint8_t *d = DigestKey();
    const int n = DigestKeySize();
    std::string Text;
    switch (Format) {
    case fmtHEX:
        BufferToHex(d, n, Text);
        break;
    case fmtDefault:
    case fmtMIME64:
        EncodeBase64(d, static_cast<size_t>(n), Text);
        break;
    default:
        Text.assign(reinterpret_cast<const char *>(d), static_cast<size_t>(n));
        break;
    }
    return Text;
}

namespace {
// Done has to run first, since it is the step that fills the digest. A null Digest skips the
// binary copy; otherwise the caller must provide DigestKeySize() bytes. The returned text is
// Base64: 24 characters for a 16-byte digest, 28 for a 20-byte one.
std::string Finish(THash &Hash, void *Digest)
{
    Hash.Done();
    if (Digest)
        std::memcpy(Digest, Hash.DigestKey(), static_cast<size_t>(Hash.DigestKeySize()));
    return Hash.DigestString(fmtDefault);
}
} // namespace

std::string THash::CalcString(THashClass Class, void *Digest, std::string_view Text)
{
    return CalcBuffer(Class, Digest, Text.data(), Text.size());
}

std::string THash::CalcBuffer(THashClass Class, void *Digest, const void *Buffer, size_t Size)
{
    std::unique_ptr<THash> Hash = Class();
    Hash->Init();
    Hash->Calc(Buffer, Size);
    return Finish(*Hash, Digest);
}

// A negative Size rewinds the stream and hashes it to its end. Zero or a positive Size hashes at
// most that many bytes from the current position, and 0 reads nothing and gives the digest of
// empty input.
std::string THash::CalcStream(THashClass Class, void *Digest, vcl::TStream *Stream, int64_t Size)
{
    std::unique_ptr<THash> Hash = Class();
    Hash->Init();
    const bool Whole = Size < 0;
    if (Whole)
        Stream->SetPosition(0);
    std::unique_ptr<uint8_t[]> Piece(new uint8_t[4096]);
    while (Whole || Size > 0) {
        const int64_t Want = Whole ? 4096 : std::min<int64_t>(Size, 4096);
        // A short read is fine, because only the bytes actually delivered are hashed and counted.
        // A result of 0 or less ends the loop without an error, so a stream that ends before Size
        // bytes yields the digest of what was there.
        const int64_t Got = Stream->Read(Piece.get(), Want);
        if (Got <= 0)
            break;
        Hash->Calc(Piece.get(), static_cast<size_t>(Got));
        if (!Whole)
            Size -= Got;
    }
    return Finish(*Hash, Digest);
}

std::string THash::CalcFile(THashClass Class, void *Digest, const std::string &FileName)
{
    vcl::TFileStream Stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyNone);
    return CalcStream(Class, Digest, &Stream, -1);
}

// ====================================================================== MD4 family

namespace {
const uint8_t kMD4abc[16] = {0xA4, 0x48, 0x01, 0x7A, 0xAF, 0x21, 0xD8, 0x52,
                             0x5F, 0xC1, 0x0A, 0xE8, 0x7A, 0xA6, 0x72, 0x9D};
const uint8_t kMD5abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3C, 0xD2, 0x4F, 0xB0,
                             0xD6, 0x96, 0x3F, 0x7D, 0x28, 0xE1, 0x7F, 0x72};
const uint8_t kSHAabc[20] = {0x01, 0x64, 0xB8, 0xA9, 0x14, 0xCD, 0x2A, 0x5E, 0x74, 0xC4,
                             0xF7, 0xFF, 0x08, 0x2C, 0x4D, 0x97, 0xF1, 0xED, 0xF8, 0x80};
} // namespace

// The returned table has static storage: it stays valid for the whole run and the caller must not
// free it. It is as long as the digest of the class, which is 16 bytes for MD4 and MD5 and 20 for
// SHA.
const uint8_t *THash_MD4::TestVector() const
{
    return kMD4abc;
}
const uint8_t *THash_MD5::TestVector() const
{
    return kMD5abc;
}
const uint8_t *THash_SHA::TestVector() const
{
    return kSHAabc;
}

// Must run before each new message. Done wipes FState but leaves FCount alone, so without this
// reset the next message would start from a zero state and a stale length.
void THash_MD4::Init()
{
    FCount = 0;
    std::memset(FBuffer, 0, sizeof(FBuffer));
    std::memset(FState, 0, sizeof(FState));
    FState[0] = 0x67452301;
    FState[1] = 0xEFCDAB89;
    FState[2] = 0x98BADCFE;
    FState[3] = 0x10325476;
}

void THash_SHA::Init()
{
    // The first four chaining words are the same as in MD4, and SHA adds a fifth. The base call
    // has to come first because it clears the whole of FState.
    THash_MD4::Init();
    FState[4] = 0xC3D2E1F0;
}

// Accepts data in pieces of whatever size. FCount modulo 64 tells how many bytes already wait in
// FBuffer. With 60 waiting and 10 new ones, 4 complete the block and go to Transform, and the
// other 6 move to the start of FBuffer.
void THash_MD4::Calc(const void *Data, size_t Size)
{
    const uint8_t *p = static_cast<const uint8_t *>(Data);
    // Taken before FCount grows, because it must describe the fill of FBuffer as the previous call
    // left it.
    size_t Pending = static_cast<size_t>(FCount & 63);
    FCount += Size;
    if (Pending) {
        const size_t Take = std::min(Size, 64 - Pending);
        std::memcpy(FBuffer + Pending, p, Take);
        p += Take;
        Size -= Take;
        // The block is still incomplete, so the bytes stay in FBuffer for the next Calc or for
        // Pad. Going on from here would hash a block that is only partly filled.
        if (Pending + Take < 64)
            return;
        Transform(FBuffer);
    }
    // Whole blocks straight from the caller's data.
    for (; Size >= 64; p += 64, Size -= 64)
        Transform(p);
    if (Size)
        std::memcpy(FBuffer, p, Size);
}

// Appends 0x80, zeros and the message length in bits so that the data ends on a block boundary. A
// 3-byte message gets 0x80, 52 zeros and the length 24, all in one block. The flag picks the byte
// order of the length: low byte first for the MD4 family, high byte first for SHA.
void THash_MD4::Pad(bool BigEndianLength)
{
    size_t Pending = static_cast<size_t>(FCount & 63);
    FBuffer[Pending++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 pending bytes the marker makes 56 and
    // everything still fits; with 56 it makes 57, so this block is closed with 7 zeros and the
    // length goes into an extra one.
    if (Pending > 56) {
        std::memset(FBuffer + Pending, 0, 64 - Pending);
        Transform(FBuffer);
        Pending = 0;
    }
    std::memset(FBuffer + Pending, 0, 56 - Pending);
    // Multiplying by 8 turns bytes into bits. The top three bits of the count fall away, so the
    // stored length is the bit count modulo 2 to the power 64.
    const uint64_t Bits = FCount << 3;
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = static_cast<uint8_t>(Bits >> (8 * i));
        FBuffer[BigEndianLength ? 63 - i : 56 + i] = b;
    }
    Transform(FBuffer);
    Wipe(FBuffer, sizeof(FBuffer));
}

// Pad runs first because it feeds the last block or two into FState; only then do the words hold
// the digest. They are stored low byte first, whereas SHA stores five words high byte first. Since
// the state is wiped at the end, a second Done without Init would not repeat the digest.
void THash_MD4::Done()
{
    Pad(false);
    for (int i = 0; i < 4; ++i)
        StoreLE(FDigest + 4 * i, FState[i]);
    Wipe(FState, sizeof(FState));
}

void THash_SHA::Done()
{
    Pad(true);
    for (int i = 0; i < 5; ++i)
        StoreBE(FDigest + 4 * i, FState[i]);
    Wipe(FState, sizeof(FState));
}

// Mixes one 64-byte block into FState in three rounds of 16 steps. Each round has its own bit
// function, its own cycle of four shift counts and its own order of the message words: K2 takes 0,
// 4, 8, 12 and K3 takes 0, 8, 4, 12 first. All sums wrap at 32 bits.
void THash_MD4::Transform(const uint8_t *Block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(Block + 4 * i);
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    static const int S1[4] = {3, 7, 11, 19}, S2[4] = {3, 5, 9, 13}, S3[4] = {3, 9, 11, 15};
    static const int K2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static const int K3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    uint32_t t;
    for (int i = 0; i < 16; ++i) {
        t = Rol(a + ((b & c) | (~b & d)) + x[i], S1[i & 3]);
        // The roles move on by one place after each step. The order of the assignments matters:
        // each variable is copied onward before it is overwritten, and t goes in last.
        a = d, d = c, c = b, b = t;
    }
    for (int i = 0; i < 16; ++i) {
        t = Rol(a + ((b & c) | (b & d) | (c & d)) + x[K2[i]] + 0x5A827999, S2[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    for (int i = 0; i < 16; ++i) {
        t = Rol(a + (b ^ c ^ d) + x[K3[i]] + 0x6ED9EBA1, S3[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    // The old state is added to the result instead of being replaced by it. This ties each block
    // to the ones before it and keeps the transform from being simply run backwards.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

// Each step waits for the b of the step before, so everything that does not
// need it (the word, the constant, the parts of f over c and d) is added
// first: f costs one or two operations after b arrives. G, (b & d) | (c & ~d),
// goes as two additions since its halves share no bits.
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The grouping lets y ^ z be computed ahead. x is the word that the previous step has just
// produced, so only one operation has to wait for it.
#define H(x, y, z) ((x) ^ ((y) ^ (z)))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to several statements and leaves the last semicolon to the caller, so it cannot be the
// body of an if or a loop without braces. The first argument is changed in place and must be a
// plain variable.
#define MD5STEP(f, a, b, c, d, w, t, s)                                                                                \
    a += (w) + (t);                                                                                                    \
    a += f(b, c, d);                                                                                                   \
    a = Rol(a, s) + b
#define MD5STEPG(a, b, c, d, w, t, s)                                                                                  \
    a += (w) + (t) + ((c) & ~(d));                                                                                     \
    a += (b) & (d);                                                                                                    \
    a = Rol(a, s) + b

void THash_MD5::Transform(const uint8_t *Block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(Block + 4 * i);
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    // The variables are not moved after a step as in MD4; the argument order turns instead, from
    // a, b, c, d to d, a, b, c and so on. After four steps each name is back in its own role, so
    // the number of steps must stay a multiple of four. This round takes the words in order.
    MD5STEP(F, a, b, c, d, x[0], 0xD76AA478, 7);
    MD5STEP(F, d, a, b, c, x[1], 0xE8C7B756, 12);
    MD5STEP(F, c, d, a, b, x[2], 0x242070DB, 17);
    MD5STEP(F, b, c, d, a, x[3], 0xC1BDCEEE, 22);
    MD5STEP(F, a, b, c, d, x[4], 0xF57C0FAF, 7);
    MD5STEP(F, d, a, b, c, x[5], 0x4787C62A, 12);
    MD5STEP(F, c, d, a, b, x[6], 0xA8304613, 17);
    MD5STEP(F, b, c, d, a, x[7], 0xFD469501, 22);
    MD5STEP(F, a, b, c, d, x[8], 0x698098D8, 7);
    MD5STEP(F, d, a, b, c, x[9], 0x8B44F7AF, 12);
    MD5STEP(F, c, d, a, b, x[10], 0xFFFF5BB1, 17);
    MD5STEP(F, b, c, d, a, x[11], 0x895CD7BE, 22);
    MD5STEP(F, a, b, c, d, x[12], 0x6B901122, 7);
    MD5STEP(F, d, a, b, c, x[13], 0xFD987193, 12);
    MD5STEP(F, c, d, a, b, x[14], 0xA679438E, 17);
    MD5STEP(F, b, c, d, a, x[15], 0x49B40821, 22);
    // In the second round the word index grows by 5 modulo 16: 1, 6, 11, 0, 5 and so on, so each
    // word is used once.
    MD5STEPG(a, b, c, d, x[1], 0xF61E2562, 5);
    MD5STEPG(d, a, b, c, x[6], 0xC040B340, 9);
    MD5STEPG(c, d, a, b, x[11], 0x265E5A51, 14);
    MD5STEPG(b, c, d, a, x[0], 0xE9B6C7AA, 20);
    MD5STEPG(a, b, c, d, x[5], 0xD62F105D, 5);
    MD5STEPG(d, a, b, c, x[10], 0x02441453, 9);
    MD5STEPG(c, d, a, b, x[15], 0xD8A1E681, 14);
    MD5STEPG(b, c, d, a, x[4], 0xE7D3FBC8, 20);
    MD5STEPG(a, b, c, d, x[9], 0x21E1CDE6, 5);
    MD5STEPG(d, a, b, c, x[14], 0xC33707D6, 9);
    MD5STEPG(c, d, a, b, x[3], 0xF4D50D87, 14);
    MD5STEPG(b, c, d, a, x[8], 0x455A14ED, 20);
    MD5STEPG(a, b, c, d, x[13], 0xA9E3E905, 5);
    MD5STEPG(d, a, b, c, x[2], 0xFCEFA3F8, 9);
    MD5STEPG(c, d, a, b, x[7], 0x676F02D9, 14);
    MD5STEPG(b, c, d, a, x[12], 0x8D2A4C8A, 20);
    // The third round starts at word 5 and goes up by 3 modulo 16: 5, 8, 11, 14, 1.
    MD5STEP(H, a, b, c, d, x[5], 0xFFFA3942, 4);
    MD5STEP(H, d, a, b, c, x[8], 0x8771F681, 11);
    MD5STEP(H, c, d, a, b, x[11], 0x6D9D6122, 16);
    MD5STEP(H, b, c, d, a, x[14], 0xFDE5380C, 23);
    MD5STEP(H, a, b, c, d, x[1], 0xA4BEEA44, 4);
    MD5STEP(H, d, a, b, c, x[4], 0x4BDECFA9, 11);
    MD5STEP(H, c, d, a, b, x[7], 0xF6BB4B60, 16);
    MD5STEP(H, b, c, d, a, x[10], 0xBEBFBC70, 23);
    MD5STEP(H, a, b, c, d, x[13], 0x289B7EC6, 4);
    MD5STEP(H, d, a, b, c, x[0], 0xEAA127FA, 11);
    MD5STEP(H, c, d, a, b, x[3], 0xD4EF3085, 16);
    MD5STEP(H, b, c, d, a, x[6], 0x04881D05, 23);
    MD5STEP(H, a, b, c, d, x[9], 0xD9D4D039, 4);
    MD5STEP(H, d, a, b, c, x[12], 0xE6DB99E5, 11);
    MD5STEP(H, c, d, a, b, x[15], 0x1FA27CF8, 16);
    MD5STEP(H, b, c, d, a, x[2], 0xC4AC5665, 23);
    // The fourth round starts at word 0 and goes up by 7 modulo 16: 0, 7, 14, 5, 12.
    MD5STEP(I, a, b, c, d, x[0], 0xF4292244, 6);
    MD5STEP(I, d, a, b, c, x[7], 0x432AFF97, 10);
    MD5STEP(I, c, d, a, b, x[14], 0xAB9423A7, 15);
    MD5STEP(I, b, c, d, a, x[5], 0xFC93A039, 21);
    MD5STEP(I, a, b, c, d, x[12], 0x655B59C3, 6);
    MD5STEP(I, d, a, b, c, x[3], 0x8F0CCC92, 10);
    MD5STEP(I, c, d, a, b, x[10], 0xFFEFF47D, 15);
    MD5STEP(I, b, c, d, a, x[1], 0x85845DD1, 21);
    MD5STEP(I, a, b, c, d, x[8], 0x6FA87E4F, 6);
    MD5STEP(I, d, a, b, c, x[15], 0xFE2CE6E0, 10);
    MD5STEP(I, c, d, a, b, x[6], 0xA3014314, 15);
    MD5STEP(I, b, c, d, a, x[13], 0x4E0811A1, 21);
    MD5STEP(I, a, b, c, d, x[4], 0xF7537E82, 6);
    MD5STEP(I, d, a, b, c, x[11], 0xBD3AF235, 10);
    MD5STEP(I, c, d, a, b, x[2], 0x2AD7D2BB, 15);
    MD5STEP(I, b, c, d, a, x[9], 0xEB86D391, 21);
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

#undef F
#undef H
#undef I
#undef MD5STEP
#undef MD5STEPG

// Expands the 16 words of the block to 80 and runs one step for each. The words are read high byte
// first, matching the way Pad stores the length and Done stores the digest for this class.
void THash_SHA::Transform(const uint8_t *Block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE(Block + 4 * i);
    // SHA-0: the expansion has no rotation.
    for (int i = 16; i < 80; ++i)
        w[i] = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
    // One step: t is computed before the variables shift, because it needs the old a and the old
    // e. The shift then runs from e back to a, so that no value is overwritten before it has been
    // passed on.
    auto Round = [&](uint32_t f, uint32_t k, uint32_t wi) {
        const uint32_t t = Rol(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    };
    int i = 0;
    // This form takes the bit of c where b has a 1 and the bit of d where b has a 0. It equals (b
    // & c) | (~b & d) with one operation less.
    for (; i < 20; ++i)
        Round(d ^ (b & (c ^ d)), 0x5A827999, w[i]);
    for (; i < 40; ++i)
        Round(b ^ c ^ d, 0x6ED9EBA1, w[i]);
    // The majority of the three words, bit by bit: a result bit is 1 when at least two of b, c and
    // d have it set.
    for (; i < 60; ++i)
        Round((b & c) | (d & (b | c)), 0x8F1BBCDC, w[i]);
    for (; i < 80; ++i)
        Round(b ^ c ^ d, 0xCA62C1D6, w[i]);
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
}

// ====================================================================== free hash routines

void HashTextDigest(THashClass Class, std::string_view Text, void *Digest, std::string &DigestText)
{
    DigestText = THash::CalcString(Class, Digest, Text);
}

void HashBufferDigest(THashClass Class, const void *Buffer, size_t Size, void *Digest, std::string &DigestText)
{
    DigestText = THash::CalcBuffer(Class, Digest, Buffer, Size);
}

void HashFile(THashClass Class, const std::string &FileName, void *Digest, std::string &DigestText)
{
    DigestText = THash::CalcFile(Class, Digest, FileName);
}

void MD5Buffer(std::string_view Text, void *Digest, std::string &DigestText)
{
    DigestText = THash::CalcString(HashClass<THash_MD5>, Digest, Text);
}

void SHABuffer(std::string_view Text, void *Digest, std::string &DigestText)
{
    DigestText = THash::CalcString(HashClass<THash_SHA>, Digest, Text);
}

// A negative Size means that Buffer is a zero-terminated string whose length is measured here.
// Each byte gives two upper-case digits, high half first, so 0x4E becomes "4E". Buffer must not
// point into Text, which is resized before the bytes are read.
void BufferToHex(const void *Buffer, int Size, std::string &Text)
{
    const uint8_t *p = static_cast<const uint8_t *>(Buffer);
    const size_t n = Size < 0 ? std::strlen(static_cast<const char *>(Buffer)) : static_cast<size_t>(Size);
    Text.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        Text[2 * i] = kHexDigits[p[i] >> 4];
        Text[2 * i + 1] = kHexDigits[p[i] & 15];
    }
}

std::string BufferToHex(std::string_view Bytes)
{
    std::string Text;
    BufferToHex(Bytes.data(), static_cast<int>(Bytes.size()), Text);
    return Text;
}

// A negative Size reads up to the first zero character or the end of the view; otherwise Size is
// cut to the length of Text. Text must not be a view of Bytes, since Bytes is overwritten before
// the digits are read.
void HexToBuffer(std::string_view Text, int Size, std::string &Bytes)
{
    size_t n = Size < 0 ? std::min(Text.find('\0'), Text.size()) : std::min<size_t>(Size, Text.size());
    // An odd number of digits rounds up, and the missing last digit counts as 0: "ABC" gives the
    // two bytes 0xAB and 0xC0.
    Bytes.assign((n + 1) / 2, '\0');
    for (size_t i = 0; i < n; i += 2) {
        const int hi = HexValue(Text[i]);
        const int lo = i + 1 < n ? HexValue(Text[i + 1]) : 0;
        Bytes[i / 2] = static_cast<char>((hi << 4) | lo);
    }
}

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit indexes. Missing
// bytes count as 0 and their characters become '='. The single byte 0x4D gives v = 0x4D0000, the
// indexes 19 and 16, and so the text "TQ==". Empty input gives an empty text. Buffer must not lie
// inside Text, which is cleared first.
void EncodeBase64(const void *Buffer, size_t Size, std::string &Text)
{
    const uint8_t *p = static_cast<const uint8_t *>(Buffer);
    Text.clear();
    Text.reserve((Size + 2) / 3 * 4);
    for (size_t i = 0; i < Size; i += 3) {
        const size_t n = std::min<size_t>(3, Size - i);
        const uint32_t v = (uint32_t(p[i]) << 16) | (n > 1 ? uint32_t(p[i + 1]) << 8 : 0) | (n > 2 ? p[i + 2] : 0);
        Text += kBase64Chars[(v >> 18) & 63];
        Text += kBase64Chars[(v >> 12) & 63];
        Text += n > 1 ? kBase64Chars[(v >> 6) & 63] : '=';
        Text += n > 2 ? kBase64Chars[v & 63] : '=';
    }
}

std::string EncodeBase64(std::string_view Bytes)
{
    std::string Text;
    EncodeBase64(Bytes.data(), Bytes.size(), Text);
    return Text;
}

// ====================================================================== TEncrypt

TEncrypt::TEncrypt(int BufSize, int KeySize, int UserSize)
    : HashClass(zu::HashClass<THash_SHA>), FBufSize(BufSize), FKeySize(KeySize), FUserSize(UserSize),
      FBuffer(new uint8_t[BufSize]), FVector(new uint8_t[BufSize]), FFeedback(new uint8_t[BufSize]),
      FUser(new uint32_t[(UserSize + 3) / 4])
{
    // The upper limit matches the 64-byte local block C in DecodeXorChain and DecodeCBC: a larger
    // block would overrun it. The 8-bit modes need at least one byte, because they move FBufSize -
    // 1 bytes.
    VCL_ASSERT(BufSize > 0 && BufSize <= 64);
    // The arrays come from new without initial values, so this call gives them their first defined
    // contents and leaves the cipher marked as not initialized.
    TEncrypt::Protect();
}

TEncrypt::~TEncrypt()
{
    TEncrypt::Protect();
}

// An index outside 0 to 31 is ignored, since shifting a 32-bit value by 32 or more, or by a
// negative count, is undefined.
void TEncrypt::SetFlag(int Index, bool Value)
{
    if (Index < 0 || Index > 31)
        return;
    if (Value)
        FFlags |= 1u << Index;
    else
        FFlags &= ~(1u << Index);
}

// Starts a new message with the same key. An object that has just encoded must be reset before it
// decodes its own output, because FFeedback has moved on with the data. The key tables are not
// touched.
void TEncrypt::Reset()
{
    std::memcpy(FFeedback.get(), FVector.get(), FBufSize);
}

// Takes the cipher back to the state without a key: the initialized flag goes off and the key
// tables and the work block are wiped. The 0xFF filling of FVector has a use later on, as it is
// the block that InitEnd encrypts when no start vector is given.
void TEncrypt::Protect()
{
    SetFlag(flagInitialized, false);
    std::memset(FVector.get(), 0xFF, FBufSize);
    std::memset(FFeedback.get(), 0xFF, FBufSize);
    Wipe(FBuffer.get(), FBufSize);
    Wipe(FUser.get(), (FUserSize + 3) / 4 * 4);
}

// First step of each cipher's Init. It wipes FUser, so the key tables must be written after it.
// Size is changed for the caller: a 60-byte key for Blowfish becomes 56 and its last 4 bytes are
// not used, while a negative size becomes 0.
void TEncrypt::InitBegin(int &Size)
{
    SetFlag(flagInitialized, false);
    Protect();
    Size = std::clamp(Size, 0, FKeySize);
}

// Last step of each cipher's Init. Without a start vector it calls EncodeBlock, which needs the
// finished key tables, so it cannot run earlier. A given IVector must hold FBufSize bytes. The
// initialized flag is set at the very end, when the tables, vector and feedback are all in place.
void TEncrypt::InitEnd(const void *IVector)
{
    if (IVector)
        std::memcpy(FVector.get(), IVector, FBufSize);
    else
        EncodeBlock(FVector.get()); // E_K(FF ... FF)
    Reset();
    SetFlag(flagInitialized, true);
}

// EncodeBuffer and DecodeBuffer call this before they touch data, so without a key they throw and
// leave Dest unchanged.
void TEncrypt::CheckInitialized() const
{
    if (!Initialized())
        throw ECipherException(vcl::Format("%s is not initialized call Init() or InitKey() before.", ClassName()),
                               errNotInitialized);
}

// The key text can have whatever length, since only its digest reaches Init. SHA, the class set in
// the constructor, gives 20 bytes; both ciphers here accept that many. HashClass is consulted only
// while FHash is empty; later calls reuse the same hash object.
void TEncrypt::InitKey(std::string_view Key, const void *IVector)
{
    if (!FHash)
        FHash = HashClass();
    FHash->Init();
    FHash->Calc(Key.data(), Key.size());
    FHash->Done();
    const int DigestSize = FHash->DigestKeySize();
    // The digest lives in the hash object we own; it is overwritten with its
    // own encryption so no plain key material stays behind.
    uint8_t *Digest = const_cast<uint8_t *>(FHash->DigestKey());
    Init(Digest, std::min(DigestSize, FKeySize), IVector);
    // Needs the Init above, as EncodeBuffer throws without it. Source and Dest are the same memory
    // here, which the chaining routines allow.
    EncodeBuffer(Digest, Digest, static_cast<size_t>(DigestSize));
    // Encrypting the digest has moved FFeedback on. Without this reset the first message would
    // start from that leftover and not from the vector.
    Reset();
}

// Mode chooses the chaining, and a value without a case of its own uses EncodeXorChain. Exactly
// Size bytes are written, with no padding added, and Dest may be the same pointer as Source.
// FFeedback lives on between calls, so a message can be passed in several pieces as long as each
// piece but the last is a multiple of the block size.
void TEncrypt::EncodeBuffer(const void *Source, void *Dest, size_t Size)
{
    CheckInitialized();
    const uint8_t *S = static_cast<const uint8_t *>(Source);
    uint8_t *D = static_cast<uint8_t *>(Dest);
    switch (Mode) {
    case TCipherMode::CBC:
        EncodeCBC(S, D, Size);
        break;
    case TCipherMode::CFB8:
        CodeCFB8(S, D, Size, true);
        break;
    case TCipherMode::OFB8:
        CodeOFB8(S, D, Size);
        break;
    case TCipherMode::ECB:
        CodeECB(S, D, Size, true);
        break;
    default:
        EncodeXorChain(S, D, Size);
        break;
    }
    // The work block still holds the result of the last block operation or the last keystream, so
    // it is cleared before returning.
    Wipe(FBuffer.get(), FBufSize);
}

// Gives the original data back only if key, Mode and starting FFeedback equal those of the
// encoder, and the data is split into calls in the same way. OFB8 has no direction flag because it
// runs the same steps both ways.
void TEncrypt::DecodeBuffer(const void *Source, void *Dest, size_t Size)
{
    CheckInitialized();
    const uint8_t *S = static_cast<const uint8_t *>(Source);
    uint8_t *D = static_cast<uint8_t *>(Dest);
    switch (Mode) {
    case TCipherMode::CBC:
        DecodeCBC(S, D, Size);
        break;
    case TCipherMode::CFB8:
        CodeCFB8(S, D, Size, false);
        break;
    case TCipherMode::OFB8:
        CodeOFB8(S, D, Size);
        break;
    case TCipherMode::ECB:
        CodeECB(S, D, Size, false);
        break;
    default:
        DecodeXorChain(S, D, Size);
        break;
    }
    Wipe(FBuffer.get(), FBufSize);
}

// Handles a tail shorter than a block: it encrypts a copy of the feedback and XORs its first r
// bytes with the data. Both directions use it, since the same XOR undoes itself. r must not exceed
// FBufSize. FFeedback stays as it was, and the full keystream block is left in FBuffer, which the
// XOR-chain routines use afterwards.
void TEncrypt::XorKeystream(const uint8_t *S, uint8_t *D, size_t r)
{
    uint8_t *T = FBuffer.get();
    std::memcpy(T, FFeedback.get(), FBufSize);
    EncodeBlock(T);
    for (size_t i = 0; i < r; ++i)
        D[i] = S[i] ^ T[i];
}

// Encrypts each block XORed with the feedback, then XORs the ciphertext into the feedback. After
// two blocks the feedback is the vector XOR C1 XOR C2, so it gathers all earlier ciphertext, where
// CBC keeps only the last block. With 8-byte blocks, 20 bytes make two full blocks and a 4-byte
// tail.
void TEncrypt::EncodeXorChain(const uint8_t *S, uint8_t *D, size_t Size)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *X = FBuffer.get();
    for (; Size >= B; S += B, D += B, Size -= B) {
        XorBytes(X, S, F, B);
        EncodeBlock(X);
        std::memcpy(D, X, B);
        XorBytes(F, F, X, B);
    }
    if (Size) {
        XorKeystream(S, D, Size);
        // X still holds the encrypted feedback left by XorKeystream. It does not depend on the
        // data, so encoder and decoder bring the feedback to the same value here. Another use of
        // FBuffer between the two lines would break that.
        XorBytes(F, F, X, B);
    }
}

// Undoes EncodeXorChain: it decrypts the block, removes the feedback, then XORs the ciphertext
// into the feedback. The tail still goes through EncodeBlock inside XorKeystream, since it needs
// the same keystream as the encoder.
void TEncrypt::DecodeXorChain(const uint8_t *S, uint8_t *D, size_t Size)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *X = FBuffer.get();
    uint8_t C[64];
    for (; Size >= B; S += B, D += B, Size -= B) {
        // The ciphertext is kept aside because D may be the same memory as S. Writing the
        // plaintext would then destroy the bytes that the feedback needs two lines later.
        std::memcpy(C, S, B);
        std::memcpy(X, C, B);
        DecodeBlock(X);
        XorBytes(D, X, F, B);
        XorBytes(F, F, C, B);
    }
    if (Size) {
        XorKeystream(S, D, Size);
        XorBytes(F, F, X, B);
    }
}

// Each block is XORed with the previous ciphertext block before it is encrypted; the first one
// uses the vector. A tail is XORed with the encrypted feedback and leaves FFeedback unchanged,
// just as in DecodeCBC.
void TEncrypt::EncodeCBC(const uint8_t *S, uint8_t *D, size_t Size)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *X = FBuffer.get();
    for (; Size >= B; S += B, D += B, Size -= B) {
        XorBytes(X, S, F, B);
        EncodeBlock(X);
        std::memcpy(D, X, B);
        std::memcpy(F, X, B);
    }
    if (Size)
        XorKeystream(S, D, Size);
}

void TEncrypt::DecodeCBC(const uint8_t *S, uint8_t *D, size_t Size)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *X = FBuffer.get();
    uint8_t C[64];
    for (; Size >= B; S += B, D += B, Size -= B) {
        std::memcpy(C, S, B);
        std::memcpy(X, C, B);
        DecodeBlock(X);
        XorBytes(D, X, F, B);
        // The feedback becomes the ciphertext block, taken from the copy C, because S may already
        // have been overwritten with plaintext when decoding in place.
        std::memcpy(F, C, B);
    }
    if (Size)
        XorKeystream(S, D, Size);
}

// Works byte by byte at the cost of one block encryption for each, so no tail needs special care.
// Both directions use EncodeBlock. With T[0] = 0x13 the byte 0x41 becomes 0x52, and decoding 0x52
// gives 0x41 again.
void TEncrypt::CodeCFB8(const uint8_t *S, uint8_t *D, size_t Size, bool Encode)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *T = FBuffer.get();
    for (size_t n = 0; n < Size; ++n) {
        std::memcpy(T, F, B);
        EncodeBlock(T);
        // Read into a local first, because D[n] may be the same byte as S[n] and decoding needs
        // the ciphertext again for the feedback.
        const uint8_t In = S[n];
        const uint8_t Out = In ^ T[0];
        D[n] = Out;
        std::memmove(F, F + 1, B - 1);
        // Encoder and decoder must shift in the same byte. The ciphertext is the output when
        // encoding and the input when decoding, hence the choice.
        F[B - 1] = Encode ? Out : In; // the ciphertext byte
    }
}

// Like CodeCFB8, but the feedback takes in the keystream byte and not the ciphertext. The
// keystream therefore depends on key and vector alone, and running the same routine again from the
// same feedback restores the data.
void TEncrypt::CodeOFB8(const uint8_t *S, uint8_t *D, size_t Size)
{
    const size_t B = FBufSize;
    uint8_t *F = FFeedback.get(), *T = FBuffer.get();
    for (size_t n = 0; n < Size; ++n) {
        std::memcpy(T, F, B);
        EncodeBlock(T);
        D[n] = S[n] ^ T[0];
        std::memmove(F, F + 1, B - 1);
        F[B - 1] = T[0];
    }
}

void TEncrypt::CodeECB(const uint8_t *S, uint8_t *D, size_t Size, bool Encode)
{
    const size_t B = FBufSize;
    for (; Size >= B; S += B, D += B, Size -= B) {
        // Copying is skipped when decoding or encoding in place, since memcpy does not allow its
        // two ranges to overlap. The block is then transformed where it lies in D.
        if (D != S)
            std::memcpy(D, S, B);
        if (Encode)
            EncodeBlock(D);
        else
            DecodeBlock(D);
    }
    if (Size && D != S)
        std::memcpy(D, S, Size);
}

// ====================================================================== Blowfish

namespace {
// The hexadecimal digits of pi after the point, 32 bits a word: the first
// 18 words start the P-array, the next 1024 the four S-boxes.
const uint32_t kPiWords[1042] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89, 0x452821E6,
    0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B,
    0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96, 0xBA7C9045, 0xF12C7F99, 0x24A19947,
    0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69, 0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658,
    0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5, 0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918,
    0xB8DB38EF, 0x8E79DCB0, 0x603A180E, 0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60,
    0xE65525F3, 0xAA55AB94, 0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF,
    0x7C72E993, 0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C,
    0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC, 0xFB21A991, 0x487CAC60,
    0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88, 0x23893E81, 0xD396ACC5, 0x0F6D6FF3, 0x83F44239,
    0x2E0B4482, 0xA4842004, 0x69C8F04A, 0x9E1F9B5E, 0x21C66842, 0xF6E96C9A, 0x670C9C61, 0xABD388F0, 0x6A51A0D2,
    0xD8542F68, 0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4, 0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176,
    0x66CA593E, 0x82430E88, 0x8CEE8619, 0x456F9FB4, 0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F,
    0x56C16AA6, 0x4ED3AA62, 0x363F7706, 0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3, 0x49F1C09B,
    0x075372C9, 0x80991B7B, 0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B, 0x976CE0BD, 0x04C006BA, 0xC1A94FB6,
    0x409F60C4, 0x5E5C9EC2, 0x196A2463, 0x68FB6FAF, 0x3E6C53B5, 0x1339B2EB, 0x3B52EC6F, 0x6DFC511F, 0x9B30952C,
    0xCC814544, 0xAF5EBD09, 0xBEE3D004, 0xDE334AFD, 0x660F2807, 0x192E4BB3, 0xC0CBA857, 0x45C8740F, 0xD20B5F39,
    0xB9D3FBDB, 0x5579C0BD, 0x1A60320A, 0xD6A100C6, 0x402C7279, 0x679F25FE, 0xFB1FA3CC, 0x8EA5E9F8, 0xDB3222F8,
    0x3C7516DF, 0xFD616B15, 0x2F501EC8, 0xAD0552AB, 0x323DB5FA, 0xFD238760, 0x53317B48, 0x3E00DF82, 0x9E5C57BB,
    0xCA6F8CA0, 0x1A87562E, 0xDF1769DB, 0xD542A8F6, 0x287EFFC3, 0xAC6732C6, 0x8C4F5573, 0x695B27B0, 0xBBCA58C8,
    0xE1FFA35D, 0xB8F011A0, 0x10FA3D98, 0xFD2183B8, 0x4AFCB56C, 0x2DD1D35B, 0x9A53E479, 0xB6F84565, 0xD28E49BC,
    0x4BFB9790, 0xE1DDF2DA, 0xA4CB7E33, 0x62FB1341, 0xCEE4C6E8, 0xEF20CADA, 0x36774C01, 0xD07E9EFE, 0x2BF11FB4,
    0x95DBDA4D, 0xAE909198, 0xEAAD8E71, 0x6B93D5A0, 0xD08ED1D0, 0xAFC725E0, 0x8E3C5B2F, 0x8E7594B7, 0x8FF6E2FB,
    0xF2122B64, 0x8888B812, 0x900DF01C, 0x4FAD5EA0, 0x688FC31C, 0xD1CFF191, 0xB3A8C1AD, 0x2F2F2218, 0xBE0E1777,
    0xEA752DFE, 0x8B021FA1, 0xE5A0CC0F, 0xB56F74E8, 0x18ACF3D6, 0xCE89E299, 0xB4A84FE0, 0xFD13E0B7, 0x7CC43B81,
    0xD2ADA8D9, 0x165FA266, 0x80957705, 0x93CC7314, 0x211A1477, 0xE6AD2065, 0x77B5FA86, 0xC75442F5, 0xFB9D35CF,
    0xEBCDAF0C, 0x7B3E89A0, 0xD6411BD3, 0xAE1E7E49, 0x00250E2D, 0x2071B35E, 0x226800BB, 0x57B8E0AF, 0x2464369B,
    0xF009B91E, 0x5563911D, 0x59DFA6AA, 0x78C14389, 0xD95A537F, 0x207D5BA2, 0x02E5B9C5, 0x83260376, 0x6295CFA9,
    0x11C81968, 0x4E734A41, 0xB3472DCA, 0x7B14A94A, 0x1B510052, 0x9A532915, 0xD60F573F, 0xBC9BC6E4, 0x2B60A476,
    0x81E67400, 0x08BA6FB5, 0x571BE91F, 0xF296EC6B, 0x2A0DD915, 0xB6636521, 0xE7B9F9B6, 0xFF34052E, 0xC5855664,
    0x53B02D5D, 0xA99F8FA1, 0x08BA4799, 0x6E85076A, 0x4B7A70E9, 0xB5B32944, 0xDB75092E, 0xC4192623, 0xAD6EA6B0,
    0x49A7DF7D, 0x9CEE60B8, 0x8FEDB266, 0xECAA8C71, 0x699A17FF, 0x5664526C, 0xC2B19EE1, 0x193602A5, 0x75094C29,
    0xA0591340, 0xE4183A3E, 0x3F54989A, 0x5B429D65, 0x6B8FE4D6, 0x99F73FD6, 0xA1D29C07, 0xEFE830F5, 0x4D2D38E6,
    0xF0255DC1, 0x4CDD2086, 0x8470EB26, 0x6382E9C6, 0x021ECC5E, 0x09686B3F, 0x3EBAEFC9, 0x3C971814, 0x6B6A70A1,
    0x687F3584, 0x52A0E286, 0xB79C5305, 0xAA500737, 0x3E07841C, 0x7FDEAE5C, 0x8E7D44EC, 0x5716F2B8, 0xB03ADA37,
    0xF0500C0D, 0xF01C1F04, 0x0200B3FF, 0xAE0CF51A, 0x3CB574B2, 0x25837A58, 0xDC0921BD, 0xD19113F9, 0x7CA92FF6,
    0x94324773, 0x22F54701, 0x3AE5E581, 0x37C2DADC, 0xC8B57634, 0x9AF3DDA7, 0xA9446146, 0x0FD0030E, 0xECC8C73E,
    0xA4751E41, 0xE238CD99, 0x3BEA0E2F, 0x3280BBA1, 0x183EB331, 0x4E548B38, 0x4F6DB908, 0x6F420D03, 0xF60A04BF,
    0x2CB81290, 0x24977C79, 0x5679B072, 0xBCAF89AF, 0xDE9A771F, 0xD9930810, 0xB38BAE12, 0xDCCF3F2E, 0x5512721F,
    0x2E6B7124, 0x501ADDE6, 0x9F84CD87, 0x7A584718, 0x7408DA17, 0xBC9F9ABC, 0xE94B7D8C, 0xEC7AEC3A, 0xDB851DFA,
    0x63094366, 0xC464C3D2, 0xEF1C1847, 0x3215D908, 0xDD433B37, 0x24C2BA16, 0x12A14D43, 0x2A65C451, 0x50940002,
    0x133AE4DD, 0x71DFF89E, 0x10314E55, 0x81AC77D6, 0x5F11199B, 0x043556F1, 0xD7A3C76B, 0x3C11183B, 0x5924A509,
    0xF28FE6ED, 0x97F1FBFA, 0x9EBABF2C, 0x1E153C6E, 0x86E34570, 0xEAE96FB1, 0x860E5E0A, 0x5A3E2AB3, 0x771FE71C,
    0x4E3D06FA, 0x2965DCB9, 0x99E71D0F, 0x803E89D6, 0x5266C825, 0x2E4CC978, 0x9C10B36A, 0xC6150EBA, 0x94E2EA78,
    0xA5FC3C53, 0x1E0A2DF4, 0xF2F74EA7, 0x361D2B3D, 0x1939260F, 0x19C27960, 0x5223A708, 0xF71312B6, 0xEBADFE6E,
    0xEAC31F66, 0xE3BC4595, 0xA67BC883, 0xB17F37D1, 0x018CFF28, 0xC332DDEF, 0xBE6C5AA5, 0x65582185, 0x68AB9802,
    0xEECEA50F, 0xDB2F953B, 0x2AEF7DAD, 0x5B6E2F84, 0x1521B628, 0x29076170, 0xECDD4775, 0x619F1510, 0x13CCA830,
    0xEB61BD96, 0x0334FE1E, 0xAA0363CF, 0xB5735C90, 0x4C70A239, 0xD59E9E0B, 0xCBAADE14, 0xEECC86BC, 0x60622CA7,
    0x9CAB5CAB, 0xB2F3846E, 0x648B1EAF, 0x19BDF0CA, 0xA02369B9, 0x655ABB50, 0x40685A32, 0x3C2AB4B3, 0x319EE9D5,
    0xC021B8F7, 0x9B540B19, 0x875FA099, 0x95F7997E, 0x623D7DA8, 0xF837889A, 0x97E32D77, 0x11ED935F, 0x16681281,
    0x0E358829, 0xC7E61FD6, 0x96DEDFA1, 0x7858BA99, 0x57F584A5, 0x1B227263, 0x9B83C3FF, 0x1AC24696, 0xCDB30AEB,
    0x532E3054, 0x8FD948E4, 0x6DBC3128, 0x58EBF2EF, 0x34C6FFEA, 0xFE28ED61, 0xEE7C3C73, 0x5D4A14D9, 0xE864B7E3,
    0x42105D14, 0x203E13E0, 0x45EEE2B6, 0xA3AAABEA, 0xDB6C4F15, 0xFACB4FD0, 0xC742F442, 0xEF6ABBB5, 0x654F3B1D,
    0x41CD2105, 0xD81E799E, 0x86854DC7, 0xE44B476A, 0x3D816250, 0xCF62A1F2, 0x5B8D2646, 0xFC8883A0, 0xC1C7B6A3,
    0x7F1524C3, 0x69CB7492, 0x47848A0B, 0x5692B285, 0x095BBF00, 0xAD19489D, 0x1462B174, 0x23820E00, 0x58428D2A,
    0x0C55F5EA, 0x1DADF43E, 0x233F7061, 0x3372F092, 0x8D937E41, 0xD65FECF1, 0x6C223BDB, 0x7CDE3759, 0xCBEE7460,
    0x4085F2A7, 0xCE77326E, 0xA6078084, 0x19F8509E, 0xE8EFD855, 0x61D99735, 0xA969A7AA, 0xC50C06C2, 0x5A04ABFC,
    0x800BCADC, 0x9E447A2E, 0xC3453484, 0xFDD56705, 0x0E1E9EC9, 0xDB73DBD3, 0x105588CD, 0x675FDA79, 0xE3674340,
    0xC5C43465, 0x713E38D8, 0x3D28F89E, 0xF16DFF20, 0x153E21E7, 0x8FB03D4A, 0xE6E39F2B, 0xDB83ADF7, 0xE93D5A68,
    0x948140F7, 0xF64C261C, 0x94692934, 0x411520F7, 0x7602D4F7, 0xBCF46B2E, 0xD4A20068, 0xD4082471, 0x3320F46A,
    0x43B7D4B7, 0x500061AF, 0x1E39F62E, 0x97244546, 0x14214F74, 0xBF8B8840, 0x4D95FC1D, 0x96B591AF, 0x70F4DDD3,
    0x66A02F45, 0xBFBC09EC, 0x03BD9785, 0x7FAC6DD0, 0x31CB8504, 0x96EB27B3, 0x55FD3941, 0xDA2547E6, 0xABCA0A9A,
    0x28507825, 0x530429F4, 0x0A2C86DA, 0xE9B66DFB, 0x68DC1462, 0xD7486900, 0x680EC0A4, 0x27A18DEE, 0x4F3FFEA2,
    0xE887AD8C, 0xB58CE006, 0x7AF4D6B6, 0xAACE1E7C, 0xD3375FEC, 0xCE78A399, 0x406B2A42, 0x20FE9E35, 0xD9F385B9,
    0xEE39D7AB, 0x3B124E8B, 0x1DC9FAF7, 0x4B6D1856, 0x26A36631, 0xEAE397B2, 0x3A6EFA74, 0xDD5B4332, 0x6841E7F7,
    0xCA7820FB, 0xFB0AF54E, 0xD8FEB397, 0x454056AC, 0xBA489527, 0x55533A3A, 0x20838D87, 0xFE6BA9B7, 0xD096954B,
    0x55A867BC, 0xA1159A58, 0xCCA92963, 0x99E1DB33, 0xA62A4A56, 0x3F3125F9, 0x5EF47E1C, 0x9029317C, 0xFDF8E802,
    0x04272F70, 0x80BB155C, 0x05282CE3, 0x95C11548, 0xE4C66D22, 0x48C1133F, 0xC70F86DC, 0x07F9C9EE, 0x41041F0F,
    0x404779A4, 0x5D886E17, 0x325F51EB, 0xD59BC0D1, 0xF2BCC18F, 0x41113564, 0x257B7834, 0x602A9C60, 0xDFF8E8A3,
    0x1F636C1B, 0x0E12B4C2, 0x02E1329E, 0xAF664FD1, 0xCAD18115, 0x6B2395E0, 0x333E92E1, 0x3B240B62, 0xEEBEB922,
    0x85B2A20E, 0xE6BA0D99, 0xDE720C8C, 0x2DA2F728, 0xD0127845, 0x95B794FD, 0x647D0862, 0xE7CCF5F0, 0x5449A36F,
    0x877D48FA, 0xC39DFD27, 0xF33E8D1E, 0x0A476341, 0x992EFF74, 0x3A6F6EAB, 0xF4F8FD37, 0xA812DC60, 0xA1EBDDF8,
    0x991BE14C, 0xDB6E6B0D, 0xC67B5510, 0x6D672C37, 0x2765D43B, 0xDCD0E804, 0xF1290DC7, 0xCC00FFA3, 0xB5390F92,
    0x690FED0B, 0x667B9FFB, 0xCEDB7D9C, 0xA091CF0B, 0xD9155EA3, 0xBB132F88, 0x515BAD24, 0x7B9479BF, 0x763BD6EB,
    0x37392EB3, 0xCC115979, 0x8026E297, 0xF42E312D, 0x6842ADA7, 0xC66A2B3B, 0x12754CCC, 0x782EF11C, 0x6A124237,
    0xB79251E7, 0x06A1BBE6, 0x4BFB6350, 0x1A6B1018, 0x11CAEDFA, 0x3D25BDD8, 0xE2E1C3C9, 0x44421659, 0x0A121386,
    0xD90CEC6E, 0xD5ABEA2A, 0x64AF674E, 0xDA86A85F, 0xBEBFE988, 0x64E4C3FE, 0x9DBC8057, 0xF0F7C086, 0x60787BF8,
    0x6003604D, 0xD1FD8346, 0xF6381FB0, 0x7745AE04, 0xD736FCCC, 0x83426B33, 0xF01EAB71, 0xB0804187, 0x3C005E5F,
    0x77A057BE, 0xBDE8AE24, 0x55464299, 0xBF582E61, 0x4E58F48F, 0xF2DDFDA2, 0xF474EF38, 0x8789BDC2, 0x5366F9C3,
    0xC8B38E74, 0xB475F255, 0x46FCD9B9, 0x7AEB2661, 0x8B1DDF84, 0x846A0E79, 0x915F95E2, 0x466E598E, 0x20B45770,
    0x8CD55591, 0xC902DE4C, 0xB90BACE1, 0xBB8205D0, 0x11A86248, 0x7574A99E, 0xB77F19B6, 0xE0A9DC09, 0x662D09A1,
    0xC4324633, 0xE85A1F02, 0x09F0BE8C, 0x4A99A025, 0x1D6EFE10, 0x1AB93D1D, 0x0BA5A4DF, 0xA186F20F, 0x2868F169,
    0xDCB7DA83, 0x573906FE, 0xA1E2CE9B, 0x4FCD7F52, 0x50115E01, 0xA70683FA, 0xA002B5C4, 0x0DE6D027, 0x9AF88C27,
    0x773F8641, 0xC3604C06, 0x61A806B5, 0xF0177A28, 0xC0F586E0, 0x006058AA, 0x30DC7D62, 0x11E69ED7, 0x2338EA63,
    0x53C2DD94, 0xC2C21634, 0xBBCBEE56, 0x90BCB6DE, 0xEBFC7DA1, 0xCE591D76, 0x6F05E409, 0x4B7C0188, 0x39720A3D,
    0x7C927C24, 0x86E3725F, 0x724D9DB9, 0x1AC15BB4, 0xD39EB8FC, 0xED545578, 0x08FCA5B5, 0xD83D7CD3, 0x4DAD0FC4,
    0x1E50EF5E, 0xB161E6F8, 0xA28514D9, 0x6C51133C, 0x6FD5C7E7, 0x56E14EC4, 0x362ABFCE, 0xDDC6C837, 0xD79A3234,
    0x92638212, 0x670EFA8E, 0x406000E0, 0x3A39CE37, 0xD3FAF5CF, 0xABC27737, 0x5AC52D1B, 0x5CB0679E, 0x4FA33742,
    0xD3822740, 0x99BC9BBE, 0xD5118E9D, 0xBF0F7315, 0xD62D1C7E, 0xC700C47B, 0xB78C1B6B, 0x21A19045, 0xB26EB1BE,
    0x6A366EB4, 0x5748AB2F, 0xBC946E79, 0xC6A376D2, 0x6549C2C8, 0x530FF8EE, 0x468DDE7D, 0xD5730A1D, 0x4CD04DC6,
    0x2939BBDB, 0xA9BA4650, 0xAC9526E8, 0xBE5EE304, 0xA1FAD5F0, 0x6A2D519A, 0x63EF8CE2, 0x9A86EE22, 0xC089C2B8,
    0x43242EF6, 0xA51E03AA, 0x9CF2D0A4, 0x83C061BA, 0x9BE96A4D, 0x8FE51550, 0xBA645BD6, 0x2826A2F9, 0xA73A3AE1,
    0x4BA99586, 0xEF5562E9, 0xC72FEFD3, 0xF752F7DA, 0x3F046F69, 0x77FA0A59, 0x80E4A915, 0x87B08601, 0x9B09E6AD,
    0x3B3EE593, 0xE990FD5A, 0x9E34D797, 0x2CF0B7D9, 0x022B8B51, 0x96D5AC3A, 0x017DA67D, 0xD1CF3ED6, 0x7C7D2D28,
    0x1F9F25CF, 0xADF2B89B, 0x5AD6B472, 0x5A88F54C, 0xE029AC71, 0xE019A5E6, 0x47B0ACFD, 0xED93FA9B, 0xE8D3C48D,
    0x283B57CC, 0xF8D56629, 0x79132E28, 0x785F0191, 0xED756055, 0xF7960E44, 0xE3D35E8C, 0x15056DD4, 0x88F46DBA,
    0x03A16125, 0x0564F0BD, 0xC3EB9E15, 0x3C9057A2, 0x97271AEC, 0xA93A072A, 0x1B3F6D9B, 0x1E6321F5, 0xF59C66FB,
    0x26DCF319, 0x7533D928, 0xB155FDF5, 0x03563482, 0x8ABA3CBB, 0x28517711, 0xC20AD9F8, 0xABCC5167, 0xCCAD925F,
    0x4DE81751, 0x3830DC8E, 0x379D5862, 0x9320F991, 0xEA7A90C2, 0xFB3E7BCE, 0x5121CE64, 0x774FBE32, 0xA8B6E37E,
    0xC3293D46, 0x48DE5369, 0x6413E680, 0xA2AE0810, 0xDD6DB224, 0x69852DFD, 0x09072166, 0xB39A460A, 0x6445C0DD,
    0x586CDECF, 0x1C20C8AE, 0x5BBEF7DD, 0x1B588D40, 0xCCD2017F, 0x6BB4E3BB, 0xDDA26A7E, 0x3A59FF45, 0x3E350A44,
    0xBCB4CDD5, 0x72EACEA8, 0xFA6484BB, 0x8D6612AE, 0xBF3C6F47, 0xD29BE463, 0x542F5D9E, 0xAEC2771B, 0xF64E6370,
    0x740E0D8D, 0xE75B1357, 0xF8721671, 0xAF537D5D, 0x4040CB08, 0x4EB4E2CC, 0x34D2466A, 0x0115AF84, 0xE1B00428,
    0x95983A1D, 0x06B89FB4, 0xCE6EA048, 0x6F3F3B82, 0x3520AB82, 0x011A1D4B, 0x277227F8, 0x611560B1, 0xE7933FDC,
    0xBB3A792B, 0x344525BD, 0xA08839E1, 0x51CE794B, 0x2F32C9B7, 0xA01FBAC9, 0xE01CC87E, 0xBCC7D1F6, 0xCF0111C3,
    0xA1E8AAC7, 0x1A908749, 0xD44FBD9A, 0xD0DADECB, 0xD50ADA38, 0x0339C32A, 0xC6913667, 0x8DF9317C, 0xE0B12B4F,
    0xF79E59B7, 0x43F5BB3A, 0xF2D519FF, 0x27D9459C, 0xBF97222C, 0x15E6FC2A, 0x0F91FC71, 0x9B941525, 0xFAE59361,
    0xCEB69CEB, 0xC2A86459, 0x12BAA8D1, 0xB6C1075E, 0xE3056A0C, 0x10D25065, 0xCB03A442, 0xE0EC6E0E, 0x1698DB3B,
    0x4C98A0BE, 0x3278E964, 0x9F1F9532, 0xE0D392DF, 0xD3A0342B, 0x8971F21E, 0x1B0A7441, 0x4BA3348C, 0xC5BE7120,
    0xC37632D8, 0xDF359F8D, 0x9B992F2E, 0xE60B6F47, 0x0FE3F11D, 0xE54CDA54, 0x1EDAD891, 0xCE6279CF, 0xCD3E7E6F,
    0x1618B166, 0xFD2C1D05, 0x848FD2C5, 0xF6FB2299, 0xF523F357, 0xA6327623, 0x93A83531, 0x56CCCD02, 0xACF08162,
    0x5A75EBB5, 0x6E163697, 0x88D273CC, 0xDE966292, 0x81B949D0, 0x4C50901B, 0x71C65614, 0xE6C6C7BD, 0x327A140A,
    0x45E1D006, 0xC3F27B9A, 0xC9AA53FD, 0x62A80F00, 0xBB25BFE2, 0x35BDD2F6, 0x71126905, 0xB2040222, 0xB6CBCF7C,
    0xCD769C2B, 0x53113EC0, 0x1640E3D3, 0x38ABBD60, 0x2547ADF0, 0xBA38209C, 0xF746CE76, 0x77AFA1C5, 0x20756060,
    0x85CBFE4E, 0x8AE88DD8, 0x7AAAF9B0, 0x4CF9AA7E, 0x1948C25C, 0x02FB8A8C, 0x01C36AE4, 0xD6EBE1F9, 0x90D4F869,
    0xA65CDEA0, 0x3F09252D, 0xC208E69F, 0xB74E6132, 0xCE77E25B, 0x578FDFE3, 0x3AC372E6,
};

// Key 0x00 x 8, plaintext 0x00 x 8.
const uint8_t kBFKey[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kBFPlain[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kBFCipher[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
const TCipherTestVector kBFVector = {kBFKey, 8, kBFPlain, kBFCipher};
} // namespace

// A block of 8 bytes, a key of up to 56, and 4168 bytes of key tables: 18 words for the P-array
// and 1024 for the four S-boxes, 1042 words of 4 bytes.
TEnc_Blowfish::TEnc_Blowfish() : TEncrypt(8, 56, 4168) {}

// Reports the same three sizes that the constructor passes to TEncrypt; the two places must be
// changed together.
void TEnc_Blowfish::GetContext(int &BufSize, int &KeySize, int &UserSize)
{
    BufSize = 8;
    KeySize = 56;
    UserSize = 4168;
}

const TCipherTestVector *TEnc_Blowfish::TestVector() const
{
    return &kBFVector;
}

// Expects a local S that points to the S-boxes, laid out one after another with 256 words each.
// For x = 0x01020304 it reads S[1], S[256 + 2], S[512 + 3] and S[768 + 4]. The argument is
// evaluated four times, so it must have no side effects.
#define BF_F(x) (((S[(x) >> 24] + S[256 + (((x) >> 16) & 0xFF)]) ^ S[512 + (((x) >> 8) & 0xFF)]) + S[768 + ((x)&0xFF)])

// Sixteen rounds, two in each pass, with l and r taking turns so that no swap is needed inside the
// loop. The passes use P[1] to P[16], and P[0] and P[17] go in before and after. The halves are
// handed back crossed over. It works on plain words because Init also uses it to fill the tables.
void TEnc_Blowfish::EncipherWords(uint32_t &L, uint32_t &R)
{
    const uint32_t *S = SBox();
    const uint32_t *P = PArray();
    uint32_t l = L, r = R;
    l ^= P[0];
    for (int i = 1; i < 17; i += 2) {
        r ^= BF_F(l) ^ P[i];
        l ^= BF_F(r) ^ P[i + 1];
    }
    r ^= P[17];
    L = r;
    R = l;
}

void TEnc_Blowfish::EncodeBlock(void *Data)
{
    uint8_t *p = static_cast<uint8_t *>(Data);
    uint32_t L = LoadBE(p), R = LoadBE(p + 4);
    EncipherWords(L, R);
    StoreBE(p, L);
    StoreBE(p + 4, R);
}

// The same rounds with the P-array taken from the other end: P[17], then 16 down to 1, then P[0].
// The S-box function itself needs no inverse, as each half is only XORed with a value computed
// from the other half. The crossed stores at the end undo the crossing in EncipherWords.
void TEnc_Blowfish::DecodeBlock(void *Data)
{
    uint8_t *p = static_cast<uint8_t *>(Data);
    const uint32_t *S = SBox();
    const uint32_t *P = PArray();
    uint32_t l = LoadBE(p), r = LoadBE(p + 4);
    l ^= P[17];
    for (int i = 16; i > 0; i -= 2) {
        r ^= BF_F(l) ^ P[i];
        l ^= BF_F(r) ^ P[i - 1];
    }
    r ^= P[0];
    StoreBE(p, r);
    StoreBE(p + 4, l);
}

#undef BF_F

void TEnc_Blowfish::Init(const void *Key, int Size, const void *IVector)
{
    InitBegin(Size);
    uint32_t *S = SBox();
    uint32_t *P = PArray();
    // The tables must be loaded afresh for each key and only after InitBegin, which wipes the
    // memory they live in. The steps below then change them according to the key.
    std::memcpy(P, kPiWords, 18 * 4);
    std::memcpy(S, kPiWords + 18, 1024 * 4);
    const uint8_t *k = static_cast<const uint8_t *>(Key);
    // An empty key leaves the P-array as it is (no division by zero).
    if (Size > 0) {
        int j = 0;
        // The key bytes are repeated in a ring until all 18 words are covered. With a 5-byte key
        // the first word takes bytes 0 to 3 and the second takes 4, 0, 1, 2. The 18 words take 72
        // bytes, so even a 56-byte key is used in full.
        for (int i = 0; i < 18; ++i) {
            uint32_t w = 0;
            for (int n = 0; n < 4; ++n) {
                w = (w << 8) | k[j];
                j = (j + 1) % Size;
            }
            P[i] ^= w;
        }
    }
    // The block starts as zero and is never reset: each call encrypts the result of the one
    // before, with the tables as changed so far. The order is therefore fixed, with the P-array
    // first and the S-boxes after it, in 9 + 512 calls altogether.
    uint32_t L = 0, R = 0;
    for (int i = 0; i < 18; i += 2) {
        EncipherWords(L, R);
        P[i] = L;
        P[i + 1] = R;
    }
    for (int i = 0; i < 1024; i += 2) {
        EncipherWords(L, R);
        S[i] = L;
        S[i + 1] = R;
    }
    InitEnd(IVector);
}

// ====================================================================== Twofish

namespace {

// Builds the two fixed byte permutations of Twofish from small 4-bit tables. Traced for q = 0 and
// x = 0: a2 = 8 and b2 = 14 give a3 = 6 and b3 = 15, then a4 = 9 and b4 = 10, so Q[0][0] is 0xA9.
struct TTwofishTables
{
    uint8_t Q[2][256];
    TTwofishTables()
    {
        static const uint8_t T[2][4][16] = {
            {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
             {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
             {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
             {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
            {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
             {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
             {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
             {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};
        auto Ror4 = [](int x) { return ((x >> 1) | (x << 3)) & 15; };
        for (int q = 0; q < 2; ++q)
            for (int x = 0; x < 256; ++x) {
                int a = x >> 4, b = x & 15;
                // The mask keeps four bits, so of 8 * a only the lowest bit of a survives, as bit
                // 3. Without it b1 could run past the end of the 16-entry tables.
                int a1 = a ^ b, b1 = (a ^ Ror4(b) ^ (8 * a)) & 15;
                int a2 = T[q][0][a1], b2 = T[q][1][b1];
                int a3 = a2 ^ b2, b3 = (a2 ^ Ror4(b2) ^ (8 * a2)) & 15;
                int a4 = T[q][2][a3], b4 = T[q][3][b3];
                Q[q][x] = static_cast<uint8_t>((b4 << 4) | a4);
            }
    }
};

const TTwofishTables &Tables()
{
    // Built once, on the first call, and shared by all Twofish objects from then on. C++
    // guarantees that the construction of a local static is done once even if several threads
    // arrive together.
    static const TTwofishTables t;
    return t;
}

// Multiplies two bytes as polynomials over bits: a shifted copy of a is XORed in for each 1 bit of
// b, and no carries occur. Poly includes bit 8, so the XOR also clears the overflow. For 0x80
// times 2 with 0x169, the shift gives 0x100 and the reduction leaves 0x69.
uint8_t GfMul(uint8_t a, uint8_t b, unsigned Poly)
{
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= Poly;
    }
    return static_cast<uint8_t>(r);
}

// Indexed by row, then column, and multiplied with the polynomial 0x169. The kRS matrix below goes
// with 0x14D; the two polynomials must not be exchanged.
const uint8_t kMDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
const uint8_t kRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                           {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                           {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                           {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Column j of the MDS matrix times y.
uint32_t MdsColumn(int j, uint8_t y)
{
    // Row i lands in byte i of the result, lowest byte first. For j = 0 and y = 1 the column 01,
    // 5B, EF, EF becomes 0xEFEF5B01.
    uint32_t z = 0;
    for (int i = 0; i < 4; ++i)
        z |= uint32_t(GfMul(kMDS[i][j], y, 0x169)) << (8 * i);
    return z;
}

// The q-permutation chain of byte position j of the h function, with the
// key words L[0..k-1].
uint8_t HByte(int j, uint8_t y, const uint32_t *L, int k)
{
    // Which permutation each stage uses, from the innermost (k = 4) out.
    static const int Chain[4][5] = {{1, 1, 0, 0, 1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}, {1, 0, 1, 1, 0}};
    const auto &Q = Tables().Q;
    auto Byte = [&](int i) { return static_cast<uint8_t>(L[i] >> (8 * j)); };
    // A shorter key enters the chain later: k = 4 runs all five permutations, k = 3 starts with
    // the second and k = 2 with the third. k must be 2, 3 or 4, and L must hold k words. Position
    // j picks both the chain and the byte taken from each key word.
    if (k == 4)
        y = Q[Chain[j][0]][y] ^ Byte(3);
    if (k >= 3)
        y = Q[Chain[j][1]][y] ^ Byte(2);
    y = Q[Chain[j][2]][y] ^ Byte(1);
    y = Q[Chain[j][3]][y] ^ Byte(0);
    return Q[Chain[j][4]][y];
}

// Sends each byte of X through its own chain and adds up the matrix columns with XOR, which
// amounts to multiplying the four bytes as a vector by the MDS matrix.
uint32_t HFunction(uint32_t X, const uint32_t *L, int k)
{
    uint32_t z = 0;
    for (int j = 0; j < 4; ++j)
        z ^= MdsColumn(j, HByte(j, static_cast<uint8_t>(X >> (8 * j)), L, k));
    return z;
}

// 256-bit zero key, zero plaintext.
const uint8_t kTFKey[32] = {};
const uint8_t kTFPlain[16] = {};
const uint8_t kTFCipher[16] = {0x57, 0xFF, 0x73, 0x9D, 0x4D, 0xC9, 0x2C, 0x1B,
                               0xD7, 0xFC, 0x01, 0x70, 0x0C, 0xC8, 0x21, 0x6F};
const TCipherTestVector kTFVector = {kTFKey, 32, kTFPlain, kTFCipher};

} // namespace

// A block of 16 bytes, a key of up to 32, and 4256 bytes of key tables: 40 subkeys and 1024 S-box
// words, 4 bytes each. GetContext repeats these numbers and must stay equal to them.
TEnc_Twofish::TEnc_Twofish() : TEncrypt(16, 32, 4256) {}

void TEnc_Twofish::GetContext(int &BufSize, int &KeySize, int &UserSize)
{
    BufSize = 16;
    KeySize = 32;
    UserSize = 4256;
}

const TCipherTestVector *TEnc_Twofish::TestVector() const
{
    return &kTFVector;
}

void TEnc_Twofish::Init(const void *Key, int Size, const void *IVector)
{
    InitBegin(Size);
    // The key is padded with zeros to 16, 24 or 32 bytes.
    uint8_t k[32] = {};
    if (Size > 0)
        std::memcpy(k, Key, static_cast<size_t>(Size));
    // The 20-byte digest that InitKey passes by default is used as a 24-byte key, so n = 3. An
    // empty key counts as 16 zero bytes.
    const int Len = Size <= 16 ? 16 : Size <= 24 ? 24 : 32;
    const int n = Len / 8;
    uint32_t Me[4], Mo[4], Sk[4];
    // Each 8 bytes of key give one even word, one odd word and one word computed with the RS
    // matrix. The even and odd words make the subkeys, and the third kind makes the S-boxes.
    for (int i = 0; i < n; ++i) {
        Me[i] = LoadLE(k + 8 * i);
        Mo[i] = LoadLE(k + 8 * i + 4);
        uint32_t s = 0;
        for (int r = 0; r < 4; ++r) {
            uint8_t v = 0;
            for (int c = 0; c < 8; ++c)
                v ^= GfMul(kRS[r][c], k[8 * i + c], 0x14D);
            s |= uint32_t(v) << (8 * r);
        }
        // These words are stored in reverse order: with n = 3 the first 8 key bytes end up in
        // Sk[2]. HByte applies the highest index first, so the order decides the result.
        Sk[n - 1 - i] = s;
    }
    uint32_t *K = SubKeys();
    const uint32_t Rho = 0x01010101;
    // Multiplying by Rho copies a small number into all four bytes: for i = 3 the two inputs are
    // 0x06060606 and 0x07070707. Each pass makes two subkeys from A and B with sums that wrap at
    // 32 bits, 40 in all.
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t A = HFunction(2 * i * Rho, Me, n);
        const uint32_t B = Rol(HFunction((2 * i + 1) * Rho, Mo, n), 8);
        K[2 * i] = A + B;
        K[2 * i + 1] = Rol(A + 2 * B, 9);
    }
    uint32_t *S = SBox();
    // Stores the byte chain and the matrix column together for all 256 values of each position.
    // Encrypting then needs four lookups and three XORs where HFunction would have to run the
    // whole chain.
    for (int j = 0; j < 4; ++j)
        for (int x = 0; x < 256; ++x)
            S[256 * j + x] = MdsColumn(j, HByte(j, static_cast<uint8_t>(x), Sk, n));
    // The local copies of the key and the words made from it are cleared before the stack memory
    // is given up. The subkeys and S-boxes stay in FUser until Protect wipes them.
    Wipe(k, sizeof(k));
    Wipe(Me, sizeof(Me));
    Wipe(Mo, sizeof(Mo));
    Wipe(Sk, sizeof(Sk));
    InitEnd(IVector);
}

#define TF_G0(x) (S[(x)&0xFF] ^ S[256 + (((x) >> 8) & 0xFF)] ^ S[512 + (((x) >> 16) & 0xFF)] ^ S[768 + ((x) >> 24)])
// The same as TF_G0 applied to x rotated left by 8 bits, with the rotation built into the choice
// of bytes. Both macros expect a local S and evaluate x four times.
#define TF_G1(x) (S[((x) >> 24)] ^ S[256 + ((x)&0xFF)] ^ S[512 + (((x) >> 8) & 0xFF)] ^ S[768 + (((x) >> 16) & 0xFF)])

// Subkeys 0 to 3 are XORed in before the rounds and 4 to 7 after them. Each pass does two rounds
// and exchanges the roles of the two halves by name instead of moving words. It uses four subkeys
// from K[2 * r + 8] on: 8 to 11 for r = 0 and 36 to 39 for r = 14.
void TEnc_Twofish::EncodeBlock(void *Data)
{
    uint8_t *p = static_cast<uint8_t *>(Data);
    const uint32_t *K = SubKeys();
    const uint32_t *S = SBox();
    uint32_t x0 = LoadLE(p) ^ K[0], x1 = LoadLE(p + 4) ^ K[1], x2 = LoadLE(p + 8) ^ K[2], x3 = LoadLE(p + 12) ^ K[3];
    for (int r = 0; r < 16; r += 2) {
        uint32_t t0 = TF_G0(x0), t1 = TF_G1(x1);
        x2 = Ror(x2 ^ (t0 + t1 + K[2 * r + 8]), 1);
        x3 = Rol(x3, 1) ^ (t0 + 2 * t1 + K[2 * r + 9]);
        t0 = TF_G0(x2);
        t1 = TF_G1(x3);
        x0 = Ror(x0 ^ (t0 + t1 + K[2 * r + 10]), 1);
        x1 = Rol(x1, 1) ^ (t0 + 2 * t1 + K[2 * r + 11]);
    }
    // x2 and x3 go out first, since the loop ends after an even number of rounds without the final
    // exchange of halves. DecodeBlock loads the words in this same order.
    StoreLE(p, x2 ^ K[4]);
    StoreLE(p + 4, x3 ^ K[5]);
    StoreLE(p + 8, x0 ^ K[6]);
    StoreLE(p + 12, x1 ^ K[7]);
}

// Runs the rounds from the last to the first with the outer subkeys exchanged. The functions TF_G0
// and TF_G1 go forward here as well, because they are computed from the half that the round left
// unchanged.
void TEnc_Twofish::DecodeBlock(void *Data)
{
    uint8_t *p = static_cast<uint8_t *>(Data);
    const uint32_t *K = SubKeys();
    const uint32_t *S = SBox();
    uint32_t x2 = LoadLE(p) ^ K[4], x3 = LoadLE(p + 4) ^ K[5], x0 = LoadLE(p + 8) ^ K[6], x1 = LoadLE(p + 12) ^ K[7];
    for (int r = 14; r >= 0; r -= 2) {
        uint32_t t0 = TF_G0(x2), t1 = TF_G1(x3);
        // The encoder did the XOR first and then rotated right, so here the left rotation comes
        // first and the XOR after it. For x1 it was the other way round, and so is the undoing.
        x0 = Rol(x0, 1) ^ (t0 + t1 + K[2 * r + 10]);
        x1 = Ror(x1 ^ (t0 + 2 * t1 + K[2 * r + 11]), 1);
        t0 = TF_G0(x0);
        t1 = TF_G1(x1);
        x2 = Rol(x2, 1) ^ (t0 + t1 + K[2 * r + 8]);
        x3 = Ror(x3 ^ (t0 + 2 * t1 + K[2 * r + 9]), 1);
    }
    StoreLE(p, x0 ^ K[0]);
    StoreLE(p + 4, x1 ^ K[1]);
    StoreLE(p + 8, x2 ^ K[2]);
    StoreLE(p + 12, x3 ^ K[3]);
}

#undef TF_G0
#undef TF_G1

// ====================================================================== one-call routines

void EncodeWithCipher(TEncryptClass Class, const void *Source, void *Dest, size_t Size, std::string_view Key)
{
    std::unique_ptr<TEncrypt> Cipher = Class();
    Cipher->InitKey(Key, nullptr);
    Cipher->EncodeBuffer(Source, Dest, Size);
    Cipher->Reset();
}

// Reverses EncodeWithCipher when given the same class, key and Size. A wrong key is not reported:
// nothing here checks the result, and Dest then just holds other bytes.
void DecodeWithCipher(TEncryptClass Class, const void *Source, void *Dest, size_t Size, std::string_view Key)
{
    std::unique_ptr<TEncrypt> Cipher = Class();
    Cipher->InitKey(Key, nullptr);
    Cipher->DecodeBuffer(Source, Dest, Size);
    Cipher->Reset();
}

} // namespace zu
