// The platform's "Edit" window class: a single-line or multi-line text box
// driven entirely by messages (EM_*, WM_SETTEXT, WM_CHAR, WM_CUT ...) that
// tells its parent about changes through WM_COMMAND (EN_* in the high word,
// the control id in the low word, the edit window in lParam).
//
// Text is GBK bytes and every position is a byte offset, as the platform's
// ANSI edit counts: a double-byte character is two positions, a line break
// of a multi-line edit ("\r\n") is two. The caret, the selection, deletion
// and the length limit never split a double-byte character or a line break.
// The look is plain: the window's colours (or what the parent answers to
// WM_CTLCOLOREDIT / WM_CTLCOLORSTATIC), the selection in the highlight
// colours (without the focus only with ES_NOHIDESEL), the thread's caret
// (below) while the edit has the focus and the caret is shown, a sunken
// edge for WS_EX_CLIENTEDGE and a line for WS_BORDER in the non-client area.
// A multi-line edit wraps its lines at the width unless it scrolls
// sideways (ES_AUTOHSCROLL or WS_HSCROLL).
//
// Fonts: WM_SETFONT takes a `const LOGFONTA *` (null: the default font) and
// copies it; WM_GETFONT answers a pointer to the edit's own copy (0 for the
// default font), valid until the next WM_SETFONT or the window's end.
#pragma once

#include <string>

#include "win/WinUser.h"

namespace win {

// Edit styles (the low word of the window style).
enum : DWORD {
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008,
    ES_LOWERCASE = 0x0010,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_NOHIDESEL = 0x0100,
    ES_OEMCONVERT = 0x0400,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000
};

// Edit messages.
enum : UINT {
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_GETRECT = 0x00B2,
    EM_SETRECT = 0x00B3,
    EM_SETRECTNP = 0x00B4,
    EM_SCROLL = 0x00B5,
    EM_LINESCROLL = 0x00B6,
    EM_SCROLLCARET = 0x00B7,
    EM_GETMODIFY = 0x00B8,
    EM_SETMODIFY = 0x00B9,
    EM_GETLINECOUNT = 0x00BA,
    EM_LINEINDEX = 0x00BB,
    EM_LINELENGTH = 0x00C1,
    EM_REPLACESEL = 0x00C2,
    EM_GETLINE = 0x00C4,
    EM_LIMITTEXT = 0x00C5,
    EM_SETLIMITTEXT = 0x00C5,
    EM_CANUNDO = 0x00C6,
    EM_UNDO = 0x00C7,
    EM_LINEFROMCHAR = 0x00C9,
    EM_SETPASSWORDCHAR = 0x00CC,
    EM_EMPTYUNDOBUFFER = 0x00CD,
    EM_GETFIRSTVISIBLELINE = 0x00CE,
    EM_SETREADONLY = 0x00CF,
    EM_GETPASSWORDCHAR = 0x00D2,
    EM_SETMARGINS = 0x00D3,
    EM_GETMARGINS = 0x00D4,
    EM_GETLIMITTEXT = 0x00D5,
    EM_POSFROMCHAR = 0x00D6,
    EM_CHARFROMPOS = 0x00D7
};

// Notifications (the high word of WM_COMMAND's wParam).
enum : WORD {
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_UPDATE = 0x0400,
    EN_ERRSPACE = 0x0500,
    EN_MAXTEXT = 0x0501,
    EN_HSCROLL = 0x0601,
    EN_VSCROLL = 0x0602
};

// EM_SETMARGINS flags.
enum : WPARAM { EC_LEFTMARGIN = 0x0001, EC_RIGHTMARGIN = 0x0002, EC_USEFONTINFO = 0xFFFF };

// Clipboard format of EM/WM clipboard operations: see win/WinClipboard.h.

// The limit before EM_LIMITTEXT, and what EM_LIMITTEXT 0 sets.
constexpr UINT EditDefaultLimit = 30000;
constexpr UINT EditSingleLineMaxLimit = 0x7FFFFFFE;
constexpr UINT EditMultiLineMaxLimit = 0xFFFFFFFF;

// Registers the "Edit" class for the process (once; later calls do nothing).
// Call before creating an "Edit" window.
void RegisterEditClass();

// The vertical scroll state a multi-line edit keeps for its window scroll
// bar (range in lines, page = visible lines, position = first visible line),
// and the horizontal one in pixels. Valid while the window lives.
struct TEditScrollState
{
    int VMax = 0, VPage = 0, VPos = 0;
    int HMax = 0, HPage = 0, HPos = 0;
};
bool GetEditScrollState(HWND Edit, TEditScrollState &State);

// ---------------------------------------------------------------- the caret

// One caret per thread, owned by a window (the focused edit makes one).
// It starts hidden; HideCaret and ShowCaret count (a menu's tracking loop
// hides it with HideCaret(nullptr) and shows it again after). Its owner
// draws it while it is shown; hiding, showing and moving it repaint the
// owner. Only solid carets: Bitmap must be null.
BOOL CreateCaret(HWND Wnd, void *Bitmap, int Width, int Height);
BOOL DestroyCaret();      // the calling thread's caret
BOOL ShowCaret(HWND Wnd); // Wnd null: the caret of the calling thread
BOOL HideCaret(HWND Wnd);
BOOL SetCaretPos(int X, int Y); // client coordinates of the owner
BOOL GetCaretPos(POINT *Point);
UINT GetCaretBlinkTime();
// Whether the thread's caret belongs to Wnd and is shown, and where.
bool CaretShownIn(HWND Wnd, RECT *Rect = nullptr);

} // namespace win
