// The platform's common dialogs, built as windows of our own: the message
// box (MessageBoxA, and the general form the class library's message
// dialogs use), the file-open dialog (GetOpenFileNameA) and the font dialog
// (ChooseFontA).
//
// Each runs a modal loop on the calling thread: the other windows of the
// thread are disabled, keys are read by the loop first (Tab and Shift+Tab,
// arrows between buttons, Enter for the focused or default button, Escape
// for the cancelling one, a button's "&" letter), everything else is
// dispatched as usual, and WM_QUIT ends the dialog as a cancel and is posted
// again for the loop around it.
//
// Scripting: a test installs a dialog hook; each dialog calls it before it
// shows, with what it is about to show, and takes the hook's answer instead
// of running when the hook returns true. Without a hook the dialog runs and
// is driven by synthetic input; its controls are child windows found with
// GetDlgItem by the ids below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace win {

// ---------------------------------------------------------------- message box

enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_CANCELTRYCONTINUE = 0x0006,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONSTOP = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFBUTTON4 = 0x0300,
    MB_DEFMASK = 0x0F00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_HELP = 0x4000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
    IDHELP = 9,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11
};

// The box with the platform's buttons for Type (Chinese captions, "&"
// letters), its icon and default button. Escape and the close box answer
// IDCANCEL when the box has a Cancel button, IDOK for MB_OK, and do nothing
// otherwise. A null caption shows "错误". Returns the button's ID*.
int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type);

enum TMsgBoxIcon { miNone, miError, miQuestion, miWarning, miInformation };
struct TMsgBoxButton
{
    std::string Caption; // GBK, "&" marks the key letter
    int Result = 0;      // 0: the button does not close the box (help)
};
struct TMsgBoxParams
{
    HWND Owner = nullptr;
    std::string Caption;
    std::string Text;
    TMsgBoxIcon Icon = miNone;
    std::vector<TMsgBoxButton> Buttons;
    int DefaultIndex = 0;                   // the button Enter presses and that has the focus first
    int EscapeResult = 0;                   // what Escape and the close box answer; 0: nothing
    int X = -1, Y = -1;                     // top-left on the screen; -1: centred on the owner or the screen
    std::function<void(int Result)> OnHelp; // a button with result 0 was pressed
};
int ShowMessageBox(const TMsgBoxParams &Params);

// ---------------------------------------------------------------- file-open dialog

enum : DWORD {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_SHOWHELP = 0x00000010,
    OFN_NOVALIDATE = 0x00000100,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_EXTENSIONDIFFERENT = 0x00000400,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_CREATEPROMPT = 0x00002000,
    OFN_NOREADONLYRETURN = 0x00008000,
    OFN_EXPLORER = 0x00080000,
    OFN_ENABLESIZING = 0x00800000,
    OFN_FORCESHOWHIDDEN = 0x10000000
};
struct OPENFILENAMEA
{
    DWORD lStructSize = sizeof(OPENFILENAMEA);
    HWND hwndOwner = nullptr;
    // Pairs of description and patterns ("*.txt;*.log"), each ending in a
    // zero, the list ending in a second zero.
    const char *lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;    // 1-based; 0 counts as 1
    char *lpstrFile = nullptr; // in: the initial name; out: the full path
    DWORD nMaxFile = 0;
    const char *lpstrInitialDir = nullptr;
    const char *lpstrTitle = nullptr; // null: "打开"
    DWORD Flags = 0;
    WORD nFileOffset = 0;    // out: where the name starts in lpstrFile
    WORD nFileExtension = 0; // out: where the extension starts (0: none)
    const char *lpstrDefExt = nullptr;
};
// True when the user chose a file; false on cancel or on an error
// (CommDlgExtendedError tells which).
BOOL GetOpenFileNameA(OPENFILENAMEA *Ofn);
enum : DWORD { CDERR_INITIALIZATION = 0x0002, FNERR_BUFFERTOOSMALL = 0x3003 };
DWORD CommDlgExtendedError();

// ---------------------------------------------------------------- font dialog

enum : DWORD {
    CF_SCREENFONTS = 0x00000001,
    CF_INITTOLOGFONTSTRUCT = 0x00000040,
    CF_EFFECTS = 0x00000100,
    CF_LIMITSIZE = 0x00002000,
    CF_FORCEFONTEXIST = 0x00010000
};
struct CHOOSEFONTA
{
    DWORD lStructSize = sizeof(CHOOSEFONTA);
    HWND hwndOwner = nullptr;
    LOGFONTA *lpLogFont = nullptr; // in with CF_INITTOLOGFONTSTRUCT; out always
    int iPointSize = 0;            // out: tenths of a point
    DWORD Flags = 0;
    COLORREF rgbColors = 0;         // with CF_EFFECTS
    int nSizeMin = 0, nSizeMax = 0; // points, with CF_LIMITSIZE
};
BOOL ChooseFontA(CHOOSEFONTA *Cf);
// The face names the font dialog offers (GBK).
std::vector<std::string> DialogFontFaces();

// ---------------------------------------------------------------- control ids

enum : int {
    IDC_FILE_LIST = 0x0460,   // files and folders of the current folder
    IDC_FILE_TYPES = 0x0470,  // the filter list
    IDC_FILE_NAME = 0x0480,   // the file name line
    IDC_FONT_FACES = 0x0470,  // the face list
    IDC_FONT_STYLES = 0x0471, // regular, italic, bold, bold italic
    IDC_FONT_SIZES = 0x0472,
    IDC_FONT_STRIKEOUT = 0x0410,
    IDC_FONT_UNDERLINE = 0x0411
};
HWND GetDlgItem(HWND Dialog, int Id);
int GetDlgCtrlID(HWND Wnd);
// The dialog of this thread that runs now (innermost), null when none.
HWND GetActiveDialog();
// The dialog's list controls: items, selection, an item's screen rectangle
// (scrolled into view first).
std::vector<std::string> DlgListItems(HWND List);
int DlgListSelection(HWND List);
BOOL DlgListItemRect(HWND List, int Index, RECT *Screen);
// The check state of a dialog check box.
BOOL DlgIsChecked(HWND Check);

// ---------------------------------------------------------------- scripting

enum TDialogKind { dkMessageBox, dkOpenFile, dkFont };
struct TDialogScript
{
    TDialogKind Kind = dkMessageBox;
    // what the dialog is about to show
    std::string Caption;
    std::string Text;                   // message box text
    std::vector<TMsgBoxButton> Buttons; // message box buttons
    std::string Directory;              // file dialog: the folder shown
    std::vector<std::string> Filters;   // file dialog: "description|patterns"
    std::string Error;                  // set when the previous answer was refused and why
    // the answer (in: the dialog's initial values)
    int Result = 0;       // message box: a button result; file and font: IDOK or IDCANCEL
    std::string FileName; // file dialog: as typed in the name line
    int FilterIndex = 1;  // file dialog
    LOGFONTA Font;        // font dialog
    int PointSize = 0;    // font dialog: points (the face's height follows from it)
    COLORREF Color = 0;   // font dialog
};
// Returns true when it answered (the dialog then does not show).
using TDialogHook = std::function<bool(TDialogScript &Script)>;
void SetDialogHook(TDialogHook Hook);

// ---------------------------------------------------------------- modal owners

// The window a modal window about to show blocks, which it is to stay above
// (its owner while it is modal, so the desktop keeps it over that window):
// Preferred's top-level window when it is shown, else the active window,
// else the top shown window of the thread; never Modal itself nor a window
// that Modal owns. nullptr when there is none.
HWND ModalOwnerFor(HWND Modal, HWND Preferred);

// Lends Owner to the window of a modal loop (a form's or a dialog's) for the
// time of the loop: Owner owns Modal, but when Owner is destroyed meanwhile,
// Modal goes to Owner's own owner instead of being destroyed with it, so the
// loop goes on and answers with the player's choice. EndModalOwnerLoan ends
// the loan and gives Modal the owner it is to keep (OwnOwner, null for none).
void LendModalOwner(HWND Modal, HWND Owner);
void EndModalOwnerLoan(HWND Modal, HWND OwnOwner);

// A modal loop lowers the stay-on-top windows among the windows it blocked
// (Blocked) out of the top band for its time: they would stand above its
// window in the window order while the desktop shows that activated window
// on top, and the player's clicks on it would land on them. Returns those
// lowered; RaiseStayOnTop puts them back on top once the loop is done.
std::vector<HWND> LowerStayOnTop(const std::vector<HWND> &Blocked);
void RaiseStayOnTop(const std::vector<HWND> &Lowered);

} // namespace win
