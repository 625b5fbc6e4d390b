// The "ComboBox" window class: a selection field with a list.
//
// Styles: CBS_SIMPLE (an edit field over a list that always shows),
// CBS_DROPDOWN (an edit field and a drop-down list), CBS_DROPDOWNLIST (a
// field showing the selected item and a drop-down list). The edit field is
// a child window of class "Edit" (control id 1001); the drop-down list is a
// popup window of class "ComboLBox" owned by the combo box (a child list
// for CBS_SIMPLE). Items live in the list: the CB_ item messages are the
// list's LB_ messages; CBS_SORT, CBS_OWNERDRAWFIXED / CBS_OWNERDRAWVARIABLE
// (WM_MEASUREITEM / WM_DRAWITEM reach the combo box's parent with
// ODT_COMBOBOX, the combo box's id and window; the field of an owner-drawn
// drop-down list is drawn with ODS_COMBOBOXEDIT) are the list's too.
//
// The drop-down opens on a press on the button (anywhere on a
// CBS_DROPDOWNLIST), on F4 or Alt+Down, or on CB_SHOWDROPDOWN TRUE: the
// parent gets CBN_DROPDOWN, then the list shows below the combo box (above
// it when the screen has no room), as many items high as CB_SETMINVISIBLE
// says (30 by default). While it is open the list follows the pointer; a
// click on an item chooses it, a press outside closes it and keeps the
// earlier choice; Enter chooses, Escape cancels, F4 / Alt+Up closes. A
// choice sends CBN_CLOSEUP, then CBN_SELCHANGE when the selection changed,
// then CBN_SELENDOK; a cancel CBN_CLOSEUP and CBN_SELENDCANCEL. Arrow keys,
// Page Up/Down, Home, End, the wheel and (for CBS_DROPDOWNLIST) typed
// characters move the selection at once, open or closed, with
// CBN_SELCHANGE. The edit field tells CBN_EDITCHANGE / CBN_EDITUPDATE for
// the user's edits (not for text the program or the combo box sets);
// focus changes are CBN_SETFOCUS / CBN_KILLFOCUS (losing the focus closes
// the list). CB_ messages never notify, except CB_SHOWDROPDOWN's
// CBN_DROPDOWN / CBN_CLOSEUP.
//
// Fonts: WM_SETFONT as for "Edit" and "ListBox" (a `const LOGFONTA *`), passed on to both.
#pragma once

#include "win/WinScroll.h"
#include "win/WinUser.h"

namespace win {

// (plain constants: they combine with the WS_ styles)
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;

enum : UINT {
    CB_GETEDITSEL = 0x0140,
    CB_LIMITTEXT = 0x0141,
    CB_SETEDITSEL = 0x0142,
    CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C,
    CB_SELECTSTRING = 0x014D,
    CB_SETCURSEL = 0x014E,
    CB_SHOWDROPDOWN = 0x014F,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_GETDROPPEDCONTROLRECT = 0x0152,
    CB_SETITEMHEIGHT = 0x0153,
    CB_GETITEMHEIGHT = 0x0154,
    CB_SETEXTENDEDUI = 0x0155,
    CB_GETEXTENDEDUI = 0x0156,
    CB_GETDROPPEDSTATE = 0x0157,
    CB_FINDSTRINGEXACT = 0x0158,
    CB_GETTOPINDEX = 0x015B,
    CB_SETTOPINDEX = 0x015C,
    CB_GETDROPPEDWIDTH = 0x015F,
    CB_SETDROPPEDWIDTH = 0x0160,
    CB_GETCOMBOBOXINFO = 0x0164,
    CB_SETMINVISIBLE = 0x1701,
    CB_GETMINVISIBLE = 0x1702
};
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
enum : WORD {
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_EDITUPDATE = 6,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10
};
constexpr int ComboEditId = 1001;

// rcItem (the selection field) and rcButton in the combo box's client
// coordinates; stateButton STATE_SYSTEM_PRESSED while the list is open,
// STATE_SYSTEM_INVISIBLE without a button (CBS_SIMPLE); hwndItem the edit
// field (null for CBS_DROPDOWNLIST).
struct COMBOBOXINFO
{
    DWORD cbSize = sizeof(COMBOBOXINFO);
    RECT rcItem;
    RECT rcButton;
    DWORD stateButton = 0;
    HWND hwndCombo = nullptr;
    HWND hwndItem = nullptr;
    HWND hwndList = nullptr;
};
// The record's size on the 32-bit platform the system was written for
// (callers may set cbSize to it or to sizeof(COMBOBOXINFO)).
constexpr DWORD ComboBoxInfoSize32 = 52;

extern const char *const ComboBoxClassName; // "ComboBox"
// Registers "ComboBox" with "ListBox", "ComboLBox" and "Edit"; again does nothing.
void RegisterComboBoxClass();
BOOL GetComboBoxInfo(HWND Combo, COMBOBOXINFO *Info);

} // namespace win
