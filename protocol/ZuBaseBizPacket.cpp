#include "ZuBaseBizPacket.h"

#include <vector>

#include "ZuPacketFields.h"
#include "ZuPacketReceive.h"

#include <cstring>

#include <zlib.h>

namespace zu {

const char *const SPacketCheckError = "数据包校验错误";

namespace {

uint32_t GetLE32(const uint8_t *B)
{
    return static_cast<uint32_t>(B[0]) | static_cast<uint32_t>(B[1]) << 8 | static_cast<uint32_t>(B[2]) << 16 |
           static_cast<uint32_t>(B[3]) << 24;
}

void PutLE32(uint8_t *B, uint32_t V)
{
    B[0] = static_cast<uint8_t>(V);
    B[1] = static_cast<uint8_t>(V >> 8);
    B[2] = static_cast<uint8_t>(V >> 16);
    B[3] = static_cast<uint8_t>(V >> 24);
}

// Seal and Verify of both framings; the header is H bytes, BodyLength sits
// at LenAt and the two checksums follow it.
uint32_t SealFrame(TPacket &P, int32_t H, int32_t LenAt)
{
    int32_t Length = P.GetLength();
    if (Length < H)
        throw vcl::Exception(SPacketCheckError);
    uint8_t *B = P.GetBuffer();
    uint32_t L = static_cast<uint32_t>(Length - H);
    PutLE32(B + LenAt, L);
    PutLE32(B + LenAt + 4, PacketCRC32(B, LenAt + 4));
    PutLE32(B + LenAt + 8, PacketCRC32(B + H, static_cast<int32_t>(L)));
    return L;
}

void VerifyFrame(TPacket &P, int32_t H, int32_t LenAt)
{
    int32_t Length = P.GetLength();
    if (Length < H)
        throw vcl::Exception(SPacketCheckError);
    const uint8_t *B = P.GetBuffer();
    uint32_t L = GetLE32(B + LenAt);
    if (static_cast<int64_t>(H) + L > Length)
        throw vcl::Exception(SPacketCheckError);
    if (PacketCRC32(B + H, static_cast<int32_t>(L)) != GetLE32(B + LenAt + 8))
        throw vcl::Exception(SPacketCheckError);
}

// The named record codecs below (ReadBaseUserInfo and the rest) are this
// pair over the record's field list.
template <class R> void ReadRecordFields(TPacket &P, R &Record)
{
    TFieldReader reader(P);
    Record.Fields(reader);
}

template <class R> void WriteRecordFields(TPacket &P, const R &Record)
{
    TFieldWriter writer(P);
    const_cast<R &>(Record).Fields(writer);
}

void ScrambleBody(TPacket &P, int32_t H)
{
    if (P.GetLength() > H)
        ScrambleBytes(P.GetBuffer() + H, P.GetLength() - H);
}

void UnscrambleInto(uint8_t *Dst, const uint8_t *Src, int32_t Length);

// A received message is copied into the stream as its body is unscrambled:
// one pass over the bytes instead of a copy and a pass.
void UnscrambleBody(TPacket &P, int32_t H)
{
    const uint8_t *Received = TakeReceived(P);
    uint8_t *B = P.GetBuffer();
    const int32_t N = P.GetLength();
    if (!Received) {
        if (N > H)
            UnscrambleBytes(B + H, N - H);
        return;
    }
    std::memcpy(B, Received, static_cast<size_t>(std::min(N, H)));
    if (N > H)
        UnscrambleInto(B + H, Received + H, N - H);
}

uint32_t SequenceOrNext(uint32_t Sequence)
{
    return Sequence != 0 ? Sequence : SeqAllocator().Next();
}

} // namespace

// ---------------------------------------------------------------- checksum and scramble

uint32_t PacketCRC32(const void *Buffer, int32_t Length)
{
    if (Length <= 0 || !Buffer)
        return 0;
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef *>(Buffer), static_cast<uInt>(Length)));
}

// The pairs (i, N-1-i) are independent of each other, so the outer pairs go
// many at a time: a block of bytes from the front and, reversed, the block
// facing it from the back. Vectors of bytes first (16 bytes a side, 32 where
// the processor has wide vectors), then 64-bit words with byte-wise
// arithmetic inside, then single pairs. Every load and store goes through
// memcpy, so any alignment of the buffer is fine, and byte vectors hold the
// bytes in memory order whatever the machine's byte order.
namespace {

constexpr uint64_t High = 0x8080808080808080ULL;
constexpr uint64_t Low = ~High;

uint64_t Load64(const uint8_t *B)
{
    uint64_t V;
    std::memcpy(&V, B, 8);
    return V;
}

void Store64(uint8_t *B, uint64_t V)
{
    std::memcpy(B, &V, 8);
}

// Byte-wise a + b and a - b (mod 256 in each byte).
uint64_t AddBytes(uint64_t A, uint64_t B)
{
    return ((A & Low) + (B & Low)) ^ ((A ^ B) & High);
}
uint64_t SubBytes(uint64_t A, uint64_t B)
{
    return ((A | High) - (B & Low)) ^ ((A ^ ~B) & High);
}
// Byte-wise 2c.
uint64_t DoubleBytes(uint64_t C)
{
    return (C << 1) & 0xFEFEFEFEFEFEFEFEULL;
}

// Little-endian words: byte k of the front word is B[i + k]; byte k of the
// reversed back word is B[j - k].
uint64_t FromLE(uint64_t V)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(V);
#else
    return V;
#endif
}

typedef uint8_t TBytes16 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline TBytes16 Reversed(TBytes16 V)
{
    return __builtin_shufflevector(V, V, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// The vector part of both directions over blocks of K bytes a side (K a
// multiple of 16); moves i and j past the pairs it did. Inlined into a
// baseline build and, on x86-64, a build for wide vectors.
template <int K> [[gnu::always_inline]] inline void ScrambleBlocks(uint8_t *B, int32_t &i, int32_t &j)
{
    while (j - i + 1 >= 2 * K) {
        for (int k = 0; k < K; k += 16) {
            TBytes16 A, C;
            std::memcpy(&A, B + i + k, 16);
            std::memcpy(&C, B + j - k - 15, 16);
            C = Reversed(C);
            const TBytes16 Sum = A + C;
            const TBytes16 Front = Sum + C;
            const TBytes16 Back = Reversed(Sum);
            std::memcpy(B + i + k, &Front, 16);
            std::memcpy(B + j - k - 15, &Back, 16);
        }
        i += K;
        j -= K;
    }
}

// Reads the scrambled bytes from S and writes the plain ones to D (the same
// buffer, or one that does not overlap it).
template <int K>
[[gnu::always_inline]] inline void UnscrambleBlocks(uint8_t *D, const uint8_t *S, int32_t &i, int32_t &j)
{
    while (j - i + 1 >= 2 * K) {
        for (int k = 0; k < K; k += 16) {
            TBytes16 X, Y;
            std::memcpy(&X, S + i + k, 16);
            std::memcpy(&Y, S + j - k - 15, 16);
            Y = Reversed(Y);
            const TBytes16 C = X - Y;
            const TBytes16 Front = Y - C;
            const TBytes16 Back = Reversed(C);
            std::memcpy(D + i + k, &Front, 16);
            std::memcpy(D + j - k - 15, &Back, 16);
        }
        i += K;
        j -= K;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Picked once at run time by a plain check (not a load-time resolver, which
// would run before the sanitizers' run-time).
bool WideVectors()
{
    static const bool Wide = __builtin_cpu_supports("avx2");
    return Wide;
}
__attribute__((target("avx2"))) void ScrambleWide(uint8_t *B, int32_t &i, int32_t &j)
{
    ScrambleBlocks<64>(B, i, j);
}
__attribute__((target("avx2"))) void UnscrambleWide(uint8_t *D, const uint8_t *S, int32_t &i, int32_t &j)
{
    UnscrambleBlocks<64>(D, S, i, j);
}
#endif

void ScrambleVectors(uint8_t *B, int32_t &i, int32_t &j)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideVectors()) {
        ScrambleWide(B, i, j);
        return;
    }
#endif
    ScrambleBlocks<32>(B, i, j);
}

void UnscrambleVectors(uint8_t *D, const uint8_t *S, int32_t &i, int32_t &j)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideVectors()) {
        UnscrambleWide(D, S, i, j);
        return;
    }
#endif
    UnscrambleBlocks<32>(D, S, i, j);
}

} // namespace

void ScrambleBytes(void *Buffer, int32_t Length)
{
    if (Length <= 1)
        return;
    uint8_t *B = static_cast<uint8_t *>(Buffer);
    int32_t i = 0, j = Length - 1;
    ScrambleVectors(B, i, j);
    while (j - i + 1 >= 16) {
        uint64_t A = FromLE(Load64(B + i));
        uint64_t C = __builtin_bswap64(FromLE(Load64(B + j - 7)));
        Store64(B + i, FromLE(AddBytes(A, DoubleBytes(C))));
        Store64(B + j - 7, FromLE(__builtin_bswap64(AddBytes(A, C))));
        i += 8;
        j -= 8;
    }
    while (j > i) {
        uint8_t a = B[i], c = B[j];
        B[i] = static_cast<uint8_t>(a + 2 * c);
        B[j] = static_cast<uint8_t>(a + c);
        ++i;
        --j;
    }
    if (Length % 2 == 1)
        B[i] ^= B[0];
}

void UnscrambleBytes(void *Buffer, int32_t Length)
{
    uint8_t *B = static_cast<uint8_t *>(Buffer);
    UnscrambleInto(B, B, Length);
}

namespace {

// The scrambled Length bytes at S, plain at D (S itself, or a buffer that
// does not overlap it). The middle byte of an odd length is taken first: it
// was tied to the scrambled first byte.
void UnscrambleInto(uint8_t *D, const uint8_t *S, int32_t Length)
{
    if (Length <= 0)
        return;
    if (Length == 1) {
        D[0] = S[0];
        return;
    }
    if (Length % 2 == 1)
        D[(Length - 1) / 2] = S[(Length - 1) / 2] ^ S[0];
    int32_t i = 0, j = Length - 1;
    UnscrambleVectors(D, S, i, j);
    while (j - i + 1 >= 16) {
        uint64_t X = FromLE(Load64(S + i));
        uint64_t Y = __builtin_bswap64(FromLE(Load64(S + j - 7)));
        uint64_t C = SubBytes(X, Y);
        Store64(D + i, FromLE(SubBytes(Y, C)));
        Store64(D + j - 7, FromLE(__builtin_bswap64(C)));
        i += 8;
        j -= 8;
    }
    while (j > i) {
        uint8_t x = S[i], y = S[j];
        uint8_t c = static_cast<uint8_t>(x - y);
        D[i] = static_cast<uint8_t>(y - c);
        D[j] = c;
        ++i;
        --j;
    }
}

} // namespace

bool CheckTcpHeaderCrc(const void *Header)
{
    const uint8_t *B = static_cast<const uint8_t *>(Header);
    return PacketCRC32(B, 12) == GetLE32(B + 12);
}

uint32_t PeekCommandId(const void *Buffer, int32_t Length)
{
    return Buffer && Length >= 4 ? GetLE32(static_cast<const uint8_t *>(Buffer)) : 0;
}

uint32_t PeekSequenceId(const void *Buffer, int32_t Length)
{
    return Buffer && Length >= 8 ? GetLE32(static_cast<const uint8_t *>(Buffer) + 4) : 0;
}

uint32_t PeekTcpBodyLength(const void *Header)
{
    return GetLE32(static_cast<const uint8_t *>(Header) + 8);
}

bool CheckUdpFrame(const void *Buffer, int32_t Length)
{
    if (!Buffer || Length < UdpHeaderSize)
        return false;
    const uint8_t *B = static_cast<const uint8_t *>(Buffer);
    if (PacketCRC32(B, 16) != GetLE32(B + 16))
        return false;
    const uint32_t L = GetLE32(B + 12);
    if (L > static_cast<uint32_t>(Length - UdpHeaderSize))
        return false;
    // The body travels scrambled over everything after the header. A
    // datagram fits the stack; only an oversized buffer takes the heap.
    const int32_t N = Length - UdpHeaderSize;
    uint8_t Stack[UdpPacketMaxSize];
    std::vector<uint8_t> Heap;
    uint8_t *Body = Stack;
    if (N > UdpPacketMaxSize) {
        Heap.resize(static_cast<size_t>(N));
        Body = Heap.data();
    }
    if (N > 0)
        std::memcpy(Body, B + UdpHeaderSize, static_cast<size_t>(N));
    UnscrambleBytes(Body, N);
    return PacketCRC32(Body, static_cast<int32_t>(L)) == GetLE32(B + 20);
}

// ---------------------------------------------------------------- TBizUdpPacket

void TBizUdpPacket::InitHeader(uint32_t Command, uint32_t Sequence, uint32_t Sender)
{
    CommandId = SequenceId = SenderId = BodyLength = HeaderCrc = BodyCrc = 0;
    CommandId = Command;
    SequenceId = SequenceOrNext(Sequence);
    SenderId = Sender;
    BodyLength = 0;
}

void TBizUdpPacket::WriteFields()
{
    TBizPacket::WriteFields();
    TFieldWriter writer(*this);
    HeaderFields(writer);
}

void TBizUdpPacket::ReadFields()
{
    TBizPacket::ReadFields();
    TFieldReader reader(*this);
    HeaderFields(reader);
}

void TBizUdpPacket::VisitFields(TFieldVisitor &D)
{
    D.U32(CommandId);
    D.U32(SequenceId);
    D.U32(SenderId);
}

void TBizUdpPacket::Seal()
{
    BodyLength = SealFrame(*this, UdpHeaderSize, 12);
}
void TBizUdpPacket::Verify()
{
    VerifyFrame(*this, UdpHeaderSize, 12);
}
void TBizUdpPacket::EncodeBody()
{
    ScrambleBody(*this, UdpHeaderSize);
}
void TBizUdpPacket::DecodeBody()
{
    UnscrambleBody(*this, UdpHeaderSize);
}

// ---------------------------------------------------------------- TBizTcpPacket

void TBizTcpPacket::InitHeader(uint32_t Command, uint32_t Sequence)
{
    CommandId = SequenceId = BodyLength = HeaderCrc = BodyCrc = 0;
    CommandId = Command;
    SequenceId = SequenceOrNext(Sequence);
    BodyLength = 0;
}

void TBizTcpPacket::WriteFields()
{
    TBizPacket::WriteFields();
    TFieldWriter writer(*this);
    HeaderFields(writer);
}

void TBizTcpPacket::ReadFields()
{
    TBizPacket::ReadFields();
    TFieldReader reader(*this);
    HeaderFields(reader);
}

void TBizTcpPacket::VisitFields(TFieldVisitor &D)
{
    D.U32(CommandId);
    D.U32(SequenceId);
}

void TBizTcpPacket::Seal()
{
    BodyLength = SealFrame(*this, TcpHeaderSize, 8);
}
void TBizTcpPacket::Verify()
{
    VerifyFrame(*this, TcpHeaderSize, 8);
}
void TBizTcpPacket::EncodeBody()
{
    ScrambleBody(*this, TcpHeaderSize);
}
void TBizTcpPacket::DecodeBody()
{
    UnscrambleBody(*this, TcpHeaderSize);
}

// ---------------------------------------------------------------- shared record codecs

void ReadBaseUserInfo(TPacket &P, TBaseUserInfo &R)
{
    ReadRecordFields(P, R);
}

void WriteBaseUserInfo(TPacket &P, const TBaseUserInfo &R)
{
    WriteRecordFields(P, R);
}

void ReadUserVIPInfo(TPacket &P, TUserVIPInfo &R)
{
    ReadRecordFields(P, R);
}

void WriteUserVIPInfo(TPacket &P, const TUserVIPInfo &R)
{
    WriteRecordFields(P, R);
}

void ReadCngUserInfoName(TPacket &P, TCngUserInfoName &R)
{
    ReadRecordFields(P, R);
}

void WriteCngUserInfoName(TPacket &P, const TCngUserInfoName &R)
{
    WriteRecordFields(P, R);
}

void ReadProductBaseInfo(TPacket &P, TProductBaseInfo &R)
{
    ReadRecordFields(P, R);
}

void WriteProductBaseInfo(TPacket &P, const TProductBaseInfo &R)
{
    WriteRecordFields(P, R);
}

void ReadProductBaseInfoAry(TPacket &P, TProductBaseInfoAry &A)
{
    TFieldReader reader(P);
    reader.Array32(A, true);
}

void WriteProductBaseInfoAry(TPacket &P, const TProductBaseInfoAry &A)
{
    TFieldWriter writer(P);
    writer.Array32(A);
}

void ReadEnterRoomCase(TPacket &P, TEnterRoomCase &R)
{
    ReadRecordFields(P, R);
}

void WriteEnterRoomCase(TPacket &P, const TEnterRoomCase &R)
{
    WriteRecordFields(P, R);
}

void ReadCardRoomRule(TPacket &P, TCardRoomRule &R)
{
    ReadRecordFields(P, R);
}

void WriteCardRoomRule(TPacket &P, const TCardRoomRule &R)
{
    WriteRecordFields(P, R);
}

void ReadChatFontStyleShort(TPacket &P, TChatFontStyle &R)
{
    TFieldReader reader(P);
    R.ShortFields(reader);
    R.Underline = 0;
    R.StrikeOut = 0;
}

void WriteChatFontStyleShort(TPacket &P, const TChatFontStyle &R)
{
    TFieldWriter writer(P);
    const_cast<TChatFontStyle &>(R).ShortFields(writer);
}

void ReadChatFontStyle(TPacket &P, TChatFontStyle &R)
{
    ReadRecordFields(P, R);
}

void WriteChatFontStyle(TPacket &P, const TChatFontStyle &R)
{
    WriteRecordFields(P, R);
}

void ReadIntegerArray(TPacket &P, TIntegerArray &A, bool Checked)
{
    TFieldReader reader(P);
    reader.Array32(A, Checked);
}

void WriteIntegerArray(TPacket &P, const TIntegerArray &A)
{
    TFieldWriter writer(P);
    writer.Array32(A);
}

} // namespace zu
