// The on-screen presenter: shows the window system on a real desktop through
// SDL2 on X11 (which also serves Wayland desktops through XWayland).
//
// Each visible top-level window of the thread that started it gets one
// borderless desktop window, kept in step when that thread's message
// retrieval finds its queue empty: position, size, stacking order, shown,
// hidden or minimised, title, shape (the window region) and the pixels
// (only what was drawn since the last frame). Popups
// (WS_POPUP with WS_EX_TOOLWINDOW and WS_EX_TOPMOST: menus, drop-down lists,
// tips) are override-redirect windows that do not take the keyboard focus,
// except the window of a menu that runs while no shown window of ours is
// active (the tray icon's menu over a hidden hall): it holds the focus
// while the menu is open, so that the menu has the keys.
// The desktop's input comes back as queued input in screen coordinates
// (double clicks, capture, hit testing and key state stay the window
// system's own), typed text as GBK character messages, focus changes as
// activation, and moves, minimising and closing by the desktop as the
// matching window calls. Screen size, work area and monitors feed the
// screen model; the cursor shape follows SetCursor.
//
// Tests keep the headless presenter (win/WinPresenter.h) unless they start
// this one.
#pragma once

#include <string>
#include <vector>

#include "win/WinUser.h"

namespace win {

// Starts the on-screen presenter on the calling thread, which becomes the
// input thread. False, with Error set to one line starting "no display: ",
// when there is no display to show windows on (nothing is started then).
bool StartScreenPresenter(std::string *Error = nullptr);
void StopScreenPresenter();
bool ScreenPresenterRunning();

// What a program calls at start: the on-screen presenter when a display is
// there (answers 0); otherwise the one-line reason on standard error and
// the exit code to leave with (1).
int StartScreenOrExplain();

// Brings the desktop in step with the windows now (the message loop does it
// whenever the queue runs empty).
void SyncScreen();

// Whether a window manager runs on the display.
bool ScreenHasWindowManager();

// Layered windows and window animation: a window's opacity (0 clear to 255
// opaque) as the desktop's compositor shows it. Without a compositor the
// window stays fully opaque; the answer says whether one is there, so an
// animation can show its window at once instead of stepping a fade or a
// slide nobody sees.
bool ScreenHasCompositor();
bool SetScreenWindowOpacity(HWND TopLevel, BYTE Alpha);

// What the presenter put on the desktop for a top-level window: how many
// frames it presented, and the rectangles of the last one (window
// coordinates). Only what was drawn since the frame before is presented.
struct TScreenPresentLog
{
    unsigned long Presents = 0;
    std::vector<RECT> LastRects;
};
TScreenPresentLog ScreenPresentLog(HWND TopLevel);

// The desktop window that shows a top-level window (an X window id), 0 when
// it has none or the presenter is not running.
unsigned long ScreenWindowId(HWND TopLevel);

} // namespace win
