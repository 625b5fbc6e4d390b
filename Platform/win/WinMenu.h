// Menus of the window system: menu handles holding items (text, command id,
// state, sub-menu, item data, an optional picture), the window's system
// menu, and the modal tracking of a popup menu (TrackPopupMenu).
//
// Menu handles share the HMENU type with child-window ids; they are drawn
// from a range of their own and never reused while the process runs.
//
// TrackPopupMenu runs its own message loop on the calling thread: each open
// level is a top-level window of class "#32768" that a click does not
// activate (a menu opened while the program has no active window, a tray
// icon's, has its first level active until it ends, so that the keys reach
// it); the loop holds the mouse capture, reads the mouse and the keyboard
// itself and dispatches every other message (timers, paints,
// posted calls) as usual. It ends on a choice, on Escape at the first
// level, on a click outside the menu, on a loss of the capture, on EndMenu
// and on WM_QUIT (which it posts again for the loop around it).
#pragma once

#include <string>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace win {

// Item flags of AppendMenu / InsertMenu / ModifyMenu / GetMenuState.
enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_BYPOSITION = 0x0400,
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_BITMAP = 0x0004,
    MF_UNCHECKED = 0x0000,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_MENUBARBREAK = 0x0020,
    MF_MENUBREAK = 0x0040,
    MF_UNHILITE = 0x0000,
    MF_HILITE = 0x0080,
    MF_OWNERDRAW = 0x0100,
    MF_SEPARATOR = 0x0800,
    MF_DEFAULT = 0x1000,
    MF_RIGHTJUSTIFY = 0x4000
};
// Types and states of MENUITEMINFO.
enum : UINT {
    MFT_STRING = 0x0000,
    MFT_BITMAP = 0x0004,
    MFT_MENUBARBREAK = 0x0020,
    MFT_MENUBREAK = 0x0040,
    MFT_OWNERDRAW = 0x0100,
    MFT_RADIOCHECK = 0x0200,
    MFT_SEPARATOR = 0x0800,
    MFT_RIGHTORDER = 0x2000,
    MFT_RIGHTJUSTIFY = 0x4000
};
enum : UINT {
    MFS_ENABLED = 0x0000,
    MFS_UNCHECKED = 0x0000,
    MFS_UNHILITE = 0x0000,
    MFS_GRAYED = 0x0003,
    MFS_DISABLED = 0x0003,
    MFS_CHECKED = 0x0008,
    MFS_HILITE = 0x0080,
    MFS_DEFAULT = 0x1000
};
enum : UINT {
    MIIM_STATE = 0x0001,
    MIIM_ID = 0x0002,
    MIIM_SUBMENU = 0x0004,
    MIIM_CHECKMARKS = 0x0008,
    MIIM_TYPE = 0x0010,
    MIIM_DATA = 0x0020,
    MIIM_STRING = 0x0040,
    MIIM_BITMAP = 0x0080,
    MIIM_FTYPE = 0x0100
};
// TrackPopupMenu flags.
enum : UINT {
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_LEFTALIGN = 0x0000,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_TOPALIGN = 0x0000,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_HORIZONTAL = 0x0000,
    TPM_VERTICAL = 0x0040,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
    TPM_RECURSE = 0x0001
};
// WM_MENUSELECT closing value of the high word.
constexpr UINT MENU_CLOSED = 0xFFFF;

// The picture of an item: a surface the caller keeps alive while the menu
// holds it (pixels equal to its bottom-left pixel are transparent).
using HBITMAP = const TSurface *;

struct MENUITEMINFOA
{
    UINT cbSize = sizeof(MENUITEMINFOA);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = 0;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    ULONG_PTR dwItemData = 0;
    char *dwTypeData = nullptr; // in: the text; out: a buffer of cch bytes
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};

struct TPMPARAMS
{
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude; // screen rectangle the menu must not cover
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Frees the menu and the sub-menus it holds.
BOOL DestroyMenu(HMENU Menu);
BOOL IsMenu(HMENU Menu);
// Item text: GBK; "&x" marks the mnemonic, a tab separates the shortcut text.
BOOL AppendMenuA(HMENU Menu, UINT Flags, UINT_PTR IdOrSub, const char *Text);
BOOL InsertMenuA(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrSub, const char *Text);
BOOL ModifyMenuA(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrSub, const char *Text);
BOOL InsertMenuItemA(HMENU Menu, UINT Item, BOOL ByPosition, const MENUITEMINFOA *Info);
BOOL SetMenuItemInfoA(HMENU Menu, UINT Item, BOOL ByPosition, const MENUITEMINFOA *Info);
BOOL GetMenuItemInfoA(HMENU Menu, UINT Item, BOOL ByPosition, MENUITEMINFOA *Info);
// RemoveMenu keeps a removed sub-menu alive, DeleteMenu frees it.
BOOL RemoveMenu(HMENU Menu, UINT Position, UINT Flags);
BOOL DeleteMenu(HMENU Menu, UINT Position, UINT Flags);
int GetMenuItemCount(HMENU Menu);             // -1 for a handle that is no menu
UINT GetMenuItemID(HMENU Menu, int Position); // 0xFFFFFFFF for a sub-menu or a bad position
HMENU GetSubMenu(HMENU Menu, int Position);
// Copies at most MaxCount - 1 bytes (never half a double-byte character)
// and a terminating zero; returns the bytes copied. A null buffer gives the
// length of the text.
int GetMenuStringA(HMENU Menu, UINT Item, char *Buffer, int MaxCount, UINT Flags);
UINT GetMenuState(HMENU Menu, UINT Item, UINT Flags);   // 0xFFFFFFFF when absent
DWORD CheckMenuItem(HMENU Menu, UINT Item, UINT Check); // previous state or -1
BOOL CheckMenuRadioItem(HMENU Menu, UINT First, UINT Last, UINT Check, UINT Flags);
BOOL EnableMenuItem(HMENU Menu, UINT Item, UINT Enable); // previous state or -1
BOOL SetMenuDefaultItem(HMENU Menu, UINT Item, UINT ByPosition);
UINT GetMenuDefaultItem(HMENU Menu, UINT ByPosition, UINT Flags);

// The window's system menu (restore, move, size, minimise, maximise, a
// separator and close, commands SC_*), made on first request; Revert TRUE
// throws the window's copy away and gives null.
HMENU GetSystemMenu(HWND Wnd, BOOL Revert);

// Shows the menu at the screen point (X, Y) and tracks it. With
// TPM_RETURNCMD it returns the command chosen (0 for none); otherwise it
// posts WM_COMMAND with the command to Owner and returns whether an item
// was chosen. Owner receives WM_ENTERMENULOOP, WM_INITMENUPOPUP for each
// level that opens, WM_MENUSELECT and WM_EXITMENULOOP unless TPM_NONOTIFY.
BOOL TrackPopupMenu(HMENU Menu, UINT Flags, int X, int Y, int Reserved, HWND Owner, const RECT *Reserved2);
BOOL TrackPopupMenuEx(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, const TPMPARAMS *Params);
// Ends the menu being tracked on this thread (no choice).
BOOL EndMenu();
// The windows of the levels now open, first level first (tests and the
// menu bar read them).
std::vector<HWND> GetOpenMenuWindows();
// Index of the highlighted item of an open level's window (-1 none).
int GetMenuWindowSelection(HWND MenuWnd);
// Screen rectangle of item Position in an open level's window.
BOOL GetMenuWindowItemRect(HWND MenuWnd, int Position, RECT *R);

// Tracking from a menu bar: the bar's item rectangles (screen) and the one
// this popup drops from. The popup ends with Navigate -1 / +1 when Left or
// Right leaves it towards a neighbour, or with HotItem set when the mouse
// moves onto another bar item; a click on the current bar item closes it.
struct TMenuBarTrack
{
    std::vector<RECT> Items;
    int Current = -1;
    int Navigate = 0;
    int HotItem = -1;
    bool SelectFirst = false; // keyboard opening: the first item is highlighted
};
UINT TrackPopupMenuFromBar(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, TMenuBarTrack *Bar);

// Metrics and drawing shared by menu popups and menu bars.
LOGFONTA MenuFont(bool Bold = false);
// Destroys every menu of the process (tests).
void ResetMenus();
size_t LiveMenuCount();

} // namespace win
