// The platform's "Static" window class: text (left, centred, right; word
// wrapped unless SS_LEFTNOWORDWRAP or SS_SIMPLE; "&x" underlines x unless
// SS_NOPREFIX), filled and framed rectangles, etched lines and frames.
// It asks its parent for colours with WM_CTLCOLORSTATIC (see
// win/WinButton.h for the answer and the WM_SETFONT convention).
// Without SS_NOTIFY it is transparent to the mouse; with it, clicks reach
// the parent as STN_CLICKED / STN_DBLCLK.
#pragma once

#include "win/WinUser.h"

namespace win {

constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BLACKRECT = 0x04;
constexpr DWORD SS_GRAYRECT = 0x05;
constexpr DWORD SS_WHITERECT = 0x06;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_GRAYFRAME = 0x08;
constexpr DWORD SS_WHITEFRAME = 0x09;
constexpr DWORD SS_SIMPLE = 0x0B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
constexpr DWORD SS_OWNERDRAW = 0x0D;
constexpr DWORD SS_BITMAP = 0x0E;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;

enum : WORD { STN_CLICKED = 0, STN_DBLCLK = 1, STN_ENABLE = 2, STN_DISABLE = 3 };

// Registers the "Static" class (once per process).
void RegisterStaticClass();

} // namespace win
