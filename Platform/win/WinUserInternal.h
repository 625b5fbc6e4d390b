// Private to the window system's units (WinUser*.cpp); nothing outside them
// includes it. It holds the window record, the per-thread state, split into
// the parts each unit owns, and the helpers the units share. The public face
// is win/WinUser.h.
//
//   WinUser.cpp         the handle table, window tree, z-order, geometry,
//                       creation, destruction, showing, moving and sizing
//   WinUserClasses.cpp  window procedures and window classes
//   WinUserQueue.cpp    sending, posting, retrieval, dispatch, timers, hooks
//   WinUserInput.cpp    hit testing, input conversion, key state, cursors
//   WinUserFocus.cpp    activation, focus and capture
//   WinUserPaint.cpp    update regions, device contexts, painting
//   WinUserFrame.cpp    the non-client frame, the move/size loop and the
//                       default window procedure
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "win/WinPresenter.h"
#include "win/WinScroll.h"
#include "win/WinTime.h"
#include "win/WinUser.h"
#include "win/WinWaitSource.h"

namespace win::user {

// ---------------------------------------------------------------- procedures and classes (WinUserClasses.cpp)

struct TClass
{
    std::string Name;
    UINT Style = 0;
    WNDPROC Proc = nullptr;
    HCURSOR Cursor = 0;
    int Background = 0;
    COLORREF BackgroundColor = CLR_INVALID;
};

std::shared_ptr<TWndProcFunction> FindProc(WNDPROC Proc);
bool SameName(const std::string &A, const char *B); // ignoring ASCII case
std::shared_ptr<TClass> FindClass(const char *Name);

// ---------------------------------------------------------------- windows (WinUser.cpp)

struct TWindow
{
    uintptr_t Id = 0;
    DWORD Thread = 0;
    std::shared_ptr<TClass> Class;
    WNDPROC Proc = nullptr;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    TWindow *Parent = nullptr;       // child windows
    TWindow *Owner = nullptr;        // top-level windows
    std::vector<TWindow *> Children; // top first
    RECT Rect;                       // parent client coordinates (screen for top-level)
    RECT Client;                     // relative to the window's top-left
    std::string Text;
    LONG_PTR UserData = 0;
    LONG_PTR CtrlId = 0;
    std::map<std::string, void *> Props;
    std::optional<TRegionData> WindowRgn; // window coordinates
    TRegionData Update;                   // client coordinates
    bool EraseNeeded = false;
    bool NcPaintNeeded = false;
    bool InternalPaint = false;
    bool Destroying = false;
    std::atomic<bool> Destroyed{false}; // read by senders on other threads
    bool Minimized = false;
    bool Maximized = false;
    bool WasMaximized = false;
    bool Away = false; // put away with the main window (SetWindowAway)
    RECT NormalRect;
    std::shared_ptr<TSurface> Surface; // top-level windows
    HWND Handle() const { return reinterpret_cast<HWND>(Id); }
};

extern std::mutex WinLock; // the handle table and the top-level list
extern std::unordered_map<uintptr_t, std::shared_ptr<TWindow>> Windows;
extern std::vector<TWindow *> TopLevel; // top first

// W gives the window for the owner thread, which alone frees it. Code that
// may run on another thread holds the window through WRef or TopLevelRefs.
TWindow *W(HWND H);
std::shared_ptr<TWindow> WRef(HWND H);
std::vector<std::shared_ptr<TWindow>> TopLevelRefs(); // top first
HWND H(const TWindow *Wnd);
TWindow *Root(TWindow *Wnd);

POINT WindowOrigin(const TWindow *Wnd);
POINT ClientOrigin(const TWindow *Wnd);
RECT ScreenRect(const TWindow *Wnd);
int WidthOf(const RECT &R);
int HeightOf(const RECT &R);
bool Visible(const TWindow *Wnd);
bool Showing(const TWindow *Wnd);
bool PointInWindow(const TWindow *Wnd, POINT P);
TRegionData VisibleRegion(const TWindow *Wnd, bool ClientArea, bool ClipChildren);
void PlaceInZOrder(TWindow *Wnd, HWND After);

// ---------------------------------------------------------------- per-thread state
//
// One TThreadState per thread that has used the window system, made of the
// parts below; each part belongs to the unit named beside it.

struct TSent
{
    HWND Wnd;
    UINT Msg;
    WPARAM W;
    LPARAM L;
    LRESULT Result = 0;
    bool Done = false;
};

enum TItemKind { ikPosted, ikMouse, ikKey, ikChar };

struct TItem
{
    TItemKind Kind = ikPosted;
    MSG Msg;
    // input
    UINT InputMsg = 0; // WM_MOUSEMOVE, WM_LBUTTONDOWN..., WM_KEYDOWN/UP, WM_MOUSEWHEEL
    int Vk = 0;
    int Delta = 0;
    POINT Pt;
    bool Converted = false;
    bool Dropped = false;
    uint64_t Serial = 0;
};

// The queue (WinUserQueue.cpp).
struct TQueueState
{
    // shared with other threads
    std::mutex Lock;
    std::condition_variable Cond;
    std::deque<TItem> Items;
    std::deque<std::shared_ptr<TSent>> Sent;
    bool Wake = false;
    uint64_t Arrivals = 0; // counts new posted items, input, sent messages and wake-ups
    uint64_t NextSerial = 1;
    // the owner thread only
    bool QuitPosted = false;
    int QuitCode = 0;
    uint64_t SeenArrivals = 0;
    std::function<bool()> Service;
    bool InService = false;
    std::function<bool(MSG &, int)> MsgFilter;
    std::function<void()> PresenterPump;
    std::function<void()> PresenterIdle;
    bool InPresenter = false;
    TWaitSource WaitSource;
    bool InWaitSource = false;
    std::vector<pollfd> WaitFds; // the source's descriptors and the wake descriptor
    // While the thread sleeps in poll (a wait source has descriptors), news
    // from other threads also writes WakeFd (under Lock: Polling, WakeFd).
    bool Polling = false;
    int WakeFd = -1;
    TQueueState() = default;
    TQueueState(const TQueueState &) = delete;
    TQueueState &operator=(const TQueueState &) = delete;
    ~TQueueState();
    bool Served = false; // the service hook ran something since the last wait
    uint64_t Wakeups = 0; // sleeps of WaitMessage that ended
    MSG Current;
    int InSend = 0;
};

struct TTimer
{
    HWND Wnd;
    UINT_PTR Id;
    UINT Elapse;
    DWORD Last;
    TIMERPROC Proc;
    uint64_t Seq;
    bool InDispatch = false;
};

// Timers (WinUserQueue.cpp); the owner thread only.
struct TTimerState
{
    std::vector<TTimer> Timers;
    uint64_t TimerSeq = 0;
    UINT_PTR NextThreadTimerId = 0x7FFF0000;
};

struct THook
{
    uintptr_t Id;
    int Type;
    THookFunction Fn;
};

// Thread message hooks (WinUserQueue.cpp).
struct THookState
{
    std::vector<THook> Hooks;
};

struct THotKey
{
    HWND Wnd;
    int Id;
    UINT Mods;
    UINT Vk;
};

// Input state (WinUserInput.cpp); the owner thread only.
struct TInputState
{
    std::vector<THotKey> HotKeys;
    BYTE KeyState[256] = {};
    // double clicks
    HWND LastClickWnd = nullptr;
    UINT LastClickMsg = 0;
    DWORD LastClickTime = 0;
    POINT LastClickPt;
    // Alt went down with no other key since: its release opens the menu bar
    bool AltAlone = false;
};

// Focus, activation and capture (WinUserFocus.cpp); the owner thread only.
struct TFocusState
{
    HWND Focus = nullptr;
    HWND Active = nullptr;
    HWND Capture = nullptr;
    TShowHold ShowHold; // SetShowHold
};

struct TThreadState : TQueueState, TTimerState, THookState, TInputState, TFocusState
{
    DWORD Id = 0;
};

// ---------------------------------------------------------------- queue (WinUserQueue.cpp)

DWORD CurrentThreadId();
TThreadState &Me();
std::shared_ptr<TThreadState> StateOf(DWORD Id);
void PushItem(TThreadState &S, TItem Item, bool Front = false);
LRESULT CallProcId(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp);
LRESULT Send(TWindow *Wnd, UINT Msg, WPARAM Wp = 0, LPARAM Lp = 0);
bool PeekInternal(TThreadState &S, MSG *Out, HWND Filter, UINT Min, UINT Max, UINT Remove);
// Tells the desktop of a hot key registered (Register) or dropped; false when
// the desktop refuses it.
bool CallHotKeyHook(HWND Wnd, int Id, UINT Modifiers, UINT Vk, bool Register);

// ---------------------------------------------------------------- input (WinUserInput.cpp)

extern std::atomic<DWORD> InputThread; // the thread injected input goes to
extern std::mutex AsyncKeyLock;
extern BYTE AsyncKeys[256];
extern HCURSOR CurrentCursor;

void Convert(TThreadState &S, TItem &It);

// ---------------------------------------------------------------- focus (WinUserFocus.cpp)

void ActivateInternal(TThreadState &S, TWindow *Wnd, WORD How);
void SetFocusInternal(TThreadState &S, TWindow *Wnd);
TWindow *NextActive(TWindow *Wnd);
// The top shown, enabled window that Owner owns (through its owners too):
// the one that answers for Owner while a modal loop blocks it.
TWindow *EnabledPopup(const TWindow *Owner);

// ---------------------------------------------------------------- painting (WinUserPaint.cpp)

HDC MakeDC(TWindow *Wnd, bool ClientArea, const TRegionData *Limit);
void InvalidateWindow(TWindow *Wnd, const TRegionData &Rgn, bool Erase, int Children);
void InvalidateAll(TWindow *Wnd, bool Frame);
bool MatchesWindowFilter(HWND Filter, HWND Wnd);
bool MatchesRange(UINT Min, UINT Max, UINT Msg);
TWindow *FindPaint(HWND Filter);

// ---------------------------------------------------------------- frame (WinUserFrame.cpp)

void RecalcClient(TWindow *Wnd);
void ResizeSurface(TWindow *Wnd);

} // namespace win::user
