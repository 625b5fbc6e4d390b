/* The demo battle games' LAN hook (libTamsin.so), preloaded by the hook
   loader into one game and acting inside it alone. A LAN game finds its
   players by UDP broadcast; in a battle room they are not on one LAN, so
   the hook carries what the game's UDP sockets send to the LAN (a broadcast,
   or a player's virtual address 10.1.X.Y) to the room's game server, tagged
   with the player's own virtual address, and hands the datagrams the server
   relays from the room's other players to the game as if they came from
   those players on the LAN.

   It acts only when the loader gave it the room's values (GH_BATTLE_VADDR,
   GH_BATTLE_SERVER as a dotted IPv4 address, GH_BATTLE_PORT) and only on
   IPv4 UDP sockets: every other call, and every datagram to or from another
   address, passes untouched. It takes itself out of LD_PRELOAD at load, so
   a program the game starts runs without it.

   A game socket that binds its LAN port really binds a free port: copies of
   a game on one machine would otherwise share the port, and the server
   could not tell them apart. The game still reads its LAN port from
   getsockname. Calls carried: bind, sendto, recvfrom, recv, getsockname,
   close. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "LanRelayWire.h"

#define HOOK_MAX_FD 4096

typedef int (*TBind)(int, const struct sockaddr *, socklen_t);
typedef ssize_t (*TSendTo)(int, const void *, size_t, int, const struct sockaddr *, socklen_t);
typedef ssize_t (*TRecvFrom)(int, void *, size_t, int, struct sockaddr *, socklen_t *);
typedef int (*TGetSockName)(int, struct sockaddr *, socklen_t *);
typedef int (*TClose)(int);

static TBind RealBind;
static TSendTo RealSendTo;
static TRecvFrom RealRecvFrom;
static TGetSockName RealGetSockName;
static TClose RealClose;

static int Active;
static uint32_t SelfAddr;          /* host order */
static struct sockaddr_in Relay;   /* the room's game server */
/* The LAN port of each carried socket (0: not carried). */
static uint16_t LanPort[HOOK_MAX_FD];

__attribute__((visibility("default"))) int gh_lan_hook = 1;

static void LoadReal(void)
{
    RealBind = (TBind)dlsym(RTLD_NEXT, "bind");
    RealSendTo = (TSendTo)dlsym(RTLD_NEXT, "sendto");
    RealRecvFrom = (TRecvFrom)dlsym(RTLD_NEXT, "recvfrom");
    RealGetSockName = (TGetSockName)dlsym(RTLD_NEXT, "getsockname");
    RealClose = (TClose)dlsym(RTLD_NEXT, "close");
}

/* Takes this library out of LD_PRELOAD, so that it stays in this process. */
static void StripSelfFromPreload(void)
{
    Dl_info info;
    const char *list = getenv("LD_PRELOAD");
    if (!list || !dladdr((void *)&StripSelfFromPreload, &info) || !info.dli_fname)
        return;
    const char *self = info.dli_fname;
    const char *selfBase = strrchr(self, '/') ? strrchr(self, '/') + 1 : self;
    size_t n = strlen(list);
    char *kept = malloc(n + 1);
    if (!kept)
        return;
    size_t used = 0;
    const char *p = list;
    while (*p) {
        while (*p == ':' || *p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ':' && *end != ' ')
            ++end;
        size_t len = (size_t)(end - p);
        if (len) {
            const char *base = p;
            for (const char *q = p; q < end; ++q)
                if (*q == '/')
                    base = q + 1;
            int mine = (len == strlen(self) && memcmp(p, self, len) == 0) ||
                       ((size_t)(end - base) == strlen(selfBase) && memcmp(base, selfBase, (size_t)(end - base)) == 0);
            if (!mine) {
                if (used)
                    kept[used++] = ':';
                memcpy(kept + used, p, len);
                used += len;
            }
        }
        p = end;
    }
    kept[used] = 0;
    if (used)
        setenv("LD_PRELOAD", kept, 1);
    else
        unsetenv("LD_PRELOAD");
    free(kept);
}

__attribute__((constructor)) static void HookInit(void)
{
    LoadReal();
    StripSelfFromPreload();
    const char *vaddr = getenv("GH_BATTLE_VADDR");
    const char *server = getenv("GH_BATTLE_SERVER");
    const char *port = getenv("GH_BATTLE_PORT");
    struct in_addr a, s;
    if (!vaddr || !server || !port || inet_pton(AF_INET, vaddr, &a) != 1 || inet_pton(AF_INET, server, &s) != 1)
        return;
    char *end = NULL;
    unsigned long p = strtoul(port, &end, 10);
    if (!*port || *end || p == 0 || p > 65535)
        return;
    SelfAddr = ntohl(a.s_addr);
    if (!LanRelayIsVirtual(SelfAddr) || LanRelayIsBroadcast(SelfAddr) || (SelfAddr & 0xFFFF) == 0)
        return;
    memset(&Relay, 0, sizeof Relay);
    Relay.sin_family = AF_INET;
    Relay.sin_addr = s;
    Relay.sin_port = htons((uint16_t)p);
    Active = RealBind && RealSendTo && RealRecvFrom && RealGetSockName && RealClose;
}

static int IsUdp4(int Fd)
{
    int type = 0;
    socklen_t len = sizeof type;
    struct sockaddr_storage ss;
    socklen_t sl = sizeof ss;
    if (getsockopt(Fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM)
        return 0;
    if (RealGetSockName(Fd, (struct sockaddr *)&ss, &sl) != 0)
        return 0;
    return ss.ss_family == AF_INET;
}

static uint16_t Carried(int Fd)
{
    if (!Active || Fd < 0 || Fd >= HOOK_MAX_FD)
        return 0;
    return __atomic_load_n(&LanPort[Fd], __ATOMIC_ACQUIRE);
}

static void Announce(int Fd, uint16_t Port)
{
    uint8_t hello[LAN_RELAY_HEADER];
    TLanRelayHeader h = {LAN_RELAY_HELLO, SelfAddr, Port, 0, 0};
    LanRelayWriteHeader(hello, &h);
    RealSendTo(Fd, hello, sizeof hello, MSG_NOSIGNAL, (const struct sockaddr *)&Relay, sizeof Relay);
}

static void Carry(int Fd, uint16_t Port)
{
    __atomic_store_n(&LanPort[Fd], Port, __ATOMIC_RELEASE);
    Announce(Fd, Port);
}

/* The socket's real port, 0 when it has none yet. */
static uint16_t RealPort(int Fd)
{
    struct sockaddr_in in;
    socklen_t len = sizeof in;
    if (RealGetSockName(Fd, (struct sockaddr *)&in, &len) != 0 || in.sin_family != AF_INET)
        return 0;
    return ntohs(in.sin_port);
}

__attribute__((visibility("default"))) int bind(int Fd, const struct sockaddr *Addr, socklen_t Len)
{
    if (!RealBind)
        LoadReal();
    if (!Active || !Addr || Len < (socklen_t)sizeof(struct sockaddr_in) || Addr->sa_family != AF_INET || Fd < 0 ||
        Fd >= HOOK_MAX_FD || !IsUdp4(Fd))
        return RealBind(Fd, Addr, Len);
    struct sockaddr_in want;
    memcpy(&want, Addr, sizeof want);
    const uint16_t lan = ntohs(want.sin_port);
    want.sin_port = 0;
    if (LanRelayIsVirtual(ntohl(want.sin_addr.s_addr)))
        want.sin_addr.s_addr = htonl(INADDR_ANY);
    const int rc = RealBind(Fd, (const struct sockaddr *)&want, sizeof want);
    if (rc == 0)
        Carry(Fd, lan ? lan : RealPort(Fd));
    return rc;
}

__attribute__((visibility("default"))) ssize_t sendto(int Fd, const void *Buf, size_t Len, int Flags,
                                                      const struct sockaddr *Dest, socklen_t DestLen)
{
    if (!RealSendTo)
        LoadReal();
    if (!Active || !Dest || DestLen < (socklen_t)sizeof(struct sockaddr_in) || Dest->sa_family != AF_INET || Fd < 0 ||
        Fd >= HOOK_MAX_FD)
        return RealSendTo(Fd, Buf, Len, Flags, Dest, DestLen);
    struct sockaddr_in to;
    memcpy(&to, Dest, sizeof to);
    const uint32_t addr = ntohl(to.sin_addr.s_addr);
    if (!LanRelayIsBroadcast(addr) && !LanRelayIsVirtual(addr))
        return RealSendTo(Fd, Buf, Len, Flags, Dest, DestLen);
    uint16_t lan = Carried(Fd);
    if (!lan) {
        if (!IsUdp4(Fd))
            return RealSendTo(Fd, Buf, Len, Flags, Dest, DestLen);
        /* A socket that sends before it binds: the port the system gives it
           is its LAN port. */
        lan = RealPort(Fd);
        if (!lan) {
            struct sockaddr_in any;
            memset(&any, 0, sizeof any);
            any.sin_family = AF_INET;
            if (RealBind(Fd, (const struct sockaddr *)&any, sizeof any) != 0)
                return -1;
            lan = RealPort(Fd);
        }
        Carry(Fd, lan);
    }
    if (Len > LAN_RELAY_MAX_PAYLOAD) {
        errno = EMSGSIZE;
        return -1;
    }
    uint8_t packet[LAN_RELAY_HEADER + LAN_RELAY_MAX_PAYLOAD];
    TLanRelayHeader h = {LAN_RELAY_DATA, SelfAddr, lan, addr, ntohs(to.sin_port)};
    LanRelayWriteHeader(packet, &h);
    if (Len)
        memcpy(packet + LAN_RELAY_HEADER, Buf, Len);
    const ssize_t sent = RealSendTo(Fd, packet, LAN_RELAY_HEADER + Len, Flags | MSG_NOSIGNAL,
                                    (const struct sockaddr *)&Relay, sizeof Relay);
    return sent < 0 ? sent : (ssize_t)Len;
}

static int FromRelay(const struct sockaddr_in *From)
{
    return From->sin_family == AF_INET && From->sin_addr.s_addr == Relay.sin_addr.s_addr &&
           From->sin_port == Relay.sin_port;
}

static void GiveAddress(struct sockaddr *Out, socklen_t *OutLen, const struct sockaddr *From, socklen_t FromLen)
{
    if (!Out || !OutLen)
        return;
    memcpy(Out, From, *OutLen < FromLen ? *OutLen : FromLen);
    *OutLen = FromLen;
}

__attribute__((visibility("default"))) ssize_t recvfrom(int Fd, void *Buf, size_t Len, int Flags,
                                                        struct sockaddr *Src, socklen_t *SrcLen)
{
    if (!RealRecvFrom)
        LoadReal();
    const uint16_t lan = Carried(Fd);
    if (!lan)
        return RealRecvFrom(Fd, Buf, Len, Flags, Src, SrcLen);
    static __thread uint8_t in[65536];
    for (;;) {
        struct sockaddr_storage from;
        socklen_t fromLen = sizeof from;
        const ssize_t n = RealRecvFrom(Fd, in, sizeof in, Flags & ~MSG_TRUNC, (struct sockaddr *)&from, &fromLen);
        if (n < 0)
            return n;
        const struct sockaddr_in *from4 = (const struct sockaddr_in *)&from;
        if (fromLen < (socklen_t)sizeof(struct sockaddr_in) || !FromRelay(from4)) {
            const size_t copy = (size_t)n < Len ? (size_t)n : Len;
            memcpy(Buf, in, copy);
            GiveAddress(Src, SrcLen, (const struct sockaddr *)&from, fromLen);
            return (Flags & MSG_TRUNC) ? n : (ssize_t)copy;
        }
        TLanRelayHeader h;
        if (LanRelayReadHeader(in, (size_t)n, &h) && h.Kind == LAN_RELAY_DATA && h.DestPort == lan &&
            LanRelayIsVirtual(h.SourceAddr) && !LanRelayIsBroadcast(h.SourceAddr) && h.SourceAddr != SelfAddr) {
            const size_t payload = (size_t)n - LAN_RELAY_HEADER;
            const size_t copy = payload < Len ? payload : Len;
            memcpy(Buf, in + LAN_RELAY_HEADER, copy);
            struct sockaddr_in peer;
            memset(&peer, 0, sizeof peer);
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = htonl(h.SourceAddr);
            peer.sin_port = htons(h.SourcePort);
            GiveAddress(Src, SrcLen, (const struct sockaddr *)&peer, sizeof peer);
            return (Flags & MSG_TRUNC) ? (ssize_t)payload : (ssize_t)copy;
        }
        /* Not a datagram of the room for this socket: it never reaches the
           game. A peeked one is taken off the socket first. */
        if (Flags & MSG_PEEK)
            RealRecvFrom(Fd, in, 1, (Flags & ~MSG_PEEK) | MSG_DONTWAIT, NULL, NULL);
    }
}

__attribute__((visibility("default"))) ssize_t recv(int Fd, void *Buf, size_t Len, int Flags)
{
    if (!RealRecvFrom)
        LoadReal();
    if (!Carried(Fd))
        return RealRecvFrom(Fd, Buf, Len, Flags, NULL, NULL);
    return recvfrom(Fd, Buf, Len, Flags, NULL, NULL);
}

__attribute__((visibility("default"))) int getsockname(int Fd, struct sockaddr *Addr, socklen_t *Len)
{
    if (!RealGetSockName)
        LoadReal();
    const int rc = RealGetSockName(Fd, Addr, Len);
    const uint16_t lan = Carried(Fd);
    if (rc == 0 && lan && Addr && Len && *Len >= (socklen_t)sizeof(struct sockaddr_in) && Addr->sa_family == AF_INET)
        ((struct sockaddr_in *)Addr)->sin_port = htons(lan);
    return rc;
}

__attribute__((visibility("default"))) int close(int Fd)
{
    if (!RealClose)
        LoadReal();
    if (Fd >= 0 && Fd < HOOK_MAX_FD)
        __atomic_store_n(&LanPort[Fd], 0, __ATOMIC_RELEASE);
    return RealClose(Fd);
}
