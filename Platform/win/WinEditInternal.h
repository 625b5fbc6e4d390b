// Private to the "Edit" window class's units (WinEdit*.cpp); nothing outside
// them includes it. It holds the state of one edit and the helpers the units
// share. The public face is win/WinEdit.h.
//
//   WinEdit.cpp        the window procedure and the class's registration
//   WinEditLayout.cpp  the state of each edit, text measurement, positions,
//                      the display lines and the scroll state
//   WinEditChange.cpp  changes to the text, the selection, the clipboard and
//                      undo
//   WinEditInput.cpp   keyboard input, word and line moves
//   WinEditPaint.cpp   painting the text and the border
//   WinEditScroll.cpp  scrolling, and selecting with the mouse beyond the
//                      edge
//   WinEditCaret.cpp   the thread's caret
//
// The layout is a list of display lines over the text (one for a
// single-line edit; for a multi-line edit the hard lines split at "\r\n"
// and, when it wraps, further at the width of the format rectangle).
// Positions are byte offsets; every place that moves or cuts at a position
// goes through Snap/NextPos/PrevPos, which know double-byte characters and
// line breaks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/WinEdit.h"
#include "win/WinFont.h"

namespace win::edit {

// Scroll request codes of WM_HSCROLL / WM_VSCROLL / EM_SCROLL.
enum : int {
    ScLineUp = 0,
    ScLineDown = 1,
    ScPageUp = 2,
    ScPageDown = 3,
    ScThumbPosition = 4,
    ScThumbTrack = 5,
    ScTop = 6,
    ScBottom = 7
};

// While the mouse selects beyond the text's edge, the selection grows by a
// timer of this id and period.
constexpr UINT_PTR AutoScrollTimer = 0xED17;
constexpr UINT AutoScrollPeriod = 100;

// An answer to WM_CTLCOLOR* that carries its background colour.
constexpr LRESULT CtlColorHasBrush = 0x01000000;

struct TLine
{
    size_t Start = 0; // first byte
    size_t End = 0;   // one past the last byte shown (a line break is not shown)
};

struct TEditState
{
    HWND Wnd = nullptr;
    std::string Text;
    size_t Anchor = 0; // the fixed end of the selection
    size_t Caret = 0;  // the moving end, where the caret is
    UINT Limit = EditDefaultLimit;
    char PasswordChar = 0;
    bool Modified = false;
    bool Focused = false;
    bool Tracking = false; // selecting with the mouse
    POINT TrackPoint;      // where the pointer was last, while selecting
    bool AutoScrolling = false;
    unsigned char PendingLead = 0;
    // one level of undo: the state before the last change
    bool CanUndo = false;
    std::string UndoText;
    size_t UndoAnchor = 0, UndoCaret = 0;
    bool TypingRun = false; // consecutive typed characters undo as one
    LOGFONTA Font;
    bool HasFont = false;
    TDeviceContext Measure;                           // no surface: measures text with the font
    mutable std::unordered_map<unsigned, int> Widths; // of single characters, for the font
    int LeftMargin = 1, RightMargin = 1;
    RECT Format;
    bool FormatSet = false;
    int XOffset = 0; // pixels scrolled to the left
    int TopLine = 0; // first visible display line
    int PreferredX = -1;
    std::vector<TLine> Lines;
    TEditScrollState Scroll;
    bool InScrollUpdate = false;
};

// The edits of this thread by window.
extern thread_local std::map<HWND, std::unique_ptr<TEditState>> GStates;

// What a replacement of part of the text did.
struct TChangeResult
{
    bool Changed = false;
    bool Truncated = false;
};

// ---------------------------------------------------------------- layout (WinEditLayout.cpp)

TEditState *StateOf(HWND Wnd);
DWORD StyleOf(const TEditState &E);
bool IsMulti(const TEditState &E);
bool IsReadOnly(const TEditState &E);
bool Masked(const TEditState &E);
int LineHeight(const TEditState &E);
int Width(const TEditState &E, std::string_view S);
bool IsBreakAt(std::string_view T, size_t I);
bool IsTrailByte(unsigned char C);
size_t CharLen(std::string_view T, size_t I, bool Multi);
size_t CharLen(const TEditState &E, size_t I);
size_t HardLineStart(const TEditState &E, size_t Pos);
size_t Snap(const TEditState &E, size_t Pos);
size_t NextPos(const TEditState &E, size_t Pos);
size_t PrevPos(const TEditState &E, size_t Pos);
int CharClass(const TEditState &E, size_t Pos);
RECT FormatRect(const TEditState &E);
bool Wraps(const TEditState &E);
std::string ShownOf(const TEditState &E, std::string_view T);
std::string Shown(const TEditState &E, size_t From, size_t To);
int SpanWidth(const TEditState &E, size_t From, size_t To);
void WrapParagraph(TEditState &E, size_t From, size_t To, int Avail);
void Reflow(TEditState &E);
int LineOf(const TEditState &E, size_t Pos);
int VisibleLines(const TEditState &E);
int AlignOffset(const TEditState &E, const TLine &L);
POINT PointOf(const TEditState &E, size_t Pos);
size_t PosInLine(const TEditState &E, int Line, int X);
size_t PosFromPoint(const TEditState &E, int X, int Y);
int MaxLineWidth(const TEditState &E);
void UpdateScrollState(TEditState &E);
void ClampScroll(TEditState &E);
void ScrollToCaret(TEditState &E);

// ---------------------------------------------------------------- changes (WinEditChange.cpp)

void Notify(HWND Wnd, WORD Code);
void Redraw(TEditState &E);
void SyncWindowText(TEditState &E);
std::string ApplyCase(const TEditState &E, std::string S);
size_t FitBytes(const std::string &S, size_t Max);
TChangeResult Replace(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing);
void ReplaceAndNotify(TEditState &E, size_t From, size_t To, std::string Insert, bool CanUndo, bool Typing);
size_t SelMin(const TEditState &E);
size_t SelMax(const TEditState &E);
void SetCaret(TEditState &E, size_t Pos, bool Extend);
void Copy(TEditState &E);
void ClearSel(TEditState &E);
void Cut(TEditState &E);
void Paste(TEditState &E);
bool Undo(TEditState &E);

// ---------------------------------------------------------------- input (WinEditInput.cpp)

bool KeyDown(int Key);
size_t WordLeft(const TEditState &E, size_t Pos);
size_t WordRight(const TEditState &E, size_t Pos);
void SelectWordAt(TEditState &E, size_t Pos);
void VerticalMove(TEditState &E, int Lines, bool Extend);
void OnKeyDown(TEditState &E, int Vk);
void OnChar(TEditState &E, unsigned char C);

// ---------------------------------------------------------------- painting (WinEditPaint.cpp)

void PaintEdit(TEditState &E, HDC Given);
void PaintBorder(HWND Wnd);

// ---------------------------------------------------------------- scrolling (WinEditScroll.cpp)

int ScrollLines(TEditState &E, int Code, int Track);
void ScrollHorz(TEditState &E, int Code, int Track);
void StopTracking(TEditState &E);
bool Beyond(const TEditState &E, POINT P);
void TrackTo(TEditState &E, POINT P);
void AutoScrollStep(TEditState &E);

// ---------------------------------------------------------------- the caret (WinEditCaret.cpp)

// Whether the thread's caret belongs to Wnd.
bool GetCaretOwnerIs(HWND Wnd);

} // namespace win::edit
