/* The datagrams between a battle game's LAN hook and the room's game server,
   which relays them between the players of the room. Plain C: the hook is a
   C library preloaded into the game.

   Every datagram starts with a header of LAN_RELAY_HEADER bytes, numbers in
   network byte order:
     0  magic "GHLN"
     4  version (LAN_RELAY_VERSION)
     5  kind: LAN_RELAY_HELLO (a socket of the game announces itself, no
        payload) or LAN_RELAY_DATA (a LAN datagram follows)
     6  source: the sender's virtual address (10.1.X.Y) and LAN port
    12  destination: a virtual address, or 255.255.255.255 for a broadcast,
        and the LAN port
    18  two zero bytes
    20  the LAN datagram
   From the hook to the server the source is the player's own address; from
   the server to a hook it is the player who sent the datagram. */
#ifndef GH_LAN_RELAY_WIRE_H
#define GH_LAN_RELAY_WIRE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define LAN_RELAY_HEADER 20
#define LAN_RELAY_VERSION 1
#define LAN_RELAY_HELLO 0
#define LAN_RELAY_DATA 1
/* The largest LAN datagram carried. */
#define LAN_RELAY_MAX_PAYLOAD 8192

typedef struct
{
    uint8_t Kind;
    uint32_t SourceAddr; /* host order */
    uint16_t SourcePort;
    uint32_t DestAddr;
    uint16_t DestPort;
} TLanRelayHeader;

static inline void LanRelayPut32(uint8_t *P, uint32_t V)
{
    P[0] = (uint8_t)(V >> 24);
    P[1] = (uint8_t)(V >> 16);
    P[2] = (uint8_t)(V >> 8);
    P[3] = (uint8_t)V;
}

static inline uint32_t LanRelayGet32(const uint8_t *P)
{
    return ((uint32_t)P[0] << 24) | ((uint32_t)P[1] << 16) | ((uint32_t)P[2] << 8) | (uint32_t)P[3];
}

static inline void LanRelayWriteHeader(uint8_t *Out, const TLanRelayHeader *H)
{
    memcpy(Out, "GHLN", 4);
    Out[4] = LAN_RELAY_VERSION;
    Out[5] = H->Kind;
    LanRelayPut32(Out + 6, H->SourceAddr);
    Out[10] = (uint8_t)(H->SourcePort >> 8);
    Out[11] = (uint8_t)H->SourcePort;
    LanRelayPut32(Out + 12, H->DestAddr);
    Out[16] = (uint8_t)(H->DestPort >> 8);
    Out[17] = (uint8_t)H->DestPort;
    Out[18] = 0;
    Out[19] = 0;
}

/* 1 when Data starts with a well-formed header (read into H), else 0. */
static inline int LanRelayReadHeader(const uint8_t *Data, size_t Size, TLanRelayHeader *H)
{
    if (Size < LAN_RELAY_HEADER || Size > LAN_RELAY_HEADER + LAN_RELAY_MAX_PAYLOAD)
        return 0;
    if (memcmp(Data, "GHLN", 4) != 0 || Data[4] != LAN_RELAY_VERSION || Data[18] != 0 || Data[19] != 0)
        return 0;
    if (Data[5] != LAN_RELAY_HELLO && Data[5] != LAN_RELAY_DATA)
        return 0;
    if (Data[5] == LAN_RELAY_HELLO && Size != LAN_RELAY_HEADER)
        return 0;
    H->Kind = Data[5];
    H->SourceAddr = LanRelayGet32(Data + 6);
    H->SourcePort = (uint16_t)((Data[10] << 8) | Data[11]);
    H->DestAddr = LanRelayGet32(Data + 12);
    H->DestPort = (uint16_t)((Data[16] << 8) | Data[17]);
    return 1;
}

/* The virtual LAN: 10.1.0.0/16. */
static inline int LanRelayIsVirtual(uint32_t Addr)
{
    return (Addr & 0xFFFF0000u) == 0x0A010000u;
}

/* A broadcast on the virtual LAN: the limited broadcast or the LAN's own. */
static inline int LanRelayIsBroadcast(uint32_t Addr)
{
    return Addr == 0xFFFFFFFFu || Addr == 0x0A01FFFFu;
}

#endif
