// The window half of the platform API: window classes and handles, window
// procedures and subclassing, the per-thread message queue, painting through
// update regions, timers, thread message hooks, focus, activation, capture,
// hit-testing, the move/size loop, system commands and hot keys.
//
// Windows live in our own window system. A top-level window owns a pixel
// surface the size of its window rectangle; its child windows paint into the
// same surface at their place, clipped to what of them is visible. The
// presenter (win/WinPresenter.h) composes the top-level surfaces into the
// screen. Every window belongs to the thread that created it; only that
// thread may call into it, except PostMessage / PostThreadMessage (any
// thread) and SendMessage from another thread, which waits until the owner
// thread's message retrieval has run the call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinShowCmd.h"
#include "win/WinSysInfo.h"
#include "win/WinTypes.h"

namespace win {

// ---------------------------------------------------------------- handles

struct HWND__;
using HWND = HWND__ *; // an id, never an address; never reused
struct HWNDPROC__;
using WNDPROC = HWNDPROC__ *; // an id of a registered procedure
struct HHOOK__;
using HHOOK = HHOOK__ *;
using HCURSOR = int;
using HMENU = UINT_PTR; // child windows: the control id
using HINSTANCE = void *;
using ATOM = WORD;

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);

constexpr WORD LOWORD(UINT_PTR V)
{
    return static_cast<WORD>(V & 0xFFFF);
}
constexpr WORD HIWORD(UINT_PTR V)
{
    return static_cast<WORD>((V >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int Lo, int Hi)
{
    return static_cast<LPARAM>(
        static_cast<int32_t>((static_cast<uint32_t>(Lo) & 0xFFFF) | ((static_cast<uint32_t>(Hi) & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int Lo, int Hi)
{
    return static_cast<WPARAM>(static_cast<uint32_t>(MAKELPARAM(Lo, Hi)));
}
// Signed coordinates packed in an LPARAM.
constexpr int GET_X_LPARAM(LPARAM L)
{
    return static_cast<int16_t>(L & 0xFFFF);
}
constexpr int GET_Y_LPARAM(LPARAM L)
{
    return static_cast<int16_t>((L >> 16) & 0xFFFF);
}
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM W)
{
    return static_cast<int16_t>((W >> 16) & 0xFFFF);
}

// ---------------------------------------------------------------- messages

enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_ENDSESSION = 0x0016,

    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_GETMINMAXINFO = 0x0024,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_NOTIFY = 0x004E,
    WM_CONTEXTMENU = 0x007B,
    WM_STYLECHANGING = 0x007C,
    WM_STYLECHANGED = 0x007D,
    WM_GETICON = 0x007F,
    WM_SETICON = 0x0080,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_GETDLGCODE = 0x0087,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_NCRBUTTONDOWN = 0x00A4,
    WM_NCRBUTTONUP = 0x00A5,
    WM_NCRBUTTONDBLCLK = 0x00A6,
    WM_NCMBUTTONDOWN = 0x00A7,
    WM_NCMBUTTONUP = 0x00A8,
    WM_NCMBUTTONDBLCLK = 0x00A9,
    WM_KEYFIRST = 0x0100,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_DEADCHAR = 0x0103,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_SYSDEADCHAR = 0x0107,
    WM_KEYLAST = 0x0109,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_ENTERIDLE = 0x0121,
    // WM_CTLCOLOR*: wParam the HDC, lParam the control's window. The parent
    // may set the text and background colours in the HDC. A brush of this
    // window system is its colour: an answer with bit 0x01000000 set carries
    // the background colour in its low 24 bits; another non-zero answer means
    // the HDC's background colour; 0 leaves the control's system colours.
    WM_CTLCOLORMSGBOX = 0x0132,
    WM_CTLCOLOREDIT = 0x0133,
    WM_CTLCOLORLISTBOX = 0x0134,
    WM_CTLCOLORBTN = 0x0135,
    WM_CTLCOLORDLG = 0x0136,
    WM_CTLCOLORSCROLLBAR = 0x0137,
    WM_CTLCOLORSTATIC = 0x0138,
    WM_MOUSEFIRST = 0x0200,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELAST = 0x020A,
    WM_PARENTNOTIFY = 0x0210,
    WM_ENTERMENULOOP = 0x0211,
    WM_EXITMENULOOP = 0x0212,
    WM_SIZING = 0x0214,
    WM_CAPTURECHANGED = 0x0215,
    WM_MOVING = 0x0216,
    WM_ENTERSIZEMOVE = 0x0231,
    WM_EXITSIZEMOVE = 0x0232,
    WM_IME_CHAR = 0x0286,
    WM_MOUSEHOVER = 0x02A1,
    WM_MOUSELEAVE = 0x02A3,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_HOTKEY = 0x0312,
    WM_PRINT = 0x0317,
    WM_PRINTCLIENT = 0x0318,
    WM_USER = 0x0400,
    WM_APP = 0x8000
};

// Owner-draw messages of the standard controls
enum : UINT {
    WM_DRAWITEM = 0x002B,
    WM_MEASUREITEM = 0x002C,
    WM_DELETEITEM = 0x002D,
    WM_COMPAREITEM = 0x0039
};

// WM_SETICON / WM_GETICON: which of the window's two icons
enum : WPARAM { ICON_SMALL = 0, ICON_BIG = 1, ICON_SMALL2 = 2 };
// WM_ACTIVATE
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_MOUSEACTIVATE answers
enum : LRESULT { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
// WM_SIZE
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// Mouse key state (wParam of client mouse messages)
enum : WPARAM { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
// WM_GETDLGCODE answers
enum : LRESULT {
    DLGC_WANTARROWS = 0x01,
    DLGC_WANTTAB = 0x02,
    DLGC_WANTALLKEYS = 0x04,
    DLGC_WANTMESSAGE = 0x04,
    DLGC_HASSETSEL = 0x08,
    DLGC_WANTCHARS = 0x80
};

// Non-client hit-test codes
enum : LRESULT {
    HTERROR = -2,
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTGROWBOX = 4,
    HTMENU = 5,
    HTHSCROLL = 6,
    HTVSCROLL = 7,
    HTMINBUTTON = 8,
    HTMAXBUTTON = 9,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTBORDER = 18,
    HTCLOSE = 20
};

// WM_SYSCOMMAND commands (the low four bits carry extra data)
enum : WPARAM {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120
};
// WM_SIZING edges (SC_SIZE + edge)
enum : WPARAM {
    WMSZ_LEFT = 1,
    WMSZ_RIGHT = 2,
    WMSZ_TOP = 3,
    WMSZ_TOPLEFT = 4,
    WMSZ_TOPRIGHT = 5,
    WMSZ_BOTTOM = 6,
    WMSZ_BOTTOMLEFT = 7,
    WMSZ_BOTTOMRIGHT = 8
};

// ---------------------------------------------------------------- styles

enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_TABSTOP = 0x00010000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_GROUP = 0x00020000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_THICKFRAME = 0x00040000,
    WS_SIZEBOX = 0x00040000,
    WS_SYSMENU = 0x00080000,
    WS_HSCROLL = 0x00100000,
    WS_VSCROLL = 0x00200000,
    WS_DLGFRAME = 0x00400000,
    WS_BORDER = 0x00800000,
    WS_CAPTION = 0x00C00000,
    WS_MAXIMIZE = 0x01000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_DISABLED = 0x08000000,
    WS_VISIBLE = 0x10000000,
    WS_MINIMIZE = 0x20000000,
    WS_CHILD = 0x40000000,
    WS_POPUP = 0x80000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000
};
enum : DWORD {
    WS_EX_DLGMODALFRAME = 0x00000001,
    WS_EX_NOPARENTNOTIFY = 0x00000004,
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_CLIENTEDGE = 0x00000200,
    WS_EX_CONTROLPARENT = 0x00010000,
    WS_EX_APPWINDOW = 0x00040000,
    WS_EX_LAYERED = 0x00080000
};
// Class styles
enum : UINT {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_DBLCLKS = 0x0008,
    CS_OWNDC = 0x0020,
    CS_CLASSDC = 0x0040,
    CS_PARENTDC = 0x0080,
    CS_NOCLOSE = 0x0200,
    CS_SAVEBITS = 0x0800,
    CS_GLOBALCLASS = 0x4000
};

// Window-long slots
enum : int {
    GWL_WNDPROC = -4,
    GWL_HINSTANCE = -6,
    GWL_HWNDPARENT = -8,
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
    GWL_USERDATA = -21,
    GWL_ID = -12
};
// Class-long slots
enum : int { GCL_STYLE = -26, GCL_WNDPROC = -24 };

// ShowWindow commands: win/WinShowCmd.h

// SetWindowPos flags
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
    SWP_NOOWNERZORDER = 0x0200,
    SWP_NOSENDCHANGING = 0x0400
};

// RedrawWindow flags
enum : UINT {
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_VALIDATE = 0x0008,
    RDW_NOINTERNALPAINT = 0x0010,
    RDW_NOERASE = 0x0020,
    RDW_NOCHILDREN = 0x0040,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_ERASENOW = 0x0200,
    RDW_FRAME = 0x0400,
    RDW_NOFRAME = 0x0800
};

// PeekMessage flags
enum : UINT { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };

// GetAncestor / GetWindow
enum : UINT { GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3 };
// GW_ENABLEDPOPUP: the top shown, enabled window the window owns (through
// its owners too), null when none: the one that answers while it is blocked.
enum : UINT {
    GW_HWNDFIRST = 0,
    GW_HWNDLAST = 1,
    GW_HWNDNEXT = 2,
    GW_HWNDPREV = 3,
    GW_OWNER = 4,
    GW_CHILD = 5,
    GW_ENABLEDPOPUP = 6
};

// ---------------------------------------------------------------- keys

enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_EXECUTE = 0x2B,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD5 = 0x65,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5
};
// RegisterHotKey modifiers
enum : UINT { MOD_ALT = 0x0001, MOD_CONTROL = 0x0002, MOD_SHIFT = 0x0004, MOD_WIN = 0x0008 };
// lParam bit of key messages: the Alt key is down
constexpr LPARAM KF_ALTDOWN_BIT = 1 << 29;

// ---------------------------------------------------------------- cursors

enum : HCURSOR {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_UPARROW = 32516,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649,
    IDC_APPSTARTING = 32650,
    IDC_HELP = 32651
};
// The shared system cursors are their own handles; LoadCursor(nullptr, Id)
// gives Id for a known id and 0 otherwise.
HCURSOR LoadCursorA(HINSTANCE Instance, HCURSOR Id);
// Cursors of the program's own (the hand cursor of hyperlinks, skins):
// distinct handles above the system ids, for identity only.
HCURSOR CreateCustomCursor();
HCURSOR SetCursor(HCURSOR Cursor); // returns the previous
HCURSOR GetCursor();

// ---------------------------------------------------------------- structures

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

using TWndProcFunction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
using WNDPROC_FN = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA
{
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HCURSOR hCursor = IDC_ARROW;
    // Background: 0 none, else a system colour index + 1 (COLOR_WINDOW + 1),
    // or a solid colour through BackgroundColor.
    int hbrBackground = 0;
    COLORREF BackgroundColor = CLR_INVALID;
    std::string lpszClassName;
};

struct CREATESTRUCTA
{
    void *lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = 0;
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char *lpszName = nullptr;
    const char *lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct WINDOWPOS
{
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

struct NCCALCSIZE_PARAMS
{
    RECT rgrc[3];
    WINDOWPOS *lppos = nullptr;
};

struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct PAINTSTRUCT
{
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

struct CWPSTRUCT
{
    LPARAM lParam = 0;
    WPARAM wParam = 0;
    UINT message = 0;
    HWND hwnd = nullptr;
};
struct CWPRETSTRUCT
{
    LRESULT lResult = 0;
    LPARAM lParam = 0;
    WPARAM wParam = 0;
    UINT message = 0;
    HWND hwnd = nullptr;
};

// Owner-drawn items (WM_MEASUREITEM, WM_DRAWITEM)
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : UINT {
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_CHECKED = 0x0008,
    ODS_FOCUS = 0x0010,
    ODS_DEFAULT = 0x0020,
    ODS_COMBOBOXEDIT = 0x1000
};
struct MEASUREITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    ULONG_PTR itemData = 0;
};
struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    ULONG_PTR itemData = 0;
};

// ---------------------------------------------------------------- procedures

// Registers a procedure and gives its id. Plain functions are registered
// once (the same function gives the same id); object-bound procedures get a
// new id each time and live until FreeObjectInstance.
WNDPROC MakeProcInstance(WNDPROC_FN Function);
WNDPROC MakeObjectInstance(TWndProcFunction Method);
void FreeObjectInstance(WNDPROC Proc);
// Calls a procedure by id (0 for an unknown or freed id).
LRESULT CallWindowProcA(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
LRESULT DefWindowProcA(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
// The id of DefWindowProcA itself.
WNDPROC DefWindowProcInstance();

// ---------------------------------------------------------------- classes and windows

// Registers a class of this process; a second registration of the same
// name (case-insensitive) fails with 0.
ATOM RegisterClassA(const WNDCLASSA *Class);
BOOL UnregisterClassA(const char *ClassName, HINSTANCE Instance);
BOOL GetClassInfoA(HINSTANCE Instance, const char *ClassName, WNDCLASSA *Class);
int GetClassNameA(HWND Wnd, char *Buffer, int MaxCount);
std::string GetClassName(HWND Wnd);
LONG_PTR GetClassLongPtrA(HWND Wnd, int Index);

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
HWND CreateWindowExA(DWORD ExStyle, const char *ClassName, const char *WindowName, DWORD Style, int X, int Y, int Width,
                     int Height, HWND Parent, HMENU Menu, HINSTANCE Instance, void *Param);
BOOL DestroyWindow(HWND Wnd);
BOOL IsWindow(HWND Wnd);
BOOL IsWindowVisible(HWND Wnd); // visible and every ancestor visible
BOOL IsWindowEnabled(HWND Wnd);
BOOL EnableWindow(HWND Wnd, BOOL Enable); // returns whether it was disabled
BOOL IsChild(HWND Parent, HWND Wnd);
BOOL IsIconic(HWND Wnd);
BOOL IsZoomed(HWND Wnd);
HWND GetParent(HWND Wnd); // the parent of a child, else the owner
HWND SetParent(HWND Wnd, HWND NewParent);
HWND GetAncestor(HWND Wnd, UINT Flags);
HWND GetWindow(HWND Wnd, UINT Cmd);
HWND GetTopWindow(HWND Wnd); // the top child (null: the top top-level window)
HWND GetDesktopWindow();
// Top-level windows from top to bottom.
std::vector<HWND> GetTopLevelWindows();
std::vector<HWND> GetChildWindows(HWND Wnd); // direct children, top first
HWND FindWindowA(const char *ClassName, const char *WindowName);

LONG_PTR GetWindowLongPtrA(HWND Wnd, int Index);
LONG_PTR SetWindowLongPtrA(HWND Wnd, int Index, LONG_PTR Value);
inline LONG GetWindowLongA(HWND Wnd, int Index)
{
    return static_cast<LONG>(GetWindowLongPtrA(Wnd, Index));
}
inline LONG SetWindowLongA(HWND Wnd, int Index, LONG Value)
{
    return static_cast<LONG>(SetWindowLongPtrA(Wnd, Index, Value));
}
// Named properties of a window (the class library finds its control here).
BOOL SetPropA(HWND Wnd, const char *Name, void *Data);
void *GetPropA(HWND Wnd, const char *Name);
void *RemovePropA(HWND Wnd, const char *Name);

BOOL SetWindowTextA(HWND Wnd, const char *Text);
int GetWindowTextA(HWND Wnd, char *Buffer, int MaxCount);
int GetWindowTextLengthA(HWND Wnd);
std::string GetWindowText(HWND Wnd);

// Windows put away: hidden with the program's main window by the player
// (the boss key, the tray) to come back with it. A window put away still
// counts as standing for a modal loop, which blocks it as if it were shown.
BOOL SetWindowAway(HWND Wnd, BOOL Away);
BOOL IsWindowAway(HWND Wnd);
// While a thread has a show hold, each of its hidden top-level windows about
// to show asks it first (Activate: whether the show would activate it); a
// true answer keeps the window hidden, as the hold's owner brings it later.
using TShowHold = std::function<bool(HWND Wnd, bool Activate)>;
TShowHold SetShowHold(TShowHold Hold); // returns the hold it replaces
BOOL ShowWindow(HWND Wnd, int Cmd); // returns whether it was visible
BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags);
BOOL MoveWindow(HWND Wnd, int X, int Y, int Width, int Height, BOOL Repaint);
BOOL BringWindowToTop(HWND Wnd);
BOOL GetWindowRect(HWND Wnd, RECT *R); // screen coordinates
BOOL GetClientRect(HWND Wnd, RECT *R); // (0, 0, width, height)
BOOL ClientToScreen(HWND Wnd, POINT *P);
BOOL ScreenToClient(HWND Wnd, POINT *P);
int MapWindowPoints(HWND From, HWND To, POINT *Points, UINT Count);
// Window regions: the window takes the region (null removes it).
int SetWindowRgn(HWND Wnd, HRGN Rgn, BOOL Redraw);
int GetWindowRgn(HWND Wnd, HRGN Rgn); // copies into Rgn; ERROR_REGION when none

// ---------------------------------------------------------------- messages

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);
BOOL PostThreadMessageA(DWORD ThreadId, UINT Msg, WPARAM W, LPARAM L);
void PostQuitMessage(int ExitCode);
BOOL PeekMessageA(MSG *Msg, HWND Wnd, UINT MsgFilterMin, UINT MsgFilterMax, UINT RemoveMsg);
// Waits for a message; 0 on WM_QUIT, else 1.
BOOL GetMessageA(MSG *Msg, HWND Wnd, UINT MsgFilterMin, UINT MsgFilterMax);
// Returns when the queue holds something new (a posted message, input, a
// due timer, a window to paint, a wake-up).
BOOL WaitMessage();
BOOL TranslateMessage(const MSG *Msg);
LRESULT DispatchMessageA(const MSG *Msg);
BOOL InSendMessage();
DWORD GetMessageTime();
// The cursor's screen position when the message being handled was queued:
// x in the low word, y in the high word, each a signed 16-bit value (read
// them with GET_X_LPARAM/GET_Y_LPARAM).
DWORD GetMessagePos();
DWORD GetQueueStatus(UINT Flags);
DWORD GetWindowThreadProcessId(HWND Wnd, DWORD *ProcessId);
// Wakes a thread sleeping in WaitMessage/GetMessage (from any thread).
void WakeThread(DWORD ThreadId);
// Work a thread's message retrieval serves whenever it looks at the queue
// (the class library's synchronised calls). Returns true when it did
// something. One per thread; null removes it.
void SetQueueServiceHook(std::function<bool()> Hook);
// The filter that the window system's own loops (a platform box's) call
// for each message they are about to dispatch (CallMsgFilter; Code: what
// kind of loop): true when it handled the message. The class library's
// key handling (default and cancel buttons, Tab) reaches its windows
// through it while such a loop runs. One per thread; null removes it.
enum : int { MSGF_DIALOGBOX = 0 };
void SetMessageFilterHook(std::function<bool(MSG &Msg, int Code)> Hook);
BOOL CallMsgFilterA(MSG *Msg, int Code);
// An on-screen presenter's share of the calling thread's message retrieval:
// Pump runs whenever the thread looks at its queue (the desktop's input
// becomes queued input), Idle when a look found nothing to give out (the
// screen catches up with the windows). Neither runs inside itself. Nulls
// remove them.
void SetPresenterHooks(std::function<void()> Pump, std::function<void()> Idle);

// ---------------------------------------------------------------- painting

BOOL InvalidateRect(HWND Wnd, const RECT *R, BOOL Erase);
BOOL InvalidateRgn(HWND Wnd, HRGN Rgn, BOOL Erase);
BOOL ValidateRect(HWND Wnd, const RECT *R);
BOOL RedrawWindow(HWND Wnd, const RECT *R, HRGN Rgn, UINT Flags);
BOOL UpdateWindow(HWND Wnd);
BOOL GetUpdateRect(HWND Wnd, RECT *R, BOOL Erase);
int GetUpdateRgn(HWND Wnd, HRGN Rgn, BOOL Erase);
HDC BeginPaint(HWND Wnd, PAINTSTRUCT *Paint);
BOOL EndPaint(HWND Wnd, const PAINTSTRUCT *Paint);
// Device contexts drawing on the window's top-level surface: the client
// area (GetDC), the whole window (GetWindowDC), or the composed screen
// (GetDC(nullptr), a snapshot composed at the call). Free with ReleaseDC.
HDC GetDC(HWND Wnd);
HDC GetWindowDC(HWND Wnd);
int ReleaseDC(HWND Wnd, HDC Dc);
// The surface of a top-level window (its whole window rectangle).
const TSurface *GetWindowSurface(HWND TopLevel);

// ---------------------------------------------------------------- timers

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
UINT_PTR SetTimer(HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc);
BOOL KillTimer(HWND Wnd, UINT_PTR Id);

// ---------------------------------------------------------------- hooks

enum : int { WH_MSGFILTER = -1, WH_GETMESSAGE = 3, WH_CALLWNDPROC = 4, WH_CALLWNDPROCRET = 12 };
enum : int { HC_ACTION = 0 };
using HOOKPROC = LRESULT (*)(int Code, WPARAM W, LPARAM L);
using THookFunction = std::function<LRESULT(int Code, WPARAM W, LPARAM L)>;
// Thread hooks: WH_CALLWNDPROC sees a sent message (CWPSTRUCT) before its
// procedure, WH_CALLWNDPROCRET (CWPRETSTRUCT) after it, WH_GETMESSAGE (MSG)
// each message that GetMessage/PeekMessage gives out. ThreadId 0 means the
// calling thread. The last installed hook runs first; each must call
// CallNextHookEx for the rest of the chain to run.
HHOOK SetWindowsHookExA(int IdHook, HOOKPROC Proc, HINSTANCE Module, DWORD ThreadId);
HHOOK SetWindowsHookFn(int IdHook, THookFunction Proc, DWORD ThreadId = 0);
BOOL UnhookWindowsHookEx(HHOOK Hook);
// Goes on along the chain after the hook that is running (Hook is not used).
LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM W, LPARAM L);
// Shows the calling thread's WH_CALLWNDPROCRET hooks a message that the
// window system reports without calling the window's procedure (a window
// bar that changed: WM_HSCROLL / WM_VSCROLL with SB_ENDSCROLL).
void CallReturnHooks(HWND Wnd, UINT Msg, WPARAM W, LPARAM L, LRESULT Result);

// ---------------------------------------------------------------- focus, activation, capture

HWND SetFocus(HWND Wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND Wnd);
HWND GetActiveWindow();
// Activates Wnd and asks the desktop to bring the program's windows to the
// front, in their order, at the presenter's next turn.
BOOL SetForegroundWindow(HWND Wnd);
// How many times SetForegroundWindow has asked (the presenter's count).
DWORD ForegroundAsks();
HWND GetForegroundWindow();
HWND SetCapture(HWND Wnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---------------------------------------------------------------- pointer and keys

HWND WindowFromPoint(POINT P); // sends WM_NCHITTEST; HTTRANSPARENT falls through
HWND ChildWindowFromPoint(HWND Parent, POINT ClientPoint);
short GetKeyState(int VirtKey);      // as of the last message taken from the queue
short GetAsyncKeyState(int VirtKey); // as of the last input injected
UINT GetDoubleClickTime();
BOOL RegisterHotKey(HWND Wnd, int Id, UINT Modifiers, UINT Vk);
BOOL UnregisterHotKey(HWND Wnd, int Id);
// Where hot keys reach the desktop (win/WinHotKey.h sets it): called after
// the thread's own checks; a false answer to a registration refuses the key.
using THotKeyHook = std::function<bool(HWND Wnd, int Id, UINT Modifiers, UINT Vk, bool Register)>;
void SetHotKeyHook(THotKeyHook Hook);

// ---------------------------------------------------------------- input injection

// Synthetic input, queued as real input is: it goes into the input thread's
// queue in order and is turned into window messages when taken out (hit
// test, capture, focus, double clicks, key state). The input thread is the
// thread that created the first window, unless set.
void SetInputThread(DWORD ThreadId);
enum TMouseButton_ : int { MB_LEFT = 0, MB_RIGHT = 1, MB_MIDDLE = 2 };
void InjectMouseMove(int X, int Y);
void InjectMouseButton(int Button, bool Down, int X, int Y);
void InjectMouseWheel(int Delta, int X, int Y);
void InjectKey(int Vk, bool Down);
// A character typed through an input method: one WM_CHAR (a byte), or two
// for a GBK double-byte character (lead byte first).
void InjectChar(unsigned char Ch);
// The platform's key-event call: a press, or a release with KEYEVENTF_KEYUP,
// of a virtual key, queued as typed input (the scan code and the extra
// information are not used).
enum : DWORD { KEYEVENTF_EXTENDEDKEY = 0x0001, KEYEVENTF_KEYUP = 0x0002 };
void keybd_event(BYTE Vk, BYTE Scan, DWORD Flags, ULONG_PTR ExtraInfo);


// ---------------------------------------------------------------- test support

// Destroys every window of the calling thread and clears its queue, timers,
// hooks, focus, capture and key state (tests run many scenarios per process).
void ResetThreadWindows();
// Number of windows alive (leak checks).
size_t LiveWindowCount();

} // namespace win
