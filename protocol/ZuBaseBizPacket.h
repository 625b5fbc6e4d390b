// The two framings of the platform's business messages, their checksum and
// body scramble, and the wire codecs of the shared records.
//
// UDP: CommandId, SequenceId, SenderId, BodyLength, HeaderCrc, BodyCrc
// (24 bytes), then the body; at most 5120 bytes in all.
// TCP: CommandId, SequenceId, BodyLength, HeaderCrc, BodyCrc (20 bytes),
// then the body; at most 135168 bytes in all.
// All little-endian. HeaderCrc covers the header bytes before it, BodyCrc the
// plain body; the body travels scrambled.
#pragma once

#include <cstdint>

#include "ZuBasePacket.h"
#include "ZuGlobalST.h"

namespace zu {

extern const char *const SPacketCheckError; // "数据包校验错误"

constexpr uint32_t AckCommandId = 0x9000; // every answer carries it
constexpr int32_t UdpHeaderSize = 24;
constexpr int32_t TcpHeaderSize = 20;
constexpr int32_t UdpPacketMaxSize = 5120;
constexpr int32_t TcpPacketMaxSize = 0x21000; // 135168
constexpr int32_t TcpPacketMaxBody = 0x20000; // what the TCP receiver accepts

// ---------------------------------------------------------------- checksum and scramble

// The standard CRC-32 (zlib, IEEE 802.3); 0 for a length of 0 or less.
uint32_t PacketCRC32(const void *Buffer, int32_t Length);
// The keyless reversible byte-pair scramble of message bodies, in place.
void ScrambleBytes(void *Buffer, int32_t Length);
void UnscrambleBytes(void *Buffer, int32_t Length);
// True when the CRC-32 of a TCP header's first 12 bytes equals its HeaderCrc.
bool CheckTcpHeaderCrc(const void *Header);
// Header fields of a message held in a buffer, either framing (CommandId at
// offset 0, SequenceId at 4); 0 when Length cannot hold the field.
uint32_t PeekCommandId(const void *Buffer, int32_t Length);
uint32_t PeekSequenceId(const void *Buffer, int32_t Length);
// BodyLength of a TCP header (Header holds at least TcpHeaderSize bytes).
uint32_t PeekTcpBodyLength(const void *Header);
// True when a whole UDP message holds together: at least its header, the
// header checksum matches, the body length fits and the plain body's checksum
// matches. Reads Buffer only.
bool CheckUdpFrame(const void *Buffer, int32_t Length);

// ---------------------------------------------------------------- framings

class TBizPacket : public TPacket
{
};

class TBizUdpPacket : public TBizPacket
{
public:
    ZU_PACKET_CREATE(TBizUdpPacket)

    uint32_t CommandId = 0;
    uint32_t SequenceId = 0;
    uint32_t SenderId = 0;
    uint32_t BodyLength = 0;
    uint32_t HeaderCrc = 0;
    uint32_t BodyCrc = 0;

    // The header on the wire, in order.
    template <class V> void HeaderFields(V &v)
    {
        v(CommandId);
        v(SequenceId);
        v(SenderId);
        v(BodyLength);
        v(HeaderCrc);
        v(BodyCrc);
    }

    // Sequence 0 takes the next number of the global allocator.
    void InitHeader(uint32_t Command, uint32_t Sequence, uint32_t Sender);
    bool Build() { return Serialize(); }

    void WriteFields() override;
    void ReadFields() override;
    // Command, sequence and sender; lengths and checksums are the seal's.
    void VisitFields(TFieldVisitor &D) override;
    void Seal() override;
    void Verify() override;
    void EncodeBody() override;
    void DecodeBody() override;
    int32_t GetMaxSize() const override { return UdpPacketMaxSize; }
};

class TBizTcpPacket : public TBizPacket
{
public:
    ZU_PACKET_CREATE(TBizTcpPacket)

    uint32_t CommandId = 0;
    uint32_t SequenceId = 0;
    uint32_t BodyLength = 0;
    uint32_t HeaderCrc = 0;
    uint32_t BodyCrc = 0;

    // The header on the wire, in order.
    template <class V> void HeaderFields(V &v)
    {
        v(CommandId);
        v(SequenceId);
        v(BodyLength);
        v(HeaderCrc);
        v(BodyCrc);
    }

    // Sequence 0 takes the next number of the global allocator.
    void InitHeader(uint32_t Command, uint32_t Sequence);
    bool Build() { return Serialize(); }

    void WriteFields() override;
    void ReadFields() override;
    // Command, sequence and sender; lengths and checksums are the seal's.
    void VisitFields(TFieldVisitor &D) override;
    void Seal() override;
    void Verify() override;
    void EncodeBody() override;
    void DecodeBody() override;
    int32_t GetMaxSize() const override { return TcpPacketMaxSize; }
};

// ---------------------------------------------------------------- shared record codecs
// Readers fill a record at the packet's read position; writers append it.
// Each record is its fields in order with nothing between them.

// Wire sizes of the records with every string empty and every array empty:
// the least a record can take, used to refuse counts the body cannot hold.
constexpr int32_t BaseUserInfoMinSize = 64;
constexpr int32_t UserVIPInfoMinSize = 26;
constexpr int32_t ChatFontStyleMinSize = 11;     // all seven fields
constexpr int32_t ChatFontStyleShortMinSize = 9; // name to italic
constexpr int32_t CngUserInfoNameMinSize = 8;
constexpr int32_t ProductBaseInfoMinSize = 32;
constexpr int32_t EnterRoomCaseMinSize = 47;
constexpr int32_t CardRoomRuleMinSize = 65;

void ReadBaseUserInfo(TPacket &P, TBaseUserInfo &R);
void WriteBaseUserInfo(TPacket &P, const TBaseUserInfo &R);
void ReadUserVIPInfo(TPacket &P, TUserVIPInfo &R);
void WriteUserVIPInfo(TPacket &P, const TUserVIPInfo &R);
void ReadCngUserInfoName(TPacket &P, TCngUserInfoName &R);
void WriteCngUserInfoName(TPacket &P, const TCngUserInfoName &R);
void ReadProductBaseInfo(TPacket &P, TProductBaseInfo &R);
void WriteProductBaseInfo(TPacket &P, const TProductBaseInfo &R);
// u32 count, checked (outside 0..65535 reads as an empty array).
void ReadProductBaseInfoAry(TPacket &P, TProductBaseInfoAry &A);
void WriteProductBaseInfoAry(TPacket &P, const TProductBaseInfoAry &A);
void ReadEnterRoomCase(TPacket &P, TEnterRoomCase &R);
void WriteEnterRoomCase(TPacket &P, const TEnterRoomCase &R);
inline void ReadEnterBattleRoomCase(TPacket &P, TEnterBattleRoomCase &R)
{
    ReadEnterRoomCase(P, R);
}
inline void WriteEnterBattleRoomCase(TPacket &P, const TEnterBattleRoomCase &R)
{
    WriteEnterRoomCase(P, R);
}
inline void ReadEnterCardRoomCase(TPacket &P, TEnterCardRoomCase &R)
{
    ReadEnterRoomCase(P, R);
}
inline void WriteEnterCardRoomCase(TPacket &P, const TEnterCardRoomCase &R)
{
    WriteEnterRoomCase(P, R);
}
void ReadCardRoomRule(TPacket &P, TCardRoomRule &R);
void WriteCardRoomRule(TPacket &P, const TCardRoomRule &R);
// All seven fields (Battle chat).
void ReadChatFontStyle(TPacket &P, TChatFontStyle &R);
void WriteChatFontStyle(TPacket &P, const TChatFontStyle &R);
// Name, colour, size, bold and italic (Card and Rush chat); the reader
// leaves underline and strike-out at 0.
void ReadChatFontStyleShort(TPacket &P, TChatFontStyle &R);
void WriteChatFontStyleShort(TPacket &P, const TChatFontStyle &R);
// u32 count, then each element as raw u32.
void ReadIntegerArray(TPacket &P, TIntegerArray &A, bool Checked = false);
void WriteIntegerArray(TPacket &P, const TIntegerArray &A);

// Counted arrays of any element: the count (u32, checked or not, or u16),
// held against the bytes left, then the elements through their reader.
template <class T, class ReadElem>
void ReadArray32(TPacket &P, std::vector<T> &A, int32_t MinElementSize, bool Checked, ReadElem Read)
{
    int32_t Count = P.ReadCount32(MinElementSize, Checked);
    A.clear();
    A.resize(static_cast<size_t>(Count));
    for (auto &E : A)
        Read(P, E);
}
template <class T, class ReadElem>
void ReadArray16(TPacket &P, std::vector<T> &A, int32_t MinElementSize, ReadElem Read)
{
    int32_t Count = P.ReadCount16(MinElementSize);
    A.clear();
    A.resize(static_cast<size_t>(Count));
    for (auto &E : A)
        Read(P, E);
}
template <class T, class WriteElem> void WriteArray32(TPacket &P, const std::vector<T> &A, WriteElem Write)
{
    P.WriteDWord(static_cast<uint32_t>(A.size()));
    for (const auto &E : A)
        Write(P, E);
}
template <class T, class WriteElem> void WriteArray16(TPacket &P, const std::vector<T> &A, WriteElem Write)
{
    // A u16 count cannot say more; such a message fails to build.
    if (A.size() > 0xFFFF)
        P.MarkWriteFault();
    P.WriteWord(static_cast<uint16_t>(A.size()));
    for (const auto &E : A)
        Write(P, E);
}

} // namespace zu
