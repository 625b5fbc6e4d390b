// The demo card game's class id and its inspection interface: what the
// game received from the host, and actions a player would take in its
// window, for the host's tests and a screenshot tool. The game itself is
// reached only through the plug-in contract.
#pragma once

#include "ZuUCOpenInterface_TLB.h"

#define DEMO_GAME_CLSID_TEXT "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}"
/* {F906C196-CED4-4B31-8032-885A3AA072F2} */
#define IID_IDemoGameInspect_INIT {0xF906C196u, 0xCED4u, 0x4B31u, {0x80, 0x32, 0x88, 0x5A, 0x3A, 0xA0, 0x72, 0xF2}}

#ifdef __cplusplus
namespace com {
extern "C" {
#endif

/* Actions of Act (what a player's clicks in the game window do). */
enum
{
    DEMO_ACT_READY = 1,       /* data 7 */
    DEMO_ACT_DRAW = 2,        /* game data 'P': draws this round's card */
    DEMO_ACT_BROADCAST = 3,   /* game data 'B' with the text */
    DEMO_ACT_PASSWORD = 4,    /* game data kind 5 with the text as password */
    DEMO_ACT_KICK = 5,        /* game data kind 6 for the user id in Arg */
    DEMO_ACT_VIP = 6,         /* game data kind 7 */
    DEMO_ACT_BROWSE = 7,      /* game data kind 8 for the user id in Arg */
    DEMO_ACT_VIDEO = 8,       /* video chunk of Arg bytes (byte 5 = 1, byte 12 = 1) */
    DEMO_ACT_FILTER = 9,      /* FilterText of the text; the result is kept */
    DEMO_ACT_HALL_PATH = 10,  /* GetHallPath; the result is kept */
    DEMO_ACT_FACE_LIST = 11,  /* GetFaceImageList; the handle is kept */
    DEMO_ACT_CLOSE = 12,      /* RequestClose (as the window's close box) */
    DEMO_ACT_PAINT = 13,      /* repaints its window now */
    DEMO_ACT_AGAIN = 14       /* after a game: ready for the next (game data 'R'); it begins on 'S' */
};

typedef struct IDemoGameInspect IDemoGameInspect;
typedef struct IDemoGameInspectVtbl
{
    HRESULT (*QueryInterface)(IDemoGameInspect *This, const IID *Iid, void **Object);
    uint32_t (*AddRef)(IDemoGameInspect *This);
    uint32_t (*Release)(IDemoGameInspect *This);
    /* Does an action; Text/Arg as the action says; answers the host's result. */
    HRESULT (*Act)(IDemoGameInspect *This, int32_t Action, const char *Text, int32_t Arg);
    /* The Index-th command the host sent (bytes, length in *Len, at most Size copied). */
    HRESULT (*GetReceived)(IDemoGameInspect *This, int32_t Index, uint8_t *Buf, int32_t Size, int32_t *Len);
    HRESULT (*GetReceivedCount)(IDemoGameInspect *This, int32_t *Count);
    /* Named values of the game ("Key", "Version", "Players", "Round", "Winner",
     * "Cards" (the card each player shows), "Calls", "Filtered", "HallPath", "FaceList", "Notice", "HallVisible",
     * "Waiting" (1 between Again and the next game's start), ...) as text. */
    HRESULT (*GetValue)(IDemoGameInspect *This, const char *Name, char *Buf, int32_t Size);
    /* The game's window (the platform handle), 0 when none. */
    HRESULT (*GetWindow)(IDemoGameInspect *This, uintptr_t *Wnd);
} IDemoGameInspectVtbl;
struct IDemoGameInspect
{
    const IDemoGameInspectVtbl *lpVtbl;
};

#ifdef __cplusplus
} /* extern "C" */
} /* namespace com */
#endif
