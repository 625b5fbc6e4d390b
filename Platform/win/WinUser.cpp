// The window system. See WinUser.h for the model; the rules that the class
// library and the skin engine rely on are written beside the code:
//
// Message retrieval (PeekMessage/GetMessage) looks, in this order, at:
// messages sent from other threads (run at once), the queue's service hook
// (synchronised calls), posted messages and input in arrival order, WM_QUIT
// once the queue is otherwise empty, WM_PAINT for the first window (parents
// before children, top-level windows top first) with an update region, and
// WM_TIMER for the most overdue timer that is not being dispatched. Input
// becomes window messages when it is taken out: capture or hit test
// (WM_NCHITTEST, HTTRANSPARENT falls through to what lies beneath),
// WM_SETCURSOR, WM_MOUSEACTIVATE with activation, double clicks (class
// style CS_DBLCLKS for the client area), key state, hot keys.
//
// Painting: each window has an update region in client coordinates.
// Invalidating a window without WS_CLIPCHILDREN invalidates the children
// under the area too (they are painted over by the parent and after it).
// BeginPaint sends WM_NCPAINT and WM_ERASEBKGND when pending and validates.
#include "win/WinUser.h"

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

namespace win {

namespace {

// ---------------------------------------------------------------- procedures

std::mutex ProcLock;
std::unordered_map<uintptr_t, std::shared_ptr<TWndProcFunction>> Procs;
std::map<WNDPROC_FN, uintptr_t> FunctionProcs;
uintptr_t NextProcId = 0x1000;

std::shared_ptr<TWndProcFunction> FindProc(WNDPROC Proc)
{
    std::lock_guard<std::mutex> g(ProcLock);
    auto it = Procs.find(reinterpret_cast<uintptr_t>(Proc));
    return it == Procs.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- classes

struct TClass
{
    std::string Name;
    UINT Style = 0;
    WNDPROC Proc = nullptr;
    HCURSOR Cursor = 0;
    int Background = 0;
    COLORREF BackgroundColor = CLR_INVALID;
};

std::mutex ClassLock;
std::vector<std::shared_ptr<TClass>> Classes;

bool SameName(const std::string &A, const char *B)
{
    size_t n = std::strlen(B);
    if (A.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = A[i], b = B[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

std::shared_ptr<TClass> FindClass(const char *Name)
{
    if (!Name)
        return nullptr;
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto &c : Classes)
        if (SameName(c->Name, Name))
            return c;
    return nullptr;
}

// ---------------------------------------------------------------- windows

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
    bool Destroyed = false;
    bool Minimized = false;
    bool Maximized = false;
    bool WasMaximized = false;
    RECT NormalRect;
    std::shared_ptr<TSurface> Surface; // top-level windows
    HWND Handle() const { return reinterpret_cast<HWND>(Id); }
};

std::mutex WinLock; // the handle table and the top-level list
std::unordered_map<uintptr_t, std::shared_ptr<TWindow>> Windows;
std::vector<TWindow *> TopLevel; // top first
uintptr_t NextWindowId = 0x10000;

TWindow *W(HWND H)
{
    if (!H)
        return nullptr;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(H));
    return it == Windows.end() ? nullptr : it->second.get();
}

std::shared_ptr<TWindow> WRef(HWND H)
{
    if (!H)
        return nullptr;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(H));
    return it == Windows.end() ? nullptr : it->second;
}

HWND H(const TWindow *Wnd)
{
    return Wnd ? Wnd->Handle() : nullptr;
}

TWindow *Root(TWindow *Wnd)
{
    while (Wnd && Wnd->Parent)
        Wnd = Wnd->Parent;
    return Wnd;
}

// ---------------------------------------------------------------- threads and queues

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

// The smallest size the move/size loop gives a window unless it says otherwise.
constexpr int MinTrackWidth = 112;
constexpr int MinTrackHeight = 27;

struct THook
{
    uintptr_t Id;
    int Type;
    THookFunction Fn;
};

struct THotKey
{
    HWND Wnd;
    int Id;
    UINT Mods;
    UINT Vk;
};

struct TThreadState
{
    DWORD Id = 0;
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
    std::vector<TTimer> Timers;
    uint64_t TimerSeq = 0;
    UINT_PTR NextThreadTimerId = 0x7FFF0000;
    std::vector<THook> Hooks;
    std::vector<THotKey> HotKeys;
    HWND Focus = nullptr;
    HWND Active = nullptr;
    HWND Capture = nullptr;
    std::function<bool()> Service;
    bool InService = false;
    bool Served = false; // the service hook ran something since the last wait
    BYTE KeyState[256] = {};
    MSG Current;
    int InSend = 0;
    // double clicks
    HWND LastClickWnd = nullptr;
    UINT LastClickMsg = 0;
    DWORD LastClickTime = 0;
    POINT LastClickPt;
    // Alt went down with no other key since: its release opens the menu bar
    bool AltAlone = false;
};

std::mutex ThreadsLock;
std::unordered_map<DWORD, std::shared_ptr<TThreadState>> Threads;
std::atomic<DWORD> InputThread{0};
std::mutex AsyncKeyLock;
BYTE AsyncKeys[256] = {};

thread_local DWORD ThisThreadId = 0;
thread_local std::shared_ptr<TThreadState> ThisState;

DWORD CurrentThreadId()
{
    if (!ThisThreadId)
        ThisThreadId = win::GetCurrentThreadId();
    return ThisThreadId;
}

TThreadState &Me()
{
    if (!ThisState) {
        DWORD id = CurrentThreadId();
        std::lock_guard<std::mutex> g(ThreadsLock);
        auto &slot = Threads[id];
        if (!slot) {
            slot = std::make_shared<TThreadState>();
            slot->Id = id;
        }
        ThisState = slot;
    }
    return *ThisState;
}

std::shared_ptr<TThreadState> StateOf(DWORD Id)
{
    if (Id == CurrentThreadId())
        return Me(), ThisState;
    std::lock_guard<std::mutex> g(ThreadsLock);
    auto it = Threads.find(Id);
    if (it != Threads.end())
        return it->second;
    auto s = std::make_shared<TThreadState>();
    s->Id = Id;
    Threads[Id] = s;
    return s;
}

void PushItem(TThreadState &S, TItem Item, bool Front = false)
{
    {
        std::lock_guard<std::mutex> g(S.Lock);
        Item.Serial = S.NextSerial++;
        if (Front)
            S.Items.push_front(std::move(Item));
        else
            S.Items.push_back(std::move(Item));
        ++S.Arrivals;
    }
    S.Cond.notify_all();
}

// ---------------------------------------------------------------- geometry helpers

POINT WindowOrigin(const TWindow *Wnd);
POINT ClientOrigin(const TWindow *Wnd)
{
    POINT o = WindowOrigin(Wnd);
    return POINT{o.x + Wnd->Client.left, o.y + Wnd->Client.top};
}
POINT WindowOrigin(const TWindow *Wnd)
{
    if (!Wnd->Parent)
        return POINT{Wnd->Rect.left, Wnd->Rect.top};
    POINT p = ClientOrigin(Wnd->Parent);
    return POINT{p.x + Wnd->Rect.left, p.y + Wnd->Rect.top};
}
RECT ScreenRect(const TWindow *Wnd)
{
    POINT o = WindowOrigin(Wnd);
    return RECT{o.x, o.y, o.x + (Wnd->Rect.right - Wnd->Rect.left), o.y + (Wnd->Rect.bottom - Wnd->Rect.top)};
}
int WidthOf(const RECT &R)
{
    return R.right - R.left;
}
int HeightOf(const RECT &R)
{
    return R.bottom - R.top;
}

bool Visible(const TWindow *Wnd)
{
    return (Wnd->Style & WS_VISIBLE) != 0;
}
bool Showing(const TWindow *Wnd)
{
    for (; Wnd; Wnd = Wnd->Parent)
        if (!Visible(Wnd) || Wnd->Minimized)
            return false;
    return true;
}

// Does the screen point lie in the window (its rectangle and region)?
bool PointInWindow(const TWindow *Wnd, POINT P)
{
    RECT r = ScreenRect(Wnd);
    if (!PtInRect(&r, P))
        return false;
    if (Wnd->WindowRgn && !Wnd->WindowRgn->Contains(P.x - r.left, P.y - r.top))
        return false;
    return true;
}

// The part of a window (client area or whole window) that shows, in the
// coordinates of its top-level window's surface: clipped by every ancestor's
// client area and window region, minus siblings above it (its own and its
// ancestors'), minus its children when it clips them.
TRegionData VisibleRegion(const TWindow *Wnd, bool ClientArea, bool ClipChildren)
{
    const TWindow *root = Root(const_cast<TWindow *>(Wnd));
    POINT ro = WindowOrigin(root);
    auto toSurface = [&](RECT R) {
        OffsetRect(&R, -ro.x, -ro.y);
        return R;
    };
    RECT area = ScreenRect(Wnd);
    if (ClientArea) {
        POINT c = ClientOrigin(Wnd);
        area = RECT{c.x, c.y, c.x + WidthOf(Wnd->Client), c.y + HeightOf(Wnd->Client)};
    }
    TRegionData rgn = TRegionData::FromRect(toSurface(area));
    for (const TWindow *w = Wnd; w; w = w->Parent) {
        RECT wr = ScreenRect(w);
        if (w->WindowRgn) {
            TRegionData wrg = *w->WindowRgn;
            RECT s = toSurface(wr);
            wrg.Offset(s.left, s.top);
            rgn = TRegionData::Combine(rgn, wrg, RGN_AND);
        }
        if (w->Parent) {
            const TWindow *p = w->Parent;
            POINT pc = ClientOrigin(p);
            RECT pr{pc.x, pc.y, pc.x + WidthOf(p->Client), pc.y + HeightOf(p->Client)};
            rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(pr)), RGN_AND);
            for (const TWindow *s : p->Children) {
                if (s == w)
                    break;
                if (Visible(s) && !s->Destroyed)
                    rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(ScreenRect(s))), RGN_DIFF);
            }
        } else if (w != Wnd || ClientArea) {
            // top-level: clip to its own window rectangle
            rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(wr)), RGN_AND);
        }
        if (rgn.Empty())
            break;
    }
    if (ClipChildren)
        for (const TWindow *c : Wnd->Children)
            if (Visible(c) && !c->Destroyed)
                rgn = TRegionData::Combine(rgn, TRegionData::FromRect(toSurface(ScreenRect(c))), RGN_DIFF);
    return rgn;
}

// ---------------------------------------------------------------- device contexts

struct TWindowDC : TDeviceContext
{
    explicit TWindowDC(TSurface *S) : TDeviceContext(S) {}
    std::shared_ptr<TSurface> Keep;
    HWND Wnd = nullptr;
};
std::mutex DcLock;
std::set<TDeviceContext *> LiveDCs;

HDC MakeDC(TWindow *Wnd, bool ClientArea, const TRegionData *Limit)
{
    TWindow *root = Root(Wnd);
    auto *dc = new TWindowDC(root->Surface.get());
    dc->Keep = root->Surface;
    dc->Wnd = H(Wnd);
    POINT ro = WindowOrigin(root);
    POINT o = ClientArea ? ClientOrigin(Wnd) : WindowOrigin(Wnd);
    dc->State().ViewportOrg = POINT{o.x - ro.x, o.y - ro.y};
    TRegionData clip = VisibleRegion(Wnd, ClientArea, (Wnd->Style & WS_CLIPCHILDREN) != 0);
    if (Limit) {
        TRegionData l = *Limit;
        l.Offset(o.x - ro.x, o.y - ro.y);
        clip = TRegionData::Combine(clip, l, RGN_AND);
    }
    if (!Showing(Wnd))
        clip = TRegionData();
    dc->State().Clip = clip;
    std::lock_guard<std::mutex> g(DcLock);
    LiveDCs.insert(dc);
    return dc;
}

// ---------------------------------------------------------------- sending

LRESULT CallProcId(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    auto fn = FindProc(Proc);
    if (!fn)
        return 0;
    return (*fn)(Wnd, Msg, Wp, Lp);
}

LRESULT CallHooks(TThreadState &S, int Type, int Code, WPARAM Wp, LPARAM Lp);

LRESULT SendLocal(TWindow *Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    auto keep = WRef(H(Wnd));
    if (!keep)
        return 0;
    TThreadState &s = Me();
    HWND h = H(Wnd);
    if (!s.Hooks.empty()) {
        CWPSTRUCT cwp{Lp, Wp, Msg, h};
        CallHooks(s, WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
    }
    ++s.InSend;
    LRESULT r;
    try {
        r = CallProcId(Wnd->Proc, h, Msg, Wp, Lp);
    } catch (...) {
        --s.InSend;
        throw;
    }
    --s.InSend;
    if (!s.Hooks.empty()) {
        CWPRETSTRUCT ret{r, Lp, Wp, Msg, h};
        CallHooks(s, WH_CALLWNDPROCRET, HC_ACTION, 0, reinterpret_cast<LPARAM>(&ret));
    }
    return r;
}

void ServeSent(TThreadState &S)
{
    for (;;) {
        std::shared_ptr<TSent> item;
        {
            std::lock_guard<std::mutex> g(S.Lock);
            if (S.Sent.empty())
                return;
            item = S.Sent.front();
            S.Sent.pop_front();
        }
        LRESULT r = 0;
        if (TWindow *w = W(item->Wnd))
            r = SendLocal(w, item->Msg, item->W, item->L);
        {
            std::lock_guard<std::mutex> g(S.Lock);
            item->Result = r;
            item->Done = true;
        }
        S.Cond.notify_all();
    }
}

LRESULT Send(TWindow *Wnd, UINT Msg, WPARAM Wp = 0, LPARAM Lp = 0)
{
    if (!Wnd || Wnd->Destroyed)
        return 0;
    if (Wnd->Thread == CurrentThreadId())
        return SendLocal(Wnd, Msg, Wp, Lp);
    // Another thread's window: queue the call there and wait, serving the
    // calls others send to us meanwhile.
    auto target = StateOf(Wnd->Thread);
    auto item = std::make_shared<TSent>(TSent{H(Wnd), Msg, Wp, Lp});
    {
        std::lock_guard<std::mutex> g(target->Lock);
        target->Sent.push_back(item);
        ++target->Arrivals;
    }
    target->Cond.notify_all();
    TThreadState &me = Me();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(target->Lock);
            if (target->Cond.wait_for(g, std::chrono::milliseconds(10), [&] { return item->Done; }))
                return item->Result;
        }
        ServeSent(me);
    }
}

// ---------------------------------------------------------------- hooks

uintptr_t NextHookId = 1;
thread_local std::vector<std::pair<int, size_t>> HookCursor; // type, index being run

LRESULT CallHookAt(TThreadState &S, int Type, size_t From, int Code, WPARAM Wp, LPARAM Lp)
{
    // newest first: walk the vector from the back
    for (size_t i = From; i-- > 0;) {
        if (S.Hooks[i].Type != Type)
            continue;
        THookFunction fn = S.Hooks[i].Fn;
        HookCursor.push_back({Type, i});
        LRESULT r;
        try {
            r = fn(Code, Wp, Lp);
        } catch (...) {
            HookCursor.pop_back();
            throw;
        }
        HookCursor.pop_back();
        return r;
    }
    return 0;
}

LRESULT CallHooks(TThreadState &S, int Type, int Code, WPARAM Wp, LPARAM Lp)
{
    return CallHookAt(S, Type, S.Hooks.size(), Code, Wp, Lp);
}

// ---------------------------------------------------------------- painting helpers

void InvalidateWindow(TWindow *Wnd, const TRegionData &Rgn, bool Erase, int Children)
{
    // Rgn in client coordinates. Children: -1 never, 0 default, 1 always.
    RECT cr{0, 0, WidthOf(Wnd->Client), HeightOf(Wnd->Client)};
    TRegionData r = TRegionData::Combine(Rgn, TRegionData::FromRect(cr), RGN_AND);
    if (r.Empty())
        return;
    Wnd->Update = TRegionData::Combine(Wnd->Update, r, RGN_OR);
    if (Erase)
        Wnd->EraseNeeded = true;
    bool kids = Children > 0 || (Children == 0 && !(Wnd->Style & WS_CLIPCHILDREN));
    if (!kids)
        return;
    for (TWindow *c : Wnd->Children) {
        if (!Visible(c) || c->Destroyed)
            continue;
        TRegionData part = r;
        part.Offset(-(c->Rect.left + c->Client.left), -(c->Rect.top + c->Client.top));
        InvalidateWindow(c, part, Erase, Children);
        // a child whose frame lies under the area repaints its frame too
        if (c->Client.left != 0 || c->Client.top != 0 || WidthOf(c->Client) != WidthOf(c->Rect) ||
            HeightOf(c->Client) != HeightOf(c->Rect)) {
            TRegionData whole = r;
            if (!TRegionData::Combine(whole, TRegionData::FromRect(c->Rect), RGN_AND).Empty())
                c->NcPaintNeeded = true;
        }
    }
}

void InvalidateAll(TWindow *Wnd, bool Frame)
{
    RECT cr{0, 0, WidthOf(Wnd->Client), HeightOf(Wnd->Client)};
    InvalidateWindow(Wnd, TRegionData::FromRect(cr), true, 1);
    if (Frame)
        Wnd->NcPaintNeeded = true;
}

bool NeedsPaint(const TWindow *Wnd)
{
    return !Wnd->Update.Empty() || Wnd->InternalPaint || Wnd->NcPaintNeeded;
}

bool MatchesWindowFilter(HWND Filter, HWND Wnd)
{
    if (!Filter)
        return true;
    if (Filter == reinterpret_cast<HWND>(-1))
        return Wnd == nullptr;
    return Wnd == Filter || (Wnd && IsChild(Filter, Wnd));
}

bool MatchesRange(UINT Min, UINT Max, UINT Msg)
{
    if (Min == 0 && Max == 0)
        return true;
    return Msg >= Min && Msg <= Max;
}

TWindow *FindPaintIn(TWindow *Wnd, HWND Filter)
{
    if (!Showing(Wnd) || Wnd->Destroyed)
        return nullptr;
    if (NeedsPaint(Wnd) && MatchesWindowFilter(Filter, H(Wnd)))
        return Wnd;
    for (TWindow *c : Wnd->Children)
        if (TWindow *f = FindPaintIn(c, Filter))
            return f;
    return nullptr;
}

TWindow *FindPaint(HWND Filter)
{
    DWORD me = CurrentThreadId();
    std::vector<TWindow *> tops;
    {
        std::lock_guard<std::mutex> g(WinLock);
        tops = TopLevel;
    }
    for (TWindow *t : tops)
        if (t->Thread == me)
            if (TWindow *f = FindPaintIn(t, Filter))
                return f;
    return nullptr;
}

// ---------------------------------------------------------------- z-order

std::vector<TWindow *> &Siblings(TWindow *Wnd)
{
    return Wnd->Parent ? Wnd->Parent->Children : TopLevel;
}

void PlaceInZOrder(TWindow *Wnd, HWND After)
{
    std::unique_lock<std::mutex> g(WinLock, std::defer_lock);
    if (!Wnd->Parent)
        g.lock();
    auto &list = Siblings(Wnd);
    list.erase(std::remove(list.begin(), list.end(), Wnd), list.end());
    bool topmost = (Wnd->ExStyle & WS_EX_TOPMOST) != 0;
    if (After == HWND_TOPMOST || After == HWND_NOTOPMOST) {
        if (!Wnd->Parent) {
            if (After == HWND_TOPMOST)
                Wnd->ExStyle |= WS_EX_TOPMOST;
            else
                Wnd->ExStyle &= ~WS_EX_TOPMOST;
            topmost = After == HWND_TOPMOST;
        }
        After = HWND_TOP;
    }
    size_t pos = 0;
    if (After == HWND_BOTTOM) {
        pos = list.size();
        if (!Wnd->Parent && topmost)
            pos = static_cast<size_t>(
                std::count_if(list.begin(), list.end(), [](TWindow *w) { return (w->ExStyle & WS_EX_TOPMOST) != 0; }));
    } else if (After == HWND_TOP) {
        pos = 0;
        if (!Wnd->Parent && !topmost)
            while (pos < list.size() && (list[pos]->ExStyle & WS_EX_TOPMOST))
                ++pos;
    } else {
        auto it = std::find_if(list.begin(), list.end(), [&](TWindow *w) { return H(w) == After; });
        pos = it == list.end() ? 0 : static_cast<size_t>(it - list.begin()) + 1;
    }
    list.insert(list.begin() + static_cast<long>(std::min(pos, list.size())), Wnd);
}

// ---------------------------------------------------------------- non-client geometry

int FrameThickness(DWORD Style, DWORD ExStyle)
{
    int t = 0;
    if (Style & WS_THICKFRAME)
        t = 4;
    else if (Style & WS_DLGFRAME)
        t = 3;
    else if (Style & WS_BORDER)
        t = 1;
    if (ExStyle & WS_EX_CLIENTEDGE)
        t += 2;
    return t;
}
bool HasCaption(DWORD Style)
{
    return (Style & WS_CAPTION) == WS_CAPTION;
}

void RecalcClient(TWindow *Wnd)
{
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = Wnd->Rect;
    Send(Wnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
    RECT c = p.rgrc[0];
    c.right = std::max(c.left, c.right);
    c.bottom = std::max(c.top, c.bottom);
    OffsetRect(&c, -Wnd->Rect.left, -Wnd->Rect.top);
    Wnd->Client = c;
}

void ResizeSurface(TWindow *Wnd)
{
    if (Wnd->Parent || !Wnd->Surface)
        return;
    int w = std::max(0, WidthOf(Wnd->Rect)), h = std::max(0, HeightOf(Wnd->Rect));
    if (w != Wnd->Surface->Width() || h != Wnd->Surface->Height())
        Wnd->Surface->SetSize(w, h);
}

// ---------------------------------------------------------------- activation and focus

void SetFocusInternal(TThreadState &S, TWindow *Wnd);

void ActivateInternal(TThreadState &S, TWindow *Wnd, WORD How)
{
    if (Wnd)
        Wnd = Root(Wnd);
    TWindow *old = W(S.Active);
    if (old == Wnd)
        return;
    if (old) {
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->Minimized), reinterpret_cast<LPARAM>(H(Wnd)));
    }
    if (!Wnd) {
        S.Active = nullptr;
        if (old)
            Send(old, WM_ACTIVATEAPP, FALSE, 0);
        if (S.Focus)
            SetFocusInternal(S, nullptr);
        return;
    }
    if (!old)
        Send(Wnd, WM_ACTIVATEAPP, TRUE, 0);
    S.Active = H(Wnd);
    PlaceInZOrder(Wnd, HWND_TOP);
    Send(Wnd, WM_NCACTIVATE, TRUE, 0);
    Send(Wnd, WM_ACTIVATE, MAKEWPARAM(How, Wnd->Minimized), reinterpret_cast<LPARAM>(H(old)));
    // Focus left in the window that lost activation goes.
    if (TWindow *f = W(S.Focus))
        if (Root(f) != Wnd && S.Active == H(Wnd))
            SetFocusInternal(S, nullptr);
}

void SetFocusInternal(TThreadState &S, TWindow *Wnd)
{
    TWindow *old = W(S.Focus);
    if (old == Wnd)
        return;
    if (old) {
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(H(Wnd)), 0);
        if (S.Focus != H(old)) // changed inside the handler
            return;
    }
    S.Focus = H(Wnd);
    if (Wnd)
        Send(Wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(H(old)), 0);
}

// The next window to activate when Wnd goes away: its owner when it can be,
// else the top visible, enabled top-level window of the thread.
TWindow *NextActive(TWindow *Wnd)
{
    if (Wnd->Owner && Showing(Wnd->Owner) && !(Wnd->Owner->Style & WS_DISABLED) && !Wnd->Owner->Destroying)
        return Wnd->Owner;
    std::vector<TWindow *> tops;
    {
        std::lock_guard<std::mutex> g(WinLock);
        tops = TopLevel;
    }
    for (TWindow *t : tops)
        if (t != Wnd && t->Thread == Wnd->Thread && Showing(t) && !(t->Style & WS_DISABLED) && !t->Destroying &&
            !(t->ExStyle & WS_EX_TOOLWINDOW))
            return t;
    return nullptr;
}

// ---------------------------------------------------------------- cursors

HCURSOR CurrentCursor = IDC_ARROW;
std::atomic<HCURSOR> NextCustomCursor{0x10000};

// ---------------------------------------------------------------- hit testing

struct THit
{
    TWindow *Wnd = nullptr;
    LRESULT Code = HTNOWHERE;
};

THit HitWithin(TWindow *Wnd, POINT P)
{
    POINT co = ClientOrigin(Wnd);
    RECT client{co.x, co.y, co.x + WidthOf(Wnd->Client), co.y + HeightOf(Wnd->Client)};
    if (PtInRect(&client, P)) {
        std::vector<TWindow *> kids = Wnd->Children;
        for (TWindow *c : kids) {
            if (!Visible(c) || c->Destroyed || !PointInWindow(c, P))
                continue;
            if (c->Style & WS_DISABLED)
                break; // a disabled child: the point belongs to this window
            THit r = HitWithin(c, P);
            if (r.Wnd)
                return r;
        }
    }
    LRESULT code = Send(Wnd, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
    if (code == HTTRANSPARENT)
        return THit{};
    return THit{Wnd, code};
}

THit HitTest(POINT P)
{
    std::vector<TWindow *> tops;
    {
        std::lock_guard<std::mutex> g(WinLock);
        tops = TopLevel;
    }
    for (TWindow *t : tops) {
        if (!Showing(t) || t->Destroyed || !PointInWindow(t, P))
            continue;
        if (t->Style & WS_DISABLED)
            return THit{t, HTERROR};
        THit r = HitWithin(t, P);
        if (r.Wnd)
            return r;
    }
    return THit{};
}

// ---------------------------------------------------------------- input conversion

WPARAM MouseKeys(const TThreadState &S)
{
    WPARAM k = 0;
    if (S.KeyState[VK_LBUTTON] & 0x80)
        k |= MK_LBUTTON;
    if (S.KeyState[VK_RBUTTON] & 0x80)
        k |= MK_RBUTTON;
    if (S.KeyState[VK_MBUTTON] & 0x80)
        k |= MK_MBUTTON;
    if (S.KeyState[VK_SHIFT] & 0x80)
        k |= MK_SHIFT;
    if (S.KeyState[VK_CONTROL] & 0x80)
        k |= MK_CONTROL;
    return k;
}

void SetKey(BYTE *Keys, int Vk, bool Down)
{
    Vk &= 0xFF;
    if (Down) {
        if (!(Keys[Vk] & 0x80))
            Keys[Vk] ^= 0x01; // toggle on each press
        Keys[Vk] |= 0x80;
    } else
        Keys[Vk] &= static_cast<BYTE>(~0x80);
    if (Vk == VK_LSHIFT || Vk == VK_RSHIFT)
        SetKey(Keys, VK_SHIFT, Down);
    if (Vk == VK_LCONTROL || Vk == VK_RCONTROL)
        SetKey(Keys, VK_CONTROL, Down);
    if (Vk == VK_LMENU || Vk == VK_RMENU)
        SetKey(Keys, VK_MENU, Down);
}

int ButtonVk(UINT Msg)
{
    switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return VK_MBUTTON;
    }
    return 0;
}
bool IsButtonDown(UINT Msg)
{
    return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN;
}

// Turns an input item into the window message it delivers (or drops it).
void Convert(TThreadState &S, TItem &It)
{
    It.Converted = true;
    DWORD now = GetTickCount();
    It.Msg.time = now;
    It.Msg.pt = It.Pt;
    if (It.Kind == ikMouse) {
        int vk = ButtonVk(It.InputMsg);
        if (vk)
            SetKey(S.KeyState, vk, IsButtonDown(It.InputMsg));
        if (It.InputMsg == WM_MOUSEWHEEL) {
            TWindow *f = W(S.Focus);
            if (!f)
                f = W(S.Active);
            if (!f) {
                It.Dropped = true;
                return;
            }
            It.Msg.hwnd = H(f);
            It.Msg.message = WM_MOUSEWHEEL;
            It.Msg.wParam = MAKEWPARAM(static_cast<int>(MouseKeys(S)), It.Delta);
            It.Msg.lParam = MAKELPARAM(It.Pt.x, It.Pt.y);
            return;
        }
        THit hit;
        if (TWindow *c = W(S.Capture))
            hit = THit{c, HTCLIENT};
        else {
            hit = HitTest(It.Pt);
            if (hit.Wnd && hit.Wnd->Thread == S.Id)
                Send(hit.Wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(H(hit.Wnd)),
                     MAKELPARAM(static_cast<int>(hit.Code), static_cast<int>(It.InputMsg)));
        }
        if (!hit.Wnd || hit.Wnd->Thread != S.Id || hit.Code == HTERROR || hit.Code == HTNOWHERE) {
            It.Dropped = true;
            return;
        }
        UINT msg = It.InputMsg;
        if (IsButtonDown(msg)) {
            TWindow *top = Root(hit.Wnd);
            if (H(top) != S.Active) {
                LRESULT ma = Send(hit.Wnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(H(top)),
                                  MAKELPARAM(static_cast<int>(hit.Code), static_cast<int>(msg)));
                if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0)
                    ActivateInternal(S, top, WA_CLICKACTIVE);
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) {
                    It.Dropped = true;
                    return;
                }
                if (!W(H(hit.Wnd))) {
                    It.Dropped = true;
                    return;
                }
            }
            // double clicks: same button, window and hit kind, within the
            // double-click time and a 4 x 4 pixel box
            bool client = hit.Code == HTCLIENT;
            bool allowed = !client || (hit.Wnd->Class && (hit.Wnd->Class->Style & CS_DBLCLKS));
            DWORD dt = now - S.LastClickTime;
            if (allowed && S.LastClickWnd == H(hit.Wnd) && S.LastClickMsg == msg && dt <= GetDoubleClickTime() &&
                std::abs(It.Pt.x - S.LastClickPt.x) <= 2 && std::abs(It.Pt.y - S.LastClickPt.y) <= 2) {
                msg += 2; // WM_xBUTTONDBLCLK
                S.LastClickWnd = nullptr;
            } else {
                S.LastClickWnd = H(hit.Wnd);
                S.LastClickMsg = msg;
                S.LastClickTime = now;
                S.LastClickPt = It.Pt;
            }
        }
        It.Msg.hwnd = H(hit.Wnd);
        if (hit.Code == HTCLIENT) {
            POINT c = ClientOrigin(hit.Wnd);
            It.Msg.message = msg;
            It.Msg.wParam = MouseKeys(S);
            It.Msg.lParam = MAKELPARAM(It.Pt.x - c.x, It.Pt.y - c.y);
        } else {
            It.Msg.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            It.Msg.wParam = static_cast<WPARAM>(hit.Code);
            It.Msg.lParam = MAKELPARAM(It.Pt.x, It.Pt.y);
        }
        return;
    }
    // keys and characters go to the focus, else (as system keys) to the active window
    TWindow *target = W(S.Focus);
    bool sys = false;
    if (!target) {
        target = W(S.Active);
        sys = true;
    }
    if (It.Kind == ikKey) {
        bool down = It.InputMsg == WM_KEYDOWN;
        SetKey(S.KeyState, It.Vk, down);
        if (down)
            S.AltAlone = It.Vk == VK_MENU || It.Vk == VK_LMENU || It.Vk == VK_RMENU;
        if (down) {
            UINT mods = 0;
            if (S.KeyState[VK_MENU] & 0x80)
                mods |= MOD_ALT;
            if (S.KeyState[VK_CONTROL] & 0x80)
                mods |= MOD_CONTROL;
            if (S.KeyState[VK_SHIFT] & 0x80)
                mods |= MOD_SHIFT;
            for (const THotKey &hk : S.HotKeys)
                if (hk.Vk == static_cast<UINT>(It.Vk) && hk.Mods == mods) {
                    It.Msg.hwnd = hk.Wnd;
                    It.Msg.message = WM_HOTKEY;
                    It.Msg.wParam = static_cast<WPARAM>(hk.Id);
                    It.Msg.lParam = MAKELPARAM(static_cast<int>(mods), It.Vk);
                    return;
                }
        }
        if (!target) {
            It.Dropped = true;
            return;
        }
        bool alt = (S.KeyState[VK_MENU] & 0x80) != 0;
        bool ctrl = (S.KeyState[VK_CONTROL] & 0x80) != 0;
        if ((alt && !ctrl) || It.Vk == VK_F10 || It.Vk == VK_MENU)
            sys = true;
        if (It.Vk == VK_MENU && !down)
            sys = true;
        It.Msg.hwnd = H(target);
        It.Msg.message = (down ? WM_KEYDOWN : WM_KEYUP) + (sys ? 4 : 0);
        It.Msg.wParam = static_cast<WPARAM>(It.Vk);
        LPARAM lp = 1;
        if (alt)
            lp |= KF_ALTDOWN_BIT;
        if (!down)
            lp |= static_cast<LPARAM>(static_cast<int32_t>(0xC0000000u));
        It.Msg.lParam = lp;
        return;
    }
    // ikChar
    if (!target) {
        It.Dropped = true;
        return;
    }
    It.Msg.hwnd = H(target);
    It.Msg.message = WM_CHAR;
    It.Msg.wParam = static_cast<WPARAM>(It.Vk & 0xFF);
    It.Msg.lParam = 1;
}

// ---------------------------------------------------------------- timers

int FindTimer(TThreadState &S, HWND Wnd, UINT_PTR Id)
{
    for (size_t i = 0; i < S.Timers.size(); ++i)
        if (S.Timers[i].Wnd == Wnd && S.Timers[i].Id == Id)
            return static_cast<int>(i);
    return -1;
}

// The most overdue timer that is due and not being dispatched.
int DueTimer(TThreadState &S, HWND Filter, DWORD Now)
{
    int best = -1;
    int64_t bestOver = -1;
    for (size_t i = 0; i < S.Timers.size(); ++i) {
        const TTimer &t = S.Timers[i];
        if (t.InDispatch || !MatchesWindowFilter(Filter, t.Wnd))
            continue;
        DWORD passed = Now - t.Last;
        if (passed < t.Elapse)
            continue;
        int64_t over = static_cast<int64_t>(passed) - t.Elapse;
        if (over > bestOver || (over == bestOver && t.Seq < S.Timers[static_cast<size_t>(best)].Seq)) {
            best = static_cast<int>(i);
            bestOver = over;
        }
    }
    return best;
}

// Milliseconds until the next timer is due (INFINITE when none).
DWORD NextTimerWait(TThreadState &S, DWORD Now)
{
    DWORD best = INFINITE;
    for (const TTimer &t : S.Timers) {
        if (t.InDispatch)
            continue;
        DWORD passed = Now - t.Last;
        DWORD left = passed >= t.Elapse ? 0 : t.Elapse - passed;
        best = std::min(best, left);
    }
    return best;
}

bool ServeHook(TThreadState &S)
{
    if (!S.Service || S.InService)
        return false;
    S.InService = true;
    bool did = false;
    try {
        auto fn = S.Service;
        did = fn();
    } catch (...) {
        S.InService = false;
        throw;
    }
    S.InService = false;
    if (did)
        S.Served = true;
    return did;
}

bool PeekInternal(TThreadState &S, MSG *Out, HWND Filter, UINT Min, UINT Max, UINT Remove)
{
    ServeSent(S);
    ServeHook(S);
    // posted messages and input, in arrival order
    for (;;) {
        bool found = false, restart = false;
        TItem item;
        {
            std::unique_lock<std::mutex> g(S.Lock);
            S.SeenArrivals = S.Arrivals;
            for (size_t index = 0; index < S.Items.size(); ++index) {
                if (S.Items[index].Kind != ikPosted && !S.Items[index].Converted) {
                    // conversion sends messages: do it unlocked on a copy,
                    // then put it back where the item is now
                    TItem copy = S.Items[index];
                    g.unlock();
                    Convert(S, copy);
                    g.lock();
                    auto pos = std::find_if(S.Items.begin(), S.Items.end(),
                                            [&](const TItem &x) { return x.Serial == copy.Serial; });
                    if (pos == S.Items.end()) {
                        restart = true;
                        break;
                    }
                    *pos = copy;
                    index = static_cast<size_t>(pos - S.Items.begin());
                }
                TItem &it = S.Items[index];
                if (it.Dropped) {
                    S.Items.erase(S.Items.begin() + static_cast<long>(index));
                    restart = true;
                    break;
                }
                if (!MatchesWindowFilter(Filter, it.Msg.hwnd) || !MatchesRange(Min, Max, it.Msg.message))
                    continue;
                found = true;
                item = it;
                if (Remove & PM_REMOVE)
                    S.Items.erase(S.Items.begin() + static_cast<long>(index));
                break;
            }
        }
        if (restart)
            continue;
        if (!found)
            break;
        *Out = item.Msg;
        if (Remove & PM_REMOVE) {
            S.Current = *Out;
            if (!S.Hooks.empty())
                CallHooks(S, WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(Out));
        }
        return true;
    }
    if (S.QuitPosted && (Filter == nullptr || Filter == reinterpret_cast<HWND>(-1)) &&
        MatchesRange(Min, Max, WM_QUIT)) {
        *Out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(S.QuitCode), 0, GetTickCount(), POINT{}};
        GetCursorPos(&Out->pt);
        if (Remove & PM_REMOVE)
            S.QuitPosted = false;
        return true;
    }
    if (MatchesRange(Min, Max, WM_PAINT))
        if (TWindow *p = FindPaint(Filter)) {
            *Out = MSG{H(p), WM_PAINT, 0, 0, GetTickCount(), POINT{}};
            GetCursorPos(&Out->pt);
            if (Remove & PM_REMOVE)
                S.Current = *Out;
            return true;
        }
    if (MatchesRange(Min, Max, WM_TIMER)) {
        DWORD now = GetTickCount();
        int t = DueTimer(S, Filter, now);
        if (t >= 0) {
            TTimer &tm = S.Timers[static_cast<size_t>(t)];
            *Out = MSG{tm.Wnd, WM_TIMER, tm.Id, reinterpret_cast<LPARAM>(tm.Proc), now, POINT{}};
            GetCursorPos(&Out->pt);
            if (Remove & PM_REMOVE) {
                tm.Last = now;
                S.Current = *Out;
            }
            return true;
        }
    }
    return false;
}

bool HasWork(TThreadState &S)
{
    {
        std::lock_guard<std::mutex> g(S.Lock);
        if (S.Wake) {
            S.Wake = false;
            return true;
        }
        if (!S.Sent.empty() || S.Arrivals != S.SeenArrivals || !S.Items.empty())
            return true;
    }
    if (S.QuitPosted || FindPaint(nullptr))
        return true;
    return NextTimerWait(S, GetTickCount()) == 0;
}

// ---------------------------------------------------------------- destroying

void DestroyRecursive(TThreadState &S, TWindow *Wnd)
{
    Wnd->Destroying = true;
    Send(Wnd, WM_DESTROY);
    std::vector<TWindow *> kids = Wnd->Children;
    for (TWindow *c : kids)
        if (!c->Destroyed)
            DestroyRecursive(S, c);
    Send(Wnd, WM_NCDESTROY);
    Wnd->Destroyed = true;
    HWND h = H(Wnd);
    scroll::Forget(h);
    S.Timers.erase(std::remove_if(S.Timers.begin(), S.Timers.end(), [&](const TTimer &t) { return t.Wnd == h; }),
                   S.Timers.end());
    S.HotKeys.erase(std::remove_if(S.HotKeys.begin(), S.HotKeys.end(), [&](const THotKey &k) { return k.Wnd == h; }),
                    S.HotKeys.end());
    if (S.Focus == h)
        S.Focus = nullptr;
    if (S.Capture == h)
        S.Capture = nullptr;
    if (S.Active == h)
        S.Active = nullptr;
    {
        std::lock_guard<std::mutex> g(WinLock);
        auto &list = Siblings(Wnd);
        list.erase(std::remove(list.begin(), list.end(), Wnd), list.end());
        for (auto &kv : Windows)
            if (kv.second->Owner == Wnd)
                kv.second->Owner = nullptr;
        Windows.erase(Wnd->Id); // freed when the last caller lets go
    }
}

// ---------------------------------------------------------------- move / size loop

void MoveSizeLoop(TThreadState &S, TWindow *Wnd, WPARAM Cmd, LPARAM StartPoint)
{
    HWND h = H(Wnd);
    bool sizing = (Cmd & 0xFFF0) == SC_SIZE;
    int edge = static_cast<int>(Cmd & 0x000F);
    if (sizing && (edge < static_cast<int>(WMSZ_LEFT) || edge > static_cast<int>(WMSZ_BOTTOMRIGHT)))
        return;
    // the point where the button went down (the cursor may be further on)
    POINT start{GET_X_LPARAM(StartPoint), GET_Y_LPARAM(StartPoint)};
    if (!StartPoint)
        GetCursorPos(&start);
    RECT orig = Wnd->Rect; // parent coordinates (screen for top-level)
    Send(Wnd, WM_ENTERSIZEMOVE);
    SetCapture(h);
    bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
    auto apply = [&](RECT R) {
        SetWindowPos(h, nullptr, R.left, R.top, WidthOf(R), HeightOf(R), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (;;) {
        if (!IsWindow(h) || GetCapture() != h)
            break;
        MSG m;
        if (!PeekInternal(S, &m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.message == WM_MOUSEMOVE && m.hwnd == h) {
            int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
            RECT r = orig;
            if (!sizing) {
                OffsetRect(&r, dx, dy);
                Send(Wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
            } else {
                if (left)
                    r.left += dx;
                if (right)
                    r.right += dx;
                if (top)
                    r.top += dy;
                if (bottom)
                    r.bottom += dy;
                MINMAXINFO mm;
                mm.ptMinTrackSize = POINT{MinTrackWidth, MinTrackHeight};
                mm.ptMaxTrackSize =
                    POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 12, GetSystemMetrics(SM_CYVIRTUALSCREEN) + 12};
                RECT wa;
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
                mm.ptMaxSize = POINT{WidthOf(wa), HeightOf(wa)};
                mm.ptMaxPosition = POINT{wa.left, wa.top};
                Send(Wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
                int w =
                    std::clamp(WidthOf(r), static_cast<int>(mm.ptMinTrackSize.x),
                               std::max(static_cast<int>(mm.ptMinTrackSize.x), static_cast<int>(mm.ptMaxTrackSize.x)));
                int hh =
                    std::clamp(HeightOf(r), static_cast<int>(mm.ptMinTrackSize.y),
                               std::max(static_cast<int>(mm.ptMinTrackSize.y), static_cast<int>(mm.ptMaxTrackSize.y)));
                if (left)
                    r.left = r.right - w;
                else
                    r.right = r.left + w;
                if (top)
                    r.top = r.bottom - hh;
                else
                    r.bottom = r.top + hh;
                Send(Wnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
            }
            apply(r);
            continue;
        }
        if ((m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP) && m.hwnd == h)
            break;
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
            apply(orig);
            break;
        }
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_RETURN))
            break;
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            continue; // other mouse input is swallowed while moving
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (GetCapture() == h)
        ReleaseCapture();
    if (TWindow *w = W(h))
        Send(w, WM_EXITSIZEMOVE);
}

// ---------------------------------------------------------------- default non-client painting

void DefaultNcPaint(TWindow *Wnd)
{
    int t = FrameThickness(Wnd->Style, Wnd->ExStyle);
    bool caption = HasCaption(Wnd->Style);
    if (t == 0 && !caption)
        return;
    HDC dc = MakeDC(Wnd, false, nullptr);
    RECT r{0, 0, WidthOf(Wnd->Rect), HeightOf(Wnd->Rect)};
    TRegionData nc = TRegionData::Combine(TRegionData::FromRect(r), TRegionData::FromRect(Wnd->Client), RGN_DIFF);
    TRegionData clip = nc;
    POINT vo = dc->State().ViewportOrg;
    clip.Offset(vo.x, vo.y);
    if (dc->State().Clip)
        dc->State().Clip = TRegionData::Combine(*dc->State().Clip, clip, RGN_AND);
    dc->FillRectColor(r, GetSysColor(COLOR_BTNFACE));
    dc->FrameRectColor(r, GetSysColor(COLOR_WINDOWFRAME));
    if (caption) {
        RECT cap{t, t, r.right - t, Wnd->Client.top};
        bool active = Root(Wnd)->Handle() == Me().Active;
        dc->FillRectColor(cap, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    }
    ReleaseDC(H(Wnd), dc);
}

} // namespace

// ================================================================ procedures

WNDPROC MakeProcInstance(WNDPROC_FN Function)
{
    std::lock_guard<std::mutex> g(ProcLock);
    auto it = FunctionProcs.find(Function);
    if (it != FunctionProcs.end())
        return reinterpret_cast<WNDPROC>(it->second);
    uintptr_t id = NextProcId++;
    Procs[id] = std::make_shared<TWndProcFunction>(Function);
    FunctionProcs[Function] = id;
    return reinterpret_cast<WNDPROC>(id);
}

WNDPROC MakeObjectInstance(TWndProcFunction Method)
{
    std::lock_guard<std::mutex> g(ProcLock);
    uintptr_t id = NextProcId++;
    Procs[id] = std::make_shared<TWndProcFunction>(std::move(Method));
    return reinterpret_cast<WNDPROC>(id);
}

void FreeObjectInstance(WNDPROC Proc)
{
    std::shared_ptr<TWndProcFunction> keep; // released outside the lock
    std::lock_guard<std::mutex> g(ProcLock);
    uintptr_t id = reinterpret_cast<uintptr_t>(Proc);
    for (auto &kv : FunctionProcs)
        if (kv.second == id)
            return; // plain functions stay registered
    auto it = Procs.find(id);
    if (it != Procs.end()) {
        keep = it->second;
        Procs.erase(it);
    }
}

LRESULT CallWindowProcA(WNDPROC Proc, HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    return CallProcId(Proc, Wnd, Msg, Wp, Lp);
}

WNDPROC DefWindowProcInstance()
{
    return MakeProcInstance(&DefWindowProcA);
}

LRESULT DefWindowProcA(HWND Hwnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    TWindow *w = W(Hwnd);
    if (!w)
        return 0;
    TThreadState &s = Me();
    switch (Msg) {
    case WM_NCCREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTA *>(Lp);
        if (cs && cs->lpszName)
            w->Text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        RECT *r = reinterpret_cast<RECT *>(Lp);
        int t = FrameThickness(w->Style, w->ExStyle);
        r->left += t;
        r->right -= t;
        r->top += t;
        r->bottom -= t;
        if (HasCaption(w->Style) && !(w->Style & WS_CHILD))
            r->top += GetSystemMetrics(SM_CYCAPTION);
        scroll::NcCalcSize(Hwnd, w->Style, r);
        return 0;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        RECT wr = ScreenRect(w);
        if (!PtInRect(&wr, p))
            return HTNOWHERE;
        POINT co = ClientOrigin(w);
        RECT cr{co.x, co.y, co.x + WidthOf(w->Client), co.y + HeightOf(w->Client)};
        if (PtInRect(&cr, p))
            return HTCLIENT;
        if (LRESULT bar = scroll::NcHitTest(Hwnd, p))
            return bar;
        int t = FrameThickness(w->Style, w->ExStyle);
        if (w->Style & WS_THICKFRAME) {
            const int corner = 16;
            bool l = p.x < wr.left + t, r = p.x >= wr.right - t, tp = p.y < wr.top + t, b = p.y >= wr.bottom - t;
            bool lc = p.x < wr.left + corner, rc = p.x >= wr.right - corner;
            bool tc = p.y < wr.top + corner, bc = p.y >= wr.bottom - corner;
            if ((tp && lc) || (l && tc))
                return HTTOPLEFT;
            if ((tp && rc) || (r && tc))
                return HTTOPRIGHT;
            if ((b && lc) || (l && bc))
                return HTBOTTOMLEFT;
            if ((b && rc) || (r && bc))
                return HTBOTTOMRIGHT;
            if (l)
                return HTLEFT;
            if (r)
                return HTRIGHT;
            if (tp)
                return HTTOP;
            if (b)
                return HTBOTTOM;
        }
        if (HasCaption(w->Style) && p.y < co.y && p.y >= wr.top + t)
            return HTCAPTION;
        return HTBORDER;
    }
    case WM_NCLBUTTONDOWN: {
        LRESULT code = static_cast<LRESULT>(Wp);
        if (code == HTCAPTION)
            return Send(w, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOVE) | static_cast<WPARAM>(HTCAPTION), Lp);
        if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
            static const WPARAM edges[] = {WMSZ_LEFT,     WMSZ_RIGHT,  WMSZ_TOP,        WMSZ_TOPLEFT,
                                           WMSZ_TOPRIGHT, WMSZ_BOTTOM, WMSZ_BOTTOMLEFT, WMSZ_BOTTOMRIGHT};
            return Send(w, WM_SYSCOMMAND, SC_SIZE + edges[code - HTLEFT], Lp);
        }
        scroll::NcTrack(Hwnd, code, POINT{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)});
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (static_cast<LRESULT>(Wp) == HTHSCROLL || static_cast<LRESULT>(Wp) == HTVSCROLL)
            return DefWindowProcA(Hwnd, WM_NCLBUTTONDOWN, Wp, Lp);
        if (static_cast<LRESULT>(Wp) == HTCAPTION && (w->Style & WS_MAXIMIZEBOX) && !(w->Style & WS_CHILD))
            return Send(w, WM_SYSCOMMAND, w->Maximized ? SC_RESTORE : SC_MAXIMIZE, Lp);
        return 0;
    case WM_SYSCOMMAND:
        switch (Wp & 0xFFF0) {
        case SC_MOVE:
        case SC_SIZE:
            if (!w->Minimized && !w->Maximized)
                MoveSizeLoop(s, w, Wp, Lp);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(Hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(Hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(Hwnd, SW_RESTORE);
            return 0;
        case SC_CLOSE:
            if (!(w->Class && (w->Class->Style & CS_NOCLOSE)))
                Send(w, WM_CLOSE);
            return 0;
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(Hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        if (Wp == static_cast<WPARAM>(VK_F4) && (Lp & KF_ALTDOWN_BIT)) {
            TWindow *top = Root(w);
            PostMessageA(H(top), WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (Wp == static_cast<WPARAM>(VK_F10) && (s.KeyState[VK_SHIFT] & 0x80))
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), static_cast<LPARAM>(-1)); // keyboard context menu
        return 0;
    case WM_KEYUP:
        if (Wp == static_cast<WPARAM>(VK_APPS))
            Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), static_cast<LPARAM>(-1));
        return 0;
    case WM_SYSCHAR:
        if (Wp == ' ')
            Send(Root(w), WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    case WM_SYSKEYUP:
        if (Wp == static_cast<WPARAM>(VK_MENU) && s.AltAlone) {
            s.AltAlone = false;
            Send(Root(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(Wp);
        if (!dc || !w->Class)
            return 0;
        COLORREF c = CLR_INVALID;
        if (w->Class->BackgroundColor != CLR_INVALID)
            c = w->Class->BackgroundColor;
        else if (w->Class->Background > 0)
            c = GetSysColor(w->Class->Background - 1);
        if (c == CLR_INVALID)
            return 0;
        RECT r{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
        dc->FillRectColor(r, c);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(Hwnd, &ps);
        EndPaint(Hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT:
        DefaultNcPaint(w);
        scroll::NcPaint(Hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto *wp = reinterpret_cast<WINDOWPOS *>(Lp);
        if (!(wp->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, MAKELPARAM(w->Rect.left + w->Client.left, w->Rect.top + w->Client.top));
        if (!(wp->flags & SWP_NOSIZE))
            Send(w, WM_SIZE, w->Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(WidthOf(w->Client), HeightOf(w->Client)));
        return 0;
    }
    case WM_SETTEXT:
        w->Text = Lp ? reinterpret_cast<const char *>(Lp) : "";
        return TRUE;
    case WM_GETTEXT: {
        char *buf = reinterpret_cast<char *>(Lp);
        int max = static_cast<int>(Wp);
        if (!buf || max <= 0)
            return 0;
        int n = std::min(max - 1, static_cast<int>(w->Text.size()));
        std::memcpy(buf, w->Text.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->Text.size());
    case WM_SETCURSOR: {
        if (w->Parent && Send(w->Parent, WM_SETCURSOR, Wp, Lp))
            return TRUE;
        int code = static_cast<int16_t>(LOWORD(static_cast<UINT_PTR>(Lp)));
        HCURSOR c = IDC_ARROW;
        switch (code) {
        case HTCLIENT:
            if (!w->Class || !w->Class->Cursor)
                return FALSE;
            c = w->Class->Cursor;
            break;
        case HTLEFT:
        case HTRIGHT:
            c = IDC_SIZEWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            c = IDC_SIZENS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            c = IDC_SIZENWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            c = IDC_SIZENESW;
            break;
        }
        SetCursor(c);
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        if (w->Parent) {
            LRESULT r = Send(w->Parent, WM_MOUSEACTIVATE, Wp, Lp);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(Wp) != WA_INACTIVE && !w->Minimized) {
            TWindow *f = W(s.Focus);
            if (!f || Root(f) != w)
                SetFocus(Hwnd);
        }
        return 0;
    case WM_NCACTIVATE:
        w->NcPaintNeeded = true;
        return TRUE;
    case WM_CANCELMODE:
        if (s.Capture == Hwnd)
            ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        if (w->Parent)
            return Send(w->Parent, Msg, Wp, Lp);
        return 0;
    case WM_RBUTTONUP: {
        // the release of the right button asks for the context menu
        POINT p{GET_X_LPARAM(Lp), GET_Y_LPARAM(Lp)};
        ClientToScreen(Hwnd, &p);
        Send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_GETMINMAXINFO:
    case WM_GETDLGCODE:
        return 0;
    }
    return 0;
}

// ================================================================ classes

ATOM RegisterClassA(const WNDCLASSA *Class)
{
    if (!Class || Class->lpszClassName.empty())
        return 0;
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto &c : Classes)
        if (SameName(c->Name, Class->lpszClassName.c_str()))
            return 0;
    auto c = std::make_shared<TClass>();
    c->Name = Class->lpszClassName;
    c->Style = Class->style;
    c->Proc = Class->lpfnWndProc;
    c->Cursor = Class->hCursor;
    c->Background = Class->hbrBackground;
    c->BackgroundColor = Class->BackgroundColor;
    Classes.push_back(c);
    return static_cast<ATOM>(0xC000 + Classes.size());
}

BOOL UnregisterClassA(const char *ClassName, HINSTANCE)
{
    std::lock_guard<std::mutex> g(ClassLock);
    for (auto it = Classes.begin(); it != Classes.end(); ++it)
        if (SameName((*it)->Name, ClassName)) {
            Classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

BOOL GetClassInfoA(HINSTANCE, const char *ClassName, WNDCLASSA *Class)
{
    auto c = FindClass(ClassName);
    if (!c)
        return FALSE;
    if (Class) {
        Class->style = c->Style;
        Class->lpfnWndProc = c->Proc;
        Class->hCursor = c->Cursor;
        Class->hbrBackground = c->Background;
        Class->BackgroundColor = c->BackgroundColor;
        Class->lpszClassName = c->Name;
    }
    return TRUE;
}

std::string GetClassName(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Class ? w->Class->Name : std::string();
}

int GetClassNameA(HWND Wnd, char *Buffer, int MaxCount)
{
    std::string n = GetClassName(Wnd);
    if (!Buffer || MaxCount <= 0)
        return 0;
    int k = std::min(MaxCount - 1, static_cast<int>(n.size()));
    std::memcpy(Buffer, n.data(), static_cast<size_t>(k));
    Buffer[k] = 0;
    return k;
}

LONG_PTR GetClassLongPtrA(HWND Wnd, int Index)
{
    TWindow *w = W(Wnd);
    if (!w || !w->Class)
        return 0;
    if (Index == GCL_STYLE)
        return static_cast<LONG_PTR>(w->Class->Style);
    if (Index == GCL_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w->Class->Proc);
    return 0;
}

// ================================================================ windows

HWND CreateWindowExA(DWORD ExStyle, const char *ClassName, const char *WindowName, DWORD Style, int X, int Y, int Width,
                     int Height, HWND Parent, HMENU Menu, HINSTANCE Instance, void *Param)
{
    auto cls = FindClass(ClassName);
    if (!cls)
        return nullptr;
    TWindow *parent = W(Parent);
    if ((Style & WS_CHILD) && (!parent || Parent == HWND_MESSAGE))
        return nullptr;
    TThreadState &s = Me();
    if (!InputThread.load())
        InputThread = s.Id;
    auto wnd = std::make_shared<TWindow>();
    TWindow *w = wnd.get();
    w->Thread = s.Id;
    w->Class = cls;
    w->Proc = cls->Proc;
    w->Style = Style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    w->ExStyle = ExStyle;
    if (X == CW_USEDEFAULT)
        X = 0, Y = 0;
    if (Width == CW_USEDEFAULT)
        Width = 300, Height = 200;
    w->Rect = RECT{X, Y, X + std::max(0, Width), Y + std::max(0, Height)};
    w->Client = RECT{0, 0, std::max(0, Width), std::max(0, Height)};
    w->NormalRect = w->Rect;
    if (Style & WS_CHILD) {
        w->Parent = parent;
        w->CtrlId = static_cast<LONG_PTR>(Menu);
    } else if (parent && Parent != HWND_MESSAGE)
        w->Owner = Root(parent);
    if (!w->Parent)
        w->Surface = std::make_shared<TSurface>(std::max(0, Width), std::max(0, Height));
    {
        std::lock_guard<std::mutex> g(WinLock);
        w->Id = NextWindowId++;
        Windows[w->Id] = wnd;
        if (!w->Parent) {
            size_t pos = 0;
            if (!(ExStyle & WS_EX_TOPMOST))
                while (pos < TopLevel.size() && (TopLevel[pos]->ExStyle & WS_EX_TOPMOST))
                    ++pos;
            if (Parent == HWND_MESSAGE)
                pos = TopLevel.size();
            TopLevel.insert(TopLevel.begin() + static_cast<long>(pos), w);
        }
    }
    if (w->Parent)
        w->Parent->Children.insert(w->Parent->Children.begin(), w);
    HWND h = H(w);
    CREATESTRUCTA cs;
    cs.lpCreateParams = Param;
    cs.hInstance = Instance;
    cs.hMenu = Menu;
    cs.hwndParent = Parent;
    cs.cx = Width;
    cs.cy = Height;
    cs.x = X;
    cs.y = Y;
    cs.style = static_cast<LONG>(Style);
    cs.lpszName = WindowName;
    cs.lpszClass = ClassName;
    cs.dwExStyle = ExStyle;
    if (!w->Parent) {
        MINMAXINFO mm;
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    }
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    RecalcClient(w);
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WidthOf(w->Client), HeightOf(w->Client)));
    Send(w, WM_MOVE, 0, MAKELPARAM(w->Rect.left + w->Client.left, w->Rect.top + w->Client.top));
    if (!IsWindow(h))
        return nullptr;
    if (Style & WS_VISIBLE)
        ShowWindow(h, (Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return h;
}

BOOL DestroyWindow(HWND Wnd)
{
    auto keep = WRef(Wnd);
    TWindow *w = keep.get();
    if (!w || w->Destroying)
        return FALSE;
    TThreadState &s = Me();
    w->Destroying = true;
    // owned windows go first
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> g(WinLock);
        for (TWindow *t : TopLevel)
            if (t->Owner == w)
                owned.push_back(H(t));
    }
    for (HWND o : owned)
        DestroyWindow(o);
    if (Visible(w))
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (TWindow *f = W(s.Focus))
        if (f == w || IsChild(Wnd, H(f)))
            SetFocusInternal(s, nullptr);
    if (TWindow *c = W(s.Capture))
        if (c == w || IsChild(Wnd, H(c)))
            ReleaseCapture();
    if (s.Active == Wnd)
        ActivateInternal(s, NextActive(w), WA_ACTIVE);
    DestroyRecursive(s, w);
    return TRUE;
}

BOOL IsWindow(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && !w->Destroyed;
}

BOOL IsWindowVisible(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    for (; w; w = w->Parent)
        if (!Visible(w))
            return FALSE;
    return TRUE;
}

BOOL IsWindowEnabled(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && !(w->Style & WS_DISABLED);
}

BOOL EnableWindow(HWND Wnd, BOOL Enable)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->Style & WS_DISABLED) != 0;
    if (Enable == !wasDisabled)
        return wasDisabled;
    TThreadState &s = Me();
    if (!Enable) {
        w->Style |= WS_DISABLED;
        if (TWindow *f = W(s.Focus))
            if (f == w || IsChild(Wnd, H(f)))
                SetFocusInternal(s, nullptr);
        if (s.Capture == Wnd)
            ReleaseCapture();
    } else
        w->Style &= ~WS_DISABLED;
    Send(w, WM_ENABLE, Enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsChild(HWND Parent, HWND Wnd)
{
    TWindow *p = W(Parent);
    TWindow *w = W(Wnd);
    if (!p || !w)
        return FALSE;
    for (w = w->Parent; w; w = w->Parent)
        if (w == p)
            return TRUE;
    return FALSE;
}

BOOL IsIconic(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Minimized;
}

BOOL IsZoomed(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w && w->Maximized;
}

HWND GetParent(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return w->Parent ? H(w->Parent) : H(w->Owner);
}

HWND SetParent(HWND Wnd, HWND NewParent)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    TWindow *np = W(NewParent);
    HWND old = H(w->Parent);
    bool vis = Visible(w);
    if (vis)
        ShowWindow(Wnd, SW_HIDE);
    {
        std::lock_guard<std::mutex> g(WinLock);
        auto &list = Siblings(w);
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    if (np) {
        w->Parent = np;
        w->Style |= WS_CHILD;
        w->Style &= ~WS_POPUP;
        np->Children.insert(np->Children.begin(), w);
        w->Surface.reset();
    } else {
        w->Parent = nullptr;
        w->Style &= ~WS_CHILD;
        w->Surface = std::make_shared<TSurface>(WidthOf(w->Rect), HeightOf(w->Rect));
        std::lock_guard<std::mutex> g(WinLock);
        TopLevel.insert(TopLevel.begin(), w);
    }
    if (vis)
        ShowWindow(Wnd, SW_SHOWNA);
    return old;
}

HWND GetAncestor(HWND Wnd, UINT Flags)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    switch (Flags) {
    case GA_PARENT:
        return H(w->Parent);
    case GA_ROOT:
        return H(Root(w));
    case GA_ROOTOWNER: {
        TWindow *r = Root(w);
        while (r->Owner)
            r = Root(r->Owner);
        return H(r);
    }
    }
    return nullptr;
}

std::vector<HWND> GetTopLevelWindows()
{
    std::vector<HWND> r;
    std::lock_guard<std::mutex> g(WinLock);
    for (TWindow *t : TopLevel)
        if (!t->Destroyed)
            r.push_back(H(t));
    return r;
}

std::vector<HWND> GetChildWindows(HWND Wnd)
{
    std::vector<HWND> r;
    if (TWindow *w = W(Wnd))
        for (TWindow *c : w->Children)
            if (!c->Destroyed)
                r.push_back(H(c));
    return r;
}

HWND GetWindow(HWND Wnd, UINT Cmd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    if (Cmd == GW_OWNER)
        return H(w->Owner);
    if (Cmd == GW_CHILD)
        return w->Children.empty() ? nullptr : H(w->Children.front());
    std::vector<TWindow *> list;
    if (w->Parent)
        list = w->Parent->Children;
    else {
        std::lock_guard<std::mutex> g(WinLock);
        list = TopLevel;
    }
    auto it = std::find(list.begin(), list.end(), w);
    switch (Cmd) {
    case GW_HWNDFIRST:
        return list.empty() ? nullptr : H(list.front());
    case GW_HWNDLAST:
        return list.empty() ? nullptr : H(list.back());
    case GW_HWNDNEXT:
        return (it == list.end() || it + 1 == list.end()) ? nullptr : H(*(it + 1));
    case GW_HWNDPREV:
        return (it == list.end() || it == list.begin()) ? nullptr : H(*(it - 1));
    }
    return nullptr;
}

HWND GetTopWindow(HWND Wnd)
{
    if (!Wnd) {
        std::lock_guard<std::mutex> g(WinLock);
        return TopLevel.empty() ? nullptr : H(TopLevel.front());
    }
    return GetWindow(Wnd, GW_CHILD);
}

HWND GetDesktopWindow()
{
    return nullptr;
}

HWND FindWindowA(const char *ClassName, const char *WindowName)
{
    std::lock_guard<std::mutex> g(WinLock);
    for (TWindow *t : TopLevel) {
        if (t->Destroyed)
            continue;
        if (ClassName && !(t->Class && SameName(t->Class->Name, ClassName)))
            continue;
        if (WindowName && t->Text != WindowName)
            continue;
        return H(t);
    }
    return nullptr;
}

LONG_PTR GetWindowLongPtrA(HWND Wnd, int Index)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    switch (Index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->Proc);
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->Style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->ExStyle);
    case GWL_USERDATA:
        return w->UserData;
    case GWL_ID:
        return w->CtrlId;
    case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->Parent ? H(w->Parent) : H(w->Owner));
    }
    return 0;
}

LONG_PTR SetWindowLongPtrA(HWND Wnd, int Index, LONG_PTR Value)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrA(Wnd, Index);
    switch (Index) {
    case GWL_WNDPROC:
        w->Proc = reinterpret_cast<WNDPROC>(Value);
        break;
    case GWL_STYLE: {
        DWORD keep = w->Style & (WS_VISIBLE | WS_CHILD);
        w->Style = (static_cast<DWORD>(Value) & ~(WS_VISIBLE | WS_CHILD)) | keep;
        break;
    }
    case GWL_EXSTYLE:
        w->ExStyle = static_cast<DWORD>(Value);
        break;
    case GWL_USERDATA:
        w->UserData = Value;
        break;
    case GWL_ID:
        w->CtrlId = Value;
        break;
    case GWL_HWNDPARENT:
        if (!w->Parent)
            w->Owner = W(reinterpret_cast<HWND>(Value));
        break;
    }
    return old;
}

BOOL SetPropA(HWND Wnd, const char *Name, void *Data)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return FALSE;
    w->Props[Name] = Data;
    return TRUE;
}

void *GetPropA(HWND Wnd, const char *Name)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return nullptr;
    auto it = w->Props.find(Name);
    return it == w->Props.end() ? nullptr : it->second;
}

void *RemovePropA(HWND Wnd, const char *Name)
{
    TWindow *w = W(Wnd);
    if (!w || !Name)
        return nullptr;
    auto it = w->Props.find(Name);
    if (it == w->Props.end())
        return nullptr;
    void *d = it->second;
    w->Props.erase(it);
    return d;
}

BOOL SetWindowTextA(HWND Wnd, const char *Text)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    return static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Text ? Text : "")));
}

std::string GetWindowText(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return std::string();
    int n = static_cast<int>(Send(w, WM_GETTEXTLENGTH));
    std::string r(static_cast<size_t>(n) + 1, '\0');
    int got = static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(r.data())));
    r.resize(static_cast<size_t>(std::clamp(got, 0, n)));
    return r;
}

int GetWindowTextA(HWND Wnd, char *Buffer, int MaxCount)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(MaxCount), reinterpret_cast<LPARAM>(Buffer)));
}

int GetWindowTextLengthA(HWND Wnd)
{
    TWindow *w = W(Wnd);
    return w ? static_cast<int>(Send(w, WM_GETTEXTLENGTH)) : 0;
}

BOOL ShowWindow(HWND Wnd, int Cmd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    TThreadState &s = Me();
    BOOL was = Visible(w);
    bool top = !w->Parent;
    switch (Cmd) {
    case SW_HIDE:
        if (!was)
            return FALSE;
        Send(w, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!w->Minimized) {
            if (!w->Maximized)
                w->NormalRect = w->Rect;
            w->WasMaximized = w->Maximized;
            w->Maximized = false;
            w->Minimized = true;
            if (!was) {
                Send(w, WM_SHOWWINDOW, TRUE, 0);
                w->Style |= WS_VISIBLE;
            }
            w->Style |= WS_MINIMIZE;
            w->Style &= ~WS_MAXIMIZE;
            if (top && s.Active == Wnd)
                ActivateInternal(s, NextActive(w), WA_ACTIVE);
            Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        return was;
    case SW_MAXIMIZE: {
        if (!w->Maximized && !w->Minimized)
            w->NormalRect = w->Rect;
        w->Minimized = false;
        w->Maximized = true;
        w->Style &= ~WS_MINIMIZE;
        w->Style |= WS_MAXIMIZE;
        MINMAXINFO mm;
        RECT wa;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
        mm.ptMaxSize = POINT{WidthOf(wa), HeightOf(wa)};
        mm.ptMaxPosition = POINT{wa.left, wa.top};
        mm.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 12, GetSystemMetrics(SM_CYVIRTUALSCREEN) + 12};
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
        if (!was)
            Send(w, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(Wnd, nullptr, mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxSize.x, mm.ptMaxSize.y,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        if (top && s.Active != Wnd && IsWindow(Wnd))
            ActivateInternal(s, w, WA_ACTIVE);
        return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL: {
        if (w->Minimized) {
            w->Minimized = false;
            w->Style &= ~WS_MINIMIZE;
            if (w->WasMaximized) {
                RECT normal = w->NormalRect;
                w->Maximized = false;
                ShowWindow(Wnd, SW_MAXIMIZE);
                w->NormalRect = normal;
                return was;
            }
            RECT r = w->NormalRect;
            if (!was)
                Send(w, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPos(Wnd, nullptr, r.left, r.top, WidthOf(r), HeightOf(r), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
            if (top && s.Active != Wnd)
                ActivateInternal(s, w, WA_ACTIVE);
            return was;
        }
        if (w->Maximized) {
            w->Maximized = false;
            w->Style &= ~WS_MAXIMIZE;
            RECT r = w->NormalRect;
            if (!was)
                Send(w, WM_SHOWWINDOW, TRUE, 0);
            SetWindowPos(Wnd, nullptr, r.left, r.top, WidthOf(r), HeightOf(r), SWP_SHOWWINDOW | SWP_FRAMECHANGED);
            return was;
        }
        [[fallthrough]];
    }
    case SW_SHOW:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
        bool activate = top && (Cmd == SW_SHOW || Cmd == SW_SHOWNORMAL || Cmd == SW_RESTORE);
        if (was) {
            if (activate && s.Active != Wnd)
                ActivateInternal(s, w, WA_ACTIVE);
            return was;
        }
        Send(w, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0u : static_cast<UINT>(SWP_NOACTIVATE)) |
                         (top && activate ? 0u : static_cast<UINT>(SWP_NOZORDER)));
        return was;
    }
    }
    return was;
}

BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int X, int Y, int Cx, int Cy, UINT Flags)
{
    auto keep = WRef(Wnd);
    TWindow *w = keep.get();
    if (!w)
        return FALSE;
    TThreadState &s = Me();
    WINDOWPOS wp{Wnd, InsertAfter, X, Y, Cx, Cy, Flags};
    if (Flags & SWP_NOMOVE)
        wp.x = w->Rect.left, wp.y = w->Rect.top;
    if (Flags & SWP_NOSIZE)
        wp.cx = WidthOf(w->Rect), wp.cy = HeightOf(w->Rect);
    if (!(Flags & SWP_NOSENDCHANGING))
        Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (w->Destroyed)
        return FALSE;
    Flags = wp.flags;
    RECT oldRect = w->Rect;
    bool wasVisible = Visible(w);
    RECT newRect = oldRect;
    if (!(Flags & SWP_NOMOVE))
        OffsetRect(&newRect, wp.x - oldRect.left, wp.y - oldRect.top);
    if (!(Flags & SWP_NOSIZE)) {
        newRect.right = newRect.left + std::max(0, wp.cx);
        newRect.bottom = newRect.top + std::max(0, wp.cy);
    }
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = WidthOf(newRect) != WidthOf(oldRect) || HeightOf(newRect) != HeightOf(oldRect);
    w->Rect = newRect;
    if (sized || (Flags & SWP_FRAMECHANGED)) {
        RECT oldClient = w->Client;
        RecalcClient(w);
        ResizeSurface(w);
        bool redrawAll =
            (w->Class && (w->Class->Style & (CS_HREDRAW | CS_VREDRAW))) || !w->Parent || (Flags & SWP_FRAMECHANGED);
        if (redrawAll)
            InvalidateAll(w, true);
        else {
            // newly exposed parts of the client area
            RECT cr{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
            RECT keepR{0, 0, WidthOf(oldClient), HeightOf(oldClient)};
            TRegionData fresh = TRegionData::Combine(TRegionData::FromRect(cr), TRegionData::FromRect(keepR), RGN_DIFF);
            if (!fresh.Empty())
                InvalidateWindow(w, fresh, true, 1);
            w->NcPaintNeeded = true;
        }
    }
    if (!(Flags & SWP_NOZORDER))
        PlaceInZOrder(w, wp.hwndInsertAfter);
    if (Flags & SWP_SHOWWINDOW)
        w->Style |= WS_VISIBLE;
    if (Flags & SWP_HIDEWINDOW)
        w->Style &= ~WS_VISIBLE;
    bool nowVisible = Visible(w);
    if (nowVisible && !wasVisible)
        InvalidateAll(w, true);
    // what the window uncovered or now covers in its parent
    if (w->Parent && !(Flags & SWP_NOREDRAW) &&
        (moved || sized || nowVisible != wasVisible || !(Flags & SWP_NOZORDER))) {
        TRegionData area;
        if (wasVisible)
            area = TRegionData::FromRect(oldRect);
        if (nowVisible && (moved || sized))
            InvalidateAll(w, true);
        if (!area.Empty())
            InvalidateWindow(w->Parent, area, true, 1);
    }
    if (nowVisible && !wasVisible && !w->Parent && !(Flags & SWP_NOACTIVATE))
        ActivateInternal(s, w, WA_ACTIVE);
    wp.x = w->Rect.left;
    wp.y = w->Rect.top;
    wp.cx = WidthOf(w->Rect);
    wp.cy = HeightOf(w->Rect);
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    if (!w->Destroyed)
        Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (!nowVisible && wasVisible) {
        // once hidden, activation moves on (it takes the focus along), then
        // any focus left inside the hidden window goes
        if (!w->Parent && s.Active == Wnd)
            ActivateInternal(s, NextActive(w), WA_ACTIVE);
        if (TWindow *f = W(s.Focus))
            if (f == w || IsChild(Wnd, H(f)))
                SetFocusInternal(s, nullptr);
    }
    return TRUE;
}

BOOL MoveWindow(HWND Wnd, int X, int Y, int Width, int Height, BOOL Repaint)
{
    return SetWindowPos(Wnd, nullptr, X, Y, Width, Height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (Repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND Wnd)
{
    return SetWindowPos(Wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND Wnd, RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w || !R)
        return FALSE;
    *R = ScreenRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND Wnd, RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w || !R)
        return FALSE;
    *R = RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
    return TRUE;
}

BOOL ClientToScreen(HWND Wnd, POINT *P)
{
    TWindow *w = W(Wnd);
    if (!w || !P)
        return FALSE;
    POINT o = ClientOrigin(w);
    P->x += o.x;
    P->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND Wnd, POINT *P)
{
    TWindow *w = W(Wnd);
    if (!w || !P)
        return FALSE;
    POINT o = ClientOrigin(w);
    P->x -= o.x;
    P->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND From, HWND To, POINT *Points, UINT Count)
{
    POINT a{0, 0}, b{0, 0};
    if (From)
        ClientToScreen(From, &a);
    if (To)
        ClientToScreen(To, &b);
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < Count; ++i) {
        Points[i].x += dx;
        Points[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

int SetWindowRgn(HWND Wnd, HRGN Rgn, BOOL Redraw)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    RECT oldArea = w->Rect;
    if (Rgn) {
        const TRegionData *d = RegionData(Rgn);
        w->WindowRgn = d ? *d : TRegionData();
        DeleteObject(Rgn); // the window owns it now
    } else
        w->WindowRgn.reset();
    if (Redraw) {
        InvalidateAll(w, true);
        if (w->Parent && Visible(w))
            InvalidateWindow(w->Parent, TRegionData::FromRect(oldArea), true, 1);
    }
    return 1;
}

int GetWindowRgn(HWND Wnd, HRGN Rgn)
{
    TWindow *w = W(Wnd);
    if (!w || !Rgn || !w->WindowRgn)
        return ERROR_REGION;
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    // Build Rgn from the bands of the window region.
    SetRectRgn(Rgn, 0, 0, 0, 0);
    for (const auto &band : w->WindowRgn->Bands())
        for (const auto &sp : band.Spans) {
            SetRectRgn(tmp, sp.first, band.Top, sp.second, band.Bottom);
            CombineRgn(Rgn, Rgn, tmp, RGN_OR);
        }
    DeleteObject(tmp);
    return w->WindowRgn->Kind();
}

// ================================================================ messages

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    TWindow *w = W(Wnd);
    if (!w)
        return 0;
    return Send(w, Msg, Wp, Lp);
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    DWORD thread;
    if (!Wnd)
        thread = CurrentThreadId();
    else {
        std::lock_guard<std::mutex> g(WinLock);
        auto it = Windows.find(reinterpret_cast<uintptr_t>(Wnd));
        if (it == Windows.end() || it->second->Destroyed)
            return FALSE;
        thread = it->second->Thread;
    }
    auto s = StateOf(thread);
    TItem it;
    it.Msg = MSG{Wnd, Msg, Wp, Lp, GetTickCount(), POINT{}};
    GetCursorPos(&it.Msg.pt);
    PushItem(*s, std::move(it));
    return TRUE;
}

BOOL PostThreadMessageA(DWORD ThreadId, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    {
        std::lock_guard<std::mutex> g(ThreadsLock);
        if (ThreadId != CurrentThreadId() && !Threads.count(ThreadId))
            return FALSE;
    }
    auto s = StateOf(ThreadId);
    TItem it;
    it.Msg = MSG{nullptr, Msg, Wp, Lp, GetTickCount(), POINT{}};
    PushItem(*s, std::move(it));
    return TRUE;
}

void PostQuitMessage(int ExitCode)
{
    TThreadState &s = Me();
    s.QuitPosted = true;
    s.QuitCode = ExitCode;
}

BOOL PeekMessageA(MSG *Msg, HWND Wnd, UINT Min, UINT Max, UINT RemoveMsg)
{
    if (!Msg)
        return FALSE;
    return PeekInternal(Me(), Msg, Wnd, Min, Max, RemoveMsg) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG *Msg, HWND Wnd, UINT Min, UINT Max)
{
    TThreadState &s = Me();
    for (;;) {
        if (PeekInternal(s, Msg, Wnd, Min, Max, PM_REMOVE))
            return Msg->message == WM_QUIT ? FALSE : TRUE;
        WaitMessage();
    }
}

BOOL WaitMessage()
{
    TThreadState &s = Me();
    for (;;) {
        ServeSent(s);
        ServeHook(s);
        if (s.Served) {
            // work done by the service (here or in an earlier look at the
            // queue) counts as news: the caller's loop checks its state again
            s.Served = false;
            return TRUE;
        }
        if (HasWork(s))
            return TRUE;
        DWORD wait = NextTimerWait(s, GetTickCount());
        // Sleep in short slices: a fake clock moves without telling us.
        auto slice = std::chrono::milliseconds(std::min<DWORD>(wait == INFINITE ? 20 : std::max<DWORD>(wait, 1), 20));
        std::unique_lock<std::mutex> g(s.Lock);
        s.Cond.wait_for(g, slice, [&] { return s.Wake || s.Arrivals != s.SeenArrivals || !s.Sent.empty(); });
        if (s.Wake) {
            s.Wake = false;
            return TRUE;
        }
        if (s.Arrivals != s.SeenArrivals || !s.Sent.empty())
            return TRUE;
    }
}

BOOL TranslateMessage(const MSG *Msg)
{
    if (!Msg || (Msg->message != WM_KEYDOWN && Msg->message != WM_SYSKEYDOWN))
        return FALSE;
    TThreadState &s = Me();
    int vk = static_cast<int>(Msg->wParam);
    bool shift = (s.KeyState[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (s.KeyState[VK_CONTROL] & 0x80) != 0;
    bool alt = (s.KeyState[VK_MENU] & 0x80) != 0;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl && !alt)
            ch = vk - 'A' + 1;
        else
            ch = shift ? vk : vk + 32;
    } else if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        ch = shift ? shifted[vk - '0'] : vk;
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        ch = '0' + vk - VK_NUMPAD0;
    else {
        switch (vk) {
        case VK_SPACE:
            ch = ' ';
            break;
        case VK_RETURN:
            ch = 13;
            break;
        case VK_ESCAPE:
            ch = 27;
            break;
        case VK_BACK:
            ch = 8;
            break;
        case VK_TAB:
            ch = 9;
            break;
        case VK_MULTIPLY:
            ch = '*';
            break;
        case VK_ADD:
            ch = '+';
            break;
        case VK_SUBTRACT:
            ch = '-';
            break;
        case VK_DECIMAL:
            ch = '.';
            break;
        case VK_DIVIDE:
            ch = '/';
            break;
        case 0xBA:
            ch = shift ? ':' : ';';
            break;
        case 0xBB:
            ch = shift ? '+' : '=';
            break;
        case 0xBC:
            ch = shift ? '<' : ',';
            break;
        case 0xBD:
            ch = shift ? '_' : '-';
            break;
        case 0xBE:
            ch = shift ? '>' : '.';
            break;
        case 0xBF:
            ch = shift ? '?' : '/';
            break;
        case 0xC0:
            ch = shift ? '~' : '`';
            break;
        case 0xDB:
            ch = shift ? '{' : '[';
            break;
        case 0xDC:
            ch = shift ? '|' : '\\';
            break;
        case 0xDD:
            ch = shift ? '}' : ']';
            break;
        case 0xDE:
            ch = shift ? '"' : '\'';
            break;
        }
    }
    if (ch < 0)
        return FALSE;
    TItem it;
    it.Msg = *Msg;
    it.Msg.message = Msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    it.Msg.wParam = static_cast<WPARAM>(ch);
    {
        std::lock_guard<std::mutex> g(s.Lock);
        it.Serial = s.NextSerial++;
        s.Items.push_front(std::move(it)); // taken next
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG *Msg)
{
    if (!Msg)
        return 0;
    TThreadState &s = Me();
    if (Msg->message == WM_TIMER && Msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(Msg->lParam);
        int t = FindTimer(s, Msg->hwnd, Msg->wParam);
        if (t < 0)
            return 0;
        s.Timers[static_cast<size_t>(t)].InDispatch = true;
        HWND wnd = Msg->hwnd;
        UINT_PTR id = Msg->wParam;
        try {
            proc(wnd, WM_TIMER, id, GetTickCount());
        } catch (...) {
            int k = FindTimer(s, wnd, id);
            if (k >= 0)
                s.Timers[static_cast<size_t>(k)].InDispatch = false;
            throw;
        }
        int k = FindTimer(s, wnd, id);
        if (k >= 0)
            s.Timers[static_cast<size_t>(k)].InDispatch = false;
        return 0;
    }
    auto keep = WRef(Msg->hwnd);
    TWindow *w = keep.get();
    if (!w || w->Destroyed || w->Thread != s.Id)
        return 0;
    if (Msg->message == WM_TIMER) {
        int t = FindTimer(s, Msg->hwnd, Msg->wParam);
        if (t < 0)
            return 0; // killed since it was taken
        s.Timers[static_cast<size_t>(t)].InDispatch = true;
        HWND wnd = Msg->hwnd;
        UINT_PTR id = Msg->wParam;
        auto clear = [&] {
            int k = FindTimer(s, wnd, id);
            if (k >= 0)
                s.Timers[static_cast<size_t>(k)].InDispatch = false;
        };
        LRESULT r;
        try {
            r = CallProcId(w->Proc, Msg->hwnd, Msg->message, Msg->wParam, Msg->lParam);
        } catch (...) {
            clear();
            throw;
        }
        clear();
        return r;
    }
    return CallProcId(w->Proc, Msg->hwnd, Msg->message, Msg->wParam, Msg->lParam);
}

BOOL InSendMessage()
{
    return Me().InSend > 0;
}
DWORD GetMessageTime()
{
    return Me().Current.time;
}

DWORD GetMessagePos()
{
    const POINT &P = Me().Current.pt;
    return static_cast<DWORD>(static_cast<uint16_t>(P.x)) | (static_cast<DWORD>(static_cast<uint16_t>(P.y)) << 16);
}

DWORD GetQueueStatus(UINT)
{
    TThreadState &s = Me();
    std::lock_guard<std::mutex> g(s.Lock);
    return static_cast<DWORD>(s.Items.size());
}

DWORD GetWindowThreadProcessId(HWND Wnd, DWORD *ProcessId)
{
    if (ProcessId)
        *ProcessId = 1;
    std::lock_guard<std::mutex> g(WinLock);
    auto it = Windows.find(reinterpret_cast<uintptr_t>(Wnd));
    return it == Windows.end() ? 0 : it->second->Thread;
}

void WakeThread(DWORD ThreadId)
{
    auto s = StateOf(ThreadId);
    {
        std::lock_guard<std::mutex> g(s->Lock);
        s->Wake = true;
        ++s->Arrivals;
    }
    s->Cond.notify_all();
}

void SetQueueServiceHook(std::function<bool()> Hook)
{
    Me().Service = std::move(Hook);
}

// ================================================================ painting

BOOL InvalidateRect(HWND Wnd, const RECT *R, BOOL Erase)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    RECT r = R ? *R : RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)};
    InvalidateWindow(w, TRegionData::FromRect(r), Erase != FALSE, 0);
    return TRUE;
}

BOOL InvalidateRgn(HWND Wnd, HRGN Rgn, BOOL Erase)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (!Rgn)
        return InvalidateRect(Wnd, nullptr, Erase);
    const TRegionData *d = RegionData(Rgn);
    if (d)
        InvalidateWindow(w, *d, Erase != FALSE, 0);
    return TRUE;
}

BOOL ValidateRect(HWND Wnd, const RECT *R)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (!R) {
        w->Update = TRegionData();
        w->InternalPaint = false;
    } else
        w->Update = TRegionData::Combine(w->Update, TRegionData::FromRect(*R), RGN_DIFF);
    return TRUE;
}

namespace {
void UpdateNow(TWindow *Wnd, bool Children)
{
    if (Wnd->Destroyed || !Showing(Wnd))
        return;
    if (NeedsPaint(Wnd))
        Send(Wnd, WM_PAINT);
    if (!Children)
        return;
    std::vector<TWindow *> kids = Wnd->Children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) // bottom first
        if (W(H(*it)))
            UpdateNow(*it, true);
}
} // namespace

BOOL RedrawWindow(HWND Wnd, const RECT *R, HRGN Rgn, UINT Flags)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    int kids = (Flags & RDW_ALLCHILDREN) ? 1 : (Flags & RDW_NOCHILDREN) ? -1 : 0;
    TRegionData area;
    if (Rgn && RegionData(Rgn))
        area = *RegionData(Rgn);
    else
        area = TRegionData::FromRect(R ? *R : RECT{0, 0, WidthOf(w->Client), HeightOf(w->Client)});
    if (Flags & RDW_INVALIDATE)
        InvalidateWindow(w, area, (Flags & RDW_ERASE) != 0, kids);
    if (Flags & RDW_FRAME)
        w->NcPaintNeeded = true;
    if (Flags & RDW_INTERNALPAINT)
        w->InternalPaint = true;
    if (Flags & RDW_VALIDATE) {
        w->Update = TRegionData::Combine(w->Update, area, RGN_DIFF);
        if (Flags & RDW_NOINTERNALPAINT)
            w->InternalPaint = false;
    }
    if (Flags & RDW_UPDATENOW)
        UpdateNow(w, kids >= 0);
    return TRUE;
}

BOOL UpdateWindow(HWND Wnd)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    UpdateNow(w, true);
    return TRUE;
}

BOOL GetUpdateRect(HWND Wnd, RECT *R, BOOL)
{
    TWindow *w = W(Wnd);
    if (!w)
        return FALSE;
    if (R)
        *R = w->Update.Empty() ? RECT{} : w->Update.Box();
    return !w->Update.Empty();
}

int GetUpdateRgn(HWND Wnd, HRGN Rgn, BOOL)
{
    TWindow *w = W(Wnd);
    if (!w || !Rgn)
        return ERROR_REGION;
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    SetRectRgn(Rgn, 0, 0, 0, 0);
    for (const auto &band : w->Update.Bands())
        for (const auto &sp : band.Spans) {
            SetRectRgn(tmp, sp.first, band.Top, sp.second, band.Bottom);
            CombineRgn(Rgn, Rgn, tmp, RGN_OR);
        }
    DeleteObject(tmp);
    return w->Update.Empty() ? NULLREGION : w->Update.Kind();
}

HDC BeginPaint(HWND Wnd, PAINTSTRUCT *Paint)
{
    TWindow *w = W(Wnd);
    if (!w || !Paint)
        return nullptr;
    if (w->NcPaintNeeded) {
        w->NcPaintNeeded = false;
        Send(w, WM_NCPAINT, 1, 0);
    }
    TRegionData upd = w->Update;
    w->Update = TRegionData();
    w->InternalPaint = false;
    bool erase = w->EraseNeeded;
    w->EraseNeeded = false;
    HDC dc = MakeDC(w, true, &upd);
    Paint->hdc = dc;
    Paint->rcPaint = upd.Empty() ? RECT{} : upd.Box();
    Paint->fErase = FALSE;
    if (erase && !upd.Empty())
        Paint->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND Wnd, const PAINTSTRUCT *Paint)
{
    if (Paint && Paint->hdc)
        ReleaseDC(Wnd, Paint->hdc);
    return TRUE;
}

HDC GetDC(HWND Wnd)
{
    if (!Wnd) {
        auto screen = std::make_shared<TSurface>();
        ComposeScreen(*screen);
        auto *dc = new TWindowDC(screen.get());
        dc->Keep = screen;
        std::lock_guard<std::mutex> g(DcLock);
        LiveDCs.insert(dc);
        return dc;
    }
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return MakeDC(w, true, nullptr);
}

HDC GetWindowDC(HWND Wnd)
{
    if (!Wnd)
        return GetDC(nullptr);
    TWindow *w = W(Wnd);
    if (!w)
        return nullptr;
    return MakeDC(w, false, nullptr);
}

int ReleaseDC(HWND, HDC Dc)
{
    std::lock_guard<std::mutex> g(DcLock);
    auto it = LiveDCs.find(Dc);
    if (it == LiveDCs.end())
        return 0;
    LiveDCs.erase(it);
    delete static_cast<TWindowDC *>(Dc);
    return 1;
}

const TSurface *GetWindowSurface(HWND TopLevelWnd)
{
    TWindow *w = W(TopLevelWnd);
    if (!w)
        return nullptr;
    return Root(w)->Surface.get();
}

// ================================================================ timers

UINT_PTR SetTimer(HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc)
{
    TThreadState &s = Me();
    if (Wnd && !W(Wnd))
        return 0;
    if (Elapse < 10)
        Elapse = 10; // the platform's minimum
    DWORD now = GetTickCount();
    if (!Wnd) {
        int t = Id ? FindTimer(s, nullptr, Id) : -1;
        if (t < 0)
            Id = s.NextThreadTimerId++;
    }
    int t = FindTimer(s, Wnd, Id);
    if (t >= 0) {
        TTimer &tm = s.Timers[static_cast<size_t>(t)];
        tm.Elapse = Elapse;
        tm.Last = now;
        tm.Proc = Proc;
    } else
        s.Timers.push_back(TTimer{Wnd, Id, Elapse, now, Proc, s.TimerSeq++});
    return Wnd ? (Id ? Id : 1) : Id;
}

BOOL KillTimer(HWND Wnd, UINT_PTR Id)
{
    TThreadState &s = Me();
    int t = FindTimer(s, Wnd, Id);
    if (t < 0)
        return FALSE;
    s.Timers.erase(s.Timers.begin() + t);
    return TRUE;
}

// ================================================================ hooks

HHOOK SetWindowsHookFn(int IdHook, THookFunction Proc, DWORD ThreadId)
{
    if (!Proc)
        return nullptr;
    auto s = ThreadId == 0 ? (Me(), ThisState) : StateOf(ThreadId);
    uintptr_t id;
    {
        std::lock_guard<std::mutex> g(ProcLock);
        id = NextHookId++;
    }
    s->Hooks.push_back(THook{id, IdHook, std::move(Proc)});
    return reinterpret_cast<HHOOK>(id);
}

HHOOK SetWindowsHookExA(int IdHook, HOOKPROC Proc, HINSTANCE, DWORD ThreadId)
{
    if (!Proc)
        return nullptr;
    return SetWindowsHookFn(IdHook, THookFunction(Proc), ThreadId);
}

BOOL UnhookWindowsHookEx(HHOOK Hook)
{
    uintptr_t id = reinterpret_cast<uintptr_t>(Hook);
    std::vector<std::shared_ptr<TThreadState>> states;
    {
        std::lock_guard<std::mutex> g(ThreadsLock);
        for (auto &kv : Threads)
            states.push_back(kv.second);
    }
    for (auto &s : states)
        for (size_t i = 0; i < s->Hooks.size(); ++i)
            if (s->Hooks[i].Id == id) {
                s->Hooks.erase(s->Hooks.begin() + static_cast<long>(i));
                return TRUE;
            }
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK Hook, int Code, WPARAM Wp, LPARAM Lp)
{
    TThreadState &s = Me();
    uintptr_t id = reinterpret_cast<uintptr_t>(Hook);
    for (size_t i = 0; i < s.Hooks.size(); ++i)
        if (s.Hooks[i].Id == id)
            return CallHookAt(s, s.Hooks[i].Type, i, Code, Wp, Lp);
    return 0;
}

// ================================================================ focus, activation, capture

HWND SetFocus(HWND Wnd)
{
    TThreadState &s = Me();
    HWND old = s.Focus;
    TWindow *w = W(Wnd);
    if (Wnd && (!w || w->Thread != s.Id || w->Destroyed))
        return nullptr;
    if (w) {
        TWindow *top = Root(w);
        if (H(top) != s.Active) {
            if (top->Style & WS_DISABLED)
                return nullptr;
            ActivateInternal(s, top, WA_ACTIVE);
        }
        if (s.Focus == Wnd)
            return old;
    }
    SetFocusInternal(s, w);
    return old;
}

HWND GetFocus()
{
    return Me().Focus;
}

HWND SetActiveWindow(HWND Wnd)
{
    TThreadState &s = Me();
    HWND old = s.Active;
    TWindow *w = W(Wnd);
    if (Wnd && (!w || w->Thread != s.Id))
        return nullptr;
    ActivateInternal(s, w, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow()
{
    return Me().Active;
}
BOOL SetForegroundWindow(HWND Wnd)
{
    return SetActiveWindow(Wnd) != nullptr || GetActiveWindow() == Wnd;
}
HWND GetForegroundWindow()
{
    return Me().Active;
}

HWND SetCapture(HWND Wnd)
{
    TThreadState &s = Me();
    HWND old = s.Capture;
    if (old == Wnd)
        return old;
    s.Capture = Wnd;
    if (TWindow *o = W(old))
        Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Wnd));
    return old;
}

BOOL ReleaseCapture()
{
    TThreadState &s = Me();
    HWND old = s.Capture;
    s.Capture = nullptr;
    if (TWindow *o = W(old))
        Send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return Me().Capture;
}

// ================================================================ pointer and keys

HWND WindowFromPoint(POINT P)
{
    THit h = HitTest(P);
    return H(h.Wnd);
}

HWND ChildWindowFromPoint(HWND Parent, POINT ClientPoint)
{
    TWindow *p = W(Parent);
    if (!p)
        return nullptr;
    RECT cr{0, 0, WidthOf(p->Client), HeightOf(p->Client)};
    if (!PtInRect(&cr, ClientPoint))
        return nullptr;
    POINT sp = ClientPoint;
    ClientToScreen(Parent, &sp);
    for (TWindow *c : p->Children)
        if (!c->Destroyed && PointInWindow(c, sp))
            return H(c);
    return Parent;
}

short GetKeyState(int VirtKey)
{
    BYTE k = Me().KeyState[VirtKey & 0xFF];
    return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

short GetAsyncKeyState(int VirtKey)
{
    std::lock_guard<std::mutex> g(AsyncKeyLock);
    return static_cast<short>((AsyncKeys[VirtKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

UINT GetDoubleClickTime()
{
    return 500;
}

BOOL RegisterHotKey(HWND Wnd, int Id, UINT Modifiers, UINT Vk)
{
    TThreadState &s = Me();
    for (const THotKey &k : s.HotKeys)
        if ((k.Mods == Modifiers && k.Vk == Vk) || (k.Wnd == Wnd && k.Id == Id))
            return FALSE;
    s.HotKeys.push_back(THotKey{Wnd, Id, Modifiers, Vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND Wnd, int Id)
{
    TThreadState &s = Me();
    for (size_t i = 0; i < s.HotKeys.size(); ++i)
        if (s.HotKeys[i].Wnd == Wnd && s.HotKeys[i].Id == Id) {
            s.HotKeys.erase(s.HotKeys.begin() + static_cast<long>(i));
            return TRUE;
        }
    return FALSE;
}

// ================================================================ cursors

HCURSOR LoadCursorA(HINSTANCE, HCURSOR Id)
{
    switch (Id) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_UPARROW:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
    case IDC_HELP:
        return Id;
    }
    return 0;
}

HCURSOR CreateCustomCursor()
{
    return NextCustomCursor++;
}

HCURSOR SetCursor(HCURSOR Cursor)
{
    HCURSOR old = CurrentCursor;
    CurrentCursor = Cursor;
    return old;
}

HCURSOR GetCursor()
{
    return CurrentCursor;
}

// ================================================================ input injection

void SetInputThread(DWORD ThreadId)
{
    InputThread = ThreadId;
}

namespace {
std::shared_ptr<TThreadState> InputState()
{
    DWORD t = InputThread.load();
    return StateOf(t ? t : CurrentThreadId());
}
void InjectMouse(UINT Msg, int X, int Y, int Delta)
{
    SetCursorPos(X, Y);
    if (int vk = ButtonVk(Msg)) {
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        SetKey(AsyncKeys, vk, IsButtonDown(Msg));
    }
    TItem it;
    it.Kind = ikMouse;
    it.InputMsg = Msg;
    it.Pt = POINT{X, Y};
    it.Delta = Delta;
    PushItem(*InputState(), std::move(it));
}
} // namespace

void InjectMouseMove(int X, int Y)
{
    InjectMouse(WM_MOUSEMOVE, X, Y, 0);
}

void InjectMouseButton(int Button, bool Down, int X, int Y)
{
    static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    if (Button < 0 || Button > 2)
        return;
    InjectMouse(Down ? downs[Button] : ups[Button], X, Y, 0);
}

void InjectMouseWheel(int Delta, int X, int Y)
{
    InjectMouse(WM_MOUSEWHEEL, X, Y, Delta);
}

void InjectKey(int Vk, bool Down)
{
    {
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        SetKey(AsyncKeys, Vk, Down);
    }
    TItem it;
    it.Kind = ikKey;
    it.InputMsg = Down ? WM_KEYDOWN : WM_KEYUP;
    it.Vk = Vk & 0xFF;
    GetCursorPos(&it.Pt);
    PushItem(*InputState(), std::move(it));
}

void InjectChar(unsigned char Ch)
{
    TItem it;
    it.Kind = ikChar;
    it.InputMsg = WM_CHAR;
    it.Vk = Ch;
    GetCursorPos(&it.Pt);
    PushItem(*InputState(), std::move(it));
}

// ================================================================ test support

void ResetThreadWindows()
{
    TThreadState &s = Me();
    std::vector<HWND> mine;
    {
        std::lock_guard<std::mutex> g(WinLock);
        for (TWindow *t : TopLevel)
            if (t->Thread == s.Id)
                mine.push_back(H(t));
    }
    for (HWND h : mine)
        DestroyWindow(h);
    {
        std::lock_guard<std::mutex> g(s.Lock);
        s.Items.clear();
        s.Sent.clear();
        s.Wake = false;
        s.SeenArrivals = s.Arrivals;
    }
    s.QuitPosted = false;
    s.QuitCode = 0;
    s.Timers.clear();
    s.Hooks.clear();
    s.HotKeys.clear();
    s.Focus = s.Active = s.Capture = nullptr;
    std::memset(s.KeyState, 0, sizeof(s.KeyState));
    s.LastClickWnd = nullptr;
    {
        std::lock_guard<std::mutex> g(AsyncKeyLock);
        std::memset(AsyncKeys, 0, sizeof(AsyncKeys));
    }
    CurrentCursor = IDC_ARROW;
}

size_t LiveWindowCount()
{
    std::lock_guard<std::mutex> g(WinLock);
    return Windows.size();
}

} // namespace win
