// The headless presenter: composes the top-level windows into a screen
// surface (bottom of the z-order first, each clipped to its window region;
// hidden and minimised windows are not shown), takes screenshots of the
// screen or of one window as PNG files, and feeds synthetic input through
// the same queue as real input (see the Inject* calls in win/WinUser.h).
#pragma once

#include <string>
#include <vector>

#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace win {

// The screen: the bounding box of the monitors, desktop colour
// (COLOR_BACKGROUND) where no window is, alpha 255 everywhere.
void ComposeScreen(TSurface &Screen);
// The pixels of a window as the screen shows them without the windows in
// front of it: its top-level surface, cut to the window's rectangle.
bool CaptureWindow(HWND Wnd, TSurface &Image);

// PNG (8-bit RGB, no alpha) of a surface; written without an outside library.
std::vector<uint8_t> EncodePng(const TSurface &Image);
bool SavePng(const std::string &FileName, const TSurface &Image);
// Screenshot of the screen (Wnd null) or of one window.
bool SaveScreenshot(const std::string &FileName, HWND Wnd = nullptr);

// Synthetic input helpers built on the Inject* calls.
void InputClick(int X, int Y, int Button = MB_LEFT);
void InputDoubleClick(int X, int Y);
void InputDrag(int FromX, int FromY, int ToX, int ToY, int Steps = 4);
void InputKeyPress(int Vk); // down and up
void InputShortCut(int Vk, bool Shift, bool Ctrl, bool Alt);
// Text in GBK: ASCII letters, digits and common signs as key strokes,
// double-byte characters as two WM_CHAR messages (lead byte first).
void InputText(const std::string &Gbk);

} // namespace win
