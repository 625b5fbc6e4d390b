#include "ZuBaseBizPacket.h"

#include <vector>

#include "ZuPacketFields.h"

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

void UnscrambleBody(TPacket &P, int32_t H)
{
    if (P.GetLength() > H)
        UnscrambleBytes(P.GetBuffer() + H, P.GetLength() - H);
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
// eight at a time: eight bytes from the front and, byte-reversed, the eight
// facing them from the back, with byte-wise arithmetic inside 64-bit words.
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

} // namespace

void ScrambleBytes(void *Buffer, int32_t Length)
{
    if (Length <= 1)
        return;
    uint8_t *B = static_cast<uint8_t *>(Buffer);
    int32_t i = 0, j = Length - 1;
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
    if (Length <= 1)
        return;
    uint8_t *B = static_cast<uint8_t *>(Buffer);
    if (Length % 2 == 1)
        B[(Length - 1) / 2] ^= B[0];
    int32_t i = 0, j = Length - 1;
    while (j - i + 1 >= 16) {
        uint64_t X = FromLE(Load64(B + i));
        uint64_t Y = __builtin_bswap64(FromLE(Load64(B + j - 7)));
        uint64_t C = SubBytes(X, Y);
        Store64(B + i, FromLE(SubBytes(Y, C)));
        Store64(B + j - 7, FromLE(__builtin_bswap64(C)));
        i += 8;
        j -= 8;
    }
    while (j > i) {
        uint8_t x = B[i], y = B[j];
        uint8_t c = static_cast<uint8_t>(x - y);
        B[i] = static_cast<uint8_t>(y - c);
        B[j] = c;
        ++i;
        --j;
    }
}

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
    // The body travels scrambled over everything after the header.
    std::vector<uint8_t> Body(B + UdpHeaderSize, B + Length);
    UnscrambleBytes(Body.data(), static_cast<int32_t>(Body.size()));
    return PacketCRC32(Body.data(), static_cast<int32_t>(L)) == GetLE32(B + 20);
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
