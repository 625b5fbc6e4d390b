// Private to the on-screen presenter's units (WinPresenterSdl*.cpp); nothing
// outside them includes it. It holds the one state record, reached through
// GScreen while the presenter runs, and what the units call of each other.
// The public face is win/WinPresenterSdl.h (and win/WinDesktopX11.h for the
// desktop services that share the X connection).
//
//   WinPresenterSdl.cpp           X errors, desktop facts, the event pump,
//                                 the watcher thread, start and stop, the
//                                 shared X11 side and the public calls
//   WinPresenterSdlWindows.cpp    desktop windows: creation, properties,
//                                 shape, pixels, showing, stacking,
//                                 activation and the sync of it all
//   WinPresenterSdlInput.cpp      keys, cursors, the capture's pointer grab
//                                 and the desktop's input events
//   WinPresenterSdlClipboard.cpp  the system clipboard
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "win/WinPresenterSdl.h"
#include "win/WinUser.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "win/WinDesktopX11.h"

namespace win::screen {

// ---------------------------------------------------------------- state

struct TOsWindow
{
    HWND Wnd = nullptr;
    SDL_Window *Sdl = nullptr;
    ::Window Xid = 0;
    bool Popup = false;
    bool Topmost = false; // kept in the window manager's "above" layer
    bool Shown = false;
    bool Iconic = false;
    RECT Rect{};                   // last position and size asked of the desktop
    std::deque<POINT> PendingMoves; // asked, not yet confirmed by the desktop
    std::optional<TRegionData> Shape;
    std::string Title;
    ::Window TransientFor = 0; // the window it is kept above (WM_TRANSIENT_FOR)
    const TSurface *Source = nullptr; // the surface last presented, and its size
    int SourceWidth = 0, SourceHeight = 0;
    bool FullFrame = true;
    unsigned long Presents = 0;
    std::vector<RECT> LastPresented;
};

struct TScreenState
{
    DWORD Thread = 0;
    SDL_Window *Anchor = nullptr; // hidden: keeps SDL's connection ours to use
    Display *Dpy = nullptr;
    ::Window Root = 0;
    bool HasWm = false;
    bool HasXi = false; // the server has the input extension
    std::map<HWND, TOsWindow> Windows;
    std::map<Uint32, HWND> BySdlId;
    std::map<::Window, HWND> ByXid;
    std::vector<::Window> Stack; // our shown windows, top first, as last given
    HWND Active = nullptr;       // activation last given to the desktop
    bool Refocus = false;        // the desktop's focus must go back to Active
    // The desktop raised a window of ours that a modal box blocks (a window
    // manager's click-to-raise): the box that answers comes over it again.
    bool Reraise = false;
    // SetForegroundWindow's asks seen: at a new one the desktop brings our
    // windows forward in their order (a window manager may have stacked the
    // windows mapped without activation anywhere).
    DWORD ForegroundAsks = 0;
    bool FocusLost = false;
    // The keyboard focus we last gave a window of ours (XSetInputFocus),
    // and the serial of that request. The server's focus events are read
    // some time after they happened: one made before that request, or the
    // focus arriving where we sent it, is news to no one (the window system
    // may have activated another window since) and is not taken for the
    // desktop's choice. FocusGiven is cleared once the desktop takes the
    // focus away from it, so that its return is news again.
    ::Window FocusGiven = 0;
    unsigned long FocusSerial = 0;
    // The window we last gave the focus while the desktop had not yet
    // made it viewable (a window manager maps a new window on its own time,
    // and may map it inside its frame before the frame): the server refused
    // the request, and the window takes the focus once it is mapped, or once
    // it becomes viewable when its map alone did not make it so. Meanwhile
    // the desktop's focus on another window of ours answers what came
    // before (a window manager's fallback for a window of ours that
    // closed), not the player's choice.
    ::Window FocusAwaitsMap = 0;
    // A menu that runs while no shown window of ours is active (the tray
    // icon's menu over a hidden hall) reads the keys through its first
    // level's window, which holds the keyboard focus while it is open; the
    // window that held the focus before (another program's) has it back
    // when the menu ends.
    ::Window MenuFocus = 0;
    ::Window FocusBefore = None;
    HCURSOR Cursor = -1;
    // The pointer grab of a capture is held on a window of our own that SDL
    // does not know: SDL ungrabs the pointer whenever one of its windows is
    // entered while it does not grab itself, and a grab on one of its
    // windows makes the server report just such an entry (a menu opened
    // from the tray then loses its grab over and over, and with it the
    // pointer's moves and the first click).
    ::Window GrabWindow = 0;
    ::Window Grab = 0; // GrabWindow while it is known to hold the pointer for our capture
    std::map<int, ::Cursor> GrabCursors; // the grab's cursor, by SDL's system cursor id
    // A grab of ours may still be in place (a crossing event can report an
    // ungrab that a later grab of ours already replaced): release once more.
    bool GrabHeld = false;
    // Buttons the server had up when a grab of ours was (re)made while the
    // window system still held them down: their release may have gone to
    // another client while no grab of ours was in place. Once every event
    // read before that check has been handled, a button still held is
    // released at ReleasedAt (bit 0 left, 1 right, 2 middle).
    unsigned ReleaseUnseen = 0;
    POINT ReleasedAt{};
    std::map<HWND, BYTE> Opacity; // layered windows' alpha (255 when absent)
    std::map<HCURSOR, SDL_Cursor *> Cursors;
    // typed text: the key just pressed makes its own character message
    bool KeyMakesChar = false;
    POINT LastPointer{INT32_MIN, INT32_MIN};
    std::map<::Window, TDesktopEventHandler> Foreign;
    ::Window ClipWindow = 0;
    std::string Published;    // UTF-8 text we hold on the system clipboard
    std::string PublishedBmp; // and the picture, as a BMP file
    std::vector<std::function<void()>> AtStop;
    // the watcher thread
    std::thread Watcher;
    int StopFd = -1;
    std::mutex Lock;
    std::condition_variable Cond;
    bool Pumped = false;
    bool Stopping = false;
};

// The presenter's state while it runs (null otherwise); the UI thread that
// started it alone touches it, apart from the watcher's own fields.
extern std::unique_ptr<TScreenState> GScreen;

// ---------------------------------------------------------------- WinPresenterSdl.cpp

Atom AtomOf(const char *Name);
// The first 32-bit item of a window property of the given type.
bool ReadLongProperty(::Window Xid, Atom Prop, Atom Type, long &Value);

// ---------------------------------------------------------------- WinPresenterSdlWindows.cpp

// Brings the desktop in step with the windows (see WinPresenterSdl.h).
void Sync();
void ApplyOpacity(TOsWindow &O);

// ---------------------------------------------------------------- WinPresenterSdlInput.cpp

void SyncCursor();
void SyncPointerGrab();
void ReleaseUnseenButtons();
void SysWmEvent(const SDL_SysWMmsg *M);
void WindowEvent(const SDL_WindowEvent &E);
void KeyEvent(const SDL_KeyboardEvent &E);
void TextEvent(const SDL_TextInputEvent &E);
void CheckFocusLeft();

// ---------------------------------------------------------------- WinPresenterSdlClipboard.cpp

void ServeSelection(const XEvent &E);
void PublishClipboard(const std::string &Gbk);
void PublishBitmapClipboard(const std::string &Bmp);
bool FetchClipboard(std::string &Gbk);
bool FetchBitmapClipboard(std::string &Bmp);

} // namespace win::screen
