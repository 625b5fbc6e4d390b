// Messages of the GameList server: catalogue requests over TCP, the
// user-number query and push over UDP. Catalogue counts are u16, list counts
// u32; every count is held against the bytes left.
#pragma once

#include "ZuPacketFields.h"

namespace zu {

// Sender id for the header of TGameListGetUserNumPacket. That class does not refer to it, so the
// code that builds the query has to put it in.
constexpr uint32_t GameListUserNumSenderId = 0xFFFFFFFF;

// Base of every GameList answer: a result and no message.
class TGameListBaseAckPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListBaseAckPacket, AckCommandId)
    int32_t Result = 0;

    // Without a Message the base part is a fixed four bytes, so what a derived answer adds starts
    // at offset 4, unlike in the Battle and Card answers.
    template <class V> void Fields(V &v) { v(Result); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetBtGamelistPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetBtGamelistPacket, 0x3001)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetBtGamelistAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetBtGamelistAckPacket, AckCommandId)
    TBtGameRecordAry BtGames;

    // Result is at 0, the u16 count at 4 and the first record at 6. The count limits one answer to
    // 65535 games.
    template <class V> void Fields(V &v) { v.Array16(BtGames); }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetCdCatalogPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetCdCatalogPacket, 0x3005)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetCdCatalogAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetCdCatalogAckPacket, AckCommandId)
    TCdCatalogRecordAry Catalogs;
    TCdGameRecordAry CdGames;

    template <class V> void Fields(V &v)
    {
        // Two independent u16 counts: the game count comes after the last catalogue record, so the
        // games can be reached only by reading all the catalogues first.
        v.Array16(Catalogs);
        v.Array16(CdGames);
    }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetWbCatalogPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetWbCatalogPacket, 0x3019)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetWbCatalogAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetWbCatalogAckPacket, AckCommandId)
    std::vector<TWebGameCatalog> Catalogs;

    // The count is u32 here, although the Cd answer sends its own Catalogs with a u16. The two are
    // not interchangeable: a count of 3 is 03 00 00 00, and a u16 read would leave two zero bytes
    // to be taken for the start of the first record.
    template <class V> void Fields(V &v) { v.Array32(Catalogs); }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetWbTypeListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetWbTypeListPacket, 0x301B)
    uint32_t CatalogId = 0;
    uint32_t UserId = 0;

    // CatalogId at 0 and UserId at 4. Both are u32, so swapping them would still unpack without an
    // error and merely exchange the values.
    template <class V> void Fields(V &v)
    {
        v(CatalogId);
        v(UserId);
    }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetWbTypeListAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetWbTypeListAckPacket, AckCommandId)
    std::vector<TWebGameType> Types;
    std::vector<TWebGameCatalogLink> Links;

    template <class V> void Fields(V &v)
    {
        // Types and Links each have their own count and may differ in length; an answer without
        // either still carries eight zero bytes after Result.
        v.Array32(Types);
        v.Array32(Links);
    }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetWbGameListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetWbGameListPacket, 0x301D)
    uint32_t TypeId = 0;

    template <class V> void Fields(V &v) { v(TypeId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetWbGameListAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetWbGameListAckPacket, AckCommandId)
    std::vector<TWebGameBaseInfo> Games;

    template <class V> void Fields(V &v) { v.Array32(Games); }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetSlCatalogPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetSlCatalogPacket, 0x3023)

    template <class V> void Fields(V &) {}
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetSlCatalogAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetSlCatalogAckPacket, AckCommandId)
    std::vector<TServiceLinkCatalog> Catalogs;

    template <class V> void Fields(V &v) { v.Array32(Catalogs); }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

class TGameListGetSlLinkListPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetSlLinkListPacket, 0x3025)
    uint32_t CatalogId = 0;

    // Four bytes, the same shape as TGameListGetWbGameListPacket, but the number is a catalogue id
    // here and a type id there.
    template <class V> void Fields(V &v) { v(CatalogId); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetSlLinkListAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetSlLinkListAckPacket, AckCommandId)
    std::vector<TServiceLinkBaseInfo> Links;

    template <class V> void Fields(V &v) { v.Array32(Links); }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

// Digest: of the local word-filter file, empty when there is none.
class TGameListGetFilterDBPacket : public TBizTcpPacket
{
public:
    ZU_MESSAGE(TGameListGetFilterDBPacket, 0x3101)
    std::string Digest;

    // An empty digest is still sent, as a zero 16-bit length, so this body is never shorter than
    // two bytes.
    template <class V> void Fields(V &v) { v(Digest); }
    ZU_PACKET_FIELDS(TBizTcpPacket)
};

class TGameListGetFilterDBAckPacket : public TGameListBaseAckPacket
{
public:
    ZU_MESSAGE(TGameListGetFilterDBAckPacket, AckCommandId)
    uint8_t Flag = 0;
    std::string FilterData;

    template <class V> void Fields(V &v)
    {
        v(Flag);
        // An ordinary string field, so the filter data is limited to 65535 bytes; longer data
        // marks a write fault and the message is not built.
        v(FilterData);
    }
    ZU_PACKET_FIELDS(TGameListBaseAckPacket)
};

// UDP; the header's sender id is 0xFFFFFFFF. Kind 1: card games, 0: battle games.
class TGameListGetUserNumPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TGameListGetUserNumPacket, 0x300B)
    uint8_t Kind = 0;

    template <class V> void Fields(V &v) { v(Kind); }
    // The base named here must match the one in the class line. These two user-number messages use
    // TBizUdpPacket, while the rest of this server's messages build on TBizTcpPacket.
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

// UDP push.
class TGameListUserNumNotifyPacket : public TBizUdpPacket
{
public:
    ZU_MESSAGE(TGameListUserNumNotifyPacket, 0x300C)
    uint8_t Kind = 0;
    TAreaUserNumInfoAry UserNums;

    template <class V> void Fields(V &v)
    {
        // Kind comes first, at offset 0, with the u32 count at 1 and the first entry at 5. One
        // push carries one Kind for all its entries.
        v(Kind);
        v.Array32(UserNums);
    }
    ZU_PACKET_FIELDS(TBizUdpPacket)
};

} // namespace zu
