// The "ListBox" window class: a list of GBK strings with item data, single,
// multiple (LBS_MULTIPLESEL) or extended (LBS_EXTENDEDSEL) selection,
// sorted insertion (LBS_SORT), owner-drawn items of one height
// (LBS_OWNERDRAWFIXED) or of their own heights (LBS_OWNERDRAWVARIABLE,
// asked with WM_MEASUREITEM when an item is added), a vertical window scroll
// bar (WS_VSCROLL) that follows the top item, the wheel, the keyboard with
// type-ahead search, and the LB_* messages. With LBS_NOTIFY the parent gets
// WM_COMMAND with LBN_SELCHANGE when the user changes the selection (never
// for LB_* messages), LBN_DBLCLK, LBN_SETFOCUS and LBN_KILLFOCUS.
//
// "ComboLBox" is the same list as the drop-down of a combo box (see
// win/WinComboBox.h): it follows the pointer while the mouse is captured
// and tells its combo box when an item is clicked or the list is dismissed.
//
// Fonts: WM_SETFONT takes a pointer to a LOGFONTA in wParam (copied; null
// for the default font); WM_GETFONT answers a pointer to the copy (0 for
// the default font). Item heights follow the font's cell height unless set.
// Text comparisons (sorting, searching) ignore letter case by the system
// code page's rules and never split a double-byte character.
#pragma once

#include "win/WinUser.h"

namespace win {

// (plain constants: they combine with the WS_ styles)
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_COMBOBOX = 0x8000;

enum : UINT {
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_SELITEMRANGEEX = 0x0183,
    LB_RESETCONTENT = 0x0184,
    LB_SETSEL = 0x0185,
    LB_SETCURSEL = 0x0186,
    LB_GETSEL = 0x0187,
    LB_GETCURSEL = 0x0188,
    LB_GETTEXT = 0x0189,
    LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B,
    LB_SELECTSTRING = 0x018C,
    LB_GETTOPINDEX = 0x018E,
    LB_FINDSTRING = 0x018F,
    LB_GETSELCOUNT = 0x0190,
    LB_GETSELITEMS = 0x0191,
    LB_SETTOPINDEX = 0x0197,
    LB_GETITEMRECT = 0x0198,
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,
    LB_SELITEMRANGE = 0x019B,
    LB_SETANCHORINDEX = 0x019C,
    LB_GETANCHORINDEX = 0x019D,
    LB_SETCARETINDEX = 0x019E,
    LB_GETCARETINDEX = 0x019F,
    LB_SETITEMHEIGHT = 0x01A0,
    LB_GETITEMHEIGHT = 0x01A1,
    LB_FINDSTRINGEXACT = 0x01A2,
    LB_ITEMFROMPOINT = 0x01A9,
    // between a combo box and its drop-down list
    LBCB_STARTTRACK = 0x01AE,
    LBCB_ENDTRACK = 0x01AF
};
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
enum : WORD { LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5 };

extern const char *const ListBoxClassName;   // "ListBox"
extern const char *const ComboLBoxClassName; // "ComboLBox"
// Registers both classes; again does nothing.
void RegisterListBoxClass();

// The background colour of a non-zero WM_CTLCOLOR* answer: a brush (bit
// 0x01000000 set, the colour in the low 24 bits) or the context's
// background colour (Context).
constexpr COLORREF CtlColorBack(LRESULT Answer, COLORREF Context)
{
    return (Answer & 0x01000000) ? static_cast<COLORREF>(Answer & 0xFFFFFF) : Context;
}

// Drop-down protocol (ComboLBox to its combo box, the popup's owner):
// LBCB_ENDTRACK with wParam TRUE when an item was clicked (the list's
// selection is the choice), FALSE when the list was dismissed by a press
// outside it (lParam: the screen point of that press).

} // namespace win
