// The platform's "Button" window class: push buttons (BS_PUSHBUTTON,
// BS_DEFPUSHBUTTON), check boxes (two and three states, manual or
// automatic), radio buttons (manual or automatic, grouped among the
// siblings from one WS_GROUP window to the next) and group boxes; driven by
// the BM_* messages, telling the parent through WM_COMMAND with the BN_*
// code in the high word of wParam and the button's window in lParam.
//
// Look: the classic plain one, in system colours. Before painting, a button
// asks its parent for colours with WM_CTLCOLORBTN (push buttons) or
// WM_CTLCOLORSTATIC (the others), wParam the device context (text and
// background colours already set to the defaults), lParam the button; the
// answer gives the background as win/WinUser.h describes for WM_CTLCOLOR*.
//
// Fonts: WM_SETFONT takes a pointer to a LOGFONTA in wParam (copied; null
// returns to the default font), redrawing when lParam is TRUE; WM_GETFONT
// answers a pointer to the window's copy, or 0 for the default font.
#pragma once

#include "win/WinUser.h"

namespace win {

// Button styles (the low four bits are the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_USERBUTTON = 0x0008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_PUSHBOX = 0x000A;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020;
constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;

// Button messages.
enum : UINT {
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_GETSTATE = 0x00F2,
    BM_SETSTATE = 0x00F3,
    BM_SETSTYLE = 0x00F4,
    BM_CLICK = 0x00F5
};
// Check and push states (BM_GETCHECK, BM_SETCHECK, BM_GETSTATE).
enum : LRESULT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };

// Notification codes (high word of WM_COMMAND's wParam). BN_SETFOCUS,
// BN_KILLFOCUS, BN_HILITE and BN_UNHILITE come only with BS_NOTIFY.
enum : WORD {
    BN_CLICKED = 0,
    BN_PAINT = 1,
    BN_HILITE = 2,
    BN_PUSHED = 2,
    BN_UNHILITE = 3,
    BN_UNPUSHED = 3,
    BN_DISABLE = 4,
    BN_DOUBLECLICKED = 5,
    BN_DBLCLK = 5,
    BN_SETFOCUS = 6,
    BN_KILLFOCUS = 7
};

// WM_GETDLGCODE answers of the button and static classes.
enum : LRESULT {
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_RADIOBUTTON = 0x0040,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000
};

// Registers the "Button" class (once per process; later calls do nothing).
void RegisterButtonClass();

// The dialog order of a parent's children: creation order, which is the
// bottom of the z-order first in this window system.
std::vector<HWND> DialogOrder(HWND Parent);
// The previous or next enabled, visible window of Wnd's group (the siblings
// from a WS_GROUP window up to the next one), wrapping inside the group;
// Wnd itself when it is alone.
HWND GetNextDlgGroupItem(HWND Parent, HWND Wnd, BOOL Previous);

} // namespace win
