/* The game plug-in contract: the plug-in's interface IUCOpenInterface, the
 * host's callback interface IUCOpenInterfaceReq, the user record handed to
 * plug-ins, the command bytes, and the host's window and drawing calls that
 * a plug-in reaches through IHallPlatform (asked of the host object with
 * QueryInterface). Plain C as well as C++: a plug-in includes this header
 * and links nothing of the program. Every method answers an HRESULT; a
 * plug-in calls back only on the host's main thread. */
#ifndef ZU_UCOPENINTERFACE_TLB_H
#define ZU_UCOPENINTERFACE_TLB_H

#include <stdint.h>

#include "com/ComBase.h"

#ifdef __cplusplus
namespace com {
extern "C" {
#endif

/* {CA7E6096-1E95-4855-ABDB-A40772E3C202} */
#define IID_IUCOpenInterface_INIT {0xCA7E6096u, 0x1E95u, 0x4855u, {0xAB, 0xDB, 0xA4, 0x07, 0x72, 0xE3, 0xC2, 0x02}}
/* {A992843F-0737-41CA-81C4-C78EAB522845} */
#define IID_IUCOpenInterfaceReq_INIT {0xA992843Fu, 0x0737u, 0x41CAu, {0x81, 0xC4, 0xC7, 0x8E, 0xAB, 0x52, 0x28, 0x45}}
/* {4A59221D-89DC-4E2A-9A77-9F6469CD8DF3} */
#define IID_IHallPlatform_INIT {0x4A59221Du, 0x89DCu, 0x4E2Au, {0x9A, 0x77, 0x9F, 0x64, 0x69, 0xCD, 0x8D, 0xF3}}

/* The contract's version, passed to Initialize and held in every user record. */
#define UC_CONTRACT_VERSION 10

/* Host-to-plug-in commands (first byte of SendData's buffer). */
#define UC_CMD_GAME_DATA 3
#define UC_CMD_VIDEO 4
#define UC_CMD_USER_LIST 9
#define UC_CMD_USER_REMOVED 12
#define UC_CMD_SCORE_REPORT 16
#define UC_CMD_RUSH_LEVEL 23
#define UC_CMD_SYSTEM_NOTICE 25
#define UC_CMD_HALL_VISIBLE 26
/* Plug-in-to-host data (first byte of the host's SendData buffer). */
#define UC_DATA_GAME 3
#define UC_DATA_VIDEO 4
#define UC_DATA_READY 7

#define UC_VIDEO_COMMAND_SIZE 65537
#define UC_MAX_USER_LIST 200
#define UC_SCORE_RECORD_SIZE 40
#define UC_MAX_NOTICE 2049
/* The buffer GetHallPath writes into holds at least this many bytes. */
#define UC_MAX_PATH 260

#pragma pack(push, 1)
/* 198 bytes, little-endian; texts GBK, zero-terminated in their fields. */
typedef struct TPluginUserInfo
{
    uint8_t Chair;           /* 0 */
    uint8_t One;             /* 1: always 1 */
    int64_t UserId;          /* 2 */
    char UserName[20];       /* 10 */
    char NickName[20];       /* 30 */
    uint8_t Value4;          /* 50 */
    uint32_t Value5;         /* 51 */
    uint32_t Level;          /* 55 */
    char LevelTitle[20];     /* 59 */
    uint32_t FaceId;         /* 79 */
    uint32_t Value9;         /* 83 */
    int64_t Experience;      /* 87 */
    uint32_t Value11;        /* 95 */
    int64_t GameBeans;       /* 99 */
    int64_t Coins;           /* 107 */
    int64_t Value14;         /* 115 */
    int64_t Score;           /* 123 */
    uint32_t Wins;           /* 131 */
    uint32_t Losses;         /* 135 */
    uint32_t Draws;          /* 139 */
    uint32_t Escapes;        /* 143 */
    uint32_t Drops;          /* 147 */
    uint8_t VIPLevel;        /* 151 */
    char VIPText[20];        /* 152 */
    uint32_t VIPIconIndex;   /* 172 */
    int64_t VIPValue4;       /* 176 */
    uint8_t VIPExpiry[8];    /* 184: the VIP part's second 64-bit value (a date, bytes as held) */
    uint16_t Zero;           /* 192: always 0 */
    uint32_t Version;        /* 194: always UC_CONTRACT_VERSION */
} TPluginUserInfo;
#pragma pack(pop)

/* Handed by value to Initialize: 20 bytes on every build, five 32-bit
 * fields without padding, so a plug-in built for any word size reads what
 * the host wrote.
 *   offset 0  UserId    address of the user id (record offset 2)
 *   offset 4  NickName  address of the zero-terminated nickname (record
 *                       offset 30)
 *   offset 8  Value9    the record's 32-bit value at offset 83
 *   offset 12 Reserved1 0
 *   offset 16 Reserved2 0
 * Both addresses point into the host's own copy of the user record, which
 * the host keeps below 4 GiB so that they fit in 32 bits; UC_BRIEF_POINTER
 * turns one into a pointer. They stay valid until the plug-in is released.
 * The record is packed: the user id's eight little-endian bytes need not
 * be aligned (copy them out). */
#pragma pack(push, 1)
typedef struct TPluginUserBrief
{
    uint32_t UserId;
    uint32_t NickName;
    uint32_t Value9;
    uint32_t Reserved1;
    uint32_t Reserved2;
} TPluginUserBrief;
#pragma pack(pop)
#define UC_BRIEF_POINTER(Address) ((const void *)(uintptr_t)(Address))

#ifdef __cplusplus
static_assert(sizeof(TPluginUserInfo) == 198, "the user record is 198 bytes on every build");
static_assert(sizeof(TPluginUserBrief) == 20, "the user brief is 20 bytes on every build");
#else
_Static_assert(sizeof(TPluginUserInfo) == 198, "the user record is 198 bytes on every build");
_Static_assert(sizeof(TPluginUserBrief) == 20, "the user brief is 20 bytes on every build");
#endif

typedef struct IUCOpenInterface IUCOpenInterface;
typedef struct IUCOpenInterfaceReq IUCOpenInterfaceReq;
typedef struct IHallPlatform IHallPlatform;

typedef struct IUCOpenInterfaceVtbl
{
    HRESULT (*QueryInterface)(IUCOpenInterface *This, const IID *Iid, void **Object);
    uint32_t (*AddRef)(IUCOpenInterface *This);
    uint32_t (*Release)(IUCOpenInterface *This);
    HRESULT (*GetInfo)(IUCOpenInterface *This, int32_t *Info);                               /* 3 */
    HRESULT (*SetHost)(IUCOpenInterface *This, IUCOpenInterfaceReq *Host);                   /* 4 */
    HRESULT (*Initialize)(IUCOpenInterface *This, int64_t Key, const char *Caption, TPluginUserBrief Brief,
                          int32_t Version);                                                  /* 5 */
    HRESULT (*Reserved6)(IUCOpenInterface *This);                                            /* 6-14: never called */
    HRESULT (*Reserved7)(IUCOpenInterface *This);
    HRESULT (*Reserved8)(IUCOpenInterface *This);
    HRESULT (*Reserved9)(IUCOpenInterface *This);
    HRESULT (*Reserved10)(IUCOpenInterface *This);
    HRESULT (*Reserved11)(IUCOpenInterface *This);
    HRESULT (*Reserved12)(IUCOpenInterface *This);
    HRESULT (*Reserved13)(IUCOpenInterface *This);
    HRESULT (*Reserved14)(IUCOpenInterface *This);
    HRESULT (*SendData)(IUCOpenInterface *This, int32_t Len, const void *Data);             /* 15 */
} IUCOpenInterfaceVtbl;
struct IUCOpenInterface
{
    const IUCOpenInterfaceVtbl *lpVtbl;
};

/* The host's callbacks. Key is the key given to Initialize, Id a user id. */
typedef struct IUCOpenInterfaceReqVtbl
{
    HRESULT (*QueryInterface)(IUCOpenInterfaceReq *This, const IID *Iid, void **Object);
    uint32_t (*AddRef)(IUCOpenInterfaceReq *This);
    uint32_t (*Release)(IUCOpenInterfaceReq *This);
    HRESULT (*Reserved3)(IUCOpenInterfaceReq *This, int32_t A);                                             /* 3 */
    HRESULT (*Reserved4)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A);                                /* 4 */
    HRESULT (*Reserved5)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A, int64_t Id, int32_t B, int32_t C,
                         int32_t D);                                                                        /* 5 */
    HRESULT (*Reserved6)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id, int32_t A);                    /* 6 */
    HRESULT (*Reserved7)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A, int32_t B, int32_t C, int32_t D,
                         int32_t E);                                                                        /* 7 */
    HRESULT (*FilterText)(IUCOpenInterfaceReq *This, int64_t Key, const char *Text, int32_t TextLen, char **OutBuf,
                          int32_t *OutLen);                                                                 /* 8 */
    HRESULT (*Reserved9)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A, int32_t B, int32_t C, int32_t D); /* 9 */
    HRESULT (*Reserved10)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A, int32_t B);                    /* 10 */
    HRESULT (*Reserved11)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id);                              /* 11 */
    HRESULT (*Reserved12)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id);                              /* 12 */
    HRESULT (*Reserved13)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id, int32_t A, int32_t B);        /* 13 */
    HRESULT (*RequestClose)(IUCOpenInterfaceReq *This, int64_t Key);                                        /* 14 */
    HRESULT (*Reserved15)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id);                              /* 15 */
    HRESULT (*GetHallPath)(IUCOpenInterfaceReq *This, int64_t Key, char **Buf);                             /* 16 */
    HRESULT (*GetFaceImageList)(IUCOpenInterfaceReq *This, int64_t Key, uint32_t *Out);                     /* 17 */
    HRESULT (*Reserved18)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id);                              /* 18 */
    HRESULT (*Reserved19)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id, int32_t A);                   /* 19 */
    HRESULT (*Reserved20)(IUCOpenInterfaceReq *This, int64_t Key, int32_t A, int32_t B);                    /* 20 */
    HRESULT (*SendData)(IUCOpenInterfaceReq *This, int64_t Key, int64_t Id, int32_t Len, const void *Buf);  /* 21 */
} IUCOpenInterfaceReqVtbl;
struct IUCOpenInterfaceReq
{
    const IUCOpenInterfaceReqVtbl *lpVtbl;
};

/* Window messages a plug-in window receives (the platform's numbers). */
#define HALL_WM_CREATE 0x0001
#define HALL_WM_DESTROY 0x0002
#define HALL_WM_PAINT 0x000F
#define HALL_WM_CLOSE 0x0010
#define HALL_WM_TIMER 0x0113
#define HALL_WM_LBUTTONDOWN 0x0201
/* Mouse position in L: x in the low 16 bits, y in the high 16 bits (signed). */

/* A plug-in window's procedure: answers 1 when it handled the message, 0
 * to leave it to the host's default (a window's close then destroys it). */
typedef intptr_t (*THallWndProc)(void *User, uintptr_t Wnd, uint32_t Msg, uintptr_t W, intptr_t L);

/* Window and drawing calls. Windows and paint contexts are opaque handles
 * that are never reused; a handle of a window that is gone, or a paint
 * context after EndPaint, is refused with E_INVALIDARG. Colours are
 * 0x00BBGGRR. A plug-in's windows are destroyed by the host, without
 * calling the procedure, when the plug-in is released. */
/* CreateWindow's Width and Height are those of the client area. */
typedef struct IHallPlatformVtbl
{
    HRESULT (*QueryInterface)(IHallPlatform *This, const IID *Iid, void **Object);
    uint32_t (*AddRef)(IHallPlatform *This);
    uint32_t (*Release)(IHallPlatform *This);
    HRESULT (*CreateWindow)(IHallPlatform *This, const char *Caption, int32_t Width, int32_t Height, THallWndProc Proc,
                            void *User, uintptr_t *Wnd);
    HRESULT (*DestroyWindow)(IHallPlatform *This, uintptr_t Wnd);
    HRESULT (*ShowWindow)(IHallPlatform *This, uintptr_t Wnd, int32_t Show);
    HRESULT (*InvalidateWindow)(IHallPlatform *This, uintptr_t Wnd);
    HRESULT (*GetClientSize)(IHallPlatform *This, uintptr_t Wnd, int32_t *Width, int32_t *Height);
    HRESULT (*SetCaption)(IHallPlatform *This, uintptr_t Wnd, const char *Caption);
    HRESULT (*SetTimer)(IHallPlatform *This, uintptr_t Wnd, uint32_t Id, uint32_t Ms);
    HRESULT (*KillTimer)(IHallPlatform *This, uintptr_t Wnd, uint32_t Id);
    HRESULT (*BeginPaint)(IHallPlatform *This, uintptr_t Wnd, uintptr_t *Dc);
    HRESULT (*EndPaint)(IHallPlatform *This, uintptr_t Wnd, uintptr_t Dc);
    HRESULT (*FillRect)(IHallPlatform *This, uintptr_t Dc, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                        uint32_t Color);
    HRESULT (*FrameRect)(IHallPlatform *This, uintptr_t Dc, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                         uint32_t Color);
    HRESULT (*Ellipse)(IHallPlatform *This, uintptr_t Dc, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                       uint32_t Pen, uint32_t Brush);
    HRESULT (*Line)(IHallPlatform *This, uintptr_t Dc, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Color);
    HRESULT (*TextOut)(IHallPlatform *This, uintptr_t Dc, int32_t X, int32_t Y, const char *Text, int32_t Len,
                       uint32_t Color);
    /* An image of an image list handle (GetFaceImageList's), drawn transparent. */
    HRESULT (*DrawImage)(IHallPlatform *This, uintptr_t Dc, uint32_t ImageList, int32_t Index, int32_t X, int32_t Y);
    HRESULT (*GetImageCount)(IHallPlatform *This, uint32_t ImageList, int32_t *Count);
} IHallPlatformVtbl;
struct IHallPlatform
{
    const IHallPlatformVtbl *lpVtbl;
};

#ifdef __cplusplus
} /* extern "C" */
} /* namespace com */
#endif

#endif
