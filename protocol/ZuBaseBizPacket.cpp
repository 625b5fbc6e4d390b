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
    WriteDWord(CommandId);
    WriteDWord(SequenceId);
    WriteDWord(SenderId);
    WriteDWord(BodyLength);
    WriteDWord(HeaderCrc);
    WriteDWord(BodyCrc);
}

void TBizUdpPacket::ReadFields()
{
    TBizPacket::ReadFields();
    CommandId = ReadDWord();
    SequenceId = ReadDWord();
    SenderId = ReadDWord();
    BodyLength = ReadDWord();
    HeaderCrc = ReadDWord();
    BodyCrc = ReadDWord();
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
    WriteDWord(CommandId);
    WriteDWord(SequenceId);
    WriteDWord(BodyLength);
    WriteDWord(HeaderCrc);
    WriteDWord(BodyCrc);
}

void TBizTcpPacket::ReadFields()
{
    TBizPacket::ReadFields();
    CommandId = ReadDWord();
    SequenceId = ReadDWord();
    BodyLength = ReadDWord();
    HeaderCrc = ReadDWord();
    BodyCrc = ReadDWord();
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
    R.UserId = P.ReadDWord();
    P.ReadString(R.UserName);
    P.ReadString(R.NickName);
    R.Value4 = P.ReadByte();
    R.Value5 = P.ReadDWord();
    R.Level = P.ReadDWord();
    P.ReadString(R.LevelTitle);
    R.FaceId = P.ReadDWord();
    R.Value9 = P.ReadDWord();
    R.Experience = P.ReadInt64();
    R.Value11 = P.ReadDWord();
    R.GameBeans = P.ReadInt64();
    R.Coins = P.ReadInt64();
    R.Value14 = P.ReadInt64();
    R.Value15 = P.ReadByte();
}

void WriteBaseUserInfo(TPacket &P, const TBaseUserInfo &R)
{
    P.WriteDWord(R.UserId);
    P.WriteString(R.UserName);
    P.WriteString(R.NickName);
    P.WriteByte(R.Value4);
    P.WriteDWord(R.Value5);
    P.WriteDWord(R.Level);
    P.WriteString(R.LevelTitle);
    P.WriteDWord(R.FaceId);
    P.WriteDWord(R.Value9);
    P.WriteInt64(R.Experience);
    P.WriteDWord(R.Value11);
    P.WriteInt64(R.GameBeans);
    P.WriteInt64(R.Coins);
    P.WriteInt64(R.Value14);
    P.WriteByte(R.Value15);
}

void ReadUserVIPInfo(TPacket &P, TUserVIPInfo &R)
{
    R.VIPLevel = P.ReadInteger();
    P.ReadString(R.Value2);
    R.VIPIconIndex = P.ReadDWord();
    R.Value4 = P.ReadInt64();
    R.Expiry = P.ReadDateTime();
}

void WriteUserVIPInfo(TPacket &P, const TUserVIPInfo &R)
{
    P.WriteInteger(R.VIPLevel);
    P.WriteString(R.Value2);
    P.WriteDWord(R.VIPIconIndex);
    P.WriteInt64(R.Value4);
    P.WriteDateTime(R.Expiry);
}

void ReadCngUserInfoName(TPacket &P, TCngUserInfoName &R)
{
    P.ReadString(R.CoinName);
    P.ReadString(R.Name2);
    P.ReadString(R.BeanName);
    P.ReadString(R.ScoreName);
}

void WriteCngUserInfoName(TPacket &P, const TCngUserInfoName &R)
{
    P.WriteString(R.CoinName);
    P.WriteString(R.Name2);
    P.WriteString(R.BeanName);
    P.WriteString(R.ScoreName);
}

void ReadProductBaseInfo(TPacket &P, TProductBaseInfo &R)
{
    R.ProductId = P.ReadDWord();
    R.Kind = P.ReadDWord();
    P.ReadString(R.Name);
    P.ReadString(R.Value4);
    R.Value5 = P.ReadDWord();
    R.Value6 = P.ReadInt64();
    R.Value7 = P.ReadInt64();
}

void WriteProductBaseInfo(TPacket &P, const TProductBaseInfo &R)
{
    P.WriteDWord(R.ProductId);
    P.WriteDWord(R.Kind);
    P.WriteString(R.Name);
    P.WriteString(R.Value4);
    P.WriteDWord(R.Value5);
    P.WriteInt64(R.Value6);
    P.WriteInt64(R.Value7);
}

void ReadProductBaseInfoAry(TPacket &P, TProductBaseInfoAry &A)
{
    ReadArray32(P, A, ProductBaseInfoMinSize, true, ReadProductBaseInfo);
}

void WriteProductBaseInfoAry(TPacket &P, const TProductBaseInfoAry &A)
{
    WriteArray32(P, A, WriteProductBaseInfo);
}

void ReadEnterRoomCase(TPacket &P, TEnterRoomCase &R)
{
    R.Level = P.ReadDWord();
    P.ReadString(R.Password);
    R.MinValue1 = P.ReadInt64();
    R.MaxValue1 = P.ReadInt64();
    R.MinValue2 = P.ReadInt64();
    R.MaxValue2 = P.ReadInt64();
    R.OpenTime = P.ReadDWord();
    R.CloseTime = P.ReadDWord();
    R.VIPLevel = P.ReadByte();
}

void WriteEnterRoomCase(TPacket &P, const TEnterRoomCase &R)
{
    P.WriteDWord(R.Level);
    P.WriteString(R.Password);
    P.WriteInt64(R.MinValue1);
    P.WriteInt64(R.MaxValue1);
    P.WriteInt64(R.MinValue2);
    P.WriteInt64(R.MaxValue2);
    P.WriteDWord(R.OpenTime);
    P.WriteDWord(R.CloseTime);
    P.WriteByte(R.VIPLevel);
}

void ReadCardRoomRule(TPacket &P, TCardRoomRule &R)
{
    for (auto &V : R.Values)
        V = P.ReadDWord();
    for (auto &F : R.Flags)
        F = P.ReadByte();
    for (auto &V : R.Values2)
        V = P.ReadDWord();
    P.ReadString(R.Text);
    R.Value5 = P.ReadByte();
    R.Value6 = P.ReadDWord();
}

void WriteCardRoomRule(TPacket &P, const TCardRoomRule &R)
{
    for (auto V : R.Values)
        P.WriteDWord(V);
    for (auto F : R.Flags)
        P.WriteByte(F);
    for (auto V : R.Values2)
        P.WriteDWord(V);
    P.WriteString(R.Text);
    P.WriteByte(R.Value5);
    P.WriteDWord(R.Value6);
}

void ReadChatFontStyleShort(TPacket &P, TChatFontStyle &R)
{
    P.ReadString(R.Name);
    R.Color = P.ReadDWord();
    R.Size = P.ReadByte();
    R.Bold = P.ReadByte();
    R.Italic = P.ReadByte();
    R.Underline = 0;
    R.StrikeOut = 0;
}

void WriteChatFontStyleShort(TPacket &P, const TChatFontStyle &R)
{
    P.WriteString(R.Name);
    P.WriteDWord(R.Color);
    P.WriteByte(R.Size);
    P.WriteByte(R.Bold);
    P.WriteByte(R.Italic);
}

void ReadChatFontStyle(TPacket &P, TChatFontStyle &R)
{
    ReadChatFontStyleShort(P, R);
    R.Underline = P.ReadByte();
    R.StrikeOut = P.ReadByte();
}

void WriteChatFontStyle(TPacket &P, const TChatFontStyle &R)
{
    WriteChatFontStyleShort(P, R);
    P.WriteByte(R.Underline);
    P.WriteByte(R.StrikeOut);
}

void ReadIntegerArray(TPacket &P, TIntegerArray &A, bool Checked)
{
    ReadArray32(P, A, 4, Checked, [](TPacket &Q, int32_t &V) { V = Q.ReadInteger(); });
}

void WriteIntegerArray(TPacket &P, const TIntegerArray &A)
{
    WriteArray32(P, A, [](TPacket &Q, int32_t V) { Q.WriteInteger(V); });
}

} // namespace zu
