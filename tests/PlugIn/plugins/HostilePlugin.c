/* A plug-in that misbehaves on request: it hands the host short, long and
 * lying lengths, bad pointers and calls from another thread, so that the
 * host's checks can be watched under the sanitizers. Written in C: the
 * contract needs nothing of C++. It answers the demo game's inspection
 * interface; Act takes the actions below and answers the host's result. */
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "DemoGame.h"

/* Two NUL-separated strings stored in a section of their own. Nothing in the code refers to the
   array, so the used attribute is what keeps it in the binary. The id after Comments is ClassId in
   text form; change one and the other must follow. */
__attribute__((section(GH_COM_VERSION_SECTION), used)) static const char GVersion[] =
    "Comments={0D15EA5E-0000-4000-8000-00000000BAD1}\0FileVersion=0.0.0.1";

/* The values count up from 100, so HOSTILE_SHORT_GAME is 103 and HOSTILE_HUGE_WINDOW is 113. A new
   action belongs at the end: one put in the middle would renumber those after it for a caller that
   passes plain numbers. */
enum
{
    HOSTILE_NEGATIVE_LENGTH = 100, /* SendData with Len -1 */
    HOSTILE_HUGE_LENGTH,           /* SendData with Len 1 GiB over a small buffer */
    HOSTILE_NULL_BUFFER,           /* SendData with Len 20 and no buffer */
    HOSTILE_SHORT_GAME,            /* game data of Arg bytes in a buffer of exactly Arg bytes */
    HOSTILE_KIND,                  /* game data of Arg bytes, kind in Text[0] */
    HOSTILE_VIDEO_LIE,             /* video chunk claiming Arg bytes in a buffer of 18 + 20 */
    HOSTILE_FILTER_EXACT,          /* FilterText of Text into a buffer of exactly its length */
    HOSTILE_FILTER_NEGATIVE,       /* FilterText with TextLen -5 */
    HOSTILE_FILTER_NULL_OUT,       /* FilterText with no out buffer */
    HOSTILE_HALL_PATH,             /* GetHallPath into a buffer of 260 bytes with a guard after it */
    HOSTILE_OTHER_THREAD,          /* SendData from another thread */
    HOSTILE_BAD_DC,                /* FillRect on a paint handle that was never given */
    HOSTILE_BAD_WINDOW,            /* ShowWindow of a window handle that was never given */
    HOSTILE_HUGE_WINDOW            /* CreateWindow of 100000 x 100000 */
};

/* One heap block that carries two COM interfaces and a single reference count. A caller may hold
   either interface pointer; FromPlugin and FromInspect lead both back to this block. */
typedef struct THostile
{
    /* Must stay the first member, because FromPlugin casts the interface pointer straight to
       THostile. */
    IUCOpenInterface Plugin;
    IDemoGameInspect Inspect;
    /* Shared by both interfaces: a reference taken through one may be dropped through the other. */
    uint32_t Refs;
    IUCOpenInterfaceReq *Host;
    IHallPlatform *Platform;
    int64_t Key;
    int64_t OwnId;
    /* Text left by the filter and hall path actions, read back through IGetValue. It starts out
       empty because the block comes from calloc. */
    char Value[64];
} THostile;

static const GUID ClassId = {0x0D15EA5Eu, 0x0000u, 0x4000u, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBA, 0xD1}};
static const IID IidUnknown = GH_IID_IUNKNOWN_INIT;
static const IID IidPlugin = IID_IUCOpenInterface_INIT;
static const IID IidPlatform = IID_IHallPlatform_INIT;
static const IID IidInspect = IID_IDemoGameInspect_INIT;

static THostile *FromPlugin(IUCOpenInterface *This)
{
    return (THostile *)This;
}
static THostile *FromInspect(IDemoGameInspect *This)
{
    /* Inspect is not at the start of the block, so its offset is subtracted to get back to the
       owner. */
    return (THostile *)((char *)This - offsetof(THostile, Inspect));
}

/* Both interfaces answer queries here. IUnknown is answered with Plugin whichever interface was
   asked, which keeps the COM rule that an object has one identity. */
static HRESULT Query(THostile *H, const IID *Iid, void **Object)
{
    *Object = NULL;
    if (!memcmp(Iid, &IidUnknown, sizeof *Iid) || !memcmp(Iid, &IidPlugin, sizeof *Iid))
        *Object = &H->Plugin;
    else if (!memcmp(Iid, &IidInspect, sizeof *Iid))
        *Object = &H->Inspect;
    else
        return GH_E_NOINTERFACE;
    /* Reached only when an interface was found, so a failed query leaves the count as it was and
       *Object NULL. */
    ++H->Refs;
    return GH_S_OK;
}
static uint32_t Release(THostile *H)
{
    /* Kept in a local because H may be freed before the value is returned. */
    uint32_t left = --H->Refs;
    if (left == 0) {
        /* Either pointer can still be NULL here: SetHost may never have run, or the host may not
           offer the platform interface. */
        if (H->Platform)
            H->Platform->lpVtbl->Release(H->Platform);
        if (H->Host)
            H->Host->lpVtbl->Release(H->Host);
        free(H);
    }
    return left;
}

static HRESULT PQuery(IUCOpenInterface *This, const IID *Iid, void **Object)
{
    return Query(FromPlugin(This), Iid, Object);
}
static uint32_t PAddRef(IUCOpenInterface *This)
{
    return ++FromPlugin(This)->Refs;
}
static uint32_t PRelease(IUCOpenInterface *This)
{
    return Release(FromPlugin(This));
}
static HRESULT GetInfo(IUCOpenInterface *This, int32_t *Info)
{
    (void)This;
    *Info = 0;
    return GH_S_OK;
}
static HRESULT SetHost(IUCOpenInterface *This, IUCOpenInterfaceReq *Host)
{
    THostile *h = FromPlugin(This);
    void *platform = NULL;
    /* The stored pointer needs a reference of its own; Release gives it back when the plug-in
       dies. */
    Host->lpVtbl->AddRef(Host);
    h->Host = Host;
    /* By the COM rule QueryInterface already hands over a reference, so there is no AddRef for
       Platform. */
    if (GH_SUCCEEDED(Host->lpVtbl->QueryInterface(Host, &IidPlatform, &platform)))
        h->Platform = (IHallPlatform *)platform;
    return GH_S_OK;
}
static HRESULT Initialize(IUCOpenInterface *This, int64_t Key, const char *Caption, TPluginUserBrief Brief,
                          int32_t Version)
{
    THostile *h = FromPlugin(This);
    (void)Caption;
    (void)Version;
    h->Key = Key;
    /* Key and OwnId are kept because the later SendData calls to the host pass both. Copying the
       id bytewise asks no alignment of the source. */
    memcpy(&h->OwnId, UC_BRIEF_POINTER(Brief.UserId), sizeof h->OwnId);
    return GH_S_OK;
}
/* Fills the nine slots of PluginVtbl between Initialize and SendData. */
static HRESULT Unused(IUCOpenInterface *This)
{
    (void)This;
    return GH_E_NOTIMPL;
}
/* Takes and drops whatever the host sends, which agrees with the count of 0 from
   IGetReceivedCount. */
static HRESULT SendData(IUCOpenInterface *This, int32_t Len, const void *Data)
{
    (void)This;
    (void)Len;
    (void)Data;
    return GH_S_OK;
}

/* Carries the call to the thread and its result back. It lives on the stack of IAct, which joins
   the thread before it returns. */
typedef struct TThreadCall
{
    THostile *H;
    HRESULT Result;
} TThreadCall;

static void *CallFromThread(void *Arg)
{
    TThreadCall *c = (TThreadCall *)Arg;
    uint8_t ready = UC_DATA_READY;
    c->Result = c->H->Host->lpVtbl->SendData(c->H->Host, c->H->Key, c->H->OwnId, 1, &ready);
    return NULL;
}

/* Game data of Len bytes in a heap buffer of exactly Len bytes. */
static HRESULT SendExact(THostile *H, int32_t Len, uint8_t Kind)
{
    /* The block is no larger than Len, so a read past Len leaves the allocation and
       AddressSanitizer can report it. For Len 0 or less one byte is allocated, so that b[0] can be
       written, while the host is still given Len unchanged. */
    uint8_t *b = (uint8_t *)malloc(Len > 0 ? (size_t)Len : 1);
    HRESULT r;
    memset(b, 0x41, Len > 0 ? (size_t)Len : 1);
    b[0] = UC_DATA_GAME;
    /* The kind sits at byte 9 and needs a Len of at least 10. With Len 9 the buffer ends at b[8]
       and Kind is not sent. */
    if (Len > 9)
        b[9] = Kind;
    r = H->Host->lpVtbl->SendData(H->Host, H->Key, H->OwnId, Len, b);
    free(b);
    return r;
}

/* Each case prepares one bad call and passes the host's result through untouched. Heap buffers are
   freed right after the call, so only Value outlives an action. */
static HRESULT IAct(IDemoGameInspect *This, int32_t Action, const char *Text, int32_t Arg)
{
    THostile *h = FromInspect(This);
    IUCOpenInterfaceReq *host = h->Host;
    switch (Action) {
    case HOSTILE_NEGATIVE_LENGTH: {
        uint8_t b[16] = {UC_DATA_GAME};
        return host->lpVtbl->SendData(host, h->Key, h->OwnId, -1, b);
    }
    case HOSTILE_HUGE_LENGTH: {
        /* Only 16 bytes are really there, while the length passed is 1073741824. */
        uint8_t b[16] = {UC_DATA_GAME};
        return host->lpVtbl->SendData(host, h->Key, h->OwnId, 1 << 30, b);
    }
    case HOSTILE_NULL_BUFFER:
        return host->lpVtbl->SendData(host, h->Key, h->OwnId, 20, NULL);
    case HOSTILE_SHORT_GAME:
        return SendExact(h, Arg, 'P');
    case HOSTILE_KIND:
        /* Without a text the kind sent is 0. */
        return SendExact(h, Arg, (uint8_t)(Text ? Text[0] : 0));
    case HOSTILE_VIDEO_LIE: {
        /* The length passed to SendData is the true 38; the lie is only in the chunk's own length
           field. Bytes that are not set below stay 0 from calloc. */
        uint8_t *b = (uint8_t *)calloc(1, 18 + 20);
        HRESULT r;
        int i;
        b[0] = UC_DATA_VIDEO;
        b[1] = 2;
        /* The own id goes into bytes 2 to 9, lowest byte first, whatever the byte order of the
           machine. */
        for (i = 0; i < 8; ++i)
            b[2 + i] = (uint8_t)((uint64_t)h->OwnId >> (8 * i));
        /* The claimed length, lowest byte first: an Arg of 1000 (0x3E8) gives E8 03 00 00. */
        b[14] = (uint8_t)Arg;
        b[15] = (uint8_t)(Arg >> 8);
        b[16] = (uint8_t)(Arg >> 16);
        b[17] = (uint8_t)(Arg >> 24);
        r = host->lpVtbl->SendData(host, h->Key, h->OwnId, 18 + 20, b);
        free(b);
        return r;
    }
    case HOSTILE_FILTER_EXACT: {
        /* outLen starts at -1, so if the host leaves it alone Value ends up empty. */
        int32_t n = (int32_t)strlen(Text), outLen = -1;
        char *in = (char *)malloc((size_t)n), *out = (char *)malloc((size_t)n);
        HRESULT r;
        /* The terminator is left out on purpose: n is the only thing that tells where the text
           ends. */
        memcpy(in, Text, (size_t)n);
        r = host->lpVtbl->FilterText(host, h->Key, in, n, &out, &outLen);
        /* Both lines use the same test, so the copy and the terminator agree. An outLen of 5
           copies five bytes and ends the text at Value[5]; 0, a negative length or 63 and more
           give an empty text. */
        memcpy(h->Value, out, outLen > 0 && outLen < 63 ? (size_t)outLen : 0);
        h->Value[outLen > 0 && outLen < 63 ? outLen : 0] = 0;
        free(in);
        free(out);
        return r;
    }
    case HOSTILE_FILTER_NEGATIVE: {
        char buf[8];
        char *out = buf;
        int32_t outLen = 0;
        return host->lpVtbl->FilterText(host, h->Key, "abc", -5, &out, &outLen);
    }
    case HOSTILE_FILTER_NULL_OUT: {
        int32_t outLen = 0;
        return host->lpVtbl->FilterText(host, h->Key, "abc", 3, NULL, &outLen);
    }
    case HOSTILE_HALL_PATH: {
        char *buf = (char *)malloc(UC_MAX_PATH);
        HRESULT r;
        /* Zeroed first, so that Value is empty if the host writes no path. */
        memset(buf, 0, UC_MAX_PATH);
        r = host->lpVtbl->GetHallPath(host, h->Key, &buf);
        /* One character is enough to tell whether a path was written. */
        h->Value[0] = buf[0];
        h->Value[1] = 0;
        free(buf);
        return r;
    }
    case HOSTILE_OTHER_THREAD: {
        TThreadCall c = {h, 0};
        pthread_t t;
        pthread_create(&t, NULL, CallFromThread, &c);
        /* The join must come before c.Result is read: it makes the thread's write visible and
           keeps c alive while the thread uses it. */
        pthread_join(t, NULL);
        return c.Result;
    }
    case HOSTILE_BAD_DC:
        return h->Platform->lpVtbl->FillRect(h->Platform, (uintptr_t)0x12345678u, 0, 0, 10, 10, 0);
    case HOSTILE_BAD_WINDOW:
        return h->Platform->lpVtbl->ShowWindow(h->Platform, (uintptr_t)0x7777u, 1);
    case HOSTILE_HUGE_WINDOW: {
        uintptr_t wnd = 0;
        return h->Platform->lpVtbl->CreateWindow(h->Platform, "x", 100000, 100000, NULL, NULL, &wnd);
    }
    default:
        return GH_E_INVALIDARG;
    }
}

static HRESULT IQuery(IDemoGameInspect *This, const IID *Iid, void **Object)
{
    return Query(FromInspect(This), Iid, Object);
}
static uint32_t IAddRef(IDemoGameInspect *This)
{
    return ++FromInspect(This)->Refs;
}
static uint32_t IRelease(IDemoGameInspect *This)
{
    return Release(FromInspect(This));
}
static HRESULT IGetReceived(IDemoGameInspect *This, int32_t Index, uint8_t *Buf, int32_t Size, int32_t *Len)
{
    (void)This, (void)Index, (void)Buf, (void)Size, (void)Len;
    return GH_E_NOTIMPL;
}
static HRESULT IGetReceivedCount(IDemoGameInspect *This, int32_t *Count)
{
    (void)This;
    *Count = 0;
    return GH_S_OK;
}
/* Name is ignored, as there is one value. Size must be at least 1. */
static HRESULT IGetValue(IDemoGameInspect *This, const char *Name, char *Buf, int32_t Size)
{
    THostile *h = FromInspect(This);
    (void)Name;
    strncpy(Buf, h->Value, (size_t)Size - 1);
    /* strncpy writes no terminator when it has to cut: with Size 4, "hello" copies "hel" and this
       line ends it. */
    Buf[Size - 1] = 0;
    return GH_S_OK;
}
static HRESULT IGetWindow(IDemoGameInspect *This, uintptr_t *Wnd)
{
    (void)This;
    *Wnd = 0;
    return GH_S_OK;
}

/* The entries are matched by position, so they must keep the order of the interface's declaration. */
static const IUCOpenInterfaceVtbl PluginVtbl = {PQuery, PAddRef, PRelease, GetInfo, SetHost, Initialize,
                                                Unused, Unused,  Unused,   Unused,  Unused,  Unused,
                                                Unused, Unused,  Unused,   SendData};
static const IDemoGameInspectVtbl InspectVtbl = {IQuery,       IAddRef,           IRelease,  IAct,
                                                 IGetReceived, IGetReceivedCount, IGetValue, IGetWindow};

__attribute__((visibility("default"))) HRESULT DllCreateInstance(const CLSID *Clsid, const IID *Iid, void **Object)
{
    THostile *h;
    HRESULT r;
    *Object = NULL;
    if (memcmp(Clsid, &ClassId, sizeof ClassId) != 0)
        return GH_CLASS_E_CLASSNOTAVAILABLE;
    /* The zeroed block leaves Host and Platform NULL, which Release relies on. */
    h = (THostile *)calloc(1, sizeof *h);
    h->Plugin.lpVtbl = &PluginVtbl;
    h->Inspect.lpVtbl = &InspectVtbl;
    /* This reference holds the object during Query. After success, Release leaves the one
       reference that belongs to the caller; for an unknown interface it drops the last one and
       frees the object. */
    h->Refs = 1;
    r = Query(h, Iid, Object);
    Release(h);
    return r;
}
